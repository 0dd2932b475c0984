// The keyboard layout tables and the master-message cache that fills itself through the
// PS-online terminal's queries and external variables.
#include "vemtic_source/psonline_messages.h"

#include <gtest/gtest.h>

#include <sstream>

#include "display_source/monitor_services.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "terminal_fixture.h"
#include "vemtic_source/keyboard_tables.h"
#include "vemtic_source/monitor_functions.h"
#include "vemtic_source/psonline.h"

using terminal_test::Feed;
using terminal_test::Screen;

namespace {

// Checks keyboard lookups by key and modifier, then the cache behind psonline_getmessage. A first
// call for a message returns empty values and queues requests; the terminal's cycle sends them as
// MC and MO frames, and fed answers reach the cache for a later call to read. The message tests
// reach their terminal through one global registration, so each fixture registers its own and
// withdraws it.
const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

TEST(KeyboardTables, BuiltInLayoutByModifier) {
  keyboard_tables_init();
  const struct {
    uint8_t key, modifier, character;
  } cases[] = {
      {0x1D, 0, 0x79},  {0x1D, 2, 0x59},  {0x1D, 8, 0},     {0x1C, 0, 0x7A},  {0x04, 1, 0x01},  {0x13, 3, 0xF0},
      {0x13, 2, 0x50},  {0x64, 2, 0x3E},  {0x64, 3, 0},     {0x14, 64, 0x40}, {0x14, 5, 0x40},  {0x3A, 4, 0xA8},
      {0x2D, 0, 0xDF},  {0xFF, 0, 0xAA},  {0x27, 17, 0x93}, {0x28, 16, 0x9D}, {0x04, 65, 0},    {0x1E, 0, 0x31},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyboard_translate_char(c.key, c.modifier), c.character)
        << std::hex << int(c.key) << " with " << int(c.modifier);
  }
  keyboard_set_caps_lock(true);
  EXPECT_EQ(keyboard_translate_char(0x04, 0), 0x41);
  // Caps lock outlives the call, so it goes off again before the unshifted lookups below.
  keyboard_set_caps_lock(false);
  // A downloaded table replaces slots 0 to 4 only; null brings the built-in one back.
  auto table = std::make_shared<KeyboardTable>();
  (*table)[0x1D] = 0x7A;
  // Only key 0x1D is set in this table, so the 0xA8 expected for 0x3A must still come from the
  // built-in layout.
  keyboard_table_set(0, table);
  keyboard_table_set(5, table);
  EXPECT_EQ(keyboard_translate_char(0x1D, 0), 0x7A);
  EXPECT_EQ(keyboard_translate_char(0x3A, 4), 0xA8);
  keyboard_table_set(0, nullptr);
  EXPECT_EQ(keyboard_translate_char(0x1D, 0), 0x79);
  // The services the graphic controller asks go through the same tables once registered.
  MonitorEmulationServices services;
  services.translate_char = &keyboard_translate_char;
  monitor_register_services(services);
  EXPECT_EQ(charset_translate_char(0x1D, 2), 0x59);
  // Empty services take the function pointer out again, so that later tests do not inherit it.
  monitor_register_services(MonitorEmulationServices{});
}

class MessagesTest : public ::testing::Test {
 protected:
  // After a skip the terminal is never registered, but TearDown still runs; registering null then
  // changes nothing.
  void SetUp() override {
    term_.set_checksum_mode(kPsoChecksumNone);
    term_.open_queues();
    // The queues share the user's queue memory (ulimit -q) with every other program.
    if (!term_.queues_open()) GTEST_SKIP() << "no room for the PS-online queues in the queue memory";
    term_.clear_lists();
    psonline_register_terminal(&term_);
  }
  // The registration holds a plain pointer to term_, which must be withdrawn before the member is
  // destroyed.
  void TearDown() override { psonline_register_terminal(nullptr); }
  std::string Take() {
    std::string text = out_.str();
    out_.str("");
    return text;
  }
  // The flags start at 9, a value no test expects, so an output left unwritten shows up.
  struct Answer {
    uint32_t ack = 9, active = 9, valid = 9, known = 9;
    std::string text;
  };
  Answer Get(int32_t number) {
    Answer a;
    char text[kMessageTextSize] = "stale";
    EXPECT_EQ(psonline_getmessage(number, text, &a.ack, &a.active, &a.valid, &a.known, 1), 0u);
    a.text = text;
    return a;
  }
  // The terminal's cycle: external variables into the list, defined and read; queries out.
  void Cycle() {
    term_.CheckandAddExternal();
    term_.txreq_defcompllist();
    term_.txreq_query();
  }
  Screen screen_;
  std::istringstream in_;
  std::ostringstream out_;
  // Declared last because it is built from the streams and the container, and so is destroyed
  // before them.
  psonline term_{&in_, &out_, nullptr, screen_.container.get()};
};

TEST_F(MessagesTest, AMessageIsRequestedAndAnsweredFromTheCache) {
  std::string pool = monitor_get_message_pool() ? monitor_get_message_pool() : "0";
  const std::string infix = pool == "0" ? "" : pool + ".";
  Answer a = Get(5);
  EXPECT_EQ(a.known + a.valid + a.ack + a.active, 0u);
  EXPECT_EQ(a.text, "");
  Get(0);  // never requested
  Cycle();
  const std::string active = "%SX3." + infix + "2.5", ack = "%SX3." + infix + "3.5", text = "%SZ3." + infix + "2.5";
  EXPECT_EQ(Take(), "\x1bMC" + active + "\t" + ack + "\r\x1bMO" + text + "\r");
  // Only the flags have come: not yet known.
  term_.txreq_readlist();
  Take();
  // Values follow the list order of the MC frame: active becomes 1, acknowledged 0.
  Feed(term_, "\x1bmr1\t0\r");
  a = Get(5);
  EXPECT_EQ(a.known, 0u);
  // A bare CR would end the frame, so it travels as DLE and 'M': 0x4D - 0x40 = 0x0D.
  Feed(term_, "\x1bmo" + text + "\tOil \x10Mpressure\r");
  a = Get(5);
  EXPECT_EQ(a.known, 1u);
  EXPECT_EQ(a.valid, 1u);
  EXPECT_EQ(a.active, 1u);
  EXPECT_EQ(a.ack, 0u);
  EXPECT_EQ(a.text, "Oil \rpressure");
  // Inactive but acknowledged reads as neither, and not valid.
  Take();
  Feed(term_, "\x1bmv 0\t!1\r");
  a = Get(5);
  EXPECT_EQ(a.known, 1u);
  EXPECT_EQ(a.valid + a.ack + a.active, 0u);
}

TEST_F(MessagesTest, TheOldestEntryIsReusedAndItsLateAnswerIgnored) {
  // 500 messages fill the cache, so the next new number has to displace one.
  for (int32_t n = 1; n <= 500; ++n) {
    Get(n);
    term_.CheckandAddExternal();
  }
  term_.txreq_query();
  Take();
  Get(501);  // takes the entry of message 1
  term_.txreq_query();
  Take();
  const std::string pool = monitor_get_message_pool() ? monitor_get_message_pool() : "0";
  const std::string infix = pool == "0" ? "" : pool + ".";
  Feed(term_, "\x1bmo%SZ3." + infix + "2.1\tlate\r");
  Feed(term_, "\x1bmo%SZ3." + infix + "2.501\tnew\r");
  // Flags of 501 arrive through their own list entries.
  term_.CheckandAddExternal();
  // Each message adds two flag variables and displaced ones stay listed: 501 x 2 = 1002.
  EXPECT_EQ(term_.list_count(), 1002u);
  const Answer a = Get(501);
  // The text of 501 has come but its flags have not, so the message stays unknown and its text
  // reads empty.
  EXPECT_EQ(a.known, 0u);
  EXPECT_EQ(a.text, "");
}

TEST_F(MessagesTest, StateWordsAndAcknowledgement) {
  uint32_t state[5] = {9, 9, 9, 9, 9};
  ASSERT_EQ(psonline_getmessagestate(state), 0u);
  term_.CheckandAddExternal();
  ASSERT_EQ(term_.list_count(), 5u);
  term_.txreq_defcompllist();
  term_.txreq_readlist();
  Take();
  Feed(term_, "\x1bmr20\t21\t22\t23\t24\r");
  Take();
  ASSERT_EQ(psonline_getmessagestate(state), 0u);
  // The list order differs from the result order: the second listed value, 21, lands in state[3]
  // and the fifth, 24, in state[1].
  EXPECT_EQ(std::vector<uint32_t>(state, state + 5), (std::vector<uint32_t>{20, 24, 23, 21, 22}));
  ASSERT_EQ(psonline_setmessageack(7), 0u);
  term_.txreq_writeonce();
  const std::string sent = Take();
  EXPECT_EQ(sent.substr(0, 3), "\x1bMS");
  // Acknowledging message 7 writes 1 to its variable in group 3, the one read back as the
  // acknowledge flag.
  EXPECT_NE(sent.find(".3.7\t1\r"), std::string::npos) << sent;
  psonline_register_terminal(nullptr);
  // Without a terminal the call still succeeds and overwrites the earlier 20 with 0.
  ASSERT_EQ(psonline_getmessagestate(state), 0u);
  EXPECT_EQ(state[0], 0u);
}

}  // namespace
