// The outside text of the firmware check: version numbers, the article list and the
// "camera_info.json" reader.
#include <gtest/gtest.h>

#include <string>

#include "camhub_server/cam_state_update.h"

namespace {

using camhub::CameraInfo;
using camhub::LoadToNames;
using camhub::ParseCameraInfo;
using camhub::VersionToNumber;

// The result is major * 65536 combined with minor by OR: "2.10" gives 131082. In "1.70000" the
// minor number already has bit 16 set, so the major 1 adds nothing and the result is 70000. Text
// that cannot be read gives 0, the same as "0.0".
TEST(VersionToNumber, TwoPiecesGiveMajorShiftedAndMinor) {
  const std::pair<const char*, int32_t> cases[] = {
      {"1.5", 65536 + 5},
      {"2.10", 2 * 65536 + 10},
      {"0.0", 0},
      {"1.70000", static_cast<int32_t>((1u << 16) | 70000u)},  // the minor number is not masked
      {"1.5a", 65536 + 5},                                     // a piece only has to begin with a number
      {"1.2.3", 0},
      {"15", 0},
      {"", 0},
      {".", 0},
      {"1.", 0},
      {".5", 0},
      {"a.1", 0},
      {"1.b", 0},
      {"99999999999.1", 0},  // too big for 32 bits
      {"1.99999999999", 0},
      {"-1.0", static_cast<int32_t>(0xffff0000u)},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(VersionToNumber(text), number) << '"' << text << '"';
}

// Names are compared whole. Two blanks in a row, or one at the end, leave an empty name, which
// matches an empty article; a tab does not cut.
TEST(LoadTo, EveryBlankCuts) {
  struct Case {
    const char* load_to;
    const char* article;
    bool match;
  };
  const Case cases[] = {
      {"4711 4712", "4712", true},   {"4711 4712", "4711", true},  {"4711 4712", "471", false},
      {"4711", "4711", true},        {"4711", "4711 ", false},     {"", "", true},
      {"4711  4712", "", true},      {"4711 4712", "", false},     {"4711 ", "", true},
      {"4711\t4712", "4712", false}, {"x4711", "4711", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadToNames(c.load_to, c.article), c.match) << c.load_to << "|" << c.article;
}

// Read as a floating-point number, 1.10 would come back as 1.1, which is another version. The
// order of the members does not matter, and unknown ones are skipped.
TEST(CameraInfoReader, MembersAreTakenAsWrittenInOrder) {
  CameraInfo info;
  ASSERT_TRUE(ParseCameraInfo(
      R"({"cam_fpga": "3.2", "version": 1.10, "cam_out": "4.7", "load_to": "4711 4712", "other": [1, 2]})", info));
  EXPECT_EQ(info.version, "1.10");  // a number keeps the digits it is written with
  EXPECT_EQ(info.cam_out, "4.7");
  EXPECT_EQ(info.cam_fpga, "3.2");
  EXPECT_EQ(info.load_to, "4711 4712");
}

// The fields are filled in the order version, cam_out, cam_fpga, load_to up to the first one
// missing. Without cam_out, version is new while cam_fpga stays "old" although the text has it.
// Text that does not parse changes nothing.
TEST(CameraInfoReader, MissingMemberOrBadJsonFails) {
  struct Case {
    const char* text;
    CameraInfo after;  // starting from all fields "old"
  };
  const Case cases[] = {
      {R"({"version": "1", "cam_out": "2", "cam_fpga": "3"})", {"1", "2", "3", "old"}},
      {R"({"version": "1", "cam_fpga": "3", "load_to": "4"})", {"1", "old", "old", "old"}},
      {R"({"version": "1", "cam_out": )", {"old", "old", "old", "old"}},
      {"", {"old", "old", "old", "old"}},
      {"[1, 2, 3]", {"old", "old", "old", "old"}},
      {"\"version\"", {"old", "old", "old", "old"}},
      {"{\"version\": \"\xff\", \"cam_out\": \"1\", \"cam_fpga\": \"1\", \"load_to\": \"1\"}",
       {"old", "old", "old", "old"}},  // not UTF-8: no JSON
  };
  for (const Case& c : cases) {
    CameraInfo info{"old", "old", "old", "old"};
    EXPECT_FALSE(ParseCameraInfo(c.text, info)) << c.text;
    EXPECT_EQ(info.version, c.after.version) << c.text;
    EXPECT_EQ(info.cam_out, c.after.cam_out) << c.text;
    EXPECT_EQ(info.cam_fpga, c.after.cam_fpga) << c.text;
    EXPECT_EQ(info.load_to, c.after.load_to) << c.text;
  }
}

TEST(CameraInfoReader, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  // The brackets are balanced, so the depth of 200000 is the reason for the refusal, not a syntax
  // error.
  const std::string deep = "{\"version\": " + std::string(200000, '[') + std::string(200000, ']') +
                           ", \"cam_out\": \"1\", \"cam_fpga\": \"1\", \"load_to\": \"1\"}";
  CameraInfo info;
  EXPECT_FALSE(ParseCameraInfo(deep, info));
  // Brackets inside texts do not count.
  const std::string in_text = "{\"version\": \"" + std::string(1000, '[') +
                              "\", \"cam_out\": \"1\", \"cam_fpga\": \"1\", \"load_to\": \"1\"}";
  EXPECT_TRUE(ParseCameraInfo(in_text, info));
}

}  // namespace
