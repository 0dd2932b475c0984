/* UDS service manager: carries one request at a time to the transmission
 * control unit and brings back its response, moving frames between the
 * transport and the J1939 layer, following response-pending answers and
 * supervising P2, P2 extended and the stalls of a segmented transfer. The
 * telegram helpers build requests and judge responses. */
#ifndef CTL_UDS_SERVMAN_H
#define CTL_UDS_SERVMAN_H

#include <stdint.h>

#include "uds/isotp.h"

CTL_EXTERN_C_BEGIN

#define UDS_TELEGRAM_MAX 768

typedef struct {
  uint16_t length;
  uint8_t data[UDS_TELEGRAM_MAX];
} T_TELEGRAM;

enum {
  SM_NOT_INIT = 0,
  SM_IDLE = 1,
  SM_SENDING = 3,
  SM_WAITING = 4,
  SM_PENDING = 5,
  SM_READY = 6
};
typedef int32_t eServManState; /* any value can be stored and is handled */

typedef struct {
  uint32_t p2_us;
  uint32_t p2_extended_us;
} strUDSBaseParameters_t;

extern eServManState z_ServManState;
extern uint8_t tcurCANLine;
extern uint32_t tP2, tP2Max, tLastvTask;
/* Time since the transfer under way last moved (a frame sent or received), µs. */
extern uint32_t tNoProgress;
extern uint8_t Waiting4Resp;
extern uint32_t virt_CAN_ID_Req;
extern t_TP_Parameters strTPParams;
extern strPTCfg strTpConfig;
extern strAdressing strTpAddressing;
extern strCANExt strTpCanExt;
extern strCANStandard strTpCanStandard;
extern const strUDSBaseParameters_t strUDSBaseParameters;
extern T_TELEGRAM strResponse;

void uds_ServMan__Init(void);
void uds_ServMan__SetCANLine(uint8_t line);
uint32_t uds_ServMan__PutTelegram(const T_TELEGRAM *telegram);
/* A request of up to 4,095 bytes that no telegram holds (transfers of the programming engine). */
uint32_t uds_ServMan__PutRequest(const uint8_t *data, uint16_t length);
uint32_t uds_ServMan__GetTelegram(T_TELEGRAM *telegram);
eServManState uds_ServMan__GetState(void);
void uds_ServMan__PutNormCycle(uint16_t milliseconds);
uint32_t uds_ServMan__Cyclic(uint32_t elapsed_us);
void uds_ServMan__ReceiveCANMsg(void);
void TP_ubCanDataReq(void);
uint32_t uds_ServMan__SuperviseTiming(void);

uint32_t Hlp_IsValidPtr(const void *pointer);
uint32_t Hlp_CreateTel(uint8_t sid, uint16_t parameter, T_TELEGRAM *telegram, uint8_t count, const uint8_t *data);
uint32_t Hlp_CheckResponse(const T_TELEGRAM *request, const T_TELEGRAM *response);
void Hlp_FormatBufToAddInfo(const uint8_t bytes[4], uint32_t *value);

CTL_EXTERN_C_END

#endif
