// ISO-TP transport: single, first, consecutive and flow-control frames with block size,
// separation time and wait frames, timed in task periods.
#include "uds/isotp.h"

#include <algorithm>
#include <cstring>

extern "C" {

// The one outgoing frame slot. The Send functions fill it and TP_ubXmtByPolling hands it out once;
// rub_CanLen marks whether a frame is waiting, 0 meaning none.
uint8_t ruba_CanData[8];
uint8_t rub_CanLen = 0;
uint8_t rub_BlockSize = 0, rub_Sequence = 0, rub_SepTime = 0, rub_TesterAdr = 0, rub_StoreSTminBS = 0,
        rub_NoOfWaits = 0, rub_IdentType = 0;
// Sending and receiving share these, so the transport handles one message at a time. ruw_TpLen is
// its total length, ruw_Index the bytes already sent or stored, and ruw_TpTimer the time left
// before TP_vTask acts on the state.
uint16_t ruw_TpLen = 0, ruw_Index = 0, ruw_TpTimer = 0;
t_TP_Parameters Pars = {nullptr, nullptr, nullptr, nullptr};
// The application's view of a message, kept apart from re_TpState, which follows the single
// frames. While it is TP_APP_RECEIVED, new single and first frames are refused, so the stored
// message stays whole until it is fetched or cancelled.
t_TP_APP_STATE re_AppState = TP_APP_NONE;
// Frames of the peer the transport took: a response's single, first and consecutive frames and the
// flow control to a request.
uint32_t rul_RxProgress = 0;
t_TP_STATE re_TpState = TP_IDLE;
// Borrowed from the caller of TP_ubApplDataReq and read again for each frame, so that buffer must
// stay valid and unchanged until the transmission ends.
const uint8_t *rpub_TxBuf = nullptr;

}  // extern "C"

namespace {

constexpr uint8_t kSingle = 0, kFirst = 1, kConsecutive = 2, kFlowControl = 3;
constexpr uint8_t kFcOverflow = 0x32;

bool Configured() { return Pars.cfg != nullptr && Pars.addressing != nullptr && Pars.ext != nullptr && Pars.standard != nullptr; }

// 1 when every frame starts with an address byte.
int AddressBytes() {
  const int32_t mode = Pars.addressing->mode;
  // The range test leans on the numeric order of the address modes: a mode added between these two
  // would be taken to carry an address byte.
  return mode >= TP_ADDR_EXTENDED_11 && mode <= TP_ADDR_MIXED_11 ? 1 : 0;
}

// A configured cycle of 0 counts as 1 ms; otherwise TP_vTask would subtract nothing and a running
// timer would never expire.
uint16_t Period() { return Pars.cfg->normal_cycle_ms != 0 ? Pars.cfg->normal_cycle_ms : 1; }

// Starts a frame: the address byte where the mode has one; returns the index of the PCI byte.
int BeginFrame() {
  std::memset(ruba_CanData, 0, sizeof ruba_CanData);
  switch (Pars.addressing->mode) {
    case TP_ADDR_EXTENDED_11:
      ruba_CanData[0] = rub_TesterAdr;
      return 1;
    case TP_ADDR_MIXED_29:
    case TP_ADDR_MIXED_11:
      ruba_CanData[0] = Pars.addressing->address_extension;
      return 1;
    default:
      return 0;
  }
}

// The count includes the address and PCI bytes. A 3-byte single frame in normal addressing comes
// with used = 4: with padding, bytes 4 to 7 are filled and the length becomes 8, without it the
// length stays 4.
void EndFrame(int used, bool always_full) {
  if (always_full || Pars.cfg->padding_on != 0) {
    std::fill(ruba_CanData + used, ruba_CanData + 8, Pars.cfg->padding_byte);
    used = 8;
  }
  rub_CanLen = static_cast<uint8_t>(used);
}

// Turns the separation time byte of a flow control into milliseconds: up to 0x7F it counts
// directly, so 0x14 gives 20. Reserved values get the slowest pace, 127 ms.
uint8_t SeparationMs(uint8_t raw) {
  if (raw < 0x80) return raw;
  if (raw >= 0xF1 && raw <= 0xF9) return 1;  // 100 to 900 µs: the task cannot go below 1 ms
  return 127;
}

void Idle() { SET_TP_NEW(0, TP_IDLE); }

void SendSingle() {
  const int a = BeginFrame();
  ruba_CanData[a] = static_cast<uint8_t>(ruw_TpLen & 0x0F);
  std::memcpy(ruba_CanData + a + 1, rpub_TxBuf, ruw_TpLen);
  EndFrame(a + 1 + ruw_TpLen, false);
  // The frame only waits in the slot here. If TP_vCanDataCon does not report it sent before this
  // timer runs out, TP_vTask ends the transmission.
  SET_TP_NEW(Pars.cfg->confirmation_timeout_ms, TP_WAIT_TX_CON);
}

void SendFirst() {
  rub_Sequence = 0;
  rub_NoOfWaits = 0;
  const int a = BeginFrame();
  // The 12-bit length is split over two bytes: 300 is 0x12C and goes out as 0x11 0x2C. Six data
  // bytes follow, or five after an address byte, and ruw_Index starts behind them.
  ruba_CanData[a] = static_cast<uint8_t>(0x10 | (ruw_TpLen >> 8));
  ruba_CanData[a + 1] = static_cast<uint8_t>(ruw_TpLen & 0xFF);
  std::memcpy(ruba_CanData + a + 2, rpub_TxBuf, static_cast<size_t>(6 - a));
  ruw_Index = static_cast<uint16_t>(6 - a);
  EndFrame(8, true);
  // Zero makes ReceiveFlowControl take the block size and separation time from the next flow
  // control instead of reusing those of an earlier message.
  rub_StoreSTminBS = 0;
  SET_TP_NEW(Pars.cfg->confirmation_timeout_ms, TP_WAIT_TX_CON);
}

void SendConsecutive() {
  // Raised before use, so the first consecutive frame carries 1; only the low four bits are sent,
  // and 15 is followed by 0. In normal addressing, 20 bytes go out as 6, 7 and 7.
  ++rub_Sequence;
  const int a = BeginFrame();
  ruba_CanData[a] = static_cast<uint8_t>(0x20 | (rub_Sequence & 0x0F));
  const int n = std::min<int>(ruw_TpLen - ruw_Index, 7 - a);
  std::memcpy(ruba_CanData + a + 1, rpub_TxBuf + ruw_Index, static_cast<size_t>(n));
  ruw_Index = static_cast<uint16_t>(ruw_Index + n);
  EndFrame(a + 1 + n, false);
  SET_TP_NEW(Pars.cfg->confirmation_timeout_ms, TP_WAIT_TX_CON);
}

void SendFlowControl() {
  const int a = BeginFrame();
  // A message longer than the receive buffer is answered with the overflow status; TP_vCanDataCon
  // drops the reception once this frame is confirmed.
  ruba_CanData[a] = ruw_TpLen > Pars.cfg->rx_capacity ? kFcOverflow : 0x30;
  ruba_CanData[a + 1] = Pars.cfg->block_size;
  ruba_CanData[a + 2] = Pars.cfg->separation_time_ms;
  EndFrame(a + 3, false);
  SET_TP_NEW(Pars.cfg->confirmation_timeout_ms, TP_WAIT_FC_CON);
}

void StoreReceived(const uint8_t *bytes, int n) {
  if (Pars.cfg->rx_buffer == nullptr) return;
  // Bytes beyond the capacity are dropped: with a capacity of 10 and ruw_Index at 6, only 4 of 7
  // bytes are stored.
  const int room = static_cast<int>(Pars.cfg->rx_capacity) - static_cast<int>(ruw_Index);
  if (room > 0) std::memcpy(Pars.cfg->rx_buffer + ruw_Index, bytes, static_cast<size_t>(std::min(n, room)));
}

void ReceiveSingle(uint8_t kind, const uint8_t *data, uint8_t length, int a) {
  const uint8_t l = data[a] & 0x0F;
  if (re_AppState != TP_APP_NONE || l == 0) return;
  // Leans on the numeric order of t_TP_STATE. Frames arriving in these states are dropped, because
  // taking them would overwrite the length and index the transmission is using.
  if (re_TpState >= TP_SEND_SF && re_TpState <= TP_WAIT_TX_CON) return;
  if (kind == TP_IDENT_FUNCTIONAL && UDS_ubIgnoreFuncReq(data + a + 1, l) != 0) return;
  // The frame must really hold the announced bytes: a length nibble of 5 in normal addressing
  // needs at least 6 bytes.
  if (length >= 1 + a + l && l <= 7 - a) {
    ruw_Index = 0;
    StoreReceived(data + a + 1, l);
    ruw_TpLen = l;
    rub_IdentType = kind;
    re_AppState = TP_APP_RECEIVED;
    ++rul_RxProgress;
  }
  Idle();  // a reception in progress is abandoned either way
}

void ReceiveFirst(uint8_t kind, const uint8_t *data, uint8_t length, int a) {
  if (re_AppState != TP_APP_NONE || kind == TP_IDENT_FUNCTIONAL || length < 8) return;
  if (re_TpState >= TP_SEND_SF && re_TpState <= TP_WAIT_TX_CON) return;
  const uint16_t total = static_cast<uint16_t>((data[a] & 0x0F) << 8 | data[a + 1]);
  // A length that fits a single frame is refused, so the smallest total taken is 8, or 7 with an
  // address byte.
  if (total <= 7 - a) return;
  ruw_TpLen = total;
  rub_Sequence = 0;
  ruw_Index = 0;
  StoreReceived(data + a + 2, 6 - a);
  rub_IdentType = kind;
  ruw_Index = static_cast<uint16_t>(6 - a);
  ++rul_RxProgress;
  SET_TP_NEW(Pars.cfg->fc_delay_ms, TP_SEND_FC);
}

void ReceiveConsecutive(uint8_t kind, const uint8_t *data, uint8_t length, int a) {
  if (re_TpState != TP_WAIT_CF || kind != TP_IDENT_PHYSICAL) return;
  const int n = std::min<int>(ruw_TpLen - ruw_Index, 7 - a);
  // A frame that is too short changes neither the counter nor the timer, so the wait for the right
  // one goes on.
  if (length < 1 + a + n) return;
  ++rub_Sequence;
  // A lost or repeated frame breaks the count and the whole message is given up; the application
  // is told nothing. Only the low four bits are compared, so a count of 16 matches a 0 in the
  // frame.
  if ((rub_Sequence & 0x0F) != (data[a] & 0x0F)) {
    Idle();
    return;
  }
  StoreReceived(data + a + 1, n);
  ruw_Index = static_cast<uint16_t>(ruw_Index + n);
  ++rul_RxProgress;
  if (ruw_Index >= ruw_TpLen) {
    rub_IdentType = kind;
    re_AppState = TP_APP_RECEIVED;
    Idle();
  } else if (rub_BlockSize == 0) {
    SET_TP_NEW(Pars.cfg->wait_timeout_ms, TP_WAIT_CF);
  } else if (--rub_BlockSize != 0) {
    SET_TP_NEW(Pars.cfg->wait_timeout_ms, TP_WAIT_CF);
  } else {
    // The block is used up, so the peer now waits for another flow control; its confirmation loads
    // rub_BlockSize anew.
    SET_TP_NEW(Pars.cfg->fc_delay_ms, TP_SEND_FC);
  }
}

void ReceiveFlowControl(uint8_t kind, const uint8_t *data, uint8_t length, int a) {
  if (kind != TP_IDENT_PHYSICAL || length < 3 + a || re_TpState != TP_WAIT_FC) return;
  const uint8_t status = data[a] & 0x0F;
  if ((status & 0x0E) != 0) {  // overflow or invalid
    re_AppState = TP_APP_NONE;
    Idle();
    return;
  }
  ++rul_RxProgress;
  // A stored block size of 0 leads to a fresh reading as well. Otherwise the counter, run down to
  // 0 by the last block, is reloaded from the stored value.
  if (rub_StoreSTminBS == 0 || Pars.cfg->take_fc_every_time != 0) {
    rub_BlockSize = rub_StoreSTminBS = data[a + 1];
    rub_SepTime = SeparationMs(data[a + 2]);
  } else {
    rub_BlockSize = rub_StoreSTminBS;
  }
  if (status == 0) {
    rub_NoOfWaits = 0;
    SET_TP_NEW(Pars.cfg->fc_delay_ms, TP_SEND_CF);
  } else if (++rub_NoOfWaits <= Pars.cfg->max_waits) {
    SET_TP_NEW(Pars.cfg->wait_timeout_ms, TP_WAIT_FC);
  } else {
    re_AppState = TP_APP_NONE;
    Idle();
  }
}

}  // namespace

extern "C" {

void TP_vInit(const t_TP_Parameters *parameters) {
  // Only the pointers are copied, so the structures behind them must stay valid while the
  // transport is in use.
  Pars = *parameters;
  rub_CanLen = 0;
  re_AppState = TP_APP_NONE;
  Idle();
  if (!Configured()) return;
  rub_TesterAdr = Pars.addressing->own_address;
  rub_SepTime = Pars.cfg->separation_time_ms;
  rub_BlockSize = rub_StoreSTminBS = Pars.cfg->block_size;
}

// State and timer change together, so no state inherits the time left by the one before. A timer
// of 0 lets TP_vTask act on its next call.
void SET_TP_NEW(uint16_t timer_ms, t_TP_STATE state) {
  ruw_TpTimer = timer_ms;
  re_TpState = state;
}

uint8_t TP_ubApplDataReq(const uint8_t *buffer, uint16_t length, uint8_t type) {
  if (!Configured() || re_TpState != TP_IDLE || length == 0 || buffer == nullptr) return 0;
  if (length > TP_MAX_REQUEST) return 0;  // the first frame's length field has 12 bits
  ruw_TpLen = length;
  ruw_Index = 0;
  rpub_TxBuf = buffer;
  SET_TP_NEW(0, length > 7 - AddressBytes() ? TP_SEND_FF : TP_SEND_SF);
  // Only type 1 is followed to TP_APP_TRANSMITTED or TP_APP_FAILED; other types are sent without a
  // result for the application.
  re_AppState = type == 1 ? TP_APP_SENDING : TP_APP_NONE;
  return 1;
}

uint8_t TP_ubApplDataCon(uint8_t type) {
  if (re_AppState != TP_APP_TRANSMITTED && re_AppState != TP_APP_FAILED) return 0;
  re_AppState = type == 1 ? TP_APP_NONE : TP_APP_SENDING;
  return 1;
}

uint16_t TP_ubApplDataInd(uint8_t *kind) {
  if (re_AppState != TP_APP_RECEIVED) return 0;
  re_AppState = TP_APP_NONE;
  if (kind != nullptr) *kind = rub_IdentType;
  return ruw_TpLen;
}

uint8_t TP_ubXmtByPolling(uint8_t frame[8]) {
  const uint8_t n = rub_CanLen;
  if (n != 0) std::memcpy(frame, ruba_CanData, 8);
  rub_CanLen = 0;
  return n;
}

void TP_vCanDataCon(const uint8_t frame[8]) {
  if (!Configured() || (re_TpState != TP_WAIT_TX_CON && re_TpState != TP_WAIT_FC_CON)) return;
  const int a = AddressBytes();
  switch (frame[a] >> 4) {
    case kSingle:
      if (re_AppState == TP_APP_SENDING) re_AppState = TP_APP_TRANSMITTED;
      Idle();
      break;
    case kFirst:
      SET_TP_NEW(Pars.cfg->wait_timeout_ms, TP_WAIT_FC);
      break;
    case kConsecutive:
      if (ruw_Index >= ruw_TpLen) {
        if (re_AppState == TP_APP_SENDING) re_AppState = TP_APP_TRANSMITTED;
        Idle();
      } else if (rub_BlockSize == 0 || --rub_BlockSize != 0) {
        // The extra millisecond covers a confirmation that arrives just before a task call, when
        // the first period counted is almost over.
        SET_TP_NEW(static_cast<uint16_t>(rub_SepTime + 1), TP_SEND_CF);
      } else {
        SET_TP_NEW(Pars.cfg->wait_timeout_ms, TP_WAIT_FC);
      }
      break;
    case kFlowControl:
      // Read back from the frame just sent, so ReceiveConsecutive counts the same block the peer
      // was told.
      rub_BlockSize = frame[a + 1];
      rub_SepTime = frame[a + 2];
      if (frame[a] == kFcOverflow) {
        Idle();
      } else {
        SET_TP_NEW(Pars.cfg->wait_timeout_ms, TP_WAIT_CF);
      }
      break;
    default:
      break;
  }
}

void TP_vCanDataInd(uint32_t identifier, const uint8_t *data, uint8_t length) {
  if (!Configured() || data == nullptr || length > 8) return;
  const int a = AddressBytes();
  if (length < 2 + a) return;
  const uint8_t kind = CheckAddresses(identifier, data);
  if (kind == 0) return;
  switch (data[a] >> 4) {
    case kSingle:
      ReceiveSingle(kind, data, length, a);
      break;
    case kFirst:
      ReceiveFirst(kind, data, length, a);
      break;
    case kConsecutive:
      ReceiveConsecutive(kind, data, length, a);
      break;
    case kFlowControl:
      ReceiveFlowControl(kind, data, length, a);
      break;
    default:
      break;
  }
}

void TP_vTask(void) {
  if (!Configured()) return;
  const uint16_t period = Period();
  // The state acts once less than a period is left: 25 ms at a period of 10 goes to 15, then 5,
  // and the third call acts.
  if (ruw_TpTimer >= period) {
    ruw_TpTimer = static_cast<uint16_t>(ruw_TpTimer - period);
    if (ruw_TpTimer != 0) return;
  }
  switch (re_TpState) {
    case TP_IDLE:
      break;
    case TP_SEND_SF:
      SendSingle();
      break;
    case TP_SEND_FF:
      SendFirst();
      break;
    case TP_SEND_CF:
      SendConsecutive();
      break;
    case TP_SEND_FC:
      SendFlowControl();
      break;
    case TP_WAIT_FC:
    case TP_WAIT_TX_CON:
    case TP_WAIT_FC_CON:
    case TP_WAIT_CF:
      // The time-out expired: a transmission in progress failed; a reception is dropped.
      if (re_AppState == TP_APP_SENDING) re_AppState = TP_APP_FAILED;
      Idle();
      break;
    default:
      re_AppState = TP_APP_NONE;
      Idle();
      break;
  }
}

// Clears only the application's view. Frames under way continue, and TP_ubApplDataReq refuses a
// new request until re_TpState is idle again.
void TP_vCancelRequest(void) { re_AppState = TP_APP_NONE; }
t_TP_STATE TP_eCanState(void) { return re_TpState; }
t_TP_APP_STATE TP_eAppState(void) { return re_AppState; }
uint32_t TP_ulRxProgress(void) { return rul_RxProgress; }

// Returns 0 for a frame meant for another node. Modes with an address byte read data[0], so the
// caller must have checked the length first, as TP_vCanDataInd does.
uint8_t CheckAddresses(uint32_t identifier, const uint8_t *data) {
  if (!Configured()) return 0;
  const strAdressing &ad = *Pars.addressing;
  const uint32_t upper = identifier >> 16;
  const uint8_t ta = static_cast<uint8_t>(identifier >> 8);
  const uint8_t sa = static_cast<uint8_t>(identifier);
  switch (ad.mode) {
    case TP_ADDR_NORMAL_11:
      if (identifier == Pars.standard->physical_rx_id) return TP_IDENT_PHYSICAL;
      if (identifier == Pars.standard->functional_rx_id) return TP_IDENT_FUNCTIONAL;
      return 0;
    case TP_ADDR_NORMAL_FIXED_29:
      // The sender must be the peer: another node's diagnostic answer is not ours to take.
      if (ta != ad.own_address || sa != ad.peer_address) return 0;
      if (upper == Pars.ext->physical >> 16) return TP_IDENT_PHYSICAL;
      if (upper == Pars.ext->functional >> 16) return TP_IDENT_FUNCTIONAL;
      return 0;
    case TP_ADDR_EXTENDED_11:
      if (identifier == Pars.standard->physical_rx_id && data[0] == ad.peer_address) return TP_IDENT_PHYSICAL;
      if (identifier == Pars.standard->functional_rx_id && data[0] == ad.functional_address) return TP_IDENT_FUNCTIONAL;
      return 0;
    case TP_ADDR_MIXED_11:
      if (data[0] != ad.address_extension) return 0;
      if (identifier == Pars.standard->physical_rx_id) return TP_IDENT_PHYSICAL;
      if (identifier == Pars.standard->functional_rx_id) return TP_IDENT_FUNCTIONAL;
      return 0;
    default:  // 3 and above 4: mixed with 29-bit identifiers
      if (data[0] != ad.address_extension) return 0;
      if (upper == Pars.ext->mixed_physical >> 16 && ta == ad.peer_address) return TP_IDENT_PHYSICAL;
      if (upper == Pars.ext->mixed_functional >> 16 && ta == ad.functional_address) return TP_IDENT_FUNCTIONAL;
      return 0;
  }
}

uint8_t UDS_ubIgnoreFuncReq(const uint8_t *, uint8_t) { return 0; }

}  // extern "C"
