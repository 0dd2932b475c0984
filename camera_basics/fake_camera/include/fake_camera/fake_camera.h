#pragma once
// A network camera of generation 3 as far as its TCP configuration port goes, for tests and
// benchmarks: it listens on a loopback address (127.0.0.7x), holds every setting of the
// viewer's settings table, answers set frames with their echo and read frames with the value,
// counts connections and exchanges, keeps every frame it received and can misbehave per
// command. It can also connect back to the display, as the camera does after an outer-core
// image.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fakecam {

enum class Fault {
  none,
  no_reply,     // the frame is read, nothing is answered
  late_reply,   // the answer comes after the fault's delay
  wrong_echo,   // a set is answered with another command's echo
  two_lines,    // the answer and a second line arrive in one segment
  no_tab,       // a read is answered without the TAB before the value
  non_number,   // a read is answered with "abc"
  no_cr,        // the answer lacks its final CR
  oversized,    // a read is answered with 70,000 bytes without CR
  raw,          // the answer is the bytes given with SetRawReply
};

// Misbehaviour of a firmware update.
enum class UpdateFault {
  none,
  close_at_block,     // block k: the connection is closed instead of answered
  silent_at_block,    // block k: no answer
  late_at_block,      // block k: the answer comes after the delay
  no_digits,          // the update request is answered without a block size
  no_callback,        // an outer-core request drops the link and never calls back
  foreign_callback,   // an outer-core request calls back from another address only
  mute_callback,      // an outer-core request calls back but answers nothing
  bad_te,             // the finish command does not check out (no answer)
};

class FakeCamera {
 public:
  // Listens on address:port (port 0: a free one). Throws when it cannot listen.
  explicit FakeCamera(const std::string& address = "127.0.0.71", uint16_t port = 0);
  ~FakeCamera();
  FakeCamera(const FakeCamera&) = delete;
  FakeCamera& operator=(const FakeCamera&) = delete;

  const std::string& address() const { return address_; }
  uint16_t port() const;

  // Settings by camera command name (CAMERA_IP as the decimal number).
  void SetValue(const std::string& command, const std::string& value);
  std::string Value(const std::string& command) const;

  // Misbehaviour of one command ("*": every command); delay for late_reply.
  void SetFault(const std::string& command, Fault fault, int delay_ms = 0);
  void ClearFaults();
  // Answers the command (or an update operation such as "TU") with exactly these bytes.
  void SetRawReply(const std::string& command, const std::string& bytes);
  // Closes every connection after it has carried n more exchanges (0: off).
  void CloseAfter(int n);
  // Stops listening: further connects are refused; open connections stay.
  void Refuse();
  // Stops listening and drops every connection (the camera is unplugged).
  void Vanish();
  // Listens again on the same address and port.
  void Return();
  // Writes bytes on every open connection without being asked.
  void SendUnasked(const std::string& bytes);
  // Connects from the camera's address to 127.0.0.1:port and serves that connection.
  bool ConnectBack(uint16_t port);

  // Generation 2: 640 x 480 pictures and the application version given (the adaptive JPEG
  // control's rule reads it).
  void UseGeneration2(const std::string& application_version = "V1.10");

  // Firmware update: the block size that "TU" answers; the port on 127.0.0.1 that an
  // outer-core request calls back to (from the camera's own address); the fault of the next
  // transfers (a block fault strikes once); the CRC that "TE" must carry (unset: any).
  void SetBlockSize(int size);
  void SetCallbackPort(uint16_t port);
  void SetUpdateFault(UpdateFault fault, int block = 0, int delay_ms = 0);
  void ExpectCrc(int32_t crc);
  // The image of a kind ("CAM_FPGA", "CAM_OUT") that the camera runs: the factory image until
  // a transfer of that kind completed with a checked "TE".
  std::string InstalledImage(const std::string& kind) const;
  // Blocks of the current or last transfer; transfers completed.
  int Blocks() const;
  int CompletedTransfers() const;
  // Waits until the camera called back after an outer-core request (false after timeout_ms).
  bool WaitCallback(int timeout_ms) const;

  int Connects() const;
  // Waits until at least n connections were taken (false after timeout_ms).
  bool WaitConnects(int n, int timeout_ms) const;
  int Exchanges() const;
  std::vector<std::string> Frames() const;  // every frame received, raw, CR included
  void ClearFrames();
  // Waits until at least n frames were received (false after timeout_ms).
  bool WaitFrames(std::size_t n, int timeout_ms) const;
  // Called with each frame in its log form (the program prints them).
  void OnFrame(std::function<void(const std::string&)> callback);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string address_;
};

// Writes all bytes on a connected socket (stops at the first error).
void SendAll(int fd, const std::string& bytes);

// The frames of a set and of a read as the display sends them.
inline std::string SetFrame(const std::string& name, const std::string& value) {
  return "\x1BMS" + name + "\t" + value + "\r";
}
inline std::string ReadFrame(const std::string& name) { return "\x1BMO" + name + "\r"; }

// The camera's address as CAMERA_IP carries it: one decimal number.
std::string AddressAsDecimal(const std::string& dotted);

}  // namespace fakecam
