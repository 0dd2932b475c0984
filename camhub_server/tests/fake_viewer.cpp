/*
 * Runs a scriptable gRPC viewer inside the test process, together with helpers for ready flags and
 * channel warm-up. Each command handler records the request, takes the next scripted step, copies
 * the stored value and lets one shared template build the reply. Handlers run on gRPC threads
 * while the test thread scripts and inspects, so script, values and record share one mutex. It is
 * never held while a reply is built, because a stalling step may take two seconds.
 */
#include "camhub_test/fake_viewer.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "camhub_server/qtx_camera_client.h"

namespace camhub::test {

namespace {

// Waits until the caller has given up (its deadline passed) or two seconds went by.
void Stall(grpc::ServerContext* context) {
  // IsCancelled turns true once the client cancels or its deadline passes. The two second cap
  // keeps a handler from hanging when the client set no deadline.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!context->IsCancelled() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Without this overload a bool would convert to int and be recorded as "1" or "0".
std::string Text(bool v) { return v ? "true" : "false"; }
std::string Text(int v) { return std::to_string(v); }

template <typename Request, typename Reply, typename Value>
grpc::Status Answer(grpc::ServerContext* context, Act act, const Request& request, Reply* reply,
                    const Value& read_value, Value other_value) {
  using Type = decltype(request.instr_type());
  // read_value answers a read, and other_value is what the caller prepared as a wrong answer.
  // kStall goes on to the normal echo after its wait, and so does any act without a case here.
  switch (act) {
    case Act::kCancelled:
      return grpc::Status(grpc::StatusCode::CANCELLED, "");
    case Act::kStall:
      Stall(context);
      break;
    case Act::kTypeZero:
      reply->set_instr_type(static_cast<Type>(0));
      return grpc::Status::OK;
    case Act::kWrongType:
      reply->set_instr_type(static_cast<Type>(static_cast<int>(request.instr_type()) + 1));
      reply->set_value(read_value);
      return grpc::Status::OK;
    case Act::kWrongValue:
      reply->set_instr_type(request.instr_type());
      reply->set_value(other_value);
      return grpc::Status::OK;
    default:
      break;
  }
  reply->set_instr_type(request.instr_type());
  // Flag requests have no set or value field, so the other branch must not even be compiled for
  // them.
  if constexpr (std::is_same_v<Request, Instruction_Flag_Request>) {
    reply->set_value(read_value);
  } else {
    reply->set_value(request.set() ? request.value() : read_value);
  }
  return grpc::Status::OK;
}

}  // namespace

FakeViewer::FakeViewer(uint16_t port) {
  grpc::ServerBuilder builder;
  int chosen = 0;
  builder.AddListeningPort("127.0.0.1:" + std::to_string(port), grpc::InsecureServerCredentials(), &chosen);
  // Without SO_REUSEPORT a port that is already taken makes the start fail, instead of two servers
  // sharing it and splitting the connections.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  builder.RegisterService(this);
  server_ = builder.BuildAndStart();
  // With port 0 the system picks one and BuildAndStart fills in chosen. If the start fails, port()
  // returns 0, which callers can check.
  port_ = server_ ? static_cast<uint16_t>(chosen) : 0;
}

// The server has to stop before the members go: lock_ and the script are destroyed ahead of
// server_, and a handler still running would use them.
FakeViewer::~FakeViewer() { Stop(); }

void FakeViewer::Stop() {
  if (server_) {
    // Calls still open after 100 ms are cancelled, which also releases a handler waiting in Stall.
    // A second Stop finds no server and does nothing.
    server_->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(100));
    server_.reset();
  }
}

void FakeViewer::Script(const std::string& key, Act act, const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  script_[key].push_back({act, text});
}
void FakeViewer::SetFlagText(InstrFlagType type, const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  flag_text_[type] = text;
}
void FakeViewer::SetNumValue(int value) {
  std::lock_guard<std::mutex> guard(lock_);
  num_value_ = value;
}
void FakeViewer::SetBoolValue(bool value) {
  std::lock_guard<std::mutex> guard(lock_);
  bool_value_ = value;
}
void FakeViewer::SetStrValue(const std::string& value) {
  std::lock_guard<std::mutex> guard(lock_);
  str_value_ = value;
}

std::vector<Received> FakeViewer::Calls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}
void FakeViewer::ClearCalls() {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.clear();
}

FakeViewer::Step FakeViewer::Next(const std::string& method, int type) {
  std::lock_guard<std::mutex> guard(lock_);
  // A key with a type number, such as "Flag/15", wins over the plain method key, whose step then
  // stays queued for a later call. Once both queues are empty the viewer echoes.
  for (const std::string& key : {method + "/" + std::to_string(type), method}) {
    auto it = script_.find(key);
    if (it != script_.end() && !it->second.empty()) {
      Step step = it->second.front();
      it->second.pop_front();
      return step;
    }
  }
  return {Act::kEcho, ""};
}

void FakeViewer::Record(Received received) {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.push_back(std::move(received));
}

grpc::Status FakeViewer::BoolCommand(grpc::ServerContext* context, const Instruction_Boolean_Request* request,
                                     Instruction_Boolean_Response* reply) {
  // Recording comes before the step is taken, so calls that are then cancelled or stalled are
  // counted too.
  Record({"Bool", request->instr_type(), request->camera_index(), request->magic(), request->force(),
          request->set(), Text(request->value())});
  const Step step = Next("Bool", request->instr_type());
  bool value;
  {
    std::lock_guard<std::mutex> guard(lock_);
    value = bool_value_;
  }
  return Answer(context, step.act, *request, reply, value, !request->value());
}

grpc::Status FakeViewer::NumCommand(grpc::ServerContext* context, const Instruction_Numeric_Request* request,
                                    Instruction_Numeric_Response* reply) {
  Record({"Num", request->instr_type(), request->camera_index(), request->magic(), request->force(),
          request->set(), Text(request->value())});
  const Step step = Next("Num", request->instr_type());
  int value;
  {
    std::lock_guard<std::mutex> guard(lock_);
    value = num_value_;
  }
  // Under kWrongValue a write of 7 is answered with 8.
  return Answer(context, step.act, *request, reply, value, request->value() + 1);
}

grpc::Status FakeViewer::StrCommand(grpc::ServerContext* context, const Instruction_String_Request* request,
                                    Instruction_String_Response* reply) {
  Record({"Str", request->instr_type(), request->camera_index(), request->magic(), request->force(),
          request->set(), request->value()});
  const Step step = Next("Str", request->instr_type());
  std::string value;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Text given with the scripted step replaces the stored value for this one call.
    value = step.text.empty() ? str_value_ : step.text;
  }
  if (step.act == Act::kInvalidUtf8) {
    reply->set_instr_type(request->instr_type());
    // 0xFF and 0xFE cannot occur in UTF-8, so the receiver fails to parse the reply although the
    // status sent is OK.
    reply->set_value("\xff\xfe");
    return grpc::Status::OK;
  }
  return Answer(context, step.act, *request, reply, value, request->value() + "x");
}

grpc::Status FakeViewer::FlagCommand(grpc::ServerContext* context, const Instruction_Flag_Request* request,
                                     Instruction_Flag_Response* reply) {
  Record({"Flag", request->instr_type(), request->camera_index(), request->magic(), request->force(), false, ""});
  const Step step = Next("Flag", request->instr_type());
  std::string value;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = flag_text_.find(request->instr_type());
    // The step's own text comes first, then the text set for this flag type, then an empty string.
    value = !step.text.empty() ? step.text : it != flag_text_.end() ? it->second : "";
  }
  if (step.act == Act::kInvalidUtf8) {
    reply->set_instr_type(request->instr_type());
    reply->set_value("\xff\xfe");
    return grpc::Status::OK;
  }
  // A flag request carries no value, so the wrong answer is built from the viewer's own text:
  // "41.5" becomes "41.5x".
  return Answer(context, step.act, *request, reply, value, value + "x");
}

// Call it before scripting flag steps or making calls that are to be counted: its SINGLE calls use
// up queued "Flag" steps, and it ends by emptying the whole record.
void WarmUp(QTXCameraClient& client, FakeViewer& viewer, int index) {
  const bool had_flag = ReadyFlagExists(index);
  if (!had_flag) CreateReadyFlag(index);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string value;
  while (!client.FlagCommand(SINGLE, value, false, index, 0) && std::chrono::steady_clock::now() < give_up) {
  }
  if (!had_flag) RemoveReadyFlag(index);
  viewer.ClearCalls();
}

void CreateReadyFlag(int index) {
  const std::string path = ReadyFlagPath(index);
  // A fresh temporary root may lack the directory, and std::ofstream does not create one.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path).put('\n');
}

// The result of unlink is ignored, so removing a flag that does not exist does no harm.
void RemoveReadyFlag(int index) { unlink(ReadyFlagPath(index).c_str()); }

}  // namespace camhub::test
