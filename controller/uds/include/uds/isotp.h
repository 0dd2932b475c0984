/* ISO-TP transport of the UDS library: one request of up to 4,095 bytes out,
 * one response of up to the receive capacity in, in five addressing modes.
 * It never touches the bus: the service manager hands it received frames,
 * runs its task once per task period, polls it for the next frame to send and
 * confirms each frame sent. */
#ifndef CTL_UDS_ISOTP_H
#define CTL_UDS_ISOTP_H

#include <stdint.h>

#include "uds/udslib.h"

CTL_EXTERN_C_BEGIN

typedef struct {
  uint16_t normal_cycle_ms;       /* task period */
  uint8_t padding_on;
  uint8_t padding_byte;
  uint8_t block_size;             /* sent in our flow control */
  uint8_t separation_time_ms;     /* sent in our flow control */
  uint16_t fc_delay_ms;           /* before our flow control or our next consecutive frame */
  uint16_t wait_timeout_ms;       /* N_Bs / N_Cr */
  uint16_t confirmation_timeout_ms;
  uint8_t max_waits;
  uint16_t rx_capacity;
  uint8_t *rx_buffer;
  uint8_t take_fc_every_time;
} strPTCfg;

enum {
  TP_ADDR_NORMAL_11 = 0,
  TP_ADDR_NORMAL_FIXED_29 = 1,
  TP_ADDR_EXTENDED_11 = 2,
  TP_ADDR_MIXED_29 = 3,
  TP_ADDR_MIXED_11 = 4
};
typedef int32_t eTpAddressing; /* any value can be stored and is handled */

typedef struct {
  int32_t mode;
  uint8_t own_address;
  uint8_t peer_address;
  uint8_t functional_address;
  uint8_t address_extension;
} strAdressing;

typedef struct {
  uint32_t physical, functional, mixed_physical, mixed_functional; /* upper 16 bits count */
} strCANExt;

typedef struct {
  uint32_t functional_rx_id, physical_rx_id;
} strCANStandard;

typedef struct {
  strPTCfg *cfg;
  strAdressing *addressing;
  strCANExt *ext;
  strCANStandard *standard;
} t_TP_Parameters;

enum {
  TP_IDLE = 0,
  TP_SEND_SF = 1,
  TP_SEND_FF = 2,
  TP_SEND_CF = 3,
  TP_WAIT_FC = 4,
  TP_WAIT_TX_CON = 5,
  TP_SEND_FC = 6,
  TP_WAIT_FC_CON = 7,
  TP_WAIT_CF = 8
};
typedef int32_t t_TP_STATE; /* any value can be stored and is handled */

enum {
  TP_APP_NONE = 0,
  TP_APP_RECEIVED = 1,
  TP_APP_TRANSMITTED = 2,
  TP_APP_SENDING = 3,
  TP_APP_FAILED = 4
};
typedef int32_t t_TP_APP_STATE; /* any value can be stored and is handled */

#define TP_IDENT_PHYSICAL 1
#define TP_IDENT_FUNCTIONAL 2
#define TP_MAX_REQUEST 4095

/* Transport state, one module-wide instance. */
extern uint8_t ruba_CanData[8];
extern uint8_t rub_CanLen;
extern uint8_t rub_BlockSize, rub_Sequence, rub_SepTime, rub_TesterAdr, rub_StoreSTminBS, rub_NoOfWaits,
    rub_IdentType;
extern uint16_t ruw_TpLen, ruw_Index, ruw_TpTimer;
extern t_TP_Parameters Pars;
extern t_TP_APP_STATE re_AppState;
extern t_TP_STATE re_TpState;
extern const uint8_t *rpub_TxBuf;

void TP_vInit(const t_TP_Parameters *parameters);
void SET_TP_NEW(uint16_t timer_ms, t_TP_STATE state);
uint8_t TP_ubApplDataReq(const uint8_t *buffer, uint16_t length, uint8_t type);
uint8_t TP_ubApplDataCon(uint8_t type);
uint16_t TP_ubApplDataInd(uint8_t *kind);
uint8_t TP_ubXmtByPolling(uint8_t frame[8]);
void TP_vCanDataCon(const uint8_t frame[8]);
void TP_vCanDataInd(uint32_t identifier, const uint8_t *data, uint8_t length);
void TP_vTask(void);
void TP_vCancelRequest(void);
t_TP_STATE TP_eCanState(void);
t_TP_APP_STATE TP_eAppState(void);
/* Counts the peer's frames the transport took (a response's single, first and consecutive frames,
 * a flow control that continues or waits); a frame it refused leaves the count. */
uint32_t TP_ulRxProgress(void);
uint8_t CheckAddresses(uint32_t identifier, const uint8_t *data);
uint8_t UDS_ubIgnoreFuncReq(const uint8_t *data, uint8_t length);

CTL_EXTERN_C_END

#endif
