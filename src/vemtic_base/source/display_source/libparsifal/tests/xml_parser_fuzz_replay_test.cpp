/*
 * Replays the fuzz target over the seed files plus 20000 mutations from a fixed random seed,
 * checking the count.
 */
#include <gtest/gtest.h>

#include "libparsifal_test/fuzz_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(XmlParserFuzzReplay, SeedsAndMutationsNeverCrash) {
  const auto seeds = xmltest::ReadSeeds(XML_FUZZ_SEEDS);
  ASSERT_FALSE(seeds.empty());
  EXPECT_EQ(xmltest::Replay(LLVMFuzzerTestOneInput, seeds, 20000, 11), static_cast<int>(seeds.size()) + 20000);
}
