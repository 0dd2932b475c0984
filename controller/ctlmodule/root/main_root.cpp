// The main task's root: the machine functions in their order, each phase one function below.
// Phases whose operators the module does not carry yet stand as named, empty steps so that the
// order stays visible where they join.
#include "main_root.h"

#include <cstddef>
#include <cstring>

#include "analysis/opImmoCodeLock.h"
#include "ctl/binding.h"
#include "ctl/parameters.h"
#include "ctl/task_frame.h"
#include "ctl_rt/cell_access.h"
#include "equipment_automation_steps.h"
#include "input_stage.h"
#include "machine/central_grease_records.h"
#include "platform/common_lib.h"
#include "platform/qtx_values.h"
#include "raw_io.h"
#include "weighing/retain_records.h"

extern "C" {
outC_QTXIntegration_Toplevel Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel;
}

namespace ctl_root {

RootEhOutputs EhDefaults(kcg_int epd_lift_up, kcg_int epd_bucket_up, kcg_int epd_bucket_down) {
  RootEhOutputs o{};
  o.epd_mode_lift_up = epd_lift_up;
  o.epd_mode_bucket_up = epd_bucket_up;
  o.epd_mode_bucket_down = epd_bucket_down;
  return o;
}

namespace {

using Context = outC_QTXIntegration_Toplevel;

kcg_int TaskCell(int cell) { return ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 0, cell)); }

// A stored column of int and real words, one retained cell a word from `first` on: read whole,
// written back word by word where it changed.
// A word holding a bool (`bool_word`, -1 for none) keeps only its bool, so that the padding beside
// it never reaches the cell.
template <typename Column>
void ReadColumn(int first, int bool_word, Column* column) {
  static_assert(sizeof(Column) % sizeof(int32_t) == 0, "a stored column is whole cells");
  int32_t words[sizeof(Column) / sizeof(int32_t)];
  for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
    words[i] = RetainRead_Int_QTX_Lib(first + static_cast<int>(i));
  std::memcpy(static_cast<void*>(column), words, sizeof words);
  if (bool_word >= 0) {
    kcg_bool b;
    std::memcpy(&b, &words[bool_word], sizeof b);
    std::memset(reinterpret_cast<uint8_t*>(column) + bool_word * sizeof(int32_t), 0, sizeof(int32_t));
    std::memcpy(reinterpret_cast<uint8_t*>(column) + bool_word * sizeof(int32_t), &b, sizeof b);
  }
}
template <typename Column>
void WriteColumn(int first, int bool_word, const Column& now, Column* stored) {
  int32_t a[sizeof(Column) / sizeof(int32_t)], b[sizeof(Column) / sizeof(int32_t)];
  std::memcpy(a, &now, sizeof a);
  if (bool_word >= 0) {
    kcg_bool v;
    std::memcpy(&v, &a[bool_word], sizeof v);
    a[bool_word] = v != 0 ? 1 : 0;
  }
  std::memcpy(b, static_cast<const void*>(stored), sizeof b);
  for (size_t i = 0; i < sizeof a / sizeof a[0]; ++i)
    if (a[i] != b[i]) RetainWrite_Int_QTX_Lib(first + static_cast<int>(i), a[i]);
  std::memcpy(static_cast<void*>(stored), a, sizeof a);
}

constexpr int Word(size_t offset) { return static_cast<int>(offset / sizeof(int32_t)); }
constexpr int kWeighingBoolWord = Word(offsetof(wght_module_stored_t, memories.partial_switch));

// The records of a stored column: cells [bounds[k], bounds[k + 1]) each; a refused record comes
// back with 0 in every cell but those `ones` names, which come back as 1.
template <size_t N, size_t M>
kcg_int ColumnRecordsCheck(int first, int cells, const int (&bounds)[N], const int (&ones)[M]) {
  retain_cell_t cell[kWeighingCells];
  for (int i = 0; i < cells; ++i) cell[i] = {RETAIN_AREA_D, static_cast<uint16_t>(first + i), IEC_DINT, 0u};
  for (int one : ones)
    if (one >= 0) cell[one].reset_bits = 1;
  retain_record_t records[N - 1];
  for (size_t k = 0; k + 1 < N; ++k)
    records[k] = {cell + bounds[k], static_cast<uint16_t>(bounds[k + 1] - bounds[k])};
  return RetainRecordsCheck(records, static_cast<kcg_int>(N - 1));
}

// The weighing module's column as seven records (sums; zero point; equipment settings; background
// statistics; saved state; calibration stamp; the counts with the three-way selection) and the
// statistics as its three sets. The selections come back as 1.
kcg_int WeighingRecordsCheck() {
  using S = wght_module_stored_t;
  static_assert(sizeof(S) / sizeof(int32_t) == kWeighingCells, "the weighing column's cells");
  static_assert(sizeof(wght_statistics_stored_t) / sizeof(int32_t) == kStatisticsCells, "the statistics' cells");
  const int module_bounds[] = {0,
                               Word(offsetof(S, zero_offset)),
                               Word(offsetof(S, lower)),
                               Word(offsetof(S, background)),
                               Word(offsetof(S, saved_state)),
                               Word(offsetof(S, calibration_time)),
                               Word(offsetof(S, switch_on_count)),
                               kWeighingCells};
  const int module_ones[] = {Word(offsetof(S, memories.entered_count)), Word(offsetof(S, memories.selected)),
                             Word(offsetof(S, selection))};
  using T = wght_statistics_stored_t;
  const int statistics_bounds[] = {0, Word(offsetof(T, current_reset_time)), Word(offsetof(T, life_buckets)),
                                   kStatisticsCells};
  const int no_ones[] = {-1};
  return ColumnRecordsCheck(kWeighingFirstCell, kWeighingCells, module_bounds, module_ones) +
         ColumnRecordsCheck(kStatisticsFirstCell, kStatisticsCells, statistics_bounds, no_ones);
}

// The stored records are checked once, in the first cycle, when the libraries have started and
// the checks can put their messages.
void CheckStoredRecords(Context& c) {
  const kcg_int analysis = AnalysisRecordsCheck();
  c.cab.code_record_sound = (analysis & 4) == 0;  // bit 4: the code lock's record was refused
  c.records_checked = CentralGreaseRecordsCheck() | analysis | WghtCurveRecordsCheck() | WeighingRecordsCheck();
  kcg_int ms_cells[OPTIME_PAIRS], s_cells[OPTIME_PAIRS];
  for (int i = 0; i < OPTIME_PAIRS; ++i) {
    ms_cells[i] = kOpTimeFirstMsCell + i;
    s_cells[i] = kOpTimeFirstSecondsCell + i;
  }
  c.records_checked |= OpTimeRecordsCheck_privMachineData(ms_cells, s_cells);
}

void ReadPersisted(Context& c) {
  for (const PersistedValue& p : kPersistenceMap) {
    if (p.kind == PersistedKind::kInt) c.persisted_int[p.slot] = RetainRead_Int_QTX_Lib(p.cell);
    else c.persisted_real[p.slot] = RetainRead_Real_QTX_Lib(p.cell);
  }
}

}  // namespace

// Written back only where the value changed, so that a cycle leaves the retained memory alone.
void WritePersisted(Context& c, IntSlot slot, kcg_int value) {
  if (c.persisted_int[slot.index] == value) return;
  c.persisted_int[slot.index] = value;
  RetainWrite_Int_QTX_Lib(PersistedCell(slot), value);
}
void WritePersisted(Context& c, RealSlot slot, kcg_real value) {
  // Bit for bit, so that a NaN the operator returns is stored once, not every cycle.
  if (std::memcmp(&c.persisted_real[slot.index], &value, sizeof value) == 0) return;
  c.persisted_real[slot.index] = value;
  RetainWrite_Real_QTX_Lib(PersistedCell(slot), value);
}

namespace {

void ReadTaskCells(RootTaskCells& t) {
  t.boot_identification = TaskCell(112);
  t.boot_identification_index = TaskCell(113);
  for (int i = 0; i < 10; ++i) t.profile_values[i] = TaskCell(125 + i);
  t.weighing_result = TaskCell(135);
  t.latched_payload = TaskCell(143);
  t.weighing_counter = TaskCell(162);
  t.fault_stack_out = TaskCell(172);
  t.weighing_status = TaskCell(272);
  t.weighing_accepted = ctl_rt::LoadU8(ctl_rt::CellAt(lzs_X_mem, 0, 93)) != 0 ? kcg_true : kcg_false;
  t.valve_adjust_request = ctl_rt::LoadU8(ctl_rt::CellAt(lzs_X_mem, 0, kValveAdjustRequestCell)) != 0 ? kcg_true : kcg_false;
}

void ReadInputs(RootInputs& in) {
  for (int i = 0; i < 2; ++i) {
    in.lift_signal[i] = RawReal(kRawLiftSensors + 4 * i);
    in.bucket_signal[i] = RawReal(kRawBucketSensors + 4 * i);
  }
  for (int i = 0; i < 4; ++i) in.sensor_fault[i] = RawBool(kRawAngleSensorFaults + i);
  in.bucket_adjust_request = RawBool(kRawBucketAdjustRequest);
  static_assert(sizeof in.we_key / sizeof in.we_key[0] == kWeKeyCount, "the key block");
  for (int i = 0; i < kWeKeyCount; ++i) in.we_key[i] = RawBool(kRawWeKeys + i);
  for (int i = 0; i < 2; ++i) {
    in.aux_axis[i] = RawReal(kRawAuxAxes + 4 * i);
    in.aux_axis_state[i] = RawInt(kRawAuxAxisStates + 4 * i);
  }
  in.switch_over_button = RawBool(kRawAuxKeys);
  in.tele_indicator = RawBool(kRawAuxKeys + 1);
  in.lm_deactivation_key = RawBool(kRawAuxKeys + 2);
  in.bucket_return_key = RawBool(kRawAuxKeys + 3);
  in.buzzer_acknowledge = RawBool(kRawBuzzerAcknowledge);
  in.service_brake_option = RawBool(kRawServiceBrakeOption);
  in.brake_request = RawReal(kRawBrakeRequest);
  in.person_detected = RawBool(kRawPersonDetected);
  in.lift_request = RawReal(kRawLiftJoystick);
  in.bucket_request = RawReal(kRawBucketJoystick);
  in.lift_piston = RawReal(kRawLiftPiston);
  in.lift_rod = RawReal(kRawLiftRod);
  in.tilt_1 = RawReal(kRawTilt1);
  in.tilt_2 = RawReal(kRawTilt2);
  in.tele_length = RawReal(kRawTeleLength);
  in.comp_piston = RawReal(kRawCompPiston);
  in.comp_rod = RawReal(kRawCompRod);
  in.engine_speed = RawReal(kRawEngineSpeed);
  in.travel_speed = RawReal(kRawTravelSpeed);
  in.supply_voltage = RawReal(kRawSupplyVoltage);
  in.eh_enable = RawBool(kRawEhEnable);
  in.basket_position_a = RawBool(kRawBasket);
  in.basket_position_b = RawBool(kRawBasket + 1);
  in.basket_selector_enabled = RawBool(kRawBasket + 2);
  in.basket_toggle = RawBool(kRawBasket + 3);
  in.basket_stop = RawBool(kRawBasket + 4);
  in.basket_block = RawBool(kRawBasket + 5);
  in.fuel_level = RawReal(kRawFuelLevel);
  in.grease_level = RawBool(kRawGreaseLevel);
  in.grease_key = RawBool(kRawGreaseKey);
  in.grease_tact = RawInt(kRawGreaseTact);
  in.display_key = RawInt(kRawDisplayKey);
  in.drive_pressure = RawReal(kRawDrivePressure);
  in.park_brake_closed = RawBool(kRawParkBrake);
  in.park_check_arm = RawBool(kRawParkBrake + 1);
  in.park_brake_release = RawBool(kRawParkBrake + 2);
  in.travel_direction = RawInt(kRawTravelDirection);
  in.immo_permit = RawBool(kRawImmobiliser);
  in.immo_permit_2 = RawBool(kRawImmobiliser + 1);
  in.immo_remove_all = RawBool(kRawImmobiliser + 2);
  in.key_device_index = RawInt(kRawFromKeyDevice);
  in.key_device_byte = RawInt(kRawFromKeyDevice + 4);
  in.charge_air_temp = RawReal(kRawTemperatures);
  in.hydraulic_oil_temp = RawReal(kRawTemperatures + 4);
  in.coolant_temp = RawReal(kRawTemperatures + 8);
  in.outside_temp = RawReal(kRawTemperatures + 12);
  in.fan_reversal_key = RawBool(kRawFanReversalKey);
  in.weighing_equipment_2 = RawBool(kRawWeighingKeys);
  in.weighing_sum_button = RawBool(kRawWeighingKeys + 1);
  in.weighing_reset_button = RawBool(kRawWeighingKeys + 2);
  in.keyboard_key = RawInt(kRawKeyboardKey);
  in.display_value = RawInt(kRawDisplayValue);
  for (int i = 0; i < SA_DIGITAL_INPUTS; ++i) in.digital_input[i] = RawBool(kRawDigitalInputs + i);
  for (int i = 0; i < SA_ANALOG_INPUTS; ++i) in.analog[i] = RawReal(kRawAnalogInputs + 4 * i);
  in.drive_high_pressure = RawReal(kRawDriveHighPressure);
  in.motor_speed = RawReal(kRawMotorSpeed);
  in.engine_high_pressure = RawReal(kRawEngineHighPressure);
  in.pedal = RawReal(kRawDrivePedals);
  in.inch_pedal = RawReal(kRawDrivePedals + 4);
  in.hand_inch = RawReal(kRawHandInch);
  in.speed_request = RawReal(kRawSpeedRequest);
}

// ---- the phases, in the order of the cycle ----

void InputsAndSupervision(Context& c) {
  // The J1939 receive dispatch comes first, so every receiver holds this cycle's frames.
  opReadBuffer(CDCanLineEcu, 200, &c.can_reader);
  const kcg_bool done = c.can_reader.done;
  opRcvFuelECONOMY_PGNs(done, &c.rx_fuel_economy);
  opRcvDM1_PGNs(done, kcg_true, 0, &c.rx_dm1);
  opRcvTBShutdown_PGNs(done, &c.rx_shutdown);
  opRcvSCRSrvInfo2_PGNs(done, &c.rx_scr_service);
  EngineReceivers(c);
  ReadTaskCells(c.cells);
  ReadInputs(c.in);
  GuardRawInputs(c);
  ReadPersisted(c);
  LoadMomentSystemLink(c);
  for (int i = 0; i < 4; ++i) c.safety_answer[i] = SafetyCheck_safety_lib(RawInt(kRawSafetyKeys + 4 * i));
  // The one engine-running signal the fan control, the immobiliser and the cab functions share.
  OffDelay(c.in.engine_speed > 400.0f, CDSIMEngRunDelay, &c.engine_running);
  CabInputs(c);
  const kcg_bool supply_error = !(c.in.supply_voltage >= 0.0f && c.in.supply_voltage <= 51.0f) ||
                                InputFaulty(c.input_guard, kInSupplyVoltage);
  c.supply_voltage_byte = Conv_Err1Byte_jConv(c.in.supply_voltage, supply_error, 0.2f, 0.0f);
}

// Joystick steering with force feedback and safe drive: no operators exist for them.
void JoystickSteering(Context&) {}
// The park brake's holding check: its stamps (seconds of the controller's calendar clock) and pass
// counters live in the persistence map.
void ParkBrakeCheck(Context& c) {
  const RootInputs& in = c.in;
  outC_opSPBCheck_pkSafetyParkBrake_pkSPB_priv& k = c.safety.park_check;
  opSPBCheck_pkSafetyParkBrake_pkSPB_priv(
      in.drive_pressure, 0, 0.0f, in.park_check_arm, in.travel_speed, in.park_brake_closed, Stored(c, kSlotStampFwd),
      Stored(c, kSlotStampBwd), GetDateTime_QTX_Lib(), 0.0f, in.park_brake_release, in.travel_direction,
      Stored(c, kSlotCountFwd), Stored(c, kSlotCountBwd), c.we.lms_link.source_active,
      c.we.lms_link.selected, kcg_true, &k);
  WritePersisted(c, kSlotStampFwd, k.StampFwd);
  WritePersisted(c, kSlotStampBwd, k.StampBwd);
  WritePersisted(c, kSlotCountFwd, k.CountFwd);
  WritePersisted(c, kSlotCountBwd, k.CountBwd);
}

// The service brake valves, only while the machine's brake option input is set; without it the
// record stays as it was and the valves get neither enable nor current. The second request is the
// retained setting of the persistence map.
void ServiceBrakeValves(Context& c) {
  kcg_bool enable = kcg_false;
  kcg_real current[2] = {0.0f, 0.0f};
  if (c.in.service_brake_option) {
    const outC_opSBrkVlv_pkSBrkVlv& v = c.safety.brake_valves;
    opSBrkVlv_pkSBrkVlv(kcg_false, c.in.brake_request, 0.0f, 0, Stored(c, kSlotSecondBrakeRequest),
                        &c.safety.brake_valves);
    enable = v.BrakeVlvEnable;
    current[0] = v.BrakeVlv1Curr;
    current[1] = v.BrakeVlv2Curr;
  }
  ctl_rt::StoreU8(lzs_io_buffer + kRawBrakeValves, enable ? 1 : 0);
  for (int i = 0; i < 2; ++i) ctl_rt::StoreReal(lzs_io_buffer + kRawBrakeValves + 4 + 4 * i, current[i]);
}

// Safe drive has no operators of its own; the park brake's check and the service brake valves are
// the parts of it the machine has.
void SafeDrive(Context& c) {
  ParkBrakeCheck(c);
  ParkBrake(c);
  ServiceBrakeValves(c);
  // A person behind the machine locks the backward direction after its delay; the backing light
  // follows the travel speed and the selected direction.
  opDetSysTarvo_FNRFunctions(c.in.person_detected, &c.safety.person_lock);
  c.backing_light = opBackLight_FNRFunctions(c.in.travel_speed, c.in.travel_direction);
  ctl_rt::StoreU8(lzs_io_buffer + kRawBackwardLock, c.safety.person_lock.LockBackward ? 1 : 0);
  ctl_rt::StoreU8(lzs_io_buffer + kRawBackwardLock + 1, c.backing_light ? 1 : 0);
}

// A temperature that is not a plausible number counts as its sensor's fault.
kcg_bool TemperatureFault(const Context& c, GuardedInput sensor, kcg_real t) {
  return !(t >= -60.0f && t <= 250.0f) || InputFaulty(c.input_guard, sensor);
}
// A lift-cylinder pressure outside the sensor's range is its fault (code 1).
kcg_int PressureFault(const Context& c, GuardedInput sensor, kcg_real bar) {
  return bar >= -10.0f && bar <= 600.0f && !InputFaulty(c.input_guard, sensor) ? 0 : 1;
}

// The event task's trigger, found in the run-time's variables once.
uint8_t* g_event_trigger = nullptr;
bool g_event_trigger_looked_up = false;
void TriggerEventTask(kcg_bool request) {
  if (!g_event_trigger_looked_up) {
    g_event_trigger_looked_up = true;
    void* at = nullptr;
    uint32_t word = 0;
    if (ctl::CallCore<10>("MXTriggerEventTask", &at, &word) == 0) g_event_trigger = static_cast<uint8_t*>(at);
  }
  if (g_event_trigger != nullptr) *g_event_trigger = request ? 1 : 0;
}

// The payload weighing module in the working-equipment phase after the kinematics: the lift and
// bucket positions are this cycle's, the lift speed opEH's of the last cycle. Its stored column
// comes from the retained cells and goes back on change; the event task gets the evaluation
// request, value, command and equipment through its cells, and the trigger with the request. The
// loading statistics count each bucket the module adds.
void WeighingModule(Context& c) {
  const RootInputs& in = c.in;
  wght_module_in_t w{};
  ReadColumn(kWeighingFirstCell, kWeighingBoolWord, &c.weighing_stored);
  w.stored = c.weighing_stored;
  w.equipment_1 = !in.weighing_equipment_2;
  w.calibration_permitted = in.travel_speed > -0.5f && in.travel_speed < 0.5f;
  w.sensor_faults[0] = in.lift_sensor_state;
  w.sensor_faults[1] = in.bucket_sensor_state;
  w.sensor_faults[2] = PressureFault(c, kInLiftPiston, in.lift_piston);
  w.sensor_faults[3] = PressureFault(c, kInLiftRod, in.lift_rod);
  w.lift_command = in.lift_request;
  w.lift_position = c.we.geo.LHZ_percent;
  w.check_signal = in.bucket_request;
  w.bucket_position = c.we.geo.LKZ_percent;
  w.reset_button = in.weighing_reset_button;
  w.sum_button = in.weighing_sum_button;
  w.piston_pressure = in.lift_piston;
  w.rod_pressure = in.lift_rod;
  w.oil_temperature = in.hydraulic_oil_temp;
  w.temperature_fault = TemperatureFault(c, kInHydraulicOilTemp, in.hydraulic_oil_temp) ? 1 : 0;
  w.lift_speed = c.eh_out.lift_cyl_vel;
  w.end_stop_pressure = in.lift_piston;
  w.keyboard_key = in.keyboard_key;
  w.evaluation_accepted = c.cells.weighing_accepted;
  w.evaluation_counter = c.cells.weighing_counter;
  w.evaluated_payload = c.cells.latched_payload;
  w.evaluation_status = c.cells.weighing_status;
  w.display_key = in.display_key;
  w.display_value = in.display_value;
  w.loading_mode = c.weighing.module.out.loading_mode;  // the restored mode, fed back
  opWGHTModule(&w, &c.weighing.module);
  const wght_module_out_t& o = c.weighing.module.out;
  const kcg_bool added = o.stored.bucket_count > w.stored.bucket_count;
  WriteColumn(kWeighingFirstCell, kWeighingBoolWord, o.stored, &c.weighing_stored);

  ctl_rt::StoreU8(ctl_rt::CellAt(lzs_X_mem, 0, 94), o.evaluation_request ? 1 : 0);
  ctl_rt::StoreU32(ctl_rt::CellAt(lzs_D_mem, 0, 275), static_cast<uint32_t>(o.weighing_value));
  ctl_rt::StoreU32(ctl_rt::CellAt(lzs_D_mem, 0, 274), static_cast<uint32_t>(o.weighing_command));
  ctl_rt::StoreU32(ctl_rt::CellAt(lzs_D_mem, 2, 122), static_cast<uint32_t>(o.equipment_number));
  TriggerEventTask(o.evaluation_request);

  // The consumption counters the statistics relate the tonnes to are not on the machine's lines
  // the root reads; they stand at 0.
  wght_statistics_stored_t stats;
  ReadColumn(kStatisticsFirstCell, -1, &stats);
  opWGHTStatistics(&stats, in.display_key, added, o.stored.last_payload, o.state_code, 0, 0, 0, 0,
                   &c.weighing.statistics);
  WriteColumn(kStatisticsFirstCell, -1, c.weighing.statistics.sets, &stats);
}

void BasketAndCurrentSafety(Context& c);

// The valve adjustment on opEH's four currents (or the root's defaults): idle it passes them on,
// running it puts its step's ramp in place of that side's current. The strokes are this cycle's
// kinematics, the sensor states the angle sensors', the basket mode the one of the last cycle.
void ValveAdjustment(Context& c) {
  const RootInputs& in = c.in;
  inC_ValveAdjust_pkSafetyFunctions a{};
  a.request = c.cells.valve_adjust_request;
  a.basket_mode = c.basket_mode;
  a.lift_stroke = c.we.geo.LHZ_percent;
  a.tilt_stroke = c.we.geo.LKZ_percent;
  a.lift_request = in.lift_request;
  a.bucket_request = in.bucket_request;
  a.status[2] = in.lift_sensor_state;
  a.status[3] = in.bucket_sensor_state;
  a.temperature = in.hydraulic_oil_temp;
  a.enable = in.eh_enable;
  RootEhOutputs& o = c.eh_out;
  a.currents[0] = o.lift_up;
  a.currents[1] = o.lift_down;
  a.currents[2] = o.bucket_up;
  a.currents[3] = o.bucket_down;
  a.pass_through = in.eh_enable;
  ValveAdjust_pkSafetyFunctions(&a, &c.valve_adjustment.adjust);
  o.lift_up = c.valve_adjustment.adjust.currents[0];
  o.lift_down = c.valve_adjustment.adjust.currents[1];
  o.bucket_up = c.valve_adjustment.adjust.currents[2];
  o.bucket_down = c.valve_adjustment.adjust.currents[3];
}

// The angle-sensor evaluation of the lift-arm and bucket sensor pairs. The machine has one set of
// sensors: it stands for each of the evaluation's three sets, its fault bytes as set A's error
// flags and set C's validities. Adjustments run at standstill; the bucket pair's is requested by
// its switch and confirmed by the display key. Its angles and states feed the kinematics, opEH
// and every later user of the sensor states in this cycle.
// The sensor adjustments and what they teach are enabled only while the machine stands.
kcg_bool AdjustmentEnable(const RootInputs& in) { return in.travel_speed > -0.5f && in.travel_speed < 0.5f; }

void AngleSensors(Context& c) {
  RootInputs& in = c.in;
  const kcg_real set[4] = {in.lift_signal[0], in.lift_signal[1], in.bucket_signal[0], in.bucket_signal[1]};
  kcg_bool valid[4];
  for (int i = 0; i < 4; ++i) valid[i] = !in.sensor_fault[i];
  AngleSensorsWE_pkSIWE(set, in.sensor_fault, kcg_true, kcg_true, set, kcg_true, kcg_true, kcg_true, kcg_false,
                        in.bucket_adjust_request, AdjustmentEnable(in), set, valid, kcg_false, in.display_key,
                        &c.we.angle_sensors);
  in.lift_angle = c.we.angle_sensors.lift_angle;
  in.tilt_angle = c.we.angle_sensors.bucket_angle;
  in.lift_sensor_state = c.we.angle_sensors.lift_status;
  in.bucket_sensor_state = c.we.angle_sensors.status;
}

// The operator's switches of the working equipment from the key block; the display's set requests
// and the alternative sources are not on this machine. Ride control switches by the speeds of the
// parameter set.
void CommonFunctions(Context& c) {
  const kcg_bool* k = c.in.we_key;
  inC_opWE_CommonFunctions f{};
  f.e_key = k[kWeKeyE];
  f.e_level = k[kWeLevelE];
  f.enable_key = k[kWeKeyEnable];
  f.lock_hold = k[kWeKeyLockHold];
  f.lock_l35 = k[kWeKeyLockL35];
  f.lock_key = k[kWeKeyLock];
  f.ride_key = k[kWeKeyRideControl];
  f.g_level = k[kWeLevelG];
  f.g_key = k[kWeKeyG];
  f.lift_off_level = k[kWeLevelLiftOff];
  f.lift_off_key = k[kWeKeyLiftOff];
  f.carry_key = k[kWeKeyCarry];
  f.carry_release = k[kWeCarryRelease];
  f.special_key = k[kWeKeySpecial];
  f.ride_forward_on = CRWERideCtrlSpdForwOn;
  f.ride_forward_off = CRWERideCtrlSpdForwOff;
  f.ride_backward_on = CRWERideCtrlSpdBackwOn;
  f.ride_backward_off = CRWERideCtrlSpdBackwOff;
  opWE_CommonFunctions(&f, &c.we.common);
}

// Ride control by travel speed and the switched outputs, all blocked while the equipment is locked.
void SwitchedOutputs(Context& c) {
  const kcg_bool* k = c.in.we_key;
  const outC_opWE_CommonFunctions& f = c.we.common;
  inC_opAH a{};
  a.locked = f.lock;
  a.g_state = f.g_state;
  a.g_release = k[kWeReleaseG];
  a.monitored_key = k[kWeKeyMonitored];
  a.e_state = f.e_state;
  a.lift_off_state = f.lift_off_state;
  a.lift_off_release = k[kWeReleaseLiftOff];
  a.e_release = k[kWeKeyLock];
  a.ride_active = f.ride_active;
  a.travel_speed = c.in.travel_speed;
  a.ride_mode = f.ride_mode[0];
  opAH(&a, &c.we.switched);
}

// The telescopic boom: the load moment of the boom's load torque, filtered by travel speed, its
// sensing at fault with the lift-arm sensors or with a pressure of the load torque that is not a
// number; the operator's deactivation; the telescope operator on the mapped telescope request and
// opEH's requests of the last cycle.
void Telescope(Context& c) {
  const RootInputs& in = c.in;
  const RootInputGuard& g = c.input_guard;
  const bool pressure_fault = InputFaulty(g, kInLiftPiston) || InputFaulty(g, kInLiftRod) ||
                              InputFaulty(g, kInCompPiston) || InputFaulty(g, kInCompRod);
  c.lm_error = in.lift_sensor_state != 0 || pressure_fault ? 101 : 0;
  TeleLMFilt_pkSIWEFunctions(c.we.load_torque.utilisation, in.travel_speed, &c.we.lm_filter);
  const kcg_real tele_request = c.we.aux_map.tele_request;
  TeleLLMCDeactivated_pkSIWEFunctions(c.we.lm_filter.out, in.lm_deactivation_key, in.tele_indicator, in.lift_angle,
                                      c.lm_error, in.lift_request, tele_request, 0.0f, &c.we.lm_deactivation);
  opWETele(tele_request, c.we.aux_map.tele_state, kcg_false, c.lm_error, c.we.lm_filter.out, c.we.lm_filter.out,
           in.lift_request, in.lift_angle, in.tele_indicator, c.we.lm_deactivation.deactivated, in.engine_speed,
           c.eh_out.lift_valve_pct, c.eh_out.bucket_valve_pct, in.tilt_2, in.tilt_1, in.lift_rod, in.lift_piston,
           c.automation.retraction_active, &c.we.tele);
}

// The additional circuits 3 to 5, blocked by the lock, limited by the telescope's control-circuit
// limit (100 without telescope); the bucket return takes the linkage length and the bucket and
// lift-arm angles of this cycle's kinematics.
void AdditionalEquipment(Context& c) {
  const RootInputs& in = c.in;
  const outC_AddEquipMap_pkSIWEFunctions& m = c.we.aux_map;
  inC_opAddEquipment a{};
  a.block = c.we.common.lock;
  const kcg_real request[ADD_EQUIP_CIRCUITS] = {m.cc3_request, m.cc4_request, m.cc5_request};
  const kcg_int state[ADD_EQUIP_CIRCUITS] = {m.cc3_state, m.cc4_state, m.cc5_state};
  for (int i = 0; i < ADD_EQUIP_CIRCUITS; ++i) {
    a.request[i] = request[i];
    a.off[i] = state[i] != 0;
    a.speed_factor_a[i] = a.speed_factor_b[i] = 1.0f;
    a.limit_2[i] = kcg_true;
  }
  a.return_request = in.bucket_return_key;
  a.engine_speed = in.engine_speed;
  a.lift_request = c.eh_out.lift_valve_pct;
  a.bucket_request = c.eh_out.bucket_valve_pct;
  a.length = c.we.geo.F;
  a.angle_1 = c.we.geo.SW;
  a.angle_2 = in.lift_angle;
  a.limit = CXTeleEnable ? c.we.tele.cc_limit : 100.0f;
  opAddEquipment(&a, &c.we.circuits);
}

void WorkingEquipment(Context& c) {
  CommonFunctions(c);
  Joysticks(c);
  JoystickFixing(c);
  GuardAxisConsumers(c);
  TelescopeLength(c);
  AngleSensors(c);
  const RootInputs& in = c.in;
  // The end of a bucket-sensor adjustment run hands over, for one cycle, the lift-arm angles at the
  // tilt end positions: the kinematics teaches its two reference angles from them, still at
  // standstill.
  const outC_AngleSensorsWE_pkSIWE& s = c.we.angle_sensors;
  const kcg_bool adjust = s.adjust_angles_valid && AdjustmentEnable(in);
  opWE_Geo(in.lift_angle, in.tilt_angle, adjust, s.adjust_angle_1, s.adjust_angle_2, in.lift_piston, in.lift_rod,
           in.tilt_1, in.tilt_2, in.tele_length, &c.we.geo);
  // The load torque about the boom pivot exists only on the telescopic boom; its fork angle is the
  // kinematics' bucket angle, not the attachment angle the sensors measure.
  if (CDWEGeo_KinematicsType != 1 && CDWEGeo_KinematicsType != 2) {
    LoadTorque_geoTele(c.we.geo.LHZ, c.we.geo.LAGZ, in.tele_length, in.lift_piston, in.lift_rod, in.comp_piston,
                       in.comp_rod, in.lift_angle, c.we.geo.SW, in.lift_sensor_state, c.we.geo.LHZ_percent,
                       in.lift_request, &c.we.load_torque);
  }
  WeighingModule(c);
  AutomaticFunctions(c);
  Telescope(c);

  inC_opEH e{};
  e.LiftJoyReq = in.lift_request;
  e.BuckJoyReq = in.bucket_request;
  e.Gamma = in.lift_angle;
  e.RCEnable = c.we.common.ride_active;
  e.RCMode = c.we.save_positions.ride_mode;
  e.VXRCmdValid = c.we.lms_link.source_active;
  e.VXRCmd = c.we.lms_link.selected;
  e.EngSpd = in.engine_speed;
  e.BuckAggrFactUp = 1.0f;
  e.BuckAggrFactDn = 1.0f;
  // The kinematics' nine outputs in their order.
  e.LiftCylLen = c.we.geo.LHZ;
  e.LiftCylPos = c.we.geo.LHZ_percent;
  e.BuckAngle = c.we.geo.SW;
  e.BuckCylLen = c.we.geo.LKZ;
  e.BuckCylPos = c.we.geo.LKZ_percent;
  e.BuckCylPosEPD = c.we.geo.LKZ_percent_work;
  e.PivotHeight = c.we.geo.HSDP;
  e.FLength = c.we.geo.F;
  e.FPos = c.we.geo.F_percent;
  e.BuckSensState = in.bucket_sensor_state;
  e.GammaSensState = in.lift_sensor_state;
  e.LiftSpeedPercent = 100.0f;
  e.TravelSpd = in.travel_speed;
  e.LiftCylPress = in.lift_piston;
  e.BuckCylPress = in.tilt_1;
  // The telescope's limits on the telescopic machine; no limit on the others.
  if (CXTeleEnable) {
    e.TeleLiftDnLim = c.we.tele.lift_dn_limit;
    e.TeleLiftUpLim = c.we.tele.lift_up_limit;
    e.TeleBuckUpLim = c.we.tele.bucket_reduction;
    e.TeleBuckDnLim = c.we.tele.bucket_dn_limit;
  } else {
    e.TeleLiftDnLim = e.TeleLiftUpLim = e.TeleBuckUpLim = e.TeleBuckDnLim = 100.0f;
  }
  e.TeleLoadMoment = c.we.lm_filter.out;
  if (in.eh_enable) {
    opEH_step(&e, &c.we.eh);
    RootEhOutputs& o = c.eh_out;
    o.lift_up = c.we.eh.LiftUpCurr;
    o.lift_down = c.we.eh.LiftDnCurr;
    o.bucket_up = c.we.eh.BuckUpCurr;
    o.bucket_down = c.we.eh.BuckDnCurr;
    o.tank_preload = c.we.eh.TankPreloadCurr;
    o.ride_control = c.we.eh.RideCtrlReq;
    o.lift_valve_pct = c.we.eh.LiftValvePct;
    o.bucket_valve_pct = c.we.eh.BuckValvePct;
    o.lift_cyl_vel = c.we.eh.LiftCylVel;
    o.bucket_cyl_vel = c.we.eh.BuckCylVel;
    o.bucket_angle_vel = c.we.eh.BuckAngleVel;
    o.f_pos_vel = c.we.eh.FPosVel;
    o.epd_mode_lift_up = c.we.eh.EPDModeLiftUp;
    o.epd_mode_bucket_up = c.we.eh.EPDModeBuckUp;
    o.epd_mode_bucket_down = c.we.eh.EPDModeBuckDn;
  } else {
    c.eh_out = EhDefaults(e.EPDModeLiftUpIn, e.EPDModeBuckUpIn, e.EPDModeBuckDnIn);
  }
  AdditionalEquipment(c);
  SwitchedOutputs(c);
  ValveAdjustment(c);
  BasketAndCurrentSafety(c);
  TelescopeSafety(c);
}

// The basket's limitation, then the current safety by permitted direction: whatever opEH or the
// root put into the four currents (test currents too) leaves only through both.
void BasketAndCurrentSafety(Context& c) {
  const RootInputs& in = c.in;
  WB_Inputs b{};
  b.mode = c.basket_mode;
  b.lift_up = c.eh_out.lift_up;
  b.lift_down = c.eh_out.lift_down;
  b.bucket_up = c.eh_out.bucket_up;
  b.bucket_down = c.eh_out.bucket_down;
  b.enable = in.eh_enable;
  b.stop = in.basket_stop;
  b.lift_request = in.lift_request;
  b.bucket_request = in.bucket_request;
  b.position_a = in.basket_position_a;
  b.position_b = in.basket_position_b;
  b.selector_enabled = in.basket_selector_enabled;
  b.toggle = in.basket_toggle;
  b.lift_stroke = c.we.geo.LHZ_percent;
  b.tilt_stroke = c.we.geo.LKZ_percent;
  b.f_percent = c.we.geo.F_percent;
  b.angle_status = in.lift_sensor_state;
  b.block = in.basket_block;
  opSafety_WE_WorkingBasket(&b, &c.safety.basket);
  c.basket_mode = c.safety.basket.mode_out;

  // Outside basket operation a direction is permitted while both angle sensors are sound; a sensor's
  // range error or time-out withdraws it. In basket operation the basket's releases permit.
  const outC_opSafety_WE_WorkingBasket& w = c.safety.basket;
  const kcg_bool normal = w.mode_out == 0 && in.lift_sensor_state == 0 && in.bucket_sensor_state == 0;
  opSafety_WE_EH_Lift_pkSafety_WE_EH(in.lift_request, w.lift_up_curr, w.lift_down_curr, w.up_release, normal,
                                     w.down_release, normal, w.mode_out, &c.safety.lift_safety);
  opSafety_WE_EH_Bucket_pkSafety_WE_EH(in.bucket_request, w.bucket_up_curr, w.bucket_down_curr, w.up_release,
                                       w.down_release || normal, normal, w.mode_out, &c.safety.bucket_safety);
  c.valve_current[0] = c.safety.lift_safety.current_1;
  c.valve_current[1] = c.safety.lift_safety.current_2;
  c.valve_current[2] = c.safety.bucket_safety.current_1;
  c.valve_current[3] = c.safety.bucket_safety.current_2;
}

void OutputsAndDiagnosis(Context& c) {
  const RootEhOutputs& o = c.eh_out;
  ctl_rt::StoreReal(lzs_io_buffer + kRawLiftUpCurrent, c.valve_current[0]);
  ctl_rt::StoreReal(lzs_io_buffer + kRawLiftDownCurrent, c.valve_current[1]);
  ctl_rt::StoreReal(lzs_io_buffer + kRawBucketUpCurrent, c.valve_current[2]);
  ctl_rt::StoreReal(lzs_io_buffer + kRawBucketDownCurrent, c.valve_current[3]);
  ctl_rt::StoreReal(lzs_io_buffer + kRawTankPreloadCurrent, o.tank_preload);
  ctl_rt::StoreU8(lzs_io_buffer + kRawParkBrakeHold, c.safety.park_check.CheckHoldBrake ? 1 : 0);
  ctl_rt::StoreReal(lzs_io_buffer + kRawTeleCurrents, c.we.tele.curr_up);
  ctl_rt::StoreReal(lzs_io_buffer + kRawTeleCurrents + 4, c.we.tele.curr_dn);
  const outC_opAddEquipment& k = c.we.circuits;
  const kcg_real circuit[6] = {k.cc3_curr_a, k.cc3_curr_b, k.cc4_curr_a, k.cc4_curr_b, k.cc5_curr_a, k.cc5_curr_b};
  for (int i = 0; i < 6; ++i) ctl_rt::StoreReal(lzs_io_buffer + kRawCircuitCurrents + 4 * i, circuit[i]);
  StoreEquipmentAutomationOutputs(c);
  ctl_rt::StoreReal(lzs_io_buffer + kRawFanCurrent, c.climate.fan.current);
  ctl_rt::StoreU8(lzs_io_buffer + kRawFanReversingValve, c.climate.fan.reversing_valve ? 1 : 0);
  ctl_rt::StoreU8(lzs_io_buffer + kRawGreasePump, c.greasing.grease.pump ? 1 : 0);
  ctl_rt::StoreU8(lzs_io_buffer + kRawGreaseLamps, c.greasing.grease.lamp1 ? 1 : 0);
  ctl_rt::StoreU8(lzs_io_buffer + kRawGreaseLamps + 1, c.greasing.grease.lamp2 ? 1 : 0);
  ctl_rt::StoreU8(lzs_io_buffer + kRawGreaseLamps + 2, c.greasing.grease.lamp3 ? 1 : 0);
}

// The cooling fan; its reversal selection and interval are kept in the persistence map.
void FanControl(Context& c) {
  const RootInputs& in = c.in;
  const kcg_bool oil_fault = TemperatureFault(c, kInHydraulicOilTemp, in.hydraulic_oil_temp);
  opFanControl(Stored(c, kSlotFanReversal) != 0, Stored(c, kSlotFanInterval), in.charge_air_temp,
               InputFaulty(c.input_guard, kInChargeAirTemp), in.hydraulic_oil_temp, oil_fault, in.coolant_temp,
               TemperatureFault(c, kInCoolantTemp, in.coolant_temp), in.outside_temp,
               TemperatureFault(c, kInOutsideTemp, in.outside_temp), in.hydraulic_oil_temp, oil_fault, in.engine_speed,
               c.engine_running.out, in.fan_reversal_key, c.cab.compressor_running, DDActRegenMode > 0, kcg_false,
               kcg_false, 0, in.display_key, &c.climate.fan);
  WritePersisted(c, kSlotFanReversal, c.climate.fan.reversal_selected ? 1 : 0);
  WritePersisted(c, kSlotFanInterval, c.climate.fan.interval);
}

// The engine's groups, each supervised against its time-out on the run-time's millisecond clock.
void EngineCommunication(Context& c) {
  CabEngineAutoStop(c);
  const kcg_int now = ReadReal_ms_QTX_Lib();
  opFuelEconomyHandler_privECU(c.rx_fuel_economy.fuel_rate, now, c.rx_fuel_economy.received, &c.machine.engine_fuel);
  const outC_opRcvDM1_PGNs& d = c.rx_dm1;
  opDM1Handler_privECU(d.protect_lamp, d.amber_lamp, d.red_lamp, d.malfunction_lamp, now, d.received,
                       d.protect_flash, d.amber_flash, d.red_flash, d.malfunction_flash, &c.machine.engine_dm1);
  opTBHandlerHandler_privECU(c.rx_shutdown.byte_3, now, c.rx_shutdown.received, &c.machine.engine_shutdown);
  opATDSCRServiceInfo2_privECU(c.rx_scr_service.bytes_4_7_halved, c.rx_scr_service.bytes_0_3, now,
                               c.rx_scr_service.received, &c.machine.engine_scr);
  EngineState(c);
  FanControl(c);
}
// The machine data for the cab display and the telematics unit, its operating-time pairs kept in
// the persistence map.
void MachineData(Context& c) {
  const RootInputs& in = c.in;
  static_assert(kSlotOpTimeMsRows == OPTIME_PAIRS && kSlotOpTimeSecondsRows == OPTIME_PAIRS, "one slot a pair");
  const kcg_int* s = &c.persisted_int[kSlotOpTimeSeconds.index];
  const kcg_real* ms = &c.persisted_real[kSlotOpTimeMs.index];
  const kcg_bool running = c.engine_running.out;
  const kcg_bool idle = running && in.travel_speed < 0.5f && in.travel_speed > -0.5f && in.lift_request < 5.0f &&
                        in.lift_request > -5.0f && in.bucket_request < 5.0f && in.bucket_request > -5.0f;
  opMachineData(kcg_false, ms[0], s[0], ms[1], s[1], ms[2], s[2], ms[3], s[3], ms[4], s[4], ms[5], s[5], kcg_false,
                c.gps_parts[3], c.gps_parts[1], c.gps_parts[2], c.gps_parts[0], c.gps_parts[4], kcg_false, running,
                idle, in.display_key, kcg_false, kcg_false, kcg_true, in.fuel_level, &c.machine_data.data);
  for (int i = 0; i < OPTIME_PAIRS; ++i) {
    WritePersisted(c, kSlotOpTimeMs + i, c.machine_data.data.pairs[i].ms);
    WritePersisted(c, kSlotOpTimeSeconds + i, c.machine_data.data.pairs[i].s);
  }
  const outC_opMachineData& d = c.machine_data.data;
  const kcg_int parts[5] = {d.gps_part_1, d.gps_part_2, d.gps_part_3, d.gps_part_4, d.gps_counter};
  for (int i = 0; i < 5; ++i) c.gps_parts[i] = parts[i];
}

// The central greasing keeps its counters in the cells its own records name; they go in as the
// stored values and come back out, each written only when it changed. The continuous-test switch
// lets the pause run down with the machine standing.
void CentralGreasing(Context& c) {
  static constexpr kcg_int kCells[10] = {CENTRAL_GREASE_CELL_MODE,      CENTRAL_GREASE_CELL_REMAINING,
                                         CENTRAL_GREASE_CELL_COMPLETED, CENTRAL_GREASE_CELL_MANUAL,
                                         CENTRAL_GREASE_CELL_COUNTDOWN, CENTRAL_GREASE_CELL_PUMP_ON,
                                         CENTRAL_GREASE_CELL_FAULT,     CENTRAL_GREASE_CELL_LOW_LUBRICATIONS,
                                         CENTRAL_GREASE_CELL_LOW_LEVEL, CENTRAL_GREASE_CELL_TOTAL_LOW_LEVEL};
  const RootInputs& in = c.in;
  kcg_int stored[10];
  for (int i = 0; i < 10; ++i) stored[i] = RetainRead_Int_QTX_Lib(kCells[i]);
  const kcg_bool level_ok = RetainRead_Bool_QTX_Lib(CENTRAL_GREASE_CELL_LEVEL_OK);
  const kcg_bool running = c.engine_running.out;
  outC_opCentralGrease& g = c.greasing.grease;
  opCentralGrease(stored[0], stored[1], stored[2], stored[3], stored[4], stored[5], stored[6], kcg_false, stored[7],
                  stored[8], stored[9], level_ok, kcg_false, kcg_false, kcg_false, running, in.grease_level,
                  in.grease_tact, in.grease_key, in.display_key, c.machine_data.data.engine_hours_rounded,
                  CXContTestEnable, &g);
  const kcg_int out[10] = {g.mode,    g.remaining_pulses, g.completed, g.manual,          g.countdown,
                           g.pump_on_s, g.fault_s,        g.low_lubrications, g.low_level_s, g.total_low_level_s};
  for (int i = 0; i < 10; ++i)
    if (out[i] != stored[i]) RetainWrite_Int_QTX_Lib(kCells[i], out[i]);
  if (g.level_ok != level_ok) RetainWrite_Bool_QTX_Lib(CENTRAL_GREASE_CELL_LEVEL_OK, g.level_ok);
}

// The cab display: the values the root has for it today; the lamps the other cab functions will
// light join with them. The engine's lamps: charge (channel 0), oil pressure (channel 1), air
// filter (channel 18), over-speed (channel 2), fuel over-temperature (channel 4). Its module image
// goes to the display module's outputs.
void CabDisplay(Context& c) {
  const RootInputs& in = c.in;
  inC_opDisplayCAN d{};
  c.display_supply = {kcg_true, kcg_false};
  d.in1 = &c.display_supply;
  const outC_opEngineState& engine = c.engine.state;
  d.in7 = engine.charge_indication;
  d.in8 = engine.oil_pressure_low;
  d.in16 = engine.air_filter_restricted;
  d.in21 = engine.over_speed_warning || engine.over_speed;
  d.in24 = engine.fuel_over_temperature;
  d.in4 = static_cast<kcg_int>(in.engine_speed > 0.0f && in.engine_speed < 20000.0f ? in.engine_speed : 0.0f);
  d.in6 = c.machine_data.data.engine_hours_rounded;
  d.in48 = 100.0f;
  d.in70 = c.machine_data.data.fuel_percent;
  d.in71 = in.travel_speed < 0.0f ? -in.travel_speed : in.travel_speed;
  d.in85 = c.automation.ride_valve;
  opDisplayCAN(&d, &c.display.can);
  StoreMoncanImage_privDisplayCAN(&c.display.can.channels, lzs_io_buffer + kRawDisplayModule);
}

// The immobiliser with the key device's words of the CAN I/O module.
void Immobiliser(Context& c) {
  const RootInputs& in = c.in;
  opImmobilizer(in.immo_permit, in.key_device_index, in.key_device_byte, c.engine_running.out, in.immo_permit_2,
                in.immo_remove_all, &c.immobiliser.lock);
  ctl_rt::StoreU32(lzs_io_buffer + kRawToKeyDevice, static_cast<uint32_t>(c.immobiliser.lock.index_out));
  ctl_rt::StoreU32(lzs_io_buffer + kRawToKeyDevice + 4, static_cast<uint32_t>(c.immobiliser.lock.byte_out));
  ctl_rt::StoreU8(lzs_io_buffer + kRawImmobiliserState, c.immobiliser.lock.permit ? 1 : 0);
  ctl_rt::StoreU8(lzs_io_buffer + kRawImmobiliserState + 1, c.immobiliser.lock.accepted ? 1 : 0);
}

// The cab buzzer: the park brake check's failure is the continuous alarm the driver acknowledges;
// the weighing's step, zeroing and fault signals and the angle sensors' acknowledge and error
// signals are its five patterns.
void Buzzer(Context& c) {
  const wght_module_out_t& w = c.weighing.module.out;
  opBuzzer(c.safety.park_check.FailBrakeClosed, w.buzzer_step, w.buzzer_zeroing, w.buzzer_fault,
           c.we.angle_sensors.ack_signal, c.we.angle_sensors.error_signal, c.in.buzzer_acknowledge, &c.greasing.buzzer);
  ctl_rt::StoreU8(lzs_io_buffer + kRawBuzzer, c.greasing.buzzer.buzzer ? 1 : 0);
}

void CabAndDisplay(Context& c) {
  Immobiliser(c);
  MachineData(c);
  CentralGreasing(c);
  CabFunctions(c);
  Buzzer(c);
  CabDisplay(c);
}

// Each request is handled in exactly one cycle: a write or a read only in its new request's cycle.
void ServiceAccess(Context& c) {
  opSARcvMsg_privSA(c.can_reader.done, &c.sa.receive);
  opMachClassCheck_privSA(CDmachinSpecType, &c.sa.class_check);
  const outC_opSARcvMsg_privSA& r = c.sa.receive;
  c.stored_operating_time_s = Stored(c, kSlotOpTimeSeconds);
  if (r.write && r.new_request) {
    inC_opPoke_privSA in{};
    in.did = r.did;
    for (int i = 0; i < 8; ++i) in.data[i] = r.data[i];
    in.frame_length = r.length;
    in.source_address = r.source_address;
    in.stored_operating_time_s = c.stored_operating_time_s;
    in.adjust_enable = c.drive.adjust_enable;
    // The options' last field is the force-feedback joystick's where the machine has one.
    in.force_fb_selected = CXJSForceFbEnable != 0 ? kcg_true : kcg_false;
    // The fan's current at full speed is adjusted with the engine (and so the fan) running, and
    // not while a reversal sequence sets the fan's current itself.
    in.fan_adjust_permitted = c.engine_running.out;
    in.fan_adjust_blocked = c.climate.fan.dominant == 1 ? kcg_true : kcg_false;
    opPoke_privSA(&in, &c.sa.poke);
    if (c.sa.poke.operating_time_s != 0 && c.sa.poke.operating_time_s != c.stored_operating_time_s) {
      // The service tool set the operating hours: the engine's pair starts on the whole second.
      WritePersisted(c, kSlotOpTimeSeconds, c.sa.poke.operating_time_s);
      WritePersisted(c, kSlotOpTimeMs, 0.0f);
    }
  }
  if (r.read && r.new_request) {
    inC_opPeek_privSA in{};
    in.did = r.did;
    in.boot_identification = c.cells.boot_identification;
    in.boot_index = c.cells.boot_identification_index;
    in.supply_voltage = c.in.supply_voltage;
    for (int i = 0; i < SA_DIGITAL_INPUTS; ++i) in.digital_input[i] = c.in.digital_input[i];
    for (int i = 0; i < SA_ANALOG_INPUTS; ++i) in.analog[i] = c.in.analog[i];
    for (int i = 0; i < 4; ++i) in.proportional[i] = c.valve_current[i];
    in.proportional[4] = c.eh_out.tank_preload;
    // The switched outputs the root drives; the others read as off until their functions join.
    const kcg_bool switched[] = {c.automation.ride_valve, c.greasing.grease.pump,  c.safety.park_check.CheckHoldBrake,
                                 c.greasing.grease.lamp1, c.greasing.grease.lamp2, c.greasing.grease.lamp3};
    int n = 0;
    for (kcg_bool on : switched) in.output_state[n++] = opDigOut_privSA(on, 0);
    in.output_state[n] = opDigOutReal_privSA(c.eh_out.tank_preload, 0);
    for (int i = 0; i < 4; ++i) in.adjust_status[i] = c.drive.adjust_running[i];
    in.pedal_position = c.drive.in.pedal;
    in.operating_hours = c.stored_operating_time_s / 3600;
    opPeek_privSA(&in, &c.sa.peek);
  }
}

}  // namespace

void Cycle() {
  Context& c = Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel;
  if (c.init) {
    CheckStoredRecords(c);
    c.init = kcg_false;
  }
  InputsAndSupervision(c);
  TravelDrive(c);
  JoystickSteering(c);
  ClutchAndEngineStatusSends(c);
  SafeDrive(c);
  WorkingEquipment(c);
  OutputsAndDiagnosis(c);
  EngineCommunication(c);
  CabAndDisplay(c);
  ServiceAccess(c);
  ++c.cycle;
}

void Reset() {
  Context& c = Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel;
  std::memset(static_cast<void*>(&c), 0, sizeof c);
  c.init = kcg_true;
  InputGuardReset(c.input_guard);
  Start(&c.can_reader, opReadBuffer_init, opReadBuffer_reset);
  Start(&c.rx_fuel_economy, opRcvFuelECONOMY_init_PGNs, opRcvFuelECONOMY_reset_PGNs);
  Start(&c.rx_dm1, opRcvDM1_init_PGNs, opRcvDM1_reset_PGNs);
  Start(&c.rx_shutdown, opRcvTBShutdown_init_PGNs, opRcvTBShutdown_reset_PGNs);
  Start(&c.rx_scr_service, opRcvSCRSrvInfo2_init_PGNs, opRcvSCRSrvInfo2_reset_PGNs);
  EngineReset(c.engine);
  TravelDriveReset(c.drive);
  DriveSendsReset(c.drive_sends);
  ParkBrakeReset(c.park_brake);
  ctl_safety::Start(c.safety);
  ctl_machine::Start(c.machine);
  ctl_working_equipment::Start(c.we);
  // Before the first cycle the ride-control mode is the lowest and the bucket return off, as the
  // position saving's fed-back inputs start.
  c.we.save_positions.ride_mode = 0;
  c.we.save_positions.bucket_return = kcg_false;
  ctl_weighing::Start(c.weighing);
  g_event_trigger = nullptr;
  g_event_trigger_looked_up = false;
  EquipmentAutomationReset(c.automation);
  c.eh_out = EhDefaults(0, 0, 0);
  ctl_valve_adjustment::Start(c.valve_adjustment);
  ctl_machine_data::Start(c.machine_data);
  ctl_greasing::Start(c.greasing);
  Start(&c.engine_running, OffDelay_init, OffDelay_reset);
  ctl_immobiliser::Start(c.immobiliser);
  ctl_climate::Start(c.climate);
  ctl_display::Start(c.display);
  CabReset(c.cab);
  ctl_analysis::Start(c.analysis);
  ctl_service_access::Start(c.sa);
}

}  // namespace ctl_root

extern "C" {
void QTXlink_SCADE0_QTXIntegration_Toplevel(void) { ctl_root::Cycle(); }
void QTXlink_SCADE0_reset_QTXIntegration_Toplevel(void) { ctl_root::Reset(); }
}
