// The camera's command protocol and the socket handler against the fake camera on loopback.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "camera_basics/camera_protocol.h"
#include "camera_basics/socket_handler.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "fake_camera/fake_camera.h"
#include "vemtic_test/temp_root.h"

namespace {

using fakecam::Fault;
using fakecam::FakeCamera;
using vemtic::log::Capture;
using vemtic::log::Severity;

// A std::string rather than a bare literal, so that the expected frames below can be joined with
// +.
const std::string kEsc = "\x1B";

// Gives a test a socket that is already connected to its own fake camera, and the mutex that the
// network calls take along with it. io_ is declared before socket_ because the socket is built on
// it and has to be destroyed first.
class ProtocolTest : public ::testing::Test {
 protected:
  // A connect can succeed on this side before the fake camera has accepted it, so the second check
  // waits up to 2 seconds for the accept. A fatal failure here makes gtest skip the test body.
  void SetUp() override {
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(camera_.WaitConnects(1, 2000));
  }
  // Works on the same socket object each time, so a test can call it again once a failed exchange
  // has closed the socket.
  bool Connect() {
    return network::connectSocket(socket_, mutex_, camera_.address(), std::to_string(camera_.port()), 1000);
  }
  // With expect set to false the call does not read the acknowledgement, and the camera's echo
  // stays in the socket for whoever reads next.
  bool Set(const char* command, const std::string& value, bool expect = true) {
    return network::sendTCPcommandSet(socket_, mutex_, command, value, expect);
  }
  bool Get(const char* command, std::string& reply) {
    return network::sendTCPcommandGet(socket_, mutex_, command, reply);
  }

  vemtic::test::TempRoot root_;
  FakeCamera camera_{"127.0.0.71"};
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_{io_};
  std::mutex mutex_;
};

TEST_F(ProtocolTest, SetFrameIsByteExactAndTheEchoAcknowledgesIt) {
  EXPECT_TRUE(Set("CAMERA_STREAMING", "1"));
  ASSERT_EQ(camera_.Frames().size(), 1u);
  EXPECT_EQ(camera_.Frames()[0], kEsc + "MSCAMERA_STREAMING\t1\r");
  // ESC 1, "MS" 2, the name 16, tab 1, the value 1 and CR 1 make 22 bytes.
  EXPECT_EQ(camera_.Frames()[0].size(), 22u);
  // ESC, "ms", the 16-letter name and CR.
  EXPECT_EQ(network::setEcho("CAMERA_STREAMING", "1"), kEsc + "msCAMERA_STREAMING\r");
  EXPECT_EQ(network::setEcho("CAMERA_STREAMING", "1").size(), 20u);
  EXPECT_EQ(camera_.Value("CAMERA_STREAMING"), "1");
}

// A set succeeds only if the reply has the form expected for that command. For JPEG_QUALITY that
// is ESC, lower-case "ms", the name and CR: repeating the value or answering with "MS" is refused.
// ACT_JPEG_CTRL has an echo of its own, so the form that is right for JPEG_QUALITY is wrong there.
TEST_F(ProtocolTest, EchoChecks) {
  struct Case {
    const char* command;
    const char* value;
    std::string reply;  // empty: the camera's own echo
    bool ok;
  };
  const Case cases[] = {
      {"ACT_JPEG_CTRL", "1", "", true},
      {"ACT_JPEG_CTRL", "1", kEsc + "msACT_JPEG_CTRL\r", false},
      {"JPEG_QUALITY", "80", kEsc + "msJPEG_QUALITY\t80\r", false},
      {"JPEG_QUALITY", "80", kEsc + "MSJPEG_QUALITY\r", false},
      {"JPEG_QUALITY", "80", kEsc + "msJPEG_QUALITY\r", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " reply " + network::escapeControlCharacters(c.reply));
    camera_.ClearFaults();
    if (!c.reply.empty()) camera_.SetRawReply(c.command, c.reply);
    Capture log;
    EXPECT_EQ(Set(c.command, c.value), c.ok);
    // The error line and the return value go together: it is logged for the refused rows and
    // absent for the accepted ones.
    EXPECT_EQ(log.Contains(Severity::error, "The response was not correct ('"), !c.ok);
  }
}

// The value is what stands between the first tab and the CR, so "mo", tab, "A", tab, "B" gives
// "A", tab, "B". Without a tab the whole line comes back, ESC and name included. The read checks
// neither the name nor that the value is a number: "abc" is still a success, and judging it is
// left to the caller.
TEST_F(ProtocolTest, ReadReplies) {
  struct Case {
    std::string raw;  // empty: the camera's own answer
    Fault fault;
    std::string expected;
  };
  const Case cases[] = {
      {"", Fault::none, "80"},
      {"", Fault::no_tab, kEsc + "moJPEG_QUALITY80"},
      {"\t\r", Fault::raw, ""},
      {kEsc + "mo\tA\tB\r", Fault::raw, "A\tB"},
      {"", Fault::non_number, "abc"},
  };
  for (const Case& c : cases) {
    camera_.ClearFaults();
    if (c.fault == Fault::raw) {
      camera_.SetRawReply("JPEG_QUALITY", c.raw);
    } else {
      camera_.SetFault("JPEG_QUALITY", c.fault);
    }
    // A start value that no row expects, so the row with the empty answer proves that the reply
    // was overwritten and not merely left alone.
    std::string reply = "untouched";
    EXPECT_TRUE(Get("JPEG_QUALITY", reply));
    EXPECT_EQ(reply, c.expected);
  }
  // A read request ends right after the name, without the tab and value of a set frame.
  EXPECT_EQ(camera_.Frames().back(), kEsc + "MOJPEG_QUALITY\r");
}

TEST_F(ProtocolTest, SetWithoutReplyLeavesTheEchoWhichTheNextExchangeDiscardsFirst) {
  EXPECT_TRUE(Set("PICTURE_FLIP", "1", false));
  // Set has returned without reading, so the fake camera may not have taken the frame yet. The
  // short sleep for the echo makes sense only after the frame has arrived.
  ASSERT_TRUE(camera_.WaitFrames(1, 2000));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the echo arrive
  Capture log;
  std::string reply;
  // If the leftover echo were taken as the answer to this request, the reply would be the
  // PICTURE_FLIP line instead of 80, and later exchanges would stay one reply behind.
  EXPECT_TRUE(Get("JPEG_QUALITY", reply));
  EXPECT_EQ(reply, "80");
  EXPECT_TRUE(log.Contains(Severity::verbose, "There is unread data available. Discard old data first!"));
  EXPECT_TRUE(log.Contains(Severity::verbose, "Discard [\\x1BmsPICTURE_FLIP\\r]"));
}

TEST_F(ProtocolTest, TwoRepliesInOneSegmentGiveTheFirstAndDropTheSecond) {
  camera_.SetFault("JPEG_QUALITY", Fault::two_lines);
  std::string reply;
  EXPECT_TRUE(Get("JPEG_QUALITY", reply));
  EXPECT_EQ(reply, "80");
  camera_.ClearFaults();
  // A different setting with a different value is asked for, so a leftover of the doubled
  // JPEG_QUALITY answer could not pass for the right one.
  EXPECT_TRUE(Get("CONTRAST", reply));
  EXPECT_EQ(reply, "50");
}

// After a failed read nobody knows whether the answer is still on its way. Closing the socket
// keeps a late one, such as the reply delayed by 700 here, from being read as the answer to the
// next request. The caller's string keeps its old content in these cases.
TEST_F(ProtocolTest, FailedReplyClosesTheSocket) {
  struct Case {
    Fault fault;
    int delay;
    const char* log;
  };
  const Case cases[] = {
      {Fault::no_reply, 0, "No response from camera received! Sent '\\x1BMOJPEG_QUALITY\\r'"},
      {Fault::late_reply, 700, "No response from camera received!"},
      {Fault::no_cr, 0, "Disconnected socket and close!"},
      {Fault::oversized, 0, "Received "},
  };
  for (const Case& c : cases) {
    // The row before has left the socket closed, so this reconnects. The first row still uses the
    // connection from SetUp, and the short circuit skips Connect() for it.
    ASSERT_TRUE(socket_.is_open() || Connect());
    camera_.ClearFaults();
    camera_.SetFault("JPEG_QUALITY", c.fault, c.delay);
    Capture log;
    std::string reply = "untouched";
    EXPECT_FALSE(Get("JPEG_QUALITY", reply));
    EXPECT_EQ(reply, "untouched");
    EXPECT_FALSE(socket_.is_open());
    // A line that never ends is reported as a warning when the socket is closed, the other three
    // faults as errors.
    EXPECT_TRUE(log.Contains(c.fault == Fault::no_cr ? Severity::warning : Severity::error, c.log));
  }
}

TEST_F(ProtocolTest, ConnectionClosedByTheCameraIsClosedHereToo) {
  camera_.Vanish();
  std::string reply;
  EXPECT_FALSE(Get("JPEG_QUALITY", reply));
  // Without closing, every later check would find the dead connection "open" and never reconnect.
  EXPECT_FALSE(socket_.is_open());
  camera_.Return();
  EXPECT_TRUE(Connect());
  EXPECT_TRUE(Get("JPEG_QUALITY", reply));
  EXPECT_EQ(reply, "80");
}

// The socket is closed on this side, so the write itself fails. A call that wants a reply then
// logs the failed send and the missing response; one that wants none logs just the send.
TEST_F(ProtocolTest, ExchangeOnAClosedSocket) {
  socket_.close();
  Capture log;
  std::string reply;
  EXPECT_FALSE(Get("JPEG_QUALITY", reply));
  EXPECT_TRUE(log.Contains(Severity::error, "An unexpected error occurred while interacting with the socket! ("));
  EXPECT_TRUE(log.Contains(Severity::error, "Send '\\x1BMOJPEG_QUALITY\\r' to cam...failed!"));
  EXPECT_TRUE(log.Contains(Severity::error, "No response from camera received! Sent '\\x1BMOJPEG_QUALITY\\r'"));
  // Get has logged the "No response" line too, and the last check below would find it if the log
  // were not emptied here.
  log.Clear();
  EXPECT_FALSE(Set("PICTURE_FLIP", "1", false));
  EXPECT_TRUE(log.Contains(Severity::error, "Sent 0 bytes (error = "));
  EXPECT_FALSE(log.Contains(Severity::error, "No response from camera received!"));
}

// A firmware block is any bytes and may be megabytes long: a failed exchange logs its first 64
// bytes, each byte outside printable ASCII as \xNN, and its length.
TEST_F(ProtocolTest, LongFrameIsLoggedAsAnExcerpt) {
  std::string value;
  for (int b = 0x80; b <= 0xFF; ++b) value += static_cast<char>(b);
  // The length is passed because the text starts with a zero byte, where the constructor would
  // otherwise stop. The value is now 128 + 3 = 131 bytes long.
  value += std::string("\0\x10\n", 3);
  const std::string frame = network::setFrame("JPEG_QUALITY", value);
  std::string excerpt = "\\x1BMSJPEG_QUALITY\\t";
  // ESC, "MS", the 12-letter name and the tab take 16 of the 64 logged bytes, which leaves 48 for
  // the value: 0x80 to 0xAF. The whole frame has 16 + 131 + 1 = 148 bytes, the number given after
  // the dots.
  for (int b = 0x80; b < 0x80 + 48; ++b) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    excerpt += hex;
  }
  excerpt += "... (" + std::to_string(frame.size()) + " bytes)'";
  camera_.SetFault("JPEG_QUALITY", Fault::no_reply);
  {
    Capture log;
    std::string reply;
    EXPECT_FALSE(network::sendwithTCPConnection(socket_, frame, true, reply, 100));
    EXPECT_TRUE(log.Contains(Severity::error, "No response from camera received! Sent '" + excerpt));
    EXPECT_TRUE(log.Contains(Severity::verbose, "Send '" + excerpt.substr(0, excerpt.size() - 1) + "' to cam...ok"));
    // 0xB0 is the first byte past the excerpt, so finding it would mean that the cut came too
    // late.
    EXPECT_FALSE(log.Contains(Severity::error, "\\xB0"));
  }
  socket_.close();
  Capture log;
  std::string reply;
  EXPECT_FALSE(network::sendwithTCPConnection(socket_, frame, true, reply, 100));
  EXPECT_TRUE(log.Contains(Severity::error, "Send '" + excerpt.substr(0, excerpt.size() - 1) + "' to cam...failed!"));
  EXPECT_TRUE(log.Contains(Severity::error, "No response from camera received! Sent '" + excerpt));
  // Command frames stay whole.
  EXPECT_FALSE(network::sendwithTCPConnection(socket_, network::setFrame("JPEG_QUALITY", std::string(40, '7')), true,
                                              reply, 100));
  // 16 bytes of header, 40 digits and the CR are 57 bytes, below the limit of 64, so the line
  // shows the frame up to its CR.
  EXPECT_TRUE(log.Contains(Severity::error, "Sent '\\x1BMSJPEG_QUALITY\\t" + std::string(40, '7') + "\\r'"));
}

TEST_F(ProtocolTest, DiscardPhaseEndsTheExchangeAfterAFailedRead) {
  camera_.SendUnasked("stale bytes without a line end");
  // The stray bytes must be in the socket before Get looks for unread data. Otherwise it would
  // find nothing to discard and send its request.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Capture log;
  std::string reply;
  EXPECT_FALSE(Get("JPEG_QUALITY", reply));
  EXPECT_TRUE(log.Contains(Severity::error, "There is unread data available, but reading failed!"));
  EXPECT_FALSE(socket_.is_open());
  EXPECT_TRUE(camera_.Frames().empty());  // nothing was written after the failed discard
}

// The three update calls share one reply rule: ESC and the two letters are cut off, and a
// following tab as well if there is one. So "tu4096" gives "4096" and "tb", tab, "OK" gives "OK".
// A block frame carries the length before the tab and the data after it; the end frame carries its
// three numbers separated by tabs.
TEST_F(ProtocolTest, UpdateExchangeFrames) {
  camera_.SetRawReply("TU", kEsc + "tu4096\r");
  std::string address = camera_.address();
  int port = 0;
  std::string reply;
  EXPECT_TRUE(network::sendUpdateRequest(socket_, mutex_, "TU", "CAM_FPGA", address, port, reply));
  EXPECT_EQ(reply, "4096");
  EXPECT_EQ(camera_.Frames().back(), kEsc + "TUCAM_FPGA\r");

  camera_.SetRawReply("TB", kEsc + "tb\tOK\r");
  EXPECT_TRUE(network::sendUpdateBlock(socket_, mutex_, "ABC", 3, reply));
  EXPECT_EQ(reply, "OK");
  EXPECT_EQ(camera_.Frames().back(), kEsc + "TB3\tABC\r");

  camera_.SetRawReply("TE", kEsc + "te\tDONE\r");
  EXPECT_TRUE(network::sendUpdateEnd(socket_, mutex_, 1, -2, 3, reply));
  EXPECT_EQ(reply, "DONE");
  EXPECT_EQ(camera_.Frames().back(), kEsc + "TE1\t-2\t3\r");
}

// For "CAM_OUT" the answer does not come over the existing connection. The call sends its frame,
// pauses, then listens on the port that is set in place of 53252 and reads the reply from the
// connection the camera opens to it.
TEST_F(ProtocolTest, OuterCoreRequestWaitsForTheCameraToConnectBack) {
  const uint16_t server_port = vemtic::test::FreeTcpPort();
  vemtic::settings::SetPort(53252, server_port);
  vemtic::ManualClock clock(1'000'000'000);
  vemtic::ScopedClock scoped(clock);
  // sendUpdateRequest blocks until the camera has connected back, so the camera's part needs its
  // own thread. It retries for about 2 seconds of real time because the listening port may not be
  // open at the first attempt.
  std::thread camera_side([&] {
    ASSERT_TRUE(camera_.WaitFrames(1, 5000));
    for (int i = 0; i < 200 && !camera_.ConnectBack(server_port); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    camera_.SendUnasked(kEsc + "tuREADY\r");
  });
  std::string address = camera_.address();
  int port = 0;
  std::string reply;
  EXPECT_TRUE(network::sendUpdateRequest(socket_, mutex_, "TU", "CAM_OUT", address, port, reply));
  // The thread uses camera_ and server_port by reference and must end before they do. The call
  // above is checked with EXPECT so that a failure still reaches this join.
  camera_side.join();
  EXPECT_EQ(reply, "READY");
  EXPECT_EQ(clock.MonotonicNs(), 6'000'000'000);  // the 5 s pause ran on the test clock
  vemtic::settings::SetPort(53252, 0);
}

// CR, LF and tab get their short names, other control characters \xNN. A backslash already in the
// text is not doubled, so the log form cannot be turned back into the bytes with certainty.
TEST(EscapeTest, ControlCharactersInLogForm) {
  EXPECT_EQ(network::escapeControlCharacters(network::setFrame("JPEG_QUALITY", "80")), "\\x1BMSJPEG_QUALITY\\t80\\r");
  EXPECT_EQ(network::escapeControlCharacters(std::string("a\x07\n\x1B\r\tb")), "a\\x07\\n\\x1B\\r\\tb");
  EXPECT_EQ(network::escapeControlCharacters("plain \\x07 text"), "plain \\x07 text");
}

// Starts without a connection; a test builds its own peers. The handler works on socket_ itself,
// which is why the tests can check the outcome there.
class SocketHandlerTest : public ::testing::Test {
 protected:
  vemtic::test::TempRoot root_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_{io_};
};

TEST_F(SocketHandlerTest, RefusedConnectFailsLongBeforeItsDeadline) {
  // The port comes from a fake camera that is destroyed at the end of the block, so nothing
  // listens there any more and the connect is refused at once instead of running into the 5000
  // deadline.
  uint16_t port;
  {
    FakeCamera gone("127.0.0.72");
    port = gone.port();
  }
  Capture log;
  auto start = std::chrono::steady_clock::now();
  SocketHandler handler(socket_);
  EXPECT_FALSE(handler.connect_socket("127.0.0.72", std::to_string(port), 5000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(log.Contains(Severity::warning, "Abort connection because '"));
  EXPECT_TRUE(log.Contains(Severity::warning, "The connection to the socket failed!"));
  EXPECT_FALSE(socket_.is_open());
}

TEST_F(SocketHandlerTest, ReadDeadlineClosesTheSocket) {
  FakeCamera camera("127.0.0.72");
  SocketHandler handler(socket_);
  ASSERT_TRUE(handler.connect_socket(camera.address(), std::to_string(camera.port()), 1000));
  ASSERT_TRUE(camera.WaitConnects(1, 2000));
  camera.SendUnasked("no line end");
  Capture log;
  std::string line = "x";
  // Whether the stray bytes arrive before the deadline or not, no line end comes, so the result is
  // the same. Unlike the protocol calls above, read_socket empties the caller's string on failure.
  EXPECT_FALSE(handler.read_socket(line, 10));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(socket_.is_open());
  EXPECT_TRUE(log.Contains(Severity::warning, "Disconnected socket and close!"));
}

TEST_F(SocketHandlerTest, AcceptsOnlyTheCameraAddress) {
  FakeCamera stranger("127.0.0.74");
  FakeCamera camera("127.0.0.73");
  const uint16_t server_port = vemtic::test::FreeTcpPort();
  vemtic::settings::SetPort(53252, server_port);
  // The stranger connects first and the camera 100 ms later, so the server has to turn one peer
  // away and go on listening. A server that took whoever came first would end up with 127.0.0.74.
  std::thread peers([&] {
    for (int i = 0; i < 200 && !stranger.ConnectBack(server_port); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 200 && !camera.ConnectBack(server_port); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  SocketHandler handler(socket_);
  Capture log;
  EXPECT_TRUE(handler.open_socket_server("127.0.0.73", 5000));
  peers.join();
  EXPECT_EQ(socket_.remote_endpoint().address().to_string(), "127.0.0.73");
  EXPECT_TRUE(log.Contains(Severity::info, "Connect server listening port: " + std::to_string(server_port)));
  EXPECT_TRUE(log.Contains(Severity::info, "Server connection accepted"));
}

// Nobody connects, so the accept has to end by its own deadline and report failure.
TEST_F(SocketHandlerTest, AcceptDeadline) {
  vemtic::settings::SetPort(53252, vemtic::test::FreeTcpPort());
  Capture log;
  SocketHandler handler(socket_);
  EXPECT_FALSE(handler.open_socket_server("127.0.0.73", 30));
  EXPECT_TRUE(log.Contains(Severity::warning, "Disconnected socket and close!"));
  EXPECT_TRUE(log.Contains(Severity::warning, "Server open and listening to the socket failed!"));
}

}  // namespace
