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
  // Writes the samples. The mixer hands over each block once its time has passed, so a
  // device's buffer stays at the few blocks written ahead when it was opened.
  virtual bool Write(const int16_t* samples, size_t count) = 0;
};

// nullptr when the device or file cannot be opened.
std::unique_ptr<PcmOutput> OpenAlsaOutput(const std::string& device, int sample_rate);
std::unique_ptr<PcmOutput> OpenWavOutput(const std::string& path, int sample_rate);
std::unique_ptr<PcmOutput> OpenSilentOutput();

}  // namespace vemtic::sound
