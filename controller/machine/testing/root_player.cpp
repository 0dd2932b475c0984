/*
 * Runs a test root cycle by cycle on the host run-time and keeps what happened in a table. Script
 * supplies the inputs, the In and Record functions write cells into the current row, and Run adds
 * the calls the run-time logged. PowerUp builds the run-time both at construction and after a
 * power cycle, so settings that must outlive it are kept in the player and applied again there.
 */
#include "root_player.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include <fstream>

#include "ctl/binding.h"
#include "ctl/parameters.h"
#include "ctl/task_frame.h"
#include "ctl_rt/cell_access.h"

namespace machine_testing {

// ---- script and table -----------------------------------------------------------------------------

Script& Script::Set(const std::string& name, int from_cycle, double value) {
  // A second value for the same signal and cycle replaces the first.
  changes_[name][from_cycle] = value;
  return *this;
}

double Script::At(const std::string& name, int cycle) const {
  auto signal = changes_.find(name);
  if (signal == changes_.end()) return 0.0;
  // upper_bound finds the first change after the cycle, so the one before it is in force. With
  // changes at 0 and 10, cycle 10 already gets the value of 10.
  auto change = signal->second.upper_bound(cycle);
  if (change == signal->second.begin()) return 0.0;
  return std::prev(change)->second;
}

void CycleTable::BeginRow(int cycle, uint32_t ms) {
  rows_.emplace_back();
  Add("cycle", std::to_string(cycle));
  Add("ms", std::to_string(ms));
}

// Columns keep the order in which they first appear. A second value for a column in the same row
// is appended after a blank, so several puts of one cycle share a cell. Before the first row,
// values are dropped.
void CycleTable::Add(const std::string& column, const std::string& value) {
  if (rows_.empty()) return;
  bool known = false;
  for (const std::string& c : columns_) known = known || c == column;
  if (!known) columns_.push_back(column);
  std::string& cell = rows_.back()[column];
  cell = cell.empty() ? value : cell + " " + value;
}

std::string CycleTable::Value(const std::string& name, int row) const {
  if (row < 0 || row >= Rows()) return "-";
  auto it = rows_[static_cast<size_t>(row)].find(name);
  return it == rows_[static_cast<size_t>(row)].end() ? "-" : it->second;
}

std::string CycleTable::Column(const std::string& name, int first, int count) const {
  // The end is not cut to the table here, so rows past it come out as "-"; Print does cut it.
  const int end = count < 0 ? Rows() : first + count;
  std::string out;
  for (int r = first; r < end; ++r) out += (out.empty() ? "" : " ") + Value(name, r);
  return out;
}

// Searching for "-" also finds the rows that have no value in the column.
std::vector<int> CycleTable::RowsWhere(const std::string& name, const std::string& value) const {
  std::vector<int> out;
  for (int r = 0; r < Rows(); ++r)
    if (Value(name, r) == value) out.push_back(r);
  return out;
}

std::string CycleTable::Print(int first, int count) const {
  const int end = count < 0 ? Rows() : std::min(Rows(), first + count);
  std::vector<size_t> width;
  for (const std::string& c : columns_) {
    size_t w = c.size();
    for (int r = first; r < end; ++r) w = std::max(w, Value(c, r).size());
    width.push_back(w);
  }
  auto line = [&](const std::function<std::string(const std::string&)>& cell) {
    std::string out;
    for (size_t i = 0; i < columns_.size(); ++i) {
      std::string v = cell(columns_[i]);
      v.resize(width[i], ' ');
      out += v + (i + 1 < columns_.size() ? " | " : "");
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + "\n";
  };
  std::string out = line([](const std::string& c) { return c; });
  for (int r = first; r < end; ++r) out += line([&](const std::string& c) { return Value(c, r); });
  return out;
}

// ---- player ---------------------------------------------------------------------------------------

RootPlayer::RootPlayer() { PowerUp(nullptr); }

// With CTL_CYCLE_TABLES naming a directory, every player leaves its table there as
// "<suite>.<test>.<n>.txt", for reading a run cycle by cycle.
RootPlayer::~RootPlayer() {
  rt_.reset();
  const char* dir = std::getenv("CTL_CYCLE_TABLES");
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (dir == nullptr || *dir == '\0' || test == nullptr || table_.Rows() == 0) return;
  // The number runs on through the whole process, so two players in one test get different files.
  static int players = 0;
  const std::string path = std::string(dir) + "/" + test->test_suite_name() + "." + test->name() + "." +
                           std::to_string(++players) + ".txt";
  std::ofstream(path) << table_.Print();
}

// The order matters: the run-time must be bound before parameters are stored in its memory, and
// the root loads last so that it finds parameters and power-up steps in place. Without an image it
// starts with no saved memory.
void RootPlayer::PowerUp(std::shared_ptr<const ctl_host::NonVolatileImage> image) {
  if (dir_.path().empty()) throw std::runtime_error("no directory for the run-time");
  ctl_host::HostRuntime::Options options{dir_.path()};
  options.non_volatile = std::move(image);
  rt_ = std::make_unique<ctl_host::HostRuntime>(options);
  if (rt_->Bind(sc_app_init) != 0) throw std::runtime_error("binding refused");
  SetCycleMs(cycle_ms_);
  SetClockOffsetMs(clock_offset_);
  // SetParameter appends to parameters_, so the loop runs over a copy and the list is rebuilt on
  // the way. Order is kept, so the later of two values for one parameter wins again.
  const auto parameters = parameters_;
  parameters_.clear();
  for (const auto& p : parameters) SetParameter(p.first, p.second);
  for (const auto& step : power_up_) step(*rt_);
  if (root_.load) root_.load();
  // Calls made while starting are dropped, or they would show up in the row of the first cycle.
  rt_->ClearCalls();
}

void RootPlayer::SetRoot(Root root) {
  root_ = std::move(root);
  if (root_.load) root_.load();
}

void RootPlayer::SetParameter(const std::string& name, double value) {
  const ctl::ParameterInfo* info = ctl::Parameters();
  for (int i = 0; i < ctl::kParameterCount; ++i, ++info) {
    if (name != info->name) continue;
    const ctl_host::Area area = info->area == 'X' ? ctl_host::Area::X : ctl_host::Area::D;
    uint8_t* cell = rt_->Memory().Cell(area, info->bank, info->cell);
    if (info->kind == 'R') {
      ctl_rt::StoreReal(cell, static_cast<float>(value));
    } else if (info->kind == 'D') {
      // Goes through int32_t because converting a negative double straight to an unsigned type is
      // undefined; -1 is stored as 0xFFFFFFFF.
      ctl_rt::StoreU32(cell, static_cast<uint32_t>(static_cast<int32_t>(value)));
    } else {
      ctl_rt::StoreU8(cell, static_cast<uint8_t>(value));
    }
    parameters_.emplace_back(name, value);
    return;
  }
  throw std::invalid_argument("no parameter " + name);
}

void RootPlayer::SetCycleMs(int32_t ms) {
  cycle_ms_ = ms;
  // The answer is programmed into the current run-time and is lost with it, which is why PowerUp
  // calls this again.
  rt_->Program(114, [ms](const ctl_host::Call&) { return std::optional<int64_t>(ms); });
}

void RootPlayer::SetClockOffsetMs(uint32_t offset) {
  clock_offset_ = offset;
  // The clock is worked out at the time of the call, so it moves with the simulated time.
  rt_->Program(1, [this](const ctl_host::Call&) { return std::optional<int64_t>(ClockMs()); });
}

// The sum wraps in 32 bits: an offset of 4294967290 reads 9 after 15 ms.
uint32_t RootPlayer::ClockMs() const { return static_cast<uint32_t>(rt_->NowMs()) + clock_offset_; }

void RootPlayer::OnPowerUp(std::function<void(ctl_host::HostRuntime&)> step) {
  step(*rt_);
  power_up_.push_back(std::move(step));
}

// The row is opened before the root runs, because the root records into the last row. The logged
// calls are read after the root and then cleared, so that they are not listed again in the next
// cycle.
void RootPlayer::Run(int cycles) {
  for (int i = 0; i < cycles; ++i) {
    ctl::CopyParameterImage();
    table_.BeginRow(cycle_, ClockMs());
    if (root_.cycle) root_.cycle(*this);
    for (const ctl_host::Call& c : rt_->CallsTo(8)) {
      char put[24];
      // Argument 0 is shown as eight hex digits, followed by "+" if argument 4 is zero and "-"
      // otherwise.
      std::snprintf(put, sizeof put, "%08" PRIX64 "%s", static_cast<uint64_t>(static_cast<uint32_t>(c.Int(0))),
                    c.Int(4) == 0 ? "+" : "-");
      table_.Add("puts", put);
    }
    for (const Watched& w : watched_)
      for (const ctl_host::Call& c : rt_->CallsTo(w.slot)) table_.Add(w.column, w.describe(c));
    rt_->ClearCalls();
    // Frames the bus's peers scheduled meanwhile reach the rings on the way.
    rt_->AdvanceMs(static_cast<uint64_t>(cycle_ms_ > 0 ? cycle_ms_ : 0));
    ++cycle_;
  }
}

// The memory has to be saved before the old run-time ends. The cycle number, script, watches and
// table belong to the player and simply continue.
void RootPlayer::PowerCycle() {
  auto image = std::make_shared<ctl_host::NonVolatileImage>(rt_->SaveNonVolatile());
  rt_.reset();
  PowerUp(image);
}

void RootPlayer::Watch(int slot, const std::string& column,
                       std::function<std::string(const ctl_host::Call&)> describe) {
  watched_.push_back({slot, column, std::move(describe)});
}

bool RootPlayer::InBool(const std::string& name) {
  const bool v = script_.At(name, cycle_) != 0.0;
  Record(name, v);
  return v;
}

int32_t RootPlayer::InInt(const std::string& name) {
  // The fraction is cut off towards zero: 2.9 reads as 2 and -2.9 as -2.
  const int32_t v = static_cast<int32_t>(script_.At(name, cycle_));
  Record(name, v);
  return v;
}

float RootPlayer::InReal(const std::string& name) {
  const float v = static_cast<float>(script_.At(name, cycle_));
  Record(name, v);
  return v;
}

void RootPlayer::Record(const std::string& name, bool v) { table_.Add(name, v ? "1" : "0"); }
void RootPlayer::Record(const std::string& name, int32_t v) { table_.Add(name, std::to_string(v)); }
void RootPlayer::Record(const std::string& name, const std::string& v) { table_.Add(name, v); }
void RootPlayer::Record(const std::string& name, float v) {
  char text[32];
  // %g keeps six significant digits, so 1234567 appears as 1.23457e+06 and close values can look
  // equal in the table.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  table_.Add(name, text);
}

}  // namespace machine_testing
