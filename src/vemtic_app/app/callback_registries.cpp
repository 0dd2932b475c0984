/*
 * Carries events from plain C-style callbacks to the object that handles them. The Dispatch
 * functions take the raw arguments and pass them to a process-wide registry, whose handlers lead
 * to HostTargets or to the key-value store. HostTargets then calls the std::function members its
 * owner has filled in, and skips those left empty. Handlers may capture their owner, so
 * ClearCallbackRegistries must run before that owner goes.
 */
#include "vemtic_app/callback_registries.h"

#include <cstring>

#include "display_std_lib/logging.h"

namespace VemticApp {

// A static inside the function is built on first use, and C++ makes that thread-safe, so the
// registries do not depend on the start-up order of other globals.
#define VEMTIC_REGISTRY(Type, Name) \
  Type& Name() {                    \
    static Type registry;           \
    return registry;                \
  }
VEMTIC_REGISTRY(TouchRegistry, TouchCallbacks)
VEMTIC_REGISTRY(ConfigurationReadRegistry, ConfigurationReadCallbacks)
VEMTIC_REGISTRY(ConfigurationSetRegistry, ConfigurationSetCallbacks)
VEMTIC_REGISTRY(FrameRegistry, FrameCallbacks)
VEMTIC_REGISTRY(MultibeepStopRegistry, MultibeepStopCallbacks)
VEMTIC_REGISTRY(MultibeepStartRegistry, MultibeepStartCallbacks)
VEMTIC_REGISTRY(BeepRegistry, BeepCallbacks)
VEMTIC_REGISTRY(DataRegistry, DataCallbacks)
#undef VEMTIC_REGISTRY

void DispatchTouch(uint32_t x, uint32_t y, wl_touch_enum type) { (void)TouchCallbacks().Dispatch(x, y, type); }

// Returns 0 in every case, so a key that no handler knows reads as an empty value and not as an
// error.
uint32_t DispatchConfigurationRead(const char* key, char* value, uint32_t size) {
  const std::string name = key ? key : "";
  std::string result;
  (void)ConfigurationReadCallbacks().Dispatch(name, result);
  if (value && size > 0) {
    // strncpy's contract: at most size bytes, zero-filled, and always terminated here.
    std::strncpy(value, result.c_str(), size);
    // strncpy leaves no terminator when the text fills the buffer: "abcdef" with size 4 copies
    // "abcd", and this line makes it "abc". The test for size 0 above keeps size - 1 from
    // wrapping.
    value[size - 1] = '\0';
  }
  return 0;
}

uint32_t DispatchConfigurationSet(const char* key, const char* value) {
  const std::string k = key ? key : "", v = value ? value : "";
  return ConfigurationSetCallbacks().Dispatch(k, v);
}

uint32_t DispatchFrameRendered(uint32_t* pixels, uint32_t width, uint32_t height) {
  return FrameCallbacks().Dispatch(pixels, width, height);
}

// The stop callback receives five values like the start callback, but none is needed to stop.
void DispatchMultibeepStop(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { (void)MultibeepStopCallbacks().Dispatch(); }

void DispatchMultibeepStart(uint32_t duration1, uint32_t duration2, uint32_t frequency1, uint32_t frequency2,
                            uint32_t volume) {
  (void)MultibeepStartCallbacks().Dispatch(duration1, duration2, frequency1, frequency2, volume);
}

void DispatchBeep(uint32_t duration, uint32_t frequency, uint32_t volume) {
  (void)BeepCallbacks().Dispatch(duration, frequency, volume);
}

void DispatchDataTransmit(char* data, uint32_t size) { (void)DataCallbacks().Dispatch(data, size); }

// Empties the registries for the whole process, whoever added the handlers.
void ClearCallbackRegistries() {
  DataCallbacks().Clear();
  BeepCallbacks().Clear();
  MultibeepStartCallbacks().Clear();
  MultibeepStopCallbacks().Clear();
  ConfigurationSetCallbacks().Clear();
  ConfigurationReadCallbacks().Clear();
  FrameCallbacks().Clear();
  TouchCallbacks().Clear();
}

uint32_t HostTargets::HandleTouch(uint32_t x, uint32_t y, wl_touch_enum type) const {
  VLOG_INFO << "HandleTouch x=" << x << " y=" << y << "touch_type=" << static_cast<int>(type);
  // The action codes are 1 for a press, 2 for a slide and 0 for a release; other touch types do
  // nothing.
  const auto mouse = [&](uint32_t action) {
    if (mouse_action) mouse_action(static_cast<int32_t>(x), static_cast<int32_t>(y), action);
  };
  switch (type) {
    case WL_TOUCH_PRESSED:
      mouse(1);
      // The click a press makes, after the press reached the screen.
      if (play_beep) play_beep(100, 2400, 100);
      break;
    case WL_TOUCH_SLIDE:
      mouse(2);
      break;
    case WL_TOUCH_RELEASED:
      mouse(0);
      break;
    default:
      break;
  }
  return 0;
}

uint32_t HostTargets::HandleFrameRendered(uint32_t* pixels, uint32_t width, uint32_t height) const {
  // The heartbeat comes before the frame is handed on, so a slow put_frame does not delay it.
  if (copypage_heartbeat) copypage_heartbeat();
  if (put_frame) put_frame(pixels, width, height);
  return 0;
}

uint32_t HostTargets::HandleBeep(uint32_t duration, uint32_t frequency, uint32_t volume) const {
  if (play_beep) play_beep(duration, frequency, volume);
  return 0;
}

uint32_t HostTargets::HandleMultibeepStart(uint32_t d1, uint32_t d2, uint32_t f1, uint32_t f2, uint32_t volume) const {
  if (start_multibeep) start_multibeep(d1, d2, f1, f2, volume);
  return 0;
}

uint32_t HostTargets::HandleMultibeepStop() const {
  if (stop_multibeep) stop_multibeep();
  return 0;
}

uint32_t HostTargets::MonitorEmulationDataTransmit(const char* data, uint32_t size) const {
  // Built with an explicit length, so zero bytes inside the data are sent as well.
  if (send_data) send_data(std::string(data, size));
  return 0;
}

uint32_t HostTargets::NetworkReceiveData(const uint8_t* data, uint32_t size) const {
  // Before the monitor emulation exists nothing takes the bytes (the link does not connect
  // before); 1 when the emulation could not take them (it logged and counted the loss).
  if (!send_to_monitor) return 0;
  return send_to_monitor(data, size) ? 0 : 1;
}

}  // namespace VemticApp
