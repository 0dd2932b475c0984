// Readable forms of a byte-code table: the one-line listing of an instruction (quoted by the
// runtime error report), the dump of a whole table with its fonts, and the reader that rebuilds
// code words from such a dump. Keywords are the compiler's.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "syscheck/errorcode.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_ps_keywords/pscomp_keywords.h"

namespace {

constexpr size_t kListingTextLimit = 1000;
constexpr size_t kImportLineLimit = 300;
constexpr int kKeywordColumn = 17;

// The attribute makes the compiler check the arguments against the format. It needs this separate
// declaration, since GCC does not accept it in this position on a definition.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond kListingTextLimit characters is cut off, not reported.
std::string Format(const char* format, ...) {
  char text[kListingTextLimit + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Takes the bits as they are, without converting the number: 0x3F800000 gives 1.0.
float WordAsReal(uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

// Null for a word that is no opcode, which both listing methods use to tell keywords from plain
// data.
const char* Keyword(uint32_t word) {
  const char* keyword = nullptr;
  return pscomp_opcode_to_keyword(word, &keyword) == 1 ? keyword : nullptr;
}

}  // namespace

// Writes one instruction and leaves pos on its last word, so the caller steps on by one. For
// PUSH_num at 10 with the operand 5, pos ends at 11, and 11 is also the index printed.
void CPSTab::DisassembleInstruction(std::string& line, int& pos) const {
  const uint32_t w = GetWord(pos);
  const char* keyword = Keyword(w);
  if (!keyword) {
    line = Format("%8d 0x%8.8X ", pos, w);
    return;
  }
  std::string operand;
  switch (w) {
    case PsOpcode::PUSH_b:
      ++pos;
      operand = GetWord(pos) == 0 ? "false" : "true";
      break;
    case PsOpcode::PUSH_num:
    case PsOpcode::PUSH_i_hide:
    case PsOpcode::PROC_BBOX:
    case PsOpcode::EXIT:
    case PsOpcode::EXIT_REPEAT:
      ++pos;
      operand = Format("%d", static_cast<int32_t>(GetWord(pos)));
      break;
    case PsOpcode::PUSH_f:
      ++pos;
      operand = Format("%f", static_cast<double>(WordAsReal(GetWord(pos))));
      break;
    case PsOpcode::PUSH_s:
    case PsOpcode::PROC_NAME:
      ++pos;
      operand = GetReferencedTextChecked(pos);
      break;
    case PsOpcode::PUSH_v:
    case PsOpcode::PUSH_VarIndex: {
      ++pos;
      const CPSVars* vars = GetVars();
      // Without a variable table, or for an index without a name, the operand stays empty and the
      // keyword is listed alone.
      const char* name = vars ? vars->GetName(static_cast<int>(GetWord(pos))) : nullptr;
      operand = name ? name : "";
      break;
    }
    default:
      break;
  }
  // An empty string operand also ends here and is listed without brackets.
  if (operand.empty()) {
    line = Format("%10d %s", pos, keyword);
    return;
  }
  // Fills the keyword up to column 17, so a keyword of four letters gets 13 blanks. The lower
  // bound matters because printf reads a negative width as left alignment and would still pad.
  const int pad = std::max(0, kKeywordColumn - static_cast<int>(std::strlen(keyword)));
  line = Format("%10d %s%*s(%s)", pos, keyword, pad, "", operand.substr(0, kListingTextLimit).c_str());
}

errorcode_t CPSTab::DumpTable(const char* path) const {
  std::ofstream out(path ? path : "", std::ios::binary);
  // A file that cannot be opened is not an error for the caller: the result is 0 and nothing is
  // written.
  if (!out) return 0;
  // No table carries the reference columns; the dump is the plain one.
  out << "    idx bytecode   cmd/data\r\n===========================\r\n";
  bool real = false;
  for (int i = 0; i < count_; ++i) {
    const uint32_t w = code_[i];
    if (const char* keyword = Keyword(w)) {
      out << Format("%7d ---------- %s", i, keyword);
      // Remembered for the data that follows: after PUSH_f it is printed as a real, after any
      // other keyword as an integer.
      real = w == PsOpcode::PUSH_f;
    } else if (real) {
      out << Format("%7d 0x%8.8X %f", i, w, static_cast<double>(WordAsReal(w)));
    } else {
      out << Format("%7d 0x%8.8X %d", i, w, static_cast<int32_t>(w));
    }
    out << "\r\n";
  }
  if (fonts_.empty()) return 0;
  out << "\r\nfont definitions:\r\n";
  for (const PSFontEntry& font : fonts_) {
    // The precisions bound how much of name and version is read, so fields filled to 16 and 8
    // characters need no terminator.
    out << Format("font '%.16s', version '%.8s'", font.name, font.version) << "\r\n";
    if (!font.compiled) {
      out << "\tnot compiled\r\n";
      continue;
    }
    // Read only after the compiled test, so a font marked compiled must have its matrix.
    const std::array<double, 6>& m = *font.matrix;
    out << Format("\tFontMatrix [%0.2f %0.2f %0.2f %0.2f %0.2f %0.2f]", m[0], m[1], m[2], m[3], m[4], m[5]) << "\r\n";
    for (int b = 0; b < PSTAB_GLYPH_BLOCKS; ++b) {
      if (!font.blocks[b]) continue;
      const PSGlyphBlock& block = *font.blocks[b];
      std::string defined;
      std::vector<std::string> first;
      for (int c = 0; c < PSTAB_GLYPHS_PER_BLOCK; ++c) {
        // A glyph counts as defined when its position is not the font's default one. The page line
        // shows a 1 or 0 for each code, and the first five defined glyphs are listed below it.
        const bool own = block[c].position != font.default_glyph_position;
        defined += own ? '1' : '0';
        if (own && first.size() < 5) first.push_back(Format("\t\tGlyph C%d: idx %d", c, block[c].position));
      }
      out << Format("\tpage %d: defined glyph: ", b) << defined << "\r\n";
      for (const std::string& glyph : first) out << glyph << "\r\n";
      out << "\t\t      :\r\n";
    }
  }
  return 0;
}

// Appends to the table as it reads. When a line is rejected, the words from the lines before it
// stay in the table, so the caller must not use the table after an error.
errorcode_t CPSTab::ImportListing(const char* path) {
  std::ifstream in(path ? path : "", std::ios::binary);
  if (!in) return 0;
  std::string line;
  // Skips the two heading lines that DumpTable writes.
  for (int k = 0; k < 2; ++k) std::getline(in, line);
  while (std::getline(in, line)) {
    if (line.size() > kImportLineLimit) line.resize(kImportLineLimit);
    std::vector<std::string> tokens;
    size_t pos = line.find_first_not_of(" \r\n\t\f");
    while (pos != std::string::npos) {
      const size_t end = line.find_first_of(" \r\n\t\f", pos);
      tokens.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
      pos = end == std::string::npos ? end : line.find_first_not_of(" \r\n\t\f", end);
    }
    // The first blank line ends the import successfully. DumpTable puts one before its font
    // definitions, so these are not read as code. The carriage return is a delimiter, so a line
    // holding only that counts as blank.
    if (tokens.empty()) return 0;
    if (tokens.size() < 7) return kErrListingLine;
    // A keyword the compiler does not know would put a word into the code that no handler has.
    const int32_t opcode = pscomp_keyword_to_opcode(tokens[2].c_str());
    if (opcode < 0) return kErrListingLine;
    InsertWords(count_, static_cast<uint32_t>(opcode));
  }
  return in.bad() ? kErrListingLine : 0;
}
