// The universal I/O module's inputs as engineering values.
#include <cstdint>

#include "ctl/parameters.h"
#include "machine/pkUnivMod.h"
#include "operators/sensor_checks.h"
#include "operators/timers.h"

namespace {

// 4-20 mA in uA to 0-600.
constexpr kcg_real kDefaultMinIn = 4000.0f, kDefaultMaxIn = 20000.0f, kDefaultMinOut = 0.0f,
                   kDefaultMaxOut = 600.0f;
// Highest count before the counter returns to 0. From 2147483645 to 2 gives 5 pulses: 2 up to the
// top, 1 for the step to 0 and 2 more.
constexpr uint32_t kCounterTop = 2147483647u;

// The counter n cycles ago from the chain of one-cycle delays (each passing its input through
// in its first cycle), then the chain moves on by one cycle.
kcg_int DelayedCounter(kcg_int counter, int n, kcg_int (&delayed)[UNIVMOD_WINDOW_CYCLES],
                       kcg_bool (&init)[UNIVMOD_WINDOW_CYCLES]) {
  kcg_int outputs[UNIVMOD_WINDOW_CYCLES];
  kcg_int input = counter;
  for (int k = 0; k < UNIVMOD_WINDOW_CYCLES; ++k) {
    // After a reset every stage passes the current count through, so the first difference is 0
    // instead of a jump from an old or zero count.
    outputs[k] = init[k] ? input : delayed[k];
    init[k] = kcg_false;
    // Has to follow the read of delayed[k] and precede the change of input; otherwise a stage
    // would lose its cycle of delay.
    delayed[k] = input;
    input = outputs[k];
  }
  // All stages advance whatever n is, so a changed window finds its history ready. n has to lie
  // between 1 and UNIVMOD_WINDOW_CYCLES.
  return outputs[n - 1];
}

// Pulses per second of one counter over the measuring window, times the factor. Differences are
// taken in unsigned arithmetic, so no counter value can overflow them.
kcg_real Frequency(kcg_int counter, kcg_int window_ms, kcg_real factor, kcg_bool negative_allowed,
                   kcg_int (&delayed)[UNIVMOD_WINDOW_CYCLES], kcg_bool (&init)[UNIVMOD_WINDOW_CYCLES]) {
  const int64_t cycle = GetCycleTimeMs();
  // Rounds down to whole cycles: 55 ms at a 10 ms cycle becomes 50 ms, or 5 cycles. The two limits
  // below keep the divisor above 0 and the index inside the delay chain.
  int64_t window = (static_cast<int64_t>(window_ms) / cycle) * cycle;
  if (window < cycle) window = cycle;
  if (window > UNIVMOD_WINDOW_CYCLES * cycle) window = UNIVMOD_WINDOW_CYCLES * cycle;
  const int n = static_cast<int>(window / cycle);
  const kcg_int old = DelayedCounter(counter, n, delayed, init);
  const uint32_t now_u = static_cast<uint32_t>(counter), old_u = static_cast<uint32_t>(old);
  double pulses;
  if (negative_allowed) {
    // The signed reading gives a backward count its sign: from 5 to 2 is -3.
    pulses = static_cast<double>(static_cast<int32_t>(now_u - old_u));
  } else if (counter < old) {
    // The counter wrapped after 2,147,483,647.
    pulses = static_cast<double>(static_cast<uint32_t>((kCounterTop - old_u) + now_u + 1u));
  } else {
    pulses = static_cast<double>(now_u - old_u);
  }
  // 5 pulses in 100 ms with a factor of 1 give 50. Until the chain has filled after a reset, the
  // pulses cover less time than the window, so the result rises gradually.
  return factor * static_cast<kcg_real>(pulses) / static_cast<kcg_real>(window) * 1000.0f;
}

}  // namespace

extern "C" {

void opUnivMod_init(outC_opUnivMod *outC) {
  for (kcg_real &v : outC->current) v = 0.0f;
  for (kcg_real &v : outC->resistance) v = 0.0f;
  for (kcg_real &v : outC->frequency) v = 0.0f;
  for (kcg_real &v : outC->scaling) v = 0.0f;
  for (int f = 0; f < UNIVMOD_FREQUENCIES; ++f) {
    for (int k = 0; k < UNIVMOD_WINDOW_CYCLES; ++k) {
      outC->delayed[f][k] = 0;
      outC->delay_init[f][k] = kcg_true;
    }
  }
  for (auto &c : outC->channel) opHandleUnivAnalog_init_pkUnivMod(&c);
}

// Setting the flags is enough: old counts stay in the chain but are not read. The channels may
// also take their default scaling again in the next cycle.
void opUnivMod_reset(outC_opUnivMod *outC) {
  for (auto &flags : outC->delay_init)
    for (kcg_bool &flag : flags) flag = kcg_true;
  for (auto &c : outC->channel) opHandleUnivAnalog_reset_pkUnivMod(&c);
}

void opUnivMod(const kcg_real current_raw[UNIVMOD_CURRENTS], const kcg_real resistance_raw[UNIVMOD_RESISTANCES],
               const kcg_int pulse_counter[UNIVMOD_FREQUENCIES], const kcg_real scaling[UNIVMOD_SCALING],
               outC_opUnivMod *outC) {
  for (int i = 0; i < UNIVMOD_CURRENTS; ++i) {
    // Four consecutive values per channel: input minimum and maximum, then output minimum and
    // maximum.
    const kcg_real *p = &scaling[4 * i];
    outC_opHandleUnivAnalog_pkUnivMod &c = outC->channel[i];
    opHandleUnivAnalog_pkUnivMod(current_raw[i], p[0], p[1], p[2], p[3], kDefaultMinIn, kDefaultMaxIn,
                                 kDefaultMinOut, kDefaultMaxOut, &c);
    outC->current[i] = c.value;
    // Returns the scaling in use, including defaults. Those apply only in a channel's first cycle,
    // so they last only if this output comes back as the scaling input.
    outC->scaling[4 * i] = c.min_in;
    outC->scaling[4 * i + 1] = c.max_in;
    outC->scaling[4 * i + 2] = c.min_out;
    outC->scaling[4 * i + 3] = c.max_out;
  }
  outC->resistance[0] = ScaleAI_ValidatedFunctions(resistance_raw[0], MRUnivResist1MinIn, MRUnivResist1MaxIn,
                                                   MRUnivResist1MinOut, MRUnivResist1MaxOut);
  outC->resistance[1] = ScaleAI_ValidatedFunctions(resistance_raw[1], MRUnivResist2MinIn, MRUnivResist2MaxIn,
                                                   MRUnivResist2MinOut, MRUnivResist2MaxOut);
  // Each counter needs its own delay chain and flags, as a shared one would mix their histories.
  outC->frequency[0] = Frequency(pulse_counter[0], MDUnivFreq1Tmeas, MRUnivFreq1Fact, MXUnivFreq1EnableNegFreq,
                                 outC->delayed[0], outC->delay_init[0]);
  outC->frequency[1] = Frequency(pulse_counter[1], MDUnivFreq2Tmeas, MRUnivFreq2Fact, MXUnivFreq2EnableNegFreq,
                                 outC->delayed[1], outC->delay_init[1]);
}

}  // extern "C"
