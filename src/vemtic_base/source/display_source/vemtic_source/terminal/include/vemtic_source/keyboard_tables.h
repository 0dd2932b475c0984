#pragma once
// The keyboard layout tables: six tables of 256 bytes that turn a keyboard usage code and the
// modifier byte of its report into a character code (0: no character). The built-in set is a
// German layout; the monitor image may replace tables 0 to 3.
#include <array>
#include <cstdint>
#include <memory>

using KeyboardTable = std::array<uint8_t, 256>;

// Installs the built-in tables in slots 0 to 5.
void keyboard_tables_init();
// Replaces the table of slot 0 to 4 (other slots are ignored); null restores the built-in one.
void keyboard_table_set(int index, std::shared_ptr<KeyboardTable> table);
// The table of slot 0 to 5, or null.
std::shared_ptr<KeyboardTable> keyboard_table_get(int index);
// Caps lock: keys without modifier use the Shift table.
void keyboard_set_caps_lock(bool on);
// The character of a key code under the modifier byte (bit 0 left Ctrl, 1 left Shift, 2 left
// Alt, 4 right Ctrl, 5 right Shift, 6 right Alt); 0 for any other combination.
uint8_t keyboard_translate_char(uint8_t key_code, uint8_t modifier);
