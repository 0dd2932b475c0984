// Roots of the machine-function tests: each wires one operator as the machine's root does, with
// its stored inputs in retained cells and the rest from the player's script.
#pragma once

#include <cmath>
#include <cstring>

#include "machine/opDriverProfile.h"
#include "machine/opEngineAutoStopSM.h"
#include "machine/opServiceInterval.h"
#include "platform/qtx_values.h"
#include "root_player.h"

namespace machine_test {

using machine_testing::Load;
using machine_testing::RootPlayer;

// Retained cells of the engine automatic stop.
constexpr int kIdleTimeCell = 100;  // D
// Sharing the number 100 with the idle time is no clash: the Bool calls reach the X area, the Int
// calls the D area.
constexpr int kSwitchCell = 100;    // X
constexpr int kStopCountCell = 101; // D

// Make returns two closures that capture this, so the struct must stay alive and at the same
// address for as long as the player can load or run the root.
struct AutoStopRoot {
  outC_opEngineAutoStopSM op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opEngineAutoStopSM_init, opEngineAutoStopSM_reset); },
            [this](RootPlayer& p) {
              // The stored inputs are read and recorded before the operator runs. A value stored
              // in cycle n therefore shows under "idle", "sw" or "count" only in cycle n + 1,
              // while "o1" and "o3" show it at once.
              const int32_t idle = RetainRead_Int_QTX_Lib(kIdleTimeCell);
              const kcg_bool on = RetainRead_Bool_QTX_Lib(kSwitchCell);
              const int32_t count = RetainRead_Int_QTX_Lib(kStopCountCell);
              p.Record("idle", idle);
              p.Record("sw", on != 0);
              p.Record("count", count);
              opEngineAutoStopSM(idle, on, count, p.InBool("edit"), p.InBool("inhibit"), p.InBool("run"),
                                 p.InReal("volt"), p.InBool("allowed"), p.InBool("permit"), p.InBool("door"),
                                 p.InBool("active"), p.InBool("ext_start"), p.InBool("ext_stop"), p.InInt("key"), &op);
              // Writing the outputs back closes the loop through retained memory. Without it the
              // next cycle would read the old values again, and a stop counted as 1 would fall
              // back to 0.
              RetainWrite_Int_QTX_Lib(kIdleTimeCell, op.idle_time_store);
              RetainWrite_Bool_QTX_Lib(kSwitchCell, op.switch_store);
              RetainWrite_Int_QTX_Lib(kStopCountCell, op.counter_store);
              // The names "o1", "o3" and "state" are also used by DriverProfileRoot. When both
              // roots run in one player, the table joins the values in call order, as in "60000
              // 222" for "o1", so renaming a column or reordering the roots changes what tests
              // must expect.
              p.Record("o1", op.idle_time_store);
              p.Record("o3", op.counter_store);
              p.Record("o4", op.not_supervising != 0);
              p.Record("stop", op.stop_command != 0);
              p.Record("start", op.start_request != 0);
              p.Record("pend", op.change_pending != 0);
              // Two modes share one column as tens and units: modes 1 and 2 show as 12. The
              // reading is unambiguous only while the second one stays between 0 and 9.
              p.Record("modes", static_cast<int32_t>(op.auto_stop_mode * 10 + op.start_stop_mode));
              p.Record("shown", static_cast<int32_t>(op.shown_on * 10 + op.switch_shown));
              p.Record("edited", op.idle_time_edited);
              p.Record("limits", std::to_string(op.idle_time_min) + "/" + std::to_string(op.idle_time_max));
              p.Record("sym", op.status_symbol);
              p.Record("rem", op.remaining_s);
              p.Record("state", op.state_code);
            }};
  }
};

// Retained cells of the driver profiles: active key, count, ten keys.
constexpr int kActiveKeyCell = 110;
constexpr int kProfileCountCell = 111;
// The ten keys fill cells 112 to 121. A longer list must still end below kServiceCells at 130, or
// the two roots would overwrite each other.
constexpr int kFirstKeyCell = 112;

struct DriverProfileRoot {
  outC_opDriverProfile op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opDriverProfile_init, opDriverProfile_reset); },
            [this](RootPlayer& p) {
              const int32_t active = RetainRead_Int_QTX_Lib(kActiveKeyCell);
              const int32_t count = RetainRead_Int_QTX_Lib(kProfileCountCell);
              kcg_int keys[DRIVER_PROFILE_KEYS];
              std::string list;
              for (int i = 0; i < DRIVER_PROFILE_KEYS; ++i) {
                keys[i] = RetainRead_Int_QTX_Lib(kFirstKeyCell + i);
                list += (i ? "," : "") + std::to_string(keys[i]);
              }
              p.Record("active", active);
              p.Record("stored", list);
              // Count and keys are plain inputs here, so they keep what the test stored until the
              // test writes them again; only the active key is fed back each cycle.
              opDriverProfile(active, p.InInt("key"), p.InBool("again"), count, keys, p.InInt("delete"), &op);
              // The count and the key list are stored by the event task's profile save.
              RetainWrite_Int_QTX_Lib(kActiveKeyCell, op.active_key);
              std::string shown;
              for (int i = 0; i < 2 * DRIVER_PROFILE_SHOWN; ++i) shown += (i ? "," : "") + std::to_string(op.shown_keys[i]);
              p.Record("o1", op.active_key);
              p.Record("o2", op.reevaluate != 0);
              p.Record("o3", op.delete_key);
              p.Record("busy", op.busy != 0);
              p.Record("n", op.profile_count);
              p.Record("shown", shown);
              p.Record("result", op.script_result);
              p.Record("state", op.state_code);
            }};
  }
  // The event task's profile save: the key list the operator shows, written back to retain.
  static void SaveKeys(const std::vector<int32_t>& keys) {
    // Every key cell is written: a short list is padded with 0, which clears older keys, and
    // entries past the last cell are dropped. {111, 222} becomes 111,222 and eight zeros. The
    // count cell is not touched, so the caller has to store the matching count itself.
    for (int i = 0; i < DRIVER_PROFILE_KEYS; ++i)
      RetainWrite_Int_QTX_Lib(kFirstKeyCell + i, i < static_cast<int>(keys.size()) ? keys[static_cast<size_t>(i)] : 0);
  }
};

// Retained cells of the service interval: counter, last regular, last customer, two unused, last
// acknowledgement.
constexpr int kServiceCells = 130;

struct ServiceRoot {
  outC_opServiceInterval op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opServiceInterval_init, opServiceInterval_reset); },
            [this](RootPlayer& p) {
              int32_t in[6];
              for (int i = 0; i < 6; ++i) in[i] = RetainRead_Int_QTX_Lib(kServiceCells + i);
              p.Record("stored", std::to_string(in[0]) + "/" + std::to_string(in[1]) + "/" + std::to_string(in[2]) +
                                     "/" + std::to_string(in[5]));
              kcg_int out[9];
              kcg_bool flags[5];
              // The out array is split around the flags: out[0] to out[5] come first, then the
              // five flags, then out[6] to out[8]. Indexes used below depend on this order.
              opServiceInterval(in[0], in[1], in[2], in[3], in[4], in[5], p.InInt("hours"), p.InBool("reset"),
                                p.InInt("key"), &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &flags[0],
                                &flags[1], &flags[2], &flags[3], &flags[4], &out[6], &out[7], &out[8], &op);
              // Maps each retained cell to the output stored in it, with -1 for a cell that is
              // left alone. Cell 5 takes out[5], while out[3] and out[4] are the due time and the
              // hours left, which are recorded but never stored.
              const int store[6] = {0, 1, 2, -1, -1, 5};
              for (int i = 0; i < 6; ++i)
                if (store[i] >= 0) RetainWrite_Int_QTX_Lib(kServiceCells + i, out[store[i]]);
              p.Record("due", out[3]);
              p.Record("left", out[4]);
              p.Record("pulse", flags[0] != 0);
              p.Record("window", flags[1] != 0);
              p.Record("duenow", flags[2] != 0);
              p.Record("over", flags[3] != 0);
              p.Record("cust", flags[4] != 0);
              p.Record("last", out[6]);
            }};
  }
};

}  // namespace machine_test
