/*
 * Keeps one project name for the whole process and turns project arguments into records that can
 * be looked up again. The name sits in a fixed buffer that is touched only under one mutex, and
 * readers get a copy, so the text they hold cannot change under them. An argument is split into
 * project and page, normalised, and stored with its table in a list that is searched by project.
 */
#include "vemtic_engine/psd_sys_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "psd_text.h"
#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_sys_services.h"

namespace {

// The name is written on the interpreter's thread and read by the drawing back-ends.
std::mutex g_name_lock;
char g_project_name[PS_PROJECT_NAME_SIZE] = {};

bool IsHomeName(const char* name) { return name[0] == '\0' || std::strcmp(name, PS_HOME_PROJECT) == 0; }

}  // namespace

bool psd_is_home_project() {
  std::lock_guard<std::mutex> lock(g_name_lock);
  return IsHomeName(g_project_name);
}

std::string psd_set_project_name(const char* name, RuntimeContainer* container) {
  if (!name) name = "";
  bool home;
  std::string stored;
  {
    std::lock_guard<std::mutex> lock(g_name_lock);
    my_strncpy_s(g_project_name, sizeof g_project_name, name, PS_PROJECT_NAME_SIZE);
    home = IsHomeName(g_project_name);
    stored = g_project_name;
  }
  // Called after the lock is released: the mutex is not recursive, so a link that asked for the
  // name while it was held would deadlock. The link gets the name as stored, or an empty text for
  // the home project.
  return ps_monitor_link(container).ffs_set_project(home ? "" : stored.c_str());
}

std::string psd_get_project_name() {
  std::lock_guard<std::mutex> lock(g_name_lock);
  return g_project_name;
}

// The interpreter's view of the name is the process-wide one.
std::string PsByteCodeInterpreter::GetCurrentProjectName() const { return psd_get_project_name(); }

void PsByteCodeInterpreter::SetCurrentProjectName(const char* name) {
  // Only stores the name; unlike psd_set_project_name it does not tell the monitor link. A null
  // name is stored as empty, which counts as home.
  std::lock_guard<std::mutex> lock(g_name_lock);
  my_strncpy_s(g_project_name, sizeof g_project_name, name ? name : "", PS_PROJECT_NAME_SIZE);
}

const char* PsByteCodeInterpreter::GetStackTypeName(uint32_t tag) {
  switch (tag) {
    case IS_NUM:
    case IS_VARREF:
      return "DINT";
    case IS_STRING:
      return "STRI";
    case IS_MATRIX:
      return "MATRIX";
    case IS_BOOL:
      return "BOOL";
    case IS_REAL:
      return "REAL";
    case IS_ARRAY:
      return "ARR";
    case IS_RESERVED:
      return "reserved";
    default:
      return "undefined";
  }
}

PsProjectArgument PsProjectArgument::Parse(const std::string& argument) {
  PsProjectArgument out;
  // Only the first underscore cuts: "abc_main_2" gives project ABC and page main_2, and the page
  // keeps its case.
  const size_t cut = argument.find('_');
  if (cut == std::string::npos) {
    out.project = argument;
  } else {
    out.project = argument.substr(0, cut);
    out.page = argument.substr(cut + 1);
  }
  std::transform(out.project.begin(), out.project.end(), out.project.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // Compared after the upper-casing, so "testsys_time" becomes project TSTSYS with page
  // international.
  if (out.project == "TESTSYS") {
    out.project = "TSTSYS";
    out.test_system = true;
    if (out.page == "time") out.page = "international";
  }
  // An argument such as "_main" leaves the project empty; the default must be filled in before the
  // home flag is derived from it.
  if (out.project.empty()) out.project = PS_HOME_PROJECT;
  out.home = out.project == PS_HOME_PROJECT;
  return out;
}

PsProjectRecord::PsProjectRecord(const std::string& arg, CPSTab* tab, std::shared_ptr<void> keeper)
    : argument(arg), table(tab), owner(std::move(keeper)) {
  const PsProjectArgument parsed = PsProjectArgument::Parse(arg);
  project = parsed.project;
  page = parsed.page;
  test_system = parsed.test_system ? 1 : 0;
  home = parsed.home ? 1 : 0;
}

const PsProjectRecord* PsProjectRecordList::Find(const std::string& argument) const {
  const std::string project = ProjectNameOf(argument);
  for (const PsProjectRecord& record : records_) {
    if (record.project == project) return &record;
  }
  return nullptr;
}

CPSTab* PsProjectRecordList::TableOf(const std::string& argument) const {
  const PsProjectRecord* record = Find(argument);
  return record ? record->table : nullptr;
}

void PsProjectRecordList::Add(const std::string& argument, CPSTab* table, std::shared_ptr<void> owner) {
  // The first record found for an argument stays. A later table and its owner reference are
  // dropped, not swapped in.
  if (Find(argument)) return;
  records_.emplace_back(argument, table, std::move(owner));
}

void WriteDecimalZeros(std::ostream& out, int32_t n) {
  // An n of 3 writes ".000"; zero or a negative n writes the point alone.
  out << '.';
  for (int32_t k = 0; k < n; ++k) out << '0';
}
