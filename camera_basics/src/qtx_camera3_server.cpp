/*
 * Answers gRPC commands for a camera and its video pipeline, and watches from a background thread
 * whether the camera can be reached. Each of the four handlers logs its request, passes it to an
 * action method that maps the instruction to a camera call, a pipeline call or an overlay field,
 * and lets Finish turn the outcome into reply, log lines and status. The monitor thread repeats
 * monitorPass, which steps between offline, online and streaming and empties the settings cache
 * when a lost camera comes back. Handlers and monitor thread share the camera, the pipeline and
 * revision_number, so both sides can reach them at the same time.
 */
#include "camera_basics/qtx_camera3_server.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "camhub/instruction_names.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"

using vemtic::log::Severity;

namespace {

// The texts of one handler kind.
struct Kind {
  // Each text ends behind an open bracket; the code using it appends the instruction's name and
  // the closing bracket. The constants below are filled by position, so a new or moved field must
  // be followed in all four.
  const char* request;
  const char* reply;
  const char* failed;
  const char* missing;
};
const Kind kBool{"Bool request [", "Bool reply [", "Execution of boolean instr [", "Bool command ["};
const Kind kNum{"Numeric request [", "Numeric reply [", "Execution of numeric instr [", "Numeric command ["};
const Kind kStr{"String request [", "String reply [", "Execution of string instr [", "String command ["};
const Kind kFlag{"Flag request [", "Flag reply [", "Execution of flag instr [", "Flag command ["};

// size × scale / 100, cutting toward zero; false when the result does not fit an int.
bool ScaledSize(int size, int scale, int& result) {
  // The product is formed in 64 bits, where two 32-bit factors cannot overflow. 333 at 50 gives
  // 16650 / 100 = 166; 2000000000 at 200 gives 4000000000, which is refused and leaves result
  // untouched.
  const long long scaled = static_cast<long long>(size) * scale / 100;
  if (scaled < INT_MIN || scaled > INT_MAX) return false;
  result = static_cast<int>(scaled);
  return true;
}

// The overloads let Finish print the value of each handler kind with the same expression.
std::string Show(bool v) { return v ? "true" : "false"; }
std::string Show(int v) { return std::to_string(v); }
const std::string& Show(const std::string& v) { return v; }

template <typename Type>
std::string NameOf(Type type) {
  // The text is whatever operator<< yields for the instruction type, so log lines follow that
  // operator.
  std::ostringstream out;
  out << type;
  return out.str();
}

// "%f" writes six decimals, so 0.5 becomes "0.500000". The longest finite float needs 39 digits, a
// sign, a point and the decimals, 47 characters in all, which fits the buffer with its terminator.
std::string ShowFloat(float v) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(v));
  return text;
}

// Overlay numbers arrive as text; what is no number counts as 0.
float ReadNumber(const std::string& text) { return static_cast<float>(std::strtod(text.c_str(), nullptr)); }

// The level check saves the write, not the building of the message: callers have already put the
// string together.
void Log(Severity severity, const std::string& message) {
  if (vemtic::log::Enabled(severity)) vemtic::log::Write(severity, "QTXCamera3Server", 0, nullptr, message);
}

// The common end of every handler: reply, log lines and status.
template <typename Response, typename Type, typename Value>
grpc::Status Finish(const Kind& kind, int result, Type type, const Value& value, int32_t magic, Severity replySeverity,
                    Response* response) {
  // The number in braces is the request's own magic, repeated in the log so that request and reply
  // lines can be matched when several commands overlap.
  const std::string name = NameOf(type);
  const std::string tag = "] {" + std::to_string(magic) + "}";
  // The handlers cast Result to int before they call, so 2 and 1 here have to stay the values of
  // not_implemented and failed. Only this branch gives the client an RPC error.
  if (result == 2) {
    Log(Severity::warning, std::string(kind.missing) + name + "] is not implemented! {" + std::to_string(magic) + "}");
    response->Clear();
    return grpc::Status(grpc::StatusCode::CANCELLED, "not implemented");
  }
  // A failed instruction still ends with status OK. The client recognises it by the empty
  // response, in which neither the instruction type nor the value is set.
  if (result == 1) {
    response->Clear();
    Log(Severity::warning, std::string(kind.failed) + name + "] failed! {" + std::to_string(magic) + "}");
    return grpc::Status::OK;
  }
  response->set_instr_type(type);
  response->set_value(value);
  Log(replySeverity, std::string(kind.reply) + name + " = " + Show(value) + tag);
  return grpc::Status::OK;
}

}  // namespace

// Only the addresses are kept, so camera and pipeline must outlive the server. The thread starts
// in the body, after the members have been initialised; without startMonitor nothing here probes
// the camera.
QTXCamera3Server::QTXCamera3Server(QTXCamera3& camera_, UDPPipeline& pipeline_, bool startMonitor)
    : camera(&camera_), pipeline(&pipeline_) {
  if (startMonitor) monitor_thread = std::thread([this] { monitorCamera(); });
}

// The thread uses members of this object, so it must have ended before they go. The join waits for
// a pass that is still talking to the camera; the pause between passes is cut short by
// stopMonitor.
QTXCamera3Server::~QTXCamera3Server() {
  stopMonitor();
  if (monitor_thread.joinable()) monitor_thread.join();
}

void QTXCamera3Server::stopMonitor() {
  // stop_ changes under the same mutex the waiting thread holds while it tests it. Without the
  // lock the notification could fall between that test and the sleep, and the thread would sleep
  // out its pause.
  std::lock_guard<std::mutex> lock(stop_mutex_);
  stop_ = true;
  stop_cv_.notify_all();
}

int QTXCamera3Server::monitorState() {
  // The states as monitorPass sets them: 0 is offline, 1 is in contact with the cache still being
  // filled, 2 is in contact with all refreshed settings cached.
  std::lock_guard<std::mutex> lock(state_mutex);
  return monitor_state;
}

void QTXCamera3Server::monitorCamera() {
  std::unique_lock<std::mutex> lock(stop_mutex_);
  while (!stop_) {
    // The mutex is released during the pass, because a pass talks to the camera and may take long;
    // stopMonitor would otherwise block until it is over. It is held again before stop_ is tested.
    lock.unlock();
    const int pause = monitorPass();
    lock.lock();
    // The pause runs on the clock in force and ends early when the server stops.
    if (pause > 0) {
      vemtic::TimedWait(pause, [&](int ms) {
        return stop_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
      });
    }
  }
}

// Runs one step of the state machine and returns the pause in milliseconds before the next.
// pass_state_ is 0 while the camera is offline, 1 while it answers but the pipeline is not
// playing, and 2 while it is streaming. The first part probes and moves pass_state_; the second
// part derives monitor_state, the one seen from outside, from the result.
int QTXCamera3Server::monitorPass() {
  std::string temperature;
  // The temperature serves only as a sign of life: its text is not used, just whether the read
  // succeeded. It is asked for with force set.
  const bool probe = camera->getTemperature(temperature, true);
  int pause = 0;
  bool offline = false;
  switch (pass_state_) {
    case 0:
      if (probe) {
        VLOG_INFO << "[MONITOR] Camera went online!";
        pass_state_ = 1;
        failures_ = 0;
      } else {
        offline = true;
        pause = 500;
      }
      break;
    case 1:
      // Without streaming, two missed probes in a row are forgiven, each followed by a second's
      // pause. failures_ goes 0, 1, 2, and the third miss takes the camera offline; an answer in
      // between starts the count again.
      if (probe) {
        failures_ = 0;
        if (pipeline->isPlaying()) {
          VLOG_INFO << "[MONITOR] Pipeline state has been changed to <STREAMING>!";
          pass_state_ = 2;
        } else {
          pause = 1000;
        }
      } else if (failures_ <= 1) {
        ++failures_;
        pause = 1000;
      } else {
        VLOG_ERROR << "[MONITOR] Camera went offline!";
        pass_state_ = 0;
        offline = true;
      }
      break;
    default:
      // While streaming a single missed probe is enough: the pipeline is stopped before the state
      // falls back to offline, so it does not go on playing for a camera that is gone.
      if (!probe) {
        pipeline->stop();
        VLOG_ERROR << "[MONITOR] Camera went offline! Forcing the pipeline to stop!";
        pass_state_ = 0;
        // pause stays 0 here, so the next pass probes again at once; the half-second rhythm of the
        // offline state starts only if that probe fails too.
        offline = true;
      } else if (!pipeline->isPlaying()) {
        failures_ = 0;
        VLOG_INFO << "[MONITOR] Pipeline state has been changed to <PAUSED>!";
        pass_state_ = 1;
      } else {
        failures_ = 0;
        // The figures are handed to the camera object as text, where the FRAME_ instructions of
        // flagAction fetch them. Without new statistics the earlier figures stay in place.
        if (pipeline->getFpsStatistics()) {
          const FpsStatistics s = pipeline->getFpsRecord();
          camera->setFrameCount(std::to_string(s.rendered), false);
          camera->setFrameAvgRate(std::to_string(s.average), false);
          camera->setFrameCurRate(std::to_string(s.current), false);
          camera->setFrameCurTime(std::to_string(s.frame_time), false);
          camera->setFrameMinTime(std::to_string(s.min_time), false);
          camera->setFrameMaxTime(std::to_string(s.max_time), false);
        } else {
          VLOG_INFO << "[MONITOR] No new frames received.";
        }
        pause = 500;
      }
      break;
  }
  // Taken only after the probe, so that monitorState() does not have to wait for a slow camera.
  // From here to the return the lock covers each change of monitor_state.
  std::lock_guard<std::mutex> lock(state_mutex);
  if (offline) {
    monitor_state = 0;
    return pause;
  }
  QTXCamera2Cache& cache = camera->getCache();
  // True in the very pass that regains contact. revision_number is still 0 at the first contact,
  // so the cache survives it; from the second contact on it is emptied first. The number then goes
  // up, 1 after the first contact and 2 after the first return, which tells a polling client that
  // settings must be read anew.
  if (monitor_state == 0 && pass_state_ == 1) {
    // A camera that comes back may have changed while it was away: whatever the cache holds may
    // be stale. The first contact finds what the start-up has just read from it.
    if (revision_number > 0) cache.clearCached();
    monitor_state = 1;
    ++revision_number;
    return 0;
  }
  // Viewer-only values (overlays, window size, frame statistics) are never read from the
  // camera: the camera's settings alone decide that the cache is whole again.
  if (monitor_state == 1 && camera->refreshedSettingsCached()) {
    monitor_state = 2;
    return 0;
  }
  return pause;
}

// Gives the pipeline the size to draw at: the camera's image size without ROI; with ROI the window
// size, or else the ROI size times its scale. The pipeline is touched only once both numbers are
// known, so a failure leaves its old size whole.
bool QTXCamera3Server::setRenderSize(bool roi) {
  // -1 marks a size nobody has set. The results of the two window reads are ignored because this
  // mark is what decides.
  int width = -1;
  int height = -1;
  if (roi) {
    camera->getWindowSizeX(width, false);
    camera->getWindowSizeY(height, false);
    // One missing window size is enough to compute both, so width and height never come from
    // different sources. A ROI of 640 at 150 percent gives 960.
    if (width == -1 || height == -1) {
      int size_x, size_y, scale_x, scale_y;
      if (!camera->getROIWidth(size_x, false) || !camera->getROIHeight(size_y, false) ||
          !camera->getROIWidthScale(scale_x, false) || !camera->getROIHeightScale(scale_y, false)) {
        return false;
      }
      // The four values are the camera's own answers; a product that leaves the int range is
      // refused like any other reading the viewer cannot use.
      if (!ScaledSize(size_x, scale_x, width) || !ScaledSize(size_y, scale_y, height)) {
        VLOG_ERROR << "Cannot compute the ROI render size from " << size_x << " x " << scale_x << "% by " << size_y
                   << " x " << scale_y << "%!";
        return false;
      }
    }
  } else if (!camera->getImageWidth(width, false) || !camera->getImageHeight(height, false)) {
    return false;
  }
  pipeline->setWidth(width);
  pipeline->setHeight(height);
  return true;
}

// Carries out one boolean instruction. v brings in the value on a set and takes the answer on a
// get. Plain settings only choose a setter and getter pair for the shared call at the end; cases
// that need more do their work and return from inside the switch.
QTXCamera3Server::Result QTXCamera3Server::boolAction(InstrBoolType type, bool set, bool force, bool& v) {
  QTXCamera3& c = *camera;
  using Setter = bool (QTXCamera3::*)(bool, bool);
  using Getter = bool (QTXCamera3::*)(bool&, bool);
  Setter setter = nullptr;
  Getter getter = nullptr;
  // Must come before the switch, which would otherwise pass these three instructions on to the
  // camera for both generations.
  if (second_generation() &&
      (type == IMAGE_CONTRAST_AUTO || type == IMAGE_BRIGHTNESS_AUTO || type == IMAGE_WHITE_BALANCE_AUTO)) {
    return Result::not_implemented;
  }
  switch (type) {
    case STREAM: setter = &QTXCamera3::setStreaming; getter = &QTXCamera3::getStreaming; break;
    case FLIP: setter = &QTXCamera3::setFlip; getter = &QTXCamera3::getFlip; break;
    case LIVE: setter = &QTXCamera3::setLiveIndicator; getter = &QTXCamera3::getLiveIndicator; break;
    case HEAT: setter = &QTXCamera3::setHeating; getter = &QTXCamera3::getHeating; break;
    case QTP: setter = &QTXCamera3::setQTPstatus; getter = &QTXCamera3::getQTPstatus; break;
    case IMAGE_CONTRAST_AUTO: setter = &QTXCamera3::setContrastAuto; getter = &QTXCamera3::getContrastAuto; break;
    case IMAGE_BRIGHTNESS_AUTO:
      setter = &QTXCamera3::setBrightnessAuto;
      getter = &QTXCamera3::getBrightnessAuto;
      break;
    case IMAGE_WHITE_BALANCE_AUTO:
      setter = &QTXCamera3::setWhiteBalanceAuto;
      getter = &QTXCamera3::getWhiteBalanceAuto;
      break;
    case MIRROR:
      if (second_generation()) {
        return (set ? c.setMirror(v, force) : c.getMirror(v, force)) ? Result::ok : Result::failed;
      }
      // The camera keeps the mirror setting in the opposite sense of the service.
      if (set) return c.setMirror(!v, force) ? Result::ok : Result::failed;
      if (!c.getMirror(v, force)) return Result::failed;
      v = !v;
      return Result::ok;
    case ROI:
      if (!set) return c.getROIstatus(v, force) ? Result::ok : Result::failed;
      // The camera's switch comes first, then the render size that goes with the new mode. A
      // failed reply can therefore also mean that the camera switched but gave no usable size.
      if (!c.setROIstatus(v, force)) return Result::failed;
      return setRenderSize(v) ? Result::ok : Result::failed;
    case PIPE:
      // Playing is a state of the pipeline, so force has no meaning for the start, the stop or the
      // query. The image format is set only after the start, and only for cameras that are not
      // second generation.
      if (!set) {
        v = pipeline->isPlaying();
      } else if (v) {
        pipeline->start();
        if (!second_generation()) c.setImageFormat(2);
      } else {
        pipeline->stop();
      }
      return Result::ok;
    case LANE_OVERLAY_ENABLE:
      if (set) pipeline->setLaneOverlayEnable(v);
      v = pipeline->getLaneOverlayEnable();
      return Result::ok;
    case TEXT_OVERLAY_ENABLE:
      if (set) pipeline->setTextOverlayEnable(v);
      v = pipeline->getTextOverlayEnable();
      return Result::ok;
    default:
      return Result::not_implemented;
  }
  // Each case that gets this far has set both pointers. A new case must do the same or return,
  // since calling through a null member pointer is undefined.
  const bool ok = set ? (c.*setter)(v, force) : (c.*getter)(v, force);
  return ok ? Result::ok : Result::failed;
}

// Carries out one numeric instruction, with v used both ways as in boolAction. Second-generation
// cameras are sorted out first; what remains ends in the camera call at the bottom, in an overlay
// field, or in a return of its own. magic is needed only for the warning about the shift
// instructions.
QTXCamera3Server::Result QTXCamera3Server::numAction(InstrNumType type, bool set, bool force, int& v, int32_t magic) {
  QTXCamera3& c = *camera;
  using Setter = bool (QTXCamera3::*)(int, bool);
  using Getter = bool (QTXCamera3::*)(int&, bool);
  Setter setter = nullptr;
  Getter getter = nullptr;
  int32_t* lane_field = nullptr;
  int32_t* text_field = nullptr;
  // Only the addresses of overlay fields are formed from these references before the lock is held;
  // reading and writing waits until the mutex is taken further down.
  LaneOverlay& lane = pipeline->getLaneOverlay();
  TextOverlay& text = pipeline->getTextOverlay();
  if (second_generation()) {
    switch (type) {
      case SHIFT_X:
      case SHIFT_Y:
        // The shift instructions count as failed, not as not implemented, so the client gets
        // status OK with an empty response.
        Log(Severity::warning, "Numeric command [" + NameOf(type) + "] is not supported! {" + std::to_string(magic) + "}");
        return Result::failed;
      case IMAGE_BRIGHTNESS:
      case IMAGE_WHITE_BALANCE:
      case IMAGE_SATURATION:
      case IMAGE_BITRATE:
        return Result::not_implemented;
      case ROI_SIZE_X:
      case ROI_SIZE_Y:
      case ROI_START_X:
      case ROI_START_Y:
      case ROI_SCALE_X:
      case ROI_SCALE_Y:
        return roiAction(type, set, force, v);
      default:
        break;
    }
  }
  switch (type) {
    case IMAGE_SIZE_X:
      if (set) {
        // The pipeline takes over the width only after the camera has accepted it, so the two do
        // not drift apart on a refused value. The height below follows the same rule.
        if (!c.setImageWidth(v, force)) return Result::failed;
        pipeline->setWidth(v);
        return Result::ok;
      }
      getter = &QTXCamera3::getImageWidth;
      break;
    case IMAGE_SIZE_Y:
      if (set) {
        if (!c.setImageHeight(v, force)) return Result::failed;
        pipeline->setHeight(v);
        return Result::ok;
      }
      getter = &QTXCamera3::getImageHeight;
      break;
    case IMAGE_QUALITY: setter = &QTXCamera3::setImageQuality; getter = &QTXCamera3::getImageQuality; break;
    case IMAGE_CONTRAST: setter = &QTXCamera3::setImageContrast; getter = &QTXCamera3::getImageContrast; break;
    case UDP_PORT: setter = &QTXCamera3::setUDPport; getter = &QTXCamera3::getUDPport; break;
    case TCP_PORT: setter = &QTXCamera3::setTCPport; getter = &QTXCamera3::getTCPport; break;
    case FPS_DIVISOR: setter = &QTXCamera3::setFPSdivisor; getter = &QTXCamera3::getFPSdivisor; break;
    case ROI_SIZE_X: setter = &QTXCamera3::setROIWidth; getter = &QTXCamera3::getROIWidth; break;
    case ROI_SIZE_Y: setter = &QTXCamera3::setROIHeight; getter = &QTXCamera3::getROIHeight; break;
    case ROI_SCALE_X: setter = &QTXCamera3::setROIWidthScale; getter = &QTXCamera3::getROIWidthScale; break;
    case ROI_SCALE_Y: setter = &QTXCamera3::setROIHeightScale; getter = &QTXCamera3::getROIHeightScale; break;
    case ROI_START_X: setter = &QTXCamera3::setROIxPos; getter = &QTXCamera3::getROIxPos; break;
    case ROI_START_Y: setter = &QTXCamera3::setROIyPos; getter = &QTXCamera3::getROIyPos; break;
    case ROI_SOURCE_SIZE_X:
      setter = &QTXCamera3::setROISourceSizeX;
      getter = &QTXCamera3::getROISourceSizeX;
      break;
    case ROI_SOURCE_SIZE_Y:
      setter = &QTXCamera3::setROISourceSizeY;
      getter = &QTXCamera3::getROISourceSizeY;
      break;
    case WINDOW_SIZE_X: setter = &QTXCamera3::setWindowSizeX; getter = &QTXCamera3::getWindowSizeX; break;
    case WINDOW_SIZE_Y: setter = &QTXCamera3::setWindowSizeY; getter = &QTXCamera3::getWindowSizeY; break;
    case IMAGE_BRIGHTNESS:
      setter = &QTXCamera3::setImageBrightness;
      getter = &QTXCamera3::getImageBrightness;
      break;
    case IMAGE_WHITE_BALANCE:
      setter = &QTXCamera3::setImageWhiteBalance;
      getter = &QTXCamera3::getImageWhiteBalance;
      break;
    case IMAGE_SATURATION:
      setter = &QTXCamera3::setImageSaturation;
      getter = &QTXCamera3::getImageSaturation;
      break;
    case IMAGE_BITRATE: setter = &QTXCamera3::setImageBitrate; getter = &QTXCamera3::getImageBitrate; break;
    case IMAGE_POS_X:
    case IMAGE_POS_Y: {
      const bool x = type == IMAGE_POS_X;
      if (!set) {
        v = x ? pipeline->getPositionX() : pipeline->getPositionY();
        return Result::ok;
      }
      // The pipeline owns the position. After a set the camera object is given what the pipeline
      // now reports, not the requested number, even when the set was refused, so both hold the
      // same position.
      const bool ok = x ? pipeline->setPositionX(v) : pipeline->setPositionY(v);
      if (x) {
        c.setImagePosX(pipeline->getPositionX());
      } else {
        c.setImagePosY(pipeline->getPositionY());
      }
      return ok ? Result::ok : Result::failed;
    }
    case LANE_OVERLAY_X0: lane_field = &lane.x0; break;
    case LANE_OVERLAY_X3: lane_field = &lane.x3; break;
    case LANE_OVERLAY_Y0: lane_field = &lane.y0; break;
    case LANE_OVERLAY_Y1: lane_field = &lane.y1; break;
    case LANE_OVERLAY_Y2: lane_field = &lane.y2; break;
    case LANE_OVERLAY_Y3: lane_field = &lane.y3; break;
    case TEXT_OVERLAY_POS_X: text_field = &text.posX; break;
    case TEXT_OVERLAY_POS_Y: text_field = &text.posY; break;
    case TEXT_OVERLAY_SIZE: text_field = &text.size; break;
    default:
      return Result::not_implemented;
  }
  // A field pointer is set only for overlay instructions, which live in the pipeline's memory and
  // never reach the camera; force does not matter for them. With both pointers null the
  // instruction is a camera setting.
  if (int32_t* field = lane_field ? lane_field : text_field) {
    std::lock_guard<std::mutex> lock(pipeline->overlayMutex());
    if (set) {
      *field = v;
    } else {
      v = *field;
    }
    return Result::ok;
  }
  // Here too the cases left over must have set the pointer that is used. The image sizes set only
  // a getter, which is enough because their set branch has returned already.
  const bool ok = set ? (c.*setter)(v, force) : (c.*getter)(v, force);
  return ok ? Result::ok : Result::failed;
}

// Yields 2 only if both source sizes match. The zeros make a size that could not be read count as
// no match, so the factor falls back to 1 and values pass unchanged.
int QTXCamera3Server::roiFactor() {
  int x = 0;
  int y = 0;
  camera->getROISourceSizeX(x, false);
  camera->getROISourceSizeY(y, false);
  return x == 1280 && y == 960 ? 2 : 1;
}

// The service speaks in the 1280 x 960 source's pixels when that is the source; the camera's
// sensor has half of them: sizes and positions are halved on their way to the camera, the scale
// factors doubled, and the other way round on their way back.
QTXCamera3Server::Result QTXCamera3Server::roiAction(InstrNumType type, bool set, bool force, int& v) {
  QTXCamera3& c = *camera;
  // The factor is looked up for each call, so a changed source size takes effect with the next
  // instruction.
  const int s = roiFactor();
  using Setter = bool (QTXCamera3::*)(int, bool);
  using Getter = bool (QTXCamera3::*)(int&, bool);
  Setter setter = nullptr;
  Getter getter = nullptr;
  bool scale = false;
  switch (type) {
    case ROI_SIZE_X: setter = &QTXCamera3::setROIWidth; getter = &QTXCamera3::getROIWidth; break;
    case ROI_SIZE_Y: setter = &QTXCamera3::setROIHeight; getter = &QTXCamera3::getROIHeight; break;
    case ROI_START_X: setter = &QTXCamera3::setROIxPos; getter = &QTXCamera3::getROIxPos; break;
    case ROI_START_Y: setter = &QTXCamera3::setROIyPos; getter = &QTXCamera3::getROIyPos; break;
    case ROI_SCALE_X: setter = &QTXCamera3::setROIWidthScale; getter = &QTXCamera3::getROIWidthScale; scale = true; break;
    // numAction sends only the six ROI instructions here, so the default stands for ROI_SCALE_Y.
    // Another instruction added there would need its own case, or it would be taken for the height
    // scale.
    default: setter = &QTXCamera3::setROIHeightScale; getter = &QTXCamera3::getROIHeightScale; scale = true; break;
  }
  // Any number may come in, from the service or from the camera: a product beyond 32 bits
  // saturates (and then fails the setter's range) instead of wrapping.
  const auto times = [s](int value) {
    // Multiplied in 64 bits before the clamp: with factor 2, 1500000000 becomes 3000000000 and is
    // cut to 2147483647.
    return static_cast<int>(std::clamp<int64_t>(int64_t{value} * s, INT32_MIN, INT32_MAX));
  };
  // With factor 2 a size of 641 goes to the camera as 320 and is read back as 640, as the division
  // drops the odd pixel. A scale of 50 goes out as 100 and comes back as 50.
  if (set) return (c.*setter)(scale ? times(v) : v / s, force) ? Result::ok : Result::failed;
  int camera_value = 0;
  if (!(c.*getter)(camera_value, force)) return Result::failed;
  v = scale ? camera_value / s : times(camera_value);
  return Result::ok;
}

// Carries out one text instruction. Addresses go to the camera, the log level to this process, and
// overlay text and colours straight into the pipeline's overlay data. Most overlay cases only pick
// a float, which the end of the method converts from or to text.
QTXCamera3Server::Result QTXCamera3Server::strAction(InstrStrType type, bool set, bool force, std::string& v,
                                                     int32_t magic) {
  QTXCamera3& c = *camera;
  LaneOverlay& lane = pipeline->getLaneOverlay();
  TextOverlay& text = pipeline->getTextOverlay();
  float* number = nullptr;
  switch (type) {
    case MAC_ADDRESS:
      return (set ? c.setMACaddress(v, force) : c.getMACaddress(v, force)) ? Result::ok : Result::failed;
    case IP_ADDRESS:
      return (set ? c.setIPaddress(v, force) : c.getIPaddress(v, force)) ? Result::ok : Result::failed;
    case DEBUG_LEVEL:
      if (set) {
        // The level applies to the whole application, not just to this class. The line about the
        // change is written only if the new level still lets info messages through.
        const Severity level = vemtic::log::SeverityFromFirstLetter(v);
        vemtic::log::SetLevel(level);
        if (level >= Severity::info) {
          VLOG_INFO << "Change loglevel of this application to " << v << " {" << magic << "}";
        }
      } else {
        v = vemtic::log::SeverityName(vemtic::log::Level());
      }
      return Result::ok;
    case TEXT_OVERLAY_TEXT: {
      // The lock keeps another thread that honours this mutex from meeting a string that is half
      // replaced.
      std::lock_guard<std::mutex> lock(pipeline->overlayMutex());
      if (set) {
        text.text = v;
      } else {
        v = text.text;
      }
      return Result::ok;
    }
    case LANE_OVERLAY_ANGLE: number = &lane.angle; break;
    case LANE_OVERLAY_COL0R: number = &lane.col0[0]; break;
    case LANE_OVERLAY_COL0G: number = &lane.col0[1]; break;
    case LANE_OVERLAY_COL0B: number = &lane.col0[2]; break;
    case LANE_OVERLAY_COL1R: number = &lane.col1[0]; break;
    case LANE_OVERLAY_COL1G: number = &lane.col1[1]; break;
    case LANE_OVERLAY_COL1B: number = &lane.col1[2]; break;
    case LANE_OVERLAY_COL2R: number = &lane.col2[0]; break;
    case LANE_OVERLAY_COL2G: number = &lane.col2[1]; break;
    case LANE_OVERLAY_COL2B: number = &lane.col2[2]; break;
    case TEXT_OVERLAY_COLR: number = &text.r; break;
    case TEXT_OVERLAY_COLG: number = &text.g; break;
    case TEXT_OVERLAY_COLB: number = &text.b; break;
    default:
      return Result::not_implemented;
  }
  // Each case that comes here has chosen a float. A set of "0.25" stores 0.25, and a later get
  // answers "0.250000", not the text that was sent.
  std::lock_guard<std::mutex> lock(pipeline->overlayMutex());
  if (set) {
    *number = ReadNumber(v);
  } else {
    v = ShowFloat(*number);
  }
  return Result::ok;
}

// Runs actions and read-only queries, which have no set form. Actions leave v empty, so their
// reply carries an empty value; queries of the camera choose a getter for the call at the end.
QTXCamera3Server::Result QTXCamera3Server::flagAction(InstrFlagType type, bool force, std::string& v) {
  QTXCamera3& c = *camera;
  using Getter = bool (QTXCamera3::*)(std::string&, bool);
  Getter getter = nullptr;
  switch (type) {
    case SINGLE: v.clear(); return c.fireSingleShot() ? Result::ok : Result::failed;
    case FPGA_RESET: v.clear(); return c.resetFPGA() ? Result::ok : Result::failed;
    case SAVE_SENSOR_SHIFT: return Result::not_implemented;
    case TEMPERATURE: getter = &QTXCamera3::getTemperature; break;
    case VOLTAGE: getter = &QTXCamera3::getSupplyVoltage; break;
    case CURRENT: getter = &QTXCamera3::getHeatingCurrent; break;
    case SERIALNUMBER: getter = &QTXCamera3::getSerialNumber; break;
    case ARTICLE: getter = &QTXCamera3::getArticleCode; break;
    case RAV_IDENTIFIAKTION: getter = &QTXCamera3::getRAVIdentNumber; break;
    case BOOTLOADER: getter = &QTXCamera3::getBootloaderVersion; break;
    case INNERCORE: getter = &QTXCamera3::getInnerCoreVersion; break;
    case OUTERCORE: getter = &QTXCamera3::getOuterCoreVersion; break;
    case APP_VERSION: getter = &QTXCamera3::getApplicationVersion; break;
    case FPGA_VERSION: getter = &QTXCamera3::getFPGAversion; break;
    case FRAME_COUNT: getter = &QTXCamera3::getFrameCount; break;
    case FRAME_AVGRATE: getter = &QTXCamera3::getFrameAvgRate; break;
    case FRAME_CURRATE: getter = &QTXCamera3::getFrameCurRate; break;
    case FRAME_CURTIME: getter = &QTXCamera3::getFrameCurTime; break;
    case FRAME_MINTIME: getter = &QTXCamera3::getFrameMinTime; break;
    case FRAME_MAXTIME: getter = &QTXCamera3::getFrameMaxTime; break;
    case IS_ONLINE: {
      QTXCamera2Cache& cache = c.getCache();
      // The flag belongs to the cache and is read under the cache's own mutex.
      std::lock_guard<std::recursive_mutex> lock(cache.mutex);
      v = cache.is_online ? "yes" : "no";
      return Result::ok;
    }
    case REVISION_NUMBER: {
      char text[16];
      // revision_number is read atomically, so the monitor's mutex is not needed here. An unsigned
      // 32-bit number has at most ten digits and fits the buffer.
      std::snprintf(text, sizeof text, "%u", revision_number.load());
      v = text;
      return Result::ok;
    }
    case QUIT:
      // The request is only noted at the pipeline; the handler then returns normally, so the
      // client still gets its reply.
      pipeline->setShutdown(true);
      v.clear();
      return Result::ok;
    default:
      return Result::not_implemented;
  }
  return (c.*getter)(v, force) ? Result::ok : Result::failed;
}

grpc::Status QTXCamera3Server::BoolCommand(grpc::ServerContext*, const Instruction_Boolean_Request* request,
                                           Instruction_Boolean_Response* response) {
  const InstrBoolType type = request->instr_type();
  std::string line = std::string(kBool.request) + (request->set() ? "set " : "get ") + NameOf(type);
  if (request->set()) line += " to " + Show(request->value());
  if (request->force()) line += ", force";
  Log(Severity::info, line + "] {" + std::to_string(request->magic()) + "}");
  bool value = request->value();
  const Result r = boolAction(type, request->set(), request->force(), value);
  // After a set the reply repeats the requested value, whatever the action left in value, such as
  // the overlay state read back. After a get it carries what was read.
  if (request->set()) value = request->value();
  return Finish(kBool, static_cast<int>(r), type, value, request->magic(), Severity::verbose, response);
}

grpc::Status QTXCamera3Server::NumCommand(grpc::ServerContext*, const Instruction_Numeric_Request* request,
                                          Instruction_Numeric_Response* response) {
  const InstrNumType type = request->instr_type();
  std::string line = std::string(kNum.request) + (request->set() ? "set " : "get ") + NameOf(type);
  if (request->set()) line += " to " + Show(static_cast<int>(request->value()));
  if (request->force()) line += ", force";
  Log(Severity::info, line + "] {" + std::to_string(request->magic()) + "}");
  int value = request->value();
  const Result r = numAction(type, request->set(), request->force(), value, request->magic());
  // As in BoolCommand, a set is answered with the number that was asked for, even where a ROI
  // value was halved or rounded on its way.
  if (request->set()) value = request->value();
  return Finish(kNum, static_cast<int>(r), type, value, request->magic(), Severity::verbose, response);
}

grpc::Status QTXCamera3Server::StrCommand(grpc::ServerContext*, const Instruction_String_Request* request,
                                          Instruction_String_Response* response) {
  const InstrStrType type = request->instr_type();
  std::string line = std::string(kStr.request) + (request->set() ? "set " : "get ") + NameOf(type);
  if (request->set()) line += " to " + request->value();
  if (request->force()) line += ", force";
  Log(Severity::info, line + "] {" + std::to_string(request->magic()) + "}");
  // A get starts from an empty string, so text sent along with a get request cannot slip into the
  // reply.
  std::string value = request->set() ? request->value() : std::string();
  const Result r = strAction(type, request->set(), request->force(), value, request->magic());
  if (request->set()) value = request->value();
  return Finish(kStr, static_cast<int>(r), type, value, request->magic(), Severity::verbose, response);
}

grpc::Status QTXCamera3Server::FlagCommand(grpc::ServerContext*, const Instruction_Flag_Request* request,
                                           Instruction_Flag_Response* response) {
  const InstrFlagType type = request->instr_type();
  // The main program polls these two every second: they stay out of the normal log.
  const Severity severity = type == IS_ONLINE || type == REVISION_NUMBER ? Severity::debug : Severity::info;
  std::string line = std::string(kFlag.request) + NameOf(type);
  if (request->force()) line += ", force";
  Log(severity, line + "] {" + std::to_string(request->magic()) + "}");
  std::string value;
  // The chosen severity covers the request line and the good reply; the warnings for failed or
  // unknown instructions are logged as such even for the two polled ones.
  Result r = flagAction(type, request->force(), value);
  if (type == SAVE_SENSOR_SHIFT) {
    // Known to the service but not carried out: the warning, then a failed reply.
    Log(Severity::warning, std::string(kFlag.missing) + NameOf(type) + "] is not implemented! {" +
                               std::to_string(request->magic()) + "}");
    // Turning the result into failed makes Finish answer with status OK and an empty response
    // instead of the CANCELLED status that other unimplemented instructions get.
    r = Result::failed;
  }
  return Finish(kFlag, static_cast<int>(r), type, value, request->magic(), severity, response);
}
