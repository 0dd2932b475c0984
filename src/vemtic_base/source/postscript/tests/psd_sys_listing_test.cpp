// Listing lines, table dumps and reading a dump back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_ps_keywords/pscomp_keywords.h"
#include "vemtic_test/temp_root.h"

namespace {

// Gives an empty string for an opcode without a keyword, which a test can check before building
// expected text from it.
std::string Keyword(uint32_t opcode) {
  const char* k = nullptr;
  return pscomp_opcode_to_keyword(opcode, &k) == 1 ? k : "";
}

// Fills the keyword to 17 columns. The comparison comes first because the sizes are unsigned: for
// a longer keyword the subtraction would wrap to a huge count.
std::string Padded(const std::string& keyword) {
  return keyword + std::string(keyword.size() < 17 ? 17 - keyword.size() : 0, ' ');
}

// Copies the bytes, since reading a float through an integer pointer is undefined behaviour.
// Bits(2.5f) is 0x40200000, the word expected in the dump.
uint32_t Bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

TEST(Listing, InstructionLines) {
  CPSTab t(64);
  // The fillers fix the positions: three words put the unknown word at 3, and six more put the
  // first pair at 10. Adding or removing a word shifts all the positions in the case table.
  for (int k = 0; k < 3; ++k) t.AppendWord(PsOpcode::NOPERATION);
  t.AppendWord(0x12345ABC);                                  // 3: no keyword
  for (int k = 4; k < 10; ++k) t.AppendWord(PsOpcode::NOPERATION);
  t.AppendWordPair(PsOpcode::PUSH_num, 42);                  // 10
  t.AppendWordPair(PsOpcode::PUSH_b, 0);                     // 12
  t.AppendWordPair(PsOpcode::PUSH_b, 7);                     // 14
  t.AppendWordPair(PsOpcode::PUSH_f, Bits(1.5f));            // 16
  // Just the opcode is appended here; AddStringConstant supplies its operand word at 19, so the
  // next instruction starts at 20.
  t.AppendWord(PsOpcode::PUSH_s);                            // 18
  t.AddStringConstant("hello", true, true);
  int var = -1;
  t.GetVars()->Add("speed", &var);
  t.AppendWordPair(PsOpcode::PUSH_v, static_cast<uint32_t>(var));  // 20
  // No variable has index 999. The expected line ends after the bare keyword, without padding or
  // brackets.
  t.AppendWordPair(PsOpcode::PUSH_v, 999);                   // 22: bad index
  t.AppendWordPair(PsOpcode::EXIT, static_cast<uint32_t>(-3));  // 24
  t.AppendWord(PsOpcode::ADD);                               // 26

  // after is the position of the last word that was read: one past pos with an operand, equal to
  // pos without. The listing prints this number, so PUSH_num at 10 appears as 11.
  struct Case {
    int pos;
    int after;
    std::string line;
  };
  const std::vector<Case> cases = {
      {3, 3, "       3 0x12345ABC "},
      {10, 11, "        11 " + Padded(Keyword(PsOpcode::PUSH_num)) + "(42)"},
      {12, 13, "        13 " + Padded(Keyword(PsOpcode::PUSH_b)) + "(false)"},
      {14, 15, "        15 " + Padded(Keyword(PsOpcode::PUSH_b)) + "(true)"},
      {16, 17, "        17 " + Padded(Keyword(PsOpcode::PUSH_f)) + "(1.500000)"},
      {18, 19, "        19 " + Padded(Keyword(PsOpcode::PUSH_s)) + "(hello)"},
      {20, 21, "        21 " + Padded(Keyword(PsOpcode::PUSH_v)) + "(speed)"},
      {22, 23, "        23 " + Keyword(PsOpcode::PUSH_v)},
      {24, 25, "        25 " + Padded(Keyword(PsOpcode::EXIT)) + "(-3)"},
      {26, 26, "        26 " + Keyword(PsOpcode::ADD)},
  };
  // If the lookup gave nothing, the expected lines would be built from empty keywords and the
  // comparison would say little.
  ASSERT_FALSE(Keyword(PsOpcode::PUSH_num).empty());
  for (const Case& c : cases) {
    std::string line;
    int pos = c.pos;
    // The position is passed by reference and moved on by the call, hence the copy that leaves the
    // case itself unchanged.
    t.DisassembleInstruction(line, pos);
    EXPECT_EQ(pos, c.after) << c.pos;
    EXPECT_EQ(line, c.line) << c.pos;
  }
}

TEST(Listing, DumpAndImport) {
  vemtic::test::TempDir dir;
  CPSTab t(64);
  t.AppendWordPair(PsOpcode::PUSH_f, Bits(2.5f));
  t.AppendWordPair(PsOpcode::PUSH_num, 7);
  t.AddFont("F1", "1.0", 0, 0);
  const std::string path = dir / "dump.txt";
  EXPECT_EQ(t.DumpTable(path.c_str()), 0u);
  // Each word has its own line here: an opcode shows dashes and its keyword, an operand its hex
  // word and its value. Thus 2.5 appears as 0x40200000 next to 2.500000.
  const std::string want = "    idx bytecode   cmd/data\r\n===========================\r\n"
                           "      0 ---------- " + Keyword(PsOpcode::PUSH_f) + "\r\n"
                           "      1 0x40200000 2.500000\r\n"
                           "      2 ---------- " + Keyword(PsOpcode::PUSH_num) + "\r\n"
                           "      3 0x00000007 7\r\n"
                           "\r\nfont definitions:\r\nfont 'F1', version '1.0'\r\n\tnot compiled\r\n";
  EXPECT_EQ(vemtic::test::ReadFile(path), want);
  // The parent directory does not exist, so no file can be written, and the result is 0 all the
  // same. A caller cannot learn from it whether a dump was made.
  EXPECT_EQ(t.DumpTable((dir / "missing/dump.txt").c_str()), 0u);

  // Lines of the reference-column layout name the keyword in their third column.
  const std::string add = Keyword(PsOpcode::ADD);
  // The first two lines are passed over whatever they hold. The blank line ends the import, so the
  // third ADD behind it is not read and the word count is 2.
  ASSERT_TRUE(vemtic::test::WriteFile(dir / "in.txt", "head\r\nline\r\n"
                                      "  0 ---------- " + add + " 1 2 3 4\r\n"
                                      "  1 ---------- " + add + " 0 0 0 0\r\n"
                                      "\r\n"
                                      "  2 ---------- " + add + " 0 0 0 0\r\n"));
  CPSTab in(16);
  EXPECT_EQ(in.ImportListing((dir / "in.txt").c_str()), 0u);
  EXPECT_EQ(in.GetWordCount(), 2);
  EXPECT_EQ(in.GetWord(1), PsOpcode::ADD);

  ASSERT_TRUE(vemtic::test::WriteFile(dir / "short.txt", "a\nb\n  0 ---------- " + add + " 1 2\n"));
  CPSTab shortened(16);
  // Two numbers follow the keyword instead of four. The import fails with 0x470000bc and adds no
  // word to the table.
  EXPECT_EQ(shortened.ImportListing((dir / "short.txt").c_str()), 0x470000bcu);
  EXPECT_EQ(shortened.GetWordCount(), 0);
  ASSERT_TRUE(vemtic::test::WriteFile(dir / "bad.txt", "a\nb\n  0 ---------- no_such_keyword 1 2 3 4\n"));
  // An unknown keyword gives the same code as a short line, and the table is still empty
  // afterwards.
  EXPECT_EQ(shortened.ImportListing((dir / "bad.txt").c_str()), 0x470000bcu);
  EXPECT_EQ(shortened.GetWordCount(), 0);
  // A file that does not exist is no error for the import, so 0 does not prove that anything was
  // read.
  EXPECT_EQ(shortened.ImportListing((dir / "none.txt").c_str()), 0u);
}

}  // namespace
