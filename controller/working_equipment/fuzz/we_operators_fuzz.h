// Arbitrary outside input through the working equipment's signal evaluations: the alternative
// joystick's CAN axes and status byte, the angle sensors' three signal sets and the kinematics on
// the measured angles, with parameters as
// a service tool may have set them. Each 64 bytes of input are one cycle: twelve reals, two ints,
// eight bytes of flags. The operators must never fault (the sanitizers watch), requests stay within
// +-120 %, statuses within their sets and angles finite. Needs an active host run-time; false when
// an output left its domain.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "ctl/parameters.h"
#include "ctl_host/host_runtime.h"
#include "working_equipment/opWE_Geo.h"
#include "working_equipment/pkSIWE.h"

namespace we_fuzz {

inline bool JoystickStatus(kcg_int s) { return s == 0 || s == 101 || s == 11; }
inline bool SensorStatus(kcg_int s) { return s == 0 || s == 1 || s == 101 || s == 1001 || s == 1002 || s == -1; }
inline bool Request(kcg_real r) { return std::isfinite(r) && r >= -120.0f && r <= 120.0f; }

inline bool RunWorkingEquipmentInputs(ctl_host::HostRuntime& rt, const uint8_t* data, size_t size) {
  static outC_JSRR_pkSIWE joystick;
  static outC_AngleSensorsWE_pkSIWE sensors;
  static outC_opWE_Geo geometry;
  std::memset(&geometry, 0xA5, sizeof geometry);
  opWE_Geo_init(&geometry);
  opWE_Geo_reset(&geometry);
  std::memset(&joystick, 0xA5, sizeof joystick);
  std::memset(&sensors, 0xA5, sizeof sensors);
  JSRR_init_pkSIWE(&joystick);
  JSRR_reset_pkSIWE(&joystick);
  AngleSensorsWE_init_pkSIWE(&sensors);
  AngleSensorsWE_reset_pkSIWE(&sensors);
  // The first byte: the run-time's answer to correction-value writes (taken, refused).
  const int64_t write_result = size > 0 && (data[0] & 1) ? 3 : 0;
  rt.Program(115, [write_result](const ctl_host::Call&) { return std::optional<int64_t>(write_result); });

  bool ok = true;
  for (size_t at = 1; at + 64 <= size; at += 64) {
    float f[12];
    int32_t i[2];
    uint64_t flags;
    std::memcpy(f, data + at, sizeof f);
    std::memcpy(i, data + at + 48, sizeof i);
    std::memcpy(&flags, data + at + 56, sizeof flags);
    auto bit = [&](int n) -> kcg_bool { return static_cast<kcg_bool>((flags >> n) & 1u); };

    CDWEGeo_KinematicsType = static_cast<int32_t>(static_cast<uint32_t>(i[1]) % 6u);
    CXWEJoystick_Spohn = bit(40);
    CXWEBuckCylLengthSens = bit(41);
    CXWEGeo_BuckAngSigChgDir = bit(42);
    CXJSEHUseJS3Buttons = bit(43);
    CXMHUseMultileverContr = bit(44);
    CXContrlCirc3Enable = bit(45);
    CXTeleEnable = bit(46);
    CDCurrentSensErrorDelay = static_cast<int32_t>(flags >> 48) & 0xFF;
    if (bit(47)) {
      CRWEBuckAngleSig1Min = f[11];
      CRWEBuckAngleSig2Max = f[10];
      CRWEGeo_gammaMax = f[9];
    }

    JSRR_pkSIWE(f[0], f[1], i[0], f[2], f[3], f[4], f[5], bit(0), bit(1), bit(2), bit(3), i[1] & 0xFF, &joystick);
    ok = ok && Request(joystick.x_request) && Request(joystick.y_request) && Request(joystick.mini_request_1) &&
         Request(joystick.mini_request_2) && JoystickStatus(joystick.x_status) && JoystickStatus(joystick.y_status) &&
         (joystick.mini_status_1 == 11 || joystick.mini_status_1 == -1);

    const kcg_real set_a[4] = {f[0], f[1], f[2], f[3]};
    const kcg_bool errors_a[4] = {bit(4), bit(5), bit(6), bit(7)};
    const kcg_real set_b[4] = {f[4], f[5], f[6], f[7]};
    const kcg_real set_c[4] = {f[8], f[9], f[10], f[11]};
    const kcg_bool valid_c[4] = {bit(8), bit(9), bit(10), bit(11)};
    AngleSensorsWE_pkSIWE(set_a, errors_a, bit(12), bit(13), set_b, bit(14), bit(15), bit(16), bit(17), bit(18),
                          bit(19), set_c, valid_c, bit(20), bit(21) ? 7000 : i[0], &sensors);
    ok = ok && std::isfinite(sensors.lift_angle) && std::isfinite(sensors.bucket_angle) &&
         std::isfinite(sensors.lift_to_horizontal) && SensorStatus(sensors.status) &&
         SensorStatus(sensors.lift_status);

    // The kinematics on the measured angles, with geometry correction values from the input
    // (finite ones within the size of a machine): every output finite.
    kcg_real *const geometry_values[] = {&CRWEGeo_K01, &CRWEGeo_K02, &CRWEGeo_K13, &CRWEGeo_K17, &CRWEGeo_K18,
                                         &CRWEGeo_K28, &CRWEGeo_K29, &CRWEGeo_K30, &CRWEGeo_K33, &CRWEGeo_K34,
                                         &CRWEGeo_EpsMin, &CRWEGeo_EpsMax};
    for (size_t k = 0; k < sizeof geometry_values / sizeof geometry_values[0]; ++k) {
      const kcg_real v = f[k % 12];
      if (std::isfinite(v) && std::fabs(v) <= 1e6f) *geometry_values[k] = v;
    }
    opWE_Geo(sensors.lift_angle, sensors.bucket_angle, bit(22), f[0], f[1], 100, 20, 80, 30, f[6], &geometry);
    const kcg_real outputs[] = {geometry.LHZ, geometry.LHZ_percent, geometry.SW, geometry.LKZ,
                                geometry.LKZ_percent, geometry.LKZ_percent_work, geometry.HSDP, geometry.F,
                                geometry.F_percent, geometry.F_permille, geometry.LAGZ, geometry.LAGZ_percent};
    for (kcg_real o : outputs) ok = ok && std::isfinite(o);
  }
  return ok;
}

}  // namespace we_fuzz
