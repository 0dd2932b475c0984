#include "audio/audio_service.h"

#include <algorithm>
#include <stdexcept>

#include "audio/audio_timer.h"
#include "display_std_lib/clock.h"

namespace VemticApp {

namespace snd = vemtic::sound;
namespace timer = vemtic::sound::timer;

float VolumeFactor(uint32_t volume) { return static_cast<float>(static_cast<int32_t>(volume)) / 50.0f; }

namespace Audio {
namespace {

// A sine oscillator at the frequency; nullptr when the layer could not make one.
snd::DSP* CreateOscillator(snd::System* system, uint32_t frequency) {
  snd::DSP* dsp = nullptr;
  if (system->createDSPByType(snd::DSP_TYPE_OSCILLATOR, &dsp) != snd::OK) return nullptr;
  dsp->setParameterInt(snd::OSCILLATOR_TYPE, 0);
  dsp->setParameterFloat(snd::OSCILLATOR_RATE, static_cast<float>(frequency));
  return dsp;
}

int64_t NsAfter(uint32_t ms) { return vemtic::MonotonicNs() + static_cast<int64_t>(ms) * 1'000'000; }

// Both phases of a multibeep at 0 ms would switch the channels without pause; a phase lasts
// at least this long.
constexpr uint32_t kShortestPhaseMs = 1;

}  // namespace

SingleBeepSample::SingleBeepSample(snd::System* system, snd::ChannelGroup* group, uint32_t duration_ms,
                                   uint32_t frequency, uint32_t volume)
    : Sample(system, group), duration_ms_(duration_ms), frequency_(frequency), volume_(volume) {
  oscillator_ = CreateOscillator(system_, frequency_);
}

SingleBeepSample::~SingleBeepSample() {
  if (thread_.joinable()) thread_.join();
  if (oscillator_) oscillator_->release();
}

void SingleBeepSample::Start() {
  snd::Channel* channel = nullptr;
  if (oscillator_) system_->playDSP(oscillator_, group_, true, &channel);
  if (channel) {
    channel->setVolume(VolumeFactor(volume_));
    channel->setPaused(false);
  }
  // The length counts from the moment the tone starts; nothing cuts it short.
  const int64_t end_ns = NsAfter(duration_ms_);
  thread_ = timer::Start([channel, end_ns, this] {
    timer::WaitUntil(end_ns);
    if (channel) channel->stop();
    active_ = false;
  });
}

MultibeepSample::MultibeepSample(snd::System* system, snd::ChannelGroup* group, uint32_t duration1,
                                 uint32_t duration2, uint32_t frequency1, uint32_t frequency2, uint32_t volume)
    : Sample(system, group),
      duration1_(duration1),
      duration2_(duration2),
      frequency1_(frequency1),
      frequency2_(frequency2),
      volume_(volume) {
  oscillator1_ = CreateOscillator(system_, frequency1_);
  oscillator2_ = CreateOscillator(system_, frequency2_);
  if (group_) group_->setVolume(VolumeFactor(volume_));
}

MultibeepSample::~MultibeepSample() {
  Stop();
  if (thread_.joinable()) thread_.join();
  // Releasing the units ends their channels.
  if (oscillator1_) oscillator1_->release();
  if (oscillator2_) oscillator2_->release();
}

void MultibeepSample::Stop() {
  active_ = false;
  timer::Wake();
}

void MultibeepSample::Wait(uint32_t ms) {
  timer::WaitUntil(NsAfter(ms), [this] { return !active_.load(); });
}

void MultibeepSample::Start() {
  if (thread_.joinable()) {
    Stop();
    thread_.join();
  }
  snd::Channel* channel1 = nullptr;
  snd::Channel* channel2 = nullptr;
  if (oscillator1_) system_->playDSP(oscillator1_, group_, true, &channel1);
  if (channel1 && frequency1_ != 0) channel1->setPaused(false);
  if (oscillator2_) system_->playDSP(oscillator2_, group_, true, &channel2);
  if (channel2 && frequency2_ != 0) {
    channel2->setVolume(0.0f);
    channel2->setPaused(false);
  }
  const uint32_t phase1 = std::max(duration1_, kShortestPhaseMs);
  const uint32_t phase2 = std::max(duration2_, kShortestPhaseMs);
  thread_ = timer::Start([this, channel1, channel2, phase1, phase2] {
    while (active_) {
      Wait(phase1);
      if (channel1) channel1->setVolume(0.0f);
      if (channel2) channel2->setVolume(1.0f);
      Wait(phase2);
      // The tone that sounded goes quiet before the other comes up, so the two never sound
      // together while the mixer runs between the two changes.
      if (channel2) channel2->setVolume(0.0f);
      if (channel1) channel1->setVolume(1.0f);
    }
  });
}

}  // namespace Audio

AudioService::AudioService() : AudioService(snd::System_Create) {}

AudioService::AudioService(const SystemFactory& create_system) {
  if (create_system(&system_) != snd::OK || system_ == nullptr) throw std::runtime_error("FMOD system failed");
  if (system_->init(100, snd::INIT_NORMAL, nullptr) != snd::OK) {
    system_->release();
    system_ = nullptr;
    throw std::runtime_error("FMOD initialization failed");
  }
  system_->createChannelGroup("multibeep", &multibeep_group_);
  system_->createChannelGroup("beep", &beep_group_);
}

AudioService::~AudioService() {
  StopMultibeep();
  if (beep_group_) {
    beep_group_->stop();
    beep_group_->release();
  }
  if (multibeep_group_) {
    multibeep_group_->stop();
    multibeep_group_->release();
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    single_beeps_.clear();  // each waits for its thread to sleep out its time
  }
  system_->release();
}

void AudioService::Update() {
  system_->update();
  std::unique_ptr<Audio::Sample> finished_multibeep;
  std::list<std::unique_ptr<Audio::Sample>> finished;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = single_beeps_.begin(); it != single_beeps_.end();) {
      if ((*it)->Active()) {
        ++it;
      } else {
        finished.push_back(std::move(*it));
        it = single_beeps_.erase(it);
      }
    }
    if (multibeep_ && !multibeep_->Active()) finished_multibeep = std::move(multibeep_);
  }
  // Deleted outside the lock: the joins are short, but a beep's thread must not wait for us.
}

void AudioService::PlayBeep(uint32_t duration, uint32_t frequency, uint32_t volume) {
  auto beep = std::make_unique<Audio::SingleBeepSample>(system_, beep_group_, duration, frequency, volume);
  Audio::Sample* started = beep.get();
  std::lock_guard<std::mutex> g(lock_);
  single_beeps_.push_back(std::move(beep));
  started->Start();
}

void AudioService::StartMultibeep(uint32_t duration1, uint32_t duration2, uint32_t frequency1, uint32_t frequency2,
                                  uint32_t volume) {
  std::lock_guard<std::mutex> g(lock_);
  // The old one is stopped, its thread joined and its units released before the new one sounds.
  multibeep_.reset();
  multibeep_ = std::make_unique<Audio::MultibeepSample>(system_, multibeep_group_, duration1, duration2, frequency1,
                                                        frequency2, volume);
  multibeep_->Start();
}

void AudioService::StopMultibeep() {
  std::unique_ptr<Audio::Sample> stopped;
  {
    std::lock_guard<std::mutex> g(lock_);
    stopped = std::move(multibeep_);
  }
  if (stopped) stopped->Stop();
}

size_t AudioService::SingleBeepCount() {
  std::lock_guard<std::mutex> g(lock_);
  return single_beeps_.size();
}

bool AudioService::HasMultibeep() {
  std::lock_guard<std::mutex> g(lock_);
  return multibeep_ != nullptr;
}

}  // namespace VemticApp
