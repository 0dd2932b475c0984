/*
 * Runs programs from an argument list, without a shell, through a runner that can be exchanged for
 * the whole process. In the real runner, Run and RunLines both go through Execute, which spawns
 * the program, hands its output to a sink until it ends, times out or is cancelled, and then reaps
 * it. Start instead leaves the program running on its own and returns its process ID. The
 * recording runner starts nothing: under one lock it notes each call and gives a prepared answer.
 */
#include "display_std_lib/command_runner.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "display_std_lib/clock.h"

extern char** environ;

namespace vemtic {
namespace {

ProcessCommandRunner g_process_runner;
// Never null: it begins with the real runner and SetCommandRunner puts that back for null. Another
// runner is not owned and must outlive its use here.
std::atomic<CommandRunner*> g_runner{&g_process_runner};

// The pointers lead into the caller's strings, which must stay unchanged while the result is in
// use. The null at the end is what exec needs.
std::vector<char*> make_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Follows the shell's convention: a program ended by signal 9 gives 137.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Cuts a byte stream into lines for RunOptions::on_line.
class LineSplitter {
 public:
  explicit LineSplitter(const std::function<void(const std::string&)>& on_line) : on_line_(on_line) {}
  void Add(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == '\n') {
        on_line_(pending_);
        pending_.clear();
        continue;
      }
      pending_ += data[i];
      // A longer line is handed on in pieces, which bounds the memory used for output without line
      // feeds.
      if (pending_.size() == RunOptions::kMaxLine) {
        on_line_(pending_);
        pending_.clear();
      }
    }
  }
  // The last piece, which had no line feed.
  void Finish() {
    if (!pending_.empty()) on_line_(pending_);
    pending_.clear();
  }

 private:
  // Only a reference, so the callback must outlive the splitter.
  const std::function<void(const std::string&)>& on_line_;
  std::string pending_;
};

// For runners that have the whole output at once. The output is cleared afterwards, so the caller
// gets it either as lines or as text, not twice.
void ReplayLines(const RunOptions& options, CommandResult& result) {
  if (!options.on_line) return;
  LineSplitter lines(options.on_line);
  lines.Add(result.output.data(), result.output.size());
  lines.Finish();
  result.output.clear();
}

}  // namespace

CommandResult CommandRunner::RunLines(const std::vector<std::string>& argv, const RunOptions& options) {
  // Run cannot change the directory, so the command is not run at all rather than in the wrong
  // place.
  if (!options.directory.empty()) return CommandResult{};
  CommandResult result = Run(argv, options.timeout);
  ReplayLines(options, result);
  return result;
}

CommandRunner& Commands() { return *g_runner.load(std::memory_order_acquire); }

void SetCommandRunner(CommandRunner* runner) {
  g_runner.store(runner ? runner : &g_process_runner, std::memory_order_release);
}

CommandResult ProcessCommandRunner::Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  std::string output;
  CommandResult result =
      Execute(argv, std::string(), true, timeout, -1, [&output](const char* data, size_t size) { output.append(data, size); });
  result.output = std::move(output);
  return result;
}

CommandResult ProcessCommandRunner::RunLines(const std::vector<std::string>& argv, const RunOptions& options) {
  // The output is still read and dropped; otherwise a full pipe would block the program.
  if (!options.on_line) {
    return Execute(argv, options.directory, options.with_stderr, options.timeout, options.cancel_fd,
                   [](const char*, size_t) {});
  }
  LineSplitter lines(options.on_line);
  CommandResult result = Execute(argv, options.directory, options.with_stderr, options.timeout, options.cancel_fd,
                                 [&lines](const char* data, size_t size) { lines.Add(data, size); });
  lines.Finish();
  return result;
}

CommandResult ProcessCommandRunner::Execute(const std::vector<std::string>& argv, const std::string& directory,
                                            bool with_stderr,
                                            std::chrono::milliseconds timeout, int cancel_fd,
                                            const std::function<void(const char*, size_t)>& sink) {
  CommandResult result;
  if (argv.empty()) return result;

  int pipe_fd[2];
  // Close-on-exec keeps both ends out of the new program; the copies made by dup2 for its output
  // do not carry the flag.
  if (pipe2(pipe_fd, O_CLOEXEC) != 0) return result;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that reads its input sees the end at once instead of waiting on ours.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], STDOUT_FILENO);
  if (with_stderr) posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], STDERR_FILENO);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Own process group, so that a time-out can stop the program and its children.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);

  auto args = make_argv(argv);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // While this end stays open here, the read below would never see the end of the output.
  close(pipe_fd[1]);
  if (rc != 0) {
    close(pipe_fd[0]);
    return result;
  }
  result.started = true;

  // A negative time-out means no limit.
  const int64_t deadline_ms =
      timeout.count() < 0 ? -1 : static_cast<int64_t>(MonotonicMs()) + timeout.count();
  char buffer[4096];
  for (;;) {
    int wait_ms = -1;
    if (deadline_ms >= 0) {
      // Worked out anew each round, so steady output or an interrupted poll does not extend the
      // deadline.
      int64_t left = deadline_ms - static_cast<int64_t>(MonotonicMs());
      if (left <= 0) {
        result.timed_out = true;
        break;
      }
      wait_ms = static_cast<int>(left);
    }
    pollfd p[2] = {{pipe_fd[0], POLLIN, 0}, {cancel_fd, POLLIN, 0}};
    int pr = poll(p, cancel_fd >= 0 ? 2 : 1, wait_ms);
    if (pr < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Whether time is up is decided by the clock at the top of the loop.
    if (pr == 0) continue;
    // Looked at before the output, so a program that writes without pause can still be cancelled.
    // A hang-up on this descriptor counts too.
    if (cancel_fd >= 0 && p[1].revents != 0) {
      result.cancelled = true;
      break;
    }
    ssize_t n = read(pipe_fd[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sink(buffer, static_cast<size_t>(n));
  }
  close(pipe_fd[0]);
  // The negative number addresses the whole process group. It is sent before waitpid, while the
  // process ID cannot have been given to another process.
  if (result.timed_out || result.cancelled) kill(-pid, SIGKILL);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = decode_status(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

int ProcessCommandRunner::Start(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  // Double fork so that the started program is not left as our child (no zombie to reap).
  int pid_pipe[2];
  // Brings the process ID of the program back from the middle process.
  if (pipe2(pid_pipe, O_CLOEXEC) != 0) return -1;
  pid_t middle = fork();
  if (middle < 0) {
    close(pid_pipe[0]);
    close(pid_pipe[1]);
    return -1;
  }
  if (middle == 0) {
    close(pid_pipe[0]);
    // A session of its own keeps signals from our terminal away from the program.
    setsid();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    auto args = make_argv(argv);
    pid_t child = -1;
    int rc = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    int32_t answer = rc == 0 ? static_cast<int32_t>(child) : -1;
    ssize_t w = write(pid_pipe[1], &answer, sizeof answer);
    (void)w;
    // Skips exit handlers and stdio buffers, which are copies of the parent's and would otherwise
    // run or be written twice.
    _exit(0);
  }
  // Needed so that the read ends with 0 if the middle process dies without an answer; the result
  // is then -1.
  close(pid_pipe[1]);
  int32_t child = -1;
  ssize_t n;
  do {
    n = read(pid_pipe[0], &child, sizeof child);
  } while (n < 0 && errno == EINTR);
  close(pid_pipe[0]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  return n == static_cast<ssize_t>(sizeof child) ? child : -1;
}

CommandResult RecordingCommandRunner::Run(const std::vector<std::string>& argv, std::chrono::milliseconds) {
  return Answer(argv, std::string());
}

CommandResult RecordingCommandRunner::RunLines(const std::vector<std::string>& argv, const RunOptions& options) {
  CommandResult result = Answer(argv, options.directory);
  ReplayLines(options, result);
  return result;
}

CommandResult RecordingCommandRunner::Answer(const std::vector<std::string>& argv, const std::string& directory) {
  std::lock_guard<std::mutex> g(lock_);
  // Both lists grow together, so equal positions belong to the same call.
  calls_.push_back(argv);
  directories_.push_back(directory);
  // Runs with the lock held, so a responder must not call back into this runner. It takes
  // precedence over the answers by program.
  if (responder_) return responder_(argv);
  // The first answer registered for a program wins. A program without one succeeds with empty
  // output.
  for (const auto& [program, answer] : by_program_) {
    if (!argv.empty() && argv[0] == program) return answer;
  }
  CommandResult ok;
  ok.started = true;
  ok.exit_code = 0;
  return ok;
}

int RecordingCommandRunner::Start(const std::vector<std::string>& argv) {
  std::lock_guard<std::mutex> g(lock_);
  started_.push_back(argv);
  return 1;
}

void RecordingCommandRunner::OnProgram(const std::string& program, CommandResult result) {
  std::lock_guard<std::mutex> g(lock_);
  by_program_.emplace_back(program, std::move(result));
}

void RecordingCommandRunner::SetResponder(Responder responder) {
  std::lock_guard<std::mutex> g(lock_);
  responder_ = std::move(responder);
}

std::vector<std::vector<std::string>> RecordingCommandRunner::Calls() const {
  std::lock_guard<std::mutex> g(lock_);
  return calls_;
}

std::vector<std::string> RecordingCommandRunner::Directories() const {
  std::lock_guard<std::mutex> g(lock_);
  return directories_;
}

std::vector<std::vector<std::string>> RecordingCommandRunner::Started() const {
  std::lock_guard<std::mutex> g(lock_);
  return started_;
}

// Forgets the recorded calls only; the responder and the prepared answers stay.
void RecordingCommandRunner::Clear() {
  std::lock_guard<std::mutex> g(lock_);
  calls_.clear();
  directories_.clear();
  started_.clear();
}

}  // namespace vemtic
