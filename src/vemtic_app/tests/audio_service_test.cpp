// Beeps and multibeeps on the audio layer, heard through its WAV output: frequency, length,
// volume and the pattern of each sound are measured in the file. Time runs on a ManualClock
// moved through the audio timer, so the file holds exactly the time the test let pass and
// every tone starts and ends on the sample of its clock time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "audio/audio_service.h"
#include "audio/audio_timer.h"
#include "audio/sound_system.h"
#include "display_std_lib/clock.h"
#include "vemtic_test/temp_root.h"
#include "wav_analysis.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using vemtic::test::Tone;
using vemtic::test::Wav;
using VemticApp::AudioService;
namespace snd = vemtic::sound;

// Amplitude of a tone at volume factor 1.0 in the layer's output.
constexpr double kUnitPeak = 0.25 * 32767.0;
// A tone is found from its first to its last sample of at least a small level; a sine passes
// zero at its start and end, so the stretch found may be a sample shorter at either end.
constexpr double kSampleMs = 1000.0 / 48000;
constexpr double kEdgeMs = 2 * kSampleMs;
// The mixer writes 5 ms blocks, each once the clock has passed its end.
constexpr double kBlockMs = 5;

void ExpectTone(const Tone& tone, double start_ms, double length_ms) {
  EXPECT_NEAR(tone.start_ms, start_ms, kEdgeMs);
  EXPECT_NEAR(tone.length_ms, length_ms, kEdgeMs);
}

// The file holds one stretch of sound from the start, `length_ms` long, in which every one of
// the frequencies sounds during the first `mixed_ms`.
void ExpectOneStretch(const Wav& wav, double length_ms, double mixed_ms, const std::vector<int>& frequencies) {
  const auto tones = vemtic::test::FindTones(wav);
  ASSERT_EQ(tones.size(), 1u);
  ExpectTone(tones[0], 0, length_ms);
  for (int f : frequencies) EXPECT_GT(vemtic::test::Strength(wav, 0, mixed_ms, f), 0.1) << f;
}

class Beeps : public testing::Test {
 protected:
  void SetUp() override {
    snd::OutputConfig out;
    out.kind = snd::OutputConfig::Kind::WavFile;
    out.wav_path = dir_ / "out.wav";
    snd::SetOutput(out);
    service_ = std::make_unique<AudioService>();
    start_ns_ = clock_.MonotonicNs();
  }
  void TearDown() override {
    if (service_) {
      // A test that failed half-way may leave a beep sounding: let its time run out at once.
      snd::timer::JumpTo(clock_, clock_.MonotonicNs() + 3'600'000'000'000LL);
      service_.reset();
    }
    snd::SetOutput({});
  }
  // Lets the clock run on by `ms`; returns once the audio threads have done what falls due.
  void Advance(int ms) { snd::timer::AdvanceTo(clock_, clock_.MonotonicNs() + ms * 1'000'000LL); }
  // Waits for the audio threads to finish what is due now, without moving the clock.
  void Settle() { snd::timer::AdvanceTo(clock_, clock_.MonotonicNs()); }
  // Test time since the service started.
  double NowMs() { return static_cast<double>(clock_.MonotonicNs() - start_ns_) / 1e6; }
  // Ends the service (which finishes the file) and reads what was played.
  Wav Played() {
    const double played_ms = NowMs();
    service_.reset();
    Wav wav;
    EXPECT_TRUE(vemtic::test::ReadWav(dir_ / "out.wav", &wav));
    EXPECT_EQ(wav.rate, 48000);
    // The file holds exactly the time that ran, in whole blocks of the mixer.
    EXPECT_NEAR(wav.Ms(wav.samples.size()), std::floor(played_ms / kBlockMs) * kBlockMs, 1e-9);
    return wav;
  }

  vemtic::ManualClock clock_{1'000'000'000};
  vemtic::ScopedClock scoped_clock_{clock_};
  vemtic::test::TempDir dir_;
  std::unique_ptr<AudioService> service_;
  int64_t start_ns_ = 0;
};

TEST(VolumeFactor, FiftyIsFullVolume) {
  EXPECT_FLOAT_EQ(VemticApp::VolumeFactor(50), 1.0f);
  EXPECT_FLOAT_EQ(VemticApp::VolumeFactor(100), 2.0f);
  EXPECT_FLOAT_EQ(VemticApp::VolumeFactor(0), 0.0f);
  EXPECT_FLOAT_EQ(VemticApp::VolumeFactor(0xFFFFFFFFu), -0.02f);  // read as a signed number
}

TEST_F(Beeps, ClickPlays2400HzForItsLengthAtTwiceFullVolume) {
  Advance(7);  // not on a block boundary of the mixer
  service_->PlayBeep(100, 2400, 100);
  EXPECT_EQ(service_->SingleBeepCount(), 1u);
  Advance(50);
  service_->Update();
  EXPECT_EQ(service_->SingleBeepCount(), 1u);  // still sounding
  Advance(49);
  service_->Update();
  EXPECT_EQ(service_->SingleBeepCount(), 1u);  // a millisecond before its end
  Advance(1);
  EXPECT_EQ(service_->SingleBeepCount(), 1u);  // ended, but only an update deletes it
  service_->Update();
  EXPECT_EQ(service_->SingleBeepCount(), 0u);
  Advance(20);
  const Wav wav = Played();
  const auto tones = vemtic::test::FindTones(wav);
  ASSERT_EQ(tones.size(), 1u);
  ExpectTone(tones[0], 7, 100);
  EXPECT_NEAR(tones[0].frequency_hz, 2400, 12);
  EXPECT_NEAR(tones[0].peak / kUnitPeak, 2.0, 0.01);
}

TEST_F(Beeps, BeepOfLengthZeroStopsAtOnce) {
  Advance(3);
  service_->PlayBeep(0, 1000, 50);
  Settle();
  service_->Update();
  EXPECT_EQ(service_->SingleBeepCount(), 0u);  // over without any time passing
  Advance(20);
  EXPECT_THAT(vemtic::test::FindTones(Played()), testing::IsEmpty());  // not a single sample sounded
}

TEST_F(Beeps, TwoBeepsSoundTogetherAndEndOnTheirOwn) {
  service_->PlayBeep(300, 1000, 50);
  service_->PlayBeep(100, 3000, 50);
  Advance(100);
  service_->Update();
  EXPECT_EQ(service_->SingleBeepCount(), 1u);  // the short one went first
  Advance(199);
  service_->Update();
  EXPECT_EQ(service_->SingleBeepCount(), 1u);
  Advance(1);
  service_->Update();
  EXPECT_EQ(service_->SingleBeepCount(), 0u);
  Advance(10);
  const Wav wav = Played();
  ExpectOneStretch(wav, 300, 100, {1000, 3000});
  EXPECT_GT(vemtic::test::Strength(wav, 100, 300, 1000), 0.1);
  EXPECT_LT(vemtic::test::Strength(wav, 100, 300, 3000), 0.001);
}

TEST_F(Beeps, IntermittentMultibeepAlternatesToneAndSilence) {
  service_->StartMultibeep(200, 300, 1000, 0, 50);
  EXPECT_TRUE(service_->HasMultibeep());
  Advance(1100);
  service_->StopMultibeep();
  EXPECT_FALSE(service_->HasMultibeep());
  const auto tones = vemtic::test::FindTones(Played());
  // Tone 200 ms, silence 300 ms, ...; the third tone is cut by the stop.
  ASSERT_EQ(tones.size(), 3u);
  const std::pair<double, double> expected[] = {{0, 200}, {500, 200}, {1000, 100}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ExpectTone(tones[i], expected[i].first, expected[i].second);
    EXPECT_NEAR(tones[i].frequency_hz, 1000, 12);
    EXPECT_NEAR(tones[i].peak / kUnitPeak, 1.0, 0.01);
  }
}

// Which of the frequencies sounds in each 10 ms from `from_ms` on (0 for none), as runs of
// equal labels with their lengths.
std::vector<std::pair<int, double>> Runs(const Wav& wav, double from_ms, double to_ms,
                                         const std::vector<int>& frequencies) {
  std::vector<std::pair<int, double>> runs;
  for (double t = from_ms; t + 10 <= to_ms; t += 10) {
    int label = 0;
    double best = 0.1;
    for (int f : frequencies) {
      const double strength = vemtic::test::Strength(wav, t, t + 10, f);
      if (strength > best) {
        best = strength;
        label = f;
      }
    }
    if (!runs.empty() && runs.back().first == label) {
      runs.back().second += 10;
    } else {
      runs.push_back({label, 10});
    }
  }
  return runs;
}

using Runs_ = std::vector<std::pair<int, double>>;

TEST_F(Beeps, TwoToneMultibeepSwitchesBetweenItsFrequencies) {
  service_->StartMultibeep(150, 150, 1000, 2000, 100);
  Advance(700);
  service_->StopMultibeep();
  const Wav wav = Played();
  // The group's volume throughout: at a switch the two channels change at the same instant,
  // so they never sound together.
  int peak = 0;
  for (int16_t s : wav.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_NEAR(peak / kUnitPeak, 2.0, 0.01);
  EXPECT_EQ(Runs(wav, 0, 700, {1000, 2000}),
            (Runs_{{1000, 150}, {2000, 150}, {1000, 150}, {2000, 150}, {1000, 100}}));
  const auto tones = vemtic::test::FindTones(wav);
  ASSERT_EQ(tones.size(), 1u);  // no gap at a switch
  ExpectTone(tones[0], 0, 700);
}

// The real audio layer seen through a wrapper that watches every volume change of the
// channels it hands out: the audible channels' volumes are summed after each change.
class WatchedSystem : public snd::System {
 public:
  struct WatchedChannel : snd::Channel {
    WatchedChannel(WatchedSystem* owner, snd::Channel* real) : owner(owner), real(real) {}
    snd::Result setVolume(float v) override {
      const snd::Result rc = real->setVolume(v);
      owner->Check();
      return rc;
    }
    snd::Result getVolume(float* v) override { return real->getVolume(v); }
    snd::Result setPaused(bool p) override {
      const snd::Result rc = real->setPaused(p);
      owner->Check();
      return rc;
    }
    snd::Result getPaused(bool* p) override { return real->getPaused(p); }
    snd::Result stop() override { return real->stop(); }
    snd::Result isPlaying(bool* p) override { return real->isPlaying(p); }
    WatchedSystem* owner;
    snd::Channel* real;
  };

  explicit WatchedSystem(snd::System* real) : real_(real) {}
  snd::Result init(int n, unsigned flags, void* extra) override { return real_->init(n, flags, extra); }
  snd::Result update() override { return real_->update(); }
  snd::Result release() override {
    const snd::Result rc = real_->release();
    delete this;
    return rc;
  }
  snd::Result createChannelGroup(const char* name, snd::ChannelGroup** group) override {
    return real_->createChannelGroup(name, group);
  }
  snd::Result createDSPByType(snd::DspType type, snd::DSP** dsp) override { return real_->createDSPByType(type, dsp); }
  snd::Result playDSP(snd::DSP* dsp, snd::ChannelGroup* group, bool paused, snd::Channel** channel) override {
    snd::Channel* real = nullptr;
    const snd::Result rc = real_->playDSP(dsp, group, paused, &real);
    if (real == nullptr) return rc;
    std::lock_guard<std::mutex> hold(lock_);
    channels_.push_back(std::make_unique<WatchedChannel>(this, real));
    *channel = channels_.back().get();
    return rc;
  }
  // The largest sum of the volumes of the sounding channels seen after any change.
  static float& Loudest() {
    static float loudest = 0;
    return loudest;
  }

 private:
  void Check() {
    std::lock_guard<std::mutex> hold(lock_);
    float sum = 0;
    for (const auto& c : channels_) {
      bool paused = true, playing = false;
      float v = 0;
      c->real->getPaused(&paused);
      c->real->isPlaying(&playing);
      c->real->getVolume(&v);
      if (playing && !paused) sum += v;
    }
    Loudest() = std::max(Loudest(), sum);
  }
  snd::System* real_;
  std::mutex lock_;
  std::vector<std::unique_ptr<WatchedChannel>> channels_;
};

// At every switch of a two-tone multibeep the tone that sounded goes quiet before the other one
// comes up: the two never sound together, not even between the two volume changes.
TEST_F(Beeps, MultibeepSwitchNeverSoundsBothTones) {
  service_.reset();
  WatchedSystem::Loudest() = 0;
  service_ = std::make_unique<AudioService>([](snd::System** out) {
    snd::System* real = nullptr;
    const snd::Result rc = snd::System_Create(&real);
    if (rc != snd::OK) return rc;
    *out = new WatchedSystem(real);
    return snd::OK;
  });
  service_->StartMultibeep(50, 50, 1000, 2000, 50);
  Advance(400);
  service_->StopMultibeep();
  EXPECT_GT(WatchedSystem::Loudest(), 0.0f);
  EXPECT_LE(WatchedSystem::Loudest(), 1.0f);
}

TEST_F(Beeps, NewMultibeepReplacesTheOldOne) {
  service_->StartMultibeep(100, 100, 1000, 1500, 50);
  Advance(250);
  service_->StartMultibeep(100, 100, 3000, 0, 50);
  Advance(300);
  service_->StopMultibeep();
  const Wav wav = Played();
  // The old pattern up to the instant of the new one, which starts with its first phase; the
  // old tones never come back.
  EXPECT_EQ(Runs(wav, 0, 550, {1000, 1500, 3000}),
            (Runs_{{1000, 100}, {1500, 100}, {1000, 50}, {3000, 100}, {0, 100}, {3000, 100}}));
}

TEST_F(Beeps, StopDuringALongPhaseReturnsAtOnce) {
  service_->StopMultibeep();  // none sounds: nothing happens
  service_->StartMultibeep(5000, 5000, 800, 0, 50);
  Advance(60);
  // The clock stands still: a stop that waited for the end of the phase would never return.
  auto stopped = std::async(std::launch::async, [this] { service_->StopMultibeep(); });
  const bool returned = stopped.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(returned);
  if (!returned) snd::timer::JumpTo(clock_, clock_.MonotonicNs() + 10'000'000'000LL);
  stopped.get();
  const auto tones = vemtic::test::FindTones(Played());
  ASSERT_EQ(tones.size(), 1u);
  ExpectTone(tones[0], 0, 60);  // not the 5 s of the phase
}

TEST_F(Beeps, MultibeepWithoutPhaseLengthsStillStops) {
  service_->StartMultibeep(0, 0, 1000, 2000, 50);
  Advance(50);
  service_->StopMultibeep();
  service_->Update();
  EXPECT_FALSE(service_->HasMultibeep());
  // Each phase lasts the shortest length: both tones sound by turns, without a gap.
  ExpectOneStretch(Played(), 50, 50, {1000, 2000});
}

TEST_F(Beeps, EndingTheServiceWaitsForSoundingBeeps) {
  service_->PlayBeep(150, 1000, 50);
  Advance(149);
  std::atomic<bool> ended{false};
  std::thread ending([this, &ended] {
    service_.reset();
    ended = true;
  });
  // With a millisecond of the beep left, the service does not end however long we wait.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_FALSE(ended);
  Advance(1);
  ending.join();
  EXPECT_TRUE(ended);
}

TEST(AudioServiceStart, FailuresGiveTheirTexts) {
  try {
    AudioService service([](snd::System**) { return snd::ERR_MEMORY; });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "FMOD system failed");
  }
  snd::OutputConfig out;
  out.kind = snd::OutputConfig::Kind::WavFile;
  out.wav_path = "/nonexistent-directory/out.wav";
  snd::SetOutput(out);
  try {
    AudioService service;
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "FMOD initialization failed");
  }
  snd::SetOutput({});
}

TEST(AudioServiceStart, WithoutASoundDeviceTheDisplayStaysQuiet) {
  snd::OutputConfig out;
  out.alsa_device = "no-such-device";
  snd::SetOutput(out);
  AudioService service;
  service.PlayBeep(10, 1000, 50);
  const auto deadline = steady_clock::now() + milliseconds(3000);
  do {
    std::this_thread::sleep_for(milliseconds(10));
    service.Update();
  } while (service.SingleBeepCount() != 0 && steady_clock::now() < deadline);
  EXPECT_EQ(service.SingleBeepCount(), 0u);
  snd::SetOutput({});
}

}  // namespace
