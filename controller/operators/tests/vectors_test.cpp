// Bool vectors, digit vectors and 27-entry table access.
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "operators/vectors.h"

namespace {

// Checks the conversions between integers and fixed-length bit or digit arrays, and the indexed
// read that also copies a 27-entry table. Element 0 carries the highest weight throughout, so {1,
// 1, 0, 0, 0, 1} is 32 + 16 + 1 = 49. The tests share no state. Outputs are often preset to values
// no correct result has, so a call that leaves one unwritten fails.
TEST(BoolVectors, FirstElementIsMostSignificant) {
  const kcg_bool t2[2] = {1, 0};
  EXPECT_EQ(BoolVect2Int_digital_2(t2), 2);
  const kcg_bool t3[3] = {1, 0, 1};
  EXPECT_EQ(BoolVect2Int_digital_3(t3), 5);
  const kcg_bool t4[4] = {1, 0, 0, 0};
  EXPECT_EQ(BoolVect2Int_digital_4(t4), 8);
  const kcg_bool t6[6] = {1, 1, 0, 0, 0, 1};
  EXPECT_EQ(BoolVect2Int_digital_6(t6), 49);
  const kcg_bool t7[7] = {0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(BoolVect2Int_digital_7(t7), 1);
  const kcg_bool all[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(BoolVect2Int_digital_8(all), 255);
  const kcg_bool none[8] = {};
  EXPECT_EQ(BoolVect2Int_digital_8(none), 0);
}

TEST(BoolVectors, IntToBoolsDropsHighBits) {
  struct Case {
    int32_t x;
    std::array<kcg_bool, 3> bits;
  };
  // 13 is binary 1101, so three elements keep 101. -1 gives all zeros rather than all ones,
  // because an odd negative number yields bit 0 and its quotient, -1 / 2, is already 0.
  const std::vector<Case> cases = {
      {5, {1, 0, 1}}, {13, {1, 0, 1}}, {-1, {0, 0, 0}}, {0, {0, 0, 0}}, {7, {1, 1, 1}}, {INT32_MIN, {0, 0, 0}},
      {INT32_MAX, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    kcg_bool out[3] = {9, 9, 9};
    Int2BoolVect_digital_3(c.x, out);
    EXPECT_EQ(out[0], c.bits[0]) << c.x;
    EXPECT_EQ(out[1], c.bits[1]) << c.x;
    EXPECT_EQ(out[2], c.bits[2]) << c.x;
  }
  kcg_bool two[2];
  Int2BoolVect_digital_2(2, two);
  EXPECT_EQ(two[0], 1);
  EXPECT_EQ(two[1], 0);
  kcg_bool seven[7];
  // 0x41 sets just the first and last of the seven bits, so both ends of the array must survive
  // the round trip.
  Int2BoolVect_digital_7(0x41, seven);
  EXPECT_EQ(BoolVect2Int_digital_7(seven), 0x41);
}

// A round trip alone would also pass if both directions reversed the order; the fixed values in
// the tests above rule that out.
TEST(BoolVectors, RoundTripOverAllBytes) {
  for (int32_t x = 0; x < 256; ++x) {
    kcg_bool bits[8];
    Int2BoolVect_digital_8(x, bits);
    EXPECT_EQ(BoolVect2Int_digital_8(bits), x);
  }
}

TEST(BoolVectors, SingleStep) {
  struct Case {
    int32_t x, q;
    kcg_bool bit;
  };
  // The quotient truncates toward zero: -3 gives -1, not -2. The remainder there is -1, yet the
  // bit is 0; of these inputs only the positive odd 3 sets it.
  const std::vector<Case> cases = {{3, 1, 1}, {4, 2, 0}, {-3, -1, 0}, {-4, -2, 0}, {INT32_MIN, -1073741824, 0}};
  for (const Case& c : cases) {
    int32_t q = 0;
    kcg_bool bit = 9;
    Int2BoolVectElt_digital(c.x, &q, &bit);
    EXPECT_EQ(q, c.q) << c.x;
    EXPECT_EQ(bit, c.bit) << c.x;
  }
}

TEST(DigitVectors, MostSignificantFirstAndBaseAtLeast2) {
  int32_t d3[3];
  // Three digits hold only 234 of 1234; the leading 1 is dropped without any error.
  Int2BaseVect_pkVect_3(1234, 10, d3);
  EXPECT_EQ(std::vector<int32_t>(d3, d3 + 3), (std::vector<int32_t>{2, 3, 4}));
  int32_t d2[2];
  Int2BaseVect_pkVect_2(7, 1, d2);  // base 1 works in base 2
  EXPECT_EQ(std::vector<int32_t>(d2, d2 + 2), (std::vector<int32_t>{1, 1}));
  Int2BaseVect_pkVect_2(3, -10, d2);
  EXPECT_EQ(std::vector<int32_t>(d2, d2 + 2), (std::vector<int32_t>{1, 1}));
  int32_t d4[4];
  Int2BaseVect_pkVect_4(-1234, 10, d4);  // negative numbers give non-positive digits
  EXPECT_EQ(std::vector<int32_t>(d4, d4 + 4), (std::vector<int32_t>{-1, -2, -3, -4}));
  int32_t d5[5];
  Int2BaseVect_pkVect_5(255, 16, d5);
  EXPECT_EQ(std::vector<int32_t>(d5, d5 + 5), (std::vector<int32_t>{0, 0, 0, 15, 15}));
  int32_t d6[6];
  Int2BaseVect_pkVect_6(123456, 10, d6);
  EXPECT_EQ(std::vector<int32_t>(d6, d6 + 6), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  int32_t d8[8];
  Int2BaseVect_pkVect_8(INT32_MIN, 10, d8);  // -2147483648: the last eight digits
  EXPECT_EQ(std::vector<int32_t>(d8, d8 + 8), (std::vector<int32_t>{-4, -7, -4, -8, -3, -6, -4, -8}));
  int32_t q = 0, digit = 0;
  Int2BaseVectElt_pkVect(17, 0, &q, &digit);
  EXPECT_EQ(q, 8);
  EXPECT_EQ(digit, 1);
}

TEST(TableAccess, OutOfRangeIndexReadsZeroAndStillCopies) {
  std::array<int32_t, 27> table;
  // Entry i holds 100 + i, so no entry is 0 and a zero result can only mean a rejected index.
  std::iota(table.begin(), table.end(), 100);
  std::array<kcg_bool, 27> flags{};
  flags[0] = 1;
  flags[26] = 1;
  struct Case {
    int32_t index;
    int32_t value;
    kcg_bool flag;
  };
  const std::vector<Case> cases = {{0, 100, 1}, {26, 126, 1}, {13, 113, 0}, {27, 0, 0},
                                   {-1, 0, 0},  {INT32_MAX, 0, 0}, {INT32_MIN, 0, 0}};
  for (const Case& c : cases) {
    // A fresh zeroed copy per case shows that this very call filled all 27 entries, even when the
    // index is rejected.
    std::array<int32_t, 27> copy{};
    int32_t value = -5;
    MapIntElem_ValidatedFunctions_27(table.data(), c.index, copy.data(), &value);
    EXPECT_EQ(value, c.value) << c.index;
    EXPECT_EQ(copy, table) << c.index;
    std::array<kcg_bool, 27> flag_copy{};
    kcg_bool flag = 7;
    MapBoolElem_ValidatedFunctions_27(flags.data(), c.index, flag_copy.data(), &flag);
    EXPECT_EQ(flag, c.flag) << c.index;
    EXPECT_EQ(flag_copy, flags) << c.index;
  }
}

}  // namespace
