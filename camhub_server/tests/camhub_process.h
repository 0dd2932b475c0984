/*
 * Spawns a child with its files redirected, then lets the test signal it and poll for its end. The
 * constructor does not report a failed start; it leaves the pid at -1, and then signals do nothing
 * and waits return at once. Wait stores the exit once seen, because a child can be collected only
 * once. The destructor kills and collects a child that is still running.
 */
#pragma once
// A program of the tests run as a process of its own: arguments, extra environment (the
// VEMTIC_ settings of this process are left out), output into a file (standard error into the
// same file, or into one of its own), input from a file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace camhub::test {

using namespace std::chrono_literals;

struct Exit {
  bool ended = false;
  int status = -1;
};

class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, const std::string& out,
          const std::string& in = "/dev/null", const std::string& err = "") {
    std::vector<std::string> env = extra_env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("VEMTIC_", 0) != 0) env.push_back(entry);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    // The pointers refer to strings inside env, so env must be complete before this loop and stay
    // alive until the spawn.
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err.empty()) {
      // Must come after descriptor 1 is opened, so that both streams share one file and one write
      // position.
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    // The program is given as a path; PATH is not searched.
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    // A limit of 0 still checks once, since the loop in Wait tests the time only after its first
    // pass.
    if (pid_ > 0 && !Wait(0ms).ended) {
      kill(pid_, SIGKILL);
      Wait(5s);
    }
  }
  int pid() const { return pid_; }
  void Signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
  }
  Exit Wait(std::chrono::milliseconds limit = 20s) {
    if (exit_.ended || pid_ <= 0) return exit_;
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_.ended = true;
        // Follows the shell's convention: exit code 3 stays 3, and an end by SIGKILL (9) gives
        // 137.
        exit_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exit_;
      }
      std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < end);
    return exit_;
  }

 private:
  pid_t pid_ = -1;
  Exit exit_;
};

}  // namespace camhub::test
