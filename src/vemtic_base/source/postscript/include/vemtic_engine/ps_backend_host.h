#pragma once
// What a drawing back-end may ask of the container it draws for, and nothing more: the display
// it draws on, the settings it draws with, the project's table and name, the typesetting mode,
// the legacy screen, the sinks for finished frames and documents and the page flip. The runtime container
// implements it; a back-end never sees the container itself.
// Threads: a back-end calls it from the thread that draws with it (the PS task).
#include <cstdint>
#include <string>

#include "ps_scalar.h"

class CPSTab;
struct graph_screen_t;

class PsBackendHost {
 public:
  virtual ~PsBackendHost() = default;

  // The display and the project's page, in pixels.
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  virtual int32_t GetPageWidth() const = 0;
  virtual int32_t GetPageHeight() const = 0;
  // 0: first (foreground) base colour, 1: second (background).
  virtual uint32_t GetBaseColor(int which) const = 0;
  virtual bool_t GetInverseMode() const = 0;
  virtual uint32_t GetFlashPhase() const = 0;

  // Texts: the TrueType font file and the interpreter's typesetting mode (0 without one).
  virtual std::string GetFontFile() const = 0;
  virtual int32_t GetTypesettingMode() const = 0;

  // The project being run: its byte-code table (fonts, page position) and its name.
  virtual const CPSTab* GetPSTab() const = 0;
  virtual std::string GetCurrentProjectName() const = 0;

  // The legacy screen the back-ends share with the terminals, or null.
  virtual graph_screen_t* GetLegacyScreen() const = 0;

  // Finished frames and documents for the host; 0 when it took them.
  virtual uint32_t OnRgbFrameRendered(uint32_t* pixels, uint32_t width, uint32_t height) = 0;
  virtual uint32_t OnSvgDocumentRendered(const uint8_t* data, uint32_t length) = 0;
  virtual uint32_t OnPdfDocumentRendered(const uint8_t* data, uint32_t length) = 0;
  virtual uint32_t OnPngDocumentRendered(const uint8_t* data, uint32_t length) = 0;

  // Hands the finished page over through the container's page flip: true with the flip's
  // result, false when the container has none.
  virtual bool FlipPage(uint32_t argument, uint32_t* result) = 0;
};
