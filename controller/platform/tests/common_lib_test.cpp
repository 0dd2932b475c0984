// The common and safety libraries against the host run-time: registrations, the user clock with
// refusals, interpolation, GPS, boot identification and voltage, and the safety answers' age.
#include <cmath>
#include <cstring>

#include "platform/common_lib.h"
#include "runtime_fixture.h"

namespace ctl_test {
namespace {

// Calls the library functions directly and compares their outputs with what the simulated run-time
// was given or has logged. Tests that depend on run-time state use this fixture and reach it
// through rt(); the interpolation and bit-pattern tests depend on their arguments alone and do
// without it. The user-time block keeps its memory in an output record, which has to be
// initialised once and then passed to every cycle.
class CommonLib : public RuntimeTest {};

TEST_F(CommonLib, BothLibrariesRegisterTheirTextsFromTheirOwnFields) {
  common_lib_init();
  safety_lib_init();
  // After the application's own registration at binding.
  const auto& regs = rt().Registrations();
  // Asserted rather than expected, because the indexing below needs all three entries. The two
  // libraries appear in the order of their init calls.
  ASSERT_EQ(regs.size(), 3u);
  const auto& common = regs[1];
  EXPECT_EQ(common.name, "common_lib");
  EXPECT_EQ(common.version, "1.117");
  EXPECT_EQ(common.environment, "06505");
  EXPECT_EQ(common.date, "May  3 2019");
  EXPECT_EQ(common.time, "12:34:53");
  const auto& safety = regs[2];
  EXPECT_EQ(safety.name, "safety_lib");
  EXPECT_EQ(safety.version, "1.500");
  EXPECT_EQ(safety.environment, "06500");
  EXPECT_EQ(safety.date, "Sep 19 2014");
  EXPECT_EQ(safety.time, "09:28:11");
  EXPECT_STREQ(common_lib_version, "1.117");
  EXPECT_STREQ(safety_lib_time_of_creation, "09:28:11");
  EXPECT_EQ(rt().SafetyCallback(), &SafetyCheck_TVouter2safelib);
}

// The set input works on its rising edge, but the edge counts as used up only when both date and
// time were accepted. A held input therefore repeats the attempt each cycle until then.
TEST_F(CommonLib, UserTimeIsSetOnceOnTheEdgeAndRetriedAfterARefusal) {
  outC_ChangeUsertime_pkUsertime u;
  ChangeUsertime_init_pkUsertime(&u);
  ChangeUsertime_reset_pkUsertime(&u);
  // The date is refused twice, then accepted.
  int refusals = 2;
  // A number returned here becomes the result of the call; nullopt lets the run-time handle the
  // call itself, so the accepted date still reaches the simulated calendar.
  rt().Program("usertime_set_date", [&](const ctl_host::Call&) -> std::optional<int64_t> {
    if (refusals > 0) {
      --refusals;
      return -17;
    }
    return std::nullopt;
  });
  struct Step {
    bool set;
    int32_t error;
    size_t dates, times;  // calls so far
  };
  // Cycles 1 and 2 fail on the date, so no time is sent. Cycle 3 gets both through (3 dates, 1
  // time), cycle 4 is merely held, and the release in cycle 5 arms the new edge of cycle 6 (4
  // dates, 2 times).
  const Step steps[] = {
      {false, 0, 0, 0}, {true, -17, 1, 0}, {true, -17, 2, 0}, {true, 0, 3, 1}, {true, 0, 3, 1}, {false, 0, 3, 1},
      {true, 0, 4, 2},
  };
  for (const Step& s : steps) {
    ChangeUsertime_pkUsertime(s.set, 2026, 12, 17, 19, 30, 5, &u);
    EXPECT_EQ(u.error, s.error);
    EXPECT_EQ(rt().CallsTo("usertime_set_date").size(), s.dates);
    EXPECT_EQ(rt().CallsTo("usertime_set_time").size(), s.times);
  }
  EXPECT_EQ(rt().CallsTo("usertime_set_date").back().Text(0), "2026-12-17");
  // The fields are written without zero padding, so second 5 is "5" and not "05".
  EXPECT_EQ(rt().CallsTo("usertime_set_time").back().Text(0), "19:30:5");
  // The run-time's user clock took it (simulated calendar; the host clock is never touched).
  EXPECT_EQ(rt().CalendarSeconds(), 1797535805u);
}

TEST_F(CommonLib, ARefusedTimeIsReportedAndTheWholeSettingRetried) {
  outC_ChangeUsertime_pkUsertime u;
  ChangeUsertime_init_pkUsertime(&u);
  ChangeUsertime_pkUsertime(true, 2026, 1, 1, 25, 0, 0, &u);  // hour 25: the run-time refuses the time
  EXPECT_NE(u.error, 0);
  // The stored input stays 0 after a refusal, so the next cycle with the input still true looks
  // like a new edge and sends the date again as well as the time.
  EXPECT_EQ(u.previous_set, 0);
  ChangeUsertime_pkUsertime(true, 2026, 1, 1, 25, 0, 0, &u);
  EXPECT_EQ(rt().CallsTo("usertime_set_date").size(), 2u);
  EXPECT_EQ(rt().CallsTo("usertime_set_time").size(), 2u);
}

TEST(InterpolatePoly2Test, ThroughThreePointsAndWithEqualAbscissae) {
  struct Case {
    float x, x1, y1, x2, y2, x3, y3, y;
    bool error;
  };
  // The first two rows lie on y = x squared, so x = 3 gives 9 and x = 0.5 gives 0.25. The last
  // three rows make each pair of abscissae equal in turn (x2 = x3, x1 = x3, x1 = x2), which has no
  // parabola and must give y = 0 with the error set.
  const Case cases[] = {
      {3, 0, 0, 1, 1, 2, 4, 9, false},    {0.5f, 0, 0, 1, 1, 2, 4, 0.25f, false},
      {2, 1, 3, 5, 3, 9, 3, 3, false},    {4, 0, 1, 2, 5, 3, 7, 9, false},  // a straight line
      {3, 0, 0, 1, 1, 1, 4, 0, true},     {3, 2, 0, 1, 1, 2, 4, 0, true},
      {3, 5, 0, 5, 1, 2, 4, 0, true},
  };
  for (const Case& c : cases) {
    // Start values that no row expects, so an output left unwritten fails the check.
    float y = -1;
    kcg_bool error = 7;
    InterpolatePoly2(c.x, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, &y, &error);
    EXPECT_NEAR(y, c.y, 1e-4f) << c.x << " " << c.x1 << " " << c.x2 << " " << c.x3;
    EXPECT_EQ(error, c.error ? 1 : 0);
  }
}

TEST_F(CommonLib, GpsValidIsTheLowByteOfTheStatusWord) {
  // Low byte 1 with a filled high byte: the flag must come out as exactly 1. The later 0x0100 has
  // a low byte of 0 and is invalid despite its high byte.
  rt().Gps().validity = 0x0301;
  rt().Gps().position[0] = 4711;
  rt().Gps().position[3] = -9;
  kcg_bool valid = 0;
  kcg_int p[4] = {1, 1, 1, 1};
  GPS_Coordinate(&valid, &p[0], &p[1], &p[2], &p[3]);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(p[0], 4711);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[3], -9);
  rt().Gps().validity = 0x0100;
  GPS_Coordinate(&valid, &p[0], &p[1], &p[2], &p[3]);
  EXPECT_EQ(valid, 0);
}

TEST_F(CommonLib, BootIdentificationAndVoltage) {
  struct Case {
    const char* name;
    const char* ident;   // nullptr: variable missing
    const char* index;
    bool voltage;
    kcg_int want_ident, want_index;
    float want_voltage;
  };
  // The reads run in the order ident, index, voltage. An absent variable ends the sequence and
  // leaves the rest 0, whereas unreadable text yields 0 for that value and the next one is still
  // read. 2147483648 is one above the 32-bit maximum and gives 0 instead of wrapping.
  const Case cases[] = {
      {"all", "4711", "3", true, 4711, 3, 24.5f},
      {"no voltage", "4711", "3", false, 4711, 3, 0},
      {"no index: stops", "4711", nullptr, true, 4711, 0, 0},
      {"no ident: stops", nullptr, "3", true, 0, 0, 0},
      {"negative", "-12", "+7", true, -12, 7, 24.5f},
      {"not a number", "12a", "", true, 0, 0, 24.5f},
      {"too long", "00000000000000001", "2147483647", true, 0, 2147483647, 24.5f},
      {"beyond 32 bits", "2147483648", "-2147483648", true, 0, INT32_MIN, 24.5f},
  };
  for (const Case& c : cases) {
    // Variables defined for one row would otherwise still exist in the next and hide its absent
    // ones.
    for (const char* n : {"boot.ident", "boot.ident_index", "systemmonitor.power-supply-voltage"}) rt().Vars().Remove(n);
    if (c.ident) rt().Vars().DefineText("boot.ident", c.ident);
    if (c.index) rt().Vars().DefineText("boot.ident_index", c.index);
    if (c.voltage) rt().Vars().DefineReal("systemmonitor.power-supply-voltage", 24.5f);
    kcg_int ident = 1, index = 1;
    kcg_real voltage = 1;
    ReadSWVersion_pkInitFunctions(&ident, &index, &voltage);
    EXPECT_EQ(ident, c.want_ident) << c.name;
    EXPECT_EQ(index, c.want_index) << c.name;
    EXPECT_EQ(voltage, c.want_voltage) << c.name;
  }
}

TEST(CommonLibPlain, RealBitPatternAndShutdownSetup) {
  EXPECT_EQ(Real2IntRaw_mathFunction(1.0f), 0x3F800000);
  // The sign bit makes this pattern larger than the signed maximum, hence the cast from an
  // unsigned literal.
  EXPECT_EQ(Real2IntRaw_mathFunction(-2.0f), static_cast<kcg_int>(0xC0000000u));
  EXPECT_EQ(SetupShutdownTask_pkInitFunctions(), 0);
}

TEST_F(CommonLib, SafetyTableKeysAreDistinctAndEachAnswerIsAnotherKey) {
  for (int i = 0; i < SAFETY_LIB_ENTRIES; ++i) {
    int answers = 0;
    for (int j = 0; j < SAFETY_LIB_ENTRIES; ++j) {
      if (i != j) {
        EXPECT_NE(safety_lib_tv_tab[i].key, safety_lib_tv_tab[j].key);
      }
      // An entry that answered with its own key would count 0 here and fail, as would an answer
      // matching no key.
      if (safety_lib_tv_tab[i].answer == safety_lib_tv_tab[j].key && i != j) ++answers;
    }
    EXPECT_EQ(answers, 1) << i;
  }
}

TEST_F(CommonLib, SafetyAnswersStayFreshFor700Ms) {
  safety_lib_init();
  const auto key = [](int i) { return static_cast<kcg_int>(safety_lib_tv_tab[i].key); };
  // Before any delivery: the table's own answer while the process time is at most 700 ms.
  rt().Wait(700);
  EXPECT_EQ(SafetyCheck_safety_lib(key(4)), static_cast<kcg_int>(safety_lib_tv_tab[4].answer));
  rt().Wait(1);
  EXPECT_EQ(SafetyCheck_safety_lib(key(4)), 0);

  ma_safety_callback_fn callback = rt().SafetyCallback();
  ASSERT_NE(callback, nullptr);
  EXPECT_EQ(callback(0xCAFE, 4), 0);
  struct Step {
    uint64_t wait;
    kcg_int answer;
  };
  // Ages 0 and 700 ms still return the delivered value; at 701 ms the answer falls to 0.
  for (const Step& s : {Step{0, 0xCAFE}, Step{700, 0xCAFE}, Step{1, 0}}) {
    rt().Wait(s.wait);
    EXPECT_EQ(SafetyCheck_safety_lib(key(4)), s.answer) << rt().NowMs();
  }
  // Unknown key; another entry untouched.
  EXPECT_EQ(SafetyCheck_safety_lib(0x12345678), 0);
  // Entry 5 had no delivery, and the process time is already past the 700 ms in which the table's
  // own answer holds.
  EXPECT_EQ(SafetyCheck_safety_lib(key(5)), 0);
  // An index outside the table is ignored and lands nowhere.
  callback(0xBAD, 10);
  callback(0xBAD, -1);
  // Index 9 is the last valid one, so this delivery must land while 10 and -1 do not.
  callback(0xBEEF, 9);
  EXPECT_EQ(SafetyCheck_safety_lib(key(9)), static_cast<kcg_int>(0xBEEF));
  for (int i = 0; i < 9; ++i) EXPECT_NE(safety_lib_tv_output[i].value, 0xBADu) << i;
}

}  // namespace
}  // namespace ctl_test
