// The mixer: every channel is an oscillator with a gain that changes at known instants (play,
// volume, pause, stop). Changes are stamped with the program clock and applied at the sample
// that matches their time, so a tone's length in the output is the time it really sounded. A
// block is mixed once the clock has passed its end; with a ManualClock the output therefore
// holds exactly the samples of the time the clock has run since init.
#include "audio/sound_system.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "audio/audio_timer.h"
#include "display_std_lib/clock.h"
#include "pcm_output.h"

namespace vemtic::sound {
namespace {

// Guards g_output. SetOutput and Output copy the whole struct under it, so neither side holds a
// reference into the shared value.
std::mutex g_output_lock;
OutputConfig g_output;

// Full volume (1.0) uses a quarter of the sample range, so that a few tones at twice the
// volume still fit before the clamp.
constexpr float kFullScale = 0.25f * 32767.0f;
constexpr double kTwoPi = 6.283185307179586;

class SystemImpl;
class GroupImpl;
class DspImpl;

// One sounding of a unit. Its methods change a field under the system's lock and then call
// Restamp; Render turns the recorded changes into samples. The unit owns the channel, so the
// handle lives as long as the unit does.
class ChannelImpl final : public Channel {
 public:
  ChannelImpl(SystemImpl* system, DspImpl* dsp, GroupImpl* group, bool paused)
      : system_(system), dsp_(dsp), group_(group), paused_(paused) {}
  Result setVolume(float volume) override;
  Result getVolume(float* volume) override;
  Result setPaused(bool paused) override;
  Result getPaused(bool* paused) override;
  Result stop() override;
  Result isPlaying(bool* playing) override;

  // Under the system's lock.
  float Gain() const;
  // Has to follow every write to a field that Gain() reads, under the same hold of the lock, or
  // the mixer keeps the old gain.
  void Restamp();

  SystemImpl* system_;
  DspImpl* dsp_;
  // Null when the channel was played without a group, or once its group or its unit has been
  // released.
  GroupImpl* group_;
  float volume_ = 1.0f;
  bool paused_;
  // Never goes back to false: a stopped channel cannot be started again, and playDSP makes a new
  // one instead.
  bool stopped_ = false;
  // Mixer state.
  struct Change {
    int64_t at_ns;
    float gain;
  };
  // In time order: Restamp appends at the back, Render consumes from the front.
  std::vector<Change> changes_;
  float recorded_gain_ = 0.0f;  // gain after the last recorded change
  float mixer_gain_ = 0.0f;     // gain at the end of the last rendered block
  // Kept within 0 to 1 by Render.
  double phase_ = 0.0;          // in cycles
};

// A volume and a pause shared by several channels. The group keeps no list of them: each channel
// points at its group, and group-wide calls search all units for those channels.
class GroupImpl final : public ChannelGroup {
 public:
  explicit GroupImpl(SystemImpl* system) : system_(system) {}
  Result setVolume(float volume) override;
  Result getVolume(float* volume) override;
  Result setPaused(bool paused) override;
  Result getPaused(bool* paused) override;
  Result stop() override;
  Result release() override;

  SystemImpl* system_;
  float volume_ = 1.0f;
  bool paused_ = false;
};

// An oscillator's settings and the channels playing it. Waveform and rate are not stamped like
// gains: Render reads them when it mixes, so a change applies to whole blocks and to all channels
// of the unit.
class DspImpl final : public DSP {
 public:
  explicit DspImpl(SystemImpl* system) : system_(system) {}
  Result setParameterInt(int index, int value) override;
  Result setParameterFloat(int index, float value) override;
  Result release() override;

  SystemImpl* system_;
  int waveform_ = 0;
  float rate_hz_ = 220.0f;
  // Held by pointer so that the handles given out by playDSP stay valid when the vector grows.
  std::vector<std::unique_ptr<ChannelImpl>> channels_;
};

class SystemImpl final : public System {
 public:
  Result init(int max_channels, unsigned flags, void* extra_driver_data) override;
  Result update() override;
  Result release() override;
  Result createChannelGroup(const char* name, ChannelGroup** group) override;
  Result createDSPByType(DspType type, DSP** dsp) override;
  Result playDSP(DSP* dsp, ChannelGroup* group, bool paused, Channel** channel) override;

  // Guards the three lists and everything in the groups, units and channels. The mixer holds it
  // for a whole Render, but not while it writes to the output.
  std::mutex lock_;
  std::list<std::unique_ptr<GroupImpl>> groups_;
  std::list<std::unique_ptr<DspImpl>> dsps_;
  // Released units whose channels still have sound in blocks not yet mixed; the mixer drops
  // each once its channels have fallen silent.
  std::list<std::unique_ptr<DspImpl>> released_;

  bool HasGroup(const GroupImpl* g) const {
    return std::any_of(groups_.begin(), groups_.end(), [g](const auto& p) { return p.get() == g; });
  }
  bool HasDsp(const DspImpl* d) const {
    return std::any_of(dsps_.begin(), dsps_.end(), [d](const auto& p) { return p.get() == d; });
  }
  // Call with the lock held and after the group's field has changed. Units in released_ need no
  // visit, as their channels have lost their group.
  void RestampGroup(const GroupImpl* g) {
    for (auto& d : dsps_) {
      for (auto& c : d->channels_) {
        if (c->group_ == g) c->Restamp();
      }
    }
  }

 private:
  // Private, so that the object ends only through release(), which joins the mixer first;
  // destroying a joinable std::thread would terminate the program.
  ~SystemImpl() override = default;
  void MixLoop();
  void Render(int64_t block_start_ns, std::vector<float>& mix);

  bool initialised_ = false;
  int rate_ = 48000;
  std::unique_ptr<PcmOutput> output_;
  std::thread mixer_;
  std::atomic<bool> stop_{false};
  int64_t first_block_ns_ = 0;
};

// ---------------------------------------------------------------- channels

float ChannelImpl::Gain() const {
  // Stop and pause win over the volumes. Otherwise the factors multiply: a channel at 0.5 in a
  // group at 0.8 gives 0.4.
  if (stopped_ || paused_) return 0.0f;
  if (group_ != nullptr) {
    if (group_->paused_) return 0.0f;
    return volume_ * group_->volume_;
  }
  return volume_;
}

void ChannelImpl::Restamp() {
  const float gain = Gain();
  // Only audible differences are recorded. A volume set during a pause adds nothing here; it is
  // heard through the single change that ending the pause records.
  if (gain == recorded_gain_) return;
  // The time is read with the lock held, which keeps the list in order and means that a change
  // made after a block was mixed is stamped after that block's end.
  changes_.push_back({vemtic::MonotonicNs(), gain});
  recorded_gain_ = gain;
}

Result ChannelImpl::setVolume(float volume) {
  std::lock_guard<std::mutex> g(system_->lock_);
  if (stopped_) return ERR_INVALID_HANDLE;
  // Negative values become 0, and so does NaN, because std::max returns its first argument when
  // the comparison is false. There is no upper limit.
  volume_ = std::max(0.0f, volume);
  Restamp();
  return OK;
}

Result ChannelImpl::getVolume(float* volume) {
  std::lock_guard<std::mutex> g(system_->lock_);
  if (!volume) return ERR_INVALID_PARAM;
  *volume = volume_;
  // A stopped channel still reports its last volume, together with the error.
  return stopped_ ? ERR_INVALID_HANDLE : OK;
}

Result ChannelImpl::setPaused(bool paused) {
  std::lock_guard<std::mutex> g(system_->lock_);
  if (stopped_) return ERR_INVALID_HANDLE;
  paused_ = paused;
  Restamp();
  return OK;
}

Result ChannelImpl::getPaused(bool* paused) {
  std::lock_guard<std::mutex> g(system_->lock_);
  if (!paused) return ERR_INVALID_PARAM;
  *paused = paused_;
  return stopped_ ? ERR_INVALID_HANDLE : OK;
}

Result ChannelImpl::stop() {
  std::lock_guard<std::mutex> g(system_->lock_);
  if (stopped_) return ERR_INVALID_HANDLE;
  stopped_ = true;
  Restamp();
  return OK;
}

Result ChannelImpl::isPlaying(bool* playing) {
  std::lock_guard<std::mutex> g(system_->lock_);
  // A paused channel counts as playing; only a stop ends it. Unlike the other getters, this one
  // returns OK for a stopped channel.
  if (!playing) return ERR_INVALID_PARAM;
  *playing = !stopped_;
  return OK;
}

// ---------------------------------------------------------------- groups

Result GroupImpl::setVolume(float volume) {
  std::lock_guard<std::mutex> g(system_->lock_);
  volume_ = std::max(0.0f, volume);
  system_->RestampGroup(this);
  return OK;
}

Result GroupImpl::getVolume(float* volume) {
  std::lock_guard<std::mutex> g(system_->lock_);
  if (!volume) return ERR_INVALID_PARAM;
  *volume = volume_;
  return OK;
}

Result GroupImpl::setPaused(bool paused) {
  std::lock_guard<std::mutex> g(system_->lock_);
  // The channels' own paused_ flags stay as they are, so a channel paused by itself remains silent
  // when the group resumes.
  paused_ = paused;
  system_->RestampGroup(this);
  return OK;
}

Result GroupImpl::getPaused(bool* paused) {
  std::lock_guard<std::mutex> g(system_->lock_);
  if (!paused) return ERR_INVALID_PARAM;
  *paused = paused_;
  return OK;
}

// Ends the channels that are in the group now. The group itself stays usable for later playDSP
// calls.
Result GroupImpl::stop() {
  std::lock_guard<std::mutex> g(system_->lock_);
  for (auto& d : system_->dsps_) {
    for (auto& c : d->channels_) {
      if (c->group_ == this && !c->stopped_) {
        c->stopped_ = true;
        c->Restamp();
      }
    }
  }
  return OK;
}

Result GroupImpl::release() {
  // Copied because the group is destroyed below, while the lock guard still has to release the
  // system's mutex.
  SystemImpl* system = system_;
  std::lock_guard<std::mutex> g(system->lock_);
  // Its channels play on without a group.
  for (auto& d : system->dsps_) {
    for (auto& c : d->channels_) {
      if (c->group_ == this) {
        c->group_ = nullptr;
        // The group's factor drops out at this instant: a channel at 1.0 in a group at 0.5 goes
        // from 0.5 to 1.0, and one silenced only by the group's pause starts to sound.
        c->Restamp();
      }
    }
  }
  system->groups_.remove_if([this](const auto& p) { return p.get() == this; });
  return OK;
}

// ---------------------------------------------------------------- units

Result DspImpl::setParameterInt(int index, int value) {
  std::lock_guard<std::mutex> g(system_->lock_);
  if (index != OSCILLATOR_TYPE || value < 0 || value > 5) return ERR_INVALID_PARAM;
  waveform_ = value;
  return OK;
}

Result DspImpl::setParameterFloat(int index, float value) {
  std::lock_guard<std::mutex> g(system_->lock_);
  // Written as a negated comparison so that NaN is refused too.
  if (index != OSCILLATOR_RATE || !(value >= 0.0f) || value > 22000.0f) return ERR_INVALID_PARAM;
  rate_hz_ = value;
  return OK;
}

Result DspImpl::release() {
  SystemImpl* system = system_;
  std::lock_guard<std::mutex> g(system->lock_);
  // Its channels end now, but what they played up to now is still to be mixed.
  for (auto& c : channels_) {
    c->stopped_ = true;
    c->Restamp();
    c->group_ = nullptr;  // the group may go before the mixer is done with the channel
  }
  for (auto it = system->dsps_.begin(); it != system->dsps_.end(); ++it) {
    if (it->get() == this) {
      // Splicing moves the list node, not the object, so this unit and its channels keep their
      // addresses. From here on playDSP no longer finds the unit.
      system->released_.splice(system->released_.end(), system->dsps_, it);
      break;
    }
  }
  return OK;
}

// ---------------------------------------------------------------- system

Result SystemImpl::init(int max_channels, unsigned /*flags*/, void* /*extra_driver_data*/) {
  if (max_channels < 1 || max_channels > 4095) return ERR_INVALID_PARAM;
  if (initialised_) return ERR_INITIALIZED;
  // A copy taken once: a later SetOutput affects the next system to be initialised, not this one.
  const OutputConfig config = Output();
  rate_ = config.sample_rate > 0 ? config.sample_rate : 48000;
  switch (config.kind) {
    case OutputConfig::Kind::WavFile:
      // No silent fallback here, unlike the automatic case: a WAV file that cannot be opened makes
      // init fail.
      output_ = OpenWavOutput(config.wav_path, rate_);
      break;
    case OutputConfig::Kind::Silent:
      output_ = OpenSilentOutput();
      break;
    case OutputConfig::Kind::Automatic:
      output_ = OpenAlsaOutput(config.alsa_device, rate_);
      if (!output_) output_ = OpenSilentOutput();  // no sound device: the display stays quiet
      break;
  }
  // initialised_ is still false at this point, so init may be tried again after the failure.
  if (!output_) return ERR_OUTPUT_INIT;
  initialised_ = true;
  first_block_ns_ = vemtic::MonotonicNs();
  // Started last, because the mixer reads rate_, output_ and first_block_ns_ without the lock.
  mixer_ = timer::Start([this] { MixLoop(); });
  return OK;
}

// The mixer runs on its own thread, so there is nothing to drive from here; the call only tells
// whether init has succeeded.
Result SystemImpl::update() { return initialised_ ? OK : ERR_UNINITIALIZED; }

Result SystemImpl::release() {
  // Not joinable when init was never called or failed. Otherwise the thread must have ended before
  // the output and the lists it uses are destroyed; stop_ is set before the wake so that the woken
  // wait sees it.
  if (mixer_.joinable()) {
    stop_ = true;
    timer::Wake();
    mixer_.join();
  }
  output_.reset();
  // Also destroys the remaining groups, units and channels, so every handle obtained from this
  // system ends here.
  delete this;
  return OK;
}

Result SystemImpl::createChannelGroup(const char* /*name*/, ChannelGroup** group) {
  if (!group) return ERR_INVALID_PARAM;
  auto g = std::unique_ptr<GroupImpl>(new (std::nothrow) GroupImpl(this));
  if (!g) return ERR_MEMORY;
  std::lock_guard<std::mutex> l(lock_);
  *group = g.get();
  groups_.push_back(std::move(g));
  return OK;
}

Result SystemImpl::createDSPByType(DspType type, DSP** dsp) {
  if (!dsp) return ERR_INVALID_PARAM;
  if (type != DSP_TYPE_OSCILLATOR) return ERR_UNSUPPORTED;
  auto d = std::unique_ptr<DspImpl>(new (std::nothrow) DspImpl(this));
  if (!d) return ERR_MEMORY;
  std::lock_guard<std::mutex> l(lock_);
  *dsp = d.get();
  dsps_.push_back(std::move(d));
  return OK;
}

Result SystemImpl::playDSP(DSP* dsp, ChannelGroup* group, bool paused, Channel** channel) {
  if (!initialised_) return ERR_UNINITIALIZED;
  std::lock_guard<std::mutex> l(lock_);
  auto* d = static_cast<DspImpl*>(dsp);
  auto* g = static_cast<GroupImpl*>(group);
  // The handles are compared by address before anything is read through them. A released unit has
  // left dsps_ even while released_ still holds it. A null group is allowed, a null unit is not.
  if (!d || !HasDsp(d) || (g && !HasGroup(g))) return ERR_INVALID_HANDLE;
  auto c = std::unique_ptr<ChannelImpl>(new (std::nothrow) ChannelImpl(this, d, g, paused));
  if (!c) return ERR_MEMORY;
  // The recorded gain starts at 0, so an audible channel gets its start time here, while one
  // started paused records nothing until it is resumed.
  c->Restamp();
  if (channel) *channel = c.get();
  d->channels_.push_back(std::move(c));
  return OK;
}

// Adds up one block of all channels as floats, in units of gain. Each channel is filled piecewise:
// up to the sample of its next change with the old gain, then onwards with the new one.
void SystemImpl::Render(int64_t block_start_ns, std::vector<float>& mix) {
  const size_t frames = mix.size();
  const int64_t block_end_ns = block_start_ns + static_cast<int64_t>(frames) * 1'000'000'000LL / rate_;
  std::fill(mix.begin(), mix.end(), 0.0f);
  std::lock_guard<std::mutex> l(lock_);
  auto mix_unit = [&](DspImpl* d) {
    const double step = static_cast<double>(d->rate_hz_) / rate_;
    for (auto& c : d->channels_) {
      if (c->mixer_gain_ == 0.0f && c->changes_.empty()) {
        // A silent channel's oscillator runs on, so it resumes at the phase it would have had. At
        // 220 Hz, 240 frames of 48000 Hz are 1.1 cycles, which moves the phase by 0.1.
        c->phase_ = std::fmod(c->phase_ + step * frames, 1.0);
        continue;
      }
      size_t at = 0;
      float gain = c->mixer_gain_;
      auto fill_to = [&](size_t end) {
        for (; at < end; ++at) {
          double v;
          switch (d->waveform_) {
            case 1: v = c->phase_ < 0.5 ? 1.0 : -1.0; break;
            case 4: v = 4.0 * std::fabs(c->phase_ - 0.5) - 1.0; break;
            default: v = std::sin(kTwoPi * c->phase_); break;
          }
          mix[at] += static_cast<float>(v) * gain;
          c->phase_ += step;
          // One subtraction is enough while the step is below one cycle; at 48000 Hz the highest
          // rate, 22000, gives about 0.46.
          if (c->phase_ >= 1.0) c->phase_ -= 1.0;
        }
      };
      size_t used = 0;
      // A change stamped exactly at the block's end stays in the list and takes effect at the
      // first sample of the next block.
      for (; used < c->changes_.size() && c->changes_[used].at_ns < block_end_ns; ++used) {
        // Changes from before the block, left over when MixLoop skipped time, apply in order at
        // sample 0, so the last of them wins.
        const int64_t offset = std::max<int64_t>(0, c->changes_[used].at_ns - block_start_ns);
        // A change 2 ms into the block lands on sample 2,000,000 * 48000 / 1,000,000,000 = 96.
        fill_to(std::min(frames, static_cast<size_t>(offset * rate_ / 1'000'000'000LL)));
        gain = c->changes_[used].gain;
      }
      fill_to(frames);
      c->changes_.erase(c->changes_.begin(), c->changes_.begin() + static_cast<long>(used));
      c->mixer_gain_ = gain;
    }
  };
  for (auto& d : dsps_) mix_unit(d.get());
  for (auto& d : released_) mix_unit(d.get());
  // A released unit's last change leads to gain 0, so it goes once that change is mixed. A unit
  // that was never played goes at once.
  released_.remove_if([](const auto& d) {
    return std::all_of(d->channels_.begin(), d->channels_.end(),
                       [](const auto& c) { return c->mixer_gain_ == 0.0f && c->changes_.empty(); });
  });
}

void SystemImpl::MixLoop() {
  const size_t frames = static_cast<size_t>(rate_ / 200);  // 5 ms blocks
  // Derived from the whole number of frames, not taken as 5 ms: at 44100 Hz a block has 220 frames
  // and lasts 4,988,662 ns. Render computes its block end in the same way.
  const int64_t block_ns = static_cast<int64_t>(frames) * 1'000'000'000LL / rate_;
  std::vector<float> mix(frames);
  std::vector<int16_t> pcm(frames);
  int64_t block_start = first_block_ns_;
  // A block is mixed once its time has passed, so every change inside it is known.
  while (timer::WaitUntil(block_start + block_ns, [this] { return stop_.load(); })) {
    Render(block_start, mix);
    for (size_t i = 0; i < frames; ++i) {
      // One channel at gain 1.0 peaks at about 8192, so four in step just reach 32767; anything
      // louder is clipped instead of wrapping round.
      const float v = std::clamp(mix[i] * kFullScale, -32767.0f, 32767.0f);
      pcm[i] = static_cast<int16_t>(std::lrint(v));
    }
    if (!output_->Write(pcm.data(), frames)) {
      // Needs no lock, since only this thread touches output_ between init and the join in
      // release. The failed block is not written again.
      output_ = OpenSilentOutput();  // a lost device leaves the display quiet, not stuck
    }
    // Advances by the block's length and not to the current time, so late wake-ups do not leave
    // gaps between blocks.
    block_start += block_ns;
    // After a long stall (a starved thread, a device that blocked) the blocks of the past are
    // skipped rather than played late.
    const int64_t now = vemtic::MonotonicNs();
    // The next block then ends at the time just read and is due at once. A backlog of up to 200 ms
    // is still mixed block by block.
    if (now - block_start > 200'000'000LL) block_start = now - block_ns;
  }
}

}  // namespace

// Returns string literals, which the caller must not free. Values not listed give "unknown".
const char* ResultText(Result result) {
  switch (result) {
    case OK: return "no error";
    case ERR_MEMORY: return "out of memory";
    case ERR_INITIALIZED: return "already initialised";
    case ERR_UNINITIALIZED: return "not initialised";
    case ERR_OUTPUT_INIT: return "output could not be opened";
    case ERR_INVALID_PARAM: return "invalid parameter";
    case ERR_INVALID_HANDLE: return "invalid handle";
    case ERR_UNSUPPORTED: return "unsupported";
  }
  return "unknown";
}

void SetOutput(const OutputConfig& output) {
  std::lock_guard<std::mutex> g(g_output_lock);
  g_output = output;
}

OutputConfig Output() {
  std::lock_guard<std::mutex> g(g_output_lock);
  return g_output;
}

// Makes a system without output or mixer thread: init must succeed before playDSP works, and
// release() destroys it. When memory runs out, the caller's pointer is set to null.
Result System_Create(System** system) {
  if (!system) return ERR_INVALID_PARAM;
  *system = new (std::nothrow) SystemImpl();
  return *system ? OK : ERR_MEMORY;
}

}  // namespace vemtic::sound
