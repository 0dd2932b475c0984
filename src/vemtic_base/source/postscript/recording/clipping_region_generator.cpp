#include "ps_recording/clipping_region_generator.h"

#include <algorithm>
#include <cmath>

namespace {
using T = PostScriptCallType;

bool closesElement(uint32_t type) {
  switch (type) {
    case T::STROKE: case T::FILL: case T::EOFILL: case T::RECTSTROKE: case T::RECTFILL: case T::SHOW:
    case T::SHOW_END:
      return true;
    default:
      return false;
  }
}

bool strokes(uint32_t type) { return type == T::STROKE || type == T::RECTSTROKE; }

// Line caps and joins as the cairo renderer numbers them.
constexpr int32_t kSquareCap = 2;
constexpr int32_t kMiterJoin = 0;
constexpr int32_t kRoundCapOrJoin = 1;
// The renderer keeps cairo's miter limit: a miter reaches at most this many half line widths
// beyond its corner; a sharper corner is bevelled.
constexpr double kMiterLimit = 10.0;

bool usesText(uint32_t type) {
  return type == T::SELECTFONT || type == T::SHOW || type == T::SHOW_IMAGE || type == T::SHOW_START;
}
}  // namespace

bool ClippingRegionGenerator::generateRegions(PS* target, const std::map<int32_t, int>& changed,
                                              const std::vector<PostScriptCall>& calls,
                                              const std::vector<std::string>& strings, std::vector<Box>& regions) {
  target_ = target;
  x_ = y_ = -1.0;
  points_.clear();
  // A replay starts from the renderer's caps and joins and from its thinnest line (the page's
  // matrix set up anew); what the page sets before a changed stroke is followed up to it.
  lineWidth_ = 0.0;
  lineCap_ = target->currentlinecap();
  lineJoin_ = target->currentlinejoin();
  followedTo_ = 0;
  strokeReach_ = 0.0;
  bool usable = changed.empty() || (changed.begin()->first >= 0 &&
                                    static_cast<size_t>(changed.rbegin()->first) < calls.size());
  for (auto it = changed.begin(); usable && it != changed.end(); ++it) {
    const PostScriptCall& call = calls[static_cast<size_t>(it->first)];
    // An image is painted outside any clip by the engine; its size is unknown here, so a changed
    // image is redrawn with the whole page.
    if (call.type == T::SHOW_IMAGE || !executeCall(call, calls, strings)) {
      usable = false;
      break;
    }
    if (strokes(call.type)) addStrokeReach(calls, static_cast<size_t>(it->first));
    if (closesElement(call.type)) closeRegion(regions);
  }
  if (usable) closeRegion(regions);
  points_.clear();
  target_ = nullptr;
  return usable;
}

void ClippingRegionGenerator::addPoint(double x, double y) {
  double dx = 0.0, dy = 0.0;
  target_->transform(x, y, &dx, &dy);
  points_.emplace_back(dx, dy);
}

// A rotated or skewed matrix turns the box into a parallelogram whose outermost device points
// may be any of its corners, so all four are taken; two opposite corners alone can leave out
// most of the element (a circle under a quarter turn, the descent of a rotated text).
void ClippingRegionGenerator::addBox(double x0, double y0, double x1, double y1) {
  addPoint(x0, y0);
  addPoint(x1, y1);
  addPoint(x1, y0);
  addPoint(x0, y1);
}

bool ClippingRegionGenerator::executeCall(const PostScriptCall& c, const std::vector<PostScriptCall>&,
                                          const std::vector<std::string>& strings) {
  const std::string* text = nullptr;
  if (usesText(c.type)) {
    const long index = static_cast<long>(c.paramA);
    if (index < 0 || static_cast<size_t>(index) >= strings.size()) return false;
    text = &strings[static_cast<size_t>(index)];
  }
  switch (c.type) {
    case T::INITGRAPHICS: target_->initgraphics(); break;
    case T::INITMATRIX: target_->initmatrix(1, 1, 1); break;
    case T::SETMATRIX: {
      target_->moveto(x_, y_);
      const double m[6] = {c.paramA, c.paramB, c.paramC, c.paramD, c.paramE, c.paramF};
      target_->setmatrix(m);
      target_->currentpoint(&x_, &y_);
      break;
    }
    case T::TRANSLATE: target_->translate(c.paramA, c.paramB); break;
    case T::SCALE: target_->scale(c.paramA, c.paramB); break;
    case T::TRANSLATE_FIT_TO_RASTER: target_->translate_fit_to_raster(); break;
    case T::ROTATE: target_->rotate(c.paramA); break;
    case T::NEWPATH: case T::STROKE: case T::FILL: case T::EOFILL:
      x_ = y_ = -1.0;
      break;
    case T::MOVETO: case T::LINETO:
      x_ = c.paramA;
      y_ = c.paramB;
      addPoint(x_, y_);
      break;
    case T::RMOVETO: case T::RLINETO:
      x_ += c.paramA;
      y_ += c.paramB;
      addPoint(x_, y_);
      break;
    case T::ARC:
      x_ = c.paramA;
      y_ = c.paramB;
      addBox(c.paramA - 20 * c.paramC, c.paramB - 20 * c.paramC, c.paramA + 20 * c.paramC, c.paramB + 20 * c.paramC);
      break;
    case T::ARCN:
      x_ = c.paramA;
      y_ = c.paramB;
      addBox(c.paramA - c.paramC, c.paramB - c.paramC, c.paramA + c.paramC, c.paramB + c.paramC);
      break;
    case T::CURVETO:
      x_ = c.paramE;
      y_ = c.paramF;
      addPoint(c.paramA, c.paramB);
      addPoint(c.paramC, c.paramD);
      addPoint(c.paramE, c.paramF);
      break;
    case T::RECTSTROKE: case T::RECTFILL:
      x_ = y_ = -1.0;
      addBox(c.paramA, c.paramB, c.paramA + c.paramC, c.paramB + c.paramD);
      break;
    case T::SELECTFONT: target_->selectfont(text->c_str(), c.paramB); break;
    case T::SHOW: textBox(*text); break;
    case T::SHOW_IMAGE: blockBox(*text, 0.0, 0.0); break;
    case T::SHOW_START:
      blockBox(*text, static_cast<double>(static_cast<int32_t>(c.paramC)),
               static_cast<double>(static_cast<int32_t>(c.paramD)));
      break;
    default:
      break;
  }
  return true;
}

// A little room after the text for the last glyph's overhang: three quarters of a mean
// character width.
void ClippingRegionGenerator::textBox(const std::string& text) {
  double w = 0.0, h = 0.0;
  target_->stringwidth(text.c_str(), &w, &h);
  const size_t n = text.size();
  const double allowance = n == 0 ? 0.0 : static_cast<double>((static_cast<float>(w) / static_cast<float>(n)) * 0.75f);
  const double top = y_ + h;
  const double end = x_ + w + allowance;
  addBox(x_, y_ - 0.3 * h, end, top);
  x_ = end;
}

void ClippingRegionGenerator::blockBox(const std::string& text, double width, double height) {
  x_ = std::max(x_, 0.0);
  y_ = std::max(y_, 0.0);
  const size_t n = text.size();
  const double allowance =
      n == 0 ? 0.0 : static_cast<double>(static_cast<float>(width) / static_cast<float>(n)) * 0.75;
  const double top = y_ + 1.5 * height;
  const double end = x_ + width + allowance;
  addBox(x_, y_, end, top);
  x_ = end;
}

void ClippingRegionGenerator::followLineState(const std::vector<PostScriptCall>& calls, size_t index) {
  for (; followedTo_ < index; ++followedTo_) {
    const PostScriptCall& c = calls[followedTo_];
    switch (c.type) {
      case T::SETLINEWIDTH: lineWidth_ = c.paramA; break;
      case T::SETLINECAP: lineCap_ = static_cast<int32_t>(c.paramA); break;
      case T::SETLINEJOIN: lineJoin_ = static_cast<int32_t>(c.paramA); break;
      case T::INITMATRIX: lineWidth_ = 0.0; break;
      case T::INITGRAPHICS:
        lineWidth_ = 0.0;
        lineCap_ = kRoundCapOrJoin;
        lineJoin_ = kRoundCapOrJoin;
        break;
      default: break;
    }
  }
}

// A stroke's ink lies within half its line width of the path, as the current matrix draws
// that width (its largest stretch), farther out only at square caps and at miter joins.
void ClippingRegionGenerator::addStrokeReach(const std::vector<PostScriptCall>& calls, size_t index) {
  followLineState(calls, index);
  double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
  target_->dtransform(1.0, 0.0, &ax, &ay);
  target_->dtransform(0.0, 1.0, &bx, &by);
  const double sum = ax * ax + ay * ay + bx * bx + by * by;
  const double det = ax * by - ay * bx;
  const double stretch = std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4.0 * det * det))) / 2.0);
  double reach = stretch * std::fabs(lineWidth_) / 2.0;
  if (lineJoin_ == kMiterJoin) {
    reach *= kMiterLimit;
  } else if (lineCap_ == kSquareCap) {
    reach *= std::sqrt(2.0);
  }
  strokeReach_ = std::max(strokeReach_, reach);
}

void ClippingRegionGenerator::closeRegion(std::vector<Box>& regions) {
  // One more pixel holds the edge pixels that the ink only partly covers.
  const double margin = std::max(kMargin, strokeReach_ + 1.0);
  strokeReach_ = 0.0;
  if (points_.empty()) return;
  Box box{1e9, 1e9, -1e9, -1e9};
  for (const auto& p : points_) {
    box.x0 = std::min(box.x0, p.first);
    box.y0 = std::min(box.y0, p.second);
    box.x1 = std::max(box.x1, p.first);
    box.y1 = std::max(box.y1, p.second);
  }
  regions.push_back(Box{box.x0 - margin, box.y0 - margin, box.x1 + margin, box.y1 + margin});
  points_.clear();
}

void ClippingRegionGenerator::mergeRegions(std::vector<Box>& regions) {
  for (;;) {
    std::vector<Box> merged;
    for (const Box& region : regions) {
      bool absorbed = false;
      for (Box& into : merged) {
        if (mergeIfOverlapping(into, region)) {
          absorbed = true;
          break;
        }
      }
      if (!absorbed) merged.push_back(region);
    }
    const bool shrank = merged.size() < regions.size();
    regions.swap(merged);
    if (!shrank) return;
  }
}

void ClippingRegionGenerator::mergeTextBoxes(std::vector<Box>& regions, const std::vector<Box>& textBoxes) {
  std::vector<bool> absorbed(textBoxes.size(), false);
  for (bool again = true; again;) {
    again = false;
    for (Box& region : regions) {
      for (size_t k = 0; k < textBoxes.size(); ++k) {
        if (!absorbed[k] && mergeIfOverlapping(region, textBoxes[k])) {
          absorbed[k] = true;
          again = true;
        }
      }
    }
  }
}
