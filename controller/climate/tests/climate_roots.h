// Roots of the climate tests: opAirCond and opFanControl wired as the machine's root does, with
// their stored selections in retained cells and the rest from the player's script or a peer.
#pragma once

#include <cstring>
#include <string>

#include "climate/opAirCond.h"
#include "climate/opFanControl.h"
#include "climate_unit_peer.h"
#include "cooler_plant.h"
#include "platform/qtx_values.h"
#include "root_player.h"

namespace climate_test {

using machine_testing::RootPlayer;

// Each cycle of a root reads the stored selections from the retained cells, calls the operator
// with them and with inputs from the script, peer or plant, writes the resulting selections back,
// and records the outputs as table columns. Load prepares the operator's record: zeroed first, so
// init and reset start from the same bytes every time. The selections live in the cells and not
// only in the record, so they outlast a reload. The functions returned by Make hold a pointer to
// their root, which must stay in place and alive while the player can call them.
template <typename Record, typename Init, typename Reset>
void Load(Record *r, Init init, Reset reset) {
  std::memset(r, 0, sizeof *r);
  init(r);
  reset(r);
}

// Retained cells of the climate control: mode request, previous mode, A/C toggle, fan step,
// temperature step, three distribution selections, toggle 4.
constexpr int kAirCondCells = 300;

// The first flag is the leftmost character: {true, false, true} gives "101".
inline std::string Bits(std::initializer_list<bool> bits) {
  std::string s;
  for (bool b : bits) s += b ? '1' : '0';
  return s;
}

// With a peer set, the unit's mode, fan speed, flaps and second availability come from it; keys,
// temperatures and the other inputs still come from the script. The peer is borrowed, not owned.
struct AirCondRoot {
  outC_opAirCond op;
  climate_testing::ClimateUnitPeer *peer = nullptr;  // else the unit's signals come from the script
  bool konvekta = false;

  // Fills cells 300 to 308 in the order in which the cycle reads them, so a change of order or
  // type here needs the same change there. Being static, it can also preset the selections without
  // a root.
  static void Store(int32_t mode, int32_t previous, bool ac, int32_t fan, int32_t temp, bool d1, bool d2, bool d3,
                    bool t4) {
    RetainWrite_Int_QTX_Lib(kAirCondCells, mode);
    RetainWrite_Int_QTX_Lib(kAirCondCells + 1, previous);
    RetainWrite_Bool_QTX_Lib(kAirCondCells + 2, ac);
    RetainWrite_Int_QTX_Lib(kAirCondCells + 3, fan);
    RetainWrite_Int_QTX_Lib(kAirCondCells + 4, temp);
    RetainWrite_Bool_QTX_Lib(kAirCondCells + 5, d1);
    RetainWrite_Bool_QTX_Lib(kAirCondCells + 6, d2);
    RetainWrite_Bool_QTX_Lib(kAirCondCells + 7, d3);
    RetainWrite_Bool_QTX_Lib(kAirCondCells + 8, t4);
  }

  // Peer and konvekta are looked up through this in every cycle, so setting them after Make still
  // takes effect.
  RootPlayer::Root Make() {
    // Loading leaves the retained cells alone, so the first cycle afterwards starts from the
    // selections stored before it.
    return {[this] { Load(&op, opAirCond_init, opAirCond_reset); },
            [this](RootPlayer &p) {
              const int c = kAirCondCells;
              // Read before the call, so a value written to a cell between two cycles reaches the
              // operator in the next one.
              const int32_t mode = RetainRead_Int_QTX_Lib(c), previous = RetainRead_Int_QTX_Lib(c + 1);
              const bool ac = RetainRead_Bool_QTX_Lib(c + 2);
              const int32_t fan = RetainRead_Int_QTX_Lib(c + 3), temp = RetainRead_Int_QTX_Lib(c + 4);
              const bool d1 = RetainRead_Bool_QTX_Lib(c + 5), d2 = RetainRead_Bool_QTX_Lib(c + 6),
                         d3 = RetainRead_Bool_QTX_Lib(c + 7), t4 = RetainRead_Bool_QTX_Lib(c + 8);
              int32_t unit;
              float speed, flap[3];
              bool fault, avail2;
              if (peer != nullptr) {
                unit = peer->Mode();
                speed = peer->FanSpeed();
                for (int i = 0; i < 3; ++i) flap[i] = peer->Flap(i);
                // Either source can raise the fault, so a script can inject one while the peer
                // reports none.
                fault = peer->fault || p.InBool("fault");
                avail2 = peer->availability_2;
                // The script has no say in these two when a peer is set, so they are recorded to
                // show what the operator was given.
                p.Record("unit", unit);
                p.Record("speed", speed);
              } else {
                unit = p.InInt("unit");
                speed = p.InReal("speed");
                flap[0] = p.InReal("f1");
                flap[1] = p.InReal("f2");
                flap[2] = p.InReal("f3");
                fault = p.InBool("fault");
                avail2 = p.InBool("avail2");
              }
              // The arguments are positional and many share a type, so a swap would still compile.
              // Mind the distribution keys: they go d1, d3, d2, unlike the selections, which go
              // d1, d2, d3. The literal zeros are inputs that no script column drives.
              opAirCond(mode, previous, ac, fan, temp, d1, d2, d3, t4, fault, p.InBool("s1"), p.InBool("comp"), 0,
                        avail2, p.InBool("force"), p.InBool("aux"), p.InBool("s2"), 0, p.InBool("door"),
                        p.InReal("pass"), speed, p.InReal("out"), 0, 0, p.InReal("auxT"), flap[0], flap[1], flap[2],
                        0, p.InReal("t4flap"), unit, p.InBool("k_tu"), p.InBool("k_td"), p.InBool("k_fu"),
                        p.InBool("k_fd"), p.InBool("k_def"), p.InBool("k_t4"), p.InBool("k_ac"), p.InBool("k_auto"),
                        p.InBool("k_d1"), p.InBool("k_d3"), p.InBool("k_d2"), p.InBool("eng"), p.InReal("scrT"),
                        p.InBool("scr"), p.InInt("key"), p.InBool("sw"), p.InBool("start"), 0, p.InBool("auxEna"),
                        p.InReal("auxThr"), konvekta, p.InReal("scrThr"), p.InReal("scrLo"), p.InReal("scrHi"),
                        p.InReal("scrY0"), &op);
              // Written in every cycle, changed or not: these outputs are the next cycle's stored
              // inputs.
              Store(op.mode_request, op.previous_mode, op.ac_toggle, op.fan_step, op.temp_step, op.dist[0],
                    op.dist[1], op.dist[2], op.toggle4);
              // Stepped after the call, so the peer's answer to this cycle's commands can reach
              // the operator in the next cycle at the earliest.
              if (peer != nullptr) peer->Step(15, op.forced_mode, op.fan_speed_set, op.dist_set);
              p.Record("req", op.mode_request);
              p.Record("prev", op.previous_mode);
              p.Record("forced", op.forced_mode);
              p.Record("ac", op.ac_toggle != 0);
              p.Record("fan", op.fan_step);
              p.Record("temp", op.temp_step);
              // Three distribution selections, then toggle 4: "1001" is the first distribution and
              // toggle 4 on.
              p.Record("d", Bits({op.dist[0] != 0, op.dist[1] != 0, op.dist[2] != 0, op.toggle4 != 0}));
              p.Record("cs", std::to_string(op.next_state) + "/" + std::to_string(op.sub_0) + "/" +
                                 std::to_string(op.sub_1));
              p.Record("tset", op.temp_set);
              p.Record("tdisp", op.temp_display);
              p.Record("minmax", Bits({op.temp_at_min != 0, op.temp_at_max != 0}));
              p.Record("fset", op.fan_speed_set);
              // The casts drop the fraction, so 49.9 shows as 49 and a change within the same
              // whole number does not show in this column.
              p.Record("dset", std::to_string(static_cast<int>(op.dist_set[0])) + "/" +
                                   std::to_string(static_cast<int>(op.dist_set[1])) + "/" +
                                   std::to_string(static_cast<int>(op.dist_set[2])));
              p.Record("dc", Bits({op.display_active != 0, op.display_running != 0}));
              p.Record("acind", op.ac_indicator != 0);
              // Step, colon, then the two LED values without a separator: step 3 with LEDs 1 and 0
              // reads "3:10".
              p.Record("fanled", std::to_string(op.fan_led_step) + ":" + std::to_string(op.fan_leds[0]) +
                                     std::to_string(op.fan_leds[1]));
              p.Record("lamps", Bits({op.dist_lamps[0] != 0, op.dist_lamps[1] != 0, op.dist_lamps[2] != 0,
                                      op.toggle4_lamp != 0}));
              p.Record("mleds", std::to_string(op.mode_leds[0]) + std::to_string(op.mode_leds[1]) +
                                    std::to_string(op.mode_leds[2]) + std::to_string(op.mode_leds[3]));
              p.Record("tleds", std::to_string(op.temp_leds[0]) + std::to_string(op.temp_leds[1]));
              p.Record("oval", op.outside_valid != 0);
              p.Record("ofilt", op.outside_filtered);
              p.Record("fans", Bits({op.condenser_fan != 0, op.dust_filter_fan != 0}));
              p.Record("nodef", op.not_defrost != 0);
            }};
  }
};


// Retained cells of the fan control: reversal selection, interval.
constexpr int kFanSelectionCell = 320;
// Cells 320 and 321 lie clear of the climate control's 300 to 308, so neither root overwrites the
// other's selections.
constexpr int kFanIntervalCell = 321;

// A plant replaces the temperatures, their fault flags and the outside temperature; engine, keys,
// VXR commands and "outbad" come from the script in both cases. The plant is borrowed, not owned.
struct FanRoot {
  outC_opFanControl op;
  climate_testing::CoolerPlant *plant = nullptr;  // else the temperatures come from the script
  bool full_table = true;                         // false: only the columns a long run needs

  RootPlayer::Root Make() {
    return {[this] { Load(&op, opFanControl_init, opFanControl_reset); },
            [this](RootPlayer &p) {
              using P = climate_testing::CoolerPlant;
              const bool selected = RetainRead_Bool_QTX_Lib(kFanSelectionCell);
              const int32_t interval = RetainRead_Int_QTX_Lib(kFanIntervalCell);
              // Indexed by the plant's node numbers, whichever source fills them, so the call
              // below can pick each circuit by name.
              float t[P::kNodes];
              bool fault[P::kNodes];
              float outside;
              if (plant != nullptr) {
                for (int i = 0; i < P::kNodes; ++i) {
                  t[i] = plant->Reading(static_cast<P::Node>(i));
                  fault[i] = plant->Fault(static_cast<P::Node>(i));
                }
                outside = static_cast<float>(plant->Ambient());
              } else {
                t[P::kChargeAir] = p.InReal("tca");
                t[P::kCoolant] = p.InReal("tcool");
                t[P::kHydOil] = p.InReal("thyd");
                t[P::kHydOil2] = p.InReal("thyd2");
                // Only hydraulic oil and coolant have a scripted fault; this loop gives the other
                // two circuits a defined false.
                for (bool &f : fault) f = false;
                fault[P::kHydOil] = p.InBool("fhyd");
                fault[P::kCoolant] = p.InBool("fcool");
                outside = p.InReal("tout");
              }
              // The operator takes charge air, hydraulic oil, coolant and, after the outside
              // temperature, the second oil circuit, each reading followed by its own fault flag.
              opFanControl(selected, interval, t[P::kChargeAir], fault[P::kChargeAir], t[P::kHydOil],
                           fault[P::kHydOil], t[P::kCoolant], fault[P::kCoolant], outside, p.InBool("outbad"),
                           t[P::kHydOil2], fault[P::kHydOil2], p.InReal("rpm"), p.InBool("eng"), p.InBool("rkey"),
                           p.InBool("comp"), p.InBool("regen"), p.InBool("rkey2"), p.InBool("vxrel"),
                           p.InInt("vxr"), p.InInt("key"), &op);
              RetainWrite_Bool_QTX_Lib(kFanSelectionCell, op.reversal_selected);
              RetainWrite_Int_QTX_Lib(kFanIntervalCell, op.interval);
              // Stepped last, by one 15 ms cycle: the plant answers this cycle's current and
              // valve, and the operator sees the result in the next cycle's readings.
              if (plant != nullptr) plant->Step(0.015, op.current, op.reversing_valve != 0);
              p.Record("cur", op.current);
              p.Record("valve", op.reversing_valve != 0);
              // Only the recording is cut short here; the operator, the cells and the plant have
              // already had their full cycle, and a test can still read the other outputs from op.
              if (!full_table) return;
              p.Record("sel", op.reversal_selected != 0);
              p.Record("int", op.interval);
              p.Record("ena", op.reversal_enabled != 0);
              p.Record("chg", op.interval_change_mode != 0);
              p.Record("dom", op.dominant);
              p.Record("vxrrep", op.vxr_report != 0);
              // State and substate joined by a dot: "2.2" is state 2, substate 2.
              p.Record("st", std::to_string(op.state) + "." + std::to_string(op.substate));
              p.Record("spd", op.combined_speed);
              p.Record("err", Bits({op.coolant_temp_error != 0, op.hydoil_temp_error != 0}));
              p.Record("latch", op.request_latch != 0);
            }};
  }
};

}  // namespace climate_test
