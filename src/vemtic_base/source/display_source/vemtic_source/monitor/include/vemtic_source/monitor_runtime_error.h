#pragma once
// The runtime error of a running project as the terminal thread shows it, and the two adapters
// through which the runtime container reports to the monitor emulation: interpret errors, and
// variable changes that go to the PS-online terminal.
#include <mqueue.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "display_osal/base_types.h"
#include "vemtic_engine/ps_callbacks.h"

class MonitorEmulationPrivate;
class RuntimeContainer;

// The last runtime error. Written on the interpreter's thread and read by the terminal thread
// in every pass, so every access holds its lock.
class PostscriptRuntimeError {
 public:
  struct Snapshot {
    uint32_t code = 0;
    std::string text;
    std::string position_text;
    std::string call_stack_text;
    std::vector<std::string> stack_entries;  // top of the stack first
    std::string source_file;
    uint32_t source_position = 0xFFFFFFFFu;
  };

  void SetPSRuntimeError(RuntimeContainer* container, uint32_t code, const std::string& message,
                         const std::string& file, uint32_t position);
  Snapshot Get() const;
  uint32_t Code() const;

 private:
  mutable std::mutex lock_;
  Snapshot record_;
};

// Puts the recorded error on the download screen (and requests SYSSTATE_ALERT).
void ShowRuntimeError(RuntimeContainer& container, const PostscriptRuntimeError::Snapshot& error);

class MonitorEmulationInterpretErrorCallbackHandler : public PostScript::InterpretErrorCallbackHandler {
 public:
  MonitorEmulationInterpretErrorCallbackHandler(RuntimeContainer* container, PostscriptRuntimeError* record)
      : container_(container), record_(record) {}
  uint32_t OnInterpretError(uint32_t code, const std::string& message, const std::string& file,
                            int32_t position) override;

 private:
  RuntimeContainer* container_;
  PostscriptRuntimeError* record_;
};

class MonitorEmulationVariableCallbackHandler : public PostScript::VariableCallbackHandler {
 public:
  MonitorEmulationVariableCallbackHandler(RuntimeContainer* container, int queue_depth);
  ~MonitorEmulationVariableCallbackHandler() override;
  void OnVariableChanged(const char* name, const PostScript::GenericValue& value) override;

 private:
  mqd_t queue_ = static_cast<mqd_t>(0);
  // The container it reports for, kept beside the queue; the records need only the queue.
  [[maybe_unused]] RuntimeContainer* container_;
};
