// The display module's process image through opDisplayCAN and the root's copy into the output
// image, read back by the module peer: the channel layouts, the self-test and the character fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_roots.h"

namespace display_test {
namespace {

// Lamp inputs and the channel each lights in layout A (type 0), layout B (type 1) and type 4;
// -1: none.
struct Route {
  int input, a, b, t4;
};
const Route kRoutes[] = {
    {7, 0, 0, 0},     {8, 1, 1, 1},     {10, 10, 3, 3},   {11, 16, 16, 16}, {12, 17, 17, 17}, {13, 37, -1, -1},
    {14, 6, 6, 6},    {15, 3, -1, -1},  {16, 18, 18, 18}, {18, 36, 37, 37}, {19, 9, 9, 9},    {20, 8, 8, 8},
    {21, 2, 2, 2},    {22, 35, 36, 36}, {23, 19, 19, 19}, {24, 4, 4, 4},    {25, 5, 5, 5},    {26, 34, -1, -1},
    {27, 33, 35, 35}, {28, 20, 20, 20}, {29, 21, 21, 21}, {30, 11, 11, 11}, {31, 38, -1, -1}, {32, 32, 10, 10},
    {33, 13, 13, 13}, {34, 7, 7, 7},    {37, -1, 32, 32}, {38, -1, 34, 34}, {39, -1, 33, 33}, {40, -1, 38, 38},
    {41, 40, 40, -1}, {42, 41, 41, -1}, {43, 42, 42, 42}, {44, 43, 43, 43}, {45, 44, 44, 44}, {46, 45, 45, 45},
    {47, 46, 46, 46}, {86, -1, -1, 41}, {88, -1, -1, 40},
};

std::vector<int> LampInputs() {
  std::vector<int> inputs{48, 96, 68, 89};
  for (const Route& r : kRoutes) inputs.push_back(r.input);
  return inputs;
}

class ModuleChannels : public ::testing::Test {
 protected:
  void Start(int type, int self_test_ms) {
    p.SetParameter("CDDisplayType", type);
    p.SetParameter("CDSelfTestDelay", self_test_ms);
    p.SetParameter("CDmachinSpecType", 7);
    root.inputs = LampInputs();
    p.SetRoot(root.Make());
  }
  RootPlayer p;
  DisplayRoot root;
};

TEST(ModuleChannelLayouts, EachLampInputLightsItsChannelInEveryLayout) {
  for (int type : {0, 1, 4}) {
    RootPlayer q;
    DisplayRoot r;
    q.SetParameter("CDDisplayType", type);
    r.inputs = LampInputs();
    q.SetRoot(r.Make());
    // The value display keeps the page flags (channels 24 to 26) dark.
    q.script().Set("in96", 0, 1).Set("in68", 0, 11).Set("in89", 0, 22);
    int cycle = 2;
    for (const Route& route : kRoutes) {
      q.script().Set("in" + std::to_string(route.input), cycle, 1).Set("in" + std::to_string(route.input), cycle + 1, 0);
      ++cycle;
    }
    q.Run(cycle);
    cycle = 2;
    for (const Route& route : kRoutes) {
      const int channel = type == 0 ? route.a : (type == 1 ? route.b : route.t4);
      EXPECT_EQ(q.table().Value("lamps", cycle), channel < 0 ? "-" : std::to_string(channel))
          << "type " << type << " input " << route.input;
      ++cycle;
    }
    // Analogue channel 2: input 89 for type 4, input 68 otherwise.
    EXPECT_EQ(q.table().Value("gauges", 2), type == 4 ? "0/0/22/0/0" : "0/0/11/0/0") << "type " << type;
  }
}

TEST_F(ModuleChannels, SelfTestLightsEveryUsedChannelButTwentySixSweepsAndShowsTest) {
  Start(0, 300);
  p.script().Set("in48", 0, 40).Set("in68", 0, 11);
  p.Run(24);
  const std::string all_used_but_26 =
      "0 1 2 3 4 5 6 7 8 9 10 11 12 13 16 17 18 19 20 21 22 23 24 25 32 33 34 35 36 37 38 40 41 42 43 44 45 46";
  // The test lasts 300 ms from the first cycle: cycles 0 to 19.
  EXPECT_EQ(p.table().RowsWhere("five", "' TEST'").size(), 20u) << p.table().Print(0, 24);
  EXPECT_EQ(p.table().Value("lamps", 0), all_used_but_26);
  EXPECT_EQ(p.table().Value("lamps", 19), all_used_but_26);
  EXPECT_EQ(p.table().Value("two", 5), "'XX'");
  // Half the test time (150 ms) per slope: a tenth of each range per cycle, from the lower end.
  EXPECT_EQ(p.table().Column("gauges", 0, 3), "0/40/0/0/100 5/48/5/10/100 10/56/10/20/100");
  EXPECT_EQ(p.table().Value("gauges", 10), "50/120/50/100/100");
  EXPECT_EQ(p.table().Value("gauges", 12), "40/104/40/80/100");
  // After the test: the inputs (backlight 40, gauge 2 = input 68) and page 2 on the fields.
  EXPECT_EQ(p.table().Value("gauges", 20), "0/0/11/0/40");
  EXPECT_EQ(p.table().Value("lamps", 20), "24");
  EXPECT_EQ(p.table().Value("five", 20), "'   0 '");
}

TEST_F(ModuleChannels, ANewSelfTestSweepsFromTheStart) {
  Start(1, 150);
  p.script().Set("in48", 0, 40);
  p.Run(14);
  // The supply drops and returns: a new self-test with the sweep from its lower end.
  root.supply.value = kcg_false;
  p.Run(2);
  root.supply.value = kcg_true;
  p.Run(3);
  EXPECT_EQ(p.table().Value("five", 16), "' TEST'") << p.table().Print(10, 9);
  EXPECT_EQ(p.table().Column("gauges", 16, 2), "0/40/0/0/100 10/56/10/20/100");
}

TEST(MachineTypeTable, TypesOutsideTheTableShowXX) {
  const kcg_tag_tMachineTypeChars table[2] = {{31, 3, 1}, {42, 4, 2}};
  kcg_tag_tEnumText first = -1, second = -1;
  MachineTypeChars_privDisplayCAN(42, table, 2, &first, &second);
  EXPECT_EQ(first * 100 + second, 402);
  MachineTypeChars_privDisplayCAN(43, table, 2, &first, &second);
  EXPECT_EQ(first * 100 + second, DISP_CHAR_X * 101);
  // The module's own table is empty.
  EXPECT_EQ(KTMachineTypeCount_privDisplayCAN, 0);
}

TEST(CharacterFields, NumericTextAndBlankFields) {
  struct Case {
    kcg_int value, base;
    kcg_tag_tEnumText text[5];
    kcg_int mode;
    const char* shown;
  } cases[] = {
      {123, 10, {0, 0, 0, 0, 0}, DISP_FIELD_NUMERIC, "00123"},
      {123, 0, {0, 0, 0, 0, 0}, DISP_FIELD_NUMERIC, "11011"},  // base 2
      {123, 1, {0, 0, 0, 0, 0}, DISP_FIELD_NUMERIC, "11011"},
      {0xBEEF, 16, {0, 0, 0, 0, 0}, DISP_FIELD_NUMERIC, "0BEEF"},
      {0, 0, {51, -1, 10, 50, 36}, DISP_FIELD_TEXT, "  A| "},
      {0, 0, {INT32_MIN, INT32_MAX, 48, 0, 35}, DISP_FIELD_TEXT, "  \\0Z"},
      {99, 10, {1, 2, 3, 4, 5}, DISP_FIELD_BLANK, "     "},
      {99, 10, {1, 2, 3, 4, 5}, 7, "     "},
  };
  for (const Case& c : cases) {
    kcg_tag_tMoncanASCIIR r{c.value, c.base, {c.text[0], c.text[1], c.text[2], c.text[3], c.text[4]}, c.mode};
    kcg_int o[5];
    opMoncanAsciiR_privDisplayCAN(&r, &o[0], &o[1], &o[2], &o[3], &o[4]);
    std::string shown;
    for (kcg_int ch : o) shown += static_cast<char>(ch);
    EXPECT_EQ(shown, c.shown) << c.value << "/" << c.base;
  }
  kcg_tag_tMoncanASCIIM two{123, 10, {0, 0}, DISP_FIELD_NUMERIC};
  kcg_int c1 = 0, c2 = 0;
  opMoncanAsciiM_privDisplayCAN(&two, &c1, &c2);
  EXPECT_EQ(std::string({static_cast<char>(c1), static_cast<char>(c2)}), "23");
}

TEST_F(ModuleChannels, CharacterChannelSevenIsAlwaysZero) {
  Start(0, 0);
  p.script().Set("in81", 0, 1).Set("in82", 0, 77).Set("in83", 0, 12);
  root.inputs.insert(root.inputs.end(), {81, 82, 83});
  p.Run(3);
  const ModuleView v = ModuleView::Read(p.rt());
  EXPECT_EQ(v.code[7], 0);
  EXPECT_EQ(v.Two(), "77");
}

}  // namespace
}  // namespace display_test
