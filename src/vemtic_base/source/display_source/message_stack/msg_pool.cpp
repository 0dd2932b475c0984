// Message pool files: per-language text files with one wording per message code, indexed
// by blocks of 1000 codes on first use.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "display_osal/display_osal.h"
#include "display_std_lib/settings.h"
#include "international/codepage.h"
#include "message_stack/msgstack.h"
#include "msgstack_internal.h"
#include "utilities/string_util.h"

namespace {

constexpr int kCodesPerBlock = 1000;
constexpr size_t kLinePiece = 400;     // a line counts with its first 399 characters
constexpr size_t kEntryLine = 500;     // an entry read back: up to 499 characters
constexpr size_t kWordingBytes = 800;  // a converted wording

// What a file says about itself, shared by all block records of the file.
struct FileInfo {
  char version[6] = "";
  char language[4] = "";
  uint32_t codepage = CODEPAGE_NONE;
};

struct BlockRecord {
  std::string path;
  uint32_t group = 0;
  uint32_t subgroup = 0;
  uint32_t first_code = 0;
  // File offset + 1 of the line of each code of the block, 0 when there is none.
  uint32_t active[kCodesPerBlock] = {};
  uint32_t deactivated[kCodesPerBlock] = {};
};

// Block records of all pool files together stay below this number (8 KB each): a pool file
// that would need more is refused with "no block record" rather than fill the memory.
constexpr size_t kMaxBlocks = 4096;

// A block record's key: file, group, subgroup and first code.
using BlockKey = std::tuple<std::string, uint32_t, uint32_t, uint32_t>;

// The folder that holds the "message" folder: a system path under the settings' root unless a
// caller named another one.
constexpr char kDefaultDirectory[] = "/usr/share/korvalde/hmi";
semaphore* g_lock = nullptr;
std::string g_directory;
bool g_directory_named = false;
std::map<BlockKey, std::unique_ptr<BlockRecord>> g_blocks;
std::map<std::string, FileInfo> g_files;

BlockRecord* FindBlock(const std::string& path, uint32_t first_code, uint32_t group, uint32_t subgroup) {
  const auto found = g_blocks.find(BlockKey{path, group, subgroup, first_code});
  return found == g_blocks.end() ? nullptr : found->second.get();
}

BlockRecord* CreateBlock(const std::string& path, uint32_t first_code, uint32_t group, uint32_t subgroup) {
  if (g_blocks.size() >= kMaxBlocks) return nullptr;
  auto block = std::unique_ptr<BlockRecord>(new (std::nothrow) BlockRecord);
  if (!block) return nullptr;
  block->path = path;
  block->first_code = first_code;
  block->group = group;
  block->subgroup = subgroup;
  BlockRecord* made = block.get();
  g_blocks[BlockKey{path, group, subgroup, first_code}] = std::move(block);
  return made;
}

// Reads one line in pieces; only the first piece counts. False at the end of the file.
bool ReadLine(FILE* f, char* line, size_t size) {
  if (fgets(line, static_cast<int>(size), f) == nullptr) return false;
  size_t len = strlen(line);
  if (len > 0 && line[len - 1] != '\n') {
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n') {
    }
  }
  return true;
}

// An entry's first word: a number (decimal, or "0x" and hex digits) directly followed by
// '+', '-' or nothing. kind: '+' active, '-' deactivated, ' ' both.
bool ParseEntryWord(const char* word, uint32_t* number, char* kind) {
  const char* p = word;
  uint64_t value = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    const char* start = p;
    while (isxdigit(static_cast<unsigned char>(*p))) {
      value = value * 16 + static_cast<uint64_t>(isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (toupper(*p) - 'A' + 10));
      ++p;
    }
    if (p == start) return false;
  } else {
    const char* start = p;
    while (isdigit(static_cast<unsigned char>(*p))) value = value * 10 + static_cast<uint64_t>(*p++ - '0');
    if (p == start) return false;
  }
  if (value > 0xFFFFFFFFu) return false;
  if (*p == '+' || *p == '-') {
    *kind = *p++;
  } else {
    *kind = ' ';
  }
  if (*p != '\0') return false;
  *number = static_cast<uint32_t>(value);
  return true;
}

// Splits a line into its first word and the text behind the white space after it.
void SplitLine(const char* line, char* word, size_t word_size, const char** text) {
  *text = string_next_word(line, word, word_size);
}

// Reads the entry at a recorded offset and converts its text.
errorcode_t ReadEntry(FILE* f, uint32_t offset_plus_one, uint32_t code, uint32_t codepage, std::string* wording,
                      bool* found) {
  if (offset_plus_one == 0) return 0;
  if (fseek(f, static_cast<long>(offset_plus_one - 1), SEEK_SET) != 0) return static_cast<errorcode_t>(errno);
  char line[kEntryLine];
  if (!ReadLine(f, line, sizeof line)) return MSGPOOL_ERR_NUMBER;
  char word[kEntryLine];
  const char* text = nullptr;
  SplitLine(line, word, sizeof word, &text);
  uint32_t number = 0;
  char kind = ' ';
  if (!ParseEntryWord(word, &number, &kind) || number != code) return MSGPOOL_ERR_NUMBER;
  char converted[kWordingBytes];
  codepage_convert(converted, sizeof converted, text, codepage);
  *wording = converted;
  *found = true;
  return 0;
}

struct ScanState {
  bool has_version = false;
  bool has_font = false;
  bool has_language = false;
  errorcode_t first_error = 0;
  uint32_t group = 10;  // "user" until a group directive
  uint32_t subgroup = 0;
  BlockRecord* result = nullptr;

  void Fail(errorcode_t rc) {
    if (first_error == 0) first_error = rc;
  }
};

void Directive(const char* keyword, const char* value, uint32_t bom, FileInfo* info, ScanState* st) {
  char v[kLinePiece];
  string_next_word(value, v, sizeof v);
  if (strcasecmp(keyword, "version") == 0) {
    if (st->has_version) return st->Fail(MSGPOOL_ERR_SECOND_VERSION);
    if (strlen(v) > 5) return st->Fail(MSGPOOL_ERR_VERSION_LONG);
    memcpy(info->version, v, strlen(v) + 1);
    st->has_version = true;
  } else if (strcasecmp(keyword, "font") == 0) {
    if (st->has_font) return st->Fail(MSGPOOL_ERR_SECOND_FONT);
    // Code-page names may hold a blank ("iso 8859-1"): the whole value counts.
    char name[kLinePiece];
    snprintf(name, sizeof name, "%s", value);
    for (size_t n = strlen(name); n > 0 && strchr(" \t\r\n", name[n - 1]); --n) name[n - 1] = '\0';
    uint32_t id = codepage_from_name(name);
    if (id == CODEPAGE_NONE) return st->Fail(MSGPOOL_ERR_FONT);
    if (bom == CODEPAGE_UTF8 && id != CODEPAGE_UTF8) return st->Fail(MSGPOOL_ERR_FONT_BOM);
    info->codepage = id;
    st->has_font = true;
  } else if (strcasecmp(keyword, "language") == 0) {
    if (st->has_language) return st->Fail(MSGPOOL_ERR_SECOND_LANGUAGE);
    if (strlen(v) != 3) return st->Fail(MSGPOOL_ERR_LANGUAGE_LENGTH);
    memcpy(info->language, v, 4);
    st->has_language = true;
  } else if (strcasecmp(keyword, "group") == 0) {
    uint32_t g = 0;
    if (msg_group_by_name(v, &g) != 0) return st->Fail(MSGPOOL_ERR_GROUP);
    st->group = g;
    st->subgroup = 0;
  } else if (strcasecmp(keyword, "subgroup") == 0) {
    uint32_t s = 0;
    if (msg_subgroup_by_name(st->group, v, &s) != 0) return st->Fail(MSGPOOL_ERR_SUBGROUP);
    st->subgroup = s;
  }
  // "crc", "authent" and other keywords are accepted and ignored.
}

// Reads the whole file once and records every entry's offset in its block.
errorcode_t Scan(FILE* f, const std::string& path, uint32_t bom, uint32_t code, uint32_t group, uint32_t subgroup,
                 ScanState* st) {
  FileInfo& info = g_files[path];
  info = FileInfo{};
  if (bom == CODEPAGE_UTF8) info.codepage = CODEPAGE_UTF8;
  char line[kLinePiece];
  for (;;) {
    long offset = ftell(f);
    if (!ReadLine(f, line, sizeof line)) break;
    char word[kLinePiece];
    const char* text = nullptr;
    SplitLine(line, word, sizeof word, &text);
    if (word[0] == '\0' || word[0] == '#') continue;
    if (word[0] == '!') {
      Directive(word + 1, text, bom, &info, st);
      continue;
    }
    if (text[0] == '\0') continue;  // no text after the first word
    uint32_t number = 0;
    char kind = ' ';
    if (!ParseEntryWord(word, &number, &kind)) continue;
    const uint32_t first = number / kCodesPerBlock * kCodesPerBlock;
    BlockRecord* block = FindBlock(path, first, st->group, st->subgroup);
    if (block == nullptr) block = CreateBlock(path, first, st->group, st->subgroup);
    if (block == nullptr) {
      // Past the bound: the entry stays unrecorded, the rest of the file is still read.
      st->Fail(MSGPOOL_ERR_NO_BLOCK);
      continue;
    }
    const uint32_t slot = number - first;
    if (kind != '-') block->active[slot] = static_cast<uint32_t>(offset + 1);
    if (kind != '+') block->deactivated[slot] = static_cast<uint32_t>(offset + 1);
    if (number == code && st->group == group && st->subgroup == subgroup) st->result = block;
  }
  return 0;
}

struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f) fclose(f);
  }
};

}  // namespace

void msg_pool_set_directory(const char* directory) {
  g_directory_named = directory != nullptr;
  g_directory = directory ? directory : "";
}

errorcode_t msg_pool_enable() {
  if (g_lock == nullptr) g_lock = semMCreate(0);
  return g_lock != nullptr ? 0 : static_cast<errorcode_t>(errno != 0 ? errno : ENOMEM);
}

void msg_pool_disable() {
  if (g_lock != nullptr) semDelete(g_lock);
  g_lock = nullptr;
  g_blocks.clear();
  g_files.clear();
}

namespace msgstack_internal {

bool PoolEnabled() { return g_lock != nullptr; }

errorcode_t PoolLookup(const std::string& language, uint32_t code, uint32_t group, uint32_t subgroup,
                       bool deactivated, std::string* wording, bool* found, bool* file_exists,
                       char language_code[4]) {
  *found = false;
  *file_exists = false;
  // A language names a file in the pool folder, never a path elsewhere.
  if (language.empty() || language.find_first_of("/\\") != std::string::npos || language.find("..") != std::string::npos) {
    return 0;
  }
  std::string path = g_directory_named ? g_directory : vemtic::settings::SystemPath(kDefaultDirectory);
  if (!path.empty() && path.back() != '/') path += '/';
  path += "message/" + language + ".msg";
  FileCloser file{fopen(path.c_str(), "rb")};
  if (file.f == nullptr) return 0;
  *file_exists = true;
  const uint32_t bom = file_detect_bom(file.f);
  if (bom == CODEPAGE_UNICODE) return MSGPOOL_ERR_ENCODING;
  if (g_lock == nullptr) return 0;
  if (semTake(g_lock, 1000) != 0) return static_cast<errorcode_t>(errno != 0 ? errno : ETIMEDOUT);

  errorcode_t rc = 0;
  const uint32_t first = code / kCodesPerBlock * kCodesPerBlock;
  BlockRecord* block = FindBlock(path, first, group, subgroup);
  if (block != nullptr) {
    const FileInfo& info = g_files[path];
    const uint32_t slot = code - first;
    rc = ReadEntry(file.f, deactivated ? block->deactivated[slot] : block->active[slot], code, info.codepage,
                   wording, found);
    memcpy(language_code, info.language[0] ? info.language : "eng", 4);
  } else if (CreateBlock(path, first, group, subgroup) == nullptr) {
    rc = MSGPOOL_ERR_NO_BLOCK;
  } else {
    ScanState st;
    rc = Scan(file.f, path, bom, code, group, subgroup, &st);
    const FileInfo& info = g_files[path];
    if (rc == 0 && st.result != nullptr) {
      const uint32_t slot = code - first;
      rc = ReadEntry(file.f, deactivated ? st.result->deactivated[slot] : st.result->active[slot], code,
                     info.codepage, wording, found);
    }
    if (rc == 0) rc = st.first_error;  // a faulty directive says more than a missing one
    if (rc == 0) {
      if (!st.has_font) {
        rc = MSGPOOL_ERR_NO_FONT;
      } else if (!st.has_language) {
        rc = MSGPOOL_ERR_NO_LANGUAGE;
      } else if (!st.has_version) {
        rc = MSGPOOL_ERR_NO_VERSION;
      }
    }
    memcpy(language_code, info.language[0] ? info.language : "eng", 4);
  }
  semGive(g_lock);
  return rc;
}

}  // namespace msgstack_internal
