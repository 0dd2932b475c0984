/*
 * Checks the text, procedure, page and CVX tables that a CPSTab keeps beside its code words, and
 * the scans that read the code to fill or query them. Texts are usually added first, because their
 * indexes become operands in the words appended next. A Build, Collect or Resolve call then reads
 * those words, and its result is compared with positions counted by hand. One word more or less in
 * such a list moves the positions expected behind it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/ps_opcodes.h"

namespace op = PsOpcode;

namespace {

// Adds the text when it is missing, so a call can change the table. A failed check does not stop
// the test.
int TextIndex(CPSTab& t, const char* text) {
  int index = -1;
  EXPECT_EQ(t.FindStringConstant(text, &index), 0u);
  return index;
}

TEST(PSTabTexts, FindOrAddMatchesWholeTexts) {
  CPSTab t;
  EXPECT_EQ(TextIndex(t, "abc"), 0);
  EXPECT_EQ(TextIndex(t, "ab"), 1);  // a prefix is another text
  EXPECT_EQ(TextIndex(t, "abc"), 0);
  EXPECT_EQ(t.GetStringConstantCount(), 2);
  int index = -1;
  EXPECT_EQ(t.FindStringConstantN("abcdef", 3, &index), 0u);
  EXPECT_EQ(index, 0);
  const PSTextEntry* entry = nullptr;
  ASSERT_EQ(t.GetStringConstant(1, &entry), 0u);
  EXPECT_EQ(entry->text, "ab");
  EXPECT_EQ(entry->position, -1);
  EXPECT_EQ(t.GetStringConstant(2, &entry), PS_ERR_TEXT_TABLE);
  EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(t.GetStringConstant(-1, &entry), PS_ERR_TEXT_TABLE);
  EXPECT_STREQ(t.GetStringConstantOrEmpty(5), "");
}

TEST(PSTabTexts, EmptyTextReusesTheFirstEmptyEntry) {
  CPSTab t;
  TextIndex(t, "x");
  EXPECT_EQ(TextIndex(t, ""), 1);
  EXPECT_EQ(TextIndex(t, ""), 1);
  CPSTab first;
  EXPECT_EQ(TextIndex(first, ""), 0);
  EXPECT_EQ(TextIndex(first, ""), 0);
  EXPECT_EQ(first.GetStringConstantCount(), 1);
}

TEST(PSTabTexts, LongTextsAreCutTo639Characters) {
  CPSTab t;
  const std::string text(700, 'z');
  int index = -1;
  t.FindStringConstantN(text.c_str(), 700, &index);
  EXPECT_EQ(std::strlen(t.GetStringConstantOrEmpty(index)), 639u);
  int again = -1;
  // The text is cut before the search, so the same 700 characters, or just their first 639, find
  // the stored entry and add no other.
  t.FindStringConstantN(text.c_str(), 700, &again);
  EXPECT_EQ(again, index);
  EXPECT_EQ(t.GetStringConstantCount(), 1);
  t.FindStringConstantN(text.c_str(), 639, &again);
  EXPECT_EQ(again, index);
}

TEST(PSTabTexts, AddStringConstantReusesAndEmits) {
  CPSTab t;
  const int a = t.AddStringConstant("hello", false, false);
  const int words = t.GetWordCount();
  // The first flag appends the index of the entry as a code word, the second allows an entry that
  // exists to be used again. So this call adds one word and no text.
  EXPECT_EQ(t.AddStringConstant("hello", true, true), a);
  EXPECT_EQ(t.GetStringConstantCount(), 1);
  EXPECT_EQ(t.GetWordCount(), words + 1);
  EXPECT_EQ(t.GetLastWord(), static_cast<uint32_t>(a));
  EXPECT_EQ(t.AddStringConstant("hello", false, false), 1);  // without reuse a new entry
  // Two entries now hold hello, and the search from the end finds the later one.
  EXPECT_EQ(t.FindStringConstantFromEnd("hello"), 1);
  EXPECT_EQ(t.FindStringConstantFromEnd("missing"), -1);
}

TEST(PSTabTexts, DummyTextsCountUp) {
  CPSTab t;
  const int first = t.AddDummyStringConstant();
  const int second = t.AddDummyStringConstant();
  const std::string a = t.GetStringConstantOrEmpty(first);
  const std::string b = t.GetStringConstantOrEmpty(second);
  ASSERT_EQ(a.rfind("dmyStr", 0), 0u);
  // Comparing the two numbers keeps the test independent of where the count starts; substr(6)
  // skips the letters of dmyStr.
  EXPECT_EQ(std::stoi(b.substr(6)), std::stoi(a.substr(6)) + 1);
}

TEST(PSTabTexts, ReferencesInCodeWords) {
  CPSTab t;
  t.AppendWordPair(op::PUSH_s, 0);
  EXPECT_EQ(t.SetStringConstantRef(1, "first"), 0u);
  EXPECT_STREQ(t.GetReferencedText(1), "first");
  // The call before wrote index 0 over word 1. This one puts index 1 there and moves the 0 to word
  // 2, so 1 and 2 then read second and first.
  EXPECT_EQ(t.InsertStringConstantRef(1, "second"), 0u);
  EXPECT_EQ(t.GetWord(1), 1u);
  EXPECT_STREQ(t.GetReferencedText(1), "second");
  EXPECT_STREQ(t.GetReferencedTextChecked(2), "first");
  EXPECT_STREQ(t.GetReferencedTextChecked(-1), "");
  EXPECT_STREQ(t.GetReferencedTextChecked(3), "");
  t.AppendWord(77);
  EXPECT_STREQ(t.GetReferencedText(3), "");  // 77 names no entry
  PSTextEntry copy{};
  copy.text = "copied";
  copy.position = 12;
  t.AppendStringConstantCopy(copy);
  const PSTextEntry* entry = nullptr;
  t.GetStringConstant(t.GetStringConstantCount() - 1, &entry);
  EXPECT_EQ(entry->position, 12);
}

TEST(PSTabProcedures, MapFindsOverwritesAndShifts) {
  CPSTab t;
  EXPECT_EQ(t.FindProcedure("never"), -1);
  t.AddProcedure("b", 10);
  t.AddProcedure("a", 10);
  t.AddProcedure("c", 30);
  // Both b and a lie at 10, and a is the name given back although b was added first. Position 11
  // finds nothing, so the exact start is needed.
  EXPECT_EQ(t.GetProcedureName(10), "a");
  EXPECT_EQ(t.GetProcedureName(11), "");
  t.AddProcedure("c", 31);
  EXPECT_EQ(t.FindProcedure("c"), 31);
  // Only positions behind 10 move: a stays where it is and c goes from 31 to 36.
  t.ShiftProcedurePositions(10, 5);
  EXPECT_EQ(t.FindProcedure("a"), 10);
  EXPECT_EQ(t.FindProcedure("c"), 36);
}

TEST(PSTabScans, IfPositionsExcludeTheLastWord) {
  CPSTab t;
  t.AppendWords(op::IF, 0, op::IF);
  std::vector<int> out{99};
  // The list is emptied first, so the 99 is gone. Of the IFs at 0 and 2 only the first is
  // reported. A range that ends past the three words gives an empty list, not a partial one.
  t.GetIfPositions(0, t.GetWordCount(), out);
  EXPECT_EQ(out, (std::vector<int>{0}));
  t.GetIfPositions(2, 3, out);
  EXPECT_TRUE(out.empty());
  t.GetIfPositions(0, 9, out);
  EXPECT_TRUE(out.empty());
}

TEST(PSTabScans, ProcedureNamesDefinitionsAndGotoSites) {
  CPSTab t;
  const int name = t.AddStringConstant("proc", false, false);
  t.SetStringConstantPosition(name, 3);
  // 0 PROC_BEGIN 1 PROC_NAME 2 name | 3 DEF_BEGIN 4 x 5 x 6 PUSH_VarIndex 7 var 8 DEF
  // 9 RETURN | 10 PUSH_num 11 target 12 GOTO 13 PROC_NAME 14 name
  t.AppendWords(op::PROC_BEGIN, op::PROC_NAME, static_cast<uint32_t>(name));
  t.AppendWords(op::DEF_BEGIN, 0, 0, op::PUSH_VarIndex, 4, op::DEF);
  t.AppendWord(op::RETURN);
  t.AppendWords(op::PUSH_num, 3, op::GOTO, op::PROC_NAME, static_cast<uint32_t>(name));
  std::vector<PSTextEntry> names;
  // PROC_NAME stands at 1 and at 13 with the same index, yet the name is listed once.
  t.CollectProcedureNames(0, t.GetWordCount(), names);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].text, "proc");
  std::vector<std::pair<int, int>> defs;
  t.CollectVariableDefinitions(0, t.GetWordCount(), defs);
  // The pair holds the operand of PUSH_VarIndex, 4, and the position of DEF_BEGIN, 3.
  EXPECT_EQ(defs, (std::vector<std::pair<int, int>>{{4, 3}}));
  std::vector<int> sites;
  // The collected entry carries position 3, set at the start. The operand before the GOTO equals
  // it, and the result is the index of that operand, 11, not that of the GOTO.
  t.CollectGotoSites(names[0], sites);
  EXPECT_EQ(sites, (std::vector<int>{11}));
}

// A page: PAGE PROC_BEGIN PROC_NAME index, body...
void AppendPage(CPSTab& t, const char* name) {
  // These flags reuse a text that exists and append no word, so a page takes 15 words: four for
  // its head, ten fillers and a RETURN.
  const int index = t.AddStringConstant(name, false, true);
  t.AppendWords(op::PAGE, op::PROC_BEGIN, op::PROC_NAME, static_cast<uint32_t>(index));
  t.AppendWords(op::NOPERATION, op::NOPERATION, op::NOPERATION, op::NOPERATION, op::NOPERATION, op::NOPERATION);
  t.AppendWords(op::NOPERATION, op::NOPERATION, op::NOPERATION, op::NOPERATION, op::RETURN);
}

TEST(PSTabPages, BuildAndFind) {
  CPSTab t;
  t.AppendWord(op::NOPERATION);
  AppendPage(t, "main");
  AppendPage(t, "setup");
  t.AppendWords(op::PUSH_num, op::PAGE);  // a number that happens to equal PAGE
  for (int i = 0; i < 14; ++i) t.AppendWord(op::NOPERATION);
  // The page main begins at 1, so its body behind the name index is at 5, and setup follows 15
  // words later at 20. The PAGE at 32 is the operand of the PUSH_num at 31 and opens no page.
  t.BuildPageTable();
  ASSERT_EQ(t.GetPageCount(), 2);
  EXPECT_EQ(t.FindPage("main"), 5);
  EXPECT_EQ(t.FindPage("setup"), 20);
  EXPECT_EQ(t.FindPage("none"), -1);
}

TEST(PSTabPages, AtMost150PagesAreRecorded) {
  CPSTab t;
  t.AppendWord(op::NOPERATION);
  for (int p = 0; p < 152; ++p) AppendPage(t, ("page" + std::to_string(p)).c_str());
  t.BuildPageTable();
  EXPECT_EQ(t.GetPageCount(), 150);
  EXPECT_EQ(t.FindPage("page151"), -1);
  CPSTab small;
  // A PAGE as the last word has no head behind it and is not counted.
  small.AppendWords(op::NOPERATION, op::PAGE);
  small.BuildPageTable();
  EXPECT_EQ(small.GetPageCount(), 0);
}

TEST(PSTabCvx, DirectTextTargetsAndTheirProcedures) {
  CPSTab t;
  const int name = t.AddStringConstant("target", false, false);
  // 0 NOP 1 PROC_BEGIN 2 PROC_NAME 3 name 4 body... | 6 PUSH_s 7 name 8 CVX
  t.AppendWords(op::NOPERATION, op::PROC_BEGIN, op::PROC_NAME, static_cast<uint32_t>(name), op::NOPERATION,
                op::RETURN);
  t.AppendWords(op::PUSH_s, static_cast<uint32_t>(name), op::CVX);
  t.BuildCvxTable();
  ASSERT_EQ(t.GetCvxCount(), 1);
  // Position 4 is the body behind the name operand. Adding the name again answers 0 because it is
  // known, and giving it another position answers -1. A new index answers 1, even 99, which names
  // no text.
  EXPECT_EQ(t.FindCvxTarget("target"), 4);
  EXPECT_EQ(t.AddCvxTarget(name), 0);
  EXPECT_EQ(t.AddCvxTargetAt(name, 9), -1);
  EXPECT_EQ(t.AddCvxTargetAt(99, 9), 1);
  EXPECT_EQ(t.FindCvxTarget("missing"), -1);
}

TEST(PSTabCvx, ManyTargetsGrowTheBlock) {
  CPSTab t;
  for (int k = 0; k < 400; ++k) EXPECT_EQ(t.AddCvxTarget(k), 1);
  EXPECT_EQ(t.GetCvxCount(), 400);
  EXPECT_EQ(t.GetCvxTarget(399).name_index, 399);
  EXPECT_EQ(t.GetCvxTarget(400).position, -1);
}

// proc "show" takes one parameter x and runs "x cvx"; it is called with the text "page".
CPSTab ParameterTable(bool recursive) {
  CPSTab t;
  int x = -1;
  t.GetVars()->Add("x", &x);
  const int show = t.AddStringConstant("show", false, false);
  const int page = t.AddStringConstant("page", false, false);
  t.AppendWord(op::NOPERATION);                                                          // 0
  t.AppendWords(op::PROC_BEGIN, op::PROC_NAME, static_cast<uint32_t>(show));            // 1..3
  const int body = t.GetWordCount();                                                     // 4
  // Gives show the position that the GOTO operands below hold, so that call sites can be matched
  // with the procedure.
  t.SetStringConstantPosition(show, body);
  t.AppendWords(op::DEF_BEGIN, op::NOPERATION, op::NOPERATION, op::NOPERATION);         // 4..7
  t.AppendWords(static_cast<uint32_t>(x), op::DEF);                                     // 8..9
  t.AppendWords(op::PUSH_v, static_cast<uint32_t>(x), op::CVX);                         // 10..12
  if (recursive) {
    // x passed on to show itself
    t.AppendWords(op::PUSH_v, static_cast<uint32_t>(x), op::PUSH_num, static_cast<uint32_t>(body), op::GOTO);
  }
  t.AppendWord(op::RETURN);
  t.AppendWords(op::PUSH_s, static_cast<uint32_t>(page));                               // argument
  t.AppendWords(op::PUSH_num, static_cast<uint32_t>(body), op::GOTO);                   // call site
  return t;
}

TEST(PSTabCvx, ParametersAreTracedToTheCallersArguments) {
  CPSTab t = ParameterTable(false);
  // The CVX at 12 runs x, the parameter defined at 4 to 9. Its value comes from the words in front
  // of the call, PUSH_s with page, so page is the one target found.
  EXPECT_EQ(t.ResolveCvxTarget(12), 1);
  ASSERT_EQ(t.GetCvxCount(), 1);
  EXPECT_STREQ(t.GetStringConstantOrEmpty(t.GetCvxTarget(0).name_index), "page");
}

TEST(PSTabCvx, RecursiveProceduresEndTheTrace) {
  CPSTab t = ParameterTable(true);
  // The call inside the procedure passes x on again, and following it would lead back to the same
  // parameter without end. It adds nothing, and the outer call still gives its one target.
  EXPECT_EQ(t.ResolveCvxTarget(12), 1);
  EXPECT_EQ(t.GetCvxCount(), 1);
}

TEST(PSTabCvx, UntracedVariablesFallBackToTheirInitialText) {
  CPSTab t;
  int v = -1;
  t.GetVars()->Add("v", &v);
  t.GetVars()->SetInitialText(v, "(home)");
  const int home = t.AddStringConstant("home", false, false);
  const int proc = t.AddStringConstant("p", false, false);
  t.AppendWords(op::NOPERATION, op::PROC_BEGIN, op::PROC_NAME, static_cast<uint32_t>(proc));
  t.AppendWords(op::PUSH_v, static_cast<uint32_t>(v), op::CVX, op::RETURN);
  // Nothing calls p, so there is no argument to find and the initial text of the variable is used.
  // It was stored without its parentheses, so it matches the entry home.
  EXPECT_EQ(t.ResolveCvxTarget(6), 1);
  EXPECT_EQ(t.GetCvxTarget(0).name_index, home);
  // A position that holds no CVX, or lies outside the eight words, gives 0.
  EXPECT_EQ(t.ResolveCvxTarget(1), 0);
  EXPECT_EQ(t.ResolveCvxTarget(1000), 0);
}

}  // namespace
