// The CAN lines of the host run-time: a test bus per line.
//
// Each line has a receive ring of fixed capacity that the module drains through slot 113, a log
// of the frames the module sent through slot 112, peers that see each sent frame at its simulated
// time and may schedule frames for later, and an optional capture of both directions as a pcap
// file (link type 227, SocketCAN frame layout, simulated timestamps) that Wireshark's tools read.
//
// Time is the run-time's simulated clock in microseconds; the bus never reads a real clock.
// Draining, sending and pushing allocate nothing once the rings exist and the capture is off, so a
// benchmark can feed hundreds of frames per cycle without touching the heap.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ctl_rt/runtime_interface.h"

namespace ctl_host {

struct CanFrame {
  uint32_t id = 0;
  can_message_t message{};
};

// A frame built from an identifier and up to eight data bytes (more are cut off).
CanFrame MakeFrame(uint32_t id, std::initializer_list<uint8_t> data);

struct CanModuleState {
  int32_t status = 0;
  uint32_t state = 0, error = 0;
};

class CanBus;

// A node on a line: it sees every frame the module sends there and answers by scheduling frames.
class CanPeer {
 public:
  virtual ~CanPeer() = default;
  virtual void OnSent(CanBus& bus, int line, const CanFrame& frame, uint64_t time_us) = 0;
};

// Fixed-capacity ring of received frames; a push into a full ring is dropped and counted.
class CanRing {
 public:
  explicit CanRing(size_t capacity = 0) : slots_(capacity) {}
  bool Push(const CanFrame& frame);
  bool Pop(CanFrame* frame);
  size_t Size() const { return size_; }
  size_t Capacity() const { return slots_.size(); }
  uint64_t Dropped() const { return dropped_; }
  void Clear() { head_ = size_ = 0; }

 private:
  std::vector<CanFrame> slots_;
  size_t head_ = 0, size_ = 0;
  uint64_t dropped_ = 0;
};

// Writes frames as a pcap file with link type 227 (LINKTYPE_CAN_SOCKETCAN).
class PcapWriter {
 public:
  PcapWriter() = default;
  ~PcapWriter();
  PcapWriter(const PcapWriter&) = delete;
  PcapWriter& operator=(const PcapWriter&) = delete;
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  void Write(const CanFrame& frame, uint64_t time_us);

 private:
  std::FILE* file_ = nullptr;
};

class CanBus {
 public:
  static constexpr int kLines = 4;  // lines 1 to 4
  static constexpr size_t kDefaultRingCapacity = 2048;

  CanBus();

  // Puts a frame on a line now: into its receive ring (and the capture).
  void Push(int line, uint32_t id, std::initializer_list<uint8_t> data);
  void Push(int line, const CanFrame& frame);
  // Puts a frame on a line at a later simulated time; it reaches the ring once the clock is there.
  void Schedule(int line, uint64_t time_us, const CanFrame& frame);
  size_t Scheduled() const { return scheduled_.size(); }
  // Moves every scheduled frame that is due at now_us into its ring, in time order.
  void Deliver(uint64_t now_us);

  // Slot 113's side: the oldest frame of the line's ring; false when none is waiting.
  bool Take(int line, CanFrame* frame);
  // Slot 112's side: logs and captures the frame, then shows it to the line's peers.
  void Sent(int line, const CanFrame& frame, uint64_t time_us);

  // Frames the module sent on a line, in order (empty for an unknown line).
  const std::vector<CanFrame>& SentOn(int line) const;
  void ClearSent();
  // With logging off the sent log stays empty (peers and the capture still see every frame).
  void SetSentLog(bool on) { sent_log_ = on; }

  CanRing* Ring(int line);
  // Recreates every ring with the given capacity (waiting frames are lost).
  void SetRingCapacity(size_t capacity);

  // Peers are not owned; a peer must outlive its registration.
  void AddPeer(int line, CanPeer* peer);
  void ClearPeers();

  // A trace of both directions of every line in bus order (off by default; it allocates).
  struct TraceEntry {
    uint64_t time_us;
    int line;
    bool sent;  // true: sent by the module; false: put on the line for the module
    CanFrame frame;
  };
  void SetTrace(bool on) { trace_on_ = on; }
  const std::vector<TraceEntry>& Trace() const { return trace_; }

  // Captures both directions of every line into a pcap file from now on; false when the file
  // cannot be created.
  bool StartCapture(const std::string& path);
  void StopCapture();

  // The run-time's clock: the time used for frames pushed "now".
  void SetNow(uint64_t now_us) { now_us_ = now_us; }
  uint64_t Now() const { return now_us_; }

  std::map<std::pair<int, int>, CanModuleState> modules;  // (line, node) -> slot 11's answer

 private:
  struct Pending {
    uint64_t time_us;
    uint64_t order;
    int line;
    CanFrame frame;
  };
  static bool ValidLine(int line) { return line >= 1 && line <= kLines; }

  std::vector<CanRing> rings_;
  std::vector<std::vector<CanFrame>> sent_;
  std::vector<std::vector<CanPeer*>> peers_;
  std::vector<Pending> scheduled_;  // sorted by (time, order)
  uint64_t order_ = 0;
  uint64_t now_us_ = 0;
  bool sent_log_ = true;
  bool trace_on_ = false;
  std::vector<TraceEntry> trace_;
  PcapWriter capture_;
  void Record(int line, bool sent, const CanFrame& frame, uint64_t time_us);
};

}  // namespace ctl_host
