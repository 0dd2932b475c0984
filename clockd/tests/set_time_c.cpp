// The display program's protobuf-c encoding of SetTime, kept apart: its C struct carries the
// same name as the C++ message class.
#include "set_time_c.h"

#include "clockd.pb-c.h"

std::string PackSetTimeC(const char* timestamp, const char* src_app) {
  SetTime message;
  set_time__init(&message);
  message.timestamp = const_cast<char*>(timestamp);
  message.src_app = const_cast<char*>(src_app);
  std::string bytes(set_time__get_packed_size(&message), '\0');
  set_time__pack(&message, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}
