/*
 * Gives tests a temporary project folder and runs the compiler on it from source text to error
 * details. Project points the shared Root at its folder, Write fills that folder, and Compile
 * returns a Compilation that owns the context and its results. Root and the list of opened paths
 * are static, so the Project constructed last decides where files are opened.
 */
#pragma once
// Compiles project sources written into a temporary folder; the open hook resolves every name
// below that folder, so file names in results stay short ("vemprj.ps", "a.ps").
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pscompiler/pscomp.h"
#include "vemtic_test/temp_root.h"

namespace compiler_test {

inline std::string& Root() {
  static std::string root;
  return root;
}

inline std::vector<std::string>& OpenedPaths() {
  static std::vector<std::string> paths;
  return paths;
}

// The path is recorded before the open is tried, so names that fail to open are listed too.
inline FILE* OpenBelowRoot(const char* path, const char* mode) {
  OpenedPaths().push_back(path);
  return pscomp_open_in_folder(Root() + "/", path, mode);
}

inline int CloseFile(FILE* f) { return std::fclose(f); }

struct Compilation {
  std::unique_ptr<pscomp_context> ctx = std::make_unique<pscomp_context>();
  uint32_t rc = 0;
  std::string expression;
  uint32_t line = 0;
  std::string file;
  std::string stack;

  // Returns a copy, which stays valid after the Compilation is gone, unlike the reference from
  // Table.
  std::vector<uint32_t> Words() const {
    const CPSTab& t = *ctx->table;
    return std::vector<uint32_t>(t.GetCode(), t.GetCode() + t.GetWordCount());
  }
  CPSTab& Table() const { return *ctx->table; }
  // Runs before the members are destroyed, so the context still exists when it is reset.
  ~Compilation() { pscomp_reset(ctx.get()); }
};

class Project {
 public:
  Project() { Root() = dir_.path(); OpenedPaths().clear(); }
  void Write(const std::string& name, const std::string& text) const {
    // Creates each parent in turn: "a/b/c.ps" makes "a", then "a/b". The result of mkdir is
    // ignored, so an existing folder does no harm.
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      ::mkdir((dir_ / name.substr(0, slash)).c_str(), 0755);
    }
    vemtic::test::WriteFile(dir_ / name, text);
  }
  // Compiles "vemprj.ps" after `setup` had its chance at the context.
  template <typename Setup>
  std::unique_ptr<Compilation> Compile(const std::string& main, Setup setup) const {
    Write("vemprj.ps", main);
    auto c = std::make_unique<Compilation>();
    pscomp_open_source(c->ctx.get(), "vemprj.ps", OpenBelowRoot, CloseFile, 1, 16384);
    // Runs between open and compile, so its changes to the context come after the open call's.
    setup(*c->ctx);
    c->rc = pscomp_compile(c->ctx.get());
    pscomp_get_error(c->ctx.get(), &c->expression, &c->line, &c->file, &c->stack);
    return c;
  }
  std::unique_ptr<Compilation> Compile(const std::string& main) const {
    return Compile(main, [](pscomp_context&) {});
  }
  const std::string& path() const { return dir_.path(); }

 private:
  vemtic::test::TempDir dir_;
};

}  // namespace compiler_test
