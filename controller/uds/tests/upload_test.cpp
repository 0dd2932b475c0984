// The gearbox statistics upload against the test TCU: description, unlock, freeze, reads of up to
// 255 bytes into the file, release; the refusals; polling before and after.
#include <sys/stat.h>

#include <functional>

#include "uds/upload.h"
#include "uds_fixture.h"

namespace uds_test {
namespace {

// Runs the gearbox statistics upload against the test control unit and judges it by the result
// code, by the requests the peer logged and by the file left under CF2 in the fixture's directory.
// SetUp gives the peer 600 bytes to hand out, Run does one whole upload, and RequestsOf and
// Released search the log, which keeps growing until a test clears it. The upload state and the
// engine mode are globals that outlive a run: an upload that finds either one busy is refused, so
// tests that change them put them back.
class Upload : public UdsTest {
 protected:
  void SetUp() override {
    UdsTest::SetUp();
    ::mkdir((Dir() + "/CF2").c_str(), 0755);
    tcu.collective.resize(600);
    // Neighbouring bytes differ and the pattern repeats only after 256, so a block of 255 that is
    // read twice or stored at the wrong offset shows up in the file comparison.
    for (size_t i = 0; i < tcu.collective.size(); ++i) tcu.collective[i] = static_cast<uint8_t>(i * 31 + 7);
    tcu.LoadCollective();
  }
  uint32_t Run() { return raroda_upload_component(1, "gearbox_statistics", "CF2:\\gearb_stat.bin"); }
  std::vector<Bytes> RequestsOf(uint8_t sid) const {
    std::vector<Bytes> out;
    for (const auto& r : tcu.requests)
      if (r[0] == sid) out.push_back(r);
    return out;
  }
  // Compares the whole request, so the start of another routine, such as the freeze, does not
  // count as a release.
  bool Released() const {
    for (const auto& r : tcu.requests)
      if (r == Bytes{0x31, 0x01, 0xF0, 0x02}) return true;
    return false;
  }
};

TEST_F(Upload, SixHundredBytesIn255And255And90) {
  ASSERT_EQ(Run(), UDS_OK);
  const auto reads = RequestsOf(0x23);
  ASSERT_EQ(reads.size(), 3u);
  // 0x14 announces one length byte and four address bytes. The address moves on by what was read:
  // offsets 0, 255 (0xFF) and 510 (0x01FE), which leaves 600 - 510 = 90 for the last read.
  EXPECT_EQ(reads[0], (Bytes{0x23, 0x14, 0xFF, 0x00, 0x00, 0x00, 255}));
  EXPECT_EQ(reads[1], (Bytes{0x23, 0x14, 0xFF, 0x00, 0x00, 0xFF, 255}));
  EXPECT_EQ(reads[2], (Bytes{0x23, 0x14, 0xFF, 0x00, 0x01, 0xFE, 90}));
  EXPECT_EQ(ReadFile("CF2/gearb_stat.bin"), std::string(tcu.collective.begin(), tcu.collective.end()));
  EXPECT_TRUE(Released());
  EXPECT_FALSE(tcu.frozen);
  EXPECT_EQ(tcu.session, 3) << "extended session, unlocked";
  EXPECT_TRUE(tcu.unlocked);
  EXPECT_EQ(z_UploadMainState, UPLOAD_IDLE);
  EXPECT_EQ(diagEngine__GetDiagnosisEngineMode(), DIAG_IDLE);
}

TEST_F(Upload, Refusals) {
  struct Case {
    const char* name;
    std::function<void(TcuPeer&)> setup;
    uint32_t result;
    bool unlocks;   // the security access was asked for
    bool released;  // the release routine was sent
  };
  // Ordered by how far the upload gets. Faults in the description end it before the unlock, a
  // failed freeze ends it after the unlock with nothing to release, and a failed read comes after
  // the freeze, so the release must still be sent.
  const std::vector<Case> cases = {
      {"address outside the collective area", [](TcuPeer& t) { t.dids[0x2401] = {0x00, 0x10, 0x00, 0x00}; },
       UDS_ERR_TCU_RANGE, false, false},
      {"address + length past 0xFFFFFFFF",
       [](TcuPeer& t) {
         // 0xFFFFFF00 + 0x0100 is 0x100000000, which wraps to 0 in 32 bits; a range check on the
         // plain sum would let it through.
         t.dids[0x2401] = {0xFF, 0xFF, 0xFF, 0x00};
         t.dids[0x2402] = {0x01, 0x00};
       },
       UDS_ERR_TCU_RANGE, false, false},
      {"collective busy", [](TcuPeer& t) { t.dids[0x2403] = {1}; }, UDS_ERR_CONDITIONS, false, false},
      {"length answer too short", [](TcuPeer& t) { t.dids[0x2402] = {0x02}; }, UDS_ERR_NEGATIVE, false, false},
      {"address unknown", [](TcuPeer& t) { t.dids.erase(0x2401); }, UDS_ERR_NEGATIVE, false, false},
      {"freeze status 2", [](TcuPeer& t) { t.freeze_status = 2; }, UDS_ERR_TCU_RANGE, true, false},
      {"freeze refused", [](TcuPeer& t) { t.negative_routine[0xF001] = 0x22; }, UDS_ERR_CONDITIONS, true, false},
      {"memory read refused", [](TcuPeer& t) { t.negative[0x23] = 0x31; }, UDS_ERR_NEGATIVE, true, true},
      {"memory read silent", [](TcuPeer& t) { t.silent.insert(0x23); }, UDS_ERR_TIMEOUT, true, true},
      {"wrong-length reads without end", [](TcuPeer& t) { t.short_memory_reads = 100; }, UDS_ERR_NEGATIVE, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TcuPeer& t = tcu;
    t.requests.clear();
    // Brings back the identifiers that the case before may have changed or erased.
    t.LoadCollective();
    t.freeze_status = 3;
    t.negative.clear();
    t.negative_routine.clear();
    t.silent.clear();
    t.short_memory_reads = 0;
    udslib_init();
    diagEngine__SetCANLine(1);
    // Has to come after the restoring above, which would otherwise wipe out the fault being set
    // up.
    c.setup(t);
    rt().ArmWatchdog();
    EXPECT_EQ(Run(), c.result);
    EXPECT_EQ(!RequestsOf(0x27).empty(), c.unlocks);
    EXPECT_EQ(Released(), c.released);
    // A refusal must also end idle, or the next case would get UDS_ERR_BUSY instead of its own
    // result.
    EXPECT_EQ(z_UploadMainState, UPLOAD_IDLE);
    EXPECT_EQ(diagEngine__GetDiagnosisEngineMode(), DIAG_IDLE);
  }
}

TEST_F(Upload, WrongLengthReadsAreAskedAgainAFewTimes) {
  tcu.short_memory_reads = 3;
  ASSERT_EQ(Run(), UDS_OK);
  // Three wrong answers and the three good reads. Three repeats are still accepted; the fourth
  // wrong length below ends the upload.
  EXPECT_EQ(RequestsOf(0x23).size(), 6u);
  EXPECT_EQ(ReadFile("CF2/gearb_stat.bin"), std::string(tcu.collective.begin(), tcu.collective.end()));
  tcu.short_memory_reads = 4;
  EXPECT_EQ(Run(), UDS_ERR_NEGATIVE);
  // The first run left 600 bytes under this name, so an empty result shows that the second did not
  // keep the old content.
  EXPECT_EQ(ReadFile("CF2/gearb_stat.bin"), "") << "nothing was read this time: the file stays as written";
}

TEST_F(Upload, WaitsForPollingAndRestoresIt) {
  uint16_t speed = 0;
  iec_size_t type = 0;
  // High byte first: 0x07D0 is 2000, the speed expected at the end.
  tcu.dids[0x2101] = {0x07, 0xD0};
  ASSERT_EQ(raroda_diag_variable(1, "Engine Speed  ", &type, &speed), UDS_OK);
  ASSERT_EQ(raroda_diag_handler(1), UDS_OK);  // a read of the polling is on its way
  ASSERT_EQ(Run(), UDS_OK);
  EXPECT_EQ(diagEngine__GetDiagnosisEngineMode(), DIAG_DIAGNOSIS);
  // Waits at most 50 times 5 ms; speed starts at 0, so any other value means that the polled
  // answer has arrived.
  for (int i = 0; i < 50 && speed == 0; ++i) {
    rt().Wait(5);
    raroda_diag_handler(1);
  }
  EXPECT_EQ(speed, 2000) << "polling goes on after the upload";
  EXPECT_EQ(ReadFile("CF2/gearb_stat.bin").size(), 600u);
}

TEST_F(Upload, RefusedWhileProgrammingOrBusy) {
  diagEngine__SetDiagnosisEngineMode(DIAG_DOWNLOADING);
  EXPECT_EQ(Run(), UDS_ERR_BUSY);
  diagEngine__SetDiagnosisEngineMode(DIAG_IDLE);
  EXPECT_EQ(raroda_upload_component(1, "", nullptr), UDS_ERR_INV_PTR);
  // Set by hand to look like an upload under way. No upload runs that would clear it, so it is put
  // back below before the next call.
  z_UploadMainState = UPLOAD_DATA;
  EXPECT_EQ(Run(), UDS_ERR_BUSY);
  z_UploadMainState = UPLOAD_IDLE;
  // A path that climbs with ".." ends as a file error, and by then the log holds a release, so the
  // failed open does not leave the statistics frozen.
  EXPECT_EQ(raroda_upload_component(1, "", "CF2:\\..\\x.bin"), UDS_ERR_FILE_OPEN);
  EXPECT_TRUE(Released());
  EXPECT_TRUE(tcu.requests.empty() == false);
}

}  // namespace
}  // namespace uds_test
