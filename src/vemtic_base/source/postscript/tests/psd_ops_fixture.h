/*
 * Puts operands straight onto the interpreter's stack and reads them back as Operand values, so an
 * operator handler can be tried without any byte code. Load rewrites the stack from
 * PS_STACK_BOTTOM up, the test calls a handler, and Stack copies the live entries out for
 * comparison. ExpectWaitsWhileTableHeld starts from the same Load but runs the handler on a second
 * thread while the calling thread holds the variable table.
 */
#pragma once
// Operator tests: an interpreter inside a container, with helpers that lay out operands and
// read results straight from the operand stack.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "vemtic_engine/psd.h"

// One operand or expected result.
struct Operand {
  uint32_t tag;
  int32_t i = 0;
  float f = 0.0f;
  std::string s;

  static Operand Int(int32_t v) { return {IS_NUM, v, 0.0f, {}}; }
  static Operand Real(float v) { return {IS_REAL, 0, v, {}}; }
  static Operand Bool(bool v) { return {IS_BOOL, v ? 1 : 0, 0.0f, {}}; }
  static Operand Str(std::string v) { return {IS_STRING, 0, 0.0f, std::move(v)}; }
  static Operand Ref(int32_t v) { return {IS_VARREF, v, 0.0f, {}}; }
  static Operand Arr(int32_t v) { return {IS_ARRAY, v, 0.0f, {}}; }
  static Operand Matrix() { return {IS_MATRIX, 0, 0.0f, {}}; }
  static Operand Raw(uint32_t tag, int32_t v) { return {tag, v, 0.0f, {}}; }
};

inline bool operator==(const Operand& a, const Operand& b) {
  if (a.tag != b.tag) return false;
  if (a.tag == IS_STRING) return a.s == b.s;
  if (a.tag == IS_REAL) return a.f == b.f;
  // Two matrices count as equal whatever their elements, since Operand has no field for them; a
  // test of the elements has to read the stack entry.
  if (a.tag == IS_MATRIX) return true;
  return a.i == b.i;
}

inline std::ostream& operator<<(std::ostream& os, const Operand& o) {
  switch (o.tag) {
    case IS_STRING:
      return os << "(" << o.s << ")";
    case IS_REAL:
      return os << o.f << "r";
    case IS_BOOL:
      return os << (o.i ? "true" : "false") << "[" << o.i << "]";
    default:
      return os << "tag" << o.tag << ":" << o.i;
  }
}

struct OpsFixture : ContainerFixture {
  OpsFixture() = default;
  explicit OpsFixture(const RuntimeContainerServices& services) : ContainerFixture(services) {}
  PsByteCodeInterpreter& psd() { return *container.GetInterpreter(); }

  void Load(const std::vector<Operand>& operands) {
    PsByteCodeInterpreter& p = psd();
    p.stkpnt = PS_STACK_BOTTOM;
    for (const Operand& o : operands) {
      PsStackEntry& e = p.stk[p.stkpnt++];
      // Clearing first makes a matrix operand all zeros and leaves a terminator after a text that
      // strncpy cuts at PS_STACK_TEXT_SIZE - 1 bytes.
      std::memset(&e, 0, sizeof e);
      e.valtype = o.tag;
      if (o.tag == IS_STRING) {
        std::strncpy(e.v.s, o.s.c_str(), PS_STACK_TEXT_SIZE - 1);
      } else if (o.tag == IS_REAL) {
        e.v.f = o.f;
      } else if (o.tag != IS_MATRIX) {
        e.v.i = o.i;
      }
    }
  }

  // Lays out the operands, holds the variable table as a host thread would and runs the
  // operator on a thread of its own: it must wait until the table is given back.
  void ExpectWaitsWhileTableHeld(PsByteCodeInterpreter::Handler op, const std::vector<Operand>& operands) {
    Load(operands);
    // Taken before the thread starts, so a failed assertion returns with no thread left to join.
    ASSERT_EQ(container.TakeVariableTableLock(0), 0);
    std::atomic<bool> done{false};
    std::thread task([&] {
      (psd().*op)();
      done = true;
    });
    // Gives the operator 20 ms to reach the lock; one that ignored the lock would normally be done
    // by then and fail the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done.load());
    container.GiveVariableTableLock();
    task.join();
    EXPECT_TRUE(done.load());
  }

  std::vector<Operand> Stack() {
    std::vector<Operand> out;
    PsByteCodeInterpreter& p = psd();
    for (int k = PS_STACK_BOTTOM; k < p.stkpnt; ++k) {
      const PsStackEntry& e = p.stk[k];
      Operand o{e.valtype, 0, 0.0f, {}};
      if (e.valtype == IS_STRING) {
        o.s.assign(e.v.s, strnlen(e.v.s, PS_STACK_TEXT_SIZE));
      } else if (e.valtype == IS_REAL) {
        o.f = e.v.f;
      } else {
        o.i = e.v.i;
      }
      out.push_back(o);
    }
    return out;
  }
};
