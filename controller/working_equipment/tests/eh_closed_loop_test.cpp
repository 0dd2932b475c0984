// The electro-hydraulic operator on the plant with the Z-bar linkage: a full lift at 100 % with
// parallel guidance, digging, lowering to carry, the bucket into both stops with end-position
// damping, and shaking; every current within its range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "eh_loop.h"
#include "working_equipment/pkValveControl.h"

namespace we_test {
namespace {

const Values kGuidance = {{"MXEHParallelExecution", 1}, {"CXEHParallelExecution", 1}, {"CXEHEndPosDamping", 1}};

struct Trace {
  std::vector<float> lift, bucket, sw, up, dn, bup, bdn;
  void Add(const EhLoop& l) {
    lift.push_back(l.plant.lift.position);
    bucket.push_back(l.plant.bucket.position);
    sw.push_back(l.geo.SW);
    up.push_back(l.op.LiftUpCurr);
    dn.push_back(l.op.LiftDnCurr);
    bup.push_back(l.op.BuckUpCurr);
    bdn.push_back(l.op.BuckDnCurr);
  }
};

// Every current is the opposite side's current, or within minimum ... maximum.
void ExpectCurrentsInRange(const Trace& t) {
  for (const auto* series : {&t.up, &t.dn, &t.bup, &t.bdn}) {
    for (size_t n = 0; n < series->size(); ++n) {
      const float c = (*series)[n];
      EXPECT_TRUE(c == 100.0f || (c >= 200.0f && c <= 1000.0f)) << c << " at " << n;
    }
  }
}

// A full lift at 100 % from 5 % of the lift stroke on a family's linkage (the telescope's limits at
// 100): the largest change of the bucket angle on the way to the top.
float FullLiftDeviation(const Values& extra, Trace* out, const std::string& family = "zbar") {
  RootPlayer p;
  EhLoop loop;
  loop.plant.lift.position = 5;
  loop.plant.bucket.position = 92;
  EhLoaderSetup(p, loop, extra, "", family);
  loop.in.TeleLiftUpLim = loop.in.TeleLiftDnLim = loop.in.TeleBuckUpLim = loop.in.TeleBuckDnLim = 100;
  int n = 0;
  loop.drive = [&](RootPlayer&, inC_opEH& in) { in.LiftJoyReq = n++ < 40 ? 0.0f : 100.0f; };
  Trace t;
  loop.record = [&](RootPlayer&, const EhLoop& l) { t.Add(l); };
  p.Run(40);
  const float start = t.sw.back();
  float worst = 0;
  for (int i = 0; i < 600 && loop.plant.lift.position < 99.0f; ++i) {
    p.Run(1);
    worst = std::max(worst, std::fabs(t.sw.back() - start));
  }
  EXPECT_GE(loop.plant.lift.position, 99.0f) << "the lift did not reach the top";
  if (out) *out = t;
  return worst;
}

TEST(EhClosedLoop, AFullLiftAtFullRequestHoldsTheBucketAngleWithParallelGuidance) {
  Trace t;
  const float guided = FullLiftDeviation(kGuidance, &t);
  EXPECT_LE(guided, 2.0f);
  ExpectCurrentsInRange(t);
  // The four currents every tenth cycle against the reviewed trace (EH_WRITE_GOLDEN=<file> writes
  // a new one for review).
  const std::string golden = std::string(WE_TABLES) + "/eh_full_lift_currents.txt";
  if (const char* out = std::getenv("EH_WRITE_GOLDEN")) {
    std::ofstream file(out);
    file << "# cycle lift-up lift-down bucket-up bucket-down (full lift at 100 % with parallel guidance)\n";
    for (size_t n = 0; n < t.up.size(); n += 10)
      file << n << ' ' << t.up[n] << ' ' << t.dn[n] << ' ' << t.bup[n] << ' ' << t.bdn[n] << '\n';
  }
  std::ifstream in(golden);
  ASSERT_TRUE(in) << golden;
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    size_t n = 0;
    float c[4];
    fields >> n >> c[0] >> c[1] >> c[2] >> c[3];
    ASSERT_LT(n, t.up.size());
    const float got[4] = {t.up[n], t.dn[n], t.bup[n], t.bdn[n]};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c[k], 0.5f) << "cycle " << n << " current " << k;
    ++rows;
  }
  EXPECT_GT(rows, 20);
  // Without the guidance the linkage alone turns the bucket noticeably over the lift.
  const float free = FullLiftDeviation({}, nullptr);
  EXPECT_GT(free, 5.0f);
}

// The bucket's steady speed on the plant at a constant request through the valve characteristic.
float SteadyBucketSpeed(float request) {
  we_testing::Plant plant;
  plant.bucket.move_begin_up = plant.bucket.move_begin_dn = 450.0f;
  plant.bucket.breakaway = 0.0f;
  plant.bucket.position = 0.0f;
  const float current = ValveCurve_pkValveControl(request, 200, 500, 1000, 0);
  for (int i = 0; i < 100; ++i) plant.Step(0, 0, current, 100, 0.015f);
  return plant.bucket.speed;
}

// End-position damping on the tilt cylinder over the last 16 % of either end, 10 % at the end; the
// F rows never limit. The linkage reaches both tilt stops at every lift-arm angle.
const Values kBucketDamping = {
    {"CXEHEndPosDamping", 1},        {"CREHEPDBuckCylUpL_D", 0},   {"CREHEPDBuckCylUpLred", 16},
    {"CREHEPDBuckCylUpJMin", 10},    {"CREHEPDBuckCylUp_Y2", 60},  {"CREHEPDBuckCylDnL_D", 0},
    {"CREHEPDBuckCylDnLred", 16},    {"CREHEPDBuckCylDnJMin", 10}, {"CREHEPDBuckCylDn_Y2", 60},
    {"CREHEPDBuckUpF_D", -1000},     {"CREHEPDBuckUpFred", 1},     {"CREHEPDBuckUpJMin", 100},
    {"CREHEPDBuckDnF_D", -1000},     {"CREHEPDBuckDnFred", 1},     {"CREHEPDBuckDnJMin", 100}};

// The P-kinematics' sets of the same damping (its parameters carry "PK" after the direction).
Values PKinematicsSets(const Values& values) {
  Values out;
  for (auto [name, value] : values) {
    const std::size_t up = name.find("Up", 11), dn = name.find("Dn", 11);
    const std::size_t at = std::min(up, dn);
    if (name.rfind("CREHEPDBuck", 0) == 0 && at != std::string::npos) name.insert(at + 2, "PK");
    out.push_back({name, value});
  }
  return out;
}

// The bound on the speed the damped bucket meets its stop with: it follows the request of about five
// cycles before (one cycle of sensing and the spool's 60 ms lag), so the bound is the speed v whose
// request, at the distance of six cycles' travel at v before the stop, moves the bucket at v.
float DampedArrivalBound() {
  const float end_speed = SteadyBucketSpeed(10);
  EXPECT_GT(end_speed, 0.5f);
  float bound = end_speed;
  for (int i = 0; i < 50; ++i) bound = SteadyBucketSpeed(we_epd_parabola(6 * bound * 0.015f, 16, 10, 60));
  EXPECT_LT(bound, 0.4f * SteadyBucketSpeed(100));
  return bound;
}

// The bucket at full request into its stop (direction 1 up, -1 down) on a family's linkage, the arm
// held where the lift sensor reads a share of its span: the speed it comes in with, that of the last
// full step before the stop (-1 when it never gets there); every current within its range.
float StopArrival(const std::string& family, const Values& extra, int direction, float lift_share) {
  RootPlayer p;
  EhLoop loop;
  loop.plant.bucket.position = 50;
  // A valve that opens a little below its move-begin current, so the end value still moves.
  loop.plant.bucket.move_begin_up = loop.plant.bucket.move_begin_dn = 450.0f;
  EhLoaderSetup(p, loop, extra, "", family);
  loop.plant.lift.position = 0;
  for (loop.plant.Angles(); loop.plant.gamma < lift_share * loop.plant.gamma_max && loop.plant.lift.position < 100;
       loop.plant.Angles()) {
    loop.plant.lift.position += 1;
  }
  loop.in.EPDModeBuckUpIn = loop.in.EPDModeBuckDnIn = 2;
  loop.in.TeleLiftUpLim = loop.in.TeleLiftDnLim = loop.in.TeleBuckUpLim = loop.in.TeleBuckDnLim = 100;
  float arrival = -1;
  Trace t;
  loop.record = [&](RootPlayer&, const EhLoop& l) {
    const float before = t.bucket.empty() ? 50.0f : t.bucket.back();
    t.Add(l);
    const float now = l.plant.bucket.position;
    const bool arrived = direction > 0 ? (before < 100.0f && now >= 100.0f) : (before > 0.0f && now <= 0.0f);
    const float earlier = t.bucket.size() >= 3 ? t.bucket[t.bucket.size() - 3] : before;
    if (arrived && arrival < 0) arrival = std::fabs(before - earlier) / 0.015f;
  };
  p.Run(30);
  loop.in.BuckJoyReq = 100.0f * direction;
  p.Run(800);
  ExpectCurrentsInRange(t);
  return arrival;
}

TEST(EhClosedLoop, TheBucketMeetsBothStopsNoFasterThanTheEndValueRequest) {
  const float bound = DampedArrivalBound();
  for (int direction : {1, -1}) {
    const float damped = StopArrival("zbar", kBucketDamping, direction, 0.2f);
    ASSERT_GE(damped, 0.0f) << "the bucket never reached its stop " << direction;
    EXPECT_LE(damped, bound) << direction;
    EXPECT_GT(StopArrival("zbar", {}, direction, 0.2f), 2 * bound) << direction;
  }
}

// The same on the P-kinematics (its own damping sets, selected by the kinematics type; its bucket
// tilts up as the tilt cylinder retracts) and on the telescopic machine (whose damping block always
// runs: undamped there means an end value of 100), the arm low, in the middle and high; and a full
// lift on either.
TEST(EhClosedLoop, OnThePKinematicsAndTheTelescopeTheBucketMeetsBothStopsDampedAndTheArmLifts) {
  const float bound = DampedArrivalBound();
  Values undamped = kBucketDamping;
  for (auto& [name, value] : undamped) {
    if (name == "CREHEPDBuckCylUpJMin" || name == "CREHEPDBuckCylDnJMin") value = 100;
  }
  struct Case {
    const char* family;
    Values damped, undamped;
  } cases[] = {{"pkin", PKinematicsSets(kBucketDamping), PKinematicsSets(undamped)},
               {"tele", kBucketDamping, undamped}};
  for (Case& c : cases) {
    if (std::string(c.family) == "tele") {
      for (Values* v : {&c.damped, &c.undamped}) v->push_back({"CXTeleEnable", 1});
    }
    for (float lift : {0.1f, 0.5f, 0.9f}) {
      for (int direction : {1, -1}) {
        SCOPED_TRACE(::testing::Message() << c.family << " lift " << lift << " direction " << direction);
        const float arrival = StopArrival(c.family, c.damped, direction, lift);
        ASSERT_GE(arrival, 0.0f) << "the bucket never reached its stop";
        EXPECT_LE(arrival, bound);
        EXPECT_GT(StopArrival(c.family, c.undamped, direction, lift), 2 * bound);
      }
    }
    // The arm lifts from the bottom to the top, every current within its range.
    SCOPED_TRACE(c.family);
    Trace t;
    FullLiftDeviation(c.damped, &t, c.family);
    ExpectCurrentsInRange(t);
  }
}

TEST(EhClosedLoop, DigLiftAndLowerToCarryWithPayload) {
  RootPlayer p;
  EhLoop loop;
  loop.plant.lift.position = 2;
  loop.plant.bucket.position = 60;
  loop.plant.payload_bar = 90;
  EhLoaderSetup(p, loop, kGuidance);
  Trace t;
  loop.record = [&](RootPlayer&, const EhLoop& l) { t.Add(l); };
  p.Run(30);
  // Dig: bucket down into the pile, then curl with some lift.
  loop.in.BuckJoyReq = -60;
  p.Run(60);
  loop.in.BuckJoyReq = 100;
  loop.in.LiftJoyReq = 40;
  for (int i = 0; i < 300 && loop.plant.bucket.position < 85.0f; ++i) p.Run(1);
  EXPECT_GE(loop.plant.bucket.position, 85.0f);
  EXPECT_GT(loop.plant.lift.position, 4.0f);
  // Lift the load to the top with the bucket held.
  loop.in.BuckJoyReq = 0;
  loop.in.LiftJoyReq = 100;
  p.Run(40);
  const float held = loop.geo.SW;
  float worst = 0;
  for (int i = 0; i < 400 && loop.plant.lift.position < 95.0f; ++i) {
    p.Run(1);
    worst = std::max(worst, std::fabs(loop.geo.SW - held));
  }
  EXPECT_GE(loop.plant.lift.position, 95.0f);
  // About 2 degrees: the guidance takes over from the curl with the arm already moving.
  EXPECT_LE(worst, 3.0f);
  // Lower to carry: down to 20 % of the lift stroke, the bucket again held.
  loop.in.LiftJoyReq = -100;
  p.Run(40);
  const float carried = loop.geo.SW;
  worst = 0;
  for (int i = 0; i < 600 && loop.plant.lift.position > 20.0f; ++i) {
    p.Run(1);
    worst = std::max(worst, std::fabs(loop.geo.SW - carried));
  }
  loop.in.LiftJoyReq = 0;
  p.Run(60);
  EXPECT_LE(loop.plant.lift.position, 20.0f);
  EXPECT_GT(loop.plant.lift.position, 5.0f);
  EXPECT_LE(worst, 3.0f);
  ExpectCurrentsInRange(t);
  for (float c : t.dn) EXPECT_LE(c, 1000.0f);
}

TEST(EhClosedLoop, ShakingMovesTheBucketInPulses) {
  RootPlayer p;
  EhLoop loop;
  loop.plant.lift.position = 40;
  loop.plant.bucket.position = 30;
  EhLoaderSetup(p, loop, {{"DDEHBucketImpulsAutomatic", 1}, {"DREHBuckImpTmHighMin", 100},
                          {"DREHBuckImpTmHighMax", 300}, {"DREHBuckImpTmLowMin", 60}, {"DREHBuckImpTmLowMax", 120},
                          {"DREHBuckImpAmpLow", 0}, {"CDEHGolayWindowSize_dy", 5}});
  Trace t;
  std::vector<float> velocity;
  loop.record = [&](RootPlayer&, const EhLoop& l) {
    t.Add(l);
    velocity.push_back(l.op.BuckCylVel);
  };
  p.Run(30);
  loop.in.BuckImpEnable = kcg_true;
  loop.in.BuckJoyReq = 75;
  p.Run(120);
  // The measured cylinder velocity rises and falls with the pulses: several maxima well apart.
  int rises = 0;
  for (size_t n = 31; n + 1 < velocity.size(); ++n) {
    if (velocity[n] > 8.0f && velocity[n - 1] <= 8.0f) ++rises;
  }
  EXPECT_GE(rises, 3);
  EXPECT_LT(loop.plant.bucket.position, 100.0f);
  ExpectCurrentsInRange(t);
}

}  // namespace
}  // namespace we_test
