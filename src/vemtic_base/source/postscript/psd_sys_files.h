#pragma once
// Paths of the files a project names, always below its own project directory, and the
// comparison of two screenshots.
#include <string>

class PsMonitorLink;

// False for names that could leave the directory they are given for: an absolute path, a drive
// form ("C:...") or a ".." component.
bool PsSysNameIsConfined(const std::string& name);
// The current project's directory (the download directory for the home project) in the
// flash-file layer of `link`.
std::string PsSysProjectDirectory(PsMonitorLink& link);
// The path of a project file as the flash-file layer forms it (lower case, ".ps" unless the
// name is a picture or archive); false when the name is refused or the path leads outside the
// project directory.
bool PsSysProjectFilePath(PsMonitorLink& link, const std::string& name, std::string* path);
// The project directory followed by the name as it stands; refused like the above.
bool PsSysProjectSubPath(PsMonitorLink& link, const std::string& name, std::string* path);
// Percentage of the pixels that differ between two binary PPM files of one size: 100.0 when a
// file cannot be read, the sizes or headers differ, or no whole pixel follows the header.
float PsSysCompareScreenshots(const std::string& a_path, const std::string& b_path);
