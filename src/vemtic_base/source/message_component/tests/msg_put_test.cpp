/*
 * Checks the records that the msg_put functions place on a message queue, and the encoding those
 * records use. The MsgPut fixture plays the receiving end: a test opens the queue, calls a sender,
 * then takes the record back as raw bytes or decoded fields. The sending end is state shared by
 * the whole process, so it is closed around each test and must be initialised before a put can
 * succeed. The MsgRecord tests call the encoder and decoder directly on byte arrays, without a
 * queue.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display_osal/display_osal.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "message_component/msg_put.h"
#include "vemtic_test/temp_root.h"

namespace {

constexpr std::time_t kNow = 1700000000;

class MsgPut : public testing::Test {
 protected:
  // Closing first clears any sending end left open earlier in the process, so a test starts with
  // own address 0. The manual clock stands at kNow, which makes the timestamps exact.
  MsgPut() : clock_(0, kNow), use_clock_(clock_) { msg_put_close(); }
  ~MsgPut() override {
    msg_put_close();
    // Removing the name lets the next test create the queue with other sizes; an existing queue
    // would keep its old ones.
    msgQUnlink(MSG_PUT_QUEUE);
  }
  // Opens the store's end of the queue first, with the given sizes (whoever creates the queue
  // fixes them), then lets the program open its end.
  void Open(int msgs = 8, int size = MSG_RECORD_SIZE) {
    store_ = msgQCreate(MSG_PUT_QUEUE, msgs, size, 0);
    ASSERT_NE(store_, 0);
    msg_put_init(MSG_OWN_TYPE, MSG_OWN_ID);
  }
  std::vector<uint8_t> Take() {
    std::vector<uint8_t> bytes(MSG_RECORD_SIZE);
    int n = msgQReceive(store_, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    // A failed receive gives a negative count and becomes an empty vector, so callers see size 0
    // rather than a buffer of zeros.
    bytes.resize(n < 0 ? 0 : n);
    return bytes;
  }
  msg_record_t TakeRecord() {
    auto bytes = Take();
    msg_record_t r;
    // The 0xEE fill makes a field that decoding leaves unwritten stand out, where zero could pass
    // for a real value.
    std::memset(&r, 0xEE, sizeof r);
    EXPECT_EQ(msg_record_decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &r), 1);
    return r;
  }

  vemtic::test::TempRoot root_;
  vemtic::ManualClock clock_;
  // Built from clock_, so it must be declared after it: members are constructed in this order and
  // destroyed in reverse.
  vemtic::ScopedClock use_clock_;
  mqd_t store_ = 0;
};

TEST_F(MsgPut, InitCreatesTheQueueForOneHundredRecords) {
  msg_put_init(3, 19);
  // Type 3 lands in the top hex digit and id 19 (0x13) in the low bits, giving 0x30000013.
  EXPECT_EQ(msg_put_own_address(), 0x30000013u);
  // The queue already exists, so the sizes 1 and 1 have no effect and mq_getattr reports what
  // msg_put_init chose.
  mqd_t q = msgQCreate(MSG_PUT_QUEUE, 1, 1, 0);
  ASSERT_NE(q, 0);
  mq_attr attr{};
  ASSERT_EQ(mq_getattr(q, &attr), 0);
  EXPECT_EQ(attr.mq_maxmsg, MSG_PUT_QUEUE_MSGS);
  EXPECT_EQ(attr.mq_msgsize, MSG_RECORD_SIZE);
  mq_close(q);
  // The own address is set once.
  msg_put_init(1, 1);
  EXPECT_EQ(msg_put_own_address(), 0x30000013u);
}

TEST_F(MsgPut, InfoRecordIsByteExact) {
  Open();
  ASSERT_EQ(msg_put_info(0x4300001e, 0xA000, 0, 1, 2), 0);
  auto bytes = Take();
  ASSERT_EQ(bytes.size(), 1032u);
  std::vector<uint8_t> expected(1032, 0);
  const uint64_t stamp = static_cast<uint64_t>(kNow) * 1000000u;
  // The timestamp is in microseconds, lowest byte first.
  for (int i = 0; i < 8; ++i) expected[i] = static_cast<uint8_t>(stamp >> (8 * i));
  // The header fields start at offset 12, and bytes 8 to 11 stay zero. The flags 0x4300A000 join
  // the top byte of the code, 0x43, with the 0xA000 argument.
  const uint8_t header[] = {/* flags */ 0x00, 0xA0, 0x00, 0x43, /* code */ 0x1e, 0x00, 0x00, 0x43,
                            /* sender */ 0x13, 0x00, 0x00, 0x30, /* length */ 10, 0};
  std::memcpy(expected.data() + 12, header, sizeof header);
  // Each number is an item of five bytes, a 0 tag and the value lowest byte first, so 1 and 2 take
  // 10 bytes.
  const uint8_t data[] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
  std::memcpy(expected.data() + 32, data, sizeof data);
  EXPECT_EQ(bytes, expected);
}

TEST_F(MsgPut, SmallMessageQueueTakesShortenedRecords) {
  Open(4, 48);
  ASSERT_EQ(msg_put_info(0x4300001e, 0xA000, 0, 1, 2), 0);
  auto bytes = Take();
  ASSERT_EQ(bytes.size(), 42u);
  msg_record_t r;
  ASSERT_EQ(msg_record_decode(bytes.data(), 42, &r), 1);
  EXPECT_EQ(r.code, 0x4300001eu);
  EXPECT_EQ(r.data_length, 10);

  // The text needs a tag, 20 characters and a terminator, so the record would be 32 + 22 = 54
  // bytes, over the 48 allowed. It is refused whole, not cut.
  EXPECT_EQ(msg_put_string(0x46000001, 0x40000000, 0x06000000, 0x4000, 0, "abcdefghijklmnopqrst"), -1);
  EXPECT_EQ(msgQNumMsgs(store_), 0);
  EXPECT_EQ(msg_put(0x46000002, 0x4000, 0), 0) << "a record without data fits";
  EXPECT_EQ(Take().size(), 32u);
}

TEST_F(MsgPut, VariantsFillFlagsSenderAndItems) {
  Open();
  struct Case {
    const char* name;
    std::function<int()> send;
    // Arguments are masked before they are combined: 0x12345678, 0x4000 and 0x1FF give 0x120040FF,
    // keeping the code's top byte and the last argument's low byte. The group variants take the
    // top byte from their two group arguments instead, one hex digit from each.
    uint32_t flags;
    uint32_t sender;
    // Numbers and floats carry tag 0 and text carries tag 2 with a terminator; msg_put_data and
    // msg_put_ext copy their bytes untagged. The float 1.5 is 0x3FC00000, stored as 00 00 C0 3F.
    std::vector<uint8_t> data;
  } cases[] = {
      {"msg_put", [] { return msg_put(0x4700000F, 0x8000, 0); }, 0x47008000, 0x30000013, {}},
      {"msg_put flags byte", [] { return msg_put(0x12345678, 0x4000, 0x1FF); }, 0x120040FF, 0x30000013, {}},
      {"msg_put_info_alt", [] { return msg_put_info_alt(0x45000003, 0x4000, 2, 0xAABBCCDD, 7); }, 0x45004002,
       0x30000013, {0, 0xDD, 0xCC, 0xBB, 0xAA, 0, 7, 0, 0, 0}},
      {"msg_put_group", [] { return msg_put_group(0x4300001e, 0x80000000, 0x05000000, 0xA000, 0); }, 0x8500A000,
       0x30000013, {}},
      {"msg_put_group_info", [] { return msg_put_group_info(0x4300001e, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFF, 0, 3, 4); },
       0x7F00F000, 0x30000013, {0, 3, 0, 0, 0, 0, 4, 0, 0, 0}},
      {"msg_put_string", [] { return msg_put_string(1, 0x40000000, 0x0B000000, 0x4000, 0, "ab"); }, 0x4B004000,
       0x30000013, {2, 'a', 'b', 0}},
      {"msg_put_string2", [] { return msg_put_string2(1, 0x40000000, 0x0B000000, 0x4000, 0, "x", ""); }, 0x4B004000,
       0x30000013, {2, 'x', 0, 2, 0}},
      {"msg_put_string_float", [] { return msg_put_string_float(1, 0x40000000, 0, 0x4000, 0, "v", 1.5f); },
       0x40004000, 0x30000013, {2, 'v', 0, 0, 0x00, 0x00, 0xC0, 0x3F}},
      {"msg_put_data", [] {
         const uint8_t raw[] = {9, 8, 7};
         return msg_put_data(5, 0x40000000, 0x0C000000, 0x8000, 0, 3, raw);
       },
       0x4C008000, 0x30000013, {9, 8, 7}},
      {"msg_put_ext", [] {
         const uint8_t raw[] = {1};
         return msg_put_ext(5, 0x10000000, 0x01000000, 0x4000, 0, 0x22050010, 1, raw);
       },
       0x11004000, 0x22050010, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.send(), 0);
    // Taking the record empties the queue again, so the next case reads its own record.
    msg_record_t r = TakeRecord();
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.sender, c.sender);
    EXPECT_EQ(r.timestamp_us, static_cast<uint64_t>(kNow) * 1000000u);
    ASSERT_EQ(r.data_length, c.data.size());
    EXPECT_EQ(std::vector<uint8_t>(r.data, r.data + r.data_length), c.data);
  }
}

TEST_F(MsgPut, ItemsThatDoNotFitAreLeftOut) {
  Open();
  // The first text takes 1 + 990 + 1 = 992 bytes and the second would make 997. That is left out
  // although msg_put_ext accepts 1000 raw bytes, so text items stop short of the full data area.
  std::string long_text(990, 'L');
  ASSERT_EQ(msg_put_string2(1, 0, 0, 0x4000, 0, long_text.c_str(), "abc"), 0);
  msg_record_t r = TakeRecord();
  EXPECT_EQ(r.data_length, 992) << "only the first text fits";

  std::string too_long(995, 'x');
  // A text that is too long, or null, drops only the item: the put still returns 0 and sends a
  // record without data.
  ASSERT_EQ(msg_put_string(1, 0, 0, 0x4000, 0, too_long.c_str()), 0);
  EXPECT_EQ(TakeRecord().data_length, 0);
  ASSERT_EQ(msg_put_string(1, 0, 0, 0x4000, 0, nullptr), 0);
  EXPECT_EQ(TakeRecord().data_length, 0);
}

TEST_F(MsgPut, OversizeAndMissingDataAreRefused) {
  Open();
  std::vector<uint8_t> data(1001, 0x5A);
  EXPECT_EQ(msg_put_ext(1, 0, 0, 0x4000, 0, 0, 1001, data.data()), -1);
  EXPECT_EQ(msg_put_ext(1, 0, 0, 0x4000, 0, 0, 70000, data.data()), -1);
  EXPECT_EQ(msg_put_data(1, 0, 0, 0x4000, 0, 4, nullptr), -1);
  EXPECT_EQ(msgQNumMsgs(store_), 0);
  ASSERT_EQ(msg_put_ext(1, 0, 0, 0x4000, 0, 0, 1000, data.data()), 0);
  auto bytes = Take();
  ASSERT_EQ(bytes.size(), 1032u);
  // The length 1000 is 0x03E8, stored low byte first; the last data byte sits at 32 + 1000 - 1 =
  // 1031.
  EXPECT_EQ(bytes[24], 0xE8);
  EXPECT_EQ(bytes[25], 0x03);
  EXPECT_EQ(bytes[1031], 0x5A);
}

TEST_F(MsgPut, FullQueueFailsWithoutWaiting) {
  Open(2);
  EXPECT_EQ(msg_put(1, 0x4000, 0), 0);
  EXPECT_EQ(msg_put(2, 0x4000, 0), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(msg_put_info(3, 0x4000, 0, 1, 2), -1);
  // A full queue fails the put rather than waiting for room (which never comes here); the
  // bound tells the two apart however loaded the machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  // The refused third put must leave the two waiting records intact and in order.
  EXPECT_EQ(TakeRecord().code, 1u);
  EXPECT_EQ(TakeRecord().code, 2u);
}

TEST_F(MsgPut, NothingIsSentBeforeInit) {
  // Only the receiving end is opened here, which shows that an existing queue is not enough
  // without msg_put_init.
  store_ = msgQCreate(MSG_PUT_QUEUE, 4, MSG_RECORD_SIZE, 0);
  ASSERT_NE(store_, 0);
  EXPECT_EQ(msg_put_own_address(), 0u);
  EXPECT_EQ(msg_put_info(0x4300001e, 0xA000, 0, 1, 2), -1);
  EXPECT_EQ(msg_put_ext(1, 0, 0, 0, 0, 0, 0, nullptr), -1);
  EXPECT_EQ(msgQNumMsgs(store_), 0);
}

TEST_F(MsgPut, AFailedOpenIsReportedAndTriedAgain) {
  // A queue name the system refuses.
  vemtic::settings::SetQueuePrefix("no/such/");
  vemtic::log::Capture capture;
  testing::internal::CaptureStdout();
  EXPECT_EQ(msg_put_init(3, 19), -1);
  // Nothing on the console: the fault is a log record with the queue and the reason.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(capture.Contains(vemtic::log::Severity::error, "ERROR MSQ OPEN : 0"));
  EXPECT_TRUE(capture.Contains(vemtic::log::Severity::error, "cannot make the POSIX queue \"/no/such/msg_put_queue\""));
  EXPECT_EQ(msg_put(1, 0x4000, 0), -1);
  // A usable prefix must be back before Open, which creates the queue under it and calls
  // msg_put_init again. The earlier failure must not stop this second attempt.
  vemtic::settings::SetQueuePrefix(root_.queue_prefix());
  Open();
  EXPECT_EQ(msg_put(1, 0x4000, 0), 0);
  EXPECT_EQ(TakeRecord().sender, 0x30000013u);
}

TEST(MsgRecord, DecodeRefusesShortOrInconsistentBytes) {
  uint8_t bytes[MSG_RECORD_SIZE] = {};
  msg_record_t r;
  EXPECT_EQ(msg_record_decode(bytes, 31, &r), 0);
  EXPECT_EQ(msg_record_decode(nullptr, 32, &r), 0);
  EXPECT_EQ(msg_record_decode(bytes, 32, nullptr), 0);
  // A zeroed header is valid: it declares no data, so its 32 bytes are a complete record.
  EXPECT_EQ(msg_record_decode(bytes, 32, &r), 1);
  bytes[24] = 10;
  // With a declared length of 10 the record needs 32 + 10 = 42 bytes, so 41 is one short.
  EXPECT_EQ(msg_record_decode(bytes, 41, &r), 0);
  EXPECT_EQ(msg_record_decode(bytes, 42, &r), 1);
  bytes[24] = 0xE9;  // 1001
  bytes[25] = 0x03;
  // The declared length alone causes the refusal, as 1001 exceeds the 1000 data bytes a record can
  // hold.
  EXPECT_EQ(msg_record_decode(bytes, MSG_RECORD_SIZE, &r), 0);
  EXPECT_EQ(msg_record_encode(nullptr, bytes), 0u);
}

TEST(MsgRecord, EncodeAndDecodeAgree) {
  msg_record_t in;
  // The final memcmp covers the whole struct, including padding and unused data, so the input
  // starts zeroed. Since out is not initialised, the comparison also needs decoding to clear what
  // the 35 bytes do not supply.
  std::memset(&in, 0, sizeof in);
  in.timestamp_us = 0x0102030405060708ull;
  in.flags = 0x4300A001;
  in.code = 0x4300001e;
  in.sender = 0x30000013;
  in.data_length = 3;
  in.data[0] = 1;
  in.data[1] = 2;
  in.data[2] = 3;
  uint8_t bytes[MSG_RECORD_SIZE];
  ASSERT_EQ(msg_record_encode(&in, bytes), 35u);
  EXPECT_EQ(bytes[0], 0x08);
  EXPECT_EQ(bytes[7], 0x01);
  msg_record_t out;
  ASSERT_EQ(msg_record_decode(bytes, 35, &out), 1);
  EXPECT_EQ(0, std::memcmp(&in, &out, sizeof in));
}

}  // namespace
