// What the stand-ins of pending_parts.cpp record: the calls that reach the UDS library, the DM1
// receiver and the transmission receivers until their own code joins the module.
#pragma once

#include "j1939/dispatch.h"

extern "C" {

enum { PENDING_J1939_LOG_SIZE = 256 };

typedef struct {
  char what[16];  // "DM1", "DM1 packet", "SOFT packet" or the transmission frame's name
  uint32_t identifier;
  uint8_t data[8];
  int32_t offset, end, last_packet;  // packets only
} pending_j1939_call_t;

typedef struct {
  uint32_t count;  // calls so far; the log keeps the last PENDING_J1939_LOG_SIZE
  pending_j1939_call_t call[PENDING_J1939_LOG_SIZE];
} pending_j1939_log_t;

extern pending_j1939_log_t pending_j1939_log;

}  // extern "C"
