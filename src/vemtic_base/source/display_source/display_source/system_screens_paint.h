// Building blocks of the built-in screens: touch zones, buttons, the terminal pictures, the
// status icons, the icons of the keypads and the Download panel. Every block leaves the
// back-end's matrix, colour and line width as it found them.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "display_source/system_screens.h"

namespace vemtic::display::screens {

// Saves the current matrix, colour and line width and puts them back when it goes.
class StateGuard {
 public:
  explicit StateGuard(PS& ps);
  ~StateGuard();
  StateGuard(const StateGuard&) = delete;
  StateGuard& operator=(const StateGuard&) = delete;

 private:
  PS& ps_;
  double matrix_[6];
  double red_ = 0.0, green_ = 0.0, blue_ = 0.0;
  double line_width_ = 1.0;
};

// The drawings of the screens, positioned by their lower left corner.
enum class Icon {
  kConnection,  // status kinds 1 to 4 (with a label)
  kLogin,       // status kind 5
  kData,        // status kind 6
  kWaiting,     // status kind 7
  kDownload,    // status kind 8
  kBrightness,
  kKeypad,
  kNext,
  kVolume,
  kInstrument,
  kGear,
  kTool,
  kMachine,
  kEnter,
};

// Status icon kinds of the connection steps.
constexpr int kStatusLogin = 5;
constexpr int kStatusData = 6;
constexpr int kStatusWaiting = 7;
constexpr int kStatusDownload = 8;

// Which connection icon the status column shows and which of its icons is lit.
struct ConnectionStep {
  int first_kind;  // 1 .. 4: connection icon without label or with "1", "2", "3"
  int active;      // kind of the lit icon; 0 for none
};
ConnectionStep ConnectionStepOf(sysstate_t state);

// Measures a text in the panel's font; the advance width in whole units.
using TextMeasure = std::function<uint32_t(const std::string&)>;

// Takes the next line of at most max_width from rest (which keeps what follows). Always takes
// at least one character from a non-blank rest, so that repeated calls come to an end even
// when not a single character fits.
std::string NextWrappedLine(std::string& rest, double max_width, const TextMeasure& measure);

// One line of the Download panel.
struct PanelLine {
  std::string section;
  std::string text;
  uint32_t kind = kDownloadText;
  int32_t percent = 0;
  uint32_t current = 0;
  bool more = false;  // the "..." row that stands for the lines not shown
};

// The display lines of the items: one per item, a wrapped text item one per wrapped line.
std::vector<PanelLine> PanelLines(const std::vector<DownloadItem>& items, double text_width,
                                  const TextMeasure& measure);

// The rows that a panel of the height shows of the lines.
std::vector<PanelLine> PanelRows(std::vector<PanelLine> lines, double height, bool autoscroll);

class Painter {
 public:
  explicit Painter(ScreenPass& pass) : pass_(pass), ps_(*pass.ps) {}

  PS& ps() { return ps_; }
  ScreenPass& pass() { return pass_; }

  bool TouchTest(double x, double y, double width, double height);
  bool Button(double x, double y, double width, double height);
  bool FramedButton(double x, double y, double width, double height);
  void TerminalPicture(bool offset);
  char TerminalPictureWithKeys(bool offset);
  void TerminalStrip();

  void StatusIcon(int kind, double x, double y, bool active);
  void StatusColumn(double x, const double y[5]);
  // An icon at (x, y) in the current colour; line_width only for the gear.
  void DrawIcon(Icon icon, double x, double y, double line_width = 2.0, const char* label = "");
  void DownloadPanel(double x, double y, double width, double height);

  // Text at a point in the current colour.
  void Text(const char* font, double size, double x, double y, const char* text);
  uint32_t TextWidth(const std::string& text, const char* font, double size);

 private:
  bool ButtonWithFrame(double x, double y, double width, double height, bool framed);
  void Cable();
  void PathThrough(std::initializer_list<double> points, bool closed);
  void Polyline(std::initializer_list<double> points, bool closed);

  ScreenPass& pass_;
  PS& ps_;
};

}  // namespace vemtic::display::screens
