/*
 * Limits the payload size of a terminal queue record to what was received, and provides a terminal
 * control that records its input for later reading. Bytes, keys and control calls are stored under
 * one lock and handed out as copies. Received bytes are counted privately until update() publishes
 * the count and sends the queued replies to the output stream. In count-only mode the bytes are
 * counted but not kept.
 */
#include "vemtic_source/monitor_terminal.h"

#include <algorithm>

uint32_t TerminalRecordPayload(const TerminalQueueRecord& record, int received_bytes) {
  constexpr int kHeader = static_cast<int>(sizeof record.msg_type);
  if (received_bytes <= kHeader) return 0;
  // A short record carries no trustworthy size field: only the payload bytes that arrived count.
  const uint32_t arrived = static_cast<uint32_t>(std::min<int>(received_bytes - kHeader, kTerminalChunk));
  if (received_bytes < static_cast<int>(sizeof record)) return arrived;
  // The claimed size is capped by what arrived: a claim of 100 with 40 payload bytes received
  // gives 40.
  return std::min<uint32_t>(record.msg_data_size, arrived);
}

// ---- recording controller ----

void RecordingTermCtrl::Note(const std::string& call) {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.push_back(call);
}

errorcode_t RecordingTermCtrl::put_char(uint8_t byte) {
  ++unpublished_;
  if (count_only_.load(std::memory_order_relaxed)) return 0;
  std::lock_guard<std::mutex> hold(lock_);
  received_.push_back(static_cast<char>(byte));
  return 0;
}

void RecordingTermCtrl::put_block(const uint8_t* data, uint32_t size) {
  if (!count_only_.load(std::memory_order_relaxed)) {
    TerminalControl::put_block(data, size);
    return;
  }
  // Counting alone needs neither the lock nor a pass over the bytes.
  unpublished_ += size;
}

errorcode_t RecordingTermCtrl::keyboard_input(uint8_t key) {
  std::lock_guard<std::mutex> hold(lock_);
  keys_.push_back(static_cast<char>(key));
  return 0;
}

errorcode_t RecordingTermCtrl::update() {
  update_count_.fetch_add(1, std::memory_order_relaxed);
  // The count is published once per update, not per byte: a reader polling it would
  // otherwise slow every byte down.
  byte_count_.fetch_add(unpublished_, std::memory_order_relaxed);
  unpublished_ = 0;
  std::vector<std::string> replies;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (replies_.empty()) return 0;
    // The replies are taken out under the lock and written after it is released, so a slow stream
    // does not block Reply or put_char. A reply queued meanwhile goes out with the next update.
    replies.assign(replies_.begin(), replies_.end());
    replies_.clear();
  }
  for (const std::string& reply : replies) {
    if (output_) output_->write(reply.data(), static_cast<std::streamsize>(reply.size()));
  }
  if (output_) output_->flush();
  return 0;
}

errorcode_t RecordingTermCtrl::select_terminal(int32_t mode) {
  // kTermModePrevious is noted as a call but not stored, so mode_ keeps the last mode selected by
  // its own value.
  if (mode != kTermModePrevious) mode_.store(mode);
  Note("select " + std::to_string(mode));
  return 0;
}

void RecordingTermCtrl::secondary_closed(int32_t flag) { Note("secondary_closed " + std::to_string(flag)); }

void RecordingTermCtrl::primary_closed(int32_t flag) {
  Note("primary_closed " + std::to_string(flag));
  // Only a non-zero flag raises the finished request; a zero flag is just noted.
  if (flag) request_.store(kTermRequestFinished);
}

errorcode_t RecordingTermCtrl::switch_port(int32_t port) {
  Note("port " + std::to_string(port));
  return 0;
}

errorcode_t RecordingTermCtrl::set_option_all(const MonitorImageRecord*) {
  Note("options");
  return 0;
}

void RecordingTermCtrl::Reply(const std::string& bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  replies_.push_back(bytes);
}

std::string RecordingTermCtrl::Received() const {
  std::lock_guard<std::mutex> hold(lock_);
  return received_;
}

std::string RecordingTermCtrl::Keys() const {
  std::lock_guard<std::mutex> hold(lock_);
  return keys_;
}

std::vector<std::string> RecordingTermCtrl::Calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}
