// Operators through which a page reaches the world outside its drawing: the master's machine
// messages, the clock, the buzzer, the table queries of the target runtime, and the pointer
// position and flick gestures.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "datetime/time_date.h"
#include "display_osal/display_osal.h"
#include "display_std_lib/clock.h"
#include "psd_text.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/ps_numeric.h"
#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_codes.h"
#include "vemtic_engine/psd_sys_services.h"

namespace {

// A sound operand: a Real rounded away from zero at .499, any other entry its value word.
uint32_t SoundNumber(const PsStackEntry& e) {
  if (e.valtype != IS_REAL) return e.v.w;
  // A negative Real wraps in the cast, -1.0 to 4294967295, before a caller masks it.
  return static_cast<uint32_t>(round_to_int(e.v.f));
}

// The setters write tag and value together, because a slot above the old stack top still carries
// whatever was left there.
void SetInteger(PsStackEntry& e, int32_t v) {
  e.valtype = IS_NUM;
  e.v.i = v;
}

void SetBoolean(PsStackEntry& e, bool v) {
  e.valtype = IS_BOOL;
  e.v.w = v ? 1 : 0;
}

void SetText(PsStackEntry& e, const char* text) {
  e.valtype = IS_STRING;
  my_strncpy_s(e.v.s, PS_STACK_TEXT_SIZE, text, PS_STACK_TEXT_SIZE);
}

std::tm LocalNow() {
  // Each call reads the clock anew, so a page that asks for the time and then the date around
  // midnight can get values from two different days.
  const std::time_t now = vemtic::CalendarSeconds();
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

}  // namespace

// ---- master messages ----

errorcode_t PsByteCodeInterpreter::psd_getmessagestate() {
  // All five values are pushed whatever the link returns. They start as zero, and the link's code
  // is handed on as the operator's result.
  if (!HasRoom(5)) return PS_ERR_STACK_OVER;
  uint32_t state[5] = {};
  const errorcode_t rc = ps_monitor_link(container_).psonline_getmessagestate(state);
  for (uint32_t s : state) SetInteger(stk[stkpnt++], static_cast<int32_t>(s));
  return rc;
}

errorcode_t PsByteCodeInterpreter::psd_getmessagetext() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  // The text takes over the operand's slot and four flags follow, so one entry becomes five and
  // only four new slots are needed.
  if (!HasRoom(4)) return PS_ERR_STACK_OVER;
  std::string text;
  uint32_t flags[4] = {};
  // The operand is read here, before SetText overwrites the same entry.
  ps_monitor_link(container_).psonline_getmessage(stk[stkpnt - 1].v.i, &text, flags, true);
  SetText(stk[stkpnt - 1], text.c_str());
  for (uint32_t f : flags) SetBoolean(stk[stkpnt++], f != 0);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_getmessageinfo() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  // The operand is dropped before four flags are pushed, a net growth of three. The null text
  // pointer marks that only the flags are wanted.
  if (!HasRoom(3)) return PS_ERR_STACK_OVER;
  uint32_t flags[4] = {};
  ps_monitor_link(container_).psonline_getmessage(stk[stkpnt - 1].v.i, nullptr, flags, false);
  --stkpnt;
  for (uint32_t f : flags) SetBoolean(stk[stkpnt++], f != 0);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_setmessageack() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  ps_monitor_link(container_).psonline_setmessageack(stk[stkpnt - 1].v.i);
  --stkpnt;
  return 0;
}

// ---- time ----

errorcode_t PsByteCodeInterpreter::psd_gettime() {
  if (!HasRoom(3)) return PS_ERR_STACK_OVER;
  const std::tm tm = LocalNow();
  // Pushed from the smallest unit up, which leaves the hour on top of the stack.
  SetInteger(stk[stkpnt++], tm.tm_sec);
  SetInteger(stk[stkpnt++], tm.tm_min);
  SetInteger(stk[stkpnt++], tm.tm_hour);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_getdate() {
  if (!HasRoom(3)) return PS_ERR_STACK_OVER;
  const std::tm tm = LocalNow();
  SetInteger(stk[stkpnt++], tm.tm_mday);
  // The C library counts months from 0 and years from 1900, so March 2024 arrives as 2 and 124 and
  // is pushed as 3 and 2024.
  SetInteger(stk[stkpnt++], tm.tm_mon + 1);
  SetInteger(stk[stkpnt++], tm.tm_year + 1900);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_settime() {
  // A page may not set the display's clock: the operands are only taken.
  if (!HasEntries(3)) return PS_ERR_STACK_UNDER;
  stkpnt -= 3;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_splitdtstr() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  if (!HasRoom(5)) return PS_ERR_STACK_OVER;
  char text[PS_STACK_TEXT_SIZE];
  // The text is copied out because the first pushed part reuses the operand's slot.
  my_strncpy_s(text, sizeof text, stk[stkpnt - 1].v.s, PS_STACK_TEXT_SIZE);
  uint32_t seconds = 0;
  // A text that is no date and time splits as 0 (1970-01-01 00:00:00).
  (void)time_parse_datetime(text, &seconds);
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // Split as UTC, so no time zone or daylight saving shift enters; the parts are those of the
  // parsed seconds.
  gmtime_r(&t, &tm);
  --stkpnt;
  // The seconds go in first and the year ends on top. psd_catdtstr expects the reverse, year
  // deepest and seconds on top, so a page has to reorder the parts between the two.
  const int32_t parts[6] = {tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900};
  for (int32_t v : parts) SetInteger(stk[stkpnt++], v);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_catdtstr() {
  if (!HasEntries(6)) return PS_ERR_STACK_UNDER;
  const PsStackEntry* e = &stk[stkpnt - 6];
  char text[64];
  // Formatted into a local buffer first, as the result replaces the deepest operand. The operands
  // 2024, 3, 7, 9, 5, 0 give "2024-03-07T09:05:00"; the ranges are not checked.
  std::snprintf(text, sizeof text, "%4.4i-%2.2i-%2.2iT%2.2i:%2.2i:%2.2i", e[0].v.i, e[1].v.i, e[2].v.i, e[3].v.i,
                e[4].v.i, e[5].v.i);
  stkpnt -= 5;
  SetText(stk[stkpnt - 1], text);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_realtime() {
  if (!HasRoom(1)) return PS_ERR_STACK_OVER;
  // The top bit is masked off so that the page never sees a negative number; after 2147483647 the
  // value starts again at 0.
  SetInteger(stk[stkpnt++], static_cast<int32_t>(tickGet() & 0x7FFFFFFFu));
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_realtime_sec() {
  if (!HasRoom(1)) return PS_ERR_STACK_OVER;
  PsStackEntry& e = stk[stkpnt++];
  e.valtype = IS_REAL;
  // Divided in double before narrowing, so 1500 ticks give 1.5. The full count is used here,
  // without the mask of psd_realtime.
  e.v.f = static_cast<float>(static_cast<double>(tickGet()) / 1000.0);
  return 0;
}

// ---- sound ----

errorcode_t PsByteCodeInterpreter::psd_beep() {
  if (!HasEntries(3)) return PS_ERR_STACK_UNDER;
  const PsStackEntry* e = &stk[stkpnt - 3];
  if (PostScript::AudioCallbackHandler* audio = container_ ? container_->GetAudioHandler() : nullptr) {
    // The masks keep the low 16 and the low 8 bits and do not clamp: a second operand of 70000
    // arrives as 4464. Without a handler the operands are still popped.
    audio->OnBeep(SoundNumber(e[0]), SoundNumber(e[1]) & 0xFFFF, SoundNumber(e[2]) & 0xFF);
  }
  stkpnt -= 3;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_multibeep() {
  if (!HasEntries(6)) return PS_ERR_STACK_UNDER;
  const PsStackEntry* e = &stk[stkpnt - 6];
  MultibeepRequest request{};
  for (int k = 0; k < 5; ++k) request.p[k] = SoundNumber(e[k]);
  // Any nonzero last operand is reduced to 1, so that switching from 1 to 2 does not count as a
  // change in the comparison below.
  request.on = SoundNumber(e[5]) != 0 ? 1 : 0;
  stkpnt -= 6;
  // The page repeats its request on every frame; only a change reaches the buzzer.
  if (std::memcmp(&request, &multibeep_, sizeof request) == 0) return 0;
  multibeep_ = request;
  if (PostScript::AudioCallbackHandler* audio = container_ ? container_->GetAudioHandler() : nullptr) {
    // A running sequence is stopped before a changed one starts; a request that is off ends with
    // the stop alone.
    audio->OnMultibeepStop(0, 0, 0, 0, 0);
    if (request.on) audio->OnMultibeepStart(request.p[0], request.p[1], request.p[2], request.p[3], request.p[4]);
  }
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_sound() {
  if (!HasEntries(2)) return PS_ERR_STACK_UNDER;
  stkpnt -= 2;
  return 0;
}

// ---- table queries ----

errorcode_t PsByteCodeInterpreter::psd_sqlselect() {
  if (!HasEntries(4)) return PS_ERR_STACK_UNDER;
  const PsStackEntry* e = &stk[stkpnt - 4];
  char table[PS_STACK_TEXT_SIZE], columns[PS_STACK_TEXT_SIZE], condition[PS_STACK_TEXT_SIZE];
  // The texts are copied to local buffers before the operands are popped, so the query does not
  // depend on stack slots that may be reused.
  my_strncpy_s(table, sizeof table, e[1].v.s, PS_STACK_TEXT_SIZE);
  my_strncpy_s(columns, sizeof columns, e[2].v.s, PS_STACK_TEXT_SIZE);
  my_strncpy_s(condition, sizeof condition, e[3].v.s, PS_STACK_TEXT_SIZE);
  const int32_t variable = e[0].v.i;
  stkpnt -= 4;
  if (!container_) return 0;
  // The container's variable table is read under its lock, which is free while the host's
  // Database handler runs.
  return TargetRuntime::SqlSelectOnHost(variable, table, columns, condition, container_->GetDatabaseHandler(),
                                        container_, container_->GetTargetRuntime());
}

errorcode_t PsByteCodeInterpreter::psd_sqlstate() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  PsStackEntry& e = stk[stkpnt - 1];
  // Taken before the table pointer is fetched and held until the method returns, so the table is
  // looked up and used under the same hold.
  PsVariableTableHold hold(container_, -1);
  CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
  // The operand is evaluated before SetInteger overwrites the entry with the answer.
  SetInteger(e, static_cast<int32_t>(TargetRuntime::SqlState(e.v.i, vars)));
  return 0;
}

// ---- pointer ----

errorcode_t PsByteCodeInterpreter::psd_mouseposition() {
  if (!HasRoom(2)) return PS_ERR_STACK_OVER;
  const int32_t x = container_ ? container_->GetPointerX() : 0;
  // The pointer counts from the top edge and the page from the bottom: with a height of 480, a
  // pointer at 100 reads as 380.
  const int32_t y = container_ ? container_->GetHeight() - container_->GetPointerY() : 0;
  SetInteger(stk[stkpnt++], x);
  SetInteger(stk[stkpnt++], y);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_mouseflick() {
  if (!HasEntries(2)) return PS_ERR_STACK_UNDER;
  if (!HasRoom(2)) return PS_ERR_STACK_OVER;
  PsStackEntry* e = &stk[stkpnt - 2];
  int32_t operand[2];
  for (int k = 0; k < 2; ++k) {
    if (e[k].valtype == IS_NUM) {
      operand[k] = e[k].v.i;
    } else if (e[k].valtype == IS_REAL) {
      operand[k] = PsSaturatingInt(e[k].v.f);
    } else {
      // The stack is still untouched at this point, so both operands remain in place after a type
      // error.
      return PS_ERR_WRONG_TYPE;
    }
  }
  const int32_t distance = operand[1];
  bool_t valid = 0;
  int dx = 0, dy = 0;
  if (container_) {
    container_->SetFlickDetection(static_cast<uint32_t>(operand[0]), distance);
    container_->GetMouseMove(&valid, &dx, &dy);
  }
  if (!valid) dx = dy = 0;
  // The movement must exceed the distance: with 50, a dx of -80 is a flick to the left and -50 is
  // none. The separate sign tests keep a standstill from counting even if the distance is
  // negative.
  const bool right = dx >= 1 && dx > distance;
  const bool left = dx < 0 && -dx > distance;
  const bool down = dy >= 1 && dy > distance;
  const bool up = dy < 0 && -dy > distance;
  const bool portrait = container_ && container_->IsPortrait();
  // The result order is left, right, down, up as the page sees it. In portrait the axes are
  // exchanged, so a dx of -80 with distance 50 sets the fourth flag instead of the first.
  const bool flags[4] = {portrait ? down : left, portrait ? up : right, portrait ? right : down,
                         portrait ? left : up};
  stkpnt -= 2;
  for (bool f : flags) SetBoolean(stk[stkpnt++], f);
  return 0;
}
