// The working-equipment plant with a linkage.
#include "we_geo_plant.h"

#include <algorithm>
#include <cmath>

#include "ctl/parameters.h"

namespace we_testing {

// From here on Angles reads the table instead of solving the linkage. The table is const and
// shared, so copies of the plant use the same one.
void GeoPlant::UseTable(const std::string& dir, const std::string& family) {
  table_ = std::make_shared<const PlantGeometry>(dir, family);
}

void GeoPlant::Angles() {
  if (table_) {
    // Where retracting tilts up, the stroke is mirrored for the table: a bucket position of 30 is
    // looked up as 70.
    const float tilt = tilt_retracts_up ? 100.0f - bucket.position : bucket.position;
    const PlantGeometryReading r = table_->Read(lift.position, tilt, extension);
    constexpr double kRad = M_PI / 180.0;
    gamma = static_cast<float>(r.gamma_deg * kRad);
    omega = static_cast<float>(r.second_deg * kRad);
    return;
  }
  // Stroke percent becomes cylinder length linearly between the end lengths, so 50 lies midway;
  // the linkage solution then turns the two lengths into angles.
  const float lhz = CRWEGeo_Z0 + lift.position / 100.0f * (CRWEGeo_ZMAX - CRWEGeo_Z0);
  const float lkz = CRWEGeo_ZZ0 + bucket.position / 100.0f * (CRWEGeo_ZZMAX - CRWEGeo_ZZ0);
  Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z(lhz, lkz, &linkage_);
  gamma = linkage_.gamma;
  omega = linkage_.omega;
}

// The angles are refreshed first, so the sensors match the cylinder positions even if these were
// set without a step.
void GeoPlant::Read(float lift_out[2], float bucket_out[2]) {
  Angles();
  lift_sensors.Read(gamma / gamma_max * 100.0f, lift_out);
  const float span = omega_2 - omega_1;
  // Dividing by the signed span also handles omega_2 below omega_1; a span of zero reads as 0
  // instead of dividing by it.
  bucket_sensors.Read(span != 0.0f ? (omega - omega_1) / span * 100.0f : 0.0f, bucket_out);
}

// The payload must enter the lift load before the step to act in it, and the angles follow
// afterwards from the moved cylinders.
void GeoPlant::StepGeo(float lift_up, float lift_dn, float bucket_up, float bucket_dn, float dt) {
  lift.load_bar = empty_load_bar + payload_bar;
  Step(lift_up, lift_dn, bucket_up, bucket_dn, dt);
  Angles();
}

void EhLoopParts::Start() {
  AngleSensorsWE_init_pkSIWE(&sensors);
  AngleSensorsWE_reset_pkSIWE(&sensors);
  opWE_Geo_init(&geo);
  opWE_Geo_reset(&geo);
  opEH_init(&op);
  opEH_reset(&op);
}

// First half of a loop cycle: the sensor operator turns plant readings into angles, and the
// geometry operator needs those angles to produce lengths and positions. Only measured inputs are
// written; requests and other fields of `in` stay as the caller set them.
void EhLoopSense(GeoPlant& plant, EhLoopParts& parts, inC_opEH& in) {
  float lift[2], bucket[2];
  plant.Read(lift, bucket);
  const kcg_real none[4] = {0, 0, 0, 0};
  const kcg_bool ok[4] = {0, 0, 0, 0};
  const kcg_real c[4] = {lift[0], lift[1], bucket[0], bucket[1]};
  const kcg_bool valid[4] = {1, 1, 1, 1};
  AngleSensorsWE_pkSIWE(none, ok, 0, 0, none, 0, 1, 1, 0, 0, 0, c, valid, 0, 0, &parts.sensors);
  opWE_Geo(parts.sensors.lift_angle, parts.sensors.bucket_angle, 0, 0, 0, 100, 20, 80, 30, 0, &parts.geo);
  const outC_opWE_Geo& geo = parts.geo;
  in.Gamma = parts.sensors.lift_angle;
  in.BuckSensState = parts.sensors.status;
  in.GammaSensState = parts.sensors.lift_status;
  in.LiftCylLen = geo.LHZ;
  in.LiftCylPos = geo.LHZ_percent;
  in.BuckAngle = geo.SW;
  in.BuckCylLen = geo.LKZ;
  in.BuckCylPos = geo.LKZ_percent;
  in.BuckCylPosEPD = geo.LKZ_percent_work;
  in.PivotHeight = geo.HSDP;
  in.FLength = geo.F;
  in.FPos = geo.F_percent;
  in.BuckCylPress = plant.bucket.pressure;
  in.LiftCylPress = plant.lift.pressure;
}

// Second half of the cycle, run after EhLoopSense has filled `in`. The new currents move the plant
// over dt, and their effect reaches the operator at the next sensing.
void EhLoopAct(GeoPlant& plant, EhLoopParts& parts, const inC_opEH& in, float dt) {
  opEH_step(&in, &parts.op);
  const outC_opEH& op = parts.op;
  plant.StepGeo(op.LiftUpCurr, op.LiftDnCurr, op.BuckUpCurr, op.BuckDnCurr, dt);
}

}  // namespace we_testing
