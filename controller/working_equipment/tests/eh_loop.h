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
#include "eh_loader.h"
#include "we_geo_plant.h"
#include "working_equipment/opWE_Geo.h"
#include "working_equipment/pkSIWE.h"

namespace we_test {

using we_testing::EhLoaderParameters;
using we_testing::EhSpeedTables;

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
