// The operator of the working-equipment tests.
#include "operator_script.h"

namespace we_testing {

OperatorScript& OperatorScript::SoftKey(int code, int at_ms, int hold_ms) {
  soft_.push_back({code, at_ms, at_ms + hold_ms});
  return *this;
}

OperatorScript& OperatorScript::Key(const std::string& name, int at_ms, int hold_ms) {
  keys_[name].push_back({1, at_ms, at_ms + hold_ms});
  return *this;
}

int OperatorScript::SoftKeyAt(int ms) const {
  int code = 0, since = -1;
  for (const Press& p : soft_) {
    // The latest start wins, and on equal starts the one scripted last. With code 5 held from 0 to
    // 1000 and code 7 from 400 to 600, time 500 gives 7 and time 700 gives 5 again.
    if (ms >= p.from && ms < p.to && p.from >= since) {
      code = p.code;
      since = p.from;
    }
  }
  return code;
}

bool OperatorScript::KeyAt(const std::string& name, int ms) const {
  // A lookup with [] would insert unknown names, which a const method cannot do.
  const auto it = keys_.find(name);
  if (it == keys_.end()) return false;
  for (const Press& p : it->second) {
    if (ms >= p.from && ms < p.to) return true;
  }
  return false;
}

}  // namespace we_testing
