// The immobiliser operator wired as the machine's root does, with the key device as its peer.
#pragma once

#include <string>

#include "ctl_rt/cell_access.h"

#include "immobiliser/immo.h"
#include "immobiliser/opImmobilizer.h"
#include "immobiliser/security_lib.h"
#include "key_device_sim.h"
#include "root_player.h"

namespace immo_test {

using machine_testing::Load;
using machine_testing::RootPlayer;

constexpr uint32_t kKeyChange = 0x1234ABCDu;

// Where the key device's CAN module words lie in the run-time's I/O image: index and byte from
// the device, index and byte to it.
constexpr size_t kFromDevice = 0x1400;
constexpr size_t kToDevice = 0x1410;

struct ImmoRoot {
  explicit ImmoRoot(RootPlayer& p) : player(p), device(*immo_DefaultKeySetting()) {}
  RootPlayer& player;
  immo_testing::KeyDeviceSim device;
  outC_opImmobilizer op{};

  RootPlayer::Root Make() {
    return {[this] {
              player.rt().Operators().key_change = kKeyChange;
              device.SetKeyChange(kKeyChange);
              uint8_t* io = player.rt().Memory().IoImage();
              ctl_rt::StoreU32(io + kFromDevice, IMMO_FRAME);  // nothing from the device yet
              ctl_rt::StoreU32(io + kFromDevice + 4, 0);
              security_lib_init();
              Load(&op, opImmobilizer_init, opImmobilizer_reset);
            },
            [this](RootPlayer& p) {
              // The root: the device's words in, the operator, its words out.
              opImmobilizer(p.InBool("permit"), ctl_rt::LoadS32(lzs_io_buffer + kFromDevice),
                            ctl_rt::LoadS32(lzs_io_buffer + kFromDevice + 4), p.InBool("engine"), p.InBool("permit2"),
                            p.InBool("remove_all"), &op);
              ctl_rt::StoreU32(lzs_io_buffer + kToDevice, static_cast<uint32_t>(op.index_out));
              ctl_rt::StoreU32(lzs_io_buffer + kToDevice + 4, static_cast<uint32_t>(op.byte_out));
              // The device on the line: takes the module's words, puts its own for the next cycle.
              uint8_t* io = p.rt().Memory().IoImage();
              int32_t index = 0, byte = 0;
              device.Step(ctl_rt::LoadS32(io + kToDevice), ctl_rt::LoadS32(io + kToDevice + 4), &index, &byte);
              ctl_rt::StoreU32(io + kFromDevice, static_cast<uint32_t>(index));
              ctl_rt::StoreU32(io + kFromDevice + 4, static_cast<uint32_t>(byte));
              p.Record("pos", immo_get_state());
              p.Record("det", op.connection.detected != 0);
              p.Record("match", op.connection.matched != 0);
              p.Record("key", op.key_state);
              p.Record("pres", op.presence);
              p.Record("acc", op.accepted != 0);
              p.Record("busy", op.busy != 0);
              p.Record("o1", op.permit != 0);
              p.Record("sn", op.serial_matched);
            }};
  }
};

// The namespace callbacks as the run-time holds them (slot 133), called as a client's read and
// write would call them.
using LookUp = int32_t (*)(const char*, uint32_t, iec_size_t*, void**, void*, int32_t*);
using SetVar = int32_t (*)(const char*, uint32_t, void*, lzs_mem_t, iec_size_t, int32_t*);

inline ctl_host::HostRuntime& Runtime() { return *ctl_host::HostRuntime::Current(); }

inline std::string Var(const char* name) {
  const auto lookup = reinterpret_cast<LookUp>(Runtime().ImmobiliserFunctions().first);
  if (lookup == nullptr) return "!";
  iec_size_t size = 0;
  void* at = nullptr;
  int32_t found = 0;
  lookup(name, 0, &size, &at, nullptr, &found);
  if (found != 2) return "?";
  if (size == IEC_DWORD) return std::to_string(ctl_rt::LoadU32(at));
  return std::to_string(ctl_rt::LoadU8(at));
}

inline int32_t Write(const char* name, iec_size_t size, int16_t value) {
  const auto set = reinterpret_cast<SetVar>(Runtime().ImmobiliserFunctions().second);
  if (set == nullptr) return 0;
  lzs_mem_t cell{};
  ctl_rt::StoreU16(cell.bytes, static_cast<uint16_t>(value));
  int32_t found = 0;
  set(name, 0, nullptr, cell, size, &found);
  return found;
}

}  // namespace immo_test
