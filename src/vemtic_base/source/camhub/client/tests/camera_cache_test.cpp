// The settings cache: its table, the camera number of a name, the dirty rule and the dump.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "camclient/camera_cache.h"
#include "camhub/instruction_names.h"
#include "display_std_lib/logging.h"

namespace {

using camclient::CameraNumberFromName;
using camclient::QTXCamera2Cache;
using vemtic::log::Capture;
using vemtic::log::Severity;

// The digits of a name are gathered from anywhere in it and joined, and all other characters are
// skipped: "x1y2" gives 12, and the minus sign of "-5" is lost. 2147483647, the largest int32_t,
// is still taken; 4294967296 does not fit and gives -1, the same answer as a name without digits.
TEST(CameraCache, CameraNumbersOfNames) {
  const struct {
    const char* name;
    int32_t number;
  } cases[] = {{"cam1", 1},   {"camera12", 12}, {"3", 3},          {"cam2x", 2},        {"12cam", 12},
               {"x1y2", 12},  {"cam", -1},      {"", -1},          {"cam4294967296", -1}, {"cam2147483647", 2147483647},
               {"-5", 5},     {"cam 07", 7}};
  for (const auto& c : cases) {
    // A new capture for each row keeps the count to that row: one warning when the result is -1,
    // none otherwise.
    Capture log;
    EXPECT_EQ(CameraNumberFromName(c.name), c.number) << c.name;
    EXPECT_EQ(log.Count(Severity::warning, "Failed to convert camera name (" + std::string(c.name) +
                                                ") to number!"),
              c.number == -1 ? 1u : 0u)
        << c.name;
  }
}

TEST(CameraCache, LongNamesAreScannedWithoutRecursion) {
  std::string name;
  for (int i = 0; i < 40000; ++i) name += (i % 2) ? "a" : "";
  name += "9";
  EXPECT_EQ(CameraNumberFromName(name), 9);
  EXPECT_EQ(CameraNumberFromName(std::string(100000, 'x')), -1);
}

// 13 + 32 + 16 + 17 = 78 elements. The order matters beyond this test, because the synchroniser
// reads a new camera list by list in this order.
TEST(CameraCache, SeventyEightElementsInTableOrderWithInitialValues) {
  QTXCamera2Cache cache("cam3");
  EXPECT_EQ(cache.camera_number, 3);
  ASSERT_EQ(cache.bool_elements.size(), 13u);
  ASSERT_EQ(cache.num_elements.size(), 32u);
  ASSERT_EQ(cache.string_elements.size(), 16u);
  ASSERT_EQ(cache.flag_elements.size(), 17u);
  EXPECT_EQ(cache.bool_elements.front()->command_name, "lane_overlay_enable");
  EXPECT_EQ(cache.bool_elements[9]->instr_type, ROI);
  EXPECT_EQ(cache.num_elements[4]->command_name, "image_brightness");
  EXPECT_EQ(cache.num_elements[4]->instr_type, IMAGE_BRIGHTNESS);
  EXPECT_EQ(cache.num_elements.back()->instr_type, TEXT_OVERLAY_SIZE);
  EXPECT_EQ(cache.string_elements[1]->key, "CAMERA_IP");
  EXPECT_EQ(cache.flag_elements[5]->command_name, "rav_identfication");
  EXPECT_EQ(cache.flag_elements.back()->cached_value, "0");
  EXPECT_EQ(cache.flag_elements.front()->cached_value, "");
  int keys = 0;
  // Each element's command name is the name its type prints as.
  auto check = [&keys](const auto& list) {
    // Log lines print the type while the dump and the table use command_name, so the two spellings
    // must stay equal.
    for (const auto* e : list) {
      std::ostringstream name;
      name << e->instr_type;
      EXPECT_EQ(name.str(), e->command_name);
      if (!e->key.empty()) ++keys;
    }
  };
  check(cache.bool_elements);
  check(cache.num_elements);
  check(cache.string_elements);
  check(cache.flag_elements);
  EXPECT_EQ(keys, 40);
  for (const auto* e : cache.num_elements) EXPECT_EQ(e->value, -1);
}

TEST(CameraCache, DirtyRuleOfTextElements) {
  QTXCamera2Cache cache("cam0");
  auto& e = cache.ip_address;
  // A false return means only that nothing can be judged dirty yet; is_set keeps the wish until a
  // read supplies the cached value to compare with.
  EXPECT_FALSE(e.set("10.0.0.1"));  // not cached: read first
  EXPECT_TRUE(e.is_set);
  e.is_cached = true;
  e.cached_value = "10.0.0.1";
  EXPECT_FALSE(e.set("10.0.0.1"));
  EXPECT_TRUE(e.set("10.0.0.2"));
  // The cached value is made equal to the new one below, so only force_sync can make the last set
  // report dirty.
  e.force_sync = true;
  e.cached_value = "10.0.0.2";
  EXPECT_TRUE(e.set("10.0.0.2"));
}

TEST(CameraCache, DumpOfANewAndOfACachedCache) {
  QTXCamera2Cache cache("cam0");
  const std::string fresh = cache.dump();
  EXPECT_EQ(fresh.rfind("is_online = false\nis_synched = false\nlane_overlay_enable | not-cached\n", 0), 0u);
  // The last flag element starts with "0" as its cached value, so this proves that an uncached
  // element prints not-cached instead of its stored value.
  EXPECT_EQ(fresh.find("| 0"), std::string::npos);
  EXPECT_NE(fresh.find("image_white_balance_auto| not-cached\n\nimage_size_x"), std::string::npos);
  // Names are padded to 20 columns, so the last line has 20 + 2 + 10 characters and the newline,
  // 33 in all.
  EXPECT_EQ(fresh.substr(fresh.size() - 33), "frame_maxtime       | not-cached\n");
  cache.roi.is_cached = true;
  cache.roi.cached_value = true;
  cache.image_pos_y.is_cached = true;
  cache.image_pos_y.cached_value = -20;
  cache.is_online = true;
  const std::string dumped = cache.dump();
  EXPECT_NE(dumped.find("is_online = true\n"), std::string::npos);
  EXPECT_NE(dumped.find("roi                 | 1\n"), std::string::npos);
  EXPECT_NE(dumped.find("image_pos_y         | -20\n"), std::string::npos);
}

TEST(CameraCache, NamesOfTypesWithoutElements) {
  std::ostringstream out;
  out << IMAGE_SATURATION_AUTO << "|" << UNKNOWN_B << "|" << static_cast<InstrControlType>(0);
  EXPECT_EQ(out.str(), "image_saturation_auto|Unknown bool command|Unknown control command");
}

}  // namespace
