#include "panelcfg_gui/wiring.h"

#include "display_std_lib/logging.h"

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

void Respond(Gtk::Dialog* dialog, int response) {
  if (dialog) dialog->response(response);
}

}  // namespace

void start_loader_thread(std::thread& loader, std::shared_ptr<PanelcfgClient> client,
                         std::shared_ptr<PanelcfgView> /*view*/, Glib::Dispatcher& dispatcher) {
  if (loader.joinable()) {
    VLOG_ERROR << "The configuration loader is already running.";
    return;
  }
  loader = std::thread(load_configuration, std::move(client), std::ref(dispatcher));
}

void load_configuration(std::shared_ptr<PanelcfgClient> client, Glib::Dispatcher& dispatcher) {
  client->refreshData();
  dispatcher.emit();
}

void on_configuration_loaded(std::shared_ptr<PanelcfgView> view, std::shared_ptr<PanelcfgClient> client) {
  connect_signals(view, client);
  view->show_configuration(client);
}

void append_to_entry(char character, Gtk::Entry* entry) {
  if (!entry) return;
  entry->set_text(entry->get_text() + Glib::ustring(1, static_cast<gunichar>(character)));
}

void remove_last_from_entry(Gtk::Entry* entry) {
  if (!entry) return;
  Glib::ustring text = entry->get_text();
  if (!text.empty()) text.erase(text.size() - 1);
  entry->set_text(text);
}

void connect_keyboard_signals(std::shared_ptr<PanelcfgView> view) {
  const std::pair<Gtk::Button*, char> keys[] = {
      {view->null, '0'}, {view->one, '1'}, {view->two, '2'},   {view->three, '3'}, {view->four, '4'},
      {view->five, '5'}, {view->six, '6'}, {view->seven, '7'}, {view->eight, '8'}, {view->nine, '9'},
      {view->point, '.'}};
  for (const auto& [button, character] : keys) {
    OnClick(button, "keyboard key", sigc::bind(&append_to_entry, character, view->input));
  }
  OnClick(view->btn_keyboard_delete, "btn_keyboard_delete", sigc::bind(&remove_last_from_entry, view->input));
  OnClick(view->btn_keyboard_cancel, "btn_keyboard_cancel",
          sigc::bind(&Respond, view->keyboard, Gtk::RESPONSE_CANCEL));
  OnClick(view->btn_keyboard_ok, "btn_keyboard_ok", sigc::bind(&Respond, view->keyboard, Gtk::RESPONSE_OK));
}

void show_keyboard(std::shared_ptr<PanelcfgView> view, const std::string& initial, const ResponseHandler& handler) {
  if (!view->keyboard || !view->input) {
    VLOG_WARN << "Widget 'keyboard' or 'input' is missing; the value cannot be edited.";
    return;
  }
  view->input->set_text(initial);
  sigc::connection connection = view->keyboard->signal_response().connect([handler](int response) {
    handler(response);
  });
  view->keyboard->run();
  connection.disconnect();
  view->keyboard->hide();
}

void on_btn_user_data_clicked(std::shared_ptr<PanelcfgView> view, std::shared_ptr<PanelcfgClient> client) {
  (void)client;
  if (!view->window_user_data) {
    VLOG_WARN << "Widget 'window_user_data' is missing.";
    return;
  }
  view->window_user_data->show_all();
}

void connect_signals(std::shared_ptr<PanelcfgView> view, std::shared_ptr<PanelcfgClient> client) {
  connect_keyboard_signals(view);
  OnClick(view->close, "close", [dialog = view->license_dialog] {
    if (dialog) dialog->hide();
  });
  OnClick(view->btn_exit, "btn_exit", [window = view->window_main] {
    if (window) window->close();
  });
  OnClick(view->SWU, "SWU", [dialog = view->message] {
    if (!dialog) return;
    dialog->run();
    dialog->hide();
  });
  OnClick(view->btn_yes, "btn_yes", sigc::bind(&Respond, view->message, Gtk::RESPONSE_OK));
  OnClick(view->btn_no, "btn_no", sigc::bind(&Respond, view->message, Gtk::RESPONSE_CANCEL));
  OnClick(view->btn_user_data, "btn_user_data", sigc::bind(&on_btn_user_data_clicked, view, client));
  OnClick(view->btn_user_data_ok, "btn_user_data_ok", [window = view->window_user_data] {
    if (window) window->hide();
  });
}

}  // namespace panelcfg
