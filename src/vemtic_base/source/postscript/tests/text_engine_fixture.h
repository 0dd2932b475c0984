#pragma once
// Fixtures for the text and line-width operators: an engine that writes the operations it
// receives into a log as short texts, and a compiled byte-code font whose glyph procedures each
// draw one line to (code, code), so that the log tells which glyph ran.
#include <cstdio>
#include <string>
#include <vector>

#include "bytecode_asm.h"
#include "vemtic_engine/ps_engines.h"

class TextLog : public PS_Without_Backend {
 public:
  explicit TextLog(RuntimeContainer& c) : PS_Without_Backend(c) {}

  static std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
  }
  void note(const std::string& text) { calls.push_back(text); }

  bool_t isLegacyGraphic() override { return legacy ? 1 : 0; }
  void setantialias(int32_t mode) override {
    note("setantialias " + num(mode));
    PS_Without_Backend::setantialias(mode);
  }
  void initmatrix(uint32_t p, uint32_t s, bool_t h) override {
    note("initmatrix " + num(p) + " " + num(s) + " " + num(h));
  }
  // A real current matrix and a current point kept in device space, as drawing engines do.
  void currentmatrix(double m[6]) override {
    for (int k = 0; k < 6; ++k) m[k] = matrix[k];
  }
  void setmatrix(const double m[6]) override {
    note("setmatrix " + num(m[0]) + " " + num(m[3]) + " " + num(m[4]) + " " + num(m[5]));
    for (int k = 0; k < 6; ++k) matrix[k] = m[k];
  }
  void translate(double x, double y) override {
    note("translate " + num(x) + " " + num(y));
    matrix[4] += matrix[0] * x + matrix[2] * y;
    matrix[5] += matrix[1] * x + matrix[3] * y;
  }
  void translate_fit_to_raster() override { note("fit"); }
  void scale(double x, double y) override {
    note("scale " + num(x) + " " + num(y));
    matrix[0] *= x;
    matrix[1] *= x;
    matrix[2] *= y;
    matrix[3] *= y;
  }
  void moveto(double x, double y) override {
    note("moveto " + num(x) + " " + num(y));
    device_x = matrix[0] * x + matrix[2] * y + matrix[4];
    device_y = matrix[1] * x + matrix[3] * y + matrix[5];
  }
  void currentpoint(double* x, double* y) override {
    const double det = matrix[0] * matrix[3] - matrix[1] * matrix[2];
    const double dx = device_x - matrix[4], dy = device_y - matrix[5];
    *x = (matrix[3] * dx - matrix[2] * dy) / det;
    *y = (matrix[0] * dy - matrix[1] * dx) / det;
  }
  void lineto(double x, double y) override { note("lineto " + num(x) + " " + num(y)); }
  void setlinewidth(double w) override {
    note("setlinewidth " + num(w));
    width = w;
  }
  void currentlinewidth(double* w) override { *w = width; }
  int32_t selectfont(const char* name, double size) override {
    note(std::string("selectfont ") + name + " " + num(size));
    // The default font that every run starts with is always there.
    return name[0] == '\0' ? 0 : select_result;
  }
  void show(const char* text) override { note(std::string("show ") + text); }
  void show_start(const char* text, bool_t flag, double w, double h) override {
    note(std::string("show_start ") + text + " " + num(flag) + " " + num(w) + " " + num(h));
  }
  void show_end() override { note("show_end"); }
  // Seven units a character; the height is 9 for the one-character text of code 11.
  void stringwidth(const char* text, double* w, double* h) override {
    *w = 7.0 * static_cast<double>(std::string(text).size());
    if (h) *h = text[0] == '\x0b' ? 9.0 : 0.0;
  }

  std::vector<std::string> calls;
  bool legacy = false;
  int32_t select_result = 0;
  double width = 1.0;
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  double device_x = 0.0;
  double device_y = 0.0;
};

// The calls of one kind, in order.
inline std::vector<std::string> Only(const std::vector<std::string>& calls, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  }
  return out;
}

struct TestGlyph {
  uint32_t code;
  double width;
  double height;
};

// Appends a compiled font to the code with one glyph procedure per glyph; returns its index.
inline int AddGlyphFont(ByteCode& b, const char* name, double nominal, const std::vector<TestGlyph>& glyphs) {
  CPSTab& t = b.table;
  t.AddFont(name, "0001", 0, 1);
  const int index = t.GetCurrentFontIndex();
  for (const TestGlyph& g : glyphs) {
    t.AppendWord(PsOpcode::PROC_BEGIN);
    const int position = b.Here();
    b.Num(static_cast<int32_t>(g.code)).Num(static_cast<int32_t>(g.code)).Op(0x7B05).Op(PsOpcode::RETURN);
    t.SetGlyphPosition(static_cast<int>(g.code & 127), static_cast<int>(g.code >> 7), position);
    PSGlyph& glyph = (*t.GetFont(index)->blocks[g.code >> 7])[g.code & 127];
    glyph.width = g.width;
    glyph.height = g.height;
  }
  t.GetFont(index)->nominal_size = nominal;
  return index;
}

// A run fixture whose active engine is the log.
struct TextFixture : RunFixture {
  TextFixture() { container.SetActiveBackend(&log); }
  ~TextFixture() { container.SetActiveBackend(&engine); }
  // Loads the code, forgets what loading sent to the engine and runs the code whole.
  errorcode_t Go(ByteCode& b) {
    Load(b);
    log.calls.clear();
    return psd().StartOrResumeInterpret(-1, static_cast<uint32_t>(-1));
  }
  TextLog log{container};
};
