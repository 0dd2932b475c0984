// The controller run-time of this host: loads ctlmodule, serves its core slots and the functions it
// links by name, and runs its four tasks under a simulated millisecond clock on one thread.
//
// Everything the module reaches lives in memory: IEC areas, correction values, the message list,
// CAN queues per line, look-up tables, variables and namespaces, the database; files are confined
// to a directory given at construction. The run-time never sets the host's clock and opens no
// socket. Every core-slot call and every call of a linked function is logged with its arguments,
// and a test can program the result of any of them.
//
// One HostRuntime is active at a time (the module's linked functions and the memory descriptors
// are process-wide, as on the controller): constructing one makes it current, destroying it
// leaves no run-time behind.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ctl_host/can_bus.h"
#include "ctl_rt/cell_access.h"
#include "ctl_rt/runtime_interface.h"

namespace ctl_host {

// ---- Call log ---------------------------------------------------------------------------------

struct Arg {
  enum Kind { kInt, kReal, kText, kPointer };
  Kind kind = kInt;
  int64_t integer = 0;
  double real = 0.0;
  std::string text;     // kText; empty for a null text (see is_null)
  bool is_null = false; // kText or kPointer: the argument was null
  const void* pointer = nullptr;

  static Arg Int(int64_t v);
  static Arg Real(double v);
  static Arg Text(const char* v);
  static Arg Pointer(const void* v);
};

struct Call {
  int slot = 0;         // core slot number; 0 for a function linked by name
  std::string name;     // "slot 8", or the linked function's name
  std::vector<Arg> args;
  int64_t result = 0;
  int task = -1;        // index of the task that made the call, -1 outside any task
  uint64_t time_ms = 0; // simulated time of the call

  int64_t Int(size_t i) const { return args.at(i).integer; }
  double Real(size_t i) const { return args.at(i).real; }
  const std::string& Text(size_t i) const { return args.at(i).text; }
  const void* Pointer(size_t i) const { return args.at(i).pointer; }
};

// A programmed result: returns a value to answer the call with (the run-time's own behaviour is
// then skipped: nothing is stored, no out-argument is written), or nothing to let it run.
using ResultRule = std::function<std::optional<int64_t>(const Call&)>;

// ---- IEC memory -------------------------------------------------------------------------------

enum class Area { X = 0, B = 1, W = 2, D = 3 };

// What survives a power cycle: the retain copy and the inverted copy of banks 1 and 2, and the
// run-time's parameter area: the correction values written through it (bank 1), cell by cell.
struct NonVolatileImage {
  std::vector<uint8_t> retain, inverted;
  std::map<std::pair<int, Area>, uint32_t> parameters;
};

class IecMemory {
 public:
  IecMemory();
  IecMemory(const IecMemory&) = delete;
  IecMemory& operator=(const IecMemory&) = delete;

  // Cell n (1 to 2,048) of bank 0-3; nullptr outside.
  uint8_t* Cell(Area area, int bank, int cell);
  // Non-volatile copies of banks 1 and 2: the retain copy and the inverted copy.
  uint8_t* RetainCell(Area area, int bank, int cell);
  uint8_t* InvertedCell(Area area, int bank, int cell);
  uint8_t* IoImage() { return io_.data(); }
  size_t IoImageSize() const { return io_.size(); }

  uint8_t ReadByte(Area area, int bank, int cell);
  uint16_t ReadU16(Area area, int bank, int cell);
  uint32_t ReadWord(Area area, int bank, int cell);
  int32_t ReadInt(Area area, int bank, int cell) { return static_cast<int32_t>(ReadWord(area, bank, cell)); }
  float ReadReal(Area area, int bank, int cell);
  void WriteByte(Area area, int bank, int cell, uint8_t v);
  void WriteU16(Area area, int bank, int cell, uint16_t v);
  void WriteWord(Area area, int bank, int cell, uint32_t v);
  void WriteInt(Area area, int bank, int cell, int32_t v) { WriteWord(area, bank, cell, static_cast<uint32_t>(v)); }
  void WriteReal(Area area, int bank, int cell, float v);

  NonVolatileImage SaveNonVolatile() const { return {retain_, inverted_, {}}; }
  // Takes the copies over and rebuilds bank 2 from them, as the controller does at power-up: a
  // cell whose two copies agree (inverted = complement of retain, byte by byte, or both never
  // written) gets the retained value; any other cell is refused, reads 0 and is returned.
  std::vector<std::pair<Area, int>> RestoreNonVolatile(const NonVolatileImage& image);

  // Points the process-wide descriptors (lzs_X_mem and the others) at this memory.
  void Publish();
  // Finds the area, bank and cell of an address inside the plain banks.
  bool Locate(const void* address, Area* area, int* bank, int* cell) const;

 private:
  std::vector<uint8_t> banks_;     // 4 areas x 4 banks
  std::vector<uint8_t> retain_;    // 4 areas x banks 1, 2
  std::vector<uint8_t> inverted_;  // 4 areas x banks 1, 2
  std::vector<uint8_t> io_;
};

// ---- Tasks ------------------------------------------------------------------------------------

struct TaskState {
  bool created = false;
  std::string name;
  std::string description;
  int32_t period_ms = 0;          // 0: runs on its trigger
  const uint8_t* trigger = nullptr;
  int32_t priority = 0;           // the higher number runs first within one millisecond
  ma_task_body_fn body = nullptr;
  uint64_t activations = 0;
  uint64_t started_ms = 0;        // start of the running activation
  uint64_t next_release_ms = 0;
  bool trigger_seen = false;      // trigger value at the previous check
};

// ---- Messages ---------------------------------------------------------------------------------

// A slot-8 or slot-111 put as the module sent it.
struct MessagePut {
  bool stacked = false;
  uint32_t code = 0;
  uint32_t group = 0, subgroup = 0, priority = 0;  // slot 8: the three host codes
  uint32_t transition = 0;                         // 0 raised, 1 cleared, 8 acknowledged
  uint32_t value1 = 0, value2 = 0;
  uint32_t class1 = 0, class2 = 0;                 // slot 111
  int32_t stacked_values[5] = {0, 0, 0, 0, 0};     // slot 111: a, b, c, d, e
};

// One entry of the run-time's message list. Class word: group bits 28-31, subgroup 24-27,
// priority 12-15; bit 0 set = cleared, bit 3 set = acknowledged.
struct MessageEntry {
  uint32_t code = 0;
  uint32_t class_word = 0;
  uint32_t owner = 0;
  uint32_t value1 = 0, value2 = 0;
};

class MessageList {
 public:
  static constexpr uint32_t kOwnOwner = 0x00000100;  // slot 116: the module's own messages

  MessageList();
  std::vector<MessagePut> puts;         // every put, in order (none kept when bounded)
  uint64_t put_count = 0;               // every put, also when bounded
  std::vector<MessageEntry> entries;    // position = index
  std::map<std::string, uint32_t> lines;  // slot 20: "CAN1", "LAN3" -> handle

  // Slot 21's five words for a handle: total, acknowledged-and-active, cleared, oldest and
  // newest position (-1 when empty).
  void State(uint32_t owner, int32_t words[5]) const;
  void Apply(const MessagePut& put);
  // For long runs (benchmarks): keeps no log of puts and at most `entries` list entries, the
  // oldest dropped first, in storage reserved here, so that a put allocates nothing.
  void Bound(size_t entries);

 private:
  size_t bound_ = 0;  // 0: unbounded, every put logged
};

// ---- Operator-display admissions and the immobiliser's key-change value ---------------------

// Slots 120, 121, 135 and 137. Client handle 0 of a query stands for the client writing a
// variable, here the current display client.
struct Admissions {
  int32_t display_client = -1;  // -1: no display client connected
  std::map<int32_t, std::pair<uint32_t, uint32_t>> granted;  // client -> (priority level, user id)
  uint32_t key_change = 0;
  // Slot 12: message-text callbacks by (group code, subgroup code).
  std::map<std::pair<uint32_t, uint32_t>, ma_message_text_fn> text_callbacks;
};

// ---- Correction values ------------------------------------------------------------------------

struct CorrectionConfig {
  int32_t type = 0;  // 1 bool, 7 integer, 8 real
  Area area = Area::D;
  int cell = 0;
  lzs_mem_t default_value{}, minimum{}, maximum{};
  uint32_t flags = 0;
};

// ---- Look-up tables, scripts, variables, database, files -------------------------------------

// A characteristic: inputs (1 to 3 reals) -> y.
using LookupTable = std::function<float(const float* inputs, int count)>;

class GridTable;  // machine_data.h

// The run-time's characteristics by number, read by the look-up slots in every cycle. A table is a
// function (a test's own characteristic; an empty one reads as missing) or a grid of the machine
// data, which the slots interpolate directly; a grid table holds the same answer as a function too.
// Numbers below kDirect are found by index, others by search.
class LookupRegistry {
 public:
  static constexpr int32_t kDirect = 1 << 16;

  LookupRegistry() = default;
  // A copy indexes its own entries; a move keeps them where they are.
  LookupRegistry(const LookupRegistry& other);
  LookupRegistry& operator=(const LookupRegistry& other);
  LookupRegistry(LookupRegistry&&) = default;
  LookupRegistry& operator=(LookupRegistry&&) = default;

  // The table's function, created empty when missing. Whatever the caller leaves there answers
  // from now on: the table's grid, if it had one, is dropped.
  LookupTable& operator[](int32_t table);
  // Serves the grid as the table (replacing what it was).
  void SetGrid(int32_t table, std::shared_ptr<const GridTable> grid);
  size_t count(int32_t table) const { return Find(table) != nullptr ? 1 : 0; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  size_t erase(int32_t table);
  void clear();
  // The table's value at the inputs; false when the table is missing or its function empty.
  bool Evaluate(int32_t table, const float* inputs, int count, float* y) const;

 private:
  struct Entry {
    LookupTable function;
    std::shared_ptr<const GridTable> grid;
  };
  const Entry* Find(int32_t table) const {
    if (static_cast<uint32_t>(table) < direct_.size()) return direct_[static_cast<uint32_t>(table)];
    return table >= 0 && table < kDirect ? nullptr : FindFar(table);
  }
  const Entry* FindFar(int32_t table) const;
  Entry& Insert(int32_t table);
  void Index(int32_t table, Entry* entry);
  void Reindex();

  std::map<int32_t, Entry> entries_;  // the storage; nodes stay where they are
  std::vector<Entry*> direct_;        // by number, up to the highest number below kDirect in use
};

struct DatabaseScript {
  int32_t polls_running = 1;  // polls answered "running" (state 1) after a start
  int32_t final_state = 3;    // 4 failed; any state but 1, 2 (running, queued) and 4 is done
  int32_t result = 0;
  // progress
  bool started = false;
  int32_t polls_left = 0;
};

struct GpsFix {
  int32_t status = 0;
  uint32_t validity = 0;
  int32_t position[4] = {0, 0, 0, 0};
};

class Variables {
 public:
  // Variables whose storage the run-time owns.
  void DefineBool(const std::string& name, bool value);
  void DefineInt(const std::string& name, int32_t value);
  void DefineReal(const std::string& name, float value);
  void DefineText(const std::string& name, const std::string& value, uint32_t capacity = 81);
  // A variable whose storage lies elsewhere (an IEC cell, a module global).
  void Bind(const std::string& name, iec_size_t kind, void* data, uint32_t size);
  void Remove(const std::string& name);
  // The module looks its variables up by their names in every cycle: neither form copies the name.
  bool Find(const char* name, iec_vars_t* var) const;
  bool Find(const std::string& name, iec_vars_t* var) const;
  // The storage of a variable, nullptr when missing.
  void* Data(const char* name) const;
  void* Data(const std::string& name) const;

  std::map<std::string, iec_vars_lookup_fn, std::less<>> namespaces;

 private:
  struct Entry {
    iec_vars_t var{};
    std::unique_ptr<uint8_t[]> owned;
  };
  Entry& Define(const std::string& name, iec_size_t kind, uint32_t size);
  // name.data() ends in a terminator: a namespace's look-up gets the rest of the name in place.
  bool FindTerminated(std::string_view name, iec_vars_t* var) const;
  std::map<std::string, Entry, std::less<>> vars_;
};

class Database {
 public:
  struct Column {
    std::string name;
    iec_size_t kind;
  };
  static constexpr uint32_t kTextCapacity = 81;

  // Adds a table of rows x columns missing cells; returns its id.
  int32_t AddTable(const std::string& name, std::vector<Column> columns, uint32_t rows);
  void SetInt(int32_t table, uint32_t column, uint32_t row, int32_t value);
  void SetReal(int32_t table, uint32_t column, uint32_t row, float value);
  void SetText(int32_t table, uint32_t column, uint32_t row, const std::string& value);
  void Erase(int32_t table, uint32_t column, uint32_t row);
  // Value of a present cell as text ("" when missing); for assertions.
  std::string TextAt(int32_t table, uint32_t column, uint32_t row) const;
  int32_t IntAt(int32_t table, uint32_t column, uint32_t row) const;

  // By a name or a piece of one (the table and column of a cell variable), which is not copied.
  int32_t TableId(std::string_view name) const;
  bool Info(std::string_view name, uint32_t* columns, uint32_t* rows) const;
  bool ColumnInfo(int32_t table, uint32_t column, const char** name, iec_size_t* kind) const;
  const lzs_mem_t* Value(int32_t table, uint32_t column, uint32_t row) const;
  int32_t Store(int32_t table, uint32_t column, uint32_t row, const lzs_mem_t& value);
  // The text storage of a cell of a text column, creating the cell; nullptr outside the table.
  char* TextCell(int32_t table, uint32_t column, uint32_t row);
  int32_t FindColumn(int32_t table, std::string_view name) const;

 private:
  struct Cell {
    bool present = false;
    lzs_mem_t holder{};
    std::unique_ptr<char[]> text;
  };
  struct Table {
    std::string name;
    std::vector<Column> columns;
    uint32_t rows = 0;
    std::vector<Cell> cells;  // row-major, (row - 1) * columns + (column - 1)
  };
  Cell* At(int32_t table, uint32_t column, uint32_t row);
  const Cell* At(int32_t table, uint32_t column, uint32_t row) const;
  std::vector<Table> tables_;
};

// Files of the module, all below one root directory. "CF2:/a/b" maps to <root>/CF2/a/b,
// "/a/b" and "a/b" to <root>/a/b; a path with a ".." component or an empty one is refused.
class FileArea {
 public:
  explicit FileArea(std::string root);
  ~FileArea();
  const std::string& Root() const { return root_; }
  std::optional<std::string> Map(const char* path, bool directory = false) const;
  void* Open(const char* path, const char* mode);
  int32_t Close(void* handle);
  // Lists the files matching the pattern's last component in its directory, in name order.
  std::optional<std::vector<std::string>> List(const char* pattern) const;

 private:
  std::string root_;
  std::set<void*> open_;
};

// ---- The run-time -----------------------------------------------------------------------------

struct Registration {
  std::string name;  // empty for the application
  std::string version, environment, date, time;
};

class HostRuntime {
 public:
  struct Options {
    std::string file_root;                 // directory for the module's files (must exist)
    uint32_t calendar_start_s = 1592352000; // 2020-06-17 00:00:00 UTC at simulated time 0
    int32_t clock_rate = 1000;             // ticks per second of taskDelay and sysClkRateGet
    // Non-volatile memory left by an earlier run-time (a power cycle); none: a blank controller.
    std::shared_ptr<const NonVolatileImage> non_volatile = nullptr;
  };

  explicit HostRuntime(Options options);
  ~HostRuntime();
  HostRuntime(const HostRuntime&) = delete;
  HostRuntime& operator=(const HostRuntime&) = delete;

  static HostRuntime* Current();

  // -- binding
  // Calls the module's sc_app_init with the four tables and the two leading words.
  int32_t Bind(sc_app_init_fn init, uint32_t word0 = 0, uint32_t word1 = 0);
  // Calls the module's ProgramEntry through the application table.
  void StartProgram();
  ma_appif_core_t& CoreTable() { return core_; }
  const ma_appif_app_t& AppTable() const { return app_; }
  const ma_appif_os_t& OsTable() const { return os_; }
  const ma_appif_ansic_t& AnsicTable() const { return ansic_; }

  // -- call log and programmed results
  const std::vector<Call>& Calls() const { return calls_; }
  std::vector<Call> CallsTo(int slot) const;
  std::vector<Call> CallsTo(const std::string& name) const;
  void ClearCalls() { calls_.clear(); }
  void SetRecording(bool on) { recording_ = on; }
  void Program(int slot, ResultRule rule);
  void Program(const std::string& name, ResultRule rule);
  void ClearProgram();

  // -- clock and tasks
  uint64_t NowMs() const { return now_ms_; }
  uint64_t MicroOffset() const { return micro_offset_; }
  void SetMicroOffset(uint64_t us) { micro_offset_ = us; }  // added to slot 98's count
  uint32_t CalendarSeconds() const;
  void SetCalendarSeconds(uint32_t seconds);
  int32_t ClockRate() const { return options_.clock_rate; }
  // Advances the clock, running every task that comes due, one millisecond at a time.
  void AdvanceMs(uint64_t ms);
  // Advances until the main task (index 0) has run n more times; returns the milliseconds taken.
  uint64_t RunMainCycles(uint64_t n);
  // Runs one task's body now, as the scheduler would (used to time single activations).
  void RunTaskOnce(int index);
  // Advances the clock for a waiting call: without a busy clock no task runs meanwhile; with one,
  // due tasks of higher priority than the waiting one run, as on the controller.
  void Wait(uint64_t ms);
  // The simulated microsecond count of slot 98 and of the CAN bus.
  uint64_t NowUs() const { return now_ms_ * 1000 + busy_us_ + micro_offset_; }
  // For code that polls the clock in a loop: every slot-98 read moves the clock by quantum_us
  // (0: off, the clock stands still within a millisecond); each millisecond so crossed inside a
  // task runs the due tasks of higher priority and delivers the bus's due frames. A task
  // activation that runs longer than watchdog_ms of simulated time throws WatchdogExpired.
  void SetBusyClock(uint32_t quantum_us, uint64_t watchdog_ms);
  // Outside any task the watchdog measures from here (SetBusyClock arms it too).
  void ArmWatchdog() { watchdog_origin_ms_ = now_ms_; }
  // Called by slot 98 after each read.
  void BusyRead();
  struct WatchdogExpired : std::runtime_error {
    WatchdogExpired(int running_task, uint64_t running_ms)
        : std::runtime_error("watchdog: task " + std::to_string(running_task) + " ran " + std::to_string(running_ms) +
                             " ms of simulated time"),
          task(running_task),
          ms(running_ms) {}
    int task;
    uint64_t ms;
  };
  const TaskState& Task(int index) const { return tasks_.at(index); }
  int CurrentTask() const { return current_task_; }

  // -- services
  IecMemory& Memory() { return memory_; }
  // The memory's non-volatile copies with the correction values written so far.
  NonVolatileImage SaveNonVolatile();
  // What the power-up wrote to its log: one line per refused retain cell ("retain X 12 refused").
  const std::vector<std::string>& PowerUpLog() const { return power_up_log_; }
  MessageList& Messages() { return messages_; }
  std::map<std::pair<int, Area>, CorrectionConfig>& CorrectionConfigs() { return corrections_; }
  CanBus& Can() { return can_; }
  LookupRegistry& LookupTables() { return luts_; }
  std::map<int32_t, DatabaseScript>& Scripts() { return scripts_; }
  Variables& Vars() { return vars_; }
  Database& Db() { return db_; }
  FileArea& Files() { return files_; }
  GpsFix& Gps() { return gps_; }
  Admissions& Operators() { return admissions_; }
  bool RemoteAccess() const { return remote_access_; }
  void SetRemoteAccess(bool on) { remote_access_ = on; }
  const std::vector<Registration>& Registrations() const { return registrations_; }
  int32_t BindingFlag() const { return binding_flag_; }
  // The safety library's callback (slot 146), nullptr until registered.
  ma_safety_callback_fn SafetyCallback() const { return safety_callback_; }
  std::pair<ma_core_entry_t, ma_core_entry_t> ImmobiliserFunctions() const { return immobiliser_; }

  // -- used by the slot and linked-function implementations
  // Whether a call must go through Serve: while recording, or when a rule answers it. Every slot
  // call asks, so the unobserved case answers without a search.
  bool Wants(int slot, const char* name) const {
    if (recording_) return true;
    if (slot != 0) return !slot_rules_.empty() && slot_rules_.count(slot) != 0;
    return !name_rules_.empty() && name_rules_.count(name) != 0;
  }
  int64_t Serve(int slot, const char* name, std::vector<Arg> args,
                const std::function<int64_t()>& behaviour);
  int32_t CreateTask(int32_t index, const char* name, int32_t period, const uint8_t* trigger,
                     int32_t priority);
  int32_t InstallBody(int32_t index, const char* description, ma_task_body_fn body);
  int32_t CurrentPeriod() const;
  void Register(Registration r) { registrations_.push_back(std::move(r)); }
  void SetBindingFlag(int32_t v) { binding_flag_ = v; }
  void SetSafetyCallback(ma_safety_callback_fn fn) { safety_callback_ = fn; }
  void SetImmobiliser(ma_core_entry_t lookup, ma_core_entry_t set) { immobiliser_ = {lookup, set}; }
  std::set<std::pair<int, Area>>& WrittenCorrections() { return written_corrections_; }

 private:
  void Tick();
  bool Due(TaskState& task);
  // One millisecond passes inside a running task: frames arrive, higher priorities run.
  void StepInTask();

  Options options_;
  ma_appif_core_t core_{};
  ma_appif_app_t app_{};
  ma_appif_os_t os_{};
  ma_appif_ansic_t ansic_{};

  std::vector<Call> calls_;
  bool recording_ = true;
  std::map<int, ResultRule> slot_rules_;
  std::map<std::string, ResultRule, std::less<>> name_rules_;  // looked up by the caller's text, no copy

  uint64_t now_ms_ = 0;
  uint64_t micro_offset_ = 0;
  uint64_t busy_us_ = 0;        // microseconds read past now_ms_ within the current millisecond
  uint32_t busy_quantum_us_ = 0;
  uint64_t watchdog_ms_ = 0;
  uint64_t watchdog_origin_ms_ = 0;
  int64_t calendar_offset_s_ = 0;
  std::vector<TaskState> tasks_{4};
  int current_task_ = -1;

  IecMemory memory_;
  std::vector<std::string> power_up_log_;
  MessageList messages_;
  std::map<std::pair<int, Area>, CorrectionConfig> corrections_;
  std::set<std::pair<int, Area>> written_corrections_;
  CanBus can_;
  LookupRegistry luts_;
  std::map<int32_t, DatabaseScript> scripts_;
  Variables vars_;
  Database db_;
  FileArea files_;
  GpsFix gps_;
  Admissions admissions_;
  bool remote_access_ = false;
  std::vector<Registration> registrations_;
  int32_t binding_flag_ = 0;
  ma_safety_callback_fn safety_callback_ = nullptr;
  std::pair<ma_core_entry_t, ma_core_entry_t> immobiliser_{nullptr, nullptr};
};

// ---- Loading the module ----------------------------------------------------------------------

// A loaded ctlmodule image.
class LoadedModule {
 public:
  // Opens the shared object at path. With private_dir set, a private copy is opened from that
  // directory, so that every load starts from the module's load-time state.
  static std::unique_ptr<LoadedModule> Open(const std::string& path, std::string* error,
                                            const std::string& private_dir = "");
  ~LoadedModule();
  void* Symbol(const char* name) const;
  sc_app_init_fn Entry() const { return reinterpret_cast<sc_app_init_fn>(Symbol("sc_app_init")); }

 private:
  LoadedModule() = default;
  void* handle_ = nullptr;
  std::string copy_;
};

}  // namespace ctl_host
