// The scenario's readings (the distance the root stores, the display as the driver reads it) on
// fixtures of their own, and the machine its plants assemble answering the module's outputs.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ctl_rt/cell_access.h"
#include "machine.h"
#include "raw_io.h"
#include "readings.h"

namespace {

using ctl_root::PersistedKind;
using ctl_root::PersistedValue;

// Stored values by cell for the maps below.
double Read(const std::map<int, double>& cells, const PersistedValue& v) {
  const auto it = cells.find(v.cell);
  return it == cells.end() ? 0.0 : it->second;
}

TEST(StoredDistance, TotalCountersInMetresTripCountersAndOtherValuesLeftOut) {
  struct Case {
    const char* what;
    std::vector<PersistedValue> map;
    std::map<int, double> cells;
    bool found;
    double metres;
  };
  const std::vector<Case> cases = {
      {"the operating times and the park brake's stamps only",
       {{"engine running s (stored operating time)", 1970, PersistedKind::kInt, 0},
        {"park brake check stamp forward", 1976, PersistedKind::kInt, 6},
        {"park brake check passes forward", 1978, PersistedKind::kInt, 8}},
       {{1970, 100}, {1976, 5}, {1978, 3}},
       false,
       0.0},
      {"forward and reverse kilometres with their micrometre remainders",
       {{"total distance forward km", 1990, PersistedKind::kInt, 0},
        {"total distance forward µm", 1991, PersistedKind::kInt, 1},
        {"total distance reverse km", 1992, PersistedKind::kInt, 2},
        {"total distance reverse remainder", 1993, PersistedKind::kInt, 3},
        {"trip distance forward km", 1994, PersistedKind::kInt, 4},
        {"trip distance forward µm", 1995, PersistedKind::kInt, 5}},
       {{1990, 2}, {1991, 500'000'000}, {1992, 0}, {1993, 250'000'000}, {1994, 7}, {1995, 1}},
       true,
       2750.0},
      {"an odometer kept as real kilometres",
       {{"odometer km", 1990, PersistedKind::kReal, 0}},
       {{1990, 1.5}},
       true,
       1500.0},
      {"counters that have not counted yet", {{"distance forward km", 1990, PersistedKind::kInt, 0}}, {}, true, 0.0},
  };
  for (const Case& c : cases) {
    double metres = -1.0;
    const bool found = ctl_scenario::StoredDistance(
        c.map.data(), c.map.size(), [&c](const PersistedValue& v) { return Read(c.cells, v); }, &metres);
    EXPECT_EQ(found, c.found) << c.what;
    EXPECT_NEAR(metres, c.metres, 1e-6) << c.what;
  }
}

TEST(ShownNumber, DigitsBetweenBlanksAndNothingElse) {
  const std::pair<const char*, int> cases[] = {{" 900 ", 900}, {"   8", 8}, {"1500 ", 1500}, {"    ", -1},
                                               {"", -1},       {"12a", -1}, {"-5", -1},     {"9999999999", -1}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ctl_scenario::ShownNumber(text), value) << '"' << text << '"';
}

TEST(ReadDisplay, SpeedLineAcrossBothNotificationsAndTheMainText) {
  // Two groups of the NAP display's frames as tshark gives them (second notification, symbols,
  // notification): 12 km/h and 1500 rpm, then 3 km/h and 900 rpm; lines of another source, broken
  // lines and tshark's own notes are passed over.
  const std::string fields =
      "Running as user \"root\" and group \"root\". This could be dangerous.\n"
      "65299\t33\t0d2d701120202039\n"  // a notification before any second one: no speed line yet
      "65300\t33\t3231353030207f66\n"
      "65298\t33\t9000908040ffffff\n"
      "65299\t33\t0d2d701120202031\n"
      "65300\t0\t3939393939393939\n"
      "65300\t33\t33203930302000ff\n"
      "65298\t33\t1000800000ffffff\n"
      "65299\t33\t0002000020202020\n"
      "65300\t33\t3320393030\n"
      "65300\t33\tzz203930302000ff\n";
  const ctl_scenario::DisplayView view = ctl_scenario::ReadDisplay(fields);
  EXPECT_EQ(view.frames, 2);
  EXPECT_EQ(view.max_speed_kmh, 12);
  EXPECT_EQ(view.last_engine_rpm, 900);
  EXPECT_EQ(ctl_scenario::ReadDisplay("").max_speed_kmh, -1);
}

// The machine around a module that is not there: the test plays the module's outputs.
class MachineAnswers : public ::testing::Test {
 protected:
  float Real(size_t at) const { return ctl_rt::LoadReal(io.data() + at); }
  void Current(size_t at, float mA) { ctl_rt::StoreReal(io.data() + at, mA); }
  // `cycles` cycles of the step with the given lift currents.
  void Run(const ctl_scenario::Step& s, int cycles, float up, float down) {
    for (int i = 0; i < cycles; ++i) {
      machine.Inputs(io.data(), s, static_cast<uint64_t>(i), static_cast<uint64_t>(cycles));
      Current(ctl_root::kRawLiftUpCurrent, up);
      Current(ctl_root::kRawLiftDownCurrent, down);
      machine.Outputs(io.data());
    }
  }
  std::vector<uint8_t> io = std::vector<uint8_t>(0x4000, 0);
  ctl_scenario::Machine machine{3.0};
};

TEST_F(MachineAnswers, TheArmFollowsTheLiftCurrentAndItsPressureCarriesThePayload) {
  const ctl_scenario::Step idle{"idle", 0.1, 1800, 0, {}, 0};
  Run(idle, 100, 200, 200);  // the engine at speed, the arm resting low
  const double low = machine.lift_stroke();
  const double empty_bar = machine.lift_pressure();
  EXPECT_NEAR(machine.rpm(), 1800.0, 1.0);
  EXPECT_LT(Real(ctl_root::kRawLiftJoystick), 1.0f);

  // The driver asks for the arm to go up: full stick until the stroke is reached.
  const ctl_scenario::Step lift{"lift", 0.1, 1800, 0, {60}, 0};
  machine.Inputs(io.data(), lift, 0, 100);
  EXPECT_EQ(Real(ctl_root::kRawLiftJoystick), 100.0f);
  Run(lift, 100, 1000, 200);  // 1.5 s of full lift current
  EXPECT_GT(machine.lift_stroke(), low + 20.0);
  // The crossed sensors: one rises as the other falls.
  const float sum = Real(ctl_root::kRawLiftSensors) + Real(ctl_root::kRawLiftSensors + 4);
  EXPECT_NEAR(sum, 4800.0f + 19200.0f, 1.0f);

  // A scoop of the payload at the end of a fill; held still, the cylinder carries it.
  ctl_scenario::Step fill{"fill", 0.1, 1800, 0, {}, 0};
  fill.fill_kg = ctl_scenario::kPayloadKg;
  Run(fill, 2, 200, 200);
  Run(idle, 50, 200, 200);
  EXPECT_EQ(machine.payload(), ctl_scenario::kPayloadKg);
  // 3,000 kg through the lever of the weighing lift (at least 1 over the stroke) on 0.008 m².
  EXPECT_GT(machine.lift_pressure() - empty_bar, ctl_scenario::kPayloadKg * 9.81 / 0.008 / 1e5 * 0.95);
  // The module reads it in the next cycle's inputs.
  machine.Inputs(io.data(), idle, 0, 1);
  EXPECT_NEAR(Real(ctl_root::kRawLiftPiston), machine.lift_pressure(), 0.01);
}

// The drive: the driver works the lever and the pedal; the machine moves on the played pump and
// motor currents only, faster per motor turn behind the open second-gear valve, slower with the
// 2+1 clutch carrying motor 1 as well.
TEST_F(MachineAnswers, TheDriveMovesOnThePlayedCurrentsWhileTheDriverWorksThePedal) {
  const ctl_scenario::Step drive{"drive", 0.1, 1400, 8, {}, 0};
  auto play = [this, &drive](int cycles, float pump, bool second_gear, float clutch = 0.0f) {
    for (int i = 0; i < cycles; ++i) {
      // Past the first second of a step: the driver does not push against a brake check.
      machine.Inputs(io.data(), drive, static_cast<uint64_t>(100 + i), 10000);
      Current(ctl_root::kRawPumpCurrents, pump);
      Current(ctl_root::kRawMotorCurrent, 630.0f);
      Current(ctl_root::kRawClutchCurrent, clutch);
      ctl_rt::StoreU8(io.data() + ctl_root::kRawDriveOutputs + 1, second_gear ? 1 : 0);
      machine.Outputs(io.data());
    }
  };
  play(100, 0.0f, false);
  EXPECT_NEAR(machine.rpm(), 1400.0, 50.0);  // started on the driver's demand
  EXPECT_EQ(machine.travel(), 0.0);          // no pump current: no travel
  EXPECT_EQ(ctl_rt::LoadS32(io.data() + ctl_root::kRawTravelDirection), 1);
  EXPECT_EQ(Real(ctl_root::kRawDrivePedals), 100.0f);  // the driver asks for more and more
  play(800, 600.0f, false);  // steady, past the acceleration
  const double first = machine.travel();
  EXPECT_GT(first, 3.0);
  machine.Inputs(io.data(), drive, 900, 10000);
  EXPECT_GT(Real(ctl_root::kRawMotorSpeed), 100.0f);
  EXPECT_GT(Real(ctl_root::kRawDriveHighPressure), 0.0f);
  EXPECT_LT(Real(ctl_root::kRawDrivePedals), 100.0f);  // past its speed the driver lets up
  play(800, 600.0f, true);
  EXPECT_NEAR(machine.travel() / first, 2.0, 0.1);
  play(800, 600.0f, false, 800.0f);
  EXPECT_NEAR(machine.travel() / first, 1.0 / 1.6, 0.05);
}

TEST_F(MachineAnswers, NotANumberCurrentIsCountedAndMovesNothing) {
  const ctl_scenario::Step idle{"idle", 0.1, 1800, 0, {}, 0};
  Run(idle, 50, 200, 200);
  const double before = machine.lift_stroke();
  Run(idle, 20, NAN, 200);
  EXPECT_TRUE(machine.nan_current());
  EXPECT_NEAR(machine.lift_stroke(), before, 0.5);
}

// Every machine message the summary prints has its name beside its code: the shift's own messages
// by what they report, the sensors' by sensor and fault, the trouble-code maps' by source and
// SPN/FMI, and any other code as not one of the names.
TEST(MessageNames, EveryCodeOfTheShiftAndOfTheMapsHasItsName) {
  const struct {
    uint32_t code;
    const char* name;
  } cases[] = {
      {0x8500A36Fu, "machine data: start information"},
      {0x0000A02Fu, "engine control unit lost: a supervised engine group overdue"},
      {0x0000373Du, "lift-arm angle sensor 1: signal at or below its break limit (open wire)"},
      {0x00003739u, "lift-arm angle sensor 1: signal above its upper limit"},
      {0x00003743u, "lift-arm angle sensors: the two signals differ"},
      {0x00003745u, "bucket angle sensor 2: signal above its upper limit"},
      {0x0000374Cu, "bucket angle sensors: not adjusted"},
      {0x01006400u, "engine's trouble code SPN 100 FMI 1"},
      {0x0307FB16u, "transmission's trouble code SPN 523030 FMI 3"},
      {0x00003004u, "controller's own trouble code SPN 521 FMI 6"},
      {0x0000374Fu, "not a message of this machine's names"},
      {0x12345678u, "not a message of this machine's names"},
  };
  for (const auto& c : cases) EXPECT_EQ(ctl_scenario::MessageName(c.code), c.name) << std::hex << c.code;
  for (const ctl_scenario::ShiftMessage& m : ctl_scenario::kShiftMessages)
    EXPECT_NE(ctl_scenario::MessageName(m.code), "not a message of this machine's names") << std::hex << m.code;
  EXPECT_EQ(ctl_scenario::MessageCodeText(0x373Du),
            "0000373D (lift-arm angle sensor 1: signal at or below its break limit (open wire))");
}

TEST(MessageNames, TheSummaryPrintsNoCodeWithoutItsName) {
  const std::map<uint32_t, std::map<uint32_t, int>> transitions = {{0x0000373Du, {{0, 1}, {1, 1}}},
                                                                   {0x8500A36Fu, {{0, 2}}},
                                                                   {0x01006400u, {{0, 2}}},
                                                                   {0x00ABCDEFu, {{0, 1}, {5, 2}}}};
  const std::string line = ctl_scenario::MessageSummary(8, transitions);
  EXPECT_EQ(line.rfind("machine messages put: 8, codes: ", 0), 0u) << line;
  int codes = 0;
  for (size_t i = 0; i + 8 <= line.size(); ++i) {
    const std::string word = line.substr(i, 8);
    if (word.find_first_not_of("0123456789ABCDEF") != std::string::npos) continue;
    if ((i > 0 && std::isxdigit(static_cast<unsigned char>(line[i - 1]))) ||
        (i + 8 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 8]))))
      continue;
    const uint32_t code = static_cast<uint32_t>(std::strtoul(word.c_str(), nullptr, 16));
    const std::string named = word + " (" + ctl_scenario::MessageName(code) + "):";
    EXPECT_EQ(line.compare(i, named.size(), named), 0) << "at " << i << ": " << line;
    ++codes;
    i += 7;
  }
  EXPECT_EQ(codes, 4) << line;
  EXPECT_NE(line.find("0000373D (lift-arm angle sensor 1: signal at or below its break limit (open wire)): raised 1 "
                      "cleared 1; "),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("raised 1 put otherwise 2"), std::string::npos) << line;
}

}  // namespace
