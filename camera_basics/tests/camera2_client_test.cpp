// The generation-2 camera client against the fake camera in its generation-2 mode: the value
// ranges (compared unsigned), the adaptive JPEG control, the contrast without automatic mode,
// and the 33 reads of a settings refresh with the failure rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera_basics/qtx_camera2.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "fake_camera/fake_camera.h"
#include "vemtic_test/temp_root.h"

namespace {

using fakecam::Fault;
using fakecam::FakeCamera;
using vemtic::log::Capture;
using vemtic::log::Severity;

using fakecam::ReadFrame;
using fakecam::SetFrame;

// Members are built in the order they are declared: the clock before the object that installs it,
// the camera before the client that needs its address and port. Destruction runs backwards, so the
// client goes before its camera. The constructor body runs last, which means the camera changes to
// generation 2 when the client already exists but before a test sends its first command.
class Camera2Test : public ::testing::Test {
 protected:
  Camera2Test() { camera_.UseGeneration2(); }
  // Hands over the recorded frames and empties the record, so each call returns just what was sent
  // since the previous one.
  std::vector<std::string> TakeFrames() {
    std::vector<std::string> frames = camera_.Frames();
    camera_.ClearFrames();
    return frames;
  }

  vemtic::test::TempRoot root_;
  vemtic::ManualClock clock_{1'000'000'000};
  vemtic::ScopedClock scoped_{clock_};
  FakeCamera camera_{"127.0.0.76"};
  QTXCamera2 client_{camera_.address(), camera_.port()};
};

TEST_F(Camera2Test, RangesOfTheGeneration2Camera) {
  using Setter = bool (QTXCamera3::*)(int, bool);
  // A row with a command expects success and exactly that frame; a row with nullptr expects a
  // refusal, and then what holds the end of the warning text.
  struct Case {
    Setter set;
    int value;
    const char* command;  // nullptr: refused
    const char* what;
  };
  // The refused values sit on different sides of the rules. For the ROI width, 8 breaks the step
  // of 16, while 656 is 41 times 16 and fails only for being above 640. Likewise -16 fits the
  // step, but read as unsigned it is 4294967280 and lands above the maximum. For the ROI height, 4
  // breaks the step of 8 and 488, 61 times 8, exceeds 480.
  const Case cases[] = {
      {&QTXCamera3::setImageWidth, 320, "PICTURE_SIZE_X", ""},
      {&QTXCamera3::setImageWidth, 640, "PICTURE_SIZE_X", ""},
      {&QTXCamera3::setImageWidth, 480, nullptr, "image width!"},
      {&QTXCamera3::setImageHeight, 240, "PICTURE_SIZE_Y", ""},
      {&QTXCamera3::setImageHeight, 480, "PICTURE_SIZE_Y", ""},
      {&QTXCamera3::setImageHeight, 640, nullptr, "image height!"},
      {&QTXCamera3::setROIWidth, 0, "PICTURE_ROI_SIZE_X", ""},
      {&QTXCamera3::setROIWidth, 16, "PICTURE_ROI_SIZE_X", ""},
      {&QTXCamera3::setROIWidth, 640, "PICTURE_ROI_SIZE_X", ""},
      {&QTXCamera3::setROIWidth, 8, nullptr, "ROI width!"},
      {&QTXCamera3::setROIWidth, 648, nullptr, "ROI width!"},
      {&QTXCamera3::setROIWidth, 656, nullptr, "ROI width!"},
      {&QTXCamera3::setROIWidth, -16, nullptr, "ROI width!"},
      {&QTXCamera3::setROIHeight, 0, "PICTURE_ROI_SIZE_Y", ""},
      {&QTXCamera3::setROIHeight, 8, "PICTURE_ROI_SIZE_Y", ""},
      {&QTXCamera3::setROIHeight, 480, "PICTURE_ROI_SIZE_Y", ""},
      {&QTXCamera3::setROIHeight, 4, nullptr, "ROI height!"},
      {&QTXCamera3::setROIHeight, 488, nullptr, "ROI height!"},
      {&QTXCamera3::setROIxPos, -1, nullptr, "ROI x start position!"},
      {&QTXCamera3::setImageContrast, -1, nullptr, "image contrast!"},
      {&QTXCamera3::setImageQuality, -1, nullptr, "image quality!"},
      {&QTXCamera3::setTCPport, 0, nullptr, "TCP port!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command ? c.command : c.what) + " " + std::to_string(c.value));
    Capture log;
    QTXCamera3& base = client_;  // the server and the command line call through the base
    EXPECT_EQ((base.*c.set)(c.value, true), c.command != nullptr);
    const std::vector<std::string> frames = TakeFrames();
    if (c.command) {
      // Comparing the whole list also shows that a forced set sends one frame only, with no read
      // before it.
      EXPECT_EQ(frames, std::vector<std::string>{SetFrame(c.command, std::to_string(c.value))});
    } else {
      // The range check comes before the exchange, so a refused value never reaches the camera.
      EXPECT_TRUE(frames.empty());
      EXPECT_TRUE(log.Contains(Severity::warning,
                               "The value " + std::to_string(c.value) + " is not supported for the " + c.what));
    }
  }
}

// A single frame is the point: no command for an automatic mode goes along with the value. It is
// sent without force because nothing is held yet.
TEST_F(Camera2Test, ContrastIsSentWithoutAutomaticMode) {
  ASSERT_TRUE(client_.setImageContrast(41, false));
  EXPECT_EQ(TakeFrames(), std::vector<std::string>{SetFrame("CONTRAST", "41")});
}

TEST_F(Camera2Test, AdaptiveJpegControl) {
  struct Case {
    const char* version;
    int quality;
    std::vector<std::string> frames;  // after the version read
    const char* log;
  };
  // The versions are compared part by part: 1.10 counts as newer than 1.9, although as a decimal
  // fraction it would be smaller. A leading V is accepted, and a text without a number, such as
  // release, is treated like an old version. With a new enough version, 100 switches the control
  // on and sends no quality; any lower quality must switch it off first and then send the number,
  // hence two frames for 50.
  const Case cases[] = {
      {"V1.10", 100, {SetFrame("ACT_JPEG_CTRL", "1")}, "Set image quality to 100...ok! Use adaptive control!"},
      {"V1.10", 50, {SetFrame("ACT_JPEG_CTRL", "0"), SetFrame("JPEG_QUALITY", "50")}, "Set image quality to 50...ok!"},
      {"2.0", 100, {SetFrame("ACT_JPEG_CTRL", "1")}, "Set image quality to 100...ok! Use adaptive control!"},
      {"1.9", 100, {SetFrame("JPEG_QUALITY", "100")}, "Set image quality to 100...ok! Use adaptive control!"},
      {"release", 70, {SetFrame("JPEG_QUALITY", "70")}, "Set image quality to 70...ok!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.quality));
    // Each case needs its own camera and client, since a client keeps the version it has read and
    // would carry it into the next case. The address differs from that of the fixture's camera,
    // which is running at the same time.
    FakeCamera camera("127.0.0.77");
    camera.UseGeneration2(c.version);
    QTXCamera2 client(camera.address(), camera.port());
    Capture log;
    ASSERT_TRUE(client.setImageQuality(c.quality, false));
    std::vector<std::string> frames = camera.Frames();
    // front and erase on an empty vector are undefined, so the test has to stop here if nothing
    // was sent.
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), ReadFrame("APPLICATION_VERSION"));
    // The version read is the same in every case; with it removed, the rest can be compared with
    // the frames of the row.
    frames.erase(frames.begin());
    EXPECT_EQ(frames, c.frames);
    EXPECT_TRUE(log.Contains(Severity::info, c.log));
    // The held version and the held quality: nothing more goes to the camera.
    camera.ClearFrames();
    EXPECT_TRUE(client.setImageQuality(c.quality, false));
    EXPECT_TRUE(camera.Frames().empty());
  }
}

TEST_F(Camera2Test, FailedSecondCommandKeepsTheOldQuality) {
  // Puts a known good value into the cache. The fault comes only afterwards, or this set would
  // fail too.
  ASSERT_TRUE(client_.setImageQuality(60, false));
  camera_.SetFault("JPEG_QUALITY", Fault::wrong_echo);
  Capture log;
  EXPECT_FALSE(client_.setImageQuality(50, false));
  EXPECT_TRUE(log.Contains(Severity::error, "Set image quality to 50...failed!"));
  // Starts at a value other than 60, so that the 60 below can only come from the client.
  int held = 0;
  // Without force the answer comes from the cache. It must still be 60: a set that failed halfway
  // may not store its new value.
  ASSERT_TRUE(client_.getImageQuality(held, false));
  EXPECT_EQ(held, 60);
}

TEST_F(Camera2Test, RefreshReadsTheThirtyThreeSettingsInOrder) {
  Capture log;
  ASSERT_TRUE(client_.cacheSettings(true));
  // The order follows the cache's lists: switches, numbers, strings, flags. Elements of the cache
  // without a place here, such as the overlay settings and the frame counters, are not requested
  // from the camera.
  const std::vector<std::string> expected_order = {
      "CAMERA_STREAMING", "PICTURE_MIRROR", "PICTURE_FLIP", "LIVE_INDICATOR", "HEATING", "QTP_STATUS",
      "PICTURE_ROI_ENABLE", "PICTURE_SIZE_X", "PICTURE_SIZE_Y", "JPEG_QUALITY", "CONTRAST", "STREAMING_PORT",
      "CONFIG_PORT", "FRAME_RATE_DIVISOR", "PICTURE_ROI_SIZE_X", "PICTURE_ROI_SIZE_Y", "PICTURE_ROI_SCALE_X",
      "PICTURE_ROI_SCALE_Y", "PICTURE_ROI_START_POS_X", "PICTURE_ROI_START_POS_Y", "MAC_ADDRESS", "CAMERA_IP",
      "TEMPERATURE", "SUPPLY_VOLTAGE", "HEATING_CURRENT", "SERIAL_NUMBER", "ARTICLE_CODE", "RAV_IDENT_NUMBER",
      "BOOTLOADER_VERSION", "INNER_CORE_VERSION", "OUTER_CORE_VERSION", "APPLICATION_VERSION", "FPGA_VERSION"};
  std::vector<std::string> expected;
  for (const std::string& name : expected_order) expected.push_back(ReadFrame(name));
  // An exact comparison, so a setting read twice or an additional command fails as well.
  EXPECT_EQ(TakeFrames(), expected);
  EXPECT_TRUE(log.Contains(Severity::info, "Caching all values...ok!"));
  // Held now: a refresh without force reads nothing.
  EXPECT_TRUE(client_.cacheSettings(false));
  EXPECT_TRUE(TakeFrames().empty());
}

// PICTURE_FLIP is the third read. Streaming and mirror came before it and are not reported; flip
// and everything after it are, even where the camera answered correctly, because the failure
// sticks for the rest of the refresh.
TEST_F(Camera2Test, FromTheFirstFailedReadEveryLaterKeyIsReported) {
  camera_.SetFault("PICTURE_FLIP", Fault::non_number);
  Capture log;
  EXPECT_FALSE(client_.cacheSettings(true));
  EXPECT_FALSE(log.Contains(Severity::warning, "Failed to cache mirror"));
  EXPECT_TRUE(log.Contains(Severity::warning, "Failed to cache flip"));
  // Samples from all four lists, with fpga_version as the very last read, show that the failure
  // carries over from one list to the next.
  for (const char* key : {"live", "image_size_x", "roi_start_y", "mac_address", "ip_address", "fpga_version"}) {
    EXPECT_TRUE(log.Contains(Severity::warning, std::string("Failed to cache ") + key)) << key;
  }
  EXPECT_TRUE(log.Contains(Severity::warning, "Caching all values...failed!"));
  // The values read after the failure are in the cache nevertheless.
  int width = 0;
  // The refresh left its frames in the record. They are removed so that the empty list below
  // proves the width came from the cache.
  camera_.ClearFrames();
  EXPECT_TRUE(client_.getImageWidth(width, false));
  EXPECT_EQ(width, 640);
  EXPECT_TRUE(camera_.Frames().empty());
}

// With no connection the refresh gives up before the first key: one warning about the camera and
// none for the single settings.
TEST_F(Camera2Test, UnreachableCameraOnlySaysSo) {
  camera_.Vanish();
  Capture log;
  EXPECT_FALSE(client_.cacheSettings(true));
  EXPECT_TRUE(log.Contains(Severity::warning, "Cannot cache values because camera isn't connected!"));
  EXPECT_FALSE(log.Contains(Severity::warning, "Failed to cache"));
}

TEST_F(Camera2Test, AddressReadBackBelowSixteen) {
  // 9.8.7.6 has seven hexadecimal digits unpadded; the client pads to eight.
  camera_.SetValue("CAMERA_IP", fakecam::AddressAsDecimal("9.8.7.6"));
  std::string address;
  // Force is needed to make the client ask the camera and run the conversion.
  ASSERT_TRUE(client_.getIPaddress(address, true));
  EXPECT_EQ(address, "9.8.7.6");
}

}  // namespace
