/*
 * Turns drawing calls into lines of text, so a test can compare what an engine received, and in
 * which order, with a list of strings. Overrides that draw or set state format their arguments
 * through num and append one entry through note. The transform and text measuring queries answer
 * with fixed arithmetic and leave no entry. The log belongs to the caller and can be read after
 * the engine is gone.
 */
#pragma once
// A test engine that writes every drawing operation it receives into a log, with an identity
// transformation and a text width of 10 per character and height 12.
#include <cstdio>
#include <string>
#include <vector>

#include "vemtic_engine/ps_engines.h"

class LogEngine : public PS_Without_Backend {
 public:
  explicit LogEngine(PsBackendHost& c, std::vector<std::string>* log) : PS_Without_Backend(c), log_(log) {}
  // Writes through log_, so the vector must outlive the engine.
  ~LogEngine() override { note("destroyed"); }

  void note(const std::string& text) { log_->push_back(text); }
  // %g keeps six significant digits: 0.5 gives "0.5", but 1234567 gives "1.23457e+06", so close
  // large values can log alike.
  static std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof(b), "%g", v);
    return b;
  }

  void initgraphics() override { note("initgraphics"); }
  void setlinecap(int32_t cap) override { note("setlinecap " + num(cap)); }
  // Unlike the other logging overrides, this one also passes the call on to the base class.
  void setrgbcolor(double r, double g, double b) override {
    note("setrgbcolor " + num(r) + " " + num(g) + " " + num(b));
    PS_Without_Backend::setrgbcolor(r, g, b);
  }
  void setflash(uint32_t on) override { note("setflash " + num(on)); }
  void initmatrix(uint32_t p, uint32_t s, bool_t h) override { note("initmatrix " + num(p) + " " + num(s) + " " + num(h)); }
  // Only the translation part is logged; matrices that differ just in m[0] to m[3] give the same
  // entry.
  void setmatrix(const double m[6]) override { note("setmatrix " + num(m[4]) + " " + num(m[5])); }
  void translate(double x, double y) override { note("translate " + num(x) + " " + num(y)); }
  void scale(double x, double y) override { note("scale " + num(x) + " " + num(y)); }
  void transform(double x, double y, double* dx, double* dy) override {
    *dx = x;
    *dy = y;
  }
  void dtransform(double x, double y, double* dx, double* dy) override {
    *dx = x;
    *dy = y;
  }
  void newpath() override { note("newpath"); }
  void moveto(double x, double y) override { note("moveto " + num(x) + " " + num(y)); }
  void lineto(double x, double y) override { note("lineto " + num(x) + " " + num(y)); }
  void rlineto(double x, double y) override { note("rlineto " + num(x) + " " + num(y)); }
  void closepath() override { note("closepath"); }
  void erasepage() override { note("erasepage"); }
  void stroke() override { note("stroke"); }
  void fill() override { note("fill"); }
  void setlinewidth(double w) override { note("setlinewidth " + num(w)); }
  void setfont(PSFontRecord*) override { note("setfont"); }
  // Returns 7 for every font, whatever the name or size.
  int32_t selectfont(const char* name, double size) override {
    note(std::string("selectfont ") + name + " " + num(size));
    return 7;
  }
  void show(const char* text) override { note(std::string("show ") + text); }
  void show_start(const char* text, bool_t flag, double w, double h) override {
    note(std::string("show_start ") + text + " " + num(flag) + " " + num(w) + " " + num(h));
  }
  void show_image(const char* file) override { note(std::string("show_image ") + file); }
  // Logs the number of dash entries, not their lengths: {3, 1} with offset 0 gives "setdash 2 0".
  void setdash(const std::vector<double>& d, int32_t offset) override {
    note("setdash " + num(static_cast<double>(d.size())) + " " + num(offset));
  }
  // Counts bytes, so "abc" is 30 wide and a multibyte UTF-8 character counts more than once.
  void stringwidth(const char* text, double* w, double* h) override {
    *w = 10.0 * static_cast<double>(std::string(text).size());
    *h = 12.0;
  }
  // Reports a hit for every point.
  bool_t ineofill(double x, double y) override {
    note("ineofill " + num(x) + " " + num(y));
    return 1;
  }

 private:
  std::vector<std::string>* log_;
};
