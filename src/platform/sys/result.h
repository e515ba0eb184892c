#pragma once
// Failures of the platform layers are values: the file concerned and the
// reason. Callers turn them into the program's own messages.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velt {

struct Error {
  std::string file;    // file or device the failure concerns (may be empty)
  std::string reason;  // what went wrong, in plain words
  std::string message() const { return file.empty() ? reason : file + ": " + reason; }
};

// Either a value or an Error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error e) : v_(std::move(e)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Success or an Error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error e) : e_(std::move(e)) {}
  static Status Ok() { return {}; }
  bool ok() const { return !e_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *e_; }

 private:
  std::optional<Error> e_;
};

inline Error make_error(std::string file, std::string reason) {
  return Error{std::move(file), std::move(reason)};
}

}  // namespace velt
