// The installation as the display gets it: `cmake --install <build> --prefix /usr` into a
// temporary DESTDIR puts every deliverable at the place the display has it, with the right kind
// and mode, puts nothing else there and writes nothing outside the DESTDIR. The installed
// programs run from their installed place. The build's own tree keeps every program in bin/ and
// the controller module in lib/.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "vemtic_test/temp_root.h"

namespace fs = std::filesystem;

namespace {

enum class Kind { kProgram, kModule, kData };

struct Deliverable {
  const char* path;  // on the display, with the prefix /usr
  Kind kind;
};

// The display's layout: the programs start each other at these paths.
const Deliverable kLayout[] = {
    {"/opt/korvalde/legacy_vemtic_app/legacy_vemtic_app", Kind::kProgram},
    {"/opt/korvalde/camhub/camhub", Kind::kProgram},
    {"/opt/korvalde/camhub/qtx_camera3", Kind::kProgram},
    {"/opt/korvalde/camhub/qtx_camera2", Kind::kProgram},
    {"/opt/korvalde/camhub/qtx_camera_update", Kind::kProgram},
    {"/opt/korvalde/camhub/touchfeed", Kind::kProgram},
    {"/opt/korvalde/panelcfg/panelcfg", Kind::kProgram},
    {"/opt/korvalde/panelcfg_gui/panelcfg_gui", Kind::kProgram},
    {"/opt/korvalde/panelcfg_gui/panelcfg_800x480.glade", Kind::kData},
    {"/opt/korvalde/panelcfg_gui/glade_config_800x480.css", Kind::kData},
    {"/opt/korvalde/panelcfg_gui/panelcfg_1280x800.glade", Kind::kData},
    {"/opt/korvalde/panelcfg_gui/glade_config_1280x800.css", Kind::kData},
    {"/opt/korvalde/clockd/clockd", Kind::kProgram},
    {"/usr/lib/korvalde/ctlmodule.so", Kind::kModule},
};

// An ELF file's type and whether it names a program interpreter (an executable does, a module
// that a run-time loads does not). Empty when the file is no 64-bit ELF file.
struct ElfKind {
  bool elf = false;
  uint16_t type = 0;
  bool interpreter = false;
};

ElfKind ReadElfKind(const std::string& path) {
  ElfKind kind;
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return kind;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return kind;
  kind.elf = true;
  kind.type = header.e_type;
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    in.seekg(static_cast<std::streamoff>(header.e_phoff + uint64_t{i} * header.e_phentsize));
    if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) break;
    if (segment.p_type == PT_INTERP) kind.interpreter = true;
  }
  return kind;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

class InstallTree : public ::testing::Test {
 protected:
  // One installation for the whole suite: the deliverables are large in a sanitizer build.
  static void SetUpTestSuite() {
    destdir_ = new vemtic::test::TempDir();
    vemtic::ProcessCommandRunner runner;
    result_ = new vemtic::CommandResult(runner.Run(
        {"env", "DESTDIR=" + destdir_->path(), VEMTIC_CMAKE_COMMAND, "--install", VEMTIC_BUILD_DIR, "--prefix", "/usr"},
        std::chrono::minutes(4)));
  }
  static void TearDownTestSuite() {
    delete result_;
    result_ = nullptr;
    delete destdir_;
    destdir_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(result_->ok()) << "exit " << result_->exit_code << ":\n" << result_->output; }

  static std::string Installed(const std::string& device_path) { return destdir_->path() + device_path; }

  static vemtic::test::TempDir* destdir_;
  static vemtic::CommandResult* result_;
};

vemtic::test::TempDir* InstallTree::destdir_ = nullptr;
vemtic::CommandResult* InstallTree::result_ = nullptr;

TEST_F(InstallTree, EveryDeliverableIsAtItsPlaceWithItsKindAndMode) {
  for (const Deliverable& d : kLayout) {
    SCOPED_TRACE(d.path);
    const std::string path = Installed(d.path);
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << "not installed";
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "no regular file";
    const mode_t mode = info.st_mode & 07777;
    const ElfKind elf = ReadElfKind(path);
    switch (d.kind) {
      case Kind::kProgram:
        EXPECT_EQ(mode, 0755) << std::oct << mode;
        EXPECT_TRUE(elf.elf);
        EXPECT_TRUE(elf.interpreter) << "no executable program";
        break;
      case Kind::kModule:
        EXPECT_EQ(mode & 0444, 0444u) << std::oct << mode;
        EXPECT_TRUE(elf.elf);
        EXPECT_EQ(elf.type, ET_DYN) << "no shared object";
        EXPECT_FALSE(elf.interpreter) << "a program, not a module";
        break;
      case Kind::kData:
        EXPECT_EQ(mode, 0644) << std::oct << mode;
        EXPECT_GT(info.st_size, 0);
        break;
    }
  }
}

TEST_F(InstallTree, NothingElseIsInstalledAndNothingOutsideTheDestdir) {
  std::set<std::string> expected;
  for (const Deliverable& d : kLayout) expected.insert(Installed(d.path));
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(destdir_->path())) {
    if (!entry.is_directory()) found.insert(entry.path().string());
  }
  EXPECT_EQ(found, expected);

  // The build's manifest lists every file of the installation by its place on the display.
  const std::vector<std::string> listed = Lines(std::string(VEMTIC_BUILD_DIR) + "/install_manifest.txt");
  std::set<std::string> layout;
  for (const Deliverable& d : kLayout) layout.insert(d.path);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), layout);

  // And cmake --install names every file it writes, with the DESTDIR in front.
  int written = 0;
  std::istringstream output(result_->output);
  for (std::string line; std::getline(output, line);) {
    for (const char* verb : {"-- Installing: ", "-- Up-to-date: "}) {
      if (line.rfind(verb, 0) != 0) continue;
      const std::string path = line.substr(std::strlen(verb));
      EXPECT_EQ(path.rfind(destdir_->path() + "/", 0), 0u) << path << " lies outside the DESTDIR";
      ++written;
    }
  }
  EXPECT_GE(written, static_cast<int>(layout.size())) << result_->output;
}

TEST_F(InstallTree, InstalledProgramsRunFromTheirPlace) {
  // Each answers its version option without a camera, a compositor or a service, in a root of
  // its own (a program that writes its settings or log at start writes them there).
  struct Case {
    const char* path;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {"/opt/korvalde/legacy_vemtic_app/legacy_vemtic_app", {"--version", "all"}, 0},
      {"/opt/korvalde/camhub/camhub", {"--version", "all"}, 0},
      {"/opt/korvalde/camhub/qtx_camera3", {"--version", "all"}, 0},
      {"/opt/korvalde/camhub/qtx_camera2", {"--version", "all"}, 0},
      {"/opt/korvalde/camhub/qtx_camera_update", {"-v", "all"}, 1},
      {"/opt/korvalde/camhub/touchfeed", {"--version", "all"}, 0},
      {"/opt/korvalde/panelcfg/panelcfg", {"--version", "all"}, 0},
      {"/opt/korvalde/panelcfg_gui/panelcfg_gui", {"--version"}, 0},
      {"/opt/korvalde/clockd/clockd", {"--version", "all"}, 0},
  };
  vemtic::ProcessCommandRunner runner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    vemtic::test::TempDir root;
    std::vector<std::string> argv = {"env", "VEMTIC_ROOT=" + root.path(), Installed(c.path)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const vemtic::CommandResult run = runner.Run(argv, std::chrono::seconds(60));
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, c.status) << run.output;
    EXPECT_NE(run.output.find("Version: "), std::string::npos) << run.output;
  }
}

TEST(BuildTree, ProgramsAreInBinAndTheModuleInLib) {
  const std::string build = VEMTIC_BUILD_DIR;
  for (const char* program :
       {"legacy_vemtic_app", "camhub", "qtx_camera3", "qtx_camera2", "qtx_camera_update", "touchfeed", "panelcfg",
        "panelcfg_gui", "clockd", "fake_camera", "vemtic_host_demo", "ctlmodule_scenario"}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(::access((build + "/bin/" + program).c_str(), X_OK), 0);
  }
  EXPECT_TRUE(fs::is_regular_file(build + "/lib/ctlmodule.so"));
}

}  // namespace
