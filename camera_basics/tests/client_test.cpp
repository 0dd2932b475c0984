// The camera client against the fake camera: ranges, the skip rule, the sequences of several
// commands, address changes with their settle time on the test clock, reading back and the
// conversions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "camera_basics/qtx_camera3.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "fake_camera/fake_camera.h"
#include "vemtic_test/temp_root.h"

namespace {

using fakecam::Fault;
using fakecam::FakeCamera;
using vemtic::log::Capture;
using vemtic::log::Severity;

// Drives a real client over loopback against a fake camera that records the frames it receives. A
// setter checks its value, consults the cache, sends a frame and updates the cache after the
// acknowledgement; a getter takes the cached value unless forced. The tests therefore compare
// three things: the result, the recorded frames and the cache. Waiting runs on a manual clock, so
// settle times pass without real delay. Most expectations depend on which commands the same test
// sent before, so the order of calls matters.
const std::string kEsc = "\x1B";

// A set command is ESC, MS, the name, a tab, the value and a carriage return. Several values
// travel in the value part with tabs between them, as in \"10\\t30\".
std::string SetFrame(const std::string& name, const std::string& value) { return kEsc + "MS" + name + "\t" + value + "\r"; }

// The order of the members matters. The clock must exist before it is installed, and the camera
// must be listening before the client asks for its address and port. Destruction runs the other
// way, so the client goes before the camera.
class ClientTest : public ::testing::Test {
 protected:
  // Counts the frames recorded so far. Tests compare two readings, because ClearFrames sets the
  // count back.
  std::size_t Traffic() const { return camera_.Frames().size(); }

  vemtic::test::TempRoot root_;
  vemtic::ManualClock clock_{1'000'000'000};
  vemtic::ScopedClock scoped_{clock_};
  FakeCamera camera_{"127.0.0.75"};
  QTXCamera3 client_{camera_.address(), camera_.port()};
};

TEST_F(ClientTest, RangesRejectWithoutTraffic) {
  struct Case {
    std::function<bool(QTXCamera3&, int)> set;
    int value;
    bool accepted;
    const char* range_text;
  };
  // The rows test limits and values just outside them. A value between the limits is not enough
  // for a region width: 328 is refused although 320 and 1280 are accepted. The source size depends
  // on the axis, so 960 is valid for y while 640 is refused for x.
  const Case cases[] = {
      {[](QTXCamera3& c, int v) { return c.setImageQuality(v, false); }, 101, false, "image quality!"},
      {[](QTXCamera3& c, int v) { return c.setImageQuality(v, false); }, -1, false, "image quality!"},
      {[](QTXCamera3& c, int v) { return c.setImageQuality(v, false); }, 0, true, ""},
      {[](QTXCamera3& c, int v) { return c.setImageQuality(v, false); }, 100, true, ""},
      {[](QTXCamera3& c, int v) { return c.setROIWidth(v, false); }, 320, true, ""},
      {[](QTXCamera3& c, int v) { return c.setROIWidth(v, false); }, 1280, true, ""},
      {[](QTXCamera3& c, int v) { return c.setROIWidth(v, false); }, 328, false, "ROI width!"},
      {[](QTXCamera3& c, int v) { return c.setROIWidth(v, false); }, 1296, false, "ROI width!"},
      {[](QTXCamera3& c, int v) { return c.setROIHeight(v, false); }, 176, true, ""},
      {[](QTXCamera3& c, int v) { return c.setROIHeight(v, false); }, 960, true, ""},
      {[](QTXCamera3& c, int v) { return c.setROIHeight(v, false); }, 160, false, "ROI height!"},
      {[](QTXCamera3& c, int v) { return c.setUDPport(v, false); }, 0, false, "UDP port!"},
      {[](QTXCamera3& c, int v) { return c.setFPSdivisor(v, false); }, 1, true, ""},
      {[](QTXCamera3& c, int v) { return c.setROIxPos(v, false); }, 641, false, "ROI x start position!"},
      {[](QTXCamera3& c, int v) { return c.setROISourceSizeX(v, false); }, 640, false, "ROI source size x!"},
      {[](QTXCamera3& c, int v) { return c.setROISourceSizeX(v, false); }, 1280, true, ""},
      {[](QTXCamera3& c, int v) { return c.setROISourceSizeY(v, false); }, 960, true, ""},
      {[](QTXCamera3& c, int v) { return c.setWindowSizeY(v, false); }, 801, false, "window size y!"},
      {[](QTXCamera3& c, int v) { return c.setImageFormat(v); }, 3, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " " + c.range_text);
    // Taken anew for each row, since the accepted rows before it have sent frames.
    const std::size_t before = Traffic();
    Capture log;
    EXPECT_EQ(c.set(client_, c.value), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(Traffic(), before);
      // The image format row has an empty text: its refusal is checked by the result and by the
      // missing frame, not by a message.
      if (*c.range_text) {
        EXPECT_TRUE(log.Contains(Severity::warning, "The value " + std::to_string(c.value) +
                                                        " is not supported for the " + c.range_text));
      }
    }
  }
  Capture log;
  // Both limits are judged together, so one bad value refuses the pair and neither is sent.
  EXPECT_FALSE(client_.setHeatingTemp(10, 101));
  EXPECT_TRUE(log.Contains(Severity::warning, "Heating temperature is out of range! low:10 high:101"));
  EXPECT_TRUE(client_.setHeatingTemp(10, 30));
  EXPECT_EQ(camera_.Frames().back(), SetFrame("HEATING_TEMP", "10\t30"));
}

TEST_F(ClientTest, SkipRuleAndForce) {
  EXPECT_TRUE(client_.setMirror(true, false));
  EXPECT_EQ(camera_.Frames().back(), SetFrame("PICTURE_MIRROR", "1"));
  // The first call had no cached value and was sent. The next one repeats it without force and
  // must succeed with this count unchanged.
  const std::size_t sent = Traffic();
  Capture log;
  EXPECT_TRUE(client_.setMirror(true, false));
  EXPECT_EQ(Traffic(), sent);
  // The message lists the three inputs of the decision: no force, a cached value, and that value
  // equal to the new one. If one of them were different, the frame would be sent.
  EXPECT_TRUE(log.Contains(Severity::verbose,
                           "** Do not send the [mirror] command (mirror = 1) because: force = 0, cam_is_cached = 1, "
                           "camera_cache.mirror = 1"));
  // Force overrides an equal cached value, which is the way to repeat a setting if the camera may
  // have lost it.
  EXPECT_TRUE(client_.setMirror(true, true));
  EXPECT_EQ(Traffic(), sent + 1);

  EXPECT_TRUE(client_.setStreaming(false, false));
  EXPECT_TRUE(client_.setStreaming(false, false));
  EXPECT_TRUE(log.Contains(Severity::verbose, "(stream = 0) because: force = 0, is cached= 1, camera_cache.stream = 0"));
  EXPECT_TRUE(log.Contains(Severity::info, "Deactivate streaming mode...ok!"));

  EXPECT_TRUE(client_.setImageQuality(50, false));
  const std::size_t after_quality = Traffic();
  EXPECT_TRUE(client_.setImageQuality(50, false));
  EXPECT_EQ(Traffic(), after_quality);
  EXPECT_TRUE(log.Contains(Severity::info, "Set image quality to 50...ok!"));
}

TEST_F(ClientTest, UnacknowledgedSetLeavesTheCacheAndIsSentAgain) {
  // The camera answers, but its echo does not match the command, so the client has to look at the
  // reply and not just at its arrival.
  camera_.SetFault("PICTURE_FLIP", Fault::wrong_echo);
  Capture log;
  EXPECT_FALSE(client_.setFlip(true, false));
  EXPECT_TRUE(log.Contains(Severity::error, "Activate flip mode...failed!"));
  // Marking the value as cached here would make the next call skip the command, and the camera
  // would never get the setting.
  EXPECT_FALSE(client_.getCache().flip.is_cached);
  camera_.ClearFaults();
  // Sent without force, because the failure left nothing in the cache. The two frames in total
  // also show that the failed call did not repeat itself.
  EXPECT_TRUE(client_.setFlip(true, false));
  EXPECT_EQ(camera_.Frames().size(), 2u);
}

TEST_F(ClientTest, ManualValuesSwitchAutomaticOffFirst) {
  // While automatic control is on, or its state is unknown, a manual value has to be preceded by
  // switching it off. One call thus sends two frames, in this order.
  EXPECT_TRUE(client_.setImageContrast(40, false));
  std::vector<std::string> frames = camera_.Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], SetFrame("CONTRAST_AUTOMATIC", "0"));
  EXPECT_EQ(frames[1], SetFrame("CONTRAST", "40"));
  camera_.ClearFrames();
  EXPECT_TRUE(client_.setImageContrast(41, false));  // automatic is known to be off: not sent again
  EXPECT_EQ(camera_.Frames(), std::vector<std::string>{SetFrame("CONTRAST", "41")});
  camera_.ClearFrames();
  // White balance has its own automatic flag. That contrast is already manual does not spare this
  // command.
  EXPECT_TRUE(client_.setImageWhiteBalance(30, false));
  EXPECT_EQ(camera_.Frames(), (std::vector<std::string>{SetFrame("WHITE_BALANCE_AUTOMATIC", "0"),
                                                        SetFrame("WHITE_BALANCE", "30")}));
}

TEST_F(ClientTest, RegionOfInterestSequence) {
  EXPECT_TRUE(client_.setROIstatus(true, true));
  // Nine frames: off, six values of -1 for position, size and scale, then on and off again. The
  // order is part of the expectation, so a setter moved within the sequence fails here.
  EXPECT_EQ(camera_.Frames(),
            (std::vector<std::string>{SetFrame("PICTURE_ROI_ENABLE", "0"), SetFrame("PICTURE_ROI_START_POS_X", "-1"),
                                      SetFrame("PICTURE_ROI_START_POS_Y", "-1"), SetFrame("PICTURE_ROI_SIZE_X", "-1"),
                                      SetFrame("PICTURE_ROI_SIZE_Y", "-1"), SetFrame("PICTURE_ROI_SCALE_X", "-1"),
                                      SetFrame("PICTURE_ROI_SCALE_Y", "-1"), SetFrame("PICTURE_ROI_ENABLE", "1"),
                                      SetFrame("PICTURE_ROI_ENABLE", "0")}));
  QTXCamera2Cache& cache = client_.getCache();
  EXPECT_TRUE(cache.image_size_x.is_cached && cache.image_size_y.is_cached);
  // The camera was sent -1, but the cache holds 0 for the image size. Code that reads the cache
  // must not expect the value from the frame.
  EXPECT_EQ(cache.image_size_x.camera_value, 0);
  // The cached state follows the argument of the call, true, and not the last frame of the
  // sequence, which carries 0.
  EXPECT_TRUE(cache.roi.is_cached && cache.roi.camera_value);
  camera_.ClearFrames();
  // Switching off needs none of the preparation and is a single frame.
  EXPECT_TRUE(client_.setROIstatus(false, true));
  EXPECT_EQ(camera_.Frames(), std::vector<std::string>{SetFrame("PICTURE_ROI_ENABLE", "0")});

  // One failed command fails the sequence, which is still sent whole.
  camera_.ClearFrames();
  // The faulty command is the fourth of nine. The five after it must still go out, and the result
  // turns false at the end.
  camera_.SetFault("PICTURE_ROI_SIZE_X", Fault::wrong_echo);
  EXPECT_FALSE(client_.setROIstatus(true, true));
  EXPECT_EQ(camera_.Frames().size(), 9u);
  // The call before this one stored false, and a failed sequence may not replace it with true.
  EXPECT_FALSE(cache.roi.camera_value);
  EXPECT_EQ(cache.image_size_y.camera_value, 0);
}

TEST_F(ClientTest, TcpPortChangeReconnectsAfterTheSettleTime) {
  const uint16_t old_port = camera_.port();
  const uint16_t new_port = vemtic::test::FreeTcpPort();
  const int64_t start = clock_.MonotonicNs();
  Capture log;
  EXPECT_TRUE(client_.setTCPport(new_port, false));
  // The client waits five seconds between the acknowledged change and the new connection. Exactly
  // this much passes on the manual clock, so a second wait or a missing one is noticed.
  EXPECT_EQ(clock_.MonotonicNs() - start, 5'000'000'000);
  EXPECT_EQ(client_.getPort(), new_port);
  EXPECT_EQ(camera_.port(), new_port);
  EXPECT_EQ(client_.getCache().tcp_port.camera_value, new_port);
  EXPECT_TRUE(log.Contains(Severity::info, "Connect socket to new TCP port " + std::to_string(new_port) + "...ok!"));
  // The first connection carried the command, the second is the one to the new port.
  EXPECT_TRUE(camera_.WaitConnects(2, 2000));
  // Were the free port the old one, the checks above would pass without any move.
  EXPECT_NE(old_port, new_port);

  // A camera that acknowledges but stays where it is: the change still counts, the port is not recorded.
  camera_.SetRawReply("CONFIG_PORT", kEsc + "msCONFIG_PORT\r");
  const uint16_t nowhere = vemtic::test::FreeTcpPort();
  // The acknowledgement decides the result, so true does not mean that the camera can be reached.
  // A caller has to look at is_online, which is false below, while the cached port keeps the last
  // one that worked.
  EXPECT_TRUE(client_.setTCPport(nowhere, false));
  EXPECT_TRUE(log.Contains(Severity::warning, "Connect socket to new TCP port " + std::to_string(nowhere) + "...failed!"));
  EXPECT_EQ(client_.getCache().tcp_port.camera_value, new_port);
  EXPECT_FALSE(client_.getCache().is_online);
}

TEST_F(ClientTest, IpAddressChangeMovesTheClient) {
  Capture log;
  EXPECT_TRUE(client_.setIPaddress("127.0.0.76", false));
  // The address travels as one number with the first part highest: 127 * 16777216 + 76 =
  // 2130706508.
  EXPECT_EQ(camera_.Frames().back(), SetFrame("CAMERA_IP", "2130706508"));
  EXPECT_EQ(client_.getAddress(), "127.0.0.76");
  EXPECT_TRUE(client_.getCache().is_online);
  EXPECT_EQ(client_.getCache().ip_address.camera_value, "127.0.0.76");
  EXPECT_TRUE(log.Contains(Severity::info, "Connect socket to *new* IP 127.0.0.76 and TCP port " +
                                               std::to_string(client_.getPort()) + "...ok!"));
  const std::size_t sent = Traffic();
  // Too few parts, a part with four digits, parts above 255 and letters. Force is on, which shows
  // that it skips the cache comparison but not the check of the value.
  for (const char* bad : {"192.168.2", "192.168.2.1234", "1.2.3.256", "999.1.1.1", "a.b.c.d"}) {
    EXPECT_FALSE(client_.setIPaddress(bad, true)) << bad;
    EXPECT_TRUE(log.Contains(Severity::warning, std::string("The value ") + bad + " is not a valid IP address!"));
  }
  EXPECT_EQ(Traffic(), sent);
}

TEST_F(ClientTest, MacAddressChangeReconnectsToTheSameAddress) {
  Capture log;
  EXPECT_TRUE(client_.setMACaddress("00:1a:2B:3c:4D:5e", false));
  // The mix of upper and lower case is passed on as given; the client does not normalise it.
  EXPECT_EQ(camera_.Frames().back(), SetFrame("MAC_ADDRESS", "00:1a:2B:3c:4D:5e"));
  // The address stays the same, yet a second connection is expected, because the client reconnects
  // after this change.
  EXPECT_TRUE(camera_.WaitConnects(2, 2000));
  EXPECT_EQ(client_.getCache().mac_address.camera_value, "00:1a:2B:3c:4D:5e");
  EXPECT_FALSE(client_.setMACaddress("00-1a-2b-3c-4d-5e", false));
  EXPECT_TRUE(log.Contains(Severity::warning, "The value 00-1a-2b-3c-4d-5e is not a valid MAC address!"));
}

TEST(IpAddressTest, Conversions) {
  struct Case {
    const char* answer;
    bool ok;
    const char* address;
    const char* error;
  };
  // 3232236039 is 192 * 16777216 + 168 * 65536 + 2 * 256 + 7, hence 192.168.2.7. There are two
  // kinds of failure: a number that converts but does not fit 32 bits comes back in hexadecimal,
  // while text that does not convert leaves the address alone.
  const Case cases[] = {
      {"3232236039", true, "192.168.2.7", ""},
      {"167772161", true, "10.0.0.1", ""},
      {"0", true, "0.0.0.0", ""},
      {"4294967296", false, "0x100000000", "The received IP address ('100000000') has an unknown format!"},
      {"-1", false, "0xffffffffffffffff", "has an unknown format!"},
      {"abc", false, "unchanged", "The received IP address ('abc') can not be converted!"},
      {"99999999999999999999", false, "unchanged", "The received IP address ('99999999999999999999') is out of range!"},
  };
  for (const Case& c : cases) {
    // A marker that no conversion produces, so the rows can tell an untouched output from one that
    // was written.
    std::string address = "unchanged";
    std::string error;
    EXPECT_EQ(ipAddressFromCamera(c.answer, address, error), c.ok) << c.answer;
    EXPECT_EQ(address, c.address) << c.answer;
    // An empty expected text is found in any string, so the successful rows do not check the
    // error.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  std::string number;
  EXPECT_TRUE(ipAddressToCamera("192.168.2.8", number));
  EXPECT_EQ(number, "3232236040");
  EXPECT_TRUE(ipAddressToCamera("255.255.255.255", number));
  EXPECT_EQ(number, "4294967295");
  EXPECT_FALSE(ipAddressToCamera("256.0.0.1", number));
}

TEST_F(ClientTest, GettersAnswerFromTheCacheUnlessForced) {
  // Starts as true so that the false below must have come from the getter.
  bool mirror = true;
  EXPECT_TRUE(client_.getMirror(mirror, false));
  EXPECT_FALSE(mirror);
  const std::size_t read = Traffic();
  // Changes the camera behind the client's back. The unforced read keeps answering false until a
  // forced one fetches the new value with exactly one more frame.
  camera_.SetValue("PICTURE_MIRROR", "1");
  EXPECT_TRUE(client_.getMirror(mirror, false));
  EXPECT_FALSE(mirror);
  EXPECT_EQ(Traffic(), read);
  EXPECT_TRUE(client_.getMirror(mirror, true));
  EXPECT_TRUE(mirror);
  EXPECT_EQ(Traffic(), read + 1);
}

TEST_F(ClientTest, AnswerConversions) {
  struct Case {
    const char* answer;
    bool ok;
    int value;
    const char* error;
  };
  // Leading blanks and trailing text are tolerated, so \" 42abc\" is 42. The message separates
  // text without a number (ia) from a number too large for int (oor), such as 99999999999.
  const Case numbers[] = {
      {" 42abc", true, 42, ""},
      {"-7", true, -7, ""},
      {"abc", false, 0, "Cannot convert 'abc' to integer (ia): "},
      {"99999999999", false, 0, "Cannot convert '99999999999' to integer (oor): "},
      {"", false, 0, "Cannot convert '' to integer (ia): "},
  };
  for (const Case& c : numbers) {
    camera_.SetValue("JPEG_QUALITY", c.answer);
    Capture log;
    int value = 0;
    // Force is needed: after the first row 42 is cached, and an unforced call would not see the
    // later answers.
    EXPECT_EQ(client_.getImageQuality(value, true), c.ok) << c.answer;
    EXPECT_EQ(value, c.value);
    if (!c.ok) {
      EXPECT_TRUE(log.Contains(Severity::error, c.error)) << c.answer;
    }
  }
  // Flags are stricter than numbers: just the single characters 1 and 0 pass, and 01 is refused
  // although it would convert to 1. An empty answer has its own message.
  const Case flags[] = {
      {"1", true, 1, ""}, {"0", true, 0, ""}, {"true", false, 0, "Cannot convert to bool!"},
      {"01", false, 0, "Cannot convert to bool!"}, {"", false, 0, "No return value has been received!"},
  };
  for (const Case& c : flags) {
    camera_.SetValue("HEATING", c.answer);
    Capture log;
    bool value = false;
    EXPECT_EQ(client_.getHeating(value, true), c.ok) << c.answer;
    EXPECT_EQ(value, c.value != 0);
    if (!c.ok) {
      EXPECT_TRUE(log.Contains(Severity::error, c.error)) << c.answer;
    }
  }
  camera_.SetValue("CAMERA_IP", "3232236039");
  std::string ip;
  EXPECT_TRUE(client_.getIPaddress(ip, true));
  EXPECT_EQ(ip, "192.168.2.7");
  // The cache holds the dotted form and not the number the camera sent, so it can be compared with
  // the address given to a setter.
  EXPECT_EQ(client_.getCache().ip_address.camera_value, "192.168.2.7");
}

TEST_F(ClientTest, CacheSettingsReadsEverySettingOnce) {
  Capture log;
  EXPECT_TRUE(client_.cacheSettings(true));
  EXPECT_TRUE(log.Contains(Severity::info, "Caching all values...ok!"));
  // 40 settings, of which the two source sizes live in the viewer.
  EXPECT_EQ(camera_.Exchanges(), 38);
  QTXCamera2Cache& cache = client_.getCache();
  EXPECT_EQ(cache.image_quality.camera_value, 80);
  EXPECT_EQ(cache.ip_address.camera_value, "127.0.0.75");
  EXPECT_EQ(cache.outercore.camera_value, "V1.10");
  // A successful pass does not mean a full cache: white balance stays unread and allCached remains
  // false. Use the result of cacheSettings to judge a pass.
  EXPECT_FALSE(cache.image_white_balance.is_cached);
  EXPECT_FALSE(cache.allCached());
  EXPECT_TRUE(client_.cacheSettings(false));
  EXPECT_EQ(camera_.Exchanges(), 38);  // everything answered from memory

  camera_.SetValue("CONTRAST", "x");
  // The earlier messages would otherwise remain in the capture and mix with those of the next
  // pass.
  log.Clear();
  EXPECT_FALSE(client_.cacheSettings(true));
  EXPECT_TRUE(log.Contains(Severity::warning, "Failed to cache image_contrast"));
  EXPECT_TRUE(log.Contains(Severity::warning, "Caching all values...failed!"));
  // One unreadable value fails the pass but does not end it: all 38 settings are asked for again.
  EXPECT_EQ(camera_.Exchanges(), 38 + 38);
}

TEST_F(ClientTest, UnreachableCamera) {
  // Nothing has been sent yet, so the client meets the missing camera on its first attempt to
  // connect.
  camera_.Vanish();
  Capture log;
  EXPECT_FALSE(client_.cacheSettings(true));
  EXPECT_TRUE(log.Contains(Severity::warning, "Cannot cache values because camera isn't connected!"));
  EXPECT_FALSE(client_.setLiveIndicator(true, false));
  EXPECT_TRUE(log.Contains(Severity::warning, "connect to socket failed [127.0.0.75 / "));
  EXPECT_TRUE(log.Contains(Severity::error, "Activate live indicator...failed!"));
  EXPECT_FALSE(client_.getCache().is_online);
  EXPECT_EQ(camera_.Exchanges(), 0);
  camera_.Return();
  // The same client recovers with its next command; no reset or new object is needed. The failed
  // attempt has cached nothing, so the command is really sent.
  EXPECT_TRUE(client_.setLiveIndicator(true, false));
  EXPECT_TRUE(client_.getCache().is_online);
}

TEST_F(ClientTest, ViewerOnlyValues) {
  Capture log;
  EXPECT_TRUE(client_.setWindowSizeX(800, false));
  // For these values false means that nothing new was stored. This differs from the camera
  // settings, where repeating a value returns true, so a caller must not treat it as an error.
  // With force the same value is accepted.
  EXPECT_FALSE(client_.setWindowSizeX(800, false));
  EXPECT_TRUE(log.Contains(Severity::info, "No new value has been cached."));
  EXPECT_TRUE(client_.setWindowSizeX(800, true));
  EXPECT_TRUE(client_.setFrameCount("12", false));
  EXPECT_FALSE(client_.setFrameCount("12", false));
  std::string count;
  EXPECT_TRUE(client_.getFrameCount(count, true));
  EXPECT_EQ(count, "12");
  int width = 0;
  // Force has nothing to fetch here, as the value lives in the viewer; the count of 0 exchanges
  // below confirms it.
  EXPECT_TRUE(client_.getWindowSizeX(width, true));
  EXPECT_EQ(width, 800);
  EXPECT_EQ(camera_.Exchanges(), 0);
}

TEST_F(ClientTest, CacheAsText) {
  EXPECT_TRUE(client_.setImageQuality(70, false));
  const std::string text = client_.cacheToString();
  // rfind with position 0 can match at the very start alone, so this is a test for the beginning
  // of the text.
  EXPECT_EQ(text.rfind("is_online = true\nis_synched = false\nlane_overlay_enable | not-cached\n", 0), 0u);
  // Names are padded to 20 columns before the bar. Longer ones are not cut: the 24 characters of
  // image_white_balance_auto push the bar to the right, as the next check shows.
  EXPECT_NE(text.find("\nimage_quality       | 70\n"), std::string::npos);
  EXPECT_NE(text.find("image_white_balance_auto| not-cached\n\nimage_size_x"), std::string::npos);
  const std::string last = "frame_maxtime       | not-cached\n";
  // Compares the tail, so a setting added after frame_maxtime fails here and the expected text has
  // to follow.
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(AdaptiveControlTest, VersionRule) {
  struct Case {
    std::string version;
    bool allowed;
  };
  // The parts are compared as whole numbers, not as a decimal fraction: 1.10 is allowed and 1.9 is
  // not. Text around the number is ignored, but a dot with digits on both sides is needed. A
  // number too large to convert and a very long text give false instead of an exception.
  const Case cases[] = {{"V1.9", false}, {"V1.10", true}, {"2.0", true}, {"0.5", true}, {"1", false},
                        {"Version 1.12b", true}, {"V1.x", false}, {"V99999999999.1", false},
                        {std::string(5000, 'V') + "2.0", false}};
  // The name of a failed row is cut to 20 characters, because one version is over 5000 long.
  for (const Case& c : cases) EXPECT_EQ(allowAdaptiveControl(c.version), c.allowed) << c.version.substr(0, 20);
}

}  // namespace
