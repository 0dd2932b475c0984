// The cyclic reader, its dispatch on PF.PS and the generic receivers.
#include <array>

#include "frame_fields.h"
#include "routes.h"
#include "j1939/dispatch.h"
#include "j1939/receivers.h"

namespace {

constexpr uint32_t kPec13Identifier = 0x18EFFA00u;

// Every handler takes what SelectReceiver takes (routes.h). The unpackers of the other files are
// called by name from a short handler that passes identifier and frame on: the test program's
// recorder sits in front of the DM1 and transmission unpackers by their names.
using Handler = j1939_routes::Route;

template <void (*Unpack)(uint32_t, const can_message_t *)>
void To(outC_opReadBuffer *, uint8_t, uint32_t identifier, const can_message_t *frame) {
  Unpack(identifier, frame);
}

void TpCmBroadcast(outC_opReadBuffer *reader, uint8_t, uint32_t identifier, const can_message_t *frame) {
  Unpack_TPCM(&reader->bam, identifier, frame);
}

void TpCmConnection(outC_opReadBuffer *reader, uint8_t line, uint32_t identifier, const can_message_t *frame) {
  if (Unpack_TPCM(&reader->connection, identifier, frame) == 0) Send_TPCM_CTS(&reader->connection, line);
}

void TpDataBroadcast(outC_opReadBuffer *reader, uint8_t line, uint32_t identifier, const can_message_t *frame) {
  SelectReceiverMP(&reader->bam, line, identifier, frame);
}

void TpDataConnection(outC_opReadBuffer *reader, uint8_t line, uint32_t identifier, const can_message_t *frame) {
  SelectReceiverMP(&reader->connection, line, identifier, frame);
}

void Pec13(outC_opReadBuffer *reader, uint8_t line, uint32_t identifier, const can_message_t *frame) {
  if (identifier == kPec13Identifier) j1939_routes::UnpackPEC13(reader, line, identifier, frame);
}

void TireCondMulti(outC_opReadBuffer *, uint8_t line, uint32_t identifier, const can_message_t *frame) {
  UnpackTireCond1Multi(identifier, frame, line);
}

// A key nothing is routed to.
void Ignore(outC_opReadBuffer *, uint8_t, uint32_t, const can_message_t *) {}

// One fixed look-up from the 16-bit key PF.PS straight to its handler: no search through
// receivers, no route number in between, and no test on the way (a key without a receiver leads
// to Ignore). Two levels, PF to a page of 256 handlers by PS, so that the table stays small: the
// PFs without a fixed handler share the page 0.
constexpr int kHandlerPages = 12;

struct HandlerTable {
  std::array<uint8_t, 256> page{};
  std::array<std::array<Handler, 256>, kHandlerPages> handlers{};
  int used_pages = 1;

  constexpr void Set(uint16_t key, Handler h) {
    const int pf = key >> 8;
    if (page[pf] == 0) {
      // A table that needs more pages does not compile: the index below would be out of range.
      page[pf] = static_cast<uint8_t>(used_pages++);
    }
    handlers[page[pf]][key & 0xFF] = h;
  }
  constexpr Handler At(uint16_t key) const { return handlers[page[key >> 8]][key & 0xFF]; }
  constexpr HandlerTable() {
    for (auto &p : handlers) {
      for (Handler &h : p) h = Ignore;
    }
    // A request (PF 0xEA) to any destination; keys of the table below take precedence.
    for (int ps = 0; ps < 256; ++ps) Set(static_cast<uint16_t>(0xEA00 | ps), To<UnpackPGNReq>);
    Set(0x0000, To<UnpackTSC1>);
    Set(0xEB21, TpDataConnection);
    Set(0xEBFF, TpDataBroadcast);
    Set(0xEC21, TpCmConnection);
    Set(0xECFF, TpCmBroadcast);
    Set(0xEFFA, Pec13);
    Set(0xF003, j1939_routes::UnpackEEC2);
    Set(0xF004, j1939_routes::UnpackEEC1);
    Set(0xF023, j1939_routes::UnpackTBSCR_DosingSystemInfo);
    Set(0xF02A, To<opRcvInertSens_Unpack>);
    Set(0xF02D, To<opRcvInertSens_Unpack>);
    Set(0xF301, To<UnpackMachinData>);
    Set(0xFC10, To<UnpackVXR3ExecCMD>);
    Set(0xFC42, j1939_routes::UnpackTireCond2);
    Set(0xFCBD, j1939_routes::UnpackSCRSrvInfo2);
    Set(0xFD7C, j1939_routes::UnpackDPF_CNTRL);
    Set(0xFD95, To<UnpackTRF2>);
    Set(0xFE56, j1939_routes::UnpackATD_SCR);
    Set(0xFE69, j1939_routes::UnpackINLET_EXHAUST);
    Set(0xFECA, To<UnpackDM1>);
    Set(0xFED5, j1939_routes::UnpackTBASPD);
    Set(0xFEE4, j1939_routes::UnpackTBShutdown);
    Set(0xFEE9, j1939_routes::UnpackFUEL_CONSUMPTION);
    Set(0xFEEE, j1939_routes::UnpackET1);
    Set(0xFEEF, j1939_routes::UnpackEFLP);
    Set(0xFEF2, j1939_routes::UnpackFUEL_ECONOMY);
    Set(0xFEF4, TireCondMulti);
    Set(0xFEF6, j1939_routes::UnpackINLET_EXT_COND);
    Set(0xFEF7, j1939_routes::UnpackVEP1);
    Set(0xFEF8, To<UnpackTRF1>);
    Set(0xFEFF, j1939_routes::UnpackWifInd);
    Set(0xFF00, j1939_routes::UnpackCPCSystemConfig);
    Set(0xFF01, j1939_routes::UnpackCPCSystemStatus);
    Set(0xFF02, j1939_routes::UnpackCPCSystemData);
    Set(0xFF04, j1939_routes::UnpackCPCGraphical);
    Set(0xFF0C, j1939_routes::UnpackYECACK1);
    Set(0xFF11, j1939_routes::UnpackYIO);
    Set(0xFF1E, To<UnpackZFCC>);
    Set(0xFF40, To<UnpackZFHC>);
    Set(0xFF41, To<UnpackZFETC8>);
    Set(0xFF42, To<UnpackZFETC1>);
    Set(0xFF43, To<UnpackZFETC2>);
    Set(0xFF44, To<UnpackZFETC7>);
    Set(0xFF45, To<UnpackZFETC9>);
    Set(0xFF48, To<UnpackZFDEV1>);
    Set(0xFF49, To<UnpackZFDEV2>);
    Set(0xFF55, To<UnpackZFCST>);
    Set(0xFFF0, j1939_routes::UnpackSA);
    Set(0xFFF8, j1939_routes::UnpackTBSCR_State);
    Set(0xFFFA, j1939_routes::UnpackEngDPFRegenState);
  }
};

// The fixed routes.
constexpr HandlerTable kHandlers;
static_assert(kHandlers.used_pages == kHandlerPages, "kHandlerPages is the number of PFs with a handler, plus one");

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

// The generic receivers' walk: the first listed context with the frame's key takes it.
void OfferToGenericReceivers(uint32_t identifier, const can_message_t *frame) {
  const kcg_int key = J1939Key(identifier);
  for (outC_opRcvMessage *r = __pRcvMessage; r != nullptr; r = r->next) {
    if (r->key != key) continue;
    r->priority = J1939Priority(identifier);
    r->source_address = J1939SourceAddress(identifier);
    j1939_fields::WordToInts(j1939_fields::Word(frame->data), r->data);
    r->received = kcg_true;
    return;
  }
}

// A key that a generic receiver may take as well: its fixed route first, then the generic
// receivers. The keys of the shared page 0 that come here through another PF's registration are
// sorted out by the walk's key comparison.
void WithGenericReceivers(outC_opReadBuffer *reader, uint8_t line, uint32_t identifier, const can_message_t *frame) {
  kHandlers.At(J1939Key(identifier))(reader, line, identifier, frame);
  OfferToGenericReceivers(identifier, frame);
}

// The routes the dispatch takes: the fixed ones (filled in at compile time, no start-up copy), and
// every key a generic receiver registers for led to WithGenericReceivers, so that the dispatch of
// every frame is two loads and one jump. The pages stay as built: a generic receiver's key on a PF
// without a page of its own reroutes that PS of every such PF.
std::array<std::array<Handler, 256>, kHandlerPages> g_routes = kHandlers.handlers;

// The page of each PF, as an address.
constexpr std::array<Handler *, 256> PagesByPf() {
  std::array<Handler *, 256> pages{};
  for (int pf = 0; pf < 256; ++pf) pages[pf] = &g_routes[kHandlers.page[pf]][0];
  return pages;
}
constexpr std::array<Handler *, 256> kPageOfPf = PagesByPf();

void Reroute(uint16_t key, Handler h) { kPageOfPf[key >> 8][key & 0xFF] = h; }

}  // namespace

extern "C" {

void ResetRcvdFlags(void) {
  for (auto set : kFlagSetters) set(kcg_false);
}

void SelectReceiver(outC_opReadBuffer *outC, uint8_t line, uint32_t identifier, const can_message_t *frame) {
  kPageOfPf[(identifier >> 16) & 0xFF][(identifier >> 8) & 0xFF](outC, line, identifier, frame);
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

J1939_LINK outC_opRcvMessage *__pRcvMessage = nullptr;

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
  if (key >= 0 && key <= 0xFFFF) {
    g_generic_keys[key / 64] |= uint64_t{1} << (key % 64);
    // A key without a fixed route (every key of the shared page 0) goes to the walk alone.
    const bool fixed = kHandlers.At(static_cast<uint16_t>(key)) != Ignore;
    Reroute(static_cast<uint16_t>(key), fixed ? WithGenericReceivers : To<OfferToGenericReceivers>);
  }
  outC_opRcvMessage **tail = &__pRcvMessage;
  for (; *tail != nullptr; tail = &(*tail)->next) {
    // A second receiver of a key stays unlisted; so does a context already in the list.
    if ((*tail)->key == key || *tail == outC) return;
  }
  outC->next = nullptr;
  *tail = outC;
}

void Unpack_AMessage(uint32_t identifier, const can_message_t *frame) {
  if (MayHaveGenericReceiver(J1939Key(identifier))) OfferToGenericReceivers(identifier, frame);
}

void setAMessage_Rcvd(kcg_bool flag) {
  for (outC_opRcvMessage *r = __pRcvMessage; r != nullptr; r = r->next) r->received = flag;
}

}  // extern "C"
