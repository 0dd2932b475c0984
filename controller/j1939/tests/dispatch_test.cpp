// The cyclic reader, its dispatch, the receiver convention and every receiver row.
#include <functional>

#include "j1939_fixture.h"

namespace j1939_test {
namespace {

using j1939_testing::AllReceivers;
using Fields = std::vector<int64_t>;

// Puts frames on a simulated bus, runs reader cycles through rx and checks which receivers took
// them and what they decoded. A cycle reads up to 200 frames from one line, hands each to the
// receiver its identifier selects, and then calls the receivers. The dispatch reaches the
// receivers through global pointers and linked lists that their reset, init or first call fills
// in, so a receiver has to be hooked in before its frame is read. The received flags are cleared
// at the start of each valid cycle, while decoded values stay until the next frame.
class Dispatch : public J1939Test {
 protected:
  AllReceivers rx;
};

TEST_F(Dispatch, BadLineCountsMinusOneAndTouchesNothing) {
  bus().Push(1, 0x18FEEE00, {1});
  // A good cycle first sets the flag, so that a rejected call which wrongly cleared it would be
  // noticed.
  rx.Cycle(1);
  ASSERT_TRUE(rx.et1.received);
  for (int line : {0, 5}) {
    bus().Push(1, 0x18FEEE00, {2});
    // Called directly instead of through Cycle, so that only the reader's own effect on the flags
    // is seen.
    opReadBuffer(line, 200, &rx.reader);
    // -1 tells a bad line from an empty one, which counts 0.
    EXPECT_EQ(rx.reader.count, -1);
    EXPECT_TRUE(rx.et1.received);  // flags untouched
    EXPECT_EQ(bus().Ring(1)->Size(), 1u);
    bus().Ring(1)->Clear();
  }
}

TEST_F(Dispatch, AtMostTheMaximumPerCycleTheRestWaits) {
  for (int i = 0; i < 250; ++i) bus().Push(1, 0x18FEEE00, {uint8_t(i)});
  rx.Cycle(1);
  EXPECT_EQ(rx.reader.count, 200);
  // done is true although 50 frames still wait, so it must not be taken to mean that the line is
  // empty.
  EXPECT_TRUE(rx.reader.done);
  // Frames carry their index 0 to 249 as temperature and each overwrites the one before, so the
  // value shows the last frame read: 199 after 200 frames, then 249 after the other 50.
  EXPECT_EQ(rx.et1.coolant_temperature, 199);
  rx.Cycle(1);
  EXPECT_EQ(rx.reader.count, 50);
  EXPECT_EQ(rx.et1.coolant_temperature, 249);
  rx.Cycle(1);
  EXPECT_EQ(rx.reader.count, 0);
}

TEST_F(Dispatch, ReceivedFlagIsPerCycleAndValuesPersist) {
  bus().Push(1, 0x18FEEE00, {90, 40});
  rx.Cycle(1);
  EXPECT_TRUE(rx.et1.received);
  EXPECT_FALSE(rx.eec1.received);
  rx.Cycle(1);
  EXPECT_FALSE(rx.et1.received);
  EXPECT_EQ(rx.et1.coolant_temperature, 90);
  EXPECT_EQ(rx.et1.fuel_temperature, 40);
}

TEST_F(Dispatch, ClearingCoversEveryListAndEveryInstance) {
  rx.Cycle(1);  // the generic receivers register in their first call
  bus().Push(1, 0x18FF5103, {1});
  bus().Push(1, 0x18FEF400, {1});
  bus().Push(2, 0x18FEF400, {2});
  rx.Cycle(1);
  EXPECT_TRUE(rx.generic[0].received);
  EXPECT_TRUE(rx.tire_multi[0].received);
  rx.Cycle(2);
  EXPECT_TRUE(rx.tire_multi[1].received);
  EXPECT_FALSE(rx.tire_multi[0].received);
  EXPECT_FALSE(rx.generic[0].received);
  rx.Cycle(1);
  EXPECT_FALSE(rx.tire_multi[1].received);
}

TEST_F(Dispatch, Pec13OnlyWithItsWholeIdentifier) {
  // Same PGN and source as the accepted frame but priority 7 instead of 6; the next one has source
  // 1 instead of 0. Each differs in a single field and must be refused.
  bus().Push(1, 0x1CEFFA00, {0, 0, 0x34, 0x12});
  bus().Push(1, 0x18EFFA01, {0, 0, 0x34, 0x12});
  rx.Cycle(1);
  EXPECT_FALSE(rx.pec13.received);
  bus().Push(1, 0x18EFFA00, {0, 0, 0x34, 0x12});
  rx.Cycle(1);
  EXPECT_TRUE(rx.pec13.received);
  EXPECT_EQ(rx.pec13.bytes_2_3, 0x1234);
}

TEST_F(Dispatch, RequestsToAnyDestinationAreUnpackedAndOfferedToGenericReceivers) {
  // The key holds the destination in its low byte, so this generic receiver sees only requests
  // sent to address 5. It must be set before the first cycle, because registration fixes it.
  rx.generic_keys[3] = 0xEA05;
  bus().Push(1, 0x18EA0517, {0xE9, 0xFE, 0x00});
  rx.Cycle(1);
  EXPECT_TRUE(rx.pgn_request.received);
  EXPECT_EQ(rx.pgn_request.priority, 6);
  EXPECT_EQ(rx.pgn_request.source_address, 0x17);
  EXPECT_EQ(rx.pgn_request.destination, 5);
  // The requested PGN comes low byte first: E9 FE 00 reads as 0x00FEE9.
  EXPECT_EQ(rx.pgn_request.pgn, 0xFEE9);
  rx.Cycle(1);  // registration happened in the first cycle's receiver calls
  bus().Push(1, 0x18EA0517, {0xE9, 0xFE, 0x00});
  rx.Cycle(1);
  EXPECT_TRUE(rx.generic[3].received);
  EXPECT_EQ(rx.generic[3].data[0], 0xE9);
}

TEST_F(Dispatch, PgnRequestReceiverStartsReceivedUntilTheFirstCycle) {
  // Both flags are true before any frame has arrived, so they carry no meaning until one cycle has
  // run.
  EXPECT_TRUE(rx.pgn_request.received);
  EXPECT_TRUE(rx.vxr3.received);
  rx.Cycle(1);
  EXPECT_FALSE(rx.pgn_request.received);
  EXPECT_FALSE(rx.vxr3.received);
}

TEST_F(Dispatch, GenericReceiversFirstOfAKeyWinsAndTheKeyNeverChanges) {
  rx.generic_keys[0] = 0xFF2A;
  rx.generic_keys[1] = 0xFF2A;
  rx.Cycle(1);
  // The second receiver counts as registered as well, yet it gets no frames while an earlier one
  // holds the same key. The flag alone does not promise delivery.
  EXPECT_TRUE(rx.generic[1].registered);
  EXPECT_EQ(rx.generic[1].key, 0xFF2A);
  bus().Push(1, 0x1CFF2A40, {1, 2, 3, 4, 5, 6, 7, 8});
  rx.generic_keys[0] = 0xFEE5;  // ignored after registration
  rx.Cycle(1);
  EXPECT_TRUE(rx.generic[0].received);
  EXPECT_EQ(rx.generic[0].key, 0xFF2A);
  // 0x1CFF2A40 splits into priority 7 (0x1C / 4), key 0xFF2A and source 0x40.
  EXPECT_EQ(rx.generic[0].priority, 7);
  EXPECT_EQ(rx.generic[0].source_address, 0x40);
  EXPECT_EQ(rx.generic[0].data[7], 8);
  EXPECT_FALSE(rx.generic[1].received);
}

// A generic receiver of a PF that no fixed receiver uses takes its own key and nothing else: not
// the same PS of another such PF, and no fixed receiver loses its frames.
TEST_F(Dispatch, AGenericReceiverOfAnUnusedPfTakesOnlyItsOwnKey) {
  rx.generic_keys[2] = 0x6504;
  rx.Cycle(1);  // registers
  struct Case {
    uint32_t id;
    bool generic;
  };
  // The second identifier shares only the PS 0x04 with the key 0x6504 and the third only the PF
  // 0x65, so a match on half the key would show here.
  for (const Case c : {Case{0x18650411, true}, Case{0x18660411, false}, Case{0x18650511, false}}) {
    bus().Push(1, c.id, {7, 6});
    rx.Cycle(1);
    EXPECT_EQ(rx.generic[2].received, c.generic) << std::hex << c.id;
    if (c.generic) {
      EXPECT_EQ(rx.generic[2].data[1], 6);
    }
  }
  bus().Push(1, 0x0CF00403, {1, 2, 3, 4, 5, 6, 7, 8});  // EEC1: PS 0x04 as well
  rx.Cycle(1);
  EXPECT_TRUE(rx.eec1.received);
  // Bytes 3 and 4 are 4 and 5, low byte first, hence 0x0504.
  EXPECT_EQ(rx.eec1.engine_speed, 0x0504);
  EXPECT_FALSE(rx.generic[2].received);
}

TEST_F(Dispatch, ReinitialisingAListedGenericReceiverKeepsTheListWhole) {
  rx.Cycle(1);
  // This makes the receiver register again while its entry is still linked. Linking it a second
  // time would overwrite its next pointer and cut off or loop the entries behind it.
  opRcvMessage_init(&rx.generic[1]);
  rx.Cycle(1);  // registers again: it is listed already, so no loop
  bus().Push(1, 0x18EF2111, {5});
  bus().Push(1, 0x18FEE511, {6});
  rx.Cycle(1);
  EXPECT_TRUE(rx.generic[3].received);  // behind the re-initialised entry
  EXPECT_TRUE(rx.generic[1].received);
}

TEST_F(Dispatch, ReceiverWhoseResetNeverRanIgnoresItsFrames) {
  outC_opRcvET1_PGNs loaded{};
  loaded.coolant_temperature = 17;
  pET1_out = nullptr;
  bus().Push(1, 0x18FEEE00, {90});
  rx.Cycle(1);
  // The count covers frames read from the line, whether or not a receiver took them.
  EXPECT_EQ(rx.reader.count, 1);
  EXPECT_FALSE(rx.et1.received);
  EXPECT_EQ(loaded.coolant_temperature, 17);
}

TEST_F(Dispatch, LastResetWins) {
  outC_opRcvET1_PGNs second{};
  // The reset puts this address into pET1_out, the one pointer for ET1, so rx.et1 is cut off from
  // here on.
  opRcvET1_reset_PGNs(&second);
  bus().Push(1, 0x18FEEE00, {90});
  rx.Cycle(1);
  EXPECT_TRUE(second.received);
  EXPECT_FALSE(rx.et1.received);
  // second is a local, so its address must not stay in the global pointer after the test.
  pET1_out = nullptr;
}

TEST_F(Dispatch, TransmissionAndDm1FramesReachTheirUnpackers) {
  struct Row {
    uint32_t id;
    const char* what;
  };
  const Row rows[] = {{0x0C000003, "TSC1"},   {0x18FEF803, "TRF1"},   {0x18FD9503, "TRF2"},
                      {0x18FF1E03, "ZFCC"},   {0x18FF4003, "ZFHC"},   {0x18FF4103, "ZFETC8"},
                      {0x18FF4203, "ZFETC1"}, {0x18FF4303, "ZFETC2"}, {0x18FF4403, "ZFETC7"},
                      {0x18FF4503, "ZFETC9"}, {0x18FF4803, "ZFDEV1"}, {0x18FF4903, "ZFDEV2"},
                      {0x18FF5503, "ZFCST"},  {0x18FECA00, "DM1"}};
  for (const Row& r : rows) bus().Push(1, r.id, {1});
  bus().Push(1, 0x18FF9900, {1});  // no receiver
  rx.Cycle(1);
  // Fourteen known frames plus the one without a receiver; the latter is counted but leaves no
  // entry in the list of calls below.
  EXPECT_EQ(rx.reader.count, 15);
  const auto calls = Pending();
  ASSERT_EQ(calls.size(), std::size(rows));
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_STREQ(calls[i].what, rows[i].what);
    EXPECT_EQ(calls[i].identifier, rows[i].id);
  }
}

// ---- every receiver row: (frame -> fields) ----

struct RowCase {
  const char* name;
  uint32_t id;
  Bytes data;
  // Wide signed elements let one vector hold both the negative trip fuel, -1073741824, and the
  // unsigned VXR3 command, 0xF2345678, without either changing value.
  std::function<Fields(const AllReceivers&)> fields;
  Fields expected;
  // Checked after the row's own cycle; since each cycle clears the flag, it proves that this row's
  // frame arrived and not an earlier one.
  std::function<bool(const AllReceivers&)> received;
};

#define RCV(ctx) [](const AllReceivers& r) { return bool(r.ctx.received); }
// Expands to two comma-separated values and uses the name r, so it works only inside a braced list
// in a lambda whose parameter is called r.
#define HDR(ctx) r.ctx.priority, r.ctx.source_address

TEST_F(Dispatch, EveryReceiverRowUnpacksItsFields) {
  // Every byte is different, so a wrong offset or byte order changes the result: bytes 2 and 3
  // must read 0x7856 as a word.
  const Bytes seq = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  const std::vector<RowCase> rows = {
      {"ET1", 0x18FEEE00, seq,
       [](const AllReceivers& r) -> Fields {
         const auto& c = r.et1;
         return {HDR(et1), c.coolant_temperature, c.fuel_temperature, c.oil_temperature_1, c.turbo_oil_temperature,
                 c.intercooler_temperature, c.intercooler_thermostat_opening};
       },
       {6, 0, 0x12, 0x34, 0x7856, 0xBC9A, 0xDE, 0xF0}, RCV(et1)},
      {"ET1 from the transmission", 0x18FEEE03, seq,
       [](const AllReceivers& r) -> Fields { return {HDR(et1)}; }, {6, 3}, RCV(et1)},
      {"EEC1", 0x0CF00400, seq,
       [](const AllReceivers& r) -> Fields {
         const auto& c = r.eec1;
         // torque_mode is the low half of 0x12, 2, and starter_mode the low half of 0xDE, 0xE. The
         // speed is the word 0x9A78 from bytes 3 and 4.
         return {HDR(eec1), c.torque_mode, c.drivers_demand_torque, c.actual_torque, c.engine_speed,
                 c.controlling_address, c.starter_mode};
       },
       {3, 0, 0x2, 0x34, 0x56, 0x9A78, 0xBC, 0xE}, RCV(eec1)},
      {"EEC2", 0x0CF00300, {0xE4, 50, 60, 70},
       [](const AllReceivers& r) -> Fields {
         const auto& c = r.eec2;
         // 0xE4 is 11 10 01 00 in binary, which gives the three two-bit fields 0, 1 and 2 from the
         // bottom up; the top pair is not unpacked.
         return {HDR(eec2), c.low_idle_switch, c.kickdown_switch, c.road_speed_limit_status, c.accelerator_pedal_1,
                 c.percent_load, c.remote_accelerator_pedal};
       },
       {3, 0, 0, 1, 2, 50, 60, 70}, RCV(eec2)},
      {"YIO", 0x18FF1100, {0x05, 0x41, 0x95, 0x7F, 0x06, 0xF5},
       [](const AllReceivers& r) -> Fields { return Fields(r.yio.bit, r.yio.bit + 33); },
       {1, 0, 1, /*b1*/ 1, 0, 0, 0, 0, 0, 1, /*b2 0,2,4,5,6,7*/ 1, 1, 1, 0, 0, 1, /*b3*/ 1, 1, 1, 1, 1, 1, 1,
        /*b4*/ 0, 1, 1, /*b5 0,1,2,4,5,6,7*/ 1, 0, 1, 1, 1, 1, 1},
       RCV(yio)},
      {"EFLP", 0x18FEEF00, seq,
       [](const AllReceivers& r) -> Fields {
         const auto& c = r.eflp;
         return {c.fuel_delivery_pressure, c.crankcase_blowby_pressure, c.oil_level, c.oil_pressure,
                 c.crankcase_pressure, c.coolant_pressure, c.coolant_level};
       },
       {0x12, 0x34, 0x56, 0x78, 0xBC9A, 0xDE, 0xF0}, RCV(eflp)},
      {"EIEC", 0x18FEF600, seq,
       [](const AllReceivers& r) -> Fields {
         const auto& c = r.eiec;
         // The exhaust temperature is a word at the odd offset 5: bytes 0xBC and 0xDE give 0xDEBC.
         return {c.trap_inlet_pressure, c.boost_pressure, c.intake_manifold_temperature, c.air_inlet_pressure,
                 c.air_filter_pressure, c.exhaust_gas_temperature, c.coolant_filter_pressure};
       },
       {0x12, 0x34, 0x56, 0x78, 0x9A, 0xDEBC, 0xF0}, RCV(eiec)},
      {"inlet/exhaust 2", 0x18FE6900, seq,
       [](const AllReceivers& r) -> Fields { return {r.inlet_exhaust.bytes_6_7}; }, {0xF0DE}, RCV(inlet_exhaust)},
      {"shutdown", 0x18FEE400, seq, [](const AllReceivers& r) -> Fields { return {r.shutdown.byte_3}; }, {0x78},
       RCV(shutdown)},
      {"YECACK1", 0x18FF0C00, {0, 0x58},
       [](const AllReceivers& r) -> Fields { return {r.yecack1.byte1_bits_3_4, r.yecack1.byte1_bit_6}; }, {3, 1},
       RCV(yecack1)},
      {"TBA speed", 0x18FED500, {0, 0, 0xFE},
       [](const AllReceivers& r) -> Fields { return {r.tba_speed.byte2_bits_0_1}; }, {2}, RCV(tba_speed)},
      {"DPF control", 0x18FD7C00, {0xFD, 0x9B, 0x0E, 0x8D, 0xE4, 0x31, 0xB5, 0xFE},
       [](const AllReceivers& r) -> Fields { return Fields(r.dpf.field, r.dpf.field + 18); },
       {5, 1, 2, 3, 3, 2, 2, 3, 1, 3, 2, 1, 0, 3, 1, 5, 5, 2}, RCV(dpf)},
      {"SCR service 2", 0x18FCBD00, {0x03, 0x00, 0x00, 0x80, 0x01, 0x02, 0x00, 0x00},
       [](const AllReceivers& r) -> Fields { return {r.scr_service.bytes_4_7_halved, r.scr_service.bytes_0_3}; },
       {0x100, -2147483646}, RCV(scr_service)},
      {"fuel consumption", 0x18FEE900, {0x00, 0x00, 0x00, 0x80, 0x01, 0x02, 0x00, 0x00},
       [](const AllReceivers& r) -> Fields { return {r.fuel_consumption.trip_fuel, r.fuel_consumption.total_fuel_used}; },
       {-1073741824, 256}, RCV(fuel_consumption)},
      {"fuel economy", 0x18FEF200, seq,
       [](const AllReceivers& r) -> Fields {
         const auto& c = r.fuel_economy;
         return {c.fuel_rate, c.instantaneous_economy, c.average_economy, c.throttle_position, c.throttle_2_position};
       },
       {0x3412, 0x7856, 0xBC9A, 0xDE, 0xF0}, RCV(fuel_economy)},
      {"ATD SCR", 0x18FE5600, {80, 60, 0, 0, 0xA0, 0xE0},
       [](const AllReceivers& r) -> Fields {
         // The top three bits of 0xA0 and 0xE0 are 5 and 7.
         return {r.atd_scr.tank_level, r.atd_scr.tank_temperature, r.atd_scr.byte4_bits_5_7, r.atd_scr.byte5_bits_5_7};
       },
       {80, 60, 5, 7}, RCV(atd_scr)},
      {"VEP1", 0x18FEF700, seq,
       [](const AllReceivers& r) -> Fields {
         const auto& c = r.vep1;
         return {c.net_battery_current, c.alternator_current, c.charging_potential, c.battery_potential,
                 c.keyswitch_potential};
       },
       {0x12, 0x34, 0x7856, 0xBC9A, 0xF0DE}, RCV(vep1)},
      {"water in fuel", 0x18FEFF00, {0xFD}, [](const AllReceivers& r) -> Fields { return {r.water_in_fuel.water_in_fuel}; },
       {1}, RCV(water_in_fuel)},
      {"SCR state", 0x18FFF800, seq, [](const AllReceivers& r) -> Fields { return {r.scr_state.bytes_2_3}; }, {0x7856},
       RCV(scr_state)},
      {"dosing info", 0x18F02300, {0x34, 0x12, 0xF9, 0, 0, 0xC0},
       [](const AllReceivers& r) -> Fields {
         // 0xF9 keeps only its low half, 9, and 0xC0 shifted down by five bits gives 6.
         return {r.dosing.bytes_0_1, r.dosing.byte2_bits_0_3, r.dosing.byte5_bits_5_7};
       },
       {0x1234, 9, 6}, RCV(dosing)},
      {"DPF regeneration", 0x18FFFA00, {0, 0, 0, 0, 0, 0xA3},
       [](const AllReceivers& r) -> Fields { return {r.regen.byte5_bits_4_7}; }, {10}, RCV(regen)},
      {"tire 2", 0x18FC4233, seq,
       [](const AllReceivers& r) -> Fields { return {HDR(tire2), r.tire2.byte_0, r.tire2.bytes_1_2, r.tire2.bytes_3_4}; },
       {6, 0x33, 0x12, 0x5634, 0x9A78}, RCV(tire2)},
      {"CPC configuration", 0x18FF0033, {0xFE, 0, 7, 9},
       [](const AllReceivers& r) -> Fields {
         return {r.cpc_config.byte0_bits_0_1, r.cpc_config.byte_2, r.cpc_config.byte_3};
       },
       {2, 7, 9}, RCV(cpc_config)},
      {"CPC status, 0x0A", 0x18FF0133, {0x03, 44, 0, 0, 0x0A},
       [](const AllReceivers& r) -> Fields {
         const auto& c = r.cpc_status;
         // The last two fields compare the whole rest of the byte with 1 and do not test one bit.
         // 0x0A shifted by 3 is 1, so the first is set; shifted by 1 it is 5, so the second is
         // not, although bit 1 is set. The next row, 0x03, gives 0 and 1 and so the opposite
         // result.
         return {c.byte0_bits_0_1, c.byte_1, c.byte4_bits_4_6, c.byte4_from_bit3_is_1, c.byte4_from_bit1_is_1};
       },
       {3, 44, 0, 1, 0}, RCV(cpc_status)},
      {"CPC status, 0x03", 0x18FF0133, {0, 0, 0, 0, 0x03},
       [](const AllReceivers& r) -> Fields {
         return {r.cpc_status.byte4_from_bit3_is_1, r.cpc_status.byte4_from_bit1_is_1};
       },
       {0, 1}, RCV(cpc_status)},
      {"CPC data", 0x18FF0233, {0x7D, 1, 2, 3, 4, 5, 0x1A},
       [](const AllReceivers& r) -> Fields {
         const auto& c = r.cpc_data;
         // 0x7D gives 1 in bits 0-1 and 31 in bits 2-6. 0x1A shifted by 1 is 13 and by 2 is 6, so
         // neither comparison with 1 holds, while its bits 3-4 are 3.
         return {c.byte0_bits_0_1, c.byte0_bits_2_6, c.byte_1, c.byte_2, c.byte_4, c.byte_5, c.byte6_from_bit1_is_1,
                 c.byte6_from_bit2_is_1, c.byte6_bits_3_4};
       },
       {1, 31, 1, 2, 4, 5, 0, 0, 3}, RCV(cpc_data)},
      {"CPC data, 0x06", 0x18FF0233, {0, 0, 0, 0, 0, 0, 0x06},
       [](const AllReceivers& r) -> Fields {
         // 0x06 shifted by 1 is 3 and by 2 is 1, so only the second flag is set.
         return {r.cpc_data.byte6_from_bit1_is_1, r.cpc_data.byte6_from_bit2_is_1};
       },
       {0, 1}, RCV(cpc_data)},
      {"CPC graphical", 0x18FF0433, seq,
       [](const AllReceivers& r) -> Fields {
         const auto& c = r.cpc_graphical;
         return {c.byte0_bits_0_1, c.byte0_bits_2_6, c.byte_1, c.byte_2, c.byte_4, c.byte_5, c.byte_6, c.byte_7};
       },
       {2, 4, 0x34, 0x56, 0x9A, 0xBC, 0xDE, 0xF0}, RCV(cpc_graphical)},
      {"service access", 0x18FFF0F9, {0x81, 0x34, 0x12, 4, 5, 6, 7, 8},
       [](const AllReceivers& r) -> Fields {
         const auto& c = r.service_access;
         // The top two bits of 0x81 have the value 2, which sets byte0_top_bits_2 and leaves
         // byte0_top_bits_0 at 0. data keeps the raw frame, including the byte already split up.
         return {HDR(service_access), c.byte0_top_bits_0, c.byte0_top_bits_2, c.bytes_1_2, c.data[0], c.data[7],
                 c.frame_count, c.length};
       },
       {6, 0xF9, 0, 1, 0x1234, 0x81, 8, 1, 8}, RCV(service_access)},
      // A short request keeps its length; the bytes it does not carry read "not available".
      {"service access, short", 0x18FFF0FA, {0x80, 0x50},
       [](const AllReceivers& r) -> Fields {
         const auto& c = r.service_access;
         // Only byte 1 of the word was sent, so 0xFF50 is half real and half filler; length is
         // what tells them apart.
         return {c.byte0_top_bits_2, c.bytes_1_2, c.data[3], c.length};
       },
       {1, 0xFF50, 0xFF, 2}, RCV(service_access)},
      {"machine data", 0x18F30140, {0x12, 0x34, 0x05},
       [](const AllReceivers& r) -> Fields {
         // This value is sent high byte first, unlike the words in the other rows: 0x12, 0x34 is
         // 0x1234 = 4660.
         return {int64_t(r.machine_data.value_msb_first), int64_t(r.machine_data.byte_2)};
       },
       {4660, 5}, RCV(machine_data)},
      {"VXR3 command", 0x18FC1040, {0x78, 0x56, 0x34, 0xF2},
       [](const AllReceivers& r) -> Fields { return {r.vxr3.command}; }, {0xF2345678}, RCV(vxr3)},
  };
  for (const RowCase& row : rows) {
    SCOPED_TRACE(row.name);
    bus().Push(1, ctl_host::CanFrame{row.id, [&] {
                                       can_message_t m{};
                                       // The frame goes out with its true length and is not padded
                                       // to eight, which is what makes the rows with fewer bytes
                                       // meaningful.
                                       m.length = static_cast<uint8_t>(row.data.size());
                                       std::copy(row.data.begin(), row.data.end(), m.data);
                                       return m;
                                     }()});
    rx.Cycle(1);
    EXPECT_TRUE(row.received(rx));
    EXPECT_EQ(row.fields(rx), row.expected);
  }
}

TEST_F(Dispatch, ServiceAccessCountsEveryFrameUntilReset) {
  for (int i = 0; i < 3; ++i) bus().Push(1, 0x18FFF0F9, {0});
  rx.Cycle(1);
  rx.Cycle(1);
  // All three frames came in one cycle, so the count shows more than the per-cycle flag can. The
  // empty second cycle neither adds to it nor clears it.
  EXPECT_EQ(rx.service_access.frame_count, 3);
  opRcvSA_reset_PGNs(&rx.service_access);
  EXPECT_EQ(rx.service_access.frame_count, 0);
}

// ---- multi-instance receivers ----

TEST_F(Dispatch, TireFramesGoToTheFirstInstanceWhoseLineFilterFits) {
  // Instance 0 runs on line 1, instance 1 on line 2; both start with filter -1 (any line).
  bus().Push(2, 0x18FEF417, {3, 100, 0x34, 0x12, 0xE4, 0x10, 0x00, 0x60});
  rx.Cycle(2);
  // The line-2 frame was stored in instance 0 (first with filter -1) but only a line-2 cycle
  // decodes it: instance 1.
  const auto& t = rx.tire_multi[1];
  EXPECT_TRUE(t.received);
  EXPECT_EQ(t.source_address, 0x17);
  EXPECT_EQ(t.tire_location, 3);
  EXPECT_EQ(t.tire_pressure, 100);
  EXPECT_EQ(t.tire_temperature, 0x1234);
  // 0xE4 holds the pairs 0, 1, 2, 3 from the lowest bits up.
  EXPECT_EQ(Fields(t.status, t.status + 4), (Fields{0, 1, 2, 3}));
  EXPECT_EQ(t.air_leakage_rate, 0x10);
  EXPECT_EQ(t.byte7_bits_5_6, 3);
  // The same field serves as the line filter; it started at -1 and now holds the line of the cycle
  // that decoded the frame.
  EXPECT_EQ(t.line, 2);
  // Still the initial -1: holding the raw frame did not make instance 0 decode it.
  EXPECT_EQ(rx.tire_multi[0].tire_location, -1);
}

TEST_F(Dispatch, TireFrameIsLostWhenEveryInstanceFiltersAnotherLine) {
  rx.tire_multi[0].line = 1;
  rx.tire_multi[1].line = 1;
  bus().Push(3, 0x18FEF417, {3});
  rx.Cycle(3);
  EXPECT_FALSE(rx.tire_multi[0].pending);
  EXPECT_FALSE(rx.tire_multi[1].pending);
}

TEST_F(Dispatch, TireInstancesAreListedOnce) {
  opRcvTireCond1Multi_reset_PGNs(&rx.tire_multi[0]);
  int listed = 0;
  for (auto* i = pMainStructTireCond1Multi; i != nullptr; i = i->next) ++listed;
  // The instance was linked once already; linking it again would give a wrong count or a list
  // whose walk never ends.
  EXPECT_EQ(listed, 2);
}

TEST_F(Dispatch, InertialInstancesBindToTheSourcesInOrderOfArrival) {
  const auto accs = [](uint8_t source, uint16_t raw) {
    // raw goes out low byte first as the lateral value, scaled as (raw - 32000) / 100, so 32100
    // reads as 1.0. The longitudinal value is fixed at 0x7D00, which is zero, and byte 6 carries
    // the merits.
    return ctl_host::MakeFrame(0x0CF02D00 | source, {uint8_t(raw), uint8_t(raw >> 8), 0x00, 0x7D, 0, 0, 0x39});
  };
  bus().Push(1, accs(0x80, 32000));
  bus().Push(1, accs(0x81, 32100));
  rx.Cycle(1);
  EXPECT_EQ(rx.inertial[0].source_address, 0x80);
  EXPECT_EQ(rx.inertial[1].source_address, 0x81);
  EXPECT_FLOAT_EQ(rx.inertial[0].lateral_acceleration, 0.0f);
  EXPECT_NEAR(rx.inertial[1].lateral_acceleration, 1.0f, 1e-4);
  EXPECT_NEAR(rx.inertial[0].longitudinal_acceleration, 0.0f, 1e-4);  // 0x7D00 = 32000
  // 0x39 is 00 11 10 01 in binary: lateral 1, longitudinal 2 and vertical 3 from the lowest pair
  // up.
  EXPECT_EQ(rx.inertial[0].lateral_merit, 1);
  EXPECT_EQ(rx.inertial[0].longitudinal_merit, 2);
  EXPECT_EQ(rx.inertial[0].vertical_merit, 3);
  EXPECT_TRUE(rx.inertial[0].acceleration_received);
  EXPECT_FALSE(rx.inertial[0].slope_received);
  // Later cycles: the other order of arrival does not swap them.
  bus().Push(1, accs(0x81, 32200));
  // Now 0x81 arrives first. Were the instances bound anew in each cycle, instance 0 would show 2.0
  // from 0x81 instead of 3.0 from 0x80.
  bus().Push(1, accs(0x80, 32300));
  rx.Cycle(1);
  EXPECT_EQ(rx.inertial[0].source_address, 0x80);
  EXPECT_NEAR(rx.inertial[0].lateral_acceleration, 3.0f, 1e-4);
  EXPECT_EQ(rx.inertial[1].source_address, 0x81);
  EXPECT_NEAR(rx.inertial[1].lateral_acceleration, 2.0f, 1e-4);
  rx.Cycle(1);
  EXPECT_FALSE(rx.inertial[0].acceleration_received);
}

TEST_F(Dispatch, SlopeSensorScaling) {
  bus().Push(1, ctl_host::MakeFrame(0x0CF02A80, {0x00, 0x7D, 0x80, 0x7D, 0x00, 0x7C, 0x24}));
  rx.Cycle(1);
  const auto& s = rx.inertial[0];
  EXPECT_TRUE(s.slope_received);
  EXPECT_FLOAT_EQ(s.pitch_angle, 0.0f);
  // Angles and rate count 1/128 per step around 32000: 0x7D80 is 128 steps above and gives 1.0,
  // 0x7C00 is 256 steps below and gives -2.0.
  EXPECT_FLOAT_EQ(s.roll_angle, 1.0f);
  EXPECT_FLOAT_EQ(s.pitch_rate, -2.0f);
  EXPECT_EQ(s.pitch_merit, 0);
  EXPECT_EQ(s.roll_merit, 1);
  EXPECT_EQ(s.pitch_rate_merit, 2);
}

TEST_F(Dispatch, InertialInstanceWithAWantedSourceTakesOnlyThatOne) {
  outC_opRcvInertSens_PGNs bound{};
  opRcvInertSens_init_PGNs(&bound);
  bus().Push(1, ctl_host::MakeFrame(0x0CF02D80, {0, 0x7D}));
  bus().Push(1, ctl_host::MakeFrame(0x0CF02D81, {0, 0x7D}));
  opReadBuffer(1, 200, &rx.reader);
  // bound is not part of rx, so reader and receiver are called by hand, in the order a cycle
  // needs. The frame from 0x80 came first, yet the wanted source 0x81 decides and not the order of
  // arrival.
  opRcvInertSens_PGNs(kcg_true, 0x81, &bound);
  EXPECT_EQ(bound.source_address, 0x81);
  EXPECT_TRUE(bound.acceleration_received);
}

}  // namespace
}  // namespace j1939_test
