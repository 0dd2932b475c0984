// Number-to-text of the display values: the examples as one table, every mode at the int limits,
// ASCII digits, and random values of every mode against texts built with snprintf.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
#include <string>

#include "ctl/parameters.h"
#include "display/privDisplayCAN.h"

namespace display_test {
namespace {

// Copy of the character table in code order, kept apart from the code under test, so a shifted
// code shows up as a wrong letter.
constexpr char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $*+-./:<>[]\\_|";

std::string Text(const kcg_tag_tEnumText* t, int n = DISP_TEXT_LEN) {
  std::string s;
  // A code outside the table turns into a question mark, which is not a display character, so a
  // test can search for it.
  for (int i = 0; i < n; ++i) s += t[i] >= 0 && t[i] <= 50 ? kChars[t[i]] : '?';
  return s;
}

struct Converted {
  std::string main, second;
  bool wide;
};

Converted Convert(kcg_int value, bool large, kcg_int mode, kcg_tag_tEnumText unit = DISP_CHAR_SPACE,
                  float speed = 0.0f) {
  kcg_tag_tEnumText m[DISP_TEXT_LEN], s[DISP_TEXT_LEN];
  // Starts as true, so a conversion that fails to write the flag does not pass for the usual
  // false.
  kcg_bool wide = kcg_true;
  opConvTotEnumTextRight_privDisplayCAN(value, large, mode, unit, speed, &wide, m, s);
  return {Text(m), Text(s), wide != 0};
}

// s may have at most DISP_TEXT_LEN characters; a longer one would make the unsigned difference
// wrap round.
std::string Pad(const std::string& s) { return s + std::string(DISP_TEXT_LEN - s.size(), ' '); }

class Conversion : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  // These correction values are global. They are cleared before and after each test, so none
  // inherits a setting from another.
  static void Clear() {
    CXErrCode2Lines = 0;
    CXCountryUS = 0;
    MDNAPDisplayLine1 = 0;
  }
};

// Each row gives the inputs, the two correction values and both expected lines without trailing
// spaces. For -2, which is FFFFFFFE in hex, the one-line form needs all eight digits and sets
// wide; in two lines the upper half FFFF moves to the second and wide stays false.
TEST_F(Conversion, TheExamples) {
  struct Case {
    kcg_int value;
    bool large;
    kcg_int mode;
    bool two_lines, us;
    float speed;
    const char *main, *second;
    bool wide;
  } cases[] = {
      {0x1A2B, false, 0, false, false, 0, "M1A2B", "    0", false},
      {-2, true, 0, false, false, 0, "MFFFFFFFE", "    0", true},
      {-2, true, 0, true, false, 0, " FFFE", "MFFFF", false},
      // The worked example of 950 shows a space too many; the digit rule gives four characters.
      {950, false, 1, false, false, 0, " 950", "    0", false},
      {0, false, 1, false, false, 0, "   0", "    0", false},
      {12345, false, 1, false, false, 0, "2345", "    0", false},
      {3, false, 7, false, false, 0, " -3-", "    0", false},
      {20, false, 7, false, false, 0, " - -", "    0", false},
      {0, false, 6, false, false, 12.9f, "", "   12", false},
      {0, false, 6, false, true, 12.9f, "", "    8", false},
      {1, false, 5, false, false, 0, "SPEED", "    0", false},
      {0, false, 5, false, false, 0, "ONOFF", "    0", false},
      {42, false, 4, false, false, 0, "H  42", "    0", false},
      {7, false, 2, false, false, 0, "   7", "    0", false},
      {9999, false, 8, false, false, 0, "9999", "    0", false},
      // Only 0 itself shows its last zero: four digits of a multiple of 10,000 stay blank.
      {10000, false, 8, false, false, 0, "", "    0", false},
      {20000, false, 1, false, false, 0, "", "    0", false},
      {10000, false, 4, false, false, 0, "H", "    0", false},
      {0, false, 3, false, false, 0, "", "    0", false},
      {5, false, 99, false, false, 0, "", "    0", false},
  };
  for (const Case& c : cases) {
    CXErrCode2Lines = c.two_lines;
    CXCountryUS = c.us;
    // The unit is passed in each row but expected only with mode 4, so the other rows also show
    // that it is ignored there.
    const Converted r = Convert(c.value, c.large, c.mode, 17 /* H */, c.speed);
    EXPECT_EQ(r.main, Pad(c.main)) << c.value << " mode " << c.mode;
    EXPECT_EQ(r.second, Pad(c.second)) << c.value << " mode " << c.mode;
    EXPECT_EQ(r.wide, c.wide) << c.value << " mode " << c.mode;
  }
}

TEST_F(Conversion, SecondLineTakesTheServiceValueOverTheSpeed) {
  MDNAPDisplayLine1 = 123;
  EXPECT_EQ(Convert(0, false, 1, DISP_CHAR_SPACE, 55.0f).second, Pad("  123"));
  MDNAPDisplayLine1 = -5;  // 0 or below: none
  EXPECT_EQ(Convert(0, false, 1, DISP_CHAR_SPACE, 55.0f).second, Pad("   55"));
}

TEST_F(Conversion, EveryModeAtTheIntLimitsAndWithoutANumberForTheSpeed) {
  // The modes run one past the known ones on either side, and unit 50 is the last valid character.
  // The speeds are values that do not fit into an int. Only the length and valid characters are
  // checked, as no particular text is expected for them.
  for (kcg_int mode = -1; mode <= 9; ++mode) {
    for (kcg_int v : {INT_MIN, INT_MIN + 1, -1, 0, INT_MAX}) {
      for (bool large : {false, true}) {
        for (float speed : {NAN, INFINITY, -INFINITY, -1e30f, 3e9f}) {
          const Converted r = Convert(v, large, mode, 50, speed);
          ASSERT_EQ(r.main.size(), 13u);
          ASSERT_EQ(r.main.find('?'), std::string::npos) << r.main;
          ASSERT_EQ(r.second.find('?'), std::string::npos) << r.second;
        }
      }
    }
  }
  EXPECT_EQ(Convert(INT_MIN, true, 0).main, Pad("M80000000"));
  EXPECT_EQ(Convert(INT_MAX, true, 0).main, Pad("M7FFFFFFF"));
  // INT_MAX is 2147483647, of which mode 1 shows the last four digits.
  EXPECT_EQ(Convert(INT_MAX, false, 1).main, Pad("3647"));
}

TEST_F(Conversion, DigitsAsAsciiOrFilled) {
  struct Case {
    kcg_int digit;
    // seen tells whether a digit other than a leading zero came before; suppress asks for leading
    // zeros to be replaced by fill.
    bool seen, suppress, ascii;
    kcg_int fill, code;
  } cases[] = {
      {11, false, false, true, 0, 66},  // "B"
      {7, false, false, true, 0, 55},   // "7"
      {0, false, true, true, 32, 32},   // a leading zero filled
      {0, true, true, true, 32, 48},    // a zero after a digit
      {0, false, true, false, 65535, 65535},
      {9, false, true, false, 65535, 9},
  };
  for (const Case& c : cases) {
    kcg_bool seen = kcg_false;
    // Not a possible result, so a code that was never written is noticed.
    kcg_int code = -1;
    opSetDigitsElt_privDisplayCAN(c.seen, c.digit, c.suppress, c.fill, c.ascii, &seen, &code);
    EXPECT_EQ(code, c.code) << c.digit;
  }
  // The two zeros before the 1 become spaces (32), those after it stay, and 15 becomes F.
  kcg_int digits[8] = {0, 0, 1, 0, 0, 2, 0, 15}, out[8];
  opSetDigits_privDisplayCAN_8(digits, kcg_true, 32, kcg_true, out);
  EXPECT_EQ(std::string(out, out + 8), "  10020F");
  EXPECT_EQ(HexToEnumText_privDisplayCAN(15), 15);
  EXPECT_EQ(HexToEnumText_privDisplayCAN(16), DISP_CHAR_SPACE);
  EXPECT_EQ(HexToEnumText_privDisplayCAN(-1), DISP_CHAR_SPACE);
}

// ---- random values against snprintf ----

// The last n decimal digits of v >= 0, leading zeros as spaces; the last one is shown when
// v itself is 0.
std::string Decimal(kcg_int v, int n, int modulus) {
  if (v != 0 && v % modulus == 0) return std::string(static_cast<std::size_t>(n), ' ');
  char text[16];
  // The width fills up with spaces: 12345 gives 2345, and 10042 gives 42 behind two spaces.
  std::snprintf(text, sizeof text, "%*d", n, v % modulus);
  return text;
}

std::string Hex(uint32_t v, int n) {
  char text[16];
  // n is 4 or 8. Four digits take the lower 16 bits only, as a larger number would print more than
  // four.
  std::snprintf(text, sizeof text, "%0*X", n, n == 8 ? v : v & 0xFFFFu);
  return text;
}

std::string Expected(kcg_int v, bool large, kcg_int mode, bool two_lines) {
  // Turns a negative code into its 32-bit pattern, so that -2 prints as FFFFFFFE.
  const uint32_t u = static_cast<uint32_t>(v);
  switch (mode) {
    case 0:
      if (two_lines) return Pad(" " + Hex(u, 4));
      return Pad("M" + (large ? Hex(u, 8) : Hex(u, 4)));
    case 1:
    case 2:
    case 8: return Pad(Decimal(v, 4, 10000));
    case 4: return Pad("Y" + Decimal(v, 4, 10000));
    case 5: return Pad(v == 1 ? "SPEED" : "ONOFF");
    // Needs v at or above 0, which the caller ensures: only the upper end of the index is tested
    // here.
    case 7: return Pad(std::string(" -") + (v <= 15 ? "0123456789ABCDEF"[v] : ' ') + "-");
    default: return Pad("");
  }
}

TEST_F(Conversion, RandomValuesOfEveryModeMatchSnprintf) {
  // The fixed seed repeats the same values in each run, so a failure can be reproduced.
  std::mt19937 random(20261217);
  std::uniform_int_distribution<kcg_int> any(INT_MIN, INT_MAX);
  std::uniform_int_distribution<kcg_int> small(0, 99999);
  constexpr int kValues = 100000;
  for (kcg_int mode = 0; mode <= 8; ++mode) {
    for (int i = 0; i < kValues; ++i) {
      // Codes anywhere in the int range; decimal values at or above 0, half of them small.
      kcg_int v = any(random);
      // Folds the negative half onto 0 to INT_MAX. Adding 1 first matters for INT_MIN, whose plain
      // negation would overflow: it becomes INT_MAX, and -1 becomes 0.
      if (mode != 0) v = i % 2 ? small(random) : (v < 0 ? -(v + 1) : v);
      // The same rule by which the text field sets code_large.
      const bool large = mode == 0 && (v < 0 || v > 65535);
      const bool two_lines = mode == 0 && i % 4 == 0;
      CXErrCode2Lines = two_lines;
      // Whole speeds from 0 to 299 are exact as float, so the expected text can be built from the
      // integer.
      const float speed = static_cast<float>(i % 300);
      const Converted r = Convert(v, large, mode, 34 /* Y */, speed);
      ASSERT_EQ(r.main, Expected(v, large, mode, two_lines)) << "value " << v << " mode " << mode;
      // In two lines the second one carries the upper 16 bits of the code instead of the speed.
      const std::string second =
          two_lines ? Pad("M" + Hex(static_cast<uint32_t>(v) >> 16, 4)) : Pad(Decimal(i % 300, 5, 100000));
      ASSERT_EQ(r.second, second) << "value " << v << " mode " << mode;
    }
  }
}

}  // namespace
}  // namespace display_test
