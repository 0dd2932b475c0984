// The flash file store on real files in a temporary root.
#include "vemtic_source/ffs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#include "filestore_test/store_fixture.h"
#include "vemtic_test/temp_root.h"

using vemtic::test::ReadFile;
using vemtic::test::WriteFile;

namespace {

class FfsTest : public StoreTest {
 protected:
  std::string Info() { return ReadFile(dir_ + "file_info.ini"); }
  void Create(const char* name, crc16_t crc, time_t date, const std::string& data = "x") {
    FILE* f = ffs_fcreate(name, crc, date);
    ASSERT_NE(f, nullptr) << name;
    fwrite(data.data(), 1, data.size(), f);
    ASSERT_EQ(ffs_fclose(f), 0);
  }
};

TEST_F(FfsTest, PathRules) {
  struct Case {
    const char* project;
    const char* name;
    const char* tail;  // below the download directory
  } cases[] = {
      {"", "MON_INIT", "mon_init.ps"},
      {"", "PROJ\\PAGE1", "proj/page1.ps"},
      {"", "CAM/CAM_SB.ZIP", "cam/cam_sb.zip"},
      {"", "cam/cam_sb.zip", "cam/cam_sb.zip"},
      {"", "LOGO.png", "logo.png"},
      {"", "PIC.PPM", "pic.ppm"},
      {"", "VEMTICAPPSETUP", "vemticappsetup.msi"},
      {"", "Q-9-SB", "q-9-sb.tar.gz"},
      {"", "q-9-swu", "q-9-swu.ps"},
      {"", "MON_INIT.PS", "mon_init.ps.ps"},
      {"", "page.ps", "page.ps"},
      {"", "A", "a.ps"},
      {"", "AB", "ab.ps"},
      {"", "", ""},
      {"Demo", "MON_INIT", "demo/mon_init.ps"},
  };
  for (const Case& c : cases) {
    char out[256];
    EXPECT_EQ(ffs_get_file_path(c.project, c.name, out), 0u);
    EXPECT_EQ(std::string(out), dir_ + c.tail) << c.name;
  }
  EXPECT_EQ(ffs_file_path("", "Q-9-SWU"), ffs_cache_dir() + "q-9-swu.swu");
  EXPECT_EQ(ffs_cache_dir(), root_.path() + "/userdata/cache/");
  EXPECT_TRUE(Exists(ffs_cache_dir()));
}

TEST_F(FfsTest, EmptyDownloadDirectoryGivesRelativePaths) {
  EXPECT_EQ(ffs_set_download_dir(""), 0u);
  EXPECT_EQ(ffs_file_path("", "MON_INIT"), "mon_init.ps");
  EXPECT_EQ(ffs_info_file(), "file_info.ini");
  EXPECT_EQ(ffs_set_download_dir("/x\\"), 0u);
  EXPECT_EQ(ffs_download_dir(), "/x\\");
}

TEST_F(FfsTest, EntriesAreReplacedInPlaceOrAppended) {
  Create("MON3Z1", 0x1234, 1000);
  Create("DEMO", 7, 2000);
  Create("MON3Z1", 0xBEEF, 3000);
  EXPECT_EQ(Info(),
            "ffs:MON3Z1_crc=48879\nffs:MON3Z1_date=3000\nffs:MON3Z1_download=1\n"
            "ffs:DEMO_crc=7\nffs:DEMO_date=2000\nffs:DEMO_download=1\n");
  EXPECT_FALSE(Exists(dir_ + "file_info.ini.tmp"));
}

TEST_F(FfsTest, RewriteSwapsWithTheSpareFile) {
  const std::string spare = dir_ + ".file_info.ini.spare";
  // Something else at the spare's name (a link to another file, a second name of one, a pipe)
  // is replaced, never written through.
  const std::string elsewhere = root_.path() + "/elsewhere";
  WriteFile(elsewhere, "keep");
  const std::function<int()> planted[] = {
      [&] { return symlink(elsewhere.c_str(), spare.c_str()); },
      [&] { return link(elsewhere.c_str(), spare.c_str()); },
      [&] { return mkfifo(spare.c_str(), 0644); },
  };
  for (const auto& plant : planted) {
    unlink(spare.c_str());
    ASSERT_EQ(plant(), 0);
    ASSERT_EQ(ffs_set_file_info_entry("LONGNAME12", 65535, 1234567890), 0);
    EXPECT_EQ(Info(), "ffs:LONGNAME12_crc=65535\nffs:LONGNAME12_date=1234567890\nffs:LONGNAME12_download=1\n");
    EXPECT_EQ(ReadFile(elsewhere), "keep");
  }
  const std::string first = Info();

  // Each rewrite leaves the text before it in the spare; a shorter text keeps no tail of it.
  ASSERT_EQ(ffs_set_file_info_entry("LONGNAME12", 1, 2), 0);
  EXPECT_EQ(Info(), "ffs:LONGNAME12_crc=1\nffs:LONGNAME12_date=2\nffs:LONGNAME12_download=1\n");
  EXPECT_EQ(ReadFile(spare), first);
  struct stat link_info;
  ASSERT_EQ(lstat(spare.c_str(), &link_info), 0);
  EXPECT_TRUE(S_ISREG(link_info.st_mode));

  // A directory at the spare's name: the entry is not recorded, the file stays as it was, and
  // the caller is told so (it was told "recorded" before).
  const std::string before = Info();
  ASSERT_EQ(unlink(spare.c_str()), 0);
  ASSERT_EQ(mkdir(spare.c_str(), 0755), 0);
  WriteFile(spare + "/x", "");
  EXPECT_EQ(ffs_set_file_info_entry("OTHER", 3, 4), MSG_ERR_APPEND_FILE);
  EXPECT_EQ(Info(), before);

  // A file whose record cannot be written is not made either: before, it was stored while the
  // record kept the old CRC and date, which the master was then told.
  EXPECT_EQ(ffs_fcreate("OTHER", 3, 4), nullptr);
  EXPECT_FALSE(Exists(dir_ + "other"));
  EXPECT_EQ(Info(), before);
}

// A file being written keeps the name's previous file and record until its close has put it on
// storage; a file dropped instead leaves them as they were, and nothing of itself.
TEST_F(FfsTest, FileTakesItsNameAndRecordOnlyWhenWhole) {
  Create("PAGE1", 1, 2, "old");
  const std::string info = Info();
  crc16_t crc;
  time_t date;
  for (const bool keep : {false, true}) {
    FILE* f = ffs_fcreate("PAGE1", 3, 4);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite("new", 1, 3, f), 3u);
    ASSERT_EQ(ffs_fpush(f), 0) << "handed to the device, not yet in place";
    EXPECT_EQ(ReadFile(dir_ + "page1.ps"), "old") << keep;
    EXPECT_EQ(Info(), info) << keep;
    ASSERT_EQ(ffs_finfo("PAGE1", &crc, &date), 0u);
    EXPECT_EQ(crc, 1) << keep;
    if (keep) {
      ASSERT_EQ(ffs_fclose(f), 0);
    } else {
      ffs_fdiscard(f);
      EXPECT_EQ(ReadFile(dir_ + "page1.ps"), "old");
      EXPECT_EQ(Info(), info);
    }
    EXPECT_FALSE(Exists(dir_ + ".page1.ps.part")) << keep;
  }
  EXPECT_EQ(ReadFile(dir_ + "page1.ps"), "new");
  ASSERT_EQ(ffs_finfo("PAGE1", &crc, &date), 0u);
  EXPECT_EQ(crc, 3);
  EXPECT_EQ(date, 4);
}

// A record that cannot be written when the file is closed: the close fails with the system's
// reason and the file goes, so that no file stands under a record of another.
TEST_F(FfsTest, FileWhoseRecordFailsAtTheCloseIsDropped) {
  Create("PAGE1", 1, 2, "old");
  const std::string info = Info();
  FILE* f = ffs_fcreate("NEW", 3, 4);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fwrite("new", 1, 3, f), 3u);
  const std::string spare = dir_ + ".file_info.ini.spare";
  unlink(spare.c_str());
  ASSERT_EQ(mkdir(spare.c_str(), 0755), 0);
  WriteFile(spare + "/x", "");
  errno = 0;
  EXPECT_EQ(ffs_fclose(f), EOF);
  EXPECT_NE(errno, 0);
  EXPECT_FALSE(Exists(dir_ + "new.ps"));
  EXPECT_FALSE(Exists(dir_ + ".new.ps.part"));
  EXPECT_EQ(Info(), info);
}

TEST_F(FfsTest, LinesOfOtherNamesStayUnchanged) {
  // A long foreign line and lines of names that contain the name as text survive the rewrite.
  std::string foreign = "# " + std::string(150, 'z') + "\nffs:MON3Z12_crc=5\nffs:XMON3Z1_crc=6\n";
  WriteFile(dir_ + "file_info.ini", foreign);
  Create("MON3Z1", 1, 2);
  EXPECT_EQ(Info(), foreign + "ffs:MON3Z1_crc=1\nffs:MON3Z1_date=2\nffs:MON3Z1_download=1\n");
}

TEST_F(FfsTest, FinfoDefaultsAndLookups) {
  crc16_t crc;
  time_t date;
  EXPECT_EQ(ffs_finfo("NONE", &crc, &date), 0u);
  EXPECT_EQ(crc, 0xFFFF);
  EXPECT_EQ(date, static_cast<time_t>(0xFFFFFFFF));

  Create("PAGE1", 0x4242, 12345);
  EXPECT_EQ(ffs_finfo("PAGE1.PS", &crc, &date), 0u);
  EXPECT_EQ(crc, 0x4242);
  EXPECT_EQ(date, 12345);

  // Entries exist, but the file is empty.
  Create("EMPTY", 9, 9, "");
  EXPECT_EQ(ffs_finfo("EMPTY", &crc, &date), 0u);
  EXPECT_EQ(crc, 0xFFFF);
  EXPECT_EQ(date, static_cast<time_t>(0xFFFFFFFF));

  // "demo" is not found through the entries of "demo2".
  Create("demo2", 5, 6);
  WriteFile(dir_ + "demo.ps", "y");
  EXPECT_EQ(ffs_finfo("demo", &crc, &date), 0u);
  EXPECT_EQ(crc, 0xFFFF);
}

TEST_F(FfsTest, FcreateMakesDirectoriesAndDropsTheSnapshot) {
  EXPECT_EQ(ffs_mkdir_path((dir_ + "proj").c_str()), 0u);
  WriteFile(dir_ + "proj/vemprj.pst", "old");
  Create("PROJ\\PAGE1", 1, 2, "data");
  EXPECT_EQ(ReadFile(dir_ + "proj/page1.ps"), "data");
  EXPECT_FALSE(Exists(dir_ + "proj/vemprj.pst"));
  Create("NEW/SUB\\LOGO.PNG", 1, 2, "p");
  EXPECT_EQ(ReadFile(dir_ + "new/sub/logo.png"), "p");

  ffs_set_project("Proj");
  EXPECT_EQ(ffs_file_size("PAGE1"), 4);
  FILE* f = ffs_fopen("PAGE1", "rb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(ffs_file_size("MISSING"), 0);
}

TEST_F(FfsTest, FcreateNeverWritesThroughALink) {
  // Links below the store, as a camera bundle could leave them: a folder and a file that
  // point out of the store.
  const std::string outside = root_.path() + "/outside";
  EXPECT_EQ(ffs_mkdir_path((outside + "/").c_str()), 0u);
  WriteFile(outside + "/target.zip", "kept");
  EXPECT_EQ(ffs_mkdir_path((dir_ + "cam").c_str()), 0u);
  ASSERT_EQ(symlink(outside.c_str(), (dir_ + "cam/evil").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/target.zip").c_str(), (dir_ + "cam/cam_sb.zip").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (dir_ + "away").c_str()), 0);
  for (const char* name : {"CAM/EVIL/PAYLOAD.ZIP", "CAM/EVIL/NEW/PAYLOAD.ZIP", "CAM/CAM_SB.ZIP", "AWAY/PAGE1"}) {
    EXPECT_EQ(ffs_fcreate(name, 1, 2), nullptr) << name;
  }
  EXPECT_EQ(ReadFile(outside + "/target.zip"), "kept");
  EXPECT_FALSE(Exists(outside + "/payload.zip"));
  EXPECT_FALSE(Exists(outside + "/new"));
  EXPECT_FALSE(Exists(outside + "/page1.ps"));
  // A FIFO under the name is no file to write either, and holds nothing up.
  ASSERT_EQ(mkfifo((dir_ + "pipe.ps").c_str(), 0600), 0);
  EXPECT_EQ(ffs_fcreate("PIPE", 1, 2), nullptr);
  // Plain folders of the store still take files.
  Create("CAM/FW/OUTER.BIN", 1, 2, "fw");
  EXPECT_EQ(ReadFile(dir_ + "cam/fw/outer.bin.ps"), "fw");
}

TEST_F(FfsTest, PackageIsRecordedInTheCache) {
  Create("Q-9-SWU", 3, 4, "pkg");
  EXPECT_EQ(ReadFile(ffs_cache_dir() + "q-9-swu.swu"), "pkg");
  EXPECT_EQ(ReadFile(ffs_cache_dir() + "file_info.ini"), "ffs:Q-9-SWU_crc=3\nffs:Q-9-SWU_date=4\nffs:Q-9-SWU_download=1\n");
  EXPECT_EQ(Info(), "");
  // A download directory without an information file starts from the cache's.
  std::string other = root_.path() + "/other/";
  EXPECT_EQ(ffs_mkdir_path(other.c_str()), 0u);
  EXPECT_EQ(ffs_set_download_dir(other.c_str()), 0u);
  EXPECT_EQ(ReadFile(other + "file_info.ini"), ReadFile(ffs_cache_dir() + "file_info.ini"));
}

TEST_F(FfsTest, UnsafeNamesAreRefused) {
  const std::string long_name(300, 'A');
  const char* names[] = {"", "..\\ETC", "A\\..\\B", "A\\\\B", "/ETC/PASSWD", "\\ROOT", "A\nB",
                         "A=B", "PROJ\\", long_name.c_str()};
  for (const char* name : names) {
    EXPECT_EQ(ffs_fcreate(name, 1, 2), nullptr) << name;
    EXPECT_EQ(ffs_set_file_info_entry(name, 1, 2), kBadStructure) << name;
    EXPECT_EQ(ffs_fopen(name, "rb"), nullptr) << name;
    EXPECT_EQ(ffs_file_size(name), 0) << name;
  }
  EXPECT_EQ(Info(), "") << "nothing recorded for a refused name";
  // Names that fit the buffer but whose path does not are refused too.
  std::string near(250, 'B');
  EXPECT_EQ(ffs_fcreate(near.c_str(), 1, 2), nullptr);
}

TEST_F(FfsTest, ProjectChecksumMatchesByName) {
  Create("ROOT1", 0x0102, 10);
  Create("DEMO\\P1", 0x0304, 20);
  Create("DEMO2\\P1", 0x0506, 40);
  Create("DEMO\\DATE", 0x0708, 80);

  auto expected = [](std::initializer_list<uint16_t> crcs) {
    crc16_t c = crc16_init();
    for (uint16_t v : crcs) {
      c = crc16_update(c, static_cast<uint8_t>(v >> 8));
      c = crc16_update(c, static_cast<uint8_t>(v));
    }
    return crc16_close(c);
  };
  crc16_t crc;
  uint32_t sum;
  ffs_get_project_checksum(&crc, &sum);
  EXPECT_EQ(crc, expected({0x0102}));
  EXPECT_EQ(sum, 10u);
  ffs_set_project("demo");
  ffs_get_project_checksum(&crc, &sum);
  EXPECT_EQ(crc, expected({0x0304, 0x0708}));
  EXPECT_EQ(sum, 100u);

  EXPECT_EQ(ffs_set_download_dir((root_.path() + "/none/").c_str()), 0u);
  ffs_get_project_checksum(&crc, &sum);
  EXPECT_EQ(crc, crc16_init());
  EXPECT_EQ(sum, 0u);
}

TEST_F(FfsTest, MkdirExistsAndDeleteTree) {
  std::string too_long = "/" + std::string(255, 'a');
  EXPECT_EQ(ffs_mkdir_path(too_long.c_str()), kFfsBadPath);
  EXPECT_EQ(ffs_mkdir_path(""), kFfsBadPath);
  EXPECT_FALSE(ffs_dir_exists(too_long.c_str()));

  std::string tree = dir_ + "t";
  EXPECT_EQ(ffs_mkdir_path((tree + "\\a\\b").c_str()), 0);
  EXPECT_TRUE(ffs_dir_exists((tree + "/a/b/").c_str()));
  EXPECT_TRUE(ffs_dir_exists("/"));
  WriteFile(tree + "/a/b/f.ps", "1");
  WriteFile(tree + "/a/.keep", "1");
  WriteFile(tree + "/c.ps", "1");
  mkdir((tree + "/d").c_str(), 0755);

  EXPECT_EQ(ffs_delete_tree((tree + "/").c_str()), 0);
  EXPECT_FALSE(Exists(tree + "/a/b"));
  EXPECT_FALSE(Exists(tree + "/c.ps"));
  EXPECT_FALSE(Exists(tree + "/d"));
  EXPECT_TRUE(Exists(tree + "/a/.keep"));
}

TEST_F(FfsTest, ListDirAndSourcesSize) {
  // The listing looks entries up by the file's own (lower-case) name.
  Create("a1", 0x11, 5, "12345");
  Create("SUB\\B1", 0x22, 6, "123");
  WriteFile(dir_ + ".hidden", "zz");
  ffs_listing listing;
  ASSERT_EQ(ffs_list_dir(dir_.c_str(), &listing), 0);
  bool saw_a1 = false, saw_sub = false, saw_b1 = false;
  for (const auto& e : listing.entries) {
    EXPECT_NE(e.name.find(".hidden"), 0u);
    if (e.name == "a1.ps") {
      saw_a1 = true;
      EXPECT_EQ(e.crc, 0x11);
      EXPECT_EQ(e.size, 5u);
    }
    if (e.name == "sub") saw_sub = e.is_directory;
    if (e.name == " b1.ps") saw_b1 = e.level == 1;
  }
  EXPECT_TRUE(saw_a1 && saw_sub && saw_b1);
  EXPECT_EQ(ffs_sources_size(dir_.c_str()), 5u);
  EXPECT_EQ(ffs_sources_size((dir_ + "nowhere").c_str()), 0u);
}

TEST_F(FfsTest, WriteVerified) {
  static errorcode_t notified;
  notified = 0;
  auto note = [](errorcode_t code) { notified = code; };
  const uint8_t data[] = {1, 2, 3, 0, 255};
  EXPECT_EQ(ffs_write_verified((dir_ + "v.bin").c_str(), data, sizeof data, note), 0);
  EXPECT_EQ(ReadFile(dir_ + "v.bin"), std::string("\1\2\3\0\377", 5));
  EXPECT_EQ(ffs_write_verified((dir_ + "no/such/v.bin").c_str(), data, sizeof data, note), MSG_ERR_APPEND_FILE);
  EXPECT_EQ(notified, MSG_ERR_APPEND_FILE);
}

TEST_F(FfsTest, ThreadsShareTheStore) {
  auto worker = [](char tag) {
    for (int i = 0; i < 20; ++i) {
      std::string name = std::string(1, tag) + std::to_string(i);
      FILE* f = ffs_fcreate(name.c_str(), static_cast<crc16_t>(i), i);
      if (f) ffs_fclose(f);
    }
  };
  std::thread a(worker, 'A'), b(worker, 'B');
  a.join();
  b.join();
  std::string info = Info();
  size_t lines = static_cast<size_t>(std::count(info.begin(), info.end(), '\n'));
  EXPECT_EQ(lines, 120u) << "no entry lost to a concurrent rewrite";
}

}  // namespace
