/*
 * Translates error codes and message flags into text. Group and subgroup names come straight from
 * bit fields of the code, while name, priority and log text come from a row searched in a table
 * generated from codes.def. The priority word of a row has the same layout as message flags, so it
 * can be passed on to the priority name lookup. Unknown input gives an empty string or 0, and the
 * returned texts are constants that the caller must not free.
 */
#include "syscheck/errorcode.h"

#include <cstddef>

namespace {

// The index is the top four bits of a code. All 16 places are filled, so a lookup needs neither a
// range check nor a null check.
const char* const kGroups[16] = {"undefined", "os",   "driver",   "inner", "outer", "script",
                                 "lib",       "can",  "applicat", "pekra", "user",  "smallsystem",
                                 "",          "",     "",         ""};

// One table of 16 names per group; entry 0 is always "undefined", missing entries are "".
const char* const kSubgroups[16][16] = {
    /* 0 undefined */ {"undefined"},
    /* 1 os */ {"undefined", "vxworks", "win32"},
    /* 2 driver */ {"undefined"},
    /* 3 inner */ {"undefined", "boot"},
    /* 4 outer */
    {"undefined", "boot", "can", "syscheck", "com", "recorder", "message", "graphic", "security", "exception", "rts",
     "utilities", "international", "drivers"},
    /* 5 script: the machine controller's script families */ {"undefined", "interpreter", "compiler", "runtime"},
    /* 6 lib: the machine controller's libraries */
    {"undefined", "platform", "operator", "j1939", "uds", "safety", "common", "security", "io", "can"},
    /* 7 can */
    {"undefined", "system", "application", "boot", "os", "can", "drivers", "syscheck", "utilities", "recorder"},
    /* 8 applicat */ {"undefined", "sensor", "actor", "safety", "drive", "machine", "engine", "service"},
    /* 9 pekra: telematics */ {"undefined", "modem", "position", "server", "logger"},
    /* 10 user: machine lines */ {"undefined", "wheelloader", "telehandler", "excavator", "dumper"},
    /* 11 smallsystem: small controllers */ {"undefined", "system", "application", "io"},
    /* 12-15 */ {"undefined"},
    {"undefined"},
    {"undefined"},
    {"undefined"},
};

// The position is the value of bits 12-15, so the gaps must stay: 0x8000 gives 8, "warning", and
// 0xD000 gives 13, "critical".
const char* const kPriorities[16] = {"undefined", "unaware", "",       "debug",  "info",     "",      "notice", "",
                                     "warning",   "",        "error",  "",       "system",   "critical", "alert",
                                     "fatal"};

// The short rows of the subgroup table leave their remaining pointers null. For example,
// 0x13000000 selects group 1, entry 3, behind "win32", and this turns the null into "".
const char* OrEmpty(const char* text) { return text ? text : ""; }

struct CodeRow {
  errorcode_t code;
  const char* name;
  uint32_t priority;
  const char* log_text;
};

// Every family table, one row per code.
constexpr CodeRow kCodes[] = {
#define ERRORCODE_ROW(code, name, priority, text) {code, #name, MSG_PRIORITY_##priority, text},
#include "syscheck/codes.def"
#undef ERRORCODE_ROW
};

// Compares every pair of rows. It is evaluated by the compiler in the assertion below, so the
// quadratic cost does not reach the running program.
constexpr bool CodesUnique() {
  for (size_t a = 0; a < sizeof kCodes / sizeof kCodes[0]; ++a) {
    for (size_t b = a + 1; b < sizeof kCodes / sizeof kCodes[0]; ++b) {
      if (kCodes[a].code == kCodes[b].code) return false;
    }
  }
  return true;
}
// The search stops at the first match, so a second row with the same code could never be found.
static_assert(CodesUnique(), "a code has one row, and so one name");

// Searches linearly and answers null for a code without a row, which each caller turns into its
// own default.
const CodeRow* Find(errorcode_t code) {
  for (const CodeRow& row : kCodes) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

}  // namespace

extern "C" {

const char* errorcode_group_name(errorcode_t code) { return kGroups[(code >> 28) & 0xF]; }

const char* errorcode_subgroup_name(errorcode_t code) {
  return OrEmpty(kSubgroups[(code >> 28) & 0xF][(code >> 24) & 0xF]);
}

const char* errorcode_priority_name(uint32_t flags) { return kPriorities[(flags >> 12) & 0xF]; }

const char* errorcode_name(errorcode_t code) {
  const CodeRow* row = Find(code);
  return row ? row->name : "";
}

// The default of 0 reads as "undefined" when it is passed to errorcode_priority_name.
uint32_t errorcode_priority(errorcode_t code) {
  const CodeRow* row = Find(code);
  return row ? row->priority : 0;
}

const char* errorcode_log_text(errorcode_t code) {
  const CodeRow* row = Find(code);
  return row ? row->log_text : "";
}

}  // extern "C"
