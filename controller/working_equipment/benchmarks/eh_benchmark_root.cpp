// The electro-hydraulic working-equipment operator in the module's benchmark build, at its worst
// case: Z-bar, parallel execution, table damping with the linearisation, bucket-up automatic,
// look-ahead, filter order 6, smoothing window 21, impulse mode 3 and the telescope's
// compensations, on a moving arm. The options are correction values; the main task copies the
// image each activation, so the root sets them again each cycle.
#include <cstdint>

#include "benchmark_root.h"
#include "ctl/parameters.h"
#include "working_equipment/opEH.h"

namespace {

struct EhContext {
  uint32_t cycle;
  outC_opEH op;
};

EhContext g_eh;

float Triangle(uint32_t n, uint32_t period, float low, float high) {
  const float x = static_cast<float>(n % period) / static_cast<float>(period);
  return low + (high - low) * (x < 0.5f ? 2.0f * x : 2.0f - 2.0f * x);
}

void WorstCase() {
  MXEHParallelExecution = CXEHParallelExecution = CXEHEndPosDamping = 1;
  CXEHEPDBucketTable = CXEHEPDCompNonLinSpdBucket = CXEHEPDBuckUpAutoEnable = CXEHJoyReqFiltLookF = 1;
  CXEHBucketAggrCompEna = DXWETeleBuckUpMBPrsCorr = CXTeleEnable = 1;
  CDWEGeo_KinematicsType = 1;
  CDEHJoyReqFiltLookFSize = DDEHPaExCylLenPTxSize = DDEHPaExSWDiffPTxSize = 6;
  CDEHPTxFiltLift = CDEHPTxFiltBuck = 6;
  CDEHGolayWindowSize_dy = 21;
  DDEHBucketImpulsAutomatic = 3;
}

}  // namespace

namespace ctl_bench {

void EhRootReset() {
  g_eh.cycle = 0;
  opEH_init(&g_eh.op);
  opEH_reset(&g_eh.op);
}

void EhRootCycle() {
  WorstCase();
  const uint32_t n = g_eh.cycle++;
  inC_opEH in{};
  in.LiftJoyReq = Triangle(n, 600, -100.0f, 100.0f);
  in.BuckJoyReq = Triangle(n + 150, 400, -100.0f, 100.0f);
  in.Gamma = Triangle(n, 900, 5.0f, 80.0f);
  in.RCEnable = kcg_true;
  in.RCMode = 2;
  in.EngSpd = 900.0f + static_cast<float>(n % 1600);
  in.BuckAggrFactUp = in.BuckAggrFactDn = 1.0f;
  in.LiftAutoReq1 = n % 700 < 100;
  in.LiftCylPos = Triangle(n, 900, 0.0f, 100.0f);
  in.BuckAngle = Triangle(n + 90, 500, -150.0f, -100.0f);
  in.BuckCylLen = Triangle(n + 90, 500, 1100.0f, 1900.0f);
  in.BuckCylPos = in.BuckCylPosEPD = Triangle(n + 90, 500, 0.0f, 100.0f);
  in.PivotHeight = Triangle(n, 900, 500.0f, 4000.0f);
  in.FLength = Triangle(n + 90, 500, 500.0f, 900.0f);
  in.FPos = Triangle(n + 90, 500, 0.0f, 100.0f);
  in.LiftSpeedPercent = 100.0f;
  in.TravelSpd = Triangle(n, 2000, -10.0f, 15.0f);
  in.EPDModeLiftUpIn = in.EPDModeBuckUpIn = in.EPDModeBuckDnIn = 2;
  in.BuckRetTarget = 50.0f;
  in.BuckRetUp = n % 1000 < 200;
  in.BuckImpEnable = kcg_true;
  in.TeleCompEnable = kcg_true;
  in.TeleBuckUpLim = in.TeleBuckDnLim = in.TeleLiftUpLim = in.TeleLiftDnLim = 80.0f;
  in.BuckCylPress = Triangle(n, 300, 50.0f, 250.0f);
  in.LiftCylPress = Triangle(n, 350, 50.0f, 250.0f);
  opEH_step(&in, &g_eh.op);
}

}  // namespace ctl_bench
