#pragma once
// The PS-online terminal (mode 10): short checksummed text frames with the master, in both
// directions. A frame is ESC, a two-letter code, TAB-separated fields, an optional sequence
// field, an optional checksum field and CR (positive) or BEL (negative).
//
// Everything here runs on the terminal thread; the list lock is also taken by the thread that
// resets the byte-code interpreter. Leave stops the cameras on a job thread of the terminal's
// own (the camera hub may take its time), which the terminal's destructor waits for.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <mqueue.h>

#include "display_osal/base_types.h"
#include "display_std_lib/background_jobs.h"
#include "syscheck/errorcode.h"
#include "vemtic_engine/engine.h"
#include "vemtic_source/psonline_value_record.h"
#include "vemtic_source/terminals.h"

class PS;
struct PSFontRecord;

class CPSVars;
class HeartbeatClient;

// How the terminal starts and stops the project and the cameras. A null member of the project
// set takes the default's; a null member there: the monitor link's PreparePSMode with
// compiling, no stop, the camera client's stop of every camera.
struct PsOnlineProject {
  errorcode_t (*prepare)(RuntimeContainer* container) = nullptr;
  void (*stop)(RuntimeContainer* container) = nullptr;
  void (*stop_cameras)() = nullptr;
};
void psonline_set_project(const PsOnlineProject& project);
// The monitor emulation's own ways (it stops the project's PS task thread).
void psonline_set_default_project(const PsOnlineProject& project);

constexpr uint32_t kPsoPendingEntries = 100;
constexpr size_t kPsoStringStorage = 640;

// List states.
enum : int32_t { kListDefining = 1, kListExchanging = 3, kListFrozen = 4, kListBroken = 5 };

// One variable of the list: a project variable (index in the variable table) or an external
// one (index -1, the value goes to its storage).
struct psonline_list_entry {
  char name[64];
  uint32_t type;
  void* address;
  int32_t index;
  uintptr_t aux;
  uint8_t external;
  PsOnlineCallback callback;  // gets (valid, the entry's name, aux)
};

// A write waiting for its ms, or a query waiting for its mo.
struct psonline_pending_entry {
  uint64_t sent = 0;
  std::string name;  // empty: free
  uint32_t type = 0;
  void* address = nullptr;
  int32_t inline_value = 0;
  uint32_t sequence = 0;
  PsOnlineCallback callback = nullptr;
  uintptr_t argument = 0;
};

constexpr uint32_t kPsoMaxFields = 6000;
constexpr uint32_t kPsoDataBytes = 60000;
constexpr int kPsoRows = 22;

// Rows of the command table that the display's own requests use.
enum PsoRow : int {
  kRowMC = 0, kRowMR = 1, kRowMV = 2, kRowMW = 3, kRowEX = 4, kRowER = 5, kRowCF = 6, kRowDO = 7,
  kRowLP = 11, kRowMO = 15, kRowMS = 16, kRowLO = 17, kRowMA = 18, kRowLS = 19, kRowTouch = 20, kRowMF = 21,
};

// Checksum modes of the link.
enum : int32_t { kPsoChecksumNone = 0, kPsoChecksumSum = 1, kPsoChecksumCrc16 = 2, kPsoChecksumCrc32 = 3 };

// The three running checksums of the frames the display writes (all are kept, the mode picks).
struct PsoChecksums {
  uint8_t sum = 0;
  uint16_t crc16 = 0;
  uint32_t crc32 = 0xFFFFFFFFu;
  void restart() { *this = PsoChecksums{}; }
  void add(uint8_t byte);
  void add(const char* bytes, size_t size);
  uint32_t value(int32_t mode) const;
};
// Hex digits of a mode's checksum field (0 for mode 0 or an unknown mode).
int psonline_checksum_digits(int32_t mode);
// The value of a decimal text as far as it has digits (saturating at 0xFFFFFFFF).
uint32_t psonline_decimal(const char* text);
// The value of a hex text as far as it has hex digits.
uint32_t psonline_hex(const char* text);

// Sends a record to one of the two queues (depth as the queue is made) with a 5 ms time-out;
// a failure is reported and the record's handles are given back.
void psonline_queue_record(const char* queue_name, int depth, const psonline_value_record& record);

// What the PS-online terminal swaps on the drawing back-end between the terminal and the
// project. The legacy graphic keeps its colour as a palette index whose RGB value depends on
// the palette in force; the index itself is kept there, so that a palette switch in between
// cannot turn the colour into another one.
struct PsDrawingColour {
  bool legacy_index = false;
  uint32_t value = 0;  // palette index on the legacy graphic, packed RGB elsewhere
};
struct PsDrawingState {
  bool taken = false;
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  double x = 0, y = 0;
  PSFontRecord* font = nullptr;  // the legacy graphic's font; other back-ends keep their own
  PsDrawingColour colour;
};
PsDrawingColour ps_take_colour(PS& backend);
void ps_give_colour(PS& backend, const PsDrawingColour& colour);

class psonline;
struct PsoCommand {
  char received[3];
  char transmitted[3];
  char third[3];
  int32_t clears_timer;
  errorcode_t (psonline::*handler)(int32_t negative, uint32_t mismatch);
};
const PsoCommand& psonline_command(int row);
// The row whose received code is c0 c1, or -1.
int psonline_find_row(char c0, char c1);

class psonline : public base_terminal, public PsOnlineTerminal {
 public:
  // The bare terminal: frames, lists and tables. psonline_init adds what the running program
  // needs (queues, heartbeat, the program-wide registration).
  // `container`: the container whose project this terminal serves (null: none, the terminal
  // answers as without a runtime).
  psonline(std::istream* input, std::ostream* output, TermCtrl* controller = nullptr,
           RuntimeContainer* container = nullptr);
  ~psonline() override;
  void psonline_init();

  errorcode_t process_input() override;
  errorcode_t put_char(uint8_t byte) override;
  void put_block(const uint8_t* data, uint32_t size) override;
  // One pass of the cycle: time-outs, list upkeep, queued writes and queries, forwarded
  // messages, value polling and the heartbeat.
  errorcode_t update() override;
  errorcode_t enter() override;
  // Ends PS online mode once after each successful enter, whichever way out was taken (another
  // terminal, a restart, the master's ex, the stop of the emulation); further calls do nothing.
  void leave() override;
  // Between a successful enter and its leave: the project runs, the heartbeat is registered.
  bool entered() const { return entered_; }
  TermPass handle_key(uint8_t key) override;
  void resume_watchdog_trigger();
  void suspend_watchdog_trigger();
  uint32_t update_count() const { return update_count_; }
  // The project's drawing state (taken at init and at every leave, given back at enter) and
  // the terminal's colour (taken at enter, given back at leave).
  const PsDrawingState& project_drawing_state() const { return project_state_; }
  const PsDrawingColour& terminal_colour() const { return terminal_colour_; }
  errorcode_t handle_escape(uint8_t byte) override;
  virtual errorcode_t handle_control_char(uint8_t byte);
  // Checks and hands on the frame just ended; its fields are still joined by `separators` TABs.
  void dispatch_frame(int32_t negative, uint32_t separators);

  // Link start: LP, then LS or CF as the answers decide.
  void txreq_login();
  void txreq_linkmode();
  void txreq_config();
  // No ls answer in time: the plain settings (8-bit sum, no sequence numbers), then CF.
  void linkmode_timeout();
  void txreq_logout();
  // An error report to the master: the code, its group, subgroup and priority names, the
  // message flags and the two additional words.
  errorcode_t txreq_error(errorcode_t code, uint32_t subgroup, uint32_t priority, uint32_t flags, uint32_t info1,
                          uint32_t info2);

  // Writes a frame of the row's transmit code with the fields; in sequence mode the own
  // counter's next number, or master_sequence when given. Refused (and reported) when a field
  // holds a byte that would break the framing.
  errorcode_t send_frame(int row, const std::string_view* fields, size_t count,
                         const char* master_sequence = nullptr);

  // The received frame (valid inside a handler).
  uint32_t field_count() const { return field_count_; }
  const char* field(uint32_t index) const { return data_.get() + starts_[index]; }

  int32_t checksum_mode() const { return checksum_mode_; }
  void set_checksum_mode(int32_t mode) { checksum_mode_ = mode; }
  bool sequence_mode() const { return sequence_mode_; }
  void set_sequence_mode(bool on) { sequence_mode_ = on; }
  uint32_t sequence_counter() const { return sequence_; }
  void set_sequence_counter(uint32_t n) { sequence_ = n; }
  uint32_t sequence_sent(int row) const { return sequence_sent_[row]; }
  uint64_t request_time(int row) const { return request_time_[row]; }
  void clear_request_times();
  bool linkmode_outstanding() const { return ls_outstanding_; }
  void set_linkmode_outstanding_for_test(bool on) { ls_outstanding_ = on; }
  bool configured() const { return configured_; }
  int32_t oversize() const { return oversize_; }
  // The runtime's protocol option: 1 skips the link mode request (nothing sets it so far).
  void set_protocol_option(int32_t option) { protocol_option_ = option; }
  int32_t protocol_option() const { return protocol_option_; }
  // Characters received since the counters were last reset.
  uint32_t received_characters() const { return received_characters_; }

  // The container whose project this terminal serves from now on: the master's touches go to its
  // pointer queue.
  void set_container(RuntimeContainer* container) { container_ = container; }
  // The container this terminal works for (null when it was made without one).
  RuntimeContainer* runtime() const { return container_; }
  // That container's communication fault marker (with only_with_project: set only while a
  // byte-code table is installed).
  void set_fault_marker(uint32_t on, bool only_with_project = false) const;

  // ---- Variable lists ----
  void clear_lists();
  errorcode_t newCPSVars();
  errorcode_t appendCPSVars();
  bool CheckIfNewVariableAvail();
  void CheckandAddExternal();
  errorcode_t add_list_entry(const char* name, uint32_t type, void* address, int32_t index);
  errorcode_t txreq_defcompllist();
  errorcode_t txreq_appendlist();
  errorcode_t txreq_readlist();
  errorcode_t txreq_updatelist();
  errorcode_t txreq_getforcelist();
  errorcode_t store_list_value(psonline_list_entry& entry, char* text);
  // Mode 1 freezes and clears the lists (the byte-code table goes); other modes let values be
  // stored again and have the list rebuilt.
  int32_t restart_lists(int32_t mode) override;
  void request_getforcelist() override { ++mf_requests_; }
  static int32_t saved_erasepage();
  // The erase-page count of the container served (0 without one).
  int32_t erasepage_count() const;

  uint32_t list_count() const { return count_; }
  uint32_t defined_count() const { return defined_; }
  const psonline_list_entry& list_entry(uint32_t i) const { return entries_[i]; }
  int32_t list_state() const { return list_state_; }
  void set_list_state(int32_t state) { list_state_ = state; }
  uint32_t generation() const { return generation_; }
  bool changed() const { return changed_; }
  bool deferred_read() const { return deferred_read_; }
  bool append_refused() const { return append_refused_; }
  uint32_t mf_requests() const { return mf_requests_; }
  uint32_t mc_refusals() const { return mc_refusals_; }

  // ---- Writes, queries, external variables ----
  // Opens the two queues of the other threads (reported when that fails).
  void open_queues();
  bool queues_open() const { return send_queue_ != 0 && external_queue_ != 0; }
  errorcode_t register_external_variable(const char* name, uint32_t type, void* address, PsOnlineCallback callback);
  errorcode_t add_query(const char* name, uint32_t type, void* address, PsOnlineCallback callback,
                        uintptr_t argument);
  // A query from another thread: it joins the query table in the next cycle.
  errorcode_t post_query(const char* name, uint32_t type, void* address, PsOnlineCallback callback,
                         uintptr_t argument);
  errorcode_t select_query(uint32_t id, const char* table, const char* selection, const char* condition);
  // A select's answer (valid, the selected text, the select's id) for this terminal's project.
  void post_select_answer(uint32_t valid, const char* text, uintptr_t id) const;
  errorcode_t txreq_writeonce();
  errorcode_t txreq_query();
  // Writes one value now (the queue's records go through here).
  errorcode_t write_value(const psonline_value_record& record);
  void store_external_value(const char* text, void* address, uint32_t type);
  void clear_pending_writes();
  const psonline_pending_entry& pending_write(uint32_t i) const { return writes_[i]; }
  const psonline_pending_entry& query(uint32_t i) const { return queries_[i]; }

  // The fixed pauses of the answers (refused list, value polling); tests let them pass on the
  // settable clock.
  using Pause = void (*)(int32_t ms);
  static void set_pause(Pause pause);
  std::recursive_timed_mutex& lock_for_test() { return list_lock_; }
  static void pause(int32_t ms);
  // Logs the display in on the master's test system (the mc handler's eleventh refusal in a
  // row, or the project's request) with the configured access code.
  void testsys_login() override;

 protected:
  // Handlers of the command table.
  errorcode_t rxack_login(int32_t negative, uint32_t mismatch);
  errorcode_t rxack_linkmode(int32_t negative, uint32_t mismatch);
  errorcode_t rxack_config(int32_t negative, uint32_t mismatch);
  errorcode_t rxack_exit(int32_t negative, uint32_t mismatch);
  errorcode_t rxreq_touch(int32_t negative, uint32_t sequence);
  errorcode_t rxack_defcompllist(int32_t negative, uint32_t mismatch);
  errorcode_t rxack_readlist(int32_t negative, uint32_t mismatch);
  errorcode_t rxack_updatelist(int32_t negative, uint32_t mismatch);
  errorcode_t rxack_appendlist(int32_t negative, uint32_t mismatch);
  errorcode_t rxack_getforcelist(int32_t negative, uint32_t mismatch);
  errorcode_t rxack_writeonce(int32_t negative, uint32_t sequence);
  errorcode_t rxack_query(int32_t negative, uint32_t sequence);

  friend const PsoCommand& psonline_command(int row);

  // Checks the frame while its fields are still joined by TAB.
  bool verify_checksum();
  void report_checksum_failure();

  // The list lock (recursive): the dispatcher waits for it at most 100 ms.
  std::recursive_timed_mutex list_lock_;

 private:
  void append_run(const uint8_t* bytes, uint32_t size);
  void close_field();
  void write_out(std::string& frame, int row);

  // Receive buffer: field starts in the data area, and the texts each closed by a NUL.
  std::unique_ptr<uint32_t[]> starts_;
  std::unique_ptr<char[]> data_;
  uint32_t field_count_ = 0;
  uint32_t bytes_ = 0;
  char code_[3] = {};
  bool data_full_reported_ = false;

  int32_t checksum_mode_ = kPsoChecksumSum;
  PsoChecksums tx_;
  bool sequence_mode_ = false;
  uint32_t sequence_ = 1;
  uint32_t sequence_sent_[kPsoRows] = {};
  uint64_t request_time_[kPsoRows] = {};
  bool ls_outstanding_ = false;
  bool configured_ = false;
  int32_t oversize_ = 0;
  int32_t protocol_option_ = 0;
  uint32_t received_characters_ = 0;
  std::string out_frame_;

  void reset_list_header();
  errorcode_t add_project_variable(CPSVars& vars, int index);
  errorcode_t send_names(int row, uint32_t from, uint32_t to);
  void after_values(bool stored);
  void report_refusal(char second);
  errorcode_t report_mismatch(char c0, char c1);
  // A positive, requested answer of the row with its own sequence number; otherwise false
  // with the refusal or mismatch handled and the handler's result in rc.
  bool value_answer_expected(int32_t negative, uint32_t mismatch, int row, errorcode_t* rc);
  psonline_pending_entry* find_query(const char* name);

  std::unique_ptr<psonline_list_entry[]> entries_;
  uint32_t count_ = 0;
  uint32_t defined_ = 0;
  uint32_t external_count_ = 0;
  uint32_t first_external_ = 0;
  bool changed_ = true;
  bool append_refused_ = false;
  int32_t list_state_ = kListDefining;
  uint32_t generation_ = 0;
  int32_t restart_mode_ = 0;
  bool deferred_read_ = false;
  uint32_t mf_requests_ = 0;
  uint32_t mc_refusals_ = 0;
  // Project variables whose master's value could not be applied, reported once each per session.
  std::vector<int32_t> unapplied_reported_;
  psonline_pending_entry writes_[kPsoPendingEntries];
  psonline_pending_entry queries_[kPsoPendingEntries];
  void check_timeouts(bool busy[3]);
  void maintain_list(const bool busy[3]);
  void forward_message();
  void take_project_state(PS& backend, bool with_colour);
  void give_project_state(PS& backend);
  PsDrawingState project_state_;
  PsDrawingColour terminal_colour_;
  uint32_t terminal_scheme_ = 0;

  std::unique_ptr<HeartbeatClient> heartbeat_;
  std::atomic<bool> heartbeat_active_{true};
  // Written on the terminal thread; read by the destructor once that thread has ended.
  std::atomic<bool> entered_{false};
  mqd_t message_queue_ = 0;
  uint32_t update_count_ = 0;
  RuntimeContainer* container_ = nullptr;
  // The master's touch: where the finger is and whether it is down.
  int32_t touch_x_ = 0;
  int32_t touch_y_ = 0;
  bool touch_pressed_ = false;
  std::mutex inbox_lock_;
  std::vector<psonline_pending_entry> query_inbox_;
  mqd_t send_queue_ = 0;
  mqd_t external_queue_ = 0;
  // Last: its jobs end before anything else of the terminal goes.
  vemtic::BackgroundJobs jobs_;
};

// The target runtime's sender of the project's selects: a query of the registered terminal.
errorcode_t psonline_select_sender(uint32_t id, const char* table, const char* columns, const char* condition);

// The terminal controller's maker (TermCtrlTerminalFactory::ps_online) of the PS-online
// terminal of mode 10: one per runtime container (the controller's), made on first use and
// kept until psonline_terminal_release; null without a controller.
base_terminal* make_psonline_terminal(std::istream* input, std::ostream* output, const MonitorImageRecord* image,
                                      TermCtrl* controller);
// Destroys the PS-online terminal of a container that ends (its controller and PS task are gone
// already): a later container, even at the same address, gets a terminal of its own.
void psonline_terminal_release(RuntimeContainer* container);
