// After-treatment bookkeeping: the DEF step against the float32 reference and its edge cases, ten
// simulated minutes summed through the player, and the regeneration records with their edges,
// markers and retained cells over a power cycle.
#include "analysis/aftertreatment.h"
#include "analysis/opImmoCodeLock.h"
#include "analysis_roots.h"
#include "platform/qtx_values.h"

namespace analysis_test {
namespace {

struct DefStep {
  kcg_int increment;
  float remainder;
};
DefStep Def(float remainder, float rate) {
  DefStep s{};
  opTB_DEF_Calc(remainder, rate, 0, &s.remainder, &s.increment);
  return s;
}

TEST(DefStep, EdgeCasesAndTheFloat32Reference) {
  RootPlayer p;
  p.SetCycleMs(15);
  p.Run(1);
  struct {
    float remainder, rate;
    kcg_int increment;
    float left;
  } cases[] = {{2.5f, 0.0f, 2, 0.5f}, {0.4f, 0.0f, 0, 0.4f}, {0.0f, -1000.0f, -3, -0.8226299f}};
  for (const auto& c : cases) {
    const DefStep s = Def(c.remainder, c.rate);
    EXPECT_EQ(s.increment, c.increment) << c.remainder << " " << c.rate;
    EXPECT_NEAR(s.remainder, c.left, 1e-6) << c.remainder << " " << c.rate;
  }
  // Bit for bit with the reference over a spread of rates and carried remainders.
  std::vector<std::string> args{"def", "15"};
  std::vector<std::pair<float, float>> inputs;
  for (float rem : {0.0f, 0.37f, 0.9999f, -0.6f})
    for (float rate : {0.0f, 1.0f, 523.7f, 18000.0f, -250.0f, 3.3e9f}) inputs.push_back({rem, rate});
  for (const auto& [rem, rate] : inputs) {
    args.push_back(Bits(rem));
    args.push_back(Bits(rate));
  }
  const auto expected = Reference(args);
  ASSERT_EQ(expected.size(), inputs.size()) << "python3-numpy reference did not run";
  for (size_t i = 0; i < inputs.size(); ++i) {
    const DefStep s = Def(inputs[i].first, inputs[i].second);
    EXPECT_EQ(std::to_string(s.increment) + " " + Bits(s.remainder), expected[i]) << i;
  }
}

TEST(DefStep, CycleTimeZeroGivesNothing) {
  RootPlayer p;
  p.SetCycleMs(0);
  p.Run(1);
  const DefStep s = Def(0.25f, 18000.0f);
  EXPECT_EQ(s.increment, 0);
  EXPECT_EQ(s.remainder, 0.25f);
}

// The root's DEF bookkeeping: remainder in D/2/123, the total summed while the engine runs.
struct DefRoot {
  int64_t total = 0;
  RootPlayer::Root Make() {
    return {[] { AnalysisRecordsCheck(); },
            [this](RootPlayer& p) {
              kcg_int increment = 0;
              kcg_real remainder = 0.0f;
              opTB_DEF_Calc(RetainRead_Real_QTX_Lib(AT_CELL_DEF_REMAINDER), p.InReal("rate"), 0, &remainder,
                            &increment);
              RetainWrite_Real_QTX_Lib(AT_CELL_DEF_REMAINDER, remainder);
              if (p.InBool("run")) total += increment;
              p.Record("rem", remainder);
            }};
  }
};

TEST(DefStep, TenMinutesSumToRateTimesTimeWithinAMicrolitre) {
  for (float rate : {523.7f, 1.0f, 18000.0f}) {
    SCOPED_TRACE(rate);
    RootPlayer p;
    DefRoot root;
    p.SetRoot(root.Make());
    p.script().Set("rate", 0, rate).Set("run", 0, 1);
    p.Run(40000);  // 600 s of 15 ms cycles
    const double exact = rate * 600000.0 / 3924.0000000000005;
    const double carried = std::stod(p.table().Value("rem", 39999));
    EXPECT_NEAR(static_cast<double>(root.total) + carried, exact, 1.0);
  }
}

TEST(DefStep, RemainderKeptOverAPowerCycle) {
  RootPlayer p;
  DefRoot root;
  p.SetRoot(root.Make());
  p.script().Set("rate", 0, 100.0f).Set("run", 0, 1);
  p.Run(7);
  const std::string before = p.table().Value("rem", 6);
  p.script().Set("rate", 7, 0.0f);
  p.PowerCycle();
  p.Run(1);
  EXPECT_EQ(p.table().Value("rem", 7), before);
}

// The regeneration operator as the root calls it: the six values kept in D/2/212-217.
struct RegenRoot {
  outC_opCalcRegInterval_pkMachineAnalysis op;
  RootPlayer::Root Make() {
    return {[this] {
              AnalysisRecordsCheck();
              Load(&op, opCalcRegInterval_init_pkMachineAnalysis, opCalcRegInterval_reset_pkMachineAnalysis);
            },
            [this](RootPlayer& p) {
              const kcg_int mode = p.InInt("mode");
              if (p.InReal("speed") > 0.0f) {
                opCalcRegInterval_pkMachineAnalysis(
                    p.InBool("run"), mode > 0, !(mode > 0), p.InReal("speed"), p.InBool("marker"), mode,
                    p.InReal("soot"), RetainRead_Int_QTX_Lib(AT_CELL_MODE_STAMP),
                    RetainRead_Real_QTX_Lib(AT_CELL_START_TIME), RetainRead_Real_QTX_Lib(AT_CELL_START_SOOT),
                    RetainRead_Real_QTX_Lib(AT_CELL_END_TIME), RetainRead_Int_QTX_Lib(AT_CELL_FINISHED_MODE),
                    RetainRead_Real_QTX_Lib(AT_CELL_END_SOOT), 3600.0f, 60.0f, &op);
                RetainWrite_Int_QTX_Lib(AT_CELL_MODE_STAMP, op.mode_stamp);
                RetainWrite_Real_QTX_Lib(AT_CELL_START_TIME, op.start_time);
                RetainWrite_Real_QTX_Lib(AT_CELL_START_SOOT, op.start_soot);
                RetainWrite_Real_QTX_Lib(AT_CELL_END_TIME, op.end_time);
                RetainWrite_Int_QTX_Lib(AT_CELL_FINISHED_MODE, op.finished_mode);
                RetainWrite_Real_QTX_Lib(AT_CELL_END_SOOT, op.end_soot);
              }
              p.Record("stamp", RetainRead_Int_QTX_Lib(AT_CELL_MODE_STAMP));
              p.Record("fin", RetainRead_Int_QTX_Lib(AT_CELL_FINISHED_MODE));
              p.Record("s0", RetainRead_Real_QTX_Lib(AT_CELL_START_SOOT));
              p.Record("s1", RetainRead_Real_QTX_Lib(AT_CELL_END_SOOT));
              p.Record("t0", RetainRead_Real_QTX_Lib(AT_CELL_START_TIME));
              p.Record("t1", RetainRead_Real_QTX_Lib(AT_CELL_END_TIME));
            }};
  }
};

TEST(Regeneration, EdgesMarkersAndPowerCycle) {
  RootPlayer p;
  RegenRoot root;
  p.SetCycleMs(1000);
  p.SetRoot(root.Make());
  p.script().Set("run", 0, 1).Set("speed", 0, 1200).Set("soot", 0, 0.8f).Set("mode", 0, 0);
  p.script().Set("mode", 0, 2);  // active from the first cycle: no edge there
  p.script().Set("mode", 2, 0).Set("soot", 2, 0.3f);           // ends at 1200 rpm, no marker: soot
  p.script().Set("mode", 4, 3).Set("soot", 4, 0.9f);           // starts
  p.script().Set("mode", 6, 0).Set("marker", 6, 1);            // ends with the marker: 0.25
  p.script().Set("mode", 8, 1).Set("marker", 8, 0);            // starts
  p.script().Set("speed", 9, 300).Set("marker", 9, 1);
  p.script().Set("mode", 10, -1);                              // ends below 400 rpm: 0.15
  p.script().Set("speed", 11, 0).Set("mode", 11, 5);           // engine stopped: not called
  p.Run(13);
  const auto& t = p.table();
  EXPECT_EQ(t.Column("s0", 0, 2), "0 0") << "no start edge in the first cycle";
  EXPECT_EQ(t.Value("s1", 2), "0.3");
  EXPECT_EQ(t.Value("stamp", 2), "0");  // the mode input of the end cycle
  EXPECT_EQ(t.Value("s0", 4), "0.9");
  EXPECT_EQ(t.Value("stamp", 4), "3");
  EXPECT_EQ(t.Value("s1", 6), "0.25");
  EXPECT_EQ(t.Value("fin", 6), "3");  // the stamp held from the start
  EXPECT_EQ(t.Value("s1", 10), "0.15");
  EXPECT_EQ(t.Value("fin", 10), "1");
  EXPECT_EQ(t.Value("stamp", 10), "-1");
  // The running time counts from the second cycle's restart edge: 1 s cycles.
  EXPECT_NEAR(std::stod(t.Value("t0", 4)), 4.0 / 3600, 1e-6);
  EXPECT_NEAR(std::stod(t.Value("t1", 6)), 6.0 / 60, 1e-6);
  // Without edges the six values hold, also while the engine stands.
  EXPECT_EQ(t.Column("s1", 10, 3), "0.15 0.15 0.15");
  EXPECT_EQ(t.Column("stamp", 11, 2), "-1 -1");
  // Kept over a power cycle as they were.
  const std::string kept = t.Value("s0", 12) + t.Value("s1", 12) + t.Value("fin", 12) + t.Value("t1", 12);
  p.PowerCycle();
  p.Run(1);
  EXPECT_EQ(t.Value("s0", 13) + t.Value("s1", 13) + t.Value("fin", 13) + t.Value("t1", 13), kept);
}

// The stored records checked at start: a flipped bit in one cell's retain copy refuses its whole
// record (every cell back to 0), and the other record keeps what it held.
TEST(AftertreatmentRecords, ARefusedRecordStartsAgainWholeAndTheOtherKeepsItsValues) {
  struct Case {
    const char* name;
    uint16_t flipped;
    kcg_int refused;  // AnalysisRecordsCheck's bits
    const char* after;
  };
  const Case cases[] = {
      {"DEF remainder", AT_CELL_DEF_REMAINDER, 1, "0 | 3 4 0.9 0.25 0.5 0.1"},
      {"regeneration end soot", AT_CELL_END_SOOT, 2, "0.75 | 0 0 0 0 0 0"},
      {"regeneration mode stamp", AT_CELL_MODE_STAMP, 2, "0.75 | 0 0 0 0 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer p;
    kcg_int refused = -1;
    p.SetRoot({[&refused] { refused = AnalysisRecordsCheck(); },
               [](RootPlayer& p) {
                 if (p.cycle() == 0) {
                   RetainWrite_Real_QTX_Lib(AT_CELL_DEF_REMAINDER, 0.75f);
                   RetainWrite_Int_QTX_Lib(AT_CELL_MODE_STAMP, 3);
                   RetainWrite_Int_QTX_Lib(AT_CELL_FINISHED_MODE, 4);
                   RetainWrite_Real_QTX_Lib(AT_CELL_START_SOOT, 0.9f);
                   RetainWrite_Real_QTX_Lib(AT_CELL_END_SOOT, 0.25f);
                   RetainWrite_Real_QTX_Lib(AT_CELL_START_TIME, 0.5f);
                   RetainWrite_Real_QTX_Lib(AT_CELL_END_TIME, 0.1f);
                 }
                 std::ostringstream v;
                 v << RetainRead_Real_QTX_Lib(AT_CELL_DEF_REMAINDER) << " | "
                   << RetainRead_Int_QTX_Lib(AT_CELL_MODE_STAMP) << " "
                   << RetainRead_Int_QTX_Lib(AT_CELL_FINISHED_MODE) << " "
                   << RetainRead_Real_QTX_Lib(AT_CELL_START_SOOT) << " " << RetainRead_Real_QTX_Lib(AT_CELL_END_SOOT)
                   << " " << RetainRead_Real_QTX_Lib(AT_CELL_START_TIME) << " "
                   << RetainRead_Real_QTX_Lib(AT_CELL_END_TIME);
                 p.Record("cells", v.str());
               }});
    p.Run(2);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(p.table().Value("cells", 1), "0.75 | 3 4 0.9 0.25 0.5 0.1");
    uint8_t* copy = p.rt().Memory().RetainCell(ctl_host::Area::D, 2, c.flipped);
    ASSERT_NE(copy, nullptr);
    copy[0] ^= 0x01;
    p.PowerCycle();
    p.Run(1);
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(p.table().Value("cells", 2), c.after);
    // Kept as it now is over the next power cycle.
    p.PowerCycle();
    p.Run(1);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(p.table().Value("cells", 3), c.after);
  }
}

}  // namespace
}  // namespace analysis_test
