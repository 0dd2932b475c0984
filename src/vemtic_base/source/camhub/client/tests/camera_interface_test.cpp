// The camera functions on the selected camera's cache, with camhub absent.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "camclient/camera_interface.h"
#include "client_fixture.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "vemtic_test/temp_root.h"

namespace camclient::test {
namespace {

using vemtic::log::Capture;
using vemtic::log::Severity;

// The client talks to a free port where nothing listens. The monitor makes its first poll only
// after a full period, and with 60 s that lies beyond the length of a test, so the camera stays
// offline and the cache holds what the test and the setters put there.
class InterfaceTest : public ::testing::Test {
 protected:
  InterfaceTest() {
    vemtic::settings::SetPort(53158, vemtic::test::FreeTcpPort());
    ClientTiming timing = FastTiming();
    timing.monitor_period = std::chrono::seconds(60);
    timing.deadline = std::chrono::milliseconds(50);
    client_ = std::make_unique<CamhubClient>(vemtic::test::FreeTcpPort(), timing);
    api_ = std::make_unique<CameraInterface>(*client_);
  }
  QTXCamera2Cache& Cache() { return client_->selected()->cache; }

  // Members are destroyed in reverse order: api_ goes before the client it works on, and the
  // client joins its threads before the temporary root disappears. Keep this order when adding
  // members.
  vemtic::test::TempRoot root_;
  std::unique_ptr<CamhubClient> client_;
  std::unique_ptr<CameraInterface> api_;
};

// Without a selection the setters and camera_get_position answer 3 and leave the out-parameters
// alone, which the preset 7 and 8 make visible. Not every function reports the missing camera:
// camera_set_rotation and camera_get_tuple_value still answer 0.
TEST_F(InterfaceTest, NothingSelected) {
  Capture log;
  EXPECT_EQ(api_->camera_get_selected_index(), 0xFFFFFFFFu);
  EXPECT_EQ(api_->camera_start(), 3u);
  EXPECT_TRUE(log.Contains(Severity::debug, "camera_start -  [] "));
  EXPECT_TRUE(log.Contains(Severity::error, "camera_start - No camera is selected!"));
  EXPECT_EQ(api_->camera_set_saturation(3), 3u);
  EXPECT_TRUE(log.Contains(Severity::error, "image_saturation - No camera is selected!"));
  EXPECT_EQ(api_->camera_set_quality(3), 3u);
  EXPECT_TRUE(log.Contains(Severity::error, "camera_set_quality - No camera is selected!"));
  uint32_t x = 7, y = 8;
  EXPECT_EQ(api_->camera_get_position(&x, &y), 3u);
  EXPECT_EQ(x, 7u);
  EXPECT_EQ(api_->camera_select(""), 1u);
  EXPECT_TRUE(log.Contains(Severity::error, "camera_select fails because the provided camera_name is empty!"));
  EXPECT_EQ(api_->camera_set_rotation(4), 0u);
  uint32_t tuple = 9;
  EXPECT_EQ(api_->camera_get_tuple_value(1, &tuple), 0u);
  EXPECT_EQ(tuple, 9u);
}

// The mirror argument is inverted and the flip argument is not: 0 switches the mirror on and the
// flip off, and any other number tried, 7 as well as 1, does the opposite.
TEST_F(InterfaceTest, SwitchSettersAndTheInvertedMirror) {
  ASSERT_EQ(api_->camera_select("cam4"), 0u);
  EXPECT_EQ(api_->camera_get_selected_index(), 4u);
  const struct {
    uint32_t arg;
    bool mirror;
    bool flip;
  } cases[] = {{0, true, false}, {1, false, true}, {7, false, true}};
  for (const auto& c : cases) {
    api_->camera_set_mirror(c.arg);
    api_->camera_set_flip(c.arg);
    std::lock_guard<std::mutex> guard(client_->selected()->cache_mutex);
    EXPECT_EQ(Cache().mirror.value, c.mirror) << c.arg;
    EXPECT_EQ(Cache().flip.value, c.flip) << c.arg;
    EXPECT_TRUE(Cache().mirror.is_set);
  }
  api_->camera_set_brightness(0xFFFFFFFFu);
  EXPECT_EQ(Cache().image_brightness.value, -1);  // stored unchanged as 32 bits
  // A number element that was never written also holds -1, so only is_set tells this stored -1
  // from the initial value.
  EXPECT_TRUE(Cache().image_brightness.is_set);
  api_->camera_start();
  EXPECT_TRUE(Cache().stream.value && Cache().pipe.value);
  // The same name again keeps the container and its values.
  CacheContainer* before = client_->selected();
  EXPECT_EQ(api_->camera_select("cam4"), 0u);
  EXPECT_EQ(client_->selected(), before);
  EXPECT_EQ(Cache().image_brightness.value, -1);
  EXPECT_TRUE(Cache().stream.value && Cache().pipe.value);
}

// Read back, y is y + 1 in coordinate system 0, so 20 becomes 21, and y - h + 1 in system 1, where
// h is the height of the picture as shown. The steps below change where h comes from: the image
// size, the scaled region, then the window.
TEST_F(InterfaceTest, PositionConversion) {
  api_->camera_select("cam0");
  uint32_t x = 0, y = 0;
  EXPECT_EQ(api_->camera_get_position(&x, &y), 0u);
  // The initial -1 of the element comes out unconverted, as its 32-bit pattern.
  EXPECT_EQ(y, 0xFFFFFFFFu);
  api_->camera_set_position(10, 20, 0, 0);
  api_->camera_get_position(&x, &y);
  EXPECT_EQ(x, 10u);
  EXPECT_EQ(y, 21u);
  Cache().image_size_y.value = 480;
  api_->camera_set_position(10, 700, 1, 0);
  api_->camera_get_position(&x, &y);
  // h is the image height here: 700 - 480 + 1 = 221.
  EXPECT_EQ(y, 221u);
  Cache().roi.value = true;
  Cache().roi_size_y.value = 200;
  Cache().roi_scale_y.value = 150;
  // With the region on, h is the region's height times its scale in percent, 200 * 150 / 100 =
  // 300, and the image height of 480 no longer counts. 299 - 300 + 1 = 0.
  api_->camera_set_position(0, 299, 1, 0);  // h = 300
  api_->camera_get_position(&x, &y);
  EXPECT_EQ(y, 0u);
  Cache().window_size_y.value = 100;
  api_->camera_set_position(0, 0, 1, 0);
  api_->camera_get_position(&x, &y);
  // The window height of 100 now serves as h: 0 - 100 + 1 = -99, which the unsigned out-parameter
  // carries wrapped around.
  EXPECT_EQ(y, static_cast<uint32_t>(-99));
  Capture log;
  EXPECT_EQ(api_->camera_set_position(1, 1, 2, 0), 3u);
  EXPECT_TRUE(log.Contains(Severity::error, "camera_set_position - provided camera_coordsys_t (2) is not implemented!"));
  api_->camera_get_position(&x, &y);
  // The refused call must not store half a position: x is still the 0 of the call before it, not
  // 1.
  EXPECT_EQ(x, 0u);
}

TEST_F(InterfaceTest, RoiPairsMarkTheRegionSwitchOnlyWhenOnAndChanged) {
  api_->camera_select("cam0");
  QTXCamera2Cache& cache = Cache();
  // The setters compare with the cached values, so all four start cached at 100; 100 is then no
  // change and 120 is one.
  for (NumElement* e : {&cache.roi_size_x, &cache.roi_size_y, &cache.image_size_x, &cache.image_size_y}) {
    e->is_cached = true;
    e->cached_value = 100;
  }
  cache.roi.value = true;
  api_->camera_set_roi_size(100, 100);  // equal to the cached values
  EXPECT_FALSE(cache.roi.force_sync);
  EXPECT_TRUE(cache.image_size_x.is_cached);
  // 120 differs from the cached 100 while the region is on. The region switch is marked for a
  // forced write, and the image size loses its cached state so that it is read again; is_set stays
  // false, so it is not written.
  api_->camera_set_roi_size(120, 100);
  EXPECT_TRUE(cache.roi.force_sync);
  EXPECT_FALSE(cache.image_size_x.is_cached);
  EXPECT_FALSE(cache.image_size_y.is_set);
  cache.roi.force_sync = false;
  cache.roi.value = false;
  api_->camera_set_roi_scale(3, 4);
  // With the region off, a changed scale leaves the switch alone.
  EXPECT_FALSE(cache.roi.force_sync);
  // The picture size while the camera reports its region as on: withdrawn, and the switch off.
  cache.roi.is_cached = true;
  cache.roi.cached_value = true;
  cache.image_size_x.is_cached = true;
  api_->camera_set_size(640, 480);
  EXPECT_EQ(cache.image_size_x.value, 640);
  EXPECT_FALSE(cache.image_size_x.is_cached);
  // The wanted 640 is kept in value, but without is_set it is not a pending write.
  EXPECT_FALSE(cache.image_size_x.is_set);
  EXPECT_TRUE(cache.roi.is_set);
  EXPECT_FALSE(cache.roi.value);
}

// Item 7 needs a completely cached camera and otherwise leaves the answer alone, while items 23
// and 15 answer at once. Item 15 combines the stream's cached value with the cache state: 0 for a
// new cache, 3 once the stream's cached value is true, and 2 when everything is cached and the
// stream is off.
TEST_F(InterfaceTest, InformationItems) {
  api_->camera_select("cam0");
  QTXCamera2Cache& cache = Cache();
  uint32_t answer = 77;
  {
    Capture log;
    EXPECT_EQ(api_->camera_get_information(7, &answer), 0u);
    EXPECT_EQ(answer, 77u);
    EXPECT_TRUE(log.Contains(Severity::debug, "Camera is not cached!"));
  }
  EXPECT_EQ(api_->camera_get_information(23, &answer), 0u);
  EXPECT_EQ(answer, 2u);
  api_->camera_get_information(15, &answer);
  EXPECT_EQ(answer, 0u);
  cache.stream.cached_value = true;
  api_->camera_get_information(15, &answer);
  EXPECT_EQ(answer, 3u);
  auto mark = [](const auto& list) {
    for (auto* e : list) e->is_cached = true;
  };
  mark(cache.bool_elements);
  mark(cache.num_elements);
  mark(cache.string_elements);
  mark(cache.flag_elements);
  // Item 3 turns a rate into milliseconds per frame, 1000 / 25 = 40, and answers 0 for a rate of 0
  // instead of dividing by it. Numbers are read as far as they go, so " -3x" is -3, and one too
  // large for 32 bits gives 0. Items 8 and 9 split a version at the dot: "2.17" gives 2 and 17. A
  // missing or unreadable part gives 0, and "4.5.6" yields its second part, 5.
  const struct {
    uint32_t item;
    FlagElement* element;
    const char* text;
    uint32_t answer;
  } cases[] = {{3, &cache.frame_avgrate, "25", 40},   {3, &cache.frame_avgrate, "0", 0},
               {2, &cache.frame_avgrate, " -3x", static_cast<uint32_t>(-3)},
               {7, &cache.temperature, "99999999999", 0}, {8, &cache.innercore, "2.17", 2},
               {9, &cache.innercore, "2.17", 17},  {9, &cache.innercore, "3", 0},
               {10, &cache.outercore, "a.b", 0},    {11, &cache.outercore, "1..5", 0},
               {13, &cache.fpga_version, "4.5.6", 5}};
  for (const auto& c : cases) {
    c.element->cached_value = c.text;
    // A value that no row expects shows that even an answer of 0 was really written.
    answer = 12345;
    EXPECT_EQ(api_->camera_get_information(c.item, &answer), 0u);
    EXPECT_EQ(answer, c.answer) << c.item << " " << c.text;
  }
  Capture log;
  answer = 5;
  // An item that is not implemented still returns 0, so the caller can't tell from the return code
  // that the answer was left as it was.
  EXPECT_EQ(api_->camera_get_information(20, &answer), 0u);
  EXPECT_EQ(answer, 5u);
  EXPECT_TRUE(log.Contains(Severity::debug, "camera information type (20) not implemented!"));
  cache.stream.cached_value = false;
  api_->camera_get_information(15, &answer);
  EXPECT_EQ(answer, 2u);
}

// Only camera_stop_all passes the failed command on to its caller; camera_update and camera_close
// answer 0 even with camhub unreachable.
TEST_F(InterfaceTest, ControlOperationsWithCamhubUnreachable) {
  EXPECT_EQ(api_->camera_stop_all(), 3u);
  EXPECT_EQ(api_->camera_update(), 0u);
  EXPECT_EQ(api_->camera_close(), 0u);
}

// Dumping a camera that has no container yet creates one, hence the count of 2. The selection has
// to survive by name: "front" holds no digit, so its camera number is -1 and could not be used to
// find it again.
TEST_F(InterfaceTest, DumpOfAnotherCameraKeepsTheSelection) {
  api_->camera_select("front");
  const std::string text = api_->dump_camera_cache(2);
  EXPECT_EQ(text.rfind("is_online = false\n", 0), 0u);
  EXPECT_EQ(api_->camera_selected_name(), "front");
  EXPECT_EQ(client_->cacheCount(), 2u);
}

TEST(CameraInit, CreatesTheFlagOnceAndNeverThroughALink) {
  vemtic::test::TempRoot root;
  const std::string flag = root.Prepare("/tmp/wayland_is_ready");
  EXPECT_EQ(camera_init(), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(flag.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  // A flag file that already exists counts as success.
  EXPECT_EQ(camera_init(), 0u);
  ::unlink(flag.c_str());
  const std::string target = root.path() + "/elsewhere";
  ASSERT_EQ(::symlink(target.c_str(), flag.c_str()), 0);
  EXPECT_EQ(camera_init(), 0u);
  // stat follows the link, so its failure shows that no file was made at the far end, although
  // camera_init reported 0.
  EXPECT_NE(::stat(target.c_str(), &st), 0);  // the link's target was not created
}

}  // namespace
}  // namespace camclient::test
