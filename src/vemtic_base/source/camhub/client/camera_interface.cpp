/*
 * Records what an application wants from a camera in a local cache, and answers its questions from
 * that cache. A setter takes the selected container from the client, locks its cache_mutex and
 * writes the wanted value; the container's synchronizer thread sends it later, so a result of 0
 * means recorded, not yet applied by the camera. A camera has to be selected first, otherwise the
 * calls that work on its cache return 3. Close, update and stop-all differ: they send a control
 * command through the client before they return.
 */
#include "camclient/camera_interface.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"

namespace camclient {

using vemtic::log::Severity;

// Parses in 64 bits so that a number too large for 32 bits can be told from a valid one. Text
// after the number is ignored: "42 C" gives 42. No leading number, or one out of range such as
// "3000000000", gives 0, so a caller cannot tell a failure from a real zero.
int32_t LeadingInteger(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtoll reports overflow through errno but does not reset it on success; a stale ERANGE from
  // an earlier call would reject a good number.
  errno = 0;
  const long long v = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return 0;
  return static_cast<int32_t>(v);
}

// Walks the pieces between dots. For "2.13.7" and i = 1, piece 0 ends at the dot at 1, start
// becomes 2, the next dot is at 4, and the two characters "13" give 13. An index past the last
// piece gives 0.
int32_t VersionNumber(const std::string& text, std::size_t i) {
  std::size_t start = 0;
  for (std::size_t piece = 0;; ++piece) {
    const std::size_t dot = text.find('.', start);
    // Tested before the missing dot, because the last piece has no dot after it and must still be
    // returned.
    if (piece == i) return LeadingInteger(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return 0;
    start = dot + 1;
  }
}

// Empty text stands for "no camera selected"; dump_camera_cache relies on that to know whether
// there is a selection to restore.
std::string CameraInterface::camera_selected_name() {
  CacheContainer* c = client_.selected();
  return c ? c->cache.camera_name : std::string();
}

// Without a selection the result has all bits set, the pattern of -1, so test for it before using
// the number as an index.
uint32_t CameraInterface::camera_get_selected_index() {
  CacheContainer* c = client_.selected();
  return c ? static_cast<uint32_t>(c->cache.camera_number) : 0xFFFFFFFFu;
}

// Common entry of the cache calls: logs the call and returns the selected container, or null after
// logging an error. It takes no lock, so a caller tests for null first and then locks cache_mutex
// itself. A prefix replaces op in the error line alone; the debug line uses op.
template <typename... A>
CacheContainer* CameraInterface::Enter(const char* op, const char* prefix, const A&... args) {
  // The text is put together just when debug logging is on, which spares the other calls the
  // formatting and the name lookup.
  if (vemtic::log::Enabled(Severity::debug)) {
    std::ostringstream line;
    line << op;
    // With arguments 640 and 480 the line starts "camera_set_size(640,480) - ", without arguments
    // "camera_stop - ". The fold goes from left to right and i is 0 for the first argument, so
    // commas stand between arguments only.
    if constexpr (sizeof...(A) > 0) {
      int i = 0;
      line << "(";
      ((line << (i++ ? "," : "") << args), ...);
      line << ") - ";
    } else {
      line << " - ";
    }
    line << " [" << camera_selected_name() << "] ";
    VLOG_DEBUG << line.str();
  }
  // The container is fetched once and used for the rest of the call, so a selection change on
  // another thread cannot split one call over two cameras.
  CacheContainer* c = client_.selected();
  if (!c) {
    VLOG_ERROR << (prefix ? prefix : op) << " - No camera is selected!";
  }
  return c;
}

// Writes one element of the selected cache, picked by a pointer to member. The value to store and
// the arguments to log are passed separately, because some setters convert: camera_set_mirror(0)
// logs 0 but stores true.
template <typename Element, typename V, typename... A>
errorcode CameraInterface::Set(const char* op, const char* prefix, Element QTXCamera2Cache::*element, V value,
                               const A&... args) {
  CacheContainer* c = Enter(op, prefix, args...);
  if (!c) return 3;
  std::lock_guard<std::mutex> guard(c->cache_mutex);
  (c->cache.*element).Write(value);
  return 0;
}

// A null or empty name returns 1 before the client is touched, so the earlier selection stays. An
// unknown name is no error: the client creates a cache for it, and 0 therefore does not tell that
// such a camera exists.
errorcode CameraInterface::camera_select(const char* name) {
  VLOG_DEBUG << "camera_select - " << (name ? name : "");
  if (!name || !*name) {
    VLOG_ERROR << "camera_select fails because the provided camera_name is empty!";
    return 1;
  }
  client_.selectCamera(name);
  return 0;
}

// Switches both stream and pipe on, whereas camera_show changes pipe alone and leaves the stream
// as it is.
errorcode CameraInterface::camera_start() {
  CacheContainer* c = Enter("camera_start", nullptr);
  if (!c) return 3;
  std::lock_guard<std::mutex> guard(c->cache_mutex);
  c->cache.stream.Write(true);
  c->cache.pipe.Write(true);
  return 0;
}

errorcode CameraInterface::camera_stop() {
  CacheContainer* c = Enter("camera_stop", nullptr);
  if (!c) return 3;
  std::lock_guard<std::mutex> guard(c->cache_mutex);
  c->cache.stream.Write(false);
  c->cache.pipe.Write(false);
  return 0;
}

// Any non-zero number counts as on; the other switches that test v != 0 follow the same rule.
errorcode CameraInterface::camera_show(uint32_t v) {
  return Set("camera_show", nullptr, &QTXCamera2Cache::pipe, v != 0, v);
}
// The numeric setters do no range check and keep the bits as a signed number: 4294967295 is stored
// as -1. The second name appears in the error line when no camera is selected.
errorcode CameraInterface::camera_set_brightness(uint32_t v) {
  return Set("camera_set_brightness", "image_brightness", &QTXCamera2Cache::image_brightness,
             static_cast<int32_t>(v), v);
}
errorcode CameraInterface::camera_set_contrast(uint32_t v) {
  return Set("camera_set_contrast", nullptr, &QTXCamera2Cache::image_contrast, static_cast<int32_t>(v), v);
}
errorcode CameraInterface::camera_set_white_balance(uint32_t v) {
  return Set("camera_set_white_balance", "image_white_balance", &QTXCamera2Cache::image_white_balance,
             static_cast<int32_t>(v), v);
}
errorcode CameraInterface::camera_set_saturation(uint32_t v) {
  return Set("camera_set_saturation", "image_saturation", &QTXCamera2Cache::image_saturation,
             static_cast<int32_t>(v), v);
}
errorcode CameraInterface::camera_set_bitrate(uint32_t v) {
  return Set("camera_set_bitrate", "image_bitrate", &QTXCamera2Cache::image_bitrate, static_cast<int32_t>(v), v);
}
errorcode CameraInterface::camera_set_quality(uint32_t v) {
  return Set("camera_set_quality", nullptr, &QTXCamera2Cache::image_quality, static_cast<int32_t>(v), v);
}
// The number goes into fps_divisor unchanged; no scale is mapped here.
errorcode CameraInterface::camera_set_priority(uint32_t v) {
  return Set("camera_set_priority", nullptr, &QTXCamera2Cache::fps_divisor, static_cast<int32_t>(v), v);
}
// The camera's mirror switch is inverted against the project's argument; projects written
// for it rely on that.
errorcode CameraInterface::camera_set_mirror(uint32_t v) {
  return Set("camera_set_mirror", nullptr, &QTXCamera2Cache::mirror, v == 0, v);
}
errorcode CameraInterface::camera_set_flip(uint32_t v) {
  return Set("camera_set_flip", nullptr, &QTXCamera2Cache::flip, v != 0, v);
}
errorcode CameraInterface::camera_set_liveind(uint32_t v) {
  return Set("camera_set_liveind", nullptr, &QTXCamera2Cache::live, v != 0, v);
}
// Recorded like the other switches, but a synchronizer pass handles roi apart from them and sends
// it last, after the geometry numbers it puts into effect.
errorcode CameraInterface::camera_roi_enable(uint32_t v) {
  return Set("camera_roi_enable", nullptr, &QTXCamera2Cache::roi, v != 0, v);
}
errorcode CameraInterface::camera_set_lane_overlay_enable(uint32_t v) {
  return Set("camera_set_lane_overlay_enable", nullptr, &QTXCamera2Cache::lane_overlay_enable, v != 0, v);
}
errorcode CameraInterface::camera_set_text_overlay_enable(uint32_t v) {
  return Set("camera_set_text_overlay_enable", nullptr, &QTXCamera2Cache::text_overlay_enable, v != 0, v);
}

// The three automatic calls take no argument and write true; the manual setters above do not clear
// these flags.
errorcode CameraInterface::camera_set_brightness_auto() {
  return Set("camera_set_brightness_auto", nullptr, &QTXCamera2Cache::image_brightness_auto, true);
}
errorcode CameraInterface::camera_set_contrast_auto() {
  return Set("camera_set_contrast_auto", nullptr, &QTXCamera2Cache::image_contrast_auto, true);
}
errorcode CameraInterface::camera_set_white_balance_auto() {
  return Set("camera_set_white_balance_auto", nullptr, &QTXCamera2Cache::image_white_balance_auto, true);
}

namespace {

// Takes back the plain image size. With is_cached cleared, the next synchronizer pass reads both
// numbers from the camera again; the stored value itself is not touched. The caller holds
// cache_mutex.
void WithdrawSize(QTXCamera2Cache& cache) {
  for (NumElement* e : {&cache.image_size_x, &cache.image_size_y}) {
    e->is_cached = false;
    e->is_set = false;
  }
}

// Tells whether v differs from what the camera is known to have. With 100 cached, 120 is a change
// and 100 is not; an uncached element counts as unchanged unless force_sync is set.
bool Changed(const NumElement& e, int32_t v) { return e.force_sync || (e.is_cached && v != e.cached_value); }

}  // namespace

// A plain size and the region exclude each other here, so setting a size switches the region off.
// If the camera is known to have the region on, or a forced write of the switch was pending, the
// size is also marked to be read again.
errorcode CameraInterface::camera_set_size(uint32_t x, uint32_t y) {
  CacheContainer* c = Enter("camera_set_size", nullptr, x, y);
  if (!c) return 3;
  std::lock_guard<std::mutex> guard(c->cache_mutex);
  QTXCamera2Cache& cache = c->cache;
  // Read before the writes below, so that the decision rests on the state this call found.
  const bool forced = cache.roi.force_sync;
  cache.image_size_x.Write(static_cast<int32_t>(x));
  cache.image_size_y.Write(static_cast<int32_t>(y));
  cache.roi.Write(false);
  // Done last, so that nothing the writes above do to the marks of the size elements outlasts it.
  if (forced || (cache.roi.is_cached && cache.roi.cached_value)) WithdrawSize(cache);
  return 0;
}

// Shared by the five region geometry calls. It stores the pair and, if the pair changes while the
// region is wanted, has the switch written again, since the camera takes new geometry over only
// then. With a cached window of 800 by 480, a call with 800 and 400 forces the switch; repeating
// it once 400 is cached does not.
errorcode CameraInterface::RoiPair(const char* op, NumElement QTXCamera2Cache::*xe, NumElement QTXCamera2Cache::*ye,
                                   bool withdraws_size, uint32_t x, uint32_t y) {
  CacheContainer* c = Enter(op, nullptr, x, y);
  if (!c) return 3;
  std::lock_guard<std::mutex> guard(c->cache_mutex);
  QTXCamera2Cache& cache = c->cache;
  NumElement& ex = cache.*xe;
  NumElement& ey = cache.*ye;
  const bool changed = Changed(ex, static_cast<int32_t>(x)) || Changed(ey, static_cast<int32_t>(y));
  ex.Write(static_cast<int32_t>(x));
  ey.Write(static_cast<int32_t>(y));
  // This tests the application's wish, not cached_value, so a region requested a moment ago counts
  // already. With the region off the numbers just wait in the cache.
  if (!changed || !cache.roi.value) return 0;
  if (withdraws_size) WithdrawSize(cache);
  cache.roi.force_sync = true;
  return 0;
}

// Region size and scale withdraw the plain image size, which is then read from the camera again;
// start, source and window pass false and leave it.
errorcode CameraInterface::camera_set_roi_size(uint32_t x, uint32_t y) {
  return RoiPair("camera_set_roi_size", &QTXCamera2Cache::roi_size_x, &QTXCamera2Cache::roi_size_y, true, x, y);
}
errorcode CameraInterface::camera_set_roi_scale(uint32_t x, uint32_t y) {
  return RoiPair("camera_set_roi_scale", &QTXCamera2Cache::roi_scale_x, &QTXCamera2Cache::roi_scale_y, true, x, y);
}
errorcode CameraInterface::camera_set_roi_start_pos(uint32_t x, uint32_t y) {
  return RoiPair("camera_set_roi_start_pos", &QTXCamera2Cache::roi_start_x, &QTXCamera2Cache::roi_start_y, false, x,
                 y);
}
errorcode CameraInterface::camera_roi_source_size(uint32_t x, uint32_t y) {
  return RoiPair("camera_roi_source_size", &QTXCamera2Cache::roi_source_size_x, &QTXCamera2Cache::roi_source_size_y,
                 false, x, y);
}
errorcode CameraInterface::camera_set_window_size(uint32_t x, uint32_t y) {
  return RoiPair("camera_set_window_size", &QTXCamera2Cache::window_size_x, &QTXCamera2Cache::window_size_y, false,
                 x, y);
}

// Converts y before storing it. With coordsys 0 the stored number is y + 1; with coordsys 1 the
// picture's height is taken off as well, so y = 479 and a height of 480 give 0. The height is the
// one known at this moment, so set sizes first: a later size change does not redo the sum. The
// mode is logged but not used.
errorcode CameraInterface::camera_set_position(uint32_t x, uint32_t y, uint32_t coordsys, uint32_t mode) {
  CacheContainer* c = Enter("camera_set_position", nullptr, x, y, coordsys, mode);
  if (!c) return 3;
  std::lock_guard<std::mutex> guard(c->cache_mutex);
  QTXCamera2Cache& cache = c->cache;
  // 32-bit arithmetic that wraps as the camera's coordinates do.
  uint32_t stored = 0;
  if (coordsys == 0) {
    stored = y + 1u;
  } else if (coordsys == 1) {
    int32_t h = 0;
    // With the region on, the window height counts, and -1 there means none is set. Then the
    // region height is scaled in percent: 240 at 150 gives 360, with fractions cut off. The
    // product is formed in 64 bits because two 32-bit factors can exceed 32 bits before the
    // division.
    if (cache.roi.value) {
      h = cache.window_size_y.value != -1
              ? cache.window_size_y.value
              : static_cast<int32_t>(static_cast<int64_t>(cache.roi_size_y.value) * cache.roi_scale_y.value / 100);
    } else {
      h = cache.image_size_y.value;
    }
    // A picture that starts above the origin comes out negative: y = 99 and a height of 480 wrap
    // to 4294966916, which is stored as -380.
    stored = y + 1u - static_cast<uint32_t>(h);
  } else {
    // Returns before either write, so the old position stays. The code is the same 3 as for a
    // missing selection.
    VLOG_ERROR << "camera_set_position - provided camera_coordsys_t (" << coordsys << ") is not implemented!";
    return 3;
  }
  cache.image_pos_x.Write(static_cast<int32_t>(x));
  cache.image_pos_y.Write(static_cast<int32_t>(stored));
  // Enter has logged the caller's y; this line shows the converted one.
  VLOG_DEBUG << "camera_set_position(" << x << "," << static_cast<int32_t>(stored) << ") - " << " ["
             << cache.camera_name << "] ";
  return 0;
}

// Returns the stored numbers, not the arguments of the setter: after y = 10 with coordsys 0 it
// gives 11. It reads value and not cached_value, so a new position shows before the camera has it.
// Either pointer may be null.
errorcode CameraInterface::camera_get_position(uint32_t* x, uint32_t* y) {
  CacheContainer* c = Enter("camera_get_position", nullptr);
  if (!c) return 3;
  std::lock_guard<std::mutex> guard(c->cache_mutex);
  if (x) *x = static_cast<uint32_t>(c->cache.image_pos_x.value);
  if (y) *y = static_cast<uint32_t>(c->cache.image_pos_y.value);
  return 0;
}

// The order in t is fixed: colR, colG, colB, then the text. Colours stay texts and are not checked
// here.
errorcode CameraInterface::camera_set_text_overlay_data(int32_t x, int32_t y, uint32_t size,
                                                        const std::array<std::string, 4>& t) {
  CacheContainer* c = Enter("camera_set_text_overlay_data", nullptr, x, y, size, t[0], t[1], t[2], t[3]);
  if (!c) return 3;
  std::lock_guard<std::mutex> guard(c->cache_mutex);
  QTXCamera2Cache& cache = c->cache;
  cache.text_overlay_pos_x.Write(x);
  cache.text_overlay_pos_y.Write(y);
  cache.text_overlay_size.Write(static_cast<int32_t>(size));
  cache.text_overlay_colR.set(t[0]);
  cache.text_overlay_colG.set(t[1]);
  cache.text_overlay_colB.set(t[2]);
  cache.text_overlay_text.set(t[3]);
  return 0;
}

// The position in each array decides the target. The numbers run x0, x3, y0, y1, y2, y3; the texts
// start with the angle, followed by three colour triples, so t[4] is the R part of col1. A new
// element needs its place in both the table and the caller's array.
errorcode CameraInterface::camera_set_lane_overlay_data(const std::array<uint32_t, 6>& n,
                                                        const std::array<std::string, 10>& t) {
  CacheContainer* c = Enter("camera_set_lane_overlay_data", nullptr, n[0], n[1], n[2], n[3], n[4], n[5], t[0], t[1],
                            t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9]);
  if (!c) return 3;
  std::lock_guard<std::mutex> guard(c->cache_mutex);
  QTXCamera2Cache& cache = c->cache;
  NumElement* nums[] = {&cache.lane_overlay_x0, &cache.lane_overlay_x3, &cache.lane_overlay_y0,
                        &cache.lane_overlay_y1, &cache.lane_overlay_y2, &cache.lane_overlay_y3};
  for (std::size_t i = 0; i < 6; ++i) nums[i]->Write(static_cast<int32_t>(n[i]));
  StrElement* texts[] = {&cache.lane_overlay_angle,  &cache.lane_overlay_col0_R, &cache.lane_overlay_col0_G,
                         &cache.lane_overlay_col0_B, &cache.lane_overlay_col1_R, &cache.lane_overlay_col1_G,
                         &cache.lane_overlay_col1_B, &cache.lane_overlay_col2_R, &cache.lane_overlay_col2_G,
                         &cache.lane_overlay_col2_B};
  for (std::size_t i = 0; i < 10; ++i) texts[i]->set(t[i]);
  return 0;
}

// Answers from the flag kept by the monitor thread, without asking the camera. It can therefore
// lag: a lost camera counts as online until the third failed poll. 0 is online, 2 offline.
errorcode CameraInterface::camera_check_available() {
  CacheContainer* c = Enter("camera_check_available", nullptr);
  if (!c) return 3;
  std::lock_guard<std::mutex> guard(c->cache_mutex);
  return c->cache.is_online ? 0 : 2;
}

// Items 14, 15, 16 and 23 are answered in any state. The others need a completely cached camera;
// until then, and for unknown items, the call returns 0 and leaves *answer as it was, so a caller
// should preset it.
errorcode CameraInterface::camera_get_information(uint32_t item, uint32_t* answer) {
  CacheContainer* c = Enter("camera_get_information", nullptr, item);
  if (!c) return 3;
  std::lock_guard<std::mutex> guard(c->cache_mutex);
  QTXCamera2Cache& cache = c->cache;
  const bool cached = cache.completelyCached();
  // Accepts a null answer and cuts the number to 32 unsigned bits, so -5 arrives as 4294967291. It
  // returns 0 so that a case can end in one statement.
  auto put = [answer](int64_t v) {
    if (answer) *answer = static_cast<uint32_t>(v);
    return 0u;
  };
  if (!cached) {
    VLOG_DEBUG << "Camera is not cached!";
  }
  // Comes from the last progress message, whichever camera that named. Item 16 packs two numbers:
  // file 2 at level 3 gives 203. lastUpdate takes update_mutex_ while cache_mutex is held, so code
  // holding update_mutex_ must not wait for a cache_mutex.
  if (item == 14 || item == 16) {
    const CameraUpdateInformation update = client_.lastUpdate();
    return put(item == 14 ? update.update_progress()
                          : 100 * static_cast<int64_t>(update.update_file()) + update.update_level());
  }
  // Later tests override earlier ones: 0 offline, 1 online, 2 completely cached, 3 streaming.
  // Streaming goes by the camera's last known value, not by the application's wish.
  if (item == 15) {
    int v = cache.is_online ? 1 : 0;
    if (cached) v = 2;
    if (cache.stream.cached_value) v = 3;
    return put(v);
  }
  if (item == 23) return put(2);
  if (!cached) return 0;
  const auto integer = [](const FlagElement& e) { return LeadingInteger(e.cached_value); };
  switch (item) {
    case 1: return put(integer(cache.frame_count));
    case 2: return put(integer(cache.frame_avgrate));
    // Milliseconds per frame, cut to a whole number: a rate of 30 gives 33. The zero test prevents
    // a division by zero and also covers a rate text without a number.
    case 3: {
      const int32_t rate = integer(cache.frame_avgrate);
      return put(rate == 0 ? 0 : 1000 / rate);
    }
    case 4: return put(integer(cache.frame_curtime));
    case 5: return put(integer(cache.frame_mintime));
    case 6: return put(integer(cache.frame_maxtime));
    case 7: return put(integer(cache.temperature));
    // Versions are handed out piece by piece, an even item for the first piece and the odd one
    // after it for the second: "4.12" gives 4 and 12.
    case 8: return put(VersionNumber(cache.innercore.cached_value, 0));
    case 9: return put(VersionNumber(cache.innercore.cached_value, 1));
    case 10: return put(VersionNumber(cache.outercore.cached_value, 0));
    case 11: return put(VersionNumber(cache.outercore.cached_value, 1));
    case 12: return put(VersionNumber(cache.fpga_version.cached_value, 0));
    case 13: return put(VersionNumber(cache.fpga_version.cached_value, 1));
    default:
      VLOG_DEBUG << "camera information type (" << item << ") not implemented!";
      return 0;
  }
}

// The client also ends the threads of the existing caches before it sends this command, so values
// set on them afterwards are stored but not sent. The result is 0 even if the command fails.
errorcode CameraInterface::camera_close() {
  VLOG_DEBUG << "camera_close - Quit all camera applications";
  int32_t reply = 0;
  client_.ControlCommand(QUIT_ALL, reply, 0);
  return 0;
}

// Returns 0 whether or not the command got through; progress shows up later in items 14 and 16.
errorcode CameraInterface::camera_update() {
  VLOG_DEBUG << "camera_update - Start update process for all cameras";
  int32_t reply = 0;
  client_.ControlCommand(UPDATE_ALL, reply, 0);
  return 0;
}

// Reports a failed command as 3, unlike the two calls above. The local pipe values are cleared
// even then.
errorcode CameraInterface::camera_stop_all() {
  VLOG_DEBUG << "camera_stop_all";
  int32_t reply = 0;
  return client_.ControlCommand(STOP_ALL, reply, 0) ? 0 : 3;
}

// Returns 0 like a successful call, so the debug log is the one place where the difference shows.
errorcode CameraInterface::NotImplemented(const char* op) {
  VLOG_DEBUG << op << " - " << " [" << camera_selected_name() << "] " << " - not implemented";
  return 0;
}

// The selection stays as it is; camera_select is the call that changes it.
errorcode CameraInterface::camera_set_selected_to(const char* name) {
  VLOG_DEBUG << "camera_set_selected_to(" << (name ? name : "(null)") << ") - not implemented";
  return 0;
}
errorcode CameraInterface::camera_set_rotation(uint32_t v) {
  VLOG_DEBUG << "camera_set_rotation(" << v << ") - " << " [" << camera_selected_name() << "] " << " - not implemented";
  return 0;
}
errorcode CameraInterface::camera_set_sharp(uint32_t v) {
  VLOG_DEBUG << "camera_set_sharp(" << v << ") - " << " [" << camera_selected_name() << "] " << " - not implemented";
  return 0;
}
errorcode CameraInterface::camera_delete_image() { return NotImplemented("camera_delete_image"); }
errorcode CameraInterface::camera_use_internal_settings() { return NotImplemented("camera_use_internal_settings"); }
errorcode CameraInterface::camera_set_tuple_value(uint32_t, uint32_t) { return NotImplemented("camera_set_tuple_value"); }
// The pointer is not written, so the caller's variable keeps its content.
errorcode CameraInterface::camera_get_tuple_value(uint32_t, uint32_t*) { return NotImplemented("camera_get_tuple_value"); }

// Dumps camera n without lasting effect on an earlier selection. If n is not the selected one,
// "cam" plus the number is selected for the dump, which creates a cache and its threads if there
// is none yet, and the earlier name is selected again.
std::string CameraInterface::dump_camera_cache(int32_t n) {
  CacheContainer* c = client_.selected();
  std::string text;
  if (c && c->cache.camera_number == n) {
    std::lock_guard<std::mutex> guard(c->cache_mutex);
    text = c->cache.dump();
  } else {
    const std::string previous = camera_selected_name();
    client_.selectCamera("cam" + std::to_string(n));
    // Needs no null test, since selectCamera leaves a container selected on each of its paths.
    CacheContainer* now = client_.selected();
    {
      std::lock_guard<std::mutex> guard(now->cache_mutex);
      text = now->cache.dump();
    }
    // Without an earlier selection camera n stays selected: there is no empty name to go back to.
    if (!previous.empty()) client_.selectCamera(previous);
  }
  // Printed after the lock is released, so a slow console does not hold up the camera's threads.
  std::cout << text << std::endl;
  return text;
}

errorcode camera_init() {
  VLOG_DEBUG << "camera_init - Create a temporary file which indicates that legacy_vemtic_app is visualized!";
  // The flag the touch feed and the viewers wait for. Created exclusively and never through a
  // link another user may have placed in the shared temporary directory.
  const std::string path = vemtic::settings::SystemPath("/tmp/wayland_is_ready");
  // Only the existence counts, not the contents of st. lstat does not follow links, so even a
  // dangling link counts as present.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return 0;
  // Something may appear at the path after the test above; O_EXCL then makes the open fail and
  // leaves it untouched. The function returns 0 in that case too.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  return 0;
}

// Built on the first call. The client is completed before api and therefore destroyed after it, so
// the reference inside api stays valid at exit.
CameraInterface& GlobalCameraInterface() {
  static CameraInterface api(GlobalCamhubClient());
  return api;
}

errorcode camera_close() { return GlobalCameraInterface().camera_close(); }
errorcode camera_update() { return GlobalCameraInterface().camera_update(); }
errorcode camera_stop_all() { return GlobalCameraInterface().camera_stop_all(); }
// Drops the returned text, which has already gone to standard output.
void dump_camera_cache(int32_t n) { GlobalCameraInterface().dump_camera_cache(n); }

}  // namespace camclient
