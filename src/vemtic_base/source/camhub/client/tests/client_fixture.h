/*
 * Builds the whole path a camera call takes inside one test process: client, service host, hub,
 * then two fake viewers. A test derives from the fixture, whose set-up starts everything but the
 * client; the test then asks for that itself, with its own timing if it likes. Progress messages
 * bypass the hub: a publisher sends them straight to the client's subscriber. Both ends must agree
 * on the progress port, so it is put into the settings before any client exists.
 */
#pragma once
// A real CamhubService relaying to fake viewers, and a camera client on it with short periods.
#include <gtest/gtest.h>

#include <zmq.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camclient/camhub_client.h"
#include "camhub_server/camhub_server.h"
#include "camhub_test/fake_viewer.h"
#include "display_std_lib/settings.h"
#include "vemtic_test/temp_root.h"

namespace camclient::test {

// The condition is tested before the clock, so it gets one last try after the limit has passed. It
// runs on the calling thread about every 2 ms, side effects included, and a slow condition
// stretches the limit.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline ClientTiming FastTiming() {
  ClientTiming t;
  t.monitor_period = std::chrono::milliseconds(20);
  t.sync_period = std::chrono::milliseconds(5);
  t.deadline = std::chrono::milliseconds(250);
  t.receive_timeout = std::chrono::milliseconds(20);
  return t;
}

class HubFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    progress_port_ = vemtic::test::FreeTcpPort();
    vemtic::settings::SetPort(53158, progress_port_);
    for (int i = 0; i < 2; ++i) {
      viewers_.push_back(std::make_unique<camhub::test::FakeViewer>());
      hub_.addClient(viewers_.back()->port());
      camhub::test::CreateReadyFlag(i);
      // Viewers are added in index order because the same i picks the viewer in the hub, its ready
      // flag and its warm-up.
      camhub::test::WarmUp(hub_.getClient(i), *viewers_.back(), i);
    }
    port_ = vemtic::test::FreeTcpPort();
    host_ = std::make_unique<camhub::CamhubServiceHost>(&hub_, port_);
    ASSERT_TRUE(host_->running());
  }
  // The client goes first, while the service it calls still runs; the host goes before the hub
  // whose address it holds.
  void TearDown() override {
    client_.reset();
    host_.reset();
  }

  // A second call replaces the client, so a reference from an earlier call is no longer valid.
  CamhubClient& Client(ClientTiming timing = FastTiming()) {
    client_ = std::make_unique<CamhubClient>(port_, timing);
    // The first call also sets up the channel; on a loaded machine that takes longer than a deadline.
    int32_t out = 0;
    WaitUntil([&] { return client_->NumCommand(IMAGE_QUALITY, out, false, false, 0, 0); });
    // The probing reads above may have reached viewer 0 several times; dropping them leaves a test
    // with its own calls.
    viewers_[0]->ClearCalls();
    return *client_;
  }

  vemtic::test::TempRoot root_;
  uint16_t progress_port_ = 0;
  std::vector<std::unique_ptr<camhub::test::FakeViewer>> viewers_;
  // Declared after the viewers, hence destroyed before them.
  camhub::Camhub hub_;
  uint16_t port_ = 0;
  std::unique_ptr<camhub::CamhubServiceHost> host_;
  std::unique_ptr<CamhubClient> client_;
};

// A ZeroMQ publisher on the progress port.
class ProgressPublisher {
 public:
  explicit ProgressPublisher(uint16_t port) {
    context_ = zmq_ctx_new();
    socket_ = zmq_socket(context_, ZMQ_PUB);
    const int linger = 0;
    zmq_setsockopt(socket_, ZMQ_LINGER, &linger, sizeof linger);
    // Monitoring starts before the bind, so no disconnection can be missed.
    zmq_socket_monitor(socket_, "inproc://progress-publisher", ZMQ_EVENT_DISCONNECTED);
    events_ = zmq_socket(context_, ZMQ_PAIR);
    zmq_setsockopt(events_, ZMQ_LINGER, &linger, sizeof linger);
    zmq_connect(events_, "inproc://progress-publisher");
    zmq_bind(socket_, ("tcp://127.0.0.1:" + std::to_string(port)).c_str());
  }
  ~ProgressPublisher() {
    zmq_socket_monitor(socket_, nullptr, 0);
    zmq_close(events_);
    zmq_close(socket_);
    // Blocks until every socket of the context is closed, so it has to come last.
    zmq_ctx_term(context_);
  }
  // Sends the message every 10 ms until the client holds it (at most 10 s): the subscriber
  // connects whenever the publisher is there, and a publisher drops what no one takes.
  bool SendUntilHeard(const CamhubClient& client, int index, UpdateFileType file, UpdateLevelType level, int progress) {
    // Only level and progress are compared: pick a pair that differs from the one the client
    // already holds, or an older message counts as heard.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      Send(index, file, level, progress);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const CameraUpdateInformation last = client.lastUpdate();
      if (last.update_level() == level && last.update_progress() == progress) return true;
    }
    return false;
  }
  // Waits until a subscriber's connection has ended.
  bool WaitSubscriberGone(int timeout_ms) {
    // The event is polled but not read, so once a subscriber has gone, later calls return true at
    // once. A timeout gives 0 and an error -1, both false.
    zmq_pollitem_t item{events_, 0, ZMQ_POLLIN, 0};
    return zmq_poll(&item, 1, timeout_ms) == 1;
  }
  // Takes raw bytes, so a test can also send what is no valid update.
  void Send(const std::string& bytes) { zmq_send(socket_, bytes.data(), bytes.size(), 0); }
  void Send(int index, UpdateFileType file, UpdateLevelType level, int progress) {
    CameraUpdateInformation info;
    info.set_camera_index(index);
    info.set_update_file(file);
    info.set_update_level(level);
    info.set_update_progress(progress);
    Send(info.SerializeAsString());
  }

 private:
  void* context_;
  void* socket_;
  void* events_;
};

}  // namespace camclient::test
