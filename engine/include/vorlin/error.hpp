// The engine's two failures and the small result type every fallible call returns.
//
// Errors are values: nothing in the engine throws on what the user types. A WebAssembly
// build without exception support aborts on a throw, and a failed reading per leading word
// is on the hot path, so `Expected` is used everywhere instead.
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vorlin {

enum class ErrorCode {
  Syntax,
  UnknownName,
  ImplicitMultiplication,
  ReservedName,
  Incompatible,
  Domain,
  NoValue,
  NoRates,
  NoRate,
};

inline constexpr ErrorCode kAllErrorCodes[] = {
    ErrorCode::Syntax,       ErrorCode::UnknownName,  ErrorCode::ImplicitMultiplication,
    ErrorCode::ReservedName, ErrorCode::Incompatible, ErrorCode::Domain,
    ErrorCode::NoValue,      ErrorCode::NoRates,      ErrorCode::NoRate,
};

// The hyphenated name callers see ("unknown-name").
constexpr std::string_view errorCodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::Syntax: return "syntax";
    case ErrorCode::UnknownName: return "unknown-name";
    case ErrorCode::ImplicitMultiplication: return "implicit-multiplication";
    case ErrorCode::ReservedName: return "reserved-name";
    case ErrorCode::Incompatible: return "incompatible";
    case ErrorCode::Domain: return "domain";
    case ErrorCode::NoValue: return "no-value";
    case ErrorCode::NoRates: return "no-rates";
    case ErrorCode::NoRate: return "no-rate";
  }
  return "syntax";
}

// A code and one English sentence ending with a full stop. Build them through the
// message catalogue (messages.hpp), never by spelling the text at the call site.
struct EngineError {
  ErrorCode code = ErrorCode::Syntax;
  std::string message;
  friend bool operator==(const EngineError&, const EngineError&) = default;
};

// Raised while reading a line.
struct ParseError : EngineError {};
// Raised while evaluating.
struct CalcError : EngineError {};

// Wraps an error for returning from a function whose result is `Expected<T, E>`.
template <class E>
struct Unexpected {
  E error;
};
template <class E>
Unexpected(E) -> Unexpected<E>;

// A value or an error; a minimal stand-in for C++23's std::expected, which g++ 12 in
// C++20 mode does not offer.
template <class T, class E = CalcError>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}            // NOLINT
  Expected(Unexpected<E> u) : state_(std::in_place_index<1>, std::move(u.error)) {}  // NOLINT
  template <class F>
  requires(!std::is_same_v<F, E> && std::is_constructible_v<E, F>)
      Expected(Unexpected<F> u)  // NOLINT
      : state_(std::in_place_index<1>, E{std::move(u.error)}) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const& {
    assert(!ok());
    return std::get<1>(state_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(state_));
  }

 private:
  std::variant<T, E> state_;
};

}  // namespace vorlin
