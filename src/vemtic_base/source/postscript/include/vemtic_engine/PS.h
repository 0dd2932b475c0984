#pragma once
// The abstract drawing back-end behind every graphics operator. The interpreter never draws
// itself: each operator calls one virtual operation of the container's active back-end.
// Concrete back-ends (cairo, canvas, legacy, recordings) live with the drawing back-ends and
// keep the order of the operations below; do not reorder them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display_osal/base_types.h"
#include "ps_backend_host.h"
#include "ps_scalar.h"

class PS_Legacy;
struct PSEngineMakers;

namespace PostScript {
// Every engine code: the codes the factory builds engines for and the types an engine answers
// with getType (codes 1 to 7 are both).
struct RenderingEngineType {
  enum Enum : uint32_t {
    KorvaldeFb = 1,  // also the type of the legacy engine's copy with the VOS operations
    CairoFb = 2,
    CairoPng = 3,
    CairoSvg = 4,
    KorvaldeCanvas = 5,
    CairoRecording = 6,
    CairoPdf = 7,
    LegacyGraphic = 11,  // type of the legacy back-end itself; no container engine
    Dummy = 99,          // type of the do-nothing engine with fixed text widths
    CairoFbClipped = 102,
    Selection = 200,  // type of the selection placeholder
    CairoFbSecondary = 202,
    CairoPdfSecondary = 207,  // no factory engine; the dummy engine answers it as a cairo code
    KorvaldeFbCopy = 211,
    WithoutBackend = 300,
    WithoutBackendType = 333,  // type of the engine without back-end
  };
  // The engine name of codes 1 to 7 ("KorvaldeFb", "CairoFb", ...); null for other codes.
  static const char* Name(uint32_t code);
};
}  // namespace PostScript

// Type codes that getType answers, by their names in the one enumeration above.
constexpr uint32_t PS_TYPE_VOS_LEGACY = PostScript::RenderingEngineType::KorvaldeFb;
constexpr uint32_t PS_TYPE_CAIRO_FB = PostScript::RenderingEngineType::CairoFb;
constexpr uint32_t PS_TYPE_CAIRO_PNG = PostScript::RenderingEngineType::CairoPng;
constexpr uint32_t PS_TYPE_CAIRO_SVG = PostScript::RenderingEngineType::CairoSvg;
constexpr uint32_t PS_TYPE_CANVAS = PostScript::RenderingEngineType::KorvaldeCanvas;
constexpr uint32_t PS_TYPE_CAIRO_RECORDING = PostScript::RenderingEngineType::CairoRecording;
constexpr uint32_t PS_TYPE_CAIRO_PDF = PostScript::RenderingEngineType::CairoPdf;
constexpr uint32_t PS_TYPE_LEGACY = PostScript::RenderingEngineType::LegacyGraphic;
constexpr uint32_t PS_TYPE_DUMMY = PostScript::RenderingEngineType::Dummy;
constexpr uint32_t PS_TYPE_SELECTION = PostScript::RenderingEngineType::Selection;
constexpr uint32_t PS_TYPE_WITHOUT_BACKEND = PostScript::RenderingEngineType::WithoutBackendType;

// One clip rectangle: two opposite corners in device pixels.
struct PSClipRect {
  double x0, y0, x1, y1;
};

struct PSFontRecord;  // layout belongs to each back-end
struct PSRawImage;    // one-bit image of the legacy terminals

class PS {
 public:
  explicit PS(PsBackendHost& host);
  virtual ~PS();

  virtual uint32_t getType() = 0;
  virtual const char* getName() = 0;
  virtual void initgraphics() = 0;
  virtual void setantialias(int32_t mode) = 0;
  virtual int32_t currentantialias() = 0;
  virtual void setlinecap(int32_t cap) = 0;
  virtual int32_t currentlinecap() = 0;
  virtual void setlinejoin(int32_t join) = 0;
  virtual int32_t currentlinejoin() = 0;
  virtual void initpage(double width, double height) = 0;
  virtual void setupscreen(uint32_t position_mode, uint32_t scaling_mode, bool_t home_project, double width,
                           double height);
  virtual void currentpagesize(double* width, double* height) = 0;
  virtual void setrgbcolor(double red, double green, double blue) = 0;
  virtual void setrgbacolor(double red, double green, double blue, double alpha);
  virtual void currentrgbcolor(double* red, double* green, double* blue) = 0;
  virtual double currentfitscale() = 0;
  virtual void setflash(uint32_t on);
  virtual double getwidth() = 0;
  virtual double getheight() = 0;
  virtual double currentdevicex() = 0;
  virtual double currentdevicey() = 0;
  virtual void setscalingmode(uint32_t scaling_mode) = 0;
  virtual void initmatrix(uint32_t position_mode, uint32_t scaling_mode, bool_t home_project) = 0;
  virtual void defaultmatrix(double m[6]) = 0;
  virtual void currentmatrix(double m[6]) = 0;
  virtual void setmatrix(const double m[6]) = 0;
  virtual void translate(double tx, double ty) = 0;
  virtual void translate_fit_to_raster() = 0;
  virtual void scale(double sx, double sy) = 0;
  virtual void rotate(double angle) = 0;
  virtual void transform(double x, double y, double* dx, double* dy) = 0;
  virtual void dtransform(double dx, double dy, double* ddx, double* ddy) = 0;
  virtual void itransform(double dx, double dy, double* x, double* y) = 0;
  virtual double devicedistancex(double dx, double dy, double factor) = 0;
  virtual double devicedistancey(double dx, double dy, double factor) = 0;
  virtual void newpath() = 0;
  virtual void currentpoint(double* x, double* y) = 0;
  virtual void moveto(double x, double y) = 0;
  virtual void rmoveto(double dx, double dy) = 0;
  virtual void lineto(double x, double y) = 0;
  virtual void rlineto(double dx, double dy) = 0;
  virtual void arc(double x, double y, double radius, double angle1, double angle2) = 0;
  virtual void arcn(double x, double y, double radius, double angle1, double angle2) = 0;
  virtual void curveto(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
  virtual void closepath() = 0;
  virtual void erasepage() = 0;
  virtual errorcode_t copypage() = 0;
  virtual errorcode_t flushpage();
  virtual void stroke() = 0;
  virtual void fill() = 0;
  virtual void eofill() = 0;
  virtual void rectstroke(double x, double y, double width, double height) = 0;
  virtual void rectfill(double x, double y, double width, double height) = 0;
  virtual bool_t ineofill(double x, double y) = 0;
  virtual void setlinewidth(double width) = 0;
  virtual void currentlinewidth(double* width) = 0;
  virtual void setfont(PSFontRecord* font) = 0;
  virtual PSFontRecord* currentfont() = 0;
  virtual int32_t selectfont(const char* name, double size) = 0;
  virtual int32_t selectfontfile(const char* font_file, double size);
  virtual void show(const char* text) = 0;
  virtual void movetodevice(const char* text, double x, double y) = 0;
  virtual void stringwidth(const char* text, double* width, double* height) = 0;
  virtual void show_start(const char* text, bool_t flag, double x, double y);
  virtual void show_end();
  // Writes the page as a PPM file; an empty or null name writes to DefaultDumpPath.
  virtual void dumpppm(const char* file_name);
  // Where a dump without a name goes: "<engine>_<n>.ppm" in the system's temporary folder
  // (under the settings' root), n rolling over twenty files on the given counter.
  static std::string DefaultDumpPath(const char* engine, std::atomic<uint32_t>& counter);
  virtual void rectclip(const std::vector<PSClipRect>& rects) = 0;
  virtual void initclip() = 0;
  virtual bool_t isClippingSupported();
  virtual void setClippingEnabled(bool_t on);
  virtual bool_t isClippingEnabled();
  virtual void invalidate();
  virtual void beginpart();
  virtual void endpart();
  virtual void show_image(const char* image_file);
  virtual errorcode_t show_bitmap(int32_t x, int32_t y, int32_t width, int32_t height, int32_t source_width,
                                  int32_t source_height, const uint8_t* pixels, const uint32_t* palette) = 0;
  virtual void show_rawimage(const PSRawImage* image) = 0;
  virtual void setfillmode(int32_t mode) = 0;
  virtual int32_t currentfillmode() = 0;
  virtual void selectlinestyle(int32_t style) = 0;
  virtual void setlinestyle(int32_t style) = 0;
  virtual void setdash(const std::vector<double>& lengths, int32_t offset) = 0;
  virtual int32_t setzoom(int32_t percent, int32_t both_axes) = 0;
  virtual int32_t currentzoomx() = 0;
  virtual int32_t currentzoomy() = 0;
  virtual bool_t isLegacyGraphic();
  virtual void gradient_linear(double x0, double y0, double x1, double y1);
  virtual void gradient_radial(double x, double y, double radius);
  virtual void gradient_color_stop_rgb(double offset, double red, double green, double blue);
  virtual void gradient_color_stop_rgba(double offset, double red, double green, double blue, double alpha);
  virtual void gradient_reset();
  virtual void gradient_size(double width, double height);
  virtual void gradient_boundingbox(double x, double y, double width, double height);
  virtual void gradient_finish();

  // Builds the engine for a code with the given makers, or null (ps_engines.cpp). The caller
  // owns what it gets; a container takes it over with ReplaceActiveBackend.
  static std::unique_ptr<PS> Create(const PSEngineMakers& makers, PsBackendHost& host, uint32_t engine,
                                    int32_t option, PS_Legacy* legacy, double width, double height);

  // Legacy colour index 0-255; 16 and 17 are the display's base colours, 18 and 19 stand for
  // the container's first and second base colour.
  void setcolorindex(int32_t index);
  // Packed 0x00RRGGBB.
  void setcolor(uint32_t colour);
  // The current colour as packed RGB; also written to out when not null.
  uint32_t currentcolor(uint32_t* out);

  // What the back-end draws for (the container, seen through its narrow interface).
  PsBackendHost& GetHost() const { return host_; }
  uint32_t IsFlashing() const { return flashing_; }
  int32_t GetRequestedColor() const { return requested_color_; }

 protected:
  // Gives a palette index to the legacy graphic as its drawing colour. Only the legacy
  // back-ends draw through the palette; they override this.
  virtual void setLegacyGraphicColor(int32_t index);

  PsBackendHost& host_;
  uint32_t flashing_ = 0;
  uint32_t clipping_enabled_ = 0;
  int32_t requested_color_ = -1;

 private:
  void drawIndexColor(int32_t index);
};
