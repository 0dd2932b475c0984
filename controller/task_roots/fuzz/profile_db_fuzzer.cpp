// Random "DriverProfile", "DriverPrValues" and "Parameter" tables (missing cells, odd names,
// paths and versions) through the profile store and the parameter import: they end with a code
// or done, never read or write outside a table, and report done only with error 0.
#include <cstdlib>
#include <memory>
#include <string>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "fuzz_input.h"
#include "platform/profile_db.h"

namespace {

// The directory is declared before the runtime, so it is built first and outlives it; the
// constructor body relies on this when it passes dir.path() on.
struct Harness {
  Harness() {
    rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
    rt->Bind(sc_app_init);
    rt->SetRecording(false);
  }
  ctl_host::TempDir dir;
  std::unique_ptr<ctl_host::HostRuntime> rt;
};

// Define creates only the first four names. Others are near misses: an empty name, a lone dot, a
// trailing space, an added suffix.
const char* const kNames[] = {"v.int", "v.real", "v.bool", "v.text", "v.word", "", ".", "v.int.base",
                              "missing", "database.DriverPrValues.VarValue.1", "v.int "};
// The first four wrap a name from Define in one leading segment and ".base". The others spoil one
// part: the suffix, the prefix, an empty middle, or a name Define does not create.
const char* const kPaths[] = {"p.v.int.base", "p.v.real.base", "p.v.bool.base", "p.v.text.base", "p.v.int.base2",
                              "p.v.int", "v.int", "", "..base", "p..base", "p.missing.base", "a.v.word.base"};
// Texts that suit one type and fail another: 99999999999 exceeds 32 bits, 1e40 exceeds a 32-bit
// float, and the last has 40 characters.
const char* const kTexts[] = {"1", "0", "-7", "2.5", "true", "", "abc", "99999999999", "65535", "1e40",
                              "0123456789012345678901234567890123456789"};
const char* const kColumns[] = {"IntroTableVersion", "VarValue_1", "VarValue_2", "VarValue_-1", "Path", ""};

// N comes from the array itself, so the remainder is a valid index. Once the input is used up,
// Byte gives 0 and the first entry is picked.
template <size_t N>
const char* Pick(roots_fuzz::Input& in, const char* const (&list)[N]) {
  return list[in.Byte() % N];
}

void Define(ctl_host::HostRuntime& rt) {
  rt.Vars().DefineInt("v.int", 1);
  rt.Vars().DefineReal("v.real", 1.5f);
  rt.Vars().DefineBool("v.bool", true);
  rt.Vars().DefineText("v.text", "x", 8);
}

// After a complete store every profile variable the run-time knows has exactly one row under the
// key, holding its value as text.
void CheckStored(ctl_host::HostRuntime& rt, uint32_t profile_rows, uint32_t value_rows, kcg_int key) {
  auto& db = rt.Db();
  const int32_t profile = db.TableId("DriverProfile"), values = db.TableId("DriverPrValues");
  for (uint32_t p = 1; p <= profile_rows; ++p) {
    const std::string name = db.TextAt(profile, 1, p);
    iec_vars_t var{};
    // Skips names that start with "database." and names the runtime cannot find; neither is
    // required to have a row.
    if (name.rfind("database.", 0) == 0 || !rt.Vars().Find(name, &var)) continue;
    char text[DB_PROFILE_VALUE_CHARS + 1] = {0};
    iec_vars_to_string(&var, text, sizeof text);
    int rows = 0;
    for (uint32_t r = 1; r <= value_rows; ++r) {
      // The null test comes first, so a missing key cell is passed over before its number is read.
      if (db.Value(values, 1, r) == nullptr || db.IntAt(values, 1, r) != key || db.TextAt(values, 2, r) != name)
        continue;
      ++rows;
      if (db.TextAt(values, 3, r) != text) std::abort();
    }
    // No row means the value was not stored, two or more mean a duplicate under the key. A name
    // listed twice in DriverProfile is checked twice and must still have one row.
    if (rows != 1) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness h;
  ctl_host::HostRuntime& rt = *h.rt;
  // The runtime survives from input to input, so the whole database is replaced before the new
  // tables are added.
  rt.Db() = ctl_host::Database();
  Define(rt);
  roots_fuzz::Input in(data, size);
  auto& db = rt.Db();

  const uint32_t profile_rows = in.Byte() % 110u;  // table sizes stay small
  const int32_t profile = db.AddTable("DriverProfile", {{"Name", IEC_STRING}}, profile_rows);
  // Rows count from 1. A byte divisible by 8 leaves the name missing, and so does exhausted input.
  for (uint32_t r = 1; r <= profile_rows; ++r)
    if (in.Byte() % 8 != 0) db.SetText(profile, 1, r, Pick(in, kNames));
  const uint32_t value_rows = in.Byte() % 40u;
  const int32_t values =
      db.AddTable("DriverPrValues", {{"Key", IEC_DINT}, {"Name", IEC_STRING}, {"VarValue", IEC_STRING}}, value_rows);
  for (uint32_t r = 1; r <= value_rows; ++r) {
    // The three low bits choose the cells independently: 5 sets key and value without a name, 0
    // leaves the row empty.
    const uint8_t present = in.Byte();
    // Mostly -1 to 4: a drawn 0 minus 1u wraps to 0xFFFFFFFF, which the cast turns into -1. The
    // range overlaps the key drawn for the store below, so existing rows often match it.
    if (present & 1) db.SetInt(values, 1, r, static_cast<int32_t>(in.Number(6) - 1u));
    if (present & 2) db.SetText(values, 2, r, Pick(in, kNames));
    if (present & 4) db.SetText(values, 3, r, Pick(in, kTexts));
  }
  std::vector<ctl_host::Database::Column> columns = {{"Path", IEC_STRING}};
  const uint32_t extra = in.Byte() % 5u;
  for (uint32_t c = 0; c < extra; ++c) {
    const char* name = Pick(in, kColumns);
    // The kind set here decides below whether the column is filled with numbers or texts. Names
    // may repeat, so a table can have two version columns.
    columns.push_back({name, std::string(name) == "IntroTableVersion" ? IEC_DINT : IEC_STRING});
  }
  const uint32_t parameter_rows = in.Byte() % 30u;
  const int32_t parameter = db.AddTable("Parameter", columns, parameter_rows);
  for (uint32_t r = 1; r <= parameter_rows; ++r) {
    for (uint32_t c = 1; c <= columns.size(); ++c) {
      if (in.Byte() % 6 == 0) continue;  // a missing cell
      if (c == 1) db.SetText(parameter, c, r, Pick(in, kPaths));
      else if (columns[c - 1].kind == IEC_DINT) db.SetInt(parameter, c, r, static_cast<int32_t>(in.Number(8) - 2u));
      else db.SetText(parameter, c, r, Pick(in, kTexts));
    }
  }

  kcg_bool done = 0;
  kcg_int error = 0, count = 0, keys[DB_PROFILE_KEYS] = {};
  const uint8_t flags = in.Byte();
  // Usually 0 to 5, but a full word can make it negative after the cast.
  const kcg_int key = static_cast<kcg_int>(in.Number(6));
  WriteProfile2DB_pkInitFunctions(flags & 1, key, flags & 2, &done, &error, &count, keys);
  if (done && error != 0) std::abort();
  if (count < 0 || count > DB_PROFILE_KEYS) std::abort();
  // Compares rows with the variables' current values, so it has to run before the import call,
  // which also reuses done, error and count.
  if (done && key > 0) CheckStored(rt, profile_rows, value_rows, key);
  InitCorrValsOnSWUpd_pkInitFunctions(flags & 4, static_cast<kcg_int>(in.Number(4) - 1u),
                                      static_cast<kcg_int>(in.Number(5)), &count, &done, &error);
  if (done && error != 0) std::abort();
  // The sign is tested first, so the cast sees only non-negative counts.
  if (count < 0 || static_cast<uint32_t>(count) > parameter_rows) std::abort();
  return 0;
}
