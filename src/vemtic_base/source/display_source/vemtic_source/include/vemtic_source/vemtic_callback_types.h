#pragma once
// The host's plain function types: what a host program registers to hear about frames,
// sounds, configuration, variables, terminal output, table queries and compile progress.
#include <cstdint>

typedef uint32_t (*FrameRenderedCallback_type)(uint32_t* pixels, uint32_t width, uint32_t height);
typedef void (*OnBeepCallback_type)(uint32_t duration, uint32_t frequency, uint32_t volume);
typedef void (*OnMultibeepStartCallback_type)(uint32_t duration1, uint32_t duration2, uint32_t frequency1,
                                              uint32_t frequency2, uint32_t volume);
typedef void (*OnMultibeepStopCallback_type)(uint32_t duration1, uint32_t duration2, uint32_t frequency1,
                                             uint32_t frequency2, uint32_t volume);
typedef uint32_t (*OnConfigurationReadCallback_type)(const char* key, char* value, uint32_t length);
typedef uint32_t (*OnConfigurationSetCallback_type)(const char* key, const char* value);
typedef void (*VariableCallback_type)(const char* name, uint32_t type, const char* value);
typedef void (*MonitorEmulationDataCallback_type)(char* data, uint32_t size);
typedef void (*DatabaseCallback_type)(const char* statement);
typedef void (*CompileProgressCallback_type)(uint32_t progress, uint32_t* user);
typedef void (*VariableTransferCallback_type)(const char* names);
