#pragma once
// The terminal trace: one line per block that crossed the emulation (from the master, to the
// master, a key, a touch, or a comment), written while a trace file is configured, and read
// back line by line when a trace is replayed.
#include <cstdint>
#include <string>

#include "syscheck/errorcode.h"

// Directions of a trace line.
constexpr uint32_t kTraceFromMaster = 0;  // "M2DLL> "
constexpr uint32_t kTraceToMaster = 1;    // "DLL2M> "
constexpr uint32_t kTraceKey = 2;         // "KEY>   "
constexpr uint32_t kTraceMouse = 3;       // "MOUSE> "
constexpr uint32_t kTraceComment = 4;     // "IGNORE>"

// Bytes below 32 become "\x" and two hex digits, a backslash becomes two; a percent sign
// becomes two when percent_flag is 1 (text that goes through a format later), else stays.
std::string TerminalEscapeData(const char* data, uint32_t size, uint32_t percent_flag);

// Appends one trace line "<ms> <tag><data>\n" to the file; the data of directions 0 to 2 is
// escaped, any other direction's text is written as it is. FILE_ERR_SET_TIMES when the file cannot
// be opened.
uint32_t TerminalDataToFile(const char* path, uint32_t direction, const char* data, uint32_t size);

// The escaped text of a buffer for a log line: at most 12 characters (a longer text is cut
// to 9 and "..." added).
std::string TerminalLogPreview(const char* data, uint32_t size);

// Parses one trace line in place: the decoded bytes (or a comment's text) replace the line
// and *size is their count; a MOUSE line gives x, y and pressed (size 0); an empty line is
// direction 4 with size 0, a blank one direction 4 with its length. 0, or -1 with the reason
// in *error.
int32_t TerminalParseTraceLine(char* line, uint32_t* size, uint32_t* x, uint32_t* y, bool* pressed,
                               uint32_t* direction, std::string* error);
