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
  ffs_init();
  const std::string dir = root + "/prj/";
  ffs_mkdir_path(dir.c_str());
  ffs_set_download_dir(dir.c_str());
  return dir;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = UseStoreBelow(root_.path()); }
  void TearDown() override {
    ffs_set_project("");
    ffs_set_download_dir("");
  }
  vemtic::test::TempRoot root_;
  std::string dir_;
};
