// The upload manager: the gearbox statistics collective of the TCU into a file.
#include "uds/upload.h"

#include <cstdio>
#include <cstring>

extern "C" {

// Copies one memory area of the TCU into a file. Three identifier reads supply its address, length
// and state, then a routine freezes the data, piecewise memory reads fetch it and a second routine
// releases it. z_UploadMainState drives these steps and the globals beside it carry the
// description from one step to the next. Every exchange shares g_request and g_answer, so an
// answer must be used before the next request goes out. upload_manager__Init has to run first,
// because a job is accepted only in UPLOAD_IDLE.
eUploadState z_UploadMainState = UPLOAD_NOT_INIT;
uint32_t virtCollectiveAddress = 0;
uint16_t virtCollectiveLength = 0;
uint8_t virtCollectiveState = 0;
const char *ptrCollectiveFilename = nullptr;

}  // extern "C"

namespace {

T_TELEGRAM g_request;
T_TELEGRAM g_answer;

// The answer is fetched whatever the result, so callers look at the result before they trust
// g_answer.
uint32_t Exchange(uint16_t length) {
  g_request.length = length;
  const uint32_t result = diagEngine__PutTelegram(&g_request);
  diagEngine__GetTelegramResponse(&g_answer);
  return result;
}

uint32_t Be(const uint8_t *p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// Reads one identifier whose answer must be 3 + value_bytes long; the value's bytes at *value.
uint32_t ReadDescription(uint16_t identifier, int value_bytes, const uint8_t **value) {
  // On success *value points into g_answer and holds only until the next exchange.
  const uint32_t result = diagEngine__GetDataIdentifier(identifier, &g_answer);
  if (result != UDS_OK) return result;
  // Length comes first, then the echoed identifier: the two-byte value of 0x2402 needs 62 24 02 hi
  // lo, five bytes.
  if (g_answer.length != 3 + value_bytes || Be(g_answer.data + 1, 2) != identifier) return UDS_ERR_NEGATIVE;
  *value = g_answer.data + 3;
  return UDS_OK;
}

uint32_t RoutineStart(uint16_t routine) {
  g_request.data[0] = 0x31;
  g_request.data[1] = 0x01;
  g_request.data[2] = static_cast<uint8_t>(routine >> 8);
  g_request.data[3] = static_cast<uint8_t>(routine);
  return Exchange(4);
}

// One memory read; *taken = bytes written, 0 when the answer had the wrong length.
uint32_t ReadPiece(void *file, uint32_t address, uint8_t size, uint32_t *taken) {
  *taken = 0;
  g_request.data[0] = 0x23;
  // Format byte: one byte of size (high nibble) and four bytes of address (low nibble), which
  // makes the request seven bytes long.
  g_request.data[1] = 0x14;
  for (int i = 0; i < 4; ++i) g_request.data[2 + i] = static_cast<uint8_t>(address >> (24 - 8 * i));
  g_request.data[6] = size;
  const uint32_t result = Exchange(7);
  if (result != UDS_OK) return result;
  // The service byte precedes the data, hence size + 1. A wrong length leaves *taken at 0 with
  // UDS_OK, which the caller takes as a request to repeat.
  if (g_answer.length != size + 1u) return UDS_OK;
  if (std::fwrite(g_answer.data + 1, 1, size, static_cast<std::FILE *>(file)) != size) return UDS_ERR_FILE_IO;
  *taken = size;
  return UDS_OK;
}

}  // namespace

extern "C" {

void upload_manager__Init(void) {
  z_UploadMainState = UPLOAD_NOT_INIT;
  virtCollectiveAddress = 0;
  virtCollectiveLength = 0;
  virtCollectiveState = 0;
  ptrCollectiveFilename = nullptr;
  // Set last, so that a job is accepted only once the fields are cleared.
  z_UploadMainState = UPLOAD_IDLE;
}

uint32_t upload_manager__ReadCollectiveAddress(void) {
  const uint8_t *v = nullptr;
  const uint32_t result = ReadDescription(0x2401, 4, &v);
  if (result != UDS_OK) return result;
  virtCollectiveAddress = Be(v, 4);
  // Only addresses with top byte 0xFF pass: 0xFF001000 does, 0xFE001000 gives UDS_ERR_TCU_RANGE.
  // The global is already overwritten by then.
  return (virtCollectiveAddress >> 24) == 0xFF ? UDS_OK : UDS_ERR_TCU_RANGE;
}

uint32_t upload_manager__ReadCollectiveLength(void) {
  const uint8_t *v = nullptr;
  const uint32_t result = ReadDescription(0x2402, 2, &v);
  if (result != UDS_OK) return result;
  virtCollectiveLength = static_cast<uint16_t>(Be(v, 2));
  // Relies on the address read before. The sum is 64 bits wide: 0xFFFFFF00 + 0x200 is 0x100000100
  // and is refused, where 32 bits would wrap to 0x100.
  return uint64_t{virtCollectiveAddress} + virtCollectiveLength > 0xFFFFFFFFu ? UDS_ERR_TCU_RANGE : UDS_OK;
}

uint32_t upload_manager__ReadCollectiveState(void) {
  const uint8_t *v = nullptr;
  const uint32_t result = ReadDescription(0x2403, 1, &v);
  if (result != UDS_OK) return result;
  virtCollectiveState = v[0];
  return virtCollectiveState == 0 ? UDS_OK : UDS_ERR_CONDITIONS;
}

uint32_t upload_manager__ReadComponentInfo(void) {
  uint32_t result = upload_manager__ReadCollectiveAddress();
  if (result == UDS_OK) result = upload_manager__ReadCollectiveLength();
  if (result == UDS_OK) result = upload_manager__ReadCollectiveState();
  // Reached only when all three reads succeeded; otherwise the state stays and the error ends the
  // state machine.
  if (result == UDS_OK) z_UploadMainState = UPLOAD_DATA;
  return result;
}

uint32_t upload_manager__FreezeCollective(uint16_t routine) {
  const uint32_t result = RoutineStart(routine);
  if (result != UDS_OK) return result;
  if (g_answer.length != 5) return UDS_OK;
  // In an answer such as 71 01 F0 01 03 the last byte is the status, which must be 3, and bytes 2
  // and 3 repeat the routine.
  if (g_answer.data[4] != 3) return UDS_ERR_TCU_RANGE;
  return Be(g_answer.data + 2, 2) == routine ? UDS_OK : UDS_ERR_NEGATIVE;
}

uint32_t upload_manager__UploadCollective(void) {
  void *file = raroda_fopen(ptrCollectiveFilename, "w+");
  if (file == nullptr) return UDS_ERR_FILE_OPEN;
  uint32_t result = UDS_OK;
  uint32_t offset = 0;
  int repeats = 0;
  // offset moves only by bytes already written, so a repeated read asks for the same address.
  // Length 0 skips the loop and leaves a file without data.
  while (offset < virtCollectiveLength && result == UDS_OK) {
    const uint32_t remaining = virtCollectiveLength - offset;
    const uint8_t size = static_cast<uint8_t>(remaining < UPLOAD_PIECE_MAX ? remaining : UPLOAD_PIECE_MAX);
    uint32_t taken = 0;
    result = ReadPiece(file, virtCollectiveAddress + offset, size, &taken);
    if (result != UDS_OK) break;
    if (taken == 0) {
      // An answer of the wrong length is asked again, a few times only.
      if (++repeats > UPLOAD_READ_RETRIES) result = UDS_ERR_NEGATIVE;
      continue;
    }
    // Only wrong answers in a row count; with a limit of 3 the fourth would end the upload.
    repeats = 0;
    offset += taken;
  }
  // Buffered data may reach the disk only on closing, so a failure here counts and replaces any
  // earlier result.
  if (raroda_fclose(file) != 0) return UDS_ERR_FILE_IO;
  return result;
}

uint32_t upload_manager__ReadComponentData(void) {
  uint32_t result = diagEngine__ActivateSecurity(SEC_LEVEL_3);
  if (result == UDS_OK) result = upload_manager__FreezeCollective(ROUTINE_FREEZE_COLLECTIVE);
  if (result != UDS_OK) return result;
  result = upload_manager__UploadCollective();
  // Sent after a failed copy too; its own result is dropped so that the copy's result reaches the
  // caller.
  RoutineStart(ROUTINE_RELEASE_COLLECTIVE);  // whatever became of the data
  if (result == UDS_OK) z_UploadMainState = UPLOAD_IDLE;
  return result;
}

uint32_t upload_manager__Statemachine(void) {
  // Each handler either moves the state on (DESCRIPTION, DATA, IDLE) or returns an error, so the
  // loop ends.
  for (;;) {
    uint32_t result;
    switch (z_UploadMainState) {
      case UPLOAD_DESCRIPTION:
        result = upload_manager__ReadComponentInfo();
        break;
      case UPLOAD_DATA:
        result = upload_manager__ReadComponentData();
        break;
      default:
        return UDS_OK;
    }
    if (result != UDS_OK) return result;
  }
}

uint32_t upload_manager__UploadComponent(uint8_t line, const char *, const char *file_name) {
  if (z_UploadMainState != UPLOAD_IDLE) return UDS_ERR_BUSY;
  if (file_name == nullptr) return UDS_ERR_INV_PTR;
  diagEngine__SetCANLine(line);
  const eDiagMainState before = diagEngine__GetDiagnosisEngineMode();
  if (before == DIAG_DOWNLOADING) return UDS_ERR_BUSY;
  if (before == DIAG_DIAGNOSIS) {
    // The polling's exchange under way ends with its answer or by P2 at the latest; the
    // engine's bounded wait alone may return before a slow answer has come.
    const uint32_t since = raroda_get_ostime();
    do {
      diagEngine__WaitForDiagnosisIdle();
    } while (uds_ServMan__GetState() != SM_IDLE &&
             raroda_get_ostime() - since < strUDSBaseParameters.p2_extended_us);
  }
  // Only the pointer is kept: the caller's string must live until this call returns.
  ptrCollectiveFilename = file_name;
  diagEngine__SetDiagnosisEngineMode(DIAG_UPLOADING);
  z_UploadMainState = UPLOAD_DESCRIPTION;
  const uint32_t result = upload_manager__Statemachine();
  diagEngine__SetDiagnosisEngineMode(before == DIAG_DIAGNOSIS ? DIAG_DIAGNOSIS : DIAG_IDLE);
  // A failed run leaves DESCRIPTION or DATA behind, and the next call would be refused as busy.
  z_UploadMainState = UPLOAD_IDLE;
  return result;
}

uint32_t raroda_upload_component(uint8_t line, const char *component, const char *file_name) {
  return upload_manager__UploadComponent(line, component, file_name);
}

}  // extern "C"
