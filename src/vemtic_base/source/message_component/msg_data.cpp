// Data items of message records: a tag byte and its payload, packed, little-endian.
// An item may end exactly at the end of the 996-byte buffer, for every kind alike.
#include <cstring>

#include "le_bytes.h"
#include "message_component/msg_put.h"

using msg_detail::GetLe;
using msg_detail::PutLe;

namespace {

// The sum is made in size_t, so a position near 65535 cannot wrap round to a small value and pass.
bool Fits(const uint16_t* position, size_t item_size) {
  return static_cast<size_t>(*position) + item_size <= MSG_DATA_BUFFER_SIZE;
}

// Shared writer of the fixed-size items. All checks come before the first write, so a refused item
// changes neither buffer nor position.
int AddScalar(uint8_t* buffer, uint16_t* position, uint8_t tag, uint64_t bits, int bytes) {
  if (!buffer || !position || !Fits(position, 1u + bytes)) return 0;
  buffer[*position] = tag;
  // Written byte by byte, since the payload behind the tag byte is usually not aligned.
  PutLe(buffer + *position + 1, bits, bytes);
  *position = static_cast<uint16_t>(*position + 1 + bytes);
  return 1;
}

int GetScalar(const uint8_t* buffer, uint16_t* position, uint8_t tag, uint64_t* bits, int bytes) {
  // The order matters: the range is checked before the tag is read, so a position beyond the
  // buffer is never dereferenced. A wrong tag leaves position and output as they were.
  if (!buffer || !position || !bits || !Fits(position, 1u + bytes) || buffer[*position] != tag) return 0;
  *bits = GetLe(buffer + *position + 1, bytes);
  *position = static_cast<uint16_t>(*position + 1 + bytes);
  return 1;
}

template <typename To, typename From>
To Bits(From value) {
  static_assert(sizeof(To) == sizeof(From), "same size");
  To out;
  // Copying the bytes keeps the bit pattern without breaking the aliasing rules: -2.0f becomes
  // 0xC0000000.
  std::memcpy(&out, &value, sizeof out);
  return out;
}

}  // namespace

extern "C" {

int msg_data_add_u32(uint8_t* buffer, uint16_t* position, uint32_t value) {
  return AddScalar(buffer, position, MSG_DATA_TAG_32, value, 4);
}

int msg_data_add_float(uint8_t* buffer, uint16_t* position, float value) {
  // Shares its tag with the 32-bit integer, so the item does not tell which it is; the reader has
  // to know. The same holds for double and the 64-bit integer.
  return AddScalar(buffer, position, MSG_DATA_TAG_32, Bits<uint32_t>(value), 4);
}

int msg_data_add_u64(uint8_t* buffer, uint16_t* position, uint64_t value) {
  return AddScalar(buffer, position, MSG_DATA_TAG_64, value, 8);
}

int msg_data_add_double(uint8_t* buffer, uint16_t* position, double value) {
  return AddScalar(buffer, position, MSG_DATA_TAG_64, Bits<uint64_t>(value), 8);
}

int msg_data_add_string(uint8_t* buffer, uint16_t* position, const char* text) {
  if (!buffer || !position || !text) return 0;
  // The scan stops after 996 bytes. A text that long then fails the check below, which needs two
  // more bytes for tag and terminator; 994 characters fill an empty buffer.
  const size_t length = strnlen(text, MSG_DATA_BUFFER_SIZE);
  if (!Fits(position, length + 2)) return 0;
  buffer[*position] = MSG_DATA_TAG_STRING;
  std::memcpy(buffer + *position + 1, text, length);
  buffer[*position + 1 + length] = '\0';
  *position = static_cast<uint16_t>(*position + length + 2);
  return 1;
}

int msg_data_add_blob(uint8_t* buffer, uint16_t* position, const void* data, uint16_t length) {
  // The three extra bytes are the tag and the 16-bit length. Empty blobs are refused.
  if (!buffer || !position || !data || length == 0 || !Fits(position, length + 3u)) return 0;
  buffer[*position] = MSG_DATA_TAG_BLOB;
  PutLe(buffer + *position + 1, length, 2);
  std::memcpy(buffer + *position + 3, data, length);
  *position = static_cast<uint16_t>(*position + length + 3);
  return 1;
}

int msg_data_get_u32(const uint8_t* buffer, uint16_t* position, uint32_t* value) {
  uint64_t bits;
  // value is tested first, because GetScalar would already have moved the position.
  if (!value || !GetScalar(buffer, position, MSG_DATA_TAG_32, &bits, 4)) return 0;
  *value = static_cast<uint32_t>(bits);
  return 1;
}

int msg_data_get_float(const uint8_t* buffer, uint16_t* position, float* value) {
  uint64_t bits;
  if (!value || !GetScalar(buffer, position, MSG_DATA_TAG_32, &bits, 4)) return 0;
  *value = Bits<float>(static_cast<uint32_t>(bits));
  return 1;
}

int msg_data_get_u64(const uint8_t* buffer, uint16_t* position, uint64_t* value) {
  return value ? GetScalar(buffer, position, MSG_DATA_TAG_64, value, 8) : 0;
}

int msg_data_get_double(const uint8_t* buffer, uint16_t* position, double* value) {
  uint64_t bits;
  if (!value || !GetScalar(buffer, position, MSG_DATA_TAG_64, &bits, 8)) return 0;
  *value = Bits<double>(bits);
  return 1;
}

int msg_data_get_blob(const uint8_t* buffer, uint16_t* position, const uint8_t** data, uint16_t* length) {
  // Tag and length must lie inside the buffer before either is read.
  if (!buffer || !position || !data || !length || !Fits(position, 3) || buffer[*position] != MSG_DATA_TAG_BLOB)
    return 0;
  const uint16_t n = static_cast<uint16_t>(GetLe(buffer + *position + 1, 2));
  // The length comes from the buffer itself, so the payload is checked separately: an announced
  // 1023 needs 1026 bytes and is refused, with the outputs unchanged.
  if (!Fits(position, n + 3u)) return 0;
  *data = buffer + *position + 3;
  *length = n;
  *position = static_cast<uint16_t>(*position + n + 3);
  return 1;
}

}  // extern "C"
