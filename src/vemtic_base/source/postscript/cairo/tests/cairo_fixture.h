/*
 * Gives tests a cairo frame buffer to draw on and a host that remembers what it receives. The
 * fixture builds the frame buffer from its own container, and tests read pixels back after
 * drawing. The recorder copies documents, keeps only the size and first pixel of the latest frame,
 * and returns answers a test can preset.
 */
#pragma once
// A runtime container in a private root with a cairo frame buffer drawing for it, and pixel
// access in device coordinates (row 0 at the top).
#include <gtest/gtest.h>

#include <memory>

#include "ps_cairo/PS_Cairo_Backends.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_test/temp_root.h"

struct CairoFbFixture {
  explicit CairoFbFixture(double width = 640, double height = 480,
                          const RuntimeContainerServices& services = ps_container_services())
      : container(static_cast<int>(width), static_cast<int>(height), PostScript::RenderingEngineType::WithoutBackend, 0,
                  services),
        fb(std::make_unique<PS_Cairo_Fb>(container, width, height, 1)) {}

  uint32_t Pixel(int x, int y) {
    // Cairo may still hold pending drawing; without the flush a direct read could see old pixels.
    cairo_surface_flush(cairo_get_target(fb->context()));
    // The stride is in bytes: at 2560, a row is 640 pixels and (3, 2) reads index 1283.
    // Coordinates are not range-checked.
    return fb->getpixels()[static_cast<size_t>(y) * (fb->getstride() / 4) + x];
  }
  static uint32_t Alpha(uint32_t pixel) { return pixel >> 24; }

  // Members are built in this order and destroyed in reverse, so the frame buffer goes before its
  // container, and the root last.
  vemtic::test::TempRoot root;
  RuntimeContainer container;
  std::unique_ptr<PS_Cairo_Fb> fb;
};

// Records the frames and documents handed to the host.
struct RecordingHost : PostScript::FrameRenderedCallbackHandler, PostScript::DocumentRenderedCallbackHandler {
  uint32_t OnRgbFrameRendered(uint32_t* pixels, uint32_t width, uint32_t height) override {
    frames++;
    last_width = width;
    last_height = height;
    first_pixel = pixels ? pixels[0] : 0;
    return frame_answer;
  }
  uint32_t OnPdfDocumentRendered(const uint8_t* data, uint32_t length) override { return keep(pdf, data, length); }
  uint32_t OnPngDocumentRendered(const uint8_t* data, uint32_t length) override { return keep(png, data, length); }
  uint32_t OnSvgDocumentRendered(const uint8_t* data, uint32_t length) override { return keep(svg, data, length); }

  uint32_t keep(std::vector<std::string>& list, const uint8_t* data, uint32_t length) {
    const char* text = reinterpret_cast<const char*>(data);
    // Length 0 means text ending at its zero byte; any other length is copied exactly, embedded
    // zeros included.
    list.push_back(length ? std::string(text, length) : std::string(text));
    // One list serves all three formats in call order, storing the length as passed, even 0.
    lengths.push_back(length);
    return document_answer;
  }

  int frames = 0;
  uint32_t last_width = 0, last_height = 0, first_pixel = 0;
  uint32_t frame_answer = 0;
  uint32_t document_answer = 0;
  std::vector<std::string> pdf, png, svg;
  std::vector<uint32_t> lengths;
};
