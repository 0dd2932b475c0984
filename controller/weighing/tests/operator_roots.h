// Roots of the weighing operators' cycle tables: each wires one operator as the machine's root
// does, the stored values in retained cells, the rest from the player's script.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/qtx_values.h"
#include "root_player.h"
#include "weighing/retain_records.h"
#include "weighing/weighing_operators.h"

namespace weighing_test {

using machine_testing::Load;
using machine_testing::CycleTable;
using machine_testing::RootPlayer;

// Adapts weighing operators to the script player. Each root owns its operator's output structure,
// and Make returns two callbacks: one loads that structure with the operator's init and reset
// functions, the other runs one cycle by fetching named inputs, calling the operator and recording
// outputs under short names. Settings and statistics also travel through retained cells, read
// before the call and written after it. The callbacks capture the root's address, so a root must
// stay in place for as long as its callbacks are used.
struct LoadAssistRoot {
  outC_WGHTLoadAssistSM_WGHTFunc op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, WGHTLoadAssistSM_init_WGHTFunc, WGHTLoadAssistSM_reset_WGHTFunc); },
            [this](RootPlayer& p) {
              // Inputs are matched by position and many share a type, so two swapped names would
              // still compile; keep the order in step with the operator's parameters.
              WGHTLoadAssistSM_WGHTFunc(p.InInt("target"), p.InInt("loaded"), p.InInt("live"), p.InInt("nominal"),
                                        p.InInt("state"), p.InInt("count"), p.InBool("reached"), p.InInt("mode"),
                                        p.InBool("topoff"), &op);
              p.Record("m1", op.first_marker);
              p.Record("m2", op.second_marker);
              p.Record("top", op.scale_top);
              p.Record("rec", op.recommended);
              p.Record("total", op.buckets_total);
              p.Record("as", op.state);
            }};
  }
};

struct CalibrateRoot {
  outC_opWGHTCalibrate_WGHTAlgorithm op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opWGHTCalibrate_init_WGHTAlgorithm, opWGHTCalibrate_reset_WGHTAlgorithm); },
            [this](RootPlayer& p) {
              opWGHTCalibrate_WGHTAlgorithm(p.InInt("time"), p.InInt("count"), p.InInt("key"), p.InInt("value"),
                                            p.InInt("est"), p.InBool("permit"), p.InBool("new"), p.InBool("acc"),
                                            p.InInt("status"), p.InInt("warm"), &op);
              p.Record("st", op.state);
              p.Record("text", op.text_number);
              p.Record("step", op.step);
              p.Record("cmd", op.command);
              p.Record("shown", op.shown_command);
              p.Record("wv", op.weighing_value);
              // Both limits go into one column, so 100 and 250 appear as "100..250".
              p.Record("lim", std::to_string(op.lower_limit) + ".." + std::to_string(op.upper_limit));
              p.Record("ref", op.reference);
              p.Record("done", op.step_done != 0);
              p.Record("err", op.error != 0);
              p.Record("ctime", op.calibration_time);
              p.Record("ccount", op.calibration_count);
            }};
  }
};

// Closes the settings loop through three retained cells: a cycle's returned lower bound, width and
// nominal become the next cycle's inputs. The upper bound is recorded but not stored, so it is not
// fed back.
struct AdjustRoot {
  outC_WGHTAdjustEquipment_WGHTFunc op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, WGHTAdjustEquipment_init_WGHTFunc, WGHTAdjustEquipment_reset_WGHTFunc); },
            [this](RootPlayer& p) {
              // The stored settings: what the operator returned in the previous cycle.
              const kcg_real lower = RetainRead_Real_QTX_Lib(kLowerCell);
              const kcg_real width = RetainRead_Real_QTX_Lib(kWidthCell);
              const kcg_int nominal = RetainRead_Int_QTX_Lib(kNominalCell);
              WGHTAdjustEquipment_WGHTFunc(lower, width, nominal, p.InInt("key"), p.InInt("value"), &op);
              // Written after the call, so the operator works on the previous cycle's settings and
              // this cycle's result is first read in the next one.
              RetainWrite_Real_QTX_Lib(kLowerCell, op.lower_bound);
              RetainWrite_Real_QTX_Lib(kWidthCell, op.width);
              RetainWrite_Int_QTX_Lib(kNominalCell, op.nominal);
              p.Record("lower", op.lower_bound);
              p.Record("width", op.width);
              p.Record("upper", op.upper_bound);
              p.Record("nom", op.nominal);
            }};
  }
  // These numbers stay clear of the statistics block, which starts at 400.
  static constexpr int kLowerCell = 300, kWidthCell = 301, kNominalCell = 302;
};

struct EstimationRoot {
  outC_opCalcEstimation_WGHTAlgorithm op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opCalcEstimation_init_WGHTAlgorithm, opCalcEstimation_reset_WGHTAlgorithm); },
            [this](RootPlayer& p) {
              opCalcEstimation_WGHTAlgorithm(p.InInt("cmd"), p.InReal("force"), p.InReal("liftcmd"), p.InReal("sig"),
                                             p.InReal("pos"), p.InReal("bucket"), p.InReal("speed"),
                                             p.InReal("press"), p.InBool("ext"), p.InReal("lo"), p.InReal("hi"), &op);
              p.Record("fpos", op.filtered_position);
              p.Record("spd", op.lift_speed);
              p.Record("n", op.sample_count);
              p.Record("step", op.step_code);
              p.Record("sub", op.sub_state);
              // Comparing with 0 hands Record a plain bool instead of the operator's own flag
              // type.
              p.Record("rec", op.recording_possible != 0);
              p.Record("req", op.evaluation_request != 0);
              p.Record("abort", op.calibration_abort != 0);
              p.Record("valid", op.estimate_valid != 0);
              p.Record("held", op.held_estimate);
              p.Record("end", op.end_stop != 0);
              p.Record("inpos", op.bucket_in_position != 0);
              p.Record("bchg", op.bucket_change);
            }};
  }
};

// Uses no retained cells; what this root itself keeps from one cycle to the next is op.
struct DumpRoot {
  outC_opWGHTDumpCond_WGHTAlgorithm op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opWGHTDumpCond_init_WGHTAlgorithm, opWGHTDumpCond_reset_WGHTAlgorithm); },
            [this](RootPlayer& p) {
              opWGHTDumpCond_WGHTAlgorithm(p.InReal("bucket"), p.InReal("dumpsig"), p.InInt("live"),
                                           p.InBool("valid"), p.InInt("payload"), p.InBool("ireset"), &op);
              p.Record("integral", op.integral);
              p.Record("emptied", op.emptied != 0);
            }};
  }
};

// The statistics with the three sets in retained cells from kStatisticsCell on, as a root keeps
// them: 23 integers in the order of the stored record.
constexpr int kStatisticsCell = 400;
// Derived from the record's size, so the cell count follows the structure. This holds only while
// the structure consists of kcg_int-sized fields without padding.
constexpr int kStatisticsCells = sizeof(wght_statistics_stored_t) / sizeof(kcg_int);

struct StatisticsRoot {
  outC_opWGHTStatistics op;
  // Result of the record check at the latest start-up; it is kept here and not recorded as a
  // column.
  kcg_int refused = 0;
  // The three sets are records of their own: since start-up, current, lifetime.
  kcg_int CheckRecords() {
    // Static, so the cell descriptions outlive the call, while the records array pointing into
    // them is local. All instances share the array, and each call refills it with the same
    // contents.
    static retain_cell_t cells[kStatisticsCells];
    for (int i = 0; i < kStatisticsCells; ++i)
      cells[i] = {RETAIN_AREA_D, static_cast<uint16_t>(kStatisticsCell + i), IEC_DINT, 0u};
    // A byte offset divided by the integer size gives a cell index: with 4-byte integers, a field
    // at byte 20 is cell 5. The start-up set must come first in the structure, then the current
    // one, then the lifetime one.
    constexpr int kCurrent = offsetof(wght_statistics_stored_t, current_reset_time) / sizeof(kcg_int);
    constexpr int kLifetime = offsetof(wght_statistics_stored_t, life_buckets) / sizeof(kcg_int);
    // Each record begins where the one before it ends, so the three lengths add up to
    // kStatisticsCells and no cell is missed or covered twice.
    const retain_record_t records[3] = {{cells, kCurrent},
                                        {cells + kCurrent, kLifetime - kCurrent},
                                        {cells + kLifetime, kStatisticsCells - kLifetime}};
    return RetainRecordsCheck(records, 3);
  }
  RootPlayer::Root Make() {
    return {[this] {
              refused = CheckRecords();
              Load(&op, opWGHTStatistics_init, opWGHTStatistics_reset);
            },
            [this](RootPlayer& p) {
              kcg_int cells[kStatisticsCells];
              for (int i = 0; i < kStatisticsCells; ++i) cells[i] = RetainRead_Int_QTX_Lib(kStatisticsCell + i);
              wght_statistics_stored_t stored;
              // Copying the bytes avoids reading the integer array through a pointer to another
              // type. The structure's size must be a whole multiple of kcg_int; otherwise the
              // rounded-down array would be shorter than the copy.
              std::memcpy(&stored, cells, sizeof stored);
              opWGHTStatistics(&stored, p.InInt("key"), p.InBool("add"), p.InInt("weight"), p.InInt("state"),
                               p.InInt("fuel"), p.InInt("fuel_m"), p.InInt("def"), p.InInt("def_m"), &op);
              std::memcpy(cells, &op.sets, sizeof cells);
              // All the cells are rewritten in every cycle, whether or not a bucket was added, so
              // the next cycle starts from exactly what the operator returned.
              for (int i = 0; i < kStatisticsCells; ++i) RetainWrite_Int_QTX_Lib(kStatisticsCell + i, cells[i]);
              const wght_statistics_stored_t& s = op.sets;
              p.Record("cur", std::to_string(s.current_buckets) + "/" + std::to_string(s.current_kilograms));
              p.Record("start", std::to_string(s.start_buckets) + "/" + std::to_string(s.start_kilograms));
              // Buckets, tonnes and kilograms share one column: 12 buckets, 34 tonnes and 560
              // kilograms give "12/34t560".
              p.Record("life", std::to_string(s.life_buckets) + "/" + std::to_string(s.life_tonnes) + "t" +
                                   std::to_string(s.life_kilograms));
              p.Record("fuel_cur", op.current_consumed_1);
              p.Record("fuel_life", op.life_consumed_1);
              p.Record("def_life", op.life_consumed_2);
              p.Record("tpu", op.life_tonnes_per_unit);
              p.Record("tpu_cur", op.current_tonnes_per_unit);
              p.Record("reset", s.current_reset_time);
              // The parts are not zero-padded, so expected values need the form 2026-3-5.
              p.Record("ymd", std::to_string(op.reset_year) + "-" + std::to_string(op.reset_month) + "-" +
                                  std::to_string(op.reset_day));
            }};
  }
};

// A signal that moves linearly from `from` at cycle `first` to `to` at cycle `last`.
inline void Ramp(machine_testing::Script& s, const std::string& name, int first, int last, double from, double to) {
  // Both ends are included: from 0 to 10 over cycles 2 to 6, cycle 4 gets 10 * 2 / 4 = 5. The
  // product is already a double, so the division does not truncate. With first equal to last the
  // divisor becomes 1 and the single cycle gets `from`; with last before first nothing is set.
  for (int c = first; c <= last; ++c) s.Set(name, c, from + (to - from) * (c - first) / (last > first ? last - first : 1));
}

}  // namespace weighing_test
