// The electro-hydraulic operator in its closed loop: the plant with the Z-bar linkage, its crossed
// sensor pairs read by the angle-sensor evaluation, the kinematics, opEH, and the four currents
// back into the plant's cylinders. The driver's inputs are the test's.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ctl_host/machine_data.h"
#include "eh_roots.h"
#include "we_geo_plant.h"
#include "working_equipment/opWE_Geo.h"
#include "working_equipment/pkSIWE.h"

namespace we_test {

// A Z-bar loader: link set, sensors scaled to the plant's sensor pairs, the valves of EhValves, the
// lift and bucket speed tables of the plant (about 25 % of stroke per second at full opening and
// 0.9 of the rated pump flow) and the parallel guidance's parameters.
inline Values EhLoaderParameters() {
  Values v = {{"CDWEGeo_KinematicsType", 1}, {"CRWEGeo_Fmin", 500}, {"CRWEGeo_Fmax", 900}, {"CRWEGeo_Z0", 1040},
              {"CRWEGeo_ZMAX", 1800}, {"CRWEGeo_ZZ0", 1100}, {"CRWEGeo_ZZMAX", 1900}, {"CRWEGeo_HADP", 1500},
              {"CRWEGeo_L3", 2800}, {"CRWEGeo_wHA0", -0.5}, {"CRWEGeo_gamma0", 0.5}, {"CRWEGeo_K01", 1.8e6},
              {"CRWEGeo_K02", 2.61e6}, {"CRWEGeo_K28", 3.5}, {"CRWEGeo_K29", 740000}, {"CRWEGeo_K30", 700000},
              {"CRWEGeo_K12", 300}, {"CRWEGeo_K13", 2.4}, {"CRWEGeo_K17", 2.05e6}, {"CRWEGeo_K18", 840000},
              {"CRWEGeo_K14", 400}, {"CRWEGeo_K15", 650000}, {"CRWEGeo_K16", 560000}, {"CRWEGeo_K20", 490000},
              {"CRWEGeo_K23", 1400}, {"CRWEGeo_K26", 160000}, {"CRWEGeo_K27", 800},
              // Bucket chain: lever 450 and link 1300 on a base of 1300, bucket lever 450, and the
              // bucket-angle inversion fitted to it by least squares (within 1.5 degrees for lift-arm
              // angles 0.05 ... 1.45 and tilt-lever angles 1.9 ... 2.7).
              {"CRWEGeo_K03", 1892500}, {"CRWEGeo_K04", 1170000}, {"CRWEGeo_K05", 450}, {"CRWEGeo_K06", 900},
              {"CRWEGeo_K07", 1892500}, {"CRWEGeo_K08", 1170000}, {"CRWEGeo_K09", -1.2}, {"CRWEGeo_K10", 2.6},
              {"CRWEGeo_K11", 450}, {"CRWEGeo_K19", 5.2821033}, {"CRWEGeo_K21", -307223.1},
              {"CRWEGeo_K22", 1032.9269}, {"CRWEGeo_K24", 563330.12}, {"CRWEGeo_K25", 75931.371},
              // sensors
              {"CRWELiftAngleSig1Min", 4800}, {"CRWELiftAngleSig2Min", 4800}, {"CRWEBuckAngleSig1Min", 4800},
              {"CRWEBuckAngleSig2Min", 4800}, {"CRWELiftAngleSig1Max", 19200}, {"CRWELiftAngleSig2Max", 19200},
              {"CRWEBuckAngleSig1Max", 19200}, {"CRWEBuckAngleSig2Max", 19200}, {"CRWEGeo_gammaMax", 1.5},
              {"CRWEGeo_gamma_adj", 0.75}, {"CRWEGeo_gamma_adj_delta_opt", 0.05}, {"CRWEGeo_gamma_adj_delta_max", 0.1},
              {"CDCurrentSensErrorDelay", 60},
              // valves and currents
              {"CREHLiftUpBoostStartCurr", 900}, {"CREHLiftDnBoostStartCurr", 900}, {"CREHBuckDnBoostStartCurr", 900},
              {"CREHBuckUpBoostStartCurr", 900}, {"CREHBuckUpBoostStartCurrLow", 800},
              // tables
              {"CDPaExLiftSpdTableID", 4700}, {"CDPaExBuckSpdTableID", 4600},
              // look-ahead and parallel guidance
              {"CREHEPDBuckDnF_LookFTm", 0.3}, {"CREHEPDBuckDnF_LookFTmMax", 0.3}, {"CREHPaEx_LookFTmJoyPos", 100},
              {"CREH_Length_Fmin", 500}, {"CREH_Length_Fmax", 900}, {"DREHPaExLKZActCorrFact", 1},
              {"DREHPaExDiffActTargCorrTm", 1.0}, {"CREHPaEx_PID_P", 8.0}, {"CREHPaEx_PID_Iup", 8.0},
              {"CREHPaEx_PID_Idn", 8.0}, {"CDEHPaEx_SwFiltCycles", 1}, {"CREHPaEx_BuckCylVel_P", 1.0},
              {"DREHPaExRedLiftSpdFeedbF", 1.0}, {"DREHPaExSWminDiff", 0}};
  for (const auto& e : EhValves()) v.push_back(e);
  return v;
}

// Lift speed by (engine speed, lift request, bucket request) and bucket speed by (engine speed,
// lift percent, bucket signal), stroke percent per second, as the plant moves.
inline const char* EhSpeedTables() {
  return "table 4700\naxis 0 3000\naxis -100 100\naxis -100 100\nvalues -22.5 -22.5 22.5 22.5 -22.5 -22.5 22.5 22.5\n"
         "table 4600\naxis 0 3000\naxis -100 100\naxis -100 100\nvalues -22.5 22.5 -22.5 22.5 -22.5 22.5 -22.5 22.5\n";
}

struct EhLoop {
  we_testing::GeoPlant plant;
  outC_AngleSensorsWE_pkSIWE sensors;
  outC_opWE_Geo geo;
  outC_opEH op;
  inC_opEH in{};  // the driver's inputs; the loop fills the kinematic ones
  std::function<void(RootPlayer&, inC_opEH&)> drive;
  std::function<void(RootPlayer&, const EhLoop&)> record;
  float dt = 0.015f;

  RootPlayer::Root Make() {
    return {[this] {
              Load(&sensors, AngleSensorsWE_init_pkSIWE, AngleSensorsWE_reset_pkSIWE);
              Load(&geo, opWE_Geo_init, opWE_Geo_reset);
              Load(&op, opEH_init, opEH_reset);
            },
            [this](RootPlayer& p) {
              float lift[2], bucket[2];
              plant.Read(lift, bucket);
              const kcg_real none[4] = {0, 0, 0, 0};
              const kcg_bool ok[4] = {0, 0, 0, 0};
              const kcg_real c[4] = {lift[0], lift[1], bucket[0], bucket[1]};
              const kcg_bool valid[4] = {1, 1, 1, 1};
              AngleSensorsWE_pkSIWE(none, ok, 0, 0, none, 0, 1, 1, 0, 0, 0, c, valid, 0, 0, &sensors);
              opWE_Geo(sensors.lift_angle, sensors.bucket_angle, 0, 0, 0, 100, 20, 80, 30, 0, &geo);
              if (drive) drive(p, in);
              in.Gamma = sensors.lift_angle;
              in.BuckSensState = sensors.status;
              in.GammaSensState = sensors.lift_status;
              in.LiftCylLen = geo.LHZ;
              in.LiftCylPos = geo.LHZ_percent;
              in.BuckAngle = geo.SW;
              in.BuckCylLen = geo.LKZ;
              in.BuckCylPos = geo.LKZ_percent;
              in.BuckCylPosEPD = geo.LKZ_percent_work;
              in.PivotHeight = geo.HSDP;
              in.FLength = geo.F;
              in.FPos = geo.F_percent;
              in.EngSpd = plant.engine_rpm;
              in.BuckCylPress = plant.bucket.pressure;
              in.LiftCylPress = plant.lift.pressure;
              opEH_step(&in, &op);
              plant.StepGeo(op.LiftUpCurr, op.LiftDnCurr, op.BuckUpCurr, op.BuckDnCurr, dt);
              if (record) record(p, *this);
            }};
  }
};

// Installs the loader's parameters and tables and scales the bucket sensor over the linkage's
// tilt-lever angles (found on a grid of both strokes) with 5 % to spare on either side.
inline void EhLoaderSetup(RootPlayer& p, EhLoop& loop, const Values& extra = {}, const char* tables = "") {
  SetAll(p, EhLoaderParameters());
  SetAll(p, extra);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Parse(EhSpeedTables());
  data.Parse(tables);
  data.Install(p.rt());
  p.Run(1);  // the parameters into the globals
  float lo = 1e9f, hi = -1e9f;
  we_testing::GeoPlant probe;
  for (float l = 0; l <= 100; l += 5) {
    for (float b = 0; b <= 100; b += 5) {
      probe.lift.position = l;
      probe.bucket.position = b;
      probe.Angles();
      lo = std::min(lo, probe.omega);
      hi = std::max(hi, probe.omega);
    }
  }
  const float spare = (hi - lo) * 0.05f;
  loop.plant.omega_1 = lo - spare;
  loop.plant.omega_2 = hi + spare;
  p.SetParameter("CREHAdjOmega1", loop.plant.omega_1);
  p.SetParameter("CREHAdjOmega2", loop.plant.omega_2);
  loop.in.BuckAggrFactUp = loop.in.BuckAggrFactDn = 1.2f;
  loop.in.LiftSpeedPercent = 100;
  p.SetRoot(loop.Make());
}

}  // namespace we_test
