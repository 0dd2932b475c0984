// The PS-online terminal's cycle on the settable clock: request time-outs, the link mode
// fallback, list upkeep, forwarded messages, enter and leave, keys.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <sstream>
#include <thread>

#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "graphic/graphic.h"
#include "graphic/lcd.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "ps_legacy/PS_Legacy.h"
#include "syscheck/errorcode.h"
#include "terminal_fixture.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_source/psonline.h"

using terminal_test::Feed;
using terminal_test::Screen;

namespace {

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

errorcode_t g_prepare_result = 0;
int g_stops = 0;
errorcode_t Prepare(RuntimeContainer*) { return g_prepare_result; }
void Stop(RuntimeContainer*) { ++g_stops; }
void NoCameras() {}

std::vector<uint32_t> Codes(const std::vector<msg_record_t>& records) {
  std::vector<uint32_t> codes;
  for (const auto& r : records) codes.push_back(r.code);
  return codes;
}

// The project hooks of the terminal replaced for the life of a test.
struct ProjectHooks {
  ProjectHooks() {
    PsOnlineProject project;
    project.prepare = Prepare;
    project.stop = Stop;
    project.stop_cameras = NoCameras;
    psonline_set_project(project);
    psonline::set_pause([](int32_t) {});
    g_prepare_result = 0;
    g_stops = 0;
  }
  ~ProjectHooks() {
    psonline_set_project(PsOnlineProject{});
    psonline::set_pause(nullptr);
  }
};

// A container of one engine with a byte-code table to install, on the settable clock.
struct CycleBench {
  explicit CycleBench(PostScript::RenderingEngineType::Enum engine = PostScript::RenderingEngineType::KorvaldeFb)
      : screen_(640, 480, engine) {}
  void Install() { ASSERT_EQ(screen_.container->SetPSTab(&table_), 0u); }
  std::string Take() {
    std::string text = out_.str();
    out_.str("");
    return text;
  }
  ProjectHooks hooks_;
  vemtic::ManualClock clock_{10'000'000'000};
  vemtic::ScopedClock scoped_{clock_};
  CPSTab table_{1024};
  Screen screen_;
  std::istringstream in_;
  std::ostringstream out_;
};

class PsOnlineCycleTest : public ::testing::Test, protected CycleBench {
 protected:
  psonline term_{&in_, &out_, nullptr, screen_.container.get()};
};

TEST_F(PsOnlineCycleTest, WithoutAProjectThePassDoesNothing) {
  term_.txreq_login();
  Take();
  clock_.AdvanceMs(5000);
  term_.update();
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(term_.update_count(), 1u);
}

TEST_F(PsOnlineCycleTest, UnansweredLoginRepeatsAndLinkModeFallsBack) {
  Install();
  ASSERT_EQ(term_.enter(), 0u);
  EXPECT_EQ(Take(), "\x1bLP\r");
  clock_.AdvanceMs(4000);
  term_.update();
  EXPECT_EQ(Take(), "");
  clock_.AdvanceMs(1);
  term_.update();
  EXPECT_EQ(Take(), "\x1bLP\r");
  auto records = screen_.messages->Records();
  ASSERT_EQ(Codes(records), std::vector<uint32_t>{kPsoTimeout});
  EXPECT_EQ(vemtic::test::MessageStore::Info(records[0], 0), static_cast<uint32_t>('L'));
  Feed(term_, "\x1blp\r");
  EXPECT_EQ(Take(), "\x1bLS\r");
  // Touches wait while the link mode is open.
  clock_.AdvanceMs(1501);
  term_.update();
  EXPECT_EQ(Take(), "\x1b" "CFoversize\t0\t42\r");  // the 8-bit sum of "CFoversize\t0\t"
  EXPECT_EQ(term_.checksum_mode(), kPsoChecksumSum);
  EXPECT_FALSE(term_.sequence_mode());
  EXPECT_FALSE(term_.linkmode_outstanding());
  // CF unanswered: sent again, no report.
  clock_.AdvanceMs(4001);
  term_.update();
  EXPECT_EQ(Take().substr(0, 3), "\x1b" "CF");
}

TEST_F(PsOnlineCycleTest, ConfiguredLinkBuildsTheListAndPollsValues) {
  Install();
  int index = -1;
  CPSVars* vars = screen_.container->GetRuntimeVariables();
  vars->Add("speed", &index);
  vars->SetScope(index, PSVAR_SCOPE_GLOBAL, false);
  vars->DeclareType(index, PSVAR_INTEGER);
  term_.set_checksum_mode(kPsoChecksumNone);
  term_.set_protocol_option(1);
  RuntimeContainer& container = *screen_.container;
  container.SetCommFaultMarker(1);
  ASSERT_EQ(term_.enter(), 0u);
  EXPECT_EQ(container.GetCommFaultMarker(), 0u);
  Feed(term_, "\x1blp\r");
  Feed(term_, "\x1b" "cfoversize\t0\r");
  ASSERT_TRUE(term_.configured());
  Take();
  term_.update();
  EXPECT_EQ(Take(), "\x1bMCspeed\r");
  EXPECT_EQ(term_.list_state(), kListDefining);
  Feed(term_, "\x1bmc\r");
  term_.txreq_readlist();
  Feed(term_, "\x1bmr12\r");
  EXPECT_EQ(vars->GetInteger(index), 12);
  EXPECT_EQ(Take(), "\x1bMR\r\x1bMV\r");
  // MV unanswered for more than 4000 ms: reported with its details, the list is rebuilt.
  clock_.AdvanceMs(4001);
  screen_.messages->Records();
  term_.update();
  EXPECT_EQ(Codes(screen_.messages->Records()),
            (std::vector<uint32_t>{kPsoTimeout, kPsoMvTimeoutTime, kPsoMvTimeoutCounts}));
  EXPECT_EQ(Take(), "\x1bMCspeed\r");
  // The communication fault marker: set by the broken exchanges, cleared by values and leave.
  EXPECT_EQ(container.GetCommFaultMarker(), 1u);
  Feed(term_, "\x1bmc\r");
  term_.txreq_readlist();
  Feed(term_, "\x1bmr13\r");
  EXPECT_EQ(container.GetCommFaultMarker(), 0u);
  Feed(term_, "\x1bma\x07");  // a refused append
  EXPECT_EQ(container.GetCommFaultMarker(), 1u);
  Feed(term_, "\x1bmv 14\r");
  EXPECT_EQ(vars->GetInteger(index), 14);
  EXPECT_EQ(container.GetCommFaultMarker(), 0u);
  term_.txreq_getforcelist();
  clock_.AdvanceMs(4001);
  term_.update();
  EXPECT_EQ(container.GetCommFaultMarker(), 1u);
  term_.leave();
  EXPECT_EQ(container.GetCommFaultMarker(), 0u);
}

TEST_F(PsOnlineCycleTest, MessagesOfErrorPriorityAndListedCodesAreForwarded) {
  Install();
  term_.psonline_init();
  term_.set_checksum_mode(kPsoChecksumNone);
  term_.set_linkmode_outstanding_for_test(false);
  const struct {
    errorcode_t code;
    uint32_t priority;
    bool forwarded;
  } cases[] = {{0x44000276, MSG_PRIORITY_WARNING, true},
               {0x44000123, MSG_PRIORITY_WARNING, false},
               {0x44000124, MSG_PRIORITY_ERROR, true}};
  for (const auto& c : cases) {
    msg_put_info(c.code, c.priority, 0, 5, 6);
    term_.update();
    const std::string out = Take();
    EXPECT_EQ(out.rfind("\x1b" "ER" + std::to_string(c.code) + "\t", 0) == 0, c.forwarded) << out;
    if (c.forwarded) {
      EXPECT_NE(out.find("\t5\t6\r"), std::string::npos) << out;
    }
  }
}

TEST_F(PsOnlineCycleTest, FailedPreparationAndLeave) {
  Install();
  g_prepare_result = 0x47000105;
  EXPECT_EQ(term_.enter(), 0x47000105u);
  EXPECT_EQ(term_.get_request(), 1u);
  term_.clear_request();
  g_prepare_result = 0;
  ASSERT_EQ(term_.enter(), 0u);
  term_.set_sequence_mode(true);
  Take();
  term_.leave();
  EXPECT_EQ(g_stops, 1);
  EXPECT_EQ(Take().substr(0, 6), "\x1bLO\t1\t");
  EXPECT_FALSE(term_.sequence_mode());
  EXPECT_FALSE(term_.configured());
}

// The cameras stop beside the terminal thread: leave does not wait for the camera hub, and the
// terminal's end waits for the stop it started.
std::shared_future<void> g_camera_gate;
std::atomic<int> g_camera_stops{0};
void SlowCameras() {
  g_camera_gate.wait();
  ++g_camera_stops;
}

TEST(PsOnlineLeave, TheTerminalsEndWaitsForTheCameraStop) {
  ProjectHooks hooks;
  PsOnlineProject project;
  project.prepare = Prepare;
  project.stop = Stop;
  project.stop_cameras = SlowCameras;
  psonline_set_project(project);
  std::promise<void> gate;
  g_camera_gate = gate.get_future().share();
  g_camera_stops = 0;
  CPSTab table(1024);
  Screen screen;
  ASSERT_EQ(screen.container->SetPSTab(&table), 0u);
  {
    std::istringstream in;
    std::ostringstream out;
    psonline term(&in, &out, nullptr, screen.container.get());
    ASSERT_EQ(term.enter(), 0u);
    term.leave();
    EXPECT_EQ(g_camera_stops.load(), 0);
    gate.set_value();
  }
  EXPECT_EQ(g_camera_stops.load(), 1);
  screen.container->SetPSTab(nullptr);
}

// PS online mode ends once: a second leave (the stop of the emulation after a terminal switch
// or after ex) stops nothing, sends nothing and tells the system monitor nothing; a terminal
// deleted while in PS online mode deregisters its heartbeat itself; one whose enter failed was
// never registered. After the master's ex the leave sends no logout (the master ended the
// session; its answer would be drawn by the next terminal).
TEST(PsOnlineLeave, EndsOnceWhicheverEndComesFirst) {
  const struct {
    const char* name;
    errorcode_t prepare;
    int leaves;
    size_t registrations;
    size_t deregistrations;
    int stops;
    size_t logouts;
    const char* master = "";  // what the master sends before the leaves
  } cases[] = {{"leave_twice_then_delete", 0, 2, 1, 1, 1, 1},
               {"delete_while_entered", 0, 0, 1, 1, 0, 0},
               {"failed_enter_then_leave", 0x47000105, 1, 0, 0, 0, 0},
               {"ex_then_leave", 0, 1, 1, 1, 1, 0, "\x1b" "ex\r"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectHooks hooks;
    g_prepare_result = c.prepare;
    CPSTab table(1024);
    Screen screen;
    ASSERT_EQ(screen.container->SetPSTab(&table), 0u);
    vemtic::log::Capture capture(vemtic::log::Severity::info);
    std::string sent;
    {
      std::istringstream in;
      std::ostringstream out;
      psonline term(&in, &out, nullptr, screen.container.get());
      term.psonline_init();
      EXPECT_EQ(term.enter(), c.prepare);
      out.str("");
      for (const char* b = c.master; *b; ++b) term.put_char(static_cast<uint8_t>(*b));
      for (int k = 0; k < c.leaves; ++k) term.leave();
      EXPECT_EQ(term.entered(), c.leaves == 0);
      sent = out.str();
    }
    EXPECT_EQ(capture.Count(vemtic::log::Severity::info, "Register Task at System Monitor"), c.registrations);
    EXPECT_EQ(capture.Count(vemtic::log::Severity::info, "Unregister Task at System Monitor"), c.deregistrations);
    EXPECT_EQ(g_stops, c.stops);
    size_t logouts = 0;
    for (size_t at = sent.find("\x1bLO"); at != std::string::npos; at = sent.find("\x1bLO", at + 1)) ++logouts;
    EXPECT_EQ(logouts, c.logouts) << sent;
  }
}

TEST_F(PsOnlineCycleTest, KeysGoToTheProjectAndSomeToTheMaster) {
  for (uint8_t key : {'d', 'E', 'f', 'L', 't', 'a', '1', 'Z'}) {
    const bool master = std::string("dEfLt").find(static_cast<char>(key)) != std::string::npos;
    EXPECT_EQ(term_.handle_key(key), master ? TermPass::kNext : TermPass::kConsumed) << key;
    bool_t valid = 0;
    uint8_t got = 0;
    screen_.container->GetKey(&valid, &got);
    EXPECT_TRUE(valid);
    EXPECT_EQ(got, key);
  }
}

// The drawing state swapped between terminal and project, on the legacy graphic (colours as
// palette indices, shared with the terminals) and on cairo (colours as RGB).
struct DrawingCase {
  const char* name;
  PostScript::RenderingEngineType::Enum engine;
  uint32_t scheme;  // the terminal's colour scheme before enter (program-wide)
  PsDrawingColour terminal, project, terminal_again;
};

class PsOnlineDrawingStateTest : public ::testing::TestWithParam<DrawingCase>, protected CycleBench {
 protected:
  PsOnlineDrawingStateTest() : CycleBench(GetParam().engine) {}
  PS& Backend() { return *screen_.container->GetActiveBackend(); }
  void ExpectMatrix(const double (&expected)[6]) {
    double m[6];
    Backend().currentmatrix(m);
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(m[i], expected[i]) << i;
  }
  void ExpectColour(const PsDrawingColour& expected) {
    const PsDrawingColour got = ps_take_colour(Backend());
    EXPECT_EQ(got.legacy_index, expected.legacy_index);
    EXPECT_EQ(got.value, expected.value);
  }
};

TEST_P(PsOnlineDrawingStateTest, LeaveGivesBackWhatEnterTook) {
  const DrawingCase& c = GetParam();
  Install();
  psonline term(&in_, &out_, nullptr, screen_.container.get());
  term.psonline_init();
  ASSERT_TRUE(term.project_drawing_state().taken);
  screen_.container->GetGraphicController()->SetInverseColorScheme(c.scheme);
  ps_give_colour(Backend(), c.terminal);
  const uint32_t terminal_rgb = Backend().currentcolor(nullptr);

  ASSERT_EQ(term.enter(), 0u);
  EXPECT_EQ(term.terminal_colour().value, c.terminal.value);
  if (auto* legacy = dynamic_cast<PS_Legacy*>(&Backend())) {
    EXPECT_EQ(legacy->graphic()->currentrastermode(), 6);
  }
  // The project draws: its colour, matrix and point.
  const double project_matrix[6] = {2, 0, 0, 2, 40, 30};
  ps_give_colour(Backend(), c.project);
  Backend().setmatrix(project_matrix);
  Backend().moveto(10, 20);

  // Leave: the system states and the scheme switch on the way do not change the colour the
  // terminal gets back; the project's state is kept for the next enter.
  term.leave();
  EXPECT_EQ(graph_uses_palette256(), c.scheme);
  ExpectColour(c.terminal);
  EXPECT_EQ(Backend().currentcolor(nullptr), terminal_rgb);
  const PsDrawingState& kept = term.project_drawing_state();
  EXPECT_EQ(kept.colour.value, c.project.value);
  EXPECT_EQ(kept.x, 10);
  EXPECT_EQ(kept.y, 20);
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(kept.matrix[i], project_matrix[i]) << i;
  double terminal_matrix[6];
  Backend().currentmatrix(terminal_matrix);
  EXPECT_NE(terminal_matrix[4], project_matrix[4]);  // the terminal's coordinates again

  // Enter again: the project's matrix and point come back; leave gives the terminal's colour
  // of that enter.
  ps_give_colour(Backend(), c.terminal_again);
  ASSERT_EQ(term.enter(), 0u);
  ExpectMatrix(project_matrix);
  double x = 0, y = 0;
  Backend().currentpoint(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  term.leave();
  ExpectColour(c.terminal_again);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, PsOnlineDrawingStateTest,
    ::testing::Values(
        DrawingCase{"legacy16", PostScript::RenderingEngineType::KorvaldeFb, 0, {true, 5}, {true, 12}, {true, 9}},
        DrawingCase{"legacy256", PostScript::RenderingEngineType::KorvaldeFb, 1, {true, 100}, {true, 12}, {true, 9}},
        DrawingCase{"cairo", PostScript::RenderingEngineType::CairoFb, 0, {false, 0x123456}, {false, 0xA0B0C0},
                    {false, 0x00FF7F}}),
    [](const ::testing::TestParamInfo<DrawingCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The heartbeat as the system monitor sees it: registered at enter, at most one beat per
// 300 ms while the cycle runs, unregistered at leave.
TEST(PsOnlineHeartbeat, MonitorSeesRegistrationBeatsAndDeregistration) {
  FILE* peer = popen((std::string("/usr/bin/python3 ") + TERMINAL_TEST_DIR + "/heartbeat_pull.py").c_str(), "r");
  ASSERT_NE(peer, nullptr);
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, peer), nullptr);
  int port = 0;
  ASSERT_EQ(sscanf(line, "port %d", &port), 1) << line;
  vemtic::settings::SetPort(62100, static_cast<uint16_t>(port));
  {
    CPSTab table(1024);
    Screen screen;
    ASSERT_EQ(screen.container->SetPSTab(&table), 0u);
    PsOnlineProject project;
    project.prepare = Prepare;
    project.stop = Stop;
    project.stop_cameras = NoCameras;
    psonline_set_project(project);
    std::istringstream in;
    std::ostringstream out;
    psonline term(&in, &out, nullptr, screen.container.get());
    term.psonline_init();
    ASSERT_EQ(term.enter(), 0u);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1300);
    while (std::chrono::steady_clock::now() < end) {
      term.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    term.leave();
    psonline_set_project(PsOnlineProject{});
  }
  std::vector<std::string> kinds;
  std::vector<double> times;
  while (fgets(line, sizeof line, peer)) {
    char kind[64] = {}, name[64] = {};
    double at = 0;
    if (sscanf(line, "%63s %63s %lf", kind, name, &at) == 3) {
      EXPECT_STREQ(name, "PSOnline");
      kinds.push_back(kind);
      times.push_back(at);
    }
  }
  pclose(peer);
  vemtic::settings::Reset();
  ASSERT_GE(kinds.size(), 4u);
  EXPECT_EQ(kinds.front(), "registration");
  EXPECT_EQ(kinds.back(), "deregistration");
  size_t beats = 0;
  double last = -1;
  for (size_t i = 1; i + 1 < kinds.size(); ++i) {
    EXPECT_EQ(kinds[i], "heartbeat");
    if (last >= 0) {
      EXPECT_GE(times[i] - last, 0.25) << "beats closer than the period";
    }
    last = times[i];
    ++beats;
  }
  EXPECT_GE(beats, 3u);
  EXPECT_LE(beats, 5u);
}

}  // namespace
