// The "camera_" system functions against a recording camera client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "psd_sys_fixture.h"
#include "psd_sys_params.h"
#include "vemtic_engine/RuntimeContainer.h"

namespace {

using O = Operand;

// One setter call and the exact log the camera must show afterwards. An empty list means that the
// value was dropped silently.
struct SetCase {
  const char* name;
  Operand value;
  std::vector<std::string> calls;
};

// Numbers outside a range are clamped, as 101 becomes 100, while a switch such as mirror ignores
// anything but 0 and 1. A pair of numbers needs both fields and no leading blank; "0x10" reads as
// 16, "+1+2x" as 12 and a negative number as 0. An overlay text with too few fields turns the
// overlay off.
TEST(CameraFunctions, SettersConvertClampAndFilter) {
  const std::vector<SetCase> cases = {
      {"camera_bright", O::Int(0), {"brightness(1)"}},
      {"camera_bright", O::Int(101), {"brightness(100)"}},
      {"camera_contrast", O::Int(-5), {"contrast(0)"}},
      {"camera_quality", O::Real(99.7f), {"quality(100)"}},
      {"camera_mirror", O::Int(2), {}},
      {"camera_mirror", O::Int(-1), {}},
      {"camera_mirror", O::Int(1), {"mirror(1)"}},
      {"camera_flip", O::Int(0), {"flip(0)"}},
      {"camera_liveind", O::Int(1), {"liveind(1)"}},
      {"camera_sharp", O::Int(1), {"sharp(1)"}},
      {"camera_roi_enable", O::Int(3), {}},
      {"camera_roi_enable", O::Int(1), {"roi_enable(1)"}},
      {"camera_rotation", O::Int(270), {"rotation(270)"}},
      {"camera_priority", O::Int(2), {"priority(2)"}},
      {"camera_zoom", O::Int(2), {}},
      {"camera_size", O::Str("640 480"), {"size(640,480)"}},
      {"camera_size", O::Str("640"), {}},
      {"camera_size", O::Str(" 640 480"), {}},
      {"camera_size", O::Str(""), {}},
      {"camera_size", O::Str("0x10\t+1+2x"), {"size(16,12)"}},
      {"camera_size", O::Str("-5 7"), {"size(0,7)"}},
      {"camera_roi_size", O::Str("1 2"), {"roi_size(1,2)"}},
      {"camera_roi_scale", O::Str("3 4"), {"roi_scale(3,4)"}},
      {"camera_roi_start_pos", O::Str("5 6"), {"roi_start_pos(5,6)"}},
      {"camera_roi_source_size", O::Str("7 8"), {"roi_source_size(7,8)"}},
      {"camera_window_size", O::Str("800 480"), {"window_size(800,480)"}},
      {"camera_select", O::Str("rear"), {"select(rear)", "rotation(0)"}},
      {"camera_change_to", O::Str("front"), {"selected_to(front)"}},
      {"camera_internal", O::Int(0), {}},
      {"camera_text_overlay", O::Str("10 20 12 Hello 255 0 0"),
       {"text(10,20,12) Hello 255 0 0", "text_enable(1)"}},
      {"camera_text_overlay", O::Str("10 20 12 Hello big world 255 0 0"),
       {"text(10,20,12) Hello big world 255 0 0", "text_enable(1)"}},
      {"camera_text_overlay", O::Str("10 20"), {"text_enable(0)"}},
      {"camera_lane_overlay", O::Str("1 2 3 4 5 6 45 255 0 0 0 255 0 0 0 255"),
       {"lane(1,2,3,4,5,6) 45 255 0 0 0 255 0 0 0 255", "lane_enable(1)"}},
      {"camera_lane_overlay", O::Str("1 2 3"), {"lane_enable(0)"}},
      {"camera_unknown", O::Int(1), {}},
  };
  for (const SetCase& c : cases) {
    // A new fixture for each row keeps the log and the selected camera free of earlier rows.
    SysFixture f;
    // Unknown names and dropped values return 0 too, so only the log tells them apart from
    // accepted ones.
    EXPECT_EQ(f.Set(c.name, c.value), 0u) << c.name;
    EXPECT_TRUE(f.Stack().empty()) << c.name;
    EXPECT_EQ(f.camera.calls, c.calls) << c.name << " " << c.value;
  }
}

// The window size appears as set, 800 by 480, and then as 480 by 800 before the selection.
// Selecting a camera gives rotation 1 here, where the table of setters above expects 0.
TEST(CameraFunctions, PortraitDisplaysTurnTheWindow) {
  vemtic::test::TempRoot root;
  RecordingCamera camera;
  // Declared after the camera whose address it receives, so the container is destroyed first.
  RuntimeContainer container(480, 800, PostScript::RenderingEngineType::WithoutBackend, 1,
                             SysServices(&camera, nullptr));
  PsByteCodeInterpreter& p = *container.GetInterpreter();
  // Drives the interpreter directly, with the name below the value. Resetting the stack pointer
  // discards whatever the previous call left.
  auto set = [&](const char* name, const char* value) {
    p.stkpnt = PS_STACK_BOTTOM;
    p.PushString(name);
    p.PushString(value);
    p.psd_setsysparam();
  };
  set("camera_window_size", "800 480");
  set("camera_select", "rear");
  EXPECT_EQ(camera.calls,
            (std::vector<std::string>{"window_size(800,480)", "window_size(480,800)", "select(rear)", "rotation(1)"}));
  // Only calls made by showimage may count from here on.
  camera.calls.clear();
  p.stkpnt = PS_STACK_BOTTOM;
  p.PushString("camera");
  p.psd_showimage();
  EXPECT_TRUE(camera.calls.empty()) << "no camera picture on a portrait display";
}

// Without a legacy back-end the position is turned: on 640 pixels, "10 20" becomes 20 and 640 - 1
// - 10 = 629. A legacy back-end or an active engine switch passes it on unchanged. The fourth
// value lacks a field and adds no call, hence three entries.
TEST(CameraFunctions, PositionFollowsTheBackEnd) {
  SysFixture f;  // 640 pixels wide, engine without back-end (not legacy)
  f.Set("camera_pos", O::Str("10 20"));
  ColourProbe legacy(f.container, true);
  f.container.SetActiveBackend(&legacy);
  f.Set("camera_pos", O::Str("10 20"));
  // Back to the engine that turned the first position, so that the switch flag alone explains the
  // unchanged third one. It also detaches the probe before that goes out of scope.
  f.container.SetActiveBackend(&f.engine);
  f.container.SetEngineSwitchActive(1);
  f.Set("camera_pos", O::Str("10 20"));
  f.container.SetEngineSwitchActive(0);
  f.Set("camera_pos", O::Str("10"));
  EXPECT_EQ(f.camera.calls, (std::vector<std::string>{"position(20,629,1,0)", "position(10,20,1,0)",
                                                       "position(10,20,1,0)"}));
}

// The same turn with the narrower width: 480 - 1 - 10 = 469.
TEST(CameraFunctions, PositionOnA480PixelDisplay) {
  vemtic::test::TempRoot root;
  RecordingCamera camera;
  RuntimeContainer container(480, 272, PostScript::RenderingEngineType::WithoutBackend, 0,
                             SysServices(&camera, nullptr));
  PS_Without_Backend engine(container);
  container.SetActiveBackend(&engine);
  PsByteCodeInterpreter& p = *container.GetInterpreter();
  p.stkpnt = PS_STACK_BOTTOM;
  p.PushString("camera_pos");
  p.PushString("10 20");
  p.psd_setsysparam();
  EXPECT_EQ(camera.calls, std::vector<std::string>{"position(20,469,1,0)"});
  // The engine is destroyed before the container, which must not keep a pointer to it.
  container.SetActiveBackend(nullptr);
}

// The flag new_start decides what gets through. Stopping or hiding sets it; the next start is then
// swallowed and only clears it, and a start with the flag clear reaches the camera. Showing never
// calls the camera here, and hiding a second time is silent.
TEST(CameraFunctions, CompatibilityModeStartsPicturesWithStarts) {
  // The calls are those of this step alone, and new_start is the flag expected after it.
  struct Step {
    const char* name;
    int32_t value;
    std::vector<std::string> calls;
    bool new_start;
  };
  const std::vector<Step> steps = {
      {"camera_stop", 0, {"stop()"}, true},
      {"camera_start", 0, {}, false},
      {"camera_start", 0, {"start()"}, false},
      {"camera_show", 1, {}, false},
      {"camera_show", 0, {"show(0)"}, true},
      {"camera_show", 0, {}, true},
      {"camera_show", 1, {}, true},
      {"camera_start", 0, {}, false},
  };
  SysFixture f;
  f.config.compatibility = true;
  // The flag is kept per camera, so the selection decides that slot 2 is the one to check.
  f.camera.selected = 2;
  for (const Step& s : steps) {
    // Only the log is cleared; the fixture stays, because each step depends on the flag left by
    // the one before.
    f.camera.calls.clear();
    f.Set(s.name, O::Int(s.value));
    EXPECT_EQ(f.camera.calls, s.calls) << s.name << " " << s.value;
    EXPECT_EQ(f.config.new_start[2], s.new_start) << s.name << " " << s.value;
  }
}

// Nothing is swallowed here: both starts and the show reach the camera, and the stop leaves the
// flag false.
TEST(CameraFunctions, OutsideCompatibilityModeEveryStartStarts) {
  SysFixture f;
  for (const char* name : {"camera_stop", "camera_start", "camera_start"}) f.Set(name, O::Int(0));
  f.Set("camera_show", O::Int(1));
  EXPECT_EQ(f.camera.calls, (std::vector<std::string>{"stop()", "start()", "start()", "show(1)"}));
  EXPECT_FALSE(f.config.new_start[0]);
}

// Settings are stored for the selected camera, here 1. Unlike camera_mirror, which ignores 5 or
// -1, these switches take 5 as true and -1 as false, and 140 is clamped to 100. The contrast value
// is kept in sa_brightness.
TEST(CameraFunctions, StandaloneSettings) {
  SysFixture f;
  f.camera.selected = 1;
  f.Set("camera_tuple_contrast", O::Int(140));
  f.Set("camera_tuple_mirror", O::Int(5));
  f.Set("camera_tuple_flip", O::Int(-1));
  f.Set("camera_tuple_on", O::Int(1));
  EXPECT_EQ(f.config.sa_brightness[1], 100);
  EXPECT_TRUE(f.config.sa_mirror[1]);
  EXPECT_FALSE(f.config.sa_flip[1]);
  EXPECT_TRUE(f.config.sa_on[1]);
  f.Set("camera_internal", O::Int(1));
  // The three values reach the camera twice, in the same order both times.
  EXPECT_EQ(f.camera.calls, (std::vector<std::string>{"contrast(100)", "mirror(1)", "flip(0)", "contrast(100)",
                                                       "mirror(1)", "flip(0)"}));
  // Stored booleans read back as the integers 0 and 1.
  const std::vector<std::pair<const char*, int32_t>> reads = {
      {"camera_tuple_contrast", 100}, {"camera_tuple_mirror", 1}, {"camera_tuple_flip", 0}, {"camera_tuple_on", 1}};
  for (const auto& r : reads) {
    f.Get(r.first);
    EXPECT_EQ(f.Stack(), std::vector<Operand>{O::Int(r.second)}) << r.first;
  }
}

TEST(CameraFunctions, ReadsStatisticsAndVersions) {
  SysFixture f;
  // Each item holds ten times its number, so a result shows which item a name reads: 20 for the
  // frame rate means item 2.
  for (uint32_t item = 1; item <= 24; ++item) f.camera.items[item] = item * 10;
  // Small values make the version formula visible: the first part times 100 plus the second, so 2
  // and 5 give 205.
  f.camera.items[8] = 2;
  f.camera.items[9] = 5;
  f.camera.items.erase(22);
  const std::vector<std::pair<const char*, int32_t>> reads = {
      {"camera_frame_count", 10},         {"camera_frame_rate", 20},
      {"camera_frame_avgtime", 30},       {"camera_frame_curtime", 40},
      {"camera_frame_mintime", 50},       {"camera_frame_maxtime", 60},
      {"camera_board_temp", 70},          {"camera_fpga_fifo_full_state", 70},
      {"camera_version_ic", 205},         {"camera_version_oc", 100 * 100 + 110},
      {"camera_version_fpga", 100 * 120 + 130}, {"camera_update_progress", 140},
      {"camera_ctrl_state", 150},         {"camera_update_state", 160},
      {"camera_frame_count_valid", 170},  {"camera_frame_count_invalid", 180},
      {"camera_frames_per_sec", 190},     {"camera_frames_per_sec_valid", 200},
      {"camera_frames_per_sec_invalid", 210}, {"camera_type", 230},
      {"camera_frame_size", 240},         {"camera_available", 1},
      {"camera_other", 0},
  };
  for (const auto& r : reads) {
    f.Get(r.first);
    EXPECT_EQ(f.Stack(), std::vector<Operand>{O::Int(r.second)}) << r.first;
  }
  // The state is not passed through as a number: 1 read as available above, but 2 reads as 0.
  f.camera.available = 2;
  f.Get("camera_available");
  EXPECT_EQ(f.Stack(), std::vector<Operand>{O::Int(0)});
}

// With no client behind them, reads still push 0 and return success, so a page needs no camera to
// run.
TEST(CameraFunctions, WithoutACameraClientEverythingIsNeutral) {
  OpsFixture f;
  for (const char* name : {"camera_available", "camera_frame_count", "camera_version_ic", "camera_tuple_on"}) {
    f.Load({Operand::Str(name)});
    EXPECT_EQ(f.psd().psd_getsysparam(), 0u);
    EXPECT_EQ(f.Stack(), std::vector<Operand>{O::Int(0)}) << name;
  }
  // There is no log to compare without a client, which leaves the return code as the only check.
  f.Load({Operand::Str("camera_start"), O::Int(0)});
  EXPECT_EQ(f.psd().psd_setsysparam(), 0u);
}

// Leading separators are skipped and a run of them counts as one, but the last field takes the
// rest of the text with its separators: three fields of "a b c d e" end in "c d e".
TEST(CameraFunctions, FieldSplitting) {
  struct Case {
    const char* text;
    size_t n;
    // True once n fields were found, even if the last one holds several words. With fewer, the
    // result is false but the fields found are still delivered.
    bool exact;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases = {
      {"  a  b\tc d e", 3, true, {"a", "b", "c d e"}},
      {"a b", 3, false, {"a", "b"}},
      {"", 2, false, {}},
      {"a b c", 3, true, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> fields;
    EXPECT_EQ(PsSysSplitFields(c.text, " \t", c.n, &fields), c.exact) << c.text;
    EXPECT_EQ(fields, c.fields) << c.text;
  }
}

}  // namespace
