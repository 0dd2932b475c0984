/*
 * Keeps the system state in one atomic word and lets it change only along a table built at compile
 * time. A change is checked, logged, stored and then reported to the installed hook, and the
 * hook's answer decides whether the connected-once flag may be set. The getters only read the
 * atomics. A reset goes around both the table and the hook.
 */
#include "syscheck/sysstate.h"

#include <atomic>

#include "display_std_lib/logging.h"
#include "syscheck/errorcode.h"

namespace {

// Two larger than the number of states, so being inside the table does not yet mean that a value
// is a valid state or has a name.
constexpr int kTableSize = 22;

// Allowed changes: row = current state, column = new state. Rows and columns 20 and 21 stay 0.
struct TransitionTable {
  // Starts as all zeros, so a change that is not listed below is refused.
  unsigned char allowed[kTableSize][kTableSize] = {};
  constexpr void Allow(int from, std::initializer_list<int> to) {
    for (int t : to) allowed[from][t] = 1;
  }
  constexpr TransitionTable() {
    // The numbers are state values in the order of kNames. The connecting states 1 to 5 may follow
    // each other in any order and lead on to 6, connected.
    const std::initializer_list<int> connecting = {0, 1, 2, 3, 4, 5, 6, 17, 18, 19};
    Allow(SYSSTATE_INIT, {0, 1, 17, 18, 19});
    for (int s = SYSSTATE_CONNECTING; s <= SYSSTATE_CONNECTING_USER; ++s) Allow(s, connecting);
    // A state may be set again only where its own number is listed. CONNECTED lacks 6, so setting
    // it twice in a row is refused.
    Allow(SYSSTATE_CONNECTED, {0, 7, 13, 17, 18, 19});
    Allow(SYSSTATE_DATA_RECEIVED, {0, 8, 9, 10, 13, 17, 18, 19});
    Allow(SYSSTATE_DATA_DOWNLOAD, {0, 7, 10, 13, 17, 18, 19});
    Allow(SYSSTATE_DATA_WAITING, {0, 9, 10, 17, 18, 19});
    Allow(SYSSTATE_PS_PREPARE, {0, 11, 12, 13, 17, 18, 19});
    Allow(SYSSTATE_PS_RUN, {0, 11, 12, 16, 17, 18, 19});
    Allow(SYSSTATE_PS_EXIT, {0, 12, 13, 17, 18, 19});
    Allow(SYSSTATE_CLEAR_SCREEN, {0, 13, 14, 17, 18, 19});
    Allow(SYSSTATE_DONT_DISTURB_VISUALISATION_SHOW_KEYBOARD, {0, 14, 15, 17, 18, 19});
    Allow(SYSSTATE_DONT_DISTURB_VISUALISATION, {0, 9, 10, 13, 15, 17, 18, 19});
    Allow(SYSSTATE_LOAD_NEW_PS_PROJECT, {0, 9, 10, 17, 18, 19});
    // From 17 on there is no way back to the lower states, and ALERT leads only to itself. Only
    // sysstate_reset leaves them.
    Allow(SYSSTATE_POWER_DOWN, {17, 18, 19});
    Allow(SYSSTATE_POWER_OFF, {17, 18, 19});
    Allow(SYSSTATE_ALERT, {19});
  }
};

constexpr TransitionTable kTransitions;

const char* const kNames[SYSSTATE_COUNT] = {
    "SYSSTATE_INIT",
    "SYSSTATE_CONNECTING",
    "SYSSTATE_CONNECTING_IP1",
    "SYSSTATE_CONNECTING_IP2",
    "SYSSTATE_CONNECTING_IP3",
    "SYSSTATE_CONNECTING_USER",
    "SYSSTATE_CONNECTED",
    "SYSSTATE_DATA_RECEIVED",
    "SYSSTATE_DATA_DOWNLOAD",
    "SYSSTATE_DATA_WAITING",
    "SYSSTATE_PS_PREPARE",
    "SYSSTATE_PS_RUN",
    "SYSSTATE_PS_EXIT",
    "SYSSTATE_CLEAR_SCREEN",
    "SYSSTATE_DONT_DISTURB_VISUALISATION_SHOW_KEYBOARD",
    "SYSSTATE_DONT_DISTURB_VISUALISATION",
    "SYSSTATE_LOAD_NEW_PS_PROJECT",
    "SYSSTATE_POWER_DOWN",
    "SYSSTATE_POWER_OFF",
    "SYSSTATE_ALERT",
};

// Plain words read and written by the terminal thread, the PS task and the monitor link;
// atomic so that a reader never sees a torn value.
std::atomic<int> current_state{SYSSTATE_INIT};
// Stays set through later disconnects, until the reset.
std::atomic<int> connected_once{0};
std::atomic<int> mode_word{0};
std::atomic<sysstate_notify_hook_t> notify_hook{nullptr};

}  // namespace

extern "C" {

void sysstate_set_notify_hook(sysstate_notify_hook_t hook) { notify_hook = hook; }

// The range check comes first because both numbers are used as array indexes.
int sysstate_transition_allowed(int from, int to) {
  if (from < 0 || from >= kTableSize || to < 0 || to >= kTableSize) return 0;
  return kTransitions.allowed[from][to];
}

errorcode_t sysstate_set(sysstate_t new_state) {
  const int next = static_cast<int>(new_state);
  const int now = current_state.load();
  // The extra limit is needed since the table has 22 columns but kNames only SYSSTATE_COUNT
  // entries.
  if (next < 0 || next >= SYSSTATE_COUNT || !sysstate_transition_allowed(now, next))
    return SYSCHECK_ERR_STATE_TRANSITION;
  // Setting the same state again, where allowed, is not logged but is still stored and reported.
  if (next != now) VLOGF_INFO("new_state=%d (%s)", next, kNames[next]);
  current_state = next;

  // One local copy is both tested and called, so a hook cleared by another thread in between
  // cannot lead to a null call.
  sysstate_notify_hook_t hook = notify_hook.load();
  // Without a runtime container nobody is told and the connected-once flag stays as it is.
  if (!hook || !hook(new_state)) return 0;
  // The state is read again because the hook may have changed it. If the hook for CONNECTED moves
  // straight on to DATA_RECEIVED, the flag is not set here.
  if (current_state.load() == SYSSTATE_CONNECTED) connected_once = 1;
  return 0;
}

sysstate_t sysstate_get(void) { return static_cast<sysstate_t>(current_state.load()); }

const char* sysstate_name(int state) {
  return state >= 0 && state < SYSSTATE_COUNT ? kNames[state] : "SYSSTATE_INVALID";
}

const char* sysstate_get_name(void) { return sysstate_name(current_state.load()); }

int sysstate_was_connected(void) { return connected_once.load(); }

// Takes any number unchecked and always answers 0.
int sysstate_set_mode(int mode) {
  mode_word = mode;
  return 0;
}

int sysstate_get_mode(void) { return mode_word.load(); }

// Writes the start values directly and tells nobody. The installed hook stays in place.
void sysstate_reset(void) {
  current_state = SYSSTATE_INIT;
  connected_once = 0;
  mode_word = 0;
}

}  // extern "C"
