#pragma once
// The host's small persistent store of named texts that the monitor emulation and its
// project read and set, and the command keys that make the application act instead.
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace VemticApp {

using KeyValueStoreData = nlohmann::json;

// 0 when the file is missing or was loaded, -1 otherwise (a file that does not parse is deleted).
int32_t LoadKeyValueStore(KeyValueStoreData& store, const std::string& file);
// 0 when written (atomically: temporary file, sync, rename), -1 otherwise.
int32_t SaveKeyValueStore(const KeyValueStoreData& store, const std::string& file);

// What the command keys do; the application fills these in.
struct KeyValueActions {
  std::function<void()> camera_close;
  std::function<void()> suspend_heartbeats;
  std::function<void()> shutdown;
  std::function<uint32_t(const std::string& package)> download_install;
  std::function<void(const std::string& role)> set_display_role;
};

class KeyValueStore {
 public:
  // file: the resolved path of the store file.
  KeyValueStore(std::string file, KeyValueActions actions);

  // Start-up load; a failure is logged and the store stays as it is.
  void Load();
  // Reloads the store and gives the text under key ("" when there is none); always 0.
  uint32_t ReadKeyValue(const std::string& key, std::string& value);
  // A command key acts; any other key is stored and saved (0 also when the save fails).
  uint32_t SetKeyValue(const std::string& key, const std::string& value);

  const std::string& file() const { return file_; }

 private:
  void TestSystemDisplayStart();

  std::string file_;
  KeyValueActions actions_;
  // Reads and sets come from the terminal thread and the PS task thread: one lock for both.
  std::mutex lock_;
  KeyValueStoreData store_ = KeyValueStoreData::object();
};

}  // namespace VemticApp
