#pragma once
// The hand-over from the loader thread to the GTK main thread, the connection of every control
// once the configuration is loaded, and the numeric keyboard with the value editors.
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "panelcfg_gui/gui_client.h"
#include "panelcfg_gui/panelcfg_view.h"

namespace panelcfg {

using ResponseHandler = std::function<void(const int&)>;

// Slot of the application's startup signal: one loader thread into `loader`.
void start_loader_thread(std::thread& loader, std::shared_ptr<PanelcfgClient> client,
                         std::shared_ptr<PanelcfgView> view, Glib::Dispatcher& dispatcher);
// Body of the loader thread: the full load, then the hand-over; no widget is touched.
void load_configuration(std::shared_ptr<PanelcfgClient> client, Glib::Dispatcher& dispatcher);
// Dispatcher slot on the GTK main thread: the handlers first, then the values.
void on_configuration_loaded(std::shared_ptr<PanelcfgView> view, std::shared_ptr<PanelcfgClient> client);
void connect_signals(std::shared_ptr<PanelcfgView> view, std::shared_ptr<PanelcfgClient> client);
void connect_keyboard_signals(std::shared_ptr<PanelcfgView> view);

void append_to_entry(char character, Gtk::Entry* entry);
void remove_last_from_entry(Gtk::Entry* entry);
// Runs the keyboard modally once with `initial` in its entry; `handler` sees the response.
void show_keyboard(std::shared_ptr<PanelcfgView> view, const std::string& initial, const ResponseHandler& handler);

void connect_camera_signals(std::shared_ptr<PanelcfgView> view, std::shared_ptr<PanelcfgClient> client);

// The master controller's defaults, restored by "reset_master_ip_btn".
inline constexpr const char* kDefaultMasterAddress = "192.168.2.50";
inline constexpr int32_t kDefaultMasterPort = 5012;

// Value editors on the numeric keyboard.
void on_ip_address_btn_clicked(std::shared_ptr<PanelcfgClient> client, std::shared_ptr<PanelcfgView> view);
void on_subnetmask_btn_clicked(std::shared_ptr<PanelcfgClient> client, std::shared_ptr<PanelcfgView> view);
void on_gateway_btn_clicked(std::shared_ptr<PanelcfgClient> client, std::shared_ptr<PanelcfgView> view);
void on_master_ip_btn_clicked(std::shared_ptr<PanelcfgClient> client, std::shared_ptr<PanelcfgView> view);
void on_master_port_btn_clicked(std::shared_ptr<PanelcfgClient> client, std::shared_ptr<PanelcfgView> view);
void on_reset_master_ip_btn_clicked(std::shared_ptr<PanelcfgClient> client, std::shared_ptr<PanelcfgView> view);
void on_btn_user_data_clicked(std::shared_ptr<PanelcfgView> view, std::shared_ptr<PanelcfgClient> client);
void on_btn_user_data_nr_clicked(std::shared_ptr<PanelcfgView> view, std::shared_ptr<PanelcfgClient> client,
                                 int32_t index);

}  // namespace panelcfg
