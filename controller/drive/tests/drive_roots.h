// Roots of the drive tests: the operators wired as the machine's root wires them (states fed back,
// influences into the clutch current setter's override, results stored as correction values), on
// the drive plant or on scripted signals.
#pragma once

#include <string>

#include "drive/clutch_adjust.h"
#include "drive/clutch_couple.h"
#include "drive_plant.h"
#include "platform/qtx_values.h"
#include "root_player.h"

namespace drive_test {

using machine_testing::Load;
using machine_testing::RootPlayer;

inline float Applied(const kcg_tag_tDemandInfluence& influence, float own) {
  return influence.active ? influence.value : own;
}

// Correction cells the root keeps the service results in.
constexpr int kFillPointCell = 2001;

// The fill-point adjustment on the plant: start condition, sequencer and release stage, the
// clutch current setter with the adjusted current as its override, the applied currents and the
// engine demand fed back in the next cycle.
struct AdjustRoot {
  outC_opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch start;
  outC_opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch seq;
  outC_opClutchSetCur_privDrive_pkDrive2p1_pkClutch setter;
  outC_RisingEdge_digital found_edge;
  drive_testing::DrivePlant plant;
  kcg_tag_tAdjClutchState state = ADJ_CLUTCH_IDLE;
  kcg_int clutch_ma = 0;
  float pump_ma = 0, motor_ma = 0;
  kcg_bool switching = kcg_false;
  float idle_rpm = 800;

  RootPlayer::Root Make() {
    return {[this] {
              Load(&start, opAdjustClutchStartCondition_init_privDrive_pkDrive2p1_pkClutch,
                   opAdjustClutchStartCondition_reset_privDrive_pkDrive2p1_pkClutch);
              Load(&seq, opAdjustClutchProcess_init_privDrive_pkDrive2p1_pkClutch,
                   opAdjustClutchProcess_reset_privDrive_pkDrive2p1_pkClutch);
              Load(&setter, opClutchSetCur_init_privDrive_pkDrive2p1_pkClutch,
                   opClutchSetCur_reset_privDrive_pkDrive2p1_pkClutch);
              Load(&found_edge, RisingEdge_init_digital, RisingEdge_reset_digital);
              state = ADJ_CLUTCH_IDLE;
              clutch_ma = 0;
              pump_ma = motor_ma = 0;
              switching = kcg_false;
            },
            [this](RootPlayer& p) { Cycle(p); }};
  }

  void Cycle(RootPlayer& p) {
    const float oil = p.InReal("oil");
    opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch(
        p.InBool("req"), kcg_false, kcg_true, plant.engine_speed > 500.0f, oil, plant.machine_speed,
        kcg_false, 50.0f, &start);
    opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch(state, plant.high_pressure, start.permitted, start.abort,
                                                        pump_ma, motor_ma, static_cast<float>(clutch_ma),
                                                        switching, plant.engine_speed, 0, 0, 0, &seq);
    state = seq.state;
    kcg_tag_tDemandInfluence pump, motor, engine;
    kcg_bool flag_1 = 0, flag_2 = 0;
    opAdjustClutchAbort_privDrive_pkDrive2p1_pkClutch(seq.preparing_or_adjusting, &seq.pump, &seq.motor, &seq.engine,
                                                      seq.found, seq.preparing_or_adjusting, &flag_1, &pump, &motor,
                                                      &engine, &flag_2);
    opClutchSetCur_privDrive_pkDrive2p1_pkClutch(COUPLE_NOT_COUPLED, plant.machine_speed, clutch_ma, 0, 0, 0,
                                                 seq.active, seq.clutch_current, &setter);
    clutch_ma = setter.current;
    pump_ma = Applied(pump, 0.0f);
    motor_ma = Applied(motor, 0.0f);
    switching = flag_2;
    RisingEdge_digital(seq.found, &found_edge);
    if (found_edge.out) CorrWrite_Real_QTX_Lib(kFillPointCell, static_cast<float>(clutch_ma), kcg_true);
    drive_testing::PlantInputs in;
    in.clutch_ma = static_cast<float>(clutch_ma);
    in.pump_ma = pump_ma;
    in.motor_ma = motor_ma;
    in.engine_demand_rpm = Applied(engine, idle_rpm);
    plant.Step(in, GetCycleTimeMs());
    p.Record("state", state);
    p.Record("step", seq.step);
    p.Record("mA", clutch_ma);
    p.Record("hp", plant.high_pressure);
    p.Record("base", seq.core.baseline);
    p.Record("found", seq.found != 0);
    p.Record("failed", seq.failed != 0);
    p.Record("abort", start.abort != 0);
  }
};

}  // namespace drive_test
