// The download mode against a scripted master: commands, replies, errors and stored files in a
// temporary root.
#include "vemtic_source/dnldmode.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

#include "display_source/GraphicController.h"
#include "display_std_lib/command_runner.h"
#include "filestore_test/child_store.h"
#include "filestore_test/store_fixture.h"
#include "installation/installation.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "terminal_fixture.h"
#include "vemtic_source/ffs.h"
#include "vemtic_source/rom_image.h"
#include "vemtic_test/temp_root.h"

using filestore_test::ChildRun;
using terminal_test::Feed;
using terminal_test::Screen;

namespace {

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);
const std::string kEsc = "\x1b";

std::string Command(char letter, const std::string& argument) { return kEsc + "$" + letter + argument + ";"; }

// The master's own CRC over the block bytes.
crc16_t Crc(const std::string& bytes) {
  return crc16_memory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                      crc16_init());
}

std::string Hex(uint32_t v, int width) {
  char text[16];
  snprintf(text, sizeof text, "%0*x", width, v);
  return text;
}

// Bytes that need no escaping, differing from one file to the next by their start.
std::string Pattern(size_t size, char first = 'A') {
  std::string data(size, ' ');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('A' + (first - 'A' + i) % 26);
  return data;
}

// The names in a folder that end in the text.
std::vector<std::string> NamesEndingIn(const std::string& dir, const std::string& ending) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
        names.push_back(name);
      }
    }
    closedir(d);
  }
  return names;
}

class DnldmodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = UseStoreBelow(screen_.root.path());
    dnldmode::reset_stored_files_for_test();
  }
  void TearDown() override {
    dnldmode::set_reception_limit_for_test(0);
    (void)ffs_set_download_dir("");  // an empty directory is always taken
  }
  std::string Take() {
    std::string text = out_.str();
    out_.str("");
    return text;
  }
  // B, D blocks, F for one file; the replies.
  std::string Download(dnldmode& term, const std::string& name, const std::string& data, size_t block = 1024) {
    Feed(term, Command('B', name + "," + Hex(Crc(data), 4) + ",5f000000"));
    for (size_t i = 0; i < data.size(); i += block) {
      std::string part = data.substr(i, block);
      Feed(term, Command('D', part + "," + std::to_string(part.size())));
    }
    Feed(term, Command('F', ""));
    return Take();
  }

  Screen screen_;
  std::string dir_;
  std::istringstream in_;
  std::stringstream out_;
};

TEST_F(DnldmodeTest, CompleteExchangeStoresTheFile) {
  dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
  Feed(term, Command('A', "PAGE1"));
  EXPECT_EQ(Take(), kEsc + "$affffffff,ffff;");
  std::string data(3000, 'a');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('A' + i % 26);
  EXPECT_EQ(Download(term, "PAGE1", data), kEsc + "$b1024;" + kEsc + "$d;" + kEsc + "$d;" + kEsc + "$d;" + kEsc + "$e;");
  EXPECT_EQ(term.get_request(), kTermRequestReinit);
  EXPECT_EQ(vemtic::test::ReadFile(dir_ + "page1.ps"), data);
  Feed(term, Command('A', "PAGE1"));
  EXPECT_EQ(Take(), kEsc + "$a5f000000," + Hex(Crc(data), 4) + ";");
  EXPECT_EQ(dnldmode::stored_files(), 1u);
}

// A reception of several mebibytes, not a multiple of anything the store works in, is stored
// byte for byte: its pieces in memory and the pauses of the write split it anywhere.
TEST_F(DnldmodeTest, LargeReceptionIsStoredByteForByte) {
  dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
  std::string data((5u << 19) + 1234, '\0');
  uint32_t x = 12345;
  for (char& c : data) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('A' + (x >> 16) % 26);  // no ESC, ';' or DLE
  }
  const std::string replies = Download(term, "BIG", data);
  EXPECT_EQ(replies.substr(replies.size() - 4), kEsc + "$e;");
  EXPECT_EQ(vemtic::test::ReadFile(dir_ + "big.ps"), data);
}

// The master's records arrive as blocks: split anywhere, they answer and store as byte by byte
// (commands, an over-long argument, an F with a stray byte, an ESC inside an argument).
// The download screen follows the reception: a bar for the file (its expected size from the
// stored file's size, the characters received so far), the outcome as its text, and an error
// as its code and text.
TEST_F(DnldmodeTest, DownloadScreenShowsProgressAndErrors) {
  auto* g = vemtic::display::GraphicController::Of(*screen_.container);
  ASSERT_NE(g, nullptr);
  auto item = [&](const std::string& section) {
    for (const auto& i : g->GetDownloadItems()) {
      if (i.section == section) return i;
    }
    return vemtic::display::DownloadItem{};
  };
  vemtic::test::WriteFile(dir_ + "page1.ps", std::string(10, 'o'));
  dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
  Feed(term, Command('B', "PAGE1," + Hex(Crc("abcde"), 4) + ",1"));
  EXPECT_EQ(item("PAGE1").total, 12u) << "the stored size times 1.2";
  Feed(term, Command('D', "abcde,5"));
  EXPECT_EQ(item("PAGE1").current, 5u);
  EXPECT_EQ(item("PAGE1").kind, vemtic::display::kDownloadBar);
  Feed(term, Command('F', ""));
  EXPECT_EQ(Take(), kEsc + "$b1024;" + kEsc + "$d;" + kEsc + "$e;");
  EXPECT_EQ(item("PAGE1").text, "success");

  Feed(term, Command('B', "NEW,0,1"));
  EXPECT_EQ(item("NEW").kind, vemtic::display::kDownloadBar);
  EXPECT_EQ(item("NEW").total, 0u) << "a file not stored yet";
  Feed(term, Command('D', "abc,4"));
  EXPECT_EQ(item("Error").text, "0x4400011E");
  EXPECT_EQ(item(" ").text, "The received number of data bytes does not match 'number of bytes' value");
  Feed(term, Command('D', "abc,3"));
  Feed(term, Command('F', ""));
  EXPECT_EQ(item("NEW").text, "failed") << "the CRC did not match";
  EXPECT_EQ(item("Error").text, "0x440002A1");
  EXPECT_EQ(item(" ").text, "0x440002A1") << "a code without a text repeats the code";
}

TEST_F(DnldmodeTest, BlocksAnswerAsBytes) {
  std::string data(2500, 'a');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('A' + i % 26);
  std::string script = Command('B', "BLK," + Hex(Crc(data), 4) + ",1");
  for (size_t i = 0; i < data.size(); i += 1000) {
    const std::string part = data.substr(i, 1000);
    script += Command('D', part + "," + std::to_string(part.size()));
  }
  script += Command('F', "") + kEsc + "$D" + std::string(1040, 'x') + ";" + kEsc + "$Fx;" + kEsc + "$Dab" + kEsc +
            "$G;" + Command('A', "BLK");
  std::string by_bytes;
  {
    dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
    Feed(term, script);
    by_bytes = Take();
  }
  ASSERT_NE(by_bytes.find("$e;"), std::string::npos);
  for (uint32_t step : {1u, 7u, 1024u, 2048u}) {
    dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
    const auto* bytes = reinterpret_cast<const uint8_t*>(script.data());
    for (size_t k = 0; k < script.size(); k += step) {
      term.put_block(bytes + k, static_cast<uint32_t>(std::min<size_t>(step, script.size() - k)));
    }
    EXPECT_EQ(Take(), by_bytes) << step;
  }
  EXPECT_EQ(vemtic::test::ReadFile(dir_ + "blk.ps"), data);
}

TEST_F(DnldmodeTest, DleEscapesAndCrc) {
  dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
  // ESC and ';' travel escaped: DLE, then the byte with bit 6 set.
  const std::string raw = std::string("a\x1b;b", 4);
  const std::string sent = std::string("a\x10\x5b\x10\x7b" "b");
  Feed(term, Command('B', "RAW," + Hex(Crc(raw), 4) + ",1"));
  Feed(term, Command('D', sent + "," + std::to_string(sent.size())));
  Feed(term, Command('F', ""));
  EXPECT_EQ(Take(), kEsc + "$b1024;" + kEsc + "$d;" + kEsc + "$e;");
  EXPECT_EQ(vemtic::test::ReadFile(dir_ + "raw.ps"), raw);
}

TEST_F(DnldmodeTest, ErrorsAreAnswered) {
  dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
  struct Case {
    const char* what;
    std::string script;
    std::string reply;
  } cases[] = {
      {"E is no command", kEsc + "$E", ""},
      {"lower case is no command", kEsc + "$a;", ""},
      {"D without B", Command('D', "ab,2"), kEsc + "$f44000118;"},
      {"F without B", Command('F', ""), kEsc + "$f44000118;"},
      {"B with too few commas", Command('B', "X,1"), kEsc + "$f4400011d;"},
      {"name over 17 characters", Command('B', "ABCDEFGHIJKLMNOPQR,1,2"), kEsc + "$f44000118;"},
      {"name leaving the store", Command('B', "..\\ETC,1,2"), kEsc + "$f44000118;"},
      {"F followed by another byte", kEsc + "$Fx", ""},
      {"G without tuple 155", Command('G', ""), kEsc + "$goperator;"},
      {"C", Command('C', "anything"), ""},
  };
  for (const Case& c : cases) {
    Feed(term, c.script);
    EXPECT_EQ(Take(), c.reply) << c.what;
    EXPECT_EQ(term.escape_state(), 0) << c.what;
  }
  EXPECT_EQ(term.put_char('E'), 1u) << "idle bytes are not taken";

  Feed(term, Command('B', "P2,0,0"));
  Take();
  ASSERT_TRUE(screen_.messages->open());
  screen_.messages->Records();
  Feed(term, Command('D', "abc,4"));
  EXPECT_EQ(Take(), kEsc + "$f4400011e;");
  Feed(term, Command('D', std::string("ab\x10", 3) + ",3"));
  EXPECT_EQ(Take(), "") << "a trailing DLE is only reported";
  Feed(term, Command('B', "P2"));
  Take();
  // Reported: the mismatch with the characters found and the count, the trailing DLE, the
  // missing commas.
  const auto records = screen_.messages->Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].code, 0x4400011eu);
  EXPECT_EQ(records[0].flags & 0xF000u, 0xA000u);
  EXPECT_EQ(vemtic::test::MessageStore::Info(records[0], 0), 3u);
  EXPECT_EQ(vemtic::test::MessageStore::Info(records[0], 1), 4u);
  EXPECT_EQ(records[1].code, 0x44000128u);
  EXPECT_EQ(records[1].flags & 0xF000u, 0xA000u);
  EXPECT_EQ(records[2].code, 0x4400011du);
  EXPECT_EQ(records[2].flags & 0xF000u, 0x4000u);
  Feed(term, Command('B', "P2,0,0"));
  Take();
  Feed(term, Command('F', ""));
  EXPECT_EQ(Take(), kEsc + "$e;");
  EXPECT_EQ(vemtic::test::ReadFile(dir_ + "p2.ps"), "") << "nothing of the refused blocks was stored";
}

TEST_F(DnldmodeTest, CrcMismatchIsRefused) {
  dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
  Feed(term, Command('B', "BAD,1234,0"));
  Feed(term, Command('D', "xyz,3"));
  Feed(term, Command('F', ""));
  EXPECT_EQ(Take(), kEsc + "$b1024;" + kEsc + "$d;" + kEsc + "$f440002a1;");
  EXPECT_EQ(term.get_request(), 0u);
}

TEST_F(DnldmodeTest, LongArgumentIsCutAt1035) {
  dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
  Feed(term, Command('B', "LONG,0,0"));
  Take();
  // 1036 characters: the 1036th is refused, the first 1035 run as the command.
  Feed(term, kEsc + "$D" + std::string(1036, 'q') + ";");
  const std::string replies = Take();
  EXPECT_EQ(replies.substr(0, 12), kEsc + "$f44000116;");
  EXPECT_NE(replies.find("$f4400011d;"), std::string::npos) << "the cut text has no comma";
}

// The reception grows with the data up to its limit (250,000,000 bytes; 10 here): a data block
// beyond it, or a finish whose declared characters lie beyond it, is refused with 0x4d00003f and
// the reception is discarded.
TEST_F(DnldmodeTest, ReceptionIsBoundedByItsLimit) {
  dnldmode::set_reception_limit_for_test(10);
  dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
  // Six DLE pairs: 12 characters declared, 6 bytes received.
  std::string pairs;
  for (int i = 0; i < 6; ++i) pairs += std::string("\x10\x41", 2);
  struct Case {
    const char* what;
    std::vector<std::string> blocks;
    std::string replies;  // after the reply to B
  } cases[] = {
      {"up to the limit", {"12345,5", "67890,5"}, kEsc + "$d;" + kEsc + "$d;" + kEsc + "$e;"},
      {"a block beyond the limit", {"12345,5", "678901,6"}, kEsc + "$d;" + kEsc + "$f4d00003f;" + kEsc + "$f44000118;"},
      {"declared characters beyond the limit", {pairs + ",12"}, kEsc + "$d;" + kEsc + "$f4d00003f;"},
  };
  for (const Case& c : cases) {
    std::string data;
    for (const std::string& block : c.blocks) {
      const std::string text = block.substr(0, block.rfind(','));
      for (size_t i = 0; i < text.size(); ++i) data += text[i] == '\x10' ? static_cast<char>(text[++i] & 0xBF) : text[i];
    }
    Feed(term, Command('B', "LIM," + Hex(Crc(data), 4) + ",1"));
    ASSERT_EQ(Take(), kEsc + "$b1024;") << c.what;
    for (const std::string& block : c.blocks) Feed(term, Command('D', block));
    Feed(term, Command('F', ""));
    EXPECT_EQ(Take(), c.replies) << c.what;
  }
  EXPECT_EQ(vemtic::test::ReadFile(dir_ + "lim.ps"), "1234567890") << "only the first reception was stored";
}

// The role answer is the text of tuple 155: the container's display role.
TEST_F(DnldmodeTest, RoleAnswerIsTheDisplayRole) {
  dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
  screen_.container->SetDisplayRole("service");
  Feed(term, Command('G', ""));
  EXPECT_EQ(Take(), kEsc + "$gservice;");
}

TEST_F(DnldmodeTest, ImageQueriesWithoutARecord) {
  dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
  Feed(term, Command('A', "MON_FONT"));
  EXPECT_EQ(Take(), kEsc + "$affffffff,ffff;");
  Feed(term, Command('A', "A=B"));
  EXPECT_EQ(Take(), kEsc + "$affffffff,ffff;");
}

// The master's dialogue into a download directory that is a file system of 16 KiB: a file that
// does not fit is answered with the system's reason (ENOSPC, 0x1c) instead of "$e;", and
// neither its bytes nor a record of it stay, so that A claims nothing; a file that fits is
// stored as anywhere, and a failed replacement leaves it and its record as they were.
TEST_F(DnldmodeTest, FileThatDoesNotReachStorageIsRefusedAndLeavesNothing) {
  const std::string kept = Pattern(3000);
  const std::string replacement = Pattern(30000, 'K');
  const ChildRun run = filestore_test::RunOnSmallFileSystem(dir_, 16 * 1024, [&] {
    dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
    std::string seen;
    // One line per download, each step after the one before: its replies, then the answer to A.
    auto line = [&](const std::string& label, const char* name, const std::string& data) {
      seen += label + ": " + Download(term, name, data);
      Feed(term, Command('A', name));
      seen += " " + Take();
    };
    const struct {
      const char* name;
      const char* file;
      size_t size;
    } too_large[] = {{"F30K", "f30k.ps", 30000}, {"F200K", "f200k.ps", 200 * 1024}};
    for (const auto& f : too_large) {
      line(f.name, f.name, Pattern(f.size));
      seen += Exists(dir_ + f.file) ? " stored\n" : " absent\n";
    }
    line("KEPT", "KEPT", kept);
    seen += "\n";
    line("KEPT again", "KEPT", replacement);
    seen += vemtic::test::ReadFile(dir_ + "kept.ps") == kept ? " kept\n" : " changed\n";
    seen += "left over: " + std::to_string(NamesEndingIn(dir_, ".part").size());
    return seen;
  });
  if (!run.ran && !run.limit.empty()) GTEST_SKIP() << "machine limit: no small file system here: " << run.limit;
  ASSERT_TRUE(run.ran) << run.text;
  // The replies to B and the D blocks of a file of the size, then the reply to F.
  auto replies = [&](size_t size, const std::string& finish) {
    std::string text = kEsc + "$b1024;";
    for (size_t i = 0; i < size; i += 1024) text += kEsc + "$d;";
    return text + kEsc + finish;
  };
  const std::string none = kEsc + "$affffffff,ffff;";
  const std::string kept_info = kEsc + "$a5f000000," + Hex(Crc(kept), 4) + ";";
  EXPECT_EQ(run.text, "F30K: " + replies(30000, "$f001c;") + " " + none + " absent\n" +
                      "F200K: " + replies(200 * 1024, "$f001c;") + " " + none + " absent\n" +
                      "KEPT: " + replies(3000, "$e;") + " " + kept_info + "\n" +
                      "KEPT again: " + replies(30000, "$f001c;") + " " + kept_info + " kept\n" +
                      "left over: 0");
}

// A store killed in the middle of writing a 30 MB file (a crash, a power cut): when the store
// comes up again, A claims nothing for the name, or the previous file's date and CRC while the
// name still holds that file, so that a master that asks before it sends sends the file again.
TEST_F(DnldmodeTest, WriteKilledInTheMiddleLeavesNoClaim) {
  dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
  const std::string previous = Pattern(3000);
  const std::string replies = Download(term, "OLD", previous);
  ASSERT_EQ(replies.substr(replies.size() - 4), kEsc + "$e;");
  const std::string big = Pattern(30000000, 'Q');
  const crc16_t crc = Crc(big);
  for (const char* name : {"NEW", "OLD"}) {
    const bool killed = filestore_test::KillInTheMiddle([&](const std::function<void()>& halt) {
      RomImageHost host;
      host.has_container = true;
      int pauses = 0;
      // The third pause comes after 1,000,000 of the 30,000,000 bytes.
      host.delay = [&](int) {
        if (++pauses == 3) halt();
      };
      RomImage store(host);
      std::stringstream data(big);
      (void)store.store(name, crc, crc, 0x60000000, &data);
    });
    ASSERT_TRUE(killed) << name << ": the write was not halted in the middle";
    // The store as the restarted program sets it up.
    ASSERT_EQ(ffs_init(), 0u);
    ASSERT_EQ(ffs_set_download_dir(dir_.c_str()), 0u);
    Feed(term, Command('A', name));
    if (std::string(name) == "NEW") {
      EXPECT_EQ(Take(), kEsc + "$affffffff,ffff;");
      EXPECT_FALSE(Exists(dir_ + "new.ps"));
    } else {
      EXPECT_EQ(Take(), kEsc + "$a5f000000," + Hex(Crc(previous), 4) + ";");
      EXPECT_TRUE(vemtic::test::ReadFile(dir_ + "old.ps") == previous) << "the previous bytes";
    }
  }
  // The next download of the name is stored whole.
  const std::string again = Download(term, "NEW", previous);
  EXPECT_EQ(again.substr(again.size() - 4), kEsc + "$e;");
  Feed(term, Command('A', "NEW"));
  EXPECT_EQ(Take(), kEsc + "$a5f000000," + Hex(Crc(previous), 4) + ";");
}

// A package is answered with what its installation answered: a refused or failed installation
// is the F error with the installation's code, shown as "failed", and asks for no
// re-initialisation.
TEST_F(DnldmodeTest, PackageIsAnsweredWithItsInstallationsResult) {
  auto* g = vemtic::display::GraphicController::Of(*screen_.container);
  ASSERT_NE(g, nullptr);
  const struct {
    const char* name;
    uint32_t installation;
    std::string reply;
    const char* screen;
  } cases[] = {
      {"CAM/CAM_SB.ZIP", 0, "$e;", "success"},
      {"CAM/CAM_SB.ZIP", kInstallStepFailed, "$f4400011b;", "failed"},
      {"Q-9-SB", kInstallScriptMissing, "$f4400011e;", "failed"},
      {"VEMTICAPPSETUP", 0x7f, "$f007f;", "failed"},
      {"Q-9-SWU", kInstallStepFailed, "$f4400011b;", "failed"},
  };
  for (const auto& c : cases) {
    dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
    screen_.config.answers["download_install"] = c.installation;
    const std::string replies = Download(term, c.name, "package");
    EXPECT_EQ(replies.substr(replies.rfind(kEsc)), kEsc + c.reply) << c.name << " " << c.installation;
    EXPECT_EQ(term.get_request(), c.installation == 0 ? kTermRequestReinit : 0) << c.name;
    std::string shown;
    for (const auto& item : g->GetDownloadItems()) {
      if (item.section == c.name) shown = item.text;
    }
    EXPECT_EQ(shown, c.screen) << c.name;
  }
}

// The installation as the application runs it, reached through the configuration handler: a
// camera bundle that holds a link, and one that is no zip archive at all, are refused before
// anything is unpacked, and the master is told so.
class InstallationHandler : public PostScript::ConfigurationCallbackHandler {
 public:
  explicit InstallationHandler(const std::string& data_path) : installation_(host_, data_path) {}
  void OnConfigurationRead(const char*, char* buffer, uint32_t size) override {
    if (size) buffer[0] = '\0';
  }
  uint32_t OnConfigurationSet(const char* key, const char* value) override {
    return std::string(key) == "download_install" ? installation_.DownloadInstall(value) : 0;
  }

 private:
  struct Host : VemticApp::InstallationHost {
    void ScreenAddDownloadText(const std::string&, const std::string&) override {}
    void ScreenAddDownloadBar(int, const std::string&, int) override {}
    void SuspendHeartbeats() override {}
    void CameraUpdate() override {}
  } host_;
  VemticApp::Installation installation_;
};

// Bytes that the download mode would act on travel DLE-escaped, as the master sends them.
std::string Escaped(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\x1b' || c == ';' || c == '\x10') {
      text += '\x10';
      text += static_cast<char>(c | 0x40);
    } else {
      text += c;
    }
  }
  return text;
}

TEST_F(DnldmodeTest, BundleTheInstallationRefusesIsAnsweredWithItsError) {
  vemtic::RecordingCommandRunner runner;
  vemtic::ScopedCommandRunner scope(runner);
  InstallationHandler installer(dir_);
  screen_.container->SetCallbackHandler(&installer);
  // A zip archive whose second entry is a symbolic link to the outside, made by python's zipfile.
  const std::string made = dir_ + "made.zip";
  vemtic::ProcessCommandRunner tools;
  const auto zipped = tools.Run({"/usr/bin/python3", "-c",
                                 "import stat, sys, zipfile\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                 "    z.writestr('camera_info.json', '{}')\n"
                                 "    link = zipfile.ZipInfo('evil')\n"
                                 "    link.create_system = 3\n"
                                 "    link.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
                                 "    z.writestr(link, '/etc')\n",
                                 made},
                                std::chrono::milliseconds(20000));
  ASSERT_TRUE(zipped.ok()) << zipped.output;
  const struct {
    const char* what;
    std::string bundle;
  } cases[] = {{"a bundle with a link", vemtic::test::ReadFile(made)}, {"no zip archive", Pattern(5000)}};
  for (const auto& c : cases) {
    dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
    Feed(term, Command('B', "CAM/CAM_SB.ZIP," + Hex(Crc(c.bundle), 4) + ",5f000000"));
    for (size_t i = 0; i < c.bundle.size(); i += 400) {
      const std::string block = Escaped(c.bundle.substr(i, 400));
      Feed(term, Command('D', block + "," + std::to_string(block.size())));
    }
    Feed(term, Command('F', ""));
    const std::string replies = Take();
    EXPECT_EQ(replies.substr(replies.rfind(kEsc)), kEsc + "$f4400011b;") << c.what;
    EXPECT_TRUE(vemtic::test::ReadFile(dir_ + "cam/cam_sb.zip") == c.bundle) << c.what << ": stored as received";
    EXPECT_FALSE(Exists(dir_ + "cam/evil")) << c.what;
  }
  EXPECT_EQ(runner.Calls(), std::vector<std::vector<std::string>>{}) << "nothing was unpacked";
  screen_.container->SetCallbackHandler(&screen_.config);
}

TEST_F(DnldmodeTest, ScrollsAfterTwentyFiles) {
  dnldmode term(&in_, &out_, nullptr, nullptr, screen_.container.get());
  for (int i = 0; i < 22; ++i) {
    std::string reply = Download(term, "F" + std::to_string(i), "d");
    ASSERT_NE(reply.find("$e;"), std::string::npos) << i;
  }
  EXPECT_EQ(dnldmode::stored_files(), 20u);
}

}  // namespace
