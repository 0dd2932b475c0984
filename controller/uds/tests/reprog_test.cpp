// The reprogramming engine against the test TCU: identification, the full programming sequence
// with its result bytes, the fit check, the boot-loader check, the piece size the TCU asks for,
// and what every failure leaves behind.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <functional>
#include <set>

#include "display_std_lib/command_runner.h"
#include "tcu_image.h"
#include "uds/reprog.h"
#include "uds_fixture.h"

namespace uds_test {
namespace {

using uds_testing::ImageBlocks;
using uds_testing::ImageIdentity;
using uds_testing::S3Text;
using uds_testing::TcuImage;

// Sets up a simulated TCU and an S-record file that are built from the same identity, so a
// download fits unless a test changes one of the two.
class Reprog : public UdsTest {
 protected:
  // The base class goes first, because the directory and the TCU used below belong to it. The
  // identity is loaded before the image is built so that both carry the same part numbers and
  // text.
  void SetUp() override {
    UdsTest::SetUp();
    // Notes the programming result the engine shows while the TCU takes each request.
    tcu.on_request = [this](const Bytes&) { seen_results.insert(z_FlashResult); };
    ::mkdir((Dir() + "/CF2").c_str(), 0755);
    watching.LoadIdentity(identity);
    // The image has two blocks, 0x400 bytes at 0x30000 and 2500 bytes at 0x40000. Both exceed one
    // transfer piece, so the piece counter and the change of block are exercised.
    image = TcuImage(identity, 0x30000, 0x400, 2500);
    uds_testing::WriteFile(Dir() + "/CF2/tcu.s37", S3Text(image));
  }
  void TearDown() override {
    // The reader's state is global and outlives a test, so it is reset here in case a test stopped
    // with the image still open.
    FileReader__Init();
    UdsTest::TearDown();
  }
  // The first byte of a request is its service, so this list shows the order of steps the engine
  // took.
  std::vector<uint8_t> Sids(size_t from = 0) const {
    std::vector<uint8_t> out;
    for (size_t i = from; i < watching.requests.size(); ++i) out.push_back(watching.requests[i][0]);
    return out;
  }
  size_t Count(uint8_t sid) const {
    size_t n = 0;
    for (const auto& r : watching.requests) n += r[0] == sid;
    return n;
  }
  uint32_t Download(uint8_t* flash_result) {
    // A whole download runs within this one call, so the watchdog is armed afresh for each.
    rt().ArmWatchdog();
    return raroda_download_component(1, "", "CF2:\\tcu.s37", flash_result);
  }
  bool FlashHoldsImage() const {
    for (const auto& [start, bytes] : image) {
      // The start address of a block serves directly as the index into the simulated flash.
      if (!std::equal(bytes.begin(), bytes.end(), watching.flash.begin() + start)) return false;
    }
    return true;
  }

  ImageIdentity identity;
  ImageBlocks image;
  // This is a second name for the fixture's tcu and not a copy. Faults set through it take effect
  // on the bus.
  TcuPeer& watching = tcu;
  // The result byte changes while a download runs, and its final value hides the stages before it.
  // The hook set in SetUp collects them.
  std::set<uint8_t> seen_results;
};

TEST_F(Reprog, IdentificationOfTheTcu) {
  // 9 is neither true nor false, so the check below proves that the call wrote the flag.
  uint8_t valid = 9;
  char hw[13], sw[13], dv[13], sv[13], bl[33], text[33];
  int32_t spare = 0;
  ASSERT_EQ(raroda_get_module_identification(1, &valid, hw, sw, dv, sv, bl, text, &spare), UDS_OK);
  EXPECT_EQ(valid, 1);
  EXPECT_STREQ(hw, "6029001234");
  EXPECT_STREQ(sw, "6029012345");
  EXPECT_STREQ(sv, "1234");
  EXPECT_STREQ(dv, "5678");
  EXPECT_STREQ(bl, "BL 04.11");
  EXPECT_STREQ(text, "ZF-TCU-EST-47 WHEEL LOADER");
  EXPECT_EQ(spare, 2) << "own number equal to the control-unit identification's: series TCU";
  EXPECT_EQ(diagEngine__GetDiagnosisEngineMode(), DIAG_IDLE);
  // Kept: a second call asks the TCU nothing.
  const size_t asked = watching.requests.size();
  ASSERT_EQ(raroda_get_module_identification(1, &valid, hw, sw, dv, sv, bl, text, &spare), UDS_OK);
  EXPECT_EQ(watching.requests.size(), asked);
}

TEST_F(Reprog, SparePartIndicationAndBoundedCopies) {
  struct Case {
    const char* own;
    int32_t spare;
    const char* hw;
  };
  // An own number without digits marks a spare part and leaves the control unit's hardware number
  // in place. "ZF6029009999" is reduced to its digits, which replace the hardware number and,
  // being different from 6029001234, also mark a spare part.
  for (const Case& c : {Case{"no digits here", 1, "6029001234"}, Case{"ZF6029009999", 1, "6029009999"}}) {
    SCOPED_TRACE(c.own);
    // Drops the identification kept from the case before. Without this the second case would be
    // answered with the data of the first.
    reprogEng__Init();
    watching.LoadIdentity(identity, c.own, std::string(60, 'B'));
    uint8_t valid = 0;
    char hw[13], bl[33];
    int32_t spare = 0;
    // Fields the caller does not want are passed as null and left out. The 60 characters of the
    // boot-loader text are cut to 32, which leaves room for the terminator in bl.
    ASSERT_EQ(raroda_get_module_identification(1, &valid, hw, nullptr, nullptr, nullptr, bl, nullptr, &spare), UDS_OK);
    EXPECT_EQ(spare, c.spare);
    EXPECT_STREQ(hw, c.hw);
    EXPECT_EQ(std::string(bl), std::string(32, 'B')) << "a long boot-loader answer is cut to its field";
  }
}

TEST_F(Reprog, ATcuWithOnlyItsBootLoaders) {
  // With 0xFEE6 gone but the block list at 0xFE94 still readable, the TCU counts as having just
  // its boot loaders. Once the list is gone too, the result is a plain read error.
  watching.dids.erase(0xFEE6);
  T_VERSION v{};
  EXPECT_EQ(reprogEng__GetTCUVersion(1, &v), UDS_ERR_BOOT_ONLY);
  watching.dids.erase(0xFE94);
  EXPECT_EQ(reprogEng__GetTCUVersion(1, &v), UDS_ERR_READ_DID);
  EXPECT_EQ(reprogEng__GetTCUVersion(1, nullptr), UDS_ERR_INV_PTR);
  EXPECT_EQ(z_MainState, REPROG_IDLE);
}

TEST_F(Reprog, FullProgrammingSequence) {
  uint8_t flash_result = 0;
  ASSERT_EQ(Download(&flash_result), UDS_OK);
  EXPECT_EQ(flash_result, FLASH_RESULT_PROGRAMMED);
  EXPECT_TRUE(FlashHoldsImage());
  EXPECT_TRUE(seen_results.count(FLASH_RESULT_STARTED));
  EXPECT_TRUE(seen_results.count(FLASH_RESULT_DOWNLOADING));
  // Identification, programming session, unlock, fingerprint, block list, erase, two blocks,
  // dependencies, extended session, reset, identification again.
  std::vector<uint8_t> expected = {0x22, 0x22, 0x22, 0x22, 0x10, 0x10, 0x27, 0x27, 0x2E, 0x22, 0x31, 0x34};
  // 1024 bytes go as 766 and 258.
  expected.insert(expected.end(), 2, 0x36);  // 0x400 bytes in pieces of 766
  expected.insert(expected.end(), {0x37, 0x34});
  // 2500 bytes are three pieces of 766, together 2298, and a last one of 202.
  expected.insert(expected.end(), 4, 0x36);  // 2500 bytes
  expected.insert(expected.end(), {0x37, 0x31, 0x10, 0x11, 0x22, 0x22, 0x22, 0x22});
  EXPECT_EQ(Sids(), expected);
  // The fingerprint is six characters filled up with zeros to 16 bytes.
  EXPECT_EQ(watching.dids.at(0xF184), (Bytes{'4', '8', '4', '5', '2', '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(watching.erased.size(), 1u);
  // A single erase comes before both downloads. The blocks are not erased one by one.
  EXPECT_EQ(watching.erased[0], (std::pair<uint32_t, uint32_t>{0x30000, 0x30000}));
  EXPECT_EQ(watching.downloads, (std::vector<std::pair<uint32_t, uint32_t>>{{0x30000, 0x400}, {0x40000, 2500}}));
  EXPECT_TRUE(watching.dependencies_checked);
  // The pause after the reset, on the simulated clock.
  size_t reset = 0;
  while (watching.requests[reset][0] != 0x11) ++reset;
  // The request after the reset is the first of the new identification. It must come at least 2 s
  // later, to give the TCU time to start.
  EXPECT_GE(watching.request_times[reset + 1] - watching.request_times[reset], 2000 * kMs);
  EXPECT_EQ(strReader.file, nullptr);
  EXPECT_EQ(z_MainState, REPROG_IDLE);
}

// The TCU's separation time holds between every two consecutive frames of a block, on the bus's
// clock, whatever the block size.
TEST_F(Reprog, EveryConsecutiveFrameWaitsTheTcusSeparationTime) {
  struct Case {
    uint8_t separation_ms;
    uint8_t block_size;
  };
  // Block size 0 lets a whole piece pass after one flow control. With 8 and 3 the sender has to
  // stop for further ones, which must not shorten the gap between frames.
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{1, 8}, Case{5, 3}}) {
    SCOPED_TRACE(::testing::Message() << "STmin " << int{c.separation_ms} << " ms, block size " << int{c.block_size});
    reprogEng__Init();
    watching.separation_time = c.separation_ms;
    watching.block_size = c.block_size;
    // Starting at the largest value lets the first measured gap replace it. If no gap were
    // measured the later minimum check would pass for nothing, and the count check guards against
    // that.
    watching.least_consecutive_gap_us = UINT64_MAX;
    watching.consecutive_gaps = 0;
    uint8_t flash_result = 0;
    ASSERT_EQ(Download(&flash_result), UDS_OK);
    EXPECT_TRUE(FlashHoldsImage());
    // The 3524 image bytes need about 500 consecutive frames, so more than 300 gaps shows that the
    // minimum was taken over a real transfer.
    EXPECT_GT(watching.consecutive_gaps, 300u);
    EXPECT_GE(watching.least_consecutive_gap_us, c.separation_ms * kMs);
  }
}

TEST_F(Reprog, TheTcuLowersThePieceSize) {
  // 0x0102 is 258. The first block of 1024 bytes then goes as three pieces of 258 and a rest of
  // 250.
  watching.max_block_length = 0x0102;
  uint8_t flash_result = 0;
  ASSERT_EQ(Download(&flash_result), UDS_OK);
  EXPECT_TRUE(FlashHoldsImage());
  // 258 data bytes a piece (the answer's length counted without service and counter).
  const std::vector<size_t> first_block = {258, 258, 258, 250};
  EXPECT_EQ(std::vector<size_t>(watching.piece_sizes.begin(), watching.piece_sizes.begin() + 4), first_block);
  for (size_t n : watching.piece_sizes) EXPECT_LE(n, 258u);
  // Lengths of 2 and 0 leave no room for useful pieces. The TCU states its length in the answer to
  // the download request, which follows the erase, so the result byte reports a failure after the
  // erase.
  for (uint16_t tiny : {2, 0}) {
    watching.max_block_length = tiny;
    EXPECT_EQ(Download(&flash_result), UDS_ERR_TCU_RANGE) << tiny;
    EXPECT_EQ(flash_result, FLASH_RESULT_FAILED_AFTER_ERASE);
  }
}

TEST_F(Reprog, AnImageThatDoesNotFitIsRefusedBeforeAnyRequest) {
  T_VERSION v{};
  // Reading the identification beforehand lets the fit check work from the kept copy. That makes
  // it possible to demand that the refused download sends no request at all.
  ASSERT_EQ(reprogEng__GetTCUVersion(1, &v), UDS_OK);
  ImageIdentity other = identity;
  other.ident_text = "ZF-TCU-OTHER";
  uds_testing::WriteFile(Dir() + "/CF2/other.s37", S3Text(TcuImage(other)));
  const size_t asked = watching.requests.size();
  uint8_t flash_result = 0;
  EXPECT_EQ(raroda_download_component(1, "", "CF2:\\other.s37", &flash_result), UDS_ERR_NOT_FITTING);
  // The result stays at STARTED because nothing has been erased.
  EXPECT_EQ(flash_result, FLASH_RESULT_STARTED);
  EXPECT_EQ(watching.requests.size(), asked) << "the TCU is asked nothing, not even for a session";
  EXPECT_EQ(strReader.file, nullptr);
  // A hardware part number of another TCU is refused too; without digits in 0xF1F6 any fits.
  ImageIdentity hardware = identity;
  hardware.hw_partnr = "ZF7777001234";
  uds_testing::WriteFile(Dir() + "/CF2/hw.s37", S3Text(TcuImage(hardware)));
  EXPECT_EQ(raroda_download_component(1, "", "CF2:\\hw.s37", &flash_result), UDS_ERR_NOT_FITTING);
  // The TCU's identity changes on the next line, and the kept one would still refuse the image.
  // After the reset of the engine the same file is accepted.
  reprogEng__Init();
  watching.LoadIdentity(identity, "none");
  EXPECT_EQ(raroda_download_component(1, "", "CF2:\\hw.s37", &flash_result), UDS_OK);
  EXPECT_EQ(flash_result, FLASH_RESULT_PROGRAMMED);
  EXPECT_EQ(raroda_download_component(1, "", nullptr, &flash_result), UDS_ERR_INV_PTR);
}

TEST_F(Reprog, BlockListWithoutTheSecondBootLoaderStopsBeforeTheErase) {
  // The second entry, at 0x1C000, is marked as not present. The list is read after the unlock and
  // before the erase, so the old program is still untouched at this point.
  watching.dids[0xFE94] = TcuPeer::BlockList({{0x10000, true}, {0x1C000, false}});
  uint8_t flash_result = 0;
  EXPECT_EQ(Download(&flash_result), UDS_ERR_BOOT_ONLY);
  EXPECT_EQ(flash_result, FLASH_RESULT_STARTED);
  EXPECT_TRUE(watching.erased.empty());
  EXPECT_EQ(Count(0x11), 1u) << "the error actions reset the TCU";
  // 100 bytes do not match the expected list length. This is an error of its own, whereas a list
  // that cannot be read at all just skips the check.
  watching.dids[0xFE94] = Bytes(100, 0);
  EXPECT_EQ(Download(&flash_result), UDS_ERR_TCU_RANGE) << "a list of another length";
  watching.dids.erase(0xFE94);
  EXPECT_EQ(Download(&flash_result), UDS_OK) << "a TCU without a list is not checked";
}

// Every failure: its result, the result byte, the reset, the image closed and a clean next run.
TEST_F(Reprog, FailuresAtEveryStep) {
  struct Case {
    const char* name;
    std::function<void(TcuPeer&)> fault;
    uint32_t result;
    uint8_t flash_result;
  };
  // The result byte depends on how far the run got. Faults up to and including a refused erase
  // leave STARTED, and later ones give FAILED_AFTER_ERASE. The reset in mid-download is set
  // relative to t.transfers because that count carries on from one case to the next.
  const std::vector<Case> cases = {
      {"programming session refused", [](TcuPeer& t) { t.negative[0x10] = 0x22; }, UDS_ERR_CONDITIONS,
       FLASH_RESULT_STARTED},
      {"fingerprint refused", [](TcuPeer& t) { t.negative[0x2E] = 0x31; }, UDS_ERR_NEGATIVE, FLASH_RESULT_STARTED},
      {"erase refused", [](TcuPeer& t) { t.negative_routine[0xFF00] = 0x22; }, UDS_ERR_CONDITIONS,
       FLASH_RESULT_STARTED},
      {"download silent", [](TcuPeer& t) { t.silent.insert(0x34); }, UDS_ERR_TIMEOUT,
       FLASH_RESULT_FAILED_AFTER_ERASE},
      {"reset mid-download", [](TcuPeer& t) { t.reset_after_transfers = t.transfers + 1; }, UDS_ERR_TIMEOUT,
       FLASH_RESULT_FAILED_AFTER_ERASE},
      {"transfer exit refused", [](TcuPeer& t) { t.negative[0x37] = 0x24; }, UDS_ERR_NEGATIVE,
       FLASH_RESULT_FAILED_AFTER_ERASE},
      {"dependencies not met", [](TcuPeer& t) { t.negative_routine[0xFF01] = 0x22; }, UDS_ERR_CONDITIONS,
       FLASH_RESULT_FAILED_AFTER_ERASE},
      {"identification after the reset lost", [](TcuPeer& t) { t.silent.insert(0x11); }, UDS_ERR_TIMEOUT,
       FLASH_RESULT_FAILED_AFTER_ERASE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    watching.negative.clear();
    watching.negative_routine.clear();
    watching.silent.clear();
    watching.reset_after_transfers = -1;
    T_VERSION v{};
    rt().ArmWatchdog();
    // The identification is read while the TCU still answers normally, so the fault set below
    // strikes the programming steps.
    ASSERT_EQ(reprogEng__GetTCUVersion(1, &v), UDS_OK);
    const size_t resets = static_cast<size_t>(watching.resets);
    c.fault(watching);
    uint8_t flash_result = 0;
    EXPECT_EQ(Download(&flash_result), c.result);
    EXPECT_EQ(flash_result, c.flash_result);
    // After a refusal the engine must have reset the TCU. After a time-out the reset may go
    // unanswered, so the count merely must not fall.
    EXPECT_GE(static_cast<size_t>(watching.resets), resets + (c.result == UDS_ERR_TIMEOUT ? 0u : 1u));
    EXPECT_EQ(Sids().back() == 0x11 || c.result == UDS_ERR_TIMEOUT, true);
    EXPECT_EQ(strReader.file, nullptr) << "the image is closed";
    EXPECT_EQ(z_MainState, REPROG_IDLE);
    EXPECT_EQ(diagEngine__GetDiagnosisEngineMode(), DIAG_IDLE);
    // The next run starts clean and programs the TCU.
    watching.negative.clear();
    watching.negative_routine.clear();
    watching.silent.clear();
    watching.reset_after_transfers = -1;
    ASSERT_EQ(Download(&flash_result), UDS_OK);
    EXPECT_EQ(flash_result, FLASH_RESULT_PROGRAMMED);
    EXPECT_TRUE(FlashHoldsImage());
  }
}

// The engine has two reasons to refuse: a programming run of its own and active diagnosis polling.
// Each is set by hand and cleared before the other is tried, so that a refusal has one cause.
TEST_F(Reprog, RefusedWhileBusyOrPolling) {
  uint8_t flash_result = 0;
  z_MainState = REPROG_PROGRAMMING;
  EXPECT_EQ(reprogEng__DownloadFile(1, "CF2:\\tcu.s37", &flash_result), UDS_ERR_BUSY);
  // The refused call leaves the programming result at STARTED.
  EXPECT_EQ(z_FlashResult, FLASH_RESULT_STARTED);
  T_VERSION v{};
  EXPECT_EQ(reprogEng__GetFileVersion("CF2:\\tcu.s37", &v), UDS_ERR_BUSY);
  z_MainState = REPROG_IDLE;
  diagEngine__SetDiagnosisEngineMode(DIAG_DIAGNOSIS);
  EXPECT_EQ(reprogEng__GetTCUVersion(1, &v), UDS_ERR_BUSY);
  EXPECT_EQ(Download(&flash_result), UDS_ERR_BUSY);
  diagEngine__SetDiagnosisEngineMode(DIAG_IDLE);
  EXPECT_EQ(reprogEng__GetFileVersion("CF2:\\tcu.s37", nullptr), UDS_ERR_INV_PTR);
  char hw[13], sw[13], dv[13], sv[13], text[33];
  // The identification of a file comes from the image alone and also closes it again, as the last
  // check shows.
  ASSERT_EQ(raroda_get_module_ident_file("CF2:\\tcu.s37", hw, sw, dv, sv, text), UDS_OK);
  EXPECT_STREQ(text, "ZF-TCU-EST-47 WHEEL LOADER");
  EXPECT_STREQ(sv, "1234");
  EXPECT_EQ(strReader.file, nullptr);
}

}  // namespace
}  // namespace uds_test

namespace uds_test {
namespace {

// tshark decodes the programming session from the bus capture: ISO-TP reassembles each request
// and answer and the UDS dissector finds every request the TCU took, each with its answer.
TEST_F(Reprog, TsharkDecodesTheSession) {
  const std::string pcap = Dir() + "/session.pcap";
  // The capture starts before the download so that the first identification request is in it. It
  // is stopped before tshark runs, which then reads a finished file.
  ASSERT_TRUE(bus().StartCapture(pcap));
  uint8_t flash_result = 0;
  ASSERT_EQ(Download(&flash_result), UDS_OK);
  bus().StopCapture();
  char ids[64];
  // This preference tells tshark which 29-bit identifiers carry ISO-TP. With two numbers of up to
  // ten digits the text stays below the 64 characters of ids.
  std::snprintf(ids, sizeof ids, "iso15765.can.extended_ids:%u,%u", uds_testing::kRequestId, uds_testing::kAnswerId);
  // The output holds one line per UDS message with its service and its reply flag, separated by a
  // tab. The run is limited to 60 s.
  const auto r = vemtic::Commands().Run({"tshark", "-r", pcap, "-o", ids, "-d", "iso15765.subdissector,uds", "-T",
                                         "fields", "-e", "uds.sid", "-e", "uds.reply", "-Y", "uds"},
                                        std::chrono::milliseconds(60000));
  ASSERT_TRUE(r.ok()) << r.output;
  std::vector<uint8_t> requests;
  size_t answers = 0;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) {
    unsigned sid = 0, reply = 0;
    // Both fields must be present for a line to count.
    if (std::sscanf(line.c_str(), "0x%x\t0x%x", &sid, &reply) != 2) continue;  // tshark's own remarks
    if (reply != 0) {
      ++answers;
    } else {
      requests.push_back(static_cast<uint8_t>(sid));
    }
  }
  // The order matters here as well as the content: tshark must see the same services in the same
  // sequence as the simulated TCU noted them.
  EXPECT_EQ(requests, Sids()) << r.output;
  EXPECT_EQ(answers, requests.size());
}

}  // namespace
}  // namespace uds_test
