#pragma once
// Files that readers (or a power loss) must never see half written: the new text goes into a
// temporary file beside the old one, is synced and renamed over it.
#include <functional>
#include <string>

namespace vemtic {

// Writes text beside path, syncs it, renames it over path and syncs the folder (the folder is
// made first). False, with an error record, when any step failed; the old file then stands.
bool ReplaceFile(const std::string& path, const std::string& text);

// Called between the written temporary file and its rename (tests stop a process there).
void SetBeforeReplaceHook(std::function<void()> hook);

// Renames path to path + suffix (a file that could not be read is kept for a look later); a
// failure is logged.
void MoveAside(const std::string& path, const char* suffix);

}  // namespace vemtic
