#pragma once
// The two do-nothing engines and the table of makers through which the factory PS::Create
// builds the drawing back-ends' engines.
#include "PS.h"

// Runs a project with no drawing at all, keeping the graphics state that operators read back.
class PS_Without_Backend : public PS {
 public:
  explicit PS_Without_Backend(PsBackendHost& container);

  uint32_t getType() override { return PS_TYPE_WITHOUT_BACKEND; }
  const char* getName() override { return "PS_Without_Backend"; }
  void initgraphics() override {}
  void setantialias(int32_t mode) override { antialias_ = mode; }
  int32_t currentantialias() override { return antialias_; }
  void setlinecap(int32_t cap) override { linecap_ = cap; }
  int32_t currentlinecap() override { return linecap_; }
  void setlinejoin(int32_t join) override { linejoin_ = join; }
  int32_t currentlinejoin() override { return linejoin_; }
  void initpage(double, double) override {}
  void currentpagesize(double* width, double* height) override;
  void setrgbcolor(double red, double green, double blue) override;
  void currentrgbcolor(double* red, double* green, double* blue) override;
  double currentfitscale() override { return 1.0; }
  void setflash(uint32_t) override {}
  double getwidth() override;
  double getheight() override;
  double currentdevicex() override { return 0.0; }
  double currentdevicey() override { return 0.0; }
  void setscalingmode(uint32_t) override {}
  void initmatrix(uint32_t, uint32_t, bool_t) override {}
  void defaultmatrix(double m[6]) override;
  void currentmatrix(double m[6]) override;
  void setmatrix(const double m[6]) override;
  void translate(double tx, double ty) override;
  void translate_fit_to_raster() override {}
  void scale(double sx, double sy) override;
  void rotate(double) override {}
  void transform(double, double, double* dx, double* dy) override { *dx = *dy = 0.0; }
  void dtransform(double, double, double* dx, double* dy) override { *dx = *dy = 0.0; }
  void itransform(double, double, double* x, double* y) override { *x = *y = 0.0; }
  double devicedistancex(double, double, double) override { return 0.0; }
  double devicedistancey(double, double, double) override { return 0.0; }
  void newpath() override { point_valid_ = 0; }
  void currentpoint(double* x, double* y) override;
  void moveto(double x, double y) override { setPoint(x, y); }
  void rmoveto(double dx, double dy) override { setPoint(x_ + dx, y_ + dy); }
  void lineto(double x, double y) override { setPoint(x, y); }
  void rlineto(double dx, double dy) override { setPoint(x_ + dx, y_ + dy); }
  void arc(double x, double y, double radius, double angle1, double angle2) override;
  void arcn(double x, double y, double radius, double angle1, double angle2) override;
  void curveto(double, double, double, double, double x3, double y3) override { setPoint(x3, y3); }
  void closepath() override { point_valid_ = 0; }
  void erasepage() override { point_valid_ = 0; }
  errorcode_t copypage() override;
  void stroke() override { point_valid_ = 0; }
  void fill() override { point_valid_ = 0; }
  void eofill() override { point_valid_ = 0; }
  void rectstroke(double, double, double, double) override { point_valid_ = 0; }
  void rectfill(double, double, double, double) override { point_valid_ = 0; }
  bool_t ineofill(double, double) override;
  void setlinewidth(double) override {}
  void currentlinewidth(double* width) override { *width = linewidth_; }
  void setfont(PSFontRecord*) override {}
  PSFontRecord* currentfont() override { return nullptr; }
  int32_t selectfont(const char*, double) override { return 0; }
  void show(const char*) override { point_valid_ = 1; }
  void movetodevice(const char*, double, double) override {}
  void stringwidth(const char*, double* width, double* height) override;
  void rectclip(const std::vector<PSClipRect>&) override {}
  void initclip() override {}
  bool_t isClippingSupported() override { return 0; }
  void setClippingEnabled(bool_t) override {}
  bool_t isClippingEnabled() override { return 0; }
  void invalidate() override { x_ = y_ = 0.0; }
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
  bool_t isLegacyGraphic() override { return 0; }

 private:
  void setPoint(double x, double y) {
    x_ = x;
    y_ = y;
    point_valid_ = 1;
  }

  double matrix_[6] = {0, 0, 0, 0, 0, 0};
  uint32_t point_valid_ = 0;
  double x_ = 0.0;
  double y_ = 0.0;
  int32_t antialias_ = 0;
  int32_t linecap_ = 0;
  int32_t linejoin_ = 0;
  double red_ = 1.0, green_ = 1.0, blue_ = 1.0;
  // Never given a value by the operators: the engine draws no lines. Reported as 1.0, the
  // width every run starts with.
  double linewidth_ = 1.0;
};

// A second do-nothing engine with a fixed text width; answers like a legacy engine unless its
// code names a cairo engine.
class PS_Dummy : public PS {
 public:
  explicit PS_Dummy(PsBackendHost& container) : PS_Dummy(container, 1) {}
  PS_Dummy(PsBackendHost& container, uint32_t engine) : PS(container), engine_(engine) {}

  uint32_t getType() override { return PS_TYPE_DUMMY; }
  const char* getName() override { return "PS_Dummy"; }
  void initgraphics() override {}
  void setantialias(int32_t) override {}
  int32_t currentantialias() override { return 0; }
  void setlinecap(int32_t) override {}
  int32_t currentlinecap() override { return 0; }
  void setlinejoin(int32_t) override {}
  int32_t currentlinejoin() override { return 0; }
  void initpage(double, double) override {}
  void currentpagesize(double*, double*) override {}
  void setrgbcolor(double, double, double) override {}
  void currentrgbcolor(double*, double*, double*) override {}
  double currentfitscale() override { return 1.0; }
  double getwidth() override { return 0.0; }
  double getheight() override { return 0.0; }
  double currentdevicex() override { return 0.0; }
  double currentdevicey() override { return 0.0; }
  void setscalingmode(uint32_t) override {}
  void initmatrix(uint32_t, uint32_t, bool_t) override {}
  void defaultmatrix(double*) override {}
  void currentmatrix(double*) override {}
  void setmatrix(const double*) override {}
  void translate(double, double) override {}
  void translate_fit_to_raster() override {}
  void scale(double, double) override {}
  void rotate(double) override {}
  void transform(double, double, double*, double*) override {}
  void dtransform(double, double, double*, double*) override {}
  void itransform(double, double, double*, double*) override {}
  double devicedistancex(double, double, double) override { return 0.0; }
  double devicedistancey(double, double, double) override { return 0.0; }
  void newpath() override {}
  void currentpoint(double*, double*) override {}
  void moveto(double, double) override {}
  void rmoveto(double, double) override {}
  void lineto(double, double) override {}
  void rlineto(double, double) override {}
  void arc(double, double, double, double, double) override {}
  void arcn(double, double, double, double, double) override {}
  void curveto(double, double, double, double, double, double) override {}
  void closepath() override {}
  void erasepage() override {}
  errorcode_t copypage() override { return 0; }
  errorcode_t flushpage() override { return 0; }
  void stroke() override {}
  void fill() override {}
  void eofill() override {}
  void rectstroke(double, double, double, double) override {}
  void rectfill(double, double, double, double) override {}
  bool_t ineofill(double, double) override { return 0; }
  void setlinewidth(double width) override { linewidth_ = width; }
  void currentlinewidth(double* width) override { *width = linewidth_; }
  void setfont(PSFontRecord*) override {}
  PSFontRecord* currentfont() override { return nullptr; }
  int32_t selectfont(const char*, double) override { return 0; }
  int32_t selectfontfile(const char*, double) override { return 0; }
  void show(const char*) override {}
  void movetodevice(const char*, double, double) override {}
  void stringwidth(const char*, double* width, double* height) override;
  void rectclip(const std::vector<PSClipRect>&) override {}
  void initclip() override {}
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
  int32_t currentzoomx() override { return 0; }
  int32_t currentzoomy() override { return 0; }
  bool_t isLegacyGraphic() override;

 private:
  uint32_t engine_;
  double linewidth_ = 0.0;
};

// How the drawing back-ends build their engines: one maker per back-end, each returning a new
// engine owned by the caller, or null. The factory decides which maker a code needs; a table
// without the maker makes the factory answer null for its codes. The table naming every
// back-end is ps_engine_table() (engines/ps_engine_table.h, above all back-ends); the engine
// library itself holds no back-end, only the engine without one, which needs no maker. A
// container builds its engines with the table it was given (RuntimeContainer::SetEngineMakers);
// a test passes a table of its own.
struct PSEngineMakers {
  // Cairo frame buffer (codes 2, 102, 202). Registers its pixel buffer with the container's
  // legacy screen (clipped for 102; primary for code 2 with option 1 and no legacy engine).
  PS* (*cairo_fb)(PsBackendHost&, uint32_t code, int32_t option, bool_t has_legacy, double width,
                  double height) = nullptr;
  PS* (*cairo_recording)(PsBackendHost&, double width, double height, int32_t option) = nullptr;
  PS* (*canvas)(PsBackendHost&, double width, double height, int32_t option) = nullptr;
  // A legacy engine on the legacy screen's current draw page.
  PS* (*legacy_page)(PsBackendHost&, double width, double height) = nullptr;
  // A copy of a given legacy engine carrying the VOS operations.
  PS* (*legacy_copy)(const PS_Legacy&) = nullptr;
  // The clipping wrapper around an engine (takes ownership of the engine).
  PS* (*clipping)(PsBackendHost&, PS* engine) = nullptr;
};
