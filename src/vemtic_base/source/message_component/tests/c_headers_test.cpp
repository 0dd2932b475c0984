#include <gtest/gtest.h>

#include <cstdint>

extern "C" {
uint32_t c_headers_own_address(void);
int c_headers_state_is_init(void);
uint64_t c_headers_tick(void);
const char* c_headers_task_name(void);
}

// The C-style headers compile as C and their calls link from C sources.
TEST(CHeaders, CallsWorkFromC) {
  EXPECT_EQ(c_headers_own_address(), 0x30000013u);
  EXPECT_EQ(c_headers_state_is_init(), 1);
  EXPECT_GT(c_headers_tick(), 0u);
  EXPECT_STREQ(c_headers_task_name(), "message stack");
}
