#pragma once
// The process-wide system record: settings and state of the display that several modules
// of the base library share. Zero when the program starts.
#include <cstdint>

struct system_record_t {
  int32_t timezone_offset;     // seconds east of UTC
  uint32_t summer_time;        // 0 off, 1 on
  uint64_t current_time_ms;    // the time the event timers compare with
  uint32_t msgstack_position;  // remembered position in the message stack
  char language[32];           // system language of the message texts; empty when not set
  char serial_number[32];      // the display's serial number
  char module_id_number[16];   // module identification number
  char module_id_index[8];     // module identification index
};

system_record_t* system_record();
