// A result is an object or a failure, never neither: "nothing made" never reads as success.
#include "display_std_lib/status.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Made {
  int parts = 0;
};

// A factory as the seams use it: the object only when every part of it was made.
vemtic::Result<std::unique_ptr<Made>> Make(int parts, uint32_t fault) {
  if (fault != 0) return vemtic::Status(fault);
  auto made = std::make_unique<Made>();
  made->parts = parts;
  return made;
}

TEST(Result, HoldsTheObjectOrTheReasonWhyThereIsNone) {
  const struct {
    uint32_t fault;
    bool ok;
    uint32_t code;
  } cases[] = {{0, true, 0}, {0x47000046, false, 0x47000046}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    auto made = Make(3, c.fault);
    EXPECT_EQ(made.ok(), c.ok);
    EXPECT_EQ(made.status().code(), c.code);
    if (made.ok()) {
      EXPECT_EQ(made.value()->parts, 3);
    }
  }
  // A failure that claims success is still a failure.
  vemtic::Result<int> none(vemtic::Status::Ok());
  EXPECT_FALSE(none.ok());
  EXPECT_NE(none.status().code(), 0u);
}

}  // namespace
