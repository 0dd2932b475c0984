#pragma once
#include <string>

// SetTime as the display program's protobuf-c code encodes it.
std::string PackSetTimeC(const char* timestamp, const char* src_app);
