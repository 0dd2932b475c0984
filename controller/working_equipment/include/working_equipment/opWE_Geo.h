/* Kinematics front end of the working equipment: from the two measured angles (degrees) the
 * cylinder lengths and strokes, the bucket angle, the pivot height and the length F for the
 * machine's kinematics family (CDWEGeo_KinematicsType 1 Z-bar, 2 P-kinematics, other telescopic
 * boom), the cylinder forces, and the teach-in of the two reference lever angles. */
#ifndef CTL_WORKING_EQUIPMENT_OPWE_GEO_H
#define CTL_WORKING_EQUIPMENT_OPWE_GEO_H

#include "operators/timers.h"
#include "working_equipment/geoF_P.h"
#include "working_equipment/geoF_Z.h"
#include "working_equipment/geoTele.h"
#include "working_equipment/pkgeoF.h"

CTL_EXTERN_C_BEGIN

enum { WE_GEO_ADJUST_HOLD_MS = 1000 };

typedef struct {
  kcg_real LHZ;
  kcg_real LHZ_percent;
  kcg_real SW;           /* degrees */
  kcg_real LKZ;
  kcg_real LKZ_percent;
  kcg_real LKZ_percent_work; /* reversed on the P-kinematics */
  kcg_real HSDP;
  kcg_real F;
  kcg_real F_percent;
  kcg_real F_permille;
  kcg_real LAGZ;
  kcg_real LAGZ_percent;
  outC_CalcPKin_AdjustOmega12_geoF_P p_adjust;
  outC_AdjustOmega12_geoF_Z z_adjust;
  outC_RisingEdge_digital adjust_edge;
  outC_calcForces_pkgeoF forces;
  outC_CalcPKin2Fby_geoF_P p_by_angle;
  outC_OffDelay adjust_hold;
  outC_CalcPKin2Fby_LKZ_geoF_P p_by_length;
  outC_Vor_Tele_geoTele tele;
  outC_Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z zbar;
} outC_opWE_Geo;

void opWE_Geo_init(outC_opWE_Geo *outC);
void opWE_Geo_reset(outC_opWE_Geo *outC);
/* Angles in degrees (ω carries the measured tilt-cylinder length times 180/π on a P-kinematics
 * machine with a length sensor), adjustment angles in radians, pressures in bar. */
void opWE_Geo(kcg_real gamma, kcg_real omega, kcg_bool adjust, kcg_real adjust_angle_1, kcg_real adjust_angle_2,
              kcg_real lift_piston, kcg_real lift_rod, kcg_real tilt_1, kcg_real tilt_2, kcg_real tele_length,
              outC_opWE_Geo *outC);

CTL_EXTERN_C_END

#endif
