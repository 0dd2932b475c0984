/*
 * Checks the version text picked by a selector, first with a fixed BuildInfo, then with the
 * build's own values, of which only the version is compared exactly and the others by their form.
 */
#include "display_std_lib/version.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {
const vemtic::BuildInfo kInfo{"5.522", "0123456789abcdef0123456789abcdef01234567", "23:35:05", "Mar 11 2020"};
}

TEST(VersionText, Selectors) {
  const std::string all =
      "Version: 5.522\nRevision: 0123456789abcdef0123456789abcdef01234567\nBuildTime: 23:35:05\nBuildDate: Mar 11 2020";
  const struct {
    const char* selector;
    std::string expected;
  } cases[] = {
      {"All", all},          {"ALL", all},           {"all", all},
      {"Version", "5.522"},  {"REVISION", kInfo.revision}, {"BuildTime", "23:35:05"},
      {"builddate", "Mar 11 2020"}, {"date", ""},    {"", ""},
  };
  // Selectors match in any letter case but only as a whole: "date" does not find BuildDate and
  // gives an empty text.
  for (const auto& c : cases) EXPECT_EQ(GetVersionInformation(c.selector, kInfo), c.expected) << c.selector;
}

TEST(VersionText, ProgramValuesComeFromTheBuild) {
  EXPECT_EQ(GetVersionInformation("Version"), "5.522");
  const std::string revision = GetVersionInformation("Revision");
  ASSERT_EQ(revision.size(), 40u);
  // The cast matters because isxdigit is undefined for negative char values.
  for (char c : revision) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << revision;
  const std::string time = GetVersionInformation("BuildTime");  // hh:mm:ss
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
  EXPECT_EQ(GetVersionInformation("BuildDate").size(), 11u);  // "Mar 11 2020"
}
