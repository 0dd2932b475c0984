/*
 * Pins down how the PostScript value type and its array behave through their public interface:
 * text output, parsing, reads of another type, equality, size limits and copying. Two kinds of
 * array run through the cases. A constant array has a fixed length but stores no elements until
 * the first changing access, while an open array grows as it is written. Many expectations rest on
 * that gap between the logical size and the stored count. Every test builds its own values, so the
 * order in which they run does not matter.
 */
#include "vemtic_engine/ps_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using PostScript::CompileError;
using PostScript::GenericValue;
using PostScript::GenericValueArray;
using PostScript::GenericValueType;

namespace {

// Builds a constant array of `length` and writes `stored` to its front through the changing At().
// The first write fills the array to its length, so positions past the list hold Undefined.
// `length` must be positive, because a value built from 0 holds an open array, and the list must
// not be longer than `length`, or At() throws out_of_range.
GenericValue ConstantOf(uint32_t length, std::initializer_list<GenericValue> stored) {
  GenericValue v(static_cast<int32_t>(length));
  uint32_t i = 0;
  for (const GenericValue& element : stored) v.GetArray().At(i++) = element;
  return v;
}

// Reals print with five significant digits and switch to an exponent when the number needs more:
// 123456 becomes 1.2346e+05. Errors print as lower-case hex without a prefix, and an Undefined
// value gives empty text.
TEST(GenericValueText, FollowsTheFormatOfEachType) {
  struct Case {
    GenericValue value;
    const char* text;
  } cases[] = {
      {GenericValue::Real(1.0f), "1"},
      {GenericValue::Real(0.1f), "0.1"},
      {GenericValue::Real(123456.0f), "1.2346e+05"},
      {GenericValue::Real(-2.5f), "-2.5"},
      {GenericValue::Integer(-42), "-42"},
      {GenericValue::Boolean(true), "1"},
      {GenericValue::Boolean(false), "0"},
      {GenericValue::Error(0x4700001A), "4700001a"},
      {GenericValue::String("abc"), "abc"},
      {GenericValue(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.toString(), c.text) << c.text;
}

TEST(GenericValueText, ConstantArrayShowsMissingElementsAsEmptyItems) {
  GenericValue v = ConstantOf(5, {GenericValue::Integer(1), GenericValue::Integer(2)});
  // Only two stored before growth: At(1) on a constant array fills it to its length.
  EXPECT_EQ(v.GetArray().Size(), 5u);
  // Five items are joined by four "; " separators. The three Undefined ones add no text, which is
  // why the string ends in a separator.
  EXPECT_EQ(v.toString(), "1; 2; ; ; ");
}

// The length alone decides how many items are printed. Formatting five unstored elements still
// yields four separators.
TEST(GenericValueText, ConstantArrayWithoutElementWritesKeepsNothingStored) {
  GenericValue v(5);
  EXPECT_EQ(v.GetArray().GetStoredCount(), 0u);
  EXPECT_EQ(v.toString(), "; ; ; ; ");
}

TEST(GenericValueFromString, ParsesEachType) {
  // Boolean text has to match exactly: "True" and "1" are true, whereas "TRUE" and "10" are false.
  EXPECT_FALSE(GenericValue::FromString("TRUE", GenericValueType::Boolean).GetBoolean());
  EXPECT_TRUE(GenericValue::FromString("True", GenericValueType::Boolean).GetBoolean());
  EXPECT_TRUE(GenericValue::FromString("1", GenericValueType::Boolean).GetBoolean());
  EXPECT_FALSE(GenericValue::FromString("10", GenericValueType::Boolean).GetBoolean());
  // Integer parsing skips leading blanks and stops at the first character that does not fit, so
  // "12abc" gives 12 and text without digits gives 0 instead of an error.
  EXPECT_EQ(GenericValue::FromString("12abc", GenericValueType::Integer).GetInteger(), 12);
  EXPECT_EQ(GenericValue::FromString("abc", GenericValueType::Integer).GetInteger(), 0);
  EXPECT_EQ(GenericValue::FromString("  -7", GenericValueType::Integer).GetInteger(), -7);
  // Error codes are parsed as decimal although toString() writes them in hex, so text does not
  // survive a round trip: "33" is read as 33, which would print as 21.
  GenericValue error = GenericValue::FromString("33", GenericValueType::Error);
  EXPECT_EQ(error.GetType(), GenericValueType::Error);
  EXPECT_EQ(error.GetErrorCode(), 33u);
  EXPECT_FLOAT_EQ(GenericValue::FromString("2.5e1", GenericValueType::Real).GetReal(), 25.0f);
  EXPECT_EQ(GenericValue::FromString("x y", GenericValueType::String).GetString(), "x y");
  GenericValue array = GenericValue::FromString("ignored", GenericValueType::Array);
  EXPECT_EQ(array.GetType(), GenericValueType::Array);
  EXPECT_FALSE(array.GetArray().IsDynamic());
  EXPECT_EQ(array.GetArray().Size(), 0u);
}

// Reading a value as another type returns that type's zero or empty value and does not throw or
// parse, so the string "5" reads as integer 0. Integer read as Real is the exception that
// converts: 3 gives 3.0.
TEST(GenericValueRead, OtherTypesReadAsZero) {
  GenericValue s = GenericValue::String("5");
  EXPECT_EQ(s.GetInteger(), 0);
  EXPECT_EQ(s.GetReal(), 0.0f);
  EXPECT_FALSE(s.GetBoolean());
  EXPECT_EQ(s.GetErrorCode(), 0u);
  EXPECT_EQ(GenericValue::Integer(3).GetReal(), 3.0f);
  EXPECT_EQ(GenericValue::Integer(3).GetString(), "");
  // The shared empty array of non-array values.
  EXPECT_EQ(s.GetArray().Size(), 0u);
  // The 7 passed to Boolean() must not show through an integer read.
  EXPECT_EQ(GenericValue::Boolean(7).GetInteger(), 0);
}

// The type takes part in the comparison, so Integer 1, Boolean true and Real 1.0 all differ
// although each stands for one.
TEST(GenericValueEquality, ComparesTypeAndPayload) {
  EXPECT_EQ(GenericValue(), GenericValue());
  EXPECT_EQ(GenericValue::String("ab"), GenericValue::String("ab"));
  EXPECT_NE(GenericValue::String("ab"), GenericValue::String("abc"));
  EXPECT_NE(GenericValue::Integer(1), GenericValue::Boolean(true));
  EXPECT_NE(GenericValue::Integer(1), GenericValue::Real(1.0f));
  const GenericValue nan = GenericValue::Real(std::nanf(""));
  // The same object is on both sides, so a shortcut that treats identical addresses as equal would
  // break this NaN case.
  EXPECT_NE(nan, nan);
  GenericValue a = GenericValue::Integer(9);
  GenericValue b = GenericValue::Integer(9);
  b.SetReserved(77);
  EXPECT_EQ(a, b);  // the reserved word does not count
}

// Equality goes by logical size and treats an unstored element like a stored Undefined one.
// Whether a constant array has been filled yet must not affect the result.
TEST(GenericValueEquality, ConstantArrayWithMissingElementsEqualsExplicitUndefined) {
  GenericValue sparse = ConstantOf(5, {GenericValue::Integer(1), GenericValue::Integer(2)});
  GenericValue full = ConstantOf(5, {GenericValue::Integer(1), GenericValue::Integer(2), GenericValue(), GenericValue(),
                                     GenericValue()});
  EXPECT_EQ(sparse, full);
  GenericValue untouched(5);
  untouched.GetArray().At(0);  // stores five Undefined values
  EXPECT_EQ(untouched, GenericValue(5));

  // A length of 0 gives an open array, which the two writes grow to size 2.
  GenericValue open(0);
  open.GetArray().At(0) = GenericValue::Integer(1);
  open.GetArray().At(1) = GenericValue::Integer(2);
  EXPECT_NE(sparse, open);  // sizes 5 and 2
}

// Both ends of the range are inclusive: 1 to 100000 elements are accepted, 0 and 100001 are
// refused.
TEST(GenericValueArrayLength, ConstructorChecksTheLimits) {
  EXPECT_THROW(GenericValueArray(0u), std::invalid_argument);
  EXPECT_THROW(GenericValueArray(100001u), std::invalid_argument);
  EXPECT_NO_THROW(GenericValueArray(100000u));
  // This block checks the text alone. It would pass if nothing were thrown, a case the
  // EXPECT_THROW on the same length above covers.
  try {
    GenericValueArray bad(0u);
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "The given constant array length is outside the defined limits [1, "
                 "MAX_ALLOWED_CONSTANT_ARRAY_LENGHT]");
  }
  EXPECT_THROW(GenericValue(100001), std::invalid_argument);
  // A negative length selects an open array instead of failing the range check.
  GenericValue open(-3);
  EXPECT_TRUE(open.GetArray().IsDynamic());
}

TEST(GenericValueArrayAccess, ChangingAccessGrowsOrThrows) {
  GenericValueArray constant(5u);
  EXPECT_THROW(constant.At(5), std::out_of_range);
  try {
    constant.At(5);
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "The index exceeds the constant array size");
  }
  constant.At(1) = GenericValue::Integer(4);
  // Writing index 1 stored all five elements, not two.
  EXPECT_EQ(constant.GetStoredCount(), 5u);

  GenericValueArray open;
  open.Resize(3);
  // An open array grows to index + 1, so At(7) takes it from 3 elements to 8.
  open.At(7) = GenericValue::Integer(1);
  EXPECT_EQ(open.GetStoredCount(), 8u);
  EXPECT_EQ(open.Size(), 8u);

  // The const reference selects the reading At(). Past the end of an open array it yields
  // Undefined, but on a constant array it throws just as the changing access does.
  const GenericValueArray& reading = open;
  EXPECT_EQ(reading.At(50).GetType(), GenericValueType::Undefined);
  EXPECT_EQ(open.GetStoredCount(), 8u);  // reading never grows
  const GenericValueArray& constReading = constant;
  EXPECT_THROW(constReading.At(9), std::out_of_range);
}

TEST(GenericValueArrayAccess, OpenArraysStopAtTheConstantLimit) {
  GenericValueArray open;
  EXPECT_NO_THROW(open.At(99999));
  EXPECT_EQ(open.GetStoredCount(), 100000u);
  EXPECT_THROW(open.At(100000), std::out_of_range);
  // For this index, index + 1 wraps to 0 in 32 bits, so a limit check made on the sum would let it
  // through.
  EXPECT_THROW(open.At(0xFFFFFFFFu), std::out_of_range);
  EXPECT_THROW(open.Resize(100001), std::out_of_range);
  // The refused calls left the array as it was.
  EXPECT_EQ(open.GetStoredCount(), 100000u);
}

TEST(GenericValueArrayConstant, MakeConstant) {
  // An empty open array has length 0, which is outside the range a constant array accepts.
  EXPECT_THROW(GenericValueArray::MakeConstant(GenericValueArray()), std::invalid_argument);
  GenericValueArray open;
  open.Resize(3);
  GenericValueArray constant = GenericValueArray::MakeConstant(open);
  EXPECT_TRUE(constant.IsConstant());
  EXPECT_EQ(constant.Size(), 3u);
  GenericValueArray five(5u);
  EXPECT_EQ(GenericValueArray::MakeConstant(five).Size(), 5u);
}

TEST(GenericValueArrayKinds, FlagsOfEachConstruction) {
  GenericValueArray open;
  EXPECT_TRUE(open.IsDynamic());
  EXPECT_FALSE(open.IsConstant());
  GenericValueArray zero = GenericValueArray::Create();
  EXPECT_FALSE(zero.IsDynamic());
  EXPECT_FALSE(GenericValue::NewArray().GetArray().IsDynamic());
  GenericValueArray typed;
  typed.Resize(2);
  EXPECT_EQ(typed.ElementType(), GenericValueType::Undefined);
  // Element 0 is still Undefined here, so the reported element type cannot simply be that of the
  // first element.
  typed.At(1) = GenericValue::Real(1.0f);
  EXPECT_EQ(typed.ElementType(), GenericValueType::Real);
  typed.SetQueryState(2);
  GenericValueArray copy(typed);
  EXPECT_EQ(copy.GetQueryState(), 2u);
  EXPECT_TRUE(copy == typed);
}

TEST(GenericValueMatrix, SixRealsInOrder) {
  GenericValue m = GenericValue::Matrix(1, 2, 3, 4, 5.5, 6);
  ASSERT_EQ(m.GetArray().Size(), 6u);
  EXPECT_TRUE(m.GetArray().IsConstant());
  EXPECT_EQ(m.toString(), "1; 2; 3; 4; 5.5; 6");
  EXPECT_EQ(m.GetArray().ElementType(), GenericValueType::Real);
}

// Copies share no storage with their source, for strings as well as for strings inside arrays.
// swap() exchanges type and payload, while the reserved word stays with its object: i keeps 1 and
// s keeps 2.
TEST(GenericValueOwnership, CopiesAreDeepAndSwapKeepsReservedWords) {
  GenericValue a = GenericValue::String("first");
  GenericValue b(a);
  a.SetString("changed");
  EXPECT_EQ(b.GetString(), "first");

  GenericValue arr(0);
  arr.GetArray().At(0) = GenericValue::String("x");
  GenericValue arrCopy = arr;
  arr.GetArray().At(0) = GenericValue::String("y");
  EXPECT_EQ(arrCopy.GetArray().At(0).GetString(), "x");

  GenericValue i = GenericValue::Integer(5);
  i.SetReserved(1);
  GenericValue s = GenericValue::String("txt");
  s.SetReserved(2);
  i.swap(s);
  EXPECT_EQ(i.GetType(), GenericValueType::String);
  EXPECT_EQ(i.GetString(), "txt");
  EXPECT_EQ(i.GetReserved(), 1u);
  EXPECT_EQ(s.GetInteger(), 5);
  EXPECT_EQ(s.GetReserved(), 2u);
}

// Setting a payload also changes the type, so an array value turns into a string and back.
// SetArray takes over the source's kind as well as its elements: the open array of 2 becomes a
// constant one of 4.
TEST(GenericValueOwnership, SetStringAndSetArrayReplacePayloads) {
  GenericValue v(3);
  v.SetString("now text");
  EXPECT_EQ(v.GetType(), GenericValueType::String);
  GenericValueArray source;
  source.Resize(2);
  source.At(0) = GenericValue::Integer(1);
  v.SetArray(source);
  EXPECT_EQ(v.GetArray().Size(), 2u);
  GenericValueArray other(4u);
  v.SetArray(other);  // assigned into the existing array object
  EXPECT_EQ(v.GetArray().Size(), 4u);
  EXPECT_TRUE(v.GetArray().IsConstant());

  // This type carries text without being String, so copying has to duplicate the text for it too.
  GenericValue copyOfUnknown = GenericValue::UnknownTypeInString("?");
  GenericValue copied(copyOfUnknown);
  EXPECT_EQ(copied.GetType(), GenericValueType::UnknownTypeInString);
  EXPECT_EQ(copied.GetString(), "?");
}

// Codes 1 to 5 have a value type of their own; 0 and 6 on either side of them fall back to
// Undefined.
TEST(GenericValueVariableTypes, MapOntoValueTypes) {
  EXPECT_EQ(GenericValueType::FromVariableType(1), GenericValueType::Integer);
  EXPECT_EQ(GenericValueType::FromVariableType(2), GenericValueType::Real);
  EXPECT_EQ(GenericValueType::FromVariableType(3), GenericValueType::String);
  EXPECT_EQ(GenericValueType::FromVariableType(4), GenericValueType::Boolean);
  EXPECT_EQ(GenericValueType::FromVariableType(5), GenericValueType::Array);
  EXPECT_EQ(GenericValueType::FromVariableType(6), GenericValueType::Undefined);
  EXPECT_EQ(GenericValueType::FromVariableType(0), GenericValueType::Undefined);
}

// The line break stands between entries and not after the last, so an empty list gives an empty
// string.
TEST(FormatValueList, OneIndexedLinePerValue) {
  EXPECT_EQ(FormatValueList({GenericValue::Integer(3), GenericValue::String("a")}), "[0] : 3\n[1] : a");
  EXPECT_EQ(FormatValueList({}), "");
}

TEST(CompileErrorRecord, HoldsTheSevenValues) {
  CompileError e(0x47000025, "File: x not found", "x", 12, 0, "main.ps", "top.ps>main.ps");
  CompileError copy = e;
  EXPECT_EQ(copy.code, 0x47000025u);
  EXPECT_EQ(copy.message, "File: x not found");
  EXPECT_EQ(copy.line, 12u);
  EXPECT_EQ(copy.file_stack, "top.ps>main.ps");
  CompileError empty;
  EXPECT_EQ(empty.code, 0u);
  EXPECT_TRUE(empty.file.empty());
}

}  // namespace
