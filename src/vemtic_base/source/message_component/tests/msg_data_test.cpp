/*
 * Checks the data items byte by byte, then their limits. Writing and reading each move a position
 * through the same kind of 996-byte buffer, and the tests compare that position as closely as the
 * values, since a failed call must leave it where it was. Items are also placed exactly at the end
 * of the buffer, one byte too late and far outside it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "message_component/msg_put.h"

namespace {

// A zeroed buffer with its write position; readers in the first test use a separate position so
// that both can be compared at the end.
struct Buffer {
  uint8_t bytes[MSG_DATA_BUFFER_SIZE] = {};
  uint16_t pos = 0;
};

// Writes one item of each kind back to back and compares the raw bytes, so a change of tag, byte
// order or padding fails here even if reading back would still work.
TEST(MsgData, ItemsAreTaggedPackedAndLittleEndian) {
  Buffer b;
  ASSERT_EQ(msg_data_add_u32(b.bytes, &b.pos, 0x11223344), 1);
  ASSERT_EQ(msg_data_add_u64(b.bytes, &b.pos, 0x0102030405060708ull), 1);
  ASSERT_EQ(msg_data_add_string(b.bytes, &b.pos, "hi"), 1);
  const uint8_t blob[] = {0xAA, 0xBB};
  ASSERT_EQ(msg_data_add_blob(b.bytes, &b.pos, blob, 2), 1);
  ASSERT_EQ(msg_data_add_float(b.bytes, &b.pos, -2.0f), 1);
  ASSERT_EQ(msg_data_add_double(b.bytes, &b.pos, 1.0), 1);
  const std::vector<uint8_t> expected = {
      0, 0x44, 0x33, 0x22, 0x11,                          // u32
      1, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // u64
      2, 'h', 'i', 0,                                     // text
      3, 0x02, 0x00, 0xAA, 0xBB,                          // blob
      0, 0x00, 0x00, 0x00, 0xC0,                          // float -2
      1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,                    // double 1
  };
  // Asserted before the comparison: 5 + 9 + 4 + 5 + 5 + 9 = 37 bytes.
  ASSERT_EQ(b.pos, expected.size());
  EXPECT_EQ(std::vector<uint8_t>(b.bytes, b.bytes + b.pos), expected);

  uint16_t pos = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  const uint8_t* data = nullptr;
  uint16_t length = 0;
  float f = 0;
  double d = 0;
  EXPECT_EQ(msg_data_get_u32(b.bytes, &pos, &u32), 1);
  EXPECT_EQ(u32, 0x11223344u);
  EXPECT_EQ(msg_data_get_u64(b.bytes, &pos, &u64), 1);
  EXPECT_EQ(u64, 0x0102030405060708ull);
  // The failed read must not move the position, or the manual step over the text below would land
  // in the wrong place.
  EXPECT_EQ(msg_data_get_u32(b.bytes, &pos, &u32), 0) << "a text is not a 32-bit item";
  // Tag, "hi" and terminator make 4 bytes; there is no read call for texts.
  pos = static_cast<uint16_t>(pos + 4);  // step over the text
  EXPECT_EQ(msg_data_get_blob(b.bytes, &pos, &data, &length), 1);
  EXPECT_EQ(length, 2);
  // The blob starts at 5 + 9 + 4 = 18, and its payload follows 3 bytes later, behind tag and
  // length.
  EXPECT_EQ(data, b.bytes + 21) << "points into the buffer";
  EXPECT_EQ(msg_data_get_float(b.bytes, &pos, &f), 1);
  EXPECT_EQ(f, -2.0f);
  EXPECT_EQ(msg_data_get_double(b.bytes, &pos, &d), 1);
  EXPECT_EQ(d, 1.0);
  // The reader ends where the writer did, so no byte was skipped or left.
  EXPECT_EQ(pos, b.pos);
}

TEST(MsgData, TextLimits) {
  // A text takes two bytes more than its length: 994 fills the 996 bytes exactly, 995 is one too
  // many. The empty text is allowed, unlike an empty blob.
  for (auto [length, ok] : {std::pair<size_t, int>{994, 1}, {995, 0}, {2000, 0}, {0, 1}}) {
    SCOPED_TRACE(length);
    Buffer b;
    std::string text(length, 'a');
    EXPECT_EQ(msg_data_add_string(b.bytes, &b.pos, text.c_str()), ok);
    EXPECT_EQ(b.pos, ok ? length + 2 : 0u);
  }
}

TEST(MsgData, WrongTagLeavesThePosition) {
  Buffer b;
  // The tag of a text, which none of the three reads below accepts.
  b.bytes[5] = 2;
  b.pos = 5;
  uint32_t v = 77;
  EXPECT_EQ(msg_data_get_u32(b.bytes, &b.pos, &v), 0);
  EXPECT_EQ(b.pos, 5);
  // The output keeps its old value as well, not just the position.
  EXPECT_EQ(v, 77u);
  uint64_t w;
  EXPECT_EQ(msg_data_get_u64(b.bytes, &b.pos, &w), 0);
  const uint8_t* data;
  uint16_t len;
  EXPECT_EQ(msg_data_get_blob(b.bytes, &b.pos, &data, &len), 0);
  EXPECT_EQ(b.pos, 5);
}

// Every kind of item may end exactly at the end of the buffer, and none may go beyond it.
TEST(MsgData, ItemsMayEndExactlyAtTheEndOfTheBuffer) {
  const uint8_t blob[4] = {1, 2, 3, 4};
  struct Case {
    const char* kind;
    // The whole item: tag and payload, and for the blob also its two length bytes, 1 + 2 + 4 = 7.
    uint16_t size;
    std::function<int(uint8_t*, uint16_t*)> add;
    std::function<int(const uint8_t*, uint16_t*)> get;
  } cases[] = {
      {"u32", 5, [](uint8_t* b, uint16_t* p) { return msg_data_add_u32(b, p, 1); },
       [](const uint8_t* b, uint16_t* p) { uint32_t v; return msg_data_get_u32(b, p, &v); }},
      {"float", 5, [](uint8_t* b, uint16_t* p) { return msg_data_add_float(b, p, 1); },
       [](const uint8_t* b, uint16_t* p) { float v; return msg_data_get_float(b, p, &v); }},
      {"u64", 9, [](uint8_t* b, uint16_t* p) { return msg_data_add_u64(b, p, 1); },
       [](const uint8_t* b, uint16_t* p) { uint64_t v; return msg_data_get_u64(b, p, &v); }},
      {"double", 9, [](uint8_t* b, uint16_t* p) { return msg_data_add_double(b, p, 1); },
       [](const uint8_t* b, uint16_t* p) { double v; return msg_data_get_double(b, p, &v); }},
      {"blob", 7, [&](uint8_t* b, uint16_t* p) { return msg_data_add_blob(b, p, blob, 4); },
       [](const uint8_t* b, uint16_t* p) {
         const uint8_t* d;
         uint16_t n;
         return msg_data_get_blob(b, p, &d, &n);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Buffer b;
    // For an item of 5 bytes this is 991, the last position at which it fits.
    b.pos = static_cast<uint16_t>(MSG_DATA_BUFFER_SIZE - c.size);
    ASSERT_EQ(c.add(b.bytes, &b.pos), 1);
    EXPECT_EQ(b.pos, MSG_DATA_BUFFER_SIZE);
    // A fresh position, because the write has already moved b.pos to the end.
    uint16_t read = static_cast<uint16_t>(MSG_DATA_BUFFER_SIZE - c.size);
    EXPECT_EQ(c.get(b.bytes, &read), 1);
    EXPECT_EQ(read, MSG_DATA_BUFFER_SIZE);

    // With the right tag in place, the read can only be refused for lack of room. The smallest
    // item starts at 992 here, so the three copied bytes stay inside the buffer.
    Buffer over;
    over.pos = static_cast<uint16_t>(MSG_DATA_BUFFER_SIZE - c.size + 1);
    // The item's tag (and a blob's length), one byte too late to fit.
    std::memcpy(over.bytes + over.pos, b.bytes + MSG_DATA_BUFFER_SIZE - c.size, 3);
    uint16_t at = over.pos;
    EXPECT_EQ(c.add(over.bytes, &over.pos), 0);
    EXPECT_EQ(over.pos, at);
    EXPECT_EQ(c.get(over.bytes, &over.pos), 0);
    EXPECT_EQ(over.pos, at);
    // Positions far beyond the buffer are refused, not read.
    uint16_t far = 60000;
    // The sum of 60000 and an item size is still below 65536, so this checks the plain range and
    // not a wrap.
    EXPECT_EQ(c.get(b.bytes, &far), 0);
    EXPECT_EQ(c.add(b.bytes, &far), 0);
  }
}

TEST(MsgData, BlobRules) {
  Buffer b;
  const uint8_t one = 1;
  EXPECT_EQ(msg_data_add_blob(b.bytes, &b.pos, &one, 0), 0) << "length 0";
  EXPECT_EQ(msg_data_add_blob(b.bytes, &b.pos, nullptr, 1), 0);
  // A blob announcing more bytes than the buffer holds.
  b.bytes[0] = 3;
  // Low byte first: 0xFF, 0x03 announces 1023 bytes, which with the 3 bytes in front makes 1026.
  b.bytes[1] = 0xFF;
  b.bytes[2] = 0x03;
  const uint8_t* data = nullptr;
  uint16_t len = 0;
  // Only the second range check can refuse this one, since tag and length themselves lie inside
  // the buffer.
  EXPECT_EQ(msg_data_get_blob(b.bytes, &b.pos, &data, &len), 0);
  EXPECT_EQ(b.pos, 0);
}

TEST(MsgData, NullArgumentsFail) {
  Buffer b;
  uint32_t v;
  EXPECT_EQ(msg_data_add_u32(nullptr, &b.pos, 1), 0);
  EXPECT_EQ(msg_data_add_u32(b.bytes, nullptr, 1), 0);
  EXPECT_EQ(msg_data_add_string(b.bytes, &b.pos, nullptr), 0);
  EXPECT_EQ(msg_data_get_u32(b.bytes, &b.pos, nullptr), 0);
  EXPECT_EQ(msg_data_get_u32(nullptr, &b.pos, &v), 0);
  EXPECT_EQ(msg_data_get_float(b.bytes, &b.pos, nullptr), 0);
  EXPECT_EQ(msg_data_get_u64(b.bytes, &b.pos, nullptr), 0);
  EXPECT_EQ(msg_data_get_double(b.bytes, &b.pos, nullptr), 0);
  EXPECT_EQ(msg_data_get_blob(b.bytes, &b.pos, nullptr, nullptr), 0);
  // One position runs through all the calls above, so a single refused call that moved it would be
  // noticed here.
  EXPECT_EQ(b.pos, 0);
}

}  // namespace
