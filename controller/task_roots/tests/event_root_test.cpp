// The event task's root: curves from retain memory in reversed cell order, the driver-profile
// save with its flag and counter, and retained writes only on change.
#include <string>

#include "ctl/task_frame.h"
#include "runtime_fixture.h"
#include "task_roots/task_roots.h"
#include "weighing/wght_estimation.h"

namespace ctl_test {
namespace {

using ctl_host::Area;

class EventRoot : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    QTXlink_SCADE2_reset_QTXIntegration_Toplevel();
  }
  // "DriverProfile" naming one variable and an empty "DriverPrValues" of two rows.
  void ProfileTables() {
    auto& db = rt().Db();
    const int32_t p = db.AddTable("DriverProfile", {{"Name", IEC_STRING}}, 1);
    db.SetText(p, 1, 1, "drv.seat");
    db.AddTable("DriverPrValues", {{"Key", IEC_DINT}, {"Name", IEC_STRING}, {"VarValue", IEC_STRING}}, 2);
    rt().Vars().DefineInt("drv.seat", 12);
  }
  int32_t D(int bank, int cell) { return rt().Memory().ReadInt(Area::D, bank, cell); }
  bool RetainWritten(int cell) {
    const uint8_t* r = rt().Memory().RetainCell(Area::D, 2, cell);
    const uint8_t* inv = rt().Memory().InvertedCell(Area::D, 2, cell);
    for (int i = 0; i < 4; ++i)
      if (r[i] != 0 || inv[i] != 0) return true;
    return false;
  }
};

TEST_F(EventRoot, CurvesComeFromTheirCellsInReversedOrder) {
  auto& m = rt().Memory();
  for (int k = 0; k < 8; ++k) {
    m.WriteInt(Area::D, 2, 2045 - 5 * k, 100 + k);
    m.WriteInt(Area::D, 2, 2044 - 5 * k, 200 + k);
    for (int i = 2; i < 5; ++i) m.WriteReal(Area::D, 2, 2045 - 5 * k - i, static_cast<float>(k) + 0.25f * i);
  }
  QTXlink_SCADE2_QTXIntegration_Toplevel();
  const auto& curves = Ctxt_QTXlink_SCADE2_QTXIntegration_Toplevel.event.curves;
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(curves[k].identifier, 100 + k) << k;
    EXPECT_EQ(curves[k].weight, 200 + k) << k;
    EXPECT_EQ(curves[k].coefficient_0, k + 0.5f) << k;
    EXPECT_EQ(curves[k].coefficient_1, k + 0.75f) << k;
    EXPECT_EQ(curves[k].coefficient_2, k + 1.0f) << k;
  }
  // Unchanged curves leave retain memory alone.
  for (int cell = 2006; cell <= 2045; ++cell) EXPECT_FALSE(RetainWritten(cell)) << cell;
}

struct SaveCase {
  const char* name;
  bool request, enabled;
  int32_t profile;
  bool tables;
  // expected
  int32_t counter;  // D/2/166 after, from 7
  bool store_asked;
  int32_t result_1;  // D/0/135
  int32_t first_value, second_value;  // D/0/125, D/0/126
};

const SaveCase kSaveCases[] = {
    {"SavingDisabled", true, false, 3, true, 7, false, 0, 0, 0},
    {"NoRequest", false, true, 3, true, 7, false, 0, 0, 0},
    {"SavedAndCounted", true, true, 3, true, 8, true, 0, 3, 0},
    {"ProfileZeroOnlyListsTheKeys", true, true, 0, true, 7, true, 0, 0, 0},
    {"FailedStoreKeepsTheCounter", true, true, 3, false, 7, true, -1, 0, 0},
};

class EventSave : public EventRoot, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(EventSave, Table) {
  const SaveCase& c = GetParam();
  if (c.tables) ProfileTables();
  auto& m = rt().Memory();
  m.WriteByte(Area::X, 0, 89, c.request);
  m.WriteByte(Area::X, 1, 128, c.enabled);
  m.WriteInt(Area::D, 2, 104, c.profile);
  m.WriteInt(Area::D, 2, 166, 7);
  for (int cell = 125; cell <= 135; ++cell) m.WriteInt(Area::D, 0, cell, 99);
  QTXlink_SCADE2_QTXIntegration_Toplevel();
  EXPECT_EQ(D(2, 166), c.counter);
  EXPECT_EQ(RetainWritten(166), c.counter != 7);
  EXPECT_EQ(!rt().CallsTo("database_get_table_id").empty(), c.store_asked);
  EXPECT_EQ(D(0, 135), c.result_1);
  EXPECT_EQ(D(0, 125), c.first_value);
  EXPECT_EQ(D(0, 126), c.second_value);
  for (int cell = 127; cell <= 134; ++cell) EXPECT_EQ(D(0, cell), 0) << cell;
  // No database write unless a profile was stored.
  EXPECT_EQ(!rt().CallsTo("database_set_value").empty(), c.counter == 8);
  EXPECT_EQ(Ctxt_QTXlink_SCADE2_QTXIntegration_Toplevel.event.save_flag, c.request && c.enabled);
}

INSTANTIATE_TEST_SUITE_P(Cases, EventSave, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The weighing evaluation runs a command even without the request; with no estimation record
// reset there is no sample store, which the library reports, and nothing is accepted.
TEST_F(EventRoot, TheEvaluationReportsAMissingSampleStore) {
  pGlobWghtCalc = nullptr;
  rt().Memory().WriteInt(Area::D, 0, 272, 55);
  rt().Memory().WriteByte(Area::X, 0, 94, 1);
  rt().Memory().WriteInt(Area::D, 0, 274, 400);
  QTXlink_SCADE2_QTXIntegration_Toplevel();
  EXPECT_EQ(D(0, 272), static_cast<int32_t>(WGHT_NO_STATE));
  EXPECT_EQ(D(0, 143), 0);
  EXPECT_EQ(D(0, 162), 1);  // the request counted
  EXPECT_EQ(rt().Memory().ReadByte(Area::X, 0, 93), 0);
}

}  // namespace
}  // namespace ctl_test
