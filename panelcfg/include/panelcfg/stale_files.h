#pragma once
// What a panelcfg that was killed while it replaced a file leaves behind: a document is written
// as "<name>.XXXXXX" beside the one it replaces (mkstemp's six letters and digits) and renamed
// over it, the splash link as "psplash.new<pid>". At start those left beside the files panelcfg
// writes are removed; the real files, and anything of another name or kind, stay.
#include <ctime>
#include <string>
#include <vector>

namespace panelcfg {

// A leftover that has not changed for this long on the program's clock is stale: camhub and the
// main program replace some of the same documents the same way, and theirs take a moment.
constexpr std::time_t kStaleAfterSeconds = 60;

// The system paths of the documents panelcfg replaces (under /etc/korvalde, the interfaces
// file and the rotation file).
const std::vector<std::string>& ReplacedDocuments();

// "<name>.XXXXXX" of `document`'s file name, six letters or digits.
bool IsDocumentTemporary(const std::string& entry, const std::string& document);

// Removes the stale leftovers beside ReplacedDocuments() and the splash link, under the system
// root in force; returns the paths removed (each is logged).
std::vector<std::string> RemoveStaleTemporaryFiles();

}  // namespace panelcfg
