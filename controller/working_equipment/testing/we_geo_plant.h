// The working-equipment plant with a linkage on top: the lift and tilt cylinder strokes give the
// lift-arm angle and the second measured angle (the Z-bar's and the P-kinematics' tilt-lever angle,
// the telescope's attachment angle), which the crossed sensor pairs measure; the payload adds to the
// lift cylinder's load pressure. The Z-bar is the module's own inversion of the installed link set;
// another family is the point model's fine table of its fixture.
#pragma once

#include <memory>
#include <string>

#include "we_geometry.h"
#include "we_plant.h"
#include "working_equipment/geoF_Z.h"
#include "working_equipment/opEH.h"
#include "working_equipment/opWE_Geo.h"
#include "working_equipment/pkSIWE.h"

namespace we_testing {

struct GeoPlant : Plant {
  // Sensor scales: the lift sensor's 0 ... 100 % spans 0 ... gamma_max (radians), the bucket
  // sensor's spans omega_1 ... omega_2.
  float gamma_max = 1.5f;
  float omega_1 = 0.0f, omega_2 = 1.0f;
  float payload_bar = 0.0f;
  float empty_load_bar = 60.0f;

  // The linkage's angles (radians) at the present strokes.
  float gamma = 0.0f, omega = 0.0f;
  // The telescope's extension (mm) on the telescope's table.
  float extension = 0.0f;
  // The P-kinematics tilts its bucket up by retracting the tilt cylinder: the bucket's stroke (the
  // plant's position, up with the bucket-up current) is then 100 % less the cylinder's.
  bool tilt_retracts_up = false;

  // The family's linkage from the point model's table in `dir` ("pkin", "tele"; "zbar" the table
  // too) in place of the Z-bar inversion.
  void UseTable(const std::string& dir, const std::string& family);

  // Without a table: needs the Z-bar link set and the trigonometric tables installed.
  void Angles();
  // Sensor signals (µA) of the present angles.
  void Read(float lift[2], float bucket[2]);
  // A step of dt seconds with the four valve currents; the angles follow.
  void StepGeo(float lift_up, float lift_dn, float bucket_up, float bucket_dn, float dt);

 private:
  outC_Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z linkage_{};
  std::shared_ptr<const PlantGeometry> table_;
};

// The controller side of the closed loop: angle-sensor evaluation, kinematics, opEH.
struct EhLoopParts {
  outC_AngleSensorsWE_pkSIWE sensors;
  outC_opWE_Geo geo;
  outC_opEH op;
  void Start();  // init and reset of all three
};

// The plant's sensor pairs through the angle-sensor evaluation and the kinematics into the
// kinematic inputs of `in` (3, 19 to 29) and its pressures (51, 52).
void EhLoopSense(GeoPlant& plant, EhLoopParts& parts, inC_opEH& in);
// opEH on `in`, its four currents into the plant for dt seconds.
void EhLoopAct(GeoPlant& plant, EhLoopParts& parts, const inC_opEH& in, float dt);

}  // namespace we_testing
