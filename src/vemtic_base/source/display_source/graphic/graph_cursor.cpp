// The text cursor of a terminal screen: an 8 x 20 cell drawn by setting pixel bit 0x10, which
// the 16-colour colour maps show in the complementary colour; and its blink state.
#include <array>

#include "graph_math.h"
#include "graphic/graph_font.h"

namespace {

constexpr uint8_t kCursorBit = 0x10;
constexpr int kShapeBytes = 160;  // 8 columns x 20 rows

// Shapes 0 empty, 1 full block, 2 a line in row 18, 3 a small arrow in rows 13..19.
constexpr std::array<uint8_t, 4 * kShapeBytes> MakeShapes() {
  std::array<uint8_t, 4 * kShapeBytes> s{};
  for (int i = 0; i < kShapeBytes; ++i) s[kShapeBytes + i] = kCursorBit;
  for (int x = 0; x < 8; ++x) s[2 * kShapeBytes + 18 * 8 + x] = kCursorBit;
  // First and last column of each arrow row: row 13 sets columns 3 to 4, row 15 columns 1 to 6,
  // and the rest is the stem.
  const int arrow[7][2] = {{3, 4}, {2, 5}, {1, 6}, {3, 4}, {3, 4}, {3, 4}, {3, 4}};
  for (int r = 0; r < 7; ++r) {
    for (int x = arrow[r][0]; x <= arrow[r][1]; ++x) s[3 * kShapeBytes + (13 + r) * 8 + x] = kCursorBit;
  }
  return s;
}

constexpr std::array<uint8_t, 4 * kShapeBytes> kShapes = MakeShapes();

}  // namespace

const uint8_t* const graph_cursor_shapes = kShapes.data();

Cursor::Cursor(CursorTargetProvider provider, void* context) : provider_(provider), context_(context) { Reset(); }

void Cursor::Reset() {
  x_ = y_ = req_x_ = req_y_ = 0;
  enabled_ = 0;
  shape_ = 0;
  width_ = 8;
  height_ = 20;
  mask_ = kShapes.data() + kShapeBytes;
  drawn_ = 0;
}

// y_ is the bottom row of the cell: with height 20 and y_ = 19 it covers rows 0 to 19. Setting
// follows the mask, but clearing takes the bit from the whole cell, so erasing works whichever
// shape was drawn.
void Cursor::Paint(bool set) {
  CursorTarget t;
  if (!Target(&t) || t.page == nullptr) return;
  for (uint32_t k = 1; k <= height_; ++k) {
    // The 64-bit arithmetic lets a cell above the top give a negative row instead of wrapping.
    const int64_t row = int64_t{y_} - height_ + k;
    if (row < 0 || row >= t.height) continue;  // rows outside the screen are skipped
    for (uint32_t c = 0; c < width_; ++c) {
      const int64_t col = int64_t{x_} + c;
      if (col < 0 || col >= t.width) continue;
      uint8_t& px = t.page[row * t.width + col];
      if (set) {
        px = static_cast<uint8_t>(px | (mask_[(k - 1) * width_ + c] & kCursorBit));
      } else {
        px = static_cast<uint8_t>(px & ~kCursorBit);
      }
    }
  }
}

void Cursor::Draw(int32_t x, int32_t y) {
  // Noted before the target is asked for, so the request survives a missing target and can be
  // repeated later.
  drawn_ = 1;
  req_x_ = x;
  req_y_ = y;
  CursorTarget t;
  if (!Target(&t)) return;
  const int64_t z = t.zoom;
  x_ = graph_math::ClampToInt32(z * x / 100);
  // Zoom is in percent, and the 480-row picture is centred in 768 rows: zoom 100 moves y = 20 to
  // 164, zoom 160 leaves no margin and gives 32.
  y_ = graph_math::ClampToInt32(z * y / 100 + (768 - 480 * z / 100) / 2);
  if (t.legacy) {
    Paint(true);
  } else if (t.stroke != nullptr) {
    t.stroke(t.context, x_, y_, x_, graph_math::ClampToInt32(int64_t{y_} + height_), static_cast<int32_t>(width_));
  }
}

// Works on the x_ and y_ of the last Draw, so it has to run before a new position is computed.
void Cursor::Erase() {
  drawn_ = 0;
  Paint(false);
}

void Cursor::EraseIfShown() {
  if (drawn_ && enabled_) Erase();
}

// Redraws only a cursor still marked as drawn; after Hide has erased it, a new Draw is needed. The
// previous state is returned.
uint8_t Cursor::Show() {
  const uint8_t previous = enabled_;
  enabled_ = 1;
  if (drawn_) Draw(req_x_, req_y_);
  return previous;
}

uint8_t Cursor::Hide() {
  const uint8_t previous = enabled_;
  if (enabled_ && drawn_) Erase();
  enabled_ = 0;
  shape_ = 0;
  return previous;
}

void Cursor::SetShape(uint32_t n) {
  if (n > 3) return;  // no such shape
  if (drawn_ && enabled_) {
    // The old shape goes first, since Draw only adds bits and would leave both shapes mixed.
    Erase();
    shape_ = n;
    mask_ = kShapes.data() + kShapeBytes * n;
    Draw(req_x_, req_y_);
    return;
  }
  shape_ = n;
  mask_ = kShapes.data() + kShapeBytes * n;
}

// While disabled only the position is kept, and RedrawIfEnabled uses it once the cursor is
// enabled.
void Cursor::DrawAt(int32_t x, int32_t y) {
  req_x_ = x;
  req_y_ = y;
  if (enabled_) {
    EraseIfShown();
    Draw(x, y);
  }
}

void Cursor::RestartBlink() {
  EraseIfShown();
  blink_phase_ = 1;
  blink_elapsed_ = 0;
}

// Does not look at drawn_, so it also brings back a cursor that was erased.
void Cursor::RedrawIfEnabled() {
  if (enabled_) Draw(req_x_, req_y_);
}
