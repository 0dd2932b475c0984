// The trouble-code maps, the code conversion, the own DM1 and the software identification
// broadcast.
#include <map>
#include <set>

#include "j1939/diagnostics.h"
#include "j1939_fixture.h"

namespace j1939_test {
namespace {

using Entries = std::vector<kcg_tag_tSPN_FMI_Entry_SharedFunc>;

// The 29-bit identifier holds the priority from bit 26, the PGN from bit 8 and the source in the
// low byte: 0x1C >> 2 = 7, 0xFECA, 0x21.
constexpr uint32_t kOwnDm1 = 0x1CFECA21;       // priority 7, PGN 0xFECA, source 0x21
constexpr uint32_t kOwnAnnounce = 0x1CECFF21;  // TP.CM to all
constexpr uint32_t kOwnData = 0x1CEBFF21;      // TP.DT to all

// ---- maps ----

uint32_t EngineCode(uint32_t spn, uint32_t fmi) {
  // An engine code is the FMI in the top byte and the low 16 bits of the SPN above an empty low
  // byte: 91/1 gives 0x01005B00. An SPN that does not fit 16 bits is marked by 0xE0 in the top
  // byte: 523491/0 leaves 523491 - 7 * 65536 = 0xFCE3 and gives 0xE0FCE300. As an FMI is at most
  // 31, the two forms cannot meet: top bytes reach 0x1F in the first and start at 0xE0 in the
  // second.
  return spn <= 65535 ? fmi << 24 | spn << 8 : (0xE0 + fmi) << 24 | (spn % 65536) << 8;
}

// Pins the sizes and the entry rules of the constant tables, so that a lost, doubled or misplaced
// row shows. The three maps add up to the index: 476 + 189 + 187 = 852.
TEST(ErrorMaps, EngineAndTransmissionMapsAreSortedWithTheirCodesAndWords) {
  struct Map {
    const char* name;
    const __raroda_error_t* entries;
    int count;
    int urgent;  // entries with priority word 0x8000
  };
  const Map maps[] = {{"engine", engine_error_map, J1939_ENGINE_MAP_ENTRIES, 6},
                      {"transmission", transmission_error_map, J1939_TRANSMISSION_MAP_ENTRIES, 4}};
  EXPECT_EQ(J1939_ENGINE_MAP_ENTRIES, 476);
  EXPECT_EQ(J1939_TRANSMISSION_MAP_ENTRIES, 189);
  EXPECT_EQ(J1939_APPL_MAP_ENTRIES, 187);
  EXPECT_EQ(J1939_ERROR_LOOKUP_ENTRIES, 852);
  for (const Map& m : maps) {
    SCOPED_TRACE(m.name);
    int urgent = 0;
    for (int i = 0; i < m.count; ++i) {
      const __raroda_error_t& e = m.entries[i];
      if (i > 0) {
        // A code word is SPN * 256 + FMI, so one strict comparison checks the order by SPN, the
        // order by FMI within an SPN, and that no pair occurs twice.
        EXPECT_LT(m.entries[i - 1].code_word, e.code_word) << i;  // SPN, then FMI, no repeats
      }
      // The FMI has five bits in a DTC, so a larger low byte could not be sent and would spill
      // into the SPN bits above it.
      EXPECT_LE(e.code_word % 256, 31u);
      urgent += e.priority == 0x8000;
      if (e.priority != 0x8000) {
        EXPECT_EQ(e.priority, 0xA000u);
      }
    }
    EXPECT_EQ(urgent, m.urgent);
  }
  // Every code follows its map's rule but for the entries that carry codes of their own.
  const std::map<uint32_t, uint32_t> engine_specials = {
      {29 * 256 + 4, 0x22001D00}, {3250 * 256 + 10, 0x0A0CB300}, {3720 * 256 + 15, 0x6080}, {3720 * 256 + 16, 0x6081}};
  for (const auto& e : engine_error_map) {
    const uint32_t spn = e.code_word / 256, fmi = e.code_word % 256;
    const auto special = engine_specials.find(e.code_word);
    // The exceptions are looked up by code word and replace the computed code. 29/4 would be
    // 0x04001D00 by the rule but carries 0x22001D00; 3250/10 differs from its rule only in 0xB3
    // where 3250 = 0x0CB2 would give 0xB2.
    EXPECT_EQ(e.message_code, special != engine_specials.end() ? special->second : EngineCode(spn, fmi))
        << spn << "/" << fmi;
    // SPN 3720 is split: its FMIs 15 and 16 belong to the 0x80000000 group with a subgroup of
    // their own, while lower FMIs of the same SPN stay with the other engine entries.
    const bool own_group = spn == 3720 && fmi >= 15;
    EXPECT_EQ(e.group, own_group ? 0x80000000u : 0xC0000000u) << spn << "/" << fmi;
    if (own_group) {
      EXPECT_EQ(e.subgroup, 0x06000000u);
    }
  }
  for (const auto& e : transmission_error_map) {
    const uint32_t spn = e.code_word / 256, fmi = e.code_word % 256;
    // Transmission codes keep the SPN unshifted in the low bits, unlike the engine's. 523340 is
    // 0x7FC4C, so FMI 0 would give 0x0007FC4C by the rule; that one entry has 0x09 in its top byte
    // instead.
    EXPECT_EQ(e.message_code, spn == 523340 && fmi == 0 ? 0x0907FC4Cu : fmi << 24 | spn) << spn << "/" << fmi;
    EXPECT_EQ(e.group, 0xC0000000u);
    EXPECT_EQ(e.subgroup, 0x04000000u);
  }
  for (const auto& e : appl_error_map) {
    EXPECT_EQ(e.group, 0x80000000u);
    EXPECT_EQ(e.priority, 0xA000u);
  }
  // First and last entries as transcribed.
  EXPECT_EQ(engine_error_map[0].code_word, 27u * 256 + 3);
  EXPECT_EQ(engine_error_map[J1939_ENGINE_MAP_ENTRIES - 1].code_word, 523666u * 256 + 1);
  EXPECT_EQ(transmission_error_map[0].code_word, 523000u * 256 + 1);
  EXPECT_EQ(appl_error_map[0].message_code, 0x3004u);
  EXPECT_EQ(appl_error_map[J1939_APPL_MAP_ENTRIES - 1].message_code, 0x6025u);
  EXPECT_EQ(appl_error_map[J1939_APPL_MAP_ENTRIES - 1].code_word, 100u * 256 + 1);
}

TEST(ErrorMaps, IndexReferencesEveryEntryOnceInAscendingUnsignedCodeOrder) {
  // Holds addresses, not codes: an index that points twice at one entry ends with fewer than 852
  // members.
  std::set<const __raroda_error_t*> seen;
  for (int i = 0; i < J1939_ERROR_LOOKUP_ENTRIES; ++i) {
    const __raroda_error_t* e = _error_lookup[i];
    ASSERT_NE(e, nullptr);
    if (i > 0) {
      // The strict comparison also proves that no message code is shared between two maps, so a
      // code alone identifies its entry.
      EXPECT_LT(_error_lookup[i - 1]->message_code, e->message_code) << i;
    }
    seen.insert(e);
  }
  ASSERT_EQ(seen.size(), 852u);
  // Counts how many entries of a map the index reaches. With 852 distinct pointers and all three
  // maps fully reached, the index can hold no pointer to anything else.
  auto inside = [&](const __raroda_error_t* map, int n) {
    int k = 0;
    for (int i = 0; i < n; ++i) k += seen.count(&map[i]) != 0;
    return k;
  };
  EXPECT_EQ(inside(engine_error_map, J1939_ENGINE_MAP_ENTRIES), 476);
  EXPECT_EQ(inside(transmission_error_map, J1939_TRANSMISSION_MAP_ENTRIES), 189);
  EXPECT_EQ(inside(appl_error_map, J1939_APPL_MAP_ENTRIES), 187);
  EXPECT_EQ(_error_lookup[J1939_ERROR_LOOKUP_ENTRIES - 1]->message_code, 0xFFF1B500u);  // 111/1 of the engine
}

TEST(ErrorMaps, MapOfASourceAddress) {
  const __raroda_error_t* map = nullptr;
  kcg_int n = 0;
  EXPECT_EQ(getErrMap_J1939(3, &map, &n), 0);
  EXPECT_EQ(map, transmission_error_map);
  EXPECT_EQ(n, 189);
  // The map and count still hold the transmission results when source 0 is asked, so that call has
  // to overwrite both. Addresses other than 3 in this list, 0xFF included, get the engine map.
  for (kcg_int source : {0, 1, 0x21, 0xFF}) {
    getErrMap_J1939(source, &map, &n);
    EXPECT_EQ(map, engine_error_map);
    EXPECT_EQ(n, 476);
  }
  getErrMap_Appl(&map, &n);
  EXPECT_EQ(map, appl_error_map);
  const __raroda_error_t* const* index = nullptr;
  getErrLookup(&index, &n);
  EXPECT_EQ(index, _error_lookup);
  EXPECT_EQ(n, 852);
}

TEST(CodeConversion, CodesOfEveryMapWithTheirStatus) {
  struct Case {
    uint32_t code, group, subgroup;
    kcg_int spn, fmi, status;
  };
  // The status is built from two flags: 0x10 when the group differs from the entry's, 0x01 when
  // the subgroup does, so both wrong give 0x11. The SPN and FMI are still delivered then. Only an
  // unknown code gives 250, with -1 for both.
  const Case cases[] = {
      {0x3534, 0x80000000, 0x01000000, 91, 1, 0},
      {0x3534, 0xC0000000, 0x02000000, 91, 1, 0x11},
      {0x3534, 0xC0000000, 0x01000000, 91, 1, 0x10},
      {0x3534, 0x80000000, 0x00000000, 91, 1, 0x01},
      {0x8500A331, 0x80000000, 0x05000000, 2024, 9, 0},  // above 2^31: compared unsigned
      {0x810000AE, 0x80000000, 0x01000000, 1762, 1, 0},
      {0x6080, 0x80000000, 0x06000000, 3720, 15, 0},     // the engine's own-group entries
      {0x22001D00, 0xC0000000, 0, 29, 4, 0},
      {EngineCode(523491, 0), 0xC0000000, 0, 523491, 0, 0},
      {0x0907FC4C, 0xC0000000, 0x04000000, 523340, 0, 0},
      {0x12345, 0x80000000, 0x01000000, -1, -1, 250},
      {0, 0, 0, -1, -1, 250},
      {0xFFFFFFFF, 0, 0, -1, -1, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    // Starts from 7, which no case expects as a status, so an output that was left unwritten is
    // noticed there.
    kcg_int spn = 7, fmi = 7, status = 7;
    // The operator takes signed integers, so codes and groups from 0x80000000 up arrive negative;
    // the casts keep their bits.
    opMsgCode_to_SPNFMI_SharedFunc(static_cast<kcg_int>(c.code), static_cast<kcg_int>(c.group),
                                   static_cast<kcg_int>(c.subgroup), &spn, &fmi, &status);
    EXPECT_EQ(spn, c.spn);
    EXPECT_EQ(fmi, c.fmi);
    EXPECT_EQ(status, c.status);
  }
  // Every entry of every map converts back to its own SPN/FMI with status 0.
  for (const __raroda_error_t* e : _error_lookup) {
    kcg_int spn = 0, fmi = 0, status = 0;
    opMsgCode_to_SPNFMI_SharedFunc(static_cast<kcg_int>(e->message_code), static_cast<kcg_int>(e->group),
                                   static_cast<kcg_int>(e->subgroup), &spn, &fmi, &status);
    // Rebuilds the code word from the two outputs. ASSERT stops at the first bad entry instead of
    // reporting hundreds.
    ASSERT_EQ(static_cast<uint32_t>(spn * 256 + fmi), e->code_word);
    ASSERT_EQ(status, 0);
  }
}

// ---- own DM1 ----

class OwnDiagnostics : public J1939Test {
 protected:
  // Reduces the sent frames to identifier and data, which compare and print as plain pairs. The
  // list grows until the bus is cleared.
  std::vector<std::pair<uint32_t, Bytes>> SentFrames() {
    std::vector<std::pair<uint32_t, Bytes>> out;
    for (const auto& f : Sent(1)) out.push_back({f.id, DataOf(f)});
    return out;
  }
  // Slots beyond the given entries are filled with -1/-1, and entries beyond the array are
  // dropped. The count is passed on separately and unclipped, so a test can announce more than the
  // array holds.
  kcg_int SendDm1(const Entries& entries, kcg_int count, kcg_bool enable = kcg_true) {
    kcg_tag_tSPN_FMI_Entry_SharedFunc list[J1939_OWN_DM1_ENTRIES];
    for (int i = 0; i < J1939_OWN_DM1_ENTRIES; ++i) list[i] = i < static_cast<int>(entries.size()) ? entries[i]
                                                                                                   : kcg_tag_tSPN_FMI_Entry_SharedFunc{-1, -1};
    return opSendAppDM1_SharedFunc(enable, 1, 7, 0x21, list, count);
  }
};

// A DTC of the own DM1: SPN, the SPN's bits 16-18 over the FMI, occurrence count 1.
Bytes Dtc(uint32_t spn, uint8_t fmi) {
  // For SPN 524096 = 0x7FF40 and FMI 2 the bytes are 0x40, 0xFF, 7 << 5 | 2 = 0xE2 and 1. Bit 7 of
  // the last byte stays 0, which is conversion method 0.
  return {static_cast<uint8_t>(spn), static_cast<uint8_t>(spn >> 8), static_cast<uint8_t>((spn >> 16) << 5 | fmi), 1};
}

// Two lamp bytes and one DTC make 6 bytes, which fit a single frame; the two left over are filled
// with 0xFF. From two entries on, the message needs the transport protocol.
TEST_F(OwnDiagnostics, OneEntryLeavesAsOneFrame) {
  EXPECT_EQ(SendDm1({{524096, 2}}, 1), 0);
  Bytes expected = {0x04, 0xFF};
  for (uint8_t b : Dtc(524096, 2)) expected.push_back(b);
  expected.push_back(0xFF);
  expected.push_back(0xFF);
  EXPECT_EQ(SentFrames(), (std::vector<std::pair<uint32_t, Bytes>>{{kOwnDm1, expected}}));
  EXPECT_EQ(expected[4], 0xE2);  // SPN bits 16-18 = 7 above FMI 2
}

TEST_F(OwnDiagnostics, CountsAndEnable) {
  Entries ten;
  // Twelve entries despite the name: SPN 91 to 102 with FMI 0 to 11. The last two serve the case
  // with a count of twelve and must not appear in the message.
  for (int i = 0; i < 12; ++i) ten.push_back({91 + i, i});
  struct Case {
    const char* name;
    kcg_bool enable;
    kcg_int count;
    size_t frames;  // sent, announce included
    int size;       // announced
  };
  // A message has 2 + 4 * n bytes, seven to a packet, plus one announce frame. Two entries: 10
  // bytes, 2 packets, 3 frames. Ten entries: 42 bytes, 6 packets, 7 frames. The cases that send
  // nothing still return 0.
  const Case cases[] = {{"count 0", 1, 0, 0, 0},       {"negative count", 1, -3, 0, 0}, {"disabled", 0, 4, 0, 0},
                        {"two entries", 1, 2, 3, 10},  {"ten entries", 1, 10, 7, 42},   {"twelve count as ten", 1, 12, 7, 42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus().ClearSent();
    EXPECT_EQ(SendDm1(ten, c.count, c.enable), 0);
    const auto sent = SentFrames();
    ASSERT_EQ(sent.size(), c.frames);
    if (c.frames == 0) continue;
    // Rounds up: (10 + 6) / 7 = 2 and (42 + 6) / 7 = 6.
    const int packets = (c.size + 6) / 7;
    // The announce carries the size and the PGN low byte first: 0xFECA goes out as 0xCA, 0xFE, 0.
    EXPECT_EQ(sent[0], (std::pair<uint32_t, Bytes>{kOwnAnnounce, {0x20, static_cast<uint8_t>(c.size), 0,
                                                                   static_cast<uint8_t>(packets), 0xFF, 0xCA, 0xFE, 0}}));
    Bytes message;
    for (int k = 1; k <= packets; ++k) {
      EXPECT_EQ(sent[k].first, kOwnData);
      EXPECT_EQ(sent[k].second[0], k);
      message.insert(message.end(), sent[k].second.begin() + 1, sent[k].second.end());
    }
    Bytes expected = {0x04, 0xFF};
    for (int i = 0; i < (c.size - 2) / 4; ++i) {
      for (uint8_t b : Dtc(ten[i].spn, static_cast<uint8_t>(ten[i].fmi))) expected.push_back(b);
    }
    // Two entries fill 10 of 14 bytes and leave four of 0xFF; ten entries fill 42 exactly and
    // leave none.
    expected.resize(packets * 7, 0xFF);  // the last frame padded
    EXPECT_EQ(message, expected);
  }
}

TEST_F(OwnDiagnostics, FailedSendEndsTheBroadcastAndIsReturned) {
  int sends = 0;
  // A value from the handler becomes the result of the call, while nullopt lets it take its normal
  // course: sends 1 and 2 reach the bus and the third returns 9.
  rt().Program(112, [&](const ctl_host::Call&) { return ++sends == 3 ? std::optional<int64_t>(9) : std::nullopt; });
  Entries e(10, {91, 1});
  EXPECT_EQ(SendDm1(e, 10), 9);
  EXPECT_EQ(Sent(1).size(), 2u);  // announce and packet 1; packet 2 failed, nothing after it
}

// ---- software identification ----

struct SoftInputs {
  // With these defaults the three fields read L1_529, p001.002 and 6.508. The first field is made
  // of a with b or c, the second of d and e, the third of f and g.
  kcg_int a = 529, b = 1, c = 0, d = 1, e = 2, f = 6, g = 508;
};

class SoftBroadcast : public OwnDiagnostics {
 protected:
  // The base comes first, since it binds the run-time and clears the calls recorded while binding.
  void SetUp() override {
    OwnDiagnostics::SetUp();
    opSendSOFT_init_PGNs(&soft);
  }
  void Step(kcg_bool enable, const SoftInputs& in = SoftInputs()) {
    opSendSOFT_PGNs(enable, 1, 6, in.a, in.b, in.c, in.d, in.e, in.f, in.g, &soft);
  }
  // The 40 bytes of the six data frames sent so far.
  std::string Message() {
    std::string m;
    for (const auto& f : Sent(1)) {
      // Takes the TP.DT frames alone and drops their sequence byte, which leaves the seven message
      // bytes.
      if ((f.id >> 16 & 0xFF) == 0xEB) m.append(reinterpret_cast<const char*>(f.message.data) + 1, 7);
    }
    // Six packets carry 42 bytes; the two of padding are cut off. With fewer packets sent the
    // result is just shorter.
    return m.substr(0, std::min<size_t>(m.size(), 40));
  }
  outC_opSendSOFT_PGNs soft{};
};

TEST_F(SoftBroadcast, SevenStepsOneFramePerCallThenWaitsForEnableToDrop) {
  // The flag starts set and is cleared by the first call without a failed send, so it must not be
  // read as a failure before then.
  EXPECT_TRUE(soft.error);  // after initialisation
  for (int step = 0; step < 7; ++step) {
    Step(kcg_true);
    EXPECT_EQ(Sent(1).size(), static_cast<size_t>(step + 1));
    EXPECT_EQ(soft.done, step == 6);
    EXPECT_FALSE(soft.error);
  }
  // The size is 1 count byte plus three fields of 12 characters with a closing star: 1 + 3 * 13 =
  // 40, hence 6 packets.
  EXPECT_EQ(DataOf(Sent(1)[0]), (Bytes{0x20, 40, 0, 6, 6, 0xDA, 0xFE, 0}));
  EXPECT_EQ(Sent(1)[0].id, 0x18ECFF21u);
  EXPECT_EQ(Sent(1)[6].id, 0x18EBFF21u);
  EXPECT_EQ(Message(), std::string("\x03L1_529      *p001.002    *6.508       *", 40));
  // Packet 6 starts at message byte 35. Field 3 covers bytes 27 to 38, so four of its blanks, the
  // star at byte 39 and two padding bytes remain.
  EXPECT_EQ(DataOf(Sent(1)[6]), (Bytes{6, ' ', ' ', ' ', ' ', '*', 0xFF, 0xFF}));
  Step(kcg_true);  // waiting: nothing more while enable stays
  Step(kcg_true);
  EXPECT_EQ(Sent(1).size(), 7u);
  // The done flag lasts for the one call that sent the last packet.
  EXPECT_FALSE(soft.done);
  Step(kcg_false);  // drops: the next enable starts again
  Step(kcg_false);
  EXPECT_EQ(Sent(1).size(), 7u);
  Step(kcg_true);
  EXPECT_EQ(Sent(1).size(), 8u);
  EXPECT_EQ(DataOf(Sent(1)[7])[0], 0x20);
}

TEST_F(SoftBroadcast, FieldsAreCutOrPaddedToTwelve) {
  SoftInputs in;
  in.a = -2000000000;
  in.b = 5;
  in.c = 77;  // c wins over b when nonzero
  in.d = 123456;
  in.e = -1;
  in.f = 2147483647;
  in.g = 0;
  for (int i = 0; i < 7; ++i) Step(kcg_true, in);
  // L77_-2000000000 is cut after 12 characters. The second field is padded with one blank, and -1
  // takes three places as -01. 2147483647.0 fits exactly.
  EXPECT_EQ(Message(), std::string("\x03L77_-2000000*p123456.-01 *2147483647.0*", 40));
  char text[13] = "abc";
  // The result is the length before padding; the buffer needs 13 bytes for the terminator.
  EXPECT_EQ(padField(text), 3);
  EXPECT_STREQ(text, "abc         ");
}

TEST_F(SoftBroadcast, FailedStepRepeatsWithItsFieldAndShowsInTheErrorFlag) {
  bool fail = false;
  rt().Program(112, [&](const ctl_host::Call&) { return fail ? std::optional<int64_t>(5) : std::nullopt; });
  for (int i = 0; i < 4; ++i) Step(kcg_true);  // announce, frames 1 to 3
  fail = true;
  Step(kcg_true);  // frame 4 (field 2's end, field 3's start) fails
  EXPECT_TRUE(soft.error);
  // The sequence number already counts the packet whose send failed.
  EXPECT_EQ(soft.transfer.last_sequence, 4);
  Step(kcg_true);
  EXPECT_TRUE(soft.error);
  fail = false;
  // Packets 4, 5 and 6. Failed sends are not among the sent frames, so the message below shows
  // neither a gap nor a repeat.
  for (int i = 0; i < 3; ++i) Step(kcg_true);
  EXPECT_FALSE(soft.error);
  EXPECT_TRUE(soft.done);
  EXPECT_EQ(Message(), std::string("\x03L1_529      *p001.002    *6.508       *", 40));
  Step(kcg_false);
  EXPECT_FALSE(soft.error);  // nothing sent
}

TEST_F(SoftBroadcast, DisabledBeforeTheAnnounceSendsNothing) {
  Step(kcg_false);
  Step(kcg_false);
  EXPECT_TRUE(Sent(1).empty());
  // The initial error flag is cleared even by a call that sends nothing.
  EXPECT_FALSE(soft.error);
  EXPECT_EQ(soft.transfer.last_sequence, 0);
}

// ---- both broadcasts through tshark, and the DM1 through a decoder of our own ----

struct DecodedDm1 {
  int amber_lamp = -1;
  std::vector<std::pair<uint32_t, int>> dtcs;  // SPN, FMI
  std::vector<int> occurrence_counts;
};

// J1939-73 DM1 from its message bytes (conversion method 0).
DecodedDm1 DecodeDm1(const Bytes& m) {
  DecodedDm1 d;
  d.amber_lamp = m.at(0) >> 2 & 3;
  for (size_t i = 2; i + 4 <= m.size(); i += 4) {
    const uint32_t spn = m[i] | m[i + 1] << 8 | (m[i + 2] >> 5) << 16;
    // Three bytes of 0xFF would read as SPN 0x7FFFF with FMI 31, which is taken as the end of the
    // list.
    if (spn == 0x7FFFF && m[i + 2] == 0xFF) break;  // padding
    d.dtcs.push_back({spn, m[i + 2] & 0x1F});
    d.occurrence_counts.push_back(m[i + 3] & 0x7F);
  }
  return d;
}

Bytes Hex(const std::string& s) {
  Bytes b;
  for (size_t i = 0; i + 1 < s.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return b;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream in(line);
  // getline yields no field after a trailing tab, so a line with empty data gives four; the list
  // is filled up to make f[4] valid.
  for (std::string s; std::getline(in, s, '\t');) f.push_back(s);
  while (f.size() < 5) f.push_back("");
  return f;
}

TEST_F(SoftBroadcast, CapturedBroadcastsDecodeInTsharkAndAsJ1939_73) {
  const std::string pcap = Dir() + "/own.pcap";
  ASSERT_TRUE(bus().StartCapture(pcap));
  Entries e;
  for (int i = 0; i < 3; ++i) e.push_back({521 + i, 5 + i});
  e.push_back({523933, 11});
  EXPECT_EQ(SendDm1(e, 4), 0);
  for (int i = 0; i < 7; ++i) Step(kcg_true);
  bus().StopCapture();

  const auto lines = Decode(pcap);
  ASSERT_EQ(lines.size(), 4u + 7u);  // announce and 3 packets; announce and 6 packets
  Bytes dm1;
  Bytes soft_message;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto f = Split(lines[i]);
    SCOPED_TRACE(lines[i]);
    // Four DTCs make 18 bytes and 3 packets, so frames 0 to 3 are the DM1 and the software
    // identification starts at frame 4.
    const bool announce = i == 0 || i == 4;
    EXPECT_EQ(f[0], i < 4 ? "7" : "6");                  // priority
    // These PGNs are 0xEC00 and 0xEB00: for a PDU1 frame the destination byte is not part of the
    // PGN.
    EXPECT_EQ(f[1], announce ? "60416" : "60160");       // TP.CM, TP.DT
    EXPECT_EQ(f[2], "33");                               // source 0x21
    EXPECT_EQ(f[3], "255");                              // to all
    const Bytes data = Hex(f[4]);
    if (announce) {
      EXPECT_EQ(data, i == 0 ? (Bytes{0x20, 18, 0, 3, 0xFF, 0xCA, 0xFE, 0}) : (Bytes{0x20, 40, 0, 6, 6, 0xDA, 0xFE, 0}));
      continue;
    }
    Bytes& m = i < 4 ? dm1 : soft_message;
    EXPECT_EQ(data.at(0), static_cast<int>(m.size() / 7 + 1));  // sequence numbers from 1
    m.insert(m.end(), data.begin() + 1, data.end());
  }
  // Three packets bring 21 bytes; the cut to the announced 18 removes the padding.
  dm1.resize(18);
  const DecodedDm1 d = DecodeDm1(dm1);
  EXPECT_EQ(d.amber_lamp, 1);
  EXPECT_EQ(d.dtcs, (std::vector<std::pair<uint32_t, int>>{{521, 5}, {522, 6}, {523, 7}, {523933, 11}}));
  EXPECT_EQ(d.occurrence_counts, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(std::string(soft_message.begin(), soft_message.begin() + 40),
            std::string("\x03L1_529      *p001.002    *6.508       *", 40));
}

}  // namespace
}  // namespace j1939_test
