#pragma once
// Project names: the process-wide current project name with its home test, the parsing of a
// project argument ("machine_page1") into project and page, and the runtime container's list of
// project records, which remembers the byte-code table of every project met.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CPSTab;
class RuntimeContainer;

constexpr const char* PS_HOME_PROJECT = "HOME";
constexpr size_t PS_PROJECT_NAME_SIZE = 200;

// The current project name is process-wide on purpose: the display runs one project at a time
// and the flash-file layer's current directory follows it, so every container (and a
// container's copy) reports the same name. It is guarded by a lock of its own.
// True when the current project name is "" or "HOME".
bool psd_is_home_project();
// Sets the current project name (cut to 199 characters) and makes its directory the current
// one of the flash-file layer that the container's system functions reach (the root for the
// home project); returns what that layer stored.
std::string psd_set_project_name(const char* name, RuntimeContainer* container);
// A copy of the current project name.
std::string psd_get_project_name();

// A project argument taken apart.
struct PsProjectArgument {
  std::string project;  // upper case; "HOME" when empty; "TSTSYS" for the test system
  std::string page;     // text after the first '_'
  bool test_system = false;
  bool home = false;

  static PsProjectArgument Parse(const std::string& argument);
};

struct PsProjectRecord {
  PsProjectRecord(const std::string& argument, CPSTab* table, std::shared_ptr<void> owner = nullptr);

  std::string argument;
  std::string project;
  std::string page;
  CPSTab* table;
  // Keeps the table alive while the project is recorded, so that a switch back to the project
  // finds its table whatever was prepared meanwhile (null: the table's owner is elsewhere).
  std::shared_ptr<void> owner;
  uint8_t test_system;
  uint8_t home;
};

// The container's ordered list of project records; at most one record per project name.
class PsProjectRecordList {
 public:
  // The first record whose project name equals the argument's project name, or null.
  const PsProjectRecord* Find(const std::string& argument) const;
  CPSTab* TableOf(const std::string& argument) const;
  // Appends a record unless one exists for the argument's project (which keeps its table).
  // The owner, when given, keeps the table alive as long as the record is there.
  void Add(const std::string& argument, CPSTab* table, std::shared_ptr<void> owner = nullptr);
  size_t Count() const { return records_.size(); }
  bool Empty() const { return records_.empty(); }
  const std::vector<PsProjectRecord>& Records() const { return records_; }

  static std::string ProjectNameOf(const std::string& argument) { return PsProjectArgument::Parse(argument).project; }
  static std::string PageNameOf(const std::string& argument) { return PsProjectArgument::Parse(argument).page; }
  static bool TestSystemOf(const std::string& argument) { return PsProjectArgument::Parse(argument).test_system; }
  static bool HomeOf(const std::string& argument) { return PsProjectArgument::Parse(argument).home; }

 private:
  std::vector<PsProjectRecord> records_;
};

// "." and n zeros (only the point when n < 1): the decimals of a formatted whole number.
void WriteDecimalZeros(std::ostream& out, int32_t n);
