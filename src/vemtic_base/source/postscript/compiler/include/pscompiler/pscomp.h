#pragma once
// The project compiler: one pass from the PostScript-dialect sources (the main file and the
// libraries it runs) to the code words of a byte-code table, with its variables, texts,
// procedures, fonts and project header. C-style: one context per compilation, 0x47xxxxxx
// result codes, host hooks as plain function pointers.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_types.h"
#include "syscheck/errorcode.h"

struct trie_adapter_t;
struct PsOperatorEntry;
namespace PostScript {
class PostscriptToBytecodeMapping;
}

constexpr int PSCOMP_FILE_DEPTH = 8;
constexpr int PSCOMP_LIBRARIES = 25;
constexpr int PSCOMP_MAX_OPEN_BODIES = 100;
constexpr int PSCOMP_MAX_PENDING_EXITS = 100;
constexpr int PSCOMP_TOKEN_SIZE = 1024;
constexpr std::size_t PSCOMP_MAX_FONT_FIXUPS = 1024;
// A font id holds the font's index in six bits: a table of more fonts could not name them all.
constexpr int PSCOMP_MAX_FONTS = 64;

// Trie element kinds.
enum : uint32_t {
  PSCOMP_KIND_PROCEDURE = 0,
  PSCOMP_KIND_VARIABLE = 2,
  PSCOMP_KIND_DEFINING = 6,
  PSCOMP_KIND_OPERATOR = 7,
  PSCOMP_KIND_SPECIAL_COMMENT = 8,
};

// Pass states.
enum : uint32_t {
  PSCOMP_STATE_NORMAL = 0,
  PSCOMP_STATE_VARDEF = 1,
  PSCOMP_STATE_FONTDEF = 2,
  PSCOMP_STATE_FONTSKIP = 3,
  PSCOMP_STATE_PROJECTHEAD = 8,
  PSCOMP_STATE_BYNAME = 10,
};

struct pscomp_element {
  uint32_t kind;
  uint32_t value;  // operator entry index, string-constant index or variable index
};

struct pscomp_file_entry {
  FILE* handle = nullptr;
  char name[64] = {};
  char version[8] = {};
  char class_name[64] = {};
  uint32_t saved_line = 0;
};

struct pscomp_font_fixup {
  uint32_t position;
  char name[120];
};

using pscomp_open_fn = FILE* (*)(const char* path, const char* mode);
using pscomp_close_fn = int (*)(FILE* handle);
using pscomp_line_fn = void (*)(void* user, uint32_t line, const char* fileStack);
using pscomp_error_fn = void (*)(void* user, const PostScript::CompileError& error);
using pscomp_progress_fn = void (*)(void* user, uint32_t lines, const std::string& file);
// Adds a string constant to the table; its index, or a negative value when the table cannot
// take it (which ends the pass with PSCOMP_ERR_STRING_TABLE).
using pscomp_add_text_fn = int (*)(CPSTab& table, const char* text);

struct pscomp_context {
  trie_adapter_t* operators = nullptr;
  trie_adapter_t* special_comments = nullptr;
  std::deque<pscomp_element> elements;  // stable addresses for the tries' values
  std::vector<pscomp_font_fixup> font_fixups;
  std::unique_ptr<CPSTab> table;  // also holds the fonts that the pass defines and selects

  pscomp_element* pending = nullptr;  // variable whose definition is in progress
  int32_t current_variable = -1;      // target of "%?use" and "%?type"
  uint32_t state = PSCOMP_STATE_NORMAL;
  uint32_t option = 0;

  // Initial value collected while a variable definition is pending.
  uint32_t initial_type = 0;
  uint32_t initial_word = 0;
  std::string initial_text;
  int32_t initial_variable = -1;

  int by_name = 0;

  std::vector<pscomp_file_entry> files;  // the file stack, 8 entries
  int depth = 0;
  FILE* current = nullptr;
  std::vector<std::string> libraries;  // 25 names, empty when unused
  std::string project_dir;             // libraries resolve below the main file's folder

  int font_proc_position = 0;
  int font_char = 0;
  int font_block = 0;

  uint32_t line = 1;
  pscomp_line_fn line_callback = nullptr;
  void* line_user = nullptr;
  uint32_t line_interval = 1000;

  uint32_t error = 0;
  char error_expression[64] = {};
  uint32_t error_line = 0;
  char error_file[255] = {};
  char error_stack[1024] = {};

  int last_string_end = -1;

  // The host's way to open a source (null: pscomp_open_in_folder below project_dir); it is
  // handed project_dir and a name whose backslashes are already slashes, and leaves errno
  // EACCES when it refuses the file.
  pscomp_open_fn open = nullptr;
  pscomp_close_fn close = nullptr;
  // New string constants go through this hook (null: the table's own AddStringConstant).
  pscomp_add_text_fn add_text = nullptr;

  // Host hooks: compile errors, and progress every `progress_step` lines (0 counts as 1).
  pscomp_error_fn on_error = nullptr;
  void* error_user = nullptr;
  pscomp_progress_fn on_progress = nullptr;
  void* progress_user = nullptr;
  uint32_t progress_step = 1;
  std::atomic<uint32_t> cancel{0};

  // When set, filled with one record per source line that produced code.
  PostScript::PostscriptToBytecodeMapping* mapping = nullptr;
};

uint32_t pscomp_init(pscomp_context* ctx, uint32_t option, int capacity);
uint32_t pscomp_open_source(pscomp_context* ctx, const char* file, pscomp_open_fn open, pscomp_close_fn close,
                            uint32_t option, int capacity);
uint32_t pscomp_open_main(pscomp_context* ctx, const char* file, pscomp_open_fn open, pscomp_close_fn close);
uint32_t pscomp_compile(pscomp_context* ctx);
// Opens name (backslashes are folder separators) below folder (taken as it stands) when its
// real path lies inside the folder's real path and it is a regular file. Null with errno
// ENOENT for a missing file, EACCES for a refused one.
FILE* pscomp_open_in_folder(const std::string& folder, const std::string& name, const char* mode);
uint32_t pscomp_get_error(const pscomp_context* ctx, std::string* expression, uint32_t* line, std::string* file,
                          std::string* fileStack);
uint32_t pscomp_reset(pscomp_context* ctx);
// Asks a running pass to stop; safe from any thread.
void pscomp_cancel(pscomp_context* ctx);

// The file-stack text "/name:line/name:line..." of at most `size` bytes including "...".
std::string pscomp_file_stack_text(const pscomp_context* ctx, std::size_t size);
