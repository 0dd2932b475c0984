#pragma once
// The compiler's vocabulary: operator keywords with their compile actions, special comments,
// definition words and the names of the codes the compiler generates itself.
#include <cstddef>
#include <cstdint>

// What the front end does when it meets an operator keyword.
enum class PsCompileAction : uint8_t {
  Emit,          // append the opcode
  Array,         // variable index, then the opcode (inside a variable definition only)
  Def,           // end of a variable or by-name definition
  Store,         // the same, storing
  Exch,          // EXCH, or EXCH_DUMMY inside a variable definition
  True,          // push Boolean 1
  False,         // push Boolean 0
  Exit,          // EXIT with an operand patched when the loop closes
  Reject,        // valid only directly after a closing brace
  NoCode,        // accepted, nothing emitted
  Cvn,           // turns a preceding cvx into a by-name reference
  CvnGlodemand,  // the same for a global defined on demand
  Run,           // library include
  SelectFont,    // font selection with its fix-up
  SetCharWidth,  // glyph metrics inside a font definition, else nothing
};

struct PsOperatorEntry {
  const char* keyword;
  uint32_t opcode;
  const char* mnemonic;  // null where the listing has no name for the opcode
  PsCompileAction action;
};

struct PsKeywordEntry {
  const char* keyword;
  uint32_t opcode;
  const char* mnemonic;
};

struct PsKeywordTables {
  const PsOperatorEntry* operators;
  std::size_t operator_count;
  const PsOperatorEntry* special_comments;
  std::size_t special_comment_count;
  const PsKeywordEntry* definition_words;
  std::size_t definition_word_count;
  const PsKeywordEntry* internal_codes;
  std::size_t internal_code_count;
};

const PsKeywordTables& pscomp_keyword_tables();

// Exact, case-sensitive; internal codes first, then definition words, then operators;
// -1 when no table has the keyword (special comments are not searched).
int32_t pscomp_keyword_to_opcode(const char* keyword);
// Operators first, then internal codes, special comments and definition words; 1 with the
// first matching keyword in *keyword, 0 when none matches or keyword is null.
int pscomp_opcode_to_keyword(uint32_t opcode, const char** keyword);
// The listing name of an opcode, or null when the vocabulary has none.
const char* pscomp_opcode_mnemonic(uint32_t opcode);
