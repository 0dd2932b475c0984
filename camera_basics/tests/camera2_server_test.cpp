// The generation-2 viewer's command service over real gRPC: the ROI factor of the 1280 x 960
// source, sensor shift refused, the generation-3 instructions not implemented, the mirror in
// the camera's own sense and no image format with the pipe.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "camera_basics/qtx_camera2.h"
#include "display_std_lib/logging.h"
#include "server_fixture.h"

namespace {

using vemtic::log::Capture;
using vemtic::log::Severity;

using fakecam::SetFrame;

// The override has to call the base SetUp itself, as GoogleTest calls only the most derived one.
// The change to generation 2 follows it, before any test sends a command.
class Camera2ServerTest : public ServerFixture<QTXCamera2> {
 protected:
  void SetUp() override {
    ServerFixture<QTXCamera2>::SetUp();
    camera_.UseGeneration2();
  }
  std::vector<std::string> TakeFrames() {
    std::vector<std::string> frames = camera_.Frames();
    camera_.ClearFrames();
    return frames;
  }
};

TEST_F(Camera2ServerTest, RoiValuesFollowTheSourceFactor) {
  struct Case {
    InstrNumType type;
    const char* command;
    int service_value;
    int camera_value_plain;   // source size unknown: factor 1
    int camera_value_source;  // source 1280 x 960: factor 2
  };
  // With factor 2, sizes and start positions are halved on their way to the camera, 320 to 160,
  // while scales are doubled, 100 to 200. A new row must pick the right direction.
  const Case cases[] = {
      {ROI_SIZE_X, "PICTURE_ROI_SIZE_X", 320, 320, 160},
      {ROI_SIZE_Y, "PICTURE_ROI_SIZE_Y", 240, 240, 120},
      {ROI_START_X, "PICTURE_ROI_START_POS_X", 100, 100, 50},
      {ROI_START_Y, "PICTURE_ROI_START_POS_Y", 64, 64, 32},
      {ROI_SCALE_X, "PICTURE_ROI_SCALE_X", 100, 100, 200},
      {ROI_SCALE_Y, "PICTURE_ROI_SCALE_Y", 150, 150, 300},
  };
  Instruction_Numeric_Response reply;
  // The round without a source size has to come first: the service keeps the size once it is set,
  // so factor 1 could not be tested afterwards.
  for (bool source : {false, true}) {
    if (source) {
      ASSERT_TRUE(Num(ROI_SOURCE_SIZE_X, true, 1280, reply).ok());
      ASSERT_TRUE(Num(ROI_SOURCE_SIZE_Y, true, 960, reply).ok());
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.command) + (source ? " source" : " plain"));
      const int camera_value = source ? c.camera_value_source : c.camera_value_plain;
      camera_.ClearFrames();
      ASSERT_TRUE(Num(c.type, true, c.service_value, reply, true).ok());
      EXPECT_EQ(reply.instr_type(), c.type);
      // The reply carries the caller's value, not the converted one that went to the camera.
      EXPECT_EQ(reply.value(), c.service_value);
      EXPECT_EQ(TakeFrames(), std::vector<std::string>{SetFrame(c.command, std::to_string(camera_value))});
      // Read back from the camera: the camera's value turned back into the service's.
      ASSERT_TRUE(Num(c.type, false, 0, reply, true).ok());
      EXPECT_EQ(reply.value(), c.service_value);
    }
  }
}

TEST_F(Camera2ServerTest, HugeRoiValuesDoNotWrap) {
  Instruction_Numeric_Response reply;
  ASSERT_TRUE(Num(ROI_SOURCE_SIZE_X, true, 1280, reply).ok());
  ASSERT_TRUE(Num(ROI_SOURCE_SIZE_Y, true, 960, reply).ok());
  camera_.ClearFrames();
  // Doubled, 2^30 leaves 32 bits: refused by the range, nothing sent.
  ASSERT_TRUE(Num(ROI_SCALE_X, true, 1 << 30, reply).ok());
  // A refused value is no gRPC error. The call ends with OK, and only the type UNKNOWN_N tells the
  // caller that nothing was done.
  EXPECT_EQ(reply.instr_type(), UNKNOWN_N);
  EXPECT_TRUE(TakeFrames().empty());
  // A camera's huge value comes back saturated.
  camera_.SetValue("PICTURE_ROI_SIZE_X", "2147483647");
  // Twice 2147483647 is 4294967294, which does not fit the 32-bit field of the reply. It is held
  // at the maximum instead of wrapping to -2.
  ASSERT_TRUE(Num(ROI_SIZE_X, false, 0, reply, true).ok());
  EXPECT_EQ(reply.value(), INT32_MAX);
}

// Reading is refused just like setting. Both leave two warnings, one from the refusal of the
// command and one for the failed execution, and the status remains OK.
TEST_F(Camera2ServerTest, SensorShiftIsRefused) {
  for (InstrNumType type : {SHIFT_X, SHIFT_Y}) {
    for (bool set : {false, true}) {
      Capture log;
      Instruction_Numeric_Response reply;
      const grpc::Status status = Num(type, set, 3, reply);
      EXPECT_TRUE(status.ok());
      EXPECT_EQ(reply.instr_type(), UNKNOWN_N);
      const std::string name = type == SHIFT_X ? "shift_x" : "shift_y";
      EXPECT_TRUE(log.Contains(Severity::warning, "Numeric command [" + name + "] is not supported! {12}"));
      EXPECT_TRUE(log.Contains(Severity::warning, "Execution of numeric instr [" + name + "] failed! {12}"));
    }
  }
  // Checked once after all four calls, so none of them may have sent anything.
  EXPECT_TRUE(camera_.Frames().empty());
}

// Here the call itself fails with CANCELLED, unlike the sensor shift, which answers OK with
// UNKNOWN_N. A caller has to handle both forms.
TEST_F(Camera2ServerTest, GenerationThreeInstructionsAreNotImplemented) {
  for (InstrNumType type : {IMAGE_BRIGHTNESS, IMAGE_WHITE_BALANCE, IMAGE_SATURATION, IMAGE_BITRATE}) {
    Instruction_Numeric_Response reply;
    EXPECT_EQ(Num(type, false, 0, reply).error_code(), grpc::StatusCode::CANCELLED) << type;
  }
  for (InstrBoolType type : {IMAGE_CONTRAST_AUTO, IMAGE_BRIGHTNESS_AUTO, IMAGE_WHITE_BALANCE_AUTO}) {
    Instruction_Boolean_Response reply;
    EXPECT_EQ(Bool(type, true, true, reply).error_code(), grpc::StatusCode::CANCELLED) << type;
  }
  EXPECT_TRUE(camera_.Frames().empty());
}

TEST_F(Camera2ServerTest, MirrorInTheCamerasSenseAndPipeWithoutImageFormat) {
  Instruction_Boolean_Response reply;
  ASSERT_TRUE(Bool(MIRROR, true, true, reply).ok());
  EXPECT_TRUE(reply.value());
  ASSERT_TRUE(Bool(PIPE, true, true, reply).ok());
  // The frames are taken after both calls, so a list with only the mirror command also proves that
  // switching the pipe sent nothing. The 1 for true shows that the mirror value is not inverted.
  EXPECT_EQ(TakeFrames(), std::vector<std::string>{SetFrame("PICTURE_MIRROR", "1")});
  // The value passed with a read is false on purpose: the true in the reply can then only come
  // from the camera.
  ASSERT_TRUE(Bool(MIRROR, false, false, reply, true).ok());
  EXPECT_TRUE(reply.value());
}

TEST_F(Camera2ServerTest, ImageSizeOutsideTheCamerasTwoFails) {
  Capture log;
  Instruction_Numeric_Response reply;
  ASSERT_TRUE(Num(IMAGE_SIZE_X, true, 800, reply).ok());
  EXPECT_EQ(reply.instr_type(), UNKNOWN_N);
  EXPECT_TRUE(log.Contains(Severity::warning, "The value 800 is not supported for the image width!"));
  // A valid size directly after the refused one shows that the failure leaves the service usable.
  ASSERT_TRUE(Num(IMAGE_SIZE_X, true, 320, reply).ok());
  EXPECT_EQ(reply.instr_type(), IMAGE_SIZE_X);
}

}  // namespace
