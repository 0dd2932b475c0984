// The terminal thread: queue records, login prompt and login sequence, input time-out, redraw
// pacing, the controller's requests, the output half, stop and restart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display_source/GraphicController.h"
#include "display_std_lib/logging.h"
#include "graphic/lcd.h"
#include "monitor_test/monitor_fixture.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/psd_sys_names.h"
#include "vemtic_source/monitor_image.h"
#include "vemtic_source/project_preparation.h"
#include "vemtic_source/psonline.h"
#include "vemtic_source/psonline_messages.h"
#include "vemtic_source/terminal_trace.h"
#include "vemtic_test/stepping_clock.h"

using monitor_test::Controller;
using monitor_test::ControllersMade;
using monitor_test::Emulation;
using monitor_test::Environment;
using monitor_test::SharedClock;
using vemtic::log::Capture;
using vemtic::log::Severity;

namespace {

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);
const std::string kLogin0 = std::string("sx\r") + "pfjgijrx\r";

// The emulation's own end of "/qid_terminal" (the queue exists while the emulation does).
struct TerminalQueue {
  mqd_t q = msgQCreate("/qid_terminal", 10, sizeof(TerminalQueueRecord), 0);
  ~TerminalQueue() { mq_close(q); }
  std::vector<TerminalQueueRecord> Drain() {
    std::vector<TerminalQueueRecord> records;
    TerminalQueueRecord r;
    while (msgQReceive(q, &r, sizeof r, 0) > 0) records.push_back(r);
    return records;
  }
  void SendRaw(const void* bytes, uint32_t length) { ASSERT_EQ(msgQSend(q, bytes, length, 200, 0), 0); }
};

// A running emulation on a clock that moves only when the test says so.
struct Running {
  Environment env;
  SharedClock clock;
  vemtic::ScopedClock use{clock};
  Emulation e;
  explicit Running(uint32_t login_mode = 0, uint32_t engine = 1) : e(env, login_mode, engine) { e.StartThread(); }
  void Send(const std::string& bytes) {
    SendDataToMonitorEmulation(e.handle, reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())),
                               static_cast<uint32_t>(bytes.size()));
  }
  // Waits until the controller has received this many bytes in all, then a few more passes.
  void Settle(size_t received) {
    ASSERT_TRUE(Emulation::WaitUntil([&] { return Controller() && Controller()->Received().size() >= received; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
};

// Waits until the terminal thread updates the controller once more: the pass that acted on a
// request, and the reinitialisation it ran (which clears requests at its end), are then over.
void WaitForNextPass(const RecordingTermCtrl& controller) {
  const uint64_t updates = controller.UpdateCount();
  ASSERT_TRUE(Emulation::WaitUntil([&] { return controller.UpdateCount() > updates; }));
}

TEST(TerminalQueueRecords, DataIsCutIntoRecordsOfAtMost2048) {
  Environment env;
  Emulation e(env);
  TerminalQueue queue;
  struct Case {
    uint32_t size;
    std::vector<uint32_t> records;
  };
  const Case cases[] = {{0, {}}, {1, {1}}, {2048, {2048}}, {4096, {2048, 2048}}, {4097, {2048, 2048, 1}}};
  std::string data(5000, 'd');
  for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>(k * 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(e.Private().SendDataToMonitorEmulation(reinterpret_cast<const uint8_t*>(data.data()), c.size), 0u);
    const auto records = queue.Drain();
    ASSERT_EQ(records.size(), c.records.size());
    uint32_t offset = 0;
    for (size_t k = 0; k < records.size(); ++k) {
      EXPECT_EQ(records[k].msg_type, kTerminalData);
      EXPECT_EQ(records[k].msg_data_size, c.records[k]);
      EXPECT_EQ(std::memcmp(records[k].msg_data, data.data() + offset, c.records[k]), 0);
      offset += c.records[k];
    }
  }
  EXPECT_EQ(e.Private().Keyboard('k'), 0u);
  const auto key = queue.Drain();
  ASSERT_EQ(key.size(), 1u);
  EXPECT_EQ(key[0].msg_type, kTerminalKey);
  EXPECT_EQ(key[0].msg_data_size, 1u);
  EXPECT_EQ(key[0].msg_data[0], 'k');
  EXPECT_EQ(key[0].msg_data[1], 0);
}

TEST(TerminalQueueRecords, PayloadIsClampedToWhatArrived) {
  TerminalQueueRecord r{};
  r.msg_data_size = 5000;
  const struct {
    int received;
    uint32_t size;
  } cases[] = {{-1, 0}, {0, 0}, {4, 0}, {10, 6}, {2052, 2048}, {2056, 2048}};
  for (const auto& c : cases) EXPECT_EQ(TerminalRecordPayload(r, c.received), c.size) << c.received;
  r.msg_data_size = 12;
  EXPECT_EQ(TerminalRecordPayload(r, 2056), 12u);
}

TEST(TerminalThread, ShortAndOversizedRecordsReachTheTerminalClamped) {
  Running r;
  TerminalQueue queue;
  uint8_t shorty[10] = {1, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f'};
  queue.SendRaw(shorty, sizeof shorty);
  TerminalQueueRecord big{};
  big.msg_type = kTerminalData;
  std::memset(big.msg_data, 'z', sizeof big.msg_data);
  big.msg_data_size = 5000;
  queue.SendRaw(&big, sizeof big);
  r.Settle(6 + 2048);
  EXPECT_EQ(Controller()->Received(), "abcdef" + std::string(2048, 'z'));
}

TEST(TerminalThread, LoginPromptIsAnsweredOnlyWhenTheBlockIsThePrompt) {
  struct Case {
    const char* name;
    std::vector<std::string> blocks;
    bool answered;
  };
  const Case cases[] = {
      {"digit_3", {"\r\nLAN3 login: "}, true},
      {"digit_0", {"LAN0 login: "}, true},
      {"digit_9", {"LAN9 login: "}, true},
      {"blanks_first", {" \t\r\n LAN5 login: "}, true},
      {"text_after_nul", {std::string("LAN2 login: \0xy", 15)}, true},
      {"extra_character", {"\r\nLAN3 login: x"}, false},
      {"split", {"\r\nLAN3 lo", "gin: "}, false},
      {"two_digits", {"LAN12 login: "}, false},
      {"letter", {"LANx login: "}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Running r;
    size_t total = 0;
    for (const std::string& block : c.blocks) {
      r.Send(block);
      total += block.size();
      r.Settle(total);
    }
    if (c.answered) {
      ASSERT_TRUE(r.e.sink.WaitFor(kLogin0.size(), 2000));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(r.e.sink.Text(), c.answered ? kLogin0 : "");
  }
}

TEST(TerminalThread, LoginWordByLoginMode) {
  const std::pair<uint32_t, std::string> cases[] = {
      {0, kLogin0}, {1, std::string("sx\r") + "vepvsAXE2\r"}, {2, "sx"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Running r(c.first);
    RestartMonitorEmulation(r.e.handle);
    ASSERT_TRUE(r.e.sink.WaitFor(c.second.size(), 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(r.e.sink.Text(), c.second);
  }
}

TEST(TerminalThread, LoginWordsComeFromAnOwnerOnlyFile) {
  struct Case {
    mode_t mode;
    std::string expected;
  };
  const Case cases[] = {{0600, std::string("sx\r") + "other0\r"}, {0644, kLogin0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Environment env;
    const std::string file = env.root.Prepare("/etc/korvalde/legacy_vemtic_app_login.conf");
    ASSERT_TRUE(vemtic::test::WriteFile(file, "login_word_0=other0\nlogin_word_1=other1\n"));
    ::chmod(file.c_str(), c.mode);
    SharedClock clock;
    vemtic::ScopedClock use(clock);
    Emulation e(env);
    e.StartThread();
    RestartMonitorEmulation(e.handle);
    ASSERT_TRUE(e.sink.WaitFor(c.expected.size(), 2000));
    EXPECT_EQ(e.sink.Text(), c.expected);
  }
}

TEST(TerminalThread, LoginWordIsMaskedInTheTraceAndTheLog) {
  Running r;
  const std::string trace = r.env.root.path() + "/trace.txt";
  ASSERT_EQ(r.e.Private().Configure("data_file", trace), 0u);
  Capture capture(Severity::verbose);
  r.Send("\r\nLAN1 login: ");
  ASSERT_TRUE(r.e.sink.WaitFor(kLogin0.size(), 2000));
  Controller()->Reply("ok");
  ASSERT_TRUE(r.e.sink.WaitFor(kLogin0.size() + 2, 2000));
  r.e.StopThread();
  const std::string text = vemtic::test::ReadFile(trace);
  EXPECT_NE(text.find("DLL2M> sx\\x0d********\\x0d"), std::string::npos) << text;
  EXPECT_NE(text.find("DLL2M> ok"), std::string::npos) << text;
  EXPECT_EQ(text.find("pfjgijrx"), std::string::npos) << text;
  EXPECT_TRUE(capture.Contains(Severity::debug, "restart terminal send login ********"));
  for (const auto& record : capture.Records()) EXPECT_EQ(record.message.find("pfjg"), std::string::npos);
}

// What the host's data callback receives, as the engine interface hands it over.
std::mutex g_host_lock;
std::string g_host_received;
void CollectForHost(char* data, uint32_t size) {
  std::lock_guard<std::mutex> hold(g_host_lock);
  g_host_received.append(data, size);
}

// The engine interface's data handler logs what goes to the master at debug level: the login
// word is masked there as in the trace, the host still gets it in full.
TEST(TerminalThread, LoginWordIsMaskedInTheDataHandlersLine) {
  Running r;
  {
    std::lock_guard<std::mutex> hold(g_host_lock);
    g_host_received.clear();
  }
  ASSERT_EQ(SetMonitorEmulationDataReceiveCallback(r.e.handle, CollectForHost), 0u);
  Capture capture(Severity::debug);
  r.Send("\r\nLAN1 login: ");
  ASSERT_TRUE(Emulation::WaitUntil([] {
    std::lock_guard<std::mutex> hold(g_host_lock);
    return g_host_received.size() >= kLogin0.size();
  }));
  r.e.StopThread();
  {
    std::lock_guard<std::mutex> hold(g_host_lock);
    EXPECT_EQ(g_host_received.substr(0, kLogin0.size()), kLogin0);
  }
  EXPECT_TRUE(capture.Contains(Severity::debug, "size=12; data=sx\\x0d********\\x0d"));
  for (const auto& record : capture.Records()) EXPECT_EQ(record.message.find("pfjg"), std::string::npos) << record.message;
  ASSERT_EQ(SetMonitorEmulationDataReceiveCallback(r.e.handle, nullptr), 0u);
}

TEST(TerminalThread, InputTimeOutLogsInAgain) {
  Running r;
  r.e.Private().Configure("reconnect_timeout", "3000");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(r.e.sink.Text(), "");
  Capture capture;
  r.clock.AdvanceMs(1001);
  ASSERT_TRUE(r.e.sink.WaitFor(kLogin0.size(), 2000));
  EXPECT_TRUE(capture.Contains(Severity::warning, "data in timeout (1000) occured"));

  // Data walks the state to CONNECTED; beyond it the reconnect time-out counts.
  r.Send("x");
  r.Settle(1);
  EXPECT_EQ(sysstate_get(), SYSSTATE_CONNECTED);
  ASSERT_EQ(sysstate_set(SYSSTATE_DATA_RECEIVED), 0u);
  r.clock.AdvanceMs(2000);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(r.e.sink.Text(), kLogin0);
  r.clock.AdvanceMs(1001);
  ASSERT_TRUE(r.e.sink.WaitFor(2 * kLogin0.size(), 2000));
  EXPECT_TRUE(capture.Contains(Severity::warning, "data in timeout (3000) occured"));
}

TEST(TerminalThread, NoTimeOutLoginStandaloneOrInTheWnxTerminal) {
  for (const char* how : {"standalone", "wnx"}) {
    SCOPED_TRACE(how);
    Running r;
    if (std::string(how) == "standalone") {
      ASSERT_EQ(r.e.Private().Configure("standalone", "1"), 0u);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      sysstate_reset();
    } else {
      Controller()->SetMode(12);
    }
    r.clock.AdvanceMs(5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(r.e.sink.Text(), "");
  }
}

// Counts frames of either kind.
struct FrameCounter : PostScript::FrameRenderedCallbackHandler {
  std::atomic<int> frames{0};
  uint32_t OnRgbFrameRendered(uint32_t*, uint32_t, uint32_t) override {
    ++frames;
    return 0;
  }
  uint32_t OnLegacyFrameRendered(uint8_t*, uint32_t, uint32_t) override {
    ++frames;
    return 0;
  }
};

TEST(TerminalThread, RedrawIsPacedToAtLeast250MsOutsidePsRun) {
  Environment env;
  SharedClock clock;
  vemtic::ScopedClock use(clock);
  Emulation e(env, 0, 2);
  FrameCounter counter;
  e.Container().SetCallbackHandler(&counter);
  e.Private().SetDeferredRenderingTimeout(50);
  e.StartThread();
  ASSERT_TRUE(Emulation::WaitUntil([&] { return e.Container().GetDeferredRenderingTimeout() == 250; }));
  ASSERT_TRUE(Emulation::WaitUntil([&] { return counter.frames.load() >= 1; }));
  const int first = counter.frames.load();
  clock.AdvanceMs(249);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(counter.frames.load(), first);
  clock.AdvanceMs(1);
  EXPECT_TRUE(Emulation::WaitUntil([&] { return counter.frames.load() > first; }));
  e.StopThread();
  e.Container().RemoveCallbackHandler(PostScript::CallbackHandlerKind::FrameRendered);
}

TEST(TerminalThread, ControllerRequests) {
  Running r;
  struct Case {
    uint32_t request;
    const char* call;
  };
  const Case cases[] = {{3, "select 8"}, {4, "port 1"}, {5, "port 2"}, {2, "options"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    RecordingTermCtrl* controller = Controller();
    const auto before = controller->Calls();
    controller->SetRequest(c.request);
    ASSERT_TRUE(Emulation::WaitUntil([&] { return controller->Calls().size() > before.size(); }));
    EXPECT_EQ(controller->Calls().back(), c.call);
    // A reinitialisation clears the request at its end, after its call.
    WaitForNextPass(*controller);
    EXPECT_EQ(controller->get_request(), 0u);
  }
  // A finished terminal loses its controller; the next pass makes a new one.
  Capture capture(Severity::debug);
  const int made = ControllersMade();
  Controller()->SetRequest(1);
  ASSERT_TRUE(Emulation::WaitUntil([&] { return ControllersMade() > made; }));
  EXPECT_TRUE(capture.Contains(Severity::debug, "new terminal controller"));
  EXPECT_EQ(Controller()->get_mode(), 2);
}

// The image built for a terminal's controller goes with that controller: terminals finished one
// after the other leave one image kept, the newest controller's.
TEST(TerminalThread, FinishedTerminalsLetGoOfTheirImage) {
  Running r;
  const size_t kept = monitor_image_kept_count();
  for (int k = 0; k < 3; ++k) {
    const int made = ControllersMade();
    Controller()->SetRequest(1);
    ASSERT_TRUE(Emulation::WaitUntil([&] { return ControllersMade() > made; }));
    WaitForNextPass(*Controller());
  }
  EXPECT_EQ(monitor_image_kept_count(), kept);
}

TEST(TerminalThread, ClosedPortsFinishTheTerminal) {
  Running r;
  const int made = ControllersMade();
  TerminalQueue queue;
  TerminalQueueRecord record{};
  record.msg_type = kTerminalClosed;
  queue.SendRaw(&record, sizeof record);
  ASSERT_TRUE(Emulation::WaitUntil([&] { return ControllersMade() > made; }));
  RestartMonitorEmulation(r.e.handle);
  ASSERT_TRUE(r.e.sink.WaitFor(2 * kLogin0.size(), 2000));  // one login for each
}

TEST(TerminalThread, RestartSelectsVt52AndClearsTheProjectName) {
  Running r;
  psd_set_project_name("sub", &r.e.Container());
  RestartMonitorEmulation(r.e.handle);
  ASSERT_TRUE(r.e.sink.WaitFor(kLogin0.size(), 2000));
  EXPECT_EQ(Controller()->Calls().back(), "select 2");
  EXPECT_EQ(psd_get_project_name(), "");
  EXPECT_TRUE(r.e.Private().IsRunning());
}

TEST(TerminalThread, KeysReachTheTerminalFromBothQueues) {
  Running r;
  SendKeyToMonitorEmulation(r.e.handle, 'k');
  mqd_t keyboard = msgQCreate("/qid_keyboard", 2, sizeof(TerminalQueueRecord), 0);
  TerminalQueueRecord record{};
  reinterpret_cast<uint8_t*>(&record)[0] = 'q';
  ASSERT_EQ(msgQSend(keyboard, &record, sizeof record, 200, 0), 0);
  mq_close(keyboard);
  ASSERT_TRUE(Emulation::WaitUntil([&] { return Controller()->Keys().size() == 2; }));
  const std::string keys = Controller()->Keys();
  EXPECT_NE(keys.find('k'), std::string::npos);
  EXPECT_NE(keys.find('q'), std::string::npos);
}

TEST(TerminalThread, DataWalksTheConnectionStatesAndRepliesGoToTheMaster) {
  Running r;
  const std::string trace = r.env.root.path() + "/trace.txt";
  r.e.Private().Configure("data_file", trace);
  EXPECT_EQ(sysstate_get(), SYSSTATE_INIT);
  r.Send("hello");
  r.Settle(5);
  EXPECT_EQ(Controller()->Received(), "hello");
  EXPECT_EQ(sysstate_get(), SYSSTATE_CONNECTED);
  Controller()->Reply(std::string("\x1b[0n", 4));
  ASSERT_TRUE(r.e.sink.WaitFor(4, 2000));
  EXPECT_EQ(r.e.sink.Text(), "\x1b[0n");
  EXPECT_NE(vemtic::test::ReadFile(trace).find(" DLL2M> \\x1b[0n\n"), std::string::npos);
}

TEST(TerminalThread, StopGivesUpAfterAboutOneSecond) {
  struct Blocking : VemticDll::MonitorEmulationDataCallbackHandler {
    std::atomic<bool> release{false};
    std::atomic<bool> entered{false};
    void OnDataTransmit(char*, uint32_t) override {
      entered.store(true);
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } blocking;
  Running r;
  r.e.Private().SetCallbackHandler(&blocking);
  RestartMonitorEmulation(r.e.handle);
  ASSERT_TRUE(Emulation::WaitUntil([&] { return blocking.entered.load(); }));
  Capture capture;
  // The stop's pauses pass on a stepping clock (the terminal thread, held in the callback, reads
  // no time meanwhile): twenty checks 50 ms apart, then the last settling pause.
  using Wait = vemtic::test::SteppingClock::Wait;
  vemtic::test::SteppingClock stepping;
  const int64_t start_ns = stepping.MonotonicNs();
  vemtic::SetClock(&stepping);
  const errorcode_t rc = StopMonitorEmulation(r.e.handle);
  vemtic::SetClock(&r.clock);
  EXPECT_EQ(rc, 0x43000037u);
  std::vector<Wait> expected(20, Wait{50, false});
  expected.push_back(Wait{100, false});
  EXPECT_EQ(stepping.Waits(), expected);
  EXPECT_EQ(stepping.MonotonicNs() - start_ns, int64_t{1100} * 1000000);
  EXPECT_TRUE(capture.Contains(Severity::error, "Terminal task did not response to stop request: rc=0x43000037"));
  blocking.release.store(true);
  ASSERT_TRUE(Emulation::WaitUntil([&] { return !r.e.Private().IsRunning(); }));
  r.e.Private().SetCallbackHandler(&r.e.sink);
}

TEST(TerminalThread, StopLeavesPsOnlineMode) {
  struct Online : PsOnlineTerminal {
    std::atomic<int> left{0};
    int32_t restart_lists(int32_t) override { return 0; }
    void leave() override { ++left; }
  } online;
  Running r;
  r.e.Container().SetPsOnline(&online);
  r.e.StopThread();
  EXPECT_EQ(online.left.load(), 1);
  r.e.Container().SetPsOnline(nullptr);
}

// The project is stopped by the caller of Restart and Stop before their request waits in the
// queue (here no terminal thread takes it at all).
TEST(TerminalThread, RestartAndStopEndTheProjectBeforeTheirRequest) {
  Environment env;
  Emulation e(env);
  TerminalQueue queue;
  ASSERT_TRUE(vemtic::test::WriteFile(env.project() + "/vemprj.ps", "%!PS\n/n 0 def\n%?use GLO\n%?type DINT\n{ /n n 1 add def copypage } loop\n"));
  const struct {
    const char* name;
    errorcode_t (MonitorEmulationPrivate::*call)();
    uint32_t kind;
  } cases[] = {{"restart", &MonitorEmulationPrivate::Restart, kTerminalRestart},
               {"stop", &MonitorEmulationPrivate::Stop, kTerminalStop}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(PreparePSMode_MonitorEmulation(&e.Container(), true), 0u);
    ASSERT_TRUE(prepare_task_running(&e.Container()));
    // The interpreter takes stop requests once its loop runs (one asked for earlier is dropped
    // when the loop starts): the count, kept from the last run, moves again.
    CPSVars* vars = e.Container().GetRuntimeVariables();
    ASSERT_NE(vars, nullptr);
    const int n = vars->FindIndex("n");
    ASSERT_GE(n, 0);
    vars->SetInteger(n, 0);
    ASSERT_TRUE(Emulation::WaitUntil([&] { return vars->GetInteger(n) > 0; }));
    EXPECT_EQ((e.Private().*c.call)(), 0u);
    EXPECT_FALSE(prepare_task_running(&e.Container()));
    const auto records = queue.Drain();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].msg_type, c.kind);
  }
}

namespace online_leave {

std::atomic<int> g_stops{0};  // the terminal thread counts, the test reads
errorcode_t Prepare(RuntimeContainer*) { return 0; }
void Stop(RuntimeContainer*) { ++g_stops; }
void NoCameras() {}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

size_t Logouts(const std::string& text) { return Count(text, "\x1bLO"); }

// The PS-online terminal starts its project at once and stops it by counting.
struct ProjectStandIn {
  ProjectStandIn() {
    PsOnlineProject project;
    project.prepare = &Prepare;
    project.stop = &online_leave::Stop;
    project.stop_cameras = &NoCameras;
    psonline_set_project(project);
  }
  ~ProjectStandIn() { psonline_set_project(PsOnlineProject{}); }
};

// A running emulation with the real terminal controller and terminals.
struct RealTerminals {
  Environment env;
  const bool real = (env.terminals = MonitorTerminalFactory{}, true);
  SharedClock clock;
  vemtic::ScopedClock use{clock};
  Emulation e{env};
  RealTerminals() { e.StartThread(); }
};

void Send(MonitorEmulationHandle handle, const std::string& bytes) {
  SendDataToMonitorEmulation(handle, reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())),
                             static_cast<uint32_t>(bytes.size()));
}

}  // namespace online_leave

// Every way out of PS online mode ends it once: a restart (a lost connection) and the master's
// ex, each followed by the stop of the emulation, and the stop alone. The project is stopped
// once, the master gets one logout (none after its own ex) and the terminal's colour scheme
// comes back.
TEST(TerminalThread, EveryWayOutOfPsOnlineLeavesItOnce) {
  using namespace online_leave;
  ProjectStandIn stand_in;
  enum class Way { kRestart, kEx, kStop };
  const struct {
    const char* name;
    Way way;
  } cases[] = {{"restart", Way::kRestart}, {"ex", Way::kEx}, {"stop", Way::kStop}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_stops = 0;
    RealTerminals r;
    Emulation& e = r.e;
    const auto send = [&e](const std::string& bytes) { online_leave::Send(e.handle, bytes); };
    send("\x1b%!8");
    ASSERT_TRUE(Emulation::WaitUntil([] {
      psonline* terminal = psonline_registered_terminal();
      return terminal && terminal->entered();
    }));
    EXPECT_EQ(graph_uses_palette256(), 1u);
    psonline* terminal = psonline_registered_terminal();
    switch (c.way) {
      case Way::kRestart:
        RestartMonitorEmulation(e.handle);
        break;
      case Way::kEx:
        send("\x1b" "ex\r");
        break;
      case Way::kStop:
        e.StopThread();
        break;
    }
    const size_t logouts = c.way == Way::kEx ? 0 : 1;
    ASSERT_TRUE(Emulation::WaitUntil(
        [&] { return !terminal->entered() && g_stops == 1 && Logouts(e.sink.Text()) == logouts; }))
        << e.sink.Text();
    e.StopThread();
    EXPECT_EQ(g_stops.load(), 1);
    EXPECT_EQ(Logouts(e.sink.Text()), logouts) << e.sink.Text();
    EXPECT_EQ(graph_uses_palette256(), 0u);
  }
}

namespace held {

// A data handler that holds the terminal thread in its first send until released, as a send to
// a master that does not read would.
struct Gate : VemticDll::MonitorEmulationDataCallbackHandler {
  std::atomic<bool> release{false};
  std::atomic<bool> entered{false};
  std::mutex lock;
  std::string text;
  void OnDataTransmit(char* data, uint32_t size) override {
    entered.store(true);
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> hold(lock);
    text.append(data, size);
  }
  std::string Text() {
    std::lock_guard<std::mutex> hold(lock);
    return text;
  }
};

struct GateFirst {
  Gate gate;  // outlives the running emulation
};

// A running emulation whose thread is held in the gate after answering the master's prompt.
struct Held : GateFirst, Running {
  Held() {
    e.Private().SetCallbackHandler(&gate);
    Send("LAN1 login: ");
    EXPECT_TRUE(Emulation::WaitUntil([&] { return gate.entered.load(); }));
  }
  ~Held() { gate.release.store(true); }
};

std::string Pattern(size_t size, int seed) {
  std::string data(size, '\0');
  for (size_t k = 0; k < size; ++k) data[k] = static_cast<char>('a' + (k * 7 + static_cast<size_t>(seed)) % 26);
  return data;
}

}  // namespace held

// A master that sends far more than the queue holds while the terminal is held: the link's
// reader waits for room instead of dropping, and every byte reaches the terminal in order.
TEST(TerminalThread, AFloodWhileTheTerminalIsHeldLosesNoByte) {
  held::Held r;
  const std::string flood = held::Pattern(100 * kTerminalChunk + 123, 1);
  std::atomic<uint32_t> result{0xFFFFFFFFu};
  std::thread reader([&] {
    uint32_t rc = 0;
    for (size_t at = 0; at < flood.size(); at += 4096) {
      const std::string block = flood.substr(at, 4096);
      rc |= SendDataToMonitorEmulation(r.e.handle, reinterpret_cast<uint8_t*>(const_cast<char*>(block.data())),
                                       static_cast<uint32_t>(block.size()));
    }
    result.store(rc);
  });
  // Held for longer than a record used to wait before it was dropped.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  r.gate.release.store(true);
  reader.join();
  EXPECT_EQ(result.load(), 0u);
  ASSERT_TRUE(Emulation::WaitUntil([&] { return Controller()->Received().size() >= 12 + flood.size(); }, 10000))
      << Controller()->Received().size();
  EXPECT_TRUE(Controller()->Received() == "LAN1 login: " + flood);
  EXPECT_EQ(r.e.Private().LostDataBytes(), 0u);
}

// Without a thread to drain the queue the bytes that do not fit are lost: counted, logged as a
// warning and reported to the caller; the thread, once it runs, logs in again.
TEST(TerminalThread, BytesThatCannotBeQueuedAreCountedReportedAndLogInAgain) {
  Environment env;
  SharedClock clock;
  vemtic::ScopedClock use(clock);
  Emulation e(env);
  const std::string fits = held::Pattern(10 * kTerminalChunk, 2);
  Capture capture;
  EXPECT_EQ(SendDataToMonitorEmulation(e.handle, reinterpret_cast<uint8_t*>(const_cast<char*>(fits.data())),
                                       static_cast<uint32_t>(fits.size())),
            0u);
  std::string more = "lost";
  EXPECT_EQ(SendDataToMonitorEmulation(e.handle, reinterpret_cast<uint8_t*>(more.data()), 4), kTerminalDataLost);
  EXPECT_EQ(e.Private().LostDataBytes(), 4u);
  EXPECT_EQ(capture.Count(Severity::warning, "master data lost: 4 bytes could not be queued"), 1u);
  e.StartThread();
  ASSERT_TRUE(e.sink.WaitFor(kLogin0.size(), 3000));
  EXPECT_EQ(e.sink.Text().substr(0, kLogin0.size()), kLogin0);
}

// A restart (the master's connection ended) discards what was queued for that connection; the
// next connection's bytes come after the restart's login and are handled.
TEST(TerminalThread, ARestartDiscardsTheInputQueuedForTheEndedConnection) {
  held::Held r;
  const std::string old_input = "\x1b[6n" + held::Pattern(5 * kTerminalChunk, 3);
  r.Send(old_input);
  RestartMonitorEmulation(r.e.handle);
  r.Send("new connection");
  r.gate.release.store(true);
  ASSERT_TRUE(Emulation::WaitUntil([&] { return Controller()->Received().find("new connection") != std::string::npos; }));
  EXPECT_EQ(Controller()->Received(), "LAN1 login: new connection");
  // The prompt's login, then the restart's.
  ASSERT_TRUE(Emulation::WaitUntil([&] { return r.gate.Text().size() >= 2 * kLogin0.size(); }));
  EXPECT_EQ(r.gate.Text(), kLogin0 + kLogin0);
  EXPECT_EQ(Controller()->Calls().back(), "select 2");
}

// Answers the terminal had not yet sent when the connection ended are not sent on the next one:
// after the restart only its login goes out.
TEST(TerminalThread, ARestartDiscardsTheOutputPendingForTheEndedConnection) {
  struct Held : held::GateFirst, Running {
  } r;
  r.e.Private().SetCallbackHandler(&r.gate);
  ASSERT_TRUE(Emulation::WaitUntil([] { return Controller() != nullptr; }));
  // More than one pass sends: the rest waits in the output while the first part is held.
  Controller()->Reply(std::string(3 * kTerminalChunk, 'a'));
  ASSERT_TRUE(Emulation::WaitUntil([&] { return r.gate.entered.load(); }));
  RestartMonitorEmulation(r.e.handle);
  r.gate.release.store(true);
  ASSERT_TRUE(Emulation::WaitUntil([&] { return r.gate.Text().find(kLogin0) != std::string::npos; }));
  EXPECT_EQ(r.gate.Text(), std::string(kTerminalChunk, 'a') + kLogin0);
}

// Restart and stop reach a thread whose queue is full: they do not wait for room and are not
// dropped with the data.
TEST(TerminalThread, RestartAndStopReachAThreadWhoseQueueIsFull) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stop" : "restart");
    held::Held r;
    TerminalQueue queue;
    TerminalQueueRecord record{};
    record.msg_type = kTerminalData;
    record.msg_data_size = 1;
    record.msg_data[0] = 'x';
    while (msgQSend(queue.q, &record, sizeof record, 0, 0) == 0) {
    }
    std::atomic<uint32_t> stopped{1};
    std::thread caller([&] {
      if (stop) {
        stopped.store(StopMonitorEmulation(r.e.handle));
      } else {
        RestartMonitorEmulation(r.e.handle);
      }
    });
    // Held for longer than a request used to wait for room before it was dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    r.gate.release.store(true);
    caller.join();
    if (stop) {
      EXPECT_EQ(stopped.load(), 0u);
      EXPECT_FALSE(r.e.Private().IsRunning());
    } else {
      ASSERT_TRUE(Emulation::WaitUntil([&] { return r.gate.Text().size() >= 2 * kLogin0.size(); }));
      EXPECT_EQ(r.gate.Text(), kLogin0 + kLogin0);
    }
  }
}

// The master may leave PS online mode with ex and come back: every session works until its own
// ex (the finish that ex asked for ends only its session).
TEST(TerminalThread, TwoPsOnlineSessionsInARowEachEndedByEx) {
  using namespace online_leave;
  ProjectStandIn stand_in;
  g_stops = 0;
  RealTerminals r;
  Emulation& e = r.e;
  for (size_t session = 1; session <= 2; ++session) {
    SCOPED_TRACE(session);
    online_leave::Send(e.handle, "\x1b%!8");
    ASSERT_TRUE(Emulation::WaitUntil([&] { return Count(e.sink.Text(), "\x1bLP") == session; }));
    // The session is open: it did not end with its login.
    psonline* terminal = psonline_registered_terminal();
    ASSERT_NE(terminal, nullptr);
    EXPECT_TRUE(terminal->entered());
    online_leave::Send(e.handle, "\x1b" "ex\r");
    ASSERT_TRUE(Emulation::WaitUntil([&] { return !terminal->entered() && g_stops == static_cast<int>(session); }));
  }
  e.StopThread();
  EXPECT_EQ(Logouts(e.sink.Text()), 0u) << e.sink.Text();
}

TEST(TerminalThread, MouseActionsByTheEmulationsOwnCodes) {
  Environment env;
  Emulation e(env);
  const struct {
    uint32_t action;
    uint32_t event;
  } cases[] = {{0, 513}, {1, 514}, {2, 515}, {7, 514}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    e.Container().ClearMouseQueue();
    EXPECT_EQ(e.Private().MouseAction(10, 40, c.action), 0u);
    bool_t valid = 0;
    int x = 0, y = 0;
    e.Container().GetMouseEvent(c.event, &valid, &x, &y);
    if (c.event == 515) {
      EXPECT_EQ(e.Container().GetPointerY(), 200);
    } else {
      ASSERT_TRUE(valid);
      EXPECT_EQ(x, 10);
      EXPECT_EQ(y, 200);
    }
  }
}

TEST(TerminalThread, RuntimeErrorIsShownInEveryPass) {
  Running r;
  r.e.Private().RuntimeError().SetPSRuntimeError(&r.e.Container(), 0x47000017, "division by zero", "", 7);
  auto* graphic = vemtic::display::GraphicController::Of(r.e.Container());
  ASSERT_NE(graphic, nullptr);
  ASSERT_TRUE(Emulation::WaitUntil([&] { return sysstate_get() == SYSSTATE_ALERT; }));
  // The terminal thread adds the screen's items one by one: wait for all three.
  ASSERT_TRUE(Emulation::WaitUntil([&] {
    const auto items = graphic->GetDownloadItems();
    return items.size() >= 3 && items[0].section == "Runtime error";
  }));
  const auto items = graphic->GetDownloadItems();
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[0].text, "division by zero");
  EXPECT_EQ(items[1].section, "    position");
  EXPECT_EQ(items[1].text.substr(0, 11), "tab=000007;");
  EXPECT_EQ(items[2].section, "    callstack");
}

}  // namespace
