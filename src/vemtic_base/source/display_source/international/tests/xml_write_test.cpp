// Escaping of XML text and one-line elements.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "international/xml_write.h"
#include "vemtic_test/temp_root.h"

namespace {

struct EscapeCase {
  const char* label;
  const char* text;
  size_t buffer_size;
  errorcode_t rc;
  const char* result;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.label; }

class XmlEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(XmlEscapeTest, EscapesInPlaceOrLeavesTheTextAlone) {
  const EscapeCase& c = GetParam();
  char buffer[64];
  memset(buffer, '#', sizeof buffer);
  strcpy(buffer, c.text);
  EXPECT_EQ(xml_escape_in_place(buffer, c.buffer_size), c.rc);
  EXPECT_STREQ(buffer, c.result);
  for (size_t i = std::max(c.buffer_size, strlen(c.text) + 1); i < sizeof buffer; ++i) {
    ASSERT_EQ(buffer[i], '#') << "wrote past the buffer";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlEscapeTest,
    ::testing::Values(
        EscapeCase{"fits_exactly", "a<b", 7, 0, "a&lt;b"},
        EscapeCase{"one_short", "a<b", 6, XML_ERR_ESCAPE_NO_ROOM, "a<b"},
        EscapeCase{"nothing_to_escape", "plain text", 2, 0, "plain text"},
        EscapeCase{"all_five", "\"'&<>", 64, 0, "&quot;&apos;&amp;&lt;&gt;"},
        EscapeCase{"controls", "a\x01" "b\x1F" "c\td\ne\rf", 64, 0, "a&#1;b&#31;c\td\ne\rf"},
        EscapeCase{"control_nine_is_tab_kept", "\x09\x0B", 64, 0, "\t&#11;"},
        EscapeCase{"utf8_untouched", "\xC3\xA4&", 64, 0, "\xC3\xA4&amp;"}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.label); });

TEST(XmlElement, PrintsOneLineElementsToFilesAndBuffers) {
  vemtic::test::TempDir dir;
  FILE* f = fopen((dir / "e.xml").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(xml_fprint_element(f, "Code", "42"), 17);
  fclose(f);
  EXPECT_EQ(vemtic::test::ReadFile(dir / "e.xml"), "<Code>42</Code>\r\n");

  char buffer[32];
  EXPECT_EQ(xml_sprint_element(buffer, sizeof buffer, "Code", "42"), 17);
  EXPECT_STREQ(buffer, "<Code>42</Code>\r\n");
  char small[8];
  EXPECT_EQ(xml_sprint_element(small, sizeof small, "Code", "42"), 7);
  EXPECT_STREQ(small, "<Code>4");
}

}  // namespace
