// The camera configuration file in a temporary root: defaults, reading, the checks of the
// setters, unknown members kept, invalid files moved aside, and no write when nothing changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "camera_basics/camera_configuration.h"
#include "display_std_lib/logging.h"
#include "vemtic_test/temp_root.h"

namespace {

using vemtic::log::Capture;
using vemtic::log::Severity;
using vemtic::test::ReadFile;
using vemtic::test::WriteFile;

// Runs CameraConfiguration against a real file in a temporary root. SetUp fixes the path, a test
// may write its own text there, and constructing the object reads that text or creates the
// defaults. Setters are judged by their result, by the log and by the bytes or modification time
// of the file, and a second instance shows what a fresh start would read. A Capture has to exist
// before the call whose messages it checks, and that includes the constructor.
class CameraConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = root_.Prepare("/etc/korvalde/camera_config.json"); }

  // One record (cam0) whose members are given as JSON text, with the root members.
  static std::string Document(const std::string& record_extra = "", const std::string& cam_num = "\"0\"",
                              const std::string& root_extra = "") {
    // The text mixes bare numbers, quoted numbers, padded text and both kinds of flag on purpose.
    // The arguments are pasted in as raw JSON: cam_num needs its own quotes to be a string, and
    // the two extras must start with a comma.
    return "{\"camera_configs\": {\"cam0\": {\"cam_num\": " + cam_num +
           ", \"cam_type\": \"qtx_camera2\", \"ip_address\": \"10.0.0.5\", \"udp_port\": 50000,"
           " \"tcp_port\": \"50001\", \"keep_alive_port\": \" 50002 \", \"loglevel\": \"INFO\","
           " \"logfile\": \"/var/log/x\", \"sa_brightness\": 7, \"sa_cam_on\": true, \"sa_flip\": \"1\","
           " \"sa_mirror\": \"false\"" +
           record_extra + "}}, \"screen_width\": 1024, \"screen_height\": \"600\", \"is_portrait\": \"true\"" +
           root_extra + "}";
  }

  // Replaces the first match. The searched text must be present: otherwise find returns npos and
  // replace throws std::out_of_range, which fails the test instead of leaving the document
  // unchanged unnoticed.
  static std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  }

  // Runs python's json on the file and returns what the script prints.
  std::string Python(const std::string& script) {
    // The shell gets the script in single quotes, so a script may hold double quotes and line
    // breaks but no single quote. The path is unquoted and reaches the script as sys.argv[1].
    const std::string command = "/usr/bin/python3 -c '" + script + "' " + path_;
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    // A failed popen leaves out empty, so the caller's comparison fails. A script that raises ends
    // with a non-zero status and is reported here, with whatever it printed before.
    if (p) {
      EXPECT_EQ(pclose(p), 0) << out;
    }
    return out;
  }

  static long long ModTime(const std::string& path) {
    // Zeroed first, so a path that cannot be examined gives 0 rather than leftover memory.
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Nanoseconds since the epoch, so that two writes within one second can still differ: 2 s and
    // 5 ns give 2000000005. The cast makes the product 64 bits wide on platforms with a smaller
    // time type.
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  }

  vemtic::test::TempRoot root_;
  std::string path_;
};

TEST_F(CameraConfigurationTest, MissingFileGetsTheFourDefaultCamerasAsStrings) {
  // Nothing was written to path_ before, so this constructor takes the branch that creates the
  // file. The getters below answer from the defaults and the script further down checks what
  // reached the disk.
  CameraConfiguration config;
  EXPECT_EQ(config.path(), path_);
  EXPECT_EQ(config.getCameraNumbers(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(config.getIP(2), "192.168.2.72");
  EXPECT_EQ(config.getUDPPort(3), 53263);
  EXPECT_EQ(config.getTCPPort(1), 53252);
  EXPECT_EQ(config.getKeepAlivePort(1), 53161);
  EXPECT_EQ(config.getLoglevel(0), "ERROR");
  // The digit in the log name follows the camera number, while the one in the type does not:
  // camera 1 logs to qtx_camera1 but has the type qtx_camera3.
  EXPECT_EQ(config.getLogfile(3), "/var/log/camhub/qtx_camera3");
  EXPECT_EQ(config.getCameraType(0), "qtx_camera3");
  EXPECT_EQ(config.getSABrightness(0), 50);
  EXPECT_FALSE(config.getSACamOn(0));
  EXPECT_EQ(config.getScreenWidth(), 800);
  EXPECT_EQ(config.getScreenHeight(), 480);
  EXPECT_FALSE(config.getIsPortrait());
  // Every leaf a JSON string, members in the documented order.
  const std::string out = Python(
      "import json,sys\n"
      "d=json.load(open(sys.argv[1]))\n"
      "print(list(d.keys()))\n"
      "print(list(d[\"camera_configs\"].keys()))\n"
      "print(list(d[\"camera_configs\"][\"cam1\"].items()))\n"
      "leaves=[v for c in d[\"camera_configs\"].values() for v in c.values()]+[d[k] for k in list(d)[1:]]\n"
      "print(all(isinstance(v,str) for v in leaves), len(leaves))\n");
  // The key lists also fix the order, because Python dictionaries keep the order of the file. The
  // 51 leaves are 4 cameras with 12 members each plus the 3 values of the root.
  EXPECT_EQ(out,
            "['camera_configs', 'screen_width', 'screen_height', 'is_portrait']\n"
            "['cam0', 'cam1', 'cam2', 'cam3']\n"
            "[('cam_num', '1'), ('cam_type', 'qtx_camera3'), ('ip_address', '192.168.2.71'), ('udp_port', '53261'), "
            "('tcp_port', '53252'), ('keep_alive_port', '53161'), ('loglevel', 'ERROR'), "
            "('logfile', '/var/log/camhub/qtx_camera1'), ('sa_brightness', '50'), ('sa_cam_on', 'false'), "
            "('sa_flip', 'false'), ('sa_mirror', 'false')]\n"
            "True 51\n");
}

TEST_F(CameraConfigurationTest, ReadsStringsNumbersAndLiteralsAlike) {
  // A number, a string and a padded string must all give camera 1. The record is still keyed cam0,
  // so the lookups below also show that cam_num identifies a camera and not the key.
  for (const std::string cam_num : {"1", "\"1\"", "\" 1 \""}) {
    ASSERT_TRUE(WriteFile(path_, Document("", cam_num)));
    CameraConfiguration config;
    EXPECT_EQ(config.getCameraNumbers(), (std::vector<int>{1})) << cam_num;
    EXPECT_EQ(config.getUDPPort(1), 50000);
    EXPECT_EQ(config.getTCPPort(1), 50001);
    EXPECT_EQ(config.getKeepAlivePort(1), 50002);
    EXPECT_TRUE(config.getSACamOn(1));
    EXPECT_TRUE(config.getSAFlip(1));
    EXPECT_FALSE(config.getSAMirror(1));
    EXPECT_EQ(config.getScreenWidth(), 1024);
    EXPECT_EQ(config.getScreenHeight(), 600);
    EXPECT_TRUE(config.getIsPortrait());
  }
  // After a write every value is a string, and the one written back reads the same.
  CameraConfiguration config;
  // Works on the file left by the last pass of the loop, whose cam_num is \" 1 \". The document
  // holds brightness 7, so 8 is a real change and forces a write.
  ASSERT_TRUE(config.setSABrightness(1, 8));
  EXPECT_EQ(Python("import json,sys\nd=json.load(open(sys.argv[1]))\nprint(repr(d[\"camera_configs\"][\"cam0\"][\"cam_num\"]), "
                   "repr(d[\"screen_width\"]), repr(d[\"camera_configs\"][\"cam0\"][\"sa_brightness\"]))\n"),
            "' 1 ' '1024' '8'\n");
  // A fresh instance has nothing but the file to go by, so this proves that the all-string form is
  // readable.
  CameraConfiguration again;
  EXPECT_EQ(again.getSABrightness(1), 8);
}

TEST_F(CameraConfigurationTest, InvalidFilesAreMovedAsideAndReplacedByDefaults) {
  // Each entry breaks a different stage: the JSON syntax, the conversion of a number or flag, the
  // presence of a member, or the nesting depth. The truncated one lacks just its final brace, so
  // all its values are complete and it must still be refused as a whole.
  const std::string cases[] = {
      "{\"camera_configs\": {",                                   // syntax
      Document().substr(0, Document().size() - 1),                // truncated
      Document("", "\"1.5\""),                                    // not a whole number
      Document("", "\"12abc\""),                                  // trailing text
      Replaced(Document(), "\"sa_cam_on\": true", "\"sa_cam_on\": \"maybe\""),  // not a flag
      "{\"camera_configs\": {}, \"screen_width\": 1}",            // missing member
      std::string(200, '[') + std::string(200, ']'),              // deep nesting
  };
  for (const std::string& text : cases) {
    // Overwrites the defaults that the previous pass left behind, so each text is met by a new
    // constructor.
    ASSERT_TRUE(WriteFile(path_, text));
    Capture capture(Severity::error);
    CameraConfiguration config;
    EXPECT_TRUE(capture.Contains(Severity::error, "Error while reading camera config file: ")) << text;
    // The rejected text must survive byte for byte. The same name is used in each pass, so the
    // newest rejected file takes the place of the older one.
    EXPECT_EQ(ReadFile(path_ + "_invalid"), text);
    EXPECT_EQ(config.getCameraNumbers().size(), 4u) << text;
    // The getters alone would pass with defaults held in memory; this checks that they were also
    // written to the original path.
    EXPECT_NE(ReadFile(path_).find("\"cam3\""), std::string::npos);
  }
}

TEST_F(CameraConfigurationTest, EmptyCameraListReadsWithNoRecords) {
  // An empty list is valid as long as the three root members are there. Compare the case above
  // that has an empty list but lacks members and is moved aside. The bare 0 also counts as a flag.
  ASSERT_TRUE(WriteFile(path_, "{\"camera_configs\": {}, \"screen_width\": 1, \"screen_height\": 2, \"is_portrait\": 0}"));
  Capture capture(Severity::info);
  CameraConfiguration config;
  EXPECT_TRUE(config.getCameraNumbers().empty());
  // Getters for an unknown camera do not throw: text comes back empty, numbers come back as 0, and
  // the log names the number. A caller cannot tell this from a stored empty text by the result
  // alone.
  EXPECT_EQ(config.getIP(0), "");
  EXPECT_EQ(config.getTCPPort(0), 0);
  EXPECT_TRUE(capture.Contains(Severity::error, "Camera number '0' not found in configuration!"));
  // 50000 lies inside the port range, so the refusal can come from nothing but the missing camera.
  EXPECT_FALSE(config.setTCPPort(0, 50000));
}

// A file that is there but cannot be read is never replaced by the defaults: the log names the
// path and the reason, the instance holds no camera, and readFault tells its user why.
void ExpectLeftAsItIs(const std::string& path, const std::string& reason) {
  // Opened before the constructor, because the two messages about the unreadable file are logged
  // while it runs.
  Capture capture(Severity::info);
  CameraConfiguration config;
  EXPECT_TRUE(capture.Contains(Severity::error, "Camera config file could not be opened! (" + path + ": " + reason + ")"));
  EXPECT_TRUE(capture.Contains(Severity::error, "Camera config file " + path +
                                                    " is left as it is; no defaults are written over it"));
  EXPECT_FALSE(capture.Contains(Severity::error, "Camera config file already exists!"));
  // The same words as in the log, without the path, so a caller can show the reason by itself.
  EXPECT_EQ(config.readFault(), reason);
  EXPECT_TRUE(config.getCameraNumbers().empty());
  // With no tree in memory a write has to fail, or an empty document would take the place of
  // whatever stands at the path.
  EXPECT_FALSE(config.writeConfigFile());
  EXPECT_TRUE(capture.Contains(Severity::error, "Cannot write file, camera config tree is empty!"));
  EXPECT_FALSE(config.setSAFlip(0, true));
  // Values of the whole file are refused too: written, they would replace it with their keys alone.
  EXPECT_FALSE(config.setScreenResolution(1280, 800));
  EXPECT_FALSE(config.setIsPortrait(true));
  EXPECT_TRUE(capture.Contains(Severity::error, "Camera config file " + path + " is not written: it could not be read at "
                                                    "start (" + reason + ") and is kept as it is"));
  // The obstacle is still there, so a reload must report failure instead of falling back to the
  // defaults.
  EXPECT_FALSE(config.reloadConfig());
  // Moving aside is for files that were read and found invalid. Here the content was never seen,
  // so nothing may be renamed.
  EXPECT_FALSE(std::filesystem::exists(path + "_invalid"));
}

TEST_F(CameraConfigurationTest, FolderInPlaceOfTheFileIsLeftAsItIs) {
  ASSERT_TRUE(std::filesystem::create_directory(path_));
  ExpectLeftAsItIs(path_, "a folder stands in its place");
  EXPECT_TRUE(std::filesystem::is_directory(path_));
}

TEST_F(CameraConfigurationTest, FifoInPlaceOfTheFileIsLeftAsItIs) {
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The kind
  // of the file therefore has to be known before a blocking open, or this test would hang.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  ExpectLeftAsItIs(path_, "it is no regular file");
  struct stat st {};
  // lstat looks at the entry itself and does not follow a link, so a link put in its place would
  // not pass for the FIFO.
  ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A file without the right to read it (Permission denied) is checked with camhub as a process
// of its own, which the tests run under a user id without root's rights.

TEST_F(CameraConfigurationTest, SetterChecksTable) {
  struct Case {
    const char* name;
    std::function<bool(CameraConfiguration&)> call;
    bool result;
    const char* message;  // error message, or "" for an accepted value
  };
  // The rows build on each other, because all of them share one file. An accepted row must differ
  // from the value stored so far: brightness goes from the default 50 to 0 and then to 100. The
  // port rows test both limits and their outer neighbours, 49151 and 65536. Reordering rows can
  // change the final values checked after the loop.
  const Case cases[] = {
      {"udp low", [](CameraConfiguration& c) { return c.setUDPPort(0, 49151); }, false,
       "UDP Port out of range [49152|65535]: 49151"},
      {"udp high", [](CameraConfiguration& c) { return c.setUDPPort(0, 65536); }, false,
       "UDP Port out of range [49152|65535]: 65536"},
      {"udp lowest", [](CameraConfiguration& c) { return c.setUDPPort(0, 49152); }, true, ""},
      {"udp highest", [](CameraConfiguration& c) { return c.setUDPPort(0, 65535); }, true, ""},
      {"tcp", [](CameraConfiguration& c) { return c.setTCPPort(0, 1); }, false,
       "TCP Port out of range [49152|65535]: 1"},
      {"keep alive", [](CameraConfiguration& c) { return c.setKeepAlivePort(0, 70000); }, false,
       "Keep alive Port out of range [49152|65535]: 70000"},
      {"brightness -1", [](CameraConfiguration& c) { return c.setSABrightness(0, -1); }, false,
       "Brightness value out of range [0|100]: -1"},
      {"brightness 101", [](CameraConfiguration& c) { return c.setSABrightness(0, 101); }, false,
       "Brightness value out of range [0|100]: 101"},
      {"brightness 0", [](CameraConfiguration& c) { return c.setSABrightness(0, 0); }, true, ""},
      {"brightness 100", [](CameraConfiguration& c) { return c.setSABrightness(0, 100); }, true, ""},
      {"type", [](CameraConfiguration& c) { return c.setCameraType(0, "qtx_camera4"); }, false,
       "Invalid camera type name: qtx_camera4"},
      {"type 2", [](CameraConfiguration& c) { return c.setCameraType(0, "qtx_camera2"); }, true, ""},
      {"level lower case", [](CameraConfiguration& c) { return c.setLoglevel(0, "warn"); }, false,
       "Invalid loglevel: warnUse one of the following:\n\tNONE, FATAL, ERROR, WARN, INFO, DEBUG, VERB"},
      {"level", [](CameraConfiguration& c) { return c.setLoglevel(0, "VERB"); }, true, ""},
      {"ip", [](CameraConfiguration& c) { return c.setIP(0, "192.168.2.300"); }, false,
       "Invalid IP Address: Invalid argument [192.168.2.300]"},
      {"ip text", [](CameraConfiguration& c) { return c.setIP(0, "camera; rm -rf /"); }, false,
       "Invalid IP Address: Invalid argument [camera; rm -rf /]"},
      {"ipv6 scope", [](CameraConfiguration& c) { return c.setIP(0, "fe80::1%eth0"); }, true, ""},
      {"ipv4", [](CameraConfiguration& c) { return c.setIP(0, "10.1.2.3"); }, true, ""},
      {"logfile outside", [](CameraConfiguration& c) { return c.setLogfile(0, "/etc/passwd"); }, false,
       "Invalid logfile"},
      {"logfile dots", [](CameraConfiguration& c) { return c.setLogfile(0, "/var/log/../../etc/shadow"); }, false,
       "Invalid logfile"},
      {"logfile relative", [](CameraConfiguration& c) { return c.setLogfile(0, "var/log/x"); }, false,
       "Invalid logfile"},
      {"logfile", [](CameraConfiguration& c) { return c.setLogfile(0, "/var/log/camhub/front"); }, true, ""},
      {"logfile console", [](CameraConfiguration& c) { return c.setLogfile(0, ""); }, true, ""},
      {"unknown camera", [](CameraConfiguration& c) { return c.setSAFlip(9, true); }, false,
       "Camera number '9' not found in configuration!"},
  };
  for (const Case& k : cases) {
    CameraConfiguration config;
    // Read after the constructor, since in the first pass it is the constructor that creates the
    // file.
    const std::string before = ReadFile(path_);
    Capture capture(Severity::info);
    EXPECT_EQ(k.call(config), k.result) << k.name;
    if (*k.message) {
      EXPECT_TRUE(capture.Contains(Severity::error, k.message)) << k.name;
      // A refusal must leave the file as it was, and not merely return false.
      EXPECT_EQ(ReadFile(path_), before) << k.name;
    } else {
      EXPECT_EQ(capture.Count(Severity::error, ""), 0u) << k.name;
      // This is why an accepted row may not repeat the stored value: an unchanged value is not
      // written and the bytes would stay equal.
      EXPECT_NE(ReadFile(path_), before) << k.name;
    }
  }
  // Reads the outcome of all rows at once. Where several rows set one member the last accepted one
  // counts, so the IPv4 address has replaced the scoped IPv6 one.
  CameraConfiguration config;
  EXPECT_EQ(config.getUDPPort(0), 65535);
  EXPECT_EQ(config.getIP(0), "10.1.2.3");
  EXPECT_EQ(config.getLogfile(0), "");
  EXPECT_EQ(config.getLoglevel(0), "VERB");
  EXPECT_EQ(config.getSABrightness(0), 100);
}

TEST_F(CameraConfigurationTest, UnchangedValueWritesNothing) {
  CameraConfiguration config;
  // Taken after the constructor, which has just created the file; from here on a write would move
  // the time.
  const long long before = ModTime(path_);
  Capture capture(Severity::info);
  // The values in these four calls are the defaults. Setting what is already there counts as
  // success, so true does not tell a caller that a write took place.
  EXPECT_TRUE(config.setCameraType(0, "qtx_camera3"));
  EXPECT_TRUE(config.setSACamOn(1, false));
  EXPECT_TRUE(config.setIsPortrait(false));
  EXPECT_TRUE(config.setScreenResolution(800, 480));
  EXPECT_EQ(ModTime(path_), before);
  EXPECT_TRUE(capture.Contains(Severity::info, "Camera type did not change"));
  EXPECT_TRUE(capture.Contains(Severity::info, "SA camera On did not change"));
  EXPECT_TRUE(capture.Contains(Severity::info, "Is Portrait did not change."));
  EXPECT_TRUE(capture.Contains(Severity::info, "Screen width configuration did not change. 800"));
  EXPECT_TRUE(capture.Contains(Severity::info, "Screen height configuration did not change. 480"));
}

TEST_F(CameraConfigurationTest, ScreenResolutionKeepsTheGoodHalf) {
  CameraConfiguration config;
  Capture capture(Severity::info);
  // Width and height are judged separately: 0 is refused and logged, 600 is stored, and the call
  // still returns true. A caller that needs both has to read them back.
  EXPECT_TRUE(config.setScreenResolution(0, 600));
  EXPECT_TRUE(capture.Contains(Severity::error, "Width has to be > 0!"));
  CameraConfiguration again;
  EXPECT_EQ(again.getScreenWidth(), 800);
  EXPECT_EQ(again.getScreenHeight(), 600);
  // Set on the instance that read 800 x 480 changed to 800 x 600; the third instance then confirms
  // that the flag reached the file.
  EXPECT_TRUE(again.setIsPortrait(true));
  CameraConfiguration third;
  EXPECT_TRUE(third.getIsPortrait());
}

TEST_F(CameraConfigurationTest, UnknownMembersAndOddRecordsSurviveAWrite) {
  // cam0 and camB both hold camera number 5: the first in file order is the one.
  ASSERT_TRUE(WriteFile(path_, "{\"camera_configs\": {\"cam0\": {\"cam_num\": \"5\", \"cam_type\": \"qtx_camera2\", "
                               "\"ip_address\": \"10.0.0.5\", \"udp_port\": \"50000\", \"tcp_port\": \"50001\", "
                               "\"keep_alive_port\": \"50002\", \"loglevel\": \"INFO\", \"logfile\": \"\", "
                               "\"sa_brightness\": \"7\", \"sa_cam_on\": \"0\", \"sa_flip\": \"0\", \"sa_mirror\": \"0\", "
                               "\"colour\": \"blue\"}, \"camB\": {\"cam_num\": \"5\", \"cam_type\": \"qtx_camera3\", "
                               "\"ip_address\": \"10.0.0.6\", \"udp_port\": \"50010\", \"tcp_port\": \"50011\", "
                               "\"keep_alive_port\": \"50012\", \"loglevel\": \"INFO\", \"logfile\": \"\", "
                               "\"sa_brightness\": \"7\", \"sa_cam_on\": \"0\", \"sa_flip\": \"0\", \"sa_mirror\": \"0\"}}, "
                               "\"screen_width\": \"800\", \"screen_height\": \"480\", \"is_portrait\": \"false\", "
                               "\"vendor\": {\"x\": \"1\"}}"));
  CameraConfiguration config;
  // Duplicates are listed as often as they occur, so the numbers are not a set and a loop over
  // them may meet the same camera twice.
  EXPECT_EQ(config.getCameraNumbers(), (std::vector<int>{5, 5}));
  EXPECT_EQ(config.getIP(5), "10.0.0.5");
  // The setter picks the same record as the getter, the first match. The output below shows camB
  // untouched, and the unknown text and the nested object still in place.
  ASSERT_TRUE(config.setIP(5, "10.0.0.9"));
  EXPECT_EQ(Python("import json,sys\nd=json.load(open(sys.argv[1]))\nc=d[\"camera_configs\"]\n"
                   "print(c[\"cam0\"][\"ip_address\"], c[\"camB\"][\"ip_address\"], c[\"cam0\"][\"colour\"], d[\"vendor\"])\n"),
            "10.0.0.9 10.0.0.6 blue {'x': '1'}\n");
}

TEST_F(CameraConfigurationTest, BackupAndReload) {
  CameraConfiguration config;
  ASSERT_TRUE(config.setSABrightness(2, 9));
  const std::string changed = ReadFile(path_);
  // The changed file goes to the \"_old\" name and the instance returns to the defaults, as
  // brightness 50 instead of 9 shows.
  EXPECT_TRUE(config.backupConfigFile());
  EXPECT_EQ(ReadFile(path_ + "_old"), changed);
  EXPECT_EQ(config.getSABrightness(2), 50);
  std::filesystem::remove(path_);
  // The file is gone, but the tree in memory is complete, so one changed value is enough to bring
  // the whole file back.
  ASSERT_TRUE(config.setSABrightness(2, 9));  // written again from memory
  std::filesystem::remove(path_);
  // With the file missing, reload acts like a first start. It drops the 9 held in memory and
  // returns true with the four default cameras.
  EXPECT_TRUE(config.reloadConfig());
  EXPECT_EQ(config.getSABrightness(2), 50);
  EXPECT_EQ(config.getCameraNumbers().size(), 4u);
  // No temporary file is left beside the file.
  int files = 0;
  // Counts all entries of the folder, so a temporary file with any name would be noticed.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path_).parent_path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2);  // the file and its "_old"
}

// Needs no fixture, as the check looks at the text of the path. The prefix includes its slash,
// which keeps /var/logs out, a file name must follow, and a step up is refused even where the
// result would stay below /var/log.
TEST(CameraConfigurationLogfile, AllowedPaths) {
  EXPECT_TRUE(CameraConfiguration::isAllowedLogfile("/var/log/camhub/qtx_camera0"));
  EXPECT_TRUE(CameraConfiguration::isAllowedLogfile("/var/log/cam.csv"));
  EXPECT_FALSE(CameraConfiguration::isAllowedLogfile("/var/log/"));
  EXPECT_FALSE(CameraConfiguration::isAllowedLogfile("/var/logs/x"));
  EXPECT_FALSE(CameraConfiguration::isAllowedLogfile("/var/log/a/../b"));
  EXPECT_FALSE(CameraConfiguration::isAllowedLogfile("/var/log/camhub/"));
  EXPECT_FALSE(CameraConfiguration::isAllowedLogfile("/tmp/x"));
}

}  // namespace
