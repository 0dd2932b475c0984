// Text preparation for display: breaking a text into lines that fit a width in the current
// font, and numbers as texts with a fixed number of decimals or leading zeros.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "international/codepage.h"
#include "psd_text.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_numeric.h"
#include "vemtic_engine/psd.h"

namespace {

constexpr int kMaxText = PS_STACK_TEXT_SIZE - 1;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

// Measures one character at a time, in the back-end's fonts or in the project's own.
class CharacterMeasure {
 public:
  CharacterMeasure(PS* backend, CPSTab* table) : backend_(backend), table_(table) {}

  // Advance of the character at *text; *text moves past it.
  double Next(const char** text) {
    if (backend_) {
      const char* start = *text;
      utf8_next_char(text);
      if (*text == start) ++*text;  // never stand still on a broken byte
      char one[4] = {};
      std::memcpy(one, start, static_cast<size_t>(*text - start) < 3 ? static_cast<size_t>(*text - start) : 3);
      double width = 0.0, height = 0.0;
      backend_->stringwidth(one, &width, &height);
      return width;
    }
    if (!table_) {
      const char* start = *text;
      utf8_next_char(text);
      if (*text == start) ++*text;
      return 0.0;
    }
    const char* start = *text;
    double width = 0.0;
    table_->GetGlyph(text, &width, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (*text == start) ++*text;
    return width;
  }
  double Scale() const { return !backend_ && table_ ? table_->GetFontScale() : 1.0; }

 private:
  PS* backend_;
  CPSTab* table_;
};

// Takes the next line of at most `width` from the front of rest; an empty line ends the text.
std::string SplitNextLine(std::string& rest, float width, CharacterMeasure& measure) {
  // Carriage returns of CR LF pairs go, except when the text starts with such a pair.
  for (size_t p = rest.find("\r\n"); p != std::string::npos && p != 0; p = rest.find("\r\n")) rest.erase(p, 1);
  size_t start = 0;
  while (start < rest.size() && IsBlank(rest[start])) ++start;
  rest.erase(0, start);

  const double scale = measure.Scale();
  const char* text = rest.c_str();
  const char* p = text;
  double x = 0.0;
  bool previousBlank = false;
  size_t candidate = std::string::npos;
  size_t candidateRest = 0;
  size_t lastStart = 0;
  for (;;) {
    if (x * scale > width) {
      std::string line;
      if (candidate != std::string::npos) {
        line = rest.substr(0, candidate);
        rest.erase(0, candidateRest);
      } else {
        line = rest.substr(0, lastStart);
        rest.erase(0, lastStart);
      }
      return line;
    }
    const size_t at = static_cast<size_t>(p - text);
    const char c = *p;
    if (c == '\0') {
      std::string line = rest;
      rest.clear();
      return line;
    }
    if (IsLineBreak(c)) {
      std::string line = rest.substr(0, at);
      rest.erase(0, at + 1);
      return line;
    }
    if (IsBlank(c)) {
      if (!previousBlank) {
        candidate = at;
        candidateRest = at + 1;
      }
      previousBlank = true;
    } else {
      previousBlank = false;
    }
    lastStart = at;
    x += measure.Next(&p);
  }
}

// A float operand: Reals as they are, any other tag's value word as an integer.
float AsFloat(const PsStackEntry& e) { return e.valtype == IS_REAL ? e.v.f : static_cast<float>(e.v.i); }

int32_t RoundedInt(float v) { return round_biased_int(static_cast<double>(v)); }

// Counts the caller gives for decimals and widths, kept to what a text field can show.
int FieldCount(int32_t n) { return n < 0 ? 0 : (n > kMaxText ? kMaxText : n); }

std::string Decimals(int32_t d) {
  if (d == 0) return std::string();
  return "." + std::string(static_cast<size_t>(FieldCount(d)), '0');
}

std::string FixedText(double v, int decimals, int width) {
  char text[PS_STACK_TEXT_SIZE];
  std::snprintf(text, sizeof text, "%0*.*f", width, decimals, v);
  return text;
}

void PutText(PsStackEntry& e, std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  e.valtype = IS_STRING;
  my_strncpy_s(e.v.s, PS_STACK_TEXT_SIZE, text.c_str(), PS_STACK_TEXT_SIZE);
}

}  // namespace

errorcode_t PsByteCodeInterpreter::psd_splitstring() {
  const int32_t n = stk[stkpnt - 1].v.i;
  const float width = AsFloat(stk[stkpnt - 2]);
  PsStackEntry& textEntry = stk[stkpnt - 3];
  // The lines must fit the operand stack; a count that does not is refused untouched.
  if (n < 0) return PS_ERR_STACK_UNDER;
  if (n > PS_STACK_SIZE - (stkpnt - 3)) return PS_ERR_STACK_OVER;
  textEntry.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
  std::string rest = textEntry.v.s;
  stkpnt -= 3;
  const int top = stkpnt + n - 1;
  for (int k = 0; k < n; ++k) {
    stk[stkpnt + k].valtype = IS_STRING;
    stk[stkpnt + k].v.s[0] = '\0';
  }
  stkpnt += n;

  PS* backend = container_ ? container_->GetActiveBackend() : nullptr;
  // The back-end measures in the modes where it draws the text itself; a back-end on the
  // legacy graphic cannot measure, so the project's fonts are used then.
  const bool backendMeasures = (typesetting_mode_ == 1 || typesetting_mode_ == 2) && backend && !backend->isLegacyGraphic();
  CharacterMeasure measure(backendMeasures ? backend : nullptr, container_ ? container_->GetTable() : nullptr);
  for (int k = 0; k < n; ++k) {
    std::string line = SplitNextLine(rest, width, measure);
    if (line.empty()) break;
    my_strncpy_s(stk[top - k].v.s, PS_STACK_TEXT_SIZE, line.c_str(), PS_STACK_TEXT_SIZE);
  }
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_ncvs() {
  PsStackEntry& value = stk[stkpnt - 3];
  const int32_t d = stk[stkpnt - 1].v.i;
  std::string text;
  if (value.valtype == IS_NUM) {
    text = std::to_string(value.v.i) + Decimals(d);
  } else {
    double v = AsFloat(value);
    const int decimals = FieldCount(d);
    if (v >= -1.0 && v <= 1.0) {
      const double m = std::trunc(std::pow(10.0, decimals));
      const double scaled = v * m;
      v = round_biased(scaled) / m + 0.0;
    }
    text = FixedText(v, decimals, 0);
  }
  PutText(value, text);
  stkpnt -= 2;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_nncvs() {
  PsStackEntry& value = stk[stkpnt - 4];
  const int w = FieldCount(stk[stkpnt - 2].v.i);
  const int32_t d = stk[stkpnt - 1].v.i;
  std::string text;
  if (value.valtype == IS_NUM) {
    std::string digits = std::to_string(value.v.i);
    int zeros = w - static_cast<int>(digits.size()) - (d >= 1 ? 1 : 0);
    size_t signLength = value.v.i < 0 ? 1 : 0;
    if (zeros > 0) digits.insert(signLength, static_cast<size_t>(zeros), '0');
    text = digits + Decimals(d);
  } else if (d > 0) {
    const int decimals = FieldCount(d);
    text = FixedText(AsFloat(value), decimals, FieldCount(w + decimals));
  } else {
    char buffer[PS_STACK_TEXT_SIZE];
    std::snprintf(buffer, sizeof buffer, "%0*i", w, RoundedInt(AsFloat(value)));
    text = buffer;
  }
  if (text.size() > static_cast<size_t>(kMaxText)) text.resize(kMaxText);
  value.valtype = IS_STRING;
  my_strncpy_s(value.v.s, PS_STACK_TEXT_SIZE, text.c_str(), PS_STACK_TEXT_SIZE);
  stkpnt -= 3;
  return 0;
}
