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

// The camera's address as CAMERA_IP carries it: one decimal number.
std::string AddressAsDecimal(const std::string& dotted);

}  // namespace fakecam
