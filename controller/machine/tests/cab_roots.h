// Roots of the cab-function tests: each wires one operator as the machine's root does, with its
// stored inputs in retained cells and the rest from the player's script.
#pragma once

#include <string>

#include "all_receivers.h"
#include "j1939/dispatch.h"

#include "ctl/parameters.h"
#include "machine/opDisplay.h"
#include "machine/pkDistance.h"
#include "machine/opDPF.h"
#include "machine/opRead2InertSensors_SharedFunc.h"
#include "machine/pkLEDDimmable.h"
#include "machine/pkSeatBeltSwPriv.h"
#include "machine/pkUsertime.h"
#include "machine/privQTXDisplay.h"
#include "operators/display_editors.h"
#include "machine_roots.h"

namespace machine_test {

// A real as the cycle table shows it: two decimals.
inline std::string Fix(double v, int decimals = 2) {
  // A float at its largest has 39 digits before the point, so it fits with sign and decimals; a
  // longer double is cut off by snprintf and cannot overrun the buffer.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// Retained cell of the dimming level (D).
constexpr int kDimLevelCell = 140;

// The level is not kept by the root itself: it goes from the retained cell into the operator and
// from its output back into the cell, so a test can preset it by writing the cell.
struct LedRoot {
  outC_opLEDDimmable op;
  // The returned functions hold a pointer to this root, so it must stay alive and in place as long
  // as the player runs; the same goes for the other roots here.
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opLEDDimmable_init, opLEDDimmable_reset); },
            [this](RootPlayer& p) {
              // Read and recorded before the call, so on one row "stored" is the level the cycle
              // began with and "level" the one it ended with.
              const int32_t level = RetainRead_Int_QTX_Lib(kDimLevelCell);
              p.Record("stored", level);
              opLEDDimmable(p.InBool("on"), p.InReal("y"), p.InReal("angle"), p.InInt("status"), p.InReal("speed"),
                            level, p.InInt("key"), &op);
              RetainWrite_Int_QTX_Lib(kDimLevelCell, op.level);
              std::string duty;
              // One duty per group, rounded to whole numbers and joined by slashes, for example
              // "0/500" for the first two groups.
              for (int g = 0; g < LED_GROUPS; ++g) duty += (g ? "/" : "") + Fix(op.duty[g], 0);
              p.Record("duty", duty);
              p.Record("level", op.level);
              p.Record("c1", Fix(op.curve_group1));
              p.Record("c3", Fix(op.curve_group3));
              p.Record("cf", Fix(op.curve_front));
            }};
  }
};

// Retained cells of the display selections: D 150 value, 151-155 two- and three-way selections,
// 156 cycle, 157-160 pages; X 150-152 camera backward switching, switch A, switch B.
constexpr int kDisplayIntCells = 150;
// The same number as the integer cells is no clash, because the Bool functions address area X and
// the Int functions area D.
constexpr int kDisplayBoolCells = 150;

// Eleven integers and three flags make a round trip through retained cells in each cycle. Their
// order is fixed in three places that must agree: the cells, the arrays in the cycle function and
// Store.
struct DisplayRoot {
  outC_opDisplay op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opDisplay_init, opDisplay_reset); },
            [this](RootPlayer& p) {
              // Index 0 is the value, 1 to 5 the selections, 6 the cycle and 7 to 10 the pages.
              int32_t d[11];
              for (int i = 0; i < 11; ++i) d[i] = RetainRead_Int_QTX_Lib(kDisplayIntCells + i);
              kcg_bool x[3];
              for (int i = 0; i < 3; ++i) x[i] = RetainRead_Bool_QTX_Lib(kDisplayBoolCells + i);
              // The operator takes the flags between the integers: x[0] and x[1] follow d[0], and
              // x[2] follows d[5].
              opDisplay(d[0], x[0], x[1], d[1], d[2], d[3], d[4], d[5], x[2], d[6], d[7], d[8], d[9], d[10],
                        p.InInt("t1"), p.InInt("t2"), p.InBool("ind1"), p.InReal("val"), p.InBool("ind2"),
                        p.InInt("key"), p.InBool("suppress"), p.InBool("further"), &op);
              // Same order as d, so that each output returns to the cell its input came from; a
              // swapped pair would feed one selection into another in the next cycle.
              const int32_t ints[11] = {op.value,       op.selection_a, op.selection_b, op.selection_c,
                                        op.three_way_a, op.three_way_b, op.cycle,       op.page[0],
                                        op.page[1],     op.page[2],     op.page[3]};
              for (int i = 0; i < 11; ++i) RetainWrite_Int_QTX_Lib(kDisplayIntCells + i, ints[i]);
              RetainWrite_Bool_QTX_Lib(kDisplayBoolCells, op.cam_backward);
              RetainWrite_Bool_QTX_Lib(kDisplayBoolCells + 1, op.switch_a);
              RetainWrite_Bool_QTX_Lib(kDisplayBoolCells + 2, op.switch_b);
              // Fourteen fields in the operator's input order, not in cell order: value, two
              // flags, five selections, the third flag, cycle and four pages.
              std::string state = std::to_string(op.value) + "/" + std::to_string(op.cam_backward) + "/" +
                                  std::to_string(op.switch_a);
              for (int i = 1; i < 6; ++i) state += "/" + std::to_string(ints[i]);
              state += "/" + std::to_string(op.switch_b);
              for (int i = 6; i < 11; ++i) state += "/" + std::to_string(ints[i]);
              p.Record("state", state);
              p.Record("n", std::to_string(op.page_count) + "/" + std::to_string(op.page_count_copy) + "/" +
                                std::to_string(op.page_count_3) + "/" + std::to_string(op.page_count_4));
              p.Record("hours", Fix(op.time_1_h) + "/" + Fix(op.time_2_h));
              p.Record("ind", op.indication != 0);
              p.Record("val_out", Fix(op.value_plus_10));
              p.Record("key_out", op.key);
            }};
  }
  // Stored selections in the order of the state column.
  static void Store(int32_t value, bool cam, bool switch_a, int32_t a, int32_t b, int32_t c, int32_t three_a,
                    int32_t three_b, bool switch_b, int32_t cycle, std::initializer_list<int32_t> pages) {
    const int32_t ints[7] = {value, a, b, c, three_a, three_b, cycle};
    for (int i = 0; i < 7; ++i) RetainWrite_Int_QTX_Lib(kDisplayIntCells + i, ints[i]);
    // Pages begin at index 7, cell 157. A list shorter than four leaves the remaining page cells
    // as they were; a longer one would write beyond cell 160.
    int i = 7;
    for (int32_t page : pages) RetainWrite_Int_QTX_Lib(kDisplayIntCells + i++, page);
    RetainWrite_Bool_QTX_Lib(kDisplayBoolCells, cam);
    RetainWrite_Bool_QTX_Lib(kDisplayBoolCells + 1, switch_a);
    RetainWrite_Bool_QTX_Lib(kDisplayBoolCells + 2, switch_b);
  }
};

// The drive-range display mode and an integer setting editor on a stored value (D 170).
constexpr int kEditedValueCell = 170;

// Two independent functions share this root: the mode look-up keeps no state here, while the
// editor carries its state from cycle to cycle.
struct DriveRangeRoot {
  outC_DispNumValue_ValidatedFunctionsPriv_int editor;
  RootPlayer::Root Make() {
    return {[this] { Load(&editor, DispNumValue_init_ValidatedFunctionsPriv_int, DispNumValue_reset_ValidatedFunctionsPriv_int); },
            [this](RootPlayer& p) {
              // The -9 makes an output that the function leaves unwritten visible in the table.
              kcg_int mode = -9, symbol = -9;
              opDriveRangeMode_privDrive_privQTXDisplay(p.InInt("range"), p.InInt("index"), &mode, &symbol);
              p.Record("mode", mode);
              p.Record("symbol", symbol);
              // The cell is read in each cycle but not written back, so an edit shows only in
              // "edited" and the stored value stays what the test put there.
              DispNumValue_ValidatedFunctionsPriv_int(p.InBool("reload"), p.InBool("up"), p.InBool("down"),
                                                      RetainRead_Int_QTX_Lib(kEditedValueCell), 0, p.InInt("step"),
                                                      p.InInt("min"), p.InInt("max"), &editor);
              p.Record("edited", editor.out);
            }};
  }
};

// Retained cells of the distance counters (D 180-187): total forward km and remainder, total
// reverse, trip forward, trip reverse.
constexpr int kDistanceCells = 180;

// The counters are pairs of whole kilometres and a remainder, and the outputs become the next
// cycle's inputs through the cells. A test can therefore start just before a carry by storing the
// pair.
struct DistanceRoot {
  outC_opDistance op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opDistance_init, opDistance_reset); },
            [this](RootPlayer& p) {
              int32_t c[8];
              for (int i = 0; i < 8; ++i) c[i] = RetainRead_Int_QTX_Lib(kDistanceCells + i);
              // Taken before the call, with all four pairs, to compare with "total" and "trip",
              // which hold the results of the same cycle.
              p.Record("stored", Counters(c, 8));
              opDistance(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], p.InReal("speed"), p.InInt("key"), &op);
              // Totals come first and trips second, in cell order; the write-back and the two
              // Counters calls below both depend on it.
              const int32_t out[8] = {op.total_forward_km, op.total_forward_um, op.total_reverse_km,
                                      op.total_reverse_um, op.trip_forward_km,  op.trip_forward_um,
                                      op.trip_reverse_km,  op.trip_reverse_um};
              for (int i = 0; i < 8; ++i) RetainWrite_Int_QTX_Lib(kDistanceCells + i, out[i]);
              p.Record("total", Counters(out));
              // Skips the two total pairs, four integers, to start at the trip forward pair.
              p.Record("trip", Counters(out + 4));
              p.Record("km", Fix(op.total_forward, 3) + "/" + Fix(op.total_reverse, 3) + "/" + Fix(op.total, 3) +
                                 "/" + Fix(op.total_copy, 3));
              p.Record("trip_km", Fix(op.trip_forward, 3) + "/" + Fix(op.trip_reverse, 3) + "/" +
                                      Fix(op.trip_total, 3) + "/" + std::to_string(op.trip_enabled));
              p.Record("last", Fix(op.last_distance_m, 1) + "/" + Fix(op.last_average_kmh, 1) + "/" +
                                   Fix(op.last_top_kmh, 1));
              p.Record("run", Fix(op.run_distance_m, 3) + "/" + Fix(op.run_average_kmh, 1) + "/" +
                                  Fix(op.run_top_kmh, 1));
              p.Record("state", op.track.state);
            }};
  }
  // Prints pairs as kilometres:remainder, so {12, 500, 3, 0} becomes "12:500 3:0". n must be even,
  // because each step also reads the following element.
  static std::string Counters(const int32_t* c, int n = 4) {
    std::string s;
    for (int i = 0; i < n; i += 2) s += (i ? " " : "") + std::to_string(c[i]) + ":" + std::to_string(c[i + 1]);
    return s;
  }
  // Fills the cells from 180 in the order given; a shorter list leaves the rest unchanged, and
  // more than eight values would run past cell 187.
  static void Store(std::initializer_list<int32_t> cells) {
    int i = 0;
    for (int32_t v : cells) RetainWrite_Int_QTX_Lib(kDistanceCells + i++, v);
  }
};

// Nothing is retained here; besides the operator's outputs the table shows the calls that set the
// clock, with their results.
struct UsertimeRoot {
  outC_opChangeUsertime_pkUsertime op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opChangeUsertime_init_pkUsertime, opChangeUsertime_reset_pkUsertime); },
            [this](RootPlayer& p) {
              opChangeUsertime_pkUsertime(p.InBool("sel"), p.InBool("inc"), p.InBool("inhibit"), &op);
              p.Record("open", op.active != 0);
              p.Record("set", op.set_request != 0);
              p.Record("idx", op.element_index);
              p.Record("value", op.element_value);
              // Six integers of at most 11 characters and five separators need 72 bytes with the
              // end mark, so extreme values fit as well.
              char text[96];
              std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", op.edited_year, op.edited_month, op.edited_day,
                            op.edited_hour, op.edited_minute, op.edited_second);
              // The copy into a string is needed because the buffer is used again for the clock
              // below.
              p.Record("edited", std::string(text));
              std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", op.current_year, op.current_month,
                            op.current_day, op.current_hour, op.current_minute, op.current_second);
              p.Record("clock", std::string(text));
              p.Record("result", op.clock_result);
              // Date calls are recorded before time calls, whatever order they were made in; a
              // cycle without such calls records nothing.
              for (const char* name : {"usertime_set_date", "usertime_set_time"})
                for (const ctl_host::Call& c : p.rt().CallsTo(name))
                  p.Record("rtc", c.name + "(" + c.Text(0) + ")=" + std::to_string(c.result));
            }};
  }
};

// Both operators are loaded in any case, but the belt supervision runs only while its parameter is
// set.
struct CabSupervisionRoot {
  outC_opDetectDriverActivity activity;
  outC_SeatBeltSwPriv_pkSeatBeltSwPriv belt;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&activity, opDetectDriverActivity_init, opDetectDriverActivity_reset);
              Load(&belt, SeatBeltSwPriv_init_pkSeatBeltSwPriv, SeatBeltSwPriv_reset_pkSeatBeltSwPriv);
            },
            [this](RootPlayer& p) {
              opDetectDriverActivity(p.InReal("pedal"), p.InInt("sel"), p.InReal("r1"), p.InReal("r2"),
                                     p.InReal("r3"), p.InBool("spare"), &activity);
              p.Record("active", activity.active != 0);
              p.Record("pedal_above", activity.pedal_above != 0);
              // Without a switch neither belt column is recorded, so the table shows "-" rather
              // than 0, and the belt state does not advance.
              if (CXSeatBeltSwEnable) {  // the root calls the supervision only where a switch is fitted
                SeatBeltSwPriv_pkSeatBeltSwPriv(p.InBool("belt"), p.InReal("speed"), p.InBool("engine"), &belt);
                p.Record("warn", belt.warning != 0);
                p.Record("moving_open", belt.unbelted_moving != 0);
              }
            }};
  }
};

// The two inertial sensors behind the J1939 reader of line 1, with no other receiver linked.
struct InertialRoot {
  outC_opReadBuffer reader;
  outC_opRead2InertSensors_SharedFunc op;
  RootPlayer::Root Make() {
    return {[this] {
              // The library keeps state outside the two structures loaded below, so without this,
              // receivers or messages of an earlier test could carry over.
              j1939_testing::ForgetLibraryState();
              Load(&reader, opReadBuffer_init, opReadBuffer_reset);
              Load(&op, opRead2InertSensors_init_SharedFunc, opRead2InertSensors_reset_SharedFunc);
            },
            [this](RootPlayer& p) {
              // The reader runs first, so that what it takes in can reach the sensor function in
              // the same cycle.
              opReadBuffer(1, 200, &reader);
              opRead2InertSensors_SharedFunc(kcg_true, &op);
              const outC_opRead2InertSensors_SharedFunc& o = op;
              // All 30 outputs in one fixed order, so a value that lands in the wrong field shows
              // as a shifted position. The casts are needed because a braced list does not accept
              // a variable integer as a double.
              const double fields[30] = {
                  o.b_slope_3, o.b_accel_3, o.b_slope_2, o.b_slope_1, o.b_accel_2, o.b_accel_1,
                  double(o.b_slope_received), double(o.b_accel_received), double(o.b_slope_3_quality), double(o.b_accel_3_quality),
                  double(o.b_source_address), double(o.b_slope_2_quality), double(o.b_slope_1_quality),
                  double(o.b_accel_2_quality), double(o.b_accel_1_quality), double(o.a_accel_received),
                  double(o.a_accel_3_quality), o.a_accel_3, double(o.a_accel_2_quality), o.a_accel_2,
                  double(o.a_accel_1_quality), o.a_accel_1, double(o.a_slope_received), double(o.a_slope_3_quality),
                  o.a_slope_3, double(o.a_slope_2_quality), o.a_slope_2, double(o.a_slope_1_quality), o.a_slope_1,
                  double(o.a_source_address)};
              std::string layout;
              // Rounded to whole numbers, so 12.6 shows as 13: this column checks positions, not
              // precision.
              for (double f : fields) layout += (layout.empty() ? "" : "/") + Fix(f, 0);
              p.Record("layout", layout);
              // Sensor a comes first here, unlike in the layout: slope and acceleration of a, then
              // of b, so "1100" means that only a was received.
              p.Record("rcv", std::to_string(o.a_slope_received) + std::to_string(o.a_accel_received) +
                                  std::to_string(o.b_slope_received) + std::to_string(o.b_accel_received));
              p.Record("sa", std::to_string(o.a_source_address) + "/" + std::to_string(o.b_source_address));
            }};
  }
};

}  // namespace machine_test
