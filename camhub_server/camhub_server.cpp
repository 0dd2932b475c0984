/*
 * Relays gRPC requests to the camera clients and hosts the service that receives them. The four
 * typed commands share RelayCall, with Relay<Request> supplying the log texts, severities and
 * client call for each request type. ControlCommand instead addresses every client in turn or
 * raises the update-all request. A failed command still returns status OK and shows the failure in
 * the reply's instr_type, while CANCELLED stands for an instruction that is not implemented. The
 * listening host is process-wide, guarded by a mutex and read when a CamhubServiceHost is
 * constructed, so it has to be set before that.
 */
#include "camhub_server/camhub_server.h"

#include <mutex>
#include <sstream>
#include <type_traits>

#include "camhub/instruction_names.h"
#include "display_std_lib/logging.h"
#include "relay_log.h"

namespace camhub {

using vemtic::log::Severity;

namespace {

constexpr const char* kWho = "CamhubServer";
using detail::ValueText;

void Log(Severity severity, const std::string& text) { vemtic::log::Write(severity, kWho, 0, nullptr, text); }

// Declared without a body, so RelayCall on a request type that has no specialisation fails to
// compile.
template <typename Request>
struct Relay;

template <>
struct Relay<Instruction_Flag_Request> {
  using Response = Instruction_Flag_Response;
  using Value = std::string;
  static constexpr const char* kReply = "Flag reply   [";
  static constexpr const char* kNotImplemented = "Flag Command - ";
  static constexpr const char* kFailed = "Execution of flag instr [";
  static constexpr Severity kFailedLevel = Severity::warning;
  static Severity Level(const Instruction_Flag_Request& r) {
    return detail::FlagLineLevel(r.instr_type());
  }
  static void RequestBody(std::ostream& out, const Instruction_Flag_Request& r) {
    out << "Flag request [" << r.instr_type() << "]";
  }
  static bool Send(QTXCameraClient& client, const Instruction_Flag_Request& r, Value& v, bool& not_implemented) {
    return client.FlagCommand(r, v, not_implemented);
  }
  // Flag requests are answered with the viewer's text alone. The returned reference stays valid
  // because it points to RelayCall's own value.
  static const Value& Answer(const Instruction_Flag_Request&, const Value& viewer) { return viewer; }
};

template <typename Request, typename ResponseT, typename ValueT>
struct ValueRelay {
  using Response = ResponseT;
  using Value = ValueT;
  static Severity Level(const Request&) { return Severity::info; }
  // With T for the instruction and V for the value's text, a forced numeric write gives "Numeric
  // request [set T to V, force it]" and a plain read "Numeric request [get T]". The opening
  // bracket comes from what, the closing one from here.
  static void Body(std::ostream& out, const char* what, const Request& r) {
    out << what << (r.set() ? "set" : "get") << " " << r.instr_type();
    if (r.set()) out << " to " << ValueText(r.value());
    out << (r.force() ? ", force it" : "") << "]";
  }
  // A write is answered with the value written, a read with the value the viewer read.
  static Value Answer(const Request& r, const Value& viewer) { return r.set() ? Value(r.value()) : viewer; }
};

template <>
struct Relay<Instruction_String_Request>
    : ValueRelay<Instruction_String_Request, Instruction_String_Response, std::string> {
  static constexpr const char* kReply = "String reply [";
  static constexpr const char* kNotImplemented = "String Command - ";
  static constexpr const char* kFailed = "Execution of string instr [";
  // A failed string command is logged at info, where the other three kinds use warning.
  static constexpr Severity kFailedLevel = Severity::info;
  static void RequestBody(std::ostream& out, const Instruction_String_Request& r) {
    Body(out, "String request [", r);
  }
  static bool Send(QTXCameraClient& client, const Instruction_String_Request& r, Value& v, bool& ni) {
    return client.StrCommand(r, v, ni);
  }
};

template <>
struct Relay<Instruction_Numeric_Request>
    : ValueRelay<Instruction_Numeric_Request, Instruction_Numeric_Response, int> {
  static constexpr const char* kReply = "Numeric reply [";
  static constexpr const char* kNotImplemented = "Num Command - ";
  static constexpr const char* kFailed = "Execution of numeric instr [";
  static constexpr Severity kFailedLevel = Severity::warning;
  static void RequestBody(std::ostream& out, const Instruction_Numeric_Request& r) {
    Body(out, "Numeric request [", r);
  }
  static bool Send(QTXCameraClient& client, const Instruction_Numeric_Request& r, Value& v, bool& ni) {
    return client.NumCommand(r, v, ni);
  }
};

template <>
struct Relay<Instruction_Boolean_Request>
    : ValueRelay<Instruction_Boolean_Request, Instruction_Boolean_Response, bool> {
  static constexpr const char* kReply = "Bool reply [";
  static constexpr const char* kNotImplemented = "Bool Command - ";
  static constexpr const char* kFailed = "Execution of boolean instr [";
  static constexpr Severity kFailedLevel = Severity::warning;
  static void RequestBody(std::ostream& out, const Instruction_Boolean_Request& r) {
    Body(out, "Bool request [", r);
  }
  static bool Send(QTXCameraClient& client, const Instruction_Boolean_Request& r, Value& v, bool& ni) {
    return client.BoolCommand(r, v, ni);
  }
};

template <typename Request>
void LogLine(Severity severity, const Request& request, const std::string& body) {
  detail::LogCamLine(severity, kWho, request, body);
}

// Checks the index, then the update state, then sends; the first check that fails ends the call
// without contacting the viewer. The request and its successful reply are logged at the same
// level.
template <typename Request>
grpc::Status RelayCall(Camhub* camhub, const Request& request, typename Relay<Request>::Response* reply) {
  using R = Relay<Request>;
  const int index = request.camera_index();
  const Severity level = R::Level(request);
  if (vemtic::log::Enabled(level)) {
    std::ostringstream body;
    R::RequestBody(body, request);
    LogLine(level, request, body.str());
  }
  // Zero in instr_type is the caller's only sign of failure, since the status is OK and the value
  // stays unset. The type traits strip any reference or const from the getter's result so that 0
  // can be cast to the plain type.
  auto fail = [&]() {
    using Type = std::remove_cv_t<std::remove_reference_t<decltype(request.instr_type())>>;
    reply->set_instr_type(static_cast<Type>(0));
    std::ostringstream body;
    body << R::kFailed << request.instr_type() << "] failed!";
    LogLine(R::kFailedLevel, request, body.str());
    return grpc::Status::OK;
  };

  // This must come before getClient: with three clients, 0 to 2 pass, while -1 and 3 are refused.
  if (index < 0 || static_cast<std::size_t>(index) >= camhub->clients().size()) {
    LogLine(Severity::warning, request, "Selection " + std::to_string(index) + " is invalid!");
    return fail();
  }
  QTXCameraClient& client = camhub->getClient(index);
  if (client.isUpdating()) {
    LogLine(Severity::warning, request, "Camera is currently updating!");
    return fail();
  }
  typename R::Value value{};
  bool not_implemented = false;
  if (R::Send(client, request, value, not_implemented)) {
    reply->set_instr_type(request.instr_type());
    reply->set_value(R::Answer(request, value));
    std::ostringstream body;
    body << R::kReply << reply->instr_type() << " = " << ValueText(reply->value()) << "]";
    LogLine(level, request, body.str());
    return grpc::Status::OK;
  }
  // Looked at only after Send has returned false, so a successful command is never reported as not
  // implemented.
  if (not_implemented) {
    std::ostringstream body;
    body << R::kNotImplemented << request.instr_type() << ": not implemented";
    LogLine(Severity::warning, request, body.str());
    return grpc::Status(grpc::StatusCode::CANCELLED, "");
  }
  return fail();
}

std::mutex& HostLock() {
  static std::mutex lock;
  return lock;
}
// Hands out a bare reference, so callers hold HostLock while they use it. The default is loopback,
// which other machines cannot reach.
std::string& ListenHost() {
  static std::string host = "127.0.0.1";
  return host;
}

}  // namespace

// None of the handlers reads the ServerContext, so a direct call may pass nullptr.
grpc::Status CamhubServer::FlagCommand(grpc::ServerContext*, const Instruction_Flag_Request* request,
                                       Instruction_Flag_Response* reply) {
  return RelayCall(camhub_, *request, reply);
}
grpc::Status CamhubServer::StrCommand(grpc::ServerContext*, const Instruction_String_Request* request,
                                      Instruction_String_Response* reply) {
  return RelayCall(camhub_, *request, reply);
}
grpc::Status CamhubServer::NumCommand(grpc::ServerContext*, const Instruction_Numeric_Request* request,
                                      Instruction_Numeric_Response* reply) {
  return RelayCall(camhub_, *request, reply);
}
grpc::Status CamhubServer::BoolCommand(grpc::ServerContext*, const Instruction_Boolean_Request* request,
                                       Instruction_Boolean_Response* reply) {
  return RelayCall(camhub_, *request, reply);
}

grpc::Status CamhubServer::ControlCommand(grpc::ServerContext*, const Instruction_Control_Request* request,
                                          Instruction_Control_Response* reply) {
  const InstrControlType type = request->instr_type();
  const int32_t magic = request->magic();
  {
    std::ostringstream line;
    line << "Control request [" << type << " - " << request->value() << "] {" << magic << "}";
    Log(Severity::info, line.str());
  }
  auto not_implemented_line = [&]() {
    std::ostringstream line;
    line << "Control command [" << type << "] is not implemented! {" << magic << "}";
    Log(Severity::warning, line.str());
    return grpc::Status(grpc::StatusCode::CANCELLED, "");
  };

  // Stays true when there are no clients, so STOP_ALL and QUIT_ALL then report success.
  bool all_ok = true;
  bool last_not_implemented = false;
  const int count = static_cast<int>(camhub_->clients().size());
  switch (type) {
    case STOP_ALL:
      // Every viewer is told, updating or not, also after one has failed.
      for (int i = 0; i < count; ++i) {
        Instruction_Boolean_Request stop;
        stop.set_instr_type(PIPE);
        stop.set_force(true);
        stop.set_set(true);
        stop.set_value(false);
        stop.set_camera_index(i);
        stop.set_magic(magic);
        bool value = false;
        // The call stands apart from the && below; joined to it, the first failure would
        // short-circuit and leave the remaining viewers untold.
        const bool ok = camhub_->getClient(i).BoolCommand(stop, value, last_not_implemented);
        all_ok = all_ok && ok;
      }
      break;
    case QUIT_ALL:
      for (int i = 0; i < count; ++i) {
        Instruction_Flag_Request quit;
        quit.set_instr_type(QUIT);
        quit.set_force(true);
        quit.set_camera_index(i);
        quit.set_magic(magic);
        std::string value;
        // Goes to the client directly, as the stop does, and so bypasses RelayCall's isUpdating
        // check.
        const bool ok = camhub_->getClient(i).FlagCommand(quit, value, last_not_implemented);
        all_ok = all_ok && ok;
      }
      break;
    case UPDATE_ALL:
      // No result comes back from here, so the reply confirms the request and not the outcome of
      // any update.
      camhub_->setUpdateAll(true);
      break;
    default:
      return not_implemented_line();
  }

  if (all_ok) {
    reply->set_instr_type(type);
    reply->set_value(request->value());
    std::ostringstream line;
    line << "Control reply [" << type << " = " << request->value() << "] {" << magic << "}";
    Log(Severity::info, line.str());
    return grpc::Status::OK;
  }
  // Reached once at least one client has failed; the flag then decides between CANCELLED and an OK
  // reply carrying UNKNOWN_C.
  if (last_not_implemented) return not_implemented_line();
  reply->set_instr_type(UNKNOWN_C);
  std::ostringstream line;
  line << "Execution of control instr [" << type << "] failed! {" << magic << "}";
  Log(Severity::info, line.str());
  return grpc::Status::OK;
}

std::string CamhubListenHost() {
  std::lock_guard<std::mutex> guard(HostLock());
  return ListenHost();
}

// An empty host restores loopback. A CamhubServiceHost that already exists keeps the address it
// was built with.
void SetCamhubListenHost(const std::string& host) {
  std::lock_guard<std::mutex> guard(HostLock());
  ListenHost() = host.empty() ? "127.0.0.1" : host;
}

// A failed start does not throw: it logs an error and leaves server_ null, which Shutdown accepts.
CamhubServiceHost::CamhubServiceHost(Camhub* camhub, uint16_t port) : service_(camhub) {
  const std::string address = CamhubListenHost() + ":" + std::to_string(port);
  grpc::ServerBuilder builder;
  builder.AddListeningPort(address, grpc::InsecureServerCredentials());
  // A port that another server holds must fail here rather than be shared with it.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  builder.RegisterService(&service_);
  server_ = builder.BuildAndStart();
  if (!server_) Log(Severity::error, "CamhubService cannot listen on " + address);
}

// The server has to stop before service_ is destroyed, because its calls run in that object.
CamhubServiceHost::~CamhubServiceHost() { Shutdown(); }

void CamhubServiceHost::Shutdown() {
  if (server_) {
    // In-flight relays end within their 250 ms deadline.
    server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
    // Clearing the pointer turns a repeated Shutdown, such as the destructor's after an explicit
    // one, into a no-op.
    server_.reset();
  }
}

}  // namespace camhub
