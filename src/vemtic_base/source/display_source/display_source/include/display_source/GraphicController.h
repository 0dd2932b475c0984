// The graphic controller of a runtime container: it owns the legacy 8-bit screen and the
// container's drawing back-ends (legacy, cairo frame buffer for the built-in screens, active),
// flips and scrolls the legacy pages, follows the system state, keeps the Download panel's
// items and draws the built-in screens while no project runs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "display_source/graphic_controller_types.h"
#include "graphic/graph_font.h"
#include "ps_engines/ps_engine_table.h"
#include "syscheck/errorcode.h"
#include "vemtic_engine/engine.h"

class PS;

namespace vemtic::display {

// The page layout of the built-in screens for a surface of width x height device pixels; with
// rotated set the surface is used turned by 90 degrees (height and width exchange their roles).
ScreenLayout DetectScreenLayout(double width, double height, bool rotated);

// How the built-in screens look for a system state and terminal mode.
int32_t TerminalVisualMode(int32_t state, int32_t terminal_mode);
// The logged name of a visual mode ("" above 6).
const char* TerminalVisualModeName(int32_t mode);

// The character of a keyboard usage code of the built-in screens' buttons; 0 when it has none.
char KeyCodeToChar(uint32_t key_code);
// What a drawing pass reports: the key code's character when a button set one, else the
// ready character (function keys of the terminal picture).
char ScreenKey(uint32_t key_code, char key_char);

class GraphicController : public GraphicControllerInterface {
 public:
  GraphicController(RuntimeContainer& container, int32_t width, int32_t height, uint32_t engine);
  ~GraphicController() override;
  GraphicController(const GraphicController&) = delete;
  GraphicController& operator=(const GraphicController&) = delete;

  // The controller of a container, or null when it has none of this kind.
  static GraphicController* Of(const RuntimeContainer& container);

  errorcode_t CreateEngines(int32_t width, int32_t height, uint32_t engine);
  errorcode_t ReleaseEngines();

  // The cairo frame-buffer back-end on which the built-in screens are drawn.
  PS* GetCairoBackend() const { return cairo_.get(); }
  // 1 unless the container is used in portrait orientation (camera windows are turned then).
  uint32_t GetLandscape() const { return landscape_; }

  errorcode_t GetRenderingEngine(int32_t* type, const char** name, bool_t* clipping) const;

  // Legacy pages.
  void SelectPage(int32_t page);
  void ShowPage(uint32_t page);
  errorcode_t FlipPage(uint32_t flag);
  void ScrollDown(uint32_t lines);
  void ScrollUp(uint32_t lines);
  void SetViewport(uint16_t x, uint16_t y, int32_t width, int32_t spare, int32_t height);
  void SetPaletteMode(uint32_t palette256);
  void SetColorTable(const uint32_t* table);
  const uint32_t* GetColorTable() const { return color_table_; }

  // GraphicControllerInterface: the container's palette set-up after construction, and the
  // system-state notice.
  void SetInverseColorScheme(uint32_t on) override { SetPaletteMode(on); }
  int OnSystemStateChanged(sysstate_t state) override;

  // The Download panel's items (host threads and the terminal thread).
  void ClearDownloadScreen();
  void AddDownloadScreenText(uint32_t type, const char* section, const char* text, bool autoscroll, bool wrap);
  void AddDownloadScreenValue(uint32_t type, const char* section, int32_t value);
  std::vector<DownloadItem> GetDownloadItems() const;
  bool GetDownloadAutoscroll() const;
  int32_t GetVisibleDownloadRows() const;

  // Built-in screens.
  int32_t GetTerminalVisualMode(sysstate_t state, int32_t terminal_mode) const {
    return TerminalVisualMode(static_cast<int32_t>(state), terminal_mode);
  }
  ScreenLayout GetScreenLayout() const;
  char DrawDisplayPostscriptProject(int32_t terminal_mode);

  // 1 while a project is being prepared: no legacy frame is flipped then (all controllers).
  static uint32_t IsPreparing();

  // The terminals' text cursor on this container's screen (the terminal thread's).
  Cursor& cursor() { return cursor_; }

 private:
  void SetDrawPage(uint32_t page);
  void Scroll(uint32_t lines, bool down);

  RuntimeContainer& container_;
  Cursor cursor_;
  // The controller owns the terminal back-end (lent to the container) and the cairo back-end of
  // the built-in screens; the active back-end it makes is the container's.
  std::unique_ptr<PS> terminal_;
  std::unique_ptr<PS> cairo_;
  bool owns_engines_ = false;  // the screen and back-ends in the container are this controller's
  uint32_t landscape_ = 1;
  const uint32_t* color_table_ = nullptr;
  int32_t last_visual_mode_ = kVisualUndefined;

  mutable std::mutex items_lock_;  // items, autoscroll and visible rows
  std::vector<DownloadItem> items_;
  bool autoscroll_ = true;
  int32_t visible_rows_ = 10;
};

// The maker the runtime container calls for its graphic controller.
GraphicControllerInterface* MakeGraphicController(RuntimeContainer& container, int32_t width, int32_t height,
                                                  uint32_t engine);
// `services` with MakeGraphicController as the container's drawing set-up and GraphicFlipPage
// as the page flip of its legacy and cairo frame-buffer back-ends.
RuntimeContainerServices GraphicControllerServices(RuntimeContainerServices services = RuntimeContainerServices{});
// Registers GraphicControllerServices(services) for the flat interface's containers (they
// replace the current ones).
void RegisterGraphicController(RuntimeContainerServices services = RuntimeContainerServices{});
// The engine makers the display's containers build their engines with: the factory's full
// table (ps_engine_table). The graphic controller gives them to every container it sets up, and
// a runtime handle unless it is made with makers of its own.
PSEngineMakers DisplayEngineMakers();
// The page flip the back-ends call at the end of a frame; works for any container with a
// legacy screen.
errorcode_t GraphicFlipPage(PsBackendHost& host, uint32_t flag);

}  // namespace vemtic::display
