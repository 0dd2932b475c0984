// Pixel operations of the raster modes, mode selection and the anti-aliased zoom.
#include <algorithm>
#include <cstring>

#include "graphic/graphic.h"

namespace {

// What an operation does to the target byte.
enum Kind : int { kNone, kCopy, kColour, kToggle, kEraseLayer, kSetLayer, kStore, kProbe, kProbeNotify };
// How (x, y) finds its byte: row-major page, page turned by 90 degrees, or zoom source page.
enum Addr : int { kNormal, kRotated, kZoom };

// One row per raster mode: the operation used for set pixels, for background pixels and for
// horizontal spans. setrastermode picks the row, and GraphicOpTable::Load turns the three kinds
// into function pointers.
struct ModeEntry {
  uint16_t mode;
  Kind pixel, back, span;
  bool turns;  // follows the orientation
  bool zooms;  // follows the zoom
};

constexpr ModeEntry kModes[] = {
    {kRasterColour, kColour, kNone, kColour, true, true},
    {kRasterCopy, kCopy, kEraseLayer, kCopy, true, true},
    {kRasterToggle, kToggle, kNone, kToggle, true, true},
    {kRasterErase, kEraseLayer, kNone, kEraseLayer, true, true},
    {kRasterStoreFast, kStore, kNone, kStore, true, false},
    {kRasterProbe, kProbe, kProbeNotify, kProbe, false, false},
    {kRasterStore, kStore, kNone, kStore, false, false},
    {kRasterLayer, kSetLayer, kEraseLayer, kSetLayer, false, false},
    {kRasterBackColour, kNone, kColour, kNone, false, false},
    {kRasterBackCopy, kEraseLayer, kCopy, kEraseLayer, true, true},
    {kRasterBackToggle, kNone, kToggle, kNone, false, false},
    {kRasterBackErase, kNone, kEraseLayer, kNone, false, false},
    {kRasterOff, kNone, kNone, kNone, false, false},
};

// Returns null for a mode that has no row. The kRasterOff row has to stay in the table, because
// setrastermode dereferences its lookup without a check.
const ModeEntry* FindMode(uint16_t mode) {
  for (const auto& e : kModes) {
    if (e.mode == mode) return &e;
  }
  return nullptr;
}

// Zoomed drawing works on a 640 x 480 source page.
constexpr int64_t kZoomSourceWidth = 640;
constexpr int64_t kZoomSourceHeight = 480;

}  // namespace

// K and A are compile-time constants, so each instance reduces to one operation with one way of
// addressing, and nothing is decided per pixel beyond the bounds.
template <int K, int A>
struct GraphicOps {
  static inline void Apply(Graphic& g, uint8_t& p) {
    switch (K) {
      // With layer 0x20 and colour 5, keep_mask_ is 0xD0 and pixel_ is 0x25, so an old byte 0x4A
      // becomes 0x40 | 0x25 = 0x65: the foreign layer bit 0x40 survives and the old colour goes.
      case kCopy: p = static_cast<uint8_t>((p & g.keep_mask_) | g.pixel_); break;
      case kColour: p = static_cast<uint8_t>((p & g.colour_keep_) | g.pixel_); break;
      // Layer bits are flipped but the colour is replaced. With layer 0x20 and colour 5, 0x4A
      // becomes 0x65 and a second pass gives 0x45, so the layer bits return while the old colour
      // does not.
      case kToggle: p = static_cast<uint8_t>(((p & 0xF0) ^ g.layer_) | g.color_); break;
      case kEraseLayer: p = static_cast<uint8_t>((p & g.layer_clear_) | g.erase_pixel_); break;
      case kSetLayer: p = static_cast<uint8_t>((p & g.layer_clear_) | g.layer_pixel_); break;
      case kStore: p = g.pixel_; break;
      default: break;
    }
  }

  // A negative radius selects the rectangle test, whose far edges are inclusive: a width of 0
  // still matches one column. Otherwise the probe is a disc around the probe point.
  static bool Probed(const Graphic& g, int64_t x, int64_t y) {
    if (g.probe_radius_ < 0) {
      return g.probe_x_ <= x && x <= int64_t{g.probe_x_} + g.probe_width_ && g.probe_y_ <= y &&
             y <= int64_t{g.probe_y_} + g.probe_height_;
    }
    const int64_t dx = g.probe_x_ - x, dy = g.probe_y_ - y, r = g.probe_radius_;
    // Inside the disc implies inside the square of its radius; checking that first also keeps
    // the squares small.
    if ((dx < 0 ? -dx : dx) > r || (dy < 0 ? -dy : dy) > r) return false;
    return dx * dx + dy * dy <= r * r;
  }

  // Draws nothing. hit_ is only ever set here, so it gathers the result over all pixels of a
  // drawing and must be cleared before the next one.
  static void Probe(Graphic& g, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= g.width_ || y >= g.height_) return;
    if (!Probed(g, x, y)) return;
    g.hit_ = 1;
    if (K == kProbeNotify && g.hit_callback_ != nullptr) {
      g.hit_callback_(static_cast<int32_t>(x), static_cast<int32_t>(y), 1);
    }
  }

  static void Pixel(Graphic& g, int64_t x, int64_t y) {
    // This return comes before any access to the page, which is what lets kRasterOff work with a
    // null buffer.
    if (K == kNone) return;
    if (K == kProbe || K == kProbeNotify) {
      Probe(g, x, y);
      return;
    }
    if (x < 0 || y < 0 || x >= g.clip_w_ || y >= g.clip_h_) return;
    if (A == kNormal) {
      Apply(g, g.buffer_[y * g.width_ + x]);
    } else if (A == kRotated) {
      // Each x owns a run of height_ bytes in which y counts backwards. On a 640 x 480 page, (10,
      // 0) lands at 10 * 480 + 479 = 5279.
      Apply(g, g.buffer_[x * g.height_ + (g.height_ - 1 - y)]);
    } else {
      // The source byte must be written first, since zoompixel reads it back together with its
      // neighbours.
      Apply(g, g.zoom_source_[x + int64_t{g.width_} * y]);
      g.zoompixel(x, y);
    }
  }

  // Both ends are inclusive and x1 must not exceed x2: reversed ends draw nothing, so callers
  // order them beforehand.
  static void Span(Graphic& g, int64_t x1, int64_t x2, int64_t y) {
    if (K == kNone) return;
    if (y < 0 || y >= g.clip_h_) return;
    x1 = std::max<int64_t>(x1, 0);
    x2 = std::min<int64_t>(x2, g.clip_w_ - 1);
    if (x1 > x2) return;
    if (A == kNormal && K != kProbe && K != kProbeNotify) {
      uint8_t* row = g.buffer_ + y * g.width_;
      if (K == kStore) {
        std::memset(row + x1, g.pixel_, static_cast<size_t>(x2 - x1 + 1));
        return;
      }
      for (int64_t x = x1; x <= x2; ++x) Apply(g, row[x]);
      return;
    }
    // Rotated pixels of one row are not adjacent in memory, and zoomed ones each need their own
    // zoompixel call.
    for (int64_t x = x1; x <= x2; ++x) Pixel(g, x, y);
  }
};

struct GraphicOpTable {
  template <int A>
  static Graphic::PixelOp PixelFor(int k) {
    switch (k) {
      case kCopy: return &GraphicOps<kCopy, A>::Pixel;
      case kColour: return &GraphicOps<kColour, A>::Pixel;
      case kToggle: return &GraphicOps<kToggle, A>::Pixel;
      case kEraseLayer: return &GraphicOps<kEraseLayer, A>::Pixel;
      case kSetLayer: return &GraphicOps<kSetLayer, A>::Pixel;
      case kStore: return &GraphicOps<kStore, A>::Pixel;
      // Probing never addresses the page, so all addressings share the kNormal instance.
      case kProbe: return &GraphicOps<kProbe, kNormal>::Pixel;
      case kProbeNotify: return &GraphicOps<kProbeNotify, kNormal>::Pixel;
      default: return &GraphicOps<kNone, kNormal>::Pixel;
    }
  }
  template <int A>
  static Graphic::SpanOp SpanFor(int k) {
    switch (k) {
      case kCopy: return &GraphicOps<kCopy, A>::Span;
      case kColour: return &GraphicOps<kColour, A>::Span;
      case kToggle: return &GraphicOps<kToggle, A>::Span;
      case kEraseLayer: return &GraphicOps<kEraseLayer, A>::Span;
      case kSetLayer: return &GraphicOps<kSetLayer, A>::Span;
      case kStore: return &GraphicOps<kStore, A>::Span;
      case kProbe: return &GraphicOps<kProbe, kNormal>::Span;
      case kProbeNotify: return &GraphicOps<kProbeNotify, kNormal>::Span;
      default: return &GraphicOps<kNone, kNormal>::Span;
    }
  }
  // Sets the operations and the clip size together. Pixel and Span rely on that clip alone to keep
  // their indexes within the page, so the two must not be changed separately.
  static void Load(Graphic& g, const ModeEntry& e, int addr) {
    switch (addr) {
      case kRotated:
        g.pixel_op_ = PixelFor<kRotated>(e.pixel);
        g.back_op_ = PixelFor<kRotated>(e.back);
        g.span_op_ = SpanFor<kRotated>(e.span);
        break;
      case kZoom:
        g.pixel_op_ = PixelFor<kZoom>(e.pixel);
        g.back_op_ = PixelFor<kZoom>(e.back);
        g.span_op_ = SpanFor<kZoom>(e.span);
        break;
      default:
        g.pixel_op_ = PixelFor<kNormal>(e.pixel);
        g.back_op_ = PixelFor<kNormal>(e.back);
        g.span_op_ = SpanFor<kNormal>(e.span);
        break;
    }
    if (addr == kZoom) {
      g.clip_w_ = std::min<int64_t>(kZoomSourceWidth, g.width_);
      g.clip_h_ = std::min<int64_t>(kZoomSourceHeight, g.height_);
    } else {
      g.clip_w_ = g.width_;
      g.clip_h_ = g.height_;
    }
  }
};

// Returns the mode in force. Without a buffer that is kRasterOff whatever was asked for, and a
// later setbuffer does not bring the requested mode back by itself. An unknown mode changes
// nothing. The orientation, zoom and shadow buffer setters call this again with the current mode
// to reselect the operations.
uint16_t Graphic::setrastermode(uint16_t mode) {
  if (buffer_ == nullptr) {
    raster_mode_ = kRasterOff;
    GraphicOpTable::Load(*this, *FindMode(kRasterOff), kNormal);
    return raster_mode_;
  }
  const ModeEntry* e = FindMode(mode);
  if (e == nullptr) return raster_mode_;
  raster_mode_ = mode;
  // The mode is recorded, but the operations and clip size loaded earlier stay in force.
  if (orientation_ > 1 && e->turns) return raster_mode_;
  int addr = kNormal;
  if (orientation_ == 1 && e->turns) {
    addr = kRotated;
  } else if (orientation_ == 0 && e->zooms && zoom_ >= 101 && zoom_source_ != nullptr) {
    addr = kZoom;
  }
  GraphicOpTable::Load(*this, *e, addr);
  return raster_mode_;
}

// Recomputes the 2 x 2 block of page pixels that source pixel (x, y) falls on, weighting each by
// the area its source neighbours cover.
void Graphic::zoompixel(int64_t x, int64_t y) {
  const int64_t sw = std::min<int64_t>(kZoomSourceWidth, width_);
  const int64_t sh = std::min<int64_t>(kZoomSourceHeight, height_);
  if (zoom_source_ == nullptr || buffer_ == nullptr || x < 0 || y < 0 || x >= sw || y >= sh) return;
  const int64_t z = zoom_;
  const int64_t v = z == 120 ? 96 : z == 140 ? 48 : z == 150 ? 24 : 0;  // centres 480 rows in 768
  const int64_t tx = x * z / 100, ty = y * z / 100 + v;
  // Offsets in tenths of a page pixel. At zoom 150, x = 3 starts at 4.5, so tx = 4 and fx = 5; cw
  // = min(5 + 5, 10) = 10 means the source pixel fills all of column 5.
  const int64_t fx = (x * z / 10) % 10, fy = (y * z / 10) % 10;
  const int64_t cw = std::min<int64_t>(z / 10 - 10 + fx, 10), ch = std::min<int64_t>(z / 10 - 10 + fy, 10);

  // The 3 x 3 source neighbourhood in table order: (-1,-1) (0,-1) (1,-1) (-1,0) ... (1,1).
  bool inside[9];
  bool lit[9];
  uint8_t value[9];
  for (int i = 0; i < 9; ++i) {
    const int64_t sx = x + (i % 3) - 1, sy = y + (i / 3) - 1;
    inside[i] = sx >= 0 && sy >= 0 && sx < sw && sy < sh;
    value[i] = inside[i] ? zoom_source_[sx + int64_t{width_} * sy] : 0;
    // Only whether the colour is non-zero counts, so the result is a brightness from coverage and
    // not the source colour.
    lit[i] = inside[i] && (value[i] & 15) != 0;
  }
  struct Share {
    int n;  // neighbour index
    int64_t amount;
  };
  // The four shares of a target add up to 100, one tenth by one tenth being the unit.
  const Share t00[] = {{0, fx * fy}, {1, (10 - fx) * fy}, {3, fx * (10 - fy)}, {4, (10 - fx) * (10 - fy)}};
  const Share t10[] = {{1, cw * fy}, {2, (10 - cw) * fy}, {4, cw * (10 - fy)}, {5, (10 - cw) * (10 - fy)}};
  const Share t01[] = {{3, fx * ch}, {4, (10 - fx) * ch}, {6, fx * (10 - ch)}, {7, (10 - fx) * (10 - ch)}};
  const Share t11[] = {{4, cw * ch}, {5, (10 - cw) * ch}, {7, cw * (10 - ch)}, {8, (10 - cw) * (10 - ch)}};
  const Share* targets[4] = {t00, t10, t01, t11};
  for (int t = 0; t < 4; ++t) {
    const int64_t px = tx + (t & 1), py = ty + (t >> 1);
    if (px < 0 || py < 0 || px >= width_ || py >= height_) continue;
    // Starting best at -1 lets a share of 0 still supply the layer bits; on a tie the earlier
    // neighbour wins.
    int64_t coverage = 0, best = -1;
    uint8_t upper = 0;
    for (int i = 0; i < 4; ++i) {
      const Share& s = targets[t][i];
      if (!inside[s.n]) continue;
      if (lit[s.n]) coverage += s.amount;
      // The layer bits come from the neighbour that covers the target most.
      if (s.amount > best) {
        best = s.amount;
        upper = static_cast<uint8_t>(value[s.n] & 0xF0);
      }
    }
    // A zoom below 100 (zoompixel called without a zoom in force) gives negative shares.
    buffer_[py * width_ + px] = static_cast<uint8_t>(upper | std::clamp<int64_t>(coverage / 6, 0, 15));
  }
}

// Redraws the page from the source page. The loops run over the full source size because zoompixel
// itself drops positions beyond a smaller page.
void Graphic::zoomrefresh() {
  for (int64_t y = 0; y < kZoomSourceHeight; ++y) {
    for (int64_t x = 0; x < kZoomSourceWidth; ++x) zoompixel(x, y);
  }
}
