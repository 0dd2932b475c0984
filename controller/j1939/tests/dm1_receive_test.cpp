// DM1 reception from the engine and the transmission on the test bus: the error table and the
// machine messages it raises and clears.
#include <set>

#include "j1939/diagnostics.h"
#include "j1939_fixture.h"
#include "peers.h"

namespace j1939_test {
namespace {

using j1939_testing::Dtc;
using j1939_testing::kMs;

constexpr uint8_t kEngine = 0, kTransmission = 3;

struct Put {
  uint32_t code, group, subgroup, priority, transition, value1, value2;
  bool operator==(const Put& o) const {
    return code == o.code && group == o.group && subgroup == o.subgroup && priority == o.priority &&
           transition == o.transition && value1 == o.value1 && value2 == o.value2;
  }
};
std::ostream& operator<<(std::ostream& os, const Put& p) {
  return os << std::hex << "{0x" << p.code << " 0x" << p.group << " 0x" << p.subgroup << " 0x" << p.priority << " "
            << p.transition << " 0x" << p.value1 << " 0x" << p.value2 << "}";
}

// Messages of the maps' entries as the table puts them.
Put Raised(uint32_t code, uint32_t group, uint32_t subgroup, uint32_t occurrence, uint32_t priority = 0xA000) {
  return {code, group, subgroup, priority, 0, occurrence, 0};
}
Put Cleared(Put p) {
  p.transition = 1;
  return p;
}
Put Unmapped(uint32_t spn, uint32_t fmi, uint32_t source, uint32_t transition = 0) {
  return {J1939_UNMAPPED_CODE, 0xC0000000, 0, 0xA000, transition, spn, fmi * 65536 + source};
}

// Engine 110/0 (coolant temperature), 2033/9 (priority word 0x8000) and 100/1; transmission
// 523000/1 and 523340/0 (a code of its own).
const Put kCoolant = Raised(0x00006E00, 0xC0000000, 0x06000000, 1);
const Put kUrgent = Raised(0x0907F100, 0xC0000000, 0, 1, 0x8000);
const Put kOilPressure = Raised(0x01006400, 0xC0000000, 0x06000000, 1);
const Put kTcuSupply = Raised(0x0107FAF8, 0xC0000000, 0x04000000, 1);
const Put kTcuSpecial = Raised(0x0907FC4C, 0xC0000000, 0x04000000, 1, 0x8000);

class Dm1Reception : public J1939Test {
 protected:
  void Cycles(int n) {
    for (int i = 0; i < n; ++i) {
      rt().AdvanceMs(15);
      rx.Cycle(1);
    }
  }
  // Slot-8 puts since the last call.
  std::vector<Put> Puts() {
    std::vector<Put> out;
    for (const auto& c : rt().CallsTo(8)) {
      out.push_back({uint32_t(c.Int(0)), uint32_t(c.Int(1)), uint32_t(c.Int(2)), uint32_t(c.Int(3)),
                     uint32_t(c.Int(4)), uint32_t(c.Int(5)), uint32_t(c.Int(6))});
    }
    rt().ClearCalls();
    return out;
  }
  // Occupied entries as (source, SPN, FMI).
  std::vector<std::tuple<int, uint32_t, uint32_t>> Table() const {
    std::vector<std::tuple<int, uint32_t, uint32_t>> out;
    for (const auto& e : rx.dm1.table.entry) {
      if (e.active || e.previously_active) out.emplace_back(e.source_address, e.code_word / 256, e.code_word % 256);
    }
    return out;
  }
  void Dm1(uint8_t source, const std::vector<Dtc>& codes, int cut_after = 0) {
    j1939_testing::ScheduleDm1(bus(), 1, rt().NowMs() * kMs + kMs, source, codes, cut_after);
  }
  j1939_testing::AllReceivers rx;
};

TEST_F(Dm1Reception, SingleFrameRaisesOnceAndAnEmptyDm1ClearsEverything) {
  Dm1(kEngine, {{110, 0, 1}});
  Cycles(1);
  EXPECT_TRUE(rx.dm1.received);
  EXPECT_EQ(rx.dm1.amber_lamp, 1);
  EXPECT_EQ(rx.dm1.protect_flash, 3);
  EXPECT_EQ(rx.dm1.priority, 6);
  EXPECT_EQ(rx.dm1.source_address, 0);
  EXPECT_EQ(Puts(), (std::vector<Put>{kCoolant}));
  EXPECT_EQ(rx.dm1.reported_faults, 1);  // priority word 0xA000: critical
  Dm1(kEngine, {{110, 0, 2}});
  Cycles(2);
  EXPECT_TRUE(Puts().empty());  // still reported: nothing new
  EXPECT_EQ(rx.dm1.table.entry[0].occurrence_count, 2);
  EXPECT_FALSE(rx.dm1.received);  // the second cycle had no DM1
  Dm1(kEngine, {});
  Cycles(1);
  Put cleared = Cleared(kCoolant);
  cleared.value1 = 2;
  EXPECT_EQ(Puts(), (std::vector<Put>{cleared}));
  EXPECT_TRUE(Table().empty());
  EXPECT_EQ(rx.dm1.reported_faults, 0);
}

TEST_F(Dm1Reception, BroadcastWithThreeCodesRecordsThemAllAndCountsThem) {
  Dm1(kEngine, {{110, 0}, {2033, 9}, {524000, 3, 5, 1}});  // the third is in no map
  Cycles(6);
  EXPECT_EQ(Table(), (std::vector<std::tuple<int, uint32_t, uint32_t>>{{0, 110, 0}, {0, 2033, 9}, {0, 524000, 3}}));
  EXPECT_EQ(Puts(), (std::vector<Put>{kCoolant, kUrgent, Unmapped(524000, 3, 0)}));
  EXPECT_EQ(rx.dm1.table.entry[2].conversion_method, 1);
  EXPECT_EQ(rx.dm1.table.mapped, 2);
  EXPECT_EQ(rx.dm1.table.mapped_critical, 1);
  EXPECT_EQ(rx.dm1.table.unmapped, 1);
  EXPECT_EQ(rx.dm1.reported_faults, 2);
}

TEST_F(Dm1Reception, BrokenTransferRecordsItsFirstCodeAndEvaluatesNothing) {
  Dm1(kEngine, {{110, 0}, {2033, 9}, {100, 1}}, 1);
  Cycles(6);
  EXPECT_EQ(Table(), (std::vector<std::tuple<int, uint32_t, uint32_t>>{{0, 110, 0}}));
  EXPECT_TRUE(Puts().empty());
  // The next whole DM1 evaluates what it reports with the recorded code.
  Dm1(kEngine, {{100, 1}, {110, 0}});
  Cycles(6);
  EXPECT_EQ(Puts(), (std::vector<Put>{kCoolant, kOilPressure}));
}

TEST_F(Dm1Reception, SameCodeOfEngineAndTransmissionTakesTwoEntriesFromTwoMaps) {
  Dm1(kEngine, {{523000, 1}});
  Cycles(1);
  Dm1(kTransmission, {{523000, 1}});
  Cycles(1);
  EXPECT_EQ(Table(), (std::vector<std::tuple<int, uint32_t, uint32_t>>{{0, 523000, 1}, {3, 523000, 1}}));
  EXPECT_EQ(Puts(), (std::vector<Put>{Unmapped(523000, 1, 0), kTcuSupply}));
}

TEST_F(Dm1Reception, OneNodesDm1LeavesTheOtherNodesCodesStanding) {
  Dm1(kEngine, {{110, 0}});
  Cycles(1);
  Dm1(kTransmission, {{523340, 0}});
  Cycles(1);
  Dm1(kEngine, {{110, 0}});
  Cycles(1);
  Dm1(kTransmission, {});
  Cycles(1);
  // The engine's code is raised once and never flaps; the transmission's goes with its empty DM1.
  EXPECT_EQ(Puts(), (std::vector<Put>{kCoolant, kTcuSpecial, Cleared(kTcuSpecial)}));
  EXPECT_EQ(Table(), (std::vector<std::tuple<int, uint32_t, uint32_t>>{{0, 110, 0}}));
  EXPECT_EQ(rx.dm1.table.mapped, 1);  // counted although the engine was not evaluated last
  EXPECT_EQ(rx.dm1.reported_faults, 1);
}

TEST_F(Dm1Reception, TwentyFiveCodesFillTheTableAndTheRestIsDropped) {
  std::vector<Dtc> codes;
  for (uint32_t i = 0; i < 25; ++i) codes.push_back({1000 + i, 2});
  Dm1(kEngine, codes);
  Cycles(20);
  EXPECT_EQ(Table().size(), 20u);
  EXPECT_EQ(Puts().size(), 20u);
  EXPECT_EQ(rx.dm1.table.unmapped, 20);
  EXPECT_EQ(std::get<1>(Table().back()), 1019u);
  // Already recorded codes still update while the table is full.
  EXPECT_EQ(setErrorActive(&rx.dm1.table, 0, 1005, 2, 0, 9), 0u);
  EXPECT_EQ(setErrorActive(&rx.dm1.table, 0, 1020, 2, 0, 1), J1939_ERROR_TABLE_FULL);
}

TEST_F(Dm1Reception, RecordingRejectsPlaceholdersAndCodesOutOfRange) {
  struct Case {
    uint32_t spn;
    uint8_t fmi;
    uint32_t result;
  };
  const Case cases[] = {{0x7FFFF, 3, J1939_DTC_REJECTED}, {0x80000, 3, J1939_DTC_REJECTED},
                        {100, 32, J1939_DTC_REJECTED},    {0, 0, J1939_DTC_REJECTED},
                        {0, 1, 0},                        {0x7FFFE, 31, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(setErrorActive(&rx.dm1.table, 0, c.spn, c.fmi, 0, 1), c.result) << c.spn << "/" << int(c.fmi);
  }
  EXPECT_EQ(Table().size(), 2u);
  // The same from a frame: SPN 524287 is not available and records nothing.
  InitErrorHandler(&rx.dm1.table);
  Dm1(kEngine, {{0x7FFFF, 31}});
  Cycles(1);
  EXPECT_TRUE(rx.dm1.received);
  EXPECT_TRUE(Table().empty());
  EXPECT_TRUE(Puts().empty());
}

TEST_F(Dm1Reception, DisabledOperatorEmptiesTheTableAndClearsWhatItRaised) {
  Dm1(kEngine, {{110, 0}, {100, 1}});
  Cycles(5);
  EXPECT_EQ(Puts().size(), 2u);
  rx.dm1_enable = false;
  Dm1(kEngine, {{110, 0}});
  Cycles(1);
  EXPECT_EQ(Puts(), (std::vector<Put>{Cleared(kCoolant), Cleared(kOilPressure)}));
  EXPECT_TRUE(Table().empty());
  EXPECT_EQ(rx.dm1.table.entry[0].source_address, 0xFF);
  EXPECT_EQ(rx.dm1.reported_faults, 0);
  // Nothing stays open in the run-time's list.
  int open = 0;
  for (const auto& e : rt().Messages().entries) open += (e.class_word & 1) == 0;
  EXPECT_EQ(open, 0);
}

TEST_F(Dm1Reception, SingleFrameBetweenPacketsOfAnotherNodesTransfer) {
  // The engine's broadcast packets leave 10 ms apart; the transmission's single frame falls between.
  j1939_testing::ScheduleDm1(bus(), 1, 1 * kMs, kEngine, {{110, 0}, {2033, 9}, {100, 1}});
  j1939_testing::ScheduleDm1(bus(), 1, 16 * kMs, kTransmission, {{523340, 0}});
  Cycles(6);
  EXPECT_EQ(Table(), (std::vector<std::tuple<int, uint32_t, uint32_t>>{
                         {0, 110, 0}, {3, 523340, 0}, {0, 2033, 9}, {0, 100, 1}}));
  EXPECT_EQ(Puts(), (std::vector<Put>{kCoolant, kTcuSpecial, kUrgent, kOilPressure}));
}

TEST_F(Dm1Reception, ReceiverNeverResetReceivesNothing) {
  pDM1Data_out = nullptr;
  Dm1(kEngine, {{110, 0}});
  Dm1(kEngine, {{110, 0}, {100, 1}});
  Cycles(6);
  EXPECT_TRUE(Table().empty());
  EXPECT_TRUE(Puts().empty());
}

// The SPN/FMI look-up of every reported code: each source's map answers for every entry it holds,
// with that entry, and for nothing else.
TEST(Dm1CodeLookup, EveryEntryOfTheSourcesMapAndNothingBeside) {
  const struct {
    uint8_t source;
    const __raroda_error_t* map;
    int count;
  } sources[] = {{J1939_TRANSMISSION_ADDRESS, transmission_error_map, J1939_TRANSMISSION_MAP_ENTRIES},
                 {0x00, engine_error_map, J1939_ENGINE_MAP_ENTRIES},
                 {0x21, engine_error_map, J1939_ENGINE_MAP_ENTRIES},
                 {0xFF, engine_error_map, J1939_ENGINE_MAP_ENTRIES}};
  for (const auto& s : sources) {
    std::set<uint32_t> words;
    for (int i = 0; i < s.count; ++i) words.insert(s.map[i].code_word);
    for (int i = 0; i < s.count; ++i) {
      const uint32_t w = s.map[i].code_word;
      EXPECT_EQ(findError2(s.source, w / 256, static_cast<uint8_t>(w % 256)), &s.map[i]) << std::hex << w;
      for (const uint32_t near : {w - 1, w + 1, w + 256}) {
        if (words.count(near) == 0) {
          EXPECT_EQ(findError2(s.source, near / 256, static_cast<uint8_t>(near % 256)), nullptr) << std::hex << near;
        }
      }
    }
    // SPNs beyond the 19 bits a DM1 carries, and the words at the ends of the range.
    EXPECT_EQ(findError2(s.source, 0, 0), nullptr);
    EXPECT_EQ(findError2(s.source, 0xFFFFFFu, 0xFF), nullptr);
    EXPECT_EQ(findError2(s.source, 0x80000u, 3), nullptr);
  }
}

}  // namespace
}  // namespace j1939_test
