// opImmobilizer through the root player, with the key device as its peer.
#include <gtest/gtest.h>

#include "immo_roots.h"

namespace immo_test {
namespace {

// Runs the operator inside the root with the simulated key device and checks its outputs: the
// permit, the key state, the presence and the published connection. Inputs come from the player's
// script, while keys are inserted into and pulled from the device between runs. A cycle is 15 ms
// and a frame 24 cycles, so a change at the device needs a frame or more to reach the operator.
// The parameter that switches the operator on is set before the root in the cases that need it
// from the first cycle.
TEST(Operator, OffPassesThePermitAndSwitchingOnActsInTheSameCycle) {
  RootPlayer p;
  ImmoRoot root{p};
  p.SetRoot(root.Make());
  p.script().Set("permit", 0, 1);
  p.Run(3);
  EXPECT_EQ(p.table().Column("acc"), "1 1 1");
  EXPECT_EQ(p.table().Column("o1"), "1 1 1");
  EXPECT_FALSE(root.op.on);
  // The scripted permit is still 1, so the accepted output falls only because the operator is now
  // on and has no key.
  p.SetParameter("CXAntiTheftEnable", 1);
  p.Run(1);
  EXPECT_TRUE(root.op.on);
  EXPECT_FALSE(root.op.accepted);
  EXPECT_TRUE(root.op.no_accepted_key);
}

class On : public ::testing::Test {
 protected:
  void SetUp() override {
    p.SetParameter("CXAntiTheftEnable", 1);
    p.SetRoot(root.Make());
  }
  // Index 2 is an ordinary match and 1 a master key. The count 0 gives no automatic admission,
  // which would otherwise send commands of its own.
  immo_testing::Key Matched(uint8_t index = 2) const {
    immo_testing::Key k = immo_testing::OperatorKey(1234567, 3, 9, 0);
    k.match_index = index;
    return k;
  }
  // Runs until the connection reports the key gone (the device reports it from its next frame).
  void UntilGone() {
    // The bound of 60 cycles is two and a half frames. The ASSERT leaves only this helper, so the
    // calling test goes on after a failure.
    for (int i = 0; i < 60 && root.op.connection.detected; ++i) p.Run(1);
    ASSERT_FALSE(root.op.connection.detected);
  }
  // Byte 0 of a received command is its id. Repetitions of one command are counted one by one.
  int CommandsWithId(uint8_t id) const {
    int n = 0;
    for (const auto& c : root.device.commands) n += c[0] == id;
    return n;
  }
  RootPlayer p;
  ImmoRoot root{p};
};

// Status 0 lets the module teach the key without a permit. The device then reports index 2, and
// the key passes from unmatched to accepted while it stays inserted.
TEST_F(On, UnmatchedKeyWithStatusZeroIsTaughtThenAccepted) {
  immo_testing::Key k = Matched(0);
  k.status = 0;
  root.device.Insert(k);
  p.Run(24 * 40);
  EXPECT_EQ(root.device.key()->match_index, 2);
  EXPECT_EQ(root.op.key_state, IMMO_KEY_ACCEPTED);
  EXPECT_TRUE(root.op.accepted);
  EXPECT_EQ(root.op.serial_matched, 1234567);
  bool match_message = false;
  for (const auto& put : p.rt().Messages().puts) match_message = match_message || put.code == 0x69000003u;
  EXPECT_TRUE(match_message);
}

TEST_F(On, UnmatchedKeyWithAStatusStaysInCheckingWithoutThePermit) {
  immo_testing::Key k = Matched(0);
  k.status = 5;
  root.device.Insert(k);
  p.Run(24 * 10);
  EXPECT_EQ(root.op.key_state, IMMO_KEY_CHECKING);
  EXPECT_TRUE(root.op.checking);
  EXPECT_TRUE(root.op.no_accepted_key);
  // Checking must not teach the key on its own, so no match command may have gone out.
  EXPECT_EQ(CommandsWithId(IMMO_CMD_MATCH), 0);
}

TEST_F(On, KeyPresenceHasAOneSecondRemovalDebounce) {
  root.device.Insert(Matched());
  p.Run(24 * 10);
  ASSERT_EQ(root.op.presence, 1);
  root.device.Pull();
  // UntilGone ends in the first cycle without the key, and that cycle counts in the times below: 1
  // + 60 cycles are 915 ms.
  UntilGone();
  p.Run(60);  // 0.9 s without the key
  EXPECT_EQ(root.op.presence, 1);
  // The key is accepted again before the second removal, so that removal is timed from zero and
  // not from the 915 ms before.
  root.device.Insert(Matched());
  p.Run(24 * 3);
  EXPECT_EQ(root.op.presence, 1);
  EXPECT_TRUE(root.op.accepted);
  root.device.Pull();
  UntilGone();
  p.Run(65);  // 66 cycles without the key: 990 ms
  EXPECT_EQ(root.op.presence, 1);
  p.Run(1);  // 1005 ms
  EXPECT_EQ(root.op.presence, 0);
  EXPECT_TRUE(root.op.no_accepted_key);
}

// Only the second permit input is set, which is enough for a master key.
TEST_F(On, MasterKeyPermitsWithEitherInputAndRemovesAllOnRequest) {
  root.device.Insert(Matched(1));
  p.script().Set("permit2", 0, 1);
  p.Run(24 * 10);
  EXPECT_EQ(root.op.key_state, IMMO_KEY_MASTER);
  EXPECT_TRUE(root.op.master_permit);
  EXPECT_TRUE(root.op.master_stopped);  // engine not running
  // The script raises the input from the current cycle, so the operator sees a rising edge with
  // the master key already established.
  p.script().Set("remove_all", p.cycle(), 1);
  p.Run(24 * 10);
  EXPECT_GE(CommandsWithId(IMMO_CMD_REMOVE_ALL), 1);
  EXPECT_EQ(root.device.key()->match_index, 0);
}

TEST_F(On, WhileTheEngineRunsAfterTheStartDelayTheKeyDataFreeze) {
  root.device.Insert(Matched(1));
  p.script().Set("engine", 0, 1);
  p.Run(24 * 6);  // 2.16 s
  EXPECT_FALSE(root.op.connection.master);  // hold: no match index published
  const int32_t serial = root.op.connection.serial_number;
  // The key is exchanged while the engine runs. Three frames would be enough to publish serial
  // number 77, so the old number shows the freeze.
  root.device.Insert(immo_testing::OperatorKey(77, 3, 9, 0));
  p.Run(24 * 3);
  EXPECT_EQ(root.op.connection.serial_number, serial);
}

TEST_F(On, TheLibraryRegistersItselfItsTextsAndSupervisesTheKeyModule) {
  p.Watch(11, "can", [](const ctl_host::Call& c) {
    return std::to_string(c.Int(0)) + "/" + std::to_string(c.Int(1)) + "/" + std::to_string(c.Int(2)) + "/" +
           std::to_string(c.Int(3));
  });
  p.Run(2);
  bool registered = false;
  for (const auto& r : p.rt().Registrations()) {
    registered = registered || (r.name == "security_lib" && r.version == "1.501" && r.environment == "06500");
  }
  EXPECT_TRUE(registered);
  // The lookup with at() throws if the library has not registered its texts under this pair.
  const auto texts = p.rt().Operators().text_callbacks.at({0x60000000u, 0x09000000u});
  EXPECT_STREQ(texts(0x69000002u), "all key match removed");
  EXPECT_STREQ(texts(0x69000006u), "operator key detected (priority level %u, user ID %u)");
  // A code without a text must give null, not a neighbouring text.
  EXPECT_EQ(texts(0x69000007u), nullptr);
  EXPECT_EQ(texts(0x69000000u), nullptr);
  // Module 107 on line 3, used, supervised (mode 0), every cycle.
  EXPECT_EQ(p.table().Column("can"), "3/107/1/0 3/107/1/0");
}

TEST(Operator, TheOemImmobiliserNeverSeesAKey) {
  RootPlayer p;
  p.SetParameter("CXAntiTheftEnable", 1);
  p.SetParameter("CXHorskIMMEnable", 1);
  ImmoRoot root{p};
  p.SetRoot(root.Make());
  root.device.Insert(immo_testing::OperatorKey(5, 3, 9, 0));
  p.script().Set("permit", 0, 1);
  p.Run(24 * 4);
  EXPECT_TRUE(root.op.no_accepted_key);
  // The permit still passes although no key is accepted, so this setting does not block the
  // machine.
  EXPECT_TRUE(root.op.permit);
  EXPECT_EQ(root.op.index_out, 0);
}

}  // namespace
}  // namespace immo_test
