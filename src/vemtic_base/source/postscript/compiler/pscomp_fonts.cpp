/*
 * Keeps a compilation's fonts in one list, with current_ as the index of the selected entry.
 * AddFont selects or appends a font, and the setters for glyph positions, metrics, defaults and
 * matrix then write to that entry, so selection has to come first. Metrics are read back from byte
 * code through TwoPushes. Lookups by full name go through Parse and FindFont to a packed id and
 * leave the selection as it was.
 */
#include "pscomp_fonts.h"

#include <cctype>
#include <cstring>
#include <string>

#include "ps_opcodes.h"

namespace {

struct ParsedFontName {
  std::string base;
  int style = 0;
  int weight = 4;
};

// Searches the lower-cased name for substrings: "Arial_Bold_Italic" gives base "arial", style 2
// and weight 7, while a name with no weight word keeps 4. The first match wins, so "hair" beats
// "bold".
ParsedFontName Parse(const char* fullName) {
  std::string lower = fullName ? fullName : "";
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ParsedFontName parsed;
  parsed.style = lower.find("italic") != std::string::npos ? 2 : 0;
  if (lower.find("hair") != std::string::npos) {
    parsed.weight = 0;
  } else if (lower.find("thin") != std::string::npos) {
    parsed.weight = 1;
  } else if (lower.find("bold") != std::string::npos || lower.find("kvfar018") != std::string::npos ||
             lower.find("kvfar020") != std::string::npos) {
    parsed.weight = 7;
  }
  parsed.base = lower.substr(0, lower.find('_')).substr(0, 15);
  return parsed;
}

void CopyField(char* to, std::size_t size, const char* from) {
  std::strncpy(to, from ? from : "", size - 1);
  to[size - 1] = '\0';
}

}  // namespace

uint32_t PscompFonts::AddFont(const char* name, const char* version, int type, int compiled) {
  const int found = FindFont(name);
  if (found >= 0) {
    // The font becomes current even when the versions differ and the clash code is returned.
    current_ = found;
    return std::strncmp(fonts_[found].version, version ? version : "", sizeof fonts_[found].version - 1) == 0
               ? 0
               : PSCOMP_FONT_VERSION_CLASH;
  }
  if (Count() >= PSCOMP_MAX_FONTS) return PSCOMP_FONT_BAD_ID;
  PSFontEntry entry;
  CopyField(entry.name, sizeof entry.name, name);
  CopyField(entry.version, sizeof entry.version, version);
  entry.type = type;
  entry.compiled = compiled;
  (*entry.matrix) = {1, 0, 0, 1, 0, 0};
  fonts_.push_back(std::move(entry));
  current_ = Count() - 1;
  return 0;
}

int PscompFonts::FindFont(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < Count(); ++i) {
    // The length test rejects a name too long for the field, which could otherwise match on its
    // leading characters alone.
    if (std::strncmp(fonts_[i].name, name, sizeof fonts_[i].name - 1) == 0 &&
        std::strlen(name) < sizeof fonts_[i].name)
      return i;
  }
  return -1;
}

int PscompFonts::GetOrAddFontId(const char* fullName, bool add) {
  const ParsedFontName parsed = Parse(fullName);
  int index = FindFont(parsed.base.c_str());
  if (index < 0 && add) {
    // AddFont moves current_ to the new entry; restoring it keeps a lookup from redirecting the
    // glyph setters.
    const int keep = current_;
    if (AddFont(parsed.base.c_str(), "0001", 1, 0) == 0) index = FindFont(parsed.base.c_str());
    current_ = keep;
  }
  if (index < 0) return index;
  return GetFontId(index, parsed.style, parsed.weight);
}

// Index 3 with style 2 and weight 7 packs to 3 + 128 + 3584 = 3715. An index outside 0 to 63 gives
// 2048 plus its low six bits, the same layout as style 0 and weight 4.
int PscompFonts::GetFontId(int index, int style, int weight) {
  if (index < 0 || index >= PSCOMP_MAX_FONTS) return 2048 + (index & 63);
  return (index & 63) | (style << 6) | (weight << 9);
}

// Size 15 for "kvfar012" becomes 15 * 12 / 10 = 18, multiplied in 64 bits to avoid overflow. An
// unlisted name returns 0 and leaves the size alone.
int PscompFonts::ScaleLegacyFontSize(const char* name, int* size) {
  static const struct {
    const char* name;
    int height;
  } kLegacy[] = {{"kvfar012", 12}, {"kvfar016", 16}, {"kvfar018", 18}, {"kvfar020", 20}};
  if (!name || !size) return 0;
  for (const auto& font : kLegacy) {
    if (std::strcmp(name, font.name) == 0) {
      *size = static_cast<int>(static_cast<int64_t>(*size) * font.height / 10);
      return 1;
    }
  }
  return 0;
}

// The pointer refers into fonts_, so a later AddFont that appends can invalidate it.
PSFontEntry* PscompFonts::CurrentFont() { return current_ >= 0 && current_ < Count() ? &fonts_[current_] : nullptr; }

const PSFontEntry* PscompFonts::Font(int index) const { return index >= 0 && index < Count() ? &fonts_[index] : nullptr; }

bool PscompFonts::CurrentFontHasWidthTable() const {
  return current_ >= 0 && current_ < Count() && fonts_[current_].blocks[0] != nullptr;
}

void PscompFonts::SetGlyphPosition(int character, int block, int position) {
  PSFontEntry* font = CurrentFont();
  if (!font || character < 0 || character >= PSTAB_GLYPHS_PER_BLOCK || block < 0 || block >= PSTAB_GLYPH_BLOCKS) return;
  // Blocks are allocated on first use; once block 0 exists, CurrentFontHasWidthTable reports true,
  // even if only a position was set.
  if (!font->blocks[block]) font->blocks[block] = std::make_unique<PSGlyphBlock>();
  (*font->blocks[block])[character].position = position;
}

// Reads the last four words as opcode, operand, opcode, operand. An integer operand is taken as
// signed and a float operand by its bit pattern. The outputs are written only after both pairs
// decode.
bool PscompFonts::TwoPushes(const CPSTab& table, double* first, double* second) {
  const int n = table.GetWordCount();
  if (n < 4) return false;
  double values[2];
  for (int i = 0; i < 2; ++i) {
    const uint32_t op = table.GetWord(n - 4 + 2 * i);
    const uint32_t operand = table.GetWord(n - 3 + 2 * i);
    if (op == PsOpcode::PUSH_num) {
      values[i] = static_cast<int32_t>(operand);
    } else if (op == PsOpcode::PUSH_f) {
      float f;
      std::memcpy(&f, &operand, sizeof f);
      values[i] = f;
    } else {
      return false;
    }
  }
  *first = values[0];
  *second = values[1];
  return true;
}

uint32_t PscompFonts::SetGlyphMetricsFromPushes(const CPSTab& table, int character, int block) {
  PSFontEntry* font = CurrentFont();
  double width = 0;
  double height = 0;
  if (!font || character < 0 || character >= PSTAB_GLYPHS_PER_BLOCK || block < 0 || block >= PSTAB_GLYPH_BLOCKS ||
      !TwoPushes(table, &width, &height))
    return PSCOMP_FONT_BAD_ID;
  if (!font->blocks[block]) font->blocks[block] = std::make_unique<PSGlyphBlock>();
  (*font->blocks[block])[character].width = width;
  (*font->blocks[block])[character].height = height;
  return 0;
}

uint32_t PscompFonts::SetFontDefaultGlyphMetrics(const CPSTab& table, int position, int mode) {
  PSFontEntry* font = CurrentFont();
  if (!font) return PSCOMP_FONT_BAD_ID;
  font->default_glyph_position = position;
  font->kind = mode;
  double width = 0;
  double height = 0;
  // Unlike SetGlyphMetricsFromPushes, missing pushes are no error here: the defaults become 0 by
  // 0, and position and mode stay stored.
  if (!TwoPushes(table, &width, &height)) width = height = 0;
  font->default_width = width;
  font->default_height = height;
  return 0;
}

uint32_t PscompFonts::SetCurrentFontMatrix(const std::vector<double>& elements) {
  PSFontEntry* font = CurrentFont();
  if (!font || elements.size() < 6) return PSCOMP_FONT_MATRIX_SHORT;
  for (int i = 0; i < 6; ++i) (*font->matrix)[i] = elements[i];
  return 0;
}
