/*
 * Runs the stored seeds and 3000 mutations through the fuzz entry point, then requires a full run
 * count and an empty database slot.
 */
#include <gtest/gtest.h>

#include "database/database.h"
#include "libparsifal_test/fuzz_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(DatabaseXmlFuzzReplay, SeedsAndMutationsNeverCrash) {
  const auto seeds = xmltest::ReadSeeds(DATABASE_FUZZ_SEEDS);
  ASSERT_FALSE(seeds.empty());
  EXPECT_EQ(xmltest::Replay(LLVMFuzzerTestOneInput, seeds, 3000, 5), static_cast<int>(seeds.size()) + 3000);
  EXPECT_EQ(database_current_slot()->database, nullptr);
}
