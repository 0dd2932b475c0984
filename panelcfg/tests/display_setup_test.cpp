// The splash image of each display model with "/etc/rotation", and the EEPROM's resolution into
// the camera, main program and touch configurations, in a temporary root with fixture images.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera_basics/camera_configuration.h"
#include "display_std_lib/logging.h"
#include "panelcfg/config_holders.h"
#include "panelcfg/display_setup.h"
#include "panelcfg/system_hw_information.h"
#include "vemtic_test/temp_root.h"

namespace {

namespace dci = DisplayConfigInterface;
using vemtic::log::Capture;
using vemtic::log::Severity;

// readlink() writes no terminating zero, so the string is built from the returned length. A path
// that is missing or no link gives "", which equals none of the expected targets.
std::string LinkTarget(const std::string& link) {
  char buffer[4096];
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  return n < 0 ? "" : std::string(buffer, static_cast<std::size_t>(n));
}

class SplashTest : public ::testing::Test {
 protected:
  // Six family images and the default one get non-empty content, because an empty image is refused
  // just as a missing one is.
  void SetUp() override {
    for (const char* family : {"korvalde", "horsk", "tova-brisk"}) {
      for (const char* side : {"_portrait", "_landscape"}) {
        Image(std::string("/usr/bin/psplash-800x480_") + family + side, "png");
      }
    }
    Image("/usr/bin/psplash-default", "png");
    root_.Prepare("/etc/rotation");
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the test runs on with
  // the failure recorded.
  void Image(const std::string& path, const std::string& content) {
    ASSERT_TRUE(vemtic::test::WriteFile(root_.Prepare(path), content));
  }
  vemtic::test::TempRoot root_;
  Capture log_{Severity::info};
};

// The article code picks the image family, the distro and the mode; the orientation picks the side
// and the rotation. "91000006" with PORTRAIT90 gives the horsk portrait image and "270", LANDSCAPE
// gives "0". All rows share one root, so from the second row on each call has to replace the link
// and the rotation text of the row before.
TEST_F(SplashTest, ArticleCodeAndOrientationChooseImageDistroModeAndRotation) {
  struct Case {
    const char* article;
    dci::ScreenOrientation orientation;
    dci::Distro distro;
    dci::StandaloneMode mode;
    const char* image;
    const char* rotation;
  };
  // The code must match exactly: "91000006 " with its trailing space falls back to the default
  // image, QTX and OFF, like the empty and the default code. Orientation 7, outside the named
  // values used here, gets rotation "0".
  const std::vector<Case> cases = {
      {"91000006", dci::PORTRAIT90, dci::HORSK, dci::OFF, "/usr/bin/psplash-800x480_horsk_portrait", "270"},
      {"91000005", dci::LANDSCAPE, dci::QTX, dci::CAMERA_STANDALONE, "/usr/bin/psplash-800x480_korvalde_landscape",
       "0"},
      {"91000001", dci::PORTRAIT90, dci::QTX, dci::OFF, "/usr/bin/psplash-800x480_korvalde_portrait", "270"},
      {"91000007", dci::LANDSCAPE, dci::TOVA_BRISK, dci::OFF, "/usr/bin/psplash-800x480_tova-brisk_landscape", "0"},
      {"", dci::PORTRAIT90, dci::QTX, dci::OFF, "/usr/bin/psplash-default", "270"},
      {SystemHwInformation::Default(SystemHwInformation::kArticleCode), dci::LANDSCAPE, dci::QTX, dci::OFF,
       "/usr/bin/psplash-default", "0"},
      {"91000006 ", static_cast<dci::ScreenOrientation>(7), dci::QTX, dci::OFF, "/usr/bin/psplash-default", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.article) + " " + std::to_string(c.orientation));
    // Both outputs start with values that no row expects, so a call that leaves one of them unset
    // fails the row.
    dci::StandaloneMode mode = dci::CAMERA_ZUM;
    dci::Distro distro = dci::ZAK;
    EXPECT_TRUE(setSplashScreenAndIdentifyDisplay(c.article, mode, distro, c.orientation));
    EXPECT_EQ(distro, c.distro);
    EXPECT_EQ(mode, c.mode);
    // The link target carries the temporary root in front, whereas the log line below names the
    // image by its plain system path.
    EXPECT_EQ(LinkTarget(splashLinkPath()), root_.path() + c.image);
    EXPECT_EQ(vemtic::test::ReadFile(rotationFilePath()), c.rotation);
    EXPECT_TRUE(log_.Contains(Severity::info, std::string("Change splash screen to ") + c.image +
                                                  ". ArtCode: " + c.article));
  }
  // Nothing is left beside the link and the rotation file.
  EXPECT_EQ(::access((splashLinkPath() + ".new" + std::to_string(::getpid())).c_str(), F_OK), -1);
}

TEST_F(SplashTest, MissingOrEmptyImageTouchesNothingButSetsTheOutputs) {
  dci::StandaloneMode mode = dci::OFF;
  dci::Distro distro = dci::QTX;
  // A good call first leaves a known link and rotation "0", against which the refused calls are
  // compared.
  ASSERT_TRUE(setSplashScreenAndIdentifyDisplay("91000001", mode, distro, dci::LANDSCAPE));
  Image("/usr/bin/psplash-800x480_horsk_portrait", "");
  ASSERT_EQ(::unlink((root_.path() + "/usr/bin/psplash-800x480_tova-brisk_landscape").c_str()), 0);
  for (const char* article : {"91000006", "91000007"}) {
    // The eighth character of the code tells the two rows apart: '6' pairs with the emptied
    // portrait image, '7' with the deleted landscape one.
    const dci::ScreenOrientation orientation = article[7] == '6' ? dci::PORTRAIT90 : dci::LANDSCAPE;
    EXPECT_FALSE(setSplashScreenAndIdentifyDisplay(article, mode, distro, orientation));
    EXPECT_EQ(distro, article[7] == '6' ? dci::HORSK : dci::TOVA_BRISK);
    EXPECT_EQ(LinkTarget(splashLinkPath()), root_.path() + "/usr/bin/psplash-800x480_korvalde_landscape");
    // "91000006" is asked for in portrait, which would have written "270", so a remaining "0"
    // shows that the refusal came before the rotation file was written.
    EXPECT_EQ(vemtic::test::ReadFile(rotationFilePath()), "0");
  }
  EXPECT_TRUE(log_.Contains(Severity::error, "Splash screen '/usr/bin/psplash-800x480_horsk_portrait' is empty or does not exist!"));
  EXPECT_TRUE(log_.Contains(Severity::error, "Splash screen '/usr/bin/psplash-800x480_tova-brisk_landscape' is empty or does not exist!"));
}

TEST(ResolutionSplit, PiecesAndNumbers) {
  struct Case {
    const char* text;
    ResolutionSplit result;
    int width;
    int height;
  };
  // Only a lower-case x separates, and it must give exactly two pieces. "x480" does have two, but
  // the empty one is no number; 99999999999 does not fit a 32-bit int and counts as no number
  // either. Blanks, a plus sign and trailing letters are tolerated.
  const std::vector<Case> cases = {
      {"800x480", ResolutionSplit::kOk, 800, 480},
      {"1280x800", ResolutionSplit::kOk, 1280, 800},
      {"800 x 480", ResolutionSplit::kOk, 800, 480},
      {"+800x480mm", ResolutionSplit::kOk, 800, 480},
      {"800X480", ResolutionSplit::kNotTwoPieces, 0, 0},
      {"800x480x3", ResolutionSplit::kNotTwoPieces, 0, 0},
      {"", ResolutionSplit::kNotTwoPieces, 0, 0},
      {"x480", ResolutionSplit::kNotNumbers, 0, 0},
      {"800x", ResolutionSplit::kNotNumbers, 0, 0},
      {"99999999999x480", ResolutionSplit::kNotNumbers, 0, 0},
      {"0x480", ResolutionSplit::kBelowOne, 0, 480},
      {"800x-1", ResolutionSplit::kBelowOne, 800, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int width = 0;
    int height = 0;
    EXPECT_EQ(splitScreenResolution(c.text, width, height), c.result);
    // Only accepted texts have their numbers compared; for the others the result alone counts.
    if (c.result == ResolutionSplit::kOk) {
      EXPECT_EQ(width, c.width);
      EXPECT_EQ(height, c.height);
    }
  }
}

class ResolutionTest : public ::testing::Test {
 protected:
  // Needed before any call that should get past the check for a finished reading, since hw_ starts
  // out unread.
  void Eeprom(const std::string& resolution) {
    const std::string image = std::string(16384, '\0') + "STARTOFINI\n\n[HardwareInformation]\nSCREEN_RES=" +
                              resolution + "\nEOFEOF\n";
    ASSERT_TRUE(vemtic::test::WriteFile(root_.Prepare("/sys/bus/i2c/devices/2-0050/eeprom"), image));
    hw_.readEeprom();
    ASSERT_TRUE(hw_.isEepromReadFinished());
  }
  std::string CameraFile() { return vemtic::test::ReadFile(CameraConfiguration::defaultPath()); }

  vemtic::test::TempRoot root_;
  // Members are initialised in the order of declaration, so this path is prepared in the root
  // before the configuration objects below are constructed. Keep it between root_ and camera_.
  std::string prepared_ = root_.Prepare("/etc/korvalde/camera_config.json");
  Capture log_{Severity::info};
  SystemHwInformation hw_;
  CameraConfiguration camera_;
  LegacyAppConfiguration legacy_;
  TouchConfiguration touch_;
};

TEST_F(ResolutionTest, NotReadYetWritesNothing) {
  const std::string before = CameraFile();
  EXPECT_FALSE(setResolutionAllConfigs(hw_, camera_, legacy_, touch_));
  EXPECT_TRUE(log_.Contains(Severity::error, "EEPROM reading is not finished yet!"));
  EXPECT_EQ(CameraFile(), before);
}

TEST_F(ResolutionTest, ResolutionReachesAllThreeAndEqualValuesAreNotRewritten) {
  Eeprom("1280x800");
  EXPECT_TRUE(setResolutionAllConfigs(hw_, camera_, legacy_, touch_));
  EXPECT_EQ(camera_.getScreenWidth(), 1280);
  EXPECT_EQ(camera_.getScreenHeight(), 800);
  EXPECT_EQ(legacy_.getScreenWidth(), 1280);
  EXPECT_EQ(legacy_.getScreenHeight(), 800);
  EXPECT_EQ(touch_.getTouchWidth(), 1280);
  EXPECT_EQ(touch_.getTouchHeight(), 800);
  // A new object shares no memory with camera_, so its 1280 must have come from the file.
  CameraConfiguration reread;
  EXPECT_EQ(reread.getScreenWidth(), 1280);
  // The second call finds every value in place: the camera file keeps its time stamp.
  struct stat before {};
  ASSERT_EQ(::stat(CameraConfiguration::defaultPath().c_str(), &before), 0);
  // Without this, lines logged by the first call could satisfy the check at the end.
  log_.Clear();
  EXPECT_TRUE(setResolutionAllConfigs(hw_, camera_, legacy_, touch_));
  struct stat after {};
  ASSERT_EQ(::stat(CameraConfiguration::defaultPath().c_str(), &after), 0);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  // A file replaced by a new one would normally show another inode, which covers a rewrite that
  // the time stamp comparison alone might not reveal.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_TRUE(log_.Contains(Severity::info, "Touch width did not change. "));
}

TEST_F(ResolutionTest, RefusedTextsWriteNoFile) {
  struct Case {
    const char* text;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"800X480", "Could not split resolution info from eeprom! [800X480]"},
      {"800x480x2", "Could not split resolution info from eeprom! [800x480x2]"},
      {"x480", "Could not split resolution from eeprom! [x480]"},
      // A zero width would reach the main program's file and then be refused by the touch
      // file: both numbers are checked before anything is written.
      {"0x480", "[0x480]"},
  };
  // Each row builds its own root first and then fresh objects, so no value or file of an earlier
  // row can influence it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    vemtic::test::TempRoot root;
    root.Prepare("/etc/korvalde/camera_config.json");
    CameraConfiguration camera;
    LegacyAppConfiguration legacy;
    TouchConfiguration touch;
    SystemHwInformation hw;
    // This text ends without the EOFEOF line that Eeprom() writes. The reading must finish all the
    // same, or the call would stop at the unfinished-reading error and never quote the text.
    ASSERT_TRUE(vemtic::test::WriteFile(root.Prepare("/sys/bus/i2c/devices/2-0050/eeprom"),
                                        std::string(16384, '\0') + "STARTOFINI\n\n[HardwareInformation]\nSCREEN_RES=" +
                                            c.text + "\n"));
    hw.readEeprom();
    // Taken after the objects are constructed, so that anything their construction writes is
    // already included and a difference can only come from the later steps.
    const std::string before = vemtic::test::ReadFile(CameraConfiguration::defaultPath());
    log_.Clear();
    EXPECT_FALSE(setResolutionAllConfigs(hw, camera, legacy, touch));
    EXPECT_EQ(log_.Count(Severity::error, c.line), 1u);
    EXPECT_EQ(vemtic::test::ReadFile(CameraConfiguration::defaultPath()), before);
    // With no stored sizes in the fresh root, 800 is the value both objects start with; "0x480"
    // would have turned it into 0 had the width been passed on.
    EXPECT_EQ(legacy.getScreenWidth(), 800);
    EXPECT_EQ(touch.getTouchWidth(), 800);
  }
}

}  // namespace
