// The triangle chains the Z-bar transforms share, and short forms of the table-based trigonometric
// operators in radians.
#pragma once

#include <cstddef>

#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "working_equipment/geoF_Z.h"

namespace geo_z {

constexpr kcg_real kPi = 3.14159265358979f;

inline kcg_real Cos(outC_Cos_Trigonometrie *r, kcg_real x) {
  Cos_Trigonometrie(x, kcg_true, r);
  return r->out;
}
inline kcg_real Sin(outC_Sin_Trigonometrie *r, kcg_real x) {
  Sin_Trigonometrie(x, kcg_true, r);
  return r->out;
}
inline kcg_real ASin(outC_ArcSin_Trigonometrie *r, kcg_real x) {
  ArcSin_Trigonometrie(x, kcg_true, r);
  return r->out;
}
inline kcg_real ACos(outC_ArcCos_Trigonometrie *r, kcg_real x) {
  ArcCos_Trigonometrie(x, kcg_true, r);
  return r->out;
}

template <typename T, void (*F)(T *), std::size_t N>
void Each(T (&records)[N]) {
  for (T &r : records) F(&r);
}

void InitTilt(GeoTiltChain_geoF_Z *c);
void ResetTilt(GeoTiltChain_geoF_Z *c);
void InitBucket(GeoBucketChain_geoF_Z *c);
void ResetBucket(GeoBucketChain_geoF_Z *c);

struct TiltResult {
  kcg_real lkz, d1, d2, t1;
};
TiltResult Tilt(kcg_real gamma, kcg_real omega, GeoTiltChain_geoF_Z *c);

struct BucketResult {
  kcg_real sw, t2, t4;
};
BucketResult Bucket(kcg_real gamma, kcg_real omega, GeoBucketChain_geoF_Z *c);

}  // namespace geo_z
