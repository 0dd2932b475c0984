#pragma once
// Argument conventions shared by the families of the system functions.
#include <cstdint>
#include <string>
#include <vector>

struct PsStackEntry;

// Exact name comparison, and a prefix that matches only at the start of the name.
bool PsSysIs(const char* name, const char* text);
bool PsSysPrefix(const char* name, const char* prefix);
// An entry's value read as text, whatever its tag (at most 639 characters).
std::string PsSysEntryText(const PsStackEntry& e);

// The value word as int32; a Real rounded by adding 0.501 when positive, else subtracting 0.501,
// then truncated (0.499 gives 1, -0.6 gives -1).
int32_t PsSysIntegerArgument(const PsStackEntry& e);
// The lowest byte of the value word, whatever the tag; non-zero means on.
uint8_t PsSysFlagArgument(const PsStackEntry& e);
// A signed 32-bit number in the base given (0: decimal, "0x" hexadecimal, leading 0 octal); it
// ends at the first character that does not belong to it; no number gives 0; beyond the range,
// the nearest limit.
int32_t PsSysParseInt32(const char* text, int base);
// A project's text for the program log: backslash, CR, LF and ';' escaped with a backslash.
std::string PsSysEscapeLogText(const std::string& text);

// Cuts the text into at most n fields at runs of delimiter characters (leading delimiters
// skipped); field n is the whole rest of the text from its first non-delimiter character. True
// when exactly n fields were found.
bool PsSysSplitFields(const std::string& text, const char* delimiters, size_t n, std::vector<std::string>* fields);
// Two unsigned numbers separated by a space or tab ("640 480"); false when the text is empty,
// begins with a blank or has no blank.
bool PsSysParseNumberPair(const std::string& text, uint32_t* a, uint32_t* b);
