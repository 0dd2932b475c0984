// The NAP display frames through opDisplayCAN (display type 5): the three frames together every
// 120 ms, byte-exact and as tshark decodes them, the service overrides, the self-test and failed
// sends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "ctl_host/temp_dir.h"
#include "display_roots.h"

namespace display_test {
namespace {

constexpr uint32_t kSymbol = 0x18FF1221, kNotification = 0x18FF1321, kNotification2 = 0x18FF1421;
// 2020-06-17 13:45:10 UTC
constexpr uint32_t kCalendar = 1592352000u + 13 * 3600 + 45 * 60 + 10;

std::string Id(const ctl_host::Call& c) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(c.Int(1)));
  return text;
}

// The local time of the frames is the calendar's in a fixed zone.
void FixedZone() {
  setenv("TZ", "UTC", 1);
  tzset();
}

class Nap : public ::testing::Test {
 protected:
  void SetUp() override {
    FixedZone();
    p.SetParameter("CDDisplayType", 5);
    p.SetParameter("CDCanLineEcu", 1);
    p.SetParameter("CDSelfTestDelay", 0);
    p.rt().SetCalendarSeconds(kCalendar);
    p.Watch(112, "tx", Id);
    root.view = false;
    root.inputs = {4, 6, 16, 17, 27, 40, 48, 70, 71, 85, 91};
    p.script().Set("in4", 0, 1500).Set("in6", 0, 70000).Set("in70", 0, 50).Set("in48", 0, 40).Set("in71", 0, 12.9);
  }
  void Run(int cycles) {
    p.SetRoot(root.Make());
    p.Run(cycles);
  }
  std::vector<ctl_host::CanFrame> Frames(uint32_t id) { return FramesWithId(p.rt().Can().SentOn(1), id); }
  std::string Last(uint32_t id) {
    const auto frames = Frames(id);
    return frames.empty() ? "none" : Hex(frames.back());
  }
  RootPlayer p;
  DisplayRoot root;
};

TEST_F(Nap, ThreeFramesTogetherEveryEightCyclesByteExactAndAsTsharkReadsThem) {
  ctl_host::TempDir dir;
  const std::string pcap = dir.path() + "/nap.pcap";
  ASSERT_TRUE(p.rt().Can().StartCapture(pcap));
  p.script().Set("in27", 0, 1).Set("in17", 0, 1).Set("in40", 0, 1).Set("in16", 0, 1);
  Run(25);
  p.rt().Can().StopCapture();
  EXPECT_EQ(p.table().RowsWhere("tx", "18FF1421 18FF1221 18FF1321"), (std::vector<int>{7, 15, 23}))
      << p.table().Print();
  EXPECT_EQ(p.rt().Can().SentOn(1).size(), 9u);
  // S1, S4 (none of its inputs), S17 (engine-speed page), S20, KL1, KL10.
  EXPECT_EQ(Last(kSymbol), "90 00 90 80 40 FF FF FF");
  // 13:45, 70000 h modulo 65536, "   1" of the speed line "   12".
  EXPECT_EQ(Last(kNotification), "0D 2D 70 11 20 20 20 31");
  // "2", the main text "1500 ", tank 50 % and backlight 40 % of 255.
  EXPECT_EQ(Last(kNotification2), "32 31 35 30 30 20 7F 66");

  const std::vector<std::string> decoded = Tshark(pcap);
  ASSERT_EQ(decoded.size(), 9u) << "tshark decoded nothing (is it installed?)";
  const auto& sent = p.rt().Can().SentOn(1);
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(decoded[i], TsharkLine(sent[i])) << i;
  for (const std::string& line : decoded) {
    EXPECT_EQ(line.substr(0, 2), "6\t");
    EXPECT_NE(line.find("\t33\t"), std::string::npos) << line;  // source 0x21
    EXPECT_EQ(line.size() - line.rfind('\t') - 1, 16u) << line;   // 8 bytes
  }
  EXPECT_EQ(decoded[0].substr(0, 8), "6\t65300\t");  // 0xFF14
  EXPECT_EQ(decoded[1].substr(0, 8), "6\t65298\t");  // 0xFF12
  EXPECT_EQ(decoded[2].substr(0, 8), "6\t65299\t");  // 0xFF13
}

TEST(NapFrames, ServiceOverridesReplaceSingleFieldsAndZeroMeansNone) {
  FixedZone();
  struct Case {
    const char* name;
    double value;
    uint32_t id;
    const char* bytes;
  } cases[] = {
      {nullptr, 0, kNotification, "0D 2D 70 11 20 20 20 31"},
      {"MDNAPHours", 0, kNotification, "0D 2D 70 11 20 20 20 31"},  // hour 0 cannot be forced
      {"MDNAPHours", 5, kNotification, "05 2D 70 11 20 20 20 31"},
      {"MDNAPMinutes", 59, kNotification, "0D 3B 70 11 20 20 20 31"},
      {"MDNAPWorkingHours", 0x1234, kNotification, "0D 2D 34 12 20 20 20 31"},
      {"MDNAPWorkingHours", -3, kNotification, "0D 2D 70 11 20 20 20 31"},
      {"MDNAPDisplayTankLevel", 200, kNotification2, "32 31 35 30 30 20 C8 66"},
      {"MDNAPBacklight", 300, kNotification2, "32 31 35 30 30 20 7F 2C"},  // low 8 bits
      {"MDNAPDisplayChar3Line2", 'Z', kNotification2, "32 31 35 5A 30 20 7F 66"},
      {"MDNAPDisplayLine1", 98765, kNotification2, "35 31 35 30 30 20 7F 66"},
      {"MXNAP_S16", 1, kSymbol, "10 01 80 00 00 FF FF FF"},
      {"MXNAP_KL7", 1, kSymbol, "10 00 80 02 00 FF FF FF"},
      {"MXNAP_S2", 1, kSymbol, "50 00 80 00 00 FF FF FF"},
  };
  for (const Case& c : cases) {
    RootPlayer q;
    DisplayRoot r;
    q.SetParameter("CDDisplayType", 5);
    q.SetParameter("CDCanLineEcu", 1);
    q.rt().SetCalendarSeconds(kCalendar);
    if (c.name != nullptr) q.SetParameter(c.name, c.value);
    r.view = false;
    r.inputs = {4, 6, 48, 70, 71};
    q.script().Set("in4", 0, 1500).Set("in6", 0, 70000).Set("in70", 0, 50).Set("in48", 0, 40).Set("in71", 0, 12.9);
    q.SetRoot(r.Make());
    q.Run(8);
    const auto frames = FramesWithId(q.rt().Can().SentOn(1), c.id);
    ASSERT_EQ(frames.size(), 1u) << (c.name ? c.name : "none");
    EXPECT_EQ(Hex(frames[0]), c.bytes) << (c.name ? c.name : "none") << " " << c.value;
  }
}

TEST(NapFrames, TankAndBacklightScaleToTwoFiftyFive) {
  FixedZone();
  struct Case {
    double tank, light;
    const char* bytes;  // bytes 6 and 7
  } cases[] = {{50, 40, "7F 66"}, {100, 100, "FF FF"}, {0, 0, "00 00"}, {1, 99.9, "02 FE"}};
  for (const Case& c : cases) {
    RootPlayer q;
    DisplayRoot r;
    q.SetParameter("CDDisplayType", 5);
    q.SetParameter("CDCanLineEcu", 1);
    r.view = false;
    r.inputs = {48, 70};
    q.script().Set("in70", 0, c.tank).Set("in48", 0, c.light);
    q.SetRoot(r.Make());
    q.Run(8);
    const auto frames = FramesWithId(q.rt().Can().SentOn(1), kNotification2);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Hex(frames[0]).substr(18), c.bytes) << c.tank;
  }
}

TEST(NapFrames, CountryAtShowsOnlyWithoutCountryUs) {
  FixedZone();
  struct Case {
    bool at, us;
    const char* byte1;
  } cases[] = {{false, false, "00"}, {true, false, "01"}, {false, true, "02"}, {true, true, "00"}};
  for (const Case& c : cases) {
    RootPlayer q;
    DisplayRoot r;
    q.SetParameter("CDDisplayType", 5);
    q.SetParameter("CDCanLineEcu", 1);
    q.SetParameter("CXCountryAT", c.at);
    q.SetParameter("CXCountryUS", c.us);
    r.view = false;
    q.SetRoot(r.Make());
    q.Run(8);
    const auto frames = FramesWithId(q.rt().Can().SentOn(1), kSymbol);
    ASSERT_EQ(frames.size(), 1u);
    // S15 is the US flag, S16 the AT flag without the US one.
    EXPECT_EQ(Hex(frames[0]).substr(3, 2), c.byte1) << c.at << c.us;
  }
}

TEST_F(Nap, AMessageCodeOnTwoLinesBlinksOnBoth) {
  p.SetParameter("CXErrCode2Lines", 1);
  p.SetParameter("CDErrCodeShowTime", 1000);
  root.inputs = {100, 101};
  // -2 is 0xFFFFFFFE: the high half on the speed line, the low half on the main line.
  p.script().Set("in101", 0, -2).Set("in100", 10, 1);
  Run(200);
  const auto lines = Frames(kNotification);
  const auto lines2 = Frames(kNotification2);
  ASSERT_EQ(lines.size(), lines2.size());
  std::vector<std::string> shown;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string text(reinterpret_cast<const char*>(lines[i].message.data) + 4, 4);
    text += "|" + std::string(reinterpret_cast<const char*>(lines2[i].message.data), 6);
    if (shown.empty() || shown.back() != text) shown.push_back(text);
  }
  // Page 2 with the speed line, then the code for the show time, both lines dark, the code again.
  EXPECT_EQ(shown, (std::vector<std::string>{"    |0   0 ", "MFFF|F FFFE", "    |      ", "MFFF|F FFFE", "    |      "}));
}

TEST_F(Nap, TheSelfTestSetsEveryThirtySymbolBits) {
  p.SetParameter("CDSelfTestDelay", 200);
  Run(32);
  const auto frames = Frames(kSymbol);
  ASSERT_EQ(frames.size(), 4u);
  // 200 ms from the first cycle: the frame of cycle 7 has every symbol, the later ones their
  // inputs. S16 stays dark: it shows country AT only without country US, and both are on.
  EXPECT_EQ(Hex(frames[0]), "FF FE F0 FF C0 FF FF FF");
  EXPECT_EQ(Hex(frames[1]), "10 00 80 00 00 FF FF FF");
}

TEST_F(Nap, AFailedSendIsReportedAndTheNextPeriodSendsAgain) {
  root.inputs.clear();
  bool failing = true;
  p.rt().Program(112, [&failing](const ctl_host::Call&) -> std::optional<int64_t> {
    if (failing) return -1;
    return std::nullopt;
  });
  p.SetRoot(root.Make());
  p.Run(8);
  EXPECT_TRUE(root.op.nap.notification.error);
  EXPECT_FALSE(root.op.nap.notification.sent);
  EXPECT_FALSE(root.op.nap.notification_sent);
  EXPECT_TRUE(root.op.nap.symbol.error);
  EXPECT_TRUE(root.op.nap.notification2.error);
  EXPECT_TRUE(p.rt().Can().SentOn(1).empty());
  // Both flags clear in the cycles between sends.
  p.Run(1);
  EXPECT_FALSE(root.op.nap.notification.error);
  failing = false;
  p.Run(7);
  EXPECT_TRUE(root.op.nap.notification_sent);
  EXPECT_EQ(p.rt().Can().SentOn(1).size(), 3u);
}

}  // namespace
}  // namespace display_test
