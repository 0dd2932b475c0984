// Source snippets and the code words they compile to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compile_fixture.h"
#include "vemtic_engine/ps_opcodes.h"

namespace {

using namespace PsOpcode;
using compiler_test::Project;

// Copies the bit pattern instead of converting the number: 1.5f has to appear in the code as the
// four bytes of the float, while a cast to uint32_t would give 1.
uint32_t FloatWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// One snippet with the complete code it must give, in order; one word more or less fails the case.
// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct WordCase {
  const char* name;
  const char* source;
  std::vector<uint32_t> words;
};

// Jump operands are distances in words. In if_patched IF stands at word 4 and its operand 3 spans
// the way to END_IF at 7; in loop_with_exit EXIT at 3 is 4 words before LOOP at 7, and LOOP's own
// 7 counts back to LOOP_BEGIN at 0. A call differs: the 3 before GOTO is the absolute position of
// the body, behind PROC_BEGIN, PROC_NAME and the name's index. Variables and texts are numbered
// separately from 0 by first appearance, so editing a snippet can shift later indexes.
const WordCase kWordCases[] = {
    {"variable_definition", "/x 5 def", {DEF_BEGIN, PUSH_num, 5, PUSH_VarIndex, 0, DEF}},
    {"last_literal_of_definition", "/x 3 4 add def",
     {DEF_BEGIN, PUSH_num, 3, PUSH_num, 4, 0x7200, PUSH_VarIndex, 0, DEF}},
    {"if_patched", "true { 1 } if", {PUSH_b, 1, PUSH_i_hide, 3, IF, PUSH_num, 1, END_IF}},
    {"ifelse_with_joined_braces", "true { 1 }{ 2 } ifelse",
     {PUSH_b, 1, PUSH_i_hide, 5, IF, PUSH_num, 1, PUSH_i_hide, 3, ELSE_BEGIN, PUSH_num, 2, END_IFELSE}},
    {"loop_with_exit", "{ exit } loop", {LOOP_BEGIN, NOPERATION, NOPERATION, EXIT, 4, PUSH_i_hide, 7, LOOP}},
    {"repeat", "3 { 1 } repeat",
     {PUSH_num, 3, PUSH_i_hide, 5, REPEAT_BEGIN, PUSH_num, 1, PUSH_i_hide, 5, REPEAT}},
    {"repeat_with_exit", "3 { exit } repeat",
     {PUSH_num, 3, PUSH_i_hide, 5, REPEAT_BEGIN, EXIT_REPEAT, 4, PUSH_i_hide, 5, REPEAT}},
    {"exit_of_inner_loop_only", "{ { exit } loop exit } loop",
     {LOOP_BEGIN, NOPERATION, NOPERATION, LOOP_BEGIN, NOPERATION, NOPERATION, EXIT, 4, PUSH_i_hide, 7, LOOP, EXIT, 4,
      PUSH_i_hide, 15, LOOP}},
    {"procedure_and_call", "/f { 1 } def f",
     {PROC_BEGIN, PROC_NAME, 0, PUSH_num, 1, RETURN, PUSH_i_hide, 3, GOTO, PROC_NAME, 0}},
    {"variable_use", "/x 1 def x", {DEF_BEGIN, PUSH_num, 1, PUSH_VarIndex, 0, DEF, PUSH_v, 0}},
    {"operator", "10 20 moveto", {PUSH_num, 10, PUSH_num, 20, 0x7B03}},
    {"real_number", "1.5", {PUSH_f, FloatWord(1.5f)}},
    {"sign_alone", "- +", {PUSH_num, 0, PUSH_num, 0}},
    {"dot_alone", ".", {PUSH_f, FloatWord(0.0f)}},
    {"negative", "-42", {PUSH_num, static_cast<uint32_t>(-42)}},
    // Integers past 32 bits take the nearest end of the range, never a wrapped value.
    {"largest_integers", "2147483647 -2147483648", {PUSH_num, 0x7fffffffu, PUSH_num, 0x80000000u}},
    {"integers_past_32_bits", "2147483648 4294967296 -2147483649 99999999999999999999999",
     {PUSH_num, 0x7fffffffu, PUSH_num, 0x7fffffffu, PUSH_num, 0x80000000u, PUSH_num, 0x7fffffffu}},
    {"comment_ends_token", "1% note\n2", {PUSH_num, 1, PUSH_num, 2}},
    {"last_line_without_lf", "1 2", {PUSH_num, 1, PUSH_num, 2}},
    {"string", "(abc)", {PUSH_s, 0}},
    {"same_string_once", "(abc) (abc) (d)", {PUSH_s, 0, PUSH_s, 0, PUSH_s, 1}},
    {"procedure_name_and_text_share", "/f { 1 } def (f) (g) (f)",
     {PROC_BEGIN, PROC_NAME, 0, PUSH_num, 1, RETURN, PUSH_s, 0, PUSH_s, 1, PUSH_s, 0}},
    {"array_definition", "/a [1 2 3] def", {DEF_BEGIN, BRACKET_OPEN, ARRAY_DECL, PUSH_VarIndex, 0, DEF}},
    {"array_operator", "/a 2 array def",
     {DEF_BEGIN, PUSH_num, 2, PUSH_VarIndex, 0, ARRAY, PUSH_VarIndex, 0, DEF}},
    {"store", "/x 1 def /x 2 store",
     {DEF_BEGIN, PUSH_num, 1, PUSH_VarIndex, 0, DEF, DEF_BEGIN, PUSH_num, 2, PUSH_VarIndex, 0, STORE}},
    {"exch", "1 2 exch", {PUSH_num, 1, PUSH_num, 2, EXCH}},
    {"exch_in_definition", "/x 1 2 exch def",
     {DEF_BEGIN, PUSH_num, 1, PUSH_num, 2, EXCH_DUMMY, PUSH_VarIndex, 0, DEF}},
    {"by_name_definitions", "(a) cvx cvn 1 def (b) cvn 2 def",
     {PUSH_s, 0, CVX_CVN, 0x7718, PUSH_num, 1, DEF_BY_NAME_ON_DEMAND, PUSH_s, 1, 0x7718, PUSH_num, 2, DEF_BY_NAME}},
    {"by_name_store", "(a) cvn 1 store", {PUSH_s, 0, 0x7718, PUSH_num, 1, STORE_BY_NAME}},
    {"glodemand_sets_flag_again", "(a) cvn 1 def (b) cvn_glodemand 2 def",
     {PUSH_s, 0, 0x7718, PUSH_num, 1, DEF_BY_NAME_ON_DEMAND, PUSH_s, 1, 0x7719, PUSH_num, 2, DEF_BY_NAME_ON_DEMAND}},
    {"no_code_keywords", "begin breakpoint end setcharwidth", {}},
    {"event_names_dropped", "/mousedown 0 def 1", {PUSH_num, 1}},
    {"project_head_bbox", "%?projecthead\n%?bbox 0 0 800 480\n",
     {PROC_BBOX, 0, PROC_BBOX, 0, PROC_BBOX, 800, PROC_BBOX, 480}},
    {"bbox_outside_head", "%?bbox 0 0 800 480\n1", {PUSH_num, 1}},
    {"special_comment_in_body_is_comment", "{ %?projecthead 5\n } loop",
     {LOOP_BEGIN, NOPERATION, NOPERATION, PUSH_i_hide, 5, LOOP}},
    {"comment_between_brace_and_if", "true { 1 } % why\n if",
     {PUSH_b, 1, PUSH_i_hide, 3, IF, PUSH_num, 1, END_IF}},
    {"selectfont_new_font", "/Arial_Bold 12 selectfont", {PUSH_num, 3584, PUSH_num, 12, SELECTFONT}},
    {"selectfont_legacy_size", "/kvfar016 25 selectfont", {PUSH_num, 2048, PUSH_num, 40, SELECTFONT}},
    {"selectfont_known_font_again", "/arial 10 selectfont /arial_italic 11 selectfont",
     {PUSH_num, 2048, PUSH_num, 10, SELECTFONT, PUSH_num, 2176, PUSH_num, 11, SELECTFONT}},
    {"unknown_special_comment", "%?nosuch 1 2\n3", {PUSH_num, 3}},
    {"token_split_by_percent_after_backslash", "(50\\%) ", {PUSH_s, 0}},
};

class Words : public ::testing::TestWithParam<WordCase> {};

// Each case gets a Project of its own, so that the indexes in the expected words start at 0
// whatever ran before. The return code is asserted first: after a failed compile the words are not
// compared, and the message shows the code in hex with the expression.
TEST_P(Words, CompileToExpectedWords) {
  Project project;
  auto c = project.Compile(GetParam().source);
  ASSERT_EQ(c->rc, 0u) << std::hex << c->rc << " at " << c->expression;
  EXPECT_EQ(c->Words(), GetParam().words);
}

// The snippet's name replaces the running number gtest would append, so one case can be run by
// filter, for example Snippets/Words.CompileToExpectedWords/if_patched.
INSTANTIATE_TEST_SUITE_P(Snippets, Words, ::testing::ValuesIn(kWordCases),
                         [](const ::testing::TestParamInfo<WordCase>& info) { return info.param.name; });

// A text constant is kept up to 639 bytes: texts that differ only past that share one entry,
// the text that is exactly that part included, and each shorter text keeps its own.
TEST(CompileTexts, TextsEqualInTheirKeptPartShareOneEntry) {
  const std::string kept(PSTAB_TEXT_SIZE - 1, 'x');
  Project project;
  // Six texts give three entries: both long ones and the bare kept part are entry 0, abc is entry
  // 1, and the text of 638 characters is entry 2. That last one is a prefix of entry 0, so a
  // comparison that stopped at the shorter length would wrongly merge the two.
  auto c = project.Compile("(" + kept + "AAA) (abc) (" + kept + "BBB) (" + kept + ") (" + kept.substr(1) + ") (abc)");
  ASSERT_EQ(c->rc, 0u) << std::hex << c->rc << " at " << c->expression;
  EXPECT_EQ(c->Words(), (std::vector<uint32_t>{PUSH_s, 0, PUSH_s, 1, PUSH_s, 0, PUSH_s, 0, PUSH_s, 2, PUSH_s, 1}));
  ASSERT_EQ(c->Table().GetStringConstantCount(), 3);
  EXPECT_EQ(c->Table().GetStringConstantOrEmpty(0), kept);
  EXPECT_EQ(c->Table().GetStringConstantOrEmpty(2), kept.substr(1));
}

// The compiler does not calculate the start value: for x it keeps 4, the last literal before def,
// and not the sum 7. The addition stays in the code words, as last_literal_of_definition shows.
TEST(CompileValues, DefinitionKeepsLastLiteralAsCompileTimeValue) {
  Project project;
  auto c = project.Compile("/x 3 4 add def /s (hi) def /r 2.5 def /b true def");
  ASSERT_EQ(c->rc, 0u);
  CPSVars& vars = *c->Table().GetVars();
  EXPECT_EQ(vars.GetEntry(vars.FindIndex("x"))->AsInteger(), 4);
  // Wrapped in std::string so that the characters are compared and not two pointers.
  EXPECT_EQ(std::string(vars.GetEntry(vars.FindIndex("s"))->string_value), "hi");
  EXPECT_FLOAT_EQ(vars.GetEntry(vars.FindIndex("r"))->AsReal(), 2.5f);
  EXPECT_EQ(vars.GetEntry(vars.FindIndex("b"))->value, 1u);
  // The value is the compile-time start value; the type is left to the run.
  EXPECT_EQ(vars.GetType(vars.FindIndex("x")), 0u);
}

// The code words of an array literal carry none of its elements (see array_definition), so the
// variable's value in the table is the place where 1, 2 and 3 have to be found.
TEST(CompileValues, ArrayLiteralBecomesConstantArray) {
  Project project;
  auto c = project.Compile("/a [1 2 3] def");
  ASSERT_EQ(c->rc, 0u);
  // A reference into the table that the compilation holds, so c has to outlive it. The type is
  // asserted before GetArray is used on the value.
  const PostScript::GenericValue& a = c->Table().GetVars()->GetArrayValue(0);
  ASSERT_EQ(a.GetType(), PostScript::GenericValueType::Array);
  EXPECT_TRUE(a.GetArray().IsConstant());
  EXPECT_EQ(a.GetArray().Size(), 3u);
  EXPECT_EQ(a.GetArray().At(2).GetInteger(), 3);
}

// The doubled backslashes are for C++; the compiler reads a\(b\)c. Escaped parentheses lose their
// backslash, balanced ones need none, \t and \n become control characters, and an unknown escape
// such as \q keeps its backslash. Blanks and line breaks inside the parentheses stay as written.
TEST(CompileValues, StringEscapesAndNesting) {
  Project project;
  auto c = project.Compile("(a\\(b\\)c) (x(y)z) (t\\tn\\n\\q) (two  words\n  next)");
  ASSERT_EQ(c->rc, 0u);
  EXPECT_STREQ(c->Table().GetStringConstantOrEmpty(0), "a(b)c");
  EXPECT_STREQ(c->Table().GetStringConstantOrEmpty(1), "x(y)z");
  EXPECT_STREQ(c->Table().GetStringConstantOrEmpty(2), "t\tn\n\\q");
  EXPECT_STREQ(c->Table().GetStringConstantOrEmpty(3), "two  words\n  next");
}

// A token read ahead and handed back (after a literal name, say) keeps the blank that ended it,
// so a string literal that goes on past that blank keeps it too.
TEST(CompileValues, BlanksInStringsAfterReadAhead) {
  // Source and the text expected from it. A tab, a double blank and a line feed are all tried,
  // since a blank put back as a plain single space would pass with the first case alone.
  const std::pair<std::string, std::string> cases[] = {
      {"/title (Host demo) def", "Host demo"},
      {"/title (tab\tand\ttab) def", "tab\tand\ttab"},
      {"/title (a\tb c) def", "a\tb c"},
      {"/title (two  blanks) def", "two  blanks"},
      {"/title (line\nend) def", "line\nend"},
  };
  for (const auto& [source, text] : cases) {
    // A fresh project for each source, so that a text left by an earlier case cannot satisfy the
    // search below.
    Project project;
    std::string unescaped;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) {
        unescaped.push_back(text[i + 1] == 't' ? '\t' : '\n');
        ++i;
      } else {
        unescaped.push_back(text[i]);
      }
    }
    auto c = project.Compile(source);
    ASSERT_EQ(c->rc, 0u) << source;
    // The search goes through all constants, so the test does not depend on the index the text was
    // given.
    bool found = false;
    for (int i = 0; i < c->Table().GetStringConstantCount(); ++i) {
      if (unescaped == c->Table().GetStringConstantOrEmpty(i)) found = true;
    }
    EXPECT_TRUE(found) << source;
  }
}

TEST(CompileValues, ProjectHeaderAndVariableComments) {
  Project project;
  // The head must be opened by %?projecthead before its fields; bbox_outside_head shows that a
  // bounding box without it leaves no trace in the code. The %?use and %?type lines follow the
  // definition of x and describe that variable, not the next one.
  auto c = project.Compile(
      "%?projecthead\n%?proj_name Demo  project\n%?proj_ver 1.2\n%?position LeftBottom\n%?scale BestFit\n"
      "%?bbox 0 0 800 480\n/x 1 def\n%?use GLO\n%?type REAL\n/MXscrollOnMsgSym 0 def\n");
  ASSERT_EQ(c->rc, 0u) << std::hex << c->rc;
  CPSTab& t = c->Table();
  // The two blanks between the words of the name in the source come out as one, unlike blanks in a
  // string literal.
  EXPECT_STREQ(t.GetProjectName(), "Demo project");
  EXPECT_STREQ(t.GetProjectVersion(), "1.2");
  EXPECT_EQ(t.GetPosition(), PSTAB_POSITION_LEFT_BOTTOM);
  EXPECT_EQ(t.GetScalingMode(), PSTAB_SCALING_BEST_FIT);
  // Indexes 2 and 3 are the last two of the four numbers, 800 and 480.
  EXPECT_EQ(t.GetBoundingBox(2), 800);
  EXPECT_EQ(t.GetBoundingBox(3), 480);
  EXPECT_EQ(t.GetVars()->GetScope(0), 3u);
  EXPECT_EQ(t.GetVars()->GetDeclaredType(0), 2u);
  // The second variable has no %?type line of its own, yet it does not take over the 2 declared
  // for x: its declared type is 4.
  EXPECT_EQ(t.GetVars()->GetDeclaredType(1), 4u);
}

// The recorded position is that of the first body word. The literal 1 fills words 0 and 1,
// PROC_BEGIN is 2, PROC_NAME and the name's index are 3 and 4, so the body starts at 5.
TEST(CompileValues, ProcedureStartIsRecorded) {
  Project project;
  auto c = project.Compile("1 /f { 2 } def");
  ASSERT_EQ(c->rc, 0u);
  EXPECT_EQ(c->Table().FindProcedure("f"), 5);
  const PSTextEntry* entry = nullptr;
  // The procedure's name is itself a text constant, here number 0, and its entry carries the same
  // start position that FindProcedure returns.
  ASSERT_EQ(c->Table().GetStringConstant(0, &entry), 0u);
  EXPECT_EQ(entry->position, 5);
}

TEST(CompileFonts, FontLibraryDefinesGlyphProceduresAndMatrix) {
  Project project;
  // The library has to be on disk before Compile, which reads it when it meets run. The open
  // parenthesis before %?fontbegin would start a string if that part were read as code, so it
  // checks that the binary data is skipped.
  project.Write("kvfx.ps",
                "%?class kvfx\n%?version 0002\n%?fontfile\nbinary ( data\n%?fontbegin\n/FontMatrix [2 0 0 2.5 0 0]\n"
                "/Other { 3 4 setcharwidth } def\n/C65 { 7 9 setcharwidth 1 2 moveto } def\n%?fontend\nmore data\n");
  auto c = project.Compile("(kvfx.ps) run\n/kvfx 12 selectfont\n");
  ASSERT_EQ(c->rc, 0u) << std::hex << c->rc << " " << c->expression;
  const CPSTab& table = c->Table();
  ASSERT_EQ(table.GetFontCount(), 1) << "selectfont found the defined font";
  const PSFontEntry& font = *table.GetFont(0);
  EXPECT_STREQ(font.name, "kvfx");
  EXPECT_STREQ(font.version, "0002");
  EXPECT_EQ(font.compiled, 1);
  // Elements 0 and 3 of a PostScript matrix are the horizontal and vertical scale.
  EXPECT_DOUBLE_EQ((*font.matrix)[0], 2.0);
  EXPECT_DOUBLE_EQ((*font.matrix)[3], 2.5);
  const std::vector<uint32_t> words = c->Words();
  // The font opens with the empty procedure of characters without a glyph; the glyph
  // procedures keep their drawing code, the metric pushes are gone.
  const std::vector<uint32_t> expected = {PROC_BEGIN, RETURN,   BRACKET_OPEN, ARRAY_DECL, PROC_BEGIN, RETURN,
                                          PROC_BEGIN, PUSH_num, 1,            PUSH_num,   2,          0x7B03,
                                          RETURN,     PUSH_num, 2048,         PUSH_num,   12,         SELECTFONT};
  EXPECT_EQ(words, expected);
  // Word 5 is the RETURN of /Other, not the empty procedure at word 0: /Other takes over as
  // default and supplies the default size 3 by 4 from its setcharwidth.
  EXPECT_EQ(font.default_glyph_position, 5);
  EXPECT_DOUBLE_EQ(font.default_width, 3.0);
  EXPECT_DOUBLE_EQ(font.default_height, 4.0);
  ASSERT_TRUE(font.blocks[0]);
  // Code 65 comes from the name C65. Its PROC_BEGIN is word 6, so the drawing code starts at 7,
  // and the 7 and 9 before setcharwidth end up as width and height.
  EXPECT_EQ((*font.blocks[0])[65].position, 7);
  EXPECT_DOUBLE_EQ((*font.blocks[0])[65].width, 7.0);
  EXPECT_DOUBLE_EQ((*font.blocks[0])[65].height, 9.0);
  EXPECT_EQ((*font.blocks[0])[66].position, 5) << "other characters run the default procedure";
}

// The last field is the length the font list must have afterwards, which shows whether two
// selections shared an entry.
struct FontIdCase {
  const char* name;
  const char* source;
  std::vector<uint32_t> words;
  int fonts;
};

// Fonts selected by name are entries of the table's font list; ids carry style and weight.
const FontIdCase kFontIdCases[] = {
    {"regular", "/Arial 10 selectfont", {PUSH_num, 0 | 4 << 9, PUSH_num, 10, SELECTFONT}, 1},
    {"bold_italic", "/Arial_Bold_Italic 10 selectfont", {PUSH_num, 0 | 2 << 6 | 7 << 9, PUSH_num, 10, SELECTFONT}, 1},
    {"same_family_twice", "/arial 1 selectfont /Arial_Thin 2 selectfont",
     {PUSH_num, 4 << 9, PUSH_num, 1, SELECTFONT, PUSH_num, 1 << 9, PUSH_num, 2, SELECTFONT}, 1},
    {"second_family", "/a 1 selectfont /b 2 selectfont",
     {PUSH_num, 4 << 9, PUSH_num, 1, SELECTFONT, PUSH_num, 1 | 4 << 9, PUSH_num, 2, SELECTFONT}, 2},
    {"legacy_size_scaled", "/kvfar016 25 selectfont", {PUSH_num, 4 << 9, PUSH_num, 40, SELECTFONT}, 1},
    {"large_legacy_is_bold", "/kvfar020 10 selectfont", {PUSH_num, 7 << 9, PUSH_num, 20, SELECTFONT}, 1},
};

class FontIds : public ::testing::TestWithParam<FontIdCase> {};

// An id joins the index in the font list with 2 << 6 for italic and the weight from bit 9 up: bold
// italic at index 0 is 128 + 3584 = 3712. Thin, regular and bold are weights 1, 4 and 7. Legacy
// names fold their number into the size, so kvfar016 at 25 gives 25 * 1.6 = 40, and kvfar020 at 10
// gives 20 and is bold as well.
TEST_P(FontIds, SelectFontNamesATableFont) {
  Project project;
  auto c = project.Compile(GetParam().source);
  ASSERT_EQ(c->rc, 0u) << std::hex << c->rc;
  EXPECT_EQ(c->Words(), GetParam().words);
  EXPECT_EQ(c->Table().GetFontCount(), GetParam().fonts);
}

INSTANTIATE_TEST_SUITE_P(Table, FontIds, ::testing::ValuesIn(kFontIdCases),
                         [](const ::testing::TestParamInfo<FontIdCase>& info) { return info.param.name; });

}  // namespace
