// Interpreter benchmarks: dispatch speed beside the same loop in Lua 5.4 and beside a loop that
// reads and writes a variable, stack copies of ROLL beside whole-entry copies, and the frame pacing of COPYPAGE with its wake-up latency.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <lua5.4/lua.hpp>

#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_engines.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_engine/psd.h"

using namespace PsOpcode;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kIterations = 10000000;

struct Engine {
  Engine() : container(320, 240, PostScript::RenderingEngineType::WithoutBackend, 0), backend(container) {
    container.SetActiveBackend(&backend);
    container.SetDeferredRenderingTimeout(0);
  }
  ~Engine() {
    container.SetPSTab(nullptr);
    container.SetActiveBackend(nullptr);
  }
  void Load(CPSTab& table) {
    container.SetPSTab(&table);
    container.GetInterpreter()->Reset(&table);
  }
  RuntimeContainer container;
  PS_Without_Backend backend;
};

// count REPEAT_BEGIN { body } REPEAT.
template <typename Body>
void RepeatProgram(CPSTab& t, int32_t count, Body body) {
  t.AppendWordPair(PUSH_num, static_cast<uint32_t>(count));
  t.AppendWordPair(PUSH_num, 0);  // distance from REPEAT_BEGIN to REPEAT
  const int begin = t.GetWordCount();
  t.AppendWord(REPEAT_BEGIN);
  body(t);
  t.AppendWordPair(PUSH_num, 0);
  const int end = t.GetWordCount();
  t.AppendWord(REPEAT);
  t.SetWord(begin - 1, static_cast<uint32_t>(end - begin));
  t.SetWord(end - 1, static_cast<uint32_t>(end - begin));
}

// count REPEAT_BEGIN { 1 2 ADD POP } REPEAT: six instructions per pass.
void RepeatProgram(CPSTab& t, int32_t count) {
  RepeatProgram(t, count, [](CPSTab& body) {
    body.AppendWordPair(PUSH_num, 1);
    body.AppendWordPair(PUSH_num, 2);
    body.AppendWord(ADD);
    body.AppendWord(POP);
  });
}

// Runs the loaded program once per iteration and counts the time of one instruction.
void TimeRuns(benchmark::State& state, Engine& e, double instructions) {
  for (auto _ : state) {
    if (e.container.GetInterpreter()->StartOrResumeInterpret(-1, 0xFFFFFFFFu) != 0) state.SkipWithError("run failed");
  }
  state.counters["ns_per_instruction"] = benchmark::Counter(
      instructions * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
      benchmark::Counter::OneK::kIs1000);
}

// The run loop's own cases of the hottest opcodes (state.range(0) 1), or every word through
// the opcode table's handlers (0).
void BM_DispatchRepeatLoop(benchmark::State& state) {
  Engine e;
  CPSTab table(64);
  RepeatProgram(table, kIterations);
  e.Load(table);
  e.container.GetInterpreter()->SetInlineDispatch(state.range(0) != 0);
  TimeRuns(state, e, 6.0 * kIterations);
}
BENCHMARK(BM_DispatchRepeatLoop)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// count REPEAT_BEGIN { a 1 ADD /a DEF } REPEAT: a variable read and a variable write in every
// pass of seven instructions, each taking the variable-table lock once.
void BM_VariableRepeatLoop(benchmark::State& state) {
  Engine e;
  CPSTab table(64);
  int a = -1;
  table.GetVars()->Add("a", &a);
  table.GetVars()->SetInteger(a, 0);
  RepeatProgram(table, kIterations, [a](CPSTab& body) {
    body.AppendWordPair(PUSH_v, static_cast<uint32_t>(a));
    body.AppendWordPair(PUSH_num, 1);
    body.AppendWord(ADD);
    body.AppendWordPair(PUSH_num, static_cast<uint32_t>(a));
    body.AppendWord(DEF);
  });
  e.Load(table);
  TimeRuns(state, e, 7.0 * kIterations);
}
BENCHMARK(BM_VariableRepeatLoop)->Unit(benchmark::kMillisecond);

// The same work in Lua 5.4: a counted loop that adds two numbers and drops the result.
void BM_LuaRepeatLoop(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  const char* script = "local n = ... local s = 0 for i = 1, n do local x = 1 + i end";
  if (luaL_loadstring(L, script) != LUA_OK) {
    state.SkipWithError("lua load failed");
    lua_close(L);
    return;
  }
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    lua_pushinteger(L, kIterations);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) state.SkipWithError("lua run failed");
  }
  lua_close(L);
}
BENCHMARK(BM_LuaRepeatLoop)->Unit(benchmark::kMillisecond);

// The floor of any dispatch that makes one call per word: the same six words through a table of
// plain functions over a bare stack, with none of the run loop's checks (code and stack bounds,
// end word, call depth, requests of other threads). The engine's loop is read against this
// floor as well as against Lua.
namespace bare {

struct Machine {
  int32_t pc = 0;
  int32_t sp = 0;
  int32_t stack[8] = {};
  int32_t counter = 0;
};
using Word = void (*)(Machine&, const uint32_t*);

__attribute__((noinline)) void Push(Machine& m, const uint32_t* code) {
  m.stack[m.sp++] = static_cast<int32_t>(code[++m.pc]);
}
__attribute__((noinline)) void Add(Machine& m, const uint32_t*) {
  m.stack[m.sp - 2] += m.stack[m.sp - 1];
  --m.sp;
}
__attribute__((noinline)) void Pop(Machine& m, const uint32_t*) { --m.sp; }
__attribute__((noinline)) void Repeat(Machine& m, const uint32_t*) {
  const int32_t distance = m.stack[--m.sp];
  if (--m.counter > 0) m.pc -= distance;
}

}  // namespace bare

void BM_BareCallLoop(benchmark::State& state) {
  static const bare::Word kTable[] = {bare::Push, bare::Add, bare::Pop, bare::Repeat};
  // 1 2 ADD POP, then the distance back to the first word and REPEAT.
  static const uint32_t kCode[] = {0, 1, 0, 2, 1, 2, 0, 9, 3};
  constexpr int32_t kWords = static_cast<int32_t>(sizeof kCode / sizeof kCode[0]);
  for (auto _ : state) {
    bare::Machine m;
    m.counter = kIterations;
    while (m.pc < kWords) {
      kTable[kCode[m.pc]](m, kCode);
      ++m.pc;
    }
    benchmark::DoNotOptimize(m.sp);
  }
  const double instructions = 6.0 * kIterations;
  state.counters["ns_per_instruction"] = benchmark::Counter(
      instructions * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
      benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_BareCallLoop)->Unit(benchmark::kMillisecond);

// ROLL of 50 Integers through the operator (live parts only) ...
void BM_Roll50Integers(benchmark::State& state) {
  Engine e;
  PsByteCodeInterpreter& psd = *e.container.GetInterpreter();
  for (int k = 0; k < 50; ++k) psd.PushInteger(k);
  for (auto _ : state) {
    psd.PushInteger(50);
    psd.PushInteger(17);
    benchmark::DoNotOptimize(psd.ExecuteOperator(nullptr, ROLL));
  }
}
BENCHMARK(BM_Roll50Integers);

// ... beside the same rotation moving whole 644-byte entries.
void BM_Roll50WholeEntries(benchmark::State& state) {
  std::vector<PsStackEntry> entries(50);
  for (int k = 0; k < 50; ++k) {
    entries[k].valtype = IS_NUM;
    entries[k].v.i = k;
  }
  for (auto _ : state) {
    std::rotate(entries.begin(), entries.begin() + (50 - 17), entries.end());
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(BM_Roll50WholeEntries);

// An engine that notes the time of every frame it shows and stops the run after a number of
// frames; a frame body of frame_ms is spent before the frame is shown.
class PacedEngine : public PS_Without_Backend {
 public:
  PacedEngine(RuntimeContainer& c, int frame_ms, int frames)
      : PS_Without_Backend(c), container_(c), shown(static_cast<std::size_t>(frames)), frame_ms_(frame_ms), frames_(frames) {}
  errorcode_t copypage() override {
    if (frame_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(frame_ms_));
    const int n = count.load();
    if (n < frames_) {
      shown[static_cast<std::size_t>(n)] = Steady::now();
      count.store(n + 1);
    }
    if (n + 1 >= frames_) container_.GetInterpreter()->RequestStop(1);
    return 0;
  }
  RuntimeContainer& container_;
  std::vector<Steady::time_point> shown;
  std::atomic<int> count{0};

 private:
  int frame_ms_;
  int frames_;
};

// LOOP_BEGIN COPYPAGE LOOP: a program that only shows frames.
void FrameLoop(CPSTab& t) {
  const int top = t.GetWordCount();
  t.AppendWord(LOOP_BEGIN);
  t.AppendWord(COPYPAGE);
  t.AppendWordPair(PUSH_num, 0);
  t.SetWord(t.GetWordCount() - 1, static_cast<uint32_t>(t.GetWordCount() - top));
  t.AppendWord(LOOP);
}

struct FrameRun {
  FrameRun(int frame_ms, int frames, int32_t timeout_ms)
      : container(320, 240, PostScript::RenderingEngineType::WithoutBackend, 0), engine(container, frame_ms, frames) {
    container.SetActiveBackend(&engine);
    container.SetDeferredRenderingTimeout(timeout_ms);
    FrameLoop(table);
    container.SetPSTab(&table);
    container.GetInterpreter()->Reset(&table);
  }
  ~FrameRun() {
    container.SetActiveBackend(nullptr);
    container.SetPSTab(nullptr);
  }
  RuntimeContainer container;
  PacedEngine engine;
  CPSTab table{64};
};

// With a 10 ms frame body and the 50 ms time-out, frames follow each other every 50 ms.
void BM_FramePacing10msBody(benchmark::State& state) {
  double worst = 0.0, mean = 0.0;
  for (auto _ : state) {
    FrameRun run(10, 200, 50);
    run.container.GetInterpreter()->StartOrResumeInterpret(-1, 0xFFFFFFFFu);
    const int n = run.engine.count.load();
    double sum = 0.0;
    for (int k = 1; k < n; ++k) {
      const double ms = std::chrono::duration<double, std::milli>(run.engine.shown[k] - run.engine.shown[k - 1]).count();
      sum += ms;
      worst = std::max(worst, std::abs(ms - 50.0));
    }
    mean = n > 1 ? sum / (n - 1) : 0.0;
  }
  state.counters["period_ms"] = mean;
  state.counters["worst_deviation_ms"] = worst;
}
BENCHMARK(BM_FramePacing10msBody)->Iterations(1)->Unit(benchmark::kSecond);

// Latency from a Wakeup to the next frame while the frame wait is long.
void BM_WakeupLatency(benchmark::State& state) {
  std::vector<double> latencies;
  constexpr int kWakes = 200;
  for (auto _ : state) {
    FrameRun run(0, kWakes + 1, 1000);
    PsByteCodeInterpreter& psd = *run.container.GetInterpreter();
    std::vector<Steady::time_point> woken;
    std::thread ps([&] { psd.StartOrResumeInterpret(-1, 0xFFFFFFFFu); });
    for (int k = 0; k < kWakes; ++k) {
      while (run.engine.count.load() < k + 1) std::this_thread::yield();
      // Let the frame settle into its wait, then wake it.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      woken.push_back(Steady::now());
      psd.Wakeup();
    }
    ps.join();
    for (int k = 0; k < kWakes && k + 1 < run.engine.count.load(); ++k) {
      latencies.push_back(std::chrono::duration<double, std::milli>(run.engine.shown[k + 1] - woken[k]).count());
    }
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["p99_ms"] = latencies.empty() ? 0.0 : latencies[latencies.size() * 99 / 100];
  state.counters["max_ms"] = latencies.empty() ? 0.0 : latencies.back();
}
BENCHMARK(BM_WakeupLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
