#include "vemtic_test/temp_root.h"

#include <mqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "display_std_lib/settings.h"

namespace vemtic::test {

TempDir::TempDir() : TempDir([] {
  const char* base = std::getenv("TMPDIR");
  return std::string(base && *base ? base : "/tmp");
}()) {}

TempDir::TempDir(const std::string& base) {
  std::string pattern = base + "/vemtic_test_XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TempRoot::TempRoot() {
  static std::atomic<int> counter{0};
  prefix_ = "t" + std::to_string(getpid()) + "_" + std::to_string(counter.fetch_add(1)) + "_";
  settings::SetRoot(dir_.path());
  settings::SetQueuePrefix(prefix_);
}

namespace {

// The system's own queues. Programs a test starts under this root open them with the root's
// prefix and some never remove them (the message queue stays for the message store); they
// would hold the user's queue memory until the machine restarts.
const char* const kSystemQueues[] = {"msg_put_queue",     "qid_terminal",
                                     "qid_keyboard",      "qid_psonline_send",
                                     "qid_psonline_add_variables_external", "msg_wd_ps"};

}  // namespace

TempRoot::~TempRoot() {
  // Queues outlive their process: remove every one this root handed out, and the system's
  // queues that programs under this root made.
  const std::string own = "/" + prefix_;
  for (const std::string& name : settings::IssuedQueueNames()) {
    if (name.compare(0, own.size(), own) == 0) mq_unlink(name.c_str());
  }
  for (const char* name : kSystemQueues) mq_unlink((own + name).c_str());
  settings::Reset();
}

std::string TempRoot::Prepare(const std::string& system_path) const {
  std::string p = settings::SystemPath(system_path);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(p).parent_path(), ec);
  return p;
}

namespace {

// The kernel's ephemeral range: ports outside it are never handed out to a bind to port 0 or
// an outgoing connection, so a port chosen there stays free until its test binds it.
std::pair<int, int> EphemeralRange() {
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 32768, high = 60999;
  if (!(in >> low >> high) || low < 1024 || high > 65535 || low > high) return {32768, 60999};
  return {low, high};
}

bool Bindable(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

uint16_t KernelPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  uint16_t port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

}  // namespace

uint16_t FreeTcpPort() {
  // A random port outside the ephemeral range, never one this process handed out before: tests
  // running side by side rarely meet, and two calls in a row never give the same port (a bind
  // to port 0 and close could give one port twice).
  static std::mutex lock;
  static std::set<uint16_t> issued;
  static std::mt19937 random(static_cast<uint32_t>(getpid()) * 2654435761u ^
                             static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::lock_guard<std::mutex> hold(lock);
  // Candidates: 10000 up to the range, then above it (the dynamic ports some settings ask for).
  const auto [low, high] = EphemeralRange();
  const int below = std::max(0, low - 10000);
  const int above = 65535 - high;
  std::uniform_int_distribution<int> pick(0, std::max(0, below + above - 1));
  for (int attempt = 0; below + above > 0 && attempt < 1000; ++attempt) {
    const int k = pick(random);
    const auto port = static_cast<uint16_t>(k < below ? 10000 + k : high + 1 + (k - below));
    if (issued.count(port) || !Bindable(port)) continue;
    issued.insert(port);
    return port;
  }
  // No room outside the range: the kernel's choice, still never one handed out before.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint16_t port = KernelPort();
    if (port == 0 || issued.count(port)) continue;
    issued.insert(port);
    return port;
  }
  return 0;
}

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << content;
  return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace vemtic::test
