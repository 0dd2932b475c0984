// The cab functions in the module's benchmark build: LED dimming, display settings, drive-range
// mode, distance and track, the clock setting (opened and walked through now and then, so the
// local-time split and a clock write are in the figures), driver activity and seat belt, two
// inertial sensors and the particulate-filter flags, fed from a cycle count.
#include <cstdint>

#include "benchmark_root.h"
#include "machine/opDPF.h"
#include "machine/opDisplay.h"
#include "machine/opRead2InertSensors_SharedFunc.h"
#include "machine/pkDistance.h"
#include "machine/pkLEDDimmable.h"
#include "machine/pkSeatBeltSwPriv.h"
#include "machine/pkUsertime.h"
#include "machine/privQTXDisplay.h"

namespace {

// Everything carried from one cycle to the next. Besides the operators' own records it keeps the
// values they want handed back as inputs: dim_level, display_ints, display_bools and counters take
// the place of a machine's stored settings.
struct CabContext {
  uint32_t cycle;
  outC_opLEDDimmable led;
  int32_t dim_level;
  outC_opDisplay display;
  // Indexed in the order of the ints list in CabRootCycle, from value at 0 to page[3] at 10. The
  // opDisplay call uses the same indexes, so a change to one order needs the same change in the
  // other.
  int32_t display_ints[11];
  kcg_bool display_bools[3];
  outC_opDistance distance;
  int32_t counters[8];
  outC_opChangeUsertime_pkUsertime usertime;
  outC_opDetectDriverActivity activity;
  outC_SeatBeltSwPriv_pkSeatBeltSwPriv belt;
  outC_opRead2InertSensors_SharedFunc inertial;
  float sink;
};

CabContext g_cab;

}  // namespace

namespace ctl_bench {

// Derives each input from the one count n, so a run from cycle 0 repeats the same input sequence.
// Results that an operator expects back are stored right after its call, ready for the next cycle.
void CabRootCycle() {
  CabContext& c = g_cab;
  const uint32_t n = c.cycle;
  // The remainder turns signed before 1000 is taken off; in unsigned arithmetic the first 1000
  // counts would wrap to huge values instead of giving negative speeds.
  const float speed = static_cast<float>(static_cast<int32_t>(n % 4000) - 1000) / 50.0f;  // -20 .. 60 km/h
  // Keys last two or three cycles. Cycles 1200 to 1202 give 7302, as 1200 / 600 % 4 is 2. The
  // first test wins where both hold, so 200 comes at 900 but 7303 at 1800.
  const kcg_int key = n % 600 < 3 ? static_cast<kcg_int>(7300 + n / 600 % 4) : (n % 900 < 2 ? 200 : 0);

  opLEDDimmable(n % 20000 > 100, static_cast<float>(n % 200) - 100.0f, static_cast<float>(n % 900) / 10.0f,
                n % 5000 < 20 ? 101 : 0, speed, c.dim_level, key, &c.led);
  c.dim_level = c.led.level;

  kcg_int *d = c.display_ints;
  opDisplay(d[0], c.display_bools[0], c.display_bools[1], d[1], d[2], d[3], d[4], d[5], c.display_bools[2], d[6],
            d[7], d[8], d[9], d[10], static_cast<kcg_int>(n), static_cast<kcg_int>(n / 2), kcg_false, speed,
            n % 77 == 0, n % 700 < 30 ? 23402 : key, kcg_true, kcg_false, &c.display);
  // Taken from the record only after the call, so opDisplay sees the previous cycle's selections
  // as its stored inputs.
  const kcg_int ints[11] = {c.display.value,       c.display.selection_a, c.display.selection_b,
                            c.display.selection_c, c.display.three_way_a, c.display.three_way_b,
                            c.display.cycle,       c.display.page[0],     c.display.page[1],
                            c.display.page[2],     c.display.page[3]};
  for (int i = 0; i < 11; ++i) d[i] = ints[i];
  c.display_bools[0] = c.display.cam_backward;
  c.display_bools[1] = c.display.switch_a;
  c.display_bools[2] = c.display.switch_b;

  kcg_int mode, symbol;
  // The two arguments step every 300 and every 100 cycles. As 12 and 7 share no factor, all 84
  // pairs come up within 25,200 cycles.
  opDriveRangeMode_privDrive_privQTXDisplay(static_cast<kcg_int>(n / 300 % 12), static_cast<kcg_int>(n / 100 % 7),
                                            &mode, &symbol);

  int32_t *k = c.counters;
  opDistance(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], speed, n % 3000 < 2 ? DISTANCE_TRIP_RESET_KEY : 0,
             &c.distance);
  // Same order as k[0] to k[7] in the call above: total before trip, forward before reverse, km
  // before um. Swapping two entries would feed one counter into another.
  const int32_t out[8] = {c.distance.total_forward_km, c.distance.total_forward_um, c.distance.total_reverse_km,
                          c.distance.total_reverse_um, c.distance.trip_forward_km,  c.distance.trip_forward_um,
                          c.distance.trip_reverse_km,  c.distance.trip_reverse_um};
  for (int i = 0; i < 8; ++i) k[i] = out[i];

  // Held 6 s every 20 s opens the setting; then presses walk through the six elements.
  const uint32_t phase = n % 1334;
  // After the long hold, the second part gives six short presses, the first at phases 501 to 504
  // and the last at 550 to 554, with a release between them so that each is a new edge.
  const bool select = phase < 400 || (phase > 500 && phase < 560 && phase % 10 < 5);
  opChangeUsertime_pkUsertime(select, phase % 7 == 0, kcg_false, &c.usertime);

  opDetectDriverActivity(static_cast<float>(n % 30), static_cast<kcg_int>(n / 500), speed, -speed, 0.0f, kcg_false,
                         &c.activity);
  SeatBeltSwPriv_pkSeatBeltSwPriv(n % 3000 > 200, speed, kcg_true, &c.belt);
  opRead2InertSensors_SharedFunc(kcg_true, &c.inertial);
  kcg_bool f[10];
  kcg_int b, dd;
  // The three flags follow the low bits of n, and the codes run with periods 5, 6 and 7, so the
  // input combination repeats after 840 cycles.
  opDPF(n & 1, static_cast<kcg_int>(n % 6), static_cast<kcg_int>(n % 5), static_cast<kcg_int>(n % 7), n & 2,
        static_cast<kcg_int>(n % 5), static_cast<kcg_int>(n % 6), n & 4, &f[0], &b, &f[1], &f[2], &dd, &f[3], &f[4],
        &f[5], &f[6], &f[7], &f[8], &f[9]);

  // Adds at least one result of each operator called above, so a new operator should have a term
  // here too.
  c.sink += c.led.duty[0] + c.display.time_1_h + c.distance.total + static_cast<float>(mode + symbol + b + dd) +
            static_cast<float>(c.usertime.element_value + c.activity.active + c.belt.warning + f[9]) +
            c.inertial.a_slope_1;
  ++c.cycle;
}

// Puts the count, the fed-back values and the records back to their start. Each record gets its
// init call before its reset call.
void CabRootReset() {
  CabContext& c = g_cab;
  c.cycle = 0;
  c.sink = 0.0f;
  c.dim_level = 2;
  // Not 0, because the pages run from 1 to 8; 1 also lies within the ranges of selection_b,
  // three_way_a and cycle.
  for (int32_t &v : c.display_ints) v = 1;
  for (kcg_bool &v : c.display_bools) v = kcg_false;
  for (int32_t &v : c.counters) v = 0;
  opLEDDimmable_init(&c.led);
  opLEDDimmable_reset(&c.led);
  opDisplay_init(&c.display);
  opDisplay_reset(&c.display);
  opDistance_init(&c.distance);
  opDistance_reset(&c.distance);
  opChangeUsertime_init_pkUsertime(&c.usertime);
  opChangeUsertime_reset_pkUsertime(&c.usertime);
  opDetectDriverActivity_init(&c.activity);
  opDetectDriverActivity_reset(&c.activity);
  SeatBeltSwPriv_init_pkSeatBeltSwPriv(&c.belt);
  SeatBeltSwPriv_reset_pkSeatBeltSwPriv(&c.belt);
  opRead2InertSensors_init_SharedFunc(&c.inertial);
  opRead2InertSensors_reset_SharedFunc(&c.inertial);
}

}  // namespace ctl_bench
