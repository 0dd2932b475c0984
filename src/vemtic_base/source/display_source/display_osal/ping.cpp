// ICMP echo probe: any packet from the host's address counts as its answer.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "display_osal/display_osal.h"

namespace {

constexpr int kPacketSize = 64;

std::atomic<uint16_t> next_sequence{1};

// Internet checksum (RFC 1071).
uint16_t InternetChecksum(const uint8_t* data, int length) {
  // The words are added in the machine's own byte order and the result is stored the same way, so
  // no htons is needed. The fold repeats because adding the carry can carry again: 0x2FFFF becomes
  // 0xFFFF + 2 = 0x10001, then 1 + 1 = 2.
  uint32_t sum = 0;
  for (int i = 0; i + 1 < length; i += 2) {
    uint16_t word;
    std::memcpy(&word, data + i, 2);
    sum += word;
  }
  if (length & 1) sum += data[length - 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

void BuildEchoRequest(uint8_t* packet) {
  std::memset(packet, 0, kPacketSize);
  packet[0] = 8;  // echo request
  packet[1] = 0;
  const uint16_t id = static_cast<uint16_t>(getpid() & 0xFFFF);
  const uint16_t seq = next_sequence.fetch_add(1);
  std::memcpy(packet + 4, &id, 2);
  std::memcpy(packet + 6, &seq, 2);
  for (int i = 8; i < kPacketSize - 1; ++i) packet[i] = static_cast<uint8_t>('0' + (i - 8));
  // Comes last, while bytes 2 and 3 are still zero: the sum must cover the finished packet with an
  // empty checksum field.
  const uint16_t sum = InternetChecksum(packet, kPacketSize);
  std::memcpy(packet + 2, &sum, 2);
}

// Reads one waiting packet; true when it came from the host.
bool ReadFromHost(int fd, const in_addr& host) {
  // A raw IPv4 socket delivers the IP header too, so an 84-byte echo answer is cut to 64 bytes;
  // only the sender's address is used.
  uint8_t buffer[kPacketSize];
  sockaddr_in from{};
  socklen_t from_len = sizeof from;
  ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
  return n > 0 && from.sin_addr.s_addr == host.s_addr;
}

}  // namespace

extern "C" int osal_ping(const char* host, int tries, int wait_ms) {
  if (!host) return 1;
  const protoent* proto = getprotobyname("ICMP");
  if (!proto) return 1;
  const int protocol = proto->p_proto;

  addrinfo hints{};
  // IPv4 only, so that the address found is a sockaddr_in and the copy below has the right size.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return 1;
  sockaddr_in target{};
  std::memcpy(&target, found->ai_addr, sizeof target);
  freeaddrinfo(found);

  int fd = socket(AF_INET, SOCK_RAW, protocol);
  if (fd < 0) return 1;
  int ttl = 255;
  int flags = fcntl(fd, F_GETFL, 0);
  // Non-blocking, so that ReadFromHost returns at once on an empty socket; the waiting is done by
  // taskDelay alone.
  if (setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0 || flags < 0 ||
      fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || tries <= 0) {
    close(fd);
    return 1;
  }

  for (int t = 0; t < tries; ++t) {
    // Looks before sending, so that an answer arriving after the previous try's wait still counts.
    // Without an answer, 3 tries of 20 ms take about 60 ms.
    if (ReadFromHost(fd, target.sin_addr)) {
      close(fd);
      return 0;
    }
    uint8_t packet[kPacketSize];
    BuildEchoRequest(packet);
    if (sendto(fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0)
      std::perror("sendto");
    taskDelay(wait_ms);
    if (ReadFromHost(fd, target.sin_addr)) {
      close(fd);
      return 0;
    }
  }
  close(fd);
  return 1;
}
