#include "syscheck/sysstate.h"

#include <gtest/gtest.h>

#include <queue>
#include <set>
#include <string>
#include <vector>

#include "display_std_lib/logging.h"

namespace {

// Expected from sysstate_set for every change the table does not allow; the state then stays as it
// was.
constexpr errorcode_t kRefused = 0x4300001e;

// The allowed new states of every state, as the display's state machine is documented.
const std::vector<std::set<int>> kAllowed = {
    /* 0 */ {0, 1, 17, 18, 19},
    /* 1 */ {0, 1, 2, 3, 4, 5, 6, 17, 18, 19},
    /* 2 */ {0, 1, 2, 3, 4, 5, 6, 17, 18, 19},
    /* 3 */ {0, 1, 2, 3, 4, 5, 6, 17, 18, 19},
    /* 4 */ {0, 1, 2, 3, 4, 5, 6, 17, 18, 19},
    /* 5 */ {0, 1, 2, 3, 4, 5, 6, 17, 18, 19},
    /* 6 */ {0, 7, 13, 17, 18, 19},
    /* 7 */ {0, 8, 9, 10, 13, 17, 18, 19},
    /* 8 */ {0, 7, 10, 13, 17, 18, 19},
    /* 9 */ {0, 9, 10, 17, 18, 19},
    /* 10 */ {0, 11, 12, 13, 17, 18, 19},
    /* 11 */ {0, 11, 12, 16, 17, 18, 19},
    /* 12 */ {0, 12, 13, 17, 18, 19},
    /* 13 */ {0, 13, 14, 17, 18, 19},
    /* 14 */ {0, 14, 15, 17, 18, 19},
    /* 15 */ {0, 9, 10, 13, 15, 17, 18, 19},
    /* 16 */ {0, 9, 10, 17, 18, 19},
    /* 17 */ {17, 18, 19},
    /* 18 */ {17, 18, 19},
    /* 19 */ {19},
};

// Shortest way from INIT to every state along allowed changes.
std::vector<std::vector<int>> PathsFromInit() {
  // Breadth-first search over kAllowed. States leave the queue in order of distance, so the first
  // path found to a state is a shortest one. The way to 11 becomes 1, 6, 7, 10, 11; the start
  // itself is left out, so path[0] stays empty.
  std::vector<std::vector<int>> path(SYSSTATE_COUNT);
  std::vector<bool> seen(SYSSTATE_COUNT, false);
  std::queue<int> todo;
  todo.push(0);
  seen[0] = true;
  while (!todo.empty()) {
    int s = todo.front();
    todo.pop();
    for (int n : kAllowed[s]) {
      // Also skips the rows' entries for staying in the same state, which would otherwise loop
      // forever.
      if (seen[n]) continue;
      seen[n] = true;
      path[n] = path[s];
      path[n].push_back(n);
      todo.push(n);
    }
  }
  return path;
}

// Stands in for the graphic controller: records every notice and makes the nested changes
// that the controller makes after PS_EXIT and the screen clearing.
std::vector<int> notices;
// Each nested sysstate_set calls this hook again before the outer call returns, so one change to
// PS_EXIT runs on through three more states. The conditions test the parameter, not the current
// state, so each level starts at most one change. Returning 1 stands for a registered container,
// which the connected flag depends on.
int Controller(sysstate_t state) {
  notices.push_back(state);
  if (state == SYSSTATE_PS_EXIT) (void)sysstate_set(SYSSTATE_CLEAR_SCREEN);
  if (state == SYSSTATE_CLEAR_SCREEN) (void)sysstate_set(SYSSTATE_DONT_DISTURB_VISUALISATION_SHOW_KEYBOARD);
  if (state == SYSSTATE_DONT_DISTURB_VISUALISATION_SHOW_KEYBOARD) (void)sysstate_set(SYSSTATE_DONT_DISTURB_VISUALISATION);
  return 1;
}
int NoContainer(sysstate_t state) {
  notices.push_back(state);
  return 0;
}

class SysState : public testing::Test {
 protected:
  // The hook is removed and the list emptied because both outlive a test; a leftover hook would
  // record and change states in the next one.
  SysState() {
    sysstate_reset();
    sysstate_set_notify_hook(nullptr);
    notices.clear();
  }
  ~SysState() override {
    sysstate_set_notify_hook(nullptr);
    sysstate_reset();
  }
  // Works only from INIT, since the paths start there. A hook that is already installed sees every
  // step: with Controller, a way through PS_EXIT would run ahead of the path and fail. The ASSERTs
  // leave this helper, not the calling test.
  void GoTo(int state) {
    const auto paths = PathsFromInit();
    for (int s : paths[state]) ASSERT_EQ(sysstate_set(static_cast<sysstate_t>(s)), 0u) << s;
    ASSERT_EQ(sysstate_get(), state);
  }
};

TEST_F(SysState, EveryPairFollowsTheTransitionTable) {
  auto paths = PathsFromInit();
  for (int from = 0; from < SYSSTATE_COUNT; ++from) {
    ASSERT_TRUE(from == 0 || !paths[from].empty()) << "state " << from << " unreachable";
    // Runs past the last state, so 20 and 21, which are in no row, are tried as targets from every
    // state.
    for (int to = 0; to < 22; ++to) {
      SCOPED_TRACE(testing::Message() << "from " << from << " to " << to);
      // The previous pair may have left the machine in a state with no way back, such as 19, so
      // each pair starts again from INIT.
      sysstate_reset();
      GoTo(from);
      const bool allowed = kAllowed[from].count(to) > 0;
      // The query is made before the change, so it sees the same starting state, and both must
      // give the table's answer.
      EXPECT_EQ(sysstate_transition_allowed(from, to), allowed ? 1 : 0);
      EXPECT_EQ(sysstate_set(static_cast<sysstate_t>(to)), allowed ? 0u : kRefused);
      EXPECT_EQ(sysstate_get(), allowed ? to : from);
    }
  }
}

TEST_F(SysState, OutsideValuesAreRefusedEverywhere) {
  for (int bad : {20, 21, 22, 100, -1}) {
    // C++ holds only 0-31 in the state's type (the smallest bit field of its values); a C
    // caller can hand any int, which the table's check refuses the same way.
    if (bad >= 0 && bad < 32) {
      EXPECT_EQ(sysstate_set(static_cast<sysstate_t>(bad)), kRefused);
    }
    EXPECT_EQ(sysstate_transition_allowed(0, bad), 0);
    EXPECT_EQ(sysstate_transition_allowed(bad, 0), 0);
  }
  EXPECT_EQ(sysstate_get(), SYSSTATE_INIT);
}

TEST_F(SysState, ConnectedFromInitIsRefusedSilently) {
  vemtic::log::Capture capture;
  // The hook is installed so that the empty notices list proves something: a refused change must
  // not reach it.
  sysstate_set_notify_hook(Controller);
  EXPECT_EQ(sysstate_set(SYSSTATE_CONNECTED), kRefused);
  EXPECT_EQ(sysstate_get(), SYSSTATE_INIT);
  EXPECT_EQ(capture.Count(vemtic::log::Severity::info, "new_state="), 0u);
  EXPECT_TRUE(notices.empty());
}

TEST_F(SysState, RepeatsFollowTheTable) {
  sysstate_set_notify_hook(Controller);
  GoTo(SYSSTATE_CONNECTED);
  EXPECT_EQ(sysstate_set(SYSSTATE_CONNECTED), kRefused);

  // The reset leaves the hook installed, so the way to PS_RUN is recorded as well; clearing
  // notices afterwards leaves only the repeat to be compared.
  sysstate_reset();
  GoTo(SYSSTATE_PS_RUN);
  notices.clear();
  vemtic::log::Capture capture;
  EXPECT_EQ(sysstate_set(SYSSTATE_PS_RUN), 0u);
  EXPECT_EQ(capture.Count(vemtic::log::Severity::info, "new_state="), 0u) << "a repeat is not logged";
  EXPECT_EQ(notices, std::vector<int>{SYSSTATE_PS_RUN}) << "but notified again";
}

TEST_F(SysState, PsExitRunsTheNestedChangesOfTheController) {
  GoTo(SYSSTATE_PS_RUN);
  // Installed after GoTo, and the capture starts later still, so only the change under test is
  // seen.
  sysstate_set_notify_hook(Controller);
  vemtic::log::Capture capture;
  EXPECT_EQ(sysstate_set(SYSSTATE_PS_EXIT), 0u);
  EXPECT_EQ(sysstate_get(), SYSSTATE_DONT_DISTURB_VISUALISATION);
  std::vector<std::string> logged;
  for (const auto& r : capture.Records())
    if (r.message.find("new_state=") != std::string::npos) logged.push_back(r.message);
  // The outer state comes first, which shows that a change is logged before its hook runs;
  // otherwise the innermost state 15 would lead the list.
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "new_state=12 (SYSSTATE_PS_EXIT)",
                        "new_state=13 (SYSSTATE_CLEAR_SCREEN)",
                        "new_state=14 (SYSSTATE_DONT_DISTURB_VISUALISATION_SHOW_KEYBOARD)",
                        "new_state=15 (SYSSTATE_DONT_DISTURB_VISUALISATION)",
                    }));
}

TEST_F(SysState, NestedRefusalIsNotReported) {
  // A controller that asks for a change the table refuses: the outer change still succeeds.
  sysstate_set_notify_hook([](sysstate_t s) {
    if (s == SYSSTATE_CONNECTING) (void)sysstate_set(SYSSTATE_PS_RUN);
    return 1;
  });
  // The hook throws the refusal away, and the outer call returns its own result, so 0 here says
  // nothing about nested changes.
  EXPECT_EQ(sysstate_set(SYSSTATE_CONNECTING), 0u);
  EXPECT_EQ(sysstate_get(), SYSSTATE_CONNECTING);
}

// Reaches CONNECTED three times: without a hook, with one that returns 0 and with one that returns
// 1. Only the last sets the flag, so the state alone is not enough.
TEST_F(SysState, ConnectedOnceNeedsANotifiedChange) {
  GoTo(SYSSTATE_CONNECTING);
  EXPECT_EQ(sysstate_set(SYSSTATE_CONNECTED), 0u);
  EXPECT_EQ(sysstate_get(), SYSSTATE_CONNECTED);
  EXPECT_EQ(sysstate_was_connected(), 0);

  sysstate_reset();
  sysstate_set_notify_hook(NoContainer);  // a hook without a registered container
  GoTo(SYSSTATE_CONNECTED);
  EXPECT_EQ(sysstate_was_connected(), 0);

  sysstate_reset();
  sysstate_set_notify_hook(Controller);
  GoTo(SYSSTATE_CONNECTED);
  EXPECT_EQ(sysstate_was_connected(), 1);
  EXPECT_EQ(sysstate_set(SYSSTATE_INIT), 0u);
  EXPECT_EQ(sysstate_was_connected(), 1) << "never cleared";
}

TEST_F(SysState, AlertIsFinal) {
  EXPECT_EQ(sysstate_set(SYSSTATE_ALERT), 0u);
  // The row of ALERT holds only ALERT itself, so the repeat succeeds and every other target,
  // including the numbers past the table, is refused.
  for (int s = 0; s < 22; ++s) {
    EXPECT_EQ(sysstate_set(static_cast<sysstate_t>(s)), s == SYSSTATE_ALERT ? 0u : kRefused) << s;
    EXPECT_EQ(sysstate_get(), SYSSTATE_ALERT);
  }
}

TEST_F(SysState, NamesAndMode) {
  EXPECT_STREQ(sysstate_get_name(), "SYSSTATE_INIT");
  GoTo(SYSSTATE_DONT_DISTURB_VISUALISATION_SHOW_KEYBOARD);
  EXPECT_STREQ(sysstate_get_name(), "SYSSTATE_DONT_DISTURB_VISUALISATION_SHOW_KEYBOARD");
  EXPECT_STREQ(sysstate_name(19), "SYSSTATE_ALERT");
  // Numbers outside the table on either side get a fixed text instead of a null pointer, so the
  // result can be printed directly.
  EXPECT_STREQ(sysstate_name(20), "SYSSTATE_INVALID");
  EXPECT_STREQ(sysstate_name(-1), "SYSSTATE_INVALID");
  EXPECT_EQ(sysstate_get_mode(), 0);
  EXPECT_EQ(sysstate_set_mode(2), 0);
  EXPECT_EQ(sysstate_get_mode(), 2);
}

}  // namespace
