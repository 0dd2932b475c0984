// The additional circuits 3, 4 and 5 and the bucket return on circuit 3, on scripted requests and on
// the plant's attachments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "ctl_host/machine_data.h"
#include "we_attachment_plant.h"
#include "we_roots.h"
#include "working_equipment/pkAddEquipmentPriv.h"
#include "working_equipment/pkValveControl.h"

namespace we_test {
namespace {

constexpr float kMin = 200, kOpp = 100, kMoveBegin = 500, kSlow = 800, kFast = 1000;
constexpr float kDt = 0.015f;

// Three circuits on one parameter shape: 1 s per 100 % away from 0, braking `brake_ms`.
void Circuits(RootPlayer& p, int brake_ms = 300) {
  const std::pair<const char*, double> values[] = {
      {"CXContrlCirc3Enable", 1}, {"CXContrlCirc4Enable", 1}, {"CXContrlCirc5Enable", 1},
      {"CRWEValveCurrMin", kMin}, {"CRWEValveCurrMinOpp", kOpp},
      {"CDCC3JoyRampTmAcc", 1000}, {"CDCC3JoyRampTmBrk", brake_ms},
      {"CDCC4JoyRampTmAcc", 1000}, {"CDCC4JoyRampTmBrk", brake_ms},
      {"CRCC3aCurrMaxSlow", kSlow}, {"CRCC3aCurrMaxFast", kFast}, {"CRCC3bCurrMaxSlow", kSlow},
      {"CRCC3bCurrMaxFast", kFast}, {"CRCC3aCurrMoveBegin", kMoveBegin}, {"CRCC3bCurrMoveBegin", kMoveBegin},
      {"CRCC4aCurrMaxSlow", kSlow}, {"CRCC4aCurrMaxFast", kFast}, {"CRCC4bCurrMaxSlow", kSlow},
      {"CRCC4bCurrMaxFast", kFast}, {"CRCC4aCurrMoveBegin", kMoveBegin}, {"CRCC4bCurrMoveBegin", kMoveBegin}};
  for (const auto& [name, value] : values) p.SetParameter(name, value);
}

// The operator on inputs the test sets each cycle; every input 17 to 19 true and no limit, as the
// root passes them on a machine without telescope.
struct AddRoot {
  inC_opAddEquipment in{};
  outC_opAddEquipment op;
  std::function<void(RootPlayer&, inC_opAddEquipment&)> inputs;
  std::function<void(RootPlayer&, const outC_opAddEquipment&)> after;
  RootPlayer::Root Make() {
    for (int k = 0; k < ADD_EQUIP_CIRCUITS; ++k) {
      in.speed_factor_a[k] = in.speed_factor_b[k] = 1.2f;
      in.limit_2[k] = kcg_true;
    }
    in.limit = 100;
    return {[this] { Load(&op, opAddEquipment_init, opAddEquipment_reset); },
            [this](RootPlayer& p) {
              for (int k = 0; k < ADD_EQUIP_CIRCUITS; ++k) in.request[k] = p.InReal("r" + std::to_string(k + 3));
              in.block = p.InBool("block");
              if (inputs) inputs(p, in);
              opAddEquipment(&in, &op);
              p.Record("a3", op.cc3_curr_a);
              p.Record("b3", op.cc3_curr_b);
              p.Record("a4", op.cc4_curr_a);
              p.Record("b4", op.cc4_curr_b);
              p.Record("a5", op.cc5_curr_a);
              p.Record("b5", op.cc5_curr_b);
              p.Record("e3", op.cc3_effective);
              p.Record("e4", op.cc4_effective);
              p.Record("ramp3", op.cc3_ramp.out);
              if (after) after(p, op);
            }};
  }
};

float Num(const RootPlayer& p, const char* column, int row) { return std::stof(p.table().Value(column, row)); }

TEST(AddEquipment, RequestZeroGivesBothSidesTheMinimumCurrentAndEffectiveZero) {
  RootPlayer p;
  Circuits(p);
  AddRoot root;
  p.SetRoot(root.Make());
  p.Run(3);
  for (const char* column : {"a3", "b3", "a4", "b4", "a5", "b5"}) EXPECT_FLOAT_EQ(Num(p, column, 2), kMin) << column;
  EXPECT_FLOAT_EQ(Num(p, "e3", 2), 0.0f);
  EXPECT_FLOAT_EQ(Num(p, "e4", 2), 0.0f);
}

TEST(AddEquipment, HalfRequestReportsFiftyOnlyAtTheFastSpeedFactor) {
  const struct {
    float factor;
    bool fifty;
  } cases[] = {{0.8f, false}, {1.0f, false}, {1.19f, false}, {1.2f, true}, {1.5f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    RootPlayer p;
    Circuits(p);
    AddRoot root;
    root.inputs = [&](RootPlayer&, inC_opAddEquipment& in) {
      for (int k = 0; k < ADD_EQUIP_CIRCUITS; ++k) in.speed_factor_b[k] = c.factor;
    };
    p.script().Set("r3", 0, 0).Set("r3", 1, 50).Set("r4", 1, 50).Set("r5", 1, 50);
    p.SetRoot(root.Make());
    p.Run(60);  // 500 ms of ramp and more
    const float max_b = std::clamp(kSlow + (c.factor - 0.8f) / 0.4f * (kFast - kSlow), kSlow, kFast);
    const float on_curve = ValveCurve_pkValveControl(50, kMin, kMoveBegin, max_b, 0);
    for (const char* a : {"a3", "a4", "a5"}) EXPECT_FLOAT_EQ(Num(p, a, 59), kOpp) << a;
    for (const char* b : {"b3", "b4", "b5"}) EXPECT_NEAR(Num(p, b, 59), on_curve, 1e-3) << b;
    for (const char* e : {"e3", "e4"}) {
      if (c.fifty) {
        EXPECT_NEAR(Num(p, e, 59), 50.0f, 1e-3) << e;
      } else {
        EXPECT_LT(Num(p, e, 59), 49.9f) << e;
      }
    }
  }
}

TEST(AddEquipment, LimitOnATelescopicMachineThenBrakingAt750MsPer100For750Ms) {
  RootPlayer p;
  Circuits(p, 3000);  // normal braking: 0.5 % per cycle
  p.SetParameter("CXTeleEnable", 1);
  AddRoot root;
  constexpr int kDrop = 100;  // the limit condition drops
  root.inputs = [](RootPlayer& pl, inC_opAddEquipment& in) {
    in.limit_1[0] = pl.cycle() < kDrop;
    in.limit = 40;
  };
  p.script().Set("r3", 0, 0).Set("r3", 1, 100).Set("r3", kDrop + 20, 0);
  p.SetRoot(root.Make());
  p.Run(kDrop + 70);
  EXPECT_NEAR(Num(p, "e3", kDrop - 1), 40.0f, 1e-3);  // driven at the limit
  EXPECT_NEAR(Num(p, "ramp3", kDrop + 19), 100.0f, 1e-3);
  // From the request's drop to the end of the 750 ms hold: 2 % per cycle; then the normal 0.5 %.
  for (int row = kDrop + 20; row <= kDrop + 49; ++row)
    EXPECT_NEAR(Num(p, "ramp3", row - 1) - Num(p, "ramp3", row), 2.0f, 1e-3) << row;
  EXPECT_NEAR(Num(p, "ramp3", kDrop + 49), 40.0f, 1e-3);
  for (int row = kDrop + 50; row < kDrop + 70; ++row)
    EXPECT_NEAR(Num(p, "ramp3", row - 1) - Num(p, "ramp3", row), 0.5f, 1e-3) << row;
}

TEST(AddEquipment, WithoutATelescopeTheLimitInputDoesNotApply) {
  RootPlayer q;
  Circuits(q);
  AddRoot plain;
  plain.inputs = [](RootPlayer&, inC_opAddEquipment& in) {
    in.limit_1[0] = kcg_true;
    in.limit = 40;
  };
  constexpr int kDrop = 100;
  q.script().Set("r3", 0, 0).Set("r3", 1, 100);
  q.SetRoot(plain.Make());
  q.Run(kDrop);
  EXPECT_NEAR(Num(q, "e3", kDrop - 1), 100.0f, 1e-3);
}

TEST(AddEquipment, BlockZeroesAllSixCurrentsWhateverTheRequests) {
  RootPlayer p;
  Circuits(p);
  AddRoot root;
  p.script().Set("r3", 0, 80).Set("r4", 0, -60).Set("r5", 0, 30).Set("block", 10, 1).Set("block", 20, 0);
  p.SetRoot(root.Make());
  p.Run(21);
  for (int row = 10; row < 20; ++row)
    for (const char* column : {"a3", "b3", "a4", "b4", "a5", "b5", "e3", "e4"})
      EXPECT_FLOAT_EQ(Num(p, column, row), 0.0f) << column << " " << row;
  EXPECT_GT(Num(p, "b3", 20), kMoveBegin);
  EXPECT_GT(Num(p, "a4", 20), kMoveBegin);
}

TEST(AddEquipment, CircuitThreesRampRunsWhileDisabledCircuitFoursStandsStill) {
  RootPlayer p;
  Circuits(p);
  AddRoot root;
  float ramp4 = 0;
  root.after = [&](RootPlayer&, const outC_opAddEquipment& op) { ramp4 = op.cc4.ramp.out; };
  // Both at 40 %, then disabled while the joystick goes to 100 %.
  p.script().Set("r3", 0, 0).Set("r4", 0, 0).Set("r3", 1, 40).Set("r4", 1, 40).Set("r3", 60, 100).Set("r4", 60, 100);
  p.SetRoot(root.Make());
  p.Run(60);
  p.SetParameter("CXContrlCirc3Enable", 0);
  p.SetParameter("CXContrlCirc4Enable", 0);
  p.Run(60);
  EXPECT_FLOAT_EQ(Num(p, "b3", 119), 0.0f);
  EXPECT_FLOAT_EQ(Num(p, "b4", 119), 0.0f);
  EXPECT_FLOAT_EQ(Num(p, "e4", 119), 0.0f);
  EXPECT_FLOAT_EQ(Num(p, "ramp3", 119), 100.0f);
  EXPECT_FLOAT_EQ(ramp4, 40.0f);
  // Enabled again, circuit 3 is at full request at once; circuit 4 ramps on from 40 %.
  p.SetParameter("CXContrlCirc3Enable", 1);
  p.SetParameter("CXContrlCirc4Enable", 1);
  p.Run(1);
  EXPECT_FLOAT_EQ(Num(p, "b3", 120), kFast);
  EXPECT_NEAR(Num(p, "e4", 120), 41.5f, 1e-3);
}

TEST(AddEquipment, CircuitsFourAndFiveBehaveAlikeOnTheirAttachments) {
  RootPlayer p;
  Circuits(p);
  AddRoot root;
  we_testing::Attachments plant;
  root.after = [&](RootPlayer&, const outC_opAddEquipment& op) {
    const float a[3] = {op.cc3_curr_a, op.cc4_curr_a, op.cc5_curr_a};
    const float b[3] = {op.cc3_curr_b, op.cc4_curr_b, op.cc5_curr_b};
    plant.Step(a, b, kDt);
  };
  p.script().Set("r4", 0, 0).Set("r5", 0, 0).Set("r4", 5, 70).Set("r5", 5, 70).Set("r4", 100, -40).Set("r5", 100, -40);
  p.SetRoot(root.Make());
  p.Run(200);
  EXPECT_EQ(p.table().Column("a4"), p.table().Column("a5"));
  EXPECT_EQ(p.table().Column("b4"), p.table().Column("b5"));
  EXPECT_FLOAT_EQ(plant.circuit[1].position, plant.circuit[2].position);
  EXPECT_NE(plant.circuit[1].position, 50.0f);
}

// ---- bucket return ----

constexpr float kTmMax = 4000, kJoyMax = 80, kJoyMin = 40;

void ReturnParameters(RootPlayer& p) {
  p.SetParameter("CRCC3BuckRetCC3TmMax", kTmMax);
  p.SetParameter("CRCC3BuckRetCC3JoyMax", kJoyMax);
  p.SetParameter("CRCC3BuckRetCC3JoyMin", kJoyMin);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
}

struct ReturnRoot {
  outC_BuckRetCC3_pkAddEquipmentPriv op;
  float length = 1000, a1 = 60, a2 = 20;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, BuckRetCC3_init_pkAddEquipmentPriv, BuckRetCC3_reset_pkAddEquipmentPriv); },
            [this](RootPlayer& p) {
              BuckRetCC3_pkAddEquipmentPriv(p.InReal("x"), p.InReal("abort"), p.InBool("req"), p.InReal("lift"),
                                            p.InReal("bucket"), p.InReal("rpm"), length, a1, a2, &op);
              p.Record("r", op.request);
              p.Record("d", op.travel);
              p.Record("f", op.speed_factor);
              p.Record("on", op.active);
            }};
  }
};

TEST(BucketReturn, ARequestHeldFromResetStartsNothingUntilPressedAgain) {
  RootPlayer p;
  ReturnParameters(p);
  ReturnRoot root;
  p.script().Set("x", 0, 33).Set("req", 0, 1).Set("req", 40, 0).Set("req", 50, 1).Set("rpm", 0, 1800);
  p.SetRoot(root.Make());
  p.Run(60);
  for (int row = 0; row < 50; ++row) {
    EXPECT_EQ(p.table().Value("on", row), "0") << row;
    EXPECT_FLOAT_EQ(Num(p, "r", row), 33.0f) << row;  // the joystick's request passes
  }
  EXPECT_EQ(p.table().Value("on", 50), "1");
  EXPECT_FLOAT_EQ(Num(p, "r", 50), -kJoyMax);
}

TEST(BucketReturn, TheRequestFallsWithTheWeightedTimeAndEndsAtZeroWithTheLatchSet) {
  RootPlayer p;
  ReturnParameters(p);
  ReturnRoot root;
  p.script().Set("req", 2, 1).Set("rpm", 0, 1800);
  p.SetRoot(root.Make());
  p.Run(2 + 300);
  // Row 2 + n holds the weighted time 15 (n + 1) ms (factor 1).
  auto at_ms = [&](float ms) { return 2 + static_cast<int>(ms / 15.0f) - 1; };
  EXPECT_FLOAT_EQ(Num(p, "r", at_ms(0.5f * kTmMax)), -kJoyMax);
  EXPECT_NEAR(Num(p, "r", at_ms(0.65f * kTmMax)), -(kJoyMax + kJoyMin) / 2, 0.5f);
  EXPECT_FLOAT_EQ(Num(p, "r", at_ms(0.9f * kTmMax)), -kJoyMin);
  const int past = at_ms(kTmMax) + 1;  // 4005 ms
  EXPECT_FLOAT_EQ(Num(p, "r", past), 0.0f);
  EXPECT_FLOAT_EQ(Num(p, "d", past), 0.0f);  // ψ = φ
  EXPECT_EQ(p.table().Value("on", 2 + 299), "1");
}

TEST(BucketReturn, StartTravelIsKTimesSinPlusCosWithinItsRangeAndTheAngleClamped) {
  const struct {
    float length, a1, a2, expected;
  } cases[] = {
      {1000, 60, 20, float(350.0 * (std::sin(40 * M_PI / 180) + std::cos(40 * M_PI / 180)))},
      {1000, 130, 20, 350.0f},   // φ above 90 taken as 90
      {1000, 10, 30, 350.0f},    // φ below 0 taken as 0
      {20000, 45, 0, 3000.0f},   // beyond the range
      {-1000, 45, 0, 0.0f},      // a negative length gives no travel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a1 - c.a2);
    RootPlayer p;
    ReturnParameters(p);
    ReturnRoot root;
    root.length = c.length;
    root.a1 = c.a1;
    root.a2 = c.a2;
    p.script().Set("req", 2, 1).Set("rpm", 0, 1800);
    p.SetRoot(root.Make());
    p.Run(3);
    // Weighted time 15 ms: ψ is 0.34 degrees past φ - 90.
    EXPECT_NEAR(Num(p, "d", 2), c.expected, 0.01f * std::fabs(c.length) * 0.35f + 0.5f);
  }
}

TEST(BucketReturn, SpeedFactorIsOneWithoutLiftOrBucketMovementAtAnyEngineSpeed) {
  const struct {
    float lift, bucket, rpm, factor;
  } cases[] = {{0, 0, 500, 1},      {20, -25, 800, 1},  {-15, 10, 1200, 1}, {0, 0, 2500, 1},
               {100, 0, 500, 0.45f}, {100, 0, 1500, (0.45f + 2) / 3}, {-100, 100, 800, 0.45f * 0.45f},
               {60, 0, 1150, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rpm);
    RootPlayer p;
    ReturnParameters(p);
    ReturnRoot root;
    p.script().Set("lift", 0, c.lift).Set("bucket", 0, c.bucket).Set("rpm", 0, c.rpm);
    p.SetRoot(root.Make());
    p.Run(1);
    float expected = c.factor;
    if (c.lift == 60) {  // k1 = 1 - 0.55 * 40 / 80, halfway between k1 and (k1 + 2) / 3
      const float k1 = 1.0f - 0.55f * 0.5f;
      expected = (k1 + (k1 + 2) / 3) / 2;
    }
    EXPECT_NEAR(Num(p, "f", 0), expected, 1e-5);
  }
}

TEST(BucketReturn, AnAbortValueAbove200ForMoreThan100MsEndsTheReturn) {
  for (float abort : {199.9f, 250.0f}) {
    RootPlayer p;
    ReturnParameters(p);
    ReturnRoot root;
    p.script().Set("req", 2, 1).Set("rpm", 0, 1800).Set("abort", 10, abort);
    p.SetRoot(root.Make());
    p.Run(30);
    if (abort > 200) {
      EXPECT_EQ(p.table().RowsWhere("on", "0").back(), 29);
      EXPECT_EQ(p.table().Value("on", 15), "1");  // 90 ms
      EXPECT_EQ(p.table().Value("on", 16), "0");  // 105 ms
      EXPECT_FLOAT_EQ(Num(p, "r", 29), 0.0f);     // the joystick's request again
    } else {
      EXPECT_EQ(p.table().Value("on", 29), "1");
    }
  }
}

// Closed loop: the return drives the attachment on circuit 3 from its start angle φ - 90 towards
// φ; the plant's remaining travel of the attachment's tip, k (sin φ - sin θ), follows the computed one.
struct LoopRoot {
  AddRoot add;
  we_testing::Attachments plant;
  float phi = 50, k = 0;
  float worst = 0;  // largest difference of computed and plant travel while returning
  RootPlayer::Root Make() {
    add.inputs = [this](RootPlayer& p, inC_opAddEquipment& in) {
      in.return_request = p.InBool("ret");
      in.engine_speed = 1800;
      in.length = 1000;
      in.angle_1 = phi + 10;
      in.angle_2 = 10;
    };
    add.after = [this](RootPlayer& p, const outC_opAddEquipment& op) {
      const float a[3] = {op.cc3_curr_a, 0, 0}, b[3] = {op.cc3_curr_b, 0, 0};
      plant.Step(a, b, kDt);
      const float theta = plant.Angle() * static_cast<float>(M_PI / 180);
      const float plant_travel = k * (std::sin(phi * static_cast<float>(M_PI / 180)) - std::sin(theta));
      p.Record("plant", plant_travel);
      p.Record("travel", op.return_travel);
      if (op.bucket_return.active && op.bucket_return.return_time.time <= kTmMax)
        worst = std::max(worst, std::fabs(plant_travel - op.return_travel));
    };
    return add.Make();
  }
};

// The plant's cylinder speed at full opening chosen so that the return's request profile moves it
// over its whole stroke in the return's duration.
float CalibratedFullSpeed() {
  we_testing::Attachments plant;
  plant.circuit[0].position = 100;
  plant.circuit[0].full_speed = 10;  // well short of the end stop, where the stroke grows with it
  for (float t = 0; t < kTmMax; t += 15) {
    const float r = t < 0.55f * kTmMax ? kJoyMax
                                       : (t < 0.75f * kTmMax ? kJoyMax + (kJoyMin - kJoyMax) * (t - 0.55f * kTmMax) /
                                                                             (0.2f * kTmMax)
                                                             : kJoyMin);
    const float a[3] = {ValveCurve_pkValveControl(r, kMin, kMoveBegin, kFast, 0), 0, 0};
    const float b[3] = {kOpp, 0, 0};
    plant.Step(a, b, kDt);
  }
  return 10.0f * 100.0f / (100.0f - plant.circuit[0].position);
}

TEST(BucketReturn, ClosedLoopMovesTheAttachmentAndTheTravelFollowsThePlant) {
  RootPlayer p;
  Circuits(p);
  ReturnParameters(p);
  p.SetParameter("CXWEBuckRetCC3Enable", 1);
  LoopRoot root;
  root.k = 0.35f * 1000;
  root.plant.circuit[0].position = 100;  // θ = φ - 90
  root.plant.retracted_deg = root.phi;
  root.plant.swing_deg = -90;
  root.plant.circuit[0].full_speed = CalibratedFullSpeed();
  p.script().Set("ret", 10, 1);
  p.SetRoot(root.Make());
  const float start_angle = root.plant.Angle();
  p.Run(10 + static_cast<int>(kTmMax / 15) + 60);
  const int end = p.table().Rows() - 1;
  // The request went to 0: side a back at the minimum current, the attachment at rest near φ.
  EXPECT_FLOAT_EQ(Num(p, "a3", end), kMin);
  EXPECT_FLOAT_EQ(Num(p, "travel", end), 0.0f);
  EXPECT_NEAR(start_angle, root.phi - 90, 1e-4);
  EXPECT_GT(root.plant.Angle() - start_angle, 80.0f);
  EXPECT_FALSE(root.plant.circuit[0].moving);
  // The estimate turns the angle evenly over the weighted time while the plant turns faster under the
  // early full request: they part by about 12 % of the start travel k (sin φ + cos φ) mid-way; bound 15 %.
  const float start_travel = root.k * (std::sin(root.phi * M_PI / 180) + std::cos(root.phi * M_PI / 180));
  EXPECT_LT(root.worst, 0.15f * start_travel) << root.worst;
}

}  // namespace
}  // namespace we_test
