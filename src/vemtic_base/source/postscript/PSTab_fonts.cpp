// Fonts of the byte-code table: adding and looking up fonts, font ids, glyph tables filled by
// the compiler, glyph look-up and font selection for a size while running.
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "international/codepage.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/ps_numeric.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_engine/ps_types.h"

namespace {

// Keeps the table's fonts in fonts_ and uses current_font_ as the shared cursor: adding or
// selecting a font moves it, and the setters and GetGlyph work on the font it names. Filling a
// font depends on order: add it, set its default metrics, then give each character its position
// and only afterwards its metrics, which are read back from the last pushes in the code. Glyphs
// lie in blocks of 128, made on first use; where a block is absent, the font's defaults answer.
// SelectFont compares the nominal sizes recorded along the way and stores the scale that GetGlyph
// hands out.
constexpr int kFontKindLarge = 7;
constexpr int kFontKindDefault = 4;
constexpr int kStyleItalic = 2;
constexpr int kWeightHair = 0;
constexpr int kWeightThin = 1;
constexpr int kWeightRegular = 4;
constexpr int kWeightBold = 7;
constexpr int32_t kFontIdUnknown = 2048;
// A candidate font is drawn at most this little smaller than asked.
constexpr double kSmallestScale = 0.99;

// Cuts the text to size - 1 characters so the NUL fits, and takes null as empty. The size must be
// at least 1, or size - 1 wraps around.
void CopyName(char* field, std::size_t size, const char* text) {
  if (!text) text = "";
  std::size_t n = strnlen(text, size - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

bool IsLargeLegacyFont(const char* name) {
  return std::strcmp(name, "kvfar020") == 0 || std::strcmp(name, "kvfar018") == 0;
}

struct ParsedFontName {
  std::string base;
  int style = 0;
  int weight = kWeightRegular;
};

// "Arial_Bold_Italic" -> base "arial", italic, bold.
ParsedFontName ParseFontName(const char* fullName) {
  std::string lower = fullName ? fullName : "";
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  ParsedFontName parsed;
  auto has = [&lower](const char* part) { return lower.find(part) != std::string::npos; };
  parsed.style = has("italic") ? kStyleItalic : 0;
  // The first match wins, so a name holding both "thin" and "bold" is thin. The parts are sought
  // anywhere in the name, not just after an underscore.
  if (has("hair")) {
    parsed.weight = kWeightHair;
  } else if (has("thin")) {
    parsed.weight = kWeightThin;
  } else if (has("bold") || has("kvfar018") || has("kvfar020")) {
    parsed.weight = kWeightBold;
  }
  // Without an underscore find gives npos, and the whole name, up to 15 characters, is the base.
  parsed.base = lower.substr(0, lower.find('_')).substr(0, 15);
  return parsed;
}

// Index in bits 0-5, style in bits 6-8, weight from bit 9. Index 3, italic, bold gives 3 + 128 +
// 3584 = 3715, which DecodeFontId takes apart again.
int32_t MakeFontId(int index, int style, int weight) { return (index & 63) | style << 6 | weight << 9; }

float WordAsReal(uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

// The value of a numeric push whose opcode stands at pos; false for any other word.
bool NumericPushAt(const CPSTab& table, int pos, double* value) {
  // Both words are read before the opcode is known; *value stays untouched unless the opcode is
  // one of the two pushes.
  uint32_t op = table.GetWord(pos);
  uint32_t operand = table.GetWord(pos + 1);
  if (op == PsOpcode::PUSH_num) {
    *value = static_cast<int32_t>(operand);
    return true;
  }
  if (op == PsOpcode::PUSH_f) {
    *value = WordAsReal(operand);
    return true;
  }
  return false;
}

PSGlyphBlock FilledBlock(int32_t position, double width, double height) {
  PSGlyphBlock block;
  for (PSGlyph& glyph : block) glyph = PSGlyph{position, width, height};
  return block;
}

}  // namespace

// The match is exact, case included, and the first entry wins. Null or a name too long for the
// field gives -1.
int CPSTab::FindFont(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < GetFontCount(); ++i) {
    if (std::strncmp(fonts_[i].name, name, sizeof fonts_[i].name) == 0 &&
        std::strlen(name) < sizeof fonts_[i].name) {
      return i;
    }
  }
  return -1;
}

PSFontEntry CPSTab::NewFontEntry(const char* name, const char* version, int type, int compiled) {
  PSFontEntry font;
  CopyName(font.name, sizeof font.name, name);
  CopyName(font.version, sizeof font.version, version);
  font.type = type;
  font.compiled = compiled ? 1 : 0;
  font.kind = IsLargeLegacyFont(font.name) ? kFontKindLarge : kFontKindDefault;
  return font;
}

errorcode_t CPSTab::AddFont(const char* name, const char* version, int type, int compiled) {
  int existing = FindFont(name);
  if (existing >= 0) {
    // A known font becomes current even when its version differs and an error is returned; its
    // type and compiled flag stay as they were.
    current_font_ = existing;
    const char* have = fonts_[existing].version;
    return std::strncmp(have, version ? version : "", sizeof fonts_[existing].version) == 0 ? 0 : PS_ERR_FONT_VERSION;
  }
  fonts_.push_back(NewFontEntry(name, version, type, compiled));
  current_font_ = GetFontCount() - 1;
  if (!compiled) return 0;
  // Characters without a glyph of their own run an empty procedure.
  PSFontEntry& font = fonts_.back();
  // Taken before the append moves count_: with count_ at 100, PROC_BEGIN lands at 100 and the
  // default position is 101, the RETURN.
  font.default_glyph_position = count_ + 1;
  font.default_width = 0.0;
  font.default_height = 0.0;
  return AppendWords(PsOpcode::PROC_BEGIN, PsOpcode::RETURN);
}

// Unlike AddFont, this does not look for an existing entry, and it appends its RETURN whatever
// compiled says. The default position is that RETURN itself, with no PROC_BEGIN before it.
errorcode_t CPSTab::AddFontWithReturn(const char* name, const char* version, int type, int compiled) {
  if (count_ < 0) return PS_ERR_CORRUPT_TABLE;
  PSFontEntry font = NewFontEntry(name, version, type, compiled);
  font.default_glyph_position = count_;
  fonts_.push_back(std::move(font));
  current_font_ = GetFontCount() - 1;
  return AppendWord(PsOpcode::RETURN);
}

// Styles share one entry: "Arial_Bold" and "Arial_Italic" both use "arial" and differ only in the
// id's upper bits. Adding makes the new font current, finding an old one does not; a missing font
// that may not be added gives -1.
int32_t CPSTab::GetOrAddFontId(const char* fontName, bool add) {
  ParsedFontName parsed = ParseFontName(fontName);
  int index = FindFont(parsed.base.c_str());
  if (index < 0 && add) {
    AddFont(parsed.base.c_str(), "0001", 1, 0);
    index = FindFont(parsed.base.c_str());
  }
  if (index < 0) return index;
  return MakeFontId(index, parsed.style, parsed.weight);
}

int32_t CPSTab::GetFontId(int index) const {
  if (index < 0 || index >= GetFontCount()) return kFontIdUnknown + (index & 63);
  // Style and weight come from the stored name alone, so an entry named "arial" yields upright and
  // regular, whichever style it was first requested in.
  ParsedFontName parsed = ParseFontName(fonts_[index].name);
  return MakeFontId(index, parsed.style, parsed.weight);
}

errorcode_t CPSTab::DecodeFontId(int id, PSFontEntry** font, int* style, int* weight) {
  if (font) *font = nullptr;
  if (id < 0) {
    if (style) *style = 0;
    if (weight) *weight = kWeightRegular;
    return PS_ERR_BAD_FONT_ID;
  }
  // Style and weight are handed out even when the index turns out to name no font.
  if (style) *style = (id >> 6) & 7;
  if (weight) *weight = (id >> 9) & 7;
  int index = id & 63;
  if (index >= GetFontCount()) return PS_ERR_BAD_FONT_ID;
  // Points into fonts_, so it must not be kept across the adding of a font.
  if (font) *font = &fonts_[index];
  return 0;
}

void CPSTab::GetCurrentFont(PSFontEntry** font, int* flags, int* kind) {
  PSFontEntry* current = GetFont(current_font_);
  if (font) *font = current;
  if (flags) *flags = current ? current->flags : 0;
  if (kind) *kind = current ? current->kind : kFontKindDefault;
}

// An index outside the list asks instead whether at least one font is compiled.
int CPSTab::IsFontCompiled(int index) const {
  if (index >= 0 && index < GetFontCount()) return fonts_[index].compiled;
  for (const PSFontEntry& font : fonts_) {
    if (font.compiled) return 1;
  }
  return 0;
}

bool CPSTab::CurrentFontHasWidthTable() const {
  // The width is tested on the first font, the glyph position below on the current one.
  if (fonts_.empty() || double_is_zero(fonts_[0].default_width)) return false;
  const PSFontEntry* current = GetFont(current_font_);
  return current && current->default_glyph_position != 0;
}

// Returns 1 when the size was changed. The product is formed in 64 bits and the division
// truncates: size 7 with "kvfar012" becomes 84 / 10 = 8.
int CPSTab::ScaleLegacyFontSize(const char* name, int* size) {
  static const struct {
    const char* name;
    int factor;
  } kLegacy[] = {{"kvfar012", 12}, {"kvfar016", 16}, {"kvfar018", 18}, {"kvfar020", 20}};
  if (!name || !size) return 0;
  for (const auto& legacy : kLegacy) {
    if (std::strcmp(name, legacy.name) == 0) {
      *size = static_cast<int>(static_cast<int64_t>(*size) * legacy.factor / 10);
      return 1;
    }
  }
  return 0;
}

errorcode_t CPSTab::SetCurrentFontMatrix(const PostScript::GenericValue& array) {
  const PostScript::GenericValueArray& elements = array.GetArray();
  // Both checks come before the first write, so a refused array leaves the matrix as it was.
  // Elements past the sixth are ignored.
  if (elements.Size() < 6) return PS_ERR_FONT_MATRIX;
  PSFontEntry* font = GetFont(current_font_);
  if (!font) return PS_ERR_BAD_FONT_ID;
  for (uint32_t i = 0; i < 6; ++i) (*font->matrix)[i] = elements.At(i).GetReal();
  return 0;
}

void CPSTab::SetGlyphPosition(int c, int block, int pos) {
  PSFontEntry* font = GetFont(current_font_);
  if (!font || c < 0 || c >= PSTAB_GLYPHS_PER_BLOCK || block < 0 || block >= PSTAB_GLYPH_BLOCKS) return;
  auto& glyphs = font->blocks[block];
  // A new block starts with the font's defaults, so its other characters still answer as they did
  // without the block.
  if (!glyphs) {
    glyphs = std::make_unique<PSGlyphBlock>(
        FilledBlock(font->default_glyph_position, font->default_width, font->default_height));
  }
  (*glyphs)[c].position = pos;
}

// Expects the code to end in two pushes of two words each, width then height: with count_ at 50
// they stand at 46 and 48. Both are checked before the glyph is written. SetGlyphPosition must
// have made the block; otherwise nothing is stored and 0 is returned.
errorcode_t CPSTab::SetGlyphMetricsFromPushes(int c, int block) {
  PSFontEntry* font = GetFont(current_font_);
  if (!font || count_ < 4) return PS_ERR_CORRUPT_TABLE;
  double width = 0.0;
  double height = 0.0;
  if (!NumericPushAt(*this, count_ - 4, &width)) {
    bool fixedWidth = std::strcmp(font->name, "kvfstd") == 0 && ((c == 92 && block == 0) || (c == 55 && block == 1));
    if (!fixedWidth) return PS_ERR_CORRUPT_TABLE;
    width = 5.0;
  }
  if (!NumericPushAt(*this, count_ - 2, &height)) return PS_ERR_CORRUPT_TABLE;
  if (c < 0 || c >= PSTAB_GLYPHS_PER_BLOCK || block < 0 || block >= PSTAB_GLYPH_BLOCKS || !font->blocks[block]) {
    return 0;
  }
  PSGlyph& glyph = (*font->blocks[block])[c];
  glyph.width = width;
  glyph.height = height;
  // The height of this character is the size the font was designed for.
  if (block == 0 && c == 11) font->nominal_size = height;
  return 0;
}

errorcode_t CPSTab::SetFontDefaultGlyphMetrics(int pos, bool fromPushes) {
  PSFontEntry* font = GetFont(current_font_);
  if (!font) return PS_ERR_BAD_FONT_ID;
  double width = 0.0;
  double height = 0.0;
  if (fromPushes) {
    if (count_ < 4 || !NumericPushAt(*this, count_ - 4, &width) || !NumericPushAt(*this, count_ - 2, &height)) {
      return PS_ERR_CORRUPT_TABLE;
    }
  }
  font->default_glyph_position = pos;
  font->default_width = width;
  font->default_height = height;
  // Overwrites whole blocks, positions included, so defaults have to be set before the glyphs of
  // single characters.
  for (auto& glyphs : font->blocks) {
    if (glyphs) *glyphs = FilledBlock(pos, width, height);
  }
  return 0;
}

int32_t CPSTab::GetGlyph(const char** text, double* width, double* height, double* scaleX, double* scaleY,
                         double* nominalSize, double* fontScale, uint16_t* code) {
  uint32_t cp = 0;
  if (text && *text) cp = utf8_next_char(text);
  if (code) *code = static_cast<uint16_t>(cp);
  if (fontScale) *fontScale = font_scale_;
  const PSFontEntry* font = GetFont(current_font_);
  if (!font) {
    if (width) *width = 0.0;
    if (height) *height = 0.0;
    if (scaleX) *scaleX = 0.0;
    if (scaleY) *scaleY = 0.0;
    if (nominalSize) *nominalSize = 0.0;
    return 0;
  }
  if (scaleX) *scaleX = (*font->matrix)[0];
  if (scaleY) *scaleY = (*font->matrix)[3];
  if (nominalSize) *nominalSize = font->nominal_size;
  // Code point 233 is block 1, slot 105. The modulo keeps high code points within the array, where
  // they share blocks with lower ones.
  const auto& glyphs = font->blocks[(cp >> 7) % PSTAB_GLYPH_BLOCKS];
  PSGlyph glyph{font->default_glyph_position, font->default_width, font->default_height};
  if (glyphs) glyph = (*glyphs)[cp & 127];
  if (width) *width = glyph.width;
  if (height) *height = glyph.height;
  return glyph.position;
}

errorcode_t CPSTab::SelectFont(int kind, double size) {
  for (;;) {
    std::map<double, int> byRatio;
    for (int i = 0; i < GetFontCount(); ++i) {
      const PSFontEntry& font = fonts_[i];
      if (font.kind != kind || double_is_zero(font.nominal_size)) continue;
      double ratio = size / font.nominal_size;
      // A NaN key would break the ordering of the map.
      if (!std::isfinite(ratio)) continue;
      byRatio[ratio] = i;  // an equal ratio keeps the later font
    }
    // Takes the smallest scale above 0.99, hence the largest font that fits. For size 12 and
    // nominal sizes 10, 12 and 16 the ratios are 1.2, 1.0 and 0.75, and the 12 wins.
    auto best = byRatio.upper_bound(kSmallestScale);
    if (best != byRatio.end()) {
      current_font_ = best->second;
      requested_font_size_ = size;
      font_scale_ = best->first;
      return 0;
    }
    // The default kind is the last resort, so the loop runs at most twice; on failure the current
    // font, size and scale stay unchanged.
    if (kind == kFontKindDefault) return PS_CAIRO_ERR_FONT_FILE;
    kind = kFontKindDefault;
  }
}
