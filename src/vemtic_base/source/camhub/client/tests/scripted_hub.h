#pragma once
// A CamhubService of the tests for what the real camhub never does on cue: replies held back
// until the test lets them go, and a hub that answers "yes" to the online poll and stalls
// everything else.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "instruction.grpc.pb.h"

namespace camclient::test {

class ScriptedHub : public CamhubService::Service {
 public:
  // While set, writes (set) are held unanswered until it is cleared or their caller gives up;
  // writes_held counts those held now. Reads are answered at once.
  std::atomic<bool> hold_writes{false};
  std::atomic<int> writes_held{0};
  // Every call except the online and revision polls stalls until the caller gives up.
  std::atomic<bool> stall{false};
  std::atomic<int> polls{0};
  std::atomic<int> element_calls{0};

  ScriptedHub() {
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterService(this);
    server_ = builder.BuildAndStart();
  }
  ~ScriptedHub() override { server_->Shutdown(std::chrono::system_clock::now()); }
  int port() const { return port_; }

  std::vector<int32_t> NumWrites() {
    std::lock_guard<std::mutex> guard(lock_);
    return num_writes_;
  }

  grpc::Status FlagCommand(grpc::ServerContext* context, const Instruction_Flag_Request* request,
                           Instruction_Flag_Response* reply) override {
    if (request->instr_type() == IS_ONLINE || request->instr_type() == REVISION_NUMBER) {
      ++polls;
      reply->set_instr_type(request->instr_type());
      reply->set_value(request->instr_type() == IS_ONLINE ? "yes" : "0");
      return grpc::Status::OK;
    }
    ++element_calls;
    if (Stall(context)) return grpc::Status::CANCELLED;
    reply->set_instr_type(request->instr_type());
    reply->set_value("0");
    return grpc::Status::OK;
  }
  grpc::Status BoolCommand(grpc::ServerContext* context, const Instruction_Boolean_Request* request,
                           Instruction_Boolean_Response* reply) override {
    return Echo(context, *request, reply);
  }
  grpc::Status NumCommand(grpc::ServerContext* context, const Instruction_Numeric_Request* request,
                          Instruction_Numeric_Response* reply) override {
    if (request->set()) {
      std::lock_guard<std::mutex> guard(lock_);
      num_writes_.push_back(request->value());
    }
    return Echo(context, *request, reply);
  }
  grpc::Status StrCommand(grpc::ServerContext* context, const Instruction_String_Request* request,
                          Instruction_String_Response* reply) override {
    return Echo(context, *request, reply);
  }

 private:
  // True when the call was stalled until its caller gave up.
  bool Stall(grpc::ServerContext* context) {
    if (!stall.load()) return false;
    while (!context->IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
  }
  template <typename Request, typename Reply>
  grpc::Status Echo(grpc::ServerContext* context, const Request& request, Reply* reply) {
    ++element_calls;
    if (Stall(context)) return grpc::Status::CANCELLED;
    if (request.set() && hold_writes.load()) {
      ++writes_held;
      while (hold_writes.load() && !context->IsCancelled()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      --writes_held;
    }
    reply->set_instr_type(request.instr_type());
    reply->set_value(request.value());
    return grpc::Status::OK;
  }

  int port_ = 0;
  std::unique_ptr<grpc::Server> server_;
  std::mutex lock_;
  std::vector<int32_t> num_writes_;
};

}  // namespace camclient::test
