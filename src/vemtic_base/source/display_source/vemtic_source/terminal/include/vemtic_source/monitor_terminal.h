#pragma once
// What the terminal thread of the monitor emulation works with: the record of the terminal
// queue, the terminal controller's interface, the monitor image record that every terminal
// gets, and the factory that makes the controller and fills the image record.
//
// Until the terminal emulations and the download file store exist, the factory makes a
// recording controller (it keeps what it is given and answers what it is told to) and leaves
// the image record empty.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "display_osal/base_types.h"

// Kinds of the terminal queue's records, and of what one input pass reports.
enum terminal_msgq_enum : uint32_t {
  kTerminalData = 1,
  kTerminalKey = 2,
  kTerminalClosed = 3,
  kTerminalRestart = 4,
  kTerminalStop = 5,
  kTerminalIdle = 6,
  kTerminalStandalone = 7,
};

constexpr uint32_t kTerminalChunk = 2048;

// One record of "/qid_terminal" and "/qid_keyboard" (2056 bytes, native byte order).
struct TerminalQueueRecord {
  uint32_t msg_type;
  uint8_t msg_data[kTerminalChunk];
  uint32_t msg_data_size;
};
static_assert(sizeof(TerminalQueueRecord) == 2056, "the queue record is 2056 bytes");

// The payload bytes of a received record that may be used: never more than arrived, never
// more than the payload field holds.
uint32_t TerminalRecordPayload(const TerminalQueueRecord& record, int received_bytes);

// The monitor image's parts that every terminal reads (300 bytes).
struct MonitorImageRecord {
  uint8_t bytes[300];
};

// Requests a terminal leaves for its owner.
constexpr uint32_t kTermRequestNone = 0;
constexpr uint32_t kTermRequestFinished = 1;
constexpr uint32_t kTermRequestReinit = 2;
constexpr uint32_t kTermRequestPrevious = 3;
constexpr uint32_t kTermRequestSecondary = 4;
constexpr uint32_t kTermRequestPrimary = 5;

// Terminal modes the owner selects.
constexpr int32_t kTermModeVt52 = 2;
constexpr int32_t kTermModePrevious = 8;

// The terminal controller as the terminal thread drives it. Its operations run on the
// terminal thread only.
class TerminalControl {
 public:
  virtual ~TerminalControl() = default;
  virtual errorcode_t put_char(uint8_t byte) = 0;
  // The master's bytes of one record, in order: each goes to put_char unless the controller
  // takes the block at once.
  virtual void put_block(const uint8_t* data, uint32_t size) {
    for (uint32_t k = 0; k < size; ++k) put_char(data[k]);
  }
  virtual errorcode_t keyboard_input(uint8_t key) = 0;
  virtual errorcode_t update() = 0;
  virtual uint32_t get_request() const = 0;
  virtual void clear_request() = 0;
  virtual errorcode_t select_terminal(int32_t mode) = 0;
  virtual int32_t get_mode() const = 0;
  virtual void secondary_closed(int32_t flag) = 0;
  virtual void primary_closed(int32_t flag) = 0;
  virtual errorcode_t switch_port(int32_t port) = 0;
  virtual errorcode_t set_option_all(const MonitorImageRecord* image) = 0;
};

// Makes the terminal controller (output: the stream towards the master) and fills the image
// record from the project directory; handed to the monitor emulation at construction. Either
// may be empty: then the emulation makes the terminal controller with the display's terminals
// and reads the project's image itself.
struct MonitorTerminalFactory {
  std::function<std::unique_ptr<TerminalControl>(std::ostream* output, const MonitorImageRecord* image)> make_controller;
  std::function<errorcode_t(const std::string& project_dir, MonitorImageRecord* image)> init_image;
};

// The stand-in controller: keeps every byte, key and call it receives (readable from any
// thread), writes the replies it was given into the output stream on its next update, and
// reports the request and mode it was told to.
class RecordingTermCtrl : public TerminalControl {
 public:
  explicit RecordingTermCtrl(std::ostream* output) : output_(output) {}

  errorcode_t put_char(uint8_t byte) override;
  void put_block(const uint8_t* data, uint32_t size) override;
  errorcode_t keyboard_input(uint8_t key) override;
  errorcode_t update() override;
  uint32_t get_request() const override { return request_.load(); }
  void clear_request() override { request_.store(kTermRequestNone); }
  errorcode_t select_terminal(int32_t mode) override;
  int32_t get_mode() const override { return mode_.load(); }
  void secondary_closed(int32_t flag) override;
  void primary_closed(int32_t flag) override;
  errorcode_t switch_port(int32_t port) override;
  errorcode_t set_option_all(const MonitorImageRecord* image) override;

  // Test side.
  void SetRequest(uint32_t request) { request_.store(request); }
  void SetMode(int32_t mode) { mode_.store(mode); }
  // Bytes to write towards the master at the next update.
  void Reply(const std::string& bytes);
  // When set, put_char only counts (benchmarks).
  void SetCountOnly(bool on) { count_only_.store(on); }
  std::string Received() const;
  std::string Keys() const;
  // "select 2", "secondary_closed 1", "primary_closed 1", "port 1", "options", in order.
  std::vector<std::string> Calls() const;
  // Bytes given to put_char up to the last update.
  uint64_t ByteCount() const { return byte_count_.load(); }
  uint64_t UpdateCount() const { return update_count_.load(); }

 private:
  void Note(const std::string& call);

  std::ostream* output_;
  std::atomic<uint32_t> request_{kTermRequestNone};
  std::atomic<int32_t> mode_{kTermModeVt52};
  std::atomic<bool> count_only_{false};
  std::atomic<uint64_t> byte_count_{0};
  uint64_t unpublished_ = 0;  // terminal thread only
  std::atomic<uint64_t> update_count_{0};
  mutable std::mutex lock_;
  std::string received_;
  std::string keys_;
  std::vector<std::string> calls_;
  std::deque<std::string> replies_;
};
