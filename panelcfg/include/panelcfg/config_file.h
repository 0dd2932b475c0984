#pragma once
// The file side of panelcfg's configuration holders: one JSON document under /etc/korvalde
// kept as a property tree, read at start, moved aside when it cannot be used, and rewritten
// whole after every change so that keys panelcfg does not know pass through.
#include <functional>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "display_std_lib/file_replace.h"

namespace panelcfg {

class ConfigFile {
 public:
  explicit ConfigFile(const std::string& system_path);
  const std::string& path() const { return path_; }
  boost::property_tree::ptree& tree() { return tree_; }
  bool exists() const;
  bool emptyFile() const;
  // Parses the file into the tree; throws boost::property_tree::ptree_error for bad JSON,
  // nesting deeper than any configuration and a file beyond a size no configuration has.
  // Returns false (tree untouched) when the file cannot be opened; `error` then holds why
  // (ENOENT: there is no file; anything else: a file that is there and must not be replaced).
  bool load(int* error = nullptr);
  // Why the last load could not read a file that is there ("no regular file", "Permission
  // denied", ...); empty when it was read or there was none. Such a file is kept as it is.
  const std::string& readFault() const { return read_fault_; }
  // Writes the tree as indented JSON beside the file, syncs it and renames it over the file,
  // so a power cut leaves the old or the new document, never half of one. A file with a read
  // fault is never written over (the tree holds none of its document, so only the changed keys
  // would replace it): false, with a log line that names the path and the fault.
  bool write();
  // Moves the file to its name with the suffix ("_invalid", "_old"); a failure is logged.
  // Once the name is free, a document written there replaces nothing, read fault or not.
  void moveAside(const char* suffix);

 private:
  std::string path_;
  boost::property_tree::ptree tree_;
  std::string read_fault_;
};

// Text forms of the values panelcfg stores (every value is a JSON string).
inline std::string BoolText(bool value) { return value ? "true" : "false"; }

// Files are replaced whole: written beside, synced, renamed over (see file_replace.h).
using vemtic::ReplaceFile;
using vemtic::SetBeforeReplaceHook;

}  // namespace panelcfg
