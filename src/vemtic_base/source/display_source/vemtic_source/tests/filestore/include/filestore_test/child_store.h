#pragma once
// The store in a child process: on a file system of a few kilobytes (a tmpfs mounted over the
// download directory in the child's own mount namespace, so that the machine never sees it),
// or killed in the middle of a write. The child is a fork of the test: it sees the store and
// the fixtures as the test left them, and hands back a text of what it saw.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace filestore_test {

// What came back from a child: its text, or why it could not run (a machine limit).
struct ChildRun {
  bool ran = false;
  std::string text;
  std::string limit;
};

namespace detail {

inline bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

inline bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, text);
  close(fd);
  return ok;
}

// A mount namespace of the child's own (with a user namespace when the test is no root), in
// which nothing it mounts reaches the machine. Empty, or the reason it failed.
inline std::string OwnMountNamespace() {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + strerror(errno);
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return std::string("no user namespace mapping: ") + strerror(errno);
    }
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("mounts cannot be made private: ") + strerror(errno);
  }
  return {};
}

constexpr int kLimitStatus = 77;

}  // namespace detail

// Runs body in a forked child whose folder `directory` is a file system of `bytes` bytes; the
// body's text comes back. A machine that offers no namespace or tmpfs gives ran = false and the
// reason.
inline ChildRun RunOnSmallFileSystem(const std::string& directory, size_t bytes,
                                     const std::function<std::string()>& body) {
  ChildRun run;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    run.limit = std::string("no pipe: ") + strerror(errno);
    return run;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    std::string limit = detail::OwnMountNamespace();
    const std::string options = "size=" + std::to_string(bytes);
    if (limit.empty() && mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      limit = std::string("no tmpfs: ") + strerror(errno);
    }
    if (!limit.empty()) {
      detail::WriteAll(pipe_fds[1], limit);
      _exit(detail::kLimitStatus);
    }
    const std::string text = body();
    _exit(detail::WriteAll(pipe_fds[1], text) ? 0 : 1);
  }
  close(pipe_fds[1]);
  if (child < 0) {
    close(pipe_fds[0]);
    run.limit = std::string("no child process: ") + strerror(errno);
    return run;
  }
  const std::string text = detail::ReadAll(pipe_fds[0]);
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == detail::kLimitStatus) {
    run.limit = text;
  } else {
    run.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.text = run.ran ? text : "the child ended with status " + std::to_string(status);
  }
  return run;
}

// Runs body in a forked child and kills it (SIGKILL) as soon as it calls the `halt` it is
// given, which never returns: what the child wrote until then stays as a crash leaves it.
// False when no child could be made or it ended without halting.
inline bool KillInTheMiddle(const std::function<void(const std::function<void()>& halt)>& body) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const int signal_fd = pipe_fds[1];
    body([signal_fd] {
      detail::WriteAll(signal_fd, "h");
      for (;;) pause();
    });
    _exit(1);
  }
  close(pipe_fds[1]);
  if (child < 0) {
    close(pipe_fds[0]);
    return false;
  }
  // One byte when the child halted; the end of the pipe when it ended without.
  char byte = 0;
  ssize_t n;
  while ((n = read(pipe_fds[0], &byte, 1)) < 0 && errno == EINTR) {
  }
  const bool halted = n == 1;
  kill(child, SIGKILL);
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return halted && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace filestore_test
