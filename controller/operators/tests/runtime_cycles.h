// Operators stepped cycle by cycle on the host run-time: the run-time reports
// a settable cycle time (slot 114), answers correction-value writes (slot 115)
// with a settable status, and every message put (slot 8) and write is kept
// with the number of the cycle that made it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "ctl_rt/cell_access.h"
#include "runtime_fixture.h"

namespace ctl_test {

inline uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// A put: the message code, raised (0) or cleared (1), the two value words.
struct Put {
  int cycle;
  uint32_t code;
  uint32_t transition;
  uint32_t value_1, value_2;
  bool operator==(const Put& o) const {
    return cycle == o.cycle && code == o.code && transition == o.transition && value_1 == o.value_1 &&
           value_2 == o.value_2;
  }
};
inline std::ostream& operator<<(std::ostream& os, const Put& p) {
  return os << "{cycle " << p.cycle << ", code " << p.code << (p.transition == 0 ? ", raised, " : ", cleared, ")
            << p.value_1 << ", " << p.value_2 << "}";
}
// A put with real values.
inline Put RealPut(int cycle, uint32_t code, uint32_t transition, float v1, float v2) {
  return {cycle, code, transition, Bits(v1), Bits(v2)};
}
inline Put IntPut(int cycle, uint32_t code, uint32_t transition, int32_t v1, int32_t v2) {
  return {cycle, code, transition, static_cast<uint32_t>(v1), static_cast<uint32_t>(v2)};
}

// A real correction value written through slot 115.
struct Write {
  int cycle;
  int cell;
  float value;
  bool operator==(const Write& o) const { return cycle == o.cycle && cell == o.cell && value == o.value; }
};
inline std::ostream& operator<<(std::ostream& os, const Write& w) {
  return os << "{cycle " << w.cycle << ", cell " << w.cell << ", " << w.value << "}";
}

class CycleTest : public RuntimeTest {
 public:
  void SetUp() override {
    RuntimeTest::SetUp();
    SetCycleMs(15);
    SetWriteStatus(0);
  }

  void SetCycleMs(int32_t ms) {
    cycle_ms_ = ms;
    rt().Program(114, [ms](const ctl_host::Call&) { return std::optional<int64_t>(ms); });
  }

  void SetWriteStatus(int32_t status) {
    rt().Program(115, [this, status](const ctl_host::Call& c) {
      writes_.push_back({cycle_, static_cast<int>(c.Int(0)), ctl_rt::LoadReal(c.Pointer(2))});
      return std::optional<int64_t>(status);
    });
  }

  // Runs one cycle of body and collects its puts.
  void Cycle(const std::function<void()>& body) {
    body();
    for (const ctl_host::Call& c : rt().CallsTo(8)) {
      puts_.push_back({cycle_, static_cast<uint32_t>(c.Int(0)), static_cast<uint32_t>(c.Int(4)),
                       static_cast<uint32_t>(c.Int(5)), static_cast<uint32_t>(c.Int(6))});
    }
    rt().ClearCalls();
    rt().Wait(static_cast<uint64_t>(cycle_ms_ > 0 ? cycle_ms_ : 0));
    ++cycle_;
  }

  int cycle() const { return cycle_; }
  const std::vector<Put>& puts() const { return puts_; }
  const std::vector<Write>& writes() const { return writes_; }

 private:
  int32_t cycle_ms_ = 15;
  int cycle_ = 0;
  std::vector<Put> puts_;
  std::vector<Write> writes_;
};

// A record as the task frame finds it: garbage, then reset.
template <typename Record, typename Reset>
void FreshRecord(Record* r, Reset reset) {
  std::memset(r, 0xA5, sizeof *r);
  reset(r);
}

}  // namespace ctl_test
