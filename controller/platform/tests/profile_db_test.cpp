// Driver profiles and the parameter import against tables in the host run-time's database.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "platform/profile_db.h"
#include "runtime_fixture.h"

namespace ctl_test {
namespace {

using ::testing::ElementsAreArray;

constexpr int32_t kRuntimeNotFound = -1;  // the host run-time's "no such variable or table"

// One row of "DriverPrValues"; a null name leaves the cell missing, key 0 a free row.
struct ValueRow {
  // Build ignores this key when the name is null and leaves the whole row missing, so a free row
  // in the starting table is written with key 0 to match what Rows() later reports for it.
  int32_t key;
  const char* name;
  // May be null only together with a null name in the starting rows, because Build hands it on
  // unchecked once a name is present. In the expected rows null stands for an empty cell.
  const char* value;
};

struct ProfileCase {
  const char* name;
  std::vector<std::string> profile;  // rows of "DriverProfile"; "" leaves the cell missing
  std::vector<ValueRow> values;
  bool write;
  int32_t key;
  bool read_keys;
  // expected
  bool done;
  // Either 0, a DB_ERR_ code of the module, or a code passed through from the run-time.
  int32_t error;
  // Stays at -1, the value the test puts in beforehand, where the store fails before the keys are
  // listed.
  int32_t key_count;
  // Empty means the key array is not compared. Otherwise it must have exactly DB_PROFILE_KEYS
  // entries, since ElementsAreArray also compares the length.
  std::vector<int32_t> keys;
  std::vector<ValueRow> after;  // the table afterwards
  // An unchanged value must cost no conversion, so this tells a skipped write from one that stores
  // the same text again.
  size_t value_writes;          // conversions into column 3
};

// Run-time variables of every kind the profile may name.
void DefineProfileVariables(ctl_host::HostRuntime& rt) {
  // The stored text of these values is what the cases expect in the table: 12 becomes "12", 2.5f
  // becomes "2.5" and true becomes "1". The blank text is there to trigger DB_ERR_EMPTY_VALUE.
  rt.Vars().DefineInt("drv.seat", 12);
  rt.Vars().DefineReal("drv.mirror", 2.5f);
  rt.Vars().DefineBool("drv.heater", true);
  rt.Vars().DefineText("drv.label", "north");
  rt.Vars().DefineText("drv.blank", "");
  // Kinds whose storage lies elsewhere, in the controller's byte order.
  static uint8_t storage[4][4];
  // The array is static, so the addresses given to Bind below stay valid after this function
  // returns.
  ctl_rt::StoreU8(storage[0], 200);
  // -5 is kept as the byte 251, so the expected text "-5" appears only if the kind is read as
  // signed.
  ctl_rt::StoreU8(storage[1], static_cast<uint8_t>(-5));
  // Above 32767, so reading the word as signed would give -536 instead of 65000.
  ctl_rt::StoreU16(storage[2], 65000);
  // Above INT32_MAX, so a signed 32-bit conversion would give -294967296 instead of 4000000000.
  ctl_rt::StoreU32(storage[3], 4000000000u);
  rt.Vars().Bind("drv.byte", IEC_BYTE, storage[0], 1);
  rt.Vars().Bind("drv.sint", IEC_SINT, storage[1], 1);
  rt.Vars().Bind("drv.word", IEC_WORD, storage[2], 2);
  rt.Vars().Bind("drv.dword", IEC_DWORD, storage[3], 4);
}

const ProfileCase kProfileCases[] = {
    {"StoresANewProfileInTheLowestFreeRows",
     {"drv.seat", "drv.mirror", "drv.heater", "drv.label"},
     {{5, "drv.seat", "1"}, {0, "old", "9"}, {0, nullptr, nullptr}, {0, "x", "x"}, {0, nullptr, nullptr}},
     true, 3, true,
     true, 0, 2, {5, 3, 0, 0, 0, 0, 0, 0, 0, 0},
     {{5, "drv.seat", "1"}, {3, "drv.seat", "12"}, {3, "drv.mirror", "2.5"}, {3, "drv.heater", "1"},
      {3, "drv.label", "north"}},
     4},
    {"AnUnchangedProfileWritesNoValue",
     {"drv.seat", "drv.heater"},
     {{3, "drv.seat", "12"}, {3, "drv.heater", "1"}},
     true, 3, true,
     true, 0, 1, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {{3, "drv.seat", "12"}, {3, "drv.heater", "1"}},
     0},
    {"AVariableListedTwiceIsStoredOnce",
     {"drv.seat", "drv.seat"},
     {{0, nullptr, nullptr}, {0, nullptr, nullptr}},
     true, 4, false,
     true, 0, 0, {},
     {{4, "drv.seat", "12"}, {0, nullptr, nullptr}},
     1},
    {"ADuplicateRowIsFreedAndCanBeReused",
     {"drv.seat", "drv.mirror"},
     {{3, "drv.seat", "12"}, {3, "drv.seat", "7"}},
     true, 3, true,
     true, 0, 1, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {{3, "drv.seat", "12"}, {3, "drv.mirror", "2.5"}},
     1},
    {"KeysAreListedOnceInOrderOfFirstAppearance",
     {"drv.seat"},
     {{3, "a", "1"}, {5, "a", "1"}, {3, "b", "1"}, {7, "a", "1"}, {-2, "c", "1"}, {9, "", "1"}},
     false, 0, true,
     false, 0, 3, {3, 5, 7, 0, 0, 0, 0, 0, 0, 0},
     {{3, "a", "1"}, {5, "a", "1"}, {3, "b", "1"}, {7, "a", "1"}, {-2, "c", "1"}, {9, "", "1"}},
     0},
    // It still takes its free row, in profile order, and leaves it free.
    {"AVariableTheRunTimeDoesNotKnowIsSkipped",
     {"drv.gone", "drv.seat"},
     {{0, nullptr, nullptr}, {0, nullptr, nullptr}},
     true, 2, true,
     true, 0, 1, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {{0, nullptr, nullptr}, {2, "drv.seat", "12"}},
     1},
    {"MoreNewVariablesThanFreeRowsStopBeforeTheFirstWithoutARow",
     {"drv.seat", "drv.mirror", "drv.heater"},
     {{0, nullptr, nullptr}, {1, "drv.seat", "3"}, {0, nullptr, nullptr}},
     true, 2, true,
     false, DB_ERR_NO_FREE_ROW, -1, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {{2, "drv.seat", "12"}, {1, "drv.seat", "3"}, {2, "drv.mirror", "2.5"}},
     2},
    {"AnEmptyValueEndsTheStore",
     {"drv.seat", "drv.blank", "drv.heater"},
     {{0, nullptr, nullptr}, {0, nullptr, nullptr}, {0, nullptr, nullptr}},
     true, 6, true,
     false, DB_ERR_EMPTY_VALUE, -1, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {{6, "drv.seat", "12"}, {6, "drv.blank", nullptr}, {0, nullptr, nullptr}},
     1},
    {"AProfileRowWithoutANameWritesNothing",
     {"drv.seat", ""},
     {{0, nullptr, nullptr}},
     true, 6, true,
     false, DB_ERR_PROFILE_NO_NAME, -1, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {{0, nullptr, nullptr}},
     0},
    {"EveryKindIsStoredAsItsText",
     {"drv.byte", "drv.sint", "drv.word", "drv.dword"},
     {{0, nullptr, nullptr}, {0, nullptr, nullptr}, {0, nullptr, nullptr}, {0, nullptr, nullptr}},
     true, 1, false,
     true, 0, 0, {},
     {{1, "drv.byte", "200"}, {1, "drv.sint", "-5"}, {1, "drv.word", "65000"}, {1, "drv.dword", "4000000000"}},
     4},
    {"NeitherWriteNorReadTouchesNothing",
     {"drv.seat"},
     {{0, nullptr, nullptr}},
     false, 3, false,
     false, 0, 0, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {{0, nullptr, nullptr}},
     0},
};

// Carries both the parameterized table and the plain TEST_F cases below. The plain ones have no
// parameter, so they must not call GetParam().
class ProfileStore : public RuntimeTest, public ::testing::WithParamInterface<ProfileCase> {
 protected:
  // Set by Build and used by Rows() to address cells, so Build has to run before Rows().
  int32_t values_ = -1;

  // Fills the host database directly instead of through the module, so these writes do not appear
  // in the call log that the tests examine afterwards.
  void Build(const std::vector<std::string>& profile, const std::vector<ValueRow>& values) {
    auto& db = rt().Db();
    const int32_t p = db.AddTable("DriverProfile", {{"Name", IEC_STRING}}, static_cast<uint32_t>(profile.size()));
    for (size_t r = 0; r < profile.size(); ++r)
      if (!profile[r].empty()) db.SetText(p, 1, static_cast<uint32_t>(r + 1), profile[r]);
    // The column order fixes the numbers used below and in the call checks: 1 is the key, 2 the
    // name, 3 the value.
    values_ = db.AddTable("DriverPrValues", {{"Key", IEC_DINT}, {"Name", IEC_STRING}, {"VarValue", IEC_STRING}},
                          static_cast<uint32_t>(values.size()));
    for (size_t r = 0; r < values.size(); ++r) {
      // Rows and columns count from 1 in the database, while the vectors count from 0.
      const uint32_t row = static_cast<uint32_t>(r + 1);
      // Skipping the row leaves its three cells missing, which is a different start from a row
      // with key 0 and old text.
      if (values[r].name == nullptr) continue;
      db.SetInt(values_, 1, row, values[r].key);
      db.SetText(values_, 2, row, values[r].name);
      db.SetText(values_, 3, row, values[r].value);
    }
  }
  // Renders the table as "key|name|value" lines so that a mismatch prints readably. A row whose
  // cells were never set comes out as "0||".
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    uint32_t rows = 0;
    // The row count is asked from the database rather than taken from the case, so an added or
    // lost row would also fail the comparison.
    rt().Db().Info("DriverPrValues", nullptr, &rows);
    for (uint32_t r = 1; r <= rows; ++r)
      out.push_back(std::to_string(rt().Db().IntAt(values_, 1, r)) + "|" + rt().Db().TextAt(values_, 2, r) + "|" +
                    rt().Db().TextAt(values_, 3, r));
    return out;
  }
  // Must use the same format as Rows(). Null becomes empty text, so {6, "drv.blank", nullptr}
  // turns into "6|drv.blank|", and a missing cell cannot be told from an empty one here.
  static std::vector<std::string> Expected(const std::vector<ValueRow>& rows) {
    std::vector<std::string> out;
    for (const ValueRow& v : rows)
      out.push_back(std::to_string(v.key) + "|" + (v.name ? v.name : "") + "|" + (v.value ? v.value : ""));
    return out;
  }
};

TEST_P(ProfileStore, Table) {
  const ProfileCase& c = GetParam();
  DefineProfileVariables(rt());
  Build(c.profile, c.values);
  // Neither 0 nor 1, so the comparison below fails if the call leaves the flag unwritten.
  kcg_bool done = 9;
  kcg_int error = -1, count = -1;
  kcg_int keys[DB_PROFILE_KEYS];
  // Marks untouched entries. Unused slots of a completed listing are expected as 0, whereas a
  // listing that never ran leaves -1.
  for (kcg_int& k : keys) k = -1;
  WriteProfile2DB_pkInitFunctions(c.write, c.key, c.read_keys, &done, &error, &count, keys);
  EXPECT_EQ(done, c.done ? 1 : 0);
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(count, c.key_count);
  // Cases that do not request the keys may leave the list empty and skip this check.
  if (!c.keys.empty()) {
    EXPECT_THAT(std::vector<int32_t>(keys, keys + DB_PROFILE_KEYS), ElementsAreArray(c.keys));
  }
  EXPECT_THAT(Rows(), ElementsAreArray(Expected(c.after)));
  // Each value stored in the table goes through this run-time function once, so its calls count
  // the value writes.
  EXPECT_EQ(rt().CallsTo("iec_vars_string_to_iec").size(), c.value_writes);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileStore, ::testing::ValuesIn(kProfileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The order matters because the value is converted into a row that must already carry its name and
// key. The end state of the table would not reveal a different order, so the call log is examined
// instead.
TEST_F(ProfileStore, ANewRowGetsNameAndKeyBeforeItsValue) {
  DefineProfileVariables(rt());
  Build({"drv.seat"}, {{0, nullptr, nullptr}});
  kcg_bool done = 0;
  kcg_int error = 0, count = 0, keys[DB_PROFILE_KEYS] = {};
  WriteProfile2DB_pkInitFunctions(true, 8, false, &done, &error, &count, keys);
  ASSERT_TRUE(done);
  std::vector<std::string> order;
  // The complete log is walked, because CallsTo() for each function separately would lose the
  // order between the two.
  for (const ctl_host::Call& call : rt().Calls()) {
    if (call.name == "database_set_value") order.push_back("column " + std::to_string(call.Int(1)));
    if (call.name == "iec_vars_string_to_iec") order.push_back("value");
  }
  EXPECT_THAT(order, ElementsAreArray({"column 2", "column 1", "value"}));
}

// Tests both sides of the limit: 101 profile rows are refused before anything is written, 100 are
// accepted.
TEST_F(ProfileStore, AProfileOf101RowsIsRefusedAndNothingChanges) {
  DefineProfileVariables(rt());
  std::vector<std::string> profile;
  // None of these names is defined as a run-time variable, so the accepted run further down stores
  // no value; it shows only that the length passes.
  for (int i = 0; i < 101; ++i) profile.push_back("drv.v" + std::to_string(i));
  Build(profile, {{0, nullptr, nullptr}});
  kcg_bool done = 1;
  kcg_int error = 0, count = 4, keys[DB_PROFILE_KEYS] = {};
  WriteProfile2DB_pkInitFunctions(true, 1, true, &done, &error, &count, keys);
  EXPECT_FALSE(done);
  EXPECT_EQ(error, DB_ERR_PROFILE_TOO_LONG);
  // The count keeps the 4 it had before the call, which shows that the refusal comes before the
  // key listing.
  EXPECT_EQ(count, 4);
  EXPECT_TRUE(rt().CallsTo("database_set_value").empty());
  // 100 rows are fine.
  profile.pop_back();
  // Starts from an empty database, because Build adds both tables again under the same names.
  rt().Db() = ctl_host::Database();
  // An unknown variable still takes up a free row, so 100 profile rows need 100 free rows; with
  // fewer the store would end in DB_ERR_NO_FREE_ROW.
  Build(profile, std::vector<ValueRow>(100, ValueRow{0, nullptr, nullptr}));
  WriteProfile2DB_pkInitFunctions(true, 1, true, &done, &error, &count, keys);
  EXPECT_TRUE(done);
  EXPECT_EQ(error, 0);
}

// Only the value table is missing; the profile table exists with no rows. The negative run-time
// code must reach the caller unchanged instead of being replaced by a DB_ERR_ code.
TEST_F(ProfileStore, AMissingTableEndsWithTheRunTimesCode) {
  rt().Db().AddTable("DriverProfile", {{"Name", IEC_STRING}}, 0);
  kcg_bool done = 1;
  kcg_int error = 0, count = 0, keys[DB_PROFILE_KEYS] = {};
  WriteProfile2DB_pkInitFunctions(false, 0, true, &done, &error, &count, keys);
  EXPECT_FALSE(done);
  EXPECT_EQ(error, kRuntimeNotFound);
}

// ---- parameter import ---------------------------------------------------------------------

struct ParameterRow {
  // Imported only with three parts separated by dots and "base" as the last; the middle part names
  // the run-time variable. Null leaves the cell missing.
  const char* path;
  // A missing version is not the same as version 0: a row with 0 is passed over, while a missing
  // cell ends the import with an error.
  bool has_version;
  // Must be above the installed version to be imported: with 120 installed, 121 is taken and 120
  // is not.
  int32_t version;
  const char* value_1;  // column "VarValue_1"
  const char* value_2;  // column "VarValue_2"
};

class ParameterImport : public RuntimeTest {
 protected:
  // The default columns put variant 2 before the version and variant 1 last, so code that relied
  // on column positions instead of names would read the wrong cells.
  void Build(const std::vector<ParameterRow>& rows,
             std::vector<ctl_host::Database::Column> columns = {{"Path", IEC_STRING},
                                                                {"VarValue_2", IEC_STRING},
                                                                {"IntroTableVersion", IEC_DINT},
                                                                {"VarValue_1", IEC_STRING}}) {
    auto& db = rt().Db();
    const int32_t t = db.AddTable("Parameter", columns, static_cast<uint32_t>(rows.size()));
    // Found columns count from 1, so a result above 0 means the column exists. Some cases leave it
    // out on purpose.
    const int32_t version = db.FindColumn(t, "IntroTableVersion");
    for (size_t i = 0; i < rows.size(); ++i) {
      const uint32_t r = static_cast<uint32_t>(i + 1);
      if (rows[i].path) db.SetText(t, 1, r, rows[i].path);
      if (rows[i].has_version && version > 0) db.SetInt(t, static_cast<uint32_t>(version), r, rows[i].version);
      // Null texts and absent columns are both passed over, so the same rows can be used with
      // tables that lack a variant.
      for (const auto& [name, text] : {std::pair{"VarValue_1", rows[i].value_1}, std::pair{"VarValue_2", rows[i].value_2}}) {
        const int32_t c = db.FindColumn(t, name);
        if (c > 0 && text) db.SetText(t, static_cast<uint32_t>(c), r, text);
      }
    }
    // The targets start at 0 and false, so a row that was imported by mistake shows up in the
    // variable afterwards.
    rt().Vars().DefineInt("CDspeed", 0);
    rt().Vars().DefineReal("CRgain", 0);
    rt().Vars().DefineBool("CXflag", false);
  }
  // Reads through LoadS32 because the variable's bytes are in the controller's order, not
  // necessarily the host's.
  int32_t Int(const char* name) { return ctl_rt::LoadS32(rt().Vars().Data(name)); }
};

// With version 120 installed and variant 1, two rows qualify. The last row has a sufficient
// version but no variant 1 text; it is passed over without an error, so done stays true.
TEST_F(ParameterImport, PathRulesAndVersions) {
  Build({
      {"p.CDspeed.base", true, 121, "40", "41"},   // imported
      {"q.CRgain.base", true, 200, "1.5", "2"},    // imported
      {"p.CXflag.base2", true, 121, "1", "1"},     // not a base value
      {"p.CXflag", true, 121, "1", "1"},           // two parts
      {"CXflag", true, 121, "1", "1"},             // one part
      {"p.CXflag.base", true, 120, "1", "1"},      // installed with this version already
      {"p.CXflag.base", true, 0, "1", "1"},        // no version
      {"p.CXflag.base", true, -3, "1", "1"},
      {nullptr, true, 125, "1", "1"},              // no path
      {"p.CXflag.base", true, 125, nullptr, "1"},  // no value for variant 1
  });
  kcg_int count = -1, error = -1;
  kcg_bool done = 0;
  InitCorrValsOnSWUpd_pkInitFunctions(true, 1, 120, &count, &done, &error);
  EXPECT_TRUE(done);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Int("CDspeed"), 40);
  EXPECT_EQ(ctl_rt::LoadReal(rt().Vars().Data("CRgain")), 1.5f);
  EXPECT_EQ(ctl_rt::LoadU8(rt().Vars().Data("CXflag")), 0);
  // The other variant's column.
  InitCorrValsOnSWUpd_pkInitFunctions(true, 2, 120, &count, &done, &error);
  // Three, because the last row does have a variant 2 text and now sets CXflag. The count starts
  // again with each call instead of adding to the earlier 2.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Int("CDspeed"), 41);
}

// The outputs hold other values beforehand, so this also shows that a call without start sets all
// three to 0.
TEST_F(ParameterImport, NotStartedDoesNothing) {
  Build({{"p.CDspeed.base", true, 121, "40", "41"}});
  kcg_int count = -1, error = -1;
  kcg_bool done = 1;
  InitCorrValsOnSWUpd_pkInitFunctions(false, 1, 120, &count, &done, &error);
  EXPECT_FALSE(done);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Int("CDspeed"), 0);
}

TEST_F(ParameterImport, MissingColumnsAndVersionCells) {
  struct Case {
    const char* name;
    std::vector<ctl_host::Database::Column> columns;
    std::vector<ParameterRow> rows;
    int32_t error, count;
    int32_t speed;  // CDspeed afterwards
  };
  const std::vector<ctl_host::Database::Column> both = {
      {"Path", IEC_STRING}, {"IntroTableVersion", IEC_DINT}, {"VarValue_1", IEC_STRING}};
  // The cases about columns have no rows, so their errors must come from the column search itself.
  // "VarValue_12" checks that the name has to match in full and not just by its beginning. In the
  // last case both CRgain and the final CDspeed row take effect, yet the expected count is 1: a
  // row imported after a failure is not counted.
  const Case cases[] = {
      {"no version column", {{"Path", IEC_STRING}, {"VarValue_1", IEC_STRING}}, {}, DB_ERR_NO_VERSION_COLUMN, 0, 0},
      {"no value column", {{"Path", IEC_STRING}, {"IntroTableVersion", IEC_DINT}, {"VarValue_12", IEC_STRING}}, {},
       DB_ERR_NO_VALUE_COLUMN, 0, 0},
      // Column 1 is never taken for either.
      {"version only in column 1", {{"IntroTableVersion", IEC_DINT}, {"VarValue_1", IEC_STRING}}, {},
       DB_ERR_NO_VERSION_COLUMN, 0, 0},
      {"missing version cell ends the import", both,
       {{"p.CRgain.base", true, 130, "2.5", nullptr}, {"p.CDspeed.base", false, 0, "9", nullptr},
        {"p.CXflag.base", true, 130, "1", nullptr}},
       DB_ERR_NO_VERSION_VALUE, 1, 0},
      {"a failed row is skipped and the first failure reported", both,
       {{"p.CRgain.base", true, 130, "2.5", nullptr}, {"p.CDnothing.base", true, 130, "1", nullptr},
        {"p.CDspeed.base", true, 130, "fast", nullptr}, {"p.CDspeed.base", true, 130, "77", nullptr}},
       kRuntimeNotFound, 1, 77},
  };
  for (const Case& c : cases) {
    // Each case needs its own "Parameter" table; without the reset the tables of earlier cases
    // would still be there.
    rt().Db() = ctl_host::Database();
    Build(c.rows, c.columns);
    kcg_int count = -1, error = -1;
    kcg_bool done = 1;
    InitCorrValsOnSWUpd_pkInitFunctions(true, 1, 120, &count, &done, &error);
    // Done stays false on any of these errors, even when some rows were imported, so it cannot be
    // read as "nothing changed".
    EXPECT_FALSE(done) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
    EXPECT_EQ(Int("CDspeed"), c.speed) << c.name;
  }
}

TEST_F(ParameterImport, TheLastColumnOfANameCounts) {
  // The table made here is dropped again below. What remains from this call is the definition of
  // the run-time variables, which live outside the database.
  Build({{"p.CDspeed.base", true, 121, "5", "6"}},
        {{"Path", IEC_STRING}, {"VarValue_1", IEC_STRING}, {"IntroTableVersion", IEC_DINT}, {"VarValue_2", IEC_STRING}});
  // Two columns named "VarValue_1": the later one holds the value.
  rt().Db() = ctl_host::Database();
  auto& db = rt().Db();
  // Built by hand because Build finds a column by its name and so could not give two columns of
  // the same name different texts.
  const int32_t t = db.AddTable("Parameter",
                                {{"Path", IEC_STRING}, {"VarValue_1", IEC_STRING}, {"IntroTableVersion", IEC_DINT},
                                 {"VarValue_1", IEC_STRING}},
                                1);
  db.SetText(t, 1, 1, "p.CDspeed.base");
  db.SetText(t, 2, 1, "5");
  db.SetInt(t, 3, 1, 121);
  // Column 4 holds "6" and column 2 holds "5", so the final value of CDspeed tells which of the
  // two was read.
  db.SetText(t, 4, 1, "6");
  kcg_int count = 0, error = 0;
  kcg_bool done = 0;
  InitCorrValsOnSWUpd_pkInitFunctions(true, 1, 120, &count, &done, &error);
  EXPECT_TRUE(done);
  EXPECT_EQ(Int("CDspeed"), 6);
}

}  // namespace
}  // namespace ctl_test
