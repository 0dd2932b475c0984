// The slow task's root: its input cells reach the fault-message stack in the order of its
// arguments, and the stack's outputs and the supply voltage reach their cells.
#include <functional>
#include <string>

#include "ctl/task_frame.h"
#include "runtime_fixture.h"
#include "task_roots/task_roots.h"

namespace ctl_test {
namespace {

using ctl_host::Area;

constexpr uint32_t kLan3Owner = 0x203;
constexpr uint32_t kApplicationSensor = 0x80000000u | 0x01000000u | 0xA000u;

struct CellValue {
  Area area;
  int bank, cell;
  int32_t value;  // booleans: 0 or 1 in byte 0
};

struct SlowCase {
  const char* name;
  std::vector<CellValue> inputs;  // besides the stack's enable, X/0/118 = 1
  std::vector<CellValue> outputs;
};

// One open application message in the line list: 0x3534 (SPN 91, FMI 1).
const SlowCase kSlowCases[] = {
    {"EnabledShowsTheOpenMessageAsHalves",
     {},
     {{Area::X, 0, 112, 1}, {Area::D, 0, 172, 0x3534}, {Area::D, 3, 185, 1}, {Area::D, 3, 164, 0},
      {Area::D, 3, 186, 1}, {Area::D, 3, 183, 0}, {Area::D, 3, 184, 0x3534}, {Area::X, 0, 111, 0},
      {Area::X, 0, 113, 0}}},
    // f: X/0/118
    {"DisabledShowsNothing",
     {{Area::X, 0, 118, 0}},
     {{Area::X, 0, 112, 0}, {Area::D, 0, 172, 0}, {Area::D, 3, 186, 0}, {Area::D, 3, 184, 0}}},
    // a: D/3/180, the display selector
    {"SelectorShowsSpnFmi",
     {{Area::D, 3, 180, 20}},
     {{Area::D, 3, 186, 2}, {Area::D, 3, 183, 91}, {Area::D, 3, 184, 1}}},
    // b: D/0/171, the code shown in place of the entry's
    {"OverrideCodeIsShown",
     {{Area::D, 0, 171, 0x12345678}},
     {{Area::D, 0, 172, 0x3534}, {Area::D, 3, 183, 0x1234}, {Area::D, 3, 184, 0x5678}}},
    // the first and second stack inputs: X/0/115, X/0/116, copied back
    {"StackKeysAreCopiedBack",
     {{Area::X, 0, 115, 1}, {Area::X, 0, 116, 1}},
     {{Area::X, 0, 111, 1}, {Area::X, 0, 113, 1}, {Area::X, 0, 112, 1}}},
};

class SlowRoot : public RuntimeTest, public ::testing::WithParamInterface<SlowCase> {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    QTXlink_SCADE3_reset_QTXIntegration_Toplevel();
    rt().Messages().entries.push_back({0x3534, kApplicationSensor, kLan3Owner, 0, 0});
    rt().Memory().WriteByte(Area::X, 0, 118, 1);
  }
  void Set(const CellValue& c) {
    if (c.area == Area::X)
      rt().Memory().WriteByte(c.area, c.bank, c.cell, static_cast<uint8_t>(c.value));
    else
      rt().Memory().WriteInt(c.area, c.bank, c.cell, c.value);
  }
  int32_t Get(const CellValue& c) {
    return c.area == Area::X ? rt().Memory().ReadByte(c.area, c.bank, c.cell)
                             : rt().Memory().ReadInt(c.area, c.bank, c.cell);
  }
};

TEST_P(SlowRoot, CellMap) {
  const SlowCase& c = GetParam();
  for (const CellValue& in : c.inputs) Set(in);
  rt().Wait(200);
  QTXlink_SCADE3_QTXIntegration_Toplevel();
  for (const CellValue& out : c.outputs)
    EXPECT_EQ(Get(out), out.value) << "area " << static_cast<int>(out.area) << " bank " << out.bank << " cell "
                                   << out.cell;
  // Stack output 5, the new-message pulse, goes to X/0/114.
  EXPECT_EQ(rt().Memory().ReadByte(Area::X, 0, 114),
            Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel.cyclic.stack.new_message);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowRoot, ::testing::ValuesIn(kSlowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// i: X/1/116 enables the own DM1, sent on the line in D/1/705.
TEST_F(SlowRoot, Dm1GoesOutOnTheConfiguredLine) {
  rt().Memory().WriteByte(Area::X, 1, 116, 1);
  rt().Memory().WriteInt(Area::D, 1, 705, 2);
  for (int i = 0; i < 2; ++i) {  // the stack broadcasts from its second cycle on
    rt().Wait(200);
    QTXlink_SCADE3_QTXIntegration_Toplevel();
  }
  EXPECT_TRUE(rt().Can().SentOn(1).empty());
  EXPECT_FALSE(rt().Can().SentOn(2).empty());
  rt().Can().ClearSent();
  rt().Memory().WriteByte(Area::X, 1, 116, 0);
  for (int i = 0; i < 10; ++i) {
    rt().Wait(200);
    QTXlink_SCADE3_QTXIntegration_Toplevel();
  }
  EXPECT_TRUE(rt().Can().SentOn(2).empty());
}

// g: X/1/294 sends the acknowledgement as an acknowledged message instead of through the line's list.
TEST_F(SlowRoot, OwnSystemAcknowledgeChoosesHowTheShownEntryIsAcknowledged) {
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "own system" : "line list");
    QTXlink_SCADE3_reset_QTXIntegration_Toplevel();
    rt().Messages().entries.front().class_word = kApplicationSensor;
    rt().Memory().WriteByte(Area::X, 1, 294, own);
    rt().ClearCalls();
    for (const uint8_t key : {0, 0, 1}) {  // shown first, then the key's edge
      rt().Memory().WriteByte(Area::X, 0, 115, key);
      rt().Wait(200);
      QTXlink_SCADE3_QTXIntegration_Toplevel();
    }
    EXPECT_EQ(rt().CallsTo(23).size(), own ? 0u : 1u);
    const auto puts = rt().CallsTo(8);
    ASSERT_EQ(puts.size(), own ? 1u : 0u);
    if (own) {
      EXPECT_EQ(puts[0].Int(0), 0x3534);
      EXPECT_EQ(puts[0].Int(4), 8);  // acknowledged
    }
  }
}

TEST_F(SlowRoot, PublishesTheSupplyVoltage) {
  rt().Vars().DefineText("boot.ident", "1");
  rt().Vars().DefineText("boot.ident_index", "2");
  rt().Vars().DefineReal("systemmonitor.power-supply-voltage", 27.25f);
  QTXlink_SCADE3_QTXIntegration_Toplevel();
  EXPECT_EQ(rt().Memory().ReadReal(Area::D, 0, 7), 27.25f);
  rt().Vars().Remove("boot.ident");  // the reader stops before the voltage
  QTXlink_SCADE3_QTXIntegration_Toplevel();
  EXPECT_EQ(rt().Memory().ReadReal(Area::D, 0, 7), 0.0f);
}

}  // namespace
}  // namespace ctl_test
