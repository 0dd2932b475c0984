#include "panelcfg/config_holders.h"

#include "display_std_lib/logging.h"

namespace {

// Stores value unless it is below the minimum; the texts name the value as the logs do.
bool StoreAtLeast(int& field, int value, int minimum, const char* unchanged, const char* refused) {
  if (value == field) {
    VLOG_INFO << unchanged << "'" << value << "'";
    return true;
  }
  if (value < minimum) {
    VLOG_ERROR << refused;
    return false;
  }
  field = value;
  return true;
}

}  // namespace

bool LegacyAppConfiguration::setScreenWidth(int width) {
  return StoreAtLeast(width_, width, 0, "Screen width configuration did not change. ", "Invalid screen width!");
}

bool LegacyAppConfiguration::setScreenHeight(int height) {
  return StoreAtLeast(height_, height, 0, "Screen height configuration did not change. ", "Invalid screen height!");
}

bool TouchConfiguration::setTouchWidth(int width) {
  return StoreAtLeast(width_, width, 1, "Touch width did not change. ", "Touch width has to be > 0!");
}

bool TouchConfiguration::setTouchHeight(int height) {
  return StoreAtLeast(height_, height, 1, "Touch height did not change. ", "Touch height has to be > 0!");
}
