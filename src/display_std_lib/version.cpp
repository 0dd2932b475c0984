/*
 * Answers a version query with one build field, or with all four as labelled lines; a selector
 * that matches nothing yields an empty string.
 */
#include "display_std_lib/version.h"

#include <cctype>

std::string GetVersionInformation(const std::string& selector, const vemtic::BuildInfo& info) {
  std::string key;
  key.reserve(selector.size());
  // tolower is undefined for negative values, so a char above 0x7F must pass through unsigned char
  // first.
  for (char c : selector) key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));

  if (key == "all") {
    return std::string("Version: ") + info.version + "\nRevision: " + info.revision +
           "\nBuildTime: " + info.build_time + "\nBuildDate: " + info.build_date;
  }
  if (key == "version") return info.version;
  if (key == "revision") return info.revision;
  if (key == "buildtime") return info.build_time;
  if (key == "builddate") return info.build_date;
  return {};
}

std::string GetVersionInformation(const std::string& selector) {
  return GetVersionInformation(selector, vemtic::ProgramBuildInfo());
}
