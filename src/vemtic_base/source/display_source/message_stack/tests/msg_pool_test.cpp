// Message pool files read from real files: directives, entry kinds, code pages, errors.
#include <string>
#include <vector>

#include "display_osal/display_osal.h"
#include "fixture.h"

namespace {

using msgstack_test::MessageStackTest;

// The three directives that a complete file needs. Entries that follow without a !group line
// belong to group user, subgroup 0, which is why most look-ups here use flags 0xA0000000.
const char kHead[] = "!version 1.2\r\n!font iso88591\r\n!language eng\r\n";

std::string Lookup(const msgstack_entry_t& e, const char* language, errorcode_t* rc, uint32_t* flags,
                   std::string* code3 = nullptr) {
  char text[900];
  char lang[4] = "???";
  *rc = msg_text_lookup(text, sizeof text, &e, language, lang, flags);
  if (code3) *code3 = lang;
  return text;
}

class PoolTest : public MessageStackTest {
 protected:
  // The base constructor has already switched the pool off and pointed it at the private root, so
  // enabling it here affects only files below that root.
  PoolTest() { EXPECT_EQ(msg_pool_enable(), 0u); }
};

TEST_F(PoolTest, EntryKindsFillActiveAndDeactivatedSlots) {
  // The sign after the number picks the slot: "-" fills the deactivated one, "+" the active one
  // and a blank both. 0x4D4 is 1236, so hexadecimal and decimal numbers mix freely. The entries
  // looked up carry group and subgroup in their flags, not in their code.
  WritePool("english", std::string(kHead) +
                           "# entries of group user, subgroup 0\r\n"
                           "1234- only when deactivated\r\n"
                           "1235+ only when active\r\n"
                           "0x4D4 for both\r\n"
                           "1237\r\n");
  errorcode_t rc = 1;
  uint32_t flags = 0;
  const uint32_t user = 0xA0000000u;
  EXPECT_EQ(Lookup(msgstack_entry_t{user, 0, 1234, 0, 0}, nullptr, &rc, &flags), "");
  EXPECT_EQ(rc, 0u);
  // A file that is there but has no wording for the slot is no error: the code stays 0 and only
  // MSGTEXT_POOL_EXISTS is set.
  EXPECT_EQ(flags, MSGTEXT_POOL_EXISTS);
  EXPECT_EQ(Lookup(msgstack_entry_t{user | MSGSTACK_DEACTIVATED, 0, 1234, 0, 0}, nullptr, &rc, &flags),
            "only when deactivated");
  EXPECT_EQ(flags, MSGTEXT_FOUND | MSGTEXT_POOL_EXISTS | MSGTEXT_FROM_POOL);
  EXPECT_EQ(Lookup(msgstack_entry_t{user, 0, 1235, 0, 0}, nullptr, &rc, &flags), "only when active");
  EXPECT_EQ(Lookup(msgstack_entry_t{user | MSGSTACK_DEACTIVATED, 0, 1235, 0, 0}, nullptr, &rc, &flags), "");
  EXPECT_EQ(Lookup(msgstack_entry_t{user, 0, 1236, 0, 0}, nullptr, &rc, &flags), "for both");
  EXPECT_EQ(Lookup(msgstack_entry_t{user | MSGSTACK_DEACTIVATED, 0, 1236, 0, 0}, nullptr, &rc, &flags), "for both");
  EXPECT_EQ(Lookup(msgstack_entry_t{user, 0, 1237, 0, 0}, nullptr, &rc, &flags), "");  // no text: passed over
  EXPECT_EQ(rc, 0u);
}

// Without a named folder the pool is the system's, under the settings' root, whatever the
// working directory is.
TEST_F(PoolTest, DefaultFolderIsASystemPath) {
  // A null folder undoes the directory the fixture has set and brings back the default one.
  msg_pool_set_directory(nullptr);
  ASSERT_TRUE(vemtic::test::WriteFile(root_.Prepare("/usr/share/korvalde/hmi/message/english.msg"),
                                      std::string(kHead) + "0x4D2 from the system folder\r\n"));
  errorcode_t rc = 1;
  uint32_t flags = 0;
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 1234, 0, 0}, nullptr, &rc, &flags), "from the system folder");
  EXPECT_EQ(rc, 0u);
}

TEST_F(PoolTest, HexNumberWithABlankFillsBothSlotsOfTheSameCode) {
  // 0x4D2 is 1234. The digits end at the blank, which stands where a "+" or "-" would limit the
  // entry to one slot.
  WritePool("english", std::string(kHead) + "0x4D2 hex entry\r\n");
  errorcode_t rc = 1;
  uint32_t flags = 0;
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 1234, 0, 0}, nullptr, &rc, &flags), "hex entry");
  // Same code and group as before, with only the lowest state bit changed.
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000001u, 0, 1234, 0, 0}, nullptr, &rc, &flags), "hex entry");
}

TEST_F(PoolTest, GroupsAndSubgroupsSeparateEqualNumbers) {
  // The number 5 appears three times under different keys: user/0, outer/0 and outer/syscheck. A
  // directive holds for the lines after it, and the flags select the key: 0x40 in the top byte is
  // group 4 with subgroup 0, 0x43 is group 4 with subgroup 3.
  WritePool("english", std::string(kHead) +
                           "5 user five\r\n"
                           "!group outer\r\n"
                           "5 outer five\r\n"
                           "!subgroup syscheck\r\n"
                           "5 syscheck five\r\n"
                           "2005 syscheck two thousand five\r\n");
  errorcode_t rc = 1;
  uint32_t flags = 0;
  // The second lookup of a file reads through the offsets the first one recorded.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 5, 0, 0}, nullptr, &rc, &flags), "user five");
    EXPECT_EQ(Lookup(msgstack_entry_t{0x40000000u, 0, 5, 0, 0}, nullptr, &rc, &flags), "outer five");
    EXPECT_EQ(Lookup(msgstack_entry_t{0x43000000u, 0, 5, 0, 0}, nullptr, &rc, &flags), "syscheck five");
    EXPECT_EQ(Lookup(msgstack_entry_t{0x43000000u, 0, 2005, 0, 0}, nullptr, &rc, &flags), "syscheck two thousand five");
    EXPECT_EQ(rc, 0u);
  }
}

TEST_F(PoolTest, TextsAreConvertedFromTheFilesCodePage) {
  // In cp1251 the bytes C0 and E0 are the Cyrillic capital and small a, and 88 is the euro sign,
  // so three bytes grow to seven in UTF-8 without the blank. The language code comes from the
  // !language line, not from the file name: "deutsch" answers "rus".
  WritePool("deutsch", "!version 1\r\n!font cp1251\r\n!language rus\r\n7 \xC0\xE0 \x88\r\n");
  errorcode_t rc = 1;
  uint32_t flags = 0;
  std::string code3;
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 7, 0, 0}, "deutsch", &rc, &flags, &code3),
            "\xD0\x90\xD0\xB0 \xE2\x82\xAC");
  EXPECT_EQ(code3, "rus");
  // The file begins with the UTF-8 byte order mark, which has to be skipped for !version to be
  // recognised. The text is UTF-8 already and comes back unchanged.
  WritePool("utf", "\xEF\xBB\xBF!version 1\r\n!font utf-8\r\n!language utf\r\n8 K\xC3\xA4se\r\n");
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 8, 0, 0}, "utf", &rc, &flags), "K\xC3\xA4se");
  EXPECT_EQ(rc, 0u);
}

TEST_F(PoolTest, FallsBackToEnglish) {
  WritePool("english", std::string(kHead) + "9 english nine\r\n10 english ten\r\n");
  // Only code 9 is in both files, so code 10 has to come from the English one.
  WritePool("francais", "!version 1\r\n!font iso88591\r\n!language fra\r\n9 neuf\r\n");
  errorcode_t rc = 1;
  uint32_t flags = 0;
  std::string code3;
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 9, 0, 0}, "francais", &rc, &flags, &code3), "neuf");
  EXPECT_EQ(code3, "fra");
  EXPECT_EQ(flags & MSGTEXT_FALLBACK, 0u);
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 10, 0, 0}, "francais", &rc, &flags, &code3), "english ten");
  // MSGTEXT_POOL_EXISTS speaks of the language asked for: francais.msg is there, although the text
  // came from english.msg. Compare the look-up with "klingon" further down, where the flag is
  // missing.
  EXPECT_EQ(flags, MSGTEXT_FOUND | MSGTEXT_FALLBACK | MSGTEXT_FROM_POOL | MSGTEXT_POOL_EXISTS);
  EXPECT_EQ(code3, "eng");
  // "system" and no language take the system language, then english.
  snprintf(system_record()->language, sizeof system_record()->language, "francais");
  // "SYSTEM" in capitals shows that case does not matter. Code 9 is worded in both files, so
  // "neuf" proves that the system language was taken and not the fallback.
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 9, 0, 0}, "SYSTEM", &rc, &flags), "neuf");
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 9, 0, 0}, nullptr, &rc, &flags), "neuf");
  // A language is a file name in the pool folder, never a path.
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 9, 0, 0}, "../message/francais", &rc, &flags), "english nine");
}

// The label becomes the test's name, so it must be unique and made of letters, digits and
// underscores. The content is a std::string because one case holds zero bytes.
struct PoolErrorCase {
  const char* label;
  std::string content;
  errorcode_t rc;
};

// GoogleTest finds this overload by the argument's namespace and prints the label in place of the
// struct's raw bytes.
void PrintTo(const PoolErrorCase& c, std::ostream* os) { *os << c.label; }

class PoolErrorTest : public PoolTest, public ::testing::WithParamInterface<PoolErrorCase> {};

TEST_P(PoolErrorTest, DirectiveFaultsAreReportedAndPutAsWarnings) {
  // The test takes the place of the message store: it closes the put side, opens the queue itself
  // and starts the put side again, so that a warning put during the look-up can be read here.
  msg_put_close();
  mqd_t store = msgQCreate(MSG_PUT_QUEUE, 8, MSG_RECORD_SIZE, 0);
  msg_put_init(MSG_OWN_TYPE, MSG_OWN_ID);
  WritePool("english", GetParam().content);
  errorcode_t rc = 1;
  uint32_t flags = 0;
  // The returned text does not matter here; the error code and the message in the queue do.
  Lookup(msgstack_entry_t{0xA0000000u, 0, 1, 42, 0}, nullptr, &rc, &flags);
  EXPECT_EQ(rc, GetParam().rc);
  std::vector<uint8_t> bytes(MSG_RECORD_SIZE);
  int n = msgQReceive(store, bytes.data(), MSG_RECORD_SIZE, 0);
  // A complete file must put nothing, so reading the empty queue has to fail. For a faulty one the
  // record's code is the same error that the look-up returned.
  if (GetParam().rc == 0) {
    EXPECT_LT(n, 0);
  } else {
    // An assertion that ends the test, because n is used as the record's length below.
    ASSERT_GT(n, 0);
    msg_record_t r;
    ASSERT_EQ(msg_record_decode(bytes.data(), static_cast<uint32_t>(n), &r), 1);
    EXPECT_EQ(r.code, GetParam().rc);
    // Bits 12 to 15 hold the priority; 8 is a warning.
    EXPECT_EQ(r.flags & 0xF000u, 0x8000u);
  }
  mq_close(store);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PoolErrorTest,
    ::testing::Values(
        PoolErrorCase{"complete", std::string(kHead) + "1 one\r\n", 0},
        PoolErrorCase{"no_font", "!version 1\r\n!language eng\r\n1 one\r\n", MSGPOOL_ERR_NO_FONT},
        PoolErrorCase{"no_language", "!version 1\r\n!font iso88591\r\n1 one\r\n", MSGPOOL_ERR_NO_LANGUAGE},
        PoolErrorCase{"no_version", "!font iso88591\r\n!language eng\r\n1 one\r\n", MSGPOOL_ERR_NO_VERSION},
        PoolErrorCase{"second_version", std::string(kHead) + "!version 2\r\n", MSGPOOL_ERR_SECOND_VERSION},
        PoolErrorCase{"long_version", "!version 1.2.3.4\r\n!font iso88591\r\n!language eng\r\n", MSGPOOL_ERR_VERSION_LONG},
        PoolErrorCase{"second_font", std::string(kHead) + "!font cp1251\r\n", MSGPOOL_ERR_SECOND_FONT},
        PoolErrorCase{"unknown_font", "!version 1\r\n!font latin1\r\n!language eng\r\n", MSGPOOL_ERR_FONT},
        PoolErrorCase{"font_against_mark", "\xEF\xBB\xBF!version 1\r\n!font cp1251\r\n!language eng\r\n",
                      MSGPOOL_ERR_FONT_BOM},
        PoolErrorCase{"second_language", std::string(kHead) + "!language deu\r\n", MSGPOOL_ERR_SECOND_LANGUAGE},
        PoolErrorCase{"language_length", "!version 1\r\n!font iso88591\r\n!language en\r\n", MSGPOOL_ERR_LANGUAGE_LENGTH},
        PoolErrorCase{"unknown_group", std::string(kHead) + "!group nowhere\r\n", MSGPOOL_ERR_GROUP},
        PoolErrorCase{"unknown_subgroup", std::string(kHead) + "!group outer\r\n!subgroup sensor\r\n",
                      MSGPOOL_ERR_SUBGROUP},
        PoolErrorCase{"utf16_mark", std::string("\xFF\xFE!\0v\0", 6), MSGPOOL_ERR_ENCODING},
        PoolErrorCase{"crc_and_authent_ignored", std::string(kHead) + "!crc 1234\r\n!authent xyz\r\n", 0}),
    [](const ::testing::TestParamInfo<PoolErrorCase>& info) { return std::string(info.param.label); });

TEST_F(PoolTest, EntryChangedBehindTheRecordedOffsetIsANumberMismatch) {
  WritePool("english", std::string(kHead) + "1 one\r\n2 two\r\n");
  errorcode_t rc = 1;
  uint32_t flags = 0;
  // This look-up records where the entries lie in the file.
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 2, 0, 0}, nullptr, &rc, &flags), "two");
  // "1 one" keeps its length, so entry 3 now starts at the offset recorded for entry 2. The
  // look-up reads there, finds the number 3 in place of 2 and answers the mismatch with an empty
  // text.
  WritePool("english", std::string(kHead) + "1 one\r\n3 three\r\n");
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 2, 0, 0}, nullptr, &rc, &flags), "");
  EXPECT_EQ(rc, MSGPOOL_ERR_NUMBER);
}

// A file of very many blocks (one entry every 1000 codes): its blocks are found by key, and
// only the first 4096 are recorded, so the first look-up neither walks nor fills the memory;
// that look-up reports the bound, later ones answer from the recorded blocks, and codes past
// the bound answer "no block record".
TEST_F(PoolTest, BlocksAreBoundedAndFoundByKey) {
  std::string pool = kHead;
  // The codes are 7, 1007, 2007 and so on up to 15999007, one in each thousand, which gives 16000
  // blocks against the 4096 that are kept.
  for (uint32_t block = 0; block < 16000; ++block) pool += std::to_string(block * 1000 + 7) + " text\r\n";
  WritePool("english", pool);
  // Starts at 0, unlike in most tests here, because the first look-up is expected to fail.
  errorcode_t rc = 0;
  uint32_t flags = 0;
  Lookup(msgstack_entry_t{0xA0000000u, 0, 2007, 0, 0}, nullptr, &rc, &flags);
  EXPECT_EQ(rc, MSGPOOL_ERR_NO_BLOCK);  // the file holds more blocks than are kept
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 2007, 0, 0}, nullptr, &rc, &flags), "text");
  // 4094007 is in the 4095th block and so just within the bound; 15999007 is in the last block,
  // far beyond it.
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 4094007, 0, 0}, nullptr, &rc, &flags), "text");
  EXPECT_EQ(rc, 0u);
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 15999007, 0, 0}, nullptr, &rc, &flags), "");
  EXPECT_EQ(rc, MSGPOOL_ERR_NO_BLOCK);
}

TEST_F(PoolTest, LongLinesCountWithTheirFirst399Characters) {
  std::string long_text(1000, 'x');
  // The rest of the overlong line must be passed over as well. If it were taken for a new line,
  // entry 2 could be missed.
  WritePool("english", std::string(kHead) + "1 " + long_text + "\r\n2 after\r\n");
  errorcode_t rc = 1;
  uint32_t flags = 0;
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 2, 0, 0}, nullptr, &rc, &flags), "after");
  std::string first = Lookup(msgstack_entry_t{0xA0000000u, 0, 1, 0, 0}, nullptr, &rc, &flags);
  // The 499 characters read back include the "1 " in front, which leaves 499 - 2 = 497 of the
  // text.
  EXPECT_EQ(first, long_text.substr(0, 497));  // read back with up to 499 characters
}

// Built on MessageStackTest and not on PoolTest, since the pool has to be off at the start.
TEST_F(MessageStackTest, PoolFilesAreOffUntilEnabledAndMissingFilesAreNoError) {
  WritePool("english", std::string(kHead) + "1 one\r\n");
  errorcode_t rc = 1;
  // Starts at 9 to show that the look-up writes 0 and does not merely leave the flags alone.
  uint32_t flags = 9;
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 1, 0, 0}, nullptr, &rc, &flags), "");
  EXPECT_EQ(flags, 0u);
  ASSERT_EQ(msg_pool_enable(), 0u);
  EXPECT_EQ(Lookup(msgstack_entry_t{0xA0000000u, 0, 1, 0, 0}, "klingon", &rc, &flags), "one");
  EXPECT_EQ(rc, 0u);
  // There is no klingon.msg, so MSGTEXT_POOL_EXISTS is missing although the English file supplied
  // the text.
  EXPECT_EQ(flags, MSGTEXT_FOUND | MSGTEXT_FALLBACK | MSGTEXT_FROM_POOL);
}

}  // namespace

namespace {

using msgstack_test::MessageStackTest;

// Texts of a pool file reach every layout, expanded with the entry's values, and the XML
// layouts name the file's language.
TEST_F(MessageStackTest, PoolTextsAppearInEveryLayout) {
  // "iso 8859-1" is accepted as well as "iso88591". Code 0x1e has two wordings, one for each slot,
  // and the E4 byte of the second becomes C3 A4 in UTF-8.
  WritePool("deutsch",
            "!version 2.0\r\n!font iso 8859-1\r\n!language deu\r\n!group outer\r\n!subgroup syscheck\r\n"
            "0x1e+ Zustandswechsel von %i nach %i verboten\r\n"
            "0x1e- Zustandswechsel (\xE4lter) %i\r\n");
  ASSERT_EQ(msg_pool_enable(), 0u);
  // Flags 0x4300A000 are group 4, subgroup 3 and priority 10. The values 3 and 19 fill the two %i
  // in order.
  msgstack_entry_t active{0x4300A000u, 1609556645u, 0x4300001eu, 3, 19};
  msgstack_entry_t old{0x4300A000u | MSGSTACK_DEACTIVATED, 1609556645u, 0x4300001eu, 5, 0};
  // Appending before msgstack_init is fine: the first append sets the magic, so init keeps both
  // entries.
  msgstack_append(&active);
  msgstack_append(&old);
  ASSERT_EQ(msgstack_init(), 0u);
  for (uint32_t mode = 0; mode <= 10; ++mode) {
    char text[4096];
    uint32_t flags = 0;
    ASSERT_EQ(msgstack_format_entry(text, sizeof text, mode, 1, MSGSTACK_ALL, "deutsch", &flags), 0u) << mode;
    EXPECT_NE(std::string(text).find("Zustandswechsel von 3 nach 19 verboten"), std::string::npos) << mode << text;
    EXPECT_EQ(flags, MSGTEXT_FOUND | MSGTEXT_POOL_EXISTS | MSGTEXT_FROM_POOL);
    ASSERT_EQ(msgstack_format_entry(text, sizeof text, mode, 2, MSGSTACK_ALL, "deutsch", &flags), 0u) << mode;
    EXPECT_NE(std::string(text).find("Zustandswechsel (\xC3\xA4lter) 5"), std::string::npos) << mode << text;
    // Modes 6 and 10 are the XML layouts. The group name becomes the tag and the subgroup its
    // content; the text checked is that of entry 2.
    if (mode == 6 || mode == 10) {
      EXPECT_NE(std::string(text).find("<Text Language=\"deu\">"), std::string::npos);
      EXPECT_NE(std::string(text).find("<outer>syscheck</outer>"), std::string::npos);
      EXPECT_NE(std::string(text).find("<StackEntryIndex>2</StackEntryIndex>"), std::string::npos);
    }
  }
}

}  // namespace
