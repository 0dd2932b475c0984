/*
 * Exercises a CPSTab, a growing block of 32-bit code words with header fields, variables and texts
 * beside it, on small hand-made word lists. TableOf appends a literal list, the test makes an edit
 * or a scan, and WordsOf or GetWord reads back the result. The jump tests start from code as it
 * stands after an insertion: the new words are already in place, and the call only corrects the
 * stored distances. The header, copy and clear tests check what else belongs to the state of a
 * table.
 */
#include "vemtic_engine/PSTab.h"

#include <gtest/gtest.h>

#include "fake_runtime_host.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/ps_opcodes.h"

namespace op = PsOpcode;

namespace {

// A table holding exactly the given words.
CPSTab TableOf(std::initializer_list<uint32_t> words) {
  CPSTab t;
  for (uint32_t w : words) t.AppendWord(w);
  return t;
}

// Copies only the words up to the count, so the spare NOPERATION words behind them never take part
// in a comparison.
std::vector<uint32_t> WordsOf(const CPSTab& t) { return std::vector<uint32_t>(t.GetCode(), t.GetCode() + t.GetWordCount()); }

TEST(PSTabCode, CapacityGrowsInSteps) {
  CPSTab t(16384);
  EXPECT_EQ(t.GetCapacity(), 16384);
  // 16383 words still fit into 16384. The append below brings the count level with the capacity,
  // and that alone adds a step, so a spare word stays behind the code.
  EXPECT_EQ(t.Grow(16383), 0u);
  EXPECT_EQ(t.GetCapacity(), 16384);
  EXPECT_EQ(t.AppendWord(1), 0u);
  EXPECT_EQ(t.GetWordCount(), 16384);
  EXPECT_EQ(t.GetCapacity(), 32768);
  EXPECT_EQ(t.GetWord(16383), 1u);
  EXPECT_EQ(t.GetWord(100), op::NOPERATION);
}

// Many steps in a row, inserted at the front and appended: each step is 16384 words, whatever
// memory earlier steps left behind, and every word from the count up to the capacity is
// NOPERATION.
TEST(PSTabCode, ManyStepsKeepTheStepRuleAndNoOperationWords) {
  CPSTab t(16384);
  for (int step = 1; step <= 9; ++step) {
    const int count = step * 16384 + 5;
    ASSERT_EQ(t.InsertWords(0, 7u), 0u);
    ASSERT_EQ(t.Grow(count - t.GetWordCount()), 0u);
    ASSERT_EQ(t.GetWordCount(), count);
    EXPECT_EQ(t.GetCapacity(), (step + 1) * 16384) << "step " << step;
    for (int i = 0; i < step; ++i) ASSERT_EQ(t.GetWord(i), 7u) << "step " << step;
    // Reads through GetCode because GetWord answers 0 for an index at or past the count.
    for (int i = count; i < t.GetCapacity(); ++i) ASSERT_EQ(t.GetCode()[i], op::NOPERATION) << "word " << i;
  }
}

TEST(PSTabCode, ChangeCounterCountsEveryWordOperation) {
  CPSTab t;
  t.AppendWord(0x7100);
  EXPECT_EQ(t.GetWordCount(), 1);
  // An append costs 2, which matches one for the word grown and one for the word set. A pair costs
  // 3 by the same sum, two grown and one set, hence 2 + 3 = 5.
  EXPECT_EQ(t.GetChangeCounter(), 2);
  t.AppendWordPair(op::PUSH_num, 5);
  EXPECT_EQ(t.GetWordCount(), 3);
  EXPECT_EQ(t.GetChangeCounter(), 5);
  t.SetWord(99, 1);  // outside: counts all the same
  EXPECT_EQ(t.GetChangeCounter(), 6);
  t.SetWordPair(2, 1, 2);  // last pair would run past the end: nothing written
  EXPECT_EQ(t.GetWord(2), 5u);
  EXPECT_EQ(t.GetChangeCounter(), 7);
  t.Grow(4);
  EXPECT_EQ(t.GetChangeCounter(), 11);
  // Calls with several words count one for each word given and nothing extra for writing: 11 + 3 =
  // 14, then 14 + 6 = 20. Removals leave the counter where it is.
  t.InsertWords(0, 1, 2, 3);
  EXPECT_EQ(t.GetChangeCounter(), 14);
  t.AppendWords(1, 2, 3, 4, 5, 6);
  EXPECT_EQ(t.GetChangeCounter(), 20);
  t.RemoveLastWord();
  t.RemoveWordAt(0);
  EXPECT_EQ(t.GetChangeCounter(), 20);
  // An append adds 2, and 0xFFFF + 2 = 0x10001 keeps only 1 in 16 bits, so a later state can have
  // a smaller counter than an earlier one.
  t.SetChangeCounter(0xFFFF);
  t.AppendWord(1);
  EXPECT_EQ(t.GetChangeCounter(), 1);  // wraps at 16 bits
}

TEST(PSTabCode, BadPositionsAreRejected) {
  CPSTab t = TableOf({1, 2, 3});
  const uint16_t counter = t.GetChangeCounter();
  EXPECT_EQ(t.InsertSpace(t.GetWordCount() + 1, 1), PS_ERR_CORRUPT_TABLE);
  EXPECT_EQ(t.InsertSpace(-1, 1), PS_ERR_CORRUPT_TABLE);
  EXPECT_EQ(t.InsertSpace(0, -1), PS_ERR_CORRUPT_TABLE);
  EXPECT_EQ(t.Grow(-2), PS_ERR_CORRUPT_TABLE);
  EXPECT_EQ(t.GetWordCount(), 3);
  EXPECT_EQ(t.GetChangeCounter(), counter);
  // Reading outside gives 0 and no error, so a 0 alone does not tell whether the word exists.
  EXPECT_EQ(t.GetWord(-1), 0u);
  EXPECT_EQ(t.GetWord(3), 0u);
}

TEST(PSTabCode, InsertionsMoveTheTail) {
  CPSTab t = TableOf({1, 2, 3});
  t.InsertWordAt(1, 9);
  EXPECT_EQ(WordsOf(t), (std::vector<uint32_t>{1, 9, 2, 3}));
  t.InsertWordPairAt(0, 7, 8);
  EXPECT_EQ(WordsOf(t), (std::vector<uint32_t>{7, 8, 1, 9, 2, 3}));
  t.InsertSpace(2, 2);
  EXPECT_EQ(WordsOf(t), (std::vector<uint32_t>{7, 8, op::NOPERATION, op::NOPERATION, 1, 9, 2, 3}));
  t.InsertWords(1, 5, 6);
  EXPECT_EQ(t.GetWord(1), 5u);
  EXPECT_EQ(t.GetWord(2), 6u);
  EXPECT_EQ(t.GetWord(3), 8u);
  EXPECT_EQ(t.GetLastWord(), 3u);
  // A position outside leaves the fillers at the end.
  const int before = t.GetWordCount();
  // The result is still 0 and the count still rises by one, but the value 1 is not stored. Unlike
  // with InsertSpace, the caller cannot see from the result that the position was bad.
  EXPECT_EQ(t.InsertWords(-4, 1), 0u);
  EXPECT_EQ(t.GetWordCount(), before + 1);
  EXPECT_EQ(t.GetLastWord(), op::NOPERATION);
}

TEST(PSTabCode, RemovalsAndReset) {
  CPSTab t = TableOf({1, 2, 3, 4});
  t.RemoveWordAt(1);
  EXPECT_EQ(WordsOf(t), (std::vector<uint32_t>{1, 3, 4}));
  t.RemoveWordAt(-1);
  t.RemoveWordAt(3);  // at the count: names no word
  EXPECT_EQ(t.GetWordCount(), 3);
  t.RemoveLastWord();
  EXPECT_EQ(WordsOf(t), (std::vector<uint32_t>{1, 3}));
  CPSTab empty(0);
  empty.RemoveLastWord();
  EXPECT_EQ(empty.GetWordCount(), 0);
  EXPECT_EQ(empty.GetLastWord(), 0u);
  EXPECT_EQ(empty.AppendWord(5), 0u);  // grows from capacity 0
  EXPECT_EQ(empty.GetCapacity(), 16384);

  t.SetTableName("name");
  t.SetTableInfo("info");
  // ResetCode drops the words and empties both texts but keeps a block of one step ready. FreeCode
  // gives up the block as well.
  EXPECT_EQ(t.ResetCode(), 0u);
  EXPECT_EQ(t.GetWordCount(), 0);
  EXPECT_EQ(t.GetCapacity(), 16384);
  EXPECT_STREQ(t.GetTableName(), "");
  EXPECT_STREQ(t.GetTableInfo(), "");
  t.FreeCode();
  EXPECT_EQ(t.GetCapacity(), 0);
}

TEST(PSTabCode, SetWordsAtPositionsShiftsPositionsBehindThePivot) {
  CPSTab t = TableOf({0, 0, 0, 0, 0, 0});
  // Positions behind 1 move by 1 before the 7 is written: 0 stays, 2 becomes 3 and 4 becomes 5.
  // The 9 becomes 10, which lies outside the six words and is passed over.
  t.SetWordsAtPositions({0, 2, 4, 9}, 1, 1, 7);
  EXPECT_EQ(WordsOf(t), (std::vector<uint32_t>{7, 0, 0, 7, 0, 7}));
}

TEST(PSTabFixups, IfBlocksBeforeTheInsertionGrow) {
  // PUSH_num d IF ... [insert here] ... END_IF
  CPSTab t = TableOf({op::NOPERATION, op::NOPERATION, op::PUSH_num, 10, op::IF, 0, 0, 0});
  t.UpdateJumpSizeOfEnclosingIfBlocks(7, 3);
  EXPECT_EQ(t.GetWord(3), 13u);
  // A closed block between does not count.
  CPSTab closed = TableOf({0, 0, op::PUSH_num, 20, op::IF, op::PUSH_num, 4, op::IF, 0, op::END_IF, 0});
  // On the way back from 11, the END_IF at 9 closes the inner IF at 7, whose distance stays 4. The
  // outer IF at 4 is still open and goes from 20 to 22.
  closed.UpdateJumpSizeOfEnclosingIfBlocks(11, 2);
  EXPECT_EQ(closed.GetWord(6), 4u);
  EXPECT_EQ(closed.GetWord(3), 22u);
  // An else branch: its ELSE_BEGIN distance grows, the IF before it does not.
  CPSTab ifElse = TableOf({0, 0, op::PUSH_num, 5, op::IF, 0, op::PUSH_num, 6, op::ELSE_BEGIN, 0, 0});
  // The insertion at 10 lies inside the else branch. It lengthens the way over that branch, 6 + 4
  // = 10, but not the way to it, so the IF keeps its 5.
  ifElse.UpdateJumpSizeOfEnclosingIfBlocks(10, 4);
  EXPECT_EQ(ifElse.GetWord(7), 10u);
  EXPECT_EQ(ifElse.GetWord(3), 5u);
  // Procedure bounds stop the walk.
  CPSTab proc = TableOf({0, 0, op::PUSH_num, 5, op::IF, op::PROC_BEGIN, 0, 0});
  proc.UpdateJumpSizeOfEnclosingIfBlocks(8, 4);
  EXPECT_EQ(proc.GetWord(3), 5u);
  proc.UpdateJumpSizeOfEnclosingIfBlocks(8, 0);
  proc.UpdateJumpSizeOfEnclosingIfBlocks(2, 4);  // too close to the start
  EXPECT_EQ(proc.GetWord(3), 5u);
}

TEST(PSTabFixups, LoopsAroundTheInsertionGrowWithTheirExits) {
  // Two words were inserted at 3 into: 0 body, 1 EXIT 2 d=5, 3 PUSH_num 4 d=5, 5 LOOP.
  CPSTab t = TableOf({0, op::EXIT, 5, op::NOPERATION, op::NOPERATION, op::PUSH_num, 5, op::LOOP, 0});
  // Distances count from the opcode itself. LOOP now stands at 7, and 7 back is 0; EXIT at 1 plus
  // 7 is 8, the word behind LOOP. With the old 5 they would lead to 2 and 6.
  t.UpdateJumpSizeOfEnclosingLoopBlocks(3, 2);
  EXPECT_EQ(t.GetWord(6), 7u);  // back to index 0 again
  EXPECT_EQ(t.GetWord(2), 7u);  // the exit still lands behind the loop
  // A loop that starts behind the insertion point is left alone.
  CPSTab behind = TableOf({0, 0, 0, 0, op::PUSH_num, 1, op::LOOP});
  // The LOOP at 6 goes back 1 to index 5, behind the insertion at 2. The whole loop moved
  // together, so its distance still fits.
  behind.UpdateJumpSizeOfEnclosingLoopBlocks(2, 3);
  EXPECT_EQ(behind.GetWord(5), 1u);
  behind.UpdateJumpSizeOfEnclosingLoopBlocks(99, 3);
  // A procedure end stops the walk before the loop.
  CPSTab stopped = TableOf({0, 0, 0, op::RETURN, op::PUSH_num, 5, op::LOOP});
  stopped.UpdateJumpSizeOfEnclosingLoopBlocks(1, 2);
  EXPECT_EQ(stopped.GetWord(5), 5u);
}

TEST(PSTabFixups, RepeatsMoveBothDistances) {
  // Two words were inserted at 5 into: 0 PUSH_num 1 d=5, 2 REPEAT_BEGIN, 3 EXIT_REPEAT 4 d=4,
  // 5 PUSH_num 6 d=5, 7 REPEAT.
  CPSTab t = TableOf({op::PUSH_num, 5, op::REPEAT_BEGIN, op::EXIT_REPEAT, 4, op::NOPERATION, op::NOPERATION,
                      op::PUSH_num, 5, op::REPEAT});
  t.UpdateJumpSizeOfEnclosingRepeatBlocks(5, 2);
  EXPECT_EQ(t.GetWord(8), 7u);  // REPEAT at 9 back to REPEAT_BEGIN at 2
  EXPECT_EQ(t.GetWord(1), 7u);  // REPEAT_BEGIN forward to the REPEAT
  EXPECT_EQ(t.GetWord(4), 6u);  // the exit lands behind the REPEAT again
}

TEST(PSTabFixupsDeathTest, BrokenRepeatStopsTheProgram) {
  // The distance 2 grows to 3, so the REPEAT at 5 leads back to index 2, which holds 0 and no
  // REPEAT_BEGIN. EXPECT_DEATH runs the call in a child process, so the abort does not end the
  // test program. The expected text is a regular expression, hence the escaped brackets.
  CPSTab t = TableOf({0, 0, 0, op::PUSH_num, 2, op::REPEAT});
  EXPECT_DEATH(t.UpdateJumpSizeOfEnclosingRepeatBlocks(3, 1), "psTab\\[newRepeatStartAddress\\] == REPEAT_BEGIN");
}

TEST(PSTabScans, ContainsOpcodeInHalfOpenRange) {
  CPSTab t = TableOf({1, 2, op::IF, 4});
  // The end is excluded, so the IF at 2 is not part of 0 to 2. An empty range and one that leaves
  // the table also answer 0, which therefore stands for a bad range too.
  EXPECT_EQ(t.ContainsOpcode(0, 4, op::IF), 1);
  EXPECT_EQ(t.ContainsOpcode(0, 2, op::IF), 0);
  EXPECT_EQ(t.ContainsOpcode(-1, 4, op::IF), 0);
  EXPECT_EQ(t.ContainsOpcode(3, 3, op::IF), 0);
  EXPECT_EQ(t.ContainsOpcode(0, 5, op::IF), 0);
}

TEST(PSTabHeader, CompilerVersionCheck) {
  CPSTab t;
  EXPECT_TRUE(t.IsCompilerVersion("anything"));  // empty major.minor
  t.SetCompilerVersion("5.522.1");
  EXPECT_STREQ(t.GetCompilerMajorMinor(), "5.522");
  EXPECT_STREQ(t.GetCompilerVersion(), "5.522.1");
  t.SetCompilerVersion("5.522");
  EXPECT_TRUE(t.IsCompilerVersion("5.522"));
  EXPECT_FALSE(t.IsCompilerVersion("5.521"));
  t.SetMagic(1012);
  EXPECT_FALSE(t.IsCompilerVersion("5.522"));
}

TEST(PSTabHeader, TextFieldsAreCutToTheirSize) {
  CPSTab t;
  t.SetProjectVersion("123456789");
  EXPECT_STREQ(t.GetProjectVersion(), "1234567");
  const std::string longName(100, 'n');
  t.SetProjectName(longName.c_str());
  EXPECT_EQ(std::string(t.GetProjectName()).size(), 63u);
  t.SetProjectInfo(std::string(700, 'i').c_str());
  EXPECT_EQ(std::string(t.GetProjectInfo()).size(), 639u);
  EXPECT_EQ(t.GetPosition(), PSTAB_POSITION_CENTER);
  EXPECT_EQ(t.GetScalingMode(), PSTAB_SCALING_UNSET);
  EXPECT_EQ(t.GetFontScale(), 1.0);
  EXPECT_EQ(t.GetMagic(), 1011u);
}

TEST(PSTabHeader, EffectiveScalingModeDependsOnTheContainer) {
  CPSTab t;
  t.SetScalingMode(PSTAB_SCALING_PARENT);
  EXPECT_EQ(t.GetEffectiveScalingMode(), 1);  // no container: as stored
  FakeRuntimeHost host;
  ScopedRegistration registered(&host);
  // Modes 0 and 1 depend on the host. With records, both give 1 for a project other than HOME and
  // 2 for HOME. Without records they part: 1 gives 0, and 0 gives 2. Modes 2 and 3 come back as
  // stored.
  struct Case {
    int mode;
    bool records;
    const char* project;
    int effective;
  } cases[] = {
      {1, false, "HOME", 0}, {1, true, "HOME", 2},  {1, true, "machine", 1}, {0, true, "machine", 1},
      {0, false, "machine", 2}, {0, true, "HOME", 2}, {2, false, "x", 2},       {3, true, "HOME", 3},
  };
  for (const Case& c : cases) {
    t.SetScalingMode(c.mode);
    host.has_records = c.records;
    host.project = c.project;
    EXPECT_EQ(t.GetEffectiveScalingMode(), c.effective) << c.mode << " " << c.records << " " << c.project;
  }
}

TEST(PSTabCopy, CopiesAreDeepAndEqual) {
  CPSTab t = TableOf({1, 2, 3});
  int index = 0;
  t.FindStringConstant("text", &index);
  t.GetVars()->Add("v", &index);
  t.SetCompilerVersion("5.522");
  t.AddProcedure("p", 2);
  CPSTab copy(t);
  EXPECT_EQ(copy.Differs(t), 0);
  EXPECT_EQ(t.Differs(t), 0);
  EXPECT_EQ(copy.GetCapacity(), t.GetCapacity());
  copy.SetWord(0, 9);
  EXPECT_EQ(copy.Differs(t), 1);
  EXPECT_EQ(t.GetWord(0), 1u);
  CPSTab assigned;
  assigned = t;
  EXPECT_EQ(assigned.Differs(t), 0);
  EXPECT_EQ(assigned.GetVars()->FindIndex("v"), 0);
  // Header fields count as differences just as code words do, here the source time and below the
  // table name.
  assigned.SetSourceTime(5);
  EXPECT_EQ(assigned.Differs(t), 1);
  CPSTab named(t);
  named.SetTableName("x");
  EXPECT_EQ(named.Differs(t), 1);
}

TEST(PSTabCopy, ClearEmptiesEverything) {
  CPSTab t = TableOf({1, 2, 3});
  int index = 0;
  t.FindStringConstant("text", &index);
  t.GetVars()->Add("v", &index);
  t.Clear();
  EXPECT_EQ(t.GetWordCount(), 0);
  EXPECT_EQ(t.GetCapacity(), 0);
  EXPECT_EQ(t.GetStringConstantCount(), 0);
  EXPECT_EQ(t.GetVars()->GetCount(), 0);
  EXPECT_EQ(t.GetFontCount(), 0);
  EXPECT_EQ(t.AppendWord(4), 0u);
}

TEST(PSTabFixups, ShiftTextPositionsOnlyForNamedEntries) {
  CPSTab t;
  int a = 0, b = 0;
  t.FindStringConstant("alpha", &a);
  t.FindStringConstant("beta", &b);
  t.SetStringConstantPosition(a, 10);
  t.SetStringConstantPosition(b, 20);
  // Only alpha is named, so it moves to 10 + 5 = 15, while beta keeps 20 although it lies further
  // back.
  t.ShiftTextPositions({"alpha"}, 5);
  const PSTextEntry* entry = nullptr;
  t.GetStringConstant(a, &entry);
  EXPECT_EQ(entry->position, 15);
  t.GetStringConstant(b, &entry);
  EXPECT_EQ(entry->position, 20);
}

}  // namespace
