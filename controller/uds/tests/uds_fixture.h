// A host run-time bound to the module's frame with the UDS library started, a diagnostic-answer
// ring lent to the J1939 layer (as the diagnostic record will), a clock that moves with every
// read, and the transmission control unit on line 1.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "tcu_peer.h"
#include "uds/diag_engine.h"

namespace uds_test {

using uds_testing::Bytes;
using uds_testing::kMs;
using uds_testing::TcuPeer;

inline T_TELEGRAM Telegram(const Bytes& bytes) {
  T_TELEGRAM t{};
  t.length = static_cast<uint16_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), t.data);
  return t;
}

inline Bytes BytesOf(const T_TELEGRAM& t) { return Bytes(t.data, t.data + t.length); }
inline Bytes DataOf(const ctl_host::CanFrame& f) { return Bytes(f.message.data, f.message.data + f.message.length); }

class UdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    rt_ = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir_.path()});
    ASSERT_EQ(rt_->Bind(sc_app_init), 0);
    raroda_diag_buf_init(&ring_);
    praroda_diag_ring_buf = &ring_;
    raroda_direct_poll = kcg_true;
    udslib_init();
    diagEngine__SetCANLine(1);
    bus().AddPeer(1, &tcu);
    rt_->SetBusyClock(50, 30000);
    rt_->ClearCalls();
  }
  void TearDown() override {
    praroda_diag_ring_buf = nullptr;
    raroda_direct_poll = kcg_true;
    udslib_SetSecuritySetting(nullptr);
    rt_.reset();
  }

  ctl_host::HostRuntime& rt() { return *rt_; }
  ctl_host::CanBus& bus() { return rt_->Can(); }
  const std::vector<ctl_host::CanFrame>& Sent() { return rt_->Can().SentOn(1); }
  const std::string& Dir() const { return dir_.path(); }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(Dir() + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Events the library raised, as (code, value 1, value 2).
  std::vector<std::vector<uint32_t>> Events() {
    std::vector<std::vector<uint32_t>> out;
    for (const auto& p : rt_->Messages().puts) out.push_back({p.code, p.value1, p.value2});
    return out;
  }

  TcuPeer tcu;
  raroda_diag_ring_buf_t ring_;

 private:
  ctl_host::TempDir dir_;
  std::unique_ptr<ctl_host::HostRuntime> rt_;
};

}  // namespace uds_test
