// touch_config.json is written by panelcfg and read by touchfeed: each program's file is read
// with the other's reader, so a width set in panelcfg is the one touchfeed starts with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "display_std_lib/command_runner.h"
#include "panelcfg/config_holders.h"
#include "touchfeed/touchfeed_configuration.h"
#include "vemtic_test/temp_root.h"

namespace {

TEST(SharedFiles, TouchConfigReadsTheSameInBothPrograms) {
  vemtic::test::TempRoot root;
  const std::string path = root.Prepare("/etc/korvalde/touch_config.json");
  {
    TouchConfiguration panelcfg_side;
    ASSERT_TRUE(panelcfg_side.setTouchWidth(1280));
    ASSERT_TRUE(panelcfg_side.setTouchHeight(800));
  }
  TouchfeedConfiguration touchfeed_side(path);
  EXPECT_EQ(touchfeed_side.width, 1280);
  EXPECT_EQ(touchfeed_side.height, 800);
  EXPECT_EQ(touchfeed_side.grpcPort, 62200);
  EXPECT_EQ(touchfeed_side.loglevel, "ERROR");
  EXPECT_FALSE(std::filesystem::exists(path + "_invalid"));

  std::filesystem::remove(path);
  TouchfeedConfiguration touchfeed_defaults(path);  // touchfeed writes its defaults
  ASSERT_TRUE(std::filesystem::exists(path));
  TouchConfiguration panelcfg_side;
  EXPECT_FALSE(std::filesystem::exists(path + "_invalid"));
  EXPECT_EQ(panelcfg_side.getTouchWidth(), touchfeed_defaults.width);
  EXPECT_EQ(panelcfg_side.getTouchHeight(), touchfeed_defaults.height);
  EXPECT_EQ(panelcfg_side.getTouchGRPCPort(), touchfeed_defaults.grpcPort);
}

}  // namespace
