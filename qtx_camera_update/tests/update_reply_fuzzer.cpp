// Fuzz target: any text as the camera's reply to the update request and to a block or finish
// command. The block size is a number of 2 .. 2147483647 read from the reply's leading digits
// or nothing; the payload of a reply is its tail, without one final CR; the payload read as a
// block size and a CRC, and the reply escaped for the log.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "camera_basics/camera_protocol.h"
#include "qtx_camera_update/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  int32_t block_size = -1;
  const bool ok = ParseBlockSize(reply, block_size);
  if (ok && block_size < 2) std::abort();
  if (!ok && block_size != 0) std::abort();
  if (ok) {
    // The same number as the C library reads it from the text up to its first NUL.
    errno = 0;
    const long long reference = std::strtoll(reply.c_str(), nullptr, 10);
    if (reference != block_size) std::abort();
  }
  const std::string payload = network::replyPayload(reply);
  const auto ends_with = [&reply](const std::string& tail) {
    return tail.size() <= reply.size() && reply.compare(reply.size() - tail.size(), tail.size(), tail) == 0;
  };
  const bool had_cr = !reply.empty() && reply.back() == '\r';
  if (!ends_with(had_cr ? payload + "\r" : payload)) std::abort();
  // The payload as the block size and as a CRC (the same text the command line takes), and the
  // reply as the log shows it: no control character of the protocol stays raw.
  int32_t payload_size = -1;
  if (ParseBlockSize(payload, payload_size) && payload_size < 2) std::abort();
  const int32_t crc = ParseCrc(payload);
  (void)crc;
  const std::string logged = network::escapeControlCharacters(reply);
  if (logged.find_first_of("\r\n\t\x07\x1B") != std::string::npos) std::abort();
  return 0;
}
