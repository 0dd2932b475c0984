// The transmission control unit's answers as outside input: byte streams cut into frames that the
// transport and the service manager take between cycles, and into raw responses for the judge,
// the security engine and the polling store.
//
// Input: one scenario byte (0 a short read, 1 a segmented write, 2 polling of every variable,
// 3 a security change to level 3), then operations until the end:
//   op & 3 == 0: a frame: identifier choice, length (up to 15, more than 8 is refused), data bytes
//   op & 3 == 1: (op >> 2) + 1 cycles, each after the next byte × 100 µs of clock
//   op & 3 == 2: a raw response: length byte, bytes; judged, given to the security engine
//   op & 3 == 3: a new request of the scenario when the manager is idle
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "fuzz_runtime.h"
#include "uds/diag_engine.h"

namespace {

struct World {
  ctl_host::TempDir dir;
  std::unique_ptr<ctl_host::HostRuntime> rt;
  raroda_diag_ring_buf_t ring;
  uint8_t variables[DIAG_VARS][64];
};

World& TheWorld() {
  static World* w = [] {
    auto* world = new World;
    world->rt = uds_fuzz::QuietRuntime(world->dir.path());
    udslib_init();
    return world;
  }();
  return *w;
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

T_TELEGRAM g_request;

void PutRequest(uint8_t scenario) {
  if (uds_ServMan__GetState() != SM_IDLE) return;
  switch (scenario) {
    case 0:
      Hlp_CreateTel(0x22, 0x2103, &g_request, 0, nullptr);
      uds_ServMan__PutTelegram(&g_request);
      break;
    case 1: {
      uint8_t payload[40];
      std::memset(payload, 0xA5, sizeof payload);
      Hlp_CreateTel(0x2E, 0x0101, &g_request, sizeof payload, payload);
      uds_ServMan__PutTelegram(&g_request);
      break;
    }
    case 3:
      if (secEngine__SecurityChangeInProgress() && secEngine__ReturnRequest(&g_request) == UDS_OK) {
        uds_ServMan__PutTelegram(&g_request);
      }
      break;
    default:
      break;
  }
}

void Cycle(uint8_t scenario) {
  if (scenario == 2) {
    raroda_diag_handler(1);
    return;
  }
  uds_Scheduler__WaitForNextCycle();
  uds_ServMan__Cyclic(uds_Scheduler__GetCurTimeslice());
  if (uds_ServMan__GetState() == SM_READY) {
    T_TELEGRAM response;
    uds_ServMan__GetTelegram(&response);
    Hlp_CheckResponse(&g_request, &response);
    if (scenario == 3) secEngine__TakeResponse(&response);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = TheWorld();
  raroda_diag_buf_init(&w.ring);
  praroda_diag_ring_buf = &w.ring;
  raroda_direct_poll = kcg_false;  // answers come through the ring only
  diagEngine__Init();  // every engine fresh; the library registered once
  diagEngine__SetCANLine(1);
  Input in(data, size);
  const uint8_t scenario = in.Byte() % 4;
  if (scenario == 2) {
    for (int row = 0; row < DIAG_VARS; ++row) {
      iec_size_t type = 0;
      diagEngine__IntroduceVariable(strDiagRefList[row], w.variables[row], &type);
    }
  } else {
    diagEngine__SetDiagnosisEngineMode(DIAG_DOWNLOADING);
    if (scenario == 3) secEngine__ActivateSecurity(3);
  }
  PutRequest(scenario);
  while (!in.Empty()) {
    const uint8_t op = in.Byte();
    switch (op & 3) {
      case 0: {
        static const uint32_t kIds[4] = {0x18DAF203, 0x18DAF103, 0x18DAF204, 0x18DBF203};
        can_message_t frame{};
        const uint32_t id = kIds[in.Byte() & 3];
        frame.length = static_cast<uint8_t>(in.Byte() & 0x0F);
        for (int i = 0; i < frame.length && i < 8; ++i) frame.data[i] = in.Byte();
        // A frame claiming more than eight bytes reaches the transport through the ring as it is.
        raroda_diag_buf_write(&w.ring, id, &frame);
        break;
      }
      case 1: {
        const int cycles = (op >> 2) + 1;
        for (int i = 0; i < cycles; ++i) {
          w.rt->Wait(0);
          w.rt->SetMicroOffset(w.rt->MicroOffset() + uint64_t{in.Byte()} * 100);
          Cycle(scenario);
        }
        break;
      }
      case 2: {
        T_TELEGRAM response{};
        response.length = in.Byte();
        for (int i = 0; i < response.length; ++i) response.data[i] = in.Byte();
        Hlp_CheckResponse(&g_request, &response);
        secEngine__TakeResponse(&response);
        break;
      }
      default:
        PutRequest(scenario);
        break;
    }
  }
  praroda_diag_ring_buf = nullptr;
  return 0;
}
