#pragma once
// What the display's identity from the EEPROM sets up: the splash image of its model and
// orientation (with "/etc/rotation"), and the screen size in the camera, main program and touch
// configurations.
#include <functional>
#include <string>

#include "display_config_interface.pb.h"

class CameraConfiguration;
class LegacyAppConfiguration;
class SystemHwInformation;
class TouchConfiguration;

// Sets distro and standalone mode from the article code, then points the splash link at the
// model's image and writes "/etc/rotation"; false (link and rotation untouched) when the image
// is missing or empty.
bool setSplashScreenAndIdentifyDisplay(std::string article_code, DisplayConfigInterface::StandaloneMode& standalone,
                                       DisplayConfigInterface::Distro& distro,
                                       DisplayConfigInterface::ScreenOrientation orientation);

// The shape of setSplashScreenAndIdentifyDisplay, as the service holds it.
using SplashSelection = std::function<bool(std::string, DisplayConfigInterface::StandaloneMode&,
                                           DisplayConfigInterface::Distro&, DisplayConfigInterface::ScreenOrientation)>;

// The EEPROM's "WxH" into the three configurations; false when the EEPROM is not read, the
// text does not split into two numbers of at least 1, or a setter refuses.
bool setResolutionAllConfigs(SystemHwInformation& hw, CameraConfiguration& camera, LegacyAppConfiguration& legacy,
                             TouchConfiguration& touch);

enum class ResolutionSplit { kOk, kNotTwoPieces, kNotNumbers, kBelowOne };
// "800x480" into 800 and 480: split at every lower-case x, each piece read as a decimal int
// (leading blanks and a sign allowed, stops at the first other character).
ResolutionSplit splitScreenResolution(const std::string& text, int& width, int& height);

// Whether width x height is the size of one of the display's panels (800 x 480, 1280 x 800,
// 1280 x 720), or of this display's own panel as its EEPROM gives it once read. The main program
// opens its window at the stored size: a size no panel has keeps it from starting.
bool IsPanelSize(const SystemHwInformation& hw, int width, int height);
// The sizes IsPanelSize accepts, for a refusal's line ("800x480, 1280x800, 1280x720").
std::string PanelSizesText(const SystemHwInformation& hw);

// The files the set-up writes (under the system root in force).
std::string splashLinkPath();
std::string rotationFilePath();
