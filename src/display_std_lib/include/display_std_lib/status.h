#pragma once
// The outcome of a call at the C++ seams: a status that a caller cannot drop without saying so,
// and a result that holds either an object or the code of why there is none. The bare 32-bit
// code stays at the flat interface (the engine's C entry points, wire records, message
// records); code() hands it over there.
//
//   vemtic::Status Install(...);
//   if (vemtic::Status s = Install(...); !s.ok()) return s.code();
//
//   vemtic::Result<std::unique_ptr<Thing>> Thing::Create(...);  // never a half-built Thing
//   auto made = Thing::Create(...);
//   if (!made.ok()) return made.status();
//   use(*made.value());
#include <cstdint>
#include <optional>
#include <utility>

namespace vemtic {

class [[nodiscard]] Status {
 public:
  constexpr Status() = default;
  // 0 is success, any other value the code of the failure.
  constexpr explicit Status(uint32_t code) : code_(code) {}
  static constexpr Status Ok() { return Status(); }

  constexpr bool ok() const { return code_ == 0; }
  constexpr uint32_t code() const { return code_; }
  // Dropping a status is a decision: the reason goes beside the call.
  constexpr void Ignore() const {}

  friend constexpr bool operator==(Status a, Status b) { return a.code_ == b.code_; }
  friend constexpr bool operator!=(Status a, Status b) { return a.code_ != b.code_; }

 private:
  uint32_t code_ = 0;
};

// An object or the status of why it could not be made (never both, never neither).
template <typename T>
class [[nodiscard]] Result {
 public:
  // A failure: status must not be ok (an ok status without an object is made a failure with
  // code 0xFFFFFFFF, so that no caller takes "nothing" for success).
  Result(Status status) : status_(status.ok() ? Status(0xFFFFFFFFu) : status) {}  // NOLINT: implicit by design
  Result(T value) : value_(std::move(value)) {}                                    // NOLINT: implicit by design

  bool ok() const { return value_.has_value(); }
  Status status() const { return status_; }
  // Only when ok().
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }

 private:
  Status status_;
  std::optional<T> value_;
};

}  // namespace vemtic
