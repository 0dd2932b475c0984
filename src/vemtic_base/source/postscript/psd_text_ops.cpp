// The interpreter's own part of the graphics state: line widths held constant on the screen while
// a drawing is scaled, the page's initial matrix, the typesetting mode, text output with the
// project's byte-code fonts or the back-end's, and the text metrics pages use to place texts.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display_std_lib/logging.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_numeric.h"
#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_codes.h"
#include "vemtic_engine/psd_sys_names.h"

namespace {

// Character codes whose glyph records carry the font's height and its line distance.
constexpr char kHeightGlyph[] = "\x0b";
constexpr char kLineGlyph[] = "\x0a";

// A number operand: a Real as it is, any other entry's value word as an integer.
float NumberOf(const PsStackEntry& e) { return e.valtype == IS_REAL ? e.v.f : static_cast<float>(e.v.i); }

// The text of an entry, never beyond its field: a damaged entry may lack its terminator.
void CopyEntryText(char* dest, const PsStackEntry& e) {
  const size_t n = strnlen(e.v.s, PS_STACK_TEXT_SIZE - 1);
  std::memcpy(dest, e.v.s, n);
  dest[n] = '\0';
}

void SetReal(PsStackEntry& e, double v) {
  e.valtype = IS_REAL;
  e.v.f = static_cast<float>(v);
}

}  // namespace

PS* PsByteCodeInterpreter::ActiveBackend() const { return container_ ? container_->GetActiveBackend() : nullptr; }

// The width to hand to the back-end. A width held on the screen is divided by the scale gathered
// so far: width 2 under scale 4 gives 0.5, which the scaling brings back to 2. Either flag is
// enough: the width itself was set as non-scaling, or the last scale asked for it.
double PsByteCodeInterpreter::EffectiveLineWidth() const {
  if (double_is_zero(line_width_)) return 0.0;
  if (!non_scaling_ && !scale_non_scaling_) return line_width_;
  // A drawing scaled to nothing has no screen width to keep; the width stays as set then
  // instead of becoming infinite.
  if (double_is_zero(line_width_scale_)) return std::fabs(line_width_);
  return std::fabs(line_width_ / line_width_scale_);
}

// ---- line width and matrix ----

errorcode_t PsByteCodeInterpreter::SetLineWidthFromStack(uint32_t nonScaling) {
  // A number must be on the stack; the depth is not tested here. The mode is stored before the
  // width is sent, because EffectiveLineWidth reads both.
  line_width_ = NumberOf(stk[stkpnt - 1]);
  --stkpnt;
  non_scaling_ = nonScaling;
  if (PS* backend = ActiveBackend()) backend->setlinewidth(EffectiveLineWidth());
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_setlinewidth() { return SetLineWidthFromStack(0); }

errorcode_t PsByteCodeInterpreter::psd_setlinewidth_nlw() { return SetLineWidthFromStack(1); }

errorcode_t PsByteCodeInterpreter::ScaleFromStack(bool keepScreenWidth) {
  const double sx = NumberOf(stk[stkpnt - 2]);
  const double sy = NumberOf(stk[stkpnt - 1]);
  stkpnt -= 2;
  PS* backend = ActiveBackend();
  if (backend) backend->scale(sx, sy);
  // Gathers the mean of the absolute factors over successive scales. Starting at 1, a scale of 2
  // and 4 gives 3, and a following 0.5 and 0.5 gives 1.5. It is kept up to date even without a
  // back-end.
  line_width_scale_ = (std::fabs(sx) + std::fabs(sy)) * line_width_scale_ * 0.5;
  scale_non_scaling_ = keepScreenWidth ? 1 : 0;
  if (!backend) return 0;
  // The flag and the gathered scale must both be new here, since EffectiveLineWidth uses them. A
  // plain scale leaves the back-end's width alone, except that a zero width is sent again.
  if (keepScreenWidth) {
    backend->setlinewidth(EffectiveLineWidth());
  } else if (double_is_zero(line_width_)) {
    backend->setlinewidth(0.0);
  }
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_scale() { return ScaleFromStack(false); }

errorcode_t PsByteCodeInterpreter::psd_scale_nlw() { return ScaleFromStack(true); }

errorcode_t PsByteCodeInterpreter::SetMatrixFromStack(bool withLineWidth) {
  const PsStackEntry& e = stk[stkpnt - 1];
  // Only a Matrix entry holds six numbers; any other entry would hand the back-end whatever
  // bytes its field happens to hold.
  if (e.valtype != IS_MATRIX) return PS_ERR_WRONG_TYPE;
  // The record is copied out before the pop, so the rest does not depend on the stack slot. The
  // wrong-type return above leaves the entry on the stack.
  const PsMatrixRecord record = e.v.matrix;
  --stkpnt;
  PS* backend = ActiveBackend();
  if (backend) backend->setmatrix(record.m);
  line_width_scale_ = record.line_width_scale;
  if (withLineWidth) {
    line_width_ = record.line_width;
    non_scaling_ = record.non_scaling;
    if (backend) backend->setlinewidth(EffectiveLineWidth());
    // Cleared after the width has been sent, so a non-scaling scale still in force takes part in
    // the width worked out just above.
    scale_non_scaling_ = 0;
  }
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_setmatrix() { return SetMatrixFromStack(false); }

errorcode_t PsByteCodeInterpreter::psd_setmatrix_nlw() { return SetMatrixFromStack(true); }

errorcode_t PsByteCodeInterpreter::psd_initmatrix() {
  PS* backend = ActiveBackend();
  if (!backend) return PS_ERR_NO_BACKEND;
  // The product's display centres and fits every project; only a host that places pages
  // itself gets the project's own placement.
  const auto* host = dynamic_cast<const VemticRuntimeContainer*>(container_);
  if (host && host->GetRuntimeOption() == 0) {
    backend->initmatrix(1, 2, 1);
    return 0;
  }
  // A back-end was found, so container_ is not null here. Without a table, position 1 and scaling
  // mode 1 are used.
  const CPSTab* table = container_->GetTable();
  const uint32_t position = table ? static_cast<uint32_t>(table->GetPosition()) : 1;
  const uint32_t scaling = table ? static_cast<uint32_t>(table->GetEffectiveScalingMode()) : 1;
  backend->initmatrix(position, scaling, psd_is_home_project() ? 1 : 0);
  return 0;
}

// ---- typesetting mode ----

bool PsByteCodeInterpreter::IsFreetypeAvailable() const {
  // A legacy back-end rules the mode out at once, but a missing back-end does not: then the font
  // file alone decides. The file counts as available when it can be opened for reading; its
  // contents are not looked at.
  PS* backend = ActiveBackend();
  if (backend && backend->isLegacyGraphic()) return false;
  if (!container_) return false;
  const std::string file = container_->GetFontFile();
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Tells whether a mode's means are there: compiled fonts in the project's table for 0, the font
// file for 1, a back-end that is not legacy for 2. Mode 4 needs nothing, and numbers without a
// case, such as 3, are refused.
bool PsByteCodeInterpreter::IsTypesetAvailable(uint32_t mode) const {
  switch (mode) {
    case 0: {
      const CPSTab* table = container_ ? container_->GetTable() : nullptr;
      return table && table->IsFontCompiled(-1) != 0;
    }
    case 1:
      return IsFreetypeAvailable();
    case 2: {
      PS* backend = ActiveBackend();
      return backend && !backend->isLegacyGraphic();
    }
    case 4:
      return true;
    default:
      return false;
  }
}

errorcode_t PsByteCodeInterpreter::SetTypesetMode(uint32_t mode) {
  // A refused mode leaves the current one in force.
  if (!IsTypesetAvailable(mode)) return kFontNone;
  typesetting_mode_ = static_cast<int32_t>(mode);
  return 0;
}

// Picks the first usable mode in the order 1, 2, 0. For 1 and 2 a font of size 10 is selected at
// once, and its result becomes the method's. When none of the three is usable, the mode keeps its
// value and 0 is returned.
errorcode_t PsByteCodeInterpreter::InitTypesetMode() {
  int32_t mode = -1;
  if (IsTypesetAvailable(1)) {
    mode = 1;
  } else if (IsTypesetAvailable(2)) {
    mode = 2;
  }
  if (mode >= 0) {
    typesetting_mode_ = mode;
    PS* backend = ActiveBackend();
    return backend ? static_cast<errorcode_t>(backend->selectfont("", 10.0)) : 0;
  }
  if (IsTypesetAvailable(0)) typesetting_mode_ = 0;
  return 0;
}

bool_t PsByteCodeInterpreter::psd_using_external_fonts() const {
  return typesetting_mode_ == 1 || typesetting_mode_ == 2 ? 1 : 0;
}

// True also means that ActiveBackend() is not null; the metrics methods and psd_selectfont rely on
// this when they use the pointer without a test of their own.
bool PsByteCodeInterpreter::BackendSetsText() const {
  if (!psd_using_external_fonts()) return false;
  // The legacy graphic has no font machinery to measure with; the project's fonts answer then.
  PS* backend = ActiveBackend();
  return backend && !backend->isLegacyGraphic();
}

errorcode_t PsByteCodeInterpreter::psd_typeset_set_postscript() { return SetTypesetMode(0); }

errorcode_t PsByteCodeInterpreter::psd_typeset_set_cairo() { return SetTypesetMode(2); }

errorcode_t PsByteCodeInterpreter::psd_typeset_set_freetype() { return SetTypesetMode(1); }

// ---- text output ----

void PsByteCodeInterpreter::MeasureText(const char* text, double* width, double* height) {
  double w = 0.0;
  double h = 0.0;
  CPSTab* table = container_ ? container_->GetTable() : nullptr;
  if (table && text) {
    const char* p = text;
    while (*p) {
      double glyphWidth = 0.0, scale = 1.0;
      // GetGlyph moves p past what it has read; the loop ends through this.
      table->GetGlyph(&p, &glyphWidth, nullptr, nullptr, nullptr, nullptr, &scale, nullptr);
      w += glyphWidth * scale;
    }
    h = GlyphHeight(kHeightGlyph);
  }
  if (width) *width = w;
  if (height) *height = h;
}

// Slot 0 holds the state from before the text, slot 1 the one moved to the text's start and scaled
// to the font. FinishText goes back to slot 0, and each glyph starts from the matrix in slot 1.
void PsByteCodeInterpreter::SaveGraphicsState(int which) {
  PS* backend = ActiveBackend();
  if (!backend) return;
  backend->currentmatrix(saved_states_[which].matrix);
  backend->currentlinewidth(&saved_states_[which].line_width);
}

void PsByteCodeInterpreter::RestoreMatrix(int which) {
  if (PS* backend = ActiveBackend()) backend->setmatrix(saved_states_[which].matrix);
}

void PsByteCodeInterpreter::EndText() {
  // The value -1 means that no text is in progress, so the next psd_show takes a new text from the
  // stack.
  text_marker_ = -1;
  text_x_offset_ = 0.0;
  glyph_advance_ = 0.0;
  std::memset(text_buffer_, 0, sizeof text_buffer_);
  text_pointer_ = text_buffer_;
  PS* backend = ActiveBackend();
  if (backend && !backend->isLegacyGraphic()) {
    backend->show_end();
    backend->setantialias(saved_antialias_);
  }
}

void PsByteCodeInterpreter::FinishText() {
  PS* backend = ActiveBackend();
  // Must come first: EndText clears the advance, and the move has to be made under the last
  // glyph's matrix, where the advance is measured. The page then finds its current point at the
  // end of the text.
  if (backend) backend->moveto(glyph_advance_, 0.0);
  EndText();
  if (backend) {
    backend->setmatrix(saved_states_[0].matrix);
    backend->setlinewidth(saved_states_[0].line_width);
  }
}

// Takes the text off the stack and prepares the back-end for drawing it glyph by glyph. An empty
// text returns 0 with the marker still -1, which psd_show takes as finished.
errorcode_t PsByteCodeInterpreter::BeginText() {
  CopyEntryText(text_buffer_, stk[stkpnt - 1]);
  text_pointer_ = text_buffer_;
  --stkpnt;
  if (text_buffer_[0] == '\0') return 0;
  CPSTab* table = container_ ? container_->GetTable() : nullptr;
  PS* backend = ActiveBackend();
  if (!table || table->GetFontCount() == 0 || !backend) {
    EndText();
    return kErrNoFont;
  }
  if (!backend->isLegacyGraphic()) {
    // Read before the change below, so that EndText can put the page's own setting back.
    saved_antialias_ = backend->currentantialias();
    PSFontEntry* font = nullptr;
    int flags = 0, kind = 4;
    table->GetCurrentFont(&font, &flags, &kind);
    backend->setantialias(kind == 7 ? 5 : 1);
    double width = 0.0, height = 0.0;
    // show_start takes the extent of the whole text, so it is measured before the first glyph is
    // drawn.
    MeasureText(text_buffer_, &width, &height);
    backend->show_start(text_buffer_, kind != 7 ? 1 : 0, width, height);
  }
  // Saved before the width is set to zero, so that FinishText can give the back-end its former
  // line width.
  SaveGraphicsState(0);
  // Glyph outlines are filled, never stroked with a width of their own.
  line_width_ = 0.0;
  non_scaling_ = 1;
  backend->setlinewidth(EffectiveLineWidth());
  // The origin moves to the current point before the font scale is applied. The other way round
  // the offset would be scaled as well: 100 under a scale of 0.5 would move by 50.
  double x = 0.0, y = 0.0;
  backend->currentpoint(&x, &y);
  backend->translate(x, y);
  const double s = table->GetFontScale();
  backend->scale(s, s);
  backend->translate_fit_to_raster();
  SaveGraphicsState(1);
  // From here on psd_show goes on with this text instead of reading the stack.
  text_marker_ = 0;
  return 0;
}

// With the project's fonts one call handles one character: it finds the glyph's procedure, sets
// the matrix and jumps into the byte-code. The same word is run again after each glyph until the
// text is used up, and that last call restores the page's state. The marker tells a first call
// from a later one.
errorcode_t PsByteCodeInterpreter::psd_show() {
  PS* backend = ActiveBackend();
  if (text_marker_ == -1) {
    if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
    if (psd_using_external_fonts() && backend) {
      // The back-end sets the whole text itself.
      CopyEntryText(text_buffer_, stk[stkpnt - 1]);
      --stkpnt;
      backend->show(text_buffer_);
      return 0;
    }
    const errorcode_t rc = BeginText();
    if (rc != 0 || text_marker_ == -1) return rc;
  }
  CPSTab* table = container_ ? container_->GetTable() : nullptr;
  if (!table || !backend || !text_pointer_ || *text_pointer_ == '\0') {
    FinishText();
    return 0;
  }
  double advance = 0.0;
  const char* next = text_pointer_;
  // The glyph is the word index of its procedure in the table's code, and next is moved past the
  // character read.
  const int32_t glyph = table->GetGlyph(&next, &advance, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  text_pointer_ += next - text_pointer_;
  if (!table->IsFontCompiled(-1)) {
    FinishText();
    return 0;
  }
  // Tested before the call stack is written. This exit, like the others after a text has begun,
  // goes through FinishText, so the page does not keep the glyph's matrix or the zero line width.
  if (call_depth_ > PS_CALL_DEPTH - 1) {
    FinishText();
    return PS_ERR_CALL_DEPTH;
  }
  // A damaged font table must not send the run outside the code.
  if (glyph < 0 || glyph >= table->GetWordCount()) {
    FinishText();
    return PS_ERR_RANGE;
  }
  // The glyph procedure's RETURN brings the run back to this SHOW word for the next character.
  call_stack_[call_depth_] = {pc - 1, glyph};
  ++call_depth_;
  // One less than the target, like the return address above, because the run moves on by one word
  // before it reads the next.
  pc = glyph - 1;
  RestoreMatrix(1);
  backend->moveto(0.0, 0.0);
  // The matrix from slot 1 starts again at the beginning of the text, so the offset must be the
  // sum of all earlier advances. With advances 5 and 7 the third glyph is drawn at 12.
  text_x_offset_ += glyph_advance_;
  backend->translate(text_x_offset_, 0.0);
  // Stored after the offset has taken in the previous advance; set earlier, it would shift this
  // glyph by its own width.
  glyph_advance_ = advance;
  backend->translate_fit_to_raster();
  ++text_marker_;
  return 0;
}

// ---- font selection and text metrics ----

errorcode_t PsByteCodeInterpreter::psd_selectfont() {
  const int32_t id = stk[stkpnt - 2].v.i;
  // Kept whichever side sets the text, since psd_strh and psd_strhl derive their answers from it
  // when the back-end does.
  font_size_ = NumberOf(stk[stkpnt - 1]);
  stkpnt -= 2;
  if (BackendSetsText()) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", static_cast<int>(id));
    return ActiveBackend()->selectfont(name, font_size_) != 0 ? PS_CAIRO_ERR_FONT_FILE : 0;
  }
  CPSTab* table = container_ ? container_->GetTable() : nullptr;
  if (!table) return PS_CAIRO_ERR_FONT_FILE;
  PSFontEntry* font = nullptr;
  int style = 0, weight = 4;
  table->DecodeFontId(id, &font, &style, &weight);
  // An id for which the table has no font falls back to kind 4.
  const int kind = font ? font->kind : 4;
  return table->SelectFont(kind, font_size_) != 0 ? PS_CAIRO_ERR_FONT_FILE : 0;
}

// Measures the text on top of the stack and leaves the entry there for the caller to overwrite.
// With the project's fonts both results are sums over the characters; with the back-end only the
// width is asked for and the height stays 0. An empty text gives 0 for both.
void PsByteCodeInterpreter::TopTextExtent(double* width, double* height) {
  char text[PS_STACK_TEXT_SIZE];
  CopyEntryText(text, stk[stkpnt - 1]);
  double w = 0.0, h = 0.0;
  if (text[0] != '\0') {
    if (BackendSetsText()) {
      ActiveBackend()->stringwidth(text, &w, nullptr);
    } else if (CPSTab* table = container_ ? container_->GetTable() : nullptr) {
      const char* p = text;
      while (*p) {
        double gw = 0.0, gh = 0.0, scale = 1.0;
        table->GetGlyph(&p, &gw, &gh, nullptr, nullptr, nullptr, &scale, nullptr);
        w += scale * gw;
        h += scale * gh;
      }
    }
  }
  *width = w;
  *height = h;
}

// Reads a single record, so the text passed should hold one character. The height is returned with
// the record's scale applied.
double PsByteCodeInterpreter::GlyphHeight(const char* glyph) {
  CPSTab* table = container_ ? container_->GetTable() : nullptr;
  if (!table) return 0.0;
  const char* p = glyph;
  double height = 0.0, scale = 1.0;
  table->GetGlyph(&p, nullptr, &height, nullptr, nullptr, nullptr, &scale, nullptr);
  return scale * height;
}

errorcode_t PsByteCodeInterpreter::psd_strw() {
  double w = 0.0, h = 0.0;
  TopTextExtent(&w, &h);
  SetReal(stk[stkpnt - 1], w);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_stringwidth() {
  double w = 0.0, h = 0.0;
  TopTextExtent(&w, &h);
  // The width takes the text's place and the height goes above it, so the stack grows by one entry
  // and needs room for it.
  SetReal(stk[stkpnt - 1], w);
  SetReal(stk[stkpnt], h);
  ++stkpnt;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_strwh() {
  double w = 0.0, h = 0.0;
  TopTextExtent(&w, &h);
  // This height belongs to the font, not to the text: "a" and "Ag" give the same value.
  double fontHeight = 0.0;
  if (BackendSetsText()) {
    double unused = 0.0;
    ActiveBackend()->stringwidth(kHeightGlyph, &unused, &fontHeight);
  } else {
    fontHeight = GlyphHeight(kHeightGlyph);
  }
  SetReal(stk[stkpnt - 1], w);
  SetReal(stk[stkpnt], fontHeight);
  ++stkpnt;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_strh() {
  SetReal(stk[stkpnt], BackendSetsText() ? font_size_ : GlyphHeight(kHeightGlyph));
  ++stkpnt;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_strhl() {
  // With the back-end the line distance is taken from the font size: size 10 gives -17.5. It is
  // negative because y points up on the page, so adding it to y leads to the line below.
  SetReal(stk[stkpnt], BackendSetsText() ? -1.75 * font_size_ : GlyphHeight(kLineGlyph));
  ++stkpnt;
  return 0;
}
