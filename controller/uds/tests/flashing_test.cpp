// The flashing configuration file (cases of its grammar, checksums against Python's zlib and
// crcmod), file names on the card, and the four flashing operators with their log lines,
// markers and machine messages against the test TCU.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

#include "display_std_lib/command_runner.h"
#include "tcu_image.h"
#include "uds/flashing.h"
#include "uds/reprog.h"
#include "uds/tcu_diag.h"
#include "uds_fixture.h"

namespace uds_test {
namespace {

using uds_testing::ImageIdentity;
using uds_testing::S3Text;
using uds_testing::TcuImage;

// Takes the flashing code from the card's text file to the programmed TCU: configuration reading,
// image choice, identification, download and statistics upload. The card is a host directory, CF2
// below Dir(), which the code under test addresses by CF2: paths. The operators get an init call
// on their output record before first use, and are then judged by that record, the log file,
// marker files and the machine messages. Checksums are compared with values worked out in Python,
// whose output loses its trailing line breaks here so that it can be compared as text.
std::string Python(const std::string& program, const std::string& argument) {
  const auto r = vemtic::Commands().Run({"/usr/bin/python3", "-c", program, argument}, std::chrono::milliseconds(30000));
  EXPECT_TRUE(r.ok()) << r.output;
  std::string out = r.output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class Flashing : public UdsTest {
 protected:
  // Time zone UTC pins the times that end up in file names. The identity goes into the TCU before
  // each test because tests erase or change entries.
  void SetUp() override {
    UdsTest::SetUp();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::mkdir((Dir() + "/CF2").c_str(), 0755);
    raroda_log_max_bytes = RARODA_LOG_MAX_DEFAULT;
    tcu.LoadIdentity(identity);
  }
  // These globals outlive a test: the record pointer must not be left on a finished test's local
  // record, and one test lowers the log limit to 20. They are put back before the base fixture is
  // taken down.
  void TearDown() override {
    pGlobDiag = nullptr;
    raroda_log_max_bytes = RARODA_LOG_MAX_DEFAULT;
    FileReader__Init();
    UdsTest::TearDown();
  }
  void Card(const std::string& name, const std::string& text) { uds_testing::WriteFile(Dir() + "/CF2/" + name, text); }
  bool OnCard(const std::string& name) {
    struct stat st {};
    return ::stat((Dir() + "/CF2/" + name).c_str(), &st) == 0;
  }
  std::string LogText() { return ReadFile("CF2/openfile.log"); }
  // Writes the text as the card's configuration file, replacing the former one, and reads it back
  // through the code under test. conf is worth checking after an error too, since the fields read
  // up to then stay in it.
  uint32_t Read(const std::string& text, int32_t spec_type, _raroda_conf_file_t* conf) {
    Card("raroda.cnf", text);
    return raroda_read_conf_file(RARODA_CONF_FILE, spec_type, conf);
  }
  // Keeps the messages whose code has 0x68 in its top byte, as in 0x6800000E, and leaves the
  // others out. The list keeps growing, so tests clear puts between steps.
  std::vector<std::vector<uint32_t>> Messages() {
    std::vector<std::vector<uint32_t>> out;
    for (const auto& p : rt().Messages().puts)
      if ((p.code >> 24) == 0x68) out.push_back({p.code, p.group, p.subgroup, p.priority, p.value1, p.value2});
    return out;
  }
  ImageIdentity identity;
};

// One text with the machine variant asked for and the fields expected afterwards. The fields are
// expected for failing texts too, for example the image name of an entry for another variant.
struct ConfCase {
  const char* name;
  std::string text;
  int32_t spec_type;
  uint32_t result;
  std::string image;
  std::string sw_partnr;
  uint32_t upload;
};

TEST_F(Flashing, ConfigurationFileCases) {
  const std::string entry = "image.s37 spectype.3 sw_partnr.1234\n";
  // An entry matches once image, machine variant and software part number are known and the
  // variant equals the one asked for. Values carry over between lines: a.s37 with variant 3, then
  // b.s37 with part number 77, matches as b.s37, variant 3, part number 77. Asking for variant 0
  // does not match an entry that gives none. Over-long texts are cut, to 149 characters for the
  // image name and 12 for the part number.
  const std::vector<ConfCase> cases = {
      {"matching entry", entry, 3, 0, "image.s37", "1234", 0},
      {"other machine variant", entry, 4, RARODA_ERR_NO_ENTRY, "image.s37", "1234", 0},
      {"statistics asked for", "RARODA_UPLOAD_GEARBOX_STATISTICS\n" + entry, 4, RARODA_ERR_UPLOAD_ASKED, "image.s37",
       "1234", 1},
      {"statistics and a match", "RARODA_UPLOAD_GEARBOX_STATISTICS\n" + entry, 3, 0, "image.s37", "1234", 1},
      {"keyword after the match has no effect", entry + "RARODA_UPLOAD_GEARBOX_STATISTICS\n", 3, 0, "image.s37",
       "1234", 0},
      {"first entry without software part number", "image.s37 spectype.3\n", 3, RARODA_ERR_NO_ENTRY, "image.s37", "",
       0},
      {"values carried from an earlier entry line", "a.s37 spectype.3\nb.s37 sw_partnr.77\n", 3, 0, "b.s37", "77", 0},
      {"unset machine variant matches nothing", "a.s37 sw_partnr.77\n", 0, RARODA_ERR_NO_ENTRY, "a.s37", "77", 0},
      {"unterminated quote ends the reading", "\"broken spectype.3\n" + entry, 3, RARODA_ERR_NO_ENTRY, "", "", 0},
      {"quotes, blanks and comments",
       "# the card of machine 4711\n\t\"my image.s37\"  spectype.3 sw_partnr.\"12#4\" # done\n", 3, 0,
       "my image.s37", "12#4", 0},
      {"a quote opening inside a field", "img\"a b\".s37 spectype.3 sw_partnr.5\n", 3, 0, "imga b.s37", "5", 0},
      {"a field without a dot ends the line", "img.s37 junk spectype.3 sw_partnr.9\n", 3, RARODA_ERR_NO_ENTRY,
       "img.s37", "", 0},
      {"other keys are skipped", "img.s37 colour.red spectype.3 hw_partnr.H1 sw_partnr.9\r\n", 3, 0, "img.s37", "9",
       0},
      {"last machine variant counts", "img.s37 spectype.3 spectype.5 sw_partnr.9\n", 5, 0, "img.s37", "9", 0},
      {"wrong second field of the checksum line ends the reading", "raroda.cnf size.12\n" + entry, 3,
       RARODA_ERR_NO_ENTRY, "", "", 0},
      {"over-long texts are cut", std::string(200, 'N') + ".s37 spectype.1 sw_partnr." + std::string(20, '7') + "\n",
       1, 0, std::string(149, 'N'), std::string(12, '7'), 0},
  };
  for (const ConfCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Not cleared here, so the reader itself has to set each field checked below, also when it
    // fails.
    _raroda_conf_file_t conf;
    EXPECT_EQ(Read(c.text, c.spec_type, &conf), c.result);
    EXPECT_EQ(std::string(conf.image_name), c.image);
    EXPECT_EQ(std::string(conf.sw_partnr), c.sw_partnr);
    EXPECT_EQ(conf.upload_statistics, c.upload);
  }
  _raroda_conf_file_t conf;
  EXPECT_EQ(Read("RARODA_TCU_FLASH_ALWAYS x\nRARODA_TCU_DISABLE_HW_CHECK\n" + entry, 3, &conf), 0u);
  EXPECT_EQ(conf.flash_always, 1u);
  EXPECT_EQ(conf.hw_check_off, 1u);
  EXPECT_EQ(conf.crc_line, 0u);
  ::remove((Dir() + "/CF2/raroda.cnf").c_str());
  EXPECT_EQ(raroda_read_conf_file(RARODA_CONF_FILE, 3, &conf), RARODA_ERR_NO_CONF);
}

TEST_F(Flashing, FieldAndTokenScanners) {
  char field[RARODA_CONF_LINE], key[RARODA_CONF_LINE], value[RARODA_CONF_LINE];
  // The scanners move p along, so each call continues where the last one stopped. In this text the
  // token a.b gives 2, the quoted part joins with the e behind it to "c de", and the # then ends
  // the line with 1. A result of 0 marks bad input: no dot, an open quote or a field of 400
  // characters.
  const char* p = "  a.b \"c d\"e #x";
  EXPECT_EQ(find_token(&p, key, value), 2);
  EXPECT_STREQ(key, "a");
  EXPECT_STREQ(value, "b");
  EXPECT_EQ(find_field(&p, field), 2);
  EXPECT_STREQ(field, "c de");
  EXPECT_EQ(find_field(&p, field), 1);
  p = "nodot";
  EXPECT_EQ(find_token(&p, key, value), 0);
  p = "\"open";
  EXPECT_EQ(find_field(&p, field), 0);
  const std::string long_field(400, 'x');
  p = long_field.c_str();
  EXPECT_EQ(find_field(&p, field), 0) << "a field scan of 300 characters";
}

// The checksum over every line before the checksum line, line breaks included: zlib's CRC-32
// without its final inversion.
TEST_F(Flashing, ChecksumLineAgainstZlib) {
  // Mixes both kinds of line break and adds a comment of 350 characters, longer than a field scan,
  // because the sum has to cover the raw lines and not the parsed fields.
  const std::string body = "# card\r\nRARODA_TCU_FLASH_ALWAYS\nimage.s37 spectype.3 sw_partnr.1234\n" +
                           std::string(350, '#') + "\n";
  Card("body.txt", body);
  const std::string expected =
      Python("import sys, zlib; print(zlib.crc32(open(sys.argv[1], 'rb').read()) ^ 0xFFFFFFFF)", Dir() + "/CF2/body.txt");
  _raroda_conf_file_t conf;
  // The second and third entries are just the prefixes 0x and 0, replaced below by the same value
  // in hexadecimal and octal. 255 would be written as 255, 0xFF and 0377.
  for (const std::string& written : {expected, "0x" + std::string(), "0" + std::string()}) {
    std::string number = written;
    if (written == "0x") {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%lX", std::strtoul(expected.c_str(), nullptr, 10));
      number = hex;
    } else if (written == "0") {
      char oct[24];
      std::snprintf(oct, sizeof oct, "0%lo", std::strtoul(expected.c_str(), nullptr, 10));
      number = oct;
    }
    SCOPED_TRACE(number);
    // The checksum line is evaluated although an entry has matched before it, and the line behind
    // it stays out of the sum.
    ASSERT_EQ(Read(body + "raroda.cnf crc." + number + "\nlater.s37 spectype.9 sw_partnr.1\n", 3, &conf), 0u);
    EXPECT_EQ(conf.crc_line, 1u);
    EXPECT_EQ(std::to_string(conf.crc_computed), expected);
    EXPECT_EQ(conf.crc_in_file, conf.crc_computed);
  }
}

TEST_F(Flashing, VersionChecksumAgainstCrcmod) {
  // The un-closed augmented CRC-16 of a text equals XMODEM of all but its last two bytes,
  // exclusive-or those two bytes.
  const std::string text = "1234" "5678";
  // For the text 12345678 this is the CRC of 123456, exclusive-or 0x3738, the character codes of 7
  // and 8. The text is the two version texts one after the other.
  const std::string expected = Python(
      "import sys, crcmod; m = sys.argv[1].encode(); f = crcmod.mkCrcFun(0x11021, initCrc=0, rev=False, xorOut=0);"
      " print(f(m[:-2]) ^ int.from_bytes(m[-2:], 'big'))",
      text);
  outC_opGetModuleID_UDS_Lib id;
  opGetModuleID_init_UDS_Lib(&id);
  opGetModuleID_UDS_Lib(1, &id);
  ASSERT_EQ(id.valid, 1);
  EXPECT_EQ(std::to_string(id.crc16_versions), expected);
  outC_opLoadImgFile_UDS_Lib image;
  opLoadImgFile_init_UDS_Lib(&image);
  Card("tcu.s37", S3Text(TcuImage(identity)));
  Card("raroda.cnf", "tcu.s37 spectype.2 sw_partnr.6029012345\n");
  opLoadImgFile_UDS_Lib(kcg_true, 2, &image);
  ASSERT_EQ(image.valid, 1);
  EXPECT_EQ(image.crc16_versions, id.crc16_versions) << "equal version texts, equal checksums";
}

TEST_F(Flashing, FileNamesOnTheCard) {
  char out[RARODA_PATH_MAX];
  EXPECT_EQ(find_free_filename("CF2:\\stat.bin", out), 0u);
  EXPECT_STREQ(out, "CF2:\\stat.bin");
  Card("stat.bin", "x");
  // A taken name gets a number before its extension, beginning at 0002. A name without a dot has
  // no place for one and is refused.
  EXPECT_EQ(find_free_filename("CF2:\\stat.bin", out), 0u);
  EXPECT_STREQ(out, "CF2:\\stat_0002.bin");
  Card("noext", "x");
  EXPECT_EQ(find_free_filename("CF2:\\noext", out), RARODA_ERR_NOT_ONE_IMAGE);
  // Takes stat_0002 to stat_0299, 298 names, after which the search gives up instead of counting
  // on.
  for (int n = 2; n < 300; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "stat_%04d.bin", n);
    Card(name, "");
  }
  EXPECT_EQ(find_free_filename("CF2:\\stat.bin", out), RARODA_ERR_NO_FREE_NAME);
  EXPECT_EQ(find_free_filename2("CF2:", "gb", out), 0u);
  EXPECT_STREQ(out, "CF2:\\gb_0001.bin");
  EXPECT_TRUE(check_file_exists("CF2:\\stat.bin"));
  EXPECT_FALSE(check_file_exists("CF2:\\..\\stat.bin"));

  rt().SetCalendarSeconds(1797534734u);  // 2026-12-17 19:12:14 UTC
  char when[16];
  _getdatetime(when);
  EXPECT_STREQ(when, "20261217T191214");
}

TEST_F(Flashing, TheOnlyImageOnTheCard) {
  _raroda_conf_file_t conf;
  std::memset(&conf, 0, sizeof conf);
  EXPECT_EQ(search_bin_file(RARODA_CARD_DIR, &conf), RARODA_ERR_NOT_ONE_IMAGE) << "no image";
  Card("only.s37", "");
  Card("notes.txt", "");
  // Left-over values, equal and not zero, to show that the search clears both.
  conf.crc_computed = conf.crc_in_file = 5;
  ASSERT_EQ(search_bin_file(RARODA_CARD_DIR, &conf), 0u);
  EXPECT_STREQ(conf.image_name, "CF2:\\only.s37");
  // An image found by the search is marked for flashing without the hardware check, as if both
  // keywords had been given.
  EXPECT_EQ(conf.flash_always, 1u);
  EXPECT_EQ(conf.hw_check_off, 1u);
  EXPECT_EQ(conf.crc_computed, 0u);
  EXPECT_EQ(conf.crc_in_file, 0u);
  Card("other.s37", "");
  EXPECT_EQ(search_bin_file(RARODA_CARD_DIR, &conf), RARODA_ERR_NOT_ONE_IMAGE);
}

TEST_F(Flashing, NumbersFromPartNumbersAndVersions) {
  uint32_t number = 7;
  // All digits together are 602901234; without the leading 6 that leaves 02901234, so the
  // separators and the leading zero vanish.
  analyze_sw_partnr("60290-123/4", &number);
  EXPECT_EQ(number, 2901234u) << "digits after the first character";
  analyze_sw_partnr("6", &number);
  EXPECT_EQ(number, 0u);
  // Digit runs fill the four numbers from left to right, first from sw, then from dv; unused ones
  // are -1. V1.2.3 with D4.5 gives 1, 2, 3, 4 and the 5 is dropped. Equal texts count once, so
  // 12.3 twice gives 12 and 3. A run too large for a signed 32-bit number ends at 0x7FFFFFFF.
  struct Case {
    const char* sw;
    const char* dv;
    std::vector<int32_t> numbers;
  };
  for (const Case& c : {Case{"1234", "5678", {1234, 5678, -1, -1}}, Case{"12.3", "12.3", {12, 3, -1, -1}},
                        Case{"V1.2.3", "D4.5", {1, 2, 3, 4}}, Case{"", "", {-1, -1, -1, -1}},
                        Case{"99999999999", "1", {0x7FFFFFFF, 1, -1, -1}}}) {
    int32_t v[4];
    analyze_sw_versions(c.sw, c.dv, &v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ(std::vector<int32_t>(v, v + 4), c.numbers) << c.sw << " " << c.dv;
  }
}

TEST_F(Flashing, ImageSelectionLogsAndChecks) {
  Card("tcu.s37", S3Text(TcuImage(identity)));
  outC_opLoadImgFile_UDS_Lib out;
  opLoadImgFile_init_UDS_Lib(&out);
  opLoadImgFile_UDS_Lib(kcg_false, 3, &out);
  EXPECT_FALSE(OnCard("openfile.log")) << "nothing without the trigger";
  Card("raroda.cnf", "RARODA_UPLOAD_GEARBOX_STATISTICS\ntcu.s37 spectype.3 sw_partnr.6029012345\n");
  opLoadImgFile_UDS_Lib(kcg_true, 3, &out);
  EXPECT_EQ(out.valid, 1);
  EXPECT_EQ(out.upload_statistics, 1);
  EXPECT_STREQ(out.image_path, "CF2:\\tcu.s37");
  // The pointer refers to the buffer inside this same record, so the record must stay where it is
  // while the pointer is in use.
  EXPECT_EQ(out.p_image_path, out.image_path);
  EXPECT_STREQ(out.bl_version, "-");
  EXPECT_STREQ(out.hw_version, "6029001234");
  EXPECT_EQ(out.sw_partnr_number, 29012345u);
  EXPECT_EQ(LogText(),
            "Spectype <3>\r\n"
            "S37 File <CF2:\\\\tcu.s37> selected!\r\n"
            "File Info [BLC<ZF-TCU-EST-47 WHEEL LOADER> HwV<6029001234> FwV<1234> DtV<5678>]\r\n");
  ::remove((Dir() + "/CF2/openfile.log").c_str());

  struct Case {
    const char* name;
    std::string conf;  // empty: no configuration file
    std::vector<std::string> extra_images;
    std::string second_line;
    uint8_t upload;
  };
  // A path that names another device, climbs with .. or starts with a backslash is reported like a
  // corrupt file. A missing image is different: it is selected first and fails when its
  // identification is read.
  const std::vector<Case> cases = {
      {"no entry", "tcu.s37 spectype.4 sw_partnr.1\n", {}, "Corrupt config file raroda.cnf\r\n", 0},
      {"statistics only", "RARODA_UPLOAD_GEARBOX_STATISTICS\n", {}, "", 1},
      {"checksum that does not fit", "tcu.s37 spectype.3 sw_partnr.1\nraroda.cnf crc.0x1234\n", {},
       "Corrupt config file raroda.cnf\r\n", 0},
      {"image on another device", "D:\\tcu.s37 spectype.3 sw_partnr.1\n", {}, "Corrupt config file raroda.cnf\r\n", 0},
      {"image outside the card", "..\\tcu.s37 spectype.3 sw_partnr.1\n", {}, "Corrupt config file raroda.cnf\r\n", 0},
      {"absolute image path", "\\tcu.s37 spectype.3 sw_partnr.1\n", {}, "Corrupt config file raroda.cnf\r\n", 0},
      {"image missing", "gone.s37 spectype.3 sw_partnr.1\n", {},
       "S37 File <CF2:\\\\gone.s37> selected!\r\nError raroda_get_module_ident_file <0x6A00000B>\r\n", 0},
      {"two images, no configuration", "", {"second.s37"}, "No S37 File\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::remove((Dir() + "/CF2/raroda.cnf").c_str());
    if (!c.conf.empty()) Card("raroda.cnf", c.conf);
    for (const std::string& e : c.extra_images) Card(e, S3Text(TcuImage(identity)));
    opLoadImgFile_UDS_Lib(kcg_true, 3, &out);
    EXPECT_EQ(out.valid, 0);
    EXPECT_EQ(out.upload_statistics, c.upload);
    EXPECT_EQ(LogText(), "Spectype <3>\r\n" + c.second_line);
    ::remove((Dir() + "/CF2/openfile.log").c_str());
    for (const std::string& e : c.extra_images) ::remove((Dir() + "/CF2/" + e).c_str());
  }
  // The only image on a card without a configuration is taken, statistics included.
  ::remove((Dir() + "/CF2/raroda.cnf").c_str());
  opLoadImgFile_UDS_Lib(kcg_true, 3, &out);
  EXPECT_EQ(out.valid, 1);
  EXPECT_EQ(out.upload_statistics, 1);
  EXPECT_STREQ(out.image_path, "CF2:\\tcu.s37");
}

TEST_F(Flashing, ModuleIdentificationIntoTheDiagnosticRecord) {
  outC_opReadDiagVars_UDS_Lib record;
  // opGetModuleID gets no pointer to this record; resetting it here is what lets the
  // identification texts appear in it further down.
  opReadDiagVars_reset_UDS_Lib(&record);
  outC_opGetModuleID_UDS_Lib id;
  opGetModuleID_init_UDS_Lib(&id);
  EXPECT_STREQ(id.hw_partnr, "NA");
  tcu.dids.erase(0xFEE6);
  opGetModuleID_UDS_Lib(1, &id);
  EXPECT_EQ(id.valid, 0);
  tcu.LoadIdentity(identity);
  opGetModuleID_UDS_Lib(1, &id);
  EXPECT_EQ(id.valid, 1);
  EXPECT_EQ(id.spare_part, 2);
  EXPECT_EQ(std::vector<int32_t>(id.version, id.version + 4), (std::vector<int32_t>{1234, 5678, -1, -1}));
  EXPECT_EQ(id.sw_partnr_number, 29012345u);
  EXPECT_EQ(LogText(),
            "------\r\nCould not get module identification Return Code=<1778384914/0x6A000012>\r\n"
            "------\r\nBLV<BL 04.11> HwPn<6029001234> SwPn<6029012345> SwV<1234> DtV<5678> SPInfo<2>\r\n");
  EXPECT_STREQ(record.spare_part_info, "Series TCU");
  EXPECT_STREQ(record.sw_version, "1234");
  EXPECT_STREQ(record.bl_version, "BL 04.11");
  iec_vars_t var{};
  ASSERT_EQ(iec_vars_check("tcu.HardwarePartnr", &var), 0);
  EXPECT_STREQ(static_cast<const char*>(var.data), "6029001234");
}

TEST_F(Flashing, ProgrammingWithMarkersAndMessages) {
  const std::string image = S3Text(TcuImage(identity));
  Card("tcu.s37", image);
  outC_opDownloadFile_UDS_Lib out;
  opDownloadFile_init_UDS_Lib(&out);
  opDownloadFile_UDS_Lib(0, 0, 1, "", "-", "x", "y", "z", &out);
  EXPECT_FALSE(OnCard("openfile.log")) << "nothing without an image";
  // An OK marker of an earlier run, with contents, so that the empty marker checked below must be
  // a new one.
  Card("tcu.s37.OK", "old");
  opDownloadFile_UDS_Lib(0, 0, 1, "CF2:\\tcu.s37", "-", "6029001234", "1234", "5678", &out);
  EXPECT_EQ(out.done, kcg_true);
  EXPECT_EQ(out.result, 0);
  EXPECT_TRUE(OnCard("tcu.s37.OK"));
  EXPECT_EQ(ReadFile("CF2/tcu.s37.OK"), "");
  EXPECT_FALSE(OnCard("tcu.s37.FAIL"));
  EXPECT_EQ(LogText(), "Starting flash process [BLV<-> HwV<6029001234> FwV<1234> DtV<5678>] ...OK\r\n");
  // Success is 0x6800000E with priority 0x4000; the interrupted run below gives 0x6800000F with
  // 0xA000 and the error code as first value.
  EXPECT_EQ(Messages(), (std::vector<std::vector<uint32_t>>{{0x6800000e, 0x60000000, 0x08000000, 0x4000, 0, 1}}));

  // Interrupted: the TCU resets in the middle of the download.
  rt().Messages().puts.clear();
  ::remove((Dir() + "/CF2/openfile.log").c_str());
  tcu.reset_after_transfers = tcu.transfers + 2;
  rt().ArmWatchdog();
  opDownloadFile_UDS_Lib(0, 0, 1, "CF2:\\tcu.s37", "-", "6029001234", "1234", "5678", &out);
  EXPECT_EQ(out.done, kcg_false);
  EXPECT_EQ(static_cast<uint32_t>(out.result), UDS_ERR_TIMEOUT);
  // The markers exclude each other: a failed run removes OK and sets FAIL, and a successful run
  // removes FAIL again.
  EXPECT_FALSE(OnCard("tcu.s37.OK"));
  EXPECT_TRUE(OnCard("tcu.s37.FAIL"));
  EXPECT_EQ(ReadFile("CF2/tcu.s37"), image) << "the image is untouched";
  // The image reader must be closed on the error path too, or the next run would start with an
  // open file.
  EXPECT_EQ(strReader.file, nullptr);
  EXPECT_EQ(LogText(), "Starting flash process [BLV<-> HwV<6029001234> FwV<1234> DtV<5678>] ...NOK Return Code=<" +
                           std::to_string(static_cast<int32_t>(UDS_ERR_TIMEOUT)) + "/0x6A000005>\r\n");
  EXPECT_EQ(Messages(),
            (std::vector<std::vector<uint32_t>>{{0x6800000f, 0x60000000, 0x08000000, 0xA000, UDS_ERR_TIMEOUT, 12}}));
  // A later run starts clean.
  tcu.reset_after_transfers = -1;
  rt().ArmWatchdog();
  opDownloadFile_UDS_Lib(0, 0, 1, "CF2:\\tcu.s37", "-", "6029001234", "1234", "5678", &out);
  EXPECT_EQ(out.done, kcg_true);
  EXPECT_FALSE(OnCard("tcu.s37.FAIL"));
}

TEST_F(Flashing, StatisticsUpload) {
  tcu.collective.assign(300, 0x5A);
  tcu.LoadCollective();
  rt().SetCalendarSeconds(1797534734u);
  outC_opUploadGearbStat_UDS_Lib out;
  opUploadGearbStat_init_UDS_Lib(&out);
  opUploadGearbStat_UDS_Lib(kcg_false, 1, 7, 9, &out);
  EXPECT_FALSE(OnCard("openfile.log"));
  const std::string name = "gearb_stat_7_9_20261217T191214.bin";
  // The fixed clock makes the name predictable. As it is already taken, the upload goes to the
  // same name with _0002 and the earlier file keeps its contents.
  Card(name, "earlier");
  opUploadGearbStat_UDS_Lib(kcg_true, 1, 7, 9, &out);
  EXPECT_EQ(out.done, kcg_true);
  EXPECT_EQ(ReadFile("CF2/" + name), "earlier");
  EXPECT_EQ(ReadFile("CF2/gearb_stat_7_9_20261217T191214_0002.bin"), std::string(300, '\x5A'));
  EXPECT_EQ(LogText(), "Upload gearbox statistics <CF2:\\\\gearb_stat_7_9_20261217T191214_0002.bin> ...OK\r\n");
  EXPECT_EQ(Messages(), (std::vector<std::vector<uint32_t>>{{0x68000010, 0x60000000, 0x08000000, 0x4000, 0, 0}}));

  rt().Messages().puts.clear();
  // With this value at 0x2403 the upload ends in UDS_ERR_CONDITIONS and reports it as the
  // message's first value.
  tcu.dids[0x2403] = {1};
  opUploadGearbStat_UDS_Lib(kcg_true, 1, 7, 9, &out);
  EXPECT_EQ(out.done, kcg_false);
  EXPECT_EQ(static_cast<uint32_t>(out.result), UDS_ERR_CONDITIONS);
  EXPECT_EQ(Messages(), (std::vector<std::vector<uint32_t>>{
                            {0x68000011, 0x60000000, 0x08000000, 0xA000, UDS_ERR_CONDITIONS, 0}}));

  // No free name among the candidates: nothing uploaded, logged, the failure message.
  for (int n = 2; n < 300; ++n) {
    char other[64];
    std::snprintf(other, sizeof other, "gearb_stat_7_9_20261217T191214_%04d.bin", n);
    Card(other, "");
  }
  rt().Messages().puts.clear();
  ::remove((Dir() + "/CF2/openfile.log").c_str());
  // The count of requests shows that the file name is settled before anything is asked of the TCU.
  const size_t asked = tcu.requests.size();
  opUploadGearbStat_UDS_Lib(kcg_true, 1, 7, 9, &out);
  EXPECT_EQ(static_cast<uint32_t>(out.result), RARODA_ERR_NO_FREE_NAME);
  EXPECT_EQ(tcu.requests.size(), asked);
  EXPECT_EQ(LogText(), "Upload gearbox statistics <CF2:\\\\gearb_stat_7_9_20261217T191214.bin> ...NOK Return Code=<" +
                           std::to_string(static_cast<int32_t>(RARODA_ERR_NO_FREE_NAME)) + "/0x6100DEBB>\r\n");
  EXPECT_EQ(Messages(), (std::vector<std::vector<uint32_t>>{
                            {0x68000011, 0x60000000, 0x08000000, 0xA000, RARODA_ERR_NO_FREE_NAME, 0}}));
}

TEST_F(Flashing, LogFileIsCappedAndKeepsOneOlderFile) {
  raroda_log_max_bytes = 20;
  outC_opGetModuleID_UDS_Lib id;
  opGetModuleID_init_UDS_Lib(&id);
  opGetModuleID_UDS_Lib(1, &id);  // longer than 20 bytes
  const std::string first = LogText();
  ASSERT_GT(first.size(), 20u);
  // The limit is checked before writing: the first entry exceeds 20 bytes yet stays whole, and
  // this call moves it to openfile.log.1 and starts a new file.
  opGetModuleID_UDS_Lib(1, &id);
  EXPECT_EQ(ReadFile("CF2/openfile.log.1"), first);
  EXPECT_EQ(LogText(), first);
  opGetModuleID_UDS_Lib(1, &id);
  EXPECT_EQ(ReadFile("CF2/openfile.log.1"), first) << "the older file is replaced, not appended to";
}

}  // namespace
}  // namespace uds_test
