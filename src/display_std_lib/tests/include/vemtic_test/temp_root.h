#pragma once
// Test fixtures shared by all components: a private system root, queue prefix and ports.
#include <cstdint>
#include <string>

namespace vemtic::test {

// A fresh directory that is removed with everything below it at the end of the scope.
class TempDir {
 public:
  TempDir();
  // Below the given folder instead of $TMPDIR or /tmp (fuzz targets put stores that sync every
  // write on a memory file system).
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Path of a file below the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes the settings point into a temporary root with a queue prefix of its own, so that
// tests running in parallel never meet on a path or a queue name. Restores on exit.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  const std::string& path() const { return dir_.path(); }
  const std::string& queue_prefix() const { return prefix_; }
  // The system path inside the root ("/etc/korvalde/x" -> "<root>/etc/korvalde/x"),
  // with its parent directories created.
  std::string Prepare(const std::string& system_path) const;

 private:
  TempDir dir_;
  std::string prefix_;
};

// A TCP port on 127.0.0.1 that was free a moment ago: outside the kernel's ephemeral range (no
// bind to port 0 or outgoing connection takes it meanwhile), never the same twice in a process.
uint16_t FreeTcpPort();

// Writes a whole file; returns false on failure.
bool WriteFile(const std::string& path, const std::string& content);
// Reads a whole file ("" when missing).
std::string ReadFile(const std::string& path);

}  // namespace vemtic::test
