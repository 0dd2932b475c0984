/*
 * Finds the dialog's widgets in the UI description and shows the client's values in them. The
 * constructor does all lookups once and leaves a null pointer for what is missing; the show
 * methods then skip such widgets with a warning. show_configuration fills every page and raises a
 * flag meanwhile, so that handlers can tell its changes from the user's. The user data rows are
 * the exception: they are created at run time, belong to this object and are rebuilt on each
 * display.
 */
#include "panelcfg_gui/panelcfg_view.h"

#include <atk/atk.h>

#include "display_std_lib/logging.h"
#include "panelcfg_gui/gui_client.h"

namespace panelcfg {

// Sets the pointer to the widget or to null, never leaving it unset, and turns a lookup exception
// into a log entry. A found widget also gets its builder id as accessible id, so it can be located
// by the same name in the accessibility tree.
template <typename Widget>
void LookupWidget(const Glib::RefPtr<Gtk::Builder>& builder, const char* id, Widget*& widget) {
  widget = nullptr;
  try {
    builder->get_widget(id, widget);
  } catch (const std::exception& error) {
    VLOG_ERROR << "Looking up widget '" << id << "' failed: " << error.what();
    widget = nullptr;
  }
  if (!widget) return;
  // The cast is dynamic because the requested type may be an interface class that does not derive
  // from Gtk::Widget. If it fails, only the accessible id is left out.
  Gtk::Widget* plain = dynamic_cast<Gtk::Widget*>(widget);
  if (AtkObject* accessible = plain ? gtk_widget_get_accessible(plain->gobj()) : nullptr) {
    atk_object_set_accessible_id(accessible, id);
  }
}

namespace {

// Runs `apply` on the widget, or logs that the description lacks it.
template <typename Widget, typename Apply>
void WithWidget(Widget* widget, const char* id, Apply apply) {
  if (!widget) {
    VLOG_WARN << "Widget '" << id << "' is missing; its value is not shown.";
    return;
  }
  apply(*widget);
}

template <typename Widget>
void Lookup(const Glib::RefPtr<Gtk::Builder>& builder, const char* id, Widget*& widget) {
  LookupWidget(builder, id, widget);
}

// Serves ids put together at run time, such as those of the camera pages.
template <typename Widget>
void Lookup(const Glib::RefPtr<Gtk::Builder>& builder, const std::string& id, Widget*& widget) {
  LookupWidget(builder, id.c_str(), widget);
}

}  // namespace

// The builder has to be stored first, as all the lookups read it. Their order among themselves
// does not matter.
PanelcfgView::PanelcfgView(Glib::RefPtr<Gtk::Builder> builder_in) : builder(std::move(builder_in)) {
  lookup_main_window();
  lookup_software_page();
  lookup_camera_pages();
  lookup_keyboard();
  lookup_license_dialog();
  lookup_user_data_window();
}

// The body runs before the members are destroyed, so the created rows are deleted while the
// builder still exists.
PanelcfgView::~PanelcfgView() { clear_user_data(); }

// The rows were made with plain new and are not managed by the grid, so they are deleted here;
// destroying a widget also takes it out of its container. Emptying the lists drops the dangling
// pointers and makes a second call harmless.
void PanelcfgView::clear_user_data() {
  for (Gtk::Label* label : user_data_labels) delete label;
  for (Gtk::Button* button : user_data_buttons) delete button;
  user_data_labels.clear();
  user_data_buttons.clear();
}

void PanelcfgView::lookup_main_window() {
  // The one widget the program cannot do without: RunPanelcfgGui returns 1 when it is null.
  Lookup(builder, "window_main", window_main);
  Lookup(builder, "btn_exit", btn_exit);
  Lookup(builder, "ip_address_btn", ip_address_btn);
  Lookup(builder, "subnetmask_btn", subnetmask_btn);
  Lookup(builder, "gateway_btn", gateway_btn);
  Lookup(builder, "master_ip_btn", master_ip_btn);
  Lookup(builder, "reset_master_ip_btn", reset_master_ip_btn);
  Lookup(builder, "master_port_btn", master_port_btn);
  Lookup(builder, "ping_ip_btn", ping_ip_btn);
  Lookup(builder, "ping_master_btn", ping_master_btn);
  Lookup(builder, "ping_ip", ping_ip);
  Lookup(builder, "ping_master", ping_master);
  Lookup(builder, "btn_no", btn_no);
  Lookup(builder, "btn_yes", btn_yes);
  Lookup(builder, "SWU", SWU);
  Lookup(builder, "message", message);
  Lookup(builder, "display_role_btn", display_role_btn);
  // A positive wrap width lays the popup out as a grid with that many columns: four for the roles,
  // one for the other combo boxes.
  if (display_role_btn) display_role_btn->set_wrap_width(4);
  Lookup(builder, "mode_btn", mode_btn);
  Lookup(builder, "standalone_btn", standalone_btn);
  if (standalone_btn) standalone_btn->set_wrap_width(1);
  Lookup(builder, "volume_scale", volume_scale);
  Lookup(builder, "brightness_scale", brightness_scale);
  Lookup(builder, "delete_file_btn", delete_file_btn);
  Lookup(builder, "panelcfg_tab", panelcfg_tab);
  Lookup(builder, "software_tab", software_tab);
  Lookup(builder, "space", space);
  Lookup(builder, "graphic_engine_btn", graphic_engine_btn);
  if (graphic_engine_btn) graphic_engine_btn->set_wrap_width(1);
  Lookup(builder, "orientation_btn", orientation_btn);
  if (orientation_btn) orientation_btn->set_wrap_width(1);
  Lookup(builder, "btn_user_data", btn_user_data);
}

// Only finds the labels. The first six get their texts from show_hw_info, which then calls
// get_version_info.
void PanelcfgView::lookup_software_page() {
  Lookup(builder, "id_number", id_number);
  Lookup(builder, "serial_number", serial_number);
  Lookup(builder, "mac", mac);
  Lookup(builder, "spf", spf);
  Lookup(builder, "screen_resolution", screen_resolution);
  Lookup(builder, "screen_type", screen_type);
  Lookup(builder, "software", software);
  Lookup(builder, "bootloader", bootloader);
  Lookup(builder, "kernel", kernel);
  Lookup(builder, "bootcount", bootcount);
  Lookup(builder, "version_yocto", version_yocto);
  Lookup(builder, "camera_version", camera_version);
  Lookup(builder, "qtx_camera_version", qtx_camera_version);
  Lookup(builder, "qtx_camera_sw", qtx_camera_sw);
  Lookup(builder, "qtx_camera_update_version", qtx_camera_update_version);
  Lookup(builder, "panelcfg_version", panelcfg_version);
  Lookup(builder, "panelcfg_gui_version", panelcfg_gui_version);
  Lookup(builder, "legacy_version", legacy_version);
  Lookup(builder, "message_version", message_version);
  Lookup(builder, "healthmon_version", healthmon_version);
  Lookup(builder, "time_version", time_version);
  Lookup(builder, "touchfeed_version", touchfeed_version);
  Lookup(builder, "voltage_version", voltage_version);
}

void PanelcfgView::lookup_camera_pages() {
  if (camera_count <= 0) return;
  // Bounded by the camera count and by the array, so a count larger than the array does not write
  // past its end. The number is part of the id: with a count of 2 the ids end in 0 and 1, as in
  // ip_cam0 and ip_cam1.
  for (int32_t n = 0; n < camera_count && n < static_cast<int32_t>(camera_widgets.size()); ++n) {
    const std::string number = std::to_string(n);
    CameraPageWidgets& page = camera_widgets[static_cast<std::size_t>(n)];
    Lookup(builder, "ip_cam" + number, page.ip_cam);
    Lookup(builder, "mac_cam" + number, page.mac_cam);
    Lookup(builder, "mirror_cam" + number, page.mirror_cam);
    Lookup(builder, "flip_cam" + number, page.flip_cam);
    Lookup(builder, "on_off_cam" + number, page.on_off_cam);
    Lookup(builder, "contrast_cam" + number, page.contrast_cam);
    Lookup(builder, "fpga_cam" + number, page.fpga_cam);
    Lookup(builder, "ping_cam" + number, page.ping_cam);
    // The number stands in the middle here: "ping_cam0_result" is the label that receives WAIT...,
    // OK or FAILED for camera 0.
    Lookup(builder, "ping_cam" + number + "_result", page.ping_cam_result);
    Lookup(builder, "serial_cam" + number, page.serial_cam);
    Lookup(builder, "article_cam" + number, page.article_cam);
    Lookup(builder, "RAV_cam" + number, page.RAV_cam);
    Lookup(builder, "inner_cam" + number, page.inner_cam);
    Lookup(builder, "outer_cam" + number, page.outer_cam);
  }
}

void PanelcfgView::lookup_keyboard() {
  Lookup(builder, "keyboard", keyboard);
  Lookup(builder, "btn_keyboard_ok", btn_keyboard_ok);
  Lookup(builder, "btn_keyboard_cancel", btn_keyboard_cancel);
  Lookup(builder, "null", null);
  Lookup(builder, "one", one);
  Lookup(builder, "two", two);
  Lookup(builder, "three", three);
  Lookup(builder, "four", four);
  Lookup(builder, "five", five);
  Lookup(builder, "six", six);
  Lookup(builder, "seven", seven);
  Lookup(builder, "eight", eight);
  Lookup(builder, "nine", nine);
  Lookup(builder, "point", point);
  Lookup(builder, "btn_keyboard_delete", btn_keyboard_delete);
  Lookup(builder, "input", input);
}

void PanelcfgView::lookup_license_dialog() {
  Lookup(builder, "close", close);
  // The license handler fills this text view before it opens the dialog, and does nothing when the
  // view is missing.
  Lookup(builder, "license", license);
  Lookup(builder, "folder", folder);
  Lookup(builder, "license_dialog", license_dialog);
}

void PanelcfgView::lookup_user_data_window() {
  Lookup(builder, "window_user_data", window_user_data);
  Lookup(builder, "btn_user_data_ok", btn_user_data_ok);
  // Empty rows are not expected from the description: show_user_data attaches its own labels and
  // buttons here, and shows none if the grid is missing.
  Lookup(builder, "grid_user_data", grid_user_data);
}

// ---- value display ----

void PanelcfgView::show_configuration(std::shared_ptr<PanelcfgClient> client) {
  // Setting a widget to a new value emits its change signal at once, so connected handlers run
  // inside the calls below. on_graphic_engine_changed reads this flag to keep a configured
  // CAIRO_CLIPPED from being replaced by CAIRO.
  showing_configuration_ = true;
  show_user_config(client);
  show_hw_info(client);
  show_display_role(client);
  // Uses the count alone; show_camera_config rejects numbers beyond the array.
  for (int32_t n = 0; n < camera_count; ++n) show_camera_config(client, n);
  show_master_config(client);
  show_network_config(client);
  show_user_data(client);
  // Lowered only after the last page, so that later changes count as the user's own.
  showing_configuration_ = false;
}

void PanelcfgView::show_user_config(std::shared_ptr<PanelcfgClient> client) {
  WithWidget(brightness_scale, "brightness_scale",
             [&](Gtk::Scale& w) { w.set_value(static_cast<double>(client->getDisplayBrightness())); });
  WithWidget(volume_scale, "volume_scale",
             [&](Gtk::Scale& w) { w.set_value(static_cast<double>(client->getDisplayVolume())); });
  WithWidget(mode_btn, "mode_btn", [&](Gtk::Switch& w) { w.set_active(client->getInverseMode()); });
  std::string engine = client->getGraphicsEngine();
  // Only this local copy is altered, to select the row that stands for both engines; the client
  // keeps CAIRO_CLIPPED.
  if (engine == "CAIRO_CLIPPED") engine = "CAIRO";
  WithWidget(graphic_engine_btn, "graphic_engine_btn", [&](Gtk::ComboBox& w) { w.set_active_id(engine); });
  WithWidget(orientation_btn, "orientation_btn",
             [&](Gtk::ComboBox& w) { w.set_active_id(client->getScreenOrientation()); });
}

void PanelcfgView::show_hw_info(std::shared_ptr<PanelcfgClient> client) {
  WithWidget(id_number, "id_number", [&](Gtk::Label& w) { w.set_text(client->getHwId()); });
  WithWidget(serial_number, "serial_number", [&](Gtk::Label& w) { w.set_text(client->getHwSerialNo()); });
  WithWidget(mac, "mac", [&](Gtk::Label& w) { w.set_text(client->getMacAddress()); });
  WithWidget(spf, "spf", [&](Gtk::Label& w) { w.set_text(client->getSpfIdx()); });
  WithWidget(screen_resolution, "screen_resolution", [&](Gtk::Label& w) {
    // Gives, for example, "1280 x 800".
    w.set_text(std::to_string(client->getDisplayWidth()) + " x " + std::to_string(client->getDisplayHeight()));
  });
  WithWidget(screen_type, "screen_type", [&](Gtk::Label& w) { w.set_text(client->getScreenType()); });
  get_version_info();
}

void PanelcfgView::show_display_role(std::shared_ptr<PanelcfgClient> client) {
  // The default role's row carries the id "0" (the id the role handler turns into "default").
  std::string role = client->getDisplayRole();
  // The client reports the default role in capitals, while the handler sends it in lower case.
  // Without this mapping no row would match and the selection would stay as it was.
  if (role == "DEFAULT") role = "0";
  WithWidget(display_role_btn, "display_role_btn", [&](Gtk::ComboBox& w) { w.set_active_id(role); });
}

void PanelcfgView::show_camera_config(std::shared_ptr<PanelcfgClient> client, int32_t camera) {
  // The number indexes the array below, so it is checked here for every caller.
  if (camera < 0 || camera >= static_cast<int32_t>(camera_widgets.size())) return;
  CameraPageWidgets& page = camera_widgets[static_cast<std::size_t>(camera)];
  WithWidget(page.ip_cam, "ip_cam", [&](Gtk::Label& w) { w.set_text(client->getCameraIpAddress(camera)); });
  WithWidget(page.mirror_cam, "mirror_cam",
             [&](Gtk::Switch& w) { w.set_active(client->getCameraSAMirrorOn(camera)); });
  WithWidget(page.flip_cam, "flip_cam", [&](Gtk::Switch& w) { w.set_active(client->getCameraSAFlipOn(camera)); });
  WithWidget(page.on_off_cam, "on_off_cam", [&](Gtk::Switch& w) { w.set_active(client->getCameraSAOn(camera)); });
  WithWidget(page.contrast_cam, "contrast_cam",
             [&](Gtk::SpinButton& w) { w.set_value(static_cast<double>(client->getCameraSABrightness(camera))); });
  get_camera_info(client, camera);
}

// The address button's label is more than display: the master ping takes its target from it, so it
// must hold the bare address.
void PanelcfgView::show_master_config(std::shared_ptr<PanelcfgClient> client) {
  WithWidget(master_ip_btn, "master_ip_btn", [&](Gtk::Button& w) { w.set_label(client->getMasterIpAddress()); });
  WithWidget(master_port_btn, "master_port_btn",
             [&](Gtk::Button& w) { w.set_label(std::to_string(client->getMasterPort())); });
  WithWidget(standalone_btn, "standalone_btn",
             [&](Gtk::ComboBox& w) { w.set_active_id(client->getStandaloneMode()); });
}

// Also called by on_display_role_changed after an accepted role, outside show_configuration. It
// only sets button labels, and the display's own ping reads its target from the first of them.
void PanelcfgView::show_network_config(std::shared_ptr<PanelcfgClient> client) {
  WithWidget(ip_address_btn, "ip_address_btn", [&](Gtk::Button& w) { w.set_label(client->getDisplayIpAddress()); });
  WithWidget(subnetmask_btn, "subnetmask_btn", [&](Gtk::Button& w) { w.set_label(client->getDisplaySubnetMask()); });
  WithWidget(gateway_btn, "gateway_btn", [&](Gtk::Button& w) { w.set_label(client->getDisplayGatewayAddress()); });
}

void PanelcfgView::show_user_data(std::shared_ptr<PanelcfgClient> client) {
  // Comes before everything else, so a repeated call replaces the rows instead of adding to them,
  // and a missing grid leaves the lists empty.
  clear_user_data();
  if (!grid_user_data) {
    VLOG_WARN << "Widget 'grid_user_data' is missing; the user data values are not shown.";
    return;
  }
  const int32_t count = client->getUserDataCount();
  for (int32_t i = 0; i < count; ++i) {
    auto* label = new Gtk::Label("User Data " + std::to_string(i) + ":");
    // The position in the lists, the grid row and the user data index are all i, so button 3
    // stands for value 3.
    auto* button = new Gtk::Button(std::to_string(client->getUserData(static_cast<unsigned int>(i))));
    // Only the width is compared here. At 1280 labels ask for 150 x 70 and buttons for 70 x 70;
    // otherwise it is 100 x 50 and 50 x 50.
    const bool large = client->getDisplayWidth() == 1280;
    label->set_size_request(large ? 150 : 100, large ? 70 : 50);
    button->set_size_request(large ? 70 : 50, large ? 70 : 50);
    const std::string id = "user_data_btn" + std::to_string(i);
    // These buttons do not pass through LookupWidget, so they get their accessible id here, such
    // as user_data_btn0 for the first.
    atk_object_set_accessible_id(gtk_widget_get_accessible(GTK_WIDGET(button->gobj())), id.c_str());
    // The lists own the widgets; a row left out of them would not be deleted by clear_user_data.
    user_data_labels.push_back(label);
    user_data_buttons.push_back(button);
    grid_user_data->attach(*label, 0, i, 1, 1);
    grid_user_data->attach(*button, 1, i, 1, 1);
  }
}

}  // namespace panelcfg
