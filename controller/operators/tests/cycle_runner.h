// Steps an operator record over a script of cycles. Inputs and expected outputs
// are written one character per cycle: '0' and '1' for bools, 'R' / 'r' for a
// reset of the record followed by a cycle with input 1 / 0. Spaces only group
// cycles for the reader.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace ctl_test {

// A fresh record, zeroed as the task frame finds it and then reset, bound to
// one operator call: step(in) runs one cycle and returns the output,
// reset() resets the record.
struct BoolStepper {
  std::function<bool(bool)> step;
  std::function<void()> reset;
};

template <typename Record, typename Reset, typename Call>
BoolStepper MakeStepper(Reset reset_fn, Call call) {
  auto record = std::make_shared<Record>();
  std::memset(record.get(), 0xA5, sizeof(Record));  // the reset must not rely on any field but the flags
  reset_fn(record.get());
  return BoolStepper{[record, call](bool in) { return call(in, record.get()); },
                     [record, reset_fn] { reset_fn(record.get()); }};
}

inline std::string Strip(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// Runs the script and returns the outputs as '0'/'1' per cycle.
inline std::string RunScript(BoolStepper stepper, const std::string& script) {
  std::string out;
  for (char c : Strip(script)) {
    if (c == 'R' || c == 'r') stepper.reset();
    const bool in = c == '1' || c == 'R';
    out += stepper.step(in) ? '1' : '0';
  }
  return out;
}

inline std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

}  // namespace ctl_test
