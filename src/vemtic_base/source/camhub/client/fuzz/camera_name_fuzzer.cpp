// Fuzz target: random bytes as a camera name. The plain scan must give the number that the
// name's defining rule gives: every run of non-digits followed by digits replaced by the
// digits ("[^0-9]+([0-9]+)" -> "$1"), the result read as a 32-bit decimal number, -1 when it
// has none or it does not fit. The rule's regular expression runs on short names only: it
// recurses per character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "camclient/camera_cache.h"
#include "display_std_lib/logging.h"

namespace {

int32_t ByTheRule(const std::string& name) {
  static const std::regex pattern("[^0-9]+([0-9]+)", std::regex::ECMAScript);
  const std::string digits = std::regex_replace(name, pattern, "$1");
  if (digits.empty()) return -1;
  try {
    return std::stoi(digits, nullptr, 10);
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vemtic::log::SetLevel(vemtic::log::Severity::none);
  const std::string name(reinterpret_cast<const char*>(data), size);
  const int32_t number = camclient::CameraNumberFromName(name);
  if (size <= 512 && number != ByTheRule(name)) std::abort();
  return 0;
}
