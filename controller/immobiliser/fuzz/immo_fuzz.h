// Outside input through the immobiliser: the key device's (index, byte) stream, whole frames of
// any plaintext enciphered under the right key with a right checksum (so that they reach the
// decoder and the states), the key-function requests and the run-time's namespace calls with any
// name, size code and cell. The queues must stay within bounds, the state within 0..12, and no
// admission may be granted before a valid frame reported a key. Needs an active host run-time
// bound to the module; false when an invariant broke.
//
// Input: byte 0 picks the cycle time, byte 1 the display client and whether admission queries
// fail, bytes 2..5 the key-change value; then records of an op byte and three payload bytes
// (a frame record takes 24 more bytes of plaintext).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "ctl_host/host_runtime.h"
#include "ctl_rt/cell_access.h"
#include "immobiliser/immo.h"
#include "immobiliser/security_lib.h"

namespace immo_fuzz {

inline uint32_t Word(const void* at) { return ctl_rt::LoadU32(at); }

inline uint32_t Var(const char* name) {
  iec_size_t size = 0;
  void* at = nullptr;
  int32_t found = 0;
  immo_check_identifier(name, 0, &size, &at, nullptr, &found);
  if (found != 2 || at == nullptr) return 0xFFFFFFFFu;
  return size == IEC_DWORD ? Word(at) : ctl_rt::LoadU8(at);
}

struct Link {
  bool seen_key = false;
  bool Call(int32_t index, int32_t byte) {
    int32_t i = 0, b = 0, sn = 0, pr = 0, kt = 0;
    kcg_bool d = 0, m = 0, v = 0;
    immo_base(index, byte, &i, &b, &d, &m, &v, &sn, &pr, &kt);
    if (Var("valid") == 1) seen_key = true;
    return i >= 0 && i <= IMMO_FRAME && b >= 0 && b <= 255;
  }
};

inline bool Invariants() {
  return Var("job.count") <= IMMO_JOBS && Var("cmd.count") <= IMMO_COMMANDS && Var("position") <= 12 &&
         Var("progress") <= 100;
}

inline bool Run(ctl_host::HostRuntime& rt, const uint8_t* data, size_t size) {
  if (size < 6) return true;
  static const int32_t kCycles[] = {0, 2, 5, 15};
  const int32_t cycle_ms = kCycles[data[0] % 4];
  rt.Program(114, [cycle_ms](const ctl_host::Call&) { return std::optional<int64_t>(cycle_ms); });
  const bool query_fails = (data[1] & 0x80) != 0;
  rt.Program(135, [query_fails](const ctl_host::Call&) {
    return query_fails ? std::optional<int64_t>(-5) : std::nullopt;
  });
  rt.Operators().display_client = (data[1] & 0x40) != 0 ? -1 : (data[1] & 0x0F);
  rt.Operators().granted.clear();
  rt.Operators().key_change = Word(data + 2);
  security_lib_init();

  uint8_t master_enc[32], master_dec[32], area[32];
  immo_unwrap_master_keys(immo_DefaultKeySetting(), master_enc, master_dec);
  immo_derive_working_key(master_dec, rt.Operators().key_change, area);

  static const char* const kNames[] = {"valid", "userid", "keyid", "keypriority", "keycount", "progress",
                                       "keyreload", "position", "errno", "keydata", "job.count", "job.id",
                                       "cmd.count", "cmd.id", "cmd.param3", "cmd.param2", "cmd.param1",
                                       "cmd.param0", "debug", "userid ", "Debug", ""};
  Link link;
  size_t at = 6;
  while (at + 4 <= size) {
    const uint8_t op = data[at], a = data[at + 1], b = data[at + 2], c = data[at + 3];
    at += 4;
    switch (op % 4) {
      case 0:  // one raw cycle of the device's words
        if (!link.Call(static_cast<int32_t>(a % 27) - 1, op < 128 ? b : static_cast<int32_t>(b) << 8 | c)) return false;
        break;
      case 1: {  // a whole frame of the plaintext that follows, with a right checksum
        if (at + IMMO_FRAME > size) return Invariants();
        uint8_t frame[IMMO_FRAME];
        std::memcpy(frame, data + at, sizeof frame);
        at += IMMO_FRAME;
        const uint16_t crc = immo_frame_crc(frame);
        frame[22] = static_cast<uint8_t>(crc >> 8);
        frame[23] = static_cast<uint8_t>(crc);
        immo_frame_encipher(frame, area);
        for (int i = 0; i < IMMO_FRAME; ++i) {
          if (!link.Call(i, frame[i])) return false;
        }
        // Let the millisecond clock move for the snapshot.
        rt.AdvanceMs(1 + a % 3);
        break;
      }
      case 2: {  // the key-function requests
        int32_t busy = 0, status = 0, index = 0;
        immo_immobiliser_functions(a & 1, (a >> 1) & 1, (a >> 2) & 1, &busy, &status, &index);
        if (busy < 0 || busy > 1 || status < 0 || status > 255 || index < 0 || index > 255) return false;
        break;
      }
      default: {  // the run-time's namespace calls
        const char* name = kNames[a % (sizeof kNames / sizeof kNames[0])];
        std::string garbage;
        if (a >= 200) garbage.assign(reinterpret_cast<const char*>(data + at - 2), 2), name = garbage.c_str();
        lzs_mem_t cell{};
        cell.bytes[0] = b;
        cell.bytes[1] = c;
        int32_t found = 0;
        if (op & 0x80) {
          immo_set_identifier(name, b, nullptr, cell, static_cast<iec_size_t>(c % 16), &found);
        } else {
          iec_size_t kind = 0;
          void* location = nullptr;
          immo_check_identifier(name, c, &kind, &location, nullptr, &found);
        }
        if (found != 1 && found != 2) return false;
        break;
      }
    }
    if (!Invariants()) return false;
    // No admission without a valid frame that reported a key.
    if (!rt.Operators().granted.empty() && !link.seen_key) return false;
  }
  return Invariants();
}

}  // namespace immo_fuzz
