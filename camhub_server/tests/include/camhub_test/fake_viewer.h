#pragma once
// A QTXCamera2Service of the tests, standing in for a camera viewer on loopback. Every call
// takes its behaviour from a script (per method, and for flags per flag type), falling back
// to echoing the request with the viewer's current values. It records what reached it.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "camhub_server/qtx_camera_client.h"
#include "instruction.grpc.pb.h"

namespace camhub::test {

enum class Act {
  kEcho,         // the request's type; a write's value, or the viewer's value on a read
  kWrongType,    // the type one above the request's
  kWrongValue,   // the request's type with another value
  kTypeZero,     // the zero member: execution failed
  kCancelled,    // status CANCELLED: not implemented
  kStall,        // no answer until the caller has given up
  kInvalidUtf8,  // a string value that is not UTF-8 (string and flag replies)
};

struct Received {
  std::string method;  // "Bool", "Num", "Str", "Flag"
  int instr_type;
  int camera_index;
  int magic;
  bool force;
  bool set;
  std::string value;  // as text: "true"/"false", decimal, or the string
};

class FakeViewer : public QTXCamera2Service::Service {
 public:
  // Starts listening on 127.0.0.1 at the port (0: a free port of its choice).
  explicit FakeViewer(uint16_t port = 0);
  ~FakeViewer() override;
  uint16_t port() const { return port_; }
  // Stops serving: the viewer is gone.
  void Stop();

  // Behaviour of the next calls of a method ("Bool", "Num", "Str", "Flag", or "Flag/<type>").
  void Script(const std::string& key, Act act, const std::string& text = "");
  // Values the viewer answers reads with.
  void SetFlagText(InstrFlagType type, const std::string& text);
  void SetNumValue(int value);
  void SetBoolValue(bool value);
  void SetStrValue(const std::string& value);

  std::vector<Received> Calls() const;
  void ClearCalls();

  grpc::Status BoolCommand(grpc::ServerContext* context, const Instruction_Boolean_Request* request,
                           Instruction_Boolean_Response* reply) override;
  grpc::Status NumCommand(grpc::ServerContext* context, const Instruction_Numeric_Request* request,
                          Instruction_Numeric_Response* reply) override;
  grpc::Status StrCommand(grpc::ServerContext* context, const Instruction_String_Request* request,
                          Instruction_String_Response* reply) override;
  grpc::Status FlagCommand(grpc::ServerContext* context, const Instruction_Flag_Request* request,
                           Instruction_Flag_Response* reply) override;

 private:
  struct Step {
    Act act;
    std::string text;
  };
  Step Next(const std::string& method, int type);
  void Record(Received received);

  uint16_t port_ = 0;
  std::unique_ptr<grpc::Server> server_;
  mutable std::mutex lock_;
  std::map<std::string, std::deque<Step>> script_;
  std::map<int, std::string> flag_text_;
  int num_value_ = 0;
  bool bool_value_ = false;
  std::string str_value_;
  std::vector<Received> calls_;
};

// Connects the client's channel to the viewer before a test measures anything: the first
// call of a channel also sets up the connection, which on a loaded machine can take longer
// than a call's 250 ms. Leaves the ready flag of the index and the viewer's record as they were.
void WarmUp(QTXCameraClient& client, FakeViewer& viewer, int index);

// Creates or removes the ready flag of a camera index under the settings' root.
void CreateReadyFlag(int index);
void RemoveReadyFlag(int index);

}  // namespace camhub::test
