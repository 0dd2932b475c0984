// SetTime messages reach a real ZeroMQ PULL peer as valid protobuf-c messages.
#include <gtest/gtest.h>
#include <zmq.h>

#include <optional>
#include <string>

#include "clockd.pb-c.h"
#include "datetime/time_date.h"
#include "datetime/time_sender.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/settings.h"
#include "peers.h"
#include "zmtp_test/zmtp_raw_peer.h"

namespace {

using datetime_test::ClockService;

TEST(TimeSender, SetTimeReachesTheClockService) {
  ClockService service;
  TimeSender sender;
  ASSERT_TRUE(service.WaitConnected(sender));
  time_sender_install(&sender);
  EXPECT_GT(send_zmq_time_msg("2024-2-29T"), 0);
  auto received = service.Receive();
  ASSERT_TRUE(received);
  EXPECT_EQ(received->first, "2024-2-29T");
  EXPECT_EQ(received->second, "legacy_vemtic_app");
  time_sender_install(nullptr);
}

TEST(TimeSender, NothingIsSentWithoutAnInstalledSender) {
  time_sender_install(nullptr);
  EXPECT_EQ(send_zmq_time_msg("T1:2:3"), -1);
}

TEST(TimeSender, AbsentClockServiceRefusesAtOnce) {
  uint16_t unused_port;
  {
    ClockService gone;
    unused_port = vemtic::settings::Port(62002);
  }
  vemtic::settings::SetPort(62002, unused_port);
  TimeSender sender;
  time_sender_install(&sender);
  // Nothing is queued to be set later, when the time would no longer be true.
  EXPECT_EQ(send_zmq_time_msg("T1:2:3"), -1);
  EXPECT_EQ(time_set_time("1:2:3"), TIME_ERR_NOT_SENT);
  time_sender_install(nullptr);
  vemtic::settings::SetPort(62002, 0);
}

TEST(TimeSender, DestroyedSenderUninstallsItself) {
  {
    TimeSender sender;
    time_sender_install(&sender);
    EXPECT_EQ(time_sender_installed(), &sender);
  }
  EXPECT_EQ(time_sender_installed(), nullptr);
}

// Whatever holds the clock service's port may send: a frame announced beyond the handshake's
// size cuts the connection at its header, and a later send starts it anew (after a second on
// the program's clock), so that the next time reaches a service that behaves.
TEST(TimeSender, AnOversizeFrameFromTheServicesPortCutsTheConnection) {
  vemtic::ManualClock clock(1'000'000'000);
  vemtic::ScopedClock scoped(clock);
  zmtp_test::RawPeer peer;
  ASSERT_TRUE(peer.listening());
  vemtic::settings::SetPort(62002, peer.port());
  TimeSender sender;
  ASSERT_TRUE(peer.Accept("PULL", 10000));
  ASSERT_TRUE(peer.SendFrameStart(200000001, 65536));
  EXPECT_TRUE(peer.WaitClosed(10000));

  bool reconnected = false;
  for (int i = 0; i < 200 && !reconnected; ++i) {
    clock.AdvanceMs(1000);
    sender.Send("", 0);
    reconnected = peer.Accept("PULL", 50);
  }
  vemtic::settings::SetPort(62002, 0);
  ASSERT_TRUE(reconnected);
  // The sender takes messages once its side of the handshake is through.
  std::optional<std::string> received;
  for (int i = 0; i < 200 && !received; ++i) {
    sender.Send("T1:2:3", 6);
    received = peer.ReadMessage(50);
  }
  EXPECT_EQ(received, std::optional<std::string>("T1:2:3"));
}

}  // namespace
