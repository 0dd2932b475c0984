/*
 * Turns what is known about a display into system settings. An article code is looked up in a
 * table, which yields the distro, the standalone mode and the boot splash image; the splash link
 * and the rotation file are then replaced. Separately, the resolution text from the EEPROM is
 * split into width and height, which go to the camera, legacy and touch configurations or serve to
 * check a requested panel size. Nothing here takes a lock: RunPanelcfg holds the splash and legacy
 * locks around the first job and the camera, legacy and touch locks around the second.
 */
#include "panelcfg/display_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "camera_basics/camera_configuration.h"
#include "display_std_lib/file_replace.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "panelcfg/config_holders.h"
#include "panelcfg/system_hw_information.h"

namespace dci = DisplayConfigInterface;

namespace {

struct DisplayModel {
  const char* article_code;
  dci::Distro distro;
  dci::StandaloneMode standalone;
  const char* family;
};

// The family becomes part of the image's file name, so a new family needs both a _portrait and a
// _landscape image under /usr/bin.
constexpr DisplayModel kModels[] = {
    {"91000001", dci::QTX, dci::OFF, "korvalde"},
    {"91000002", dci::QTX, dci::OFF, "korvalde"},
    {"91000003", dci::QTX, dci::OFF, "korvalde"},
    {"91000004", dci::QTX, dci::OFF, "korvalde"},
    {"91000005", dci::QTX, dci::CAMERA_STANDALONE, "korvalde"},
    {"91000006", dci::HORSK, dci::OFF, "horsk"},
    {"91000007", dci::TOVA_BRISK, dci::OFF, "tova-brisk"},
};

std::string SplashImage(const char* family, dci::ScreenOrientation orientation) {
  // Without a family there is one image for both orientations.
  if (family == nullptr) return "/usr/bin/psplash-default";
  return std::string("/usr/bin/psplash-800x480_") + family +
         (orientation == dci::PORTRAIT90 ? "_portrait" : "_landscape");
}

// "/etc/rotation" gives "/etc", "/psplash" gives "/", and a bare name gives ".".
std::string Directory(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// A rename changes the directory, so the directory itself must be synced for the new link to
// survive a power cut. This is best effort: the link is already in place when it runs.
void SyncDirectory(const std::string& path) {
  const int fd = ::open(Directory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The link is made under a temporary name beside it and renamed over the old one, so the boot
// splash always finds either the old or the new image; no shell sees the image's name.
bool ReplaceLink(const std::string& target, const std::string& link) {
  // The process id keeps two processes apart, but not two threads of one, so callers must not run
  // this at the same time. A leftover of the same name is removed first, as symlink fails on an
  // existing path.
  const std::string temporary = link + ".new" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  if (::symlink(target.c_str(), temporary.c_str()) != 0) return false;
  if (::rename(temporary.c_str(), link.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncDirectory(link);
  return true;
}

// A decimal int at the start of the text as strtol reads it; false when none or out of range.
bool LeadingInt(const std::string& text, int& value) {
  errno = 0;
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  // Text after the number is accepted: "480abc" gives 480, while "" and "abc" give false. The INT
  // bounds matter where long is wider than int.
  if (end == text.c_str() || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
  value = static_cast<int>(number);
  return true;
}

}  // namespace

std::string splashLinkPath() { return vemtic::settings::SystemPath("/usr/bin/psplash"); }
std::string rotationFilePath() { return vemtic::settings::SystemPath("/etc/rotation"); }

bool setSplashScreenAndIdentifyDisplay(std::string article_code, dci::StandaloneMode& standalone, dci::Distro& distro,
                                       dci::ScreenOrientation orientation) {
  const DisplayModel* model = nullptr;
  for (const DisplayModel& row : kModels) {
    if (article_code == row.article_code) {
      model = &row;
      break;
    }
  }
  // Both outputs are set before the image is checked, so the caller has them even when false is
  // returned. An unknown code counts as QTX with standalone OFF.
  distro = model ? model->distro : dci::QTX;
  standalone = model ? model->standalone : dci::OFF;
  const std::string image = SplashImage(model ? model->family : nullptr, orientation);
  const std::string image_path = vemtic::settings::SystemPath(image);

  struct stat info {};
  // A missing or empty image ends the call here, with the old link and rotation file untouched.
  if (::stat(image_path.c_str(), &info) != 0 || info.st_size == 0) {
    VLOG_ERROR << "Splash screen '" << image << "' is empty or does not exist!";
    return false;
  }
  // A failed link or rotation write is only logged; true means that the image was found.
  if (!ReplaceLink(image_path, splashLinkPath())) {
    VLOG_WARN << "Could not link the splash screen: " << std::strerror(errno);
  }
  VLOG_INFO << "Change splash screen to " << image << ". ArtCode: " << article_code;
  if (!vemtic::ReplaceFile(rotationFilePath(), orientation == dci::PORTRAIT90 ? "270" : "0")) {
    VLOG_WARN << "Could not write " << rotationFilePath();
  }
  return true;
}

// "800x480" gives 800 and 480. "800" and "1x2x3" are kNotTwoPieces, "800x" is kNotNumbers and
// "0x480" is kBelowOne. The outputs may already be changed when the result is not kOk.
ResolutionSplit splitScreenResolution(const std::string& text, int& width, int& height) {
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == 'x') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  if (pieces.size() != 2) return ResolutionSplit::kNotTwoPieces;
  if (!LeadingInt(pieces[0], width) || !LeadingInt(pieces[1], height)) return ResolutionSplit::kNotNumbers;
  if (width < 1 || height < 1) return ResolutionSplit::kBelowOne;
  return ResolutionSplit::kOk;
}

namespace {

// The screen sizes of the panels the display is built with.
constexpr std::pair<int, int> kPanelSizes[] = {{800, 480}, {1280, 800}, {1280, 720}};

// This display's own panel size from its EEPROM, once it has been read.
bool EepromSize(const SystemHwInformation& hw, int& width, int& height) {
  // The finished flag is tested first because the EEPROM is read on another thread.
  return hw.isEepromReadFinished() &&
         splitScreenResolution(hw.getScreenResolution(), width, height) == ResolutionSplit::kOk;
}

}  // namespace

bool IsPanelSize(const SystemHwInformation& hw, int width, int height) {
  for (const auto& [w, h] : kPanelSizes) {
    if (width == w && height == h) return true;
  }
  int eeprom_width = 0;
  int eeprom_height = 0;
  return EepromSize(hw, eeprom_width, eeprom_height) && width == eeprom_width && height == eeprom_height;
}

std::string PanelSizesText(const SystemHwInformation& hw) {
  std::string text;
  auto size = [](int width, int height) { return std::to_string(width) + "x" + std::to_string(height); };
  for (const auto& [w, h] : kPanelSizes) text += (text.empty() ? "" : ", ") + size(w, h);
  int width = 0;
  int height = 0;
  // With an EEPROM size of 1024x600 the text ends in "1280x720 or this display's 1024x600".
  if (EepromSize(hw, width, height)) text += " or this display's " + size(width, height);
  return text;
}

bool setResolutionAllConfigs(SystemHwInformation& hw, CameraConfiguration& camera, LegacyAppConfiguration& legacy,
                             TouchConfiguration& touch) {
  if (!hw.isEepromReadFinished()) {
    VLOG_ERROR << "EEPROM reading is not finished yet!";
    return false;
  }
  const std::string text = hw.getScreenResolution();
  int width = 0;
  int height = 0;
  switch (splitScreenResolution(text, width, height)) {
    case ResolutionSplit::kOk:
      break;
    case ResolutionSplit::kNotTwoPieces:
      VLOG_ERROR << "Could not split resolution info from eeprom! [" << text << "]";
      return false;
    case ResolutionSplit::kNotNumbers:
      VLOG_ERROR << "Could not split resolution from eeprom! [" << text << "]";
      return false;
    case ResolutionSplit::kBelowOne:
      // Checked before any file is written: a zero would reach one file and be refused by the
      // next, leaving the three configurations disagreeing.
      VLOG_ERROR << "Screen resolution from eeprom must be at least 1x1! [" << text << "]";
      return false;
  }
  // The first setter that refuses ends the chain: the later ones are not called, and the earlier
  // ones are not undone.
  return camera.setScreenResolution(width, height) && legacy.setScreenWidth(width) &&
         legacy.setScreenHeight(height) && touch.setTouchWidth(width) && touch.setTouchHeight(height);
}
