// The view inside this process, on a private X server, with the project's UI description and a
// client of panelcfg's own service: what the value display builds, seen widget by widget.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "panelcfg_gui/gui_client.h"
#include "panelcfg_gui/handlers.h"
#include "panelcfg_gui/panelcfg_view.h"
#include "panelcfg_gui/version_info.h"
#include "panelcfg_gui/wiring.h"
#include "panelcfg_test/panelcfg_fixture.h"

// The toolkit, fonts and bus keep one-time data for the life of the process; by module name only,
// so our own code stays under the leak check.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n"
         "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango-1.0.so\nleak:libpangocairo-1.0.so\n"
         "leak:libpangoft2-1.0.so\nleak:libcairo.so\nleak:libharfbuzz.so\nleak:libfreetype.so\n"
         "leak:libatk-1.0.so\nleak:libX11.so\nleak:libgdk_pixbuf-2.0.so\nleak:libepoxy.so\n";
}

namespace panelcfg {
namespace {

namespace fs = std::filesystem;

// An Xvfb of this process's own on the first free display number from one that the process id
// picks, so test programs running side by side do not meet.
class XServer {
 public:
  XServer() {
    vemtic::ProcessCommandRunner runner;
    for (int n = 400 + ::getpid() % 2000, tries = 0; tries < 20 && pid_ < 0; ++n, ++tries) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      const int pid = runner.Start({"Xvfb", ":" + std::to_string(n), "-screen", "0", "800x480x24", "-nolisten", "tcp"});
      if (pid < 0) return;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!fs::exists(socket) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (fs::exists(socket)) {
        pid_ = pid;
        display_ = ":" + std::to_string(n);
      } else {
        Stop(pid);
      }
    }
  }
  ~XServer() {
    if (pid_ >= 0) Stop(pid_);
  }
  const std::string& display() const { return display_; }

 private:
  // The runner starts it as nobody's child of ours: ended, it is gone once its reaper took it.
  static void Stop(int pid) {
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  int pid_ = -1;
  std::string display_;
};

// Serves the main loop until `done` holds or `limit` has passed; whether `done` holds.
template <typename Done>
bool ServeUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    if (!Glib::MainContext::get_default()->iteration(false)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

class ViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new XServer;
    if (server_->display().empty()) return;
    ::setenv("DISPLAY", server_->display().c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus in this process
    ::unsetenv("WAYLAND_DISPLAY");
    gtk_ready_ = gtk_init_check(nullptr, nullptr);
    if (gtk_ready_) Gtk::Main::init_gtkmm_internals();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (!gtk_ready_) GTEST_SKIP() << "no X server for the toolkit";
    auto channel =
        grpc::CreateChannel("127.0.0.1:" + std::to_string(fixture_.port), grpc::InsecureChannelCredentials());
    channel->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(10));
    // The dialog's own deadline is a second; on a loaded machine the service may answer later, and
    // these cases are about what the view shows, not about the deadline.
    client_ = std::make_shared<PanelcfgClient>(channel, std::chrono::seconds(30));
    view_ = std::make_shared<PanelcfgView>(
        Gtk::Builder::create_from_file(std::string(PANELCFG_GUI_UI_DIR) + "/panelcfg_800x480.glade"));
  }

 public:
  // Saves the private X server's screen in the build tree for a person to look at, once the
  // loop has drawn what was just opened.
  static void Screenshot(const std::string& name) {
    ServeUntil([] { return false; }, std::chrono::milliseconds(300));
    fs::create_directories(PANELCFG_GUI_SCREENS);
    vemtic::ProcessCommandRunner().Run({"import", "-display", server_->display(), "-window", "root",
                                        std::string(PANELCFG_GUI_SCREENS) + "/view_" + name + ".png"},
                                       std::chrono::seconds(10));
  }

 protected:
  static XServer* server_;
  static bool gtk_ready_;
  test::ServiceFixture fixture_;
  std::shared_ptr<PanelcfgClient> client_;
  std::shared_ptr<PanelcfgView> view_;
};

XServer* ViewTest::server_ = nullptr;
bool ViewTest::gtk_ready_ = false;

struct Screen {
  int width;
  int label_width, label_height, button_size;
};

// Each showing rebuilds the grid from scratch: the same rows again, never a second set below.
TEST_F(ViewTest, UserDataGridIsRebuiltNotAppended) {
  const int count = client_->getUserDataCount();
  ASSERT_GE(count, 3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client_->setUserData(10 * (i + 1), static_cast<unsigned int>(i)));
  ASSERT_NE(view_->grid_user_data, nullptr);
  for (const Screen& screen : {Screen{800, 100, 50, 50}, Screen{1280, 150, 70, 70}}) {
    SCOPED_TRACE(screen.width);
    ASSERT_TRUE(fixture_.objects->legacy.setScreenWidth(screen.width));
    client_->refreshData();  // false: the fixture's display has no readable identity
    ASSERT_EQ(client_->getDisplayWidth(), screen.width);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      view_->show_user_data(client_);
      EXPECT_EQ(view_->grid_user_data->get_children().size(), static_cast<std::size_t>(2 * count));
      ASSERT_EQ(view_->user_data_labels.size(), static_cast<std::size_t>(count));
      ASSERT_EQ(view_->user_data_buttons.size(), static_cast<std::size_t>(count));
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view_->user_data_labels[i]->get_text(), "User Data " + std::to_string(i) + ":");
        EXPECT_EQ(view_->user_data_buttons[i]->get_label(), std::to_string(10 * (i + 1)));
        EXPECT_EQ(view_->grid_user_data->get_child_at(0, i), view_->user_data_labels[i]);
        EXPECT_EQ(view_->grid_user_data->get_child_at(1, i), view_->user_data_buttons[i]);
      }
      int width = 0;
      int height = 0;
      view_->user_data_labels[0]->get_size_request(width, height);
      EXPECT_EQ(width, screen.label_width);
      EXPECT_EQ(height, screen.label_height);
      view_->user_data_buttons[0]->get_size_request(width, height);
      EXPECT_EQ(width, screen.button_size);
      EXPECT_EQ(height, screen.button_size);
    }
  }
}

// A worker's result reaches the widgets through the main loop, and only while the view lives:
// one handed over after the view was released is dropped there.
TEST_F(ViewTest, ResultsReachTheViewOnlyWhileItLives) {
  std::weak_ptr<PanelcfgView> weak = view_;
  int applied = 0;
  PostToView(weak, [&applied](PanelcfgView&) { ++applied; });
  EXPECT_EQ(applied, 0);  // not on the worker's call
  EXPECT_TRUE(ServeUntil([&] { return applied == 1; }));

  // Camera 3 has no address: its worker shows "-" without running anything.
  ASSERT_NE(view_->camera_widgets[3].fpga_cam, nullptr);
  view_->get_camera_info(client_, 3);
  EXPECT_TRUE(ServeUntil([&] { return view_->camera_widgets[3].mac_cam->get_text() == "-"; }));
  EXPECT_EQ(view_->camera_widgets[3].fpga_cam->get_text(), "-");

  PostToView(weak, [&applied](PanelcfgView&) { ++applied; });
  view_->get_camera_info(client_, 3);
  view_.reset();
  ASSERT_TRUE(weak.expired());
  // The answers wait in the loop until after the release; serving it applies nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ServeUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(applied, 1);
}

// A program that runs until its caller calls it off: it records its call, tells the test that
// it runs, and answers "called off" once the run's cancel descriptor turns readable.
class ProgramRunningUntilCalledOff : public vemtic::CommandRunner {
 public:
  vemtic::CommandResult Run(const std::vector<std::string>& argv, std::chrono::milliseconds) override {
    return RunLines(argv, vemtic::RunOptions{});
  }
  int Start(const std::vector<std::string>&) override { return -1; }
  vemtic::CommandResult RunLines(const std::vector<std::string>& argv, const vemtic::RunOptions& options) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      calls_.push_back(argv);
      changed_.notify_all();
    }
    vemtic::CommandResult result;
    result.started = true;
    pollfd called_off{options.cancel_fd, POLLIN, 0};
    result.cancelled = options.cancel_fd >= 0 && ::poll(&called_off, 1, 20000) == 1;
    std::lock_guard<std::mutex> guard(lock_);
    cancelled_ += result.cancelled;
    return result;
  }
  bool WaitForCall() {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return !calls_.empty(); });
  }
  std::vector<std::vector<std::string>> Calls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  int Cancelled() const {
    std::lock_guard<std::mutex> guard(lock_);
    return cancelled_;
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::vector<std::string>> calls_;
  int cancelled_ = 0;
};

// Closing while a job runs: the stop kills the program the job runs, the job starts no further
// program and has returned when the stop returns; what it hands over later changes nothing.
TEST_F(ViewTest, ClosingWhileAJobRunsEndsIt) {
  ASSERT_TRUE(IsDottedIPv4(client_->getCameraIpAddress(1)));
  struct Case {
    const char* name;
    std::function<void(const std::shared_ptr<PanelcfgView>&)> start;
    const char* program;
  };
  const Case cases[] = {
      {"software page versions", [](const auto& view) { view->get_version_info(); }, "strings"},
      {"camera 1 details", [this](const auto& view) { view->get_camera_info(client_, 1); }, "qtx_camera2"},
      {"master ping",
       [](const auto& view) {
         view->master_ip_btn->set_label("127.0.0.1");
         on_ping_master_btn_clicked(view);
       },
       "ping"},
  };
  ASSERT_NE(view_->master_ip_btn, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = std::make_shared<PanelcfgView>(
        Gtk::Builder::create_from_file(std::string(PANELCFG_GUI_UI_DIR) + "/panelcfg_800x480.glade"));
    ProgramRunningUntilCalledOff runner;
    vemtic::SetCommandRunner(&runner);
    c.start(view);
    ASSERT_TRUE(runner.WaitForCall());
    EXPECT_EQ(view->jobs.Running(), 1u);
    view->jobs.StopAndJoin();
    EXPECT_EQ(view->jobs.Running(), 0u);
    vemtic::SetCommandRunner(&fixture_.commands);
    const auto calls = runner.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0][0].find(c.program), std::string::npos) << calls[0][0];
    EXPECT_EQ(runner.Cancelled(), 1);
    // Nothing more starts once the jobs stopped.
    view->get_version_info();
    view->get_camera_info(client_, 1);
    ServeUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(runner.Calls().size(), 1u);
  }
}

// The value handlers hand the control's value to the client and log their INFO line only when the
// client took it: panelcfg stored it, or it was unchanged.
TEST_F(ViewTest, ValueHandlersLogOnlyWhatTheClientTook) {
  ASSERT_NE(view_->brightness_scale, nullptr);
  ASSERT_NE(view_->camera_widgets[2].mirror_cam, nullptr);
  ASSERT_NE(view_->display_role_btn, nullptr);
  ASSERT_TRUE(client_->setDisplayRole("OPERATOR"));
  struct Case {
    const char* name;
    std::function<void()> act;
    std::string line;
  };
  const bool mirror = !client_->getCameraSAMirrorOn(2);
  const Case cases[] = {
      {"brightness 37.9 is 37",
       [&] {
         view_->brightness_scale->set_value(37.9);
         on_brightness_scale_value_changed(view_, client_);
       },
       "Brightness changed to: 37"},
      {"camera 2 mirror",
       [&] {
         view_->camera_widgets[2].mirror_cam->set_active(mirror);
         on_switch_mirror_cam_changed_mode(view_, client_, 2);
       },
       std::string("Camera[2]/mirror: ") + (mirror ? "1" : "0")},
      {"role row 0 is the default role",
       [&] {
         view_->display_role_btn->set_active_id("0");
         on_display_role_changed(client_, view_);
       },
       "Display Role changed to: default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vemtic::log::Capture log;
    c.act();
    EXPECT_TRUE(log.Contains(vemtic::log::Severity::info, c.line));
  }
  EXPECT_EQ(fixture_.objects->system.getBrightness(), 37);
  EXPECT_EQ(client_->getCameraSAMirrorOn(2), mirror);
  EXPECT_EQ(client_->getDisplayRole(), "DEFAULT");
  {
    SCOPED_TRACE("unchanged: taken, logged");
    vemtic::log::Capture log;
    on_brightness_scale_value_changed(view_, client_);
    EXPECT_TRUE(log.Contains(vemtic::log::Severity::info, "Brightness changed to: 37"));
  }
  // panelcfg goes away: nothing is taken, nothing logged as changed.
  fixture_.host.reset();
  vemtic::log::Capture log;
  view_->brightness_scale->set_value(55);
  on_brightness_scale_value_changed(view_, client_);
  view_->camera_widgets[2].mirror_cam->set_active(!mirror);
  on_switch_mirror_cam_changed_mode(view_, client_, 2);
  EXPECT_FALSE(log.Contains(vemtic::log::Severity::info, "Brightness changed to: "));
  EXPECT_FALSE(log.Contains(vemtic::log::Severity::info, "Camera[2]/mirror: "));
  EXPECT_EQ(client_->getDisplayBrightness(), 37);
}

// Answers the numeric keyboard each time it opens: notes the text it starts with, types `text` and
// ends it with `response`.
class Typist {
 public:
  explicit Typist(PanelcfgView& view) : view_(view) {
    connection_ = view.keyboard->signal_show().connect([this] {
      ++opened;
      shown = view_.input->get_text();
      Glib::signal_idle().connect_once([this] {
        if (opened == 1) ViewTest::Screenshot("keyboard");
        view_.input->set_text(text);
        view_.keyboard->response(response);
      });
    });
  }
  Typist(const Typist&) = delete;
  Typist& operator=(const Typist&) = delete;
  ~Typist() { connection_.disconnect(); }

  std::string text;
  int response = Gtk::RESPONSE_OK;
  int opened = 0;
  std::string shown;

 private:
  PanelcfgView& view_;
  sigc::connection connection_;
};

// How many handlers a button's "clicked" signal has: each found one is blocked so that the next
// search finds another, then all are unblocked again.
unsigned int ClickHandlers(Gtk::Button* button) {
  GObject* object = G_OBJECT(button->gobj());
  const guint clicked = g_signal_lookup("clicked", GTK_TYPE_BUTTON);
  const auto mask = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED);
  std::vector<gulong> found;
  while (const gulong id = g_signal_handler_find(object, mask, clicked, 0, nullptr, nullptr, nullptr)) {
    g_signal_handler_block(object, id);
    found.push_back(id);
  }
  for (const gulong id : found) g_signal_handler_unblock(object, id);
  return static_cast<unsigned int>(found.size());
}

// The keyboard editors: what each typed text sends and what its button shows afterwards.
TEST_F(ViewTest, KeyboardEditorsConvertAndShowTheTypedText) {
  ASSERT_NE(view_->keyboard, nullptr);
  ASSERT_NE(view_->input, nullptr);
  ASSERT_NE(view_->master_port_btn, nullptr);
  ASSERT_NE(view_->ip_address_btn, nullptr);
  view_->show_user_data(client_);
  ASSERT_GE(view_->user_data_buttons.size(), 2u);
  Gtk::Button* const user_data = view_->user_data_buttons[1];
  view_->master_port_btn->set_label("5012");
  view_->ip_address_btn->set_label("192.168.2.130");
  const auto port = [&] { on_master_port_btn_clicked(client_, view_); };
  const auto value = [&] { on_btn_user_data_nr_clicked(view_, client_, 1); };
  const auto address = [&] { on_ip_address_btn_clicked(client_, view_); };
  struct Case {
    const char* text;
    int response;
    std::function<void()> open;
    Gtk::Button* button;
    const char* shown;  // the button's label afterwards
  };
  const Case cases[] = {
      {"05012", Gtk::RESPONSE_OK, port, view_->master_port_btn, "5012"},
      {"12.5", Gtk::RESPONSE_OK, port, view_->master_port_btn, "12"},
      {"", Gtk::RESPONSE_OK, port, view_->master_port_btn, "invalid"},
      {"77", Gtk::RESPONSE_CANCEL, port, view_->master_port_btn, "invalid"},
      {"007", Gtk::RESPONSE_OK, value, user_data, "007"},
      {"", Gtk::RESPONSE_OK, value, user_data, "inv"},
      // A refused address: the client keeps panelcfg's value, so the same text is refused again.
      {"300.1.1.1", Gtk::RESPONSE_OK, address, view_->ip_address_btn, "invalid"},
      {"300.1.1.1", Gtk::RESPONSE_OK, address, view_->ip_address_btn, "invalid"},
  };
  Typist typist(*view_);
  vemtic::log::Capture log;
  int opened = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    const std::string before = c.button->get_label();
    typist.text = c.text;
    typist.response = c.response;
    c.open();
    EXPECT_EQ(typist.opened, ++opened);
    EXPECT_EQ(typist.shown, before);  // the keyboard starts from the button's text
    EXPECT_EQ(c.button->get_label(), c.shown);
    EXPECT_FALSE(view_->keyboard->get_visible());
  }
  EXPECT_EQ(fixture_.objects->legacy.getMasterPort(), 12);
  EXPECT_EQ(fixture_.objects->user_data.getUserData(1), 7);
  EXPECT_TRUE(log.Contains(vemtic::log::Severity::error, "Could not convert to integer! "));

  // The delete key: nothing on an empty entry, the last character otherwise.
  for (const auto& [text, left] : {std::pair<const char*, const char*>{"", ""}, {"192.168.2.5", "192.168.2."}}) {
    view_->input->set_text(text);
    remove_last_from_entry(view_->input);
    EXPECT_EQ(view_->input->get_text(), left);
  }

  // The user data window opened twice: each value's button has its one click handler, and a
  // click opens the keyboard.
  EXPECT_EQ(ClickHandlers(user_data), 0u);
  on_btn_user_data_clicked(view_, client_);
  EXPECT_EQ(ClickHandlers(user_data), 1u);
  Screenshot("user_data");
  on_btn_user_data_clicked(view_, client_);
  EXPECT_EQ(ClickHandlers(user_data), 1u);
  typist.text = "8";
  typist.response = Gtk::RESPONSE_OK;
  user_data->clicked();
  EXPECT_TRUE(ServeUntil([&] { return typist.opened == opened + 1; }));
  EXPECT_EQ(fixture_.objects->user_data.getUserData(1), 8);
}

// The software update question: "no" only closes it; "yes" sets the run level RECOVERY and
// reboots, unless panelcfg refuses the run level.
TEST_F(ViewTest, SoftwareUpdateModeRebootsOnlyWhenPanelcfgTookIt) {
  ASSERT_NE(view_->message, nullptr);
  const auto count = [&](const std::string& program) {
    std::size_t n = 0;
    for (const auto& call : fixture_.commands.Calls()) n += !call.empty() && call[0] == program;
    return n;
  };
  struct Case {
    const char* name;
    int response;
    bool panelcfg;
    std::size_t run_level_sets, reboots;
  };
  for (const Case& c : {Case{"no", Gtk::RESPONSE_CANCEL, true, 0, 0}, Case{"yes", Gtk::RESPONSE_OK, true, 1, 1},
                        Case{"yes, refused", Gtk::RESPONSE_OK, false, 1, 1}}) {
    SCOPED_TRACE(c.name);
    if (!c.panelcfg) fixture_.host.reset();
    view_->message->show();
    if (c.response == Gtk::RESPONSE_CANCEL) Screenshot("message");
    on_message_response(client_, view_->message, c.response);
    EXPECT_FALSE(view_->message->get_visible());
    EXPECT_EQ(count("fw_setenv"), c.run_level_sets);
    EXPECT_EQ(count("reboot"), c.reboots);
  }
}

// The delete button says "files deleted" only when the project folder was there, even empty;
// the cache goes either way.
TEST_F(ViewTest, FileDeletionSaysSoOnlyWhenTheProjectFolderWasThere) {
  ASSERT_NE(view_->delete_file_btn, nullptr);
  const std::string project = fixture_.root.path() + "/opt/postscript";
  const std::string cache = fixture_.root.path() + "/userdata/cache";
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present);
    view_->delete_file_btn->set_label("delete files");
    if (present) fs::create_directories(project);
    fs::create_directories(cache);
    on_delete_file_btn_clicked(view_->delete_file_btn);
    EXPECT_EQ(view_->delete_file_btn->get_label(), present ? "files deleted" : "delete files");
    EXPECT_FALSE(fs::exists(project));
    EXPECT_FALSE(fs::exists(cache));
  }
}

}  // namespace
}  // namespace panelcfg
