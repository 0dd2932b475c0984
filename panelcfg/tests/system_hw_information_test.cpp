// SystemHwInformation against EEPROM images in a temporary root: the sixteen values, the
// header and end rules, the INI reader's refusals, the defaults with the message read back
// from the real "/msg_put_queue", and readers on other threads during the reading.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "display_std_lib/logging.h"
#include "message_component/test_message_store.h"
#include "panelcfg/system_hw_information.h"
#include "vemtic_test/temp_root.h"

namespace {

using vemtic::log::Capture;
using vemtic::log::Severity;
using Hw = SystemHwInformation;

// Ten characters and two line ends, 12 bytes in all, so the text begins at byte 16396. Both line
// ends belong to the header: the image with only one is refused below.
constexpr const char* kHeader = "STARTOFINI\n\n";
// Sets all sixteen keys, spread over the two sections the reader knows. Resolution, SPF and screen
// type differ from the defaults, so falling back to defaults could not pass for a successful read.
const std::string kFullText =
    "[HardwareInformation]\nAC=91000006\nSN=7654321\nSPF=003\nDATE=24.12.2025\nSUPP=123456\n"
    "MAC=00A0B1C2D3E4\nSCREEN_RES=1280x800\nSCREEN_MANUFACTURER=Lumen\nSCREEN_TYPE=IPS10\n"
    "TOUCH_MANUFACTURER=Tacto\nTOUCH_TYPE=PCAP\n[FactoryInformation]\nCPU=IMX8\nUNIT_TYPE=D10\nREV=C\n"
    "VARIANT=V2\nUNITNAME=Cab display\nEOFEOF\n";

// The bytes before the INI area are never read; the header sits at byte 16384.
std::string Image(const std::string& text, const std::string& header = kHeader) {
  return std::string(16384, '\xff') + header + text;
}

// root_ is declared first, so the temporary root exists before the reader is built and is removed
// last. hw_ has read nothing until a test calls Read or readEeprom.
class EepromTest : public ::testing::Test {
 protected:
  void Write(const std::string& bytes) {
    // A failed ASSERT leaves only this helper, not the calling test, which would then go on with
    // the old image or none.
    ASSERT_TRUE(vemtic::test::WriteFile(root_.Prepare("/sys/bus/i2c/devices/2-0050/eeprom"), bytes));
  }
  // Reads and returns the failure messages put meanwhile (-1 when the queue could not be made:
  // the user's queue memory is shared by every test running on the machine).
  int Read() {
    // The reading comes first and the queue is opened afterwards, so the messages are collected
    // only once they have been put. Callers compare with EXPECT_NE, against 1 after a good image
    // and against 0 after a bad one, so that the -1 of a missing queue passes in both cases.
    hw_.readEeprom();
    if (!store_.open()) return -1;
    int failures = 0;
    for (const auto& record : store_.Records()) {
      EXPECT_EQ(record.code, 0x410000DAu);
      EXPECT_EQ(record.flags & 0xF000u, 0xA000u);
      EXPECT_EQ(vemtic::test::MessageStore::Info(record, 0), 0u);
      EXPECT_EQ(vemtic::test::MessageStore::Info(record, 1), 0u);
      ++failures;
    }
    return failures;
  }
  void ExpectDefaults() {
    EXPECT_FALSE(hw_.isEepromReadFinished());
    for (int i = 0; i < Hw::kFieldCount; ++i) EXPECT_EQ(hw_.get(Hw::Field(i)), Hw::Default(Hw::Field(i))) << i;
    EXPECT_EQ(hw_.getScreenResolution(), "800x480");
    EXPECT_EQ(hw_.getSpfIndex(), "001");
    EXPECT_EQ(hw_.getScreenType(), "UNKNOWN");
  }

  vemtic::test::TempRoot root_;
  vemtic::test::MessageStore store_;
  Capture log_{Severity::info};
  Hw hw_;
};

TEST_F(EepromTest, WellFormedTextGivesAllSixteenValuesAndTheFlag) {
  // Before the first reading the values are empty strings, not the defaults; defaults appear only
  // after a reading has failed.
  EXPECT_EQ(hw_.getArticleCode(), "");
  EXPECT_FALSE(hw_.isEepromReadFinished());
  Write(Image(kFullText) + "garbage after the end marker\n");
  EXPECT_NE(Read(), 1);
  EXPECT_TRUE(hw_.isEepromReadFinished());
  // In the order of the Field numbers, which is also the order of the keys in kFullText.
  const std::vector<std::string> want = {"91000006", "7654321", "003",  "24.12.2025", "123456", "00A0B1C2D3E4",
                                         "1280x800", "Lumen",   "IPS10", "Tacto",     "PCAP",   "IMX8",
                                         "D10",      "C",       "V2",    "Cab display"};
  for (int i = 0; i < Hw::kFieldCount; ++i) EXPECT_EQ(hw_.get(Hw::Field(i)), want[i]) << Hw::Key(Hw::Field(i));
  EXPECT_EQ(hw_.getMacAddress(), "00A0B1C2D3E4");
  EXPECT_EQ(hw_.getRevision(), "C");
  EXPECT_TRUE(log_.Contains(Severity::info, "eeprom read start"));
  EXPECT_TRUE(log_.Contains(Severity::info, "eeprom read successful"));
}

struct FailureCase {
  const char* name;
  std::string bytes;  // empty: no file at all
  const char* line;
};

TEST_F(EepromTest, UnreadableImagesGiveDefaultsNoFlagAndOneMessage) {
  const std::string no_header = "Failed to read config from eeprom: no file header found. ";
  const std::string parse = "Failed to read config from eeprom with unknown error";
  // 16390 bytes end six bytes into the place of the header. The fourth image has a complete
  // header, but 100 bytes too late, which shows that the reader does not search for it. The last
  // three have a good header and fail in the parser, hence the other log line.
  const std::vector<FailureCase> cases = {
      {"no file", "", no_header.c_str()},
      {"shorter than the header", std::string(16390, 'S'), no_header.c_str()},
      {"header with one line end", Image(kFullText, "STARTOFINI\n"), no_header.c_str()},
      {"header not at 16384", std::string(100, ' ') + Image(kFullText), no_header.c_str()},
      {"key twice", Image("[HardwareInformation]\nAC=1\nAC=2\n"), parse.c_str()},
      {"line without equals sign", Image("[HardwareInformation]\nAC\n"), parse.c_str()},
      {"open bracket", Image("[HardwareInformation\nAC=1\n"), parse.c_str()},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the image of the row before, without which the "no file" case would depend on its
    // place in the table.
    std::remove(Hw::eepromPath().c_str());
    if (!c.bytes.empty()) Write(c.bytes);
    // A log capture and a reader for each row, so the count of exactly one error line refers to
    // this row alone.
    Capture log(Severity::info);
    Hw hw;
    hw.readEeprom();
    EXPECT_FALSE(hw.isEepromReadFinished());
    for (int i = 0; i < Hw::kFieldCount; ++i) EXPECT_EQ(hw.get(Hw::Field(i)), Hw::Default(Hw::Field(i)));
    EXPECT_EQ(log.Count(Severity::error, c.line), 1u);
    // Without a queue only the message checks are left out; values, flag and log have been checked
    // by then.
    if (!store_.open()) continue;
    const auto records = store_.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, 0x410000DAu);
    EXPECT_EQ(records[0].flags & 0xF000u, 0xA000u);
  }
}

TEST_F(EepromTest, DefaultsAreTheDocumentedForms) {
  // The file exists but holds no bytes, unlike the "no file" case above.
  Write("");
  EXPECT_NE(Read(), 0);
  ExpectDefaults();
  const std::string ac = hw_.getArticleCode();
  EXPECT_EQ(ac.size(), 8u);
  EXPECT_EQ(ac.find_first_not_of("0123456789"), std::string::npos);
  // Comparing as text works like comparing numbers here, because both sides have eight digits. The
  // default must lie outside 91000001 to 91000007, so that it cannot be mistaken for one of those
  // articles.
  EXPECT_TRUE(ac < "91000001" || ac > "91000007");
  EXPECT_EQ(hw_.getSerialNumber().size(), 7u);
  EXPECT_EQ(std::string(Hw::Default(Hw::kDate)).size(), 10u);
  EXPECT_EQ(hw_.getMacAddress().find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(hw_.getMacAddress().size(), 12u);
}

struct TextCase {
  const char* name;
  std::string bytes;
  const char* article;     // AC
  const char* resolution;  // SCREEN_RES
};

TEST_F(EepromTest, TextRulesOfTheReader) {
  const std::string big(40000, 'z');
  // Every row counts as a successful reading, so a missing key gives an empty string and not the
  // default. For the 32768 row: the section line takes 22 bytes, "AC=3" with its line end 5 and
  // the semicolon 1, so the 16350 filler bytes end at 16396 + 22 + 5 + 1 + 16350 = 32774. The
  // comment line thus crosses 32768, and SCREEN_RES behind it is not read.
  const std::vector<TextCase> cases = {
      {"missing key is empty", Image("[HardwareInformation]\nSN=1\nEOFEOF\n"), "", ""},
      {"end marker in the middle", Image("[HardwareInformation]\nAC=1\nxxEOFEOFxx\nSCREEN_RES=9x9\n"), "1", ""},
      {"blanks trimmed", Image("[HardwareInformation]\n  AC =  42  \nSCREEN_RES = 800x480 \n"), "42", "800x480"},
      {"other sections and loose keys ignored",
       Image("AC=7\n[Other]\nAC=8\n[HardwareInformation]\nSCREEN_RES=1x2\n"), "", "1x2"},
      {"no end marker, last line without line end", Image("[HardwareInformation]\nAC=5"), "5", ""},
      // The text ends with the line whose end reaches byte 32768: the key behind it is not read.
      {"text ends at 32768",
       Image("[HardwareInformation]\nAC=3\n;" + std::string(32768 - 16396 - 22, 'c') + "\nSCREEN_RES=4x4\n"), "3",
       ""},
      {"a huge line ends the text without a crash", Image("[HardwareInformation]\nAC=6\n;" + big + big), "6", ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A root and a reader of its own for each row, so neither a file nor a value carries over.
    vemtic::test::TempRoot root;
    ASSERT_TRUE(vemtic::test::WriteFile(root.Prepare("/sys/bus/i2c/devices/2-0050/eeprom"), c.bytes));
    Hw hw;
    hw.readEeprom();
    EXPECT_TRUE(hw.isEepromReadFinished());
    EXPECT_EQ(hw.getArticleCode(), c.article);
    EXPECT_EQ(hw.getScreenResolution(), c.resolution);
  }
}

TEST_F(EepromTest, ReadersOnOtherThreadsSeeEmptyOrFinalNeverTorn) {
  Write(Image(kFullText));
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!done.load()) {
      // The flag must be read before the values. Read after them, it could turn true in between,
      // and an empty code fetched earlier would be counted as an error although nothing was wrong.
      const bool finished = hw_.isEepromReadFinished();
      const std::string code = hw_.getArticleCode();
      const std::string name = hw_.get(Hw::kUnitName);
      // Until the reading is finished the code may be empty, but a default or a partly written
      // value must never be seen.
      if (code != "" && code != "91000006") ++bad;
      if (finished && (code != "91000006" || name != "Cab display")) ++bad;
    }
  });
  std::thread writer(&Hw::readEeprom, &hw_);
  writer.join();
  // Set only after the writer has ended, so the reader keeps checking for as long as the reading
  // lasts.
  done = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_TRUE(hw_.isEepromReadFinished());
}

}  // namespace
