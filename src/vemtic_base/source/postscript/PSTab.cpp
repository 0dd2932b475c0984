/*
 * Keeps a compiled PostScript table: a growable array of 32-bit code words with the texts, pages,
 * variables, fonts and header fields that belong to it. Insertions go through InsertSpace, which
 * keeps count_ below capacity_ and capacity_ within storage_, the memory really held. Inserting or
 * removing words does not touch the jump distances stored in the code, so the blocks around an
 * edit need the separate UpdateJumpSize methods. Copying duplicates everything a table owns, and
 * Differs decides whether two tables have the same content.
 */
#include "vemtic_engine/PSTab.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_engine/ps_runtime_host.h"

namespace {

// Cuts text to size - 1 bytes and ends it with a zero byte; null counts as empty text. A field of
// 8 bytes turns "12.34.567" into "12.34.5".
void CopyField(char* field, std::size_t size, const char* text) {
  if (!text) text = "";
  std::size_t n = strnlen(text, size - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// Font sizes and metrics are compared at the precision the engine draws with.
bool SameMetric(double a, double b) { return static_cast<float>(a) == static_cast<float>(b); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Font entries

PSFontEntry::PSFontEntry(const PSFontEntry& other) { *this = other; }

PSFontEntry& PSFontEntry::operator=(const PSFontEntry& other) {
  if (this == &other) return *this;
  std::memcpy(name, other.name, sizeof name);
  std::memcpy(version, other.version, sizeof version);
  type = other.type;
  nominal_size = other.nominal_size;
  compiled = other.compiled;
  kind = other.kind;
  flags = other.flags;
  for (int b = 0; b < PSTAB_GLYPH_BLOCKS; ++b) {
    // Glyph blocks have a single owner, so each one present is duplicated; an absent block also
    // clears the one held here before.
    blocks[b] = other.blocks[b] ? std::make_unique<PSGlyphBlock>(*other.blocks[b]) : nullptr;
  }
  default_glyph_position = other.default_glyph_position;
  default_width = other.default_width;
  default_height = other.default_height;
  // A copied entry gets a matrix even if the source has none, in which case it holds six zeros.
  // Differs relies on a matrix being there.
  matrix = std::make_unique<std::array<double, 6>>(other.matrix ? *other.matrix : std::array<double, 6>{});
  return *this;
}

int PSFontEntry::BlockCount() const {
  int n = 0;
  for (const auto& block : blocks) n += block ? 1 : 0;
  return n;
}

PSFontEntry PSFontEntry::CopyWithoutGlyphs() const {
  PSFontEntry copy;
  std::memcpy(copy.name, name, sizeof name);
  std::memcpy(copy.version, version, sizeof version);
  copy.type = type;
  copy.nominal_size = nominal_size;
  copy.compiled = compiled;
  copy.kind = kind;
  copy.flags = flags;
  copy.default_glyph_position = default_glyph_position;
  copy.default_width = default_width;
  copy.default_height = default_height;
  // Writes through copy.matrix, so a default-constructed entry has to own a matrix already.
  if (matrix) *copy.matrix = *matrix;
  return copy;
}

// ---------------------------------------------------------------------------------------------
// Construction and copying

CPSTab::CPSTab(int capacity) : vars_(std::make_unique<CPSVars>()) {
  ReserveCvxBlock(PSTAB_MAX_PAGES);
  // With a capacity of 0 no code memory is taken yet; the first InsertSpace allocates it.
  if (capacity > 0) Reallocate(capacity);
}

CPSTab::CPSTab(const CPSTab& other) : vars_(std::make_unique<CPSVars>()) { CopyFrom(other); }

CPSTab& CPSTab::operator=(const CPSTab& other) {
  // The self check is needed because CopyFrom frees the code before it reads the other table's
  // words.
  if (this != &other) CopyFrom(other);
  return *this;
}

CPSTab::~CPSTab() { std::free(code_); }

void CPSTab::CopyFrom(const CPSTab& other) {
  std::memcpy(table_name_, other.table_name_, sizeof table_name_);
  std::memcpy(table_info_, other.table_info_, sizeof table_info_);
  std::memcpy(project_name_, other.project_name_, sizeof project_name_);
  std::memcpy(project_info_, other.project_info_, sizeof project_info_);
  stop_word_ = other.stop_word_;
  FreeCode();
  // FreeCode has set count_ to 0, so Reallocate fills the whole capacity with NOPERATION and the
  // used words are then copied over the front. If memory runs out, the code stays empty while the
  // other fields are still copied.
  if (other.capacity_ > 0 && Reallocate(other.capacity_) == 0) {
    if (other.count_ > 0) std::memcpy(code_, other.code_, sizeof(uint32_t) * static_cast<std::size_t>(other.count_));
    count_ = other.count_;
  }
  procedures_ = other.procedures_;
  magic_ = other.magic_;
  source_crc_ = other.source_crc_;
  change_counter_ = other.change_counter_;
  std::memcpy(bbox_, other.bbox_, sizeof bbox_);
  source_time_ = other.source_time_;
  std::memcpy(project_version_, other.project_version_, sizeof project_version_);
  std::memcpy(second_version_, other.second_version_, sizeof second_version_);
  std::memcpy(compiler_version_, other.compiler_version_, sizeof compiler_version_);
  std::memcpy(compiler_major_minor_, other.compiler_major_minor_, sizeof compiler_major_minor_);
  texts_ = other.texts_;
  position_ = other.position_;
  scaling_mode_ = other.scaling_mode_;
  current_font_ = other.current_font_;
  requested_font_size_ = other.requested_font_size_;
  font_scale_ = other.font_scale_;
  std::memcpy(pages_, other.pages_, sizeof pages_);
  page_count_ = other.page_count_;
  cvx_ = other.cvx_;
  // Copying a vector brings its elements but need not bring its spare capacity, so the room is
  // reserved again.
  ReserveCvxBlock(other.cvx_.capacity());
  fonts_ = other.fonts_;
  vars_ = std::make_unique<CPSVars>(*other.vars_);
  reserved_word_ = other.reserved_word_;
  loaded_from_snapshot_ = other.loaded_from_snapshot_;
}

void CPSTab::CopyFontsFrom(const CPSTab& other) {
  // The list is emptied before other is read, so other must be a different table.
  fonts_.clear();
  fonts_.reserve(other.fonts_.size());
  for (const PSFontEntry& font : other.fonts_) fonts_.push_back(font.CopyWithoutGlyphs());
}

void CPSTab::Clear() {
  FreeCode();
  cvx_.clear();
  cvx_.shrink_to_fit();
  texts_.clear();
  // Replaced by a fresh object rather than dropped, since CopyFrom and Differs dereference vars_
  // without a test. The header fields and pages survive Clear.
  vars_ = std::make_unique<CPSVars>();
  fonts_.clear();
}

// Returns 1 at the first difference found, else 0. Capacity, procedures, cvx blocks, project name
// and info, scaling mode and glyph blocks are not compared. The change counter is, so equal words
// reached through different edits can still count as different.
int CPSTab::Differs(const CPSTab& other) const {
  if (this == &other) return 0;
  if (count_ != other.count_) return 1;
  if (count_ > 0 && std::memcmp(code_, other.code_, sizeof(uint32_t) * static_cast<std::size_t>(count_)) != 0) return 1;
  if (vars_->Differs(*other.vars_)) return 1;
  if (texts_.size() != other.texts_.size()) return 1;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    if (texts_[i].text != other.texts_[i].text || texts_[i].position != other.texts_[i].position) {
      return 1;
    }
  }
  if (std::strcmp(table_name_, other.table_name_) != 0 || std::strcmp(table_info_, other.table_info_) != 0) return 1;
  if (std::memcmp(bbox_, other.bbox_, sizeof bbox_) != 0) return 1;
  if (position_ != other.position_ || source_crc_ != other.source_crc_ ||
      change_counter_ != other.change_counter_ || source_time_ != other.source_time_) {
    return 1;
  }
  if (std::strcmp(project_version_, other.project_version_) != 0 ||
      std::strcmp(second_version_, other.second_version_) != 0 ||
      std::strcmp(compiler_version_, other.compiler_version_) != 0 ||
      std::strcmp(compiler_major_minor_, other.compiler_major_minor_) != 0) {
    return 1;
  }
  if (stop_word_ != other.stop_word_ || current_font_ != other.current_font_ ||
      !SameMetric(requested_font_size_, other.requested_font_size_) || !SameMetric(font_scale_, other.font_scale_)) {
    return 1;
  }
  if (fonts_.size() != other.fonts_.size()) return 1;
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    const PSFontEntry& a = fonts_[i];
    const PSFontEntry& b = other.fonts_[i];
    if (std::strcmp(a.name, b.name) != 0 || std::strcmp(a.version, b.version) != 0 || a.type != b.type ||
        a.compiled != b.compiled || a.kind != b.kind || a.flags != b.flags ||
        a.default_glyph_position != b.default_glyph_position || !SameMetric(a.nominal_size, b.nominal_size) ||
        !SameMetric(a.default_width, b.default_width) || !SameMetric(a.default_height, b.default_height) ||
        *a.matrix != *b.matrix) {
      return 1;
    }
  }
  if (page_count_ != other.page_count_) return 1;
  // Only the first page_count_ entries are in use; what lies behind them must not make tables
  // differ.
  for (int i = 0; i < page_count_; ++i) {
    if (pages_[i].name_index != other.pages_[i].name_index || pages_[i].position != other.pages_[i].position) return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Code array

errorcode_t CPSTab::Reallocate(int64_t capacity, bool fill, int64_t room) {
  // Room beyond the capacity is only asked for; without it the exact capacity still serves.
  int64_t words = capacity;
  // A failed realloc leaves the old block intact, so after a refused larger request code_ can
  // still be passed to the exact one. A capacity above INT_MAX skips both attempts and ends as out
  // of memory.
  void* grown = nullptr;
  if (room > capacity && room <= INT_MAX) {
    grown = std::realloc(code_, sizeof(uint32_t) * static_cast<std::size_t>(room));
    if (grown) words = room;
  }
  if (!grown && capacity <= INT_MAX) grown = std::realloc(code_, sizeof(uint32_t) * static_cast<std::size_t>(capacity));
  if (!grown) {
    msg_put_info(PS_ERR_OUT_OF_MEMORY, PS_PRIO_ERROR, 0,
                 static_cast<uint32_t>(sizeof(uint32_t) * static_cast<uint64_t>(capacity)), 0);
    // On failure the old words are given up as well and the table is left empty but consistent, so
    // callers must stop on the error and not index code_.
    std::free(code_);
    code_ = nullptr;
    count_ = 0;
    capacity_ = 0;
    storage_ = 0;
    return PS_ERR_OUT_OF_MEMORY;
  }
  code_ = static_cast<uint32_t*>(grown);
  if (fill) {
    // Fills only up to capacity. Words between capacity_ and storage_ stay unset until InsertSpace
    // takes them into use.
    for (int64_t i = count_; i < capacity; ++i) code_[i] = PsOpcode::NOPERATION;
  }
  capacity_ = static_cast<int>(capacity);
  storage_ = static_cast<int>(words);
  return 0;
}

errorcode_t CPSTab::AllocateExact(int words) {
  // Freeing first avoids copying old words that would be overwritten anyway. count_ stays 0
  // afterwards, so GetWord answers 0 for each position right after this call.
  FreeCode();
  if (words <= 0) return 0;
  return Reallocate(words, false);  // the caller writes every word
}

// Answers 0 outside the code, which a caller cannot tell from a stored 0.
uint32_t CPSTab::GetWord(int pos) const { return pos >= 0 && pos < count_ ? code_[pos] : 0; }

uint32_t CPSTab::GetLastWord() const { return count_ > 0 ? code_[count_ - 1] : 0; }

errorcode_t CPSTab::SetWord(int pos, uint32_t w) {
  if (pos >= 0 && pos < count_) code_[pos] = w;
  ++change_counter_;
  return 0;
}

errorcode_t CPSTab::SetWordPair(int pos, uint32_t a, uint32_t b) {
  // Both words must fit: with 5 words, position 3 is the last one accepted, and position 4 writes
  // neither.
  if (pos >= 0 && pos < count_ - 1) {
    code_[pos] = a;
    code_[pos + 1] = b;
  }
  ++change_counter_;
  return 0;
}

errorcode_t CPSTab::AppendWord(uint32_t w) {
  if (count_ < 0) return PS_ERR_CORRUPT_TABLE;
  return InsertWordAt(count_, w);
}

errorcode_t CPSTab::AppendWordPair(uint32_t op, uint32_t operand) {
  if (count_ < 0) return PS_ERR_CORRUPT_TABLE;
  return InsertWordPairAt(count_, op, operand);
}

errorcode_t CPSTab::InsertWordAt(int pos, uint32_t w) {
  errorcode_t rc = InsertSpace(pos, 1);
  if (rc != 0) return rc;
  code_[pos] = w;
  ++change_counter_;
  return 0;
}

errorcode_t CPSTab::InsertWordPairAt(int pos, uint32_t a, uint32_t b) {
  errorcode_t rc = InsertSpace(pos, 2);
  if (rc != 0) return rc;
  code_[pos] = a;
  code_[pos + 1] = b;
  // InsertSpace has already counted two, so a pair adds three to the change counter, while
  // InsertWords with two words adds two. Differs sees this, so switching between the two paths
  // alters its answer.
  ++change_counter_;
  return 0;
}

errorcode_t CPSTab::InsertSpace(int pos, int n) {
  // Checks against INT_MAX - count_ because adding first could overflow. A negative count_ is
  // caught earlier, as no pos can then pass the first two tests.
  if (pos > count_ || pos < 0 || n < 0 || n > INT_MAX - count_) return PS_ERR_CORRUPT_TABLE;
  const int oldCount = count_;
  const int newCount = oldCount + n;
  // Grows already when the count would equal the capacity, so at least one spare word follows the
  // code.
  if (newCount >= capacity_) {
    // Rounds down to a full step and adds one step. If the step were 100, a new count of 250 would
    // give 300, and 300 would give 400.
    const int64_t capacity = static_cast<int64_t>(newCount) / PSTAB_DEFAULT_CAPACITY * PSTAB_DEFAULT_CAPACITY +
                             PSTAB_DEFAULT_CAPACITY;
    if (capacity <= storage_) {
      // Room left by an earlier growth: the words of the new steps start as NOPERATION.
      for (int64_t i = capacity_; i < capacity; ++i) code_[i] = PsOpcode::NOPERATION;
      capacity_ = static_cast<int>(capacity);
    } else {
      // The capacity grows in fixed steps; the memory under it doubles, so that a large table
      // is not copied again for every step.
      errorcode_t rc = Reallocate(capacity, true, 2 * static_cast<int64_t>(storage_));
      if (rc != 0) return rc;
    }
  }
  count_ = newCount;
  if (n > 0) {
    // Runs after any reallocation, so code_ is the current block. The tail moves before the gap is
    // filled, otherwise its first words would be lost.
    std::memmove(code_ + pos + n, code_ + pos, sizeof(uint32_t) * static_cast<std::size_t>(oldCount - pos));
    for (int i = pos; i < pos + n; ++i) code_[i] = PsOpcode::NOPERATION;
  }
  // The counter has 16 bits and wraps round past 65535.
  change_counter_ = static_cast<uint16_t>(change_counter_ + n);
  return 0;
}

// Only enlarges storage_ and the room for texts; capacity_ and count_ stay as they are, and
// InsertSpace later takes the room step by step. With a storage of 1000, asking for 1200 words
// reserves 2000 and asking for 5000 reserves 5000. If memory is refused, the table stays as it
// was.
void CPSTab::ReserveFor(int64_t words, std::size_t texts) {
  if (words > storage_ && words <= INT_MAX) {
    // Twice the memory at least, as InsertSpace grows it: one estimate after another does not
    // move the words each time.
    const int64_t room = std::min<int64_t>(INT_MAX, std::max<int64_t>(words, 2 * static_cast<int64_t>(storage_)));
    if (void* grown = std::realloc(code_, sizeof(uint32_t) * static_cast<std::size_t>(room))) {
      code_ = static_cast<uint32_t*>(grown);
      storage_ = static_cast<int>(room);
    }
  }
  if (texts > texts_.capacity()) {
    try {
      texts_.reserve(std::max(texts, 2 * texts_.capacity()));
    } catch (const std::exception&) {
      // Only asked for: the texts are added one by one as before.
    }
  }
}

errorcode_t CPSTab::Grow(int n) {
  if (n < 0) return PS_ERR_CORRUPT_TABLE;
  return InsertSpace(count_, n);
}

// Grows at the end first, then shifts the tail and writes the words. With 5 words, pos 2 and k 3,
// the count becomes 8, words 2 to 4 move to 5 to 7, and the new words land in 2 to 4. words must
// not point into code_, because growing may move that block.
errorcode_t CPSTab::InsertWordList(int pos, const uint32_t* words, int k) {
  const int oldCount = count_;
  errorcode_t rc = Grow(k);
  if (rc != 0) return rc;
  if (pos < 0 || pos >= count_) return 0;
  std::memmove(code_ + pos + k, code_ + pos, sizeof(uint32_t) * static_cast<std::size_t>(oldCount - pos));
  for (int i = 0; i < k; ++i) code_[pos + i] = words[i];
  return 0;
}

errorcode_t CPSTab::InsertWords(int pos, uint32_t w1) {
  const uint32_t w[] = {w1};
  return InsertWordList(pos, w, 1);
}
errorcode_t CPSTab::InsertWords(int pos, uint32_t w1, uint32_t w2) {
  const uint32_t w[] = {w1, w2};
  return InsertWordList(pos, w, 2);
}
errorcode_t CPSTab::InsertWords(int pos, uint32_t w1, uint32_t w2, uint32_t w3) {
  const uint32_t w[] = {w1, w2, w3};
  return InsertWordList(pos, w, 3);
}
errorcode_t CPSTab::InsertWords(int pos, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
  const uint32_t w[] = {w1, w2, w3, w4};
  return InsertWordList(pos, w, 4);
}

namespace {
template <std::size_t K>
errorcode_t AppendEach(CPSTab& table, const uint32_t (&words)[K]) {
  for (uint32_t w : words) {
    // The word count is read again for each word, so every word lands behind the one before it;
    // the first error ends the run.
    errorcode_t rc = table.InsertWords(table.GetWordCount(), w);
    if (rc != 0) return rc;
  }
  return 0;
}
}  // namespace

errorcode_t CPSTab::AppendWords(uint32_t w1, uint32_t w2) {
  const uint32_t w[] = {w1, w2};
  return AppendEach(*this, w);
}
errorcode_t CPSTab::AppendWords(uint32_t w1, uint32_t w2, uint32_t w3) {
  const uint32_t w[] = {w1, w2, w3};
  return AppendEach(*this, w);
}
errorcode_t CPSTab::AppendWords(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
  const uint32_t w[] = {w1, w2, w3, w4};
  return AppendEach(*this, w);
}
errorcode_t CPSTab::AppendWords(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5) {
  const uint32_t w[] = {w1, w2, w3, w4, w5};
  return AppendEach(*this, w);
}
errorcode_t CPSTab::AppendWords(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5, uint32_t w6) {
  const uint32_t w[] = {w1, w2, w3, w4, w5, w6};
  return AppendEach(*this, w);
}

void CPSTab::RemoveLastWord() {
  if (count_ <= 0) return;
  --count_;
  // The freed slot goes back to NOPERATION, the value spare words get when the table grows.
  code_[count_] = PsOpcode::NOPERATION;
}

void CPSTab::RemoveWordAt(int pos) {
  // A position outside the code names no word: nothing is dropped.
  if (pos < 0 || pos >= count_) return;
  // With 5 words and pos 1, words 2 to 4 move to 1 to 3 and slot 4 becomes spare.
  std::memmove(code_ + pos, code_ + pos + 1, sizeof(uint32_t) * static_cast<std::size_t>(count_ - pos - 1));
  --count_;
  code_[count_] = PsOpcode::NOPERATION;
}

errorcode_t CPSTab::ResetCode() {
  // Drops the words along with the table name and info, then starts again with one step of
  // capacity. Texts, fonts and variables are kept.
  FreeCode();
  table_name_[0] = '\0';
  table_info_[0] = '\0';
  return Reallocate(PSTAB_DEFAULT_CAPACITY);
}

void CPSTab::FreeCode() {
  std::free(code_);
  code_ = nullptr;
  count_ = 0;
  capacity_ = 0;
  storage_ = 0;
}

// Takes positions noted before an edit and moves those behind pivot by shift before writing. With
// pivot 10 and shift 2, position 10 stays and 12 becomes 14. The sum is made in 64 bits, so it
// cannot overflow, and targets outside the code are skipped.
void CPSTab::SetWordsAtPositions(const std::vector<int>& positions, int pivot, int shift, uint32_t w) {
  for (int p : positions) {
    const int64_t target = p > pivot ? static_cast<int64_t>(p) + shift : p;
    if (target >= 0 && target < count_) code_[target] = w;
  }
}

// ---------------------------------------------------------------------------------------------
// Jump fix-ups

void CPSTab::UpdateJumpSizeOfEnclosingIfBlocks(int pos, int delta) {
  if (delta == 0) return;
  // Walks back from pos to the start of the procedure. nesting counts blocks that closed before
  // pos and so do not enclose it; elses counts enclosing blocks in which pos lies in the ELSE
  // part. Only words below pos are read, and an insertion at pos does not move those.
  int nesting = 0;
  int elses = 0;
  for (int i = (pos - 1 < count_ ? pos - 1 : count_ - 1); i >= 2; --i) {
    const uint32_t w = code_[i];
    if (w == PsOpcode::RETURN || w == PsOpcode::PROC_BEGIN) break;
    if (w == PsOpcode::END_IF || w == PsOpcode::END_IFELSE) {
      ++nesting;
    } else if (w == PsOpcode::ELSE_BEGIN) {
      if (nesting == 0) {
        ++elses;
        // The jump size stands just before its opcode. Adding delta as unsigned also works for a
        // negative one, since the sum wraps: 7 with delta -1 gives 6.
        code_[i - 1] += static_cast<uint32_t>(delta);
      }
    } else if (w == PsOpcode::IF) {
      if (nesting > 0) {
        --nesting;
      } else if (elses == 0) {
        code_[i - 1] += static_cast<uint32_t>(delta);
      } else {
        // pos lies in this block's ELSE part, whose own jump has been corrected already. The jump
        // at IF covers only the part before it and keeps its size.
        --elses;
      }
    }
  }
}

// Walks forward from pos to the end of the procedure and hands every block-closing opcode
// whose block starts at or before pos to fix (with its index and start).
template <typename Fix>
void CPSTab::ForEachEnclosingBlockEnd(int pos, uint32_t closing, Fix fix) {
  if (pos < 0 || pos >= count_) return;
  for (int i = pos; i < count_; ++i) {
    const uint32_t w = code_[i];
    if (w == PsOpcode::RETURN || w == PsOpcode::PROC_BEGIN) break;
    if (w != closing || i < 1) continue;
    // The word before a closing opcode holds the distance back to the block's start. A closing
    // opcode at 20 with distance 8 starts at 12, so it encloses pos 15 but not pos 10.
    const int64_t start = static_cast<int64_t>(i) - static_cast<int32_t>(code_[i - 1]);
    if (start <= pos) fix(i, start);
  }
}

void CPSTab::AddToJumpsBetween(int64_t from, int64_t to, uint32_t jump, uint32_t delta) {
  for (int64_t j = from < 0 ? 0 : from; j < to; ++j) {
    // An exit carries its distance in the word after it, hence the check that this word exists.
    if (code_[j] == jump && j + 1 < count_) code_[j + 1] += delta;
  }
}

// Has to run after the words were inserted. A loop from 10 to 20 that gained 2 words closes at 22
// but still stores 10, which gives start 12; taking off delta finds the true start 10, and the
// stored distance becomes 12. delta must be a count of added words: a negative number turned
// unsigned would throw the start far off.
void CPSTab::UpdateJumpSizeOfEnclosingLoopBlocks(int pos, uint32_t delta) {
  if (delta == 0) return;
  ForEachEnclosingBlockEnd(pos, PsOpcode::LOOP, [&](int i, int64_t start) {
    code_[i - 1] += delta;
    // The range ends at pos, since an exit behind the added words does not jump over them.
    AddToJumpsBetween(start - static_cast<int64_t>(delta) + 1, i < pos ? i : pos, PsOpcode::EXIT, delta);
  });
}

void CPSTab::UpdateJumpSizeOfEnclosingRepeatBlocks(int32_t pos, uint32_t delta) {
  if (delta == 0) return;
  ForEachEnclosingBlockEnd(pos, PsOpcode::REPEAT, [&](int i, int64_t start) {
    code_[i - 1] += delta;
    const int64_t newStart = start - static_cast<int64_t>(delta);
    // newStart must be at least 1 because the word before it is written below. This also stops a
    // call made before the words were moved, if no REPEAT_BEGIN stands at the computed place.
    if (newStart < 1 || newStart >= count_ || code_[newStart] != PsOpcode::REPEAT_BEGIN) {
      // The compiler's blocks are broken: nothing sensible can be emitted from here on.
      std::fprintf(stderr, "internal error: psTab[newRepeatStartAddress] == REPEAT_BEGIN\n");
      std::abort();
    }
    // A repeat block stores its size twice, before REPEAT and before REPEAT_BEGIN, and both must
    // stay equal.
    code_[newStart - 1] = code_[i - 1];
    AddToJumpsBetween(newStart + 1, i < pos ? i : pos, PsOpcode::EXIT_REPEAT, delta);
  });
}

int CPSTab::ContainsOpcode(int from, int to, uint32_t op) const {
  // Searches from up to but not including to. An empty range, or one that reaches past the code,
  // answers 0 as a whole, even if its front part holds op.
  if (from < 0 || from >= to || to > count_) return 0;
  for (int i = from; i < to; ++i) {
    if (code_[i] == op) return 1;
  }
  return 0;
}

void CPSTab::ShiftTextPositions(const std::vector<std::string>& names, int delta) {
  for (PSTextEntry& entry : texts_) {
    for (const std::string& name : names) {
      if (name == entry.text) {
        entry.position += delta;
        // Leaving at the first match keeps an entry from being shifted twice when a name is listed
        // more than once.
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Header fields

int CPSTab::GetEffectiveScalingMode() const {
  const int mode = scaling_mode_;
  const PsRuntimeHost* host = PsRuntimeHost::GetRegistered();
  // Without a registered host the stored mode is returned as it is.
  if (!host) return mode;
  const bool records = host->HasProjectRecords();
  const bool home = host->GetCurrentProjectName() == "HOME";
  switch (mode) {
    case PSTAB_SCALING_UNSET:
      // An unset mode follows the parent only outside the HOME project and when project records
      // exist; otherwise it becomes proportional fit.
      return !home && records ? PSTAB_SCALING_PARENT : PSTAB_SCALING_PROPORTIONAL_FIT;
    case PSTAB_SCALING_PARENT:
      // Without records this answers unset, and that result is not resolved any further.
      if (!records) return PSTAB_SCALING_UNSET;
      return !home ? PSTAB_SCALING_PARENT : PSTAB_SCALING_PROPORTIONAL_FIT;
    default:
      return mode;
  }
}

void CPSTab::SetProjectVersion(const char* version) { CopyField(project_version_, sizeof project_version_, version); }
void CPSTab::SetProjectName(const char* name) { CopyField(project_name_, sizeof project_name_, name); }
void CPSTab::SetProjectInfo(const char* info) { CopyField(project_info_, sizeof project_info_, info); }
void CPSTab::SetTableName(const char* name) { CopyField(table_name_, sizeof table_name_, name); }
void CPSTab::SetTableInfo(const char* info) { CopyField(table_info_, sizeof table_info_, info); }
void CPSTab::SetSecondVersion(const char* version) { CopyField(second_version_, sizeof second_version_, version); }

void CPSTab::SetCompilerVersion(const char* version) {
  CopyField(compiler_version_, sizeof compiler_version_, version);
  char majorMinor[8];
  // The short copy is cut at its second dot, leaving major and minor: "12.34.567" is first
  // shortened to "12.34.5" and then to "12.34". With fewer than two dots it stays as copied.
  CopyField(majorMinor, sizeof majorMinor, version);
  const char* firstDot = std::strchr(majorMinor, '.');
  if (firstDot) {
    char* secondDot = std::strchr(const_cast<char*>(firstDot) + 1, '.');
    if (secondDot) *secondDot = '\0';
  }
  std::memcpy(compiler_major_minor_, majorMinor, sizeof majorMinor);
}

bool CPSTab::IsCompilerVersion(const char* text) const {
  if (magic_ != PSTAB_MAGIC || !text) return false;
  // Compares only as many characters as the stored major and minor have, so a stored "12.34"
  // accepts "12.34.567". A table without the right magic matches nothing.
  return std::strncmp(text, compiler_major_minor_, std::strlen(compiler_major_minor_)) == 0;
}

void CPSTab::SetBoundingBox(int32_t llx, int32_t lly, int32_t urx, int32_t ury) {
  bbox_[0] = llx;
  bbox_[1] = lly;
  bbox_[2] = urx;
  bbox_[3] = ury;
}

// Returns null for an index outside the list. The pointer leads into fonts_, so it must not be
// kept across a call that refills or clears the fonts.
const PSFontEntry* CPSTab::GetFont(int index) const {
  return index >= 0 && index < GetFontCount() ? &fonts_[index] : nullptr;
}

PSFontEntry* CPSTab::GetFont(int index) { return index >= 0 && index < GetFontCount() ? &fonts_[index] : nullptr; }
