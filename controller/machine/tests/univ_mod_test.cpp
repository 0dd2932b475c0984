// Universal I/O module through the root player: raw readings from the run-time's I/O image,
// scaling parameters from its data memory.
#include <gtest/gtest.h>

#include <cstdio>

#include "ctl_rt/cell_access.h"
#include "machine/pkUnivMod.h"
#include "machine_roots.h"

namespace machine_test {
namespace {

// Where the module's readings lie in the I/O image, and the scaling parameters in data memory.
constexpr size_t kImageOffset = 0x1000;
// Each current channel takes four cells in the order minimum in, maximum in, minimum out, maximum
// out, so channel 1 starts at cell 304.
constexpr int kScalingCell = 300;

// The index counts 4-byte words over the whole image: currents start at 0, resistances at 16 (byte
// 64) and counters at 18 (byte 72). These must match the byte offsets that UnivModRoot reads.
uint8_t* Reading(ctl_host::HostRuntime& rt, int index) { return rt.Memory().IoImage() + kImageOffset + 4 * index; }

struct UnivModRoot {
  outC_opUnivMod op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opUnivMod_init, opUnivMod_reset); },
            [this](RootPlayer& p) {
              kcg_real currents[UNIVMOD_CURRENTS], resistances[UNIVMOD_RESISTANCES], scaling[UNIVMOD_SCALING];
              kcg_int counters[UNIVMOD_FREQUENCIES];
              const uint8_t* image = lzs_io_buffer + kImageOffset;
              for (int i = 0; i < UNIVMOD_CURRENTS; ++i) currents[i] = ctl_rt::LoadReal(image + 4 * i);
              for (int i = 0; i < UNIVMOD_RESISTANCES; ++i) resistances[i] = ctl_rt::LoadReal(image + 64 + 4 * i);
              for (int i = 0; i < UNIVMOD_FREQUENCIES; ++i) counters[i] = ctl_rt::LoadS32(image + 72 + 4 * i);
              // The scaling lies in D cells of type 0, apart from the retained cells of type 2,
              // and the fixture's Scaling writes the same type. If one side changed alone, the
              // operator would read cells the test never set.
              for (int i = 0; i < UNIVMOD_SCALING; ++i)
                scaling[i] = ctl_rt::LoadReal(ctl_rt::CellAt(lzs_D_mem, 0, kScalingCell + i));
              p.Record("count1", counters[0]);
              opUnivMod(currents, resistances, counters, scaling, &op);
              p.Record("i1", op.current[0]);
              p.Record("i2", op.current[1]);
              p.Record("range1", std::to_string(static_cast<int>(op.scaling[0])) + "-" +
                                     std::to_string(static_cast<int>(op.scaling[1])) + ">" +
                                     std::to_string(static_cast<int>(op.scaling[2])) + "-" +
                                     std::to_string(static_cast<int>(op.scaling[3])));
              p.Record("r1", op.resistance[0]);
              char f[24];
              // One decimal is part of the contract with the tests: they compare this text
              // exactly, and PulsedCycles takes "0.0" for no pulses.
              std::snprintf(f, sizeof f, "%.1f", static_cast<double>(op.frequency[0]));
              p.Record("f1", std::string(f));
            }};
  }
};

class UnivMod : public ::testing::Test {
 protected:
  void SetUp() override {
    // A factor of 1 makes the output plain pulses per second, so expected values follow from the
    // pulse count and the window length alone.
    p.SetParameter("MRUnivFreq1Fact", 1.0);
    p.SetParameter("MDUnivFreq1Tmeas", 100);
    p.SetRoot(root.Make());
  }
  // The bits are stored unsigned and read back signed by LoadS32, so negative counter values pass
  // through unchanged.
  void Counter(int32_t v) { ctl_rt::StoreU32(Reading(p.rt(), 18), static_cast<uint32_t>(v)); }
  void Current(int channel, float raw) { ctl_rt::StoreReal(Reading(p.rt(), channel), raw); }
  void Scaling(int channel, float min_in, float max_in, float min_out, float max_out) {
    const float v[4] = {min_in, max_in, min_out, max_out};
    for (int k = 0; k < 4; ++k) p.rt().Memory().WriteReal(ctl_host::Area::D, 0, kScalingCell + 4 * channel + k, v[k]);
  }
  // Cycles in which the frequency output is not 0.
  int PulsedCycles(int first) const {
    int n = 0;
    for (int r = first; r < p.table().Rows(); ++r) n += p.table().Value("f1", r) != "0.0";
    return n;
  }
  std::string Col(const char* name, int first, int count = 1) const { return p.table().Column(name, first, count); }
  RootPlayer p;
  UnivModRoot root;
};

// The window is the time divided by the 15 ms cycle, rounded down and held between 1 and 67. 100
// ms gives 6 cycles or 90 ms, and 40 pulses in 0.09 s are 444.4; 29 ms gives one cycle and 2666.7;
// 5000 ms is cut to 67 cycles, 1.005 s, and 39.8.
TEST_F(UnivMod, WindowIsAWholeNumberOfCyclesFromOneToSixtySeven) {
  struct Case {
    int tmeas;
    int cycles;
    const char* frequency;  // of 40 pulses inside the window
  } cases[] = {{100, 6, "444.4"}, {0, 1, "2666.7"}, {-50, 1, "2666.7"}, {29, 1, "2666.7"}, {5000, 67, "39.8"}};
  int32_t counter = 1000;
  Counter(counter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmeas);
    p.SetParameter("MDUnivFreq1Tmeas", c.tmeas);
    // 80 cycles outlast the longest window of 67, so pulses of the previous case have left it
    // before the next step.
    p.Run(80);  // the window fills with the steady counter
    const int first = p.table().Rows();
    counter += 40;
    Counter(counter);
    p.Run(80);
    EXPECT_EQ(p.table().Value("f1", first), c.frequency);
    // A single step of the counter stays visible for exactly as many cycles as the window is long,
    // which measures the length independently of the frequency.
    EXPECT_EQ(PulsedCycles(first), c.cycles);
  }
}

// The counter runs from 2147483647 on to 0, so 2147483640 to 5 is 7 + 1 + 5 = 13 pulses, and 13 in
// 0.09 s are 144.4. Taken as signed, the difference is -2147483635, about -2.386e10 per second, of
// which only the first five characters are compared.
TEST_F(UnivMod, CounterWrapCountsThePulsesAcrossIt) {
  for (bool negative : {false, true}) {
    SCOPED_TRACE(negative);
    p.SetParameter("MXUnivFreq1EnableNegFreq", negative);
    const int first = p.table().Rows();
    Counter(2147483640);
    p.Run(10);
    Counter(5);
    p.Run(1);
    // Without negative frequencies 13 pulses; with them the signed difference.
    EXPECT_EQ(p.table().Value("f1", first + 10).substr(0, 5), negative ? "-2386" : "144.4");
    // Ten cycles at 0 exceed the six-cycle window, so this jump is gone before the second pass
    // checks its own.
    Counter(0);
    p.Run(10);
  }
}

// Channel 0 has no scaling cells set, which makes the switch visible: 12000 in the default range
// gives 8000 / 16000 * 600 = 300, then 0 once the empty cells apply. The counter's starting value
// of 123456 must not be taken for pulses.
TEST_F(UnivMod, FirstCycleAfterResetMeasuresNothingAndUsesTheDefaultScaling) {
  Counter(123456);
  Current(0, 12000.0f);
  Current(1, 5000.0f);
  Scaling(1, 0.0f, 10000.0f, 0.0f, 100.0f);
  p.SetParameter("MRUnivResist1MinIn", 100);
  p.SetParameter("MRUnivResist1MaxIn", 1000);
  p.SetParameter("MRUnivResist1MaxOut", 90);
  ctl_rt::StoreReal(Reading(p.rt(), 16), 550.0f);
  p.Run(2);
  EXPECT_EQ(Col("f1", 0, 2), "0.0 0.0");
  EXPECT_EQ(Col("i1", 0, 2), "300 0");  // 4-20 mA to 0-600 in the first cycle only
  EXPECT_EQ(Col("range1", 0, 2), "4000-20000>0-600 0-0>0-0");
  EXPECT_EQ(Col("i2", 0), "50");
  // (550 - 100) / 900 * 90 = 45, with the minimum out left unset.
  EXPECT_EQ(Col("r1", 0), "45");
  Current(1, -5.0f);
  p.Run(1);
  EXPECT_EQ(Col("i2", 2), "0");  // below the minimum in: the minimum out
}

}  // namespace
}  // namespace machine_test
