/*
 * Decides whether the display and the master are on matching 192.168.x.x addresses, and turns
 * connect results and link errors into state changes or restarts. The address check reads single
 * octets and logs the reason for a refusal before returning false. The supervisor shares the
 * application's lock and state by reference: a successful connect moves the state forward under
 * that lock, while a failed connect or a broken link calls the restart function without taking it.
 * The master's endpoint must be set beforehand for the failure log to name it.
 */
#include "app_network/connection_checks.h"

#include <asio/error.hpp>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "display_std_lib/logging.h"

namespace VemticApp {

const char* ApplicationStateName(ApplicationState state) {
  switch (state) {
    case ApplicationState::UNDEFINED: return "UNDEFINED";
    case ApplicationState::INIT: return "INIT";
    case ApplicationState::CHECK_UPDATE: return "CHECK_UPDATE";
    case ApplicationState::UPDATE_REBOOT: return "UPDATE_REBOOT";
    case ApplicationState::SELECT_CONNECTION: return "SELECT_CONNECTION";
    case ApplicationState::PING_MASTER: return "PING_MASTER";
    case ApplicationState::CONNECT_SERVER: return "CONNECT_SERVER";
    case ApplicationState::WAIT_CONNECTED: return "WAIT_CONNECTED";
    case ApplicationState::CONNECTED: return "CONNECTED";
    case ApplicationState::IDLE: return "IDLE";
  }
  // Reached only by a value outside the enumeration, such as one cast from a number.
  return "?";
}

namespace Network {
uint8_t GetByteFromAddress(const asio::ip::address_v4& address, uint8_t byte) {
  if (!(byte < 4)) {
    // A caller bug, never data: stop here rather than read beside the address.
    VLOG_FATAL << "byte < 4";
    std::abort();
  }
  return address.to_bytes()[byte];
}
}  // namespace Network

namespace {
bool Of192168(const asio::ip::address_v4& a) {
  return Network::GetByteFromAddress(a, 0) == 192 && Network::GetByteFromAddress(a, 1) == 168;
}
}  // namespace

// Each family is tested before to_v4, which throws for an IPv6 address. The destination is judged
// first, so when both addresses are wrong only the destination is logged.
bool CheckIfIpv4AndSameSubnet(const asio::ip::address& destination, const asio::ip::address& display) {
  if (destination.is_v4() && !Of192168(destination.to_v4())) {
    VLOG_ERROR << "Destination IP is not of type 192.168.x.x (" << destination.to_string() << ");"
               << "Check legacy_vemtic_app.json";
    return false;
  }
  if (!destination.is_v4()) {
    VLOG_ERROR << "Destination IP is not IPv4 (" << destination.to_string() << "); "
               << "Check legacy_vemtic_app.json";
    return false;
  }
  if (display.is_v4() && !Of192168(display.to_v4())) {
    VLOG_ERROR << "Display IP is not of type 192.168.x.x (" << display.to_string() << "); "
               << "Check interface settings";
    return false;
  }
  if (!display.is_v4()) {
    VLOG_ERROR << "Display IP is not IPv4 (" << display.to_string() << "); "
               << "Check interface settings";
    return false;
  }
  // Held as int so that the log prints a number; a uint8_t would be streamed as a character.
  const int dest_subnet = Network::GetByteFromAddress(destination.to_v4(), 2);
  const int my_subnet = Network::GetByteFromAddress(display.to_v4(), 2);
  VLOG_INFO << "dest: ip_address=" << destination.to_string() << "; subnet=" << dest_subnet;
  VLOG_INFO << "my:   ip_address=" << display.to_string() << "; subnet=" << my_subnet;
  if (dest_subnet != my_subnet) {
    VLOG_ERROR << "Destination IP and Display IP subnet are not equal (" << display.to_string() << " <-> "
               << destination.to_string() << "); Check legacy_vemtic_app.json and interface settings;";
    return false;
  }
  return true;
}

void ShowConnectionError(const asio::ip::tcp::endpoint& endpoint, const std::string& message) {
  VLOG_ERROR << "Connection to " << endpoint.address().to_string() << ":" << endpoint.port() << " failed; "
             << message;
}

bool IsRestartError(const std::error_code& error) {
  // End of stream belongs to asio's own misc category, not the system one, so it has to be tested
  // before the category check turns it away.
  if (error == asio::error::eof) return true;
  // Error numbers mean something only within their category; an equal number from another one must
  // not cause a restart.
  if (error.category() != asio::error::get_system_category()) return false;
  return error.value() == ECONNRESET || error.value() == ECONNABORTED || error.value() == EPIPE;
}

void ConnectionSupervisor::ConnectionCallback(const std::error_code& error) {
  if (error) {
    ShowConnectionError(master_, error.message());
    VLOG_ERROR << "ConnectionCallback:" << error;
    // Called with the lock not held here. TurnLock is not recursive: a restart that locks it would
    // wait for ever behind its own caller if this ran under the guard.
    restart_();
    return;
  }
  VLOG_INFO << "ConnectionCallback: Successfully connected. Settings sysstate from CONNECTING TO CONNECTED" << error;
  // Covers both the read and the write of the state, so no other holder of the lock can change it
  // in between. From INIT, for example, the state stays INIT.
  std::lock_guard<TurnLock> guard(mutex_);
  const ApplicationState state = state_;
  // A restart that came first has the last word.
  if (state == ApplicationState::CONNECT_SERVER || state == ApplicationState::WAIT_CONNECTED) {
    state_ = ApplicationState::CONNECTED;
  }
}

// Logs every error but restarts only for those IsRestartError accepts; the result is 0 either way.
// MessageService runs error callbacks on its I/O thread for reads and on the sending thread for
// sends.
uint32_t ConnectionSupervisor::NetworkReceiveError(const std::error_code& error) {
  VLOG_ERROR << "NetworkReceiveError:" << error;
  if (IsRestartError(error)) restart_();
  return 0;
}

}  // namespace VemticApp
