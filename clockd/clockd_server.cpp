#include "clockd/clockd_server.h"

#include <zmq.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <string_view>

#include "clockd.pb.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"

namespace {

constexpr int kIdleWaitMs = 50;
// A date command that hangs must not keep the service from its next request for ever.
constexpr std::chrono::milliseconds kDateTimeout{10000};

// Sleeps the whole time even when a signal cuts the sleep short.
void sleep_ms(long ms) {
  timespec rest{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

// Three groups of decimal digits joined by the separator.
bool three_number_groups(std::string_view piece, char separator) {
  int groups = 1;
  bool digits = false;
  for (char c : piece) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == separator && digits) {
      ++groups;
      digits = false;
    } else {
      return false;
    }
  }
  return groups == 3 && digits;
}

std::string local_time_text(std::time_t t, const char* format) {
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  const size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

}  // namespace

ClockdServer::ClockdServer(int publish_port, int subscribe_port, Wait wait)
    : publish_address("tcp://127.0.0.1:" + std::to_string(publish_port)),
      subscribe_address("tcp://127.0.0.1:" + std::to_string(subscribe_port)),
      wait_(wait) {
  context = zmq_ctx_new();
  if (context != nullptr) {
    publisher = zmq_socket(context, ZMQ_PUB);
    receiver = zmq_socket(context, ZMQ_PULL);
  }
  if (publisher == nullptr || receiver == nullptr) {
    bind_error_ = std::string("cannot create the ZeroMQ sockets: ") + zmq_strerror(zmq_errno());
    return;
  }
  // Before the binds: the limits hold for every connection the sockets accept.
  zmq_setsockopt(receiver, ZMQ_MAXMSGSIZE, &kSetTimeLimit, sizeof kSetTimeLimit);
  zmq_setsockopt(publisher, ZMQ_MAXMSGSIZE, &kSubscriberLimit, sizeof kSubscriberLimit);
  if (zmq_bind(publisher, publish_address.c_str()) != 0) {
    bind_error_ = "cannot bind " + publish_address + ": " + zmq_strerror(zmq_errno());
  } else if (zmq_bind(receiver, subscribe_address.c_str()) != 0) {
    bind_error_ = "cannot bind " + subscribe_address + ": " + zmq_strerror(zmq_errno());
  }
}

ClockdServer::~ClockdServer() {
  if (publisher != nullptr) {
    zmq_close(publisher);
    publisher = nullptr;
  }
  if (receiver != nullptr) {
    zmq_close(receiver);
    receiver = nullptr;
  }
  if (context != nullptr) {
    zmq_ctx_term(context);
    context = nullptr;
  }
}

void ClockdServer::Run() {
  char buffer[kReceiveBuffer];
  while (running.load()) {
    if (wait_ == Wait::poll) {
      zmq_pollitem_t item{receiver, 0, ZMQ_POLLIN, 0};
      const int ready = zmq_poll(&item, 1, kIdleWaitMs);
      if (ready == 0) continue;
      if (ready < 0) {
        // Only an interrupted poll is worth an immediate retry; anything else would spin.
        if (zmq_errno() != EINTR) sleep_ms(kIdleWaitMs);
        continue;
      }
    }
    const int length = zmq_recv(receiver, buffer, sizeof buffer, ZMQ_DONTWAIT);
    if (length > 0) {
      HandleMessage(buffer, static_cast<size_t>(length));
      continue;
    }
    if (wait_ == Wait::sleep) sleep_ms(kIdleWaitMs);
  }
}

bool ClockdServer::HandleMessage(const void* data, size_t size) {
  const auto timestamp = ParseSetTime(data, size);
  if (!timestamp || !SetSystemTime(*timestamp)) return false;
  PublishTimeUpdate();
  return true;
}

bool ClockdServer::SetSystemTime(std::string timestamp) {
  const auto command = DateCommand(timestamp);
  if (!command) return false;
  // Only a change that took effect is announced: date refuses values such as a day 00 or a
  // second 60, and then the clock stands as it was.
  const vemtic::CommandResult result = vemtic::Commands().Run(*command, kDateTimeout);
  if (!result.ok()) {
    VLOG_ERROR << "date refused " << timestamp << ": "
               << (!result.started ? "could not be started"
                                   : (result.timed_out ? "timed out" : "exit code " + std::to_string(result.exit_code)))
               << (result.output.empty() ? "" : " - ") << result.output;
    return false;
  }
  return true;
}

bool ClockdServer::PublishTimeUpdate() {
  TimeUpdate update;
  update.set_time_changed(true);
  update.set_timestamp(current_timestamp());
  std::string bytes(update.ByteSizeLong(), '\0');
  update.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
  return zmq_send(publisher, bytes.data(), bytes.size(), 0) > 0;
}

std::optional<std::string> ParseSetTime(const void* data, size_t size) {
  // zmq_recv reports the full length of a message it had to cut to the buffer.
  if (size > ClockdServer::kReceiveBuffer) return std::nullopt;
  SetTime message;
  if (!message.ParseFromArray(data, static_cast<int>(size))) return std::nullopt;
  return message.timestamp();
}

std::optional<std::vector<std::string>> DateCommand(const std::string& timestamp) {
  const size_t t = timestamp.find('T');
  if (t == std::string::npos) return std::nullopt;
  const std::string_view date(timestamp.data(), t);
  std::string_view rest(timestamp);
  rest.remove_prefix(t + 1);
  // Pieces after a second "T" do not count.
  const std::string_view time = rest.substr(0, rest.find('T'));
  if (date.empty() && time.empty()) return std::nullopt;
  if (!date.empty() && !three_number_groups(date, '-')) return std::nullopt;
  if (!time.empty() && !three_number_groups(time, ':')) return std::nullopt;
  std::string when;
  if (date.empty()) {
    when = std::string(time);
  } else {
    // date would take a date alone as its midnight: the time of day stays as it is.
    when = std::string(date) + " " +
           (time.empty() ? local_time_text(vemtic::CalendarSeconds(), "%T") : std::string(time));
  }
  return std::vector<std::string>{"date", "-s", when};
}

std::string current_timestamp() { return local_time_text(vemtic::CalendarSeconds(), "%FT%T"); }
