// Driver profiles.
//
// Top level: off or on, following CXDriverProfileEna every cycle (on is entered with a reset).
// On: Start -> Restart -> WaitKey -> TakeKey -> KeyActive, where KeyActive loads the presented
// key's profile (unless it is the active one) and then waits in Ready for a deletion request.
#include "ctl/parameters.h"
#include "machine/opDriverProfile.h"
#include "operators/numeric.h"

namespace {

enum Top { kOff = 0, kOn = 1 };
enum Profile { kStart = 1, kWaitKey = 2, kRestart = 3, kTakeKey = 4, kKeyActive = 5 };
enum Key { kLoadProfile = 5, kReady = 6, kDeleteProfile = 7 };

// The list with the first occurrence of key removed, the later keys moved up and 0 at the end;
// returns whether the key was in the list.
bool RemoveKey(const kcg_int *in, kcg_int key, kcg_int *out) {
  kcg_bool found = kcg_false;
  for (int i = 0; i < DRIVER_PROFILE_KEYS; ++i) {
    const kcg_int next = i + 1 < DRIVER_PROFILE_KEYS ? in[i + 1] : 0;
    opCopyKeyNr_pkDriverProfile(found, key, in[i], next, &found, &out[i]);
  }
  return found != 0;
}

void RestartScript(outC_DatabaseScript_QTX_Lib *script, outC_FallingEdge_digital *end) {
  DatabaseScript_reset_QTX_Lib(script);
  FallingEdge_reset_digital(end);
}

// A script's run in its state: called every cycle, started in the first; true in the cycle its
// run ends (the falling edge of busy).
bool RunScript(kcg_int number, kcg_bool *start, outC_DatabaseScript_QTX_Lib *script,
               outC_FallingEdge_digital *end, kcg_int *result) {
  DatabaseScript_QTX_Lib(number, *start, script);
  *start = kcg_false;
  *result = script->result;
  FallingEdge_digital(script->busy, end);
  return end->out != 0;
}

void EnterOn(outC_opDriverProfile *outC) {
  outC->profile_state = kStart;
  outC->profile_reset = kcg_false;
  for (kcg_int &k : outC->key_list) k = 0;
  RestartScript(&outC->load_script, &outC->load_end);
  RestartScript(&outC->delete_script, &outC->delete_end);
}

// Key handling inside KeyActive, with the outputs 7-16 refreshed at its end.
void KeyHandling(outC_opDriverProfile *outC, kcg_int active_key, kcg_int presented_key, kcg_int delete_position) {
  if (outC->key_reset) {
    outC->key_reset = kcg_false;
    if (outC->key_state == kLoadProfile) {
      RestartScript(&outC->load_script, &outC->load_end);
      RestartScript(&outC->delete_script, &outC->delete_end);
      outC->load_start = outC->delete_start = kcg_true;
    } else if (outC->key_state == kDeleteProfile) {
      RestartScript(&outC->delete_script, &outC->delete_end);
      outC->delete_start = kcg_true;
    }
  }
  bool strong = false;
  if (outC->key_state == kLoadProfile && active_key == presented_key) {
    // The presented key is the active one: nothing to load.
    outC->key_state = kReady;
    strong = true;
  }
  const bool valid_position = delete_position >= 1 && delete_position <= DRIVER_PROFILE_KEYS;
  switch (outC->key_state) {
    case kLoadProfile:
      outC->state_code = kLoadProfile;
      if (RunScript(DRIVER_PROFILE_LOAD_SCRIPT, &outC->load_start, &outC->load_script, &outC->load_end,
                    &outC->script_result)) {
        // A run that failed leaves the key unloaded, so that it loads again when presented.
        if (!outC->load_script.error) outC->active_key = presented_key;
        outC->key_state = kReady;
        outC->key_reset = kcg_true;
      }
      break;
    case kReady:
      outC->state_code = kReady;
      outC->busy = kcg_false;
      if (!strong && valid_position) {
        outC->delete_key = outC->key_list[delete_position - 1];
        outC->key_state = kDeleteProfile;
        outC->key_reset = kcg_true;
      }
      break;
    default:  // kDeleteProfile
      outC->state_code = kDeleteProfile;
      outC->busy = kcg_false;
      if (RunScript(DRIVER_PROFILE_DELETE_SCRIPT, &outC->delete_start, &outC->delete_script, &outC->delete_end,
                    &outC->script_result)) {
        kcg_int remaining[DRIVER_PROFILE_KEYS];
        RemoveKey(outC->key_list, outC->delete_key, remaining);
        for (int i = 0; i < DRIVER_PROFILE_KEYS; ++i) outC->key_list[i] = remaining[i];
        outC->profile_count = ctl_wrap_sub(outC->profile_count, 1);
        outC->key_state = kReady;
        outC->key_reset = kcg_true;
      }
      break;
  }
  for (int i = 0; i < DRIVER_PROFILE_SHOWN; ++i) {
    ConvSNIntto2Int_pkInitFunctions(outC->key_list[i], &outC->shown_keys[2 * i], &outC->shown_keys[2 * i + 1]);
  }
}

}  // namespace

extern "C" {

void opDriverProfile_init(outC_opDriverProfile *outC) {
  outC->active_key = 0;
  outC->reevaluate = kcg_true;
  outC->delete_key = 0;
  outC->enabled = kcg_true;
  outC->busy = kcg_true;
  outC->profile_count = 0;
  for (kcg_int &k : outC->shown_keys) k = 0;
  outC->script_result = 0;
  outC->state_code = 0;
  outC->init = kcg_true;
  outC->top_state = kOff;
  outC->profile_state = kStart;
  outC->profile_reset = kcg_true;
  outC->key_state = kLoadProfile;
  outC->key_reset = kcg_true;
  for (kcg_int &k : outC->key_list) k = 0;
  outC->load_start = kcg_true;
  outC->delete_start = kcg_true;
  DatabaseScript_init_QTX_Lib(&outC->load_script);
  DatabaseScript_init_QTX_Lib(&outC->delete_script);
  FallingEdge_init_digital(&outC->load_end);
  FallingEdge_init_digital(&outC->delete_end);
}

void opDriverProfile_reset(outC_opDriverProfile *outC) {
  outC->init = kcg_true;
  outC->profile_reset = kcg_true;
  outC->key_reset = kcg_true;
  DatabaseScript_reset_QTX_Lib(&outC->load_script);
  DatabaseScript_reset_QTX_Lib(&outC->delete_script);
  FallingEdge_reset_digital(&outC->load_end);
  FallingEdge_reset_digital(&outC->delete_end);
}

void opDriverProfile(kcg_int active_key, kcg_int presented_key, kcg_bool reevaluate, kcg_int stored_count,
                     const kcg_int stored_keys[DRIVER_PROFILE_KEYS], kcg_int delete_position,
                     outC_opDriverProfile *outC) {
  if (outC->init) {
    // The outputs that keep their values start from 0.
    outC->delete_key = 0;
    outC->profile_count = 0;
    for (kcg_int &k : outC->shown_keys) k = 0;
    outC->script_result = 0;
    outC->state_code = 0;
    outC->top_state = CXDriverProfileEna ? kOn : kOff;
    if (outC->top_state == kOn) EnterOn(outC);
  } else {
    const kcg_int top = CXDriverProfileEna ? kOn : kOff;
    if (top == kOn && outC->top_state != kOn) EnterOn(outC);
    outC->top_state = top;
  }
  outC->init = kcg_false;

  outC->active_key = active_key;
  if (outC->top_state == kOff) {
    outC->reevaluate = kcg_false;
    outC->enabled = kcg_false;
    outC->busy = kcg_false;
    outC->state_code = 0;
    return;
  }

  outC->enabled = kcg_true;
  outC->busy = kcg_true;
  outC->reevaluate = reevaluate;
  if (outC->profile_reset) {
    outC->profile_reset = kcg_false;
    if (outC->profile_state == kKeyActive) {
      outC->key_state = kLoadProfile;
      outC->key_reset = kcg_true;
    }
  }
  bool strong = false;
  if (outC->profile_state == kWaitKey && presented_key != 0) {
    outC->profile_state = kTakeKey;
    strong = true;
  } else if (outC->profile_state == kKeyActive && reevaluate) {
    outC->profile_state = kRestart;
    strong = true;
  }

  kcg_int next = outC->profile_state;
  bool next_reset = false;
  switch (outC->profile_state) {
    case kStart:
      outC->state_code = kStart;
      outC->reevaluate = kcg_true;
      next = kRestart;
      next_reset = true;
      break;
    case kRestart:
      outC->state_code = kRestart;
      next = kWaitKey;
      break;
    case kWaitKey:
      outC->state_code = kWaitKey;
      if (reevaluate) next = kRestart;
      break;
    case kTakeKey: {
      const bool stored = RemoveKey(stored_keys, presented_key, outC->key_list);
      outC->profile_count = stored ? stored_count : ctl_wrap_add(stored_count, 1);
      if (!strong) {
        next = kKeyActive;
        next_reset = true;
      }
      break;
    }
    default:  // kKeyActive
      KeyHandling(outC, active_key, presented_key, delete_position);
      break;
  }
  outC->profile_state = next;
  outC->profile_reset = next_reset;
}

}  // extern "C"

