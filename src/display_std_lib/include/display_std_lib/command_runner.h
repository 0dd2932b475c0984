#pragma once
// The one way the display programs run other programs. Commands are argument vectors
// handed to the program directly: no shell ever sees a value that came from outside.
// Tests install a RecordingCommandRunner so that nothing is really run.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vemtic {

struct CommandResult {
  bool started = false;    // the program could be started
  bool timed_out = false;  // it ran past the time-out and was killed
  bool cancelled = false;  // its caller called it off (RunOptions::cancel_fd) and it was killed
  int exit_code = -1;      // exit status, or 128 + signal number
  int signal = 0;          // the signal that ended the program, 0 when it exited
  std::string output;      // standard output and standard error, when captured
  bool ok() const { return started && !timed_out && !cancelled && exit_code == 0; }
};

// How RunLines runs a program.
struct RunOptions {
  std::string directory;  // working directory of the program; empty: ours
  // Called with every line of output (standard output and standard error, without the line
  // feed) as it arrives, and with a last piece that has none; the output is then not kept in
  // the result. A line longer than kMaxLine comes in pieces of kMaxLine bytes.
  std::function<void(const std::string& line)> on_line;
  std::chrono::milliseconds timeout{-1};
  // False: only standard output is handed over; standard error stays ours (a program's
  // complaints then reach our own standard error instead of its answer).
  bool with_stderr = true;
  // A descriptor that turns readable when the caller calls the run off (an eventfd, a pipe's
  // reading end): the program and its children are then killed at once. -1: never.
  int cancel_fd = -1;
  static constexpr std::size_t kMaxLine = 65536;
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs argv (argv[0] looked up in PATH) and waits for it, capturing its output.
  // A negative time-out waits without limit.
  virtual CommandResult Run(const std::vector<std::string>& argv,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(-1)) = 0;
  // Starts argv without waiting; the program runs on when this process ends.
  // Returns its process id, or -1 when it could not be started.
  virtual int Start(const std::vector<std::string>& argv) = 0;
  // Runs argv as Run does, in a working directory of its own and with its output handed over
  // line by line. This default runs in our directory only (anything else: not started).
  virtual CommandResult RunLines(const std::vector<std::string>& argv, const RunOptions& options);
};

// The runner in force: the real one unless a test installed another.
CommandRunner& Commands();
// Installs a runner (nullptr restores the real one). The caller keeps ownership.
void SetCommandRunner(CommandRunner* runner);

// Runs programs for real.
class ProcessCommandRunner : public CommandRunner {
 public:
  CommandResult Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) override;
  int Start(const std::vector<std::string>& argv) override;
  CommandResult RunLines(const std::vector<std::string>& argv, const RunOptions& options) override;

 private:
  CommandResult Execute(const std::vector<std::string>& argv, const std::string& directory, bool with_stderr,
                        std::chrono::milliseconds timeout, int cancel_fd,
                        const std::function<void(const char*, size_t)>& sink);
};

// Records every command and answers from a script instead of running anything.
class RecordingCommandRunner : public CommandRunner {
 public:
  using Responder = std::function<CommandResult(const std::vector<std::string>&)>;

  CommandResult Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) override;
  int Start(const std::vector<std::string>& argv) override;
  // Records argv and the directory; the scripted answer's output is replayed line by line.
  CommandResult RunLines(const std::vector<std::string>& argv, const RunOptions& options) override;

  // Answer for every command whose argv[0] equals program (others answer exit code 0).
  void OnProgram(const std::string& program, CommandResult result);
  // Answer computed from the whole argument vector; takes precedence.
  void SetResponder(Responder responder);

  std::vector<std::vector<std::string>> Calls() const;
  std::vector<std::vector<std::string>> Started() const;
  // The working directory of every call, in the order of Calls() ("" for Run).
  std::vector<std::string> Directories() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<std::pair<std::string, CommandResult>> by_program_;
  Responder responder_;
  CommandResult Answer(const std::vector<std::string>& argv, const std::string& directory);

  std::vector<std::vector<std::string>> calls_;
  std::vector<std::string> directories_;
  std::vector<std::vector<std::string>> started_;
};

// Installs a runner for the life of a scope (tests).
class ScopedCommandRunner {
 public:
  explicit ScopedCommandRunner(CommandRunner& runner) { SetCommandRunner(&runner); }
  ~ScopedCommandRunner() { SetCommandRunner(nullptr); }
  ScopedCommandRunner(const ScopedCommandRunner&) = delete;
  ScopedCommandRunner& operator=(const ScopedCommandRunner&) = delete;
};

}  // namespace vemtic
