// The texts the software page and the camera pages make of the programs' answers and files.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <glib.h>

#include <fstream>

#include "panelcfg_gui/handlers.h"
#include "panelcfg_gui/panelcfg_gui_program.h"
#include "panelcfg_gui/version_info.h"
#include "vemtic_test/temp_root.h"

namespace panelcfg {
namespace {

// GLib's rule needs at least one dot between elements, and g_application_new rejects an id that
// fails this same check.
TEST(GuiApplication, IdIsOneGLibTakes) {
  EXPECT_TRUE(g_application_id_is_valid(panelcfg::kGuiApplicationId));
  EXPECT_FALSE(g_application_id_is_valid("panelcfg"));  // a single element is no application id
}

TEST(VersionTexts, LinesAndFirstLine) {
  EXPECT_EQ(FirstLine("Build 5.1 of today\nsecond"), "Build 5.1 of today");
  EXPECT_EQ(FirstLine(""), "");
  // An empty element still gives its own newline, so blank lines survive, while an empty list
  // gives no newline at all.
  EXPECT_EQ(LinesText({"a", "", "c"}), "a\n\nc\n");  // the last line gets its newline too
  EXPECT_EQ(LinesText({}), "");
  // The explicit length 12 keeps the NUL and "after" in the string; without it the constructor
  // would stop at the NUL and the cut would go untested.
  EXPECT_EQ(ShownText(std::string("before\0after", 12)), "before");
  // The bytes ff and fe never occur in UTF-8. The space after them also ends the hex escape, which
  // would otherwise swallow the "e" of "end".
  const std::string shown = ShownText("ok \xff\xfe end");
  EXPECT_TRUE(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr));
  EXPECT_EQ(shown.substr(0, 3), "ok ");
  vemtic::test::TempDir dir;
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read back.
  std::ofstream(dir / "three") << "one\n\nthree";
  EXPECT_EQ(LinesText(FileLines(dir / "three")), "one\n\nthree\n");
  EXPECT_TRUE(FileLines(dir / "missing").empty());
}

TEST(VersionTexts, CameraBundleExcerpt) {
  const std::string full =
      R"({"version": "3.2", "cam_out": "out_1.bin", "cam_fpga": "fpga_7.bin", "load_to": "/tmp"})";
  const auto excerpt = CameraInfoExcerpt(full);
  ASSERT_TRUE(excerpt);
  // rfind with position 0 can match only at the start, so the opening brace and quote must be
  // gone.
  EXPECT_EQ(excerpt->rfind("version", 0), 0u);
  // Each quote becomes a space, which puts one space before the colon and two after it.
  EXPECT_NE(excerpt->find("cam_fpga :  fpga_7.bin  \n"), std::string::npos) << *excerpt;
  EXPECT_EQ(excerpt->find('"'), std::string::npos);
  EXPECT_EQ(excerpt->find(','), std::string::npos);
  EXPECT_EQ(excerpt->find("load_to"), std::string::npos);
  EXPECT_EQ(excerpt->back(), ' ');  // ends three characters before load_to

  const auto no_load_to = CameraInfoExcerpt(R"({"version": "3.2", "cam_out": "x"})");
  ASSERT_TRUE(no_load_to);
  // The input ends in a brace without a newline, so this newline is added by the excerpt.
  EXPECT_EQ(no_load_to->back(), '\n');
  EXPECT_NE(no_load_to->find('}'), std::string::npos);  // runs to the end, closing brace included

  // load_to before version: the length wraps and the text runs to the end.
  const auto early = CameraInfoExcerpt(R"({"load_to": "/tmp", "version": "3.2"})");
  ASSERT_TRUE(early);
  EXPECT_NE(early->find('}'), std::string::npos);

  // The last text does contain "version" but is cut off: finding the word is not enough, the JSON
  // must be complete.
  for (const char* refused : {R"({"cam_out": "x", "load_to": "y"})", "not json", "", "{\"version\": "}) {
    EXPECT_FALSE(CameraInfoExcerpt(refused)) << refused;
  }
}

TEST(CameraAnswer, FieldsToLabels) {
  struct Case {
    const char* answer;
    std::vector<std::optional<std::string>> expected;
  };
  // An empty optional means the answer had no such field and differs from "", a field that was
  // there but empty: "A;;C" gives "A", "", "C" and four of these.
  const std::optional<std::string> keep;
  const Case cases[] = {
      {"A;B;C;D;E;F;G", {"A", "B", "C", "D", "E", "F", "G"}},
      {"A;;C", {"A", "", "C", keep, keep, keep, keep}},
      {"A;B;C;D;E;F;G;H", {"A", "B", "C", "D", "E", "F", "G"}},  // an eighth field is ignored
      {"AB;CD", {"AB", "CD", keep, keep, keep, keep, keep}},
      {"failed", {"failed", keep, keep, keep, keep, keep, keep}},
      {"", {"", keep, keep, keep, keep, keep, keep}},
      {"The camera connection [192.168.2.70, 53252] is not working!", {"-", "-", "-", "-", "-", "-", "-"}},
      {"x;The camera connection", {"-", "-", "-", "-", "-", "-", "-"}},
      {"The camera connectio", {"The camera connectio", keep, keep, keep, keep, keep, keep}},
  };
  for (const Case& c : cases) {
    const CameraDetails details = SplitCameraAnswer(c.answer);
    // The loop runs over the result's size, so each expected list needs an entry for every field.
    for (std::size_t i = 0; i < details.size(); ++i) EXPECT_EQ(details[i], c.expected[i]) << c.answer << " #" << i;
  }
  // Two lines of the viewer are joined without a separator before the split.
  EXPECT_EQ(SplitCameraAnswer(std::string("A;B") + "C;D")[1], "BC");
}

TEST(CameraAnswer, OnlyDottedIPv4Addresses) {
  for (const char* good : {"192.168.2.70", "0.0.0.0", "255.255.255.255", "127.0.0.71"}) {
    EXPECT_TRUE(IsDottedIPv4(good)) << good;
  }
  // The whole text must be the address: a space at either end or anything after the last number
  // refuses it, and "0001" is refused although its value is in range.
  for (const char* bad : {"", "192.168.2", "192.168.2.70 ", " 192.168.2.70", "192.168.2.256", "1.2.3.4.5",
                          "1..2.3", "1.2.3.4;reboot", "0001.2.3.4", "a.b.c.d", "1.2.3.", "fe80::1"}) {
    EXPECT_FALSE(IsDottedIPv4(bad)) << bad;
  }
}

TEST(EntryConversion, AsADecimalStringToIntConversion) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  // Reading stops at the first character that is no digit, so "12.5" gives 12, but ".5" has no
  // digit to start with. Leading zeros stay decimal: "05012" is not octal 2570. One past either
  // int32 limit gives no value rather than the limit.
  const Case cases[] = {{"05012", 5012}, {"12.5", 12}, {"007", 7},      {" 42", 42},         {"-3", -3},
                        {"+7", 7},       {"", {}},     {"abc", {}},     {"2147483647", INT32_MAX},
                        {"2147483648", {}}, {"-2147483649", {}}, {"99999999999999999999", {}}, {".5", {}}};
  // Comparing optionals keeps "no value" apart from a converted 0.
  for (const Case& c : cases) EXPECT_EQ(EntryToInt(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace panelcfg
