#pragma once
// The legacy back-ends: every drawing operation of PS on the 8-bit legacy screen through the
// integer drawing engine Graphic. Coordinates end as whole device pixels, colours are palette
// indices, text uses the legacy bitmap fonts. No anti-aliasing, clipping or gradients.
//
// PS_Legacy (type 11) is the container's own back-end on the legacy screen's draw page; the
// terminals draw through it. PS_VOS_Legacy (type 1) is a copy of it for a running project: it
// shares the Graphic (screen, draw page, colour, font, current point) but keeps its own matrix,
// line width, pen, line join and path flag, and its integer layer works in hundredths.
#include <cstdint>

#include "vemtic_engine/PS.h"
#include "vemtic_engine/ps_engines.h"
#include "vemtic_engine/ps_numeric.h"

class Graphic;
struct LegacyPen;
struct graph_screen_t;

// The transformation in fixed point: a, b, c, d scaled by 100 (100 stands for 1.0), tx and ty
// in hundredths of a device pixel.
struct FixedMatrix {
  int32_t a, b, c, d, tx, ty;
};

// R(v): the engine's rounding (round_biased_int), which the legacy geometry is written in.
inline int32_t ps_legacy_round(double v) { return round_biased_int(v); }
FixedMatrix matrix_to_fixed(const double m[6]);
void matrix_from_fixed(const FixedMatrix& f, double m[6]);

class PS_Legacy : public PS {
 public:
  PS_Legacy(PsBackendHost& container, real64_t width, real64_t height, uint8_t* frame, bool_t flag);
  PS_Legacy(const PS_Legacy& source, bool_t flag);
  ~PS_Legacy() override;
  PS_Legacy& operator=(const PS_Legacy&) = delete;

  uint32_t getType() override { return PS_TYPE_LEGACY; }
  const char* getName() override { return "PS_Legacy"; }
  void initgraphics() override { init(0); }
  void setantialias(int32_t) override {}
  int32_t currentantialias() override { return 0; }
  void setlinecap(int32_t cap) override;
  int32_t currentlinecap() override;
  void setlinejoin(int32_t join) override { line_join_ = join; }
  int32_t currentlinejoin() override { return line_join_; }
  void initpage(double width, double height) override;
  void setupscreen(uint32_t position_mode, uint32_t scaling_mode, bool_t home_project, double width,
                   double height) override;
  void currentpagesize(double* width, double* height) override;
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
  void newpath() override;
  void currentpoint(double* x, double* y) override;
  void moveto(double x, double y) override;
  void rmoveto(double dx, double dy) override;
  void lineto(double x, double y) override;
  void rlineto(double dx, double dy) override;
  void arc(double x, double y, double radius, double angle1, double angle2) override;
  void arcn(double x, double y, double radius, double angle1, double angle2) override;
  void curveto(double x1, double y1, double x2, double y2, double x3, double y3) override;
  void closepath() override;
  void erasepage() override;
  // Hands the page over through the container's page flip; without one the back-end shows its
  // draw page and alternates pages 1 and 2 itself.
  errorcode_t copypage() override;
  void stroke() override;
  void fill() override;
  void eofill() override;
  void rectstroke(double x, double y, double width, double height) override;
  void rectfill(double x, double y, double width, double height) override;
  bool_t ineofill(double x, double y) override;
  void setlinewidth(double width) override;
  void currentlinewidth(double* width) override;
  void setfont(PSFontRecord* font) override;
  PSFontRecord* currentfont() override;
  int32_t selectfont(const char* name, double size) override;
  void show(const char* text) override;
  void movetodevice(const char* text, double x, double y) override;
  void stringwidth(const char* text, double* width, double* height) override;
  void dumpppm(const char* file_name) override;
  void rectclip(const std::vector<PSClipRect>&) override {}
  void initclip() override {}
  bool_t isClippingSupported() override { return 0; }
  void invalidate() override {}
  void beginpart() override {}
  void endpart() override {}
  void show_image(const char*) override {}
  errorcode_t show_bitmap(int32_t x, int32_t y, int32_t width, int32_t height, int32_t source_width,
                          int32_t source_height, const uint8_t* pixels, const uint32_t* palette) override;
  void show_rawimage(const PSRawImage* image) override;
  void setfillmode(int32_t orientation) override;
  int32_t currentfillmode() override;
  void selectlinestyle(int32_t style) override;
  void setlinestyle(int32_t style) override;
  void setdash(const std::vector<double>&, int32_t) override {}
  int32_t setzoom(int32_t percent, int32_t both_axes) override;
  int32_t currentzoomx() override;
  int32_t currentzoomy() override;
  bool_t isLegacyGraphic() override { return 1; }

  // Operations of the terminals and the graphic controller.
  void setlegacycolor(int32_t index);
  void setrastermode(uint32_t mode);
  uint32_t currentlayer();
  void setlayer(uint32_t bits);
  void clearscreen();
  void setbuffer(uint8_t* frame);
  void setshadowbuffer(uint8_t* frame);

  Graphic* graphic() const { return graphic_; }
  const FixedMatrix& fixedmatrix() const { return matrix_; }
  int32_t devicelinewidth() const { return device_line_width_; }
  const LegacyPen& pen() const { return *pen_; }
  bool_t pathpending() const { return path_pending_; }

 protected:
  void setLegacyGraphicColor(int32_t index) override { setlegacycolor(index); }

  void init(bool_t flag);
  void applymatrix();

  // The integer layer. User coordinates, lengths and angles come in the class's unit (whole
  // units in PS_Legacy, hundredths in PS_VOS_Legacy) and are turned into hundredths on entry.
  virtual int32_t unit() const { return 100; }
  int32_t in(int32_t v) const;   // class unit -> hundredths (saturated)
  int32_t out(int32_t v) const;  // hundredths -> class unit (truncated)

  void fx_translate(int32_t x, int32_t y);  // hundredths
  void fx_scale(int32_t sx, int32_t sy);     // percent
  void fx_rotate(int32_t angle);             // hundredths of a degree
  void fx_point(const FixedMatrix& m, int64_t x, int64_t y, int32_t* dx, int32_t* dy) const;
  void fx_distance(int64_t x, int64_t y, int32_t* dx, int32_t* dy) const;
  bool fx_inverse(const FixedMatrix& m, int64_t dx, int64_t dy, int32_t* x, int32_t* y) const;
  void fx_moveto(int32_t x, int32_t y);
  void fx_rmoveto(int32_t x, int32_t y);
  void fx_lineto(int32_t x, int32_t y);
  void fx_rlineto(int32_t x, int32_t y);
  void fx_arc(int32_t x, int32_t y, int32_t r, int32_t a1, int32_t a2, bool ccw);
  void fx_curveto(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
  void fx_rectstroke(int32_t x, int32_t y, int32_t w, int32_t h);
  void fx_rectfill(int32_t x, int32_t y, int32_t w, int32_t h);
  bool_t fx_ineofill(int32_t x, int32_t y);
  void fx_setlinewidth(int32_t w);

 private:
  void device_line_to(int32_t px, int32_t py);
  void arc_point(int32_t x, int32_t y, int32_t r, int64_t angle, int32_t* px, int32_t* py);
  void arc_circle(int32_t x, int32_t y, int32_t r, int64_t a1, int64_t a2, bool ccw);
  void arc_ellipse(int32_t x, int32_t y, int32_t r, int64_t a1, int64_t a2, bool ccw);
  bool screen_clockwise(bool ccw) const;

  FixedMatrix matrix_{};
  Graphic* graphic_ = nullptr;
  double width_ = 0.0, height_ = 0.0;
  double page_width_ = 0.0, page_height_ = 0.0;
  double fit_offset_x_ = 0.0, fit_offset_y_ = 0.0;
  double fit_scale_x_ = 1.0, fit_scale_y_ = 1.0;
  int32_t line_width_ = 0;
  int32_t device_line_width_ = 0;
  LegacyPen* pen_ = nullptr;
  int32_t line_join_ = 0;
  bool_t path_pending_ = 0;
  bool_t owns_graphic_ = 0;
};

class PS_VOS_Legacy : public PS_Legacy {
 public:
  explicit PS_VOS_Legacy(const PS_Legacy& source) : PS_Legacy(source, 0) {}

  uint32_t getType() override { return PS_TYPE_VOS_LEGACY; }
  const char* getName() override { return "PS_VOS_Legacy"; }

 protected:
  int32_t unit() const override { return 1; }
};

// Makers of the two engines for the engine factory's table (codes 1 and 211).
PS* ps_legacy_make_page(PsBackendHost& container, double width, double height);
PS* ps_legacy_make_copy(const PS_Legacy& source);
// Installs the legacy library's palette, raster-mode and LCD functions for the drawing
// interface, and the cursor's view of the registered container. Idempotent.
void ps_legacy_install_services();
