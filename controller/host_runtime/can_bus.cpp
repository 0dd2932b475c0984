// The host run-time's CAN test bus: rings, sent log, peers and the pcap capture.
#include "ctl_host/can_bus.h"

#include <algorithm>

namespace ctl_host {

// The length is clamped to 8 before the copy, so a longer list is cut off after its eighth byte:
// ten bytes give length 8 and the last two are ignored.
CanFrame MakeFrame(uint32_t id, std::initializer_list<uint8_t> data) {
  CanFrame f;
  f.id = id;
  f.message.length = static_cast<uint8_t>(std::min<size_t>(data.size(), 8));
  std::copy_n(data.begin(), f.message.length, f.message.data);
  return f;
}

// ---- ring -------------------------------------------------------------------------------------

bool CanRing::Push(const CanFrame& frame) {
  // A full ring turns the new frame away and counts it, and the queued frames stay untouched. With
  // capacity 0 this test holds from the start, so the slot index below is never formed.
  if (size_ == slots_.size()) {
    ++dropped_;
    return false;
  }
  // The tail is derived from head and size. With 8 slots, head 6 and size 3 it comes to 9, and one
  // subtraction wraps it to slot 1.
  size_t tail = head_ + size_;
  if (tail >= slots_.size()) tail -= slots_.size();
  slots_[tail] = frame;
  ++size_;
  return true;
}

bool CanRing::Pop(CanFrame* frame) {
  if (size_ == 0) return false;
  *frame = slots_[head_];
  if (++head_ == slots_.size()) head_ = 0;
  --size_;
  return true;
}

// ---- pcap -------------------------------------------------------------------------------------

namespace {

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint32_t kLinkTypeSocketCan = 227;
constexpr uint32_t kCanExtendedFlag = 0x80000000u;

}  // namespace

PcapWriter::~PcapWriter() { Close(); }

bool PcapWriter::Open(const std::string& path) {
  // Closing first means a second Open ends the earlier capture instead of leaking its handle. If
  // the new file cannot be opened, file_ stays null and Write does nothing.
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  // Global header, little-endian, microsecond timestamps, snapshot length 16.
  uint8_t header[24] = {};
  PutLe32(header, 0xA1B2C3D4u);
  header[4] = 2;  // version 2.4
  header[6] = 4;
  PutLe32(header + 16, 16);
  PutLe32(header + 20, kLinkTypeSocketCan);
  std::fwrite(header, 1, sizeof header, file_);
  return true;
}

void PcapWriter::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void PcapWriter::Write(const CanFrame& frame, uint64_t time_us) {
  if (file_ == nullptr) return;
  uint8_t record[16 + 16] = {};
  // The time is split into whole seconds and the remaining microseconds: 2500000 becomes 2 and
  // 500000.
  PutLe32(record, static_cast<uint32_t>(time_us / 1000000));
  PutLe32(record + 4, static_cast<uint32_t>(time_us % 1000000));
  PutLe32(record + 8, 16);
  PutLe32(record + 12, 16);
  // SocketCAN frame: identifier in network byte order with the extended-frame flag, length,
  // three bytes of padding, eight data bytes.
  uint8_t* can = record + 16;
  // Each identifier is masked to 29 bits and marked as extended, so 0x18FEF100 goes out as the
  // bytes 98 FE F1 00.
  const uint32_t id = (frame.id & 0x1FFFFFFFu) | kCanExtendedFlag;
  for (int i = 0; i < 4; ++i) can[i] = static_cast<uint8_t>(id >> (24 - 8 * i));
  can[4] = std::min<uint8_t>(frame.message.length, 8);
  std::copy_n(frame.message.data, 8, can + 8);
  std::fwrite(record, 1, sizeof record, file_);
}

// ---- bus --------------------------------------------------------------------------------------

CanBus::CanBus()
    : rings_(kLines + 1, CanRing(kDefaultRingCapacity)), sent_(kLines + 1), peers_(kLines + 1) {}

void CanBus::Push(int line, uint32_t id, std::initializer_list<uint8_t> data) {
  Push(line, MakeFrame(id, data));
}

void CanBus::Push(int line, const CanFrame& frame) {
  if (!ValidLine(line)) return;
  // Only a frame the ring accepted is recorded, so a dropped one appears in neither capture nor
  // trace. Its time is the latest one Deliver has seen.
  if (rings_[line].Push(frame)) Record(line, false, frame, now_us_);
}

void CanBus::Schedule(int line, uint64_t time_us, const CanFrame& frame) {
  Pending p{time_us, order_++, line, frame};
  // The list stays sorted by time and then by order of scheduling, so two frames due at the same
  // microsecond arrive in the order they were scheduled. Deliver relies on this to take the due
  // frames from the front.
  auto later = std::upper_bound(scheduled_.begin(), scheduled_.end(), p, [](const Pending& a, const Pending& b) {
    return a.time_us != b.time_us ? a.time_us < b.time_us : a.order < b.order;
  });
  scheduled_.insert(later, p);
}

void CanBus::Deliver(uint64_t now_us) {
  now_us_ = std::max(now_us_, now_us);
  size_t due = 0;
  while (due < scheduled_.size() && scheduled_[due].time_us <= now_us) ++due;
  for (size_t i = 0; i < due; ++i) {
    const Pending& p = scheduled_[i];
    if (!ValidLine(p.line)) continue;
    // The record carries the time the frame was scheduled for, not the time of this call. A frame
    // that meets a full ring is lost, because the erase below removes it all the same.
    if (rings_[p.line].Push(p.frame)) Record(p.line, false, p.frame, p.time_us);
  }
  if (due > 0) scheduled_.erase(scheduled_.begin(), scheduled_.begin() + static_cast<ptrdiff_t>(due));
}

bool CanBus::Take(int line, CanFrame* frame) {
  if (!ValidLine(line)) return false;
  return rings_[line].Pop(frame);
}

void CanBus::Sent(int line, const CanFrame& frame, uint64_t time_us) {
  if (!ValidLine(line)) return;
  if (sent_log_) sent_[line].push_back(frame);
  Record(line, true, frame, time_us);
  // Peers run inside the send, after the frame is recorded, so their answers follow it in the
  // trace. A peer must not add or clear peers on this line from OnSent, as that would invalidate
  // the loop.
  for (CanPeer* peer : peers_[line]) peer->OnSent(*this, line, frame, time_us);
}

const std::vector<CanFrame>& CanBus::SentOn(int line) const {
  return sent_[ValidLine(line) ? line : 0];
}

void CanBus::ClearSent() {
  for (auto& s : sent_) s.clear();
}

CanRing* CanBus::Ring(int line) { return ValidLine(line) ? &rings_[line] : nullptr; }

void CanBus::SetRingCapacity(size_t capacity) {
  // Each ring is replaced by an empty one, so frames still waiting are discarded. Set the capacity
  // before pushing traffic.
  for (auto& r : rings_) r = CanRing(capacity);
}

void CanBus::AddPeer(int line, CanPeer* peer) {
  if (ValidLine(line) && peer != nullptr) peers_[line].push_back(peer);
}

void CanBus::ClearPeers() {
  for (auto& p : peers_) p.clear();
}

void CanBus::Record(int line, bool sent, const CanFrame& frame, uint64_t time_us) {
  capture_.Write(frame, time_us);
  if (trace_on_) trace_.push_back({time_us, line, sent, frame});
}

bool CanBus::StartCapture(const std::string& path) { return capture_.Open(path); }

void CanBus::StopCapture() { capture_.Close(); }

}  // namespace ctl_host
