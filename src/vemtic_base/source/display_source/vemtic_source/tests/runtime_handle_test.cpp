// A host's view of the runtime handle: a small project of two files compiled through a
// compiler handle and run on the cairo frame buffer, its frames received by a plain function;
// settings, variables, the operand stack, touches and working copies.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display_source/GraphicController.h"
#include "display_std_lib/logging.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/ps_engines.h"
#include "vemtic_engine/psd.h"
#include "vemtic_source/vemtic_compiler.h"
#include "vemtic_source/vemtic_interface.h"
#include "vemtic_source/vemtic_runtime.h"
#include "vemtic_test/stepping_clock.h"
#include "vemtic_test/temp_root.h"

using PostScript::GenericValue;
using PostScript::GenericValueType;
using vemtic::log::Capture;
using vemtic::log::Severity;

namespace {

// The environment is registered while globals are initialised, before main can run the tests.
// GoogleTest owns the object after this call, so nothing here deletes it; the constant exists to
// give the call a place at namespace scope.
const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

// Engine code 2 is the one that EngineNamesAndColourTable reads back as CairoFb. Tests that
// compare pixels need it, since they read what the frame callback receives.
constexpr enum_rendering_engine kCairoFb = 2;

// The project of the frame test: a library with two drawing procedures, a main file that
// draws four frames, each with an orange box one step further right.
const char* const kMainFile =
    "%!PS\n%?projecthead\n%?proj_name Frames\n%?bbox 0 0 80 60\n"
    "(shapes.ps) run\n"
    "/frame 0 def\n%?use GLO\n%?type DINT\n"
    "4 {\n"
    "  0 0 1 setrgbcolor 0 0 80 60 rectfill\n"
    "  frame 10 mul 5 drawbox\n"
    "  copypage\n"
    "  /frame frame 1 add def\n"
    "} repeat\n";
// The caller pushes x and then y, so y is on top of the stack and by must be taken first. With
// frame at 2, "frame 10 mul 5 drawbox" gives bx 20 and by 5.
const char* const kLibrary =
    "%?class shapes\n%?version 0001\n"
    "/drawbox { /by exch def /bx exch def 1 0.5 0 setrgbcolor bx by 10 10 rectfill } def\n";

// Variables of every type with their declared types, and one without any.
const char* const kVariablesFile =
    "%!PS\n%?projecthead\n%?bbox 0 0 40 30\n"
    "/total 7 def\n%?use GLO\n%?type DINT\n"
    "/level 3.14159 def\n%?use GLO\n%?type REAL\n"
    "/label (hello) def\n%?type STRING\n"
    "/flag true def\n%?type BOOL\n"
    "/list 3 array def\n%?type ARR\n"
    "list 0 1 put list 1 2 put list 2 3 put\n";

// The frame callback has no user pointer, so Take finds its recorder through the static Current.
// That allows one recording at a time, and Current must be set before a run can deliver a frame,
// because Take uses it without a null check.
struct Frames {
  // Returning a reference to the pointer lets the same function set and read it.
  static Frames*& Current() {
    static Frames* current = nullptr;
    return current;
  }
  std::vector<std::vector<uint32_t>> frames;
  uint32_t width = 0;
  uint32_t height = 0;
  // Each frame is copied into its own vector, so a test can still look at frame 0 after the run
  // has drawn over the page. The cast makes the product a size_t before it is added to the
  // pointer; a frame of 80 by 60 gives 4800 pixels.
  static uint32_t Take(uint32_t* pixels, uint32_t width, uint32_t height) {
    Frames* self = Current();
    self->width = width;
    self->height = height;
    self->frames.emplace_back(pixels, pixels + static_cast<size_t>(width) * height);
    return 0;
  }
};

// A compiled project in a private root.
class Project {
 public:
  // The files are written before the compiler handle is made and the project compiled. A
  // constructor cannot use the ASSERT macros, so it records the outcome and the test checks
  // compiler() and compile_result() itself. The local strings are there because the handle's maker
  // is given writable character pointers.
  explicit Project(const char* main, const char* library = nullptr) {
    vemtic::test::WriteFile(root_.path() + "/vemprj.ps", main);
    if (library) vemtic::test::WriteFile(root_.path() + "/shapes.ps", library);
    std::string dir = root_.path();
    std::string file = "vemprj.ps";
    compiler_ = CreateCompilerHandle(dir.data(), file.data());
    if (compiler_) compile_result_ = CompileProject(compiler_);
  }
  // This body runs before the members are destroyed, so the compiler handle goes while root_ still
  // exists.
  ~Project() {
    if (compiler_) DeleteCompilerHandle(compiler_);
  }
  PostScriptCompilerHandle compiler() const { return compiler_; }
  uint32_t compile_result() const { return compile_result_; }
  // Deletes the compiler ahead of the project, for tests in which a runtime outlives it. The null
  // keeps the destructor from deleting it a second time, and compiler() answers null from here on.
  void ForgetCompiler() {
    DeleteCompilerHandle(compiler_);
    compiler_ = nullptr;
  }
  // Writes a new main file and compiles it.
  uint32_t Recompile(const char* main) {
    // The same path and the same handle are used again, so runtimes made from this compiler face a
    // new table instead of a new compiler. The result goes to the caller; compile_result_ keeps
    // that of the first compilation.
    vemtic::test::WriteFile(root_.path() + "/vemprj.ps", main);
    return CompileProject(compiler_);
  }

 private:
  vemtic::test::TempRoot root_;
  PostScriptCompilerHandle compiler_ = nullptr;
  // Starts at a value other than 0, the code for success, so a project whose compiler was never
  // made cannot pass for a compiled one.
  uint32_t compile_result_ = 0xFFFFFFFF;
};

// Owns the handle and deletes it at the end of the scope. Tests declare it after the Project, so
// it is destroyed first and the runtime goes before the compiler it was made from. It must not be
// copied, as both copies would delete the same handle.
struct Runtime {
  PostScriptRuntimeHandle handle;
  explicit Runtime(PostScriptRuntimeHandle h) : handle(h) {}
  ~Runtime() {
    if (handle) DeleteRuntimeHandle(handle);
  }
  // Needs a handle that is not null, so tests that go on to use it check the handle first where
  // creation could fail.
  VemticRuntimePrivate& Private() { return handle->Private(); }
  RuntimeContainer& Container() { return *handle->Private().GetContainer(); }
};

// Rows are stored from the top, one after another: in a frame 80 wide, x 5 in row 50 is index
// 4005. The mask drops the top byte, so comparisons see red, green and blue alone.
uint32_t Pixel(const Frames& f, size_t frame, uint32_t x, uint32_t y_from_top) {
  return f.frames[frame][static_cast<size_t>(y_from_top) * f.width + x] & 0x00FFFFFF;
}

// Runs the project without pacing and returns the frames the host received.
Frames RunForFrames(PostScriptRuntimeHandle handle) {
  // Current points at this local while the run lasts, and the run is over when
  // StartOrResumeInterpret returns, so the frames are complete by then.
  Frames frames;
  Frames::Current() = &frames;
  SetFrameRenderedCallback(handle, &Frames::Take);
  EXPECT_EQ(SetDeferredRenderingTimeout(handle, 0), 0u);
  EXPECT_EQ(StartOrResumeInterpret(handle), 0u);
  // Cleared so that no pointer to the local remains. The handle keeps Take as its callback, so a
  // later run that draws frames has to come through this function again, as the snapshot test
  // does.
  Frames::Current() = nullptr;
  return frames;
}

// Compiles and runs the frame project; checks the four frames it hands to the host.
void RunFrameProject() {
  // An ASSERT that fails in here returns from this function alone. A caller still reaches its own
  // next line, which matters to the test that has to take back a registration afterwards.
  Project project(kMainFile, kLibrary);
  ASSERT_NE(project.compiler(), nullptr);
  ASSERT_EQ(project.compile_result(), 0u);
  sint32_t width = 0, height = 0;
  ASSERT_EQ(GetCompileProjectResolution(project.compiler(), width, height), 0u);
  ASSERT_EQ(width, 80);
  ASSERT_EQ(height, 60);

  Runtime runtime(CreateRuntimeHandle(80, 60, project.compiler(), kCairoFb));
  ASSERT_NE(runtime.handle, nullptr);
  const Frames frames = RunForFrames(runtime.handle);

  // The main file calls copypage once in each of its 4 passes, so one missing or doubled delivery
  // changes this count.
  ASSERT_EQ(frames.frames.size(), 4u);
  EXPECT_EQ(frames.width, 80u);
  EXPECT_EQ(frames.height, 60u);
  // The background is blue; the box of frame n covers x 10n..10n+9, y 5..14 from the bottom.
  for (size_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    // This is a column in the middle of the box: frame 3 draws x 30 to 39 and is sampled at 35.
    // Column 75 lies to the right of every box, so it must still be blue. Row 60 - 10 = 50 from
    // the top is inside the box, whose y 5 to 14 from the bottom are rows 45 to 54.
    const uint32_t box_x = static_cast<uint32_t>(10 * n + 5);
    EXPECT_EQ(Pixel(frames, n, 75, 5), 0x0000FFu);
    const uint32_t box = Pixel(frames, n, box_x, 60 - 10);
    EXPECT_EQ(box >> 16, 0xFFu);
    // Green 0.5 is 127.5 on a scale of 255, so the stored byte depends on rounding; the tolerance
    // accepts either neighbour.
    EXPECT_NEAR(static_cast<int>((box >> 8) & 0xFF), 0x80, 2);
    EXPECT_EQ(box & 0xFF, 0u);
  }
  enum_datatype type = 0;
  char value[16];
  // The counter is raised after copypage: the four frames were drawn with 0 to 3, and the last
  // pass leaves 4. Type 2 is the code that a variable declared DINT answers with.
  ASSERT_EQ(GetVariable(runtime.handle, "frame", type, value, sizeof value), 0u);
  EXPECT_EQ(type, 2u);
  EXPECT_STREQ(value, "4");
}

TEST(RuntimeFrames, ProjectOfTwoFilesDeliversItsFramesToThePlainCallback) { RunFrameProject(); }

// The controller is registered before RunFrameProject makes its runtime, and the same pixel checks
// then have to hold. The empty set of services at the end replaces the registration, so that later
// tests do not run with it.
TEST(RuntimeFrames, SameFramesWhenTheContainerHasAGraphicController) {
  vemtic::display::RegisterGraphicController();
  RunFrameProject();
  ps_register_container_services(RuntimeContainerServices{});
}

TEST(RuntimeHandle, SizeLimits) {
  Project project(kVariablesFile);
  // Engine 300 draws nothing, so any size is cheap; the cairo frame buffer stops at cairo's
  // largest image side.
  struct Case {
    uint32_t width;
    uint32_t height;
    enum_rendering_engine engine;
    bool made;
  };
  // The sizes sit on both sides of each limit: 100000 is accepted and 100001 refused on engine
  // 300, 32767 accepted and 32768 refused on the cairo frame buffer. 0x80000000 would be negative
  // as a signed 32-bit number and must be refused as well. Engine 102 refuses 40000 although that
  // is below the general limit.
  const Case cases[] = {{0, 10, 300, false},     {10, 0, 300, false},      {100001, 1, 300, false},
                        {1, 100001, 300, false}, {0x80000000u, 1, 300, false}, {100000, 1, 300, true},
                        {1, 100000, 300, true},  {1, 1, kCairoFb, true},   {32767, 1, kCairoFb, true},
                        {32768, 1, kCairoFb, false}, {1, 40000, 102, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on " + std::to_string(c.engine));
    // A new capture for each case, so that the message of an earlier refusal cannot satisfy a
    // later one.
    Capture capture;
    Runtime runtime(CreateRuntimeHandle(c.width, c.height, project.compiler(), c.engine));
    EXPECT_EQ(runtime.handle != nullptr, c.made);
    if (!c.made) {
      EXPECT_TRUE(capture.Contains(Severity::error, "Invalid runtime size"));
    }
  }
  Capture capture;
  EXPECT_EQ(CreateRuntimeHandle(10, 10, nullptr, kCairoFb), nullptr);
  EXPECT_TRUE(capture.Contains(Severity::error, "ParentCompiler NULL-Pointer Exception"));
}

// Has the signature of a frame buffer maker and answers null, which is how the next test brings
// about the failure without using up memory.
PS* NoFrameBuffer(PsBackendHost&, uint32_t, int32_t, bool_t, double, double) { return nullptr; }

// A frame buffer that cannot be made (no memory for the page) is a runtime the host does not
// get, with the reason (the handle's maker logs it and answers null).
TEST(RuntimeHandle, NoFrameBufferNoHandle) {
  Project project(kVariablesFile);
  // A copy of the table, so replacing the maker here does not reach the runtimes of other tests.
  PSEngineMakers without = ps_engine_table();
  without.cairo_fb = NoFrameBuffer;
  // Both codes have to end in the replaced maker. The braces give the two elements one type, which
  // the list in a range loop needs.
  for (uint32_t engine : {uint32_t{kCairoFb}, 102u}) {
    try {
      // The private class is constructed directly because its exception carries the reason;
      // CreateRuntimeHandle would show no more than a null handle. If nothing is thrown the next
      // line fails the test, and an exception of another type leaves the try block and fails it
      // too.
      VemticRuntimePrivate runtime(320, 240, project.compiler()->GetPrivate(), engine, without);
      ADD_FAILURE() << "a runtime without a frame buffer on " << engine;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "No frame buffer for the page");
    }
  }
}

// A project that draws frame after frame, run on a host thread whose frame callback holds the
// run until the test lets it go.
class HeldRun {
 public:
  // If compiling or creating fails, the constructor returns early with handle still null, and the
  // tests check for that before they start the run. Current is set before Take is registered,
  // since Take uses it unchecked; so one HeldRun may exist at a time. The 100000 passes leave
  // plenty to draw after the first frame, so a run that was not stopped would show up in the call
  // count.
  HeldRun()
      : project_(
            "%!PS\n%?projecthead\n%?bbox 0 0 80 60\n"
            "100000 { 0 0 1 setrgbcolor 0 0 80 60 rectfill copypage } repeat\n") {
    if (project_.compile_result() != 0) return;
    handle = CreateRuntimeHandle(80, 60, project_.compiler(), kCairoFb);
    if (!handle) return;
    Current() = this;
    SetFrameRenderedCallback(handle, &HeldRun::Take);
    SetDeferredRenderingTimeout(handle, 0);
  }
  // The order matters. Without Release first, join would wait for a thread that is itself waiting
  // in Take; the handle goes after the thread has ended, and Current last, because Take needs it
  // until then. This also cleans up after a test that left early on a failed ASSERT.
  ~HeldRun() {
    Release();
    if (host_.joinable()) host_.join();
    if (handle) DeleteRuntimeHandle(handle);
    Current() = nullptr;
  }
  // Starts the run and waits until it is held in the callback.
  bool StartAndHold() {
    // The new thread reads the member handle itself. Waiting for the first callback therefore also
    // ensures that it has been read before a test sets it to null.
    host_ = std::thread([this] { run_result = StartOrResumeInterpret(handle); });
    std::unique_lock<std::mutex> guard(lock_);
    // The condition looks at the count, so a callback that came before this wait began is not
    // missed. The answer is false if no frame arrives within 30 seconds.
    return changed_.wait_for(guard, std::chrono::seconds(30), [this] { return calls_ > 0; });
  }
  // Lets the run go on and waits until it has ended.
  void ReleaseAndJoin() {
    // The lock is not held across the join, as the callback needs it to wake up. Once the thread
    // is joined, run_result can be read without a lock, and the destructor finds nothing left to
    // join.
    Release();
    host_.join();
  }
  int Calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  Project& project() { return project_; }

  // Open to the tests because some delete the handle themselves. They must then set it to null, or
  // the destructor deletes it again.
  PostScriptRuntimeHandle handle = nullptr;
  uint32_t run_result = 0xFFFFFFFF;

 private:
  static HeldRun*& Current() {
    static HeldRun* current = nullptr;
    return current;
  }
  // Runs on the host thread. It counts the call, wakes StartAndHold and then waits; the wait gives
  // up the lock, so Calls and Release can take it meanwhile. After the release further calls
  // return at once, so frames that still came would be counted instead of blocking.
  static uint32_t Take(uint32_t*, uint32_t, uint32_t) {
    HeldRun* self = Current();
    std::unique_lock<std::mutex> guard(self->lock_);
    ++self->calls_;
    self->changed_.notify_all();
    self->changed_.wait(guard, [self] { return self->released_; });
    return 0;
  }
  void Release() {
    {
      // The flag changes under the lock, so the change cannot fall between the callback's check
      // and its wait and be lost.
      std::lock_guard<std::mutex> guard(lock_);
      released_ = true;
    }
    changed_.notify_all();
  }

  Project project_;
  std::thread host_;
  std::mutex lock_;
  std::condition_variable changed_;
  int calls_ = 0;
  bool released_ = false;
};

using Waits = std::vector<vemtic::test::SteppingClock::Wait>;

// A handle deleted while its run stays inside the host's frame callback past the delete's
// wait (its second passes on the test's clock): the delete returns, the host hears of no frame
// after it, and the running thread destroys the container and the handlers when the run ends.
// The container was the registered one, so that the leak check cannot see it: its
// registration going shows that it was destroyed.
TEST(RuntimeHandle, DeletedWhileItsRunIsHeldInAHostCallback) {
  HeldRun run;
  ASSERT_NE(run.handle, nullptr);
  // Checked before the run so that the null at the end of the test has a meaning: this container
  // was the registered one and has gone since.
  ASSERT_EQ(RuntimeContainer::GetInstance(), run.handle->Private().GetContainer());
  ASSERT_TRUE(run.StartAndHold());
  Capture capture;
  {
    // The delete waits for the run, which cannot end while the callback holds it. On the stepping
    // clock that wait costs no real second, and the recorded list shows that it was made exactly
    // once, with 1000 milliseconds. The clock is put back at the end of the block, before the run
    // is let go.
    vemtic::test::SteppingClock clock;
    vemtic::ScopedClock scoped(clock);
    DeleteRuntimeHandle(run.handle);
    run.handle = nullptr;
    EXPECT_EQ(clock.Waits(), (Waits{{1000, false}}));
  }
  EXPECT_TRUE(capture.Contains(Severity::error, "left to the running thread"));
  run.ReleaseAndJoin();
  // Still the one call from before the delete, although the project had nearly 100000 frames left:
  // the run was stopped and the host function was not called again.
  EXPECT_EQ(run.Calls(), 1);
  EXPECT_EQ(run.run_result, 0u);
  EXPECT_EQ(RuntimeContainer::GetInstance(), nullptr);
}

// The compiler deleted while the run stays inside the host's frame callback: the run keeps the
// byte-code table, and the container lets go of it when the run has ended.
TEST(RuntimeHandle, CompilerDeletedWhileItsRunIsHeldInAHostCallback) {
  HeldRun run;
  ASSERT_NE(run.handle, nullptr);
  ASSERT_TRUE(run.StartAndHold());
  Capture capture;
  {
    vemtic::test::SteppingClock clock;
    vemtic::ScopedClock scoped(clock);
    // Here the compiler goes and the handle stays, so the container can be questioned both during
    // the hold and after it.
    run.project().ForgetCompiler();
    EXPECT_EQ(clock.Waits(), (Waits{{1000, false}}));
  }
  EXPECT_TRUE(capture.Contains(Severity::error, "the byte-code table stays until it ends"));
  // The interpreter is still inside this table while the callback holds it, so the table must
  // outlast the compiler. After the join the same question is answered with null.
  EXPECT_NE(run.handle->Private().GetContainer()->GetTable(), nullptr);
  run.ReleaseAndJoin();
  EXPECT_EQ(run.Calls(), 1);
  EXPECT_EQ(run.run_result, 0u);
  EXPECT_EQ(run.handle->Private().GetContainer()->GetTable(), nullptr);
  // Without a compiler there is no table to run, so a new start is refused with a code instead of
  // being tried.
  EXPECT_EQ(StartOrResumeInterpret(run.handle), 0x47000090u);
}

// The handle deleted while its run is held, then the compiler as well: the run keeps the
// byte-code table until it has ended (the compiler no longer knows of the runtime).
TEST(RuntimeHandle, HandleAndCompilerDeletedWhileItsRunIsHeld) {
  HeldRun run;
  ASSERT_NE(run.handle, nullptr);
  ASSERT_TRUE(run.StartAndHold());
  {
    vemtic::test::SteppingClock clock;
    vemtic::ScopedClock scoped(clock);
    // The handle has to go before the compiler for this case: by the time the compiler is deleted,
    // no runtime is left through which it could learn of the run. The table must survive on the
    // run's own account.
    DeleteRuntimeHandle(run.handle);
    run.handle = nullptr;
    run.project().ForgetCompiler();
  }
  run.ReleaseAndJoin();
  EXPECT_EQ(run.Calls(), 1);
  EXPECT_EQ(run.run_result, 0u);
  EXPECT_EQ(RuntimeContainer::GetInstance(), nullptr);
}

// A project compiled anew while the runtime is idle: the runtime runs the new byte-code table.
TEST(RuntimeHandle, RunsTheNewTableAfterARecompile) {
  Project project(kMainFile, kLibrary);
  ASSERT_EQ(project.compile_result(), 0u);
  Runtime runtime(CreateRuntimeHandle(80, 60, project.compiler(), kCairoFb));
  ASSERT_NE(runtime.handle, nullptr);
  ASSERT_EQ(project.Recompile("%!PS\n%?projecthead\n%?bbox 0 0 80 60\n"
                              "2 { 0 1 0 setrgbcolor 0 0 80 60 rectfill copypage } repeat\n"),
            0u);
  // The recompile alone has to bring the new table to the container, before any run. The two green
  // frames that follow show that it is also the table being run.
  EXPECT_EQ(runtime.Container().GetTable(), project.compiler()->GetPSTab());
  const Frames frames = RunForFrames(runtime.handle);
  ASSERT_EQ(frames.frames.size(), 2u);
  EXPECT_EQ(Pixel(frames, 1, 40, 30), 0x00FF00u);
}

// A snapshot loaded into the compiler leaves the runtime its table until the compiler reports
// a finished operation; then the runtime runs the loaded one.
TEST(RuntimeHandle, SnapshotLoadedIntoTheCompiler) {
  Project project(kMainFile, kLibrary);
  ASSERT_EQ(project.compile_result(), 0u);
  Runtime runtime(CreateRuntimeHandle(80, 60, project.compiler(), kCairoFb));
  ASSERT_NE(runtime.handle, nullptr);
  uint32_t length = 0;
  // Asks for the length first and then fills a buffer of that size.
  GetCompileSnapshotBufferLength(project.compiler(), length);
  ASSERT_GT(length, 0u);
  std::vector<char> bytes(length);
  char* buffer = bytes.data();
  GetCompileSnapshot(project.compiler(), buffer, length);
  // Kept to compare pointers: the container must still name this table after the snapshot is
  // loaded, and the first run below still draws its four frames from it.
  CPSTab* const compiled = runtime.Container().GetTable();
  ASSERT_EQ(SetCompileSnapshot(project.compiler(), bytes.data(), length), 0u);
  EXPECT_EQ(runtime.Container().GetTable(), compiled);
  EXPECT_EQ(RunForFrames(runtime.handle).frames.size(), 4u);
  sint32_t width = 0, height = 0;
  // The size itself is not the point here. This call is the finished compiler operation that makes
  // the runtime take over the loaded table, as the next line checks.
  ASSERT_EQ(GetCompileProjectResolution(project.compiler(), width, height), 0u);
  EXPECT_EQ(runtime.Container().GetTable(), project.compiler()->GetPSTab());
  EXPECT_EQ(RunForFrames(runtime.handle).frames.size(), 4u);
}

// A project compiled anew while the run is held: the run goes on in the table it started with,
// which stays until the run has ended; the next run runs the new table.
TEST(RuntimeHandle, RecompileWhileItsRunIsHeld) {
  HeldRun run;
  ASSERT_NE(run.handle, nullptr);
  ASSERT_TRUE(run.StartAndHold());
  CPSTab* const before = run.handle->Private().GetContainer()->GetTable();
  // The new project draws nothing and defines one variable. That makes the two tables easy to tell
  // apart: "done" can be found only after the second one has run.
  ASSERT_EQ(run.project().Recompile("%!PS\n%?projecthead\n%?bbox 0 0 80 60\n/done 1 def\n%?use GLO\n%?type DINT\n"),
            0u);
  EXPECT_EQ(run.handle->Private().GetContainer()->GetTable(), before);
  // The stop is asked for while the run is held, so it takes effect once the callback returns;
  // otherwise the run would go on through the rest of its 100000 passes. A stopped run still ends
  // with 0.
  StopInterpret(run.handle, 1);
  run.ReleaseAndJoin();
  EXPECT_EQ(run.run_result, 0u);
  EXPECT_EQ(run.handle->Private().GetContainer()->GetTable(), run.project().compiler()->GetPSTab());
  // The callback is still registered, but this project has no copypage and so delivers no frame to
  // it.
  EXPECT_EQ(StartOrResumeInterpret(run.handle), 0u);
  enum_datatype type = 0;
  char value[16];
  ASSERT_EQ(GetVariable(run.handle, "done", type, value, sizeof value), 0u);
  EXPECT_STREQ(value, "1");
}

TEST(RuntimeHandle, ConfigureKeysAndValues) {
  Project project(kVariablesFile);
  Runtime runtime(CreateRuntimeHandle(40, 30, project.compiler(), kCairoFb));
  ASSERT_NE(runtime.handle, nullptr);
  RuntimeContainer& c = runtime.Container();
  struct Case {
    const char* key;
    const char* value;
    uint32_t rc;
  };
  // The cases run in order on one runtime, and a refused value must leave the earlier one in
  // place. After "800xtall" is refused the page is still 800 by 480, and the PDF path survives
  // both bad names. Values that parse but are out of range have a code of their own, 0x41000028,
  // as with the line width 0.
  const Case cases[] = {
      {"pdf_file", "/tmp/out.pdf", 0},
      {"pdf_file", "/tmp/out.txt", 0x470000a1},
      {"pdf_file", ".pdf", 0x470000a1},
      {"font_file", "/fonts/ARIALUNI.TTF", 0},
      {"font_file", "/fonts/Roboto-Regular.ttf", 0},
      {"font_file", "/fonts/x.otf", 0x470000a1},
      {"size_of_page_or_part", "800x480", 0},
      {"size_of_page_or_part", "wide", 0x470000a1},
      {"size_of_page_or_part", "800xtall", 0x470000a1},
      {"Flashing_State_Visible", "invisible_only", 0},
      {"morval_path", "/opt/morval", 0},
      {"activate_strong_type_checking", "true", 0},
      {"vemtic_strict_mode", "true", 0},
      {"variable_update_callback_for_all_scopes", "true", 0},
      {"ignore_stack_breakpoints", "true", 0},
      {"camera_type", "QTX", 0},
      {"selection_color", "1_0_0_1", 0},
      {"selection_color", "1_0_0", 0},
      {"selection_color", "1_0_x_1", 0x470000a1},
      {"selection_line_width", "0", 0x41000028},
      {"selection_line_width", "2", 0},
      {"selection_zoom_factor", "0.5", 0x41000028},
      {"selection_zoom_factor", "150", 0},
      {"display_role", "copilot", 0},
      {"inverse_color_scheme", "true", 0},
      {"no_such_key", "1", 0x470000a1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.key) + "=" + k.value);
    EXPECT_EQ(ConfigureRuntime(runtime.handle, k.key, k.value), k.rc);
  }
  EXPECT_EQ(c.GetPdfFile(), "/tmp/out.pdf");
  EXPECT_EQ(c.GetFontFile(), "/fonts/Roboto-Regular.ttf");
  EXPECT_EQ(c.GetPageWidth(), 800);
  EXPECT_EQ(c.GetPageHeight(), 480);
  EXPECT_EQ(c.GetFlashingEnabled(), 0u);
  EXPECT_EQ(runtime.Private().GetMorvalPath(), "/opt/morval");
  EXPECT_EQ(c.GetInterpreter()->IsStrongTypeChecking(), 1u);
  EXPECT_EQ(c.GetStrictMode(), 1u);
  // The sense is turned round: allowing reports for all scopes means that the container does not
  // restrict them.
  EXPECT_FALSE(c.RestrictsVariableReports());
  EXPECT_EQ(c.GetIgnoreStackBreakpoints(), 1u);
  EXPECT_EQ(c.GetCameraType(), 2u);
  EXPECT_STREQ(c.GetDisplayRole(), "copilot");
  EXPECT_EQ(c.GetInverseMode(), 1u);

  // A single number gives both sides; a value that is not "true" switches a flag off.
  EXPECT_EQ(ConfigureRuntime(runtime.handle, "size_of_page_or_part", "800"), 0u);
  EXPECT_EQ(c.GetPageHeight(), 800);
  // Keys are accepted in either case, as the two spellings of the flashing key show, but values
  // are not: "TRUE" is not "true", so it switches strict mode off and is still answered with 0.
  EXPECT_EQ(ConfigureRuntime(runtime.handle, "vemtic_strict_mode", "TRUE"), 0u);
  EXPECT_EQ(c.GetStrictMode(), 0u);
  EXPECT_EQ(ConfigureRuntime(runtime.handle, "flashing_state_visible", "blink"), 0u);
  EXPECT_EQ(c.GetFlashingEnabled(), 1u);
  EXPECT_EQ(ConfigureRuntime(runtime.handle, "camera_type", "ifm"), 0u);
  EXPECT_EQ(c.GetCameraType(), 0u);
  EXPECT_EQ(ConfigureRuntime(runtime.handle, nullptr, "x"), 0x470000a1u);
}

// A runtime whose variables have their run-time types, as after the project's first pass.
struct VariablesRuntime {
  // Members are initialised in the order of their declaration, and the runtime's initialiser uses
  // the compiler, so project has to stay first. It is then also destroyed last.
  Project project{kVariablesFile};
  Runtime runtime{CreateRuntimeHandle(40, 30, project.compiler(), kCairoFb)};
  // The definitions take effect when the project runs, so one pass is made here. The results are
  // not checked in the constructor; a failure shows when a test reads a variable.
  VariablesRuntime() {
    SetDeferredRenderingTimeout(runtime.handle, 0);
    StartOrResumeInterpret(runtime.handle);
  }
  // Shortens the comparisons in the tests below. The buffer holds up to 63 characters and the
  // terminator, and a refused name gives an empty text, as NameRules checks.
  std::string Text(const char* name) {
    enum_datatype type = 0;
    char value[64];
    GetVariable(runtime.handle, name, type, value, sizeof value);
    return value;
  }
};

TEST(RuntimeVariables, ReadEveryType) {
  VariablesRuntime f;
  ASSERT_NE(f.runtime.handle, nullptr);
  struct Case {
    const char* name;
    enum_datatype type;
    const char* text;
  };
  // The codes are 1 for REAL, 2 for DINT, 3 for BOOL, 4 for STRING and 5 for ARR. A real is
  // written with at most four decimals, so 3.14159 becomes 3.1416; true is written as 1, and array
  // elements are joined with a semicolon and a space.
  const Case cases[] = {{"total", 2, "7"}, {"level", 1, "3.1416"}, {"label", 4, "hello"}, {"flag", 3, "1"},
                        {"list", 5, "1; 2; 3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enum_datatype type = 99;
    char value[32];
    EXPECT_EQ(GetVariable(f.runtime.handle, c.name, type, value, sizeof value), 0u);
    EXPECT_EQ(type, c.type);
    EXPECT_STREQ(value, c.text);
  }
}

TEST(RuntimeVariables, TextBuffersAreCutSafely) {
  VariablesRuntime f;
  struct Case {
    uint32_t length;
    const char* text;
  };
  const Case cases[] = {{4, "3.1"}, {1, ""}, {7, "3.1416"}, {64, "3.1416"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The buffer is one byte longer than the length passed on, and the extra 'z' would reveal a
    // write past the end. Length 4 leaves room for "3.1" and the terminator, 7 fits "3.1416"
    // exactly, and 1 holds the terminator alone.
    std::vector<char> buffer(c.length + 1, 'z');
    enum_datatype type = 0;
    EXPECT_EQ(GetVariable(f.runtime.handle, "level", type, buffer.data(), c.length), 0u);
    EXPECT_STREQ(buffer.data(), c.text);
    EXPECT_EQ(buffer[c.length], 'z');  // nothing past the given length
  }
  enum_datatype type = 0;
  // With no buffer at all the call still succeeds and gives the type, so a host can ask for the
  // type by itself.
  EXPECT_EQ(GetVariable(f.runtime.handle, "level", type, nullptr, 0), 0u);
  EXPECT_EQ(type, 1u);
}

TEST(RuntimeVariables, NameRules) {
  VariablesRuntime f;
  struct Case {
    std::string name;
    uint32_t rc;
  };
  // A name may have 63 characters. One of that length passes the check and is then simply not
  // found, 0x44000143, while 64 characters or none fail the check itself with 0x4700002d. Reading
  // and writing must agree on the code.
  const Case cases[] = {{"", 0x4700002d}, {std::string(64, 'a'), 0x4700002d}, {std::string(63, 'a'), 0x44000143},
                        {"missing", 0x44000143}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with values that no failure should leave behind, to show that a failed read resets
    // both the type and the text.
    enum_datatype type = 5;
    char value[8] = "zz";
    EXPECT_EQ(GetVariable(f.runtime.handle, c.name.c_str(), type, value, sizeof value), c.rc);
    EXPECT_EQ(type, 0u);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(SetVariable(f.runtime.handle, c.name.c_str(), "1"), c.rc);
  }
  enum_datatype type = 0;
  EXPECT_EQ(GetVariable(f.runtime.handle, nullptr, type, nullptr, 0), 0x470000a1u);
}

TEST(RuntimeVariables, SetFromTextByTheCurrentType) {
  VariablesRuntime f;
  struct Case {
    const char* name;
    const char* text;
    const char* stored;
  };
  // The text is read according to the type the variable has now. "12abc" gives an integer its
  // leading number 12, and any number but 0 makes a flag 1. An array cannot be set as a whole this
  // way, as the check after the loop shows.
  const Case cases[] = {{"total", "12abc", "12"}, {"total", "-3", "-3"},   {"flag", "0", "0"},
                        {"flag", "5", "1"},        {"level", "2.5", "2.5"}, {"label", "new text", "new text"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.text);
    EXPECT_EQ(SetVariable(f.runtime.handle, c.name, c.text), 0u);
    EXPECT_EQ(f.Text(c.name), c.stored);
  }
  EXPECT_EQ(SetVariable(f.runtime.handle, "list", "1"), 0x47000017u);
  EXPECT_EQ(SetVariable(f.runtime.handle, "total", nullptr), 0x470000a1u);
}

TEST(RuntimeVariables, TypeRulesOverModes) {
  VariablesRuntime f;
  VemticRuntimePrivate& r = f.runtime.Private();
  struct Case {
    const char* name;
    GenericValue value;
    uint32_t mode;
    bool strong;
    uint32_t rc;
    const char* stored;
  };
  // Each row starts from what the row before it left, so their order matters. In mode 1 the value
  // is turned into the variable's type, so 2.7 becomes 2, unless strong checking refuses it and
  // the old value stays. In mode 2 "total" takes the text in place of its number. In mode 0 the
  // call answers 0 but "label" keeps its 9.
  const Case cases[] = {
      {"total", GenericValue::Integer(5), 1, false, 0, "5"},
      {"total", GenericValue::Real(2.7f), 1, false, 0, "2"},
      {"total", GenericValue::Real(2.7f), 1, true, 0x47000017, "2"},
      {"total", GenericValue::UnknownTypeInString("41"), 1, true, 0, "41"},
      {"level", GenericValue::Integer(3), 1, false, 0, "3"},
      {"label", GenericValue::Integer(9), 1, false, 0, "9"},
      {"label", GenericValue::Integer(9), 1, true, 0x47000017, "9"},
      {"list", GenericValue::Integer(1), 1, false, 0x47000017, "1; 2; 3"},
      {"total", GenericValue::String("text"), 2, false, 0, "text"},
      {"total", GenericValue(), 1, false, 0x470000a1, "text"},
      {"total", GenericValue::Error(5), 2, false, 0x47000017, "text"},
      {"label", GenericValue::String("later"), 0, false, 0, "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value.toString() + " mode " + std::to_string(c.mode));
    // Set for each row, so that strong checking from one row does not carry over into the next.
    f.runtime.Container().GetInterpreter()->SetStrongTypeChecking(c.strong ? 1 : 0);
    EXPECT_EQ(r.SetVariable(c.name, c.value, c.mode), c.rc);
    EXPECT_EQ(f.Text(c.name), c.stored);
  }
  EXPECT_EQ(r.SetVariable(nullptr, GenericValue::Integer(1), 1), 0x470000a1u);
}

TEST(RuntimeVariables, ArraysByElement) {
  VariablesRuntime f;
  uint32_t count = 9;
  EXPECT_EQ(GetVariableArrayCount(f.runtime.handle, "list", count), 0u);
  EXPECT_EQ(count, 3u);
  // A variable that is not an array sets the count to 0 as well as failing, so the count of 3 read
  // before cannot be mistaken for its size.
  EXPECT_EQ(GetVariableArrayCount(f.runtime.handle, "total", count), 0x47000017u);
  EXPECT_EQ(count, 0u);

  enum_datatype type = 0;
  char value[16];
  // Elements count from 0, so index 2 is the third and last one, and index 3 below is the first
  // that must be refused.
  EXPECT_EQ(GetVariableArrayElement(f.runtime.handle, "list", 2, type, value, sizeof value), 0u);
  EXPECT_EQ(type, 2u);
  EXPECT_STREQ(value, "3");
  {
    Capture capture;
    EXPECT_EQ(GetVariableArrayElement(f.runtime.handle, "list", 3, type, value, sizeof value), 0x47000016u);
    const auto records = capture.Records();
    bool found = false;
    for (const auto& record : records) {
      // Searching with rfind from position 0 tests whether the message starts with this text: the
      // code has to lead the log line, not just appear in it.
      if (record.severity == Severity::error && record.message.rfind("rc=0x47000016; ", 0) == 0) found = true;
    }
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(SetVariableArrayElement(f.runtime.handle, "list", 1, "20"), 0u);
  EXPECT_EQ(f.Text("list"), "1; 20; 3");
  EXPECT_EQ(SetVariableArrayElement(f.runtime.handle, "list", 3, "1"), 0x47000016u);
  EXPECT_EQ(SetVariableArrayElement(f.runtime.handle, "label", 0, "1"), 0x47000017u);
}

// An array literal defines its variable at run time too: the run goes on past the definition
// and the array keeps the literal's elements (a redefinition in a loop keeps them as well).
TEST(RuntimeVariables, ArrayLiteralDefinitionRuns) {
  // "second" reads an element back while the project runs, which shows that a real keeps its
  // fraction between integers. "after" stands last to prove that the run got past the literals,
  // including the one defined twice in the loop.
  Project project(
      "%!PS\n%?projecthead\n%?bbox 0 0 40 30\n"
      "/list [1 2.5 3] def\n%?type ARR\n"
      "/second list 1 get def\n"
      "2 { /again [4 5] def } repeat\n"
      "/after 7 def\n");
  ASSERT_EQ(project.compile_result(), 0u);
  Runtime runtime(CreateRuntimeHandle(40, 30, project.compiler(), kCairoFb));
  ASSERT_NE(runtime.handle, nullptr);
  SetDeferredRenderingTimeout(runtime.handle, 0);
  EXPECT_EQ(StartOrResumeInterpret(runtime.handle), 0u);
  const auto text = [&](const char* name) {
    enum_datatype type = 0;
    char value[64] = "";
    GetVariable(runtime.handle, name, type, value, sizeof value);
    return std::string(value);
  };
  EXPECT_EQ(text("list"), "1; 2.5; 3");
  EXPECT_EQ(text("second"), "2.5");
  EXPECT_EQ(text("again"), "4; 5");
  EXPECT_EQ(text("after"), "7");
}

TEST(RuntimeVariables, IdentifiersOfTheOutputScope) {
  VariablesRuntime f;
  // Of the five variables only these two are declared with GLO, so the others are left out. Each
  // name ends with a line feed, the last one too. A null handle gives an empty text, not a null
  // pointer.
  EXPECT_STREQ(GetVariableIdentifiers(f.runtime.handle), "total\nlevel\n");
  EXPECT_STREQ(GetVariableIdentifiers(nullptr), "");
}

TEST(RuntimeQueries, SelectAnswersNeedTheirIntoPart) {
  VariablesRuntime f;
  TargetRuntime& target = *f.runtime.Container().GetTargetRuntime();
  const size_t before = target.PendingCount();
  // A name that starts with a question mark is taken as a query. Its parts are divided by vertical
  // tabs, so with blanks the INTO part is not recognised and nothing is queued. The second form
  // has the tabs and adds one pending answer.
  EXPECT_EQ(SetVariable(f.runtime.handle, "?SELECT a FROM t INTO S3", "<x/>"), 0x450001bfu);
  EXPECT_EQ(target.PendingCount(), before);
  EXPECT_EQ(SetVariable(f.runtime.handle, "?SELECT a\vFROM t\vINTO S3\vWHERE b", "<x/>"), 0u);
  EXPECT_EQ(target.PendingCount(), before + 1);
  EXPECT_EQ(f.runtime.Private().AnswerQuery(1, nullptr), 0x470000a1u);
}

TEST(RuntimeStack, ViewAndEdit) {
  VariablesRuntime f;
  VemticRuntimePrivate& r = f.runtime.Private();
  ASSERT_EQ(r.PushValueOnInterpreterStack(GenericValue::Integer(4)), 0u);
  ASSERT_EQ(r.PushValueOnInterpreterStack(GenericValue::String("word")), 0u);
  ASSERT_EQ(r.PushValueOnInterpreterStack(GenericValue::Real(1.5f)), 0u);
  ASSERT_EQ(r.PushValueOnInterpreterStack(GenericValue::Boolean(true)), 0u);
  GenericValue array = GenericValue::NewArray();
  array.GetArray().At(0) = GenericValue::Integer(8);
  array.GetArray().At(1) = GenericValue::Integer(9);
  ASSERT_EQ(r.PushValueOnInterpreterStack(array), 0u);
  ASSERT_EQ(r.PushValueOnInterpreterStack(GenericValue()), 0u);  // pushes nothing
  ASSERT_EQ(r.ExecuteOperator(0x7A04), 0u);                        // a matrix
  ASSERT_EQ(r.PushVariableOnInterpreterStack("total"), 0u);
  EXPECT_EQ(r.PushVariableOnInterpreterStack("missing"), 0x44000143u);

  uint32_t count = 0;
  ASSERT_EQ(GetInterpreterStackCount(f.runtime.handle, count), 0u);
  // Seven entries are left by nine calls: the empty value succeeds without pushing, and the
  // unknown name fails without pushing. Index 0 is the bottom of the stack, so the 4 pushed first
  // is there and the value of "total" is at 6.
  ASSERT_EQ(count, 7u);
  struct Entry {
    enum_datatype type;
    const char* text;
  };
  // The null stands for a text that is not compared; for the matrix the type is checked here and
  // the number of its elements below.
  const Entry entries[] = {{2, "4"}, {4, "word"}, {1, "1.5"}, {3, "1"}, {5, "8; 9"}, {5, nullptr}, {2, "7"}};
  for (uint32_t k = 0; k < count; ++k) {
    SCOPED_TRACE(k);
    enum_datatype type = 0;
    char value[128];
    EXPECT_EQ(GetInterpreterStack(f.runtime.handle, k, type, value, sizeof value), 0u);
    EXPECT_EQ(type, entries[k].type);
    if (entries[k].text) {
      EXPECT_STREQ(value, entries[k].text);
    }
  }
  uint32_t elements = 0;
  EXPECT_EQ(GetInterpreterStackArrayCount(f.runtime.handle, 5, elements), 0u);
  EXPECT_EQ(elements, 6u);  // the matrix
  enum_datatype type = 0;
  char value[32];
  EXPECT_EQ(GetInterpreterStackArrayElement(f.runtime.handle, 4, 1, type, value, sizeof value), 0u);
  EXPECT_STREQ(value, "9");
  EXPECT_EQ(GetInterpreterStackArrayElement(f.runtime.handle, 4, 2, type, value, sizeof value), 0x47000016u);
  EXPECT_EQ(GetInterpreterStackArrayCount(f.runtime.handle, 0, elements), 0x47000017u);
  EXPECT_EQ(GetInterpreterStack(f.runtime.handle, 7, type, value, sizeof value), 0x47000016u);

  struct Change {
    uint32_t index;
    GenericValue value;
    uint32_t rc;
    const char* shown;
  };
  // A change keeps the type of the entry. A real put into an integer is cut toward zero, so 2.9
  // gives 2 and -2.9 gives -2. The other way is refused: the real at index 2 does not take an
  // integer, although SetVariable in mode 1 does convert one. After a refusal the old value must
  // still be shown.
  const Change changes[] = {
      {0, GenericValue::Real(2.9f), 0, "2"},     {0, GenericValue::Real(-2.9f), 0, "-2"},
      {0, GenericValue::String("x"), 0x47000017, "-2"}, {1, GenericValue::String("other"), 0, "other"},
      {2, GenericValue::Real(0.25f), 0, "0.25"}, {2, GenericValue::Integer(1), 0x47000017, "0.25"},
      {3, GenericValue::Boolean(false), 0, "0"}, {5, GenericValue::Integer(1), 0x47000017, nullptr},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(r.ChangeValueOnInterpreterStack(c.index, c.value), c.rc);
    if (c.shown) {
      GetInterpreterStack(f.runtime.handle, c.index, type, value, sizeof value);
      EXPECT_STREQ(value, c.shown);
    }
  }
  EXPECT_NE(r.ChangeValueOnInterpreterStack(40, GenericValue::Integer(1)), 0u);
}

TEST(RuntimeInput, TouchActionsBecomePointerEvents) {
  VariablesRuntime f;
  RuntimeContainer& c = f.runtime.Container();
  c.ClearMouseQueue();
  // Action 2 moves the pointer and queues nothing, 1 queues a press and 0 a release. The host
  // counts y from the top and the page from the bottom, so on this page of 30 rows y 10 becomes
  // 20, 11 becomes 19 and 12 becomes 18; x stays as it is.
  EXPECT_EQ(MouseOrTouchAction(f.runtime.handle, 5, 10, 2), 0u);
  EXPECT_EQ(c.MouseQueueSize(), 0u);
  EXPECT_EQ(c.GetPointerX(), 5);
  EXPECT_EQ(c.GetPointerY(), 20);
  EXPECT_EQ(MouseOrTouchAction(f.runtime.handle, 6, 11, 1), 0u);
  EXPECT_EQ(MouseOrTouchAction(f.runtime.handle, 7, 12, 0), 0u);
  bool_t valid = 0;
  int x = 0, y = 0;
  c.GetMouseDown(&valid, &x, &y);
  EXPECT_TRUE(valid);
  EXPECT_EQ(y, 19);
  c.GetMouseUp(&valid, &x, &y);
  EXPECT_TRUE(valid);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 18);
}

TEST(RuntimeCallStack, EmptyWhileTheCompilerLives) {
  VariablesRuntime f;
  uint32_t count = 9;
  EXPECT_EQ(GetCallStackCount(f.runtime.handle, count), 0u);
  EXPECT_EQ(count, 0u);
  char function[8], file[8];
  sint32_t line = 5;
  // No procedure is active after the run, so even index 0 is out of range, and the line number is
  // reset from 5 to 0.
  EXPECT_EQ(GetCallStack(f.runtime.handle, 0, function, file, line, sizeof file), 0x47000016u);
  EXPECT_EQ(line, 0);

  f.project.ForgetCompiler();
  EXPECT_EQ(f.runtime.Private().GetParentCompiler(), nullptr);
  EXPECT_EQ(GetCallStackCount(f.runtime.handle, count), 0x47000090u);
}

// The compiler deleted while the project runs on its byte-code table on another thread: the
// run is stopped and the runtime lets go of the table before the table goes.
TEST(RuntimeCallStack, CompilerDeletedWhileTheProjectRuns) {
  // The loop is long enough not to end by itself before the compiler is deleted, and it draws
  // nothing, so no host callback takes part.
  Project project(
      "%!PS\n%?projecthead\n%?bbox 0 0 40 30\n"
      "2000000000 { 1 2 add pop } repeat\n");
  ASSERT_EQ(project.compile_result(), 0u);
  Runtime runtime(CreateRuntimeHandle(40, 30, project.compiler(), kCairoFb));
  ASSERT_NE(runtime.handle, nullptr);
  uint32_t run_result = 0xFFFFFFFF;
  std::thread host([&] { run_result = StartOrResumeInterpret(runtime.handle); });
  // The test has to wait until the interpreter reports that it is running. If the compiler were
  // deleted earlier, the start would be refused with 0x47000090 and no running project would have
  // been stopped.
  PsByteCodeInterpreter* interpreter = runtime.Container().GetInterpreter();
  while (!interpreter->IsRunning()) std::this_thread::yield();
  project.ForgetCompiler();
  // run_result is written by the other thread and may be read only after this join.
  host.join();
  EXPECT_EQ(run_result, 0u);
  EXPECT_EQ(runtime.Private().GetParentCompiler(), nullptr);
  EXPECT_EQ(runtime.Container().GetTable(), nullptr);
  EXPECT_EQ(StartOrResumeInterpret(runtime.handle), 0x47000090u);
}

TEST(RuntimeCopies, WorkingCopyOfARuntime) {
  VariablesRuntime f;
  // Changed from the 7 in the source text, so the copy can show 99 only if it takes over the
  // present values and not those of the compiled project.
  SetVariable(f.runtime.handle, "total", "99");
  {
    VemticDll::VemticRuntime copy(40, 30, f.runtime.handle);
    EXPECT_TRUE(copy.Private().IsInitialized());
    EXPECT_EQ(copy.Private().GetEngine(), kCairoFb);
    GenericValue value;
    EXPECT_EQ(copy.Private().GetVariable("total", value), 0u);
    EXPECT_EQ(value.toString(), "99");
    EXPECT_NE(copy.Private().GetContainer()->GetActiveBackend(), nullptr);
  }
  {
    // The fourth argument chooses another engine for the copy; without it the copy has the engine
    // of its source.
    VemticDll::VemticRuntime other(40, 30, f.runtime.handle, 6);
    EXPECT_EQ(other.Private().GetEngine(), 6u);
  }
  // The limits are those of the runtime handle, 1 to 100000 on a side, but here the refusal is an
  // exception with its own text instead of a null handle.
  const std::pair<int32_t, int32_t> bad[] = {{0, 30}, {40, 100001}};
  for (const auto& size : bad) {
    try {
      VemticDll::VemticRuntime copy(size.first, size.second, f.runtime.handle);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Invalid image size");
    }
  }
  // The source runtime is still there, but a copy also needs its compiler, so it can no longer be
  // made.
  f.project.ForgetCompiler();
  try {
    VemticDll::VemticRuntime copy(40, 30, f.runtime.handle);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ParentCompiler NULL-Pointer Exception");
  }
}

TEST(RuntimeStatics, EngineNamesAndColourTable) {
  const std::pair<uint32_t, const char*> names[] = {{1, "KorvaldeFb"},     {2, "CairoFb"}, {3, "CairoPng"},
                                                    {4, "CairoSvg"},       {5, "KorvaldeCanvas"},
                                                    {6, "CairoRecording"}, {7, "CairoPdf"}};
  for (const auto& n : names) {
    std::string name;
    EXPECT_EQ(VemticRuntimePrivate::GetRenderingEngineName(n.first, name), 0u);
    EXPECT_EQ(name, n.second);
  }
  // 0 and 8 lie just outside the named codes, and 102 has no name although another test passes it
  // as an engine. The name starts as "x" to show that a failure empties it.
  for (uint32_t code : {0u, 8u, 102u}) {
    std::string name = "x";
    EXPECT_EQ(VemticRuntimePrivate::GetRenderingEngineName(code, name), 0x470000a1u);
    EXPECT_EQ(name, "");
  }
  EXPECT_EQ(VemticRuntimePrivate::GetLegacyColorTable(nullptr), 0x470000a1u);
}

TEST(RuntimeStatics, FileCheckAndNoopHook) {
  vemtic::test::TempDir dir;
  vemtic::test::WriteFile(dir / "there.ps", "1");
  EXPECT_EQ(runtime_check_file((dir / "there.ps").c_str()), 0u);
  EXPECT_EQ(runtime_check_file((dir / "missing.ps").c_str()), 0x4b000004u);
  EXPECT_EQ(runtime_check_file(nullptr), 0x4b000004u);
  EXPECT_EQ(runtime_hook_noop(nullptr), 0u);
}

TEST(RuntimeHandlers, RemovalByHandlerClass) {
  VariablesRuntime f;
  // One object with two handler classes is registered by a single call and must be taken out by a
  // single call. It lives on the stack and is destroyed before the runtime, so it has to be
  // removed before the test ends. Plain belongs to no specific handler class, so there is nothing
  // it could be removed from.
  struct Both : PostScript::FrameRenderedCallbackHandler, PostScript::AudioCallbackHandler {
    void OnBeep(uint32_t, uint32_t, uint32_t) override {}
    void OnMultibeepStart(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void OnMultibeepStop(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
  } both;
  struct Plain : PostScript::CallbackHandler {
  } plain;
  VemticRuntimePrivate& r = f.runtime.Private();
  EXPECT_EQ(r.SetCallbackHandler(&both), 0u);
  EXPECT_EQ(r.GetContainer()->GetAudioHandler(), &both);
  EXPECT_EQ(r.RemoveCallbackHandler(&both), 0u);
  EXPECT_EQ(r.GetContainer()->GetAudioHandler(), nullptr);
  EXPECT_EQ(r.RemoveCallbackHandler(&plain), 0x470000a1u);
  EXPECT_EQ(r.SetCallbackHandler(nullptr), 0x470000a1u);
  EXPECT_EQ(r.RemoveCallbackHandler(nullptr), 0x470000a1u);
}

// The host's progress function hears every step of lines with the pointer it gave; a later
// registration replaces the earlier one, and the handle frees its adapters when it goes.
struct HostProgress {
  // Both host functions are plain functions and share this list, so it has to be cleared before
  // each compilation that is checked.
  static std::vector<std::pair<uint32_t, uint32_t*>>& Reports() {
    static std::vector<std::pair<uint32_t, uint32_t*>> reports;
    return reports;
  }
  static void First(uint32_t lines, uint32_t* user) { Reports().emplace_back(lines, user); }
  // The added 1000 marks a report that came through this function, so the list also tells which of
  // the two was called.
  static void Second(uint32_t lines, uint32_t* user) { Reports().emplace_back(lines + 1000, user); }
};

TEST(CompilerProgress, HostFunctionGetsItsStepsAndPointer) {
  vemtic::test::TempRoot root;
  std::string source;
  for (int i = 0; i < 12; ++i) source += std::to_string(i) + "\n";
  ASSERT_TRUE(vemtic::test::WriteFile(root.path() + "/vemprj.ps", source));
  std::string dir = root.path();
  std::string file = "vemprj.ps";
  // The handle is made here and not through Project, whose constructor compiles at once and would
  // leave no moment to register the function first.
  PostScriptCompilerHandle compiler = CreateCompilerHandle(dir.data(), file.data());
  ASSERT_NE(compiler, nullptr);
  uint32_t first_user = 0, second_user = 0;
  HostProgress::Reports().clear();
  SetCompilerProgressCallback(compiler, &HostProgress::First, &first_user, 5);
  ASSERT_EQ(CompileProject(compiler), 0u);
  using Reports = std::vector<std::pair<uint32_t, uint32_t*>>;
  // The source has 12 lines, so steps of 5 are reported at 5 and 10.
  EXPECT_EQ(HostProgress::Reports(), (Reports{{5, &first_user}, {10, &first_user}}));

  HostProgress::Reports().clear();
  SetCompilerProgressCallback(compiler, &HostProgress::Second, &second_user, 4);
  ASSERT_EQ(CompileProject(compiler), 0u);
  EXPECT_EQ(HostProgress::Reports(), (Reports{{1004, &second_user}, {1008, &second_user}}));
  DeleteCompilerHandle(compiler);

  SetCompilerProgressCallback(nullptr, &HostProgress::First, &first_user, 5);  // nothing to register on
}

}  // namespace
