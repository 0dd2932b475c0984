#pragma once
// The compiled form of one HMI project: a growable array of 32-bit code words and everything
// the words point into (texts, variables, fonts, procedure names, pages, cvx targets) with the
// project header. Built by the compiler or read from a snapshot file; never executes anything.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PSVars.h"
#include "ps_base.h"

class ostream_Wrapper_Interface;
namespace PostScript {
class GenericValue;
}

constexpr int PSTAB_DEFAULT_CAPACITY = 16384;
constexpr uint32_t PSTAB_MAGIC = 1011;
constexpr int PSTAB_TEXT_SIZE = 640;
constexpr int PSTAB_MAX_PAGES = 150;
constexpr int PSTAB_GLYPH_BLOCKS = 512;
constexpr int PSTAB_GLYPHS_PER_BLOCK = 128;

// Page positions and scaling modes of the project header.
enum : int32_t { PSTAB_POSITION_CENTER = 1, PSTAB_POSITION_LEFT_BOTTOM = 2 };
enum : int32_t {
  PSTAB_SCALING_UNSET = 0,
  PSTAB_SCALING_PARENT = 1,
  PSTAB_SCALING_PROPORTIONAL_FIT = 2,
  PSTAB_SCALING_BEST_FIT = 3
};

// Snapshot modes: header only, header and body, reduced header and body.
enum : int { PSTAB_SNAPSHOT_HEADER = 0, PSTAB_SNAPSHOT_FULL = 1, PSTAB_SNAPSHOT_REDUCED = 3 };

// A text constant, held at its length: at most PSTAB_TEXT_SIZE - 1 bytes and no zero byte, so
// that a project with tens of thousands of constants keeps a small table.
struct PSTextEntry {
  std::string text;
  int32_t position = -1;
};

struct PSGlyph {
  int32_t position = 0;
  double width = 0.0;
  double height = 0.0;
};
using PSGlyphBlock = std::array<PSGlyph, PSTAB_GLYPHS_PER_BLOCK>;

// One font of the project: which glyph procedure draws which character.
struct PSFontEntry {
  char name[16] = {};
  char version[8] = {};
  int32_t type = 0;
  double nominal_size = 0.0;
  int32_t compiled = 0;
  int32_t kind = 4;
  int32_t flags = 0;
  std::array<std::unique_ptr<PSGlyphBlock>, PSTAB_GLYPH_BLOCKS> blocks;
  int32_t default_glyph_position = 0;
  double default_width = 0.0;
  double default_height = 0.0;
  std::unique_ptr<std::array<double, 6>> matrix = std::make_unique<std::array<double, 6>>();

  PSFontEntry() = default;
  PSFontEntry(const PSFontEntry& other);  // deep: matrix and glyph blocks
  PSFontEntry& operator=(const PSFontEntry& other);
  PSFontEntry(PSFontEntry&&) noexcept = default;
  PSFontEntry& operator=(PSFontEntry&&) noexcept = default;
  int BlockCount() const;
  // The entry without its glyph blocks.
  PSFontEntry CopyWithoutGlyphs() const;
};

// A page or cvx target: text index of the name and code position (-1 when unresolved).
struct PSTabNamePosition {
  int32_t name_index = 0;
  int32_t position = -1;
};

// An opcode's listing name as a value of its own: the table's mnemonic, or the opcode's decimal
// number kept inside the value (no buffer shared between callers or threads).
class PsMnemonic {
 public:
  explicit PsMnemonic(const char* name) : name_(name) {}
  explicit PsMnemonic(uint32_t opcode);
  const char* c_str() const { return name_ ? name_ : number_; }
  operator const char*() const { return c_str(); }

 private:
  const char* name_ = nullptr;  // the table's text; null: number_
  char number_[12] = {};
};
std::ostream& operator<<(std::ostream& out, const PsMnemonic& mnemonic);

class CPSTab {
 public:
  explicit CPSTab(int capacity = PSTAB_DEFAULT_CAPACITY);
  CPSTab(const CPSTab& other);
  CPSTab& operator=(const CPSTab& other);
  ~CPSTab();

  void CopyFontsFrom(const CPSTab& other);
  void Clear();
  int Differs(const CPSTab& other) const;

  // ---- Code words
  const uint32_t* GetCode() const { return code_; }
  int GetWordCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  uint32_t GetWord(int pos) const;
  uint32_t GetLastWord() const;
  errorcode_t SetWord(int pos, uint32_t w);
  errorcode_t SetWordPair(int pos, uint32_t a, uint32_t b);
  errorcode_t AppendWord(uint32_t w);
  errorcode_t AppendWordPair(uint32_t op, uint32_t operand);
  errorcode_t InsertWordAt(int pos, uint32_t w);
  errorcode_t InsertWordPairAt(int pos, uint32_t a, uint32_t b);
  errorcode_t InsertSpace(int pos, int n);
  errorcode_t Grow(int n);
  // Memory for `words` words and `texts` text constants in all, asked for ahead of a large
  // source so that the tables are not moved again and again while they fill; the capacity and
  // the contents stay as they are. A table that cannot get the memory grows as before.
  void ReserveFor(int64_t words, std::size_t texts);
  errorcode_t InsertWords(int pos, uint32_t w1);
  errorcode_t InsertWords(int pos, uint32_t w1, uint32_t w2);
  errorcode_t InsertWords(int pos, uint32_t w1, uint32_t w2, uint32_t w3);
  errorcode_t InsertWords(int pos, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4);
  errorcode_t AppendWords(uint32_t w1, uint32_t w2);
  errorcode_t AppendWords(uint32_t w1, uint32_t w2, uint32_t w3);
  errorcode_t AppendWords(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4);
  errorcode_t AppendWords(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5);
  errorcode_t AppendWords(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5, uint32_t w6);
  void RemoveLastWord();
  void RemoveWordAt(int pos);
  errorcode_t ResetCode();
  void FreeCode();
  void SetWordsAtPositions(const std::vector<int>& positions, int pivot, int shift, uint32_t w);

  // ---- Jump fix-ups after code was inserted into a body that already holds blocks
  void UpdateJumpSizeOfEnclosingIfBlocks(int pos, int delta);
  void UpdateJumpSizeOfEnclosingLoopBlocks(int pos, uint32_t delta);
  void UpdateJumpSizeOfEnclosingRepeatBlocks(int32_t pos, uint32_t delta);
  int ContainsOpcode(int from, int to, uint32_t op) const;
  void ShiftTextPositions(const std::vector<std::string>& names, int delta);

  // ---- Header fields
  void SetPosition(int position) { position_ = position; }
  int GetPosition() const { return position_; }
  void SetScalingMode(int mode) { scaling_mode_ = mode; }
  int GetScalingMode() const { return scaling_mode_; }
  int GetEffectiveScalingMode() const;
  void SetSourceTime(uint32_t seconds) { source_time_ = seconds; }
  uint32_t GetSourceTime() const { return source_time_; }
  void SetProjectVersion(const char* version);
  const char* GetProjectVersion() const { return project_version_; }
  void SetProjectName(const char* name);
  const char* GetProjectName() const { return project_name_; }
  void SetProjectInfo(const char* info);
  const char* GetProjectInfo() const { return project_info_; }
  void SetTableName(const char* name);
  const char* GetTableName() const { return table_name_; }
  void SetTableInfo(const char* info);
  const char* GetTableInfo() const { return table_info_; }
  void SetSecondVersion(const char* version);
  const char* GetSecondVersion() const { return second_version_; }
  void SetCompilerVersion(const char* version);
  const char* GetCompilerVersion() const { return compiler_version_; }
  const char* GetCompilerMajorMinor() const { return compiler_major_minor_; }
  bool IsCompilerVersion(const char* text) const;
  uint16_t GetSourceCrc() const { return source_crc_; }
  void SetSourceCrc(uint16_t crc) { source_crc_ = crc; }
  uint16_t GetChangeCounter() const { return change_counter_; }
  void SetChangeCounter(uint16_t counter) { change_counter_ = counter; }
  uint32_t GetMagic() const { return magic_; }
  void SetMagic(uint32_t magic) { magic_ = magic; }
  uint32_t GetStopWord() const { return stop_word_; }
  // 0 llx, 1 lly, 2 urx (page width), 3 ury (page height); 0 for another index.
  int32_t GetBoundingBox(int i) const { return i >= 0 && i < 4 ? bbox_[i] : 0; }
  void SetBoundingBox(int32_t llx, int32_t lly, int32_t urx, int32_t ury);
  bool IsLoadedFromSnapshot() const { return loaded_from_snapshot_ != 0; }

  CPSVars* GetVars() { return vars_.get(); }
  const CPSVars* GetVars() const { return vars_.get(); }

  // ---- Fonts
  int GetFontCount() const { return static_cast<int>(fonts_.size()); }
  const PSFontEntry* GetFont(int index) const;
  PSFontEntry* GetFont(int index);
  int GetCurrentFontIndex() const { return current_font_; }
  double GetRequestedFontSize() const { return requested_font_size_; }
  double GetFontScale() const { return font_scale_; }
  errorcode_t AddFont(const char* name, const char* version, int type, int compiled);
  errorcode_t AddFontWithReturn(const char* name, const char* version, int type, int compiled);
  int FindFont(const char* name) const;
  int32_t GetOrAddFontId(const char* fontName, bool add);
  int32_t GetFontId(int index) const;
  errorcode_t DecodeFontId(int id, PSFontEntry** font, int* style, int* weight);
  void GetCurrentFont(PSFontEntry** font, int* flags, int* kind);
  int IsFontCompiled(int index) const;
  bool CurrentFontHasWidthTable() const;
  static int ScaleLegacyFontSize(const char* name, int* size);
  errorcode_t SetCurrentFontMatrix(const PostScript::GenericValue& array);
  void SetGlyphPosition(int c, int block, int pos);
  errorcode_t SetGlyphMetricsFromPushes(int c, int block);
  errorcode_t SetFontDefaultGlyphMetrics(int pos, bool fromPushes);
  // Decodes the character at *text; the position of its glyph procedure.
  int32_t GetGlyph(const char** text, double* width, double* height, double* scaleX, double* scaleY,
                   double* nominalSize, double* fontScale, uint16_t* code);
  errorcode_t SelectFont(int kind, double size);

  // ---- Text table
  errorcode_t GetStringConstant(int n, const PSTextEntry** out) const;
  int GetStringConstantCount() const { return static_cast<int>(texts_.size()); }
  const char* GetStringConstantOrEmpty(int n) const;
  const char* GetReferencedText(int pos) const;
  const char* GetReferencedTextChecked(int pos) const;
  // The listing mnemonic of an opcode; its decimal text when it has none.
  static PsMnemonic GetMnemonic(uint32_t opcode);
  errorcode_t FindStringConstant(const char* text, int* index);
  errorcode_t FindStringConstantN(const char* text, int length, int* index);
  int FindStringConstantFromEnd(const char* text) const;
  int AddStringConstant(const char* text, bool emit, bool reuse);
  int AddDummyStringConstant();
  errorcode_t AppendStringConstantCopy(const PSTextEntry& entry);
  errorcode_t InsertStringConstantRef(int pos, const char* text);
  errorcode_t SetStringConstantRef(int pos, const char* text);
  // Sets the code position recorded with a text entry.
  void SetStringConstantPosition(int n, int32_t position);

  // ---- Procedure-name map
  void AddProcedure(const std::string& name, int pos) { procedures_[name] = pos; }
  int FindProcedure(const std::string& name) const;
  std::string GetProcedureName(int pos) const;
  void ShiftProcedurePositions(int pivot, int delta);
  const std::map<std::string, int32_t>& GetProcedures() const { return procedures_; }

  // ---- Page and cvx tables
  void BuildPageTable();
  int FindPage(const char* name) const;
  int GetPageCount() const { return page_count_; }
  PSTabNamePosition GetPage(int i) const;
  void BuildCvxTable();
  int ResolveCvxTarget(int pos);
  int AddCvxTarget(int nameIndex);
  int AddCvxTargetAt(int nameIndex, int pos);
  int FindCvxTarget(const char* name) const;
  int GetCvxCount() const { return static_cast<int>(cvx_.size()); }
  PSTabNamePosition GetCvxTarget(int i) const;

  // ---- Code scans (each empties the caller's vector first)
  void GetIfPositions(int from, int to, std::vector<int>& out) const;
  void CollectProcedureNames(int from, int to, std::vector<PSTextEntry>& out) const;
  void CollectVariableDefinitions(int from, int to, std::vector<std::pair<int, int>>& out) const;
  void CollectGotoSites(const PSTextEntry& procedure, std::vector<int>& out) const;

  // ---- Listings (psd_sys_listing.cpp)
  // The listing line of the instruction at pos; pos moves onto an inline operand it shows.
  void DisassembleInstruction(std::string& line, int& pos) const;
  // Writes the dump of the code and fonts; 0 (also when the file cannot be opened).
  errorcode_t DumpTable(const char* path) const;
  // Appends the opcodes named in a dump; 0, or kErrListingLine for a line that cannot be read.
  errorcode_t ImportListing(const char* path);

  // ---- Snapshot files
  ostream_Wrapper_Interface& SerializeToStream(ostream_Wrapper_Interface& out, int mode);
  std::ostream& SerializeToOstream(std::ostream& out, int mode);
  std::size_t GetSerializedSize(int mode) const;
  errorcode_t Deserialize(std::istream& in, int mode);

 private:
  friend class PSTabSnapshotReader;

  // The code array at `capacity` words (more memory, up to `room` words, when it can be had).
  errorcode_t Reallocate(int64_t capacity, bool fill = true, int64_t room = 0);
  // Exactly `words` words that the caller fills at once.
  errorcode_t AllocateExact(int words);
  errorcode_t InsertWordList(int pos, const uint32_t* words, int k);
  template <typename Fix>
  void ForEachEnclosingBlockEnd(int pos, uint32_t closing, Fix fix);
  void AddToJumpsBetween(int64_t from, int64_t to, uint32_t jump, uint32_t delta);
  void CopyFrom(const CPSTab& other);
  void WriteSnapshot(ostream_Wrapper_Interface& out, int mode);
  int ResolveCvxTargetAt(int pos, std::set<int>& visited);
  void ReserveCvxBlock(std::size_t pairs);
  static PSFontEntry NewFontEntry(const char* name, const char* version, int type, int compiled);

  char table_name_[64] = {};
  char table_info_[PSTAB_TEXT_SIZE] = {};
  char project_name_[64] = {};
  char project_info_[PSTAB_TEXT_SIZE] = {};
  uint32_t stop_word_ = 0;
  uint32_t* code_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
  int storage_ = 0;  // words allocated under code_: the capacity or more
  std::map<std::string, int32_t> procedures_;
  uint32_t magic_ = PSTAB_MAGIC;
  uint16_t source_crc_ = 0;
  uint16_t change_counter_ = 0;
  int32_t bbox_[4] = {0, 0, 0, 0};
  uint32_t source_time_ = 0;
  char project_version_[8] = {};
  char second_version_[8] = {};
  char compiler_version_[64] = {};
  char compiler_major_minor_[8] = {};
  std::vector<PSTextEntry> texts_;
  int32_t position_ = PSTAB_POSITION_CENTER;
  int32_t scaling_mode_ = PSTAB_SCALING_UNSET;
  int32_t current_font_ = 0;
  double requested_font_size_ = 0.0;
  double font_scale_ = 1.0;
  PSTabNamePosition pages_[PSTAB_MAX_PAGES];
  int page_count_ = 0;
  std::vector<PSTabNamePosition> cvx_;
  std::vector<PSFontEntry> fonts_;
  std::unique_ptr<CPSVars> vars_;
  int32_t reserved_word_ = 0;
  uint32_t loaded_from_snapshot_ = 0;
};
