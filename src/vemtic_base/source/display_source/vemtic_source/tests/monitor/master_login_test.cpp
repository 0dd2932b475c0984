// Scripted masters on loopback against the real terminal thread: login, the terminals' answers,
// the download mode and PS online. A small host links the master's TCP connection to the engine
// interface as the application will (received blocks in, terminal replies out, a restart when
// the master closes).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/settings.h"
#include "graphic/lcd.h"
#include "monitor_test/monitor_fixture.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "syscheck/sysstate.h"
#include "vemtic_source/psonline.h"
#include "vemtic_source/psonline_messages.h"

using monitor_test::Emulation;
using monitor_test::Environment;
using monitor_test::MasterLink;

namespace {

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

struct Outcome {
  vemtic::CommandResult result;
  std::string received;
  bool closed = false;
};

// Runs a peer script of this folder against the display; `prepare` sets the emulation up before
// its terminal thread starts, `during` runs every few milliseconds while the master talks (with
// the port file, beside which the master leaves its requests), `check` looks at the project
// directory before it goes.
Outcome RunScenario(const std::string& scenario, bool real_controller = false,
                    const std::string& script = "master_peer.py",
                    const std::function<void(const Environment&, const std::string& log)>& check = nullptr,
                    const std::function<void(Environment&, Emulation&)>& prepare = nullptr,
                    const std::function<void(const std::string& port_file)>& during = nullptr) {
  Environment env;
  if (real_controller) env.terminals = MonitorTerminalFactory{};
  Emulation e(env);
  if (prepare) prepare(env, e);
  const std::string port_file = env.root.path() + "/port";
  const std::string log_file = env.root.path() + "/master.log";
  Outcome outcome;
  std::atomic<bool> finished{false};
  std::thread master([&] {
    outcome.result = vemtic::Commands().Run(
        {"/usr/bin/python3", std::string(MONITOR_TEST_DIR) + "/" + script, scenario, port_file, log_file},
        std::chrono::milliseconds(30000));
    finished.store(true);
  });
  const bool listening = Emulation::WaitUntil([&] { return !vemtic::test::ReadFile(port_file).empty(); }, 15000);
  if (listening) {
    e.StartThread();
    MasterLink link(e.handle, static_cast<uint16_t>(std::stoi(vemtic::test::ReadFile(port_file))));
    EXPECT_TRUE(link.connected());
    while (during && !finished.load()) {
      during(port_file);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    master.join();
    Emulation::WaitUntil([&] { return link.closed(); }, 2000);
    outcome.closed = link.closed();
    EXPECT_TRUE(e.Private().IsRunning());
    e.StopThread();
  } else {
    master.join();
  }
  outcome.received = vemtic::test::ReadFile(log_file);
  if (check) check(env, log_file);
  return outcome;
}

TEST(MasterLogin, ScriptedMasterSeesTheExpectedAnswers) {
  for (const char* scenario : {"prompt", "digits", "split", "extra", "silent", "late"}) {
    SCOPED_TRACE(scenario);
    const Outcome outcome = RunScenario(scenario);
    EXPECT_TRUE(outcome.result.ok()) << outcome.result.output;
    EXPECT_EQ(outcome.received.find("pfjgijrx") == std::string::npos,
              std::string(scenario) == "split" || std::string(scenario) == "extra")
        << outcome.received;
  }
}

TEST(MasterLogin, TheTerminalAnswersTheMastersQueries) {
  const Outcome outcome = RunScenario("answers", true);
  EXPECT_TRUE(outcome.result.ok()) << outcome.result.output;
}

TEST(MasterLogin, ClosedConnectionRestartsTheEmulation) {
  const Outcome outcome = RunScenario("close");
  EXPECT_TRUE(outcome.result.ok()) << outcome.result.output;
  EXPECT_TRUE(outcome.closed);
  EXPECT_EQ(outcome.received.substr(0, 12), std::string("sx\r") + "pfjgijrx\r");
}

// The master downloads files through the download mode over the real terminal thread: a binary
// file in DLE-escaped blocks with pauses inside commands, then a monitor image part that the
// re-initialised terminals report.
TEST(MasterDownload, FilesArriveAndTakeEffect) {
  const Outcome outcome =
      RunScenario("exchange", true, "download_peer.py", [](const Environment& env, const std::string& log) {
        const std::string sent = vemtic::test::ReadFile(log + ".data");
        ASSERT_GT(sent.size(), 5000u);
        EXPECT_EQ(vemtic::test::ReadFile(env.project() + "/blob.ps"), sent);
        const std::string info = vemtic::test::ReadFile(env.project() + "/file_info.ini");
        EXPECT_NE(info.find("ffs:BLOB_"), std::string::npos) << info;
        EXPECT_NE(vemtic::test::ReadFile(env.project() + "/mon3init.s").find(":1000000049"), std::string::npos);
      });
  EXPECT_TRUE(outcome.result.ok()) << outcome.result.output;
}

// Wrong counts, a trailing DLE, an over-long argument, D and F without B, long and unsafe
// names, a CRC that does not match: each answered as the master expects, nothing stored.
TEST(MasterDownload, FaultsAreAnsweredAndStoreNothing) {
  const Outcome outcome =
      RunScenario("faults", true, "download_peer.py", [](const Environment& env, const std::string&) {
        EXPECT_TRUE(vemtic::test::ReadFile(env.project() + "/small.ps").empty());
        EXPECT_TRUE(vemtic::test::ReadFile(env.root.path() + "/etc/passwd").empty());
      });
  EXPECT_TRUE(outcome.result.ok()) << outcome.result.output;
}

// The project of the PS-online scenario: five globals that the master mirrors; every page
// doubles the speed the master sets, at 15 asks the master once which variables it forces and
// then tells whether the speed is one of them, above 20 shows the text of master message 5, and
// keeps where it was last pressed; its results are stored, which writes them to the master.
const char* const kOnlineProject =
    "%!PS\n%?projecthead\n%?proj_name Online\n%?bbox 0 0 320 240\n"
    "/speed 0 def\n%?use GLO\n%?type DINT\n"
    "/doubled 0 def\n%?use GLO\n%?type DINT\n"
    "/shown () def\n%?use GLO\n%?type STRING\n"
    "/forced 0 def\n%?use GLO\n%?type DINT\n"
    "/touched 0 def\n%?use GLO\n%?type DINT\n"
    "/asked 0 def\n%?type DINT\n"
    "{\n"
    "  erasepage\n"
    "  /doubled speed 2 mul store\n"
    "  speed 15 eq { asked 0 eq { (info_get_all_forced) getsysparam pop /asked 1 def } if } if\n"
    "  /forced (info_isforced_speed) getsysparam store\n"
    "  mousedown { pop /touched exch store } if\n"
    "  mouseup { pop pop } if\n"
    "  speed 20 gt { 5 getmessagetext pop pop pop pop /shown exch store } if\n"
    "  copypage\n"
    "} loop\n";

std::mutex g_pause_lock;
std::vector<int32_t> g_pauses;

void RecordPause(int32_t ms) {
  std::lock_guard<std::mutex> hold(g_pause_lock);
  g_pauses.push_back(ms);
}

void NoCameras() {}

// The frames the project presents: the centre of the page lies on both diagonals of the marking
// cross, the middle of its top edge on neither; the project itself draws nothing but its
// background.
std::atomic<int> g_plain_frames{0};
std::atomic<int> g_crossed_frames{0};

uint32_t CountFrame(uint32_t* pixels, uint32_t width, uint32_t height) {
  if (!pixels || width < 320 || height < 240) return 0;
  const bool crossed = pixels[120 * width + 160] != pixels[20 * width + 160];
  (crossed ? g_crossed_frames : g_plain_frames).fetch_add(1);
  return 0;
}

// The system monitor's end of the "PSOnline" heartbeat: the ZeroMQ PULL peer of the terminal
// tests, whose lines are collected as they come, so that the test sees what had arrived at a
// point of the exchange. It listens until Finish, which tells it to end.
class SystemMonitorPeer {
 public:
  SystemMonitorPeer() : end_file_(::testing::TempDir() + "/heartbeat_end_" + std::to_string(getpid())) {
    std::remove(end_file_.c_str());
    pipe_ = popen(("/usr/bin/python3 " + std::string(MONITOR_TEST_DIR) + "/../terminal/heartbeat_pull.py 60 " +
                   end_file_).c_str(), "r");
    char line[256] = {};
    if (!pipe_ || !fgets(line, sizeof line, pipe_) || sscanf(line, "port %d", &port_) != 1) return;
    reader_ = std::thread([this] {
      char text[256] = {};
      while (fgets(text, sizeof text, pipe_)) {
        char kind[64] = {}, name[64] = {};
        double at = 0;
        if (sscanf(text, "%63s %63s %lf", kind, name, &at) != 3) continue;
        std::lock_guard<std::mutex> hold(lock_);
        kinds_.push_back(std::string(name) == "PSOnline" ? kind : std::string("other task"));
      }
    });
  }
  ~SystemMonitorPeer() { Finish(); }
  int port() const { return port_; }
  void Finish() {
    if (!pipe_) return;
    vemtic::test::WriteFile(end_file_, "end");
    if (reader_.joinable()) reader_.join();
    pclose(pipe_);
    pipe_ = nullptr;
    std::remove(end_file_.c_str());
  }
  std::vector<std::string> Kinds() {
    std::lock_guard<std::mutex> hold(lock_);
    return kinds_;
  }
  size_t Count(const std::string& kind) {
    const auto kinds = Kinds();
    return static_cast<size_t>(std::count(kinds.begin(), kinds.end(), kind));
  }
  // The messages of that kind arrive a moment after they were sent.
  void WaitFor(const std::string& kind, int timeout_ms) {
    Emulation::WaitUntil([&] { return Count(kind) > 0; }, timeout_ms);
  }

 private:
  std::string end_file_;
  FILE* pipe_ = nullptr;
  int port_ = 0;
  std::thread reader_;
  std::mutex lock_;
  std::vector<std::string> kinds_;
};

// The state of the display at one of the master's check points.
struct DisplayState {
  int sysstate = -1;
  uint32_t scheme = 0;
  bool entered = false;
  size_t registrations = 0;
  size_t deregistrations = 0;
};

// PS online through the real terminal thread: the master logs the display in, selects mode 10
// with ESC % ! 8 over the terminal queue, starts the link (CRC-32 and sequence numbers), leaves
// an MC unanswered past its time-out, refuses eleven in a row (the eleventh logs in on the test
// system), then reads and polls the values the compiled project computes with, answers its
// writes, its request for the forced variables, its query of a master message and the list
// append that message brings, sends a touch, leaves an MV unanswered until the link counts as
// broken, and ends PS online with ex, after which the display sends no logout (the master ended
// the session) and the character terminal answers again. The cycle's requests time out on the settable clock, which the master
// moves; the refusal and polling pauses are recorded instead of slept. The system monitor sees
// the heartbeat registered at the start of PS online and deregistered once, at ex, although the
// emulation is stopped and deleted afterwards.
TEST(MasterPsOnline, ListsValuesWritesQueriesAndExitThroughTheTerminalThread) {
  SystemMonitorPeer system_monitor;
  ASSERT_NE(system_monitor.port(), 0);
  vemtic::settings::SetPort(62100, static_cast<uint16_t>(system_monitor.port()));
  std::map<std::string, DisplayState> states;

  monitor_test::SharedClock clock;
  vemtic::ScopedClock scoped(clock);
  g_pauses.clear();
  g_plain_frames.store(0);
  g_crossed_frames.store(0);
  psonline::set_pause(&RecordPause);
  PsOnlineProject project;
  project.stop_cameras = &NoCameras;
  psonline_set_project(project);
  const Outcome outcome = RunScenario(
      "monitor", true, "../terminal/psonline_peer.py", nullptr,
      [](Environment& env, Emulation& e) {
        ASSERT_TRUE(vemtic::test::WriteFile(env.project() + "/vemprj.ps", kOnlineProject));
        const std::string words = env.root.Prepare("/etc/korvalde/legacy_vemtic_app_login.conf");
        ASSERT_TRUE(vemtic::test::WriteFile(words, "testsys_access_code=Tk4711\n"));
        ::chmod(words.c_str(), 0600);
        // The master's silences below are longer than the input time-out: no new login.
        ASSERT_EQ(ConfigureMonitorEmulation(e.handle, "reconnect_timeout", "600000"), 0u);
        SetMonitorEmulationFrameRenderedCallback(e.handle, &CountFrame);
      },
      [&clock, &states, &system_monitor](const std::string& port_file) {
        const std::string check = port_file + ".check";
        const std::string name = vemtic::test::ReadFile(check);
        if (!name.empty()) {
          system_monitor.WaitFor(name == "left" ? "deregistration" : "registration", 3000);
          DisplayState& state = states[name];
          state.sysstate = static_cast<int>(sysstate_get());
          state.scheme = graph_uses_palette256();
          psonline* terminal = psonline_registered_terminal();
          state.entered = terminal && terminal->entered();
          state.registrations = system_monitor.Count("registration");
          state.deregistrations = system_monitor.Count("deregistration");
          std::remove(check.c_str());
        }
        const std::string advance = port_file + ".advance";
        const std::string ms = vemtic::test::ReadFile(advance);
        if (ms.empty()) return;
        clock.AdvanceMs(std::stoll(ms));
        std::remove(advance.c_str());
      });
  vemtic::settings::SetPort(62100, 0);
  system_monitor.Finish();
  EXPECT_TRUE(outcome.result.ok()) << outcome.result.output;
  // In PS online mode: the heartbeat registered, the project's colour scheme. Once left at ex:
  // the heartbeat deregistered, the terminal's scheme again and, after PS_EXIT, the states the
  // graphic controller goes on to (no longer PS_RUN, so that the terminal thread draws the
  // terminals again).
  ASSERT_EQ(states.count("online"), 1u);
  EXPECT_EQ(states["online"].sysstate, SYSSTATE_PS_RUN);
  EXPECT_EQ(states["online"].scheme, 1u);
  EXPECT_TRUE(states["online"].entered);
  EXPECT_EQ(states["online"].registrations, 1u);
  EXPECT_EQ(states["online"].deregistrations, 0u);
  ASSERT_EQ(states.count("left"), 1u);
  EXPECT_EQ(states["left"].sysstate, SYSSTATE_DONT_DISTURB_VISUALISATION);
  EXPECT_EQ(states["left"].scheme, 0u);
  EXPECT_FALSE(states["left"].entered);
  EXPECT_EQ(states["left"].deregistrations, 1u);
  // The stop and the deletion of the emulation ended nothing more.
  const auto kinds = system_monitor.Kinds();
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.front(), "registration");
  EXPECT_EQ(kinds.back(), "deregistration");
  EXPECT_EQ(system_monitor.Count("registration"), 1u);
  EXPECT_EQ(system_monitor.Count("deregistration"), 1u);
  EXPECT_EQ(system_monitor.Count("heartbeat") + 2, kinds.size());
  // The terminal went with its container.
  EXPECT_EQ(psonline_registered_terminal(), nullptr);
  {
    std::lock_guard<std::mutex> hold(g_pause_lock);
    ASSERT_GE(g_pauses.size(), 10u);
    EXPECT_EQ(std::vector<int32_t>(g_pauses.begin(), g_pauses.begin() + 10), std::vector<int32_t>(10, 1000))
        << "ten refusals pause a second each";
    for (size_t k = 10; k < g_pauses.size(); ++k) EXPECT_TRUE(g_pauses[k] == 50 || g_pauses[k] == 5) << k;
  }
  // While the values came the page was clean; once the MV went unanswered it carried the cross.
  EXPECT_GT(g_plain_frames.load(), 0);
  EXPECT_GT(g_crossed_frames.load(), 0);
  psonline_set_project(PsOnlineProject{});
  psonline::set_pause(nullptr);
}

}  // namespace
