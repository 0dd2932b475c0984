// The download file store: Intel HEX in and out (checked against srecord and python3-intelhex),
// the storing of image parts and tuples, and the image record.
#include "vemtic_source/rom_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <random>
#include <sstream>

#include "display_std_lib/command_runner.h"
#include "filestore_test/child_store.h"
#include "filestore_test/store_fixture.h"
#include "vemtic_source/ffs.h"
#include "vemtic_test/temp_root.h"

using vemtic::test::ReadFile;
using vemtic::test::TempRoot;
using vemtic::test::WriteFile;

namespace {

// Limit for one run of srec_cat, srec_info or python3.
constexpr std::chrono::milliseconds kToolTimeout{20000};

// One record with its checksum.
std::string Record(uint32_t address, uint8_t type, const std::vector<uint8_t>& data) {
  // A full record of 255 data bytes takes 1 + 2 + 4 + 2 + 510 + 2 characters, a newline and the
  // final NUL: 523, so 600 hold it. The count field has two digits, so data must not be longer
  // than 255 bytes.
  char text[600];
  int n = snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address & 0xFFFF, type);
  // Address bits above 16 add multiples of 256 here, which the mask on the checksum drops, so the
  // sum agrees with the 16 address bits that were printed.
  uint32_t sum = static_cast<uint32_t>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  for (uint8_t b : data) {
    n += snprintf(text + n, sizeof text - n, "%02X", b);
    sum += b;
  }
  // The checksum brings the sum of the record's bytes to a multiple of 256: one byte 0x10 at
  // 0x0020 gives 0x01 + 0x20 + 0x10 = 0x31, hence CF. The outer mask turns 0x100 into 00 when the
  // low byte of the sum is already 0.
  snprintf(text + n, sizeof text - n, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return text;
}

struct Parsed {
  errorcode_t rc;
  std::vector<uint8_t> image;
  uint32_t lowest, highest;
};
// The base is 0, so an index into the image is the absolute address of the HEX text. The image
// starts as 0xFF, the erased value, so a place that no record wrote can be told from written data.
Parsed Parse(const std::string& text, uint32_t low = 0, uint32_t high = kRomImageSize) {
  Parsed p{0, std::vector<uint8_t>(kRomImageSize, 0xFF), 0, 0};
  std::istringstream in(text);
  p.rc = RomImage::parse_hex(in, p.image.data(), 0, low, high, &p.lowest, &p.highest);
  return p;
}

class RomImageTest : public StoreTest {
};

// The record with the wrong count has a right sum: 05 00 00 00 01 FA add up to 0x100, so the
// refusal comes from the count alone. The record cut by the end of input has neither checksum nor
// line end and still gives 0.
TEST(RomHexParse, RecordsAndErrors) {
  struct Case {
    const char* what;
    std::string text;
    errorcode_t rc;
  } cases[] = {
      {"data", Record(0x10, 0, {1, 2, 3}), 0},
      {"end record in the middle does not end the parse", Record(0, 1, {}) + Record(0x20, 0, {9}), 0},
      {"type 5", Record(0, 5, {}), kRomHexBadType},
      {"checksum", ":0100000001FF\n", kRomHexChecksum},
      {"count larger than the record", ":0500000001FA\n", kRomHexChecksum},
      {"too long", ":" + std::string(260, '0') + "\n", kRomHexTooLong},
      {"outside", Record(0x1FFFF & 0xFFFF, 0, {1, 2}), 0},
      {"nothing", "garbage without a colon", 0},
      {"record cut by the end of input", ":0300100001", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text).rc, c.rc) << c.what;

  // Text before the first colon is passed over, and the record at 0x20 is taken although an end
  // record precedes it. `highest` is the address of the last byte written, not the one after it.
  Parsed p = Parse("junk" + Record(0x10, 0, {1, 2, 3}) + Record(0, 1, {}) + Record(0x20, 0, {9}));
  EXPECT_EQ(p.image[0x10], 1);
  EXPECT_EQ(p.image[0x12], 3);
  EXPECT_EQ(p.image[0x20], 9);
  EXPECT_EQ(p.lowest, 0x10u);
  EXPECT_EQ(p.highest, 0x20u);

  // Records without a line end between them, lower-case digits.
  std::string joined = Record(0, 0, {0xAB});
  // Dropping the newline puts the next record's colon directly behind the checksum:
  // ":01000000ab54:01000100CD31".
  joined.pop_back();
  // The cast matters because std::tolower is undefined for negative values other than EOF, and
  // char may be signed.
  for (char& ch : joined) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(Parse(joined + Record(1, 0, {0xCD})).image[1], 0xCD);
}

TEST(RomHexParse, SegmentsAndBounds) {
  // Type 02 and 04 extensions.
  Parsed p = Parse(Record(0, 2, {0x13, 0x80}) + Record(0x10, 0, {7}) + Record(0, 4, {0x00, 0x02}) + Record(0x4, 0, {8}));
  // A type 02 value is shifted by 4 bits: 0x1380 becomes 0x13800, plus the record's 0x10.
  EXPECT_EQ(p.image[0x13810], 7);
  // A type 04 value is shifted by 16 bits, so 0x0002 becomes 0x20000. It replaces the segment base
  // set before and is not added to it.
  EXPECT_EQ(p.image[0x20004], 8);
  // The only data record at 0x1FFFF with 2 bytes lies outside the region 0x13800..0x20000.
  std::string outside = Record(0, 2, {0x10, 0x00}) + Record(0xFFFF, 0, {1, 2});
  // Segment 0x1000 gives 0x10000 + 0xFFFF = 0x1FFFF for the first byte, the last place inside. The
  // second falls on 0x20000, and the upper bound is exclusive.
  EXPECT_EQ(Parse(outside, 0x13800, 0x20000).rc, kRomHexOutside);
  // Address sums beyond 32 bits never wrap into the region.
  EXPECT_EQ(Parse(Record(0, 4, {0xFF, 0xFF}) + Record(0xFFFF, 0, {1, 2})).rc, kRomHexOutside);
}

// HEX texts made by srec_cat and python3-intelhex (type 02 and 04 records, odd record lengths,
// gaps) give the same bytes.
TEST(RomHexParse, MatchesTheTools) {
  TempRoot root;
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<uint8_t> a(300), b(77);
  for (auto& v : a) v = static_cast<uint8_t>(random());
  for (auto& v : b) v = static_cast<uint8_t>(random());
  const std::string a_path = root.path() + "/a.bin", b_path = root.path() + "/b.bin", out = root.path() + "/o.hex";
  WriteFile(a_path, std::string(a.begin(), a.end()));
  WriteFile(b_path, std::string(b.begin(), b.end()));
  // The first block covers 0xFFC0 to 0x100EB and so crosses a 64 KiB border inside its data, which
  // forces an extension record in the middle. The second starts at the odd address 0x30001,
  // leaving a gap before it.
  const std::vector<std::string> srec_cat = {"srec_cat", a_path, "-binary", "-offset", "0xFFC0",
                                             b_path,     "-binary", "-offset", "0x30001", "-o", out, "-Intel"};
  // The command is taken by value, so both srec_cat cases extend the same unchanged base list.
  auto with = [](std::vector<std::string> command, std::initializer_list<std::string> more) {
    command.insert(command.end(), more);
    return command;
  };
  struct Case {
    const char* what;
    std::vector<std::string> command;
    const char* extension_record;  // the kind of record that carries the upper address bits
  } cases[] = {
      {"srec_cat, linear addresses", with(srec_cat, {"-obs=13"}), ":02000004"},
      {"srec_cat, segment addresses", with(srec_cat, {"-address-length=3", "-obs=7"}), ":02000002"},
      {"python3-intelhex",
       {"/usr/bin/python3", "-c",
        "import sys, intelhex\n"
        "h = intelhex.IntelHex()\n"
        "h.loadbin(sys.argv[1], offset=0xFFC0)\n"
        "h.loadbin(sys.argv[2], offset=0x30001)\n"
        "h.write_hex_file(sys.argv[3], write_start_addr=False, byte_count=11)\n",
        a_path, b_path, out},
       ":02000004"},
  };
  for (const Case& c : cases) {
    auto r = vemtic::Commands().Run(c.command, kToolTimeout);
    // The cases share one output file. Stopping here keeps a failed tool from passing with the
    // text that the case before it left behind.
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.output;
    const std::string text = ReadFile(out);
    // Without this check a tool that chose the other kind of extension record would still pass,
    // and one of the two kinds would go untested.
    EXPECT_NE(text.find(c.extension_record), std::string::npos) << c.what << ":\n" << text;
    Parsed p = Parse(text);
    ASSERT_EQ(p.rc, 0u) << c.what;
    EXPECT_TRUE(std::equal(a.begin(), a.end(), p.image.begin() + 0xFFC0)) << c.what;
    EXPECT_TRUE(std::equal(b.begin(), b.end(), p.image.begin() + 0x30001)) << c.what;
    EXPECT_EQ(p.image[0x30000], 0xFF) << c.what << ": the gap stays erased";
    EXPECT_EQ(p.lowest, 0xFFC0u) << c.what;
    // The second block has 77 bytes, so its last one is at 0x30001 + 76 = 0x3004D.
    EXPECT_EQ(p.highest, 0x30001u + 76) << c.what;
  }
}

TEST_F(RomImageTest, WriteHexFileByteExact) {
  RomImage rom;
  std::stringstream all_ff(Record(0, 1, {}));
  // A text with no data still produces a file: the segment record for 0x0020 (address 0x200) and
  // the end record. The part's name is in lower case on disk.
  ASSERT_EQ(rom.store("MON3IHLT", 0, 0, 1, &all_ff), 0u);
  EXPECT_EQ(ReadFile(dir_ + "/mon3ihlt.s"), ":020000020020DC\r\n:00000001FF\r\n");

  // Seventeen bytes are one more than the writer puts in a record, so the expected file has a
  // record of 16 at 0x0010 and one of 1 at 0x0020.
  std::vector<uint8_t> run(17);
  for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<uint8_t>(i);
  std::stringstream text(Record(0, 2, {0x00, 0x20}) + Record(0x10, 0, run));
  // The same part name in lower case leads to the same file, whose former content is replaced.
  ASSERT_EQ(rom.store("mon3ihlt", 0, 0, 1, &text), 0u);
  EXPECT_EQ(ReadFile(dir_ + "/mon3ihlt.s"),
            ":020000020020DC\r\n"
            ":10001000000102030405060708090A0B0C0D0E0F68\r\n"
            ":0100200010CF\r\n"
            ":00000001FF\r\n");

  // A run whose last byte lies 64 KiB or more above the segment base starts a new segment at
  // its own start (low four bits cleared); the next run stays in that segment.
  auto crlf = [](std::string record) { return record.insert(record.size() - 1, "\r"); };
  // The first run covers 0x2FFF8 to 0x30007, and its end is 0x10007 above the base 0x20000. The
  // new segment is therefore 0x2FFF (address 0x2FFF0) and the run's offset 0x0008. The second run,
  // at 0x30010, then has the offset 0x0020.
  std::vector<uint8_t> across(16, 0x5A), after = {1, 2};
  std::stringstream pictures(Record(0, 4, {0x00, 0x02}) + Record(0xFFF8, 0, across) + Record(0, 4, {0x00, 0x03}) +
                             Record(0x0010, 0, after));
  ASSERT_EQ(rom.store("MON3PIKT", 0, 0, 1, &pictures), 0u);
  EXPECT_EQ(ReadFile(dir_ + "/mon3pikt.s"), crlf(Record(0, 2, {0x20, 0x00})) + crlf(Record(0, 2, {0x2F, 0xFF})) +
                                                crlf(Record(0x0008, 0, across)) + crlf(Record(0x0020, 0, after)) +
                                                ":00000001FF\r\n");
}

// A region whose HEX file does not fit the store (a file system of 16 KiB) is refused, and the
// file written for it before stays as it was.
TEST_F(RomImageTest, RegionThatDoesNotFitKeepsItsPreviousFile) {
  // The body reports through its text, because a failed EXPECT in the forked child would not be
  // recorded in the parent's test result.
  const filestore_test::ChildRun run = filestore_test::RunOnSmallFileSystem(dir_, 16 * 1024, [&] {
    RomImage rom;
    std::stringstream small(Record(0, 4, {0x00, 0x02}) + Record(0x0010, 0, {1, 2, 3}));
    std::string seen = "small: " + std::to_string(rom.store("MON3PIKT", 0, 0, 1, &small));
    const std::string before = ReadFile(dir_ + "mon3pikt.s");
    std::string text = Record(0, 4, {0x00, 0x02});
    // 64 KiB of data make 4096 records. At 45 characters a line with CR LF that is 184,320 bytes
    // of HEX, far above the 16 KiB of the file system.
    for (uint32_t address = 0; address < 0x10000; address += 16) text += Record(address, 0, std::vector<uint8_t>(16, 0x5A));
    std::stringstream large(text);
    char code[16];
    snprintf(code, sizeof code, "%x", rom.store("MON3PIKT", 0, 0, 1, &large));
    seen += "; large: " + std::string(code);
    // An empty `before` counts as changed; otherwise two empty reads would compare equal and pass
    // for a file that was kept.
    seen += ReadFile(dir_ + "mon3pikt.s") == before && !before.empty() ? "; previous file kept" : "; changed";
    // A refused write must also leave no partial file beside the old one.
    seen += Exists(dir_ + ".mon3pikt.s.part") ? "; left over" : "";
    return seen;
  });
  // A machine without namespaces or tmpfs skips the test. A child that crashed has no limit text,
  // so it goes on to the assertion and fails.
  if (!run.ran && !run.limit.empty()) GTEST_SKIP() << "machine limit: no small file system here: " << run.limit;
  ASSERT_TRUE(run.ran) << run.text;
  EXPECT_EQ(run.text, "small: 0; large: 4400001a; previous file kept");
}

// A region across 64 KiB, written and then checked by srec_info and python3-intelhex.
TEST_F(RomImageTest, WrittenFilesPassTheTools) {
  std::mt19937 random(11);
  std::vector<uint8_t> expected(0x30000, 0xFF);
  // There are 48 runs of 37 bytes, one every 4 KiB, over three 64 KiB pages that stand for 0x20000
  // to 0x4FFFF.
  for (uint32_t off = 0; off < 0x30000; off += 0x1000) {
    for (uint32_t i = 0; i < 37; ++i) expected[off + i] = static_cast<uint8_t>(random() % 255);  // never 0xFF
    expected[off + 5] = 0xFF;  // one gap inside
  }
  // One type 04 record per 64 KiB page.
  std::string text;
  for (uint32_t off = 0; off < 0x30000; off += 0x1000) {
    // The upper address half is 2 for the first page, then 3 and 4; the records after it carry
    // just the low 16 bits.
    if ((off & 0xFFFF) == 0) text += Record(0, 4, {0x00, static_cast<uint8_t>(2 + (off >> 16))});
    std::vector<uint8_t> data(expected.begin() + off, expected.begin() + off + 37);
    text += Record(off & 0xFFFF, 0, data);
  }
  std::stringstream stream(text);
  RomImage rom;
  ASSERT_EQ(rom.store("MON3PIKT", 0, 0, 1, &stream), 0u);
  const std::string path = dir_ + "/mon3pikt.s";
  auto info = vemtic::Commands().Run({"srec_info", path, "-Intel"}, kToolTimeout);
  EXPECT_TRUE(info.ok()) << info.output;
  const std::string bin = root_.path() + "/region.bin";
  // `end` is inclusive in intelhex, so the output is 0x30000 bytes long. `pad` fills places
  // without a record with 0xFF, as in `expected`.
  auto py = vemtic::Commands().Run(
      {"/usr/bin/python3", "-c",
       "import sys, intelhex\n"
       "h = intelhex.IntelHex(sys.argv[1])\n"
       "open(sys.argv[2], 'wb').write(h.tobinstr(start=0x20000, end=0x4FFFF, pad=0xFF))\n",
       path, bin},
      kToolTimeout);
  ASSERT_TRUE(py.ok()) << py.output;
  EXPECT_EQ(ReadFile(bin), std::string(expected.begin(), expected.end()));
  // And our own reader takes it back.
  Parsed back = Parse(ReadFile(path));
  ASSERT_EQ(back.rc, 0u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), back.image.begin() + 0x20000));
}

// A pictures part with a valid trailer: stored with its date; refused when the master's CRC
// differs, and then no ".s" file is written.
TEST_F(RomImageTest, VerifiedPartChecksTheTrailer) {
  std::vector<uint8_t> region(0x30000, 0xFF);
  region[0x200] = 'P';
  memcpy(&region[0x202], "PICTURES", 8);
  // The end address is the last byte the CRC covers, so the loop runs to it inclusively: 0x301
  // bytes from 0x20000 to 0x20300, erased ones among them.
  const uint32_t end_address = 0x20000 + 0x300;
  crc16_t crc = crc16_init_itut();
  for (uint32_t a = 0x20000; a <= end_address; ++a) crc = crc16_update(crc, region[a - 0x20000]);
  // The trailer is the region's last ten bytes: four of date, two of CRC, four of end address,
  // high byte first. The date stays erased here, since storing the part fills it in.
  uint8_t* trailer = &region[0x30000 - 10];
  trailer[4] = static_cast<uint8_t>(crc >> 8);
  trailer[5] = static_cast<uint8_t>(crc);
  trailer[6] = 0;
  trailer[7] = static_cast<uint8_t>(end_address >> 16);
  trailer[8] = static_cast<uint8_t>(end_address >> 8);
  trailer[9] = static_cast<uint8_t>(end_address);
  std::string text;
  for (uint32_t off = 0; off < region.size(); off += 16) {
    // This must come before the skip of erased chunks. The first chunk of the first page is
    // erased, and skipping it first would lose the page's extension record and shift its data to a
    // wrong address.
    if ((off & 0xFFFF) == 0) text += Record(0, 4, {0x00, static_cast<uint8_t>(2 + (off >> 16))});
    std::vector<uint8_t> chunk(region.begin() + off, region.begin() + off + 16);
    // Erased chunks are left out of the text. The CRC still counts their bytes as 0xFF, so storing
    // has to fill the gaps with that value.
    if (std::all_of(chunk.begin(), chunk.end(), [](uint8_t v) { return v == 0xFF; })) continue;
    text += Record(off & 0xFFFF, 0, chunk);
  }
  {
    std::stringstream stream(text);
    RomImage rom;
    // One more than the right CRC is a wrong CRC in every case; the cast wraps 0xFFFF to 0.
    EXPECT_EQ(rom.store("mon_pikt", static_cast<crc16_t>(crc + 1), 0, 0x01020304, &stream), kRomPicturesBad);
    EXPECT_FALSE(Exists(dir_ + "/mon_pikt.s"));
  }
  // The refused attempt had its own stream, so this one is read from its beginning.
  std::stringstream stream(text);
  RomImage rom;
  ASSERT_EQ(rom.store("MON_PIKT", crc, 0, 0x01020304, &stream), 0u);
  Parsed back = Parse(ReadFile(dir_ + "/mon_pikt.s"));
  ASSERT_EQ(back.rc, 0u);
  // The date argument 0x01020304 is now in the trailer's first four bytes, at 0x4FFF6 to 0x4FFF9,
  // high byte first.
  EXPECT_EQ(back.image[0x50000 - 10], 0x01);
  EXPECT_EQ(back.image[0x50000 - 7], 0x04);
  RomPartTrailer t = rom_read_trailer(back.image.data(), 0x20000, 0x50000);
  EXPECT_TRUE(t.valid);
  EXPECT_EQ(t.date, 0x01020304u);
  EXPECT_EQ(Exists(dir_ + "mon_pikt.ps"), false) << "verified parts are not recorded";

  // The init image built from the project directory finds the part.
  RomImageHost host;
  host.has_container = true;
  RomImage fresh(host);
  RomImageRecord* record = nullptr;
  ASSERT_EQ(fresh.init(&record, dir_.c_str()), 0u);
  // The caller owns the record that init hands out, so it is deleted here.
  std::unique_ptr<RomImageRecord> owned(record);
  EXPECT_EQ(record->pictures.type, 'P');
  EXPECT_STREQ(record->pictures.name, "PICTURES");
  EXPECT_TRUE(record->pictures_trailer.valid);
  // A part that is not in the directory reads as erased, type 0xFF, and a font that is absent has
  // the data value -1.
  EXPECT_EQ(record->init.type, 0xFF);
  EXPECT_EQ(record->fonts[0].data, -1);
}

TEST_F(RomImageTest, EndAddressOutsideTheRegionIsInvalid) {
  std::vector<uint8_t> image(kRomImageSize, 0xFF);
  uint8_t* trailer = &image[0x60000 - 10];
  // Read high byte first, the end address is 0x0007FFFF, above the region's end at 0x60000.
  trailer[6] = 0x00, trailer[7] = 0x07, trailer[8] = 0xFF, trailer[9] = 0xFF;  // end 0x7FFFF
  EXPECT_FALSE(rom_read_trailer(image.data(), 0x50000, 0x60000).valid);
}

TEST_F(RomImageTest, Tuples) {
  std::vector<std::pair<std::string, std::string>> settings;
  // -1 cannot come from a uint8_t, so it shows whether the callback was called at all.
  int volume = -1;
  RomImageHost host;
  host.on_configuration_set = [&](const char* key, const char* value) { settings.emplace_back(key, value); };
  host.set_display_volume = [&](uint8_t v) { volume = v; };
  RomImage rom(host);
  struct Case {
    const char* name;
    std::string data;
    errorcode_t rc;
  } cases[] = {
      {"TUPL100", "", kRomBadTuple}, {"TUPLX", "", kRomBadTuple}, {"tupl9b", std::string("\3ab\0", 4), 0},
      {"TUPL88", "\3\1\2\x2a", 0},   {"TUPL9A", "\1z", 0},
  };
  // The stream's first byte is the length of the value after it. "\3ab\0" needs an explicit size
  // of 4, because its last byte is a NUL that a plain literal would drop.
  for (const Case& c : cases) {
    std::stringstream s(c.data);
    EXPECT_EQ(rom.store(c.name, 1, 1, 2, &s), c.rc) << c.name;
  }
  // The volume is the last of the tuple's three value bytes 1, 2 and 0x2A.
  EXPECT_EQ(volume, 0x2a);
  // The callback saw one setting, from tuple 9B; tuple 9A was accepted without reaching it. The
  // recorded file holds the value without its length byte.
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(settings[0], std::make_pair(std::string("set_display_role"), std::string("ab")));
  EXPECT_EQ(ReadFile(dir_ + "tupl9b.ps"), std::string("ab\0", 3));
  EXPECT_EQ(rom.set_tuple(140, reinterpret_cast<const uint8_t*>("x"), 1), kRomBadTuple);
  // 136 is 0x88, the volume tuple from the table, here refused for a value of two bytes.
  EXPECT_EQ(rom.set_tuple(136, reinterpret_cast<const uint8_t*>("xy"), 2), kRomBadTuple);
  EXPECT_EQ(rom.set_tuple(137, nullptr, 0), kRomBadTuple);
  // Month names match in either case, and an unknown one gives 0.
  EXPECT_EQ(rom_month_number("feb"), 2);
  EXPECT_EQ(rom_month_number("Dec"), 12);
  EXPECT_EQ(rom_month_number("XYZ"), 0);
}

TEST_F(RomImageTest, StoreFile) {
  RomImage rom;
  std::stringstream none("data");
  // With a default host an ordinary file is refused even though both CRC arguments agree.
  EXPECT_EQ(rom.store("PAGE1", 1, 1, 2, &none), kRomNoContainer);

  std::vector<std::string> installs;
  std::vector<int> delays;
  int draws = 0;
  RomImageHost host;
  host.has_container = true;
  // The comparison adds 1 for a call with mode 4 and 0 for another mode.
  host.draw_builtin_screens = [&](int mode) { draws += mode == 4; };
  host.download_install = [&](const char* target) {
    installs.push_back(target);
    return 0u;
  };
  host.delay = [&](int ms) { delays.push_back(ms); };
  RomImage hosted(host);

  std::stringstream bad("data");
  // The two CRC arguments differ, 1 against 2, so the file is refused and nothing is recorded.
  EXPECT_EQ(hosted.store("PAGE1", 1, 2, 2, &bad), kRomCrcMismatch);
  EXPECT_FALSE(Exists(dir_ + "page1.ps"));

  std::stringstream page("data");
  page.seekg(1);
  EXPECT_EQ(hosted.store("PAGE1", 5, 5, 2, &page), 0u);
  EXPECT_EQ(ReadFile(dir_ + "page1.ps"), "ata") << "from the stream's position on";
  crc16_t crc;
  time_t date;
  EXPECT_EQ(ffs_finfo("PAGE1", &crc, &date), 0u);
  EXPECT_EQ(crc, 5);

  std::stringstream big(std::string(1000000, 'q'));
  EXPECT_EQ(hosted.store("VEMTICAPPSETUP", 5, 5, 2, &big), 0u);
  // 1,000,000 bytes make two full blocks of 500,000.
  EXPECT_EQ(delays.size(), 2u) << "one pause per 500,000 bytes";
  std::stringstream zip("z");
  EXPECT_EQ(hosted.store("cam/cam_sb.zip", 5, 5, 2, &zip), 0u);
  std::stringstream lower("m");
  EXPECT_EQ(hosted.store("vemticappsetup", 5, 5, 2, &lower), 0u);
  EXPECT_TRUE(Exists(dir_ + "vemticappsetup.ps")) << "the store's extension rules compare exactly";
  // A setup name gets ".msi" added in either case, while the zip's name is passed on as it is.
  // PAGE1 triggers no install.
  EXPECT_EQ(installs, (std::vector<std::string>{"VEMTICAPPSETUP.msi", "cam/cam_sb.zip", "vemticappsetup.msi"}));
  EXPECT_EQ(ReadFile(dir_ + "cam/cam_sb.zip"), "z");
  EXPECT_EQ(draws, 5);
  std::stringstream out("x");
  // The CRC arguments differ here as well, yet this name is accepted.
  EXPECT_EQ(hosted.store("MON_OUT", 1, 2, 3, &out), 0u);
}

TEST_F(RomImageTest, InitOrderFontsAndKeyTables) {
  // A hex file and an s file over the same bytes: the s file comes later and wins.
  std::vector<uint8_t> keys(0x10 + 144);
  keys[0] = 'X';
  // A byte's value gives its place: table t, position p holds 36 * t + p + 1. The largest is 144,
  // so the values stay distinct within a byte.
  for (size_t i = 0; i < 144; ++i) keys[0x10 + i] = static_cast<uint8_t>(i + 1);
  std::string text = Record(0, 2, {0x13, 0x4C});
  // 16 + 144 bytes make ten records of 16 from address 0x134C0 on.
  for (size_t off = 0; off < keys.size(); off += 16) {
    text += Record(static_cast<uint32_t>(off), 0,
                   std::vector<uint8_t>(keys.begin() + off, keys.begin() + std::min(keys.size(), off + 16)));
  }
  EXPECT_EQ(ffs_mkdir_path((dir_ + "sub").c_str()), 0u);
  WriteFile(dir_ + "sub/keys.s", text);
  // This file writes 'Q' to the place where the other has 'X', so the type read back tells which
  // file was applied last.
  WriteFile(dir_ + "keys.hex", Record(0, 2, {0x13, 0x4C}) + Record(0, 0, {'Q'}));
  // A font header in the fall-back place.
  WriteFile(dir_ + "font.h86", Record(0, 2, {0x10, 0x00}) + Record(0, 0, {'Z', 0, 'F', 'O', 'N', 'T', '1'}));

  std::vector<std::pair<int, int>> fonts;
  std::vector<std::shared_ptr<std::array<uint8_t, 256>>> tables(4);
  RomImageHost host;
  host.has_container = true;
  host.load_font = [&](const char*, const uint8_t*, int first, int last) {
    fonts.emplace_back(first, last);
    return 0u;
  };
  host.keyboard_table_set = [&](int index, std::shared_ptr<std::array<uint8_t, 256>> table) { tables[index] = table; };
  RomImage rom(host);
  RomImageRecord* record = nullptr;
  ASSERT_EQ(rom.init(&record, dir_.c_str()), 0u);
  std::unique_ptr<RomImageRecord> owned(record);
  EXPECT_EQ(record->keys.type, 'X');
  // The length is given because the font's HEX data has no NUL after the name.
  EXPECT_EQ(std::string(record->fonts[0].name, 5), "FONT1");
  EXPECT_EQ(fonts, (std::vector<std::pair<int, int>>{{0x60, 0x7F}, {0, 0x7F}, {0, 0xFF}, {0, 0xFF}}));
  // The assertion stops the test before a null table is dereferenced.
  ASSERT_TRUE(tables[3]);
  // Key code 60 is position 1; key code 0 takes the last of its bytes (position 22).
  EXPECT_EQ((*tables[0])[60], 2);
  EXPECT_EQ((*tables[0])[0], 23);
  // Position 35 of table 3 is the last of the 144 bytes.
  EXPECT_EQ((*tables[3])[16], 3 * 36 + 36);

  // Without HEX files nothing is present and nothing is loaded or installed.
  std::string empty = root_.path() + "/empty";
  EXPECT_EQ(ffs_mkdir_path(empty.c_str()), 0u);
  // The host's callbacks write to the same two vectors for both images, so what the first init
  // left must go before the second one runs.
  fonts.clear();
  tables.assign(4, nullptr);
  RomImage bare(host);
  RomImageRecord* bare_record = nullptr;
  ASSERT_EQ(bare.init(&bare_record, empty.c_str()), 0u);
  std::unique_ptr<RomImageRecord> bare_owned(bare_record);
  EXPECT_EQ(bare_record->pictures.type, 0xFF);
  EXPECT_EQ(bare_record->keys.type, 0xFF);
  EXPECT_TRUE(fonts.empty());
  EXPECT_FALSE(tables[0]);
}

}  // namespace
