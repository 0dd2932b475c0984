// The service access's part of the module's benchmark build: a request every cycle, as the
// reader hands it over, through the reception and the root's discipline. The requests walk all
// DIDs, reads and writes in turn, and the written values change, so that correction values are
// written every few cycles.
#include <cstring>

#include "benchmark_root.h"
#include "ctl/parameters.h"
#include "service_access/privSA.h"

namespace {

struct SaContext {
  outC_opSARcvMsg_privSA rcv;
  outC_opPoke_privSA poke;
  outC_opPeek_privSA peek;
  outC_opMachClassCheck_privSA check;
  inC_opPeek_privSA peek_in;
  kcg_int n;
};

SaContext g_sa;

}  // namespace

namespace ctl_bench {

void ServiceAccessRootCycle() {
  SaContext& c = g_sa;
  // The request of this cycle, as the J1939 reader hands it to the receiver.
  const kcg_int did = 50000 + c.n % 32;
  can_message_t frame{};
  frame.length = 8;
  const uint8_t kind = (c.n / 32) % 2 == 0 ? 0x80 : 0x00;
  const uint8_t data[8] = {kind, static_cast<uint8_t>(did & 0xFF), static_cast<uint8_t>(did >> 8),
                           static_cast<uint8_t>(c.n), static_cast<uint8_t>(c.n >> 3), 0x0A, 0x14, 0x01};
  std::memcpy(frame.data, data, sizeof data);
  UnpackSA(0x18FFF0F9u, &frame);
  ++c.n;

  opSARcvMsg_privSA(kcg_true, &c.rcv);
  opMachClassCheck_privSA(CDmachinSpecType, &c.check);
  if (c.rcv.write && c.rcv.new_request) {
    inC_opPoke_privSA in{};
    in.did = c.rcv.did;
    for (int i = 0; i < 8; ++i) in.data[i] = c.rcv.data[i];
    in.source_address = c.rcv.source_address;
    in.stored_operating_time_s = 3600;
    in.adjust_enable = kcg_true;
    in.fan_adjust_permitted = kcg_true;
    opPoke_privSA(&in, &c.poke);
  }
  if (c.rcv.read && c.rcv.new_request) {
    c.peek_in.did = c.rcv.did;
    c.peek_in.supply_voltage = 24.0f + static_cast<kcg_real>(c.n % 7);
    c.peek_in.operating_hours = c.n;
    opPeek_privSA(&c.peek_in, &c.peek);
  }
}

void ServiceAccessRootReset() {
  SaContext& c = g_sa;
  std::memset(&c, 0, sizeof c);
  opSARcvMsg_init_privSA(&c.rcv);
  opSARcvMsg_reset_privSA(&c.rcv);
  opPoke_init_privSA(&c.poke);
  opPoke_reset_privSA(&c.poke);
  opPeek_init_privSA(&c.peek);
  opPeek_reset_privSA(&c.peek);
  opMachClassCheck_init_privSA(&c.check);
  opMachClassCheck_reset_privSA(&c.check);
}

}  // namespace ctl_bench
