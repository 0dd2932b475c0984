// The engine's narrow interface for the layers above it.
#include "vemtic_engine/engine.h"

#include <algorithm>

#include "RuntimeContainer.h"
#include "psd.h"

namespace vemtic::engine {

bool HasInterpreter(const RuntimeContainer& container) { return container.GetInterpreter() != nullptr; }

int32_t ErasePageCount(const RuntimeContainer& container) {
  const PsByteCodeInterpreter* interpreter = container.GetInterpreter();
  return interpreter ? interpreter->GetErasepageCount() : 0;
}

void WakeInterpreter(RuntimeContainer& container) {
  if (PsByteCodeInterpreter* interpreter = container.GetInterpreter()) interpreter->Wakeup();
}

std::string LastOperatorName(const RuntimeContainer& container) {
  const PsByteCodeInterpreter* interpreter = container.GetInterpreter();
  return interpreter ? interpreter->GetLastOperatorName() : std::string();
}

std::vector<std::pair<int32_t, int32_t>> CallStack(const RuntimeContainer& container) {
  std::vector<std::pair<int32_t, int32_t>> calls;
  if (const PsByteCodeInterpreter* interpreter = container.GetInterpreter()) interpreter->GetCallStack(calls);
  return calls;
}

std::vector<std::string> StackTexts(const RuntimeContainer& container, uint32_t size) {
  std::vector<std::string> texts;
  const PsByteCodeInterpreter* interpreter = container.GetInterpreter();
  if (!interpreter || size == 0) return texts;
  std::vector<char> entry(size);
  for (uint32_t k = interpreter->GetStackCount(); k > 0; --k) {
    std::fill(entry.begin(), entry.end(), '\0');
    interpreter->FormatStackEntry(static_cast<int>(k - 1), entry.data(), size, false);
    entry[size - 1] = '\0';
    texts.emplace_back(entry.data());
  }
  return texts;
}

}  // namespace vemtic::engine
