#pragma once
// Whether the display may talk to the configured master at all, and what a connect result or
// a broken link does to the application's state.
#include <asio/ip/address.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>

#include "turn_lock.h"

namespace VemticApp {

// The application's states (written "ApplicationState::<name>" in logs).
enum class ApplicationState : uint32_t {
  UNDEFINED = 0,
  INIT = 1,
  CHECK_UPDATE = 2,
  UPDATE_REBOOT = 3,
  SELECT_CONNECTION = 4,
  PING_MASTER = 5,
  CONNECT_SERVER = 6,
  WAIT_CONNECTED = 7,
  CONNECTED = 8,
  IDLE = 9,
};
const char* ApplicationStateName(ApplicationState state);

namespace Network {
// Octet `byte` (0..3) of the address in the order of its dotted text.
uint8_t GetByteFromAddress(const asio::ip::address_v4& address, uint8_t byte);
}  // namespace Network

// Both addresses 192.168.x.x IPv4 with the same third octet; every refusal is logged.
bool CheckIfIpv4AndSameSubnet(const asio::ip::address& destination, const asio::ip::address& display);
void ShowConnectionError(const asio::ip::tcp::endpoint& endpoint, const std::string& message);
// End of stream, connection reset, connection aborted and broken pipe restart the application.
bool IsRestartError(const std::error_code& error);

// The connect function and the error callback of the TCP link, over the application's mutex,
// state and restart.
class ConnectionSupervisor {
 public:
  ConnectionSupervisor(TurnLock& application_mutex, std::atomic<ApplicationState>& state,
                       std::function<void()> restart)
      : mutex_(application_mutex), state_(state), restart_(std::move(restart)) {}
  void SetMaster(const asio::ip::tcp::endpoint& master) { master_ = master; }

  void ConnectionCallback(const std::error_code& error);
  uint32_t NetworkReceiveError(const std::error_code& error);

 private:
  TurnLock& mutex_;
  std::atomic<ApplicationState>& state_;
  std::function<void()> restart_;
  asio::ip::tcp::endpoint master_;
};

}  // namespace VemticApp
