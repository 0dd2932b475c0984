#pragma once
// The byte-code interpreter: a stack machine over the 32-bit words of a byte-code table. This
// unit holds the object itself (operand stack, call stack, run-control state), its
// construction, initialisation and reset, and the host's accessors to the operand stack. The
// opcode handlers, the run loop and the frame operator plug into it.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vemtic_engine/SafeExecuter.h"
#include "display_osal/display_osal.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/ps_types.h"
#include "syscheck/errorcode.h"

class RuntimeContainer;
class CPSTab;
class PsByteCodeInterpreter;

// Operand-stack entry tags.
enum PsStackEntryType : uint32_t {
  IS_NUM = 0,
  IS_STRING = 1,
  IS_MATRIX = 2,
  IS_BOOL = 3,
  IS_REAL = 4,
  IS_ARRAY = 5,
  IS_RESERVED = 6,
  IS_VARREF = 7,
};

constexpr int PS_STACK_SIZE = 901;
constexpr int PS_STACK_BOTTOM = 201;     // sp of an empty stack
constexpr int PS_STACK_LIVE_END = 700;   // last entry of the live area
constexpr int PS_STACK_TEXT_SIZE = 640;  // at most 639 characters and a terminator
constexpr int PS_CALL_DEPTH = 50;
constexpr uint32_t PS_DISPATCH_SIZE = 0x9000;

struct PsMatrixRecord {
  double m[6];  // a, b, c, d, tx, ty
  double line_width;
  uint32_t non_scaling;
  double line_width_scale;
};

struct PsStackEntry {
  uint32_t valtype;
  union {
    int32_t i;
    float f;
    uint32_t w;
    char s[PS_STACK_TEXT_SIZE];
    PsMatrixRecord matrix;
  } v;
};

struct PsCallRecord {
  int32_t origin;
  int32_t target;
};

struct PsSavedGraphicsState {
  double matrix[6];
  double line_width;
};

// Frees what the image decoder allocated.
struct PsDecodedPixelsFree {
  void operator()(uint8_t* pixels) const { std::free(pixels); }
};

// One image that SHOWIMAGE keeps decoded.
struct PsCachedImage {
  char file[PS_STACK_TEXT_SIZE] = {};
  uint32_t width = 0;
  uint32_t height = 0;
  std::unique_ptr<uint8_t, PsDecodedPixelsFree> pixels;  // the decoder's own buffer
};

// Replaces the container's active back-end at a frame boundary: queued on the interpreter's
// executer queue, it runs when COPYPAGE drains the queue.
class SwitchGraphicEngineExecuter : public SafeExecuter {
 public:
  explicit SwitchGraphicEngineExecuter(PsByteCodeInterpreter* interpreter) : interpreter_(interpreter) {}
  ~SwitchGraphicEngineExecuter() override = default;
  uint32_t execute() override;
  void SetEngineType(PostScript::RenderingEngineType::Enum type) { type_ = type; }
  PostScript::RenderingEngineType::Enum GetEngineType() const { return type_; }

 private:
  PsByteCodeInterpreter* interpreter_;  // its container is the one switched
  PostScript::RenderingEngineType::Enum type_ = static_cast<PostScript::RenderingEngineType::Enum>(2);
};

// Where a run that reports its errors to its host failed.
struct PsInterpretErrorRecord {
  int32_t position;  // the failing word
  double value;
  CPSTab* table;
};
// Answers 0 to go on with the next word; any other value ends the run with it.
using PsInterpretErrorCallback = std::function<errorcode_t(errorcode_t result, const PsInterpretErrorRecord& record)>;

class PsByteCodeInterpreter {
 public:
  using Handler = errorcode_t (PsByteCodeInterpreter::*)();

  explicit PsByteCodeInterpreter(RuntimeContainer* container);
  ~PsByteCodeInterpreter();
  PsByteCodeInterpreter(const PsByteCodeInterpreter&) = delete;
  PsByteCodeInterpreter& operator=(const PsByteCodeInterpreter&) = delete;

  errorcode_t Init();
  void Reset(CPSTab* table);
  void CopyStateFrom(const PsByteCodeInterpreter& other);
  void FreeImageCache();
  errorcode_t GetCallStack(std::vector<std::pair<int32_t, int32_t>>& out) const;
  errorcode_t CheckStackGuards() const;

  // Wakes a COPYPAGE that waits out the frame time (input events).
  void Wakeup();

  bool IsHostRouting() const;
  void ReportSysParamSet(const char* name, int32_t value);

  // Host accessors; indices count from the bottom of the stack (0 = deepest entry).
  uint32_t GetStackCount() const { return static_cast<uint32_t>(stkpnt - PS_STACK_BOTTOM); }
  errorcode_t GetStackEntryType(int index, uint32_t* tag) const;
  errorcode_t GetStackInteger(int index, int32_t* value) const;
  errorcode_t GetStackBoolean(int index, uint32_t* value) const;
  errorcode_t GetStackReal(int index, float* value) const;
  errorcode_t GetStackString(int index, const char** text) const;
  errorcode_t GetStackMatrix(int index, double m[6]) const;
  errorcode_t GetStackArrayReference(int index, uint32_t* variable) const;
  errorcode_t SetStackInteger(int index, int32_t value);
  errorcode_t SetStackBoolean(int index, bool value);
  errorcode_t SetStackReal(int index, float value);
  errorcode_t SetStackString(int index, const char* text, uint32_t length);
  errorcode_t FormatStackEntry(int index, char* buffer, uint32_t size, bool blank) const;
  errorcode_t PushInteger(int32_t value);
  errorcode_t PushReal(float value);
  errorcode_t PushBoolean(uint32_t value);
  errorcode_t PushString(const char* text);
  errorcode_t PushArrayReference(uint32_t variable);
  errorcode_t PushVariableValue(int32_t variable);
  PostScript::GenericValue StackEntryToGenericValue(const PsStackEntry& entry) const;
  errorcode_t PushGenericValue(const PostScript::GenericValue& value);
  // Removes the top entry; PS_ERR_STACK_UNDER on an empty array.
  errorcode_t Pop();

  // State read by the run control, the operators and the host.
  RuntimeContainer* GetContainer() const { return container_; }
  int32_t GetPc() const { return pc; }
  int32_t GetEndWord() const { return end_word_; }
  int32_t GetCallDepth() const { return call_depth_; }
  int32_t GetErasepageCount() const { return erasepage_count_; }
  int32_t GetTypesettingMode() const { return typesetting_mode_; }
  double GetLineWidth() const { return line_width_; }
  const PsStackEntry& Entry(int absolute) const { return stk[absolute]; }
  int GetStackPointer() const { return stkpnt; }
  // The process-wide current project name (psd_sys_names.cpp).
  std::string GetCurrentProjectName() const;
  void SetCurrentProjectName(const char* name);
  const char* GetStoredCurrentPage() const { return stored_page_; }
  Handler GetHandler(uint32_t opcode) const { return opcode < PS_DISPATCH_SIZE ? dispatch_[opcode] : nullptr; }
  SafeExecuterQueue& GetExecuterQueue() { return executers_; }
  // The container's table was replaced: operand words come from the new one from now on.
  void DropCodeWindow() {
    run_count_ = 0;
    run_code_ = nullptr;
  }
  semaphore* GetRunSemaphore() const { return run_sem_; }
  semaphore* GetWakeSemaphore() const { return wake_sem_; }

  // ---- dispatch (psd_dispatch.cpp) ----
  std::string GetOperatorName(uint32_t opcode) const;
  std::string GetLastOperatorName() const;
  static std::string GetErrFuncName(int32_t opcode);
  void DumpCode(int32_t position) const;

  // ---- run loop and run control (psd_run.cpp) ----
  errorcode_t StartOrResumeInterpret(int32_t startPc, uint32_t endPc);
  errorcode_t InterpretRange(int32_t start, int32_t end, bool initTypeset, bool restoreColour);
  errorcode_t InterpretRangeAt(int32_t start, int32_t end, bool setPage, int32_t dx, int32_t dy);
  errorcode_t RunLoop();
  errorcode_t HandleOperatorError(errorcode_t rc);
  void SetPageSize(int32_t width, int32_t height);
  errorcode_t RequestStop(uint32_t mode);
  // A stop that holds until it is let go (the project runner's): unlike RequestStop, it also ends
  // a run that has not begun yet at its first word, and it wakes a run waiting for its frame.
  void HoldStop(bool on);
  errorcode_t WaitForRunEnd();
  errorcode_t RequestVariableReset();
  errorcode_t ExecuteSafely(SafeExecuter& executer);
  errorcode_t ExecuteOperator(CPSTab* table, uint32_t opcode);
  void SetStrongTypeChecking(uint32_t on) { strong_type_checking_ = on; }
  uint32_t IsStrongTypeChecking() const { return strong_type_checking_; }
  bool IsRunning() const { return running_ != 0; }
  // The run loop does the common case of its hottest opcodes (pushes, arithmetic, stack
  // operators, block bookkeeping) itself and hands every other word, and every case that fails,
  // to the opcode's table handler. Off, every word goes through the table: tests run programs
  // both ways and compare the outcome.
  void SetInlineDispatch(bool on) { inline_dispatch_ = on; }
  bool IsInlineDispatch() const { return inline_dispatch_; }
  // The setting new interpreters start with (test programs that run every word through the table).
  static void SetInlineDispatchDefault(bool on);
  bool IsHalted() const { return halted_ != 0; }
  int32_t GetRepeatDepth() const { return repeat_index_; }

  // ---- frame operator (psd_copypage.cpp) ----
  errorcode_t SwitchGraphicEngine(PostScript::RenderingEngineType::Enum type);
  SwitchGraphicEngineExecuter& GetEngineSwitch() { return engine_switch_; }
  int32_t GetPageWidth() const { return page_width_; }
  int32_t GetPageHeight() const { return page_height_; }
  uint32_t GetNonScaling() const { return non_scaling_; }

  // ---- operator handlers (psd_stack_ops.cpp, psd_arith_ops.cpp, psd_control_ops.cpp) ----
  errorcode_t psd_noperation();
  errorcode_t psd_push_num();
  errorcode_t psd_push_b();
  errorcode_t psd_push_f();
  errorcode_t psd_push_m();
  errorcode_t psd_push_s();
  errorcode_t psd_push_array();
  errorcode_t psd_array_decl();
  errorcode_t psd_pushtrue();
  errorcode_t psd_pushfalse();
  errorcode_t psd_pop();
  errorcode_t psd_exch();
  errorcode_t psd_dup();
  errorcode_t psd_copy();
  errorcode_t psd_index();
  errorcode_t psd_roll();
  errorcode_t psd_clear();
  errorcode_t psd_count();
  errorcode_t psd_type();
  errorcode_t psd_add();
  errorcode_t psd_sub();
  errorcode_t psd_mul();
  errorcode_t psd_div();
  errorcode_t psd_idiv();
  errorcode_t psd_mod();
  errorcode_t psd_atan();
  errorcode_t psd_exp();
  errorcode_t psd_abs();
  errorcode_t psd_neg();
  errorcode_t psd_round();
  errorcode_t psd_bitshift();
  errorcode_t psd_sqrt();
  errorcode_t psd_log();
  errorcode_t psd_ln();
  errorcode_t psd_sin();
  errorcode_t psd_cos();
  errorcode_t psd_rand();
  errorcode_t psd_eq();
  errorcode_t psd_ne();
  errorcode_t psd_ge();
  errorcode_t psd_gt();
  errorcode_t psd_le();
  errorcode_t psd_lt();
  errorcode_t psd_and();
  errorcode_t psd_or();
  errorcode_t psd_xor();
  errorcode_t psd_not();
  errorcode_t psd_goto();
  errorcode_t psd_return();
  errorcode_t psd_exec();
  errorcode_t psd_if();
  errorcode_t psd_else_begin();
  errorcode_t psd_loop();
  errorcode_t psd_repeat_begin();
  errorcode_t psd_repeat();
  errorcode_t psd_exit();
  errorcode_t psd_exit_repeat();
  errorcode_t psd_quit();
  errorcode_t psd_proc_begin();
  errorcode_t psd_run_begin();
  errorcode_t psd_push_dummy();
  errorcode_t psd_stack();
  errorcode_t psd_breakpoint();
  errorcode_t psd_sqlview();
  errorcode_t psd_exch_dummy();
  errorcode_t psd_copypage();

  // A handler entered behind the dispatch's stack check: it finds `Needs` live entries and room
  // for `Grows` more, or the stack stays as it is and the run hears of the under- or over-run.
  template <Handler H, int Needs, int Grows>
  errorcode_t psd_checked() {
    if (!HasEntries(Needs)) return PS_ERR_STACK_UNDER;
    if (!HasRoom(Grows)) return PS_ERR_STACK_OVER;
    return (this->*H)();
  }

 private:
  // Bounds of the operand stack and of the code, checked by every handler: byte-code comes
  // from project files and must not reach outside the stack or the code.
  // Each is one unsigned comparison when n is a constant: the live area holds kLiveEntries.
  static constexpr int64_t kLiveEntries = PS_STACK_LIVE_END + 1 - PS_STACK_BOTTOM;
  // The run loop asks the same of its own copy of the stack pointer.
  static bool HasEntriesAt(int sp, int64_t n) {
    return n >= 0 && n <= kLiveEntries &&
           static_cast<uint64_t>(int64_t{sp} - PS_STACK_BOTTOM - n) <= static_cast<uint64_t>(kLiveEntries - n);
  }
  static bool HasRoomAt(int sp, int64_t n) {
    return n <= kLiveEntries &&
           static_cast<uint64_t>(int64_t{sp} - PS_STACK_BOTTOM) <= static_cast<uint64_t>(kLiveEntries - n);
  }
  bool HasEntries(int64_t n) const { return HasEntriesAt(stkpnt, n); }
  bool HasRoom(int64_t n) const { return HasRoomAt(stkpnt, n); }
  // The inline operand word k places after pc; PS_ERR_RANGE (and pc at the end) beyond the code.
  // Inside a run the code window of the run loop answers; otherwise the container's table.
  errorcode_t InlineWord(int k, uint32_t* word) {
    const uint64_t pos = static_cast<uint64_t>(int64_t{pc} + k);
    if (pos < run_count_) {
      *word = run_code_[pos];
      return 0;
    }
    return InlineWordFromTable(k, word);
  }
  errorcode_t InlineWordFromTable(int k, uint32_t* word);
  // A stop, a halt or a variable reset waits: the requests of other threads, read together.
  bool RequestPending() const {
    return (stop_request_.load(std::memory_order_relaxed) | halted_.load(std::memory_order_relaxed) |
            variable_reset_request_.load(std::memory_order_relaxed)) != 0;
  }
  // Pushes the next code word as an entry of the given tag.
  errorcode_t PushInline(uint32_t tag);
  errorcode_t PushInlineChecked(uint32_t tag);
  // Enters a procedure at target (already checked to lie in the code).
  void EnterProcedure(int32_t target);
  int32_t CodeWordCount() const;
  errorcode_t WaitFrame(int32_t timeout_ms, bool* woken);

  int32_t repeat_counters_[20] = {};

  errorcode_t psd_no_handler();
  static const Handler* SharedDispatchTable();
  // For every opcode, the run loop's own case of it (0: the table handler runs), derived from
  // the handlers the table holds, and one entry more (0) for any word beyond the table; with
  // inlined false every entry is 0.
  static const uint8_t* InlineOpcodeIndex(bool inlined);
  void FillDispatchTable();
  // The host index as an absolute entry index, or an error.
  errorcode_t HostEntry(int index, int* absolute) const;
  PsStackEntry* PushSlot(uint32_t tag, errorcode_t* rc);

  RuntimeContainer* container_;
  const Handler* dispatch_;  // the table shared by every interpreter
  bool inline_dispatch_;
  std::unique_ptr<PsStackEntry[]> stack_storage_;

 public:
  // The operand stack and program counter stay public members under their old names: every
  // operator of the engine indexes them directly.
  PsStackEntry* stk;
  int stkpnt = PS_STACK_BOTTOM;
  int32_t pc = -1;

 private:
  int32_t end_word_ = 0;
  // The code of the table being run, taken by the run loop before every word (a handler may
  // replace the table) and emptied when the loop or a single operator ends.
  const uint32_t* run_code_ = nullptr;
  uint32_t run_count_ = 0;
  PsCallRecord call_stack_[PS_CALL_DEPTH] = {};
  int32_t call_depth_ = 0;
  int32_t repeat_index_ = 0;

  // Set by other threads (stop, pause, variable reset) and read by the run loop.
  std::atomic<uint32_t> stop_request_{0};
  std::atomic<uint32_t> pause_request_{0};
  std::atomic<uint32_t> halted_{0};
  std::atomic<uint32_t> variable_reset_request_{0};
  std::atomic<uint32_t> running_{0};

  int32_t page_width_ = 0;
  int32_t page_height_ = 0;

  int32_t latch_x_ = 0;
  int32_t latch_y_ = 0;
  uint32_t latch_flags_ = 0;
  uint32_t latch_generation_ = 0;

  uint32_t strong_type_checking_ = 0;
  int32_t typesetting_mode_ = 3;
  int32_t erasepage_count_ = 0;

  double line_width_ = 1.0;
  uint32_t non_scaling_ = 0;
  uint32_t scale_non_scaling_ = 0;
  double line_width_scale_ = 1.0;

  PsSavedGraphicsState saved_states_[2] = {};
  int32_t text_marker_ = -1;
  double text_x_offset_ = 0.0;
  double glyph_advance_ = 0.0;
  char text_buffer_[PS_STACK_TEXT_SIZE] = {};
  char* text_pointer_ = nullptr;
  int32_t saved_antialias_ = 0;

  uint32_t stack_guard_ = 0;

  std::vector<PsCachedImage> image_cache_;

  semaphore* run_sem_ = nullptr;
  semaphore* wake_sem_ = nullptr;
  int64_t last_frame_ns_ = 0;  // the frame timetable: when the last frame's time began
  // RAND's numbers: each interpreter draws its own, seeded by the time it was made.
  std::minstd_rand random_{static_cast<std::minstd_rand::result_type>(std::time(nullptr))};
  SafeExecuterQueue executers_;
  SwitchGraphicEngineExecuter engine_switch_{this};  // after the queue: leaves it when destroyed

  char stored_page_[PS_STACK_TEXT_SIZE] = {};

 public:
  // ---- string, conversion and variable operators (psd_string_ops.cpp) ----
  errorcode_t psd_stringps();
  errorcode_t psd_length();
  errorcode_t psd_strcat();
  errorcode_t psd_search();
  errorcode_t psd_strdelpos();
  errorcode_t psd_strget();
  errorcode_t psd_cvs();
  errorcode_t psd_cvrs();
  errorcode_t psd_cvi();
  errorcode_t psd_cvr();
  errorcode_t psd_cvx();
  errorcode_t psd_cvx_cvn();
  errorcode_t psd_def();
  errorcode_t psd_def_named();
  errorcode_t psd_array();
  errorcode_t psd_product();
  errorcode_t psd_languagelevel();

  // ---- text splitting and number texts (psd_split_ops.cpp), dash pattern (psd_setdash.cpp),
  // globals defined on demand (psd_glodemand.cpp) ----
  errorcode_t psd_splitstring();
  errorcode_t psd_ncvs();
  errorcode_t psd_nncvs();
  errorcode_t psd_setdash();
  errorcode_t psd_def_cvn_glodemand();

  // ---- graphics operators (psd_graphics_ops.cpp) ----
  errorcode_t psd_setrgbcolor();
  errorcode_t psd_moveto();
  errorcode_t psd_rmoveto();
  errorcode_t psd_lineto();
  errorcode_t psd_rlineto();
  errorcode_t psd_curveto();
  errorcode_t psd_arc();
  errorcode_t psd_arcn();
  errorcode_t psd_rectstroke();
  errorcode_t psd_rectfill();
  errorcode_t psd_translate();
  errorcode_t psd_rotate();
  errorcode_t psd_gradient_linear();
  errorcode_t psd_gradient_radial();
  errorcode_t psd_gradient_size();
  errorcode_t psd_gradient_boundingbox();
  errorcode_t psd_gradient_color_stop_rgb();
  errorcode_t psd_gradient_color_stop_rgba();
  errorcode_t psd_newpath();
  errorcode_t psd_closepath();
  errorcode_t psd_stroke();
  errorcode_t psd_fill();
  errorcode_t psd_eofill();
  errorcode_t psd_gradient_finish();
  errorcode_t psd_ignored();
  errorcode_t psd_setcharwidth();
  errorcode_t psd_currentpoint();
  errorcode_t psd_currentrgbcolor();
  errorcode_t psd_currentcolor();
  errorcode_t psd_setcolor();
  errorcode_t psd_setselcolor();
  errorcode_t psd_setflash();
  errorcode_t psd_getflashstate();
  errorcode_t psd_setlinecap();
  errorcode_t psd_setlinejoin();
  errorcode_t psd_currentlinecap();
  errorcode_t psd_currentlinewidth();
  errorcode_t psd_ineofill();
  errorcode_t psd_erasepage();
  errorcode_t psd_matrix();
  errorcode_t psd_currentmatrix();
  errorcode_t psd_dtransform();
  errorcode_t psd_transform();
  errorcode_t psd_itransform();
  errorcode_t psd_curveto_optimised();

  // ---- variable access and input events (psd_variable_ops.cpp) ----
  errorcode_t psd_push_v();
  errorcode_t psd_cvn();
  errorcode_t psd_push_variable_by_name();
  errorcode_t psd_get();
  errorcode_t psd_put();
  errorcode_t psd_store();
  errorcode_t psd_store_index_first();
  errorcode_t psd_mousedown();
  errorcode_t psd_mouseup();
  errorcode_t psd_keypressed();
  void StoreEntryInVariable(int32_t n, const PsStackEntry& e);
  // The first eight characters, four to a word, the first in the most significant byte.
  static void PackName8(const char* text, uint32_t* first, uint32_t* second);
  void FormatArrayTypeError(uint32_t actualTag, uint32_t expectedTag, const char* name);

 private:
  errorcode_t PushPointerEvent(bool press);

 public:
  // ---- messages, time, sound, queries and pointer (psd_sys_ops.cpp) ----
  errorcode_t psd_getmessagestate();
  errorcode_t psd_getmessagetext();
  errorcode_t psd_getmessageinfo();
  errorcode_t psd_setmessageack();
  errorcode_t psd_gettime();
  errorcode_t psd_getdate();
  errorcode_t psd_settime();
  errorcode_t psd_splitdtstr();
  errorcode_t psd_catdtstr();
  errorcode_t psd_realtime();
  errorcode_t psd_realtime_sec();
  errorcode_t psd_beep();
  errorcode_t psd_multibeep();
  errorcode_t psd_sound();
  errorcode_t psd_sqlselect();
  errorcode_t psd_sqlstate();
  errorcode_t psd_mouseposition();
  errorcode_t psd_mouseflick();
  // The next multibeep request reaches the audio handler even when it repeats the last one.
  void ForgetMultibeep() { multibeep_ = {}; }
  // "DINT", "STRI", "MATRIX", "BOOL", "REAL", "ARR", "reserved" or "undefined"
  // (psd_sys_names.cpp).
  static const char* GetStackTypeName(uint32_t tag);

  // ---- system functions (psd_sys_params.cpp, psd_sys_camera.cpp, psd_sys_project.cpp,
  // psd_sys_files.cpp) ----
  errorcode_t psd_getsysparam();
  errorcode_t psd_setsysparam();
  errorcode_t psd_showimage();
  size_t GetImageCacheCount() const { return image_cache_.size(); }
  const PsCachedImage* GetCachedImage(size_t k) const { return k < image_cache_.size() ? &image_cache_[k] : nullptr; }

 private:
  struct MultibeepRequest {
    uint32_t p[5];
    uint32_t on;
  };
  // The name entry is replaced by the result.
  void ResultInteger(int32_t value);
  void ResultBoolean(bool value);
  void ResultString(const std::string& text);
  void ResultReal(float value);
  bool psd_getsysparam_display(const char* name);
  void psd_getsysparam_camera(const char* name);
  void psd_getsysparam_config(const char* name);
  void psd_getsysparam_filedir(const char* name);
  void psd_getsysparam_version(const char* name);
  void psd_getsysparam_info(const char* name);
  void psd_getsysparam_persist(const char* name);
  void psd_getsysparam_runtime(const char* name);
  void psd_getsysparam_screenshot(const char* name);
  void psd_setsysparam_project(const PsStackEntry& value);
  bool psd_setsysparam_currentpage(const char* name);
  bool psd_setsysparam_display(const char* name, const PsStackEntry& value);
  errorcode_t psd_setsysparam_typeset(const PsStackEntry& value);
  void psd_setsysparam_camera(const char* name, const PsStackEntry& value);
  void psd_setsysparam_testsys(const char* name);
  void psd_setsysparam_config(const char* name, const PsStackEntry& value);
  errorcode_t psd_setsysparam_filedir(const char* name, const PsStackEntry& value);
  errorcode_t psd_setsysparam_screenshot(const char* name, const PsStackEntry& value);
  errorcode_t psd_setsysparam_log(const char* name, const PsStackEntry& value);
  void psd_get_calling_location(uint32_t flag, std::string* file, uint32_t* line) const;
  void ShowBitmap(const char* name);

  MultibeepRequest multibeep_ = {};

 public:
  // ---- line width, matrix, typesetting and text (psd_text_ops.cpp) ----
  errorcode_t psd_setlinewidth();
  errorcode_t psd_setlinewidth_nlw();
  errorcode_t psd_initmatrix();
  errorcode_t psd_setmatrix();
  errorcode_t psd_setmatrix_nlw();
  errorcode_t psd_scale();
  errorcode_t psd_scale_nlw();
  errorcode_t psd_show();
  errorcode_t psd_typeset_set_postscript();
  errorcode_t psd_typeset_set_cairo();
  errorcode_t psd_typeset_set_freetype();
  errorcode_t psd_selectfont();
  errorcode_t psd_stringwidth();
  errorcode_t psd_strw();
  errorcode_t psd_strwh();
  errorcode_t psd_strh();
  errorcode_t psd_strhl();

  // The typesetting mode (GetTypesettingMode): 0 the project's byte-code fonts, 1 FreeType,
  // 2 Cairo, 3 none chosen yet (texts are set as in 0).
  bool IsTypesetAvailable(uint32_t mode) const;
  errorcode_t SetTypesetMode(uint32_t mode);
  // Chooses the mode at the start of a run and after a back-end switch.
  errorcode_t InitTypesetMode();
  bool IsFreetypeAvailable() const;
  bool_t psd_using_external_fonts() const;
  // Width of a text and height of the font in the project's byte-code fonts.
  void MeasureText(const char* text, double* width, double* height);
  double GetFontSize() const { return font_size_; }
  double GetLineWidthScale() const { return line_width_scale_; }
  int32_t GetTextMarker() const { return text_marker_; }

 private:
  PS* ActiveBackend() const;
  double EffectiveLineWidth() const;
  errorcode_t SetLineWidthFromStack(uint32_t nonScaling);
  errorcode_t ScaleFromStack(bool keepScreenWidth);
  errorcode_t SetMatrixFromStack(bool withLineWidth);
  bool BackendSetsText() const;
  void SaveGraphicsState(int which);
  void RestoreMatrix(int which);
  errorcode_t BeginText();
  void EndText();
  void FinishText();
  // Width and height of the top entry's text in the current typesetting mode.
  void TopTextExtent(double* width, double* height);
  double GlyphHeight(const char* glyph);

  double font_size_ = 0.0;

 public:
  // ---- run entry with the host's error handling, page background, marking cross
  // (psd_run_tail.cpp) ----
  // Runs from start (0 unless 0 <= start < end) to the end of the code on a page of width x
  // height (the table's page for -1); operator errors go to the callback, or end the run.
  errorcode_t InterpretWithCallback(const PsInterpretErrorCallback& callback, int32_t start, int32_t end,
                                    int32_t width, int32_t height);
  errorcode_t PaintBackground();
  errorcode_t DrawMarkingCross();
  // True while a frame gets the marking cross: the legacy screen's marking switch is 1 or the
  // container's communication-fault marker is set.
  bool MarkingWanted() const;
  // How long a run that lost its back-end waits before it returns (milliseconds).
  void SetBackendFailurePause(int32_t ms) { backend_failure_pause_ms_ = ms; }

 private:
  int32_t backend_failure_pause_ms_ = 5000;
  // Set by the project runner (HoldStop), read when a run begins; kept apart from the members
  // the run loop reads all the time.
  std::atomic<uint32_t> stop_held_{0};
};
