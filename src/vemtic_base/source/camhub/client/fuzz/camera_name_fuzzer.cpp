// Fuzz target: random bytes as a camera name. The plain scan must give the number that the
// name's defining rule gives: every run of non-digits followed by digits replaced by the
// digits ("[^0-9]+([0-9]+)" -> "$1"), the result read as a 32-bit decimal number, -1 when it
// has none or it does not fit. The rule's regular expression runs on short names only: it
// recurses per character. Then the camera's settings cache is built for the name, its elements
// written and marked from the name's bytes, dumped and cleared.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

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

// Marks the elements of one kind from the input's bits: given, cached, forced.
template <typename Element>
void Mark(const std::vector<Element*>& elements, const std::string& name, size_t* bit) {
  for (Element* e : elements) {
    const size_t at = (*bit)++;
    const uint8_t b = name.empty() ? 0 : static_cast<uint8_t>(name[at % name.size()]) >> (at % 6);
    e->is_cached = b & 1;
    e->force_sync = (b & 2) != 0;
    if (b & 4) e->Write(e->value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vemtic::log::SetLevel(vemtic::log::Severity::none);
  const std::string name(reinterpret_cast<const char*>(data), size);
  const int32_t number = camclient::CameraNumberFromName(name);
  if (size <= 512 && number != ByTheRule(name)) std::abort();
  // The cache the main program builds for the name: it carries the same number, and its texts
  // hold the name whatever bytes it has.
  camclient::QTXCamera2Cache cache(name);
  if (cache.camera_number != number) std::abort();
  for (camclient::StrElement* e : cache.string_elements) e->set(name);
  for (camclient::FlagElement* e : cache.flag_elements) e->cached_value = name;
  size_t bit = 0;
  for (camclient::NumElement* e : cache.num_elements) {
    e->Write(number ^ static_cast<int32_t>(bit++ * 0x9E3779B9u));
  }
  Mark(cache.bool_elements, name, &bit);
  Mark(cache.num_elements, name, &bit);
  Mark(cache.string_elements, name, &bit);
  Mark(cache.flag_elements, name, &bit);
  const bool complete = cache.completelyCached();
  if (cache.dump().empty()) std::abort();
  cache.clearCached();
  (void)complete;
  return 0;
}
