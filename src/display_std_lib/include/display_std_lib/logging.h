#pragma once
// Logging of the display programs: the system's severities over spdlog, a rolling log
// file per program in the text or the CSV layout (chosen by the ".csv" file name), or the
// console. Tests read what was logged through a Capture.
//
//   VLOG_INFO << "Connecting to " << host;
//   VLOGF_ERROR("new_state=%d (%s)", state, name);
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vemtic::log {

enum class Severity : int { none = 0, fatal = 1, error = 2, warning = 3, info = 4, debug = 5, verbose = 6 };

// "NONE", "FATAL", "ERROR", "WARN", "INFO", "DEBUG", "VERB".
const char* SeverityName(Severity severity);
// Accepts those names in any case (also "WARNING", "VERBOSE") and the digits 0-6;
// anything else gives the fallback.
Severity SeverityFromString(std::string_view text, Severity fallback);
// The severity named by the first letter of a level text as the camera programs read it
// (F, E, W, I, D, V; anything else, lower case included, is none).
Severity SeverityFromFirstLetter(std::string_view text);

struct Config {
  Severity level = Severity::info;
  std::string file;                     // empty: console; ".csv" ending: CSV layout
  std::size_t max_file_size = 1 << 20;  // bytes before the file rolls over
  std::size_t max_files = 3;            // rolled files kept besides the current one
  bool console = false;                 // also write to the console when a file is given
};

// Sets up the program's log (replaces any earlier set-up). Never throws: a file that
// cannot be opened falls back to the console with an error record.
void Init(const Config& config);
void SetLevel(Severity level);
Severity Level();
bool Enabled(Severity severity);
// Writes out everything buffered (tests, program exit).
void Flush();
// A process-wide mark put into every text line as "[prefix] " after the time (the camera
// viewers mark their lines "cam<n>"); empty: no mark. Set once, before other threads log.
void SetLinePrefix(const std::string& prefix);
std::string LinePrefix();

// A secret (a login word) on its way through the calling thread: while the object lives, every
// record this thread writes shows each occurrence of the word as '*' characters, whichever
// layer writes the record. An empty word masks nothing.
class ScopedSecret {
 public:
  explicit ScopedSecret(std::string word);
  ~ScopedSecret();
  ScopedSecret(const ScopedSecret&) = delete;
  ScopedSecret& operator=(const ScopedSecret&) = delete;
};
// The text with the secrets in force on this thread masked; for text that is escaped or cut
// before it is logged (the mask must see the bytes as they are).
std::string MaskSecrets(std::string text);

// One record. `self` is the object the record is about (the CSV "This" column), or null.
void Write(Severity severity, const char* function, int line, const void* self, std::string_view message);
void Printf(Severity severity, const char* function, int line, const void* self, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// The two layouts, as they appear in the file (without line end).
std::string FormatText(int64_t unix_ms, Severity severity, uint64_t tid, const char* function, int line,
                       std::string_view message, std::string_view prefix = {});
std::string FormatCsv(int64_t unix_ms, Severity severity, uint64_t tid, const void* self, const char* function,
                      int line, std::string_view message);
inline constexpr const char* kCsvHeader = "Date;Time;Severity;TID;This;Function;Message";

struct Record {
  Severity severity;
  std::string function;
  std::string message;
};

// Collects every record written while it lives (on any thread). It sets the level to
// `level` while it lives and restores the earlier level at the end.
class Capture {
 public:
  explicit Capture(Severity level = Severity::verbose);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Record> Records() const;
  // Records of that severity whose message contains the text.
  std::size_t Count(Severity severity, std::string_view text) const;
  bool Contains(Severity severity, std::string_view text) const { return Count(severity, text) > 0; }
  void Clear();

 private:
  friend void Write(Severity, const char*, int, const void*, std::string_view);
  void Add(Severity severity, const char* function, std::string_view message);
  Severity previous_;
  struct Impl;
  Impl* impl_;
};

class Line {
 public:
  Line(Severity severity, const char* function, int line, const void* self)
      : severity_(severity), function_(function), line_(line), self_(self) {}
  ~Line() { Write(severity_, function_, line_, self_, stream_.str()); }
  std::ostringstream& stream() { return stream_; }

 private:
  Severity severity_;
  const char* function_;
  int line_;
  const void* self_;
  std::ostringstream stream_;
};

// Turns the streamed line into void for the macro's conditional expression; binds looser than <<.
struct Voidify {
  void operator&(std::ostream&) {}
};

}  // namespace vemtic::log

// One expression, so that the macro is safe as the only statement of an unbraced if or else; the
// line's text is built only when its severity is enabled.
#define VLOG_AT(sev, self)                                  \
  !::vemtic::log::Enabled(sev)                              \
      ? (void)0                                             \
      : ::vemtic::log::Voidify() &                          \
            ::vemtic::log::Line((sev), __func__, __LINE__, (self)).stream()

#define VLOG_FATAL VLOG_AT(::vemtic::log::Severity::fatal, nullptr)
#define VLOG_ERROR VLOG_AT(::vemtic::log::Severity::error, nullptr)
#define VLOG_WARN VLOG_AT(::vemtic::log::Severity::warning, nullptr)
#define VLOG_INFO VLOG_AT(::vemtic::log::Severity::info, nullptr)
#define VLOG_DEBUG VLOG_AT(::vemtic::log::Severity::debug, nullptr)
#define VLOG_VERB VLOG_AT(::vemtic::log::Severity::verbose, nullptr)

#define VLOGF(sev, ...)                                                         \
  do {                                                                          \
    if (::vemtic::log::Enabled(sev))                                            \
      ::vemtic::log::Printf((sev), __func__, __LINE__, nullptr, __VA_ARGS__);   \
  } while (0)
#define VLOGF_FATAL(...) VLOGF(::vemtic::log::Severity::fatal, __VA_ARGS__)
#define VLOGF_ERROR(...) VLOGF(::vemtic::log::Severity::error, __VA_ARGS__)
#define VLOGF_WARN(...) VLOGF(::vemtic::log::Severity::warning, __VA_ARGS__)
#define VLOGF_INFO(...) VLOGF(::vemtic::log::Severity::info, __VA_ARGS__)
#define VLOGF_DEBUG(...) VLOGF(::vemtic::log::Severity::debug, __VA_ARGS__)
#define VLOGF_VERB(...) VLOGF(::vemtic::log::Severity::verbose, __VA_ARGS__)
