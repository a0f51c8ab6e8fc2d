// The engine's boundary: what a caller hands in and what it gets back.
//
// Everything returned is immutable plain data that callers only read; several results may
// share parts (span lists of identical lines, answers taken over from a previous run), so
// shared pieces are held through shared_ptr<const …>.
//
// Text conventions: a sheet line is UTF-16 (`std::u16string`), because spans count UTF-16
// code units as the editor does; every text the engine produces (answers, messages, names,
// tags) is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vorlin/error.hpp"

namespace vorlin {

// ---------------------------------------------------------------- options

enum class UnitSystem { Metric, Imperial };

// The five kinds a `UnitsPreference` can set apart.
enum class UnitKind { Distance, Length, Weight, Volume, Temperature };
inline constexpr UnitKind kAllUnitKinds[] = {UnitKind::Distance, UnitKind::Length, UnitKind::Weight,
                                             UnitKind::Volume, UnitKind::Temperature};

constexpr std::string_view unitSystemName(UnitSystem s) {
  return s == UnitSystem::Metric ? "metric" : "imperial";
}
constexpr std::string_view unitKindName(UnitKind k) {
  switch (k) {
    case UnitKind::Distance: return "distance";
    case UnitKind::Length: return "length";
    case UnitKind::Weight: return "weight";
    case UnitKind::Volume: return "volume";
    case UnitKind::Temperature: return "temperature";
  }
  return "distance";
}

// Either one system for every kind ("metric" / "imperial") or one per kind. Two
// preferences are equal when they give the same system for each of the five kinds.
class UnitsPreference {
 public:
  struct PerKind {
    UnitSystem distance = UnitSystem::Metric;
    UnitSystem length = UnitSystem::Metric;
    UnitSystem weight = UnitSystem::Metric;
    UnitSystem volume = UnitSystem::Metric;
    UnitSystem temperature = UnitSystem::Metric;
    friend bool operator==(const PerKind&, const PerKind&) = default;
  };

  UnitsPreference() = default;
  UnitsPreference(UnitSystem all) : value_(all) {}       // NOLINT: "metric" reads as a preference
  UnitsPreference(PerKind perKind) : value_(perKind) {}  // NOLINT

  bool isUniform() const { return std::holds_alternative<UnitSystem>(value_); }
  // Only when isUniform().
  UnitSystem uniform() const { return std::get<UnitSystem>(value_); }
  // Only when !isUniform().
  const PerKind& perKind() const { return std::get<PerKind>(value_); }

  UnitSystem systemFor(UnitKind kind) const {
    if (isUniform()) return uniform();
    const PerKind& p = perKind();
    switch (kind) {
      case UnitKind::Distance: return p.distance;
      case UnitKind::Length: return p.length;
      case UnitKind::Weight: return p.weight;
      case UnitKind::Volume: return p.volume;
      case UnitKind::Temperature: return p.temperature;
    }
    return UnitSystem::Metric;
  }

  friend bool operator==(const UnitsPreference& a, const UnitsPreference& b) {
    for (UnitKind k : kAllUnitKinds)
      if (a.systemFor(k) != b.systemFor(k)) return false;
    return true;
  }

 private:
  std::variant<UnitSystem, PerKind> value_ = UnitSystem::Metric;
};

// How numbers are written in answers. Values are the texts the user sees in pickers.
enum class NumberFormat {
  CommaDot,    // "1,234.56"
  DotComma,    // "1.234,56"
  SpaceComma,  // "1 234,56" — groups with U+00A0
};
constexpr std::string_view numberFormatName(NumberFormat f) {
  switch (f) {
    case NumberFormat::CommaDot: return "1,234.56";
    case NumberFormat::DotComma: return "1.234,56";
    case NumberFormat::SpaceComma: return "1 234,56";
  }
  return "1,234.56";
}
std::optional<NumberFormat> numberFormatFromName(std::string_view name);

// Exchange rates as the server gives them: how many units of each currency one `base`
// buys. A missing, non-number, zero or negative entry means "no rate". `base` is worth 1
// whether or not it is listed.
struct Rates {
  std::string base;
  std::map<std::string, double> rates;
  std::optional<double> fetchedAt;  // milliseconds; the engine never reads it
};
// Rates are compared by identity (the very same object) when deciding whether a run may
// resume, so they travel as shared immutable objects.
using RatesPtr = std::shared_ptr<const Rates>;

// A sheet's own rates: "AAA/BBB" → how many BBB one AAA is worth, in the order the sheet
// lists them (the order decides which pair wins when two would set one code, so this is a
// list rather than a sorted map).
using CustomRates = std::vector<std::pair<std::string, double>>;

struct EngineOptions {
  std::string currency = "USD";
  UnitsPreference units;
  NumberFormat numberFormat = NumberFormat::CommaDot;
  std::string timeZone = "UTC";
  double now = 0;  // milliseconds since 1970-01-01 00:00 UTC
  RatesPtr rates;  // none: every conversion between two currencies fails with "no-rates"
  std::optional<std::string> me;
};

// Every field equal, `rates` by identity and `now` exactly: the condition for a run to
// resume from the last run's checkpoints.
bool sameOptions(const EngineOptions& a, const EngineOptions& b);

// Equal system for each of the five unit kinds, a single system standing for all five.
bool sameUnits(const UnitsPreference& a, const UnitsPreference& b);

// ---------------------------------------------------------------- results

enum class LineKind { Empty, Comment, People, Settle, Value, Assignment, Text, Error };
constexpr std::string_view lineKindName(LineKind k) {
  switch (k) {
    case LineKind::Empty: return "empty";
    case LineKind::Comment: return "comment";
    case LineKind::People: return "people";
    case LineKind::Settle: return "settle";
    case LineKind::Value: return "value";
    case LineKind::Assignment: return "assignment";
    case LineKind::Text: return "text";
    case LineKind::Error: return "error";
  }
  return "empty";
}

enum class AnswerType { Date, Time, Number, Percent, Money, Quantity, Duration, Payments };
constexpr std::string_view answerTypeName(AnswerType t) {
  switch (t) {
    case AnswerType::Date: return "date";
    case AnswerType::Time: return "time";
    case AnswerType::Number: return "number";
    case AnswerType::Percent: return "percent";
    case AnswerType::Money: return "money";
    case AnswerType::Quantity: return "quantity";
    case AnswerType::Duration: return "duration";
    case AnswerType::Payments: return "payments";
  }
  return "number";
}

struct Answer {
  std::string text;                 // the whole answer as shown
  std::string value;                // the answer without its unit
  std::optional<std::string> unit;  // currency code, unit symbol/word, "payment(s)", or none
  AnswerType type = AnswerType::Number;
  friend bool operator==(const Answer&, const Answer&) = default;
};

// The same record serves for a line, a tag total, a person total and the settle-up.
struct LineError {
  ErrorCode code = ErrorCode::Syntax;
  std::string message;
  friend bool operator==(const LineError&, const LineError&) = default;
};
inline LineError toLineError(const EngineError& e) { return LineError{e.code, e.message}; }

enum class SpanType {
  Comment,
  Tag,
  Person,
  Label,
  Keyword,
  Currency,
  Variable,
  Unit,
  Zone,
  Number,
  Date,
  Function,
};
constexpr std::string_view spanTypeName(SpanType t) {
  switch (t) {
    case SpanType::Comment: return "comment";
    case SpanType::Tag: return "tag";
    case SpanType::Person: return "person";
    case SpanType::Label: return "label";
    case SpanType::Keyword: return "keyword";
    case SpanType::Currency: return "currency";
    case SpanType::Variable: return "variable";
    case SpanType::Unit: return "unit";
    case SpanType::Zone: return "zone";
    case SpanType::Number: return "number";
    case SpanType::Date: return "date";
    case SpanType::Function: return "function";
  }
  return "comment";
}

// Offsets within the line in UTF-16 code units; `to` exclusive.
struct Span {
  std::int32_t from = 0;
  std::int32_t to = 0;
  SpanType type = SpanType::Comment;
  friend bool operator==(const Span&, const Span&) = default;
};
using SpanList = std::shared_ptr<const std::vector<Span>>;

// An optional part most lines lack, kept apart from the line: a pointer's room where it
// is absent. Reads like a `std::optional<T>`.
template <class T>
class RarePart {
 public:
  RarePart() = default;
  RarePart(std::nullopt_t) {}                                           // NOLINT: as an optional
  RarePart(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT
  RarePart(std::optional<T> value)                                      // NOLINT
      : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
  RarePart(const RarePart& other) : value_(other ? std::make_unique<T>(*other) : nullptr) {}
  RarePart(RarePart&&) noexcept = default;
  RarePart& operator=(const RarePart& other) {
    if (this != &other) value_ = other ? std::make_unique<T>(*other) : nullptr;
    return *this;
  }
  RarePart& operator=(RarePart&&) noexcept = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return value_.get(); }
  T* operator->() { return value_.get(); }
  operator std::optional<T>() const {  // NOLINT: as an optional
    return value_ ? std::optional<T>(*value_) : std::nullopt;
  }
  T value_or(T otherwise) const { return value_ ? *value_ : std::move(otherwise); }
  void reset() { value_.reset(); }
  template <class... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  friend bool operator==(const RarePart& a, const RarePart& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
  }
  friend bool operator==(const RarePart& a, std::nullopt_t) { return !a; }
  friend bool operator==(const RarePart& a, const std::optional<T>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
  }

 private:
  std::unique_ptr<T> value_;
};

struct LineResult {
  LineKind kind = LineKind::Empty;
  std::optional<Answer> answer;
  RarePart<LineError> error;
  SpanList spans;  // never null in a returned result; sorted by `from`
  RarePart<std::string> name;
  std::vector<std::string> tags;
  RarePart<std::string> paidBy;
  RarePart<std::vector<std::string>> forNames;  // the "for" list
};
using LineResultPtr = std::shared_ptr<const LineResult>;

// A list that results share and never change: a result whose totals did not change since
// the previous evaluation hands out the very same list, not a copy. Reads like a const
// vector.
template <class T>
class SharedList {
 public:
  SharedList() = default;
  SharedList(std::vector<T> items)  // NOLINT: a list is a shared list
      : items_(items.empty() ? nullptr : std::make_shared<const std::vector<T>>(std::move(items))) {
  }
  explicit SharedList(std::shared_ptr<const std::vector<T>> items) : items_(std::move(items)) {}

  const std::vector<T>& items() const {
    static const std::vector<T> kNone;
    return items_ ? *items_ : kNone;
  }
  auto begin() const { return items().begin(); }
  auto end() const { return items().end(); }
  std::size_t size() const { return items_ ? items_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const { return (*items_)[i]; }
  // The same list, not only an equal one.
  bool sameAs(const SharedList& other) const { return items_ == other.items_; }

 private:
  std::shared_ptr<const std::vector<T>> items_;
};

struct TagTotal {
  std::string tag;
  std::vector<std::int32_t> lines;
  std::optional<Answer> total;
  std::optional<LineError> error;
};

struct PersonTotal {
  std::string name;
  std::vector<std::int32_t> lines;
  std::optional<Answer> total;
  std::optional<LineError> error;
};

struct SplitAmount {
  double amount = 0;  // major units of the split currency
  std::string text;   // "+12.50 EUR", "−3.00 EUR"
  friend bool operator==(const SplitAmount&, const SplitAmount&) = default;
};

struct PersonBalance {
  std::string name;
  SplitAmount paid;
  SplitAmount share;
  SplitAmount balance;  // paid − share; positive when owed
};

struct Payment {
  std::string from;
  std::string to;
  SplitAmount amount;
};

struct SplitSummary {
  std::string currency;
  SplitAmount total;
  SharedList<PersonBalance> people;
  SharedList<Payment> payments;
  std::vector<std::int32_t> lines;
  std::optional<LineError> error;
};

// How a sheet's lines changed since the previous evaluation: the first `head` lines and
// the last `tail` are the previous ones, text for text, and between them `removed`
// previous lines gave way to `inserted` new ones. Made once where a change comes in and
// handed on whole.
struct LineChange {
  std::size_t head = 0;
  std::size_t removed = 0;
  std::size_t inserted = 0;
  std::size_t tail = 0;

  // `lines` lines, every one as it was.
  static LineChange none(std::size_t lines) { return {lines, 0, 0, 0}; }
  // `before` lines gave way to `after` new ones.
  static LineChange all(std::size_t before, std::size_t after) { return {0, before, after, 0}; }
  std::size_t before() const { return head + removed + tail; }
  std::size_t after() const { return head + inserted + tail; }
  // The previous line that line `i` is, or −1 when it is one of the inserted lines.
  std::ptrdiff_t previousOf(std::size_t i) const {
    if (i < head) return static_cast<std::ptrdiff_t>(i);
    if (i >= head + inserted) return static_cast<std::ptrdiff_t>(i - inserted + removed);
    return -1;
  }
  friend bool operator==(const LineChange&, const LineChange&) = default;
};

struct SheetResult {
  std::vector<LineResultPtr> lines;
  SharedList<TagTotal> tags;
  SharedList<PersonTotal> people;
  std::optional<SplitSummary> split;
};

}  // namespace vorlin
