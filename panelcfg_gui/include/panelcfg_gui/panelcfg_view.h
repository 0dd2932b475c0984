#pragma once
// panelcfg_gui's one view: the builder of the UI description and a pointer to every widget the
// program reads or writes, looked up once by id and type. A widget that the description lacks,
// or that has another type, stays null; everything that uses one skips it with a log line.
#include <gtkmm.h>

#include <array>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "panelcfg_gui/background_jobs.h"

namespace panelcfg {

class PanelcfgClient;

struct CameraPageWidgets {
  Gtk::Label* ip_cam = nullptr;
  Gtk::Label* mac_cam = nullptr;
  Gtk::Switch* mirror_cam = nullptr;
  Gtk::Switch* flip_cam = nullptr;
  Gtk::Switch* on_off_cam = nullptr;
  Gtk::SpinButton* contrast_cam = nullptr;
  Gtk::Label* fpga_cam = nullptr;
  Gtk::Button* ping_cam = nullptr;
  Gtk::Label* ping_cam_result = nullptr;
  Gtk::Label* serial_cam = nullptr;
  Gtk::Label* article_cam = nullptr;
  Gtk::Label* RAV_cam = nullptr;
  Gtk::Label* inner_cam = nullptr;
  Gtk::Label* outer_cam = nullptr;
};

// Shared ownership lets the workers hold it weakly: their results reach the widgets through the
// main loop only while the view lives.
class PanelcfgView : public std::enable_shared_from_this<PanelcfgView> {
 public:
  explicit PanelcfgView(Glib::RefPtr<Gtk::Builder> builder);
  virtual ~PanelcfgView();
  PanelcfgView(const PanelcfgView&) = delete;
  PanelcfgView& operator=(const PanelcfgView&) = delete;

  // The whole value display, from the client's cache only.
  void show_configuration(std::shared_ptr<PanelcfgClient> client);
  void show_network_config(std::shared_ptr<PanelcfgClient> client);
  void show_user_config(std::shared_ptr<PanelcfgClient> client);
  void show_hw_info(std::shared_ptr<PanelcfgClient> client);
  void show_display_role(std::shared_ptr<PanelcfgClient> client);
  void show_master_config(std::shared_ptr<PanelcfgClient> client);
  void show_user_data(std::shared_ptr<PanelcfgClient> client);
  void show_camera_config(std::shared_ptr<PanelcfgClient> client, int32_t camera);

  // Start the jobs of the software page's versions and of one camera page's details; they hold
  // the view weakly and never destroy it, and stop between two programs when the jobs stop.
  void get_version_info();
  void get_camera_info(std::shared_ptr<PanelcfgClient> client, int32_t camera);

  // True while show_configuration sets the widgets: handlers then leave the configuration alone
  // where the shown value differs from the stored one (a configured CAIRO_CLIPPED shown as CAIRO).
  bool showing_configuration() const { return showing_configuration_; }
  // A camera worker's result (FPGA, serial, article, RAV, inner, outer, MAC); empty fields keep their text.
  void show_camera_details(int32_t camera, const std::array<std::optional<std::string>, 7>& details);

  int32_t camera_count = 4;
  // One camera connection at a time (the answer folder is shared); the workers keep their own
  // reference, so a worker still running while the view is destroyed unlocks a living mutex.
  std::shared_ptr<std::mutex> camera_mutex = std::make_shared<std::mutex>();
  Gtk::Dialog* keyboard = nullptr;
  Gtk::Dialog* message = nullptr;
  Gtk::Dialog* license_dialog = nullptr;
  Gtk::ApplicationWindow* window_main = nullptr;
  Gtk::Button* ip_address_btn = nullptr;
  Gtk::Button* subnetmask_btn = nullptr;
  Gtk::Button* gateway_btn = nullptr;
  Gtk::Button* master_ip_btn = nullptr;
  Gtk::Button* reset_master_ip_btn = nullptr;
  Gtk::Button* master_port_btn = nullptr;
  Gtk::Button* ping_ip_btn = nullptr;
  Gtk::Button* ping_master_btn = nullptr;
  Gtk::Label* ping_ip = nullptr;
  Gtk::Label* ping_master = nullptr;
  Gtk::Notebook* panelcfg_tab = nullptr;
  Gtk::Notebook* software_tab = nullptr;
  std::array<CameraPageWidgets, 4> camera_widgets;
  Gtk::Label* id_number = nullptr;
  Gtk::Label* serial_number = nullptr;
  Gtk::Label* mac = nullptr;
  Gtk::Label* spf = nullptr;
  Gtk::Label* screen_resolution = nullptr;
  Gtk::Label* screen_type = nullptr;
  Gtk::Label* software = nullptr;
  Gtk::TextView* bootloader = nullptr;
  Gtk::TextView* kernel = nullptr;
  Gtk::Label* bootcount = nullptr;
  Gtk::TextView* version_yocto = nullptr;
  Gtk::TextView* camera_version = nullptr;
  Gtk::TextView* qtx_camera_version = nullptr;
  Gtk::TextView* qtx_camera_sw = nullptr;
  Gtk::TextView* qtx_camera_update_version = nullptr;
  Gtk::TextView* panelcfg_version = nullptr;
  Gtk::TextView* panelcfg_gui_version = nullptr;
  Gtk::TextView* legacy_version = nullptr;
  Gtk::TextView* message_version = nullptr;
  Gtk::TextView* healthmon_version = nullptr;
  Gtk::TextView* time_version = nullptr;
  Gtk::TextView* touchfeed_version = nullptr;
  Gtk::TextView* voltage_version = nullptr;
  Gtk::Button* btn_exit = nullptr;
  Gtk::Button* SWU = nullptr;
  Gtk::ComboBox* display_role_btn = nullptr;
  Gtk::Switch* mode_btn = nullptr;
  // The CAN lines and Bluetooth have no control: no lookup fills these.
  Gtk::Switch* can1_switch = nullptr;
  Gtk::Switch* can2_switch = nullptr;
  Gtk::Switch* bluetooth_switch = nullptr;
  Gtk::ComboBox* standalone_btn = nullptr;
  Gtk::Button* delete_file_btn = nullptr;
  Gtk::ComboBox* graphic_engine_btn = nullptr;
  Gtk::ComboBox* orientation_btn = nullptr;
  Gtk::Scale* volume_scale = nullptr;
  Gtk::Scale* brightness_scale = nullptr;
  Gtk::Button* btn_user_data = nullptr;
  Gtk::Button* btn_keyboard_ok = nullptr;
  Gtk::Button* btn_keyboard_cancel = nullptr;
  Gtk::Button* btn_keyboard_delete = nullptr;
  Gtk::Button* null = nullptr;
  Gtk::Button* one = nullptr;
  Gtk::Button* two = nullptr;
  Gtk::Button* three = nullptr;
  Gtk::Button* four = nullptr;
  Gtk::Button* five = nullptr;
  Gtk::Button* six = nullptr;
  Gtk::Button* seven = nullptr;
  Gtk::Button* eight = nullptr;
  Gtk::Button* nine = nullptr;
  Gtk::Button* point = nullptr;
  Gtk::Entry* input = nullptr;
  Gtk::Window* window_user_data = nullptr;
  Gtk::Button* btn_user_data_ok = nullptr;
  Gtk::Grid* grid_user_data = nullptr;
  std::vector<Gtk::Label*> user_data_labels;
  std::vector<Gtk::Button*> user_data_buttons;
  bool user_data_connected = false;
  Gtk::TextView* license = nullptr;
  Gtk::Button* close = nullptr;
  Gtk::FileChooser* folder = nullptr;
  Gtk::TextView* space = nullptr;
  Gtk::Button* btn_yes = nullptr;
  Gtk::Button* btn_no = nullptr;
  Glib::RefPtr<Gtk::Builder> builder;
  // The workers above and the pings; declared last, so that they are stopped and joined first
  // when the view goes.
  BackgroundJobs jobs;

 private:
  void lookup_main_window();
  void lookup_software_page();
  void lookup_camera_pages();
  void lookup_keyboard();
  void lookup_license_dialog();
  void lookup_user_data_window();
  void clear_user_data();

  bool showing_configuration_ = false;
};

// Hands `apply` to the GTK main loop; it runs there only if the view still exists. Any thread.
void PostToView(const std::weak_ptr<PanelcfgView>& view, std::function<void(PanelcfgView&)> apply);

}  // namespace panelcfg
