#pragma once
// Bounded copies into the 640-byte text fields of operand-stack entries and variables.
#include <cstddef>

// Copies min(destsz - 1, count, strlen(src) + 1) bytes of src and terminates dest there;
// returns 0. dest and src must not be null and destsz not 0 (asserted).
int my_strncpy_s(char* dest, size_t destsz, const char* src, size_t count);
