/* The upload manager: copies the transmission control unit's gearbox
 * statistics (its collective) into a file: where it lies and how long it is,
 * whether it is free, unlock, freeze, read in pieces of up to 255 bytes,
 * release. The call blocks until the upload is done. */
#ifndef CTL_UDS_UPLOAD_H
#define CTL_UDS_UPLOAD_H

#include <stdint.h>

#include "uds/diag_engine.h"

CTL_EXTERN_C_BEGIN

enum { UPLOAD_NOT_INIT = 0, UPLOAD_IDLE = 1, UPLOAD_DESCRIPTION = 2, UPLOAD_DATA = 3, UPLOAD_END = 4 };
typedef int32_t eUploadState; /* any value can be stored and is handled */

#define UPLOAD_PIECE_MAX 255u
/* Repetitions of a memory read whose answer has the wrong length, after the first. */
#define UPLOAD_READ_RETRIES 3
#define ROUTINE_FREEZE_COLLECTIVE 0xF001u
#define ROUTINE_RELEASE_COLLECTIVE 0xF002u

extern eUploadState z_UploadMainState;
extern uint32_t virtCollectiveAddress;
extern uint16_t virtCollectiveLength;
extern uint8_t virtCollectiveState;
extern const char *ptrCollectiveFilename;

void upload_manager__Init(void);
uint32_t upload_manager__UploadComponent(uint8_t line, const char *component, const char *file_name);
uint32_t upload_manager__Statemachine(void);
uint32_t upload_manager__ReadComponentInfo(void);
uint32_t upload_manager__ReadComponentData(void);
uint32_t upload_manager__ReadCollectiveAddress(void);
uint32_t upload_manager__ReadCollectiveLength(void);
uint32_t upload_manager__ReadCollectiveState(void);
uint32_t upload_manager__FreezeCollective(uint16_t routine);
uint32_t upload_manager__UploadCollective(void);

uint32_t raroda_upload_component(uint8_t line, const char *component, const char *file_name);

CTL_EXTERN_C_END

#endif
