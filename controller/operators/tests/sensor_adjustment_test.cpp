// Sensor adjustment, stepped on the host run-time: correction-value writes and
// their answers, fault messages and the mid-point state machine.
#include <cmath>
#include <string>
#include <vector>

#include "operators/sensor_adjustment.h"
#include "runtime_cycles.h"

namespace {

using ctl_test::IntPut;
using ctl_test::Put;
using ctl_test::Write;

// Steps sensor adjustment operators through whole cycles. Each helper struct owns one operator
// record, and its Step passes one call of the operator to the fixture's Cycle, which collects the
// message puts and moves the cycle number on. Writes land in the fixture through slot 115 during
// the call. The structs for single sensors also append one digit per step to strings, so a whole
// run is compared at once. Cycle numbers and writes belong to the fixture and run on when a test
// makes a second sensor, while the strings start afresh.
class AdjustTest : public ctl_test::CycleTest {};

// Ranges: minimum 0 to 30, maximum 70 to 100; defaults 10 and 90; the
// minimum is stored in cell 101, the maximum in cell 102.
struct Sensor {
  outC_AdjustSensor_ValidatedFunctions r;
  int window = 0;
  bool write_defaults = false;
  float stored_minimum = 5, stored_maximum = 95;
  // One character per Step, so the index is the step number of this sensor, not the fixture's
  // cycle number.
  std::string active, failed, write_error;

  // The record is filled with 0xA5 before the reset, so an output that relied on zeroed memory
  // would show up in the first cycle.
  Sensor() { ctl_test::FreshRecord(&r, AdjustSensor_reset_ValidatedFunctions); }
  void Step(ctl_test::CycleTest* t, bool request, bool enable, float x) {
    t->Cycle([&] {
      // The limits go by position: stored minimum and maximum, minimum range, maximum range, then
      // the two cells. Swapping neighbours still compiles, since these are plain numbers.
      AdjustSensor_ValidatedFunctions(request, enable, x, stored_minimum, stored_maximum, 0, 30, 70, 100, 101, 102,
                                      window, 10, 90, write_defaults, &r);
    });
    // Read after Cycle returns, so each digit is the output of the step just made.
    active += r.active ? '1' : '0';
    failed += r.failed ? '1' : '0';
    write_error += r.write_error ? '1' : '0';
  }
};

TEST_F(AdjustTest, WindowRunsAboutTwoSecondsAndWritesWhatItSaw) {
  Sensor s;
  s.window = 2000;
  s.Step(this, false, true, 50);
  s.Step(this, true, true, 50);  // a one-cycle request
  for (int i = 2; i < 140; ++i) {
    // Falls 0.75 a cycle to 5.75 at i = 59, is 5 at i = 60, then climbs 1.2 a cycle. At i = 134 it
    // is 93.8 and reaches 95 only at i = 135, the cycle of the writes, so the expected maximum
    // needs that last sample to count.
    const float x = i < 60 ? 50.0f - static_cast<float>(i) * 0.75f : 5.0f + static_cast<float>(i - 60) * 1.2f;
    s.Step(this, false, true, x > 95 ? 95 : x);
  }
  // Active from the request's cycle for the window and one cycle (134 cycles, 2,010 ms).
  EXPECT_EQ(s.active, "0" + std::string(134, '1') + std::string(5, '0'));
  EXPECT_EQ(writes(), (std::vector<Write>{{135, 102, 95}, {135, 101, 5}}));
  EXPECT_EQ(s.failed, std::string(140, '0'));
}

TEST_F(AdjustTest, DroppingEnableEndsTheRunAsFailed) {
  struct Case {
    bool write_defaults;
    std::vector<Write> writes;
  };
  for (const Case& c : {Case{true, {{5, 102, 90}, {5, 101, 10}}}, Case{false, {}}}) {
    Sensor s;
    s.window = 2000;
    s.write_defaults = c.write_defaults;
    // Both cases share one fixture, whose cycle count and write list are not reset; this start
    // turns absolute cycles into steps of the case.
    const int first = cycle();
    s.Step(this, false, true, 50);
    // This step and the next put 5 and 95 into the record, inside both ranges, so the dropped
    // enable is the sole reason for the failure.
    s.Step(this, true, true, 5);
    s.Step(this, false, true, 95);
    s.Step(this, false, true, 50);
    s.Step(this, false, true, 50);
    s.Step(this, false, false, 50);  // enable drops: a valid run needs enable
    s.Step(this, false, true, 50);
    EXPECT_EQ(s.active, "0111100");
    EXPECT_EQ(s.failed, "0000011");
    std::vector<Write> got;
    for (const Write& w : writes())
      if (w.cycle >= first) got.push_back({w.cycle - first, w.cell, w.value});
    EXPECT_EQ(got, c.writes) << c.write_defaults;
  }
}

TEST_F(AdjustTest, NarrowMovementFailsAndWritesDefaultsOnlyWhenAsked) {
  for (bool write_defaults : {true, false}) {
    Sensor s;
    s.write_defaults = write_defaults;
    const size_t before = writes().size();
    s.Step(this, false, true, 15);
    // With window 0 the run lasts as long as the request is held. The lowest value, 10, is in the
    // minimum range, but the highest, 20, is far below 70, so the run fails when the request goes.
    for (float x : {10.0f, 20.0f, 15.0f}) s.Step(this, true, true, x);  // held: window 0
    s.Step(this, false, true, 15);
    EXPECT_EQ(s.active, "01110");
    EXPECT_EQ(s.failed, "00001");
    const size_t n = writes().size() - before;
    if (write_defaults) {
      // Stops the test here if the count is wrong, because the next two lines index the write
      // list.
      ASSERT_EQ(n, 2u);
      EXPECT_EQ(writes()[before].value, 90);  // the maximum first
      EXPECT_EQ(writes()[before + 1].value, 10);
    } else {
      EXPECT_EQ(n, 0u);
    }
  }
}

TEST_F(AdjustTest, WriteErrorLatchedUntilAGoodWrite) {
  Sensor s;
  // Replaces the answer of slot 115 for later writes; the writes already kept stay in the list.
  SetWriteStatus(5);
  s.Step(this, false, true, 50);
  for (float x : {5.0f, 95.0f}) s.Step(this, true, true, x);
  s.Step(this, false, true, 50);  // ends valid, the run-time answers 5
  s.Step(this, false, true, 50);
  SetWriteStatus(0);
  s.Step(this, false, true, 50);
  for (float x : {4.0f, 96.0f}) s.Step(this, true, true, x);
  s.Step(this, false, true, 50);  // ends valid, answered 0
  EXPECT_EQ(s.write_error, "000111110");
  // A refused write sets only the write error: the measured values were valid, so failed stays
  // off.
  EXPECT_EQ(s.failed, std::string(9, '0'));
  EXPECT_EQ(writes().size(), 4u);
  // Two writes came in cycle 3 and two in cycle 8, so index 2 is the first write of the second
  // run, its maximum.
  EXPECT_EQ(writes()[2], (Write{8, 102, 96}));
}

TEST_F(AdjustTest, NotCalibratedWhileAStoredValueIsItsDefault) {
  Sensor s;
  // One match is enough: the stored maximum is still 95 against its default of 90.
  s.stored_minimum = 10;  // the default minimum
  s.Step(this, false, true, 50);
  EXPECT_TRUE(s.r.not_calibrated);
  s.stored_minimum = 11;
  s.Step(this, false, true, 50);
  EXPECT_FALSE(s.r.not_calibrated);
}

// Both sensors share ranges 100 to 200 and defaults 150; codes 501 failed,
// 502 active, 503 not calibrated, 504 write error.
struct Pair {
  outC_Adjust2Sensors_ValidatedFunctions r;
  msg_subgroup_t_QTX_Lib subgroup = subgroup_applicat_machine_QTX_Lib;
  // The message values pack these in pairs, the first of each pair in the upper 16 bits: elements
  // 0 and 1 make value_1, elements 2 and 3 make value_2.
  float ranges[4] = {100, 200, 100, 200};
  Pair() { ctl_test::FreshRecord(&r, Adjust2Sensors_reset_ValidatedFunctions); }
  void Step(ctl_test::CycleTest* t, bool request, float x1, float x2) {
    t->Cycle([&] {
      Adjust2Sensors_ValidatedFunctions(request, true, x1, x2, 120, 121, 180, 181, ranges[0], ranges[1], ranges[2],
                                        ranges[3], 501, 502, 503, 504, 150, 150, 11, 12, 13, 14, 0, false, &subgroup,
                                        &r);
    });
  }
};

TEST_F(AdjustTest, PairFaultMessageComesAndGoesAfter1500ms) {
  Pair p;
  p.Step(this, false, 150, 150);
  // Sensor 1 stays at 150, which lies in both of its ranges, so it passes without moving and only
  // sensor 2 fails.
  for (int i = 1; i <= 3; ++i) p.Step(this, true, 150, 0);  // sensor 2 never reaches its minimum range
  while (cycle() < 110) p.Step(this, false, 150, 150);
  EXPECT_FALSE(p.r.fault_1);
  EXPECT_TRUE(p.r.fault_2);
  // Both sensors now see 180, 120, 180, a good run that clears the fault in cycle 113.
  for (int i = 0; i < 3; ++i) p.Step(this, true, i == 1 ? 120 : 180, i == 1 ? 120 : 180);
  while (cycle() < 220) p.Step(this, false, 150, 150);
  EXPECT_FALSE(p.r.fault_2);
  const int32_t packed = 100 * 65536 + 200;
  EXPECT_EQ(packed, 6553800);
  // The active message follows at once, in cycles 1 and 4. The failed message lags by 100 cycles
  // of 15 ms both ways: the failure of cycle 4 is raised in 104, the success of cycle 113 clears
  // it in 213.
  EXPECT_EQ(puts(), (std::vector<Put>{IntPut(1, 502, 0, 0, 0), IntPut(4, 502, 1, 0, 0),
                                      IntPut(104, 501, 0, packed, packed), IntPut(110, 502, 0, 0, 0),
                                      IntPut(113, 502, 1, 0, 0), IntPut(213, 501, 1, packed, packed)}));
  // Subgroup as given; failed is an error, active a notice.
  const auto& stored = rt().Messages().puts;
  ASSERT_EQ(stored.size(), 6u);
  EXPECT_EQ(stored[0].subgroup, qtx_lib_convert_msg_subgroup_enum(subgroup_applicat_machine_QTX_Lib));
  EXPECT_EQ(stored[0].priority, qtx_lib_convert_msg_priority_enum(priority_06_notice_QTX_Lib));
  EXPECT_EQ(stored[2].priority, qtx_lib_convert_msg_priority_enum(priority_10_error_QTX_Lib));
}

TEST_F(AdjustTest, PairFailedValuesWrapAndSaturate) {
  Pair p;
  // It also makes the run fail, which the message needs: 150 is below a lower limit of 40000.
  p.ranges[0] = 40000.0f;       // 40000 x 65536 leaves 32 bits
  p.ranges[1] = 1.9f;           // truncated to 1
  p.ranges[2] = -1.5f;          // truncated to -1
  p.ranges[3] = std::nanf("");  // a conversion of NaN gives the most negative int
  p.Step(this, false, 150, 150);
  p.Step(this, true, 150, 150);
  while (cycle() < 110) p.Step(this, false, 150, 150);
  ASSERT_EQ(puts().size(), 3u);
  EXPECT_EQ(puts()[2].code, 501u);
  EXPECT_EQ(puts()[2].value_1, 40000u * 65536u + 1u);
  // The sum wraps as well: 0xFFFF0000 + 0x80000000 leaves 0x7FFF0000 in 32 bits.
  EXPECT_EQ(puts()[2].value_2, static_cast<uint32_t>(-65536) + 0x80000000u);
}

// Mid-point sensor: minimum range 0 to 2, middle 2 to 3, maximum 3.5 to 5;
// defaults 0.5, 2.2, 4.5 in cells 201, 202, 203; outputs -100, 0, 100;
// measuring for 45 ms.
struct MidPoint {
  outC_AdjustSensorMidPoint_ValidatedFunctions r;
  // Passed as they stand in every step. A write is only recorded by the fixture, so a test that
  // wants it read back must copy it here.
  float stored[3] = {1, 2.5f, 4};
  float ranges[6] = {0, 2, 2, 3, 3.5f, 5};
  float defaults[3] = {0.5f, 2.2f, 4.5f};
  int id_maximum = 203;
  std::string states, active, fault;
  MidPoint() { ctl_test::FreshRecord(&r, AdjustSensorMidPoint_reset_ValidatedFunctions); }
  void Step(ctl_test::CycleTest* t, bool request, bool enable, float x) {
    t->Cycle([&] {
      AdjustSensorMidPoint_ValidatedFunctions(request, enable, x, stored[0], 201, stored[1], 202, stored[2],
                                              id_maximum, ranges[0], ranges[1], defaults[0], ranges[2], ranges[3],
                                              defaults[1], ranges[4], ranges[5], defaults[2], 45, false, -100, 0, 100,
                                              &r);
    });
    // The states seen in these tests are 0 calibrated, 1 measuring, 2 measuring ended with the
    // writes due in the next cycle, and 3 not calibrated.
    states += static_cast<char>('0' + r.state);
    active += r.active ? '1' : '0';
    fault += r.fault ? '1' : '0';
  }
};

TEST_F(AdjustTest, MidPointCurveWhenCalibrated) {
  MidPoint m;
  m.Step(this, false, true, 2.5f);
  // Two straight lines meet at the stored middle: 3.25 is halfway from 2.5 to 4 and gives 50, 1.75
  // halfway from 2.5 to 1 and gives -50. Beyond the stored ends the output holds at 100 or -100.
  const std::vector<std::pair<float, float>> curve = {{3.25f, 50},  {5, 100},   {4, 100}, {2.5f, 0},
                                                      {1.75f, -50}, {0, -100}, {-1e30f, -100}};
  for (const auto& [x, y] : curve) {
    m.Step(this, false, true, x);
    EXPECT_FLOAT_EQ(m.r.value, y) << x;
  }
  EXPECT_EQ(m.states, std::string(1 + curve.size(), '0'));
  // The stored middle 2.5 is 1.5 away from both ends, 1 and 4.
  EXPECT_FLOAT_EQ(m.r.asymmetry, 0);
}

TEST_F(AdjustTest, MidPointMeasuresStoresAndSettles) {
  MidPoint m;
  for (int i = 0; i < 3; ++i) m.stored[i] = m.defaults[i];  // fresh: needs calibration
  m.Step(this, false, true, 2.5f);
  m.Step(this, true, true, 2.5f);  // request
  m.Step(this, true, true, 2.5f);  // first measuring cycle: the middle
  m.Step(this, true, true, 1.0f);
  m.Step(this, true, true, 4.0f);
  m.Step(this, true, true, 2.5f);  // 60 ms > 45 ms: measuring ends
  m.Step(this, false, true, 2.5f);  // storing
  EXPECT_EQ(writes(), (std::vector<Write>{{6, 203, 4}, {6, 202, 2.5f}, {6, 201, 1}}));
  m.stored[0] = 1;  // the written values come back
  m.stored[1] = 2.5f;
  m.stored[2] = 4;
  m.Step(this, false, true, 2.5f);
  m.Step(this, false, true, 3.25f);
  // The cycle that writes falls back to 3, because the stored inputs still equal the defaults; 0
  // comes one cycle later, with the new values.
  EXPECT_EQ(m.states, "311112300");
  EXPECT_EQ(m.active, "001110000");
  EXPECT_EQ(m.fault, "111111000");  // kept while measuring, cleared by the good store
  EXPECT_FLOAT_EQ(m.r.value, 50);
}

TEST_F(AdjustTest, MidPointFaultsStayNotCalibrated) {
  {
    MidPoint m;  // a cell beyond 2,048
    m.id_maximum = 3000;
    // The stored values are good, so the cell number alone keeps the state at 3, and neither
    // rising request starts a measurement.
    for (bool request : {false, true, false, true}) m.Step(this, request, true, 2.5f);
    EXPECT_EQ(m.states, "3333");
    EXPECT_EQ(m.fault, "1111");
  }
  {
    MidPoint m;  // a stored value outside its range drops a calibrated sensor to 3
    m.Step(this, false, true, 2.5f);
    // Above the middle range of 2 to 3; the state drops in the same cycle that first sees it.
    m.stored[1] = 3.5f;
    m.Step(this, false, true, 2.5f);
    m.Step(this, false, true, 2.5f);
    EXPECT_EQ(m.states, "033");
    EXPECT_EQ(m.fault, "011");
  }
  {
    MidPoint m;  // the run-time refuses the writes
    SetWriteStatus(5);
    for (int i = 0; i < 3; ++i) m.stored[i] = m.defaults[i];
    const std::vector<std::pair<bool, float>> steps = {{false, 2.5f}, {true, 2.5f}, {true, 2.5f}, {true, 1.0f},
                                                       {true, 4.0f},  {true, 2.5f}, {false, 2.5f}, {false, 2.5f}};
    for (const auto& [request, x] : steps) m.Step(this, request, true, x);
    EXPECT_EQ(m.states, "31111233");
    // Steps 6 and 7 are the writing cycle and the one after it. A good store would have cleared
    // the fault in step 6.
    EXPECT_EQ(m.fault.substr(6), "11");
  }
}

TEST_F(AdjustTest, MidPointAllNegativeSensorKeepsItsHighestValue) {
  MidPoint m;
  const float ranges[6] = {-10, -6, -6, -4, -4, -1};
  std::copy(ranges, ranges + 6, m.ranges);
  const float defaults[3] = {-9.5f, -5.5f, -1.5f};
  std::copy(defaults, defaults + 3, m.defaults);
  std::copy(defaults, defaults + 3, m.stored);
  m.Step(this, false, true, -5);
  // The first -5 carries the request, the second is taken as the middle, then -8 and -2 set the
  // ends. A highest value starting at 0 would stay 0, outside the maximum range of -4 to -1.
  for (float x : {-5.0f, -5.0f, -8.0f, -2.0f, -5.0f}) m.Step(this, true, true, x);
  m.Step(this, false, true, -5);
  // Both trackers start at the first sample: the highest seen is -2, not 0.
  EXPECT_EQ(writes(), (std::vector<Write>{{6, 203, -2}, {6, 202, -5}, {6, 201, -8}}));
}

}  // namespace
