#pragma once
// Opcode numbers that the byte-code table itself creates, inspects or patches. The full
// opcode set with its mnemonics and handlers belongs to the interpreter's dispatch.
#include <cstdint>
#include <vector>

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
constexpr uint32_t INTPRTAB = 0x7001;
constexpr uint32_t LOOP_BEGIN = 0x7024;
constexpr uint32_t STACK = 0x7038;
constexpr uint32_t FONTPROC = 0x703B;
constexpr uint32_t BREAKPOINT = 0x703D;
constexpr uint32_t PUSH_array = 0x7102;
constexpr uint32_t PUSH_m = 0x7104;
constexpr uint32_t POP = 0x7110;
constexpr uint32_t EXCH = 0x7111;
constexpr uint32_t DUP = 0x7112;
constexpr uint32_t COPY = 0x7113;
constexpr uint32_t INDEX = 0x7114;
constexpr uint32_t ROLL = 0x7115;
constexpr uint32_t CLEAR = 0x7116;
constexpr uint32_t COUNT = 0x7117;
constexpr uint32_t TYPE = 0x7118;
constexpr uint32_t ADD = 0x7200;
constexpr uint32_t SUB = 0x7201;
constexpr uint32_t MUL = 0x7202;
constexpr uint32_t DIV = 0x7203;
constexpr uint32_t IDIV = 0x7204;
constexpr uint32_t ABS = 0x7205;
constexpr uint32_t NEG = 0x7206;
constexpr uint32_t ROUND = 0x7207;
constexpr uint32_t MOD = 0x7208;
constexpr uint32_t ATAN = 0x7209;
constexpr uint32_t SIN = 0x7210;
constexpr uint32_t COS = 0x7211;
constexpr uint32_t PS_SQRT = 0x7212;
constexpr uint32_t PS_LOG = 0x7213;
constexpr uint32_t PS_LN = 0x7214;
constexpr uint32_t RAND = 0x7220;
constexpr uint32_t EXP = 0x7221;
constexpr uint32_t BITSHIFT = 0x7222;
constexpr uint32_t EQ = 0x7600;
constexpr uint32_t NE = 0x7601;
constexpr uint32_t GE = 0x7602;
constexpr uint32_t GT = 0x7603;
constexpr uint32_t LE = 0x7604;
constexpr uint32_t LT = 0x7605;
constexpr uint32_t PUSHTRUE = 0x7606;
constexpr uint32_t PUSHFALSE = 0x7607;
constexpr uint32_t AND = 0x7608;
constexpr uint32_t OR = 0x7609;
constexpr uint32_t NOT = 0x760A;
constexpr uint32_t XOR = 0x760B;
constexpr uint32_t IFELSE = 0x7701;
constexpr uint32_t EXEC = 0x7706;
constexpr uint32_t QUIT = 0x7707;
constexpr uint32_t RUN_BEGIN = 0x7721;
constexpr uint32_t RUN = 0x7724;
constexpr uint32_t SETLINEWIDTH = 0x7901;
constexpr uint32_t COPYPAGE = 0x7B0D;

// Codes the compiler generates or patches.
constexpr uint32_t ARRAY = 0x7300;
constexpr uint32_t STORE = 0x7411;
constexpr uint32_t STORE_BY_NAME = 0x7412;
constexpr uint32_t DEF_BY_NAME = 0x7414;
constexpr uint32_t DEF_BY_NAME_ON_DEMAND = 0x7415;
constexpr uint32_t CVX_CVN = 0x7714;
constexpr uint32_t SELECTFONT = 0x7E02;
constexpr uint32_t BRACKET_OPEN = 0x8212;
constexpr uint32_t ARRAY_DECL = 0x8214;

// Every opcode of the set, in the order of the opcode table.
std::vector<uint32_t> DefinedOpcodes();

// Inline operand words that an opcode's handler consumes (0 for unknown opcodes).
uint32_t InlineOperandWords(uint32_t opcode);

// Opcodes whose next word is an operand that a scan must not read as an instruction.
inline bool IsHiddenNumberPush(uint32_t word) { return word == PUSH_num || word == PUSH_i_hide; }
}  // namespace PsOpcode
