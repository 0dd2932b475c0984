// ctl_root_tables OBSERVABLES PERSISTENCE OUTDIR: the main root's tables as code in OUTDIR/ctl_root.
// A file whose text is unchanged is left as it is, so that nothing recompiles for nothing.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "root_tables.h"

namespace {

// Compares in binary mode, so the check sees the exact bytes that a rewrite would produce.
bool Write(const std::filesystem::path& path, const std::string& text) {
  std::ifstream old(path, std::ios::binary);
  std::ostringstream had;
  had << old.rdbuf();
  // A missing file also reads as empty, so testing the stream keeps an empty text from passing as
  // already written.
  if (old && had.str() == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer first, so a late write failure still shows in the stream's state
  // tested below.
  out.close();
  if (!out) std::fprintf(stderr, "ctl_root_tables: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// The reader's message names the line but not the file, so the path is put in front here.
template <typename Row, typename Read>
bool Load(const char* path, Read read, std::vector<Row>* rows) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "ctl_root_tables: cannot read %s\n", path);
    return false;
  }
  std::string error;
  if (read(in, rows, &error)) return true;
  std::fprintf(stderr, "%s: %s\n", path, error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ctl_root_tables OBSERVABLES PERSISTENCE OUTDIR\n");
    return 2;
  }
  std::vector<ctl_tables::ObservableRow> observables;
  std::vector<ctl_tables::PersistedRow> persisted;
  // Both tables must load before anything is written, so a fault in either leaves the earlier
  // output untouched.
  if (!Load(argv[1], ctl_tables::ReadObservables, &observables) ||
      !Load(argv[2], ctl_tables::ReadPersistence, &persisted))
    return 1;
  const std::filesystem::path dir = std::filesystem::path(argv[3]) / "ctl_root";
  std::error_code ec;
  // An existing directory sets no error here.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "ctl_root_tables: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  // The first failure skips the remaining files, but those already written stay.
  const bool written = Write(dir / "observables.inc", ctl_tables::ObservablesCode(observables)) &&
                       Write(dir / "table_counts.h", ctl_tables::CountsCode(observables, persisted)) &&
                       Write(dir / "persistence.inc", ctl_tables::PersistenceCode(persisted));
  return written ? 0 : 1;
}
