// Engine message handlers and send rate through the root player, the engine's groups read from
// the test bus by the J1939 layer's receivers.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "all_receivers.h"
#include "engine_peer.h"
#include "machine/opSendRate.h"
#include "machine/privECU.h"
#include "machine_roots.h"

namespace machine_test {
namespace {

using machine_testing::EngineMessagePeer;
using machine_testing::EngineValues;
constexpr uint64_t kMs = 1000;

std::string Real(float v) {
  char text[24];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
  return text;
}

// The engine groups as the machine's root passes them: the receive contexts' fields and received
// flags, the DM1 receiver's lamp and flash fields of the last DM1, and the run-time's millisecond
// clock.
struct EngineRoot {
  std::unique_ptr<j1939_testing::AllReceivers> rx;
  outC_opFuelEconomyHandler_privECU fuel;
  outC_opDM1Handler_privECU dm1;
  outC_opTBHandlerHandler_privECU shutdown;
  outC_opATDSCRServiceInfo2_privECU scr;

  RootPlayer::Root Make() {
    return {[this] {
              rx.reset();
              rx = std::make_unique<j1939_testing::AllReceivers>();
              Load(&fuel, opFuelEconomyHandler_init_privECU, opFuelEconomyHandler_reset_privECU);
              Load(&dm1, opDM1Handler_init_privECU, opDM1Handler_reset_privECU);
              Load(&shutdown, opTBHandlerHandler_init_privECU, opTBHandlerHandler_reset_privECU);
              Load(&scr, opATDSCRServiceInfo2_init_privECU, opATDSCRServiceInfo2_reset_privECU);
            },
            [this](RootPlayer& p) {
              rx->Cycle(1);
              const kcg_int now = ReadReal_ms_QTX_Lib();
              opFuelEconomyHandler_privECU(rx->fuel_economy.fuel_rate, now, rx->fuel_economy.received, &fuel);
              const outC_opRcvDM1_PGNs& d = rx->dm1;
              const bool dm1_received = d.received;
              opDM1Handler_privECU(d.protect_lamp, d.amber_lamp, d.red_lamp, d.malfunction_lamp, now, dm1_received,
                                   d.protect_flash, d.amber_flash, d.red_flash, d.malfunction_flash, &dm1);
              opTBHandlerHandler_privECU(rx->shutdown.byte_3, now, rx->shutdown.received, &shutdown);
              opATDSCRServiceInfo2_privECU(rx->scr_service.bytes_4_7_halved, rx->scr_service.bytes_0_3, now,
                                           rx->scr_service.received, &scr);
              p.Record("rx", std::string(rx->fuel_economy.received ? "F" : "") + (dm1_received ? "D" : "") +
                                 (rx->shutdown.received ? "S" : "") + (rx->scr_service.received ? "C" : ""));
              p.Record("rate", Real(fuel.fuel_rate));
              p.Record("to", std::to_string(fuel.timeout) + std::to_string(dm1.timeout) +
                                 std::to_string(shutdown.timeout) + std::to_string(scr.timeout));
              p.Record("warn", dm1.warning_lamp != 0);
              p.Record("stop", dm1.stop_lamp != 0);
              p.Record("wts", shutdown.wait_to_start != 0);
              p.Record("trip", Real(scr.trip_fluid));
              p.Record("total", Real(scr.total_fluid));
            }};
  }
};

class EngineMessages : public ::testing::Test {
 protected:
  void Start(uint64_t until_ms = 4000) {
    p.OnPowerUp([this, until_ms](ctl_host::HostRuntime& rt) { peer.Start(rt.Can(), 1, 0, until_ms * kMs); });
    p.SetRoot(root.Make());
  }
  void TearDown() override { root.rx.reset(); }
  std::string Col(const char* name, int first, int count = 1) const { return p.table().Column(name, first, count); }
  std::string Table(int around) const { return "\n" + p.table().Print(around > 3 ? around - 3 : 0, 8); }
  // Lengths of the runs of equal values of a column from `first` on.
  std::vector<int> Runs(const char* name, int first) const {
    std::vector<int> runs;
    std::string previous;
    for (int r = first; r < p.table().Rows(); ++r) {
      const std::string v = p.table().Value(name, r);
      if (runs.empty() || v != previous) runs.push_back(0);
      ++runs.back();
      previous = v;
    }
    return runs;
  }

  RootPlayer p;
  EngineMessagePeer peer;
  EngineRoot root;
};

TEST_F(EngineMessages, ReceivedValuesAreScaledAndForcedValuesReplaceThem) {
  Start();
  p.Run(10);
  EXPECT_EQ(Col("rx", 0, 2), "F DSC") << Table(0);  // DM1 and the others of 1 to 3 ms at 15 ms
  EXPECT_EQ(Col("rate", 0), "20.00");
  EXPECT_EQ(Col("wts", 1), "1");       // 0xFD: the low two bits read as on
  EXPECT_EQ(Col("trip", 1), "15.00");  // 600 / 2 x 0.05
  EXPECT_EQ(Col("total", 1), "1000.00");
  p.SetParameter("MDFrcFuelEcon", 100);
  p.SetParameter("MDFrcATDSrv2TripFluid", 40);
  p.SetParameter("MDFrcATDSrv2TotalFluid", 7);
  p.SetParameter("MDFrcTBShutdwnWaittoStart", 2);
  p.Run(1);
  EXPECT_EQ(Col("rate", 10), "5.00");
  EXPECT_EQ(Col("trip", 10), "2.00");
  EXPECT_EQ(Col("total", 10), "7.00");
  EXPECT_EQ(Col("wts", 10), "0");
}

TEST_F(EngineMessages, WaitToStartLampReadsTheLowTwoBitsOfByteFour) {
  struct Case {
    uint8_t byte;
    const char* lamp;
  } cases[] = {{0xFD, "1"}, {0xFF, "0"}, {0x01, "1"}, {0x02, "0"}, {0x00, "0"}, {0x05, "1"}, {0xFE, "0"}};
  uint64_t t = 0;
  for (const Case& c : cases) {
    EngineValues v;
    v.shutdown_byte_4 = c.byte;
    peer.Change(t * kMs, v);
    t += 1000;
  }
  Start(static_cast<uint64_t>(t));
  p.Run(static_cast<int>(t / 15));
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(static_cast<int>(cases[i].byte));
    EXPECT_EQ(Col("wts", static_cast<int>((i * 1000 + 500) / 15)), cases[i].lamp);
  }
}

TEST(EngineMessageTimeOuts, TimeOutsWhileTheEngineIsSilentAlsoAcrossTheClockWrap) {
  for (uint32_t offset : {0u, 0xFFFFFFFFu - 1500u}) {
    SCOPED_TRACE(offset);
    RootPlayer q;
    EngineMessagePeer silent;
    EngineRoot r;
    silent.Silence(1000 * kMs, 2000 * kMs);
    for (const char* check : {"CXTimeoutCheckFuelEcon", "CXTimeoutCheckDM1", "CXTimeoutCheckTBShutdwn",
                              "CXTOutCheckSCRSrv2"})
      q.SetParameter(check, 1);
    q.SetParameter("CDDelayTimeoutFuelEcon", 300);
    q.SetParameter("CDDelayTimeoutDM1", 1500);
    q.SetParameter("CDDelayTimeoutTBShutdown", 1500);
    q.SetParameter("CDDlyTimeoutSCRInfo2", 1500);
    q.SetClockOffsetMs(offset);
    q.OnPowerUp([&](ctl_host::HostRuntime& rt) { silent.Start(rt.Can(), 1, 0, 3000 * kMs); });
    q.SetRoot(r.Make());
    q.Run(200);
    // Last fuel frame at 900 ms (read at 900 ms): more than 300 ms later from 1,215 ms; the next
    // frame of 2,000 ms is read at 2,010 ms.
    std::vector<int> fuel;
    for (int row = 0; row < q.table().Rows(); ++row)
      if (q.table().Value("to", row)[0] == '1') fuel.push_back(row);
    ASSERT_FALSE(fuel.empty());
    EXPECT_EQ(fuel.front(), 81);
    EXPECT_EQ(fuel.back(), 133);
    EXPECT_EQ(fuel.size(), 53u);
    // The once-a-second groups of 1 to 3 ms (read at 15 ms) are older than 1.5 s from 1,530 ms on.
    EXPECT_EQ(q.table().Column("to", 101, 2), "1000 1111");
    EXPECT_EQ(q.table().Column("to", 133, 2), "1111 0000");
    r.rx.reset();
  }
}

TEST_F(EngineMessages, NoReceptionForLongerThanHalfTheClockRangeIsATimeOut) {
  p.SetParameter("CXTimeoutCheckFuelEcon", 1);
  p.SetParameter("CDDelayTimeoutFuelEcon", 300);
  p.SetRoot(root.Make());  // no engine on the line
  p.Run(2);
  p.SetClockOffsetMs(0x80000000u + 1000u);
  p.Run(1);
  EXPECT_EQ(Col("to", 0, 3), "0000 0000 1000");
}

TEST_F(EngineMessages, Dm1LampsFlashWithTheirSourceAndStayOnWhenSteady) {
  EngineValues protect_and_amber;
  protect_and_amber.lamp[DM1_PROTECT] = 1;
  protect_and_amber.flash[DM1_PROTECT] = 1;  // fast
  protect_and_amber.lamp[DM1_AMBER] = 1;
  protect_and_amber.flash[DM1_AMBER] = 0;  // slow
  protect_and_amber.lamp[DM1_RED_STOP] = 1;
  protect_and_amber.flash[DM1_RED_STOP] = 0;
  peer.Change(0, protect_and_amber);
  EngineValues steady;
  steady.lamp[DM1_MALFUNCTION] = 1;
  steady.flash[DM1_MALFUNCTION] = 2;
  steady.lamp[DM1_RED_STOP] = 1;
  steady.flash[DM1_RED_STOP] = 3;
  peer.Change(3000 * kMs, steady);
  Start();
  p.Run(260);
  // The warning lamp flashes fast with the protect lamp's status (465 ms = 31 cycles per phase),
  // the stop lamp slowly (915 ms = 61 cycles), both starting dark with the first DM1 (read in
  // cycle 1): the timers count that cycle's 15 ms, so the first dark phase ends a cycle earlier.
  const std::vector<int> warning = Runs("warn", 1), stop = Runs("stop", 1);
  ASSERT_GE(warning.size(), 5u);
  EXPECT_EQ(std::vector<int>(warning.begin(), warning.begin() + 5), (std::vector<int>{30, 31, 31, 31, 31}));
  ASSERT_GE(stop.size(), 3u);
  EXPECT_EQ(std::vector<int>(stop.begin(), stop.begin() + 3), (std::vector<int>{60, 61, 61}));
  EXPECT_EQ(Col("warn", 1), "0");
  // Flash status 2 or 3 with the lamp on: steady from the first DM1 of 3 s.
  EXPECT_EQ(Col("warn", 202, 5), "1 1 1 1 1") << Table(202);
  EXPECT_EQ(Col("stop", 202, 5), "1 1 1 1 1");
  // The machine family that ignores the engine's warnings.
  p.SetParameter("CXTeskIgnoreDM1Warn", 1);
  p.Run(1);
  EXPECT_EQ(Col("warn", 260), "0");
  EXPECT_EQ(Col("stop", 260), "1");
}

TEST(Dm1Warning, FlashesAsTheFirstOfProtectMalfunctionAndAmberThatIsOn) {
  struct Case {
    kcg_int protect, amber, malfunction;
    kcg_int protect_flash, amber_flash, malfunction_flash;
    int first_lit;  // row of the first lit cycle; -1: never
  } cases[] = {
      {1, 1, 1, 1, 0, 0, 30},   // protect: fast
      {0, 1, 1, 1, 1, 0, 60},   // malfunction indicator: slow
      {0, 1, 0, 0, 1, 0, 30},   // amber alone: its own fast flash
      {1, 0, 0, 3, 0, 0, 0},    // no flash: steady
      {1, 0, 0, 2, 0, 0, 0},    // 2 reads as steady too
      {2, 2, 2, 0, 0, 0, -1},   // no field reads 1: dark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_lit);
    RootPlayer p;
    outC_opDM1Handler_privECU op;
    p.SetRoot({[&] { Load(&op, opDM1Handler_init_privECU, opDM1Handler_reset_privECU); },
               [&](RootPlayer& q) {
                 opDM1Handler_privECU(c.protect, c.amber, 0, c.malfunction, ReadReal_ms_QTX_Lib(), kcg_true,
                                      c.protect_flash, c.amber_flash, 3, c.malfunction_flash, &op);
                 q.Record("warn", op.warning_lamp != 0);
               }});
    p.Run(70);
    const std::vector<int> lit = p.table().RowsWhere("warn", "1");
    EXPECT_EQ(lit.empty() ? -1 : lit.front(), c.first_lit);
  }
}

TEST(EngineMessageTimeOuts, AGroupNeverReceivedTimesOutOnceTheTimeOutHasPassed) {
  RootPlayer p;
  outC_opFuelEconomyHandler_privECU op;
  p.SetParameter("CXTimeoutCheckFuelEcon", 1);
  p.SetParameter("CDDelayTimeoutFuelEcon", 300);
  p.SetRoot({[&] { Load(&op, opFuelEconomyHandler_init_privECU, opFuelEconomyHandler_reset_privECU); },
             [&](RootPlayer& q) {
               opFuelEconomyHandler_privECU(0, ReadReal_ms_QTX_Lib(), kcg_false, &op);
               q.Record("to", op.timeout != 0);
             }});
  p.Run(25);
  EXPECT_EQ(p.table().RowsWhere("to", "1").front(), 21);  // 315 ms after the first cycle
  // Without the check there is no time-out.
  p.SetParameter("CXTimeoutCheckFuelEcon", 0);
  p.Run(1);
  EXPECT_EQ(p.table().Value("to", 25), "0");
}

TEST(SendRate, PulsesEveryPeriodInWholeCycles) {
  struct Case {
    int period;
    bool enable;
    const char* pulses;  // rows with a pulse among the first 140
  } cases[] = {{1000, true, "65 131"}, {50, true, "2 5 8"}, {20, true, "0 1 2"}, {0, true, "0 1 2"},
               {1000, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    RootPlayer p;
    outC_opSendRate op;
    p.SetRoot({[&] { Load(&op, opSendRate_init, opSendRate_reset); },
               [&](RootPlayer& q) {
                 opSendRate(c.enable, c.period, &op);
                 q.Record("send", op.send != 0);
               }});
    p.Run(140);
    std::string rows;
    for (int r : p.table().RowsWhere("send", "1")) {
      if (rows.size() > 6) break;
      rows += (rows.empty() ? "" : " ") + std::to_string(r);
    }
    EXPECT_EQ(rows.substr(0, std::string(c.pulses).size()), c.pulses);
    if (c.period == 1000 && c.enable) {
      EXPECT_EQ(p.table().RowsWhere("send", "1").size(), 2u);  // every 66 cycles
    }
  }
}

}  // namespace
}  // namespace machine_test
