// The legacy back-ends: construction, page set-up, colours, text, images, page hand-over and
// the factory's makers. The fixed-point geometry is in PS_Legacy_geometry.cpp.
#include "ps_legacy/PS_Legacy.h"

#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>

#include "graphic/graph_font.h"
#include "graphic/graph_screen.h"
#include "graphic/graphic.h"
#include "graphic/lcd.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_legacy_services.h"
#include "vemtic_engine/ps_numeric.h"

namespace {

// One for the process: the dump names roll over twenty files whichever back-end writes them.
// Back-ends of several containers count from their own threads.
std::atomic<uint32_t> g_dump_counter{0};

// The host hands its screen out as an untyped pointer, and null means there is none. The functions
// below that use the result test it before touching a page or a colour.
graph_screen_t* ScreenOf(const PsBackendHost& container) {
  return static_cast<graph_screen_t*>(container.GetLegacyScreen());
}

// A project without a name counts as the home project too. The comparison is exact, so "Home" does
// not match.
bool IsHomeProject(const PsBackendHost& container) {
  const std::string name = container.GetCurrentProjectName();
  return name.empty() || name == "HOME";
}

}  // namespace

// Coefficients and translation alike become hundredths: 1.25 is stored as 125. Anything finer is
// rounded away, so a matrix that passes through here keeps two decimals at best.
FixedMatrix matrix_to_fixed(const double m[6]) {
  return FixedMatrix{ps_legacy_round(100 * m[0]), ps_legacy_round(100 * m[1]), ps_legacy_round(100 * m[2]),
                     ps_legacy_round(100 * m[3]), ps_legacy_round(100 * m[4]), ps_legacy_round(100 * m[5])};
}

// The counterpart of matrix_to_fixed: 125 comes back as 1.25. The divisor has to be a double,
// since an integer one would cut the result to 1.
void matrix_from_fixed(const FixedMatrix& f, double m[6]) {
  m[0] = f.a / 100.0;
  m[1] = f.b / 100.0;
  m[2] = f.c / 100.0;
  m[3] = f.d / 100.0;
  m[4] = f.tx / 100.0;
  m[5] = f.ty / 100.0;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

PS_Legacy::PS_Legacy(PsBackendHost& container, real64_t width, real64_t height, uint8_t* frame, bool_t flag)
    : PS(container) {
  // The graphic keeps the whole container as its owner, not the back-end's view of it.
  graphic_ = new Graphic(static_cast<uint32_t>(width), static_cast<uint32_t>(height), frame,
                         dynamic_cast<void*>(&container));
  assert(graphic_ != NULL && "graphic != NULL");
  width_ = width;
  height_ = height;
  // The pen has to exist before init, which writes its cap and recomputes its extents.
  pen_ = new LegacyPen();
  owns_graphic_ = 1;
  init(flag);
}

// Shares the source's Graphic but gets a pen and line state of its own. The back-end that owns the
// Graphic must outlive this one, because nothing here keeps it alive. The current point lives in
// the Graphic, so the fx_moveto in init moves it for the source as well.
PS_Legacy::PS_Legacy(const PS_Legacy& source, bool_t flag) : PS(source.host_) {
  matrix_ = source.matrix_;
  graphic_ = source.graphic_;
  width_ = source.width_;
  height_ = source.height_;
  fit_offset_x_ = source.fit_offset_x_;
  fit_offset_y_ = source.fit_offset_y_;
  fit_scale_x_ = source.fit_scale_x_;
  fit_scale_y_ = source.fit_scale_y_;
  pen_ = new LegacyPen();
  owns_graphic_ = 0;
  init(flag);
}

// A back-end built from another one leaves the shared Graphic alone, as deleting it here would
// free it twice. The pen is private to each object and goes in both cases.
PS_Legacy::~PS_Legacy() {
  if (owns_graphic_) delete graphic_;
  delete pen_;
}

// The path flag is cleared before fx_moveto reads it, so the first move sets the Graphic's current
// point instead of adding to a path. With the flag set, position 0 keeps the plain page matrix;
// otherwise the page is centred and scaled evenly to fit.
void PS_Legacy::init(bool_t flag) {
  pen_->cap = 0;
  line_join_ = 0;
  path_pending_ = 0;
  if (flag) {
    initmatrix(0, 0, 1);
  } else {
    initmatrix(1, 2, 1);
  }
  fx_moveto(0, 0);
  setcolorindex(static_cast<int32_t>(host_.GetBaseColor(0)));
  // One user unit. initmatrix has already run applymatrix with the previous width, so the device
  // width and the pen extents must be computed once more after this assignment.
  line_width_ = 100;
  applymatrix();
}

// ---------------------------------------------------------------------------------------------
// Page set-up

void PS_Legacy::initpage(double width, double height) {
  // Without a table both modes are 0, and initmatrix then stops at its base matrix. The home
  // project passes 1 as the flag, which makes initmatrix work from the page size instead of the
  // fit stored by setscalingmode.
  const CPSTab* table = host_.GetPSTab();
  const uint32_t position = table ? static_cast<uint32_t>(table->GetPosition()) : 0;
  const uint32_t scaling = table ? static_cast<uint32_t>(table->GetEffectiveScalingMode()) : 0;
  setupscreen(position, scaling, IsHomeProject(host_) ? 1 : 0, width, height);
}

void PS_Legacy::setupscreen(uint32_t position_mode, uint32_t scaling_mode, bool_t home_project, double width,
                            double height) {
  // The page size is stored first because initmatrix reads it to work out scale and centring.
  page_width_ = width;
  page_height_ = height;
  initmatrix(position_mode, scaling_mode, home_project);
}

void PS_Legacy::currentpagesize(double* width, double* height) {
  if (width) *width = page_width_;
  if (height) *height = page_height_;
}

// The smaller of the two ratios lets the whole page fit: a 400 x 400 page on an 800 x 600 graphic
// has ratios 2 and 1.5 and gets 1.5. The page size must not be zero; initmatrix and setscalingmode
// check that before they call.
double PS_Legacy::currentfitscale() {
  const float sx = static_cast<float>(graphic_->width() / page_width_);
  const float sy = static_cast<float>(graphic_->height() / page_height_);
  return sx < sy ? sx : sy;
}

// Position 0 leaves the base matrix, position 1 centres and scales, and other values scale without
// moving the origin. With the flag clear and scaling 0 or 1 the fit stored by setscalingmode is
// applied; otherwise the fit is worked out here from the page and graphic sizes.
void PS_Legacy::initmatrix(uint32_t position, uint32_t scaling, bool_t flag) {
  const uint32_t W = graphic_->width(), H = graphic_->height();
  const double pw = page_width_, ph = page_height_;
  const bool differs = W != 0 && H != 0 && pw > 0 && ph > 0 &&
                       (static_cast<uint32_t>(pw) != W || static_cast<uint32_t>(ph) != H);
  // The negative d turns the y axis upwards, and ty puts user y = 0 on the bottom row: with H =
  // 480 it is 47900, which is row 479. The 64-bit step keeps H - 1 from wrapping when H is 0.
  matrix_ = FixedMatrix{100, 0, 0, -100, 0, static_cast<int32_t>((int64_t{H} - 1) * 100)};
  applymatrix();
  if (position == 0) return;
  int32_t sx = 100, sy = 100;
  double ox = 0, oy = 0;
  if (!flag && scaling <= 1) {
    sx = static_cast<int32_t>(fit_scale_x_ * 100);
    sy = static_cast<int32_t>(fit_scale_y_ * 100);
    ox = fit_offset_x_;
    oy = fit_offset_y_;
  } else {
    if (!differs) return;
    switch (scaling) {
      case 0:
      case 1:
        sx = 100;
        sy = 100;
        break;
      case 2:
        sx = sy = static_cast<int32_t>(currentfitscale() * 100);
        break;
      case 3:
        sx = static_cast<int32_t>(W / pw * 100);
        sy = static_cast<int32_t>(H / ph * 100);
        break;
      default:
        break;
    }
    const auto sw = static_cast<uint32_t>(pw * sx / 100), sh = static_cast<uint32_t>(ph * sy / 100);
    // A 400 x 400 page at scale 150 on 800 x 600 covers 600 x 600 pixels, so ox is 100 and oy is
    // 0. The comparison comes first because the sizes are unsigned and the difference would wrap
    // for a page larger than the graphic.
    ox = sw < W ? (W - sw) / 2 : 0;
    oy = sh < H ? (H - sh) / 2 : 0;
  }
  // The move must come before the scaling: fx_translate multiplies by the current coefficients, so
  // the offsets count as pixels while the matrix is still unscaled.
  if (position == 1) fx_translate(ps_legacy_round(ox * 100), ps_legacy_round(oy * 100));
  fx_scale(sx, sy);
}

// Works out the fit that initmatrix applies for scaling 0 and 1 when its flag is clear; the
// current matrix is read but not changed. When the page matches the graphic or has no positive
// size, the stored fit stays at scale 1 and offset 0, which also keeps the divisions below away
// from zero.
void PS_Legacy::setscalingmode(uint32_t mode) {
  const bool differs = page_width_ > 0 && page_height_ > 0 &&
                       !(double_equal(page_height_, height_) && double_equal(page_width_, width_));
  fit_offset_x_ = fit_offset_y_ = 0.0;
  fit_scale_x_ = fit_scale_y_ = 1.0;
  double m[6];
  currentmatrix(m);
  if (!differs) return;
  double sx = 1.0, sy = 1.0;
  switch (mode) {
    case 0:
    case 1:
      sx = m[0];
      // The page matrix has a negative d because of the upward y axis, so the sign is turned to
      // store a positive scale.
      sy = -m[3];
      break;
    case 2:
      sx = sy = currentfitscale();
      break;
    case 3:
      sx = width_ / page_width_;
      sy = height_ / page_height_;
      break;
    default:
      break;
  }
  fit_scale_x_ = sx;
  fit_scale_y_ = sy;
  // Half of the free space on each axis: a width of 800 with a page of 400 at scale 1.5 gives (800
  // - 1 - 600) * 0.5 = 99.5. An axis that the page fills or exceeds gets no offset.
  fit_offset_x_ = sx * page_width_ < width_ ? (width_ - 1 - sx * page_width_) * 0.5 : 0.0;
  fit_offset_y_ = sy * page_height_ < height_ ? (height_ - 1 - sy * page_height_) * 0.5 : 0.0;
}

// ---------------------------------------------------------------------------------------------
// Colours and state of the Graphic

void PS_Legacy::setlinecap(int32_t cap) { pen_->cap = cap; }
int32_t PS_Legacy::currentlinecap() { return pen_->cap; }

void PS_Legacy::setrgbcolor(double red, double green, double blue) {
  graphic_->setcolor(graph_rgb_to_color(static_cast<float>(red), static_cast<float>(green),
                                        static_cast<float>(blue)));
}

// Reads the colour back through the palette index, so the result can differ from the values last
// given to setrgbcolor. Each output pointer may be null.
void PS_Legacy::currentrgbcolor(double* red, double* green, double* blue) {
  float r = 0, g = 0, b = 0;
  lcd_color_to_rgbf(graphic_->currentcolor() & 0xFF, &r, &g, &b);
  if (red) *red = r;
  if (green) *green = g;
  if (blue) *blue = b;
}

double PS_Legacy::getwidth() { return graphic_->width(); }
double PS_Legacy::getheight() { return graphic_->height(); }
double PS_Legacy::currentdevicex() { return graphic_->currentx(); }
double PS_Legacy::currentdevicey() { return graphic_->currenty(); }

void PS_Legacy::setlegacycolor(int32_t index) {
  // A negative index leaves the current colour as it is.
  if (index >= 0) graphic_->setcolor(static_cast<lcd_color_t>(index));
}
void PS_Legacy::setrastermode(uint32_t mode) {
  // In 256-colour mode the erasing operations paint the screen's background colour.
  if (graph_screen_t* screen = ScreenOf(host_)) {
    graphic_->seterasecolor(static_cast<uint8_t>(graph_get_background_color(screen)));
  }
  graphic_->setrastermode(static_cast<uint16_t>(mode));
}
uint32_t PS_Legacy::currentlayer() { return graphic_->currentlayer(); }
void PS_Legacy::setlayer(uint32_t bits) { graphic_->setlayer(bits); }
void PS_Legacy::clearscreen() { graphic_->erasepage(0); }
void PS_Legacy::setbuffer(uint8_t* frame) { graphic_->setbuffer(frame); }
void PS_Legacy::setshadowbuffer(uint8_t* frame) { graphic_->setshadowbuffer(frame); }

void PS_Legacy::setfillmode(int32_t orientation) { graphic_->setorientation(static_cast<uint32_t>(orientation)); }
int32_t PS_Legacy::currentfillmode() { return static_cast<int32_t>(graphic_->currentorientation()); }
// The two names are easy to mix up: this one picks a line style by number, while setlinestyle
// below hands a 16-bit dash pattern to the Graphic.
void PS_Legacy::selectlinestyle(int32_t style) { graphic_->setlinestyle(static_cast<uint32_t>(style)); }
void PS_Legacy::setlinestyle(int32_t style) { graphic_->setdash(static_cast<uint16_t>(style)); }
int32_t PS_Legacy::setzoom(int32_t percent, int32_t both_axes) {
  return graphic_->setzoom(static_cast<uint16_t>(percent), static_cast<uint32_t>(both_axes));
}
int32_t PS_Legacy::currentzoomx() { return graphic_->currentzoom(); }
int32_t PS_Legacy::currentzoomy() { return graphic_->currentzoom2(); }

// ---------------------------------------------------------------------------------------------
// Pages

void PS_Legacy::erasepage() {
  graph_screen_t* screen = ScreenOf(host_);
  // Uses the screen's background colour, or 0 without a screen; clearscreen erases with 0 in
  // either case.
  graphic_->erasepage(static_cast<uint8_t>(screen ? graph_get_background_color(screen) : 0));
}

errorcode_t PS_Legacy::copypage() {
  // When the host reports that it handled the flip, its value is returned and the pages below are
  // left alone.
  if (uint32_t flipped = 0; host_.FlipPage(1, &flipped)) return flipped;
  graph_screen_t* screen = ScreenOf(host_);
  if (screen == nullptr) return 0;
  const uint32_t page = graph_get_draw_page(screen);
  graph_show_page(page, screen, 0);
  // Alternates between the pages 1 and 2: page 1 gives 2, and page 2 gives 1.
  const uint32_t next = (page & 1) + 1;
  if (graph_select_draw_page(next, screen) != 0) return 0;
  // Both buffers follow the new draw page. If one stayed behind, drawing would go on in the page
  // that has just been shown. When the page cannot be selected, neither is changed.
  setbuffer(graph_get_page_buffer(next, screen));
  setshadowbuffer(graph_get_shadow_buffer(next, screen));
  return 0;
}

void PS_Legacy::dumpppm(const char* file_name) {
  std::string name = file_name != nullptr ? file_name : "";
  if (name.empty()) name = DefaultDumpPath("Legacy", g_dump_counter);
  graph_screen_t* screen = ScreenOf(host_);
  // With a screen the dump takes the page being drawn, which need not be the one on display.
  const uint8_t* pixels = screen ? graph_get_page_buffer(graph_get_draw_page(screen), screen) : graphic_->buffer();
  const int32_t w = host_.GetWidth(), h = host_.GetHeight();
  // The dump reads w x h pixels: only a page at least that large can be dumped.
  if (pixels == nullptr || w <= 0 || h <= 0 ||
      (screen ? uint64_t{screen->width} * screen->height : uint64_t{graphic_->width()} * graphic_->height()) <
          uint64_t(w) * uint64_t(h)) {
    return;
  }
  // Binary mode matters: a text stream on Windows would insert a byte before each pixel byte that
  // equals a newline.
  FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) return;
  std::fprintf(file, "P6\n%d %d\n255\n", w, h);
  for (int64_t i = 0; i < int64_t{w} * h; ++i) {
    uint8_t rgb[3];
    lcd_get_color_rgb(pixels[i], &rgb[0], &rgb[1], &rgb[2]);
    std::fwrite(rgb, 1, 3, file);
  }
  std::fclose(file);
}

// ---------------------------------------------------------------------------------------------
// Text and images

void PS_Legacy::setfont(PSFontRecord* font) { graphic_->setfont(reinterpret_cast<graph_font_t*>(font)); }
PSFontRecord* PS_Legacy::currentfont() { return reinterpret_cast<PSFontRecord*>(graphic_->font()); }

// The size is rounded to a whole number, and a negative one becomes 0. If the font cannot be
// opened, the current font stays in use and the error code is returned.
int32_t PS_Legacy::selectfont(const char* name, double size) {
  graph_font_t* font = nullptr;
  const int32_t rounded = ps_legacy_round(size);
  const errorcode_t rc = graph_font_open(name, rounded < 0 ? 0 : static_cast<uint32_t>(rounded), &font);
  if (rc == 0) graphic_->setfont(font);
  return static_cast<int32_t>(rc);
}

// Draws at the current point and then moves it right by the advance, so successive calls continue
// the line. The sum is formed in 64 bits and held at the largest 32-bit value.
void PS_Legacy::show(const char* text) {
  const int32_t advance = graphic_->show(text, graphic_->currentx(), graphic_->currenty());
  graphic_->moveto(static_cast<int32_t>(std::min<int64_t>(int64_t{graphic_->currentx()} + advance,
                                                          std::numeric_limits<int32_t>::max())),
                   graphic_->currenty());
}

// Draws the text at a device position; the matrix is not applied.
void PS_Legacy::movetodevice(const char* text, double x, double y) {
  graphic_->show(text, ps_legacy_round(x), ps_legacy_round(y));
}

void PS_Legacy::stringwidth(const char* text, double* width, double* height) {
  const graph_font_t* font = graphic_->font();
  uint64_t w = 0;
  if (font != nullptr && text != nullptr) {
    // The bytes are read as unsigned because a character above 127 would otherwise index the width
    // table with a negative number. The sum is not passed through the matrix. Null text has width
    // 0 but still reports the font's height.
    for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p != 0; ++p) w += font->widths[*p];
  }
  if (width) *width = static_cast<double>(w);
  if (height) *height = font ? font->height : 0.0;
}

// Uses just the size and the pixels; the other arguments are ignored. An empty or null image draws
// nothing and still returns 0.
errorcode_t PS_Legacy::show_bitmap(int32_t, int32_t, int32_t width, int32_t height, int32_t, int32_t,
                                   const uint8_t* pixels, const uint32_t*) {
  if (pixels != nullptr && width > 0 && height > 0) {
    graphic_->putpixels(static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels);
  }
  return 0;
}

void PS_Legacy::show_rawimage(const PSRawImage* image) {
  graphic_->drawicon(reinterpret_cast<const uint8_t*>(image));
}

// ---------------------------------------------------------------------------------------------
// Factory and services

namespace {

void PaletteRgb(uint32_t index, double* r, double* g, double* b, uint32_t flag16, uint32_t flag17) {
  graph_color_to_rgb(index, r, g, b, flag16, flag17);
}
void LcdInit() { lcd_init(); }
void LoadPalette(uint32_t set) { lcd_load_palette(set); }
errorcode_t ApplyColorMap(uint32_t inverse, void* screen) {
  return graph_apply_color_map(inverse, static_cast<graph_screen_t*>(screen));
}
void SetRasterMode(PS* engine, uint32_t mode) {
  // The cast yields null for other kinds of engine and for a null engine, and the call then does
  // nothing.
  if (auto* legacy = dynamic_cast<PS_Legacy*>(engine)) legacy->setrastermode(mode);
}

}  // namespace

// The services are installed before the back-end is built. Without a screen the Graphic receives a
// null frame. The caller owns the result.
PS* ps_legacy_make_page(PsBackendHost& container, double width, double height) {
  ps_legacy_install_services();
  graph_screen_t* screen = ScreenOf(container);
  uint8_t* frame = screen ? graph_get_page_buffer(graph_get_draw_page(screen), screen) : nullptr;
  return new PS_Legacy(container, width, height, frame, 1);
}

PS* ps_legacy_make_copy(const PS_Legacy& source) { return new PS_VOS_Legacy(source); }

void ps_legacy_install_services() {
  static std::once_flag once;
  // Page makers on several threads may arrive together; call_once lets one register the table and
  // holds the others until that is done.
  std::call_once(once, [] {
    LegacyGraphicServices s{};
    s.palette_rgb = PaletteRgb;
    s.uses_palette256 = graph_uses_palette256;
    s.lcd_init = LcdInit;
    s.lcd_is_initialized = lcd_is_initialized;
    s.lcd_get_resolution = lcd_get_resolution;
    s.lcd_load_palette = LoadPalette;
    s.apply_color_map = ApplyColorMap;
    s.set_raster_mode = SetRasterMode;
    ps_set_legacy_services(&s);
  });
}
