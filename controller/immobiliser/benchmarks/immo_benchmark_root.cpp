// The immobiliser's part of the module's benchmark build: the key-device connection fed by a
// replayed device, so that every 24th cycle a frame completes (three blocks deciphered, the
// checksum, the state machine, a frame enciphered) and the state machine reads and admits.
#include "benchmark_root.h"
#include "ctl/binding.h"
#include "immo_replay.h"
#include "immobiliser/security_lib.h"

namespace {

struct ImmoContext {
  immo_bench::ReplayedDevice device;
  outC_CANConnection_pkImmobilizer connection;
  int32_t index, byte;
};

ImmoContext g_immo;

}  // namespace

namespace ctl_bench {

void ImmoRootCycle() {
  ImmoContext& c = g_immo;
  CANConnection_pkImmobilizer(c.index, c.byte, kcg_false, kcg_false, kcg_false, &c.connection);
  c.device.Next(&c.index, &c.byte);
}

void ImmoRootReset() {
  ImmoContext& c = g_immo;
  uint32_t key_change = 0;
  ctl::CallCore<ctl_rt::slot::kImmobiliserKeyChange>(0, &key_change);
  c.device.Prepare(key_change);
  CANConnection_init_pkImmobilizer(&c.connection);
  CANConnection_reset_pkImmobilizer(&c.connection);
  c.index = IMMO_FRAME;
  c.byte = 0;
}

}  // namespace ctl_bench
