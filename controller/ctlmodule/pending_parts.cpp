// Entry points ctlmodule's frame calls whose own code joins the module later: the task roots,
// the observables table and the libraries' start-up. Each stands in with the smallest faithful
// behaviour (a library start registers the library, as the real one does); delete an entry here
// when its real definition is linked into the module.
#include "pending_parts.h"

#include <cstring>

#include "ctl/binding.h"
#include "ctl/task_frame.h"

namespace {

void RegisterLibrary(const char* name, const char* version, const char* environment) {
  ctl::CallCore<18>(name, version, environment, __DATE__, __TIME__);
}

void Record(const char* what, uint32_t identifier, const can_message_t* frame, int32_t offset, int32_t end,
            int32_t last_packet) {
  pending_j1939_call_t& c = pending_j1939_log.call[pending_j1939_log.count % PENDING_J1939_LOG_SIZE];
  ++pending_j1939_log.count;
  std::strncpy(c.what, what, sizeof c.what - 1);
  c.what[sizeof c.what - 1] = '\0';
  c.identifier = identifier;
  if (frame != nullptr) std::memcpy(c.data, frame->data, 8);
  c.offset = offset;
  c.end = end;
  c.last_packet = last_packet;
}

}  // namespace

extern "C" {

#ifndef CTL_BENCHMARK_MAIN_ROOT  // the benchmark build brings a main root of its own
void QTXlink_SCADE0_QTXIntegration_Toplevel(void) {}
void QTXlink_SCADE0_reset_QTXIntegration_Toplevel(void) {}
#endif
void QTXlink_SCADE1_QTXIntegration_Toplevel(void) {}
void QTXlink_SCADE1_reset_QTXIntegration_Toplevel(void) {}
void QTXlink_SCADE2_QTXIntegration_Toplevel(void) {}
void QTXlink_SCADE2_reset_QTXIntegration_Toplevel(void) {}
void QTXlink_SCADE3_QTXIntegration_Toplevel(void) {}
void QTXlink_SCADE3_reset_QTXIntegration_Toplevel(void) {}

// An object directory of three slots with no table yet.
const uintptr_t __obj__table[3] = {3, 0, 0};
void observables_init(void) {}
int32_t hardware_config(void*, void*, void*) { return 0; }
int32_t read_SC_Obj(uint32_t, uint32_t, uint32_t, uint32_t, void*) { return 0; }
int32_t write_SC_Obj(uint32_t, uint32_t, uint32_t, uint32_t, const void*) { return 0; }

void safety_lib_init(void) { RegisterLibrary("safety_lib", "1.500", "06500"); }
void common_lib_init(void) { RegisterLibrary("common_lib", "1.117", "06500"); }
void security_lib_init(void) { RegisterLibrary("security_lib", "1.501", "06500"); }

// The UDS library's reprogramming engine, upload manager and image-file reader.
void reprogEng__Init(void) {}
void upload_manager__Init(void) {}
uint32_t FileReader__AccessFileContent(const char*, void*) { return 0x6a00000bu; }  // no file opened

// The UDS library, the DM1 receiver and the transmission receivers: each call is recorded in a
// fixed log, so tests of the J1939 layer see what reached them.
pending_j1939_log_t pending_j1939_log;
void UnpackDM1(uint32_t id, const can_message_t* frame) { Record("DM1", id, frame, 0, 0, 0); }
void setDM1_Rcvd(kcg_bool) {}
void UnpackDM1_mp_data(uint32_t id, const can_message_t* frame, int32_t offset, int32_t end, int32_t last) {
  Record("DM1 packet", id, frame, offset, end, last);
}
void UnpackSOFT_mp_data(uint32_t id, const can_message_t* frame, int32_t offset, int32_t end, int32_t last) {
  Record("SOFT packet", id, frame, offset, end, last);
}
#define PENDING_TRANSMISSION_RECEIVER(Name) \
  void Unpack##Name(uint32_t id, const can_message_t* frame) { Record(#Name, id, frame, 0, 0, 0); }
PENDING_TRANSMISSION_RECEIVER(TSC1)
PENDING_TRANSMISSION_RECEIVER(TRF1)
PENDING_TRANSMISSION_RECEIVER(TRF2)
PENDING_TRANSMISSION_RECEIVER(ZFCC)
PENDING_TRANSMISSION_RECEIVER(ZFHC)
PENDING_TRANSMISSION_RECEIVER(ZFETC8)
PENDING_TRANSMISSION_RECEIVER(ZFETC1)
PENDING_TRANSMISSION_RECEIVER(ZFETC2)
PENDING_TRANSMISSION_RECEIVER(ZFETC7)
PENDING_TRANSMISSION_RECEIVER(ZFETC9)
PENDING_TRANSMISSION_RECEIVER(ZFDEV1)
PENDING_TRANSMISSION_RECEIVER(ZFDEV2)
PENDING_TRANSMISSION_RECEIVER(ZFCST)
void setTransmission_Rcvd(kcg_bool) {}

}  // extern "C"
