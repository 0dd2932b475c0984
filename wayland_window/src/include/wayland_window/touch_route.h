#pragma once
// The touch route between programs: TouchService of touch_params.proto over gRPC.
// A route client (touchfeed) sends the touches of its window; a route server (the main
// program) hands every touch it receives to its callback. Includes the generated gRPC
// code: include it only where the route objects themselves are used.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "touch_params.grpc.pb.h"
#include "wayland_window/wayland_window.h"

namespace grpc {
class Server;
class Channel;
}  // namespace grpc

class TouchRouteServer : public TouchService::Service {
 public:
  // Starts serving on the listen host (touch_route_listen_host) and the port.
  explicit TouchRouteServer(uint32_t port);
  ~TouchRouteServer() override;

  grpc::Status TouchMessage(grpc::ServerContext* context, const single_touch_message* request,
                            TouchStatus* reply) override;

  void SetCallback(touch_function_type callback) { callback_.store(callback); }
  touch_function_type Callback() const { return callback_.load(); }
  // False when the server could not listen (for example the port is taken); Fault then says
  // where and why ("127.0.0.1:62200: Address already in use").
  bool Running() const { return server_ != nullptr; }
  const std::string& Fault() const { return fault_; }
  uint32_t Port() const { return port_; }

 private:
  uint32_t port_;
  std::unique_ptr<grpc::Server> server_;
  std::string fault_;
  std::atomic<touch_function_type> callback_{nullptr};
};

class TouchRouteClient {
 public:
  explicit TouchRouteClient(uint32_t port);
  ~TouchRouteClient();

  // One blocking TouchMessage call with a deadline of timeout_ms; true when it succeeded.
  bool TouchSend(int x, int y, wl_touch_enum kind);
  // Waits until the channel to the server is up (tests and start-up checks).
  bool WaitUntilConnected(std::chrono::milliseconds timeout);
  uint32_t Port() const { return port_; }
  uint32_t TimeoutMs() const { return timeout_ms_; }
  // The deadline is 50 ms in the system; tests that are not about it raise it so that a
  // loaded test machine does not drop their touches.
  void SetTimeoutMs(uint32_t ms) { timeout_ms_ = ms; }

 private:
  uint32_t port_;
  std::shared_ptr<grpc::Channel> channel_;
  std::unique_ptr<TouchService::Stub> stub_;
  uint32_t timeout_ms_ = 50;
};

// The address the route server listens on. The callers of the touch service run on the
// display itself, so the default is the loopback interface "127.0.0.1".
std::string touch_route_listen_host();
void set_touch_route_listen_host(const std::string& host);
