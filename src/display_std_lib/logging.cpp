/*
 * Turns log calls into finished text or CSV lines and hands them to an spdlog logger that writes
 * to standard error, a rotating file or both. Printf formats its arguments and passes on to Write,
 * which checks the level, masks this thread's secrets, builds the line and then feeds the active
 * captures. The logger, line prefix and capture list sit in one state object behind a mutex, while
 * the level is an atomic that can be read without it. Init is optional: without it, the first
 * written line sets up a console logger.
 */
#include "display_std_lib/logging.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

namespace vemtic::log {
namespace {

struct LogState {
  std::mutex lock;  // guards logger, csv and captures
  std::shared_ptr<spdlog::logger> logger;
  bool csv = false;
  // Also read and written under lock: Write passes it to FormatText while holding the mutex.
  std::string prefix;
  std::vector<Capture*> captures;
};

// Built on first use, so a log call from another file's static initialiser finds a complete state.
LogState& state() {
  static LogState s;
  return s;
}

std::atomic<int> g_level{static_cast<int>(Severity::info)};
// The secrets of this thread (ScopedSecret), innermost last.
thread_local std::vector<std::string> t_secrets;
// Lets Write skip the capture list when nothing captures. The list itself is still guarded by the
// state's lock.
std::atomic<int> g_captures{0};

spdlog::level::level_enum to_spdlog(Severity s) {
  switch (s) {
    case Severity::fatal: return spdlog::level::critical;
    case Severity::error: return spdlog::level::err;
    case Severity::warning: return spdlog::level::warn;
    case Severity::info: return spdlog::level::info;
    case Severity::debug: return spdlog::level::debug;
    case Severity::verbose: return spdlog::level::trace;
    case Severity::none: break;
  }
  return spdlog::level::off;
}

uint64_t thread_id() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

int64_t unix_ms_now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Splits milliseconds since 1970 into local calendar time and the rest: 1700000000123 gives second
// 1700000000 and ms 123. localtime_r fills the caller's tm, so threads share no buffer.
void split_time(int64_t unix_ms, std::tm& tm, int& ms) {
  std::time_t secs = static_cast<std::time_t>(unix_ms / 1000);
  ms = static_cast<int>(unix_ms % 1000);
  localtime_r(&secs, &tm);
}

std::shared_ptr<spdlog::logger> console_logger() {
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  auto logger = std::make_shared<spdlog::logger>("vemtic", sink);
  // The line arrives complete from FormatText or FormatCsv, so spdlog adds no head of its own. Its
  // level stays at trace because Enabled has already done the filtering.
  logger->set_pattern("%v");
  logger->set_level(spdlog::level::trace);
  return logger;
}

}  // namespace

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::none: return "NONE";
    case Severity::fatal: return "FATAL";
    case Severity::error: return "ERROR";
    case Severity::warning: return "WARN";
    case Severity::info: return "INFO";
    case Severity::debug: return "DEBUG";
    case Severity::verbose: return "VERB";
  }
  return "NONE";
}

// Accepts names in any case and a single digit from 0 to 6, which is taken as the enum's number.
// Everything else, such as "7", "10" or an empty text, gives the fallback.
Severity SeverityFromString(std::string_view text, Severity fallback) {
  std::string up;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char c : text) up.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (up.size() == 1 && up[0] >= '0' && up[0] <= '6') return static_cast<Severity>(up[0] - '0');
  if (up == "NONE") return Severity::none;
  if (up == "FATAL") return Severity::fatal;
  if (up == "ERROR") return Severity::error;
  if (up == "WARN" || up == "WARNING") return Severity::warning;
  if (up == "INFO") return Severity::info;
  if (up == "DEBUG") return Severity::debug;
  if (up == "VERB" || up == "VERBOSE") return Severity::verbose;
  return fallback;
}

// Looks at the first character alone and only in upper case: "Warning" gives warning, "warning"
// gives none. Write drops a message of severity none.
Severity SeverityFromFirstLetter(std::string_view text) {
  switch (text.empty() ? '\0' : text[0]) {
    case 'F': return Severity::fatal;
    case 'E': return Severity::error;
    case 'W': return Severity::warning;
    case 'I': return Severity::info;
    case 'D': return Severity::debug;
    case 'V': return Severity::verbose;
    default: return Severity::none;
  }
}

std::string FormatText(int64_t unix_ms, Severity severity, uint64_t tid, const char* function, int line,
                       std::string_view message, std::string_view prefix) {
  std::tm tm{};
  int ms = 0;
  split_time(unix_ms, tm, ms);
  char head[128];
  std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  std::string out(head);
  if (!prefix.empty()) {
    out += '[';
    out.append(prefix.data(), prefix.size());
    out += "] ";
  }
  // head is reused here, which is fine because out already holds a copy of the time. The name is
  // padded to five characters, the length of FATAL and ERROR, so WARN gets one more space and the
  // columns stay aligned.
  std::snprintf(head, sizeof head, "%-5s [%llu] ", SeverityName(severity), static_cast<unsigned long long>(tid));
  out += head;
  out += '[';
  out += function ? function : "";
  out += '@';
  out += std::to_string(line);
  out += "] ";
  out.append(message.data(), message.size());
  return out;
}

std::string FormatCsv(int64_t unix_ms, Severity severity, uint64_t tid, const void* self, const char* function,
                      int line, std::string_view message) {
  std::tm tm{};
  int ms = 0;
  split_time(unix_ms, tm, ms);
  char head[160];
  std::snprintf(head, sizeof head, "%04d/%02d/%02d;%02d:%02d:%02d.%03d;%s;%llu;%p;", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms, SeverityName(severity),
                static_cast<unsigned long long>(tid), self);
  std::string out(head);
  out += function ? function : "";
  out += '@';
  out += std::to_string(line);
  out += ";\"";
  // Keeps a message to one quoted field on one line: quotes are doubled and line breaks become
  // spaces. The text say "hi" is written as "say ""hi""".
  for (char c : message) {
    if (c == '"') out += '"';
    if (c == '\n' || c == '\r') c = ' ';
    out += c;
  }
  out += '"';
  return out;
}

void Init(const Config& config) {
  std::shared_ptr<spdlog::logger> logger;
  bool csv = false;
  std::string failure;
  if (!config.file.empty()) {
    // The file name alone chooses the format, and the comparison is case-sensitive: "run.csv"
    // gives CSV, "run.CSV" gives text lines.
    csv = config.file.size() >= 4 && config.file.compare(config.file.size() - 4, 4, ".csv") == 0;
    try {
      spdlog::file_event_handlers handlers;
      if (csv) {
        handlers.after_open = [](const spdlog::filename_t&, std::FILE* f) {
          // The hook runs at each open, also after a rotation. The position test gives a fresh
          // file its header and keeps a restart that appends to an old file from repeating it.
          if (std::ftell(f) == 0) std::fprintf(f, "%s\n", kCsvHeader);
        };
      }
      std::vector<spdlog::sink_ptr> sinks;
      sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
          config.file, config.max_file_size, config.max_files, false, handlers));
      if (config.console) sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
      logger = std::make_shared<spdlog::logger>("vemtic", sinks.begin(), sinks.end());
      logger->set_pattern("%v");
      logger->set_level(spdlog::level::trace);
    } catch (const std::exception& e) {
      failure = std::string("cannot open log file ") + config.file + ": " + e.what();
      logger.reset();
      // The console takes over after a failed open, and it gets text lines rather than CSV
      // records.
      csv = false;
    }
  }
  if (!logger) logger = console_logger();
  {
    LogState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.logger) s.logger->flush();
    s.logger = logger;
    s.csv = csv;
  }
  SetLevel(config.level);
  // Must come after the block above has released the lock, since Write takes the same
  // non-recursive mutex. The new level is already set, so it decides whether the failure is shown.
  if (!failure.empty()) Write(Severity::error, __func__, __LINE__, nullptr, failure);
}

void SetLinePrefix(const std::string& prefix) {
  LogState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.prefix = prefix;
}

std::string LinePrefix() {
  LogState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.prefix;
}

void SetLevel(Severity level) { g_level.store(static_cast<int>(level), std::memory_order_relaxed); }

Severity Level() { return static_cast<Severity>(g_level.load(std::memory_order_relaxed)); }

// Smaller numbers are more severe, so a message passes when its number is at most the level's.
// Severity none is refused explicitly and is not written at any level.
bool Enabled(Severity severity) {
  return severity != Severity::none && static_cast<int>(severity) <= g_level.load(std::memory_order_relaxed);
}

void Flush() {
  LogState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.logger) s.logger->flush();
}

// The word goes on the calling thread's own stack and the destructor pops the last entry. Scopes
// must therefore end on the thread that made them, in reverse order.
ScopedSecret::ScopedSecret(std::string word) { t_secrets.push_back(std::move(word)); }

ScopedSecret::~ScopedSecret() { t_secrets.pop_back(); }

std::string MaskSecrets(std::string text) {
  for (const std::string& secret : t_secrets) {
    if (secret.empty()) continue;
    // The stars take up exactly the secret's length, so the search can go on right behind them:
    // with the secret "abc", "xabcabc" becomes "x******".
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + secret.size())) {
      text.replace(at, secret.size(), secret.size(), '*');
    }
  }
  return text;
}

// The level check and the masking happen before the lock is taken, so dropped messages cost no
// waiting. From there on the mutex is held until the captures are served, so nothing called in
// that stretch may log again or it would deadlock.
void Write(Severity severity, const char* function, int line, const void* self, std::string_view message) {
  if (!Enabled(severity)) return;
  std::string masked;
  if (!t_secrets.empty()) {
    masked = MaskSecrets(std::string(message));
    // message now points into masked, which must live until the end of the function. The logger
    // and the captures both see the masked text.
    message = masked;
  }
  const int64_t now = unix_ms_now();
  const uint64_t tid = thread_id();
  LogState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.logger) s.logger = console_logger();
  std::string text = s.csv ? FormatCsv(now, severity, tid, self, function, line, message)
                           : FormatText(now, severity, tid, function, line, message, s.prefix);
  // The line is passed as an argument and not as the format, so braces in a message are not read
  // as placeholders.
  s.logger->log(to_spdlog(severity), "{}", text);
  if (severity <= Severity::error) s.logger->flush();
  if (g_captures.load(std::memory_order_relaxed) > 0) {
    for (Capture* c : s.captures) c->Add(severity, function, message);
  }
}

void Printf(Severity severity, const char* function, int line, const void* self, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  // n excludes the closing NUL: 1023 characters still fit the buffer, 1024 need the second pass.
  // That pass calls va_start again because the first vsnprintf used up args.
  if (static_cast<size_t>(n) < sizeof buffer) {
    Write(severity, function, line, self, std::string_view(buffer, static_cast<size_t>(n)));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  big.resize(static_cast<size_t>(n));
  Write(severity, function, line, self, big);
}

struct Capture::Impl {
  mutable std::mutex lock;
  std::vector<Record> records;
};

// Remembers the level in force before setting its own. Nested captures must end in reverse order,
// or an older level is put back too early.
Capture::Capture(Severity level) : previous_(Level()), impl_(new Impl) {
  LogState& s = state();
  {
    std::lock_guard<std::mutex> g(s.lock);
    s.captures.push_back(this);
  }
  g_captures.fetch_add(1);
  SetLevel(level);
}

// Leaves the list under the state's lock before impl_ is deleted. Write holds that lock while it
// calls Add, so no thread can still be using the records afterwards.
Capture::~Capture() {
  SetLevel(previous_);
  LogState& s = state();
  {
    std::lock_guard<std::mutex> g(s.lock);
    for (auto it = s.captures.begin(); it != s.captures.end(); ++it) {
      if (*it == this) {
        s.captures.erase(it);
        break;
      }
    }
  }
  g_captures.fetch_sub(1);
  delete impl_;
}

// Runs with the state's lock held by Write and then takes the capture's own. Code holding the
// capture's lock must not log, as that would reverse the order.
void Capture::Add(Severity severity, const char* function, std::string_view message) {
  std::lock_guard<std::mutex> g(impl_->lock);
  impl_->records.push_back(Record{severity, function ? function : "", std::string(message)});
}

std::vector<Record> Capture::Records() const {
  std::lock_guard<std::mutex> g(impl_->lock);
  return impl_->records;
}

// Counts records of exactly this severity whose message contains text. An empty text matches each
// of them.
std::size_t Capture::Count(Severity severity, std::string_view text) const {
  std::lock_guard<std::mutex> g(impl_->lock);
  std::size_t n = 0;
  for (const auto& r : impl_->records) {
    if (r.severity == severity && r.message.find(text) != std::string::npos) ++n;
  }
  return n;
}

void Capture::Clear() {
  std::lock_guard<std::mutex> g(impl_->lock);
  impl_->records.clear();
}

}  // namespace vemtic::log
