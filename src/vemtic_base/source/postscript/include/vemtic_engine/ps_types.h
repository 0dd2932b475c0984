#pragma once
// Values that the engine hands across its boundaries (variables, callbacks, query results,
// host reads and writes), the array object an Array value owns, and the record in which the
// compiler passes one diagnostic to its error handler.
#include <cstdint>
#include <string>
#include <vector>

namespace PostScript {

struct GenericValueType {
  enum Enum : uint32_t {
    Undefined = 0,
    Real = 1,
    Integer = 2,
    Boolean = 3,
    String = 4,
    Array = 5,
    UnknownTypeInString = 7,
    Error = 8,
  };
  // Variable types of the variable table: 1 Integer, 2 Real, 3 String, 4 Boolean, 5 Array.
  static Enum FromVariableType(uint32_t variableType);
};

class GenericValueArray;

class GenericValue {
 public:
  GenericValue() = default;
  GenericValue(const GenericValue& other);
  GenericValue(GenericValue&& other) noexcept;
  // Array of length n: n below 1 gives an open-ended array that can receive query
  // results; otherwise a constant array of length n (1 to 100000, else
  // std::invalid_argument).
  explicit GenericValue(int32_t arrayLength);
  // Most values own nothing: those are dropped without a call.
  ~GenericValue() {
    if (type_ == GenericValueType::String || type_ == GenericValueType::Array ||
        type_ == GenericValueType::UnknownTypeInString) {
      Release();
    }
  }
  GenericValue& operator=(const GenericValue& other);
  GenericValue& operator=(GenericValue&& other) noexcept;

  static GenericValue Real(float value);
  static GenericValue Integer(int32_t value);
  static GenericValue Boolean(bool value);
  static GenericValue String(const char* text);
  static GenericValue UnknownTypeInString(const char* text);
  static GenericValue Error(uint32_t code);
  // An Array owning a new zero-filled array (open-ended, not marked dynamic).
  static GenericValue NewArray();
  static GenericValue Matrix(double a, double b, double c, double d, double tx, double ty);
  static GenericValue FromString(const char* text, GenericValueType::Enum type);

  GenericValueType::Enum GetType() const { return type_; }
  int32_t GetInteger() const;
  float GetReal() const;
  bool GetBoolean() const;
  uint32_t GetErrorCode() const;
  std::string GetString() const;
  // The array of an Array value; any other value gives one shared empty array that callers
  // must not change.
  const GenericValueArray& GetArray() const;
  GenericValueArray& GetArray();
  std::string toString() const;

  // Sets all three words to 0 without freeing anything: only for fresh or already released
  // storage.
  void RawReset();
  void SetString(const char* text);
  void SetArray(const GenericValueArray& array);
  // Exchanges tag and payload; each reserved word stays where it is.
  void swap(GenericValue& other) noexcept;

  uint32_t GetReserved() const { return reserved_; }
  void SetReserved(uint32_t word) { reserved_ = word; }

  bool operator==(const GenericValue& other) const;
  bool operator!=(const GenericValue& other) const { return !(*this == other); }

 private:
  void Release() noexcept;
  void CopyFrom(const GenericValue& other);

  GenericValueType::Enum type_ = GenericValueType::Undefined;
  union Payload {
    uint32_t word;
    int32_t integer;
    float real;
    std::string* text;
    GenericValueArray* array;
  } payload_{0};
  uint32_t reserved_ = 0;
};

// Longest constant array (and, so that a stray index cannot exhaust memory, the longest an
// open array may grow to).
constexpr uint32_t MAX_ALLOWED_CONSTANT_ARRAY_LENGHT = 100000;

class GenericValueArray {
 public:
  GenericValueArray();  // open-ended, dynamic
  explicit GenericValueArray(uint32_t length);
  GenericValueArray(const GenericValueArray&) = default;
  GenericValueArray& operator=(const GenericValueArray&) = default;
  GenericValueArray(GenericValueArray&&) noexcept = default;
  GenericValueArray& operator=(GenericValueArray&&) noexcept = default;

  // A new zero-filled array: no elements, no fixed length, not dynamic.
  static GenericValueArray Create();
  static GenericValueArray MakeConstant(const GenericValueArray& source);

  uint32_t Size() const;
  bool IsConstant() const { return fixed_length_ != 0; }
  bool IsDynamic() const { return dynamic_ != 0 && fixed_length_ == 0; }
  GenericValueType::Enum ElementType() const;
  void SetQueryState(uint32_t state) { query_state_ = state; }
  uint32_t GetQueryState() const { return query_state_; }
  uint32_t GetFixedLength() const { return fixed_length_; }
  uint32_t GetStoredCount() const { return static_cast<uint32_t>(elements_.size()); }

  // Changing access: grows the stored elements as needed; std::out_of_range past a constant
  // length or past the longest allowed open array.
  GenericValue& At(uint32_t index);
  // Reading access: an index past the stored elements gives a shared Undefined value.
  const GenericValue& At(uint32_t index) const;
  void Resize(uint32_t count);
  void swap(GenericValueArray& other) noexcept;

  bool operator==(const GenericValueArray& other) const;
  bool operator!=(const GenericValueArray& other) const { return !(*this == other); }

 private:
  std::vector<GenericValue> elements_;
  uint32_t fixed_length_ = 0;
  uint32_t dynamic_ = 1;
  uint32_t query_state_ = 0;
};

// One diagnostic of the compiler.
class CompileError {
 public:
  CompileError() = default;
  CompileError(uint32_t code, std::string message, std::string expression, uint32_t line, uint32_t column,
               std::string file, std::string fileStack);
  virtual ~CompileError() = default;
  CompileError(const CompileError&) = default;
  CompileError& operator=(const CompileError&) = default;

  uint32_t code = 0;
  std::string message;
  std::string expression;
  uint32_t line = 0;
  uint32_t column = 0;  // always 0 in this system
  std::string file;
  std::string file_stack;
};

}  // namespace PostScript

// "[i] : value" lines, one per value, separated by line feeds.
std::string FormatValueList(const std::vector<PostScript::GenericValue>& values);
