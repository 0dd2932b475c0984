// The operator of the working-equipment tests: display soft keys and keyboard keys pressed and
// released at set times. The display reports one soft-key code at a time (0: none pressed); a
// later press of another soft key replaces the earlier one while both are held.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace we_testing {

class OperatorScript {
 public:
  // A soft key with its code pressed at `at_ms` and released `hold_ms` later.
  OperatorScript& SoftKey(int code, int at_ms, int hold_ms);
  // A keyboard key by name, pressed at `at_ms` and released `hold_ms` later.
  OperatorScript& Key(const std::string& name, int at_ms, int hold_ms);

  // The soft-key code the display reports at time `ms`.
  int SoftKeyAt(int ms) const;
  // Whether the keyboard key is down at time `ms`.
  bool KeyAt(const std::string& name, int ms) const;

 private:
  struct Press {
    int code;
    int from, to;  // pressed from `from` up to, not including, `to`
  };
  std::vector<Press> soft_;
  std::map<std::string, std::vector<Press>> keys_;
};

}  // namespace we_testing
