// The engine's narrow interface for the layers above it.
#include "vemtic_engine/engine.h"

#include <algorithm>

#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/psd.h"

namespace vemtic::engine {

// A container may exist without an interpreter. The functions below that need one test the pointer
// themselves, so callers need not ask here first.
bool HasInterpreter(const RuntimeContainer& container) { return container.GetInterpreter() != nullptr; }

// The result is 0 both without an interpreter and when the interpreter itself counts 0;
// HasInterpreter tells the two cases apart.
int32_t ErasePageCount(const RuntimeContainer& container) {
  const PsByteCodeInterpreter* interpreter = container.GetInterpreter();
  return interpreter ? interpreter->GetErasepageCount() : 0;
}

// Without an interpreter the call does nothing, and the caller gets no sign of it.
void WakeInterpreter(RuntimeContainer& container) {
  if (PsByteCodeInterpreter* interpreter = container.GetInterpreter()) interpreter->Wakeup();
}

// The name comes back as a string of its own, empty when there is no interpreter.
std::string LastOperatorName(const RuntimeContainer& container) {
  const PsByteCodeInterpreter* interpreter = container.GetInterpreter();
  return interpreter ? interpreter->GetLastOperatorName() : std::string();
}

// The interpreter fills the local vector through a reference; without an interpreter it stays
// empty.
std::vector<std::pair<int32_t, int32_t>> CallStack(const RuntimeContainer& container) {
  std::vector<std::pair<int32_t, int32_t>> calls;
  if (const PsByteCodeInterpreter* interpreter = container.GetInterpreter()) interpreter->GetCallStack(calls);
  return calls;
}

// One text per stack entry, from the highest index down to 0. The size counts the closing zero
// byte: with 8, each text holds at most 7 characters. With 0 there is no room even for that byte,
// so the result is empty, as it is without an interpreter.
std::vector<std::string> StackTexts(const RuntimeContainer& container, uint32_t size) {
  std::vector<std::string> texts;
  const PsByteCodeInterpreter* interpreter = container.GetInterpreter();
  if (!interpreter || size == 0) return texts;
  std::vector<char> entry(size);
  // The unsigned counter runs one above the index, so it can stop at 0 without wrapping round:
  // three entries give the indices 2, 1, 0.
  for (uint32_t k = interpreter->GetStackCount(); k > 0; --k) {
    // The buffer is shared by all entries; clearing it keeps the rest of a longer text from
    // showing behind a shorter one.
    std::fill(entry.begin(), entry.end(), '\0');
    interpreter->FormatStackEntry(static_cast<int>(k - 1), entry.data(), size, false);
    // Ends the text even when the formatter filled the whole buffer, since emplace_back reads up
    // to the first zero byte.
    entry[size - 1] = '\0';
    texts.emplace_back(entry.data());
  }
  return texts;
}

graph_screen_t* LegacyScreen(const RuntimeContainer& container) { return container.GetLegacyScreen(); }

PS* TerminalBackend(const RuntimeContainer& container) { return container.GetTerminalBackend(); }

int32_t ScreenHeight(const RuntimeContainer& container) { return container.GetHeight(); }

errorcode_t PushPointerEvent(RuntimeContainer& container, uint32_t code, int32_t x, int32_t y) {
  return container.PushMouseEvent(static_cast<int>(code), x, y);
}

PostScript::ConfigurationCallbackHandler* ConfigurationHandler(const RuntimeContainer& container) {
  return container.GetConfigurationHandler();
}

ContainerPart* UserConfig(const RuntimeContainer& container) { return container.GetUserConfig(); }

const char* DisplayRole(const RuntimeContainer& container) { return container.GetDisplayRole(); }

const char* MessagePoolName(const RuntimeContainer& container) { return container.GetMessagePoolName(); }

void SetMessagePoolName(RuntimeContainer& container, const char* name) { container.SetMessagePoolName(name); }

// The flag reaches the container as 1 or 0; the names arrive in the caller's vector and the
// container's error code is passed on unchanged.
errorcode_t VariableIdentifiers(RuntimeContainer& container, std::vector<std::string>& names, bool only_scope_3) {
  return container.GetVariableIdentifiers(names, only_scope_3 ? 1 : 0);
}

bool ExternalVariableInterface(const RuntimeContainer& container) {
  return container.GetExternalVariableInterface() != 0;
}

PostScript::VariableAccessCallbackHandler* VariableAccessHandler(const RuntimeContainer& container) {
  return container.GetVariableAccessHandler();
}

CPSVars* Variables(RuntimeContainer& container) { return container.GetRuntimeVariables(); }

// Takes a pointer, unlike its neighbours, and converts it implicitly to the host interface; a null
// container gives a null host.
PsRuntimeHost* VariableHost(RuntimeContainer* container) { return container; }

const CPSTab* Table(const RuntimeContainer& container) { return container.GetTable(); }

TargetRuntime* QueryUnit(const RuntimeContainer& container) { return container.GetTargetRuntime(); }

void SetCommFaultMarker(RuntimeContainer& container, uint32_t on) { container.SetCommFaultMarker(on); }

GraphicControllerInterface* DrawingSetUp(const RuntimeContainer& container) { return container.GetGraphicController(); }

PS* ActiveBackend(const RuntimeContainer& container) { return container.GetActiveBackend(); }

// Here the back-end reaches the caller as the argument of the callback, whereas ActiveBackend
// returns the bare pointer.
void WithActiveBackend(const RuntimeContainer& container, const std::function<void(PS*)>& use) {
  container.WithActiveBackend(use);
}

errorcode_t PushKey(RuntimeContainer& container, uint8_t key) { return container.PushKey(key); }

errorcode_t TakeMouseDown(RuntimeContainer& container, bool_t* valid, int* x, int* y) {
  return container.GetMouseDown(valid, x, y);
}

errorcode_t TakeMouseUp(RuntimeContainer& container, bool_t* valid, int* x, int* y) {
  return container.GetMouseUp(valid, x, y);
}

int32_t DeferredRenderingTimeout(const RuntimeContainer& container) { return container.GetDeferredRenderingTimeout(); }

void SetDeferredRenderingTimeout(RuntimeContainer& container, int32_t ms) { container.SetDeferredRenderingTimeout(ms); }

PsOnlineTerminal* PsOnline(const RuntimeContainer& container) { return container.GetPsOnline(); }

void SetPsOnline(RuntimeContainer& container, PsOnlineTerminal* terminal) { container.SetPsOnline(terminal); }

}  // namespace vemtic::engine
