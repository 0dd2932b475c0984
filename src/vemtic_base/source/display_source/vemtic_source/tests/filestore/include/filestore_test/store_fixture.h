#pragma once
// A flash file store whose download directory is "<temporary root>/prj/".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "vemtic_source/ffs.h"
#include "vemtic_test/temp_root.h"

inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Sets the store up with its download directory "<root>/prj/", which it returns.
inline std::string UseStoreBelow(const std::string& root) {
  EXPECT_EQ(ffs_init(), 0u);
  const std::string dir = root + "/prj/";
  EXPECT_EQ(ffs_mkdir_path(dir.c_str()), 0u);
  EXPECT_EQ(ffs_set_download_dir(dir.c_str()), 0u);
  return dir;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = UseStoreBelow(root_.path()); }
  void TearDown() override {
    ffs_set_project("");
    EXPECT_EQ(ffs_set_download_dir(""), 0u);
  }
  vemtic::test::TempRoot root_;
  std::string dir_;
};
