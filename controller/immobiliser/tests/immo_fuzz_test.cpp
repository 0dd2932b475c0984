// The fuzz program's body replayed under ctest: its seeds, random streams and random frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "ctl_host/fuzz_test.h"
#include "immo_fuzz.h"

namespace {

class ImmoFuzz : public ctl_host::FuzzRuntimeTest<> {};

TEST_F(ImmoFuzz, Seeds) {
  const int seeds = ctl_host::ForEachSeed(IMMO_FUZZ_SEEDS, [this](const std::filesystem::path& path,
                                                                  const ctl_host::Bytes& data) {
    EXPECT_TRUE(immo_fuzz::Run(*rt_, data.data(), data.size())) << path;
    // The operator key's frames reach the states: the display gets its admission.
    if (path.filename() == "operator_key") {
      EXPECT_EQ(rt_->Operators().granted.count(7), 1u);
    }
  });
  EXPECT_GE(seeds, 4);
}

TEST_F(ImmoFuzz, RandomRecordsAndFrames) {
  // Bias towards frames that report a key with replies.
  const auto key_frames = [](std::vector<uint8_t>& data, std::mt19937& random) {
    for (size_t at = 6; at + 28 <= data.size(); at += 28) {
      if (random() % 2 == 0) {
        data[at] = 1;
        data[at + 4 + 4] = static_cast<uint8_t>(0x01 | (random() % 2 ? 0x20 : 0) | (random() % 4 == 0 ? 0x04 : 0));
        data[at + 4 + 17] = static_cast<uint8_t>(random() % 12);
      }
    }
  };
  ctl_host::RunRandomInputs({20261217, 150, 6, 4, 400}, On(immo_fuzz::Run), key_frames);
}

}  // namespace
