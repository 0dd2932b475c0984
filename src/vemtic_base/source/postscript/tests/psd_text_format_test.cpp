/*
 * Tests the interpreter's operators for splitting text, formatting numbers, setting dash patterns
 * and creating on-demand globals. Each test loads operands bottom first, calls one operator
 * directly and compares the whole stack afterwards; Load replaces what an earlier case left. Extra
 * operands at the bottom, such as 77, show that an operator takes only its own. Fixtures install a
 * variable table and a recording back-end in the container, so a test can also see what reached
 * the engine and whether text was measured there or in the project's font.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display_std_lib/logging.h"
#include "psd_ops_fixture.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/ps_opcodes.h"

namespace {

using O = Operand;
using PostScript::GenericValue;

// Copies the bit pattern instead of converting the number, because a pushed float travels as a raw
// 32-bit word: 1.0f becomes 0x3f800000, not 1.
uint32_t RealBits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// Records what the operators hand to the back-end; every character is 2 units wide.
class RecordingEngine : public PS_Without_Backend {
 public:
  explicit RecordingEngine(RuntimeContainer& c) : PS_Without_Backend(c) {}
  // The width is fixed per call and does not depend on the text. It amounts to 2 per character
  // only because the splitter measures one character at a time, which the measured list lets a
  // test confirm.
  void stringwidth(const char* text, double* width, double* height) override {
    measured.emplace_back(text);
    *width = 2.0;
    *height = 1.0;
  }
  void setdash(const std::vector<double>& lengths, int32_t offset) override {
    dashes.push_back(lengths);
    offsets.push_back(offset);
  }
  bool_t isLegacyGraphic() override { return legacy; }
  std::vector<std::string> measured;
  std::vector<std::vector<double>> dashes;
  std::vector<int32_t> offsets;
  // When set, the engine reports itself as unable to measure, and the splitter has to fall back to
  // the project font.
  bool_t legacy = 0;
};

// A project whose one font draws every character 1 unit wide and was designed 10 units high.
struct SplitFixture : OpsFixture {
  SplitFixture() {
    CPSTab& t = vars.table;
    EXPECT_EQ(t.AddFont("mine", "1", 2, 1), 0u);
    t.AppendWordPair(PsOpcode::PUSH_num, 1);
    t.AppendWordPair(PsOpcode::PUSH_num, 1);
    EXPECT_EQ(t.SetFontDefaultGlyphMetrics(1, true), 0u);
    t.SetGlyphPosition(11, 0, 1);
    // The glyph's metrics are not passed as arguments: the call below takes them from push words
    // already in the table, so these two must be appended first.
    t.AppendWordPair(PsOpcode::PUSH_f, RealBits(1.0f));
    t.AppendWordPair(PsOpcode::PUSH_f, RealBits(10.0f));
    EXPECT_EQ(t.SetGlyphMetricsFromPushes(11, 0), 0u);
    EXPECT_EQ(container.SetPSTab(&vars.table), 0u);
    container.SetActiveBackend(&recorder);
  }
  // Returns the whole stack, bottom first: the marker 77, then the lines with the last one lowest
  // and the first one on top.
  std::vector<Operand> Split(const std::string& text, Operand width, int n) {
    Load({O::Int(77), O::Str(text), width, O::Int(n)});
    EXPECT_EQ(psd().psd_splitstring(), 0u) << text;
    return Stack();
  }
  VariableTable vars;
  RecordingEngine recorder{container};
};

TEST(TextSplitting, LinesInTheProjectFont) {
  // The operator leaves exactly n strings, padding with empty ones. At 1 unit per character,
  // "alpha beta" is 10 wide and just fits 10, "gamma" takes the second line and the third stays
  // empty. An empty line ends the split, so the b in "a\n\nb" is lost. Width counts characters,
  // not bytes: four two-byte letters at width 2 give two per line.
  struct Row {
    const char* what;
    std::string text;
    float width;
    int n;
    std::vector<std::string> lines;  // top of the stack first
  } rows[] = {
      {"words", "alpha beta gamma", 10, 3, {"alpha beta", "gamma", ""}},
      {"one word", "one", 10, 2, {"one", ""}},
      {"word too wide", "abcdefghijkl", 5, 3, {"abcde", "fghij", "kl"}},
      {"empty line stops", "a\n\nb", 10, 3, {"a", "", ""}},
      {"line feed", "ab\ncd", 10, 2, {"ab", "cd"}},
      {"cr lf pair", "ab\r\ncd", 10, 2, {"ab", "cd"}},
      {"leading blanks dropped", "  \tab  cd", 4, 2, {"ab", "cd"}},
      {"first character too wide", "abc", 0.5f, 2, {"", ""}},
      {"exact fit", "abcde fg", 5, 2, {"abcde", "fg"}},
      {"count 0", "abc", 10, 0, {}},
      {"utf8 characters", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", 2, 2, {"\xC3\xA4\xC3\xB6", "\xC3\xBC\xC3\x9F"}},
  };
  for (const Row& r : rows) {
    SplitFixture f;
    std::vector<Operand> expected{O::Int(77)};
    // The rows list the first line first, but Stack() starts at the bottom, so the lines are added
    // in reverse.
    for (auto it = r.lines.rbegin(); it != r.lines.rend(); ++it) expected.push_back(O::Str(*it));
    EXPECT_EQ(f.Split(r.text, O::Real(r.width), r.n), expected) << r.what;
    EXPECT_TRUE(f.recorder.measured.empty()) << "the project font measures in this mode";
  }
}

TEST(TextSplitting, FontScaleAndIntegerWidth) {
  SplitFixture f;
  ASSERT_EQ(f.vars.table.SelectFont(4, 20.0), 0u);  // drawn twice as large
  // The font was designed 10 high and is selected at 20, so each character is 2 wide and a width
  // of 8 holds four. The width may be an integer as well as a real.
  EXPECT_EQ(f.Split("abcdefgh", O::Int(8), 2), (std::vector<O>{O::Int(77), O::Str("efgh"), O::Str("abcd")}));
}

TEST(TextSplitting, BackEndMeasuresInItsOwnModes) {
  SplitFixture f;
  // In this mode the back-end measures, at 2 units per character. The first three characters fill
  // the width of 6 exactly, the blank would make 8, and so "cd" moves to the next line.
  ASSERT_EQ(f.psd().SetTypesetMode(2), 0u);
  EXPECT_EQ(f.Split("ab\xC3\xA9 cd", O::Real(6), 2), (std::vector<O>{O::Int(77), O::Str("cd"), O::Str("ab\xC3\xA9")}));
  // Each character is measured once, and the two-byte letter is passed as one string. The blank is
  // measured too, although it appears in neither line.
  EXPECT_EQ(f.recorder.measured, (std::vector<std::string>{"a", "b", "\xC3\xA9", " ", "c", "d"}));
  // A back-end on the legacy graphic cannot measure: the project font does.
  f.recorder.measured.clear();
  f.recorder.legacy = 1;
  // All six characters fit in 6 only at the font's 1 unit each; at the back-end's 2 units the line
  // would end after "abc".
  EXPECT_EQ(f.Split("abcdef", O::Real(6), 1), (std::vector<O>{O::Int(77), O::Str("abcdef")}));
  EXPECT_TRUE(f.recorder.measured.empty());
}

TEST(TextSplitting, CountsThatDoNotFitAreRefused) {
  SplitFixture f;
  f.Load({O::Str("abc"), O::Int(10), O::Int(-1)});
  EXPECT_EQ(f.psd().psd_splitstring(), 0x47000014u);
  // A refused count leaves the three operands in place, so the check must come before anything is
  // popped.
  EXPECT_EQ(f.Stack().size(), 3u);
  f.Load({O::Str("abc"), O::Int(10), O::Int(PS_STACK_SIZE)});
  EXPECT_EQ(f.psd().psd_splitstring(), 0x47000015u);
  EXPECT_EQ(f.Stack().size(), 3u);
  // The largest count that fits. The operands are popped before the lines are pushed, so their
  // slots are available again and the stack ends exactly full.
  const int room = PS_STACK_SIZE - PS_STACK_BOTTOM;
  f.Load({O::Str("abc"), O::Int(10), O::Int(room)});
  EXPECT_EQ(f.psd().psd_splitstring(), 0u);
  EXPECT_EQ(f.psd().GetStackPointer(), PS_STACK_SIZE);
  EXPECT_EQ(f.Stack().back(), O::Str("abc"));
}

TEST(NumberFormatting, Ncvs) {
  // Ties do not all round the same way: 0.125 gives 0.13, but 12.25 gives 12.2; 2.5 gives 2, but
  // -0.5 gives -1. A result of zero loses its minus sign, a negative d acts like 0, and a boolean
  // counts as a number. The last row expects "0.5" followed by 39 zeros.
  struct Row {
    Operand value;
    int d;
    std::string text;
  } rows[] = {
      {O::Int(12), 2, "12.00"},     {O::Real(0.125f), 2, "0.13"}, {O::Real(-0.001f), 2, "0.00"},
      {O::Int(7), 0, "7"},          {O::Int(7), -1, "7"},         {O::Real(2.5f), 0, "2"},
      {O::Real(12.25f), 1, "12.2"}, {O::Real(-0.5f), 0, "-1"},    {O::Real(1.0f), 3, "1.000"},
      {O::Bool(true), 1, "1.0"},    {O::Int(-3), 1, "-3.0"},      {O::Real(0.5f), 40, "0." + std::string(40, '0').replace(0, 1, "5")},
  };
  OpsFixture f;
  for (const Row& r : rows) {
    // The string operand is popped, but its text never reaches the result; the 1 below it must
    // survive.
    f.Load({O::Int(1), r.value, O::Str("unused"), O::Int(r.d)});
    EXPECT_EQ(f.psd().psd_ncvs(), 0u);
    EXPECT_EQ(f.Stack(), (std::vector<O>{O::Int(1), O::Str(r.text)})) << r.value << " d=" << r.d;
  }
  f.Load({O::Int(5), O::Str("unused"), O::Int(100000)});
  EXPECT_EQ(f.psd().psd_ncvs(), 0u);
  EXPECT_EQ(f.Stack()[0].s.size(), 639u) << "a long text is cut to the field";
}

TEST(NumberFormatting, Nncvs) {
  // The rows fit a minimum length of w + d characters, filled with zeros and counting the sign and
  // the point: 5 with w 4 and d 1 gives the five characters "005.0", and -2.5 with w 4 and d 2
  // gives the six of "-02.50". Longer numbers are not cut to w, as 12345 shows.
  struct Row {
    Operand value;
    int w;
    int d;
    std::string text;
  } rows[] = {
      {O::Int(5), 3, 0, "005"},     {O::Int(5), 4, 1, "005.0"},     {O::Real(5.0f), 4, 1, "005.0"},
      {O::Int(-5), 3, 0, "-05"},    {O::Int(12345), 3, 0, "12345"}, {O::Real(5.4f), 3, 0, "005"},
      {O::Real(5.6f), 3, 0, "006"}, {O::Real(-2.5f), 4, 2, "-02.50"}, {O::Int(7), 0, 2, "7.00"},
  };
  OpsFixture f;
  for (const Row& r : rows) {
    f.Load({r.value, O::Str("unused"), O::Int(r.w), O::Int(r.d)});
    EXPECT_EQ(f.psd().psd_nncvs(), 0u);
    EXPECT_EQ(f.Stack(), (std::vector<O>{O::Str(r.text)})) << r.value << " w=" << r.w << " d=" << r.d;
  }
  // The requested padding is far beyond the text field, so the result is cut to 639 characters and
  // the call still succeeds.
  f.Load({O::Real(1.0f), O::Str("unused"), O::Int(5000), O::Int(3)});
  EXPECT_EQ(f.psd().psd_nncvs(), 0u);
  EXPECT_EQ(f.Stack()[0].s.size(), 639u);
}

struct ArrayFixture : OpsFixture {
  ArrayFixture() {
    // The variable is added before the table is installed, so the runtime variables have a slot
    // for it under the same index.
    dashes = vars.Add("dashes");
    EXPECT_EQ(container.SetPSTab(&vars.table), 0u);
    container.SetActiveBackend(&recorder);
  }
  CPSVars& rt() { return *container.GetRuntimeVariables(); }
  VariableTable vars;
  int dashes = -1;
  RecordingEngine recorder{container};
};

TEST(DashPattern, ArrayReachesTheBackEnd) {
  // Integer and real elements arrive as doubles, and a string element as 0.0. The offset is not
  // converted: a real 1.0f arrives as its bit pattern, 0x3f800000.
  struct Row {
    std::vector<GenericValue> elements;
    Operand offset;
    std::vector<double> lengths;
    int32_t passedOffset;
  } rows[] = {
      {{GenericValue::Integer(3), GenericValue::Integer(2)}, O::Int(0), {3.0, 2.0}, 0},
      {{}, O::Int(4), {}, 4},
      {{GenericValue::Real(1.5f), GenericValue::String("x")}, O::Int(-1), {1.5, 0.0}, -1},
      {{GenericValue::Integer(1)}, O::Real(1.0f), {1.0}, static_cast<int32_t>(0x3f800000)},
  };
  for (const Row& r : rows) {
    ArrayFixture f;
    // Builds an array of the given size for the loop to fill; an empty row gives an array of size
    // 0.
    GenericValue array(static_cast<int32_t>(r.elements.size() ? r.elements.size() : 0));
    for (size_t i = 0; i < r.elements.size(); ++i) array.GetArray().At(static_cast<uint32_t>(i)) = r.elements[i];
    ASSERT_EQ(f.rt().SetArray(f.dashes, array), 0u);
    // The operand carries only the variable's index, so the elements must already be in the
    // runtime variables when the operator runs.
    f.Load({O::Int(9), O::Arr(f.dashes), r.offset});
    EXPECT_EQ(f.psd().psd_setdash(), 0u);
    EXPECT_EQ(f.Stack(), (std::vector<O>{O::Int(9)}));
    // The back-end is called once even for an empty pattern.
    ASSERT_EQ(f.recorder.dashes.size(), 1u);
    EXPECT_EQ(f.recorder.dashes[0], r.lengths);
    EXPECT_EQ(f.recorder.offsets[0], r.passedOffset);
  }
}

// Both lists grow together, so values[k] belongs to names[k].
struct Announcements : PostScript::GlodemandRegisteredCallbackHandler {
  void OnGlodemandRegistered(const char* name, const GenericValue& value) override {
    names.emplace_back(name);
    values.push_back(value);
  }
  std::vector<std::string> names;
  std::vector<GenericValue> values;
};

TEST(OnDemandGlobals, CreatedOnceAndAnnounced) {
  Announcements seen;  // outlives the container that calls it
  ArrayFixture f;
  ASSERT_EQ(f.container.SetCallbackHandler(&seen), 0u);
  vemtic::log::Capture capture;
  const int before = f.rt().GetCount();
  // A name in place of an index asks for a new variable; here the operator creates it, stores 42
  // and announces it.
  f.Load({O::Int(1), O::Str("speedLimit"), O::Int(42)});
  EXPECT_EQ(f.psd().psd_def_cvn_glodemand(), 0u);
  EXPECT_EQ(f.Stack(), (std::vector<O>{O::Int(1)}));
  ASSERT_EQ(f.rt().GetCount(), before + 1);
  const int i = f.rt().FindIndex("speedLimit");
  ASSERT_GE(i, 0);
  EXPECT_EQ(f.rt().GetInteger(i), 42);
  // The new variable is global at once and does not pass through the on-demand scope.
  EXPECT_EQ(f.rt().GetScope(i), PSVAR_SCOPE_GLOBAL);
  EXPECT_EQ(seen.names, (std::vector<std::string>{"speedLimit"}));
  EXPECT_EQ(seen.values[0].GetInteger(), 42);
  EXPECT_EQ(capture.Count(vemtic::log::Severity::info, "cvn def; added new global: speedLimit (" + std::to_string(i) + ")"), 1u);

  // Existing variable (its index): untouched. Negative index: nothing stored.
  f.Load({O::Int(i), O::Int(7)});
  EXPECT_EQ(f.psd().psd_def_cvn_glodemand(), 0u);
  EXPECT_TRUE(f.Stack().empty());
  EXPECT_EQ(f.rt().GetInteger(i), 42);
  f.Load({O::Int(-1), O::Int(7)});
  EXPECT_EQ(f.psd().psd_def_cvn_glodemand(), 0u);
  EXPECT_TRUE(f.Stack().empty());
  EXPECT_EQ(f.rt().GetCount(), before + 1);
  // Neither later call announced anything, so the first creation remains the only entry.
  EXPECT_EQ(seen.names.size(), 1u);

  // A value DEF cannot keep: the variable exists, the error is DEF's.
  f.Load({O::Str("shape"), O::Matrix()});
  EXPECT_EQ(f.psd().psd_def_cvn_glodemand(), 0x47000017u);
  // Creation comes before the store and is not undone when the store fails, so a caller that gets
  // this error still finds the name in the table.
  EXPECT_GE(f.rt().FindIndex("shape"), 0);
}

}  // namespace
