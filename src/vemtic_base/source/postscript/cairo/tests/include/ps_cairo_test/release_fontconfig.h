#pragma once
// cairo's fallback face comes through fontconfig; its caches are released at the end so
// that the leak check sees only what the engines keep. Register once per test program:
//   const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

class ReleaseFontconfig : public ::testing::Environment {
 public:
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};
