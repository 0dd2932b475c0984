/*
 * Compiles PostScript project source in one pass into the code words of a CPSTab, registering
 * variables, string constants, procedures and fonts as they are met. A caller prepares the context
 * with pscomp_init, opens the main source with pscomp_open_main and then calls pscomp_compile,
 * which runs one Pass and closes the sources. In Pass, characters go from Getc through ReadToken
 * and NextToken to Compile, whose helpers emit words and requeue the unused rest of a token. Jump
 * distances are unknown when a body opens, so placeholders are written first and patched when its
 * closing keyword arrives. The context carries the file stack, current line, definition state and
 * first error.
 */
#include "pscompiler/pscomp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "display_std_lib/regular_file.h"
#include "pscompiler/PostscriptToBytecodeMapping.h"
#include "trieAdapter.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_ps_keywords/pscomp_keywords.h"

namespace {

using namespace PsOpcode;

// Stands for an empty slot. It must differ from EOF and from the byte values 0 to 255, because the
// same int variables hold all three.
constexpr int kNoChar = -2;
// Serves two limits: ReadToken cuts a run of characters into pieces of this length, and a string
// literal may hold this many bytes. A text of 1023 bytes passes, 1024 gives PSCOMP_ERR_STRING.
constexpr std::size_t kMaxLiteral = 1023;
constexpr std::size_t kMaxArgument = 1022;

// What a byte of source adds to the tables, a little below what a dense project (short names,
// few comments) adds: the tables are made ready for a source of that size when it is opened.
constexpr int64_t kBytesPerWord = 4;
constexpr int64_t kBytesPerName = 96;  // procedures and variables
constexpr int64_t kBytesPerText = 96;
// One source counts for at most 64 MiB in the estimate, that is 16777216 words and 699050 texts,
// so a huge file cannot ask for tables without bound.
constexpr int64_t kLargestEstimatedSource = int64_t{64} << 20;

// A zero byte is not white space here and so becomes part of a token.
bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// Cuts the text to size - 1 bytes and ends it with a zero byte. The size must be at least 1, since
// size - 1 would wrap round for 0.
void CopyField(char* to, std::size_t size, const std::string& from) {
  const std::size_t n = from.size() < size - 1 ? from.size() : size - 1;
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Keywords whose special comment takes the rest of the line as its argument.
bool TakesArgument(const std::string& keyword) {
  // For these keywords SpecialComment leaves the rest of the line unread, so what follows on the
  // line reaches Compile as ordinary tokens.
  static const char* const kWithout[] = {"%?fontbegin", "%?fontbreak",    "%?fontend",      "%?fontfile",
                                         "%?manual_beg", "%?manual_end",  "%?page",         "%?partend",
                                         "%?usercode_beg", "%?usercode_end", "%!PS",        "%?main",
                                         "%?term_beg",   "%?term_end"};
  for (const char* k : kWithout) {
    if (keyword == k) return false;
  }
  return true;
}

int DefaultClose(FILE* handle) { return std::fclose(handle); }

// A library name from the project may only name a file below the project's folder.
bool IsConfinedName(const std::string& name) {
  // A leading slash of either kind would make the name absolute, and an empty name names no file.
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    // Whole path components are compared, so "a/../b.ps" is refused while "a..b.ps" passes. Both
    // separators count, because OpenSource turns backslashes into slashes later.
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// Hands the error to the host and changes nothing in the context. Without an on_error hook the
// message is dropped; the error record that pscomp_get_error reads is written by Fail.
void ReportError(pscomp_context& ctx, uint32_t code, const std::string& message, const std::string& expression,
                 uint32_t line, const std::string& file, const std::string& stack) {
  if (!ctx.on_error) return;
  ctx.on_error(ctx.error_user, PostScript::CompileError(code, message, expression, line, 0, file, stack));
}

void ReportNotFound(pscomp_context& ctx, const std::string& name) {
  ReportError(ctx, 0, "File: " + name + " not found", "", 0, "", "");
}

// A missing file and a refused one (outside the project folder, or no regular file) read apart.
void ReportOpenFailure(pscomp_context& ctx, const std::string& name, int error) {
  if (error == EACCES) {
    ReportError(ctx, 0, "File: " + name + " refused: outside the project folder or not a regular file", "", 0, "",
                "");
  } else {
    ReportNotFound(ctx, name);
  }
}

// Opens a source below the main file's folder, through the host's hook when there is one.
FILE* OpenSource(pscomp_context& ctx, const std::string& relative) {
  std::string name = relative;
  // Project sources name library folders with a backslash; the project folder's own name is
  // taken as it stands.
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  // Callers read errno after a failed open to tell a refusal from a missing file. A host hook that
  // leaves errno alone must not pass on an old EACCES.
  errno = 0;
  if (ctx.open) return ctx.open((ctx.project_dir + name).c_str(), "rb");
  return pscomp_open_in_folder(ctx.project_dir, name, "rb");
}

// One compilation run over a context. It keeps references into ctx.table, so the table must exist
// before construction and must not be replaced while the object lives; pscomp_compile checks the
// first condition.
class Pass {
 public:
  explicit Pass(pscomp_context& ctx) : ctx_(ctx), table_(*ctx.table), vars_(*ctx.table->GetVars()) {}

  uint32_t Run();

 private:
  // ---- Characters and tokens
  int Getc();
  void Ungetc(int c);
  bool EndOfFile();
  bool ReadToken(std::string& token);
  bool NextToken(std::string& token);
  void Requeue(const std::string& rest, bool eol);
  void SkipLine();
  std::string ReadArgument();

  // ---- Compilation of one token
  uint32_t Compile(const std::string& token);
  uint32_t Number(const std::string& token, bool emit, PostScript::GenericValue* value);
  uint32_t StringLiteral(const std::string& token);
  uint32_t Name(const std::string& token);
  uint32_t Operator(const PsOperatorEntry& entry);
  uint32_t Action(const PsOperatorEntry& entry);
  uint32_t LiteralName(const std::string& token);
  uint32_t ProcedureDefinition(const std::string& name, const std::string& brace);
  uint32_t VariableDefinition(const std::string& name, const std::string& next);
  uint32_t FontName(const std::string& name);
  uint32_t ArrayLiteral(const std::string& token);
  uint32_t OpenBody();
  uint32_t CloseBrace(const std::string& token);
  uint32_t CloseStructure(const std::string& keyword);
  uint32_t Comment(const std::string& token);
  uint32_t SpecialComment(const std::string& keyword);
  uint32_t Include();
  uint32_t SelectFont();
  int FindFont(const char* className) const;
  // The id of a font selected by its full name; added on demand while the table can still
  // name one more font.
  int32_t FontId(const std::string& fullName, bool add);
  uint32_t SetCharWidth();
  uint32_t End();
  // Makes the code words, the texts and the names ready for what the newly opened source
  // will add, so that a large project's lists are not moved again and again while they fill.
  void ReserveFor(FILE* source);

  // ---- Output
  uint32_t Emit(uint32_t word) { return table_.AppendWord(word); }
  uint32_t Emit(uint32_t op, uint32_t operand) { return table_.AppendWordPair(op, operand); }
  uint32_t Patch(int pos, uint32_t word) { return table_.SetWord(pos, word); }
  int Count() const { return table_.GetWordCount(); }
  uint32_t StringIndex(const std::string& text, int* index);
  void SetInitial(uint32_t type, uint32_t word, const std::string& text);
  pscomp_element* NewElement(uint32_t kind, uint32_t value);
  bool IsOpenFile(const std::string& name) const;
  uint32_t Fail(uint32_t code, const std::string& expression);

  // ---- Progress and line records
  uint32_t Progress();
  void MapBeforeToken();
  void MapFlush();

  pscomp_context& ctx_;
  CPSTab& table_;
  CPSVars& vars_;

  // A single slot: a second Ungetc before the next Getc would overwrite the first character.
  int pushed_ = kNoChar;
  // The pushed-back character of each suspended including file, indexed by depth. After "(lib.ps)
  // run" the line feed behind "run" sits in pushed_; it belongs to the including file and must be
  // read after the library, not inside it.
  int savedPush_[PSCOMP_FILE_DEPTH] = {kNoChar, kNoChar, kNoChar, kNoChar, kNoChar, kNoChar, kNoChar, kNoChar};
  bool atEnd_ = false;
  bool libraryEnded_ = false;  // reading went on in the including file
  bool stopAtFileEnd_ = false;  // a library's end reads as the end of input (a string literal)

  // One token waiting to be delivered again, with the terminator and line it had. It goes before
  // pushed_ in reading order, because the pushed-back character followed the token in the source.
  std::string requeue_;
  int requeueTerm_ = kNoChar;  // the character that ended the requeued token
  bool requeued_ = false;
  bool requeueEol_ = false;
  uint32_t requeueLine_ = 0;

  // Tells SkipLine and ReadArgument that the line is already over, so they must not read on into
  // the next one.
  bool tokenEol_ = false;     // the token ended at CR or LF
  int tokenTerm_ = kNoChar;   // the character that ended it (consumed unless LF or "%")
  // The line on which the token began, used for the line records; ctx_.line may have moved on by
  // the time the token is compiled.
  uint32_t tokenLine_ = 0;

  // The token compiled before the current one. Include takes the library name from it when no
  // string literal came directly before.
  std::string previous_;
  bool justString_ = false;   // the token being compiled is a string literal
  bool afterString_ = false;  // the token before it was one
  // The text of the latest literal, kept in full because the table's copy is limited to 639 bytes.
  std::string lastString_;
  // The name whose definition is open. SelectFont needs it as text, while ctx_.pending knows just
  // the variable's index.
  std::string pendingName_;

  // Counts the open braces, including the brace of the procedure itself, for which bodies_ has no
  // entry.
  int braceDepth_ = 0;
  bool inProcedure_ = false;
  bool inCharProcedure_ = false;
  // Positions of the first placeholder word of each body still waiting for its keyword, innermost
  // last. A closed first body of an ifelse stays here until "ifelse" is read.
  std::vector<int> bodies_;
  // Positions of EXIT words whose distance is still 0. They rise towards the back, which lets
  // CloseStructure take those of the innermost loop from the end.
  std::vector<int> exits_;
  PsNameIndex strings_;  // text constant -> its entry in the table

  uint32_t linesSeen_ = 0;
  uint32_t previousLine_ = 0;
  bool firstToken_ = true;

  uint32_t mapLine_ = 0;
  // The first code word of mapLine_ that has not been recorded yet.
  int mapBegin_ = 0;

  int64_t sourceBytes_ = 0;  // the sizes of the sources opened in this pass
};

// ---------------------------------------------------------------- characters

int Pass::Getc() {
  for (;;) {
    if (pushed_ != kNoChar) {
      const int c = pushed_;
      pushed_ = kNoChar;
      // Ungetc took this line feed off the count, so it is counted again here. The line callback
      // is not repeated, as it already ran when the character came from the file.
      if (c == '\n') ++ctx_.line;
      return c;
    }
    const int c = ctx_.current ? std::fgetc(ctx_.current) : EOF;
    if (c != EOF) {
      if (c == '\n') {
        const uint32_t before = ctx_.line++;
        const uint32_t interval = ctx_.line_interval ? ctx_.line_interval : 1;
        if (ctx_.line_callback && before % interval == 0) {
          ctx_.line_callback(ctx_.line_user, before, pscomp_file_stack_text(&ctx_, 1024).c_str());
        }
      }
      return c;
    }
    // The library stays open and on the stack, so that an error raised now names this file and its
    // line.
    if (stopAtFileEnd_ && ctx_.depth > 0) return EOF;
    if (!EndOfFile()) return EOF;
    libraryEnded_ = true;
  }
}

void Pass::Ungetc(int c) {
  if (c == EOF || c == kNoChar) return;
  pushed_ = c;
  if (c == '\n') --ctx_.line;
}

// Leaves a finished library and restores its includer: handle, line and pushed-back character.
// Returns false at depth 0, where there is nothing to go back to; the main file then stays open
// until CloseFiles.
bool Pass::EndOfFile() {
  if (ctx_.depth == 0) {
    atEnd_ = true;
    return false;
  }
  if (ctx_.current) ctx_.close(ctx_.current);
  ctx_.current = nullptr;
  ctx_.files[ctx_.depth].handle = nullptr;
  if (ctx_.line_callback) ctx_.line_callback(ctx_.line_user, ctx_.line, pscomp_file_stack_text(&ctx_, 128).c_str());
  const std::string includer = ctx_.files[ctx_.depth - 1].name;
  if (ctx_.mapping) {
    // Words may have been removed since mapBegin_ was set, as Include, SelectFont and SetCharWidth
    // shorten the code; a start beyond the end would give a reversed range.
    if (mapBegin_ > Count()) mapBegin_ = Count();
    // The library's last line has not been flushed yet. Its words have to be recorded now, because
    // mapLine_ is cleared just below.
    if (mapLine_ && Count() > mapBegin_) {
      ctx_.mapping->returnFromPostscriptLibrary(includer);
      ctx_.mapping->addRecord(mapLine_, static_cast<uint32_t>(mapBegin_), static_cast<uint32_t>(Count()));
    } else {
      ctx_.mapping->enterPostscriptLibrary(includer);
    }
  }
  mapLine_ = 0;
  mapBegin_ = Count();
  ctx_.files[ctx_.depth] = pscomp_file_entry{};
  --ctx_.depth;
  ctx_.current = ctx_.files[ctx_.depth].handle;
  ctx_.line = ctx_.files[ctx_.depth].saved_line;
  pushed_ = savedPush_[ctx_.depth];
  savedPush_[ctx_.depth] = kNoChar;
  // A library's font or skip state ends with it, so the includer's next tokens are compiled
  // normally. A following "%?use" needs a new def first, as no variable is current any more.
  ctx_.current_variable = -1;
  ctx_.state = PSCOMP_STATE_NORMAL;
  return true;
}

// Collects characters up to white space, an unescaped "%", the length limit or the end of a file.
// Brackets, braces and parentheses do not end a token: "{pop" arrives whole, and Compile cuts off
// the brace and requeues "pop". Returns false when the input is used up, so a delivered token has
// at least one character.
bool Pass::ReadToken(std::string& token) {
  token.clear();
  tokenEol_ = false;
  tokenTerm_ = kNoChar;
  int c = Getc();
  while (IsSpace(c)) c = Getc();
  if (c == EOF) return false;
  tokenLine_ = ctx_.line;
  for (;;) {
    token.push_back(static_cast<char>(c));
    if (token.size() >= kMaxLiteral) return true;  // the rest of the run is the next token
    // Cleared before each read so that it reports a file end crossed by this very character, not
    // one passed while skipping the leading white space.
    libraryEnded_ = false;
    c = Getc();
    if (libraryEnded_) {
      // The end of a library file ends its last token.
      libraryEnded_ = false;
      Ungetc(c);
      tokenTerm_ = EOF;
      return true;
    }
    if (c == EOF) {
      tokenTerm_ = EOF;
      return true;
    }
    if (IsSpace(c)) {
      tokenTerm_ = c;
      // A carriage return is consumed and not counted. In a CR LF pair the line feed is then
      // skipped as white space by the next read, which counts the line once.
      tokenEol_ = IsLineEnd(c);
      if (c == '\n') Ungetc(c);  // counted once, when the next read takes it
      return true;
    }
    // The "%" stays in the input and starts the next token, so "pop%note" gives "pop" and "%note".
    // After a backslash it is an ordinary character. "%%Title" is first cut to "%", and Comment
    // drops the rest of the line.
    if (c == '%' && token.back() != '\\') {
      tokenTerm_ = c;
      Ungetc(c);
      return true;
    }
  }
}

// Restores the token fields together with a requeued text, so that helpers can't tell it from a
// token freshly read.
bool Pass::NextToken(std::string& token) {
  if (requeued_) {
    requeued_ = false;
    token = requeue_;
    tokenEol_ = requeueEol_;
    tokenTerm_ = requeueTerm_;
    tokenLine_ = requeueLine_;
    return true;
  }
  return ReadToken(token);
}

// Puts back the part of the current token that was not used. An empty rest does nothing, which
// lets callers pass substr(1) of a lone bracket. There is one slot: the rest must be taken by
// NextToken before another is stored.
void Pass::Requeue(const std::string& rest, bool eol) {
  if (rest.empty()) return;
  requeue_ = rest;
  requeued_ = true;
  requeueTerm_ = tokenTerm_;
  requeueEol_ = eol;
  requeueLine_ = tokenLine_;
}

// Drops everything up to and including the next line end or form feed. If the token itself ended
// its line, nothing is read, or the following line would be lost.
void Pass::SkipLine() {
  if (tokenEol_) return;
  for (;;) {
    const int c = Getc();
    if (c == EOF || c == '\n' || c == '\r' || c == '\f') return;
  }
}

// Joins the remaining words of the line with single spaces. A special comment keyword among them
// ends the argument and is requeued: "%?class Foo %?version 3" returns "Foo" and delivers
// "%?version" as the next token. A line feed is left unread so that errors about the argument
// still carry this line's number.
std::string Pass::ReadArgument() {
  std::string argument;
  if (tokenEol_) return argument;
  for (;;) {
    int c = Getc();
    while (c == ' ' || c == '\t' || c == '\f') c = Getc();
    if (c == EOF) break;
    if (IsLineEnd(c)) {
      if (c == '\n') Ungetc(c);
      break;
    }
    std::string word;
    int term = EOF;
    for (;;) {
      word.push_back(static_cast<char>(c));
      c = Getc();
      if (c == EOF || IsSpace(c)) {
        term = c;
        if (c == '\n') Ungetc(c);
        break;
      }
      if (c == '%' && word.back() != '\\') {
        term = c;
        Ungetc(c);
        break;
      }
      if (word.size() >= kMaxLiteral) {
        // The word was cut for its length, not ended by a separator, so neither end test below may
        // apply and the loop goes on with the pushed-back character.
        term = kNoChar;
        Ungetc(c);
        break;
      }
    }
    if (trie_contains(word.c_str(), ctx_.special_comments)) {
      requeue_ = word;
      requeued_ = true;
      requeueTerm_ = term;
      requeueEol_ = IsLineEnd(term);
      requeueLine_ = ctx_.line;
      break;
    }
    // The argument stays at 1022 characters or fewer, which keeps the subtraction in the next
    // statement from wrapping round. Later words are still read but add nothing, so the line is
    // consumed to its end.
    if (!argument.empty() && argument.size() < kMaxArgument) argument.push_back(' ');
    argument.append(word, 0, kMaxArgument - argument.size());
    if (term == EOF || IsLineEnd(term)) break;
  }
  return argument;
}

// ---------------------------------------------------------------- helpers

uint32_t Pass::StringIndex(const std::string& text, int* index) {
  // Constants are compared as the table keeps them: up to the first zero byte, 639 bytes.
  const std::size_t length = strnlen(text.c_str(), PSTAB_TEXT_SIZE - 1);
  // The name is hashed once for the look-up and the insertion after it.
  const uint32_t hash = strings_.HashAhead(text.c_str(), length);
  const int found = strings_.Find(text.c_str(), length, hash);
  if (found >= 0) {
    *index = found;
    return 0;
  }
  // Most constants are kept whole: those need no cut copy.
  std::string cut;
  const char* key = text.c_str();
  if (length < text.size()) {
    cut = text.substr(0, length);
    key = cut.c_str();
  }
  // A host hook may do the adding instead of the table. In both cases a negative result means that
  // the entry could not be made.
  const int added = ctx_.add_text ? ctx_.add_text(table_, key) : table_.AddStringConstant(key, false, false);
  if (added < 0) return PSCOMP_ERR_STRING_TABLE;
  strings_.Insert(key, length, hash, added);
  *index = added;
  return 0;
}

// Notes a constant as the start value of the variable being defined; outside a definition it does
// nothing. A later constant replaces an earlier one. For "/x 5 def" the integer 5 is noted here
// and stored by the Def action.
void Pass::SetInitial(uint32_t type, uint32_t word, const std::string& text) {
  if (ctx_.state != PSCOMP_STATE_VARDEF || !ctx_.pending) return;
  ctx_.initial_type = type;
  ctx_.initial_word = word;
  ctx_.initial_text = text.substr(0, PSTAB_TEXT_SIZE - 1);
  // The variable is noted too, because Store and SelectFont end a definition without clearing
  // initial_type; Def must not give the left-over value to another variable.
  ctx_.initial_variable = static_cast<int32_t>(ctx_.pending->value);
}

// ProcedureDefinition and VariableDefinition write through this pointer after handing it to the
// trie, so the elements must stay at their address when the list grows.
pscomp_element* Pass::NewElement(uint32_t kind, uint32_t value) {
  ctx_.elements.push_back({kind, value});
  return &ctx_.elements.back();
}

// Called by Include when depth already counts the new library, so the loop covers its includers
// and leaves out the library's own entry. At most the first 63 characters of the name are
// compared.
bool Pass::IsOpenFile(const std::string& name) const {
  for (int i = 0; i < ctx_.depth; ++i) {
    if (name.compare(0, 63, ctx_.files[i].name) == 0) return true;
  }
  return false;
}

// Records the first error with its place and reports it, then returns the code for the caller to
// pass on. A helper that knows the exact expression calls this before it returns; the second call
// from Run, which has just the token, then changes nothing.
uint32_t Pass::Fail(uint32_t code, const std::string& expression) {
  if (ctx_.error) return code;  // the record describes the first error only
  ctx_.error = code;
  CopyField(ctx_.error_expression, sizeof ctx_.error_expression, expression);
  ctx_.error_line = ctx_.line;
  const char* name = ctx_.files[ctx_.depth].name;
  CopyField(ctx_.error_file, sizeof ctx_.error_file, name[0] ? name : "/<string>");
  CopyField(ctx_.error_stack, sizeof ctx_.error_stack, pscomp_file_stack_text(&ctx_, sizeof ctx_.error_stack));
  ReportError(ctx_, code, "", ctx_.error_expression, ctx_.error_line, ctx_.error_file, ctx_.error_stack);
  return code;
}

// ---------------------------------------------------------------- the pass

void Pass::ReserveFor(FILE* source) {
  struct stat info {};
  const int fd = source ? fileno(source) : -1;
  // A host's source that is no plain file (a stream in memory, a pipe) has no size to go by.
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return;
  sourceBytes_ += std::min<int64_t>(info.st_size, kLargestEstimatedSource);
  // The sum is held within 32 bits, so the quotients derived from it fit the narrower types they
  // are converted to.
  if (sourceBytes_ > INT32_MAX) sourceBytes_ = INT32_MAX;
  if (sourceBytes_ / kBytesPerWord <= table_.GetCapacity()) return;  // small projects: nothing to do
  const auto texts = static_cast<std::size_t>(sourceBytes_ / kBytesPerText);
  table_.ReserveFor(sourceBytes_ / kBytesPerWord, texts);
  // The trie already holds the operator keywords, so they are added to the estimated number of new
  // names.
  trie_reserve(ctx_.operators, static_cast<uint32_t>(pscomp_keyword_tables().operator_count + sourceBytes_ / kBytesPerName));
}

// Drives the pass: each token gets its line record, is compiled and then counted for progress. The
// first nonzero code ends the loop. End runs just after a loop without error, because open braces
// or unresolved fonts would otherwise hide the real cause.
uint32_t Pass::Run() {
  if (ctx_.mapping) ctx_.mapping->start(ctx_.files[0].name);
  ReserveFor(ctx_.current);
  std::string token;
  uint32_t rc = 0;
  while (NextToken(token)) {
    MapBeforeToken();
    rc = Compile(token);
    if (rc) {
      Fail(rc, token);
      break;
    }
    previous_ = token;
    rc = Progress();
    if (rc) {
      Fail(rc, token);
      break;
    }
  }
  if (!rc) {
    rc = End();
    // End leaves the name of an unresolved font in error_expression. It is passed on as a
    // temporary string, so Fail can write it back to the same field.
    if (rc) Fail(rc, ctx_.error_expression[0] ? ctx_.error_expression : "");
  }
  MapFlush();
  if (rc && ctx_.line_callback) ctx_.line_callback(ctx_.line_user, ctx_.line, ctx_.error_stack);
  return rc;
}

// Counts changes of line between tokens, not the lines themselves: blank lines and comment lines
// inside a gap add one in total. The first token has no predecessor and is not a change.
uint32_t Pass::Progress() {
  const bool lineChanged = !firstToken_ && ctx_.line != previousLine_;
  firstToken_ = false;
  previousLine_ = ctx_.line;
  if (lineChanged) ++linesSeen_;
  // Without a progress hook the cancel flag is read after each token; with one it is read only
  // when the hook has run, so a large progress_step also delays cancelling.
  if (!ctx_.on_progress) return ctx_.cancel.load() ? PSCOMP_ERR_CANCELLED : 0;
  const uint32_t step = ctx_.progress_step ? ctx_.progress_step : 1;
  if (lineChanged && linesSeen_ % step == 0) {
    ctx_.on_progress(ctx_.progress_user, linesSeen_, ctx_.files[ctx_.depth].name);
    if (ctx_.cancel.load()) return PSCOMP_ERR_CANCELLED;
  }
  return 0;
}

void Pass::MapBeforeToken() {
  if (!ctx_.mapping || tokenLine_ == mapLine_) return;
  MapFlush();
  mapLine_ = tokenLine_;
  mapBegin_ = Count();
}

void Pass::MapFlush() {
  if (!ctx_.mapping) return;
  if (mapBegin_ > Count()) mapBegin_ = Count();
  if (mapLine_ && Count() > mapBegin_) {
    ctx_.mapping->addRecord(mapLine_, static_cast<uint32_t>(mapBegin_), static_cast<uint32_t>(Count()));
  }
  // Moving the start up makes a second flush without new words record nothing.
  mapBegin_ = Count();
}

// Sends a token to its handler by its first character. The shift of justString_ to afterString_
// must come first, since Include relies on it to know whether a literal stood directly before
// "run".
uint32_t Pass::Compile(const std::string& token) {
  afterString_ = justString_;
  justString_ = false;
  // Between font parts just the special comments count. Other tokens are dropped with the rest of
  // their line.
  if (ctx_.state == PSCOMP_STATE_FONTSKIP && !StartsWith(token, "%?")) {
    SkipLine();
    return 0;
  }
  switch (token[0]) {
    case '%':
      return Comment(token);
    case '(':
      return StringLiteral(token);
    case '/':
      return LiteralName(token);
    case '[':
      return ArrayLiteral(token);
    case '{': {
      const uint32_t rc = OpenBody();
      Requeue(token.substr(1), tokenEol_);
      return rc;
    }
    case '}':
      return CloseBrace(token);
    case '+':
    case '-':
    case '.':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      // After the first character only digits and points may follow. A token such as "2x" or "1e5"
      // is therefore looked up as a name.
      if (token.find_first_not_of("0123456789.", 1) == std::string::npos) return Number(token, true, nullptr);
      return Name(token);
    default:
      return Name(token);
  }
}

// Converts a numeric token: a point makes it a real, otherwise it is an integer. With emit false,
// as ArrayLiteral uses it, only value is filled and neither code nor start value is touched.
uint32_t Pass::Number(const std::string& token, bool emit, PostScript::GenericValue* value) {
  if (token.find('.') != std::string::npos) {
    const float f = static_cast<float>(std::strtod(token.c_str(), nullptr));
    uint32_t bits;
    // The code word carries the float's bit pattern, not a rounded integer; the Def action copies
    // the bits back in the same way.
    std::memcpy(&bits, &f, sizeof bits);
    if (value) *value = PostScript::GenericValue::Real(f);
    if (!emit) return 0;
    SetInitial(PSVAR_REAL, bits, "");
    return Emit(PUSH_f, bits);
  }
  // A number past the 32-bit range takes the nearest end of it, as the display's own 32-bit
  // conversion does, never a wrapped value.
  const long long wide = std::strtoll(token.c_str(), nullptr, 10);
  // For example, 3000000000 becomes 2147483647. The comparison is made in the wider type, before
  // the conversion could lose bits.
  const auto v = static_cast<int32_t>(std::min<long long>(std::max<long long>(wide, INT32_MIN), INT32_MAX));
  if (value) *value = PostScript::GenericValue::Integer(v);
  if (!emit) return 0;
  SetInitial(PSVAR_INTEGER, static_cast<uint32_t>(v), "");
  return Emit(PUSH_num, static_cast<uint32_t>(v));
}

// Decodes a literal that may span many tokens and lines. The part inside the token is fed first,
// then raw characters from Getc, so that spaces and "%" inside the literal are kept. In
// "(abc)show" the text is "abc" and "show" is requeued.
uint32_t Pass::StringLiteral(const std::string& token) {
  std::string text;
  int nesting = 1;
  bool escape = false;
  // Takes one raw character; true when it closes the literal.
  const auto feed = [&](char c) {
    if (escape) {
      escape = false;
      switch (c) {
        case '(': case ')': case '\\': text.push_back(c); break;
        case 'b': text.push_back('\b'); break;
        case 'f': text.push_back('\f'); break;
        case 'n': text.push_back('\n'); break;
        case 'r': text.push_back('\r'); break;
        case 't': text.push_back('\t'); break;
        default:
          // An unlisted escape keeps its backslash: an octal form such as \101 stays as four
          // characters in the text.
          text.push_back('\\');
          text.push_back(c);
      }
      return false;
    }
    if (c == '\\') {
      escape = true;
      return false;
    }
    if (c == '(') ++nesting;
    // Nested parentheses are part of the text. In "(a (b) c)" the count goes 1, 2, 1, 0 and the
    // literal closes at the last one, giving "a (b) c".
    if (c == ')' && --nesting == 0) return true;
    text.push_back(c);
    return false;
  };
  bool closed = false;
  std::string rest;
  for (std::size_t i = 1; i < token.size(); ++i) {
    if (feed(token[i])) {
      closed = true;
      rest = token.substr(i + 1);
      break;
    }
  }
  if (!closed) {
    // The literal goes on past the token: the character that ended the token is part of it.
    if (tokenTerm_ == ' ' || tokenTerm_ == '\t' || tokenTerm_ == '\r' || tokenTerm_ == '\f') {
      closed = feed(static_cast<char>(tokenTerm_));
    }
    // A literal never runs on into the file that included this one: an open literal at the end
    // of its file is reported there, at the line where that file ended.
    stopAtFileEnd_ = true;
    while (!closed && text.size() <= kMaxLiteral) {
      const int c = Getc();
      if (c == EOF) break;
      closed = feed(static_cast<char>(c));
    }
    // Must be reset before each way out, or a later library end would be taken for the end of all
    // input.
    stopAtFileEnd_ = false;
    if (!closed && text.size() <= kMaxLiteral) return PSCOMP_ERR_STRING;
  }
  if (text.size() > kMaxLiteral) return PSCOMP_ERR_STRING;
  int index = 0;
  uint32_t rc = StringIndex(text, &index);
  if (rc) return rc;
  rc = Emit(PUSH_s, static_cast<uint32_t>(index));
  if (rc) return rc;
  // Marks the code end right after the PUSH_s pair. Include compares it with Count() to make sure
  // that nothing was emitted between the literal and "run".
  ctx_.last_string_end = Count();
  lastString_ = text;
  justString_ = true;
  SetInitial(PSVAR_STRING, 0, text);
  Requeue(rest, tokenEol_);
  return 0;
}

// Compiles a plain word by what the operators trie says of it: operator, procedure or variable. A
// name it can't settle there is sought among the table's procedures, and failing that the pass
// ends with PSCOMP_ERR_UNKNOWN_NAME.
uint32_t Pass::Name(const std::string& token) {
  // A leading \045, the octal code of "%", lets a name start with a character that would otherwise
  // open a comment: "\045x" is looked up as "%x".
  const std::string name = StartsWith(token, "\\045") ? "%" + token.substr(4) : token;
  void* data = nullptr;
  if (trie_lookup(name.c_str(), ctx_.operators, &data, nullptr) == 1 && data) {
    const auto* element = static_cast<const pscomp_element*>(data);
    switch (element->kind) {
      case PSCOMP_KIND_OPERATOR:
        return Operator(pscomp_keyword_tables().operators[element->value]);
      case PSCOMP_KIND_PROCEDURE: {
        const PSTextEntry* entry = nullptr;
        const uint32_t rc = table_.GetStringConstant(static_cast<int>(element->value), &entry);
        if (rc || !entry) return rc ? rc : PSCOMP_ERR_STRING_TABLE;
        // The call is a jump to the position kept with the name's text entry. ProcedureDefinition
        // sets that position before the body is compiled, so a procedure can call itself.
        return table_.AppendWords(PUSH_i_hide, static_cast<uint32_t>(entry->position), GOTO, PROC_NAME, element->value);
      }
      case PSCOMP_KIND_VARIABLE:
        return Emit(PUSH_v, element->value);
      default:
        break;
    }
  }
  const int position = table_.FindProcedure(name);
  if (position < 0) return PSCOMP_ERR_UNKNOWN_NAME;
  return table_.AppendWords(PUSH_i_hide, static_cast<uint32_t>(position), GOTO);
}

// Handles the operators that need more than one word or a change of state, then leaves the rest to
// Action. Whatever code Action fails with, the caller sees PSCOMP_ERR_ACTION.
uint32_t Pass::Operator(const PsOperatorEntry& entry) {
  switch (entry.action) {
    case PsCompileAction::Run:
      return Include();
    case PsCompileAction::SelectFont:
      return SelectFont();
    case PsCompileAction::SetCharWidth:
      return SetCharWidth();
    case PsCompileAction::Exit:
      // Exits wait for their loop in a stack of fixed size; one more cannot be patched.
      if (exits_.size() >= PSCOMP_MAX_PENDING_EXITS) return PSCOMP_ERR_TOO_MANY_BODIES;
      break;
    case PsCompileAction::Cvn:
    case PsCompileAction::CvnGlodemand:
      // A CVX directly before is replaced by the combined word instead of standing alone. The
      // count is tested first, as an empty table has no last word.
      if (Count() > 0 && table_.GetLastWord() == CVX) {
        const uint32_t rc = Patch(Count() - 1, CVX_CVN);
        if (rc) return rc;
      }
      // The name comes from the stack at run time, so the next def or store has no pending
      // variable and must use its by-name form.
      ctx_.state = PSCOMP_STATE_BYNAME;
      if (entry.action == PsCompileAction::CvnGlodemand) ctx_.by_name = 1;
      break;
    default:
      break;
  }
  return Action(entry) ? PSCOMP_ERR_ACTION : 0;
}

// Emits the words of one operator, depending on whether a variable definition is open. Def and
// Store close the definition; the array operator leaves it open for the def that follows.
uint32_t Pass::Action(const PsOperatorEntry& entry) {
  const bool vardef = ctx_.state == PSCOMP_STATE_VARDEF && ctx_.pending;
  const uint32_t variable = ctx_.pending ? ctx_.pending->value : 0;
  switch (entry.action) {
    case PsCompileAction::Array:
      if (!vardef) return PSCOMP_ERR_NO_VARIABLE;
      return table_.AppendWords(PUSH_VarIndex, variable, entry.opcode);
    case PsCompileAction::Def:
      if (vardef) {
        // Completes the definition: "/x 5 def" has become DEF_BEGIN, PUSH_num, 5, PUSH_VarIndex,
        // the index of x and DEF, six words in all.
        const uint32_t rc = table_.AppendWords(PUSH_VarIndex, variable, DEF);
        if (rc) return rc;
        const int index = static_cast<int>(variable);
        // The noted constant also becomes the variable's value in the variable table at compile
        // time. A type of 0 means that no constant was seen, and then the variable is left as it
        // is.
        if (ctx_.initial_variable == index && ctx_.initial_type >= 1 && ctx_.initial_type <= 4) {
          switch (ctx_.initial_type) {
            case PSVAR_INTEGER: vars_.SetInteger(index, static_cast<int32_t>(ctx_.initial_word)); break;
            case PSVAR_REAL: {
              float f;
              std::memcpy(&f, &ctx_.initial_word, sizeof f);
              vars_.SetReal(index, f);
              break;
            }
            case PSVAR_STRING: vars_.SetString(index, ctx_.initial_text.c_str()); break;
            default: vars_.SetBoolean(index, ctx_.initial_word != 0); break;
          }
          vars_.ResetType(index);
        }
        ctx_.initial_type = 0;
        ctx_.pending = nullptr;
        ctx_.state = PSCOMP_STATE_NORMAL;
        // The variable stays current after its definition, so that "%?use" and "%?type" comments
        // behind the def apply to it.
        ctx_.current_variable = index;
        return 0;
      }
      if (ctx_.state == PSCOMP_STATE_BYNAME) {
        const uint32_t rc = Emit(ctx_.by_name ? DEF_BY_NAME_ON_DEMAND : DEF_BY_NAME);
        ctx_.by_name = 0;
        ctx_.state = PSCOMP_STATE_NORMAL;
        return rc;
      }
      return PSCOMP_ERR_ACTION;
    case PsCompileAction::Store:
      if (vardef) {
        const uint32_t rc = table_.AppendWords(PUSH_VarIndex, variable, STORE);
        ctx_.pending = nullptr;
        ctx_.state = PSCOMP_STATE_NORMAL;
        return rc;
      }
      if (ctx_.state == PSCOMP_STATE_BYNAME) {
        const uint32_t rc = Emit(STORE_BY_NAME);
        ctx_.by_name = 0;
        ctx_.state = PSCOMP_STATE_NORMAL;
        return rc;
      }
      return PSCOMP_ERR_ACTION;
    case PsCompileAction::Exch:
      if (ctx_.pending) return vardef ? Emit(EXCH_DUMMY) : PSCOMP_ERR_NO_VARIABLE;
      return Emit(EXCH);
    case PsCompileAction::True:
    case PsCompileAction::False: {
      const uint32_t flag = entry.action == PsCompileAction::True ? 1 : 0;
      SetInitial(PSVAR_BOOLEAN, flag, "");
      return Emit(PUSH_b, flag);
    }
    case PsCompileAction::Exit: {
      // The position of the EXIT word is noted and its distance left at 0; CloseStructure fills it
      // in when the enclosing loop or repeat ends.
      exits_.push_back(Count());
      return Emit(EXIT, 0);
    }
    case PsCompileAction::Reject:
    case PsCompileAction::Run:
      return PSCOMP_ERR_ACTION;
    case PsCompileAction::NoCode:
    case PsCompileAction::SetCharWidth:
      return 0;
    default:
      return Emit(entry.opcode);
  }
}

// Decides between a procedure and a variable by reading one token ahead: an opening brace means a
// procedure. In a font definition the name is a glyph or font entry instead and goes to FontName.
uint32_t Pass::LiteralName(const std::string& token) {
  const std::string name = token.substr(1);
  if (ctx_.state == PSCOMP_STATE_FONTDEF) return FontName(name);
  // A new name's entries lie anywhere in the large indexes: fetched while the next token is read.
  trie_prefetch(name.c_str(), ctx_.operators);
  strings_.HashAhead(name.c_str(), name.size());
  vars_.PrefetchName(name.c_str(), name.size());
  std::string next;
  const bool haveNext = NextToken(next);
  if (haveNext && next[0] == '{') return ProcedureDefinition(name, next);
  return VariableDefinition(name, haveNext ? next : std::string());
}

// Starts a named procedure. Procedures can't be redefined, nested in a body or placed in an open
// variable definition. The body is compiled by the main loop afterwards, until CloseStructure
// meets its "def".
uint32_t Pass::ProcedureDefinition(const std::string& name, const std::string& brace) {
  if (trie_contains(name.c_str(), ctx_.operators)) return PSCOMP_ERR_PROC_DEFINED;
  if (braceDepth_ > 0) return PSCOMP_ERR_PROC_IN_BODY;
  if (ctx_.pending && ctx_.state == PSCOMP_STATE_VARDEF) return PSCOMP_ERR_PROC_IN_VARDEF;
  pscomp_element* element = NewElement(PSCOMP_KIND_DEFINING, 0);
  if (trie_insert(name.c_str(), ctx_.operators, element, sizeof *element)) return PSCOMP_ERR_ALLOC;
  int index = 0;
  uint32_t rc = StringIndex(name, &index);
  if (rc) return rc;
  // Three header words come first, so with 100 words in the table the body starts at 103. The
  // position must be taken before they are appended.
  const int start = Count() + 3;
  table_.SetStringConstantPosition(index, start);
  table_.AddProcedure(name, start);
  rc = table_.AppendWords(PROC_BEGIN, PROC_NAME, static_cast<uint32_t>(index));
  if (rc) return rc;
  *element = {PSCOMP_KIND_PROCEDURE, static_cast<uint32_t>(index)};
  braceDepth_ = 1;
  inProcedure_ = true;
  inCharProcedure_ = false;
  bodies_.clear();
  Requeue(brace.substr(1), tokenEol_);
  return 0;
}

// Opens a definition for a new or an existing variable. A name already defined keeps its index, so
// a second "/x ... def" writes the same variable. Names of operators, procedures and special
// comments are refused.
uint32_t Pass::VariableDefinition(const std::string& name, const std::string& next) {
  void* data = nullptr;
  pscomp_element* element = nullptr;
  if (trie_lookup(name.c_str(), ctx_.operators, &data, nullptr) == 1) {
    element = static_cast<pscomp_element*>(data);
    if (!element || element->kind != PSCOMP_KIND_VARIABLE) {
      // LiteralName has already read one token and it is not requeued. With the one skipped here,
      // "/mousedown 0 def" loses both "0" and "def".
      if (name == "mousedown" || name == "mouseup" || name == "keypressed") {
        // Old projects declare the event operators as names; the declaration is dropped.
        std::string skipped;
        NextToken(skipped);
        return 0;
      }
      return PSCOMP_ERR_LITERAL_NAME;
    }
  } else {
    if (trie_contains(name.c_str(), ctx_.special_comments)) return PSCOMP_ERR_LITERAL_NAME;
    element = NewElement(PSCOMP_KIND_DEFINING, 0);
    if (trie_insert(name.c_str(), ctx_.operators, element, sizeof *element)) return PSCOMP_ERR_ALLOC;
    int index = -1;
    if (vars_.Add(name.c_str(), &index) || index < 0) return PSCOMP_ERR_LITERAL_NAME;
    *element = {PSCOMP_KIND_VARIABLE, static_cast<uint32_t>(index)};
  }
  // The token read ahead is the first of the value; it goes back so that the main loop compiles it
  // behind DEF_BEGIN.
  Requeue(next, tokenEol_);
  const uint32_t rc = Emit(DEF_BEGIN);
  if (rc) return rc;
  ctx_.pending = element;
  pendingName_ = name;
  ctx_.state = PSCOMP_STATE_VARDEF;
  if (name == "MXscrollOnMsgSym") vars_.SetType(static_cast<int>(element->value), PSVAR_BOOLEAN);
  return 0;
}

// Starts a procedure inside a font part. Names beginning with "F" are passed over, "C" with digits
// names a glyph, and another name can supply the font's default glyph metrics. Unlike
// ProcedureDefinition it writes no name words and registers no callable name.
uint32_t Pass::FontName(const std::string& name) {
  if (braceDepth_ > 0) return PSCOMP_ERR_FONT_NAME;
  if (!name.empty() && name[0] == 'F') return 0;
  const bool character = name.size() > 1 && name[0] == 'C' && name.find_first_not_of("0123456789", 1) == std::string::npos;
  int code = 0;
  if (character) {
    // At most three digits are let through, so atoi can't overflow; "C65" gives code 65. The code
    // must then also lie within one glyph block.
    if (name.size() > 4) return PSCOMP_ERR_FONT_NAME;
    code = std::atoi(name.c_str() + 1);
    if (code >= PSTAB_GLYPHS_PER_BLOCK) return PSCOMP_ERR_FONT_NAME;
  }
  std::string brace;
  if (!NextToken(brace) || brace[0] != '{') return PSCOMP_ERR_FONT_BRACE;
  const uint32_t rc = Emit(PROC_BEGIN);
  if (rc) return rc;
  // The body starts right after PROC_BEGIN. SetCharWidth later reports this position for the
  // default metrics.
  ctx_.font_proc_position = Count();
  if (character) {
    ctx_.font_char = code;
    table_.SetGlyphPosition(code, ctx_.font_block, Count());
  } else if (!table_.CurrentFontHasWidthTable()) {
    table_.SetFontDefaultGlyphMetrics(Count(), false);
  }
  braceDepth_ = 1;
  inProcedure_ = true;
  inCharProcedure_ = character;
  bodies_.clear();
  Requeue(brace.substr(1), tokenEol_);
  return 0;
}

// Reads a bracketed list of numbers at compile time, for a variable being defined or for the
// current font's matrix; elsewhere it is an error. The elements go into the value and not into the
// code, where just BRACKET_OPEN and ARRAY_DECL appear.
uint32_t Pass::ArrayLiteral(const std::string& token) {
  uint32_t rc = table_.AppendWords(BRACKET_OPEN, ARRAY_DECL);
  if (rc) return rc;
  const bool toVariable = ctx_.state == PSCOMP_STATE_VARDEF && ctx_.pending;
  const bool toFont = ctx_.state == PSCOMP_STATE_FONTDEF;
  const int variable = toVariable ? static_cast<int>(ctx_.pending->value) : -1;
  if (toVariable && vars_.SetArray(variable, PostScript::GenericValue::NewArray())) return PSCOMP_ERR_ARRAY;
  PostScript::GenericValue matrix = PostScript::GenericValue::NewArray();
  int count = 0;
  // "[1" leaves "1" as the first element, while a lone "[" leaves nothing and the first element is
  // the next token.
  Requeue(token.substr(1), tokenEol_);
  std::string element;
  for (;;) {
    if (!NextToken(element)) return PSCOMP_ERR_ARRAY;
    if (element == "]") break;
    // "[1 2 3]": the bracket may close right after the last element.
    const bool closes = element.size() > 1 && element.back() == ']';
    if (closes) element.pop_back();
    const char first = element[0];
    const bool number = (first == '+' || first == '-' || first == '.' || (first >= '0' && first <= '9')) &&
                        element.find_first_not_of("0123456789.", 1) == std::string::npos;
    // Names, strings, comments and nested arrays are refused, and so is text glued behind the
    // bracket, as in "3]def".
    if (!number) return PSCOMP_ERR_ARRAY;
    PostScript::GenericValue value;
    Number(element, false, &value);
    if (toVariable && vars_.SetArrayElement(variable, count, value, 0)) return PSCOMP_ERR_ARRAY;
    // A matrix takes its first six numbers, stored as reals even when written as integers. Further
    // ones are read and ignored.
    if (toFont && count < 6) {
      const double element =
          value.GetType() == PostScript::GenericValueType::Real ? value.GetReal() : value.GetInteger();
      matrix.GetArray().At(static_cast<uint32_t>(count)) = PostScript::GenericValue::Real(static_cast<float>(element));
    }
    ++count;
    if (closes) break;
  }
  if (toVariable) {
    // A constant array needs at least one element.
    if (count == 0) return PSCOMP_ERR_ARRAY;
    try {
      PostScript::GenericValue constant;
      // The array is filled as a changeable one first and then replaced by a constant made from
      // it, because its elements arrive one at a time.
      constant.SetArray(PostScript::GenericValueArray::MakeConstant(vars_.GetArrayValue(variable).GetArray()));
      if (vars_.SetArray(variable, constant)) return PSCOMP_ERR_ARRAY;
    } catch (const std::exception&) {
      return PSCOMP_ERR_ARRAY;
    }
    return 0;
  }
  if (toFont) return table_.SetCurrentFontMatrix(matrix) ? PSCOMP_ERR_ARRAY : 0;
  return PSCOMP_ERR_ARRAY;
}

// Reserves three words whose content depends on the length of the body and on the keyword behind
// it. CloseStructure overwrites them; until then they are no-operations.
uint32_t Pass::OpenBody() {
  if (bodies_.size() >= PSCOMP_MAX_OPEN_BODIES) return PSCOMP_ERR_TOO_MANY_BODIES;
  ++braceDepth_;
  bodies_.push_back(Count());
  return table_.AppendWords(NOPERATION, NOPERATION, NOPERATION);
}

// Ends a body or procedure. What the brace closes is known only from the word after it, so this
// reads on past comments. Another "{" means the second body of an ifelse: it is opened, and the
// first one waits in bodies_.
uint32_t Pass::CloseBrace(const std::string& token) {
  if (braceDepth_ <= 0) return PSCOMP_ERR_BRACES;
  --braceDepth_;
  std::string next = token.substr(1);
  bool eol = tokenEol_;
  for (;;) {
    // "}def" carries its keyword with it; a lone "}" needs the next token. The end of input here
    // is an error, as a closed body without a keyword has no meaning.
    if (next.empty()) {
      if (!NextToken(next)) return PSCOMP_ERR_UNKNOWN_NAME;
      eol = tokenEol_;
    }
    if (next[0] == '{') {
      const uint32_t rc = OpenBody();
      Requeue(next.substr(1), eol);
      return rc;
    }
    if (next[0] != '%') break;
    const uint32_t rc = Comment(next);
    if (rc) return rc;
    next.clear();
  }
  void* data = nullptr;
  if (trie_lookup(next.c_str(), ctx_.operators, &data, nullptr) != 1 || !data ||
      static_cast<pscomp_element*>(data)->kind != PSCOMP_KIND_OPERATOR) {
    // Recorded here because the offending word is the one behind the brace, while Run would report
    // the brace token.
    Fail(PSCOMP_ERR_UNKNOWN_NAME, next);
    return PSCOMP_ERR_UNKNOWN_NAME;
  }
  const uint32_t rc = CloseStructure(next);
  if (rc) Fail(rc, next);
  return rc;
}

// Writes the closing words of a structure and fills in the placeholders left by OpenBody.
// Distances are relative to the word that uses them. Here w is the position just past the body,
// and p that of its first placeholder.
uint32_t Pass::CloseStructure(const std::string& keyword) {
  const int w = Count();
  uint32_t rc = 0;
  if (keyword == "def") {
    // This "def" must close the procedure's own brace: the depth is back to 0 and no body still
    // waits for its keyword.
    if (braceDepth_ != 0 || !inProcedure_ || !bodies_.empty()) return PSCOMP_ERR_ACTION;
    rc = Emit(RETURN);
    if (ctx_.state != PSCOMP_STATE_FONTDEF && ctx_.state != PSCOMP_STATE_FONTSKIP) ctx_.state = PSCOMP_STATE_NORMAL;
    inProcedure_ = false;
    inCharProcedure_ = false;
    return rc;
  }
  if (keyword == "if") {
    if (bodies_.empty()) return PSCOMP_ERR_ACTION;
    const int p = bodies_.back();
    bodies_.pop_back();
    // With p = 10 and a body of four words, w is 17. END_IF goes to 17, IF to 12, and the distance
    // 17 - 10 - 2 = 5 leads from the IF word to END_IF.
    if ((rc = Emit(END_IF))) return rc;
    if ((rc = table_.SetWordPair(p, PUSH_i_hide, static_cast<uint32_t>(w - p - 2)))) return rc;
    return Patch(p + 2, IF);
  }
  if (keyword == "ifelse") {
    if (bodies_.size() < 2) return PSCOMP_ERR_ACTION;
    const int p2 = bodies_.back();
    bodies_.pop_back();
    const int p1 = bodies_.back();
    bodies_.pop_back();
    // With p1 = 10, p2 = 15 and w = 20, IF stands at 12 with distance 5 and reaches ELSE_BEGIN at
    // 17; that one has distance 3 and reaches END_IFELSE at 20.
    if ((rc = Emit(END_IFELSE))) return rc;
    if ((rc = table_.SetWordPair(p1, PUSH_i_hide, static_cast<uint32_t>(p2 - p1)))) return rc;
    if ((rc = Patch(p1 + 2, IF))) return rc;
    if ((rc = table_.SetWordPair(p2, PUSH_i_hide, static_cast<uint32_t>(w - p2 - 2)))) return rc;
    return Patch(p2 + 2, ELSE_BEGIN);
  }
  const bool loop = keyword == "loop";
  if (loop || keyword == "repeat") {
    if (bodies_.empty()) return PSCOMP_ERR_ACTION;
    const int p = bodies_.back();
    bodies_.pop_back();
    if (loop) {
      // With p = 10 and w = 20, LOOP lands on 22 and its distance of 12 leads back to LOOP_BEGIN
      // at 10. The two other placeholders stay no-operations.
      if ((rc = table_.AppendWords(PUSH_i_hide, static_cast<uint32_t>(w + 2 - p), LOOP))) return rc;
      if ((rc = Patch(p, LOOP_BEGIN))) return rc;
    } else {
      // One distance serves both directions: with p = 10 and w = 20 it is 10, from REPEAT_BEGIN at
      // 12 forward to REPEAT at 22 and back again.
      const auto d = static_cast<uint32_t>(w - p);
      if ((rc = table_.AppendWords(PUSH_i_hide, d, REPEAT))) return rc;
      if ((rc = table_.SetWordPair(p, PUSH_i_hide, d))) return rc;
      if ((rc = Patch(p + 2, REPEAT_BEGIN))) return rc;
    }
    const int count = Count();
    // An exit behind p lies in this loop, even inside an if, while earlier ones belong to an outer
    // loop and stay. With 23 words in the table, an exit at 15 gets distance 7 and so points to
    // the closing word at 22.
    while (!exits_.empty() && exits_.back() > p) {
      const int e = exits_.back();
      exits_.pop_back();
      // A repeat needs its own exit word; a plain loop keeps the EXIT that was emitted.
      if (!loop && (rc = Patch(e, EXIT_REPEAT))) return rc;
      if ((rc = Patch(e + 1, static_cast<uint32_t>(count - 1 - e)))) return rc;
    }
    return 0;
  }
  return PSCOMP_ERR_AFTER_BRACE;
}

// ---------------------------------------------------------------- comments

uint32_t Pass::Comment(const std::string& token) {
  void* data = nullptr;
  const bool known = trie_lookup(token.c_str(), ctx_.special_comments, &data, nullptr) == 1 && data;
  if (!known || (braceDepth_ > 0 && ctx_.state != PSCOMP_STATE_FONTDEF)) {
    SkipLine();
    return 0;
  }
  return SpecialComment(token);
}

uint32_t Pass::SpecialComment(const std::string& keyword) {
  // Read before the state is looked at, so that the words of an argument are consumed even when
  // the comment has no effect here; otherwise they would be compiled as names.
  const std::string argument = TakesArgument(keyword) ? ReadArgument() : std::string();
  pscomp_file_entry& file = ctx_.files[ctx_.depth];
  const bool head = ctx_.state == PSCOMP_STATE_PROJECTHEAD;
  if (keyword == "%?projecthead") {
    if (braceDepth_ > 0) return PSCOMP_ERR_HEAD_IN_BODY;
    ctx_.state = PSCOMP_STATE_PROJECTHEAD;
  } else if (keyword == "%?bbox") {
    if (!head) return 0;
    int32_t box[4];
    const char* at = argument.c_str();
    for (int32_t& v : box) {
      char* end = nullptr;
      errno = 0;
      const long n = std::strtol(at, &end, 10);
      // No number could be read at this place, so fewer than four were given or one is malformed.
      if (end == at) {
        Fail(PSCOMP_ERR_BBOX, argument);
        return PSCOMP_ERR_BBOX;
      }
      v = static_cast<int32_t>(n);
      at = end;
    }
    // Each of the four values is emitted as its own PROC_BBOX pair, eight words together, and only
    // after all four have been read.
    for (const int32_t v : box) {
      if (const uint32_t rc = Emit(PROC_BBOX, static_cast<uint32_t>(v))) return rc;
    }
    table_.SetBoundingBox(box[0], box[1], box[2], box[3]);
    // This closes the project head. "%?position" and "%?scale" behind it are ignored, so they have
    // to come before the box.
    ctx_.state = PSCOMP_STATE_NORMAL;
  } else if (keyword == "%?position") {
    if (!head) return 0;
    if (argument.compare(0, 255, "Center") == 0) {
      table_.SetPosition(PSTAB_POSITION_CENTER);
    } else if (argument.compare(0, 255, "LeftBottom") == 0) {
      table_.SetPosition(PSTAB_POSITION_LEFT_BOTTOM);
    } else {
      Fail(PSCOMP_ERR_POSITION, argument);
      return PSCOMP_ERR_POSITION;
    }
  } else if (keyword == "%?scale") {
    if (!head) return 0;
    static const char* const kModes[] = {"Parent", "ProportionalFit", "BestFit"};
    int mode = 0;
    for (int i = 0; i < 3; ++i) {
      if (argument.compare(0, 255, kModes[i]) == 0) mode = i + 1;
    }
    // Modes are numbered from 1 in the order of the list, which leaves 0 free to mean an unknown
    // word.
    if (!mode) {
      Fail(PSCOMP_ERR_SCALE, argument);
      return PSCOMP_ERR_SCALE;
    }
    table_.SetScalingMode(mode);
  } else if (keyword == "%?proj_name") {
    table_.SetProjectName(argument.c_str());
  } else if (keyword == "%?proj_info") {
    table_.SetProjectInfo(argument.c_str());
  } else if (keyword == "%?proj_ver") {
    table_.SetProjectVersion(argument.c_str());
  } else if (keyword == "%?class") {
    CopyField(file.class_name, sizeof file.class_name, argument);
    // The file's name has to begin with the class name: "Valve.ps" accepts class "Valve". The
    // stored, possibly shortened, class name is what is compared.
    if (std::strncmp(file.name, file.class_name, std::strlen(file.class_name)) != 0) {
      Fail(PSCOMP_ERR_CLASS, argument);
      return PSCOMP_ERR_CLASS;
    }
  } else if (keyword == "%?version") {
    CopyField(file.version, sizeof file.version, argument);
  } else if (keyword == "%?fontbegin") {
    ctx_.state = PSCOMP_STATE_FONTDEF;
  } else if (keyword == "%?fontbreak" || keyword == "%?fontend") {
    ctx_.state = PSCOMP_STATE_FONTSKIP;
    // The glyphs that follow the next "%?fontbegin" go to the next block of the same font.
    ++ctx_.font_block;
  } else if (keyword == "%?fontfile") {
    // The limit matters for a new font only; one already in the table can be named again when the
    // table is full.
    if (FindFont(file.class_name) < 0 && table_.GetFontCount() >= PSCOMP_MAX_FONTS) return PSCOMP_ERR_FONT_FILE;
    // Takes the name and version from the file's record, so "%?class" and "%?version" must come
    // before this comment.
    if (table_.AddFont(file.class_name, file.version, 0, 1)) return PSCOMP_ERR_FONT_FILE;
    ctx_.font_block = 0;
    ctx_.state = PSCOMP_STATE_FONTSKIP;
  } else if (keyword == "%?partend") {
    ctx_.state = PSCOMP_STATE_NORMAL;
  } else if (keyword == "%?use") {
    static const char* const kScopes[] = {"INP", "OUT", "GLO", "MEM", "LOC", "STATIC", "STC", "CONST", "GLO_DEMAND", "OTHER"};
    if (ctx_.current_variable < 0) return PSCOMP_ERR_NO_VARIABLE;
    for (uint32_t i = 0; i < 10; ++i) {
      if (argument == kScopes[i]) {
        // The scope number is the place in the list counted from 1, INP being 1 and OTHER 10.
        // Reordering the list would change the stored scopes.
        vars_.SetScope(ctx_.current_variable, i + 1, false);
        return 0;
      }
    }
    Fail(PSCOMP_ERR_USE, argument);
    return PSCOMP_ERR_USE;
  } else if (keyword == "%?type") {
    // Outside the normal state, for example in an open definition, the comment is ignored without
    // an error.
    if (ctx_.state != PSCOMP_STATE_NORMAL) return 0;
    static const struct {
      const char* word;
      uint32_t type;
    } kTypes[] = {{"DINT", PSVAR_INTEGER}, {"REAL", PSVAR_REAL},    {"STRI", PSVAR_STRING},
                  {"STRING", PSVAR_STRING}, {"BOOL", PSVAR_BOOLEAN}, {"ARR", PSVAR_ARRAY}};
    if (ctx_.current_variable < 0) return PSCOMP_ERR_NO_VARIABLE;
    for (const auto& t : kTypes) {
      if (argument == t.word) {
        vars_.DeclareType(ctx_.current_variable, t.type);
        return 0;
      }
    }
    Fail(PSCOMP_ERR_TYPE, argument);
    return PSCOMP_ERR_TYPE;
  }
  return 0;
}

// ---------------------------------------------------------------- libraries and fonts

uint32_t Pass::Include() {
  const std::string& text = afterString_ ? lastString_ : previous_;
  const std::size_t ps = text.find(".ps");
  if (ps == std::string::npos) return PSCOMP_ERR_RUN_NAME;
  // Text behind the first ".ps" is cut off, so "lib.ps x" names "lib.ps".
  const std::string name = text.substr(0, ps + 3);
  if (ctx_.depth >= PSCOMP_FILE_DEPTH - 1) return PSCOMP_ERR_NESTING;
  const int count = Count();
  // The literal's PUSH_s pair must be the last two words, because they are removed below: the name
  // is used now and must not stay on the run-time stack.
  if (ctx_.last_string_end != count || count < 2 || table_.GetWord(count - 2) != PUSH_s) return PSCOMP_ERR_RUN_PLACE;
  // Saves what EndOfFile needs to resume this file; ctx_.current and ctx_.line are overwritten
  // once the library is open.
  ctx_.files[ctx_.depth].handle = ctx_.current;
  ctx_.files[ctx_.depth].saved_line = ctx_.line;
  ++ctx_.depth;
  pscomp_file_entry& entry = ctx_.files[ctx_.depth];
  entry = pscomp_file_entry{};
  CopyField(entry.name, sizeof entry.name, name);
  const auto back = [this]() {
    ctx_.files[ctx_.depth] = pscomp_file_entry{};
    --ctx_.depth;
  };
  table_.RemoveLastWord();
  table_.RemoveLastWord();
  ctx_.last_string_end = -1;
  if (ctx_.line_callback) ctx_.line_callback(ctx_.line_user, ctx_.line, pscomp_file_stack_text(&ctx_, 128).c_str());
  bool listed = false;
  std::string* freeSlot = nullptr;
  for (std::string& library : ctx_.libraries) {
    if (library == name) listed = true;
    if (!freeSlot && library.empty()) freeSlot = &library;
  }
  // A library is compiled once per project, so a repeated run adds nothing. If the file is still
  // open further up the stack, the project includes itself and that is an error.
  if (listed) {
    const bool open = IsOpenFile(name);
    back();
    return open ? PSCOMP_ERR_INCLUDE_CYCLE : 0;
  }
  if (!freeSlot) {
    back();
    return 0;
  }
  *freeSlot = name;
  // Shorter than four characters would leave no name before ".ps". The confinement check stands
  // here as well because a host's open hook gets the path directly.
  if (name.size() < 4 || name.size() > 639 || !IsConfinedName(name)) {
    ReportOpenFailure(ctx_, name, IsConfinedName(name) ? ENOENT : EACCES);
    back();
    return MAPPING_ERR_UNKNOWN_FILE;
  }
  const std::string stem = name.substr(0, name.size() - 3);
  // "lib.ps" is sought as "lib/lib.ps" first and then as "lib.ps" in the project folder.
  FILE* handle = OpenSource(ctx_, stem + "/" + name);
  // Saved at once, since the second OpenSource sets errno to 0.
  int error = handle ? 0 : errno;
  if (!handle) {
    handle = OpenSource(ctx_, name);
    // A refusal of either place is what the project hears, not the miss of the other.
    if (!handle && error != EACCES) error = errno;
  }
  if (!handle) {
    ReportOpenFailure(ctx_, name, error);
    back();
    return MAPPING_ERR_UNKNOWN_FILE;
  }
  // The words of the including line must be recorded before the mapping switches to the library.
  MapFlush();
  if (ctx_.mapping) ctx_.mapping->enterPostscriptLibrary(entry.name);
  mapLine_ = 0;
  savedPush_[ctx_.depth - 1] = pushed_;
  pushed_ = kNoChar;
  entry.handle = handle;
  ctx_.current = handle;
  ctx_.line = 1;
  ReserveFor(handle);
  return 0;
}

// Turns "/Name size selectfont" from a started variable definition into a font selection. The size
// must be an integer literal directly behind the name, so the last three words have to be
// DEF_BEGIN, PUSH_num and the size.
uint32_t Pass::SelectFont() {
  const int n = Count();
  if (ctx_.state != PSCOMP_STATE_VARDEF || !ctx_.pending || n < 3 || table_.GetWord(n - 3) != DEF_BEGIN ||
      table_.GetWord(n - 2) != PUSH_num)
    return PSCOMP_ERR_SELECTFONT;
  int size = static_cast<int32_t>(table_.GetWord(n - 1));
  // With n = 53 the words at 50 to 52 are DEF_BEGIN, PUSH_num and the size. The size is taken off
  // and pushed again at 52 and 53, the font id goes over 50 and 51, and SELECTFONT follows at 54.
  table_.RemoveLastWord();
  CPSTab::ScaleLegacyFontSize(pendingName_.c_str(), &size);
  uint32_t rc = Emit(PUSH_num, static_cast<uint32_t>(size));
  if (rc) return rc;
  int id = FontId(pendingName_, false);
  if (id < 0) {
    // Selected before its definition: a provisional entry now, resolved when the pass ends.
    if (ctx_.font_fixups.size() >= PSCOMP_MAX_FONT_FIXUPS) return PSCOMP_ERR_ALLOC;
    id = FontId(pendingName_, true);
    if (id < 0) id = table_.GetFontId(-1);
    // n - 2 is the word that holds the font id, which End overwrites with the final one.
    pscomp_font_fixup fixup{static_cast<uint32_t>(n - 2), {}};
    CopyField(fixup.name, 118, pendingName_);
    ctx_.font_fixups.push_back(fixup);
  }
  if ((rc = table_.SetWordPair(n - 3, PUSH_num, static_cast<uint32_t>(id)))) return rc;
  rc = Emit(SELECTFONT);
  ctx_.state = PSCOMP_STATE_NORMAL;
  ctx_.pending = nullptr;
  return rc;
}

int Pass::FindFont(const char* className) const { return table_.FindFont(className); }

int32_t Pass::FontId(const std::string& fullName, bool add) {
  int32_t id = table_.GetOrAddFontId(fullName.c_str(), false);
  if (id >= 0 || !add || table_.GetFontCount() >= PSCOMP_MAX_FONTS) return id;
  // Selecting a font by name does not change the font that glyph definitions go to.
  PSFontEntry* current = nullptr;
  table_.GetCurrentFont(&current, nullptr, nullptr);
  // Name and version are copied before the addition, so restoring the font does not depend on the
  // old entry staying in place.
  const std::string name = current ? current->name : "";
  const std::string version = current ? current->version : "";
  id = table_.GetOrAddFontId(fullName.c_str(), true);
  // Adding the earlier font again makes it the current one; the pointer is just tested here, not
  // read.
  if (current) table_.AddFont(name.c_str(), version.c_str(), 0, 0);
  return id;
}

// Takes the glyph width at compile time from the two numbers pushed before the operator. Outside a
// font procedure it does nothing. The metrics must be taken before the four words are removed.
uint32_t Pass::SetCharWidth() {
  if (ctx_.state != PSCOMP_STATE_FONTDEF || braceDepth_ == 0 || !inProcedure_) return 0;
  const int n = Count();
  const bool pushes = n >= 4 && (table_.GetWord(n - 4) == PUSH_num || table_.GetWord(n - 4) == PUSH_f) &&
                      (table_.GetWord(n - 2) == PUSH_num || table_.GetWord(n - 2) == PUSH_f);
  if (table_.CurrentFontHasWidthTable() && inCharProcedure_) {
    if (const uint32_t rc = table_.SetGlyphMetricsFromPushes(ctx_.font_char, ctx_.font_block)) {
      // Unusable metrics give a warning and the compilation goes on.
      msg_put_info(rc, PS_PRIO_WARNING, 0, static_cast<uint32_t>(ctx_.font_char), static_cast<uint32_t>(ctx_.line));
    }
  } else {
    table_.SetFontDefaultGlyphMetrics(ctx_.font_proc_position, pushes);
  }
  // Only the two pushes themselves go; other code stays where it is.
  if (pushes) {
    for (int i = 0; i < 4; ++i) table_.RemoveLastWord();
  }
  return 0;
}

uint32_t Pass::End() {
  // A brace still open at the end of input means an unfinished body or procedure.
  if (braceDepth_ != 0) return PSCOMP_ERR_BRACES;
  for (const pscomp_font_fixup& fixup : ctx_.font_fixups) {
    // The fonts defined in the sources are known by now, so a font selected before its definition
    // gets its real id. One that is still missing is added while there is room.
    const int32_t id = FontId(fixup.name, true);
    if (id < 0) {
      CopyField(ctx_.error_expression, sizeof ctx_.error_expression, fixup.name);
      return PS_CAIRO_ERR_FONT_FILE;
    }
    if (const uint32_t rc = table_.SetWord(static_cast<int>(fixup.position), static_cast<uint32_t>(id))) return rc;
  }
  return 0;
}

// The current file is normally also listed in its stack entry. Clearing ctx.current when the two
// match keeps the same handle from being closed twice.
void CloseFiles(pscomp_context& ctx) {
  for (pscomp_file_entry& entry : ctx.files) {
    if (entry.handle && ctx.close) ctx.close(entry.handle);
    if (entry.handle == ctx.current) ctx.current = nullptr;
    entry.handle = nullptr;
  }
  if (ctx.current && ctx.close) ctx.close(ctx.current);
  ctx.current = nullptr;
}

void Release(pscomp_context& ctx) {
  CloseFiles(ctx);
  ctx.files.clear();
  ctx.libraries.clear();
  // The tries were given pointers to the elements, so they are destroyed before the list is
  // cleared.
  if (ctx.operators) trie_destroy(&ctx.operators, 0);
  if (ctx.special_comments) trie_destroy(&ctx.special_comments, 0);
  ctx.elements.clear();
  ctx.font_fixups.clear();
  ctx.table.reset();
}

}  // namespace

// Builds text like "/main.ps:12/lib.ps:3", outermost file first. Suspended files show the line
// saved at their run, the innermost one the current line. The result has at most size - 1
// characters.
std::string pscomp_file_stack_text(const pscomp_context* ctx, std::size_t size) {
  std::string text;
  if (!ctx || size < 4) return text;
  for (int level = 0; level <= ctx->depth && level < static_cast<int>(ctx->files.size()); ++level) {
    const pscomp_file_entry& entry = ctx->files[level];
    const uint32_t line = level == ctx->depth ? ctx->line : entry.saved_line;
    const std::string piece = "/" + std::string(entry.name[0] ? entry.name : "<string>") + ":" + std::to_string(line);
    if (text.size() + piece.size() >= size) {
      // Leaves room for the three dots and a closing zero byte: for size 128 the text is cut at
      // 124 characters and ends up 127 long.
      const std::size_t room = size - 1 - 3;
      if (text.size() < room) text += piece.substr(0, room - text.size());
      else text.resize(room);
      text += "...";
      break;
    }
    text += piece;
  }
  return text;
}

// Brings a context to its starting state, releasing what an earlier use left, and fills both tries
// with the keywords. The line callback and the open and close hooks are reset, so a host sets them
// afterwards; the error and progress hooks are left as they are.
uint32_t pscomp_init(pscomp_context* ctx, uint32_t option, int capacity) {
  if (!ctx) return kApiNoTable;
  Release(*ctx);
  try {
    ctx->files.assign(PSCOMP_FILE_DEPTH, pscomp_file_entry{});
    ctx->libraries.assign(PSCOMP_LIBRARIES, std::string());
    ctx->table = std::make_unique<CPSTab>(capacity > 0 ? capacity : PSTAB_DEFAULT_CAPACITY);
  } catch (const std::exception&) {
    return PSCOMP_ERR_ALLOC;
  }
  ctx->pending = nullptr;
  ctx->current_variable = -1;
  ctx->state = PSCOMP_STATE_NORMAL;
  ctx->option = option;
  ctx->initial_type = 0;
  ctx->initial_word = 0;
  ctx->initial_text.clear();
  ctx->initial_variable = -1;
  ctx->depth = 0;
  ctx->current = nullptr;
  ctx->project_dir.clear();
  ctx->font_proc_position = ctx->font_char = ctx->font_block = 0;
  ctx->line = 1;
  ctx->line_callback = nullptr;
  ctx->line_user = nullptr;
  ctx->line_interval = 1000;
  ctx->error = 0;
  ctx->error_expression[0] = ctx->error_file[0] = ctx->error_stack[0] = '\0';
  ctx->error_line = 0;
  ctx->last_string_end = -1;
  ctx->open = nullptr;
  ctx->close = DefaultClose;
  ctx->cancel = 0;
  if (trie_create(&ctx->operators) || trie_create(&ctx->special_comments)) return PSCOMP_ERR_ALLOC;
  const PsKeywordTables& tables = pscomp_keyword_tables();
  for (std::size_t i = 0; i < tables.operator_count; ++i) {
    // The value is the keyword's place in the table, which Name uses to get back to its entry.
    ctx->elements.push_back({PSCOMP_KIND_OPERATOR, static_cast<uint32_t>(i)});
    if (trie_insert(tables.operators[i].keyword, ctx->operators, &ctx->elements.back(), sizeof(pscomp_element)))
      return PSCOMP_ERR_ALLOC;
  }
  for (std::size_t i = 0; i < tables.special_comment_count; ++i) {
    ctx->elements.push_back({PSCOMP_KIND_SPECIAL_COMMENT, static_cast<uint32_t>(i)});
    if (trie_insert(tables.special_comments[i].keyword, ctx->special_comments, &ctx->elements.back(),
                    sizeof(pscomp_element)))
      return PSCOMP_ERR_ALLOC;
  }
  ctx->by_name = 1;
  return 0;
}

// Opens the project's main file on a context that pscomp_init has prepared. The path up to its
// last separator becomes the project folder, below which the libraries are sought: "proj/main.ps"
// gives "proj/" and "main.ps".
uint32_t pscomp_open_main(pscomp_context* ctx, const char* file, pscomp_open_fn open, pscomp_close_fn close) {
  if (!ctx || ctx->files.empty() || !ctx->table) return kApiNoTable;
  ctx->open = open;
  ctx->close = close ? close : DefaultClose;
  ctx->depth = 0;
  const std::string name = file ? file : "";
  pscomp_file_entry& entry = ctx->files[0];
  entry = pscomp_file_entry{};
  CopyField(entry.name, sizeof entry.name, name);
  const std::size_t slash = name.find_last_of("/\\");
  ctx->project_dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  FILE* handle = file ? OpenSource(*ctx, name.substr(ctx->project_dir.size())) : nullptr;
  if (!handle) {
    ReportOpenFailure(*ctx, name, errno);
    return MAPPING_ERR_UNKNOWN_FILE;
  }
  entry.handle = handle;
  ctx->current = handle;
  ctx->line = 1;
  return 0;
}

// Returns 0 in every case. A source that could not be opened shows up later, when pscomp_compile
// finds none and returns PSCOMP_ERR_NO_SOURCE.
uint32_t pscomp_open_source(pscomp_context* ctx, const char* file, pscomp_open_fn open, pscomp_close_fn close,
                            uint32_t option, int capacity) {
  if (pscomp_init(ctx, option, capacity) == 0) pscomp_open_main(ctx, file, open, close);
  return 0;
}

uint32_t pscomp_compile(pscomp_context* ctx) {
  if (!ctx || !ctx->table || ctx->files.size() != PSCOMP_FILE_DEPTH || !ctx->operators || !ctx->special_comments)
    return kApiNoTable;
  // A cancel request made before this point is forgotten; one counts only while the pass runs.
  ctx->cancel = 0;
  uint32_t rc;
  if (!ctx->current) {
    rc = PSCOMP_ERR_NO_SOURCE;
    ctx->error = rc;
  } else {
    try {
      Pass pass(*ctx);
      rc = pass.Run();
    } catch (const std::bad_alloc&) {
      // Memory ran out somewhere in the pass: the compilation fails, the program goes on.
      rc = PSCOMP_ERR_ALLOC;
      if (!ctx->error) ctx->error = rc;
    }
  }
  // A context compiles once: its files and lists go now, the table stays until reset.
  CloseFiles(*ctx);
  // With the file list empty, a second call fails the check at the top and returns kApiNoTable
  // until pscomp_init has run again.
  ctx->files.clear();
  ctx->libraries.clear();
  ctx->depth = 0;
  return rc;
}

// Each output pointer may be null. The record is cleared by pscomp_init and not by pscomp_reset,
// so it can still be read after a reset.
uint32_t pscomp_get_error(const pscomp_context* ctx, std::string* expression, uint32_t* line, std::string* file,
                          std::string* fileStack) {
  if (!ctx) return kApiNoTable;
  if (expression) *expression = ctx->error_expression;
  if (line) *line = ctx->error_line;
  if (file) *file = ctx->error_file;
  if (fileStack) *fileStack = ctx->error_stack;
  return ctx->error;
}

uint32_t pscomp_reset(pscomp_context* ctx) {
  if (!ctx) return kApiNoTable;
  Release(*ctx);
  return 0;
}

// Just sets the flag; the pass stops with PSCOMP_ERR_CANCELLED when Progress next reads it. Code
// words compiled until then stay in the table.
void pscomp_cancel(pscomp_context* ctx) {
  if (ctx) ctx->cancel = 1;
}

// Opens a regular file that really lies below the folder, comparing resolved paths so that links
// and ".." are followed first. On failure it returns null with errno set: EACCES for a refusal,
// which ReportOpenFailure words differently from a missing file. The caller owns the returned
// handle.
FILE* pscomp_open_in_folder(const std::string& folder, const std::string& name, const char* mode) {
  std::string path = folder + name;
  for (std::size_t i = folder.size(); i < path.size(); ++i) {
    if (path[i] == '\\') path[i] = '/';
  }
  std::unique_ptr<char, decltype(&std::free)> real_folder(realpath(folder.empty() ? "." : folder.c_str(), nullptr),
                                                         &std::free);
  std::unique_ptr<char, decltype(&std::free)> real_file(realpath(path.c_str(), nullptr), &std::free);
  if (!real_folder || !real_file) {
    errno = ENOENT;
    return nullptr;
  }
  // A link inside the project may not lead out of it.
  std::string inside = real_folder.get();
  // Without the closing slash, folder "/proj" would also accept "/project2/a.ps". The root folder
  // already ends in one.
  if (inside.back() != '/') inside += '/';
  if (std::strncmp(real_file.get(), inside.c_str(), inside.size()) != 0) {
    errno = EACCES;
    return nullptr;
  }
  // Opened without waiting, so that a FIFO or device named like a source never blocks the
  // compile; only a regular file is read.
  const int fd = vemtic::OpenRegularFile(real_file.get(), O_RDONLY);
  if (fd < 0) {
    // OpenRegularFile's EINVAL is turned into the code that callers read as a refusal.
    if (errno == EINVAL) errno = EACCES;
    return nullptr;
  }
  FILE* file = ::fdopen(fd, mode);
  // The descriptor passes to the stream only when fdopen succeeds, so on failure it is closed
  // here.
  if (!file) ::close(fd);
  return file;
}
