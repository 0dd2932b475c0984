// Line width, matrix, typesetting, SHOW and the text metric operators, run through the run loop
// on an engine that logs what it receives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "text_engine_fixture.h"
#include "vemtic_engine/psd_codes.h"
#include "vemtic_test/temp_root.h"

using namespace PsOpcode;

namespace {

constexpr uint32_t MOVETO = 0x7B03;
constexpr uint32_t SETLINEW_NLW = 0x7907;
constexpr uint32_t INITMATRIX = 0x7A00;
constexpr uint32_t CURRENTMATRIX = 0x7A03;
constexpr uint32_t MATRIX = 0x7A04;
constexpr uint32_t SETMATRIX = 0x7A05;
constexpr uint32_t SCALE = 0x7A07;
constexpr uint32_t SCALE_NLW = 0x7A08;
constexpr uint32_t SETMATRIX_NLW = 0x7A0F;
constexpr uint32_t SHOW = 0x7E00;
constexpr uint32_t STRINGWIDTH = 0x7E01;
constexpr uint32_t SELECTFONT = 0x7E02;
constexpr uint32_t STRW = 0x7E03;
constexpr uint32_t STRH = 0x7E04;
constexpr uint32_t STRHL = 0x7E05;
constexpr uint32_t STRWH = 0x7E06;
constexpr uint32_t TYPESET_POSTSCRIPT = 0x8501;
constexpr uint32_t TYPESET_CAIRO = 0x8502;
constexpr uint32_t TYPESET_FREETYPE = 0x8503;

// What the engine heard, without the font choice that every run starts with.
std::vector<std::string> Heard(const TextLog& log) {
  std::vector<std::string> out = log.calls;
  // Just an exact match at the front is dropped, double blank included, so a selectfont that a
  // program causes later still counts.
  if (!out.empty() && out.front() == "selectfont  10") out.erase(out.begin());
  return out;
}

// ---- line width ----

TEST(LineWidth, WidthsReachingTheEngine) {
  struct Case {
    const char* name;
    std::function<void(ByteCode&)> code;
    std::vector<std::string> widths;  // every setlinewidth, in order
    double scale;                     // line-width scale factor afterwards
  };
  // The factor starts at 1 and SCALE applies the mean size of its two operands: 2 and 4 give (2 +
  // 4) / 2 = 3, and so do -2 and -4. SCALE_NLW also sends the current width again, 1 / 3 =
  // 0.333333, and SETLINEW_NLW then divides its operand, 2 / 3 = 0.666667. A factor of 0 cannot
  // divide, so widths 1 and 2 go out unchanged.
  const std::vector<Case> cases = {
      {"NLW width after NLW scale is divided by the scale",
       [](ByteCode& b) { b.Num(3).Num(3).Op(SCALE_NLW).Num(2).Op(SETLINEW_NLW); },
       {"setlinewidth 0.333333", "setlinewidth 0.666667"}, 3.0},
      {"plain scale leaves the width to the engine",
       [](ByteCode& b) { b.Num(2).Op(SETLINEWIDTH).Num(3).Num(3).Op(SCALE); }, {"setlinewidth 2"}, 3.0},
      {"zero width stays zero whatever the scale",
       [](ByteCode& b) { b.Num(3).Num(3).Op(SCALE_NLW).Num(0).Op(SETLINEW_NLW); },
       {"setlinewidth 0.333333", "setlinewidth 0"}, 3.0},
      {"plain scale repeats a zero width", [](ByteCode& b) { b.Num(0).Op(SETLINEWIDTH).Num(2).Num(2).Op(SCALE); },
       {"setlinewidth 0", "setlinewidth 0"}, 2.0},
      {"scale 2 4 triples the scale factor", [](ByteCode& b) { b.Num(2).Num(4).Op(SCALE); }, {}, 3.0},
      {"mirrored scales count by their size", [](ByteCode& b) { b.Real(-2.0f).Real(-4.0f).Op(SCALE); }, {}, 3.0},
      {"Real width", [](ByteCode& b) { b.Real(1.5f).Op(SETLINEWIDTH); }, {"setlinewidth 1.5"}, 1.0},
      {"negative NLW width is passed by its size",
       [](ByteCode& b) { b.Num(2).Num(2).Op(SCALE).Num(-4).Op(SETLINEW_NLW); }, {"setlinewidth 2"}, 2.0},
      {"scaled to nothing keeps the width finite",
       [](ByteCode& b) { b.Num(0).Num(0).Op(SCALE_NLW).Num(2).Op(SETLINEW_NLW); },
       {"setlinewidth 1", "setlinewidth 2"}, 0.0},
  };
  for (const Case& c : cases) {
    TextFixture f;
    ByteCode b;
    c.code(b);
    ASSERT_EQ(f.Go(b), 0u) << c.name;
    EXPECT_EQ(Only(Heard(f.log), "setlinewidth"), c.widths) << c.name;
    EXPECT_DOUBLE_EQ(f.psd().GetLineWidthScale(), c.scale) << c.name;
    EXPECT_EQ(f.psd().GetStackCount(), 0u) << c.name;
  }
}

TEST(LineWidth, MatrixBracketRestoresWidthAndScale) {
  TextFixture f;
  ByteCode b;
  // A scaled drawing bracketed by CURRENTMATRIX and SETMATRIX_NLW gets its screen width back.
  b.Num(2).Op(SETLINEW_NLW).Op(MATRIX).Op(CURRENTMATRIX).Num(4).Num(4).Op(SCALE_NLW).Op(SETMATRIX_NLW);
  // Width 2 goes out as 2 at factor 1, the scaling by 4 sends it again as 2 / 4 = 0.5, and
  // restoring the matrix brings factor 1 and width 2 back.
  ASSERT_EQ(f.Go(b), 0u);
  EXPECT_EQ(Only(Heard(f.log), "setlinewidth"),
            (std::vector<std::string>{"setlinewidth 2", "setlinewidth 0.5", "setlinewidth 2"}));
  EXPECT_DOUBLE_EQ(f.psd().GetLineWidthScale(), 1.0);
  EXPECT_EQ(f.psd().GetStackCount(), 0u);

  // Plain SETMATRIX takes the scale factor but not the width.
  TextFixture g;
  ByteCode c;
  // SETMATRIX has put the factor back to 1 when SETLINEW_NLW runs, so width 1 goes out as 1. A
  // factor still at 4 would give 0.25.
  c.Op(MATRIX).Op(CURRENTMATRIX).Num(4).Num(4).Op(SCALE).Op(SETMATRIX).Num(1).Op(SETLINEW_NLW);
  ASSERT_EQ(g.Go(c), 0u);
  EXPECT_EQ(Only(Heard(g.log), "setlinewidth"), (std::vector<std::string>{"setlinewidth 1"}));
  EXPECT_EQ(Only(Heard(g.log), "setmatrix").size(), 1u);
}

// The operand's type is checked before it is popped or the engine is called, so the integer 5
// survives the refusal and no setmatrix is heard.
TEST(LineWidth, SetMatrixNeedsAMatrix) {
  for (uint32_t op : {SETMATRIX, SETMATRIX_NLW}) {
    TextFixture f;
    ByteCode b;
    b.Num(5).Op(op);
    EXPECT_EQ(f.Go(b), 0x47000017u);
    EXPECT_EQ(f.psd().GetStackCount(), 1u) << "the operand stays";
    EXPECT_TRUE(Only(Heard(f.log), "setmatrix").empty());
  }
}

// The rows share one table, position 2 with best fit, so a different initmatrix call comes from
// the container kind, its runtime option or the project name.
TEST(LineWidth, InitMatrixPlacesThePage) {
  struct Case {
    const char* name;
    bool host_container;
    uint32_t runtime_option;
    const char* project;
    std::string expected;
  };
  const Case cases[] = {
      {"product container without host routing: centred and fitted", true, 0, "PLANT", "initmatrix 1 2 1"},
      {"host routing: the project's own placement", true, 1, "PLANT", "initmatrix 2 3 0"},
      {"plain container, home project", false, 0, "HOME", "initmatrix 2 3 1"},
      {"plain container, empty project name is home", false, 0, "", "initmatrix 2 3 1"},
  };
  for (const Case& c : cases) {
    ByteCode b;
    b.table.SetPosition(2);
    b.table.SetScalingMode(PSTAB_SCALING_BEST_FIT);
    b.Op(INITMATRIX);
    std::unique_ptr<RuntimeContainer> container;
    if (c.host_container) {
      auto host = std::make_unique<VemticRuntimeContainer>(nullptr, 640, 480, PostScript::RenderingEngineType::WithoutBackend, nullptr);
      host->SetRuntimeOption(c.runtime_option);
      container = std::move(host);
    } else {
      container = std::make_unique<RuntimeContainer>(640, 480, PostScript::RenderingEngineType::WithoutBackend, 0);
    }
    TextLog log(*container);
    container->SetActiveBackend(&log);
    PsByteCodeInterpreter& p = *container->GetInterpreter();
    p.SetCurrentProjectName(c.project);
    p.Reset(&b.table);
    log.calls.clear();
    EXPECT_EQ(p.StartOrResumeInterpret(-1, static_cast<uint32_t>(-1)), 0u) << c.name;
    EXPECT_EQ(Only(Heard(log), "initmatrix"), std::vector<std::string>{c.expected}) << c.name;
    container->SetPSTab(nullptr);
    // The back-end must be detached before the iteration ends: log is declared after container and
    // destroyed first, which would leave the container pointing at a dead object.
    container->SetActiveBackend(nullptr);
    p.SetCurrentProjectName("");  // the name is the whole program's
  }
}

// ---- typesetting mode ----

TEST(Typesetting, ModesAvailableOnEachEngine) {
  vemtic::test::TempDir dir;
  const std::string font = dir / "font.ttf";
  ASSERT_TRUE(vemtic::test::WriteFile(font, "font"));
  struct Case {
    const char* name;
    bool legacy;
    bool font_file;
    bool compiled_font;
    uint32_t op;
    errorcode_t rc;
    int32_t mode;  // the mode asked for
  };
  // TYPESET_POSTSCRIPT asks for a compiled font, TYPESET_CAIRO for a drawing engine, and
  // TYPESET_FREETYPE for a drawing engine and an existing font file. The last row has both kinds
  // of font and is still refused, so the legacy graphic alone rules FreeType out.
  const Case cases[] = {
      {"PostScript fonts with a compiled font", false, false, true, TYPESET_POSTSCRIPT, 0, 0},
      {"PostScript fonts without one", false, false, false, TYPESET_POSTSCRIPT, 0x4700005c, 0},
      {"Cairo on a drawing engine", false, false, false, TYPESET_CAIRO, 0, 2},
      {"Cairo on the legacy graphic", true, false, true, TYPESET_CAIRO, 0x4700005c, 2},
      {"FreeType with its font file", false, true, false, TYPESET_FREETYPE, 0, 1},
      {"FreeType without the font file", false, false, false, TYPESET_FREETYPE, 0x4700005c, 1},
      {"FreeType on the legacy graphic", true, true, true, TYPESET_FREETYPE, 0x4700005c, 1},
  };
  for (const Case& c : cases) {
    TextFixture f;
    f.log.legacy = c.legacy;
    // The existing file holds just the word font, so a mode accepted with it shows that
    // availability depends on the file being there, not on usable content.
    f.container.SetFontFile(c.font_file ? font : dir / "missing.ttf");
    ByteCode b;
    if (c.compiled_font) AddGlyphFont(b, "demo", 10.0, {{'A', 6, 8}});
    b.Op(c.op);
    EXPECT_EQ(f.Go(b), c.rc) << c.name;
    // A refused mode is not taken.
    if (c.rc == 0) {
      EXPECT_EQ(f.psd().GetTypesettingMode(), c.mode) << c.name;
    } else {
      // In the PostScript row the refused mode is 0, so this check also relies on the run starting
      // in some other mode.
      EXPECT_NE(f.psd().GetTypesettingMode(), c.mode) << c.name;
    }
  }
  TextFixture f;
  EXPECT_TRUE(f.psd().IsTypesetAvailable(4));
  EXPECT_FALSE(f.psd().IsTypesetAvailable(3));
  EXPECT_FALSE(f.psd().IsTypesetAvailable(5));
}

TEST(Typesetting, FreeTypeOnTheEngineWithoutBackEnd) {
  vemtic::test::TempDir dir;
  ASSERT_TRUE(vemtic::test::WriteFile(dir / "font.ttf", "font"));
  for (bool exists : {true, false}) {
    RunFixture f;  // its engine is the one without back-end
    f.container.SetFontFile(exists ? dir / "font.ttf" : dir / "none.ttf");
    ByteCode b;
    b.Op(TYPESET_FREETYPE);
    EXPECT_EQ(f.Run(b), exists ? 0u : 0x4700005cu);
  }
}

// ---- SHOW ----

// A page that writes AB at (10, 20) in a compiled font drawn at twice its size.
struct ShowFixture : TextFixture {
  explicit ShowFixture(const char* text) {
    // An entry gives character code, width and height. Glyph 11 is not written; its height 9
    // serves as the font's height and appears in show_start as 9 x 2 = 18.
    AddGlyphFont(b, "demo", 10.0, {{'A', 6, 8}, {'B', 5, 8}, {11, 0, 9}});
    b.table.SelectFont(4, 20.0);
    // The mode has to be chosen before SHOW, which would otherwise use the one the run started
    // with. The 7 is a sentinel: alone on the stack, it shows that the text was consumed and the
    // run went on.
    b.Op(TYPESET_POSTSCRIPT).Num(10).Num(20).Op(MOVETO).Str(text).Op(SHOW).Num(7);
  }
  ByteCode b;
};

TEST(Show, GlyphProceduresDrawEachCharacterInTurn) {
  ShowFixture f("AB");
  ASSERT_EQ(f.Go(f.b), 0u);
  // The order matters as much as the calls. The matrix is put back to 2 2 10 20 before B, so A's
  // own moves do not add up, and B is shifted by 6, A's unscaled width, because the factor 2 is
  // already in the matrix. The lineto numbers are the character codes, 65 for A and 66 for B, and
  // so tell which glyph procedure ran.
  const std::vector<std::string> expected = {
      "moveto 10 20",
      "setantialias 1",
      "show_start AB 1 22 18",  // width (6 + 5) x 2, height of glyph 11 x 2
      "setlinewidth 0",
      "translate 10 20",
      "scale 2 2",
      "fit",
      // A
      "setmatrix 2 2 10 20",
      "moveto 0 0",
      "translate 0 0",
      "fit",
      "lineto 65 65",
      // B
      "setmatrix 2 2 10 20",
      "moveto 0 0",
      "translate 6 0",
      "fit",
      "lineto 66 66",
      // end of the text: the point after B, then the state from before the text
      "moveto 5 0",
      "show_end",
      "setantialias 0",
      "setmatrix 1 1 0 0",
      "setlinewidth 1",
  };
  EXPECT_EQ(Heard(f.log), expected);
  EXPECT_EQ(f.psd().GetTextMarker(), -1);
  EXPECT_EQ(f.psd().GetCallDepth(), 0);
  ASSERT_EQ(f.psd().GetStackCount(), 1u);
  EXPECT_EQ(f.Top().v.i, 7);
}

TEST(Show, EmptyTextDrawsNothing) {
  ShowFixture f("");
  ASSERT_EQ(f.Go(f.b), 0u);
  EXPECT_EQ(Heard(f.log), (std::vector<std::string>{"moveto 10 20"}));
  EXPECT_EQ(f.psd().GetStackCount(), 1u);
  EXPECT_EQ(f.psd().GetTextMarker(), -1);
}

TEST(Show, WithoutFontsTheTextEnds) {
  TextFixture f;
  f.log.legacy = true;  // no font machinery either: the run keeps the project's fonts
  ByteCode b;
  b.Str("AB").Op(SHOW).Num(7);
  EXPECT_EQ(f.Go(b), 0x4700003du);
  EXPECT_EQ(f.psd().GetTextMarker(), -1);
  EXPECT_EQ(f.psd().GetStackCount(), 0u);
  f.recorder.continue_after_error = true;
  ByteCode c;
  c.Str("AB").Op(SHOW).Num(7);
  // When the recorder lets the run continue, Go returns 0 although the error was reported, so it
  // has to be looked up in the recorder. The one stack entry is the 7.
  EXPECT_EQ(f.Go(c), 0u);
  EXPECT_EQ(f.recorder.errors.back(), 0x4700003du);
  EXPECT_EQ(f.psd().GetStackCount(), 1u) << "the run goes on after the refused text";
}

TEST(Show, ExternalFontsTakeTheWholeText) {
  // Mode 2 is only chosen for drawing engines; a host may still force it before switching to
  // the legacy graphic, whose own fonts then set the text.
  for (bool legacy : {false, true}) {
    TextFixture f;
    ByteCode b;
    b.Str("Hello").Op(SHOW);
    f.Load(b);
    // Mode 2 has to be requested while the log still passes for a drawing engine; with legacy set
    // first it would be refused, as in ModesAvailableOnEachEngine.
    ASSERT_EQ(f.psd().SetTypesetMode(2), 0u);
    f.log.legacy = legacy;
    f.log.calls.clear();
    ASSERT_EQ(f.psd().InterpretRange(0, b.Here(), false, false), 0u);
    EXPECT_EQ(Heard(f.log), (std::vector<std::string>{"show Hello"}));
    EXPECT_EQ(f.psd().GetStackCount(), 0u);
  }
}

TEST(Show, NestedTooDeepForAnotherGlyph) {
  TextFixture f;
  ByteCode b;
  AddGlyphFont(b, "demo", 10.0, {{'A', 6, 8}});
  // Fifty procedures, each calling the next; the innermost shows a text.
  b.Op(TYPESET_POSTSCRIPT);
  // NumSlot reserves a number push that Patch fills in later, because the procedure's address is
  // not known yet. QUIT keeps the main program from running on into the procedures.
  const int first_slot = b.NumSlot();
  b.Op(GOTO).Op(QUIT);
  int slot = first_slot;
  for (int k = 0; k < PS_CALL_DEPTH; ++k) {
    b.table.AppendWord(PROC_BEGIN);
    // The patch comes after PROC_BEGIN is appended, so the caller enters at the word behind it.
    // Until it is replaced below, slot still names the caller's push.
    b.Patch(slot, b.Here());
    if (k + 1 < PS_CALL_DEPTH) {
      slot = b.NumSlot();
      b.Op(GOTO).Op(RETURN);
    } else {
      // Here all PS_CALL_DEPTH levels are in use, and drawing A would need one more for its glyph
      // procedure. SHOW fails before glyph code runs, so no lineto is heard.
      b.Str("A").Op(SHOW).Op(RETURN);
    }
  }
  b.table.SelectFont(4, 10.0);
  EXPECT_EQ(f.Go(b), 0x470000f6u);
  EXPECT_EQ(f.psd().GetTextMarker(), -1) << "the refused text is ended";
  EXPECT_TRUE(Only(Heard(f.log), "lineto").empty());
}

// ---- font selection and metrics ----

TEST(TextMetrics, ByteCodeFonts) {
  struct Case {
    const char* name;
    std::function<void(ByteCode&)> code;
    std::vector<float> reals;  // the stack afterwards, bottom first
  };
  const std::vector<Case> cases = {
      {"STRW", [](ByteCode& b) { b.Str("AB").Op(STRW); }, {22.0f}},
      {"STRW of the empty text", [](ByteCode& b) { b.Str("").Op(STRW); }, {0.0f}},
      {"STRINGWIDTH adds the glyph heights", [](ByteCode& b) { b.Str("AB").Op(STRINGWIDTH); }, {22.0f, 30.0f}},
      {"STRWH gives the font height", [](ByteCode& b) { b.Str("AB").Op(STRWH); }, {22.0f, 18.0f}},
      {"STRH", [](ByteCode& b) { b.Op(STRH); }, {18.0f}},
      {"STRHL", [](ByteCode& b) { b.Op(STRHL); }, {26.0f}},
      {"unknown characters take the default glyph", [](ByteCode& b) { b.Str("\xC3\xA9").Op(STRW); }, {0.0f}},
  };
  for (const Case& c : cases) {
    TextFixture f;
    ByteCode b;
    // Size 20 on a nominal 10 scales by 2. Widths give (6 + 5) x 2 = 22 and heights (8 + 7) x 2 =
    // 30, glyph 11 gives the font height 9 x 2 = 18, and glyph 10 gives STRHL its 13 x 2 = 26. The
    // results differ, so a measure taken from the wrong glyph shows up.
    AddGlyphFont(b, "demo", 10.0, {{'A', 6, 8}, {'B', 5, 7}, {11, 0, 9}, {10, 0, 13}});
    b.table.SelectFont(4, 20.0);
    b.Op(TYPESET_POSTSCRIPT);
    c.code(b);
    ASSERT_EQ(f.Go(b), 0u) << c.name;
    ASSERT_EQ(f.psd().GetStackCount(), c.reals.size()) << c.name;
    for (size_t k = 0; k < c.reals.size(); ++k) {
      const PsStackEntry& e = f.psd().Entry(PS_STACK_BOTTOM + static_cast<int>(k));
      EXPECT_EQ(e.valtype, IS_REAL) << c.name;
      EXPECT_FLOAT_EQ(e.v.f, c.reals[k]) << c.name << " entry " << k;
    }
  }
}

TEST(TextMetrics, EngineFonts) {
  vemtic::test::TempDir dir;
  ASSERT_TRUE(vemtic::test::WriteFile(dir / "font.ttf", "font"));
  struct Case {
    const char* name;
    std::function<void(ByteCode&)> code;
    std::vector<float> reals;
  };
  // These values do not come from a glyph table. STRHL is negative here, unlike the 26 of the
  // byte-code font above, and FreeType and Cairo must agree on every row.
  const std::vector<Case> cases = {
      {"STRW", [](ByteCode& b) { b.Str("abc").Op(STRW); }, {21.0f}},
      {"STRW of the empty text", [](ByteCode& b) { b.Str("").Op(STRW); }, {0.0f}},
      {"STRINGWIDTH has no height", [](ByteCode& b) { b.Str("abc").Op(STRINGWIDTH); }, {21.0f, 0.0f}},
      {"STRWH measures the height character", [](ByteCode& b) { b.Str("abc").Op(STRWH); }, {21.0f, 9.0f}},
      {"STRH is the font size", [](ByteCode& b) { b.Op(STRH); }, {20.0f}},
      {"STRHL is the line distance", [](ByteCode& b) { b.Op(STRHL); }, {-35.0f}},
  };
  for (uint32_t mode_op : {TYPESET_FREETYPE, TYPESET_CAIRO}) {
    for (const Case& c : cases) {
      TextFixture f;
      f.container.SetFontFile(dir / "font.ttf");
      ByteCode b;
      b.Op(mode_op).Num(3).Num(20).Op(SELECTFONT);
      c.code(b);
      ASSERT_EQ(f.Go(b), 0u) << c.name;
      ASSERT_EQ(f.psd().GetStackCount(), c.reals.size()) << c.name;
      for (size_t k = 0; k < c.reals.size(); ++k) {
        EXPECT_FLOAT_EQ(f.psd().Entry(PS_STACK_BOTTOM + static_cast<int>(k)).v.f, c.reals[k]) << c.name;
      }
    }
  }
}

TEST(SelectFont, EngineFontsByNumber) {
  vemtic::test::TempDir dir;
  ASSERT_TRUE(vemtic::test::WriteFile(dir / "font.ttf", "font"));
  for (int32_t answer : {0, 5}) {
    TextFixture f;
    f.container.SetFontFile(dir / "font.ttf");
    f.log.select_result = answer;
    ByteCode b;
    b.Op(TYPESET_FREETYPE).Num(3).Real(12.5f).Op(SELECTFONT);
    EXPECT_EQ(f.Go(b), answer == 0 ? 0u : 0x47000049u);
    EXPECT_EQ(Only(Heard(f.log), "selectfont"), (std::vector<std::string>{"selectfont 3 12.5"}));
    EXPECT_EQ(f.psd().GetStackCount(), 0u) << "operands are removed either way";
    // The requested size is recorded even when the engine refuses the font, and the engine's own
    // answer 5 is replaced by the interpreter's error code.
    EXPECT_DOUBLE_EQ(f.psd().GetFontSize(), 12.5);
  }
}

TEST(SelectFont, ByteCodeFontsBySize) {
  struct Case {
    float size;
    const char* font;  // selected afterwards; null: refused
    double scale;
  };
  // The largest font that is not bigger than the size wins, with a little slack: 11.95 still takes
  // f12 at 0.9958, while 11.8 would need 0.983 and falls back to f10 at 1.18. Beyond the largest
  // font the scale grows, 40 / 16 = 2.5.
  const Case cases[] = {
      {12.0f, "f12", 1.0}, {11.95f, "f12", 11.95 / 12.0}, {11.8f, "f10", 1.18}, {40.0f, "f16", 2.5}, {5.0f, nullptr, 0.0},
  };
  for (const Case& c : cases) {
    TextFixture f;
    ByteCode b;
    AddGlyphFont(b, "f10", 10.0, {{'A', 6, 8}});
    AddGlyphFont(b, "f12", 12.0, {{'A', 6, 8}});
    AddGlyphFont(b, "f16", 16.0, {{'A', 6, 8}});
    const int32_t id = b.table.GetFontId(0);
    // The id belongs to f10 in all rows, yet f12 and f16 get selected too: the size picks the
    // font, not the index inside the id.
    b.Op(TYPESET_POSTSCRIPT).Num(id).Real(c.size).Op(SELECTFONT);
    EXPECT_EQ(f.Go(b), c.font ? 0u : 0x47000049u) << c.size;
    EXPECT_EQ(f.psd().GetStackCount(), 0u) << c.size;
    if (c.font) {
      EXPECT_STREQ(b.table.GetFont(b.table.GetCurrentFontIndex())->name, c.font) << c.size;
      // The size passes through a float, so 11.95 / 12 worked out in double may differ in the last
      // digits and the check needs a tolerance.
      EXPECT_NEAR(b.table.GetFontScale(), c.scale, 1e-6) << c.size;
    }
  }
}

}  // namespace
