// The ring: numbering, range limits, start-up counts and the shared queue.
#include <mqueue.h>

#include "display_osal/display_osal.h"
#include "display_std_lib/settings.h"
#include "fixture.h"

namespace {

using msgstack_test::MessageStackTest;

// Entry i carries i in its time, code and info1, so an entry read back tells where it was put.
// Each call starts again at 0.
void Fill(uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    msgstack_entry_t e{0x46000000u, i, 0x46000000u + i, i, 0};
    msgstack_append(&e);
  }
}

TEST_F(MessageStackTest, OnlyTheNewest14743EntriesAreReadable) {
  // 20000 - 14743 = 5257 is the oldest readable index, so number 5258 is the first one accepted.
  // Number n holds the entry Fill made with i = n - 1.
  Fill(20000);
  ASSERT_EQ(msgstack_init(), 0u);
  uint32_t code = 0;
  EXPECT_EQ(msgstack_get_entry(5257, MSGSTACK_ALL, &code, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            MSGSTACK_ERR_RANGE);
  EXPECT_EQ(msgstack_get_entry(5258, MSGSTACK_ALL, &code, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0u);
  EXPECT_EQ(code, 0x46000000u + 5257);
  EXPECT_EQ(msgstack_get_entry(20000, MSGSTACK_ALL, &code, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0u);
  EXPECT_EQ(code, 0x46000000u + 19999);
  EXPECT_EQ(msgstack_get_entry(20001, MSGSTACK_ALL, &code, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            MSGSTACK_ERR_RANGE);
  // The index is number - 1 and is not reduced to a slot of the ring.
  EXPECT_EQ(msgstack_stack_index(5258, MSGSTACK_ALL), 5257u);
  EXPECT_EQ(msgstack_stack_index(5257, MSGSTACK_ALL), 0xFFFFFFFFu);
}

TEST_F(MessageStackTest, HundredEntries) {
  Fill(100);
  ASSERT_EQ(msgstack_init(), 0u);
  msgstack_entry_t e;
  EXPECT_EQ(msgstack_get_raw(100, MSGSTACK_ALL, &e), 0u);
  // Numbering starts at 1, so number 100 holds the entry made with i = 99.
  EXPECT_EQ(e.info1, 99u);
  EXPECT_EQ(msgstack_get_raw(101, MSGSTACK_ALL, &e), MSGSTACK_ERR_RANGE);
  EXPECT_EQ(msgstack_get_raw(0, MSGSTACK_ALL, &e), MSGSTACK_ERR_RANGE);
  EXPECT_EQ(msgstack_get_raw(1, MSGSTACK_ALL, &e), 0u);
  EXPECT_EQ(e.info1, 0u);
}

TEST_F(MessageStackTest, EntriesKeptOverStartUpAreCountedApart) {
  Fill(30);
  ASSERT_EQ(msgstack_init(), 0u);  // the magic is there: the 30 entries stay
  EXPECT_EQ(msgstack_count(MSGSTACK_ALL), 30u);
  EXPECT_EQ(msgstack_count(MSGSTACK_SINCE_STARTUP), 0u);
  // An unknown mode counts nothing.
  EXPECT_EQ(msgstack_count(7), 0u);
  Fill(5);
  EXPECT_EQ(msgstack_count(MSGSTACK_SINCE_STARTUP), 5u);
  uint32_t code = 0, group = 0, subgroup = 0, priority = 0, state = 0, i1 = 0, i2 = 0, occ = 0;
  // Number 1 since start-up is index 30 in the ring. Fill started again at 0, so info1 0 and the
  // bare code identify it.
  EXPECT_EQ(msgstack_get_entry(1, MSGSTACK_SINCE_STARTUP, &code, &group, &subgroup, &priority, &state, &i1, &i2, &occ),
            0u);
  EXPECT_EQ(i1, 0u);  // the first one appended after start-up
  EXPECT_EQ(code, 0x46000000u);
  // Five entries are new, so 6 is out of range; with a null entry only the range is checked.
  EXPECT_EQ(msgstack_get_raw(6, MSGSTACK_SINCE_STARTUP, nullptr), MSGSTACK_ERR_RANGE);
  // A second init is refused until msgstack_exit has been called.
  EXPECT_EQ(msgstack_init(), MSGSTACK_ERR_INITIALISED);
}

TEST_F(MessageStackTest, EntryFieldsComeApart) {
  // The flags add up to 0x43FEA08B. The occurrence field 254 is read back as 255, because the
  // first occurrence is not in it.
  msgstack_entry_t e{0x4300A000u | (254u << 16) | 0x8B, 77, 0x4300001e, 1, 2};
  msgstack_append(&e);
  uint32_t code = 0, group = 0, subgroup = 0, priority = 0, state = 0, i1 = 0, i2 = 0, occ = 0;
  ASSERT_EQ(msgstack_get_entry(1, MSGSTACK_ALL, &code, &group, &subgroup, &priority, &state, &i1, &i2, &occ), 0u);
  EXPECT_EQ(code, 0x4300001eu);
  EXPECT_EQ(group, 4u);
  EXPECT_EQ(subgroup, 3u);
  EXPECT_EQ(priority, 10u);
  EXPECT_EQ(state, 0x8Bu);
  EXPECT_EQ(i1, 1u);
  EXPECT_EQ(i2, 2u);
  EXPECT_EQ(occ, 255u);
}

TEST_F(MessageStackTest, RingWithoutMagicIsReset) {
  // The fixture has cleared the ring and with it the magic, so init sets up an empty one.
  ASSERT_EQ(msgstack_init(), 0u);
  EXPECT_EQ(msgstack_count(MSGSTACK_ALL), 0u);
  system_record()->msgstack_position = 99;
  // The position is checked only in init, so the stack has to be closed and opened again.
  EXPECT_EQ(msgstack_exit(), 0u);
  ASSERT_EQ(msgstack_init(), 0u);
  EXPECT_EQ(system_record()->msgstack_position, 0u);  // beyond the ring's count
}

TEST_F(MessageStackTest, SharedQueueKeepsItsRecordSizeAndOutlivesTheStack) {
  // The fixture's small queue must go first, or init would find it in place of creating one with
  // the full count.
  mq_close(queue_);
  queue_ = 0;
  msgQUnlink(MSG_PUT_QUEUE);
  ASSERT_EQ(msgstack_init(), 0u);
  const std::string name = vemtic::settings::QueueName(MSG_PUT_QUEUE);
  mqd_t q = mq_open(name.c_str(), O_RDONLY);
  // mq_open reports failure as -1, whereas msgQCreate answers 0.
  ASSERT_NE(q, static_cast<mqd_t>(-1));
  mq_attr attr{};
  ASSERT_EQ(mq_getattr(q, &attr), 0);
  EXPECT_EQ(attr.mq_maxmsg, MSG_PUT_QUEUE_MSGS);
  EXPECT_EQ(attr.mq_msgsize, MSG_RECORD_SIZE);
  mq_close(q);
  // Programs that put messages still reach the store after the stack is gone.
  EXPECT_EQ(msgstack_exit(), 0u);
  q = mq_open(name.c_str(), O_RDONLY);
  EXPECT_NE(q, static_cast<mqd_t>(-1));
  if (q != static_cast<mqd_t>(-1)) mq_close(q);
  // The full-size queue is removed at once, as it counts against the memory shared by tests
  // running in parallel.
  msgQUnlink(MSG_PUT_QUEUE);
}

// The name tables need neither ring nor queue, so there is no fixture. Priority 2 is in range but
// has no name; 16 is out of range.
TEST(MessageNames, GroupsSubgroupsAndPriorities) {
  EXPECT_STREQ(msg_group_name(0x4300001e), "outer");
  EXPECT_STREQ(msg_subgroup_name(0x43000000, 3), "syscheck");
  EXPECT_STREQ(msg_subgroup_name(0x43000000, 16), "");
  EXPECT_STREQ(msg_priority_name(10), "error");
  EXPECT_STREQ(msg_priority_name(2), "");
  EXPECT_STREQ(msg_priority_name(16), "");
  uint32_t g = 0, s = 0;
  EXPECT_EQ(msg_group_by_name("applicat", &g), 0u);
  EXPECT_EQ(g, 8u);
  EXPECT_EQ(msg_group_by_name("nonsense", &g), MSGSTACK_ERR_GROUP_NAME);
  EXPECT_EQ(msg_subgroup_by_name(4, "international", &s), 0u);
  EXPECT_EQ(s, 12u);
  // The search stays within the given group, and group 4 has no "sensor".
  EXPECT_EQ(msg_subgroup_by_name(4, "sensor", &s), MSGSTACK_ERR_SUBGROUP_NAME);
}

TEST_F(MessageStackTest, AppendsTextToAFileOfAFolder) {
  EXPECT_EQ(msg_append_text_to_file(root_.path().c_str(), "log.txt", "one\r\n"), 0u);
  EXPECT_EQ(msg_append_text_to_file(root_.path().c_str(), "log.txt", "two\r\n"), 0u);
  EXPECT_EQ(vemtic::test::ReadFile(root_.path() + "/log.txt"), "one\r\ntwo\r\n");
  // A missing folder is not created.
  EXPECT_EQ(msg_append_text_to_file((root_.path() + "/none").c_str(), "log.txt", "x"), MSG_ERR_APPEND_FILE);
  // The name is refused before a file is opened.
  EXPECT_EQ(msg_append_text_to_file(root_.path().c_str(), "../escape.txt", "x"), MSG_ERR_APPEND_FILE);
}

}  // namespace
