// S-record images: the format checks with their details and line numbers, the two-block
// structure, the identification areas, and the hand-out of each block in pieces, cross-checked
// against Debian's srec_cat and srec_info.
#include <sys/stat.h>

#include <cstring>

#include "display_std_lib/command_runner.h"
#include "tcu_image.h"
#include "uds/srecord.h"
#include "uds_fixture.h"

namespace uds_test {
namespace {

using uds_testing::ImageBlocks;
using uds_testing::ImageIdentity;
using uds_testing::S3Text;
using uds_testing::TcuImage;

// Tests the image checker and the reader behind it. Images are written into a directory that
// stands for the controller's CF2 drive and opened by their controller path. The reader keeps one
// open image in global state, so each test has to leave it closed or rely on TearDown.
class SRecord : public UdsTest {
 protected:
  void SetUp() override {
    UdsTest::SetUp();
    ::mkdir((Dir() + "/CF2").c_str(), 0755);
  }
  void TearDown() override {
    // Several tests end with their image still open; without this the next test would be told
    // busy.
    FileReader__Init();
    UdsTest::TearDown();
  }
  // Writes the file below the test directory but returns the path in the controller's form, with
  // drive and backslash, as the reader expects it.
  std::string Put(const std::string& name, const std::string& text) {
    uds_testing::WriteFile(Dir() + "/CF2/" + name, text);
    return "CF2:\\" + name;
  }
  // Reads every piece of a block with the given maximum.
  std::vector<Bytes> Pieces(uint32_t block, uint32_t maximum, uint32_t* result = nullptr) {
    std::vector<Bytes> out;
    Bytes buf(maximum + 8);
    uint32_t length = 0;
    // The first call selects the block; the following calls take no block number and carry on
    // where the reader stands. The blocks therefore have to be read one after the other, not in
    // turns.
    uint32_t r = FileReader__GetFirstTelegram(block, buf.data(), maximum, &length);
    // The counter ends the loop even if the reader never reports the end of the block.
    for (int guard = 0; r == UDS_OK && guard < 100000; ++guard) {
      // Stored before the length is tested, so a block read to its end leaves an empty piece at
      // the end of the list. Callers count on that.
      out.emplace_back(buf.begin(), buf.begin() + length);
      if (length == 0) break;
      r = FileReader__GetNextTelegram(buf.data(), maximum, &length);
    }
    if (result != nullptr) *result = r;
    return out;
  }
};

// The S3 line that carries `address`, replaced by a record built from the given text.
std::string ReplaceLine(std::string text, int line_index, const std::string& line) {
  size_t start = 0;
  for (int i = 0; i < line_index; ++i) start = text.find('\n', start) + 1;
  const size_t end = text.find('\n', start);
  // The newline after the old line stays, so the replacement must not bring one of its own.
  return text.replace(start, end - start, line);
}

std::string Line(const std::string& text, int line_index) {
  size_t start = 0;
  for (int i = 0; i < line_index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// Byte 19 is the low byte of the block's type: 0x00 marks a data field and 0x07 neither kind. The
// blocks are taken by value, so the caller's image stays as it was. start must be the address of
// an existing block, as the subscript would otherwise create an empty one.
ImageBlocks Retyped(ImageBlocks blocks, uint32_t start, uint8_t type_low) {
  blocks[start][19] = type_low;
  return blocks;
}

// detail and line are the second and third value of the expected event. A line of 0 marks faults
// of the image as a whole, for which no line is compared.
struct FormatCase {
  const char* name;
  std::string text;
  uint32_t detail;
  uint32_t line;
};

TEST_F(SRecord, FormatErrorsGiveTheirDetailAndLine) {
  const ImageBlocks good = TcuImage();
  const std::string base = S3Text(good, 32);
  // Line 1 is the S0 record; the data-field block (0x400 bytes) takes lines 2 to 33.
  std::string bad_checksum = Line(base, 3);
  bad_checksum.back() = bad_checksum.back() == 'F' ? '0' : static_cast<char>(bad_checksum.back() + 1);
  std::string non_hex = Line(base, 3);
  // Two characters of type, two of count and eight of address come first, so position 20 lies
  // within the data.
  non_hex[20] = 'G';
  std::string short_count = Line(base, 3);
  // One digit less while the count byte still announces the full record.
  short_count.pop_back();
  const std::string reversed = S3Text({{0x40000, good.at(0x40000)}}, 32) + S3Text({{0x30000, good.at(0x30000)}}, 32);
  ImageBlocks not_at_sector = {{0x30000, good.at(0x30000)}, {0x40000, good.at(0x40000)}, {0x50010, Bytes(16, 1)}};
  ImageBlocks one_block = {{0x40000, good.at(0x40000)}};
  ImageBlocks program_elsewhere = TcuImage();
  program_elsewhere[0x60000] = program_elsewhere.at(0x40000);
  program_elsewhere.erase(0x40000);
  // The data field names the program block's address at offset 128. It is moved along with the
  // block, so the two still agree and the wrong place is the one fault left.
  uds_testing::PutBe32(program_elsewhere[0x30000], 128, 0x60000);
  ImageBlocks pointing_elsewhere = TcuImage();
  // The opposite case: the program block is in its place but names 0x20000 as the data field's
  // address, which lies at 0x30000.
  uds_testing::PutBe32(pointing_elsewhere[0x40000], 128, 0x20000);
  // Header and S1 record are both well formed, checksums included, so the record type alone is the
  // reason for the refusal.
  const std::string s1 = "S00600004844521B\nS1130000000102030405060708090A0B0C0D0E0F74\n";

  // In the case beyond the flash, 16 bytes from 0x17FFF8 run to 0x180008, eight past the end at
  // 0x180000. The block sits partly inside, so testing the start address alone would not find it.
  const std::vector<FormatCase> cases = {
      {"S1 record", s1, 1, 2},
      {"line of 600 characters", "S0030000FC\nS3" + std::string(598, 'A') + "\n", 2, 2},
      {"no hexadecimal digit", ReplaceLine(base, 2, non_hex), 3, 3},
      {"length not matching the count", ReplaceLine(base, 2, short_count), 4, 3},
      {"checksum one too high", ReplaceLine(base, 2, bad_checksum), 6, 3},
      {"data beyond the flash", "S3150017FFF8000102030405060708090A0B0C0D0E0F" + std::string("A5") + "\n", 7, 1},
      {"program block first", reversed, 8, 1 + 94 + 1 + 1 + 1},
      {"block not at a sector start", S3Text(not_at_sector, 32), 9, 2 + 32 + 94},
      {"one block", S3Text(one_block, 32), 10, 0},
      {"program block not at 0x40000", S3Text(program_elsewhere, 32), 11, 0},
      {"data field elsewhere than the program block says", S3Text(pointing_elsewhere, 32), 12, 0},
      {"data field then another data field", S3Text(Retyped(good, 0x40000, 0x00), 32), 13, 0},
      {"first block of neither type", S3Text(Retyped(good, 0x30000, 0x07), 32), 14, 0},
      {"program block then no data field",
       S3Text({{0x40000, good.at(0x40000)}, {0x60000, Retyped(good, 0x40000, 0x07).at(0x40000)}}, 32), 14, 0},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    rt().Messages().puts.clear();
    T_VERSION v{};
    // All cases write to the same file name and open it again, which works because a failed check
    // leaves no image open.
    EXPECT_EQ(FileReader__AccessFileContent(Put("bad.s37", c.text).c_str(), &v), UDS_ERR_IMAGE_FORMAT);
    // Stops the test here, since back() on an empty list is undefined.
    ASSERT_FALSE(Events().empty());
    const auto e = Events().back();
    EXPECT_EQ(e[0], UDS_ERR_IMAGE_FORMAT);
    EXPECT_EQ(e[1], c.detail);
    if (c.line != 0) {
      EXPECT_EQ(e[2], c.line);
    }
    EXPECT_EQ(strReader.file, nullptr) << "a failed check closes the image";
  }
}

TEST_F(SRecord, FileErrorsAndASecondOpenImage) {
  T_VERSION v{};
  EXPECT_EQ(FileReader__AccessFileContent("CF2:\\missing.s37", &v), UDS_ERR_FILE_OPEN);
  EXPECT_EQ(FileReader__AccessFileContent(nullptr, &v), UDS_ERR_INV_PTR);
  // A path that climbs out of the drive gets the same answer as a missing file.
  EXPECT_EQ(FileReader__AccessFileContent("CF2:\\..\\escape.s37", &v), UDS_ERR_FILE_OPEN);
  const std::string path = Put("a.s37", S3Text(TcuImage()));
  EXPECT_EQ(FileReader__AccessFileContent(path.c_str(), &v), UDS_OK);
  // Busy even for the very same file: an open image has to be closed before another open.
  EXPECT_EQ(FileReader__AccessFileContent(path.c_str(), &v), UDS_ERR_BUSY);
  EXPECT_EQ(FileReader__CloseDownloadFile(), 1);
  EXPECT_EQ(FileReader__CloseDownloadFile(), 1) << "no file is fine";
  Bytes buf(16);
  uint32_t length = 0;
  // Reading needs an open image; without one the reader answers busy and reports no blocks.
  EXPECT_EQ(FileReader__GetFirstTelegram(0, buf.data(), 16, &length), UDS_ERR_BUSY);
  EXPECT_EQ(FileReader__GetNumberOfBlocks(), 0u);
}

TEST_F(SRecord, IdentificationAreasAndVersionSplit) {
  struct Case {
    const char* versions;
    const char* sw_version;
    const char* data_version;
  };
  // The text is split at the underscore, software version first. Without an underscore both fields
  // take the whole text.
  for (const Case& c : {Case{"1234_5678", "1234", "5678"}, Case{"1234", "1234", "1234"}}) {
    ImageIdentity id;
    id.versions = c.versions;
    // The leading 0 is skipped and the x is left out, so ZF0501x21234 becomes 50121234.
    id.hw_partnr = "ZF0501x21234";  // digits from the first 1 to 9, at most 10
    const std::string path = Put("id.s37", S3Text(TcuImage(id)));
    T_VERSION v{};
    // Opens, reads and closes in one call, so the loop can go on to the next image without closing
    // anything.
    ASSERT_EQ(FileReader__RetrieveSoftwareIdentifications(path.c_str(), &v), UDS_OK);
    EXPECT_EQ(strReader.file, nullptr) << "the retrieve variant always closes";
    EXPECT_STREQ(v.sw_version, c.sw_version);
    EXPECT_STREQ(v.data_version, c.data_version);
    EXPECT_STREQ(v.sw_partnr, "6029012345");
    EXPECT_STREQ(v.hw_partnr, "50121234");
    EXPECT_STREQ(v.ident_text, "ZF-TCU-EST-47 WHEEL LOADER");
  }
  // A 32-byte identification text fills its field and stays terminated.
  ImageIdentity full;
  full.ident_text = std::string(40, 'X');
  T_VERSION v{};
  ASSERT_EQ(FileReader__AccessFileContent(Put("full.s37", S3Text(TcuImage(full))).c_str(), &v), UDS_OK);
  EXPECT_EQ(std::string(v.ident_text), std::string(32, 'X'));
  EXPECT_EQ(FileReader__GetCRC_ZFDrive(), 0xC0DEC0DEu);
  EXPECT_EQ(FileReader__GetCRC_ZFDatafield(), 0xDA7AF1E1u);
  EXPECT_EQ(FileReader__GetBlockType(0), BLOCK_TYPE_DATAFIELD);
  EXPECT_EQ(FileReader__GetBlockType(1), BLOCK_TYPE_PROGRAM);
  // Counts the data bytes of both blocks, 1024 + 3000, and not the size of the text file.
  EXPECT_EQ(FileReader__GetFileSize(), 0x400u + 3000u);
}

TEST_F(SRecord, AnImageWithoutIdentificationTakesNothingFromTheOneBefore) {
  T_VERSION v{};
  ASSERT_EQ(FileReader__AccessFileContent(Put("a.s37", S3Text(TcuImage())).c_str(), &v), UDS_OK);
  ASSERT_EQ(FileReader__CloseDownloadFile(), 1);
  // Program block of 0x90 bytes: the identification text's area is hardly covered; the data
  // field ends before the control-unit identification.
  ASSERT_EQ(FileReader__AccessFileContent(Put("b.s37", S3Text(TcuImage({}, 0x30000, 0x40, 0x90))).c_str(), &v),
            UDS_OK);
  // The text begins at offset 0x84, so a block of 0x90 bytes holds its first 12 characters and the
  // rest is cut off.
  EXPECT_EQ(std::string(v.ident_text), "ZF-TCU-EST-4");
  // v still held the first image's values before the second open, so empty strings show that the
  // fields are cleared when an image does not cover them.
  EXPECT_STREQ(v.sw_partnr, "");
  EXPECT_STREQ(v.sw_version, "");
}

TEST_F(SRecord, SectorsAndRangeOfAllBlocks) {
  // Preset to a wrong value, so a call that reports success without writing the size is noticed.
  uint32_t size = 1;
  EXPECT_TRUE(FileChecker__GetSectorSize(0x40000, &size));
  EXPECT_EQ(size, 0x20000u);
  size = 0x100;
  EXPECT_TRUE(FileChecker__GetSectorSize(0x160000, &size));
  EXPECT_EQ(size, 0x20000u) << "the flash ends at 0x180000";
  // The first address past the flash belongs to no sector.
  EXPECT_FALSE(FileChecker__GetSectorSize(0x180000, &size));
  EXPECT_TRUE(FileChecker__IsSectorStartAddress(0x01C000));
  EXPECT_FALSE(FileChecker__IsSectorStartAddress(0x01C001));
  T_VERSION v{};
  ASSERT_EQ(FileReader__AccessFileContent(Put("r.s37", S3Text(TcuImage())).c_str(), &v), UDS_OK);
  uint32_t start = 0, length = 0;
  ASSERT_TRUE(FileReader__GetAllBlocksRange(&start, &length));
  EXPECT_EQ(start, 0x30000u);
  // The program block ends at 0x40BB8, inside the sector that runs from 0x40000 to 0x60000, and
  // 0x60000 - 0x30000 is 0x30000. The gap between the two blocks is part of the range.
  EXPECT_EQ(length, 0x30000u) << "0x30000 up to the end of the program block's sector";
}

TEST_F(SRecord, ABlockOf1000BytesAt766ComesAs766And234) {
  ImageBlocks blocks = TcuImage();
  blocks[0x40000].resize(1000);
  T_VERSION v{};
  // With 250 bytes per record the first piece ends within the fourth: three records give 750 bytes
  // and 16 come from the next. The reader has to keep the other 234 for the second piece.
  ASSERT_EQ(FileReader__AccessFileContent(Put("k.s37", S3Text(blocks, 250)).c_str(), &v), UDS_OK);
  const auto pieces = Pieces(1, 766);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), 766u);
  EXPECT_EQ(pieces[1].size(), 234u);
  EXPECT_EQ(pieces[2].size(), 0u);
  Bytes joined = pieces[0];
  joined.insert(joined.end(), pieces[1].begin(), pieces[1].end());
  EXPECT_EQ(joined, blocks.at(0x40000));
  EXPECT_EQ(FileReader__GetSentBytes(), 1000u);

}

TEST_F(SRecord, BlocksOpenAtAddressZeroAndOverflowASmallTable) {
  // A first record at address 0 opens a block; a third block overflows a table of two.
  const ImageBlocks blocks = {{0x000000, Bytes(16, 9)}, {0x004000, Bytes(8, 1)}, {0x010000, Bytes(8, 2)}};
  // Opened for writing and reading, since the checker is given this same stream after the rewind.
  std::FILE* f = std::fopen((Dir() + "/three.s37").c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  const std::string text = S3Text(blocks);
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  T_MEMORY_BLOCK table[2];
  // The entries have to start out unused, as the checker marks each one it fills.
  std::memset(table, 0, sizeof table);
  EXPECT_EQ(FileChecker__CheckSRecordFile(f, table, 2, nullptr, 0, nullptr, 0, 0), UDS_ERR_IMAGE_FORMAT);
  std::fclose(f);
  EXPECT_EQ(Events().back(), (std::vector<uint32_t>{UDS_ERR_IMAGE_FORMAT, 10, 4}));
  // Address 0 is a valid start, so the used mark and not the address tells whether an entry is
  // taken.
  EXPECT_EQ(table[0].used, 1u);
  EXPECT_EQ(table[0].start_address, 0u);
  EXPECT_EQ(table[0].length, 16u);
  // The position kept is where the block's first record begins in the file, here the second S3
  // record of the text.
  EXPECT_EQ(table[1].file_position, text.find("S3", text.find("S3") + 1));
}

// srec_cat writes the image; srec_info must see the same blocks, and each block's pieces must
// equal srec_cat's binary output of that block byte for byte, for piece sizes that cut records.
TEST_F(SRecord, BlocksAndPiecesAgreeWithSrecord) {
  ImageBlocks blocks = TcuImage({}, 0x30000, 0x1400, 5000);
  blocks[0x60000] = Bytes(777);
  for (size_t i = 0; i < 777; ++i) blocks[0x60000][i] = static_cast<uint8_t>(i * 13);
  const std::string file = Dir() + "/CF2/cat.s37";
  ASSERT_EQ(uds_testing::WriteImageWithSrecCat(file, blocks), 0);
  const auto info = vemtic::Commands().Run({"srec_info", file}, std::chrono::milliseconds(30000));
  ASSERT_TRUE(info.ok()) << info.output;
  T_VERSION v{};
  ASSERT_EQ(FileReader__AccessFileContent("CF2:\\cat.s37", &v), UDS_OK);
  ASSERT_EQ(FileReader__GetNumberOfBlocks(), 3u);
  for (uint32_t b = 0; b < 3; ++b) {
    char range[64];
    std::snprintf(range, sizeof range, "%06X - %06X", FileReader__GetBlockAddress(b),
                  FileReader__GetBlockAddress(b) + FileReader__GetBlockLength(b) - 1);
    EXPECT_NE(info.output.find(range), std::string::npos) << range << " not in\n" << info.output;
  }
  for (uint32_t maximum : {766u, 258u, 250u, 3u}) {
    for (uint32_t b = 0; b < 3; ++b) {
      SCOPED_TRACE(std::to_string(maximum) + " block " + std::to_string(b));
      const uint32_t start = FileReader__GetBlockAddress(b);
      const uint32_t end = start + FileReader__GetBlockLength(b);
      const std::string bin = Dir() + "/block.bin";
      char lo[16], hi[16], neg[16];
      std::snprintf(lo, sizeof lo, "0x%X", start);
      std::snprintf(hi, sizeof hi, "0x%X", end);
      std::snprintf(neg, sizeof neg, "-0x%X", start);
      // The crop keeps addresses from lo up to but not including hi. The negative offset then
      // moves the block to address 0; otherwise the binary file would start with filler up to the
      // block's address.
      ASSERT_TRUE(vemtic::Commands()
                      .Run({"srec_cat", file, "-crop", lo, hi, "-offset", neg, "-o", bin, "-binary"},
                           std::chrono::milliseconds(30000))
                      .ok());
      const std::string expected = ReadFile("block.bin");
      uint32_t result = 0;
      const auto pieces = Pieces(b, maximum, &result);
      EXPECT_EQ(result, UDS_OK);
      std::string joined;
      for (size_t i = 0; i < pieces.size(); ++i) {
        // The last piece is empty and the one before it may be short, so all earlier ones must be
        // full. Adding 2 to i avoids subtracting from an unsigned size, which would wrap for a
        // list of fewer than two.
        if (i + 2 < pieces.size()) {
          EXPECT_EQ(pieces[i].size(), maximum);
        }
        joined.append(pieces[i].begin(), pieces[i].end());
      }
      EXPECT_EQ(joined, expected);
    }
  }
}

TEST_F(SRecord, ACorruptedChecksumIsRejectedByBothCheckers) {
  const std::string file = Dir() + "/CF2/bad.s37";
  ASSERT_EQ(uds_testing::WriteImageWithSrecCat(file, TcuImage()), 0);
  std::string text = ReadFile("CF2/bad.s37");
  const size_t third = text.find('\n', text.find('\n') + 1);
  char& last = text[third - 1];
  // The new digit is still hexadecimal and the length is unchanged, so the checksum is the one
  // rule broken.
  last = last == '0' ? '1' : '0';
  uds_testing::WriteFile(file, text);
  EXPECT_FALSE(vemtic::Commands().Run({"srec_info", file}, std::chrono::milliseconds(30000)).ok());
  T_VERSION v{};
  EXPECT_EQ(FileReader__AccessFileContent("CF2:\\bad.s37", &v), UDS_ERR_IMAGE_FORMAT);
  EXPECT_EQ(Events().back(), (std::vector<uint32_t>{UDS_ERR_IMAGE_FORMAT, 6, 2}));
}

TEST_F(SRecord, LowerCaseRecordsCarriageReturnsAndSkippedLines) {
  std::string text = S3Text(TcuImage(), 250);
  std::string mixed;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      mixed += "\r\n";
    } else {
      // The S of each record becomes lower case as well as the digits. The cast is needed because
      // tolower is undefined for negative character values.
      mixed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  // A text line, an empty line and an S5 count record come first. None of them carries data, and
  // the checker must pass over them without taking them for a fault or a block.
  mixed = "comment line\n\nS5030002FA\n" + mixed;
  T_VERSION v{};
  ASSERT_EQ(FileReader__AccessFileContent(Put("lower.s37", mixed).c_str(), &v), UDS_OK);
  EXPECT_EQ(FileReader__GetNumberOfBlocks(), 2u);
  EXPECT_STREQ(v.sw_version, "1234");
}

}  // namespace
}  // namespace uds_test
