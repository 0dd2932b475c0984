// String, conversion and variable operators: texts are built, cut and searched in place in
// the 640-byte fields of the operand stack; values go into the runtime variable table.
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "international/codepage.h"
#include "psd_text.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/psd.h"

namespace {

// A Real made whole without overflowing: NaN gives 0, values beyond int32 saturate.
int32_t TruncatedInt(float x) {
  // Both range tests below are false for NaN, so without this line it would reach the cast, whose
  // result is undefined for it.
  if (std::isnan(x)) return 0;
  // As a float this limit is 2147483648, the first value int32 cannot hold, so the cast below sees
  // only values that fit.
  if (x >= 2147483647.0f) return INT32_MAX;
  if (x <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(x);
}

void SetText(PsStackEntry& e, const char* text) {
  e.valtype = IS_STRING;
  my_strncpy_s(e.v.s, PS_STACK_TEXT_SIZE, text, PS_STACK_TEXT_SIZE);
}

// An Integer operand of STRCAT and SEARCH stands for the character of its low byte.
void IntegerAsCharacter(PsStackEntry& e) {
  // Only the value is rewritten, not the tag: STRCAT drops the entry afterwards and SEARCH sets
  // the tag itself. 321 (0x141) gives "A"; a low byte of 0 gives an empty text.
  char c = static_cast<char>(e.v.w & 0xFF);
  e.v.s[0] = c;
  e.v.s[1] = '\0';
}

// True when the text is valid UTF-8 with a character at the 0-based position.
bool HoldsCharacter(PsStackEntry& s, int32_t pos) {
  s.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
  uint32_t count = 0;
  // The sign is tested before the cast, which would turn -1 into a huge position.
  return utf8_count(s.v.s, &count) == 0 && pos >= 0 && static_cast<uint32_t>(pos) < count;
}

// Index of "MXpageSwitched" in the container's current table. Looked up each time (one hash
// probe): a cache would be shared by every container and could outlive its table.
int PageSwitchedIndex(const CPSVars* vars) { return vars ? vars->FindIndex("MXpageSwitched") : -1; }

}  // namespace

// Copies at most min(destsz - 1, count) bytes and ends the result with a zero. The limit counts
// bytes, not characters, and a shortened copy still returns 0. destsz must be at least 1, or
// destsz - 1 wraps round.
int my_strncpy_s(char* dest, size_t destsz, const char* src, size_t count) {
  assert(dest && src && destsz > 0);
  size_t n = destsz - 1;
  if (count < n) n = count;
  // strnlen stops at the limit, so src needs no terminator within the first n bytes; memmove
  // allows the two fields to overlap.
  size_t len = strnlen(src, n);
  std::memmove(dest, src, len);
  dest[len] = '\0';
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_stringps() {
  PsStackEntry& e = stk[stkpnt - 1];
  // The count is read first because the blanks then replace it in the same entry. The largest
  // accepted count is 639, which leaves one byte for the terminator.
  int32_t n = e.v.i;
  // A count the text field cannot hold is refused rather than written past the field.
  if (n < 0 || n >= PS_STACK_TEXT_SIZE) return PS_ERR_BAD_OPERAND;
  std::memset(e.v.s, ' ', static_cast<size_t>(n));
  e.v.s[n] = '\0';
  e.valtype = IS_STRING;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_length() {
  PsStackEntry& e = stk[stkpnt - 1];
  if (e.valtype == IS_STRING) {
    uint32_t count = 0;
    // Characters are counted, not bytes: a two-byte "é" has length 1. Text that is not valid UTF-8
    // has length 0.
    if (utf8_count(e.v.s, &count) != 0) count = 0;
    e.valtype = IS_NUM;
    e.v.i = static_cast<int32_t>(count);
    return 0;
  }
  if (e.valtype == IS_ARRAY) {
    PsVariableTableHold hold(container_, -1);
    CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
    // The entry holds the array variable's index, which its element count replaces.
    e.v.i = static_cast<int32_t>(TargetRuntime::ArrayLength(e.v.i, vars));
    e.valtype = IS_NUM;
    return 0;
  }
  // Any other type is reported but does not stop the run: the value word stays and is read as an
  // Integer from here on, so true gives 1.
  msg_put_info(PS_ERR_WRONG_TYPE, PS_PRIO_ERROR, 0, 0, 0);
  e.valtype = IS_NUM;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_strcat() {
  PsStackEntry& a = stk[stkpnt - 2];
  PsStackEntry& b = stk[stkpnt - 1];
  if (b.valtype == IS_NUM) IntegerAsCharacter(b);
  // Both fields are closed first so that neither strlen can run past its entry.
  b.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
  a.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
  size_t l1 = std::strlen(a.v.s);
  size_t l2 = std::strlen(b.v.s);
  // The strict comparison keeps a byte for the terminator: 400 + 239 bytes are joined directly,
  // 400 + 240 take the shortening branch.
  if (l1 + l2 < PS_STACK_TEXT_SIZE) {
    std::memcpy(a.v.s + l1, b.v.s, l2 + 1);
  } else if (PS_STACK_TEXT_SIZE - l1 > 0) {
    // Only whole UTF-8 characters of b go in, so the text never ends in half a character.
    char part[PS_STACK_TEXT_SIZE];
    // l1 is at most 639 here, so room is at least 1 and never more than part holds. After 600
    // bytes of text it is 40, terminator included.
    size_t room = PS_STACK_TEXT_SIZE - l1;
    codepage_convert(part, room, b.v.s, 5);
    std::memcpy(a.v.s + l1, part, std::strlen(part) + 1);
  }
  a.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
  --stkpnt;
  return 0;
}

// Searching "abcdef" for "cd" leaves, from the bottom up, "ef", "cd", "ab" and true, two entries
// more than before. Without a match the text stays and false replaces the sought string.
errorcode_t PsByteCodeInterpreter::psd_search() {
  PsStackEntry& s = stk[stkpnt - 2];
  PsStackEntry& seek = stk[stkpnt - 1];
  if (seek.valtype == IS_NUM) {
    IntegerAsCharacter(seek);
    seek.valtype = IS_STRING;
  }
  s.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
  seek.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
  const char* found = std::strstr(s.v.s, seek.v.s);
  if (!found) {
    seek.valtype = IS_BOOL;
    seek.v.i = 0;
    return 0;
  }
  size_t p = static_cast<size_t>(found - s.v.s);
  size_t matchLength = std::strlen(seek.v.s);
  PsStackEntry& pre = stk[stkpnt];
  pre.valtype = IS_STRING;
  // The part before the match is copied out first, because the move below overwrites the front of
  // s with the part after it.
  std::memcpy(pre.v.s, s.v.s, p);
  pre.v.s[p] = '\0';
  std::memmove(s.v.s, s.v.s + p + matchLength, std::strlen(s.v.s + p + matchLength) + 1);
  PsStackEntry& result = stk[stkpnt + 1];
  result.valtype = IS_BOOL;
  result.v.i = 1;
  stkpnt += 2;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_strdelpos() {
  PsStackEntry& s = stk[stkpnt - 2];
  // Invalid UTF-8 leaves the text as it is, which is the operator's answer then.
  if (HoldsCharacter(s, stk[stkpnt - 1].v.i)) (void)utf8_delete_char(s.v.s, static_cast<uint32_t>(stk[stkpnt - 1].v.i));
  // Only the position is taken off; the text stays as the result, unchanged when the position is
  // outside it.
  --stkpnt;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_strget() {
  PsStackEntry& s = stk[stkpnt - 2];
  if (HoldsCharacter(s, stk[stkpnt - 1].v.i)) {
    (void)utf8_char_at(s.v.s, static_cast<uint32_t>(stk[stkpnt - 1].v.i));  // emptied on error
  } else {
    // A position outside the text, or invalid UTF-8, gives an empty text, where STRDELPOS keeps
    // the old one.
    s.v.s[0] = '\0';
  }
  --stkpnt;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_cvs() {
  PsStackEntry& x = stk[stkpnt - 2];
  PsStackEntry& buffer = stk[stkpnt - 1];
  // The type errors return before stkpnt moves, so both operands are still on the stack then.
  if (buffer.valtype != IS_STRING) return PS_ERR_WRONG_TYPE;
  char text[64];
  switch (x.valtype) {
    case IS_NUM:
    case IS_VARREF:
      std::snprintf(text, sizeof text, "%ld", static_cast<long>(x.v.i));
      break;
    case IS_STRING:
      // A text needs no conversion: dropping the buffer leaves it on top as the result.
      --stkpnt;
      return 0;
    case IS_BOOL:
      if (x.v.w > 1) return PS_ERR_BAD_OPERAND;
      std::snprintf(text, sizeof text, "%s", x.v.w ? "true" : "false");
      break;
    case IS_REAL:
      // Two decimals are fixed, so 2.5 becomes "2.50". Even the largest float, with 39 digits
      // before the point, fits in text.
      std::snprintf(text, sizeof text, "%.2f", static_cast<double>(x.v.f));
      break;
    default:
      return PS_ERR_WRONG_TYPE;
  }
  // The result passes through the buffer entry into x, the lower one, which remains when the
  // buffer is dropped.
  my_strncpy_s(buffer.v.s, PS_STACK_TEXT_SIZE, text, sizeof text);
  SetText(x, buffer.v.s);
  --stkpnt;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_cvrs() {
  PsStackEntry& n = stk[stkpnt - 3];
  PsStackEntry& radix = stk[stkpnt - 2];
  PsStackEntry& buffer = stk[stkpnt - 1];
  if (n.valtype != IS_NUM || radix.valtype != IS_NUM) return PS_ERR_WRONG_TYPE;
  char text[32];
  if (radix.v.i == 10) {
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(n.v.i));
  } else if (radix.v.i == 16) {
    // Hexadecimal shows the unsigned word, so -1 gives "FFFFFFFF", while radix 10 gives "-1".
    // Other radices are refused.
    std::snprintf(text, sizeof text, "%X", n.v.w);
  } else {
    return PS_ERR_BAD_OPERAND;
  }
  my_strncpy_s(buffer.v.s, PS_STACK_TEXT_SIZE, text, sizeof text);
  SetText(n, buffer.v.s);
  stkpnt -= 2;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_cvi() {
  PsStackEntry& x = stk[stkpnt - 1];
  switch (x.valtype) {
    case IS_NUM:
    case IS_VARREF:
      // A variable reference keeps its tag as well as its index.
      return 0;
    case IS_STRING:
      x.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
      // Reading stops at the first character that is no digit: "12.7" gives 12, and a text without
      // a leading number gives 0.
      x.v.i = static_cast<int32_t>(std::strtol(x.v.s, nullptr, 10));
      break;
    case IS_REAL: {
      // The nudge is added in float, so 2.99999 becomes 3 and 2.9999 stays 2.
      float nudged = x.v.f > 0.0f ? x.v.f + 0.00001f : x.v.f - 0.00001f;
      // The cast cuts toward zero, so the nudge has to point away from zero: -2.99999 becomes -3.
      x.v.i = TruncatedInt(nudged);
      break;
    }
    default:
      return PS_ERR_WRONG_TYPE;
  }
  x.valtype = IS_NUM;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_cvr() {
  PsStackEntry& x = stk[stkpnt - 1];
  switch (x.valtype) {
    case IS_NUM:
    case IS_VARREF:
      // A float holds whole numbers exactly only up to 2^24; 16777217 becomes 16777216.
      x.v.f = static_cast<float>(x.v.i);
      break;
    case IS_STRING:
      x.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
      x.v.f = static_cast<float>(std::strtod(x.v.s, nullptr));
      break;
    case IS_REAL:
      return 0;
    default:
      return PS_ERR_WRONG_TYPE;
  }
  x.valtype = IS_REAL;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_cvx() {
  PsStackEntry& name = stk[stkpnt - 1];
  name.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
  PsVariableTableHold hold(container_, -1);
  CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
  PS* backend = container_ ? container_->GetActiveBackend() : nullptr;
  if (backend && backend->isClippingSupported()) {
    // After a page switch the next frame has to be drawn in full, not only its changed parts.
    int switched = PageSwitchedIndex(vars);
    // The index is -1 without a variable table too, so this test also keeps vars from being used
    // when null.
    if (switched >= 0 && vars->GetInteger(switched) == 1) backend->invalidate();
  }
  CPSTab* table = container_ ? container_->GetTable() : nullptr;
  int p = table ? table->FindProcedure(name.v.s) : -1;
  // The tag changes only after the lookup has read the name; the code position then takes its
  // place.
  name.valtype = IS_NUM;
  if (table && p >= 0 && p < table->GetWordCount()) {
    name.v.i = p;
    return 0;
  }
  // An unknown name leaves -1 in both modes; strict mode also returns an error.
  name.v.i = -1;
  return container_ && container_->GetStrictMode() ? kErrUnknownProcedure : 0;
}

errorcode_t PsByteCodeInterpreter::psd_cvx_cvn() {
  PsStackEntry& name = stk[stkpnt - 1];
  name.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
  PsVariableTableHold hold(container_, -1);
  CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
  int index = vars ? vars->FindIndex(name.v.s) : -1;
  // Variables are looked up first, so one hides a procedure of the same name. psd_cvx takes its
  // own hold while this one is still open, so holds must be able to nest.
  if (index < 0) return psd_cvx();
  name.valtype = IS_VARREF;
  name.v.i = index;
  return 0;
}

// The value lies below the variable's index. Once the type is accepted both are taken off, even
// when storing fails; an unsupported type returns with both still in place.
errorcode_t PsByteCodeInterpreter::psd_def() {
  PsStackEntry& value = stk[stkpnt - 2];
  int32_t index = stk[stkpnt - 1].v.i;
  PsVariableTableHold hold(container_, -1);
  CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
  errorcode_t rc = 0;
  switch (value.valtype) {
    case IS_NUM:
    case IS_VARREF:
    case IS_STRING:
    case IS_BOOL:
    case IS_REAL:
      if (!vars) {
        rc = PS_ERR_BAD_VARIABLE;
        break;
      }
      if (value.valtype == IS_STRING) {
        value.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
        vars->SetString(index, value.v.s);
      } else if (value.valtype == IS_BOOL) {
        vars->SetBoolean(index, value.v.i != 0);
      } else if (value.valtype == IS_REAL) {
        vars->SetReal(index, value.v.f);
      } else {
        vars->SetInteger(index, value.v.i);
      }
      break;
    case IS_ARRAY:
      rc = TargetRuntime::CopyArrayVariable(value.v.i, index, vars);
      break;
    default:
      return PS_ERR_WRONG_TYPE;
  }
  stkpnt -= 2;
  return rc;
}

errorcode_t PsByteCodeInterpreter::psd_def_named() {
  PsStackEntry& deeper = stk[stkpnt - 2];
  PsStackEntry& top = stk[stkpnt - 1];
  // The name lies below the value here, the reverse of what psd_def expects, so the two entries
  // change places first.
  PsStackEntry swapped = deeper;
  deeper = top;
  top = swapped;
  if (top.valtype == IS_STRING) {
    PsVariableTableHold hold(container_, -1);
    CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
    if (!vars) {
      stkpnt -= 2;
      return PS_ERR_BAD_VARIABLE;
    }
    top.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
    // A name that already has a variable reuses it: a DEF in a loop must not add one per pass.
    int index = vars->FindIndex(top.v.s);
    if (index < 0) {
      if (errorcode_t rc = vars->Add(top.v.s, &index)) {
        // The operands go on failure too, as psd_def does when there is no variable table.
        stkpnt -= 2;
        return rc;
      }
    }
    // The name has become a variable index, the form psd_def reads from the top entry. A top entry
    // that was no string is passed on as it is.
    top.valtype = IS_NUM;
    top.v.i = index;
  }
  return psd_def();
}

errorcode_t PsByteCodeInterpreter::psd_array() {
  PsStackEntry& count = stk[stkpnt - 2];
  int32_t index = stk[stkpnt - 1].v.i;
  PsVariableTableHold hold(container_, -1);
  CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
  // The element count is read here, before the lines below turn its entry into the array
  // reference. That reference is left on the stack even when creation fails, and rc carries the
  // error.
  errorcode_t rc = TargetRuntime::CreateArray(index, count.v.i, vars);
  count.valtype = IS_ARRAY;
  count.v.i = index;
  --stkpnt;
  return rc;
}

errorcode_t PsByteCodeInterpreter::psd_product() {
  SetText(stk[stkpnt], "QTX1 Display");
  ++stkpnt;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_languagelevel() {
  PsStackEntry& e = stk[stkpnt];
  e.valtype = IS_NUM;
  // The level is a constant, whatever back-end or mode is active.
  e.v.i = 3;
  ++stkpnt;
  return 0;
}
