// The machine-data root of the tests: opMachineData wired as the machine's root does, the six
// operating-time pairs in retained cells (read each cycle, written back through the retained
// writes), the GPS position fed back, the rest from the player's script.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "machine_data/privMachineData.h"
#include "platform/qtx_values.h"
#include "root_player.h"

namespace machine_data_test {

using machine_testing::Load;
using machine_testing::RootPlayer;

// Retained cells (D area) of the pairs: remainders and seconds.
constexpr kcg_int kMsCells[OPTIME_PAIRS] = {400, 401, 402, 403, 404, 405};
constexpr kcg_int kSecondsCells[OPTIME_PAIRS] = {410, 411, 412, 413, 414, 415};

inline void StorePair(int pair, float ms, int32_t s) {
  RetainWrite_Real_QTX_Lib(kMsCells[pair], ms);
  RetainWrite_Int_QTX_Lib(kSecondsCells[pair], s);
}

inline std::string PairText(const kcg_tag_tOpTimePair_privMachineData& p) {
  char text[48];
  std::snprintf(text, sizeof text, "%d+%g", p.s, static_cast<double>(p.ms));
  return text;
}

// The operating state codes as the table shows them.
inline std::string Code(kcg_int code) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(code));
  return text;
}

struct MachineDataRoot {
  outC_opMachineData op;
  kcg_int gps[5] = {0, 0, 0, 0, 0};  // parts 1 to 4, counter
  kcg_int refused_at_start = 0;
  // Columns recorded each cycle; a long run records few.
  bool brief = false;

  RootPlayer::Root Make() {
    return {[this] {
              Load(&op, opMachineData_init, opMachineData_reset);
              refused_at_start = OpTimeRecordsCheck_privMachineData(kMsCells, kSecondsCells);
            },
            [this](RootPlayer& p) { Cycle(p); }};
  }

  void Cycle(RootPlayer& p) {
    kcg_real ms[OPTIME_PAIRS];
    kcg_int s[OPTIME_PAIRS];
    for (int i = 0; i < OPTIME_PAIRS; ++i) {
      ms[i] = RetainRead_Real_QTX_Lib(kMsCells[i]);
      s[i] = RetainRead_Int_QTX_Lib(kSecondsCells[i]);
    }
    const bool run = p.InBool("run");
    const bool idle = p.InBool("idle");
    opMachineData(p.InBool("x2"), ms[0], s[0], ms[1], s[1], ms[2], s[2], ms[3], s[3], ms[4], s[4], ms[5], s[5],
                  kcg_false, gps[3], gps[1], gps[2], gps[0], gps[4], p.InBool("reset"), run, idle,
                  p.InInt("key"), p.InBool("remote"), p.InBool("script"), p.InBool("pass"), p.InReal("level"), &op);
    for (int i = 0; i < OPTIME_PAIRS; ++i) {
      RetainWrite_Real_QTX_Lib(kMsCells[i], op.pairs[i].ms);
      RetainWrite_Int_QTX_Lib(kSecondsCells[i], op.pairs[i].s);
    }
    gps[0] = op.gps_part_1;
    gps[1] = op.gps_part_2;
    gps[2] = op.gps_part_3;
    gps[3] = op.gps_part_4;
    gps[4] = op.gps_counter;
    if (brief) return;
    for (int i = 0; i < OPTIME_PAIRS; ++i) p.Record("p" + std::to_string(i + 1), PairText(op.pairs[i]));
    p.Record("hours", op.engine_hours);
    p.Record("rh", op.engine_hours_rounded);
    p.Record("code", Code(op.op_state_code));
    p.Record("chg", op.op_state_changed != 0);
    p.Record("edge", op.counter_reset_edge != 0);
    p.Record("secs", std::to_string(op.engine_seconds) + "/" + std::to_string(op.trip_seconds));
    p.Record("vol", op.fuel_volume);
    p.Record("pct", op.fuel_percent);
    p.Record("pcti", op.fuel_percent_int);
    p.Record("cap", op.tank_capacity);
    p.Record("res", std::to_string(op.fuel_reserve_1) + std::to_string(op.fuel_reserve_2));
    p.Record("full", op.tank_full != 0);
    p.Record("ra", op.remote_access != 0);
    p.Record("db", std::to_string(op.script_busy) + std::to_string(op.script_error) + "/" +
                       std::to_string(op.script_result));
    p.Record("info", op.start_info_sent != 0);
    p.Record("gps", std::to_string(op.gps_valid) + ":" + std::to_string(op.gps_part_1) + "," +
                        std::to_string(op.gps_part_2) + "," + std::to_string(op.gps_part_3) + "," +
                        std::to_string(op.gps_part_4) + "#" + std::to_string(op.gps_counter));
  }
};

}  // namespace machine_data_test
