// The Tektronix 4100 integers and 4010 addresses.
#include "vemtic_source/tek_codec.h"

#include <gtest/gtest.h>

namespace {

int32_t Decode(const std::string& bytes, bool* complete = nullptr) {
  TekIntCollector c;
  bool done = false;
  for (char b : bytes) done = c.feed(static_cast<uint8_t>(b));
  if (complete) *complete = done;
  return c.value();
}

TEST(TekInt, EncodeAndDecode) {
  struct Case {
    int32_t value;
    const char* bytes;
  } cases[] = {{544, "b0"}, {788, "q4"}, {0, "0"}, {15, "?"}, {-5, "%"}, {16, "A0"}, {1023, "\x7f?"},
               {1024, "A@0"}, {-1024, "A@ "}, {32767, "_\x7f?"}};
  for (const Case& c : cases) {
    EXPECT_EQ(tek_encode_int(c.value), c.bytes) << c.value;
    EXPECT_EQ(Decode(c.bytes), c.value) << c.value;
  }
  // Encoded lengths grow with the magnitude.
  EXPECT_EQ(tek_encode_int(65535).size(), 3u);
  EXPECT_EQ(tek_encode_int(65536).size(), 4u);
  EXPECT_EQ(tek_encode_int((1 << 22) - 1).size(), 4u);
  EXPECT_EQ(tek_encode_int(1 << 22).size(), 5u);
  EXPECT_EQ(tek_encode_int(1 << 28).size(), 6u);
  EXPECT_EQ(tek_encode_int(INT32_MIN).size(), 6u);
}

TEST(TekInt, LongIntegersStayBounded) {
  // Any number of high bytes: only the last two count, the magnitude stays at most 32767.
  bool complete = false;
  EXPECT_EQ(Decode(std::string(1000, '\x7f') + "?", &complete), 32767);
  EXPECT_TRUE(complete);
  EXPECT_EQ(Decode("A"), 0) << "no low byte yet";
}

TEST(TekAddress, DecodesAndKeepsBytes) {
  TekAddress a;
  const std::string address = "!` T";
  bool complete = false;
  for (char b : address) complete = a.feed(static_cast<uint8_t>(b));
  ASSERT_TRUE(complete);
  EXPECT_EQ(a.x(640, 640), 20);
  EXPECT_EQ(a.y(480, 288), 53);
  // A LoX byte alone repeats HiY, LoY and HiX.
  EXPECT_TRUE(a.feed('U'));
  EXPECT_EQ(a.x(640, 640), 21);
  EXPECT_EQ(a.y(480, 288), 53);
  // Larger ranges map the same address to smaller pixels.
  EXPECT_EQ(a.x(640, 1024), 13);
}

TEST(TekAddress, IncompleteAddressBlocks) {
  TekAddress a;
  for (int i = 0; i < TekAddress::kMaxBytes; ++i) EXPECT_FALSE(a.feed('!'));
  EXPECT_TRUE(a.blocked());
  EXPECT_FALSE(a.feed('T')) << "blocked until a mode is chosen again";
  a.reset();
  EXPECT_TRUE(a.feed('T'));
}

}  // namespace
