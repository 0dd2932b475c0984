// SetTime messages reach a real ZeroMQ PULL peer as valid protobuf-c messages.
#include <gtest/gtest.h>
#include <zmq.h>

#include <optional>
#include <string>

#include "clockd.pb-c.h"
#include "datetime/time_date.h"
#include "datetime/time_sender.h"
#include "display_std_lib/settings.h"

namespace {

// The clock service's side: PULL on a free loopback port that port 62002 points at.
class ClockService {
 public:
  ClockService() : context_(zmq_ctx_new()), socket_(zmq_socket(context_, ZMQ_PULL)) {
    int linger = 0;
    zmq_setsockopt(socket_, ZMQ_LINGER, &linger, sizeof linger);
    EXPECT_EQ(zmq_bind(socket_, "tcp://127.0.0.1:*"), 0);
    char endpoint[64];
    size_t len = sizeof endpoint;
    zmq_getsockopt(socket_, ZMQ_LAST_ENDPOINT, endpoint, &len);
    std::string e(endpoint);
    vemtic::settings::SetPort(62002, static_cast<uint16_t>(std::stoi(e.substr(e.rfind(':') + 1))));
  }
  ~ClockService() {
    vemtic::settings::SetPort(62002, 0);
    zmq_close(socket_);
    zmq_ctx_term(context_);
  }
  // The next SetTime as (timestamp, src_app); nothing within the time-out.
  std::optional<std::pair<std::string, std::string>> Receive(int timeout_ms = 5000) {
    zmq_setsockopt(socket_, ZMQ_RCVTIMEO, &timeout_ms, sizeof timeout_ms);
    zmq_msg_t msg;
    zmq_msg_init(&msg);
    if (zmq_msg_recv(&msg, socket_, 0) < 0) {
      zmq_msg_close(&msg);
      return std::nullopt;
    }
    SetTime* decoded = set_time__unpack(nullptr, zmq_msg_size(&msg), static_cast<const uint8_t*>(zmq_msg_data(&msg)));
    zmq_msg_close(&msg);
    EXPECT_NE(decoded, nullptr) << "not a SetTime message";
    if (decoded == nullptr) return std::nullopt;
    auto result = std::make_pair(std::string(decoded->timestamp), std::string(decoded->src_app));
    set_time__free_unpacked(decoded, nullptr);
    return result;
  }

 private:
  void* context_;
  void* socket_;
};

TEST(TimeSender, SetTimeReachesTheClockService) {
  ClockService service;
  TimeSender sender;
  time_sender_install(&sender);
  EXPECT_GT(send_zmq_time_msg("2024-2-29T"), 0);
  auto received = service.Receive();
  ASSERT_TRUE(received);
  EXPECT_EQ(received->first, "2024-2-29T");
  EXPECT_EQ(received->second, "legacy_vemtic_app");
  time_sender_install(nullptr);
}

TEST(TimeSender, NothingIsSentWithoutAnInstalledSender) {
  time_sender_install(nullptr);
  EXPECT_EQ(send_zmq_time_msg("T1:2:3"), -1);
}

TEST(TimeSender, DestroyedSenderUninstallsItself) {
  {
    TimeSender sender;
    time_sender_install(&sender);
    EXPECT_EQ(time_sender_installed(), &sender);
  }
  EXPECT_EQ(time_sender_installed(), nullptr);
}

}  // namespace
