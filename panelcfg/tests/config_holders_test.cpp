// panelcfg's configuration files in a temporary root: defaults in their order, unusable files
// moved aside, the checks of every setter, unchanged values that write nothing, keys of other
// programs kept, and a write stopped before its rename that leaves the old document whole.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "panelcfg/config_holders.h"
#include "panelcfg/system_commands.h"
#include "vemtic_test/temp_root.h"

namespace {

namespace dci = DisplayConfigInterface;
using vemtic::log::Capture;
using vemtic::log::Severity;
using vemtic::test::ReadFile;
using vemtic::test::WriteFile;

constexpr const char* kSystem = "/etc/korvalde/system_configuration.json";
constexpr const char* kLegacy = "/etc/korvalde/legacy_vemtic_app.json";
constexpr const char* kTouch = "/etc/korvalde/touch_config.json";
constexpr const char* kUserData = "/etc/korvalde/user_data.json";
constexpr const char* kBacklight = "/sys/class/backlight/backlight/brightness";

class HolderTest : public ::testing::Test {
 protected:
  // The other file helpers go through here, so a test names the path of the device and works in
  // the temporary root.
  std::string Path(const std::string& system_path) const { return root_.Prepare(system_path); }
  std::string Read(const std::string& system_path) const { return ReadFile(Path(system_path)); }
  void Write(const std::string& system_path, const std::string& text) const { WriteFile(Path(system_path), text); }
  bool Exists(const std::string& system_path) const { return std::filesystem::exists(Path(system_path)); }
  // Modification time in nanoseconds.
  long long Mtime(const std::string& system_path) const {
    struct stat st {};
    ::stat(Path(system_path).c_str(), &st);
    // Nanoseconds matter because a test writes the same file several times within one second. The
    // LL factor keeps the product in 64 bits where time_t is narrower.
    return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  }
  // The keys of a document in the order they stand in the file.
  static std::vector<std::string> Keys(const std::string& text) {
    std::vector<std::string> keys;
    std::size_t at = 0;
    // A quote followed by a colon and a space closes a key, and the quote before it opens the key.
    // In "can1": "false" the match is at 5 and the opening quote at 0, so substr(1, 4) gives can1.
    // Section names are found the same way and come before the keys inside them.
    while ((at = text.find("\": ", at)) != std::string::npos) {
      const std::size_t start = text.rfind('"', at - 1);
      keys.push_back(text.substr(start + 1, at - start - 1));
      at += 3;
    }
    return keys;
  }
  std::vector<std::vector<std::string>> Calls() const { return commands_.Calls(); }

  // The order of these members counts: scoped_ takes commands_ and backlight_ is made by root_, so
  // each must be declared after the member it uses. Destruction runs the other way round, which
  // ends the scope of the runner before the recorder goes.
  vemtic::RecordingCommandRunner commands_;
  vemtic::ScopedCommandRunner scoped_{commands_};
  vemtic::test::TempRoot root_;
  std::string backlight_ = root_.Prepare(kBacklight);
};

using Argv = std::vector<std::string>;

// ----- SystemConfiguration -----

TEST_F(HolderTest, SystemDefaultsAreWrittenInOrderAndApplied) {
  // No file exists yet, so the constructor alone has to write the defaults and bring the system
  // into line with them. No setter is called in this test.
  SystemConfiguration system;
  const std::string text = Read(kSystem);
  EXPECT_EQ(Keys(text), (std::vector<std::string>{"UserConfig", "brightness", "volume", "inverse_mode", "night_shift",
                                                  "distro", "CanConfig", "can1", "can2", "BluetoothConfig",
                                                  "bluetooth"}));
  EXPECT_NE(text.find("\"brightness\": \"100\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"distro\": \"QTX\""), std::string::npos) << text;
  // The backlight takes 0 to 255, so the default of 100 percent arrives as 255. It is written to a
  // file and therefore does not show up among the recorded commands.
  EXPECT_EQ(ReadFile(backlight_), "255\n");
  // The mixer range ends at 189, so the default volume of 50 gives 189 * 50 / 100 = 94.5, cut to
  // 94. The list also fixes the order: volume, CAN 1, CAN 2, Bluetooth.
  EXPECT_EQ(Calls(), (std::vector<Argv>{{"amixer", "sset", "PCM", "94", "P"}, {"can1_off"}, {"can2_off"},
                                        {"bluetooth_off"}}));
}

TEST_F(HolderTest, Eth0ValuesComeFromItsOwnStanzaOnly) {
  Write("/etc/network/interfaces",
        "auto lo\niface lo inet loopback\n\n# iface eth0 in a comment opens nothing\n"
        "iface eth0:1 inet static\n    address 10.0.0.1\n\n"
        "iface eth0 inet static\n    address 192.168.2.10/24\n    hwaddress ether 00:11:22:33:44:55\n"
        "    netmask 255.255.255.0\n    gateway 192.168.2.1\n\niface eth1 inet static\n    address 10.1.1.1\n");
  SystemConfiguration system;
  EXPECT_EQ(system.getIPAddress(), "192.168.2.10");
  EXPECT_EQ(system.getSubnetMask(), "255.255.255.0");
  EXPECT_EQ(system.getGateway(), "192.168.2.1");
}

TEST_F(HolderTest, SystemFileValuesAreTakenAsTheyStand) {
  // The file mixes JSON numbers, JSON booleans and strings, and writes true both as "1" and as
  // "true". The reader has to take all of these forms, since a value it cannot convert makes the
  // whole file count as unusable.
  Write(kSystem, R"({"UserConfig": {"brightness": 50, "volume": "100", "inverse_mode": "1", "night_shift": false,
    "distro": "HORSK"}, "CanConfig": {"can1": "true", "can2": "0"}, "BluetoothConfig": {"bluetooth": "true"}})");
  SystemConfiguration system;
  EXPECT_EQ(system.getBrightness(), 50);
  EXPECT_EQ(system.getVolume(), 100);
  EXPECT_TRUE(system.getInverseMode());
  EXPECT_EQ(system.getDistro(), dci::HORSK);
  EXPECT_TRUE(system.getCan1());
  EXPECT_FALSE(system.getCan2());
  // 255 * 50 / 100 = 127.5, cut to 127.
  EXPECT_EQ(ReadFile(backlight_), "127\n");
  EXPECT_EQ(Calls(), (std::vector<Argv>{{"amixer", "sset", "PCM", "189", "P"}, {"can1_on"}, {"can2_off"},
                                        {"bluetooth_on"}}));
  EXPECT_FALSE(Exists(std::string(kSystem) + "_invalid"));
}

TEST_F(HolderTest, UnusableFilesAreMovedAsideAndReplacedByDefaults) {
  // A valid document, from which the broken variants below are made by one replacement each. That
  // way a case can only fail for the one thing that was changed.
  const std::string good_system =
      R"({"UserConfig": {"brightness": "40", "volume": "10", "inverse_mode": "false", "night_shift": "false",
      "distro": "ZOV"}, "CanConfig": {"can1": "false", "can2": "false"}, "BluetoothConfig": {"bluetooth": "false"}})";
  struct Case {
    const char* name;
    std::string text;
  };
  // 100000 open brackets would exhaust the stack of a parser that recurses without a limit. The
  // holder has to turn this file down like any other bad one and go on.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  std::string no_can2 = good_system;
  // The 15 characters are the whole pair "can2": "false". Renaming the key keeps the JSON well
  // formed, so only the missing can2 can cause the refusal.
  no_can2.replace(no_can2.find("\"can2\": \"false\""), 15, "\"can3\": \"false\"");
  std::string huge = good_system;
  // Twenty nines are more than an unsigned 64-bit integer can hold (about 1.8e19), so the
  // conversion has to fail and not wrap around.
  huge.replace(huge.find("\"40\""), 4, "\"99999999999999999999\"");
  std::string word = good_system;
  word.replace(word.find("\"10\""), 4, "\"ten\"");
  // The binary text carries its length of 3, because without it the leading NUL would end the
  // string at once and the case would be an empty file, which is treated differently.
  const std::vector<Case> cases = {
      {"bad JSON", "{\"UserConfig\": "},       {"top is an array", "[1, 2, 3]"}, {"top is a string", "\"text\""},
      {"missing can2", no_can2},              {"huge number", huge},            {"word for a number", word},
      {"deeply nested", deep},                {"binary", std::string("\0\xff{", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(kSystem, c.text);
    // The file moved aside by the previous case must be gone, or the check below could pass on a
    // leftover. A case that moves nothing then shows up as a difference.
    std::filesystem::remove(Path(std::string(kSystem) + "_invalid"));
    SystemConfiguration system;
    // The file is moved aside as it was, byte for byte, so its content can still be looked at
    // afterwards.
    EXPECT_EQ(Read(std::string(kSystem) + "_invalid"), c.text);
    EXPECT_EQ(system.getBrightness(), 100);
    EXPECT_EQ(system.getDistro(), dci::QTX);
    EXPECT_NE(Read(kSystem).find("\"volume\": \"50\""), std::string::npos);
  }
}

TEST_F(HolderTest, EmptySystemFileIsAMissingOneAndAnUnknownDistroKeepsItsValue) {
  Write(kSystem, "");
  {
    SystemConfiguration system;
    // An empty system file holds nothing worth keeping, so defaults replace it without a copy. The
    // legacy and user data files behave differently: there an empty file is moved aside.
    EXPECT_FALSE(Exists(std::string(kSystem) + "_invalid"));
    EXPECT_EQ(system.getVolume(), 50);
  }
  // Distro names are matched with their case, so "horsk" is not HORSK. Unlike a word in place of a
  // number, an unknown name does not condemn the file: brightness 40 is still taken and only the
  // distro stays at its default.
  Write(kSystem, R"({"UserConfig": {"brightness": "40", "volume": "10", "inverse_mode": "false",
    "night_shift": "false", "distro": "horsk"}, "CanConfig": {"can1": "false", "can2": "false"},
    "BluetoothConfig": {"bluetooth": "false"}})");
  SystemConfiguration system;
  EXPECT_EQ(system.getBrightness(), 40);
  EXPECT_EQ(system.getDistro(), dci::QTX);
}

TEST_F(HolderTest, SystemSettersCheckApplyAndWrite) {
  SystemConfiguration system;
  // Drops the commands run by the constructor, so that Calls() below lists those of the setters
  // alone.
  commands_.Clear();
  Capture log(Severity::info);
  struct Case {
    int value;
    bool accepted;
    int stored;
  };
  // The rows build on each other. The two refused values leave the default of 100 in place, 0 is
  // accepted but raised to 1, and 50 is stored as given. Another order would need other expected
  // values.
  for (const Case& c : {Case{101, false, 100}, Case{-1, false, 100}, Case{0, true, 1}, Case{50, true, 50}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(system.setBrightness(c.value), c.accepted);
    EXPECT_EQ(system.getBrightness(), c.stored);
    // The file is read after each step, so a setter that changed only its memory, or wrote a
    // refused value, would be caught here.
    EXPECT_NE(Read(kSystem).find("\"brightness\": \"" + std::to_string(c.stored) + "\""), std::string::npos);
  }
  EXPECT_TRUE(log.Contains(Severity::warning, "Brightness value has to be a minimum of 1. Value set to 1."));
  EXPECT_TRUE(log.Contains(Severity::error, "Brightness value out of range: 101"));
  EXPECT_EQ(ReadFile(backlight_), "127\n");
  EXPECT_TRUE(system.setVolume(100));
  EXPECT_FALSE(system.setVolume(101));
  EXPECT_TRUE(system.setVolume(0));
  EXPECT_TRUE(system.setCan2(true));
  EXPECT_TRUE(system.setBluetooth(true));
  EXPECT_TRUE(system.setInverseMode(true));
  EXPECT_TRUE(system.setNightShift(true));
  // Only two of the three volume calls reach the mixer, as 101 is refused before any command runs.
  // Inverse mode and night shift have no command and appear only in the file.
  EXPECT_EQ(Calls(), (std::vector<Argv>{{"amixer", "sset", "PCM", "189", "P"}, {"amixer", "sset", "PCM", "0", "P"},
                                        {"can2_on"}, {"bluetooth_on"}}));
  const std::string text = Read(kSystem);
  for (const char* pair : {"\"volume\": \"0\"", "\"can2\": \"true\"", "\"bluetooth\": \"true\"",
                           "\"inverse_mode\": \"true\"", "\"night_shift\": \"true\""}) {
    EXPECT_NE(text.find(pair), std::string::npos) << pair << "\n" << text;
  }
  EXPECT_TRUE(system.setDistro(static_cast<dci::Distro>(77)));
  EXPECT_NE(Read(kSystem).find("\"distro\": \"\""), std::string::npos);
}

TEST_F(HolderTest, AnUnchangedValueRunsNothingAndWritesNothing) {
  // The section Service is unknown to the holder. It stands for data of another program that
  // shares the file.
  Write(kSystem, R"({"UserConfig": {"brightness": "40", "volume": "10", "inverse_mode": "false",
    "night_shift": "false", "distro": "ZAK"}, "CanConfig": {"can1": "false", "can2": "false"},
    "BluetoothConfig": {"bluetooth": "false"}, "Service": {"note": "kept"}})");
  SystemConfiguration system;
  commands_.Clear();
  // Time and text are both compared: the time alone reveals a rewrite with identical content, and
  // the text reveals what changed if one took place. It is taken after the constructor, which may
  // touch the file itself.
  const long long before = Mtime(kSystem);
  const std::string text = Read(kSystem);
  EXPECT_TRUE(system.setBrightness(40));
  EXPECT_TRUE(system.setVolume(10));
  EXPECT_TRUE(system.setCan1(false));
  EXPECT_TRUE(system.setDistro(dci::ZAK));
  EXPECT_TRUE(system.setIPAddress(""));
  // Equal values have to be noticed before the command is run, not just before the write.
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Mtime(kSystem), before);
  EXPECT_EQ(Read(kSystem), text);
  // A changed value rewrites the whole document, the key of another program included.
  EXPECT_TRUE(system.setNightShift(true));
  EXPECT_NE(Read(kSystem).find("\"note\": \"kept\""), std::string::npos);
}

TEST_F(HolderTest, AFailedCommandStoresNothing) {
  SystemConfiguration system;
  const std::string text = Read(kSystem);
  struct Case {
    const char* program;
    vemtic::CommandResult result;
  };
  // Three ways for a command to fail: it ends with 1, it is killed, or it never starts. Signal 9
  // is reported as 128 + 9 = 137, as a shell does, and also in its own field. The last result
  // stays as constructed.
  vemtic::CommandResult exit1;
  exit1.started = true;
  exit1.exit_code = 1;
  vemtic::CommandResult killed;
  killed.started = true;
  killed.exit_code = 128 + 9;
  killed.signal = 9;
  vemtic::CommandResult not_started;
  for (const Case& c : {Case{"can1_on", exit1}, Case{"can1_on", killed}, Case{"can1_on", not_started}}) {
    commands_.OnProgram(c.program, c.result);
    // The command runs before anything is stored, so on failure both the held value and the file
    // keep their old state. Each round can therefore ask for the same change again.
    EXPECT_FALSE(system.setCan1(true));
    EXPECT_FALSE(system.getCan1());
    EXPECT_EQ(Read(kSystem), text);
  }
  // The volume follows the same rule with another program: the mixer refuses 20 and the default of
  // 50 stays.
  commands_.OnProgram("amixer", exit1);
  EXPECT_FALSE(system.setVolume(20));
  EXPECT_EQ(system.getVolume(), 50);
  // A backlight that cannot be written fails the brightness.
  std::filesystem::remove(backlight_);
  // A folder in place of the file cannot be opened for writing even by root, whereas taking away
  // the write permission would not stop a test run as root.
  std::filesystem::create_directory(backlight_);
  EXPECT_FALSE(system.setBrightness(30));
  EXPECT_EQ(system.getBrightness(), 100);
  EXPECT_EQ(Read(kSystem), text);
}

TEST_F(HolderTest, NetworkSettersEditEth0BetweenDownAndUp) {
  // eth0 stands between lines that must survive untouched: its own hwaddress, which comes before
  // the address, and the stanzas of eth0:1 and eth1 with addresses of their own.
  const std::string interfaces =
      "auto eth0\niface eth0 inet static\n    hwaddress ether 00:11:22:33:44:55\n    address 192.168.2.10/24\n"
      "    netmask 255.255.255.0\n    gateway 192.168.2.1\n\niface eth0:1 inet static\n    address 10.0.0.1\n\n"
      "iface eth1 inet static\n    address 10.1.1.1\n";
  Write("/etc/network/interfaces", interfaces);
  SystemConfiguration system;
  commands_.Clear();
  Capture log(Severity::info);
  EXPECT_EQ(system.getIPAddress(), "192.168.2.10");
  // Among the refused forms are a part above 255, IPv6, a trailing space, a leading zero, too few
  // and too many parts, and text after the address. The text would end up in the interfaces file,
  // so nothing but a plain dotted address may pass.
  for (const char* bad : {"192.168.2.300", "fe80::1", "192.168.2.10 ", "192.168.02.1", "1.2.3", "1.2.3.4.5",
                          "1.2.3.4;reboot", "'", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(system.setIPAddress(bad));
    EXPECT_FALSE(system.setSubnetMask(bad));
    EXPECT_FALSE(system.setGateway(bad));
  }
  EXPECT_TRUE(log.Contains(Severity::error, "Invalid IP Address: "));
  EXPECT_TRUE(log.Contains(Severity::error, "[192.168.2.300]"));
  // The check comes before ifdown. A bad address thus neither interrupts the network nor touches
  // the file.
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Read("/etc/network/interfaces"), interfaces);

  EXPECT_TRUE(system.setIPAddress("192.168.2.134"));
  EXPECT_TRUE(system.setGateway("192.168.2.254"));
  // Each setter brings the interface down and up again by itself, so two changes give two pairs.
  EXPECT_EQ(Calls(), (std::vector<Argv>{{"ifdown", "eth0"}, {"ifup", "eth0"}, {"ifdown", "eth0"}, {"ifup", "eth0"}}));
  std::string expected = interfaces;
  expected.replace(expected.find("192.168.2.10/24"), 12, "192.168.2.134");
  expected.replace(expected.find("gateway 192.168.2.1"), 19, "gateway 192.168.2.254");
  // The whole file is compared, which also covers the indentation, the other stanzas and the order
  // of the lines.
  EXPECT_EQ(Read("/etc/network/interfaces"), expected);
  // The held address carries no prefix length, although the file still has /24 behind it.
  EXPECT_EQ(system.getIPAddress(), "192.168.2.134");

  // ifup failing: false, the old address stays in memory, the edit has been made.
  vemtic::CommandResult exit1;
  exit1.started = true;
  exit1.exit_code = 1;
  commands_.OnProgram("ifup", exit1);
  EXPECT_FALSE(system.setSubnetMask("255.255.0.0"));
  EXPECT_EQ(system.getSubnetMask(), "255.255.255.0");
  EXPECT_NE(Read("/etc/network/interfaces").find("netmask 255.255.0.0"), std::string::npos);
}

TEST_F(HolderTest, WithoutAnEth0StanzaTheEditFailsButTheInterfaceComesUp) {
  Write("/etc/network/interfaces", "iface eth1 inet static\n    address 10.1.1.1\n");
  SystemConfiguration system;
  commands_.Clear();
  EXPECT_EQ(system.getIPAddress(), "");
  EXPECT_FALSE(system.setIPAddress("192.168.2.20"));
  // ifup has to run even though the edit failed. Stopping at the failure would leave the interface
  // down and a panel reached over the network cut off.
  EXPECT_EQ(Calls(), (std::vector<Argv>{{"ifdown", "eth0"}, {"ifup", "eth0"}}));
  EXPECT_EQ(system.getIPAddress(), "");
  EXPECT_EQ(Read("/etc/network/interfaces"), "iface eth1 inet static\n    address 10.1.1.1\n");
}

TEST_F(HolderTest, AHugeInterfacesLineIsReadWithoutTrouble) {
  // The address is one run of 200000 digits without a dot. It is no address and must not be held,
  // and reading it must not end the program.
  Write("/etc/network/interfaces", "iface eth0 inet static\n address " + std::string(200000, '1') + "\n");
  SystemConfiguration system;
  EXPECT_EQ(system.getIPAddress(), "");
}

// ----- a write stopped before its rename -----

TEST_F(HolderTest, AWriteStoppedBeforeItsRenameLeavesTheOldDocument) {
  { SystemConfiguration system; }
  // The holder above has written the defaults and is gone again. This text is what must still be
  // there after the broken write.
  const std::string before = Read(kSystem);
  // The write is cut off by ending a whole process, which needs a child. It works on the same
  // temporary root, so the parent can look at the files it leaves behind.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The hook ends the child at the moment just before the rename. _exit runs no destructors, so
    // the child does not tear down the fixture that the parent still uses.
    panelcfg::SetBeforeReplaceHook([] { ::_exit(7); });
    SystemConfiguration system;
    system.setInverseMode(true);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 7 proves that the hook was reached. Had the setter returned without getting that far, the
  // child would have ended with 0 and the unchanged file would prove nothing.
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(Read(kSystem), before);
  SystemConfiguration system;
  // A fresh holder reads the old document as a valid one, so the interrupted write leaves nothing
  // that disturbs the next start.
  EXPECT_FALSE(system.getInverseMode());
  EXPECT_FALSE(Exists(std::string(kSystem) + "_invalid"));
}

TEST_F(HolderTest, AFailedWriteChangesNothing) {
  // The holders are built while their documents are still good. They have everything in memory,
  // and only the later writes can fail.
  SystemConfiguration system;
  LegacyAppConfiguration legacy;
  TouchConfiguration touch;
  UserData user_data;
  commands_.Clear();
  const std::string system_before = Read(kSystem);
  // A directory where the documents stood: the rename over them fails.
  for (const char* path : {kSystem, kLegacy, kTouch, kUserData}) {
    // remove() also deletes an empty folder, which is why the same call can clear the way again
    // further down.
    std::filesystem::remove(Path(path));
    std::filesystem::create_directory(Path(path));
  }
  EXPECT_FALSE(system.setCan1(true));
  EXPECT_FALSE(system.getCan1());
  // The line was switched for the moment of the attempt and switched back.
  EXPECT_EQ(Calls(), (std::vector<Argv>{{"can1_on"}, {"can1_off"}}));
  EXPECT_FALSE(system.setBrightness(40));
  EXPECT_EQ(system.getBrightness(), 100);
  // The new brightness had already gone to the backlight when the write failed, so the setter has
  // to put back 255 for the held 100.
  EXPECT_EQ(ReadFile(backlight_), "255\n");
  EXPECT_FALSE(system.setDistro(dci::ZAK));
  EXPECT_EQ(system.getDistro(), dci::QTX);
  EXPECT_FALSE(legacy.setMasterPort(6000));
  EXPECT_EQ(legacy.getMasterPort(), 5012);
  EXPECT_FALSE(legacy.setMasterIP("192.168.2.60"));
  EXPECT_EQ(legacy.getMasterIP(), "192.168.2.50");
  // This setter covers two keys, standalone and data_path. Both must go back, or the mode derived
  // from them would no longer match the one held.
  EXPECT_FALSE(legacy.setStandaloneMode(dci::CAMERA_ZUM));
  EXPECT_EQ(legacy.getStandaloneMode(), dci::OFF);
  EXPECT_EQ(legacy.getPostscriptPath(), "/opt/postscript");
  EXPECT_FALSE(touch.setTouchWidth(1024));
  EXPECT_EQ(touch.getTouchWidth(), 800);
  // The value comes first and the index second: this tries to store 7 at index 1.
  EXPECT_FALSE(user_data.setUserData(7, 1));
  EXPECT_EQ(user_data.getUserData(1), 0);

  // Nothing of the refused changes waits in the documents for the next write.
  for (const char* path : {kSystem, kLegacy, kTouch, kUserData}) std::filesystem::remove(Path(path));
  // The first write that works puts out the whole document from memory. Any change left over from
  // the refused setters, such as can1 or brightness 40, would now reach the file and break the
  // comparison with the old text, in which only the volume differs.
  ASSERT_TRUE(system.setVolume(20));
  std::string expected = system_before;
  expected.replace(expected.find("\"volume\": \"50\""), 14, "\"volume\": \"20\"");
  EXPECT_EQ(Read(kSystem), expected);
  ASSERT_TRUE(legacy.setScreenWidth(1024));
  const std::string legacy_text = Read(kLegacy);
  EXPECT_NE(legacy_text.find("\"port\": \"5012\""), std::string::npos) << legacy_text;
  EXPECT_NE(legacy_text.find("\"ip\": \"192.168.2.50\""), std::string::npos) << legacy_text;
  EXPECT_NE(legacy_text.find("\"standalone\": \"false\""), std::string::npos) << legacy_text;
  // The writer escapes slashes, so the path stands in the file as \/opt\/postscript.
  EXPECT_NE(legacy_text.find(R"("data_path": "\/opt\/postscript")"), std::string::npos) << legacy_text;
  ASSERT_TRUE(user_data.setUserData(3, 0));
  // Index 1 still holds 0, so the 7 refused above was not written along with the new value at
  // index 0.
  EXPECT_NE(Read(kUserData).find("\"user_data_1\": \"0\""), std::string::npos);
}

TEST_F(HolderTest, StoredBrightnessAndVolumeOutOfRangeAreNeverApplied) {
  struct Case {
    const char* brightness;
    const char* volume;
    int held_brightness, held_volume;
    const char* backlight;
    const char* mixer;
  };
  // Values outside the range are replaced by the defaults, 100 and 50, and so reach the devices as
  // 255 and 94. Brightness 0 is the exception and is raised to 1, which gives 255 * 1 / 100 =
  // 2.55, cut to 2. Volume 0 is allowed. The first row holds the limits of int, which still
  // convert and so have to be caught by the range check.
  for (const Case& c : {Case{"2147483647", "-2147483648", 100, 50, "255\n", "94"},
                        Case{"-50", "101", 100, 50, "255\n", "94"}, Case{"0", "0", 1, 0, "2\n", "0"},
                        Case{"100", "100", 100, 100, "255\n", "189"}, Case{"101", "-1", 100, 50, "255\n", "94"}}) {
    SCOPED_TRACE(std::string(c.brightness) + " " + c.volume);
    commands_.Clear();
    Write(kSystem, std::string(R"({"UserConfig": {"brightness": ")") + c.brightness + R"(", "volume": ")" + c.volume +
                       R"(", "inverse_mode": "false", "night_shift": "false", "distro": "ZOV"}, "CanConfig": )"
                       R"({"can1": "false", "can2": "false"}, "BluetoothConfig": {"bluetooth": "true"}})");
    Capture log(Severity::info);
    SystemConfiguration system;
    EXPECT_EQ(system.getBrightness(), c.held_brightness);
    EXPECT_EQ(system.getVolume(), c.held_volume);
    EXPECT_EQ(ReadFile(backlight_), c.backlight);
    // The volume is set before the CAN lines and Bluetooth, so its command is the first in the
    // list.
    EXPECT_EQ(Calls().front(), (Argv{"amixer", "sset", "PCM", c.mixer, "P"}));
    // The other values of the file stand.
    EXPECT_EQ(system.getDistro(), dci::ZOV);
    EXPECT_TRUE(system.getBluetooth());
    EXPECT_FALSE(Exists(std::string(kSystem) + "_invalid"));
    // The error is expected only for brightness values that were refused. 100 is in range and 0 is
    // raised to 1, so both are left out.
    if (c.held_brightness != 1 && std::string(c.brightness) != "100") {
      EXPECT_TRUE(log.Contains(Severity::error, std::string("Brightness value out of range: ") + c.brightness));
    }
    // The next write leaves a file that reads back to the values held.
    ASSERT_TRUE(system.setInverseMode(true));
    SystemConfiguration again;
    EXPECT_EQ(again.getBrightness(), c.held_brightness);
    EXPECT_EQ(again.getVolume(), c.held_volume);
  }
}

// The conversions hold their limits by themselves, whatever the caller has checked. Multiplying
// INT_MAX by 255 in int would overflow, so a change of the formula must keep the limit in front of
// it or use a wider type.
TEST(SystemCommands, RawDeviceValuesStayInTheDeviceRange) {
  EXPECT_EQ(panelcfg::BacklightValue(50), 127);
  EXPECT_EQ(panelcfg::BacklightValue(INT_MAX), 255);
  EXPECT_EQ(panelcfg::BacklightValue(INT_MIN), 0);
  EXPECT_EQ(panelcfg::MixerValue(100), 189);
  EXPECT_EQ(panelcfg::MixerValue(INT_MAX), 189);
  EXPECT_EQ(panelcfg::MixerValue(-50), 0);
}

// ----- LegacyAppConfiguration -----

TEST_F(HolderTest, LegacyDefaultsHoldSeventeenKeysInOrder) {
  // Unlike the system file, this one is flat: no section names, and the keys sorted by name.
  LegacyAppConfiguration legacy;
  const std::string text = Read(kLegacy);
  EXPECT_EQ(Keys(text),
            (std::vector<std::string>{"camera_compatibility_mode", "connection_timeout", "data_file", "data_path",
                                      "display_role", "fullscreen", "graphic_level", "height", "ip", "log_filename",
                                      "log_level", "log_path", "orientation", "port", "reconnect_timeout",
                                      "standalone", "width"}));
  for (const char* pair : {"\"port\": \"5012\"", "\"fullscreen\": \"true\"", "\"data_file\": \"\""}) {
    EXPECT_NE(text.find(pair), std::string::npos) << pair;
  }
  EXPECT_EQ(legacy.getGraphicsEngine(), dci::CAIRO);
  EXPECT_EQ(legacy.getDisplayrole(), dci::DEFAULT);
  EXPECT_EQ(legacy.getMasterPort(), 5012);
  EXPECT_EQ(legacy.getPostscriptPath(), "/opt/postscript");
}

// Builds a legacy document with ten keys, fewer than the defaults have, and still a valid one.
// Height is a number while the others are strings, and log_level has a value that tests can look
// for after a write. The arguments go in without escaping, so they must not contain quotes or
// backslashes.
std::string LegacyFile(const std::string& role, const std::string& engine, const std::string& standalone,
                       const std::string& path) {
  return "{\"ip\": \"192.168.2.51\", \"port\": \"5013\", \"data_path\": \"" + path +
         "\", \"width\": \"1280\", \"height\": 800, \"display_role\": \"" + role + "\", \"graphic_level\": \"" +
         engine + "\", \"orientation\": \"portrait90\", \"standalone\": \"" + standalone +
         "\", \"log_level\": \"VERBOSE\"}";
}

TEST_F(HolderTest, LegacyReadsNamesAndDerivesTheStandaloneMode) {
  struct Case {
    std::string role, engine, standalone, path;
    dci::DisplayRole want_role;
    dci::GraphicsEngine want_engine;
    dci::StandaloneMode want_mode;
  };
  // Roles are matched without regard to case, and an unknown one becomes DEFAULT. Engines have
  // several accepted names, but "korvaldefb" is none of them and falls back to CAIRO. The mode
  // needs both keys: with standalone true, vemprj_cm gives CAMERA_ZUM, vemprj_general
  // CAMERA_STANDALONE and /opt/postscript LOCAL, while another path gives OFF. With standalone
  // false the path does not matter.
  const std::vector<Case> cases = {
      {"operator", "KorvaldeFb", "true", "/opt/standalone/vemprj_cm", dci::OPERATOR, dci::KORVALDE, dci::CAMERA_ZUM},
      {"OFFICE", "korvaldefb", "false", "/opt/standalone/vemprj_cm", dci::OFFICE, dci::CAIRO, dci::OFF},
      {"nobody", "CairoFbClipped", "true", "/opt/elsewhere", dci::DEFAULT, dci::CAIRO_CLIPPED, dci::OFF},
      {"Morval", "korvalde", "1", "/opt/standalone/vemprj_general", dci::MORVAL, dci::KORVALDE,
       dci::CAMERA_STANDALONE},
      {"TELESERVICE", "cairo_clipped", "true", "/opt/postscript", dci::TELESERVICE, dci::CAIRO_CLIPPED, dci::LOCAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    Write(kLegacy, LegacyFile(c.role, c.engine, c.standalone, c.path));
    LegacyAppConfiguration legacy;
    EXPECT_EQ(legacy.getDisplayrole(), c.want_role);
    EXPECT_EQ(legacy.getGraphicsEngine(), c.want_engine);
    EXPECT_EQ(legacy.getStandaloneMode(), c.want_mode);
    // The file says "portrait90", so orientations are also matched without regard to case.
    EXPECT_EQ(legacy.getScreenOrientation(), dci::PORTRAIT90);
    EXPECT_EQ(legacy.getMasterIP(), "192.168.2.51");
    EXPECT_EQ(legacy.getMasterPort(), 5013);
    EXPECT_EQ(legacy.getScreenHeight(), 800);
    EXPECT_FALSE(Exists(std::string(kLegacy) + "_invalid"));
  }
}

TEST_F(HolderTest, LegacyAndTouchAndUserDataMoveUnusableFilesAside) {
  struct Case {
    const char* path;
    std::string text;
  };
  // Some rows are close to valid: the touch file without its port, "8e2", which a floating point
  // reader would take as 800, and a count of 3 with entries for 0 and 1 only. 99999999999 is
  // beyond a 32-bit int. One bad entry is enough to give up the whole file.
  const std::vector<Case> cases = {
      {kLegacy, ""},
      {kLegacy, "{\"ip\": \"x\"}"},
      {kLegacy, "[]"},
      {kTouch, "{\"Touchfeed\": {\"width\": \"800\", \"height\": \"480\"}}"},
      {kTouch, "{\"Touchfeed\": {\"width\": \"8e2\", \"height\": \"480\", \"grpcPort\": \"62200\"}}"},
      {kUserData, ""},
      {kUserData, "{\"max_user_data\": \"3\", \"user_data_0\": \"1\", \"user_data_1\": \"2\"}"},
      {kUserData, "{\"max_user_data\": \"-1\"}"},
      {kUserData, "{\"max_user_data\": \"1\", \"user_data_0\": \"99999999999\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + ": " + c.text);
    Write(c.path, c.text);
    std::filesystem::remove(Path(std::string(c.path) + "_invalid"));
    // All three holders are built in every round, though only one file is bad. The other two show
    // that they are not affected and hold their defaults.
    LegacyAppConfiguration legacy;
    TouchConfiguration touch;
    UserData user_data;
    EXPECT_EQ(Read(std::string(c.path) + "_invalid"), c.text);
    EXPECT_EQ(legacy.getMasterPort(), 5012);
    EXPECT_EQ(touch.getTouchGRPCPort(), 62200);
    EXPECT_EQ(user_data.getMaxUserData(), 4u);
    // Takes away the defaults just written, so the next round starts without this file unless it
    // writes one itself.
    std::filesystem::remove(Path(c.path));
  }
}

TEST_F(HolderTest, LegacySettersCheckAndKeepOtherKeys) {
  Write(kLegacy, LegacyFile("OPERATOR", "CairoFb", "false", "/opt/postscript"));
  LegacyAppConfiguration legacy;
  Capture log(Severity::info);
  // The lowest accepted value is 1 for the width, as the later call shows; 0 and negative sizes
  // are refused, and so is port 0.
  EXPECT_FALSE(legacy.setMasterPort(0));
  EXPECT_FALSE(legacy.setScreenWidth(0));
  EXPECT_FALSE(legacy.setScreenHeight(-5));
  EXPECT_FALSE(legacy.setMasterIP("192.168.2.256"));
  EXPECT_TRUE(log.Contains(Severity::error, "Invalid IP Address: "));
  EXPECT_TRUE(log.Contains(Severity::error, "[192.168.2.256]"));
  // The comparison is with the text as the helper built it. Any write would have laid the document
  // out anew, so equal text means that none of the refused setters wrote.
  EXPECT_EQ(Read(kLegacy), LegacyFile("OPERATOR", "CairoFb", "false", "/opt/postscript"));

  // The master address may be IPv6, whereas the setters for eth0 accept IPv4 only.
  EXPECT_TRUE(legacy.setMasterIP("::1"));
  EXPECT_TRUE(legacy.setScreenWidth(1));
  EXPECT_TRUE(legacy.setGraphicsEngine(dci::CAIRO_CLIPPED));
  EXPECT_TRUE(legacy.setDisplayrole(dci::OFFICE2));
  EXPECT_TRUE(legacy.setScreenOrientation(dci::LANDSCAPE));
  EXPECT_TRUE(legacy.setStandaloneMode(dci::CAMERA_STANDALONE));
  const std::string text = Read(kLegacy);
  // One call of setStandaloneMode() accounts for both "standalone" and "data_path". The slashes
  // appear escaped, and log_level, which no setter here touched, has kept its value.
  for (const char* pair : {"\"ip\": \"::1\"", "\"width\": \"1\"", "\"graphic_level\": \"CairoFbClipped\"",
                           "\"display_role\": \"OFFICE2\"", "\"orientation\": \"LANDSCAPE\"", "\"standalone\": \"true\"",
                           "\"data_path\": \"\\/opt\\/standalone\\/vemprj_general\"", "\"log_level\": \"VERBOSE\""}) {
    EXPECT_NE(text.find(pair), std::string::npos) << pair << "\n" << text;
  }
  // A second holder reads the file back, which proves that the names written for engine, role and
  // mode are among those the reader understands.
  LegacyAppConfiguration again;
  EXPECT_EQ(again.getGraphicsEngine(), dci::CAIRO_CLIPPED);
  EXPECT_EQ(again.getStandaloneMode(), dci::CAMERA_STANDALONE);
  EXPECT_EQ(again.getDisplayrole(), dci::OFFICE2);

  const long long before = Mtime(kLegacy);
  // The mode has no key of its own, so telling that it is unchanged means comparing what was
  // derived from the flag and the path.
  EXPECT_TRUE(legacy.setScreenWidth(1));
  EXPECT_TRUE(legacy.setStandaloneMode(dci::CAMERA_STANDALONE));
  EXPECT_TRUE(legacy.setMasterIP("::1"));
  EXPECT_EQ(Mtime(kLegacy), before);
}

// ----- TouchConfiguration -----

TEST_F(HolderTest, TouchDefaultsRangesAndKeptKeys) {
  TouchConfiguration touch;
  const std::string text = Read(kTouch);
  EXPECT_EQ(Keys(text), (std::vector<std::string>{"Touchfeed", "loglevel", "logfile", "width", "height", "grpcPort"}));
  EXPECT_NE(text.find("\"grpcPort\": \"62200\""), std::string::npos);
  struct Case {
    int port;
    bool accepted;
  };
  // Accepted are 49152 to 65535, the range of dynamic ports. The rows test both ends and their
  // outer neighbours, and the file must contain a port exactly when it was accepted.
  for (const Case& c : {Case{49151, false}, Case{65536, false}, Case{49152, true}, Case{65535, true}}) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(touch.setTouchGRPCPort(c.port), c.accepted);
    EXPECT_EQ(Read(kTouch).find("\"grpcPort\": \"" + std::to_string(c.port) + "\"") != std::string::npos,
              c.accepted);
  }
  EXPECT_FALSE(touch.setTouchWidth(0));
  std::string edited = Read(kTouch);
  edited.replace(edited.find("\"ERROR\""), 7, "\"DEBUG\"");
  // The edit is made behind the back of the first holder. Only a holder built afterwards has read
  // it, and its next write must carry DEBUG along.
  Write(kTouch, edited);
  TouchConfiguration again;
  const long long before = Mtime(kTouch);
  // 800 is already held, so this writes nothing; the change to 1 that follows is the one that
  // rewrites the file.
  EXPECT_TRUE(again.setTouchWidth(800));
  EXPECT_EQ(Mtime(kTouch), before);
  EXPECT_TRUE(again.setTouchWidth(1));
  EXPECT_NE(Read(kTouch).find("\"loglevel\": \"DEBUG\""), std::string::npos);
  EXPECT_NE(Read(kTouch).find("\"width\": \"1\""), std::string::npos);
}

// ----- UserData -----

TEST_F(HolderTest, UserDataCountsIndicesAndKeptKeys) {
  {
    UserData user_data;
    EXPECT_EQ(Keys(Read(kUserData)), (std::vector<std::string>{"max_user_data", "user_data_0", "user_data_1",
                                                               "user_data_2", "user_data_3"}));
    EXPECT_EQ(user_data.getUserData(3), 0);
  }
  // Numbers and strings are mixed again. The count of 2 covers indices 0 and 1, so user_data_5
  // lies outside it: it is not offered as a value but must survive every write.
  Write(kUserData, "{\"max_user_data\": 2, \"user_data_0\": \"7\", \"user_data_1\": -3, \"user_data_5\": \"9\"}");
  UserData user_data;
  Capture log(Severity::info);
  EXPECT_EQ(user_data.getMaxUserData(), 2u);
  EXPECT_EQ(user_data.getUserData(1), -3);
  // Index 2 is the first one past the end. Reading there gives 0, which a caller cannot tell from
  // a stored 0, while writing there is refused and logged.
  EXPECT_EQ(user_data.getUserData(2), 0);
  EXPECT_FALSE(user_data.setUserData(5, 2));
  EXPECT_TRUE(log.Contains(Severity::error, "User data index out of range: 2"));
  const long long before = Mtime(kUserData);
  // Index 0 already holds 7, so the call succeeds without touching the file.
  EXPECT_TRUE(user_data.setUserData(7, 0));
  EXPECT_EQ(Mtime(kUserData), before);
  EXPECT_TRUE(user_data.setUserData(-42, 0));
  const std::string text = Read(kUserData);
  EXPECT_NE(text.find("\"user_data_0\": \"-42\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"user_data_5\": \"9\""), std::string::npos) << text;

  // A count of 0 is a valid document without any entries. It must not be taken for a missing count
  // and replaced by the default of 4.
  Write(kUserData, "{\"max_user_data\": \"0\"}");
  UserData empty;
  EXPECT_EQ(empty.getMaxUserData(), 0u);
}

// ----- files that are there but cannot be read -----

// Each holder keeps such a file as it is: a setter that would change one of its values is
// refused (the document is not in memory, so a write would leave only the changed key), the
// system side of a refused value is left alone, and the log names the file and why. A factory
// reset moves the file to "_old" and writes the defaults; the holder then writes as usual.
TEST_F(HolderTest, AFileThatCannotBeReadIsNeverWrittenOver) {
  // One way to make a path unreadable, together with the reason the log has to give for it.
  struct Kind {
    const char* name;
    bool (*make)(const std::string& path);
    const char* reason;
  };
  const Kind kinds[] = {
      {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, "no regular file"},
      {"folder", [](const std::string& p) { return std::filesystem::create_directory(p); }, "Is a directory"},
  };
  // What one holder is expected to log, and the steps to try on it. run is a plain function
  // pointer, so the lambdas below can capture nothing and build their holder themselves.
  struct Holder {
    const char* file;
    const char* not_opened;
    const char* refusal;
    // Builds the holder, tries one change of its file, then the factory reset where the holder has
    // one, and a change after it; the results in that order.
    std::vector<bool> (*run)();
  };
  const Holder holders[] = {
      {kSystem, "System config file could not be opened!", "Cannot write file, system config tree is empty!",
       [] {
         SystemConfiguration h;
         // The setters are joined with &&, so the first change that is accepted makes the result
         // false and the remaining ones are not tried.
         const bool refused = !h.setCan1(true) && !h.setInverseMode(true);
         const bool reset = h.backupConfigFile();
         return std::vector<bool>{refused, reset, h.setCan1(true)};
       }},
      {kLegacy, "LegacyApp config file could not be opened!", "Cannot write file, legacy app config tree is empty!",
       [] {
         LegacyAppConfiguration h;
         const bool refused = !h.setScreenWidth(1280) && !h.setMasterIP("192.168.2.60") &&
                              !h.setStandaloneMode(dci::LOCAL);
         const bool reset = h.backupConfigFile();
         return std::vector<bool>{refused, reset, h.setScreenWidth(1280)};
       }},
      {kTouch, "Touch config file could not be opened!", "Cannot write file, touch config tree is empty!",
       [] {
         TouchConfiguration h;
         const bool refused = !h.setTouchHeight(800);
         const bool reset = h.backupConfigFile();
         return std::vector<bool>{refused, reset, h.setTouchHeight(800)};
       }},
      {kUserData, "User data file could not be opened!", "Cannot write file, user data tree is empty!",
       [] {
         UserData h;
         // Only one result comes back here, as no factory reset is run for this holder. The loop
         // below uses the number of results to tell this case apart.
         return std::vector<bool>{!h.setUserData(5, 0) && h.getUserData(0) == 0};
       }},
  };
  for (const Kind& kind : kinds) {
    for (const Holder& holder : holders) {
      SCOPED_TRACE(std::string(kind.name) + " as " + holder.file);
      // Clears the files of the round before, including those ending in _old. Path() has to put
      // the folder back, since neither mkfifo nor create_directory makes missing parents.
      std::filesystem::remove_all(Path("/etc/korvalde"));
      ASSERT_TRUE(kind.make(Path(holder.file)));
      commands_.Clear();
      Capture log;
      const std::vector<bool> results = holder.run();
      EXPECT_TRUE(results[0]) << "a change was taken";
      const std::string where = std::string(" (") + Path(holder.file) + ": " + kind.reason + ")";
      EXPECT_TRUE(log.Contains(Severity::error, holder.not_opened + where)) << where;
      EXPECT_TRUE(log.Contains(Severity::error, holder.refusal));
      EXPECT_TRUE(log.Contains(Severity::error, Path(holder.file) + " is not written: it could not be read at start (" +
                                                   kind.reason + ") and is kept as it is"));
      // CAN line 1 is switched on only by the change after the reset.
      int can1_on = 0;
      for (const std::vector<std::string>& call : Calls()) can1_on += call[0] == "can1_on";
      // This compares pointers, which works because the table holds kSystem itself. The other
      // holders have no CAN line and must not switch one.
      EXPECT_EQ(can1_on, holder.file == kSystem ? 1 : 0);
      if (results.size() == 1) {
        struct stat st {};
        // lstat looks at the entry without opening it; reading a FIFO here would block the test.
        // The kind must be the one created, so the holder has neither replaced nor moved it.
        ASSERT_EQ(::lstat(Path(holder.file).c_str(), &st), 0);
        EXPECT_EQ(S_ISFIFO(st.st_mode), kind.name == std::string("FIFO"));
        EXPECT_FALSE(Exists(std::string(holder.file) + "_invalid"));
        continue;
      }
      // The factory reset: the kept file lies beside the defaults as "_old".
      EXPECT_TRUE(results[1]);
      EXPECT_TRUE(results[2]);
      struct stat st {};
      // The reset moves the entry itself, whatever its kind, so a FIFO is still a FIFO under its
      // new name.
      ASSERT_EQ(::lstat(Path(std::string(holder.file) + "_old").c_str(), &st), 0);
      EXPECT_EQ(S_ISFIFO(st.st_mode), kind.name == std::string("FIFO"));
      // rfind with position 0 only matches at the start, so this asks whether the new file begins
      // like a written document.
      EXPECT_EQ(Read(holder.file).rfind("{\n", 0), 0u);
    }
  }
}

// ----- factory reset of the files -----

TEST_F(HolderTest, BackupMovesTheFileToOldAndWritesDefaults) {
  SystemConfiguration system;
  LegacyAppConfiguration legacy;
  TouchConfiguration touch;
  // One value per holder is moved away from its default first. Otherwise the saved file and the
  // new defaults would be alike, and a reset that did nothing could pass.
  ASSERT_TRUE(system.setVolume(20));
  ASSERT_TRUE(legacy.setMasterPort(6000));
  ASSERT_TRUE(touch.setTouchWidth(1024));
  // Taken before the reset, because afterwards these paths hold the defaults.
  const std::string system_text = Read(kSystem), legacy_text = Read(kLegacy), touch_text = Read(kTouch);
  EXPECT_TRUE(system.backupConfigFile());
  EXPECT_TRUE(legacy.backupConfigFile());
  EXPECT_TRUE(touch.backupConfigFile());
  EXPECT_EQ(Read(std::string(kSystem) + "_old"), system_text);
  EXPECT_EQ(Read(std::string(kLegacy) + "_old"), legacy_text);
  EXPECT_EQ(Read(std::string(kTouch) + "_old"), touch_text);
  // The same objects are asked, not new ones: the reset also has to put the values in memory back
  // to their defaults.
  EXPECT_EQ(system.getVolume(), 50);
  EXPECT_EQ(legacy.getMasterPort(), 5012);
  EXPECT_EQ(touch.getTouchWidth(), 800);
  EXPECT_NE(Read(kSystem).find("\"volume\": \"50\""), std::string::npos);
}

}  // namespace
