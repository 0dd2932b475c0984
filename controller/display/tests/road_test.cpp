// The road symbol and segment display through opDisplayCAN (display type 2): pages, the read-out's
// limits and dark digits, forcing, the symbol bits, the two send rates, the self-test, and the
// frames as tshark decodes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ctl_host/temp_dir.h"
#include "display_roots.h"

namespace display_test {
namespace {

// Drives the road display for scripted cycles and checks what it sends. A RoadRun holds the player
// and the root; tests change parameters and script inputs first, then call Run. Each watched send
// passes through Shown, which turns the raw bytes into text in the "tx" column, and Readout and
// SymbolsAt pick the segment or symbol part out of a row. One test skips the frames and calls the
// segment handler directly, and the last one compares the sent frames with a capture.
constexpr uint32_t kSymbolId = 0x18FF1021, kSegmentId = 0x18FF1121;

// The order is the frame order that SymbolBit maps to bits, so moving a name changes which bit it
// is reported for. Symbols also lists lit names in this order, and expected strings such as "P1
// Kl17" must follow it.
const char* const kSymbolNames[ROAD_SYMBOLS] = {
    "P1",  "T1",  "T2",  "T3",  "T4",  "T5",  "T6",   "T7",   "T8",   "T9",   "T10",  "T11",
    "T12", "T13", "T14", "T15", "T16", "T17", "T18",  "P2",   "Kl3",  "Kl4",  "Kl5",  "Kl6",
    "Kl7", "Kl8", "Kl9", "Kl10", "Kl11", "Kl12", "Kl13", "Kl14", "Kl15", "Kl16", "Kl17"};

// Bit of symbol i (frame order) in the symbol frame.
int SymbolBit(int i) {
  // Bytes 1 and 2 are full, byte 3 uses its low four bits, byte 4 starts at bit 2, byte 5 is full
  // and byte 6 holds one symbol. Kl3 is index 20, so it gives 32 + 2 + 0 = 34: byte 4, bit 2. Bits
  // 28 to 33 belong to no symbol, so Symbols does not report them.
  if (i < 8) return 8 + i;
  if (i < 16) return 16 + i - 8;
  if (i < 20) return 24 + i - 16;
  if (i < 26) return 32 + 2 + i - 20;
  if (i < 34) return 40 + i - 26;
  return 48;
}

std::string Symbols(const uint8_t d[8]) {
  std::string s;
  for (int i = 0; i < ROAD_SYMBOLS; ++i) {
    const int bit = SymbolBit(i);
    if (d[bit / 8] >> (bit % 8) & 1) s += (s.empty() ? "" : " ") + std::string(kSymbolNames[i]);
  }
  return s.empty() ? "none" : s;
}

// The frames of a cycle as the display shows them: "seg:upper|lower" and "sym:<lit symbols>".
std::string Shown(const ctl_host::Call& c) {
  // Argument 1 is the identifier and arguments 4 to 11 are the eight data bytes, so a call with
  // fewer than 12 arguments cannot be decoded.
  if (c.args.size() < 12) return "?";
  uint8_t d[8];
  for (int i = 0; i < 8; ++i) d[i] = static_cast<uint8_t>(c.Int(4 + i));
  ctl_host::CanFrame f;
  f.id = static_cast<uint32_t>(c.Int(1));
  f.message.length = 8;
  for (int i = 0; i < 8; ++i) f.message.data[i] = d[i];
  if (f.id == kSegmentId) return "seg:" + SegmentReadout(f);
  // The "!" marks a symbol frame whose byte 0 is not 1 or byte 7 is not 0xFF. Symbols ignores both
  // bytes, but the mark makes each exact comparison of the symbol text fail.
  if (f.id == kSymbolId) return std::string("sym:") + (d[0] == 1 && d[7] == 0xFF ? "" : "!") + Symbols(d);
  return "other";
}

struct RoadRun {
  RootPlayer p;
  DisplayRoot root;
  explicit RoadRun(std::vector<int> inputs = {}) {
    p.SetParameter("CDDisplayType", 2);
    p.SetParameter("CDCanLineEcu", 1);
    p.SetParameter("CXEnableRoadSegment", 1);
    p.SetParameter("CXEnableRoadSymbol", 1);
    // With a period of 0 the tests count on a frame of each kind within any two cycles they read,
    // which is why the read functions look at two rows. Tests about rates or captures overwrite
    // these values before running.
    p.SetParameter("CDSendRateRoadSegment", 0);
    p.SetParameter("CDSendRateRoadSymbol", 0);
    p.Watch(112, "tx", Shown);
    root.view = false;
    root.inputs = std::move(inputs);
  }
  void Run(int cycles) {
    // Installs the root on each call, so a test that continues an earlier run calls p.Run instead.
    p.SetRoot(root.Make());
    p.Run(cycles);
  }
  // The segment read-out sent in cycle `row` or the one before ("-" when none).
  std::string Readout(int row) const {
    for (int r : {row, row - 1}) {
      const std::string tx = p.table().Value("tx", r);
      // Ten characters are six upper positions, the bar and three lower ones; the cut is needed
      // because a symbol frame of the same cycle follows in the same cell.
      const size_t at = tx.find("seg:");
      if (at != std::string::npos) return tx.substr(at + 4, 10);
    }
    return "-";
  }
  std::string SymbolsAt(int row) const {
    for (int r : {row, row - 1}) {
      const std::string tx = p.table().Value("tx", r);
      const size_t at = tx.find("sym:");
      // Takes the rest of the cell, which works because the segment frame is sent before the
      // symbol frame.
      if (at != std::string::npos) return tx.substr(at + 4);
    }
    return "-";
  }
};

TEST(RoadDisplay, PagesWithThePageKey) {
  RoadRun r({2, 3, 4, 5, 6});
  r.p.script().Set("in3", 0, 0).Set("in4", 0, 1500).Set("in5", 0, 33).Set("in6", 0, 4321);
  // Each press lasts two cycles and the page changes on release, so every page stays for four
  // cycles. The read-outs below use the last cycle of each page: the release at 6 starts page 1,
  // read at 9.
  for (int release : {6, 10, 14, 18, 22}) r.p.script().Set("in2", release - 2, 1).Set("in2", release, 0);
  r.Run(26);
  // Initial page 0 stays (showing the page-3 value) until the key: 1, 2, 3, 4, 2.
  EXPECT_EQ(r.p.table().Column("page", 4, 22), "0 0 1 1 1 1 2 2 2 2 3 3 3 3 4 4 4 4 2 2 2 2") << r.p.table().Print();
  EXPECT_EQ(r.Readout(5), "    33|   ");
  EXPECT_EQ(r.Readout(9), "E00000|FFF");
  EXPECT_EQ(r.Readout(13), "  1500|   ");
  EXPECT_EQ(r.Readout(17), "    33|   ");
  EXPECT_EQ(r.Readout(21), "  4321|   ");
  EXPECT_EQ(r.Readout(25), "  1500|   ");
}

TEST(RoadDisplay, ReadOutLimitsAndDarkLeadingDigits) {
  // Decimal values stop at 999999 and 999, hexadecimal ones at FFFFFF and FFF, and negative ones
  // count as 0. A zero keeps one digit in the upper field but leaves the lower field dark.
  struct Case {
    kcg_int upper, lower;
    bool upper_hex, lower_hex;
    const char* shown;
  } cases[] = {
      {1234567, 5, false, false, "999999|  5"}, {999999, 999, false, false, "999999|999"},
      {999998, 998, false, false, "999998|998"}, {0, 0, false, false, "     0|   "},
      {-5, -5, false, false, "     0|   "},     {0x1234567, 0x1000, true, true, "FFFFFF|FFF"},
      {0xABC, 0xA, true, true, "   ABC|  A"},    {42, 1000, false, false, "    42|999"},
      {INT32_MIN, INT32_MAX, true, false, "     0|999"}, {100, 10, false, false, "   100| 10"},
  };
  for (const Case& c : cases) {
    kcg_int d[9];
    opMimSegmentHandler_privDisplayCAN(c.upper, c.lower, c.upper_hex, c.lower_hex, d);
    std::string shown;
    for (int i = 0; i < 6; ++i) shown += d[i] < 16 ? "0123456789ABCDEF"[d[i]] : ' ';
    shown += "|";
    // The lower field is stored with its lowest digit first, unlike the upper one, so it is read
    // backwards.
    for (int i = 8; i >= 6; --i) shown += d[i] < 16 ? "0123456789ABCDEF"[d[i]] : ' ';
    EXPECT_EQ(shown, c.shown) << c.upper << "/" << c.lower;
    // The text above shows any value from 16 up as a space; this check pins the dark code to
    // exactly 65535.
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(d[i] == 65535 || (d[i] >= 0 && d[i] < 16)) << i;
  }
}

TEST(RoadDisplay, EachInputLightsItsSymbolsAndT11EqualsT12) {
  struct Route {
    int input;
    const char* symbols;
  } routes[] = {
      {7, "Kl8"},  {8, "Kl5"},  {11, "Kl14"}, {12, "Kl15"}, {16, "Kl4"},  {21, "Kl6"},  {24, "Kl7"},
      {25, "Kl17"}, {26, "Kl11"}, {27, "Kl12"}, {9, "Kl13"}, {29, "Kl16"}, {30, "Kl3"}, {33, "Kl9"},
      {34, "Kl10"}, {49, "T1"}, {50, "T2"},   {51, "T3"},   {52, "P1"},   {53, "T4"},   {54, "T5"},
      {55, "T6"},  {56, "T7"},  {57, "T8"},   {58, "T9"},   {59, "P2"},   {60, "T10"},  {61, "T11 T12"},
      {62, "T13"}, {63, "T14"}, {64, "T15"},  {65, "T16"},  {66, "T17"},  {67, "T18"},
  };
  std::vector<int> inputs;
  for (const Route& route : routes) inputs.push_back(route.input);
  RoadRun r(inputs);
  int cycle = 4;
  for (const Route& route : routes) {
    // Each input is on for two cycles and goes off as the next comes on. SymbolsAt(cycle + 1)
    // reads just those two rows, so the exact match also proves that the previous symbol went
    // dark.
    r.p.script().Set("in" + std::to_string(route.input), cycle, 1).Set("in" + std::to_string(route.input), cycle + 2, 0);
    cycle += 2;
  }
  r.Run(cycle + 1);
  cycle = 4;
  for (const Route& route : routes) {
    EXPECT_EQ(r.SymbolsAt(cycle + 1), route.symbols) << "input " << route.input << "\n" << r.p.table().Print(cycle - 2, 5);
    cycle += 2;
  }
}

TEST(RoadDisplay, ForcingSymbolsAndReadOutValues) {
  // Forcing T12 lights it without T11, although their shared input lights both. The hex flag
  // changes only the format: 1234 is 4 * 256 + 13 * 16 + 2, shown as 4D2.
  struct Case {
    std::vector<std::pair<const char*, double>> parameters;
    const char* symbols;
    const char* readout;
  } cases[] = {
      {{}, "none", "     0|   "},
      {{{"CXForceRoadSymbolT12", 1}}, "T12", "     0|   "},
      {{{"CXForceRoadSymbolP1", 1}, {"CXForceRoadSymbolKl17", 1}}, "P1 Kl17", "     0|   "},
      {{{"CDForceRoadOSeg", 1234}, {"CDForceRoadUSeg", 7}}, "none", "  1234|  7"},
      {{{"CDForceRoadOSeg", 1234}, {"CXForceRoadOSegHexFormat", 1}}, "none", "   4D2|   "},
      {{{"CDForceRoadUSeg", 0x2A}, {"CXForceRoadUSegHexFormat", 1}}, "none", "     0| 2A"},
      {{{"CDForceRoadOSeg", -1}}, "none", "     0|   "},  // 0 or below: no forcing
  };
  for (const Case& c : cases) {
    RoadRun r;
    for (const auto& [name, value] : c.parameters) r.p.SetParameter(name, value);
    r.Run(4);
    EXPECT_EQ(r.SymbolsAt(3), c.symbols);
    EXPECT_EQ(r.Readout(3), c.readout);
  }
}

TEST(RoadDisplay, SegmentAndSymbolFramesFollowTheirOwnRates) {
  RoadRun r;
  r.p.SetParameter("CDSendRateRoadSegment", 100);
  r.p.SetParameter("CDSendRateRoadSymbol", 200);
  r.Run(40);
  std::vector<int> segment_rows, symbol_rows;
  for (int row = 0; row < 40; ++row) {
    const std::string tx = r.p.table().Value("tx", row);
    if (tx.find("seg:") != std::string::npos) segment_rows.push_back(row);
    if (tx.find("sym:") != std::string::npos) symbol_rows.push_back(row);
  }
  // At 15 ms a cycle, 100 ms is first exceeded after 7 cycles and 200 ms after 14; each later
  // period takes one cycle more, giving steps of 8 and 15.
  EXPECT_EQ(segment_rows, (std::vector<int>{7, 15, 23, 31, 39}));
  EXPECT_EQ(symbol_rows, (std::vector<int>{14, 29}));
  // Without its enable the symbol frame stops; the segment frame goes on.
  r.p.SetParameter("CXEnableRoadSymbol", 0);
  r.p.Run(40);
  for (int row = 40; row < 80; ++row) EXPECT_EQ(r.p.table().Value("tx", row).find("sym:"), std::string::npos) << row;
  // The count covers all 80 rows: five from the first run and five from the second (47 to 79). The
  // match is on the whole cell, which works because no segment row of the first run also carries a
  // symbol frame.
  EXPECT_EQ(r.p.table().RowsWhere("tx", "seg:     0|   ").size(), 10u);
}

TEST(RoadDisplay, TheSelfTestLightsEverySymbolAndShowsVersionAndType) {
  RoadRun r({72});
  r.p.SetParameter("CDSelfTestDelay", 100);
  r.p.SetParameter("CDSoftwareVersion", 20261);
  r.p.SetParameter("CDMType", 0x25);
  r.Run(12);
  std::string all;
  for (const char* name : kSymbolNames) all += (all.empty() ? "" : " ") + std::string(name);
  EXPECT_EQ(r.SymbolsAt(1), all) << r.p.table().Print();
  // The type is shown in decimal: 0x25 is 37.
  EXPECT_EQ(r.Readout(1), " 20261| 37");
  // 100 ms: from cycle 7 the inputs again.
  EXPECT_EQ(r.SymbolsAt(9), "none");
  EXPECT_EQ(r.Readout(9), "     0|   ");
}

TEST(RoadDisplay, FramesAsTsharkReadsThem) {
  ctl_host::TempDir dir;
  const std::string pcap = dir.path() + "/road.pcap";
  RoadRun r({3, 4, 52, 61});
  r.p.SetParameter("CDSendRateRoadSegment", 100);
  r.p.SetParameter("CDSendRateRoadSymbol", 100);
  // Input 3 selects page 2, so the upper field shows the engine speed, where 2345 rounds up to
  // 2350.
  r.p.script().Set("in3", 0, 2).Set("in4", 0, 2345).Set("in52", 0, 1).Set("in61", 0, 1);
  ASSERT_TRUE(r.p.rt().Can().StartCapture(pcap));
  // Eight cycles reach row 7, the first send at 100 ms, so exactly one frame of each kind goes
  // out.
  r.Run(8);
  r.p.rt().Can().StopCapture();
  const auto& sent = r.p.rt().Can().SentOn(1);
  ASSERT_EQ(sent.size(), 2u);
  // P1 and T11, T12 in the symbol frame; the engine speed in tens of rpm in the upper positions.
  EXPECT_EQ(Hex(FramesWithId(sent, kSymbolId).at(0)), "01 01 18 00 00 00 00 FF");
  EXPECT_EQ(SegmentReadout(FramesWithId(sent, kSegmentId).at(0)), "  2350|   ");
  const std::vector<std::string> decoded = Tshark(pcap);
  ASSERT_EQ(decoded.size(), 2u) << "tshark decoded nothing (is it installed?)";
  // Pairs by position, so the capture must hold the frames in sending order.
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(decoded[i], TsharkLine(sent[i]));
    EXPECT_EQ(decoded[i].substr(0, 2), "6\t");
    EXPECT_NE(decoded[i].find("\t33\t"), std::string::npos);
  }
  EXPECT_EQ(decoded[0].substr(0, 8), "6\t65297\t");  // 0xFF11, sent first
  EXPECT_EQ(decoded[1].substr(0, 8), "6\t65296\t");  // 0xFF10
}

}  // namespace
}  // namespace display_test
