// Fuzz target of the interpreter: any array of code words must run to an end (a result code, the
// end of the code or a stop) without a crash and without writing outside the operand stack.
// Programs that loop for ever are stopped by a watchdog after a few milliseconds.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "PSTab.h"
#include "RuntimeContainer.h"
#include "ps_callbacks.h"
#include "ps_engines.h"
#include "ps_opcodes.h"
#include "psd.h"

namespace {

struct GoOn : PostScript::InterpretErrorCallbackHandler {
  uint32_t OnInterpretError(uint32_t code, const std::string&, const std::string&, int32_t) override {
    return keep_going ? 0 : code;
  }
  bool keep_going = false;
};

struct Harness {
  Harness() : container(320, 240, PostScript::RenderingEngineType::WithoutBackend, 0), engine(container) {
    table.AddStringConstant("text", false, false);
    // One table for every input: loading a table copies its variables, which is slow.
    container.GetInterpreter()->Reset(&table);
    container.SetActiveBackend(&engine);
    container.SetDeferredRenderingTimeout(0);
    container.SetCallbackHandler(&errors);
    container.SetIgnoreStackBreakpoints(1);
    watchdog = std::thread([this] {
      while (!quit.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int64_t deadline = deadline_ns.load();
        if (deadline != 0 && std::chrono::steady_clock::now().time_since_epoch().count() > deadline) {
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
  std::atomic<int64_t> deadline_ns{0};
  std::thread watchdog;
};

Harness& GetHarness() {
  static Harness* harness = new Harness();  // lives for the whole fuzzing process
  return *harness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Harness& h = GetHarness();
  h.errors.keep_going = (data[0] & 1) != 0;
  ++data;
  --size;
  CPSTab& table = h.table;
  while (table.GetWordCount() > 0) table.RemoveLastWord();
  for (std::size_t k = 0; k + 4 <= size; k += 4) {
    uint32_t word;
    std::memcpy(&word, data + k, 4);
    table.AppendWord(word);
  }
  if (table.GetWordCount() == 0) return 0;
  PsByteCodeInterpreter* psd = h.container.GetInterpreter();
  psd->ExecuteOperator(nullptr, PsOpcode::CLEAR);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  h.deadline_ns = limit.time_since_epoch().count();
  psd->StartOrResumeInterpret(-1, 0xFFFFFFFFu);
  h.deadline_ns = 0;
  if (psd->GetStackPointer() < PS_STACK_BOTTOM || psd->GetStackPointer() > PS_STACK_LIVE_END + 1) std::abort();
  if (psd->CheckStackGuards() != 0) std::abort();
  return 0;
}
