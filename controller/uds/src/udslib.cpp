// The UDS library's frame: start-up, trace file, events, clock helpers, scheduler, saturating
// arithmetic and the developer test entry.
#include "uds/udslib.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "ctl/binding.h"
#include "operators/numeric.h"
#include "uds/diag_engine.h"
#include "uds/servman.h"
#include "uds/srecord.h"

extern "C" {

// Each of these fields holds 16 characters and the terminator; CopyText cuts anything longer.
char udslib_name[17];
char udslib_version[17];
char udslib_environment_version[17];
char udslib_date_of_creation[17];
char udslib_time_of_creation[17];

// 0 turns tracing off. Otherwise a message is written when its own level is no higher than this
// one.
uint8_t z_curTraceLevel = 0;
// When set, the trace functions write to this handle and leave it open; when null, they open
// cLogfile for each write.
void *ptrLogFileInstance = nullptr;
char cLogfile[UDS_LOGFILE_MAX + 1];

eSchedulerMode z_CurMode = UDS_SCHED_OFF;
// Microseconds, kept at 64 bits; only the difference between two of them is narrowed to 32.
uint64_t t_LastSend = 0, t_Current = 0, t_LastSync = 0;
uint32_t t_realTimeslice = 0;

}  // extern "C"

namespace {

void CopyText(char (&field)[17], const char *text) { std::snprintf(field, sizeof field, "%s", text); }

// The run-time's microsecond count, all 64 bits: a cycle across the low word's wrap still
// measures its true length.
uint64_t ClockUs() { return ctl::CallCore<ctl_rt::slot::kMicroseconds>(); }

void WriteBytes(void *file, const char *text, size_t length) {
  std::fwrite(text, 1, length, static_cast<std::FILE *>(file));
}

// Opens the trace file for one write unless it is open; nullptr when that fails.
void *OpenForWrite(bool *opened_here) {
  *opened_here = false;
  // A shared handle is returned with opened_here false, so CloseIfOpenedHere will not close it.
  // Every caller has to pass the same flag on, or a file opened here would stay open.
  if (ptrLogFileInstance != nullptr) return ptrLogFileInstance;
  // Append mode keeps the lines of earlier writes, which matters because the file is reopened for
  // each one.
  void *f = raroda_fopen(cLogfile, "a+");
  *opened_here = f != nullptr;
  return f;
}

void CloseIfOpenedHere(void *file, bool opened_here) {
  if (opened_here) raroda_fclose(file);
}

// Each byte takes three characters, whether shown or masked: 0x05 prints as two blanks and 5.
// Eight bytes and the terminator make the 25 characters that TraceCanLine provides.
void FormatDataBytes(char *out, size_t size, const uint8_t data[8], int visible) {
  size_t used = 0;
  for (int i = 0; i < 8 && used < size; ++i) {
    const int n = i < visible ? std::snprintf(out + used, size - used, " %2X", data[i])
                              : std::snprintf(out + used, size - used, " **");
    used += static_cast<size_t>(n);
  }
}

// SecurityAccess frames (requests 0x27, answers 0x67, and the consecutive frames of a segmented
// one) show only their protocol byte and service: seeds and keys stay out of the trace file.
struct MaskState {
  // Set by a first frame and kept until the next single or first frame, because consecutive frames
  // do not repeat the service.
  bool segmented_security = false;
};

// Returns how many leading bytes may be shown, and updates the mask state on the way, so it must
// see the frames of a direction in order. The high nibble of the first byte is the frame type: 02
// 27 01 shows two bytes, 10 0A 27 shows three, and a following 21 shows one.
int VisibleBytes(MaskState &m, const uint8_t data[8], uint8_t length) {
  if (length == 0) return 0;
  const uint8_t type = data[0] >> 4;
  auto security = [](uint8_t sid) { return sid == 0x27 || sid == 0x67; };
  switch (type) {
    case 0:  // single frame
      m.segmented_security = false;
      return security(data[1]) ? 2 : 8;
    case 1:  // first frame
      // A first frame spends two bytes on type and length, so the service is at data[2] rather
      // than data[1].
      m.segmented_security = security(data[2]);
      return m.segmented_security ? 3 : 8;
    case 2:  // consecutive frame
      return m.segmented_security ? 1 : 8;
    default:  // flow control carries no payload
      return 8;
  }
}

// One state per direction, so a frame sent during an incoming transfer does not change how that
// transfer is masked.
MaskState g_out_mask, g_in_mask;

void TraceCanLine(const char *head, MaskState &mask, uint32_t identifier, const uint8_t data[8], uint8_t length) {
  // If the state were not followed here, switching the trace on in the middle of a segmented
  // SecurityAccess transfer would show its remaining frames in full.
  if (z_curTraceLevel == 0) {
    VisibleBytes(mask, data, length);  // keep following segmented transfers
    return;
  }
  char bytes[8 * 3 + 1] = {};
  FormatDataBytes(bytes, sizeof bytes, data, VisibleBytes(mask, data, length));
  char text[128];
  std::snprintf(text, sizeof text, "%s id:%X, time:%X ,data:%s \r\n", head, identifier, raroda_get_ostime(), bytes);
  udslib_Trace(1, UDS_TRACE_CAN, identifier, length, text);
}

}  // namespace

extern "C" {

// Fills the identification texts before registering them, and returns trace and mask state to
// their defaults before the diagnosis, reprogramming and upload parts start.
void udslib_init(void) {
  CopyText(udslib_name, "udslib");
  CopyText(udslib_version, "2.001");
  CopyText(udslib_environment_version, "6301Z");
  CopyText(udslib_date_of_creation, "Nov 27 2015");
  CopyText(udslib_time_of_creation, "17:13:29");
  ctl::CallCore<ctl_rt::slot::kLibraryRegister>(udslib_name, udslib_version, udslib_environment_version,
                                                udslib_date_of_creation, udslib_time_of_creation);
  z_curTraceLevel = 0;
  cLogfile[0] = '\0';
  ptrLogFileInstance = nullptr;
  g_out_mask = g_in_mask = MaskState{};
  diagEngine__Init();
  reprogEng__Init();
  upload_manager__Init();
}

void udslib_Trace(uint8_t level, uint8_t reason, uint32_t data_1, uint32_t data_2, const char *text) {
  if (z_curTraceLevel == 0 || z_curTraceLevel < level) return;
  bool opened_here = false;
  void *f = OpenForWrite(&opened_here);
  if (f == nullptr) return;
  // The fixed wording with its widest hexadecimal values takes 74 characters, within the 96. The
  // extra 3 are for the line end and the terminator.
  char line[96 + UDS_TRACE_TEXT_MAX + 3];
  const uint32_t now = raroda_get_ostime();
  int n;
  if (text == nullptr) {
    n = std::snprintf(line, sizeof line, "Time:%X, Reason:%X, Data1:%X, Data2:%X\r\n", now, reason, data_1, data_2);
  } else if (std::strlen(text) <= UDS_TRACE_TEXT_MAX) {
    n = std::snprintf(line, sizeof line, "Time:%X, Reason:%X, Data1:%X, Data2:%X, Additional Info:%s\r\n", now, reason,
                      data_1, data_2, text);
  } else {
    // The precision cuts the text itself, so the line end behind it is kept.
    n = std::snprintf(line, sizeof line, "Time:%X, Reason:%X, Data1:%X, Data2:%X, Additional Info:%.*s\r\n", now,
                      reason, data_1, data_2, UDS_TRACE_TEXT_MAX, text);
  }
  // snprintf returns the length it wanted, not the length it wrote, so the count is limited to
  // what the buffer holds without its terminator.
  if (n > 0) WriteBytes(f, line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
  CloseIfOpenedHere(f, opened_here);
}

// A level with a file name starts a trace, a level alone changes only the level, and level 0
// writes the stop line. A name longer than UDS_LOGFILE_MAX leaves the earlier path in force.
void raroda_set_trace_level(uint8_t level, const char *file_name) {
  z_curTraceLevel = level;
  if (file_name != nullptr && std::strlen(file_name) <= UDS_LOGFILE_MAX) {
    std::snprintf(cLogfile, sizeof cLogfile, "%s", file_name);
  }
  char line[64];
  if (level != 0 && file_name != nullptr) {
    bool opened_here = false;
    void *f = OpenForWrite(&opened_here);
    if (f == nullptr) {
      // With the level back at 0 control runs on into the stop branch below, which tries the file
      // once more.
      z_curTraceLevel = 0;
    } else if (std::fseek(static_cast<std::FILE *>(f), 0, SEEK_END) != 0) {
      z_curTraceLevel = 0;
      CloseIfOpenedHere(f, opened_here);
    } else {
      const int n = std::snprintf(line, sizeof line, "Trace started! Time:%X, Level:%X\r\n", raroda_get_ostime(), level);
      // The count needs no limit here: the line has at most 40 characters and the buffer 64.
      WriteBytes(f, line, static_cast<size_t>(n));
      CloseIfOpenedHere(f, opened_here);
    }
    if (z_curTraceLevel != 0) return;
  }
  if (z_curTraceLevel != 0) return;  // a level without a file name changes only the level
  bool opened_here = false;
  void *f = OpenForWrite(&opened_here);
  if (f == nullptr) return;
  const int n = std::snprintf(line, sizeof line, "Trace stopped! Time:%X\r\n", raroda_get_ostime());
  WriteBytes(f, line, static_cast<size_t>(n));
  CloseIfOpenedHere(f, opened_here);
}

int32_t udslib_LogEvent(uint32_t code, uint32_t value_1, uint32_t value_2) {
  return raroda_msg_put(code, value_1, value_2);
}

void udslib_TraceOutgoingCANMsg(uint32_t identifier, const uint8_t data[8], uint8_t length) {
  TraceCanLine("CAN out:", g_out_mask, identifier, data, length);
}

void udslib_TraceIncommingCANMsg(uint32_t identifier, const uint8_t data[8], uint8_t length) {
  TraceCanLine("CAN in: ", g_in_mask, identifier, data, length);
}

// The low 32 bits of the microsecond count, which wrap after about 71.6 minutes. This suits time
// stamps; the scheduler uses the full count for durations.
uint32_t raroda_get_ostime(void) { return static_cast<uint32_t>(ClockUs()); }

void raroda_delayms(uint32_t milliseconds) {
  const int32_t rate = sysClkRateGet();
  // The product is formed in 64 bits because rate times milliseconds can exceed 32. The division
  // rounds down: at 60 ticks per second, 10 ms gives 600 / 1000 = 0 ticks.
  taskDelay(static_cast<int32_t>(static_cast<int64_t>(rate) * milliseconds / 1000));
}

void *raroda_fopen(const char *name, const char *mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  return ctl::CallCore<ctl_rt::slot::kFileOpen>(name, mode);
}

int32_t raroda_fclose(void *handle) {
  if (handle == nullptr) return -1;
  return ctl::CallCore<ctl_rt::slot::kFileClose>(handle);
}

void raroda_os_sync(void) {}

void uds_Scheduler__Init(void) {
  z_CurMode = UDS_SCHED_OFF;
  t_LastSend = t_Current = t_LastSync = 0;
  t_realTimeslice = 0;
}

void uds_Scheduler__SetSchedulerMode(eSchedulerMode mode) {
  z_CurMode = mode;
  // Both marks start at the present, so the first timeslice counts from the mode change and not
  // from an old or zero time.
  t_LastSync = t_LastSend = ClockUs();
}

// Does not block: it measures the time since the last accepted cycle and returns at once. In any
// mode but cyclic and sync it answers busy and leaves t_LastSend alone, so the timeslice grows
// from call to call.
uint32_t uds_Scheduler__WaitForNextCycle(void) {
  t_Current = ClockUs();
  t_realTimeslice = Sub_W64(t_Current, t_LastSend);
  switch (z_CurMode) {
    case UDS_SCHED_CYCLIC:
      t_LastSend = t_Current;
      return UDS_OK;
    case UDS_SCHED_SYNC:
      t_LastSend = t_Current;
      // The sync period runs on its own mark, independent of the cycle length, and is checked only
      // when a cycle calls in.
      if (t_Current - t_LastSync >= UDS_SYNC_PERIOD_US) {
        t_LastSync = ClockUs();
        raroda_os_sync();
      }
      return UDS_OK;
    default:
      return UDS_ERR_BUSY;
  }
}

// The value measured by the last uds_Scheduler__WaitForNextCycle, not the time elapsed up to this
// call.
uint32_t uds_Scheduler__GetCurTimeslice(void) { return t_realTimeslice; }

}  // extern "C"

extern "C" {

// These helpers calculate in 64 bits, where the operands cannot overflow, and then clamp to the
// result type: 100 + 100 gives 127 here, and 5 - 7 gives 0 in Sub_W32.
int8_t Add_I8(int8_t a, int8_t b) { return ctl_saturate<int8_t>(int64_t{a} + b); }
uint8_t Add_W8(uint8_t a, uint8_t b) { return ctl_saturate<uint8_t>(int64_t{a} + b); }
int16_t Add_I(int16_t a, int16_t b) { return ctl_saturate<int16_t>(int64_t{a} + b); }
int16_t Sub_I(int16_t a, int16_t b) { return ctl_saturate<int16_t>(int64_t{a} - b); }
uint16_t Add_W(uint16_t a, uint16_t b) { return ctl_saturate<uint16_t>(int64_t{a} + b); }
uint16_t Sub_W(uint16_t a, uint16_t b) { return ctl_saturate<uint16_t>(int64_t{a} - b); }
int32_t Add_I32(int32_t a, int32_t b) { return ctl_saturate<int32_t>(int64_t{a} + b); }
int32_t Sub_I32(int32_t a, int32_t b) { return ctl_saturate<int32_t>(int64_t{a} - b); }
uint32_t Add_W32(uint32_t a, uint32_t b) { return ctl_saturate<uint32_t>(int64_t{a} + b); }
uint32_t Sub_W32(uint32_t a, uint32_t b) { return ctl_saturate<uint32_t>(int64_t{a} - b); }
uint32_t Sub_W64(uint64_t a, uint64_t b) {
  // 64-bit operands leave no wider type to calculate in, so the order is tested first. A clock
  // that seems to run backwards gives 0 rather than a huge difference.
  if (a <= b) return 0;
  const uint64_t d = a - b;
  return d > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(d);
}
// Needs no clamp: the largest product, -32768 * -32768, is 2^30.
int32_t Mul_IIL(int16_t a, int16_t b) { return int32_t{a} * int32_t{b}; }
int32_t Mul_LIL(int32_t a, int16_t b) { return ctl_saturate<int32_t>(int64_t{a} * b); }
int32_t Div_LIL(int32_t a, int16_t b) {
  // Division by zero yields the limit on the side of the dividend's sign; 0 / 0 counts as
  // positive.
  if (b == 0) return a >= 0 ? 0x7FFFFFFF : std::numeric_limits<int32_t>::min();
  return ctl_saturate<int32_t>(int64_t{a} / b);  // -2^31 / -1 saturates
}
uint32_t Div_W_LIL(uint32_t a, uint16_t b) { return b == 0 ? 0xFFFFFFFFu : a / b; }
int16_t Div_LII(int32_t a, int16_t b) {
  if (b == 0) return a >= 0 ? int16_t{32767} : int16_t{-32768};
  return ctl_saturate<int16_t>(int64_t{a} / b);
}
int16_t MulDiv_I(int16_t a, int16_t b, int16_t c) {
  // The full product is kept until after the division, so 30000 * 30000 / 30000 returns 30000
  // although the product is far outside 16 bits.
  const int64_t p = int64_t{a} * b;
  if (c == 0) return p > 0 ? int16_t{32767} : int16_t{-32768};
  return ctl_saturate<int16_t>(p / c);
}
uint16_t MulDiv_W(uint16_t a, uint16_t b, uint16_t c) {
  if (c == 0) return 65535;
  return ctl_saturate<uint16_t>(static_cast<int64_t>(uint64_t{a} * b / c));
}
// An exponent of 0 or below skips the loop and returns 1. The range check after each step keeps
// the next product within 64 bits.
int32_t Pow_LBL(int32_t base, int8_t exponent) {
  int64_t r = 1;
  for (int i = 0; i < exponent; ++i) {
    r *= base;
    if (r > std::numeric_limits<int32_t>::max() || r < std::numeric_limits<int32_t>::min()) {
      // The sign of the whole power, not of the partial product that overflowed.
      const bool negative = base < 0 && exponent % 2 == 1;
      // For -10 to the 11th, the partial product leaves the range at the 10th step as +10^10, yet
      // the result must be the negative limit because 11 is odd.
      return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    }
  }
  return static_cast<int32_t>(r);
}

// The field always ends up terminated: size 4 and "ABCDE" give "ABC", and a null text gives an
// empty field. Bytes behind the terminator keep their old content. Text and field must not
// overlap.
void udslib_CopyText(char *field, uint32_t size, const char *text) {
  if (field == nullptr || size == 0) return;
  const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
  if (n > 0) std::memcpy(field, text, n);
  field[n] = '\0';
}

// What the return value means depends on the case: a status, a time or a plain 0. An unknown
// number also returns 0, so it looks the same as a test that ran.
int32_t raroda_GettingStarted(uint8_t line, uint32_t test_case, const char *file_name) {
  switch (test_case) {
    case 1:
      udslib_LogEvent(UDS_ERR_DIAG_STATE, 0xFFEE1122u, 0xDDCC3344u);
      return 0;
    case 2: {
      T_TELEGRAM response;
      diagEngine__SetCANLine(line);
      // The engine stays in this mode after the test; nothing here switches it back.
      diagEngine__SetDiagnosisEngineMode(DIAG_DOWNLOADING);
      return static_cast<int32_t>(diagEngine__GetDataIdentifier(0x2201, &response));
    }
    case 3: {
      // A single frame with three payload bytes: service 0x22 for identifier 0x2001, filled up
      // with 0x55.
      const uint8_t data[8] = {0x03, 0x22, 0x20, 0x01, 0x55, 0x55, 0x55, 0x55};
      return raroda_can_send(line, J1939_DIAG_ANSWER_ID_F2, 1, 8, data);
    }
    case 4:
      // Times from 2^31 microseconds on, about 35.8 minutes, come back as negative numbers.
      return static_cast<int32_t>(raroda_get_ostime());
    case 6:
      // Written only when the trace level is at least 2, so raroda_set_trace_level has to come
      // first.
      udslib_Trace(2, UDS_TRACE_STARTUP, 0x11223344u, 0x55667788u, "UDSLIB: Startup test");
      return 0;
    case 7: {
      T_VERSION version{};
      return static_cast<int32_t>(FileReader__AccessFileContent(file_name, &version));
    }
    default:
      return 0;
  }
}

}  // extern "C"
