// Outside input through the weighing operators: sensor reals (NaN, infinities, 1e30 among them),
// display keys and entered values, stored values, parameters and curve sets as retain memory may
// hold them, through the main task's operators and the event task's evaluation, called directly
// and through the event task's root on its cells. Each 48 bytes of
// input are one cycle (four reals, six ints, 64 flags); the first cycle's values also set the
// weighing parameters. Nothing may fault (the sanitizers watch); outputs stay in their domains,
// and the statistics' sums and counts never wrap.
// Needs an active host run-time; false when an output left its domain.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ctl/iec_memory.h"
#include "ctl/parameters.h"
#include "ctl/task_frame.h"
#include "fuzz_cycles.h"
#include "weighing/weighing_operators.h"

namespace weighing_fuzz {

struct Records {
  outC_opCalcEstimation_WGHTAlgorithm estimation;
  outC_opWGHTDumpCond_WGHTAlgorithm dump;
  outC_opWGHTCalibrate_WGHTAlgorithm calibration;
  outC_WGHTAdjustEquipment_WGHTFunc equipment;
  outC_WGHTLoadAssistSM_WGHTFunc assistant;
  outC_opWGHTStatistics statistics;
  outC_opWGHTAlgEvent event;
  kcg_tag_tWGHTCurve_WGHTCalc curves[WGHT_CURVES];
  wght_statistics_stored_t stored;
  kcg_int root_command;  // the command of the root's last activation that ran the evaluation
};

inline void SetParameters(const machine_fuzz::Cycle& c) {
  CRWGHTAlgInputFltAlpha_WGHTAlgorithm = c.f[0];
  CRWGHTEstForceMaxDiff_WGHTAlgorithm = c.f[1];
  CRWGHTAlgLiftAngleDelta_WGHTAlgorithm = c.f[2];
  CRWGHTCC3DumpDetISumThr_WGHTAlgorithm = c.f[3];
  DRWGHTLA_PT3FiltBar = c.bit(0) ? c.f[3] : 0.5f;
  CRWGHTAlgLiftCylPercMin_WGHTAlgorithm = c.bit(1) ? c.f[2] : 10.0f;
  CRWGHTAlgLiftCylPercMax_WGHTAlgorithm = c.bit(2) ? c.f[1] : 90.0f;
  CRWGHTCalLiftCylPercMin_WGHTAlgorithm = c.bit(3) ? c.f[0] : 20.0f;
  CRWGHTCalLiftCylPercMax_WGHTAlgorithm = 70.0f;
  CRWGHTEstLiftAngleSigMin_WGHTAlgorithm = 20.0f;
  CRWGHTEstLiftAngleSigMax_WGHTAlgorithm = 90.0f;
  CRWGHTAlgBucketCylLenMin_WGHTAlgorithm = 80.0f;
  CDWGHTBuckNormFact = c.i[0];
  CDWGHTCC3DumpDetMode_WGHTAlgorithm = c.i[1];
  CXEHLFDGeoCondition = c.bit(4);
}

inline bool RunWeighingOperators(ctl_host::HostRuntime& rt, const uint8_t* data, size_t size) {
  static auto r = std::make_unique<Records>();
  Records& s = *r;
  opCalcEstimation_init_WGHTAlgorithm(&s.estimation);
  opWGHTDumpCond_init_WGHTAlgorithm(&s.dump);
  opWGHTCalibrate_init_WGHTAlgorithm(&s.calibration);
  WGHTAdjustEquipment_init_WGHTFunc(&s.equipment);
  WGHTLoadAssistSM_init_WGHTFunc(&s.assistant);
  opWGHTStatistics_init(&s.statistics);
  opWGHTAlgEvent_init(&s.event);
  QTXlink_SCADE2_reset_QTXIntegration_Toplevel();
  s.root_command = 0;
  std::memset(s.curves, 0, sizeof s.curves);
  std::memset(&s.stored, 0, sizeof s.stored);
  machine_fuzz::ProgramCycleTime(rt, data, size);
  bool ok = true;
  for (size_t at = 1, n = 0; at + machine_fuzz::kCycleBytes <= size; at += machine_fuzz::kCycleBytes, ++n) {
    const machine_fuzz::Cycle c = machine_fuzz::ReadCycle(data + at);
    if (n == 0) SetParameters(c);
    // A curve of the set takes this cycle's values: the identifier from the flags, so that an
    // equipment has curves often enough to be weighed.
    kcg_tag_tWGHTCurve_WGHTCalc& curve = s.curves[n % WGHT_CURVES];
    curve = {static_cast<kcg_int>((c.flags >> 8) & 3), c.bit(10) ? WGHT_SPEED_CURVE_VALUE : c.i[5], c.f[0], c.f[1],
             c.f[2]};

    const kcg_int command = c.bit(11) ? c.i[2] : static_cast<kcg_int>((c.flags >> 12) & 0x1FF);
    opCalcEstimation_WGHTAlgorithm(command, c.f[0], c.f[1], c.f[2], c.f[3], c.f[0] + c.f[3], c.f[2] - c.f[1],
                                   c.f[1] * c.f[2], c.bit(21), 30.0f, 70.0f, &s.estimation);
    const outC_opCalcEstimation_WGHTAlgorithm& e = s.estimation;
    ok = ok && e.estimate % 50 == 0 && e.held_estimate % 50 == 0 && e.step_code >= 0 && e.step_code <= 8;
    ok = ok && e.sub_state >= 0 && e.sub_state <= 5 && !(e.recording_possible && e.restart);

    opWGHTDumpCond_WGHTAlgorithm(c.f[3], c.f[2], c.i[3], e.estimate_valid, c.i[4], c.bit(22), &s.dump);
    ok = ok && !(s.dump.integral > 100000.0f) && !(s.dump.integral < -100000.0f);

    opWGHTCalibrate_WGHTAlgorithm(c.i[4], c.i[5], c.bit(23) ? c.i[1] : 0x1910 + static_cast<kcg_int>((c.flags >> 24) & 0x3F),
                                  c.i[3], e.step_code, c.bit(30), c.bit(31), c.bit(32), c.i[2],
                                  c.bit(33) ? 100 : c.i[0], &s.calibration);
    ok = ok && s.calibration.state >= 0 && s.calibration.state <= 9;
    ok = ok && s.calibration.step >= 0;

    WGHTAdjustEquipment_WGHTFunc(c.f[1], c.f[2], c.i[0], c.bit(34) ? 0x6720 + static_cast<kcg_int>(n % 4) : c.i[1],
                                 c.i[2], &s.equipment);
    ok = ok && s.equipment.nominal >= 1 && s.equipment.nominal <= 99999;

    WGHTLoadAssistSM_WGHTFunc(c.i[0], c.i[1], c.i[2], c.i[3], c.i[4] % 8, c.i[5], c.bit(35), c.i[4] % 5, c.bit(36),
                              &s.assistant);
    // Some load still missing: at least one more bucket than already weighed, however far away.
    const bool missing = !c.bit(35) && static_cast<int64_t>(c.i[0]) - c.i[1] > 0;
    ok = ok && (!missing || c.i[5] < 0 || s.assistant.buckets_total > c.i[5] || s.assistant.buckets_total == INT32_MAX);

    const wght_statistics_stored_t before = s.stored;
    const bool reset_key = c.bit(37), add = c.bit(38);
    const kcg_int weight = c.i[3];
    opWGHTStatistics(&s.stored, reset_key ? WGHT_KEY_STATISTICS_RESET : 0, add, weight, c.i[4] % 8, c.i[0], c.i[1],
                     c.i[2], c.i[5], &s.statistics);
    s.stored = s.statistics.sets;
    ok = ok && s.stored.life_kilograms > -1000 && s.stored.life_kilograms < 1000;
    // Sums and counts saturate: a bucket never moves a sum against its weight's sign, nor a count
    // below its last value (the current set only without its reset key, the since-start-up set
    // after its first cycle).
    const auto along = [&](kcg_int now, kcg_int was) {
      return !add ? now == was : (weight >= 0 ? now >= was : now <= was);
    };
    ok = ok && s.stored.life_buckets >= before.life_buckets && along(s.stored.life_tonnes, before.life_tonnes);
    ok = ok && (reset_key || (s.stored.current_buckets >= before.current_buckets &&
                              along(s.stored.current_kilograms, before.current_kilograms)));
    ok = ok && (n == 0 || (s.stored.start_buckets >= before.start_buckets &&
                           along(s.stored.start_kilograms, before.start_kilograms)));
    const outC_opWGHTStatistics& st = s.statistics;
    for (const kcg_real v :
         {st.current_tonnes, st.current_consumed_1, st.current_consumed_2, st.current_tonnes_per_unit, st.start_tonnes,
          st.start_consumed_1, st.start_consumed_2, st.start_tonnes_per_unit, st.life_tonnes_real, st.life_consumed_1,
          st.life_consumed_2, st.life_tonnes_per_unit})
      ok = ok && std::isfinite(v);

    kcg_int payload = 0, counter = 0, status = 0;
    kcg_bool accepted = kcg_false;
    kcg_tag_tWGHTCurve_WGHTCalc out[WGHT_CURVES];
    if (c.bit(39) || e.evaluation_request) {
      const kcg_int event_command = c.bit(40) ? s.calibration.shown_command : command;
      opWGHTAlgEvent(kcg_true, 0, c.f[1], c.f[2], static_cast<kcg_int>((c.flags >> 41) & 3), s.curves,
                     e.evaluation_request, 0, event_command, c.i[3], &payload, &counter, &accepted, &status, out,
                     &s.event);
      ok = ok && (!accepted || payload % 50 == 0 || event_command >= 10);
      if (event_command == 300 && accepted) std::memcpy(s.curves, out, sizeof out);
    }
    if (c.bit(43) || e.evaluation_request) {
      // The event task's root on its cells: the curves as retained words, the limits, the
      // equipment, the request, command and value; one activation; its answer in its cells.
      ctl_host::IecMemory& m = rt.Memory();
      for (int k = 0; k < WGHT_CURVES; ++k) {
        const kcg_tag_tWGHTCurve_WGHTCalc& curve = s.curves[k];
        const uint16_t cell = static_cast<uint16_t>(2045 - 5 * k);
        ST_M_T3(cell, curve.identifier);
        ST_M_T3(static_cast<uint16_t>(cell - 1), curve.weight);
        ST_M_R3(static_cast<uint16_t>(cell - 2), curve.coefficient_0);
        ST_M_R3(static_cast<uint16_t>(cell - 3), curve.coefficient_1);
        ST_M_R3(static_cast<uint16_t>(cell - 4), curve.coefficient_2);
      }
      m.WriteReal(ctl_host::Area::D, 1, 459, c.f[1]);
      m.WriteReal(ctl_host::Area::D, 1, 460, c.f[2]);
      const kcg_int equipment = static_cast<kcg_int>((c.flags >> 41) & 3);
      ST_M_T3(122, equipment);
      const kcg_int root_command = c.bit(44) ? c.i[2] : s.calibration.shown_command;
      const bool request = c.bit(45) || e.evaluation_request;
      m.WriteByte(ctl_host::Area::X, 0, 94, request);
      m.WriteInt(ctl_host::Area::D, 0, 274, root_command);
      m.WriteInt(ctl_host::Area::D, 0, 275, c.i[3]);
      QTXlink_SCADE2_QTXIntegration_Toplevel();
      if (root_command > 0 || (request && CheckWghtCurves_WGHTAlgorithm_Helpers(equipment, s.curves)))
        s.root_command = root_command;
      // A weighed payload is a multiple of 50; only a check lift's stays unrounded.
      const bool root_accepted = m.ReadByte(ctl_host::Area::X, 0, 93) != 0;
      ok = ok && (!root_accepted || m.ReadInt(ctl_host::Area::D, 0, 143) % 50 == 0 || s.root_command >= 10);
    }
    if (!ok) break;
  }
  pGlobWghtCalc = nullptr;
  return ok;
}

}  // namespace weighing_fuzz
