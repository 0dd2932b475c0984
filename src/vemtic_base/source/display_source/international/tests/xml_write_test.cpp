// Escaping of XML text and one-line elements.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "international/xml_write.h"
#include "vemtic_crc/crc.h"
#include "vemtic_test/temp_root.h"

namespace {

// Pins down the exact bytes and return codes of the XML writers. The escaping tests run on plain
// buffers, the element tests on files and memory streams. The element writers are also checked for
// their CRC, which is carried through a variable of the test and runs over names and unescaped
// texts, not over markup. Tables of cases feed the parameterised tests, and each label doubles as
// the test name.
struct EscapeCase {
  const char* label;
  const char* text;
  size_t buffer_size;
  errorcode_t rc;
  const char* result;
};

// Lets googletest show the label for a case in its output instead of the raw bytes of the struct.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.label; }

class XmlEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(XmlEscapeTest, EscapesInPlaceOrLeavesTheTextAlone) {
  const EscapeCase& c = GetParam();
  char buffer[64];
  // The filler makes a write beyond the permitted size visible, because strcpy then replaces only
  // the text and its NUL.
  memset(buffer, '#', sizeof buffer);
  strcpy(buffer, c.text);
  EXPECT_EQ(xml_escape_in_place(buffer, c.buffer_size), c.rc);
  EXPECT_STREQ(buffer, c.result);
  // Starts behind both the permitted size and the original text. With "plain text" and size 2 the
  // text itself reaches index 10, so the check begins at 11.
  for (size_t i = std::max(c.buffer_size, strlen(c.text) + 1); i < sizeof buffer; ++i) {
    ASSERT_EQ(buffer[i], '#') << "wrote past the buffer";
  }
}

// The room needed is length plus growth plus the NUL: "a<b" takes 3 + 3 + 1 = 7, so 7 fits and 6
// is refused with the text unchanged. A text without anything to escape succeeds even with size 2,
// because zero growth returns before the size is compared. The split literals keep "b" and "c"
// from being read as further hex digits.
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

// xml_escape sizes its own string, runs the in-place form on it and cuts off the NUL, so a wrong
// size or cut would show here as a difference.
TEST(XmlEscape, CopyMatchesTheInPlaceForm) {
  for (const char* text : {"", "plain", "a<b", "\"'&<>", "tab\tnl\n\x01\x1F", "\xC3\xA4&"}) {
    char buffer[128];
    strcpy(buffer, text);
    ASSERT_EQ(xml_escape_in_place(buffer, sizeof buffer), 0u);
    EXPECT_EQ(xml_escape(text), buffer) << text;
  }
}

TEST(XmlElement, PrintsOneLineElementsToFilesAndBuffers) {
  vemtic::test::TempDir dir;
  FILE* f = fopen((dir / "e.xml").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The count covers the line end: 6 for the start tag, 2 for the text, 7 for the end tag and 2
  // for CR LF give 17.
  EXPECT_EQ(xml_fprint_element(f, "Code", "42"), 17);
  fclose(f);
  EXPECT_EQ(vemtic::test::ReadFile(dir / "e.xml"), "<Code>42</Code>\r\n");

  char buffer[32];
  EXPECT_EQ(xml_sprint_element(buffer, sizeof buffer, "Code", "42"), 17);
  EXPECT_STREQ(buffer, "<Code>42</Code>\r\n");
  char small[8];
  // A cut result reports the characters stored, not the 17 wanted: 8 bytes hold 7 and the NUL.
  EXPECT_EQ(xml_sprint_element(small, sizeof small, "Code", "42"), 7);
  EXPECT_STREQ(small, "<Code>4");
}

}  // namespace

namespace {

struct ElementCase {
  const char* label;
  const char* name;
  const char* text;
  // Bits: 1 start tag, 2 text, 4 end tag, and 16 writes CR as a reference, so 23 is a whole
  // element with that option.
  uint32_t mode;
  const char* written;
  const char* checked;  // the bytes the CRC runs over
};

void PrintTo(const ElementCase& c, std::ostream* os) { *os << c.label; }

class XmlElementTest : public ::testing::TestWithParam<ElementCase> {};

TEST_P(XmlElementTest, WritesThePartsOfTheModeAndChecksNameAndText) {
  const ElementCase& c = GetParam();
  output_stream_t* s = output_stream_open(OUTPUT_STREAM_MEMORY, 0, nullptr, OUTPUT_STREAM_OWN);
  uint32_t crc = crc32_init();
  EXPECT_EQ(xml_write_element(s, c.name, c.text, &crc, c.mode), 0u);
  // Compared before the close, while the stream still holds its text.
  EXPECT_STREQ(output_stream_text(s), c.written);
  EXPECT_EQ(crc, crc32_string(c.checked, crc32_init()));
  output_stream_close(s);
}

// The short form "<Text/>" needs all three parts and no text; bit 16 does not prevent it. A start
// tag gets a line end only when the mode is exactly 1, so mode 3 gives "<A>x". The name enters the
// CRC with the start tag alone, which is why the end tag by itself leaves the initial value.
INSTANTIATE_TEST_SUITE_P(
    Modes, XmlElementTest,
    ::testing::Values(
        ElementCase{"whole", "Code", "42", 7, "<Code>42</Code>\r\n", "Code42"},
        ElementCase{"empty_text", "Text", "", 7, "<Text/>\r\n", "Text"},
        ElementCase{"null_text_23", "Text", nullptr, 23, "<Text/>\r\n", "Text"},
        ElementCase{"start_only", "Messages", nullptr, 1, "<Messages>\r\n", "Messages"},
        ElementCase{"start_and_text", "A", "x", 3, "<A>x", "Ax"},
        ElementCase{"text_only_escaped", "A", "a<b>&\"'", 2, "a&lt;b&gt;&amp;&quot;&apos;", "a<b>&\"'"},
        ElementCase{"end_only", "Messages", nullptr, 4, "</Messages>\r\n", ""},
        ElementCase{"cr_kept", "T", "a\r\nb", 7, "<T>a\r\nb</T>\r\n", "Ta\r\nb"},
        ElementCase{"cr_as_reference", "T", "a\r\nb", 23, "<T>a&#13;\nb</T>\r\n", "Ta\r\nb"}),
    [](const ::testing::TestParamInfo<ElementCase>& info) { return std::string(info.param.label); });

TEST(XmlElementAttributes, AttributesGoOnTheStartTagAndIntoTheCrc) {
  vemtic::test::TempDir dir;
  FILE* f = fopen((dir / "a.xml").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  output_stream_t* s = output_stream_for_file(f);
  const char* names[] = {"Deactive", "Language"};
  const char* values[] = {"false", "eng"};
  // One CRC runs on through both elements, so the expected string below joins their names,
  // attributes and text in writing order.
  uint32_t crc = crc32_init();
  EXPECT_EQ(xml_write_element_with_attributes(s, "Text", "hot & loud", 2, names, values, &crc, 7), 0u);
  // The count decides how much of the arrays is used: with 1, only "Deactive" is written.
  EXPECT_EQ(xml_write_element_with_attributes(s, "Message", nullptr, 1, names, values, &crc, 1), 0u);
  output_stream_close(s);
  fclose(f);
  EXPECT_EQ(vemtic::test::ReadFile(dir / "a.xml"),
            "<Text Deactive=\"false\" Language=\"eng\">hot &amp; loud</Text>\r\n<Message Deactive=\"false\">\r\n");
  EXPECT_EQ(crc, crc32_string("TextDeactivefalseLanguageenghot & loudMessageDeactivefalse", crc32_init()));
}

// A value with quotes, ampersands, angle brackets or line ends stays one well-formed value;
// the CRC runs over the value as it was given.
TEST(XmlElementAttributes, ValuesAreEscaped) {
  vemtic::test::TempDir dir;
  FILE* f = fopen((dir / "a.xml").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  output_stream_t* s = output_stream_for_file(f);
  const char* names[] = {"Info"};
  const char* values[] = {"say \"<hi>\" & 'bye'\r\n\tend"};
  uint32_t crc = crc32_init();
  // Mode 1 lacks the CR bit, yet CR, LF and tab all become references, because attribute values
  // are escaped by their own rule.
  EXPECT_EQ(xml_write_element_with_attributes(s, "M", nullptr, 1, names, values, &crc, 1), 0u);
  output_stream_close(s);
  fclose(f);
  EXPECT_EQ(vemtic::test::ReadFile(dir / "a.xml"),
            "<M Info=\"say &quot;&lt;hi&gt;&quot; &amp; &apos;bye&apos;&#13;&#10;&#9;end\">\r\n");
  EXPECT_EQ(crc, crc32_string((std::string("MInfo") + values[0]).c_str(), crc32_init()));
}

TEST(XmlElementAttributes, RefusedWritesAreReported) {
  vemtic::test::TempDir dir;
  ASSERT_TRUE(vemtic::test::WriteFile(dir / "ro", ""));
  // Opened for reading only, so the writes through the stream are refused and the element reports
  // it.
  FILE* f = fopen((dir / "ro").c_str(), "rb");
  output_stream_t* s = output_stream_for_file(f);
  uint32_t crc = 0;
  EXPECT_EQ(xml_write_element(s, "A", "b", &crc, 7), CODEPAGE_ERR_TEXT_WRITE);
  output_stream_close(s);
  fclose(f);
  // A null stream gives the same code, returned before anything is written or added to the CRC.
  EXPECT_EQ(xml_write_element(nullptr, "A", "b", &crc, 7), CODEPAGE_ERR_TEXT_WRITE);
}

}  // namespace
