// The initialisation task's root: version cells, the parameter import on a software update with
// its messages, and the boot identification.
#include <string>

#include "ctl/task_frame.h"
#include "runtime_fixture.h"
#include "task_roots/task_roots.h"

namespace ctl_test {
namespace {

using ctl_host::Area;

// One start of the controller: the version cells before it, the rows on offer, and the message and
// cells expected after it.
struct VersionCase {
  const char* name;
  int32_t stored, previous, current;
  int import_rows;     // "Parameter" rows that import, -1: no table (the import fails)
  // expected
  bool imported;       // the database was read
  uint32_t message;    // 0: none
  // The first message value: the row count after a successful import, the error after a failed
  // one.
  int32_t value_1;
  int32_t stored_after, previous_after;
};

// Matches the column name VarValue_4 in the table below, from which the import takes its values.
constexpr int32_t kMachineType = 4;

// Covers each way through the version decision: first start, update with a working and a failing
// import, downgrade, and equal versions. The rows offered in the cases without an import show that
// the table is left unread.
const VersionCase kVersionCases[] = {
    {"FirstStartStoresTheVersion", 0, 0, 120, 3, false, 0, 0, 120, 0},
    {"UpdateImportsAndStoresTheNewVersion", 118, 117, 120, 57, true, 0x8500A38A, 57, 120, 118},
    {"FailedImportKeepsTheOldVersions", 118, 117, 120, -1, true, 0x8500A39D, -1, 118, 117},
    {"DowngradeStoresWithoutImport", 120, 119, 118, 3, false, 0, 0, 118, 120},
    {"EqualVersionsChangeNothing", 120, 119, 120, 3, false, 0, 0, 120, 119},
};

class InitRoot : public RuntimeTest, public ::testing::WithParamInterface<VersionCase> {
 protected:
  // The root's context is a global that outlives a test, so without this reset a message raised in
  // one case could be cleared in the next.
  void SetUp() override {
    RuntimeTest::SetUp();
    QTXlink_SCADE1_reset_QTXIntegration_Toplevel();
  }
  // A "Parameter" table whose rows all import into one variable.
  void ParameterTable(int rows) {
    // Defined even when the table is left out, so that the missing table alone makes the import
    // fail.
    rt().Vars().DefineInt("CDspeed", 0);
    if (rows < 0) return;
    auto& db = rt().Db();
    const int32_t t = db.AddTable(
        "Parameter", {{"Path", IEC_STRING}, {"IntroTableVersion", IEC_DINT}, {"VarValue_4", IEC_STRING}},
        static_cast<uint32_t>(rows));
    for (int r = 1; r <= rows; ++r) {
      db.SetText(t, 1, static_cast<uint32_t>(r), "m.CDspeed.base");
      // 119 lies above the stored 118 of the update cases, so every row is new to them.
      db.SetInt(t, 2, static_cast<uint32_t>(r), 119);
      // Each row writes its own number to the same variable, so the last row decides the final
      // value.
      db.SetText(t, 3, static_cast<uint32_t>(r), std::to_string(r));
    }
  }
  // Fills the four cells the root reads: the stored and previous versions, the machine type and
  // the current version.
  void Versions(int32_t stored, int32_t previous, int32_t current) {
    auto& m = rt().Memory();
    m.WriteInt(Area::D, 2, 139, stored);
    m.WriteInt(Area::D, 2, 173, previous);
    m.WriteInt(Area::D, 1, 74, kMachineType);
    m.WriteInt(Area::D, 0, 106, current);
  }
};

TEST_P(InitRoot, Versions) {
  const VersionCase& c = GetParam();
  ParameterTable(c.import_rows);
  Versions(c.stored, c.previous, c.current);
  QTXlink_SCADE1_QTXIntegration_Toplevel();
  // The table lookup marks an attempted import, so this also holds when the table is missing.
  EXPECT_EQ(!rt().CallsTo("database_get_table_id").empty(), c.imported);
  // Call 8 carries a message: argument 0 is the code, 1 to 3 are group, subgroup and priority, 4
  // is the transition, and 5 and 6 are the two values.
  const auto puts = rt().CallsTo(8);
  if (c.message == 0) {
    EXPECT_TRUE(puts.empty());
  } else {
    // The root puts two messages, but the one whose condition is false and was never raised makes
    // no call.
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(puts[0].Int(0)), c.message);
    EXPECT_EQ(puts[0].Int(4), 0);  // raised
    EXPECT_EQ(static_cast<int32_t>(puts[0].Int(5)), c.value_1);
    EXPECT_EQ(static_cast<int32_t>(puts[0].Int(6)), c.stored * 65536 + c.current);
    EXPECT_EQ(puts[0].Int(1), 0x80000000);  // application group
    EXPECT_EQ(puts[0].Int(2), 0x05000000);  // machine subgroup
    EXPECT_EQ(puts[0].Int(3), c.message == 0x8500A38A ? 0x4000 : 0xA000);
  }
  EXPECT_EQ(rt().Memory().ReadInt(Area::D, 2, 139), c.stored_after);
  EXPECT_EQ(rt().Memory().ReadInt(Area::D, 2, 173), c.previous_after);
  // What changed reached the retain copy too.
  EXPECT_EQ(static_cast<int32_t>(ctl_rt::LoadU32(rt().Memory().RetainCell(Area::D, 2, 139))),
            c.stored_after != c.stored ? c.stored_after : 0);
  const auto& r = Ctxt_QTXlink_SCADE1_QTXIntegration_Toplevel.init.corr_values;
  // A failed import reports its error separately and leaves the count at 0.
  EXPECT_EQ(r.imported, c.message == 0x8500A38A ? c.import_rows : 0);

  // The next activation: a failed import stays raised (and is tried again), a successful one is
  // cleared now that the new version is stored.
  rt().ClearCalls();
  QTXlink_SCADE1_QTXIntegration_Toplevel();
  const auto again = rt().CallsTo(8);
  // The new version is now stored, so the update condition is false and the done message falls.
  // After a failure the condition stays true, and a message that is already raised is not sent
  // again.
  if (c.message == 0x8500A38A) {
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(again[0].Int(0)), c.message);
    EXPECT_EQ(again[0].Int(4), 1);
  } else {
    EXPECT_TRUE(again.empty());
  }
  EXPECT_EQ(rt().Memory().ReadInt(Area::D, 2, 139), c.stored_after);
}

INSTANTIATE_TEST_SUITE_P(Cases, InitRoot, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses the parameterised fixture without a parameter, so neither this test nor the fixture's
// helpers may call GetParam.
TEST_F(InitRoot, AFailedImportIsTriedAgainAndItsMessageClearedOnSuccess) {
  ParameterTable(-1);
  Versions(118, 117, 120);
  QTXlink_SCADE1_QTXIntegration_Toplevel();
  ParameterTable(2);  // the table arrives
  rt().ClearCalls();
  QTXlink_SCADE1_QTXIntegration_Toplevel();
  const auto puts = rt().CallsTo(8);
  // One call raises the done message and the other clears the failed one, in the order in which
  // the root puts them.
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(static_cast<uint32_t>(puts[0].Int(0)), 0x8500A38Au);
  EXPECT_EQ(puts[0].Int(4), 0);
  EXPECT_EQ(static_cast<uint32_t>(puts[1].Int(0)), 0x8500A39Du);
  EXPECT_EQ(puts[1].Int(4), 1);  // cleared
  EXPECT_EQ(rt().Memory().ReadInt(Area::D, 2, 139), 120);
  // Two rows were imported, and the second one wrote last.
  EXPECT_EQ(ctl_rt::LoadS32(rt().Vars().Data("CDspeed")), 2);
}

TEST_F(InitRoot, PublishesTheBootIdentification) {
  rt().Vars().DefineText("boot.ident", "20417");
  rt().Vars().DefineText("boot.ident_index", "3");
  QTXlink_SCADE1_QTXIntegration_Toplevel();
  EXPECT_EQ(rt().Memory().ReadInt(Area::D, 0, 112), 20417);
  EXPECT_EQ(rt().Memory().ReadInt(Area::D, 0, 113), 3);
  // Only the identification is removed, yet the index must read 0 as well, although its own
  // variable still exists.
  rt().Vars().Remove("boot.ident");
  QTXlink_SCADE1_QTXIntegration_Toplevel();
  EXPECT_EQ(rt().Memory().ReadInt(Area::D, 0, 112), 0);
  EXPECT_EQ(rt().Memory().ReadInt(Area::D, 0, 113), 0);
}

TEST(Comparisons, TextsAndSpnFmiEntries) {
  kcg_tag_tEnumText a[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  kcg_tag_tEnumText b[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  EXPECT_TRUE(kcg_comp_array_853482(a, b));
  // Changes the last element, which a loop ending too early would miss.
  b[12] = 36;
  EXPECT_FALSE(kcg_comp_array_853482(a, b));
  // The first pair differs in the second field alone, so comparing only the first field would fail
  // here.
  const kcg_tag_tSPN_FMI_Entry_SharedFunc x{520, 3}, y{520, 4}, z{520, 3};
  EXPECT_FALSE(kcg_comp_tSPN_FMI_Entry_SharedFunc(&x, &y));
  EXPECT_TRUE(kcg_comp_tSPN_FMI_Entry_SharedFunc(&x, &z));
}

}  // namespace
}  // namespace ctl_test
