/*
 * Checks that a buffered stream cuts its input into blocks as large as the caller's buffer, hands
 * them to a callback and delivers a partial block on destruction. The tests collect the blocks in
 * a Blocks object, declared before the stream because the stream's destructor can still call it.
 * The last test sends calls through a wrapper and an adapter to a standard stream.
 */
#include "buffered_stream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Blocks {
  std::vector<std::string> received;
  buffered_stream::BlockCallback Callback() {
    // Copies the bytes, since the stream zeroes its buffer after a hand-over.
    return [this](char* buffer, int n) { received.emplace_back(buffer, static_cast<std::size_t>(n)); };
  }
};

bool AllZero(const char* buffer, int size) {
  for (int i = 0; i < size; ++i) {
    if (buffer[i] != 0) return false;
  }
  return true;
}

TEST(BufferedStream, FullBlocksAreHandedOverAndTheRestOnDestruction) {
  Blocks blocks;
  char buffer[8];
  {
    buffered_stream out(buffer, sizeof buffer, blocks.Callback());
    out.write("abc", 3);
    out.write("defgh", 5);
    ASSERT_EQ(blocks.received.size(), 1u);
    EXPECT_EQ(blocks.received[0], "abcdefgh");
    EXPECT_TRUE(AllZero(buffer, sizeof buffer));
    out.write("ijkl", 4);
    EXPECT_EQ(out.fill(), 4);
    // Bytes count towards the total once their block is handed over: 12 were written, 4 still
    // wait.
    EXPECT_EQ(out.total(), 8);
    EXPECT_TRUE(out.good());
  }
  ASSERT_EQ(blocks.received.size(), 2u);
  EXPECT_EQ(blocks.received[1], "ijkl");
  EXPECT_TRUE(AllZero(buffer, sizeof buffer));
}

TEST(BufferedStream, LongWritesAreSplitIntoBlocks) {
  Blocks blocks;
  char buffer[8];
  buffered_stream out(buffer, sizeof buffer, blocks.Callback());
  out.write("0123456789abcdefghij", 20);
  ASSERT_EQ(blocks.received.size(), 2u);
  EXPECT_EQ(blocks.received[0], "01234567");
  EXPECT_EQ(blocks.received[1], "89abcdef");
  EXPECT_EQ(out.fill(), 4);
  out.write("xxxxxx", 6);  // crosses the block end: split over two blocks
  ASSERT_EQ(blocks.received.size(), 3u);
  // The 4 waiting bytes take the first 4 x's to fill the block; the other 2 start the next one.
  EXPECT_EQ(blocks.received[2], "ghijxxxx");
  EXPECT_EQ(out.fill(), 2);
}

TEST(BufferedStream, FlushingAnEmptyStreamCallsNothing) {
  Blocks blocks;
  char buffer[8];
  buffered_stream out(buffer, sizeof buffer, blocks.Callback());
  out.flush();
  out.finish();
  out.write("", 0);
  EXPECT_TRUE(blocks.received.empty());
  buffered_stream silent(buffer, sizeof buffer, nullptr);
  silent.write("abcdefghij", 10);  // no callback: blocks are dropped, nothing breaks
  // The full block of 8 is counted though no one received it; the other 2 bytes stay buffered.
  EXPECT_EQ(silent.total(), 8);
}

TEST(BufferedStream, OversizeBlockSetsTheBadBitForGood) {
  Blocks blocks;
  char buffer[4];
  buffered_stream out(buffer, sizeof buffer, blocks.Callback());
  out.write_block("abcdef", 6);
  EXPECT_FALSE(out.good());
  EXPECT_NE(out.state() & std::ios_base::badbit, 0);
  out.write("abcd", 4);  // a later hand-over does not hide the refused block
  EXPECT_FALSE(out.good());
  // Just "abcd" arrived: the 6-byte block exceeds the 4-byte buffer and did not reach the
  // callback.
  EXPECT_EQ(blocks.received.size(), 1u);
}

TEST(StreamAdapters, ForwardToTheUnderlyingStream) {
  std::ostringstream text;
  ostream_adapter adapter(text);
  ostream_wrapper wrapper(adapter);
  wrapper.write("hello", 5);
  wrapper.flush();
  wrapper.finish();
  EXPECT_TRUE(wrapper.good());
  EXPECT_EQ(text.str(), "hello");
  text.setstate(std::ios_base::failbit);
  EXPECT_FALSE(wrapper.good());
  EXPECT_EQ(wrapper.state(), std::ios_base::failbit);
}

}  // namespace
