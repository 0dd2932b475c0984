// The settings cache: its table, its lists and the camera number taken from its name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera_basics/qtx_camera2.h"
#include "camera_basics/qtx_camera2_cache.h"
#include "display_std_lib/logging.h"

namespace {

using vemtic::log::Capture;
using vemtic::log::Severity;

// The four element lists hold pointers to different element types, so the list type is deduced.
// Comparing the returned vector with a literal list checks order, omissions and duplicates in one
// go, and a failure prints the keys.
template <typename List>
std::vector<std::string> Keys(const List& list) {
  std::vector<std::string> keys;
  for (auto* e : list) keys.push_back(e->key);
  return keys;
}

TEST(CacheTest, SeventyEightElementsInTableOrderNoneCached) {
  QTXCamera2Cache cache("camera0");
  EXPECT_EQ(Keys(cache.bool_elements),
            (std::vector<std::string>{"lane_overlay_enable", "text_overlay_enable", "stream", "pipe", "mirror", "flip",
                                      "live", "heat", "qtp", "roi", "image_contrast_auto", "image_brightness_auto",
                                      "image_white_balance_auto"}));
  EXPECT_EQ(Keys(cache.num_elements),
            (std::vector<std::string>{
                "image_size_x",     "image_size_y",      "image_quality",      "image_contrast",
                "image_brightness", "image_white_balance", "image_saturation", "image_bitrate",
                "image_pos_x",      "image_pos_y",       "udp_port",           "tcp_port",
                "fps_divisor",      "roi_source_size_x", "roi_source_size_y",  "roi_size_x",
                "roi_size_y",       "roi_scale_x",       "roi_scale_y",        "roi_start_x",
                "roi_start_y",      "window_size_x",     "window_size_y",      "lane_overlay_x0",
                "lane_overlay_x3",  "lane_overlay_y0",   "lane_overlay_y1",    "lane_overlay_y2",
                "lane_overlay_y3",  "text_overlay_pos_x", "text_overlay_pos_y", "text_overlay_size"}));
  EXPECT_EQ(Keys(cache.string_elements),
            (std::vector<std::string>{"mac_address", "ip_address", "lane_overlay_angle", "lane_overlay_col0_R",
                                      "lane_overlay_col0_G", "lane_overlay_col0_B", "lane_overlay_col1_R",
                                      "lane_overlay_col1_G", "lane_overlay_col1_B", "lane_overlay_col2_R",
                                      "lane_overlay_col2_G", "lane_overlay_col2_B", "text_overlay_text",
                                      "text_overlay_colR", "text_overlay_colG", "text_overlay_colB"}));
  EXPECT_EQ(Keys(cache.flag_elements),
            (std::vector<std::string>{"temperature", "voltage", "current", "serialnumber", "article",
                                      "rav_identfication", "bootloader", "innercore", "outercore", "app_version",
                                      "fpga_version", "frame_count", "frame_avgrate", "frame_currate",
                                      "frame_curtime", "frame_mintime", "frame_maxtime"}));
  // 13 switches, 32 numbers, 16 strings and 17 flags make 78. An element added to the table has to
  // be added to the key list above as well as to this sum.
  EXPECT_EQ(cache.bool_elements.size() + cache.num_elements.size() + cache.string_elements.size() +
                cache.flag_elements.size(),
            78u);
  EXPECT_FALSE(cache.allCached());
  // One check covers both fields: it fails if a switch starts out as cached or as true.
  for (auto* e : cache.bool_elements) EXPECT_FALSE(e->is_cached || e->camera_value);
  // A number that was never read holds -1, not 0.
  for (auto* e : cache.num_elements) EXPECT_EQ(e->camera_value, -1) << e->key;
  for (auto* e : cache.string_elements) EXPECT_EQ(e->camera_value, "") << e->key;
  // The flags do not share one start value. Indexes 0 to 10, temperature to fpga_version, start
  // empty; from index 11, frame_count, they are counters and times that start as the text 0.
  // Inserting a flag before frame_count moves this border.
  for (std::size_t i = 0; i < cache.flag_elements.size(); ++i) {
    EXPECT_EQ(cache.flag_elements[i]->camera_value, i < 11 ? "" : "0") << cache.flag_elements[i]->key;
  }
  EXPECT_FALSE(cache.is_online);
  EXPECT_FALSE(cache.is_synched);
}

// Spot checks of the table: the key used inside the program and the command name sent to the
// camera differ, as with ip_address and CAMERA_IP, so a row that slipped against its neighbour
// shows up here.
TEST(CacheTest, CommandsAndTypes) {
  QTXCamera2Cache cache("camera0");
  EXPECT_EQ(cache.rav_identfication.command, "RAV_IDENT_NUMBER");
  EXPECT_EQ(cache.rav_identfication.type, 9u);
  EXPECT_EQ(cache.ip_address.command, "CAMERA_IP");
  EXPECT_EQ(cache.ip_address.type, 2u);
  EXPECT_EQ(cache.image_brightness.type, 22u);
  EXPECT_EQ(cache.tcp_port.command, "CONFIG_PORT");
  EXPECT_EQ(cache.pipe.command, "");
  EXPECT_EQ(cache.image_white_balance_auto.command, "WHITE_BALANCE_AUTOMATIC");
}

// The marks are set through the lists and then judged by allCached, so all four lists must be
// walked before it may return true.
TEST(CacheTest, AllCachedAndClear) {
  QTXCamera2Cache cache("camera0");
  for (auto* e : cache.bool_elements) e->is_cached = true;
  for (auto* e : cache.num_elements) e->is_cached = true;
  for (auto* e : cache.string_elements) e->is_cached = true;
  for (auto* e : cache.flag_elements) e->is_cached = true;
  EXPECT_TRUE(cache.allCached());
  cache.clearCached();
  EXPECT_FALSE(cache.allCached());
  // One cleared element would be enough to make allCached false. This looks at the last element of
  // the last list, which a clearing loop that stops early would miss.
  EXPECT_FALSE(cache.frame_maxtime.is_cached);
}

TEST(CacheTest, CameraNumberFromName) {
  struct Case {
    const char* name;
    int number;
  };
  // The digits of the whole name are joined: cam1_cam2 gives 1 and 2, hence 12. The minus in cam-2
  // is no digit and is dropped, so the result is 2, not -2. A name without digits, or with a
  // number too large for an int, gives -1.
  const Case cases[] = {{"camera3", 3}, {"cam1_cam2", 12}, {"7", 7}, {"TODO", -1}, {"", -1},
                        {"a99999999999", -1}, {"cam-2", 2}};
  for (const Case& c : cases) {
    // The capture must exist before the cache, because the constructor does the conversion and
    // writes the warning. A fresh one for each case keeps an earlier warning from counting for a
    // later name.
    Capture log;
    QTXCamera2Cache cache(c.name);
    EXPECT_EQ(cache.camera_number, c.number) << c.name;
    // Comparing the two truth values checks both directions: the warning must appear for -1 and
    // must be absent when a number was found.
    EXPECT_EQ(log.Contains(Severity::warning, std::string("Failed to convert camera name (") + c.name + ") to number!"),
              c.number == -1)
        << c.name;
  }
  // The digit at the end would give 1 in a short name; with 100,000 letters before it the result
  // is -1. The function is called directly here, without a cache around it.
  EXPECT_EQ(CameraNumberFromName(std::string(100000, 'a') + "1"), -1);
}

// A camera client is built before the program knows its camera: its cache stays unnamed and
// silent until the program names it, and only a real name without a number is reported, once.
TEST(CacheTest, ClientIsNamedOnceTheProgramKnowsItsCamera) {
  Capture log;
  QTXCamera3 viewer;
  QTXCamera3 tool("127.0.0.1", 53252);
  QTXCamera2 updater;
  // The cast gives the braced list one common element type. Without it the pointers to QTXCamera3
  // and QTXCamera2 could not be deduced as one list.
  for (QTXCamera3* client : {&viewer, &tool, static_cast<QTXCamera3*>(&updater)}) {
    EXPECT_EQ(client->getCache().camera_number, -1);
    EXPECT_EQ(client->getCache().name, "TODO");
  }
  EXPECT_EQ(log.Count(Severity::warning, "Failed to convert camera name"), 0u);
  viewer.setCameraName("cam2");
  EXPECT_EQ(viewer.getCache().camera_number, 2);
  EXPECT_EQ(viewer.getCache().name, "cam2");
  EXPECT_EQ(log.Count(Severity::warning, "Failed to convert camera name"), 0u);
  tool.setCameraName("front");
  EXPECT_EQ(tool.getCache().camera_number, -1);
  // The count covers everything since the capture began, so exactly one means that building the
  // three clients and naming the viewer cam2 added nothing.
  EXPECT_EQ(log.Count(Severity::warning, "Failed to convert camera name"), 1u);
  EXPECT_TRUE(log.Contains(Severity::warning, "Failed to convert camera name (front) to number!"));
}

}  // namespace
