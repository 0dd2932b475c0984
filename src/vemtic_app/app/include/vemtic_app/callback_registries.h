#pragma once
// The engine API and the touch route call their host through plain C function pointers with
// no user data. One global registry per callback kind binds them to the application: a list
// of targets under its own mutex, and a C dispatcher handed to the API that calls them all.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "vemtic_source/callback_adapters.h"
#include "wayland_window/wayland_window.h"

namespace VemticApp {

template <typename Signature>
class CallbackRegistry;

template <typename... Args>
class CallbackRegistry<uint32_t(Args...)> {
 public:
  using Target = std::function<uint32_t(Args...)>;
  void Add(Target target) {
    std::lock_guard<std::mutex> guard(lock_);
    targets_.push_back(std::move(target));
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    targets_.clear();
  }
  // Every target in registration order under the mutex, results ORed.
  uint32_t Dispatch(Args... args) {
    std::lock_guard<std::mutex> guard(lock_);
    uint32_t result = 0;
    for (const auto& target : targets_) result |= target(args...);
    return result;
  }

 private:
  std::mutex lock_;
  std::vector<Target> targets_;
};

using TouchRegistry = CallbackRegistry<uint32_t(uint32_t, uint32_t, wl_touch_enum)>;
using ConfigurationReadRegistry = CallbackRegistry<uint32_t(const std::string&, std::string&)>;
using ConfigurationSetRegistry = CallbackRegistry<uint32_t(const std::string&, const std::string&)>;
using FrameRegistry = CallbackRegistry<uint32_t(uint32_t*, uint32_t, uint32_t)>;
using MultibeepStopRegistry = CallbackRegistry<uint32_t()>;
using MultibeepStartRegistry = CallbackRegistry<uint32_t(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)>;
using BeepRegistry = CallbackRegistry<uint32_t(uint32_t, uint32_t, uint32_t)>;
using DataRegistry = CallbackRegistry<uint32_t(const char*, uint32_t)>;

TouchRegistry& TouchCallbacks();
ConfigurationReadRegistry& ConfigurationReadCallbacks();
ConfigurationSetRegistry& ConfigurationSetCallbacks();
FrameRegistry& FrameCallbacks();
MultibeepStopRegistry& MultibeepStopCallbacks();
MultibeepStartRegistry& MultibeepStartCallbacks();
BeepRegistry& BeepCallbacks();
DataRegistry& DataCallbacks();

// The dispatchers handed to the engine API and the touch route.
void DispatchTouch(uint32_t x, uint32_t y, wl_touch_enum type);
uint32_t DispatchConfigurationRead(const char* key, char* value, uint32_t size);
uint32_t DispatchConfigurationSet(const char* key, const char* value);
uint32_t DispatchFrameRendered(uint32_t* pixels, uint32_t width, uint32_t height);
void DispatchMultibeepStop(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
void DispatchMultibeepStart(uint32_t duration1, uint32_t duration2, uint32_t frequency1, uint32_t frequency2,
                            uint32_t volume);
void DispatchBeep(uint32_t duration, uint32_t frequency, uint32_t volume);
void DispatchDataTransmit(char* data, uint32_t size);

// Empties all eight registries (first step of the application's destruction).
void ClearCallbackRegistries();

// The targets the application binds into the registries, over the objects it owns.
struct HostTargets {
  std::function<uint32_t(int32_t x, int32_t y, uint32_t action)> mouse_action;
  std::function<void(uint32_t duration, uint32_t frequency, uint32_t volume)> play_beep;
  std::function<void(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)> start_multibeep;
  std::function<void()> stop_multibeep;
  std::function<void()> copypage_heartbeat;
  std::function<void(uint32_t* pixels, uint32_t width, uint32_t height)> put_frame;
  std::function<void(const std::string& bytes)> send_data;
  // Null until the monitor emulation exists: bytes from the master are dropped until then.
  // False when the emulation could not take the bytes.
  std::function<bool(const uint8_t* data, uint32_t size)> send_to_monitor;

  uint32_t HandleTouch(uint32_t x, uint32_t y, wl_touch_enum type) const;
  uint32_t HandleFrameRendered(uint32_t* pixels, uint32_t width, uint32_t height) const;
  uint32_t HandleBeep(uint32_t duration, uint32_t frequency, uint32_t volume) const;
  uint32_t HandleMultibeepStart(uint32_t d1, uint32_t d2, uint32_t f1, uint32_t f2, uint32_t volume) const;
  uint32_t HandleMultibeepStop() const;
  uint32_t MonitorEmulationDataTransmit(const char* data, uint32_t size) const;
  uint32_t NetworkReceiveData(const uint8_t* data, uint32_t size) const;
};

}  // namespace VemticApp
