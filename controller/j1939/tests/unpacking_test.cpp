// The unpackers that work on whole words or runs of bytes, against the byte-by-byte reading they
// replace, on frames at the edges of every field: all zeros, all ones ("not available"), the top
// bits of every byte (the error range and the sign of signed fields), alternating bits (fields
// that cross byte borders) and every single bit.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "all_receivers.h"
#include "j1939/diagnostics.h"
#include "j1939/dispatch.h"
#include "j1939/receivers.h"
#include "j1939/transmission.h"

namespace j1939_test {
namespace {

using Data = std::vector<uint8_t>;

std::vector<Data> EdgeFrames() {
  std::vector<Data> frames = {Data(8, 0x00), Data(8, 0xFF), Data(8, 0x80), Data(8, 0x7F), Data(8, 0xFE),
                              Data(8, 0x55), Data(8, 0xAA), {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}};
  for (int bit = 0; bit < 64; ++bit) {
    Data one(8, 0x00);
    one[bit / 8] = static_cast<uint8_t>(1u << (bit % 8));
    frames.push_back(one);
    Data all_but(8, 0xFF);
    all_but[bit / 8] = static_cast<uint8_t>(~(1u << (bit % 8)));
    frames.push_back(all_but);
  }
  return frames;
}

can_message_t Frame(const Data& d) {
  can_message_t m{};
  m.length = 8;
  std::memcpy(m.data, d.data(), 8);
  return m;
}

// Fresh library state around each case: links and lists as at load.
class Unpacking : public ::testing::Test {
 protected:
  Unpacking() { j1939_testing::ForgetLibraryState(); }
  ~Unpacking() override { j1939_testing::ForgetLibraryState(); }
};

TEST_F(Unpacking, YioBitsAsTheirBytesHoldThem) {
  // Each signal's byte and bit, in context order.
  const int kBits[33][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 0},
                            {2, 2}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5},
                            {3, 6}, {4, 0}, {4, 1}, {4, 2}, {5, 0}, {5, 1}, {5, 2}, {5, 4}, {5, 5}, {5, 6}, {5, 7}};
  outC_opRcvYIO_PGNs yio{};
  opRcvYIO_init_PGNs(&yio);
  for (const Data& d : EdgeFrames()) {
    SCOPED_TRACE(testing::PrintToString(d));
    const can_message_t m = Frame(d);
    yio.received = kcg_false;
    UnpackYIO(0x1CFF1142, &m);
    EXPECT_EQ(yio.priority, 7);
    EXPECT_EQ(yio.source_address, 0x42);
    for (int i = 0; i < 33; ++i) EXPECT_EQ(yio.bit[i], (d[kBits[i][0]] >> kBits[i][1]) & 1) << "signal " << i;
    EXPECT_TRUE(yio.received);
  }
}

TEST_F(Unpacking, GenericReceiverTakesEveryByteAsItIs) {
  outC_opRcvMessage generic{};
  opRcvMessage_init(&generic);
  opRcvMessage(kcg_true, 0xFF51, &generic);
  outC_opReadBuffer reader{};
  opReadBuffer_init(&reader);
  for (const Data& d : EdgeFrames()) {
    SCOPED_TRACE(testing::PrintToString(d));
    const can_message_t m = Frame(d);
    for (bool dispatched : {false, true}) {
      opRcvMessage_reset(&generic);
      if (dispatched) {
        SelectReceiver(&reader, 1, 0x18FF5117, &m);
      } else {
        Unpack_AMessage(0x18FF5117, &m);
      }
      EXPECT_EQ(generic.priority, 6);
      EXPECT_EQ(generic.source_address, 0x17);
      for (int i = 0; i < 8; ++i) EXPECT_EQ(generic.data[i], d[i]) << "byte " << i;
      EXPECT_TRUE(generic.received);
    }
  }
}

TEST_F(Unpacking, Tsc1ChecksumAsTheByteSum) {
  for (const Data& d : EdgeFrames()) {
    for (uint32_t id : {0x0C000027u, 0x1FFFFFFFu, 0x00000000u, 0x18000003u}) {
      for (uint8_t counter = 0; counter < 16; ++counter) {
        uint32_t sum = counter;
        for (int i = 0; i < 7; ++i) sum += d[i];
        sum += (id & 0xFF) + ((id >> 8) & 0xFF) + ((id >> 16) & 0xFF) + ((id >> 24) & 0x1F);
        const uint8_t expected = static_cast<uint8_t>((sum + sum / 8 + (sum / 64) % 4) % 8);
        ASSERT_EQ(TSC1Checksum(id, d.data(), counter), expected) << testing::PrintToString(d) << " id " << id;
      }
    }
  }
}

// The software identification's bytes one at a time: count, first field, third field.
void SoftByByte(outC_opRcvSOFT_PGNs* c, const uint8_t* packet, int32_t offset, int32_t end, int32_t last) {
  for (int32_t i = offset; i < end; ++i) {
    const char b = static_cast<char>(packet[i - offset]);
    if (i == 0) {
      c->field_count = static_cast<uint8_t>(b);
    } else if (i <= J1939_SOFT_FIELD) {
      c->first_field[i - 1] = b;
      c->first_field[J1939_SOFT_FIELD] = '\0';
    } else if (i >= 27 && i < 27 + J1939_SOFT_FIELD) {
      c->third_field[i - 27] = b;
      c->third_field[J1939_SOFT_FIELD] = '\0';
    }
  }
  if (last != 0) c->received = kcg_true;
}

TEST_F(Unpacking, SoftwareIdentificationPacketsOfEveryRange) {
  // Every stretch of one to seven message bytes that starts anywhere up to past the third field,
  // so that each field border falls inside a packet, at its start and at its end.
  outC_opRcvSOFT_PGNs soft{};
  const Data bytes = {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G'};
  for (int32_t offset = 0; offset <= 45; ++offset) {
    for (int32_t length = 1; length <= 7; ++length) {
      for (int32_t last : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << length);
        opRcvSOFT_reset_PGNs(&soft);
        std::memset(soft.third_field, 'x', J1939_SOFT_FIELD);  // no terminator until a byte lands
        outC_opRcvSOFT_PGNs expected = soft;
        can_message_t m = Frame(bytes);
        SoftByByte(&expected, m.data + 1, offset, offset + length, last);
        UnpackSOFT_mp_data(0x18EBFF03, &m, offset, offset + length, last);
        EXPECT_EQ(soft.field_count, expected.field_count);
        EXPECT_EQ(0, std::memcmp(soft.first_field, expected.first_field, sizeof soft.first_field));
        EXPECT_EQ(0, std::memcmp(soft.third_field, expected.third_field, sizeof soft.third_field));
        EXPECT_EQ(soft.received, expected.received);
      }
    }
  }
}

// The error table's entry search as it was, one pass with both tests in each entry.
uint32_t SetErrorActiveInOnePass(__error_data_t* table, uint8_t source, uint32_t spn, uint8_t fmi, uint8_t method,
                                 uint8_t count) {
  const uint32_t code_word = spn * 256u + fmi;
  __error_entry_t* free_entry = nullptr;
  for (__error_entry_t& e : table->entry) {
    const bool is_free = !e.active && !e.previously_active;
    if (spn < 0x7FFFF && !is_free && e.code_word == code_word && e.source_address == source) {
      e.occurrence_count = count;
      e.conversion_method = method;
      e.active = kcg_true;
      return 0;
    }
    if (free_entry == nullptr && is_free) free_entry = &e;
  }
  if (spn >= 0x7FFFF || fmi > 31 || (spn == 0 && fmi == 0)) return J1939_DTC_REJECTED;
  if (free_entry == nullptr) return J1939_ERROR_TABLE_FULL;
  free_entry->source_address = source;
  free_entry->code_word = code_word;
  free_entry->conversion_method = method;
  free_entry->occurrence_count = count;
  free_entry->active = kcg_true;
  free_entry->previously_active = kcg_false;
  free_entry->map_entry = findError2(source, spn, fmi);
  return 0;
}

bool SameTable(const __error_data_t& a, const __error_data_t& b) {
  for (int i = 0; i < J1939_ERROR_TABLE_ENTRIES; ++i) {
    const __error_entry_t &x = a.entry[i], &y = b.entry[i];
    if (x.code_word != y.code_word || x.source_address != y.source_address || x.active != y.active ||
        x.previously_active != y.previously_active || x.conversion_method != y.conversion_method ||
        x.occurrence_count != y.occurrence_count || x.map_entry != y.map_entry) {
      return false;
    }
  }
  return std::memcmp(a.completed_sources, b.completed_sources, sizeof a.completed_sources) == 0;
}

TEST_F(Unpacking, ErrorTableTakesCodesAsTheOnePassSearch) {
  // Random reports of a few codes, some of them placeholders and out of range, on tables that
  // fill up and are evaluated now and then (entries left previously active, then freed).
  std::mt19937 random(79);
  const uint32_t kSpns[] = {0, 1, 100, 0x7FFFE, 0x7FFFF, 0x7FFFF + 1, 523, 0xFFFFF};
  for (int round = 0; round < 50; ++round) {
    __error_data_t table, expected;
    InitErrorHandler(&table);
    InitErrorHandler(&expected);
    for (int report = 0; report < 80; ++report) {
      const uint8_t source = static_cast<uint8_t>(random() % 3);
      const uint32_t spn = kSpns[random() % 8] + (random() % 4 == 0 ? random() % 30 : 0);
      const uint8_t fmi = static_cast<uint8_t>(random() % 36);
      const uint8_t method = static_cast<uint8_t>(random() % 2), count = static_cast<uint8_t>(random() % 128);
      ASSERT_EQ(setErrorActive(&table, source, spn, fmi, method, count),
                SetErrorActiveInOnePass(&expected, source, spn, fmi, method, count))
          << "spn " << spn << " fmi " << int(fmi);
      ASSERT_TRUE(SameTable(table, expected)) << "report " << report;
      if (random() % 16 == 0) {
        // An evaluation: what was reported stays previously active, the rest becomes free.
        for (__error_data_t* t : {&table, &expected}) {
          for (__error_entry_t& e : t->entry) {
            e.previously_active = e.active;
            e.active = kcg_false;
          }
        }
      }
    }
  }
}

// A broadcast DM1's packets after the first, as they were read: byte by byte, the code being
// assembled kept in the context.
void Dm1PacketByByte(outC_opRcvDM1_PGNs* c, uint8_t source, const uint8_t* bytes, int32_t offset, int32_t end) {
  for (int32_t i = offset; i < end; ++i) {
    const uint8_t b = bytes[i - offset];
    switch ((i - 7) % 4) {
      case 0: c->spn += b * 256; break;
      case 1:
        c->spn += (b >> 5) * 65536;
        c->fmi = static_cast<uint8_t>(b & 0x1F);
        break;
      case 2:
        setErrorActive(&c->table, source, static_cast<uint32_t>(c->spn), c->fmi, static_cast<uint8_t>(b >> 7),
                       static_cast<uint8_t>(b & 0x7F));
        c->spn = 0;
        c->fmi = 0;
        break;
      default: c->spn = b; break;
    }
  }
}

TEST_F(Unpacking, Dm1BroadcastCodesAcrossPacketBorders) {
  // Messages of 10 to 60 bytes: codes that end in every position of a packet, with edge bytes
  // (all ones: SPN "not available"; zeros: the placeholder) and random ones.
  std::mt19937 random(1939);
  outC_opRcvDM1_PGNs dm1{}, expected{};
  for (int32_t size = 10; size <= 60; ++size) {
    for (const Data& fill : {Data(1, 0xFF), Data(1, 0x00), Data(1, 0x5A), Data()}) {
      SCOPED_TRACE(testing::Message() << "size " << size << " fill " << testing::PrintToString(fill));
      opRcvDM1_reset_PGNs(&expected);
      opRcvDM1_reset_PGNs(&dm1);  // links dm1
      Data message(static_cast<size_t>(size));
      for (uint8_t& b : message) b = fill.empty() ? static_cast<uint8_t>(random()) : fill[0];
      message[0] = 0x44;
      message[1] = 0x11;
      for (int32_t offset = 0; offset < size; offset += 7) {
        const int32_t end = offset + 7 < size ? offset + 7 : size;
        can_message_t m{};
        m.length = 8;
        m.data[0] = static_cast<uint8_t>(offset / 7 + 1);
        for (int32_t i = offset; i < end; ++i) m.data[1 + i - offset] = message[static_cast<size_t>(i)];
        const int32_t last = end == size ? 1 : 0;
        UnpackDM1_mp_data(0x18EBFF00, &m, offset, end, last);
        if (offset == 0) {
          // The first packet reads as it did; only the packets after it are assembled anew.
          expected.spn = dm1.spn;
          expected.fmi = dm1.fmi;
          expected.table = dm1.table;
        } else {
          Dm1PacketByByte(&expected, 0, m.data + 1, offset, end);
          if (last != 0) expected.table.completed_sources[0] |= 1u;
        }
        ASSERT_EQ(dm1.spn, expected.spn) << "packet at " << offset;
        ASSERT_EQ(dm1.fmi, expected.fmi) << "packet at " << offset;
        ASSERT_TRUE(SameTable(dm1.table, expected.table)) << "packet at " << offset;
      }
      EXPECT_TRUE(dm1.received);
    }
  }
}

}  // namespace
}  // namespace j1939_test
