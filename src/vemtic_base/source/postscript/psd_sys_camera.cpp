// The "camera_" names of the system functions: select, start, stop and show the picture, place
// and size its window, set image parameters, regions of interest and overlays, and read the
// camera's statistics. The camera client caches the values and sends them itself, so no name
// waits for the camera.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "psd_sys_params.h"
#include "utilities/string_util.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_sys_services.h"

namespace {

bool Is(const char* name, const char* text) { return PsSysIs(name, text); }

std::string EntryText(const PsStackEntry& e) { return PsSysEntryText(e); }

// Items of camera_get_information behind the plain statistic names.
struct CameraItem {
  // Matched with Is in table order by psd_getsysparam_camera, so the first entry that fits
  // answers.
  const char* name;
  uint32_t item;
};
const CameraItem kItems[] = {
    {"camera_frame_count", 1},
    {"camera_frame_rate", 2},
    {"camera_frame_avgtime", 3},
    {"camera_frame_curtime", 4},
    {"camera_frame_mintime", 5},
    {"camera_frame_maxtime", 6},
    {"camera_board_temp", 7},
    {"camera_fpga_fifo_full_state", 7},
    {"camera_update_progress", 14},
    {"camera_ctrl_state", 15},
    {"camera_update_state", 16},
    {"camera_frame_count_valid", 17},
    {"camera_frame_count_invalid", 18},
    {"camera_frames_per_sec", 19},
    {"camera_frames_per_sec_valid", 20},
    {"camera_frames_per_sec_invalid", 21},
    {"camera_type", 23},
    {"camera_frame_size", 24},
};
// Versions: 100 x major item + minor item.
const CameraItem kVersions[] = {
    {"camera_version_ic", 8},
    {"camera_version_oc", 10},
    {"camera_version_fpga", 12},
};

// The value starts at 0 and the call's result is not looked at, so an item the client does not
// fill in reads as 0.
uint32_t Item(PsCameraClient& camera, uint32_t item) {
  uint32_t value = 0;
  camera.camera_get_information(item, &value);
  return value;
}

using PairSetter = errorcode_t (PsCameraClient::*)(uint32_t, uint32_t);
// Names whose value is two numbers in one string. The client gets both numbers as parsed, without
// a range check. camera_window_size and camera_pos are not listed here because what they send also
// depends on the page's orientation or the backend.
struct PairName {
  const char* name;
  PairSetter set;
};
const PairName kPairs[] = {
    {"camera_size", &PsCameraClient::camera_set_size},
    {"camera_roi_size", &PsCameraClient::camera_set_roi_size},
    {"camera_roi_scale", &PsCameraClient::camera_set_roi_scale},
    {"camera_roi_start_pos", &PsCameraClient::camera_set_roi_start_pos},
    {"camera_roi_source_size", &PsCameraClient::camera_roi_source_size},
};

using ValueSetter = errorcode_t (PsCameraClient::*)(uint32_t);
// Names whose value is one integer. A row needs no code of its own, since psd_setsysparam_camera
// applies the limits and calls the setter.
struct ValueName {
  const char* name;
  ValueSetter set;
  int32_t low;   // clamped to low..high, or, with only_flags, taken only when 0 or 1
  int32_t high;
  bool only_flags;
};
// Brightness starts at 1, so 0 is sent as 1 and 150 as 100. A flag is not clamped: 2 for
// camera_mirror is ignored and the old setting stays. Rows with the full int32_t range let every
// value through, and a negative one reaches the setter as its unsigned bit pattern.
const ValueName kValues[] = {
    {"camera_bright", &PsCameraClient::camera_set_brightness, 1, 100, false},
    {"camera_contrast", &PsCameraClient::camera_set_contrast, 0, 100, false},
    {"camera_quality", &PsCameraClient::camera_set_quality, 0, 100, false},
    {"camera_mirror", &PsCameraClient::camera_set_mirror, 0, 1, true},
    {"camera_flip", &PsCameraClient::camera_set_flip, 0, 1, true},
    {"camera_liveind", &PsCameraClient::camera_set_liveind, 0, 1, true},
    {"camera_sharp", &PsCameraClient::camera_set_sharp, 0, 1, true},
    {"camera_roi_enable", &PsCameraClient::camera_roi_enable, 0, 1, true},
    {"camera_rotation", &PsCameraClient::camera_set_rotation, INT32_MIN, INT32_MAX, false},
    {"camera_priority", &PsCameraClient::camera_set_priority, INT32_MIN, INT32_MAX, false},
};

}  // namespace

// Splits the text into at most n fields and succeeds only when all n are there. Runs of delimiters
// count as one, so a field is never empty. With n = 3, "a  b c d" gives "a", "b" and "c d". With
// too few fields the result is false, but those found stay in the vector, so callers must test the
// result before they index it.
bool PsSysSplitFields(const std::string& text, const char* delimiters, size_t n, std::vector<std::string>* fields) {
  fields->clear();
  size_t pos = text.find_first_not_of(delimiters);
  while (pos != std::string::npos && fields->size() < n) {
    // The last field takes the rest of the text, with any delimiters in it. That is how the final
    // text of an overlay can hold blanks.
    if (fields->size() + 1 == n) {
      fields->push_back(text.substr(pos));
      break;
    }
    const size_t end = text.find_first_of(delimiters, pos);
    fields->push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos = end == std::string::npos ? end : text.find_first_not_of(delimiters, end);
  }
  return fields->size() == n;
}

// Splits at the first blank or tab: "320 240" gives 320 and 240. Text that is empty, starts with a
// blank or has no second part is refused, and then both outputs keep their old values.
bool PsSysParseNumberPair(const std::string& text, uint32_t* a, uint32_t* b) {
  const size_t cut = text.find_first_of(" \t");
  if (cut == 0 || cut == std::string::npos) return false;
  *a = string_to_uint(text.substr(0, cut).c_str());
  *b = string_to_uint(text.substr(cut + 1).c_str());
  return true;
}

void PsByteCodeInterpreter::psd_getsysparam_camera(const char* name) {
  PsCameraClient& camera = ps_camera_client(container_);
  PsUserConfig& config = ps_user_config(container_);
  // The camera_tuple_ settings are stored per camera, and the selected index picks which record is
  // read.
  const uint16_t number = static_cast<uint16_t>(camera.camera_get_selected_index());
  if (Is(name, "camera_available")) {
    // The client reports an available camera with 0, which is turned into 1 for the program.
    ResultInteger(camera.camera_check_available() == 0 ? 1 : 0);
    return;
  }
  for (const CameraItem& c : kItems) {
    if (Is(name, c.name)) {
      ResultInteger(static_cast<int32_t>(Item(camera, c.item)));
      return;
    }
  }
  for (const CameraItem& c : kVersions) {
    if (Is(name, c.name)) {
      // The minor number is the item right after the major one. For camera_version_ic these are
      // items 8 and 9, so 3 and 7 give 307.
      ResultInteger(static_cast<int32_t>(100 * Item(camera, c.item) + Item(camera, c.item + 1)));
      return;
    }
  }
  if (Is(name, "camera_tuple_contrast")) {
    // The contrast is kept in the configuration's SABrightness value. The setter of the same name
    // writes it there and camera_internal reads it from there, so the three must stay together.
    ResultInteger(config.getCameraSABrightness(number));
  } else if (Is(name, "camera_tuple_mirror")) {
    ResultInteger(config.getCameraSAMirrorOn(number) ? 1 : 0);
  } else if (Is(name, "camera_tuple_flip")) {
    ResultInteger(config.getCameraSAFlipOn(number) ? 1 : 0);
  } else if (Is(name, "camera_tuple_on")) {
    ResultInteger(config.getCameraSAOn(number) ? 1 : 0);
  } else {
    // An unknown name still leaves a result, so the calling program finds the value it expects.
    ResultInteger(0);
  }
}

// Tries the two tables first and then the names that need code of their own. A name found in a
// table ends the search even if its value is rejected, and an unknown name does nothing. Nothing
// is reported back to the program in either case.
void PsByteCodeInterpreter::psd_setsysparam_camera(const char* name, const PsStackEntry& value) {
  PsCameraClient& camera = ps_camera_client(container_);
  PsUserConfig& config = ps_user_config(container_);
  // Taken before the name is handled, so it is the camera selected up to now. A branch that
  // changes the selection must not use it for the new camera.
  const uint16_t number = static_cast<uint16_t>(camera.camera_get_selected_index());
  const bool compatible = config.GetCameraCompatibilityMode();
  const int32_t v = PsSysIntegerArgument(value);
  const bool portrait = container_ && container_->IsPortrait();

  for (const ValueName& n : kValues) {
    if (!Is(name, n.name)) continue;
    if (n.only_flags) {
      if (v == 0 || v == 1) (camera.*n.set)(static_cast<uint32_t>(v));
    } else {
      (camera.*n.set)(static_cast<uint32_t>(std::clamp(v, n.low, n.high)));
    }
    return;
  }
  uint32_t a = 0, b = 0;
  for (const PairName& n : kPairs) {
    if (!Is(name, n.name)) continue;
    // A malformed pair leaves the client's setting as it was.
    if (PsSysParseNumberPair(EntryText(value), &a, &b)) (camera.*n.set)(a, b);
    return;
  }

  if (Is(name, "camera_start")) {
    // In compatibility mode a stop or hide leaves the new-start flag set; the next start only
    // clears it, so that the picture comes back with the start after that.
    if (compatible && config.GetCameraNewStart(number)) {
      config.SetCameraNewStart(number, false);
    } else {
      camera.camera_start();
    }
  } else if (Is(name, "camera_stop")) {
    // The stop still goes to the client; the flag only affects the next camera_start and
    // camera_show.
    if (compatible) config.SetCameraNewStart(number, true);
    camera.camera_stop();
  } else if (Is(name, "camera_select")) {
    camera.camera_select(EntryText(value).c_str());
    // Every select sends the rotation that fits the page, so a program that wants another one has
    // to set camera_rotation after camera_select.
    camera.camera_set_rotation(portrait ? 1 : 0);
  } else if (Is(name, "camera_show")) {
    // Outside compatibility mode the value goes straight to the client. In that mode a show sends
    // nothing, and a hide reaches the client only while the new-start flag is clear. The hide then
    // sets the flag, so a second hide is not sent again.
    if (!compatible) {
      camera.camera_show(static_cast<uint32_t>(v));
    } else if (config.GetCameraNewStart(number)) {
    } else if (v > 0) {
      config.SetCameraNewStart(number, false);
    } else {
      config.SetCameraNewStart(number, true);
      camera.camera_show(static_cast<uint32_t>(v));
    }
  } else if (Is(name, "camera_window_size")) {
    if (PsSysParseNumberPair(EntryText(value), &a, &b)) {
      camera.camera_set_window_size(a, b);
      if (portrait) camera.camera_set_window_size(b, a);
    }
  } else if (Is(name, "camera_pos")) {
    if (!PsSysParseNumberPair(EntryText(value), &a, &b)) return;
    PS* backend = container_ ? container_->GetActiveBackend() : nullptr;
    // Only a non-legacy backend with the engine switch at 0 needs the turn. The container is known
    // to exist here because the backend came from it.
    if (backend && !backend->isLegacyGraphic() && container_->GetEngineSwitchActive() == 0) {
      // The camera picture lies on the panel's own axes, a quarter turn from the page.
      const uint32_t x = a;
      a = b;
      // On a page 800 wide, "100 50" becomes 50 and 800 - 100 - 1 = 699. The subtraction is
      // unsigned, so x has to be below the width.
      b = static_cast<uint32_t>(container_->GetWidth()) - x - 1;
    }
    camera.camera_set_position(a, b, 1, 0);
  } else if (Is(name, "camera_internal")) {
    // The value 1 sends the selected camera's stored contrast, mirror and flip to the client
    // again; other values do nothing.
    if (v != 1) return;
    camera.camera_set_contrast(static_cast<uint32_t>(config.getCameraSABrightness(number)));
    camera.camera_set_mirror(config.getCameraSAMirrorOn(number) ? 1 : 0);
    camera.camera_set_flip(config.getCameraSAFlipOn(number) ? 1 : 0);
  } else if (Is(name, "camera_tuple_contrast")) {
    // Clamped before it is stored, so the configuration and the client hold the same number.
    const int32_t c = std::clamp(v, 0, 100);
    config.setCameraSABrightness(number, c);
    camera.camera_set_contrast(static_cast<uint32_t>(c));
  } else if (Is(name, "camera_tuple_mirror")) {
    // Any value above 0 switches on here, while camera_mirror accepts only 0 and 1.
    config.setCameraSAMirror(number, v > 0);
    camera.camera_set_mirror(v > 0 ? 1 : 0);
  } else if (Is(name, "camera_tuple_flip")) {
    config.setCameraSAFilp(number, v > 0);
    camera.camera_set_flip(v > 0 ? 1 : 0);
  } else if (Is(name, "camera_tuple_on")) {
    // Only stored; the client is not told.
    config.setCameraSAOn(number, v > 0);
  } else if (Is(name, "camera_lane_overlay")) {
    std::vector<std::string> f;
    // Six numbers followed by ten texts. Anything shorter, such as an empty string, switches the
    // overlay off.
    if (!PsSysSplitFields(EntryText(value), " \t", 16, &f)) {
      camera.camera_set_lane_overlay_enable(0);
      return;
    }
    std::array<uint32_t, 6> coordinates;
    std::array<std::string, 10> texts;
    for (size_t k = 0; k < 6; ++k) coordinates[k] = static_cast<uint32_t>(PsSysParseInt32(f[k].c_str(), 10));
    for (size_t k = 0; k < 10; ++k) texts[k] = f[6 + k];
    camera.camera_set_lane_overlay_data(coordinates, texts);
    // Enabled after the data is set, so the overlay does not come on with its previous contents.
    camera.camera_set_lane_overlay_enable(1);
  } else if (Is(name, "camera_text_overlay")) {
    std::vector<std::string> f;
    // Three numbers followed by four texts, the last of which may hold blanks. Fewer than seven
    // fields switch the overlay off.
    if (!PsSysSplitFields(EntryText(value), " \t", 7, &f)) {
      camera.camera_set_text_overlay_enable(0);
      return;
    }
    camera.camera_set_text_overlay_data(PsSysParseInt32(f[0].c_str(), 10), PsSysParseInt32(f[1].c_str(), 10),
                                        static_cast<uint32_t>(PsSysParseInt32(f[2].c_str(), 10)),
                                        {f[3], f[4], f[5], f[6]});
    camera.camera_set_text_overlay_enable(1);
  } else if (Is(name, "camera_change_to")) {
    camera.camera_set_selected_to(EntryText(value).c_str());
  }
}
