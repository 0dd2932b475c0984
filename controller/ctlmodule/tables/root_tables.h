// The main root's numbered tables (observables, persistence) read from their checked-in text and
// written out as the code the root compiles: the offset table, the persistence map, the slots and
// the counts. The build runs this through ctl_root_tables before it compiles the root.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace ctl_tables {

struct ObservableRow {
  uint32_t number;
  std::string type;  // bool, int or real
  std::string path;  // field of the root's context
};

struct PersistedRow {
  int cell;
  std::string kind;  // int or real
  std::string slot;  // the slot's name; empty where the line continues the group above
  std::string name;
  int index;  // the slot within its kind, in the table's order
};

// Each reads one table; on a fault it returns false and says which line and why in *error.
bool ReadObservables(std::istream& in, std::vector<ObservableRow>* rows, std::string* error);
bool ReadPersistence(std::istream& in, std::vector<PersistedRow>* rows, std::string* error);

// The generated files: ctl_root/observables.inc, ctl_root/table_counts.h, ctl_root/persistence.inc.
std::string ObservablesCode(const std::vector<ObservableRow>& rows);
std::string CountsCode(const std::vector<ObservableRow>& observables, const std::vector<PersistedRow>& persisted);
std::string PersistenceCode(const std::vector<PersistedRow>& rows);

}  // namespace ctl_tables
