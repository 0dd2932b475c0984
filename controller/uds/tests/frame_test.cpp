// The library's frame: start-up, trace file, events, clock helpers, scheduler, saturating helpers
// and the developer test entry.
#include <cstring>
#include <string>

#include "uds_fixture.h"

namespace uds_test {
namespace {

using Frame = UdsTest;

// Trace level, engine mode, service manager state and security are moved off their start values
// first. The idle values checked after udslib_init therefore show a real reset and not what the
// fixture had left behind.
TEST_F(Frame, StartRegistersTheLibraryWithTraceOffAndEveryEngineIdle) {
  raroda_set_trace_level(2, "t.log");
  diagEngine__SetDiagnosisEngineMode(DIAG_DIAGNOSIS);
  z_ServManState = SM_PENDING;
  secEngine__ActivateSecurity(3);
  rt().ClearCalls();
  // The call log was cleared just before, so the front entry checked next is the first call made
  // by udslib_init itself and not one from the four set-up lines.
  udslib_init();
  EXPECT_EQ(rt().Calls().front().slot, 18) << "registration comes first";
  const auto& regs = rt().Registrations();
  ASSERT_FALSE(regs.empty());
  EXPECT_EQ(regs.back().name, "udslib");
  EXPECT_EQ(regs.back().version, "2.001");
  EXPECT_EQ(regs.back().environment, "6301Z");
  EXPECT_EQ(regs.back().date, "Nov 27 2015");
  EXPECT_EQ(regs.back().time, "17:13:29");
  EXPECT_EQ(z_curTraceLevel, 0);
  EXPECT_STREQ(cLogfile, "");
  EXPECT_EQ(z_DiagEngState, DIAG_ENG_READY);
  EXPECT_EQ(z_DiagMainState, DIAG_IDLE);
  EXPECT_EQ(uds_ServMan__GetState(), SM_IDLE);
  // The request identifier carries the peer 0x03 ahead of the tester 0xF2. Answers travel under
  // 0x18DAF203, with these two bytes swapped.
  EXPECT_EQ(virt_CAN_ID_Req, 0x18DA03F2u);
  EXPECT_EQ(z_SecurityState, SEC_STATE_NONE);
  // The default key material passes its own checks: no event at start.
  EXPECT_TRUE(Events().empty());
}

TEST_F(Frame, TraceLinesFollowTheLevelAndCutLongTexts) {
  udslib_Trace(1, 9, 1, 2, "off");
  EXPECT_TRUE(rt().CallsTo(5).empty()) << "no file is opened while tracing is off";
  raroda_set_trace_level(1, "trace.log");
  // The first argument is the detail level of the line. With tracing at 1, a level 2 line is
  // dropped and the two level 1 lines that follow are written.
  udslib_Trace(2, 9, 1, 2, "too detailed");
  // A null text is accepted: the line ends with CR LF directly after Data2, without an "Additional
  // Info" part. The data values appear in hexadecimal.
  udslib_Trace(1, 9, 0xAB, 0xCD, nullptr);
  const std::string long_text(200, 'x');
  udslib_Trace(1, 4, 1, 2, long_text.c_str());
  // Switching to level 0 writes the "Trace stopped!" line, so it has to happen before the file is
  // read back. No file name is needed for it.
  raroda_set_trace_level(0, nullptr);
  const std::string log = ReadFile("trace.log");
  EXPECT_EQ(log.find("too detailed"), std::string::npos);
  EXPECT_NE(log.find("Trace started! Time:"), std::string::npos);
  EXPECT_NE(log.find(", Level:1\r\n"), std::string::npos);
  EXPECT_NE(log.find("Reason:9, Data1:AB, Data2:CD\r\n"), std::string::npos);
  // The 200 characters are cut to 155. Finding 155 in a row proves the lower bound, and not
  // finding 156 in a row proves the upper one.
  EXPECT_NE(log.find("Additional Info:" + std::string(155, 'x') + "\r\n"), std::string::npos);
  EXPECT_EQ(log.find(std::string(156, 'x')), std::string::npos);
  EXPECT_NE(log.find("Trace stopped! Time:"), std::string::npos);
  // A zero byte in the file would mean that a string terminator had been written along with the
  // text.
  EXPECT_EQ(log.find('\0'), std::string::npos);
}

// A failed open puts the level back to 0 but keeps the file name. That kept name is what shows,
// after the second call, that the 300-character name was not copied over it.
TEST_F(Frame, TraceThatCannotOpenItsFileFallsBackToOff) {
  raroda_set_trace_level(1, "missing_dir/trace.log");
  EXPECT_EQ(z_curTraceLevel, 0);
  const std::string too_long(300, 'a');
  raroda_set_trace_level(1, too_long.c_str());
  EXPECT_STREQ(cLogfile, "missing_dir/trace.log") << "a name longer than 255 characters is ignored";
}

// Test number 1 of the developer entry raises one event. Its code is put together from the class
// parts checked below: 0x60000000 for the group, 0x0A000000 for the subgroup and 8 for the event
// give 0x6A000008.
TEST_F(Frame, EventsBecomeMachineMessagesOfTheLibrarysClass) {
  EXPECT_EQ(raroda_GettingStarted(1, 1, nullptr), 0);
  ASSERT_EQ(rt().Messages().puts.size(), 1u);
  const auto& p = rt().Messages().puts[0];
  EXPECT_EQ(p.code, 0x6a000008u);
  EXPECT_EQ(p.group, 0x60000000u);
  EXPECT_EQ(p.subgroup, 0x0A000000u);
  EXPECT_EQ(p.priority, 0x8000u);
  EXPECT_EQ(p.transition, 0u);
  EXPECT_EQ(p.value1, 0xFFEE1122u);
  EXPECT_EQ(p.value2, 0xDDCC3344u);
}

// The delay is checked twice, on the simulated clock and through the single taskDelay call with
// its tick count. The file helpers answer a missing argument with an error value: a null file from
// raroda_fopen, -1 from raroda_fclose.
TEST_F(Frame, DelayWaitsItsTicksAndFileHelpersRefuseMissingArguments) {
  const uint64_t before = rt().NowMs();
  raroda_delayms(25);
  EXPECT_EQ(rt().NowMs() - before, 25u);
  const auto delays = rt().CallsTo("taskDelay");
  ASSERT_EQ(delays.size(), 1u);
  EXPECT_EQ(delays[0].Int(0), 25);  // clock rate 1000: 1000 * 25 / 1000
  EXPECT_EQ(raroda_fopen(nullptr, "r"), nullptr);
  EXPECT_EQ(raroda_fopen("a", nullptr), nullptr);
  EXPECT_EQ(raroda_fclose(nullptr), -1);
}

TEST_F(Frame, SchedulerMeasuresCyclesAndSynchronisesEvery80Ms) {
  uds_Scheduler__Init();
  rt().AdvanceMs(3);
  // In the mode set by uds_Scheduler__Init the wait returns UDS_ERR_BUSY, yet the length of the
  // cycle is still recorded.
  EXPECT_EQ(uds_Scheduler__WaitForNextCycle(), UDS_ERR_BUSY);
  EXPECT_GT(uds_Scheduler__GetCurTimeslice(), 0u) << "mode 0 still measures";
  uds_Scheduler__SetSchedulerMode(UDS_SCHED_SYNC);
  // The stamp is read after the switch to synchronous mode and is the reference for both steps
  // below. After 79 ms it must be unchanged, and 2 ms later, at 81 ms, the 80 ms limit has passed
  // and it must have moved.
  const uint64_t sync = t_LastSync;
  rt().AdvanceMs(79);
  EXPECT_EQ(uds_Scheduler__WaitForNextCycle(), UDS_OK);
  EXPECT_EQ(t_LastSync, sync);
  rt().AdvanceMs(2);
  EXPECT_EQ(uds_Scheduler__WaitForNextCycle(), UDS_OK);
  EXPECT_GT(t_LastSync, sync);
  // Stamps keep the whole 64-bit count: a cycle across the low word's wrap measures its length.
  uds_Scheduler__SetSchedulerMode(UDS_SCHED_CYCLIC);
  // The offset is what the low 32 bits of the clock lack to reach 0xFFFFFFFF, less 200. The clock
  // then stands about 200 us before the wrap of the low word, and the 3 ms step further down
  // carries it across.
  rt().SetMicroOffset(0xFFFFFFFFull - rt().NowUs() % 0x100000000ull - 200);
  // This call just sets the start stamp of the measured cycle, so its result is not looked at.
  uds_Scheduler__WaitForNextCycle();
  rt().AdvanceMs(3);
  EXPECT_EQ(uds_Scheduler__WaitForNextCycle(), UDS_OK);
  // The bounds are in microseconds and leave 1 ms on either side of the 3 ms step.
  EXPECT_GE(uds_Scheduler__GetCurTimeslice(), 2000u);
  EXPECT_LT(uds_Scheduler__GetCurTimeslice(), 4000u);
}

// Both values are int64_t, so results up to 0xFFFFFFFF and down to INT32_MIN sit in one table and
// compare without a change of sign.
struct SatCase {
  const char* name;
  int64_t got, expected;
};

// A result beyond the range stops at the nearest limit. Division by zero gives the limit on the
// dividend's side: 7/0 is INT32_MAX, -7/0 is INT32_MIN. INT32_MIN / -1, which plain C++ leaves
// undefined, gives INT32_MAX. MulDiv keeps the full product before dividing: 300 * 300 = 90000
// exceeds 16 bits, yet dividing by 3 still yields 30000. Pow_LBL returns 1 for exponents of zero
// or less.
TEST(SaturatingHelpers, Table) {
  const SatCase cases[] = {
      {"Add_I8 127+1", Add_I8(127, 1), 127},
      {"Add_I8 -128-1", Add_I8(-128, -1), -128},
      {"Add_W8", Add_W8(200, 100), 255},
      {"Add_I", Add_I(32000, 1000), 32767},
      {"Sub_I", Sub_I(-32000, 1000), -32768},
      {"Add_W", Add_W(65000, 1000), 65535},
      {"Sub_W", Sub_W(3, 5), 0},
      {"Add_I32", Add_I32(INT32_MAX, 1), INT32_MAX},
      {"Sub_I32", Sub_I32(INT32_MIN, 1), INT32_MIN},
      {"Add_W32", Add_W32(0xFFFFFFF0u, 0x20), 0xFFFFFFFFu},
      {"Sub_W32 3-5", Sub_W32(3, 5), 0},
      {"Sub_W64 not positive", Sub_W64(5, 5), 0},
      {"Sub_W64 above 32 bits", Sub_W64(0x100000005ull, 1), 0xFFFFFFFFu},
      {"Sub_W64", Sub_W64(0x100000005ull, 0x100000001ull), 4},
      {"Mul_IIL", Mul_IIL(-300, 300), -90000},
      {"Mul_LIL overflow", Mul_LIL(INT32_MAX, -2), INT32_MIN},
      {"Mul_LIL zero", Mul_LIL(0, -2), 0},
      {"Div_LIL -7/0", static_cast<uint32_t>(Div_LIL(-7, 0)), 0x80000000u},
      {"Div_LIL 7/0", Div_LIL(7, 0), 0x7FFFFFFF},
      {"Div_LIL /-1", Div_LIL(INT32_MIN, -1), INT32_MAX},
      {"Div_W_LIL /0", Div_W_LIL(7, 0), 0xFFFFFFFFu},
      {"Div_LII", Div_LII(100000, 2), 32767},
      {"Div_LII /0", Div_LII(-5, 0), -32768},
      {"MulDiv_I", MulDiv_I(300, 300, 2), 32767},
      {"MulDiv_I /0", MulDiv_I(-3, 3, 0), -32768},
      {"MulDiv_W", MulDiv_W(300, 300, 3), 30000},
      {"MulDiv_W /0", MulDiv_W(1, 1, 0), 65535},
      {"Pow_LBL", Pow_LBL(16, 3), 4096},
      {"Pow_LBL overflow", Pow_LBL(-16, 9), INT32_MIN},
      {"Pow_LBL exponent 0", Pow_LBL(9, 0), 1},
      {"Pow_LBL negative exponent", Pow_LBL(9, -2), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

// The second argument of the entry selects the test. Number 3 sends a frame, 4 returns the
// microsecond clock, 6 writes a trace line, and a number without a test, here 99, does nothing and
// returns 0.
TEST_F(Frame, TestEntrySendsItsFrameAndTracesTheStartupLine) {
  EXPECT_EQ(raroda_GettingStarted(1, 3, nullptr), 0);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].id, 0x18DAF203u);
  // The first byte is the single-frame length, 3, followed by the three request bytes. The rest of
  // the eight bytes is filled with 0x55.
  EXPECT_EQ(DataOf(Sent()[0]), (Bytes{0x03, 0x22, 0x20, 0x01, 0x55, 0x55, 0x55, 0x55}));
  EXPECT_EQ(Sent()[0].message.flags, 17u);
  const uint64_t before = rt().NowUs();
  // The entry returns an int, so it can hold no more than the low 32 bits of the 64-bit clock.
  // Both sides are cut to that width before they are compared.
  EXPECT_EQ(static_cast<uint32_t>(raroda_GettingStarted(1, 4, nullptr)), static_cast<uint32_t>(before));
  raroda_set_trace_level(2, "t.log");
  EXPECT_EQ(raroda_GettingStarted(1, 6, nullptr), 0);
  EXPECT_NE(ReadFile("t.log").find("Reason:12, Data1:11223344, Data2:55667788, Additional Info:UDSLIB: Startup test\r\n"),
            std::string::npos);
  EXPECT_EQ(raroda_GettingStarted(1, 99, nullptr), 0);
}

// Security access is recognised by its service byte, 0x27 in a request and 0x67 in an answer. That
// byte sits at index 1 in a single frame and at index 2 in a first frame, and what follows it is
// printed as asterisks.
TEST_F(Frame, CanTraceLinesShowEveryByteButMaskSecurityAccess) {
  raroda_set_trace_level(1, "can.log");
  const uint8_t read[8] = {0x03, 0x22, 0xF1, 0x8C, 0x55, 0x55, 0x55, 0x55};
  const uint8_t seed_sf[8] = {0x06, 0x67, 0x01, 0xDE, 0xAD, 0xBE, 0xEF, 0x55};
  const uint8_t key_ff[8] = {0x10, 0x12, 0x27, 0x02, 0xA1, 0xA2, 0xA3, 0xA4};
  // A consecutive frame has no service byte of its own. It must be masked because the first frame
  // before it belonged to security access, so the order of the trace calls below matters.
  const uint8_t key_cf[8] = {0x21, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
  // The third byte, 0x21, looks like the start of a consecutive frame but is plain data here. The
  // frame must be printed in full, which shows that masking ends with the key message.
  const uint8_t next_sf[8] = {0x03, 0x22, 0x21, 0x03, 0x55, 0x55, 0x55, 0x55};
  udslib_TraceOutgoingCANMsg(0x18DA03F2, read, 8);
  udslib_TraceIncommingCANMsg(0x18DAF203, seed_sf, 8);
  udslib_TraceOutgoingCANMsg(0x18DA03F2, key_ff, 8);
  udslib_TraceOutgoingCANMsg(0x18DA03F2, key_cf, 8);
  udslib_TraceOutgoingCANMsg(0x18DA03F2, next_sf, 8);
  const std::string log = ReadFile("can.log");
  EXPECT_NE(log.find("CAN out: id:18DA03F2, time:"), std::string::npos);
  // Bytes are printed two characters wide with a leading blank instead of a zero, hence the two
  // spaces before the 3.
  EXPECT_NE(log.find(",data:  3 22 F1 8C 55 55 55 55 \r\n"), std::string::npos);
  EXPECT_NE(log.find("CAN in:  id:18DAF203"), std::string::npos);
  EXPECT_NE(log.find(",data:  6 67 ** ** ** ** ** ** \r\n"), std::string::npos);
  EXPECT_NE(log.find(",data: 10 12 27 ** ** ** ** ** \r\n"), std::string::npos);
  EXPECT_NE(log.find(",data: 21 ** ** ** ** ** ** ** \r\n"), std::string::npos);
  EXPECT_NE(log.find(",data:  3 22 21  3 55 55 55 55 \r\n"), std::string::npos);
  // The blanks around each value match the way bytes are printed, so hexadecimal digits within an
  // identifier cannot trigger a false hit.
  for (const char* secret : {"DE", "AD", "A1", "B1", "B7"}) EXPECT_EQ(log.find(std::string(" ") + secret + " "), std::string::npos) << secret;
}

}  // namespace
}  // namespace uds_test
