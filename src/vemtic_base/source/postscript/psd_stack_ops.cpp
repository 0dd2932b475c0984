// Push operators that carry literals in the code, the stack operators and the structure
// markers that do nothing at run time.
#include <algorithm>
#include <cstring>

#include "psd_steps.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_codes.h"

int32_t PsByteCodeInterpreter::CodeWordCount() const {
  const CPSTab* table = container_ ? container_->GetTable() : nullptr;
  return table ? table->GetWordCount() : 0;
}

errorcode_t PsByteCodeInterpreter::InlineWordFromTable(int k, uint32_t* word) {
  const CPSTab* table = container_ ? container_->GetTable() : nullptr;
  const int32_t count = table ? table->GetWordCount() : 0;
  const int64_t pos = static_cast<int64_t>(pc) + k;
  if (pos < 0 || pos >= count) {
    // The operand lies beyond the code: the run ends here.
    pc = count;
    return PS_ERR_RANGE;
  }
  *word = table->GetCode()[pos];
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_noperation() { return 0; }
errorcode_t PsByteCodeInterpreter::psd_breakpoint() { return 0; }
errorcode_t PsByteCodeInterpreter::psd_sqlview() { return 0; }
errorcode_t PsByteCodeInterpreter::psd_exch_dummy() { return 0; }

inline errorcode_t PsByteCodeInterpreter::PushInline(uint32_t tag) {
  // The common case without a call, so the handler needs no frame of its own: the operand
  // lies in the code window of the run and the stack has room.
  const uint64_t at = static_cast<uint64_t>(int64_t{pc} + 1);
  if (at < run_count_ && HasRoom(1)) {
    PsPushWordStep(stk, stkpnt, pc, static_cast<uint32_t>(at), run_code_[at], tag);
    return 0;
  }
  return PushInlineChecked(tag);
}

errorcode_t PsByteCodeInterpreter::PushInlineChecked(uint32_t tag) {
  uint32_t w;
  if (errorcode_t rc = InlineWord(1, &w)) return rc;
  if (!HasRoom(1)) return PS_ERR_STACK_OVER;
  ++pc;
  PsStackEntry& e = stk[stkpnt++];
  e.valtype = tag;
  e.v.w = w;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_push_num() { return PushInline(IS_NUM); }
errorcode_t PsByteCodeInterpreter::psd_push_b() { return PushInline(IS_BOOL); }
errorcode_t PsByteCodeInterpreter::psd_push_f() { return PushInline(IS_REAL); }
errorcode_t PsByteCodeInterpreter::psd_push_array() { return PushInline(IS_ARRAY); }

// An array literal's definition ("/list [1 2 3] def") is compiled as BRACKET_OPEN ARRAY_DECL
// PUSH_VarIndex n DEF: the array itself is the variable's compile-time value and no code
// pushes it. Here it is pushed as a reference to variable n, so that the DEF finds its value and
// keeps the array (copying a variable into itself changes nothing). Anywhere else ARRAY_DECL
// does nothing.
errorcode_t PsByteCodeInterpreter::psd_array_decl() {
  // The words after this one, looked at without moving pc (false beyond the code).
  const auto word = [this](int k, uint32_t* w) {
    const int64_t pos = int64_t{pc} + k;
    if (pos >= 0 && static_cast<uint64_t>(pos) < run_count_) {
      *w = run_code_[pos];
      return true;
    }
    const CPSTab* table = container_ ? container_->GetTable() : nullptr;
    if (table == nullptr || pos < 0 || pos >= table->GetWordCount()) return false;
    *w = table->GetCode()[pos];
    return true;
  };
  uint32_t push = 0, variable = 0, def = 0;
  if (!word(1, &push) || !word(2, &variable) || !word(3, &def) || push != PsOpcode::PUSH_VarIndex ||
      def != PsOpcode::DEF) {
    return 0;
  }
  if (!HasRoom(1)) return PS_ERR_STACK_OVER;
  PsStackEntry& e = stk[stkpnt++];
  e.valtype = IS_ARRAY;
  e.v.w = variable;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_push_m() {
  uint32_t w[6];
  if (errorcode_t rc = InlineWord(6, &w[5])) return rc;
  for (int k = 0; k < 5; ++k) InlineWord(k + 1, &w[k]);
  if (!HasRoom(1)) return PS_ERR_STACK_OVER;
  pc += 6;
  PsStackEntry& e = stk[stkpnt++];
  e.valtype = IS_MATRIX;
  for (int k = 0; k < 6; ++k) e.v.matrix.m[k] = static_cast<double>(static_cast<int32_t>(w[k]));
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_push_s() {
  uint32_t w;
  if (errorcode_t rc = InlineWord(1, &w)) return rc;
  if (!HasRoom(1)) return PS_ERR_STACK_OVER;
  ++pc;
  const CPSTab* table = container_->GetTable();
  const char* text = table->GetReferencedTextChecked(pc);
  if (!text) text = "";
  PsStackEntry& e = stk[stkpnt++];
  e.valtype = IS_STRING;
  const size_t n = std::min(std::strlen(text), static_cast<size_t>(PS_STACK_TEXT_SIZE - 1));
  std::memcpy(e.v.s, text, n);
  e.v.s[n] = '\0';
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_pushtrue() {
  if (!HasRoom(1)) return PS_ERR_STACK_OVER;
  PsPushBoolStep(stk, stkpnt, 1);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_pushfalse() {
  if (!HasRoom(1)) return PS_ERR_STACK_OVER;
  PsPushBoolStep(stk, stkpnt, 0);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_push_dummy() {
  uint32_t w;
  if (errorcode_t rc = InlineWord(1, &w)) return rc;
  ++pc;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_run_begin() { return psd_push_dummy(); }

errorcode_t PsByteCodeInterpreter::psd_pop() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  --stkpnt;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_exch() {
  if (!HasEntries(2)) return PS_ERR_STACK_UNDER;
  PsExchStep(stk, stkpnt);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_dup() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  if (!HasRoom(1)) return PS_ERR_STACK_OVER;
  PsDupStep(stk, stkpnt);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_copy() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  const int32_t n = PsWholeNumber(stk[stkpnt - 1]);
  if (n < 0) return PS_ERR_BAD_OPERAND;
  if (!HasEntries(int64_t{n} + 1)) return PS_ERR_STACK_UNDER;
  if (n >= 1 && !HasRoom(n - 1)) return PS_ERR_STACK_OVER;
  --stkpnt;
  const int first = stkpnt - n;
  for (int k = 0; k < n; ++k) PsCopyEntry(stk[stkpnt + k], stk[first + k]);
  stkpnt += n;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_index() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  const int32_t n = PsWholeNumber(stk[stkpnt - 1]);
  if (n < 0) return PS_ERR_BAD_OPERAND;
  if (!HasEntries(int64_t{n} + 2)) return PS_ERR_STACK_UNDER;
  PsCopyEntry(stk[stkpnt - 1], stk[stkpnt - 2 - n]);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_roll() {
  if (!HasEntries(2)) return PS_ERR_STACK_UNDER;
  const int32_t n = PsWholeNumber(stk[stkpnt - 2]);
  const int32_t j = PsWholeNumber(stk[stkpnt - 1]);
  if (n < 0) return PS_ERR_BAD_OPERAND;
  if (!HasEntries(int64_t{n} + 2)) return PS_ERR_STACK_UNDER;
  stkpnt -= 2;
  if (n == 0 || j == 0) return 0;
  // |j| unit steps come to the same as |j| mod n of them; each entry then moves once.
  const int64_t steps = (j > 0 ? static_cast<int64_t>(j) : -static_cast<int64_t>(j)) % n;
  const int k = static_cast<int>(j > 0 ? steps : (n - steps) % n);  // rotation toward the top
  if (k == 0) return 0;
  PsStackEntry* group = &stk[stkpnt - n];
  // Cycle rotation: new[i] = old[(i - k) mod n].
  int cycles = n;
  for (int a = n, b = k; b != 0;) {
    const int t = a % b;
    a = b;
    b = t;
    cycles = a;
  }
  PsStackEntry tmp;
  for (int start = 0; start < cycles; ++start) {
    PsCopyEntry(tmp, group[start]);
    int cur = start;
    for (;;) {
      const int src = (cur - k + n) % n;
      if (src == start) break;
      PsCopyEntry(group[cur], group[src]);
      cur = src;
    }
    PsCopyEntry(group[cur], tmp);
  }
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_clear() {
  stkpnt = PS_STACK_BOTTOM;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_count() {
  if (!HasRoom(1)) return PS_ERR_STACK_OVER;
  const int32_t live = stkpnt - PS_STACK_BOTTOM;
  PsStackEntry& e = stk[stkpnt++];
  e.valtype = IS_NUM;
  e.v.i = live;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_type() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  static const char* const kNames[] = {"DINT", "STRI", "MATRIX", "BOOL", "REAL", "ARR", "UNDEFINED", "DINT"};
  PsStackEntry& e = stk[stkpnt - 1];
  const char* name = e.valtype < 8 ? kNames[e.valtype] : "UNDEFINED";
  e.valtype = IS_STRING;
  std::strcpy(e.v.s, name);
  return 0;
}
