// The reprogramming engine of the transmission control unit and its public functions.
#include "uds/reprog.h"

#include <cstdio>
#include <cstring>

extern "C" {

// As long as this is not REPROG_IDLE, the version and download functions answer UDS_ERR_BUSY, so
// reprogEng__Init has to run before them.
eReprogState z_MainState = REPROG_NOT_INIT;
uint8_t z_FlashResult = FLASH_RESULT_NONE;
T_VERSION strVersionInfoTCU;
T_VERSION strVersionInFile;
const char *ptrHexFilename = nullptr;
T_TELEGRAM curTelegram;
strBlockDescription strDID_FE94_Response[FE94_BLOCKS];
uint8_t uiAmountBlockDescriptions = 0;
// Upper limit for one piece of block data. A TCU may lower it in DownloadBlock, and the lower
// value then holds for the remaining blocks of the run.
uint32_t uiMaxPieceSize = PIECE_SIZE_START;

}  // extern "C"

namespace {

// Overwritten by the next Exchange or ReadDid, so whatever is needed from it must be copied out
// before another request is sent.
T_TELEGRAM g_answer;  // the last response of a data-identifier read or exchange

void Put3(uint8_t *at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 16);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v);
}

// Sends curTelegram (its length set) and waits for the judged response (into g_answer).
uint32_t Exchange(uint16_t length) {
  curTelegram.length = length;
  const uint32_t result = diagEngine__PutTelegram(&curTelegram);
  // Fetched even when the request failed; the returned result alone says whether the answer may be
  // used.
  diagEngine__GetTelegramResponse(&g_answer);
  return result;
}

uint32_t ReadDid(uint16_t identifier) {
  diagEngine__SetDiagnosisEngineMode(DIAG_DOWNLOADING);
  // Cleared first, so an answer left from an earlier read cannot pass the checks below.
  g_answer.length = 0;
  const uint32_t result = diagEngine__GetDataIdentifier(identifier, &g_answer);
  // Accepts only a positive response that repeats the identifier: reading 0xF180 must give 62 F1
  // 80. Callers may therefore subtract 3 from the length without going below zero.
  if (result != UDS_OK || g_answer.length < 3 || g_answer.data[0] != 0x62 ||
      (uint32_t{g_answer.data[1]} << 8 | g_answer.data[2]) != identifier) {
    return UDS_ERR_READ_DID;
  }
  return UDS_OK;
}

// The answer's data bytes (after 62 and the identifier) into a text field, bounded and terminated.
void AnswerText(char *field, size_t size, size_t at_most) {
  const size_t available = g_answer.length > 3 ? g_answer.length - 3u : 0u;
  size_t n = available < at_most ? available : at_most;
  // Leaves room for the terminator: a 33-byte field takes at most 32 characters, even if the
  // answer holds more.
  if (n > size - 1) n = size - 1;
  std::memcpy(field, g_answer.data + 3, n);
  field[n] = '\0';
}

// Starts a routine with 31 01, the routine number high byte first, then its parameters. The 7
// parameter bytes of Erase make a request of 11 bytes.
uint32_t RoutineStart(uint16_t routine, const uint8_t *parameters, uint16_t n) {
  curTelegram.data[0] = 0x31;
  curTelegram.data[1] = 0x01;
  curTelegram.data[2] = static_cast<uint8_t>(routine >> 8);
  curTelegram.data[3] = static_cast<uint8_t>(routine);
  if (n > 0) std::memcpy(curTelegram.data + 4, parameters, n);
  return Exchange(static_cast<uint16_t>(4 + n));
}

uint32_t EcuReset() {
  curTelegram.data[0] = 0x11;
  curTelegram.data[1] = 0x01;
  return Exchange(2);
}

void CloseImage(uint32_t value_1, uint32_t value_2) {
  // A failed close is only logged, so it changes neither the result of the run nor its next state.
  if (!FileReader__CloseDownloadFile()) udslib_LogEvent(UDS_ERR_FILE_IO, value_1, value_2);
}

uint32_t WriteFingerprint() {
  static const char kFingerprint[] = "484523";
  curTelegram.data[0] = 0x2E;
  curTelegram.data[1] = 0xF1;
  curTelegram.data[2] = 0x84;
  // The data field has a fixed 16 bytes; clearing it first leaves zeros behind the shorter text,
  // whose terminator is not copied as part of it.
  std::memset(curTelegram.data + 3, 0, 16);
  std::memcpy(curTelegram.data + 3, kFingerprint, sizeof kFingerprint - 1);
  return Exchange(3 + 16);
}

// The block list (0xFE94): the boot loaders at 0x10000 and 0x1C000 must be there.
uint32_t CheckBootLoaders() {
  if (ReadDid(0xFE94) != UDS_OK) return UDS_OK;  // a TCU without the list is not checked
  tcu_helper__Init();
  const uint8_t *d = g_answer.data + 3;
  // Both checks come before the loop: the exact length and the limit on the count keep the reads
  // inside the answer and the writes inside strDID_FE94_Response.
  if (g_answer.length != 3 + FE94_LENGTH || d[0] > FE94_BLOCKS) return UDS_ERR_TCU_RANGE;
  uiAmountBlockDescriptions = d[0];
  bool boot_1 = false, boot_2 = false;
  for (uint8_t i = 0; i < uiAmountBlockDescriptions; ++i) {
    // Behind the count byte each entry takes 18 bytes: 3 of address, 12 of identification and 3 of
    // status. Entry 1 thus begins at d + 19, and address bytes 01 C0 00 give 0x1C000.
    const uint8_t *e = d + 1 + 18 * i;
    strBlockDescription &b = strDID_FE94_Response[i];
    b.start_address = uint32_t{e[0]} << 16 | uint32_t{e[1]} << 8 | e[2];
    std::memcpy(b.identification, e + 3, 12);
    std::memcpy(b.status, e + 15, 3);
    // Three status bytes of 0xFF mark an entry as not valid, and a boot loader listed that way
    // does not count as present.
    b.valid = !(b.status[0] == 0xFF && b.status[1] == 0xFF && b.status[2] == 0xFF);
    if (b.valid && b.start_address == 0x10000) boot_1 = true;
    if (b.valid && b.start_address == 0x1C000) boot_2 = true;
  }
  return uiAmountBlockDescriptions >= 2 && boot_1 && boot_2 ? UDS_OK : UDS_ERR_BOOT_ONLY;
}

uint32_t Erase() {
  uint32_t start = 0, length = 0;
  if (!FileReader__GetAllBlocksRange(&start, &length)) return UDS_ERR_IMAGE_FORMAT;
  // The byte 0x33 announces three address and three length bytes. A start of 0x20000 is sent as 02
  // 00 00, and one range covers all blocks of the image.
  uint8_t p[7] = {0x33};
  Put3(p + 1, start);
  Put3(p + 4, length);
  return RoutineStart(0xFF00, p, sizeof p);
}

// Transfers one block in the fixed order of request (34), numbered data pieces (36) and transfer
// exit (37). The first failure ends it at once, and the exit is then not sent.
uint32_t DownloadBlock(uint32_t block) {
  const uint32_t address = FileReader__GetBlockAddress(block);
  const uint32_t length = FileReader__GetBlockLength(block);
  if (length == 0) return UDS_ERR_IMAGE_FORMAT;
  curTelegram.data[0] = 0x34;
  curTelegram.data[1] = 0x00;
  curTelegram.data[2] = 0x33;
  Put3(curTelegram.data + 3, address);
  Put3(curTelegram.data + 6, length);
  uint32_t result = Exchange(9);
  if (result != UDS_OK) return result;
  // Only an answer with a two-byte size is evaluated; 74 20 01 02 offers 0x0102, or 258. With any
  // other answer length the current limit stays.
  if (g_answer.length == 4) {
    const uint32_t offered = uint32_t{g_answer.data[2]} << 8 | g_answer.data[3];
    // Two bytes or fewer would hand out empty pieces that skip the block's data.
    if (offered <= 2) return UDS_ERR_TCU_RANGE;
    if (offered < uiMaxPieceSize) uiMaxPieceSize = offered;
  }
  uint8_t counter = 1;
  uint32_t piece = 0;
  // The data is written directly behind the two header bytes, which saves a copy. The header is
  // set anew for each piece, and a piece length of 0 ends the loop.
  result = FileReader__GetFirstTelegram(block, curTelegram.data + 2, uiMaxPieceSize, &piece);
  while (result == UDS_OK && piece > 0) {
    curTelegram.data[0] = 0x36;
    // Starts at 1 for every block and, being one byte wide, runs from 255 on to 0 in long blocks.
    curTelegram.data[1] = counter++;
    result = Exchange(static_cast<uint16_t>(2 + piece));
    if (result == UDS_OK) result = FileReader__GetNextTelegram(curTelegram.data + 2, uiMaxPieceSize, &piece);
  }
  if (result != UDS_OK) return result;
  curTelegram.data[0] = 0x37;
  return Exchange(1);
}

// The image is checked and must fit the TCU before the TCU is asked anything: a TCU switched to
// its programming session for an image it cannot take would be left there without a reset.
uint32_t OpenFittingImage() {
  const uint32_t result = FileReader__AccessFileContent(ptrHexFilename, &strVersionInFile);
  if (result != UDS_OK) return result;
  const bool same_text = std::strncmp(strVersionInFile.ident_text, strVersionInfoTCU.ident_text,
                                      sizeof strVersionInFile.ident_text) == 0;
  // A TCU whose part number is all 0x00 or 0xFF cannot be compared and passes this check.
  // Otherwise the first 8 characters must agree, so differences in the last 4 are accepted.
  const bool hardware_fits = reprogEng__IsInvalidIdentifier(strVersionInfoTCU.tcu_hw_partnr, 12) ||
                             reprogEng__IsEqual(strVersionInFile.hw_partnr, strVersionInfoTCU.tcu_hw_partnr, 8);
  if (!same_text || !hardware_fits) {
    FileReader__CloseDownloadFile();
    // With the idle state set, reprogEng__SuperviseMainLoop does not turn this failure into
    // REPROG_ERROR, and no reset is sent to a TCU that was never switched over.
    z_MainState = REPROG_IDLE;
    return UDS_ERR_NOT_FITTING;
  }
  return UDS_OK;
}

// The order matters: everything that can refuse the run comes before Erase. A failure leaves
// z_MainState as it is, and reprogEng__SuperviseMainLoop then moves on to the error actions.
uint32_t Programming() {
  uint32_t result = diagEngine__ActivateSecurity(SEC_LEVEL_2);
  if (result == UDS_OK) result = WriteFingerprint();
  if (result == UDS_OK) result = CheckBootLoaders();
  if (result == UDS_OK) result = Erase();
  if (result != UDS_OK) return result;
  // From here on the TCU holds no complete program until the run ends well.
  z_FlashResult = FLASH_RESULT_DOWNLOADING;
  // Back to the start value, because an earlier run may have lowered it for another TCU.
  uiMaxPieceSize = PIECE_SIZE_START;
  for (uint32_t b = 0; b < MB_TABLE_SIZE && result == UDS_OK; ++b) {
    if (MBTable[b].used == 1) result = DownloadBlock(b);
  }
  // Started only after every used block has been transferred; its failure counts as a failed
  // download.
  if (result == UDS_OK) result = RoutineStart(0xFF01, nullptr, 0);
  if (result != UDS_OK) {
    z_FlashResult = FLASH_RESULT_FAILED_AFTER_ERASE;
    return result;
  }
  CloseImage(raroda_get_ostime(), static_cast<uint32_t>(z_MainState));
  z_MainState = REPROG_AFTER_PROGRAMMING;
  return UDS_OK;
}

uint32_t AfterProgramming() {
  uint32_t result = diagEngine__ActivateSecurity(SEC_LEVEL_4);
  if (result == UDS_OK) result = EcuReset();
  if (result == UDS_OK) {
    // The TCU is restarting and needs this time before it can answer the identification read,
    // which serves as proof that the new program runs.
    raroda_delayms(REPROG_RESET_PAUSE_MS);
    result = reprogEng__ReadID();
  }
  if (result != UDS_OK) {
    z_FlashResult = FLASH_RESULT_FAILED_AFTER_ERASE;
    z_MainState = REPROG_AFTER_PROGRAMMING;  // the read's own idle state does not end the run
    return result;
  }
  z_FlashResult = FLASH_RESULT_PROGRAMMED;
  z_MainState = REPROG_DONE;
  return UDS_OK;
}

// Tries to bring the TCU back to normal operation. The reset's result is ignored, because the
// image must be closed and the idle state reached even if the TCU no longer answers.
void ErrorActions() {
  EcuReset();
  CloseImage(static_cast<uint32_t>(z_MainState), 0);
  z_MainState = REPROG_IDLE;
}

void TraceEntry(const char *name, bool exit, uint32_t result) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %s", exit ? "exit" : "entry", name);
  udslib_Trace(1, UDS_TRACE_ENTRY, result, 0, text);
}

void CopyField(char *out, uint32_t size, const char *from) { udslib_CopyText(out, size, from); }

// The texts both public identification functions hand out (each output may be missing).
void CopyVersionTexts(const T_VERSION &v, char *sw_partnr, char *data_version, char *sw_version, char *ident_text) {
  CopyField(sw_partnr, 13, v.sw_partnr);
  CopyField(data_version, 13, v.data_version);
  CopyField(sw_version, 13, v.sw_version);
  CopyField(ident_text, 33, v.ident_text);
}

}  // namespace

extern "C" {

void tcu_helper__Init(void) {
  std::memset(strDID_FE94_Response, 0, sizeof strDID_FE94_Response);
  uiAmountBlockDescriptions = 0;
}

void reprogEng__Init(void) {
  z_MainState = REPROG_NOT_INIT;
  z_FlashResult = FLASH_RESULT_NONE;
  std::memset(&strVersionInfoTCU, 0, sizeof strVersionInfoTCU);
  std::memset(&strVersionInFile, 0, sizeof strVersionInFile);
  std::memset(&curTelegram, 0, sizeof curTelegram);
  ptrHexFilename = nullptr;
  uiMaxPieceSize = PIECE_SIZE_START;
  z_MainState = REPROG_IDLE;
  FileReader__Init();
  tcu_helper__Init();
}

uint8_t reprogEng__IsIdentificationReadFromTCU(void) { return strVersionInfoTCU.ident_text[0] != '\0'; }

// Treats a field as empty when each byte is 0x00 or 0xFF, in any mixture; a length below 1 counts
// as empty too. One other byte makes it valid.
uint8_t reprogEng__IsInvalidIdentifier(const void *text, int32_t n) {
  if (n < 1) return 1;
  const uint8_t *p = static_cast<const uint8_t *>(text);
  for (int32_t i = 0; i < n; ++i)
    if (p[i] != 0 && p[i] != 0xFF) return 0;
  return 1;
}

// Compares raw bytes and does not stop at a terminator; a length of 0 or less counts as equal.
uint8_t reprogEng__IsEqual(const void *a, const void *b, int32_t n) {
  return n <= 0 || std::memcmp(a, b, static_cast<size_t>(n)) == 0 ? 1 : 0;
}

uint32_t reprogEng__LoadAdminHeaders(void) { return UDS_OK; }

void reprogEng__ReturnSoftwareIDs(T_VERSION *version) {
  if (version != nullptr) *version = strVersionInfoTCU;
}

// Refreshes strVersionInfoTCU from several identifiers. Only 0xFEE6 and 0xF180 decide the result;
// 0xF1F6 and 0x2302 are optional and leave their fields cleared when the TCU does not supply them.
// It ends in the idle state, whatever the result.
uint32_t reprogEng__ReadID(void) {
  diagEngine__SetDiagnosisEngineMode(DIAG_DOWNLOADING);
  T_VERSION &v = strVersionInfoTCU;
  std::memset(v.sw_version, 0, sizeof v.sw_version);
  std::memset(v.data_version, 0, sizeof v.data_version);
  std::memset(v.hw_partnr, 0, sizeof v.hw_partnr);
  std::memset(v.tcu_hw_partnr, 0, sizeof v.tcu_hw_partnr);
  uint32_t result = ReadDid(0xFEE6);
  if (result != UDS_OK) {
    // A TCU that answers only its block list holds nothing but its boot loaders.
    if (ReadDid(0xFE94) == UDS_OK) result = UDS_ERR_BOOT_ONLY;
  } else {
    AnswerText(v.ident_text, sizeof v.ident_text, 32);
    if (ReadDid(0xF1F6) == UDS_OK) {
      // At most 16 bytes are passed on; an answer of 15 bytes carries 12, so n is 12.
      const uint32_t n = g_answer.length - 3u < 16u ? g_answer.length - 3u : 16u;
      tcu_helper__MovePart2RightPos(g_answer.data + 3, n, v.tcu_hw_partnr, sizeof v.tcu_hw_partnr, 10);
    }
    if (ReadDid(0x2302) == UDS_OK) tcu_helper__Split_SG_Identification(g_answer.data + 3, g_answer.length - 3u, &v);
    result = ReadDid(0xF180);
    if (result == UDS_OK) AnswerText(v.bl_version, sizeof v.bl_version, sizeof v.bl_version - 1);
  }
  z_MainState = REPROG_IDLE;
  return result;
}

// Takes the image from ptrHexFilename, which must have been set before.
uint32_t reprogEng__FlashComponent(void) {
  z_MainState = REPROG_BEFORE_PROGRAMMING;
  return reprogEng__Statemachine();
}

// Sends a failure in any working state to REPROG_ERROR. Idle and done are left alone, so a failed
// identification read, which has already gone idle, triggers no reset.
uint8_t reprogEng__SuperviseMainLoop(uint32_t result) {
  if (result != UDS_OK && z_MainState != REPROG_IDLE && z_MainState != REPROG_DONE) z_MainState = REPROG_ERROR;
  return z_MainState == REPROG_IDLE || z_MainState == REPROG_DONE ? 1 : 0;
}

// Runs the whole sequence in one blocking call. Each state sets its successor, and the loop ends
// when idle is reached.
uint32_t reprogEng__Statemachine(void) {
  uint32_t first_failure = UDS_OK;
  for (;;) {
    uint32_t result = UDS_OK;
    switch (z_MainState) {
      case REPROG_NOT_INIT:
        z_MainState = REPROG_IDLE;
        break;
      case REPROG_READ_ID:
        result = reprogEng__ReadID();
        break;
      case REPROG_BEFORE_PROGRAMMING:
        diagEngine__SetDiagnosisEngineMode(DIAG_DOWNLOADING);
        result = OpenFittingImage();
        if (result == UDS_OK) result = diagEngine__ActivateSecurity(SEC_LEVEL_1);
        if (result == UDS_OK) z_MainState = REPROG_PROGRAMMING;
        break;
      case REPROG_PROGRAMMING:
        result = Programming();
        break;
      case REPROG_AFTER_PROGRAMMING:
        result = AfterProgramming();
        break;
      case REPROG_DONE:
        z_MainState = REPROG_IDLE;
        break;
      case REPROG_IDLE:
        return first_failure;
      default:
        ErrorActions();
        break;
    }
    // Keeps the cause: the error actions that follow report no failure of their own, and without
    // this the caller would get UDS_OK.
    if (result != UDS_OK && first_failure == UDS_OK) first_failure = result;
    // Done is not yet the end; it takes one more pass, which sets idle.
    if (reprogEng__SuperviseMainLoop(result) && z_MainState == REPROG_IDLE) return first_failure;
  }
}

uint32_t reprogEng__GetTCUVersion(uint8_t line, T_VERSION *version) {
  if (z_MainState != REPROG_IDLE) return UDS_ERR_BUSY;
  if (version == nullptr) {
    udslib_Trace(1, UDS_TRACE_ENTRY, 0, 0, "reprogEng__GetTCUVersion: ERR_INV_PTR");
    return UDS_ERR_INV_PTR;
  }
  diagEngine__SetCANLine(line);
  if (diagEngine__GetDiagnosisEngineMode() != DIAG_IDLE) return UDS_ERR_BUSY;
  diagEngine__SetDiagnosisEngineMode(DIAG_DOWNLOADING);
  uint32_t result = UDS_OK;
  // An identification already held is returned without asking the TCU again. Only an empty
  // ident_text leads to a read.
  if (!reprogEng__IsIdentificationReadFromTCU()) {
    z_MainState = REPROG_READ_ID;
    result = reprogEng__Statemachine();
  }
  *version = strVersionInfoTCU;
  diagEngine__SetDiagnosisEngineMode(DIAG_IDLE);
  return result;
}

uint32_t reprogEng__GetFileVersion(const char *file_name, T_VERSION *version) {
  if (z_MainState != REPROG_IDLE) return UDS_ERR_BUSY;
  if (version == nullptr) {
    udslib_Trace(1, UDS_TRACE_ENTRY, 0, 0, "reprogEng__GetFileVersion: ERR_INV_PTR");
    return UDS_ERR_INV_PTR;
  }
  // The texts are copied to the caller even after a failure, so the result must be checked before
  // they are used.
  const uint32_t result = FileReader__RetrieveSoftwareIdentifications(file_name, &strVersionInFile);
  *version = strVersionInFile;
  return result;
}

uint32_t reprogEng__DownloadFile(uint8_t line, const char *file_name, uint8_t *flash_result) {
  z_FlashResult = FLASH_RESULT_STARTED;
  if (z_MainState != REPROG_IDLE || diagEngine__GetDiagnosisEngineMode() != DIAG_IDLE) return UDS_ERR_BUSY;
  diagEngine__SetCANLine(line);
  diagEngine__SetDiagnosisEngineMode(DIAG_DOWNLOADING);
  if (!reprogEng__IsIdentificationReadFromTCU()) {
    z_MainState = REPROG_READ_ID;
    // The result is not evaluated here, since the run goes on to OpenFittingImage, which compares
    // the image with whatever identification is held.
    reprogEng__Statemachine();
  }
  // Only the pointer is kept, so the name must stay valid for the whole call.
  ptrHexFilename = file_name;
  z_MainState = REPROG_BEFORE_PROGRAMMING;
  const uint32_t result = reprogEng__Statemachine();
  diagEngine__SetDiagnosisEngineMode(DIAG_IDLE);
  if (flash_result != nullptr) *flash_result = z_FlashResult;
  return result;
}

uint32_t raroda_get_module_identification(uint8_t line, uint8_t *valid, char *hw_partnr, char *sw_partnr,
                                          char *data_version, char *sw_version, char *bl_version, char *ident_text,
                                          int32_t *spare_part) {
  static const char kName[] = "raroda_get_module_identification";
  TraceEntry(kName, false, 0);
  T_VERSION v{};
  const uint32_t result = reprogEng__GetTCUVersion(line, &v);
  if (valid != nullptr) *valid = result == UDS_OK ? 1 : 0;
  if (result == UDS_OK) {
    // The TCU's own part number when it has one; a spare-part TCU carries only the one of its
    // control-unit identification.
    const bool own = !reprogEng__IsInvalidIdentifier(v.tcu_hw_partnr, 12);
    CopyField(hw_partnr, 13, own ? v.tcu_hw_partnr : v.hw_partnr);
    // Gives 2 only when the TCU has its own part number and all 12 characters equal hw_partnr; a
    // differing or empty one gives 1.
    if (spare_part != nullptr) *spare_part = own && reprogEng__IsEqual(v.tcu_hw_partnr, v.hw_partnr, 12) ? 2 : 1;
    CopyVersionTexts(v, sw_partnr, data_version, sw_version, ident_text);
    CopyField(bl_version, 33, v.bl_version);
  }
  TraceEntry(kName, true, result);
  return result;
}

uint32_t raroda_get_module_ident_file(const char *file_name, char *hw_partnr, char *sw_partnr, char *data_version,
                                      char *sw_version, char *ident_text) {
  static const char kName[] = "raroda_get_module_ident_file";
  TraceEntry(kName, false, 0);
  T_VERSION v{};
  const uint32_t result = reprogEng__GetFileVersion(file_name, &v);
  // After a failure the output buffers stay untouched, so callers must look at the result first.
  if (result == UDS_OK) {
    CopyField(hw_partnr, 13, v.hw_partnr);
    CopyVersionTexts(v, sw_partnr, data_version, sw_version, ident_text);
  }
  TraceEntry(kName, true, result);
  return result;
}

uint32_t raroda_download_component(uint8_t line, const char *, const char *file_name, uint8_t *flash_result) {
  static const char kName[] = "raroda_download_component";
  TraceEntry(kName, false, 0);
  uint32_t result = UDS_ERR_INV_PTR;
  if (file_name != nullptr && flash_result != nullptr) {
    // Reads the identification in advance; if that fails, reprogEng__DownloadFile finds it still
    // empty and tries once more.
    if (!reprogEng__IsIdentificationReadFromTCU()) {
      T_VERSION v{};
      reprogEng__GetTCUVersion(line, &v);
    }
    result = reprogEng__DownloadFile(line, file_name, flash_result);
  }
  TraceEntry(kName, true, result);
  return result;
}

}  // extern "C"
