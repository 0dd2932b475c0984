// ctlmodule loaded with dlopen into the host run-time: binding, start-up, tasks and the main
// task's parameter image, end to end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "ctl_rt/runtime_interface.h"

namespace {

using ctl_host::Area;
using ctl_host::Call;
using ctl_host::HostRuntime;
using ctl_host::LoadedModule;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using ctl_host::TempDir;

// A fresh run-time with a private copy of the module loaded and bound.
class ModuleTest : public ::testing::Test {
 protected:
  // Loads the module but does not bind it, because some tests inspect the binding itself or change
  // the run-time's answers before the start. A failed load is a fatal failure, so googletest skips
  // the test body and still calls TearDown.
  void SetUp() override {
    rt_ = std::make_unique<HostRuntime>(HostRuntime::Options{dir_.path()});
    std::string error;
    module_ = LoadedModule::Open(CTLMODULE_PATH, &error, dir_.path());
    ASSERT_TRUE(module_) << error;
  }
  // The module goes first: once bound, its globals point into the run-time's tables, so the
  // run-time has to outlive it.
  void TearDown() override {
    module_.reset();
    rt_.reset();
  }

  // The caller vouches for T, as nothing checks it against the symbol. A missing symbol only
  // records a non-fatal failure and returns null, so a caller that dereferences at once would
  // crash.
  template <typename T>
  T* Global(const char* name) {
    void* p = module_->Symbol(name);
    EXPECT_NE(p, nullptr) << name;
    return static_cast<T*>(p);
  }

  // A failed ASSERT leaves only this helper. The calling test would go on with a program that
  // never started.
  void BindAndStart() {
    ASSERT_EQ(rt_->Bind(module_->Entry()), 0);
    rt_->StartProgram();
  }

  // Declared first and therefore destroyed last, after the run-time and the module that were given
  // its path.
  TempDir dir_;
  std::unique_ptr<HostRuntime> rt_;
  std::unique_ptr<LoadedModule> module_;
};

// Binds the same module twice, with the leading words 0 and 0xFFFFFFFF, then 0xDEADBEEF and
// 0x21524110. The call record is cleared on each pass, so the exact count of two calls below holds
// for each binding by itself.
TEST_F(ModuleTest, BindingFillsTheApplicationTableWhateverTheLeadingWords) {
  for (uint32_t lead : {0u, 0xDEADBEEFu}) {
    rt_->ClearCalls();
    ASSERT_EQ(rt_->Bind(module_->Entry(), lead, ~lead), 0);
    const ma_appif_app_t& app = rt_->AppTable();
    EXPECT_EQ(app.interface_version, 1u);
    EXPECT_EQ(reinterpret_cast<void*>(app.hardware_config), module_->Symbol("hardware_config"));
    EXPECT_EQ(reinterpret_cast<void*>(app.program_entry), module_->Symbol("ProgramEntry"));
    EXPECT_EQ(reinterpret_cast<void*>(app.read_sc_obj), module_->Symbol("read_SC_Obj"));
    EXPECT_EQ(reinterpret_cast<void*>(app.write_sc_obj), module_->Symbol("write_SC_Obj"));
    EXPECT_EQ(app.object_directory, module_->Symbol("__obj__table"));
    EXPECT_EQ(reinterpret_cast<void*>(app.get_debug_position),
              module_->Symbol("sc_app_get_debug_position"));

    // The run-time's tables are kept.
    EXPECT_EQ(*Global<ma_appif_core_t*>("sc_core"), &rt_->CoreTable());
    // Addresses are compared, not contents: the module must refer to the run-time's own tables and
    // not to copies of them.
    EXPECT_EQ(*Global<const ma_appif_app_t*>("sc_app"), &rt_->AppTable());
    EXPECT_EQ(*Global<const ma_appif_os_t*>("sc_os"), &rt_->OsTable());
    EXPECT_EQ(*Global<const ma_appif_ansic_t*>("sc_ansic"), &rt_->AnsicTable());

    // The application registers its version, then reports the binding with 1.
    ASSERT_EQ(rt_->Calls().size(), 2u);
    const Call& reg = rt_->Calls()[0];
    EXPECT_EQ(reg.slot, 19);
    EXPECT_EQ(reg.Text(0), "00019");
    EXPECT_EQ(reg.Text(1), "06508");
    // The text changes with each build, so only its form is checked. It is the form of __DATE__
    // and __TIME__, where a day below 10 has a leading blank, hence the blank in the first class.
    EXPECT_THAT(reg.Text(2), ::testing::MatchesRegex("[A-Z][a-z][a-z] [ 1-3][0-9] [0-9]{4}"));
    EXPECT_THAT(reg.Text(3), ::testing::MatchesRegex("[0-9]{2}:[0-9]{2}:[0-9]{2}"));
    EXPECT_EQ(rt_->Calls()[1].slot, 109);
    EXPECT_EQ(rt_->Calls()[1].Int(0), 1);
  }
}

TEST_F(ModuleTest, DebugPositionReportsWhatOnlyTheOutsideWrites) {
  ASSERT_EQ(rt_->Bind(module_->Entry()), 0);
  auto get = rt_->AppTable().get_debug_position;
  // Starting from 7 tells a hook that writes 0 from one that leaves its outputs alone.
  uint32_t pou = 7, debug = 7;
  get(99, &pou, &debug);
  EXPECT_EQ(pou, 0u);
  EXPECT_EQ(debug, 0u);
  *Global<uint32_t>("glob_POUID") = 12;
  *Global<uint32_t>("glob_DEBUGID") = 34;
  get(0, &pou, &debug);
  EXPECT_EQ(pou, 12u);
  EXPECT_EQ(debug, 34u);

  // This hook is looked up by its symbol and not through the application table. It has to hand its
  // argument back unchanged.
  auto abort_hook = reinterpret_cast<uint32_t (*)(uint32_t)>(module_->Symbol("__cxx_catch_abort"));
  ASSERT_NE(abort_hook, nullptr);
  EXPECT_EQ(abort_hook(0x1234u), 0x1234u);
}

// ---- start-up -----------------------------------------------------------------------------

// What ProgramEntry asks of the run-time, as short events: task creations and body
// installations with their index, the trigger look-up, start-up messages and library
// registrations (by name, in order).
std::vector<std::string> StartupEvents(const HostRuntime& rt) {
  // Registrations under other names are dropped from the event list, so a new library shows up in
  // the tests only once it is added here.
  static const char* const kLibraries[] = {"qtx_lib", "safety_lib", "j1939_lib", "common_lib",
                                           "security_lib"};
  std::vector<std::string> out;
  for (const Call& c : rt.Calls()) {
    switch (c.slot) {
      case 3: out.push_back("create " + std::to_string(c.Int(0))); break;
      case 69: out.push_back("body " + std::to_string(c.Int(0))); break;
      case 10: out.push_back("lookup " + c.Text(0)); break;
      // Argument 5 is the task index and argument 6 the status. Narrowing the status to 32 bits
      // keeps its sign even if it was recorded without one: 4294967287 still prints as -9.
      case 8: {
        char text[64];
        std::snprintf(text, sizeof text, "message %08llX %lld %lld",
                      static_cast<unsigned long long>(c.Int(0)), static_cast<long long>(c.Int(5)),
                      static_cast<long long>(static_cast<int32_t>(c.Int(6))));
        out.push_back(text);
        break;
      }
      case 18:
        for (const char* lib : kLibraries)
          if (c.Text(0) == lib) out.push_back(std::string("init ") + lib);
        break;
      default: break;
    }
  }
  return out;
}

// One row of the start-up table. The setup runs after the binding and before the start, and the
// events are the complete expected sequence, so an extra step fails as well as a missing one.
struct StartupCase {
  const char* name;
  std::function<void(HostRuntime&)> setup;
  std::vector<std::string> events;
  bool tasks_created[4];
};

// Must stay above kStartupCases, whose initialiser reads it: dynamic initialisation within a
// source file follows the order of definition.
const std::vector<std::string> kTasks01 = {"create 0", "body 0", "create 1", "body 1",
                                           "lookup MXTriggerEventTask"};

// Takes the first list by value, so the shared kTasks01 stays unchanged from row to row.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const StartupCase kStartupCases[] = {
    {"EveryStepSucceeds", [](HostRuntime&) {},
     Join(kTasks01, {"create 2", "body 2", "create 3", "body 3", "init qtx_lib", "init safety_lib",
                     "init j1939_lib", "init common_lib", "init security_lib"}),
     {true, true, true, true}},
    {"TriggerVariableMissing", [](HostRuntime& rt) { rt.Vars().Remove("MXTriggerEventTask"); },
     Join(kTasks01, {"message 4A000094 2 -1"}),
     {true, true, false, false}},
    {"TriggerLookupRefusedWithStatus",
     [](HostRuntime& rt) {
       // 0x77 is the 119 expected at the end of the message: the refusal's status is passed on,
       // whereas a missing variable gives -1.
       rt.Program(10, [](const Call&) -> std::optional<int64_t> { return 0x77; });
     },
     Join(kTasks01, {"message 4A000094 2 119"}),
     {true, true, false, false}},
    {"BodyRefusedAtTask3",
     [](HostRuntime& rt) {
       // Only task 3 is refused. Its creation comes before its body, so all four tasks count as
       // created, yet no library is registered after the refusal.
       rt.Program(69, [](const Call& c) -> std::optional<int64_t> {
         if (c.Int(0) == 3) return 5;
         return std::nullopt;
       });
     },
     Join(kTasks01, {"create 2", "body 2", "create 3", "body 3", "message 4A000093 3 5"}),
     {true, true, true, true}},
    {"BodyRefusedAtTask0",
     [](HostRuntime& rt) {
       rt.Program(69, [](const Call& c) -> std::optional<int64_t> {
         if (c.Int(0) == 0) return -9;
         return std::nullopt;
       });
     },
     {"create 0", "body 0", "message 4A000093 0 -9"},
     {true, false, false, false}},
};

class StartupTest : public ModuleTest, public ::testing::WithParamInterface<StartupCase> {};

// The record is cleared after binding and setup, so the events hold only what the start itself
// asks for. In the row without a refusal the message loop at the end has nothing to check; the
// event list already shows that no message was sent.
TEST_P(StartupTest, RunsTheStepsInOrderAndStopsAtTheFirstRefusal) {
  const StartupCase& c = GetParam();
  ASSERT_EQ(rt_->Bind(module_->Entry()), 0);
  c.setup(*rt_);
  rt_->ClearCalls();
  rt_->StartProgram();
  EXPECT_THAT(StartupEvents(*rt_), ElementsAreArray(c.events));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rt_->Task(i).created, c.tasks_created[i]) << "task " << i;
  // Every start-up message is a critical small-system fault, raised.
  for (const Call& call : rt_->CallsTo(8)) {
    EXPECT_EQ(call.Int(1), 0x40000000);
    EXPECT_EQ(call.Int(2), 0x0A000000);
    EXPECT_EQ(call.Int(3), 0xD000);
    EXPECT_EQ(call.Int(4), 0);
  }
}

// The row's name becomes part of the test's name, so it must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, StartupTest, ::testing::ValuesIn(kStartupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleTest, TasksGetTheirNamesPeriodsTriggersAndPriorities) {
  BindAndStart();
  struct Expected {
    const char* name;
    const char* description;
    int32_t period;
    int32_t priority;
    const void* trigger;
    const char* body;
  };
  // Built after the start, with addresses from this load. A task has either a period or a trigger:
  // tasks 0 and 3 are cyclic with a null trigger, tasks 1 and 2 have period 0 and a variable to
  // watch.
  const Expected expected[4] = {
      {"SCADE0", "SCADE0 top level", 15, 31, nullptr, "SCADE0_toplevel"},
      {"SCADE1", "SCADE1 top level", 0, 31, module_->Symbol("bAlwaysTRUE"), "SCADE1_toplevel"},
      {"SCADE2", "SCADE2 top level", 0, 30, rt_->Vars().Data("MXTriggerEventTask"), "SCADE2_toplevel"},
      {"SCADE3", "SCADE3 top level", 200, 29, nullptr, "SCADE3_toplevel"},
  };
  for (int i = 0; i < 4; ++i) {
    const auto& t = rt_->Task(i);
    EXPECT_EQ(t.name, expected[i].name);
    EXPECT_EQ(t.description, expected[i].description);
    EXPECT_EQ(t.period_ms, expected[i].period);
    EXPECT_EQ(t.priority, expected[i].priority);
    // The trigger must be the address of the variable itself, in the module for task 1 and in the
    // run-time for task 2, since a copy would miss later changes.
    EXPECT_EQ(static_cast<const void*>(t.trigger), expected[i].trigger);
    EXPECT_EQ(reinterpret_cast<void*>(t.body), module_->Symbol(expected[i].body));
  }
  EXPECT_EQ(*Global<uint8_t>("bAlwaysTRUE"), 1);
  // The creation call passes 0 as its third argument.
  for (const Call& c : rt_->CallsTo(3)) EXPECT_EQ(c.Int(2), 0);
}

// ---- running --------------------------------------------------------------------------------

TEST_F(ModuleTest, RunsAThousandMainCyclesWithTheOtherTasksBeside) {
  BindAndStart();
  // The checks below read only activation counters, so the calls of a thousand cycles need not be
  // kept.
  rt_->SetRecording(false);
  const uint64_t elapsed = rt_->RunMainCycles(1000);
  EXPECT_EQ(rt_->Task(0).activations, 1000u);
  // The first activation comes in the first millisecond, then one every 15 ms.
  EXPECT_EQ(elapsed, 1 + 999 * 15u);
  // The elapsed time is 1 + 999 * 15 = 14986 ms. Task 3 also starts in the first millisecond, so
  // 14985 / 200 = 74 further activations make 75.
  EXPECT_EQ(rt_->Task(3).activations, (elapsed - 1) / 200 + 1);
  // The initialisation task's trigger holds 1 from load: it runs once.
  EXPECT_EQ(rt_->Task(1).activations, 1u);
  // Nothing set the event trigger.
  EXPECT_EQ(rt_->Task(2).activations, 0u);

  // Each rising edge of the run-time variable starts one event activation.
  uint8_t* trigger = static_cast<uint8_t*>(rt_->Vars().Data("MXTriggerEventTask"));
  *trigger = 1;
  // The trigger stays at 1 for all 50 ms and still gives one activation: the level alone does not
  // repeat it.
  rt_->AdvanceMs(50);
  EXPECT_EQ(rt_->Task(2).activations, 1u);
  *trigger = 0;
  // The run-time has to see the 0 for a millisecond, otherwise the next 1 would not be a new edge.
  rt_->AdvanceMs(1);
  *trigger = 1;
  rt_->AdvanceMs(1);
  EXPECT_EQ(rt_->Task(2).activations, 2u);
}

TEST_F(ModuleTest, TheMainTaskSeesAChangedParameterFromItsNextActivation) {
  BindAndStart();
  int32_t* spec_type = Global<int32_t>("CDJSSpecType");
  float* valve_max = Global<float>("CRSIJSEmergValvePosMax");
  uint8_t* drive = Global<uint8_t>("CXActDrive2p1");
  uint8_t* sim_open = Global<uint8_t>("MXSPBCheckSimOpenPB");
  // Global reports a missing symbol without stopping the test, so this ends it before a null
  // pointer is used.
  ASSERT_TRUE(spec_type && valve_max && drive && sim_open);

  // Zero from load, until the first activation.
  rt_->Memory().WriteInt(Area::D, 1, 5, 42);
  rt_->Memory().WriteReal(Area::D, 1, 2043, 12.5f);
  rt_->Memory().WriteByte(Area::X, 1, 11, 1);
  rt_->Memory().WriteByte(Area::X, 0, 136, 2);
  EXPECT_EQ(*spec_type, 0);
  EXPECT_EQ(*valve_max, 0.0f);

  rt_->RunMainCycles(1);
  EXPECT_EQ(*spec_type, 42);
  EXPECT_EQ(*valve_max, 12.5f);
  EXPECT_EQ(*drive, 1);
  EXPECT_EQ(*sim_open, 2);  // a boolean cell holding 2 is copied as 2

  // A change between activations waits for the next one.
  rt_->Memory().WriteInt(Area::D, 1, 5, -7);
  // The last cycle ended on an activation and the period is 15 ms, so 14 ms stops one short of the
  // next copy and the single millisecond after it brings it.
  rt_->AdvanceMs(14);
  EXPECT_EQ(*spec_type, 42);
  rt_->AdvanceMs(1);
  EXPECT_EQ(*spec_type, -7);

  // A value an operator overwrote lasts only until the next copy.
  *spec_type = 1000;
  // The memory cell still holds -7, so the copy runs one way, from the cell to the module's
  // variable, and replaces the 1000.
  rt_->RunMainCycles(1);
  EXPECT_EQ(*spec_type, -7);
}

TEST_F(ModuleTest, PrivateLoadsStartFromTheModulesLoadState) {
  BindAndStart();
  rt_->Memory().WriteInt(Area::D, 1, 5, 42);
  rt_->RunMainCycles(1);
  // Without a changed value in the first load, the 0 read from the second would prove nothing.
  ASSERT_EQ(*Global<int32_t>("CDJSSpecType"), 42);

  std::string error;
  // Opening the same file twice with dlopen would give the same handle and the same data. The
  // second load therefore has to come from its own copy, and its variable still reads 0.
  auto second = LoadedModule::Open(CTLMODULE_PATH, &error, dir_.path());
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(*static_cast<int32_t*>(second->Symbol("CDJSSpecType")), 0);
}

}  // namespace

namespace {

// The loaded module's root writes its valve currents into the raw image each main cycle, and its
// context answers the diagnostic tools at the working equipment's fixed numbers.
TEST_F(ModuleTest, TheMachinesRootRunsInTheMainTaskAndPublishesItsContext) {
  BindAndStart();
  uint8_t* io = lzs_io_buffer;  // the run-time's image, which the module resolves against
  ASSERT_NE(io, nullptr);
  const float stale = 123.0f;
  // A value the root would not leave there: reading 0 afterwards shows that the root wrote the
  // cell, not that it was 0 all along.
  std::memcpy(io + 0x0400, &stale, sizeof stale);  // lift up current
  rt_->RunMainCycles(3);
  float current = -1.0f;
  std::memcpy(&current, io + 0x0400, sizeof current);
  EXPECT_EQ(current, 0.0f);  // the equipment is not enabled: the root's default

  auto read = rt_->AppTable().read_sc_obj;
  float value = -1.0f;
  // Each number is read with width 32, which is accepted with 1, and with width 1, which is
  // refused with 0. The values themselves are not checked.
  for (uint32_t number : {84u, 87u, 1236u, 1243u}) {
    EXPECT_EQ(read(2, number, 0, 32, &value), 1) << number;
    EXPECT_EQ(read(2, number, 0, 1, &value), 0) << number << " is a real";
  }
  // Object 1 is the opposite case, a flag that is read with width 1 into a single byte.
  uint8_t flag = 0;
  EXPECT_EQ(read(2, 1, 0, 1, &flag), 1);
}

}  // namespace
