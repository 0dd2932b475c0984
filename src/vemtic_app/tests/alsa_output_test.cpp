// The audio layer on a real ALSA device: ALSA's file plugin in front of its null device
// (ALSA_CONFIG_PATH, set by the build for this test) records what the layer plays.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/audio_service.h"
#include "audio/sound_system.h"
#include "wav_analysis.h"

namespace {

namespace snd = vemtic::sound;

TEST(AlsaOutput, BeepReachesTheDevice) {
  {
    snd::OutputConfig out;  // automatic: the default ALSA device, here the file plugin
    snd::SetOutput(out);
    VemticApp::AudioService service;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    service.PlayBeep(150, 1200, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    service.Update();
    EXPECT_EQ(service.SingleBeepCount(), 0u);
  }
  vemtic::test::Wav wav;
  ASSERT_TRUE(vemtic::test::ReadWav(ALSA_TEST_WAV, &wav));
  EXPECT_EQ(wav.rate, 48000);
  const auto tones = vemtic::test::FindTones(wav);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].frequency_hz, 1200, 20);
  EXPECT_GE(tones[0].length_ms, 144);
  EXPECT_LE(tones[0].length_ms, 230);
}

}  // namespace
