/*
 * Calls the graphics operator handlers directly, without the run loop, and checks what they take
 * from the operand stack, what they hand to the active back-end and what they push. CallRecorder
 * plays the back-end: drawing calls become lines of text, while its query and transform methods
 * answer with fixed, easily told apart numbers. GraphicsFixture makes it the container's active
 * back-end. A typical test loads operands, calls one handler and compares the recorded calls and
 * the remaining stack. The optimised curve instead takes its numbers from the code words after pc,
 * and the last test runs with no back-end.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "psd_ops_fixture.h"
#include "vemtic_engine/PSTab.h"

namespace {

using O = Operand;
using P = PsByteCodeInterpreter;

// Writes every drawing call it gets as text, e.g. "moveto 10 20".
class CallRecorder : public PS_Without_Backend {
 public:
  explicit CallRecorder(RuntimeContainer& c) : PS_Without_Backend(c) {}
  // Grows for as long as the recorder lives, so a comparison with one expected call needs a new
  // fixture.
  std::vector<std::string> calls;

  // The stream's default format drops trailing zeros, so 10.0 is written as "10" and 10.5 as
  // "10.5". Integer and real operands of the same value therefore give the same text.
  void Note(const char* name, std::initializer_list<double> args) {
    std::ostringstream text;
    text << name;
    for (double a : args) text << ' ' << a;
    calls.push_back(text.str());
  }
  // Also passed on to the base class, so that currentcolor() answers with the colour set last; the
  // colour round trip in MatricesAndColours depends on it.
  void setrgbcolor(double r, double g, double b) override {
    Note("setrgbcolor", {r, g, b});
    PS_Without_Backend::setrgbcolor(r, g, b);
  }
  void moveto(double x, double y) override { Note("moveto", {x, y}); }
  void rmoveto(double x, double y) override { Note("rmoveto", {x, y}); }
  void lineto(double x, double y) override { Note("lineto", {x, y}); }
  void rlineto(double x, double y) override { Note("rlineto", {x, y}); }
  void curveto(double a, double b, double c, double d, double e, double f) override {
    Note("curveto", {a, b, c, d, e, f});
  }
  void arc(double a, double b, double c, double d, double e) override { Note("arc", {a, b, c, d, e}); }
  void arcn(double a, double b, double c, double d, double e) override { Note("arcn", {a, b, c, d, e}); }
  void rectstroke(double a, double b, double c, double d) override { Note("rectstroke", {a, b, c, d}); }
  void rectfill(double a, double b, double c, double d) override { Note("rectfill", {a, b, c, d}); }
  void translate(double x, double y) override { Note("translate", {x, y}); }
  void rotate(double a) override { Note("rotate", {a}); }
  void gradient_linear(double a, double b, double c, double d) override { Note("gradient_linear", {a, b, c, d}); }
  void gradient_radial(double a, double b, double c) override { Note("gradient_radial", {a, b, c}); }
  void gradient_size(double a, double b) override { Note("gradient_size", {a, b}); }
  void gradient_boundingbox(double a, double b, double c, double d) override {
    Note("gradient_boundingbox", {a, b, c, d});
  }
  void gradient_color_stop_rgb(double a, double b, double c, double d) override {
    Note("gradient_color_stop_rgb", {a, b, c, d});
  }
  void gradient_color_stop_rgba(double a, double b, double c, double d, double e) override {
    Note("gradient_color_stop_rgba", {a, b, c, d, e});
  }
  void gradient_finish() override { Note("gradient_finish", {}); }
  void newpath() override { Note("newpath", {}); }
  void closepath() override { Note("closepath", {}); }
  void stroke() override { Note("stroke", {}); }
  void fill() override { Note("fill", {}); }
  void eofill() override { Note("eofill", {}); }
  void erasepage() override { Note("erasepage", {}); }
  // The cast is required: an int32_t variable inside braces does not convert to double, since that
  // counts as narrowing.
  void setlinecap(int32_t n) override { Note("setlinecap", {static_cast<double>(n)}); }
  void setlinejoin(int32_t n) override { Note("setlinejoin", {static_cast<double>(n)}); }
  void setflash(uint32_t on) override { Note("setflash", {static_cast<double>(on)}); }
  // The three transforms compute differently, times 10, divided by 10 and plus 1, so a handler
  // that asked the wrong one would show. For 1 and 2.5 dtransform gives 2 and 3.5, where transform
  // would give 10 and 25.
  void transform(double x, double y, double* dx, double* dy) override {
    *dx = x * 10;
    *dy = y * 10;
  }
  void itransform(double x, double y, double* dx, double* dy) override {
    *dx = x / 10;
    *dy = y / 10;
  }
  void dtransform(double x, double y, double* dx, double* dy) override {
    *dx = x + 1;
    *dy = y + 1;
  }
  void currentpoint(double* x, double* y) override {
    *x = 3.5;
    *y = -4;
  }
  void currentlinewidth(double* w) override { *w = 2.25; }
  // Gives 1 to 6 where defaultmatrix() gives 10 to 60, so a single element tells which of the two
  // a handler asked for.
  void currentmatrix(double m[6]) override {
    for (int k = 0; k < 6; ++k) m[k] = k + 1;
  }
  void defaultmatrix(double m[6]) override {
    for (int k = 0; k < 6; ++k) m[k] = 10 * (k + 1);
  }
};

struct GraphicsFixture : OpsFixture {
  // The body runs after the members are built, so the recorder is complete here although it is
  // declared below.
  GraphicsFixture() { container.SetActiveBackend(&recorder); }
  CallRecorder recorder{container};
};

TEST(GraphicsOperators, NumbersReachTheBackEndInOrder) {
  struct Row {
    PsByteCodeInterpreter::Handler op;
    std::vector<Operand> in;
    std::string call;
  };
  // Some rows check how odd values are mapped: line cap 3 and line join -1 both arrive as 1, and
  // setflash 2 arrives as 0. psd_setselcolor takes no operands and sends the fixed colour 1 0 1.
  const Row rows[] = {
      {&P::psd_moveto, {O::Int(10), O::Int(20)}, "moveto 10 20"},
      {&P::psd_moveto, {O::Real(10.5f), O::Int(20)}, "moveto 10.5 20"},
      {&P::psd_rmoveto, {O::Int(-1), O::Int(2)}, "rmoveto -1 2"},
      {&P::psd_lineto, {O::Int(5), O::Real(0.25f)}, "lineto 5 0.25"},
      {&P::psd_rlineto, {O::Int(1), O::Int(1)}, "rlineto 1 1"},
      {&P::psd_curveto, {O::Int(1), O::Int(2), O::Int(3), O::Int(4), O::Int(5), O::Int(6)}, "curveto 1 2 3 4 5 6"},
      {&P::psd_arc, {O::Int(1), O::Int(2), O::Int(3), O::Int(0), O::Int(90)}, "arc 1 2 3 0 90"},
      {&P::psd_arcn, {O::Int(1), O::Int(2), O::Int(3), O::Int(90), O::Int(0)}, "arcn 1 2 3 90 0"},
      {&P::psd_rectstroke, {O::Int(1), O::Int(2), O::Int(3), O::Int(4)}, "rectstroke 1 2 3 4"},
      {&P::psd_rectfill, {O::Int(1), O::Int(2), O::Int(3), O::Int(4)}, "rectfill 1 2 3 4"},
      {&P::psd_translate, {O::Int(7), O::Int(8)}, "translate 7 8"},
      {&P::psd_rotate, {O::Real(45.5f)}, "rotate 45.5"},
      {&P::psd_setrgbcolor, {O::Real(1), O::Real(0.5f), O::Int(0)}, "setrgbcolor 1 0.5 0"},
      {&P::psd_gradient_linear, {O::Int(1), O::Int(2), O::Int(3), O::Int(4)}, "gradient_linear 1 2 3 4"},
      {&P::psd_gradient_radial, {O::Int(1), O::Int(2), O::Int(3)}, "gradient_radial 1 2 3"},
      {&P::psd_gradient_size, {O::Int(1), O::Int(2)}, "gradient_size 1 2"},
      {&P::psd_gradient_boundingbox, {O::Int(1), O::Int(2), O::Int(3), O::Int(4)}, "gradient_boundingbox 1 2 3 4"},
      {&P::psd_gradient_color_stop_rgb, {O::Real(0.5f), O::Int(1), O::Int(0), O::Int(0)},
       "gradient_color_stop_rgb 0.5 1 0 0"},
      {&P::psd_gradient_color_stop_rgba, {O::Real(0.5f), O::Int(1), O::Int(0), O::Int(0), O::Real(0.25f)},
       "gradient_color_stop_rgba 0.5 1 0 0 0.25"},
      {&P::psd_setlinecap, {O::Int(3)}, "setlinecap 1"},
      {&P::psd_setlinecap, {O::Int(2)}, "setlinecap 2"},
      {&P::psd_setlinejoin, {O::Int(-1)}, "setlinejoin 1"},
      {&P::psd_setlinejoin, {O::Int(0)}, "setlinejoin 0"},
      {&P::psd_setflash, {O::Int(1)}, "setflash 1"},
      {&P::psd_setflash, {O::Int(2)}, "setflash 0"},
      {&P::psd_setselcolor, {}, "setrgbcolor 1 0 1"},
      {&P::psd_newpath, {}, "newpath"},
      {&P::psd_closepath, {}, "closepath"},
      {&P::psd_stroke, {}, "stroke"},
      {&P::psd_fill, {}, "fill"},
      {&P::psd_eofill, {}, "eofill"},
      {&P::psd_gradient_finish, {}, "gradient_finish"},
  };
  for (const Row& r : rows) {
    GraphicsFixture f;
    // A string under the operands must be all that is left afterwards: a handler that pops too few
    // leaves numbers above it, one that pops too many takes it away.
    std::vector<Operand> in{O::Str("below")};
    in.insert(in.end(), r.in.begin(), r.in.end());
    f.Load(in);
    EXPECT_EQ((f.psd().*r.op)(), 0u) << r.call;
    // Comparing the whole list also catches a second, unwanted call.
    EXPECT_EQ(f.recorder.calls, (std::vector<std::string>{r.call}));
    EXPECT_EQ(f.Stack(), (std::vector<O>{O::Str("below")})) << r.call;
  }
}

TEST(GraphicsOperators, QueriesAndIgnoredOperators) {
  struct Row {
    const char* what;
    PsByteCodeInterpreter::Handler op;
    std::vector<Operand> in;
    std::vector<Operand> out;
  };
  // Not all of these ask the back-end for numbers: setcharwidth just drops its two operands, and
  // psd_ignored leaves the stack as it found it. The real values are exact in binary, so they can
  // be compared for equality.
  const Row rows[] = {
      {"currentpoint", &P::psd_currentpoint, {}, {O::Real(3.5f), O::Real(-4)}},
      {"currentlinewidth", &P::psd_currentlinewidth, {}, {O::Real(2.25f)}},
      {"dtransform", &P::psd_dtransform, {O::Int(1), O::Real(2.5f)}, {O::Real(2), O::Real(3.5f)}},
      {"transform by back-end", &P::psd_transform, {O::Int(1), O::Int(2)}, {O::Real(10), O::Real(20)}},
      {"itransform by back-end", &P::psd_itransform, {O::Int(10), O::Int(20)}, {O::Real(1), O::Real(2)}},
      {"ineofill", &P::psd_ineofill, {O::Int(1), O::Int(2)}, {O::Bool(false)}},
      {"getflashstate", &P::psd_getflashstate, {}, {O::Bool(false)}},
      {"setcharwidth", &P::psd_setcharwidth, {O::Int(1), O::Int(2)}, {}},
      {"concat", &P::psd_ignored, {O::Int(4)}, {O::Int(4)}},
  };
  for (const Row& r : rows) {
    GraphicsFixture f;
    f.Load(r.in);
    EXPECT_EQ((f.psd().*r.op)(), 0u) << r.what;
    EXPECT_EQ(f.Stack(), r.out) << r.what;
  }
}

TEST(GraphicsOperators, TransformWithAMatrixOperand) {
  GraphicsFixture f;
  f.Load({O::Int(1), O::Int(2), O::Matrix()});
  // The operand is loaded without its values, so they are written straight into the top entry, one
  // below stkpnt.
  PsStackEntry& m = f.psd().stk[f.psd().stkpnt - 1];
  const double values[6] = {2, 0, 0, 3, 10, 20};
  std::memcpy(m.v.matrix.m, values, sizeof values);
  // The matrix scales by 2 and 3 and shifts by 10 and 20: 2 * 1 + 10 = 12 and 3 * 2 + 20 = 26. The
  // back-end's own transform would have given 10 and 20.
  EXPECT_EQ(f.psd().psd_transform(), 0u);
  EXPECT_EQ(f.Stack(), (std::vector<O>{O::Real(12), O::Real(26)}));

  f.Load({O::Int(12), O::Int(26), O::Matrix()});
  std::memcpy(f.psd().stk[f.psd().stkpnt - 1].v.matrix.m, values, sizeof values);
  // The way back: (12 - 10) / 2 = 1 and (26 - 20) / 3 = 2.
  EXPECT_EQ(f.psd().psd_itransform(), 0u);
  EXPECT_EQ(f.Stack(), (std::vector<O>{O::Real(1), O::Real(2)}));
  // A sheared matrix maps back to where it came from.
  const double shear[6] = {1, 2, 3, 4, 5, 6};
  // Here the off-diagonal elements, 0 in the first matrix, take part too. The determinant is 1 * 4
  // - 2 * 3 = -2, so the matrix has an inverse.
  f.Load({O::Real(1.5f), O::Real(-2), O::Matrix()});
  std::memcpy(f.psd().stk[f.psd().stkpnt - 1].v.matrix.m, shear, sizeof shear);
  ASSERT_EQ(f.psd().psd_transform(), 0u);
  // The two results are read before Load() replaces the stack. The matrix went with the first call
  // and has to be filled in again.
  f.Load({f.Stack()[0], f.Stack()[1], O::Matrix()});
  std::memcpy(f.psd().stk[f.psd().stkpnt - 1].v.matrix.m, shear, sizeof shear);
  ASSERT_EQ(f.psd().psd_itransform(), 0u);
  // The intermediate results pass through float entries and a division, so equality is only asked
  // for within a tolerance.
  EXPECT_NEAR(f.Stack()[0].f, 1.5f, 1e-5);
  EXPECT_NEAR(f.Stack()[1].f, -2.0f, 1e-5);
  EXPECT_TRUE(f.recorder.calls.empty());
}

TEST(GraphicsOperators, MatricesAndColours) {
  GraphicsFixture f;
  f.Load({});
  ASSERT_EQ(f.psd().psd_matrix(), 0u);
  ASSERT_EQ(f.psd().stkpnt, PS_STACK_BOTTOM + 1);
  // The reference stays in use across the next operator: psd_currentmatrix fills the matrix
  // already lying on the stack, so element 5 of this same entry goes from 60 to 6.
  PsStackEntry& m = f.psd().stk[PS_STACK_BOTTOM];
  EXPECT_EQ(m.valtype, static_cast<uint32_t>(IS_MATRIX));
  EXPECT_EQ(m.v.matrix.m[5], 60.0);
  ASSERT_EQ(f.psd().psd_currentmatrix(), 0u);
  EXPECT_EQ(m.v.matrix.m[0], 1.0);
  EXPECT_EQ(m.v.matrix.m[5], 6.0);
  EXPECT_EQ(m.v.matrix.line_width, 2.25) << "the back-end's line width without the non-scaling flag";
  EXPECT_EQ(m.v.matrix.non_scaling, 0u);
  EXPECT_EQ(m.v.matrix.line_width_scale, 1.0);

  // Clears the matrix away, since the comparison below expects the line cap as the only entry.
  f.Load({});
  ASSERT_EQ(f.psd().psd_currentlinecap(), 0u);
  EXPECT_EQ(f.Stack(), (std::vector<O>{O::Int(f.recorder.currentlinecap())}));

  // SELBEGIN pushes the colour, SELEND sets it back.
  f.recorder.setrgbcolor(1.0, 0.0, 0.0);
  f.Load({});
  ASSERT_EQ(f.psd().psd_currentcolor(), 0u);
  EXPECT_EQ(f.Stack(), (std::vector<O>{O::Int(0xFF0000)}));
  // Changes the colour while the old one waits on the stack. Without this step the last check
  // would hold even if psd_setcolor did nothing.
  ASSERT_EQ(f.psd().psd_setselcolor(), 0u);
  ASSERT_EQ(f.psd().psd_setcolor(), 0u);
  EXPECT_TRUE(f.Stack().empty());
  EXPECT_EQ(f.recorder.currentcolor(nullptr), 0xFF0000u);
}

TEST(GraphicsOperators, OptimisedCurveReadsItsInlineWords) {
  GraphicsFixture f;
  VariableTable vt;
  // Takes the place of the opcode at word 0, where pc points; the operands follow in words 1 to 6.
  // They alternate between the two halves of the argument list: words 1, 3 and 5 become the first
  // three arguments, words 2, 4 and 6 the last three.
  vt.table.AppendWord(0x7000);
  for (uint32_t w : {1u, 4u, 2u, 5u, 3u, 6u}) vt.table.AppendWord(w);
  ASSERT_EQ(f.container.SetPSTab(&vt.table), 0u);
  f.psd().pc = 0;
  ASSERT_EQ(f.psd().psd_curveto_optimised(), 0u);
  EXPECT_EQ(f.recorder.calls, (std::vector<std::string>{"curveto 1 2 3 4 5 6"}));
  // The handler leaves pc on the last inline word, not behind it.
  EXPECT_EQ(f.psd().pc, 6);
}

TEST(GraphicsOperators, ErasePageCounts) {
  GraphicsFixture f;
  // Only the increase is checked, so the test does not depend on where the counter starts.
  const int before = f.psd().GetErasepageCount();
  ASSERT_EQ(f.psd().psd_erasepage(), 0u);
  EXPECT_EQ(f.psd().GetErasepageCount(), before + 1);
  EXPECT_EQ(f.recorder.calls, (std::vector<std::string>{"erasepage"}));
}

TEST(GraphicsOperators, NoBackEndIsAnError) {
  OpsFixture f;
  f.container.SetActiveBackend(nullptr);
  f.Load({O::Int(1), O::Int(2)});
  EXPECT_EQ(f.psd().psd_moveto(), 0x470000a7u);
  // Both operands are still there: a refusal for want of a back-end leaves the stack as it was.
  EXPECT_EQ(f.Stack().size(), 2u);
}

}  // namespace
