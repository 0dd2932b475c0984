// The byte conversions and the state functions of the service access.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "service_access/privSA.h"

namespace {

// The way back is not symmetrical: four bytes are written but only three are read. The cases cover
// a value that fits, one above the 28-bit limit, two negative ones and the limit itself.
TEST(SaConversion, BytesToIntAndBack) {
  EXPECT_EQ(op2ByteToInt_privSA(0x34, 0x12), 0x1234);
  EXPECT_EQ(op4ByteToInt_privSA(0x56, 0x34, 0x12, 0xFF), 0x123456);  // b3 not used
  struct {
    kcg_int value;
    kcg_int b[4];
  } cases[] = {{0x01234567, {0x67, 0x45, 0x23, 0x01}},
               {0x12345678, {0xFF, 0xFF, 0xFF, 0x0F}},
               {-1, {0, 0, 0, 0}},
               {INT32_MIN, {0, 0, 0, 0}},
               {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x0F}}};
  for (const auto& c : cases) {
    kcg_int b[4];
    opIntTo4Byte_privSA(c.value, &b[0], &b[1], &b[2], &b[3]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b[i], c.b[i]) << c.value << " byte " << i;
  }
}

// An error and a zero resolution both give 255. The other cases pass through the clamp: -10 ends
// at 0, 1e30 at 255, NaN at the lower limit, and (12.9 - 2) / 1 = 10.9 is cut to 10, not rounded.
TEST(SaConversion, OneByteWithError) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    float value;
    bool error;
    float resolution, offset;
    kcg_int out;
  } cases[] = {{50, false, 0.5f, 0, 100}, {50, true, 0.5f, 0, 255},   {50, false, 0, 0, 255},
               {-10, false, 1, 0, 0},     {1e30f, false, 1, 0, 255}, {nan, false, 1, 0, 0},
               {12.9f, false, 1, 2, 10}};
  for (const auto& c : cases)
    EXPECT_EQ(Conv_Err1Byte_jConv(c.value, c.error, c.resolution, c.offset), c.out) << c.value;
}

TEST(SaConversion, OutputStatesAndOptionFields) {
  EXPECT_EQ(opDigOut_privSA(kcg_true, 0), 1);
  EXPECT_EQ(opDigOut_privSA(kcg_false, 0), 0);
  // An error wins over the state, whatever its number.
  EXPECT_EQ(opDigOut_privSA(kcg_true, 3), 2);
  EXPECT_EQ(opDigOutReal_privSA(65535.0f, 0), 1);
  EXPECT_EQ(opDigOutReal_privSA(65534.0f, 0), 0);
  EXPECT_EQ(opDigOutReal_privSA(65535.0f, 1), 2);
  // Field 0 switches off and 1 switches on, while 2 and 3 keep the current state. The changed flag
  // is set only where the new state differs from the current one, so 1 on an option already on
  // reports no change.
  struct {
    kcg_int field;
    bool current, state, changed;
  } cases[] = {{0, true, false, true},  {0, false, false, false}, {1, false, true, true}, {1, true, true, false},
               {2, true, true, false},  {3, false, false, false}};
  for (const auto& c : cases) {
    kcg_bool state = 0, changed = 0;
    opPokeSetState_privSA(c.field, c.current, &state, &changed);
    EXPECT_EQ(state != 0, c.state) << c.field << c.current;
    EXPECT_EQ(changed != 0, c.changed) << c.field << c.current;
  }
}

TEST(SaConversion, AllowListSetting) {
  EXPECT_TRUE(opSA_WriteAllowed_privSA(0xF9));
  EXPECT_TRUE(opSA_WriteAllowed_privSA(0xFA));
  EXPECT_FALSE(opSA_WriteAllowed_privSA(0x21));
  sa_write_senders_t many{};
  many.count = 200;  // more than it holds: cut
  for (auto& s : many.senders) s = 0x10;
  opSA_SetWriteSenders(&many);
  EXPECT_TRUE(opSA_WriteAllowed_privSA(0x10));
  EXPECT_FALSE(opSA_WriteAllowed_privSA(0xF9));
  // Address 0 would match only an entry left at zero, and here each entry is 0x10.
  EXPECT_FALSE(opSA_WriteAllowed_privSA(0));
  // The list outlives the test, so the defaults are put back for whatever runs next in the
  // process.
  opSA_SetWriteSenders(nullptr);
  EXPECT_TRUE(opSA_WriteAllowed_privSA(0xF9));
}

}  // namespace
