/*
 * Keeps named texts in one JSON file and turns a few reserved keys into actions of the application
 * instead of storing them. A read loads the file again before it looks the key up, while an
 * ordinary set changes the copy in memory and writes the whole of it back. A load must therefore
 * come before the first ordinary set, or the file is replaced by one that holds just the new key.
 * One mutex covers the copy in memory and the file work on it.
 */
#include "vemtic_app/key_value_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/regular_file.h"
#include "display_std_lib/settings.h"
#include "panelcfg/config_file.h"

namespace VemticApp {

namespace {
constexpr std::uintmax_t kMaxStoreSize = 1 << 20;
}

int32_t LoadKeyValueStore(KeyValueStoreData& store, const std::string& file) {
  std::string text;
  switch (vemtic::ReadRegularFile(file, kMaxStoreSize, text)) {
    case vemtic::FileRead::ok:
      break;
    case vemtic::FileRead::missing:
      // The store is left untouched here, so while no file exists a read is still answered from
      // the copy in memory.
      return 0;
    case vemtic::FileRead::too_large:
      ::unlink(file.c_str());
      return -1;
    default:
      // A FIFO or device under the store's name is never opened for reading.
      return -1;
  }
  // With exceptions off, bad JSON comes back as a discarded value. Parsing into a local keeps the
  // caller's store as it was when that happens.
  auto parsed = KeyValueStoreData::parse(text, nullptr, false);
  if (parsed.is_discarded()) {
    ::unlink(file.c_str());
    return -1;
  }
  // Only an object holds keys; anything else reads as an empty store.
  store = parsed.is_object() ? std::move(parsed) : KeyValueStoreData::object();
  return 0;
}

int32_t SaveKeyValueStore(const KeyValueStoreData& store, const std::string& file) {
  std::string text;
  // The text is built before the file is touched: dump throws on a string that is not UTF-8, and
  // the old file then stays.
  try {
    text = store.dump(4);
  } catch (const nlohmann::json::exception&) {
    return -1;
  }
  return panelcfg::ReplaceFile(file, text) ? 0 : -1;
}

KeyValueStore::KeyValueStore(std::string file, KeyValueActions actions)
    : file_(std::move(file)), actions_(std::move(actions)) {}

void KeyValueStore::Load() {
  std::lock_guard<std::mutex> guard(lock_);
  if (LoadKeyValueStore(store_, file_) != 0) {
    VLOG_ERROR << "Read access to legacy_vemtic_app key/value store failed";
  }
}

uint32_t KeyValueStore::ReadKeyValue(const std::string& key, std::string& value) {
  std::lock_guard<std::mutex> guard(lock_);
  if (LoadKeyValueStore(store_, file_) != 0) {
    VLOG_ERROR << "Read access to legacy_vemtic_app key/value store failed (key=" << key << ")";
  }
  // A member that is a number, a bool or an object reads as "", just like an absent key.
  const auto member = store_.find(key);
  value = member != store_.end() && member->is_string() ? member->get<std::string>() : std::string();
  return 0;
}

uint32_t KeyValueStore::SetKeyValue(const std::string& key, const std::string& value) {
  // The command keys are handled before the lock is taken, because the mutex is not recursive and
  // an action may come back to the store. With a value other than "1" this key is stored like an
  // ordinary one.
  if (key == "testsys_display_start" && value == "1") {
    TestSystemDisplayStart();
    return 0;
  }
  if (key == "download_install") return actions_.download_install ? actions_.download_install(value) : 0;
  if (key == "set_display_role") {
    if (actions_.set_display_role) actions_.set_display_role(value);
    return 0;
  }
  if (key == "suspend_watchdog") {
    if (actions_.suspend_heartbeats) actions_.suspend_heartbeats();
    return 0;
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (!store_.is_object()) store_ = KeyValueStoreData::object();
  // A key or value the file cannot hold (no UTF-8) is not taken: it would make every later
  // save fail and so lose the values already stored.
  bool representable = true;
  try {
    (void)KeyValueStoreData::object({{key, value}}).dump();
  } catch (const nlohmann::json::exception&) {
    representable = false;
  }
  if (representable) store_[key] = value;
  if (!representable || SaveKeyValueStore(store_, file_) != 0) {
    VLOG_ERROR << "Write access to legacy_vemtic_app key/value store failed (key=" << key << " value=" << value
               << ")";
  }
  return 0;
}

// Shutdown comes last, after both commands have been started.
void KeyValueStore::TestSystemDisplayStart() {
  VLOG_WARN << "testsys_display_start: stop all qtx_camera2 apps, myself and start panelcfg_gui";
  if (actions_.camera_close) actions_.camera_close();
  if (actions_.suspend_heartbeats) actions_.suspend_heartbeats();
  auto& commands = vemtic::Commands();
  // Both run on in the background; their results are not looked at.
  commands.Start({vemtic::settings::SystemPath("/etc/init.d/touchfeed"), "stop"});
  commands.Start({"env", "XDG_RUNTIME_DIR=/run/user/0",
                  vemtic::settings::SystemPath("/opt/korvalde/") + "panelcfg_gui/panelcfg_gui"});
  if (actions_.shutdown) actions_.shutdown();
}

}  // namespace VemticApp
