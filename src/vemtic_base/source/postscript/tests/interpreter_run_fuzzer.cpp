// Fuzz target of the interpreter: any array of code words must run to an end (a result code, the
// end of the code or a stop) without a crash and without writing outside the operand stack.
// Programs that loop for ever are stopped by a watchdog after a few milliseconds.
// Every input runs twice, on two interpreters fed the same inputs: one with the run loop's own
// cases of the hottest opcodes, one that sends every word through the opcode table. Where the
// program's outcome cannot depend on anything but its words, both must end alike: the same
// result, pc, stack, repeat and call depth and reported errors.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_callbacks.h"
#include "vemtic_engine/ps_engines.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_engine/psd.h"

namespace {

struct GoOn : PostScript::InterpretErrorCallbackHandler {
  uint32_t OnInterpretError(uint32_t code, const std::string&, const std::string&, int32_t line) override {
    reported.push_back(code);
    reported.push_back(static_cast<uint32_t>(line));
    return keep_going ? 0 : code;
  }
  bool keep_going = false;
  std::vector<uint32_t> reported;
};

struct Harness {
  explicit Harness(bool inlined)
      : container(320, 240, PostScript::RenderingEngineType::WithoutBackend, 0), engine(container) {
    table.AddStringConstant("text", false, false);
    // One table for every input: loading a table copies its variables, which is slow.
    container.GetInterpreter()->Reset(&table);
    container.GetInterpreter()->SetInlineDispatch(inlined);
    container.SetActiveBackend(&engine);
    container.SetDeferredRenderingTimeout(0);
    container.SetCallbackHandler(&errors);
    container.SetIgnoreStackBreakpoints(1);
    watchdog = std::thread([this] {
      while (!quit.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Under the lock a stop reaches only the run whose deadline passed, and marks it.
        std::lock_guard<std::mutex> lock(deadline_lock);
        if (deadline_ns != 0 && std::chrono::steady_clock::now().time_since_epoch().count() > deadline_ns) {
          stopped = true;
          if (PsByteCodeInterpreter* psd = container.GetInterpreter()) psd->RequestStop(1);
        }
      }
    });
  }
  ~Harness() {
    quit = true;
    watchdog.join();
    container.SetActiveBackend(nullptr);
  }
  CPSTab table{1024};
  RuntimeContainer container;
  PS_Without_Backend engine;
  GoOn errors;
  std::atomic<bool> quit{false};
  std::mutex deadline_lock;
  int64_t deadline_ns = 0;  // 0: no run under way
  bool stopped = false;     // the watchdog stopped the last run
  std::thread watchdog;
};

// What a run leaves behind, for the comparison of the two dispatch paths.
struct Outcome {
  errorcode_t rc;
  int32_t pc;
  int32_t call_depth;
  int32_t repeat_depth;
  std::vector<uint32_t> stack;  // tag and value word of every live entry; texts in full
  std::vector<uint32_t> reported;
  bool stopped = false;  // by the watchdog: where it stopped is a matter of time
  bool operator==(const Outcome& o) const {
    return rc == o.rc && pc == o.pc && call_depth == o.call_depth && repeat_depth == o.repeat_depth &&
           stack == o.stack && reported == o.reported;
  }
};

Outcome Run(Harness& h, const uint8_t* data, std::size_t size) {
  h.errors.keep_going = (data[0] & 1) != 0;
  h.errors.reported.clear();
  ++data;
  --size;
  CPSTab& table = h.table;
  while (table.GetWordCount() > 0) table.RemoveLastWord();
  for (std::size_t k = 0; k + 4 <= size; k += 4) {
    uint32_t word;
    std::memcpy(&word, data + k, 4);
    table.AppendWord(word);
  }
  Outcome out{};
  if (table.GetWordCount() == 0) return out;
  PsByteCodeInterpreter* psd = h.container.GetInterpreter();
  psd->ExecuteOperator(nullptr, PsOpcode::CLEAR);
  {
    std::lock_guard<std::mutex> lock(h.deadline_lock);
    h.stopped = false;
    h.deadline_ns = (std::chrono::steady_clock::now() + std::chrono::milliseconds(20)).time_since_epoch().count();
  }
  out.rc = psd->StartOrResumeInterpret(-1, 0xFFFFFFFFu);
  {
    std::lock_guard<std::mutex> lock(h.deadline_lock);
    h.deadline_ns = 0;
    out.stopped = h.stopped;
  }
  if (psd->GetStackPointer() < PS_STACK_BOTTOM || psd->GetStackPointer() > PS_STACK_LIVE_END + 1) std::abort();
  if (psd->CheckStackGuards() != 0) std::abort();
  out.pc = psd->GetPc();
  out.call_depth = psd->GetCallDepth();
  out.repeat_depth = psd->GetRepeatDepth();
  for (int k = PS_STACK_BOTTOM; k < psd->GetStackPointer(); ++k) {
    const PsStackEntry& e = psd->Entry(k);
    out.stack.push_back(e.valtype);
    if (e.valtype == IS_STRING) {
      for (const char* c = e.v.s; *c != '\0' && c < e.v.s + PS_STACK_TEXT_SIZE; ++c) out.stack.push_back(uint8_t(*c));
    } else if (e.valtype == IS_MATRIX) {
      for (double m : e.v.matrix.m) out.stack.push_back(static_cast<uint32_t>(static_cast<int64_t>(m)));
    } else {
      out.stack.push_back(e.v.w);
    }
  }
  out.reported = h.errors.reported;
  return out;
}

// Programs whose words are all among the stack, arithmetic, comparison, logic, conversion and
// control-flow opcodes (or outside the opcode range) depend on nothing but their words. The
// others (random numbers, the time, variables, graphics, system functions) run but are not
// compared; an operand word that looks like one of them only leaves a program out.
bool OnlyDeterministicWords(const uint8_t* data, std::size_t size) {
  for (std::size_t k = 1; k + 4 <= size; k += 4) {
    uint32_t w;
    std::memcpy(&w, data + k, 4);
    if (w < 0x7000 || w >= PS_DISPATCH_SIZE) continue;
    const bool compared = (w <= 0x703D) || (w >= 0x7100 && w <= 0x7118 && w != 0x7105 && w != 0x7107) ||
                          (w >= 0x7200 && w <= 0x7222 && w != 0x7220) || (w >= 0x7600 && w <= 0x760B) ||
                          (w >= 0x7700 && w <= 0x7724);
    if (!compared) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Both live for the whole fuzzing process and see the same inputs.
  static Harness* inlined = new Harness(true);
  static Harness* table_only = new Harness(false);
  const Outcome a = Run(*inlined, data, size);
  const Outcome b = Run(*table_only, data, size);
  if (!a.stopped && !b.stopped && OnlyDeterministicWords(data, size) && !(a == b)) {
    std::fprintf(stderr, "dispatch paths differ: rc %x/%x pc %d/%d depth %d/%d repeats %d/%d stack %zu/%zu errors %zu/%zu\n",
                 a.rc, b.rc, a.pc, b.pc, a.call_depth, b.call_depth, a.repeat_depth, b.repeat_depth, a.stack.size(),
                 b.stack.size(), a.reported.size(), b.reported.size());
    std::abort();
  }
  return 0;
}
