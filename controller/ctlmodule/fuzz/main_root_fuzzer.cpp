// The loaded module on random machine input: raw input images, the cells the other tasks write,
// frames on the engine line, the kinematics family and the travel drive's variant, main cycle
// after main cycle. The module must never fault (the sanitizers watch), and no current, duty
// cycle or set value it writes is anything but a finite number.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "ctl_rt/cell_access.h"
#include "ctl_rt/runtime_interface.h"
#include "fuzz_input.h"
#include "parameter_cells.h"
#include "persistence_map.h"
#include "raw_io.h"

namespace {

uint8_t* ParameterAt(ctl_host::HostRuntime& rt, const char* name) {
  uint8_t* cell = ctl_root::ParameterAt(rt, name);
  if (cell == nullptr) std::abort();
  return cell;
}

struct Machine {
  ctl_host::TempDir dir;
  std::unique_ptr<ctl_host::HostRuntime> rt;
  std::unique_ptr<ctl_host::LoadedModule> module;
  void (*reset)(void) = nullptr;

  Machine() {
    rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
    std::string error;
    module = ctl_host::LoadedModule::Open(CTLMODULE_PATH, &error, dir.path());
    if (!module || rt->Bind(module->Entry()) != 0) std::abort();
    reset = reinterpret_cast<void (*)(void)>(module->Symbol("QTXlink_SCADE0_reset_QTXIntegration_Toplevel"));
    if (reset == nullptr) std::abort();
    rt->SetRecording(false);
    rt->Messages().Bound(256);
    ctl_rt::StoreU32(ParameterAt(*rt, "CDCanLineEcu"), 1);
    rt->StartProgram();
  }
};

const int kTaskCells[] = {112, 113, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 143, 162, 172, 272,
                          ctl_root::kLmsStatusCell, ctl_root::kLmsAliveCell};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Machine machine;
  ctl_host::HostRuntime& rt = *machine.rt;
  machine.reset();  // each input from the root's reset state
  roots_fuzz::Input in(data, size);
  // At most 8 records (up to 24 main cycles) an input: a whole machine cycle is costly, and
  // inputs of dozens of records ran three a second.
  constexpr int kMaxRecords = 8;
  for (int record = 0; record < kMaxRecords && in.More(); ++record) {
    // The machine's inputs: the whole input block of the raw image and the safety keys.
    for (size_t at = ctl_root::kRawLiftSensors; at < ctl_root::kRawAltJoystick + 36; at += 4)
      ctl_rt::StoreU32(lzs_io_buffer + at, in.Word());
    for (size_t at = ctl_root::kRawDrivePedals; at < ctl_root::kRawParkBrakeKeys + 4; at += 4)
      ctl_rt::StoreU32(lzs_io_buffer + at, in.Word());
    for (size_t at = ctl_root::kRawFromKeyDevice; at < ctl_root::kRawFromKeyDevice + 8; at += 4)
      ctl_rt::StoreU32(lzs_io_buffer + at, in.Word());
    for (int i = 0; i < 4; ++i) ctl_rt::StoreU32(lzs_io_buffer + ctl_root::kRawSafetyKeys + 4 * i, in.Word());
    // The cab functions' inputs, and one of the bank-0 cells the display and the service tool write.
    for (size_t at = ctl_root::kRawThrottle; at < ctl_root::kRawClimateAuxTemp + 4; at += 4)
      ctl_rt::StoreU32(lzs_io_buffer + at, in.Word());
    ctl_rt::StoreU32(rt.Memory().Cell(ctl_host::Area::D, 0, ctl_root::kUnivScalingFirstCell + in.Byte() % 65), in.Word());
    ctl_rt::StoreU8(rt.Memory().Cell(ctl_host::Area::X, 0, ctl_root::kCodeConfirmCell + in.Byte() % 2), in.Byte() & 1);
    const int cell = kTaskCells[in.Byte() % (sizeof kTaskCells / sizeof kTaskCells[0])];
    ctl_rt::StoreU32(rt.Memory().Cell(ctl_host::Area::D, 0, cell), in.Word());
    ctl_rt::StoreU32(ParameterAt(rt, "CDWEGeo_KinematicsType"), in.Byte() % 5);
    // The machine's options that switch the working equipment's functions on and off.
    const uint8_t options = in.Byte();
    const char* const kOptions[] = {"CXTeleEnable",       "CXJSEHJoyFixEnable",  "CXQuickChangeEnable",
                                    "CXEHEnable",         "CXSWEEHCheckEnable",  "CXContrlCirc5Enable",
                                    "CXJSEHUseJSAlt",     "CXJSEHUseJSMini"};
    for (int i = 0; i < 8; ++i) *ParameterAt(rt, kOptions[i]) = (options >> i) & 1;
    // The travel drive's variant: none, 2+1, shift on the fly.
    const uint8_t variant = in.Byte() % 3;
    ctl_rt::StoreU8(ParameterAt(rt, "CXActDrive2p1"), variant == 1 ? 1 : 0);
    ctl_rt::StoreU8(ParameterAt(rt, "CXActDriveShiftOnFly"), variant == 2 ? 1 : 0);
    // A frame on the engine line.
    ctl_host::CanFrame frame;
    frame.id = in.Word() & 0x1FFFFFFFu;
    frame.message.length = static_cast<uint8_t>(in.Byte() % 9);
    for (uint8_t& b : frame.message.data) b = in.Byte();
    rt.Can().Push(1, frame);
    rt.RunMainCycles(1 + in.Byte() % 3);
    for (size_t at : ctl_root::kRawRealOutputs)
      if (!std::isfinite(ctl_rt::LoadReal(lzs_io_buffer + at))) std::abort();
  }
  return 0;
}
