// The triangle chains the Z-bar transforms share.
#pragma once

#include "../geo_trig.h"
#include "working_equipment/geoF_Z.h"

namespace geo_z {

using namespace geo;

// Declares the chains once, so that the length-only and the angle variants solve identical
// triangles.
void InitTilt(GeoTiltChain_geoF_Z *c);
void ResetTilt(GeoTiltChain_geoF_Z *c);
void InitBucket(GeoBucketChain_geoF_Z *c);
void ResetBucket(GeoBucketChain_geoF_Z *c);

// The diagonals and t1 accompany the length because a0 is built from them.
struct TiltResult {
  kcg_real lkz, d1, d2, t1;
};
TiltResult Tilt(kcg_real gamma, kcg_real omega, GeoTiltChain_geoF_Z *c);

// t2 and t4 are handed out for b0.
struct BucketResult {
  kcg_real sw, t2, t4;
};
BucketResult Bucket(kcg_real gamma, kcg_real omega, GeoBucketChain_geoF_Z *c);

}  // namespace geo_z
