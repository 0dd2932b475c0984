// The built-in keyboard layout (German) and the translation of key codes through it.
#include "vemtic_source/keyboard_tables.h"

#include <initializer_list>
#include <mutex>
#include <utility>

namespace {

// Slots 0 to 4 can be replaced through keyboard_table_set. Slot 5 can be fetched, but that
// function does not accept it.
constexpr int kSlots = 6;

// Guards the table pointers and the caps lock flag together, so one translation picks its slot and
// reads its table without a change in between.
std::mutex g_lock;
// Empty until keyboard_tables_init has run; keyboard_translate_char answers 0 for an empty slot.
std::shared_ptr<KeyboardTable> g_tables[kSlots];
bool g_caps_lock = false;

// Key codes from..to give the characters first, first + 1, ...
void Run(KeyboardTable& t, int from, int to, int first) {
  // Both ends are included: Run(t, 0x1E, 0x26, 0x31) fills nine keys with 0x31 to 0x39.
  for (int k = from; k <= to; ++k) t[static_cast<size_t>(k)] = static_cast<uint8_t>(first + k - from);
}
void Set(KeyboardTable& t, std::initializer_list<std::pair<int, int>> pairs) {
  for (const auto& p : pairs) t[static_cast<size_t>(p.first)] = static_cast<uint8_t>(p.second);
}

// Letters a..x in order, then the German z and y swapped.
void Letters(KeyboardTable& t, int a) {
  Run(t, 0x04, 0x1B, a);
  // With a = 0x61, code 0x1B ends the run at 0x78 (x), 0x1C gives 0x7A (z) and 0x1D gives 0x79
  // (y).
  Set(t, {{0x1C, a + 0x19}, {0x1D, a + 0x18}});
}

KeyboardTable BuiltIn(int slot) {
  // Starts zeroed, so a key code that a slot does not list translates to 0. Later Run and Set
  // calls overwrite earlier ones, which makes their order matter.
  KeyboardTable t{};
  const auto enter_to_space = [&t] { Set(t, {{0x28, 0x0D}, {0x29, 0x1B}, {0x2A, 0x08}, {0x2B, 0x09}, {0x2C, 0x20}}); };
  const auto keypad_operators = [&t] { Set(t, {{0x54, 0x2F}, {0x55, 0x2A}, {0x56, 0x2D}, {0x57, 0x2B}}); };
  switch (slot) {
    case 0:
      Letters(t, 0x61);
      Run(t, 0x1E, 0x26, 0x31);
      Set(t, {{0x27, 0x30}});
      enter_to_space();
      Set(t, {{0x2D, 0xDF}, {0x2E, 0x3D}, {0x2F, 0xFC}, {0x30, 0x2B}, {0x31, 0x5C}, {0x32, 0x23}, {0x33, 0xF6},
              {0x34, 0xE4}, {0x35, 0x5E}, {0x36, 0x2C}, {0x37, 0x2E}, {0x38, 0x2D}, {0x39, 0x39}});
      Run(t, 0x3A, 0x45, 0x80);
      Set(t, {{0x4F, 0x72}, {0x50, 0x71}});
      keypad_operators();
      Set(t, {{0x58, 0x0D}});
      Run(t, 0x59, 0x61, 0x31);
      Set(t, {{0x62, 0x30}, {0x63, 0x2C}, {0x64, 0x3C}, {0x67, 0x3D}});
      Run(t, 0x68, 0x6B, 0x8C);
      Run(t, 0x6C, 0x73, 0x98);
      Set(t, {{0xFF, 0xAA}});
      break;
    case 1:
    case 3:
      Letters(t, 0x41);
      Set(t, {{0x1E, 0x21}, {0x1F, 0x22}, {0x20, 0xA7}, {0x21, 0x24}, {0x22, 0x25}, {0x23, 0x26}, {0x24, 0x2F},
              {0x25, 0x28}, {0x26, 0x29}, {0x27, 0x3D}});
      enter_to_space();
      Set(t, {{0x2D, 0x3F}, {0x2E, 0x2B}, {0x2F, 0xDC}, {0x30, 0x2A}, {0x31, 0x7C}, {0x32, 0x27}, {0x33, 0xD6},
              {0x34, 0xC4}, {0x35, 0xB0}, {0x36, 0x3B}, {0x37, 0x3A}, {0x38, 0x5F}, {0x39, 0x39}});
      Run(t, 0x3A, 0x45, 0x80);
      Run(t, 0x46, 0x4E, 0x46);
      Set(t, {{0x4F, 0x52}, {0x50, 0x51}});
      keypad_operators();
      if (slot == 1) Set(t, {{0x64, 0x3E}});
      // Has to follow Letters, which gave this key 0x50 (P); slot 3 replaces it with 0xF0.
      if (slot == 3) Set(t, {{0x13, 0xF0}});
      break;
    case 2:
      // Starting at 0x01 turns the letters into control codes: a gives 0x01, x gives 0x18, z gives
      // 0x1A and y gives 0x19.
      Letters(t, 0x01);
      Run(t, 0x1E, 0x25, 0x80);
      Set(t, {{0x26, 0x92}, {0x27, 0x93}});
      enter_to_space();
      // Key 0x28 was just set to 0x0D by enter_to_space, so this line must come after that call
      // for 0x9D to stand.
      Set(t, {{0x28, 0x9D}, {0x2D, 0xDF}, {0x2E, 0x3D}, {0x2F, 0xFC}, {0x30, 0x7E}, {0x31, 0x5C}, {0x32, 0x23},
              {0x33, 0xF6}, {0x34, 0xE4}, {0x36, 0x2C}, {0x37, 0x2E}, {0x38, 0x2D}, {0x39, 0x39}});
      Run(t, 0x3A, 0x45, 0x90);
      Run(t, 0x46, 0x4E, 0x46);
      Set(t, {{0x4F, 0x12}, {0x50, 0x11}});
      keypad_operators();
      break;
    case 4:
      Set(t, {{0x08, 0x80}, {0x10, 0xB5}, {0x14, 0x40}, {0x1F, 0xB2}, {0x20, 0xB3}, {0x24, 0x7B}, {0x25, 0x5B},
              {0x26, 0x5D}, {0x27, 0x7D}, {0x2D, 0x5C}, {0x30, 0x7E}, {0x4F, 0x72}, {0x50, 0x71}, {0x64, 0x7C}});
      break;
    default:
      Run(t, 0x3A, 0x41, 0xA8);
      Run(t, 0x42, 0x45, 0xB8);
      Run(t, 0x68, 0x6B, 0xBC);
      Run(t, 0x6C, 0x73, 0xC8);
      break;
  }
  return t;
}

// The slot of a modifier byte, or -1 when the combination has no table.
int SlotOf(uint8_t modifier, bool caps_lock) {
  // Whole byte values are matched, not single bits, so a combination such as 6 (2 + 4) has no slot
  // even though 2 and 4 each have one.
  switch (modifier) {
    // Caps lock counts only when no modifier is held; with 2, 32 or 34 the slot is 1 either way.
    case 0: return caps_lock ? 1 : 0;
    case 1: case 16: case 17: return 2;
    case 2: case 32: case 34: return 1;
    case 3: case 18: case 19: case 33: case 35: case 48: case 49: case 50: case 51: return 3;
    case 4: return 5;
    case 5: case 20: case 21: case 64: return 4;
    default: return -1;
  }
}

}  // namespace

void keyboard_tables_init() {
  std::lock_guard<std::mutex> hold(g_lock);
  // Also discards tables set earlier through keyboard_table_set, while the caps lock flag stays as
  // it is.
  for (int k = 0; k < kSlots; ++k) g_tables[k] = std::make_shared<KeyboardTable>(BuiltIn(k));
}

void keyboard_table_set(int index, std::shared_ptr<KeyboardTable> table) {
  if (index < 0 || index > 4) return;
  // A null table brings back the built-in one for this slot. It is built before the lock is taken,
  // so translation does not wait for it.
  if (!table) table = std::make_shared<KeyboardTable>(BuiltIn(index));
  std::lock_guard<std::mutex> hold(g_lock);
  g_tables[index] = std::move(table);
}

// The caller shares ownership, so the table stays alive even if its slot is replaced later.
std::shared_ptr<KeyboardTable> keyboard_table_get(int index) {
  if (index < 0 || index >= kSlots) return nullptr;
  std::lock_guard<std::mutex> hold(g_lock);
  return g_tables[index];
}

void keyboard_set_caps_lock(bool on) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_caps_lock = on;
}

uint8_t keyboard_translate_char(uint8_t key_code, uint8_t modifier) {
  std::lock_guard<std::mutex> hold(g_lock);
  const int slot = SlotOf(modifier, g_caps_lock);
  if (slot < 0 || !g_tables[slot]) return 0;
  return (*g_tables[slot])[key_code];
}
