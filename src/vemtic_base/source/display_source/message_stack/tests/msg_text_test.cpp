// Wording templates and the layouts of a message.
#include <cstring>
#include <map>
#include <string>

#include "fixture.h"

namespace {

using msgstack_test::MessageStackTest;

// Wordings of group "user" (10), subgroup 0, by code.
std::map<uint32_t, std::string>& Wordings() {
  // A provider is a plain function without a context argument, so the wordings have to live in a
  // static that it can reach.
  static std::map<uint32_t, std::string> wordings;
  return wordings;
}

const char* UserProvider(errorcode_t code, uint32_t, uint32_t) {
  // The pointer handed out belongs to the map and is good only until that wording is changed or
  // the map is cleared. Null means that there is no wording for the code.
  auto it = Wordings().find(code);
  return it == Wordings().end() ? nullptr : it->second.c_str();
}

class TemplateTest : public MessageStackTest {
 protected:
  TemplateTest() {
    // The map outlives a single test, so wordings of the previous one must go. The base
    // constructor has already removed the registered providers.
    Wordings().clear();
    msg_text_provider_register(10, 0, UserProvider);
  }
  std::string Expand(const std::string& wording, uint32_t info1 = 0, uint32_t info2 = 0) {
    // Each call replaces the wording of the same code, so one test can expand many templates in a
    // row. The pool files are off, which leaves the provider as the source.
    Wordings()[0xA0000001u] = wording;
    msgstack_entry_t e{0xA0000000u, 0, 0xA0000001u, info1, info2};
    char text[256];
    uint32_t flags = 0;
    EXPECT_EQ(msg_text_lookup(text, sizeof text, &e, "english", nullptr, &flags), 0u);
    return text;
  }
};

TEST_F(TemplateTest, PlaceholdersTakeTheValuesInOrder) {
  float f = 2.5f;
  uint32_t fbits;
  // The value word carries the float's bit pattern; a plain conversion would store 2.
  memcpy(&fbits, &f, sizeof fbits);
  // Placeholders use up info1, then info2, and 0 from then on, so the third %i prints 0. "%_" uses
  // up a value without printing it. 86400 + 3661 seconds are one day, one hour, one minute and one
  // second. "%v" shows 0xFFFE0000 as -2, its signed upper half. Written "\n" and "\r" both become
  // CR LF, while real line breaks are dropped. Width stops at 200 (199 blanks and the 7) and
  // precision at 60 (2.5 and 59 zeros).
  const struct {
    const char* wording;
    uint32_t info1, info2;
    std::string text;
  } cases[] = {
      {"temp %i limit %i third %i", 42, 50, "temp 42 limit 50 third 0"},
      {"ends here %", 1, 2, "ends here "},
      {"100%% sure %u", 7, 0, "100% sure 7"},
      {"%i", 0xFFFFFFFFu, 0, "-1"},
      {"%u", 0xFFFFFFFFu, 0, "4294967295"},
      {"%5i|", 42, 0, "   42|"},
      {"%x", 0x1F, 0, "0x0000001f"},
      {"%c%c", 'O', 'K', "OK"},
      {"%f", fbits, 0, "2.500000"},
      {"%8.2f|", fbits, 0, "    2.50|"},
      {"%t", 86400 + 3661, 0, "1970-01-02T01:01:01"},
      {"%v %w", 0xFFFE0000u, 0x00000003u, "-2 3"},
      {"%_%i", 1, 2, "2"},
      {"%s%y%z%i", 1, 2, "0"},
      {"a\\\\b\\tc\\nd\\re\\qf", 0, 0, "a\\b\tc\r\nd\r\nef"},
      {"line\r\nbreaks\n dropped", 0, 0, "linebreaks dropped"},
      {"trailing backslash\\", 0, 0, "trailing backslash"},
      {"%k unknown", 5, 0, " unknown"},
      // Widths and precisions past what means anything stop counting instead of overflowing.
      {"%99999999999i|", 7, 0, std::string(199, ' ') + "7|"},
      {"%1.99999999999f|", fbits, 0, "2.5" + std::string(59, '0') + "|"},
  };
  for (const auto& c : cases) EXPECT_EQ(Expand(c.wording, c.info1, c.info2), c.text) << c.wording;
}

TEST_F(TemplateTest, NestedMessagesAndSelfReference) {
  // The value for %m is the code of another message, whose own wording is expanded in its place.
  Wordings()[0xA0000002u] = "inner %i";
  EXPECT_EQ(Expand("outer [%m]", 0xA0000002u), "outer [inner 0]");
  // A wording naming itself stops after a few levels instead of recursing without end.
  std::string self = Expand("x%m", 0xA0000001u);
  // The bounds leave the exact depth open: at least one nested level, at most seven.
  EXPECT_GE(self.size(), 2u);
  EXPECT_LE(self.size(), 8u);
  EXPECT_EQ(self.find_first_not_of('x'), std::string::npos);
  // A code without a wording adds nothing, and the text around it stays.
  EXPECT_EQ(Expand("[%m]", 0xA0000099u), "[]");
}

TEST_F(TemplateTest, OutputIsCutToTheBuffer) {
  // Seven ASCII bytes and two characters of two bytes each, 11 bytes in all.
  Wordings()[0xA0000001u] = "abcdef \xC3\xA4\xC3\xB6";
  msgstack_entry_t e{0xA0000000u, 0, 0xA0000001u, 0, 0};
  char text[12];
  // The buffer is larger than the size passed, so the '#' at index 10 shows that nothing is
  // written past that size.
  memset(text, '#', sizeof text);
  // Size 10 leaves nine bytes beside the terminator, enough for the first two-byte character. Size
  // 9 leaves eight, which would cut that character in half.
  EXPECT_EQ(msg_text_lookup(text, 10, &e, nullptr, nullptr, nullptr), 0u);
  EXPECT_STREQ(text, "abcdef \xC3\xA4");
  EXPECT_EQ(text[10], '#');
  EXPECT_EQ(msg_text_lookup(text, 9, &e, nullptr, nullptr, nullptr), 0u);
  EXPECT_STREQ(text, "abcdef ");  // the character that does not fit goes whole
}

TEST_F(TemplateTest, ProviderAnswersUnderAFallbackLanguageAreMarked) {
  Wordings()[0xA0000005u] = "from the provider";
  msgstack_entry_t e{0xA0000000u, 0, 0xA0000005u, 0, 0};
  char text[64];
  uint32_t flags = 0;
  EXPECT_EQ(msg_text_lookup(text, sizeof text, &e, "english", nullptr, &flags), 0u);
  // Neither pool flag is set, because the text came from the provider.
  EXPECT_EQ(flags, MSGTEXT_FOUND);
  EXPECT_EQ(msg_text_lookup(text, sizeof text, &e, "deutsch", nullptr, &flags), 0u);
  // The provider is not told the language. Its wording counts as English, so an answer to a
  // request for "deutsch" is marked as a fallback.
  EXPECT_EQ(flags, MSGTEXT_FOUND | MSGTEXT_FALLBACK);
  EXPECT_STREQ(text, "from the provider");
}

class LayoutTest : public TemplateTest {
 protected:
  LayoutTest() {
    Wordings()[0xA0000010u] = "pump hot %i";
    Wordings()[0xA0000011u] = "caused by %i";
  }
  // 2021-01-02 03:04:05, priority warning, state flags and occurrence field as given.
  static msgstack_entry_t Record(uint32_t state = 0, uint32_t occurrence_field = 0, uint32_t code = 0xA0000010u) {
    // The occurrence field goes to bits 16 to 23, 0x8000 is priority 8 and the state fills the low
    // byte. The values 90 and 7 print as 0x0000005A and 0x00000007.
    return msgstack_entry_t{0xA0000000u | (occurrence_field << 16) | 0x8000u | state, 1609556645u, code, 90, 7};
  }
  std::string Format(uint32_t mode, const msgstack_entry_t& r) {
    char text[2048];
    uint32_t flags = 0;
    EXPECT_EQ(msg_format_text(text, sizeof text, mode, &r, "english", &flags), 0u);
    return text;
  }
};

TEST_F(LayoutTest, EveryTextLayout) {
  // The field value 4 prints as 5 occurrences, since it counts the repeats.
  const msgstack_entry_t r = Record(MSGSTACK_DEACTIVATED | MSGSTACK_FIRST_SINCE_STARTUP, 4);
  // The XML modes 6 and 10 have a test of their own. "0 of 0" appears because a record formatted
  // by itself has no place in the ring. Mode 5 prints the code in decimal: 0xA0000010 is
  // 2684354576.
  const struct {
    uint32_t mode;
    const char* text;
  } cases[] = {
      {0, "message: 0xA0000010 0 of 0  time: 03:04:05\r\ngroup:user-undefined  priority:warning  additional info: "
          "0x0000005A 0x00000007\r\ndeactive\r\npump hot 90"},
      {1, "message: 0xA0000010 0 of 0  time: 03:04:05  date: 2021-01-02\r\ngroup:user-undefined  priority:warning  "
          "additional info: 0x0000005A 0x00000007\r\ndeactive\r\nnumber of occurences: 5\r\npump hot 90"},
      {2, "message: 0xA0000010 0 of 0  time: 03:04:05\r\ngroup:user-undefined  priority:warning\r\npump hot 90"},
      {3, "message: 0xA0000010 0 of 0  time: 03:04:05  date: 2021-01-02\r\ngroup:user-undefined  "
          "priority:warning\r\npump hot 90"},
      {4, "MA0000010: pump hot 90"},
      {5, "2021-01-02 03:04:05 (2684354576)\r\npump hot 90"},
      {7, "message: 0xA0000010 time: 03:04:05  date: 2021-01-02\r\ngroup:user-undefined  priority:warning  "
          "additional info: 0x0000005A 0x00000007\r\ndeactive\r\nfirst since startup\r\nnumber of occurences: "
          "5\r\npump hot 90"},
      {8, "message: 0xA0000010  group:user-undefined\r\npump hot 90"},
      {9, "S: \r\nM: 0xA0000010 T: 03:04:05  D: 2021-01-02\r\nG:user-undefined  P:warning  A: 0x0000005A "
          "0x00000007\r\ndeactive\r\nfirst since startup\r\npump hot 90"},
      {11, "pump hot 90"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.mode, r), c.text) << "mode " << c.mode;
}

TEST_F(LayoutTest, ShortCodesAndOccurrenceLines) {
  // Mode 4 prints the code without leading zeros, and nothing follows the colon when there is no
  // wording.
  EXPECT_EQ(Format(4, msgstack_entry_t{0xA0000000u, 0, 0x1234, 0, 0}), "M1234: ");
  // A field of 255 is full, so 256 can only be a lower limit; 254 still gives an exact 255. With 0
  // the message occurred once and the line is left out.
  EXPECT_NE(Format(1, Record(0, 255)).find("number of occurences: 256 or more\r\n"), std::string::npos);
  EXPECT_NE(Format(1, Record(0, 254)).find("number of occurences: 255\r\n"), std::string::npos);
  EXPECT_EQ(Format(1, Record(0, 0)).find("occurences"), std::string::npos);
}

TEST_F(LayoutTest, StackedEntriesBringTheirSuccessorsWording) {
  msgstack_entry_t first = Record(MSGSTACK_STACKED);
  // The last entry is marked as stacked too but has no successor, so formatting it must stop at
  // the end of the ring.
  msgstack_entry_t second = Record(MSGSTACK_STACKED, 0, 0xA0000011u);
  msgstack_append(&first);
  msgstack_append(&second);
  ASSERT_EQ(msgstack_init(), 0u);
  char text[2048];
  uint32_t flags = 0;
  // Entry 1 is stacked, so the wording of entry 2 follows on a line of its own.
  ASSERT_EQ(msgstack_format_entry(text, sizeof text, 8, 1, MSGSTACK_ALL, "english", &flags), 0u);
  EXPECT_STREQ(text, "message: 0xA0000010  group:user-undefined\r\npump hot 90\r\ncaused by 90");
  ASSERT_EQ(msgstack_format_entry(text, sizeof text, 2, 2, MSGSTACK_ALL, "english", &flags), 0u);
  EXPECT_STREQ(text, "message: 0xA0000011 2 of 2  time: 03:04:05\r\ngroup:user-undefined  priority:warning\r\ncaused by 90");
  EXPECT_EQ(msgstack_format_entry(text, sizeof text, 2, 3, MSGSTACK_ALL, "english", &flags), MSGSTACK_ERR_RANGE);
  // A failed call empties the buffer, so the text of the previous call does not remain.
  EXPECT_STREQ(text, "");
}

TEST_F(LayoutTest, XmlMessageElementAndItsStackedSuccessor) {
  // Field 3 gives four occurrences. The second record lacks MSGSTACK_STACKED and so ends the
  // chain.
  msgstack_entry_t records[2] = {Record(MSGSTACK_STACKED | MSGSTACK_SERVICE_ACK, 3),
                                 Record(MSGSTACK_USER_ACK | MSGSTACK_DEACTIVATED, 0, 0xA0000011u)};
  records[0].code = 0xA0000010u;
  // The markup characters have to come out escaped in the XML text.
  Wordings()[0xA0000010u] = "pump <hot> & %i";
  char text[4096];
  uint32_t flags = 0;
  ASSERT_EQ(msg_format_record(text, sizeof text, 6, records, 2, 0, MSGSTACK_ALL, "english", &flags), 0u);
  const std::string xml = text;
  // The successor's wording joins the first record's Text element; its own element has no time,
  // count or text. Its Deactive attribute is its own, but the acknowledge attributes repeat those
  // of the first record: the successor has MSGSTACK_USER_ACK set and still shows UserAcknowledged
  // as false.
  EXPECT_EQ(xml,
            "<Message Deactive=\"false\" FirstSinceStartup=\"false\" ServiceAcknowledged=\"true\" "
            "UserAcknowledged=\"false\">\r\n"
            "<Code>2684354576</Code>\r\n"
            "<AdditionalInfos>\r\n<AdditionalInfo>90</AdditionalInfo>\r\n<AdditionalInfo>7</AdditionalInfo>\r\n"
            "</AdditionalInfos>\r\n"
            "<TimeStamp>\r\n<AbsoluteTime>2021-01-02T03:04:05</AbsoluteTime>\r\n</TimeStamp>\r\n"
            "<NumberOfOccurences>4</NumberOfOccurences>\r\n"
            "<Grouping>\r\n<user>undefined</user>\r\n</Grouping>\r\n"
            "<Priority>warning</Priority>\r\n"
            "<Text Language=\"eng\">pump &lt;hot&gt; &amp; 90\r\ncaused by 90</Text>\r\n"
            "<StackedMessages>\r\n"
            "<StackedMessage Deactive=\"true\" FirstSinceStartup=\"false\" ServiceAcknowledged=\"true\" "
            "UserAcknowledged=\"false\">\r\n"
            "<Code>2684354577</Code>\r\n"
            "<AdditionalInfos>\r\n<AdditionalInfo>90</AdditionalInfo>\r\n<AdditionalInfo>7</AdditionalInfo>\r\n"
            "</AdditionalInfos>\r\n"
            "<Grouping>\r\n<user>undefined</user>\r\n</Grouping>\r\n"
            "<Priority>warning</Priority>\r\n"
            "</StackedMessage>\r\n"
            "</StackedMessages>\r\n"
            "</Message>\r\n");
  // Mode 10 indents children by one tab and grandchildren by two.
  ASSERT_EQ(msg_format_record(text, sizeof text, 10, records, 2, 0, MSGSTACK_ALL, "english", &flags), 0u);
  EXPECT_NE(std::string(text).find("\r\n\t<Code>2684354576</Code>\r\n\t<AdditionalInfos>\r\n\t\t<AdditionalInfo>90"),
            std::string::npos);
}

TEST_F(LayoutTest, CompilerLayoutFitsItsBuffer) {
  // The wording alone is longer than the buffer, so the result must fill it to 639 characters and
  // the terminator.
  Wordings()[0xA0000010u] = std::string(1000, 'w');
  char text[640];
  uint32_t flags = 0;
  msgstack_entry_t r = Record();
  EXPECT_EQ(msg_format_text(text, sizeof text, 8, &r, nullptr, &flags), 0u);
  EXPECT_EQ(strlen(text), 639u);
}

}  // namespace
