// Typed operations on value holders, exported for the run-time, and the retained writes that
// keep the guard copies of retain memory.
#pragma once

#include <cstdint>

#include "ctl_rt/runtime_interface.h"

extern "C" {

// The empty text the text kinds' extremes point to.
extern const char* const lzs_empty_string;

void lzs_maxvalue(lzs_mem_t* holder, iec_size_t kind);
void lzs_minvalue(lzs_mem_t* holder, iec_size_t kind);

uint8_t MemModulEQ(iec_size_t kind, const lzs_mem_t* a, const lzs_mem_t* b);
uint8_t MemModulNE(iec_size_t kind, const lzs_mem_t* a, const lzs_mem_t* b);
uint8_t MemModulGE(iec_size_t kind, const lzs_mem_t* a, const lzs_mem_t* b);
uint8_t MemModulGT(iec_size_t kind, const lzs_mem_t* a, const lzs_mem_t* b);
uint8_t MemModulLT(iec_size_t kind, const lzs_mem_t* a, const lzs_mem_t* b);
uint8_t MemModulLE(iec_size_t kind, const lzs_mem_t* a, const lzs_mem_t* b);

int32_t MemModulToDint(iec_size_t kind, const lzs_mem_t* holder);
float MemModulToReal(iec_size_t kind, const lzs_mem_t* holder);

void MemModulCopy(iec_size_t kind, lzs_mem_t* destination, const lzs_mem_t* source);
void MemModulAbsolute(iec_size_t kind, lzs_mem_t* holder);
void MemModulIncrement(iec_size_t kind, lzs_mem_t* holder);
void MemModulClear(lzs_mem_t* holder);
uint32_t MemModulRaw(const lzs_mem_t* holder);

void MemModulAdd(iec_size_t kind, lzs_mem_t* destination, const lzs_mem_t* a, const lzs_mem_t* b);
void MemModulSub(iec_size_t kind, lzs_mem_t* destination, const lzs_mem_t* a, const lzs_mem_t* b);
void MemModulMul(iec_size_t kind, lzs_mem_t* destination, const lzs_mem_t* a, const lzs_mem_t* b);
void MemModulMulD(iec_size_t kind, lzs_mem_t* destination, const lzs_mem_t* a, float factor);
lzs_mem_t* MemModulAddMul(iec_size_t kind, lzs_mem_t* destination, const lzs_mem_t* a,
                          const lzs_mem_t* b, int32_t n);
int32_t MemModulSubDiv(iec_size_t kind, const lzs_mem_t* a, const lzs_mem_t* b,
                       const lzs_mem_t* c);
void MemModulSqrt(iec_size_t kind, lzs_mem_t* destination, const lzs_mem_t* source);

// Retained writes of cell 1 to 2,048 of bank 2: written only when the value changes, with the
// retain copy and the inverted copy.
void ST_M_X3(uint16_t cell, uint8_t value);
void ST_M_B3(uint16_t cell, uint8_t value);
void ST_M_S3(uint16_t cell, int8_t value);
void ST_M_W3(uint16_t cell, uint16_t value);
void ST_M_I3(uint16_t cell, int16_t value);
void ST_M_D3(uint16_t cell, uint32_t value);
void ST_M_T3(uint16_t cell, int32_t value);
void ST_M_R3(uint16_t cell, float value);
void ST_M_3(uint16_t cell, iec_size_t kind, const lzs_mem_t* holder);

}  // extern "C"
