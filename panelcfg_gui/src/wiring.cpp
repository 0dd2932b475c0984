/*
 * Loads the configuration on a thread of its own, then ties the view's widgets to handlers that
 * pass the user's changes to the client. Edited addresses, the port and user data share one modal
 * keyboard dialog: a click opens it through show_keyboard, the keys change its entry, and an OK
 * response hands the text to a client setter whose result decides the button's new label. Widgets
 * are handled on the GTK main thread, and the loader thread only refreshes the client and signals
 * its dispatcher. connect_signals adds connections on each call, so calling it twice for one view
 * would make a click act twice.
 */
#include "panelcfg_gui/wiring.h"

#include "display_std_lib/logging.h"
#include "panelcfg_gui/handlers.h"

namespace panelcfg {

namespace {

// Connects `slot` to the button's click, or logs that the description lacks the button.
void OnClick(Gtk::Button* button, const char* id, const sigc::slot<void>& slot) {
  if (!button) {
    VLOG_WARN << "Widget '" << id << "' is missing; it is not connected.";
    return;
  }
  button->signal_clicked().connect(slot);
}

// A slot that opens a modal dialog runs from the main loop, not inside the signal that asked for
// it: an accessibility tool's action call that clicked the button then returns at once instead of
// waiting (and blocking every further call) until the dialog ends.
sigc::slot<void> Later(sigc::slot<void> slot) {
  // Every click queues its own single run, with the bound arguments copied along in the slot.
  return [slot] { Glib::signal_idle().connect_once(slot); };
}

// Emitting the response is also what ends a running dialog's run(), so a plain button can close
// the dialog with a result.
void Respond(Gtk::Dialog* dialog, int response) {
  if (dialog) dialog->response(response);
}

}  // namespace

void start_loader_thread(std::thread& loader, std::shared_ptr<PanelcfgClient> client,
                         std::shared_ptr<PanelcfgView> /*view*/, Glib::Dispatcher& dispatcher) {
  // A thread that has finished but was not joined is still joinable, so it must be joined before a
  // new load can start. Assigning to a joinable std::thread would end the process.
  if (loader.joinable()) {
    VLOG_ERROR << "The configuration loader is already running.";
    return;
  }
  // std::thread copies its arguments, and a dispatcher cannot be copied, hence std::ref. The
  // dispatcher must therefore outlive the thread.
  loader = std::thread(load_configuration, std::move(client), std::ref(dispatcher));
}

void load_configuration(std::shared_ptr<PanelcfgClient> client, Glib::Dispatcher& dispatcher) {
  client->refreshData();
  // Emitted only after the refresh, so a receiver finds the new data in the client. A
  // Glib::Dispatcher carries the signal to the thread that created it, which keeps widget work off
  // this one.
  dispatcher.emit();
}

void on_configuration_loaded(std::shared_ptr<PanelcfgView> view, std::shared_ptr<PanelcfgClient> client) {
  // The handlers are connected before the values are shown, so a change signal raised while the
  // widgets are being filled already reaches them.
  connect_signals(view, client);
  view->show_configuration(client);
}

void append_to_entry(char character, Gtk::Entry* entry) {
  if (!entry) return;
  // The ustring constructor takes a count and a character, so this appends the character once.
  entry->set_text(entry->get_text() + Glib::ustring(1, static_cast<gunichar>(character)));
}

void remove_last_from_entry(Gtk::Entry* entry) {
  if (!entry) return;
  Glib::ustring text = entry->get_text();
  // ustring counts characters, not bytes, so a multi-byte character is removed whole. The test
  // keeps erase from getting a position before the start of an empty text.
  if (!text.empty()) text.erase(text.size() - 1);
  entry->set_text(text);
}

void connect_keyboard_signals(std::shared_ptr<PanelcfgView> view) {
  const std::pair<Gtk::Button*, char> keys[] = {
      {view->null, '0'}, {view->one, '1'}, {view->two, '2'},   {view->three, '3'}, {view->four, '4'},
      {view->five, '5'}, {view->six, '6'}, {view->seven, '7'}, {view->eight, '8'}, {view->nine, '9'},
      {view->point, '.'}};
  for (const auto& [button, character] : keys) {
    // The entry pointer is taken now, at connection time. A missing entry is bound as null, and
    // append_to_entry then ignores the key.
    OnClick(button, "keyboard key", sigc::bind(&append_to_entry, character, view->input));
  }
  OnClick(view->btn_keyboard_delete, "btn_keyboard_delete", sigc::bind(&remove_last_from_entry, view->input));
  OnClick(view->btn_keyboard_cancel, "btn_keyboard_cancel",
          sigc::bind(&Respond, view->keyboard, Gtk::RESPONSE_CANCEL));
  OnClick(view->btn_keyboard_ok, "btn_keyboard_ok", sigc::bind(&Respond, view->keyboard, Gtk::RESPONSE_OK));
}

// Blocks in a nested main loop until the dialog gets a response, and the handler has been called
// by the time this returns. Callers rely on that to restore state after the edit.
void show_keyboard(std::shared_ptr<PanelcfgView> view, const std::string& initial, const ResponseHandler& handler) {
  if (!view->keyboard || !view->input) {
    VLOG_WARN << "Widget 'keyboard' or 'input' is missing; the value cannot be edited.";
    return;
  }
  view->input->set_text(initial);
  // The handler belongs to this one run. All editors share the dialog, so without the disconnect
  // below a later OK would also call the earlier handlers and change their buttons.
  sigc::connection connection = view->keyboard->signal_response().connect([handler](int response) {
    handler(response);
  });
  view->keyboard->run();
  connection.disconnect();
  view->keyboard->hide();
}

namespace {

// An address editor: the button's label is the starting text; on OK the setter decides whether
// the button shows the typed text or "invalid".
void EditAddress(const std::shared_ptr<PanelcfgView>& view, Gtk::Button* button, const char* id,
                 const std::function<bool(const std::string&)>& set) {
  if (!button) {
    VLOG_WARN << "Widget '" << id << "' is missing.";
    return;
  }
  show_keyboard(view, button->get_label(), [view, button, set](const int& response) {
    // Cancel, or closing the dialog in another way, leaves both the label and the client's value
    // untouched.
    if (response != Gtk::RESPONSE_OK || !view->input) return;
    const std::string text = view->input->get_text();
    // The setter both stores and judges the text: true shows what was typed, false shows
    // "invalid".
    button->set_label(set(text) ? text : "invalid");
  });
}

}  // namespace

void on_ip_address_btn_clicked(std::shared_ptr<PanelcfgClient> client, std::shared_ptr<PanelcfgView> view) {
  EditAddress(view, view->ip_address_btn, "ip_address_btn",
              [client](const std::string& text) { return client->setDisplayIpAddress(text); });
}

void on_subnetmask_btn_clicked(std::shared_ptr<PanelcfgClient> client, std::shared_ptr<PanelcfgView> view) {
  EditAddress(view, view->subnetmask_btn, "subnetmask_btn",
              [client](const std::string& text) { return client->setDisplaySubnetMask(text); });
}

void on_gateway_btn_clicked(std::shared_ptr<PanelcfgClient> client, std::shared_ptr<PanelcfgView> view) {
  EditAddress(view, view->gateway_btn, "gateway_btn",
              [client](const std::string& text) { return client->setDisplayGatewayAddress(text); });
}

void on_master_ip_btn_clicked(std::shared_ptr<PanelcfgClient> client, std::shared_ptr<PanelcfgView> view) {
  EditAddress(view, view->master_ip_btn, "master_ip_btn",
              [client](const std::string& text) { return client->setMasterIpAddress(text); });
}

void on_master_port_btn_clicked(std::shared_ptr<PanelcfgClient> client, std::shared_ptr<PanelcfgView> view) {
  Gtk::Button* button = view->master_port_btn;
  if (!button) return;
  show_keyboard(view, button->get_label(), [view, client, button](const int& response) {
    if (response != Gtk::RESPONSE_OK || !view->input) return;
    const std::optional<int32_t> port = EntryToInt(view->input->get_text());
    // The && is evaluated before the conditional, so text that gives no number never reaches
    // setMasterPort and *port is read only when present. The label shows the parsed number, not
    // the typed characters.
    button->set_label(port && client->setMasterPort(*port) ? std::to_string(*port) : "invalid");
  });
}

// Sets the defaults in the client and on the buttons, then opens the address editor. The label
// must be set first because the editor takes it as its starting text; cancelling keeps the
// defaults.
void on_reset_master_ip_btn_clicked(std::shared_ptr<PanelcfgClient> client, std::shared_ptr<PanelcfgView> view) {
  client->setMasterIpAddress(kDefaultMasterAddress);
  client->setMasterPort(kDefaultMasterPort);
  if (view->master_ip_btn) view->master_ip_btn->set_label(kDefaultMasterAddress);
  if (view->master_port_btn) view->master_port_btn->set_label(std::to_string(kDefaultMasterPort));
  on_master_ip_btn_clicked(client, view);
}

void on_btn_user_data_nr_clicked(std::shared_ptr<PanelcfgView> view, std::shared_ptr<PanelcfgClient> client,
                                 int32_t index) {
  // The index is bound when the button is connected; the test keeps a value outside the array from
  // being used.
  if (index < 0 || index >= static_cast<int32_t>(view->user_data_buttons.size())) return;
  Gtk::Button* button = view->user_data_buttons[static_cast<std::size_t>(index)];
  // User data values are whole numbers.
  if (view->point) view->point->hide();
  show_keyboard(view, button->get_label(), [view, client, button, index](const int& response) {
    if (response != Gtk::RESPONSE_OK || !view->input) return;
    const std::string text = view->input->get_text();
    const std::optional<int32_t> value = EntryToInt(text);
    if (!value) {
      VLOG_ERROR << "Could not convert to integer! " << text;
      button->set_label("inv");
      return;
    }
    // "inv" appears both for text that is no integer and for a value the client refuses; otherwise
    // the typed text is kept as the label.
    button->set_label(client->setUserData(*value, static_cast<unsigned int>(index)) ? text : "inv");
  });
  if (view->point) view->point->show();
  if (view->keyboard) view->keyboard->hide();
}

void on_btn_user_data_clicked(std::shared_ptr<PanelcfgView> view, std::shared_ptr<PanelcfgClient> client) {
  // The buttons are connected on the first opening only. Connecting them again would open the
  // keyboard more than once for a single click.
  if (!view->user_data_connected) {
    const int32_t count = client->getUserDataCount();
    // The smaller of both counts wins: with a count of 12 and 8 buttons, indexes 0 to 7 are
    // connected. The client's count is read just this once per view.
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(view->user_data_buttons.size()); ++i) {
      view->user_data_buttons[static_cast<std::size_t>(i)]->signal_clicked().connect(
          Later(sigc::bind(&on_btn_user_data_nr_clicked, view, client, i)));
    }
    view->user_data_connected = true;
  }
  if (!view->window_user_data) {
    VLOG_WARN << "Widget 'window_user_data' is missing.";
    return;
  }
  view->window_user_data->show_all();
}

namespace {

// Connects `slot` to the signal that `signal` picks of the widget, or logs that it is missing.
template <typename Widget, typename Signal, typename Slot>
void ConnectTo(Widget* widget, const char* id, Signal signal, Slot slot) {
  if (!widget) {
    VLOG_WARN << "Widget '" << id << "' is missing; it is not connected.";
    return;
  }
  // The signal is picked by a function instead of being passed in, so the widget is not touched
  // until the null test has passed.
  signal(*widget).connect(slot);
}

template <typename Widget, typename Slot>
void OnActive(Widget* widget, const char* id, Slot slot) {
  // The property's change signal follows the state itself, so it fires for a change made by the
  // program as well as for one made by the user.
  ConnectTo(widget, id, [](Widget& w) { return w.property_active().signal_changed(); }, slot);
}

template <typename Widget, typename Slot>
void OnValue(Widget* widget, const char* id, Slot slot) {
  ConnectTo(widget, id, [](Widget& w) { return w.signal_value_changed(); }, slot);
}

template <typename Slot>
void OnChanged(Gtk::ComboBox* widget, const char* id, Slot slot) {
  ConnectTo(widget, id, [](Gtk::ComboBox& w) { return w.signal_changed(); }, slot);
}

}  // namespace

void connect_camera_signals(std::shared_ptr<PanelcfgView> view, std::shared_ptr<PanelcfgClient> client) {
  // Bounded by the camera count and by the pages that exist. The index n is bound into each
  // handler, which is how the shared handlers know their camera.
  for (int32_t n = 0; n < view->camera_count && n < static_cast<int32_t>(view->camera_widgets.size()); ++n) {
    const CameraPageWidgets& page = view->camera_widgets[static_cast<std::size_t>(n)];
    OnActive(page.mirror_cam, "mirror_cam", sigc::bind(&on_switch_mirror_cam_changed_mode, view, client, n));
    OnActive(page.flip_cam, "flip_cam", sigc::bind(&on_switch_flip_cam_changed_mode, view, client, n));
    OnActive(page.on_off_cam, "on_off_cam", sigc::bind(&on_switch_on_off_cam_changed_mode, view, client, n));
    OnValue(page.contrast_cam, "contrast_cam", sigc::bind(&on_contrast_changed, view, client, n));
    OnClick(page.ping_cam, "ping_cam", sigc::bind(&on_ping_cam_clicked, view, n));
  }
}

void connect_signals(std::shared_ptr<PanelcfgView> view, std::shared_ptr<PanelcfgClient> client) {
  connect_keyboard_signals(view);
  connect_camera_signals(view, client);
  // The dialog pointer is copied at connection time, so the handler does not need the view and
  // checks the pointer when clicked.
  OnClick(view->close, "close", [dialog = view->license_dialog] {
    if (dialog) dialog->hide();
  });
  OnClick(view->btn_exit, "btn_exit", [window = view->window_main] {
    if (window) window->close();
  });
  // The address and port editors run the keyboard modally, so they go through Later. The bound
  // shared pointers keep the client and the view alive as long as the connection exists.
  OnClick(view->ip_address_btn, "ip_address_btn", Later(sigc::bind(&on_ip_address_btn_clicked, client, view)));
  OnClick(view->subnetmask_btn, "subnetmask_btn", Later(sigc::bind(&on_subnetmask_btn_clicked, client, view)));
  OnClick(view->gateway_btn, "gateway_btn", Later(sigc::bind(&on_gateway_btn_clicked, client, view)));
  OnClick(view->master_ip_btn, "master_ip_btn", Later(sigc::bind(&on_master_ip_btn_clicked, client, view)));
  OnClick(view->reset_master_ip_btn, "reset_master_ip_btn", Later(sigc::bind(&on_reset_master_ip_btn_clicked, client, view)));
  OnClick(view->master_port_btn, "master_port_btn", Later(sigc::bind(&on_master_port_btn_clicked, client, view)));
  OnClick(view->ping_ip_btn, "ping_ip_btn", sigc::bind(&on_ping_ip_btn_clicked, view));
  OnClick(view->ping_master_btn, "ping_master_btn", sigc::bind(&on_ping_master_btn_clicked, view));
  // The message dialog's path: this button runs it, btn_yes or btn_no answers through Respond, and
  // the response handler connected below passes the result to on_message_response.
  OnClick(view->SWU, "SWU", Later([dialog = view->message] {
            if (dialog) dialog->run();
          }));
  OnClick(view->btn_yes, "btn_yes", sigc::bind(&Respond, view->message, Gtk::RESPONSE_OK));
  OnClick(view->btn_no, "btn_no", sigc::bind(&Respond, view->message, Gtk::RESPONSE_CANCEL));
  if (view->message) {
    // Connected once for good, unlike the keyboard's handler, because this dialog has a single
    // purpose and its response always goes to the same function.
    view->message->signal_response().connect(
        [client, dialog = view->message](int response) { on_message_response(client, dialog, response); });
  }
  OnChanged(view->standalone_btn, "standalone_btn", sigc::bind(&on_switch_changed_standalone_btn, client, view));
  OnChanged(view->display_role_btn, "display_role_btn", sigc::bind(&on_display_role_changed, client, view));
  OnValue(view->brightness_scale, "brightness_scale", sigc::bind(&on_brightness_scale_value_changed, view, client));
  OnValue(view->volume_scale, "volume_scale", sigc::bind(&on_volume_scale_value_changed, view, client));
  OnActive(view->mode_btn, "mode_btn", sigc::bind(&on_switch_inverse_changed_mode, view->mode_btn, view, client));
  OnChanged(view->graphic_engine_btn, "graphic_engine_btn", sigc::bind(&on_graphic_engine_changed, client, view));
  OnChanged(view->orientation_btn, "orientation_btn", sigc::bind(&on_screen_orientation_changed, client, view));
  // Connected without Later, since this handler shows a window and returns without waiting for it.
  OnClick(view->btn_user_data, "btn_user_data", sigc::bind(&on_btn_user_data_clicked, view, client));
  OnClick(view->delete_file_btn, "delete_file_btn", sigc::bind(&on_delete_file_btn_clicked, view->delete_file_btn));
  if (view->folder) {
    view->folder->signal_file_activated().connect(
        Later(sigc::bind(&on_license_file_activated, view->license_dialog, view->license, view->folder)));
  }
  // A page change in either notebook calls open_license_folder with the same folder widget,
  // whichever page was chosen.
  for (Gtk::Notebook* notebook : {view->panelcfg_tab, view->software_tab}) {
    if (notebook) notebook->property_page().signal_changed().connect(sigc::bind(&open_license_folder, view->folder));
  }
  // The window is hidden, not destroyed, so its connected buttons and labels are still there when
  // btn_user_data shows it again.
  OnClick(view->btn_user_data_ok, "btn_user_data_ok", [window = view->window_user_data] {
    if (window) window->hide();
  });
}

}  // namespace panelcfg
