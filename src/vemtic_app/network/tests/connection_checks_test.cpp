// The start-up address check, the connect function and the link's error callback.
#include <gtest/gtest.h>

#include <asio/error.hpp>
#include <atomic>
#include <thread>
#include <vector>

#include "app_network/connection_checks.h"
#include "display_std_lib/logging.h"

namespace {

using VemticApp::ApplicationState;
using vemtic::log::Severity;

// Throws on text that is no address, so a mistyped case fails instead of testing something else.
asio::ip::address A(const char* text) { return asio::ip::make_address(text); }

TEST(ConnectionChecks, SubnetCheckWithItsTexts) {
  struct Case {
    const char* master;
    const char* display;
    bool ok;
    // Null for an accepted pair, where it is never read.
    const char* error;  // the ERROR line, exactly
  };
  const std::vector<Case> cases = {
      {"192.168.2.50", "192.168.2.10", true, nullptr},
      {"192.168.3.50", "192.168.2.10", false,
       "Destination IP and Display IP subnet are not equal (192.168.2.10 <-> 192.168.3.50); Check "
       "legacy_vemtic_app.json and interface settings;"},
      {"10.0.0.1", "192.168.2.10", false, "Destination IP is not of type 192.168.x.x (10.0.0.1);Check legacy_vemtic_app.json"},
      {"192.169.2.50", "192.168.2.10", false,
       "Destination IP is not of type 192.168.x.x (192.169.2.50);Check legacy_vemtic_app.json"},
      {"200.1.2.3", "192.168.2.10", false, "Destination IP is not of type 192.168.x.x (200.1.2.3);Check legacy_vemtic_app.json"},
      {"::1", "192.168.2.10", false, "Destination IP is not IPv4 (::1); Check legacy_vemtic_app.json"},
      // No eth0 address reads as 0.0.0.0: refused.
      {"192.168.2.50", "0.0.0.0", false, "Display IP is not of type 192.168.x.x (0.0.0.0); Check interface settings"},
      {"192.168.2.50", "fe80::1", false, "Display IP is not IPv4 (fe80::1); Check interface settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.master + std::string(" / ") + c.display);
    // Created anew for each case, so the records looked at below come from this one call.
    vemtic::log::Capture log;
    EXPECT_EQ(VemticApp::CheckIfIpv4AndSameSubnet(A(c.master), A(c.display)), c.ok);
    const auto records = log.Records();
    if (c.ok) {
      ASSERT_EQ(records.size(), 2u);
      // The texts can be fixed because the table holds a single accepted pair; another one would
      // need its own expected lines.
      EXPECT_EQ(records[0].message, "dest: ip_address=192.168.2.50; subnet=2");
      EXPECT_EQ(records[1].message, "my:   ip_address=192.168.2.10; subnet=2");
    } else {
      ASSERT_FALSE(records.empty());
      EXPECT_EQ(records.back().severity, Severity::error);
      // Only the last record is compared, since a subnet mismatch logs the two address lines
      // before its error.
      EXPECT_EQ(records.back().message, c.error);
    }
  }
}

TEST(ConnectionChecks, OctetsInDottedOrder) {
  const auto a = asio::ip::make_address_v4("192.168.2.50");
  const uint8_t expected[] = {192, 168, 2, 50};
  for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(VemticApp::Network::GetByteFromAddress(a, i), expected[i]);
  // The call runs in a child process, so its abort does not end the test run. 4 is the first index
  // out of range, and the empty pattern accepts whatever is printed.
  EXPECT_DEATH(VemticApp::Network::GetByteFromAddress(a, 4), "");
}

// A supervisor with its surroundings, where a restart is merely counted and changes no state. The
// lock and the state come before the supervisor because it keeps references to them, and members
// are built in order of declaration.
struct Supervised {
  VemticApp::TurnLock mutex;
  std::atomic<ApplicationState> state{ApplicationState::WAIT_CONNECTED};
  int restarts = 0;
  VemticApp::ConnectionSupervisor supervisor{mutex, state, [this] { ++restarts; }};
  Supervised() { supervisor.SetMaster({asio::ip::make_address("192.168.2.50"), 5012}); }
};

// A failed connect must restart once and leave the state alone; a successful one must advance only
// the two connecting states and never restart.
TEST(ConnectionChecks, ConnectResults) {
  {
    Supervised s;
    vemtic::log::Capture log;
    s.supervisor.ConnectionCallback(std::error_code(ECONNREFUSED, asio::error::get_system_category()));
    EXPECT_EQ(s.restarts, 1);
    EXPECT_EQ(log.Count(Severity::error, "Connection to 192.168.2.50:5012 failed; Connection refused"), 1u);
    // An error code streams as category name and number; 111 is ECONNREFUSED on Linux.
    EXPECT_EQ(log.Count(Severity::error, "ConnectionCallback:asio.system:111"), 1u);
    EXPECT_EQ(s.state, ApplicationState::WAIT_CONNECTED);
  }
  // The INIT pair stands for a restart that came before the connect result: the late success must
  // not overwrite it.
  for (auto [before, after] : {std::pair{ApplicationState::WAIT_CONNECTED, ApplicationState::CONNECTED},
                               std::pair{ApplicationState::CONNECT_SERVER, ApplicationState::CONNECTED},
                               std::pair{ApplicationState::INIT, ApplicationState::INIT}}) {
    Supervised s;
    s.state = before;
    // An empty error code means success.
    s.supervisor.ConnectionCallback({});
    EXPECT_EQ(s.state, after);
    EXPECT_EQ(s.restarts, 0);
  }
}

TEST(ConnectionChecks, FourLinkErrorsRestart) {
  auto sys = [](int e) { return std::error_code(e, asio::error::get_system_category()); };
  // The refused half matters as much: a cancelled operation, a bad descriptor and a time-out are
  // logged without a restart. On POSIX systems operation_aborted is itself ECANCELED in the system
  // category.
  const std::vector<std::pair<std::error_code, bool>> cases = {
      {asio::error::eof, true},       {sys(ECONNRESET), true}, {sys(ECONNABORTED), true},
      {sys(EPIPE), true},             {sys(ECANCELED), false}, {sys(EBADF), false},
      {sys(ETIMEDOUT), false},        {asio::error::operation_aborted, false},
  };
  for (const auto& [error, restarts] : cases) {
    Supervised s;
    vemtic::log::Capture log;
    EXPECT_EQ(s.supervisor.NetworkReceiveError(error), 0u);
    EXPECT_EQ(s.restarts, restarts ? 1 : 0) << error;
    // Built with the same stream operator as the log line, so the check does not depend on how a
    // category prints its name.
    std::ostringstream text;
    text << "NetworkReceiveError:" << error;
    EXPECT_TRUE(log.Contains(Severity::error, text.str()));
  }
  std::ostringstream eof;
  eof << std::error_code(asio::error::eof);
  // Shows that end of stream is number 2 of the misc category, which is why it cannot be
  // recognised by a system error number.
  EXPECT_EQ(eof.str(), "asio.misc:2");
}

// The main loop takes the application lock again as soon as it lets go of it: a thread that
// asked for the lock meanwhile (a restart, the connect result) has it first, every time.
TEST(ConnectionChecks, TheApplicationLockServesAWaitingThreadBeforeItsHoldersNextTurn) {
  VemticApp::TurnLock lock;
  for (int round = 0; round < 50; ++round) {
    std::atomic<bool> restarted{false};
    lock.lock();
    // In the first round the main thread holds ticket 0 and this thread draws ticket 1. Waiting
    // then gives 2 - 0 - 1 = 1, which proves that it is queued before the main thread lets go.
    std::thread restart([&] {
      std::lock_guard<VemticApp::TurnLock> guard(lock);
      restarted = true;
    });
    while (lock.Waiting() == 0) std::this_thread::yield();
    lock.unlock();
    // Draws ticket 2, so it returns only after the other thread has unlocked and the flag is set.
    // A plain mutex could hand the lock straight back to this thread.
    lock.lock();  // the next pass
    EXPECT_TRUE(restarted) << "round " << round;
    lock.unlock();
    // The thread writes to a flag local to this round, so it has to end before the round does.
    restart.join();
  }
  // Each round uses three tickets and serves all three, so both counters end at 150 and nobody is
  // left waiting.
  EXPECT_EQ(lock.Waiting(), 0u);
}

TEST(ConnectionChecks, StateNames) {
  EXPECT_STREQ(VemticApp::ApplicationStateName(ApplicationState::WAIT_CONNECTED), "WAIT_CONNECTED");
  EXPECT_STREQ(VemticApp::ApplicationStateName(ApplicationState::IDLE), "IDLE");
}

}  // namespace
