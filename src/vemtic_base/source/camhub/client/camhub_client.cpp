/*
 * Keeps a local cache per camera in step with a gRPC service and follows update progress over
 * ZeroMQ. Each container runs two threads: the monitor polls the online state and a revision
 * number and marks the cache as unread when the revision changes, and the synchronizer reads what
 * is unread and then writes what the application changed. The client owns the containers, points
 * at the selected one and sends the commands of all threads one at a time. caches_mutex_ is taken
 * before a cache_mutex, and neither is held while a command is out.
 */
#include "camclient/camhub_client.h"

#include <grpcpp/grpcpp.h>
#include <zmq.h>

#include <algorithm>
#include <functional>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "camhub/camera_update.h"
#include "camhub/camhub_port.h"
#include "camhub/instruction_names.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"

namespace camclient {

using vemtic::log::Severity;

// Waits on the project's own monotonic clock and returns early once stop is set, so a caller has
// to test the flag again afterwards. A period of 25 ms is slept as about 10, 10 and 5 ms.
void SleepOnClock(std::chrono::microseconds period, const std::atomic<bool>& stop) {
  const int64_t end = vemtic::MonotonicNs() + period.count() * 1000;
  while (!stop.load()) {
    const int64_t left = end - vemtic::MonotonicNs();
    if (left <= 0) return;
    // Waits of at most 10 ms: the stop flag is seen quickly, and a test's clock that jumps
    // ahead is noticed soon.
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<int64_t>(left, 10000000)));
  }
}

namespace {

// One overload per value type lets the ValueCommand template log all three kinds. Pass a
// std::string for text: a bare character pointer would convert to bool and print "true".
std::string Text(bool v) { return v ? "true" : "false"; }
std::string Text(int32_t v) { return std::to_string(v); }
const std::string& Text(const std::string& v) { return v; }

// Uses the stream operator of the enum, so the name reads the same here as in the lines that
// stream the type directly.
template <typename E>
std::string Name(E type) {
  std::ostringstream out;
  out << type;
  return out.str();
}

// The wording of one value command's log lines.
struct Wording {
  const char* send;        // "Send bool command ["
  const char* echo;        // "BoolCommand echo is invalid (IType: "
  const char* not_impl;    // "BoolCommand not implemented on camera (IType: "
  const char* error_head;  // "BoolCommand ("
  const char* error_tail;  // ") Error "
};

constexpr Wording kBoolWording{"Send bool command [", "BoolCommand echo is invalid (IType: ",
                               "BoolCommand not implemented on camera (IType: ", "BoolCommand (", ") Error "};
constexpr Wording kNumWording{"Send numeric command [", "NumCommand echo is invalid (IType: ",
                              "NumCommand not implemented on camera (IType: ", "NumCommand (", ") Error - "};
constexpr Wording kStrWording{"Send string command [", "StrCommand echo is invalid (IType: ",
                              "StringCommand not implemented on camera (IType: ", "StrCommand (", ") Error - "};

// One request of the boolean, numeric or string kind, its reply checked and logged.
template <typename Request, typename Reply, typename T, typename E, typename Send>
bool ValueCommand(const Wording& words, Send send, E type, T& out, bool force, bool set, int32_t index,
                  const T& value) {
  Request request;
  request.set_instr_type(type);
  request.set_force(force);
  request.set_set(set);
  request.set_value(value);
  request.set_camera_index(index);
  // A random tag that appears in braces in the log lines of this request and travels with it, so
  // that lines can be matched. It is not compared with the reply.
  const int magic = std::rand();
  request.set_magic(magic);
  const std::string cam = "[cam" + std::to_string(index) + "] ";
  VLOG_INFO << cam << words.send << (set ? "set" : "get") << " instr " << type
            << (set ? " to " + Text(value) : std::string()) << (force ? ", force" : "") << "] {" << magic << "}";
  Reply reply;
  const grpc::Status status = send(request, &reply);
  if (status.ok()) {
    const T got = reply.value();
    // The reply has to name the same instruction, and a write also has to return the value sent:
    // setting 70 and getting 60 back is a failure that leaves out untouched. For a read any value
    // is accepted.
    if (reply.instr_type() == type && (!set || got == value)) {
      out = got;
      return true;
    }
    VLOG_WARN << cam << words.echo << type << "/" << reply.instr_type() << ", Value: " << Text(value) << "/"
              << Text(got) << ")! {" << magic << "}";
    return false;
  }
  // CANCELLED is taken as "the camera does not know this instruction". Reporting success with the
  // local value lets the element count as cached, so it is not asked for again in each pass.
  if (status.error_code() == grpc::StatusCode::CANCELLED) {
    VLOG_INFO << words.not_impl << type << "/" << reply.instr_type() << " Value will be stored local. {" << magic
              << "}";
    out = value;
    return true;
  }
  VLOG_WARN << cam << words.error_head << type << words.error_tail << static_cast<int>(status.error_code()) << ": "
            << status.error_message() << " {" << magic << "}";
  // Other errors leave out unchanged; SendEach then leaves the element's marks alone, and a later
  // pass tries again.
  return false;
}

// The leading unsigned decimal number of a text as strtoul reads it; false when there is none
// or it is out of range.
bool ParseRevision(const std::string& text, unsigned long& number) {
  // Text after the digits is ignored, so "17 rev" gives 17, and number is written on success only.
  // errno is cleared first because strtoul does not reset it.
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(begin, &end, 10);
  if (end == begin || errno == ERANGE) return false;
  number = v;
  return true;
}

}  // namespace

// ---------------- CamhubClient ----------------

CamhubClient::CamhubClient(uint32_t grpc_port, ClientTiming timing) : grpc_port_(grpc_port), timing_(timing) {
  // Creating the channel does not wait for a connection; gRPC connects when it is needed, so the
  // client can be built before the service runs.
  stub_ = CamhubService::NewStub(
      grpc::CreateChannel("0.0.0.0:" + std::to_string(grpc_port_), grpc::InsecureChannelCredentials()));
  VLOG_INFO << "Create gRPC channel on grpc_port " << grpc_port_;
  // Started in the constructor body, when all members exist, because the thread uses them at once.
  update_thread_ = std::thread([this] { cameraUpdateStatus(); });
}

// The containers go first, because their threads send through this object's stub and mutex; the
// progress thread is joined last. selected_ is cleared before the containers are destroyed, so it
// does not point at a dead one.
CamhubClient::~CamhubClient() {
  shutting_down_.store(true);
  {
    std::lock_guard<std::mutex> guard(caches_mutex_);
    // The flags of all containers are set before the first join, so their threads wind down side
    // by side instead of one camera after the other.
    for (auto& container : caches_) container.stop();
    selected_.store(nullptr);
    caches_.clear();  // joins every container's threads
  }
  stop_update_.store(true);
  if (update_thread_.joinable()) update_thread_.join();
}

template <typename Request, typename Reply, typename Call>
grpc::Status CamhubClient::Rpc(Call call, const Request& request, Reply* reply) {
  // One command at a time, over all cameras and threads. The deadline is computed after the lock
  // is taken, so time spent waiting for other commands does not use it up.
  std::lock_guard<std::mutex> guard(mutex_);
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + timing_.deadline);
  return ((*stub_).*call)(&context, request, reply);
}

// With set false this reads, with set true it writes value. The value matters for a read too: it
// is what out receives when the camera does not know the instruction. out changes only when the
// result is true.
bool CamhubClient::BoolCommand(InstrBoolType type, bool& out, bool force, bool set, int32_t camera_index,
                               bool value) {
  return ValueCommand<Instruction_Boolean_Request, Instruction_Boolean_Response>(
      kBoolWording,
      [this](const auto& rq, auto* rp) { return Rpc(&CamhubService::Stub::BoolCommand, rq, rp); }, type, out,
      force, set, camera_index, value);
}

bool CamhubClient::NumCommand(InstrNumType type, int32_t& out, bool force, bool set, int32_t camera_index,
                              int32_t value) {
  return ValueCommand<Instruction_Numeric_Request, Instruction_Numeric_Response>(
      kNumWording, [this](const auto& rq, auto* rp) { return Rpc(&CamhubService::Stub::NumCommand, rq, rp); },
      type, out, force, set, camera_index, value);
}

bool CamhubClient::StrCommand(InstrStrType type, std::string& out, bool force, bool set, int32_t camera_index,
                              const std::string& value) {
  return ValueCommand<Instruction_String_Request, Instruction_String_Response>(
      kStrWording, [this](const auto& rq, auto* rp) { return Rpc(&CamhubService::Stub::StrCommand, rq, rp); },
      type, out, force, set, camera_index, value);
}

// A query whose answer is text; there is no value to send, so only the instruction type is checked
// in the reply. An unknown instruction gives true with an empty text. In the monitor that means
// "not online" for IS_ONLINE, and a text that cannot be converted for REVISION_NUMBER.
bool CamhubClient::FlagCommand(InstrFlagType type, std::string& out, bool force, int32_t camera_index) {
  Instruction_Flag_Request request;
  request.set_instr_type(type);
  request.set_force(force);
  request.set_camera_index(camera_index);
  const int magic = std::rand();
  request.set_magic(magic);
  // The monitor asks for the revision in each round while a camera is online; at info level that
  // would flood the log.
  const Severity level = type == REVISION_NUMBER ? Severity::debug : Severity::info;
  const std::string cam = "[cam" + std::to_string(camera_index);
  const std::string head = cam + "] Send flag command [" + Name(type) + (force ? ", force" : "") + "]";
  VLOG_AT(level, nullptr) << head << " {" << magic << "}";
  Instruction_Flag_Response reply;
  const grpc::Status status = Rpc(&CamhubService::Stub::FlagCommand, request, &reply);
  if (status.ok()) {
    if (reply.instr_type() == type) {
      out = reply.value();
      VLOG_AT(level, nullptr) << head << " response: " << out << " {" << magic << "}";
      return true;
    }
    VLOG_WARN << cam << "] FlagCommand echo is invalid (IType: " << type << "/" << reply.instr_type() << ")! {"
              << magic << "}";
    return false;
  }
  if (status.error_code() == grpc::StatusCode::CANCELLED) {
    VLOG_INFO << "FlagCommand not implemented on camera (IType: " << type << "/" << reply.instr_type()
              << " Value will be stored local. {" << magic << "}";
    out.clear();
    return true;
  }
  VLOG_WARN << cam << "] FlagCommand (" << type << ") Error - " << static_cast<int>(status.error_code()) << ": "
            << status.error_message() << " {" << magic << "}";
  return false;
}

// Applies to all cameras and hence carries no camera index. The local part runs first and is not
// undone when the command then fails.
bool CamhubClient::ControlCommand(InstrControlType type, int32_t& out, int32_t value) {
  Instruction_Control_Request request;
  request.set_instr_type(type);
  request.set_value(value);
  const int magic = std::rand();
  request.set_magic(magic);
  {
    // Held for the local part only, so that selecting a camera does not have to wait for the
    // command below.
    std::lock_guard<std::mutex> guard(caches_mutex_);
    if (type == STOP_ALL) {
      for (auto& container : caches_) {
        VLOG_INFO << "** Local cache ** - Clear pipe value of local cam [" << container.cache.camera_name << "]";
        std::lock_guard<std::mutex> cache_guard(container.cache_mutex);
        // Brings the stored wish into line with the stop. The cache lock is needed because setters
        // and the synchronizer use the same element.
        container.cache.pipe.Write(false);
      }
    } else if (type == QUIT_ALL) {
      // Besides the containers' threads this also ends the loop that receives update progress, so
      // lastUpdate stays at the last message.
      for (auto& container : caches_) container.stop();
    }
  }
  VLOG_INFO << "Send control command [" << " instr " << type << " - " << value << "] {" << magic << "}";
  Instruction_Control_Response reply;
  const grpc::Status status = Rpc(&CamhubService::Stub::ControlCommand, request, &reply);
  if (status.ok()) {
    if (reply.instr_type() == type && reply.value() == value) {
      out = value;
      return true;
    }
    VLOG_WARN << "ControlCommand echo is invalid (IType: " << type << "/" << reply.instr_type()
              << ", Value: " << value << "/" << reply.value() << ")! {" << magic << "}";
    return false;
  }
  if (status.error_code() == grpc::StatusCode::CANCELLED) {
    VLOG_INFO << "ControlCommand not implemented on camera (IType: " << type << "/" << reply.instr_type()
              << " Value will be stored local. {" << magic << "}";
    out = value;
    return true;
  }
  VLOG_WARN << "ControlCommand (" << type << ") Error " << static_cast<int>(status.error_code()) << ": "
            << status.error_message() << " {" << magic << "}";
  return false;
}

// Finds the container by exact name or creates it, so one name does not get two synchronizers.
// selected_ and the containers' own threads keep the address of a container, so caches_ has to be
// a collection that does not move its elements as it grows. The result is true on each path.
bool CamhubClient::selectCamera(std::string name) {
  VLOG_DEBUG << "Going to select camera " << name;
  std::lock_guard<std::mutex> guard(caches_mutex_);
  if (CacheContainer* current = selected_.load()) {
    if (current->cache.camera_name == name) {
      VLOG_DEBUG << "Current camera is not new camera (" << current->cache.camera_name << " == " << name << ")";
      return true;
    }
    VLOG_DEBUG << "Current camera is new camera (" << current->cache.camera_name << " != " << name << ")";
    selected_.store(nullptr);
  }
  for (auto& container : caches_) {
    if (container.cache.camera_name == name) {
      VLOG_DEBUG << "Found a new camera (" << container.cache.camera_name << " == " << name << ")";
      selected_.store(&container);
      return true;
    }
  }
  VLOG_INFO << "Create new QTXCamera2Cache for camera \"" << name << "\"";
  // The constructor starts the container's two threads, so reading the new camera begins without a
  // further call.
  caches_.emplace_back(name, this);
  selected_.store(&caches_.back());
  return true;
}

std::size_t CamhubClient::cacheCount() const {
  std::lock_guard<std::mutex> guard(caches_mutex_);
  return caches_.size();
}

// Returns a copy made under the lock, so the caller can read its fields while newer messages
// arrive.
CameraUpdateInformation CamhubClient::lastUpdate() const {
  std::lock_guard<std::mutex> guard(update_mutex_);
  return last_update_;
}

// Runs on update_thread_ and creates, uses and closes its sockets there, as a ZeroMQ socket must
// not be used by several threads at once. Each round looks for a lost connection, waits for one
// message and passes it to takeProgress. The receive time-out bounds how long a stop can go
// unnoticed while nothing arrives.
void CamhubClient::cameraUpdateStatus() {
  void* context = zmq_ctx_new();
  void* socket = zmq_socket(context, ZMQ_SUB);
  const int timeout = static_cast<int>(timing_.receive_timeout.count());
  zmq_setsockopt(socket, ZMQ_RCVTIMEO, &timeout, sizeof timeout);
  // With no linger time, closing the sockets cannot hold up the end of the context.
  const int linger = 0;
  zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger);
  // A progress message is at most 44 bytes (four fields of 11); ZeroMQ takes in nothing longer
  // than the receive buffer, and cuts a publisher that announces more at the frame's header.
  const int64_t max_message = kProgressBuffer;
  zmq_setsockopt(socket, ZMQ_MAXMSGSIZE, &max_message, sizeof max_message);
  // After such a cut ZeroMQ never connects again by itself: every lost connection is started
  // anew here, so that the next updater is heard.
  zmq_socket_monitor(socket, "inproc://camera-update-progress", ZMQ_EVENT_DISCONNECTED);
  void* events = zmq_socket(context, ZMQ_PAIR);
  zmq_setsockopt(events, ZMQ_LINGER, &linger, sizeof linger);
  zmq_connect(events, "inproc://camera-update-progress");
  const std::string address = camhub::CameraUpdatePublisherAddress();
  zmq_connect(socket, address.c_str());
  // A SUB socket delivers nothing before it subscribes; a prefix length of 0 matches all messages.
  zmq_setsockopt(socket, ZMQ_SUBSCRIBE, "", 0);
  std::vector<char> buffer(kProgressBuffer);
  while (!stop_update_.load() && !shutting_down_.load()) {
    zmq_msg_t event;
    zmq_msg_init(&event);
    // Does not wait, since most of the time there is no event. An event consists of several
    // frames, and the inner loop takes the rest so that the next round starts at a new event.
    if (zmq_msg_recv(&event, events, ZMQ_DONTWAIT) >= 0) {
      while (zmq_msg_more(&event) && zmq_msg_recv(&event, events, 0) >= 0) {
      }
      // The old endpoint is dropped first, so that the connect starts a fresh connection to the
      // same address.
      zmq_disconnect(socket, address.c_str());
      zmq_connect(socket, address.c_str());
    }
    zmq_msg_close(&event);
    const int received = zmq_recv(socket, buffer.data(), buffer.size(), 0);
    if (received < 0) continue;  // the receive time-out: look at the stop flags again
    // Protobuf can accept zero bytes as a message with default fields, which would overwrite the
    // real progress, so empty messages are skipped here. The pause keeps a run of them from
    // turning the loop into a busy one.
    if (received == 0) {
      SleepOnClock(std::chrono::milliseconds(50), shutting_down_);
      continue;
    }
    takeProgress(buffer.data(), received);
  }
  // The context ends last: zmq_ctx_term blocks as long as one of its sockets is open.
  zmq_socket_monitor(socket, nullptr, 0);
  zmq_close(events);
  zmq_close(socket);
  zmq_ctx_term(context);
}

bool CamhubClient::takeProgress(const char* data, int length) {
  // A message longer than the buffer was cut by the receive; neither it nor one that is not a
  // progress message may change the stored progress.
  CameraUpdateInformation info;
  // length is the message's full size, which zmq_recv reports even when it copied less. Testing it
  // first keeps the parser from reading past the buffer.
  if (length > kProgressBuffer || !info.ParseFromArray(data, length)) {
    VLOG_WARN << "Dropped an update message that is not a progress message (" << length << " bytes)";
    return false;
  }
  VLOG_INFO << "Received ZMQ Update: Camera" << info.camera_index() << ": " << info.update_file() << ": "
            << info.update_level() << ": " << info.update_progress();
  std::lock_guard<std::mutex> guard(update_mutex_);
  last_update_ = info;
  // Decides which camera the synchronizer leaves alone: the one named by the latest message, while
  // its level lies between CONNECTED and RUNNING, both included. An index of -1 or another level
  // stores kNoUpdate, and the passes go on again.
  const bool updating = info.camera_index() != -1 && info.update_level() >= CONNECTED && info.update_level() <= RUNNING;
  updating_camera_.store(updating ? info.camera_index() : kNoUpdate);
  return true;
}

// Built on the first call, which also starts the progress thread; its destructor joins all threads
// at program exit.
CamhubClient& GlobalCamhubClient() {
  static CamhubClient client(camhub::CamhubServicePort());
  return client;
}

// ---------------- CacheContainer ----------------

CacheContainer::CacheContainer(const std::string& name, CamhubClient* owner) : cache(name), client(owner) {
  // Both threads capture this, so the container must stay at its address for as long as it lives.
  // They start in the body, after cache and client are set.
  monitor_thread = std::thread([this] { monitorCamera(); });
  synchronizer_thread = std::thread([this] { synchronizeCache(); });
}

// The joins wait for a command that is still out, so do not destroy a container while holding its
// cache_mutex: a thread that needs the lock could not finish.
CacheContainer::~CacheContainer() {
  stop_requested.store(true);
  if (monitor_thread.joinable()) monitor_thread.join();
  if (synchronizer_thread.joinable()) synchronizer_thread.join();
}

// Sets flags and returns at once; the destructor does the waiting. The second flag belongs to the
// client, so stopping one container ends the progress loop for all cameras.
void CacheContainer::stop() {
  stop_requested.store(true);
  client->stop_update_.store(true);
}

// Alternates between two states. Offline, it asks IS_ONLINE once per period until the answer is
// "yes". Online, it asks for the revision, and a new number marks the cache as unread, so the
// synchronizer fetches it again. Starting from 0, a first answer of 7 clears the marks and a
// second 7 does nothing.
void CacheContainer::monitorCamera() {
  bool online = false;
  int failures = 0;
  unsigned long last_revision = 0;
  const int32_t number = cache.camera_number;
  while (!stop_requested.load()) {
    SleepOnClock(client->timing_.monitor_period, stop_requested);
    // A stop cuts the sleep short; without this test one more command would go out and delay the
    // join.
    if (stop_requested.load()) return;
    std::string text;
    if (!online) {
      if (client->FlagCommand(IS_ONLINE, text, true, number) && text == "yes") {
        online = true;
        {
          std::lock_guard<std::mutex> guard(cache_mutex);
          cache.is_online = true;
        }
        VLOG_INFO << "[MONITOR " << number << "] \"" << cache.camera_name << "\" went online!";
        failures = 0;
      }
      continue;
    }
    if (!client->FlagCommand(REVISION_NUMBER, text, true, number)) {
      // Two failures are tolerated and the third takes the camera offline. The count goes back to
      // 0 with a readable revision, so a single lost reply does no harm.
      if (failures < 2) {
        ++failures;
        continue;
      }
      {
        std::lock_guard<std::mutex> guard(cache_mutex);
        cache.is_online = false;
        // Values may change while the camera is away, so all have to be read again. Clearing here
        // matters because last_revision is kept: if the camera returns with the same number, the
        // comparison below would not clear anything.
        cache.clearCached();
      }
      VLOG_ERROR << "[MONITOR " << number << "] \"" << cache.camera_name << "\" went offline!";
      online = false;
      continue;
    }
    unsigned long revision = 0;
    if (!ParseRevision(text, revision)) {
      VLOG_WARN << "[MONITOR " << number << "] Cannot convert " << text << " to a revision number!";
      continue;
    }
    // Tests for a difference, not for a larger number, so a camera that starts counting again from
    // a lower revision is also read anew.
    if (revision != last_revision) {
      VLOG_INFO << "[MONITOR " << number << "] \"" << cache.camera_name << "\" needs synchronization because "
                << last_revision << " != " << revision << "!";
      std::lock_guard<std::mutex> guard(cache_mutex);
      cache.clearCached();
      last_revision = revision;
    }
    failures = 0;
  }
}

// Reads is_online, so the caller holds cache_mutex.
bool CacheContainer::PassGoesOn() const { return cache.is_online && !stop_requested.load(); }

namespace {

// The RPC of one element of each kind: a read (set false) or a write of the value.
bool Send(CamhubClient& c, BoolElement& e, bool& out, bool set, bool force, int32_t n, const bool& v) {
  return c.BoolCommand(e.instr_type, out, force, set, n, v);
}
bool Send(CamhubClient& c, NumElement& e, int32_t& out, bool set, bool force, int32_t n, const int32_t& v) {
  return c.NumCommand(e.instr_type, out, force, set, n, v);
}
bool Send(CamhubClient& c, StrElement& e, std::string& out, bool set, bool force, int32_t n, const std::string& v) {
  return c.StrCommand(e.instr_type, out, force, set, n, v);
}
// A flag can only be asked for, so set and the value are ignored.
bool Send(CamhubClient& c, FlagElement& e, std::string& out, bool, bool force, int32_t n, const std::string&) {
  return c.FlagCommand(e.instr_type, out, force, n);
}

}  // namespace

// The lock is released around each command, so that a setter waits at most for one command
// and not for a pass that reads every element of an unreachable camera. The commands still
// go out one after another in the pass's order.
template <typename Element, typename Apply>
static void SendEach(CamhubClient& client, std::unique_lock<std::mutex>& lock, const std::vector<Element*>& list,
                     int32_t number, bool set, bool force, const std::function<bool()>& goes_on,
                     const char* failure, Apply apply) {
  // Entered and left with the lock held. A failed element is logged and the next one is tried;
  // going offline or a stop ends the list before the next command.
  for (Element* e : list) {
    if (!goes_on()) return;
    // Copied before the unlock, because a setter may change the element while the command is out.
    const auto sent = e->value;
    const uint32_t writes = e->writes;
    lock.unlock();
    decltype(e->value) out = sent;
    const bool ok = Send(client, *e, out, set, force, number, sent);
    lock.lock();
    if (ok) {
      // The last argument tells whether the application has written meanwhile. Comparing the
      // counter rather than the value also notices a write of the same value: 4 before and 5 after
      // gives false.
      apply(*e, out, writes == e->writes);
    } else {
      VLOG_WARN << failure;
    }
  }
}

template <typename Element>
static std::vector<Element*> Gather(const std::vector<Element*>& list, bool (*pick)(const Element&)) {
  // Takes a snapshot in the order of the list. The pointers lead into the cache itself, and an
  // element that qualifies later has to wait for another pass.
  std::vector<Element*> out;
  for (Element* e : list) {
    if (pick(*e)) out.push_back(e);
  }
  return out;
}

template <typename Element>
static bool NotCached(const Element& e) {
  return !e.is_cached;
}
template <typename Element>
static bool IsDirty(const Element& e) {
  return e.Dirty();
}

// One round of synchronization, entered and left with the lock held. Unread elements come first,
// then changed switches, numbers, texts and flags, and the region switch at the end. The state is
// tested again between the steps, because the camera may go offline while the lock is released.
void CacheContainer::SyncPass(std::unique_lock<std::mutex>& lock) {
  if (!PassGoesOn()) return;
  const int32_t number = cache.camera_number;
  // No command goes to a camera during its firmware update.
  if (client->updatingCamera() == number) return;
  CamhubClient& c = *client;
  const std::function<bool()> goes_on = [this] { return PassGoesOn(); };
  // Reads: the camera's value, the application's value left alone.
  auto read = [](auto& e, const auto& out, bool) {
    e.cached_value = out;
    e.is_cached = true;
    e.force_sync = false;
  };
  // Writes: the acknowledged value; the application's value only when it has not written a
  // newer one while the command was out.
  auto written = [](auto& e, const auto& out, bool unchanged) {
    e.is_cached = true;
    e.force_sync = false;
    e.cached_value = out;
    if (unchanged) {
      e.value = out;
      e.is_set = true;
    }
  };
  // Reading comes before the dirty tests further down, so that these compare with what the camera
  // has now.
  SendEach(c, lock, Gather(cache.bool_elements, &NotCached<BoolElement>), number, false, false, goes_on,
           "Caching bool element failed!", read);
  SendEach(c, lock, Gather(cache.num_elements, &NotCached<NumElement>), number, false, false, goes_on,
           "Caching num element failed!", read);
  SendEach(c, lock, Gather(cache.string_elements, &NotCached<StrElement>), number, false, false, goes_on,
           "Caching string element failed!", read);
  SendEach(c, lock, Gather(cache.flag_elements, &NotCached<FlagElement>), number, false, false, goes_on,
           "Caching flag element failed!", read);
  if (!PassGoesOn()) return;

  std::vector<BoolElement*> bools = Gather(cache.bool_elements, &IsDirty<BoolElement>);
  if (!bools.empty()) {
    VLOG_INFO << "Got " << bools.size() << " not synchronized bool elements!";
  }
  // The region switch gets its own step at the end; sent here, it would go out before the geometry
  // it has to follow. The count logged above still includes it.
  bools.erase(std::remove(bools.begin(), bools.end(), &cache.roi), bools.end());
  SendEach(c, lock, bools, number, true, false, goes_on, "Synchronizing bool element failed!", written);
  if (!PassGoesOn()) return;

  const std::vector<NumElement*> nums = Gather(cache.num_elements, &IsDirty<NumElement>);
  if (!nums.empty()) {
    VLOG_INFO << "Got " << nums.size() << " not synchronized num elements!";
  }
  // Numbers go out one at a time, because a geometry number needs the region switch marked before
  // it is sent.
  for (NumElement* e : nums) {
    if (!PassGoesOn()) return;
    if (IsRoiGeometry(e->instr_type)) {
      // The geometry takes effect when the region switch is written again after it.
      cache.roi.is_cached = true;
      cache.roi.force_sync = false;
      // Recording the opposite of the wanted state makes the switch look out of step: a wanted
      // true is noted as false. It is done again for each geometry number, as the wish may have
      // changed while the lock was released.
      cache.roi.cached_value = !cache.roi.value;
    }
    SendEach(c, lock, std::vector<NumElement*>{e}, number, true, false, goes_on,
             "Synchronizing num element failed!", written);
  }
  if (!PassGoesOn()) return;

  const std::vector<StrElement*> strs = Gather(cache.string_elements, &IsDirty<StrElement>);
  if (!strs.empty()) {
    VLOG_INFO << "Got " << strs.size() << " not synchronized string elements!";
  }
  SendEach(c, lock, strs, number, true, false, goes_on, "Synchronizing string element failed!", written);
  if (!PassGoesOn()) return;

  const std::vector<FlagElement*> flags = Gather(cache.flag_elements, &IsDirty<FlagElement>);
  if (!flags.empty()) {
    VLOG_INFO << "Got " << flags.size() << " not synchronized flag elements!";
  }
  // For a flag, synchronizing means asking again, hence set is false and the answer is stored as a
  // read.
  SendEach(c, lock, flags, number, false, false, goes_on, "Synchronizing flag element failed!", read);
  if (!PassGoesOn()) return;

  // Tested after all other commands, so it sees the marks made in this pass as well as changes by
  // setters meanwhile. This is the one step that sends with force. The result is stored as a read,
  // so the application's wish is kept even if it changed while the command was out.
  if (cache.roi.Dirty()) {
    VLOG_INFO << "**** ROI is dirty ****!";
    SendEach(c, lock, std::vector<BoolElement*>{&cache.roi}, number, true, true, goes_on, "Caching ROI failed!",
             read);
  }
}

void CacheContainer::synchronizeCache() {
  {
    std::lock_guard<std::mutex> guard(cache_mutex);
    // A cache may have one synchronizer only; two would send competing commands for the same
    // elements, so a second one ends the process.
    if (cache.is_beeing_synchronized) {
      VLOG_FATAL << "cache.is_beeing_synchronized == false";
      std::abort();
    }
    cache.is_beeing_synchronized = true;
  }
  while (true) {
    // If a stop cuts the sleep below short, runPass is still called once, but SyncPass returns
    // before sending anything, and the loop ends here.
    if (stop_requested.load()) {
      std::lock_guard<std::mutex> guard(cache_mutex);
      cache.is_beeing_synchronized = false;
      VLOG_INFO << "[Synchronizer " << cache.camera_number << "] is shutting down!";
      return;
    }
    SleepOnClock(client->timing_.sync_period, stop_requested);
    runPass();
  }
}

void CacheContainer::runPass() {
  std::unique_lock<std::mutex> lock(cache_mutex);
  SyncPass(lock);
  // Counts finished rounds, including those that returned at once because the camera was offline
  // or updating, so a higher number does not prove that anything was sent.
  passes_.fetch_add(1);
}

}  // namespace camclient
