// The clock service in this process on real loopback ports, with the date command recorded:
// the timestamp test, the command, the TimeUpdate, and the peers that speak to it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "clockd/clockd_server.h"
#include "clockd_test_peer.h"
#include "datetime/time_date.h"
#include "datetime/time_sender.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/command_runner.h"
#include "display_std_lib/settings.h"
#include "vemtic_test/temp_root.h"
#include "zmtp_test/zmtp_raw_peer.h"

namespace {

using Argv = std::vector<std::string>;
using clockd_test::ClockPeer;
using std::chrono::milliseconds;

// 2021-07-08 10:20:30 UTC.
constexpr std::time_t kNow = 1625739630;

// Local time is UTC in these tests, so that texts of the manual clock are fixed.
class UtcZone {
 public:
  UtcZone() {
    const char* tz = std::getenv("TZ");
    if (tz) saved_ = tz, had_ = true;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcZone() {
    if (had_) setenv("TZ", saved_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

struct TimestampCase {
  const char* timestamp;
  Argv command;  // empty: rejected
};

TEST(ClockdTimestamp, CommandsForEveryForm) {
  UtcZone utc;
  vemtic::ManualClock clock(0, kNow);
  vemtic::ScopedClock scope(clock);
  const TimestampCase cases[] = {
      {"2024-5-6T12:5:9", {"date", "-s", "2024-5-6 12:5:9"}},
      // A date alone keeps the time of day; a time alone keeps the date (date's own rule).
      {"2024-5-6T", {"date", "-s", "2024-5-6 10:20:30"}},
      {"T12:5:9", {"date", "-s", "12:5:9"}},
      {"2024-05-06T01:02:03Tanything", {"date", "-s", "2024-05-06 01:02:03"}},
      {"T1:2:3T", {"date", "-s", "1:2:3"}},
      {"12:05:09", {}},
      {"", {}},
      {"T", {}},
      {"TT12:5:9", {}},
      {"2024-5T", {}},
      {"2024-5-6-7T", {}},
      {"T12:5", {}},
      {"T12::5", {}},
      {"-5-6T", {}},
      {"2024-5-6T12:5:", {}},
      {"2024-5-6 T", {}},
      {"T12:5:9;reboot", {}},
      {"2024-5-6T'12:5:9'", {}},
      {"2024-5-6T12:5:9 ", {}},
      {"abcd-5-6T", {}},
      {"2024:5:6T", {}},
      {"T12-5-9", {}},
      {"t12:5:9", {}},
  };
  for (const auto& c : cases) {
    const auto command = DateCommand(c.timestamp);
    EXPECT_EQ(command.value_or(Argv{}), c.command) << c.timestamp;
  }
}

// GNU date reads each argument as meant (checked with -d, which sets nothing); the two
// separate words "date -s <date> <time>" would take the time as a bad output format.
TEST(ClockdTimestamp, GnuDateReadsTheArgumentsAsMeant) {
  vemtic::ProcessCommandRunner runner;
  const std::pair<const char*, const char*> cases[] = {
      {"2024-5-6T12:5:9", "2024-05-06T12:05:09"},
      {"1999-12-31T23:59:59", "1999-12-31T23:59:59"},
  };
  for (const auto& [timestamp, meant] : cases) {
    const auto command = DateCommand(timestamp);
    ASSERT_TRUE(command);
    auto shown = runner.Run({"date", "-d", command->at(2), "+%Y-%m-%dT%H:%M:%S"}, milliseconds(5000));
    EXPECT_TRUE(shown.ok()) << shown.output;
    EXPECT_EQ(shown.output, std::string(meant) + "\n");
  }
  auto time_alone = runner.Run({"date", "-d", DateCommand("T12:5:9")->at(2), "+%T"}, milliseconds(5000));
  EXPECT_EQ(time_alone.output, "12:05:09\n");
  auto two_words = runner.Run({"date", "-d", "2024-5-6", "12:5:9"}, milliseconds(5000));
  EXPECT_NE(two_words.exit_code, 0);
}

TEST(ClockdTimestamp, CurrentTimestampIsLocalIsoTime) {
  UtcZone utc;
  vemtic::ManualClock clock(0, kNow);
  vemtic::ScopedClock scope(clock);
  EXPECT_EQ(current_timestamp(), "2021-07-08T10:20:30");
  clock.SetCalendarSeconds(0);
  EXPECT_EQ(current_timestamp(), "1970-01-01T00:00:00");
}

// The service on two free loopback ports, its server thread running.
class ClockdLoopback : public ::testing::TestWithParam<ClockdServer::Wait> {
 protected:
  void SetUp() override {
    publish_port_ = vemtic::test::FreeTcpPort();
    do subscribe_port_ = vemtic::test::FreeTcpPort(); while (subscribe_port_ == publish_port_);
    server_ = std::make_unique<ClockdServer>(publish_port_, subscribe_port_, GetParam());
    ASSERT_TRUE(server_->Bound()) << server_->BindError();
    server_->Start();
    thread_ = std::thread(&ClockdServer::Run, server_.get());
  }
  void TearDown() override {
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
  }
  std::vector<Argv> DateCalls() { return runner_.Calls(); }

  UtcZone utc_;
  vemtic::ManualClock clock_{0, kNow};
  vemtic::ScopedClock clock_scope_{clock_};
  vemtic::RecordingCommandRunner runner_;
  vemtic::ScopedCommandRunner runner_scope_{runner_};
  int publish_port_ = 0;
  int subscribe_port_ = 0;
  std::unique_ptr<ClockdServer> server_;
  std::thread thread_;
};

TEST_P(ClockdLoopback, AcceptedTimestampSetsTheClockAndIsAnnouncedOnce) {
  ClockPeer peer(subscribe_port_, publish_port_);
  ASSERT_TRUE(peer.WaitSubscribed());
  // The announcement shows the clock after the change.
  runner_.SetResponder([this](const Argv&) {
    clock_.SetCalendarSeconds(1714997109);  // 2024-05-06T12:05:09
    vemtic::CommandResult done;
    done.started = true;
    done.exit_code = 0;
    return done;
  });
  ASSERT_TRUE(peer.Push("2024-5-6T12:5:9"));
  std::string raw;
  auto update = peer.Next(5000, &raw);
  ASSERT_TRUE(update);
  EXPECT_TRUE(update->time_changed());
  EXPECT_EQ(update->timestamp(), "2024-05-06T12:05:09");
  EXPECT_EQ(raw.size(), 23u);
  EXPECT_EQ(DateCalls(), (std::vector<Argv>{{"date", "-s", "2024-5-6 12:5:9"}}));
  EXPECT_FALSE(peer.Next(200));
}

TEST_P(ClockdLoopback, AValueThatDateRefusesIsNotAnnounced) {
  ClockPeer peer(subscribe_port_, publish_port_);
  ASSERT_TRUE(peer.WaitSubscribed());
  // date refuses a day 00 and a second 60, or cannot be started at all; the clock then stands.
  runner_.SetResponder([](const Argv& argv) {
    vemtic::CommandResult result;
    result.started = argv[2] != "1:2:3";
    result.exit_code = argv[2].find("0000-00-00") != std::string::npos || argv[2] == "23:59:60" ? 1 : 0;
    return result;
  });
  for (const char* refused : {"0000-00-00T00:00:00", "T23:59:60", "T1:2:3"}) ASSERT_TRUE(peer.Push(refused));
  ASSERT_TRUE(peer.Push("T23:59:59"));
  auto update = peer.Next(5000);
  ASSERT_TRUE(update);
  EXPECT_TRUE(update->time_changed());
  EXPECT_FALSE(peer.Next(200));
  EXPECT_EQ(DateCalls(), (std::vector<Argv>{{"date", "-s", "0000-00-00 00:00:00"},
                                            {"date", "-s", "23:59:60"},
                                            {"date", "-s", "1:2:3"},
                                            {"date", "-s", "23:59:59"}}));
}

TEST_P(ClockdLoopback, DroppedMessagesRunNothingAndAnnounceNothing) {
  ClockPeer peer(subscribe_port_, publish_port_);
  ASSERT_TRUE(peer.WaitSubscribed());
  const std::string rejected[] = {
      SetTime().SerializeAsString(),  // empty message
      std::string("\x0a\x06T1:2:3\x12\x02\xff\xfe", 12),  // src_app not UTF-8
      std::string("\x0a\x40T1", 4),                       // cut short
  };
  for (const auto& bytes : rejected) ASSERT_TRUE(peer.PushBytes(bytes));
  for (const char* timestamp : {"12:05:09", "T", "T12:5:9;reboot", ""}) ASSERT_TRUE(peer.Push(timestamp));
  ASSERT_TRUE(peer.Push("T", ""));
  // The service is still there: the next good request is handled as usual.
  ASSERT_TRUE(peer.Push("T1:2:3"));
  auto update = peer.Next(5000);
  ASSERT_TRUE(update);
  EXPECT_EQ(DateCalls(), (std::vector<Argv>{{"date", "-s", "1:2:3"}}));
  EXPECT_FALSE(peer.Next(200));
}

// ZeroMQ takes in no SetTime longer than the receive buffer: the peer that sends one loses its
// connection before the message's bytes are read, connects anew and is served again.
TEST_P(ClockdLoopback, AMessageOverTheReceiveBufferCutsOnlyItsConnection) {
  ClockPeer peer(subscribe_port_, publish_port_);
  ASSERT_TRUE(peer.WaitSubscribed());
  auto request = [](const char* timestamp, std::size_t size) {
    SetTime message;
    message.set_timestamp(timestamp);
    message.set_src_app(std::string(size - 11, 'a'));
    std::string bytes = message.SerializeAsString();
    EXPECT_EQ(bytes.size(), size);
    return bytes;
  };
  ASSERT_TRUE(peer.PushBytes(request("T1:1:1", ClockdServer::kReceiveBuffer)));
  ASSERT_TRUE(peer.Next(5000));
  ASSERT_TRUE(peer.PushBytes(request("T2:2:2", ClockdServer::kReceiveBuffer + 1)));
  EXPECT_TRUE(peer.WaitPushDisconnected(5000));
  ASSERT_TRUE(peer.PushUntilAnnounced("T3:3:3", 10000));
  const std::vector<Argv> calls = DateCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], (Argv{"date", "-s", "1:1:1"}));
  for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i], (Argv{"date", "-s", "3:3:3"})) << i;
}

// The publisher hears only subscriptions: a subscriber that sends one far beyond any topic is
// cut off, and the others go on hearing every TimeUpdate.
TEST_P(ClockdLoopback, AnOversizeSubscriptionCutsOnlyItsSubscriber) {
  ClockPeer peer(subscribe_port_, publish_port_);
  ASSERT_TRUE(peer.WaitSubscribed());
  EXPECT_TRUE(zmtp_test::SubscriptionIsCut("tcp://127.0.0.1:" + std::to_string(publish_port_),
                                         ClockdServer::kSubscriberLimit + 1, 5000));
  EXPECT_TRUE(peer.PushUntilAnnounced("T4:4:4", 10000));
}

TEST_P(ClockdLoopback, QueuedMessagesAreHandledInOrder) {
  ClockPeer peer(subscribe_port_, publish_port_);
  ASSERT_TRUE(peer.WaitSubscribed());
  const char* stamps[] = {"T1:1:1", "2020-1-1T", "T2:2:2", "2021-2-3T4:5:6"};
  for (const char* s : stamps) ASSERT_TRUE(peer.Push(s));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(peer.Next(5000)) << i;
  EXPECT_EQ(DateCalls(), (std::vector<Argv>{{"date", "-s", "1:1:1"},
                                            {"date", "-s", "2020-1-1 10:20:30"},
                                            {"date", "-s", "2:2:2"},
                                            {"date", "-s", "2021-2-3 4:5:6"}}));
}

// The display program's protobuf-c sender reaches the service.
TEST_P(ClockdLoopback, TheDisplaysTimeSenderReachesTheService) {
  ClockPeer peer(subscribe_port_, publish_port_);
  ASSERT_TRUE(peer.WaitSubscribed());
  vemtic::settings::SetPort(62002, static_cast<uint16_t>(subscribe_port_));
  {
    TimeSender sender;
    time_sender_install(&sender);
    // The sender refuses until it is connected; the service skips the empty probe.
    bool connected = false;
    for (int i = 0; i < 500 && !connected; ++i) {
      connected = sender.Send("", 0) >= 0;
      if (!connected) std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_TRUE(connected);
    EXPECT_EQ(time_set_date("2024.5.6"), 0u);
    ASSERT_TRUE(peer.Next(5000));
    EXPECT_EQ(time_set_time("12:5:9"), 0u);
    ASSERT_TRUE(peer.Next(5000));
    time_sender_install(nullptr);
  }
  vemtic::settings::SetPort(62002, 0);
  EXPECT_EQ(DateCalls(), (std::vector<Argv>{{"date", "-s", "2024-5-6 10:20:30"}, {"date", "-s", "12:5:9"}}));
}

// A peer written apart from the service, in Python.
TEST_P(ClockdLoopback, PythonPeerSetsTheTimeAndHearsTheUpdate) {
  vemtic::ProcessCommandRunner real;
  auto result = real.Run({"/usr/bin/python3", CLOCKD_PEER_SCRIPT, CLOCKD_PY_DIR, std::to_string(subscribe_port_),
                          std::to_string(publish_port_), "2", "T12:5:9", "12:05:09",
                          "hex:0a0654313a", "2024-5-6T"},
                         milliseconds(20000));
  ASSERT_TRUE(result.ok()) << result.output;
  EXPECT_EQ(result.output,
            "TimeUpdate time_changed=1 timestamp=2021-07-08T10:20:30\n"
            "TimeUpdate time_changed=1 timestamp=2021-07-08T10:20:30\n");
  // The third message is cut short (its timestamp field claims 6 bytes, holds 3).
  EXPECT_EQ(DateCalls(), (std::vector<Argv>{{"date", "-s", "12:5:9"}, {"date", "-s", "2024-5-6 10:20:30"}}));
}

TEST_P(ClockdLoopback, StopEndsTheServerThreadWithinOnePass) {
  const auto start = std::chrono::steady_clock::now();
  server_->Stop();
  thread_.join();
  // One pass is 50 ms (clockd_latency_benchmark measures it); the bound tells a stopped loop
  // from one that waits on something, however loaded the machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(3000));
}

INSTANTIATE_TEST_SUITE_P(Waits, ClockdLoopback,
                         ::testing::Values(ClockdServer::Wait::poll, ClockdServer::Wait::sleep),
                         [](const ::testing::TestParamInfo<ClockdServer::Wait>& info) {
                           return std::string(info.param == ClockdServer::Wait::poll ? "Poll" : "Sleep");
                         });

TEST(ClockdServer, PortInUseIsReported) {
  const int port = vemtic::test::FreeTcpPort();
  int other = vemtic::test::FreeTcpPort();
  ClockdServer first(port, other);
  ASSERT_TRUE(first.Bound()) << first.BindError();
  ClockdServer second(port, vemtic::test::FreeTcpPort());
  EXPECT_FALSE(second.Bound());
  EXPECT_NE(second.BindError().find("tcp://127.0.0.1:" + std::to_string(port)), std::string::npos)
      << second.BindError();
}

}  // namespace
