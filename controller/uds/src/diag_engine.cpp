// The diagnosis engine: blocking exchanges, security changes and the polling of diagnostic values.
#include "uds/diag_engine.h"

#include <cstring>

extern "C" {

// Runs blocking request and response exchanges with the control unit, and a cyclic poll of
// attached variables, over one shared service manager. diagEngine__Statemachine drives both: it
// takes the scheduler's tick, reads the manager's state, lets a security change go first,
// otherwise runs the handler of the main mode, then the manager's cycle. In the transfer modes it
// loops until a response has been taken; in DIAG_DIAGNOSIS it returns after one pass, so it has to
// be called again and again. g_response, ptrCurRequest and strDiagVars are shared by these paths.
// diagEngine__Init comes first, and a mode must be set before an exchange, because the idle loop
// answers UDS_ERR_BUSY.
eDiagMainState z_DiagMainState = DIAG_IDLE;
eDiagEngState z_DiagEngState = DIAG_ENG_NOT_INIT;
T_TELEGRAM *ptrCurRequest = nullptr;
T_TELEGRAM *ptrCurResponse = nullptr;
T_TELEGRAM curDiagTelegram;
uint8_t bWaitForResponse = 0;

// The position of a name is its row in kDiagVars and strDiagVars, so these tables must keep the
// same order. The trailing blanks belong to the name.
const char strDiagRefList[DIAG_VARS][DIAG_NAME_LEN + 1] = {
    "Current AIM1  ", "Current AIM2  ", "Current AIM3  ", "Current AIM4  ", "Current AIM5  ", "Current AIM6  ",
    "Current AIM7  ", "Current AIM8  ", "Current AIM9  ", "Current AIM10 ", "Current AIM11 ", "TCU Op. Hrs   ",
    "Transm.Op.Hrs ", "SysSupIdent   ", "ECU SerNr.    ", "SysSupECUSN   ", "SysSupECUSVN  ", "Engine Speed  ",
    "N1 Speed      ", "N3 Speed      ", "TCU Opmode    ",
};

// Working copy of kDiagVars; the attached pointers and the done marks of the poll live here.
strDiagVar strDiagVars[DIAG_VARS];

}  // extern "C"

namespace {

T_TELEGRAM g_response;  // the response of the exchange under way

// Identifier, type code, value size in bytes, done mark, attached variable. Row 11, for example,
// is "TCU Op. Hrs" with identifier 0x2201, type 6 and 4 bytes.
const strDiagVar kDiagVars[DIAG_VARS] = {
    {0x2061, 4, 2, 0, nullptr},  {0x2062, 4, 2, 0, nullptr},  {0x2063, 4, 2, 0, nullptr},
    {0x2064, 4, 2, 0, nullptr},  {0x2065, 4, 2, 0, nullptr},  {0x2066, 4, 2, 0, nullptr},
    {0x2067, 4, 2, 0, nullptr},  {0x2068, 4, 2, 0, nullptr},  {0x2069, 4, 2, 0, nullptr},
    {0x206A, 4, 2, 0, nullptr},  {0x206B, 4, 2, 0, nullptr},  {0x2201, 6, 4, 0, nullptr},
    {0x2202, 6, 4, 0, nullptr},  {0xF18A, 13, 32, 0, nullptr}, {0xF18C, 13, 18, 0, nullptr},
    {0xF194, 13, 18, 0, nullptr}, {0xF195, 13, 64, 0, nullptr}, {0x2101, 4, 2, 0, nullptr},
    {0x2102, 4, 2, 0, nullptr},  {0x2103, 4, 2, 0, nullptr},  {0x2264, 2, 1, 0, nullptr},
};

// Judges the response against ptrCurRequest, so that pointer must still refer to the request that
// was sent.
uint32_t TakeResponse() {
  uds_ServMan__GetTelegram(&g_response);
  ptrCurResponse = &g_response;
  return Hlp_CheckResponse(ptrCurRequest, ptrCurResponse);
}

// True while a security change is in progress; its step's result goes to *result.
bool diagEngine__HandleSecurityChangeState(eServManState s, uint32_t *result) {
  if (!secEngine__SecurityChangeInProgress()) return false;
  if (bWaitForResponse == 0) {
    // An answer of the polling that was under way when the change began is dropped; one still on
    // its way is awaited.
    if (s == SM_READY) uds_ServMan__GetTelegram(&g_response);
    // The next step may only be sent from the idle state. Until then *result keeps the caller's
    // UDS_OK, so the loop goes on running the manager's cycle.
    if (s != SM_IDLE) return true;
    T_TELEGRAM request;
    *result = secEngine__ReturnRequest(&request);
    if (*result == UDS_OK) *result = uds_ServMan__PutTelegram(&strCurTelegram);
    if (*result == UDS_OK) bWaitForResponse = 1;
  } else if (s == SM_READY) {
    uds_ServMan__GetTelegram(&g_response);
    ptrCurResponse = &g_response;
    // Cleared so that the next pass sends the following step, if the change has one.
    bWaitForResponse = 0;
    *result = secEngine__TakeResponse(&g_response);
  }
  return true;
}

// UDS_OK for an exchange still under way keeps the loop turning; only SM_READY yields the judged
// result.
uint32_t diagEngine__HandleTransferState(eServManState s) {
  switch (s) {
    case SM_READY:
      return TakeResponse();
    case SM_IDLE:
    case SM_SENDING:
    case SM_WAITING:
    case SM_PENDING:
      return UDS_OK;
    default:
      return UDS_ERR_BUSY;
  }
}

uint32_t RequestNextVariable() {
  // The first pass looks for a row not yet asked in this round. If all attached rows are done,
  // their marks are cleared and the second pass starts again at the first attached row.
  for (int pass = 0; pass < 2; ++pass) {
    bool attached = false;
    for (strDiagVar &row : strDiagVars) {
      if (row.variable == nullptr) continue;
      attached = true;
      if (row.done == 0) return diagEngine__ReadDataIdentifier(row.identifier);
    }
    // With nothing attached a second pass could find nothing either.
    if (!attached) return UDS_ERR_BUSY;
    for (strDiagVar &row : strDiagVars) row.done = 0;
  }
  return UDS_ERR_BUSY;
}

uint32_t StoreAnswer() {
  // The result is handed to the caller even when it is an error; the row is marked done
  // regardless.
  const uint32_t result = TakeResponse();
  // The answer belongs to the identifier the poll asked for: a negative answer (7F, SID, code)
  // marks its row done too, so that the poll goes on to the next row instead of asking again.
  const uint16_t asked = static_cast<uint16_t>(curDiagTelegram.data[1] << 8 | curDiagTelegram.data[2]);
  // 0x62 is the positive answer to service 0x22. The echoed identifier must match too, so that a
  // value never lands in another row's variable.
  const bool positive = result == UDS_OK && g_response.length >= 3 && g_response.data[0] == 0x62 &&
                        static_cast<uint16_t>(g_response.data[1] << 8 | g_response.data[2]) == asked;
  // Service byte and identifier take three bytes. The answer 62 21 01 03 20 has length 5, leaving
  // two value bytes, 0x0320 = 800, for the engine speed row.
  const int value_bytes = positive ? g_response.length - 3 : 0;
  const uint8_t *value = g_response.data + 3;
  for (strDiagVar &row : strDiagVars) {
    if (row.identifier != asked) continue;
    if (positive && row.variable != nullptr) {
      if (row.type == 4 && value_bytes == 2) {
        const uint16_t v = static_cast<uint16_t>(value[0] << 8 | value[1]);
        // The value is assembled from most significant byte first into the host's order; memcpy
        // puts no alignment demand on the attached variable.
        std::memcpy(row.variable, &v, sizeof v);
      } else if (row.type == 6 && value_bytes == 4) {
        const uint32_t v = uint32_t{value[0]} << 24 | uint32_t{value[1]} << 16 | uint32_t{value[2]} << 8 | value[3];
        std::memcpy(row.variable, &v, sizeof v);
      } else if ((row.type == 2 || row.type == 3 || row.type == 13) && value_bytes == row.size) {
        std::memcpy(row.variable, value, row.size);
      }
    }
    row.done = 1;
    break;
  }
  return result;
}

uint32_t diagEngine__HandleDiagnosisState(eServManState s) {
  switch (s) {
    case SM_IDLE:
      return RequestNextVariable();
    case SM_SENDING:
    case SM_WAITING:
    case SM_PENDING:
      return UDS_OK;
    case SM_READY:
      return StoreAnswer();
    default:
      return UDS_ERR_BUSY;
  }
}

}  // namespace

extern "C" {

void diagEngine__Init(void) {
  z_DiagMainState = DIAG_IDLE;
  z_DiagEngState = DIAG_ENG_NOT_INIT;
  ptrCurRequest = ptrCurResponse = nullptr;
  bWaitForResponse = 0;
  // Restoring the table also detaches every variable and clears the done marks.
  std::memcpy(strDiagVars, kDiagVars, sizeof strDiagVars);
  uds_ServMan__Init();
  secEngine__Init();
  uds_Scheduler__Init();
  // Set last, because diagEngine__IntroduceVariable refuses variables until the engine is ready.
  z_DiagEngState = DIAG_ENG_READY;
}

// An unknown mode is stored without touching the scheduler; the next diagEngine__Statemachine call
// reports it and falls back to idle.
void diagEngine__SetDiagnosisEngineMode(eDiagMainState mode) {
  z_DiagMainState = mode;
  switch (mode) {
    case DIAG_IDLE:
      uds_Scheduler__SetSchedulerMode(UDS_SCHED_OFF);
      break;
    case DIAG_UPLOADING:
    case DIAG_DOWNLOADING:
      uds_Scheduler__SetSchedulerMode(UDS_SCHED_SYNC);
      uds_ServMan__PutNormCycle(1);
      break;
    case DIAG_DIAGNOSIS:
      uds_Scheduler__SetSchedulerMode(UDS_SCHED_CYCLIC);
      uds_ServMan__PutNormCycle(10);
      break;
    default:
      break;
  }
}

eDiagMainState diagEngine__GetDiagnosisEngineMode(void) { return z_DiagMainState; }

void diagEngine__SetCANLine(uint8_t line) { uds_ServMan__SetCANLine(line); }

uint32_t diagEngine__Statemachine(void) {
  if (z_DiagMainState == DIAG_IDLE) {
    diagEngine__SetDiagnosisEngineMode(DIAG_IDLE);
    return UDS_ERR_BUSY;
  }
  for (;;) {
    uint32_t result = uds_Scheduler__WaitForNextCycle();
    if (result != UDS_OK) return result;
    const eServManState s = uds_ServMan__GetState();
    bool run_cycle = true;
    // A security change takes precedence over the mode's handler, since both use the same manager
    // and response buffer.
    const bool security = diagEngine__HandleSecurityChangeState(s, &result);
    if (!security) {
      switch (z_DiagMainState) {
        case DIAG_UPLOADING:
        case DIAG_DOWNLOADING:
          result = diagEngine__HandleTransferState(s);
          break;
        case DIAG_DIAGNOSIS:
          result = diagEngine__HandleDiagnosisState(s);
          break;
        default:
          result = UDS_ERR_DIAG_STATE;
          // Falling back to idle makes later calls end at the idle check at the top.
          z_DiagMainState = DIAG_IDLE;
          run_cycle = false;
          break;
      }
    }
    if (result == UDS_OK && run_cycle) result = uds_ServMan__Cyclic(uds_Scheduler__GetCurTimeslice());
    // diagEngine__SuperviseMainLoop
    if (result != UDS_OK || z_DiagMainState == DIAG_DIAGNOSIS) return result;
    // s was read at the start of the pass, so SM_READY means that the handler has just taken the
    // response. During a security change the loop goes on to the next step instead.
    if (s == SM_READY && !secEngine__SecurityChangeInProgress()) return result;
  }
}

uint32_t diagEngine__HandleDiagnosis(uint8_t line) {
  diagEngine__SetCANLine(line);
  return diagEngine__Statemachine();
}

uint32_t diagEngine__PutTelegram(T_TELEGRAM *telegram) {
  ptrCurRequest = telegram;
  // A request the manager refused would leave the loop waiting for a response that never comes.
  const uint32_t put = uds_ServMan__PutTelegram(telegram);
  if (put != UDS_OK) return put;
  // While this state stands, diagEngine__IntroduceVariable refuses new variables, so the exchange
  // cannot be turned into a poll.
  z_DiagEngState = DIAG_ENG_EXCHANGE;
  const uint32_t result = diagEngine__Statemachine();
  z_DiagEngState = DIAG_ENG_READY;
  return result;
}

uint32_t diagEngine__GetTelegramResponse(T_TELEGRAM *telegram) {
  // Gives whatever response was taken last, so it is meaningful only after a successful exchange.
  if (telegram != nullptr) *telegram = g_response;
  return UDS_OK;
}

uint32_t diagEngine__ReadDataIdentifier(uint16_t identifier) {
  // The request stays in curDiagTelegram until its answer is taken, because StoreAnswer reads the
  // asked identifier back from it.
  const uint32_t built = Hlp_CreateTel(0x22, identifier, &curDiagTelegram, 0, nullptr);
  if (built != UDS_OK) return built;
  ptrCurRequest = &curDiagTelegram;
  return uds_ServMan__PutTelegram(&curDiagTelegram);
}

// Needs a transfer mode: in DIAG_DIAGNOSIS the loop returns after one pass and does not wait for
// the response.
uint32_t diagEngine__GetDataIdentifier(uint16_t identifier, T_TELEGRAM *response) {
  uint32_t result = diagEngine__ReadDataIdentifier(identifier);
  if (result != UDS_OK) return result;
  // The loop has judged the response when it took it.
  result = diagEngine__Statemachine();
  if (result != UDS_OK) return result;
  if (response != nullptr) *response = g_response;
  return result;
}

uint32_t diagEngine__ActivateSecurity(int32_t level) {
  if (secEngine__IsSecuritySet(level)) return UDS_OK;
  uint32_t result = secEngine__ActivateSecurity(level);
  if (result != UDS_OK) return result;
  z_DiagEngState = DIAG_ENG_SECURITY;
  bWaitForResponse = 0;
  // The loop is needed because in DIAG_DIAGNOSIS each call runs a single pass only.
  while (secEngine__SecurityChangeInProgress()) {
    result = diagEngine__Statemachine();
    if (result != UDS_OK) break;
  }
  // An abandoned change would otherwise still count as in progress and keep taking precedence over
  // every later exchange.
  if (result != UDS_OK && secEngine__SecurityChangeInProgress()) secEngine__ResetSecurity();
  bWaitForResponse = 0;
  z_DiagEngState = DIAG_ENG_READY;
  return result;
}

uint8_t diagEngine__GetDiagVarIndex(const char *name) {
  if (name == nullptr) return DIAG_NO_ROW;
  for (int i = 0; i < DIAG_VARS; ++i) {
    // The compared length includes the terminator, so the padded name must match exactly: "N1
    // Speed" without its blanks is not found.
    if (std::strncmp(name, strDiagRefList[i], DIAG_NAME_LEN + 1) == 0) return static_cast<uint8_t>(i);
  }
  return DIAG_NO_ROW;
}

uint32_t diagEngine__IntroduceVariable(const char *name, void *variable, iec_size_t *type) {
  if (z_DiagEngState != DIAG_ENG_READY && z_DiagEngState != DIAG_ENG_POLLING) return UDS_ERR_DIAG_STATE;
  if (name == nullptr) return UDS_ERR_INV_PTR;
  const uint8_t row = diagEngine__GetDiagVarIndex(name);
  if (row == DIAG_NO_ROW) return UDS_ERR_UNKNOWN_VAR;
  // The poll writes through this pointer later, so the variable must outlive its attachment. A
  // null pointer detaches the row, which the poll then skips.
  strDiagVars[row].variable = variable;
  if (type == nullptr) return UDS_ERR_INV_PTR;
  *type = strDiagVars[row].type;
  if (z_DiagMainState != DIAG_DIAGNOSIS) {
    z_DiagEngState = DIAG_ENG_POLLING;
    diagEngine__SetDiagnosisEngineMode(DIAG_DIAGNOSIS);
  }
  return UDS_OK;
}

void diagEngine__WaitForDiagnosisIdle(void) {
  // The rounds are bounded, so returning does not prove that the manager is idle.
  for (int round = 0; round < DIAG_VARS; ++round) {
    const eServManState s = uds_ServMan__GetState();
    if (s == SM_IDLE) return;
    if (s == SM_READY) {
      // The late answer is dropped; the next round looks at the state again.
      uds_ServMan__GetTelegram(&g_response);
      continue;
    }
    uds_Scheduler__WaitForNextCycle();
    uds_ServMan__Cyclic(uds_Scheduler__GetCurTimeslice());
  }
}

uint32_t diagEngine__StartupCommunication(void) { return UDS_OK; }

uint32_t raroda_diag_variable(uint8_t, const char *name, iec_size_t *type, void *variable) {
  return diagEngine__IntroduceVariable(name, variable, type);
}

uint32_t raroda_diag_handler(uint8_t line) {
  diagEngine__SetCANLine(line);
  // The CAN line is taken over even when no poll runs; without a poll this is a success, not an
  // error.
  if (z_DiagMainState != DIAG_DIAGNOSIS) return UDS_OK;
  return diagEngine__Statemachine();
}

}  // extern "C"
