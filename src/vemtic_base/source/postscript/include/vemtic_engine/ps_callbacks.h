#pragma once
// The handler classes through which the engine tells its host about frames, documents,
// errors, the end or pause of a run, variable changes, queries, sounds, configuration,
// call-stack requests and system parameters. A host derives from the classes it needs (one
// object may derive from several) and hands the object to the runtime container.
#include <cstdint>
#include <string>
#include <vector>

#include "ps_types.h"

namespace PostScript {

// Kind numbers for RuntimeContainer::RemoveCallbackHandler.
struct CallbackHandlerKind {
  enum Enum : uint32_t {
    FrameRendered = 1,
    DocumentRendered = 2,
    LogMessage = 3,
    InterpretError = 4,
    InterpretPause = 5,
    InterpretRanToCompletion = 6,
    Variable = 7,
    Database = 8,
    CompileProgress = 9,
    CompileError = 10,
    CompileOperationFinished = 11,
    Audio = 12,
    Callstack = 13,
    VariableAccess = 14,
    PerformanceMeasure = 15,
    Configuration = 16,
    GlodemandRegistered = 17,
    SysParam = 18,
  };
};

class CallbackHandler {
 public:
  virtual ~CallbackHandler() = default;
};

// What the frame operations answer when a host class does not override them.
constexpr uint32_t FRAME_NOT_OVERRIDDEN = 123456;

class FrameRenderedCallbackHandler : public virtual CallbackHandler {
 public:
  virtual uint32_t OnRgbFrameRendered(uint32_t* pixels, uint32_t width, uint32_t height);
  virtual uint32_t OnBgraFrameRendered(uint8_t* pixels, uint32_t width, uint32_t height);
  virtual uint32_t OnRgbaFrameRendered(uint8_t* pixels, uint32_t width, uint32_t height);
  virtual uint32_t OnLegacyFrameRendered(uint8_t* pixels, uint32_t width, uint32_t height);
};

class DocumentRenderedCallbackHandler : public virtual CallbackHandler {
 public:
  virtual uint32_t OnSvgDocumentRendered(const uint8_t* data, uint32_t length);
  virtual uint32_t OnPdfDocumentRendered(const uint8_t* data, uint32_t length);
  virtual uint32_t OnPngDocumentRendered(const uint8_t* data, uint32_t length);
};

class LogMessageCallbackHandler : public virtual CallbackHandler {
 public:
  virtual void OnLogMessage(uint32_t severity, const std::string& message) = 0;
};

class InterpretErrorCallbackHandler : public virtual CallbackHandler {
 public:
  virtual uint32_t OnInterpretError(uint32_t code, const std::string& message, const std::string& file,
                                    int32_t line) = 0;
};

class InterpretPauseCallbackHandler : public virtual CallbackHandler {
 public:
  virtual void OnInterpretPause() = 0;
};

class InterpretRanToCompletionCallbackHandler : public virtual CallbackHandler {
 public:
  virtual void OnInterpretRanToCompletion(uint32_t a, uint32_t b) = 0;
};

class VariableCallbackHandler : public virtual CallbackHandler {
 public:
  virtual void OnVariableChanged(const char* name, const GenericValue& value) = 0;
};

class DatabaseCallbackHandler : public virtual CallbackHandler {
 public:
  virtual uint32_t OnSqlSelectEncountered(uint32_t query_id, const char* table, const char* columns,
                                          const char* condition, const char* result_name) = 0;
};

// The compiler's own handlers; the runtime container does not take them.
class CompileProgressCallbackHandler : public virtual CallbackHandler {
 public:
  virtual void OnProgressChanged(uint32_t percent, const std::string& text) = 0;
};

class CompileErrorCallbackHandler : public virtual CallbackHandler {
 public:
  virtual void OnCompileError(const CompileError& error) = 0;
};

class CompileOperationFinishedCallbackHandler : public virtual CallbackHandler {
 public:
  virtual void OnCompileOperationFinished(uint32_t result) = 0;
};

class AudioCallbackHandler : public virtual CallbackHandler {
 public:
  virtual void OnBeep(uint32_t a, uint32_t b, uint32_t c) = 0;
  virtual void OnMultibeepStart(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) = 0;
  virtual void OnMultibeepStop(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) = 0;
};

struct CallstackRecord {
  std::string file;
  uint32_t line = 0;
};

class CallstackCallbackHandler : public virtual CallbackHandler {
 public:
  virtual std::vector<CallstackRecord> OnCallstackRequest(uint32_t flag) = 0;
};

class VariableAccessCallbackHandler : public virtual CallbackHandler {
 public:
  virtual void OnVariableAccess(const char* name, const GenericValue& value) = 0;
};

class PerformanceMeasureCallbackHandler : public virtual CallbackHandler {
 public:
  virtual void OnPerformanceMeasure(const std::string& name, uint64_t microseconds) = 0;
};

class ConfigurationCallbackHandler : public virtual CallbackHandler {
 public:
  virtual void OnConfigurationRead(const char* key, char* buffer, uint32_t size) = 0;
  // The host's answer: 0 when it took the value, else its error (an installation it refused).
  virtual uint32_t OnConfigurationSet(const char* key, const char* value) = 0;
};

class GlodemandRegisteredCallbackHandler : public virtual CallbackHandler {
 public:
  virtual void OnGlodemandRegistered(const char* name, const GenericValue& value) = 0;
};

class SysParamCallbackHandler : public virtual CallbackHandler {
 public:
  virtual void OnSysParamSet(const std::string& name, int32_t value) = 0;
  virtual uint32_t OnSysParamGet(const std::string& name) = 0;
};

}  // namespace PostScript
