/*
 * Implements a tagged value and the array of such values it can hold, so arrays nest. The tag says
 * which payload member is live; strings and arrays are heap objects owned by one value, copied
 * deeply and handed over by moves. An array either has a fixed length, with storage made on the
 * first non-const access, or grows as elements are touched. Getters asked for the wrong type
 * return a zero or empty default, while a bad length or an index past a fixed length throws.
 * ps_tables_load_answer fills such arrays from query results.
 */
#include "vemtic_engine/ps_types.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace PostScript {

namespace {

const char kLengthError[] =
    "The given constant array length is outside the defined limits [1, MAX_ALLOWED_CONSTANT_ARRAY_LENGHT]";
const char kIndexError[] = "The index exceeds the constant array size";

// Names the types whose payload is a heap string. Release and GetString rely on it, so a new text
// type has to be added here and in CopyFrom, which turns types it does not list into Undefined.
bool OwnsText(GenericValueType::Enum type) {
  return type == GenericValueType::String || type == GenericValueType::UnknownTypeInString;
}

// Stands in for elements without storage, so the const At can return a reference without growing
// the array.
const GenericValue& SharedUndefined() {
  static const GenericValue undefined;
  return undefined;
}

GenericValueArray& SharedEmptyArray() {
  static GenericValueArray empty = GenericValueArray::Create();
  return empty;
}

}  // namespace

GenericValueType::Enum GenericValueType::FromVariableType(uint32_t variableType) {
  switch (variableType) {
    case 1: return Integer;
    case 2: return Real;
    case 3: return String;
    case 4: return Boolean;
    case 5: return Array;
    default: return Undefined;
  }
}

// ---------------------------------------------------------------------------------------------
// GenericValue

GenericValue::GenericValue(const GenericValue& other) { CopyFrom(other); }

GenericValue::GenericValue(GenericValue&& other) noexcept
    : type_(other.type_), payload_(other.payload_), reserved_(other.reserved_) {
  other.type_ = GenericValueType::Undefined;
  other.payload_.word = 0;
}

// A length below 1 is no error: it selects the default-constructed array. A length above the
// maximum throws from the array's constructor.
GenericValue::GenericValue(int32_t arrayLength) {
  // The array is complete before the value takes it, so a throwing length check leaves
  // nothing behind.
  GenericValueArray* array = arrayLength < 1 ? new GenericValueArray()
                                             : new GenericValueArray(static_cast<uint32_t>(arrayLength));
  type_ = GenericValueType::Array;
  payload_.array = array;
}

GenericValue& GenericValue::operator=(const GenericValue& other) {
  // The full copy exists before the old content is released, so a failing allocation leaves this
  // value unchanged, and other may be an element inside this value's own array.
  if (this != &other) *this = GenericValue(other);
  return *this;
}

GenericValue& GenericValue::operator=(GenericValue&& other) noexcept {
  if (this != &other) {
    // Must run before type_ is overwritten, because the old type decides what gets deleted.
    Release();
    type_ = other.type_;
    payload_ = other.payload_;
    reserved_ = other.reserved_;
    // The source gives up ownership here; with its old type and pointer both values would delete
    // the same object.
    other.type_ = GenericValueType::Undefined;
    other.payload_.word = 0;
  }
  return *this;
}

// Overwrites payload_ without releasing it, so the target must own nothing yet, as in the copy
// constructor.
void GenericValue::CopyFrom(const GenericValue& other) {
  reserved_ = other.reserved_;
  switch (other.type_) {
    case GenericValueType::Real:
    case GenericValueType::Integer:
    case GenericValueType::Boolean:
    case GenericValueType::Error:
      type_ = other.type_;
      payload_ = other.payload_;
      break;
    case GenericValueType::String:
    case GenericValueType::UnknownTypeInString:
      payload_.text = other.payload_.text ? new std::string(*other.payload_.text) : nullptr;
      type_ = other.type_;
      break;
    case GenericValueType::Array:
      payload_.array = other.payload_.array ? new GenericValueArray(*other.payload_.array) : nullptr;
      type_ = other.type_;
      break;
    default:
      type_ = GenericValueType::Undefined;
      payload_.word = 0;
      break;
  }
}

// Leaves type_ as it was, so callers set the new type right after. The cleared pointer makes a
// second call harmless, since deleting null does nothing.
void GenericValue::Release() noexcept {
  if (type_ == GenericValueType::Array) {
    delete payload_.array;
  } else if (OwnsText(type_)) {
    delete payload_.text;
  } else {
    return;
  }
  payload_.word = 0;
  payload_.text = nullptr;
}

GenericValue GenericValue::Real(float value) {
  GenericValue v;
  v.type_ = GenericValueType::Real;
  v.payload_.real = value;
  return v;
}

GenericValue GenericValue::Integer(int32_t value) {
  GenericValue v;
  v.type_ = GenericValueType::Integer;
  v.payload_.integer = value;
  return v;
}

GenericValue GenericValue::Boolean(bool value) {
  GenericValue v;
  v.type_ = GenericValueType::Boolean;
  v.payload_.word = value ? 1 : 0;
  return v;
}

GenericValue GenericValue::String(const char* text) {
  GenericValue v;
  // Allocated while v is still Undefined, so a throw here leaves no value tagged as text without
  // its string. text must not be null, as std::string cannot be built from null.
  v.payload_.text = new std::string(text);
  v.type_ = GenericValueType::String;
  return v;
}

GenericValue GenericValue::UnknownTypeInString(const char* text) {
  GenericValue v;
  v.payload_.text = new std::string(text);
  v.type_ = GenericValueType::UnknownTypeInString;
  return v;
}

GenericValue GenericValue::Error(uint32_t code) {
  GenericValue v;
  v.type_ = GenericValueType::Error;
  v.payload_.word = code;
  return v;
}

GenericValue GenericValue::NewArray() {
  GenericValue v;
  v.payload_.array = new GenericValueArray(GenericValueArray::Create());
  v.type_ = GenericValueType::Array;
  return v;
}

GenericValue GenericValue::Matrix(double a, double b, double c, double d, double tx, double ty) {
  GenericValue v(6);
  GenericValueArray& array = *v.payload_.array;
  const double m[6] = {a, b, c, d, tx, ty};
  // The first At(0) creates storage for all 6 elements, and the later calls only index into it.
  // Each double is narrowed to float.
  for (uint32_t i = 0; i < 6; ++i) array.At(i) = Real(static_cast<float>(m[i]));
  return v;
}

// Parsing is lenient: number text is read up to the first character that does not fit, so "12abc"
// as Integer gives 12 and "abc" gives 0. For Array the text is ignored and the result is an empty
// array.
GenericValue GenericValue::FromString(const char* text, GenericValueType::Enum type) {
  switch (type) {
    case GenericValueType::Real:
      return Real(static_cast<float>(std::strtod(text, nullptr)));
    case GenericValueType::Integer:
    case GenericValueType::Error: {
      GenericValue v;
      v.type_ = type;
      v.payload_.integer = static_cast<int32_t>(std::strtol(text, nullptr, 10));
      return v;
    }
    // Only these three spellings are true; "TRUE" or "yes" gives false.
    case GenericValueType::Boolean:
      return Boolean(std::strcmp(text, "1") == 0 || std::strcmp(text, "true") == 0 ||
                     std::strcmp(text, "True") == 0);
    case GenericValueType::String:
      return String(text);
    case GenericValueType::Array:
      return NewArray();
    case GenericValueType::UnknownTypeInString:
      // Kept as its text, which is all such a value ever carries.
      return UnknownTypeInString(text);
    default:
      return GenericValue();
  }
}

// Does not convert: a Real of 2.7 or a Boolean true gives 0 here, whereas GetReal also accepts an
// Integer.
int32_t GenericValue::GetInteger() const {
  return type_ == GenericValueType::Integer ? payload_.integer : 0;
}

float GenericValue::GetReal() const {
  if (type_ == GenericValueType::Real) return payload_.real;
  if (type_ == GenericValueType::Integer) return static_cast<float>(payload_.integer);
  return 0.0f;
}

bool GenericValue::GetBoolean() const { return type_ == GenericValueType::Boolean && payload_.word != 0; }

uint32_t GenericValue::GetErrorCode() const { return type_ == GenericValueType::Error ? payload_.word : 0; }

std::string GenericValue::GetString() const {
  if (OwnsText(type_) && payload_.text) return *payload_.text;
  return std::string();
}

const GenericValueArray& GenericValue::GetArray() const {
  if (type_ == GenericValueType::Array && payload_.array) return *payload_.array;
  return SharedEmptyArray();
}

GenericValueArray& GenericValue::GetArray() {
  if (type_ == GenericValueType::Array && payload_.array) return *payload_.array;
  return SharedEmptyArray();
}

std::string GenericValue::toString() const {
  char buffer[64];
  switch (type_) {
    case GenericValueType::Real:
      // Keeps five significant digits, so 3.14159 becomes 3.1416 and 1234567 becomes 1.2346e+06.
      std::snprintf(buffer, sizeof buffer, "%.5g", static_cast<double>(payload_.real));
      return buffer;
    case GenericValueType::Integer:
    case GenericValueType::Boolean:
      std::snprintf(buffer, sizeof buffer, "%d", payload_.integer);
      return buffer;
    case GenericValueType::Error:
      // Error codes print in hexadecimal without a prefix: 255 gives ff.
      std::snprintf(buffer, sizeof buffer, "%x", payload_.word);
      return buffer;
    case GenericValueType::String:
    case GenericValueType::UnknownTypeInString:
      return GetString();
    case GenericValueType::Array: {
      if (!payload_.array) return std::string();
      const GenericValueArray& array = *payload_.array;
      std::string out;
      const uint32_t size = array.Size();
      // Nested arrays are joined without brackets, so 1 followed by the array 2, 3 prints as "1;
      // 2; 3". Undefined elements print as nothing but keep their separator.
      for (uint32_t i = 0; i < size; ++i) {
        if (i) out += "; ";
        out += array.At(i).toString();
      }
      return out;
    }
    default:
      return std::string();
  }
}

// Deletes nothing, so an owned string or array must be released or handed over before the call.
void GenericValue::RawReset() {
  type_ = GenericValueType::Undefined;
  payload_.text = nullptr;
  payload_.word = 0;
  reserved_ = 0;
}

void GenericValue::SetString(const char* text) {
  // Copied before Release so that a failed allocation keeps the old value.
  std::string* copy = new std::string(text);
  Release();
  type_ = GenericValueType::String;
  payload_.text = copy;
}

void GenericValue::SetArray(const GenericValueArray& array) {
  // Reuses the array object already held, so references obtained from GetArray still refer to this
  // value's array afterwards.
  if (type_ == GenericValueType::Array && payload_.array) {
    *payload_.array = array;
    return;
  }
  GenericValueArray* copy = new GenericValueArray(array);
  Release();
  type_ = GenericValueType::Array;
  payload_.array = copy;
}

void GenericValue::swap(GenericValue& other) noexcept {
  std::swap(type_, other.type_);
  std::swap(payload_, other.payload_);
}

// Types must match exactly: Integer 1 equals neither Real 1.0 nor Boolean true. A Real holding NaN
// is unequal even to itself.
bool GenericValue::operator==(const GenericValue& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case GenericValueType::Undefined:
      return true;
    case GenericValueType::Real:
      return payload_.real == other.payload_.real;
    case GenericValueType::Integer:
    case GenericValueType::Boolean:
    case GenericValueType::Error:
      return payload_.word == other.payload_.word;
    case GenericValueType::String:
    case GenericValueType::UnknownTypeInString:
      return GetString() == other.GetString();
    case GenericValueType::Array:
      return GetArray() == other.GetArray();
    default:
      return payload_.word == other.payload_.word;
  }
}

// ---------------------------------------------------------------------------------------------
// GenericValueArray

GenericValueArray::GenericValueArray() = default;

// Records the length only; elements_ stays empty until the non-const At is called.
GenericValueArray::GenericValueArray(uint32_t length) : fixed_length_(length), dynamic_(0) {
  if (length < 1 || length > MAX_ALLOWED_CONSTANT_ARRAY_LENGHT) throw std::invalid_argument(kLengthError);
}

GenericValueArray GenericValueArray::Create() {
  GenericValueArray array;
  array.dynamic_ = 0;
  return array;
}

// Copies the source and freezes its current size: 4 stored elements give length 4, after which
// At(4) throws. A source that is already fixed keeps its length, and an empty growable one is
// refused because a fixed length must be at least 1.
GenericValueArray GenericValueArray::MakeConstant(const GenericValueArray& source) {
  if (source.fixed_length_ == 0 && source.elements_.empty()) throw std::invalid_argument(kLengthError);
  GenericValueArray copy(source);
  if (copy.fixed_length_ == 0) copy.fixed_length_ = static_cast<uint32_t>(copy.elements_.size());
  return copy;
}

// A fixed array reports its full length even while fewer elements, or none, are stored.
uint32_t GenericValueArray::Size() const {
  return fixed_length_ != 0 ? fixed_length_ : static_cast<uint32_t>(elements_.size());
}

// The first element that is not Undefined decides, so Undefined, Integer, String reports Integer.
GenericValueType::Enum GenericValueArray::ElementType() const {
  for (const GenericValue& element : elements_) {
    if (element.GetType() != GenericValueType::Undefined) return element.GetType();
  }
  return GenericValueType::Undefined;
}

GenericValue& GenericValueArray::At(uint32_t index) {
  if (fixed_length_ != 0 && index >= fixed_length_) throw std::out_of_range(kIndexError);
  // Also caps growable arrays, which keeps index + 1 below from overflowing.
  if (index >= MAX_ALLOWED_CONSTANT_ARRAY_LENGHT) throw std::out_of_range(kIndexError);
  // A growable array of 2 asked for index 5 grows to 6, leaving the skipped elements Undefined.
  // Growth may move the storage, so references from earlier calls must not be kept across it.
  if (index >= elements_.size()) elements_.resize(fixed_length_ != 0 ? fixed_length_ : index + 1);
  return elements_[index];
}

const GenericValue& GenericValueArray::At(uint32_t index) const {
  if (fixed_length_ != 0 && index >= fixed_length_) throw std::out_of_range(kIndexError);
  // Reading never adds elements; a growable array answers Undefined for an index beyond its end.
  if (index >= elements_.size()) return SharedUndefined();
  return elements_[index];
}

// Changes the stored elements but not fixed_length_, so Size() of a fixed array stays the same. In
// ps_tables_load_answer a row count above the maximum throws here and becomes
// DATABASE_ERR_NO_TABLE.
void GenericValueArray::Resize(uint32_t count) {
  if (count > MAX_ALLOWED_CONSTANT_ARRAY_LENGHT) throw std::out_of_range(kIndexError);
  elements_.resize(count);
}

void GenericValueArray::swap(GenericValueArray& other) noexcept {
  elements_.swap(other.elements_);
  std::swap(fixed_length_, other.fixed_length_);
  std::swap(dynamic_, other.dynamic_);
  std::swap(query_state_, other.query_state_);
}

// Compares contents only; fixed_length_ matters just through Size(), and query_state_ is ignored.
bool GenericValueArray::operator==(const GenericValueArray& other) const {
  if (Size() != other.Size()) return false;
  const std::vector<GenericValue>& a = elements_;
  const std::vector<GenericValue>& b = other.elements_;
  const std::size_t shorter = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < shorter; ++i) {
    if (a[i] != b[i]) return false;
  }
  // Equal sizes can hide different storage, as a fixed array may not have created its elements
  // yet. Those count as Undefined, so an untouched array of length 3 equals one holding three
  // Undefined values.
  const std::vector<GenericValue>& longer = a.size() > b.size() ? a : b;
  for (std::size_t i = shorter; i < longer.size(); ++i) {
    if (longer[i].GetType() != GenericValueType::Undefined) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// CompileError

CompileError::CompileError(uint32_t code_, std::string message_, std::string expression_, uint32_t line_,
                           uint32_t column_, std::string file_, std::string fileStack)
    : code(code_),
      message(std::move(message_)),
      expression(std::move(expression_)),
      line(line_),
      column(column_),
      file(std::move(file_)),
      file_stack(std::move(fileStack)) {}

}  // namespace PostScript

// Puts the newline between entries only, so Integers 5 and 7 give "[0] : 5" and "[1] : 7" with no
// trailing newline, and an empty list gives an empty string.
std::string FormatValueList(const std::vector<PostScript::GenericValue>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += '\n';
    out += '[' + std::to_string(i) + "] : " + values[i].toString();
  }
  return out;
}
