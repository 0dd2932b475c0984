// A whole page on its way: a small project is built, stored as a snapshot, loaded again and run
// on a PS task thread of its own with the display's recording engine over the cairo frame buffer.
// Frames reach the host paced at the deferred rendering time-out, and a touch runs the page's
// press handling, whose store reaches the host's variable handler.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bytecode_asm.h"
#include "display_std_lib/clock.h"
#include "ps_engines/ps_engine_table.h"
#include "psd_ops_fixture.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_callbacks.h"
#include "vemtic_test/stepping_clock.h"
#include "vemtic_test/temp_root.h"

using namespace PsOpcode;

namespace {

using Steady = std::chrono::steady_clock;

constexpr int kFrameMs = 50;    // the application's deferred rendering time-out
constexpr int kRenderMs = 20;   // what each frame costs on the program's clock

int AddGlobal(CPSTab& table, const char* name) {
  int index = -1;
  table.GetVars()->Add(name, &index);
  table.GetVars()->SetScope(index, PSVAR_SCOPE_GLOBAL, false);
  table.GetVars()->SetType(index, PSVAR_INTEGER);
  table.GetVars()->SetInteger(index, 0);
  return index;
}

// Every frame: count it, draw a square that moves with the count (so that the recording engine
// sees a changed page), take a press if one is queued and mark it, show the frame.
void BuildPage(ByteCode& b, int frame, int touched) {
  b.table.SetBoundingBox(0, 0, 640, 480);
  const int top = b.Here();
  b.Op(LOOP_BEGIN).Num(1).Op(POP);
  b.Op(0x7B0A);  // ERASEPAGE
  b.Word(PUSH_v).Word(static_cast<uint32_t>(frame)).Num(1).Op(ADD).Op(DUP);
  b.Word(PUSH_VarIndex).Word(static_cast<uint32_t>(frame)).Op(STORE);
  b.Num(10).Num(10).Num(10).Op(0x7B08);  // RECTFILL
  b.Op(0x7060);  // MOUSEDOWN
  const int skip = b.NumSlot();
  b.Op(IF);
  const int then_start = b.Here();
  b.Op(POP).Op(POP).Num(1).Word(PUSH_VarIndex).Word(static_cast<uint32_t>(touched)).Op(STORE);
  b.Patch(skip, b.Here() - then_start);
  b.Op(COPYPAGE);
  const int back = b.NumSlot();
  b.Patch(back, b.Here() - top);
  b.Op(LOOP);
}

// The host: frames and variable changes as the application's callbacks receive them.
struct Host : PostScript::FrameRenderedCallbackHandler, PostScript::VariableCallbackHandler {
  explicit Host(vemtic::ManualClock& clock) : clock_(clock) {}
  uint32_t OnRgbFrameRendered(uint32_t* pixels, uint32_t width, uint32_t height) override {
    std::lock_guard<std::mutex> lock(mutex);
    frames.push_back({Steady::now(), clock_.MonotonicNs() / 1000000, width, height, pixels != nullptr});
    clock_.AdvanceMs(kRenderMs);
    changed.notify_all();
    return 0;
  }
  void OnVariableChanged(const char* name, const PostScript::GenericValue& value) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (std::string(name) == "touched") touched.push_back(value.GetInteger());
    changed.notify_all();
  }
  template <typename Pred>
  bool WaitFor(Pred pred) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), pred);
  }

  struct Frame {
    Steady::time_point real;
    int64_t program_ms;
    uint32_t width, height;
    bool pixels;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Frame> frames;
  std::vector<int32_t> touched;

 private:
  vemtic::ManualClock& clock_;
};

TEST(EndToEnd, SnapshotPageRunsOnItsTaskThreadWithPacedFramesAndTouches) {
  vemtic::test::TempRoot root;
  vemtic::test::SteppingClock clock(1'000'000'000, 1700000000);
  vemtic::ScopedClock scoped(clock);

  ByteCode built;
  const int frame = AddGlobal(built.table, "frame");
  const int touched = AddGlobal(built.table, "touched");
  BuildPage(built, frame, touched);
  std::stringstream snapshot;
  built.table.SerializeToOstream(snapshot, PSTAB_SNAPSHOT_FULL);
  CPSTab loaded(PSTAB_DEFAULT_CAPACITY);
  ASSERT_EQ(loaded.Deserialize(snapshot, PSTAB_SNAPSHOT_FULL), 0u);
  ASSERT_EQ(loaded.GetWordCount(), built.table.GetWordCount());

  RuntimeContainer container(640, 480, PostScript::RenderingEngineType::WithoutBackend, 0);
  std::unique_ptr<PS> engine(ps_create_engine(container, PostScript::RenderingEngineType::CairoFbClipped, 1, nullptr, 640, 480));
  ASSERT_NE(engine, nullptr) << "recording engine over the cairo frame buffer";
  ASSERT_TRUE(engine->isClippingSupported() || engine->getType() == PS_TYPE_CAIRO_FB);
  container.SetActiveBackend(engine.get());
  Host host(clock);
  RunRecorder errors;
  container.SetCallbackHandler(&host);
  container.SetCallbackHandler(&errors);
  container.SetDeferredRenderingTimeout(kFrameMs);
  PsByteCodeInterpreter& psd = *container.GetInterpreter();
  psd.Reset(&loaded);

  errorcode_t result = 1;
  std::thread ps_task([&] { result = psd.StartOrResumeInterpret(-1, 0xFFFFFFFFu); });

  constexpr size_t kPaced = 6;
  ASSERT_TRUE(host.WaitFor([&] { return host.frames.size() >= kPaced; }));
  std::vector<Host::Frame> paced;
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    paced.assign(host.frames.begin(), host.frames.begin() + kPaced);
    EXPECT_TRUE(host.touched.empty()) << "no press yet";
  }

  container.PushMouseEvent(PS_MOUSE_DOWN, 100, 200);
  EXPECT_TRUE(host.WaitFor([&] { return !host.touched.empty(); }));

  psd.RequestStop(1);
  ps_task.join();
  container.SetActiveBackend(nullptr);
  container.RemoveCallbackHandler(PostScript::CallbackHandlerKind::FrameRendered);
  container.RemoveCallbackHandler(PostScript::CallbackHandlerKind::Variable);
  container.RemoveCallbackHandler(PostScript::CallbackHandlerKind::InterpretError);

  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(errors.errors.empty()) << std::hex << (errors.errors.empty() ? 0 : errors.errors[0]);
  EXPECT_EQ(host.touched, std::vector<int32_t>{1});
  CPSVars* vars = container.GetRuntimeVariables();
  EXPECT_EQ(vars->GetInteger(vars->FindIndex("touched")), 1);
  EXPECT_GE(vars->GetInteger(vars->FindIndex("frame")), static_cast<int32_t>(kPaced));
  for (const Host::Frame& f : paced) {
    EXPECT_EQ(f.width, 640u);
    EXPECT_EQ(f.height, 480u);
    EXPECT_TRUE(f.pixels);
  }
  // Each frame spends its drawing time on the program's clock and waits out the rest of the
  // frame time there as well: never more than one frame per 50 ms, 20 per second.
  for (size_t k = 1; k < paced.size(); ++k) {
    EXPECT_EQ(paced[k].program_ms - paced[k - 1].program_ms, kFrameMs) << "frame " << k;
  }
  const std::vector<vemtic::test::SteppingClock::Wait> waits = clock.Waits();
  ASSERT_GE(waits.size(), kPaced - 1);
  for (size_t k = 0; k + 1 < kPaced; ++k) {
    EXPECT_EQ(waits[k], (vemtic::test::SteppingClock::Wait{kFrameMs - kRenderMs, false})) << "frame " << k + 1;
  }
}

struct Changes : PostScript::VariableCallbackHandler {
  void OnVariableChanged(const char* name, const PostScript::GenericValue& value) override {
    seen.push_back(std::string(name) + "=" + value.toString());
  }
  std::vector<std::string> seen;
};

TEST(EndToEnd, StoresTellTheHostOfChangedValuesOnly) {
  RunFixture f;
  VariableTable vt;
  const int n = vt.Add("n");
  const int s = vt.Add("s");
  const int local = vt.Add("local", 1);
  f.container.SetPSTab(&vt.table);
  Changes changes;
  f.container.SetCallbackHandler(&changes);
  struct Case {
    std::vector<Operand> in;
    int variable;
    size_t reports;
  };
  const std::vector<Case> cases = {
      {{Operand::Int(5)}, n, 1},   {{Operand::Int(5)}, n, 0},        {{Operand::Int(6)}, n, 1},
      {{Operand::Str("a")}, s, 1}, {{Operand::Str("a")}, s, 0},      {{Operand::Bool(true)}, n, 1},
      {{Operand::Real(1.5f)}, n, 1}, {{Operand::Int(9)}, local, 0},  // scope restriction: globals only
  };
  PsByteCodeInterpreter& p = f.psd();
  for (const Case& c : cases) {
    const size_t before = changes.seen.size();
    p.stkpnt = PS_STACK_BOTTOM;
    const Operand& o = c.in[0];
    if (o.tag == IS_STRING) {
      p.PushString(o.s.c_str());
    } else if (o.tag == IS_REAL) {
      p.PushReal(o.f);
    } else if (o.tag == IS_BOOL) {
      p.PushBoolean(o.i);
    } else {
      p.PushInteger(o.i);
    }
    p.PushInteger(c.variable);
    EXPECT_EQ(p.psd_store(), 0u);
    EXPECT_EQ(changes.seen.size() - before, c.reports) << o;
  }
  EXPECT_EQ(f.container.GetRuntimeVariables()->GetInteger(local), 9);
  f.container.RemoveCallbackHandler(PostScript::CallbackHandlerKind::Variable);
  f.container.SetPSTab(nullptr);
}

}  // namespace
