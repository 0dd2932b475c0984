/* Geometry limits of the electro-hydraulic working equipment: the lift arm's position after a
 * look-ahead time, and the bucket-angle and tilt-stroke range the linkage allows at a lift angle. */
#ifndef CTL_WORKING_EQUIPMENT_PKCALCGEOLF_H
#define CTL_WORKING_EQUIPMENT_PKCALCGEOLF_H

#include "platform/qtx_values.h"
#include "working_equipment/geoF_Z.h"
#include "working_equipment/geoTele.h"

CTL_EXTERN_C_BEGIN

/* Shortest look-ahead near the top end of the lift stroke, seconds. */
#define LIFT_LOOK_AHEAD_MIN_S 0.15f

typedef struct {
  kcg_real look_ahead;
  kcg_real request;
  kcg_real gamma;
  kcg_real omega;
  kcg_real F_percent;
  kcg_real stroke;
  kcg_real look_ahead_copy;
  kcg_real speed;
  kcg_real F_percent_copy;
  kcg_bool init;
  kcg_real stages[3];
  outC_Vor_Omega2F_geoF_Z f;
  outC_Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z angles;
  outC_LUT_4D_mathFunction speed_table;
} outC_Gamma_OmegaLF_pkCalcGeoLF;
void Gamma_OmegaLF_init_pkCalcGeoLF(outC_Gamma_OmegaLF_pkCalcGeoLF *outC);
void Gamma_OmegaLF_reset_pkCalcGeoLF(outC_Gamma_OmegaLF_pkCalcGeoLF *outC);
void Gamma_OmegaLF_pkCalcGeoLF(kcg_real table_axis_3, kcg_real request, kcg_real table_axis_1, kcg_real stroke,
                               kcg_real LKZ, outC_Gamma_OmegaLF_pkCalcGeoLF *outC);

typedef struct {
  kcg_real LKZ_percent_Fmin;
  kcg_real LKZ_percent_Fmax;
  kcg_real SW_min;
  kcg_real SW_max;
  kcg_real SW_Fmax;
  kcg_real SW_Fmin;
  outC_Vor_Omega2LKZ_geoTele tele_lkz;
  outC_Rueck_Gamma_SW2Omega_geoTele tele_omega;
  outC_Vor_Gamma_Omega2SW_LKZPc_geoF_Z at_fmin;
  outC_Vor_Gamma_Omega2SW_LKZPc_geoF_Z at_fmax;
  outC_Rueck_F2Omega_geoF_Z omega_fmin;
  outC_Rueck_F2Omega_geoF_Z omega_fmax;
} outC_LKZ_SW_MinMax_pkCalcGeoLF;
void LKZ_SW_MinMax_init_pkCalcGeoLF(outC_LKZ_SW_MinMax_pkCalcGeoLF *outC);
void LKZ_SW_MinMax_reset_pkCalcGeoLF(outC_LKZ_SW_MinMax_pkCalcGeoLF *outC);
void LKZ_SW_MinMax_pkCalcGeoLF(kcg_real gamma, outC_LKZ_SW_MinMax_pkCalcGeoLF *outC);

CTL_EXTERN_C_END

#endif
