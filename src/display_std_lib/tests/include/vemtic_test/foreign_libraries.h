#pragma once
// Environment for a program of ours that a test starts and that loads libraries we do not
// own (EGL and its drivers). In sanitizer builds the program gets keep_loaded.so, so that a
// driver closed before exit stays in memory and its one-time allocations keep their module
// name, and the suppressions for those modules; our own code stays under the leak check.
// In other builds the list is empty.
#include <string>
#include <utility>
#include <vector>

namespace vemtic::test {

std::vector<std::pair<std::string, std::string>> ForeignLibraryEnvironment();

}  // namespace vemtic::test
