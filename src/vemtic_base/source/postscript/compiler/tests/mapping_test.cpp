/*
 * Exercises the mapping between source lines and ranges of byte-code words. Records go in per file
 * and line, with libraries nested in the file that runs them; the tests then look up positions,
 * line ranges and listings, take the mapping through its byte form and shift it after a line edit.
 * Several tests share the nested layout of FillNested, so a changed number there changes their
 * expected values as well.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pscompiler/PostscriptToBytecodeMapping.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_opcodes.h"

namespace {

using PostScript::CodeRange;
using PostScript::PostscriptToBytecodeMapping;

// vemprj.ps lines 1..5 span words 0..500 around a library "lib.ps" at words 100..200.
void FillNested(PostscriptToBytecodeMapping& m) {
  m.start("vemprj.ps");
  m.addRecord(1, 0, 50);
  m.addRecord(2, 50, 100);
  m.enterPostscriptLibrary("lib.ps");
  m.addRecord(1, 100, 150);
  ASSERT_EQ(m.returnFromPostscriptLibrary("vemprj.ps"), 0u);
  m.addRecord(2, 150, 200);  // the library's last line, then back to the main file
  m.addRecord(4, 200, 400);
  m.addRecord(5, 400, 500);
}

TEST(Mapping, InnermostLibraryWins) {
  PostscriptToBytecodeMapping m;
  FillNested(m);
  const struct {
    uint32_t position;
    const char* file;
    uint32_t line;
  } cases[] = {
      {160, "lib.ps", 2}, {120, "lib.ps", 1},
      {150, "lib.ps", 1},   // a line's end position still names that line {30, "vemprj.ps", 1}, {450, "vemprj.ps", 5},
      {0, "", 0},           // the begin of a file's lowest line is not inside it
      {500, "", 0},         // nor is the end of its highest line
      {100, "vemprj.ps", 2}, // the library starts here, so only the main file holds it
  };
  for (const auto& c : cases) {
    const PostScript::SourceLocation where = m.findSourceLocation(c.position);
    EXPECT_EQ(where.file, c.file) << c.position;
    EXPECT_EQ(where.line, c.line) << c.position;
  }
}

TEST(Mapping, ReturnFromUnknownLibraryFails) {
  PostscriptToBytecodeMapping m;
  m.start("vemprj.ps");
  EXPECT_NE(m.returnFromPostscriptLibrary("never.ps"), 0u);
}

TEST(Mapping, LaterRecordOfSameLineIsDropped) {
  PostscriptToBytecodeMapping m;
  m.start("a.ps");
  m.addRecord(3, 10, 12);
  m.addRecord(3, 20, 22);
  EXPECT_EQ(m.lineMap("a.ps")->at(3).begin, 10u);
  EXPECT_EQ(m.lineMap("b.ps"), nullptr);
  EXPECT_EQ(m.lastLine("a.ps"), 3u);
  EXPECT_EQ(m.lastLine("b.ps"), 0u);
}

TEST(Mapping, CodeRanges) {
  PostscriptToBytecodeMapping m;
  FillNested(m);
  const struct {
    int32_t first, last;
    uint32_t begin, end;
  } cases[] = {
      {1, 2, 0, 100}, {2, 4, 50, 400}, {3, 3, 200, 200}, {3, 4, 200, 400},
      {0, 1, 0, 50},  {1, 0, 0, 0},    {6, 9, 500, 500}, {4, 2, 200, 200},
  };
  for (const auto& c : cases) {
    CodeRange r{};
    ASSERT_EQ(m.codeRange("vemprj.ps", c.first, c.last, &r), 0u);
    EXPECT_EQ(r.begin, c.begin) << c.first << ".." << c.last;
    EXPECT_EQ(r.end, c.end) << c.first << ".." << c.last;
  }
  CodeRange r{};
  EXPECT_EQ(m.codeRange("other.ps", 1, 2, &r), MAPPING_ERR_UNKNOWN_FILE);
}

TEST(Mapping, SerialisedSizeAndRoundTrip) {
  PostscriptToBytecodeMapping m;
  m.start("vemprj.ps");
  m.addRecord(3, 10, 14);
  // 27 header bytes, 4 for the file count, 4 for the name length, 9 for "vemprj.ps", 4 for the
  // line count and 12 for the one line record make 60.
  EXPECT_EQ(m.serializedSize(), 60u);
  std::vector<uint8_t> bytes(60);
  EXPECT_EQ(m.serialize(bytes.data(), 59), PS_ERR_CORRUPT_TABLE);
  ASSERT_EQ(m.serialize(bytes.data(), 60), 0u);
  PostscriptToBytecodeMapping back;
  ASSERT_EQ(back.deserialize(bytes.data(), 60), 0u);
  EXPECT_EQ(back.lineMap("vemprj.ps")->at(3).end, 14u);

  PostscriptToBytecodeMapping nested;
  FillNested(nested);
  std::vector<uint8_t> more(nested.serializedSize());
  ASSERT_EQ(nested.serialize(more.data(), static_cast<uint32_t>(more.size())), 0u);
  PostscriptToBytecodeMapping loaded;
  ASSERT_EQ(loaded.deserialize(more.data(), static_cast<uint32_t>(more.size())), 0u);
  EXPECT_EQ(loaded.findSourceLocation(150).file, "lib.ps");
}

TEST(Mapping, BadByteFormsLeaveMappingEmpty) {
  PostscriptToBytecodeMapping m;
  m.start("vemprj.ps");
  m.addRecord(3, 10, 14);
  std::vector<uint8_t> good(60);
  ASSERT_EQ(m.serialize(good.data(), 60), 0u);
  // Takes the bytes by value, so `good` stays intact for the next case, and writes v at offset
  // `at` with the lowest byte first.
  const auto word = [](std::vector<uint8_t> b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  std::vector<uint8_t> header = good;
  header[0] = 'X';
  // Offset 27 holds the file count, 31 the name length and 44 the line count. 0x40000000 lines of
  // 12 bytes are 0x300000000 bytes, whose low 32 bits are 0, so a size computed in 32 bits would
  // seem to fit.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"header", header},
      {"too_short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"name_640", word(good, 31, 640)},
      {"name_past_end", word(good, 31, 100)},
      {"no_lines", word(good, 44, 0)},
      {"lines_past_end", word(good, 44, 0x40000000)},
      {"file_count_past_end", word(good, 27, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PostscriptToBytecodeMapping target;
    // The target holds a record beforehand, so an empty file list afterwards shows that the failed
    // load cleared it.
    target.start("x.ps");
    target.addRecord(1, 0, 2);
    EXPECT_EQ(target.deserialize(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), 0x470000f3u);
    EXPECT_TRUE(target.files().empty());
  }
  EXPECT_EQ(m.deserialize(nullptr, 10), 0x470000f3u);
  EXPECT_EQ(m.deserialize(good.data(), 0), 0x470000f3u);
}

TEST(Mapping, Listings) {
  CPSTab table;
  table.AppendWordPair(PsOpcode::PUSH_num, 1);
  table.AppendWord(0x7B03);
  PostscriptToBytecodeMapping m;
  m.start("vemprj.ps");
  m.addRecord(1, 0, 2);
  m.addRecord(2, 2, 3);
  EXPECT_EQ(m.listLine(table, "vemprj.ps", 1), "1: 0 - 2 PUSH_num 1");
  EXPECT_EQ(m.listLine(table, "vemprj.ps", 9), "");
  EXPECT_EQ(m.listLines(table, "vemprj.ps", 1, 2),
            (std::vector<std::string>{"0: PUSH_num", "1: 1", "2: MOVETO"}));
  EXPECT_TRUE(m.listLines(table, "vemprj.ps", 1, 7).empty());

  // Listings name the words as the byte-code table does, also words without a name.
  table.AppendWord(0x8998);
  // 0x7064 has no mnemonic, so the listing shows it in decimal, 28772. The two words appended here
  // are words 3 and 4, which the record 3..5 covers.
  table.AppendWord(0x7064);
  PostscriptToBytecodeMapping unnamed;
  unnamed.start("vemprj.ps");
  unnamed.addRecord(3, 3, 5);
  EXPECT_EQ(unnamed.listLine(table, "vemprj.ps", 3), "3: 3 - 5 STORE_SOURCE_STR 28772");
}

TEST(Mapping, LineEditMovesLaterLinesAndOtherFiles) {
  PostscriptToBytecodeMapping m;
  FillNested(m);
  // Line 4 (words 200..400) becomes two lines of 50 words each: 100 words fewer.
  m.editLines("vemprj.ps", 4, 1, 2, -100, {{4, 200, 250}, {5, 250, 300}});
  const PostScript::LineMap& main = *m.lineMap("vemprj.ps");
  EXPECT_EQ(main.at(4).end, 250u);
  EXPECT_EQ(main.at(5).begin, 250u);
  EXPECT_EQ(main.at(6).begin, 300u);  // old line 5
  EXPECT_EQ(main.at(6).end, 400u);
  EXPECT_EQ(main.at(1).end, 50u);
  EXPECT_EQ(m.lineMap("lib.ps")->at(1).begin, 100u);  // before the edit: unchanged
}

}  // namespace
