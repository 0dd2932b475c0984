// File and path routines on real files in a temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "utilities/file_util.h"
#include "vemtic_test/temp_root.h"

namespace {

using vemtic::test::ReadFile;
using vemtic::test::TempDir;
using vemtic::test::WriteFile;

// The pattern repeats every 7 bytes, and 512 is not a multiple of 7, so 512-byte blocks that were
// swapped or repeated would change the content.
std::string Bytes(size_t n, char seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(seed + i % 7));
  return s;
}

// The sizes sit on both sides of 512 and include an empty file. Each round overwrites the same
// destination.
TEST(FileCopy, CopiesBlocksExactly) {
  TempDir dir;
  for (size_t size : {0u, 1u, 511u, 512u, 513u, 5000u}) {
    std::string content = Bytes(size, 'a');
    ASSERT_TRUE(WriteFile(dir / "src", content));
    EXPECT_EQ(file_copy((dir / "src").c_str(), (dir / "dst").c_str()), 0u) << size;
    EXPECT_EQ(ReadFile(dir / "dst"), content) << size;
  }
}

// The names are compared without regard to case, so the copy is refused even on a file system
// where the two names would be different files.
TEST(FileCopy, SameNameInOtherCaseIsRefusedAndLeavesTheFile) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "Data.ps", "keep me"));
  EXPECT_EQ(file_copy((dir / "Data.ps").c_str(), (dir / "DATA.PS").c_str()), FILE_ERR_SAME_FILE);
  EXPECT_EQ(ReadFile(dir / "Data.ps"), "keep me");
}

// Copying a directory creates a new one at the destination, and an existing destination is an
// error. A missing source returns the plain errno value, while a destination that cannot be
// created has a code of its own.
TEST(FileCopy, DirectoriesAndErrors) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
  EXPECT_EQ(file_copy((dir / "d").c_str(), (dir / "e").c_str()), 0u);
  struct stat st;
  ASSERT_EQ(stat((dir / "e").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The source was made with 0755, so this shows that the mode is not carried over.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(file_copy((dir / "d").c_str(), (dir / "e").c_str()), FILE_ERR_DEST_EXISTS);
  EXPECT_EQ(file_copy((dir / "d").c_str(), (dir / "x/y/z").c_str()), FILE_ERR_OPEN_DEST);
  EXPECT_EQ(file_copy((dir / "missing").c_str(), (dir / "f").c_str()), static_cast<errorcode_t>(ENOENT));
  ASSERT_TRUE(WriteFile(dir / "src", "x"));
  EXPECT_EQ(file_copy((dir / "src").c_str(), (dir / "x/y/z").c_str()), FILE_ERR_OPEN_DEST);
}

// The first file is 700 bytes long, no multiple of 512, so the second has to follow directly after
// a partly filled block.
TEST(FileConcat, WritesBothFilesInOrder) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "a", Bytes(700, 'a')));
  ASSERT_TRUE(WriteFile(dir / "b", "tail"));
  EXPECT_EQ(file_concat((dir / "a").c_str(), (dir / "b").c_str(), (dir / "out").c_str()), 0u);
  EXPECT_EQ(ReadFile(dir / "out"), Bytes(700, 'a') + "tail");
  EXPECT_EQ(file_concat((dir / "a").c_str(), (dir / "none").c_str(), (dir / "out").c_str()), FILE_ERR_OPEN_SOURCE);
  EXPECT_EQ(file_concat((dir / "a").c_str(), (dir / "b").c_str(), (dir / "no/out").c_str()), FILE_ERR_OPEN_DEST);
}

// Different lengths give an error code as well as differ = 1, while equal lengths with different
// content give success and differ = 1. Callers therefore have to look at both results.
TEST(FileCompare, TableOfPairs) {
  TempDir dir;
  const std::string base = Bytes(1024, 'a');
  std::string changed = base;
  // Flips a single bit beyond the first 512 bytes, so comparing only the start of the files would
  // miss it.
  changed[700] ^= 1;
  struct {
    const char* label;
    std::string second;
    errorcode_t rc;
    int differ;
  } cases[] = {
      {"equal", base, 0, 0},
      {"longer_copy", base + "x", FILE_ERR_LENGTH_DIFFERS, 1},
      {"shorter", base.substr(0, 1000), FILE_ERR_LENGTH_DIFFERS, 1},
      {"one_bit", changed, 0, 1},
  };
  ASSERT_TRUE(WriteFile(dir / "first", base));
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteFile(dir / "second", c.second));
    // Starting at -1 shows whether the call really wrote a result.
    int differ = -1;
    EXPECT_EQ(file_compare((dir / "first").c_str(), (dir / "second").c_str(), &differ), c.rc) << c.label;
    EXPECT_EQ(differ, c.differ) << c.label;
  }
  int differ = -1;
  EXPECT_EQ(file_compare((dir / "none").c_str(), (dir / "first").c_str(), &differ), FILE_ERR_OPEN_FIRST);
  EXPECT_EQ(file_compare((dir / "first").c_str(), (dir / "none").c_str(), &differ), FILE_ERR_OPEN_SECOND);
  // A directory opens but cannot be read.
  EXPECT_EQ(file_compare((dir / "first").c_str(), dir.path().c_str(), &differ), FILE_ERR_READ_SECOND);
  EXPECT_EQ(differ, 1);
}

TEST(FileCountText, CountsOverlappingMatches) {
  TempDir dir;
  // The explicit length 7 keeps the NUL and the "aa" after it in the file. "aaaa" holds three
  // overlapping matches and the part behind the NUL one more, which makes 4.
  ASSERT_TRUE(WriteFile(dir / "t", std::string("aaaa\0aa", 7)));
  uint32_t count = 0;
  EXPECT_EQ(file_count_text("aa", (dir / "t").c_str(), &count), 0u);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(file_count_text("b", (dir / "t").c_str(), &count), 0u);
  // The count must be set to 0 when nothing is found, not left at the 4 from the call before.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(file_count_text("a", (dir / "none").c_str(), &count), FILE_ERR_OPEN_SOURCE);
}

TEST(FileTimes, SetAndGet) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "t", "x"));
  // The two times differ, so the check below proves that the last argument is the one stored as
  // modification time.
  EXPECT_EQ(file_set_times((dir / "t").c_str(), 1000, 1700000000u), 0u);
  uint32_t mtime = 0;
  EXPECT_EQ(file_get_mtime((dir / "t").c_str(), &mtime), 0u);
  EXPECT_EQ(mtime, 1700000000u);
  EXPECT_EQ(file_set_times((dir / "none").c_str(), 1, 1), FILE_ERR_SET_TIMES);
  EXPECT_EQ(file_get_mtime((dir / "none").c_str(), &mtime), static_cast<errorcode_t>(ENOENT));
  EXPECT_EQ(file_statfs_ok(dir.path().c_str()), 0u);
  EXPECT_EQ(file_statfs_ok((dir / "none").c_str()), FILE_ERR_STATFS);
}

// Two times match when they differ by a whole number of hours, up to 25 either way, give or take
// two seconds. So 3601 (an hour and 1 s) and -3598 pass, 3603 is one second too far, and 26 hours
// is out of range.
TEST(FileTimes, HourShiftsWithinTwoSeconds) {
  // Large enough that the biggest negative shift, 90000 seconds, does not wrap the unsigned time.
  const uint32_t ref = 1000000;
  struct {
    int64_t delta;
    int result;
  } cases[] = {{0, 1}, {2, 1}, {3, 0}, {-2, 1}, {3601, 1}, {3603, 0}, {-3598, 1},
               {25 * 3600 + 2, 1}, {25 * 3600 + 3, 0}, {26 * 3600, 0}, {-25 * 3600, 1}, {1800, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(file_time_matches_hour_shift(static_cast<uint32_t>(ref + c.delta), ref), c.result) << c.delta;
  }
}

// The longest text accepted is 1021 characters. The second number must be at least 100 times the
// first, so 10 goes with 1000 but not with 999, and a first number of 0 is refused.
TEST(FileCheckLengthAndRatio, Cases) {
  std::string long_text(1022, 'x');
  EXPECT_EQ(file_check_length_and_ratio(1, 1000, long_text.c_str()), FILE_ERR_TEXT_TOO_LONG);
  EXPECT_EQ(file_check_length_and_ratio(1, 100, long_text.substr(1).c_str()), 0u);
  EXPECT_EQ(file_check_length_and_ratio(10, 999, "t"), FILE_ERR_RATIO);
  EXPECT_EQ(file_check_length_and_ratio(10, 1000, "t"), 0u);
  EXPECT_EQ(file_check_length_and_ratio(0, 1000, "t"), FILE_ERR_RATIO);
}

TEST(FilePaths, SlashesDrivesAndSplits) {
  char p[] = "a\\b\\c/d";
  // The result is the length of the path, not the number of replacements, which would be 2.
  EXPECT_EQ(file_path_to_slashes(p), 7u);
  EXPECT_STREQ(p, "a/b/c/d");
  EXPECT_EQ(file_path_has_no_drive("a/b"), 1);
  EXPECT_EQ(file_path_has_no_drive("c:/b"), 0);

  struct {
    const char* path;
    const char* name;
    const char* ext;
    int has_drive;
  } cases[] = {{"a:\\dir\\name.tar.gz", "name", "tar.gz", 1},
               {"dir/file", "file", "", 0},
               {"dir\\x:y\\z.ps", "z", "ps", 0},
               {"plain.msg", "plain", "msg", 0},
               {"c:x.y", "c:x", "y", 1}};
  // The extension starts at the first dot of the name, hence "tar.gz". A colon behind a separator
  // does not make a drive, and in "c:x.y" the drive letter stays part of the name.
  for (const auto& c : cases) {
    char name[16], ext[16];
    int drive = -1;
    const char* at = file_path_split(c.path, name, sizeof name, ext, sizeof ext, &drive);
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
    EXPECT_EQ(drive, c.has_drive) << c.path;
    // The returned pointer leads into the path itself, to where the name begins.
    EXPECT_EQ(strncmp(at, c.name, strlen(c.name)), 0);
  }
  char small[3];
  // A buffer of 3 keeps two characters and the NUL. The extension and drive outputs may be null.
  file_path_split("x/longname.e", small, sizeof small, nullptr, 0, nullptr);
  EXPECT_STREQ(small, "lo");
}

// The separating backslash belongs to neither part. Without one the folder is empty and the whole
// path is the name.
TEST(FilePaths, SplitAtLastBackslash) {
  char path[] = "CF1:\\DATA\\X.PS";
  const char* folder = nullptr;
  const char* name = nullptr;
  file_path_split_last_backslash(path, &folder, &name);
  EXPECT_STREQ(folder, "CF1:\\DATA");
  EXPECT_STREQ(name, "X.PS");
  char plain[] = "X.PS";
  file_path_split_last_backslash(plain, &folder, &name);
  EXPECT_STREQ(folder, "");
  EXPECT_STREQ(name, "X.PS");
}

// "9.0\" becomes "CF1:\", one character more, so "9.0\AB" needs 8 bytes with its NUL; with 7 the
// call fails and leaves the path alone. The prefix must stand at the very start and end in a
// backslash, so "19.0\AB" and "9.0/AB" stay unchanged.
TEST(FilePaths, LegacyDriveNames) {
  struct {
    const char* path;
    size_t capacity;
    errorcode_t rc;
    const char* result;
  } cases[] = {{"9.0\\DATA\\X.PS", 32, 0, "CF1:\\DATA\\X.PS"},
               {"10.0\\DATA\\X.PS", 32, 0, "CF2:\\DATA\\X.PS"},
               {"9.0\\AB", 8, 0, "CF1:\\AB"},
               {"9.0\\AB", 7, FILE_ERR_PATH_TOO_LONG, "9.0\\AB"},
               {"9.0/AB", 32, 0, "9.0/AB"},
               {"19.0\\AB", 32, 0, "19.0\\AB"}};
  for (const auto& c : cases) {
    char buffer[32];
    // A fresh copy for each case, because the mapping rewrites the buffer in place.
    strcpy(buffer, c.path);
    EXPECT_EQ(file_path_map_legacy_drive(buffer, c.capacity), c.rc) << c.path;
    EXPECT_STREQ(buffer, c.result);
  }
}

// Offset and hue are added and full turns of 360 removed, so 420 counts as 60. The ramp rises from
// 0 at 120 to 1 at 180, and at 330 it is halfway down again. A sum of -200 gives 0 and is not
// treated as 160, and a billion extra turns must not change the result.
TEST(HueRamp, Cases) {
  struct {
    double offset, hue, result;
  } cases[] = {{0, 150, 0.5}, {0, 420, 0}, {0, 0, 0}, {0, 119.9, 0}, {0, 120, 0}, {0, 180, 1},
               {0, 299, 1},   {0, 330, 0.5}, {100, 100, 1}, {-200, 0, 0}, {0, 360e9 + 150, 0.5}};
  for (const auto& c : cases) EXPECT_NEAR(hue_ramp(c.offset, c.hue), c.result, 1e-6) << c.offset << " " << c.hue;
}

}  // namespace
