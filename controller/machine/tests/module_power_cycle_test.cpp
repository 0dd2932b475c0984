// A power cycle with the module itself: the run-time ends, a new one starts on its non-volatile
// memory and loads a fresh copy of ctlmodule, whose retained writes came through before.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"

namespace {

using ctl_host::Area;
using ctl_host::HostRuntime;
using ctl_host::LoadedModule;

using RetainedIntWrite = void (*)(uint16_t, int32_t);
using RetainedBoolWrite = void (*)(uint16_t, uint8_t);

struct Controller {
  Controller(const std::string& dir, std::shared_ptr<const ctl_host::NonVolatileImage> image) {
    HostRuntime::Options options{dir};
    options.non_volatile = std::move(image);
    rt = std::make_unique<HostRuntime>(options);
    std::string error;
    module = LoadedModule::Open(CTLMODULE_PATH, &error, dir);
    if (!module) ADD_FAILURE() << error;
  }
  ~Controller() {
    module.reset();
    rt.reset();
  }
  bool Start() {
    if (!module || rt->Bind(module->Entry()) != 0) return false;
    rt->StartProgram();
    return rt->RunMainCycles(3) > 0;
  }
  std::unique_ptr<HostRuntime> rt;
  std::unique_ptr<LoadedModule> module;
};

TEST(ModulePowerCycle, RetainedWritesOfTheModuleSurviveAndTheReloadedModuleRuns) {
  ctl_host::TempDir dir;
  std::shared_ptr<ctl_host::NonVolatileImage> image;
  {
    Controller before(dir.path(), nullptr);
    ASSERT_TRUE(before.Start());
    auto write_int = reinterpret_cast<RetainedIntWrite>(before.module->Symbol("ST_M_T3"));
    auto write_bool = reinterpret_cast<RetainedBoolWrite>(before.module->Symbol("ST_M_X3"));
    ASSERT_NE(write_int, nullptr);
    ASSERT_NE(write_bool, nullptr);
    write_int(101, 7);           // a stop counter
    write_int(110, 123456789);   // an active driver key
    write_bool(100, 1);          // a switch
    write_int(102, 99);
    before.rt->Memory().InvertedCell(Area::D, 2, 102)[0] ^= 0x80;  // a guard copy damaged while off
    image = std::make_shared<ctl_host::NonVolatileImage>(before.rt->Memory().SaveNonVolatile());
  }
  Controller after(dir.path(), image);
  ASSERT_TRUE(after.Start());
  EXPECT_EQ(after.rt->Memory().ReadInt(Area::D, 2, 101), 7);
  EXPECT_EQ(after.rt->Memory().ReadInt(Area::D, 2, 110), 123456789);
  EXPECT_EQ(after.rt->Memory().ReadByte(Area::X, 2, 100), 1);
  EXPECT_EQ(after.rt->Memory().ReadInt(Area::D, 2, 102), 0);
  EXPECT_EQ(after.rt->PowerUpLog(), std::vector<std::string>{"retain D 102 refused"});
  EXPECT_GE(after.rt->Task(0).activations, 3u);
}

}  // namespace
