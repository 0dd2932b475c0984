#pragma once
// camhub's end of every camera viewer: one blocking QTXCamera2Service client per viewer, and
// the hub's list of them. A camera's index in camhub is its client's position in the list.
//
// A client calls the viewer only when the viewer's ready flag for the request's camera_index
// exists, bounds every call by 250 ms and takes a reply only when it echoes the instruction.
// Each call tells three outcomes: carried out (true, with the value), not implemented by the
// viewer (false, not_implemented set) or failed (false).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instruction.grpc.pb.h"

namespace camhub {

// "/tmp/qtx_camera_<index>_is_ready" under the settings' root.
std::string ReadyFlagPath(int index);
// True when anything exists at the ready flag path (an entry of any type counts).
bool ReadyFlagExists(int index);
// A fresh request number for the log lines of one request.
int32_t NewMagic();

class QTXCameraClient {
 public:
  // The channel target: "0.0.0.0:" and the port, which reaches a viewer on loopback.
  static std::string ChannelTarget(uint32_t port);

  explicit QTXCameraClient(uint32_t port);
  QTXCameraClient(QTXCameraClient&& other) noexcept;
  QTXCameraClient& operator=(QTXCameraClient&& other) noexcept;
  QTXCameraClient(const QTXCameraClient&) = delete;
  QTXCameraClient& operator=(const QTXCameraClient&) = delete;
  ~QTXCameraClient();

  bool FlagCommand(const Instruction_Flag_Request& request, std::string& value, bool& not_implemented);
  bool StrCommand(const Instruction_String_Request& request, std::string& value, bool& not_implemented);
  bool NumCommand(const Instruction_Numeric_Request& request, int& value, bool& not_implemented);
  bool BoolCommand(const Instruction_Boolean_Request& request, bool& value, bool& not_implemented);

  // The same calls built from single fields, for the monitors and the command executor.
  bool FlagCommand(InstrFlagType type, std::string& value, bool force, int camera_index, int magic);
  bool BoolCommand(InstrBoolType type, bool& value, bool force, bool set, int camera_index, int magic,
                   bool new_value);
  bool NumCommand(InstrNumType type, int& value, bool force, bool set, int camera_index, int magic,
                  int new_value);

  uint32_t port() const { return port_; }
  bool hasStub() const { return stub_ != nullptr; }
  bool isUpdating() const { return updating_.load(); }
  void setUpdating(bool updating) { updating_.store(updating); }

 private:
  uint32_t port_;
  std::atomic<bool> updating_{false};
  std::unique_ptr<QTXCamera2Service::Stub> stub_;
  int32_t deadline_ms_ = 250;
};

class Camhub {
 public:
  Camhub() = default;
  Camhub(const Camhub&) = delete;
  Camhub& operator=(const Camhub&) = delete;

  // Appends a client of the viewer on that port; no connection is made yet.
  void addClient(int port);
  // The client at index; the caller has checked 0 <= index < size.
  QTXCameraClient& getClient(int index);
  const std::vector<QTXCameraClient>& clients() const { return clients_; }
  void clearClients() { clients_.clear(); }

  void setUpdateAll(bool update_all) { update_all_.store(update_all); }
  bool isUpdateAll() const { return update_all_.load(); }

 private:
  std::vector<QTXCameraClient> clients_;
  std::atomic<bool> update_all_{false};
};

}  // namespace camhub
