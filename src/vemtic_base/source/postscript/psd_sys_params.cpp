// getsysparam and setsysparam: a project reads and writes named system parameters (display
// settings, configuration, versions, project information, the camera, files and screenshots,
// logging, system messages, typesetting, the test system and the project switch). This unit
// holds the two operators with the order in which they try the names, and the small families;
// the camera, project and file families have units of their own.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "display_std_lib/logging.h"
#include "graphic/graph_screen.h"
#include "message_component/msg_put.h"
#include "psd_sys_params.h"
#include "psd_text.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/ps_numeric.h"
#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_sys_services.h"

namespace {

bool Prefix(const char* name, const char* prefix) { return PsSysPrefix(name, prefix); }
bool Is(const char* name, const char* text) { return PsSysIs(name, text); }
std::string EntryText(const PsStackEntry& e) { return PsSysEntryText(e); }

// Reads at most 255 characters and stops earlier at a terminator.
std::string Cut255(const char* text) { return std::string(text, strnlen(text, 255)); }

struct NamedText {
  const char* name;
  const char* text;
};

const NamedText kVersionTexts[] = {
    {"version_sw_inner", "5.302 (Jan 11 2013)"},
    {"version_sw_outer", "5.361 (Aug 26 2015)"},
    {"version_sw_fpga", "2.5"},
    {"version_sw_cairo", "1.12.16 (MPL)"},
    {"version_sw_freetype", "2.5.0 (FPL)"},
    {"version_sw_pixman", "0.32.4 (MIT License)"},
    {"version_sw_font", "DroidSans.tif (Apache Licence 2.0)"},
};

struct NamedNumber {
  const char* name;
  uint32_t value;
};

const NamedNumber kPriorities[] = {
    {"MSG_PRIORITY_SYSTEM", 0x0000C000},
    {"MSG_PRIORITY_ERROR", 0x0000A000},
    {"MSG_PRIORITY_WARNING", 0x00008000},
    {"MSG_PRIORITY_NOTICE", 0x00006000},
};
const NamedNumber kMessageFlags[] = {
    {"MSG_FLAGS_ACTIVATION", 0x00000000},
    {"MSG_FLAGS_DEACTIVATION", 0x00000001},
    {"MSG_FLAGS_FIRST_SINCE_STARTUP", 0x00000002},
};

template <size_t N>
std::string NameToNumber(const NamedNumber (&table)[N], const std::string& word) {
  // A word that is not in the table is returned as it is, so a message may give a plain number in
  // place of a name. "MSG_PRIORITY_ERROR" becomes "40960", which the caller then parses like any
  // other number.
  for (const NamedNumber& n : table) {
    if (word == n.name) return std::to_string(n.value);
  }
  return word;
}

}  // namespace

bool PsSysIs(const char* name, const char* text) { return std::strcmp(name, text) == 0; }
bool PsSysPrefix(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }
std::string PsSysEntryText(const PsStackEntry& e) {
  // The length is bounded by the entry's text size less one, so the copy ends even if no
  // terminator is found.
  return std::string(e.v.s, strnlen(e.v.s, PS_STACK_TEXT_SIZE - 1));
}

int32_t PsSysIntegerArgument(const PsStackEntry& e) {
  // Only a Real is rounded; for any other tag the integer word is taken as it stands, without a
  // type error.
  if (e.valtype != IS_REAL) return e.v.i;
  return round_to_int(e.v.f);
}

// Only the low byte counts, so 256 reads as off and 257 as on.
uint8_t PsSysFlagArgument(const PsStackEntry& e) { return static_cast<uint8_t>(e.v.w & 0xFF); }

int32_t PsSysParseInt32(const char* text, int base) {
  errno = 0;
  // Text without a number gives 0, and characters after the number are ignored. With base 0 the
  // prefix decides: "0x10" is 16 and "010" is 8.
  const long long v = std::strtoll(text, nullptr, base);
  // Clamped, not wrapped: "3000000000" becomes 2147483647. A number too long even for strtoll
  // comes back as that type's limit and is clamped in the same way.
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

std::string PsSysEscapeLogText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the backslashes added here are not escaped again. The input a;b
  // becomes a\;b, and a backslash already in the text is doubled, which keeps the two cases apart.
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case ';':
        out += "\\;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// ---- results: the name entry becomes the value ----

void PsByteCodeInterpreter::ResultInteger(int32_t value) {
  // All four result methods overwrite the top entry and leave stkpnt alone, so the name must still
  // be on the stack when they run. psd_getsysparam checks for that entry once, before any family
  // is called.
  PsStackEntry& e = stk[stkpnt - 1];
  e.valtype = IS_NUM;
  e.v.i = value;
}

void PsByteCodeInterpreter::ResultBoolean(bool value) {
  PsStackEntry& e = stk[stkpnt - 1];
  e.valtype = IS_BOOL;
  e.v.w = value ? 1 : 0;
}

void PsByteCodeInterpreter::ResultString(const std::string& text) {
  PsStackEntry& e = stk[stkpnt - 1];
  e.valtype = IS_STRING;
  my_strncpy_s(e.v.s, PS_STACK_TEXT_SIZE, text.c_str(), PS_STACK_TEXT_SIZE);
}

void PsByteCodeInterpreter::ResultReal(float value) {
  PsStackEntry& e = stk[stkpnt - 1];
  e.valtype = IS_REAL;
  e.v.f = value;
}

// ---- getsysparam ----

errorcode_t PsByteCodeInterpreter::psd_getsysparam() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  // A copy is needed because the result is written over the entry that holds the name, and code
  // may still compare the name after that.
  const std::string text = EntryText(stk[stkpnt - 1]);
  const char* name = text.c_str();
  // Tried first because these names share no prefix to dispatch on; false means that the name
  // belongs to another family.
  if (psd_getsysparam_display(name)) return 0;
  if (Prefix(name, "camera_")) {
    psd_getsysparam_camera(name);
  } else if (Prefix(name, "config_")) {
    psd_getsysparam_config(name);
  } else if (Prefix(name, "filedir_")) {
    psd_getsysparam_filedir(name);
  } else if (Prefix(name, "version_")) {
    psd_getsysparam_version(name);
  } else if (Prefix(name, "info_")) {
    psd_getsysparam_info(name);
  } else if (Prefix(name, "persist_")) {
    psd_getsysparam_persist(name);
  } else if (Prefix(name, "runtime_")) {
    psd_getsysparam_runtime(name);
  } else if (Prefix(name, "screenshot_")) {
    psd_getsysparam_screenshot(name);
  } else {
    // An unknown name is no error: it is answered with integer 0, and the operator still returns
    // 0.
    ResultInteger(0);
  }
  return 0;
}

bool PsByteCodeInterpreter::psd_getsysparam_display(const char* name) {
  // With host routing and a handler, brightness, volume and night shift are asked of the host;
  // otherwise the stored user configuration answers.
  PostScript::SysParamCallbackHandler* host = IsHostRouting() ? container_->GetSysParamHandler() : nullptr;
  PsUserConfig& config = ps_user_config(container_);
  if (Is(name, "lcd_get_brightness")) {
    ResultInteger(host ? static_cast<int32_t>(host->OnSysParamGet(name)) : config.getDisplayBrightness());
  } else if (Is(name, "buzzer_get_volume")) {
    ResultInteger(host ? static_cast<int32_t>(host->OnSysParamGet(name)) : config.getDisplayVolume());
  } else if (Is(name, "get_inverse_mode")) {
    // The host's state is first copied into the container and then read back from there, so
    // drawing state and answer agree. Only a host value of exactly 1 turns inversion on.
    if (host && container_) container_->SetInverseMode(host->OnSysParamGet(name) == 1 ? 1 : 0);
    ResultBoolean(container_ && container_->GetInverseMode());
  } else if (Is(name, "get_inverse_mode_num")) {
    // Reads the container's state without asking the host, so it does not pick up a host change
    // until something has updated the container.
    ResultInteger(container_ && container_->GetInverseMode() ? 1 : 0);
  } else if (Is(name, "get_nightshift_num")) {
    ResultInteger(host ? static_cast<int32_t>(host->OnSysParamGet(name)) : config.getNightShiftMode());
  } else {
    return false;
  }
  return true;
}

void PsByteCodeInterpreter::psd_getsysparam_config(const char* name) {
  PS* backend = container_ ? container_->GetActiveBackend() : nullptr;
  PsUserConfig& config = ps_user_config(container_);
  if (Is(name, "config_link_interface") || Is(name, "config_link_baudrate")) {
    return;  // the name's own text stands as the answer
  } else if (Is(name, "config_link_ip_local")) {
    ResultString("192.168.2.130");
  } else if (Is(name, "config_link_ip_dest")) {
    ResultString("192.168.2.50");
  } else if (Is(name, "config_display_graphicengine")) {
    // Answers 0 also when there is no active backend.
    ResultInteger(backend && !backend->isLegacyGraphic() ? 1 : 0);
  } else if (Is(name, "config_display_orientation")) {
    const graph_screen_t* screen = container_ ? container_->GetLegacyScreen() : nullptr;
    // 1 means portrait: a screen of 480 by 800 gives 1, while 800 by 480, a square one or no
    // screen at all gives 0.
    ResultInteger(screen && screen->width < screen->height ? 1 : 0);
  } else if (Is(name, "config_display_color_inversion")) {
    ResultInteger(container_ && container_->GetInverseMode() ? 1 : 0);
  } else if (Is(name, "config_display_nightshift")) {
    // Forwarded under the other name, so that host routing applies here too and the host sees the
    // name it is asked for elsewhere.
    psd_getsysparam_display("get_nightshift_num");
  } else if (Is(name, "config_display_brightness")) {
    // Comes from the user configuration even under host routing, so it can differ from the answer
    // to lcd_get_brightness.
    ResultInteger(config.getDisplayBrightness());
  } else if (Is(name, "config_audio_capability_volume")) {
    ResultInteger(1);
  } else if (Prefix(name, "config_user") && name[11] >= '1' && name[11] <= '4' && name[12] == '\0') {
    // Index 11 is the character right after the prefix, so "config_user3" reads slot 2. Each test
    // guards the next: a name that ends at the prefix fails the digit test before index 12 is
    // looked at.
    ResultInteger(static_cast<int32_t>(config.GetUserValue(static_cast<uint32_t>(name[11] - '1'))));
  } else if (Is(name, "config_display_role")) {
    ResultString(container_ ? container_->GetDisplayRole() : "");
  } else {
    ResultInteger(0);
  }
}

void PsByteCodeInterpreter::psd_getsysparam_version(const char* name) {
  for (const NamedText& t : kVersionTexts) {
    if (Is(name, t.name)) {
      ResultString(t.text);
      return;
    }
  }
  // An unknown version name gives the number 0 and not a text, so the type of the answer depends
  // on the name.
  ResultInteger(0);
}

void PsByteCodeInterpreter::psd_getsysparam_info(const char* name) {
  const CPSTab* table = container_ ? container_->GetTable() : nullptr;
  PsMonitorLink& link = ps_monitor_link(container_);
  std::string text;
  if (Is(name, "info_hw_identno") || Is(name, "info_hw_modno")) {
    // A failed read is answered with an empty text; whatever the link may have left in the buffer
    // is discarded.
    if (link.tuple_read(Is(name, "info_hw_identno") ? 80 : 81, &text) != 0) text.clear();
    ResultString(text.substr(0, 255));
  } else if (Is(name, "info_hw_mac")) {
    std::string mac = "undefined";
    // Only a reply of exactly 12 characters is accepted and split into pairs: "0011223344AA"
    // becomes "00-11-22-33-44-AA". Anything else leaves "undefined".
    if (link.tuple_read(4096, &text) == 0 && text.size() == 12) {
      mac.clear();
      for (size_t k = 0; k < 12; k += 2) {
        if (k) mac += '-';
        mac += text.substr(k, 2);
      }
    }
    ResultString(mac);
  } else if (Is(name, "info_display_sw_version")) {
    ResultString("5.522");
  } else if (Is(name, "info_display_sw_date")) {
    ResultString("Mar 11 2020");
  } else if (Is(name, "info_appl_version")) {
    ResultString(table ? table->GetProjectVersion() : "");
  } else if (Is(name, "info_appl_width")) {
    ResultInteger(table ? table->GetBoundingBox(2) : 0);
  } else if (Is(name, "info_appl_height")) {
    ResultInteger(table ? table->GetBoundingBox(3) : 0);
  } else if (Is(name, "info_display_width")) {
    ResultInteger(container_ ? container_->GetWidth() : 0);
  } else if (Is(name, "info_display_height")) {
    ResultInteger(container_ ? container_->GetHeight() : 0);
  } else if (Is(name, "info_globalvar_count")) {
    // The host's threads may change or replace the table meanwhile: it is read under its lock.
    PsVariableTableHold hold(container_, -1);
    CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
    int32_t count = 0;
    // The null test sits in the loop condition, so a missing table simply counts as 0.
    for (int k = 0; vars && k < vars->GetCount(); ++k) {
      if (vars->GetScope(k) == PSVAR_SCOPE_GLOBAL) ++count;
    }
    ResultInteger(count);
  } else if (Is(name, "info_get_all_forced")) {
    // Starts the request only if there is an online terminal; the answer is 1 either way and says
    // nothing about the list itself.
    if (PsOnlineTerminal* online = container_ ? container_->GetPsOnline() : nullptr) online->request_getforcelist();
    ResultInteger(1);
  } else if (Prefix(name, "info_isforced_")) {
    // The prefix is 14 characters long, so the rest of the name is the variable's own name.
    const std::string variable = Cut255(name + 14);
    // The hold has to be taken before the table pointer is read and must outlive the IsForced
    // call.
    PsVariableTableHold hold(container_, -1);
    CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
    ResultInteger(vars ? vars->IsForced(variable.c_str()) : 0);
  } else {
    ResultInteger(0);
  }
}

void PsByteCodeInterpreter::psd_getsysparam_persist(const char* name) {
  if (Is(name, "persist_pstab_memavail")) {
    ResultInteger(1024);
  } else if (Is(name, "persist_pstab_memused")) {
    ResultInteger(15);
  } else {
    ResultInteger(0);
  }
}

void PsByteCodeInterpreter::psd_getsysparam_runtime(const char* name) {
  if (Is(name, "runtime_graphic_get")) {
    PS* backend = container_ ? container_->GetActiveBackend() : nullptr;
    // Without a backend the answer is the Cairo name, since only a legacy backend selects the
    // other one.
    ResultString(backend && backend->isLegacyGraphic() ? "Graphic::Korvalde" : "Graphic::Cairo");
  } else if (Is(name, "runtime_calling_file_get") || Is(name, "runtime_calling_line_get")) {
    std::string file;
    uint32_t line = 0;
    psd_get_calling_location(0, &file, &line);
    if (Is(name, "runtime_calling_file_get")) {
      ResultString(file);
    } else {
      ResultInteger(static_cast<int32_t>(line));
    }
  } else {
    ResultInteger(0);
  }
}

void PsByteCodeInterpreter::psd_get_calling_location(uint32_t flag, std::string* file, uint32_t* line) const {
  file->clear();
  *line = 0;
  PostScript::CallstackCallbackHandler* handler = container_ ? container_->GetCallstackHandler() : nullptr;
  if (!handler) return;
  const std::vector<PostScript::CallstackRecord> records = handler->OnCallstackRequest(flag);
  if (records.empty()) return;
  // The last record is taken as the innermost. For records main:10, lib:5, lib:8, flag 1 gives
  // lib:8.
  if (flag == 1) {
    *file = records.back().file;
    *line = records.back().line;
    return;
  }
  const std::string& innermost = records.back().file;
  // Walks outwards to the nearest record from a different file: the same records give main:10,
  // skipping both lib entries. If all records share one file, the outputs stay empty.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (it->file != innermost) {
      *file = it->file;
      *line = it->line;
      return;
    }
  }
}

// ---- setsysparam ----

errorcode_t PsByteCodeInterpreter::psd_setsysparam() {
  if (!HasEntries(2)) return PS_ERR_STACK_UNDER;
  const std::string text = EntryText(stk[stkpnt - 2]);
  const char* name = text.c_str();
  // Copied by value, so the handlers keep a valid operand whatever happens to the stack while they
  // run.
  const PsStackEntry value = stk[stkpnt - 1];
  // Handled ahead of the chain because the common pop at the end must not run for it.
  if (Is(name, "start_project")) {
    psd_setsysparam_project(value);  // decides itself what happens to the operands
    return 0;
  }
  errorcode_t rc = 0;
  // The body is empty on purpose: both calls do their work inside the condition, and true only
  // ends the search through the other families.
  if (psd_setsysparam_currentpage(name) || psd_setsysparam_display(name, value)) {
  } else if (Is(name, "typeset_set")) {
    rc = psd_setsysparam_typeset(value);
  } else if (Prefix(name, "camera_")) {
    psd_setsysparam_camera(name, value);
  } else if (Prefix(name, "testsys_")) {
    psd_setsysparam_testsys(name);
  } else if (Prefix(name, "config_")) {
    psd_setsysparam_config(name, value);
  } else if (Prefix(name, "filedir_")) {
    rc = psd_setsysparam_filedir(name, value);
  } else if (Prefix(name, "screenshot_")) {
    rc = psd_setsysparam_screenshot(name, value);
  } else if (Prefix(name, "log_")) {
    rc = psd_setsysparam_log(name, value);
  }
  // Both operands go even if a handler reports an error or the name is unknown; an unknown name
  // returns 0.
  stkpnt -= 2;
  return rc;
}

bool PsByteCodeInterpreter::psd_setsysparam_display(const char* name, const PsStackEntry& value) {
  PsUserConfig& config = ps_user_config(container_);
  if (Is(name, "lcd_set_brightness")) {
    // Brightness never reaches 0: a value of 0 is stored as 1 and 150 as 100. The report carries
    // the clamped value, not the one the page passed.
    const int32_t v = std::clamp(PsSysIntegerArgument(value), 1, 100);
    config.setDisplayBrightness(v);
    ReportSysParamSet(name, v);
  } else if (Is(name, "buzzer_set_volume")) {
    // The lower limit is 25, so a page cannot mute the buzzer through this name; 10 is stored as
    // 25.
    const int32_t v = std::clamp(PsSysIntegerArgument(value), 25, 100);
    config.setDisplayVolume(v);
    ReportSysParamSet(name, v);
  } else if (Is(name, "set_inverse_mode")) {
    const uint8_t on = PsSysFlagArgument(value) != 0 ? 1 : 0;
    // The container's state and the user configuration are both set, and they have to stay in step
    // because the getters read the container.
    if (container_) container_->SetInverseMode(on);
    config.setInverseMode(on != 0);
    ReportSysParamSet(name, on);
  } else if (Is(name, "set_nightshift")) {
    const uint8_t on = PsSysFlagArgument(value) != 0 ? 1 : 0;
    config.setNightShiftMode(on);
    ReportSysParamSet(name, on);
  } else if (Is(name, "msg_put")) {
    std::istringstream words(EntryText(value));
    std::string field[5] = {"0x0", "MSG_PRIORITY_ERROR", "MSG_FLAGS_ACTIVATION", "0x0", "0x0"};
    std::string word;
    // Words are split at white space and fill the fields from the left; missing ones keep their
    // defaults and extra ones are ignored. "0x10 MSG_PRIORITY_WARNING" ends up as 16, 32768, 0, 0,
    // 0.
    for (int k = 0; k < 5 && words >> word; ++k) field[k] = word;
    field[1] = NameToNumber(kPriorities, field[1]);
    field[2] = NameToNumber(kMessageFlags, field[2]);
    int32_t n[5];
    for (int k = 0; k < 5; ++k) n[k] = PsSysParseInt32(field[k].c_str(), 0);
    msg_put_info(static_cast<errorcode_t>(n[0]), static_cast<uint32_t>(n[1]), static_cast<uint32_t>(n[2]),
                 static_cast<uint32_t>(n[3]), static_cast<uint32_t>(n[4]));
  } else {
    // Tells psd_setsysparam to go on to the next family; nothing has been changed for this name.
    return false;
  }
  return true;
}

errorcode_t PsByteCodeInterpreter::psd_setsysparam_typeset(const PsStackEntry& value) {
  const std::string mode = EntryText(value);
  if (mode == "typeset_postscript") return SetTypesetMode(0);
  if (mode == "Typeset::Cairo") return SetTypesetMode(2);
  if (mode == "Typeset::Freetype") {
    // FreeType needs a drawing engine here, even where the operator would take the font file
    // alone.
    PS* backend = container_ ? container_->GetActiveBackend() : nullptr;
    // Without a suitable engine the font error is returned and the typeset mode stays as it was.
    return backend && !backend->isLegacyGraphic() ? SetTypesetMode(1) : kFontNone;
  }
  // An unknown mode text is ignored without an error, and the current mode stays.
  return 0;
}

void PsByteCodeInterpreter::psd_setsysparam_testsys(const char* name) {
  // The operand is not looked at for these names; naming the action is enough to start it.
  if (Is(name, "testsys_master_start")) {
    if (PsOnlineTerminal* online = container_ ? container_->GetPsOnline() : nullptr) online->testsys_login();
  } else if (Is(name, "testsys_display_start")) {
    ForgetMultibeep();
    ps_monitor_link(container_).monitor_internal_testsystem();
  }
}

void PsByteCodeInterpreter::psd_setsysparam_config(const char* name, const PsStackEntry& value) {
  PsMonitorLink& link = ps_monitor_link(container_);
  const int32_t v = PsSysIntegerArgument(value);
  if (Is(name, "config_display_graphicengine")) {
    // The cast of a null container gives null, so the exit below applies only to a container of
    // this type that has no host routing; in that case the name is ignored.
    const bool host_interface = dynamic_cast<VemticRuntimeContainer*>(container_) != nullptr;
    if (host_interface && !IsHostRouting()) return;
    if (v != 0 && v != 1) return;
    SwitchGraphicEngine(v == 0 ? PostScript::RenderingEngineType::KorvaldeFb
                               : PostScript::RenderingEngineType::CairoFbClipped);
    // The value goes into the first byte and the initialiser sets the other seven to zero; all
    // eight are written.
    uint8_t data[8] = {static_cast<uint8_t>(v)};
    link.tuple_write(154, data, sizeof data);
  } else if (Is(name, "config_display_orientation")) {
    // Values other than 0 and 1 are dropped silently, so the narrowing to one byte below loses
    // nothing.
    if (v != 0 && v != 1) return;
    const uint8_t data = static_cast<uint8_t>(v);
    link.tuple_write(150, &data, 1);
  } else if (Prefix(name, "config_user") && name[11] >= '1' && name[11] <= '4' && name[12] == '\0') {
    // The setter takes the value first and the index second. "config_user4" writes slot 3, the
    // same one that psd_getsysparam_config reads.
    ps_user_config(container_).SetUserValue(static_cast<uint32_t>(v), static_cast<uint32_t>(name[11] - '1'));
  }
}

errorcode_t PsByteCodeInterpreter::psd_setsysparam_log(const char* name, const PsStackEntry& value) {
  // Checked before the name, so an unknown log_ name with a number as operand gives a type error,
  // while with a text it is ignored.
  if (value.valtype != IS_STRING) return PS_ERR_WRONG_TYPE;
  vemtic::log::Severity severity;
  if (Is(name, "log_warn") || Is(name, "log_warning")) {
    severity = vemtic::log::Severity::warning;
  } else if (Is(name, "log_info")) {
    severity = vemtic::log::Severity::info;
  } else if (Is(name, "log_debug")) {
    severity = vemtic::log::Severity::debug;
  } else {
    return 0;
  }
  // Tested early so that a suppressed message does not make the host collect its call stack.
  if (!vemtic::log::Enabled(severity)) return 0;
  std::string file;
  uint32_t line = 0;
  // Flag 1 gives the innermost location, the place of the log call itself and not that of its
  // caller.
  psd_get_calling_location(1, &file, &line);
  std::string text = EntryText(value);
  // The location is added only if both parts are known, as in "main.ps:12 - text". It is joined
  // before the escaping, so special characters in the file name are covered as well.
  if (!file.empty() && line != 0) text = file + ":" + std::to_string(line) + " - " + text;
  // The project's text must not start records of its own or split the columns of the log.
  vemtic::log::Write(severity, "PsByteCodeInterpreter::psd_setsysparam_log", __LINE__, nullptr,
                     PsSysEscapeLogText(text));
  return 0;
}
