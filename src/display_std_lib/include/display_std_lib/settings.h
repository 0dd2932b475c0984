#pragma once
// Every fixed path, flag file, queue name and port of the system is the default of a
// setting resolved here, so that tests (and a second instance on one machine) can run in
// a temporary root, with private queue names and free ports.
//
// Production: no root, no prefix, no overrides: every default stands as it is.
// The environment sets the first values: VEMTIC_ROOT=<dir>, VEMTIC_QUEUE_PREFIX=<text>,
// VEMTIC_PORT_<default>=<port> (e.g. VEMTIC_PORT_62100=41000).
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace vemtic::settings {

// An absolute system path ("/etc/korvalde/touch_config.json", "/tmp/wayland_is_ready")
// under the root in force; relative paths are returned unchanged.
std::string SystemPath(const std::string& path);

// A folder or file path that a settings file names (a log or project folder), as the program is
// to use it. Settings files are outside input: a path is taken only when it is absolute, has no
// ".." part and, below the root in force, leads nowhere outside the root through a link. The
// result is the path normalised (repeated '/' and "." parts dropped, a final '/' kept), without
// the root (SystemPath adds it); nothing when it is refused, with the reason in *refusal.
std::optional<std::string> SettingsPath(const std::string& path, std::string* refusal = nullptr);
// A file name that a settings file names (a log file in its folder): one plain name, no '/', not
// "." or "..". False with the reason in *refusal otherwise.
bool PlainFileName(const std::string& name, std::string* refusal = nullptr);

// A POSIX queue name ("/msg_put_queue") with the queue prefix in force.
std::string QueueName(const std::string& name);

// A TCP or UDP port: the default unless an override names it.
uint16_t Port(uint16_t default_port);

// Overrides (tests). An empty root or prefix switches it off; port 0 removes the override.
void SetRoot(const std::string& root);
void SetQueuePrefix(const std::string& prefix);
void SetPort(uint16_t default_port, uint16_t port);
// Back to the values of the environment.
void Reset();

std::string Root();
std::string QueuePrefix();

// The prefixed queue names handed out since the prefix was set (tests remove them again: a
// queue outlives its process, and leftovers eat the per-user queue memory of later runs).
std::set<std::string> IssuedQueueNames();

}  // namespace vemtic::settings
