/*
 * Checks the binary snapshot of a CPSTab from both ends: what the writer produces, byte by byte,
 * and what the reader accepts or refuses. Tables are written with Serialize and read back with
 * Load, and equality is usually judged by writing the loaded table again and comparing bytes.
 * Malformed input is built with SnapshotBytes or by patching a valid snapshot at a known offset,
 * so the tests depend on the 780-byte header and the record layouts. Full and reduced snapshots
 * have different headers and must be read in the mode they were written in. PipeBuffer repeats
 * important reads through a stream that cannot seek, where the reader cannot learn the length in
 * advance.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "buffered_stream.h"
#include "snapshot_fixture.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_test/temp_root.h"

namespace {

// Assembles the value from the highest byte down. The cast to unsigned char matters: a plain char
// holding 0xFF could be sign-extended and overwrite the bytes already gathered. Four bytes must
// exist at the offset.
uint32_t U32At(const std::string& bytes, std::size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return v;
}

// Overwrites four bytes in place, so the length and all later offsets stay as they were. The value
// is made unsigned before shifting, and -1 becomes four 0xFF bytes.
void PutI32(std::string& bytes, std::size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
}

// Reads into a table supplied by the caller, which may already hold something; the header-only
// test relies on that.
errorcode_t Load(const std::string& bytes, CPSTab& into, int mode = PSTAB_SNAPSHOT_FULL) {
  std::istringstream in(bytes);
  return into.Deserialize(in, mode);
}

// For tests that care only about the returned code; the table is thrown away.
errorcode_t Load(const std::string& bytes, int mode = PSTAB_SNAPSHOT_FULL) {
  CPSTab table;
  return Load(bytes, table, mode);
}

TEST(SnapshotSize, EmptyTableIs796Bytes) {
  CPSTab t;
  const std::string bytes = Serialize(t, PSTAB_SNAPSHOT_FULL);
  // The 780 bytes of the header plus four zero counts of four bytes each, for fonts, pages, cvx
  // targets and procedures.
  EXPECT_EQ(bytes.size(), 796u);
  EXPECT_EQ(t.GetSerializedSize(PSTAB_SNAPSHOT_FULL), 796u);
  EXPECT_EQ(Serialize(t, PSTAB_SNAPSHOT_HEADER).size(), 780u);
  EXPECT_EQ(t.GetSerializedSize(PSTAB_SNAPSHOT_HEADER), 780u);
  EXPECT_EQ(U32At(bytes, 776), 0xFFFFFFFFu);
  EXPECT_EQ(U32At(bytes, 0), 1011u);
}

// An entry is a 4-byte length, the padded text with its NUL, and a 4-byte position. "abc" gives 4
// + 4 + 4 = 12 and "abcd" gives 4 + 8 + 4 = 16; the empty text still takes a padded NUL and so 12.
TEST(SnapshotSize, TextEntriesArePaddedToFourBytes) {
  struct Case {
    const char* text;
    std::size_t added;
  } cases[] = {{"abc", 12}, {"abcd", 16}, {"", 12}, {"abcdefg", 16}};
  for (const Case& c : cases) {
    CPSTab t;
    t.AddStringConstant(c.text, false, false);
    EXPECT_EQ(Serialize(t, PSTAB_SNAPSHOT_FULL).size(), 796u + c.added) << c.text;
    EXPECT_EQ(t.GetSerializedSize(PSTAB_SNAPSHOT_FULL), 796u + c.added) << c.text;
  }
}

TEST(SnapshotSize, ReportedSizeEqualsTheBytesOfEveryMode) {
  CPSTab t;
  FillTable(t);
  for (int mode : {PSTAB_SNAPSHOT_HEADER, PSTAB_SNAPSHOT_FULL, PSTAB_SNAPSHOT_REDUCED}) {
    EXPECT_EQ(Serialize(t, mode).size(), t.GetSerializedSize(mode)) << mode;
  }
  // The reduced form drops the same 18 bytes whatever the table holds, all of them from the
  // header.
  EXPECT_EQ(Serialize(t, PSTAB_SNAPSHOT_FULL).size() - Serialize(t, PSTAB_SNAPSHOT_REDUCED).size(), 18u);
}

TEST(SnapshotLayout, HeaderFieldsLieAtTheirOffsets) {
  CPSTab t;
  FillTable(t);
  const std::string b = Serialize(t, PSTAB_SNAPSHOT_FULL);
  EXPECT_EQ(U32At(b, 0), 1011u);
  // The field is 16 bits wide, so the mask removes the first two bytes of the source time that
  // follow it. Fields are packed without alignment, which is why that time begins at offset 6.
  EXPECT_EQ(U32At(b, 4) & 0xFFFF, 0xBEEFu);
  EXPECT_EQ(U32At(b, 6), 1690000000u);
  // The explicit length of 8 keeps the trailing NULs in the expected string; without it the
  // comparison would stop at "2.01".
  EXPECT_EQ(b.substr(10, 8), std::string("2.01\0\0\0\0", 8));
  EXPECT_EQ(b.substr(18, 8), std::string(8, '\0'));
  // The table was given "5.522.3", but the last part is not written.
  EXPECT_EQ(b.substr(26, 8), std::string("5.522\0\0\0", 8));
  EXPECT_EQ(U32At(b, 34) & 0xFFFF, t.GetChangeCounter());
  EXPECT_EQ(U32At(b, 44), 800u);
  EXPECT_EQ(U32At(b, 48), 480u);
  EXPECT_EQ(U32At(b, 52), 2u);
  EXPECT_EQ(U32At(b, 56), 3u);
  EXPECT_EQ(static_cast<int>(U32At(b, 60)), t.GetWordCount());
  EXPECT_EQ(static_cast<int>(U32At(b, 64)), t.GetStringConstantCount());
  EXPECT_EQ(static_cast<int>(U32At(b, 68)), t.GetVars()->GetCount());
  EXPECT_EQ(std::string(b.c_str() + 72), "snapshot table");
  EXPECT_EQ(std::string(b.c_str() + 136), "carried only by snapshots");
  EXPECT_EQ(U32At(b, 776), 0xFFFFFFFFu);
  EXPECT_EQ(U32At(b, 780), t.GetWord(0));  // the code follows at once

  const std::string reduced = Serialize(t, PSTAB_SNAPSHOT_REDUCED);
  EXPECT_EQ(U32At(reduced, 26), 800u);  // bounding box 18 bytes earlier
  // The end of the header moves with the bounding box: 776 - 18 = 758.
  EXPECT_EQ(U32At(reduced, 758), 0xFFFFFFFFu);
}

// Comparing the two byte strings covers each written field, while the checks after it cover what
// bytes cannot show, such as lookups by name, flags and capacity.
TEST(SnapshotRoundTrip, EverySectionSurvivesByteForByte) {
  CPSTab t;
  FillTable(t);
  const std::string first = Serialize(t, PSTAB_SNAPSHOT_FULL);
  CPSTab loaded;
  ASSERT_EQ(Load(first, loaded), 0u);
  EXPECT_TRUE(loaded.IsLoadedFromSnapshot());
  EXPECT_EQ(Serialize(loaded, PSTAB_SNAPSHOT_FULL), first);
  EXPECT_EQ(loaded.Differs(t), 1);  // a snapshot keeps only the compiler's major.minor
  loaded.SetCompilerVersion(t.GetCompilerVersion());
  EXPECT_EQ(loaded.Differs(t), 0);
  EXPECT_EQ(loaded.GetCapacity(), loaded.GetWordCount());  // exactly as many words as read
  // FillTable added "main", "abc" and "abcd" first, so the longest text has index 3. Its 639
  // characters and the NUL fill the field exactly.
  EXPECT_STREQ(loaded.GetStringConstantOrEmpty(3), std::string(639, 'L').c_str());
  EXPECT_EQ(loaded.FindProcedure(std::string(200, 'p')), 9);
  EXPECT_EQ(loaded.FindPage("main"), 5);
  EXPECT_EQ(loaded.FindCvxTarget("main"), 5);
  const CPSVars& vars = *loaded.GetVars();
  const int label = vars.FindIndex("label");  // names are found by the index after loading
  ASSERT_EQ(label, 2);
  const CPSVarEntry* e = vars.GetEntry(label);
  // The initial text was given as "(hello)"; the entry holds it without the parentheses.
  EXPECT_EQ(e->initial_text, "hello");
  EXPECT_EQ(e->second_text, "second");
  EXPECT_EQ(e->reserved, 0xA5A5A5A5u);
  EXPECT_EQ(e->read, 1u);
  EXPECT_EQ(vars.GetEntry(vars.FindIndex("flag"))->written, 1u);
  EXPECT_EQ(vars.GetEntry(0)->declaration, "/counter 7 def");
  EXPECT_STREQ(loaded.GetCompilerMajorMinor(), "5.522");
  EXPECT_TRUE(loaded.IsCompilerVersion("5.522"));

  // The next insertion grows a loaded table.
  EXPECT_EQ(loaded.AppendWord(1), 0u);
  // The loaded table had no spare room, so a single added word makes it grow to 16384 words.
  EXPECT_EQ(loaded.GetCapacity(), 16384);
}

// Names enter the index as their records are read: the first of two equal names keeps it, and
// a read that fails part-way leaves no index behind.
TEST(SnapshotNames, IndexedAsReadFirstOfEqualNamesAndNoneAfterAFailure) {
  CPSTab t;
  CPSVars& vars = *t.GetVars();
  int index = -1;
  // The second "alpha" still takes entry 2, which is why "gamma" is expected at 3 and not at 2.
  for (const char* name : {"alpha", "beta", "alpha", "gamma"}) vars.Add(name, &index);
  const std::string bytes = Serialize(t, PSTAB_SNAPSHOT_FULL);
  CPSTab loaded;
  ASSERT_EQ(Load(bytes, loaded), 0u);
  EXPECT_EQ(loaded.GetVars()->FindIndex("alpha"), 0);
  EXPECT_EQ(loaded.GetVars()->FindIndex("beta"), 1);
  EXPECT_EQ(loaded.GetVars()->FindIndex("gamma"), 3);
  EXPECT_EQ(loaded.GetVars()->FindIndex("delta"), -1);

  // Cut inside the last record: the three before it were read and indexed, then dropped.
  CPSTab cut;
  // Of the 40 bytes removed, 16 are the four counts at the end and 24 belong to the record of
  // "gamma".
  ASSERT_NE(Load(bytes.substr(0, bytes.size() - 40), cut), 0u);
  for (const char* name : {"alpha", "beta", "gamma"}) EXPECT_EQ(cut.GetVars()->FindIndex(name), -1) << name;
}

// Every name of a small and of a large table is found at its first entry once read, and a
// read that fails leaves none.
TEST(SnapshotNames, EveryNameOfSmallAndLargeTablesFoundAtItsFirstEntry) {
  for (const int count : {50, 40000}) {
    SCOPED_TRACE(count);
    // Where i % 997 is 500 the name of the entry before is used again: entry 500 is called
    // "var_499", and so is entry 499. The table of 50 has no repeats, the one of 40000 has 40.
    auto name = [](int i) { return "var_" + std::to_string(i % 997 == 500 ? i - 1 : i); };  // some repeat the one before
    CPSTab t;
    CPSVars& vars = *t.GetVars();
    int index = -1;
    for (int i = 0; i < count; ++i) ASSERT_EQ(vars.Add(name(i).c_str(), &index), 0u);
    const std::string bytes = Serialize(t, PSTAB_SNAPSHOT_FULL);
    CPSTab loaded;
    ASSERT_EQ(Load(bytes, loaded), 0u);
    const CPSVars& read = *loaded.GetVars();
    ASSERT_EQ(read.GetCount(), count);
    for (int i = 0; i < count; ++i) {
      // The same rule seen from the lookup: searching for the name of entry 1497 must give 1496,
      // the first entry that has it.
      const int first = i % 997 == 500 ? i - 1 : i;
      ASSERT_EQ(read.FindIndex(name(i).c_str()), first) << name(i);
    }
    // Neither a mere prefix of the names nor the first number past the end may be found.
    EXPECT_EQ(read.FindIndex("var_"), -1);
    EXPECT_EQ(read.FindIndex(("var_" + std::to_string(count)).c_str()), -1);

    CPSTab cut;
    // Running out of bytes inside a record is reported as a corrupt table; a bad length inside a
    // record gets another code, as the hostile cases show.
    ASSERT_EQ(Load(bytes.substr(0, bytes.size() - 40), cut), PS_ERR_CORRUPT_TABLE);
    for (int i = 0; i < count; i += 7) ASSERT_EQ(cut.GetVars()->FindIndex(name(i).c_str()), -1) << name(i);
  }
}

// A name field keeps the bytes of its record as they are, the rest of it clear and the last of
// a full field a terminator; the name is its bytes up to the first NUL. Of every length, with
// and without a NUL and with bytes after one, read in place (large records follow) and field by
// field (the record is the last one).
TEST(SnapshotNames, NameFieldsOfEveryLengthKeepTheirBytes) {
  // Builds one variable record by hand, because the table's own writer could not be made to
  // produce names with stray bytes. The name's length is written exactly as given, without
  // padding.
  auto record = [](const std::string& name, const std::string& value) {
    SnapshotBytes b;
    b.U32(1).U32(static_cast<uint32_t>(name.size()));
    std::string bytes = b.str() + name;
    SnapshotBytes rest;
    rest.U32(3).U32(0).U32(static_cast<uint32_t>(value.size())).U32(0).U32(0).U32(0).U32(0);
    bytes += rest.str();
    // Four zero words follow the value's length, 16 bytes in all, so inserting that far from the
    // end puts the value right behind its length.
    bytes.insert(bytes.size() - 16, value);  // the string value's bytes after its length
    return bytes + std::string(PSVAR_NAME_SIZE, '\0') + SnapshotBytes().U32(0).U32(0).U32(0).str();
  };
  // Runs to the full field size inclusive, the one length at which the name leaves no room for a
  // terminator.
  for (std::size_t length = 0; length <= PSVAR_NAME_SIZE; ++length) {
    std::vector<std::string> names = {std::string(length, 'a')};
    for (std::size_t k = 0; k < length; ++k) names[0][k] = static_cast<char>('a' + k % 26);
    if (length > 0) {
      names.push_back(names[0]);
      names.back()[length - 1] = '\0';  // padded
      names.push_back(names[0]);
      names.back()[length / 2] = '\0';  // a NUL inside, letters after it
    }
    for (const std::string& name : names) {
      for (const bool inPlace : {true, false}) {
        SCOPED_TRACE("length " + std::to_string(length) + ", NUL at " + std::to_string(name.find('\0')) +
                     (inPlace ? ", in place" : ", field by field"));
        SnapshotBytes header;
        // With three records the first has plenty of bytes behind it; with a single one it stands
        // near the end of the input. That distance decides which of the two ways the reader takes.
        header.Header(0, 0, inPlace ? 3 : 1);
        std::string bytes = header.str() + record(name, "");
        if (inPlace) {
          // More than the largest record's bytes follow the first.
          bytes += record("large", std::string(PSVAR_TEXT_SIZE - 1, 'v')) +
                   record("more", std::string(PSVAR_TEXT_SIZE - 1, 'w'));
        }
        bytes += SnapshotBytes().EmptyTail().str();
        CPSTab loaded;
        ASSERT_EQ(Load(bytes, loaded), 0u);
        const CPSVarEntry* e = loaded.GetVars()->GetEntry(0);
        ASSERT_NE(e, nullptr);
        std::string field = name;
        // Expected field: the record's bytes, zeros up to the field's size, and a NUL forced into
        // the last place. A name of 64 bytes therefore keeps 63, and bytes behind an inner NUL
        // stay in the field although they are not part of the name.
        field.resize(PSVAR_NAME_SIZE, '\0');
        field[PSVAR_NAME_SIZE - 1] = '\0';
        EXPECT_EQ(std::string(e->name, PSVAR_NAME_SIZE), field);
        const std::string text = field.c_str();
        EXPECT_EQ(std::string(loaded.GetVars()->GetName(0)), text);
        // For length 0, or when the first byte is NUL, this looks up the empty name, which must be
        // found like any other.
        EXPECT_EQ(loaded.GetVars()->FindIndex(text.c_str()), 0);
        // The records after the odd one must still be read correctly, which shows that the reader
        // stepped over exactly the name's length.
        if (inPlace) {
          EXPECT_EQ(loaded.GetVars()->FindIndex("large"), 1);
          EXPECT_EQ(std::string(loaded.GetVars()->GetString(1)), std::string(PSVAR_TEXT_SIZE - 1, 'v'));
        }
      }
    }
  }
}

// The bounding box lies 18 bytes earlier in this form, so its surviving value shows that the
// reader follows the shorter header.
TEST(SnapshotRoundTrip, ReducedModeReadsBackWithTheSameMode) {
  CPSTab t;
  FillTable(t);
  const std::string bytes = Serialize(t, PSTAB_SNAPSHOT_REDUCED);
  CPSTab loaded;
  ASSERT_EQ(Load(bytes, loaded, PSTAB_SNAPSHOT_REDUCED), 0u);
  EXPECT_EQ(Serialize(loaded, PSTAB_SNAPSHOT_REDUCED), bytes);
  EXPECT_EQ(loaded.GetBoundingBox(2), 800);
}

TEST(SnapshotRoundTrip, ThroughAFile) {
  vemtic::test::TempDir dir;
  CPSTab t;
  FillTable(t);
  const std::string path = dir / "project.PST";
  {
    // Binary mode on both sides keeps the platform from translating bytes that look like line
    // ends. The stream's scope ends before the file is read, so everything has been flushed by
    // then.
    std::ofstream out(path, std::ios::binary);
    t.SerializeToOstream(out, PSTAB_SNAPSHOT_FULL);
  }
  std::ifstream in(path, std::ios::binary);
  CPSTab loaded;
  ASSERT_EQ(loaded.Deserialize(in, PSTAB_SNAPSHOT_FULL), 0u);
  EXPECT_EQ(Serialize(loaded, PSTAB_SNAPSHOT_FULL), vemtic::test::ReadFile(path));
  EXPECT_EQ(vemtic::test::ReadFile(path).size(), t.GetSerializedSize(PSTAB_SNAPSHOT_FULL));
}

TEST(SnapshotRoundTrip, ThroughTheBufferedStream) {
  CPSTab t;
  FillTable(t);
  const std::string expected = Serialize(t, PSTAB_SNAPSHOT_FULL);
  // A buffer of 7 bytes is smaller than a single 8-byte real, so values have to be split between
  // deliveries; the one of 1 << 20 bytes is larger than the whole snapshot.
  for (int size : {7, 64, 4096, 1 << 20}) {
    std::string collected;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    {
      buffered_stream out(buffer.data(), size, [&collected](char* data, int n) { collected.append(data, n); });
      t.SerializeToStream(out, PSTAB_SNAPSHOT_FULL);
      EXPECT_TRUE(out.good());
    }
    // Compared after the stream's scope has ended, so bytes it delivers only on destruction are
    // counted too.
    EXPECT_EQ(collected, expected) << size;
  }
}

// FillTable adds no fonts, so this section is written by hand: the first font has no glyph blocks,
// and the second has blocks 0 and 3 with a gap between them.
TEST(SnapshotRoundTrip, FontsAndGlyphBlocksFollowTheLayout) {
  SnapshotBytes b;
  b.Header(0, 0, 0);
  b.I32(2);  // fonts
  for (int f = 0; f < 2; ++f) {
    for (double m : {1.0, 0.0, 0.0, 1.0, 2.5, -3.0}) b.F64(m);
    b.I32(44).F64(6.5).F64(12.0).I32(f + 1).I32(1).I32(f ? 7 : 4).I32(0).F64(16.0);
    b.Fixed(f ? "kvfar020" : "arial", 16).Fixed("0001", 8);
    if (f == 0) {
      b.I32(0);
      continue;
    }
    b.I32(2);
    for (int block : {0, 3}) {
      b.I32(block);
      // A block holds 128 glyphs of 4 + 8 + 8 = 20 bytes. Positions start at 100, so glyph 5 of
      // block 3 is expected at 105.
      for (int g = 0; g < 128; ++g) b.I32(100 + g).F64(g * 0.5).F64(9.0);
    }
  }
  b.I32(0).I32(0).I32(0);
  CPSTab loaded;
  ASSERT_EQ(Load(b.str(), loaded), 0u);
  ASSERT_EQ(loaded.GetFontCount(), 2);
  const PSFontEntry* font = loaded.GetFont(1);
  EXPECT_STREQ(font->name, "kvfar020");
  EXPECT_EQ(font->kind, 7);
  EXPECT_EQ(font->BlockCount(), 2);
  ASSERT_TRUE(font->blocks[3]);
  EXPECT_EQ((*font->blocks[3])[5].position, 105);
  EXPECT_EQ((*font->matrix)[4], 2.5);
  // The strongest check here: the writer, given only the loaded table, must reproduce the bytes
  // written by hand.
  EXPECT_EQ(Serialize(loaded, PSTAB_SNAPSHOT_FULL), b.str());
  EXPECT_EQ(loaded.GetSerializedSize(PSTAB_SNAPSHOT_FULL), b.str().size());
  CPSTab copy(loaded);
  EXPECT_EQ(copy.Differs(loaded), 0);
  CPSTab fontsOnly;
  // Copying only the fonts takes their matrix along but leaves the glyph blocks behind, unlike
  // copying the whole table.
  fontsOnly.CopyFontsFrom(loaded);
  EXPECT_EQ(fontsOnly.GetFont(1)->BlockCount(), 0);
  EXPECT_EQ((*fontsOnly.GetFont(1)->matrix)[5], -3.0);
}

TEST(SnapshotHeader, HeaderOnlyReadLeavesTheCodeAlone) {
  CPSTab t;
  FillTable(t);
  CPSTab target;
  // Three words that are already in the target and must still be there after the header has been
  // read.
  target.AppendWords(1, 2, 3);
  ASSERT_EQ(Load(Serialize(t, PSTAB_SNAPSHOT_FULL), target, PSTAB_SNAPSHOT_HEADER), 0u);
  EXPECT_EQ(target.GetWordCount(), 3);
  EXPECT_EQ(target.GetSourceCrc(), 0xBEEF);
  EXPECT_EQ(target.GetSourceTime(), 1690000000u);
  EXPECT_TRUE(target.IsCompilerVersion("5.522"));
  // The header's count alone makes the entries exist; their names stay empty because no record is
  // read in this mode.
  EXPECT_EQ(target.GetVars()->GetCount(), t.GetVars()->GetCount());
  EXPECT_STREQ(target.GetVars()->GetName(2), "");  // counted, not read
}

TEST(SnapshotPages, AtMost150Pages) {
  for (int pages : {150, 151}) {
    SnapshotBytes b;
    b.Header(0, 0, 0).I32(0).I32(pages);
    // Each page is a pair of integers. All announced pages are really present, so 151 is refused
    // for the limit and not for missing bytes.
    for (int p = 0; p < pages; ++p) b.I32(0).I32(p);
    b.I32(0).I32(0);
    CPSTab loaded;
    const errorcode_t rc = Load(b.str(), loaded);
    if (pages == 150) {
      EXPECT_EQ(rc, 0u);
      EXPECT_EQ(loaded.GetPageCount(), 150);
    } else {
      EXPECT_EQ(rc, PS_ERR_PAGE_TABLE_FULL);
    }
  }
}

// Hostile snapshots: every one is refused with a code, none crashes or allocates wildly.
TEST(SnapshotHostile, BadCountsAndLengthsAreRefused) {
  const std::string empty = SnapshotBytes().Header(0, 0, 0).EmptyTail().str();
  // The unpatched snapshot must load, otherwise the refusals below could have a cause other than
  // the one value each case changes.
  ASSERT_EQ(Load(empty), 0u);
  struct Case {
    const char* what;
    std::string bytes;
    errorcode_t code;
  };
  std::vector<Case> cases;
  // Offsets 60, 64 and 68 are the header's counts of words, texts and variables; 780, 784, 788 and
  // 792 are the four counts behind it, for fonts, pages, cvx targets and procedures.
  auto patched = [&](std::size_t offset, int32_t value) {
    std::string b = empty;
    PutI32(b, offset, value);
    return b;
  };
  cases.push_back({"negative words", patched(60, -1), PS_ERR_CORRUPT_TABLE});
  cases.push_back({"negative texts", patched(64, -5), PS_ERR_CORRUPT_TABLE});
  cases.push_back({"negative variables", patched(68, INT32_MIN), PS_ERR_CORRUPT_TABLE});
  cases.push_back({"huge word count", patched(60, INT32_MAX), PS_ERR_CORRUPT_TABLE});
  // Counts that are too large get the code of the table they would overflow, whereas negative ones
  // are reported as a corrupt table.
  cases.push_back({"huge text count", patched(64, 100000000), PS_ERR_TEXT_TABLE});
  cases.push_back({"huge variable count", patched(68, 2000000), PS_ERR_VARIABLE_TABLE_FULL});
  cases.push_back({"negative fonts", patched(780, -1), PS_ERR_CORRUPT_TABLE});
  cases.push_back({"huge fonts", patched(780, 1 << 30), PS_ERR_CORRUPT_TABLE});
  cases.push_back({"negative pages", patched(784, -1), PS_ERR_CORRUPT_TABLE});
  cases.push_back({"too many pages", patched(784, 151), PS_ERR_PAGE_TABLE_FULL});
  cases.push_back({"negative cvx", patched(788, -2), PS_ERR_CORRUPT_TABLE});
  cases.push_back({"huge cvx", patched(788, INT32_MAX), PS_ERR_CORRUPT_TABLE});
  cases.push_back({"negative map", patched(792, -1), PS_ERR_CORRUPT_TABLE});
  cases.push_back({"huge map", patched(792, 1 << 28), PS_ERR_CORRUPT_TABLE});

  // More bytes follow than the length of 644 asks for, so the refusal comes from the field's limit
  // and not from the end of the input.
  cases.push_back({"text longer than its field", SnapshotBytes().Header(0, 1, 0).U32(644).str() + std::string(648, 'x'),
                   PS_ERR_TEXT_TABLE});
  cases.push_back({"negative text length", SnapshotBytes().Header(0, 1, 0).I32(-4).I32(0).EmptyTail().str(),
                   PS_ERR_TEXT_TABLE});
  cases.push_back({"text length past the end", SnapshotBytes().Header(0, 1, 0).U32(600).str() + "abc",
                   PS_ERR_TEXT_TABLE});
  {
    SnapshotBytes b;
    // The 300 bytes added below cover the 68 claimed here, so again only the length is at fault.
    b.Header(0, 0, 1).U32(1).U32(68);  // name longer than 64
    cases.push_back({"variable name longer than its field", b.str() + std::string(300, 'n'),
                     PS_ERR_VARIABLE_TABLE_FULL});
  }
  {
    SnapshotBytes b;
    b.Header(0, 0, 1).U32(1).Padded("v").U32(3).U32(0).Padded("").U32(1).U32(0).U32(81);  // declaration > 80
    cases.push_back({"declaration longer than its field", b.str() + std::string(300, 'd'),
                     PS_ERR_VARIABLE_TABLE_FULL});
  }
  {
    SnapshotBytes b;
    b.Header(0, 0, 0).I32(1);
    for (int m = 0; m < 6; ++m) b.F64(0);
    // A font whose record is complete, announcing one glyph block with index 512; the highest
    // allowed index is 511. The 2600 bytes added below are enough for a whole block of 2560.
    b.I32(0).F64(0).F64(0).I32(0).I32(0).I32(4).I32(0).F64(0).Fixed("f", 16).Fixed("1", 8).I32(1).I32(512);
    cases.push_back({"glyph block index 512", b.str() + std::string(2600, '\0'), PS_ERR_CORRUPT_TABLE});
  }
  {
    SnapshotBytes b;
    b.Header(0, 0, 0).I32(1);
    for (int m = 0; m < 6; ++m) b.F64(0);
    b.I32(0).F64(0).F64(0).I32(0).I32(0).I32(4).I32(0).F64(0).Fixed("f", 16).Fixed("1", 8).I32(1).I32(-1);
    cases.push_back({"negative glyph block index", b.str() + std::string(2600, '\0'), PS_ERR_CORRUPT_TABLE});
  }
  {
    SnapshotBytes b;
    b.Header(0, 0, 0).I32(1);
    for (int m = 0; m < 6; ++m) b.F64(0);
    // The count is refused by itself: no block follows, and the reader must not make room for 513
    // of them first.
    b.I32(0).F64(0).F64(0).I32(0).I32(0).I32(4).I32(0).F64(0).Fixed("f", 16).Fixed("1", 8).I32(513);
    cases.push_back({"too many glyph blocks", b.str(), PS_ERR_CORRUPT_TABLE});
  }
  // The name's length is 0, but even an empty name needs its NUL and so a length of 1.
  cases.push_back({"map name without bytes", SnapshotBytes().Header(0, 0, 0).I32(0).I32(0).I32(0).I32(1).I32(0).I32(5).str(),
                   PS_ERR_CORRUPT_TABLE});
  // The length claims 1 << 30 bytes where four are left, so it has to be compared with the input
  // before memory is taken.
  cases.push_back({"map name past the end",
                   SnapshotBytes().Header(0, 0, 0).I32(0).I32(0).I32(0).I32(1).I32(1 << 30).str() + "name",
                   PS_ERR_CORRUPT_TABLE});
  cases.push_back({"shorter than a header", empty.substr(0, 100), PS_ERR_CORRUPT_TABLE});

  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.bytes), c.code) << c.what;
  }
}

TEST(SnapshotHostile, TruncationAtEveryOffsetIsRefused) {
  CPSTab t;
  FillTable(t);
  const std::string bytes = Serialize(t, PSTAB_SNAPSHOT_FULL);
  // Starts with an empty input and stops one byte short of the whole, so each field is cut at each
  // of its bytes.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    const errorcode_t rc = Load(bytes.substr(0, length));
    ASSERT_NE(rc, 0u) << "truncated at " << length;
  }
  for (std::size_t length = 0; length < 780; ++length) {
    ASSERT_NE(Load(bytes.substr(0, length), PSTAB_SNAPSHOT_HEADER), 0u) << length;
  }
  // Reading only the header needs exactly its 780 bytes and does not ask for the records it
  // announces.
  EXPECT_EQ(Load(bytes.substr(0, 780), PSTAB_SNAPSHOT_HEADER), 0u);
}

// A stream that cannot seek, like a pipe.
class PipeBuffer : public std::streambuf {
 public:
  // The whole text becomes the read area at once. No seek functions are overridden, so the
  // standard base class makes every seek fail. The pointers lead into the object's own string, so
  // it must stay where it was built.
  explicit PipeBuffer(std::string data) : data_(std::move(data)) {
    setg(&data_[0], &data_[0], &data_[0] + data_.size());
  }

 private:
  std::string data_;
};

TEST(SnapshotHostile, StreamsWithoutLengthAreCheckedAsWell) {
  CPSTab t;
  FillTable(t);
  const std::string bytes = Serialize(t, PSTAB_SNAPSHOT_FULL);
  {
    PipeBuffer pipe(bytes);
    std::istream in(&pipe);
    CPSTab loaded;
    ASSERT_EQ(loaded.Deserialize(in, PSTAB_SNAPSHOT_FULL), 0u);
    EXPECT_EQ(Serialize(loaded, PSTAB_SNAPSHOT_FULL), bytes);
  }
  {
    std::string hostile = SnapshotBytes().Header(0, 0, 0).EmptyTail().str();
    // The announced words are missing, and with no stream length to compare against, the reader
    // has to notice it by other means and still return the same code as for a file.
    PutI32(hostile, 60, INT32_MAX);
    PipeBuffer pipe(hostile);
    std::istream in(&pipe);
    CPSTab loaded;
    EXPECT_EQ(loaded.Deserialize(in, PSTAB_SNAPSHOT_FULL), PS_ERR_CORRUPT_TABLE);
  }
}

// A text record's bytes up to their first NUL make the text, at most 639 of them, whatever the
// record's length; its position follows it. The same from a stream that cannot seek.
TEST(SnapshotTexts, ReadUpToTheirFirstNulAndCutToTheField) {
  struct Case {
    const char* what;
    std::string bytes;  // the record's bytes after its length
    std::string text;
  };
  const std::vector<Case> cases = {
      {"empty record", "", ""},
      {"NUL first", std::string("\0abc", 4), ""},
      {"short, padded", std::string("abc\0", 4), "abc"},
      {"NUL inside", std::string("abc\0def\0", 8), "abc"},
      {"longer than a string keeps in place", std::string(40, 't') + '\0', std::string(40, 't')},
      {"no NUL", "abcd", "abcd"},
      {"whole field without NUL", std::string(PSTAB_TEXT_SIZE, 'x'), std::string(PSTAB_TEXT_SIZE - 1, 'x')},
  };
  for (const Case& c : cases) {
    SnapshotBytes b;
    // The length is taken as it is, without rounding: the case of 40 characters writes 41, which
    // is no multiple of four.
    b.Header(0, 2, 0).U32(static_cast<uint32_t>(c.bytes.size()));
    // The position 77 and a second text stand directly behind the record. A reader that stopped at
    // the first NUL without skipping the rest would get both wrong.
    const std::string bytes = b.str() + c.bytes + SnapshotBytes().I32(77).Padded("next").I32(78).EmptyTail().str();
    for (const bool seekable : {true, false}) {
      CPSTab loaded;
      PipeBuffer pipe(bytes);
      std::istringstream file(bytes);
      std::istream piped(&pipe);
      // The cast gives both branches the same type, std::istream, so a single call serves the
      // seekable and the piped input.
      ASSERT_EQ(loaded.Deserialize(seekable ? static_cast<std::istream&>(file) : piped, PSTAB_SNAPSHOT_FULL), 0u)
          << c.what;
      ASSERT_EQ(loaded.GetStringConstantCount(), 2) << c.what;
      const PSTextEntry* first = nullptr;
      const PSTextEntry* second = nullptr;
      ASSERT_EQ(loaded.GetStringConstant(0, &first), 0u);
      ASSERT_EQ(loaded.GetStringConstant(1, &second), 0u);
      EXPECT_EQ(first->text, c.text) << c.what << (seekable ? "" : " (stream)");
      EXPECT_EQ(first->position, 77) << c.what;
      EXPECT_EQ(second->text, "next") << c.what;
      EXPECT_EQ(second->position, 78) << c.what;
    }
  }
}

// A procedure's name is its bytes up to the first NUL; of two equal names the later position
// holds, and the names after them are read as before.
TEST(SnapshotProcedures, NamesEndAtTheirNulAndTheLaterOfEqualNamesHolds) {
  SnapshotBytes b;
  // Four records are announced but three names are expected, because "alpha" comes twice, first
  // with 10 and then with 30.
  b.Header(0, 0, 0).I32(0).I32(0).I32(0).I32(4);
  b.Plain("alpha").I32(10);
  b.U32(8);  // "beta" with three more bytes after its NUL
  const std::string bytes = b.str() + std::string("beta\0xyz", 8) + SnapshotBytes().I32(20).Plain("alpha").I32(30)
                                                                      .Plain(std::string(300, 'p')).I32(40).str();
  CPSTab loaded;
  ASSERT_EQ(Load(bytes, loaded), 0u);
  EXPECT_EQ(loaded.GetProcedures().size(), 3u);
  EXPECT_EQ(loaded.FindProcedure("alpha"), 30);
  EXPECT_EQ(loaded.FindProcedure("beta"), 20);
  EXPECT_EQ(loaded.FindProcedure(std::string(300, 'p')), 40);
  // Without its position the last record is corrupt.
  EXPECT_EQ(Load(bytes.substr(0, bytes.size() - 2)), PS_ERR_CORRUPT_TABLE);
}

// Where the counted lengths of one variable record lie, and where the next record starts.
struct VariableRecordAt {
  // Absolute offsets of the 4-byte length words, not of the texts behind them, so a test can patch
  // a length directly.
  std::size_t name, string_value, declaration, initial_text, next;
};

// Walks the record by adding up its lengths. If a record starts at s and its padded name takes 4
// bytes, the name's length is at s + 4 and the string value's at s + 4 + 4 + 4 + 8 = s + 20. The
// lengths must be valid, as nothing is checked here.
VariableRecordAt VariableRecord(const std::string& bytes, std::size_t start) {
  VariableRecordAt r{};
  r.name = start + 4;
  r.string_value = r.name + 4 + U32At(bytes, r.name) + 8;
  r.declaration = r.string_value + 4 + U32At(bytes, r.string_value) + 8;
  r.initial_text = r.declaration + 4 + U32At(bytes, r.declaration);
  r.next = r.initial_text + 4 + U32At(bytes, r.initial_text) + PSVAR_NAME_SIZE + 12;
  return r;
}

// Records with the largest record's bytes still after them are read in place, the last ones
// field by field: either way each field keeps its bytes, a name that fills its field is cut to
// 63 characters, and a bad length of any text gets the same code, from a file and from a
// stream that cannot seek.
TEST(SnapshotHostile, VariableRecordsReadInPlaceAsFieldByField) {
  constexpr int kRecords = 40;
  // Both names are as long as a field allows beside its NUL, and they sit in the first and the
  // last record, so both ways of reading meet a full name.
  const std::string first(PSVAR_NAME_SIZE - 1, 'N'), last(PSVAR_NAME_SIZE - 1, 'M');
  CPSTab t;
  CPSVars& vars = *t.GetVars();
  int index = -1;
  for (int i = 0; i < kRecords; ++i) {
    const bool full = i == 0;  // every text at its field's size
    const std::string name = i == 0 ? first : i == kRecords - 1 ? last : "in_place_" + std::to_string(i);
    ASSERT_EQ(vars.Add(name.c_str(), &index), 0u);
    vars.SetDeclaration(name.c_str(), (full ? std::string(PSVAR_DECLARATION_SIZE - 1, 'd') : "/x 0 def").c_str(), 3,
                        PSVAR_STRING);
    // The lengths vary with i, so the records differ in size and a wrong step from one to the next
    // would show up.
    vars.SetString(index, std::string(full ? PSVAR_TEXT_SIZE - 1 : i, 's').c_str());
    vars.SetInitialText(index, std::string(full ? PSVAR_TEXT_SIZE - 1 : i % 3, 'i').c_str());
    vars.GetEntry(index)->second_text = std::string(full ? PSVAR_NAME_SIZE - 1 : i % 2, 't');
  }
  const std::string bytes = Serialize(t, PSTAB_SNAPSHOT_FULL);
  auto throughPipe = [](const std::string& data, CPSTab& into) {
    PipeBuffer pipe(data);
    std::istream in(&pipe);
    return into.Deserialize(in, PSTAB_SNAPSHOT_FULL);
  };
  std::vector<VariableRecordAt> records;
  // This table has neither words nor texts, so its first variable record starts right behind the
  // header.
  for (std::size_t at = 780; records.size() < kRecords; at = records.back().next) {
    records.push_back(VariableRecord(bytes, at));
  }
  const std::size_t largestRecord = 112 + PSVAR_NAME_SIZE + 2 * PSVAR_TEXT_SIZE + PSVAR_DECLARATION_SIZE;
  // The name's length lies 4 bytes into its record, so subtracting 4 gives the record's start.
  // These two checks make sure that record 1 and the last record really fall on different sides of
  // the limit.
  ASSERT_GE(bytes.size() - (records[1].name - 4), largestRecord);      // read in place
  ASSERT_LT(bytes.size() - (records.back().name - 4), largestRecord);  // read field by field
  {
    CPSTab fromFile, fromPipe;
    ASSERT_EQ(Load(bytes, fromFile), 0u);
    ASSERT_EQ(throughPipe(bytes, fromPipe), 0u);
    EXPECT_EQ(Serialize(fromFile, PSTAB_SNAPSHOT_FULL), bytes);
    EXPECT_EQ(Serialize(fromPipe, PSTAB_SNAPSHOT_FULL), bytes);
  }
  {
    // Names of 64 bytes without a terminator.
    std::string unterminated = bytes;
    // Replaces the NUL at the end of the full name with a letter. The reader must put a terminator
    // there again, so the name is still found by its first 63 characters.
    unterminated[records.front().name + 4 + PSVAR_NAME_SIZE - 1] = 'x';
    unterminated[records.back().name + 4 + PSVAR_NAME_SIZE - 1] = 'y';
    CPSTab loaded;
    ASSERT_EQ(Load(unterminated, loaded), 0u);
    EXPECT_EQ(loaded.GetVars()->FindIndex(first.c_str()), 0);
    EXPECT_EQ(loaded.GetVars()->FindIndex(last.c_str()), kRecords - 1);
    EXPECT_EQ(std::string(loaded.GetVars()->GetName(0)), first);
  }
  struct Case {
    const char* what;
    // A pointer to a member selects which of the record's lengths to damage, so one loop serves
    // all the cases.
    std::size_t VariableRecordAt::*field;
    int32_t size;    // the field's size: a length 4 past it, with its bytes in the record
    int32_t length;  // else this length
  };
  const Case cases[] = {
      {"name past its field", &VariableRecordAt::name, PSVAR_NAME_SIZE, 0},
      {"negative name", &VariableRecordAt::name, 0, -1},
      {"string value past its field", &VariableRecordAt::string_value, PSVAR_TEXT_SIZE, 0},
      {"negative string value", &VariableRecordAt::string_value, 0, INT32_MIN},
      {"declaration past its field", &VariableRecordAt::declaration, PSVAR_DECLARATION_SIZE, 0},
      {"initial text past its field", &VariableRecordAt::initial_text, PSVAR_TEXT_SIZE, 0},
      {"negative initial text", &VariableRecordAt::initial_text, 0, -4},
  };
  for (const Case& c : cases) {
    // Record 1 is read in place and the last one field by field; both must give the same code.
    for (std::size_t record : {std::size_t{1}, records.size() - 1}) {
      SCOPED_TRACE(std::string(c.what) + ", record " + std::to_string(record));
      std::string hostile = bytes;
      const std::size_t at = records[record].*c.field;
      if (c.size > 0) {
        // A reader that took the length would find every later field in its place.
        const uint32_t had = U32At(bytes, at);
        // Adds the missing bytes behind those already present. A name of 12 padded bytes in a
        // field of 64 gets 64 + 4 - 12 = 56 more, which matches the new length of 68.
        hostile.insert(at + 4 + had, std::string(static_cast<std::size_t>(c.size) + 4 - had, 'z'));
        PutI32(hostile, at, c.size + 4);
      } else {
        PutI32(hostile, at, c.length);
      }
      CPSTab fromFile, fromPipe;
      EXPECT_EQ(Load(hostile, fromFile), PS_ERR_VARIABLE_TABLE_FULL);
      EXPECT_EQ(throughPipe(hostile, fromPipe), PS_ERR_VARIABLE_TABLE_FULL);
      // Record 0 was intact and had been read, yet its name must be gone after the failure.
      EXPECT_EQ(fromFile.GetVars()->FindIndex(first.c_str()), -1);
    }
  }
}

}  // namespace
// The fuzz target's seeds are snapshots the reader takes whole (so fuzzing starts past the
// header), and the writer gives back the same bytes.
// The records after the code are read through a window of the stream that is refilled as the
// reader goes; a stream that cannot seek is read whole. Records that straddle the window's
// ends read back byte for byte, and a snapshot cut anywhere gets the same error either way.
TEST(SnapshotHostile, WindowedReadMatchesTheWholeReadAtEveryCut) {
  // FillTable's contents come first, so the comparison also covers words, texts, pages and cvx
  // targets besides the 500 variables and 200 procedures added here.
  CPSTab t;
  FillTable(t);
  CPSVars& vars = *t.GetVars();
  int index = -1;
  for (int i = 0; i < 500; ++i) {
    const std::string name = "windowed_" + std::to_string(i);
    ASSERT_EQ(vars.Add(name.c_str(), &index), 0u);
    // Growing values give the records different sizes, so they meet the window's ends at different
    // places.
    vars.SetString(index, std::string(150 + i, static_cast<char>('a' + i % 26)).c_str());
    vars.SetDeclaration(name.c_str(), "/x () def", 3, PSVAR_STRING);
  }
  for (int i = 0; i < 200; ++i) t.AddProcedure("procedure_" + std::to_string(i), i);
  const std::string bytes = Serialize(t, PSTAB_SNAPSHOT_FULL);
  ASSERT_GT(bytes.size(), 4u * 65536);  // several windows
  auto throughPipe = [](const std::string& data, CPSTab& into) {
    PipeBuffer pipe(data);
    std::istream in(&pipe);
    return into.Deserialize(in, PSTAB_SNAPSHOT_FULL);
  };
  {
    CPSTab windowed, whole;
    ASSERT_EQ(Load(bytes, windowed), 0u);
    ASSERT_EQ(throughPipe(bytes, whole), 0u);
    EXPECT_EQ(Serialize(windowed, PSTAB_SNAPSHOT_FULL), bytes);
    EXPECT_EQ(Serialize(whole, PSTAB_SNAPSHOT_FULL), bytes);
    EXPECT_EQ(windowed.GetVars()->FindIndex("windowed_499"), whole.GetVars()->FindIndex("windowed_499"));
  }
  // Cutting at every byte would take too many reads of a snapshot this large. A step of 499 is no
  // multiple of four, so successive cuts fall on different bytes of the 4-byte fields.
  for (std::size_t length = 780; length < bytes.size(); length += 499) {
    CPSTab windowed, whole;
    const std::string cut = bytes.substr(0, length);
    const errorcode_t rc = Load(cut, windowed);
    ASSERT_NE(rc, 0u) << "cut at " << length;
    // Not just some failure: both ways of reading must return the very same code for the same cut.
    ASSERT_EQ(rc, throughPipe(cut, whole)) << "cut at " << length;
  }
}

// A seed is written in one of two modes and its name does not say which, so both are tried. At
// least one has to succeed, and each that does must write back the same bytes.
TEST(SnapshotSeeds, EverySeedReadsAndWritesBack) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SNAPSHOT_FUZZ_SEEDS)) {
    SCOPED_TRACE(entry.path().string());
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    bool read = false;
    for (int mode : {PSTAB_SNAPSHOT_FULL, PSTAB_SNAPSHOT_REDUCED}) {
      CPSTab table;
      std::istringstream in(bytes);
      if (table.Deserialize(in, mode) != 0) continue;
      read = true;
      EXPECT_EQ(Serialize(table, mode), bytes);
    }
    EXPECT_TRUE(read);
    ++seeds;
  }
  // Guards against a missing or nearly empty seed folder, where the loop would pass without
  // checking anything.
  EXPECT_GE(seeds, 3);
}
