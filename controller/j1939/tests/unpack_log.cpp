/*
 * Records calls on their way into the unpackers and then passes them on, so tests can see what was
 * dispatched while the real decoding still happens. Each wrapper first stores its arguments in the
 * shared log, then calls the real function with the same ones. Plain frames are stored with zeros
 * for the packet fields.
 */
#include "unpack_log.h"

#include <cstring>

namespace j1939_test {

UnpackLog unpack_log;

namespace {

void Record(const char* what, uint32_t identifier, const can_message_t* frame, int32_t offset, int32_t end,
            int32_t last_packet) {
  // The log is a ring: call 256 overwrites slot 0, while count keeps rising.
  UnpackCall& c = unpack_log.call[unpack_log.count % UnpackLog::kSize];
  ++unpack_log.count;
  std::strncpy(c.what, what, sizeof c.what - 1);
  // strncpy adds no terminator when it cuts a name at 15 characters.
  c.what[sizeof c.what - 1] = '\0';
  c.identifier = identifier;
  // Copied, because the caller's frame may be reused after the call.
  std::memcpy(c.data, frame->data, 8);
  c.offset = offset;
  c.end = end;
  c.last_packet = last_packet;
}

}  // namespace
}  // namespace j1939_test

#define RECORDED_PACKET_UNPACKER(Name, What)                                                                   \
  void __real_##Name(uint32_t, const can_message_t*, int32_t, int32_t, int32_t);                             \
  void __wrap_##Name(uint32_t id, const can_message_t* frame, int32_t offset, int32_t end, int32_t last) {    \
    j1939_test::Record(What, id, frame, offset, end, last);                                                  \
    __real_##Name(id, frame, offset, end, last);                                                             \
  }
#define RECORDED_UNPACKER(Name, What)                                    \
  void __real_Unpack##Name(uint32_t, const can_message_t*);              \
  void __wrap_Unpack##Name(uint32_t id, const can_message_t* frame) {    \
    j1939_test::Record(What, id, frame, 0, 0, 0);                        \
    __real_Unpack##Name(id, frame);                                      \
  }

extern "C" {
// C linkage keeps these names unmangled, as the linker's --wrap matches plain symbol names.
RECORDED_PACKET_UNPACKER(UnpackDM1_mp_data, "DM1 packet")
RECORDED_PACKET_UNPACKER(UnpackSOFT_mp_data, "SOFT packet")
RECORDED_UNPACKER(DM1, "DM1")
RECORDED_UNPACKER(TSC1, "TSC1")
RECORDED_UNPACKER(TRF1, "TRF1")
RECORDED_UNPACKER(TRF2, "TRF2")
RECORDED_UNPACKER(ZFCC, "ZFCC")
RECORDED_UNPACKER(ZFHC, "ZFHC")
RECORDED_UNPACKER(ZFETC8, "ZFETC8")
RECORDED_UNPACKER(ZFETC1, "ZFETC1")
RECORDED_UNPACKER(ZFETC2, "ZFETC2")
RECORDED_UNPACKER(ZFETC7, "ZFETC7")
RECORDED_UNPACKER(ZFETC9, "ZFETC9")
RECORDED_UNPACKER(ZFDEV1, "ZFDEV1")
RECORDED_UNPACKER(ZFDEV2, "ZFDEV2")
RECORDED_UNPACKER(ZFCST, "ZFCST")
}
