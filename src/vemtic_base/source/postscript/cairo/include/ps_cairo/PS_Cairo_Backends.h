#pragma once
// The concrete cairo back-ends: the display's frame buffer (ARGB32 pixels handed to the host
// at each page end), PNG, SVG and PDF documents delivered to the host's document handler, and
// the recording surface the canvas back-end measures with.
#include <sstream>
#include <string>

#include "PS_Cairo.h"
#include "vemtic_engine/ps_numeric.h"

// Integer pixel size of a double size: the engine's rounding, saturated at the 32-bit limits.
inline int32_t ps_cairo_round(double v) { return round_biased_int(v); }

// Writes width x height 32-bit pixels (no row padding) as a binary PPM file; a file that
// cannot be created is skipped.
void writeppm(int32_t width, int32_t height, const char* path, const uint32_t* pixels);

// The engine factory's makers of the frame buffer (codes 2, 102, 202) and the recording
// surface (code 6).
PS* ps_cairo_make_fb(PsBackendHost& container, uint32_t code, int32_t option, bool_t has_legacy, double width,
                     double height);
PS* ps_cairo_make_recording(PsBackendHost& container, double width, double height, int32_t option);

class PS_Cairo_Fb : public PS_Cairo {
 public:
  PS_Cairo_Fb(PsBackendHost& container, real64_t width, real64_t height, int32_t unit);
  ~PS_Cairo_Fb() override;

  uint32_t getType() override { return PS_TYPE_CAIRO_FB; }
  const char* getName() override { return "PS_Cairo_Fb"; }
  void erasepage() override;
  errorcode_t copypage() override;
  errorcode_t flushpage() override;
  void dumpppm(const char* file_name) override;
  bool_t isClippingSupported() override { return 1; }
  cairo_surface_t* createsurface() override;
  void onSurfaceCreated() override;
  void clearrect(double x, double y, double width, double height) override;

  uint32_t* getpixels() const { return pixels_; }
  int32_t getstride() const { return stride_; }
  void generatePpmStream(std::ostringstream& stream);

 private:
  // The changed regions are cleared to exactly what a cleared page holds (transparent
  // black, or opaque white in inverse display), so a region redraw and a whole page agree.
  void clearregion(double x, double y, double width, double height) override;
  // Hands the frame to the host; a frame the host refuses is shown as the legacy page instead,
  // through the container's page flip (without one the refusal's own result is returned).
  errorcode_t handoff(bool* taken);
  void clearpixels();
  // Writes what a cleared page holds into the pixels x0 .. x1 - 1 of rows y0 .. y1 - 1 of an
  // ARGB32 image surface (the frame or a side image), which must hold them.
  void fillcleared(cairo_surface_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

  uint32_t* pixels_ = nullptr;
  int32_t stride_ = 0;
};

// Collects the bytes cairo writes for one document; each document back-end has its own.
struct PSCairoDocumentBuffer {
  std::string bytes;
  bool discarding = false;  // set while the engine is destroyed: nothing is delivered
};

class PS_Cairo_Png : public PS_Cairo {
 public:
  PS_Cairo_Png(PsBackendHost& container, real64_t width, real64_t height, int unit);
  ~PS_Cairo_Png() override;
  uint32_t getType() override { return PS_TYPE_CAIRO_PNG; }
  const char* getName() override { return "PS_Cairo_Png"; }
  errorcode_t copypage() override;
  cairo_surface_t* createsurface() override;
  // Encodes the image as PNG and delivers it; PS_CAIRO_ERR_CAIRO when cairo cannot encode it.
  errorcode_t writepng();

 private:
  PSCairoDocumentBuffer buffer_;
};

class PS_Cairo_Svg : public PS_Cairo {
 public:
  PS_Cairo_Svg(PsBackendHost& container, real64_t width, real64_t height, int unit);
  ~PS_Cairo_Svg() override;
  uint32_t getType() override { return PS_TYPE_CAIRO_SVG; }
  const char* getName() override { return "PS_Cairo_Svg"; }
  errorcode_t copypage() override;
  cairo_surface_t* createsurface() override;
  // Finishes the current document, delivers it and starts a new one.
  void resetupsvgsurfaceandcontext();

 private:
  PSCairoDocumentBuffer buffer_;
};

class PS_Cairo_Pdf : public PS_Cairo {
 public:
  PS_Cairo_Pdf(PsBackendHost& container, real64_t width, real64_t height, int unit, const char* file_name);
  ~PS_Cairo_Pdf() override;
  uint32_t getType() override { return PS_TYPE_CAIRO_PDF; }
  const char* getName() override { return "PS_Cairo_Pdf"; }
  errorcode_t copypage() override;
  cairo_surface_t* createsurface() override;
  const std::string& filename() const { return file_name_; }

 private:
  PSCairoDocumentBuffer buffer_;
  std::string file_name_;
};

class PS_Cairo_Recording : public PS_Cairo {
 public:
  PS_Cairo_Recording(PsBackendHost& container, real64_t width, real64_t height, int unit);
  uint32_t getType() override { return PS_TYPE_CAIRO_RECORDING; }
  const char* getName() override { return "PS_Cairo_Recording"; }
  errorcode_t copypage() override { return 0; }
  cairo_surface_t* createsurface() override;
};
