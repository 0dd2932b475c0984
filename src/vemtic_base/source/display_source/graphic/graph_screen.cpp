// The legacy screen: pages, show page with overlay merge, colour sets and colour maps.
#include "graphic/graph_screen.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "display_std_lib/clock.h"
#include "graphic/lcd.h"

void graph_set_graph_palette256_only(uint32_t flag);  // palette.cpp

namespace {

// A page larger than this is refused: the size comes from configuration, and a wrong value
// must not make the program try to allocate and fill gigabytes.
constexpr uint64_t kMaxPageBytes = uint64_t{1} << 26;

// Black in the 256-colour palette, the same index that ResolveBaseColor gives for 17 in that mode.
constexpr uint8_t kBlack256 = 216;

// Multiplied in 64 bits, so an absurd size shows up as too large and does not wrap to a small one.
uint64_t PageBytes(const graph_screen_t* s) { return uint64_t{s->width} * s->height; }

// Returns null when memory runs out. An empty page still gets one byte, so null has no other
// meaning. Release it with delete[].
uint8_t* NewPage(uint64_t bytes, uint8_t fill) {
  auto* p = new (std::nothrow) uint8_t[bytes ? bytes : 1];
  if (p != nullptr) std::memset(p, fill, bytes);
  return p;
}

uint32_t InverseMode(const graph_screen_t* s) { return s->container ? s->container->GetInverseMode() : 0; }

// A base colour number (16 white, 17 black, else an index) as a palette index of the current mode.
uint32_t ResolveBaseColor(uint32_t c) {
  if (graph_uses_palette256()) {
    if (c == 16) return 223;
    if (c == 17) return 216;
  } else {
    if (c == 16) return 15;
    if (c == 17) return 0;
  }
  return c & 255;
}

uint32_t Foreground(const graph_screen_t* s) { return s->container ? s->container->ForegroundBaseColor() : 16; }
uint32_t Background(const graph_screen_t* s) { return s->container ? s->container->BackgroundBaseColor() : 17; }

// Overlay pixels are cairo ARGB32 words: only red, green and blue count.
constexpr uint32_t kRgbMask = 0x00FFFFFF;

// Exact background and ink values are settled first. Other colours, and all others in inverse
// mode, go through the general conversion. In normal mode pure greys take fixed steps: grey 100
// becomes 86, while 15 and below merge into the background and above 241 into the foreground.
uint8_t MapOverlayPixel(uint32_t v, uint32_t transparent, uint32_t ink, bool inverse, uint8_t bg, uint8_t fg) {
  if (v == transparent) return bg;
  if (v == ink) return fg;
  int r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
  if (inverse || r != g || g != b) return graph_rgb8_to_color(r, g, b);
  if (r <= 15) return bg;
  if (r <= 53) return 0;
  if (r <= 87) return 43;
  if (r <= 123) return 86;
  if (r <= 169) return 129;
  if (r <= 205) return 172;
  if (r <= 241) return 215;
  return fg;
}

void ComposeOverlay(const graph_screen_t* s, const uint32_t* overlay, uint8_t* dst) {
  const bool inverse = InverseMode(s) == 1;
  const auto bg = static_cast<uint8_t>(graph_color16_to_256(ResolveBaseColor(Background(s))));
  const auto fg = static_cast<uint8_t>(graph_color16_to_256(ResolveBaseColor(Foreground(s))));
  // Normal frames treat black as see-through and white as ink; inverse frames swap the two.
  const uint32_t transparent = inverse ? 0xFFFFFF : 0x000000;
  const uint32_t ink = inverse ? 0x000000 : 0xFFFFFF;
  const uint64_t n = PageBytes(s);
  // The fill makes the shortcut below possible: a pair of transparent pixels is already correct
  // and is skipped.
  std::memset(dst, bg, n);
  for (uint64_t i = 0; i < n; i += 2) {
    const uint32_t a = overlay[i] & kRgbMask;
    // An odd-sized frame ends with a single pixel: never read past it.
    if (i + 1 < n) {
      const uint32_t b = overlay[i + 1] & kRgbMask;
      if (a == transparent && b == transparent) continue;
      dst[i + 1] = MapOverlayPixel(b, transparent, ink, inverse, bg, fg);
    }
    dst[i] = MapOverlayPixel(a, transparent, ink, inverse, bg, fg);
  }
}

// The table that the inverse or normal display puts in place of another, or the same one.
const uint32_t* Complement(const uint32_t* t) {
  if (t == grey_ascending) return grey_descending;
  if (t == grey_descending) return grey_ascending;
  if (t == all_white) return all_black;
  if (t == all_black) return all_white;
  // A table without a counterpart is paired with the ascending grey.
  return grey_ascending;
}

}  // namespace

// Also works on a half-built screen, since deleting a null page does nothing. The container and
// the overlay frames are not freed: the screen only refers to them.
errorcode_t graph_screen_free(graph_screen_t** handle) {
  if (handle == nullptr || *handle == nullptr) return kNoScreen;
  graph_screen_t* s = *handle;
  for (uint32_t i = 0; i < kGraphPageCount; ++i) {
    delete[] s->page[i];
    delete[] s->shadow[i];
  }
  // These entries point at colour tables that the screen does not own, so they are cleared and not
  // deleted.
  std::fill(std::begin(s->loaded), std::end(s->loaded), nullptr);
  delete s;
  *handle = nullptr;
  return 0;
}

errorcode_t graph_screen_create(uint32_t width, uint32_t height, graph_screen_t** handle, LegacyScreenHost* container) {
  // Only a size of 0 x 0 is refused here; with one side 0 the pages are empty.
  if (width == 0 && height == 0) return kEmptyScreen;
  if (handle == nullptr) return kNoScreen;
  // The braces zero the structure, so pages not yet allocated are null if graph_screen_free has to
  // clean up. *handle is written only on success.
  auto* s = new (std::nothrow) graph_screen_t{};
  if (s == nullptr) return kNoMemory;
  s->width = width;
  s->height = height;
  graph_set_graph_palette256_only(1);
  const uint64_t bytes = PageBytes(s);
  // Checked before the first allocation. The limit is per page: 8192 x 8192 just passes.
  if (bytes > kMaxPageBytes) {
    graph_screen_free(&s);
    return kNoMemory;
  }
  for (uint32_t i = 0; i < kGraphPageCount; ++i) {
    s->page[i] = NewPage(bytes, kBlack256);
    s->shadow[i] = NewPage(bytes, kBlack256);
    if (s->page[i] == nullptr || s->shadow[i] == nullptr) {
      graph_screen_free(&s);
      return kNoMemory;
    }
  }
  // Must be set before graph_select_draw_page, which would take page 0 for a new page while the
  // count is 0 and replace the buffer just allocated.
  s->page_count = kGraphPageCount;
  // Must be set before graph_init_color_maps, which asks the container for the inverse mode.
  s->container = container;
  s->overlay = s->overlay2 = nullptr;
  s->overlay_flag = s->overlay2_flag = 0;
  s->reserved = 0;
  graph_select_draw_page(0, s);
  errorcode_t rc = graph_init_color_maps(s);
  if (rc != 0) {
    graph_screen_free(&s);
    return rc;
  }
  *handle = s;
  return 0;
}

errorcode_t graph_select_draw_page(uint32_t page, graph_screen_t* s) {
  if (s == nullptr || page >= kGraphPageCount || page > s->page_count) return kBadDrawPage;
  if (page == s->page_count) {
    const uint64_t bytes = PageBytes(s);
    const uint8_t fill = graph_uses_palette256() ? kBlack256 : 0;
    uint8_t* p = NewPage(bytes, fill);
    if (p == nullptr) return kNoMemory;
    uint8_t* sh = NewPage(bytes, fill);
    if (sh == nullptr) {
      delete[] p;
      return kNoMemory;
    }
    s->page[page] = p;
    s->shadow[page] = sh;
    s->page_count = static_cast<uint16_t>(page + 1);
  }
  s->draw_page = static_cast<uint16_t>(page);
  // draw_buffer caches the address of the drawing page and has to change together with draw_page.
  s->draw_buffer = page < s->page_count ? s->page[page] : nullptr;
  return 0;
}

uint8_t* graph_get_page_buffer(uint32_t page, graph_screen_t* s) {
  if (s == nullptr || page >= kGraphPageCount || page >= s->page_count) return nullptr;
  return s->page[page];
}

uint8_t* graph_get_shadow_buffer(uint32_t page, graph_screen_t* s) {
  if (s == nullptr || page >= kGraphPageCount || page >= s->page_count) return nullptr;
  return s->shadow[page];
}

uint32_t graph_get_width(const graph_screen_t* s) { return s ? s->width : 0; }
uint32_t graph_get_height(const graph_screen_t* s) { return s ? s->height : 0; }
uint32_t graph_get_draw_page(const graph_screen_t* s) { return s ? s->draw_page : 0; }

uint32_t graph_get_show_page(uint8_t** buffer, graph_screen_t* s) {
  if (s == nullptr) {
    if (buffer) *buffer = nullptr;
    return 0;
  }
  if (buffer) *buffer = graph_get_page_buffer(s->show_page, s);
  return s->show_page;
}

// Hands a page to the container. With an overlay set and force 0, the merged overlay first
// replaces the page's whole content; a non-zero force shows the page as it was drawn.
errorcode_t graph_show_page(uint32_t n, graph_screen_t* s, uint32_t force) {
  if (s == nullptr || n >= kGraphPageCount || n >= s->page_count) return kBadShowPage;
  if (force == 0 && s->overlay != nullptr) ComposeOverlay(s, s->overlay, s->page[n]);
  if (s->container != nullptr) {
    s->container->UpdateFlashState();
    s->container->OnLegacyFrameRendered(s->page[n], s->width, s->height);
  }
  // Set after the container call, so during that call graph_get_show_page still reports the
  // previous page.
  s->show_page = static_cast<uint16_t>(n);
  return 0;
}

// Copies the rows from src_y0 up to but not including src_y1.
void graph_copy_page_rows(uint32_t dst_page, uint32_t src_page, uint32_t dst_y, uint32_t src_y0, uint32_t src_y1,
                          uint32_t bytes, graph_screen_t* s) {
  if (s == nullptr || dst_page >= s->page_count || src_page >= s->page_count || src_y0 >= src_y1) return;
  // Rows outside either page and bytes beyond a row are left out.
  src_y1 = std::min(src_y1, s->height);
  bytes = std::min(bytes, s->width);
  for (uint32_t y = src_y0; y < src_y1; ++y) {
    // Added in 64 bits, so a huge dst_y is caught by the test below and does not wrap to a valid
    // row.
    const uint64_t dy = uint64_t{dst_y} + (y - src_y0);
    if (dy >= s->height) break;
    std::memmove(s->page[dst_page] + dy * s->width, s->page[src_page] + uint64_t{y} * s->width, bytes);
  }
}

// Keeps only the pointer, so the frame must stay alive while it is set. A null primary frame turns
// merging off in graph_show_page.
void graph_set_overlay(graph_screen_t* s, uint32_t* frame, uint32_t flag, uint32_t secondary) {
  if (s == nullptr) return;
  if (secondary != 0) {
    s->overlay2 = frame;
    s->overlay2_flag = flag;
  } else {
    s->overlay = frame;
    s->overlay_flag = flag;
  }
}

uint32_t graph_get_background_color(const graph_screen_t* s) { return s ? ResolveBaseColor(Background(s)) : 0; }

// Merges into a buffer of the caller, which must hold width * height bytes; the pages stay as they
// are.
void graph_compose_overlay(graph_screen_t* s, uint8_t* buffer) {
  if (s == nullptr || buffer == nullptr || s->overlay == nullptr) return;
  ComposeOverlay(s, s->overlay, buffer);
}

errorcode_t graph_set_palette_mode(graph_screen_t* s, uint32_t flag) {
  // The mode has to change first, because graph_init_color_maps builds its tables by it. Without a
  // screen the mode is still switched.
  graph_set_palette256(flag);
  if (s == nullptr) return 0;
  errorcode_t rc = graph_init_color_maps(s);
  // Adjusts the tables just built to the inverse display; they reach the display with the next
  // graph_load_color_set.
  graph_apply_color_map(InverseMode(s), s);
  return rc;
}

errorcode_t graph_init_color_maps(graph_screen_t* s) {
  if (s == nullptr) return kNoScreen;
  if (!graph_uses_palette256()) {
    for (auto& set : s->maps) std::fill(std::begin(set), std::end(set), grey_ascending);
    for (auto& set : s->maps) set[0] = all_black;
    s->maps[1][4] = all_black;  // the flashing attribute disappears while set 1 is shown
    // Forgetting what was loaded makes the next load write every attribute again.
    std::fill(std::begin(s->loaded), std::end(s->loaded), nullptr);
  } else {
    // In 256-colour mode only attribute 0 of each set is used. Set 1 holds the blank table, which
    // is what makes colours flash.
    s->maps[0][0] = s->maps[2][0] = s->maps[3][0] = palette_normal;
    s->maps[1][0] = InverseMode(s) == 1 ? all_white : all_black;
    // Null here makes the load below write all 256 entries and not just the standard colours.
    s->loaded[0] = nullptr;
  }
  graph_load_color_set(0, s);
  return 0;
}

// Exchanges normal and inverted tables, and black and white ones, in place. Tables are recognised
// by address, so other tables stay as they are. Flag 0 undoes the exchange.
errorcode_t graph_apply_color_map(uint32_t flag, graph_screen_t* s) {
  if (s == nullptr) return kNoScreen;
  const bool p256 = graph_uses_palette256() != 0;
  const uint32_t* normal = p256 ? palette_normal : grey_ascending;
  const uint32_t* inverted = p256 ? palette_inverted : grey_descending;
  const uint32_t count = p256 ? 1 : 8;
  for (auto& set : s->maps) {
    for (uint32_t a = 0; a < count; ++a) {
      if (flag) {
        if (set[a] == normal) set[a] = inverted;
        if (set[a] == all_black) set[a] = all_white;
      } else {
        if (set[a] == inverted) set[a] = normal;
        if (set[a] == all_white) set[a] = all_black;
      }
    }
  }
  return 0;
}

void graph_set_attribute_color(uint32_t set, uint32_t attribute, uint32_t visible, graph_screen_t* s) {
  if (graph_uses_palette256() || set > 3 || attribute > 7 || s == nullptr) return;
  const bool inv = InverseMode(s) == 1;
  const uint32_t* map;
  if (s->attribute_mode != 0) {
    map = visible ? (inv ? grey_descending : grey_ascending) : (inv ? all_white : all_black);
  } else {
    // In this mode attribute 0 also switches the tables of all sets, before its own entry is
    // written below.
    if (attribute == 0) graph_apply_color_map(visible ? 1 : 0, s);
    map = visible ? (inv ? all_white : grey_ascending) : (inv ? grey_descending : all_black);
  }
  s->maps[set][attribute] = map;
}

// Sends a set's tables to the display, skipping those that loaded records as already there, so
// repeated calls cost little.
void graph_load_color_set(uint32_t set, graph_screen_t* s) {
  if (set > 3 || s == nullptr) return;
  if (!graph_uses_palette256()) {
    for (uint32_t a = 0; a < 8; ++a) {
      const uint32_t* map = s->maps[set][a];
      if (map == nullptr || map == s->loaded[a] || graph_table_size(map) != 16) continue;
      // Each attribute owns 32 palette entries, 16 for its table and 16 for the opposite one:
      // attribute 2 fills 64 to 79 and 80 to 95.
      lcd_load_colors(32 * a, 16, map);
      s->loaded[a] = map;
      lcd_load_colors(32 * a + 16, 16, Complement(map));
    }
    return;
  }
  const uint32_t* map = s->maps[set][0];
  if (map == nullptr || map == s->loaded[0]) return;
  const uint32_t size = graph_table_size(map);
  if (size == 0) return;
  if (set == 0 && s->loaded[0] == nullptr && size == 256) {
    lcd_load_colors(0, 256, map);
  } else {
    // Only the 16 standard colours change, so flashing makes them disappear in set 1.
    lcd_load_colors(224, 16, size == 256 ? map + 224 : map);
  }
  s->loaded[0] = map;
}

void graph_reset_color_set(graph_screen_t* s) {
  if (s == nullptr) return;
  s->current_set = 0;
  graph_load_color_set(0, s);
}

// Moves to the next higher set with a display time, or back to set 0 if there is none. Times 500,
// 0, 300, 0 give the order 0, 2, 0.
void graph_next_color_set(graph_screen_t* s) {
  if (s == nullptr) return;
  uint32_t k = 0;
  for (uint32_t i = s->current_set + 1; i <= 3; ++i) {
    if (s->set_time[i] != 0) {
      k = i;
      break;
    }
  }
  s->current_set = k;
  graph_load_color_set(k, s);
}

// Returns the display time of the current set, not its number.
uint32_t graph_get_color_set(const graph_screen_t* s) { return s ? s->set_time[s->current_set & 3] : 0; }

void graph_set_flash_timing(uint32_t t0, uint32_t t1, uint32_t t2, uint32_t t3, graph_screen_t* s) {
  if (s == nullptr) return;
  s->set_time[1] = t1;
  s->set_time[2] = t2;
  s->set_time[3] = t3;
  // If all times are 0, set 0 gets 500, so that the cycle never has length zero after this call.
  s->set_time[0] = (t0 == 0 && t1 == 0 && t2 == 0 && t3 == 0) ? 500 : t0;
}

// Advances the sets that are due and returns the milliseconds until the next change; 0 means that
// no time is left to wait or that the cycle is empty.
uint32_t ColorSetCycler::Poll(graph_screen_t* s) {
  if (s == nullptr) return 0;
  const uint64_t now = vemtic::MonotonicMs();
  if (!started_) {
    started_ = true;
    entered_ms_ = now;
  }
  // Each set stays for its display time; a set with time 0 is passed at once. A long gap
  // (a stalled task) is not replayed step by step: timing starts afresh from now.
  uint64_t full_cycle = 0;
  for (uint32_t t : s->set_time) full_cycle += t;
  if (full_cycle == 0) return 0;
  // After more than four full cycles the current set counts as just finished, so one step follows
  // at once and timing goes on from now.
  if (now - entered_ms_ > 4 * full_cycle) entered_ms_ = now - s->set_time[s->current_set & 3];
  // At most four cycles of four sets can be pending here, which makes 16 steps enough.
  for (int guard = 0; guard < 16; ++guard) {
    const uint32_t t = s->set_time[s->current_set & 3];
    // A set of 500 ms entered at 1000 and polled at 1200 leaves 300.
    if (now - entered_ms_ < t) return static_cast<uint32_t>(t - (now - entered_ms_));
    // Adding the set's time, and not taking now, keeps late polls from shifting the rhythm.
    entered_ms_ += t;
    graph_next_color_set(s);
  }
  return 0;
}
