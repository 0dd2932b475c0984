// Number-to-text of the display values: digit formatting with leading-zero suppression, hex
// digits to display characters, and the texts of each text mode. Negative message codes are shown
// as their 32-bit two's complement: the digits of value + 1 plus 15 each.
#include "ctl/parameters.h"
#include "display/privDisplayCAN.h"
#include "operators/numeric.h"
#include "platform/fault_stack.h"

namespace {

template <int N>
void SetDigits(const kcg_int *digits, kcg_bool suppress, kcg_int fill, kcg_bool ascii, kcg_int *out) {
  kcg_bool seen = kcg_false;
  for (int i = 0; i < N; ++i) opSetDigitsElt_privDisplayCAN(seen, digits[i], suppress, fill, ascii, &seen, &out[i]);
}

template <int N>
void HexToEnumTextZero(kcg_int value, const kcg_int *digits, kcg_tag_tEnumText *out) {
  for (int i = 0; i < N; ++i) out[i] = HexToEnumText_privDisplayCAN(digits[i]);
  if (value == 0) out[N - 1] = 0;
}

// The N lowest digits of x in a base, most significant first, by truncating division: the split
// of Int2BaseVect_pkVect_N with the base known here, so that the divisions become
// multiplications (this conversion runs for every shown value).
template <int N, kcg_int Base>
void Split(kcg_int x, kcg_int *digits) {
  for (int i = N - 1; i >= 0; --i) {
    digits[i] = x % Base;
    x /= Base;
  }
}

// The last N digits of a value as display characters.
template <int N, kcg_int Base>
void DigitText(kcg_int value, kcg_int work, kcg_bool negative_hex, kcg_bool suppress, kcg_tag_tEnumText *out) {
  kcg_int digits[N];
  Split<N, Base>(work, digits);
  if (negative_hex) {
    for (kcg_int &d : digits) d = opNegHex_pkShFMsgStack(d, negative_hex, 15);
  }
  kcg_int codes[N];
  SetDigits<N>(digits, suppress, 32, kcg_false, codes);
  // Only the value 0 itself shows its last "0": the shown digits of a multiple of 10,000 (in four
  // places) are all suppressed and the field stays blank.
  HexToEnumTextZero<N>(value, codes, out);
}

struct TextWriter {
  kcg_tag_tEnumText *text;
  int at = 0;
  void Put(kcg_tag_tEnumText c) {
    if (at < DISP_TEXT_LEN) text[at++] = c;
  }
  void Put(const kcg_tag_tEnumText *chars, int n) {
    for (int i = 0; i < n; ++i) Put(chars[i]);
  }
  void Fill() {
    while (at < DISP_TEXT_LEN) text[at++] = DISP_CHAR_SPACE;
  }
};

constexpr kcg_tag_tEnumText kSpeed[5] = {28, 25, 14, 14, 13};  // SPEED
constexpr kcg_tag_tEnumText kOnOff[5] = {24, 23, 24, 15, 15};  // ONOFF
constexpr kcg_tag_tEnumText kM = 22;

}  // namespace

extern "C" {

kcg_tag_tEnumText HexToEnumText_privDisplayCAN(kcg_int value) {
  return value >= 0 && value <= 15 ? value : DISP_CHAR_SPACE;
}

void HexToEnumTextZero_privDisplayCAN_5(kcg_int value, const kcg_int digits[5], kcg_tag_tEnumText out[5]) {
  HexToEnumTextZero<5>(value, digits, out);
}
void _148_HexToEnumTextZero_privDisplayCAN_4(kcg_int value, const kcg_int digits[4], kcg_tag_tEnumText out[4]) {
  HexToEnumTextZero<4>(value, digits, out);
}
void _149_HexToEnumTextZero_privDisplayCAN_8(kcg_int value, const kcg_int digits[8], kcg_tag_tEnumText out[8]) {
  HexToEnumTextZero<8>(value, digits, out);
}

void opSetDigitsElt_privDisplayCAN(kcg_bool seen, kcg_int digit, kcg_bool suppress, kcg_int fill, kcg_bool ascii,
                                   kcg_bool *seen_out, kcg_int *code) {
  *seen_out = seen || digit != 0;
  if (!*seen_out && suppress) {
    *code = fill;
  } else if (!ascii) {
    *code = digit;
  } else {
    // Digits come from a base of at most 2^31 - 1, so the sum stays in range.
    *code = ctl_wrap_add(digit, digit < 10 ? 48 : 55);
  }
}

#define SET_DIGITS(N)                                                                                      \
  void opSetDigits_privDisplayCAN_##N(const kcg_int digits[N], kcg_bool suppress, kcg_int fill, kcg_bool ascii, \
                                      kcg_int out[N]) {                                                    \
    SetDigits<N>(digits, suppress, fill, ascii, out);             \
  }
SET_DIGITS(2)
SET_DIGITS(3)
SET_DIGITS(4)
SET_DIGITS(5)
SET_DIGITS(6)
SET_DIGITS(8)
#undef SET_DIGITS

void opConvTotEnumTextRight_privDisplayCAN(kcg_int value, kcg_bool code_large, kcg_tag_tDispTextMode mode,
                                           kcg_tag_tEnumText unit, kcg_real speed, kcg_bool *wide,
                                           kcg_tag_tEnumText main_text[DISP_TEXT_LEN],
                                           kcg_tag_tEnumText second_line[DISP_TEXT_LEN]) {
  const bool code_mode = mode == DISP_MODE_CODE;
  const kcg_bool negative_hex = value < 0 && code_mode;
  const kcg_int work = negative_hex ? value + 1 : value;
  const kcg_bool suppress = !code_mode;

  // Only the texts the mode shows: a code's eight hexadecimal digits (its four-digit text is
  // their last four, as neither suppresses zeros), the four decimal digits of the decimal modes,
  // the single digit of mode 7.
  kcg_tag_tEnumText eight[8] = {}, four_decimal[4] = {};
  const kcg_tag_tEnumText *four = four_decimal;
  if (code_mode) {
    DigitText<8, 16>(value, work, negative_hex, suppress, eight);
    four = eight + 4;
  } else if (mode == DISP_MODE_ENGINE_SPEED || mode == DISP_MODE_HOURS || mode == DISP_MODE_CHANGED_VALUE ||
             mode == DISP_MODE_EDITED_VALUE) {
    DigitText<4, 10>(value, work, negative_hex, suppress, four_decimal);
  }
  const kcg_tag_tEnumText single = HexToEnumText_privDisplayCAN(work);

  TextWriter m{main_text};
  switch (mode) {
    case DISP_MODE_CODE:
      if (CXErrCode2Lines) {
        m.Put(DISP_CHAR_SPACE);
        m.Put(four, 4);
      } else {
        m.Put(kM);
        if (code_large) {
          m.Put(eight, 8);
        } else {
          m.Put(four, 4);
        }
      }
      break;
    case DISP_MODE_ENGINE_SPEED:
    case DISP_MODE_HOURS:
    case DISP_MODE_CHANGED_VALUE:
      m.Put(four, 4);
      break;
    case DISP_MODE_EDITED_VALUE:
      m.Put(unit);
      m.Put(four, 4);
      break;
    case DISP_MODE_RIDE_CONTROL:
      m.Put(work == 1 ? kSpeed : kOnOff, 5);
      break;
    case DISP_MODE_DIGIT:
      m.Put(DISP_CHAR_SPACE);
      m.Put(DISP_CHAR_MINUS);
      m.Put(single);
      m.Put(DISP_CHAR_MINUS);
      break;
    default:  // blank pages and unknown modes
      break;
  }
  m.Fill();

  TextWriter s{second_line};
  if (CXErrCode2Lines && code_mode) {
    s.Put(kM);
    s.Put(eight, 4);
  } else {
    kcg_int number;
    if (MDNAPDisplayLine1 > 0) {
      number = MDNAPDisplayLine1;
    } else {
      number = ctl_trunc_to_int(CXCountryUS ? static_cast<double>(speed * 0.621371f) : static_cast<double>(speed));
    }
    kcg_tag_tEnumText five[5];
    DigitText<5, 10>(number, number, kcg_false, kcg_true, five);
    s.Put(five, 5);
  }
  s.Fill();
  *wide = code_large && !CXErrCode2Lines;
}

}  // extern "C"
