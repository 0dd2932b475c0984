// UDS service manager and telegram helpers.
#include "uds/servman.h"

#include <cstring>

extern "C" {

eServManState z_ServManState = SM_NOT_INIT;
uint8_t tcurCANLine = 0;
uint32_t tP2 = 0, tP2Max = 0, tLastvTask = 0, tNoProgress = 0;
uint8_t Waiting4Resp = 0;
uint32_t virt_CAN_ID_Req = 0;
t_TP_Parameters strTPParams;
strPTCfg strTpConfig;
strAdressing strTpAddressing;
strCANExt strTpCanExt;
strCANStandard strTpCanStandard;
const strUDSBaseParameters_t strUDSBaseParameters = {200000u, 5000000u};
T_TELEGRAM strResponse;

}  // extern "C"

namespace {

constexpr uint8_t kNrcPending = 0x78;
constexpr uint8_t kNegative = 0x7F;

uint32_t AddUs(uint32_t a, uint32_t e) { return Add_W32(a, e); }

// Ends the exchange under way: the manager is idle again and the transport forgets the transfer.
uint32_t Abandon(uint32_t timer, const char *text) {
  z_ServManState = SM_IDLE;
  udslib_Trace(1, UDS_TRACE_TIMEOUT, timer, TP_eAppState(), text);
  return UDS_ERR_TIMEOUT;
}

}  // namespace

extern "C" {

void uds_ServMan__Init(void) {
  z_ServManState = SM_NOT_INIT;
  tP2 = tP2Max = tLastvTask = tNoProgress = 0;
  Waiting4Resp = 0;
  strTpConfig = strPTCfg{10, 1, 0x55, 0, 1, 1, 1000, 100, 15, UDS_TELEGRAM_MAX, strResponse.data, 0};
  strTpAddressing = strAdressing{TP_ADDR_NORMAL_FIXED_29, 0xF2, 0x03, 0x00, 0x00};
  strTpCanExt = strCANExt{0x18DA0000u, 0x18DA0000u, 0x18DA0000u, 0x18DA0000u};
  strTpCanStandard = strCANStandard{0, 0};
  strTPParams = t_TP_Parameters{&strTpConfig, &strTpAddressing, &strTpCanExt, &strTpCanStandard};
  TP_vInit(&strTPParams);
  z_ServManState = SM_IDLE;
  virt_CAN_ID_Req = (strTpCanExt.physical & 0xFFFF0000u) + strTpAddressing.peer_address * 256u +
                    strTpAddressing.own_address;
}

void uds_ServMan__SetCANLine(uint8_t line) { tcurCANLine = line; }

uint32_t uds_ServMan__PutRequest(const uint8_t *data, uint16_t length) {
  if (z_ServManState != SM_IDLE) return UDS_ERR_BUSY;
  if (data == nullptr) {
    udslib_Trace(1, UDS_TRACE_ENTRY, 0, 0, "uds_ServMan__ReceiveCANMsg: ERR_INV_PTR");
    return UDS_ERR_INV_PTR;
  }
  tP2 = tP2Max = tLastvTask = tNoProgress = 0;
  if (TP_ubApplDataReq(data, length, 1) == 0) return UDS_ERR_TP_REFUSED;
  z_ServManState = SM_SENDING;
  Waiting4Resp = 1;
  return UDS_OK;
}

uint32_t uds_ServMan__PutTelegram(const T_TELEGRAM *telegram) {
  if (z_ServManState != SM_IDLE) return UDS_ERR_BUSY;
  if (telegram == nullptr) return uds_ServMan__PutRequest(nullptr, 0);
  // A length beyond the telegram's own bytes would send whatever lies behind it.
  if (telegram->length > UDS_TELEGRAM_MAX) return UDS_ERR_TP_REFUSED;
  return uds_ServMan__PutRequest(telegram->data, telegram->length);
}

uint32_t uds_ServMan__GetTelegram(T_TELEGRAM *telegram) {
  z_ServManState = SM_IDLE;
  if (telegram != nullptr) *telegram = strResponse;
  return UDS_OK;
}

eServManState uds_ServMan__GetState(void) { return z_ServManState; }

void uds_ServMan__PutNormCycle(uint16_t milliseconds) {
  if (milliseconds >= 1) strTpConfig.normal_cycle_ms = milliseconds;
}

void uds_ServMan__ReceiveCANMsg(void) {
  kcg_int received = 0;
  uint32_t id = 0;
  uint8_t length = 0;
  uint8_t data[8] = {};
  raroda_can_receive(1, tcurCANLine, &received, &id, &length, data);
  if (received == 0) return;
  udslib_Trace(2, UDS_TRACE_RECEIVED, id, length, nullptr);
  udslib_TraceIncommingCANMsg(id, data, length);
  const uint32_t progress = TP_ulRxProgress();
  TP_vCanDataInd(id, data, length);
  // Only a frame of our peer's response that the transport took counts as the response's start:
  // another tester's answer or a malformed frame must not switch the P2 supervision off.
  if (TP_ulRxProgress() != progress) {
    Waiting4Resp = 0;
    tNoProgress = 0;
  }
}

void TP_ubCanDataReq(void) {
  uint8_t frame[8] = {};
  const uint8_t n = TP_ubXmtByPolling(frame);
  if (n == 0) return;
  const kcg_int status = raroda_can_send(tcurCANLine, virt_CAN_ID_Req, 1, n, frame);
  udslib_TraceOutgoingCANMsg(virt_CAN_ID_Req, frame, n);
  if (status == 0) {
    TP_vCanDataCon(frame);
    tNoProgress = 0;
  }
}

uint32_t uds_ServMan__SuperviseTiming(void) {
  if (z_ServManState == SM_WAITING && Waiting4Resp != 0 && tP2 > strUDSBaseParameters.p2_us) {
    udslib_LogEvent(UDS_ERR_TIMEOUT, tP2, tP2Max);
    return Abandon(tP2, "tP2");
  }
  if (z_ServManState == SM_PENDING && tP2Max > strUDSBaseParameters.p2_extended_us) {
    return Abandon(tP2Max, "tP2Max");
  }
  // A request the transport stopped carrying (the peer's overflow, too many waits) and a
  // response broken after its first frame would otherwise hold their callers for good.
  const uint32_t send_bound = (uint32_t{strTpConfig.confirmation_timeout_ms} + strTpConfig.wait_timeout_ms) * 1000u;
  const uint32_t receive_bound = uint32_t{strTpConfig.wait_timeout_ms} * 1000u;
  if ((z_ServManState == SM_SENDING && tNoProgress > send_bound) ||
      (z_ServManState == SM_WAITING && Waiting4Resp == 0 && tNoProgress > receive_bound)) {
    udslib_LogEvent(UDS_ERR_TIMEOUT, tNoProgress, z_ServManState);
    TP_vInit(&strTPParams);
    return Abandon(tNoProgress, "tStall");
  }
  return UDS_OK;
}

uint32_t uds_ServMan__Cyclic(uint32_t elapsed_us) {
  if (z_ServManState == SM_WAITING) tP2 = AddUs(tP2, elapsed_us);
  if (z_ServManState == SM_PENDING) tP2Max = AddUs(tP2Max, elapsed_us);
  if (z_ServManState == SM_SENDING || z_ServManState == SM_WAITING) tNoProgress = AddUs(tNoProgress, elapsed_us);
  tLastvTask = AddUs(tLastvTask, elapsed_us);
  udslib_Trace(2, UDS_TRACE_TIMERS, tP2, tP2Max, nullptr);
  udslib_Trace(2, UDS_TRACE_STATES, TP_eAppState(), z_ServManState, nullptr);
  if (z_ServManState > SM_READY) {
    uds_ServMan__Init();
    return UDS_ERR_BUSY;
  }
  if (z_ServManState == SM_SENDING) {
    if (TP_ubApplDataCon(1) != 0) {
      z_ServManState = SM_WAITING;
      Waiting4Resp = 1;
      tNoProgress = 0;
    }
  } else if (z_ServManState == SM_WAITING || z_ServManState == SM_PENDING) {
    uint8_t kind = 0;
    const uint16_t n = TP_ubApplDataInd(&kind);
    if (n > 0) {
      strResponse.length = n;
      if (n == 3 && strResponse.data[0] == kNegative && strResponse.data[2] == kNrcPending) {
        z_ServManState = SM_PENDING;
        tP2Max = 0;
      } else {
        z_ServManState = SM_READY;
      }
    }
  }
  uds_ServMan__ReceiveCANMsg();
  TP_ubCanDataReq();
  const uint32_t period_us = uint32_t{strTpConfig.normal_cycle_ms} * 1000u;
  if (tLastvTask > period_us) {
    TP_vTask();
    tLastvTask -= period_us;
  }
  return uds_ServMan__SuperviseTiming();
}

uint32_t Hlp_IsValidPtr(const void *pointer) {
  if (pointer != nullptr) return UDS_OK;
  udslib_Trace(1, UDS_TRACE_ENTRY, 0, 0, "Hlp_IsValidPtr: ERR_INV_PTR");
  udslib_LogEvent(UDS_ERR_INV_PTR, 4, 0);
  udslib_Trace(1, UDS_TRACE_INV_PTR, 0, 0, nullptr);
  return UDS_ERR_INV_PTR;
}

uint32_t Hlp_CreateTel(uint8_t sid, uint16_t parameter, T_TELEGRAM *telegram, uint8_t count, const uint8_t *data) {
  if (Hlp_IsValidPtr(telegram) != UDS_OK) return UDS_ERR_INV_PTR;
  telegram->data[0] = sid;
  uint16_t length;
  switch (sid) {
    case 0x23:
    case 0x34:
    case 0x37:
      length = 1;
      break;
    case 0x10:
    case 0x11:
    case 0x27:
    case 0x28:
    case 0x31:
    case 0x85:
    case 0x87:
      telegram->data[1] = static_cast<uint8_t>(parameter);
      length = 2;
      break;
    case 0x22:
    case 0x2E:
      telegram->data[1] = static_cast<uint8_t>(parameter >> 8);
      telegram->data[2] = static_cast<uint8_t>(parameter);
      length = 3;
      break;
    default:
      telegram->length = 0;  // nothing a caller could send by mistake
      return UDS_ERR_SERVICE;
  }
  if (count > 0) {
    if (data == nullptr) return UDS_ERR_INV_PTR;
    std::memcpy(telegram->data + length, data, count);
    length = static_cast<uint16_t>(length + count);
  }
  telegram->length = length;
  return UDS_OK;
}

uint32_t Hlp_CheckResponse(const T_TELEGRAM *request, const T_TELEGRAM *response) {
  if (request == nullptr || response == nullptr) return UDS_ERR_INV_PTR;
  const uint8_t sid = request->data[0];
  if (response->length >= 1 && response->data[0] == static_cast<uint8_t>(sid + 0x40)) return UDS_OK;
  const uint8_t code = response->length >= 3 ? response->data[2] : 0;
  const uint32_t result = code == 0x22 ? UDS_ERR_CONDITIONS : UDS_ERR_NEGATIVE;
  udslib_LogEvent(result, sid, code);
  udslib_Trace(1, static_cast<uint8_t>(result & 0xFF), sid, code, nullptr);
  return result;
}

void Hlp_FormatBufToAddInfo(const uint8_t bytes[4], uint32_t *value) {
  if (bytes == nullptr || value == nullptr) return;
  *value = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // extern "C"
