/*
 * Plays the configuration side of a network camera over TCP, with faults that can be switched on
 * per command. One server thread runs Loop, which polls the listener, the connections and a wake
 * pipe; Serve cuts the received bytes into frames, and Handle records each frame, works out the
 * reply and sends it. Public methods either use shared state under mu or call Run, which has a
 * task executed on the server thread, the owner of the served sockets. A firmware transfer passes
 * through Update as TU, then TB blocks, then TE.
 */
#include "fake_camera/fake_camera.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <thread>

namespace fakecam {
namespace {

// A frame is ESC, two letters for the operation, a body and CR. In a set the first TAB ends the
// name, so a value may hold further TABs, as HEATING_TEMP's does.
constexpr char kEsc = '\x1B';
constexpr char kCr = '\r';
constexpr char kTab = '\t';

// Makes the listed control characters readable for the OnFrame callback; other bytes pass
// unchanged, so the payload of a firmware block stays binary.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\x07': out += "\\x07"; break;
      case '\x1B': out += "\\x1B"; break;
      default: out += c;
    }
  }
  return out;
}

std::map<std::string, std::string> DefaultSettings(const std::string& address, uint16_t port) {
  return {
      {"CAMERA_STREAMING", "1"}, {"PICTURE_MIRROR", "0"}, {"PICTURE_FLIP", "0"}, {"LIVE_INDICATOR", "0"},
      {"HEATING", "0"}, {"QTP_STATUS", "0"}, {"PICTURE_ROI_ENABLE", "0"}, {"CONTRAST_AUTOMATIC", "1"},
      {"BRIGHTNESS_AUTOMATIC", "1"}, {"WHITE_BALANCE_AUTOMATIC", "1"}, {"PICTURE_SIZE_X", "1280"},
      {"PICTURE_SIZE_Y", "960"}, {"JPEG_QUALITY", "80"}, {"CONTRAST", "50"}, {"BRIGHTNESS", "50"},
      {"WHITE_BALANCE", "50"}, {"SATURATION", "50"}, {"BITRATE", "60"}, {"STREAMING_PORT", "53260"},
      {"CONFIG_PORT", std::to_string(port)}, {"FRAME_RATE_DIVISOR", "1"}, {"PICTURE_ROI_SIZE_X", "640"},
      {"PICTURE_ROI_SIZE_Y", "480"}, {"PICTURE_ROI_SCALE_X", "100"}, {"PICTURE_ROI_SCALE_Y", "100"},
      {"PICTURE_ROI_START_POS_X", "0"}, {"PICTURE_ROI_START_POS_Y", "0"}, {"MAC_ADDRESS", "00:1a:2b:3c:4d:5e"},
      {"CAMERA_IP", AddressAsDecimal(address)}, {"TEMPERATURE", "41"}, {"SUPPLY_VOLTAGE", "12.1"},
      {"HEATING_CURRENT", "0.0"}, {"SERIAL_NUMBER", "30471108"}, {"ARTICLE_CODE", "5410.301"},
      {"RAV_IDENT_NUMBER", "RAV-3-0042"}, {"BOOTLOADER_VERSION", "V1.2"}, {"INNER_CORE_VERSION", "V1.4"},
      {"OUTER_CORE_VERSION", "V1.10"}, {"APPLICATION_VERSION", "V2.3"}, {"FPGA_VERSION", "V1.1"},
      {"ACT_JPEG_CTRL", "0"}, {"SELECT_IMAGE_FORMAT", "0"}, {"HEATING_TEMP", "10\t30"},
      {"CAMERA_SINGLE_SHOT", "0"}, {"FPGA_RESET", "0"},
  };
}

// Returns the listening descriptor, owned by the caller, or -1. *bound is written on success only.
int Listen(const std::string& address, uint16_t port, uint16_t* bound) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  // Lets the address and port be bound again while old connections on them linger in TIME_WAIT,
  // which Return and a move back to an earlier port depend on.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  // With port 0 the system picks the port, so the real number has to be read back.
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *bound = ntohs(addr.sin_port);
  return fd;
}


// A connection from `from` (one of the loopback addresses) to 127.0.0.1:port; -1 on failure.
int ConnectFrom(const std::string& from, uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding fixes the source address the display sees, and port 0 leaves the local port to the
  // system. Without it the system would choose the source address itself.
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// The camera's image escape undone: 0x10 and a byte stand for that byte - 0x40. False when a
// byte outside 0x20 .. 0xFF stands unescaped or an escape is cut off.
bool Unescape(const std::string& payload, std::string& image) {
  // Works on one byte or one escape pair at a time: 0x10 0x4D gives 0x4D - 0x40 = 0x0D. CR has to
  // travel like this because Serve ends a frame at the first CR. On failure the bytes decoded so
  // far stay in image.
  for (std::size_t i = 0; i < payload.size(); ++i) {
    const auto byte = static_cast<unsigned char>(payload[i]);
    if (byte == 0x10) {
      if (i + 1 == payload.size()) return false;
      const auto next = static_cast<unsigned char>(payload[++i]);
      if (next < 0x40 || next > 0x5F) return false;
      image.push_back(static_cast<char>(next - 0x40));
    } else if (byte < 0x20) {
      return false;
    } else {
      image.push_back(static_cast<char>(byte));
    }
  }
  return true;
}

}  // namespace

void SendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // peer into an error return; otherwise SIGPIPE would end the process by default.
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string AddressAsDecimal(const std::string& dotted) {
  in_addr a{};
  if (inet_pton(AF_INET, dotted.c_str(), &a) != 1) return "0";
  return std::to_string(static_cast<unsigned long>(ntohl(a.s_addr)));
}

struct FakeCamera::Impl {
  struct Connection {
    int fd;
    // Bytes received but not yet ended by a CR.
    std::string pending;
    // Counts towards close_after; CloseAfter sets it back to 0.
    int exchanges = 0;
  };

  // Once the server thread runs, address, port, listen_fd and connections are used without mu, so
  // other threads must reach them through Run.
  std::string address;
  uint16_t port = 0;
  int listen_fd = -1;
  // Pipe that ends the poll in Loop early: [0] is polled, [1] is written by Run, CallBack and the
  // destructor.
  int wake[2] = {-1, -1};
  std::vector<Connection> connections;

  mutable std::mutex mu;  // everything below, and the settings above
  // Shared by Run and all the Wait methods, whose conditions differ, so it has to be signalled
  // with notify_all.
  mutable std::condition_variable changed;
  std::map<std::string, std::string> values;
  // Keyed by setting name, update operation or "*"; the number is the delay in milliseconds for
  // late_reply.
  std::map<std::string, std::pair<Fault, int>> faults;
  std::map<std::string, std::string> raw_replies;
  int close_after = 0;
  int connects = 0;
  // Counts every frame received, malformed ones too, unlike the counter in Connection, which skips
  // malformed frames and those that drop the link.
  int exchanges = 0;
  std::vector<std::string> frames;
  std::function<void(const std::string&)> on_frame;
  std::deque<std::function<void()>> tasks;
  bool stop = false;
  std::thread thread;

  // Firmware update.
  int block_size = 1024;
  uint16_t callback_port = 53252;
  UpdateFault update_fault = UpdateFault::none;
  int fault_block = 0;
  int fault_delay_ms = 0;
  bool check_crc = false;
  int32_t expected_crc = 0;
  std::map<std::string, std::string> installed{{"CAM_FPGA", "factory fpga image"},
                                               {"CAM_OUT", "factory outer core image"}};
  std::string update_kind;
  // The unescaped image of the running transfer; it reaches installed only through a TE that
  // checks out.
  std::string staged;
  bool staged_ok = false;
  int blocks = 0;
  int completed = 0;
  int callbacks = 0;
  std::vector<std::pair<int, std::string>> called_back;  // connections for the loop, first words
  std::thread callback_thread;

  // After an outer-core request: connect back to the display (from the camera's own address,
  // or from a foreign one) until the display listens, then hand the connection to the loop.
  void CallBack(const std::string& from, const std::string& reply) {
    // Assigning to a std::thread that is still joinable ends the process, so an earlier callback
    // is awaited first. That thread takes mu, so CallBack must be called without holding it.
    if (callback_thread.joinable()) callback_thread.join();
    callback_thread = std::thread([this, from, reply] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < deadline) {
        uint16_t to;
        {
          std::lock_guard<std::mutex> lock(mu);
          if (stop) return;
          // Read again on each attempt, so SetCallbackPort still takes effect while the retries
          // run.
          to = callback_port;
        }
        const int fd = ConnectFrom(from, to);
        if (fd >= 0) {
          std::lock_guard<std::mutex> lock(mu);
          // The descriptor is queued rather than added to connections, which belongs to the server
          // thread. Loop takes it over, or the destructor closes it if Loop never got to it.
          called_back.emplace_back(fd, reply);
          ++callbacks;
          changed.notify_all();
          char b = 1;
          (void)!write(wake[1], &b, 1);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }

  // One update frame (TU, TB, TE) with the lock held: the reply, and whether the connection
  // stays. callback: an outer-core request, answered on a new connection.
  bool Update(const std::string& op, const std::string& body, std::string& reply, int& delay_ms, bool& callback) {
    const std::string esc(1, kEsc);
    if (op == "TU") {
      // A TU starts afresh: whatever an unfinished transfer had staged is discarded.
      update_kind = body;
      staged.clear();
      staged_ok = true;
      blocks = 0;
      // With a block size of 1024 the answer is ESC, "tu1024", CR.
      reply = esc + "tu" + (update_fault == UpdateFault::no_digits ? std::string("ok") : std::to_string(block_size)) + kCr;
      if (body == "CAM_OUT") {
        callback = true;
        return false;  // the camera drops the link and calls back
      }
      return true;
    }
    if (op == "TB") {
      ++blocks;
      const std::size_t tab = body.find(kTab);
      const std::string payload = tab == std::string::npos ? "" : body.substr(tab + 1);
      // The length counts the payload as sent, before unescaping: a body of "3", TAB and the bytes
      // 'A' 0x10 0x4D passes with length 3 and adds two bytes to staged.
      const long length = std::strtol(body.substr(0, tab).c_str(), nullptr, 10);
      if (tab == std::string::npos || length != static_cast<long>(payload.size()) || !Unescape(payload, staged)) {
        // A bad block is still acknowledged with its number; the failure shows at TE, which then
        // gets no answer.
        staged_ok = false;
      }
      reply = esc + "tb" + kTab + std::to_string(blocks) + kCr;
      // blocks is at least 1 here, so a fault_block of 0 never matches.
      if (blocks == fault_block) {
        // A block fault strikes one transfer: the next one goes through.
        const UpdateFault strike = update_fault;
        if (strike == UpdateFault::close_at_block || strike == UpdateFault::silent_at_block ||
            strike == UpdateFault::late_at_block) {
          update_fault = UpdateFault::none;
        }
        switch (strike) {
          case UpdateFault::close_at_block: return false;
          case UpdateFault::silent_at_block: reply.clear(); break;
          case UpdateFault::late_at_block: delay_ms = fault_delay_ms; break;
          default: break;
        }
      }
      return true;
    }
    if (op == "TE") {
      long long values[3] = {0, 0, 0};
      const char* p = body.c_str();
      // Reads up to three TAB-separated numbers, and missing ones become 0: "-7", TAB, "4", TAB,
      // "4096" gives -7, 4 and 4096. The first is the CRC and the third the image size; the second
      // is not checked.
      for (long long& v : values) {
        char* end = nullptr;
        v = std::strtoll(p, &end, 10);
        p = *end == kTab ? end + 1 : end;
      }
      // The comparison is signed, so an expected CRC of -1 matches "-1" but not "4294967295".
      const bool crc_ok = !check_crc || values[0] == expected_crc;
      // installed.count limits a transfer to the kinds present from the start, since nothing else
      // adds a key to installed.
      if (staged_ok && blocks > 0 && crc_ok && values[2] == static_cast<long long>(staged.size()) &&
          update_fault != UpdateFault::bad_te && installed.count(update_kind)) {
        // Only a checked transfer replaces the image that runs.
        installed[update_kind] = staged;
        ++completed;
        reply = esc + "te" + kTab + "ok" + kCr;
      } else {
        reply.clear();
      }
      // A second TE without a new TU therefore fails, even after a success.
      staged_ok = false;
      return true;
    }
    return true;
  }

  // Runs a task on the server thread and waits for it.
  void Run(std::function<void()> task) {
    // The task is queued under mu, and the wait releases mu so that Loop can fetch it. Calling Run
    // from the server thread would wait for itself forever.
    std::unique_lock<std::mutex> lock(mu);
    bool done = false;
    tasks.push_back([&] {
      // Runs without mu held, so a task may lock it, as CloseAfter's does. The captures by
      // reference hold because Run does not return before done is set.
      task();
      std::lock_guard<std::mutex> l(mu);
      done = true;
      changed.notify_all();
    });
    char b = 1;
    (void)!write(wake[1], &b, 1);
    changed.wait(lock, [&] { return done; });
  }

  // Later entries move down by one, so an index or reference into connections must not be kept
  // across this call.
  void CloseConnection(std::size_t i) {
    close(connections[i].fd);
    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // An entry for the name itself wins over "*", even when it is Fault::none, so one command can be
  // exempted from a general fault.
  std::pair<Fault, int> FaultOf(const std::string& name) {
    auto it = faults.find(name);
    if (it == faults.end()) it = faults.find("*");
    return it == faults.end() ? std::make_pair(Fault::none, 0) : it->second;
  }

  static std::string NameOf(const std::string& op, const std::string& body) {
    if (op != "MS") return body;
    return body.substr(0, body.find(kTab));
  }

  // Answers one frame; false when the connection is to be closed.
  bool Handle(Connection& c, const std::string& frame) {
    // c refers into connections, so nothing below may add or remove entries there. The first block
    // decides everything under mu; sleeping, moving and sending come after the lock is released.
    std::string reply;
    std::pair<Fault, int> fault{Fault::none, 0};
    std::string move_address;
    int move_port = -1;
    std::string callback_from;
    std::string callback_reply;
    bool dropped = false;
    {
      std::lock_guard<std::mutex> lock(mu);
      // Recorded before any answer goes out, so a client that has its reply can count on finding
      // the frame in Frames().
      frames.push_back(frame);
      ++exchanges;
      changed.notify_all();
      // The callback runs on the server thread with mu held: if it called a method that locks mu
      // or uses Run, it would block for good.
      if (on_frame) on_frame(Escaped(frame));
      // Four bytes are the minimum: ESC, two letters and CR. Anything else is logged and counted
      // but gets no answer, and the connection stays open.
      if (frame.size() < 4 || frame[0] != kEsc || frame.back() != kCr) return true;
      const std::string op = frame.substr(1, 2);
      const std::string body = frame.substr(3, frame.size() - 4);
      if (op == "MS") {
        std::size_t tab = body.find(kTab);
        std::string name = body.substr(0, tab);
        std::string value = tab == std::string::npos ? "" : body.substr(tab + 1);
        fault = FaultOf(name);
        // Stored whatever the fault, so a set that is answered wrongly or not at all still shows
        // in Value().
        values[name] = value;
        reply = std::string(1, kEsc) + "ms" + name;
        if (name == "ACT_JPEG_CTRL") reply += kTab + value;
        reply += kCr;
        if (fault.first == Fault::wrong_echo) reply = std::string(1, kEsc) + "msOTHER_COMMAND" + kCr;
        // A camera told to misbehave on the command does not move either.
        if (name == "CONFIG_PORT" && fault.first == Fault::none) move_port = std::atoi(value.c_str());
        if (name == "CAMERA_IP" && fault.first == Fault::none) {
          // The reverse of AddressAsDecimal: "2130706503" becomes 127.0.0.71.
          unsigned long n = std::strtoul(value.c_str(), nullptr, 10);
          in_addr a{};
          a.s_addr = htonl(static_cast<uint32_t>(n));
          char text[INET_ADDRSTRLEN] = {};
          inet_ntop(AF_INET, &a, text, sizeof text);
          move_address = text;
        }
      } else if (op == "MO") {
        fault = FaultOf(body);
        // The count check keeps operator[] from adding unknown names to values; such a read is
        // answered with an empty value.
        std::string value = values.count(body) ? values[body] : "";
        if (fault.first == Fault::non_number) value = "abc";
        reply = std::string(1, kEsc) + "mo" + body + (fault.first == Fault::no_tab ? "" : "\t") + value + kCr;
        if (fault.first == Fault::oversized) reply = std::string(70000, 'x');
      } else if (op == "TU" || op == "TB" || op == "TE") {
        fault = FaultOf(op);
        int delay_ms = 0;
        bool callback = false;
        const bool keep = Update(op, body, reply, delay_ms, callback);
        if (fault.first == Fault::raw) reply = raw_replies[op];
        // The TU reply is not sent on this connection but becomes the first words of the new one.
        // An empty callback_from means no call back, and an empty callback_reply a connection on
        // which nothing is said.
        if (callback) {
          if (update_fault == UpdateFault::foreign_callback) {
            callback_from = "127.0.0.99";
          } else if (update_fault != UpdateFault::no_callback) {
            callback_from = address;
          }
          callback_reply = update_fault == UpdateFault::mute_callback ? std::string() : reply;
          dropped = true;
        } else if (!keep) {
          dropped = true;
        }
        // A late block reuses the late_reply path below and replaces any fault set for the
        // operation.
        if (delay_ms > 0) fault = {Fault::late_reply, delay_ms};
      } else {
        fault = FaultOf(op);
      }
      if (fault.first == Fault::raw && op != "TU" && op != "TB" && op != "TE") reply = raw_replies[raw_replies.count(op) ? op : NameOf(op, body)];
    }
    if (dropped) {
      // The camera drops the link (an outer-core request calls back on a new one).
      if (!callback_from.empty()) CallBack(callback_from, callback_reply);
      return false;
    }
    ++c.exchanges;
    switch (fault.first) {
      case Fault::no_reply: reply.clear(); break;
      // This sleeps on the server thread, so the other connections and any caller inside Run wait
      // as well; mu is free meanwhile.
      case Fault::late_reply: std::this_thread::sleep_for(std::chrono::milliseconds(fault.second)); break;
      case Fault::two_lines: reply += std::string(1, kEsc) + "moSECOND\t999" + kCr; break;
      case Fault::no_cr: reply.pop_back(); break;
      default: break;
    }
    if (move_port > 0 || !move_address.empty()) {
      // The camera takes its new address or port at once, listening there before it answers (a
      // client that reconnects on the answer finds it); the old connection ends.
      uint16_t bound = 0;
      int fd = Listen(move_address.empty() ? address : move_address, move_port > 0 ? static_cast<uint16_t>(move_port) : port, &bound);
      // The old listener is closed only once the new one stands. If Listen fails, the camera stays
      // where it was and the reply still goes out. After Refuse or Vanish a successful move starts
      // listening again.
      if (fd >= 0) {
        if (listen_fd >= 0) close(listen_fd);
        listen_fd = fd;
        port = bound;
        if (!move_address.empty()) address = move_address;
      }
    }
    if (!reply.empty()) SendAll(c.fd, reply);
    std::lock_guard<std::mutex> lock(mu);
    // Checked after sending, so the last allowed exchange is still answered: with close_after 2
    // the second reply goes out and then the link closes.
    return !(close_after > 0 && c.exchanges >= close_after);
  }

  void Loop() {
    for (;;) {
      // Rebuilt on every pass in a fixed order: wake pipe, listener if there is one, then
      // connections. The index k below relies on it.
      std::vector<pollfd> fds;
      fds.push_back({wake[0], POLLIN, 0});
      if (listen_fd >= 0) fds.push_back({listen_fd, POLLIN, 0});
      for (auto& c : connections) fds.push_back({c.fd, POLLIN, 0});
      poll(fds.data(), fds.size(), 200);
      std::deque<std::function<void()>> run;
      std::vector<std::pair<int, std::string>> arrived;
      {
        // Both queues are swapped out under mu, so that tasks run without it.
        std::lock_guard<std::mutex> lock(mu);
        if (stop) return;
        run.swap(tasks);
        arrived.swap(called_back);
      }
      for (auto& [fd, reply] : arrived) {
        connections.push_back({fd, {}, 0});
        SendAll(fd, reply);
      }
      if (!arrived.empty()) continue;
      if (fds[0].revents & POLLIN) {
        char buf[64];
        (void)!read(wake[0], buf, sizeof buf);
      }
      for (auto& t : run) t();
      if (!run.empty()) continue;  // the sets of descriptors may have changed
      std::size_t k = 1;
      if (listen_fd >= 0) {
        if (fds[k].revents & POLLIN) {
          int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
          if (fd >= 0) {
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            connections.push_back({fd, {}, 0});
            std::lock_guard<std::mutex> lock(mu);
            // Only accepted connections count; those the camera opens itself do not.
            ++connects;
            changed.notify_all();
          }
        }
        ++k;
      }
      // Collected as descriptors, not indexes, because serving one connection may erase entries
      // and shift the rest.
      std::vector<int> ready;
      for (; k < fds.size(); ++k) {
        if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) ready.push_back(fds[k].fd);
      }
      for (int fd : ready) Serve(fd);
    }
  }

  void Serve(int fd) {
    // Looks the descriptor up afresh and does nothing if it is no longer in connections.
    std::size_t i = 0;
    while (i < connections.size() && connections[i].fd != fd) ++i;
    if (i == connections.size()) return;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    // 0 means the peer closed and a negative value is an error; either ends the connection, and an
    // unfinished frame is dropped with it.
    if (n <= 0) {
      CloseConnection(i);
      return;
    }
    connections[i].pending.append(buf, static_cast<std::size_t>(n));
    // One read may bring several frames or part of one: after a whole frame and the start of
    // another, the first is handled and the rest stays in pending until its CR arrives.
    for (;;) {
      std::size_t cr = connections[i].pending.find(kCr);
      if (cr == std::string::npos) return;
      std::string frame = connections[i].pending.substr(0, cr + 1);
      connections[i].pending.erase(0, cr + 1);
      if (!Handle(connections[i], frame)) {
        CloseConnection(i);
        return;
      }
      // A move to another address or port may have come with that frame.
      i = 0;
      while (i < connections.size() && connections[i].fd != fd) ++i;
      if (i == connections.size()) return;
    }
  }
};

// The order matters: Listen fills in the port that DefaultSettings stores as CONFIG_PORT, and the
// thread starts last because Loop uses the listener and the pipe at once.
FakeCamera::FakeCamera(const std::string& address, uint16_t port) : impl_(new Impl), address_(address) {
  impl_->address = address;
  impl_->listen_fd = Listen(address, port, &impl_->port);
  if (impl_->listen_fd < 0) throw std::runtime_error("fake camera cannot listen on " + address);
  impl_->values = DefaultSettings(address, impl_->port);
  // Non-blocking, because Run and CallBack write while holding mu, which Loop needs. A write lost
  // to a full pipe does no harm, as the bytes already in it wake the poll.
  if (pipe2(impl_->wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  impl_->thread = std::thread([this] { impl_->Loop(); });
}

// The server thread is joined first because it may still start a callback thread. That one sees
// stop at its next attempt and may write to the pipe, so the descriptors are closed after both
// have ended.
FakeCamera::~FakeCamera() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->stop = true;
  }
  char b = 1;
  (void)!write(impl_->wake[1], &b, 1);
  impl_->thread.join();
  if (impl_->callback_thread.joinable()) impl_->callback_thread.join();
  for (auto& a : impl_->called_back) close(a.first);
  for (auto& c : impl_->connections) close(c.fd);
  if (impl_->listen_fd >= 0) close(impl_->listen_fd);
  close(impl_->wake[0]);
  close(impl_->wake[1]);
}

uint16_t FakeCamera::port() const {
  uint16_t p = 0;
  // Goes through Run because a CONFIG_PORT set can change the port on the server thread.
  impl_->Run([&] { p = impl_->port; });
  return p;
}

void FakeCamera::SetValue(const std::string& command, const std::string& value) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Changes the stored value only; unlike a set frame, giving CONFIG_PORT or CAMERA_IP here does
  // not move the listener.
  impl_->values[command] = value;
}

std::string FakeCamera::Value(const std::string& command) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->values.find(command);
  return it == impl_->values.end() ? "" : it->second;
}

void FakeCamera::SetFault(const std::string& command, Fault fault, int delay_ms) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->faults[command] = {fault, delay_ms};
}

void FakeCamera::SetRawReply(const std::string& command, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Both maps change under one lock, so no frame meets the fault without its bytes.
  impl_->faults[command] = {Fault::raw, 0};
  impl_->raw_replies[command] = bytes;
}

// Leaves the update fault in place; that is reset with SetUpdateFault(UpdateFault::none).
void FakeCamera::ClearFaults() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->faults.clear();
  impl_->raw_replies.clear();
  impl_->close_after = 0;
}

// Resetting the counters makes n count from now for open connections; later ones start at 0
// anyway.
void FakeCamera::CloseAfter(int n) {
  impl_->Run([&] {
    for (auto& c : impl_->connections) c.exchanges = 0;
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->close_after = n;
  });
}

void FakeCamera::Refuse() {
  impl_->Run([&] {
    // The -1 tells Loop to leave the listener out of the poll and Return that there is one to
    // reopen.
    if (impl_->listen_fd >= 0) close(impl_->listen_fd);
    impl_->listen_fd = -1;
  });
}

void FakeCamera::Vanish() {
  impl_->Run([&] {
    if (impl_->listen_fd >= 0) close(impl_->listen_fd);
    impl_->listen_fd = -1;
    while (!impl_->connections.empty()) impl_->CloseConnection(0);
  });
}

void FakeCamera::Return() {
  impl_->Run([&] {
    // Does nothing while the camera still listens, and uses the address and port of the last move.
    if (impl_->listen_fd < 0) {
      uint16_t bound = 0;
      impl_->listen_fd = Listen(impl_->address, impl_->port, &bound);
    }
  });
}

void FakeCamera::SendUnasked(const std::string& bytes) {
  impl_->Run([&] {
    for (auto& c : impl_->connections) SendAll(c.fd, bytes);
  });
}

bool FakeCamera::ConnectBack(uint16_t port) {
  bool ok = false;
  impl_->Run([&] {
    // Tries once, so the display must already be listening, whereas CallBack keeps trying for up
    // to 30 seconds.
    const int fd = ConnectFrom(impl_->address, port);
    if (fd < 0) return;
    impl_->connections.push_back({fd, {}, 0});
    ok = true;
  });
  return ok;
}

void FakeCamera::UseGeneration2(const std::string& application_version) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->values["PICTURE_SIZE_X"] = "640";
  impl_->values["PICTURE_SIZE_Y"] = "480";
  impl_->values["APPLICATION_VERSION"] = application_version;
}

void FakeCamera::SetBlockSize(int size) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Only the number that TU reports; the length of arriving blocks is not compared with it.
  impl_->block_size = size;
}

void FakeCamera::SetCallbackPort(uint16_t port) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->callback_port = port;
}

// Blocks count from 1. The three block faults clear themselves once they strike, while the others
// last until the next call.
void FakeCamera::SetUpdateFault(UpdateFault fault, int block, int delay_ms) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->update_fault = fault;
  impl_->fault_block = block;
  impl_->fault_delay_ms = delay_ms;
}

void FakeCamera::ExpectCrc(int32_t crc) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->check_crc = true;
  impl_->expected_crc = crc;
}

std::string FakeCamera::InstalledImage(const std::string& kind) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->installed.find(kind);
  return it == impl_->installed.end() ? "" : it->second;
}

int FakeCamera::Blocks() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Keeps its value after TE and returns to 0 with the next TU.
  return impl_->blocks;
}

int FakeCamera::CompletedTransfers() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->completed;
}

bool FakeCamera::WaitCallback(int timeout_ms) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  // The count is never reset, so after a first callback this returns true at once.
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return impl_->callbacks > 0; });
}

int FakeCamera::Connects() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->connects;
}

bool FakeCamera::WaitConnects(int n, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return impl_->connects >= n; });
}

int FakeCamera::Exchanges() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->exchanges;
}

std::vector<std::string> FakeCamera::Frames() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->frames;
}

void FakeCamera::ClearFrames() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // WaitFrames counts from here again, while Exchanges keeps its total.
  impl_->frames.clear();
}

bool FakeCamera::WaitFrames(std::size_t n, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [&] { return impl_->frames.size() >= n; });
}

void FakeCamera::OnFrame(std::function<void(const std::string&)> callback) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->on_frame = std::move(callback);
}

}  // namespace fakecam
