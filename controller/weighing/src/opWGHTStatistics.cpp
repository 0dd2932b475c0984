// Loading statistics for the display: buckets and weight of the current set (reset by a key), of
// the set since start-up and of the lifetime set, each with the fuel and exhaust-fluid consumed
// while weighing and the tonnes moved per unit of fuel. Buckets, kilograms and tonnes saturate:
// a lifetime of loading reaches the int range's end, and a wrapped sum would turn negative.
#include "platform/qtx_values.h"
#include "weighing/weighing_operators.h"
#include "weighing_common.h"

using ctl_rt::WrapAdd;
using ctl_rt::WrapSub;

namespace {

bool Weighing(kcg_int state_code) { return state_code == 3 || state_code == 4 || state_code == 5; }

// The reference moves with its counter outside weighing, so that only consumption while weighing
// remains between counter and reference. It follows the counter around the int range's end (both
// wrap alike), so their difference stays the consumption: a reference is no sum and never saturates.
wght_counter_t Follow(const wght_counter_t &reference, const wght_counter_t &counter, const wght_counter_t &previous,
                      bool weighing) {
  if (weighing) return reference;
  return {WrapAdd(reference.whole, WrapSub(counter.whole, previous.whole)),
          WrapAdd(reference.millionths, WrapSub(counter.millionths, previous.millionths))};
}

kcg_real Consumed(const wght_counter_t &counter, const wght_counter_t &reference) {
  // In double: the whole units' difference may exceed a float's exact range before it is rounded.
  const double whole = static_cast<double>(counter.whole) - static_cast<double>(reference.whole);
  const double part = (static_cast<double>(counter.millionths) - static_cast<double>(reference.millionths)) / 1e6;
  return static_cast<kcg_real>(whole + part);
}

// Nothing consumed, or a counter that ran backwards (replaced, reset): no rate.
kcg_real PerUnit(kcg_real tonnes, kcg_real consumed) { return consumed > 0.0f ? tonnes / consumed : 0.0f; }

}  // namespace

extern "C" {

void WGHTStatCalcGlob_init_WGHTFunc(outC_WGHTStatCalcGlob_WGHTFunc *outC) {
  *outC = outC_WGHTStatCalcGlob_WGHTFunc{};
  outC->init = kcg_true;
}

void WGHTStatCalcGlob_reset_WGHTFunc(outC_WGHTStatCalcGlob_WGHTFunc *outC) { outC->init = kcg_true; }

void WGHTStatCalcGlob_WGHTFunc(kcg_int buckets, kcg_int kilograms, kcg_int tonnes, kcg_int reference_1_whole,
                               kcg_int reference_1_millionths, kcg_int reference_2_whole,
                               kcg_int reference_2_millionths, kcg_bool add, kcg_int weight, kcg_int state_code,
                               kcg_int counter_1_whole, kcg_int counter_1_millionths, kcg_int counter_2_whole,
                               kcg_int counter_2_millionths, outC_WGHTStatCalcGlob_WGHTFunc *outC) {
  const wght_counter_t c1{counter_1_whole, counter_1_millionths}, c2{counter_2_whole, counter_2_millionths};
  const wght_counter_t p1 = outC->init ? c1 : outC->previous_1, p2 = outC->init ? c2 : outC->previous_2;
  outC->buckets = add ? WghtSatAdd(buckets, 1) : buckets;
  outC->tonnes = tonnes;
  wght_ops::CarryKilograms(add ? WghtSatAdd(kilograms, weight) : kilograms, &outC->tonnes, &outC->kilograms);
  outC->tonnes_real = static_cast<kcg_real>(outC->tonnes) + static_cast<kcg_real>(outC->kilograms) / 1000.0f;
  const bool weighing = Weighing(state_code);
  outC->reference_1 = Follow({reference_1_whole, reference_1_millionths}, c1, p1, weighing);
  outC->reference_2 = Follow({reference_2_whole, reference_2_millionths}, c2, p2, weighing);
  outC->consumed_1 = Consumed(c1, outC->reference_1);
  outC->consumed_2 = Consumed(c2, outC->reference_2);
  outC->tonnes_per_unit = PerUnit(outC->tonnes_real, outC->consumed_1);
  outC->previous_1 = c1;
  outC->previous_2 = c2;
  outC->init = kcg_false;
}

void opWGHTStatistics_init(outC_opWGHTStatistics *outC) {
  *outC = outC_opWGHTStatistics{};
  WGHTStatCalcGlob_init_WGHTFunc(&outC->lifetime);
  DispButton_init_Display(&outC->reset_key);
  outC->init = kcg_true;
}

void opWGHTStatistics_reset(outC_opWGHTStatistics *outC) {
  outC->init = kcg_true;
  WGHTStatCalcGlob_reset_WGHTFunc(&outC->lifetime);
  DispButton_reset_Display(&outC->reset_key);
}

void opWGHTStatistics(const wght_statistics_stored_t *stored, kcg_int key, kcg_bool add, kcg_int weight,
                      kcg_int state_code, kcg_int counter_1_whole, kcg_int counter_1_millionths,
                      kcg_int counter_2_whole, kcg_int counter_2_millionths, outC_opWGHTStatistics *outC) {
  const wght_statistics_stored_t &s = *stored;
  const bool first = outC->init != 0;
  const wght_counter_t c1{counter_1_whole, counter_1_millionths}, c2{counter_2_whole, counter_2_millionths};
  const wght_counter_t p1 = first ? c1 : outC->previous_1, p2 = first ? c2 : outC->previous_2;
  const bool weighing = Weighing(state_code);

  DispButton_Display(key, WGHT_KEY_STATISTICS_RESET, &outC->reset_key);
  if (outC->reset_key.out) {
    outC->sets.current_kilograms = 0;
    outC->sets.current_buckets = 0;
    outC->sets.current_reference_1 = c1;
    outC->sets.current_reference_2 = c2;
    outC->sets.current_reset_time = GetDateTime_QTX_Lib();
  } else {
    outC->sets.current_kilograms = add ? WghtSatAdd(s.current_kilograms, weight) : s.current_kilograms;
    outC->sets.current_buckets = add ? WghtSatAdd(s.current_buckets, 1) : s.current_buckets;
    outC->sets.current_reference_1 = Follow(s.current_reference_1, c1, p1, weighing);
    outC->sets.current_reference_2 = Follow(s.current_reference_2, c2, p2, weighing);
    outC->sets.current_reset_time = s.current_reset_time;
  }
  outC->current_tonnes = static_cast<kcg_real>(outC->sets.current_kilograms) / 1000.0f;
  outC->current_consumed_1 = Consumed(c1, outC->sets.current_reference_1);
  outC->current_consumed_2 = Consumed(c2, outC->sets.current_reference_2);
  outC->current_tonnes_per_unit = PerUnit(outC->current_tonnes, outC->current_consumed_1);
  kcg_int hour, minute, second;
  DateTimeDetailed_QTX_Lib(outC->sets.current_reset_time, &outC->reset_year, &outC->reset_month, &outC->reset_day, &hour,
                           &minute, &second);

  if (first) {
    outC->sets.start_buckets = 0;
    outC->sets.start_kilograms = 0;
    outC->sets.start_reference_1 = c1;
    outC->sets.start_reference_2 = c2;
  } else {
    outC->sets.start_buckets = add ? WghtSatAdd(s.start_buckets, 1) : s.start_buckets;
    outC->sets.start_kilograms = add ? WghtSatAdd(s.start_kilograms, weight) : s.start_kilograms;
    outC->sets.start_reference_1 = Follow(s.start_reference_1, c1, p1, weighing);
    outC->sets.start_reference_2 = Follow(s.start_reference_2, c2, p2, weighing);
  }
  outC->start_tonnes = static_cast<kcg_real>(outC->sets.start_kilograms) / 1000.0f;
  outC->start_consumed_1 = Consumed(c1, outC->sets.start_reference_1);
  outC->start_consumed_2 = Consumed(c2, outC->sets.start_reference_2);
  outC->start_tonnes_per_unit = PerUnit(outC->start_tonnes, outC->start_consumed_1);

  WGHTStatCalcGlob_WGHTFunc(s.life_buckets, s.life_kilograms, s.life_tonnes, s.life_reference_1.whole,
                            s.life_reference_1.millionths, s.life_reference_2.whole, s.life_reference_2.millionths, add,
                            weight, state_code, counter_1_whole, counter_1_millionths, counter_2_whole,
                            counter_2_millionths, &outC->lifetime);
  const outC_WGHTStatCalcGlob_WGHTFunc &l = outC->lifetime;
  outC->sets.life_buckets = l.buckets;
  outC->sets.life_kilograms = l.kilograms;
  outC->sets.life_tonnes = l.tonnes;
  outC->sets.life_reference_1 = l.reference_1;
  outC->sets.life_reference_2 = l.reference_2;
  outC->life_consumed_1 = l.consumed_1;
  outC->life_consumed_2 = l.consumed_2;
  outC->life_tonnes_real = l.tonnes_real;
  outC->life_tonnes_per_unit = l.tonnes_per_unit;

  outC->previous_1 = c1;
  outC->previous_2 = c2;
  outC->init = kcg_false;
}

}  // extern "C"
