#pragma once
// Opcode numbers that the byte-code table itself creates, inspects or patches. The full
// opcode set with its mnemonics and handlers belongs to the interpreter's dispatch.
#include <cstdint>

namespace PsOpcode {
constexpr uint32_t NOPERATION = 0x7000;
constexpr uint32_t DEF_BEGIN = 0x7010;
constexpr uint32_t EXCH_DUMMY = 0x7020;
constexpr uint32_t PUSH_i_hide = 0x7021;
constexpr uint32_t END_IF = 0x7022;
constexpr uint32_t END_IFELSE = 0x7023;
constexpr uint32_t REPEAT_BEGIN = 0x7025;
constexpr uint32_t PROC_NAME = 0x7026;
constexpr uint32_t PROC_BBOX = 0x7028;
constexpr uint32_t GOTO = 0x7030;
constexpr uint32_t GOTO_IsInDef = 0x7031;
constexpr uint32_t RETURN = 0x7032;
constexpr uint32_t PROC_BEGIN = 0x7033;
constexpr uint32_t PUSH_VarIndex = 0x7034;
constexpr uint32_t PAGE = 0x7055;
constexpr uint32_t PUSH_num = 0x7100;
constexpr uint32_t PUSH_b = 0x7101;
constexpr uint32_t PUSH_s = 0x7103;
constexpr uint32_t PUSH_v = 0x7105;
constexpr uint32_t PUSH_f = 0x7106;
constexpr uint32_t DEF = 0x7410;
constexpr uint32_t IF = 0x7700;
constexpr uint32_t ELSE_BEGIN = 0x7702;
constexpr uint32_t LOOP = 0x7703;
constexpr uint32_t REPEAT = 0x7704;
constexpr uint32_t EXIT = 0x7705;
constexpr uint32_t CVX = 0x7713;
constexpr uint32_t EXIT_REPEAT = 0x7723;

// Opcodes whose next word is an operand that a scan must not read as an instruction.
inline bool IsHiddenNumberPush(uint32_t word) { return word == PUSH_num || word == PUSH_i_hide; }
}  // namespace PsOpcode
