// The camera client against the real CamhubService: echo rules, control commands with their
// local effects, the monitor and synchroniser threads, and the progress subscriber.
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "scripted_hub.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"

namespace camclient::test {
namespace {

using camhub::test::Act;
using camhub::test::Received;
using vemtic::log::Capture;
using vemtic::log::Severity;

using ClientTest = HubFixture;

// Each Script call changes the answer to one following command of that method; later commands get
// the viewer's normal answer again. The out-value is preset before the refused commands, so that
// an unwanted write to it would show.
TEST_F(ClientTest, EchoRulesOfTheValueCommands) {
  CamhubClient& client = Client();
  int32_t out = 5;
  // A read takes whatever value the camera answers.
  viewers_[1]->SetNumValue(63);
  // The request carries 0 and the answer 63. For a read the values are not compared; only a write
  // demands its own value back.
  EXPECT_TRUE(client.NumCommand(IMAGE_QUALITY, out, false, false, 1, 0));
  EXPECT_EQ(out, 63);
  // A write answered with another value is refused and leaves the out-value.
  viewers_[1]->Script("Num", Act::kWrongValue);
  out = 5;
  {
    Capture log;
    EXPECT_FALSE(client.NumCommand(IMAGE_QUALITY, out, false, true, 1, 40));
    EXPECT_EQ(out, 5);
    EXPECT_TRUE(log.Contains(Severity::warning, "[cam1] NumCommand echo is invalid (IType: image_quality/image_quality, Value: 40/41)!"));
  }
  // Not implemented: success with the requested value.
  viewers_[1]->Script("Bool", Act::kCancelled);
  bool flag = false;
  // A cancelled call counts as success for a camera without this function, and the out-value takes
  // the requested true as if the camera had confirmed it.
  EXPECT_TRUE(client.BoolCommand(HEAT, flag, false, true, 1, true));
  EXPECT_TRUE(flag);
  viewers_[1]->Script("Flag", Act::kCancelled);
  std::string text = "old";
  EXPECT_TRUE(client.FlagCommand(TEMPERATURE, text, false, 1));
  EXPECT_EQ(text, "");
  // A flag reply of another type.
  viewers_[1]->Script("Flag", Act::kWrongType);
  {
    Capture log;
    text = "old";
    EXPECT_FALSE(client.FlagCommand(TEMPERATURE, text, false, 1));
    EXPECT_EQ(text, "old");
    EXPECT_TRUE(log.Contains(Severity::warning, "[cam1] FlagCommand echo is invalid (IType: temperature/voltage)! {"));
  }
  viewers_[1]->SetFlagText(TEMPERATURE, "41");
  {
    Capture log;
    EXPECT_TRUE(client.FlagCommand(TEMPERATURE, text, true, 1));
    EXPECT_EQ(text, "41");
    EXPECT_TRUE(log.Contains(Severity::info, "[cam1] Send flag command [temperature, force] response: 41 {"));
  }
  // A failed execution (type 0) is an echo failure.
  viewers_[1]->Script("Str", Act::kTypeZero);
  text = "keep";
  EXPECT_FALSE(client.StrCommand(IP_ADDRESS, text, false, true, 1, "10.0.0.9"));
  EXPECT_EQ(text, "keep");
  // Index and magic of the request reach the viewer; the reply's are not compared.
  viewers_[1]->ClearCalls();
  EXPECT_TRUE(client.StrCommand(IP_ADDRESS, text, true, true, 1, "10.0.0.9"));
  EXPECT_EQ(text, "10.0.0.9");
  const std::vector<Received> calls = viewers_[1]->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].camera_index, 1);
  EXPECT_TRUE(calls[0].force);
  EXPECT_TRUE(calls[0].set);
}

TEST_F(ClientTest, CommandsFailWithinTheDeadlineWhenCamhubIsGone) {
  CamhubClient client(vemtic::test::FreeTcpPort(), FastTiming());
  Capture log;
  int32_t out = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.NumCommand(IMAGE_QUALITY, out, false, false, 0, 0));
  // The bound is far looser than the deadline, so a slow machine does not fail the test, yet a
  // command that waits without a limit does.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(log.Contains(Severity::warning, "[cam0] NumCommand (image_quality) Error - "));
  int32_t reply = 0;
  EXPECT_FALSE(client.ControlCommand(STOP_ALL, reply, 0));
}

// Both commands act on the containers as well as on camhub. STOP_ALL writes false to the pipe of
// each container, selected or not, and QUIT_ALL stops the containers' threads, which also ends the
// client's progress subscriber.
TEST_F(ClientTest, StopAllClearsThePipeOfEveryCacheAndQuitAllStopsTheThreads) {
  CamhubClient& client = Client();
  int32_t reply = 0;
  // Without containers: no local effect, the update thread keeps running.
  EXPECT_TRUE(client.ControlCommand(QUIT_ALL, reply, 0));
  // The subscriber is stopped through a container's stop, so with no container QUIT_ALL leaves it
  // running.
  EXPECT_FALSE(client.updateStopped());
  client.selectCamera("cam0");
  client.selectCamera("cam1");
  client.selectCamera("cam0");
  EXPECT_EQ(client.cacheCount(), 2u);
  EXPECT_EQ(client.selected()->cache.camera_name, "cam0");
  {
    Capture log;
    EXPECT_TRUE(client.ControlCommand(STOP_ALL, reply, 0));
    // cam0 is the selected camera; the line about cam1 shows that containers in the background are
    // cleared too.
    EXPECT_TRUE(log.Contains(Severity::info, "** Local cache ** - Clear pipe value of local cam [cam1]"));
  }
  {
    std::lock_guard<std::mutex> guard(client.selected()->cache_mutex);
    // is_set makes the cleared pipe a pending write, so the false is meant for the camera as well
    // and not just for the local copy.
    EXPECT_TRUE(client.selected()->cache.pipe.is_set);
    EXPECT_FALSE(client.selected()->cache.pipe.value);
  }
  EXPECT_TRUE(client.ControlCommand(QUIT_ALL, reply, 0));
  EXPECT_TRUE(client.updateStopped());
  // A pass may still be under way when QUIT_ALL returns, so the end of synchronisation is awaited
  // and not checked at once.
  EXPECT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> guard(client.selected()->cache_mutex);
    return !client.selected()->cache.is_beeing_synchronized;
  }));
}

// The reads of a pass (online and revision polls left out) and the writes.
std::vector<Received> Reads(const std::vector<Received>& calls) {
  std::vector<Received> reads;
  for (const auto& r : calls) {
    // The monitor repeats these two polls for as long as the camera is selected. Counting them
    // would make the number of reads depend on how long the test runs.
    if (!r.set && !(r.method == "Flag" && (r.instr_type == IS_ONLINE || r.instr_type == REVISION_NUMBER))) {
      reads.push_back(r);
    }
  }
  return reads;
}
// The order of the calls is kept; the region test relies on it.
std::vector<Received> Writes(const std::vector<Received>& calls) {
  std::vector<Received> writes;
  for (const auto& r : calls) {
    if (r.set) writes.push_back(r);
  }
  return writes;
}

// The camera answers 50 to every number read. The first pass reads each element once; after that
// an element is sent only if it was set and its value differs from the cached one. A changed
// revision number drops the cached state, and the same round starts again.
TEST_F(ClientTest, OnlineCameraIsReadOnceThenOnlyChangesAreWritten) {
  viewers_[0]->SetFlagText(IS_ONLINE, "yes");
  viewers_[0]->SetFlagText(REVISION_NUMBER, "0");
  viewers_[0]->SetNumValue(50);
  CamhubClient& client = Client();
  Capture log;
  client.selectCamera("cam0");
  CacheContainer* c = client.selected();
  {
    std::lock_guard<std::mutex> guard(c->cache_mutex);
    c->cache.image_brightness.Write(80);  // differs from the camera's 50
    c->cache.image_quality.Write(50);     // equal: not sent
  }
  // Being completely cached is not enough: the cached 80 shows that the write was sent and its
  // echo taken over.
  auto settled = [&] {
    std::lock_guard<std::mutex> guard(c->cache_mutex);
    return c->cache.completelyCached() && c->cache.image_brightness.cached_value == 80;
  };
  ASSERT_TRUE(WaitUntil(settled));
  EXPECT_TRUE(log.Contains(Severity::info, "[MONITOR 0] \"cam0\" went online!"));
  // A few more passes and polls: nothing else may be sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<Received> calls = viewers_[0]->Calls();
  std::vector<Received> reads = Reads(calls);
  // All 78 elements, each read once, in table order: 13 switches at 0 to 12, the numbers from 13
  // on, and the last flag at 77.
  ASSERT_EQ(reads.size(), 78u);
  EXPECT_EQ(reads[0].method, "Bool");
  EXPECT_EQ(reads[0].instr_type, LANE_OVERLAY_ENABLE);
  EXPECT_EQ(reads[13].method, "Num");
  EXPECT_EQ(reads[13].instr_type, IMAGE_SIZE_X);
  EXPECT_EQ(reads[77].method, "Flag");
  EXPECT_EQ(reads[77].instr_type, FRAME_MAXTIME);
  std::vector<Received> writes = Writes(calls);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].instr_type, IMAGE_BRIGHTNESS);
  EXPECT_EQ(writes[0].value, "80");
  {
    std::lock_guard<std::mutex> guard(c->cache_mutex);
    EXPECT_EQ(c->cache.image_quality.cached_value, 50);
    EXPECT_EQ(c->cache.udp_port.value, -1);  // never set: only its cached value is read
    EXPECT_EQ(c->cache.udp_port.cached_value, 50);
  }

  // A new revision: everything is read again and the differing value written again.
  viewers_[0]->ClearCalls();
  // The calls are cleared before the revision changes, so that no read of the new round is lost
  // from the count.
  viewers_[0]->SetFlagText(REVISION_NUMBER, "7");
  ASSERT_TRUE(WaitUntil([&] { return log.Contains(Severity::info, "[MONITOR 0] \"cam0\" needs synchronization because 0 != 7!"); }));
  // The viewer still answers 50 for the brightness, so the new read differs from the wanted 80 and
  // exactly one write follows. The pause after it gives a surplus write time to appear.
  ASSERT_TRUE(WaitUntil([&] { return Writes(viewers_[0]->Calls()).size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  calls = viewers_[0]->Calls();
  EXPECT_EQ(Reads(calls).size(), 78u);
  EXPECT_EQ(Writes(calls).size(), 1u);
}

// A region size takes effect only with a write of the region switch after it. The pass therefore
// holds the switch back until the numbers are sent and then sends it with force.
TEST_F(ClientTest, RoiGeometryIsFollowedByAForcedRoiWrite) {
  viewers_[0]->SetFlagText(IS_ONLINE, "yes");
  viewers_[0]->SetFlagText(REVISION_NUMBER, "0");
  CamhubClient& client = Client();
  client.selectCamera("cam0");
  CacheContainer* c = client.selected();
  // The camera is cached first, so the initial reads are over and the calls recorded below come
  // from the two changes.
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> guard(c->cache_mutex);
    return c->cache.completelyCached();
  }));
  Capture log;
  viewers_[0]->ClearCalls();
  {
    // Both values are written under one lock, so no pass can see the switch without the new size.
    std::lock_guard<std::mutex> guard(c->cache_mutex);
    c->cache.roi.Write(true);
    c->cache.roi_size_x.Write(320);
  }
  ASSERT_TRUE(WaitUntil([&] { return log.Contains(Severity::info, "**** ROI is dirty ****!"); }));
  ASSERT_TRUE(WaitUntil([&] { return Writes(viewers_[0]->Calls()).size() >= 2; }));
  const std::vector<Received> sets = Writes(viewers_[0]->Calls());
  ASSERT_GE(sets.size(), 2u);
  // In the table the region switch is element 9 and stands before all numbers, so this order shows
  // that its write was put off.
  EXPECT_EQ(sets[0].method, "Num");
  EXPECT_EQ(sets[0].instr_type, ROI_SIZE_X);
  EXPECT_EQ(sets[1].method, "Bool");
  EXPECT_EQ(sets[1].instr_type, ROI);
  EXPECT_TRUE(sets[1].force);
  EXPECT_EQ(sets[1].value, "true");
}

// A revision text that is no number only causes a warning, and the camera stays online. Failed
// polls are different: the third one takes it offline, reported once.
TEST_F(ClientTest, ThreeFailedRevisionPollsTakeTheCameraOffline) {
  viewers_[0]->SetFlagText(IS_ONLINE, "yes");
  viewers_[0]->SetFlagText(REVISION_NUMBER, "abc");
  CamhubClient& client = Client();
  Capture log;
  client.selectCamera("cam0");
  ASSERT_TRUE(WaitUntil([&] { return log.Contains(Severity::warning, "[MONITOR 0] Cannot convert abc to a revision number!"); }));
  EXPECT_EQ(log.Count(Severity::error, "went offline!"), 0u);
  for (int i = 0; i < 3; ++i) viewers_[0]->Script("Flag/16", Act::kTypeZero);
  ASSERT_TRUE(WaitUntil([&] { return log.Contains(Severity::error, "[MONITOR 0] \"cam0\" went offline!"); }));
  EXPECT_EQ(log.Count(Severity::error, "went offline!"), 1u);
}

TEST_F(ClientTest, FirmwareUpdateHoldsTheCameraBack) {
  viewers_[0]->SetFlagText(IS_ONLINE, "yes");
  viewers_[0]->SetFlagText(REVISION_NUMBER, "0");
  ProgressPublisher publisher(progress_port_);
  CamhubClient& client = Client();
  // A ZeroMQ publisher drops what it sends before a subscriber has connected, so the message is
  // repeated until the client has it. The update must be known before the camera is selected, or
  // the first pass could begin reading.
  ASSERT_TRUE(publisher.SendUntilHeard(client, 0, OUTER, RUNNING, 40));
  client.selectCamera("cam0");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // The monitor goes on polling during an update; any other call would come from the synchroniser,
  // which has to wait.
  for (const auto& r : viewers_[0]->Calls()) {
    EXPECT_TRUE(r.method == "Flag" && (r.instr_type == IS_ONLINE || r.instr_type == REVISION_NUMBER)) << r.method;
  }
  // Junk and an empty message change nothing.
  {
    Capture log;
    // These bytes do not parse as a protobuf message. The message is dropped with a warning, and
    // the last good progress stays in place.
    publisher.Send(std::string("\xff\xff\xff", 3));
    publisher.Send(std::string());
    ASSERT_TRUE(WaitUntil([&] { return log.Count(Severity::warning, "Dropped an update message") >= 1; }));
    EXPECT_EQ(client.lastUpdate().update_progress(), 40);
    EXPECT_EQ(client.lastUpdate().update_level(), RUNNING);
  }
  Capture log;
  // FINISHED lies outside the levels that count as an update in progress, so the synchroniser may
  // now begin the reads it held back.
  publisher.Send(0, OUTER, FINISHED, 100);
  ASSERT_TRUE(WaitUntil([&] { return client.lastUpdate().update_level() == FINISHED; }));
  EXPECT_TRUE(log.Contains(Severity::info, "Received ZMQ Update: Camera0: OUTER: FINISHED: 100"));
  CacheContainer* c = client.selected();
  EXPECT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> guard(c->cache_mutex);
    return c->cache.completelyCached();
  }));
}

// A message beyond the receive buffer is not taken in: ZeroMQ cuts the publisher at the
// frame's header, the subscriber connects anew, and the next progress message is heard.
TEST_F(ClientTest, AnOversizeProgressMessageCutsThePublisherAndTheNextIsHeard) {
  ProgressPublisher publisher(progress_port_);
  CamhubClient& client = Client();
  ASSERT_TRUE(publisher.SendUntilHeard(client, 0, OUTER, RUNNING, 40));
  Capture log;
  // One byte more than the receive buffer holds is enough to be refused.
  publisher.Send(std::string(CamhubClient::kProgressBuffer + 1, '\x08'));
  ASSERT_TRUE(publisher.WaitSubscriberGone(5000));
  ASSERT_TRUE(publisher.SendUntilHeard(client, 0, OUTER, FINISHED, 100));
  // No warning appears because the message is cut off in ZeroMQ and does not reach the
  // subscriber's own handling, which logs what it drops.
  EXPECT_EQ(log.Count(Severity::warning, "Dropped an update message"), 0u);
}

// The manual clock is in place before the client starts its threads, so their periods move only
// when the test advances it. The pauses and WaitUntil run on real time and give the threads a
// chance to act wrongly.
TEST_F(ClientTest, MonitorPollsOnTheProgramClock) {
  vemtic::ManualClock clock(1000000000);
  vemtic::ScopedClock scoped(clock);
  viewers_[0]->SetFlagText(IS_ONLINE, "no");
  ClientTiming timing = FastTiming();
  timing.monitor_period = std::chrono::seconds(1);
  CamhubClient& client = Client(timing);
  client.selectCamera("cam0");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Selecting a camera does not poll it at once; the first poll comes after one whole period.
  EXPECT_TRUE(viewers_[0]->Calls().empty());
  clock.AdvanceMs(1000);
  ASSERT_TRUE(WaitUntil([&] { return viewers_[0]->Calls().size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // One period gives one call. The camera answered "no", so no revision poll follows the online
  // poll.
  EXPECT_EQ(viewers_[0]->Calls().size(), 1u);
  EXPECT_EQ(viewers_[0]->Calls()[0].instr_type, IS_ONLINE);
  EXPECT_TRUE(viewers_[0]->Calls()[0].force);
}

}  // namespace
}  // namespace camclient::test

namespace camclient::test {
namespace {

// The cache mutex must be free while a command is on its way, and the reply may update only the
// cached value. If it also reset the wanted value or the pending state, the 90 written in the
// meantime would be lost.
TEST(SlowReplies, AValueWrittenWhileItsCommandIsOutIsNotLost) {
  vemtic::test::TempRoot root;
  vemtic::settings::SetPort(53158, vemtic::test::FreeTcpPort());
  ScriptedHub hub;
  ClientTiming timing = FastTiming();
  timing.deadline = std::chrono::seconds(30);  // the held command stays out on a slow machine
  CamhubClient client(hub.port(), timing);
  client.selectCamera("cam0");
  CacheContainer* c = client.selected();
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> guard(c->cache_mutex);
    return c->cache.completelyCached();
  }));
  // Holding starts only when the camera is completely cached, so the one held write can only be
  // the 80.
  hub.hold_writes = true;
  {
    std::lock_guard<std::mutex> guard(c->cache_mutex);
    c->cache.image_brightness.Write(80);
  }
  ASSERT_TRUE(WaitUntil([&] { return hub.writes_held.load() == 1; }));
  // The command for 80 is out and held; the setter does not wait for it (a setter that did
  // would return only when the command ends, and the hub would hold nothing).
  {
    std::lock_guard<std::mutex> guard(c->cache_mutex);
    c->cache.image_brightness.Write(90);
  }
  EXPECT_EQ(hub.writes_held.load(), 1);
  EXPECT_EQ(hub.NumWrites(), std::vector<int32_t>{80});
  hub.hold_writes = false;
  // The released reply makes 80 the cached value while value is already 90. The next pass finds
  // them different and sends the second write.
  ASSERT_TRUE(WaitUntil([&] { return hub.NumWrites().size() == 2; }));
  EXPECT_EQ(hub.NumWrites(), (std::vector<int32_t>{80, 90}));
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> guard(c->cache_mutex);
    return c->cache.image_brightness.cached_value == 90;
  }));
  std::lock_guard<std::mutex> guard(c->cache_mutex);
  EXPECT_EQ(c->cache.image_brightness.value, 90);
}

}  // namespace
}  // namespace camclient::test
