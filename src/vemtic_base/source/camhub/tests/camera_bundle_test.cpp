// The guarded unpack of camera bundles with Debian's unzip, on bundles made at test time in a
// temporary folder: hidden link entries, links planted below the folder, damaged archives.
#include "camhub/camera_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "camera_bundle_test/bundle_fixture.h"
#include "display_std_lib/command_runner.h"
#include "vemtic_test/temp_root.h"

namespace {

namespace fs = std::filesystem;
using camhub::test::BundleEntry;
using camhub::test::MakeBundle;
using vemtic::test::ReadFile;
using vemtic::test::TempDir;
using vemtic::test::WriteFile;

// Nothing of the private folder is left behind.
bool OnlyThese(const std::string& dir, std::vector<std::string> names) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    found.push_back(entry.path().lexically_relative(dir).string());
  }
  std::sort(found.begin(), found.end());
  std::sort(names.begin(), names.end());
  return found == names;
}

TEST(ZipListing, EveryEntryOfTheDirectory) {
  TempDir dir;
  const std::string zip = dir / "cam_sb.zip";
  MakeBundle(zip, {{"camera_info.json", "{}"}, {"fw/cam_out.bin", "O"}, {"evil", "/", true}});
  std::vector<camhub::ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(camhub::ListZipEntries(zip, entries, error)) << error;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].name, "fw/cam_out.bin");
  EXPECT_FALSE(entries[1].link);
  EXPECT_EQ(entries[2].name, "evil");
  EXPECT_TRUE(entries[2].link);
}

// An end record that claims one entry hides the link behind it from a reader that trusts the
// count; unzip walks the whole directory and makes the link all the same.
TEST(ZipListing, EndRecordThatHidesEntriesIsRefused) {
  TempDir dir;
  const std::string zip = dir / "cam_sb.zip";
  MakeBundle(zip, {{"camera_info.json", "{}"}, {"zz", "/", true}}, 1);
  const std::string scratch = dir / "scratch";
  fs::create_directory(scratch);
  vemtic::ProcessCommandRunner().Run({"unzip", "-o", zip, "-d", scratch}, std::chrono::seconds(20));
  ASSERT_TRUE(fs::is_symlink(scratch + "/zz")) << "the fixture no longer shows what unzip does with it";

  std::vector<camhub::ZipEntry> entries;
  std::string error;
  EXPECT_FALSE(camhub::ListZipEntries(zip, entries, error));
  EXPECT_EQ(error, "has a directory of 2 entries while its end record claims 1");

  const std::string target = dir / "target";
  fs::create_directory(target);
  const camhub::BundleUnpack unpack = camhub::UnpackCameraBundle(zip, target);
  EXPECT_FALSE(unpack.ok);
  EXPECT_TRUE(unpack.refused);
  EXPECT_EQ(unpack.error, "the bundle " + zip + " has a directory of 2 entries while its end record claims 1");
  EXPECT_TRUE(OnlyThese(target, {}));
}

TEST(ZipListing, DamagedOrForeignArchivesAreRefused) {
  TempDir dir;
  const std::string good = dir / "good.zip";
  MakeBundle(good, {{"a", "1"}, {"b", "2"}});
  const std::string bytes = ReadFile(good);
  struct Case {
    const char* name;
    std::string content;
    const char* error;
  };
  const Case cases[] = {
      {"empty", "", "is no zip archive (too short)"},
      {"text", std::string(40, 'x'), "is no zip archive (no end record)"},
      // Bytes in front move the directory away from where the end record puts it.
      {"prefixed", "JUNK" + bytes, "has a directory that disagrees with its end record"},
      {"trailing", bytes + "JUNK", "has bytes after its end record"},
      {"cut", bytes.substr(0, 30) + bytes.substr(bytes.size() - 22), "has a directory that disagrees"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string zip = dir / c.name;
    ASSERT_TRUE(WriteFile(zip, c.content));
    std::vector<camhub::ZipEntry> entries;
    std::string error;
    EXPECT_FALSE(camhub::ListZipEntries(zip, entries, error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  std::vector<camhub::ZipEntry> entries;
  std::string error;
  EXPECT_FALSE(camhub::ListZipEntries(dir / "missing.zip", entries, error));
  EXPECT_EQ(error, "cannot be opened (No such file or directory)");
}

TEST(BundleUnpack, RegularFilesArePlacedAndNothingElseStays) {
  TempDir dir;
  const std::string zip = dir / "cam_sb.zip";
  MakeBundle(zip, {{"camera_info.json", "{}"}, {"cam_out.bin", "OUTER"}, {"fw/deep/cam_fpga.bin", "FPGA"}});
  const std::string target = dir / "cam";
  fs::create_directory(target);
  ASSERT_TRUE(WriteFile(target + "/cam_out.bin", "old"));
  const camhub::BundleUnpack unpack = camhub::UnpackCameraBundle(zip, target);
  EXPECT_TRUE(unpack.ok) << unpack.error;
  EXPECT_EQ(unpack.files.size(), 3u);
  EXPECT_EQ(ReadFile(target + "/cam_out.bin"), "OUTER");
  EXPECT_EQ(ReadFile(target + "/fw/deep/cam_fpga.bin"), "FPGA");
  EXPECT_TRUE(OnlyThese(target, {"camera_info.json", "cam_out.bin", "fw", "fw/deep", "fw/deep/cam_fpga.bin"}));

  // Not a zip: unzip is not even run, and the folder stays as it was.
  ASSERT_TRUE(WriteFile(zip, "not a zip"));
  const camhub::BundleUnpack broken = camhub::UnpackCameraBundle(zip, target);
  EXPECT_FALSE(broken.ok);
  EXPECT_TRUE(broken.refused);
  EXPECT_TRUE(OnlyThese(target, {"camera_info.json", "cam_out.bin", "fw", "fw/deep", "fw/deep/cam_fpga.bin"}));
}

// Two bundles, one after the other: the first plants a link to a folder outside (here it stands
// there already, as an older reader let it through), the second brings a file below that link.
// Nothing is written through it; a link in the place of a file is replaced, not followed.
TEST(BundleUnpack, NeverWritesThroughALinkBelowTheFolder) {
  TempDir dir;
  const std::string outside = dir / "outside";
  const std::string target = dir / "cam";
  fs::create_directories(outside);
  fs::create_directories(target);
  const std::string zip = dir / "cam_sb.zip";

  MakeBundle(zip, {{"camera_info.json", "{}"}, {"sub", outside, true}});
  camhub::BundleUnpack first = camhub::UnpackCameraBundle(zip, target);
  EXPECT_TRUE(first.refused);
  EXPECT_EQ(first.error, "the bundle " + zip + " holds the link 'sub'");
  EXPECT_FALSE(fs::exists(target + "/sub"));

  fs::create_directory_symlink(outside, target + "/sub");
  ASSERT_TRUE(WriteFile(outside + "/victim", "keep"));
  fs::create_symlink(outside + "/victim", target + "/cam_out.bin");
  MakeBundle(zip, {{"sub/evil.txt", "evil"}, {"cam_out.bin", "OUTER"}, {"camera_info.json", "{}"}});
  const camhub::BundleUnpack second = camhub::UnpackCameraBundle(zip, target);
  EXPECT_FALSE(second.ok);
  EXPECT_FALSE(second.refused);
  EXPECT_EQ(second.error, "sub/evil.txt not placed: sub is a link: nothing is written through it");
  EXPECT_TRUE(OnlyThese(outside, {"victim"}));
  EXPECT_EQ(ReadFile(outside + "/victim"), "keep");
  EXPECT_FALSE(fs::is_symlink(target + "/cam_out.bin"));
  EXPECT_EQ(ReadFile(target + "/cam_out.bin"), "OUTER");
  EXPECT_EQ(ReadFile(target + "/camera_info.json"), "{}");
  EXPECT_TRUE(OnlyThese(target, {"sub", "cam_out.bin", "camera_info.json"}));
}

}  // namespace
