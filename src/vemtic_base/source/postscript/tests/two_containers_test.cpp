// Two containers run two different projects at the same time, each on its own thread. Nothing
// one of them keeps may reach the other: each sees only its own variables, its own page-switch
// flag, its own drawing engine and the camera client and monitor emulation it was built with.
// The test also runs in the ThreadSanitizer build (scripts/test.sh), where any state the two
// runs share without a lock ends the program.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pscompiler/pscomp.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_engines.h"
#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_sys_services.h"
#include "vemtic_test/temp_root.h"

namespace {

// Frames that change only in parts, as a clipping engine draws them: a page switch asks for
// the next frame in full.
class ClippingProbe : public PS_Without_Backend {
 public:
  using PS_Without_Backend::PS_Without_Backend;
  bool_t isClippingSupported() override { return 1; }
  void invalidate() override {
    invalidations.fetch_add(1);
    PS_Without_Backend::invalidate();
  }
  errorcode_t copypage() override {
    frames.fetch_add(1);
    return PS_Without_Backend::copypage();
  }
  std::atomic<int> invalidations{0};
  std::atomic<int> frames{0};
};

// The first project has just switched its page; it counts its frames.
const char* const kSwitchedProject =
    "%!PS\n%?projecthead\n%?proj_name Switched\n%?bbox 0 0 64 48\n"
    "/MXpageSwitched 1 def\n%?use GLO\n%?type DINT\n"
    "/n 0 def\n%?use GLO\n%?type DINT\n"
    "/draw { 1 2 add pop } def\n"
    "200 {\n"
    "  (draw) cvx pop\n"
    "  rand pop\n"
    "  copypage\n"
    "  /n n 1 add def\n"
    "} repeat\n";

// The second project has the flag further down its table and never set; it sums up threes.
const char* const kSteadyProject =
    "%!PS\n%?projecthead\n%?proj_name Steady\n%?bbox 0 0 64 48\n"
    "/a 0 def\n%?use GLO\n%?type DINT\n"
    "/total 0 def\n%?use GLO\n%?type DINT\n"
    "/MXpageSwitched 0 def\n%?use GLO\n%?type DINT\n"
    "/draw { 3 4 mul pop } def\n"
    "300 {\n"
    "  (draw) cvx pop\n"
    "  rand pop\n"
    "  copypage\n"
    "  /total total 3 add def\n"
    "} repeat\n";

std::string& SourceFolder() {
  static std::string folder;
  return folder;
}

FILE* OpenInSourceFolder(const char* path, const char* mode) {
  return pscomp_open_in_folder(SourceFolder() + "/", path, mode);
}

int CloseSource(FILE* file) { return std::fclose(file); }

// A project compiled from one main file; the table lives as long as the compilation.
struct CompiledProject {
  explicit CompiledProject(const char* source) {
    vemtic::test::WriteFile(folder.path() + "/vemprj.ps", source);
    SourceFolder() = folder.path();
    pscomp_open_source(&ctx, "vemprj.ps", OpenInSourceFolder, CloseSource, 1, 16384);
    rc = pscomp_compile(&ctx);
  }
  ~CompiledProject() { pscomp_reset(&ctx); }
  CPSTab* table() { return ctx.table.get(); }

  vemtic::test::TempDir folder;
  pscomp_context ctx;
  uint32_t rc = 0xFFFFFFFFu;
};

// Each project acknowledges its own message number and sets the camera brightness to it.
std::string AcknowledgingProject(const char* name, int number, int times) {
  const std::string n = std::to_string(number);
  return std::string("%!PS\n%?projecthead\n%?proj_name ") + name + "\n%?bbox 0 0 64 48\n" + std::to_string(times) +
         " {\n  " + n + " setmessageack\n  (camera_bright) " + n + " setsysparam\n  copypage\n} repeat\n";
}

// What the system functions of one container reached.
struct AckLog : PsMonitorLink {
  errorcode_t psonline_setmessageack(int32_t number) override {
    acks.push_back(number);
    return 0;
  }
  std::vector<int32_t> acks;
};

struct BrightnessLog : PsCameraClient {
  errorcode_t camera_set_brightness(uint32_t value) override {
    values.push_back(value);
    return 0;
  }
  std::vector<uint32_t> values;
};

// A container with its own drawing engine, running one project.
struct ProjectRun {
  explicit ProjectRun(CPSTab* table, const RuntimeContainerServices& services = ps_container_services())
      : container(64, 48, PostScript::RenderingEngineType::WithoutBackend, 0, services) {
    container.SetActiveBackend(&engine);
    container.SetDeferredRenderingTimeout(0);
    container.GetInterpreter()->Reset(table);
  }
  ~ProjectRun() {
    container.SetActiveBackend(nullptr);
    container.SetPSTab(nullptr);
  }
  int32_t Variable(const char* name) {
    CPSVars* vars = container.GetRuntimeVariables();
    const int index = vars ? vars->FindIndex(name) : -1;
    return index >= 0 ? vars->GetInteger(index) : -1;
  }

  RuntimeContainer container;
  ClippingProbe engine{container};
  errorcode_t result = 0xFFFFFFFFu;
};

// Runs both projects to their end at the same time, each on a thread of its own.
void RunSideBySide(ProjectRun& first, ProjectRun& second) {
  std::thread first_task(
      [&] { first.result = first.container.GetInterpreter()->StartOrResumeInterpret(-1, 0xFFFFFFFFu); });
  std::thread second_task(
      [&] { second.result = second.container.GetInterpreter()->StartOrResumeInterpret(-1, 0xFFFFFFFFu); });
  first_task.join();
  second_task.join();
  EXPECT_EQ(first.result, 0u);
  EXPECT_EQ(second.result, 0u);
}

TEST(TwoContainers, RunDifferentProjectsAtOnceWithoutSharingState) {
  CompiledProject switched(kSwitchedProject);
  ASSERT_EQ(switched.rc, 0u);
  CompiledProject steady(kSteadyProject);
  ASSERT_EQ(steady.rc, 0u);

  ProjectRun first(switched.table());
  ProjectRun second(steady.table());
  RunSideBySide(first, second);

  EXPECT_EQ(first.engine.frames.load(), 200);
  EXPECT_EQ(second.engine.frames.load(), 300);
  EXPECT_EQ(first.Variable("n"), 200);
  EXPECT_EQ(second.Variable("total"), 900);
  // Each run asked its own table for the page-switch flag.
  EXPECT_EQ(first.engine.invalidations.load(), 200);
  EXPECT_EQ(second.engine.invalidations.load(), 0);
}

TEST(TwoContainers, SystemFunctionsReachTheServicesOfTheirOwnContainer) {
  CompiledProject first_source(AcknowledgingProject("First", 1, 150).c_str());
  ASSERT_EQ(first_source.rc, 0u);
  CompiledProject second_source(AcknowledgingProject("Second", 2, 250).c_str());
  ASSERT_EQ(second_source.rc, 0u);

  AckLog first_link, second_link;
  BrightnessLog first_camera, second_camera;
  RuntimeContainerServices first_services, second_services;
  first_services.monitor_link = &first_link;
  first_services.camera_client = &first_camera;
  second_services.monitor_link = &second_link;
  second_services.camera_client = &second_camera;
  ProjectRun first(first_source.table(), first_services);
  ProjectRun second(second_source.table(), second_services);
  RunSideBySide(first, second);

  EXPECT_EQ(first_link.acks, std::vector<int32_t>(150, 1));
  EXPECT_EQ(second_link.acks, std::vector<int32_t>(250, 2));
  EXPECT_EQ(first_camera.values, std::vector<uint32_t>(150, 1u));
  EXPECT_EQ(second_camera.values, std::vector<uint32_t>(250, 2u));
}

}  // namespace
