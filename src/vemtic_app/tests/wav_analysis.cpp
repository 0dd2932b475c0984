/*
 * Loads a WAV file into samples and measures the sound in them. ReadWav fills the Wav and has to
 * succeed first, as FindTones and Strength use its rate to convert between milliseconds and sample
 * indexes. FindTones cuts the samples at silences, while Strength probes one frequency in a given
 * stretch.
 */
#include "wav_analysis.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vemtic::test {

bool ReadWav(const std::string& path, Wav* wav) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    return false;
  }
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | (b[at + 1] << 8)); };
  auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
  if (u16(20) != 1 || u16(22) != 1 || u16(34) != 16) return false;
  wav->rate = static_cast<int>(u32(24));
  // The declared data size is cut to what the file holds, so a truncated file gives fewer samples
  // instead of a read past the end.
  const size_t bytes = std::min<size_t>(u32(40), b.size() - 44);
  wav->samples.resize(bytes / 2);
  for (size_t i = 0; i < wav->samples.size(); ++i) {
    wav->samples[i] = static_cast<int16_t>(u16(44 + 2 * i));
  }
  return true;
}

std::vector<Tone> FindTones(const Wav& wav) {
  std::vector<Tone> tones;
  // At 48000 Hz, 2 ms are 96 samples.
  const size_t gap = wav.Sample(2.0);
  const auto& s = wav.samples;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::abs(s[i]) < 50) ++i;
    if (i >= s.size()) break;
    const size_t start = i;
    size_t last_loud = i;
    int peak = 0;
    size_t crossings = 0;
    // Quiet samples near a zero crossing do not end the tone; only a full gap since the last loud
    // sample does.
    for (; i < s.size() && i - last_loud < gap; ++i) {
      if (std::abs(s[i]) >= 50) last_loud = i;
      peak = std::max(peak, std::abs(static_cast<int>(s[i])));
      // Upward crossings only, one per period: 10 of them in 10 ms give 1000 Hz.
      if (i > start && s[i - 1] < 0 && s[i] >= 0) ++crossings;
    }
    const double length = wav.Ms(last_loud + 1) - wav.Ms(start);
    tones.push_back({wav.Ms(start), length, length > 0 ? crossings * 1000.0 / length : 0.0, peak});
  }
  return tones;
}

double Strength(const Wav& wav, double from_ms, double to_ms, double frequency_hz) {
  const size_t from = wav.Sample(from_ms), to = std::min(wav.Sample(to_ms), wav.samples.size());
  if (to <= from) return 0.0;
  const double w = 2.0 * M_PI * frequency_hz / wav.rate;
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < to; ++i) {
    const double s0 = wav.samples[i] / 32768.0 + 2.0 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
  // A full-scale sine over N samples gives a magnitude of about N/2, hence the factor 2/N.
  // Rounding can push the power just below zero, which the square root must not see.
  return 2.0 * std::sqrt(std::max(0.0, power)) / static_cast<double>(to - from);
}

}  // namespace vemtic::test
