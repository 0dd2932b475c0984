// The observables and parameter references' generator on a small module of its own
// (reference_fixture/): which operator it names for a parameter or an observable, that every
// table row needs its description, and that a page that is not what the tables and the code give
// is caught with the command that writes it anew.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "display_std_lib/command_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRegenerate = "REGENERATE-COMMAND";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
}

// The fixture module copied into a directory of the test's own, removed with everything in it.
class FixtureCopy {
 public:
  FixtureCopy() {
    char pattern[] = "/tmp/ctl_reference_pages.XXXXXX";
    if (::mkdtemp(pattern) != nullptr) root_ = pattern;
    if (!root_.empty()) fs::copy(REFERENCE_FIXTURE, root_, fs::copy_options::recursive);
  }
  ~FixtureCopy() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  FixtureCopy(const FixtureCopy&) = delete;
  FixtureCopy& operator=(const FixtureCopy&) = delete;

  const fs::path& root() const { return root_; }
  fs::path At(const std::string& rel) const { return root_ / rel; }

  // Replaces one exact piece of a file of the copy; the test fails when the piece is not there.
  void Replace(const std::string& rel, const std::string& from, const std::string& to) const {
    std::string text = ReadFile(At(rel));
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << rel << " has no " << from;
    text.replace(at, from.size(), to);
    WriteFile(At(rel), text);
  }

  vemtic::CommandResult Run(bool check) const {
    std::vector<std::string> argv = {"/usr/bin/python3", "-B",       REFERENCE_PAGES_SCRIPT, "--root", root_.string(),
                                     "--regenerate",     kRegenerate};
    if (check) argv.push_back("--check");
    return vemtic::Commands().Run(argv, std::chrono::milliseconds(60000));
  }

 private:
  fs::path root_;
};

constexpr const char* kParameters = "docs/reference/parameters.md";
constexpr const char* kObservables = "docs/reference/observables.md";
constexpr const char* kParameterTable = "controller/frame/include/ctl/parameter_descriptions.tab";
constexpr const char* kObservableTable = "controller/ctlmodule/root/observable_descriptions.tab";

TEST(ReferencePages, TheFixturesPagesAreWhatItsTablesAndCodeGive) {
  FixtureCopy f;
  ASSERT_FALSE(f.root().empty());
  const vemtic::CommandResult r = f.Run(true);
  EXPECT_TRUE(r.ok()) << r.output;
}

// A parameter is read by the operator whose code names it: directly, through a helper of its
// file, through its init, in a function operator of its own (behind macro-written declarations),
// or by a phase of the main root.
TEST(ReferencePages, AParameterIsReadByTheOperatorThatNamesItOrCallsWhatDoes) {
  FixtureCopy f;
  ASSERT_TRUE(f.Run(false).ok());
  const std::string page = ReadFile(f.At(kParameters));
  const struct {
    const char* row;
    const char* read_by;
  } cases[] = {
      {"| `CXPumpFitted` |", "| `opPump` (pump) |"},           // in the operator's body
      {"| `CRPumpMax` |", "| `opPump` (pump) |"},              // in a helper the operator calls
      {"| `CRPumpStart` |", "| `opPump` (pump) |"},            // in the operator's init
      {"| `CRPumpRamp` |", "| `opPumpRamp_pkPump` (pump) |"},  // in a function operator it calls
      {"| `CRDemand` |", "| `Pumping` (main root) |"},         // in a phase of the main root
  };
  for (const auto& c : cases) {
    const size_t at = page.find(c.row);
    ASSERT_NE(at, std::string::npos) << c.row;
    const std::string line = page.substr(at, page.find('\n', at) - at);
    EXPECT_NE(line.find(c.read_by), std::string::npos) << line;
  }
  EXPECT_NE(page.find("| `CDUnused` | int | D/1/8 |"), std::string::npos) << "the unread parameters' list";
}

TEST(ReferencePages, AnObservableIsWrittenByTheOperatorWhoseRecordHoldsIt) {
  FixtureCopy f;
  ASSERT_TRUE(f.Run(false).ok());
  const std::string page = ReadFile(f.At(kObservables));
  EXPECT_NE(page.find("| 2 | real | `pump.current` | mA | 0–1000 | Pump current. | `opPump` (pump) |"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("| 3 | int | `cycle` | — | — | Cycles since reset. | main root |"), std::string::npos);
  EXPECT_NE(page.find("| 4–5 | real | `spare_real[0–1]` |"), std::string::npos) << "spares in one line";
  EXPECT_NE(page.find("| 6 | int | `slow.count` (slow task) |"), std::string::npos) << "the slow task's entry";
}

// Each change leaves the tables or the pages faulty; the check says what and how to mend it.
TEST(ReferencePages, AFaultyTableOrAStalePageFailsTheCheckWithItsRemedy) {
  const struct {
    const char* what;
    const char* file;
    const char* from;
    const char* to;
    const char* said;
  } cases[] = {
      {"a parameter without its description", kParameterTable, "CRPumpMax | mA | — | — | Largest pump current. | own\n",
       "", "CRPumpMax (D/1/6) has no description"},
      {"a description of no parameter", kParameterTable, "CDUnused |", "CDGone |", "CDGone is no parameter"},
      {"an unread parameter that the code reads", "controller/pump/src/pump.cpp", "outC->running = CXPumpFitted;",
       "outC->running = CXPumpFitted && CDUnused != 0;", "CDUnused is read by opPump: describe it"},
      {"a parameter described from a reader it does not have", kParameterTable, "— | — | — | — | unread",
       "— | — | — | Nothing. | reader", "CDUnused is described from its reader, but no operator reads it"},
      {"a parameter without a meaning", kParameterTable, "Largest pump current. | own", "— | own",
       "CRPumpMax has no meaning"},
      {"a new field without its description", "controller/ctlmodule/root/observables.tab", "5 real spare_real[1]",
       "5 real pump.current_limit", "observable 5 (pump.current_limit) has no description"},
      {"a spare with a description", kObservableTable, "cycle |", "spare_real[0] |",
       "spare_real[0] is a spare; a spare has no description"},
      {"a description with a column too few", kObservableTable, "| mA | 0–1000 |", "| mA |", "expected 5 columns"},
      {"a changed meaning", kParameterTable, "Largest pump current.", "Largest pump current in mA.",
       "docs/reference/parameters.md is not what the tables and the code give; regenerate with: REGENERATE-COMMAND"},
      {"a parameter that another operator reads now", "controller/ctlmodule/root/main_root.cpp",
       "opPump(CRDemand, &c.pump);", "opPump(CRDemand + CRPumpStart, &c.pump);",
       "docs/reference/parameters.md is not what the tables and the code give"},
  };
  for (const auto& c : cases) {
    FixtureCopy f;
    f.Replace("controller/pump/include/pump/pump.h", "kcg_real current;", "kcg_real current, current_limit;");
    ASSERT_TRUE(f.Run(true).ok()) << c.what << ": the fixture's own check";
    f.Replace(c.file, c.from, c.to);
    const vemtic::CommandResult r = f.Run(true);
    EXPECT_EQ(r.exit_code, 1) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(kRegenerate), std::string::npos) << c.what << ": names the command\n" << r.output;
  }
}

// Writing the pages mends a stale page and nothing else; the check then passes.
TEST(ReferencePages, WritingThePagesMendsAStalePage) {
  FixtureCopy f;
  const std::string observables = ReadFile(f.At(kObservables));
  f.Replace(kParameterTable, "The pump is fitted.", "The pump is mounted.");
  ASSERT_EQ(f.Run(true).exit_code, 1);
  const vemtic::CommandResult written = f.Run(false);
  ASSERT_TRUE(written.ok()) << written.output;
  EXPECT_NE(written.output.find("wrote docs/reference/parameters.md"), std::string::npos) << written.output;
  EXPECT_EQ(written.output.find("observables.md"), std::string::npos) << "an unchanged page stays";
  EXPECT_NE(ReadFile(f.At(kParameters)).find("The pump is mounted."), std::string::npos);
  EXPECT_EQ(ReadFile(f.At(kObservables)), observables);
  EXPECT_TRUE(f.Run(true).ok());
}

// A table the generator cannot read is a clear fault, not a page.
TEST(ReferencePages, AnUnreadableTableIsRefused) {
  FixtureCopy f;
  f.Replace("controller/frame/include/ctl/parameters.def", "CTL_PARAMETER(REAL, CRDemand, D, 1, 5)",
            "CTL_PARAMETER(REAL, CRDemand, D, 1)");
  const vemtic::CommandResult r = f.Run(true);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("parameters.def:2: expected CTL_PARAMETER(kind, name, area, bank, cell)"), std::string::npos)
      << r.output;
  fs::remove(f.At("controller/task_roots/src/observables.cpp"));
  const vemtic::CommandResult missing = f.Run(false);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.output.find("observables.cpp: cannot read"), std::string::npos) << missing.output;
}

}  // namespace
