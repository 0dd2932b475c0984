#pragma once
// Result codes of the engine tables, and the priority words of their message records.
#include <cstdint>

constexpr uint32_t PS_ERR_BAD_OPERAND = 0x47000016;         // bad element index or value
constexpr uint32_t PS_ERR_WRONG_TYPE = 0x47000017;          // not an array, incompatible element
constexpr uint32_t PS_ERR_TEXT_TABLE = 0x4700001a;          // text entry out of range or unreadable
constexpr uint32_t PS_ERR_VARIABLE_TABLE_FULL = 0x4700001b; // variable cannot be added or read
constexpr uint32_t PS_ERR_GROW_FAILED = 0x47000040;
constexpr uint32_t PS_ERR_OUT_OF_MEMORY = 0x47000046;
constexpr uint32_t PS_ERR_PAGE_TABLE_FULL = 0x47000047;
constexpr uint32_t PS_ERR_CORRUPT_TABLE = 0x47000092;       // bad position or count
constexpr uint32_t PS_ERR_BAD_VARIABLE = 0x470000f5;

constexpr uint16_t PS_PRIO_INFO = 0x4000;
constexpr uint16_t PS_PRIO_WARNING = 0x8000;
constexpr uint16_t PS_PRIO_ERROR = 0xA000;
