#pragma once
// A drawing engine that draws nothing itself: each page becomes a script of statements for the
// 2D context `ctx` of an HTML5 canvas, handed to a page-output callback at the page end. A
// cairo recording engine answers the questions of geometry and fonts (transformations,
// string widths, page sizes); it never sees the paths and paints.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vemtic_engine/PS.h"
#include "ps_recording/ps_calls.h"

class PS_Cairo_Recording;

namespace PostScript {

// Receives one finished page: the script text and its length in bytes.
using CanvasPageOutput = void (*)(void* context, const char* text, uint32_t length);

// Writes a text as a JavaScript string literal between single quotes. Backslash, both quotes,
// line and paragraph separators, every control character and "</" are escaped, so no text can
// end the literal, a comment or an enclosing script element.
std::string canvas_js_string(const std::string& text);

// A number as the script writes it: at most six significant digits (1234567 -> 1.23457e+06);
// NaN and infinities in their script spelling, which the canvas ignores.
std::string canvas_number(double value);

class PS_Canvas : public PS {
 public:
  PS_Canvas(PsBackendHost& container, real64_t width, real64_t height, int unit);
  ~PS_Canvas() override;
  PS_Canvas(const PS_Canvas&) = delete;
  PS_Canvas& operator=(const PS_Canvas&) = delete;

  // Where finished pages go; without one a page's text is discarded.
  void setPageOutput(CanvasPageOutput output, void* context) {
    output_ = output;
    output_context_ = context;
  }

  uint32_t getType() override { return PS_TYPE_CANVAS; }
  const char* getName() override { return "PS_Cairo_Canvas"; }
  void initgraphics() override;
  void setantialias(int32_t mode) override;
  int32_t currentantialias() override { return static_cast<int32_t>(antialias_); }
  void setlinecap(int32_t cap) override;
  int32_t currentlinecap() override { return static_cast<int32_t>(linecap_); }
  void setlinejoin(int32_t join) override;
  int32_t currentlinejoin() override { return static_cast<int32_t>(linejoin_); }
  void initpage(double width, double height) override;
  void currentpagesize(double*, double*) override {}
  void setrgbcolor(double red, double green, double blue) override;
  void currentrgbcolor(double* red, double* green, double* blue) override;
  double currentfitscale() override;
  double getwidth() override;
  double getheight() override;
  double currentdevicex() override;
  double currentdevicey() override;
  void setscalingmode(uint32_t scaling_mode) override;
  void initmatrix(uint32_t position_mode, uint32_t scaling_mode, bool_t home_project) override;
  void defaultmatrix(double m[6]) override;
  void currentmatrix(double m[6]) override;
  void setmatrix(const double m[6]) override;
  void translate(double tx, double ty) override;
  void translate_fit_to_raster() override;
  void scale(double sx, double sy) override;
  void rotate(double angle) override;
  void transform(double x, double y, double* dx, double* dy) override;
  void dtransform(double dx, double dy, double* ddx, double* ddy) override;
  void itransform(double dx, double dy, double* x, double* y) override;
  double devicedistancex(double dx, double dy, double factor) override;
  double devicedistancey(double dx, double dy, double factor) override;
  void newpath() override { record(PostScriptCall(PostScriptCallType::NEWPATH)); }
  // Records the current point so that the script knows it as cx, cy.
  void currentpoint(double* x, double* y) override;
  void moveto(double x, double y) override;
  void rmoveto(double dx, double dy) override;
  void lineto(double x, double y) override;
  void rlineto(double dx, double dy) override;
  void arc(double x, double y, double radius, double angle1, double angle2) override;
  void arcn(double x, double y, double radius, double angle1, double angle2) override;
  void curveto(double x1, double y1, double x2, double y2, double x3, double y3) override;
  void closepath() override { record(PostScriptCall(PostScriptCallType::CLOSEPATH)); }
  void erasepage() override {}
  // Writes the page's script, hands it to the page output and starts a new page; 0.
  errorcode_t copypage() override;
  void stroke() override;
  void fill() override { record(PostScriptCall(PostScriptCallType::FILL)); }
  void eofill() override { record(PostScriptCall(PostScriptCallType::EOFILL)); }
  void rectstroke(double x, double y, double width, double height) override;
  void rectfill(double x, double y, double width, double height) override;
  // Hit test by the bounding box of the current path's points; the path leaves the page.
  bool_t ineofill(double x, double y) override;
  void setlinewidth(double width) override;
  void currentlinewidth(double* width) override;
  void setfont(PSFontRecord*) override { record(PostScriptCall(PostScriptCallType::SETFONT)); }
  PSFontRecord* currentfont() override { return nullptr; }
  int32_t selectfont(const char* name, double size) override;
  void show(const char* text) override;
  void movetodevice(const char* text, double x, double y) override;
  void stringwidth(const char* text, double* width, double* height) override;
  // Writes the clip statements at once, ahead of the page's drawing.
  void rectclip(const std::vector<PSClipRect>& rects) override;
  void initclip() override {}
  void beginpart() override {}
  void endpart() override {}
  void show_image(const char*) override {}
  errorcode_t show_bitmap(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const uint8_t*,
                          const uint32_t*) override {
    return 0;
  }
  void show_rawimage(const PSRawImage*) override {}
  void setfillmode(int32_t) override {}
  int32_t currentfillmode() override { return 0; }
  void selectlinestyle(int32_t) override {}
  void setlinestyle(int32_t) override {}
  void setdash(const std::vector<double>&, int32_t) override {}
  int32_t setzoom(int32_t, int32_t) override { return 0; }
  int32_t currentzoomx() override { return 100; }
  int32_t currentzoomy() override { return 100; }
  // Erases the geometry engine and resets its graphics state; the current point is (0, 0).
  void invalidate() override;

  virtual void settolerance(double) {}
  // Appends the statements of one call to the page's script.
  void executeOneCall(const PostScriptCall& call);

  const std::vector<PostScriptCall>& getCalls() const { return calls_; }
  const std::vector<std::string>& getStrings() const { return strings_; }

 private:
  void record(const PostScriptCall& call) { calls_.push_back(call); }
  // Records a path point and moves the tracked current point to it (or by it).
  void pathPoint(uint32_t type, double x, double y, bool relative);
  uint32_t addString(const char* text);
  void writeColour(double red, double green, double blue);

  std::vector<PostScriptCall> calls_;
  std::vector<std::string> strings_;
  uint32_t antialias_ = 0;
  uint32_t linecap_ = 0;
  uint32_t linejoin_ = 0;
  double red_ = 0.0, green_ = 0.0, blue_ = 0.0;
  double x_ = 0.0, y_ = 0.0;
  int32_t clipped_ = 0;
  std::unique_ptr<PS_Cairo_Recording> renderer_;
  std::ostringstream script_;
  CanvasPageOutput output_ = nullptr;
  void* output_context_ = nullptr;
};

// The engine factory's maker for engine code 5.
PS* make_canvas(PsBackendHost& container, double width, double height, int32_t option);

}  // namespace PostScript
