// Colour, line, gradient, path, paint and matrix operators: numbers from the operand stack go
// to the active back-end, and what the query operators get back is pushed.
#include <cstring>

#include "vemtic_engine/PS.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/psd.h"

namespace {

// A number operand: a Real's float, any other entry's value word as an integer.
double Num(const PsStackEntry& e) {
  // An integer goes through float before it becomes a double, so it gets the precision of a Real:
  // 16777217 arrives as 16777216.
  return e.valtype == IS_REAL ? static_cast<double>(e.v.f) : static_cast<double>(static_cast<float>(e.v.i));
}

// Tag and value change together, and the double is narrowed to float, so a pushed result is less
// precise than what the back-end gave.
void SetReal(PsStackEntry& e, double v) {
  e.valtype = IS_REAL;
  e.v.f = static_cast<float>(v);
}

// Maps the two entries through the back-end; they become the Reals it gives.
void MapPoint(PS* backend, void (PS::*map)(double, double, double*, double*), PsStackEntry& xe, PsStackEntry& ye) {
  // The results land in locals first, and both operands are read before either entry is
  // overwritten. An output that the back-end leaves alone becomes 0.0.
  double x = 0.0, y = 0.0;
  (backend->*map)(Num(xe), Num(ye), &x, &y);
  SetReal(xe, x);
  SetReal(ye, y);
}

// Line caps and joins the back-ends know: 0, 2, and 1 for every other value.
int32_t CapOrJoin(int32_t n) { return n == 0 || n == 2 ? n : 1; }

}  // namespace

// Pops `count` numbers and hands them, deepest first, to the back-end call.
#define PSD_NUMBERS(count)                                                   \
  PS* backend = container_ ? container_->GetActiveBackend() : nullptr;     \
  if (!backend) return PS_ERR_NO_BACKEND;                                      \
  double a[count];                                                         \
  for (int k = 0; k < (count); ++k) a[k] = Num(stk[stkpnt - (count) + k]); \
  stkpnt -= (count)

// A macro because it declares `backend` in the handler and returns from it. Handlers put it ahead
// of any stack change, so without a back-end the operands stay where they were. Past it,
// container_ is known to be non-null.
#define PSD_BACKEND                                                    \
  PS* backend = container_ ? container_->GetActiveBackend() : nullptr; \
  if (!backend) return PS_ERR_NO_BACKEND

// Handlers that only pass numbers on, and those that only call the back-end.
#define PSD_DRAW(op, count, call)                   \
  errorcode_t PsByteCodeInterpreter::psd_##op() { \
    PSD_NUMBERS(count);                             \
    backend->call;                                  \
    return 0;                                       \
  }
// The one name forms both the handler and the PS method it calls, so this fits only operators
// whose back-end method is spelled the same and takes no arguments.
#define PSD_PLAIN(op)                               \
  errorcode_t PsByteCodeInterpreter::psd_##op() { \
    PSD_BACKEND;                                    \
    backend->op();                                  \
    return 0;                                       \
  }

// With 0.2 0.4 0.6 on the stack and 0.6 on top, a[0] is 0.2 and the call is setrgbcolor(0.2, 0.4,
// 0.6). The three entries are already popped when the back-end runs.
PSD_DRAW(setrgbcolor, 3, setrgbcolor(a[0], a[1], a[2]))
PSD_DRAW(moveto, 2, moveto(a[0], a[1]))
PSD_DRAW(rmoveto, 2, rmoveto(a[0], a[1]))
PSD_DRAW(lineto, 2, lineto(a[0], a[1]))
PSD_DRAW(rlineto, 2, rlineto(a[0], a[1]))
PSD_DRAW(curveto, 6, curveto(a[0], a[1], a[2], a[3], a[4], a[5]))
PSD_DRAW(arc, 5, arc(a[0], a[1], a[2], a[3], a[4]))
PSD_DRAW(arcn, 5, arcn(a[0], a[1], a[2], a[3], a[4]))
PSD_DRAW(rectstroke, 4, rectstroke(a[0], a[1], a[2], a[3]))
PSD_DRAW(rectfill, 4, rectfill(a[0], a[1], a[2], a[3]))
PSD_DRAW(translate, 2, translate(a[0], a[1]))
PSD_DRAW(rotate, 1, rotate(a[0]))
PSD_DRAW(gradient_linear, 4, gradient_linear(a[0], a[1], a[2], a[3]))
PSD_DRAW(gradient_radial, 3, gradient_radial(a[0], a[1], a[2]))
PSD_DRAW(gradient_size, 2, gradient_size(a[0], a[1]))
PSD_DRAW(gradient_boundingbox, 4, gradient_boundingbox(a[0], a[1], a[2], a[3]))
PSD_DRAW(gradient_color_stop_rgb, 4, gradient_color_stop_rgb(a[0], a[1], a[2], a[3]))
PSD_DRAW(gradient_color_stop_rgba, 5, gradient_color_stop_rgba(a[0], a[1], a[2], a[3], a[4]))

PSD_PLAIN(newpath)
PSD_PLAIN(closepath)
PSD_PLAIN(stroke)
PSD_PLAIN(fill)
PSD_PLAIN(eofill)
PSD_PLAIN(gradient_finish)

// SHOWPAGE, EOCLIP, INITCLIP, GRADIENTSET, IDENTMATRIX1, IDENTMATRIX0 and CONCAT: accepted
// and ignored.
errorcode_t PsByteCodeInterpreter::psd_ignored() { return 0; }

// The two operands are dropped unread, which keeps the stack balanced and works without a
// back-end.
errorcode_t PsByteCodeInterpreter::psd_setcharwidth() {
  stkpnt -= 2;
  return 0;
}

// stkpnt is the index of the next free entry, so x goes in first and y ends on top, the order in
// which moveto takes them back.
errorcode_t PsByteCodeInterpreter::psd_currentpoint() {
  PSD_BACKEND;
  double x = 0.0, y = 0.0;
  backend->currentpoint(&x, &y);
  SetReal(stk[stkpnt], x);
  SetReal(stk[stkpnt + 1], y);
  stkpnt += 2;
  return 0;
}

// Blue ends on top, so the three Reals can go straight back to setrgbcolor.
errorcode_t PsByteCodeInterpreter::psd_currentrgbcolor() {
  PSD_BACKEND;
  double r = 0.0, g = 0.0, b = 0.0;
  backend->currentrgbcolor(&r, &g, &b);
  SetReal(stk[stkpnt], r);
  SetReal(stk[stkpnt + 1], g);
  SetReal(stk[stkpnt + 2], b);
  stkpnt += 3;
  return 0;
}

// The colour travels as one packed word in a single entry, and psd_setcolor takes the same word
// back without the float rounding of the three-component form.
errorcode_t PsByteCodeInterpreter::psd_currentcolor() {
  PSD_BACKEND;
  PsStackEntry& e = stk[stkpnt++];
  e.valtype = IS_NUM;
  e.v.w = backend->currentcolor(nullptr);
  return 0;
}

// The raw value word is passed on whatever the entry's type tag says; no number conversion takes
// place.
errorcode_t PsByteCodeInterpreter::psd_setcolor() {
  PSD_BACKEND;
  backend->setcolor(stk[--stkpnt].v.w);
  return 0;
}

// Takes no operand: the colour is fixed at full red and blue without green.
errorcode_t PsByteCodeInterpreter::psd_setselcolor() {
  PSD_BACKEND;
  backend->setrgbcolor(1.0, 0.0, 1.0);
  return 0;
}

// Only the exact value 1 turns flashing on; 0, 2 or anything else is passed as 0.
errorcode_t PsByteCodeInterpreter::psd_setflash() {
  PSD_BACKEND;
  backend->setflash(stk[--stkpnt].v.w == 1 ? 1 : 0);
  return 0;
}

// Needs no back-end, and without a container it pushes false instead of reporting an error.
errorcode_t PsByteCodeInterpreter::psd_getflashstate() {
  PsStackEntry& e = stk[stkpnt++];
  e.valtype = IS_BOOL;
  e.v.w = container_ && container_->GetFlashPhase() ? 1 : 0;
  return 0;
}

// CapOrJoin limits what reaches the back-end, so an operand of 7 is set as 1.
errorcode_t PsByteCodeInterpreter::psd_setlinecap() {
  PSD_BACKEND;
  backend->setlinecap(CapOrJoin(stk[--stkpnt].v.i));
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_setlinejoin() {
  PSD_BACKEND;
  backend->setlinejoin(CapOrJoin(stk[--stkpnt].v.i));
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_currentlinecap() {
  PSD_BACKEND;
  PsStackEntry& e = stk[stkpnt++];
  e.valtype = IS_NUM;
  e.v.i = backend->currentlinecap();
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_currentlinewidth() {
  PSD_BACKEND;
  double w = 0.0;
  backend->currentlinewidth(&w);
  SetReal(stk[stkpnt++], w);
  return 0;
}

// The answer replaces the x entry and the y entry is dropped. Both coordinates must be read before
// x is retagged, because Num chooses the conversion by the tag.
errorcode_t PsByteCodeInterpreter::psd_ineofill() {
  PSD_BACKEND;
  PsStackEntry& x = stk[stkpnt - 2];
  bool_t inside = backend->ineofill(Num(x), Num(stk[stkpnt - 1]));
  x.valtype = IS_BOOL;
  x.v.w = inside ? 1 : 0;
  --stkpnt;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_erasepage() {
  PSD_BACKEND;
  ++erasepage_count_;
  backend->erasepage();
  // Variable changes that arrived by name are applied between frames.
  if (container_->GetExternalVariableInterface()) {
    // The hold is taken before the table pointer is fetched and lasts to the end of this block, so
    // the changes are applied while it is in force.
    PsVariableTableHold hold(container_, -1);
    if (CPSVars* vars = container_->GetRuntimeVariables()) vars->ApplyNamedChanges();
  }
  return 0;
}

// The back-end is handed only the coefficient array; psd_currentmatrix also fills the line width
// fields of the record.
errorcode_t PsByteCodeInterpreter::psd_matrix() {
  PSD_BACKEND;
  PsStackEntry& e = stk[stkpnt++];
  e.valtype = IS_MATRIX;
  backend->defaultmatrix(e.v.matrix.m);
  return 0;
}

// Overwrites the top entry in place, so the stack depth does not change.
errorcode_t PsByteCodeInterpreter::psd_currentmatrix() {
  PSD_BACKEND;
  PsStackEntry& e = stk[stkpnt - 1];
  // A non-Matrix entry is made one rather than read as a record it does not hold.
  e.valtype = IS_MATRIX;
  PsMatrixRecord& record = e.v.matrix;
  backend->currentmatrix(record.m);
  // With non-scaling lines the interpreter's own width is the one to save; otherwise the back-end
  // holds the current width and is asked for it.
  if (non_scaling_) {
    record.line_width = line_width_;
    record.non_scaling = non_scaling_;
  } else {
    backend->currentlinewidth(&record.line_width);
    record.non_scaling = 0;
  }
  record.line_width_scale = line_width_scale_;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_dtransform() {
  PSD_BACKEND;
  MapPoint(backend, &PS::dtransform, stk[stkpnt - 2], stk[stkpnt - 1]);
  return 0;
}

// A Matrix on top selects the form that computes with that operand and needs no back-end;
// otherwise the back-end maps the point.
errorcode_t PsByteCodeInterpreter::psd_transform() {
  if (stk[stkpnt - 1].valtype == IS_MATRIX) {
    // The matrix form reaches one entry deeper than the plain form, so the depth is checked before
    // that entry is touched.
    if (!HasEntries(3)) return PS_ERR_STACK_UNDER;
    const double* m = stk[stkpnt - 1].v.matrix.m;
    PsStackEntry& xe = stk[stkpnt - 3];
    PsStackEntry& ye = stk[stkpnt - 2];
    // Both coordinates are copied first because the new x overwrites the old one, which the y
    // formula still needs.
    const double x = Num(xe), y = Num(ye);
    // For the matrix 2 0 0 3 10 20 and the point (4, 5), x is 2*4 + 0*5 + 10 = 18 and y is 0*4 +
    // 3*5 + 20 = 35.
    SetReal(xe, m[0] * x + m[2] * y + m[4]);
    SetReal(ye, m[1] * x + m[3] * y + m[5]);
    // Dropping the matrix leaves the mapped y on top with x below it, the same layout as the
    // back-end form.
    --stkpnt;
    return 0;
  }
  PSD_BACKEND;
  MapPoint(backend, &PS::transform, stk[stkpnt - 2], stk[stkpnt - 1]);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_itransform() {
  if (stk[stkpnt - 1].valtype == IS_MATRIX) {
    if (!HasEntries(3)) return PS_ERR_STACK_UNDER;
    const double* m = stk[stkpnt - 1].v.matrix.m;
    PsStackEntry& xe = stk[stkpnt - 3];
    PsStackEntry& ye = stk[stkpnt - 2];
    // The translation was added last in psd_transform, so it is taken off first.
    const double dx = Num(xe) - m[4], dy = Num(ye) - m[5];
    // Undoing that example, (18, 35) gives dx = 8, dy = 15 and a determinant of 6, so x is 3*8/6 =
    // 4 and y is 2*15/6 = 5.
    const double det = m[0] * m[3] - m[1] * m[2];
    SetReal(xe, (m[3] * dx - m[2] * dy) / det);
    SetReal(ye, (m[0] * dy - m[1] * dx) / det);
    --stkpnt;
    return 0;
  }
  PSD_BACKEND;
  MapPoint(backend, &PS::itransform, stk[stkpnt - 2], stk[stkpnt - 1]);
  return 0;
}

// The coordinates come from the code words after the opcode, so the operand stack is neither read
// nor changed.
errorcode_t PsByteCodeInterpreter::psd_curveto_optimised() {
  PSD_BACKEND;
  CPSTab* table = container_->GetTable();
  // The compiler stores the six numbers as x1, y2, y1, x3, x2, y3.
  double w[6];
  // The cast keeps the sign, so the word 0xFFFFFFFF is the coordinate -1. Without a table all six
  // are 0.
  for (int k = 0; k < 6; ++k) w[k] = table ? static_cast<int32_t>(table->GetWord(pc + 1 + k)) : 0;
  // The indices undo the stored order: the words 10 40 20 50 30 60 become curveto(10, 20, 30, 40,
  // 50, 60).
  backend->curveto(w[0], w[2], w[4], w[1], w[3], w[5]);
  // Leaves pc on the last operand, since the run loop itself steps past one more word: an opcode
  // at 100 has operands 101 to 106, and the next word run is 107.
  pc += 6;
  return 0;
}

#undef PSD_NUMBERS
#undef PSD_BACKEND
#undef PSD_DRAW
#undef PSD_PLAIN
