#pragma once
// A recording stand-in for the runtime container: base colours, inverse mode, flash updates
// and the frames handed to the host.
#include <cstdint>
#include <vector>

#include "graphic/graph_host.h"

struct RecordingHost : LegacyScreenHost {
  struct Frame {
    const uint8_t* pointer;
    std::vector<uint8_t> pixels;
    uint32_t width, height;
  };
  uint32_t inverse = 0;
  uint32_t foreground = 16;
  uint32_t background = 17;
  int flash_updates = 0;
  std::vector<Frame> frames;

  void SetInverse(bool on) {
    inverse = on ? 1 : 0;
    foreground = on ? 17 : 16;
    background = on ? 16 : 17;
  }
  uint32_t GetInverseMode() const override { return inverse; }
  uint32_t ForegroundBaseColor() const override { return foreground; }
  uint32_t BackgroundBaseColor() const override { return background; }
  void UpdateFlashState() override { ++flash_updates; }
  uint32_t OnLegacyFrameRendered(uint8_t* pixels, uint32_t width, uint32_t height) override {
    frames.push_back(Frame{pixels, std::vector<uint8_t>(pixels, pixels + size_t{width} * height), width, height});
    return 0;
  }
};
