// Roots of the central greasing and buzzer tests: each wires its operator as the machine's root
// does. The greasing's eleven counters live in retained cells; the pump peer answers the pump
// output of the last cycle with its tact and level switch; machine running, blocking, the
// continuous test, the grease key, the display key and the external start come from the script.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "grease_pump_peer.h"
#include "machine/central_grease_records.h"
#include "machine/opBuzzer.h"
#include "machine/opCentralGrease.h"
#include "platform/qtx_values.h"
#include "root_player.h"

namespace greasing_test {

using machine_testing::BuzzerListener;
using machine_testing::GreasePump;
using machine_testing::Load;
using machine_testing::RootPlayer;

// The stored counters in the order of the operator's inputs 1-7, 9-11 (D area) and 12 (X area).
constexpr int kIntCells[10] = {CENTRAL_GREASE_CELL_MODE,      CENTRAL_GREASE_CELL_REMAINING,
                               CENTRAL_GREASE_CELL_COMPLETED, CENTRAL_GREASE_CELL_MANUAL,
                               CENTRAL_GREASE_CELL_COUNTDOWN, CENTRAL_GREASE_CELL_PUMP_ON,
                               CENTRAL_GREASE_CELL_FAULT,     CENTRAL_GREASE_CELL_LOW_LUBRICATIONS,
                               CENTRAL_GREASE_CELL_LOW_LEVEL, CENTRAL_GREASE_CELL_TOTAL_LOW_LEVEL};

struct Stored {
  int32_t mode = 1, remaining = 0, completed = 0, manual = 0, countdown = 0, pump_on = 0, fault = 0,
          low_lubrications = 0, low_level = 0, total_low_level = 0;
  bool level_ok = true;
  void Write() const {
    const int32_t v[10] = {mode, remaining, completed, manual, countdown, pump_on, fault, low_lubrications, low_level,
                           total_low_level};
    for (int i = 0; i < 10; ++i) RetainWrite_Int_QTX_Lib(kIntCells[i], v[i]);
    RetainWrite_Bool_QTX_Lib(CENTRAL_GREASE_CELL_LEVEL_OK, level_ok);
  }
  static Stored Read() {
    int32_t v[10];
    for (int i = 0; i < 10; ++i) v[i] = RetainRead_Int_QTX_Lib(kIntCells[i]);
    Stored s;
    s.mode = v[0], s.remaining = v[1], s.completed = v[2], s.manual = v[3], s.countdown = v[4], s.pump_on = v[5];
    s.fault = v[6], s.low_lubrications = v[7], s.low_level = v[8], s.total_low_level = v[9];
    s.level_ok = RetainRead_Bool_QTX_Lib(CENTRAL_GREASE_CELL_LEVEL_OK) != 0;
    return s;
  }
};

// Columns: mode, rem (remaining pulses), done (completed), man (manual), cd (countdown), pon
// (pump-on s), flt (fault s), lub, lowl (lubrications on low level), lows, tot (low-level s),
// ok (level OK), pump, lamps ("123" digits of the lit lamps, "-" none), err, min (cycle time in
// minutes), en (enabled buttons), tact and sw (the peer's inputs).
struct GreaseRoot {
  outC_opCentralGrease op;
  GreasePump pump;
  bool check_records = false;  // the start-up check on every load
  kcg_int refused = 0;
  bool record_all = true;  // else only pump, lub and cd

  explicit GreaseRoot(const GreasePump::Config& config = {}) : pump(config) {}

  RootPlayer::Root Make() {
    return {[this] {
              if (check_records) refused = CentralGreaseRecordsCheck();
              Load(&op, opCentralGrease_init, opCentralGrease_reset);
            },
            [this](RootPlayer& p) { Cycle(p); }};
  }

  void Cycle(RootPlayer& p) {
    const Stored s = Stored::Read();
    // The level switch follows the tank unless the script sets "level" (1 OK, -1 low).
    const bool scripted_level = p.script().At("level", p.cycle()) != 0.0;
    const bool level = scripted_level ? p.script().At("level", p.cycle()) > 0.0 : pump.level_ok();
    const int32_t tact = pump.tact();
    opCentralGrease(s.mode, s.remaining, s.completed, s.manual, s.countdown, s.pump_on, s.fault,
                    Flag(p, "start"), s.low_lubrications, s.low_level, s.total_low_level, s.level_ok,
                    Flag(p, "fault"), Flag(p, "block"), Flag(p, "block2"), Flag(p, "run"), level, tact,
                    Flag(p, "gkey"), Int(p, "key"), Int(p, "hours"), Flag(p, "test"), &op);
    const int32_t out[10] = {op.mode,      op.remaining_pulses, op.completed,        op.manual,
                             op.countdown, op.pump_on_s,        op.fault_s,          op.low_lubrications,
                             op.low_level_s, op.total_low_level_s};
    for (int i = 0; i < 10; ++i) RetainWrite_Int_QTX_Lib(kIntCells[i], out[i]);
    RetainWrite_Bool_QTX_Lib(CENTRAL_GREASE_CELL_LEVEL_OK, op.level_ok);
    pump.Step(op.pump != 0, cycle_ms);
    p.Record("pump", op.pump != 0);
    p.Record("lub", op.lubricating != 0);
    p.Record("cd", op.countdown);
    if (!record_all) return;
    p.Record("mode", op.mode);
    p.Record("rem", op.remaining_pulses);
    p.Record("done", op.completed);
    p.Record("man", op.manual);
    p.Record("pon", op.pump_on_s);
    p.Record("flt", op.fault_s);
    p.Record("lowl", op.low_lubrications);
    p.Record("lows", op.low_level_s);
    p.Record("tot", op.total_low_level_s);
    p.Record("ok", op.level_ok != 0);
    std::string lamps = std::string(op.lamp1 ? "1" : "") + (op.lamp2 ? "2" : "") + (op.lamp3 ? "3" : "");
    p.Record("lamps", lamps.empty() ? std::string("-") : lamps);
    p.Record("err", op.error != 0);
    p.Record("min", op.cycle_time_min);
    std::string enabled =
        std::string(op.button1_enabled ? "1" : "") + (op.button2_enabled ? "2" : "") + (op.button3_enabled ? "3" : "");
    p.Record("en", enabled.empty() ? std::string("-") : enabled);
    p.Record("tact", tact);
    p.Record("sw", level);
  }

  int32_t cycle_ms = 15;

 private:
  static kcg_bool Flag(RootPlayer& p, const char* name) { return p.script().At(name, p.cycle()) != 0.0; }
  static kcg_int Int(RootPlayer& p, const char* name) {
    return static_cast<kcg_int>(p.script().At(name, p.cycle()));
  }
};

using Parameters = std::vector<std::pair<const char*, double>>;

// A machine's parameters at 100 ms cycles (unless told otherwise); a case's own parameters follow and win.
inline void Prepare(RootPlayer& q, GreaseRoot& r, const Parameters& own = {}, int32_t cycle_ms = 100) {
  r.cycle_ms = cycle_ms;
  q.SetCycleMs(cycle_ms);
  const Parameters defaults = {
      {"CXCentralGrease", 1},         {"CXCentrGrTimeMode", 0},         {"CXCentrGrFixMode", 0},
      {"CXCentrGrTactInpDigitalFE", 0}, {"CDCentrGrTimeMode2", 1800},   {"CDCentrGrTimeModeTCycle", 600},
      {"CDCentrGrTimeModeTOn", 30},   {"CDCentrGrPulsesPerCycle", 3},   {"CDCentrGrLevelOKDelay", 2000},
      {"CDCentrGrDelay4TactErr", 20}, {"CDCentrGrCyclesOnLowLvl", 2}};
  for (const auto& [name, value] : defaults) q.SetParameter(name, value);
  for (const auto& [name, value] : own) q.SetParameter(name, value);
}

// Stored counters, then the root loaded on them.
inline void Load(RootPlayer& q, GreaseRoot& r, const Stored& stored) {
  stored.Write();
  q.SetRoot(r.Make());
}

// Columns: bz (buzzer), snd (continuous alarm sounding), st (state), alarm (input copy).
struct BuzzerRoot {
  outC_opBuzzer op;
  BuzzerListener listener;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opBuzzer_init, opBuzzer_reset); },
            [this](RootPlayer& p) {
              opBuzzer(p.InBool("alarm"), p.InBool("r2"), p.InBool("r3"), p.InBool("r4"), p.InBool("r5"),
                       p.InBool("r6"), p.InBool("ack"), &op);
              listener.Add(op.buzzer != 0);
              p.Record("bz", op.buzzer != 0);
              p.Record("snd", op.alarm_sounding != 0);
              p.Record("st", op.state);
            }};
  }
};

}  // namespace greasing_test
