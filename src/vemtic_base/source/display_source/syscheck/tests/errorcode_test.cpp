#include "syscheck/errorcode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ErrorCode, NamesOfTheCodeParts) {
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
      const char* name = errorcode_subgroup_name((g << 28) | (s << 24));
      ASSERT_NE(name, nullptr);
      if (s == 0) {
        EXPECT_STREQ(name, "undefined");
      }
    }
}

}  // namespace

namespace {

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
    EXPECT_EQ(std::string(errorcode_log_text(c.code)).empty(), *c.name == '\0');
  }
}

}  // namespace
