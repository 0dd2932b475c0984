// The loaded module's four tasks over simulated seconds: the software update imported once and
// kept across a power cycle, the slow task's stack and voltage, a driver profile saved by one
// event activation, a diagnostic tool reading and writing observables between task steps, the
// safety layer's callback, and the hardware configuration.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"

namespace {

using ctl_host::Area;
using ctl_host::HostRuntime;
using ctl_host::LoadedModule;

struct Controller {
  Controller(const std::string& dir, std::shared_ptr<const ctl_host::NonVolatileImage> image) {
    HostRuntime::Options options{dir};
    options.non_volatile = std::move(image);
    rt = std::make_unique<HostRuntime>(options);
    std::string error;
    module = LoadedModule::Open(CTLMODULE_PATH, &error, dir);
    if (!module) ADD_FAILURE() << error;
    Machine();
  }
  ~Controller() {
    module.reset();
    rt.reset();
  }
  // What the machine offers the module: identification, voltage, the tables and one open message.
  void Machine() {
    rt->Vars().DefineText("boot.ident", "20417");
    rt->Vars().DefineText("boot.ident_index", "2");
    rt->Vars().DefineReal("systemmonitor.power-supply-voltage", 24.75f);
    rt->Vars().DefineInt("CDspeed", 0);
    rt->Vars().DefineReal("drv.mirror", 3.5f);
    auto& db = rt->Db();
    const int32_t p = db.AddTable(
        "Parameter", {{"Path", IEC_STRING}, {"IntroTableVersion", IEC_DINT}, {"VarValue_4", IEC_STRING}}, 3);
    for (uint32_t r = 1; r <= 3; ++r) {
      db.SetText(p, 1, r, "m.CDspeed.base");
      db.SetInt(p, 2, r, 118 + static_cast<int32_t>(r));  // 119, 120, 121
      db.SetText(p, 3, r, std::to_string(40 + r));
    }
    const int32_t profile = db.AddTable("DriverProfile", {{"Name", IEC_STRING}}, 1);
    db.SetText(profile, 1, 1, "drv.mirror");
    db.AddTable("DriverPrValues", {{"Key", IEC_DINT}, {"Name", IEC_STRING}, {"VarValue", IEC_STRING}}, 2);
    rt->Messages().entries.push_back({0x3534, 0x81000000u | 0xA000u, 0x203, 0, 0});
    rt->Memory().WriteInt(Area::D, 1, 74, 4);   // machine variant
    rt->Memory().WriteInt(Area::D, 0, 106, 121);  // installed software
    rt->Memory().WriteByte(Area::X, 0, 118, 1);   // the stack shows open messages
  }
  bool Start() {
    if (!module || rt->Bind(module->Entry()) != 0) return false;
    rt->StartProgram();
    return true;
  }
  template <typename F>
  F Function(const char* name) {
    return reinterpret_cast<F>(module->Symbol(name));
  }
  std::unique_ptr<HostRuntime> rt;
  std::unique_ptr<LoadedModule> module;
};

constexpr uint32_t kImportDone = 0x8500A38A;

int ImportMessages(HostRuntime& rt) {
  int n = 0;
  for (const auto& put : rt.Messages().puts) n += put.code == kImportDone && put.transition == 0;
  return n;
}

TEST(ModuleTasks, FourTasksOverSimulatedSeconds) {
  ctl_host::TempDir dir;
  std::shared_ptr<ctl_host::NonVolatileImage> image;
  {
    Controller c(dir.path(), nullptr);
    // The version the controller ran before: stored by an earlier start.
    c.rt->Memory().WriteInt(Area::D, 2, 139, 119);
    // At load the table's bound is 1: every request is refused until the start sets 1639.
    const auto* table_header = static_cast<const uintptr_t*>(c.module->Symbol("observables"));
    ASSERT_NE(table_header, nullptr);
    EXPECT_EQ(table_header[1], 1u);
    auto early_read = c.Function<int32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t, void*)>("read_SC_Obj");
    uint8_t early = 0;
    EXPECT_EQ(early_read(2, 1, 0, 1, &early), 0);
    ASSERT_TRUE(c.Start());
    EXPECT_EQ(early_read(2, 1, 0, 1, &early), 1);
    EXPECT_EQ(table_header[1], 1639u);
    c.rt->RunMainCycles(200);  // 3 s
    HostRuntime& rt = *c.rt;
    EXPECT_EQ(rt.Task(1).activations, 1u);
    EXPECT_GE(rt.Task(3).activations, 14u);
    // Rows newer than 119 were imported, once; the new version is kept.
    EXPECT_EQ(ImportMessages(rt), 1);
    EXPECT_EQ(ctl_rt::LoadS32(rt.Vars().Data("CDspeed")), 43);
    EXPECT_EQ(rt.Memory().ReadInt(Area::D, 2, 139), 121);
    EXPECT_EQ(rt.Memory().ReadInt(Area::D, 2, 173), 119);
    EXPECT_EQ(rt.Memory().ReadInt(Area::D, 0, 112), 20417);
    EXPECT_EQ(rt.Memory().ReadInt(Area::D, 0, 113), 2);
    // The slow task.
    EXPECT_EQ(rt.Memory().ReadReal(Area::D, 0, 7), 24.75f);
    EXPECT_EQ(rt.Memory().ReadByte(Area::X, 0, 112), 1);
    EXPECT_EQ(rt.Memory().ReadInt(Area::D, 0, 172), 0x3534);

    // A diagnostic tool between task steps: the import's count, then a write the task overwrites.
    auto read = rt.AppTable().read_sc_obj;
    auto write = rt.AppTable().write_sc_obj;
    int32_t value = 0;
    ASSERT_EQ(read(2, 1604, 0, 32, &value), 1);
    EXPECT_EQ(value, 2);
    uint8_t shown = 0;
    ASSERT_EQ(read(2, 1637, 0, 1, &shown), 1);
    EXPECT_EQ(read(2, 1637, 1u << 30, 1, &shown), 0);
    value = 1234;
    ASSERT_EQ(write(2, 1611, 0, 32, &value), 1);  // the stack's shown code
    ASSERT_EQ(read(2, 1611, 0, 32, &value), 1);
    EXPECT_EQ(value, 1234);
    rt.AdvanceMs(200);
    ASSERT_EQ(read(2, 1611, 0, 32, &value), 1);
    EXPECT_EQ(value, 0x3534);

    // One event activation saves driver profile 3.
    rt.Memory().WriteByte(Area::X, 0, 89, 1);
    rt.Memory().WriteByte(Area::X, 1, 128, 1);
    rt.Memory().WriteInt(Area::D, 2, 104, 3);
    auto* trigger = static_cast<uint8_t*>(rt.Vars().Data("MXTriggerEventTask"));
    *trigger = 1;
    rt.RunMainCycles(2);
    *trigger = 0;
    rt.RunMainCycles(20);
    EXPECT_EQ(rt.Task(2).activations, 1u);
    EXPECT_EQ(rt.Memory().ReadInt(Area::D, 2, 166), 1);
    EXPECT_EQ(rt.Memory().ReadInt(Area::D, 0, 125), 3);
    EXPECT_EQ(rt.Db().TextAt(rt.Db().TableId("DriverPrValues"), 3, 1), "3.5");

    // The safety layer delivers a test value; the module answers it for 700 ms.
    struct Tv {
      uint32_t key, answer;
    };
    const auto* table = static_cast<const Tv*>(c.module->Symbol("safety_lib_tv_tab"));
    auto check = c.Function<int32_t (*)(int32_t)>("SafetyCheck_safety_lib");
    ASSERT_TRUE(table && check && rt.SafetyCallback());
    rt.SafetyCallback()(0x5EED, 6);
    rt.RunMainCycles(46);  // 690 ms
    EXPECT_EQ(check(static_cast<int32_t>(table[6].key)), 0x5EED);
    rt.AdvanceMs(11);
    EXPECT_EQ(check(static_cast<int32_t>(table[6].key)), 0);

    // The hardware configuration over records the run-time filled with a sentinel.
    uint8_t modules[48 * 8], lines[12], counts[12];
    std::memset(modules, 0xEE, sizeof modules);
    std::memset(lines, 0xEE, sizeof lines);
    std::memset(counts, 0xEE, sizeof counts);
    EXPECT_EQ(rt.AppTable().hardware_config(modules, lines, counts), 0);
    EXPECT_EQ(ctl_rt::LoadU32(counts + 4), 48u);
    EXPECT_EQ(modules[8 * 47], 3);
    EXPECT_EQ(ctl_rt::LoadU16(modules + 8 * 47 + 2), 112);
    image = std::make_shared<ctl_host::NonVolatileImage>(rt.Memory().SaveNonVolatile());
  }
  // After a power cycle the stored version matches: no second import, no message.
  Controller after(dir.path(), image);
  ASSERT_TRUE(after.Start());
  after.rt->RunMainCycles(20);
  EXPECT_EQ(after.rt->Memory().ReadInt(Area::D, 2, 139), 121);
  EXPECT_EQ(after.rt->Memory().ReadInt(Area::D, 2, 166), 1);
  EXPECT_EQ(ImportMessages(*after.rt), 0);
  EXPECT_EQ(ctl_rt::LoadS32(after.rt->Vars().Data("CDspeed")), 0);
}

}  // namespace
