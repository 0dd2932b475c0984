/*
 * Holds the interpreter's operand stack and run state, and moves values in and out of them. Init
 * lays out the stack with guard zones at both ends, Reset readies the object for a byte-code
 * table, and the simple Push methods append entries through PushSlot. Host accessors pass a
 * zero-based index through HostEntry, which turns it into an absolute entry. A program may run
 * into the guard zones without leaving the array, and CheckStackGuards finds this afterwards by
 * the changed tags. Init has to come before that check, since it places the tags and switches the
 * check on.
 */
#include "vemtic_engine/psd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "vemtic_engine/PS.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_errors.h"

using PostScript::GenericValue;
using PostScript::GenericValueType;

namespace {

// Expects dest to hold PS_STACK_TEXT_SIZE bytes. Longer text is cut to 639 characters so that the
// terminator still fits, and a null text becomes an empty string.
void CopyText(char* dest, const char* text) {
  if (!text) text = "";
  const size_t n = std::min(std::strlen(text), static_cast<size_t>(PS_STACK_TEXT_SIZE - 1));
  std::memcpy(dest, text, n);
  dest[n] = '\0';
}

// Each interpreter reads this once, in its constructor, so a change affects only interpreters
// built afterwards. It is atomic because the setter and a constructor may run on different
// threads.
std::atomic<bool> g_inline_dispatch_default{true};

}  // namespace

void PsByteCodeInterpreter::SetInlineDispatchDefault(bool on) { g_inline_dispatch_default = on; }

// The 901 entries take about 580 KB, hence the heap allocation. stk is a plain alias of
// stack_storage_, which therefore has to be declared before stk in the class so that it is
// initialised first.
PsByteCodeInterpreter::PsByteCodeInterpreter(RuntimeContainer* container)
    : container_(container),
      dispatch_(SharedDispatchTable()),
      inline_dispatch_(g_inline_dispatch_default.load()),
      stack_storage_(new PsStackEntry[PS_STACK_SIZE]()),
      stk(stack_storage_.get()) {
  for (int k = 0; k < PS_STACK_SIZE; ++k) stk[k].v.s[0] = '\0';
  // The run semaphore starts available. The wake semaphore starts empty, so a wait on it blocks
  // until Wakeup gives it.
  run_sem_ = semBCreate(0, 1);
  wake_sem_ = semBCreate(0, 0);
}

// The getters hand out both semaphore handles, so no other thread may still use them when the
// object goes away.
PsByteCodeInterpreter::~PsByteCodeInterpreter() {
  FreeImageCache();
  semDelete(run_sem_);
  semDelete(wake_sem_);
}

errorcode_t PsByteCodeInterpreter::psd_no_handler() { return PS_ERR_NO_HANDLER; }

void PsByteCodeInterpreter::FillDispatchTable() {
  // The table is built once for the program and shared; Init only points at it.
  dispatch_ = SharedDispatchTable();
}

// Resets the stack and the latch and text state, and arms the guard check. Line width and pc are
// left to Reset.
errorcode_t PsByteCodeInterpreter::Init() {
  call_depth_ = 0;
  repeat_index_ = 0;
  stkpnt = PS_STACK_BOTTOM;
  text_marker_ = -1;
  // Entries 0 to 199 and 701 to 900 become guard zones. The tag itself is the marker: a push that
  // lands there replaces IS_RESERVED, which CheckStackGuards then notices.
  for (int k = 0; k < 200; ++k) stk[k].valtype = IS_RESERVED;
  for (int k = PS_STACK_LIVE_END + 1; k < PS_STACK_SIZE; ++k) stk[k].valtype = IS_RESERVED;
  latch_x_ = latch_y_ = 0;
  latch_flags_ = 0;
  latch_generation_ = 0;
  text_x_offset_ = 0.0;
  glyph_advance_ = 0.0;
  stack_guard_ = 1;
  FillDispatchTable();
  return 0;
}

// Sets the graphics defaults and binds the table. With a null table the container is unbound and
// end_word_ keeps its earlier value. Without a container only the interpreter's own fields are
// reset. The guard tags stay as Init left them.
void PsByteCodeInterpreter::Reset(CPSTab* table) {
  call_depth_ = 0;
  repeat_index_ = 0;
  stkpnt = PS_STACK_BOTTOM;
  // No word is current until a run sets a start position.
  pc = -1;
  PS* backend = container_ ? container_->GetActiveBackend() : nullptr;
  if (backend) backend->setrgbcolor(1.0, 1.0, 1.0);
  line_width_ = 1.0;
  non_scaling_ = 0;
  scale_non_scaling_ = 0;
  line_width_scale_ = 1.0;
  if (backend) backend->setlinewidth(1.0);
  if (!container_) return;
  PsOnlineTerminal* online = container_->GetPsOnline();
  if (table) {
    container_->SetPSTab(table);
    if (online) online->restart_lists(0);
    container_->ClearMouseQueue();
    end_word_ = table->GetWordCount();
  } else {
    if (online) online->restart_lists(1);
    container_->SetPSTab(nullptr);
    container_->ClearMouseQueue();
  }
}

// Copies the run position, operand stack, call stack and halted flag; graphics and text state are
// not taken over. Entries at or above the copied stack pointer keep their old content here.
void PsByteCodeInterpreter::CopyStateFrom(const PsByteCodeInterpreter& other) {
  end_word_ = other.end_word_;
  pc = other.pc;
  // Clamping keeps the loop inside both arrays even if the other stack pointer has left the valid
  // range.
  const int top = std::clamp(other.stkpnt, 0, PS_STACK_SIZE);
  // Starts at entry 0 rather than PS_STACK_BOTTOM, so tags overwritten in the lower guard zone are
  // carried over too.
  for (int k = 0; k < top; ++k) {
    const PsStackEntry& from = other.stk[k];
    PsStackEntry& to = stk[k];
    to.valtype = from.valtype;
    if (from.valtype == IS_STRING) {
      std::memcpy(to.v.s, from.v.s, PS_STACK_TEXT_SIZE);
      to.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
    } else if (from.valtype == IS_MATRIX) {
      to.v.matrix = from.v.matrix;
    } else {
      // The integer, float and word members share the same four bytes, so copying the word covers
      // numbers, booleans and array references without moving 640 bytes per entry.
      to.v.w = from.v.w;
    }
  }
  stkpnt = top;
  std::copy(std::begin(other.call_stack_), std::end(other.call_stack_), std::begin(call_stack_));
  call_depth_ = other.call_depth_;
  halted_.store(other.halted_.load());
}

void PsByteCodeInterpreter::FreeImageCache() {
  image_cache_.clear();
}

// Lists the call records in index order and then adds the current pc with -1 as target, so the
// result has at least one pair even at depth 0.
errorcode_t PsByteCodeInterpreter::GetCallStack(std::vector<std::pair<int32_t, int32_t>>& out) const {
  out.clear();
  const int32_t depth = std::clamp(call_depth_, 0, PS_CALL_DEPTH);
  for (int32_t k = 0; k < depth; ++k) out.emplace_back(call_stack_[k].origin, call_stack_[k].target);
  out.emplace_back(pc, -1);
  return 0;
}

// Reports damage after the fact; it does not repair the tags. For example, two Pops on an empty
// stack move the pointer from 201 to 199, and the next push retags entry 199, which gives
// PS_ERR_STACK_UNDER here.
errorcode_t PsByteCodeInterpreter::CheckStackGuards() const {
  // Before Init the tags are not in place, and the check would fail on every new object.
  if (!stack_guard_) return 0;
  for (int k = 0; k < 200; ++k) {
    if (stk[k].valtype != IS_RESERVED) return PS_ERR_STACK_UNDER;
  }
  for (int k = PS_STACK_LIVE_END + 1; k < PS_STACK_SIZE; ++k) {
    if (stk[k].valtype != IS_RESERVED) return PS_ERR_STACK_OVER;
  }
  return 0;
}

void PsByteCodeInterpreter::Wakeup() { semGive(wake_sem_); }

// The cast gives null for a null container or another container type, so both count as not
// routing.
bool PsByteCodeInterpreter::IsHostRouting() const {
  auto* host = dynamic_cast<VemticRuntimeContainer*>(container_);
  return host && host->GetRuntimeOption() != 0;
}

void PsByteCodeInterpreter::ReportSysParamSet(const char* name, int32_t value) {
  if (!IsHostRouting()) return;
  // container_ needs no null test here, because IsHostRouting is true only for an existing
  // container.
  if (PostScript::SysParamCallbackHandler* handler = container_->GetSysParamHandler()) {
    handler->OnSysParamSet(name ? name : "", value);
  }
}

// ---- host accessors ----

errorcode_t PsByteCodeInterpreter::HostEntry(int index, int* absolute) const {
  if (index < 0) return PS_ERR_STACK_UNDER;
  // The signed cast matters when stkpnt has dropped below the bottom: the count turns negative and
  // every index is refused.
  if (index >= static_cast<int>(GetStackCount())) return PS_ERR_STACK_OVER;
  *absolute = index + PS_STACK_BOTTOM;
  return 0;
}

errorcode_t PsByteCodeInterpreter::GetStackEntryType(int index, uint32_t* tag) const {
  int k;
  if (errorcode_t rc = HostEntry(index, &k)) return rc;
  *tag = stk[k].valtype;
  return 0;
}

// Like the other typed getters, this reads the union without looking at the tag, so callers should
// ask GetStackEntryType first. On an index error the output stays untouched.
errorcode_t PsByteCodeInterpreter::GetStackInteger(int index, int32_t* value) const {
  int k;
  if (errorcode_t rc = HostEntry(index, &k)) return rc;
  *value = stk[k].v.i;
  return 0;
}

errorcode_t PsByteCodeInterpreter::GetStackBoolean(int index, uint32_t* value) const {
  int k;
  if (errorcode_t rc = HostEntry(index, &k)) return rc;
  *value = stk[k].v.w != 0 ? 1 : 0;
  return 0;
}

errorcode_t PsByteCodeInterpreter::GetStackReal(int index, float* value) const {
  int k;
  if (errorcode_t rc = HostEntry(index, &k)) return rc;
  *value = stk[k].v.f;
  return 0;
}

// Hands out a pointer into the stack entry, not a copy. It is good only until the entry is
// overwritten or the interpreter is destroyed.
errorcode_t PsByteCodeInterpreter::GetStackString(int index, const char** text) const {
  int k;
  if (errorcode_t rc = HostEntry(index, &k)) return rc;
  *text = stk[k].v.s;
  return 0;
}

errorcode_t PsByteCodeInterpreter::GetStackMatrix(int index, double m[6]) const {
  int k;
  if (errorcode_t rc = HostEntry(index, &k)) return rc;
  std::copy(stk[k].v.matrix.m, stk[k].v.matrix.m + 6, m);
  return 0;
}

// Clears the output before the index check, so a failed call yields 0 instead of leaving the old
// value. The result is a variable index, not the array.
errorcode_t PsByteCodeInterpreter::GetStackArrayReference(int index, uint32_t* variable) const {
  *variable = 0;
  int k;
  if (errorcode_t rc = HostEntry(index, &k)) return rc;
  *variable = stk[k].v.w;
  return 0;
}

// The setters change a value in place but never its type; a mismatch with the entry's tag is
// refused.
errorcode_t PsByteCodeInterpreter::SetStackInteger(int index, int32_t value) {
  int k;
  if (errorcode_t rc = HostEntry(index, &k)) return rc;
  if (stk[k].valtype != IS_NUM && stk[k].valtype != IS_VARREF) return PS_ERR_WRONG_TYPE;
  stk[k].v.i = value;
  return 0;
}

errorcode_t PsByteCodeInterpreter::SetStackBoolean(int index, bool value) {
  int k;
  if (errorcode_t rc = HostEntry(index, &k)) return rc;
  if (stk[k].valtype != IS_BOOL) return PS_ERR_WRONG_TYPE;
  stk[k].v.w = value ? 1 : 0;
  return 0;
}

errorcode_t PsByteCodeInterpreter::SetStackReal(int index, float value) {
  int k;
  if (errorcode_t rc = HostEntry(index, &k)) return rc;
  if (stk[k].valtype != IS_REAL) return PS_ERR_WRONG_TYPE;
  stk[k].v.f = value;
  return 0;
}

errorcode_t PsByteCodeInterpreter::SetStackString(int index, const char* text, uint32_t length) {
  int k;
  if (errorcode_t rc = HostEntry(index, &k)) return rc;
  if (stk[k].valtype != IS_STRING) return PS_ERR_WRONG_TYPE;
  if (!text) text = "";
  // length counts the terminator: "hello" with length 4 stores "hel", and length 0 stores an empty
  // string. text must still be terminated, because strlen runs over it.
  size_t n = length == 0 ? 0 : length - 1;
  n = std::min({n, std::strlen(text), static_cast<size_t>(PS_STACK_TEXT_SIZE - 1)});
  std::memcpy(stk[k].v.s, text, n);
  stk[k].v.s[n] = '\0';
  return 0;
}

// The buffer and index are checked even for a blank line or size 0, so bad arguments are still
// reported.
errorcode_t PsByteCodeInterpreter::FormatStackEntry(int index, char* buffer, uint32_t size, bool blank) const {
  if (!buffer) return PS_ERR_NULL_BUFFER;
  int k;
  if (errorcode_t rc = HostEntry(index, &k)) return rc;
  if (size == 0) return 0;
  char text[PS_STACK_TEXT_SIZE + 32];
  const PsStackEntry& e = stk[k];
  if (blank) {
    text[0] = '\0';
  } else {
    switch (e.valtype) {
      case IS_NUM:
      case IS_VARREF:
        // Integers go through float, so large ones lose digits: 16777217 prints as 16777216.00.
        std::snprintf(text, sizeof text, "NUM : %5.2f", static_cast<double>(static_cast<float>(e.v.i)));
        break;
      case IS_REAL:
        std::snprintf(text, sizeof text, "NUM : %5.2f", static_cast<double>(e.v.f));
        break;
      case IS_STRING:
        std::snprintf(text, sizeof text, "STR : (%.639s)", e.v.s);
        break;
      case IS_BOOL:
        std::snprintf(text, sizeof text, "BOOL: %s", e.v.w ? "true" : "false");
        break;
      case IS_MATRIX: {
        const double* m = e.v.matrix.m;
        auto f = [](double x) { return static_cast<double>(static_cast<float>(x)); };
        std::snprintf(text, sizeof text, "MATR: [%5.2f %5.2f 0] [%5.2f %5.2f 0] [%5.2f %5.2f 1]", f(m[0]), f(m[2]),
                      f(m[1]), f(m[3]), f(m[4]), f(m[5]));
        break;
      }
      case IS_ARRAY: {
        // The variable table is held while the element count is read, so it cannot change between
        // the lookup and Size.
        PsVariableTableHold hold(container_, -1);
        CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
        const uint32_t count = vars ? vars->GetArrayValue(e.v.i).GetArray().Size() : 0;
        std::snprintf(text, sizeof text, "ARR : %d[%d]", e.v.i, static_cast<int>(count));
        break;
      }
      default:
        std::snprintf(text, sizeof text, "TYPE: undefined");
        break;
    }
  }
  // strncpy leaves no terminator when the text fills the buffer, so the last byte is set
  // separately.
  std::strncpy(buffer, text, size);
  buffer[size - 1] = '\0';
  return 0;
}

// Claims the next entry and tags it; the caller fills in the value. The limits are those of the
// whole array, not of the live area, so a push past entry 700 succeeds and is caught later by
// CheckStackGuards.
PsStackEntry* PsByteCodeInterpreter::PushSlot(uint32_t tag, errorcode_t* rc) {
  // Nothing may be written outside the array, whatever a program does.
  if (stkpnt >= PS_STACK_SIZE) {
    *rc = PS_ERR_STACK_OVER;
    return nullptr;
  }
  if (stkpnt < 0) {
    *rc = PS_ERR_STACK_UNDER;
    return nullptr;
  }
  *rc = 0;
  PsStackEntry* e = &stk[stkpnt++];
  e->valtype = tag;
  return e;
}

// The limit is entry 0, not PS_STACK_BOTTOM, so popping an empty stack moves into the lower guard
// zone without an error.
errorcode_t PsByteCodeInterpreter::Pop() {
  if (stkpnt <= 0) return PS_ERR_STACK_UNDER;
  --stkpnt;
  return 0;
}

errorcode_t PsByteCodeInterpreter::PushInteger(int32_t value) {
  errorcode_t rc;
  if (PsStackEntry* e = PushSlot(IS_NUM, &rc)) e->v.i = value;
  return rc;
}

errorcode_t PsByteCodeInterpreter::PushReal(float value) {
  errorcode_t rc;
  if (PsStackEntry* e = PushSlot(IS_REAL, &rc)) e->v.f = value;
  return rc;
}

errorcode_t PsByteCodeInterpreter::PushBoolean(uint32_t value) {
  errorcode_t rc;
  if (PsStackEntry* e = PushSlot(IS_BOOL, &rc)) e->v.w = value != 0 ? 1 : 0;
  return rc;
}

errorcode_t PsByteCodeInterpreter::PushString(const char* text) {
  errorcode_t rc;
  if (PsStackEntry* e = PushSlot(IS_STRING, &rc)) CopyText(e->v.s, text);
  return rc;
}

errorcode_t PsByteCodeInterpreter::PushArrayReference(uint32_t variable) {
  errorcode_t rc;
  if (PsStackEntry* e = PushSlot(IS_ARRAY, &rc)) e->v.w = variable;
  return rc;
}

// Fills the entry at stkpnt first and advances the pointer only at the end, after any host
// callbacks.
errorcode_t PsByteCodeInterpreter::PushVariableValue(int32_t n) {
  // The entry is read under the variable-table lock; the host hears of the access after it is
  // given back.
  PsVariableTableHold hold(container_, -1);
  CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
  if (!vars || n < 0 || n >= vars->GetCount()) return PS_ERR_VARIABLE_TABLE_FULL;
  if (stkpnt >= PS_STACK_SIZE) return PS_ERR_STACK_OVER;

  const bool on_demand = vars->GetScope(n) == PSVAR_SCOPE_GLOBAL_ON_DEMAND;
  // The first read turns an on-demand variable into an ordinary global, so later reads skip the
  // registration. It also makes the access handler below apply to this same read.
  if (on_demand) vars->SetScope(n, PSVAR_SCOPE_GLOBAL, false);

  errorcode_t result = 0;
  PsStackEntry& e = stk[stkpnt];
  switch (vars->GetType(n)) {
    case PSVAR_INTEGER:
      e.valtype = IS_NUM;
      e.v.i = vars->GetInteger(n);
      break;
    case PSVAR_REAL:
      e.valtype = IS_REAL;
      e.v.f = vars->GetReal(n);
      break;
    case PSVAR_STRING:
      e.valtype = IS_STRING;
      CopyText(e.v.s, vars->GetString(n));
      break;
    case PSVAR_BOOLEAN:
      e.valtype = IS_BOOL;
      e.v.i = vars->GetInteger(n);
      break;
    case PSVAR_ARRAY:
      e.valtype = IS_ARRAY;
      // An array is pushed as its variable index; the elements stay in the table.
      e.v.i = n;
      if (CPSVarEntry* entry = vars->GetEntry(n)) entry->read = 1;
      break;
    default:
      e.valtype = IS_NUM;
      e.v.i = 0;
      // An entry of no known type reads as integer 0. Strict mode adds an error, yet the 0 is
      // still pushed.
      if (container_->GetStrictMode()) {
        char message[256];
        std::snprintf(message, sizeof message,
                      "Accessing the variable %s failed. The variable definition is either missing or incomplete.",
                      vars->GetName(n));
        container_->SetErrorText(message);
        result = PS_ERR_BAD_VARIABLE;
      }
      break;
  }
  PostScript::VariableAccessCallbackHandler* access =
      vars->GetScope(n) == PSVAR_SCOPE_GLOBAL ? container_->GetVariableAccessHandler() : nullptr;
  if (!on_demand && !access) {
    ++stkpnt;
    return result;
  }
  // Name and value are copied while the lock is held, because the table may change once it is
  // released. For an array the conversion itself reads the table.
  const std::string name = vars->GetName(n);
  const GenericValue value = StackEntryToGenericValue(e);
  hold.Release();
  if (on_demand) container_->OnGlodemandRegistered(name.c_str(), value);
  // The value goes with the name, so that a host that mirrors variables needs no second read.
  if (access) access->OnVariableAccess(name.c_str(), value);
  ++stkpnt;
  return result;
}

// An array entry is looked up in the variable table without taking the lock here, so the caller
// has to hold it. Entries without a counterpart give a default GenericValue.
GenericValue PsByteCodeInterpreter::StackEntryToGenericValue(const PsStackEntry& entry) const {
  switch (entry.valtype) {
    case IS_NUM:
    case IS_VARREF:
      return GenericValue::Integer(entry.v.i);
    case IS_STRING: {
      char text[PS_STACK_TEXT_SIZE];
      std::memcpy(text, entry.v.s, PS_STACK_TEXT_SIZE);
      text[PS_STACK_TEXT_SIZE - 1] = '\0';
      return GenericValue::String(text);
    }
    case IS_MATRIX: {
      // Only the six coefficients are passed on; the line width fields of the record are dropped.
      const double* m = entry.v.matrix.m;
      return GenericValue::Matrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    case IS_BOOL:
      return GenericValue::Boolean(entry.v.w != 0);
    case IS_REAL:
      return GenericValue::Real(entry.v.f);
    case IS_ARRAY: {
      CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
      if (!vars) return GenericValue();
      const GenericValue& value = vars->GetArrayValue(entry.v.i);
      if (value.GetType() != GenericValueType::Array) return GenericValue();
      return value;
    }
    default:
      return GenericValue();
  }
}

errorcode_t PsByteCodeInterpreter::PushGenericValue(const GenericValue& value) {
  switch (value.GetType()) {
    case GenericValueType::Real:
      return PushReal(value.GetReal());
    case GenericValueType::Integer:
      return PushInteger(value.GetInteger());
    case GenericValueType::Boolean:
      return PushBoolean(value.GetBoolean() ? 1 : 0);
    case GenericValueType::String:
      return PushString(value.GetString().c_str());
    default:
      // Arrays and matrices end here, and nothing is pushed for them.
      return PS_ERR_WRONG_TYPE;
  }
}
