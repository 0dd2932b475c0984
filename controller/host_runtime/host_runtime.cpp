// The host run-time: binding, call log, simulated clock and task scheduler.
#include "ctl_host/host_runtime.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "ctl_host/machine_data.h"

namespace ctl_host {

// Runs a control program on the host: hands it interface tables, answers and logs its calls, and
// steps a simulated millisecond clock that releases its tasks. Construction restores retained
// memory and fills the core table; Bind then passes the tables to the program, and StartProgram
// enters it. Tick, AdvanceMs and RunMainCycles drive the tasks through Due and RunTaskOnce, while
// BusyRead and Wait move the same clock from inside a body and can nest tasks of higher priority
// there. LookupRegistry separately evaluates numbered tables backed by a function or a grid.
void InstallCoreSlots(ma_appif_core_t* table);  // core_slots.cpp

namespace {
// The one live instance: the constructor refuses a second, and the destructor clears this so that
// another can be built.
HostRuntime* g_current = nullptr;
}

Arg Arg::Int(int64_t v) {
  Arg a;
  a.kind = kInt;
  a.integer = v;
  return a;
}

Arg Arg::Real(double v) {
  Arg a;
  a.kind = kReal;
  a.real = v;
  return a;
}

Arg Arg::Text(const char* v) {
  Arg a;
  a.kind = kText;
  a.is_null = v == nullptr;
  // A null string leaves text at its default; is_null tells it apart from an empty string.
  if (v != nullptr) a.text = v;
  a.pointer = v;
  return a;
}

Arg Arg::Pointer(const void* v) {
  Arg a;
  a.kind = kPointer;
  a.is_null = v == nullptr;
  a.pointer = v;
  a.integer = static_cast<int64_t>(reinterpret_cast<uintptr_t>(v));
  return a;
}

// The file root is read from options_, not from the parameter, which has already been moved from.
HostRuntime::HostRuntime(Options options)
    : options_(std::move(options)), files_(options_.file_root) {
  // Checked before g_current is set, so a refused second instance leaves the active one
  // registered.
  if (g_current != nullptr) throw std::logic_error("another host run-time is active");
  if (options_.clock_rate <= 0) options_.clock_rate = 1000;
  g_current = this;
  if (options_.non_volatile) {
    static const char kAreaNames[] = "XBWD";
    for (const auto& refused : memory_.RestoreNonVolatile(*options_.non_volatile)) {
      power_up_log_.push_back(std::string("retain ") + kAreaNames[static_cast<int>(refused.first)] + " " +
                              std::to_string(refused.second) + " refused");
    }
  }
  if (options_.non_volatile) {
    // Correction values come back from the parameter area, and a later configuration keeps them.
    for (const auto& kept : options_.non_volatile->parameters) {
      memory_.WriteWord(kept.first.second, 1, kept.first.first, kept.second);
      // Remembering the key makes the next SaveNonVolatile write this correction out again, even
      // if the program never touches it.
      written_corrections_.insert(kept.first);
    }
  }
  memory_.Publish();
  InstallCoreSlots(&core_);
  // The event task's trigger; the main task and the run-time set it together.
  vars_.DefineBool("MXTriggerEventTask", false);
}

NonVolatileImage HostRuntime::SaveNonVolatile() {
  NonVolatileImage image = memory_.SaveNonVolatile();
  // The key is (offset argument, area argument), passed to ReadWord in the same swapped order as
  // the constructor's WriteWord, so a saved image restores to the same words.
  for (const auto& written : written_corrections_)
    image.parameters[written] = memory_.ReadWord(written.second, 1, written.first);
  return image;
}

HostRuntime::~HostRuntime() {
  // Leave no descriptor pointing at freed memory.
  for (lzs_mem_area_t* d : {&lzs_X_mem, &lzs_B_mem, &lzs_W_mem, &lzs_D_mem, &lzs_X_mem_retain,
                            &lzs_B_mem_retain, &lzs_W_mem_retain, &lzs_D_mem_retain,
                            &lzs_X_mem_retain_inv, &lzs_B_mem_retain_inv,
                            &lzs_W_mem_retain_inv, &lzs_D_mem_retain_inv}) {
    std::memset(d, 0, sizeof *d);
  }
  lzs_io_buffer = nullptr;
  g_current = nullptr;
}

HostRuntime* HostRuntime::Current() { return g_current; }

int32_t HostRuntime::Bind(sc_app_init_fn init, uint32_t word0, uint32_t word1) {
  // The program receives pointers to this object's own tables, so they are valid only while the
  // run-time lives. StartProgram later uses the entry found in app_.
  return init(word0, word1, &core_, &app_, &os_, &ansic_);
}

void HostRuntime::StartProgram() {
  if (app_.program_entry != nullptr) app_.program_entry();
}

std::vector<Call> HostRuntime::CallsTo(int slot) const {
  std::vector<Call> out;
  // Slot 0 marks calls known only by name, so asking for it gives an empty list; use the overload
  // that takes a name.
  for (const Call& c : calls_)
    if (c.slot == slot && slot != 0) out.push_back(c);
  return out;
}

std::vector<Call> HostRuntime::CallsTo(const std::string& name) const {
  std::vector<Call> out;
  for (const Call& c : calls_)
    if (c.name == name) out.push_back(c);
  return out;
}

// A later rule for the same slot or name replaces the earlier one. Name rules are consulted only
// for calls served with slot 0.
void HostRuntime::Program(int slot, ResultRule rule) { slot_rules_[slot] = std::move(rule); }
void HostRuntime::Program(const std::string& name, ResultRule rule) {
  name_rules_[name] = std::move(rule);
}
void HostRuntime::ClearProgram() {
  slot_rules_.clear();
  name_rules_.clear();
}

// Answers one call from the program. A rule sees the call before its result is filled in and may
// return no value, in which case the normal behaviour runs; when a rule does give a value, the
// behaviour and its side effects are skipped.
int64_t HostRuntime::Serve(int slot, const char* name, std::vector<Arg> args,
                           const std::function<int64_t()>& behaviour) {
  Call call;
  call.slot = slot;
  call.name = name;
  call.args = std::move(args);
  call.task = current_task_;
  call.time_ms = now_ms_;
  std::optional<int64_t> programmed;
  if (slot != 0) {
    auto it = slot_rules_.find(slot);
    if (it != slot_rules_.end()) programmed = it->second(call);
  } else {
    auto it = name_rules_.find(call.name);
    if (it != name_rules_.end()) programmed = it->second(call);
  }
  call.result = programmed ? *programmed : behaviour();
  const int64_t result = call.result;
  // Logged only once the result is known, so calls served from within the behaviour appear earlier
  // in the log. time_ms still holds the time at which this call began.
  if (recording_) calls_.push_back(std::move(call));
  return result;
}

// ---- look-up tables -----------------------------------------------------------------------------

LookupRegistry::LookupRegistry(const LookupRegistry& other) : entries_(other.entries_) { Reindex(); }

LookupRegistry& LookupRegistry::operator=(const LookupRegistry& other) {
  if (this != &other) {
    entries_ = other.entries_;
    Reindex();
  }
  return *this;
}

// Keeps a direct pointer for table numbers from 0 up to, but not including, kDirect. Other numbers
// are reachable only through entries_.
void LookupRegistry::Index(int32_t table, Entry* entry) {
  if (table < 0 || table >= kDirect) return;
  const auto at = static_cast<uint32_t>(table);
  if (at >= direct_.size()) direct_.resize(at + 1, nullptr);
  direct_[at] = entry;
}

// The direct pointers refer to this object's own entries, so a copy must rebuild them or it would
// point into the source registry.
void LookupRegistry::Reindex() {
  direct_.clear();
  for (auto& [table, entry] : entries_) Index(table, &entry);
}

LookupRegistry::Entry& LookupRegistry::Insert(int32_t table) {
  Entry& entry = entries_[table];
  Index(table, &entry);
  return entry;
}

LookupTable& LookupRegistry::operator[](int32_t table) {
  Entry& entry = Insert(table);
  // Evaluate prefers a grid, so an old one must go or it would hide the function the caller is
  // about to assign.
  entry.grid.reset();
  return entry.function;
}

void LookupRegistry::SetGrid(int32_t table, std::shared_ptr<const GridTable> grid) {
  Entry& entry = Insert(table);
  // The lambda takes its own share of the grid before the parameter is moved into the entry on the
  // next line; swapping the two would capture an empty pointer.
  entry.function = [grid](const float* inputs, int count) { return grid->At(inputs, count); };
  entry.grid = std::move(grid);
}

const LookupRegistry::Entry* LookupRegistry::FindFar(int32_t table) const {
  const auto it = entries_.find(table);
  return it == entries_.end() ? nullptr : &it->second;
}

size_t LookupRegistry::erase(int32_t table) {
  // The cast turns a negative number into a huge one, so the size check rejects it. The pointer is
  // cleared before the entry it refers to is destroyed.
  if (static_cast<uint32_t>(table) < direct_.size()) direct_[static_cast<uint32_t>(table)] = nullptr;
  return entries_.erase(table);
}

void LookupRegistry::clear() {
  direct_.clear();
  entries_.clear();
}

bool LookupRegistry::Evaluate(int32_t table, const float* inputs, int count, float* y) const {
  const Entry* entry = Find(table);
  if (entry == nullptr) return false;
  if (entry->grid) {
    *y = entry->grid->At(inputs, count);
    return true;
  }
  if (!entry->function) return false;
  *y = entry->function(inputs, count);
  return true;
}

// ---- clock and tasks ----------------------------------------------------------------------------

uint32_t HostRuntime::CalendarSeconds() const {
  return static_cast<uint32_t>(static_cast<int64_t>(options_.calendar_start_s) +
                               calendar_offset_s_ + static_cast<int64_t>(now_ms_ / 1000));
}

void HostRuntime::SetCalendarSeconds(uint32_t seconds) {
  // Stores a signed offset, so the calendar can also be set before its start. With start 1000 and
  // the clock at 5500 ms, setting 2000 stores 995; CalendarSeconds then gives 1000 + 995 + 5 =
  // 2000 and runs on from there.
  calendar_offset_s_ = static_cast<int64_t>(seconds) - static_cast<int64_t>(options_.calendar_start_s) -
                       static_cast<int64_t>(now_ms_ / 1000);
}

int32_t HostRuntime::CreateTask(int32_t index, const char* name, int32_t period,
                                const uint8_t* trigger, int32_t priority) {
  if (index < 0 || index >= static_cast<int32_t>(tasks_.size())) return -1;
  TaskState& t = tasks_[index];
  t.created = true;
  t.name = name != nullptr ? name : "";
  t.period_ms = period;
  t.trigger = trigger;
  t.priority = priority;
  // A cyclic task is first due on the next millisecond, whatever its period.
  t.next_release_ms = now_ms_ + 1;
  t.trigger_seen = false;
  return 0;
}

int32_t HostRuntime::InstallBody(int32_t index, const char* description, ma_task_body_fn body) {
  if (index < 0 || index >= static_cast<int32_t>(tasks_.size())) return -1;
  TaskState& t = tasks_[index];
  // The task must be created before its body is installed: -2 means wrong order or no body, -1 a
  // bad index.
  if (!t.created || body == nullptr) return -2;
  t.description = description != nullptr ? description : "";
  t.body = body;
  return 0;
}

int32_t HostRuntime::CurrentPeriod() const {
  if (current_task_ < 0) return 0;
  return tasks_[current_task_].period_ms;
}

// A cyclic task is due at its release time; a triggered task on each rising edge of its trigger
// (a trigger that holds 1 from the start, like the initialisation task's, fires once).
bool HostRuntime::Due(TaskState& t) {
  if (!t.created || t.body == nullptr) return false;
  if (t.period_ms > 0) {
    // Asking consumes the release: with period 10, release 20 and the clock at 45, the release
    // moves on to 50 and the task runs once. Call this only when the task will run if due.
    if (now_ms_ < t.next_release_ms) return false;
    // An activation that overran its period skips the releases it missed.
    while (t.next_release_ms <= now_ms_) t.next_release_ms += static_cast<uint64_t>(t.period_ms);
    return true;
  }
  if (t.trigger == nullptr) return false;
  const bool set = *t.trigger != 0;
  const bool rising = set && !t.trigger_seen;
  t.trigger_seen = set;
  return rising;
}

void HostRuntime::SetBusyClock(uint32_t quantum_us, uint64_t watchdog_ms) {
  busy_quantum_us_ = quantum_us;
  watchdog_ms_ = watchdog_ms;
  ArmWatchdog();
}

void HostRuntime::BusyRead() {
  if (busy_quantum_us_ == 0) return;
  // Time builds up across reads: at 300 us a read, the fourth reaches 1200, steps one millisecond
  // and keeps 200.
  busy_us_ += busy_quantum_us_;
  while (busy_us_ >= 1000) {
    // Subtracted before stepping, because a nested task may call BusyRead on the same counter and
    // would otherwise count this millisecond again.
    busy_us_ -= 1000;
    StepInTask();
  }
}

void HostRuntime::Wait(uint64_t ms) {
  // Without a busy clock the time simply jumps: no frames are delivered, no task preempts and the
  // watchdog is not checked.
  if (busy_quantum_us_ == 0) {
    now_ms_ += ms;
    return;
  }
  for (uint64_t i = 0; i < ms; ++i) StepInTask();
}

void HostRuntime::StepInTask() {
  ++now_ms_;
  can_.Deliver(NowUs());
  // Each activation is timed from its own start; outside any task the time counts from
  // watchdog_origin_ms_.
  const uint64_t started = current_task_ < 0 ? watchdog_origin_ms_ : tasks_[current_task_].started_ms;
  if (watchdog_ms_ > 0 && now_ms_ - started > watchdog_ms_) throw WatchdogExpired(current_task_, now_ms_ - started);
  if (current_task_ < 0) return;
  const int32_t priority = tasks_[current_task_].priority;
  for (int index = 0; index < 4; ++index) {
    // Priority is tested first because Due uses up a release or trigger edge; a task that may not
    // preempt keeps it for a later Tick. The strict comparison also stops a task from re-entering
    // itself.
    if (tasks_[index].priority > priority && Due(tasks_[index])) RunTaskOnce(index);
  }
}

void HostRuntime::Tick() {
  ++now_ms_;
  busy_us_ = 0;
  // Frames the bus's peers scheduled for this millisecond are on the line before any task runs.
  can_.Deliver(now_ms_ * 1000 + micro_offset_);
  // Highest priority number first, index order among equals; each task's due check is made
  // just before it would run, so a trigger set by a task of higher priority fires in the same
  // millisecond. (An insertion sort: a tick allocates nothing.)
  int order[4] = {0, 1, 2, 3};
  // Priorities 1, 5, 5, 2 give the order 1, 2, 3, 0; the strict comparison keeps equals in index
  // order.
  for (int i = 1; i < 4; ++i)
    for (int j = i; j > 0 && tasks_[order[j]].priority > tasks_[order[j - 1]].priority; --j)
      std::swap(order[j], order[j - 1]);
  for (int index : order) {
    if (Due(tasks_[index])) RunTaskOnce(index);
  }
}

void HostRuntime::RunTaskOnce(int index) {
  TaskState& t = tasks_.at(index);
  if (t.body == nullptr) return;
  // Tasks can nest through StepInTask, so the interrupted task's index is put back afterwards, or
  // its later calls would be logged under the wrong task.
  const int previous = current_task_;
  current_task_ = index;
  ++t.activations;
  t.started_ms = now_ms_;
  t.body();
  current_task_ = previous;
}

void HostRuntime::AdvanceMs(uint64_t ms) {
  const uint64_t end = now_ms_ + ms;
  // A waiting call inside a body may move the clock past the end.
  while (now_ms_ < end) Tick();
}

uint64_t HostRuntime::RunMainCycles(uint64_t n) {
  const uint64_t start = now_ms_;
  const uint64_t target = tasks_[0].activations + n;
  // A main task that cannot run would never reach the target, so no time passes and 0 is returned.
  if (!tasks_[0].created || tasks_[0].body == nullptr) return 0;
  while (tasks_[0].activations < target) Tick();
  return now_ms_ - start;
}

}  // namespace ctl_host
