#pragma once
// The byte-code interpreter: a stack machine over the 32-bit words of a byte-code table. This
// unit holds the object itself (operand stack, call stack, run-control state), its
// construction, initialisation and reset, and the host's accessors to the operand stack. The
// opcode handlers, the run loop and the frame operator plug into it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "SafeExecuter.h"
#include "display_osal/display_osal.h"
#include "ps_types.h"

class RuntimeContainer;
class CPSTab;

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

constexpr errorcode_t PS_ERR_STACK_UNDER = 0x47000014;
constexpr errorcode_t PS_ERR_STACK_OVER = 0x47000015;
constexpr errorcode_t PS_ERR_NO_HANDLER = 0x47000019;
constexpr errorcode_t PS_ERR_NULL_BUFFER = 0x470000a6;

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

// One image that SHOWIMAGE keeps decoded.
struct PsCachedImage {
  char file[256];
  uint32_t width;
  uint32_t height;
  uint8_t* pixels;  // owned (new[])
};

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
  // Removes the top entry; 0x47000014 on an empty array.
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
  const char* GetCurrentProjectName() const { return current_project_; }
  void SetCurrentProjectName(const char* name);
  const char* GetStoredCurrentPage() const { return stored_page_; }
  Handler GetHandler(uint32_t opcode) const { return opcode < PS_DISPATCH_SIZE ? dispatch_[opcode] : nullptr; }
  SafeExecuterQueue& GetExecuterQueue() { return executers_; }
  semaphore* GetRunSemaphore() const { return run_sem_; }
  semaphore* GetWakeSemaphore() const { return wake_sem_; }

 private:
  errorcode_t psd_no_handler();
  void FillDispatchTable();
  // The host index as an absolute entry index, or an error.
  errorcode_t HostEntry(int index, int* absolute) const;
  PsStackEntry* PushSlot(uint32_t tag, errorcode_t* rc);

  RuntimeContainer* container_;
  std::unique_ptr<Handler[]> dispatch_;
  std::unique_ptr<PsStackEntry[]> stack_storage_;

 public:
  // The operand stack and program counter stay public members under their old names: every
  // operator of the engine indexes them directly.
  PsStackEntry* stk;
  int stkpnt = PS_STACK_BOTTOM;
  int32_t pc = -1;

 private:
  int32_t end_word_ = 0;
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
  uint64_t last_copypage_ms_ = 0;
  SafeExecuterQueue executers_;

  char stored_page_[PS_STACK_TEXT_SIZE] = {};
  char current_project_[PS_STACK_TEXT_SIZE] = {};
};
