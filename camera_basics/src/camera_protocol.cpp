/*
 * Frames commands for the camera, exchanges them over a TCP socket and checks or trims the
 * replies. The public send calls build a frame from ESC to CR, take the socket mutex and go
 * through sendwithTCPConnection, which expects that mutex to be held already. Setters compare the
 * reply with an exact echo, while getters and update steps reduce it to its payload text. The
 * mutex is not recursive, so functions that take it must not be called while it is held.
 */
#include "camera_basics/camera_protocol.h"

#include <boost/system/system_error.hpp>

#include <cctype>
#include <cstdio>

#include "camera_basics/camera_pause.h"
#include "camera_basics/socket_handler.h"
#include "display_std_lib/logging.h"

namespace network {
namespace {

constexpr char kEsc = '\x1B';
constexpr char kCr = '\r';
constexpr char kTab = '\t';

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. An empty search text would match without end, so callers pass at least one
// character.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

std::string StripFinalCr(std::string text) {
  if (!text.empty() && text.back() == kCr) text.pop_back();
  return text;
}

// Command frames are logged whole. A longer frame is a firmware block of any bytes: the log gets
// its start, every byte outside printable ASCII written as \xNN, and its length.
constexpr std::size_t kLoggedFrameBytes = 64;

std::string FrameForLog(const std::string& frame) {
  if (frame.size() <= kLoggedFrameBytes) return escapeControlCharacters(frame);
  std::string out;
  for (std::size_t i = 0; i < kLoggedFrameBytes; ++i) {
    const unsigned char c = static_cast<unsigned char>(frame[i]);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // The longest output here is four characters plus the terminating zero, so eight bytes
      // suffice.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "... (" + std::to_string(frame.size()) + " bytes)";
}

void LogNoResponse(const std::string& frame) {
  VLOG_ERROR << "No response from camera received! Sent '" << FrameForLog(frame) << "'";
}

void LogSendFailed(const std::string& frame, bool expectReply) {
  VLOG_ERROR << "Send '" << FrameForLog(frame) << "' to cam...failed!";
  if (expectReply) LogNoResponse(frame);
}

// One locked exchange whose reply is reduced to its result text.
bool PayloadExchange(Socket& socket, std::mutex& mutex, const std::string& frame, std::string& reply,
                     int timeoutMs) {
  bool ok;
  {
    std::lock_guard<std::mutex> lock(mutex);
    ok = sendwithTCPConnection(socket, frame, true, reply, timeoutMs);
  }
  // The payload is cut after the lock is released because reply belongs to the caller; after a
  // failure it keeps its former text.
  if (ok) reply = replyPayload(reply);
  return ok;
}

}  // namespace

std::string escapeControlCharacters(const std::string& text) {
  std::string out = text;
  ReplaceAll(out, "\r", "\\r");
  ReplaceAll(out, "\n", "\\n");
  ReplaceAll(out, "\t", "\\t");
  ReplaceAll(out, "\x07", "\\x07");
  ReplaceAll(out, "\x1B", "\\x1B");
  return out;
}

// Takes what follows the first tab, so a reply of header, tab, 42 and CR gives 42. Later tabs stay
// in the text, and a reply without a tab is returned whole apart from its last CR.
std::string replyPayload(const std::string& reply) {
  std::size_t tab = reply.find(kTab);
  return StripFinalCr(tab == std::string::npos ? reply : reply.substr(tab + 1));
}

// JPEG_QUALITY with 80 becomes ESC, MSJPEG_QUALITY, tab, 80, CR.
std::string setFrame(const std::string& command, const std::string& value) {
  return std::string(1, kEsc) + "MS" + command + kTab + value + kCr;
}

// Builds the answer that sendTCPcommandSet demands: ESC, msJPEG_QUALITY, CR for a JPEG_QUALITY
// command.
std::string setEcho(const std::string& command, const std::string& value) {
  std::string echo = std::string(1, kEsc) + "ms" + command;
  // The camera repeats the value only for the adaptive JPEG control.
  if (command == "ACT_JPEG_CTRL") echo += kTab + value;
  return echo + kCr;
}

bool connectSocket(Socket& socket, std::mutex& mutex, const std::string& host, const std::string& port,
                   size_t timeoutMs) {
  bool ok;
  {
    std::lock_guard<std::mutex> lock(mutex);
    SocketHandler handler(socket);
    ok = handler.connect_socket(host, port, timeoutMs);
  }
  if (ok) {
    VLOG_INFO << "Connect to socket [" << host << " / " << port << "]...ok!";
  } else {
    VLOG_WARN << "Connect to socket [" << host << " / " << port << "]...failed!";
  }
  return ok;
}

bool openSocketServer(Socket& socket, std::mutex& mutex, const std::string& address, size_t timeoutMs) {
  bool ok;
  {
    std::lock_guard<std::mutex> lock(mutex);
    SocketHandler handler(socket);
    ok = handler.open_socket_server(address, static_cast<int>(timeoutMs));
  }
  if (ok) {
    VLOG_INFO << "Open socket server [" << address << "]...ok!";
  } else {
    VLOG_WARN << "Open socket server [" << address << "]...failed!";
  }
  return ok;
}

// The pause runs after the mutex is released, so other threads are not held up by it. PauseMs may
// shorten it, and a socket that was already closed still gets the wait.
bool closeSocket(Socket& socket, std::mutex& mutex, int pauseMs) {
  VLOG_VERB << "Close the open socket!";
  {
    std::lock_guard<std::mutex> lock(mutex);
    boost::system::error_code ignored;
    if (socket.is_open()) socket.close(ignored);
  }
  VLOG_VERB << "Pause " << pauseMs / 1000 << " seconds!";
  camera::PauseMs(pauseMs);
  return true;
}

// reply is written only after a successful read; a failed exchange, or one without a reply, leaves
// the caller's text as it was.
bool sendwithTCPConnection(Socket& socket, const std::string& frame, bool expectReply, std::string& reply,
                           int replyTimeoutMs) {
  SocketHandler handler(socket);
  try {
    // A late answer to an earlier command would otherwise be read as the answer to this frame.
    // available() throws on a socket error, which the handler below turns into a failed send.
    if (expectReply && socket.available() != 0) {
      VLOG_VERB << "There is unread data available. Discard old data first!";
      do {
        std::string old;
        if (!handler.read_socket(old, 10)) {
          // A failed read may have closed the socket: the exchange cannot go on.
          VLOG_ERROR << "There is unread data available, but reading failed!";
          LogSendFailed(frame, expectReply);
          return false;
        }
        VLOG_VERB << "Discard [" << escapeControlCharacters(old) << "]";
      } while (socket.available() != 0);
    }
    if (!handler.write_socket(frame)) {
      LogSendFailed(frame, expectReply);
      return false;
    }
    if (!expectReply) {
      VLOG_VERB << "Send '" << FrameForLog(frame) << "' to cam...ok";
      return true;
    }
    std::string line;
    // A negative time-out would become a huge unsigned number, so it is raised to zero first.
    bool ok = handler.read_socket(line, static_cast<size_t>(replyTimeoutMs < 0 ? 0 : replyTimeoutMs));
    VLOG_VERB << "Send '" << FrameForLog(frame) << "' to cam...ok";
    if (!ok) {
      LogNoResponse(frame);
      return false;
    }
    reply = line;
    VLOG_VERB << "Receive '" << escapeControlCharacters(reply) << "' from cam...ok!";
    return true;
  } catch (const boost::system::system_error& error) {
    VLOG_ERROR << "An unexpected error occurred while interacting with the socket! (" << error.what() << ")";
    LogSendFailed(frame, expectReply);
    return false;
  }
}

bool sendTCPcommandSet(Socket& socket, std::mutex& mutex, const char* command, const std::string& value,
                       bool expectReply) {
  const std::string frame = setFrame(command, value);
  std::string reply;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(mutex);
    ok = sendwithTCPConnection(socket, frame, expectReply, reply, 500);
  }
  // Without an expected reply the result says just that the frame was written.
  if (!expectReply || !ok) return ok;
  const std::string echo = setEcho(command, value);
  // The comparison covers the whole frame, ESC and final CR included.
  if (reply == echo) return true;
  VLOG_ERROR << "The response was not correct ('" << escapeControlCharacters(reply) << "' != '"
             << escapeControlCharacters(echo) << "')!";
  return false;
}

bool sendTCPcommandGet(Socket& socket, std::mutex& mutex, const char* command, std::string& reply) {
  const std::string frame = std::string(1, kEsc) + "MO" + command + kCr;
  return PayloadExchange(socket, mutex, frame, reply, 500);
}

bool sendUpdateRequest(Socket& socket, std::mutex& mutex, const char* operation, const char* argument,
                       std::string& address, int& /*port*/, std::string& reply) {
  const std::string op = operation;
  const std::string arg = argument;
  const std::string frame = std::string(1, kEsc) + op + arg + kCr;
  // For TU with CAM_OUT the frame is sent without waiting for a reply; other requests get up to
  // ten seconds to answer.
  const bool reconnect = op == "TU" && arg == "CAM_OUT";
  bool ok;
  {
    std::lock_guard<std::mutex> lock(mutex);
    ok = sendwithTCPConnection(socket, frame, !reconnect, reply, reconnect ? 1000 : 10000);
  }
  if (reconnect) {
    // The camera drops this connection and connects back to the display.
    VLOG_INFO << "Reconnect Server";
    // closeSocket and openSocketServer lock the mutex themselves, so it must be free here. The
    // result of opening the server then replaces that of the send.
    closeSocket(socket, mutex, 5000);
    VLOG_INFO << "Current socket closed";
    ok = openSocketServer(socket, mutex, address, 10000);
    if (ok) {
      std::lock_guard<std::mutex> lock(mutex);
      SocketHandler handler(socket);
      std::string line;
      // No line within one second is not a failure: ok stays true.
      if (handler.read_socket(line, 1000)) reply = line;
    }
  }
  if (ok) {
    std::string lower = op;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Cuts everything up to and including the lower-case operation: for TU, a reply of ESC, tuOK,
    // CR becomes OK. Without that text, just the final CR goes.
    std::size_t pos = lower.empty() ? std::string::npos : reply.find(lower);
    if (pos != std::string::npos) reply = reply.substr(pos + lower.size());
    reply = StripFinalCr(reply);
  }
  return ok;
}

// The three bytes abc give ESC, TB3, tab, abc, CR.
bool sendUpdateBlock(Socket& socket, std::mutex& mutex, const char* data, int length, std::string& reply) {
  std::string frame = std::string(1, kEsc) + "TB" + std::to_string(length) + kTab;
  // Appending by length keeps zero bytes inside the block. For a length of zero or less data is
  // not touched, so it may be null.
  if (length > 0) frame.append(data, static_cast<std::size_t>(length));
  frame += kCr;
  return PayloadExchange(socket, mutex, frame, reply, 5000);
}

// The numbers 1, 2 and 3 give ESC, TE1, tab, 2, tab, 3, CR. The 15 seconds allowed for the reply
// are the longest reply wait among these commands.
bool sendUpdateEnd(Socket& socket, std::mutex& mutex, int first, int second, int third, std::string& reply) {
  const std::string frame = std::string(1, kEsc) + "TE" + std::to_string(first) + kTab + std::to_string(second) +
                            kTab + std::to_string(third) + kCr;
  return PayloadExchange(socket, mutex, frame, reply, 15000);
}

}  // namespace network
