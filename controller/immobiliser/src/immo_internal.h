// The immobiliser's module-level state, shared by the state machine, the namespace and the link.
#pragma once

#include <atomic>
#include <cstdint>

#include "ctl/binding.h"
#include "immobiliser/immo.h"

namespace immo {

// Classification of the immobiliser's machine messages and of its trace messages.
constexpr uint32_t kGroup = 0x60000000u;
constexpr uint32_t kSubgroup = 0x09000000u;
constexpr uint32_t kPriority = 0x4000u;
constexpr uint32_t kTraceCode = 0x0FFFu;

constexpr uint32_t kMsgMatchDisabled = 0x69000001u;
constexpr uint32_t kMsgAllRemoved = 0x69000002u;
constexpr uint32_t kMsgMatchKey = 0x69000003u;
constexpr uint32_t kMsgAdmissionFailure = 0x69000004u;
constexpr uint32_t kMsgAdmissionSet = 0x69000005u;
constexpr uint32_t kMsgOperatorKey = 0x69000006u;

// Causes in value 2 of the admission-failure message.
enum AdmissionCause : uint32_t { kCauseGrant = 1, kCauseWithdraw = 2, kCauseReloadQuery = 3, kCauseNotRead = 4,
                                 kCauseOtherUser = 5, kCauseNoUser = 6 };
// Reasons of the trace message.
enum Trace : uint32_t { kNoValidData = 1, kKeyRemoved = 2, kBackgroundIncomplete = 3, kNoReplies = 4,
                        kLevelDiffers = 5, kNotUsable = 6, kUserIdIncomplete = 7, kCountNotConfirmed = 8,
                        kWithdrawn = 9, kOnlyLayout = 10, kOnlyCount = 11, kSequenceTooLong = 12 };

constexpr int32_t kNoClient = -1;

struct Module {
  // -- state machine
  int32_t position;
  int32_t request_position;
  int32_t first_run;
  int32_t event_generated;
  uint32_t progress;
  int32_t options;
  int32_t bkgnd_active;
  int32_t bkgnd_enable_count;
  int32_t bkgnd_check_userid;
  uint32_t bkgnd_key_data_userid;
  int32_t bkgnd_msg_key_info_sent_count;
  int32_t key_operator_layout_id;
  uint32_t key_operator_count;
  int32_t key_operator_count_read;
  uint32_t admission_count;
  uint32_t admission_key_user_id;
  uint32_t admission_reload_key_user_id;
  uint32_t admission_reload_key_level;
  uint32_t client_priority_level;
  int32_t admission_finished;
  int32_t command_check;
  uint32_t cmd_buffer_count_max;
  int32_t prev_remove_all, prev_remove, prev_match;
  uint32_t namespace_errno;
  uint32_t namespace_userid;
  uint32_t namespace_serial_number;
  uint32_t key_operator_data;
  job_tag jobs[IMMO_JOBS];
  uint32_t job_count;
  immo_cmd_tag cmds[IMMO_COMMANDS];
  uint32_t cmd_count;

  // -- link
  uint8_t data_in_encoded[IMMO_FRAME];
  int32_t sync_idx;
  int32_t synchronous;
  int32_t sync_timeout;
  immo_data_in_tag data_in;
  int32_t data_in_valid;
  uint8_t data_in_valid_lzs;
  uint8_t keyreload;
  uint32_t out_count;
  uint8_t out_frame[IMMO_FRAME];
  int32_t last_out_index, last_out_byte;  // handed out again while nothing is pending
  immo_interface_buffer_tag snapshot;
  uint32_t last_sent_time;
  uint8_t encryption_key[32];  // module to device
  uint8_t decryption_key[32];  // device to module
};

extern Module g;
// Set by immo_init: before it the link entries stay idle.
extern bool g_initialised;
// The trace switch, written by the namespace from the run-time's task.
extern std::atomic<bool> g_debug;
// A "userid" write waiting for the main task (a one-entry mailbox).
extern std::atomic<bool> g_reload_mailbox;

void PutMessage(uint32_t code, uint32_t value1, uint32_t value2);
void TraceReason(uint32_t reason);
// The link's part of immo_reset: keys, frames, snapshot, flags.
void ResetLink();
// Copies what the namespace offers into the cells the run-time reads.
void Publish();
// Carries out a "userid" write waiting in the mailbox (main task).
void ServeReloadMailbox();
void RegisterNamespace(int32_t* result);
// Clears the working and master keys the module holds.
void WipeKeys();

}  // namespace immo
