#pragma once
// Base64 of RFC 4648 with the standard alphabet: the engine interface's snapshot texts and the
// PNG documents the cairo back-end hands over as text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Each 3 bytes give 4 characters, the last group padded with "=" to 4; no line breaks.
std::string base64_encode(const uint8_t* data, std::size_t length);
// Reads up to the end, the first "=" or the first character outside the alphabet; a final
// group of 2 or 3 characters gives 1 or 2 bytes, a single leftover character nothing.
std::vector<uint8_t> base64_decode(const std::string& text);
