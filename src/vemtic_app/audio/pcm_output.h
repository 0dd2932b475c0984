#pragma once
// Where the mixer's 16-bit mono samples go: an ALSA device, a WAV file, or nowhere.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vemtic::sound {

class PcmOutput {
 public:
  virtual ~PcmOutput() = default;
  // Writes the samples; a device blocks while its buffer is full.
  virtual bool Write(const int16_t* samples, size_t count) = 0;
  // True when the output takes samples at any speed, so the mixer keeps real time itself.
  virtual bool NeedsPacing() const = 0;
};

// nullptr when the device or file cannot be opened.
std::unique_ptr<PcmOutput> OpenAlsaOutput(const std::string& device, int sample_rate);
std::unique_ptr<PcmOutput> OpenWavOutput(const std::string& path, int sample_rate);
std::unique_ptr<PcmOutput> OpenSilentOutput();

}  // namespace vemtic::sound
