// The key/value store file as any process or a power cut may leave it: a read must answer a
// text, and a set afterwards must leave a file that loads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vemtic_app/key_value_store.h"
#include "vemtic_test/temp_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vemtic::test::TempDir dir;
  static const std::string path = dir / "legacy_vemtic_app_store.json";
  vemtic::test::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
  VemticApp::KeyValueStore store(path, {});
  store.Load();
  std::string value;
  store.ReadKeyValue("config_display_brightness", value);
  store.SetKeyValue("config_display_brightness", "80");
  VemticApp::KeyValueStoreData reread;
  if (VemticApp::LoadKeyValueStore(reread, path) != 0 || reread["config_display_brightness"] != "80") {
    __builtin_trap();
  }
  return 0;
}
