/*
 * Sets up the legacy screen and the drawing back-ends of a runtime container, switches and flips
 * the pages they draw on, and paints the built-in screens while no project runs. The container
 * refers to the terminal back-end that the controller owns, so creation and release follow a fixed
 * order. System state changes choose the draw page and set a process-wide preparing flag that
 * holds back page flips. Download items are filled in through the Add calls and read by the
 * drawing pass, both under items_lock_.
 */
#include "display_source/GraphicController.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "display_source/monitor_services.h"
#include "display_source/system_screens.h"
#include "display_std_lib/logging.h"
#include "graphic/graph_font.h"
#include "graphic/graph_screen.h"
#include "ps_legacy/PS_Legacy.h"
#include "ps_recording/ps_clipping.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_legacy_services.h"

namespace vemtic::display {

namespace {

// Set while a project is being prepared; shared by every controller of the process.
std::atomic<uint32_t> g_ps_preparing{0};

// The constructor refuses this type with an error before any engine is made.
constexpr uint32_t kEngineLegacySelf = PostScript::RenderingEngineType::LegacyGraphic;
// The highest page SelectPage accepts, and the one SetViewport shows.
constexpr uint32_t kLastPage = 4;

graph_screen_t* ScreenOf(const RuntimeContainer& container) { return container.GetLegacyScreen(); }

// PS_Legacy::init is the legacy back-end's own reset; the controller resets the container's
// terminal back-end with it after the page set-up, like a fresh terminal.
struct LegacyReset : PS_Legacy {
  // Naming init through the derived struct satisfies the access rule for protected members. The
  // pointer still has the type of a PS_Legacy member, so it can be called on a back-end that is no
  // LegacyReset.
  static void Run(PS_Legacy& legacy, bool_t flag) {
    void (PS_Legacy::*reset)(bool_t) = &LegacyReset::init;
    (legacy.*reset)(flag);
  }
};

// The draw page of the container's legacy screen, with the terminal back-end drawing on it.
void SetDrawPageOf(RuntimeContainer& container, uint32_t page) {
  // The cursor goes first, while the old page is still the draw page; after the switch its picture
  // would be left behind there.
  if (GraphicController* graphics = GraphicController::Of(container)) graphics->cursor().EraseIfShown();
  graph_screen_t* screen = ScreenOf(container);
  if (!screen) return;
  if (graph_select_draw_page(page & 0xFFFF, screen) != 0) return;
  PS* terminal = container.GetTerminalBackend();
  if (!terminal || !terminal->isLegacyGraphic()) return;
  auto* legacy = dynamic_cast<PS_Legacy*>(terminal);
  if (!legacy) return;
  // The page is read back from the screen instead of reusing the argument, so the buffers match
  // what was really selected. Both buffers have to move, or the terminal would go on drawing on
  // the previous page.
  const uint32_t shown = graph_get_draw_page(screen);
  legacy->setbuffer(graph_get_page_buffer(shown, screen));
  legacy->setshadowbuffer(graph_get_shadow_buffer(shown, screen));
}

errorcode_t FlipPageOf(RuntimeContainer& container, uint32_t flag) {
  // While a project is prepared a flip reports success but changes neither the draw page nor the
  // shown page.
  if (g_ps_preparing.load() == 1) return 0;
  graph_screen_t* screen = ScreenOf(container);
  if (!screen) return graph_show_page(0, nullptr, flag);
  // Remembered before the draw page moves on, because this finished page is the one to show. From
  // page 1, drawing goes on to page 2 and page 1 is shown; the next flip swaps the roles, and from
  // page 0 drawing moves to page 1.
  const uint32_t page = graph_get_draw_page(screen);
  // Pages 1 and 2 alternate as back buffers; any other page is followed by page 1.
  SetDrawPageOf(container, page == 1 ? 2 : 1);
  return graph_show_page(page, screen, flag);
}

// The text as a signed decimal number (white space and a sign first, digits until the first
// other character, 0 without digits), saturated to 32 bits and kept as the unsigned word.
uint32_t ParseCount(const char* text) {
  const char* p = text;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // The cap keeps value * 10 from overflowing on long digit runs. It lies beyond both 32-bit
    // limits, so the clamping below still gives the right end of the range.
    if (value > int64_t{1} << 32) value = int64_t{1} << 32;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
  // A negative count wraps: "-1" becomes 4294967295, while "12abc" gives 12.
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

// current x 100 / total in single precision, truncated; 101 when no total is known.
int32_t Percent(uint32_t current, uint32_t total) {
  if (total == 0) return 101;
  // The product is formed in float because current * 100 could wrap in 32 bits. For example, 1 of
  // 3 gives 33, and 3 of 2 gives 150, as the result is not limited to 100.
  const float percent = static_cast<float>(current) * 100.0f / static_cast<float>(total);
  // A current value far above the total would not fit the field.
  if (percent >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(percent);
}

}  // namespace

// ---- pure helpers ----

ScreenLayout DetectScreenLayout(double width, double height, bool rotated) {
  // Zero, negative, NaN and too large sizes become 0, since converting a double outside the range
  // of uint32_t is undefined.
  auto whole = [](double v) -> uint32_t {
    return v > 0 && v < 4294967296.0 ? static_cast<uint32_t>(v) : 0;
  };
  uint32_t w = whole(width), h = whole(height);
  // A rotated 960 x 720 screen is judged as 720 x 960.
  if (rotated) std::swap(w, h);
  // Catches a zero height before the division below.
  if (h == 0) return ScreenLayout{1, 960, 720};
  // The aspect ratio in hundredths, cut to a whole number: 720 x 960 gives 75 and layout 2, 800 x
  // 480 gives 166 and layout 3, 800 x 1280 gives 62 and layout 6. The bands do not overlap, and a
  // ratio outside them falls back to layout 1.
  const auto r = static_cast<uint64_t>(static_cast<double>(w) / static_cast<double>(h) * 100.0);
  if (r >= 74 && r <= 76) return ScreenLayout{2, 720, 960};
  if (r >= 165 && r <= 167) return ScreenLayout{3, 800, 480};
  if (r >= 159 && r <= 161) return ScreenLayout{4, 800, 500};
  if (r >= 59 && r <= 61) return ScreenLayout{5, 480, 800};
  if (r >= 62 && r <= 63) return ScreenLayout{6, 800, 1280};
  return ScreenLayout{1, 960, 720};
}

int32_t TerminalVisualMode(int32_t state, int32_t terminal_mode) {
  // The order of the tests matters: this terminal mode wins over the system state, even over a
  // running project.
  if (terminal_mode == kTerminalModeWnx) return kVisualWnxTerm;
  // Compares positions in the state enumeration, so a state inserted between these two also counts
  // as startup.
  if (state >= SYSSTATE_INIT && state <= SYSSTATE_DATA_RECEIVED) return kVisualStartup;
  if (state == SYSSTATE_PS_RUN) return kVisualPsOnline;
  if (state == SYSSTATE_DONT_DISTURB_VISUALISATION_SHOW_KEYBOARD || state == SYSSTATE_DONT_DISTURB_VISUALISATION) {
    return monitor_is_pextal_type() != 0 ? kVisualPextal : kVisualAnsiTerm;
  }
  return kVisualDownload;
}

const char* TerminalVisualModeName(int32_t mode) {
  // The position is the mode number, so the names must stay in step with the mode constants. An
  // unknown mode gives an empty string and not null, which keeps it usable with %s in the log.
  static const char* const kNames[] = {"undefined", "startup", "download", "ansiterm", "pextal", "wnxterm", "psonline"};
  return mode >= 0 && mode <= 6 ? kNames[mode] : "";
}

char KeyCodeToChar(uint32_t key_code) {
  // Usage codes 4 .. 85 of the keyboard/keypad page; the buttons use only these.
  static const char kTable[82] = {
      'a', 'b', 0,   'd', 'e', 'f', 0,   0,   0,   0,   0,   'l', 'm', 0,   0,   'p', 0,   0,   's', 't', 0,
      0,   0,   0,   0,   0,   '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 13,  0,   8,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   '.', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   'r', 'q', 0,   0,   0,   0,   '*'};
  // Only the low byte counts, and codes below 4 wrap to large values that the next line turns into
  // 0: code 3 becomes 255. Code 30 becomes index 26, which is '1'.
  const uint32_t k = (key_code - 4) & 0xFF;
  return k > 81 ? 0 : kTable[k];
}

// A nonzero code wins even when the table has no character for it; the result is then 0 and
// key_char is ignored.
char ScreenKey(uint32_t key_code, char key_char) { return key_code == 0 ? key_char : KeyCodeToChar(key_code); }

// ---- construction ----

namespace {

// Controllers that hold a screen and back-ends, in every container of the process.
std::atomic<int>& EngineOwners() {
  // CreateEngines adds one and ReleaseEngines takes one away. The two must stay paired, as
  // reaching 0 empties the shared font list.
  static std::atomic<int> owners{0};
  return owners;
}

}  // namespace

GraphicController::GraphicController(RuntimeContainer& container, int32_t width, int32_t height, uint32_t engine)
    : container_(container), cursor_(ps_cursor_target_of_container, &container) {
  // Has to come before CreateEngines, which asks the container to build the back-ends.
  container_.SetEngineMakers(DisplayEngineMakers());
  const errorcode_t rc = engine == kEngineLegacySelf ? PS_CAIRO_ERR_CAIRO : CreateEngines(width, height, engine);
  // A constructor has no return code, so the failure goes to the log and to the container, and the
  // object lives on without a complete set of engines.
  if (rc != 0) {
    VLOGF_ERROR("rc=0x%.8x; Graph_init failed!", rc);
    container_.ReportInterpretError(rc, 0, "Graph_init failed!");
  }
}

GraphicController::~GraphicController() {
  ReleaseEngines();
  std::lock_guard<std::mutex> hold(items_lock_);
  items_.clear();
}

GraphicController* GraphicController::Of(const RuntimeContainer& container) {
  // A container makes its controllers with the maker of the services it was built with, and
  // with no other: when that maker is ours, every controller it holds is one of ours. The
  // terminals ask for the cursor at every run of text, so the usual answer needs no type check.
  GraphicControllerInterface* controller = container.GetGraphicController();
  if (container.GetServices().graphic_controller == &MakeGraphicController) {
    return static_cast<GraphicController*>(controller);
  }
  // Gives null for a controller of another class or for none, so callers must test the result.
  return dynamic_cast<GraphicController*>(controller);
}

errorcode_t GraphicController::CreateEngines(int32_t width, int32_t height, uint32_t engine) {
  // A container has one screen. A second controller stops here without becoming the owner, and so
  // does not release engines it did not make.
  if (ScreenOf(container_)) return kGraphicAlreadyCreated;
  landscape_ = container_.IsPortrait() ? 0 : 1;

  graph_screen_t* screen = nullptr;
  const errorcode_t rc = graph_screen_create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), &screen,
                                             &container_);
  if (rc != 0) return rc;
  container_.SetLegacyScreen(screen);
  // Set before the back-ends are made, so that ReleaseEngines also cleans up after a failure
  // further down.
  owns_engines_ = true;
  ++EngineOwners();
  graph_font_config_set(0);

  // The terminal back-end comes first because the active one is created with a pointer to it. That
  // pointer is null if the terminal back-end is not a PS_Legacy.
  terminal_ = container_.CreateEngine(PostScript::RenderingEngineType::KorvaldeFb, 1, nullptr, width, height);
  PS* legacy = terminal_.get();
  container_.SetTerminalBackend(legacy);
  cairo_ = container_.CreateEngine(PostScript::RenderingEngineType::CairoFb, 1, nullptr, width, height);
  container_.ReplaceActiveBackend(container_.CreateEngine(engine, 1, dynamic_cast<PS_Legacy*>(legacy),
                                                         container_.GetWidth(), container_.GetHeight()));
  PS* active = container_.GetActiveBackend();
  // Checked after all three attempts; whatever was made stays in place until ReleaseEngines runs.
  if (!legacy || !cairo_ || !active) return PS_CAIRO_ERR_CAIRO;

  cursor_.Hide();
  cursor_.SetShape(1);
  cursor_.SetBlinkPeriod(500);

  if (container_.IsPortrait()) {
    // Fill mode 1 is also what GetScreenLayout reads as a rotated screen.
    cairo_->setfillmode(1);
    active->setfillmode(1);
  }
  if (legacy->isLegacyGraphic()) {
    if (auto* own = dynamic_cast<PS_Legacy*>(legacy)) LegacyReset::Run(*own, 1);
  }
  graph_apply_color_map(0, screen);
  return 0;
}

errorcode_t GraphicController::ReleaseEngines() {
  PS* legacy = container_.GetTerminalBackend();
  PS* active = container_.GetActiveBackend();
  graph_screen_t* screen = ScreenOf(container_);
  // Only the controller that made the screen frees it: a second controller that found the
  // container already set up leaves the first one's engines alone.
  if (!owns_engines_ || (!legacy && !active && !screen)) return kGraphicNothingToRelease;
  // The container lets go of the terminal back-end before terminal_ frees it, and the active
  // back-end goes earlier because it was created with a pointer to it. The screen is freed last,
  // as the terminal draws in its page buffers.
  cairo_.reset();
  container_.SetTerminalBackend(nullptr);
  container_.ReplaceActiveBackend(nullptr);
  terminal_.reset();
  // The legacy font list is shared by every container: it is emptied only when no other
  // controller still draws with it.
  if (--EngineOwners() == 0) graph_fonts_reset();
  container_.SetLegacyScreen(nullptr);
  if (screen) graph_screen_free(&screen);
  // A later call, such as the one from the destructor, then returns kGraphicNothingToRelease and
  // frees nothing twice.
  owns_engines_ = false;
  return 0;
}

// Null output pointers are skipped. Without an active back-end the answers are 0, an empty name
// and no clipping, and the return code is still 0.
errorcode_t GraphicController::GetRenderingEngine(int32_t* type, const char** name, bool_t* clipping) const {
  // Asked by host threads while the interpreter may switch engines.
  container_.WithActiveBackend([&](PS* active) {
    if (type) *type = active ? static_cast<int32_t>(active->getType()) : 0;
    if (name) *name = active ? active->getName() : "";
    if (clipping) *clipping = active && active->isClippingEnabled() == 1 ? 1 : 0;
  });
  return 0;
}

// ---- pages ----

void GraphicController::SetDrawPage(uint32_t page) { SetDrawPageOf(container_, page); }

void GraphicController::SelectPage(int32_t page) {
  // Bad page numbers are ignored here; SetDrawPage itself just cuts its argument to 16 bits.
  if (page < 0 || static_cast<uint32_t>(page) > kLastPage) return;
  SetDrawPage(static_cast<uint32_t>(page));
}

void GraphicController::ShowPage(uint32_t page) {
  // Leaves the draw page as it is and, unlike FlipPage, is not held back while a project is being
  // prepared.
  if (graph_screen_t* screen = ScreenOf(container_)) graph_show_page(page & 0xFFFF, screen, 1);
}

errorcode_t GraphicController::FlipPage(uint32_t flag) { return FlipPageOf(container_, flag); }

void GraphicController::ScrollDown(uint32_t lines) { Scroll(lines, true); }
void GraphicController::ScrollUp(uint32_t lines) { Scroll(lines, false); }

void GraphicController::Scroll(uint32_t lines, bool down) {
  // An erased cursor cannot be copied along with the rows that move.
  cursor_.EraseIfShown();
  graph_screen_t* screen = ScreenOf(container_);
  if (!screen) return;
  uint8_t* page = graph_get_page_buffer(graph_get_draw_page(screen), screen);
  if (!page) return;
  PS* legacy = container_.GetTerminalBackend();
  // Line counts are scaled by the zoom in percent: 20 lines at 150 move 30 pixel rows. Without a
  // terminal back-end the count is taken as it is.
  const int64_t zoom = legacy ? legacy->currentzoomx() : 100;
  const uint64_t width = graph_get_width(screen);
  const uint64_t height = graph_get_height(screen);
  // A count beyond the page scrolls the whole page out; a negative one (negative zoom) none.
  int64_t n = static_cast<int64_t>(lines) * zoom / 100;
  if (n < 0) n = 0;
  // Limiting the rows to the height also keeps the unsigned subtraction below from wrapping.
  const uint64_t rows = static_cast<uint64_t>(n) > height ? height : static_cast<uint64_t>(n);
  const uint64_t kept = (height - rows) * width;
  if (down) {
    // Source and target overlap, so this must be memmove. With width 10, height 100 and 30 rows,
    // 700 bytes move from offset 0 to 300 and the first 300 are cleared.
    if (kept) std::memmove(page + rows * width, page, kept);
    std::memset(page, 0, rows * width);
  } else {
    // The mirror case: the lower rows move to the top and the cleared strip starts right after the
    // kept bytes.
    if (kept) std::memmove(page, page + rows * width, kept);
    std::memset(page + kept, 0, rows * width);
  }
}

void GraphicController::SetViewport(uint16_t, uint16_t, int32_t, int32_t, int32_t) {
  // The viewport values are not used; the call just shows the last page.
  cursor_.EraseIfShown();
  if (graph_screen_t* screen = ScreenOf(container_)) graph_show_page(kLastPage, screen, 1);
}

void GraphicController::SetPaletteMode(uint32_t palette256) {
  // If the mode is refused, the terminal back-end keeps its current colour.
  if (graph_set_palette_mode(ScreenOf(container_), palette256) != 0) return;
  if (PS* legacy = container_.GetTerminalBackend()) legacy->setcolorindex(18);
}

// Only the pointer is kept and handed to later drawing passes, so the table must stay alive until
// another one is set.
void GraphicController::SetColorTable(const uint32_t* table) { color_table_ = table; }

uint32_t GraphicController::IsPreparing() { return g_ps_preparing.load(); }

// ---- system state ----

int GraphicController::OnSystemStateChanged(sysstate_t state) {
  // The cases from SYSSTATE_PS_EXIT on form a chain: each requests the next state, from the exit
  // over the cleared screen and the keyboard state to SYSSTATE_DONT_DISTURB_VISUALISATION, where
  // the default case ends it.
  switch (state) {
    case SYSSTATE_INIT:
    case SYSSTATE_CONNECTING:
    case SYSSTATE_CONNECTING_IP1:
    case SYSSTATE_CONNECTING_IP2:
    case SYSSTATE_CONNECTING_IP3:
    case SYSSTATE_CONNECTING_USER:
    case SYSSTATE_CONNECTED:
    case SYSSTATE_DATA_RECEIVED:
    case SYSSTATE_DATA_DOWNLOAD:
    case SYSSTATE_LOAD_NEW_PS_PROJECT:
    case SYSSTATE_ALERT:
      // Also covers a preparation that was broken off: with the flag cleared, flips work again.
      g_ps_preparing = 0;
      SetDrawPage(0);
      return 0;
    case SYSSTATE_PS_PREPARE:
      g_ps_preparing = 1;
      return 0;
    case SYSSTATE_PS_RUN: {
      g_ps_preparing = 0;
      SetDrawPage(1);
      // The first frame of the project is drawn whole.
      PS* active = container_.GetActiveBackend();
      if (active && active->isClippingEnabled()) {
        if (auto* clipping = dynamic_cast<PostScript::PS_Clipping*>(active)) clipping->requestredraw();
      }
      return 0;
    }
    case SYSSTATE_PS_EXIT:
      g_ps_preparing = 0;
      // Page 0 must be selected before the clear state is requested, as the erasepage there works
      // on the page the terminal back-end is set to.
      SetDrawPage(0);
      return static_cast<int>(sysstate_set(SYSSTATE_CLEAR_SCREEN));
    case SYSSTATE_CLEAR_SCREEN:
      if (PS* legacy = container_.GetTerminalBackend()) legacy->erasepage();
      return static_cast<int>(sysstate_set(SYSSTATE_DONT_DISTURB_VISUALISATION_SHOW_KEYBOARD));
    case SYSSTATE_DONT_DISTURB_VISUALISATION_SHOW_KEYBOARD:
      return static_cast<int>(sysstate_set(SYSSTATE_DONT_DISTURB_VISUALISATION));
    default:
      return 0;
  }
}

// ---- download items ----

void GraphicController::ClearDownloadScreen() {
  std::lock_guard<std::mutex> hold(items_lock_);
  items_.clear();
}

void GraphicController::AddDownloadScreenText(uint32_t type, const char* section, const char* text, bool autoscroll,
                                              bool wrap) {
  if (!section) section = "";
  if (!text) text = "";
  std::lock_guard<std::mutex> hold(items_lock_);
  // Stored ahead of the type check, so a call with a type above 4 changes autoscroll and nothing
  // else.
  autoscroll_ = autoscroll;
  if (type > 4) return;
  DownloadItem* item = nullptr;
  // A section has at most one item, because a new one is added only when this search finds none;
  // the first match is enough.
  for (DownloadItem& candidate : items_) {
    if (candidate.section == section) {
      item = &candidate;
      break;
    }
  }
  // Type 0 sets the total of a bar and type 1 its current value; types 2 to 4 set a text line.
  if (type <= 1) {
    const uint32_t value = ParseCount(text);
    if (!item) {
      DownloadItem fresh;
      fresh.section = section;
      fresh.kind = kDownloadBar;
      if (type == 0) {
        fresh.total = value;
        // A total of 0 counts as unknown and gives 101, the same mark Percent uses.
        fresh.percent = value == 0 ? 101 : 0;
      } else {
        fresh.current = value;
        fresh.percent = 101;
      }
      items_.push_back(std::move(fresh));
      return;
    }
    if (type == 0) {
      item->total = value;
    } else {
      item->current = value;
    }
    // Either value may arrive first: a total of 200 followed by a current value of 50 gives 25.
    item->percent = Percent(item->current, item->total);
    // A section that held text so far turns into a bar; the reverse happens at the end of this
    // method.
    item->kind = kDownloadBar;
    return;
  }
  if (!item) {
    DownloadItem fresh;
    fresh.section = section;
    fresh.text = text;
    fresh.kind = kDownloadText;
    // Taken over only when the item is created; later texts for the section replace the text but
    // not the wrap setting.
    fresh.wrap = wrap;
    items_.push_back(std::move(fresh));
    return;
  }
  item->text = text;
  item->kind = kDownloadText;
}

void GraphicController::AddDownloadScreenValue(uint32_t type, const char* section, int32_t value) {
  // The longest 32-bit number, -2147483648, needs 11 characters and the terminator, so it fits.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  // The detour through text costs nothing for bars, as ParseCount reads the same number back.
  // Every call also switches autoscroll on and gives a new text item no wrap.
  AddDownloadScreenText(type, section, text, true, false);
}

std::vector<DownloadItem> GraphicController::GetDownloadItems() const {
  std::lock_guard<std::mutex> hold(items_lock_);
  // The copy is made under the lock, so the caller can read it while items change.
  return items_;
}

bool GraphicController::GetDownloadAutoscroll() const {
  std::lock_guard<std::mutex> hold(items_lock_);
  return autoscroll_;
}

int32_t GraphicController::GetVisibleDownloadRows() const {
  std::lock_guard<std::mutex> hold(items_lock_);
  return visible_rows_;
}

// ---- built-in screens ----

ScreenLayout GraphicController::GetScreenLayout() const {
  // A size of 0 x 0 leads to the fallback, layout 1.
  if (!cairo_) return DetectScreenLayout(0, 0, false);
  return DetectScreenLayout(cairo_->getwidth(), cairo_->getheight(), cairo_->currentfillmode() == 1);
}

char GraphicController::DrawDisplayPostscriptProject(int32_t terminal_mode) {
  const sysstate_t state = sysstate_get();
  // The running project owns the screen.
  if (state == SYSSTATE_PS_RUN || !cairo_) return 0;
  PS& ps = *cairo_;

  // Matrix, colour and line width are saved here and put back before copypage, so the drawing
  // below does not leave its own settings in the back-end.
  double matrix[6];
  ps.currentmatrix(matrix);
  const uint32_t colour = ps.currentcolor(nullptr);
  double line_width = 0;
  ps.currentlinewidth(&line_width);

  ScreenPass pass;
  pass.ps = cairo_.get();
  pass.legacy = ScreenOf(container_);
  pass.color_table = color_table_;
  pass.state = state;
  bool_t valid = 0;
  int x = 0, y = 0;
  container_.GetMouseDown(&valid, &x, &y);
  pass.touch_valid = valid != 0;
  pass.touch_x = x;
  // Turns the vertical axis over, since y grows upwards on the drawn page: with a height of 720, a
  // touch at 100 becomes 620.
  pass.touch_y = static_cast<int32_t>(ps.getheight()) - y;

  const ScreenLayout layout = GetScreenLayout();
  ps.setupscreen(1, 2, 1, layout.page_width, layout.page_height);
  ps.initmatrix(1, 2, 1);

  const int32_t visual = GetTerminalVisualMode(state, terminal_mode);
  // Logged only on a change, as repeated drawing would otherwise fill the log.
  if (visual != last_visual_mode_) {
    VLOGF_INFO("new terminal_visual_mode=%d (%s)", visual, TerminalVisualModeName(visual));
    last_visual_mode_ = visual;
  }

  // Index 19 paints the background, and 18 is then the colour the screen starts drawing with.
  ps.setcolorindex(19);
  ps.rectfill(0, 0, layout.page_width, layout.page_height);
  ps.setcolorindex(18);

  // The panel reads the items under their lock; the rows it could show are stored under it
  // afterwards, as host threads may ask for them meanwhile.
  int32_t visible_rows = 0;
  pass.items = &items_;
  pass.items_lock = &items_lock_;
  {
    // The lock is dropped before DrawSystemScreen, because the panel takes the same mutex itself
    // and std::mutex cannot be taken twice by one thread.
    std::lock_guard<std::mutex> hold(items_lock_);
    pass.autoscroll = autoscroll_;
    visible_rows = visible_rows_;
  }
  pass.visible_rows = &visible_rows;
  DrawSystemScreen(pass, visual, layout.number);
  {
    std::lock_guard<std::mutex> hold(items_lock_);
    visible_rows_ = visible_rows;
  }

  ps.setcolor(colour);
  ps.setmatrix(matrix);
  ps.setlinewidth(line_width);
  ps.copypage();

  return ScreenKey(pass.key_code, pass.key_char);
}

// ---- registration ----

GraphicControllerInterface* MakeGraphicController(RuntimeContainer& container, int32_t width, int32_t height,
                                                  uint32_t engine) {
  // GraphicController::Of compares the address of this function to recognise its own controllers,
  // so it must create nothing but GraphicController objects.
  return new GraphicController(container, width, height, engine);
}

PSEngineMakers DisplayEngineMakers() { return ps_engine_table(); }

// Takes the services by value and replaces two entries; the others pass through unchanged.
RuntimeContainerServices GraphicControllerServices(RuntimeContainerServices services) {
  services.graphic_controller = &MakeGraphicController;
  services.page_flip = &GraphicFlipPage;
  return services;
}

void RegisterGraphicController(RuntimeContainerServices services) {
  ps_register_container_services(GraphicControllerServices(services));
}

errorcode_t GraphicFlipPage(PsBackendHost& host, uint32_t flag) {
  // The back-ends draw for runtime containers; the flip works on the container's screen and
  // terminal back-end.
  auto* container = dynamic_cast<RuntimeContainer*>(&host);
  // A host that is not a RuntimeContainer has no screen to flip, so it gets the answer of
  // graph_show_page for a null screen.
  return container ? FlipPageOf(*container, flag) : graph_show_page(0, nullptr, flag);
}

}  // namespace vemtic::display
