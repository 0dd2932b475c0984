// Project preparation with the real compiler on a small project in a temporary store: source
// and snapshot paths, snapshot validity, compile errors, the PS task thread.
#include "vemtic_source/project_preparation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "display_source/GraphicController.h"
#include "filestore_test/store_fixture.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "terminal_fixture.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_source/ffs.h"
#include "vemtic_source/psonline.h"

using terminal_test::Screen;

namespace {

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

std::vector<int32_t> g_pauses;

class PreparationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = UseStoreBelow(screen_.root.path());
    psonline::set_pause([](int32_t ms) { g_pauses.push_back(ms); });
    g_pauses.clear();
  }
  void TearDown() override {
    prepare_forget(screen_.container.get());
    psonline::set_pause(nullptr);
    ffs_set_project("");
    (void)ffs_set_download_dir("");  // an empty directory is always taken
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream out(dir_ + name, std::ios::binary | std::ios::trunc);
    out << text;
  }
  Screen screen_;
  std::string dir_;
};

const char* const kProject = "%!PS\n/speed 24 def\n%?use GLO\n%?type DINT\n/speed speed 1 add def\n";

TEST(PreparationPaths, ProjectNameLowerCasedDirectoryAsGiven) {
  const struct {
    const char* dir;
    const char* project;
    const char* source;
    const char* snapshot;
  } cases[] = {{"/Data/Dl/", "", "/Data/Dl//vemprj.ps", "/Data/Dl//vemprj.pst"},
               {"/Data/Dl/", "Crane", "/Data/Dl/crane/vemprj.ps", "/Data/Dl/crane/vemprj.pst"}};
  for (const auto& c : cases) {
    EXPECT_EQ(prepare_source_path(c.dir, c.project), c.source);
    EXPECT_EQ(prepare_snapshot_path(c.dir, c.project), c.snapshot);
  }
}

TEST_F(PreparationTest, CompilesStoresTheSnapshotAndLoadsItNextTime) {
  // The PS task runs the whole project, which counts once and ends; then it is stopped.
  auto runs_the_project = [this] {
    CPSVars* vars = screen_.container->GetRuntimeVariables();
    ASSERT_NE(vars, nullptr);
    const int speed = vars->FindIndex("speed");
    ASSERT_GE(speed, 0);
    for (int k = 0; k < 1000 && vars->GetInteger(speed) != 25; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(vars->GetInteger(speed), 25);
    StopPSTask(screen_.container.get());
    EXPECT_FALSE(prepare_task_running(screen_.container.get()));
  };
  Write("vemprj.ps", kProject);
  ASSERT_EQ(PreparePSMode_MonitorEmulation(screen_.container.get(), true), 0u);
  ASSERT_NE(screen_.container->GetTable(), nullptr);
  const std::string snapshot = prepare_snapshot_path(dir_, "");
  EXPECT_TRUE(PreparePSMode_CheckSnapshot(snapshot));
  runs_the_project();
  // Loaded from the snapshot: no compile, so a broken source does not matter any more, and the
  // table the check read runs the whole project again.
  Write("vemprj.ps", "%!PS\n{ unbalanced\n");
  ASSERT_EQ(PreparePSMode_MonitorEmulation(screen_.container.get(), true), 0u);
  EXPECT_TRUE(g_pauses.empty());
  runs_the_project();
  // A file written into the directory removes the snapshot.
  monitor_set_globtab_is_compiled(false, dir_.c_str());
  EXPECT_FALSE(PreparePSMode_CheckSnapshot(snapshot));
}

// The PS task thread runs the whole program: its page reaches the container's frame handler.
TEST_F(PreparationTest, ThePsTaskRunsTheWholeProject) {
  struct Frames : PostScript::FrameRenderedCallbackHandler {
    uint32_t OnLegacyFrameRendered(uint8_t*, uint32_t, uint32_t) override {
      ++count;
      return 0;
    }
    std::atomic<int> count{0};
  } frames;
  ASSERT_EQ(screen_.container->SetCallbackHandler(&frames), 0u);
  Write("vemprj.ps", "%!PS\n/speed 24 def\n%?use GLO\n%?type DINT\n0 0 20 20 rectfill copypage\n");
  ASSERT_EQ(PreparePSMode_MonitorEmulation(screen_.container.get(), true), 0u);
  for (int k = 0; k < 500 && frames.count.load() == 0; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  StopPSTask(screen_.container.get());
  EXPECT_GE(frames.count.load(), 1);
  screen_.container->RemoveCallbackHandler(PostScript::CallbackHandlerKind::FrameRendered);
}

// A stop that comes while the task thread is still starting (before its run has begun, when the
// interpreter drops a stop request) still ends the endless project and returns.
TEST_F(PreparationTest, StopRightAfterTheStartEndsAnEndlessProject) {
  Write("vemprj.ps", "%!PS\n/speed 24 def\n%?use GLO\n%?type DINT\n{ /speed speed 1 add def } loop\n");
  for (int k = 0; k < 30; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(PreparePSMode_MonitorEmulation(screen_.container.get(), true), 0u);
    StopPSTask(screen_.container.get());
    EXPECT_FALSE(prepare_task_running(screen_.container.get()));
  }
}

TEST_F(PreparationTest, InvalidSnapshotsAreRecompiled) {
  Write("vemprj.ps", kProject);
  const std::string snapshot = prepare_snapshot_path(dir_, "");
  Write("vemprj.pst", "");
  EXPECT_FALSE(PreparePSMode_CheckSnapshot(snapshot));
  ASSERT_EQ(PreparePSMode_MonitorEmulation(screen_.container.get(), true), 0u);
  // Another compiler version, or another fingerprint, is not accepted.
  std::ifstream in(snapshot, std::ios::binary);
  CPSTab table(16384);
  ASSERT_EQ(table.Deserialize(in, 1), 0u);
  for (int change = 0; change < 2; ++change) {
    CPSTab copy(16384);
    std::ifstream again(snapshot, std::ios::binary);
    ASSERT_EQ(copy.Deserialize(again, 1), 0u);
    if (change == 0) copy.SetCompilerVersion("5.400");
    if (change == 1) copy.SetSourceTime(copy.GetSourceTime() + 1);
    const std::string other = dir_ + "other.pst";
    std::ofstream out(other, std::ios::binary | std::ios::trunc);
    copy.SerializeToOstream(out, 1);
    out.close();
    EXPECT_FALSE(PreparePSMode_CheckSnapshot(other)) << change;
  }
}

TEST_F(PreparationTest, MissingSourceAndCompileErrors) {
  EXPECT_EQ(PreparePSMode_MonitorEmulation(screen_.container.get(), true), kPrepareNoSource);
  Write("vemprj.ps", "%!PS\n(unclosed\n");
  const errorcode_t rc = PreparePSMode_MonitorEmulation(screen_.container.get(), true);
  EXPECT_NE(rc, 0u);
  EXPECT_EQ(g_pauses, std::vector<int32_t>{5000});
  // The four error lines stay readable on the download screen.
  std::vector<std::string> sections;
  if (auto* controller = vemtic::display::GraphicController::Of(*screen_.container)) {
    for (const auto& item : controller->GetDownloadItems()) sections.push_back(item.section);
  }
  EXPECT_EQ(sections, (std::vector<std::string>{"Error:", "Expression:", "Filename:", "Filestack:"}));
  EXPECT_FALSE(prepare_task_running(screen_.container.get()));
  EXPECT_EQ(screen_.container->GetTable(), nullptr);
}

// A container with a source mapping compiles its own project directory with the source
// compiler; no PS task thread starts and a failed compile keeps the table in force.
TEST_F(PreparationTest, SourceMappingContainerCompilesItsProjectDirectory) {
  VemticRuntimeContainer container(640, 480);
  container.SetProjectPath("");
  EXPECT_EQ(PreparePSMode(&container, true, false), kPrepareNoProjectDirectory);

  const std::string folder = screen_.root.path() + "/project";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  container.SetProjectPath(folder);
  EXPECT_NE(PreparePSMode(&container, true, false), 0u);  // no "vemprj.ps" yet
  EXPECT_EQ(container.GetTable(), nullptr);
  {
    std::ofstream out(folder + "/vemprj.ps", std::ios::binary | std::ios::trunc);
    out << kProject;
  }
  ASSERT_EQ(PreparePSMode(&container, true, false), 0u);
  const CPSTab* compiled = container.GetTable();
  ASSERT_NE(compiled, nullptr);
  EXPECT_FALSE(prepare_task_running(&container));
  {
    std::ofstream out(folder + "/vemprj.ps", std::ios::binary | std::ios::trunc);
    out << "%!PS\n(unclosed\n";
  }
  EXPECT_NE(PreparePSMode(&container, true, false), 0u);
  EXPECT_EQ(container.GetTable(), compiled);
  prepare_forget(&container);
  EXPECT_EQ(container.GetTable(), nullptr);
}

}  // namespace
