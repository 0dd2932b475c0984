// The clock messages on the wire: both encoders (the service's C++ classes and the display
// program's protobuf-c code, side by side in one program and one file) give the same bytes,
// each decodes the other's, and the service reads only well-formed ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "clockd.pb-c.h"
#include "clockd.pb.h"
#include "clockd/clockd_server.h"

namespace {

// The generated C struct holds plain char pointers, hence the casts; packing only reads the texts.
// pack gets no buffer size, so the string must first have exactly the length that get_packed_size
// returns.
std::string PackSetTimeC(const char* timestamp, const char* src_app) {
  Clockd__SetTime message;
  clockd__set_time__init(&message);
  message.timestamp = const_cast<char*>(timestamp);
  message.src_app = const_cast<char*>(src_app);
  std::string bytes(clockd__set_time__get_packed_size(&message), '\0');
  clockd__set_time__pack(&message, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Unsigned, so that bytes from 0x80 up do not become negative indexes: 0xc3 gives digits 12 and
  // 3, "c3".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(ClockMessages, SetTimeWireForm) {
  // 0a is field 1 with a length in front, 09 its 9 characters; 12 is field 2, 11 (hex) its 17
  // characters. That makes 2 + 9 + 2 + 17 = 30 bytes. The pieces are separate literals because a
  // hex escape would swallow the digits that follow it.
  const std::string expected = std::string("\x0a\x09") + "2024-5-6T" + "\x12\x11" + "legacy_vemtic_app";
  SetTime message;
  message.set_timestamp("2024-5-6T");
  message.set_src_app("legacy_vemtic_app");
  EXPECT_EQ(message.ByteSizeLong(), 30u);
  EXPECT_EQ(Hex(message.SerializeAsString()), Hex(expected));
  EXPECT_EQ(Hex(PackSetTimeC("2024-5-6T", "legacy_vemtic_app")), Hex(expected));
}

TEST(ClockMessages, EachEncoderReadsTheOthersBytes) {
  SetTime cpp;
  cpp.set_timestamp("T12:5:9");
  cpp.set_src_app("legacy_vemtic_app");
  const std::string from_cpp = cpp.SerializeAsString();
  Clockd__SetTime* c = clockd__set_time__unpack(nullptr, from_cpp.size(),
                                                reinterpret_cast<const uint8_t*>(from_cpp.data()));
  // Fatal, as the next lines read through the pointer.
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->timestamp, "T12:5:9");
  EXPECT_STREQ(c->src_app, "legacy_vemtic_app");
  // unpack allocated the message with the default allocator (null), so it is released the same
  // way.
  clockd__set_time__free_unpacked(c, nullptr);

  Clockd__TimeUpdate update;
  clockd__time_update__init(&update);
  update.time_changed = 1;
  update.timestamp = const_cast<char*>("2020-03-11T23:20:51");
  std::string from_c(clockd__time_update__get_packed_size(&update), '\0');
  clockd__time_update__pack(&update, reinterpret_cast<uint8_t*>(from_c.data()));
  TimeUpdate read;
  ASSERT_TRUE(read.ParseFromString(from_c));
  EXPECT_TRUE(read.time_changed());
  EXPECT_EQ(read.timestamp(), "2020-03-11T23:20:51");
  EXPECT_EQ(Hex(from_c), Hex(std::string("\x08\x01\x12\x13") + "2020-03-11T23:20:51"));
}

TEST(ClockMessages, TimeUpdateWireForm) {
  TimeUpdate update;
  update.set_time_changed(true);
  update.set_timestamp("2020-03-11T23:20:51");
  // 08 01 is the flag, 12 13 (hex) announces 19 characters: 2 + 2 + 19 = 23.
  EXPECT_EQ(update.ByteSizeLong(), 23u);
  EXPECT_EQ(Hex(update.SerializeAsString()), Hex(std::string("\x08\x01\x12\x13") + "2020-03-11T23:20:51"));
}

// Fields at their default are left out, so a message with nothing set has no bytes at all, and
// both encoders must agree on that.
TEST(ClockMessages, DefaultsEncodeToNothing) {
  EXPECT_EQ(SetTime().SerializeAsString(), "");
  EXPECT_EQ(TimeUpdate().SerializeAsString(), "");
  EXPECT_EQ(PackSetTimeC("", ""), "");
}

struct ParseCase {
  const char* name;
  std::string bytes;
  bool accepted;
  std::string timestamp;
};

// Accepted means only that the bytes parse. "T1" passes here, and DateCommand turns it down later
// for lacking three number groups. In "length past the end" the field announces 64 bytes (hex 40)
// where 4 follow.
TEST(ClockMessages, ServiceReadsOnlyWellFormedSetTime) {
  const std::string ts = "\x0a\x09" "2024-5-6T";
  const ParseCase cases[] = {
      {"plain", ts, true, "2024-5-6T"},
      {"empty message", "", true, ""},
      {"unknown field skipped", ts + "\x18\x05", true, "2024-5-6T"},
      {"last value wins", ts + "\x0a\x02T1", true, "T1"},
      {"src_app alone", "\x12\x03" "abc", true, ""},
      {"src_app not UTF-8", ts + "\x12\x02\xff\xfe", false, ""},
      {"timestamp not UTF-8", "\x0a\x02\xc3\x28", false, ""},
      {"length past the end", "\x0a\x40" "2024", false, ""},
      {"truncated key", "\x0a", false, ""},
  };
  for (const auto& c : cases) {
    const auto timestamp = ParseSetTime(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(timestamp.has_value(), c.accepted) << c.name;
    if (timestamp) {
      EXPECT_EQ(*timestamp, c.timestamp) << c.name;
    }
  }
}

TEST(ClockMessages, MessagesBeyondTheReceiveBufferAreDropped) {
  // zmq_recv reports the whole length of a message it had to cut: such a message is never
  // read past the buffer.
  for (size_t app_length : {size_t{989}, size_t{990}}) {
    SetTime message;
    message.set_timestamp("T1:2:3");
    message.set_src_app(std::string(app_length, 'a'));
    const std::string bytes = message.SerializeAsString();
    // The 11 bytes are 8 for the timestamp (key, length, 6 characters) and 3 before src_app: its
    // key and a length that takes two bytes from 128 on.
    ASSERT_EQ(bytes.size(), app_length + 11);  // 1000 and 1001 bytes
    const auto timestamp = ParseSetTime(bytes.data(), bytes.size());
    EXPECT_EQ(timestamp.has_value(), bytes.size() <= ClockdServer::kReceiveBuffer) << bytes.size();
  }
}

}  // namespace
