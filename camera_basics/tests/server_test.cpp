// The viewer's command service over real gRPC on loopback, with the fake camera behind the
// camera client, and the camera monitor's pass table.
#include <gtest/gtest.h>
#include <grpcpp/grpcpp.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include <string>

#include "camera_basics/qtx_camera3_server.h"
#include "display_std_lib/logging.h"
#include "fake_camera/fake_camera.h"
#include "server_fixture.h"
#include "vemtic_test/stepping_clock.h"
#include "vemtic_test/temp_root.h"
#include "video_test_support.h"

namespace {

using fakecam::Fault;
using fakecam::FakeCamera;
using vemtic::log::Capture;
using vemtic::log::Severity;

const std::string kEsc = "\x1B";
// Spells the frame out without using network::setFrame, so the expected text does not come from
// the code being checked.
std::string SetFrame(const std::string& name, const std::string& value) { return kEsc + "MS" + name + "\t" + value + "\r"; }

class ServerTest : public ServerFixture<QTXCamera3> {};

// Shows the two ways a command can fail. If the camera does not acknowledge it, the call itself is
// still OK and the reply carries UNKNOWN_B with the value false. If the service has no handler for
// the type, the call ends with CANCELLED.
TEST_F(ServerTest, BoolDispatch) {
  Capture log;
  Instruction_Boolean_Response reply;
  ASSERT_TRUE(Bool(MIRROR, true, true, reply).ok());
  EXPECT_EQ(reply.instr_type(), MIRROR);
  EXPECT_TRUE(reply.value());
  // The request had camera index 3 and magic 4711; the reply repeats neither.
  EXPECT_EQ(reply.camera_index(), 0);
  EXPECT_EQ(reply.magic(), 0);
  // The mirror setting is inverted on the wire: true is sent as 0. The white balance below is not,
  // there false is sent as 0.
  EXPECT_EQ(camera_.Frames().back(), SetFrame("PICTURE_MIRROR", "0"));
  EXPECT_TRUE(log.Contains(Severity::info, "Bool request [set mirror to true] {4711}"));
  EXPECT_TRUE(log.Contains(Severity::verbose, "Bool reply [mirror = true] {4711}"));
  // A get gives the value in the caller's sense, so the camera's 0 is reported as true again.
  ASSERT_TRUE(Bool(MIRROR, false, false, reply).ok());
  EXPECT_TRUE(reply.value());

  ASSERT_TRUE(Bool(IMAGE_WHITE_BALANCE_AUTO, true, false, reply, true).ok());
  EXPECT_EQ(reply.instr_type(), IMAGE_WHITE_BALANCE_AUTO);
  EXPECT_EQ(camera_.Frames().back(), SetFrame("WHITE_BALANCE_AUTOMATIC", "0"));
  EXPECT_TRUE(log.Contains(Severity::info, "Bool request [set image_white_balance_auto to false, force] {4711}"));
  // For a get the value field of the request has no effect: true is passed in and the stored false
  // comes back.
  ASSERT_TRUE(Bool(IMAGE_WHITE_BALANCE_AUTO, false, true, reply).ok());
  EXPECT_FALSE(reply.value());

  ASSERT_TRUE(Bool(PIPE, true, true, reply).ok());
  // The reply to the command does not mean that the pipeline is already playing, so the state is
  // polled for up to 5 seconds.
  EXPECT_TRUE(videotest::WaitFor([&] { return pipeline_.isPlaying(); }, 5000));
  EXPECT_EQ(camera_.Frames().back(), SetFrame("SELECT_IMAGE_FORMAT", "2"));
  ASSERT_TRUE(Bool(PIPE, false, false, reply).ok());
  EXPECT_TRUE(reply.value());
  ASSERT_TRUE(Bool(LANE_OVERLAY_ENABLE, true, true, reply).ok());
  EXPECT_TRUE(pipeline_.getLaneOverlayEnable());

  camera_.SetFault("HEATING", Fault::wrong_echo);
  ASSERT_TRUE(Bool(HEAT, true, true, reply).ok());
  EXPECT_EQ(reply.instr_type(), UNKNOWN_B);
  EXPECT_FALSE(reply.value());
  EXPECT_TRUE(log.Contains(Severity::warning, "Execution of boolean instr [heat] failed! {4711}"));

  // One type that has a name but no handler, then 0, then a number outside the named types, which
  // still reaches the service.
  for (int type : {static_cast<int>(IMAGE_SATURATION_AUTO), 0, 99}) {
    log.Clear();
    grpc::Status status = Bool(static_cast<InstrBoolType>(type), true, true, reply);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::CANCELLED) << type;
    EXPECT_EQ(reply.instr_type(), UNKNOWN_B);
    EXPECT_EQ(log.Count(Severity::warning, "] is not implemented! {4711}"), 1u);
  }
  // The log is cleared at the start of each round, so it now holds the last one, type 99, for
  // which there is no name to print.
  EXPECT_TRUE(log.Contains(Severity::warning, "Bool command [Unknown bool command] is not implemented!"));
}

TEST_F(ServerTest, RoiRenderSize) {
  ASSERT_TRUE(client_.setROIWidth(640, false));
  ASSERT_TRUE(client_.setROIHeight(480, false));
  ASSERT_TRUE(client_.setROIWidthScale(50, false));
  ASSERT_TRUE(client_.setROIHeightScale(50, false));
  Instruction_Boolean_Response reply;
  ASSERT_TRUE(Bool(ROI, true, true, reply).ok());
  EXPECT_EQ(reply.instr_type(), ROI);
  // Size times scale in percent: 640 * 50 / 100 = 320 and 480 * 50 / 100 = 240.
  EXPECT_EQ(pipeline_.getWidth(), 320);
  EXPECT_EQ(pipeline_.getHeight(), 240);

  // Once a window size is set it takes the place of the scaled region: the result is 800 x 480 and
  // no longer 320 x 240.
  ASSERT_TRUE(client_.setWindowSizeX(800, false));
  ASSERT_TRUE(client_.setWindowSizeY(480, false));
  ASSERT_TRUE(Bool(ROI, true, true, reply, true).ok());
  EXPECT_EQ(pipeline_.getWidth(), 800);
  EXPECT_EQ(pipeline_.getHeight(), 480);

  // Off: the image size, which switching the region on left at 0 (a size of 0 keeps the rectangle).
  ASSERT_TRUE(client_.setImageWidth(1024, true));
  ASSERT_TRUE(client_.setImageHeight(768, true));
  ASSERT_TRUE(Bool(ROI, true, false, reply).ok());
  EXPECT_EQ(pipeline_.getWidth(), 1024);
  EXPECT_EQ(pipeline_.getHeight(), 768);
}

// ROI sizes and scales the camera answers with are used as they come; a product beyond the int
// range fails the command and leaves the render size alone.
TEST_F(ServerTest, RoiRenderSizeOutOfRangeIsRefused) {
  struct Case {
    const char* size_x;
    const char* scale_x;
    const char* size_y;
    const char* scale_y;
  };
  // In the first row 2147483647 * 400 / 100 is 8589934588, about four times the largest int. The
  // third row leaves the range at the negative end. In the second the width would be a valid 320,
  // but the height is out of range.
  const Case cases[] = {
      {"2147483647", "400", "480", "50"},
      {"640", "50", "2147483647", "2147483647"},
      {"-2147483648", "400", "480", "50"},
  };
  Instruction_Boolean_Response reply;
  ASSERT_TRUE(Bool(ROI, true, true, reply, true).ok());
  QTXCamera2Cache& cache = client_.getCache();
  for (const Case& c : cases) {
    Capture log;
    // The region stays on in the cache; the four values are read from the camera again.
    for (CacheNumElement* e : {&cache.roi_size_x, &cache.roi_scale_x, &cache.roi_size_y, &cache.roi_scale_y}) {
      e->is_cached = false;
    }
    camera_.SetValue("PICTURE_ROI_SIZE_X", c.size_x);
    camera_.SetValue("PICTURE_ROI_SCALE_X", c.scale_x);
    camera_.SetValue("PICTURE_ROI_SIZE_Y", c.size_y);
    camera_.SetValue("PICTURE_ROI_SCALE_Y", c.scale_y);
    const int width = pipeline_.getWidth();
    const int height = pipeline_.getHeight();
    ASSERT_TRUE(Bool(ROI, true, true, reply).ok());
    EXPECT_EQ(reply.instr_type(), UNKNOWN_B) << c.size_x << " " << c.size_y;
    // The width is checked in the second row as well: one bad dimension keeps the good one from
    // being applied.
    EXPECT_EQ(pipeline_.getWidth(), width);
    EXPECT_EQ(pipeline_.getHeight(), height);
    EXPECT_TRUE(log.Contains(Severity::error, "Cannot compute the ROI render size"));
  }
}

TEST_F(ServerTest, NumericDispatch) {
  Capture log;
  Instruction_Numeric_Response reply;
  ASSERT_TRUE(Num(IMAGE_QUALITY, true, 70, reply).ok());
  EXPECT_EQ(reply.instr_type(), IMAGE_QUALITY);
  EXPECT_EQ(reply.value(), 70);
  // 101 is refused and must not disturb what is stored, so the get that follows still answers 70.
  ASSERT_TRUE(Num(IMAGE_QUALITY, true, 101, reply).ok());
  EXPECT_EQ(reply.instr_type(), UNKNOWN_N);
  ASSERT_TRUE(Num(IMAGE_QUALITY, false, 0, reply).ok());
  EXPECT_EQ(reply.value(), 70);
  EXPECT_TRUE(log.Contains(Severity::info, "Numeric request [get image_quality] {12}"));

  // The render width follows the camera, not the request. With a wrong echo the pipeline stays at
  // 1280, and the same command takes effect once the camera acknowledges it.
  camera_.SetFault("PICTURE_SIZE_X", Fault::wrong_echo);
  ASSERT_TRUE(Num(IMAGE_SIZE_X, true, 640, reply).ok());
  EXPECT_EQ(reply.instr_type(), UNKNOWN_N);
  EXPECT_EQ(pipeline_.getWidth(), 1280);
  camera_.ClearFaults();
  ASSERT_TRUE(Num(IMAGE_SIZE_X, true, 640, reply).ok());
  EXPECT_EQ(pipeline_.getWidth(), 640);

  // The position is handed to the pipeline and also kept in the client's cache, from where the
  // cached number is checked here.
  ASSERT_TRUE(Num(IMAGE_POS_X, true, 12, reply).ok());
  EXPECT_EQ(pipeline_.getPositionX(), 12);
  EXPECT_EQ(client_.getCache().image_pos_x.camera_value, 12);
  ASSERT_TRUE(Num(IMAGE_POS_X, false, 0, reply).ok());
  EXPECT_EQ(reply.value(), 12);

  // Overlay values belong to the pipeline; the set is checked there and, for the text size, by
  // reading it back.
  ASSERT_TRUE(Num(LANE_OVERLAY_Y2, true, 33, reply).ok());
  EXPECT_EQ(pipeline_.getLaneOverlay().y2, 33);
  ASSERT_TRUE(Num(TEXT_OVERLAY_SIZE, true, 18, reply).ok());
  ASSERT_TRUE(Num(TEXT_OVERLAY_SIZE, false, 0, reply).ok());
  EXPECT_EQ(reply.value(), 18);

  EXPECT_EQ(Num(SHIFT_X, true, 1, reply).error_code(), grpc::StatusCode::CANCELLED);
  EXPECT_TRUE(log.Contains(Severity::warning, "Numeric command [shift_x] is not implemented! {12}"));
}

// An image size the camera cannot send is refused like a failed set: the camera is not asked,
// and the size never reaches the pipeline (where a frame of 65536 columns brought the sink down).
TEST_F(ServerTest, ImageSizeOutsideTheSensorIsRefused) {
  struct Case {
    InstrNumType type;
    int value;
    const char* warning;
  };
  // The sensor has 1280 x 960 pixels, so 1281 and 961 are the first sizes beyond it. The smallest
  // int is written as a subtraction because 2147483648 does not fit an int literal before the
  // minus is applied.
  const Case cases[] = {
      {IMAGE_SIZE_X, 65536, "The value 65536 is not supported for the image width!"},
      {IMAGE_SIZE_X, 2147483647, "The value 2147483647 is not supported for the image width!"},
      {IMAGE_SIZE_X, -2147483647 - 1, "The value -2147483648 is not supported for the image width!"},
      {IMAGE_SIZE_X, 1281, "The value 1281 is not supported for the image width!"},
      {IMAGE_SIZE_X, 0, "The value 0 is not supported for the image width!"},
      {IMAGE_SIZE_Y, 65536, "The value 65536 is not supported for the image height!"},
      {IMAGE_SIZE_Y, 2147483647, "The value 2147483647 is not supported for the image height!"},
      {IMAGE_SIZE_Y, -2147483647 - 1, "The value -2147483648 is not supported for the image height!"},
      {IMAGE_SIZE_Y, 961, "The value 961 is not supported for the image height!"},
  };
  Instruction_Numeric_Response reply;
  for (const Case& c : cases) {
    Capture log;
    // Emptied for each row, so that the check for no frames speaks about this command alone.
    camera_.ClearFrames();
    // Sent with force, so the missing frame cannot be put down to a value that was already cached.
    const grpc::Status status = Num(c.type, true, c.value, reply, true);
    ASSERT_TRUE(status.ok()) << c.value;
    EXPECT_EQ(reply.instr_type(), UNKNOWN_N) << c.value;
    EXPECT_TRUE(log.Contains(Severity::warning, c.warning)) << c.value;
    EXPECT_TRUE(camera_.Frames().empty()) << c.value;
    EXPECT_EQ(pipeline_.getWidth(), 1280);
    EXPECT_EQ(pipeline_.getHeight(), 960);
  }
  // The sensor's own size is taken.
  ASSERT_TRUE(Num(IMAGE_SIZE_X, true, 1280, reply, true).ok());
  EXPECT_EQ(reply.instr_type(), IMAGE_SIZE_X);
  ASSERT_TRUE(Num(IMAGE_SIZE_Y, true, 960, reply, true).ok());
  EXPECT_EQ(reply.instr_type(), IMAGE_SIZE_Y);
  EXPECT_EQ(camera_.Frames().back(), SetFrame("PICTURE_SIZE_Y", "960"));
}

TEST_F(ServerTest, StringDispatch) {
  Capture log;
  Instruction_String_Response reply;
  ASSERT_TRUE(Str(DEBUG_LEVEL, true, "DEBUG", reply).ok());
  EXPECT_EQ(vemtic::log::Level(), Severity::debug);
  EXPECT_TRUE(log.Contains(Severity::info, "Change loglevel of this application to DEBUG {13}"));
  // An unknown level name is not an error. "debug" in lower case switches logging to none and the
  // reply repeats the text as sent, while a get then answers with the level in force, "NONE".
  // "Warn" is recognised and reads back as "WARN".
  ASSERT_TRUE(Str(DEBUG_LEVEL, true, "debug", reply).ok());
  EXPECT_EQ(vemtic::log::Level(), Severity::none);
  EXPECT_EQ(reply.value(), "debug");
  ASSERT_TRUE(Str(DEBUG_LEVEL, false, "", reply).ok());
  EXPECT_EQ(reply.value(), "NONE");
  ASSERT_TRUE(Str(DEBUG_LEVEL, true, "Warn", reply).ok());
  ASSERT_TRUE(Str(DEBUG_LEVEL, false, "", reply).ok());
  EXPECT_EQ(reply.value(), "WARN");
  // The level applies to the whole application, so it is put back and does not carry over into
  // what runs next.
  vemtic::log::SetLevel(Severity::verbose);

  // A colour is sent as text. Text without a number is accepted and repeated in the reply, and the
  // colour part is 0.
  ASSERT_TRUE(Str(TEXT_OVERLAY_COLR, true, "no number", reply).ok());
  EXPECT_EQ(reply.instr_type(), TEXT_OVERLAY_COLR);
  EXPECT_EQ(reply.value(), "no number");
  EXPECT_EQ(pipeline_.getTextOverlay().r, 0.0f);
  // Leading blanks are skipped and reading stops at the first character that is not part of the
  // number: " 0.25xyz" becomes 0.25. A get prints it with six decimals.
  ASSERT_TRUE(Str(LANE_OVERLAY_COL1G, true, " 0.25xyz", reply).ok());
  ASSERT_TRUE(Str(LANE_OVERLAY_COL1G, false, "", reply).ok());
  EXPECT_EQ(reply.value(), "0.250000");
  // The text contains a letter outside ASCII and has to reach the overlay unchanged.
  ASSERT_TRUE(Str(TEXT_OVERLAY_TEXT, true, "Rückfahrkamera", reply).ok());
  EXPECT_EQ(pipeline_.getTextOverlay().text, "Rückfahrkamera");

  ASSERT_TRUE(Str(IP_ADDRESS, false, "", reply).ok());
  EXPECT_EQ(reply.value(), "127.0.0.77");
  ASSERT_TRUE(Str(MAC_ADDRESS, true, "no mac", reply).ok());
  EXPECT_EQ(reply.instr_type(), UNKNOWN_S);
  EXPECT_EQ(Str(UNKNOWN_S, true, "x", reply).error_code(), grpc::StatusCode::CANCELLED);
}

TEST_F(ServerTest, FlagDispatch) {
  Capture log;
  Instruction_Flag_Response reply;
  ASSERT_TRUE(Flag(TEMPERATURE, reply).ok());
  EXPECT_EQ(reply.value(), "41");
  EXPECT_TRUE(log.Contains(Severity::info, "Flag reply [temperature = 41] {14}"));
  ASSERT_TRUE(Flag(IS_ONLINE, reply).ok());
  EXPECT_EQ(reply.value(), "yes");
  EXPECT_TRUE(log.Contains(Severity::debug, "Flag request [is_online] {14}"));
  // No monitor pass has run in this test, so no contact with the camera has been counted yet.
  ASSERT_TRUE(Flag(REVISION_NUMBER, reply).ok());
  EXPECT_EQ(reply.value(), "0");
  ASSERT_TRUE(Flag(SINGLE, reply).ok());
  EXPECT_EQ(reply.instr_type(), SINGLE);
  EXPECT_EQ(camera_.Frames().back(), SetFrame("CAMERA_SINGLE_SHOT", "1"));
  ASSERT_TRUE(Flag(FRAME_COUNT, reply).ok());
  EXPECT_EQ(reply.value(), "0");

  log.Clear();
  // This type is known to the service but not carried out: the call is OK with UNKNOWN_F and two
  // warnings. The number 99 below is not known at all and ends with CANCELLED.
  ASSERT_TRUE(Flag(SAVE_SENSOR_SHIFT, reply).ok());
  EXPECT_EQ(reply.instr_type(), UNKNOWN_F);
  EXPECT_TRUE(log.Contains(Severity::warning, "Flag command [save_sensor_shift] is not implemented! {14}"));
  EXPECT_TRUE(log.Contains(Severity::warning, "Execution of flag instr [save_sensor_shift] failed! {14}"));
  EXPECT_EQ(Flag(static_cast<InstrFlagType>(99), reply).error_code(), grpc::StatusCode::CANCELLED);

  // Quitting just marks the pipeline for shutdown. The service keeps running and answers the calls
  // that follow.
  ASSERT_TRUE(Flag(QUIT, reply).ok());
  EXPECT_EQ(reply.value(), "");
  EXPECT_TRUE(pipeline_.getShutdown());

  // The read that meets the closed connection fails; the next one finds the camera gone.
  camera_.Vanish();
  // Forced, so that the value has to come from the camera and cannot be answered from the cache.
  ASSERT_TRUE(Flag(VOLTAGE, reply, true).ok());
  EXPECT_EQ(reply.instr_type(), UNKNOWN_F);
  ASSERT_TRUE(Flag(VOLTAGE, reply, true).ok());
  EXPECT_EQ(reply.instr_type(), UNKNOWN_F);
  ASSERT_TRUE(Flag(IS_ONLINE, reply).ok());
  EXPECT_EQ(reply.value(), "no");
}

// Takes the monitor through one life of a camera, one pass per row: it appears, streams, vanishes,
// returns and vanishes again. The revision number grows when the camera comes online, not when it
// is lost.
TEST_F(ServerTest, MonitorPasses) {
  struct Step {
    // Changes the surroundings before the pass. The other fields are what the pass must return as
    // its pause and leave behind as state and revision.
    std::function<void()> before;
    int pause;
    int state;
    uint32_t revision;
    const char* log;  // empty: no check
  };
  // While the pipeline streams, the first pass after the loss already reports state 0. After the
  // camera has come back and vanished a second time, two passes still keep state 1 and the third
  // gives it up.
  const Step steps[] = {
      {[] {}, 0, 1, 1, "[MONITOR] Camera went online!"},
      {[] {}, 1000, 1, 1, ""},
      {[&] {
         pipeline_.start();
         // The pass reports a change of the pipeline state, so playing must have been reached
         // before it runs.
         videotest::WaitFor([&] { return pipeline_.isPlaying(); }, 5000);
       },
       0, 1, 1, "[MONITOR] Pipeline state has been changed to <STREAMING>!"},
      {[] {}, 500, 1, 1, "[MONITOR] No new frames received."},
      {[&] {
         // Real frames from the camera's sender: the sink reports them at its next interval.
         sender_.Play();
         FpsStatistics before = pipeline_.getFpsRecord();
         videotest::WaitFor([&] { return pipeline_.getFpsRecord().rendered != before.rendered; }, 0);
         std::this_thread::sleep_for(std::chrono::milliseconds(1200));
       },
       500, 1, 1, ""},
      {[&] { camera_.Vanish(); }, 0, 0, 1, "[MONITOR] Camera went offline! Forcing the pipeline to stop!"},
      {[] {}, 500, 0, 1, ""},
      {[&] { camera_.Return(); }, 0, 1, 2, "[MONITOR] Camera went online!"},
      {[&] { camera_.Vanish(); }, 1000, 1, 2, ""},
      {[] {}, 1000, 1, 2, ""},
      {[] {}, 0, 0, 2, "[MONITOR] Camera went offline!"},
  };
  int i = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(i++));
    // Runs before the log capture starts, so messages caused by the preparation cannot satisfy the
    // check for the pass.
    step.before();
    Capture log;
    EXPECT_EQ(server_.monitorPass(), step.pause);
    EXPECT_EQ(server_.monitorState(), step.state);
    EXPECT_EQ(server_.revisionNumber(), step.revision);
    if (*step.log) {
      // The table does not give the severity, so the text may appear as info or as error.
      EXPECT_TRUE(log.Contains(Severity::info, step.log) || log.Contains(Severity::error, step.log));
    }
  }
  // The monitor asked for the stop several steps ago; the pipeline's own thread may need a moment
  // to carry it out.
  EXPECT_TRUE(videotest::WaitFor([&] { return !pipeline_.isPlaying(); }, 2000));
  // What the sink reported for the test picture's 30 frames per second.
  EXPECT_GT(std::stoi(client_.getCache().frame_count.camera_value), 0);
  EXPECT_GT(std::stoi(client_.getCache().frame_currate.camera_value), 0);
  EXPECT_GT(std::stoi(client_.getCache().frame_curtime.camera_value), 0);
}

TEST_F(ServerTest, MonitorStateTwoOnceEverythingIsCachedAgain) {
  EXPECT_EQ(server_.monitorPass(), 0);
  EXPECT_EQ(server_.monitorState(), 1);
  QTXCamera2Cache& cache = client_.getCache();
  // The first contact made without a filled cache moves the monitor to state 1, with the settings
  // still to be read.
  EXPECT_FALSE(cache.stream.is_cached);
  // Marks the elements of the four lists as cached by hand, without an exchange with the camera.
  // State 2 depends on these marks, not on the values.
  for (auto* e : cache.bool_elements) e->is_cached = true;
  for (auto* e : cache.num_elements) e->is_cached = true;
  for (auto* e : cache.string_elements) e->is_cached = true;
  for (auto* e : cache.flag_elements) e->is_cached = true;
  EXPECT_EQ(server_.monitorPass(), 0);
  EXPECT_EQ(server_.monitorState(), 2);
}

// The first contact keeps what the start-up has just read, and the monitor's state 2 follows
// once the camera's settings are all cached; a camera that was lost and comes back has its
// values read anew before state 2.
TEST_F(ServerTest, FirstContactKeepsTheStartUpCacheAndStateTwoFollows) {
  ASSERT_TRUE(client_.cacheSettings(true));
  // The start-up has sent many reads. They are dropped here so that the count further down covers
  // the two passes alone.
  camera_.ClearFrames();
  EXPECT_EQ(server_.monitorPass(), 0);
  EXPECT_EQ(server_.monitorState(), 1);
  EXPECT_EQ(server_.revisionNumber(), 1u);
  QTXCamera2Cache& cache = client_.getCache();
  EXPECT_TRUE(cache.stream.is_cached);
  EXPECT_TRUE(cache.fpga_version.is_cached);
  EXPECT_EQ(server_.monitorPass(), 0);
  EXPECT_EQ(server_.monitorState(), 2);
  // Nothing but the two probes reached the camera.
  EXPECT_EQ(camera_.Frames(), (std::vector<std::string>(2, kEsc + "MOTEMPERATURE\r")));

  camera_.Vanish();
  // It takes three passes to give up a camera whose pipeline is not playing, as in the last rows
  // of the pass table.
  for (int pass = 0; pass < 3; ++pass) server_.monitorPass();
  EXPECT_EQ(server_.monitorState(), 0);
  camera_.Return();
  EXPECT_EQ(server_.monitorPass(), 0);
  EXPECT_EQ(server_.monitorState(), 1);
  EXPECT_EQ(server_.revisionNumber(), 2u);
  // Coming back drops the cached values, because the camera may hold different settings after its
  // absence.
  EXPECT_FALSE(cache.stream.is_cached);
  // State 1 remains, with a pause of 1000, until something fills the cache again. The monitor pass
  // does not do so itself; cacheSettings does it below.
  EXPECT_EQ(server_.monitorPass(), 1000);
  EXPECT_EQ(server_.monitorState(), 1);
  ASSERT_TRUE(client_.cacheSettings(false));
  EXPECT_EQ(server_.monitorPass(), 0);
  EXPECT_EQ(server_.monitorState(), 2);
}

// IS_ONLINE answers "no" as soon as an exchange has found the camera gone, not only after the
// next connect has failed; a camera that answers wrongly is still online.
TEST_F(ServerTest, IsOnlineFollowsTheFirstFailedExchange) {
  Instruction_Flag_Response flag;
  Instruction_Numeric_Response num;
  // A forced read makes sure that an exchange with the camera has really taken place before the
  // online state is asked for.
  ASSERT_TRUE(Num(IMAGE_QUALITY, false, 0, num, true).ok());
  ASSERT_EQ(num.instr_type(), IMAGE_QUALITY);
  ASSERT_TRUE(Flag(IS_ONLINE, flag).ok());
  EXPECT_EQ(flag.value(), "yes");
  // The set fails but the camera did answer, so the connection counts as alive.
  camera_.SetFault("JPEG_QUALITY", Fault::wrong_echo);
  ASSERT_TRUE(Num(IMAGE_QUALITY, true, 55, num).ok());
  EXPECT_EQ(num.instr_type(), UNKNOWN_N);
  ASSERT_TRUE(Flag(IS_ONLINE, flag).ok());
  EXPECT_EQ(flag.value(), "yes");
  camera_.Vanish();
  ASSERT_TRUE(Flag(VOLTAGE, flag, true).ok());
  EXPECT_EQ(flag.instr_type(), UNKNOWN_F);
  ASSERT_TRUE(Flag(IS_ONLINE, flag).ok());
  EXPECT_EQ(flag.value(), "no");
  camera_.Return();
  // No reconnect is asked for: the next forced read opens the connection again by itself, and the
  // online state follows it.
  ASSERT_TRUE(Flag(VOLTAGE, flag, true).ok());
  EXPECT_EQ(flag.instr_type(), VOLTAGE);
  ASSERT_TRUE(Flag(IS_ONLINE, flag).ok());
  EXPECT_EQ(flag.value(), "yes");
}

TEST(ServerThreadTest, RevisionCountsTheFirstContactAndTheMonitorEndsWithTheServer) {
  vemtic::test::TempRoot root;
  // The monitor's pauses wait in real time only for the stop, which then ends them.
  vemtic::test::SteppingClock clock;
  // Makes the clock's waits last until the awaited stop event comes, so the pause cannot run out
  // before server.reset() is called.
  clock.AwaitEvents(true);
  vemtic::ScopedClock use(clock);
  FakeCamera camera("127.0.0.78");
  QTXCamera3 client(camera.address(), camera.port());
  UDPPipeline pipeline(53260, 640, 480, true, false);
  // Built without the third argument, which starts the monitor on its own thread; the fixture
  // passes false there.
  auto server = std::make_unique<QTXCamera3Server>(client, pipeline);
  // Polls for up to about 5 seconds of real time until the monitor thread has made its first
  // contact.
  for (int i = 0; i < 500 && server->revisionNumber() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(server->revisionNumber(), 1u);
  // Until a pause has begun: the stop must end one that is going on, not wait it out.
  for (int i = 0; i < 500 && clock.WaitsBegun() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(clock.WaitsBegun(), 0);
  // Destroying the server has to stop the monitor first, as its thread uses the client and the
  // pipeline declared above.
  server.reset();
  // The pause going on (the camera is online, its pipeline not playing) was ended by the stop.
  const auto waits = clock.Waits();
  ASSERT_FALSE(waits.empty());
  // The last wait was the pause of 1000, and true says that it was ended by the stop.
  EXPECT_EQ(waits.back(), (vemtic::test::SteppingClock::Wait{1000, true}));
}

}  // namespace

namespace {

// Runs the Python client as a child process, one argument per call, and returns what it prints
// line by line. The calls are put in single quotes for the shell and must not contain one
// themselves. If the process cannot be started the list is empty, which fails the caller's
// comparison.
std::vector<std::string> RunPeer(int port, const std::vector<std::string>& calls) {
  std::string command = std::string("/usr/bin/python3 ") + VIEWER_PEER_SCRIPT + " " + INSTRUCTION_PY_DIR + " " +
                        std::to_string(port);
  for (const std::string& call : calls) command += " '" + call + "'";
  std::vector<std::string> lines;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return lines;
  char buffer[512];
  // fgets takes at most 511 characters at a time, so a longer line would come back as several
  // entries. The answers expected here are far shorter.
  while (std::fgets(buffer, sizeof buffer, out)) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  pclose(out);
  return lines;
}

// The peer names the commands by number, so this also pins the numbers that callers in another
// language rely on. An answer line holds the status, the type and the value; a cancelled call has
// dashes instead. The last one is a failed flag command: the call is OK, the type is 0 and the
// value is empty, hence the trailing blank.
TEST_F(ServerTest, PythonCaller) {
  const std::vector<std::string> lines =
      RunPeer(port_, {"bool:instr_type=3,set=1,value=1,magic=5", "bool:instr_type=3,set=0", "num:instr_type=14,set=1,value=2",
                      "str:instr_type=2,set=0", "flag:instr_type=15", "flag:instr_type=3"});
  EXPECT_EQ(lines, (std::vector<std::string>{"OK 3 True", "OK 3 True", "CANCELLED - -", "OK 2 127.0.0.77",
                                             "OK 15 yes", "OK 0 "}));
  // The mirror was switched on by the peer, and on is stored in the camera as 0.
  EXPECT_EQ(camera_.Value("PICTURE_MIRROR"), "0");
}

}  // namespace

namespace {

// Handler threads and the monitor share the one camera connection: every exchange stays whole.
TEST(ServerConcurrencyTest, ParallelCallsAndTheMonitorShareTheConnection) {
  vemtic::test::TempRoot root;
  FakeCamera camera("127.0.0.78");
  QTXCamera3 client(camera.address(), camera.port());
  UDPPipeline pipeline(53260, 640, 480, true, false);
  QTXCamera3Server server(client, pipeline);
  grpc::ServerBuilder builder;
  int port = 0;
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  builder.RegisterService(&server);
  auto grpc_server = builder.BuildAndStart();
  ASSERT_TRUE(grpc_server);
  constexpr int kThreads = 4;
  constexpr int kCalls = 50;
  std::atomic<int> good{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    callers.emplace_back([&, t] {
      auto stub = QTXCamera2Service::NewStub(
          grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
      for (int i = 0; i < kCalls; ++i) {
        Instruction_Numeric_Request request;
        // Odd threads set the quality and even ones the saturation, so replies of two kinds
        // compete on the connection. A mixed-up echo would make one of the calls fail.
        request.set_instr_type(t % 2 ? IMAGE_QUALITY : IMAGE_SATURATION);
        request.set_set(true);
        // Forced, so that a value equal to the cached one is sent as well. The frame count below
        // relies on it.
        request.set_force(true);
        request.set_value(i % 100);
        Instruction_Numeric_Response reply;
        grpc::ClientContext context;
        if (stub->NumCommand(&context, request, &reply).ok() && reply.instr_type() == request.instr_type() &&
            reply.value() == i % 100) {
          // Counted just when status, type and value are right; four threads with 50 calls each
          // must reach 200. The counter is atomic because they share it.
          ++good;
        }
      }
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(good.load(), kThreads * kCalls);
  int sets = 0;
  for (const std::string& frame : camera.Frames()) {
    // Only set frames with an undamaged start are counted. The monitor's own reads are in the list
    // too and must not add to the number.
    if (frame.rfind("\x1BMSJPEG_QUALITY\t", 0) == 0 || frame.rfind("\x1BMSSATURATION\t", 0) == 0) ++sets;
  }
  EXPECT_EQ(sets, kThreads * kCalls);
  // A failed exchange would have closed the socket and forced a second connect, so a single one
  // shows that none of them broke.
  EXPECT_EQ(camera.Connects(), 1);
  grpc_server->Shutdown();
}

}  // namespace
