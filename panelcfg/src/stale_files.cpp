/*
 * Removes temporary files that an interrupted replacement of a configuration document or of the
 * splash link has left behind. For each known target it scans the target's folder, picks entries
 * by name pattern, file kind and age, and unlinks them. The paths that were really removed are
 * returned to the caller.
 */
#include "panelcfg/stale_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "panelcfg/display_setup.h"

namespace panelcfg {

namespace {

// True for an empty range, so callers must check the length themselves. The cast matters because
// the character tests of <cctype> are undefined for negative char values.
bool AllOf(const std::string& text, std::size_t from, const std::function<bool(unsigned char)>& test) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (!test(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// "psplash.new<pid>" of the splash link's file name.
bool IsLinkTemporary(const std::string& entry, const std::string& link) {
  // For the link name "psplash", "psplash.new1234" matches, while "psplash.new" has no digits and
  // "psplash.new12a" has a letter among them.
  const std::string prefix = link + ".new";
  return entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0 &&
         AllOf(entry, prefix.size(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Removes the entries of `path`'s folder that `matches` and whose kind is `kind` (S_IFREG,
// S_IFLNK), when they have not changed since `before`.
void RemoveBeside(const std::string& path, const std::function<bool(const std::string&)>& matches, mode_t kind,
                  std::time_t before, std::vector<std::string>& removed) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  // The error_code overloads do not throw: a missing or unreadable folder just ends the loop.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!matches(name)) continue;
    struct stat info {};
    // lstat looks at the entry itself, so a link is judged by its own kind and age and not by its
    // target's.
    if (::lstat(it->path().c_str(), &info) != 0 || (info.st_mode & S_IFMT) != kind || info.st_mtime > before) continue;
    if (::unlink(it->path().c_str()) == 0) {
      VLOG_INFO << "Removed the stale temporary file " << it->path().string();
      removed.push_back(it->path().string());
    } else {
      VLOG_WARN << "Cannot remove the stale temporary file " << it->path().string() << ": " << std::strerror(errno);
    }
  }
}

}  // namespace

const std::vector<std::string>& ReplacedDocuments() {
  // Built once on first use, so the returned reference stays valid.
  static const std::vector<std::string> documents = {
      "/etc/korvalde/camera_config.json",  "/etc/korvalde/system_configuration.json",
      "/etc/korvalde/legacy_vemtic_app.json", "/etc/korvalde/touch_config.json",
      "/etc/korvalde/user_data.json",        "/etc/network/interfaces",
      "/etc/rotation",
  };
  return documents;
}

bool IsDocumentTemporary(const std::string& entry, const std::string& document) {
  // The 7 is a point plus six letters or digits. For "rotation" (8 characters), "rotation.a1B2c3"
  // has 15 and matches; "rotation.bak" has 12 and does not.
  return entry.size() == document.size() + 7 && entry.compare(0, document.size(), document) == 0 &&
         entry[document.size()] == '.' &&
         AllOf(entry, document.size() + 1, [](unsigned char c) { return std::isalnum(c) != 0; });
}

std::vector<std::string> RemoveStaleTemporaryFiles() {
  // One cut-off for the whole run. Younger entries are kept, as a writer may still be about to
  // rename them.
  const std::time_t before = vemtic::CalendarSeconds() - kStaleAfterSeconds;
  std::vector<std::string> removed;
  for (const std::string& document : ReplacedDocuments()) {
    const std::string path = vemtic::settings::SystemPath(document);
    const std::string name = std::filesystem::path(path).filename().string();
    RemoveBeside(path, [&name](const std::string& entry) { return IsDocumentTemporary(entry, name); }, S_IFREG,
                 before, removed);
  }
  const std::string link = splashLinkPath();
  const std::string link_name = std::filesystem::path(link).filename().string();
  // The splash link's temporary is itself a symbolic link, hence the other kind.
  RemoveBeside(link, [&link_name](const std::string& entry) { return IsLinkTemporary(entry, link_name); }, S_IFLNK,
               before, removed);
  return removed;
}

}  // namespace panelcfg
