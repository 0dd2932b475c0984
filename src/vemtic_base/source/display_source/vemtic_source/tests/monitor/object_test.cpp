// The monitor emulation object, its configuration, the monitor functions and the tuples.
#include <gtest/gtest.h>
#include <mqueue.h>
#include <sys/stat.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <fstream>

#include <map>

#include "datetime/time_date.h"
#include "display_source/GraphicController.h"
#include "display_source/monitor_services.h"
#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "monitor_test/monitor_fixture.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/psd_sys_services.h"
#include "vemtic_source/ffs.h"
#include "vemtic_source/monitor_image.h"
#include "vemtic_source/rom_image.h"

using monitor_test::Answers;
using monitor_test::Emulation;
using monitor_test::Environment;
using vemtic::log::Capture;
using vemtic::log::Severity;

namespace {

// Initialising this constant registers the environment before main runs. GoogleTest takes
// ownership, so the pointer must not be deleted here.
const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

bool HasMessage(Environment& env, errorcode_t code) {
  for (const msg_record_t& r : env.messages->Records()) {
    if (r.code == code) return true;
  }
  return false;
}

// Opens without O_CREAT, so the probe cannot make the queue it looks for. A failure to open for
// another reason also counts as missing.
bool QueueExists(const std::string& name) {
  const mqd_t q = mq_open(vemtic::settings::QueueName(name).c_str(), O_RDONLY);
  if (q == static_cast<mqd_t>(-1)) return false;
  mq_close(q);
  return true;
}

// Answers the configuration keys from a table and records every write.
struct Configuration : PostScript::ConfigurationCallbackHandler {
  std::map<std::string, std::string> values;
  // A list rather than a map, because the tests compare the order of writes and repeated keys.
  std::vector<std::pair<std::string, std::string>> writes;
  void OnConfigurationRead(const char* key, char* buffer, uint32_t size) override {
    auto it = values.find(key);
    // An unknown key answers an empty text instead of leaving the buffer untouched; snprintf cuts
    // a long value to size and terminates it.
    std::snprintf(buffer, size, "%s", it == values.end() ? "" : it->second.c_str());
  }
  uint32_t OnConfigurationSet(const char* key, const char* value) override {
    writes.emplace_back(key, value);
    // The std::string makes this a comparison of the text, not of two pointers. Keys other than
    // download_install answer 0.
    return key == std::string("download_install") ? install_answer : 0;
  }
  uint32_t install_answer = 0;
};

TEST(MonitorObject, PanelWaitTriesTwentyTimesThenWorksWithDefaults) {
  struct Case {
    const char* name;
    bool flag;
    int32_t refresh;
    // Expected refreshData calls: one when the first succeeds, none while the flag file is
    // missing, and 20 when every try fails.
    int calls;
    bool message;
  };
  const Case cases[] = {
      {"ready", true, 0, 1, false},
      {"flag_missing", false, 0, 0, true},
      {"refresh_fails", true, 5, 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Environment env(c.flag);
    // Must follow Environment, whose constructor sets the refresh result back to 0.
    Answers().refresh_result.store(c.refresh);
    // The 20 x 250 ms wait passes on the test's clock.
    vemtic::ManualClock clock(1000000000LL);
    // The wait happens inside the emulation's constructor, so the manual clock has to be in place
    // before it; otherwise the test would really wait five seconds.
    vemtic::ScopedClock use(clock);
    Capture capture;
    {
      Emulation e(env);
      ASSERT_NE(e.handle, nullptr);
      EXPECT_EQ(Answers().refresh_calls.load(), c.calls);
      EXPECT_EQ(HasMessage(env, 0x410000a4), c.message);
      EXPECT_EQ(capture.Contains(Severity::error,
                                 "system information read process failed - continuing with default values"),
                c.message);
      // 20 x 250 ms x 1000000 gives 5000000000 ns, five seconds, on both failing paths; the ready
      // case must not wait at all. The clock's start value is taken off first.
      EXPECT_EQ(clock.MonotonicNs() - 1000000000LL, c.message ? 20 * 250 * 1000000LL : 0);
    }
  }
}

// Global because camera_init takes a plain function, which cannot capture a test's local; each
// test that reads it sets it to 0 first.
std::atomic<int> g_camera_inits{0};
errorcode_t CountCameraInit() {
  ++g_camera_inits;
  return 0;
}

TEST(MonitorObject, EveryEmulationStartsTheCameraClient) {
  Environment env;
  env.services->camera_init = &CountCameraInit;
  g_camera_inits.store(0);
  {
    // Ends before the second emulation is made, so a total of 2 shows that the start belongs to
    // the object and not to the process.
    Emulation first(env);
  }
  Emulation second(env);
  EXPECT_EQ(g_camera_inits.load(), 2);
}

// A host of the flat interface that registers only its camera and user-configuration clients:
// the emulation brings the display's graphic controller itself (terminal screens, the project's
// back-end) and keeps the services the host did register.
TEST(MonitorObject, AHostWithoutAGraphicControllerGetsTheDisplaysOwn) {
  Environment env;
  RuntimeContainerServices services = *env.services;
  services.graphic_controller = nullptr;
  services.camera_init = &CountCameraInit;
  // With no services in the environment, Emulation passes a null pointer, and the emulation has to
  // work from the registered set.
  env.services.reset();
  ps_register_container_services(services);
  g_camera_inits.store(0);
  {
    Emulation e(env);
    EXPECT_NE(vemtic::display::GraphicController::Of(e.Container()), nullptr);
    EXPECT_NE(e.Container().GetActiveBackend(), nullptr);
  }
  EXPECT_EQ(g_camera_inits.load(), 1);
  // The registered set itself has gained the graphic controller and still holds the host's camera
  // function.
  EXPECT_NE(ps_container_services().graphic_controller, nullptr);
  EXPECT_EQ(ps_container_services().camera_init, &CountCameraInit);
  // The registration is process-wide, so an empty set is put back for the tests that follow.
  ps_register_container_services(RuntimeContainerServices{});
}

TEST(MonitorObject, ReleaseNeedsItsKey) {
  Environment env;
  Emulation e(env);
  EXPECT_EQ(e.Private().GetDataHandler(), &e.sink);
  // Key 10007 is refused and must change nothing; 10008 is accepted and clears the data handler.
  // Release does not delete the object, which Emulation's destructor still does.
  EXPECT_EQ(e.Private().Release(10007), 0x470000a1u);
  EXPECT_EQ(e.Private().GetDataHandler(), &e.sink);
  EXPECT_EQ(e.Private().Release(10008), 0u);
  EXPECT_EQ(e.Private().GetDataHandler(), nullptr);
}

TEST(MonitorObject, HandlersAreStoredByTheirClasses) {
  // One object may fill several roles; it is registered with a single call and must then be found
  // as the audio handler.
  struct FrameAndAudio : PostScript::FrameRenderedCallbackHandler, PostScript::AudioCallbackHandler {
    void OnBeep(uint32_t, uint32_t, uint32_t) override {}
    void OnMultibeepStart(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void OnMultibeepStop(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
  } both;
  // A handler of the base class alone fits no role and is refused with the same code as a null
  // pointer.
  struct Other : PostScript::CallbackHandler {
  } other;
  Environment env;
  Emulation e(env);
  EXPECT_EQ(e.Private().SetCallbackHandler(&both), 0u);
  EXPECT_EQ(e.Container().GetAudioHandler(), &both);
  EXPECT_EQ(e.Private().SetCallbackHandler(nullptr), 0x470000a1u);
  EXPECT_EQ(e.Private().SetCallbackHandler(&other), 0x470000a1u);
}

// Nothing is configured here, so 100 and 2000 are the values an emulation has from construction.
// The inner scope ends the emulation, and the later checks look at what its destruction leaves
// behind.
TEST(MonitorObject, ConstructionRegistersTheAdaptersAndOpensTheQueues) {
  Environment env;
  {
    Emulation e(env);
    EXPECT_NE(e.Container().GetVariableHandler(), nullptr);
    EXPECT_NE(e.Container().GetInterpretErrorHandler(), nullptr);
    EXPECT_EQ(e.Container().GetDeferredRenderingTimeout(), 100);
    EXPECT_EQ(e.Private().GetReconnectTimeout(), 2000u);
    EXPECT_TRUE(QueueExists("/qid_terminal"));
    EXPECT_TRUE(QueueExists("/qid_keyboard"));
    EXPECT_TRUE(QueueExists("/qid_psonline_send"));
    EXPECT_TRUE(QueueExists("/qid_psonline_add_variables_external"));
    EXPECT_STREQ(GetMonitorEmulationStartFault(e.handle), "");
    EXPECT_NE(monitor_test::Controller(), nullptr);
    EXPECT_EQ(monitor_current_ps_container(), &e.Container());
  }
  EXPECT_EQ(monitor_current_ps_container(), nullptr);
  // Every user of the three queues is in this program: they go with the object instead of
  // staying behind in the user's queue memory.
  EXPECT_FALSE(QueueExists("/qid_terminal"));
  EXPECT_FALSE(QueueExists("/qid_keyboard"));
  EXPECT_FALSE(QueueExists("/qid_psonline_send"));
  EXPECT_FALSE(QueueExists("/qid_psonline_add_variables_external"));
}

TEST(MonitorObject, MissingQueuesAreReportedAndConstructionGoesOn) {
  Environment env;
  MonitorQueueDepths depths;
  // POSIX refuses a queue for 0 messages with EINVAL, the "Invalid argument" in the fault text
  // below. The external queue keeps a usable depth, so the failures are those of the other three.
  depths.terminal = 0;
  depths.keyboard = 0;
  depths.psonline_send = 0;
  depths.psonline_external = 8;
  // Replaces the depths Environment has just set, and must come before the emulation, whose
  // constructor creates the queues.
  monitor_set_queue_depths(depths);
  Capture capture;
  Emulation e(env);
  ASSERT_NE(e.handle, nullptr);
  for (const char* text : {"msgQCreate for qid_psonline_send failed", "msgQCreate for qid_terminal failed",
                           "msgQCreate for qid_keyboard failed"}) {
    EXPECT_TRUE(capture.Contains(Severity::error, text)) << text;
  }
  const auto records = env.messages->Records();
  std::vector<errorcode_t> codes;
  for (const msg_record_t& r : records) codes.push_back(r.code);
  // Only the presence of each code is checked, not the order in which they were reported.
  for (errorcode_t code : {0x4400013bu, 0x4100009du, 0x4100008au}) {
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << std::hex << code;
  }
  // The host learns why the emulation cannot work (the first queue that failed) and ends.
  EXPECT_EQ(std::string(GetMonitorEmulationStartFault(e.handle))
                .rfind("cannot make the POSIX queue \"/qid_psonline_send\" (0 messages of 96 bytes): Invalid argument", 0),
            0u)
      << GetMonitorEmulationStartFault(e.handle);
  // Producers drop their records; the terminal thread, which could never be told to stop,
  // does not start.
  EXPECT_EQ(e.Private().Keyboard('k'), 0u);
  // Runs on the test's own thread and must return by itself; a loop that did start would block the
  // test here.
  StartMonitorEmulation(e.handle);
  EXPECT_TRUE(capture.Contains(Severity::error, "CRITICAL: terminal queue is missing - Thread is stopped"));
  EXPECT_FALSE(e.Private().IsRunning());
}

// A flash file store that cannot make its cache folder is reported with its code, and the
// emulation still comes up with the project path as its download directory.
TEST(MonitorObject, AFileStoreThatCannotStartIsReportedAndConstructionGoesOn) {
  Environment env;
  // Below this root the cache folder's path is longer than the store takes.
  const std::string deep = env.root.path() + "/" + std::string(240, 'd');
  // 240 characters still fit one directory name on common file systems, where the limit is 255, so
  // the folder can be made although paths below it grow too long.
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((deep + "/tmp").c_str(), 0755), 0);
  // The new root lacks the flag file Environment wrote under the old one; without this copy
  // construction would go through the panel wait and report that as well.
  ASSERT_TRUE(vemtic::test::WriteFile(deep + "/tmp/panelcfg_is_ready", ""));
  vemtic::settings::SetRoot(deep);
  Capture capture;
  {
    Emulation e(env);
    ASSERT_NE(e.handle, nullptr);
    EXPECT_TRUE(capture.Contains(Severity::error, "ffs initialisation failed: rc=0x4b0000ac"));
    bool reported = false;
    for (const msg_record_t& r : env.messages->Records()) {
      // The code alone is not enough: the first info must carry the file store's own error.
      reported = reported || (r.code == 0x41000089 && vemtic::test::MessageStore::Info(r, 0) == kFfsBadPath);
    }
    EXPECT_TRUE(reported);
    EXPECT_EQ(ffs_download_dir(), env.project() + "/");
  }
  // The root is a global setting; it goes back once the emulation that used the deep one has
  // ended.
  vemtic::settings::SetRoot(env.root.path());
}

// The deepest queue is made only when the master starts PS online; a limit too low for it is
// found at construction, not in the middle of a session.
TEST(MonitorObject, TheExternalVariablesQueueIsCheckedAtConstruction) {
  Environment env;
  // Starts from the depths in force, so just the one queue is made to fail.
  MonitorQueueDepths depths = monitor_queue_depths();
  depths.psonline_external = 0;
  monitor_set_queue_depths(depths);
  Capture capture;
  Emulation e(env);
  const std::string fault = GetMonitorEmulationStartFault(e.handle);
  // rfind with position 0 can match only at the start, so a result of 0 means that the fault
  // begins with this text.
  EXPECT_EQ(fault.rfind("cannot make the POSIX queue \"/qid_psonline_add_variables_external\"", 0), 0u) << fault;
  EXPECT_TRUE(capture.Contains(Severity::error, "msgQCreate for qid_psonline_add_variables_external failed"));
  EXPECT_TRUE(HasMessage(env, 0x4400013b));
}

// The factory of a C++ host answers an emulation only when every queue could be made; an
// emulation that could not make one is deleted again and answered as its first fault.
TEST(MonitorFactory, AQueueThatCannotBeMadeAnswersItsCodeAndTextAndNoEmulation) {
  struct Case {
    const char* queue;
    // A pointer to member lets one loop body set a different queue's depth to 0 in each round.
    int MonitorQueueDepths::*depth;
    errorcode_t code;
  };
  // Both PS online queues answer the same code, so the fault text is what tells them apart.
  for (const Case& c : {Case{"qid_psonline_send", &MonitorQueueDepths::psonline_send, kPsoQueueCreate},
                        Case{"qid_terminal", &MonitorQueueDepths::terminal, kMonitorTerminalQueueFailed},
                        Case{"qid_keyboard", &MonitorQueueDepths::keyboard, kMonitorKeyboardQueueFailed},
                        Case{"qid_psonline_add_variables_external", &MonitorQueueDepths::psonline_external,
                             kPsoQueueCreate}}) {
    SCOPED_TRACE(c.queue);
    // A new environment in each round puts back the depth that the round before set to 0.
    Environment env;
    MonitorQueueDepths depths = monitor_queue_depths();
    depths.*c.depth = 0;
    monitor_set_queue_depths(depths);
    Capture capture;
    MonitorEmulationMade made =
        CreateMonitorEmulation(env.project().c_str(), 0, 320, 240, 1, 0, env.terminals, &*env.services);
    EXPECT_FALSE(made.emulation.ok());
    EXPECT_EQ(made.emulation.status(), vemtic::Status(c.code));
    EXPECT_EQ(made.fault.rfind("cannot make the POSIX queue \"/" + std::string(c.queue) + "\" (0 messages of ", 0), 0u)
        << made.fault;
    EXPECT_TRUE(capture.Contains(Severity::error, "msgQCreate for " + std::string(c.queue) + " failed"));
    // Nothing of the emulation stays behind: no queue, no current container.
    for (const char* name : {"/qid_terminal", "/qid_keyboard", "/qid_psonline_send",
                             "/qid_psonline_add_variables_external"}) {
      // The answer object is still alive at this point, so the queues must have gone inside the
      // factory and not with the answer.
      EXPECT_FALSE(QueueExists(name)) << name;
    }
    EXPECT_EQ(monitor_current_ps_container(), nullptr);
  }
}

TEST(MonitorFactory, AnEmulationWithAllItsQueuesIsAnswered) {
  Environment env;
  MonitorEmulationMade made =
      CreateMonitorEmulation(env.project().c_str(), 0, 320, 240, 1, 0, env.terminals, &*env.services);
  // Asserted rather than expected, because the lines below use the value.
  ASSERT_TRUE(made.emulation.ok()) << std::hex << made.emulation.status().code() << " " << made.fault;
  ASSERT_NE(made.emulation.value(), nullptr);
  EXPECT_EQ(made.fault, "");
  EXPECT_TRUE(QueueExists("/qid_terminal"));
  EXPECT_EQ(monitor_current_ps_container(), made.emulation.value()->Private().GetContainer());
  // Dropping the answer ends the emulation as a handle ends: its queues go with it.
  made.emulation.value().reset();
  EXPECT_FALSE(QueueExists("/qid_terminal"));
  EXPECT_EQ(monitor_current_ps_container(), nullptr);
}

TEST(MonitorFactory, AProjectPathThatCannotBeMadeAnswersABadArgument) {
  Environment env;
  // A regular file cannot contain a folder, so making "file/sub" fails whatever the user's rights
  // are.
  ASSERT_TRUE(vemtic::test::WriteFile(env.root.path() + "/file", "x"));
  MonitorEmulationMade made =
      CreateMonitorEmulation((env.root.path() + "/file/sub").c_str(), 0, 320, 240, 1, 0, env.terminals);
  EXPECT_FALSE(made.emulation.ok());
  EXPECT_EQ(made.emulation.status(), vemtic::Status(kApiBadArgument));
  // The fault text belongs to queues that could not be made; a bad argument is told by its status
  // alone.
  EXPECT_EQ(made.fault, "");
}

TEST(MonitorObject, SecondReinitKeepsTheControllerAndRenewsTheImage) {
  Environment env;
  int images = 0;
  errorcode_t image_rc = 0;  // what the image reading answers
  // Set before the emulation is built, since construction already reads the image once. The
  // captures are references, so the test can change image_rc later.
  env.terminals.init_image = [&](const std::string& dir, MonitorImageRecord* image) {
    EXPECT_EQ(dir, env.project());
    image->bytes[0] = static_cast<uint8_t>(++images);
    return image_rc;
  };
  Emulation e(env);
  RecordingTermCtrl* first = monitor_test::Controller();
  ASSERT_NE(first, nullptr);
  // Marks the controller: if ReinitTerminal replaced it or reset its mode, the 12 would be gone.
  first->SetMode(12);
  // The count runs on through the whole program, so this reading is the base for the comparison
  // after the reinit.
  const int made = monitor_test::ControllersMade();
  EXPECT_EQ(e.Private().ReinitTerminal(), 0u);
  EXPECT_EQ(monitor_test::ControllersMade(), made);  // the same controller, no new one
  EXPECT_EQ(first->get_mode(), 12);
  // One reading at construction and one in ReinitTerminal; the options are likewise set twice on
  // the one controller.
  EXPECT_EQ(images, 2);
  const auto calls = first->Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "options"), 2);

  image_rc = 0x4b000001u;
  // A failed image reading is passed on unchanged as the result of the reinit.
  EXPECT_EQ(e.Private().ReinitTerminal(), 0x4b000001u);
}

TEST(MonitorObject, LegacyColourTable) {
  // The null check needs no emulation: this call runs before an environment or a container exists.
  EXPECT_EQ(MonitorEmulationPrivate::GetLegacyColorTable(nullptr), 0x470000a1u);
  Environment env;
  Emulation e(env);
  uint32_t* table = nullptr;
  EXPECT_EQ(MonitorEmulationPrivate::GetLegacyColorTable(&table), 0u);
  EXPECT_NE(table, nullptr);
  EXPECT_EQ(e.Private().SetDefaults(), 0u);
}

TEST(MonitorObject, SetDefaultsTakesTheInverseModeOfTheUserConfiguration) {
  Environment env;
  Emulation e(env);
  // Changed after construction, so the 1 can only come from a fresh look at the user configuration
  // in SetDefaults, not from a value kept since then.
  Answers().inverse.store(1);
  EXPECT_EQ(e.Private().SetDefaults(), 0u);
  EXPECT_EQ(e.Container().GetInverseMode(), 1);
  Answers().inverse.store(0);
  e.Private().SetDefaults();
  EXPECT_EQ(e.Container().GetInverseMode(), 0);
}

// ---- Configure ----

TEST(MonitorConfigure, KeysValuesAndResults) {
  Environment env;
  Emulation e(env);
  const std::string trace = env.root.path() + "/trace.txt";
  const std::string role40(40, 'r');
  struct Case {
    std::string key;
    std::string value;
    uint32_t rc;
  };
  // The rows run in order on one emulation, and the checks after the loop see what the last
  // accepted row left. Result 0 does not mean that a value was taken: the unopenable trace file
  // and the timeout "soon" both answer 0, yet the first trace path and 5000 stay. Keys and state
  // names work in either case.
  const Case cases[] = {
      {"DATA_FILE", trace, 0},
      {"data_file", env.root.path() + "/missing/dir/trace", 0},  // cannot be opened: kept
      {"reconnect_timeout", "5000", 0},
      {"reconnect_timeout", "soon", 0},  // no number: kept
      {"font_file", "/usr/default/font/droidsans.ttf", 0},
      {"font_file", "/usr/default/font/droidsans.otf", 0x470000a1},
      {"display_role", role40, 0},
      {"connection_state", "sysstate_init", 0},
      {"connection_state", "SYSSTATE_CONNECTING", 0},
      {"window_handle", "17", 0},
      {"camera_compatibility_mode", "0", 0x470000a1},
      {"camera_compatibility_mode", "1", 0},
      {"no_such_key", "1", 0x470000a1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.value);
    EXPECT_EQ(e.Private().Configure(c.key, c.value), c.rc);
  }
  EXPECT_EQ(e.Private().GetTraceFile(), trace);
  EXPECT_EQ(e.Private().GetReconnectTimeout(), 5000u);
  EXPECT_EQ(e.Container().GetFontFile(), "/usr/default/font/droidsans.ttf");
  // The role of 40 characters is cut to its first 32, and the message pool takes the same
  // shortened name.
  EXPECT_EQ(std::string(e.Container().GetDisplayRole()), role40.substr(0, 32));
  EXPECT_EQ(std::string(e.Container().GetMessagePoolName()), role40.substr(0, 32));
  EXPECT_EQ(sysstate_get(), SYSSTATE_CONNECTING);
  // The stub started at -1 and the value "0" was refused, so the 1 comes from the second camera
  // row.
  EXPECT_EQ(Answers().camera_mode.load(), 1);
  // Through the engine interface, null texts are refused.
  EXPECT_EQ(ConfigureMonitorEmulation(e.handle, nullptr, "x"), 0x470000a1u);
}

// A project preparation that waits until the test lets it go, counting how many run at once.
struct SlowLink : PsMonitorLink {
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::atomic<int> calls{0};
  // Stays true once set, so calls that come after the release go straight through.
  std::atomic<bool> release{false};
  errorcode_t PreparePSMode(RuntimeContainer*, bool compile, bool standalone) override {
    EXPECT_TRUE(compile);
    EXPECT_TRUE(standalone);
    // fetch_add answers the count before the addition, so 1 is added to include this call: a call
    // that overlapped another would get 2.
    const int now = running.fetch_add(1) + 1;
    most.store(std::max(most.load(), now));
    // Counted before the wait, so the test can see that a preparation has begun while it is still
    // held.
    calls.fetch_add(1);
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    running.fetch_sub(1);
    return 0;
  }
};

TEST(MonitorConfigure, StandaloneStartsOneStartThreadAtATime) {
  // Declared before the environment and the emulation, so it is destroyed after both and a start
  // thread cannot outlive it.
  SlowLink link;
  Environment env;
  env.services->monitor_link = &link;
  Emulation e(env);
  // The value does not decide: "0" here and "x" below both start a preparation.
  EXPECT_EQ(e.Private().Configure("standalone", "0"), 0u);
  ASSERT_TRUE(Emulation::WaitUntil([&] { return link.calls.load() == 1; }));
  // The second request waits for the first thread instead of replacing it.
  std::thread second([&] { EXPECT_EQ(e.Private().Configure("use_external_variable_interface", "x"), 0u); });
  // Gives a wrong second start time to show itself; the count must still be 1 while the first
  // preparation is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(link.calls.load(), 1);
  link.release.store(true);
  second.join();
  ASSERT_TRUE(Emulation::WaitUntil([&] { return link.calls.load() == 2; }));
  // The highest number of preparations at once: 1 although two were requested, because the second
  // began after the first had ended.
  EXPECT_EQ(link.most.load(), 1);
  EXPECT_EQ(e.Container().GetExternalVariableInterface(), 1);

  // Both requests went to the terminal thread as kind 7.
  const mqd_t q = msgQCreate("/qid_terminal", 10, sizeof(TerminalQueueRecord), 0);
  TerminalQueueRecord record;
  int kinds = 0;
  // The terminal thread is not started in this test, so the records are still queued. With a
  // timeout of 0 the receive fails on an empty queue and ends the loop.
  while (msgQReceive(q, &record, sizeof record, 0) > 0) {
    EXPECT_EQ(record.msg_type, kTerminalStandalone);
    ++kinds;
  }
  // Closes just this descriptor; the queue itself remains for the emulation, which removes it at
  // its end.
  mq_close(q);
  EXPECT_EQ(kinds, 2);
}

// ---- tuples and monitor functions ----

TEST(MonitorTuples, ReadByIdWithAndWithoutHandler) {
  Environment env;
  Emulation e(env);
  struct Case {
    const char* name;
    bool handler;
    uint16_t id;
    uint16_t length;
    // The bytes expected from the start of the buffer; a closing 0xEE is the fill value and shows
    // that the read wrote no further.
    std::vector<uint8_t> bytes;
  };
  const std::vector<uint8_t> kSerial = {'S', 'N', '-', '4', '7', '1', '1', 0};
  // The reported length can differ from the bytes written: volume reports 8 but writes two, and
  // the serial number reports 7 and also writes a closing zero. In the display tuple the second
  // byte 0x11 joins colour inversion (0x01) and night shift (0x10), both "1" in the table. An
  // unknown id answers length 0 and success.
  const Case cases[] = {
      {"display_default", false, 128, 6, {100, 2, 0, 0, 0, 0, 0xEE}},
      {"display", true, 128, 6, {70, 0x11, 0, 0, 0, 0, 0xEE}},
      {"volume_default", false, 136, 8, {0, 100, 0xEE}},
      {"volume", true, 136, 8, {0, 55, 0xEE}},
      {"serial", false, 1, 7, kSerial},
      {"mac", false, 4096, 12, {'0', '0', '1', '1'}},
      {"129", false, 129, 2, {0, 0xEE}},
      {"131", false, 131, 4, {18, 5, 5, 0xEE}},
      {"132", false, 132, 4, {1, 0, 0xF0, 0xEE}},
      {"150", false, 150, 1, {0, 0xEE}},
      {"unknown", false, 999, 0, {0, 0xEE}},
  };
  Configuration config;
  config.values = {{"config_display_brightness", "70"},
                   {"config_display_colorinversion", "1"},
                   {"config_display_nightshift", "1"},
                   {"config_audio_mainvolume", "55"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.handler) {
      e.Container().SetCallbackHandler(&config);
    } else {
      // An earlier row may have registered the handler, and a default is answered only without it.
      e.Container().RemoveCallbackHandler(PostScript::CallbackHandlerKind::Configuration);
    }
    uint8_t data[64];
    std::memset(data, 0xEE, sizeof data);
    // A value no row expects, so a read that left the length alone would fail.
    uint16_t length = 77;
    EXPECT_EQ(tuple_read(0, c.id, data, 32, &length, nullptr, nullptr), 0u);
    EXPECT_EQ(length, c.length);
    for (size_t k = 0; k < c.bytes.size(); ++k) EXPECT_EQ(data[k], c.bytes[k]) << k;
  }
  // config is declared after the emulation and is destroyed first, so the container has to let go
  // of it here.
  e.Container().RemoveCallbackHandler(PostScript::CallbackHandlerKind::Configuration);
}

TEST(MonitorTuples, ReadsStayInsideTheCallersBuffer) {
  Environment env;
  Emulation e(env);
  uint8_t data[4];
  std::memset(data, 0xEE, sizeof data);
  uint16_t length = 0;
  // The display tuple has 6 bytes and the caller offers 2: the length reports the 2 that fit, and
  // the third byte keeps its fill.
  tuple_read(0, 128, data, 2, &length, nullptr, nullptr);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(data[2], 0xEE);
  tuple_read(0, 1, data, 3, &length, nullptr, nullptr);
  // Three characters fill the space given, leaving no room for a closing zero, so the text is
  // built with an explicit length.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 3), "SN-");
  EXPECT_EQ(data[3], 0xEE);
}

TEST(MonitorTuples, RoleTupleCopiesTheTextButReportsNoLength) {
  Environment env;
  Emulation e(env);
  e.Private().Configure("display_role", std::string(40, 'q'));
  uint8_t data[40] = {};
  // Starts at 9 so that the 0 below is seen to be written by the read.
  uint16_t length = 9;
  tuple_read(0, 155, data, 32, &length, nullptr, nullptr);
  EXPECT_EQ(length, 0u);
  // The role was cut from 40 to 32 characters, which fill the 32 bytes offered exactly. A caller
  // of this tuple cannot use the length to find the end of the text.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 32), std::string(32, 'q'));
  EXPECT_EQ(std::string(monitor_get_role_name()), std::string(32, 'q'));
}

TEST(MonitorTuples, WritesGoThroughTheHandler) {
  Environment env;
  Emulation e(env);
  Configuration config;
  e.Container().SetCallbackHandler(&config);
  // One tuple becomes three writes: 40 is the brightness, and 0x10 has the night shift bit set and
  // the inversion bit clear, which gives "0" and "1".
  const uint8_t display[2] = {40, 0x10};
  EXPECT_EQ(tuple_write(0, 128, display, 2, 0), 0u);
  // The volume stands in the second byte; the first does not appear in the writes.
  const uint8_t volume[2] = {0, 77};
  EXPECT_EQ(tuple_write(0, 136, volume, 2, 0), 0u);
  // An unknown id is accepted without a write, so the expected list has no entry for it.
  EXPECT_EQ(tuple_write(0, 999, volume, 2, 0), 0u);
  // Makes the last entry of the list, colour inversion "1".
  EXPECT_EQ(tuple_write_value(2, 1), 0u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"config_display_brightness", "40"}, {"config_display_colorinversion", "0"},
      {"config_display_nightshift", "1"},  {"config_audio_mainvolume", "77"},
      {"config_display_colorinversion", "1"}};
  EXPECT_EQ(config.writes, expected);
  uint32_t value = 0;
  // The handler looks its table up on each read, so a value changed after registration counts at
  // once.
  config.values["config_audio_mainvolume"] = "33";
  EXPECT_EQ(monitor_read_display_setting(136, &value), 0u);
  EXPECT_EQ(value, 33u);
  // The engine's system functions reach the same tuples.
  std::string text;
  EXPECT_EQ(ps_monitor_link(&e.Container()).tuple_read(80, &text), 0u);
  EXPECT_EQ(text, "HW-80");
  e.Container().RemoveCallbackHandler(PostScript::CallbackHandlerKind::Configuration);
  EXPECT_EQ(monitor_read_display_setting(1, &value), 0u);
  // Without a handler the read still succeeds and gives 100, replacing the 33 left from the read
  // before.
  EXPECT_EQ(value, 100u);
}

// A downloaded image's volume tuple (136: the volume in its third byte) sets the main volume
// through the monitor's host, as a tuple write of the master does.
TEST(MonitorTuples, ImageVolumeTupleReachesTheHandler) {
  Environment env;
  Emulation e(env);
  Configuration config;
  e.Container().SetCallbackHandler(&config);
  RomImage store(monitor_rom_image_host(&e.Container()));
  // The image form is one byte longer than the master's: 64 is at index 2, while tuple_write above
  // takes the volume from index 1.
  const uint8_t tuple[3] = {0, 0, 64};
  EXPECT_EQ(store.set_tuple(136, tuple, 3), 0u);
  const std::vector<std::pair<std::string, std::string>> expected = {{"config_audio_mainvolume", "64"}};
  EXPECT_EQ(config.writes, expected);
  e.Container().RemoveCallbackHandler(PostScript::CallbackHandlerKind::Configuration);
}

TEST(MonitorTuples, WriteWithoutRuntimeIsRefused) {
  Environment env;
  // A precondition of the test: a runtime left over from an earlier test would let the write below
  // through.
  ASSERT_EQ(RuntimeContainer::GetInstance(), nullptr);
  const uint8_t data[2] = {1, 2};
  EXPECT_EQ(tuple_write(0, 128, data, 2, 0), 0x470000e0u);
  // The pool name can be asked for without a runtime too and then answers "0".
  EXPECT_STREQ(monitor_get_message_pool(), "0");
}

TEST(MonitorFunctions, MessagePoolsTestSystemAndInstallation) {
  Environment env;
  Emulation e(env);
  Configuration config;
  e.Container().SetCallbackHandler(&config);
  // Setting the role also sets the message pool, which is the name the restore below has to bring
  // back after "morval".
  e.Private().Configure("display_role", "copilot");
  monitor_set_message_pool_morval();
  EXPECT_STREQ(monitor_get_message_pool(), "morval");
  monitor_restore_message_pool_cache();
  EXPECT_STREQ(monitor_get_message_pool(), "copilot");
  EXPECT_EQ(monitor_internal_testsystem(), 0u);
  EXPECT_EQ(monitor_download_install("/data/pkg.rpm"), 0u);
  // From here the handler refuses installations, to show that its answer reaches the caller
  // unchanged.
  config.install_answer = kInstallStepFailed;
  EXPECT_EQ(monitor_download_install("/data/bad.rpm"), kInstallStepFailed) << "the host's answer is the result";
  // The order counts: the watchdog is suspended before the display of the test system starts. The
  // failed installation is listed too, because the handler records a write before it answers.
  const std::vector<std::pair<std::string, std::string>> expected = {{"suspend_watchdog", "all"},
                                                                     {"testsys_display_start", "1"},
                                                                     {"download_install", "/data/pkg.rpm"},
                                                                     {"download_install", "/data/bad.rpm"}};
  EXPECT_EQ(config.writes, expected);
  EXPECT_EQ(monitor_is_pextal_type(), 0u);
  EXPECT_EQ(monitor_is_wnx_type(), 0u);
  e.Container().RemoveCallbackHandler(PostScript::CallbackHandlerKind::Configuration);
}

TEST(MonitorFunctions, RedrawDueSharesOneStamp) {
  Environment env;
  monitor_test::SharedClock clock;
  vemtic::ScopedClock use(clock);
  // Environment has reset the stamp, so the first request is due at once and sets it; the same
  // request repeated at the same time is not.
  EXPECT_TRUE(monitor_redraw_due(100));
  EXPECT_FALSE(monitor_redraw_due(100));
  clock.AdvanceMs(99);
  EXPECT_FALSE(monitor_redraw_due(100));
  clock.AdvanceMs(1);
  // 99 ms were too few and 100 are enough, so the limit itself counts as due. The refused request
  // at 99 ms did not move the stamp.
  EXPECT_TRUE(monitor_redraw_due(100));
  // During a data download the interval is at least 500 ms.
  for (sysstate_t s : {SYSSTATE_CONNECTING, SYSSTATE_CONNECTED, SYSSTATE_DATA_RECEIVED, SYSSTATE_DATA_DOWNLOAD}) {
    // Each step must be accepted, or the checks below would not run in the download state.
    ASSERT_EQ(sysstate_set(s), 0u);
  }
  clock.AdvanceMs(100);
  EXPECT_FALSE(monitor_redraw_due(100));
  clock.AdvanceMs(400);
  // Measured from the last redraw that was due: 100 ms is refused although the caller asked for
  // 100, and 100 + 400 reaches the 500.
  EXPECT_TRUE(monitor_redraw_due(100));
}

TEST(MonitorFunctions, ClockMessagesGoToTheClockService) {
  Environment env;
  const std::string port_file = env.root.path() + "/port";
  // The peer takes a free port and writes its number to a temporary file that it then renames, so
  // the test cannot read half a number. It exits with 3 if nothing arrives within five seconds;
  // otherwise it prints the size of the message.
  const std::string script =
      "import sys, zmq\n"
      "ctx = zmq.Context()\n"
      "s = ctx.socket(zmq.PULL)\n"
      "port = s.bind_to_random_port('tcp://127.0.0.1')\n"
      "open(sys.argv[1] + '.tmp', 'w').write(str(port))\n"
      "import os; os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"
      "if s.poll(5000) == 0: sys.exit(3)\n"
      "print(len(s.recv()))\n";
  vemtic::CommandResult result;
  // Run does not return until the script has ended, so it needs a thread of its own while the test
  // sends. result may be read only after the join.
  std::thread peer([&] {
    result = vemtic::Commands().Run({"/usr/bin/python3", "-c", script, port_file}, std::chrono::milliseconds(20000));
  });
  ASSERT_TRUE(Emulation::WaitUntil([&] { return !vemtic::test::ReadFile(port_file).empty(); }, 10000));
  // Set before the emulation is built, so that its connection goes to the port the peer chose.
  vemtic::settings::SetPort(62002, static_cast<uint16_t>(std::stoi(vemtic::test::ReadFile(port_file))));
  {
    Emulation e(env);
    // The connection is made in the background; a send before it is refused without waiting.
    EXPECT_TRUE(Emulation::WaitUntil([] { return send_zmq_time_msg("2026.12.17 18:00:00") >= 0; }, 10000));
    // Joined while the emulation is alive, so its connection stays open until the peer has
    // received the message or given up.
    peer.join();
  }
  vemtic::settings::SetPort(62002, 0);
  EXPECT_TRUE(result.ok()) << result.output;
  // Checks that something arrived, not its exact size or content.
  EXPECT_GT(std::atoi(result.output.c_str()), 0) << result.output;
}

}  // namespace
