// Outside input through the service access: any 0xFFF0 frames (sender, kind, DID, data, length),
// zero to three of them a cycle, through the J1939 reader, the reception and the root's
// discipline (write commands only in a new-write cycle, read commands only in a new-read cycle).
// Each cycle must send one answer when its last frame is a read or a write and none otherwise,
// from 0x21 with priority 7, of length 0 or 5 to 8 (4 only for the reads of the supply voltage
// and of DE21-22); a correction value may change only in a cycle whose last frame is a write from
// a sender of the allow-list that carries at least one field (byte 3), and then only to a value
// inside its range. Needs an active host run-time bound to the module; false
// when an invariant broke.
//
// Input: byte 0 the root's flags (selection, adjustment enable, fan blocking and permission);
// then per cycle a count byte (its low two bits) and that many frames of 11 bytes: source
// address, length, data bytes 0-7, priority.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ctl/parameters.h"
#include "ctl_host/host_runtime.h"
#include "j1939/dispatch.h"
#include "platform/qtx_values.h"
#include "service_access/privSA.h"

namespace sa_fuzz {

struct Range {
  kcg_int cell;
  char kind;  // 'I' int, 'R' real, 'B' bool
  double lo, hi;
};

// Every setting a write command may change, with what it may take.
inline const Range* Ranges(size_t* count) {
  static const Range ranges[] = {
      {1488, 'I', 1, 100000},   {74, 'I', 1101, 1117},    {63, 'B', 0, 1},     {62, 'B', 0, 1},
      {916, 'R', 0, 2.5},       {45, 'B', 0, 1},          {120, 'B', 0, 1},    {75, 'B', 0, 1},
      {249, 'B', 0, 1},         {60, 'B', 0, 1},          {59, 'B', 0, 1},     {198, 'B', 0, 1},
      {180, 'B', 0, 1},         {124, 'B', 0, 1},         {322, 'B', 0, 1},    {191, 'B', 0, 1},
      {290, 'B', 0, 1},         {197, 'B', 0, 1},         {70, 'B', 0, 1},     {1315, 'I', 180000, 4095000},
      {1330, 'I', 5000, 20000}, {456, 'R', 0, 1200},      {1139, 'R', 5, 40},  {1138, 'R', 4, 40},
      {73, 'B', 0, 1},          {99, 'R', 0, 3000},       {91, 'R', 0, 3000},  {92, 'R', 0, 3000},
      {93, 'R', 0, 3000},       {94, 'R', 0, 3000},       {86, 'R', 0, 3000},  {85, 'R', 0, 3000},
      {1137, 'R', 5, 40},       {1136, 'R', 4, 40},       {455, 'R', 0, 1100},
  };
  *count = sizeof ranges / sizeof ranges[0];
  return ranges;
}

inline double Value(const Range& r) {
  switch (r.kind) {
    case 'I': return CorrValue_Int_QTX_Lib(r.cell);
    case 'R': return CorrValue_Real_QTX_Lib(r.cell);
    default: return CorrValue_Bool_QTX_Lib(r.cell);
  }
}

struct Root {
  outC_opReadBuffer reader;
  outC_opSARcvMsg_privSA rcv;
  outC_opPoke_privSA poke;
  outC_opPeek_privSA peek;
};

inline bool Run(ctl_host::HostRuntime& rt, const uint8_t* data, size_t size) {
  if (size < 1) return true;
  static Root root;  // a record as a module load leaves it: zeroed, initialised, reset
  std::memset(&root, 0, sizeof root);
  opReadBuffer_init(&root.reader);
  opReadBuffer_reset(&root.reader);
  opSARcvMsg_init_privSA(&root.rcv);
  opSARcvMsg_reset_privSA(&root.rcv);
  opPoke_init_privSA(&root.poke);
  opPoke_reset_privSA(&root.poke);
  opPeek_init_privSA(&root.peek);
  opPeek_reset_privSA(&root.peek);
  opSA_SetWriteSenders(nullptr);
  CDCanLineEcu = 1;
  rt.Can().SetSentLog(true);
  rt.Can().Ring(1)->Clear();

  inC_opPoke_privSA in{};
  in.force_fb_selected = data[0] & 1;
  in.adjust_enable = data[0] >> 1 & 1;
  in.fan_adjust_blocked = data[0] >> 2 & 1;
  in.fan_adjust_permitted = data[0] >> 3 & 1;
  inC_opPeek_privSA peek_in{};
  size_t count = 0;
  const Range* ranges = Ranges(&count);
  double before[64];

  size_t at = 1;
  while (at < size) {
    const int frames = data[at++] & 3;
    bool allowed_write = false;
    bool request = false;  // the cycle's last frame is a read or a write
    for (int k = 0; k < frames && at + 11 <= size; ++k, at += 11) {
      const uint8_t* r = data + at;
      ctl_host::CanFrame f;
      f.id = static_cast<uint32_t>(r[10] & 7) << 26 | 0xFFF0u << 8 | r[0];
      f.message.length = static_cast<uint8_t>(r[1] % 9);
      std::memcpy(f.message.data, r + 2, f.message.length);
      rt.Can().Push(1, f);
      // Only the last frame of a cycle is handled; bytes it does not carry read 0xFF.
      const int kind = f.message.length > 0 ? r[2] >> 6 : 3;
      request = kind == 0 || kind == 2;
      allowed_write = kind == 2 && f.message.length > 3 && opSA_WriteAllowed_privSA(r[0]);
    }
    for (size_t i = 0; i < count; ++i) before[i] = Value(ranges[i]);
    rt.Can().ClearSent();

    opReadBuffer(1, 200, &root.reader);
    opSARcvMsg_privSA(root.reader.done, &root.rcv);
    in.did = root.rcv.did;
    for (int i = 0; i < 8; ++i) in.data[i] = root.rcv.data[i];
    in.frame_length = root.rcv.length;
    in.source_address = root.rcv.source_address;
    if (root.rcv.write && root.rcv.new_request) opPoke_privSA(&in, &root.poke);
    if (root.rcv.read && root.rcv.new_request) {
      peek_in.did = root.rcv.did;
      opPeek_privSA(&peek_in, &root.peek);
    }

    const auto& sent = rt.Can().SentOn(1);
    if (sent.size() != (request ? 1u : 0u)) return false;
    for (const auto& s : sent) {
      const uint8_t* b = s.message.data;
      const int did = b[1] | b[2] << 8;
      const bool short_read = b[0] == SA_ANSWER_READ && (did == 50002 || did == 50004);
      if (s.message.length != 0 && !(s.message.length >= 5 && s.message.length <= 8) &&
          !(s.message.length == 4 && short_read))
        return false;
      if (s.id != (7u << 26 | 0xFFF0u << 8 | 0x21u)) return false;
    }
    for (size_t i = 0; i < count; ++i) {
      const double now = Value(ranges[i]);
      if (now == before[i]) continue;
      if (!allowed_write || now < ranges[i].lo || now > ranges[i].hi) return false;
    }
    if (root.poke.fan_command[0] < -1 || root.poke.fan_command[0] > 1) return false;
  }
  return true;
}

}  // namespace sa_fuzz
