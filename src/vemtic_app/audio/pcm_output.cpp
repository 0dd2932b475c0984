#include "pcm_output.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <vector>

namespace vemtic::sound {
namespace {

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaOutput : public PcmOutput {
 public:
  AlsaOutput(snd_pcm_t* pcm, int rate) : pcm_(pcm) {
    // 20 ms of silence ahead, so that a block that comes a little late does not run the
    // device dry.
    const std::vector<int16_t> lead(static_cast<size_t>(rate / 50), 0);
    Write(lead.data(), lead.size());
  }
  ~AlsaOutput() override {
    snd_pcm_drain(pcm_);
    snd_pcm_close(pcm_);
  }
  bool Write(const int16_t* samples, size_t count) override {
    while (count > 0) {
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples, count);
      if (n < 0) {
        // An underrun or a suspended device: recover and go on with the same samples.
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        continue;
      }
      samples += n;
      count -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  snd_pcm_t* pcm_;
};

// 16-bit mono PCM in a RIFF/WAVE file; the sizes in the header are filled in at the end.
class WavOutput : public PcmOutput {
 public:
  WavOutput(std::FILE* file, int rate) : file_(file), rate_(rate) { WriteHeader(); }
  ~WavOutput() override {
    WriteHeader();
    std::fclose(file_);
  }
  bool Write(const int16_t* samples, size_t count) override {
    const size_t written = std::fwrite(samples, sizeof(int16_t), count, file_);
    data_bytes_ += static_cast<uint32_t>(written * sizeof(int16_t));
    return written == count;
  }

 private:
  void Put32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    std::fwrite(b, 1, 4, file_);
  }
  void Put16(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    std::fwrite(b, 1, 2, file_);
  }
  void WriteHeader() {
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite("RIFF", 1, 4, file_);
    Put32(36 + data_bytes_);
    std::fwrite("WAVEfmt ", 1, 8, file_);
    Put32(16);
    Put16(1);  // PCM
    Put16(1);  // mono
    Put32(static_cast<uint32_t>(rate_));
    Put32(static_cast<uint32_t>(rate_) * 2);
    Put16(2);
    Put16(16);
    std::fwrite("data", 1, 4, file_);
    Put32(data_bytes_);
    std::fseek(file_, 0, SEEK_END);
    std::fflush(file_);
  }

  std::FILE* file_;
  int rate_;
  uint32_t data_bytes_ = 0;
};

class SilentOutput : public PcmOutput {
 public:
  bool Write(const int16_t*, size_t) override { return true; }
};

}  // namespace

std::unique_ptr<PcmOutput> OpenAlsaOutput(const std::string& device, int sample_rate) {
  // A display without a sound device is normal: ALSA need not say so on the console.
  snd_lib_error_set_handler(QuietAlsa);
  snd_pcm_t* pcm = nullptr;
  // Opened without blocking, so that a busy device fails here instead of hanging.
  if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  if (snd_pcm_nonblock(pcm, 0) < 0 ||
      snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                         static_cast<unsigned>(sample_rate), 1, 50000) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaOutput>(pcm, sample_rate);
}

std::unique_ptr<PcmOutput> OpenWavOutput(const std::string& path, int sample_rate) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return nullptr;
  return std::make_unique<WavOutput>(file, sample_rate);
}

std::unique_ptr<PcmOutput> OpenSilentOutput() { return std::make_unique<SilentOutput>(); }

}  // namespace vemtic::sound
