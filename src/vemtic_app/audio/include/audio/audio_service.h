#pragma once
// The display's beeps: single tones of a given length, frequency and volume (any number at
// once), and one multibeep at a time, two tones (or a tone and silence) that alternate until
// stopped. Each sound is an oscillator unit of the audio layer; its timing runs on a thread of
// its own. The main loop calls Update once per pass to let the layer work and to delete
// finished sounds.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "sound_system.h"

namespace VemticApp {
namespace Audio {

// One sound on the audio layer; active from construction until it has ended or been stopped.
class Sample {
 public:
  Sample(vemtic::sound::System* system, vemtic::sound::ChannelGroup* group) : system_(system), group_(group) {}
  virtual ~Sample() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  bool Active() const { return active_.load(); }

 protected:
  std::thread thread_;
  std::atomic<bool> active_{true};
  vemtic::sound::System* system_;
  vemtic::sound::ChannelGroup* group_;
};

class SingleBeepSample : public Sample {
 public:
  SingleBeepSample(vemtic::sound::System* system, vemtic::sound::ChannelGroup* group, uint32_t duration_ms,
                   uint32_t frequency, uint32_t volume);
  ~SingleBeepSample() override;
  void Start() override;
  void Stop() override {}  // a single beep always ends by itself

 private:
  vemtic::sound::DSP* oscillator_ = nullptr;
  uint32_t duration_ms_;
  uint32_t frequency_;
  uint32_t volume_;
};

class MultibeepSample : public Sample {
 public:
  MultibeepSample(vemtic::sound::System* system, vemtic::sound::ChannelGroup* group, uint32_t duration1,
                  uint32_t duration2, uint32_t frequency1, uint32_t frequency2, uint32_t volume);
  ~MultibeepSample() override;
  void Start() override;
  void Stop() override;

 private:
  // Waits that long, or less when the sample is stopped.
  void Wait(uint32_t ms);

  vemtic::sound::DSP* oscillator1_ = nullptr;
  vemtic::sound::DSP* oscillator2_ = nullptr;
  uint32_t duration1_;
  uint32_t duration2_;
  uint32_t frequency1_;
  uint32_t frequency2_;
  uint32_t volume_;
};

}  // namespace Audio

class AudioService {
 public:
  using SystemFactory = std::function<vemtic::sound::Result(vemtic::sound::System**)>;

  // Creates and initialises the audio system; throws std::runtime_error "FMOD system failed"
  // or "FMOD initialization failed" when that fails.
  AudioService();
  explicit AudioService(const SystemFactory& create_system);
  ~AudioService();
  AudioService(const AudioService&) = delete;
  AudioService& operator=(const AudioService&) = delete;

  void Update();
  void PlayBeep(uint32_t duration, uint32_t frequency, uint32_t volume);
  void StartMultibeep(uint32_t duration1, uint32_t duration2, uint32_t frequency1, uint32_t frequency2,
                      uint32_t volume);
  void StopMultibeep();

  // Sounds not yet deleted (for the main loop's diagnostics and tests).
  size_t SingleBeepCount();
  bool HasMultibeep();

 private:
  vemtic::sound::System* system_ = nullptr;
  vemtic::sound::ChannelGroup* multibeep_group_ = nullptr;
  vemtic::sound::ChannelGroup* beep_group_ = nullptr;
  // Update runs on the main thread while the engine's callbacks and the touch handler add and
  // replace sounds on theirs.
  std::mutex lock_;
  std::list<std::unique_ptr<Audio::Sample>> single_beeps_;
  std::unique_ptr<Audio::Sample> multibeep_;
};

// The audio layer's volume factor of a volume value: 50 is 1.0, 100 is 2.0.
float VolumeFactor(uint32_t volume);

}  // namespace VemticApp
