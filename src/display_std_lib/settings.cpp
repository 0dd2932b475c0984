/*
 * Holds the process-wide settings that relocate a program: a root folder put before absolute
 * paths, a prefix for queue names and replacements for port numbers. They are read from the
 * environment on first need, and the setters can change them afterwards. One mutex guards them
 * all, and it is not recursive, so a function that holds it must not call another public one.
 */
#include "display_std_lib/settings.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

extern char** environ;

namespace vemtic::settings {
namespace {

struct State {
  std::mutex lock;
  bool loaded = false;
  std::string root;
  std::string queue_prefix;
  std::map<uint16_t, uint16_t> ports;
  std::set<std::string> issued_queues;
};

State& state() {
  static State s;
  return s;
}

// Gives 0 for whatever is no whole number from 1 to 65535: "8080" gives 8080, while "", "80x", "0"
// and "65536" give 0. A number too big for long is clamped by strtol and fails the range test.
uint16_t parse_port(const char* text) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v <= 0 || v > 65535) return 0;
  return static_cast<uint16_t>(v);
}

void load_environment(State& s) {
  s.root.clear();
  s.queue_prefix.clear();
  s.ports.clear();
  s.issued_queues.clear();
  if (const char* r = std::getenv("VEMTIC_ROOT")) s.root = r;
  while (!s.root.empty() && s.root.back() == '/') s.root.pop_back();
  if (const char* p = std::getenv("VEMTIC_QUEUE_PREFIX")) s.queue_prefix = p;
  static const std::string kPortKey = "VEMTIC_PORT_";
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    if (entry.compare(0, kPortKey.size(), kPortKey) != 0) continue;
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    // The default port is part of the variable's name: VEMTIC_PORT_5000=6000 maps 5000 to 6000. An
    // entry with an invalid number on either side is skipped.
    uint16_t def = parse_port(entry.substr(kPortKey.size(), eq - kPortKey.size()).c_str());
    uint16_t port = parse_port(entry.c_str() + eq + 1);
    if (def && port) s.ports[def] = port;
  }
  s.loaded = true;
}

// The caller must hold the lock. Setters call this before they store a value, because a later
// first load would clear it again.
State& loaded() {
  State& s = state();
  if (!s.loaded) load_environment(s);
  return s;
}

}  // namespace

std::string SystemPath(const std::string& path) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  loaded();
  if (s.root.empty() || path.empty() || path[0] != '/') return path;
  return s.root + path;
}

// Returns the normalised path without the root, so SystemPath still has to be applied to it. It
// holds no lock itself, as Root and SystemPath each take it.
std::optional<std::string> SettingsPath(const std::string& path, std::string* refusal) {
  namespace fs = std::filesystem;
  auto refuse = [&](const std::string& why) -> std::optional<std::string> {
    if (refusal) *refusal = why;
    return std::nullopt;
  };
  if (path.find('\0') != std::string::npos) return refuse("it holds a NUL character");
  if (path.empty() || path[0] != '/') return refuse("it is no absolute path");
  // Must run before the normalisation, which would fold "/a/../b" into "/b" and hide the part.
  for (const auto& part : fs::path(path)) {
    if (part == "..") return refuse("it has a \"..\" part");
  }
  const std::string normal = fs::path(path).lexically_normal().string();
  // Links below the root are followed as the program would follow them when it opens the path.
  const std::string root = Root();
  std::error_code ec;
  // The root is resolved as well, so that a root which is itself a link is compared with paths in
  // the same form.
  fs::path base = fs::weakly_canonical(root.empty() ? fs::path("/") : fs::path(root), ec);
  if (ec) base = root.empty() ? fs::path("/") : fs::path(root);
  const fs::path resolved = fs::weakly_canonical(SystemPath(normal), ec);
  if (ec) return refuse("it cannot be resolved: " + ec.message());
  // With the base "/srv/r", "/srv/r/etc/x" gives "etc/x" and passes, while "/srv/other/x" gives
  // "../other/x" and is refused.
  const fs::path inside = resolved.lexically_relative(base);
  if (inside.empty() || *inside.begin() == "..") {
    return refuse("it leads outside " + base.string() + " (to " + resolved.string() + ")");
  }
  return normal;
}

bool PlainFileName(const std::string& name, std::string* refusal) {
  const char* why = nullptr;
  if (name.find('\0') != std::string::npos) {
    why = "it holds a NUL character";
  } else if (name.find('/') != std::string::npos) {
    why = "it is no plain file name (it has a '/')";
  } else if (name == "." || name == "..") {
    why = "it names a folder";
  }
  if (why && refusal) *refusal = why;
  return why == nullptr;
}

std::string QueueName(const std::string& name) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  loaded();
  if (s.queue_prefix.empty()) return name;
  // A leading slash is dropped before the prefix goes in: with the prefix "t1_", both "/jobs" and
  // "jobs" give "/t1_jobs". Names handed out without a prefix are not recorded.
  std::string base = (!name.empty() && name[0] == '/') ? name.substr(1) : name;
  std::string prefixed = "/" + s.queue_prefix + base;
  s.issued_queues.insert(prefixed);
  return prefixed;
}

uint16_t Port(uint16_t default_port) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  loaded();
  auto it = s.ports.find(default_port);
  return it == s.ports.end() ? default_port : it->second;
}

void SetRoot(const std::string& root) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  loaded();
  s.root = root;
  while (!s.root.empty() && s.root.back() == '/') s.root.pop_back();
}

void SetQueuePrefix(const std::string& prefix) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  loaded();
  s.queue_prefix = prefix;
}

void SetPort(uint16_t default_port, uint16_t port) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  loaded();
  // Port 0 removes the replacement, so Port returns the default again.
  if (port == 0)
    s.ports.erase(default_port);
  else
    s.ports[default_port] = port;
}

void Reset() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  load_environment(s);
}

std::string Root() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return loaded().root;
}

std::string QueuePrefix() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return loaded().queue_prefix;
}

std::set<std::string> IssuedQueueNames() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.issued_queues;
}

}  // namespace vemtic::settings
