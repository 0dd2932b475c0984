#pragma once
// What the controls of panelcfg_gui do: value handlers that hand one control's value to the
// client, the software update mode, file deletion, pings, disk usage and the licence viewer.
// All run on the GTK main thread; a ping's command runs on a worker of its own.
#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "panelcfg_gui/gui_client.h"
#include "panelcfg_gui/panelcfg_view.h"

namespace panelcfg {

using ViewHandle = std::shared_ptr<PanelcfgView>;
using ClientHandle = std::shared_ptr<PanelcfgClient>;

void on_brightness_scale_value_changed(ViewHandle view, ClientHandle client);
void on_volume_scale_value_changed(ViewHandle view, ClientHandle client);
void on_switch_mirror_cam_changed_mode(ViewHandle view, ClientHandle client, int32_t camera);
void on_switch_flip_cam_changed_mode(ViewHandle view, ClientHandle client, int32_t camera);
void on_switch_on_off_cam_changed_mode(ViewHandle view, ClientHandle client, int32_t camera);
void on_contrast_changed(ViewHandle view, ClientHandle client, int32_t camera);
void on_switch_changed_standalone_btn(ClientHandle client, ViewHandle view);
void on_graphic_engine_changed(ClientHandle client, ViewHandle view);
void on_screen_orientation_changed(ClientHandle client, ViewHandle view);
void on_display_role_changed(ClientHandle client, ViewHandle view);
void on_switch_inverse_changed_mode(Gtk::Switch* mode_switch, ViewHandle view, ClientHandle client);
void on_switch_changed_can_bluetooth(ViewHandle view, ClientHandle client, int32_t selector);

void on_message_response(ClientHandle client, Gtk::Dialog* dialog, int response);
void on_delete_file_btn_clicked(Gtk::Button* button);
void on_ping_ip_btn_clicked(ViewHandle view);
void on_ping_master_btn_clicked(ViewHandle view);
void on_ping_cam_clicked(ViewHandle view, int32_t camera);
void on_license_file_activated(Gtk::Dialog* dialog, Gtk::TextView* license, Gtk::FileChooser* folder);
void open_license_folder(Gtk::FileChooser* folder);
void show_disk_space(Gtk::TextView* space);
std::string log_file_path();

// A decimal text as a standard string-to-int conversion reads it: leading blanks, a sign,
// digits, the rest ignored; nothing for no digits or a number outside 32 bits.
std::optional<int32_t> EntryToInt(const std::string& text);

}  // namespace panelcfg
