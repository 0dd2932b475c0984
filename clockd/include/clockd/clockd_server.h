#pragma once
// The clock service: takes SetTime requests on a ZeroMQ PULL socket, sets the system clock
// with the date command and announces every change as TimeUpdate on a PUB socket. Both
// sockets are bound on the loopback interface only.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

class ClockdServer {
 public:
  // How the receive loop waits when nothing is queued. Both wake at least every 50 ms, so a
  // stop request is seen within one pass; `poll` hands a message over as soon as it arrives,
  // `sleep` (receive without blocking, then sleep 50 ms) only at the next wake-up.
  enum class Wait { poll, sleep };

  // Largest SetTime that is handled; a longer message is dropped whole.
  static constexpr std::size_t kReceiveBuffer = 1000;
  // The largest message ZeroMQ takes in on each socket (ZMQ_MAXMSGSIZE); a peer that sends a
  // longer one is disconnected as soon as the frame's header announces it, before its bytes are
  // read. SetTime: the main program's longest is 57 bytes ("%i-%i-%iT" of three ints, 36
  // characters, and "legacy_vemtic_app"), so the receive buffer itself is the limit, 17 times
  // that. The publisher only hears the subscribers' commands and subscriptions: a READY with
  // the socket type and at most a 255-byte identity (about 300 bytes), and the empty prefix
  // every TimeUpdate matches (1 byte, no topic frame exists).
  static constexpr int64_t kSetTimeLimit = kReceiveBuffer;
  static constexpr int64_t kSubscriberLimit = 1024;

  ClockdServer(int publish_port, int subscribe_port, Wait wait = Wait::poll);
  ~ClockdServer();
  ClockdServer(const ClockdServer&) = delete;
  ClockdServer& operator=(const ClockdServer&) = delete;

  // Both sockets are bound; otherwise BindError says which address failed and why.
  bool Bound() const { return bind_error_.empty(); }
  const std::string& BindError() const { return bind_error_; }

  void Start() { running.store(true); }
  void Stop() { running.store(false); }
  // The receive loop, the body of the server thread; returns once Stop was called.
  void Run();

  // Tests the timestamp and sets the clock: true only when the date command took it. A
  // rejected timestamp runs no command; a value that date refuses is logged.
  static bool SetSystemTime(std::string timestamp);
  // Sends one TimeUpdate with the clock as it is now; true when the send took the bytes.
  bool PublishTimeUpdate();
  // One received message: a well-formed SetTime of at most kReceiveBuffer bytes whose
  // timestamp passes the test sets the clock; the change is announced when date took it.
  // False when it was dropped or refused.
  bool HandleMessage(const void* data, std::size_t size);

 private:
  std::string publish_address;
  std::string subscribe_address;
  std::atomic<bool> running{false};
  void* context = nullptr;
  void* publisher = nullptr;
  void* receiver = nullptr;
  Wait wait_;
  std::string bind_error_;
};

// The timestamp of a SetTime message, or nothing when the bytes are no well-formed SetTime
// or exceed the receive buffer.
std::optional<std::string> ParseSetTime(const void* data, std::size_t size);

// The date command that sets the clock to the timestamp ("<date>T<time>", either piece may
// be empty but not both), or nothing when it is rejected. The date and the time go to date
// as one argument. A date alone keeps the current time of day.
std::optional<std::vector<std::string>> DateCommand(const std::string& timestamp);

// The local time now as "%FT%T" (2020-03-11T23:20:51).
std::string current_timestamp();
