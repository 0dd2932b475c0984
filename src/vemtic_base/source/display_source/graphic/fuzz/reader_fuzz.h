#pragma once
// The three file readers as fuzz entries: each takes arbitrary bytes and must answer with a
// result code, never crash, overrun or leak.
#include <cstddef>
#include <cstdint>

int FuzzBmpReader(const uint8_t* data, size_t size);
int FuzzPcxReader(const uint8_t* data, size_t size);
int FuzzFntReader(const uint8_t* data, size_t size);
