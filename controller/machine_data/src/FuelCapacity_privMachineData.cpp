// Fuel tank content from the level sensor through the tank type's curve.
#include "ctl/parameters.h"
#include "machine_data/privMachineData.h"
#include "working_equipment/we_common.h"

namespace {

// Tank curves: X in percent of the level sensor, Y in litres; X1 for the standard sensor, X2 for
// the sensor of the second kind.
const kcg_real KTTankCurveA_X1[13] = {0, 19.53f, 27.7f, 30.3f, 36.93f, 44, 59.7f, 69.15f, 82.43f, 90.37f, 97.1f, 99.9f, 100};
const kcg_real KTTankCurveA_X2[13] = {0, 15.8f, 23, 24.8f, 32.7f, 38.7f, 55.3f, 62.8f, 75.2f, 82.6f, 90.7f, 92.3f, 100};
// Both X tables of a curve share this Y table index by index, so the three must keep the same
// length. 110 litres, for example, stand at 44 % in X1 and at 38.7 % in X2.
const kcg_real KTTankCurveA_Y[13] = {0, 50, 70, 75, 95, 110, 150, 170, 205, 225, 245, 250, 255};
// The first point lies at 1.66 %, so a lower level is clamped to it and reads 0 litres.
const kcg_real KTTankCurveB_X1[14] = {1.66f, 2.2f, 12.3f, 26, 38, 41.7f, 44.4f, 54, 65.4f, 74.9f, 81.5f, 91.7f, 99.4f, 100};
const kcg_real KTTankCurveB_X2[14] = {0, 0.8f, 9.8f, 21.2f, 33.6f, 36.2f, 38.1f, 46.6f, 58.6f, 67.8f, 73.5f, 85.9f, 92.3f, 100};
const kcg_real KTTankCurveB_Y[14] = {0, 5, 40, 85, 125, 135, 140, 170, 205, 240, 260, 300, 325, 330};
// The first two points are only 0.01 % apart, which makes nearly a step from 0 to 35 litres.
const kcg_real KTTankCurveC_X1[15] = {1.5f, 1.51f, 9.7f, 25,   29.8f, 30.4f, 33,  38.6f,
                                      54.8f, 59.9f, 75.6f, 89.4f, 97, 99.5f, 100};
const kcg_real KTTankCurveC_X2[15] = {0,  5.6f,  11,    20.4f, 22.9f, 24.6f, 26.4f, 32.7f,
                                      48, 54.4f, 66.9f, 82.6f, 91.5f, 92.8f, 100};
const kcg_real KTTankCurveC_Y[15] = {0, 35, 65, 110, 125, 130, 140, 170, 240, 265, 335, 400, 440, 450, 455};
// One X table serves both sensor kinds here and in curve E. Their Y tables start above zero, so
// the volume at level 0 is 3.3 litres here and 5.53 litres there.
const kcg_real KTTankCurveD_X[22] = {0,     4.76f, 9.52f, 14.29f, 19.05f, 23.81f, 28.57f, 33.33f,
                                     38.1f, 42.86f, 47.62f, 52.38f, 57.14f, 61.9f, 66.67f, 71.43f,
                                     76.19f, 80.95f, 85.71f, 90.48f, 95.24f, 100};
const kcg_real KTTankCurveD_Y[22] = {3.3f,  9.9f,  17.3f, 24.9f, 33.2f, 42.1f, 51.3f, 60.9f,
                                     70.8f, 80.2f, 85.7f, 91.3f, 97.2f, 103.1f, 109.2f, 115.3f,
                                     120.9f, 126.3f, 131.5f, 136.7f, 142.9f, 148.9f};
const kcg_real KTTankCurveE_X[22] = {0,      5.98f,  9.74f,  14.16f, 18.66f, 23.14f, 27.78f, 32.87f,
                                     38.23f, 43.97f, 49.71f, 55.54f, 61.19f, 65.57f, 70,     74.48f,
                                     79.22f, 83.52f, 87.62f, 91.52f, 95.73f, 100};
const kcg_real KTTankCurveE_Y[22] = {5.53f,   12.5f,   20.36f,  29.6f,   39.01f,  48.39f,  58.08f,  68.73f,
                                     79.92f,  91.93f,  103.96f, 116.14f, 127.94f, 137.11f, 146.37f, 155.74f,
                                     165.64f, 174.64f, 183.19f, 191.36f, 200.17f, 209.09f};

// The curve at the level clamped to its ends.
kcg_real Interpolate(const kcg_tag_tTankCurve_privMachineData &c, kcg_real level) {
  // Limiting to the first and last X keeps the volume within the first and last Y of the curve.
  return we_breakpoints(Limiter2_lut(level, c.x[0], c.x[c.points - 1]), c.x, c.y, c.points);
}

}  // namespace

extern "C" {

// The point counts are written by hand and must match the table lengths, since Interpolate and the
// capacity index with points - 1. A type without a table gets null pointers, so test points before
// using x or y.
kcg_tag_tTankCurve_privMachineData TankCurve_privMachineData(kcg_int tank_type, kcg_bool second_kind) {
  switch (tank_type) {
    case 1: return {second_kind ? KTTankCurveA_X2 : KTTankCurveA_X1, KTTankCurveA_Y, 13};
    case 2: return {second_kind ? KTTankCurveB_X2 : KTTankCurveB_X1, KTTankCurveB_Y, 14};
    case 3: return {second_kind ? KTTankCurveC_X2 : KTTankCurveC_X1, KTTankCurveC_Y, 15};
    case 21: return {KTTankCurveD_X, KTTankCurveD_Y, 22};
    case 22: return {KTTankCurveE_X, KTTankCurveE_Y, 22};
    default: return {nullptr, nullptr, 0};
  }
}

void FuelCapacity_init_privMachineData(outC_FuelCapacity_privMachineData *outC) {
  outC->display_enabled = kcg_false;
  outC->volume = 0.0f;
  outC->tank_full = kcg_false;
  outC->percent = 0.0f;
  outC->capacity = 0.0f;
  RisingHysteresis_init_pwlinear_real(&outC->full);
}

// Only the hysteresis starts afresh; volume, percent and the other outputs stay until the next
// step.
void FuelCapacity_reset_privMachineData(outC_FuelCapacity_privMachineData *outC) {
  RisingHysteresis_reset_pwlinear_real(&outC->full);
}

void FuelCapacity_privMachineData(kcg_bool second_kind, kcg_real level, outC_FuelCapacity_privMachineData *outC) {
  outC->display_enabled = CXShowFuelCapacity;
  const kcg_tag_tTankCurve_privMachineData curve = TankCurve_privMachineData(CDMDFuelTankType, second_kind);
  // This test also keeps the null tables of an unknown type from being read.
  if (curve.points >= 2) {
    outC->volume = Interpolate(curve, level);
    outC->capacity = curve.y[curve.points - 1];
    // This is the share of the volume, not of the sensor travel: with curve A and X1, a level of
    // 44 gives 110 of 255 litres, about 43.1 %.
    outC->percent = outC->volume / outC->capacity * 100.0f;
  } else {
    // Without a curve the volume is proportional to the level: a capacity of 400 and a level of 25
    // give 100 litres. The limit keeps it between empty and the set capacity.
    outC->volume = CRMDFuelCapacity * Limiter2_lut(level, 0.0f, 100.0f) / 100.0f;
    outC->capacity = CRMDFuelCapacity;
    outC->percent = level;
  }
  // The thresholds act on the sensor level, not on the computed percent, and the gap between them
  // keeps the flag from flickering near full. With curve A and X2, a level of 92.3 gives 250 of
  // 255 litres, about 98.04 %, yet lies below both thresholds.
  RisingHysteresis_pwlinear_real(98.4f, level, 98.0f, kcg_true, &outC->full);
  outC->tank_full = outC->full.out;
}

}  // extern "C"
