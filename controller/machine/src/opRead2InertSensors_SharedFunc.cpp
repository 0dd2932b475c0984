// Two inertial sensors received as one record.
#include "machine/opRead2InertSensors_SharedFunc.h"

extern "C" {

// Runs two receivers of the same kind and flattens their results into one record, with the
// prefixes a and b telling the sensors apart. Each call first updates both receivers and then
// copies their fields, so the record holds the results of the current cycle. Values are copied
// whether or not the received flags are set, so a reader has to check those flags and the
// qualities itself.
void opRead2InertSensors_init_SharedFunc(outC_opRead2InertSensors_SharedFunc *outC) {
  outC->b_slope_3 = outC->b_accel_3 = outC->b_slope_2 = outC->b_slope_1 = 0.0f;
  outC->b_accel_2 = outC->b_accel_1 = 0.0f;
  outC->b_slope_received = outC->b_accel_received = kcg_false;
  outC->b_slope_3_quality = outC->b_accel_3_quality = 0;
  outC->b_source_address = -1;
  outC->b_slope_2_quality = outC->b_slope_1_quality = outC->b_accel_2_quality = outC->b_accel_1_quality = 0;
  outC->a_accel_received = outC->a_slope_received = kcg_false;
  outC->a_accel_3_quality = outC->a_accel_2_quality = outC->a_accel_1_quality = 0;
  outC->a_slope_3_quality = outC->a_slope_2_quality = outC->a_slope_1_quality = 0;
  outC->a_accel_3 = outC->a_accel_2 = outC->a_accel_1 = 0.0f;
  outC->a_slope_3 = outC->a_slope_2 = outC->a_slope_1 = 0.0f;
  outC->a_source_address = -1;
  opRcvInertSens_init_PGNs(&outC->sensor_b);
  opRcvInertSens_init_PGNs(&outC->sensor_a);
}

// Restarts the two receivers only. The flat record keeps its last contents until the next cycle
// overwrites it.
void opRead2InertSensors_reset_SharedFunc(outC_opRead2InertSensors_SharedFunc *outC) {
  opRcvInertSens_reset_PGNs(&outC->sensor_b);
  opRcvInertSens_reset_PGNs(&outC->sensor_a);
}

void opRead2InertSensors_SharedFunc(kcg_bool enable, outC_opRead2InertSensors_SharedFunc *outC) {
  // Both pointers refer to the receivers inside outC, so they show the new results once the calls
  // below have run.
  const outC_opRcvInertSens_PGNs *a = &outC->sensor_a;
  const outC_opRcvInertSens_PGNs *b = &outC->sensor_b;
  opRcvInertSens_PGNs(enable, -1, &outC->sensor_a);
  opRcvInertSens_PGNs(enable, -1, &outC->sensor_b);

  // The numbers stand for fixed quantities: slope 1 is the pitch angle, slope 2 the roll angle and
  // slope 3 the pitch rate, not an angle. Accelerations 1, 2 and 3 are lateral, longitudinal and
  // vertical.
  outC->b_slope_3 = b->pitch_rate;
  outC->b_accel_3 = b->vertical_acceleration;
  outC->b_slope_2 = b->roll_angle;
  outC->b_slope_1 = b->pitch_angle;
  outC->b_accel_2 = b->longitudinal_acceleration;
  outC->b_accel_1 = b->lateral_acceleration;
  outC->b_slope_received = b->slope_received;
  outC->b_accel_received = b->acceleration_received;
  outC->b_slope_3_quality = b->pitch_rate_merit;
  outC->b_accel_3_quality = b->vertical_merit;
  outC->b_source_address = b->source_address;
  outC->b_slope_2_quality = b->roll_merit;
  outC->b_slope_1_quality = b->pitch_merit;
  outC->b_accel_2_quality = b->longitudinal_merit;
  outC->b_accel_1_quality = b->lateral_merit;

  // Same mapping as for sensor b. Each quality has to come from the merit of the same quantity as
  // its value.
  outC->a_accel_received = a->acceleration_received;
  outC->a_accel_3_quality = a->vertical_merit;
  outC->a_accel_3 = a->vertical_acceleration;
  outC->a_accel_2_quality = a->longitudinal_merit;
  outC->a_accel_2 = a->longitudinal_acceleration;
  outC->a_accel_1_quality = a->lateral_merit;
  outC->a_accel_1 = a->lateral_acceleration;
  outC->a_slope_received = a->slope_received;
  outC->a_slope_3_quality = a->pitch_rate_merit;
  outC->a_slope_3 = a->pitch_rate;
  outC->a_slope_2_quality = a->roll_merit;
  outC->a_slope_2 = a->roll_angle;
  outC->a_slope_1_quality = a->pitch_merit;
  outC->a_slope_1 = a->pitch_angle;
  outC->a_source_address = a->source_address;
}

}  // extern "C"
