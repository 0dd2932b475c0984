// Receive operators of the engine, after-treatment, tire, sensor and service frames.
#include "j1939/receivers.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "frame_fields.h"
#include "routes.h"

namespace {

// Takes received frames apart into the contexts of the receive operators. A context gets frames
// only after its reset or init has registered it through a link; until then they are dropped.
// Single-instance receivers are filled straight from the frame, mostly by constant tables of
// signals, and raise a received flag that the matching setter changes. The tire and inertial
// receivers with several instances keep a list instead: the unpacker parks the raw frame in a
// node, and the cyclic operator decodes it later. Contexts are linked, not copied, so they must
// outlive their use here.
const uint8_t *Data(const can_message_t *frame) { return frame->data; }

using j1939_fields::Bits;
using j1939_fields::Byte;
using j1939_fields::Header;
using j1939_fields::U16;
// Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more shifted by
// 24 would not fit a signed int. The caller keeps k at 4 or below, within the eight data bytes.
uint32_t U32(const uint8_t *d, int k) {
  return static_cast<uint32_t>(d[k]) | static_cast<uint32_t>(d[k + 1]) << 8 | static_cast<uint32_t>(d[k + 2]) << 16 |
         static_cast<uint32_t>(d[k + 3]) << 24;
}
// Four bytes with bit 0 cleared, as a signed value.
kcg_int Even32(const uint8_t *d, int k) { return static_cast<kcg_int>(U32(d, k) & ~1u); }
// Counters in half units: bit 0 cleared, halved as a signed value (2^31 and up come out negative).
kcg_int Halved32(const uint8_t *d, int k) { return Even32(d, k) / 2; }

// ---- the receivers' signals as tables ----
//
// One row per signal of a context, in context order: which data bytes it is taken from and the
// context member it goes to. The rows are constants, and each fill is inlined whole (into the
// unpacker and into its dispatch form alike), so that it compiles to straight stores.

enum Kind : uint8_t {
  kBits,      // (byte >> low) & (2^width - 1)
  kByte,      // one byte
  kU16,       // two bytes, least significant first
  kEven32,    // four bytes with bit 0 cleared, as a signed value
  kHalved32,  // kEven32 halved (2^31 and up come out negative)
  kShiftIs,   // (byte >> low) == width, as a flag
};

// For kShiftIs, width is not a width but the value the shifted byte is compared with. kByte, kU16
// and the four-byte kinds use neither low nor width.
struct Field {
  uint16_t offset;  // of the context member
  uint8_t size;     // of the context member: 4 (int) or 1 (flag, byte)
  Kind kind;
  uint8_t byte;
  uint8_t low = 0;
  uint8_t width = 0;
};

// Gives the first two initialisers of a row, offset and size, and relies on the alias C of the
// enclosing specialisation. An array element such as status[1] works too and yields the size of
// one element. The casts cut silently, so a member has to lie within the first 64 KiB of its
// context.
#define J1939_AT(member) static_cast<uint16_t>(offsetof(C, member)), static_cast<uint8_t>(sizeof(C::member))

// kShiftIs does not mask the bits above: with low 3 and value 1, a byte of 0x08 to 0x0F matches,
// but 0x18 shifts to 3 and does not. The final return is reached only by a kind outside the
// enumeration.
[[gnu::always_inline]] inline kcg_int Extract(const uint8_t *d, const Field &f) {
  switch (f.kind) {
    case kBits: return Bits(d, f.byte, f.low, f.width);
    case kByte: return Byte(d, f.byte);
    case kU16: return U16(d, f.byte);
    case kEven32: return Even32(d, f.byte);
    case kHalved32: return Halved32(d, f.byte);
    case kShiftIs: return (d[f.byte] >> f.low) == f.width;
  }
  return 0;
}

// Writes through a raw offset, with memcpy so that neither alignment nor the member's type
// matters. Any size but that of an int gets a single byte, the low eight bits of the value. A
// floating-point member must not be put in a row: it would receive the integer's bit pattern.
[[gnu::always_inline]] inline void Store(void *context, const Field &f, kcg_int value) {
  unsigned char *to = static_cast<unsigned char *>(context) + f.offset;
  if (f.size == sizeof(kcg_int)) {
    std::memcpy(to, &value, sizeof value);
  } else {
    *to = static_cast<uint8_t>(value);
  }
}

// The rows of one context (a specialisation per receiver below).
template <typename Context>
struct Fields;

// The rows come in as a template argument, so every Rows[I] is a constant and the switch in
// Extract can be resolved at compile time. The comma fold stores them in row order.
template <const auto &Rows, size_t... I>
[[gnu::always_inline]] inline void FillRows(void *c, const uint8_t *d, std::index_sequence<I...>) {
  (Store(c, Rows[I], Extract(d, Rows[I])), ...);
}

// A context without a Fields specialisation fails to compile here, because the primary template is
// only declared.
template <typename Context>
[[gnu::always_inline]] inline void Fill(Context *c, const uint8_t *d) {
  constexpr auto &rows = Fields<Context>::kRows;
  static_assert(sizeof(Fields<Context>::kRows) / sizeof(Field) > 0, "a receiver with no signals");
  FillRows<rows>(c, d, std::make_index_sequence<sizeof(rows) / sizeof(Field)>{});
}

// The tables store raw counts: no offset or resolution is applied, and a byte of 0xFF comes out as
// a plain 255. Bytes 2 and 3 of 0x10 and 0x27 give oil_temperature_1 the value 0x2710 = 10000.
template <>
struct Fields<outC_opRcvET1_PGNs> {
  using C = outC_opRcvET1_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(coolant_temperature), kByte, 0},   {J1939_AT(fuel_temperature), kByte, 1},
      {J1939_AT(oil_temperature_1), kU16, 2},      {J1939_AT(turbo_oil_temperature), kU16, 4},
      {J1939_AT(intercooler_temperature), kByte, 6}, {J1939_AT(intercooler_thermostat_opening), kByte, 7},
  };
};

template <>
struct Fields<outC_opRcvEEC1_PGNs> {
  using C = outC_opRcvEEC1_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(torque_mode), kBits, 0, 0, 4},   {J1939_AT(drivers_demand_torque), kByte, 1},
      {J1939_AT(actual_torque), kByte, 2},       {J1939_AT(engine_speed), kU16, 3},
      {J1939_AT(controlling_address), kByte, 5}, {J1939_AT(starter_mode), kBits, 6, 0, 4},
  };
};

template <>
struct Fields<outC_opRcvEEC2_PGNs> {
  using C = outC_opRcvEEC2_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(low_idle_switch), kBits, 0, 0, 2},         {J1939_AT(kickdown_switch), kBits, 0, 2, 2},
      {J1939_AT(road_speed_limit_status), kBits, 0, 4, 2}, {J1939_AT(accelerator_pedal_1), kByte, 1},
      {J1939_AT(percent_load), kByte, 2},                  {J1939_AT(remote_accelerator_pedal), kByte, 3},
  };
};

template <>
struct Fields<outC_opRcvEFLP_PGNs> {
  using C = outC_opRcvEFLP_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(fuel_delivery_pressure), kByte, 0}, {J1939_AT(crankcase_blowby_pressure), kByte, 1},
      {J1939_AT(oil_level), kByte, 2},              {J1939_AT(oil_pressure), kByte, 3},
      {J1939_AT(crankcase_pressure), kU16, 4},      {J1939_AT(coolant_pressure), kByte, 6},
      {J1939_AT(coolant_level), kByte, 7},
  };
};

// The two-byte temperature starts at the odd byte 5 and takes byte 6 as well, so the last row goes
// on with byte 7.
template <>
struct Fields<outC_opRcvEIEC_PGNs> {
  using C = outC_opRcvEIEC_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(trap_inlet_pressure), kByte, 0},         {J1939_AT(boost_pressure), kByte, 1},
      {J1939_AT(intake_manifold_temperature), kByte, 2}, {J1939_AT(air_inlet_pressure), kByte, 3},
      {J1939_AT(air_filter_pressure), kByte, 4},         {J1939_AT(exhaust_gas_temperature), kU16, 5},
      {J1939_AT(coolant_filter_pressure), kByte, 7},
  };
};

template <>
struct Fields<outC_opRcvInlet_Exhaust_PGNs> {
  using C = outC_opRcvInlet_Exhaust_PGNs;
  static constexpr Field kRows[] = {{J1939_AT(bytes_6_7), kU16, 6}};
};

template <>
struct Fields<outC_opRcvPEC13_PGNs> {
  using C = outC_opRcvPEC13_PGNs;
  static constexpr Field kRows[] = {{J1939_AT(bytes_2_3), kU16, 2}};
};

template <>
struct Fields<outC_opRcvTBShutdown_PGNs> {
  using C = outC_opRcvTBShutdown_PGNs;
  static constexpr Field kRows[] = {{J1939_AT(byte_3), kByte, 3}};
};

// A byte 1 of 0x58 gives 3 for bits 3-4 and 1 for bit 6; the other bits are ignored.
template <>
struct Fields<outC_opRcvYECACK1_PGNs> {
  using C = outC_opRcvYECACK1_PGNs;
  static constexpr Field kRows[] = {{J1939_AT(byte1_bits_3_4), kBits, 1, 3, 2}, {J1939_AT(byte1_bit_6), kBits, 1, 6, 1}};
};

template <>
struct Fields<outC_opRcvTBASpd_PGNs> {
  using C = outC_opRcvTBASpd_PGNs;
  static constexpr Field kRows[] = {{J1939_AT(byte2_bits_0_1), kBits, 2, 0, 2}};
};

template <>
struct Fields<outC_opRcvDPF_Cntrl_PGNs> {
  using C = outC_opRcvDPF_Cntrl_PGNs;
// Arguments are the index in field[], the data byte, the lowest bit and the width. The index
// follows the context, not the bit order: byte 1 of 0x5A puts 5 into field[1] (bits 4-6), 2 into
// field[2] (bits 2-3) and 2 into field[3] (bits 0-1).
#define J1939_DPF(i, k, low, width) {J1939_AT(field[i]), kBits, k, low, width}
  static constexpr Field kRows[] = {
      J1939_DPF(0, 0, 0, 3),  J1939_DPF(1, 1, 4, 3),  J1939_DPF(2, 1, 2, 2),  J1939_DPF(3, 1, 0, 2),
      J1939_DPF(4, 2, 2, 2),  J1939_DPF(5, 2, 0, 2),  J1939_DPF(6, 3, 6, 2),  J1939_DPF(7, 3, 2, 2),
      J1939_DPF(8, 3, 0, 2),  J1939_DPF(9, 4, 6, 2),  J1939_DPF(10, 4, 4, 2), J1939_DPF(11, 4, 2, 2),
      J1939_DPF(12, 4, 0, 2), J1939_DPF(13, 5, 4, 2), J1939_DPF(14, 5, 0, 2), J1939_DPF(15, 6, 5, 3),
      J1939_DPF(16, 6, 2, 3), J1939_DPF(17, 7, 0, 2),
  };
#undef J1939_DPF
};

// The first member comes from the later bytes. Only that one is halved: a raw 11 in bytes 4-7
// becomes 10 and then 5, whereas 11 in bytes 0-3 is stored as 10.
template <>
struct Fields<outC_opRcvSCRSrvInfo2_PGNs> {
  using C = outC_opRcvSCRSrvInfo2_PGNs;
  static constexpr Field kRows[] = {{J1939_AT(bytes_4_7_halved), kHalved32, 4}, {J1939_AT(bytes_0_3), kEven32, 0}};
};

// A counter of all ones comes out as -1: clearing bit 0 gives 0xFFFFFFFE, which is -2 as a signed
// value, and half of that is -1.
template <>
struct Fields<outC_opRcvFuelConsumption_PGNs> {
  using C = outC_opRcvFuelConsumption_PGNs;
  static constexpr Field kRows[] = {{J1939_AT(trip_fuel), kHalved32, 0}, {J1939_AT(total_fuel_used), kHalved32, 4}};
};

template <>
struct Fields<outC_opRcvFuelECONOMY_PGNs> {
  using C = outC_opRcvFuelECONOMY_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(fuel_rate), kU16, 0},         {J1939_AT(instantaneous_economy), kU16, 2},
      {J1939_AT(average_economy), kU16, 4},   {J1939_AT(throttle_position), kByte, 6},
      {J1939_AT(throttle_2_position), kByte, 7},
  };
};

template <>
struct Fields<outC_opRcvATD_SCR_PGNs> {
  using C = outC_opRcvATD_SCR_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(tank_level), kByte, 0},             {J1939_AT(tank_temperature), kByte, 1},
      {J1939_AT(byte4_bits_5_7), kBits, 4, 5, 3}, {J1939_AT(byte5_bits_5_7), kBits, 5, 5, 3},
  };
};

template <>
struct Fields<outC_opRcvVEP1_PGNs> {
  using C = outC_opRcvVEP1_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(net_battery_current), kByte, 0}, {J1939_AT(alternator_current), kByte, 1},
      {J1939_AT(charging_potential), kU16, 2},   {J1939_AT(battery_potential), kU16, 4},
      {J1939_AT(keyswitch_potential), kU16, 6},
  };
};

template <>
struct Fields<outC_opRcvWifInd_PGNs> {
  using C = outC_opRcvWifInd_PGNs;
  static constexpr Field kRows[] = {{J1939_AT(water_in_fuel), kBits, 0, 0, 2}};
};

template <>
struct Fields<outC_opRcvTBSCR_State_PGNs> {
  using C = outC_opRcvTBSCR_State_PGNs;
  static constexpr Field kRows[] = {{J1939_AT(bytes_2_3), kU16, 2}};
};

template <>
struct Fields<outC_opRcvTBSCR_DosingSystemInfo_PGNs> {
  using C = outC_opRcvTBSCR_DosingSystemInfo_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(bytes_0_1), kU16, 0},
      {J1939_AT(byte2_bits_0_3), kBits, 2, 0, 4},
      {J1939_AT(byte5_bits_5_7), kBits, 5, 5, 3},
  };
};

template <>
struct Fields<outC_opRcvEngDPFRegenState_PGNs> {
  using C = outC_opRcvEngDPFRegenState_PGNs;
  static constexpr Field kRows[] = {{J1939_AT(byte5_bits_4_7), kBits, 5, 4, 4}};
};

template <>
struct Fields<outC_opRcvTireCond2_PGNs> {
  using C = outC_opRcvTireCond2_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(byte_0), kByte, 0}, {J1939_AT(bytes_1_2), kU16, 1}, {J1939_AT(bytes_3_4), kU16, 3}};
};

template <>
struct Fields<outC_opRcvCPCSystemConfig_PGNs> {
  using C = outC_opRcvCPCSystemConfig_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(byte0_bits_0_1), kBits, 0, 0, 2}, {J1939_AT(byte_2), kByte, 2}, {J1939_AT(byte_3), kByte, 3}};
};

// The two flags taken from byte 4 exclude each other: one needs a byte of 0x08 to 0x0F, the other
// 0x02 or 0x03. Any bit set in the upper half of the byte clears both, because the comparison
// covers everything above the shift.
template <>
struct Fields<outC_opRcvCPCSystemStatus_PGNs> {
  using C = outC_opRcvCPCSystemStatus_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(byte0_bits_0_1), kBits, 0, 0, 2},      {J1939_AT(byte_1), kByte, 1},
      {J1939_AT(byte4_bits_4_6), kBits, 4, 4, 3},      {J1939_AT(byte4_from_bit3_is_1), kShiftIs, 4, 3, 1},
      {J1939_AT(byte4_from_bit1_is_1), kShiftIs, 4, 1, 1},
  };
};

// The flags from byte 6 follow the same pattern: 2 or 3 raises the first, 4 to 7 the second, and
// from 8 upwards both are clear. Bytes 3 and 7 are not stored.
template <>
struct Fields<outC_opRcvCPCSystemData_PGNs> {
  using C = outC_opRcvCPCSystemData_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(byte0_bits_0_1), kBits, 0, 0, 2},          {J1939_AT(byte0_bits_2_6), kBits, 0, 2, 5},
      {J1939_AT(byte_1), kByte, 1},                        {J1939_AT(byte_2), kByte, 2},
      {J1939_AT(byte_4), kByte, 4},                        {J1939_AT(byte_5), kByte, 5},
      {J1939_AT(byte6_from_bit1_is_1), kShiftIs, 6, 1, 1}, {J1939_AT(byte6_from_bit2_is_1), kShiftIs, 6, 2, 1},
      {J1939_AT(byte6_bits_3_4), kBits, 6, 3, 2},
  };
};

template <>
struct Fields<outC_opRcvCPCGraphical_PGNs> {
  using C = outC_opRcvCPCGraphical_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(byte0_bits_0_1), kBits, 0, 0, 2}, {J1939_AT(byte0_bits_2_6), kBits, 0, 2, 5},
      {J1939_AT(byte_1), kByte, 1},               {J1939_AT(byte_2), kByte, 2},
      {J1939_AT(byte_4), kByte, 4},               {J1939_AT(byte_5), kByte, 5},
      {J1939_AT(byte_6), kByte, 6},               {J1939_AT(byte_7), kByte, 7},
  };
};

// The status array splits byte 4 into pairs from the low end: 0xE4 gives 0, 1, 2, 3.
template <>
struct Fields<outC_opRcvTireCond1_PGNs> {
  using C = outC_opRcvTireCond1_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(tire_location), kByte, 0},        {J1939_AT(tire_pressure), kByte, 1},
      {J1939_AT(tire_temperature), kU16, 2},      {J1939_AT(status[0]), kBits, 4, 0, 2},
      {J1939_AT(status[1]), kBits, 4, 2, 2},      {J1939_AT(status[2]), kBits, 4, 4, 2},
      {J1939_AT(status[3]), kBits, 4, 6, 2},      {J1939_AT(air_leakage_rate), kU16, 5},
      {J1939_AT(byte7_bits_6_7), kBits, 7, 6, 2},
  };
};

// The flags look at the top two bits of byte 0: below 0x40 the first is set, from 0x80 to 0xBF the
// second, otherwise neither. All eight data bytes are copied regardless of the frame's length, so
// a reader has to go by the length that FillFrame stores beside them.
template <>
struct Fields<outC_opRcvSA_PGNs> {
  using C = outC_opRcvSA_PGNs;
  static constexpr Field kRows[] = {
      {J1939_AT(byte0_top_bits_0), kShiftIs, 0, 6, 0}, {J1939_AT(byte0_top_bits_2), kShiftIs, 0, 6, 2},
      {J1939_AT(bytes_1_2), kU16, 1},                  {J1939_AT(data[0]), kByte, 0},
      {J1939_AT(data[1]), kByte, 1},                   {J1939_AT(data[2]), kByte, 2},
      {J1939_AT(data[3]), kByte, 3},                   {J1939_AT(data[4]), kByte, 4},
      {J1939_AT(data[5]), kByte, 5},                   {J1939_AT(data[6]), kByte, 6},
      {J1939_AT(data[7]), kByte, 7},
  };
};

#undef J1939_AT

// The general form, for contexts described by a table alone. The two overloads below win over it
// for their own contexts, but only while they are declared ahead of UnpackInto. Moved behind it,
// the service-access one would be passed over without an error, and the frame count and length
// would be lost.
template <typename Context>
[[gnu::always_inline]] inline void FillFrame(Context *c, const can_message_t *frame) {
  Fill(c, Data(frame));
}
// The YIO signals are single bits in context order: bits 0-2 of byte 0, 0-6 of byte 1, 0, 2 and
// 4-7 of byte 2, 0-6 of byte 3, 0-2 of byte 4, and 0-2 and 4-7 of byte 5. Gathered into one word
// in that order, they go out eight at a time.
[[gnu::always_inline]] inline void FillFrame(outC_opRcvYIO_PGNs *c, const can_message_t *frame) {
  const uint64_t w = j1939_fields::Word(Data(frame));
  const uint64_t b2 = w >> 16 & 0xFF, b5 = w >> 40 & 0xFF;
  // The pieces add up to 3 + 7 + 1 + 1 + 4 + 7 + 3 + 3 + 4 = 33 bits, which is why a 64-bit word
  // is needed. Bit 2 of byte 2 lands at position 11, bit 7 of byte 5 at position 32.
  const uint64_t bits = (w & 0x7) | (w >> 8 & 0x7F) << 3 | (b2 & 1) << 10 | (b2 >> 2 & 1) << 11 | (b2 >> 4) << 12 |
                        (w >> 24 & 0x7F) << 16 | (w >> 32 & 0x7) << 23 | (b5 & 0x7) << 26 | (b5 >> 4) << 29;
  // Four rounds of eight fill bit[0] to bit[31]; the 33rd signal is stored alone, since another
  // round would write seven ints past it.
  for (int k = 0; k < 4; ++k) j1939_fields::BitsToInts(static_cast<uint8_t>(bits >> (8 * k)), c->bit + 8 * k);
  c->bit[32] = static_cast<kcg_int>(bits >> 32);
}
// The service-access request counts its frames and keeps how many bytes it carried: a short
// request must not be taken for one with the bytes that lie beyond it.
[[gnu::always_inline]] inline void FillFrame(outC_opRcvSA_PGNs *c, const can_message_t *frame) {
  Fill(c, Data(frame));
  // Counted on top of the received flag, so that a repeated request with the same bytes can still
  // be told from the previous one.
  ++c->frame_count;
  c->length = frame->length > 8 ? 8 : frame->length;
}

// Shared by the unpackers and their dispatch forms, so both behave alike. The received flag is
// raised last, after header and signals are in place. A frame that arrives before the previous one
// was read simply replaces it.
template <typename Context>
[[gnu::always_inline]] inline void UnpackInto(Context *link, uint32_t id, const can_message_t *frame) {
  if (link == nullptr) return;
  Header(link, id);
  FillFrame(link, frame);
  link->received = kcg_true;
}

// Clears the whole context, the received flag included, and makes it the target of later frames.
// If a second context of the same type is reset, it takes over and the first gets nothing more.
template <typename Context>
void ResetInto(Context *c, Context **link) {
  std::memset(c, 0, sizeof *c);
  *link = c;
}

}  // namespace

// The functions of one single-instance receiver with priority and source address.
#define J1939_RECEIVER(Name, Link, Unpack, SetRcvd)                                                       \
  J1939_LINK outC_opRcv##Name##_PGNs *Link = nullptr;                                                     \
  void opRcv##Name##_PGNs(kcg_bool, outC_opRcv##Name##_PGNs *) {}                                         \
  void opRcv##Name##_init_PGNs(outC_opRcv##Name##_PGNs *outC) { opRcv##Name##_reset_PGNs(outC); }         \
  void opRcv##Name##_reset_PGNs(outC_opRcv##Name##_PGNs *outC) { ResetInto(outC, &Link); }                \
  void Unpack(uint32_t identifier, const can_message_t *frame) { UnpackInto(Link, identifier, frame); }   \
  void SetRcvd(kcg_bool flag) {                                                                           \
    if (Link != nullptr) Link->received = flag;                                                           \
  }

extern "C" {

// Defines the link and the functions for every receiver on the list. The cyclic operator is empty
// because the unpacker has already written the context. A name added to the list also needs a
// Fields specialisation or its own FillFrame overload above.
J1939_SINGLE_RECEIVERS(J1939_RECEIVER)

// ---- machine data and VXR3: no priority, no source address ----

J1939_LINK outC_opRcvMachinData_PGNs *pMachinData_out = nullptr;
void opRcvMachinData_PGNs(kcg_bool, outC_opRcvMachinData_PGNs *) {}
void opRcvMachinData_init_PGNs(outC_opRcvMachinData_PGNs *outC) { opRcvMachinData_reset_PGNs(outC); }
void opRcvMachinData_reset_PGNs(outC_opRcvMachinData_PGNs *outC) {
  outC->value_msb_first = 0.0f;
  outC->byte_2 = 0.0f;
  outC->received = kcg_false;
  pMachinData_out = outC;
}
void UnpackMachinData(uint32_t, const can_message_t *frame) {
  if (pMachinData_out == nullptr) return;
  const uint8_t *d = Data(frame);
  // Most significant byte first, unlike U16: bytes 1 and 2 give 258. Both values fit a float
  // exactly.
  pMachinData_out->value_msb_first = static_cast<kcg_real>(d[0] * 256 + d[1]);
  pMachinData_out->byte_2 = static_cast<kcg_real>(d[2]);
  pMachinData_out->received = kcg_true;
}
void setMachinData_Rcvd(kcg_bool flag) {
  if (pMachinData_out != nullptr) pMachinData_out->received = flag;
}

J1939_LINK outC_opRcvVXR3ExecCMD_PGNs *pRcvVXR3ExecCMD_out = nullptr;
void opRcvVXR3ExecCMD_PGNs(kcg_bool, outC_opRcvVXR3ExecCMD_PGNs *) {}
// The received flag starts true: the first read cycle clears it.
void opRcvVXR3ExecCMD_init_PGNs(outC_opRcvVXR3ExecCMD_PGNs *outC) {
  outC->command = 0;
  outC->received = kcg_true;
  pRcvVXR3ExecCMD_out = outC;
}
// A reset raises the received flag again too, so until a setter clears it the flag does not prove
// that a command has arrived.
void opRcvVXR3ExecCMD_reset_PGNs(outC_opRcvVXR3ExecCMD_PGNs *outC) { opRcvVXR3ExecCMD_init_PGNs(outC); }
void UnpackVXR3ExecCMD(uint32_t, const can_message_t *frame) {
  if (pRcvVXR3ExecCMD_out == nullptr) return;
  pRcvVXR3ExecCMD_out->command = U32(Data(frame), 0);
  pRcvVXR3ExecCMD_out->received = kcg_true;
}
void setVXR3ExecCMD_Rcvd(kcg_bool flag) {
  if (pRcvVXR3ExecCMD_out != nullptr) pRcvVXR3ExecCMD_out->received = flag;
}

// ---- tire condition, several instances ----

J1939_LINK outC_opRcvTireCond1Multi_PGNs *pMainStructTireCond1Multi = nullptr;

// The walk serves two purposes: it finds the end of the list and notes whether this instance is
// already on it. Appending a listed instance again would cut the list or close it into a ring, so
// a repeated reset keeps its place and its next pointer.
void opRcvTireCond1Multi_reset_PGNs(outC_opRcvTireCond1Multi_PGNs *outC) {
  bool listed = false;
  outC_opRcvTireCond1Multi_PGNs **tail = &pMainStructTireCond1Multi;
  for (; *tail != nullptr; tail = &(*tail)->next) listed = listed || *tail == outC;
  if (!listed) {
    outC->next = nullptr;
    *tail = outC;
  }
  outC->priority = outC->source_address = -1;
  outC->tire_location = outC->tire_pressure = outC->tire_temperature = -1;
  for (kcg_int &s : outC->status) s = -1;
  // A line of -1 marks the instance as unbound: the unpacker lets it take frames of any line until
  // the operator gives it one.
  outC->air_leakage_rate = outC->byte7_bits_5_6 = outC->line = -1;
  outC->received = kcg_false;
}

void opRcvTireCond1Multi_init_PGNs(outC_opRcvTireCond1Multi_PGNs *outC) { opRcvTireCond1Multi_reset_PGNs(outC); }

void UnpackTireCond1Multi(uint32_t identifier, const can_message_t *frame, kcg_int line) {
  for (outC_opRcvTireCond1Multi_PGNs *i = pMainStructTireCond1Multi; i != nullptr; i = i->next) {
    if (i->line != -1 && i->line != line) continue;
    std::memcpy(i->stored_data, Data(frame), 8);
    i->stored_priority = J1939Priority(identifier);
    i->stored_source_address = J1939SourceAddress(identifier);
    i->stored_line = line;
    i->pending = kcg_true;
    return;
  }
}

// Takes the first pending frame of the line from whichever instance stored it, which need not be
// outC, and decodes it into outC. That also binds outC to the line. With nothing pending, outC
// keeps its previous values and its received flag.
void opRcvTireCond1Multi_PGNs(kcg_bool, kcg_int line, outC_opRcvTireCond1Multi_PGNs *outC) {
  for (outC_opRcvTireCond1Multi_PGNs *i = pMainStructTireCond1Multi; i != nullptr; i = i->next) {
    if (!i->pending || i->stored_line != line) continue;
    const uint8_t *d = i->stored_data;
    outC->priority = i->stored_priority;
    outC->source_address = i->stored_source_address;
    outC->tire_location = Byte(d, 0);
    outC->tire_pressure = Byte(d, 1);
    outC->tire_temperature = U16(d, 2);
    for (int k = 0; k < 4; ++k) outC->status[k] = Bits(d, 4, 2 * k, 2);
    outC->air_leakage_rate = U16(d, 5);
    outC->byte7_bits_5_6 = Bits(d, 7, 5, 2);
    outC->line = line;
    outC->received = kcg_true;
    // Cleared on the instance that held the frame, so the next call moves on to another one.
    i->pending = kcg_false;
    return;
  }
}

// Touches only the flags; a stored frame that is still pending stays available to the operator.
void setTireCondMulti_Rcvd(kcg_bool flag) {
  for (outC_opRcvTireCond1Multi_PGNs *i = pMainStructTireCond1Multi; i != nullptr; i = i->next) i->received = flag;
}

// ---- inertial sensors, several instances ----

J1939_LINK inert_sens_node_t *pglob_inert_sens_data = nullptr;

// Clears the signals and the node separately, as the node carries the list pointer. The first
// memset stops at the node, so signal members have to be declared ahead of it.
void opRcvInertSens_reset_PGNs(outC_opRcvInertSens_PGNs *outC) {
  bool listed = false;
  inert_sens_node_t **tail = &pglob_inert_sens_data;
  for (; *tail != nullptr; tail = &(*tail)->next) listed = listed || *tail == &outC->node;
  // Saved before the node is cleared: without it, resetting a listed instance would cut off every
  // node behind it.
  inert_sens_node_t *next = outC->node.next;
  std::memset(outC, 0, offsetof(outC_opRcvInertSens_PGNs, node));
  outC->source_address = -1;
  std::memset(&outC->node, 0, sizeof outC->node);
  outC->node.source_address = -1;
  if (listed) {
    outC->node.next = next;
  } else {
    *tail = &outC->node;
  }
}

void opRcvInertSens_init_PGNs(outC_opRcvInertSens_PGNs *outC) { opRcvInertSens_reset_PGNs(outC); }

// Collects the two kinds of frame, 0xF02A and 0xF02D, of one source in one node. The first node
// that is idle or already holds this source takes the frame. With two nodes pending for sources
// 0x10 and 0x20, a frame from 0x30 finds no place and is dropped.
void opRcvInertSens_Unpack(uint32_t identifier, const can_message_t *frame) {
  const uint16_t key = J1939Key(identifier);
  if (key != 0xF02A && key != 0xF02D) return;
  const kcg_int source = J1939SourceAddress(identifier);
  for (inert_sens_node_t *n = pglob_inert_sens_data; n != nullptr; n = n->next) {
    const bool idle = n->ssi2_pending == 0 && n->accs_pending == 0;
    if (!idle && n->source_address != source) continue;
    n->priority = J1939Priority(identifier);
    n->source_address = source;
    if (key == 0xF02A) {
      std::memcpy(n->ssi2, Data(frame), 8);
      n->ssi2_pending = 1;
    } else {
      std::memcpy(n->accs, Data(frame), 8);
      n->accs_pending = 1;
    }
    return;
  }
}

// Drops whatever is still pending, whatever the argument says, so it has to run after the
// operators have read their nodes for the cycle.
void opRcvInertSens_set_Rcvd(kcg_bool) {
  // Nodes are handed out afresh in every cycle, in order of arrival.
  for (inert_sens_node_t *n = pglob_inert_sens_data; n != nullptr; n = n->next) n->ssi2_pending = n->accs_pending = 0;
}

// With wanted at -1 the instance adopts the source of the first pending node and then stays with
// it until a reset, because source_address keeps the choice. Any other value selects exactly that
// source. One node is consumed per call.
void opRcvInertSens_PGNs(kcg_bool, kcg_int wanted, outC_opRcvInertSens_PGNs *outC) {
  // Both flags tell about this call alone. A signal whose frame did not come keeps its last value,
  // so the flags have to be checked along with the values.
  outC->slope_received = kcg_false;
  outC->acceleration_received = kcg_false;
  for (inert_sens_node_t *n = pglob_inert_sens_data; n != nullptr; n = n->next) {
    if (n->ssi2_pending == 0 && n->accs_pending == 0) continue;
    const bool match = wanted == -1 ? (outC->source_address == -1 || n->source_address == outC->source_address)
                                    : n->source_address == wanted;
    if (!match) continue;
    outC->priority = n->priority;
    outC->source_address = n->source_address;
    if (n->ssi2_pending != 0) {
      const uint8_t *d = n->ssi2;
      // A raw 32000 is zero and one unit is 1/128: 32128 gives 251 - 250 = 1. Out-of-range
      // patterns are not filtered, so 0xFFFF comes out near 262.
      outC->pitch_angle = static_cast<kcg_real>(U16(d, 0)) * 0.0078125f - 250.0f;
      outC->roll_angle = static_cast<kcg_real>(U16(d, 2)) * 0.0078125f - 250.0f;
      outC->pitch_rate = static_cast<kcg_real>(U16(d, 4)) * 0.0078125f - 250.0f;
      outC->pitch_merit = Bits(d, 6, 0, 2);
      outC->roll_merit = Bits(d, 6, 2, 2);
      outC->pitch_rate_merit = Bits(d, 6, 4, 2);
      outC->slope_received = kcg_true;
      n->ssi2_pending = 0;
    }
    if (n->accs_pending != 0) {
      const uint8_t *d = n->accs;
      // The zero point is again 32000, here in steps of 0.01: 33000 gives about 10.
      outC->lateral_acceleration = static_cast<kcg_real>(U16(d, 0)) * 0.01f - 320.0f;
      outC->longitudinal_acceleration = static_cast<kcg_real>(U16(d, 2)) * 0.01f - 320.0f;
      outC->vertical_acceleration = static_cast<kcg_real>(U16(d, 4)) * 0.01f - 320.0f;
      outC->lateral_merit = Bits(d, 6, 0, 2);
      outC->longitudinal_merit = Bits(d, 6, 2, 2);
      outC->vertical_merit = Bits(d, 6, 4, 2);
      outC->acceleration_received = kcg_true;
      n->accs_pending = 0;
    }
    return;
  }
}

// ---- immobiliser module ----

void opHorskIMM_jCANModules(outC_opHorskIMM_jCANModules *) {}
// The only one of the three functions that does anything: the values set here are neither updated
// by the cyclic call nor restored by a reset.
void opHorskIMM_init_jCANModules(outC_opHorskIMM_jCANModules *outC) {
  outC->value_1 = outC->value_2 = 0;
  outC->flag_1 = outC->flag_2 = outC->flag_3 = kcg_true;
}
void opHorskIMM_reset_jCANModules(outC_opHorskIMM_jCANModules *) {}

}  // extern "C"

// The dispatch's form of the single-instance unpackers: the same unpacking, reached straight from
// the dispatch table.
#define J1939_ROUTE_DEFINITION(Name, Link, Unpack, SetRcvd)                                                  \
  void j1939_routes::Unpack(outC_opReadBuffer *, uint8_t, uint32_t identifier, const can_message_t *frame) { \
    UnpackInto(Link, identifier, frame);                                                                      \
  }
// These forms use the same links as the plain unpackers, so one reset serves both. The buffer and
// the byte argument are ignored.
J1939_SINGLE_RECEIVERS(J1939_ROUTE_DEFINITION)
