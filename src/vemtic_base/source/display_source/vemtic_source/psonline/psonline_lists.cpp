// The PS-online terminal's variable list (MC, MA, MR, MV, MF and their answers), the values
// written to the master (MS/ms), the queries (MO/mo) and the external variables that other
// threads hand over through their queues.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display_osal/display_osal.h"
#include "display_std_lib/logging.h"
#include "message_component/msg_put.h"
#include "syscheck/errorcode.h"
#include "syscheck/sysstate.h"
#include "syscheck/taskinfo.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/engine.h"
#include "vemtic_engine/ps_runtime_host.h"
#include "vemtic_source/monitor_settings.h"
#include "vemtic_source/psonline.h"
#include "vemtic_source/psonline_messages.h"

namespace {

// Mirrors the master's variables into the project's table and into storage other threads
// registered. The position in entries_ ties everything together: count_ entries are listed here,
// the first defined_ of them have gone to the master, and its answers name values by position. MC
// defines the list, its answer leads to MR, which reads every value, and from then on each MV
// answer asks for the next changes. list_state_ steers this: a broken list is rebuilt by the
// cycle, a frozen one sends no requests. Writes and queries each wait in a slot table until their
// answer comes, while other threads only hand records to the queues or to query_inbox_.
constexpr const char* kSendQueue = "/qid_psonline_send";
constexpr const char* kExternalQueue = "/qid_psonline_add_variables_external";
constexpr int kPsTaskWatchdog = 14;
constexpr uint64_t kWriteExpiryMs = 5000;
constexpr uint64_t kQueryRepeatMs = 4000;
// Queries other threads may have waiting (as many as the message cache asks for).
constexpr size_t kPostedQueries = 500;

void default_pause(int32_t ms) { taskDelay(ms); }
psonline::Pause g_pause = default_pause;

// The erasepage count saved when the list work last allowed a new read (program-wide).
int32_t g_saved_erasepage = 0;

// Null without a container or table; the list builders then work with a count of 0.
CPSVars* project_vars(RuntimeContainer* c) {
  return c ? vemtic::engine::Variables(*c) : nullptr;
}

// The container's variable-table lock, held for one answer of the master; a table
// kept longer than this by another thread counts as no table.
constexpr int kVariableTableWaitMs = 1000;
// Keeps the table locked for as long as the object lives, so the pointer from vars() must not
// outlive it. container is declared before hold because the initialiser of hold reads it; swapped,
// it would read an uninitialised pointer.
struct ProjectVarsHold {
  explicit ProjectVarsHold(RuntimeContainer* c)
      : container(c), hold(vemtic::engine::VariableHost(container), kVariableTableWaitMs) {}
  CPSVars* vars() const { return container && hold.result() == 0 ? vemtic::engine::Variables(*container) : nullptr; }
  RuntimeContainer* container;
  PsVariableTableHold hold;
};

}  // namespace

// With only_with_project the marker is left as it is while the container has no table.
void psonline::set_fault_marker(uint32_t on, bool only_with_project) const {
  RuntimeContainer* c = runtime();
  if (c && (!only_with_project || vemtic::engine::Table(*c))) vemtic::engine::SetCommFaultMarker(*c, on);
}

namespace {

// Only the first 63 characters count: two names that differ from the 64th on are the same here.
bool names_equal(const char* a, const char* b) { return std::strncmp(a, b, 63) == 0; }

// A select: its answer is the selected text; without a callback it is the project's
// (select_query), whose answer goes to the terminal's container.
bool is_select(const psonline_pending_entry& query) { return query.name.compare(0, 7, "?SELECT") == 0; }

// Resolves the DLE escapes of a received text in place (a DLE at the very end stays).
void unescape(char* text) { base_terminal::unescape_dle(text); }

// The record's handles were not in the table: its text, storage or callback is lost.
bool handles_lost(const uint8_t* bytes, const psonline_value_record& r) {
  // The offsets are those of the two handles in the encoded record and must follow its layout. A
  // handle that is not 0 but has nothing in the decoded record was not resolved. memcpy is used
  // because the byte buffer promises no alignment for a uint32_t.
  uint32_t value_handle, callback_handle;
  std::memcpy(&value_handle, bytes + 76, 4);
  std::memcpy(&callback_handle, bytes + 88, 4);
  return (value_handle != 0 && !r.has_text && !r.address) || (callback_handle != 0 && !r.callback);
}

// The next record of a queue, or false when none waits (or it could not be read whole).
bool take_record(mqd_t queue, psonline_value_record* record) {
  if (queue == 0) return false;
  for (;;) {
    uint8_t bytes[kPsOnlineRecordSize + 4];
    const int n = msgQReceive(queue, bytes, sizeof bytes, 0);
    if (n <= 0) return false;
    // handles_lost reads fixed offsets in bytes, so it runs only once the decoder has accepted the
    // record. A bad record is reported and skipped, and the loop goes on to the next, so it does
    // not hold up those behind it.
    if (psonline_record_decode(bytes, static_cast<size_t>(n), record) != 0 || handles_lost(bytes, *record)) {
      msg_put_info(kPsoQueueSend, MSG_PRIORITY_ERROR, 0, static_cast<uint32_t>(n), 0);
      continue;
    }
    return true;
  }
}

}  // namespace

int32_t psonline::saved_erasepage() { return g_saved_erasepage; }

int32_t psonline::erasepage_count() const {
  const RuntimeContainer* c = runtime();
  return c ? vemtic::engine::ErasePageCount(*c) : 0;
}

// Null brings the default back, so g_pause can be called without a test. The pointer is shared by
// all terminals of the program.
void psonline::set_pause(Pause pause) { g_pause = pause ? pause : default_pause; }
void psonline::pause(int32_t ms) { g_pause(ms); }

// ---- Building the list ---------------------------------------------------------------

void psonline::reset_list_header() {
  // Only the counters go back; the entries keep their old contents until they are overwritten.
  // With defined_ at 0 the next maintain_list builds the list anew, and clearing append_refused_
  // lets MA be sent again.
  count_ = defined_ = external_count_ = first_external_ = 0;
  append_refused_ = false;
  changed_ = true;
  ++generation_;
  mf_requests_ = 0;
}

void psonline::clear_lists() {
  reset_list_header();
  message_cache_clear();
  // restart_lists(1) freezes the list first and then clears it through here, so a frozen state has
  // to survive the clearing.
  if (list_state_ != kListFrozen) list_state_ = kListDefining;
  for (uint32_t i = 0; i < kPsoMaxFields; ++i) {
    psonline_list_entry& e = entries_[i];
    e.type = 0;
    e.address = nullptr;
    e.index = -1;
    e.external = 0;
    e.aux = 0;
    e.callback = nullptr;
  }
}

// All checks come before the first write, so a refused entry leaves the list unchanged. defined_
// is not touched: the gap between it and count_ is what the next MA tells the master.
errorcode_t psonline::add_list_entry(const char* name, uint32_t type, void* address, int32_t index) {
  // The length must leave room for the terminator, so the snprintf below does not cut the name.
  if (std::strlen(name) >= sizeof entries_[0].name) return kPsoNameTooLong;
  if (count_ >= kPsoMaxFields) return kPsoTooManyFields;
  if (!address) return kPsoNoAddress;
  psonline_list_entry& e = entries_[count_];
  std::snprintf(e.name, sizeof e.name, "%s", name);
  e.type = type;
  e.address = address;
  e.index = index;
  e.aux = 0;
  e.external = 0;
  e.callback = nullptr;
  ++count_;
  changed_ = true;
  return 0;
}

// The list entry keeps a pointer to the value inside the project's table, so it is good only as
// long as that table is; restart_lists(1) drops these pointers. A table index without an entry
// gives a null address and so kPsoNoAddress.
errorcode_t psonline::add_project_variable(CPSVars& vars, int index) {
  CPSVarEntry* entry = vars.GetEntry(index);
  const errorcode_t rc =
      add_list_entry(vars.GetName(index), vars.GetDeclaredType(index), entry ? &entry->value : nullptr, index);
  // A list that cannot hold the project is dropped whole; the next cycle tries again.
  if (rc != 0) reset_list_header();
  return rc;
}

// Starts from an empty list, so external entries are dropped as well. The first variable that does
// not fit ends the build with its error. maintain_list calls this and appendCPSVars with the
// variable-table lock held.
errorcode_t psonline::newCPSVars() {
  reset_list_header();
  CPSVars* vars = project_vars(runtime());
  const int n = vars ? vars->GetCount() : 0;
  VLOGF_INFO("tab_len=%d", n);
  for (int i = 0; i < n; ++i) {
    if (vars->GetScope(i) != PSVAR_SCOPE_GLOBAL) continue;
    const errorcode_t rc = add_project_variable(*vars, i);
    if (rc != 0) return rc;
  }
  return 0;
}

// Entries already listed keep their positions, because the master's answers refer to them; new
// globals go behind the last entry. With 5 entries, all defined, and 2 new globals, count_ becomes
// 7 while defined_ stays 5, and MA then sends entries 5 and 6.
errorcode_t psonline::appendCPSVars() {
  append_refused_ = false;
  ++generation_;
  if (list_state_ != kListFrozen) list_state_ = kListDefining;
  CPSVars* vars = project_vars(runtime());
  const int n = vars ? vars->GetCount() : 0;
  VLOGF_INFO("tab_len=%d", n);
  // Which variable indices the list holds already: one pass instead of a search per variable.
  std::vector<uint8_t> present(static_cast<size_t>(n > 0 ? n : 0), 0);
  for (uint32_t p = 0; p < count_; ++p) {
    const int32_t index = entries_[p].index;
    // External entries have index -1 and stand for no table variable. The upper bound guards
    // against an index the table no longer has.
    if (!entries_[p].external && index >= 0 && index < n) present[static_cast<size_t>(index)] = 1;
  }
  for (int i = 0; i < n; ++i) {
    if (vars->GetScope(i) != PSVAR_SCOPE_GLOBAL || present[static_cast<size_t>(i)]) continue;
    const errorcode_t rc = add_project_variable(*vars, i);
    if (rc != 0) return rc;
    VLOGF_INFO("appendCPSVars: %s (iPsTab=%d; iOnline=%u)", vars->GetName(i), i, count_);
  }
  return 0;
}

// Compares counts, not names. With 10 globals and 2 external variables a list of 12 entries is
// complete; an eleventh global makes the sum 13 and asks for an append.
bool psonline::CheckIfNewVariableAvail() {
  CPSVars* vars = project_vars(runtime());
  uint32_t globals = 0;
  const int n = vars ? vars->GetCount() : 0;
  for (int i = 0; i < n; ++i) globals += vars->GetScope(i) == PSVAR_SCOPE_GLOBAL ? 1 : 0;
  const uint32_t sum = globals + external_count_;
  if (sum <= count_) return false;
  VLOGF_INFO("%u > %u", sum, count_);
  return true;
}

// Empties the queue in one go. An accepted variable only raises count_, and the master hears of it
// with the next MC or MA. Later values are written through the address in the record, so that
// storage has to stay valid as long as the entry is listed.
void psonline::CheckandAddExternal() {
  psonline_value_record record;
  while (take_record(external_queue_, &record)) {
    bool known = false;
    // The search begins at the first external entry, so project variables listed before it are not
    // compared. While first_external_ is 0 it covers the whole list.
    for (uint32_t p = first_external_; p < count_ && !known; ++p) known = names_equal(entries_[p].name, record.name);
    if (known) continue;
    if (count_ >= kPsoMaxFields) {
      // The list is full: the variable is not mirrored.
      msg_put_info(kPsoTooManyFields, MSG_PRIORITY_ERROR, 0, 0, 0);
      continue;
    }
    psonline_list_entry& e = entries_[count_];
    std::snprintf(e.name, sizeof e.name, "%s", record.name);
    e.type = record.type;
    e.address = record.address;
    e.callback = record.callback;
    e.index = -1;
    e.aux = 0;
    e.external = 1;
    VLOGF_INFO("%s (%u); Address=%p", e.name, count_, e.address);
    if (first_external_ == 0 || first_external_ > count_) first_external_ = count_;
    ++count_;
    changed_ = true;
    ++external_count_;
  }
}

// ---- Requests ------------------------------------------------------------------------

errorcode_t psonline::send_names(int row, uint32_t from, uint32_t to) {
  // The views point into entries_ and are used only until send_frame returns. from must not be
  // greater than to, since the unsigned difference would wrap into a huge reservation.
  std::vector<std::string_view> names;
  names.reserve(to - from);
  for (uint32_t i = from; i < to; ++i) names.emplace_back(entries_[i].name);
  return send_frame(row, names.data(), names.size());
}

// The entries count as defined as soon as the request is out, not when it is answered. If no
// answer comes, check_timeouts marks the list broken and maintain_list builds and sends it again.
errorcode_t psonline::txreq_defcompllist() {
  if (list_state_ == kListFrozen) return 0;
  VLOGF_INFO("new list request (MC)");
  send_names(kRowMC, 0, count_);
  defined_ = count_;
  changed_ = false;
  return 0;
}

// Sends only the entries from defined_ on; with 5 defined of 7 these are entries 5 and 6. If
// nothing is defined yet, or nothing is new, the whole list goes out as MC instead.
errorcode_t psonline::txreq_appendlist() {
  if (list_state_ == kListFrozen) return 0;
  if (defined_ == 0 || defined_ >= count_) return txreq_defcompllist();
  VLOGF_INFO("list append (MA)");
  // count_ is read once, so the range sent and the new defined_ agree; changed_ stays set if the
  // list has grown meanwhile.
  const uint32_t count = count_;
  send_names(kRowMA, defined_, count);
  defined_ = count;
  if (count_ == count) changed_ = false;
  return 0;
}

// MR and MF ask about the defined entries: nothing to ask while none are, or frozen.
static errorcode_t ask_about_list(psonline& term, int32_t state, uint32_t defined, int row, const char* what) {
  if (state == kListFrozen || defined == 0) return 0;
  VLOGF_INFO("%s", what);
  term.send_frame(row, nullptr, 0);
  return 0;
}

errorcode_t psonline::txreq_readlist() {
  return ask_about_list(*this, list_state_, defined_, kRowMR, "list read values (MR)");
}

// The erasepage count is saved even when nothing is defined. after_values and rxack_defcompllist
// compare against it to see whether a page has been erased since this request.
errorcode_t psonline::txreq_updatelist() {
  if (list_state_ == kListFrozen) return 0;
  g_saved_erasepage = erasepage_count();
  if (defined_ == 0) return 0;
  send_frame(kRowMV, nullptr, 0);
  // Starts the count again for this request's answer; check_timeouts reports it when MV times out.
  received_characters_ = 0;
  return 0;
}

errorcode_t psonline::txreq_getforcelist() {
  return ask_about_list(*this, list_state_, defined_, kRowMF, "list read forced (MF)");
}

// ---- Answers -------------------------------------------------------------------------

void psonline::report_refusal(char second) {
  msg_put_info(kPsoRefused, MSG_PRIORITY_ERROR, 0, 'M', static_cast<uint8_t>(second));
}

errorcode_t psonline::report_mismatch(char c0, char c1) {
  msg_put_info(kPsoSequence, MSG_PRIORITY_WARNING, 0, static_cast<uint8_t>(c0), static_cast<uint8_t>(c1));
  return kPsoSequence;
}

// A refusal breaks the list, so the cycle defines it again. A good answer leads to MR, either at
// once or, through deferred_read_, from a later update().
errorcode_t psonline::rxack_defcompllist(int32_t negative, uint32_t mismatch) {
  if (negative) {
    ++mc_refusals_;
    list_state_ = kListBroken;
    // The first ten refusals in a row each hold the calling thread for a second, which spaces out
    // the attempts. From the eleventh on, the test-system login is queued instead, and
    // txreq_writeonce sends it. A positive answer sets the count back to 0.
    if (mc_refusals_ <= 10) {
      g_pause(1000);
    } else {
      testsys_login();
    }
    report_refusal('C');
    return kPsoRefusedResult;
  }
  mc_refusals_ = 0;
  // A time of 0 means no MC is outstanding, for example because check_timeouts has already given
  // it up. The late answer is not used, and the list is defined again.
  if (request_time(kRowMC) == 0) {
    list_state_ = kListBroken;
    return 0;
  }
  if (mismatch) return report_mismatch('M', 'C');
  // The first read waits for a new page. With a saved count of 7 and a current count of 7 the read
  // is deferred, and update() sends it once the count is 8.
  if (erasepage_count() <= g_saved_erasepage) {
    deferred_read_ = true;
  } else {
    txreq_readlist();
  }
  return 0;
}

// append_refused_ keeps maintain_list from sending the same MA in every cycle. It is cleared when
// the list is reset or when appendCPSVars looks for new globals.
errorcode_t psonline::rxack_appendlist(int32_t negative, uint32_t mismatch) {
  if (negative) {
    append_refused_ = true;
    report_refusal('A');
    set_fault_marker(1, true);
    return kPsoRefusedResult;
  }
  if (request_time(kRowMA) == 0) return 0;
  if (mismatch) return report_mismatch('M', 'A');
  // No MR follows an append; update() sees the exchanging state and sends MV if none is
  // outstanding.
  list_state_ = kListExchanging;
  return 0;
}

// Shared entry check for the MR, MV and MF answers. On false the caller returns *rc: it is set to
// kPsoSequence for a mismatch and left alone for a refusal or a late answer, so callers must start
// it at 0.
bool psonline::value_answer_expected(int32_t negative, uint32_t mismatch, int row, errorcode_t* rc) {
  const char second = psonline_command(row).transmitted[1];
  if (negative) {
    // The master refused the request: the cycle rebuilds the list.
    list_state_ = kListBroken;
    report_refusal(second);
    return false;
  }
  if (request_time(row) == 0) return false;
  if (mismatch) {
    *rc = report_mismatch('M', second);
    return false;
  }
  return true;
}

// Returns an error only while a restart mode is set, which tells the caller to stop and read the
// list again; a value that could not be applied still gives 0. The text is unescaped in place, so
// the received field itself changes.
errorcode_t psonline::store_list_value(psonline_list_entry& entry, char* text) {
  if (restart_mode_ != 0) return kPsoFrozen;
  unescape(text);
  const ProjectVarsHold table(runtime());
  CPSVars* vars = table.vars();
  if (vars && entry.index >= 0) {
    const uint32_t type = vars->GetDeclaredType(entry.index);
    if (type < kPsOnlineInteger || type > kPsOnlineBoolean) {
      // A global declared without a type takes no value: the master hears of it (ER) once.
      if (std::find(unapplied_reported_.begin(), unapplied_reported_.end(), entry.index) == unapplied_reported_.end()) {
        // Remembered by table index until enter empties the list, so the notice comes once per
        // session and variable.
        unapplied_reported_.push_back(entry.index);
        VLOGF_ERROR("Value from Master %s not applied: the variable has no type (%u); rc=0x%.8x", entry.name,
                    static_cast<unsigned>(type), PS_ERR_WRONG_TYPE);
        msg_put_info(PS_ERR_WRONG_TYPE, MSG_PRIORITY_ERROR, 0, static_cast<uint32_t>(entry.index), type);
      }
      return 0;
    }
  }
  bool changed = false;
  // The table converts the text first. External entries, with index -1, and texts the table does
  // not take go to the entry's address by its type instead; that way leaves changed false and
  // wakes nobody.
  const bool stored = vars && entry.index >= 0 && vars->SetFromText(entry.index, text, &changed) == 0;
  if (!stored && entry.address) store_external_value(text, entry.address, entry.type);
  // A new value is drawn by the next frame at once, as input is: a frame waiting out its time
  // ends its wait.
  if (changed) {
    // changed can be true only if the table was there, and that needs a container, so the pointer
    // is not null here.
    vemtic::engine::WakeInterpreter(*table.container);
  }
  return 0;
}

// Field i is the value of entry i. With 3 entries defined and 4 fields, the first three are stored
// and the fourth ends the answer with kPsoTooManyValues, before the exchange is started.
errorcode_t psonline::rxack_readlist(int32_t negative, uint32_t mismatch) {
  errorcode_t rc = 0;
  if (!value_answer_expected(negative, mismatch, kRowMR, &rc)) return rc;
  const uint32_t fields = field_count();
  if (fields > 0) {
    if (defined_ == 0) return kPsoTooManyValues;
    for (uint32_t i = 0; i < fields; ++i) {
      if (i >= defined_) return kPsoTooManyValues;
      psonline_list_entry& entry = entries_[i];
      char* text = const_cast<char*>(field(i));
      if (store_list_value(entry, text) != 0) {
        set_fault_marker(0);
        // The notice is for the application's watchdog reader; without it (no reader, queue full)
        // the task is only watched on, and the values are asked for again all the same.
        (void)taskinfo_reset_last_run(kPsTaskWatchdog);
        txreq_readlist();
        return 0;
      }
      // Called after the value is stored and the table lock of store_list_value is released. Its
      // first argument is 0 for an empty value and 1 otherwise.
      if (entry.callback) entry.callback(text[0] ? 1 : 0, entry.name, entry.aux);
    }
  }
  set_fault_marker(0);
  // As above: a notice the watchdog queue does not take changes nothing here.
  (void)taskinfo_reset_last_run(kPsTaskWatchdog);
  (void)sysstate_set(SYSSTATE_PS_RUN);  // a change the state table refuses keeps the state; the exchange goes on
  list_state_ = kListExchanging;
  // Starts the chain of MV requests; from here on after_values sends the next one after each
  // answer.
  if (count_ > 0) txreq_updatelist();
  return 0;
}

// Sets the pace of the exchange. If no page was erased since the MV request, the pauses add up to
// 55 ms, otherwise only to 5 ms. A value that was not stored leads to a full MR, because later MV
// answers bring only part of the list.
void psonline::after_values(bool stored) {
  if (erasepage_count() == g_saved_erasepage) g_pause(50);
  g_pause(5);
  set_fault_marker(0);
  // Cleared before the next request goes out. While it is 0, update() takes MV as not outstanding
  // and may send it itself.
  request_time_[kRowMV] = 0;
  if (!stored) {
    txreq_readlist();
  } else if (list_state_ == kListExchanging) {
    txreq_updatelist();
  }
}

// Each field is one step character followed by the value. The character's code minus 32 is added
// to the position reached so far, starting at 0. Fields "!5" and "#7" mean: '!' is 33, so entry 1
// gets 5; '#' is 35, so entry 1 + 3 = 4 gets 7. A first field starting with a space is entry 0.
errorcode_t psonline::rxack_updatelist(int32_t negative, uint32_t mismatch) {
  errorcode_t rc = 0;
  if (!value_answer_expected(negative, mismatch, kRowMV, &rc)) return rc;
  if (count_ == 0) return 0;
  uint32_t fields = field_count();
  // A single empty field means that there are no values; without this it would be reported as a
  // bad step below.
  if (fields == 1 && field(0)[0] == 0) fields = 0;
  const uint32_t sequence = sequence_sent(kRowMV);
  uint32_t position = 0;
  bool excess_reported = false;
  for (uint32_t i = 0; i < fields; ++i) {
    char* text = const_cast<char*>(field(i));
    // More fields than defined entries are reported once, but the fields are still handled until a
    // step or position is out of range.
    if (!excess_reported && (defined_ == 0 || fields - i > defined_)) {
      excess_reported = true;
      msg_put_info(kPsoBadPosition, MSG_PRIORITY_ERROR, 0, 1, sequence);
      msg_put_info(kPsoBadPosition, MSG_PRIORITY_ERROR, 0, i, defined_);
    }
    // The cast keeps bytes from 128 on positive, so one step can reach up to 223 entries ahead.
    const auto step = static_cast<uint8_t>(text[0]);
    // Not a step, as with an empty field, whose first byte is 0. The rest is dropped, since each
    // later position builds on this one. The break still reaches after_values(true), so the
    // exchange goes on.
    if (step < 32) {
      msg_put_info(kPsoBadPosition, MSG_PRIORITY_ERROR, 0, sequence, step);
      break;
    }
    position += step - 32u;
    if (position >= defined_) {
      msg_put_info(kPsoBadPosition, MSG_PRIORITY_ERROR, 0, 3, sequence);
      msg_put_info(kPsoBadPosition, MSG_PRIORITY_ERROR, 0, position, defined_);
      break;
    }
    psonline_list_entry& entry = entries_[position];
    VLOGF_INFO("Value from Master %s=%s (%u)", entry.name, text + 1, position);
    if (store_list_value(entry, text + 1) != 0) {
      after_values(false);
      return 0;
    }
    if (entry.callback) entry.callback(text[1] ? 1 : 0, entry.name, entry.aux);
  }
  after_values(true);
  return 0;
}

// The answer replaces the former force list. A field "0" or "1" is the flag of the entry at the
// field's own position, other text is a name for the force list. "0", "1", "abc" gives: entry 0
// not forced, entry 1 forced, abc added by name.
errorcode_t psonline::rxack_getforcelist(int32_t negative, uint32_t mismatch) {
  errorcode_t rc = 0;
  if (!value_answer_expected(negative, mismatch, kRowMF, &rc)) return rc;
  const ProjectVarsHold table(runtime());
  CPSVars* vars = table.vars();
  if (!vars) return 0;
  vars->ClearForceList();
  if (restart_mode_ != 0) return 0;
  for (uint32_t i = 0; i < field_count(); ++i) {
    char* text = const_cast<char*>(field(i));
    unescape(text);
    if (std::strcmp(text, "0") == 0 || std::strcmp(text, "1") == 0) {
      if (i >= defined_) return kPsoTooManyValues;
      vars->SetForced(entries_[i].index, text[0] != '0');
    } else {
      vars->AddToForceList(text);
    }
  }
  return 0;
}

// Mode 1 freezes the exchange and forgets the list; another mode ends the freeze and marks the
// list broken, so the next maintain_list rebuilds it.
int32_t psonline::restart_lists(int32_t mode) {
  if (mode == 1) {
    // The list freezes even when the lock is not had: no value may reach a table that goes.
    std::unique_lock<std::recursive_timed_mutex> lock(list_lock_, std::defer_lock);
    // maintain_list holds this lock during its upkeep, so the wait is limited. Without the lock
    // the entries are left untouched, since the other thread may be working on them.
    const bool locked = lock.try_lock_for(std::chrono::milliseconds(200));
    list_state_ = kListFrozen;
    restart_mode_ = 1;
    if (!locked) return 0;
    clear_lists();
    clear_request_times();
    for (uint32_t i = 0; i < kPsoMaxFields; ++i) entries_[i].address = nullptr;
    return 0;
  }
  restart_mode_ = mode;
  // Saving the current count makes the read after the next MC wait until another page has been
  // erased.
  g_saved_erasepage = erasepage_count();
  list_state_ = kListBroken;
  return 0;
}

// ---- Writes, queries, external storage -----------------------------------------------

void psonline::open_queues() {
  // The test for 0 makes a repeated call open only what is still missing. In the error message 0
  // stands for the send queue and 1 for the external queue.
  if (send_queue_ == 0) {
    send_queue_ = msgQCreate(kSendQueue, monitor_queue_depths().psonline_send, kPsOnlineRecordSize, 0);
    if (send_queue_ == 0) msg_put_info(kPsoQueueCreate, MSG_PRIORITY_ERROR, 0, 0, static_cast<uint32_t>(errno));
  }
  if (external_queue_ == 0) {
    external_queue_ = msgQCreate(kExternalQueue, monitor_queue_depths().psonline_external, kPsOnlineRecordSize, 0);
    if (external_queue_ == 0) msg_put_info(kPsoQueueCreate, MSG_PRIORITY_ERROR, 0, 1, static_cast<uint32_t>(errno));
  }
}

// A result of 0 means that the arguments were accepted, not that the variable is listed: a queue
// failure is only reported as a message, and CheckandAddExternal tests for a full list again.
errorcode_t psonline::register_external_variable(const char* name, uint32_t type, void* address,
                                                 PsOnlineCallback callback) {
  if (std::strlen(name) >= kPsOnlineNameSize) return kPsoNameTooLong;
  if (count_ >= kPsoMaxFields) return kPsoTooManyFields;
  if (!address) return kPsoNoAddress;
  psonline_value_record record;
  psonline_record_set_name(&record, name);
  record.type = type;
  record.address = address;
  record.callback = callback;
  psonline_queue_record(kExternalQueue, monitor_queue_depths().psonline_external, record);
  return 0;
}

void psonline_queue_record(const char* queue_name, int depth, const psonline_value_record& record) {
  uint8_t bytes[kPsOnlineRecordSize];
  errorcode_t rc = psonline_record_encode(record, bytes);
  // Other threads open the queue for each record: it lives as long as the terminal does.
  const mqd_t queue = rc == 0 ? msgQCreate(queue_name, depth, kPsOnlineRecordSize, 0) : 0;
  if (rc == 0 && (queue == 0 || msgQSend(queue, bytes, kPsOnlineRecordSize, 5, 0) != 0)) {
    rc = kPsoQueueSend;
    // The handles would never be taken out again.
    psonline_value_record lost;
    psonline_record_decode(bytes, kPsOnlineRecordSize, &lost);
  }
  // errno is saved before mq_close, which may overwrite it. Closing gives up only this call's
  // descriptor, not the queue.
  const int error = errno;
  if (queue != 0) mq_close(queue);
  if (rc != 0) msg_put_info(kPsoQueueSend, MSG_PRIORITY_ERROR, 0, 0, static_cast<uint32_t>(error));
}

// Does not touch queries_: the query waits in the inbox under its lock until txreq_query takes it
// over. The storage behind address must stay valid until the answer has been stored.
errorcode_t psonline::post_query(const char* name, uint32_t type, void* address, PsOnlineCallback callback,
                                 uintptr_t argument) {
  std::lock_guard<std::mutex> hold(inbox_lock_);
  if (query_inbox_.size() >= kPostedQueries) return kPsoTableFull;
  psonline_pending_entry q;
  q.name = name;
  q.type = type;
  q.address = address;
  q.callback = callback;
  q.argument = argument;
  query_inbox_.push_back(std::move(q));
  return 0;
}

void psonline::store_external_value(const char* text, void* address, uint32_t type) {
  switch (type) {
    case kPsOnlineBoolean:
      // Only a leading '1' is true; a text such as "true" stores 0.
      if (restart_mode_ == 0) *static_cast<int32_t*>(address) = text[0] == '1' ? 1 : 0;
      break;
    case kPsOnlineInteger:
      if (restart_mode_ == 0) *static_cast<int32_t*>(address) = static_cast<int32_t>(std::strtol(text, nullptr, 10));
      break;
    case kPsOnlineReal:
      // With an oversize value reals travel as whole numbers.
      *static_cast<float*>(address) = oversize() == 0 ? std::strtof(text, nullptr)
                                                      : static_cast<float>(std::strtoll(text, nullptr, 10));
      break;
    case kPsOnlineString: {
      // The storage must have room for kPsoStringStorage bytes; longer text is cut to one less,
      // and the terminator follows.
      char* out = static_cast<char*>(address);
      size_t i = 0;
      for (; text[i] && i < kPsoStringStorage - 1 && restart_mode_ == 0; ++i) out[i] = text[i];
      out[i] = 0;
      break;
    }
    default:
      break;
  }
}

void psonline::clear_pending_writes() {
  // Only the slots are emptied; the callbacks of unanswered writes are not called.
  for (auto& w : writes_) w = psonline_pending_entry{};
}

// Turns the value into text, sends it and then takes a slot for the answer. value may point into
// number or into the record, so both must last until send_frame returns.
errorcode_t psonline::write_value(const psonline_value_record& record) {
  char number[48];
  std::string_view value;
  const auto word = [&]() -> int32_t { return record.address ? *static_cast<const int32_t*>(record.address) : record.inline_value; };
  switch (record.type) {
    case kPsOnlineString:
      value = record.has_text ? std::string_view(record.text)
                              : std::string_view(record.address ? static_cast<const char*>(record.address) : "");
      break;
    case kPsOnlineBoolean:
      // The step through uint32_t prevents sign extension: a word of -1 is sent as 4294967295.
      std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(static_cast<uint32_t>(word())));
      value = number;
      break;
    case kPsOnlineReal:
      if (oversize() == 0) {
        // Rounded to float first, the precision the real storage has: 2.5 goes out as "2.50000",
        // and 16777217 as "16777216.00000".
        std::snprintf(number, sizeof number, "%.5f", static_cast<double>(static_cast<float>(record.real_value)));
      } else {
        // The fraction is cut off, not rounded: 2.9 becomes "2" and -2.9 becomes "-2".
        std::snprintf(number, sizeof number, "%li", static_cast<long>(std::trunc(record.real_value)));
      }
      value = number;
      break;
    default:
      std::snprintf(number, sizeof number, "%li", static_cast<long>(word()));
      value = number;
      break;
  }
  // Taken before send_frame, so that rxack_writeonce can match the answer to this number.
  const uint32_t sequence = sequence_counter();
  const std::string_view fields[2] = {record.name, value};
  const errorcode_t rc = send_frame(kRowMS, fields, 2);
  if (rc != 0) return rc;
  const bool login = std::strcmp(record.name, "client.0.login") == 0;
  // The test-system access code never reaches the log.
  if (login) {
    VLOGF_INFO("Value send to Master %s=***", record.name);
    // Keeps update() from sending MV until an answer to a list request sets the exchanging state
    // again.
    list_state_ = kListDefining;
  } else {
    VLOGF_INFO("Value send to Master %s=%.*s", record.name, static_cast<int>(value.size()), value.data());
  }
  // An empty name marks a free slot. The value has already been sent, so kPsoTableFull means only
  // that no slot waits for its answer and the callback is not kept.
  for (auto& w : writes_) {
    if (!w.name.empty()) continue;
    w.name = record.name;
    w.type = record.type;
    w.address = record.type == kPsOnlineString ? nullptr : record.address;
    w.inline_value = record.type == kPsOnlineString ? record.inline_value : 0;
    w.sequence = sequence;
    w.sent = tickGet();
    w.callback = record.callback;
    w.argument = record.callback_argument;
    return 0;
  }
  return kPsoTableFull;
}

errorcode_t psonline::txreq_writeonce() {
  if (list_state_ == kListFrozen) return 0;
  const uint64_t now = tickGet();
  for (uint32_t i = 0; i < kPsoPendingEntries; ++i) {
    if (writes_[i].name.empty() || writes_[i].sent == 0 || now - writes_[i].sent <= kWriteExpiryMs) continue;
    // From the first expired write on, all slots are taken out of the timing. Their names stay, so
    // a late answer can still find its write.
    for (uint32_t j = i; j < kPsoPendingEntries; ++j) writes_[j].sent = 0;
    break;
  }
  psonline_value_record record;
  while (take_record(send_queue_, &record)) write_value(record);
  return 0;
}

errorcode_t psonline::rxack_writeonce(int32_t negative, uint32_t sequence) {
  const char* name = field_count() > 0 ? field(0) : "";
  // A refused write is found by name alone and removed without calling its callback. If the name
  // fits none, all writes are taken out of the timing.
  if (negative) {
    for (auto& w : writes_) {
      if (!w.name.empty() && names_equal(w.name.c_str(), name)) {
        w = psonline_pending_entry{};
        return 0;
      }
    }
    for (auto& w : writes_) w.sent = 0;
    return 0;
  }
  for (auto& w : writes_) {
    if (w.name.empty()) continue;
    // In sequence mode the number picks the slot and the name must then agree too; otherwise the
    // first slot with the name is taken. This matters when the same variable is written twice
    // before the first answer.
    if (sequence_mode() ? w.sequence != sequence : !names_equal(w.name.c_str(), name)) continue;
    if (!names_equal(w.name.c_str(), name)) break;
    // The slot is copied and freed before the callback runs, so the callback finds it free for a
    // new write.
    const psonline_pending_entry done = w;
    w = psonline_pending_entry{};
    if (done.callback) done.callback(1, done.name.c_str(), done.argument);
    return 0;
  }
  msg_put_info(kPsoNoWrite, MSG_PRIORITY_WARNING, 0, 0, 0);
  return kPsoNoWrite;
}

errorcode_t psonline::add_query(const char* name, uint32_t type, void* address, PsOnlineCallback callback,
                                uintptr_t argument) {
  for (const auto& q : queries_) {
    // The same query for the same storage and callback is asked only once. The argument is not
    // compared, so the one given first stays in force.
    if (!q.name.empty() && q.name == name && q.address == address && q.callback == callback) return 0;
  }
  for (auto& q : queries_) {
    if (!q.name.empty()) continue;
    q = psonline_pending_entry{};
    q.name = name;
    q.type = type;
    q.address = address;
    q.callback = callback;
    q.argument = argument;
    return 0;
  }
  return kPsoTableFull;
}

errorcode_t psonline::select_query(uint32_t id, const char* table, const char* selection, const char* condition) {
  RuntimeContainer* c = runtime();
  if (!c) return kPsoFieldCount;
  // Large enough for each id: 'S', at most ten digits and the terminator.
  char slot[16];
  std::snprintf(slot, sizeof slot, "S%u", id);
  // Id 3, table T, selection A and condition B=1 give "?SELECT A", "FROM T", "INTO S3" and "WHERE
  // B=1", joined by the character 0x0b. That character stands in a literal of its own because in
  // "\x0bFROM" the F would be read as part of the hex escape.
  const std::string name = std::string("?SELECT ") + selection + "\x0b" + "FROM " + table + "\x0b" + "INTO " + slot +
                           "\x0b" + "WHERE " + condition;
  // Selects come from the PS task thread: they join the query table in the next cycle.
  // Without a callback: the answer goes to this terminal's project (post_select_answer).
  return post_query(name.c_str(), kPsOnlineString, nullptr, nullptr, id);
}

errorcode_t psonline_select_sender(uint32_t id, const char* table, const char* columns, const char* condition) {
  psonline* term = psonline_registered_terminal();
  if (!term) return kPsoFieldCount;
  // Null texts become empty ones, because building a std::string from a null pointer is undefined.
  return term->select_query(id, table ? table : "", columns ? columns : "", condition ? condition : "");
}

void psonline::post_select_answer(uint32_t valid, const char* text, uintptr_t id) const {
  RuntimeContainer* c = runtime();
  TargetRuntime* queries = c ? vemtic::engine::QueryUnit(*c) : nullptr;
  // Without a query unit in the container the answer is dropped.
  if (!queries) return;
  queries->PostQueryRequest(TargetRuntime::QueryRequest(valid, text ? text : "", static_cast<uint32_t>(id)));
}

errorcode_t psonline::txreq_query() {
  {
    // Posted queries join the table as far as it has room; the rest wait for a later cycle.
    std::lock_guard<std::mutex> hold(inbox_lock_);
    size_t taken = 0;
    while (taken < query_inbox_.size()) {
      const psonline_pending_entry& q = query_inbox_[taken];
      // Stops at the first query without a free slot, which keeps the order of posting. A
      // duplicate returns 0 and so leaves the inbox too. This also goes on while the list is
      // frozen.
      if (add_query(q.name.c_str(), q.type, q.address, q.callback, q.argument) != 0) break;
      ++taken;
    }
    query_inbox_.erase(query_inbox_.begin(), query_inbox_.begin() + static_cast<std::ptrdiff_t>(taken));
  }
  if (list_state_ == kListFrozen) return 0;
  for (uint32_t i = 0; i < kPsoPendingEntries; ++i) {
    psonline_pending_entry& q = queries_[i];
    if (q.name.empty()) continue;
    const uint64_t now = tickGet();
    // A time of 0 means not sent yet, or to be sent again after an answer that did not fit. A
    // query without an answer is repeated with a message each time more than 4000 ms have passed.
    if (q.sent != 0) {
      if (now - q.sent <= kQueryRepeatMs) continue;
      msg_put_info(kPsoQueryRepeated, MSG_PRIORITY_ERROR, 0, i << 16 | 15, 0);
    }
    q.sent = now;
    q.sequence = sequence_counter();
    const std::string_view fields[1] = {q.name};
    // A query that cannot be sent gives up its slot without a call to its callback.
    if (send_frame(kRowMO, fields, 1) != 0) q = psonline_pending_entry{};
  }
  return 0;
}

psonline_pending_entry* psonline::find_query(const char* name) {
  for (auto& q : queries_) {
    if (!q.name.empty() && names_equal(q.name.c_str(), name)) return &q;
  }
  return nullptr;
}

errorcode_t psonline::rxack_query(int32_t negative, uint32_t sequence) {
  const char* name = field_count() > 0 ? field(0) : "";
  psonline_pending_entry* q = find_query(name);
  if (!q) {
    // The answer cannot be assigned to a query, so all of them are marked as unsent, and the next
    // txreq_query asks for each again.
    for (auto& e : queries_) e.sent = 0;
    return negative || field_count() == 2 ? kPsoNoQuery : kPsoFieldCount;
  }
  if (negative) {
    // Copied and freed first, as for writes, so that the callback may add a query of its own.
    const psonline_pending_entry done = *q;
    *q = psonline_pending_entry{};
    if (done.callback) {
      done.callback(0, done.name.c_str(), done.argument);
    } else if (is_select(done)) {
      post_select_answer(0, done.name.c_str(), done.argument);
    }
    return 0;
  }
  if (field_count() != 2) {
    // The query keeps its slot and is sent again in the next cycle.
    q->sent = 0;
    return kPsoFieldCount;
  }
  // The slot and its time stay as they are, so the right answer can still come; otherwise the
  // query is repeated after its time limit.
  if (sequence_mode() && q->sequence != sequence) return report_mismatch('M', 'O');
  char* value = const_cast<char*>(field(1));
  const psonline_pending_entry done = *q;
  *q = psonline_pending_entry{};
  // A select hands its text over directly, to the callback or to the project. Other queries store
  // the value at their address, and their callback gets the query's name instead.
  if (is_select(done)) {
    unescape(value);
    if (done.callback) {
      done.callback(1, value, done.argument);
    } else {
      post_select_answer(1, value, done.argument);
    }
    return 0;
  }
  if (restart_mode_ == 0) {
    unescape(value);
    if (done.address) store_external_value(value, done.address, done.type);
  }
  if (done.callback) done.callback(1, done.name.c_str(), done.argument);
  return 0;
}
