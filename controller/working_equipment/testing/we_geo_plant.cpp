// The working-equipment plant with the Z-bar linkage.
#include "we_geo_plant.h"

#include <algorithm>

#include "ctl/parameters.h"

namespace we_testing {

void GeoPlant::Angles() {
  const float lhz = CRWEGeo_Z0 + lift.position / 100.0f * (CRWEGeo_ZMAX - CRWEGeo_Z0);
  const float lkz = CRWEGeo_ZZ0 + bucket.position / 100.0f * (CRWEGeo_ZZMAX - CRWEGeo_ZZ0);
  Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z(lhz, lkz, &linkage_);
  gamma = linkage_.gamma;
  omega = linkage_.omega;
}

void GeoPlant::Read(float lift_out[2], float bucket_out[2]) {
  Angles();
  lift_sensors.Read(gamma / gamma_max * 100.0f, lift_out);
  const float span = omega_2 - omega_1;
  bucket_sensors.Read(span != 0.0f ? (omega - omega_1) / span * 100.0f : 0.0f, bucket_out);
}

void GeoPlant::StepGeo(float lift_up, float lift_dn, float bucket_up, float bucket_dn, float dt) {
  lift.load_bar = empty_load_bar + payload_bar;
  Step(lift_up, lift_dn, bucket_up, bucket_dn, dt);
  Angles();
}

}  // namespace we_testing
