#pragma once
// Reads the audio layer's WAV output and finds the tones in it.
#include <cstdint>
#include <string>
#include <vector>

namespace vemtic::test {

struct Wav {
  int rate = 0;
  std::vector<int16_t> samples;
  double Ms(size_t sample) const { return 1000.0 * static_cast<double>(sample) / rate; }
  size_t Sample(double ms) const { return static_cast<size_t>(ms * rate / 1000.0); }
};

// 16-bit mono PCM only; false for anything else.
bool ReadWav(const std::string& path, Wav* wav);

struct Tone {
  double start_ms;
  double length_ms;
  double frequency_hz;  // from the zero crossings
  int peak;             // largest sample magnitude
};

// Stretches of sound separated by at least 2 ms of silence.
std::vector<Tone> FindTones(const Wav& wav);

// Relative strength of one frequency in a stretch (Goertzel; 1.0 for a full-scale sine).
double Strength(const Wav& wav, double from_ms, double to_ms, double frequency_hz);

}  // namespace vemtic::test
