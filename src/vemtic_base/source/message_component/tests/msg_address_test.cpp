/*
 * Checks sender addresses in both directions: from path to number, from number to path, and from
 * single parts to number and back. Tables of cases hold the expected value together with the
 * expected return code, because a failed parse still stores the parts it could read. Paths that
 * convert successfully are also parsed again and must give the same address.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "message_component/msg_put.h"

namespace {

TEST(MsgAddress, FromPath) {
  // For failing cases, address is the partial result: "/CAN/2/Kernel" keeps 2 and the kernel's
  // 0x10 but has no second number.
  struct Case {
    const char* path;
    uint32_t address;
    int ok;
  } cases[] = {
      {"/Master/MainController", 0x10000001, 1},
      {"/CAN/2/5/Kernel", 0x22050010, 1},
      {"/Display/camera/Kernel", 0x30030010, 1},
      {"/CAN/2/Kernel", 0x22000010, 0},
      {"/Other/Kernel", 0x00000010, 0},
      {"/Display/morval/RTP-sample", 0x3006001E, 1},
      {"/Display/operator/7", 0x30010000, 1},  // a number names no component: index 0
      {"/Display/nothing/Kernel", 0x30000010, 1},
      {"/Master/NoSuchComponent", 0x10000000, 0},
      {"/Master/kernel", 0x10000000, 0},  // exact names only
      {"/CAN/16/5/Kernel", 0x20050010, 0},
      {"/CAN/1/256/Kernel", 0x21000010, 0},
      {"/Master/", 0x10000000, 0},
      {"/Display", 0x30000000, 0},
      {"/", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A start value that no case expects, so an address left unwritten is noticed even where the
    // parse fails.
    uint32_t address = 0xDEADBEEF;
    EXPECT_EQ(msg_address_from_path(&address, c.path), c.ok);
    EXPECT_EQ(address, c.address);
  }
  // Only null arguments and a missing leading slash leave the caller's value alone.
  uint32_t address = 0x1234;
  EXPECT_EQ(msg_address_from_path(&address, "Master/Kernel"), 0);
  EXPECT_EQ(address, 0x1234u) << "not touched without the leading slash";
  EXPECT_EQ(msg_address_from_path(&address, nullptr), 0);
  EXPECT_EQ(msg_address_from_path(nullptr, "/Master/Kernel"), 0);
}

TEST(MsgAddress, ToPath) {
  // The refused addresses expect an empty string, not old buffer contents.
  struct Case {
    uint32_t address;
    const char* path;
    int ok;
  } cases[] = {
      {0x30030010, "/Display/camera/Kernel", 1},
      {0x10000001, "/Master/MainController", 1},
      {0x22050010, "/CAN/2/5/Kernel", 1},
      {0x30000013, "/Display/0/RTP-non-safe", 1},
      {0x00000010, "", 0},
      {0x40000001, "", 0},
      {0x1000001F, "", 0},  // component 31
      {0x30070001, "", 0},  // display kind 7
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    char buffer[64];
    // Filled without a terminator, so the empty string after a failure must have been written by
    // the call.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(msg_address_to_path(buffer, sizeof buffer, c.address), c.ok);
    EXPECT_STREQ(buffer, c.path);
    // Round trip: the path must lead back to the same number.
    if (c.ok) {
      uint32_t back = 0;
      EXPECT_EQ(msg_address_from_path(&back, buffer), 1);
      EXPECT_EQ(back, c.address);
    }
  }
}

TEST(MsgAddress, ToPathCutsToTheBuffer) {
  // Room for seven characters and the terminator, so the path is cut but still terminated.
  char buffer[8];
  EXPECT_EQ(msg_address_to_path(buffer, sizeof buffer, 0x30030010), 0);
  EXPECT_STREQ(buffer, "/Displa");
  // Exactly the 22 characters of the path plus terminator; one byte less would count as cut.
  char exact[23];
  EXPECT_EQ(msg_address_to_path(exact, sizeof exact, 0x30030010), 1);
  EXPECT_EQ(msg_address_to_path(nullptr, 10, 0x30030010), 0);
  EXPECT_EQ(msg_address_to_path(buffer, 0, 0x30030010), 0);
}

TEST(MsgAddress, MakeAndParts) {
  EXPECT_EQ(msg_address_make(3, 19), 0x30000013u);
  // 0x1FF is cut to 0xFF and does not reach the bits above the id.
  EXPECT_EQ(msg_address_make(1, 0x1FF), 0x100000FFu);
  EXPECT_EQ(msg_address_make_can(0x12, 0x345, 0x1678), 0x22450078u);
  EXPECT_EQ(msg_address_make_display_kind(3, 16), 0x30030010u);
  // The suffix "-2" is ignored because kinds match by prefix; a null name below gives kind 0.
  EXPECT_EQ(msg_address_make_display("maintenance-2", 1), 0x30050001u);
  EXPECT_EQ(msg_address_make_display(nullptr, 1), 0x30000001u);
  // Each field holds a different value, so a wrong shift in one getter shows up.
  const uint32_t a = 0x2A5B0011;
  EXPECT_EQ(msg_address_type(a), 2u);
  EXPECT_EQ(msg_address_first(a), 0xAu);
  EXPECT_EQ(msg_address_second(a), 0x5Bu);
  EXPECT_EQ(msg_address_id(a), 0x11u);
}

TEST(MsgAddress, DisplayKindIndex) {
  struct Case {
    const char* name;
    uint32_t index;
  } cases[] = {{"0", 0}, {"operator", 1}, {"wnx", 2},    {"camera", 3},      {"office", 4},  {"maintenance", 5},
               {"morval", 6}, {"morvalX", 6}, {"camer", 0}, {"", 0}, {nullptr, 0}};
  // Null cannot be streamed as a C string, hence the replacement text.
  for (const auto& c : cases) EXPECT_EQ(msg_display_kind_index(c.name), c.index) << (c.name ? c.name : "null");
}

}  // namespace
