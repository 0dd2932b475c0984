#pragma once
// The fonts that a compilation defines ("%?fontfile" libraries with their glyph procedures)
// and selects by name. The compiler keeps them beside its byte-code table; ids follow the
// table's font-id layout: index | style << 6 | weight << 9.
#include <cstdint>
#include <vector>

#include "PSTab.h"

constexpr uint32_t PSCOMP_FONT_VERSION_CLASH = 0x4700003c;
constexpr uint32_t PSCOMP_FONT_MATRIX_SHORT = 0x47000096;
constexpr uint32_t PSCOMP_FONT_BAD_ID = 0x47000023;
constexpr int PSCOMP_MAX_FONTS = 64;

class PscompFonts {
 public:
  // Adds a font, or makes an existing one current (an error when its version differs).
  uint32_t AddFont(const char* name, const char* version, int type, int compiled);
  int FindFont(const char* name) const;
  // Id of a full font name such as "Arial_Bold_Italic"; -1 when unknown and not added.
  int GetOrAddFontId(const char* fullName, bool add);
  static int GetFontId(int index, int style, int weight);
  // The four legacy bitmap fonts scale their size by their nominal height / 10.
  static int ScaleLegacyFontSize(const char* name, int* size);

  bool CurrentFontHasWidthTable() const;
  void SetGlyphPosition(int character, int block, int position);
  // The two numeric pushes that end the code become a glyph's width and height.
  uint32_t SetGlyphMetricsFromPushes(const CPSTab& table, int character, int block);
  uint32_t SetFontDefaultGlyphMetrics(const CPSTab& table, int position, int mode);
  uint32_t SetCurrentFontMatrix(const std::vector<double>& elements);

  int Count() const { return static_cast<int>(fonts_.size()); }
  const PSFontEntry* Font(int index) const;
  int Current() const { return current_; }

 private:
  PSFontEntry* CurrentFont();
  static bool TwoPushes(const CPSTab& table, double* first, double* second);

  std::vector<PSFontEntry> fonts_;
  int current_ = -1;
};
