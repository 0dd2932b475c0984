// The electro-hydraulic operator in its closed loop: the plant with the Z-bar linkage, its crossed
// sensor pairs read by the angle-sensor evaluation, the kinematics, opEH, and the four currents
// back into the plant's cylinders. The driver's inputs are the test's.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ctl/parameters.h"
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
  we_testing::EhLoopParts parts;
  outC_AngleSensorsWE_pkSIWE& sensors = parts.sensors;
  outC_opWE_Geo& geo = parts.geo;
  outC_opEH& op = parts.op;
  inC_opEH in{};  // the driver's inputs; the loop fills the kinematic ones
  std::function<void(RootPlayer&, inC_opEH&)> drive;
  std::function<void(RootPlayer&, const EhLoop&)> record;
  float dt = 0.015f;

  RootPlayer::Root Make() {
    return {[this] { parts.Start(); },
            [this](RootPlayer& p) {
              if (drive) drive(p, in);
              in.EngSpd = plant.engine_rpm;
              we_testing::EhLoopSense(plant, parts, in);
              we_testing::EhLoopAct(plant, parts, in, dt);
              if (record) record(p, *this);
            }};
  }
};

// Installs the loader of a linkage family ("zbar", or the point model's "pkin" or "tele" table in
// the plant) with its parameters and tables, scales the lift sensor over the parameters' span and
// the bucket sensor over the linkage's second angles (found on a grid of both strokes) with 5 % to
// spare on either side.
inline void EhLoaderSetup(RootPlayer& p, EhLoop& loop, const Values& extra = {}, const char* tables = "",
                          const std::string& family = "zbar") {
  SetAll(p, EhLoaderParameters(family));
  SetAll(p, extra);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Parse(EhSpeedTables());
  data.Parse(tables);
  data.Install(p.rt());
  p.Run(1);  // the parameters into the globals
  we_testing::GeoPlant probe;
  if (family != "zbar") {
    loop.plant.UseTable(WE_GEOMETRY, family);
    probe.UseTable(WE_GEOMETRY, family);
  }
  loop.plant.tilt_retracts_up = probe.tilt_retracts_up = family == "pkin";
  loop.plant.gamma_max = CRWEGeo_gammaMax;
  float lo = 1e9f, hi = -1e9f;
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
