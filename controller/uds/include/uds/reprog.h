/* The reprogramming engine: reads the transmission control unit's
 * identification and reprograms it from an S-record image (fit check, unlock,
 * fingerprint, boot-loader check, erase, download block by block, dependency
 * check, reset, identification again). Every call blocks until its work is
 * done. */
#ifndef CTL_UDS_REPROG_H
#define CTL_UDS_REPROG_H

#include <stdint.h>

#include "uds/diag_engine.h"
#include "uds/srecord.h"

CTL_EXTERN_C_BEGIN

enum {
  REPROG_NOT_INIT = 0,
  REPROG_IDLE = 1,
  REPROG_READ_ID = 2,
  REPROG_BEFORE_PROGRAMMING = 3,
  REPROG_PROGRAMMING = 4,
  REPROG_AFTER_PROGRAMMING = 5,
  REPROG_DONE = 6,
  REPROG_ERROR = 7
};
typedef int32_t eReprogState; /* any value can be stored and is handled */

/* Programming result handed to the caller. */
#define FLASH_RESULT_NONE 0
#define FLASH_RESULT_PROGRAMMED 1
#define FLASH_RESULT_DOWNLOADING 10
#define FLASH_RESULT_STARTED 11
#define FLASH_RESULT_FAILED_AFTER_ERASE 12

#define FE94_BLOCKS 14
#define FE94_LENGTH 333
#define PIECE_SIZE_START 766u
#define REPROG_RESET_PAUSE_MS 2000u

typedef struct {
  uint32_t start_address;
  uint8_t identification[12];
  uint8_t status[3];
  uint8_t valid; /* set unless the three status bytes are all 0xFF */
} strBlockDescription;

extern eReprogState z_MainState;
extern uint8_t z_FlashResult;
extern T_VERSION strVersionInfoTCU;
extern T_VERSION strVersionInFile;
extern const char *ptrHexFilename;
extern T_TELEGRAM curTelegram;
extern strBlockDescription strDID_FE94_Response[FE94_BLOCKS];
extern uint8_t uiAmountBlockDescriptions;
/* The data bytes of a TransferData request (the counter excluded); lowered by the TCU. */
extern uint32_t uiMaxPieceSize;

void tcu_helper__Init(void);
void reprogEng__Init(void);
uint32_t reprogEng__GetTCUVersion(uint8_t line, T_VERSION *version);
uint32_t reprogEng__GetFileVersion(const char *file_name, T_VERSION *version);
uint32_t reprogEng__DownloadFile(uint8_t line, const char *file_name, uint8_t *flash_result);
uint32_t reprogEng__Statemachine(void);
uint32_t reprogEng__FlashComponent(void);
uint32_t reprogEng__ReadID(void);
void reprogEng__ReturnSoftwareIDs(T_VERSION *version);
uint8_t reprogEng__IsIdentificationReadFromTCU(void);
uint8_t reprogEng__IsInvalidIdentifier(const void *text, int32_t n);
uint8_t reprogEng__IsEqual(const void *a, const void *b, int32_t n);
uint32_t reprogEng__LoadAdminHeaders(void);
uint8_t reprogEng__SuperviseMainLoop(uint32_t result);

uint32_t raroda_get_module_identification(uint8_t line, uint8_t *valid, char *hw_partnr, char *sw_partnr,
                                          char *data_version, char *sw_version, char *bl_version, char *ident_text,
                                          int32_t *spare_part);
uint32_t raroda_get_module_ident_file(const char *file_name, char *hw_partnr, char *sw_partnr, char *data_version,
                                      char *sw_version, char *ident_text);
uint32_t raroda_download_component(uint8_t line, const char *component, const char *file_name,
                                   uint8_t *flash_result);

CTL_EXTERN_C_END

#endif
