/*
 * Turns what the user does on the pages into client settings, pings, file removal and texts. A
 * setting handler reads its widget, passes the value to the client and logs it only when the
 * client reports success. Pings run as background jobs, so the window stays usable, and their
 * results are posted back to the view; the disk space and license texts are read on the calling
 * thread. Widgets can be null when the UI description lacks them, so handlers test them before
 * use.
 */
#include "panelcfg_gui/handlers.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "panelcfg_gui/panelcfg_gui_program.h"
#include "panelcfg_gui/version_info.h"

namespace panelcfg {

namespace {

using vemtic::settings::SystemPath;

// Casting a double outside the int32_t range is undefined, so the limits are handled before the
// cast. 57.9 gives 57, -57.9 gives -57, 3e9 gives INT32_MAX, and NaN or an infinity gives 0.
int32_t Truncated(double value) {
  if (!std::isfinite(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);  // toward zero
}

std::string ActiveId(Gtk::ComboBox* combo) { return combo ? std::string(combo->get_active_id()) : std::string(); }

template <typename Widget>
bool Present(Widget* widget, const char* id) {
  if (!widget) VLOG_WARN << "Widget '" << id << "' is missing.";
  return widget != nullptr;
}

// With a negative camera the result goes to the label that the member pointer names; otherwise it
// goes to that camera page's result label and the member pointer is not used, so it may be null.
void Ping(const ViewHandle& view, const std::string& address, Gtk::Label* PanelcfgView::*result,
          int32_t camera = -1) {
  auto label = [camera, result](PanelcfgView& v) -> Gtk::Label* {
    if (camera < 0) return v.*result;
    if (camera >= static_cast<int32_t>(v.camera_widgets.size())) return nullptr;
    return v.camera_widgets[static_cast<std::size_t>(camera)].ping_cam_result;
  };
  if (Gtk::Label* shown = label(*view)) shown->set_text("WAIT...");
  // The job holds the view weakly and looks the label up again in the posted callback, so a ping
  // still running does not keep the view alive or carry a widget pointer across threads.
  std::weak_ptr<PanelcfgView> weak = view;
  const bool started = view->jobs.Start([weak, address, label](const BackgroundJobs::Stop& stop) {
    bool reached = false;
    // Only a plain dotted address reaches the command line. An empty label or other text skips the
    // program and ends as FAILED.
    if (IsDottedIPv4(address)) {
      vemtic::RunOptions options;
      options.timeout = kCommandTimeout;
      // Lets StopAndJoin end a running ping at once instead of waiting for it to finish or time
      // out.
      options.cancel_fd = stop.fd();
      reached = vemtic::Commands().RunLines({"ping", "-c2", address}, options).ok();
    }
    PostToView(weak, [label, reached](PanelcfgView& v) {
      if (Gtk::Label* shown = label(v)) shown->set_text(reached ? "OK" : "FAILED");
    });
  });
  // Start refuses jobs once stopping was requested. No callback will come then, so WAIT... has to
  // be replaced here.
  if (!started) {
    VLOG_WARN << "The ping of " << address << " did not start.";
    if (Gtk::Label* shown = label(*view)) shown->set_text("FAILED");
  }
}

std::string FileText(const std::string& path) { return LinesText(FileLines(path)); }

}  // namespace

void on_brightness_scale_value_changed(ViewHandle view, ClientHandle client) {
  if (!Present(view->brightness_scale, "brightness_scale")) return;
  const int32_t value = Truncated(view->brightness_scale->get_value());
  if (client->setDisplayBrightness(value)) VLOG_INFO << "Brightness changed to: " << value;
}

void on_volume_scale_value_changed(ViewHandle view, ClientHandle client) {
  if (!Present(view->volume_scale, "volume_scale")) return;
  const int32_t value = Truncated(view->volume_scale->get_value());
  if (client->setDisplayVolume(value)) VLOG_INFO << "Volume changed to: " << value;
}

namespace {

// One camera page switch handed to its setter.
template <typename Set>
void CameraSwitch(const ViewHandle& view, int32_t camera, Gtk::Switch* CameraPageWidgets::*member,
                  const char* what, Set set) {
  // The index is checked before the array access; the member pointer lets one body serve the
  // mirror, flip and on/off switches.
  if (camera < 0 || camera >= static_cast<int32_t>(view->camera_widgets.size())) return;
  Gtk::Switch* widget = view->camera_widgets[static_cast<std::size_t>(camera)].*member;
  if (!Present(widget, what)) return;
  const bool state = widget->get_active();
  if (set(camera, state)) VLOG_INFO << "Camera[" << camera << "]/" << what << ": " << (state ? 1 : 0);
}

}  // namespace

void on_switch_mirror_cam_changed_mode(ViewHandle view, ClientHandle client, int32_t camera) {
  CameraSwitch(view, camera, &CameraPageWidgets::mirror_cam, "mirror",
               [&](int32_t n, bool on) { return client->setCameraSAMirror(n, on); });
}

void on_switch_flip_cam_changed_mode(ViewHandle view, ClientHandle client, int32_t camera) {
  CameraSwitch(view, camera, &CameraPageWidgets::flip_cam, "flip",
               [&](int32_t n, bool on) { return client->setCameraSAFilp(n, on); });
}

void on_switch_on_off_cam_changed_mode(ViewHandle view, ClientHandle client, int32_t camera) {
  CameraSwitch(view, camera, &CameraPageWidgets::on_off_cam, "on_off",
               [&](int32_t n, bool on) { return client->setCameraSAOn(n, on); });
}

void on_contrast_changed(ViewHandle view, ClientHandle client, int32_t camera) {
  if (camera < 0 || camera >= static_cast<int32_t>(view->camera_widgets.size())) return;
  Gtk::SpinButton* spin = view->camera_widgets[static_cast<std::size_t>(camera)].contrast_cam;
  if (!Present(spin, "contrast_cam")) return;
  const int32_t value = Truncated(spin->get_value());
  // The contrast control feeds the client's camera brightness value, the same one
  // show_camera_config puts back into it.
  if (client->setCameraSABrightness(camera, value)) VLOG_INFO << "Camera[" << camera << "]/contrast: " << value;
}

void on_switch_changed_standalone_btn(ClientHandle client, ViewHandle view) {
  const std::string id = ActiveId(view->standalone_btn);
  if (client->setStandaloneMode(id)) VLOG_INFO << "Standalone mode changed to: " << id;
}

void on_graphic_engine_changed(ClientHandle client, ViewHandle view) {
  const std::string id = ActiveId(view->graphic_engine_btn);
  // The CAIRO row shows a configured CAIRO_CLIPPED: showing the configuration changes nothing.
  if (view->showing_configuration() && id == "CAIRO" && client->getGraphicsEngine() == "CAIRO_CLIPPED") return;
  // Outside the display phase a CAIRO choice does go to the client, even when CAIRO_CLIPPED is
  // configured.
  if (client->setGraphicsEngine(id)) VLOG_INFO << "Graphics engine changed to: " << id;
}

void on_screen_orientation_changed(ClientHandle client, ViewHandle view) {
  const std::string id = ActiveId(view->orientation_btn);
  if (client->setScreenOrientation(id)) VLOG_INFO << "Screen orientation changed to: " << id;
}

void on_display_role_changed(ClientHandle client, ViewHandle view) {
  std::string id = ActiveId(view->display_role_btn);
  // The default role's row has the id "0", while the client is given "default"; show_display_role
  // does the reverse mapping.
  if (id == "0") id = "default";
  if (!client->setDisplayRole(id)) return;
  VLOG_INFO << "Display Role changed to: " << id;
  // The address buttons are filled again from the client once it has accepted the role.
  view->show_network_config(client);
}

void on_switch_inverse_changed_mode(Gtk::Switch* mode_switch, ViewHandle view, ClientHandle client) {
  if (!Present(mode_switch, "mode_btn")) return;
  const bool state = mode_switch->get_active();
  const bool changed = client->setInverseMode(state);
  if (view->window_main) {
    // Inverse mode on means the light theme, off the dark one. The theme follows the switch even
    // when the client reports no change.
    view->window_main->get_settings()->property_gtk_application_prefer_dark_theme() = !state;
  }
  if (changed) VLOG_INFO << "Inverse mode changed to: " << (state ? 1 : 0);
}

void on_switch_changed_can_bluetooth(ViewHandle view, ClientHandle client, int32_t selector) {
  Gtk::Switch* const switches[] = {view->can1_switch, view->can2_switch, view->bluetooth_switch};
  // Selectors 1 and 2 are the CAN lines and pass straight to setCan, 3 is Bluetooth. The range is
  // checked first because selector - 1 indexes the array.
  if (selector < 1 || selector > 3 || !switches[selector - 1]) return;
  const bool state = switches[selector - 1]->get_active();
  const int flag = state ? 1 : 0;
  if (selector == 3) {
    if (client->setBluetooth(state)) VLOG_INFO << "Bluetooth changed to: " << flag;
  } else if (client->setCan(selector, state)) {
    VLOG_INFO << "Can" << selector << " changed to: " << flag;
  }
}

void on_message_response(ClientHandle client, Gtk::Dialog* dialog, int response) {
  if (response == Gtk::RESPONSE_CANCEL) {
    if (dialog) dialog->hide();
    return;
  }
  // Responses other than OK and CANCEL do nothing here, so the display is not restarted by them.
  if (response != Gtk::RESPONSE_OK) return;
  if (dialog) dialog->hide();
  // The run level has to be set before the reboot; if the client refuses it, no reboot follows.
  if (!client->setRunLevel("RECOVERY")) return;
  VLOG_INFO << "Set Display into Software update mode. Restarting...";
  // Written out now, because the reboot may end this process before buffered lines reach the file.
  vemtic::log::Flush();
  vemtic::Commands().Run({"reboot"}, kCommandTimeout);
}

void on_delete_file_btn_clicked(Gtk::Button* button) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::uintmax_t removed = fs::remove_all(SystemPath("/opt/postscript/"), error);
  // On an error remove_all returns the largest uintmax_t, which would pass the test for more than
  // zero below. Only the first folder's count decides whether the label changes.
  if (error || removed == static_cast<std::uintmax_t>(-1)) removed = 0;
  fs::remove_all(SystemPath("/userdata/cache"), error);
  ::sync();
  if (removed > 0 && button) button->set_label("files deleted");
}

void on_ping_ip_btn_clicked(ViewHandle view) {
  if (view->window_main) view->window_main->grab_focus();
  Ping(view, view->ip_address_btn ? std::string(view->ip_address_btn->get_label()) : std::string(),
       &PanelcfgView::ping_ip);
}

void on_ping_master_btn_clicked(ViewHandle view) {
  Ping(view, view->master_ip_btn ? std::string(view->master_ip_btn->get_label()) : std::string(),
       &PanelcfgView::ping_master);
}

void on_ping_cam_clicked(ViewHandle view, int32_t camera) {
  if (camera < 0 || camera >= static_cast<int32_t>(view->camera_widgets.size())) return;
  Gtk::Label* address = view->camera_widgets[static_cast<std::size_t>(camera)].ip_cam;
  // The page's address label supplies the target; the null member pointer is fine because the
  // camera number is not negative here.
  Ping(view, address ? std::string(address->get_text()) : std::string(), nullptr, camera);
}

void on_license_file_activated(Gtk::Dialog* dialog, Gtk::TextView* license, Gtk::FileChooser* folder) {
  if (!folder || !license) return;
  license->get_buffer()->set_text(ShownText(FileText(folder->get_filename())));
  if (dialog) {
    // The text is set before this call, since run blocks until the dialog is answered. It does not
    // hide the dialog, hence the next line.
    dialog->run();
    dialog->hide();
  }
}

void open_license_folder(Gtk::FileChooser* folder) {
  if (folder) folder->set_current_folder(SystemPath("/usr/share/licenses"));
}

void show_disk_space(Gtk::TextView* space) {
  if (!space) return;
  space->get_buffer()->set_text(ShownText(LinesText(ProgramLines({"df", "-h"}))));
}

std::string log_file_path() { return (std::filesystem::path(GuiLogDirectory()) / "panelcfg_gui.log").string(); }

// Reads the number at the start of the text and ignores what follows: "12.5" gives 12. Text
// without a leading number, such as "" or "abc", gives nothing, and so does 3000000000, which does
// not fit an int32_t.
std::optional<int32_t> EntryToInt(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace panelcfg
