// A private temporary directory for a run-time's files, removed with everything in it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ctl_host {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/ctl_host.XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ctl_host
