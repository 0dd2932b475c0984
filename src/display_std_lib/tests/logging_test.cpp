/*
 * Checks logging through two outlets: a Capture, which collects records in memory, and a file
 * given to Init, which is read back after Flush. The text layouts and the masking of secrets are
 * also called directly. Init changes state that outlasts a test, so the tests that call it finish
 * with Init({}), before their temporary directory is removed.
 */
#include "display_std_lib/logging.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "vemtic_test/temp_root.h"

using vemtic::log::Severity;
namespace vlog = vemtic::log;

TEST(Logging, SeverityNamesRoundTrip) {
  const struct {
    const char* text;
    Severity expected;
  } cases[] = {
      {"NONE", Severity::none},   {"fatal", Severity::fatal}, {"Error", Severity::error},
      {"WARN", Severity::warning}, {"warning", Severity::warning}, {"INFO", Severity::info},
      {"debug", Severity::debug}, {"VERB", Severity::verbose}, {"verbose", Severity::verbose},
      {"4", Severity::info},      {"7", Severity::debug},     {"", Severity::debug},
      {"loud", Severity::debug},
  };
  // Letter case does not matter, and "4" is read as a number. The second argument is the fallback:
  // "loud" names no severity and gives debug.
  for (const auto& c : cases) {
    EXPECT_EQ(vlog::SeverityFromString(c.text, Severity::debug), c.expected) << c.text;
  }
  // The fallback is none here, so a name that is not read back shows up as a mismatch for every
  // severity except none itself.
  for (int i = 0; i <= 6; ++i) {
    auto s = static_cast<Severity>(i);
    EXPECT_EQ(vlog::SeverityFromString(vlog::SeverityName(s), Severity::none), s);
  }
}

TEST(Logging, LevelFiltersRecords) {
  vlog::Capture capture(Severity::warning);
  VLOG_INFO << "hidden";
  VLOG_WARN << "shown " << 42;
  VLOGF_ERROR("state=%d (%s)", 3, "x");
  auto records = capture.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "shown 42");
  EXPECT_EQ(records[0].severity, Severity::warning);
  EXPECT_EQ(records[1].message, "state=3 (x)");
  // GoogleTest puts the body of a TEST into a method called TestBody, and that is the function the
  // record names.
  EXPECT_EQ(records[1].function, "TestBody");
}

TEST(Logging, NoneSwitchesEverythingOff) {
  vlog::Capture capture(Severity::none);
  VLOG_FATAL << "x";
  EXPECT_TRUE(capture.Records().empty());
}

TEST(Logging, TextAndCsvLayouts) {
  const std::string text = vlog::FormatText(0, Severity::info, 77, "Start", 12, "hello");
  EXPECT_NE(text.find("INFO  [77] [Start@12] hello"), std::string::npos) << text;
  const std::string csv = vlog::FormatCsv(0, Severity::error, 77, nullptr, "Start", 12, "say \"hi\"\nbye");
  // Date;Time;Severity;TID;This;Function;Message
  EXPECT_NE(csv.find(";ERROR;77;"), std::string::npos) << csv;
  // The message is quoted, its inner quotes are doubled and the line break becomes a blank, so
  // that one record stays on one line of the file.
  EXPECT_NE(csv.find(";Start@12;\"say \"\"hi\"\" bye\""), std::string::npos) << csv;
}

TEST(Logging, CsvFileStartsWithHeaderAndRolls) {
  vemtic::test::TempDir dir;
  const std::string file = dir / "app.csv";
  vlog::Init({Severity::info, file, 4096, 2, false});
  // The 200 messages alone hold 7490 characters, well past the 4096 given to Init, so the file has
  // to roll.
  for (int i = 0; i < 200; ++i) VLOG_INFO << "line number " << i << " with some padding text";
  vlog::Flush();
  const std::string content = vemtic::test::ReadFile(file);
  EXPECT_EQ(content.rfind(vlog::kCsvHeader, 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(dir / "app.1.csv"));
  // rfind with position 0 only tests the start of the text. The rolled file needs a header of its
  // own to be readable as CSV by itself.
  EXPECT_EQ(vemtic::test::ReadFile(dir / "app.1.csv").rfind(vlog::kCsvHeader, 0), 0u);
  vlog::Init({});
}

TEST(Logging, TextFileHasNoHeader) {
  vemtic::test::TempDir dir;
  const std::string file = dir / "app.log";
  vlog::Init({Severity::debug, file, 1 << 20, 1, false});
  VLOG_DEBUG << "first";
  vlog::Flush();
  const std::string content = vemtic::test::ReadFile(file);
  EXPECT_NE(content.find("DEBUG"), std::string::npos);
  EXPECT_NE(content.find("first"), std::string::npos);
  EXPECT_EQ(content.find(vlog::kCsvHeader), std::string::npos);
  vlog::Init({});
}

TEST(Logging, UnopenableFileFallsBackToConsole) {
  vemtic::test::TempDir dir;
  // A plain file in place of the parent directory makes the open fail for root too, whom missing
  // permissions would not stop.
  ASSERT_TRUE(vemtic::test::WriteFile(dir / "plain", "a file, not a directory"));
  // The capture has to exist before Init, because the error record is written while Init runs.
  vlog::Capture capture(Severity::info);
  vlog::Init({Severity::info, dir / "plain/x.log", 1024, 1, false});
  EXPECT_TRUE(capture.Contains(Severity::error, "cannot open log file"));
  vlog::Init({});
}

// A login word on its way through a thread is masked in every record that thread writes while
// the word is in force, and only there.
TEST(Logging, SecretIsMaskedInTheRecordsOfItsThreadOnly) {
  vlog::Capture capture(Severity::verbose);
  std::thread other;
  {
    vlog::ScopedSecret secret("pfjgijrx");
    VLOGF_DEBUG("size=%d; data=sx\\x0d%s\\x0d", 12, "pfjgijrx");
    VLOG_INFO << "twice: pfjgijrx pfjgijrx";
    EXPECT_EQ(vlog::MaskSecrets("a pfjgijrx b"), "a ******** b");
    other = std::thread([] { VLOG_INFO << "other thread pfjgijrx"; });
    // Joined while the secret is still in force: the unmasked record of the other thread then
    // shows that masking belongs to a thread, not that the secret had already ended. The join also
    // fixes that record at index 2.
    other.join();
  }
  VLOG_INFO << "after pfjgijrx";
  const auto records = capture.Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].message, "size=12; data=sx\\x0d********\\x0d");
  EXPECT_EQ(records[1].message, "twice: ******** ********");
  EXPECT_EQ(records[2].message, "other thread pfjgijrx");
  EXPECT_EQ(records[3].message, "after pfjgijrx");
  vlog::ScopedSecret empty("");
  EXPECT_EQ(vlog::MaskSecrets("nothing to mask"), "nothing to mask");
}
