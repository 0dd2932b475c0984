// The drawing back-end is replaced between frames while the host keeps working on other
// threads: it reads every frame, asks which engine draws, reads a variable and touches the
// display. Run under AddressSanitizer, a back-end used after its replacement freed it ends the
// program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "display_source/GraphicController.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_source/vemtic_compiler.h"
#include "vemtic_source/vemtic_interface.h"
#include "vemtic_source/vemtic_runtime.h"
#include "vemtic_test/temp_root.h"

namespace {

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

// Every frame asks for the other engine (legacy frame buffer, clipped cairo frame buffer), so
// the back-end changes at every frame boundary until the host stops the run.
const char* const kSwitchingProject =
    "%!PS\n%?projecthead\n%?proj_name Switching\n%?bbox 0 0 80 60\n"
    "/n 0 def\n%?use GLO\n%?type DINT\n"
    "1000000 {\n"
    "  0 0 1 setrgbcolor 0 0 80 60 rectfill\n"
    "  1 0.5 0 setrgbcolor n 70 mod 5 10 10 rectfill\n"
    "  (config_display_graphicengine) n 2 mod setsysparam\n"
    "  copypage\n"
    "  /n n 1 add def\n"
    "} repeat\n";

// What the host's frame callback saw; the callback runs on the interpreter's thread.
struct FrameLog {
  static FrameLog*& Current() {
    static FrameLog* current = nullptr;
    return current;
  }
  static uint32_t Take(uint32_t* pixels, uint32_t width, uint32_t height) {
    FrameLog* self = Current();
    if (!self || !pixels) return 0;
    uint64_t sum = 0;
    for (size_t k = 0; k < static_cast<size_t>(width) * height; ++k) sum += pixels[k] & 0x00FFFFFF;
    self->checksum.fetch_add(sum);
    self->frames.fetch_add(1);
    return 0;
  }
  std::atomic<uint64_t> frames{0};
  std::atomic<uint64_t> checksum{0};
};

TEST(EngineSwitchStress, HostThreadsNeverSeeAFreedBackend) {
  vemtic::display::RegisterGraphicController();
  {
    vemtic::test::TempRoot root;
    vemtic::test::WriteFile(root.path() + "/vemprj.ps", kSwitchingProject);
    std::string dir = root.path();
    std::string file = "vemprj.ps";
    PostScriptCompilerHandle compiler = CreateCompilerHandle(dir.data(), file.data());
    ASSERT_NE(compiler, nullptr);
    ASSERT_EQ(CompileProject(compiler), 0u);
    PostScriptRuntimeHandle runtime = CreateRuntimeHandle(80, 60, compiler, 102);
    ASSERT_NE(runtime, nullptr);
    // The project may switch engines only when the host lets it route system parameters.
    ASSERT_EQ(runtime->Private().SetRuntimeOption(1), 0u);
    RuntimeContainer& container = *runtime->Private().GetContainer();
    auto* controller = vemtic::display::GraphicController::Of(container);
    ASSERT_NE(controller, nullptr);

    FrameLog log;
    FrameLog::Current() = &log;
    SetFrameRenderedCallback(runtime, &FrameLog::Take);
    ASSERT_EQ(SetDeferredRenderingTimeout(runtime, 0), 0u);

    std::atomic<bool> done{false};
    std::atomic<uint32_t> run_result{0xFFFFFFFFu};
    std::thread ps_task([&] { run_result.store(StartOrResumeInterpret(runtime)); });

    std::mutex seen_lock;
    std::set<int32_t> engines_seen;
    std::atomic<uint64_t> queries{0};
    std::thread queries_thread([&] {
      while (!done.load()) {
        int32_t type = 0;
        const char* name = nullptr;
        bool_t clipping = 0;
        controller->GetRenderingEngine(&type, &name, &clipping);
        {
          std::lock_guard<std::mutex> hold(seen_lock);
          engines_seen.insert(type);
        }
        enum_datatype kind = 0;
        char value[32];
        GetVariable(runtime, "n", kind, value, sizeof value);
        queries.fetch_add(1);
      }
    });
    std::atomic<uint64_t> touches{0};
    std::thread touch_thread([&] {
      int32_t x = 0;
      while (!done.load()) {
        MouseOrTouchAction(runtime, x % 80, 30, kTouchPress);
        MouseOrTouchAction(runtime, x % 80, 30, kTouchRelease);
        ++x;
        touches.fetch_add(1);
      }
    });

    // Enough frames for hundreds of replacements. How long they take depends on the machine and
    // what else runs on it (under the sanitizers on a loaded machine, 20 s gave some 850 frames):
    // the bound only keeps the case within its own time-out of 60 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
    while (std::chrono::steady_clock::now() < deadline &&
           (log.frames.load() < 1000 || queries.load() < 1000 || touches.load() < 1000)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    StopInterpret(runtime, 1);
    ps_task.join();
    done.store(true);
    queries_thread.join();
    touch_thread.join();
    FrameLog::Current() = nullptr;

    EXPECT_EQ(run_result.load(), 0u);
    EXPECT_GE(log.frames.load(), 1000u);
    EXPECT_GE(queries.load(), 1000u);
    EXPECT_GE(touches.load(), 1000u);
    {
      std::lock_guard<std::mutex> hold(seen_lock);
      EXPECT_GE(engines_seen.size(), 2u) << "both engines were seen drawing";
    }
    enum_datatype kind = 0;
    char value[32] = {};
    ASSERT_EQ(GetVariable(runtime, "n", kind, value, sizeof value), 0u);
    EXPECT_GE(std::stoll(value), 1000);

    DeleteRuntimeHandle(runtime);
    DeleteCompilerHandle(compiler);
  }
  ps_register_container_services(RuntimeContainerServices{});
}

}  // namespace
