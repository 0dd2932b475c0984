// Directory walks over a real tree in a temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "utilities/file_util.h"
#include "vemtic_test/temp_root.h"

namespace {

using vemtic::test::TempDir;
using vemtic::test::WriteFile;

// The user pointer of the walks, filled by Record. With stop_at left at -1 the number of recorded
// calls can never equal it, so the walk runs to its end.
struct Seen {
  std::vector<std::string> calls;  // "depth:display|name"
  int stop_at = -1;                // callback number that returns non-zero
};

// A call that was not recorded gives seen.calls.size(), one past the last index, so it compares as
// later than each recorded one.
long Position(const Seen& seen, const std::string& call) {
  return std::find(seen.calls.begin(), seen.calls.end(), call) - seen.calls.begin();
}

int Record(const char* folder, const file_walk_entry_t* entry, const char* display, void* user, int depth) {
  auto* seen = static_cast<Seen*>(user);
  // The folder argument names the directory that holds the entry.
  struct stat st;
  // The name is appended without a separator, so this holds only if folder already ends in one.
  // lstat looks at a link itself and not at its target.
  EXPECT_EQ(lstat((std::string(folder) + entry->name).c_str(), &st), 0) << folder << entry->name;
  seen->calls.push_back(std::to_string(depth) + ":" + display + "|" + entry->name);
  // Checked after the push, so the call that stops the walk is recorded too: stop_at 2 leaves two
  // entries in calls.
  if (static_cast<int>(seen->calls.size()) == seen->stop_at) return 77;
  return 0;
}

// root/a.ps (3 bytes), root/b.txt (5), root/sub/c.ps (7), root/sub/deep/d.ps (11), root/sub/deep/e.PS (13)
class FileWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_ / "root";
    ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root_ + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root_ + "/sub/deep").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(root_ + "/a.ps", "aaa"));
    ASSERT_TRUE(WriteFile(root_ + "/b.txt", "bbbbb"));
    ASSERT_TRUE(WriteFile(root_ + "/sub/c.ps", "ccccccc"));
    ASSERT_TRUE(WriteFile(root_ + "/sub/deep/d.ps", std::string(11, 'd')));
    ASSERT_TRUE(WriteFile(root_ + "/sub/deep/e.PS", std::string(13, 'e')));
  }
  // The order in which a directory lists its entries is up to the file system, so tests compare
  // sorted copies. Taking v by value leaves the recorded order untouched.
  std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  TempDir dir_;
  std::string root_;
};

TEST_F(FileWalkTest, FindWithoutDescentMatchesFilesAndDirectoriesOfTheFolder) {
  Seen seen;
  // Starts at 99 so that the 3 expected below shows the count being set, not added to.
  uint32_t count = 99;
  int64_t total = 0;
  EXPECT_EQ(file_find((root_ + "/*").c_str(), "CF1:", &count, 0, &total, &seen, Record), 0);
  EXPECT_EQ(Sorted(seen.calls), (std::vector<std::string>{"0:CF1:|a.ps", "0:CF1:|b.txt", "0:CF1:|sub"}));
  EXPECT_EQ(count, 3u);
  // 3 bytes of a.ps and 5 of b.txt; the directory sub is counted as an entry but adds nothing to
  // the total.
  EXPECT_EQ(total, 8);
}

TEST_F(FileWalkTest, PatternIgnoresCaseAndBackslashesWork) {
  Seen seen;
  uint32_t count = 0;
  int64_t total = 0;
  std::string path = root_ + "\\sub\\deep\\*.ps";
  EXPECT_EQ(file_find(path.c_str(), "", &count, 0, &total, &seen, Record), 0);
  EXPECT_EQ(Sorted(seen.calls), (std::vector<std::string>{"0:|d.ps", "0:|e.PS"}));
  // 11 bytes of d.ps and 13 of e.PS, which the lower-case pattern matches as well.
  EXPECT_EQ(total, 24);
}

TEST_F(FileWalkTest, DirectoriesFirstReportsBeforeDescending) {
  Seen seen;
  uint32_t count = 0;
  int64_t total = 0;
  // With nothing after the last separator each entry matches. The display prefix already ends in a
  // backslash here, and sub shows as "CF1:\sub\" without a second one; the prefix "X" of the next
  // test gets one added.
  EXPECT_EQ(file_find((root_ + "/").c_str(), "CF1:\\", &count, FILE_WALK_DESCEND | FILE_WALK_DIRS_FIRST, &total, &seen,
                      Record),
            0);
  // sub is reported (depth 0) before anything inside it (depth 1).
  auto pos = [&](const std::string& s) { return Position(seen, s); };
  EXPECT_LT(pos("0:CF1:\\|sub"), pos("1:CF1:\\sub\\|c.ps"));
  EXPECT_LT(pos("1:CF1:\\sub\\|deep"), pos("2:CF1:\\sub\\deep\\|d.ps"));
  // Five files and the directories sub and deep.
  EXPECT_EQ(seen.calls.size(), 7u);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(total, 3 + 5 + 7 + 11 + 13);
}

TEST_F(FileWalkTest, ContentsFirstReportsDirectoriesAfterTheirEntries) {
  Seen seen;
  uint32_t count = 0;
  int64_t total = 0;
  EXPECT_EQ(file_find((root_ + "/*").c_str(), "X", &count, FILE_WALK_DESCEND, &total, &seen, Record), 0);
  auto pos = [&](const std::string& s) { return Position(seen, s); };
  // Without FILE_WALK_DIRS_FIRST a directory comes after its contents, the order a caller needs
  // that deletes as it walks, since a directory must be empty to be removed.
  EXPECT_GT(pos("0:X|sub"), pos("1:X\\sub\\|c.ps"));
  EXPECT_GT(pos("1:X\\sub\\|deep"), pos("2:X\\sub\\deep\\|e.PS"));
  EXPECT_EQ(count, 7u);
}

TEST_F(FileWalkTest, NonMatchingDirectoriesAreOnlyDescendedInto) {
  Seen seen;
  uint32_t count = 0;
  int64_t total = 0;
  EXPECT_EQ(file_find((root_ + "/*.ps").c_str(), "", &count, FILE_WALK_DESCEND | FILE_WALK_DIRS_FIRST, &total, &seen,
                      Record),
            0);
  // sub and deep do not match "*.ps", so they are neither reported nor counted, yet the files in
  // them arrive with depths 1 and 2.
  EXPECT_EQ(Sorted(seen.calls),
            (std::vector<std::string>{"0:|a.ps", "1:\\sub\\|c.ps", "2:\\sub\\deep\\|d.ps", "2:\\sub\\deep\\|e.PS"}));
  EXPECT_EQ(count, 4u);
}

TEST_F(FileWalkTest, CallbackResultEndsTheWalk) {
  Seen seen;
  seen.stop_at = 2;
  uint32_t count = 0;
  int64_t total = 0;
  // The callback's 77 comes back unchanged as the result of the whole walk, even though five
  // entries were still to come.
  EXPECT_EQ(file_find((root_ + "/").c_str(), "", &count, FILE_WALK_DESCEND, &total, &seen, Record), 77);
  EXPECT_EQ(seen.calls.size(), 2u);
}

TEST_F(FileWalkTest, MissingFolderGivesTheSystemError) {
  uint32_t count = 0;
  int64_t total = 0;
  EXPECT_EQ(file_find((root_ + "/none/*").c_str(), "", &count, 0, &total, nullptr, nullptr), ENOENT);
}

TEST_F(FileWalkTest, LinksAreNeverFollowed) {
  // A link back to the root would make a descending walk run forever.
  ASSERT_EQ(symlink(root_.c_str(), (root_ + "/sub/loop").c_str()), 0);
  Seen seen;
  uint32_t count = 0;
  int64_t total = 0;
  EXPECT_EQ(file_find((root_ + "/").c_str(), "", &count, FILE_WALK_DESCEND | FILE_WALK_DIRS_FIRST, &total, &seen,
                      Record),
            0);
  // The seven entries of the tree and the link, which is reported once as an entry of sub.
  EXPECT_EQ(count, 8u);
  EXPECT_NE(std::find(seen.calls.begin(), seen.calls.end(), "1:\\sub\\|loop"), seen.calls.end());
}

TEST_F(FileWalkTest, DirSizeSumsEverythingBelow) {
  int64_t size = -1;
  EXPECT_EQ(file_dir_size(dir_.path().c_str(), "root", &size), 0u);
  EXPECT_EQ(size, 3 + 5 + 7 + 11 + 13);
  // The same variable is used again without a reset: 31 and not 39 + 31 shows that the size is
  // overwritten. A trailing backslash on the folder is accepted as well.
  EXPECT_EQ(file_dir_size((root_ + "\\").c_str(), "sub", &size), 0u);
  EXPECT_EQ(size, 7 + 11 + 13);
  EXPECT_EQ(file_dir_size(root_.c_str(), "none", &size), FILE_ERR_SET_TIMES);
}

}  // namespace
