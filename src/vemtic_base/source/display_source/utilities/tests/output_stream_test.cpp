// Output streams into memory buffers and real files.
#include <gtest/gtest.h>

#include <string>

#include "utilities/output_stream.h"
#include "vemtic_test/temp_root.h"

namespace {

TEST(OutputStream, MemoryStreamOfSizeZeroGrowsToTenThenDoubles) {
  output_stream_t* s = output_stream_open(OUTPUT_STREAM_MEMORY, 0, nullptr, OUTPUT_STREAM_OWN);
  ASSERT_NE(s, nullptr);
  // No capacity is held until the first write, which raises it to 10.
  EXPECT_EQ(s->capacity, 0u);
  EXPECT_EQ(output_stream_puts(s, "a"), 1);
  EXPECT_EQ(s->capacity, 10u);
  EXPECT_EQ(output_stream_puts(s, "bcdefghi"), 8);  // 9 characters and the NUL fill 10
  EXPECT_EQ(s->capacity, 10u);
  EXPECT_EQ(output_stream_putc(s, 'j'), 1);
  // Ten characters and the NUL need 11 bytes, one more than 10, so the buffer doubles to 20.
  EXPECT_EQ(s->capacity, 20u);
  EXPECT_EQ(output_stream_puts(s, "klmnopqrstuvwxyz"), 16);
  // 10 + 16 characters and the NUL need 27 bytes, so 20 doubles to 40.
  EXPECT_EQ(s->capacity, 40u);
  // The steps from 0 to 10, 10 to 20 and 20 to 40.
  EXPECT_EQ(s->grown, 3u);
  EXPECT_STREQ(output_stream_text(s), "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(s->written, 26u);
  long pos = -1;
  EXPECT_EQ(output_stream_getpos(s, &pos), 0u);
  EXPECT_EQ(pos, 26);
  output_stream_close(s);
}

TEST(OutputStream, FixedMemoryStreamKeepsItsFirstCharactersTerminated) {
  output_stream_t* s = output_stream_open(OUTPUT_STREAM_MEMORY, 8, nullptr, OUTPUT_STREAM_OWN | OUTPUT_STREAM_FIXED);
  ASSERT_NE(s, nullptr);
  // The result counts what was stored, not what was offered: 8 bytes hold seven characters and the
  // NUL.
  EXPECT_EQ(output_stream_puts(s, "abcdefghijklmnopqrst"), 7);
  EXPECT_STREQ(output_stream_text(s), "abcdefg");
  EXPECT_EQ(output_stream_putc(s, 'x'), 0);
  EXPECT_EQ(output_stream_puts(s, "more"), 0);
  EXPECT_STREQ(output_stream_text(s), "abcdefg");
  EXPECT_EQ(s->capacity, 8u);
  output_stream_close(s);
}

TEST(OutputStream, FileStreamWritesThroughStdio) {
  vemtic::test::TempDir dir;
  std::string path = dir / "out.txt";
  output_stream_t* s = output_stream_open(OUTPUT_STREAM_FILE, 0, path.c_str(), OUTPUT_STREAM_OWN | OUTPUT_STREAM_BINARY);
  ASSERT_NE(s, nullptr);
  EXPECT_GE(output_stream_puts(s, "<a>\r\n"), 0);
  // On a file the character itself comes back, as from fputc; a memory stream answers with the
  // count 1.
  EXPECT_EQ(output_stream_putc(s, 'z'), 'z');
  long pos = 0;
  EXPECT_EQ(output_stream_getpos(s, &pos), 0u);
  // Five bytes of "<a>\r\n" and the 'z'; the line end was written as given.
  EXPECT_EQ(pos, 6);
  output_stream_close(s);
  EXPECT_EQ(vemtic::test::ReadFile(path), "<a>\r\nz");

  EXPECT_EQ(output_stream_open(OUTPUT_STREAM_FILE, 0, (dir / "no/such/dir").c_str(), OUTPUT_STREAM_OWN), nullptr);
}

TEST(OutputStream, CallersFileStaysOpenAndUnopenedStreamsWriteNothing) {
  vemtic::test::TempDir dir;
  FILE* f = fopen((dir / "x").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  output_stream_t* s = output_stream_for_file(f);
  output_stream_puts(s, "one");
  output_stream_close(s);
  // Both writes go through the same FILE, which keeps "one" ahead of "two" without a flush between
  // them.
  EXPECT_EQ(fputs("two", f), 1);  // still open
  fclose(f);
  EXPECT_EQ(vemtic::test::ReadFile(dir / "x"), "onetwo");

  // Without OUTPUT_STREAM_OWN the open still gives a stream, but writes to it store nothing and
  // return 0.
  output_stream_t* idle = output_stream_open(OUTPUT_STREAM_MEMORY, 16, nullptr, 0);
  EXPECT_EQ(output_stream_puts(idle, "abc"), 0);
  output_stream_close(idle);
  // An unknown kind also gives a stream that must be closed, not a null pointer.
  output_stream_t* other = output_stream_open(7, 0, nullptr, OUTPUT_STREAM_OWN);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(output_stream_puts(other, "abc"), 0);
  output_stream_close(other);
  EXPECT_EQ(output_stream_puts(nullptr, "abc"), 0);
}

}  // namespace
