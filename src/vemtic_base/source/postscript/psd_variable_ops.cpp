// Variable access: reading variables onto the operand stack, storing into them, and single
// elements of texts and arrays. Input events: presses, releases and keys from the container's
// queues.
#include <cstdio>
#include <cstring>
#include <string>

#include "psd_text.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/psd.h"

namespace {

void SetInt(PsStackEntry& e, int32_t v) {
  e.valtype = IS_NUM;
  e.v.i = v;
}

}  // namespace

// Packs up to eight characters into two words, the first character in the highest byte: "page0"
// gives 0x70616765 and 0x30000000. Further characters are dropped, missing ones are zero bytes,
// and a null text gives two zeros. The cast to unsigned char keeps a byte above 0x7f from
// spreading its sign into the other bytes.
void PsByteCodeInterpreter::PackName8(const char* text, uint32_t* first, uint32_t* second) {
  uint32_t words[2] = {0, 0};
  for (int k = 0; k < 8 && text && text[k]; ++k) {
    words[k / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(text[k])) << (8 * (3 - k % 4));
  }
  if (first) *first = words[0];
  if (second) *second = words[1];
}

void PsByteCodeInterpreter::FormatArrayTypeError(uint32_t actualTag, uint32_t expectedTag, const char* name) {
  if (!container_) return;
  char text[256];
  // A name of 60 characters or more is replaced by the general wording, not cut.
  const bool known = name && std::strlen(name) <= 59;
  std::snprintf(text, sizeof text, "Array %s has type %s but %s was expected.", known ? name : "with unknown name",
                PsByteCodeInterpreter::GetStackTypeName(actualTag),
                PsByteCodeInterpreter::GetStackTypeName(expectedTag));
  container_->SetErrorText(text);
}

namespace {

// The setters of one kind of write: plain, or reporting the change to the host.
struct ScalarSetters {
  void (CPSVars::*integer)(int, int32_t);
  void (CPSVars::*text)(int, const char*);
  void (CPSVars::*boolean)(int, bool);
  void (CPSVars::*real)(int, float);
};
constexpr ScalarSetters kPlainSetters = {&CPSVars::SetInteger, &CPSVars::SetString, &CPSVars::SetBoolean,
                                         &CPSVars::SetReal};
constexpr ScalarSetters kReportingSetters = {&CPSVars::StoreInteger, &CPSVars::StoreString, &CPSVars::StoreBoolean,
                                             &CPSVars::StoreReal};

// Writes an Integer, String, Boolean or Real entry into variable n; other tags write nothing.
void WriteScalar(CPSVars& vars, int32_t n, const PsStackEntry& e, const ScalarSetters& set) {
  switch (e.valtype) {
    case IS_NUM:
    case IS_VARREF:
      (vars.*set.integer)(n, e.v.i);
      break;
    case IS_STRING: {
      char text[PS_STACK_TEXT_SIZE];
      my_strncpy_s(text, sizeof text, e.v.s, PS_STACK_TEXT_SIZE);
      (vars.*set.text)(n, text);
      break;
    }
    case IS_BOOL:
      (vars.*set.boolean)(n, e.v.i != 0);
      break;
    case IS_REAL:
      (vars.*set.real)(n, e.v.f);
      break;
    default:
      break;
  }
}

}  // namespace

// Writes with the plain setters, so the change is not reported to the host. A variable reference
// is refused here, whereas psd_store writes it as its number.
void PsByteCodeInterpreter::StoreEntryInVariable(int32_t n, const PsStackEntry& e) {
  PsVariableTableHold hold(container_, -1);
  CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
  if (!vars || e.valtype == IS_VARREF) return;
  WriteScalar(*vars, n, e, kPlainSetters);
}

errorcode_t PsByteCodeInterpreter::psd_push_v() {
  CPSTab* table = container_ ? container_->GetTable() : nullptr;
  // The variable's number is the word after the instruction. It is stepped over only when the push
  // succeeded; on an error pc still stands on the instruction.
  const int32_t n = table ? static_cast<int32_t>(table->GetWord(pc + 1)) : -1;
  errorcode_t rc = PushVariableValue(n);
  if (rc == 0) ++pc;
  return rc;
}

// Turns a reference into the variable's value, and a text into the index of the variable it names.
// A name that is not found stays on the stack as text and still returns 0, so a caller has to look
// at the tag.
errorcode_t PsByteCodeInterpreter::psd_cvn() {
  PsStackEntry& e = stk[stkpnt - 1];
  if (e.valtype == IS_VARREF && e.v.i >= 0) {
    --stkpnt;
    return PushVariableValue(stk[stkpnt].v.i);
  }
  if (e.valtype == IS_NUM || e.valtype == IS_VARREF) return PS_ERR_BAD_VARIABLE;
  PsVariableTableHold hold(container_, -1);
  CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
  e.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
  const int index = vars ? vars->FindIndex(e.v.s) : -1;
  if (index >= 0) SetInt(e, index);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_push_variable_by_name() {
  CPSTab* table = container_ ? container_->GetTable() : nullptr;
  const char* name = table ? table->GetReferencedTextChecked(pc + 1) : nullptr;
  ++pc;
  PsStackEntry& e = stk[stkpnt++];
  e.valtype = IS_STRING;
  my_strncpy_s(e.v.s, PS_STACK_TEXT_SIZE, name ? name : "", PS_STACK_TEXT_SIZE);
  if (errorcode_t rc = psd_cvn()) return rc;
  // A tag still not Integer means that psd_cvn found no variable of this name.
  if (stk[stkpnt - 1].valtype != IS_NUM) return PS_ERR_BAD_VARIABLE;
  --stkpnt;
  return PushVariableValue(stk[stkpnt].v.i);
}

// The index lies on top, the text or array below it. A character is returned as its unsigned code:
// index 1 of "AB" gives 66.
errorcode_t PsByteCodeInterpreter::psd_get() {
  PsStackEntry& c = stk[stkpnt - 2];
  const int32_t i = stk[stkpnt - 1].v.i;
  if (c.valtype == IS_STRING) {
    // Positions outside the text field read 0 instead of memory beyond the entry.
    const int32_t code = i >= 0 && i < PS_STACK_TEXT_SIZE ? static_cast<unsigned char>(c.v.s[i]) : 0;
    SetInt(c, code);
    --stkpnt;
    return 0;
  }
  if (c.valtype != IS_ARRAY) {
    // A failing read also leaves one entry, a 0, in place of the two operands, which is the depth
    // a successful read leaves.
    SetInt(c, 0);
    --stkpnt;
    return PS_ERR_BAD_OPERAND;
  }
  PsVariableTableHold hold(container_, -1);
  CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
  const PostScript::GenericValue value = TargetRuntime::GetArrayElement(c.v.i, i, vars);
  if (value.GetType() == PostScript::GenericValueType::Error) {
    SetInt(c, 0);
    --stkpnt;
    return value.GetErrorCode();
  }
  switch (value.GetType()) {
    case PostScript::GenericValueType::Real:
    case PostScript::GenericValueType::Integer:
    case PostScript::GenericValueType::Boolean:
    case PostScript::GenericValueType::String:
      // Both operands go before the push, so the result lands in the lower one's slot.
      stkpnt -= 2;
      return PushGenericValue(value);
    default:
      stkpnt -= 2;
      return PS_ERR_WRONG_TYPE;
  }
}

errorcode_t PsByteCodeInterpreter::psd_put() {
  const int32_t array = stk[stkpnt - 3].v.i;
  const int32_t i = stk[stkpnt - 2].v.i;
  PsVariableTableHold hold(container_, -1);
  // From the bottom the operands are array, index and value. The value is converted while its
  // entry is still on the stack; all three are removed even when the element cannot be set.
  const PostScript::GenericValue value = StackEntryToGenericValue(stk[stkpnt - 1]);
  CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
  stkpnt -= 3;
  return TargetRuntime::SetArrayElement(array, i, value, vars);
}

errorcode_t PsByteCodeInterpreter::psd_store() {
  const PsStackEntry& v = stk[stkpnt - 2];
  const int32_t n = stk[stkpnt - 1].v.i;
  // This return and the next leave both operands on the stack; once the write has been tried they
  // are removed whatever its result.
  if (v.valtype == IS_MATRIX || v.valtype == IS_RESERVED || v.valtype > IS_VARREF) return PS_ERR_WRONG_TYPE;
  PsVariableTableHold hold(container_, -1);
  CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
  if (!vars) return PS_ERR_BAD_VARIABLE;
  // The first store turns an on-demand variable into an ordinary global one. A later store finds
  // the new scope and does not register it again.
  const bool onDemand = vars->GetScope(n) == PSVAR_SCOPE_GLOBAL_ON_DEMAND;
  if (onDemand) vars->SetScope(n, PSVAR_SCOPE_GLOBAL, true);
  errorcode_t rc = 0;
  // A store is the project changing a variable: the reporting setters tell the host (and through
  // it the master) about the change.
  if (v.valtype == IS_ARRAY) {
    rc = TargetRuntime::StoreArray(n, v.v.i, vars);
  } else {
    WriteScalar(*vars, n, v, kReportingSetters);
  }
  if (onDemand) {
    // Name and value are copied while the table is held and the entry is on the stack. The hold is
    // then released, so the container is called without it.
    const std::string name = vars->GetName(n);
    const PostScript::GenericValue value = StackEntryToGenericValue(v);
    hold.Release();
    container_->OnGlodemandRegistered(name.c_str(), value);
  }
  stkpnt -= 2;
  return rc;
}

// Swaps the two top entries into the order psd_store expects, value below index. The tag is tested
// here because psd_store reads the index word whatever its tag; a text there would be taken as a
// number.
errorcode_t PsByteCodeInterpreter::psd_store_index_first() {
  PsStackEntry& deeper = stk[stkpnt - 2];
  if (deeper.valtype != IS_NUM && deeper.valtype != IS_VARREF) return PS_ERR_BAD_VARIABLE;
  PsStackEntry value = stk[stkpnt - 1];
  stk[stkpnt - 1] = deeper;
  deeper = value;
  return psd_store();
}

// Leaves x, y and true when an event was waiting, otherwise false alone. The flag is pushed last
// so that a page can test it before it takes the coordinates.
errorcode_t PsByteCodeInterpreter::PushPointerEvent(bool press) {
  bool_t valid = 0;
  int x = 0, y = 0;
  if (container_) {
    if (press) {
      container_->GetMouseDown(&valid, &x, &y);
    } else {
      container_->GetMouseUp(&valid, &x, &y);
    }
  }
  if (valid) {
    // The page's y axis points up; the display's down.
    SetInt(stk[stkpnt++], x);
    // With a height of 480, a display y of 100 becomes 380. The container is not null here, since
    // only its answer can set valid.
    SetInt(stk[stkpnt++], container_->GetHeight() - y);
  }
  PsStackEntry& flag = stk[stkpnt++];
  flag.valtype = IS_BOOL;
  flag.v.w = valid ? 1 : 0;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_mousedown() { return PushPointerEvent(true); }

errorcode_t PsByteCodeInterpreter::psd_mouseup() { return PushPointerEvent(false); }

errorcode_t PsByteCodeInterpreter::psd_keypressed() {
  bool_t valid = 0;
  uint8_t key = 0;
  if (container_) container_->GetKey(&valid, &key);
  // The same pattern as for pointer events: the key code below true, or false alone when no key
  // was waiting.
  if (valid) SetInt(stk[stkpnt++], key);
  PsStackEntry& flag = stk[stkpnt++];
  flag.valtype = IS_BOOL;
  flag.v.w = valid ? 1 : 0;
  return 0;
}
