// Beeps and multibeeps on the audio layer, heard through its WAV output: frequency, length,
// volume and the pattern of each sound are measured in the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include "audio_service.h"
#include "sound_system.h"
#include "vemtic_test/temp_root.h"
#include "wav_analysis.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using vemtic::test::Tone;
using vemtic::test::Wav;
using VemticApp::AudioService;
namespace snd = vemtic::sound;

// A sound's timing runs on ordinary threads: on a loaded machine a phase may start late while
// its end stays on the pattern's time base, so lengths are checked with a margin below and a
// loose one above.
void ExpectLength(double measured_ms, double expected_ms) {
  EXPECT_GE(measured_ms, expected_ms - 30);
  EXPECT_LE(measured_ms, expected_ms + 80);
}

// Amplitude of a tone at volume factor 1.0 in the layer's output.
constexpr double kUnitPeak = 0.25 * 32767.0;

class Beeps : public testing::Test {
 protected:
  void SetUp() override {
    snd::OutputConfig out;
    out.kind = snd::OutputConfig::Kind::WavFile;
    out.wav_path = dir_ / "out.wav";
    snd::SetOutput(out);
    service_ = std::make_unique<AudioService>();
  }
  void TearDown() override { snd::SetOutput({}); }
  // Ends the service (which finishes the file) and reads what was played.
  Wav Played() {
    service_.reset();
    Wav wav;
    EXPECT_TRUE(vemtic::test::ReadWav(dir_ / "out.wav", &wav));
    return wav;
  }
  static void Sleep(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }
  // Runs the main loop's updates until at most `count` single beeps are left.
  void UpdateUntilAtMost(size_t count) {
    const auto deadline = steady_clock::now() + milliseconds(3000);
    do {
      Sleep(5);
      service_->Update();
    } while (service_->SingleBeepCount() > count && steady_clock::now() < deadline);
  }

  vemtic::test::TempDir dir_;
  std::unique_ptr<AudioService> service_;
};

TEST(VolumeFactor, FiftyIsFullVolume) {
  EXPECT_FLOAT_EQ(VemticApp::VolumeFactor(50), 1.0f);
  EXPECT_FLOAT_EQ(VemticApp::VolumeFactor(100), 2.0f);
  EXPECT_FLOAT_EQ(VemticApp::VolumeFactor(0), 0.0f);
  EXPECT_FLOAT_EQ(VemticApp::VolumeFactor(0xFFFFFFFFu), -0.02f);  // read as a signed number
}

TEST_F(Beeps, ClickPlays2400HzForItsLengthAtTwiceFullVolume) {
  service_->PlayBeep(100, 2400, 100);
  EXPECT_EQ(service_->SingleBeepCount(), 1u);
  Sleep(50);
  service_->Update();
  EXPECT_EQ(service_->SingleBeepCount(), 1u);  // still sounding
  UpdateUntilAtMost(0);
  EXPECT_EQ(service_->SingleBeepCount(), 0u);  // deleted by an update after its end
  const Wav wav = Played();
  const auto tones = vemtic::test::FindTones(wav);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].frequency_hz, 2400, 30);
  ExpectLength(tones[0].length_ms, 100);
  EXPECT_NEAR(tones[0].peak / kUnitPeak, 2.0, 0.05);
}

TEST_F(Beeps, BeepOfLengthZeroStopsAtOnce) {
  service_->PlayBeep(0, 1000, 50);
  UpdateUntilAtMost(0);
  EXPECT_EQ(service_->SingleBeepCount(), 0u);
  Sleep(20);
  const auto tones = vemtic::test::FindTones(Played());
  for (const Tone& t : tones) EXPECT_LT(t.length_ms, 15);
}

TEST_F(Beeps, TwoBeepsSoundTogetherAndEndOnTheirOwn) {
  service_->PlayBeep(300, 1000, 50);
  service_->PlayBeep(100, 3000, 50);
  UpdateUntilAtMost(1);
  EXPECT_EQ(service_->SingleBeepCount(), 1u);  // the short one went first
  UpdateUntilAtMost(0);
  EXPECT_EQ(service_->SingleBeepCount(), 0u);
  const Wav wav = Played();
  const auto tones = vemtic::test::FindTones(wav);
  ASSERT_EQ(tones.size(), 1u);
  ExpectLength(tones[0].length_ms, 300);
  const double start = tones[0].start_ms;
  EXPECT_GT(vemtic::test::Strength(wav, start + 10, start + 80, 1000), 0.1);
  EXPECT_GT(vemtic::test::Strength(wav, start + 10, start + 80, 3000), 0.1);
  EXPECT_GT(vemtic::test::Strength(wav, start + 150, start + 250, 1000), 0.1);
  EXPECT_LT(vemtic::test::Strength(wav, start + 150, start + 250, 3000), 0.01);
}

TEST_F(Beeps, IntermittentMultibeepAlternatesToneAndSilence) {
  service_->StartMultibeep(200, 300, 1000, 0, 50);
  EXPECT_TRUE(service_->HasMultibeep());
  Sleep(1100);
  service_->StopMultibeep();
  EXPECT_FALSE(service_->HasMultibeep());
  const auto tones = vemtic::test::FindTones(Played());
  ASSERT_GE(tones.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(tones[i].frequency_hz, 1000, 20) << i;
    ExpectLength(tones[i].length_ms, 200);
    EXPECT_NEAR(tones[i].peak / kUnitPeak, 1.0, 0.05) << i;
  }
  ExpectLength(tones[1].start_ms - tones[0].start_ms, 500);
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

TEST_F(Beeps, TwoToneMultibeepSwitchesBetweenItsFrequencies) {
  service_->StartMultibeep(150, 150, 1000, 2000, 100);
  Sleep(700);
  service_->StopMultibeep();
  const Wav wav = Played();
  const auto tones = vemtic::test::FindTones(wav);
  ASSERT_FALSE(tones.empty());
  // The group's volume, inside the first phase (at a switch both channels may sound for a
  // moment, as the two volume changes are two calls).
  int peak = 0;
  for (size_t i = wav.Sample(tones[0].start_ms + 20); i < wav.Sample(tones[0].start_ms + 120); ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(wav.samples[i])));
  }
  EXPECT_NEAR(peak / kUnitPeak, 2.0, 0.1);
  const auto runs = Runs(wav, tones[0].start_ms, tones[0].start_ms + tones[0].length_ms, {1000, 2000});
  // 1000 Hz, 2000 Hz, 1000 Hz, ... each for its phase; the 10 ms slices at a switch may hold
  // both, so a run is at least its phase less one slice.
  ASSERT_GE(runs.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(runs[i].first, i % 2 == 0 ? 1000 : 2000) << i;
    if (i > 0) {
      EXPECT_GE(runs[i].second, 140) << i;
    }
  }
}

TEST_F(Beeps, NewMultibeepReplacesTheOldOne) {
  service_->StartMultibeep(100, 100, 1000, 1500, 50);
  Sleep(250);
  service_->StartMultibeep(100, 100, 3000, 0, 50);
  Sleep(300);
  service_->StopMultibeep();
  const Wav wav = Played();
  const auto tones = vemtic::test::FindTones(wav);
  ASSERT_FALSE(tones.empty());
  const auto runs = Runs(wav, tones[0].start_ms, wav.Ms(wav.samples.size()), {1000, 1500, 3000});
  // Once the new tone has sounded, the old tones never come back.
  bool replaced = false;
  std::vector<int> labels;
  for (const auto& [label, length] : runs) {
    if (label == 3000) replaced = true;
    if (replaced) {
      EXPECT_TRUE(label == 3000 || label == 0) << label;
    }
    labels.push_back(label);
  }
  EXPECT_TRUE(replaced);
  EXPECT_THAT(labels, testing::Contains(1000));
  EXPECT_THAT(labels, testing::Contains(1500));
}

TEST_F(Beeps, StopDuringALongPhaseReturnsAtOnce) {
  service_->StopMultibeep();  // none sounds: nothing happens
  service_->StartMultibeep(5000, 5000, 800, 0, 50);
  Sleep(60);
  const auto start = steady_clock::now();
  service_->StopMultibeep();
  EXPECT_LT(steady_clock::now() - start, milliseconds(100));
  Sleep(50);
  const auto tones = vemtic::test::FindTones(Played());
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_LT(tones[0].length_ms, 300);  // not the 5 s of the phase
}

TEST_F(Beeps, MultibeepWithoutPhaseLengthsStillStops) {
  service_->StartMultibeep(0, 0, 1000, 2000, 50);
  Sleep(50);
  service_->StopMultibeep();
  service_->Update();
  EXPECT_FALSE(service_->HasMultibeep());
}

TEST_F(Beeps, EndingTheServiceWaitsForSoundingBeeps) {
  service_->PlayBeep(150, 1000, 50);
  const auto start = steady_clock::now();
  service_.reset();
  EXPECT_GE(steady_clock::now() - start, milliseconds(120));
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
