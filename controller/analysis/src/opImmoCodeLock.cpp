// The anti-theft code lock and the start-up check of the analysis records in retain memory.
#include <cstdint>

#include "analysis/aftertreatment.h"
#include "analysis/opImmoCodeLock.h"
#include "ctl/parameters.h"
#include "platform/qtx_values.h"
#include "weighing/retain_records.h"

namespace {

constexpr kcg_int kBlankMs = 150;
constexpr cl_lockout_setting_t kDefaultLockout = {3, 30000, 900000};
cl_lockout_setting_t g_lockout = kDefaultLockout;

// Stops at INT32_MAX: one step more would be signed overflow, and a count turned negative would
// fall below the limit and end the lockout.
kcg_int Increment(kcg_int v) { return v < INT32_MAX ? v + 1 : v; }

}  // namespace

extern "C" {

const cl_lockout_setting_t *opImmoCodeLock_DefaultLockout(void) { return &kDefaultLockout; }

// Null brings back the defaults. A limit below 1 is raised to 1, because with 0 a count of no
// wrong entries would already lock out. The first wait is corrected before the longest is compared
// with it, so first never exceeds longest.
void opImmoCodeLock_SetLockout(const cl_lockout_setting_t *setting) {
  g_lockout = setting != nullptr ? *setting : kDefaultLockout;
  if (g_lockout.wrong_in_a_row_limit < 1) g_lockout.wrong_in_a_row_limit = 1;
  if (g_lockout.first_lockout_ms < 0) g_lockout.first_lockout_ms = 0;
  if (g_lockout.longest_lockout_ms < g_lockout.first_lockout_ms) g_lockout.longest_lockout_ms = g_lockout.first_lockout_ms;
}

// With a limit of 3, a first wait of 30000 ms and a longest of 900000 ms, a count of 2 gives 0, 3
// gives 30000, 4 gives 60000, and 8 reaches 960000 and is cut to 900000.
kcg_int opImmoCodeLock_LockoutMs(kcg_int in_a_row) {
  if (in_a_row < g_lockout.wrong_in_a_row_limit) return 0;
  int64_t ms = g_lockout.first_lockout_ms;
  // Doubling stops at the longest wait, so the 64-bit value cannot overflow however high the count
  // is.
  for (kcg_int k = g_lockout.wrong_in_a_row_limit; k < in_a_row && ms < g_lockout.longest_lockout_ms; ++k) ms *= 2;
  return static_cast<kcg_int>(ms < g_lockout.longest_lockout_ms ? ms : g_lockout.longest_lockout_ms);
}

void opImmoCodeLock_init(outC_opImmoCodeLock *outC) {
  outC->valid_code = outC->wrong_total = outC->wrong_in_a_row = outC->displayed_code = 0;
  outC->wrong_in_a_row_copy = 0;
  outC->unlocked = kcg_false;
  outC->locked = kcg_true;
  outC->code_valid = kcg_false;
  outC->locked_out = kcg_false;
  outC->init = kcg_true;
  outC->latch = kcg_false;
  outC->lockout_for = 0;
  outC->lockout_start_ms = 0;
  OffDelay_init(&outC->blank);
  RisingEdge_init_digital(&outC->confirm_edge);
  msg_put_IntInt_init_QTX_Lib(&outC->no_code_message);
}

// Outputs stay as they are until the next call, which drops the latch because init is set.
// Clearing lockout_for makes a lockout still due start its wait afresh.
void opImmoCodeLock_reset(outC_opImmoCodeLock *outC) {
  outC->init = kcg_true;
  outC->lockout_for = 0;
  OffDelay_reset(&outC->blank);
  RisingEdge_reset_digital(&outC->confirm_edge);
  msg_put_IntInt_reset_QTX_Lib(&outC->no_code_message);
}

// The counts come in from the caller and go out through outC; the caller stores them and passes
// them in again. The lockout is judged on the incoming count, so a wrong entry takes effect on the
// next call.
void opImmoCodeLock(kcg_int stored_code, kcg_int wrong_total, kcg_int wrong_in_a_row, kcg_int entered_code,
                    kcg_bool confirm, kcg_bool record_sound, outC_opImmoCodeLock *outC) {
  // Runs during a lockout too, so a confirm held until the wait ends is not taken as a new entry.
  RisingEdge_digital(confirm, &outC->confirm_edge);

  // After too many wrong entries in a row, confirmations wait; the wait starts again with each
  // start of the module (the process clock), so switching off and on does not shorten it.
  const kcg_int now = ReadProz_ms_QTX_Lib();
  const kcg_int lockout_ms = opImmoCodeLock_LockoutMs(wrong_in_a_row);
  if (lockout_ms == 0) {
    outC->lockout_for = 0;
  } else if (outC->lockout_for != wrong_in_a_row) {
    // lockout_for is the count whose wait has been started. Once that wait is over the count still
    // matches, so entries are accepted again until another wrong one raises it and starts the next
    // wait.
    outC->lockout_for = wrong_in_a_row;
    outC->lockout_start_ms = now;
  }
  outC->locked_out = lockout_ms > 0 && qtx_lib_elapsed_ms(now, outC->lockout_start_ms) < lockout_ms;
  const bool confirmed = outC->confirm_edge.out && !outC->locked_out;

  // A code outside its range or from a refused record is no code: nothing matches it.
  outC->code_valid = record_sound && stored_code >= 0 && stored_code <= CL_CODE_MAX;
  outC->valid_code = stored_code;
  const bool right = confirmed && outC->code_valid && entered_code == stored_code;
  // A confirmation while there is no valid code also counts as wrong.
  const bool wrong = confirmed && !right;

  outC->wrong_in_a_row = right ? 0 : wrong ? Increment(wrong_in_a_row) : wrong_in_a_row;
  outC->wrong_in_a_row_copy = outC->wrong_in_a_row;
  if (outC->init) {
    outC->latch = kcg_false;
    outC->init = kcg_false;
  } else {
    // One right entry unlocks until the next init or reset; switching CXAntiThCodeLock off also
    // clears the latch, so switching it on again locks.
    outC->latch = (outC->latch || right) && CXAntiThCodeLock;
  }
  OffDelay(confirm, kBlankMs, &outC->blank);
  outC->displayed_code = outC->blank.out ? 0 : entered_code;
  outC->wrong_total = wrong ? Increment(wrong_total) : wrong_total;
  outC->unlocked = outC->latch || !CXAntiThCodeLock;
  outC->locked = !outC->unlocked;
  // The message names no code, only that there is none.
  msg_put_IntInt_QTX_Lib(CXAntiThCodeLock && !outC->code_valid, CL_MSG_NO_CODE, group_applicat_QTX_Lib,
                         subgroup_applicat_machine_QTX_Lib, priority_04_info_QTX_Lib, 0, 0,
                         &outC->no_code_message);
}

// Returns one bit for each refused record: 1 DEF remainder, 2 regeneration, 4 code lock; 5 means
// the first and the last. The last column of a cell is its value after a refusal.
kcg_int AnalysisRecordsCheck(void) {
  static const retain_cell_t def_cells[] = {{RETAIN_AREA_D, AT_CELL_DEF_REMAINDER, IEC_REAL, 0}};
  static const retain_cell_t regeneration_cells[] = {
      {RETAIN_AREA_D, AT_CELL_MODE_STAMP, IEC_DINT, 0},  {RETAIN_AREA_D, AT_CELL_FINISHED_MODE, IEC_DINT, 0},
      {RETAIN_AREA_D, AT_CELL_START_SOOT, IEC_REAL, 0},  {RETAIN_AREA_D, AT_CELL_END_SOOT, IEC_REAL, 0},
      {RETAIN_AREA_D, AT_CELL_END_TIME, IEC_REAL, 0},    {RETAIN_AREA_D, AT_CELL_START_TIME, IEC_REAL, 0}};
  // A refused code record becomes no code (an invalid value), never the code 0000.
  static const retain_cell_t code_cells[] = {{RETAIN_AREA_D, CL_CELL_CODE, IEC_DINT, 0xFFFFFFFFu},
                                             {RETAIN_AREA_D, CL_CELL_WRONG_TOTAL, IEC_DINT, 0},
                                             {RETAIN_AREA_D, CL_CELL_WRONG_IN_A_ROW, IEC_DINT, 0}};
  static const retain_record_t records[] = {{def_cells, 1}, {regeneration_cells, 6}, {code_cells, 3}};
  kcg_int refused = 0;
  // The bits are gathered before RetainRecordsCheck, which puts refused records back to their
  // start values.
  for (int i = 0; i < 3; ++i)
    if (!RetainRecordSound(&records[i])) refused |= 1 << i;
  RetainRecordsCheck(records, 3);
  return refused;
}

}  // extern "C"
