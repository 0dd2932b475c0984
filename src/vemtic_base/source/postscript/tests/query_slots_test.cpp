/*
 * Exercises numbered query slots, the bridge that carries query answers to them, and two
 * converters that need no slot. In the usual path a slot is allocated and started, an XML answer
 * is handed to the bridge, and a processing call on the test's own thread loads the answer table
 * and turns its column 1 into the slot's elements. The table must be named "S" plus the slot
 * number, or the slot ends up failed. The fixture brings the bridge up before a test and shuts it
 * down afterwards, so tests share no slots.
 */
#include "ps_query_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "database/database.h"
#include "message_component/msg_put.h"
#include "vemtic_test/temp_root.h"

using PostScript::GenericValue;
using PostScript::GenericValueArray;

namespace {

// Answers are made on several host threads at once: each takes its own table id.
int NextTableId() {
  // The increment and the read are one atomic step, so two threads cannot get the same id. The
  // first id handed out is 901.
  static std::atomic<int> id{900};
  return ++id;
}

// A query answer: one table named name whose column 1 has the given type and rows.
std::string Answer(const std::string& name, const std::string& type, const std::vector<std::string>& rows,
                   int reserve = 0) {
  // Name, type and rows are pasted in without escaping, so they must already be valid XML text.
  // The type becomes an empty element such as <integer/>, and reserve asks for rows beyond those
  // listed.
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Database><Version>00001</Version><Table>"
                    "<TableID>" + std::to_string(NextTableId()) + "</TableID>"
                    "<TableName>" + name + "</TableName><Writeable>true</Writeable>"
                    "<ReserveRows>" + std::to_string(reserve) + "</ReserveRows>"
                    "<Column><ColumnName>value</ColumnName><DataType><" + type + "/></DataType>";
  for (const std::string& row : rows) doc += "<Row>" + row + "</Row>";
  return doc + "</Column></Table></Database>";
}

class QuerySlots : public testing::Test {
 protected:
  // A constructor cannot use the ASSERT macros, because they return from the function; a failed
  // start is recorded and the test body still runs.
  QuerySlots() { EXPECT_EQ(query_bridge_init(), 0u); }
  ~QuerySlots() override { query_bridge_shutdown(); }

  // A count of 0 leaves the size open until the first setter call. If allocation fails the result
  // stays 0, which the slot functions reject as a number.
  uint32_t Alloc(uint32_t count = 0) {
    uint32_t number = 0;
    EXPECT_EQ(query_slot_alloc(count, &number), 0u);
    return number;
  }
  // Works on freed slots too, which lets a test read the error left by a late answer.
  query_slot_status Status(uint32_t number) {
    query_slot_status status{};
    EXPECT_EQ(query_slot_get_status(number, &status), 0u);
    return status;
  }
  // Starts a query without a host and delivers the answer.
  void Deliver(uint32_t number, const std::string& xml) {
    // The null handler means nobody is asked to run the query; the answer is supplied by the next
    // call. Processing returns 0 even when the answer is unusable, so callers must look at the
    // slot's state for the outcome.
    query_slot_start(number, "t", "c", "", nullptr);
    query_bridge_answer(1, xml.c_str(), number);
    EXPECT_EQ(query_bridge_process(), 0u);
  }

  // Members are built before the constructor body and destroyed after the destructor body, so the
  // temporary root outlives the bridge at both ends.
  vemtic::test::TempRoot root_;
};

TEST_F(QuerySlots, SlotWrittenWithoutACountGetsElevenElements) {
  const uint32_t n = Alloc();
  EXPECT_EQ(query_slot_set_int(n, 3, 42), 0u);
  EXPECT_EQ(Status(n).count, 11u);
  // Eleven elements means indexes 0 to 10, so 11 is the first one outside.
  EXPECT_EQ(query_slot_set_int(n, 11, 1), 0x47000095u);
  int32_t value = 0;
  EXPECT_EQ(query_slot_get_int(n, 3, &value), 0u);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(query_slot_changed(n, 3), 1);
  EXPECT_EQ(query_slot_changed(n, 2), 0);
  // The count only comes into being with an index inside it.
  const uint32_t far = Alloc();
  EXPECT_EQ(query_slot_set_int(far, 20, 1), 0x47000095u);
}

TEST_F(QuerySlots, SettersAndGettersCheckTheirArguments) {
  uint8_t byte = 0;
  EXPECT_EQ(query_slot_set_int(1, 0, 1), 0x47000094u);  // no slots at all
  // With four elements the valid indexes are 0 to 3. The size is known here, but there is nothing
  // to read until a setter has fixed the type.
  const uint32_t n = Alloc(4);
  EXPECT_EQ(query_slot_get_byte(n, 0, &byte), 0x47000094u);  // no values yet
  EXPECT_EQ(query_slot_set_float(n, 0, 1.5f), 0u);
  EXPECT_EQ(query_slot_set_int(n, 1, 2), 0x4700009bu);  // the slot took the first setter's type
  EXPECT_EQ(query_slot_get_byte(n, 0, &byte), 0x4700009bu);
  EXPECT_EQ(query_slot_set_float(n, 4, 1.0f), 0x47000095u);
  // Number 0 and a number past the last slot give the same code as a bad index.
  EXPECT_EQ(query_slot_set_float(0, 0, 1.0f), 0x47000095u);
  EXPECT_EQ(query_slot_set_float(n + 1, 0, 1.0f), 0x47000095u);
  float real = 0;
  EXPECT_EQ(query_slot_get_float(n, 0, &real), 0u);
  EXPECT_EQ(real, 1.5f);
  EXPECT_EQ(query_slot_get_float(n, 9, &real), 0x47000095u);

  const uint32_t s = Alloc(2);
  EXPECT_EQ(query_slot_set_string(s, 1, "a long text"), 0u);
  // Room for four characters and the terminator: the text is cut to "a lo" and the call still
  // succeeds.
  char small[5];
  EXPECT_EQ(query_slot_get_string(s, 1, small, sizeof small), 0u);
  EXPECT_STREQ(small, "a lo");
  // Element 0 was never written, but setting element 1 made the whole slot a string slot, so it
  // reads as empty text.
  EXPECT_EQ(query_slot_get_string(s, 0, small, sizeof small), 0u);
  EXPECT_STREQ(small, "");
  // The type belongs to the slot and not to the element, so even the unwritten element refuses a
  // byte. The word set next is independent of that type.
  EXPECT_EQ(query_slot_set_byte(s, 0, 1), 0x4700009bu);
  EXPECT_EQ(query_slot_set_word(s, 77), 0u);
  EXPECT_EQ(Status(s).word, 77u);
}

TEST_F(QuerySlots, FreeingTwiceAndReuse) {
  const uint32_t a = Alloc();
  const uint32_t b = Alloc();
  EXPECT_EQ(query_slot_free(a), 0u);
  EXPECT_EQ(query_slot_free(a), 0x4b000087u);
  EXPECT_EQ(query_slot_set_int(a, 0, 1), 0x4b000087u);
  EXPECT_EQ(query_slot_set_word(a, 1), 0x4b000087u);
  EXPECT_EQ(Alloc(), a);  // the first free slot is reused
  // A number that was never allocated gives the range code, unlike a freed slot, which has its
  // own.
  EXPECT_EQ(query_slot_free(9), 0x47000095u);
  // A slot that ran a query is no longer new.
  EXPECT_EQ(query_slot_start(b, "t", "c", "", nullptr), 0u);
  // No answer has arrived for b, and both freeing and writing are refused with 4095.
  EXPECT_EQ(query_slot_free(b), 4095u);
  EXPECT_EQ(query_slot_set_int(b, 0, 1), 4095u);
}

TEST_F(QuerySlots, KeyedSlotsAreFoundAgainAndResized) {
  uint32_t first = 0, again = 0, other = 0;
  ASSERT_EQ(query_slot_alloc_keyed(3, 55, &first), 0u);
  query_slot_set_string(first, 2, "kept?");
  // The same key returns the same slot, now cut from three elements to two, so index 2, where the
  // text was stored, is out of range.
  ASSERT_EQ(query_slot_alloc_keyed(2, 55, &again), 0u);
  EXPECT_EQ(again, first);
  EXPECT_EQ(Status(first).count, 2u);
  char text[8];
  EXPECT_EQ(query_slot_get_string(first, 2, text, sizeof text), 0x47000095u);
  ASSERT_EQ(query_slot_alloc_keyed(2, 56, &other), 0u);
  EXPECT_NE(other, first);
  EXPECT_EQ(Status(other).key, 56);
}

struct RecordingHandler : query_slot_handler {
  std::vector<std::string> calls;
  errorcode_t result = 0;
};

errorcode_t StartQuery(query_slot_handler* base, uint32_t number, const char* a1, const char* a2, const char* a3,
                       const char* table) {
  // The callback only receives the base pointer. The downcast is valid because the tests install
  // this function on RecordingHandler objects only.
  auto* h = static_cast<RecordingHandler*>(base);
  h->calls.push_back(std::to_string(number) + "|" + a1 + "|" + a2 + "|" + a3 + "|" + table);
  return h->result;
}

TEST_F(QuerySlots, StartCallsTheHandlerWithTheResultTable) {
  RecordingHandler handler{};
  handler.start = StartQuery;
  const uint32_t n = Alloc();
  EXPECT_EQ(query_slot_start(n, "tbl", "col", "id=1", &handler), 0u);
  ASSERT_EQ(handler.calls.size(), 1u);
  EXPECT_EQ(handler.calls[0], std::to_string(n) + "|tbl|col|id=1|S" + std::to_string(n));
  EXPECT_EQ(Status(n).query_state, QUERY_SLOT_RUNNING);
  EXPECT_EQ(Status(n).is_new, 0u);

  // The handler's code comes back from the start call unchanged, and the slot is marked failed.
  handler.result = 0x44000001;
  EXPECT_EQ(query_slot_start(n, "tbl", "col", "", &handler), 0x44000001u);
  EXPECT_EQ(Status(n).query_state, QUERY_SLOT_FAILED);

  const uint32_t typed = Alloc();
  // A slot whose type was already set by a setter cannot be started as a query.
  query_slot_set_int(typed, 0, 1);
  EXPECT_EQ(query_slot_start(typed, "t", "c", "", &handler), 0x4b000088u);
}

TEST_F(QuerySlots, StringAnswerFillsTheSlotAndShorterAnswersDropElements) {
  const uint32_t n = Alloc();
  const std::string table = "S" + std::to_string(n);
  Deliver(n, Answer(table, "string", {"a", "b", "c", "d", "e"}));
  query_slot_status status = Status(n);
  EXPECT_EQ(status.query_state, QUERY_SLOT_DONE);
  EXPECT_EQ(status.type, QUERY_SLOT_STRING);
  EXPECT_EQ(status.count, 5u);
  char text[8];
  EXPECT_EQ(query_slot_get_string(n, 4, text, sizeof text), 0u);
  EXPECT_STREQ(text, "e");
  EXPECT_EQ(database_find_table(table.c_str()), nullptr);  // the answer table is gone again

  // The second answer replaces the first: five elements become two, so index 2, valid before, is
  // now rejected.
  Deliver(n, Answer(table, "string", {"x", "y"}));
  EXPECT_EQ(Status(n).count, 2u);
  EXPECT_EQ(query_slot_get_string(n, 0, text, sizeof text), 0u);
  EXPECT_STREQ(text, "x");
  EXPECT_EQ(query_slot_get_string(n, 2, text, sizeof text), 0x47000095u);
  std::string formatted;
  query_slot_format(n, formatted);
  EXPECT_EQ(formatted, "x, y");
}

TEST_F(QuerySlots, AnswersOfEachColumnType) {
  // Signed and unsigned columns share the integer slot type, and hexadecimal text is accepted, so
  // 0x10 reads as 16. Booleans are stored as bytes, with "true" and "1" both giving 1. Floats are
  // formatted to five significant digits, so 123456 becomes 1.2346e+05.
  struct Case {
    const char* type;
    std::vector<std::string> rows;
    uint32_t slot_type;
    const char* formatted;
  } cases[] = {
      {"integer", {"1", "-2", "30"}, QUERY_SLOT_INTEGER, "1, -2, 30"},
      {"uinteger", {"0x10", "7"}, QUERY_SLOT_INTEGER, "16, 7"},
      {"float", {"0.5", "123456"}, QUERY_SLOT_FLOAT, "0.5, 1.2346e+05"},
      {"bool", {"true", "0", "1"}, QUERY_SLOT_BYTE, "1, 0, 1"},
  };
  for (const Case& c : cases) {
    const uint32_t n = Alloc();
    Deliver(n, Answer("S" + std::to_string(n), c.type, c.rows));
    EXPECT_EQ(Status(n).type, c.slot_type) << c.type;
    std::string formatted;
    query_slot_format(n, formatted);
    EXPECT_EQ(formatted, c.formatted) << c.type;
  }
}

TEST_F(QuerySlots, ReserveRowsAreEmptyElements) {
  const uint32_t n = Alloc();
  // Two rows plus two reserved ones make four elements, so index 3 is a reserved one. The value
  // below starts at -1 to prove that the getter really wrote the 0.
  Deliver(n, Answer("S" + std::to_string(n), "integer", {"4", "5"}, 2));
  EXPECT_EQ(Status(n).count, 4u);
  int32_t value = -1;
  EXPECT_EQ(query_slot_get_int(n, 3, &value), 0u);
  EXPECT_EQ(value, 0);
}

TEST_F(QuerySlots, BadAnswersMarkTheQueryFailed) {
  const uint32_t n = Alloc();
  query_slot_start(n, "t", "c", "", nullptr);
  query_bridge_answer(1, "<Database><Table>", n);  // not well-formed
  EXPECT_EQ(query_bridge_process(), 0u);
  EXPECT_EQ(Status(n).query_state, QUERY_SLOT_FAILED);
  EXPECT_NE(Status(n).last_error, 0u);

  const uint32_t m = Alloc();
  // A failure report takes effect at once, without a processing call, and on a slot that was never
  // started.
  query_bridge_answer(0, "", m);  // the host reports a failed query
  EXPECT_EQ(Status(m).query_state, QUERY_SLOT_FAILED);
  EXPECT_EQ(Status(m).last_error, 0x450001ddu);

  query_slot_free(m);
  query_bridge_answer(1, "<x/>", m);
  EXPECT_EQ(Status(m).last_error, 0x4b000087u);
  query_bridge_answer(1, "<x/>", 99);  // no such slot: only the message
  // An answer for a table of another name leaves no column 1 to read.
  const uint32_t k = Alloc();
  Deliver(k, Answer("Other", "integer", {"1"}));
  EXPECT_EQ(Status(k).query_state, QUERY_SLOT_FAILED);
}

TEST_F(QuerySlots, ReleaseTableEmptiesTheSlot) {
  const uint32_t n = Alloc();
  EXPECT_EQ(query_slot_release_table(n), 0x4b000089u);  // still new
  query_slot_start(n, "t", "c", "", nullptr);
  // The error return does not mean that nothing happened: the slot is still emptied and becomes
  // new again.
  EXPECT_EQ(query_slot_release_table(n), 0x47000095u);  // no table "S<n>"
  EXPECT_EQ(Status(n).is_new, 1u);
  EXPECT_EQ(Status(n).count, 0u);
  EXPECT_EQ(Status(n).slot_state, 2u);
}

TEST_F(QuerySlots, ProcessingNeedsTheBridge) {
  query_bridge_shutdown();
  EXPECT_EQ(query_bridge_process(), 0x470000d8u);
  EXPECT_EQ(query_slot_post_answer(1, "<x/>"), 0x470000d7u);
  // The reset makes processing work again after the shutdown.
  EXPECT_EQ(query_bridge_reset(), 0u);
  EXPECT_EQ(query_bridge_process(), 0u);
}

TEST_F(QuerySlots, AnswersPostedFromOtherThreadsAreAllProcessed) {
  std::vector<uint32_t> numbers;
  // Slots are allocated and started before any thread exists, so only the delivery of answers runs
  // alongside processing.
  for (int i = 0; i < 4; ++i) {
    numbers.push_back(Alloc());
    query_slot_start(numbers.back(), "t", "c", "", nullptr);
  }
  std::vector<std::thread> hosts;
  for (uint32_t n : numbers) {
    hosts.emplace_back([n] {
      // The XML text is a temporary that ends with this call, while processing may come later on
      // the main thread. Each answer carries its slot's own number, so a mixed-up delivery would
      // show.
      query_bridge_answer(1, Answer("S" + std::to_string(n), "integer", {std::to_string(n)}).c_str(), n);
    });
  }
  // These rounds race with the posting threads and may find nothing. After the join all answers
  // have been posted, so the one last call must handle whatever is left, up to all four.
  for (int k = 0; k < 20; ++k) query_bridge_process();
  for (auto& t : hosts) t.join();
  query_bridge_process();
  for (uint32_t n : numbers) {
    int32_t value = 0;
    EXPECT_EQ(query_slot_get_int(n, 0, &value), 0u);
    EXPECT_EQ(value, static_cast<int32_t>(n));
  }
}

TEST_F(QuerySlots, AnswerToArrayConvertsColumnOne) {
  GenericValueArray out;
  // No slot or processing call is involved: the caller names the table and gets the values
  // directly.
  ASSERT_EQ(query_answer_to_array(Answer("R1", "float", {"1.5", "2", "-3"}).c_str(), "R1", out), 0u);
  ASSERT_EQ(out.Size(), 3u);
  EXPECT_EQ(out.At(2), GenericValue::Real(-3.0f));
  ASSERT_EQ(query_answer_to_array(Answer("R1", "string", {"x"}).c_str(), "R1", out), 0u);  // replaces R1
  EXPECT_EQ(out.Size(), 1u);
  EXPECT_EQ(out.At(0), GenericValue::String("x"));
  ASSERT_EQ(query_answer_to_array(Answer("R1", "bool", {"1", "0"}).c_str(), "R1", out), 0u);
  EXPECT_EQ(out.At(0), GenericValue::Boolean(true));
  // Text that cannot be parsed and a table name that is absent from the answer give different
  // codes.
  EXPECT_EQ(query_answer_to_array("not xml", "R2", out), 0x450001bfu);
  EXPECT_EQ(query_answer_to_array(Answer("R3", "integer", {"1"}).c_str(), "R4", out), 0x450001d2u);
}

TEST(IntToText, DigitsOfEachRadix) {
  // The longest case is radix 2 with 32 digits and a terminator, 33 characters, so 34 is enough.
  char buffer[34];
  EXPECT_STREQ(int_to_text(255, buffer, 16), "ff");
  EXPECT_STREQ(int_to_text(-12, buffer, 10), "-12");
  // Radix 10 writes a minus sign, while radix 16 and 2 show the 32-bit pattern of a negative
  // number.
  EXPECT_STREQ(int_to_text(-1, buffer, 16), "ffffffff");
  // This value has no positive counterpart in 32 bits, so simply negating it would overflow.
  EXPECT_STREQ(int_to_text(INT32_MIN, buffer, 10), "-2147483648");
  EXPECT_STREQ(int_to_text(-1, buffer, 2), "11111111111111111111111111111111");
  EXPECT_STREQ(int_to_text(35, buffer, 36), "z");
  EXPECT_STREQ(int_to_text(0, buffer, 8), "0");
  // A radix of 1 cannot be used and yields an empty string.
  EXPECT_STREQ(int_to_text(5, buffer, 1), "");
}

}  // namespace
