/*
 * State kept across cycles: Pumping steps the pump, then raises the count.
 */
#pragma once
#include "pump/pump.h"

typedef struct {
  kcg_int cycle;  // cycles since reset
  outC_opPump pump;
  kcg_real spare_real[2];
} outC_QTXIntegration_Toplevel;
