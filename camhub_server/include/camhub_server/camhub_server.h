#pragma once
// CamhubService: the main program's way to its cameras. Four methods relay one instruction to
// the viewer that the request's camera_index selects; ControlCommand stops or quits every
// viewer, or asks for a firmware check of every camera.
#include <cstdint>
#include <memory>
#include <string>

#include <grpcpp/grpcpp.h>

#include "camhub_server/qtx_camera_client.h"
#include "instruction.grpc.pb.h"

namespace camhub {

class CamhubServer : public CamhubService::Service {
 public:
  explicit CamhubServer(Camhub* camhub) : camhub_(camhub) {}
  ~CamhubServer() override = default;

  grpc::Status ControlCommand(grpc::ServerContext* context, const Instruction_Control_Request* request,
                              Instruction_Control_Response* reply) override;
  grpc::Status BoolCommand(grpc::ServerContext* context, const Instruction_Boolean_Request* request,
                           Instruction_Boolean_Response* reply) override;
  grpc::Status NumCommand(grpc::ServerContext* context, const Instruction_Numeric_Request* request,
                          Instruction_Numeric_Response* reply) override;
  grpc::Status StrCommand(grpc::ServerContext* context, const Instruction_String_Request* request,
                          Instruction_String_Response* reply) override;
  grpc::Status FlagCommand(grpc::ServerContext* context, const Instruction_Flag_Request* request,
                           Instruction_Flag_Response* reply) override;

 private:
  Camhub* camhub_;
};

// The address CamhubService listens on. Its one caller, the main program, runs on the
// display itself, so the default is the loopback interface "127.0.0.1".
std::string CamhubListenHost();
void SetCamhubListenHost(const std::string& host);  // empty: back to the default

// A running CamhubService on <listen host>:<port>; stops when destroyed.
class CamhubServiceHost {
 public:
  CamhubServiceHost(Camhub* camhub, uint16_t port);
  ~CamhubServiceHost();
  CamhubServiceHost(const CamhubServiceHost&) = delete;
  CamhubServiceHost& operator=(const CamhubServiceHost&) = delete;
  bool running() const { return server_ != nullptr; }
  void Shutdown();

 private:
  CamhubServer service_;
  std::unique_ptr<grpc::Server> server_;
};

}  // namespace camhub
