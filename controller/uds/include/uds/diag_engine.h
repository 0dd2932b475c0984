/* The diagnosis engine: drives the service manager through the scheduler for
 * the engines above it. In the transfer modes (uploading, downloading) a call
 * blocks until its response has arrived; in diagnosis mode each call does one
 * step of polling a fixed list of data identifiers into attached variables.
 * A change of session or security level runs to its end before anything
 * else. */
#ifndef CTL_UDS_DIAG_ENGINE_H
#define CTL_UDS_DIAG_ENGINE_H

#include <stdint.h>

#include "uds/security.h"

CTL_EXTERN_C_BEGIN

enum { DIAG_IDLE = 0, DIAG_UPLOADING = 1, DIAG_DOWNLOADING = 2, DIAG_DIAGNOSIS = 3 };
typedef int32_t eDiagMainState; /* any value can be stored and is handled */
enum {
  DIAG_ENG_NOT_INIT = 0,
  DIAG_ENG_READY = 1,
  DIAG_ENG_EXCHANGE = 2,
  DIAG_ENG_SECURITY = 4,
  DIAG_ENG_POLLING = 7
};
typedef int32_t eDiagEngState; /* any value can be stored and is handled */

#define DIAG_VARS 21
#define DIAG_NAME_LEN 14
#define DIAG_NO_ROW 255

typedef struct {
  uint16_t identifier;
  iec_size_t type; /* 2 unsigned 8-bit, 4 unsigned 16-bit, 6 unsigned 32-bit, 13 text */
  uint16_t size;
  uint32_t done;
  void *variable;
} strDiagVar;

extern eDiagMainState z_DiagMainState;
extern eDiagEngState z_DiagEngState;
extern T_TELEGRAM *ptrCurRequest;
extern T_TELEGRAM *ptrCurResponse;
extern T_TELEGRAM curDiagTelegram;
extern uint8_t bWaitForResponse;
extern const char strDiagRefList[DIAG_VARS][DIAG_NAME_LEN + 1];
extern strDiagVar strDiagVars[DIAG_VARS];

void diagEngine__Init(void);
void diagEngine__SetDiagnosisEngineMode(eDiagMainState mode);
eDiagMainState diagEngine__GetDiagnosisEngineMode(void);
void diagEngine__SetCANLine(uint8_t line);
uint32_t diagEngine__Statemachine(void);
uint32_t diagEngine__HandleDiagnosis(uint8_t line);
uint32_t diagEngine__PutTelegram(T_TELEGRAM *telegram);
uint32_t diagEngine__GetTelegramResponse(T_TELEGRAM *telegram);
uint32_t diagEngine__ReadDataIdentifier(uint16_t identifier);
uint32_t diagEngine__GetDataIdentifier(uint16_t identifier, T_TELEGRAM *response);
uint32_t diagEngine__ActivateSecurity(int32_t level);
uint8_t diagEngine__GetDiagVarIndex(const char *name);
uint32_t diagEngine__IntroduceVariable(const char *name, void *variable, iec_size_t *type);
void diagEngine__WaitForDiagnosisIdle(void);
uint32_t diagEngine__StartupCommunication(void);

uint32_t raroda_diag_variable(uint8_t line, const char *name, iec_size_t *type, void *variable);
uint32_t raroda_diag_handler(uint8_t line);

CTL_EXTERN_C_END

#endif
