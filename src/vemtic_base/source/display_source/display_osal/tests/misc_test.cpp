/*
 * Runs osal_ping, file_sync_close and osal_mkdir against the real system: raw sockets on loopback
 * and files in temporary directories.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "display_osal/display_osal.h"
#include "vemtic_test/temp_root.h"

namespace {

// Opens the kind of socket osal_ping needs; without that right osal_ping gives 1, the same as for
// a silent host.
bool RawIcmpAllowed() {
  int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Holds with or without root, since a refused socket gives 1 as well.
TEST(Ping, NoTriesOrNoHostGiveOne) {
  EXPECT_EQ(osal_ping("127.0.0.1", 0, 10), 1);
  EXPECT_EQ(osal_ping("127.0.0.1", -3, 10), 1);
  EXPECT_EQ(osal_ping(nullptr, 1, 10), 1);
}

TEST(Ping, LoopbackAnswers) {
  if (!RawIcmpAllowed()) GTEST_SKIP() << "raw ICMP sockets need root";
  EXPECT_EQ(osal_ping("127.0.0.1", 3, 20), 0);
}

TEST(Files, SyncCloseWritesEverything) {
  vemtic::test::TempDir dir;
  std::string path = dir / "out.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("stored", f);
  EXPECT_EQ(file_sync_close(f), 0);
  EXPECT_EQ(vemtic::test::ReadFile(path), "stored");
  EXPECT_EQ(file_sync_close(nullptr), EOF);
}

TEST(Files, MkdirReportsTheSystemResult) {
  vemtic::test::TempDir dir;
  std::string path = dir / "sub";
  EXPECT_EQ(osal_mkdir(path.c_str(), 0755), 0);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The directory exists by now, so the same call must fail and leave errno readable.
  EXPECT_EQ(osal_mkdir(path.c_str(), 0755), -1);
  EXPECT_EQ(errno, EEXIST);
  // The parent "a" is absent, and it is not created along the way.
  EXPECT_EQ(osal_mkdir((dir / "a/b").c_str(), 0755), -1);
  EXPECT_EQ(osal_mkdir(nullptr, 0755), -1);
}

}  // namespace
