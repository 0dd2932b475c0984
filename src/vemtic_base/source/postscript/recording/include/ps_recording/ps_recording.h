#pragma once
// A drawing back-end that records every operation it receives as a PostScriptCall and, as its
// state says, also draws it at once through the engine it wraps. The recording can be replayed
// onto any engine, whole, by range or call by call. Derived engines supply copypage.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vemtic_engine/PS.h"
#include "ps_calls.h"
#include "vemtic_engine/ps_check.h"
#include "vemtic_engine/ps_measuring_renderer.h"

// One measured part of a recording; endCall has all bits set while the part is open.
struct PerfPart {
  std::string name;
  uint32_t firstCall = 0;
  uint32_t endCall = UINT32_MAX;
  Box box{0, 0, 0, 0};
};

namespace PostScript {

struct RecordingState {
  enum Enum : int32_t {
    RecordCalls = 0,            // recorded; only matrix, font and line-width calls reach the renderer
    RecordAndExecuteCalls = 1,  // recorded and drawn at once
    ExecuteCalls = 2,           // drawn at once, nothing recorded but erasepage
  };
};

class PS_Recording : public PS {
 public:
  // The recording owns its renderer, which must not be null.
  PS_Recording(PsBackendHost& container, std::unique_ptr<PS> renderer);
  ~PS_Recording() override;
  PS_Recording(const PS_Recording&) = delete;
  PS_Recording& operator=(const PS_Recording&) = delete;

  void setState(RecordingState::Enum state);
  RecordingState::Enum getState() const { return state_; }

  uint32_t getType() override { return renderer->getType(); }
  const char* getName() override { return renderer->getName(); }
  void initgraphics() override;
  void setantialias(int32_t mode) override;
  int32_t currentantialias() override { return static_cast<int32_t>(antialias_); }
  void setlinecap(int32_t cap) override;
  int32_t currentlinecap() override { return static_cast<int32_t>(linecap_); }
  void setlinejoin(int32_t join) override;
  int32_t currentlinejoin() override { return static_cast<int32_t>(linejoin_); }
  void initpage(double width, double height) override { renderer->initpage(width, height); }
  void setupscreen(uint32_t position_mode, uint32_t scaling_mode, bool_t home_project, double width,
                   double height) override {
    renderer->setupscreen(position_mode, scaling_mode, home_project, width, height);
  }
  void currentpagesize(double* width, double* height) override { renderer->currentpagesize(width, height); }
  void setrgbcolor(double red, double green, double blue) override;
  void currentrgbcolor(double* red, double* green, double* blue) override;
  double currentfitscale() override { return renderer->currentfitscale(); }
  void setflash(uint32_t on) override;
  double getwidth() override { return renderer->getwidth(); }
  double getheight() override { return renderer->getheight(); }
  double currentdevicex() override;
  double currentdevicey() override;
  void setscalingmode(uint32_t scaling_mode) override { renderer->setscalingmode(scaling_mode); }
  void initmatrix(uint32_t position_mode, uint32_t scaling_mode, bool_t home_project) override;
  void defaultmatrix(double m[6]) override { renderer->defaultmatrix(m); }
  void currentmatrix(double m[6]) override { renderer->currentmatrix(m); }
  void setmatrix(const double m[6]) override;
  void translate(double tx, double ty) override;
  void translate_fit_to_raster() override;
  void scale(double sx, double sy) override;
  void rotate(double angle) override;
  void transform(double x, double y, double* dx, double* dy) override { renderer->transform(x, y, dx, dy); }
  void dtransform(double dx, double dy, double* ddx, double* ddy) override { renderer->dtransform(dx, dy, ddx, ddy); }
  void itransform(double dx, double dy, double* x, double* y) override { renderer->itransform(dx, dy, x, y); }
  double devicedistancex(double dx, double dy, double factor) override {
    return renderer->devicedistancex(dx, dy, factor);
  }
  double devicedistancey(double dx, double dy, double factor) override {
    return renderer->devicedistancey(dx, dy, factor);
  }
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
  errorcode_t copypage() override = 0;
  errorcode_t flushpage() override { return 0; }
  void stroke() override;
  void fill() override;
  void eofill() override;
  void rectstroke(double x, double y, double width, double height) override;
  void rectfill(double x, double y, double width, double height) override;
  bool_t ineofill(double x, double y) override;
  void setlinewidth(double width) override;
  void currentlinewidth(double* width) override { renderer->currentlinewidth(width); }
  void setfont(PSFontRecord* font) override;
  PSFontRecord* currentfont() override { return nullptr; }
  int32_t selectfont(const char* name, double size) override;
  int32_t selectfontfile(const char*, double) override { return 0; }
  void show(const char* text) override;
  void movetodevice(const char* text, double x, double y) override { renderer->movetodevice(text, x, y); }
  void stringwidth(const char* text, double* width, double* height) override;
  void show_start(const char* text, bool_t flag, double width, double height) override;
  void show_end() override;
  void dumpppm(const char* file_name) override { renderer->dumpppm(file_name); }
  void rectclip(const std::vector<PSClipRect>&) override {}
  void initclip() override {}
  bool_t isClippingSupported() override { return renderer->isClippingSupported(); }
  void setClippingEnabled(bool_t) override {}
  bool_t isClippingEnabled() override { return renderer->isClippingEnabled(); }
  void invalidate() override {}
  void beginpart() override;
  void endpart() override;
  void show_image(const char* image_file) override;
  errorcode_t show_bitmap(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const uint8_t*,
                          const uint32_t*) override {
    return 0;
  }
  void show_rawimage(const PSRawImage*) override {}
  // The fill mode is not part of a recorded page; the renderer keeps it.
  void setfillmode(int32_t mode) override { renderer->setfillmode(mode); }
  int32_t currentfillmode() override { return renderer->currentfillmode(); }
  void selectlinestyle(int32_t) override {}
  void setlinestyle(int32_t) override {}
  void setdash(const std::vector<double>& lengths, int32_t offset) override;
  int32_t setzoom(int32_t, int32_t) override { return 0; }
  int32_t currentzoomx() override { return 100; }
  int32_t currentzoomy() override { return 100; }
  bool_t isLegacyGraphic() override { return renderer->isLegacyGraphic(); }
  void gradient_linear(double x0, double y0, double x1, double y1) override;
  void gradient_radial(double x, double y, double radius) override;
  void gradient_color_stop_rgb(double offset, double red, double green, double blue) override;
  void gradient_color_stop_rgba(double offset, double red, double green, double blue, double alpha) override;
  void gradient_reset() override;
  void gradient_size(double width, double height) override;
  void gradient_boundingbox(double x, double y, double width, double height) override;
  void gradient_finish() override;

  // Passed to a renderer that measures (PsMeasuringRenderer); other renderers have no tolerance
  // to set.
  virtual void settolerance(double tolerance);
  virtual void emptyHook() {}
  // Replays one call onto target with this recording's string and dash tables. A table index
  // outside its table throws std::out_of_range and nothing is drawn for that call.
  virtual void executeOneCall(PS* target, const PostScriptCall& call) const;
  virtual void executeAllCalls(PS* target);
  // Replays calls first .. last - 1 when both lie below the call count.
  virtual void executeCalls(PS* target, uint32_t first, uint32_t last);
  virtual void clearRecording();
  // Erases the renderer and sets it up for a new page; records nothing.
  virtual void resetRenderer();
  virtual void removeLastCalls(int n);
  virtual bool isStateCall(const PostScriptCall& call);

  // Debug dump of the string table and the calls to standard output.
  void printCalls() const;
  bool hitLastTextBox(double x, double y) const;

  const std::vector<PostScriptCall>& getCalls() const { return calls; }
  const std::vector<std::string>& getStrings() const { return strings; }
  const std::vector<Box>& getTextBoxes() const { return textBoxes; }
  const std::vector<PerfPart>& getParts() const { return perfParts; }
  PS* getRenderer() const { return renderer.get(); }
  double getFontSize() const { return fontSize_; }
  int32_t getPartDepth() const { return partDepth_; }

 protected:
  // The renderer's state at the start of a page, as resetRenderer leaves it, without erasing.
  void setUpRendererForPage();
  // Appends a call while recording; answers whether the renderer draws the operation now.
  bool record(const PostScriptCall& call);
  uint32_t addString(const char* text);
  // The width and height of a shown text, measured by the renderer; a measuring renderer's
  // extents are kept with the string for the replay.
  void measureShownText(const char* text, uint32_t index, double* width, double* height);
  // executeAllCalls onto the renderer while it draws inside a region clip. A text whose ink
  // misses every region, shown right after a move to its point, and whose end point is moved
  // away from before anything uses it, leaves no trace there: the move and the text are passed
  // over. Everything else is replayed as executeAllCalls does.
  void executeAllCallsInRegions();

  RecordingState::Enum state_ = RecordingState::RecordAndExecuteCalls;
  bool stateRecordCalls = true;
  bool stateRecordAndExecuteCalls = true;
  std::unique_ptr<PS> renderer;
  double x_ = 0.0;
  double y_ = 0.0;
  std::vector<PostScriptCall> calls;
  std::vector<std::string> strings;
  std::vector<Box> textBoxes;
  std::vector<PerfPart> perfParts;
  std::vector<std::vector<double>> dashes;
  uint32_t antialias_ = 0;
  uint32_t linecap_ = 0;
  uint32_t linejoin_ = 0;
  double red_ = 1.0, green_ = 1.0, blue_ = 1.0;
  double fontSize_ = 0.0;
  int32_t partDepth_ = 0;

 private:
  // What a shown text measured on a measuring renderer, by string index. A page repeats the texts
  // of the page before at the same indices, so the texts of the page before are kept too and
  // spare measuring again while the font and matrix stay.
  struct TextMeasure {
    std::string text;
    PsTextExtents extents;
    uint32_t generation = 0;  // the renderer's measure generation; 0: nothing known
  };
  PsMeasuringRenderer* measuring_ = nullptr;  // the renderer when it measures texts
  std::vector<TextMeasure> measures_;
  size_t measuresUsed_ = 0;
  std::vector<TextMeasure> priorMeasures_;
  size_t priorMeasuresUsed_ = 0;
};

}  // namespace PostScript
