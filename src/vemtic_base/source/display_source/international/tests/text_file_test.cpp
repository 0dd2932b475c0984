// Text files with and without byte-order marks, written and read back through real files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "international/codepage.h"
#include "vemtic_crc/crc.h"
#include "vemtic_test/temp_root.h"

namespace {

using vemtic::test::ReadFile;
using vemtic::test::TempDir;
using vemtic::test::WriteFile;

// Closing also flushes, so the tests that read a file back keep its File in an inner block that
// ends first.
struct FileCloser {
  void operator()(FILE* f) const { if (f) fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Returns "<null>" when no text was handed back, which keeps that apart from an empty text. The
// buffer belongs to the caller of file_read_text and is freed here after copying.
std::string ReadBack(const std::string& path, uint32_t id, errorcode_t* rc) {
  char* text = nullptr;
  *rc = file_read_text(&text, path.c_str(), id);
  std::string out = text ? text : "<null>";
  free(text);
  return out;
}

TEST(FileBom, DetectsMarksAndPositionsBehindThem) {
  TempDir dir;
  // position is the expected ftell after the detection. The UTF-16 content is built with an
  // explicit length because it contains a NUL. The cut mark EF BB must count as no mark and leave
  // the file at 0.
  struct {
    std::string content;
    uint32_t id;
    long position;
  } cases[] = {
      {"\xEF\xBB\xBFxy", CODEPAGE_UTF8, 3},
      {std::string("\xFF\xFEx\0", 4), CODEPAGE_UNICODE, 2},
      {"xyz", CODEPAGE_NONE, 0},
      {"\xEF\xBB", CODEPAGE_NONE, 0},
      {"", CODEPAGE_NONE, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteFile(dir / "f", c.content));
    // Binary mode keeps ftell a plain byte count.
    File f(fopen((dir / "f").c_str(), "rb"));
    ASSERT_TRUE(f);
    EXPECT_EQ(file_detect_bom(f.get()), c.id);
    EXPECT_EQ(ftell(f.get()), c.position);
  }
  EXPECT_EQ(file_detect_bom(nullptr), CODEPAGE_NONE);
}

TEST(FileBom, WritesTheMarkOfUtf8AndUtf16Only) {
  TempDir dir;
  for (uint32_t id : {0u, 5u, 8u, 10u}) {
    {
      // Opening with "wb" empties the file, so each round sees only its own mark, and for ids 0
      // and 10 an empty file.
      File f(fopen((dir / "m").c_str(), "wb"));
      EXPECT_EQ(file_write_bom(f.get(), id), 0u);
    }
    std::string expected = id == 5 ? "\xEF\xBB\xBF" : id == 8 ? "\xFF\xFE" : "";
    EXPECT_EQ(ReadFile(dir / "m"), expected) << id;
  }
  // The stream is open for reading only, which makes the write fail.
  File ro(fopen((dir / "m").c_str(), "rb"));
  EXPECT_EQ(file_write_bom(ro.get(), CODEPAGE_UTF8), CODEPAGE_ERR_BOM_WRITE);
}

TEST(FileText, WritesEachEncodingAndReadsItBack) {
  TempDir dir;
  const std::string utf8 = "K\xC3\xA4se \xE2\x82\xAC";  // "Käse €"
  // The UTF-16 file has 14 bytes: two for the mark and two for each of the six characters. The
  // euro sign U+20AC is stored as AC 20, low byte first.
  struct {
    uint32_t id;
    std::string file_bytes;
    std::string read_back;
  } cases[] = {
      {CODEPAGE_UTF8, "\xEF\xBB\xBF" + utf8, utf8},
      {CODEPAGE_UNICODE, std::string("\xFF\xFEK\0\xE4\0s\0e\0 \0\xAC\x20", 14), utf8},
      // Latin-1 has no euro sign: it is dropped on writing.
      {CODEPAGE_ISO8859_1, "K\xE4se ", "K\xC3\xA4se "},
  };
  for (const auto& c : cases) {
    std::string path = dir / ("t" + std::to_string(c.id));
    {
      File f(fopen(path.c_str(), "wb"));
      // Latin-1 gets no mark, so when that file is read back only the id passed to ReadBack tells
      // its code page.
      ASSERT_EQ(file_write_bom(f.get(), c.id), 0u);
      ASSERT_EQ(file_write_text(utf8.c_str(), f.get(), c.id), 0u);
    }
    EXPECT_EQ(ReadFile(path), c.file_bytes) << c.id;
    errorcode_t rc = 1;
    EXPECT_EQ(ReadBack(path, c.id, &rc), c.read_back) << c.id;
    EXPECT_EQ(rc, 0u);
  }
}

TEST(FileText, ReadsAFileWithoutMarkInTheGivenCodePage) {
  TempDir dir;
  // 0xC0 is U+0410 and becomes D0 90; 0xE0 is U+0430 and becomes D0 B0. The line end passes
  // through unchanged.
  ASSERT_TRUE(WriteFile(dir / "cp", "\xC0\xE0\r\n"));  // Cyrillic A and a in cp1251
  errorcode_t rc = 1;
  EXPECT_EQ(ReadBack(dir / "cp", CODEPAGE_CP1251, &rc), "\xD0\x90\xD0\xB0\r\n");
  EXPECT_EQ(rc, 0u);
  // Ids 5, 8 and 10 take the bytes as they are.
  for (uint32_t id : {5u, 8u, 10u}) {
    EXPECT_EQ(ReadBack(dir / "cp", id, &rc), "\xC0\xE0\r\n");
    EXPECT_EQ(rc, 0u);
  }
  // A file of nothing but high bytes grows threefold at most.
  ASSERT_TRUE(WriteFile(dir / "euro", std::string(100, '\x88')));
  std::string expected;
  // Byte 0x88 is the euro sign in cp1251, so the 100 bytes of the file become 300.
  for (int i = 0; i < 100; ++i) expected += "\xE2\x82\xAC";
  EXPECT_EQ(ReadBack(dir / "euro", CODEPAGE_CP1251, &rc), expected);
}

TEST(FileText, MarkOnlyAndOddUtf16FilesAndMissingFiles) {
  TempDir dir;
  errorcode_t rc = 1;
  // A file with nothing behind its mark gives an empty text and success, not a null pointer.
  ASSERT_TRUE(WriteFile(dir / "u8", "\xEF\xBB\xBF"));
  EXPECT_EQ(ReadBack(dir / "u8", 0, &rc), "");
  EXPECT_EQ(rc, 0u);
  // The mark, one whole unit and a single left-over byte: the 'B' is dropped without an error. The
  // literal is split because "A" would otherwise be read as a further hex digit of \xFE.
  ASSERT_TRUE(WriteFile(dir / "u16", std::string("\xFF\xFE" "A\0" "B", 5)));
  EXPECT_EQ(ReadBack(dir / "u16", 0, &rc), "A");
  EXPECT_EQ(rc, 0u);
  EXPECT_EQ(ReadBack(dir / "missing", 0, &rc), "<null>");
  EXPECT_EQ(rc, CODEPAGE_ERR_FILE_OPEN);
  // A directory is reported with the same code as a missing file.
  EXPECT_EQ(ReadBack(dir.path(), 0, &rc), "<null>");
  EXPECT_EQ(rc, CODEPAGE_ERR_FILE_OPEN);
}

TEST(FileText, WriteFailureIsReported) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "ro", ""));
  File ro(fopen((dir / "ro").c_str(), "rb"));
  EXPECT_EQ(file_write_text("abc", ro.get(), CODEPAGE_NONE), CODEPAGE_ERR_TEXT_WRITE);
  EXPECT_EQ(file_write_text("abc", nullptr, CODEPAGE_NONE), CODEPAGE_ERR_TEXT_WRITE);
}

}  // namespace

namespace {

TEST(FileTextCrc, AdvancesTheCrcOverTheBytesWritten) {
  TempDir dir;
  FILE* f = fopen((dir / "c").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // One running value goes through both writes, so the second call continues where the first
  // stopped.
  uint32_t crc = crc32_init();
  EXPECT_EQ(file_write_text_crc("K\xC3\xA4se", f, &crc, CODEPAGE_ISO8859_1), 0u);
  EXPECT_EQ(file_write_text_crc("\xC3\xA4", f, &crc, CODEPAGE_UNICODE), 0u);
  // Closed before reading back, so that buffered bytes reach the file.
  fclose(f);
  std::string bytes = ReadFile(dir / "c");
  // Four Latin-1 bytes, then E4 00 for the same umlaut as a UTF-16 unit; writing text adds no mark
  // of its own.
  EXPECT_EQ(bytes, std::string("K\xE4se\xE4\0", 6));
  // The CRC covers the converted bytes, not the UTF-8 input, and two partial writes equal one pass
  // over all six bytes.
  EXPECT_EQ(crc, crc32_memory(reinterpret_cast<const uint8_t*>(bytes.data()), 6, crc32_init()));
}

}  // namespace
