// The key state machine: key detection, the key-match functions, background reading of the key's
// data, the admission of the operator display and the programming of operator keys.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "immo_internal.h"

namespace immo {

// Turns queued jobs and the key's replies into command sequences for the key device, and into the
// level granted to the display. state_machine_run picks the state, and the state functions act on
// g: they fill and drain the command queue, read data_in and name the next state. Enter moves on
// within the same run, while Request waits for the next one. An admission passes from reading
// layout and count, through a user id read or programming on a reload, to lowering the count and
// confirming it. immo_init has to run first, since it resets g and registers the namespace.
Module g;
bool g_initialised = false;
std::atomic<bool> g_debug{false};
std::atomic<bool> g_reload_mailbox{false};

void PutMessage(uint32_t code, uint32_t value1, uint32_t value2) {
  ctl::CallCore<ctl_rt::slot::kMessagePut>(code, kGroup, kSubgroup, kPriority, 0u, value1, value2);
}

void TraceReason(uint32_t reason) {
  // The trace carries g.position, so it has to be sent before Enter changes the position; after
  // Request the old state is still in place.
  if (g_debug.load(std::memory_order_relaxed)) {
    ctl::CallCore<ctl_rt::slot::kMessagePut>(kTraceCode, 0u, 0u, kPriority, 0u, static_cast<uint32_t>(g.position),
                                             reason);
  }
}

namespace {

// The parameters run param3, param2, param0, so that a read or write names just its item and
// value; fields not given stay zero.
immo_cmd_tag Command(uint8_t id, uint8_t param3 = 0, uint8_t param2 = 0, uint8_t param0 = 0) {
  immo_cmd_tag c{};
  c.id = id;
  c.param3 = param3;
  c.param2 = param2;
  c.param0 = param0;
  return c;
}

immo_cmd_tag Read(uint8_t item) { return Command(IMMO_CMD_READ, item); }
immo_cmd_tag Write(uint8_t item, uint8_t value) { return Command(IMMO_CMD_WRITE, item, value); }
const immo_cmd_tag kIdle = Command(IMMO_CMD_IDLE);

bool KeyValid() { return g.data_in_valid == 1; }
bool KeyDetected() { return (g.data_in.flags & IMMO_FLAG_DETECTED) != 0; }
bool ReplyPresent() { return (g.data_in.flags & IMMO_FLAG_REPLY) != 0; }
bool FramePending() { return g.out_count != 0; }

void Enter(int32_t s) {  // internal event
  // The event makes state_machine_run execute a state once more in the same run. It is raised even
  // when the position does not change, which is how a waiting state gets its turn in each run.
  g.event_generated = 1;
  if (s >= 0 && s < IMMO_NO_REQUEST) {
    // Entering the current state again leaves first_run alone; otherwise a sequence under way
    // would be queued afresh in every run.
    if (s != g.position) g.first_run = 1;
    g.position = s;
  }
}

void Request(int32_t s) { g.request_position = s; }  // external event: carried out at the next run

bool TakeFirstRun() {
  // Reading the flag also clears it, so a state may ask once per entry and must do its whole
  // set-up on that answer.
  const bool first = g.first_run != 0;
  g.first_run = 0;
  return first;
}

void ResetReload() {
  // A user id of 0 marks an automatic admission in StateReadLayoutCount, so clearing it here stops
  // a failed reload from being taken up again by the next admission job.
  g.admission_reload_key_level = 1;
  g.admission_reload_key_user_id = 0;
}

// The common leave of a state on invalid key data: back to state 1 at the next run.
void LeaveInvalid() {
  cmd_buffer_del_commands_all();
  Request(IMMO_WAIT_COMMAND);
  TraceReason(kNoValidData);
}

// Traced in the state that met the fault, before it is left.
void LeaveRemoved() {
  TraceReason(kKeyRemoved);
  Enter(IMMO_WAIT_DETECTED);
}

// The common leaves of a state: invalid key data (tested first) or no key.
bool KeyLost() {
  if (!KeyValid()) {
    LeaveInvalid();
    return true;
  }
  if (!KeyDetected()) {
    LeaveRemoved();
    return true;
  }
  return false;
}

// 60 % down to 15 % as a sequence's commands go out.
void SequenceProgress() {
  if (g.cmd_buffer_count_max == 0 || g.cmd_count > g.cmd_buffer_count_max) {
    g.progress = 60;
  } else {
    // The value rises as the queue drains. With 40 commands queued at the start, 40 left give 60 -
    // 45 = 15, 10 left give 60 - 11 = 49 by integer division, and none left give 60.
    g.progress = 60u - 45u * g.cmd_count / g.cmd_buffer_count_max;
  }
}

// Withdraws the display's admission to the level saved before a key's level was granted.
void ResetAdmission() {
  const int32_t client = ctl::CallCore<ctl_rt::slot::kDisplayClient>();
  uint32_t level = 0, user = 0;
  const int32_t r = ctl::CallCore<ctl_rt::slot::kDisplayAdmissionQuery>(client, &level, &user);
  if (r != 0) {
    PutMessage(kMsgAdmissionFailure, static_cast<uint32_t>(r), kCauseWithdraw);
    g.namespace_errno = 100;
    user = 0;  // the lower level still holds, for no one in particular
  }
  // The withdrawal goes ahead even when the query failed, since a granted level must not outlive
  // its key. client_priority_level is the level StateReadLayoutCount took from the display before
  // granting, or 1 if none was saved.
  if (client != kNoClient) ctl::CallCore<ctl_rt::slot::kDisplayAdmissionSet>(client, g.client_priority_level, user);
}

// ---- states ------------------------------------------------------------------------------------

void StateWaitDetected() {
  cmd_buffer_del_commands_all();
  if (KeyValid() && KeyDetected()) {
    // Gives StateWaitCommand a countdown to work off before it starts reading in the background.
    g.bkgnd_enable_count = 5;
    Enter(IMMO_WAIT_COMMAND);
  }
  g.progress = 100;
  if (g.job_count != 0 && g.jobs[0] == IMMO_JOB_REMOVE_ALL) {
    job_buffer_del_job();
    set_command(IMMO_TAF_REMOVE_ALL);
    Enter(IMMO_DELETE_ALL);
  }
}

void StateWaitCommand() {
  // Invalid data does not leave this state: it waits here for valid data, and neither jobs nor the
  // countdown move on meanwhile.
  if (!KeyValid()) {
    TraceReason(kNoValidData);
    return;
  }
  if (!KeyDetected()) {
    LeaveRemoved();
    return;
  }
  if (g.options == 1 && g.admission_finished == 0 && ctl::CallCore<ctl_rt::slot::kDisplayClient>() != kNoClient) {
    // Set before the job is queued so that the automatic admission is asked for once; the flag
    // stays set until immo_reset clears it.
    g.admission_finished = 1;
    job_buffer_add_job(IMMO_JOB_ADMISSION);
  }
  if (g.job_count != 0) {
    const job_tag job = g.jobs[0];
    // The job leaves the buffer before it is carried out, one per run. If its state fails, the job
    // is not repeated.
    job_buffer_del_job();
    switch (job) {
      // set_command accepts a function while the position is still IMMO_WAIT_COMMAND, so it has to
      // come before Enter, here and in the two cases below.
      case IMMO_JOB_REMOVE_ALL: set_command(IMMO_TAF_REMOVE_ALL); Enter(IMMO_DELETE_ALL); break;
      case IMMO_JOB_REMOVE: set_command(IMMO_TAF_REMOVE); Enter(IMMO_DELETE_MATCH); break;
      case IMMO_JOB_MATCH: set_command(IMMO_TAF_MATCH); Enter(IMMO_MATCH); break;
      case IMMO_JOB_RELOAD:
      case IMMO_JOB_ADMISSION: Enter(IMMO_READ_LAYOUT_COUNT); break;
      default: break;
    }
    // Holds background reading back after a job, longer after a reload. The count goes down by one
    // per idle run in this state: 5 means five runs pass and the sixth enters IMMO_BKGND.
    g.bkgnd_enable_count = job == IMMO_JOB_RELOAD ? 100 : 5;
    return;
  }
  if (g.bkgnd_active == 1) {
    if (g.bkgnd_enable_count != 0) {
      --g.bkgnd_enable_count;
    } else if (g.job_count == 0) {
      Enter(IMMO_BKGND);
    }
  }
  g.progress = 100;
}

void StateKeyFunction() {
  if (KeyLost()) return;
  // set_command has queued everything before this state is entered, so there is no first-run step.
  // The head goes once it is marked sent and no frame is pending, which makes room for the next
  // command.
  if (!FramePending() && g.cmd_count != 0 && g.cmds[0].sent != 0) cmd_buffer_del_command();
  // An emptied queue also ends the function once the device is idle again: it may still be busy
  // when the last command goes.
  if (g.cmd_count == 0 && (g.data_in.flags & IMMO_FLAG_BUSY) == 0) Enter(IMMO_WAIT_COMMAND);
}

void StateBackground() {
  if (KeyLost()) return;
  // A waiting job ends the reading at once. A finished pass leaves by the same test, because it
  // sets bkgnd_enable_count to 100 and stays in this state until the next run.
  if (g.job_count != 0 || g.bkgnd_enable_count != 0) {
    cmd_buffer_del_commands_all();
    Enter(IMMO_WAIT_COMMAND);
    return;
  }
  if (TakeFirstRun()) {
    cmd_buffer_del_commands_all();
    const uint32_t n = get_minimal_packets_count();
    constexpr uint8_t kOrder[] = {1, 2, 3, 4, IMMO_ITEM_COUNT, IMMO_ITEM_LAYOUT};
    for (uint8_t item : kOrder) cmd_buffer_add_command_count(Read(item), n);
    // Taken before the idle commands are added, so it counts the reads alone. The idle commands
    // behind them give late replies further runs in which to arrive.
    g.cmd_buffer_count_max = g.cmd_count;
    while (cmd_buffer_add_command(kIdle) != 0) {
    }
    g.bkgnd_check_userid = 0;
    g.bkgnd_key_data_userid = 0;
    return;
  }
  if (FramePending()) return;
  // Lives for one run only. A pass is complete just when the layout reply is present in the very
  // run that empties the queue, so an earlier layout reply does not count.
  int32_t layout = -1;
  if (ReplyPresent()) {
    const uint8_t item = g.data_in.reply_item, value = g.data_in.reply_value;
    if (item == IMMO_ITEM_LAYOUT) {
      layout = value;
    } else if (item >= 1 && item <= 4) {
      // Item 1 is the lowest byte: replies 0x34 for item 1 and 0x12 for item 2 give 0x1234. A
      // repeated reply with the same value changes nothing, and the check bits reach 0x0F once all
      // four bytes have been seen.
      g.bkgnd_key_data_userid |= static_cast<uint32_t>(value) << (8 * (item - 1));
      g.bkgnd_check_userid |= 1 << (item - 1);
    } else if (item == IMMO_ITEM_COUNT) {
      g.key_operator_count = g.admission_count = value;
      ++g.key_operator_count_read;
    }
    // The layout is read last: its reply ends the reading.
    if (item == IMMO_ITEM_LAYOUT && g.cmd_count < g.cmd_buffer_count_max) cmd_buffer_del_commands_all();
  }
  cmd_buffer_del_command();
  if (g.cmd_count != 0) return;
  g.bkgnd_enable_count = 100;
  if (g.bkgnd_check_userid == 0x0F && (layout == 0 || layout == 1)) {
    const uint32_t user = g.bkgnd_key_data_userid;
    const uint32_t level = g.snapshot.data.priority_level;
    // key_operator_layout_id still holds the result of an earlier reading here, as this pass
    // stores its own below. The message therefore needs a layout of 1 from before, and the sent
    // count limits it to one until that count is reset.
    if (g.key_operator_layout_id == 1 && g.snapshot.valid != 0 && g.bkgnd_msg_key_info_sent_count == 0 && level > 2 &&
        user != 0 && user != 0xFFFFFFFFu) {
      ++g.bkgnd_msg_key_info_sent_count;
      PutMessage(kMsgOperatorKey, level, user);
    }
    g.key_operator_layout_id = layout;
    g.namespace_userid = g.admission_key_user_id = user;
  } else {
    TraceReason(kBackgroundIncomplete);
    Enter(IMMO_WAIT_COMMAND);
  }
}

void StateReadLayoutCount() {
  g.progress = 15;
  if (!KeyDetected()) {
    LeaveRemoved();
    return;
  }
  if (!KeyValid()) {
    LeaveInvalid();
    return;
  }
  if (TakeFirstRun()) {
    cmd_buffer_del_commands_all();
    const uint32_t n = get_minimal_packets_count();
    cmd_buffer_add_command_count(Read(IMMO_ITEM_LAYOUT), n);
    cmd_buffer_add_command_count(Read(IMMO_ITEM_COUNT), n);
    cmd_buffer_add_command_count(Read(IMMO_ITEM_LAYOUT), n);
    // Bit 0 stands for a layout reply and bit 1 for a count reply, so 3 means both arrived. The
    // layout id of -1 set below makes ServeReloadMailbox answer that the key has not been read.
    g.command_check = 0;
    g.key_operator_layout_id = -1;
    g.key_operator_count = 0;
    return;
  }
  if (FramePending()) return;
  if (ReplyPresent()) {
    if (g.data_in.reply_item == IMMO_ITEM_LAYOUT) {
      g.key_operator_layout_id = g.data_in.reply_value;
      g.command_check |= 1;
    } else if (g.data_in.reply_item == IMMO_ITEM_COUNT) {
      g.key_operator_count = g.admission_count = g.data_in.reply_value;
      ++g.key_operator_count_read;
      g.command_check |= 2;
    }
  }
  cmd_buffer_del_command();
  if (g.cmd_count != 0) return;
  if (g.command_check != 3) {
    Request(IMMO_WAIT_COMMAND);
    ResetReload();
    TraceReason(g.command_check == 1 ? kOnlyLayout : g.command_check == 2 ? kOnlyCount : kNoReplies);
    return;
  }
  if (g.admission_reload_key_user_id == 0) {  // automatic admission
    if (g.key_operator_layout_id == 1 && g.key_operator_count != 0) {
      const int32_t client = ctl::CallCore<ctl_rt::slot::kDisplayClient>();
      // The query overwrites this with the display's present level, which ResetAdmission later
      // restores; 1 is the fallback.
      g.client_priority_level = 1;
      uint32_t user = 0;
      const int32_t r = ctl::CallCore<ctl_rt::slot::kDisplayAdmissionQuery>(client, &g.client_priority_level, &user);
      if (r != 0) {  // nothing is granted and no count is taken on an unanswered query
        PutMessage(kMsgAdmissionFailure, static_cast<uint32_t>(r), kCauseGrant);
        g.namespace_errno = 100;
        g.client_priority_level = 1;
        Request(IMMO_WAIT_COMMAND);
        ResetReload();
        return;
      }
      if (client != kNoClient)
        ctl::CallCore<ctl_rt::slot::kDisplayAdmissionSet>(client, g.data_in.priority_level, user);
      // An admission uses up one count: a key holding 5 is to be written with 4. The test for a
      // nonzero count above keeps the unsigned subtraction from wrapping. The level is already
      // granted at this point, and the two count states withdraw it if the write cannot be
      // completed.
      g.admission_count = g.key_operator_count - 1;
      Enter(IMMO_UPDATE_COUNTS);
    } else {
      Request(IMMO_WAIT_COMMAND);
      ResetReload();
      if (g.key_operator_count != 0) TraceReason(kNotUsable);
    }
    return;
  }
  // Reload for the admitted display user.
  if (g.data_in.priority_level != g.admission_reload_key_level) {
    Request(IMMO_WAIT_COMMAND);
    ResetReload();
    TraceReason(kLevelDiffers);
  } else if (g.key_operator_layout_id == 1 || g.key_operator_layout_id == 0) {
    g.admission_count = IMMO_COUNT_MAX;
    // A key with layout 1 already carries a user id, which is read back first. A key with layout 0
    // is programmed whole, id included.
    Enter(g.key_operator_layout_id == 1 ? IMMO_READ : IMMO_WRITE_ID);
  } else {
    Request(IMMO_WAIT_COMMAND);
    ResetReload();
    TraceReason(kNotUsable);
  }
}

// Queues the programming of a blank key whole: each write n times followed by idle commands,
// the layout written last. Where n writes of six items leave too little room in the queue the
// idle commands are shortened; where the writes alone do not fit, nothing is queued.
bool QueueProgramming(uint32_t n) {
  const uint32_t writes = 6 * n;
  if (writes > IMMO_COMMANDS) return false;
  // Were the queue 64 long, n = 4 would give 24 writes, 10 final idle commands and (64 - 24 - 10)
  // / 5 = 6 between the items, cut to 4. With n = 10 the 60 writes leave 4 final idle commands and
  // none between.
  const uint32_t final_idle = IMMO_COMMANDS - writes < 10 ? IMMO_COMMANDS - writes : 10;
  uint32_t idle = (IMMO_COMMANDS - writes - final_idle) / 5;
  if (idle > n) idle = n;
  const uint32_t user = g.admission_reload_key_user_id;
  for (uint8_t item = 1; item <= 4; ++item) {
    // The reverse of the assembly done on reading: user 0x12345678 is written as 0x78, 0x56, 0x34,
    // 0x12 to items 1 to 4.
    cmd_buffer_add_command_count(Write(item, static_cast<uint8_t>(user >> (8 * (item - 1)))), n);
    cmd_buffer_add_command_count(kIdle, idle);
  }
  cmd_buffer_add_command_count(Write(IMMO_ITEM_COUNT, IMMO_COUNT_MAX), n);
  cmd_buffer_add_command_count(kIdle, idle);
  cmd_buffer_add_command_count(Write(IMMO_ITEM_LAYOUT, 1), n);
  cmd_buffer_add_command_count(kIdle, final_idle);
  return true;
}

void StateWriteId() {
  if (KeyLost()) return;
  // An empty queue serves as the first-run mark here. That relies on StateReadLayoutCount having
  // drained its commands before it enters this state, and on the last command below leaving at
  // once.
  if (g.cmd_count == 0) {
    g.progress = 15;
    g.key_operator_count = IMMO_COUNT_MAX;
    if (!QueueProgramming(get_minimal_packets_count())) {
      cmd_buffer_del_commands_all();
      Request(IMMO_WAIT_COMMAND);
      ResetReload();
      TraceReason(kSequenceTooLong);
      return;
    }
    g.cmd_buffer_count_max = g.cmd_count;
    return;
  }
  SequenceProgress();
  if (FramePending()) return;
  cmd_buffer_del_command();
  if (g.cmd_count == 0) {
    g.progress = 60;
    g.admission_count = g.key_operator_count - 1;
    Enter(IMMO_UPDATE_COUNTS);
  }
}

void StateRead() {
  if (KeyLost()) return;
  if (TakeFirstRun()) {
    cmd_buffer_del_commands_all();
    for (uint8_t item = 1; item <= 4; ++item) cmd_buffer_add_command(Read(item));
    cmd_buffer_add_command_count(kIdle, 5);
    // Cleared before reading, so that a pass which misses a byte leaves no old user id behind as
    // if it were this key's.
    g.namespace_userid = g.admission_key_user_id = g.bkgnd_key_data_userid = 0;
    g.command_check = 0;
    g.cmd_buffer_count_max = g.cmd_count;
    return;
  }
  SequenceProgress();
  if (FramePending()) return;
  if (ReplyPresent()) {
    const uint8_t item = g.data_in.reply_item;
    if (item >= 1 && item <= 4) {
      g.bkgnd_key_data_userid |= static_cast<uint32_t>(g.data_in.reply_value) << (8 * (item - 1));
      g.command_check |= 1 << (item - 1);
      // Nine commands are queued, four reads and five idle. The reply to item 4 cuts the rest
      // short once three or fewer are left.
      if (item == 4 && g.cmd_count < g.cmd_buffer_count_max - 5) cmd_buffer_del_commands_all();
    }
  }
  cmd_buffer_del_command();
  if (g.cmd_count != 0) return;
  if (g.command_check == 0x0F) {
    g.admission_key_user_id = g.namespace_userid = g.bkgnd_key_data_userid;
    g.admission_count = IMMO_COUNT_MAX - 1;
    Enter(IMMO_UPDATE_COUNTS);
  } else {
    Request(IMMO_WAIT_COMMAND);
    TraceReason(kUserIdIncomplete);
  }
}

// States 8 and 9 leave with the admission withdrawn.
bool CountStateLeaves() {
  if (!KeyDetected()) {
    LeaveRemoved();
    ResetAdmission();
    return true;
  }
  return false;
}

void StateUpdateCounts() {
  g.progress = 70;
  if (CountStateLeaves()) return;
  // Later admissions thus count as automatic again, whatever becomes of this write.
  g.admission_reload_key_user_id = 0;  // the reload request is consumed
  if (!KeyValid()) {
    LeaveInvalid();
    ResetAdmission();
    return;
  }
  // There is nothing to write when both counts agree, and 0 is accepted only as the step down from
  // 1: 1 to 0 passes, 5 to 0 is refused.
  if (g.admission_count == g.key_operator_count || (g.admission_count == 0 && g.key_operator_count != 1)) {
    Request(IMMO_WAIT_COMMAND);
    ResetAdmission();
    return;
  }
  // An old count reply still standing in data_in could be taken for the confirmation in
  // StateWriteCounts. One layout read is added per run, and as nothing in this state removes them,
  // a full queue ends the wait.
  if (g.data_in.reply_item == IMMO_ITEM_COUNT) {  // wait until the device no longer reports the count
    if (g.cmd_count >= IMMO_COMMANDS) {
      Request(IMMO_WAIT_COMMAND);
      ResetAdmission();
    } else {
      cmd_buffer_add_command(Read(IMMO_ITEM_LAYOUT));
    }
    return;
  }
  Enter(IMMO_WRITE_COUNTS);
}

void StateWriteCounts() {
  g.progress = 90;
  if (CountStateLeaves()) return;
  if (!KeyValid()) {
    LeaveInvalid();
    ResetAdmission();
    return;
  }
  if (TakeFirstRun()) {
    cmd_buffer_del_commands_all();
    if (g.admission_count > IMMO_COUNT_MAX) g.admission_count = IMMO_COUNT_MAX;
    cmd_buffer_add_command_count(Write(IMMO_ITEM_COUNT, static_cast<uint8_t>(g.admission_count)),
                                 get_minimal_packets_count());
    // The rest of the queue asks for the count over and over, so that the written value can be
    // seen coming back.
    for (int i = 0; i < IMMO_COMMANDS && cmd_buffer_add_command(Read(IMMO_ITEM_COUNT)) != 0; ++i) {
    }
    g.cmd_buffer_count_max = g.cmd_count;
    return;
  }
  if (FramePending()) return;
  const bool count_reply = ReplyPresent() && g.data_in.reply_item == IMMO_ITEM_COUNT;
  // Until the old value has changed, the reads go on. A changed count ends them early, but not
  // before at least six commands have gone.
  if (count_reply && g.data_in.reply_value != g.key_operator_count && g.cmd_count < g.cmd_buffer_count_max - 5) {
    cmd_buffer_del_commands_all();
  }
  cmd_buffer_del_command();
  if (g.cmd_count != 0) return;
  if (count_reply) {
    g.admission_count = g.data_in.reply_value;
    // A reply that still shows the old count means that the key was not charged, so the admission
    // is withdrawn instead of confirmed.
    Enter(g.admission_count != g.key_operator_count ? IMMO_SET_ADMISSION : IMMO_RESET_ADMISSION);
  } else {
    Request(IMMO_WAIT_COMMAND);
    TraceReason(kCountNotConfirmed);
    ResetAdmission();
  }
}

void StateSetAdmission() {
  g.progress = 99;
  // Runs once, as state_machine_run goes on to IMMO_WAIT_DETECTED in its next run. After an
  // automatic admission the level is already in place and is set again; after a reload it is
  // granted here for the first time.
  g.key_operator_count = g.admission_count;
  const int32_t client = ctl::CallCore<ctl_rt::slot::kDisplayClient>();
  uint32_t level = 0, user = 0;
  const int32_t r = ctl::CallCore<ctl_rt::slot::kDisplayAdmissionQuery>(client, &level, &user);
  if (r != 0) {  // an unanswered query grants nothing and reports no admission
    PutMessage(kMsgAdmissionFailure, static_cast<uint32_t>(r), kCauseGrant);
    g.namespace_errno = 100;
    return;
  }
  if (client != kNoClient) ctl::CallCore<ctl_rt::slot::kDisplayAdmissionSet>(client, g.data_in.priority_level, user);
  PutMessage(kMsgAdmissionSet, g.data_in.priority_level, g.data_in.serial_number);
}

void StateResetAdmission() {
  g.progress = 99;
  g.key_operator_count = 0;
  g.admission_count = 0;
  ResetAdmission();
  // Has to follow ResetAdmission, which still needs the saved level.
  g.client_priority_level = 1;
  TraceReason(kWithdrawn);
}

void RunState(int32_t s) {
  switch (s) {
    case IMMO_WAIT_DETECTED: StateWaitDetected(); break;
    case IMMO_WAIT_COMMAND: StateWaitCommand(); break;
    case IMMO_DELETE_ALL:
    case IMMO_DELETE_MATCH:
    case IMMO_MATCH: StateKeyFunction(); break;
    case IMMO_READ_LAYOUT_COUNT: StateReadLayoutCount(); break;
    case IMMO_WRITE_ID: StateWriteId(); break;
    case IMMO_READ: StateRead(); break;
    case IMMO_UPDATE_COUNTS: StateUpdateCounts(); break;
    case IMMO_WRITE_COUNTS: StateWriteCounts(); break;
    case IMMO_SET_ADMISSION: StateSetAdmission(); break;
    case IMMO_RESET_ADMISSION: StateResetAdmission(); break;
    case IMMO_BKGND: StateBackground(); break;
    default: break;
  }
}

}  // namespace

// A "userid" write: a reload of the key for the user the display has admitted.
void ServeReloadMailbox() {
  // Reads and clears the flag in one atomic step, so a write arriving from the other task during
  // this call stays set for the next one.
  if (!g_reload_mailbox.exchange(false)) return;
  g.namespace_errno = 0;
  g.progress = 0;
  ResetReload();
  uint32_t level = 1, user = 0;
  const int32_t r = ctl::CallCore<ctl_rt::slot::kDisplayAdmissionQuery>(0, &level, &user);
  if (r != 0) {  // without the admitted user nothing is reloaded
    PutMessage(kMsgAdmissionFailure, static_cast<uint32_t>(r), kCauseReloadQuery);
    g.namespace_errno = 100;
    return;
  }
  // User 0 must be turned away, because StateReadLayoutCount would treat a reload for it as an
  // automatic admission.
  if (user == 0) {
    PutMessage(kMsgAdmissionFailure, 0, kCauseNoUser);
    return;
  }
  // A reload is open to a blank key or to one that already belongs to this user; a key read with
  // another user's id is left as it is. Level and user are stored before the job, which depends on
  // both.
  if (g.key_operator_layout_id == 0 || (g.key_operator_layout_id == 1 && g.admission_key_user_id == user)) {
    g.admission_reload_key_level = level;
    g.admission_reload_key_user_id = user;
    job_buffer_add_job(IMMO_JOB_RELOAD);
  } else if (g.key_operator_layout_id == 1) {
    PutMessage(kMsgAdmissionFailure, 0, kCauseOtherUser);
    g.namespace_errno = 2;
  } else {
    PutMessage(kMsgAdmissionFailure, 0, kCauseNotRead);
    g.namespace_errno = 1;
  }
}

}  // namespace immo

using immo::g;

extern "C" {

int32_t job_buffer_add_job(job_tag job) {
  // A full buffer drops the new job and returns 0. Duplicates are not filtered out, and jobs are
  // taken from the front in the order they came.
  if (g.job_count >= IMMO_JOBS) return 0;
  g.jobs[g.job_count++] = job;
  return 1;
}

int32_t job_buffer_del_job(void) {
  if (g.job_count == 0) return 0;
  std::memmove(&g.jobs[0], &g.jobs[1], (g.job_count - 1) * sizeof g.jobs[0]);
  g.jobs[--g.job_count] = 0;
  return 1;
}

void job_buffer_del_jobs_all(void) {
  std::memset(g.jobs, 0, sizeof g.jobs);
  g.job_count = 0;
}

int32_t cmd_buffer_add_command(immo_cmd_tag cmd) {
  if (g.cmd_count >= IMMO_COMMANDS) return 0;
  cmd.sent = 0;
  g.cmds[g.cmd_count++] = cmd;
  return 1;
}

int32_t cmd_buffer_add_command_count(immo_cmd_tag cmd, uint32_t n) {
  int32_t r = 0;
  // The result is that of the last add. If the queue fills half way, the commands already added
  // stay and 0 is returned, as it is for n = 0.
  for (uint32_t i = 0; i < n; ++i) r = cmd_buffer_add_command(cmd);
  return r;
}

int32_t cmd_buffer_del_command(void) {
  if (g.cmd_count == 0) return 0;
  std::memmove(&g.cmds[0], &g.cmds[1], (g.cmd_count - 1) * sizeof g.cmds[0]);
  --g.cmd_count;
  g.cmds[g.cmd_count].id = 0;
  g.cmds[g.cmd_count].sent = 0;
  return 1;
}

void cmd_buffer_del_commands_all(void) {
  for (immo_cmd_tag& c : g.cmds) {
    c.id = 0;
    c.sent = 0;
  }
  g.cmd_count = 0;
}

uint32_t get_minimal_packets_count(void) {
  const int64_t cycle = ctl::CallCore<ctl_rt::slot::kTaskCycleMs>();
  for (uint32_t n = 2; n <= 10; ++n) {
    // Finds the smallest n from 2 to 10 for which 24 * n * cycle reaches 500. A cycle of 10 gives
    // 3, since 480 falls short and 720 is enough; a cycle of 1 reaches just 240 at n = 10 and
    // takes the cap.
    if (24 * static_cast<int64_t>(n) * cycle >= 500) return n;
  }
  return 10;
}

int32_t set_command(immo_cmd_enum_taf function) {
  // Only queues the commands and leaves the position alone, so the caller enters the matching
  // state afterwards. Remove-all is also accepted while no key is detected, as it does not refer
  // to one.
  const bool allowed = g.position == IMMO_WAIT_COMMAND || (function == IMMO_TAF_REMOVE_ALL && g.position == IMMO_WAIT_DETECTED);
  if (!allowed || function < IMMO_TAF_REMOVE_ALL || function > IMMO_TAF_MATCH) return 0;
  const uint32_t n = get_minimal_packets_count();
  immo_cmd_tag cmd{};
  if (function == IMMO_TAF_REMOVE_ALL) {
    immo::PutMessage(immo::kMsgAllRemoved, 0, 0);
    cmd = immo::Command(IMMO_CMD_REMOVE_ALL);
  } else if (function == IMMO_TAF_REMOVE) {
    immo::PutMessage(immo::kMsgMatchDisabled, g.data_in.serial_number, 0);
    cmd = immo::Command(IMMO_CMD_REMOVE, 0, 0, g.data_in.match_index);
  } else {
    immo::PutMessage(immo::kMsgMatchKey, g.data_in.serial_number, 0);
    cmd = immo::Command(IMMO_CMD_MATCH, 0, 0, 10);
  }
  cmd_buffer_add_command_count(cmd, n);
  return cmd_buffer_add_command_count(immo::kIdle, 6);
}

void state_machine_run(void) {
  // The two admission results last for a single run and then go back to waiting for a key, unless
  // a request names another state.
  int32_t next = (g.position == IMMO_SET_ADMISSION || g.position == IMMO_RESET_ADMISSION) ? IMMO_WAIT_DETECTED : g.position;
  if (g.request_position != IMMO_NO_REQUEST) {
    next = g.request_position;
    g.request_position = IMMO_NO_REQUEST;
  }
  // The admission results cannot be requested from outside; they are reached through Enter in
  // StateWriteCounts, after a count reply.
  if (next == IMMO_SET_ADMISSION || next == IMMO_RESET_ADMISSION || next > IMMO_BKGND || next < 0) return;
  immo::Enter(next);
  // Every transition runs the target state in the same run; no path takes more than a few.
  for (int guard = 0; g.event_generated != 0 && guard < 16; ++guard) {
    g.event_generated = 0;
    immo::RunState(g.position);
  }
  // Drops an event left over when the guard ends the loop; the position it set remains and is run
  // next time.
  g.event_generated = 0;
}

// Leaves key_operator_layout_id and the count last read as they were; immo_init sets the layout id
// to -1 itself. Publish comes last so that the run-time sees the values after the reset.
void immo_reset(int32_t options) {
  immo::ResetLink();
  cmd_buffer_del_commands_all();
  job_buffer_del_jobs_all();
  g.position = IMMO_WAIT_DETECTED;
  g.first_run = 1;
  g.progress = 0;
  g.options = options;
  g.bkgnd_active = 1;
  g.bkgnd_enable_count = 5;
  g.bkgnd_msg_key_info_sent_count = 0;
  g.admission_count = 0;
  g.admission_key_user_id = 0;
  g.admission_reload_key_user_id = 0;
  g.admission_reload_key_level = 1;
  g.client_priority_level = 1;
  g.admission_finished = 0;
  g.prev_remove_all = g.prev_remove = g.prev_match = 0;
  g.namespace_errno = 0;
  g.request_position = IMMO_NO_REQUEST;
  g.event_generated = 0;
  immo::g_reload_mailbox.store(false);
  immo::Publish();
}

int32_t immo_init(void) {
  std::srand(ctl::CallCore<ctl_rt::slot::kCalendarSeconds>(0));
  immo_reset(1);
  int32_t result = 0;
  immo::RegisterNamespace(&result);
  g.progress = 0;
  g.key_operator_layout_id = -1;
  // Set whatever result the registration gives; the caller learns of a failure from the return
  // value alone.
  immo::g_initialised = true;
  immo::Publish();
  return result;
}

int32_t immo_get_state(void) { return g.position; }
int32_t immo_get_key_operator_layout_id(void) { return g.key_operator_layout_id; }
// Gives 0 until a count has been read; immo_get_admission_count_read tells that case from a key
// whose count really is 0.
uint32_t immo_get_admission_count(void) { return g.key_operator_count_read != 0 ? g.key_operator_count : 0; }
int32_t immo_get_admission_count_read(void) { return g.key_operator_count_read != 0 ? 1 : 0; }
// Keeps StateWaitCommand from starting another pass; one already running goes on to its end.
// immo_reset switches background reading on again.
void immo_bkgnd_deactivate(void) { g.bkgnd_active = 0; }

}  // extern "C"
