// The values the sheet language computes with, the makers that build them, how a value is
// named inside an error message, and the context the value operations read.
//
// A `Value` is one of three kinds, told apart by the variant's alternative:
// - `Quantity` ("q"): a number with its dimension, currency, percentage flag, display unit
//   and notation. An absolute temperature is a quantity with `temp` set (a point on its
//   scale); a temperature change is a quantity of the temperature dimension without it.
// - `DateValue` ("date"): a day number, a point in the calendar without a zone.
// - `TimeValue` ("time"): an instant, a point on the time line, with the zone it is shown in.
// Lengths of time are quantities of the time dimension; so "date + date" has no type to
// land in and is refused by the arithmetic, while "date − date" gives a length.
//
// Values are never changed once made: every operation reads its operands and returns a
// new value (or a `CalcError`).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "time/zones.hpp"
#include "values/dimension.hpp"
#include "values/units.hpp"
#include "vorlin/error.hpp"
#include "vorlin/records.hpp"

namespace vorlin {

// The notation a number is shown in.
enum class Notation : std::uint8_t { Hex, Bin, Oct, Sci };
constexpr std::string_view notationName(Notation n) {
  switch (n) {
    case Notation::Hex: return "hex";
    case Notation::Bin: return "bin";
    case Notation::Oct: return "oct";
    case Notation::Sci: return "sci";
  }
  return "sci";
}

// The currency of an amount of money, or none: a pointer to the one kept copy of its code,
// so that a value is copied and compared without copying text. Codes are kept for good;
// there are as many as the currency table and the callers' default currencies name.
class CurrencyCode {
 public:
  CurrencyCode() = default;
  // The kept copy of `code`.
  static CurrencyCode of(std::string_view code);

  bool has_value() const { return code_ != nullptr; }
  explicit operator bool() const { return code_ != nullptr; }
  // The code; there must be one.
  const std::string& operator*() const { return *code_; }
  const std::string* operator->() const { return code_; }
  // One kept copy per code: the same code is the same pointer.
  friend bool operator==(CurrencyCode a, CurrencyCode b) { return a.code_ == b.code_; }

 private:
  explicit CurrencyCode(const std::string* code) : code_(code) {}
  const std::string* code_ = nullptr;
};

struct Quantity {
  // Base units: SI for a dimensioned quantity (m, kg, s, K, bit, rad), major units of the
  // currency for money, a fraction for a percentage (10% is 0.1), else the number itself.
  double v = 0;
  Dimension dim;                // all zero for plain numbers, money and percentages
  CurrencyCode cur;             // money in this currency; never "$"
  std::optional<UnitRef> hint;  // the display unit: written in or converted to
  // The length in calendar months, when written in months or years and whole; date
  // arithmetic moves by calendar months when it is set. A whole number held as a double, so
  // that no size of it is ever cast to an integer.
  std::optional<double> months;
  std::optional<Notation> fmt;
  // The flags last, side by side: a value is copied often, and kept once per line.
  bool pct = false;
  bool forced = false;  // `hint` was chosen by an explicit conversion
  bool clock = false;   // written in clock form (1:30 h), shown as h:mm:ss
  bool temp = false;    // an absolute temperature: `v` in kelvin
};

struct DateValue {
  std::int64_t day = 0;  // days since 1970-01-01, proleptic Gregorian
};

struct TimeValue {
  double ms = 0;         // the instant, milliseconds since 1970-01-01T00:00 UTC
  Zone zone;             // shown in this zone
  std::int64_t ref = 0;  // the day its answer says "the next day" / "the day before" against
};

using Value = std::variant<Quantity, DateValue, TimeValue>;

inline const Quantity* asQuantity(const Value& value) { return std::get_if<Quantity>(&value); }
inline bool isDate(const Value& value) { return std::holds_alternative<DateValue>(value); }
inline bool isTime(const Value& value) { return std::holds_alternative<TimeValue>(value); }
inline bool isDateOrTime(const Value& value) { return !std::holds_alternative<Quantity>(value); }

// ---------------------------------------------------------------- makers and tests

// A number with nothing else: no dimension, currency, display unit or notation.
Quantity plainNumber(double x);
// `plainNumber`(x) of dimension `dim`; the caller fills in further fields of its copy.
Quantity quantityOf(double x, const Dimension& dim);
// `x` major units of the currency `code` (already resolved, never "$").
Quantity moneyOf(double x, std::string_view code);

// No currency, not a percentage, no dimension, not a temperature; a number shown in hex is
// still a plain number.
bool isPlainNumber(const Quantity& q);
bool isMoney(const Quantity& q);
// True of a date or time value too: they are not plain numbers.
bool isPlainNumber(const Value& value);

// The name of a value in messages: "a date", "a time", the currency code, "a percentage",
// "a number", the symbol of a display unit of the value's own dimension ("km", "°C",
// "/km"), else the dimension written out ("m/s").
std::string describeValue(const Value& value);

// "Can't <verb> <a> and <b>." with code "incompatible".
CalcError incompatibleError(const Value& a, const Value& b, std::string_view verb);

// The two operands as quantities; a date or time on either side fails with
// `incompatibleError`(a, b, verb).
struct QuantityPair {
  const Quantity* a;
  const Quantity* b;
};
Expected<QuantityPair> bothQuantities(const Value& a, const Value& b, std::string_view verb);

// ---------------------------------------------------------------- temperatures

// The unit an absolute temperature is read in: its display unit, else kelvin.
UnitDefPtr temperatureUnit(const Quantity& q);
// The number read in `unit`: (v − offset) ÷ factor; a unit without an offset counts as 0.
double toReading(double v, const UnitDef& unit);
// Back to the base value: x × factor + offset.
double fromReading(double x, const UnitDef& unit);

// ---------------------------------------------------------------- the context

// What the value operations read of the line being evaluated. The evaluator's own context
// holds one of these (or fills one from its options, zone and variables) and hands it to
// every operation of value.hpp, arithmetic.hpp, unitops.hpp and convert.hpp.
struct ValueContext {
  // The default currency (what "$" means), from the options' `currency`.
  std::string currency = "USD";
  // The rates in force; null while none have loaded (money in two currencies meeting
  // then fails with "no-rates"). Must outlive the context.
  const Rates* rates = nullptr;
  UnitsPreference units;
  // The sheet's zone, in which a date plus a length that is not whole days becomes a time.
  Zone zone{"UTC", std::nullopt};
  // Wall-clock conversions for date and time arithmetic. Null: a clock over the system
  // time-zone database, shared by every context that leaves it null.
  ZoneClock* clock = nullptr;
  // The sheet's variables by exact name (the screen units read "ppi" and "em"); empty or
  // giving null: no such variable.
  std::function<const Value*(std::string_view name)> variable;
  // Filled by the unit operations: every unit resolved on the line, in order, and the
  // distinct unit systems among them. The run empties both before each line and total.
  std::vector<UnitRef> lineUnits;
  std::vector<UnitSystem> lineSys;

  ZoneClock& zoneClock() const;
  const Value* lookup(std::string_view name) const;
  // Sets `lineSys` from `lineUnits` as noting those units left it: each system once, in the
  // order of its first unit (for units kept from a line and put back to write its answer).
  void systemsFromUnits();
};

}  // namespace vorlin
