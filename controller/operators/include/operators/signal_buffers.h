/* Ring buffers of the last samples written, a six-stage delay line giving a
 * gradient measure, and a distance integrator for a travel speed. */
#ifndef CTL_OPERATORS_SIGNAL_BUFFERS_H
#define CTL_OPERATORS_SIGNAL_BUFFERS_H

#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

/* Callers read the buffer from the record. The stored index may equal the
 * length between calls; it wraps at the next write. */
typedef struct {
  kcg_real buffer[7];
  kcg_bool init;
  kcg_int index;
} outC_opRingBuffer_signalFunction_real_7;
void opRingBuffer_init_signalFunction_real_7(outC_opRingBuffer_signalFunction_real_7 *outC);
void opRingBuffer_reset_signalFunction_real_7(outC_opRingBuffer_signalFunction_real_7 *outC);
void opRingBuffer_signalFunction_real_7(kcg_bool write, kcg_real x, outC_opRingBuffer_signalFunction_real_7 *outC);

typedef struct {
  kcg_real buffer[5];
  kcg_bool init;
  kcg_int index;
} outC__151_opRingBuffer_signalFunction_real_5;
void _151_opRingBuffer_init_signalFunction_real_5(outC__151_opRingBuffer_signalFunction_real_5 *outC);
void _151_opRingBuffer_reset_signalFunction_real_5(outC__151_opRingBuffer_signalFunction_real_5 *outC);
void _151_opRingBuffer_signalFunction_real_5(kcg_bool write, kcg_real x,
                                             outC__151_opRingBuffer_signalFunction_real_5 *outC);

/* One-cycle delay; 0 in the first cycle. */
typedef struct {
  kcg_real out;
  kcg_real stored;
  kcg_bool init;
} outC_fillBuffer_signalFunction;
void fillBuffer_init_signalFunction(outC_fillBuffer_signalFunction *outC);
void fillBuffer_reset_signalFunction(outC_fillBuffer_signalFunction *outC);
void fillBuffer_signalFunction(kcg_real x, outC_fillBuffer_signalFunction *outC);

/* acc + x for the three newest samples (k < 3), acc - x for the older ones. */
kcg_real calcBuffer_signalFunction_6(kcg_int k, kcg_real accumulator, kcg_real x);

typedef struct {
  kcg_real out;
  kcg_real oldest; /* the input six cycles ago */
  outC_fillBuffer_signalFunction stages[6];
} outC_calcGradient_root_signalFunction_6;
void calcGradient_init_root_signalFunction_6(outC_calcGradient_root_signalFunction_6 *outC);
void calcGradient_reset_root_signalFunction_6(outC_calcGradient_root_signalFunction_6 *outC);
/* (x(t) + x(t-1) + x(t-2)) - (x(t-3) + x(t-4) + x(t-5)), not divided by time. */
void calcGradient_root_signalFunction_6(kcg_real x, outC_calcGradient_root_signalFunction_6 *outC);

typedef struct {
  kcg_real distance; /* m */
  kcg_bool init;
} outC_DriveDistance_ValidatedFunctions;
void DriveDistance_init_ValidatedFunctions(outC_DriveDistance_ValidatedFunctions *outC);
void DriveDistance_reset_ValidatedFunctions(outC_DriveDistance_ValidatedFunctions *outC);
/* Adds speed (km/h) times the cycle time; a negative speed reduces it. */
void DriveDistance_ValidatedFunctions(kcg_real speed, kcg_bool reset, outC_DriveDistance_ValidatedFunctions *outC);

CTL_EXTERN_C_END

#endif
