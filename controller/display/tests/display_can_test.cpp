// The display operator: what each display type drives, the layout switch, mph, the display
// module's supervision, sub-operators frozen while their type is off, the blink multiplexers, and
// extreme inputs.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "display_roots.h"

namespace display_test {
namespace {

std::string Supervision(const ctl_host::Call& c) {
  return std::to_string(c.Int(0)) + "/" + std::to_string(c.Int(1)) + "/" + std::to_string(c.Int(2));
}

struct TypeRun {
  RootPlayer p;
  DisplayRoot root;
  explicit TypeRun(int type, std::vector<int> inputs = {3, 7, 48, 77}) {
    p.SetParameter("CDDisplayType", type);
    p.SetParameter("CDCanLineEcu", 1);
    p.SetParameter("CRMoncanBacklightMin", 20);
    p.SetParameter("CXEnableRoadSegment", 1);
    p.SetParameter("CXEnableRoadSymbol", 1);
    p.SetParameter("CDSendRateRoadSegment", 100);
    p.SetParameter("CDSendRateRoadSymbol", 100);
    p.Watch(11, "canmod", Supervision);
    root.inputs = std::move(inputs);
  }
  void Run(int cycles) {
    p.SetRoot(root.Make());
    p.Run(cycles);
  }
};

TEST(DisplayCan, WhatEachDisplayTypeDrives) {
  struct Case {
    int type;
    const char *lamps, *five, *gauges;
    int page;
    const char* light;
    size_t frames;  // sent in 8 cycles
    const char* supervised;
  } cases[] = {
      // Page 3 (operating hours): its page flag on channel 25; the backlight limited by the text
      // functions (150 % is above full: the minimum).
      {0, "0 25", "'   0 '", "0/0/0/0/20", 3, "20", 0, "1/112/1"},
      {1, "0 25", "'   0 '", "0/0/0/0/20", 3, "20", 0, "1/112/1"},
      {4, "0 25", "'   0 '", "0/0/0/0/20", 3, "20", 0, "1/112/1"},
      {5, "-", "'     '", "0/0/0/0/0", 2, "20", 3, "1/112/0"},
      {2, "-", "'     '", "0/0/0/0/0", 3, "150", 2, "1/112/0"},
      {3, "-", "'     '", "0/0/0/0/0", 0, "150", 0, "1/112/0"},
      {103, "-", "'     '", "0/0/0/0/0", 0, "150", 0, "1/112/0"},
      {7, "-", "'     '", "0/0/0/0/0", 0, "150", 0, "1/112/0"},
  };
  for (const Case& c : cases) {
    TypeRun r(c.type);
    r.p.SetParameter("CDSelfTestDelay", 0);
    r.p.script().Set("in3", 0, 3).Set("in7", 0, 1).Set("in48", 0, 150);
    r.Run(8);
    const auto& t = r.p.table();
    EXPECT_EQ(t.Value("lamps", 7), c.lamps) << "type " << c.type;
    EXPECT_EQ(t.Value("five", 7), c.five) << "type " << c.type;
    EXPECT_EQ(t.Value("gauges", 7), c.gauges) << "type " << c.type;
    EXPECT_EQ(t.Value("page", 7), std::to_string(c.page)) << "type " << c.type;
    EXPECT_EQ(t.Value("light", 7), c.light) << "type " << c.type;
    EXPECT_EQ(r.p.rt().Can().SentOn(1).size(), c.frames) << "type " << c.type;
    EXPECT_EQ(t.Value("canmod", 7), c.supervised) << "type " << c.type;
    if (c.type != 0 && c.type != 1 && c.type != 4) {
      // Blank character fields are spaces; channel 7 stays 0.
      const ModuleView v = ModuleView::Read(r.p.rt());
      for (int i = 0; i < 7; ++i) EXPECT_EQ(v.code[i], 32) << "type " << c.type;
      EXPECT_EQ(v.code[7], 0);
    }
  }
}

TEST(DisplayCan, TheLayoutSwitchesInTheSameCycle) {
  TypeRun r(0, {10});
  r.p.script().Set("in10", 0, 1);
  r.p.SetParameter("CDSelfTestDelay", 0);
  r.Run(3);
  r.p.SetParameter("CDDisplayType", 1);
  r.p.Run(1);
  r.p.SetParameter("CDDisplayType", 0);
  r.p.Run(1);
  // Input 10: channel 10 in layout A, channel 3 in layout B; page 2 lights channel 24.
  EXPECT_EQ(r.p.table().Column("lamps", 2, 3), "10 24 3 24 10 24") << r.p.table().Print();
}

TEST(DisplayCan, TheSpeedGaugeShowsMphForTheUs) {
  for (bool us : {false, true}) {
    TypeRun r(1, {71});
    r.p.SetParameter("CXCountryUS", us);
    r.p.SetParameter("CDSelfTestDelay", 0);
    r.p.script().Set("in71", 0, 100);
    r.Run(2);
    const ModuleView v = ModuleView::Read(r.p.rt());
    EXPECT_FLOAT_EQ(v.gauge[0], us ? 100.0f * 0.621371f : 100.0f);
  }
}

TEST(DisplayCan, TheDisplayModuleIsSupervisedOnLineThreeOrOne) {
  TypeRun r(4, {77});
  r.p.script().Set("in77", 2, 1);
  r.Run(4);
  EXPECT_EQ(r.p.table().Column("canmod"), "1/112/1 1/112/1 3/112/1 3/112/1");
  r.p.SetParameter("CDDisplayType", 5);
  r.p.Run(1);
  EXPECT_EQ(r.p.table().Value("canmod", 4), "3/112/0");
}

TEST(DisplayCan, SubOperatorsKeepTheirStateWhileTheirTypeIsOff) {
  TypeRun r(0, {2, 3});
  r.p.SetParameter("CDSelfTestDelay", 0);
  r.p.script().Set("in3", 0, 2).Set("in2", 2, 1).Set("in2", 3, 0);
  r.Run(5);
  EXPECT_EQ(r.p.table().Value("page", 4), "3");
  // Road display for a while, with its own page key presses: the text functions do not run.
  r.p.SetParameter("CDDisplayType", 2);
  r.p.script().Set("in2", 6, 1).Set("in2", 7, 0).Set("in2", 8, 1).Set("in2", 9, 0);
  r.p.Run(6);
  EXPECT_EQ(r.p.table().Value("page", 10), "4");  // the road page: 2, 3, 4
  r.p.SetParameter("CDDisplayType", 0);
  r.p.Run(2);
  EXPECT_EQ(r.p.table().Column("page", 11, 2), "3 3") << r.p.table().Print();
}

TEST(DisplayCan, NapSendRatesAreFrozenWhileTheTypeIsOff) {
  TypeRun r(5, {});
  r.Run(4);
  r.p.SetParameter("CDDisplayType", 0);
  r.p.Run(10);
  r.p.SetParameter("CDDisplayType", 5);
  r.p.Run(6);
  // The eighth NAP cycle sends: cycles 0-3 and 14-17.
  ASSERT_EQ(r.p.rt().Can().SentOn(1).size(), 3u);
  EXPECT_EQ(r.p.rt().Can().SentOn(1)[0].id, 0x18FF1421u);
  EXPECT_EQ(r.root.op.nap.notification2_rate.state, 0);
  EXPECT_TRUE(r.p.table().Value("canmod", 17) == "1/112/0");
}

TEST(DisplayCan, BlinkMultiplexersOfTheModuleChannels) {
  TypeRun r(0, {9, 25, 74, 75, 86, 87});
  r.p.SetParameter("CDSelfTestDelay", 0);
  r.p.SetParameter("CDDispMimBlinkInt", 45);
  r.root.view = true;
  // Input 9 with blink A on channel 12; input 25 or blink A (74) or blink B (75, first) on channel 5.
  r.p.script().Set("in9", 0, 1).Set("in74", 0, 1).Set("in75", 8, 1);
  r.Run(16);
  std::string ch12, ch5;
  for (int row = 0; row < 16; ++row) {
    const std::string lamps = " " + r.p.table().Value("lamps", row) + " ";
    ch12 += lamps.find(" 12 ") != std::string::npos ? '1' : '0';
    ch5 += lamps.find(" 5 ") != std::string::npos ? '1' : '0';
  }
  // The first cycle is the self-test. Blink A: 45 ms phases (4 cycles); blink B: 22 ms phases
  // (2 cycles), both from their reset.
  EXPECT_EQ(ch12, "1001111000011110") << r.p.table().Print();
  EXPECT_EQ(ch5.substr(0, 8), "10011110");
  EXPECT_EQ(ch5.substr(8), "01100110");
}

// Outside values of every kind pass without a fault: ints at their limits, reals that are not
// numbers, every display type, random keys and selections.
TEST(DisplayCan, ExtremeInputsOfEveryTypePassCleanly) {
  std::mt19937 random(17260);
  const std::vector<int> types = {0, 1, 2, 3, 4, 5, 103, -1, INT_MIN, INT_MAX};
  const double ints[] = {INT_MIN, -1, 0, 1, 15, 16, 65535, 65536, 999999, 1e6, INT_MAX};
  const double reals[] = {NAN, INFINITY, -INFINITY, -1e30, 0, 50, 100, 1e30};
  for (int type : types) {
    RootPlayer p;
    DisplayRoot root;
    p.SetParameter("CDDisplayType", type);
    p.SetParameter("CDCanLineEcu", 1);
    p.SetParameter("CXEnableRoadSegment", 1);
    p.SetParameter("CXEnableRoadSymbol", 1);
    p.SetParameter("CDSelfTestDelay", 30);
    p.SetParameter("CDDispMimBlinkInt", type == INT_MIN ? INT_MIN : 45);
    p.SetParameter("CDTextShiftDelay", type == INT_MAX ? INT_MAX : 15);
    p.SetParameter("CDErrCodeShowTime", type == -1 ? -1 : 30);
    p.SetParameter("CRDispEngSpdFiltAlpha", type == 3 ? NAN : 0.3);
    p.SetParameter("CDForceRoadOSeg", type == 2 ? INT_MAX : 0);
    root.view = false;
    root.tweak = [&](RootPlayer&, inC_opDisplayCAN& in) {
      for (const InputField& f : InputFields()) {
        switch (f.kind) {
          case Kind::kBool: SetInput(&in, f.number, random() % 3 == 0); break;
          case Kind::kInt: SetInput(&in, f.number, ints[random() % std::size(ints)]); break;
          case Kind::kReal: SetInput(&in, f.number, reals[random() % std::size(reals)]); break;
        }
      }
      root.supply.value = random() % 2;
      root.supply.error = random() % 5 == 0;
    };
    p.SetRoot(root.Make());
    p.Run(200);
    for (int c : root.op.channels.chars) EXPECT_TRUE(c == 0 || (c >= 32 && c < 127)) << c;
  }
}

}  // namespace
}  // namespace display_test
