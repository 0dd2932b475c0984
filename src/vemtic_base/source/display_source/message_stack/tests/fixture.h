#pragma once
// Shared set-up of the message stack tests: a private root and queue names, UTC for the
// time texts, an empty ring and the pool files off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "display_osal/display_osal.h"
#include "message_component/msg_put.h"
#include "message_stack/msgstack.h"
#include "utilities/system_record.h"
#include "vemtic_test/temp_root.h"

namespace msgstack_test {

class MessageStackTest : public ::testing::Test {
 protected:
  MessageStackTest() {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(msgstack_exit(), 0u);
    msgstack_clear();
    msg_pool_disable();
    msg_pool_set_directory(root_.path().c_str());
    *system_record() = system_record_t{};
    for (uint32_t g = 0; g < 16; ++g) {
      for (uint32_t s = 0; s < 16; ++s) msg_text_provider_register(g, s, nullptr);
    }
    // The queue the stack opens, created small beforehand: every full-size queue counts
    // against the user's queue memory, which all tests running at once share.
    queue_ = msgQCreate(MSG_PUT_QUEUE, 4, MSG_RECORD_SIZE, 0);
  }
  ~MessageStackTest() override {
    EXPECT_EQ(msgstack_exit(), 0u);
    msgstack_clear();
    msg_pool_disable();
    msg_put_close();
    *system_record() = system_record_t{};
    if (queue_ != 0) mq_close(queue_);
    msgQUnlink(MSG_PUT_QUEUE);
  }
  // Writes a pool file of a language below the root.
  void WritePool(const std::string& language, const std::string& content) {
    ASSERT_TRUE(vemtic::test::WriteFile(root_.Prepare("/message/" + language + ".msg"), content));
  }
  static msgstack_entry_t Entry(uint32_t code, uint32_t info1 = 0, uint32_t info2 = 0, uint32_t state = 0,
                                uint32_t time = 0, uint32_t priority = 4) {
    return msgstack_entry_t{(code & 0xFF000000u) | (priority << 12) | state, time, code, info1, info2};
  }

  vemtic::test::TempRoot root_;
  mqd_t queue_ = 0;
};

}  // namespace msgstack_test
