/*
 * Pins the compiler's keyword tables by their sizes and by sample lookups in three directions:
 * keyword to opcode, opcode to keyword, and opcode to mnemonic. The tests need no set-up and no
 * order among themselves; two of them read the tables directly and the others go through the
 * lookup functions.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "vemtic_ps_keywords/pscomp_keywords.h"

namespace {

TEST(Keywords, TableSizes) {
  const PsKeywordTables& t = pscomp_keyword_tables();
  EXPECT_EQ(t.operator_count, 160u);
  EXPECT_EQ(t.special_comment_count, 42u);
  EXPECT_EQ(t.definition_word_count, 10u);
  EXPECT_EQ(t.internal_code_count, 70u);
}

// A text that gives no opcode yields -1. The match is case-sensitive ("Moveto" fails), and
// "%?bbox" yields -1 too.
TEST(Keywords, KeywordToOpcodeSearchOrder) {
  const struct {
    const char* keyword;
    int32_t opcode;
  } cases[] = {{"nop", 0x7000},    {"if", 0x7022},     {"ifelse", 0x7023}, {"def", 0x7410},
               {"true", 0x7606},   {"moveto", 0x7B03}, {"%?bbox", -1},     {"Moveto", -1},
               {"if_begin", 0x7700}, {"run", 0x7724},  {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(pscomp_keyword_to_opcode(c.keyword), c.opcode) << c.keyword;
  EXPECT_EQ(pscomp_keyword_to_opcode(nullptr), -1);
}

TEST(Keywords, OpcodeToKeywordSearchOrder) {
  const struct {
    uint32_t opcode;
    const char* keyword;
  } cases[] = {{0x7606, "true"}, {0x7700, "if_begin"}, {0x8102, "%?dflt"}, {0x8024, "%comment"},
               {0x7022, "if"},   {0x7000, "nop"},      {0x7701, "ifelse_begin"}};
  for (const auto& c : cases) {
    const char* keyword = nullptr;
    ASSERT_EQ(pscomp_opcode_to_keyword(c.opcode, &keyword), 1) << std::hex << c.opcode;
    EXPECT_STREQ(keyword, c.keyword);
  }
  const char* keyword = "unchanged";
  // A failed lookup returns 0 and must leave the caller's pointer as it was, hence the preset
  // text.
  EXPECT_EQ(pscomp_opcode_to_keyword(0x7414, &keyword), 0);
  EXPECT_STREQ(keyword, "unchanged");
  EXPECT_EQ(pscomp_opcode_to_keyword(0x7B03, nullptr), 0);
}

TEST(Keywords, EveryKeywordIsUniqueWithinItsTable) {
  const PsKeywordTables& t = pscomp_keyword_tables();
  for (std::size_t i = 0; i < t.operator_count; ++i) {
    // Starting j at i + 1 compares each pair once and no entry with itself: 160 * 159 / 2 = 12720
    // pairs.
    for (std::size_t j = i + 1; j < t.operator_count; ++j) EXPECT_STRNE(t.operators[i].keyword, t.operators[j].keyword);
  }
  for (std::size_t i = 0; i < t.special_comment_count; ++i) {
    const char* k = t.special_comments[i].keyword;
    EXPECT_TRUE(std::strncmp(k, "%?", 2) == 0 || std::strncmp(k, "%!", 2) == 0) << k;
  }
}

TEST(Keywords, Mnemonics) {
  EXPECT_STREQ(pscomp_opcode_mnemonic(0x7100), "PUSH_num");
  EXPECT_STREQ(pscomp_opcode_mnemonic(0x7B03), "MOVETO");
  // An opcode without a mnemonic gives a null pointer, not an empty string.
  EXPECT_EQ(pscomp_opcode_mnemonic(0x7064), nullptr);
}

}  // namespace
