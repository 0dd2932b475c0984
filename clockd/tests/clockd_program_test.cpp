// The clockd program as a process: the outcomes of its command line, the stop signals, and a
// SetTime from the Python peer with a stub date first in PATH (the real clock is never set).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "clockd_test_peer.h"
#include "display_std_lib/command_runner.h"
#include "vemtic_test/temp_root.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using vemtic::test::ReadFile;

// One run of clockd, its standard output and standard error in files of a temporary folder.
class Clockd {
 public:
  explicit Clockd(std::vector<std::string> args, const std::string& path_prefix = "")
      : out_(dir_ / "stdout"), err_(dir_ / "stderr") {
    std::vector<std::string> argv_text = {CLOCKD_PROGRAM};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!path_prefix.empty()) {
        const char* path = ::getenv("PATH");
        ::setenv("PATH", (path_prefix + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
      }
      int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(err, 2);
      std::vector<char*> argv;
      for (auto& a : argv_text) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Clockd() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Exit status, or -1 while it still runs after the time-out.
  int Wait(int timeout_ms) {
    const auto deadline = steady_clock::now() + milliseconds(timeout_ms);
    do {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(milliseconds(1));
    } while (steady_clock::now() < deadline);
    return -1;
  }
  // Waits until the program's handler for the signal is in place.
  bool WaitUntilCatching(int sig, int timeout_ms) {
    const auto deadline = steady_clock::now() + milliseconds(timeout_ms);
    while (steady_clock::now() < deadline) {
      const std::string status = ReadFile("/proc/" + std::to_string(pid_) + "/status");
      const auto at = status.find("SigCgt:");
      if (at != std::string::npos && ((std::stoull(status.substr(at + 7), nullptr, 16) >> (sig - 1)) & 1u)) return true;
      std::this_thread::sleep_for(milliseconds(1));
    }
    return false;
  }
  // Waits until the program listens on the TCP port (its sockets are bound).
  static bool WaitListening(int port, int timeout_ms) {
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", port);
    const auto deadline = steady_clock::now() + milliseconds(timeout_ms);
    while (steady_clock::now() < deadline) {
      const std::string table = ReadFile("/proc/net/tcp");
      if (table.find(std::string("0100007F") + hex + " 00000000:0000 0A") != std::string::npos) return true;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
  }
  void Signal(int sig) { ::kill(pid_, sig); }
  pid_t Pid() const { return pid_; }
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }

 private:
  vemtic::test::TempDir dir_;
  std::string out_;
  std::string err_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

// Two different ports that were free a moment ago: the publish and the subscribe port.
std::pair<int, int> FreePorts() {
  const int first = vemtic::test::FreeTcpPort();
  int second = vemtic::test::FreeTcpPort();
  while (second == first) second = vemtic::test::FreeTcpPort();
  return {first, second};
}

std::vector<std::string> PortArgs(std::pair<int, int> ports) {
  return {std::to_string(ports.first), std::to_string(ports.second)};
}

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  int exit;
  std::string out;       // exact standard output ("*" + text: output contains the text)
  std::string err_part;  // start of standard error ("" = empty)
};

// Help and version end with 0; a command line that starts no service ends with 2 and says why
// on standard error, so that a start script sees clockd is not running.
TEST(ClockdProgram, CommandLineOutcomes) {
  const std::string missing = "** Error: publish and/or subscribe port argument missing **\n";
  const CommandLineCase cases[] = {
      {"no arguments", {}, 2, "", missing},
      {"one port", {"62001"}, 2, "", missing},
      {"one named port", {"--subscribe_port", "62002"}, 2, "", missing},
      {"version value", {"--version", "Version"}, 0, "2.0\n", ""},
      {"version selector in any case", {"--version", "bUiLdDaTe"}, 0, "*\n", ""},
      {"unknown version selector", {"--version", "x"}, 0, "\n", ""},
      {"version wins over ports", {"1", "2", "--version", "version"}, 0, "2.0\n", ""},
      {"help", {"--help"}, 0, "*Usage example:\n./clockd 62001 62002\n", ""},
      {"help with ports", {"62001", "62002", "--help"}, 0, "*Korvalde Q-9 clock daemon application. \n", ""},
      {"third positional", {"62001", "62002", "62003"}, 2, "", "ERROR: too many positional options"},
      {"not an integer", {"62001", "x"}, 2, "", "ERROR: the argument ('x') for option '--subscribe_port' is invalid"},
      {"unknown option", {"--port", "1"}, 2, "", "ERROR: unrecognised option '--port'"},
      {"option given twice", {"62001", "--publish_port", "62003", "62002"}, 2, "", "ERROR: option '--publish_port'"},
      {"version without value", {"--version"}, 2, "", "ERROR: the required argument for option '--version'"},
  };
  for (const auto& c : cases) {
    Clockd clockd(c.args);
    EXPECT_EQ(clockd.Wait(10000), c.exit) << c.name;
    if (!c.out.empty() && c.out[0] == '*') {
      EXPECT_NE(clockd.Out().find(c.out.substr(1)), std::string::npos) << c.name << ": " << clockd.Out();
    } else {
      EXPECT_EQ(clockd.Out(), c.out) << c.name;
    }
    if (c.err_part.empty()) {
      EXPECT_EQ(clockd.Err(), "") << c.name;
    } else if (c.err_part == missing) {
      EXPECT_EQ(clockd.Err(), missing) << c.name;
    } else {
      EXPECT_EQ(clockd.Err().rfind(c.err_part, 0), 0u) << c.name << ": " << clockd.Err();
      EXPECT_NE(clockd.Err().find("--publish_port"), std::string::npos) << c.name;  // the option list
    }
  }
}

TEST(ClockdProgram, HelpAndVersionTexts) {
  Clockd help({"--help"});
  ASSERT_EQ(help.Wait(10000), 0);
  const std::string text = help.Out();
  EXPECT_EQ(text.rfind("Korvalde Q-9 clock daemon application. \nOptions:\n", 0), 0u) << text;
  for (const char* part : {"--help", "Print help messages", "--publish_port PUB_PORT",
                           "port to send zmq time update messages", "--subscribe_port SUB_PORT",
                           "port for receiving a new system time", "--version arg",
                           "valid args: All,", "Version, Revision, BuildTime, BuildDate"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  EXPECT_NE(text.find("\n\n\nUsage example:\n./clockd 62001 62002\n"), std::string::npos) << text;

  Clockd all({"--version", "all"});
  ASSERT_EQ(all.Wait(10000), 0);
  const std::string lines = all.Out();
  EXPECT_EQ(lines.rfind("Version: 2.0\nRevision: ", 0), 0u) << lines;
  EXPECT_NE(lines.find("\nBuildTime: "), std::string::npos);
  EXPECT_NE(lines.find("\nBuildDate: "), std::string::npos);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4);
}

// A service that cannot be reached says so instead of running on deaf.
TEST(ClockdProgram, UnusablePortsEndWithAnError) {
  const auto ports = FreePorts();
  const int busy = ports.first;
  Clockd first(PortArgs(ports));
  ASSERT_TRUE(Clockd::WaitListening(busy, 10000));
  ASSERT_TRUE(Clockd::WaitListening(ports.second, 10000));
  // A port that is no port is a command-line error (2); one that cannot be bound, a start that
  // failed (1).
  const std::vector<std::tuple<std::vector<std::string>, int, std::string>> cases = {
      {{"0", "62002"}, 2, "port 0 is outside 1..65535"},
      {{"62001", "65536"}, 2, "port 65536 is outside 1..65535"},
      {{"--publish_port=-5", "--subscribe_port=62002"}, 2, "port -5 is outside 1..65535"},
      {{std::to_string(vemtic::test::FreeTcpPort()), std::to_string(busy)},  // both of first are in use
       1, "cannot bind tcp://127.0.0.1:" + std::to_string(busy)},
  };
  for (const auto& [args, status, message] : cases) {
    Clockd clockd(args);
    EXPECT_EQ(clockd.Wait(10000), status) << message;
    EXPECT_NE(clockd.Err().find(message), std::string::npos) << clockd.Err();
    EXPECT_EQ(clockd.Out(), "");
  }
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(5000), 0);
}

class ClockdSignals : public ::testing::TestWithParam<int> {};

TEST_P(ClockdSignals, StopWhileIdleIsQuick) {
  const auto ports = FreePorts();
  const int publish = ports.first;
  Clockd clockd(PortArgs(ports));
  ASSERT_TRUE(Clockd::WaitListening(publish, 10000));
  std::this_thread::sleep_for(milliseconds(120));  // well inside the idle loops
  const auto start = steady_clock::now();
  clockd.Signal(GetParam());
  EXPECT_EQ(clockd.Wait(10000), 0);
  // It ends within its 100 ms main loop and one 50 ms pass (clockd_latency_benchmark measures
  // the stop); the bound tells that apart from a program that waits on something, however
  // loaded the machine.
  EXPECT_LT(steady_clock::now() - start, milliseconds(5000));
  EXPECT_EQ(clockd.Out(), "");
  EXPECT_EQ(clockd.Err(), "");
}

TEST_P(ClockdSignals, StopBeforeTheServerRuns) {
  Clockd clockd(PortArgs(FreePorts()));
  ASSERT_TRUE(clockd.WaitUntilCatching(GetParam(), 10000));
  clockd.Signal(GetParam());
  EXPECT_EQ(clockd.Wait(5000), 0);
}

INSTANTIATE_TEST_SUITE_P(Stop, ClockdSignals, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "Sigint" : "Sigterm");
                         });

// clockd on free ports with a stub date first in PATH (the real clock is never set), the
// Python peer pushing the messages: what the peer heard, what date was given, how clockd ended.
struct StubDateRun {
  std::string heard;
  std::string calls;
  int exit = -1;
  std::string out, err;
};

// `script` is the stub's body; it finds its call log in $CALLS.
StubDateRun RunWithStubDate(const std::string& script, const std::vector<std::string>& peer_args) {
  StubDateRun run;
  vemtic::test::TempDir stub;
  const std::string calls = stub / "date.calls";
  EXPECT_TRUE(vemtic::test::WriteFile(stub / "date", "#!/bin/sh\nCALLS='" + calls + "'\n" + script));
  ::chmod((stub / "date").c_str(), 0755);
  const auto [publish, subscribe] = FreePorts();
  Clockd clockd({"--publish_port", std::to_string(publish), "--subscribe_port", std::to_string(subscribe)},
                stub.path());
  EXPECT_TRUE(Clockd::WaitListening(publish, 10000));
  EXPECT_TRUE(Clockd::WaitListening(subscribe, 10000));
  std::vector<std::string> argv = {"/usr/bin/python3", CLOCKD_PEER_SCRIPT, CLOCKD_PY_DIR, std::to_string(subscribe),
                                   std::to_string(publish)};
  argv.insert(argv.end(), peer_args.begin(), peer_args.end());
  vemtic::ProcessCommandRunner real;
  auto peer = real.Run(argv, milliseconds(20000));
  EXPECT_TRUE(peer.ok()) << peer.output;
  run.heard = peer.output;
  run.calls = ReadFile(calls);
  clockd.Signal(SIGTERM);
  run.exit = clockd.Wait(5000);
  run.out = clockd.Out();
  run.err = clockd.Err();
  return run;
}

TEST(ClockdProgram, PythonPeerSetsTheClockThroughTheStubDate) {
  const StubDateRun run = RunWithStubDate(
      "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> \"$CALLS\"\necho >> \"$CALLS\"\n",
      {"2", "T12:5:9", "no time", "2024-5-6T12:5:9"});
  const std::regex update("TimeUpdate time_changed=1 timestamp=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
  EXPECT_TRUE(std::regex_match(run.heard.substr(0, run.heard.size() / 2), update)) << run.heard;
  EXPECT_EQ(std::count(run.heard.begin(), run.heard.end(), '\n'), 2) << run.heard;
  EXPECT_EQ(run.calls, "[-s][12:5:9]\n[-s][2024-5-6 12:5:9]\n");
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.err, "");
}

// A stub date that refuses a day 00 and a second 60 as the real one does: only the value it
// took is announced.
// The largest resident set the process has had, in kB.
long PeakResidentKb(pid_t pid) {
  const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
}

// Three 200,000,001-byte requests, each announced by its frame header: clockd cuts the
// sender's connection before it reads the bytes, stays as small as it was, and serves the
// sender's next request once it has connected anew.
TEST(ClockdProgram, OversizeRequestsAreRefusedUnreadAndTheNextIsServed) {
  vemtic::test::TempDir stub;
  const std::string calls = stub / "date.calls";
  ASSERT_TRUE(vemtic::test::WriteFile(stub / "date", "#!/bin/sh\necho \"$2\" >> '" + calls + "'\n"));
  ::chmod((stub / "date").c_str(), 0755);
  const auto [publish, subscribe] = FreePorts();
  Clockd clockd({std::to_string(publish), std::to_string(subscribe)}, stub.path());
  ASSERT_TRUE(Clockd::WaitListening(publish, 10000));
  ASSERT_TRUE(Clockd::WaitListening(subscribe, 10000));
  clockd_test::ClockPeer peer(subscribe, publish);
  ASSERT_TRUE(peer.WaitSubscribed());
  ASSERT_TRUE(peer.PushUntilAnnounced("T1:1:1", 10000));
  const long before = PeakResidentKb(clockd.Pid());
  ASSERT_GT(before, 0);

  constexpr std::size_t kOversize = 200000001;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(peer.PushOversize(kOversize)) << i;
    ASSERT_TRUE(peer.WaitPushDisconnected(20000)) << "request " << i << " was taken in";
  }
  ASSERT_TRUE(peer.PushUntilAnnounced("T2:2:2", 20000));
  // A quarter of one request: what it would have cost is far above the noise of the process.
  EXPECT_LT(PeakResidentKb(clockd.Pid()) - before, static_cast<long>(kOversize / 4 / 1024));

  const std::string log = ReadFile(calls);
  EXPECT_EQ(log.rfind("1:1:1\n", 0), 0u) << log;
  EXPECT_NE(log.find("2:2:2\n"), std::string::npos) << log;
  clockd.Signal(SIGTERM);
  EXPECT_EQ(clockd.Wait(5000), 0);
  EXPECT_EQ(clockd.Err(), "");
}

TEST(ClockdProgram, OnlyATimeThatDateTookIsAnnounced) {
  const StubDateRun run = RunWithStubDate(
      "echo \"$2\" >> \"$CALLS\"\ncase \"$2\" in *0000-00-00*|*:60) echo \"date: invalid date '$2'\" >&2; exit 1;; esac\n",
      {"1", "0000-00-00T00:00:00", "T23:59:60", "T12:5:9"});
  EXPECT_EQ(std::count(run.heard.begin(), run.heard.end(), '\n'), 1) << run.heard;
  EXPECT_EQ(run.heard.rfind("TimeUpdate time_changed=1 timestamp=", 0), 0u) << run.heard;
  EXPECT_EQ(run.calls, "0000-00-00 00:00:00\n23:59:60\n12:5:9\n");
  EXPECT_EQ(run.exit, 0);
  EXPECT_NE((run.out + run.err).find("date refused T23:59:60"), std::string::npos) << run.out << run.err;
}

}  // namespace
