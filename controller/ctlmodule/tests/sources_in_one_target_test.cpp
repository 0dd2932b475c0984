// The check that each source is compiled into one target (cmake/sources_in_one_target.py), on
// compile commands of the test's own: which target a compile is for, the folders it looks at, and
// what it says when the commands cannot be read.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "ctl_host/temp_dir.h"
#include "display_std_lib/command_runner.h"

namespace {

// One entry of the compile commands. A source compiled twice is two entries with the same file and
// different objects.
struct Compile {
  const char* file;    // relative to the tree
  const char* object;  // the -o argument, relative to the build folder
  bool as_arguments;   // an "arguments" list instead of a "command" line
};

// compile_commands.json of a tree at <dir>/src built in <dir>/build.
std::string WriteCommands(const std::string& dir, const std::vector<Compile>& compiles) {
  const std::string path = dir + "/compile_commands.json";
  std::ofstream out(path);
  out << "[\n";
  for (size_t i = 0; i < compiles.size(); ++i) {
    const Compile& c = compiles[i];
    // The source path is absolute and lies below the folder given as --root, while the object
    // stays relative to the entry's directory, the build folder.
    const std::string file = dir + "/src/" + c.file;
    out << "{\"directory\": \"" << dir << "/build\", \"file\": \"" << file << "\", ";
    // A compilation database may hold either form, so the script has to find the object after -o
    // in a list of arguments as well as in a single command line.
    if (c.as_arguments) {
      out << "\"arguments\": [\"c++\", \"-Iinclude\", \"-o\", \"" << c.object << "\", \"-c\", \"" << file << "\"]";
    } else {
      out << "\"command\": \"c++ -Iinclude -o " << c.object << " -c " << file << "\"";
    }
    // JSON allows no comma after the last entry.
    out << "}" << (i + 1 < compiles.size() ? "," : "") << "\n";
  }
  out << "]\n";
  // The stream is closed as the function returns, so the file is complete before the script reads
  // it.
  return path;
}

// Runs the script as a process of its own, with a limit of 60 s. The folder is relative to the
// root, so "." takes in the whole tree; -B keeps Python from writing bytecode files beside the
// script.
vemtic::CommandResult Check(const std::string& dir, const std::string& commands, const std::string& folder) {
  return vemtic::Commands().Run({"/usr/bin/python3", "-B", SOURCES_IN_ONE_TARGET_SCRIPT, "--compile-commands", commands,
                                 "--root", dir + "/src", folder},
                                std::chrono::milliseconds(60000));
}

TEST(SourcesInOneTarget, TheTargetOfACompileIsTheFolderItsObjectIsWrittenTo) {
  // The target is the name before .dir in the object's path: ctl/CMakeFiles/lib_a.dir/a.cpp.o
  // belongs to lib_a. Status 0 means each source has one target, 1 that a source has several or an
  // object names none. The double compile mixes both command forms and expects a_test before
  // lib_a, although lib_a is written first.
  const struct {
    const char* what;
    std::vector<Compile> compiles;
    const char* folder;
    int status;
    const char* said;
  } cases[] = {
      {"each source in its own target",
       {{"ctl/a.cpp", "ctl/CMakeFiles/lib_a.dir/a.cpp.o", false}, {"ctl/b.cpp", "ctl/CMakeFiles/lib_b.dir/b.cpp.o", true}},
       "ctl", 0, "2 sources below ctl, each compiled into one target"},
      {"a source of a library compiled again into a program",
       {{"ctl/a.cpp", "ctl/CMakeFiles/lib_a.dir/a.cpp.o", false},
        {"ctl/a.cpp", "ctl/CMakeFiles/a_test.dir/a.cpp.o", true}},
       "ctl", 1, "ctl/a.cpp is compiled into 2 targets: a_test, lib_a"},
      {"the same double compile outside the folder looked at",
       {{"other/a.cpp", "other/CMakeFiles/lib_a.dir/a.cpp.o", false},
        {"other/a.cpp", "other/CMakeFiles/a_test.dir/a.cpp.o", false},
        {"ctl/b.cpp", "ctl/CMakeFiles/lib_b.dir/b.cpp.o", false}},
       "ctl", 0, "1 sources below ctl"},
      {"the whole tree",
       {{"other/a.cpp", "other/CMakeFiles/lib_a.dir/a.cpp.o", false},
        {"other/a.cpp", "other/CMakeFiles/a_test.dir/a.cpp.o", false}},
       ".", 1, "other/a.cpp is compiled into 2 targets"},
      {"a compile whose object names no target",
       {{"ctl/a.cpp", "a.o", false}}, "ctl", 1, "ctl/a.cpp: a compile whose object names no target"},
  };
  for (const auto& c : cases) {
    ctl_host::TempDir dir;
    // With an empty path the commands would be written to the root of the file system, so the test
    // stops here.
    ASSERT_FALSE(dir.path().empty());
    const vemtic::CommandResult r = Check(dir.path(), WriteCommands(dir.path(), c.compiles), c.folder);
    EXPECT_EQ(r.exit_code, c.status) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << c.what << "\n" << r.output;
  }
}

// Status 2 keeps unreadable commands apart from a finding, which is 1. For a missing file the
// message must name the CMake option that makes one.
TEST(SourcesInOneTarget, CompileCommandsThatCannotBeReadEndItWithTheReason) {
  ctl_host::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  vemtic::CommandResult r = Check(dir.path(), dir.path() + "/none.json", "ctl");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_NE(r.output.find("CMAKE_EXPORT_COMPILE_COMMANDS=ON"), std::string::npos) << r.output;

  const std::string broken = dir.path() + "/broken.json";
  // The unnamed stream is closed at the end of this statement, so the script sees the text on
  // disk. It breaks off before a value, which no JSON parser accepts.
  std::ofstream(broken) << "[{\"file\": ";
  r = Check(dir.path(), broken, "ctl");
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_NE(r.output.find("cannot read"), std::string::npos) << r.output;
}

}  // namespace
