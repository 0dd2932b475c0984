/*
 * Turns a page's drawing calls into a list of PostScriptCall entries and replays that list onto a
 * renderer. A drawing method typically updates the state kept here, appends an entry and, if
 * setState chose so, also draws at once. Matrix calls, font selection and line width reach the
 * renderer in every state, because positions and text sizes are asked of it while the page is
 * merely recorded. Entries refer to strings and dash patterns by index, so clearRecording empties
 * the list and its tables together. A deriving engine picks the state, replays at page end in a
 * state that does not draw along, and then clears the recording.
 */
#include "ps_recording/ps_recording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_numeric.h"

using T = PostScriptCallType;

namespace PostScript {
namespace {
// Arc angles arrive in degrees while std::cos and std::sin take radians: 90 becomes about 1.5708.
constexpr double kDegreesToRadians = M_PI / 180.0;

// Looks up a table index that was stored as a double in a recorded call, so 2.0 finds the third
// element. An index outside the table throws instead of reading past the end;
// PS_Clipping::copypage catches that and starts the page over.
template <typename Table>
const typename Table::value_type& entry(const Table& table, double index) {
  const long at = static_cast<long>(index);
  if (at < 0 || static_cast<size_t>(at) >= table.size()) {
    throw std::out_of_range("recorded index " + std::to_string(at) + " outside a table of " +
                            std::to_string(table.size()));
  }
  return table[static_cast<size_t>(at)];
}

// These types bound the open path: ineofill replays just the calls after the last of them.
// CLOSEPATH is not listed because a closed subpath still belongs to the path.
bool endsOpenPath(uint32_t type) {
  switch (type) {
    case T::NEWPATH: case T::ERASEPAGE: case T::STROKE: case T::FILL: case T::RECTSTROKE: case T::RECTFILL:
    case T::SHOW:
      return true;
    default:
      return false;
  }
}
}  // namespace

PS_Recording::PS_Recording(PsBackendHost& container, std::unique_ptr<PS> renderer)
    : PS(container), renderer(std::move(renderer)) {
  // The parameter of the same name has been moved from and is null by now, so the check has to
  // name the member.
  PS_CHECK(this->renderer != NULL);
  // This second pointer to the owned renderer stays null if the renderer cannot measure. Texts are
  // then sized by stringwidth and replayed by a plain show.
  measuring_ = dynamic_cast<PsMeasuringRenderer*>(this->renderer.get());
}

PS_Recording::~PS_Recording() = default;

// Translates the state into the two flags that the drawing methods test, as recording/drawing
// along: RecordCalls gives true/false, RecordAndExecuteCalls true/true, ExecuteCalls false/false.
// Drawing along is thus never set without recording.
void PS_Recording::setState(RecordingState::Enum state) {
  switch (state) {
    case RecordingState::RecordCalls:
      stateRecordCalls = true;
      stateRecordAndExecuteCalls = false;
      break;
    case RecordingState::RecordAndExecuteCalls:
      stateRecordCalls = true;
      stateRecordAndExecuteCalls = true;
      break;
    case RecordingState::ExecuteCalls:
      stateRecordCalls = false;
      stateRecordAndExecuteCalls = false;
      break;
    default:
      PS_CHECK(false);
  }
  state_ = state;
}

// Appends the call if recording is on and tells the caller whether to pass it to the renderer now.
// The answer is true while only executing, false in RecordCalls and true in RecordAndExecuteCalls.
bool PS_Recording::record(const PostScriptCall& call) {
  if (!stateRecordCalls) return true;
  calls.push_back(call);
  return stateRecordAndExecuteCalls;
}

// Appends without looking for an equal string, so a text shown twice takes two entries and the
// index follows the order of the page. A null text is stored as an empty one.
uint32_t PS_Recording::addString(const char* text) {
  strings.emplace_back(text ? text : "");
  const size_t index = strings.size() - 1;
  // Fonts and image names get a slot too, so that measures_ and strings share the same index.
  if (measuring_) {
    if (measures_.size() <= index) measures_.resize(index + 1);
    // The slot may still hold a text of an older page, since clearRecording swaps the arrays
    // without emptying them. Generation 0 marks it as not measured.
    measures_[index].generation = 0;
    measuresUsed_ = std::max(measuresUsed_, index + 1);
  }
  return static_cast<uint32_t>(index);
}

// Gives the size of the text that addString has just stored at index, which must come first
// because it creates the slot. A measurement of the previous page is reused if index, text and
// generation all agree. A text at index 5 on both pages is found again; with one more string
// before it, it lands at index 6 and is measured anew.
void PS_Recording::measureShownText(const char* text, uint32_t index, double* width, double* height) {
  if (!measuring_ || !text) {
    stringwidth(text, width, height);
    return;
  }
  TextMeasure& measure = measures_[index];
  const uint32_t generation = measuring_->measuregeneration();
  // priorMeasures_ can be longer than the page before needed, so the count of used slots is the
  // bound and not the array's size.
  TextMeasure* prior = index < priorMeasuresUsed_ ? &priorMeasures_[index] : nullptr;
  if (prior && prior->generation == generation && prior->text == text) {
    // The text moves over from the page before, which asks for it no more.
    measure.extents = prior->extents;
    measure.generation = generation;
    measure.text.swap(prior->text);
    // After the swap this slot holds a text that does not belong to its extents, so it must not
    // match again.
    prior->generation = 0;
  } else {
    // A text that cannot be measured has no size, as stringwidth answers.
    if (!measuring_->measuretext(text, &measure.extents, &measure.generation)) return;
    measure.text = text;
  }
  // The same values as the renderer's stringwidth: the advance and the height above the baseline.
  *width = measure.extents.x_advance;
  *height = measure.extents.height + measure.extents.y_bearing;
}

// ---- graphics state ----

void PS_Recording::initgraphics() {
  // Passed on in every state, so that the renderer is set up for the queries made while recording.
  if (stateRecordCalls) calls.emplace_back(T::INITGRAPHICS);
  renderer->initgraphics();
}

void PS_Recording::setantialias(int32_t mode) {
  // In RecordCalls the renderer does not hear of the mode before the replay, so the value is kept
  // here.
  if (stateRecordCalls) antialias_ = static_cast<uint32_t>(mode);
  if (record(PostScriptCall(T::SETANTIALIAS, mode))) renderer->setantialias(mode);
}

void PS_Recording::setlinecap(int32_t cap) {
  if (stateRecordCalls) linecap_ = static_cast<uint32_t>(cap);
  if (record(PostScriptCall(T::SETLINECAP, cap))) renderer->setlinecap(cap);
}

void PS_Recording::setlinejoin(int32_t join) {
  if (stateRecordCalls) linejoin_ = static_cast<uint32_t>(join);
  if (record(PostScriptCall(T::SETLINEJOIN, join))) renderer->setlinejoin(join);
}

void PS_Recording::setrgbcolor(double red, double green, double blue) {
  // In RecordCalls the renderer still has an older colour; currentrgbcolor answers from these
  // copies.
  if (stateRecordCalls) {
    red_ = red;
    green_ = green;
    blue_ = blue;
  }
  if (record(PostScriptCall(T::SETCOLOR, red, green, blue))) renderer->setrgbcolor(red, green, blue);
}

void PS_Recording::currentrgbcolor(double* red, double* green, double* blue) {
  if (!stateRecordCalls) {
    renderer->currentrgbcolor(red, green, blue);
    return;
  }
  *red = red_;
  *green = green_;
  *blue = blue_;
}

void PS_Recording::setflash(uint32_t on) {
  flashing_ = on;
  if (!stateRecordCalls) return;  // the renderer is not told while only executing
  // The replay does nothing for this entry. It is a mark for PS_Clipping::applyFlashPhase, which
  // turns it and the colours up to the matching off entry into SETCOLOR calls while the flash
  // phase is on.
  calls.emplace_back(T::SET_FLASHING, on);
  if (stateRecordAndExecuteCalls) renderer->setflash(on);
}

// Puts the recorded point through the renderer's matrix. That matrix is up to date even when
// nothing is drawn, because the matrix calls are passed on in every state.
double PS_Recording::currentdevicex() {
  double x, y, dx, dy;
  currentpoint(&x, &y);
  renderer->transform(x, y, &dx, &dy);
  return dx;
}

double PS_Recording::currentdevicey() {
  double x, y, dx, dy;
  currentpoint(&x, &y);
  renderer->transform(x, y, &dx, &dy);
  return dy;
}

void PS_Recording::setlinewidth(double width) {
  if (stateRecordCalls) calls.emplace_back(T::SETLINEWIDTH, width);
  renderer->setlinewidth(width);
}

void PS_Recording::setdash(const std::vector<double>& lengths, int32_t offset) {
  if (!stateRecordCalls) {
    renderer->setdash(lengths, offset);
    return;
  }
  // A pattern can have any number of lengths and does not fit a call's number slots, so the entry
  // carries its index in dashes: the first pattern of a page is 0.
  dashes.push_back(lengths);
  if (record(PostScriptCall(T::SETDASH, static_cast<double>(dashes.size() - 1), offset))) {
    renderer->setdash(lengths, offset);
  }
}

// ---- transformation: always passed on, so queries follow the page ----

void PS_Recording::initmatrix(uint32_t position_mode, uint32_t scaling_mode, bool_t home_project) {
  if (stateRecordCalls) calls.emplace_back(T::INITMATRIX, position_mode);
  renderer->initmatrix(position_mode, scaling_mode, home_project);
}

void PS_Recording::setmatrix(const double m[6]) {
  // The point is kept in user units, which mean another place under a new matrix, so it goes back
  // to the origin. The SETMATRIX entry also serves as the boundary at which expandToMatrixSegments
  // cuts the page.
  x_ = y_ = 0.0;
  if (stateRecordCalls) calls.emplace_back(T::SETMATRIX, m[0], m[1], m[2], m[3], m[4], m[5]);
  renderer->setmatrix(m);
}

// Moving the origin must leave the current point where it is on the page, so its coordinates move
// the other way: the point (30, 10) becomes (10, 10) after translate(20, 0).
void PS_Recording::translate(double tx, double ty) {
  x_ -= tx;
  y_ -= ty;
  if (stateRecordCalls) calls.emplace_back(T::TRANSLATE, tx, ty);
  renderer->translate(tx, ty);
}

void PS_Recording::translate_fit_to_raster() {
  if (stateRecordCalls) calls.emplace_back(T::TRANSLATE_FIT_TO_RASTER);
  renderer->translate_fit_to_raster();
}

void PS_Recording::scale(double sx, double sy) {
  // Larger units make the same place a smaller number: x 30 becomes 15 after a scale of 2. A zero
  // factor would divide by zero and gives 0 instead.
  x_ = double_is_zero(sx) ? 0.0 : x_ / sx;
  y_ = double_is_zero(sy) ? 0.0 : y_ / sy;
  if (stateRecordCalls) calls.emplace_back(T::SCALE, sx, sy);
  renderer->scale(sx, sy);
}

void PS_Recording::rotate(double angle) {
  if (stateRecordCalls) calls.emplace_back(T::ROTATE, angle);
  renderer->rotate(angle);
}

// ---- paths ----

void PS_Recording::newpath() {
  if (record(PostScriptCall(T::NEWPATH))) renderer->newpath();
}

// Answers from the recorded point, since in RecordCalls the renderer has not seen the moves.
void PS_Recording::currentpoint(double* x, double* y) {
  *x = x_;
  *y = y_;
}

void PS_Recording::moveto(double x, double y) {
  // The point is followed here because show, show_start and beginpart need it at once to place
  // their boxes, which may be long before the renderer gets the move.
  if (stateRecordCalls) {
    x_ = x;
    y_ = y;
  }
  if (record(PostScriptCall(T::MOVETO, x, y))) renderer->moveto(x, y);
}

void PS_Recording::rmoveto(double dx, double dy) {
  if (stateRecordCalls) {
    x_ += dx;
    y_ += dy;
  }
  if (record(PostScriptCall(T::RMOVETO, dx, dy))) renderer->rmoveto(dx, dy);
}

void PS_Recording::lineto(double x, double y) {
  if (stateRecordCalls) {
    x_ = x;
    y_ = y;
  }
  if (record(PostScriptCall(T::LINETO, x, y))) renderer->lineto(x, y);
}

void PS_Recording::rlineto(double dx, double dy) {
  if (stateRecordCalls) {
    x_ += dx;
    y_ += dy;
  }
  if (record(PostScriptCall(T::RLINETO, dx, dy))) renderer->rlineto(dx, dy);
}

// After an arc the current point is where the arc ends, as on the renderer, so that text and
// parts placed after an arc land where the drawing does.
void PS_Recording::arc(double x, double y, double radius, double angle1, double angle2) {
  // With centre (100, 50), radius 10 and angle2 90 the point becomes (100, 60).
  if (stateRecordCalls) {
    x_ = x + radius * std::cos(angle2 * kDegreesToRadians);
    y_ = y + radius * std::sin(angle2 * kDegreesToRadians);
  }
  if (record(PostScriptCall(T::ARC, x, y, radius, angle1, angle2))) renderer->arc(x, y, radius, angle1, angle2);
}

// The end point depends on angle2 alone, so the same formula holds although the arc runs the other
// way round.
void PS_Recording::arcn(double x, double y, double radius, double angle1, double angle2) {
  if (stateRecordCalls) {
    x_ = x + radius * std::cos(angle2 * kDegreesToRadians);
    y_ = y + radius * std::sin(angle2 * kDegreesToRadians);
  }
  if (record(PostScriptCall(T::ARCN, x, y, radius, angle1, angle2))) renderer->arcn(x, y, radius, angle1, angle2);
}

void PS_Recording::curveto(double x1, double y1, double x2, double y2, double x3, double y3) {
  // The first two points only shape the curve; the path goes on from the third.
  if (stateRecordCalls) {
    x_ = x3;
    y_ = y3;
  }
  if (record(PostScriptCall(T::CURVETO, x1, y1, x2, y2, x3, y3))) renderer->curveto(x1, y1, x2, y2, x3, y3);
}

void PS_Recording::closepath() {
  if (record(PostScriptCall(T::CLOSEPATH))) renderer->closepath();
}

void PS_Recording::erasepage() {
  calls.emplace_back(T::ERASEPAGE);
  if (stateRecordAndExecuteCalls) renderer->erasepage();
}

void PS_Recording::stroke() {
  if (stateRecordCalls) x_ = y_ = 0.0;
  if (record(PostScriptCall(T::STROKE))) renderer->stroke();
}

void PS_Recording::fill() {
  if (record(PostScriptCall(T::FILL))) renderer->fill();
}

void PS_Recording::eofill() {
  if (record(PostScriptCall(T::EOFILL))) renderer->eofill();
}

void PS_Recording::rectstroke(double x, double y, double width, double height) {
  if (record(PostScriptCall(T::RECTSTROKE, x, y, width, height))) renderer->rectstroke(x, y, width, height);
}

void PS_Recording::rectfill(double x, double y, double width, double height) {
  if (record(PostScriptCall(T::RECTFILL, x, y, width, height))) renderer->rectfill(x, y, width, height);
}

// The renderer only knows the path when it has been drawn along; otherwise the open path is
// replayed onto it for the test and taken out of the recording again.
bool_t PS_Recording::ineofill(double x, double y) {
  if (stateRecordAndExecuteCalls) renderer->newpath();
  if (calls.empty()) return 0;
  // Nothing has been added since the last boundary, so the renderer is asked about an empty path.
  if (endsOpenPath(calls.back().type)) {
    renderer->newpath();
    const bool_t inside = renderer->ineofill(x, y);
    renderer->newpath();
    return inside;
  }
  // Walks back to just after the last boundary. For NEWPATH, MOVETO, LINETO, LINETO, first becomes
  // 1 and n is 3: those three are replayed and removed, and NEWPATH stays. The replay goes
  // straight to the renderer and so adds no entries of its own.
  size_t first = calls.size();
  while (first > 0 && !endsOpenPath(calls[first - 1].type)) --first;
  const size_t n = calls.size() - first;
  renderer->newpath();
  for (size_t k = first; k < calls.size(); ++k) executeOneCall(renderer.get(), calls[k]);
  const bool_t inside = renderer->ineofill(x, y);
  renderer->newpath();
  removeLastCalls(static_cast<int>(n));
  return inside;
}

// ---- text ----

void PS_Recording::setfont(PSFontRecord*) {
  if (stateRecordCalls) calls.emplace_back(T::SETFONT);
}

int32_t PS_Recording::selectfont(const char* name, double size) {
  fontSize_ = size;
  if (stateRecordCalls) {
    const uint32_t index = addString(name);
    // hitLastTextBox looks at the last box, so right after a font selection it tests this empty
    // one and not the text before.
    textBoxes.push_back(Box{0, 0, 0, 0});
    calls.emplace_back(T::SELECTFONT, index, size);
  }
  // The renderer needs the font even while only recording, as the texts that follow are measured
  // with it.
  renderer->selectfont(name, size);
  return 0;
}

void PS_Recording::stringwidth(const char* text, double* width, double* height) {
  // Measuring into locals lets the caller pass null for a size it does not need.
  double w = 0.0, h = 0.0;
  renderer->stringwidth(text, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

void PS_Recording::show(const char* text) {
  if (!stateRecordCalls) {
    renderer->show(text);
    return;
  }
  const uint32_t index = addString(text);
  calls.emplace_back(T::SHOW, index);
  // The zeros stay if the text cannot be measured: its box is then empty and the point does not
  // advance.
  double w = 0.0, h = 0.0, tx = 0.0, ty = 0.0, dx = 0.0, dy = 0.0;
  measureShownText(text, index, &w, &h);
  // The position goes through the whole matrix, the size through the matrix without its
  // translation. A text 40 wide and 10 high at device position (100, 200), with device y growing
  // downwards, gives dx 40 and dy -10, hence the box from (100, 190) to (140, 200).
  renderer->transform(x_, y_, &tx, &ty);
  renderer->dtransform(w, h, &dx, &dy);
  textBoxes.push_back(Box{tx, ty + dy, tx + dx, ty});
  // The advance is added in user units, the units of x_, so that a text shown next continues where
  // this one ends.
  x_ += w;
  if (stateRecordAndExecuteCalls) renderer->show(text);
}

void PS_Recording::show_start(const char* text, bool_t flag, double width, double height) {
  if (!stateRecordCalls) {
    renderer->show_start(text, flag, width, height);
    return;
  }
  // The position is stored for textCallsEqual, which thereby sees a block that has merely moved as
  // changed. The replay does not use it.
  calls.emplace_back(T::SHOW_START, addString(text), flag, width, height, x_, y_);
  double tx = 0.0, ty = 0.0, dx = 0.0, dy = 0.0;
  renderer->transform(x_, y_, &tx, &ty);
  renderer->dtransform(width, height, &dx, &dy);
  textBoxes.push_back(Box{tx, ty + dy, tx + dx, ty});
  x_ += dx;
  if (stateRecordAndExecuteCalls) renderer->show_start(text, flag, width, height);
}

void PS_Recording::show_end() {
  if (record(PostScriptCall(T::SHOW_END))) renderer->show_end();
}

void PS_Recording::show_image(const char* image_file) {
  // Leaving early keeps the string table unchanged while only executing; the addString below would
  // otherwise run before record could decline the call.
  if (!stateRecordCalls) {
    renderer->show_image(image_file);
    return;
  }
  if (record(PostScriptCall(T::SHOW_IMAGE, addString(image_file)))) renderer->show_image(image_file);
}

// ---- parts ----

void PS_Recording::beginpart() {
  ++partDepth_;
  // Only the second nesting level makes a part; anything deeper belongs to the part around it.
  // Three nested begins count 1, 2, 3 and open one part at 2. The first end goes back to 2, the
  // second closes the part and the third leaves 0.
  if (partDepth_ != 2) return;
  double x = 0.0, y = 0.0;
  renderer->transform(x_, y_, &x, &y);
  PerfPart part;
  part.firstCall = static_cast<uint32_t>(calls.size());
  // The box has a fixed size from the current point in device units and does not follow what is
  // drawn. PS_Clipping::selectPartsToRedraw uses it to find overlapping parts.
  part.box = Box{x, y, x + 80.0, y + 80.0};
  perfParts.push_back(part);
}

void PS_Recording::endpart() {
  if (partDepth_ != 2) {
    --partDepth_;
    return;
  }
  PS_CHECK(!perfParts.empty());
  // One past the part's last call, so a part covers firstCall up to but not including endCall.
  perfParts.back().endCall = static_cast<uint32_t>(calls.size());
  partDepth_ = 1;
}

// ---- gradients ----

void PS_Recording::gradient_linear(double x0, double y0, double x1, double y1) {
  // Gradient calls leave the current point alone and fit into a call's number slots, so they need
  // neither a copy here nor a table.
  if (record(PostScriptCall(T::GRADIENT_LINEAR, x0, y0, x1, y1))) renderer->gradient_linear(x0, y0, x1, y1);
}

void PS_Recording::gradient_radial(double x, double y, double radius) {
  if (record(PostScriptCall(T::GRADIENT_RADIAL, x, y, radius))) renderer->gradient_radial(x, y, radius);
}

void PS_Recording::gradient_color_stop_rgb(double offset, double red, double green, double blue) {
  if (record(PostScriptCall(T::GRADIENT_COLOR_STOP_RGB, offset, red, green, blue))) {
    renderer->gradient_color_stop_rgb(offset, red, green, blue);
  }
}

void PS_Recording::gradient_color_stop_rgba(double offset, double red, double green, double blue, double alpha) {
  if (record(PostScriptCall(T::GRADIENT_COLOR_STOP_RGBA, offset, red, green, blue, alpha))) {
    renderer->gradient_color_stop_rgba(offset, red, green, blue, alpha);
  }
}

void PS_Recording::gradient_reset() {
  if (record(PostScriptCall(T::GRADIENT_RESET))) renderer->gradient_reset();
}

void PS_Recording::gradient_size(double width, double height) {
  if (record(PostScriptCall(T::GRADIENT_SIZE, width, height))) renderer->gradient_size(width, height);
}

void PS_Recording::gradient_boundingbox(double x, double y, double width, double height) {
  if (record(PostScriptCall(T::GRADIENT_BOUNDINGBOX, x, y, width, height))) {
    renderer->gradient_boundingbox(x, y, width, height);
  }
}

void PS_Recording::gradient_finish() {
  if (record(PostScriptCall(T::GRADIENT_FINISH))) renderer->gradient_finish();
}

// ---- the recording ----

void PS_Recording::settolerance(double tolerance) {
  // Takes effect at once and is not recorded, so a replay does not repeat it. Without a measuring
  // renderer it does nothing.
  if (measuring_) measuring_->settolerance(tolerance);
}

// Replays one entry by its type. The call goes to the target and not through this object's own
// methods, so nothing is recorded a second time. A string or dash index outside its table throws
// in entry, and an unknown type fails the check. A new call type needs a case here as well as a
// method that records it.
void PS_Recording::executeOneCall(PS* target, const PostScriptCall& c) const {
  switch (c.type) {
    case T::INITGRAPHICS: target->initgraphics(); break;
    case T::SETANTIALIAS: target->setantialias(static_cast<int32_t>(c.paramA)); break;
    case T::SETLINECAP: target->setlinecap(static_cast<int32_t>(c.paramA)); break;
    case T::SETLINEJOIN: target->setlinejoin(static_cast<int32_t>(c.paramA)); break;
    case T::SETCOLOR: target->setrgbcolor(c.paramA, c.paramB, c.paramC); break;
    // Adding 0.5 before the cut to a whole number rounds to the nearest mode.
    case T::INITMATRIX: target->initmatrix(static_cast<uint32_t>(c.paramA + 0.5), 1, 1); break;
    case T::SETMATRIX: {
      const double m[6] = {c.paramA, c.paramB, c.paramC, c.paramD, c.paramE, c.paramF};
      target->setmatrix(m);
      break;
    }
    case T::TRANSLATE: target->translate(c.paramA, c.paramB); break;
    case T::TRANSLATE_FIT_TO_RASTER: target->translate_fit_to_raster(); break;
    case T::SCALE: target->scale(c.paramA, c.paramB); break;
    case T::ROTATE: target->rotate(c.paramA); break;
    case T::NEWPATH: target->newpath(); break;
    case T::MOVETO: target->moveto(c.paramA, c.paramB); break;
    case T::RMOVETO: target->rmoveto(c.paramA, c.paramB); break;
    case T::LINETO: target->lineto(c.paramA, c.paramB); break;
    case T::RLINETO: target->rlineto(c.paramA, c.paramB); break;
    case T::ARC: target->arc(c.paramA, c.paramB, c.paramC, c.paramD, c.paramE); break;
    case T::ARCN: target->arcn(c.paramA, c.paramB, c.paramC, c.paramD, c.paramE); break;
    case T::CURVETO: target->curveto(c.paramA, c.paramB, c.paramC, c.paramD, c.paramE, c.paramF); break;
    case T::CLOSEPATH: target->closepath(); break;
    case T::ERASEPAGE: target->erasepage(); break;
    case T::STROKE: target->stroke(); break;
    case T::FILL: target->fill(); break;
    case T::EOFILL: target->eofill(); break;
    case T::RECTSTROKE: target->rectstroke(c.paramA, c.paramB, c.paramC, c.paramD); break;
    case T::RECTFILL: target->rectfill(c.paramA, c.paramB, c.paramC, c.paramD); break;
    case T::SETLINEWIDTH: target->setlinewidth(c.paramA); break;
    case T::SETFONT: break;
    case T::SELECTFONT: target->selectfont(entry(strings, c.paramA).c_str(), c.paramB); break;
    case T::SHOW: {
      const std::string& text = entry(strings, c.paramA);
      const size_t index = static_cast<size_t>(c.paramA);
      // The renderer that recorded the text shows it with the extents it measured then.
      if (target == renderer.get() && measuring_ && index < measuresUsed_ && measures_[index].generation != 0) {
        measuring_->showmeasured(text.c_str(), measures_[index].extents, measures_[index].generation);
      } else {
        // Extents measured by one renderer say nothing about another, so a different target gets
        // the plain text, as does a slot that still has generation 0.
        target->show(text.c_str());
      }
      break;
    }
    case T::SHOW_IMAGE: target->show_image(entry(strings, c.paramA).c_str()); break;
    case T::SET_FLASHING: break;
    case T::SHOW_START:
      // The flag comes back from its number slot as 1 or 0, and the size is cut to whole units: a
      // width of 12.7 is replayed as 12.
      target->show_start(entry(strings, c.paramA).c_str(), c.paramB != 0.0 ? 1 : 0,
                         static_cast<double>(static_cast<int32_t>(c.paramC)),
                         static_cast<double>(static_cast<int32_t>(c.paramD)));
      break;
    case T::SHOW_END: target->show_end(); break;
    case T::GRADIENT_LINEAR: target->gradient_linear(c.paramA, c.paramB, c.paramC, c.paramD); break;
    case T::GRADIENT_RADIAL: target->gradient_radial(c.paramA, c.paramB, c.paramC); break;
    case T::GRADIENT_COLOR_STOP_RGB: target->gradient_color_stop_rgb(c.paramA, c.paramB, c.paramC, c.paramD); break;
    case T::GRADIENT_COLOR_STOP_RGBA:
      target->gradient_color_stop_rgba(c.paramA, c.paramB, c.paramC, c.paramD, c.paramE);
      break;
    case T::GRADIENT_RESET: target->gradient_reset(); break;
    case T::GRADIENT_SIZE: target->gradient_size(c.paramA, c.paramB); break;
    case T::GRADIENT_BOUNDINGBOX: target->gradient_boundingbox(c.paramA, c.paramB, c.paramC, c.paramD); break;
    case T::GRADIENT_FINISH: target->gradient_finish(); break;
    case T::SETDASH: target->setdash(entry(dashes, c.paramA), static_cast<int32_t>(c.paramB)); break;
    case T::SETRGBACOLOR: target->setrgbacolor(c.paramA, c.paramB, c.paramC, c.paramD); break;
    default:
      PS_CHECK(false);
  }
}

void PS_Recording::executeAllCalls(PS* target) {
  // In RecordAndExecuteCalls the renderer has drawn the calls already and a replay would paint
  // them twice. The target must not be this object either: while recording it would append to the
  // list being walked.
  PS_CHECK(!stateRecordAndExecuteCalls);
  for (const PostScriptCall& call : calls) executeOneCall(target, call);
}

namespace {
// Calls that neither read nor change the current point or the path.
bool leavesPathAlone(uint32_t type) {
  switch (type) {
    case T::SETANTIALIAS: case T::SETLINECAP: case T::SETLINEJOIN: case T::SETCOLOR: case T::INITMATRIX:
    case T::SETMATRIX: case T::TRANSLATE: case T::SCALE: case T::ROTATE: case T::SETLINEWIDTH: case T::SETFONT:
    case T::SELECTFONT: case T::SET_FLASHING: case T::SETDASH:
      return true;
    // Any other type, such as RMOVETO or another SHOW, may depend on where the text ended, so the
    // look-ahead gives up there.
    default:
      return false;
  }
}

// How far ahead the end point of a passed-over text is looked after.
constexpr size_t kDeadPointLookAhead = 16;
}  // namespace

// Replays the page onto the own renderer but passes over texts whose ink lies outside the clip
// regions, which must have been set before. State calls are always replayed, so the matrix and
// font are those of the text when the renderer is asked about it.
void PS_Recording::executeAllCallsInRegions() {
  PS_CHECK(!stateRecordAndExecuteCalls);
  const size_t n = calls.size();
  for (size_t k = 0; k < n; ++k) {
    const PostScriptCall& call = calls[k];
    // The text's position is known only from a MOVETO directly before it, so just such pairs are
    // candidates. The index is checked as a double before it is cast and used.
    if (measuring_ && call.type == T::MOVETO && k + 1 < n && calls[k + 1].type == T::SHOW && calls[k + 1].paramA >= 0 &&
        calls[k + 1].paramA < static_cast<double>(measuresUsed_)) {
      const size_t index = static_cast<size_t>(calls[k + 1].paramA);
      bool unused = false;  // the text's end point is replaced before it is used
      // With the MOVETO at 10 and the text at 11, this looks at calls 12 to 27. SETCOLOR followed
      // by MOVETO makes the end point unused; an RLINETO first means it is needed. If the window
      // or the list ends without an answer, the text is drawn.
      for (size_t j = k + 2; j < n && j < k + 2 + kDeadPointLookAhead; ++j) {
        if (calls[j].type == T::MOVETO || calls[j].type == T::NEWPATH) {
          unused = true;
          break;
        }
        if (!leavesPathAlone(calls[j].type)) break;
      }
      // A text index outside the string table is not passed over, so that executeOneCall still
      // throws on it.
      if (unused && index < strings.size() && measures_[index].generation != 0) {
        if (measuring_->inkmissesregions(call.paramA, call.paramB, measures_[index].extents,
                                         measures_[index].generation)) {
          // Steps over the SHOW as well; both can go because a later MOVETO or NEWPATH replaces
          // the point they would have left.
          ++k;
          continue;
        }
      }
    }
    executeOneCall(renderer.get(), call);
  }
}

// Replays first up to but not including last: 3 and 7 give the calls 3, 4, 5 and 6. If either
// index lies outside the list, nothing is replayed.
void PS_Recording::executeCalls(PS* target, uint32_t first, uint32_t last) {
  if (first >= calls.size() || last >= calls.size()) return;
  for (uint32_t k = first; k < last; ++k) executeOneCall(target, calls[k]);
}

void PS_Recording::clearRecording() {
  // Clearing a recording that holds no text keeps the texts of the page before.
  if (measuresUsed_ > 0) {
    // The page's measurements become those that measureShownText looks up for the next page. The
    // older array comes back as working space with its old contents.
    measures_.swap(priorMeasures_);
    priorMeasuresUsed_ = measuresUsed_;
    measuresUsed_ = 0;
  }
  // When PS_Clipping::keepAsPrevious calls this, it has already swapped the finished page out, so
  // what is emptied is the page before it. The vectors keep their capacity for the next page.
  calls.clear();
  strings.clear();
  textBoxes.clear();
  perfParts.clear();
  dashes.clear();
  // A part left open must not shift the nesting count of the next page.
  partDepth_ = 0;
  x_ = y_ = 0.0;
}

// Empties the frame as well; redrawChanged calls setUpRendererForPage alone when the pixels
// outside its regions must stay.
void PS_Recording::resetRenderer() {
  renderer->erasepage();
  setUpRendererForPage();
}

void PS_Recording::setUpRendererForPage() {
  // Talks to the renderer directly, so none of this appears in the recording. A path left over
  // from earlier drawing must not run into the new page.
  renderer->newpath();
  const CPSTab* table = host_.GetPSTab();
  const std::string project = host_.GetCurrentProjectName();
  // No current project counts as the home project, and without a table both modes are 0.
  const bool_t home = project.empty() || project == "HOME";
  renderer->initmatrix(table ? static_cast<uint32_t>(table->GetPosition()) : 0,
                       table ? static_cast<uint32_t>(table->GetEffectiveScalingMode()) : 0, home);
  renderer->setcolorindex(18);
  renderer->moveto(0.0, 0.0);
}

// Shortens the call list alone. Strings and boxes stay, so the indices in the remaining entries
// still hold. Less than one call does nothing; more than the list has fails the check.
void PS_Recording::removeLastCalls(int n) {
  if (n < 1) return;
  PS_CHECK(static_cast<size_t>(n) <= calls.size());
  calls.erase(calls.end() - n, calls.end());
}

bool PS_Recording::isStateCall(const PostScriptCall& call) {
  // Relies on the numbering of the types: everything from INITGRAPHICS to ROTATE counts, and the
  // later ones are named singly. A new type numbered at or below ROTATE would become a state call
  // without any change here.
  return call.type <= T::ROTATE || call.type == T::SETLINEWIDTH || call.type == T::SETFONT ||
         call.type == T::SELECTFONT;
}

void PS_Recording::printCalls() const { printCallList(CallList{calls, strings}); }

bool PS_Recording::hitLastTextBox(double x, double y) const {
  if (textBoxes.empty()) return false;
  // The position is in device units like the boxes. It is widened to a square of 3 towards larger
  // x and y, so with a box starting at x 100 a position at x 98 can still hit.
  return boxesOverlap(textBoxes.back(), Box{x, y, x + 3.0, y + 3.0});
}

}  // namespace PostScript
