#pragma once
// The display's audio layer: pure tones from oscillator units, mixed in software and played
// through ALSA, written to a WAV file (tests, diagnostics) or, without a sound device, kept
// silent. Its shape is that of a channel-based audio library: a system that is created,
// initialised, updated and released; channel groups; oscillator units with an integer and a
// float parameter; units played on a group as channels with volume, pause and stop.
//
// Every call may come from any thread. A channel stays valid until its unit is released or the
// system is released; a released unit ends the channels that play it.
#include <cstdint>
#include <string>

namespace vemtic::sound {

enum Result {
  OK = 0,
  ERR_MEMORY,
  ERR_INITIALIZED,     // init called twice
  ERR_UNINITIALIZED,   // the call needs an initialised system
  ERR_OUTPUT_INIT,     // the output (device or file) could not be opened
  ERR_INVALID_PARAM,
  ERR_INVALID_HANDLE,
  ERR_UNSUPPORTED,
};
const char* ResultText(Result result);

enum DspType { DSP_TYPE_UNKNOWN = 0, DSP_TYPE_MIXER = 1, DSP_TYPE_OSCILLATOR = 2 };
// Oscillator parameters: waveform (integer; 0 sine, 1 square, 4 triangle) and rate (float, Hz).
enum OscillatorParam { OSCILLATOR_TYPE = 0, OSCILLATOR_RATE = 1 };
constexpr unsigned INIT_NORMAL = 0;

// Where the mixed sound goes; set before init.
struct OutputConfig {
  enum class Kind { Automatic, WavFile, Silent };
  Kind kind = Kind::Automatic;  // ALSA's default device when it opens, silent otherwise
  std::string wav_path;         // WavFile: the file written (16-bit mono PCM)
  std::string alsa_device = "default";
  int sample_rate = 48000;
};
void SetOutput(const OutputConfig& output);
OutputConfig Output();

class ChannelControl {
 public:
  virtual Result setVolume(float volume) = 0;
  virtual Result getVolume(float* volume) = 0;
  virtual Result setPaused(bool paused) = 0;
  virtual Result getPaused(bool* paused) = 0;
  virtual Result stop() = 0;

 protected:
  virtual ~ChannelControl() = default;
};

class Channel : public ChannelControl {
 public:
  virtual Result isPlaying(bool* playing) = 0;
};

class ChannelGroup : public ChannelControl {
 public:
  virtual Result release() = 0;
};

class DSP {
 public:
  virtual Result setParameterInt(int index, int value) = 0;
  virtual Result setParameterFloat(int index, float value) = 0;
  virtual Result release() = 0;

 protected:
  virtual ~DSP() = default;
};

class System {
 public:
  virtual Result init(int max_channels, unsigned flags, void* extra_driver_data) = 0;
  virtual Result update() = 0;
  virtual Result release() = 0;
  virtual Result createChannelGroup(const char* name, ChannelGroup** group) = 0;
  virtual Result createDSPByType(DspType type, DSP** dsp) = 0;
  virtual Result playDSP(DSP* dsp, ChannelGroup* group, bool paused, Channel** channel) = 0;

 protected:
  virtual ~System() = default;
};

Result System_Create(System** system);

}  // namespace vemtic::sound
