// Ring buffers, gradient delay line and travelled distance.
#include "operators/signal_buffers.h"

#include "operators/timers.h"

namespace {

template <int N>
void RingInit(kcg_real (&buffer)[N], kcg_bool *init, kcg_int *index) {
  for (kcg_real &v : buffer) v = 0.0f;
  *init = kcg_true;
  *index = 0;
}

// The index names the next place to write. It may rest at N after a write and is wrapped only by
// the following call: after the fifth write into five places it reads 5, and the next call takes
// it as 0.
template <int N>
void RingStep(kcg_bool write, kcg_real x, kcg_real (&buffer)[N], kcg_bool *init, kcg_int *index) {
  // A fresh buffer is all zeros, even without a write.
  if (*init) {
    for (kcg_real &v : buffer) v = 0.0f;
    *index = 0;
    *init = kcg_false;
  }
  const kcg_int i = *index >= N ? 0 : *index;
  // Without a write the wrapped index is still stored, so an index of N turns to 0 even on an idle
  // call.
  if (!write) {
    *index = i;
    return;
  }
  if (i >= 0 && i < N) buffer[i] = x;
  *index = i + 1;
}

}  // namespace

extern "C" {

void opRingBuffer_init_signalFunction_real_7(outC_opRingBuffer_signalFunction_real_7 *outC) {
  RingInit(outC->buffer, &outC->init, &outC->index);
}
void opRingBuffer_reset_signalFunction_real_7(outC_opRingBuffer_signalFunction_real_7 *outC) {
  // The old contents stay readable until the next step, which zeroes them before any write.
  outC->init = kcg_true;
}
void opRingBuffer_signalFunction_real_7(kcg_bool write, kcg_real x, outC_opRingBuffer_signalFunction_real_7 *outC) {
  RingStep(write, x, outC->buffer, &outC->init, &outC->index);
}

void _151_opRingBuffer_init_signalFunction_real_5(outC__151_opRingBuffer_signalFunction_real_5 *outC) {
  RingInit(outC->buffer, &outC->init, &outC->index);
}
void _151_opRingBuffer_reset_signalFunction_real_5(outC__151_opRingBuffer_signalFunction_real_5 *outC) {
  outC->init = kcg_true;
}
void _151_opRingBuffer_signalFunction_real_5(kcg_bool write, kcg_real x,
                                             outC__151_opRingBuffer_signalFunction_real_5 *outC) {
  RingStep(write, x, outC->buffer, &outC->init, &outC->index);
}

void fillBuffer_init_signalFunction(outC_fillBuffer_signalFunction *outC) {
  outC->out = 0.0f;
  outC->stored = 0.0f;
  outC->init = kcg_true;
}
void fillBuffer_reset_signalFunction(outC_fillBuffer_signalFunction *outC) { outC->init = kcg_true; }
void fillBuffer_signalFunction(kcg_real x, outC_fillBuffer_signalFunction *outC) {
  // Hands out the input of the previous call, or 0 on the first call after an init or reset. The
  // output must be taken before the new value is stored, otherwise the delay would vanish.
  outC->out = outC->init ? 0.0f : outC->stored;
  outC->init = kcg_false;
  outC->stored = x;
}

kcg_real calcBuffer_signalFunction_6(kcg_int k, kcg_real accumulator, kcg_real x) {
  // The three newest samples (k = 0 to 2) are added and the three older ones subtracted.
  return static_cast<kcg_real>(k) < 3.0f ? accumulator + x : accumulator - x;
}

void calcGradient_init_root_signalFunction_6(outC_calcGradient_root_signalFunction_6 *outC) {
  outC->out = 0.0f;
  outC->oldest = 0.0f;
  for (outC_fillBuffer_signalFunction &s : outC->stages) fillBuffer_init_signalFunction(&s);
}
void calcGradient_reset_root_signalFunction_6(outC_calcGradient_root_signalFunction_6 *outC) {
  for (outC_fillBuffer_signalFunction &s : outC->stages) fillBuffer_reset_signalFunction(&s);
}
void calcGradient_root_signalFunction_6(kcg_real x, outC_calcGradient_root_signalFunction_6 *outC) {
  kcg_real samples[6];
  kcg_real s = x;
  // Each stage passes on what it stored one call earlier, so samples[k] is the input of k calls
  // ago and the value left in s after the loop is that of six calls ago.
  for (int k = 0; k < 6; ++k) {
    samples[k] = s;
    fillBuffer_signalFunction(s, &outC->stages[k]);
    s = outC->stages[k].out;
  }
  outC->oldest = s;
  kcg_real sum = 0.0f;
  // The sum is not divided by anything: inputs rising by 1 per call up to 10 give (10 + 9 + 8) -
  // (7 + 6 + 5) = 9. After a reset a constant 10 gives 10, 20, 30, 20, 10 and then 0 while the
  // stages fill.
  for (int k = 0; k < 6; ++k) sum = calcBuffer_signalFunction_6(k, sum, samples[k]);
  outC->out = sum;
}

void DriveDistance_init_ValidatedFunctions(outC_DriveDistance_ValidatedFunctions *outC) {
  outC->distance = 0.0f;
  outC->init = kcg_true;
}
void DriveDistance_reset_ValidatedFunctions(outC_DriveDistance_ValidatedFunctions *outC) { outC->init = kcg_true; }
void DriveDistance_ValidatedFunctions(kcg_real speed, kcg_bool reset, outC_DriveDistance_ValidatedFunctions *outC) {
  // While reset is true the distance stays at 0, and the step of that cycle is not counted.
  if (reset) {
    outC->distance = 0.0f;
  } else {
    const double previous = outC->init ? 0.0 : static_cast<double>(outC->distance);
    // A speed of 36 with a cycle of 100 ms adds 36 / 3.6 * 100 / 1000 = 1, which fits km/h in and
    // metres out. A negative speed takes distance off.
    const double step = (static_cast<double>(speed) / 3.6) * static_cast<double>(GetCycleTimeMs()) / 1000.0;
    outC->distance = static_cast<kcg_real>(previous + step);
  }
  outC->init = kcg_false;
}

}  // extern "C"
