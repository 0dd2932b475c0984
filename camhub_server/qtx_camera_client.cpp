/*
 * Sends one camera instruction at a time over gRPC to a viewer on the local host and reports
 * success as a bool, with the answer in an out parameter. The calls that take a ready-made request
 * all end in the template Call, which gets the stub method, log texts and echo rules for that
 * request from Kind. The overloads taking single arguments build the request first and then use
 * the same path. Camhub owns the clients and hands them out by position.
 */
#include "camhub_server/qtx_camera_client.h"

#include <sys/stat.h>

#include <cassert>
#include <chrono>
#include <mutex>
#include <random>
#include <sstream>

#include <grpcpp/grpcpp.h>

#include "camhub/instruction_names.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "relay_log.h"

namespace camhub {

using vemtic::log::Severity;

std::string ReadyFlagPath(int index) {
  return vemtic::settings::SystemPath("/tmp/qtx_camera_" + std::to_string(index) + "_is_ready");
}

// Only the presence of the entry counts, not its content. lstat does not follow a symbolic link,
// so a dangling link still means ready, and any lstat error, such as a missing directory, means
// not ready.
bool ReadyFlagExists(int index) {
  struct stat st;
  return lstat(ReadyFlagPath(index).c_str(), &st) == 0;
}

// All threads share one engine, seeded on the first call, so the lock must cover each draw. The
// mask clears the sign bit, which keeps the result in 0 to 2147483647: a draw of 0x80000005
// becomes 5. Zero is a possible result.
int32_t NewMagic() {
  static std::mutex lock;
  static std::mt19937 engine{std::random_device{}()};
  std::lock_guard<std::mutex> guard(lock);
  return static_cast<int32_t>(engine() & 0x7fffffffu);
}

namespace {

constexpr const char* kWho = "QTXCameraClient";
using detail::ValueText;

void Log(Severity severity, const std::string& text) { vemtic::log::Write(severity, kWho, 0, nullptr, text); }
template <typename Request>
void LogLine(Severity severity, const Request& request, const std::string& body) {
  detail::LogCamLine(severity, kWho, request, body);
}

// What one kind of call sends, logs and compares. Flags have neither `set` nor a request value.
template <typename Request>
struct Kind;

template <>
struct Kind<Instruction_Flag_Request> {
  using Response = Instruction_Flag_Response;
  static constexpr auto kMethod = &QTXCamera2Service::Stub::FlagCommand;
  static constexpr const char* kNotImplemented = "FlagCommand - ";
  static constexpr const char* kError = "FlagCommand Error - ";
  static constexpr const char* kEcho = "FlagCommand echo is invalid (IType: ";
  static Severity RequestLevel(const Instruction_Flag_Request& r) {
    return detail::FlagLineLevel(r.instr_type());
  }
  static void RequestBody(std::ostream& out, const Instruction_Flag_Request& r) {
    out << "Send flag command [" << r.instr_type() << (r.force() ? ", force it" : "") << "]";
  }
  static bool IsWrite(const Instruction_Flag_Request&) { return false; }
  // A flag request carries no value to compare, so a bad flag echo is reported with the two
  // instruction types alone.
  static void EchoValues(std::ostream&, const Instruction_Flag_Request&, const Response&) {}
};

// Boolean, Numeric and String requests share their shape.
template <typename Request, typename ResponseT>
struct ValueKind {
  using Response = ResponseT;
  static Severity RequestLevel(const Request&) { return Severity::verbose; }
  static bool IsWrite(const Request& r) { return r.set(); }
  // The text in what brings the opening bracket and this function closes it. The value is written
  // only for a set, because on a get the request's value has no meaning.
  static void Body(std::ostream& out, const char* what, const Request& r) {
    out << what << (r.set() ? "set" : "get") << " instr " << r.instr_type();
    if (r.set()) out << " to " << ValueText(r.value());
    out << (r.force() ? ", force" : "") << "]";
  }
  // Prints sent/received. A get can reach this too, when the instruction type does not match.
  static void EchoValues(std::ostream& out, const Request& r, const Response& reply) {
    out << ", Value: " << ValueText(r.value()) << "/" << ValueText(reply.value());
  }
};

template <>
struct Kind<Instruction_String_Request>
    : ValueKind<Instruction_String_Request, Instruction_String_Response> {
  static constexpr auto kMethod = &QTXCamera2Service::Stub::StrCommand;
  static constexpr const char* kNotImplemented = "StringCommand - ";
  static constexpr const char* kError = "StrCommand Error - ";
  static constexpr const char* kEcho = "StrCommand echo is invalid (IType: ";
  static void RequestBody(std::ostream& out, const Instruction_String_Request& r) {
    Body(out, "Send string command [", r);
  }
};

template <>
struct Kind<Instruction_Numeric_Request>
    : ValueKind<Instruction_Numeric_Request, Instruction_Numeric_Response> {
  static constexpr auto kMethod = &QTXCamera2Service::Stub::NumCommand;
  static constexpr const char* kNotImplemented = "NumCommand - ";
  static constexpr const char* kError = "NumCommand Error - ";
  static constexpr const char* kEcho = "NumCommand echo is invalid (IType: ";
  static void RequestBody(std::ostream& out, const Instruction_Numeric_Request& r) {
    Body(out, "Send numeric command [", r);
  }
};

template <>
struct Kind<Instruction_Boolean_Request>
    : ValueKind<Instruction_Boolean_Request, Instruction_Boolean_Response> {
  static constexpr auto kMethod = &QTXCamera2Service::Stub::BoolCommand;
  static constexpr const char* kNotImplemented = "BoolCommand - ";
  static constexpr const char* kError = "BoolCommand - Error ";
  static constexpr const char* kEcho = "BoolCommand echo is invalid (IType: ";
  static void RequestBody(std::ostream& out, const Instruction_Boolean_Request& r) {
    Body(out, "Send bool command [", r);
  }
};

// Writes value only on full success, so after false the caller's variable still holds what it held
// before. not_implemented is cleared first and becomes true on one path only, which lets callers
// tell a refused instruction from a failed call.
template <typename Request, typename Value>
bool Call(QTXCamera2Service::Stub* stub, int32_t deadline_ms, const Request& request, Value& value,
          bool& not_implemented) {
  using K = Kind<Request>;
  not_implemented = false;
  grpc::ClientContext context;
  // The deadline is a point in time, not a duration, and covers connecting as well as the answer.
  // A ClientContext serves a single call, so each call makes its own.
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(deadline_ms));
  std::ostringstream body;
  K::RequestBody(body, request);
  LogLine(K::RequestLevel(request), request, body.str());

  // Tested before the call is made, so a camera that is not ready fails at once instead of using
  // up the deadline. The request has already been logged by then.
  if (!ReadyFlagExists(request.camera_index())) {
    Log(Severity::warning, "Camera is not ready yet");
    return false;
  }
  if (stub == nullptr) return false;  // a moved-from client holds no stub

  typename K::Response reply;
  // Blocks the calling thread until the reply, an error or the deadline.
  const grpc::Status status = (stub->*K::kMethod)(&context, request, &reply);
  if (!status.ok()) {
    std::ostringstream text;
    // CANCELLED is the one status taken to mean that the camera does not know the instruction.
    // Other codes, such as UNAVAILABLE or DEADLINE_EXCEEDED, count as errors and leave
    // not_implemented false.
    if (status.error_code() == grpc::StatusCode::CANCELLED) {
      text << K::kNotImplemented << request.instr_type() << ": Not implemented by camera.";
      LogLine(Severity::warning, request, text.str());
      not_implemented = true;
    } else {
      text << K::kError << static_cast<int>(status.error_code()) << ": " << status.error_message();
      LogLine(Severity::warning, request, text.str());
    }
    return false;
  }
  const bool type_ok = reply.instr_type() == request.instr_type();
  bool value_ok = true;
  // The branch must be resolved at compile time, since a flag request has no value() and a plain
  // if would not compile. Only a set compares values: a set to 5 answered with 7 fails, while a
  // get whose request holds 0 accepts the 7 as the reading.
  if constexpr (!std::is_same_v<Request, Instruction_Flag_Request>) {
    if (K::IsWrite(request)) value_ok = reply.value() == request.value();
  }
  if (!type_ok || !value_ok) {
    std::ostringstream text;
    text << K::kEcho << request.instr_type() << "/" << reply.instr_type();
    K::EchoValues(text, request, reply);
    text << ")!";
    LogLine(Severity::warning, request, text.str());
    return false;
  }
  value = reply.value();
  return true;
}

}  // namespace

std::string QTXCameraClient::ChannelTarget(uint32_t port) { return "0.0.0.0:" + std::to_string(port); }

QTXCameraClient::QTXCameraClient(uint32_t port) : port_(port) {
  grpc::ChannelArguments args;
  // A viewer that restarts must be reachable again within a second, not after gRPC's
  // default reconnect back-off of up to two minutes.
  args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 100);
  args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 1000);
  // Creating the channel does not wait for a connection, so a client can be built before its
  // viewer runs. The stub shares ownership of the channel and keeps it alive.
  stub_ = QTXCamera2Service::NewStub(
      grpc::CreateCustomChannel(ChannelTarget(port), grpc::InsecureChannelCredentials(), args));
}

// Written by hand because updating_ is an atomic, which cannot be moved, so its value is loaded
// and stored anew. The fields are taken one after the other, so no other thread may use either
// object meanwhile. Afterwards the source has no stub and its calls return false.
QTXCameraClient::QTXCameraClient(QTXCameraClient&& other) noexcept
    : port_(other.port_),
      updating_(other.updating_.load()),
      stub_(std::move(other.stub_)),
      deadline_ms_(other.deadline_ms_) {}

QTXCameraClient& QTXCameraClient::operator=(QTXCameraClient&& other) noexcept {
  port_ = other.port_;
  updating_.store(other.updating_.load());
  stub_ = std::move(other.stub_);
  deadline_ms_ = other.deadline_ms_;
  return *this;
}

QTXCameraClient::~QTXCameraClient() = default;

bool QTXCameraClient::FlagCommand(const Instruction_Flag_Request& request, std::string& value,
                                  bool& not_implemented) {
  return Call(stub_.get(), deadline_ms_, request, value, not_implemented);
}
bool QTXCameraClient::StrCommand(const Instruction_String_Request& request, std::string& value,
                                 bool& not_implemented) {
  return Call(stub_.get(), deadline_ms_, request, value, not_implemented);
}
bool QTXCameraClient::NumCommand(const Instruction_Numeric_Request& request, int& value, bool& not_implemented) {
  return Call(stub_.get(), deadline_ms_, request, value, not_implemented);
}
bool QTXCameraClient::BoolCommand(const Instruction_Boolean_Request& request, bool& value,
                                  bool& not_implemented) {
  return Call(stub_.get(), deadline_ms_, request, value, not_implemented);
}

// Drops not_implemented, so the caller sees the same false for an unsupported instruction as for a
// failed call. Callers who need the difference use the overload that takes a request.
bool QTXCameraClient::FlagCommand(InstrFlagType type, std::string& value, bool force, int camera_index,
                                  int magic) {
  Instruction_Flag_Request request;
  request.set_instr_type(type);
  request.set_force(force);
  request.set_camera_index(camera_index);
  request.set_magic(magic);
  bool not_implemented = false;
  return FlagCommand(request, value, not_implemented);
}

// new_value goes into the request even when set is false, and Call then neither logs it as a
// target nor compares it with the reply. The camera's answer comes back in value.
bool QTXCameraClient::BoolCommand(InstrBoolType type, bool& value, bool force, bool set, int camera_index,
                                  int magic, bool new_value) {
  Instruction_Boolean_Request request;
  request.set_instr_type(type);
  request.set_force(force);
  request.set_set(set);
  request.set_value(new_value);
  request.set_camera_index(camera_index);
  request.set_magic(magic);
  bool not_implemented = false;
  return BoolCommand(request, value, not_implemented);
}

bool QTXCameraClient::NumCommand(InstrNumType type, int& value, bool force, bool set, int camera_index, int magic,
                                 int new_value) {
  Instruction_Numeric_Request request;
  request.set_instr_type(type);
  request.set_force(force);
  request.set_set(set);
  request.set_value(new_value);
  request.set_camera_index(camera_index);
  request.set_magic(magic);
  bool not_implemented = false;
  return NumCommand(request, value, not_implemented);
}

// The order of these calls fixes the index by which getClient finds a client: the first one added
// is 0.
void Camhub::addClient(int port) { clients_.emplace_back(static_cast<uint32_t>(port)); }

// index must lie between 0 and the number of clients minus one. The cast lets one comparison check
// both ends, as -1 becomes 4294967295; the assert is gone in builds with NDEBUG. RunService keeps
// the address of the returned client in its monitors, so the clients must stay in place while
// those run.
QTXCameraClient& Camhub::getClient(int index) {
  assert((unsigned)index < clients_.size());
  return clients_[static_cast<std::size_t>(index)];
}

}  // namespace camhub
