// DM1 reception: the active trouble codes of the engine and the transmission into the error table,
// and the table's codes as machine messages of the run-time.
#include <cstring>

#include "ctl/binding.h"
#include "frame_fields.h"
#include "j1939/diagnostics.h"

namespace {

constexpr uint32_t kSpnLimit = 0x7FFFF;  // "not available"
constexpr uint8_t kFmiLimit = 31;
constexpr uint32_t kCriticalAbove = 0x8000;
constexpr uint32_t kUnmappedGroup = 0xC0000000u, kUnmappedSubgroup = 0, kUnmappedPriority = 0xA000;
constexpr uint32_t kRaised = 0, kCleared = 1;

struct Dtc {
  uint32_t spn;
  uint8_t fmi;
  uint8_t conversion_method;
  uint8_t occurrence_count;
};

Dtc DecodeDtc(const uint8_t *b) {
  return Dtc{static_cast<uint32_t>(b[0] | b[1] << 8 | (b[2] >> 5) << 16), static_cast<uint8_t>(b[2] & 0x1F),
             static_cast<uint8_t>(b[3] >> 7), static_cast<uint8_t>(b[3] & 0x7F)};
}

bool IsFree(const __error_entry_t &e) { return !e.active && !e.previously_active; }

void MarkCompleted(__error_data_t *table, uint8_t source) {
  table->completed_sources[source / 32] |= 1u << (source % 32);
}

bool Completed(const __error_data_t *table, uint8_t source) {
  return (table->completed_sources[source / 32] >> (source % 32) & 1u) != 0;
}

void Lamps(outC_opRcvDM1_PGNs *c, uint8_t states, uint8_t flashes) {
  c->protect_lamp = states & 3;
  c->amber_lamp = states >> 2 & 3;
  c->red_lamp = states >> 4 & 3;
  c->malfunction_lamp = states >> 6 & 3;
  c->protect_flash = flashes & 3;
  c->amber_flash = flashes >> 2 & 3;
  c->red_flash = flashes >> 4 & 3;
  c->malfunction_flash = flashes >> 6 & 3;
}

// The entry's message through core slot 8: its map entry's message, or the catch-all code with
// the SPN, FMI and source in the values.
void PutMessage(const __error_entry_t &e, uint32_t transition, kcg_int value_2) {
  if (e.map_entry != nullptr) {
    const __raroda_error_t &m = *e.map_entry;
    ctl::CallCore<ctl_rt::slot::kMessagePut>(m.message_code, m.group, m.subgroup, m.priority, transition,
                                             static_cast<uint32_t>(e.occurrence_count), static_cast<uint32_t>(value_2));
  } else {
    ctl::CallCore<ctl_rt::slot::kMessagePut>(J1939_UNMAPPED_CODE, kUnmappedGroup, kUnmappedSubgroup, kUnmappedPriority,
                                             transition, e.code_word / 256,
                                             (e.code_word % 256) * 65536u + e.source_address);
  }
}

void Record(outC_opRcvDM1_PGNs *c, uint8_t source, const Dtc &dtc) {
  setErrorActive(&c->table, source, dtc.spn, dtc.fmi, dtc.conversion_method, dtc.occurrence_count);
}

}  // namespace

extern "C" {

J1939_LINK outC_opRcvDM1_PGNs *pDM1Data_out = nullptr;

void InitErrorHandler(__error_data_t *table) {
  std::memset(table, 0, sizeof *table);
  for (__error_entry_t &e : table->entry) e.source_address = 0xFF;
}

uint32_t setErrorActive(__error_data_t *table, uint8_t source_address, uint32_t spn, uint8_t fmi,
                        uint8_t conversion_method, uint8_t occurrence_count) {
  const uint32_t code_word = spn * 256u + fmi;
  // A code the table holds for this source: the first such entry takes the report. The code word
  // differs in most entries, so it is compared first.
  if (spn < kSpnLimit) {
#pragma GCC unroll 4
    for (__error_entry_t &e : table->entry) {
      if (__builtin_expect(e.code_word != code_word, 1) || e.source_address != source_address || IsFree(e)) continue;
      e.occurrence_count = occurrence_count;
      e.conversion_method = conversion_method;
      e.active = kcg_true;
      return 0;
    }
  }
  if (spn >= kSpnLimit || fmi > kFmiLimit || (spn == 0 && fmi == 0)) return J1939_DTC_REJECTED;
  for (__error_entry_t &e : table->entry) {
    if (!IsFree(e)) continue;
    e.source_address = source_address;
    e.code_word = code_word;
    e.conversion_method = conversion_method;
    e.occurrence_count = occurrence_count;
    e.active = kcg_true;
    e.previously_active = kcg_false;
    e.map_entry = findError2(source_address, spn, fmi);
    return 0;
  }
  return J1939_ERROR_TABLE_FULL;
}

void setMessages(__error_data_t *table, kcg_int value_2) {
  table->mapped = table->mapped_critical = table->unmapped = 0;
  for (__error_entry_t &e : table->entry) {
    bool counted;
    if (Completed(table, e.source_address)) {
      if (e.active && !e.previously_active) PutMessage(e, kRaised, value_2);
      if (!e.active && e.previously_active) PutMessage(e, kCleared, value_2);
      counted = e.active;
      e.previously_active = e.active;
      e.active = kcg_false;
    } else {
      // A source not evaluated now counts as its own last evaluation left it.
      counted = e.previously_active;
    }
    if (!counted) continue;
    if (e.map_entry == nullptr) {
      ++table->unmapped;
    } else {
      ++table->mapped;
      if (e.map_entry->priority > kCriticalAbove) ++table->mapped_critical;
    }
  }
  std::memset(table->completed_sources, 0, sizeof table->completed_sources);
}

void opRcvDM1_reset_PGNs(outC_opRcvDM1_PGNs *outC) {
  outC->priority = outC->source_address = 0;
  Lamps(outC, 0, 0);
  outC->received = kcg_false;
  outC->reported_faults = 0;
  outC->spn = 0;
  outC->fmi = 0;
  pDM1Data_out = outC;
  InitErrorHandler(&outC->table);
}

void opRcvDM1_init_PGNs(outC_opRcvDM1_PGNs *outC) { opRcvDM1_reset_PGNs(outC); }

void opRcvDM1_PGNs(kcg_bool, kcg_bool enable, kcg_int value_2, outC_opRcvDM1_PGNs *outC) {
  if (outC->received) {
    if (enable) {
      setMessages(&outC->table, value_2);
    } else {
      // Emptying the table must not leave the messages it raised standing.
      for (const __error_entry_t &e : outC->table.entry) {
        if (e.previously_active) PutMessage(e, kCleared, value_2);
      }
      InitErrorHandler(&outC->table);
    }
  }
  outC->reported_faults = outC->table.mapped_critical + outC->table.unmapped;
}

void UnpackDM1(uint32_t identifier, const can_message_t *frame) {
  outC_opRcvDM1_PGNs *c = pDM1Data_out;
  if (c == nullptr) return;
  const uint8_t source = static_cast<uint8_t>(J1939SourceAddress(identifier));
  c->priority = J1939Priority(identifier);
  c->source_address = source;
  Lamps(c, frame->data[0], frame->data[1]);
  c->received = kcg_true;
  MarkCompleted(&c->table, source);
  // A single frame leaves a broadcast being assembled from another node as it is.
  Record(c, source, DecodeDtc(frame->data + 2));
}

void UnpackDM1_mp_data(uint32_t identifier, const can_message_t *frame, int32_t offset, int32_t end,
                       int32_t last_packet) {
  outC_opRcvDM1_PGNs *c = pDM1Data_out;
  if (c == nullptr) return;
  // The transfer's codes belong to the node that sends it, whatever single frames came between.
  const uint8_t source = static_cast<uint8_t>(J1939SourceAddress(identifier));
  const uint8_t *bytes = frame->data + 1;  // message byte offset + k is bytes[k]
  if (offset == 0) {
    c->priority = J1939Priority(identifier);
    c->source_address = source;
    Lamps(c, bytes[0], bytes[1]);
    Record(c, source, DecodeDtc(bytes + 2));
    c->spn = bytes[6];
    c->fmi = 0;
  } else {
    // The code being assembled stays in registers over the packet and goes back at its end.
    uint32_t spn = static_cast<uint32_t>(c->spn);
    uint8_t fmi = c->fmi;
    for (int32_t i = offset; i < end; ++i) {
      const uint8_t b = bytes[i - offset];
      const int32_t phase = (i - 7) % 4;
      if (phase == 0) {
        spn += b * 256u;
      } else if (phase == 1) {
        spn += (b >> 5) * 65536u;
        fmi = static_cast<uint8_t>(b & 0x1F);
      } else if (phase == 2) {
        Record(c, source, Dtc{spn, fmi, static_cast<uint8_t>(b >> 7), static_cast<uint8_t>(b & 0x7F)});
        spn = 0;
        fmi = 0;
      } else {
        spn = b;
      }
    }
    c->spn = static_cast<kcg_int>(spn);
    c->fmi = fmi;
  }
  if (last_packet != 0) {
    c->received = kcg_true;
    MarkCompleted(&c->table, source);
  }
}

void setDM1_Rcvd(kcg_bool flag) {
  if (pDM1Data_out != nullptr) pDM1Data_out->received = flag;
}

}  // extern "C"
