// The cyclic reader, its dispatch on PF.PS and the generic receivers.
#include <array>

#include "j1939/dispatch.h"
#include "j1939/receivers.h"

namespace {

constexpr uint32_t kPec13Identifier = 0x18EFFA00u;

enum Route : uint8_t {
  kNone = 0,
  kTsc1, kTpDataConnection, kTpDataBroadcast, kTpCmConnection, kTpCmBroadcast, kPec13, kEec2, kEec1,
  kDosingInfo, kInertial, kMachineData, kVxr3, kTireCond2, kScrServiceInfo2, kDpfControl, kTrf2, kAtdScr,
  kInletExhaust, kDm1, kTbaSpeed, kShutdown, kFuelConsumption, kEt1, kEflp, kFuelEconomy, kTireCondMulti, kEiec,
  kVep1, kTrf1, kWaterInFuel, kCpcConfig, kCpcStatus, kCpcData, kCpcGraphical, kYecack1, kYio, kZfcc, kZfhc,
  kZfetc8, kZfetc1, kZfetc2, kZfetc7, kZfetc9, kZfdev1, kZfdev2, kZfcst, kServiceAccess, kScrState,
  kDpfRegenState, kPgnRequest,
};

// One fixed look-up from the 16-bit key PF.PS to its route: no search through receivers. Two
// levels, PF to a page of 256 routes by PS, so that the table stays in a few cache lines: the PFs
// without a route share the empty page 0.
constexpr int kRoutePages = 12;

struct RouteTable {
  std::array<uint8_t, 256> page{};
  std::array<std::array<uint8_t, 256>, kRoutePages> routes{};
  int used_pages = 1;

  constexpr void Set(uint16_t key, Route r) {
    const int pf = key >> 8;
    if (page[pf] == 0) {
      // A table that needs more pages does not compile: the index below would be out of range.
      page[pf] = static_cast<uint8_t>(used_pages++);
    }
    routes[page[pf]][key & 0xFF] = r;
  }
  constexpr uint8_t At(uint16_t key) const { return routes[page[key >> 8]][key & 0xFF]; }
  constexpr RouteTable() {
    // A request (PF 0xEA) to any destination; keys of the table below take precedence.
    for (int ps = 0; ps < 256; ++ps) Set(static_cast<uint16_t>(0xEA00 | ps), kPgnRequest);
    Set(0x0000, kTsc1);
    Set(0xEB21, kTpDataConnection);
    Set(0xEBFF, kTpDataBroadcast);
    Set(0xEC21, kTpCmConnection);
    Set(0xECFF, kTpCmBroadcast);
    Set(0xEFFA, kPec13);
    Set(0xF003, kEec2);
    Set(0xF004, kEec1);
    Set(0xF023, kDosingInfo);
    Set(0xF02A, kInertial);
    Set(0xF02D, kInertial);
    Set(0xF301, kMachineData);
    Set(0xFC10, kVxr3);
    Set(0xFC42, kTireCond2);
    Set(0xFCBD, kScrServiceInfo2);
    Set(0xFD7C, kDpfControl);
    Set(0xFD95, kTrf2);
    Set(0xFE56, kAtdScr);
    Set(0xFE69, kInletExhaust);
    Set(0xFECA, kDm1);
    Set(0xFED5, kTbaSpeed);
    Set(0xFEE4, kShutdown);
    Set(0xFEE9, kFuelConsumption);
    Set(0xFEEE, kEt1);
    Set(0xFEEF, kEflp);
    Set(0xFEF2, kFuelEconomy);
    Set(0xFEF4, kTireCondMulti);
    Set(0xFEF6, kEiec);
    Set(0xFEF7, kVep1);
    Set(0xFEF8, kTrf1);
    Set(0xFEFF, kWaterInFuel);
    Set(0xFF00, kCpcConfig);
    Set(0xFF01, kCpcStatus);
    Set(0xFF02, kCpcData);
    Set(0xFF04, kCpcGraphical);
    Set(0xFF0C, kYecack1);
    Set(0xFF11, kYio);
    Set(0xFF1E, kZfcc);
    Set(0xFF40, kZfhc);
    Set(0xFF41, kZfetc8);
    Set(0xFF42, kZfetc1);
    Set(0xFF43, kZfetc2);
    Set(0xFF44, kZfetc7);
    Set(0xFF45, kZfetc9);
    Set(0xFF48, kZfdev1);
    Set(0xFF49, kZfdev2);
    Set(0xFF55, kZfcst);
    Set(0xFFF0, kServiceAccess);
    Set(0xFFF8, kScrState);
    Set(0xFFFA, kDpfRegenState);
  }
};

constexpr RouteTable kRoutes;
static_assert(kRoutes.used_pages == kRoutePages, "kRoutePages is the number of PFs with a route, plus one");

using Unpacker = void (*)(uint32_t, const can_message_t *);
using Handler = void (*)(outC_opReadBuffer *, uint8_t, uint32_t, const can_message_t *);

// A route whose frame goes straight to one unpacker.
template <Unpacker U>
void Direct(outC_opReadBuffer *, uint8_t, uint32_t identifier, const can_message_t *frame) {
  U(identifier, frame);
}

void Ignore(outC_opReadBuffer *, uint8_t, uint32_t, const can_message_t *) {}

void TpCmBroadcast(outC_opReadBuffer *outC, uint8_t, uint32_t identifier, const can_message_t *frame) {
  Unpack_TPCM(&outC->bam, identifier, frame);
}

void TpCmConnection(outC_opReadBuffer *outC, uint8_t line, uint32_t identifier, const can_message_t *frame) {
  if (Unpack_TPCM(&outC->connection, identifier, frame) == 0) Send_TPCM_CTS(&outC->connection, line);
}

void TpDataBroadcast(outC_opReadBuffer *outC, uint8_t line, uint32_t identifier, const can_message_t *frame) {
  SelectReceiverMP(&outC->bam, line, identifier, frame);
}

void TpDataConnection(outC_opReadBuffer *outC, uint8_t line, uint32_t identifier, const can_message_t *frame) {
  SelectReceiverMP(&outC->connection, line, identifier, frame);
}

void Pec13(outC_opReadBuffer *, uint8_t, uint32_t identifier, const can_message_t *frame) {
  if (identifier == kPec13Identifier) UnpackPEC13(identifier, frame);
}

void TireCondMulti(outC_opReadBuffer *, uint8_t line, uint32_t identifier, const can_message_t *frame) {
  UnpackTireCond1Multi(identifier, frame, line);
}

// Every route's handler: one indirect call per frame, whatever the route.
constexpr std::array<Handler, kPgnRequest + 1> MakeHandlers() {
  std::array<Handler, kPgnRequest + 1> h{};
  h[kNone] = Ignore;
  h[kTsc1] = Direct<UnpackTSC1>;
  h[kTpDataConnection] = TpDataConnection;
  h[kTpDataBroadcast] = TpDataBroadcast;
  h[kTpCmConnection] = TpCmConnection;
  h[kTpCmBroadcast] = TpCmBroadcast;
  h[kPec13] = Pec13;
  h[kEec2] = Direct<UnpackEEC2>;
  h[kEec1] = Direct<UnpackEEC1>;
  h[kDosingInfo] = Direct<UnpackTBSCR_DosingSystemInfo>;
  h[kInertial] = Direct<opRcvInertSens_Unpack>;
  h[kMachineData] = Direct<UnpackMachinData>;
  h[kVxr3] = Direct<UnpackVXR3ExecCMD>;
  h[kTireCond2] = Direct<UnpackTireCond2>;
  h[kScrServiceInfo2] = Direct<UnpackSCRSrvInfo2>;
  h[kDpfControl] = Direct<UnpackDPF_CNTRL>;
  h[kTrf2] = Direct<UnpackTRF2>;
  h[kAtdScr] = Direct<UnpackATD_SCR>;
  h[kInletExhaust] = Direct<UnpackINLET_EXHAUST>;
  h[kDm1] = Direct<UnpackDM1>;
  h[kTbaSpeed] = Direct<UnpackTBASPD>;
  h[kShutdown] = Direct<UnpackTBShutdown>;
  h[kFuelConsumption] = Direct<UnpackFUEL_CONSUMPTION>;
  h[kEt1] = Direct<UnpackET1>;
  h[kEflp] = Direct<UnpackEFLP>;
  h[kFuelEconomy] = Direct<UnpackFUEL_ECONOMY>;
  h[kTireCondMulti] = TireCondMulti;
  h[kEiec] = Direct<UnpackINLET_EXT_COND>;
  h[kVep1] = Direct<UnpackVEP1>;
  h[kTrf1] = Direct<UnpackTRF1>;
  h[kWaterInFuel] = Direct<UnpackWifInd>;
  h[kCpcConfig] = Direct<UnpackCPCSystemConfig>;
  h[kCpcStatus] = Direct<UnpackCPCSystemStatus>;
  h[kCpcData] = Direct<UnpackCPCSystemData>;
  h[kCpcGraphical] = Direct<UnpackCPCGraphical>;
  h[kYecack1] = Direct<UnpackYECACK1>;
  h[kYio] = Direct<UnpackYIO>;
  h[kZfcc] = Direct<UnpackZFCC>;
  h[kZfhc] = Direct<UnpackZFHC>;
  h[kZfetc8] = Direct<UnpackZFETC8>;
  h[kZfetc1] = Direct<UnpackZFETC1>;
  h[kZfetc2] = Direct<UnpackZFETC2>;
  h[kZfetc7] = Direct<UnpackZFETC7>;
  h[kZfetc9] = Direct<UnpackZFETC9>;
  h[kZfdev1] = Direct<UnpackZFDEV1>;
  h[kZfdev2] = Direct<UnpackZFDEV2>;
  h[kZfcst] = Direct<UnpackZFCST>;
  h[kServiceAccess] = Direct<UnpackSA>;
  h[kScrState] = Direct<UnpackTBSCR_State>;
  h[kDpfRegenState] = Direct<UnpackEngDPFRegenState>;
  h[kPgnRequest] = Direct<UnpackPGNReq>;
  return h;
}

constexpr std::array<Handler, kPgnRequest + 1> kHandlers = MakeHandlers();

// Every received-flag setter of the library, single or multi-instance.
constexpr void (*kFlagSetters[])(kcg_bool) = {
    setET1_Rcvd, setEEC1_Rcvd, setEEC2_Rcvd, setYIO_Rcvd, setEFLP_Rcvd, setEIEC_Rcvd, setINLET_EXHAUST_Rcvd,
    setPEC13_Rcvd, setTBShutdown_Rcvd, setYECACK1_Rcvd, setTBASPD_Rcvd, setDPF_CNTRL_Rcvd, setSCRSrvInfo2_Rcvd,
    setFUEL_CONSUMPTION_Rcvd, setFUEL_ECONOMY_Rcvd, setATD_SCR_Rcvd, setVEP1_Rcvd, setWifInd_Rcvd,
    setTBSCR_State_Rcvd, setTBSCR_DosingSystemInfo_Rcvd, setEngDPFRegenState_Rcvd, setTireCond2_Rcvd,
    setCPCSystemConfig_Rcvd, setCPCSystemStatus_Rcvd, setCPCSystemData_Rcvd, setCPCGraphical_Rcvd,
    setTireCond1_Rcvd, setSA_Rcvd, setMachinData_Rcvd, setVXR3ExecCMD_Rcvd, setPGNReq_Rcvd, setDM1_Rcvd,
    setTransmission_Rcvd, setAMessage_Rcvd, setTireCondMulti_Rcvd, opRcvInertSens_set_Rcvd,
};

// Keys some generic receiver was ever registered for: most frames need no walk of the list.
uint64_t g_generic_keys[65536 / 64];

bool MayHaveGenericReceiver(uint16_t key) { return (g_generic_keys[key / 64] >> (key % 64) & 1u) != 0; }

}  // namespace

extern "C" {

void ResetRcvdFlags(void) {
  for (auto set : kFlagSetters) set(kcg_false);
}

void SelectReceiver(outC_opReadBuffer *outC, uint8_t line, uint32_t identifier, const can_message_t *frame) {
  const uint16_t key = J1939Key(identifier);
  const uint8_t route = kRoutes.At(key);
  if (route != kNone) kHandlers[route](outC, line, identifier, frame);
  if (MayHaveGenericReceiver(key)) Unpack_AMessage(identifier, frame);
}

void opReadBuffer_reset(outC_opReadBuffer *outC) {
  outC->done = kcg_false;
  outC->count = 0;
  InitMultiPacket(&outC->bam);
  InitMultiPacket(&outC->connection);
}

void opReadBuffer_init(outC_opReadBuffer *outC) { opReadBuffer_reset(outC); }

void opReadBuffer(kcg_int line, kcg_int max_frames, outC_opReadBuffer *outC) {
  if (line < 1 || line > 4) {
    outC->count = -1;
    return;
  }
  ResetRcvdFlags();
  kcg_int count = 0;
  while (count < max_frames) {
    kcg_int status = 0;
    uint32_t identifier = 0;
    can_message_t frame{};
    raroda_can_receive(0, static_cast<uint8_t>(line), &status, &identifier, &frame.length, frame.data);
    if (status == 0) break;
    SelectReceiver(outC, static_cast<uint8_t>(line), identifier, &frame);
    ++count;
  }
  outC->count = count;
  outC->done = kcg_true;
}

// ---- generic receivers ----

outC_opRcvMessage *__pRcvMessage = nullptr;

void opRcvMessage_reset(outC_opRcvMessage *outC) {
  outC->priority = 0;
  outC->source_address = 0;
  for (kcg_int &b : outC->data) b = 0;
  outC->received = kcg_false;
}

void opRcvMessage_init(outC_opRcvMessage *outC) {
  outC->registered = kcg_false;
  // A context already listed keeps its place and its successors: nothing unlinks a list entry.
  bool listed = false;
  for (outC_opRcvMessage *r = __pRcvMessage; r != nullptr && !listed; r = r->next) listed = r == outC;
  if (!listed) outC->next = nullptr;
  outC->key = -1;
  opRcvMessage_reset(outC);
}

void opRcvMessage(kcg_bool, kcg_int key, outC_opRcvMessage *outC) {
  if (outC->registered) return;
  outC->key = key;
  outC->registered = kcg_true;
  if (key >= 0 && key <= 0xFFFF) g_generic_keys[key / 64] |= uint64_t{1} << (key % 64);
  outC_opRcvMessage **tail = &__pRcvMessage;
  for (; *tail != nullptr; tail = &(*tail)->next) {
    // A second receiver of a key stays unlisted; so does a context already in the list.
    if ((*tail)->key == key || *tail == outC) return;
  }
  outC->next = nullptr;
  *tail = outC;
}

void Unpack_AMessage(uint32_t identifier, const can_message_t *frame) {
  const kcg_int key = J1939Key(identifier);
  if (!MayHaveGenericReceiver(static_cast<uint16_t>(key))) return;
  for (outC_opRcvMessage *r = __pRcvMessage; r != nullptr; r = r->next) {
    if (r->key != key) continue;
    r->priority = J1939Priority(identifier);
    r->source_address = J1939SourceAddress(identifier);
    for (int i = 0; i < 8; ++i) r->data[i] = frame->data[i];
    r->received = kcg_true;
    return;
  }
}

void setAMessage_Rcvd(kcg_bool flag) {
  for (outC_opRcvMessage *r = __pRcvMessage; r != nullptr; r = r->next) r->received = flag;
}

}  // extern "C"
