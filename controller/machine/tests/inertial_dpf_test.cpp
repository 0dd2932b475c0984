// Two inertial sensors on the test bus through the root player, and the particulate-filter flags.
#include <gtest/gtest.h>

#include "cab_roots.h"

namespace machine_test {
namespace {

constexpr uint64_t kMs = 1000;

// A sensor's slope (0xF02A) and acceleration (0xF02D) frames every 100 ms in [from_ms, until_ms).
// Its values: pitch angle, roll angle and pitch rate `base` + 1, 2, 3 degrees; lateral,
// longitudinal and vertical acceleration `base` + 4, 5, 6 m/s^2; the quality bytes as given.
void Sensor(ctl_host::HostRuntime& rt, uint8_t address, int base, uint8_t slope_quality, uint8_t accel_quality,
            uint64_t from_ms, uint64_t until_ms) {
  auto u16 = [](double value, double scale, double offset) {
    return static_cast<uint16_t>((value - offset) / scale + 0.5);
  };
  const uint16_t s[3] = {u16(base + 1, 0.0078125, -250), u16(base + 2, 0.0078125, -250),
                         u16(base + 3, 0.0078125, -250)};
  const uint16_t a[3] = {u16(base + 4, 0.01, -320), u16(base + 5, 0.01, -320), u16(base + 6, 0.01, -320)};
  for (uint64_t t = from_ms; t < until_ms; t += 100) {
    rt.Can().Schedule(1, t * kMs,
                      ctl_host::MakeFrame(0x0CF02A00u | address,
                                          {uint8_t(s[0]), uint8_t(s[0] >> 8), uint8_t(s[1]), uint8_t(s[1] >> 8),
                                           uint8_t(s[2]), uint8_t(s[2] >> 8), slope_quality, 0xFF}));
    rt.Can().Schedule(1, t * kMs + 2 * kMs,
                      ctl_host::MakeFrame(0x0CF02D00u | address,
                                          {uint8_t(a[0]), uint8_t(a[0] >> 8), uint8_t(a[1]), uint8_t(a[1] >> 8),
                                           uint8_t(a[2]), uint8_t(a[2] >> 8), accel_quality, 0xFF}));
  }
}

TEST(InertialSensors, NoSensorLeavesBothUnboundAndUnreceived) {
  RootPlayer p;
  InertialRoot root;
  p.SetRoot(root.Make());
  p.Run(20);
  EXPECT_EQ(p.table().Value("layout", 19), "0/0/0/0/0/0/0/0/0/0/-1/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/-1");
  EXPECT_TRUE(p.table().RowsWhere("rcv", "0000").size() == 20u);
}

TEST(InertialSensors, OneStartsLateOneFallsSilent) {
  RootPlayer p;
  InertialRoot root;
  p.OnPowerUp([](ctl_host::HostRuntime& rt) {
    Sensor(rt, 0x80, 0, 0x39, 0x1B, 0, 1000);      // falls silent after 1 s
    Sensor(rt, 0x81, 10, 0x24, 0x06, 500, 3000);   // starts after 0.5 s
  });
  p.SetRoot(root.Make());
  p.Run(200);
  // The first sensor heard binds record A (linked second: record B's node takes the frames, and
  // record A, called first, reads them); the late one then binds record B.
  const auto early = p.table().RowsWhere("rcv", "1100");
  ASSERT_FALSE(early.empty());
  EXPECT_LT(early.front() * 15, 500);
  EXPECT_EQ(p.table().Value("sa", early.front()), "128/-1");
  // The 30 fields in their order, sensor B (0x81) first, then sensor A (0x80).
  const auto both = p.table().RowsWhere("rcv", "1111");
  ASSERT_FALSE(both.empty()) << p.table().Print(30, 10);
  EXPECT_EQ(p.table().Value("layout", both.front()),
            "13/16/12/11/15/14/1/1/2/0/129/1/0/1/2/1/1/6/2/5/3/4/1/3/3/2/2/1/1/128");
  EXPECT_EQ(p.table().Value("sa", both.front()), "128/129");
  EXPECT_GE(both.front() * 15, 500);
  // Silent: no more received flags for A, its address and last values stay; B goes on.
  const auto last_a = p.table().RowsWhere("rcv", "1111").back();
  EXPECT_LT(last_a * 15, 1020);
  EXPECT_EQ(p.table().Value("sa", 199), "128/129");
  int b_only = 0;
  for (int r = 80; r < 200; ++r) b_only += p.table().Value("rcv", r) == "0011";
  EXPECT_GE(b_only, 10);
  EXPECT_EQ(p.table().Value("layout", 199).substr(p.table().Value("layout", 199).size() - 20),
            "/4/0/3/3/2/2/1/1/128");  // A: last values kept, nothing received
}

TEST(DieselParticulateFilter, TruthTable) {
  struct Case {
    bool a;
    int b, c, d;
    bool e;
    int f, g;
    bool h;
    const char* out;  // a' b' c1 c4 d' e' F1..F6
  } cases[] = {
      {false, 0, 0, 0, false, 0, 0, false, "0 0 0 0 0 0 000000"},
      {true, 7, 1, 3, true, 0, 0, false, "1 7 1 0 3 1 100000"},
      {false, -2, 4, 0, false, 1, 0, false, "0 -2 0 1 0 0 100000"},
      {false, 0, 0, 4, false, 0, 0, false, "0 0 0 0 4 0 010010"},
      {false, 0, 0, 5, false, 0, 0, false, "0 0 0 0 5 0 010000"},
      {false, 0, 0, 0, false, 4, 0, false, "0 0 0 0 0 0 010000"},
      {false, 0, 0, 0, false, 0, 1, false, "0 0 0 0 0 0 001001"},
      {false, 0, 0, 0, false, 0, 3, false, "0 0 0 0 0 0 000101"},
      {false, 0, 0, 0, false, 0, 5, false, "0 0 0 0 0 0 000101"},  // g = 5 without h
      {false, 0, 0, 0, false, 0, 5, true, "0 0 0 0 0 0 001101"},   // and with h
      {false, 0, 0, 0, false, 0, 0, true, "0 0 0 0 0 0 001000"},
      {false, 0, 2, 2, false, 2, 2, false, "0 0 0 0 2 0 000000"},
  };
  for (const Case& c : cases) {
    kcg_bool a, c1, c4, e, f[6];
    kcg_int b, d;
    opDPF(c.a, c.b, c.c, c.d, c.e, c.f, c.g, c.h, &a, &b, &c1, &c4, &d, &e, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    std::string out = std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c1) + " " +
                      std::to_string(c4) + " " + std::to_string(d) + " " + std::to_string(e) + " ";
    for (kcg_bool flag : f) out += std::to_string(flag);
    EXPECT_EQ(out, c.out) << c.d << " " << c.f << " " << c.g << " " << c.h;
  }
}

}  // namespace
}  // namespace machine_test
