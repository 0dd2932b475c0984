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

// The files the set-up writes (under the system root in force).
std::string splashLinkPath();
std::string rotationFilePath();
