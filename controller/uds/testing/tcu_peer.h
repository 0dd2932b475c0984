// The transmission control unit on the host run-time's test bus, for the UDS library's tests, its
// fuzz seeds and benchmarks: an ISO-TP layer of its own (answers on 0x18DAF203 to requests on
// 0x18DA03F2, padding 0x55, its own block size and separation time) and a UDS server with
// sessions, reset, data identifiers and AES-128 seed and key with an attempt counter. It
// misbehaves on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "ctl_host/can_bus.h"
#include "tcu_image.h"

namespace uds_testing {

using Bytes = std::vector<uint8_t>;
using ctl_host::CanBus;
using ctl_host::CanFrame;

constexpr uint32_t kRequestId = 0x18DA03F2;
constexpr uint32_t kAnswerId = 0x18DAF203;
constexpr uint64_t kMs = 1000;

// The AES-128 key the module builds from its default key material.
Bytes DefaultModuleKey();
// AES-128 of one block under a key, computed with OpenSSL.
Bytes AesEncrypt(const Bytes& key, const Bytes& block);

class TcuPeer : public ctl_host::CanPeer {
 public:
  enum class Fault {
    kNone,
    kSilence,            // never answers
    kLostConsecutive,    // the response's second consecutive frame is never sent
    kWrongSequence,      // the response's second consecutive frame carries sequence 3
    kBadFlowControl,     // answers our first frame with flow status 0x35 (invalid)
    kOverflowFlowControl,  // answers our first frame with flow status 0x32 (overflow)
    kWaits,              // answers our first frame with `waits` wait frames, then continues
    kLongFirstFrame,     // announces an 800-byte response
    kShortSingleFrame,   // a single frame whose length byte says more than the frame holds
    kStopAfterFirstFrame,  // the response's first frame, then nothing
  };

  TcuPeer();
  void OnSent(CanBus& bus, int line, const CanFrame& frame, uint64_t time_us) override;

  // Configuration.
  uint64_t answer_delay_us = 2 * kMs;     // from the request's last frame to the answer
  uint8_t block_size = 8;                  // in our flow controls
  uint8_t separation_time = 2;             // in our flow controls (raw STmin byte)
  uint64_t consecutive_gap_us = 1 * kMs;   // least gap between the response's consecutive frames
  int pending_count = 0;                   // 7F sid 78 answers before the final one
  uint64_t pending_gap_us = 100 * kMs;
  int waits = 0;                           // wait frames for kWaits
  Fault fault = Fault::kNone;
  std::map<uint8_t, uint8_t> negative;     // SID -> negative response code for every request
  std::map<uint16_t, Bytes> dids;          // data identifier -> value bytes
  Bytes module_key;                        // the AES key the tester's keys are checked with
  bool zero_seed = false;                  // already unlocked: seeds of 16 zero bytes
  int max_attempts = 3;                    // refused keys before NRC 0x36 and the lock-out
  Bytes response_override;                 // answers every request with these bytes when set
  std::function<void(const Bytes&)> on_request;  // called with every complete request

  // Programming and statistics: a flash of 1.5 MiB with the image's sectors, the block list,
  // erase, download, dependency check, and the gearbox statistics collective.
  static constexpr uint32_t kFlashSize = 0x180000;
  Bytes flash = Bytes(kFlashSize, 0xFF);
  uint16_t max_block_length = 0x0302;      // in the RequestDownload answer (74 20 MM MM)
  std::map<uint16_t, uint8_t> negative_routine;  // routine -> negative response code
  std::set<uint8_t> silent;                // SIDs never answered
  std::set<uint8_t> short_answer;          // SIDs whose positive answers lose their last byte
  int reset_after_transfers = -1;          // the TCU resets without answering this TransferData
  int short_memory_reads = 0;              // ReadMemoryByAddress answers one byte short, this often
  uint8_t freeze_status = 3;               // status byte of the freeze routine's answer
  Bytes collective;                        // the statistics collective
  uint32_t collective_address = 0xFF000000;

  // Identification: 0xFEE6, 0xF1F6, 0x2302, 0xF180 and a block list with both boot loaders.
  void LoadIdentity(const ImageIdentity& id, const std::string& tcu_hw_partnr = "ZF6029001234",
                    const std::string& boot_loader = "BL 04.11");
  // The 0xFE94 answer: (start address, valid) per block.
  static Bytes BlockList(const std::vector<std::pair<uint32_t, bool>>& blocks);
  // 0x2401 to 0x2403 for the collective, with its state.
  void LoadCollective(uint8_t state = 0);

  // What happened.
  std::vector<Bytes> requests;  // every complete request, in order
  std::vector<uint64_t> request_times;  // when each was complete (µs of the bus)
  // The least time between two consecutive frames of one block of a request, and how many such
  // gaps there were.
  uint64_t least_consecutive_gap_us = UINT64_MAX;
  uint64_t consecutive_gaps = 0;
  uint8_t session = 1;
  bool unlocked = false;
  int attempts = 0;
  int resets = 0;
  Bytes last_seed;
  int transfers = 0;                       // TransferData requests taken
  std::vector<std::pair<uint32_t, uint32_t>> erased;      // (start, length)
  std::vector<std::pair<uint32_t, uint32_t>> downloads;   // RequestDownload (start, length)
  std::vector<size_t> piece_sizes;         // data bytes of each TransferData
  bool dependencies_checked = false;
  bool frozen = false;

 private:
  void Answer(CanBus& bus, int line, uint64_t at_us, const Bytes& request);
  Bytes Serve(const Bytes& request);
  void SendResponse(CanBus& bus, int line, uint64_t at_us, const Bytes& response);
  void SendConsecutives(CanBus& bus, int line, uint64_t at_us);
  void Put(CanBus& bus, int line, uint64_t at_us, Bytes data);

  Bytes ServeProgramming(const Bytes& request);
  uint32_t download_at_ = 0, download_end_ = 0;
  uint8_t download_counter_ = 0;
  bool downloading_ = false;
  std::mt19937 random_{1234u};
  // Reception of a segmented request.
  Bytes rx_;
  size_t rx_total_ = 0;
  uint8_t rx_sequence_ = 0;
  int rx_in_block_ = 0;
  bool receiving_ = false;
  uint64_t in_block_since_us_ = 0;  // the block's last consecutive frame (0: none yet)
  // Sending of a segmented response.
  Bytes tx_;
  size_t tx_index_ = 0;
  uint8_t tx_sequence_ = 0;
  bool awaiting_fc_ = false;
};

}  // namespace uds_testing
