// The cyclic reader's dispatch: 200 frames of a realistic mix (every key of the table, transport
// transfers, unknown keys, four generic receivers) per cycle, through opReadBuffer and, beside
// it, the same frames dispatched by a linear scan over the same registrations. Reported in ns per
// frame; the ratio of the two dispatch figures is the look-up's gain.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "all_receivers.h"
#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "peers.h"

namespace {

using ctl_host::CanFrame;

constexpr int kFrames = 200;

struct Environment {
  Environment() {
    rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
    rt->Bind(sc_app_init);
    rt->SetRecording(false);
    rt->Can().SetSentLog(false);
    rx = std::make_unique<j1939_testing::AllReceivers>();
    rx->Cycle(1);  // the generic receivers register
    frames = j1939_testing::CycleMix(kFrames);
  }
  void Load() {
    for (const CanFrame& f : frames) rt->Can().Push(1, f);
  }
  ctl_host::TempDir dir;
  std::unique_ptr<ctl_host::HostRuntime> rt;
  std::unique_ptr<j1939_testing::AllReceivers> rx;
  std::vector<CanFrame> frames;
};

// The reference: the table as a list of (key, unpacker), searched front to back for each frame.
struct Registration {
  uint16_t key;
  void (*unpack)(outC_opReadBuffer*, uint8_t, uint32_t, const can_message_t*);
};

template <void (*F)(uint32_t, const can_message_t*)>
void Plain(outC_opReadBuffer*, uint8_t, uint32_t id, const can_message_t* m) {
  F(id, m);
}

const std::vector<Registration>& Registrations() {
  static const std::vector<Registration> list = {
      {0x0000, Plain<UnpackTSC1>},
      {0xEB21, [](outC_opReadBuffer* r, uint8_t l, uint32_t id, const can_message_t* m) { SelectReceiverMP(&r->connection, l, id, m); }},
      {0xEBFF, [](outC_opReadBuffer* r, uint8_t l, uint32_t id, const can_message_t* m) { SelectReceiverMP(&r->bam, l, id, m); }},
      {0xEC21, [](outC_opReadBuffer* r, uint8_t l, uint32_t id, const can_message_t* m) {
         if (Unpack_TPCM(&r->connection, id, m) == 0) Send_TPCM_CTS(&r->connection, l);
       }},
      {0xECFF, [](outC_opReadBuffer* r, uint8_t, uint32_t id, const can_message_t* m) { Unpack_TPCM(&r->bam, id, m); }},
      {0xEFFA, [](outC_opReadBuffer*, uint8_t, uint32_t id, const can_message_t* m) {
         if (id == 0x18EFFA00u) UnpackPEC13(id, m);
       }},
      {0xF003, Plain<UnpackEEC2>}, {0xF004, Plain<UnpackEEC1>}, {0xF023, Plain<UnpackTBSCR_DosingSystemInfo>},
      {0xF02A, Plain<opRcvInertSens_Unpack>}, {0xF02D, Plain<opRcvInertSens_Unpack>},
      {0xF301, Plain<UnpackMachinData>}, {0xFC10, Plain<UnpackVXR3ExecCMD>}, {0xFC42, Plain<UnpackTireCond2>},
      {0xFCBD, Plain<UnpackSCRSrvInfo2>}, {0xFD7C, Plain<UnpackDPF_CNTRL>}, {0xFD95, Plain<UnpackTRF2>},
      {0xFE56, Plain<UnpackATD_SCR>}, {0xFE69, Plain<UnpackINLET_EXHAUST>}, {0xFECA, Plain<UnpackDM1>},
      {0xFED5, Plain<UnpackTBASPD>}, {0xFEE4, Plain<UnpackTBShutdown>}, {0xFEE9, Plain<UnpackFUEL_CONSUMPTION>},
      {0xFEEE, Plain<UnpackET1>}, {0xFEEF, Plain<UnpackEFLP>}, {0xFEF2, Plain<UnpackFUEL_ECONOMY>},
      {0xFEF4, [](outC_opReadBuffer*, uint8_t l, uint32_t id, const can_message_t* m) { UnpackTireCond1Multi(id, m, l); }},
      {0xFEF6, Plain<UnpackINLET_EXT_COND>}, {0xFEF7, Plain<UnpackVEP1>}, {0xFEF8, Plain<UnpackTRF1>},
      {0xFEFF, Plain<UnpackWifInd>}, {0xFF00, Plain<UnpackCPCSystemConfig>}, {0xFF01, Plain<UnpackCPCSystemStatus>},
      {0xFF02, Plain<UnpackCPCSystemData>}, {0xFF04, Plain<UnpackCPCGraphical>}, {0xFF0C, Plain<UnpackYECACK1>},
      {0xFF11, Plain<UnpackYIO>}, {0xFF1E, Plain<UnpackZFCC>}, {0xFF40, Plain<UnpackZFHC>},
      {0xFF41, Plain<UnpackZFETC8>}, {0xFF42, Plain<UnpackZFETC1>}, {0xFF43, Plain<UnpackZFETC2>},
      {0xFF44, Plain<UnpackZFETC7>}, {0xFF45, Plain<UnpackZFETC9>}, {0xFF48, Plain<UnpackZFDEV1>},
      {0xFF49, Plain<UnpackZFDEV2>}, {0xFF55, Plain<UnpackZFCST>}, {0xFFF0, Plain<UnpackSA>},
      {0xFFF8, Plain<UnpackTBSCR_State>}, {0xFFFA, Plain<UnpackEngDPFRegenState>},
  };
  return list;
}

void LinearSelect(outC_opReadBuffer* reader, uint8_t line, uint32_t id, const can_message_t* m) {
  const uint16_t key = J1939Key(id);
  bool matched = false;
  for (const Registration& r : Registrations()) {
    if (r.key == key) {
      r.unpack(reader, line, id, m);
      matched = true;
      break;
    }
  }
  if (!matched && (key >> 8) == 0xEA) UnpackPGNReq(id, m);
  Unpack_AMessage(id, m);
}

// Frames as the reader hands them on: data padded to eight bytes.
std::vector<std::pair<uint32_t, can_message_t>> Received(const std::vector<CanFrame>& frames) {
  std::vector<std::pair<uint32_t, can_message_t>> out;
  for (const CanFrame& f : frames) out.push_back({f.id, f.message});
  return out;
}

void Report(benchmark::State& state) {
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole cycle: 200 frames from the line through opReadBuffer.
void BM_OpReadBuffer(benchmark::State& state) {
  Environment env;
  for (auto _ : state) {
    env.Load();  // the run-time's side, the same in both: 200 frames onto the line
    opReadBuffer(1, kFrames, &env.rx->reader);
  }
  Report(state);
}
BENCHMARK(BM_OpReadBuffer);

// The same cycle with the linear scan in place of the look-up.
void BM_ReadWithLinearScan(benchmark::State& state) {
  Environment env;
  for (auto _ : state) {
    env.Load();
    ResetRcvdFlags();
    for (int i = 0; i < kFrames; ++i) {
      kcg_int status = 0;
      uint32_t id = 0;
      can_message_t m{};
      raroda_can_receive(0, 1, &status, &id, &m.length, m.data);
      if (status == 0) break;
      LinearSelect(&env.rx->reader, 1, id, &m);
    }
  }
  Report(state);
}
BENCHMARK(BM_ReadWithLinearScan);

// Dispatch alone, frames already read: the look-up ...
void BM_DispatchLookup(benchmark::State& state) {
  Environment env;
  const auto frames = Received(env.frames);
  for (auto _ : state) {
    for (const auto& f : frames) SelectReceiver(&env.rx->reader, 1, f.first, &f.second);
  }
  Report(state);
}
BENCHMARK(BM_DispatchLookup);

// ... and the linear scan over the same registrations.
void BM_DispatchLinearScan(benchmark::State& state) {
  Environment env;
  const auto frames = Received(env.frames);
  for (auto _ : state) {
    for (const auto& f : frames) LinearSelect(&env.rx->reader, 1, f.first, &f.second);
  }
  Report(state);
}
BENCHMARK(BM_DispatchLinearScan);

}  // namespace

BENCHMARK_MAIN();
