// Values shared by the graphic controller and the built-in system screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vemtic::display {

// One entry of the Download panel: a progress bar or a text line, found by its section.
struct DownloadItem {
  std::string section;   // key of the item and the label of the first column
  std::string text;      // text of the second column (text items)
  uint32_t total = 0;    // bar: the value that means 100 %
  uint32_t current = 0;  // bar: the current value
  int32_t percent = 0;   // bar: current * 100 / total; 101 when no total is known
  uint32_t kind = 0;     // kDownloadBar or kDownloadText
  bool wrap = false;     // text: break into lines that fit the panel
};
constexpr uint32_t kDownloadBar = 1;
constexpr uint32_t kDownloadText = 2;

// How the terminal side looks while no project runs (the names are the ones logged).
enum TerminalVisualMode : int32_t {
  kVisualUndefined = 0,
  kVisualStartup = 1,
  kVisualDownload = 2,
  kVisualAnsiTerm = 3,
  kVisualPextal = 4,
  kVisualWnxTerm = 5,
  kVisualPsOnline = 6,
};

// The six page layouts of the built-in screens (1 is the default).
struct ScreenLayout {
  int32_t number;  // 1 .. 6
  int32_t page_width;
  int32_t page_height;
};

// Terminal modes the controller tells apart.
constexpr int32_t kTerminalModeDownload = 4;
constexpr int32_t kTerminalModeWnx = 12;

}  // namespace vemtic::display
