/*
 * Checks how an error code is turned into group, subgroup, priority, name and log text. The first
 * tests feed bare numbers to the functions that decode bit fields. The later ones compare the
 * lookup functions with rows expanded from codes.def, with the constants of the family headers and
 * with literal codes, so a change in one of these sources shows up against another. The tests only
 * read, keep no shared state and can run in any order.
 */
#include "syscheck/errorcode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(ErrorCode, NamesOfTheCodeParts) {
  // The top byte alone decides both names: its high half picks the group and its low half the
  // subgroup. 0x4300001e has 4 for "outer" and 3 for "syscheck". A low half of 0 gives "undefined"
  // in a named group, whereas 0x4E, which has no subgroup name, gives the empty string.
  struct Case {
    errorcode_t code;
    const char* group;
    const char* subgroup;
  } cases[] = {
      {0x4300001e, "outer", "syscheck"},
      {0x47000014, "outer", "graphic"},
      {0x4C000001, "outer", "international"},
      {0x4D000015, "outer", "drivers"},
      {0x4E000000, "outer", ""},
      {0x11000000, "os", "vxworks"},
      {0x12000000, "os", "win32"},
      {0x31000000, "inner", "boot"},
      {0x79000000, "can", "recorder"},
      {0x87000000, "applicat", "service"},
      {0x20000000, "driver", "undefined"},
      {0x00000000, "undefined", "undefined"},
      {0xB0000000, "smallsystem", "undefined"},
      {0xC5000000, "", ""},
      {0xFF000000, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(errorcode_group_name(c.code), c.group);
    EXPECT_STREQ(errorcode_subgroup_name(c.code), c.subgroup);
  }
}

TEST(ErrorCode, PriorityNamesFromTheFlagsWord) {
  // The index is the value of bits 12-15, and an empty string marks a level without a name. For p
  // = 10 the loop passes 0xA000 and expects "error".
  const char* expected[16] = {"undefined", "unaware", "",      "debug", "info",   "",         "notice", "",
                              "warning",   "",        "error", "",      "system", "critical", "alert",  "fatal"};
  for (uint32_t p = 0; p < 16; ++p) EXPECT_STREQ(errorcode_priority_name(p << 12), expected[p]) << p;
  EXPECT_STREQ(errorcode_priority_name(MSG_PRIORITY_ERROR), "error");
  EXPECT_STREQ(errorcode_priority_name(MSG_PRIORITY_WARNING), "warning");
  EXPECT_STREQ(errorcode_priority_name(MSG_PRIORITY_INFO), "info");
  EXPECT_STREQ(errorcode_priority_name(0x4300A0FF), "error") << "only bits 12-15 count";
}

TEST(ErrorCode, EveryTableEntryIsAText) {
  for (uint32_t g = 0; g < 16; ++g)
    for (uint32_t s = 0; s < 16; ++s) {
      // Builds all 256 values of the top byte. The ASSERT stops at the first null; an empty string
      // is accepted unless the low half is 0.
      const char* name = errorcode_subgroup_name((g << 28) | (s << 24));
      ASSERT_NE(name, nullptr);
      if (s == 0) {
        EXPECT_STREQ(name, "undefined");
      }
    }
}

}  // namespace

namespace {

// One line of codes.def. The ERRORCODE_ROW macro below turns each entry into such a row: #name
// makes the identifier a string, and the priority word is pasted onto MSG_PRIORITY_, so a word
// without such a constant does not compile.
struct Row {
  errorcode_t code;
  const char* name;
  uint32_t priority;
  const char* text;
};

// Every row of every family table, read back from the tables themselves.
const Row kRows[] = {
#define ERRORCODE_ROW(code, name, priority, text) {code, #name, MSG_PRIORITY_##priority, text},
#include "syscheck/codes.def"
#undef ERRORCODE_ROW
};

// Each code of every table answers with its own row: one name, unique over all tables, its
// priority and a log text; and the code's group and subgroup name a family.
TEST(ErrorCode, EveryTableRowAnswersWithItsOwnNameAndText) {
  // insert().second is false when the element is already there, which is how the loop finds a name
  // or code used twice, even if the two rows come from different families.
  std::set<std::string> names;
  std::set<errorcode_t> codes;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(names.insert(row.name).second) << "a second code with this name";
    EXPECT_TRUE(codes.insert(row.code).second) << "a second row for this code";
    EXPECT_STREQ(errorcode_name(row.code), row.name);
    EXPECT_EQ(errorcode_priority(row.code), row.priority);
    EXPECT_STREQ(errorcode_log_text(row.code), row.text);
    // At least six characters, so an empty or token text in a table fails.
    EXPECT_GT(std::strlen(row.text), 5u);
    // Other levels are refused here although the priority field can hold them; a table that needs
    // one has to extend this list.
    EXPECT_TRUE(row.priority == MSG_PRIORITY_ERROR || row.priority == MSG_PRIORITY_WARNING ||
                row.priority == MSG_PRIORITY_INFO || row.priority == MSG_PRIORITY_CRITICAL);
    // Ties the tables to the numbering: a row whose top half byte is not that of "outer", or whose
    // subgroup has no name, fails here.
    EXPECT_STREQ(errorcode_group_name(row.code), "outer");
    EXPECT_STRNE(errorcode_subgroup_name(row.code), "");
  }
  // A lower bound, so new rows need no change here, while an include that drops out of the tables
  // is noticed.
  EXPECT_GE(codes.size(), 324u) << "the ten families' tables";
}

// The generated constants are the tables' codes (a family header names them; one per family).
TEST(ErrorCode, GeneratedConstantsAreTheTablesCodes) {
  // The name is repeated as a string because the constant is only a number at run time; the lookup
  // must lead from that number back to the same identifier.
  const struct {
    errorcode_t constant;
    const char* name;
    const char* subgroup;
  } cases[] = {
      {DATABASE_ERR_NO_TABLE, "DATABASE_ERR_NO_TABLE", "recorder"},
      {MSGPOOL_ERR_FONT_BOM, "MSGPOOL_ERR_FONT_BOM", "message"},
      {CELL_ERR_SYNTAX, "CELL_ERR_SYNTAX", "rts"},
      {TRIE_ERR_NULL, "TRIE_ERR_NULL", "utilities"},
      {kFfsBadPath, "kFfsBadPath", "utilities"},
      {TIME_MSG_CLOCK_SET, "TIME_MSG_CLOCK_SET", "international"},
      {SYSCHECK_ERR_TASK13_LATE, "SYSCHECK_ERR_TASK13_LATE", "syscheck"},
      {PS_ERR_WRONG_TYPE, "PS_ERR_WRONG_TYPE", "graphic"},
      {kApiBadArgument, "kApiBadArgument", "graphic"},
      {kEepromUnreadable, "kEepromUnreadable", "boot"},
      {kPsoChecksum, "kPsoChecksum", "com"},
      {kTupleNotFound, "kTupleNotFound", "drivers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(errorcode_name(c.constant), c.name);
    EXPECT_STREQ(errorcode_subgroup_name(c.constant), c.subgroup);
  }
  EXPECT_EQ(errorcode_priority(TIME_MSG_CLOCK_SET), MSG_PRIORITY_INFO);
  EXPECT_EQ(errorcode_priority(kFillTooDeep), MSG_PRIORITY_CRITICAL);
  EXPECT_EQ(errorcode_priority(kMsgFpgaUpdated), MSG_PRIORITY_INFO);
}

// A code that had several names answers with the one it kept, whichever header named it.
TEST(ErrorCode, CodesWithSeveralNamesKeepOne) {
  // The codes are written as numbers on purpose of the check: it fails if a number moves to
  // another name, which a comparison through the constant would follow unnoticed.
  const struct {
    errorcode_t code;
    const char* name;
  } cases[] = {
      {0x47000017u, "PS_ERR_WRONG_TYPE"},  // had six names
      {0x470000a1u, "kApiBadArgument"},
      {0x47000090u, "kApiNoTable"},
      {0x470000e0u, "kRomNoContainer"},
      {0x44000118u, "kBadStructure"},
      {0x4400011eu, "kInstallScriptMissing"},
      {0x440000f0u, "kPsoFieldCount"},
      {0x4400013cu, "kPsoQueueSend"},
      {0x47000002u, "kNoMemory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(errorcode_name(c.code), c.name);
    // The rows above use only two top bytes, 0x47 and 0x44, so anything that is not 0x47 must be
    // "com".
    EXPECT_STREQ(errorcode_subgroup_name(c.code), c.code >> 24 == 0x47 ? "graphic" : "com");
  }
}

// A code no table has gets the documented fallback: "", 0 and "" (never a made-up name).
TEST(ErrorCode, UnknownCodesGiveTheFallback) {
  // Covers zero, all bits set, and numbers in named families that have no row, such as 0x43000002:
  // a valid top byte alone must not produce a name.
  for (errorcode_t code : {0u, 0x43000002u, 0x4b000001u, 0x47ffffffu, 0xffffffffu, 0x4c00003bu}) {
    SCOPED_TRACE(code);
    EXPECT_STREQ(errorcode_name(code), "");
    EXPECT_EQ(errorcode_priority(code), 0u);
    EXPECT_STREQ(errorcode_log_text(code), "");
  }
}

// The family table gives each code one name, its priority and its log text.
TEST(ErrorCode, FamilyTableNamesEveryCodeOnce) {
  const struct {
    errorcode_t code;
    const char* name;
    uint32_t priority;
  } cases[] = {
      {SYSCHECK_ERR_TASK_ID, "SYSCHECK_ERR_TASK_ID", MSG_PRIORITY_ERROR},
      {0x4300001e, "SYSCHECK_ERR_STATE_TRANSITION", MSG_PRIORITY_WARNING},
      {0x43000037, "SYSCHECK_ERR_TERMINAL_STOP_TIMEOUT", MSG_PRIORITY_ERROR},
      {SYSCHECK_ERR_PS_TASK_LATE, "SYSCHECK_ERR_PS_TASK_LATE", MSG_PRIORITY_ERROR},
      {0x43000002, "", 0},  // no row: nothing is made up
      {0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(errorcode_name(c.code), c.name);
    EXPECT_EQ(errorcode_priority(c.code), c.priority);
    // The text must be empty exactly when the expected name is, so both the known codes and the
    // two without a row are covered by one comparison.
    EXPECT_EQ(std::string(errorcode_log_text(c.code)).empty(), *c.name == '\0');
  }
}

}  // namespace
