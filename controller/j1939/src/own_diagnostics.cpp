// Message code to SPN/FMI, the controller's own DM1 and its software identification broadcast.
#include <cstdio>
#include <cstring>

#include "j1939/diagnostics.h"

namespace {

// Looks up the SPN and FMI of a message code in a sorted table, and broadcasts two messages of the
// controller's own. The DM1 goes out whole within one call: as one frame for a single code,
// otherwise as an announce followed by its data packets. The software identification is spread
// over calls, at most one frame each. Its step between calls is the transfer's last_sequence, so
// that context has to be initialised before the first call.
constexpr uint8_t kDm1Pf = 0xFE, kDm1Ps = 0xCA;
constexpr uint8_t kAmberLampOn = 0x04;
constexpr uint8_t kSoftDestination = 3;
constexpr uint8_t kSoftPackets = 6;
constexpr uint8_t kSoftFieldCount = 3;
constexpr int kPacketBytes = 7;
// One past the last packet: the step reached once packet 6 has left, and held until enable drops.
constexpr int kStepWaiting = 7;

// One DTC: SPN bits 0-15, SPN bits 16-18 over the FMI, occurrence count 1 with conversion method 0.
void PutDtc(uint8_t *d, kcg_int spn, kcg_int fmi) {
  // Unsigned, so that the shifts do not depend on the sign. SPN 0x7F000 with FMI 3 becomes the
  // bytes 00 F0 E3 01.
  const auto s = static_cast<uint32_t>(spn);
  d[0] = static_cast<uint8_t>(s);
  d[1] = static_cast<uint8_t>(s >> 8);
  d[2] = static_cast<uint8_t>(((s >> 16) & 0x7u) << 5 | (static_cast<uint32_t>(fmi) & 0x1Fu));
  d[3] = 0x01;
}

// A field of the identification text, exactly 12 characters.
template <typename... Args>
void BuildField(char (&field)[J1939_SOFT_FIELD + 1], const char *format, Args... args) {
  char text[64];
  std::snprintf(text, sizeof text, format, args...);
  text[J1939_SOFT_FIELD] = '\0';  // longer texts are cut
  std::memcpy(field, text, sizeof field);
  padField(field);
}

// c takes the place of b unless it is zero: a = 5, b = 2, c = 0 gives L2_5 and eight blanks, while
// c = 7 gives L7_5.
void BuildField1(char (&field)[J1939_SOFT_FIELD + 1], kcg_int a, kcg_int b, kcg_int c) {
  BuildField(field, "L%d_%d", static_cast<int>(c != 0 ? c : b), static_cast<int>(a));
}
void BuildField2(char (&field)[J1939_SOFT_FIELD + 1], kcg_int d, kcg_int e) {
  BuildField(field, "p%03d.%03d", static_cast<int>(d), static_cast<int>(e));
}
void BuildField3(char (&field)[J1939_SOFT_FIELD + 1], kcg_int f, kcg_int g) {
  BuildField(field, "%d.%d", static_cast<int>(f), static_cast<int>(g));
}

}  // namespace

extern "C" {

// Binary search, so _error_lookup has to stay in ascending order of message_code. An unknown code
// leaves -1 in both results. A code found under another group or subgroup still yields its SPN and
// FMI; the status then tells the difference: 0x10 for the group, 1 for the subgroup, 0x11 for
// both, 0 for none.
void opMsgCode_to_SPNFMI_SharedFunc(kcg_int code, kcg_int group, kcg_int subgroup, kcg_int *spn, kcg_int *fmi,
                                    kcg_int *status) {
  *spn = -1;
  *fmi = -1;
  *status = J1939_CODE_UNKNOWN;
  const auto wanted = static_cast<uint32_t>(code);
  int low = 0, high = J1939_ERROR_LOOKUP_ENTRIES - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const __raroda_error_t *e = _error_lookup[middle];
    if (e->message_code < wanted) {
      low = middle + 1;
    } else if (e->message_code > wanted) {
      high = middle - 1;
    } else {
      *spn = static_cast<kcg_int>(e->code_word / 256);
      *fmi = static_cast<kcg_int>(e->code_word % 256);
      *status = (e->group != static_cast<uint32_t>(group) ? 0x10 : 0) +
                (e->subgroup != static_cast<uint32_t>(subgroup) ? 1 : 0);
      return;
    }
  }
}

kcg_int opSendAppDM1_SharedFunc(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int source_address,
                                const kcg_tag_tSPN_FMI_Entry_SharedFunc entries[J1939_OWN_DM1_ENTRIES],
                                kcg_int count) {
  if (!enable || count <= 0) return 0;
  if (count > J1939_OWN_DM1_ENTRIES) count = J1939_OWN_DM1_ENTRIES;
  // The spare packet at the end lets the last data packet read seven bytes without leaving the
  // buffer.
  uint8_t message[2 + 4 * J1939_OWN_DM1_ENTRIES + kPacketBytes];
  std::memset(message, 0xFF, sizeof message);
  message[0] = kAmberLampOn;
  for (kcg_int i = 0; i < count; ++i) PutDtc(message + 2 + 4 * i, entries[i].spn, entries[i].fmi);
  const auto l = static_cast<uint8_t>(line);
  // One code fills 6 bytes, so it fits a single frame, whose last two bytes keep the 0xFF fill.
  if (count == 1) {
    return raroda_can_send(l, BuildJ1939Header(priority, 0, 0, kDm1Pf, kDm1Ps, source_address), 1, 8, message);
  }
  __multipacket_t t{};
  t.priority = static_cast<uint8_t>(priority);
  t.source_address = static_cast<uint8_t>(source_address);
  t.destination = 0xFF;
  t.pgn = J1939_PGN_DM1;
  t.total_size = 4 * count + 2;
  // Rounded up: two codes make 10 bytes and (10 + 6) / 7 = 2 packets, the second carrying 3 bytes
  // and four of fill.
  t.total_packets = static_cast<uint8_t>((t.total_size + kPacketBytes - 1) / kPacketBytes);
  t.max_packets = 0xFF;
  kcg_int status = Send_TPCM_BAM(&t, l);
  // The data frames follow the announce back to back; the bytes past the size are 0xFF already.
  for (int k = 1; status == 0 && k <= t.total_packets; ++k) {
    t.last_sequence = static_cast<uint8_t>(k);
    status = Send_TPDT_BAM(&t, l, message + (k - 1) * kPacketBytes);
  }
  return status;
}

// Returns the length before padding. The text needs room for the terminator behind the 12
// characters, as that is written in any case.
kcg_int padField(char *text) {
  const size_t n = strnlen(text, J1939_SOFT_FIELD + 1);
  for (size_t i = n; i < J1939_SOFT_FIELD; ++i) text[i] = ' ';
  text[J1939_SOFT_FIELD] = '\0';
  return static_cast<kcg_int>(n);
}

void opSendSOFT_init_PGNs(outC_opSendSOFT_PGNs *outC) {
  std::memset(outC, 0, sizeof *outC);
  // The error flag stays up from here until a call finds nothing to do or gets a frame out.
  outC->error = kcg_true;
  outC->transfer.source_address = J1939_OWN_ADDRESS;
  outC->transfer.destination = kSoftDestination;
  outC->transfer.pgn = J1939_PGN_SOFT;
  outC->transfer.total_size = J1939_SOFT_SIZE;
  outC->transfer.total_packets = kSoftPackets;
  outC->transfer.max_packets = kSoftPackets;
}

void opSendSOFT_reset_PGNs(outC_opSendSOFT_PGNs *outC) { opSendSOFT_init_PGNs(outC); }

// Step 0 sends the announce and needs enable; steps 1 to 6 send their packets even if enable drops
// meanwhile. A failed send leaves the step as it was, so the next call tries the same frame again.
void opSendSOFT_PGNs(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int a, kcg_int b, kcg_int c, kcg_int d,
                     kcg_int e, kcg_int f, kcg_int g, outC_opSendSOFT_PGNs *outC) {
  outC->done = kcg_false;
  __multipacket_t &t = outC->transfer;
  t.priority = static_cast<uint8_t>(priority);
  const auto l = static_cast<uint8_t>(line);
  const uint8_t step = t.last_sequence;
  if (step >= kStepWaiting) {
    // Enable has to be seen low once before another broadcast can start, so holding it high sends
    // the text once.
    if (!enable) t.last_sequence = 0;
    outC->error = kcg_false;
    return;
  }
  if (step == 0 && !enable) {
    outC->error = kcg_false;
    return;
  }
  kcg_int status;
  // The field a step builds replaces the buffer only once its frame has left, so that a repeated
  // step still finds the field it needs.
  char built[J1939_SOFT_FIELD + 1];
  std::memcpy(built, outC->field, sizeof built);
  const char *field = outC->field;
  if (step == 0) {
    status = Send_TPCM_BAM(&t, l);
  } else {
    uint8_t bytes[kPacketBytes];
    // The packets carry the count byte and three 12-character fields, each closed by '*': 1 + 3 *
    // 13 = 40 bytes, then two of fill. Fields straddle packets, so a step that begins one leaves
    // the rest to later steps through outC->field.
    switch (step) {
      case 1:
        BuildField1(built, a, b, c);
        bytes[0] = kSoftFieldCount;
        std::memcpy(bytes + 1, built, 6);
        break;
      case 2:
        std::memcpy(bytes, field + 6, 6);
        bytes[6] = '*';
        break;
      case 3:
        BuildField2(built, d, e);
        std::memcpy(bytes, built, 7);
        break;
      case 4:
        std::memcpy(bytes, field + 7, 5);
        bytes[5] = '*';
        BuildField3(built, f, g);
        bytes[6] = static_cast<uint8_t>(built[0]);
        break;
      case 5:
        std::memcpy(bytes, field + 1, 7);
        break;
      default:  // 6
        std::memcpy(bytes, field + 8, 4);
        bytes[4] = '*';
        bytes[5] = 0xFF;
        bytes[6] = 0xFF;
        break;
    }
    status = Send_TPDT_BAM(&t, l, bytes);
  }
  outC->error = status != 0;
  if (status != 0) return;
  std::memcpy(outC->field, built, sizeof built);
  t.last_sequence = static_cast<uint8_t>(step + 1);
  // Up for one call only, since the next call clears it on entry.
  if (t.last_sequence == kStepWaiting) outC->done = kcg_true;
}

}  // extern "C"
