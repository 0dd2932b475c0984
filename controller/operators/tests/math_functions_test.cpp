// Arithmetic, rounding, square root, angles, table-based trigonometry and 2x2 products.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "operators/math_functions.h"
#include "platform_stand_in.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const double kPi = 3.14159265358979323846;

// A zero of either sign counts as a zero divisor. The two packages differ in the result, 1e10
// against 1e30 for 1 / 0. The third argument of DivSave2 is the substitute divisor, so 1 / 0
// becomes 1 / 4 = 0.25; if the substitute is zero too, the result is again 1e30.
TEST(SafeDivision, ZeroDivisorReplaced) {
  EXPECT_FLOAT_EQ(DivSave_ValidatedFunctions(1, 0), 1e10f);
  EXPECT_FLOAT_EQ(DivSave_ValidatedFunctions(1, -0.0f), 1e10f);
  EXPECT_FLOAT_EQ(DivSave_ValidatedFunctions(6, 3), 2);
  EXPECT_FLOAT_EQ(DivSave_mathFunction(1, 0), 1e30f);
  EXPECT_FLOAT_EQ(DivSave_mathFunction(-6, 3), -2);
  EXPECT_FLOAT_EQ(DivSave2_mathFunction(1, 0, 4), 0.25f);
  EXPECT_FLOAT_EQ(DivSave2_mathFunction(6, 3, 4), 2);
  EXPECT_FLOAT_EQ(DivSave2_mathFunction(1, 0, 0), 1e30f);
  // 0 / 0 would be a NaN, so a finite result shows that the divisor is replaced even when the
  // numerator is zero.
  EXPECT_TRUE(std::isfinite(DivSave_mathFunction(0, 0)));
}

TEST(MinMax3, SmallestLargestTiesToEarlier) {
  EXPECT_EQ(Min3_math_int(2, 2, 1), 1);
  EXPECT_EQ(Min3_math_int(INT32_MIN, 0, INT32_MAX), INT32_MIN);
  EXPECT_EQ(Max3_math_int(-5, 7, 7), 7);
  EXPECT_FLOAT_EQ(Max3_math_real(3, 3, 3), 3);
  EXPECT_FLOAT_EQ(Min3_math_real(4, -1, 2), -1);
  EXPECT_FLOAT_EQ(Max3_math_real(4, -1, 9), 9);
  // Ties go to the earlier argument: visible with the two zeros.
  EXPECT_TRUE(std::signbit(Min3_math_real(-0.0f, 0.0f, 1)));
  EXPECT_FALSE(std::signbit(Max3_math_real(0.0f, -0.0f, -1)));
  // A NaN loses every comparison.
  EXPECT_FLOAT_EQ(Min3_math_real(kNaN, 1, 2), 1);
  // 1 loses against the NaN and the NaN loses against 2, so 2 remains although 1 is smaller: a NaN
  // can also hide the argument before it.
  EXPECT_FLOAT_EQ(Min3_math_real(1, kNaN, 2), 2);
}

TEST(EqualReal, RelativeToSecondArgument) {
  struct Case {
    float a, b;
    bool equal;
  };
  // The order of the arguments matters: 1e-7 equals 0, but 0 does not equal 1e-7, because a
  // non-zero second argument scales the tolerance with its own size. At 100 a difference of
  // 0.00005 still passes and 0.0002 does not.
  const std::vector<Case> cases = {
      {1e-7f, 0, true},          {100.00005f, 100, true}, {100.0002f, 100, false}, {-100.00005f, -100, true},
      {2e-6f, 0, false},         {0, 1e-7f, false},       {5, 5, true},             {kNaN, 0, false},
      {kNaN, kNaN, false},       {-0.0f, 0.0f, true},
  };
  for (const Case& c : cases) EXPECT_EQ(EqualReal_ValidatedFunctions(c.a, c.b) != 0, c.equal) << c.a << " " << c.b;
}

struct RoundCase {
  float x;
  int32_t round, floor, ceil;
};

TEST(Rounding, HalvesNegativesAndSaturation) {
  // Halves go away from zero in Round, so 2.5 gives 3 and -2.5 gives -3. 0.49999997 is the float
  // just below one half; adding 0.5 to it in float rounds up to 1, so a plain add-and-truncate
  // would fail here. 2147483520 is the largest float that fits an int32, and beyond it the results
  // saturate, with a NaN giving the lower end.
  const std::vector<RoundCase> cases = {
      {2.5f, 3, 2, 3},
      {-2.5f, -3, -3, -2},
      {-2.4f, -2, -3, -2},
      {2.4f, 2, 2, 3},
      {0.5f, 1, 0, 1},
      {-0.5f, -1, -1, 0},
      {0.49999997f, 0, 0, 1},
      {-2.0f, -2, -2, -2},
      {-2.1f, -2, -3, -2},
      {2.1f, 2, 2, 3},
      {-2.9f, -3, -3, -2},
      {0.0f, 0, 0, 0},
      {-0.0f, 0, 0, 0},
      {1e-30f, 0, 0, 1},
      {-1e-30f, 0, -1, 0},
      {2147483520.0f, 2147483520, 2147483520, 2147483520},
      {3e9f, INT32_MAX, INT32_MAX, INT32_MAX},
      {-3e9f, INT32_MIN, INT32_MIN, INT32_MIN},
      {kInf, INT32_MAX, INT32_MAX, INT32_MAX},
      {-kInf, INT32_MIN, INT32_MIN, INT32_MIN},
      {kNaN, INT32_MIN, INT32_MIN, INT32_MIN},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(Round_math(c.x), c.round) << c.x;
    EXPECT_EQ(RoundFloor_math(c.x), c.floor) << c.x;
    EXPECT_EQ(RoundCeil_math(c.x), c.ceil) << c.x;
  }
}

TEST(SquareRoot, SeededNewtonSteps) {
  // sqrt(0) is not 0: the first seed halved per step.
  EXPECT_NEAR(Sqrt_Trigonometrie_3(0), 4e-6f, 1e-9f);
  // Both results lead back to the same seed: 3.2e-5 / 2^3 = 4e-6 and 3.2e-5 / 2^10 = 3.125e-8.
  EXPECT_NEAR(Sqrt_Trigonometrie_10(0), 3.125e-8f, 1e-11f);
  // The root is taken of the magnitude, so -4 gives 2 and not a NaN.
  EXPECT_FLOAT_EQ(Sqrt_Trigonometrie_5(-4), 2);
  EXPECT_FLOAT_EQ(Sqrt_Trigonometrie_5(4), 2);
  // Above the last seed the steps still converge, given enough of them.
  for (float x : {1e-6f, 0.25f, 2.0f, 10.0f, 12345.0f, 1e6f, 1e9f, 1e12f}) {
    const float expected = std::sqrt(x);
    EXPECT_NEAR(Sqrt_Trigonometrie_10(x), expected, expected * 1e-5f) << x;
  }
  // Fewer steps need inputs closer to a seed. Near the root a Newton step turns a relative error e
  // into about e * e / 2, so 1e-3 after three steps is about 5e-7 after four, well inside the
  // tighter bound.
  for (float x : {0.3f, 2.0f, 50.0f, 7e5f}) {
    const float expected = std::sqrt(x);
    EXPECT_NEAR(Sqrt_Trigonometrie_3(x), expected, expected * 1e-3f) << x;
    EXPECT_NEAR(Sqrt_Trigonometrie_4(x), expected, expected * 1e-5f) << x;
  }
  EXPECT_TRUE(std::isnan(Sqrt_Trigonometrie_4(kNaN)));
  // Once a step has reached infinity, the next one computes inf / inf, which is a NaN, so the
  // check asks only for a result that is not finite.
  EXPECT_FALSE(std::isfinite(Sqrt_Trigonometrie_4(kInf)));
  // The estimate comes first and the radicand second: (4 / 1 + 1) / 2 = 2.5.
  EXPECT_FLOAT_EQ(SqrtIteration_ValidatedFunctionsPriv(1, 4), 2.5f);
  // The step is (x / y + y) / 2 halved in double and rounded to float, bit for bit, for any pair of
  // floats (subnormal, huge and infinite ones too; a NaN is a NaN, whichever operand's).
  std::mt19937 rng(3);
  for (int i = 0; i < 200000; ++i) {
    uint32_t bits[2] = {static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng())};
    // The mask clears the eight exponent bits and keeps sign and fraction. Plain random bits would
    // give such a y only about once in 256 pairs.
    if (i % 4 == 0) bits[0] &= 0x807FFFFFu;  // subnormal y
    float y = 0, x = 0;
    std::memcpy(&y, &bits[0], sizeof y);
    std::memcpy(&x, &bits[1], sizeof x);
    const float step = SqrtIteration_ValidatedFunctionsPriv(y, x);
    // The sum is formed in float and only the halving is done in double, where it is exact, so the
    // cast back is the one rounding of that step.
    const float halved = static_cast<float>(static_cast<double>(x / y + y) * 0.5);
    if (std::isnan(halved)) {
      ASSERT_TRUE(std::isnan(step)) << y << " " << x;
    } else {
      // Comparing bytes also tells 0 from -0, which == would not.
      ASSERT_EQ(std::memcmp(&step, &halved, sizeof step), 0) << y << " " << x;
    }
  }
}

TEST(Angles, ConversionsAndFolding) {
  EXPECT_FLOAT_EQ(GradToRad_Trigonometrie(180), static_cast<float>(kPi));
  EXPECT_FLOAT_EQ(RadToGrad_Trigonometrie(static_cast<float>(kPi)), 180);
  struct Case {
    float in, out;
  };
  // Whole turns are removed until the angle lies in [-180, 180], and both ends stay as they are.
  // 1e10 is exact in float and leaves 280 after 27777777 turns, hence -80.
  const std::vector<Case> cases = {{370, 10},  {-190, 170}, {180, 180},  {-180, -180}, {540, 180},
                                   {720, 0},   {-370, -10}, {359, -1},   {-359, 1},    {0, 0},
                                   {90, 90},   {181, -179}, {1e10f, -80}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(PreSinGrad_ValidatedFunctionsPriv(c.in), c.out) << c.in;
  // A quotient beyond the int range saturates; the fold stays defined.
  EXPECT_TRUE(std::isfinite(PreSinGrad_ValidatedFunctionsPriv(3e12f)));
  EXPECT_TRUE(std::signbit(PreSinGrad_ValidatedFunctionsPriv(-0.0f)));
  EXPECT_TRUE(std::isnan(PreSinGrad_ValidatedFunctionsPriv(kNaN)));
}

class Trigonometry : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl_test::LookUps().clear();
    ctl_test::SetLookUpFlag(true);
  }
  // Needs at least one look-up since SetUp, because back() on an empty list is undefined.
  static ctl_test::LookUp Last() { return ctl_test::LookUps().back(); }
};

TEST_F(Trigonometry, SineFoldsIntoFirstQuadrant) {
  outC_Sin_Trigonometrie s;
  // The fill pattern makes a field that the reset leaves out show up as a wrong result.
  std::memset(&s, 0xA5, sizeof s);
  Sin_reset_Trigonometrie(&s);
  struct Case {
    float x;
    bool radians;
    float looked_up, out;
  };
  // The look-up gets only 0 to 90 degrees and the sign is put back afterwards: 270 folds to -90,
  // is looked up at 90 and gives -1, while 135 is mirrored to 180 - 135 = 45.
  const std::vector<Case> cases = {
      {135, false, 45, 0.70710678f},
      {-30, false, 30, -0.5f},
      {180, false, 0, 0},
      {270, false, 90, -1},
      {390, false, 30, 0.5f},
      {static_cast<float>(kPi / 2), true, 90, 1},
      {static_cast<float>(-kPi / 6), true, 30, -0.5f},
  };
  for (const Case& c : cases) {
    Sin_Trigonometrie(c.x, c.radians, &s);
    EXPECT_EQ(Last().table, 5000) << c.x;
    EXPECT_NEAR(Last().x, c.looked_up, 1e-4f) << c.x;
    EXPECT_NEAR(s.out, c.out, 1e-5f) << c.x;
  }
}

// With cos x = sin(x + 90), 180 becomes 270, folds to -90 and gives -1; 60 becomes 150, is
// mirrored to 30 and gives 0.5. The look-up therefore goes to the sine table.
TEST_F(Trigonometry, CosineIsShiftedSine) {
  outC_Cos_Trigonometrie c;
  Cos_init_Trigonometrie(&c);
  Cos_Trigonometrie(0, false, &c);
  EXPECT_NEAR(c.out, 1, 1e-6f);
  Cos_Trigonometrie(180, false, &c);
  EXPECT_NEAR(c.out, -1, 1e-6f);
  Cos_Trigonometrie(60, false, &c);
  EXPECT_NEAR(c.out, 0.5f, 1e-5f);
  Cos_Trigonometrie(static_cast<float>(kPi), true, &c);
  EXPECT_NEAR(c.out, -1, 1e-5f);
  EXPECT_EQ(Last().table, 5000);
}

TEST_F(Trigonometry, InverseFunctions) {
  outC_ArcTan_Trigonometrie t;
  ArcTan_init_Trigonometrie(&t);
  ArcTan_Trigonometrie(-1, false, &t);
  EXPECT_EQ(Last().table, 5002);
  EXPECT_FLOAT_EQ(Last().x, 1);
  EXPECT_NEAR(t.out, -45, 1e-4f);
  ArcTan_Trigonometrie(1, true, &t);
  EXPECT_NEAR(t.out, kPi / 4, 1e-6);

  outC_ArcSin_Trigonometrie s;
  ArcSin_init_Trigonometrie(&s);
  ArcSin_Trigonometrie(-0.5f, false, &s);
  EXPECT_EQ(Last().table, 5001);
  EXPECT_FLOAT_EQ(Last().x, 0.5f);
  EXPECT_NEAR(s.out, -30, 1e-4f);
  EXPECT_EQ(s.lookup_flag, 1);
  // The record reports the flag of the look-up, but the angle is still delivered when the flag is
  // false. The flag stays false for the arccosine checks below.
  ctl_test::SetLookUpFlag(false);
  ArcSin_Trigonometrie(0.5f, true, &s);
  EXPECT_NEAR(s.out, kPi / 6, 1e-6);
  EXPECT_EQ(s.lookup_flag, 0);

  outC_ArcCos_Trigonometrie c;
  ArcCos_init_Trigonometrie(&c);
  ArcCos_Trigonometrie(-0.5f, false, &c);  // 90 plus the table's arcsine of 0.5
  EXPECT_EQ(Last().table, 5001);
  EXPECT_NEAR(c.out, 120, 1e-4f);
  // For a positive argument the arcsine is subtracted: 90 - 30 = 60.
  ArcCos_Trigonometrie(0.5f, false, &c);
  EXPECT_NEAR(c.out, 60, 1e-4f);
  ArcCos_Trigonometrie(-0.0f, false, &c);
  EXPECT_NEAR(c.out, 90, 1e-4f);
  ArcCos_Trigonometrie(1, true, &c);
  EXPECT_NEAR(c.out, 0, 1e-6);
}

TEST(Products, TwoByTwo) {
  const float v[2] = {1, 2};
  const float m[2][2] = {{3, 4}, {5, 6}};
  float out[2];
  // The matrix is not symmetric, so the two products tell rows from columns: 1 * 3 + 2 * 5 = 13
  // for the row vector, 3 * 1 + 4 * 2 = 11 for the column vector.
  VectMatProd_vect_real_2_2(v, m, out);
  EXPECT_FLOAT_EQ(out[0], 13);
  EXPECT_FLOAT_EQ(out[1], 16);
  MatVectProd_vect_real_2_2(m, v, out);
  EXPECT_FLOAT_EQ(out[0], 11);
  EXPECT_FLOAT_EQ(out[1], 17);
  float a[2][2] = {{1, 2}, {3, 4}};
  const float b[2][2] = {{5, 6}, {7, 8}};
  // Writing a[0][0] = 19 before a[0][1] is computed would give 19 * 6 + 2 * 8 = 130 there instead
  // of 22.
  MatProd_vect_real_2_2_2(a, b, a);  // the result may overwrite an operand
  EXPECT_FLOAT_EQ(a[0][0], 19);
  EXPECT_FLOAT_EQ(a[0][1], 22);
  EXPECT_FLOAT_EQ(a[1][0], 43);
  EXPECT_FLOAT_EQ(a[1][1], 50);
}

}  // namespace
