/*
 * Builds the LD_PRELOAD and LSAN_OPTIONS pairs for a program that a test starts; without
 * VEMTIC_KEEP_LOADED the list is empty.
 */
#include "vemtic_test/foreign_libraries.h"

#include <cstdlib>

namespace vemtic::test {

std::vector<std::pair<std::string, std::string>> ForeignLibraryEnvironment() {
#ifdef VEMTIC_KEEP_LOADED
  // The sanitizer runtime must come first among the program's libraries.
  std::string lsan = "suppressions=" VEMTIC_FOREIGN_LEAK_SUPPRESSIONS;
  if (const char* given = std::getenv("LSAN_OPTIONS"); given != nullptr && *given != '\0') {
    // Options already given stay in front: "verbosity=1" becomes "verbosity=1:suppressions=...".
    lsan = std::string(given) + ":" + lsan;
  }
#ifdef VEMTIC_ASAN_RUNTIME
  return {{"LD_PRELOAD", VEMTIC_ASAN_RUNTIME ":" VEMTIC_KEEP_LOADED}, {"LSAN_OPTIONS", lsan}};
#else
  return {{"LD_PRELOAD", VEMTIC_KEEP_LOADED}, {"LSAN_OPTIONS", lsan}};
#endif
#else
  return {};
#endif
}

}  // namespace vemtic::test
