/* Machine analysis of the hydrostatic travel drive: pressure difference, flow and torque of each
 * hydraulic motor, the drive's output torque and the swivel angles of the pump and of motor 1,
 * for the shift-on-the-fly drive (one motor, two gears) and the 2+1 drive (two motors).
 * Efficiencies come from the run-time's tables 4000 (a motor's flow), 4001 (a motor's torque)
 * and 4002 (the pump's angle), in per mille. None of them allocates. */
#ifndef CTL_ANALYSIS_PKMACHINEANALYSIS_H
#define CTL_ANALYSIS_PKMACHINEANALYSIS_H

#include "operators/signal_shaping.h"
#include "platform/qtx_values.h"

CTL_EXTERN_C_BEGIN

#define MA_TABLE_FLOW 4000
#define MA_TABLE_TORQUE 4001
#define MA_TABLE_PUMP 4002
/* "Not this configuration" in the per-configuration outputs. */
#define MA_NOT_THIS 30000.0f

typedef struct {
  kcg_real torque;        /* Nm */
  kcg_real flow;          /* l/min */
  kcg_real torque_table;  /* table 4001, per mille */
  kcg_real flow_table;    /* table 4000, per mille */
  outC_LUT_4D_mathFunction lut_flow;
  outC_LUT_4D_mathFunction lut_torque;
} outC_calcHMTorque_pkMachineAnalysis;
void calcHMTorque_init_pkMachineAnalysis(outC_calcHMTorque_pkMachineAnalysis *outC);
void calcHMTorque_reset_pkMachineAnalysis(outC_calcHMTorque_pkMachineAnalysis *outC);
void calcHMTorque_pkMachineAnalysis(kcg_real dp, kcg_real angle, kcg_real n, kcg_int q, kcg_real v_max,
                                    kcg_real n_ref, outC_calcHMTorque_pkMachineAnalysis *outC);

kcg_real RegularFalsi_pkMachineAnalysis(kcg_real f0, kcg_real f1, kcg_real x0, kcg_real x1);

typedef struct {
  kcg_real theoretical_angle; /* % */
  kcg_real angle;             /* % */
  kcg_bool init;
  kcg_int branch;
  outC_LUT_4D_mathFunction lut[2][3];
} outC_calcPumpAngle_pkMachineAnalysis;
void calcPumpAngle_init_pkMachineAnalysis(outC_calcPumpAngle_pkMachineAnalysis *outC);
void calcPumpAngle_reset_pkMachineAnalysis(outC_calcPumpAngle_pkMachineAnalysis *outC);
void calcPumpAngle_pkMachineAnalysis(kcg_real n, kcg_real dp, kcg_real q_flow, kcg_real v, kcg_real n_ref,
                                     outC_calcPumpAngle_pkMachineAnalysis *outC);

typedef struct {
  kcg_real out;
  outC_FiltDF2_pkControlTools section[2];
} outC_FiltDF2HighPress_pkMachineAnalysis;
void FiltDF2HighPress_init_pkMachineAnalysis(outC_FiltDF2HighPress_pkMachineAnalysis *outC);
void FiltDF2HighPress_reset_pkMachineAnalysis(outC_FiltDF2HighPress_pkMachineAnalysis *outC);
void FiltDF2HighPress_pkMachineAnalysis(kcg_real x, outC_FiltDF2HighPress_pkMachineAnalysis *outC);

typedef struct {
  kcg_real angle; /* % */
  kcg_real filtered_pressure;
  kcg_real filtered_pump_speed;
  outC_FiltDF2HighPress_pkMachineAnalysis pressure_filter;
  outC_FiltDF2HighPress_pkMachineAnalysis speed_filter;
} outC_calc2plus1HM1Angle_pkMachineAnalysis;
void calc2plus1HM1Angle_init_pkMachineAnalysis(outC_calc2plus1HM1Angle_pkMachineAnalysis *outC);
void calc2plus1HM1Angle_reset_pkMachineAnalysis(outC_calc2plus1HM1Angle_pkMachineAnalysis *outC);
void calc2plus1HM1Angle_pkMachineAnalysis(kcg_real pressure, kcg_int q, kcg_bool full_angle, kcg_bool limit,
                                          kcg_real pump_speed, kcg_real motor_speed, kcg_real v_max, kcg_real v_min,
                                          kcg_real v_pump, kcg_real swivel_start,
                                          outC_calc2plus1HM1Angle_pkMachineAnalysis *outC);

typedef struct {
  kcg_real dp, output_torque, motor_flow, theoretical_pump_angle, pump_angle, flow_table, torque_table;
  kcg_real value_b, torque_b, torque_a, value_a, signed_motor_speed;
  kcg_bool init;
  kcg_bool gear_latch;
  outC_calcPumpAngle_pkMachineAnalysis pump;
  outC_calcHMTorque_pkMachineAnalysis motor;
} outC_calcTorqueSoF_pkMachineAnalysis;
void calcTorqueSoF_init_pkMachineAnalysis(outC_calcTorqueSoF_pkMachineAnalysis *outC);
void calcTorqueSoF_reset_pkMachineAnalysis(outC_calcTorqueSoF_pkMachineAnalysis *outC);
void calcTorqueSoF_pkMachineAnalysis(kcg_int q, kcg_real high_pressure, kcg_real motor_speed, kcg_real motor_angle,
                                     kcg_real pump_speed, kcg_real motor_v_max, kcg_real motor_n_ref,
                                     kcg_real pump_v, kcg_real pump_n_ref, kcg_real ratio_a, kcg_real ratio_b,
                                     kcg_bool gear_1, kcg_bool gear_2, kcg_real value,
                                     outC_calcTorqueSoF_pkMachineAnalysis *outC);

typedef struct {
  kcg_real motor2_torque, dp, output_torque, total_flow, motor1_torque, motor1_flow, motor2_torque_again,
      motor2_flow, theoretical_pump_angle, pump_angle, motor1_torque_table, motor1_flow_table, motor2_torque_table,
      motor2_flow_table, motor1_angle, filtered_pressure, filtered_pump_speed;
  kcg_real torque_config[3];
  kcg_real value_config[3];
  kcg_int configuration, previous_configuration;
  kcg_real signed_motor1_speed, signed_motor2_speed;
  kcg_bool init;
  outC_calcPumpAngle_pkMachineAnalysis pump;
  outC_calc2plus1HM1Angle_pkMachineAnalysis motor1_angle_op;
  outC_calcHMTorque_pkMachineAnalysis motor1;
  outC_calcHMTorque_pkMachineAnalysis motor2;
} outC_calcTorque2plus1_pkMachineAnalysis;
void calcTorque2plus1_init_pkMachineAnalysis(outC_calcTorque2plus1_pkMachineAnalysis *outC);
void calcTorque2plus1_reset_pkMachineAnalysis(outC_calcTorque2plus1_pkMachineAnalysis *outC);
void calcTorque2plus1_pkMachineAnalysis(kcg_int configuration, kcg_int q, kcg_real high_pressure,
                                        kcg_real motor1_speed, kcg_real motor1_v_max, kcg_real motor1_v_min,
                                        kcg_real motor1_swivel_start, kcg_real motor1_n_ref, kcg_real motor2_speed,
                                        kcg_real motor2_angle, kcg_real pump_speed, kcg_real value,
                                        kcg_real motor2_v_max, outC_calcTorque2plus1_pkMachineAnalysis *outC);

CTL_EXTERN_C_END

#endif
