// The key-device link through the root player: synchronisation, checksums, key derivation and
// what the dataflow side sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "immo_roots.h"

namespace immo_test {
namespace {

// Steps the module and the simulated key device together and checks what the module publishes from
// the link. Each cycle carries one byte each way, so 24 cycles carry one frame and run lengths are
// written as multiples of 24. The device's word is stored after the operator has run and is read
// in the next cycle, so the module sees it one cycle late. The index cases bypass the device and
// feed a frame of their own to the link call. Results are read from the namespace variables, the
// operator's outputs and the device's counters.
class Link : public ::testing::Test {
 protected:
  void SetUp() override {
    p.SetParameter("CXAntiTheftEnable", 1);
    p.SetRoot(root.Make());
  }
  // The player must come before the root: the root keeps a reference to it and is built from it.
  RootPlayer p;
  ImmoRoot root{p};
};

TEST_F(Link, AKeyIsSeenAfterAFrameAndTheDeviceTakesTheModulesFrames) {
  root.device.Insert(immo_testing::OperatorKey(4000123456u, 3, 77, 5));
  // The first cycle reads the initial index 24, so 24 cycles bring in at most 23 of the frame's 24
  // bytes.
  p.Run(24);
  EXPECT_EQ(Var("valid"), "0");  // the first frame is still on its way
  p.Run(3);
  EXPECT_EQ(Var("valid"), "1");
  EXPECT_EQ(Var("keyid"), "4000123456");
  EXPECT_EQ(Var("keypriority"), "3");
  p.Run(60);
  EXPECT_GE(root.device.frames_received, 1);
  EXPECT_EQ(root.device.frames_rejected, 0);
  // The unsigned serial number split for the display.
  EXPECT_EQ(root.op.serial_high, 4000);
  // 4000123456 is 4000 times 1000000 plus 123456. It lies above 2147483647, so a signed split
  // would come out wrong.
  EXPECT_EQ(root.op.serial_low, 123456);
}

// Index 24 is one past the frame's last index 23, so it marks a word that belongs to no frame.
TEST_F(Link, BeforeTheFirstFrameTheLinkRepeatsAnIndexTheDeviceIgnores) {
  p.Run(10);
  EXPECT_EQ(root.op.index_out, 24);
  EXPECT_EQ(root.op.byte_out, 0);
}

// Each fault is armed for 100 frames while 96 cycles carry only four, so no good frame can slip in
// and make the link valid.
TEST(LinkFaults, FaultyFramesAreInvalid) {
  struct Case {
    const char* name;
    void (*inject)(immo_testing::KeyDeviceSim&);
  } cases[] = {
      {"bad crc", [](immo_testing::KeyDeviceSim& d) { d.bad_crc = 100; }},
      {"crc 0", [](immo_testing::KeyDeviceSim& d) { d.crc_zero = 100; }},
      {"wrong key", [](immo_testing::KeyDeviceSim& d) { d.wrong_key = 100; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer q;
    q.SetParameter("CXAntiTheftEnable", 1);
    ImmoRoot r{q};
    q.SetRoot(r.Make());
    r.device.Insert(immo_testing::OperatorKey(5, 3, 77, 5));
    c.inject(r.device);
    q.Run(24 * 4);
    EXPECT_EQ(Var("valid"), "0");
    EXPECT_FALSE(r.op.connection.detected);
    EXPECT_EQ(immo_get_state(), IMMO_WAIT_DETECTED);
  }
}

// The device's bytes straight into the link call, a frame enciphered as the device does.
struct DirectFrame {
  // Builds the frame with the module's decryption key, since the module is the receiver. The CRC
  // is taken over the plain bytes and stored high byte first in bytes 22 and 23 before
  // enciphering, because the whole frame is enciphered afterwards.
  DirectFrame() {
    uint8_t enc[32], dec[32];
    immo_unwrap_master_keys(immo_DefaultKeySetting(), enc, dec);
    immo_derive_working_key(dec, kKeyChange, key);
    uint8_t p[IMMO_FRAME] = {};
    p[4] = IMMO_FLAG_DETECTED;
    p[10] = 42;
    const uint16_t crc = immo_frame_crc(p);
    p[22] = static_cast<uint8_t>(crc >> 8);
    p[23] = static_cast<uint8_t>(crc);
    immo_frame_encipher(p, key);
    std::memcpy(bytes, p, sizeof bytes);
  }
  // The outputs are dropped, as the tests read the result through the namespace. The index also
  // selects the byte, so it must stay within 0 to 23.
  void Call(int index) {
    int32_t i, b, sn, pr, kt;
    kcg_bool d, m, v;
    immo_base(index, bytes[index], &i, &b, &d, &m, &v, &sn, &pr, &kt);
  }
  uint8_t key[32];
  uint8_t bytes[IMMO_FRAME];
};

// A 0 arrives where 12 is expected. It is not taken as the start of a new frame, so the following
// 1 to 23 complete nothing, and only the next full run from 0 to 23 does.
TEST_F(Link, ASecondIndexZeroRestartsTheFrameAndOnlyTheNextZeroCompletesIt) {
  DirectFrame f;
  for (int k = 0; k <= 11; ++k) f.Call(k);
  f.Call(0);  // dropped: reception restarts expecting 0
  for (int k = 1; k <= 23; ++k) f.Call(k);
  EXPECT_EQ(Var("valid"), "0");
  for (int k = 0; k <= 23; ++k) f.Call(k);
  EXPECT_EQ(Var("valid"), "1");
}

TEST_F(Link, ASkippedOrRepeatedIndexLosesTheFrame) {
  DirectFrame f;
  struct Case { const char* name; std::vector<int> indices; } cases[] = {
      {"skipped", {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
      {"repeated", {0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the link so that the second case does not start from the reception the first one left
    // behind.
    immo_reset(1);
    for (int k : c.indices) f.Call(k);
    EXPECT_EQ(Var("valid"), "0");
  }
}

// With 30 cycles done, 30 % 24 is 6, so 18 more end on a frame boundary. The first of the next 48
// cycles still reads a new word and 47 read repeats, which is not yet a loss; two more cycles make
// 49 repeats and the data are invalid.
TEST_F(Link, LossAfterFortyEightUnexpectedCalls) {
  root.device.Insert(immo_testing::OperatorKey(5, 3, 77, 5));
  p.Run(30);
  ASSERT_EQ(Var("valid"), "1");
  // The device falls silent once its frame is through: its last index repeats.
  p.Run(24 - (30 % 24));
  root.device.silent = 1000;
  p.Run(48);
  EXPECT_EQ(Var("valid"), "1");
  p.Run(2);
  EXPECT_EQ(Var("valid"), "0");
  EXPECT_EQ(Var("keyreload"), "0");
}

// The match index 2 would otherwise count as matched, so this shows that the serial number alone
// decides.
TEST_F(Link, SerialAllOnesReportsNoSerialAndNotMatched) {
  immo_testing::Key k = immo_testing::OperatorKey(0xFFFFFFFFu, 3, 77, 5);
  k.match_index = 2;
  root.device.Insert(k);
  p.Run(30);
  EXPECT_EQ(Var("keyid"), "0");
  EXPECT_FALSE(root.op.connection.mem_matched);
}

TEST_F(Link, ANewKeyChangeValueDerivesNewKeysOnBothSides) {
  root.device.Insert(immo_testing::OperatorKey(5, 3, 77, 5));
  p.Run(24 * 3);
  ASSERT_EQ(Var("valid"), "1");
  p.rt().Operators().key_change = kKeyChange + 1;  // the module's side only: its frames no longer pass
  p.Run(24 * 3);
  EXPECT_EQ(Var("valid"), "0");
  root.device.SetKeyChange(kKeyChange + 1);
  p.Run(24 * 3);
  EXPECT_EQ(Var("valid"), "1");
  // Rejections from the time of differing keys stay in the counter, so only its growth from here
  // on counts.
  const int rejected = root.device.frames_rejected;  // the module's frames under the new keys pass again
  p.Run(24 * 3);
  EXPECT_EQ(root.device.frames_rejected, rejected);
}

// Every 32-bit window of the key material: the master keys, their wrapped form, the working keys.
std::vector<uint32_t> KeyWords() {
  const immo_key_setting_t* s = immo_DefaultKeySetting();
  uint8_t enc[32], dec[32], enc_work[32], dec_work[32];
  immo_unwrap_master_keys(s, enc, dec);
  immo_derive_working_key(enc, kKeyChange, enc_work);
  immo_derive_working_key(dec, kKeyChange, dec_work);
  std::vector<uint32_t> words;
  const uint8_t* const keys[] = {enc, dec, enc_work, dec_work, s->encryption_wrapped, s->decryption_wrapped};
  for (const uint8_t* key : keys) {
    // Each 32-byte array has 29 windows, at offsets 0 to 28, and each is stored in both byte
    // orders, because a leaked word could appear in either.
    for (int at = 0; at + 4 <= 32; ++at) {
      words.push_back(static_cast<uint32_t>(key[at]) << 24 | key[at + 1] << 16 | key[at + 2] << 8 | key[at + 3]);
      words.push_back(static_cast<uint32_t>(key[at + 3]) << 24 | key[at + 2] << 16 | key[at + 1] << 8 | key[at]);
    }
  }
  for (uint32_t w : s->unwrap) words.push_back(w);
  return words;
}

TEST_F(Link, NoKeyMaterialReachesTheRunTime) {
  const std::vector<uint32_t> words = KeyWords();
  auto leaks = [&words](uint32_t v) { return std::find(words.begin(), words.end(), v) != words.end(); };
  // Every call the module makes to the run-time, with the trace switch on.
  for (int slot : {2, 4, 8, 11, 12, 18, 114, 120, 121, 133, 135, 137}) {
    p.Watch(slot, "slot" + std::to_string(slot), [leaks](const ctl_host::Call& c) {
      for (const auto& a : c.args) {
        if (leaks(static_cast<uint32_t>(a.integer))) return std::string("LEAK");
        // Text can carry a key word at any offset, so each window is copied out rather than read
        // as an aligned word.
        for (size_t at = 0; at + 4 <= a.text.size(); ++at) {
          uint32_t w;
          std::memcpy(&w, a.text.data() + at, 4);
          if (leaks(w) || leaks(__builtin_bswap32(w))) return std::string("LEAK");
        }
      }
      return std::string("ok");
    });
  }
  // With the trace on, the trace messages pass through the check as well.
  Write("debug", IEC_BOOL, 1);
  p.rt().Operators().display_client = 7;
  root.device.Insert(immo_testing::OperatorKey(5, 3, 77, 5));
  p.Run(24 * 60);
  Write("debug", IEC_BOOL, 0);
  const std::string table = p.table().Print();
  EXPECT_EQ(table.find("LEAK"), std::string::npos);
  // Without this, watches that never fired would pass as free of leaks.
  EXPECT_NE(table.find("ok"), std::string::npos);
  for (const auto& put : p.rt().Messages().puts) {
    EXPECT_FALSE(leaks(put.value1) || leaks(put.value2)) << std::hex << put.code;
  }
  // Nor any variable of the namespace.
  for (const char* name : {"userid", "keyid", "keypriority", "keycount", "progress", "position", "errno", "keydata",
                           "job.count", "job.id", "cmd.count"}) {
    // A name that is not found gives \"?\", on which stoul throws, so a renamed variable fails the
    // test instead of being skipped.
    EXPECT_FALSE(leaks(static_cast<uint32_t>(std::stoul(Var(name))))) << name;
  }
}

}  // namespace
}  // namespace immo_test
