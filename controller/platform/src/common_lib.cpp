// The common library: user clock, interpolation, GPS, boot identification and supply voltage.
#include <cstdio>
#include <cstring>

#include "ctl/binding.h"
#include "ctl_rt/cell_access.h"
#include "platform/common_lib.h"
#include "platform/lib_registration.h"

extern "C" {

// Gives the controller program a C interface to run-time services and small calculations: setting
// the user clock, reading the GPS position and boot data, and fitting a parabola through three
// points. The operators do not call each other and share no state; the clock setter keeps its edge
// memory in the caller's outC, so its init must run before the first cycle. Failures come back as
// an error code, a flag or zeros. common_lib_init passes the text buffers declared here to the
// library registration.
char common_lib_name[CTL_LIB_TEXT_FIELD], common_lib_version[CTL_LIB_TEXT_FIELD],
    common_lib_environment_version[CTL_LIB_TEXT_FIELD], common_lib_date_of_creation[CTL_LIB_TEXT_FIELD],
    common_lib_time_of_creation[CTL_LIB_TEXT_FIELD];

void common_lib_init(void) {
  ctl::RegisterLibrary({common_lib_name, common_lib_version, common_lib_environment_version,
                        common_lib_date_of_creation, common_lib_time_of_creation},
                       {"common_lib", "1.117", "06505", "May  3 2019", "12:34:53"});
}

void ChangeUsertime_init_pkUsertime(outC_ChangeUsertime_pkUsertime *outC) {
  outC->error = 0;
  outC->previous_set = 0;
}
// Reset keeps the edge memory, so a set input held through a reset does not write the clock a
// second time.
void ChangeUsertime_reset_pkUsertime(outC_ChangeUsertime_pkUsertime *) {}

void ChangeUsertime_pkUsertime(kcg_bool set, kcg_int year, kcg_int month, kcg_int day, kcg_int hour,
                               kcg_int minute, kcg_int second, outC_ChangeUsertime_pkUsertime *outC) {
  // Acts on the rising edge only; the time is sent only once the date was accepted, and the first
  // non-zero result becomes error. A held set input after success falls through to the lines
  // below, which clear error.
  if (set && !outC->previous_set) {
    // "-2147483648-..." is the longest text the three numbers can make.
    char date[40], time[40];
    std::snprintf(date, sizeof date, "%d-%d-%d", static_cast<int>(year), static_cast<int>(month),
                  static_cast<int>(day));
    std::snprintf(time, sizeof time, "%d:%d:%d", static_cast<int>(hour), static_cast<int>(minute),
                  static_cast<int>(second));
    int32_t result = usertime_set_date(date);
    if (result == 0) result = usertime_set_time(time);
    outC->error = result;
    // A refused date or time leaves the edge pending: the next cycle tries the whole setting again.
    outC->previous_set = result == 0 ? 1 : 0;
    return;
  }
  outC->error = 0;
  outC->previous_set = set ? 1 : 0;
}

void InterpolatePoly2(kcg_real x, kcg_real x1, kcg_real y1, kcg_real x2, kcg_real y2, kcg_real x3, kcg_real y3,
                      kcg_real *y, kcg_bool *error) {
  if (x1 == x2 || x1 == x3 || x2 == x3) {
    *y = 0.0f;
    *error = kcg_true;
    return;
  }
  // The determinant shared by the three coefficients; two equal x values would make it 0, hence
  // the check above. For (0,0), (1,1), (2,4) it is 2, giving p2 = 1, p1 = 0, p0 = 0, so x = 3
  // yields 9.
  const float d = x1 * x1 * x3 - x1 * x1 * x2 + x3 * x3 * x2 + x1 * x2 * x2 - x1 * x3 * x3 - x3 * x2 * x2;
  const float p2 = (y1 * x3 - y1 * x2 + x1 * y2 + y3 * x2 - y2 * x3 - x1 * y3) / d;
  const float p1 = (y2 * x3 * x3 - y1 * x3 * x3 + y1 * x2 * x2 + y3 * x1 * x1 - y3 * x2 * x2 - y2 * x1 * x1) / d;
  const float p0 = (-y3 * x1 * x1 * x2 + y3 * x1 * x2 * x2 + y1 * x2 * x3 * x3 - y2 * x1 * x3 * x3 -
                    y1 * x2 * x2 * x3 + y2 * x1 * x1 * x3) /
                   d;
  *y = p2 * x * x + p1 * x + p0;
  *error = kcg_false;
}

void GPS_Coordinate(kcg_bool *valid, kcg_int *part_1, kcg_int *part_2, kcg_int *part_3, kcg_int *part_4) {
  uint32_t status = 0;
  // Only the low byte of status decides valid; the bits above it are masked off.
  ctl::CallCore<ctl_rt::slot::kGpsPosition>(&status, part_1, part_2, part_3, part_4);
  *valid = static_cast<kcg_bool>(status & 0xFFu);
}

}  // extern "C"

namespace {

// A decimal integer of at most CTL_BOOT_IDENT_DIGITS characters (sign included), read without
// leaving the text; anything else, or a value outside 32 bits, gives 0.
kcg_int BootNumber(const void* data) {
  const char* text = static_cast<const char*>(data);
  // Looks one character past the limit, so a text that is too long is told apart from one that
  // just fits.
  const size_t length = strnlen(text, CTL_BOOT_IDENT_DIGITS + 1);
  if (length == 0 || length > CTL_BOOT_IDENT_DIGITS) return 0;
  size_t i = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '-' || text[0] == '+') ++i;
  if (i == length) return 0;
  int64_t v = 0;
  for (; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    v = v * 10 + (text[i] - '0');
    // Stops before v can outgrow 64 bits, yet lets 2147483648 through because its negative is a
    // valid 32-bit value; without the minus sign the range check after the loop turns it into 0.
    if (v > INT64_C(2147483648)) return 0;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<kcg_int>(v);
}

}  // namespace

extern "C" {

// The look-ups run in a fixed order and a failed one ends the chain: without boot.ident all
// outputs stay 0, without the index the voltage stays 0 too. data is set back to null before each
// look-up so that an earlier pointer cannot be taken for a new result.
void ReadSWVersion_pkInitFunctions(kcg_int *boot_ident, kcg_int *boot_ident_index, kcg_real *supply_voltage) {
  *boot_ident = 0;
  *boot_ident_index = 0;
  *supply_voltage = 0.0f;
  void* data = nullptr;
  uint32_t word = 0;
  if (iec_vars_get_data("boot.ident", &data, &word) != 0 || data == nullptr) return;
  *boot_ident = BootNumber(data);
  data = nullptr;
  if (iec_vars_get_data("boot.ident_index", &data, &word) != 0 || data == nullptr) return;
  *boot_ident_index = BootNumber(data);
  data = nullptr;
  if (iec_vars_get_data("systemmonitor.power-supply-voltage", &data, &word) == 0 && data != nullptr) {
    *supply_voltage = ctl_rt::LoadReal(data);
  }
}

// Copies the bit pattern instead of converting the value: 1.0f gives 0x3F800000, which is
// 1065353216.
kcg_int Real2IntRaw_mathFunction(kcg_real value) {
  kcg_int bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

kcg_int SetupShutdownTask_pkInitFunctions(void) { return 0; }

}  // extern "C"
