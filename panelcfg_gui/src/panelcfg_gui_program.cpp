/*
 * Runs the dialog from the command line to the final reboot. Version and help print and return
 * before anything is created. Otherwise the log, the client and the widgets are set up in that
 * order, and the loader thread starts with the application's startup signal and reports through a
 * dispatcher to the GTK thread. When the window closes, the background jobs and the loader are
 * ended before the display is rebooted; a UI that cannot be built returns 1 without a reboot.
 */
#include "panelcfg_gui/panelcfg_gui_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cxxopts.hpp>
#include <grpcpp/grpcpp.h>
#include <iostream>
#include <thread>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "panelcfg_gui/version_info.h"
#include "display_std_lib/version.h"
#include "panelcfg_gui/gui_client.h"
#include "panelcfg_gui/handlers.h"
#include "panelcfg_gui/panelcfg_view.h"
#include "panelcfg_gui/wiring.h"
#include "panelcfg_interface/panelcfg_endpoints.h"

namespace panelcfg {

namespace {

cxxopts::Options MakeOptions() {
  cxxopts::Options options("Panelcfg GUI", "Is the frontend of the Panelcfg");
  options.add_options()(
      "v,version", "Gets the version of this build can be called with [all|version|revision|buildtime|builddate]",
      cxxopts::value<std::string>()->default_value("all")->implicit_value("all"))("h,help", "Prints help")(
      "log_console", "log to console");
  return options;
}

// The parse result, or what a lenient second parse gives after the library refused the line.
cxxopts::ParseResult Parse(cxxopts::Options& options, const std::vector<std::string>& words) {
  // The pointers refer into words, which therefore must outlive the parsing.
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  const int argc = static_cast<int>(argv.size());
  try {
    return options.parse(argc, argv.data());
  } catch (const cxxopts::exceptions::exception& error) {
    std::cout << error.what() << "\n" << options.help();
  }
  // The first refusal has already printed its reason and the help. Unknown options are now
  // tolerated, so a stray word on the line does not keep the dialog from starting.
  options.allow_unrecognised_options();
  try {
    return options.parse(argc, argv.data());
  } catch (const cxxopts::exceptions::exception&) {
    // A malformed value: go on without options.
    return options.parse(1, argv.data());
  }
}

}  // namespace

// An option with an implicit value takes its value only when attached, so a separate word is
// joined to it: "-v revision" becomes "--version=revision". A "-v" at the end or before another
// option stays as it is and means "all".
std::vector<std::string> VersionValueJoined(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) {
    const std::string word = argv[i];
    const bool version = i > 0 && (word == "-v" || word == "--version");
    if (version && i + 1 < argc && argv[i + 1][0] != '-') {
      // The increment consumes the value word, so it is not copied a second time.
      words.push_back("--version=" + std::string(argv[++i]));
    } else {
      words.push_back(word);
    }
  }
  return words;
}

namespace {

void Reboot() {
  ::sync();
  const vemtic::CommandResult result = vemtic::Commands().Run({"reboot"}, kCommandTimeout);
  if (!result.ok()) VLOG_ERROR << "reboot failed: " << result.exit_code;
}

}  // namespace

int RunPanelcfgGui(int argc, char** argv) {
  // Version and help only print: they touch nothing, the log folder included.
  cxxopts::Options options = MakeOptions();
  const cxxopts::ParseResult parsed = Parse(options, VersionValueJoined(argc, argv));
  // The count is zero unless the option was on the line; its default value "all" does not raise
  // it.
  if (parsed.count("version")) {
    std::cout << GetVersionInformation(parsed["version"].as<std::string>()) << std::endl;
    return 0;
  }
  if (parsed.count("help")) {
    std::cout << options.help();
    return 0;
  }

  const std::string log_directory = GuiLogDirectory();
  struct stat info {};
  // mkdir creates only the last folder, so its parent must exist. A failure is reported and the
  // start goes on.
  if (::stat(log_directory.c_str(), &info) != 0 && ::mkdir(log_directory.c_str(), 0755) != 0) {
    std::cerr << "Could not create the log directory " << log_directory << std::endl;
  }
  vemtic::log::Config log_config;
  log_config.level = vemtic::log::Severity::info;
  log_config.file = log_file_path();
  log_config.max_file_size = 10485760;
  log_config.max_files = 10;
  log_config.console = parsed.count("log_console") > 0;
  vemtic::log::Init(log_config);

  auto client = std::make_shared<PanelcfgClient>(
      grpc::CreateChannel(PanelcfgClientAddress(), grpc::InsecureChannelCredentials()));
  // Needed before the UI is built, as it selects the files. Only exactly 1280 x 800 takes the
  // large set; 1280 x 720, for example, gets the 800x480 files.
  const bool large = client->getDisplayWidth() == 1280 && client->getDisplayHeight() == 800;

  Glib::RefPtr<Gtk::Application> application;
  Glib::RefPtr<Gtk::Builder> builder;
  std::shared_ptr<PanelcfgView> view;
  Glib::RefPtr<Gtk::CssProvider> css;
  try {
    // The application object comes first because gtkmm is initialised with it, and the builder and
    // the view depend on that.
    application = Gtk::Application::create(kGuiApplicationId);
    builder = Gtk::Builder::create_from_file(GuiUiFile(large));
    view = std::make_shared<PanelcfgView>(builder);
    css = Gtk::CssProvider::create();
    try {
      css->load_from_path(GuiStyleFile(large));
    } catch (const Glib::Error& error) {
      // The pages work without their styling.
      VLOG_ERROR << "Style sheet " << GuiStyleFile(large) << ": " << error.what();
    }
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  } catch (const Glib::FileError& error) {
    std::cerr << "Glib FileError: " << error.what() << std::endl;
    return 1;
  } catch (const Gtk::BuilderError& error) {
    std::cerr << "BuilderError: " << error.what() << std::endl;
    return 1;
  } catch (const Glib::Error& error) {
    std::cerr << "Error: " << error.what() << std::endl;
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "Error: " << error.what() << std::endl;
    return 1;
  }

  // Started after a failed start of the main program: without a window, rebooting would
  // only come back here.
  if (!view->window_main) {
    std::cerr << "Error: the UI description has no window_main" << std::endl;
    VLOG_ERROR << "The UI description " << GuiUiFile(large) << " has no window_main; no reboot.";
    return 1;
  }
  // Starts dark, which matches inverse mode off; the mode switch handler changes it later.
  view->window_main->get_settings()->property_gtk_application_prefer_dark_theme() = true;

  Gtk::Notebook* notebook = nullptr;
  try {
    builder->get_widget("panelcfg_tab", notebook);
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    notebook = nullptr;
  }

  // Runs on this thread before the window is shown, so a slow df delays the window by up to
  // kCommandTimeout.
  show_disk_space(view->space);

  // A dispatcher calls its slots in the thread that created it, so it has to be created here on
  // the GTK thread. The loader uses it by reference, so it must live until the join below.
  Glib::Dispatcher dispatcher;
  std::thread loader;
  application->signal_startup().connect(
      [&loader, client, view, &dispatcher] { start_loader_thread(loader, client, view, dispatcher); });
  dispatcher.connect([view, client] { on_configuration_loaded(view, client); });

  view->window_main->show_all();
  if (notebook) notebook->grab_focus();
  application->run(*view->window_main);

  // No job outlives the window: the programs still running are killed, their answers dropped.
  view->jobs.StopAndJoin();
  // Destroying a thread that is still joinable ends the program. The thread is not joinable if the
  // startup signal never came.
  if (loader.joinable()) loader.join();
  VLOG_INFO << "Main window closed: rebooting the display.";
  vemtic::log::Flush();
  Reboot();
  return 0;
}

}  // namespace panelcfg
