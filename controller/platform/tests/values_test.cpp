// Correction values, retained values, clocks, CAN module state, look-ups,
// database scripts and remote access against the host run-time.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/qtx_values.h"
#include "runtime_fixture.h"

namespace {

using ctl_host::Area;
using ctl_host::Call;

// The tests follow the module's requests through CallsTo() with the number of the run-time
// function: 9 configures a correction cell, 115 writes one, 11 asks for a CAN module's state, 124
// handles a database script and 132 is the look-up with three inputs. Memory bank 1 holds the
// correction cells and bank 2 the retained ones.
class ValuesTest : public ctl_test::RuntimeTest {};

TEST_F(ValuesTest, RegistersTheLibrary) {
  qtx_lib_init();
  const std::vector<Call> calls = rt().CallsTo(18);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Text(0), "qtx_lib");
  EXPECT_EQ(calls[0].Text(1), "1.503");
  EXPECT_EQ(calls[0].Text(2), "06500");
  EXPECT_EQ(calls[0].Text(3).size(), 11u);  // "Sep  8 2015"
  EXPECT_EQ(calls[0].Text(4).size(), 8u);   // "08:31:07"
  // The run-time keeps the pointers: they are the library's own fields.
  EXPECT_EQ(calls[0].Pointer(0), static_cast<const void*>(qtx_lib_name));
  EXPECT_EQ(calls[0].Pointer(3), static_cast<const void*>(qtx_lib_date_of_creation));
  // The registered text and the exported field must agree, so a version change has to reach both.
  EXPECT_STREQ(qtx_lib_version, "1.503");
}

TEST_F(ValuesTest, CorrectionConfigurationAddressesBankOneOfTheTypesArea) {
  struct Case {
    // The type code sent with the request: 1 for boolean, 7 for integer, 8 for real. Booleans live
    // in area X, the other two share area D.
    int32_t type;
    Area area;
    int cell;
    std::function<kcg_int()> configure;
  };
  const std::vector<Case> cases = {
      {1, Area::X, 12, [] { return CorrConfig_Bool_QTX_Lib(12, 1, 0, 1); }},
      {7, Area::D, 40, [] { return CorrConfig_Int_QTX_Lib(40, 250, 100, 500); }},
      {8, Area::D, 2048, [] { return CorrConfig_Real_QTX_Lib(2048, 1.5f, -2.0f, 9.5f); }},
  };
  for (const Case& c : cases) {
    // Each case expects exactly one configuration call, so the calls of the case before must go
    // first.
    rt().ClearCalls();
    EXPECT_EQ(c.configure(), 0) << c.cell;
    const std::vector<Call> calls = rt().CallsTo(9);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Int(0), c.type);
    // Compares addresses, so the right cell number in the wrong area or bank would fail too.
    EXPECT_EQ(calls[0].Pointer(1), rt().Memory().Cell(c.area, 1, c.cell));
    EXPECT_EQ(calls[0].Int(5), 0x8000);
  }
  // The run-time starts a configured cell at its default; reads see it.
  EXPECT_EQ(CorrValue_Bool_QTX_Lib(12), 1);
  EXPECT_EQ(CorrValue_Int_QTX_Lib(40), 250);
  EXPECT_FLOAT_EQ(CorrValue_Real_QTX_Lib(2048), 1.5f);
  // Default, minimum and maximum travel as holders in the controller's byte order.
  EXPECT_EQ(rt().CorrectionConfigs().at({40, Area::D}).maximum.bytes[2], 0x01);
  // The maximum 500 is 0x000001F4. With the high byte first, byte 2 is 0x01 and byte 3 is 0xF4.
  EXPECT_EQ(rt().CorrectionConfigs().at({40, Area::D}).maximum.bytes[3], 0xF4);
}

TEST_F(ValuesTest, CorrectionConfigurationOfNoCellIsRefused) {
  // Cells run from 1 to 2048, so 0 and 2049 are the nearest numbers outside on either side.
  EXPECT_NE(CorrConfig_Int_QTX_Lib(0, 1, 0, 2), 0);
  EXPECT_NE(CorrConfig_Int_QTX_Lib(2049, 1, 0, 2), 0);
}

TEST_F(ValuesTest, CorrectionWrites) {
  // Sets default 250 and the range 100 to 500, on which the statuses and cell values below depend.
  ASSERT_EQ(CorrConfig_Int_QTX_Lib(40, 250, 100, 500), 0);
  rt().ClearCalls();
  struct Case {
    kcg_int value;
    bool enable;
    kcg_int status;
    // The cases build on each other: the refused 900 leaves the 300 written by the case before it,
    // not the default.
    kcg_int cell_after;
    size_t calls;
  };
  const std::vector<Case> cases = {
      {300, false, 0, 250, 0},  // disabled: 0 and no call
      {300, true, 0, 300, 1},
      {900, true, -3, 300, 1},  // the run-time refuses a value above the maximum
  };
  for (const Case& c : cases) {
    rt().ClearCalls();
    EXPECT_EQ(CorrWrite_Int_QTX_Lib(40, c.value, c.enable), c.status) << c.value;
    EXPECT_EQ(rt().CallsTo(115).size(), c.calls) << c.value;
    EXPECT_EQ(CorrValue_Int_QTX_Lib(40), c.cell_after) << c.value;
  }
  const std::vector<Call> calls = rt().CallsTo(115);
  // The log was last cleared before the case with 900, so this looks at the refused request: cell
  // 40, type 7 for integer.
  EXPECT_EQ(calls[0].Int(0), 40);
  EXPECT_EQ(calls[0].Int(1), 7);
  EXPECT_EQ(calls[0].Int(3), 0);
  // Cell 3 was never configured, yet the boolean and real writes are accepted. They do not collide
  // under the same number, because booleans go to area X and reals to area D.
  EXPECT_EQ(CorrWrite_Bool_QTX_Lib(3, 1, true), 0);
  EXPECT_EQ(rt().Memory().ReadByte(Area::X, 1, 3), 1);
  EXPECT_EQ(CorrWrite_Real_QTX_Lib(3, -0.5f, true), 0);
  EXPECT_FLOAT_EQ(rt().Memory().ReadReal(Area::D, 1, 3), -0.5f);
  EXPECT_EQ(CorrWrite_Bool_QTX_Lib(3, 0, false), 0);
  // A disabled write also returns 0, so its status alone does not tell whether anything was
  // stored; the cell still holds 1.
  EXPECT_EQ(rt().Memory().ReadByte(Area::X, 1, 3), 1);
}

TEST_F(ValuesTest, CellReadsTakeTheCellAsItsType) {
  // Cells 7 and 8 get different contents in banks 1 and 2, so a read from the wrong bank would
  // return the wrong value.
  rt().Memory().WriteByte(Area::X, 1, 7, 2);  // a boolean cell holding 2 reads as 2
  rt().Memory().WriteInt(Area::D, 1, 8, -123456);
  rt().Memory().WriteReal(Area::D, 1, 9, 3.25f);
  rt().Memory().WriteByte(Area::X, 2, 7, 1);
  rt().Memory().WriteInt(Area::D, 2, 8, 77);
  rt().Memory().WriteReal(Area::D, 2, 2048, -8.5f);
  EXPECT_EQ(CorrValue_Bool_QTX_Lib(7), 2);
  EXPECT_EQ(CorrValue_Int_QTX_Lib(8), -123456);
  EXPECT_FLOAT_EQ(CorrValue_Real_QTX_Lib(9), 3.25f);
  EXPECT_EQ(RetainRead_Bool_QTX_Lib(7), 1);
  EXPECT_EQ(RetainRead_Int_QTX_Lib(8), 77);
  EXPECT_FLOAT_EQ(RetainRead_Real_QTX_Lib(2048), -8.5f);
  // No cell: nothing beside the area is read.
  for (kcg_int cell : {0, -1, 2049}) {
    EXPECT_EQ(CorrValue_Int_QTX_Lib(cell), 0) << cell;
    EXPECT_EQ(RetainRead_Bool_QTX_Lib(cell), 0) << cell;
    EXPECT_FLOAT_EQ(RetainRead_Real_QTX_Lib(cell), 0.0f) << cell;
  }
}

TEST_F(ValuesTest, RetainedWritesOnlyForCellsOneTo2048) {
  RetainWrite_Real_QTX_Lib(0, 1.0f);
  RetainWrite_Real_QTX_Lib(2049, 1.0f);
  RetainWrite_Real_QTX_Lib(2048, 6.5f);
  RetainWrite_Int_QTX_Lib(1, 5);
  RetainWrite_Bool_QTX_Lib(2, 1);
  EXPECT_FLOAT_EQ(rt().Memory().ReadReal(Area::D, 2, 2048), 6.5f);
  EXPECT_EQ(rt().Memory().ReadInt(Area::D, 2, 1), 5);
  // Besides the value, a bitwise inverted copy is stored: 5 is 0x00000005 and its inverse
  // 0xFFFFFFFA. A write that skipped the copy would leave the pair inconsistent.
  EXPECT_EQ(ctl_rt::LoadU32(rt().Memory().InvertedCell(Area::D, 2, 1)), 0xFFFFFFFAu);
  EXPECT_EQ(rt().Memory().ReadByte(Area::X, 2, 2), 1);
  // Cell 0 and 2049 wrote nothing: the area's first and last cells keep their own values.
  EXPECT_EQ(rt().Memory().ReadInt(Area::D, 2, 2), 0);
  EXPECT_FLOAT_EQ(rt().Memory().ReadReal(Area::D, 2, 2047), 0.0f);
}

TEST_F(ValuesTest, ClocksAndMicrosecondWrap) {
  rt().Wait(123);
  EXPECT_EQ(ReadReal_ms_QTX_Lib(), 123);
  EXPECT_EQ(ReadProz_ms_QTX_Lib(), 123);
  struct Case {
    uint64_t offset_us;
    // The sum of time and offset reduced to its low 31 bits, so the result is never negative. An
    // offset of 2^31 - 123001 plus 123000 gives 2^31 - 1, the largest value before the wrap.
    kcg_int expected;
  };
  // Simulated time is 123 ms = 123,000 us plus the offset.
  const std::vector<Case> cases = {
      {0, 123000},
      {(1ull << 31) - 123000, 0},            // exactly 2^31 us wraps to 0
      {(1ull << 31) - 123001, 2147483647},
      {(1ull << 32) + 5, 123005},            // only the low word, top bit cleared
      {(1ull << 40) + (1ull << 31), 123000},
  };
  for (const Case& c : cases) {
    rt().SetMicroOffset(c.offset_us);
    EXPECT_EQ(ReadReal_us_QTX_Lib(), c.expected) << c.offset_us;
  }
  EXPECT_EQ(ProcessCycleTime_QTX_Lib(), 0);  // outside any task
}

TEST_F(ValuesTest, ElapsedTimeAcrossTheWrap) {
  // Puts the clock 500 us before the wrap, so the wait of 1 ms crosses it: the first reading is
  // 2147483148 and the second 500.
  rt().SetMicroOffset((1ull << 31) - 500);
  const kcg_int before = ReadReal_us_QTX_Lib();
  rt().Wait(1);
  const kcg_int after = ReadReal_us_QTX_Lib();
  EXPECT_LT(after, before);
  // The count wraps at 2^31, so the difference has to be taken modulo 2^31: 500 - 2147483148 +
  // 2147483648 = 1000.
  EXPECT_EQ(qtx_lib_elapsed_us(after, before), 1000);
  EXPECT_EQ(qtx_lib_elapsed_us(before, before), 0);
  // Milliseconds wrap at the full 32 bits instead. 0xFFFFFFF0 is -16 as a signed value, and from
  // there to 5 is 21.
  EXPECT_EQ(qtx_lib_elapsed_ms(5, static_cast<kcg_int>(0xFFFFFFF0u)), 21);
  EXPECT_EQ(qtx_lib_elapsed_ms(INT32_MIN, INT32_MAX), 1);  // about 25 days of uptime: no overflow
}

TEST_F(ValuesTest, CalendarTime) {
  rt().SetCalendarSeconds(1600000000);
  EXPECT_EQ(GetDateTime_QTX_Lib(), 1600000000);
  ASSERT_EQ(rt().CallsTo(2).size(), 1u);
  EXPECT_EQ(rt().CallsTo(2)[0].Int(0), 0);

  const char* saved = getenv("TZ");
  // Copied before setenv, which may invalidate the pointer returned by getenv. Afterwards the
  // pointer serves only to tell whether TZ was set at all.
  const std::string saved_tz = saved ? saved : "";
  setenv("TZ", "UTC", 1);
  // Makes the C library take over the changed TZ, so that the expected fields hold whatever the
  // zone of the test machine.
  tzset();
  struct Case {
    kcg_int seconds;
    std::vector<kcg_int> expected;
  };
  // Covers the epoch, the second before it, the last second before the leap day of 2000 and the
  // largest 32-bit time.
  const std::vector<Case> cases = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {1592352000, {2020, 6, 17, 0, 0, 0}},
      {951782399, {2000, 2, 28, 23, 59, 59}},
      {-1, {1969, 12, 31, 23, 59, 59}},
      {INT32_MAX, {2038, 1, 19, 3, 14, 7}},
  };
  for (const Case& c : cases) {
    std::vector<kcg_int> out(6, -1);
    // The fields come out as year, month, day, hour, minute, second, with the month counted from 1
    // and the full year.
    DateTimeDetailed_QTX_Lib(c.seconds, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
    EXPECT_EQ(out, c.expected) << c.seconds;
  }
  // The environment belongs to the whole test process, so later tests would otherwise run in UTC.
  // An unset TZ is removed again rather than left empty.
  if (saved) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(ValuesTest, CanModuleStateModeAndStateBytes) {
  // Status 7 and two 16-bit state words. The caller gets only the low byte of each word: 0x34 from
  // 0x1234 and 0x01 from 0xFF01.
  rt().Can().modules[{2, 17}] = {7, 0x1234, 0xFF01};
  struct Case {
    kcg_bool flag_a, flag_b;
    // 0 as soon as one of the flags is exactly 1, otherwise 1. A flag holding 2 therefore counts
    // as not set.
    int64_t mode;
  };
  const std::vector<Case> cases = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {2, 0, 1}, {0, 2, 1}, {1, 1, 0}};
  for (const Case& c : cases) {
    rt().ClearCalls();
    kcg_bool s1 = 9, s2 = 9;
    EXPECT_EQ(CANModuleState_QTX_Lib(2, 17, 1, c.flag_a, c.flag_b, &s1, &s2), 7);
    EXPECT_EQ(s1, 0x34);
    EXPECT_EQ(s2, 0x01);
    const std::vector<Call> calls = rt().CallsTo(11);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Int(0), 2);
    EXPECT_EQ(calls[0].Int(1), 17);
    EXPECT_EQ(calls[0].Int(2), 1);
    EXPECT_EQ(calls[0].Int(3), c.mode) << int(c.flag_a) << int(c.flag_b);
  }
  kcg_bool s1 = 9, s2 = 9;
  // Line and module number are handed over as a byte and a 16-bit word.
  CANModuleState_QTX_Lib(0x102, 0x10011, 0, 0, 0, &s1, &s2);
  // 0x102 cut to a byte is 2, and 0x10011 cut to 16 bits is 0x11, which is 17, so the request
  // reaches the same module as before.
  EXPECT_EQ(rt().CallsTo(11).back().Int(0), 2);
  EXPECT_EQ(rt().CallsTo(11).back().Int(1), 17);
}

TEST_F(ValuesTest, LookUpsKeepStatusAndValueInTheRecord) {
  // Each table returns -1 unless it gets the number of inputs it is meant for: one for LUT_2D, two
  // for LUT_3D and three for LUT_4D, the output being the remaining dimension.
  rt().LookupTables()[4000] = [](const float* in, int n) { return n == 1 ? in[0] * 2.0f : -1.0f; };
  rt().LookupTables()[4001] = [](const float* in, int n) { return n == 2 ? in[0] + in[1] : -1.0f; };
  rt().LookupTables()[4002] = [](const float* in, int n) { return n == 3 ? in[0] * in[1] * in[2] : -1.0f; };
  outC_LUT_2D_QTX_Lib r2;
  std::memset(&r2, 0, sizeof r2);
  LUT_2D_init_QTX_Lib(&r2);
  LUT_2D_QTX_Lib(4000, 1.25f, &r2);
  EXPECT_FLOAT_EQ(r2.y, 2.5f);
  EXPECT_EQ(r2.status, 0);
  LUT_2D_QTX_Lib(4999, 1.0f, &r2);  // an unknown table: the status says so, y stays
  EXPECT_NE(r2.status, 0);
  EXPECT_FLOAT_EQ(r2.y, 2.5f);
  outC_LUT_3D_QTX_Lib r3{};
  LUT_3D_QTX_Lib(4001, 1.0f, 2.0f, &r3);
  EXPECT_FLOAT_EQ(r3.y, 3.0f);
  outC_LUT_4D_mathFunction r4;
  // Filled with a pattern first, so the zeros checked below must come from the init function and
  // not from memory that happened to be clear.
  std::memset(&r4, 0x77, sizeof r4);
  LUT_4D_init_mathFunction(&r4);
  EXPECT_FLOAT_EQ(r4.y, 0.0f);
  EXPECT_EQ(r4.status, 0);
  EXPECT_EQ(qtx_lut_flag(&r4), 1);
  // Looks at the first byte in memory rather than at the number in aux1, whose value for the same
  // bytes would depend on the host's byte order.
  EXPECT_EQ(*reinterpret_cast<const uint8_t*>(&r4.aux1), 1);
  LUT_4D_mathFunction(4002, 2.0f, 3.0f, 4.0f, &r4);
  EXPECT_FLOAT_EQ(r4.y, 24.0f);
  const std::vector<Call> calls = rt().CallsTo(132);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Int(0), 4002);
  EXPECT_DOUBLE_EQ(calls[0].Real(3), 4.0);
}

TEST_F(ValuesTest, DatabaseScriptRequestedOncePerRisingStart) {
  rt().Scripts()[7] = {2, 4, 99};  // running for two polls, then failed with result 99
  struct Step {
    bool start;
    // Sent as 1 only in the cycle where start goes from false to true. Holding start sends 0, and
    // a new request needs a cycle with start false in between.
    int64_t start_flag;
    bool busy, error;
    kcg_int result;
  };
  const std::vector<Step> steps = {
      {true, 1, true, false, 0},
      {true, 0, true, false, 0},
      {true, 0, false, true, 99},
      {false, 0, false, true, 99},
      {true, 1, true, false, 0},
  };
  outC_DatabaseScript_QTX_Lib r;
  DatabaseScript_init_QTX_Lib(&r);
  for (size_t i = 0; i < steps.size(); ++i) {
    rt().ClearCalls();
    DatabaseScript_QTX_Lib(7, steps[i].start, &r);
    // The run-time is asked in every cycle, even with start false; this is how the record keeps
    // showing the failed result 99 in the fourth step.
    ASSERT_EQ(rt().CallsTo(124).size(), 1u);
    EXPECT_EQ(rt().CallsTo(124)[0].Int(0), 7);
    EXPECT_EQ(rt().CallsTo(124)[0].Int(1), steps[i].start_flag) << i;
    EXPECT_EQ(r.busy != 0, steps[i].busy) << i;
    EXPECT_EQ(r.error != 0, steps[i].error) << i;
    EXPECT_EQ(r.result, steps[i].result) << i;
  }
}

TEST_F(ValuesTest, DatabaseScriptRejectedKeepsBusy) {
  rt().Scripts()[7] = {10, 2, 0};
  outC_DatabaseScript_QTX_Lib r;
  DatabaseScript_init_QTX_Lib(&r);
  DatabaseScript_QTX_Lib(7, true, &r);
  ASSERT_TRUE(r.busy);
  // Overrides the answer of the run-time for this function, so the call itself fails with -2 while
  // the script is still running. The status goes into the result, and busy keeps its last known
  // state.
  rt().Program(124, [](const Call&) { return std::optional<int64_t>(-2); });
  DatabaseScript_QTX_Lib(7, true, &r);
  EXPECT_TRUE(r.busy);
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.result, -2);
  // Without this the next call would get -2 again, and the unknown script 8 would never be tested.
  rt().ClearProgram();
  DatabaseScript_QTX_Lib(8, false, &r);  // a script the run-time does not know
  EXPECT_TRUE(r.error);
  EXPECT_NE(r.result, 0);
}

TEST_F(ValuesTest, RemoteAccessFlag) {
  RemoteAccessSet_QTX_Lib(1);
  EXPECT_TRUE(rt().RemoteAccess());
  EXPECT_EQ(RemoteAccessGet_QTX_Lib(), 1);
  RemoteAccessSet_QTX_Lib(0);
  EXPECT_EQ(RemoteAccessGet_QTX_Lib(), 0);
  // 0x100 is not zero as a whole but its low byte is, so a plain test for non-zero would report 1
  // here.
  rt().Program(119, [](const Call&) { return std::optional<int64_t>(0x100); });
  EXPECT_EQ(RemoteAccessGet_QTX_Lib(), 0);  // only the low byte counts
}

}  // namespace
