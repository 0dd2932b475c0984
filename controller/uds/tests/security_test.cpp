// Security access: AES-128 against the published vectors and OpenSSL, the session and
// seed-and-key sequences against the transmission control unit, refusals and their back-off,
// and the provisioned key material.
#include <cstdio>
#include <random>

#include "display_std_lib/command_runner.h"
#include "uds_fixture.h"

namespace uds_test {
namespace {

// Takes two digits per byte, so "2b7e" gives 0x2b, 0x7e. An odd last digit is dropped without
// notice, and std::stoi throws when a pair does not begin with a hexadecimal digit.
Bytes Hex(const std::string& text) {
  Bytes b;
  for (size_t i = 0; i + 1 < text.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return b;
}

std::string HexText(const Bytes& b) {
  std::string s;
  // Two digits and the terminator that snprintf writes; a shorter buffer would cut the second
  // digit off.
  char two[3];
  for (uint8_t v : b) {
    std::snprintf(two, sizeof two, "%02x", v);
    s += two;
  }
  return s;
}

// A setting whose module key (secret XOR table) is the given AES key.
udslib_security_setting_t SettingForKey(const Bytes& key) {
  udslib_security_setting_t s = *udslib_DefaultSecuritySetting();
  // XOR undoes itself, so secret = key ^ table makes secret ^ table the key again: key 0x2b with
  // table byte 0x10 stores 0x3b, and 0x3b ^ 0x10 is 0x2b. The key must have at least 16 bytes.
  // Fields other than the secret keep their default values.
  for (int i = 0; i < 16; ++i) s.secret_block[i] = static_cast<uint8_t>(key[i] ^ s.table[i]);
  return s;
}

class Security : public UdsTest {
 protected:
  void SetUp() override {
    UdsTest::SetUp();
    // Also needed for the tests that call the security engine directly and do not go through
    // Activate.
    diagEngine__SetDiagnosisEngineMode(DIAG_DOWNLOADING);
  }
  // Runs one whole security change against the peer and hands back the engine's code unchanged.
  // The watchdog and the mode are set anew on each call, because tests call this several times
  // with the clock moved on in between.
  uint32_t Activate(int32_t level) {
    rt().ArmWatchdog();
    diagEngine__SetDiagnosisEngineMode(DIAG_DOWNLOADING);
    return diagEngine__ActivateSecurity(level);
  }
};

TEST(Aes, Fips197AppendixC1) {
  // AES-128 expands its key to 11 round keys of 16 bytes, one for the start and one for each of
  // the ten rounds: 176 bytes.
  uint8_t round_keys[176];
  const Bytes key = Hex("000102030405060708090a0b0c0d0e0f");
  const Bytes plain = Hex("00112233445566778899aabbccddeeff");
  CY_AESSetKey(key.data(), round_keys);
  uint8_t out[16];
  CY_AESEncrypt(round_keys, plain.data(), out);
  EXPECT_EQ(HexText(Bytes(out, out + 16)), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST_F(Security, CbcOfSp800_38aUnderAProvisionedKey) {
  const udslib_security_setting_t s = SettingForKey(Hex("2b7e151628aed2a6abf7158809cf4f3c"));
  udslib_SetSecuritySetting(&s);
  // The setting is installed before the init, so that the engine starts on this key and not on the
  // default one.
  secEngine__Init();
  const Bytes iv = Hex("000102030405060708090a0b0c0d0e0f");
  const Bytes plain = Hex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b"
      "417be66c3710");
  Bytes out(64);
  // The last argument counts 16-byte blocks, so 4 fills the 64 bytes of out. The 0 before it
  // selects the key.
  ASSERT_TRUE(SK_EncryptDataBlock(plain.data(), out.data(), iv.data(), 0, 4));
  // In CBC each cipher block feeds the next, so equality over all 64 bytes proves the chaining as
  // well as the cipher.
  EXPECT_EQ(HexText(out),
            "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e222295163ff1caa1681fac09"
            "120eca307586e1a7");
  // There is one key, so index 1 is refused; a count of zero blocks is refused too and not taken
  // as an empty success.
  EXPECT_FALSE(SK_EncryptDataBlock(plain.data(), out.data(), iv.data(), 1, 4));
  EXPECT_FALSE(SK_EncryptDataBlock(plain.data(), out.data(), iv.data(), 0, 0));
  EXPECT_EQ(SK_GetNumSecretKeys(), 1u);
  EXPECT_EQ(SK_GetLibInfo(), 0x02060012u);
}

TEST_F(Security, KeysOfRandomSeedsEqualOpenSslEncryption) {
  // A fixed start value gives the same 32 seeds on each run, so a failure can be repeated.
  std::mt19937 random(77u);
  Bytes seeds(16 * 32), keys;
  for (auto& b : seeds) b = static_cast<uint8_t>(random());
  for (size_t i = 0; i < seeds.size(); i += 16) {
    uint8_t key[16];
    ASSERT_TRUE(SK_CalculateKey(seeds.data() + i, key));
    // Keys are appended in the order of their seeds, so the buffer lines up with the output of a
    // single openssl run over the seeds file.
    keys.insert(keys.end(), key, key + 16);
  }
  const std::string in = Dir() + "/seeds.bin", out = Dir() + "/keys.bin";
  std::FILE* f = std::fopen(in.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(seeds.data(), 1, seeds.size(), f);
  std::fclose(f);
  // ECB encrypts each 16-byte block by itself, so one run over 512 bytes gives 32 independent
  // keys. Without -nopad openssl would append a padding block and the output would be 528 bytes
  // long.
  const auto result = vemtic::Commands().Run({"openssl", "enc", "-aes-128-ecb", "-nopad", "-K",
                                              HexText(uds_testing::DefaultModuleKey()), "-in", in, "-out", out},
                                             std::chrono::milliseconds(30000));
  ASSERT_TRUE(result.ok()) << result.output;
  // A file that cannot be opened gives an empty string and a short one a short string, so both
  // fail the comparison below.
  const std::string outside = [&] {
    std::FILE* g = std::fopen(out.c_str(), "rb");
    std::string s(keys.size(), '\0');
    const size_t n = g != nullptr ? std::fread(&s[0], 1, s.size(), g) : 0;
    if (g != nullptr) std::fclose(g);
    s.resize(n);
    return s;
  }();
  EXPECT_EQ(Bytes(outside.begin(), outside.end()), keys);
}

// Level 1 is reached by the session request alone; no seed is asked for, unlike levels 2 and 3
// below.
TEST_F(Security, LevelOneIsOneProgrammingSessionRequest) {
  ASSERT_EQ(Activate(1), UDS_OK);
  EXPECT_EQ(tcu.requests, (std::vector<Bytes>{{0x10, 0x02}}));
  EXPECT_TRUE(secEngine__IsSecuritySet(1));
  EXPECT_FALSE(secEngine__SecurityChangeInProgress());
  EXPECT_EQ(z_DiagEngState, DIAG_ENG_READY);
}

TEST_F(Security, LevelThreeUnlocksWithTheAesKeyOfTheSeed) {
  // Tracing has to be on before the change starts, or the frames searched for below would not be
  // in the file.
  raroda_set_trace_level(2, "trace.log");
  ASSERT_EQ(Activate(3), UDS_OK);
  ASSERT_EQ(tcu.requests.size(), 3u);
  EXPECT_EQ(tcu.requests[0], (Bytes{0x10, 0x03}));
  EXPECT_EQ(tcu.requests[1], (Bytes{0x27, 0x01}));
  // Two bytes of service and sub-function, then the 16-byte key.
  ASSERT_EQ(tcu.requests[2].size(), 18u);
  EXPECT_EQ(Bytes(tcu.requests[2].begin(), tcu.requests[2].begin() + 2), (Bytes{0x27, 0x02}));
  EXPECT_TRUE(tcu.unlocked) << "the seed's first byte is 0, its others are not: a key is still sent";
  EXPECT_TRUE(secEngine__IsSecuritySet(3));
  // Neither the seed nor the key reach the trace file: their frames show protocol byte and service.
  const std::string log = ReadFile("trace.log");
  // 10 12 opens a segmented transfer of 0x012 = 18 bytes, and the next byte is the service. The
  // frame starting with 21 carries on the transfer and holds nothing but key or seed bytes, so all
  // seven are masked.
  EXPECT_NE(log.find(",data: 10 12 27 ** ** ** ** ** "), std::string::npos);
  EXPECT_NE(log.find(",data: 21 ** ** ** ** ** ** ** "), std::string::npos);
  EXPECT_NE(log.find(",data: 10 12 67 ** ** ** ** ** "), std::string::npos);
  char key_bytes[32];
  // Index 2 is the first key byte, so 3 to 5 are the second to fourth. The first frame carries
  // payload bytes 0 to 5, so these three stand side by side in one frame and would show up
  // together if the masking failed.
  std::snprintf(key_bytes, sizeof key_bytes, " %2X %2X %2X", tcu.requests[2][3], tcu.requests[2][4], tcu.requests[2][5]);
  EXPECT_EQ(log.find(key_bytes), std::string::npos);
}

// An all-zero seed is the peer's way of saying that the level is already open. The sequence then
// ends after 27 01, with no key sent, and still counts as success.
TEST_F(Security, ZeroSeedMeansAlreadyUnlocked) {
  tcu.zero_seed = true;
  ASSERT_EQ(Activate(2), UDS_OK);
  EXPECT_EQ(tcu.requests, (std::vector<Bytes>{{0x10, 0x02}, {0x27, 0x01}}));
  EXPECT_TRUE(secEngine__IsSecuritySet(2));
}

TEST_F(Security, ShortSeedAnswerIsNotAnUnlock) {
  // Session answer first, then a seed answer without its seed.
  ASSERT_EQ(secEngine__ActivateSecurity(3), UDS_OK);
  // The last four bytes are the session's timing: 0x0032 is 50 ms, and 0x01F4 is 500 units of 10
  // ms, 5 s.
  T_TELEGRAM session = Telegram({0x50, 0x03, 0, 0x32, 1, 0xF4});
  // Requests and responses take turns; the call is made for its step in the sequence, and the
  // request itself is not wanted here.
  secEngine__ReturnRequest(nullptr);
  ASSERT_EQ(secEngine__TakeResponse(&session), UDS_OK);
  secEngine__ReturnRequest(nullptr);
  T_TELEGRAM seed = Telegram({0x67, 0x01});
  // Service and sub-function are right but no seed follows. Missing bytes must not pass for the
  // all-zero seed that means unlocked.
  EXPECT_EQ(secEngine__TakeResponse(&seed), UDS_ERR_SECURITY);
  EXPECT_FALSE(secEngine__IsSecuritySet(3));
  EXPECT_EQ(z_SecurityState, SEC_STATE_NONE);
}

TEST_F(Security, RefusedKeyResetsAndTheLevelWaitsOutItsBackOff) {
  tcu.module_key = Bytes(16, 0x11);  // the peer expects another key
  ASSERT_EQ(Activate(3), UDS_ERR_SECURITY);
  EXPECT_EQ(tcu.requests.size(), 3u);
  EXPECT_EQ(z_SecurityState, SEC_STATE_NONE);
  EXPECT_EQ(z_ActiveSecurity, 0);
  EXPECT_FALSE(secEngine__SecurityChangeInProgress());
  // Judge's event, then the engine's with the first bytes of request and answer; key bytes masked.
  const auto events = Events();
  // An assertion that stops the test, since the next lines index back from the end of the list.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], (std::vector<uint32_t>{UDS_ERR_NEGATIVE, 0x27, 0x35}));
  // Four bytes are packed first byte highest. The request would go on with key bytes after 27 02,
  // so zeros stand in their place; the answer 7F 27 35 fills its last place with zero.
  EXPECT_EQ(events.back(), (std::vector<uint32_t>{UDS_ERR_NEGATIVE, 0x27020000u, 0x7F273500u}));
  // No second key at once: refused without a frame for ten seconds.
  const size_t frames = Sent().size();
  EXPECT_EQ(Activate(3), UDS_ERR_SECURITY);
  EXPECT_EQ(Sent().size(), frames);
  rt().AdvanceMs(9000);
  EXPECT_EQ(Activate(3), UDS_ERR_SECURITY);
  EXPECT_EQ(Sent().size(), frames);
  EXPECT_EQ(Activate(1), UDS_OK) << "other levels are not held back";
  // 9000 + 1100 ms is past the ten seconds counted from the refused key. The refused call at nine
  // seconds must not have started the wait again, or this attempt would fail.
  rt().AdvanceMs(1100);
  tcu.module_key = uds_testing::DefaultModuleKey();
  EXPECT_EQ(Activate(3), UDS_OK);
  EXPECT_TRUE(tcu.unlocked);
}

TEST_F(Security, RequiredTimeDelayIsHonoured) {
  tcu.attempts = tcu.max_attempts;  // the peer locks requests for seeds out
  ASSERT_EQ(Activate(3), UDS_ERR_SECURITY);
  EXPECT_EQ(tcu.requests.back(), (Bytes{0x27, 0x01}));
  const size_t requests = tcu.requests.size();
  // From here the peer would hand out a seed again, so the next refusal comes from the engine's
  // own wait, as the unchanged request count proves.
  tcu.attempts = 0;
  EXPECT_EQ(Activate(3), UDS_ERR_SECURITY);
  EXPECT_EQ(tcu.requests.size(), requests);
  rt().AdvanceMs(10001);
  EXPECT_EQ(Activate(3), UDS_OK);
}

TEST_F(Security, SessionRefusalEndsTheChange) {
  tcu.negative[0x10] = 0x22;
  EXPECT_EQ(Activate(1), UDS_ERR_CONDITIONS);
  EXPECT_FALSE(secEngine__SecurityChangeInProgress());
  EXPECT_EQ(Events().back(), (std::vector<uint32_t>{UDS_ERR_CONDITIONS, 0x10020000u, 0x7F102200u}));
  // The refusal code decides the result: 0x22 is reported as conditions, 0x12 as a plain negative
  // answer. That the second attempt gets an answer at all shows that a refused session starts no
  // wait.
  tcu.negative[0x10] = 0x12;
  EXPECT_EQ(Activate(1), UDS_ERR_NEGATIVE);
}

TEST_F(Security, UnknownLevelAndActiveLevel) {
  EXPECT_EQ(Activate(7), UDS_ERR_SECURITY);
  EXPECT_EQ(Events().back(), (std::vector<uint32_t>{UDS_ERR_SECURITY, 7, 0}));
  EXPECT_TRUE(tcu.requests.empty());
  ASSERT_EQ(Activate(4), UDS_OK);
  const size_t frames = Sent().size();
  EXPECT_EQ(Activate(4), UDS_OK);
  EXPECT_EQ(Sent().size(), frames) << "the active level sends nothing";
  // Puts the engine into a step of the sequence by hand, without a change having been started.
  // Both entry points must refuse this, while the idle state set below answers busy.
  z_SecurityState = SEC_STATE_4;
  EXPECT_EQ(secEngine__ReturnRequest(nullptr), UDS_ERR_SECURITY);
  EXPECT_EQ(secEngine__TakeResponse(&strResponse), UDS_ERR_SECURITY);
  z_SecurityState = SEC_STATE_NONE;
  EXPECT_EQ(secEngine__ReturnRequest(nullptr), UDS_ERR_BUSY);
}

TEST_F(Security, ProvisionedMaterialIsCheckedAtStartAndMayBringItsOwnComputation) {
  udslib_security_setting_t s = *udslib_DefaultSecuritySetting();
  // Two separate faults, a flipped bit in the check block and an empty secret. The init must
  // report both and not stop at the first; the event values are -2 and -1 as unsigned 32-bit
  // numbers.
  s.check_block[0] ^= 1;
  std::memset(s.secret_block, 0, sizeof s.secret_block);
  udslib_SetSecuritySetting(&s);
  rt().Messages().puts.clear();
  secEngine__Init();
  EXPECT_EQ(Events(), (std::vector<std::vector<uint32_t>>{{UDS_ERR_SECURITY, 0xFFFFFFFEu, 0},
                                                          {UDS_ERR_SECURITY, 0xFFFFFFFFu, 0}}));
  uint8_t seed[16] = {1}, key[16];
  EXPECT_FALSE(SK_CalculateKey(seed, key)) << "no secret: no key";

  // Starts again from the default, which drops both faults.
  s = *udslib_DefaultSecuritySetting();
  // A lambda without captures converts to the plain function pointer the setting holds, so its
  // state has to come through context. A non-zero return means that a key was made.
  s.compute = [](const uint8_t in[16], uint8_t out[16], uint8_t index, void* context) -> int32_t {
    for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(in[i] ^ *static_cast<uint8_t*>(context));
    return index == 0;
  };
  // The callback reads this variable through the pointer on each call, so it has to stay in scope
  // while keys are computed.
  uint8_t mask = 0x5A;
  s.context = &mask;
  udslib_SetSecuritySetting(&s);
  secEngine__Init();
  ASSERT_TRUE(SK_CalculateKeyIdx(seed, key, 0));
  // 0x01 ^ 0x5A is 0x5B, and the zero bytes of the seed give 0x5A.
  EXPECT_EQ(key[0], 0x5B);
  EXPECT_EQ(key[1], 0x5A);
  EXPECT_FALSE(SK_CalculateKeyIdx(seed, key, 1));
}

}  // namespace
}  // namespace uds_test
