// TouchService over gRPC: the route server hands each received touch to its callback, the
// route client sends one blocking call per touch with a short deadline.
#include "wayland_window/touch_route.h"

#include <arpa/inet.h>
#include <grpcpp/grpcpp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "display_std_lib/logging.h"

namespace {

std::mutex& host_lock() {
  static std::mutex lock;
  return lock;
}
std::string& listen_host() {
  static std::string host = "127.0.0.1";
  return host;
}

// Why a listening socket on host:port cannot be had: gRPC only says that its server did not
// start, so the bind it made is tried once more here for the system's reason.
std::string ListenFailure(const std::string& host, uint32_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  std::string reason = "the gRPC server did not start";
  if (port > 0xFFFF || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return reason;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::strerror(errno);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) reason = std::strerror(errno);
  ::close(fd);
  return reason;
}

}  // namespace

std::string touch_route_listen_host() {
  std::lock_guard<std::mutex> g(host_lock());
  return listen_host();
}

void set_touch_route_listen_host(const std::string& host) {
  std::lock_guard<std::mutex> g(host_lock());
  listen_host() = host.empty() ? "127.0.0.1" : host;
}

TouchRouteServer::TouchRouteServer(uint32_t port) : port_(port) {
  VLOG_INFO << "Create gRPC touch server on grpc_port " << port;
  const std::string address = touch_route_listen_host() + ":" + std::to_string(port);
  grpc::ServerBuilder builder;
  builder.AddListeningPort(address, grpc::InsecureServerCredentials());
  // A port that another server holds must fail here rather than be shared with it.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  builder.RegisterService(this);
  server_ = builder.BuildAndStart();
  if (!server_) {
    fault_ = address + ": " + ListenFailure(touch_route_listen_host(), port);
    VLOG_ERROR << "gRPC touch server cannot listen on " << fault_;
  }
}

TouchRouteServer::~TouchRouteServer() {
  if (server_) server_->Shutdown();
  server_.reset();
}

grpc::Status TouchRouteServer::TouchMessage(grpc::ServerContext* /*context*/, const single_touch_message* request,
                                            TouchStatus* reply) {
  const uint32_t x = request->x();
  const uint32_t y = request->y();
  const int type = static_cast<int>(request->type());
  reply->set_success(true);
  VLOG_VERB << "grpc received touch x=" << x << " y=" << y << " command=" << type << " success";
  if (touch_function_type callback = callback_.load()) callback(x, y, static_cast<wl_touch_enum>(type));
  return grpc::Status::OK;
}

TouchRouteClient::TouchRouteClient(uint32_t port) : port_(port) {
  grpc::ChannelArguments args;
  // After the main program restarts, touches must reach it again within about a second,
  // not after gRPC's default back-off of up to two minutes.
  args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 100);
  args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 1000);
  channel_ = grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials(),
                                       args);
  stub_ = TouchService::NewStub(channel_);
  channel_->GetState(true);  // connect now, so that the first touch does not wait for it
  VLOG_INFO << "Create gRPC touch client on grpc_port " << port;
}

TouchRouteClient::~TouchRouteClient() = default;

bool TouchRouteClient::TouchSend(int x, int y, wl_touch_enum kind) {
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(timeout_ms_));
  single_touch_message request;
  request.set_x(static_cast<uint32_t>(x));
  request.set_y(static_cast<uint32_t>(y));
  request.set_type(static_cast<touch_type>(kind));
  TouchStatus reply;
  grpc::Status status = stub_->TouchMessage(&context, request, &reply);
  if (status.ok()) {
    VLOG_VERB << "grpc send touch x=" << x << " y=" << y << " command=" << static_cast<int>(kind) << " success";
    return true;
  }
  VLOG_WARN << "grpc send touch x=" << x << " y=" << y << " command=" << static_cast<int>(kind)
            << " failed: " << status.error_message();
  return false;
}

bool TouchRouteClient::WaitUntilConnected(std::chrono::milliseconds timeout) {
  return channel_->WaitForConnected(std::chrono::system_clock::now() + timeout);
}
