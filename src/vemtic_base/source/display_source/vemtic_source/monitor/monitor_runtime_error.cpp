// The runtime error screen, the download-screen lines and the container's two adapters.
#include "vemtic_source/monitor_runtime_error.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "display_osal/display_osal.h"
#include "display_source/GraphicController.h"
#include "display_std_lib/logging.h"
#include "message_component/msg_put.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/engine.h"
#include "vemtic_source/monitor_emulation.h"
#include "vemtic_source/monitor_functions.h"
#include "vemtic_source/psonline_value_record.h"
#include "vemtic_source/vemtic_interface.h"

namespace {

// Turns an interpreter error into a record and a screen, sends variable changes to the PS-online
// queue and fills the download screen. An error arrives at OnInterpretError, SetPSRuntimeError
// builds and stores the record, and the terminal pass polls Code, copies the record with Get and
// hands it to ShowRuntimeError. Variable changes become fixed-size queue messages. Download lines
// and bars are stored on each call but redrawn at a limited rate.
constexpr const char* kPsOnlineSendQueue = "/qid_psonline_send";
// A full queue holds up the caller of OnVariableChanged for about 5 ms at most; after that the
// change is dropped and reported.
constexpr int kVariableSendTimeoutMs = 5;
constexpr uint32_t kMessageError = 0xA000;
constexpr uint32_t kDownloadRedrawMs = 250;
constexpr size_t kStackEntryText = 1000;
constexpr int kListingLines = 40;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Longer results are cut to 639 characters plus the terminating zero, so a long operator name
// shortens the text but cannot overrun the buffer.
std::string Format(const char* format, ...) {
  char text[640];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Trailing line ends go first, otherwise the last line would come out empty: "a\nb\r\n" gives "b".
// Text without a line feed is returned whole.
std::string LastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const size_t feed = text.rfind('\n');
  return feed == std::string::npos ? text : text.substr(feed + 1);
}

// Null means there is no screen to fill; both download calls then return 0 without doing anything.
vemtic::display::GraphicController* DownloadController(RuntimeContainer* container) {
  return container ? vemtic::display::GraphicController::Of(*container) : nullptr;
}

}  // namespace

// ---- runtime error ----

void PostscriptRuntimeError::SetPSRuntimeError(RuntimeContainer* container, uint32_t code, const std::string& message,
                                               const std::string& file, uint32_t position) {
  Snapshot record;
  record.code = code;
  // A message from the caller wins. Without one the text is built from the code, e.g. code 0x1F
  // starts with "0x0000001f - ", followed by the last line of the resolved error text.
  record.text = message.empty() ? Format("0x%.8x - %s", code, LastLine(ResolveErrorCode(code)).c_str()) : message;
  const CPSTab* table = container ? vemtic::engine::Table(*container) : nullptr;
  const std::string last_operator = container ? vemtic::engine::LastOperatorName(*container) : "";
  // Position 42 with word 0x1F reads "tab=000042; op=0x001F (...)". Without a table the word is
  // shown as 0.
  record.position_text = Format("tab=%6.6d; op=0x%4.4X (%s)", static_cast<int>(position),
                                table ? table->GetWord(static_cast<int>(position)) : 0u, last_operator.c_str());
  if (container && vemtic::engine::HasInterpreter(*container)) {
    for (const auto& call : vemtic::engine::CallStack(*container)) {
      const uint32_t index = table ? table->GetWord(call.first - 1) : 0;
      std::string name = "???";
      if (table && index < static_cast<uint32_t>(table->GetStringConstantCount())) {
        name = table->GetStringConstantOrEmpty(static_cast<int>(index));
      }
      // Index 0 takes the last operator's name, even if constant 0 was found above. Without a
      // table this applies to every frame.
      if (index == 0) name = last_operator;
      if (!record.call_stack_text.empty()) record.call_stack_text += "-> ";
      record.call_stack_text += name;
    }
    record.stack_entries = vemtic::engine::StackTexts(*container, kStackEntryText);
  }
  VLOGF_ERROR("%s", record.text.c_str());
  // This compares for equality, not for a threshold: at another level only the error line above is
  // written.
  if (vemtic::log::Level() == vemtic::log::Severity::info) {
    VLOGF_INFO("CallStack: %s", record.call_stack_text.c_str());
    const int n = static_cast<int>(record.stack_entries.size());
    const std::string first = Format("    stack[%d, TOS]  ", n);
    for (int k = 0; k < n; ++k) {
      std::string label = k == 0 ? first : Format("    stack[%d]", n - k);
      // Pads each label to the width of the first so that the values line up. With 12 entries the
      // first label has 20 characters, and "    stack[9]" with its 12 gets 8 blanks.
      if (label.size() < first.size()) label.append(first.size() - label.size(), ' ');
      VLOGF_INFO("%s%s", label.c_str(), record.stack_entries[static_cast<size_t>(k)].c_str());
    }
    VLOGF_INFO("Next instructions:");
    if (table) {
      int pos = static_cast<int>(position);
      for (int k = 0; k < kListingLines && pos < table->GetWordCount(); ++k) {
        std::string line;
        const int before = pos;
        table->DisassembleInstruction(line, pos);
        VLOGF_INFO("%s", line.c_str());
        // The disassembler advances pos itself. If it does not move forward, the listing ends here
        // instead of repeating one instruction up to 40 times.
        if (pos <= before) break;
      }
    }
  }
  record.source_file = file;
  record.source_position = position;
  // Only the swap happens under the lock. The engine calls and logging above run without it, and a
  // reader gets either the old record or the complete new one.
  std::lock_guard<std::mutex> hold(lock_);
  record_ = std::move(record);
}

PostscriptRuntimeError::Snapshot PostscriptRuntimeError::Get() const {
  std::lock_guard<std::mutex> hold(lock_);
  return record_;
}

// Lets the terminal thread test for an error on each pass without copying the strings and stack
// entries; 0 counts as no error.
uint32_t PostscriptRuntimeError::Code() const {
  std::lock_guard<std::mutex> hold(lock_);
  return record_.code;
}

void ShowRuntimeError(RuntimeContainer& container, const PostscriptRuntimeError::Snapshot& error) {
  (void)sysstate_set(SYSSTATE_ALERT);  // the state table lets every state go to ALERT
  auto* controller = vemtic::display::GraphicController::Of(container);
  if (!controller) return;
  // The terminal pass calls this again for as long as the code is non-zero, so the old lines must
  // go first or they would pile up.
  controller->ClearDownloadScreen();
  using vemtic::display::kDownloadText;
  controller->AddDownloadScreenText(kDownloadText, "Runtime error", error.text.c_str(), false, true);
  controller->AddDownloadScreenText(kDownloadText, "    position", error.position_text.c_str(), false, true);
  controller->AddDownloadScreenText(kDownloadText, "    callstack", error.call_stack_text.c_str(), false, true);
  const int n = static_cast<int>(error.stack_entries.size());
  for (int k = 0; k < n; ++k) {
    // Entry 0 is the top of the stack and gets the highest number; with three entries the labels
    // run 3, 2, 1.
    const std::string label = k == 0 ? Format("    stack[%d, TOS]", n) : Format("    stack[%d]", n - k);
    controller->AddDownloadScreenText(kDownloadText, label.c_str(), error.stack_entries[static_cast<size_t>(k)].c_str(),
                                      false, true);
  }
}

uint32_t MonitorEmulationInterpretErrorCallbackHandler::OnInterpretError(uint32_t code, const std::string& message,
                                                                         const std::string& file, int32_t position) {
  // The cast is undone in SetPSRuntimeError, so a position of -1 is looked up as -1 again. The
  // code goes back to the caller unchanged, with or without a record.
  if (record_) record_->SetPSRuntimeError(container_, code, message, file, static_cast<uint32_t>(position));
  return code;
}

// ---- variable changes for the PS-online terminal ----

MonitorEmulationVariableCallbackHandler::MonitorEmulationVariableCallbackHandler(RuntimeContainer* container,
                                                                                 int queue_depth)
    : container_(container) {
  // The message size is fixed here and must match the byte array that OnVariableChanged sends.
  queue_ = msgQCreate(kPsOnlineSendQueue, queue_depth, static_cast<int>(kPsOnlineRecordSize), 0);
}

MonitorEmulationVariableCallbackHandler::~MonitorEmulationVariableCallbackHandler() {
  // Closes this object's descriptor only; the named queue itself is not unlinked.
  if (queue_ != static_cast<mqd_t>(0)) mq_close(queue_);
}

void MonitorEmulationVariableCallbackHandler::OnVariableChanged(const char* name,
                                                                const PostScript::GenericValue& value) {
  if (queue_ == static_cast<mqd_t>(0)) return;
  psonline_value_record record;
  // A name that does not fit the record would reach the master as another variable's name.
  if (!psonline_record_set_name(&record, name)) {
    VLOGF_WARN("variable name too long for the master - change not sent: %s", name ? name : "");
    return;
  }
  switch (value.GetType()) {
    case PostScript::GenericValueType::Real:
      record.type = kPsOnlineReal;
      record.real_value = value.GetReal();
      break;
    case PostScript::GenericValueType::Integer:
      record.type = kPsOnlineInteger;
      record.inline_value = value.GetInteger();
      break;
    case PostScript::GenericValueType::Boolean:
      record.type = kPsOnlineBoolean;
      record.inline_value = value.GetBoolean() ? 1 : 0;
      break;
    case PostScript::GenericValueType::String:
      record.type = kPsOnlineString;
      record.text = value.GetString();
      record.has_text = true;
      break;
    default:
      // Arrays, errors and undefined values have no form the master reads.
      return;
  }
  uint8_t bytes[kPsOnlineRecordSize];
  if (psonline_record_encode(record, bytes) != 0 ||
      msgQSend(queue_, bytes, sizeof bytes, kVariableSendTimeoutMs, 0) != 0) {
    // errno is saved first because the decode below may overwrite it before it is reported.
    const uint32_t error = static_cast<uint32_t>(errno);
    // The handles of a record that never reached the queue go back to the table.
    psonline_value_record lost;
    // Decoding is done only for its effect on the handle table; the decoded record is thrown away.
    psonline_record_decode(bytes, sizeof bytes, &lost);
    msg_put_info(kPsoQueueSend, kMessageError, 0, error, 0);
  }
}

// ---- download screen ----

errorcode_t MonitorEmulationPrivate::ScreenAddDownloadText(RuntimeContainer* container, const char* section,
                                                           const char* text) {
  vemtic::display::GraphicController* controller = DownloadController(container);
  if (!controller) return 0;
  controller->AddDownloadScreenText(vemtic::display::kDownloadText, section ? section : "", text ? text : "", true,
                                    false);
  // A burst of lines does not cause one redraw each. A line added in between stays stored and
  // appears with a later draw.
  if (monitor_redraw_due(kDownloadRedrawMs)) controller->DrawDisplayPostscriptProject(vemtic::display::kTerminalModeDownload);
  return 0;
}

errorcode_t MonitorEmulationPrivate::ScreenAddDownloadBar(RuntimeContainer* container, uint32_t mode,
                                                          const char* section, int32_t value) {
  vemtic::display::GraphicController* controller = DownloadController(container);
  if (!controller) return 0;
  // Only mode 1 is passed on as 1; any other value, such as 7, becomes 0.
  controller->AddDownloadScreenValue(mode == 1 ? 1 : 0, section ? section : "", value);
  if (monitor_redraw_due(kDownloadRedrawMs)) controller->DrawDisplayPostscriptProject(vemtic::display::kTerminalModeDownload);
  return 0;
}
