// Project files, screenshot comparison and SHOWIMAGE with its image cache, on real files below a
// private root.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "psd_sys_files.h"
#include "psd_sys_fixture.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_engines.h"

namespace fs = std::filesystem;

namespace {

using O = Operand;
using vemtic::test::WriteFile;

// Writes a binary PPM whose three header lines end with the maximum value 255. The pixel vector is
// not checked against width times height, and the tail.ppm cases rely on that by giving a 1 x 1
// picture four bytes.
std::string Ppm(int width, int height, const std::vector<uint8_t>& pixels) {
  std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  out.append(pixels.begin(), pixels.end());
  return out;
}

// The constructor makes the project directory, so tests can start writing at once. File joins the
// two parts without a separator and so relies on ProjectDir ending in one.
struct FilesFixture : SysFixture {
  FilesFixture() { fs::create_directories(ProjectDir()); }
  std::string File(const std::string& relative) const { return ProjectDir() + relative; }
  // Creates the parent directories first, so a test can name a file several levels deep.
  // ASSERT_TRUE leaves just this helper when a write fails; the test goes on, with the failure
  // recorded.
  void Write(const std::string& relative, const std::string& content) const {
    fs::create_directories(fs::path(File(relative)).parent_path());
    ASSERT_TRUE(WriteFile(File(relative), content));
  }
  // Reads the integer field without looking at the tag, so it suits names whose result is an
  // integer. at(0) throws if the handler pushed nothing.
  int32_t GetInt(const std::string& name) {
    Get(name);
    return Stack().at(0).i;
  }
  // Unlike GetInt this checks the tag too, because a comparison result must be a real; reading f
  // from an integer operand would give a meaningless number.
  float Compare(const std::string& name) {
    Get(name);
    const Operand r = Stack().at(0);
    EXPECT_EQ(r.tag, static_cast<uint32_t>(IS_REAL)) << name;
    return r.f;
  }
};

TEST(ProjectFiles, ComponentAndDirectoryExistence) {
  FilesFixture f;
  f.Write("logo.ps", "x");
  f.Write("alpha/logo.ps", "x");
  f.Write("images/.keep", "");
  f.Write("alpha/images/.keep", "");
  // The file really exists next to the project directory. The 0 expected for ../secret therefore
  // comes from refusing the name, not from failing to find the file.
  f.Write("../secret.ps", "x");
  // The text after the second underscore is the argument. A component is found as its name plus
  // .ps, and LOGO finds logo.ps, so case does not matter. Empty names, parent steps, absolute
  // paths and drive prefixes give 0 instead of an error.
  const std::vector<std::pair<const char*, int32_t>> home = {
      {"filedir_componentexists_logo", 1},   {"filedir_componentexists_LOGO", 1},
      {"filedir_componentexists_missing", 0}, {"filedir_componentexists_", 0},
      {"filedir_componentexists_../secret", 0}, {"filedir_componentexists_/etc/passwd", 0},
      {"filedir_componentexists_c:logo", 0}, {"filedir_direxists_images", 1},
      {"filedir_direxists_images/", 1},      {"filedir_direxists_other", 0},
      {"filedir_direxists_..", 0},           {"filedir_direxists_/tmp", 0},
      {"filedir_other", 0},
  };
  for (const auto& c : home) EXPECT_EQ(f.GetInt(c.first), c.second) << c.first;
  // With a project name set, lookups move to the subdirectory of that name in lower case: ALPHA
  // reads from alpha.
  psd_set_project_name("ALPHA", &f.container);
  EXPECT_EQ(f.GetInt("filedir_direxists_images"), 1);
  EXPECT_EQ(f.GetInt("filedir_componentexists_logo"), 1);
  // The images directory one level up still exists, so the 0 that follows shows that a directory
  // check does not fall back to it. Naming it as ../images is refused as well.
  fs::remove_all(f.File("alpha/images"));
  EXPECT_EQ(f.GetInt("filedir_direxists_images"), 0);
  EXPECT_EQ(f.GetInt("filedir_direxists_../images"), 0);
}

TEST(ProjectFiles, ExistenceCheckNeedsOnlyReadAccess) {
  FilesFixture f;
  f.Write("readonly.ps", "x");
  // Mode 0444 takes away write permission, so a check that opened the file for writing would
  // report it as absent. Under the root account the mode bits do not block writing, and the test
  // then proves less.
  ASSERT_EQ(chmod(f.File("readonly.ps").c_str(), 0444), 0);
  EXPECT_EQ(f.GetInt("filedir_componentexists_readonly"), 1);
}

// The name escape/data has no parent step and no absolute path, so looking at the text alone would
// accept it. The link has to be resolved before the target can be compared with the project
// directory.
TEST(ProjectFiles, LinksLeadingOutsideAreRefused) {
  FilesFixture f;
  vemtic::test::TempDir outside;
  ASSERT_TRUE(WriteFile(outside / "data.ps", "x"));
  fs::create_directory_symlink(outside.path(), f.File("escape"));
  EXPECT_EQ(f.GetInt("filedir_componentexists_escape/data"), 0);
  EXPECT_EQ(f.GetInt("filedir_direxists_escape"), 0);
  f.Set("filedir_delete", O::Str("escape"));
  // The result of the delete is not compared, so the surviving file is the evidence that the link
  // was not followed.
  EXPECT_TRUE(fs::exists(outside / "data.ps"));
}

TEST(ProjectFiles, DeleteEmptiesADirectoryOfTheProject) {
  FilesFixture f;
  f.Write("alpha/logs/a.txt", "1");
  f.Write("alpha/logs/sub/b.txt", "2");
  f.Write("alpha/keep.ps", "3");
  f.Write("beta/c.txt", "4");
  psd_set_project_name("ALPHA", &f.container);
  // A value of the wrong type gives 0x47000017, and the operands are still taken off the stack, as
  // the next check shows.
  EXPECT_EQ(f.Set("filedir_delete", O::Int(1)), 0x47000017u);
  EXPECT_TRUE(f.Stack().empty());
  EXPECT_EQ(f.Set("filedir_other", O::Bool(true)), 0x47000017u);
  EXPECT_EQ(f.Set("screenshot_store", O::Int(1)), 0x47000017u);
  EXPECT_EQ(f.Set("screenshot_store", O::Str("x")), 0u);
  // A refused delete returns 0 just like a successful one, so the checks have to look at the disk
  // to tell the two apart.
  EXPECT_EQ(f.Set("filedir_delete", O::Str("../beta")), 0u);
  EXPECT_EQ(f.Set("filedir_delete", O::Str("/")), 0u);
  EXPECT_TRUE(fs::exists(f.File("beta/c.txt")));
  // The project directory itself is never emptied, however the value names it.
  fs::create_directory_symlink(f.File("alpha"), f.File("alpha/self"));
  // Each value resolves to alpha itself: logs/.. steps in and out again, and self reaches it
  // through the link. Both a direct file and a nested one are checked, since emptying alpha would
  // take them both.
  for (const char* itself : {"", ".", "./", "logs/..", "self"}) {
    EXPECT_EQ(f.Set("filedir_delete", O::Str(itself)), 0u);
    EXPECT_TRUE(fs::exists(f.File("alpha/keep.ps"))) << '"' << itself << '"';
    EXPECT_TRUE(fs::exists(f.File("alpha/logs/sub/b.txt"))) << '"' << itself << '"';
  }
  // fs::remove deletes the link and leaves its target alone. It goes first so that alpha is an
  // ordinary tree again for the delete that must succeed.
  fs::remove(f.File("alpha/self"));
  // The contents go, including the nested sub/b.txt, but logs itself stays as an empty directory
  // and its neighbour keep.ps is untouched.
  EXPECT_EQ(f.Set("filedir_delete", O::Str("logs")), 0u);
  EXPECT_TRUE(fs::is_directory(f.File("alpha/logs")));
  EXPECT_TRUE(fs::is_empty(f.File("alpha/logs")));
  EXPECT_TRUE(fs::exists(f.File("alpha/keep.ps")));
  EXPECT_EQ(f.Set("filedir_delete", O::Str("nothing_here")), 0u);
}

// The result is the percentage of differing pixels, and the 10 x 10 pictures make one pixel
// exactly 1.0. Whatever cannot be compared counts as fully different, 100, so a caller gets a
// number and not an error.
TEST(Screenshots, ComparisonCountsDifferingPixels) {
  FilesFixture f;
  std::vector<uint8_t> pixels(100 * 3, 50);
  f.Write("a.ppm", Ppm(10, 10, pixels));
  f.Write("same.ppm", Ppm(10, 10, pixels));
  std::vector<uint8_t> one = pixels;
  // Byte 3 * 42 + 1 = 127 is the green value of pixel 42. A change from 50 to 51 in one channel is
  // enough to count the whole pixel as different.
  one[3 * 42 + 1] = 51;
  f.Write("one.ppm", Ppm(10, 10, one));
  std::vector<uint8_t> all = pixels;
  for (auto& b : all) b = 0;
  f.Write("all.ppm", Ppm(10, 10, all));
  f.Write("small.ppm", Ppm(5, 5, std::vector<uint8_t>(75, 50)));
  // Size and pixel bytes equal those of a.ppm and just the maximum value differs, so the expected
  // 100 shows that the headers must agree too.
  f.Write("head.ppm", "P6\n10 10\n254\n" + std::string(pixels.begin(), pixels.end()));
  // The two files are identical but have no PPM header. Equal bytes are not enough for a match;
  // the result is still 100.
  f.Write("noheader.ppm", "abc");
  f.Write("noheader2.ppm", "abc");
  // A 1 x 1 picture holds three bytes. The fourth differs between the two files but lies behind
  // the pixel data, so the result is 0.
  f.Write("tail.ppm", Ppm(1, 1, {1, 2, 3, 4}));
  f.Write("tail2.ppm", Ppm(1, 1, {1, 2, 3, 5}));
  // Tabs separate the fields, which is why the variant with spaces gives 100. Extra letters after
  // screenshot_compare are tolerated, and A.PPM finds a.ppm.
  const std::vector<std::pair<std::string, float>> cases = {
      {"screenshot_compare\ta.ppm\tsame.ppm", 0.0f},
      {"screenshot_compare\ta.ppm\tone.ppm", 1.0f},
      {"screenshot_compare\ta.ppm\tall.ppm", 100.0f},
      {"screenshot_compare\ta.ppm\tmissing.ppm", 100.0f},
      {"screenshot_compare\ta.ppm\tsmall.ppm", 100.0f},
      {"screenshot_compare\ta.ppm\thead.ppm", 100.0f},
      {"screenshot_compare\tnoheader.ppm\tnoheader2.ppm", 100.0f},
      {"screenshot_compare\ttail.ppm\ttail2.ppm", 0.0f},
      {"screenshot_compare a.ppm same.ppm", 100.0f},
      {"screenshot_compare\ta.ppm", 100.0f},
      {"screenshot_compare\t../x/a.ppm\ta.ppm", 100.0f},
      {"screenshot_compareXYZ\tA.PPM\tsame.ppm", 0.0f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(f.Compare(c.first), c.second) << c.first;
  f.Get("screenshot_other");
  EXPECT_EQ(f.Stack(), std::vector<Operand>{O::Int(0)});
}

// Records bitmap and placeholder drawing.
struct DrawProbe : PS_Without_Backend {
  explicit DrawProbe(RuntimeContainer& c) : PS_Without_Backend(c) {}
  // Notes the size and whether pixels and palette were passed, not the contents: bitmap(2,3,1,0)
  // is a 2 x 3 picture with pixels and a null palette.
  errorcode_t show_bitmap(int32_t, int32_t, int32_t w, int32_t h, int32_t, int32_t, const uint8_t* pixels,
                          const uint32_t* palette) override {
    calls.push_back(Call("bitmap", {w, h, pixels != nullptr, palette != nullptr}));
    return 0;
  }
  void rectstroke(double x, double y, double w, double h) override {
    calls.push_back(Call("rectstroke", {static_cast<long long>(x), static_cast<long long>(y),
                                        static_cast<long long>(w), static_cast<long long>(h)}));
  }
  void show(const char* text) override { calls.push_back(std::string("show(") + text + ")"); }
  void show_image(const char* file) override { calls.push_back(std::string("image(") + file + ")"); }
  void moveto(double x, double y) override {
    calls.push_back(Call("moveto", {static_cast<long long>(x), static_cast<long long>(y)}));
  }
  bool_t isClippingEnabled() override { return clipping; }
  // Set by a test to choose the path for PNG files; at 0 this probe gets the bitmap path, at 1 it
  // gets show_image.
  bool_t clipping = 0;
  std::vector<std::string> calls;
};

// A 2 x 3 uncompressed 8-bit BMP.
std::string Bmp() {
  std::string b;
  // BMP numbers are little-endian, so the low byte goes first. Writing byte by byte keeps the file
  // the same on any host.
  auto u16 = [&](uint16_t v) { b += static_cast<char>(v & 0xFF), b += static_cast<char>(v >> 8); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  // Rows are padded to a multiple of four bytes, so two pixels take 4 and three rows take 12. The
  // pixels start at 14 + 40 + 1024 = 1078, behind both headers and the 256 palette entries.
  const uint32_t row = 4, data = row * 3, offset = 14 + 40 + 256 * 4;
  b += "BM";
  u32(offset + data);
  u32(0);
  u32(offset);
  u32(40);
  u32(2);
  u32(3);
  u16(1);
  u16(8);
  u32(0);
  u32(data);
  u32(2835);
  u32(2835);
  u32(256);
  u32(0);
  b.append(256 * 4, '\0');
  b.append(data, '\x07');
  return b;
}

TEST(ShowImage, BitmapsAreReadOnceAndCached) {
  FilesFixture f;
  DrawProbe probe(f.container);
  // The probe is declared after the fixture and is destroyed before it, so the fixture's own
  // engine has to be made active again at the end of the test.
  f.container.SetActiveBackend(&probe);
  f.Write("pic.bmp", Bmp());
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(f.Run(&PsByteCodeInterpreter::psd_showimage, {O::Str("pic.bmp")}), 0u);
    EXPECT_TRUE(f.Stack().empty());
  }
  // With the file gone, the third drawing can succeed just from the cached pixels.
  fs::remove(f.File("pic.bmp"));
  f.Run(&PsByteCodeInterpreter::psd_showimage, {O::Str("pic.bmp")});
  // Each drawing first moves to y = 3, which matches the height of the picture. The third pair
  // equals the first two although the file no longer exists.
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"moveto(0,3)", "bitmap(2,3,1,0)", "moveto(0,3)",
                                                    "bitmap(2,3,1,0)", "moveto(0,3)", "bitmap(2,3,1,0)"}));
  EXPECT_EQ(f.psd().GetImageCacheCount(), 1u);
  probe.calls.clear();
  f.Run(&PsByteCodeInterpreter::psd_showimage, {O::Str("missing.bmp")});
  f.Run(&PsByteCodeInterpreter::psd_showimage, {O::Str("../outside.bmp")});
  // A file that is not there and a name that leaves the directory look the same: an 80 x 80 box
  // with a short text.
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"rectstroke(0,0,80,80)", "show( no bitmap)",
                                                    "rectstroke(0,0,80,80)", "show( no bitmap)"}));
  EXPECT_EQ(f.Run(&PsByteCodeInterpreter::psd_showimage, {}), 0x47000014u);
  f.container.SetActiveBackend(&f.engine);
}

TEST(ShowImage, TheFiftyFirstImageReplacesTheFiftieth) {
  FilesFixture f;
  // None of these files exists, yet each name takes a cache entry. Names 0 to 49 fill the 50
  // places, and img50 then overwrites the last one.
  for (int k = 0; k < 51; ++k) f.Run(&PsByteCodeInterpreter::psd_showimage, {O::Str("img" + std::to_string(k))});
  ASSERT_EQ(f.psd().GetImageCacheCount(), 50u);
  for (int k = 0; k < 49; ++k) EXPECT_STREQ(f.psd().GetCachedImage(k)->file, ("img" + std::to_string(k)).c_str());
  EXPECT_STREQ(f.psd().GetCachedImage(49)->file, "img50");
  // A file that appears later is read when its name comes back into the cache.
  f.Write("img49", Bmp());
  // img49 was pushed out by img50, so its name is looked up afresh and takes place 49 back. The
  // pixels are now set because the file has appeared meanwhile.
  f.Run(&PsByteCodeInterpreter::psd_showimage, {O::Str("img49")});
  EXPECT_STREQ(f.psd().GetCachedImage(49)->file, "img49");
  EXPECT_NE(f.psd().GetCachedImage(49)->pixels, nullptr);
  f.psd().FreeImageCache();
  EXPECT_EQ(f.psd().GetImageCacheCount(), 0u);
}

TEST(ShowImage, PngGoesToTheCairoFamilyWithItsMatrixKept) {
  FilesFixture f;
  DrawProbe probe(f.container);
  f.container.SetActiveBackend(&probe);
  psd_set_project_name("Alpha", &f.container);
  f.Run(&PsByteCodeInterpreter::psd_showimage, {O::Str("Logo.png")});  // not cairo, no clipping: bitmap
  probe.clipping = 1;
  // A scale of 2 with an offset of 5 and 6 differs from the identity matrix, so a handler that
  // reset the matrix without restoring it would be noticed.
  const double moved[6] = {2, 0, 0, 2, 5, 6};
  probe.setmatrix(moved);
  f.Run(&PsByteCodeInterpreter::psd_showimage, {O::Str("Logo.png")});
  f.Run(&PsByteCodeInterpreter::psd_showimage, {O::Str("c:/Logo.png")});
  // The image path is handed over in lower case below alpha although no such file was written, so
  // this path does not depend on the file being there. The drive name adds no call at all, not
  // even the placeholder box.
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"rectstroke(0,0,80,80)", "show( no bitmap)",
                                                    "image(" + f.File("alpha/logo.png") + ")"}));
  double m[6];
  probe.currentmatrix(m);
  EXPECT_EQ(std::vector<double>(m, m + 6), std::vector<double>(moved, moved + 6));
  f.container.SetActiveBackend(&f.engine);
}

TEST(ShowImage, CameraPictureAtTheCurrentPoint) {
  FilesFixture f;
  f.engine.moveto(30, 40);
  // The device coordinates are read from the engine instead of being written as numbers, so the
  // test does not depend on how user space maps to the device.
  const uint32_t x = static_cast<uint32_t>(f.engine.currentdevicex());
  const uint32_t y = static_cast<uint32_t>(f.engine.currentdevicey());
  f.Run(&PsByteCodeInterpreter::psd_showimage, {O::Str("camera")});
  EXPECT_EQ(f.camera.calls, std::vector<std::string>{Call("position", {x, y, 1, 0})});
}

TEST(ProjectFiles, NamesThatLeaveTheDirectory) {
  // Both slashes separate components, and .. counts just as a whole component, so a..b passes. The
  // empty name passes too, so this check alone does not keep filedir_delete away from the project
  // directory.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"logo", true},        {"a/b", true},      {"a\\b", true},   {"a..b", true},      {"..", false},
      {"../x", false},       {"a/../../x", false}, {"a\\..\\x", false}, {"/abs", false},  {"\\abs", false},
      {"C:logo", false},     {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(PsSysNameIsConfined(c.first), c.second) << c.first;
}

}  // namespace
