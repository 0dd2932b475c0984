// Loopback delivery of the master's bytes: from the peer's send of a 64-byte block to the link's
// receive callback on its I/O thread, median and 99th percentile of 500 blocks, beside the same
// block received by a plain blocking recv on a second loopback connection (the kernel's part).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app_network/message_service.h"

namespace {

using Clock = std::chrono::steady_clock;
// Both benchmarks send this many blocks one at a time, so the median is sample 250 and the 99th
// percentile sample 495 of the sorted times.
constexpr int kBlocks = 500;

// Takes its own copy of the samples, so sorting leaves the caller's order alone. At least one
// sample is needed, because both indexes read an element even for an empty vector.
void Report(benchmark::State& state, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  // Multiplying before dividing keeps the integer arithmetic exact enough: 500 * 99 / 100 = 495,
  // which leaves four slower samples above the reported one.
  state.counters["p99_us"] = micros[(micros.size() * 99) / 100];
}

// The port stays 0 from the zeroed address, so the kernel picks a free one at bind and getsockname
// reads it back for the caller. The caller owns the returned descriptor and closes it.
int Listen(uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 4);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// Without this, Nagle's algorithm could hold a small block back until the one before it is
// acknowledged, and the wait would count as delivery time.
void SetNoDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void BM_LinkDelivery(benchmark::State& state) {
  for (auto _ : state) {
    uint16_t port = 0;
    const int listener = Listen(port);
    std::mutex lock;
    std::condition_variable arrived;
    Clock::time_point received_at;
    std::size_t received = 0;
    // Declared after the lock, the condition variable and the counters, so it is destroyed first:
    // its destructor joins the I/O thread before anything the receive callback refers to goes
    // away.
    VemticApp::Network::MessageService link(std::chrono::milliseconds(5000));
    link.AddReceiveCallback([&](uint8_t*, uint32_t size) {
      // Stamped before taking the lock, because the sending loop still holds it until it waits;
      // that delay is not part of the delivery.
      const auto now = Clock::now();
      std::lock_guard<std::mutex> g(lock);
      received += size;
      received_at = now;
      arrived.notify_all();
      return 0u;
    });
    std::atomic<bool> connected{false};
    // The link issues its first read before it reports the connect, so once the flag is seen a
    // read is already pending for the first block.
    link.ConnectToServer({asio::ip::make_address("127.0.0.1"), port}, [&](const std::error_code&) { connected = true; });
    const int peer = ::accept(listener, nullptr, nullptr);
    SetNoDelay(peer);
    while (!connected) std::this_thread::yield();
    std::vector<double> micros;
    char block[64] = {'x'};
    for (int i = 0; i < kBlocks; ++i) {
      // Held across the send, so the callback cannot add to the count before the wait begins; the
      // wait releases it.
      std::unique_lock<std::mutex> g(lock);
      const std::size_t before = received;
      const auto sent = Clock::now();
      ::send(peer, block, sizeof block, 0);
      // Counting bytes rather than calls copes with a block that arrives in pieces; the time kept
      // is then that of the last piece.
      arrived.wait(g, [&] { return received >= before + sizeof block; });
      micros.push_back(std::chrono::duration<double, std::micro>(received_at - sent).count());
    }
    ::close(peer);
    ::close(listener);
    Report(state, micros);
  }
}
// One iteration already holds the whole series of blocks. The unit applies to the run time only,
// the counters stay in microseconds.
BENCHMARK(BM_LinkDelivery)->Iterations(1)->Unit(benchmark::kMillisecond);

// Reference: the same blocks through the kernel alone, read by a blocking recv.
void BM_PlainRecvDelivery(benchmark::State& state) {
  for (auto _ : state) {
    uint16_t port = 0;
    const int listener = Listen(port);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int peer = ::accept(listener, nullptr, nullptr);
    SetNoDelay(peer);
    // Only one block is under way at a time, so the reader always finds the send time of the block
    // it has just read.
    std::atomic<int64_t> sent_ns{0};
    std::atomic<int> done{0};
    std::vector<double> micros;
    std::thread reader([&] {
      char buffer[4096];
      std::size_t total = 0;
      for (int i = 0; i < kBlocks; ++i) {
        // The total runs over all blocks: for the third one, i = 2, the reader goes on until 192
        // bytes have come.
        while (total < static_cast<std::size_t>(i + 1) * 64) {
          const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
          if (n <= 0) return;
          total += static_cast<std::size_t>(n);
        }
        const auto now = Clock::now().time_since_epoch().count();
        micros.push_back((now - sent_ns.load()) / 1000.0);
        // Set last, since it lets the sender overwrite the send time for the next block.
        done = i + 1;
      }
    });
    char block[64] = {'x'};
    for (int i = 0; i < kBlocks; ++i) {
      sent_ns = Clock::now().time_since_epoch().count();
      ::send(peer, block, sizeof block, 0);
      while (done.load() == i) std::this_thread::yield();
    }
    // The samples belong to the reader thread until this join; only then may they be read here.
    reader.join();
    ::close(peer);
    ::close(client);
    ::close(listener);
    Report(state, micros);
  }
}
BENCHMARK(BM_PlainRecvDelivery)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
