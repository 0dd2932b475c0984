// The main task's parameter image: the cell map and the copy.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "ctl/parameters.h"
#include "ctl/task_frame.h"
#include "ctl_host/host_runtime.h"

namespace {

using ctl_host::Area;

Area AreaOf(char a) { return a == 'X' ? Area::X : Area::D; }

class ParameterImage : public ::testing::Test {
 protected:
  ctl_host::HostRuntime rt_{ctl_host::HostRuntime::Options{"/nonexistent"}};
  ctl_host::IecMemory& m_ = rt_.Memory();
};

TEST_F(ParameterImage, MapHasTheCountsSourcesAndRangesOfEachPrefix) {
  struct Prefix {
    char area;
    int bank;
    char kind;
    int count;
  };
  const std::map<std::string, Prefix> prefixes = {
      {"CR", {'D', 1, 'R', 1163}}, {"CD", {'D', 1, 'D', 322}}, {"CX", {'X', 1, 'B', 323}},
      {"DR", {'D', 0, 'R', 105}},  {"DD", {'D', 0, 'D', 23}},  {"DX", {'X', 0, 'B', 7}},
      {"MR", {'D', 0, 'R', 17}},   {"MD", {'D', 0, 'D', 46}},  {"MX", {'X', 0, 'B', 54}},
  };
  std::map<std::string, int> counts;
  std::set<std::tuple<char, int, int>> cells;
  std::map<std::pair<char, int>, std::pair<int, int>> range;  // (area, bank) -> lowest, highest
  std::map<std::pair<char, int>, int> per_bank;
  for (int i = 0; i < ctl::kParameterCount; ++i) {
    const ctl::ParameterInfo& p = ctl::Parameters()[i];
    const std::string prefix(p.name, 2);
    ASSERT_TRUE(prefixes.count(prefix)) << p.name;
    const Prefix& expected = prefixes.at(prefix);
    EXPECT_EQ(p.area, expected.area) << p.name;
    EXPECT_EQ(p.bank, expected.bank) << p.name;
    EXPECT_EQ(p.kind, expected.kind) << p.name;
    ++counts[prefix];
    // No cell feeds two parameters.
    EXPECT_TRUE(cells.insert({p.area, p.bank, p.cell}).second) << p.name << " shares its cell";
    auto key = std::make_pair(p.area, p.bank);
    auto it = range.find(key);
    if (it == range.end())
      range[key] = {p.cell, p.cell};
    else
      it->second = {std::min(it->second.first, p.cell), std::max(it->second.second, p.cell)};
    ++per_bank[key];
  }
  for (const auto& [prefix, p] : prefixes) EXPECT_EQ(counts[prefix], p.count) << prefix;
  using R = std::pair<int, int>;
  EXPECT_EQ((range[{'D', 1}]), R(5, 2043));
  EXPECT_EQ((range[{'X', 1}]), R(11, 2047));
  EXPECT_EQ((range[{'D', 0}]), R(5, 328));
  EXPECT_EQ((range[{'X', 0}]), R(11, 136));
  EXPECT_EQ((per_bank[{'D', 1}]), 1485);
  EXPECT_EQ((per_bank[{'X', 1}]), 323);
  EXPECT_EQ((per_bank[{'D', 0}]), 191);
  EXPECT_EQ((per_bank[{'X', 0}]), 61);
}

// Parameters whose cells the tasks and the run-time agree on.
struct Telling {
  void* global;
  Area area;
  int bank;
  int cell;
};

TEST_F(ParameterImage, TellingParametersComeFromTheirAgreedCells) {
  const Telling rows[] = {
      {&CDJSSpecType, Area::D, 1, 5},          {&CRSIJSEmergValvePosMax, Area::D, 1, 2043},
      {&CXActDrive2p1, Area::X, 1, 11},        {&CXOA16_2PointRegulator, Area::X, 1, 2047},
      {&MDUnivFreq1Tmeas, Area::D, 0, 5},      {&DREHBuckImpTmLowMin, Area::D, 0, 328},
      {&MXEHTestCurr, Area::X, 0, 11},         {&MXSPBCheckSimOpenPB, Area::X, 0, 136},
      {&CDmachinSpecType, Area::D, 1, 74},     {&CXDriverProfileEna, Area::X, 1, 128},
      {&CXWGHTModule, Area::X, 1, 100},        {&CDCanLineEcu, Area::D, 1, 705},
  };
  for (const Telling& t : rows) {
    bool found = false;
    for (int i = 0; i < ctl::kParameterCount; ++i) {
      const ctl::ParameterInfo& p = ctl::Parameters()[i];
      if (p.global != t.global) continue;
      found = true;
      EXPECT_EQ(AreaOf(p.area), t.area) << p.name;
      EXPECT_EQ(p.bank, t.bank) << p.name;
      EXPECT_EQ(p.cell, t.cell) << p.name;
    }
    EXPECT_TRUE(found);
  }
  // End to end through memory for a few of them.
  m_.WriteInt(Area::D, 1, 74, 3);
  m_.WriteByte(Area::X, 1, 128, 1);
  m_.WriteInt(Area::D, 1, 705, 2);
  m_.WriteReal(Area::D, 0, 328, 0.25f);
  ctl::CopyParameterImage();
  EXPECT_EQ(CDmachinSpecType, 3);
  EXPECT_EQ(CXDriverProfileEna, 1);
  EXPECT_EQ(CDCanLineEcu, 2);
  EXPECT_EQ(DREHBuckImpTmLowMin, 0.25f);
}

// The event task's weighing limits and the slow task's own-DM1 enable and acknowledge are
// settings of their own: commissioning them changes no parameter of the main task, and setting a
// parameter (the fan's minimum speed, its oil controller's D gain, the road segment frame, the
// EEC2 time-out check) leaves them alone.
TEST_F(ParameterImage, CellsTheOtherTasksReadAsSettingsFeedNoParameter) {
  for (const ctl::TaskCell& t : ctl::kTaskCells)
    for (int i = 0; i < ctl::kParameterCount; ++i) {
      const ctl::ParameterInfo& p = ctl::Parameters()[i];
      EXPECT_FALSE(p.area == t.area && p.bank == t.bank && p.cell == t.cell)
          << p.name << " comes from " << t.area << "/" << t.bank << "/" << t.cell;
    }
  m_.WriteReal(Area::D, 1, ctl::kWeighingForceSpreadLimitCell.cell, 100.0f);
  m_.WriteReal(Area::D, 1, ctl::kWeighingSpeedSpreadLimitCell.cell, 30.0f);
  m_.WriteByte(Area::X, 1, ctl::kOwnDm1EnableCell.cell, 1);
  m_.WriteByte(Area::X, 1, ctl::kOwnSystemAcknowledgeCell.cell, 1);
  ctl::CopyParameterImage();
  EXPECT_EQ(CRFCFanSpeedMin, 0.0f);
  EXPECT_EQ(CRFCHydOilD, 0.0f);
  EXPECT_EQ(CXEnableRoadSegment, 0);
  EXPECT_EQ(CXTimeoutCheckEEC2, 0);
}

TEST_F(ParameterImage, EveryParameterIsCopiedUnchangedFromItsOwnCell) {
  // A distinct pattern per parameter: reals and integers as raw 32-bit words (the copy moves
  // bits, it converts nothing), booleans as a byte with the rest of the cell set.
  for (int i = 0; i < ctl::kParameterCount; ++i) {
    const ctl::ParameterInfo& p = ctl::Parameters()[i];
    uint8_t* cell = m_.Cell(AreaOf(p.area), p.bank, p.cell);
    if (p.kind == 'B')
      ctl_rt::StoreU32(cell, (static_cast<uint32_t>(i % 251 + 2) << 24) | 0x00FFFFFF);
    else
      ctl_rt::StoreU32(cell, 0x40000000u + static_cast<uint32_t>(i) * 7919u);
  }
  ctl::CopyParameterImage();
  for (int i = 0; i < ctl::kParameterCount; ++i) {
    const ctl::ParameterInfo& p = ctl::Parameters()[i];
    if (p.kind == 'B') {
      EXPECT_EQ(*static_cast<uint8_t*>(p.global), i % 251 + 2) << p.name;
    } else {
      uint32_t bits;
      std::memcpy(&bits, p.global, sizeof bits);
      EXPECT_EQ(bits, 0x40000000u + static_cast<uint32_t>(i) * 7919u) << p.name;
    }
  }
}

TEST_F(ParameterImage, RealsKeepSignedZeroAndNaNBitForBit) {
  const uint32_t patterns[] = {0x80000000u /* -0.0 */, 0x00000000u, 0x7FC00001u /* NaN payload */,
                               0xFF800000u /* -inf */, 0x00000001u /* denormal */};
  for (uint32_t bits : patterns) {
    ctl_rt::StoreU32(m_.Cell(Area::D, 1, 2043), bits);
    ctl::CopyParameterImage();
    uint32_t got;
    std::memcpy(&got, &CRSIJSEmergValvePosMax, sizeof got);
    EXPECT_EQ(got, bits);
  }
}

TEST_F(ParameterImage, MainTaskBodyCopiesBeforeTheRootRuns) {
  m_.WriteInt(Area::D, 0, 5, 77);
  SCADE0_toplevel();
  EXPECT_EQ(MDUnivFreq1Tmeas, 77);
}

}  // namespace
