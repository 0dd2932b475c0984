// The TCP link against a master peer of ours on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/error.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app_network/message_service.h"
#include "display_std_lib/logging.h"

namespace {

using namespace std::chrono_literals;
using VemticApp::Network::MessageService;
using vemtic::log::Severity;

// A listening socket on 127.0.0.1 with a free port.
struct Listener {
  explicit Listener(int backlog = 4) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd, backlog), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd); }
  int Accept() {
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const int peer = ::accept(fd, nullptr, nullptr);
    if (peer >= 0) ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return peer;
  }
  asio::ip::tcp::endpoint Endpoint() const { return {asio::ip::make_address("127.0.0.1"), port}; }
  int fd;
  uint16_t port;
};

// What the link reported, with waits bounded in time.
struct Reports {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> received;
  std::vector<const uint8_t*> buffers;
  std::vector<std::error_code> errors;
  std::vector<std::error_code> connects;
  std::vector<int> order;

  void Attach(MessageService& link) {
    link.AddReceiveCallback([this](uint8_t* d, uint32_t n) {
      std::lock_guard<std::mutex> g(lock);
      received.emplace_back(reinterpret_cast<char*>(d), n);
      buffers.push_back(d);
      order.push_back(1);
      changed.notify_all();
      return 0u;
    });
    link.AddReceiveCallback([this](uint8_t* d, uint32_t) {
      std::lock_guard<std::mutex> g(lock);
      buffers.push_back(d);
      order.push_back(2);
      changed.notify_all();
      return 0u;
    });
    link.AddErrorCallback([this](const std::error_code& e) {
      std::lock_guard<std::mutex> g(lock);
      errors.push_back(e);
      changed.notify_all();
      return 0u;
    });
  }
  VemticApp::Network::ConnectCallback OnConnect() {
    return [this](const std::error_code& e) {
      std::lock_guard<std::mutex> g(lock);
      connects.push_back(e);
      changed.notify_all();
    };
  }
  template <typename Pred>
  bool WaitFor(Pred pred, std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, limit, pred);
  }
};

std::string ReadExactly(int fd, std::size_t size) {
  std::string out;
  char buffer[65536];
  while (out.size() < size) {
    const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, size - out.size()), 0);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// A connected link: the master's end of the connection, or -1.
int Connected(MessageService& link, Listener& master, Reports& reports) {
  reports.Attach(link);
  link.ConnectToServer(master.Endpoint(), reports.OnConnect());
  const int peer = master.Accept();
  if (peer < 0 || !reports.WaitFor([&] { return reports.connects.size() == 1; })) return -1;
  return peer;
}

// After a failure: the second connect works and carries a send.
void ReconnectAndSendAgain(MessageService& link, Listener& master, Reports& reports) {
  link.ConnectToServer(master.Endpoint(), reports.OnConnect());
  const int peer = master.Accept();
  ASSERT_TRUE(reports.WaitFor([&] { return reports.connects.size() == 2; }));
  link.SendData("again");
  EXPECT_EQ(ReadExactly(peer, 5), "again");
  ::close(peer);
}

TEST(MessageService, ReceivesSendsEveryByteAndReportsTheMastersClose) {
  Listener master;
  Reports reports;
  auto link = std::make_unique<MessageService>(5000ms);
  reports.Attach(*link);
  link->SendData("before any connect");  // nothing, no report
  link->ConnectToServer(master.Endpoint(), reports.OnConnect());
  const int peer = master.Accept();
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(reports.WaitFor([&] { return reports.connects.size() == 1; }));
  EXPECT_FALSE(reports.connects[0]);

  ASSERT_EQ(::send(peer, "login: ", 7, 0), 7);
  // Both receive callbacks have run for the block (the second after the first).
  ASSERT_TRUE(reports.WaitFor([&] { return reports.order.size() == 2; }));
  {
    std::lock_guard<std::mutex> g(reports.lock);
    ASSERT_EQ(reports.received.size(), 1u);
    EXPECT_EQ(reports.received[0], "login: ");
    EXPECT_EQ(reports.order, (std::vector<int>{1, 2}));
    EXPECT_EQ(reports.buffers[0], reports.buffers[1]);
  }

  // Far more than the socket buffers hold: the peer reads only after a while.
  std::string big(8 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  auto reader = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(100ms);
    return ReadExactly(peer, big.size() + 5);
  });
  link->SendData("");
  link->SendData(big);
  link->SendData("tail!");
  EXPECT_TRUE(reader.get() == big + "tail!");

  // A second block after the first: one read pending again.
  ASSERT_EQ(::send(peer, "x", 1, 0), 1);
  ASSERT_TRUE(reports.WaitFor([&] { return reports.received.size() == 2; }));

  ::close(peer);
  ASSERT_TRUE(reports.WaitFor([&] { return reports.errors.size() == 1; }));
  EXPECT_EQ(reports.errors[0], asio::error::eof);
  std::this_thread::sleep_for(50ms);
  link.reset();
  EXPECT_EQ(reports.errors.size(), 1u);
  EXPECT_EQ(reports.received.size(), 2u);
}

TEST(MessageService, RefusedThenReconnectLogsTheShutdownOfTheUnconnectedSocket) {
  uint16_t closed_port;
  {
    Listener gone;
    closed_port = gone.port;
  }
  Reports reports;
  MessageService link(5000ms);
  reports.Attach(link);
  link.ConnectToServer({asio::ip::make_address("127.0.0.1"), closed_port}, reports.OnConnect());
  ASSERT_TRUE(reports.WaitFor([&] { return reports.connects.size() == 1; }));
  EXPECT_EQ(reports.connects[0], std::error_code(ECONNREFUSED, asio::error::get_system_category()));

  Listener master;
  vemtic::log::Capture log;
  link.ConnectToServer(master.Endpoint(), reports.OnConnect());
  ASSERT_TRUE(reports.WaitFor([&] { return reports.connects.size() == 2; }));
  EXPECT_FALSE(reports.connects[1]);
  EXPECT_EQ(log.Count(Severity::error, "ConnectToServer: shutdown: "), 1u);
  EXPECT_TRUE(reports.errors.empty());
  const int peer = master.Accept();
  ::close(peer);
}

TEST(MessageService, ReconnectWhileConnectedEndsTheOldReadOnce) {
  Listener master;
  Reports reports;
  MessageService link(5000ms);
  reports.Attach(link);
  link.ConnectToServer(master.Endpoint(), reports.OnConnect());
  const int first = master.Accept();
  ASSERT_TRUE(reports.WaitFor([&] { return reports.connects.size() == 1; }));
  link.ConnectToServer(master.Endpoint(), reports.OnConnect());
  const int second = master.Accept();
  ASSERT_TRUE(reports.WaitFor([&] { return reports.connects.size() == 2 && reports.errors.size() == 1; }));
  EXPECT_TRUE(reports.errors[0] == asio::error::operation_aborted || reports.errors[0] == asio::error::eof)
      << reports.errors[0];
  // The new connection carries data both ways.
  ASSERT_EQ(::send(second, "ok", 2, 0), 2);
  ASSERT_TRUE(reports.WaitFor([&] { return !reports.received.empty(); }));
  link.SendData("back");
  EXPECT_EQ(ReadExactly(second, 4), "back");
  ::close(first);
  ::close(second);
}

TEST(MessageService, AFailedSendSilencesTheLinkUntilTheNextConnect) {
  Listener master;
  Reports reports;
  MessageService link(5000ms);
  reports.Attach(link);
  link.ConnectToServer(master.Endpoint(), reports.OnConnect());
  const int peer = master.Accept();
  ASSERT_TRUE(reports.WaitFor([&] { return reports.connects.size() == 1; }));
  linger hard{1, 0};  // the peer resets the connection
  ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(peer);
  ASSERT_TRUE(reports.WaitFor([&] { return !reports.errors.empty(); }));  // the read sees the reset
  vemtic::log::Capture log;
  for (int i = 0; i < 3; ++i) link.SendData("data");
  EXPECT_EQ(log.Count(Severity::error, "Send: "), 1u);

  ReconnectAndSendAgain(link, master, reports);
}

TEST(MessageService, AConnectThatHangsEndsAfterTheConnectionTimeout) {
  Listener master(0);
  // Fill the accept queue: further handshakes are not answered.
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(master.port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(fd);
  }
  std::this_thread::sleep_for(50ms);
  Reports reports;
  MessageService link(200ms);
  reports.Attach(link);
  const auto start = std::chrono::steady_clock::now();
  link.ConnectToServer(master.Endpoint(), reports.OnConnect());
  ASSERT_TRUE(reports.WaitFor([&] { return reports.connects.size() == 1; }));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(reports.connects[0], asio::error::timed_out);
  EXPECT_GE(took, 150ms);
  EXPECT_LT(took, 10s);  // the 200 ms time-out, not the system's connect time-out
  for (int fd : fillers) ::close(fd);
}

// A master that stops reading: the socket fills, the send waits no longer than the send
// time-out, the connection is given up (shut down, one report of connection_aborted and nothing
// more from its read), later sends return at once, and a new connect works again.
TEST(MessageService, AMasterThatStopsReadingBreaksTheLinkAfterTheSendTimeOut) {
  Listener master;
  Reports reports;
  MessageService link(5000ms, 100ms);
  const int peer = Connected(link, master, reports);
  ASSERT_GE(peer, 0);
  const std::string block(1 << 20, 'q');
  std::atomic<int> sends{0};
  vemtic::log::Capture log;
  std::thread terminal([&] {
    // Far more than any socket buffers hold; the peer reads nothing.
    for (int i = 0; i < 256 && reports.WaitFor([&] { return reports.errors.empty(); }, 0ms); ++i) {
      link.SendData(block);
      ++sends;
    }
  });
  const bool reported = reports.WaitFor([&] { return !reports.errors.empty(); }, 20s);
  if (!reported) {
    linger hard{1, 0};  // a reset frees the send that never ended
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(peer);
  }
  terminal.join();
  ASSERT_TRUE(reported);
  EXPECT_EQ(reports.errors[0], std::error_code(ECONNABORTED, asio::error::get_system_category()));
  EXPECT_EQ(log.Count(Severity::error, "Send: the master took no data for 100 ms"), 1u);
  // The peer sees the end of the connection once it reads again.
  std::string drained;
  char buffer[65536];
  for (ssize_t n; (n = ::recv(peer, buffer, sizeof buffer, 0)) > 0;) drained.append(buffer, static_cast<size_t>(n));
  EXPECT_LT(drained.size(), static_cast<size_t>(sends.load() + 1) * block.size());
  ::close(peer);
  std::this_thread::sleep_for(50ms);
  link.SendData("dropped");
  {
    std::lock_guard<std::mutex> g(reports.lock);
    EXPECT_EQ(reports.errors.size(), 1u);
    EXPECT_TRUE(reports.received.empty());
  }
  ReconnectAndSendAgain(link, master, reports);
}

// The end of the program: a send that waits for a master that reads nothing (with a send
// time-out far beyond any test) wakes at the close, the sender can be joined, and the link
// reports nothing and connects no more.
TEST(MessageService, CloseWakesAWaitingSendAndEndsTheLinkSilently) {
  Listener master;
  Reports reports;
  MessageService link(5000ms, 600000ms);
  const int peer = Connected(link, master, reports);
  ASSERT_GE(peer, 0);
  const std::string block(1 << 20, 'q');
  vemtic::log::Capture log;
  std::thread terminal([&] {
    // Far more than any socket buffers hold: the sender ends up waiting for room.
    for (int i = 0; i < 256; ++i) link.SendData(block);
  });
  // The first bytes came: the sender is in its sends.
  char first;
  ASSERT_EQ(::recv(peer, &first, 1, MSG_PEEK), 1);
  link.Close();
  terminal.join();
  link.ConnectToServer(master.Endpoint(), reports.OnConnect());
  link.SendData("dropped");
  // The peer sees the end of the connection once it has read what came.
  char buffer[65536];
  while (::recv(peer, buffer, sizeof buffer, 0) > 0) {
  }
  ::close(peer);
  std::this_thread::sleep_for(50ms);
  std::lock_guard<std::mutex> g(reports.lock);
  EXPECT_TRUE(reports.errors.empty());
  EXPECT_EQ(reports.connects.size(), 1u);
  EXPECT_EQ(log.Count(Severity::error, "Send"), 0u);
}

TEST(MessageService, DestroyingCallsNoCallback) {
  { MessageService never(5000ms); }
  Listener master;
  Reports reports;
  int peer = -1;
  {
    MessageService link(5000ms);
    reports.Attach(link);
    link.ConnectToServer(master.Endpoint(), reports.OnConnect());
    peer = master.Accept();
    ASSERT_TRUE(reports.WaitFor([&] { return reports.connects.size() == 1; }));
  }
  // The peer sees the close; the link's pending read never reported it.
  char byte;
  EXPECT_EQ(::recv(peer, &byte, 1, 0), 0);
  ::close(peer);
  std::lock_guard<std::mutex> g(reports.lock);
  EXPECT_TRUE(reports.errors.empty());
  EXPECT_EQ(reports.connects.size(), 1u);
}

}  // namespace
