/*
 * Pins down what adding, multiplying, dividing, raising, taking remainders and negating values
 * return, including which unit, currency or notation the answer keeps. Each test hands
 * `checkCases` a table whose rows hold a label, a computed result and the text expected for it:
 * the value in base units with the fields that are set, or "error" with a code and message. Small
 * wrappers supply a context with rates, so a row need only name its operands. The tests share
 * nothing but constants, so their order doesn't matter.
 */
#include "values/arithmetic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "value_test_support.hpp"

namespace vorlin {
namespace {

using namespace vorlin::testing;

// An infinite operand is sometimes kept as a value (∞ / 2) and sometimes refused (today + ∞ s);
// the tables check both.
constexpr double kInf = std::numeric_limits<double>::infinity();

// One USD buys 0.5 EUR and 0.25 GBP: conversions stay exact.
const Rates kRates{"USD", {{"EUR", 0.5}, {"GBP", 0.25}}, std::nullopt};

// The context only points at `kRates`, which is a namespace constant and so outlives every context
// made here. The default currency and zone stay at USD and UTC.
ValueContext withRates() {
  ValueContext ctx;
  ctx.rates = &kRates;
  return ctx;
}

// A fresh context with rates is made for each call unless the row passes its own, as the rows
// without rates do.
Expected<Value> add(const Value& a, const Value& b, const ValueContext& ctx = withRates()) {
  return addValues(a, b, +1, ctx);
}
Expected<Value> sub(const Value& a, const Value& b, const ValueContext& ctx = withRates()) {
  return addValues(a, b, -1, ctx);
}
// Division and remainder need the rates too, since money in two currencies is converted before it
// is divided.
Expected<Value> div(const Value& a, const Value& b) { return divideValues(a, b, withRates()); }
Expected<Value> mod(const Value& a, const Value& b) { return remainderValues(a, b, withRates()); }

// `moneyOf` leaves the notation unset, so it is added here; the remainder rows use it to see when
// a notation survives.
Value sciMoney(double x) {
  Quantity q = moneyOf(x, "USD");
  q.fmt = Notation::Sci;
  return q;
}

// A percentage on the right is a share of the left operand, so 200 + 10% adds 20, but 10% + 100 is
// refused because there is nothing before it to take a share of. Two currencies meet in the
// default one: 5 EUR is 10 USD and 5 GBP is 20 USD, giving 30 USD. Two amounts in the same
// currency keep it.
TEST(Arithmetic, Addition) {
  // Its `rates` stays null. Only money in two different currencies fails for that reason; 5 EUR +
  // 5 EUR still gives 10 EUR.
  const ValueContext noRates;
  // A bare number takes the unit of the other operand, so 2 + 3 km is 5 km. Next to an absolute
  // temperature, the second operand counts as a change: 70 °F − 10 takes off ten Fahrenheit
  // degrees, about 5.56 K, and 20 °C − 5 °C is 15 °C, or 288.15 K. Calendar months survive only
  // when both sides have them: 3 months + 2 months keeps `months=5`, while 2 months + 1 has the
  // length of three months without the field.
  checkCases({
      {"10% + 5%", add(percent(10), percent(5)), "0.15000000000000002 pct"},
      {"10% + 100", add(percent(10), num(100)),
       "error incompatible: Can't add a percentage and a number."},
      {"200 + 10%", add(num(200), percent(10)), "220.00000000000003"},
      {"200 - 10%", sub(num(200), percent(10)), "180"},
      {"$80 + 5%", add(money(80, "USD"), percent(5)), "84 cur=USD"},
      {"3 + $5", add(num(3), money(5, "USD")), "8 cur=USD"},
      {"$5 + 3", add(money(5, "USD"), num(3)), "8 cur=USD"},
      {"5 km + $3", add(withUnit(5, "km"), money(3, "USD")),
       "error incompatible: Can't add km and USD."},
      {"$3 - 5 km", sub(money(3, "USD"), withUnit(5, "km")),
       "error incompatible: Can't subtract USD and km."},
      {"5 EUR + 5 GBP in USD", add(money(5, "EUR"), money(5, "GBP")), "30 cur=USD"},
      {"5 EUR + 5 GBP, no rates", add(money(5, "EUR"), money(5, "GBP"), noRates),
       "error no-rates: Exchange rates haven't loaded yet."},
      {"5 EUR + 5 JPY, no JPY rate", add(money(5, "EUR"), money(5, "JPY")),
       "error no-rate: There's no exchange rate for JPY."},
      {"5 EUR + 5 EUR, no rates", add(money(5, "EUR"), money(5, "EUR"), noRates), "10 cur=EUR"},
      {"20 °C + 10 K", add(withUnit(20, "degC"), withUnit(10, "K")), "303.15 K hint=°C temp"},
      {"20 °C + 5", add(withUnit(20, "degC"), num(5)), "298.15 K hint=°C temp"},
      {"70 °F - 10", sub(withUnit(70, "degF"), num(10)), "288.7055555555556 K hint=°F temp"},
      {"20 °C - 5 °C", sub(withUnit(20, "degC"), withUnit(5, "degC")), "288.15 K hint=°C temp"},
      {"20 °C + 5 km", add(withUnit(20, "degC"), withUnit(5, "km")),
       "error incompatible: Can't add °C and km."},
      {"2 + 3 km", add(num(2), withUnit(3, "km")), "5000 m hint=km"},
      {"5 km + 2", add(withUnit(5, "km"), num(2)), "7000 m hint=km"},
      {"5 km - 2 kg", sub(withUnit(5, "km"), withUnit(2, "kg")),
       "error incompatible: Can't subtract km and kg."},
      {"5 km + 300 m", add(withUnit(5, "km"), withUnit(300, "m")), "5300 m hint=km"},
      {"3 months + 2 months", add(withUnit(3, "month"), withUnit(2, "month")),
       "13148730 s hint=mo months=5"},
      {"2 months + 1", add(withUnit(2, "month"), num(1)), "7889238 s hint=mo"},
      {"0xff + 1 drops the notation", add(hexNumber(255), num(1)), "256"},
  });
}

// A temperature is scaled by its reading, not its kelvin value: 20 °C × 2 is 40 °C, or 313.15 K,
// where doubling the kelvin would give 586.3 K. Money times a quantity stays plain money, so $12 ×
// 3 kg is 36 USD with the kilograms gone, while money times money is refused.
TEST(Arithmetic, ScalingAndMultiplication) {
  // A percentage stays one only against another percentage: 50% × 50% is 0.25 with the flag, 10% ×
  // 2 is a plain 0.2. The month count must stay whole, so 2 months × 1.5 keeps `months=3`, but 1
  // month × 1.5 keeps only its length in seconds.
  checkCases({
      {"20 °C × 2", multiplyValues(withUnit(20, "degC"), num(2)), "313.15 K hint=°C temp"},
      {"2 × 20 °C", multiplyValues(num(2), withUnit(20, "degC")), "313.15 K hint=°C temp"},
      {"20 °C × 2 kg", multiplyValues(withUnit(20, "degC"), withUnit(2, "kg")),
       "error incompatible: Can't multiply °C and kg."},
      {"10% × 50", multiplyValues(percent(10), num(50)), "5"},
      {"10% × 2", multiplyValues(percent(10), num(2)), "0.2"},
      {"50% × 50%", multiplyValues(percent(50), percent(50)), "0.25 pct"},
      {"$10 × $2", multiplyValues(money(10, "USD"), money(2, "USD")),
       "error incompatible: Can't multiply USD and USD."},
      {"$12 × 3 kg", multiplyValues(money(12, "USD"), withUnit(3, "kg")), "36 cur=USD"},
      {"3 kg × $12", multiplyValues(withUnit(3, "kg"), money(12, "USD")), "36 cur=USD"},
      {"$12 × 3", multiplyValues(money(12, "USD"), num(3)), "36 cur=USD"},
      {"2 × 3 km", multiplyValues(num(2), withUnit(3, "km")), "6000 m hint=km"},
      {"3 kg × 2 m", multiplyValues(withUnit(3, "kg"), withUnit(2, "m")), "6 m·kg"},
      {"2 months × 1.5", multiplyValues(withUnit(2, "month"), num(1.5)),
       "7889238 s hint=mo months=3"},
      {"1 month × 1.5", multiplyValues(withUnit(1, "month"), num(1.5)), "3944619 s hint=mo"},
      {"today × 2", multiplyValues(date(2025, 1, 1), num(2)),
       "error incompatible: Can't multiply a date and a number."},
  });
  // `scaleValue` hands a date back unchanged, whereas `multiplyValues` refuses one in the row
  // above.
  EXPECT_EQ(render(scaleValue(date(2025, 1, 1), 3)), "2025-01-01");
}

TEST(Arithmetic, Division) {
  // Each form of zero is refused, be it 0%, 0 h or −0, so no division by zero turns into an
  // infinity. An infinity that was already an operand passes through.
  checkCases({
      {"50 / 20%", div(num(50), percent(20)), "250"},
      {"50 / 0%", div(num(50), percent(0)), "error domain: Can't divide by zero."},
      {"$10 / 0", div(money(10, "USD"), num(0)), "error domain: Can't divide by zero."},
      {"5 km / 0 h", div(withUnit(5, "km"), withUnit(0, "h")),
       "error domain: Can't divide by zero."},
      {"5 / -0", div(num(5), num(-0.0)), "error domain: Can't divide by zero."},
      {"$10 / $2", div(money(10, "USD"), money(2, "USD")), "5"},
      {"10 EUR / $4", div(money(10, "EUR"), money(4, "USD")), "5"},
      {"50% / 20%", div(percent(50), percent(20)), "2.5"},
      {"10% / 2", div(percent(10), num(2)), "0.05 pct"},
      {"10% / 2 km", div(percent(10), withUnit(2, "km")),
       "error incompatible: Can't divide a percentage and km."},
      {"20 °C / 2", div(withUnit(20, "degC"), num(2)), "283.15 K hint=°C temp"},
      {"20 °C / 2 kg", div(withUnit(20, "degC"), withUnit(2, "kg")),
       "error incompatible: Can't divide °C and kg."},
      {"$10 / 2 h", div(money(10, "USD"), withUnit(2, "h")),
       "error incompatible: Can't divide USD and h."},
      {"5 / $2", div(num(5), money(2, "USD")),
       "error incompatible: Can't divide a number and USD."},
      {"$10 / 4", div(money(10, "USD"), num(4)), "2.5 cur=USD"},
      {"1 h / 10 km is a pace", div(withUnit(1, "h"), withUnit(10, "km")), "0.36 s/m hint=/km"},
      {"10 km / 1 h", div(withUnit(10, "km"), withUnit(1, "h")), "2.7777777777777777 m/s"},
      {"6 months / 2", div(withUnit(6, "month"), num(2)), "7889238 s hint=mo months=3"},
      {"5 months / 2", div(withUnit(5, "month"), num(2)), "6574365 s hint=mo"},
      {"∞ / 2 stays a value", div(num(kInf), num(2)), "Infinity"},
  });
}

// Money and temperatures can't be raised, though $5 ^ 1 returns the amount as it is. A dimension
// needs a finite whole power here: (3 m) ^ 2 is 9 m², but a power of 0.5 or ∞ is refused. The
// exponent itself must be a plain number, so 50% and 3 m both fail.
TEST(Arithmetic, Powers) {
  // The standard `pow` returns 1 for 1 ^ ∞, −1 ^ ∞ and 1 ^ NaN, so these rows need a check of
  // their own ahead of its answer. NaN ^ 0 does keep the 1 that `pow` gives. Overflow is no error:
  // 2 ^ 1024 is Infinity.
  checkCases({
      {"$5 ^ 1", powerValues(money(5, "USD"), num(1)), "5 cur=USD"},
      {"$5 ^ 2", powerValues(money(5, "USD"), num(2)),
       "error incompatible: Can't raise USD to a power."},
      {"20 °C ^ 2", powerValues(withUnit(20, "degC"), num(2)),
       "error incompatible: Can't raise °C to a power."},
      {"(2 m) ^ 0.5", powerValues(withUnit(2, "m"), num(0.5)),
       "error incompatible: Can't raise m to that power."},
      {"(2 m) ^ ∞", powerValues(withUnit(2, "m"), num(kInf)),
       "error incompatible: Can't raise m to that power."},
      {"2 ^ 50%", powerValues(num(2), percent(50)),
       "error incompatible: A power has to be a plain number."},
      {"2 ^ 3 m", powerValues(num(2), withUnit(3, "m")),
       "error incompatible: A power has to be a plain number."},
      {"(3 m) ^ 2", powerValues(withUnit(3, "m"), num(2)), "9 m²"},
      {"1 ^ ∞", powerValues(num(1), num(kInf)), "error domain: That power has no real answer."},
      {"1 ^ -∞", powerValues(num(1), num(-kInf)), "error domain: That power has no real answer."},
      {"-1 ^ ∞", powerValues(num(-1), num(kInf)), "error domain: That power has no real answer."},
      {"1 ^ NaN", powerValues(num(1), num(NAN)), "error domain: That power has no real answer."},
      {"-8 ^ (1/3)", powerValues(num(-8), num(1.0 / 3)),
       "error domain: That power has no real answer."},
      {"2 ^ 1024", powerValues(num(2), num(1024)), "Infinity"},
      {"2 ^ ∞", powerValues(num(2), num(kInf)), "Infinity"},
      {"2 ^ -∞", powerValues(num(2), num(-kInf)), "0"},
      {"NaN ^ 0", powerValues(num(NAN), num(0)), "1"},
      {"50% ^ 1", powerValues(percent(50), num(1)), "0.5 pct"},
      {"50% ^ 2", powerValues(percent(50), num(2)), "0.25"},
      {"date ^ 2", powerValues(date(2025, 1, 1), num(2)),
       "error incompatible: Can't raise a date and a number."},
  });
}

// The remainder takes the sign of the divisor, unlike C++ `fmod`: −7 mod 3 is −7 + 9 = 2, and 7
// mod −3 is 7 − 9 = −2. A bare divisor is read in the left operand's unit, so 10 km mod 3 leaves 1
// km. Money is converted first: 2 EUR is 4 USD, and 10 mod 4 leaves 2 USD.
TEST(Arithmetic, RemainderAndNegation) {
  // Negating a temperature flips its reading, so 20 °C becomes −20 °C, about 253.15 K, not a
  // negative kelvin value. A month count is negated along with the seconds, which keeps the two in
  // step.
  checkCases({
      {"-7 mod 3", mod(num(-7), num(3)), "2"},
      {"7 mod -3", mod(num(7), num(-3)), "-2"},
      {"7 mod 0", mod(num(7), num(0)), "error domain: Can't divide by zero."},
      {"10 km mod 3", mod(withUnit(10, "km"), num(3)), "1000 m hint=km"},
      {"10 km mod 3 km", mod(withUnit(10, "km"), withUnit(3, "km")), "1000 m hint=km"},
      {"5 km mod 2 kg", mod(withUnit(5, "km"), withUnit(2, "kg")),
       "error incompatible: Can't take the remainder of km and kg."},
      {"$10 mod 2 EUR", mod(money(10, "USD"), money(2, "EUR")), "2 cur=USD"},
      {"($100 in sci) mod 7 drops the notation", mod(sciMoney(100), num(7)), "2 cur=USD"},
      {"($100 in sci) mod $7 keeps it", mod(sciMoney(100), money(7, "USD")), "2 cur=USD fmt=sci"},
      {"14 months mod 12", mod(withUnit(14, "month"), num(12)), "5259492 s hint=mo months=2"},
      {"5 months mod 2", mod(withUnit(5, "month"), num(2)), "2629746 s hint=mo months=1"},
      {"date mod 2", mod(date(2025, 1, 1), num(2)),
       "error incompatible: Can't take the remainder of a date and a number."},
      {"-(20 °C)", negateValue(withUnit(20, "degC")), "253.14999999999998 K hint=°C temp"},
      {"-(3 months)", negateValue(withUnit(3, "month")), "-7889238 s hint=mo months=-3"},
      {"-(date)", negateValue(date(2025, 1, 1)), "error incompatible: Can't negate a date."},
      {"-(time)", negateValue(TimeValue{0, Zone{"UTC", std::nullopt}, 0}),
       "error incompatible: Can't negate a time."},
  });
}

// Adding whole calendar months moves the month and then falls back to its last day, so Jan 31 + 1
// month is Feb 28, or Feb 29 in 2024. A length of whole days gives a date again; any other turns
// the date into a time counted from its midnight, so today + 36 h is noon the next day.
TEST(Arithmetic, DatesAndTimes) {
  const ValueContext ctx;
  // A fixed day, so the results don't depend on when the test runs.
  const Value today = date(2025, 6, 10);
  // Held as a double because the instants built from it are doubles; milliseconds of this size are
  // still exact.
  const double day0 = static_cast<double>(daysFromCivil(2025, 6, 10));
  const Value nineAm = TimeValue{day0 * 86'400'000 + 9 * 3'600'000, Zone{"UTC", std::nullopt},
                                 static_cast<std::int64_t>(day0)};
  const Value threePm = TimeValue{day0 * 86'400'000 + 15 * 3'600'000, Zone{"UTC", std::nullopt},
                                  static_cast<std::int64_t>(day0)};
  // A time keeps the day it started from as `ref`, even when the sum lands on a later day, so the
  // expected texts reuse this one.
  const std::string dayText = std::to_string(static_cast<std::int64_t>(day0));
  // 9 am on that day in a zone whose 9 am falls at the given UTC hour.
  auto nineAmIn = [&](const char* zone, int utcHour) -> Value {
    // Callers pass the UTC hour themselves: in June 9 am is 13:00 UTC in New York and 8:00 UTC in
    // London.
    return TimeValue{day0 * 86'400'000 + utcHour * 3'600'000, Zone{zone, std::nullopt},
                     static_cast<std::int64_t>(day0)};
  };
  // These days are 31 apart, which is the 744 h used below, and New York's clocks go forward
  // between them.
  const double marchFirst = static_cast<double>(daysFromCivil(2025, 3, 1));
  const double aprilFirst = static_cast<double>(daysFromCivil(2025, 4, 1));
  // 9 am EST is 14:00 UTC; on April 1 New York keeps daylight time, 9 am EDT is 13:00 UTC.
  const Value marchFirstNineAm =
      TimeValue{marchFirst * 86'400'000 + 14 * 3'600'000, Zone{"America/New_York", std::nullopt},
                static_cast<std::int64_t>(marchFirst)};
  // Subtracting times compares wall clocks: 9 am in New York and 9 am in London are five hours
  // apart as instants, yet give 0 s. Adding a month also keeps the wall clock, so 14:00 UTC on Mar
  // 1 becomes 13:00 UTC on Apr 1, both 9 am in New York. Adding 744 h moves the instant instead
  // and lands on 14:00 UTC, 10 am there. Huge, infinite and NaN lengths must come back as a range
  // error rather than as a date.
  checkCases({
      {"Jan 31, 2025 + 1 month", add(date(2025, 1, 31), withUnit(1, "month")), "2025-02-28"},
      {"Jan 31, 2024 + 1 month", add(date(2024, 1, 31), withUnit(1, "month")), "2024-02-29"},
      {"Feb 29, 2024 + 1 year", add(date(2024, 2, 29), withUnit(1, "year")), "2025-02-28"},
      {"Dec 31, 2025 + 2 months", add(date(2025, 12, 31), withUnit(2, "month")), "2026-02-28"},
      {"Jan 15, 2025 - 13 months", sub(date(2025, 1, 15), withUnit(13, "month")), "2023-12-15"},
      {"1 week + today", add(withUnit(1, "week"), today), "2025-06-17"},
      {"today + 36 h", add(today, withUnit(36, "h")),
       "time " + numberToText(day0 * 86'400'000 + 36 * 3'600'000) + " UTC ref=" + dayText},
      {"today + 1.5 months", add(today, withUnit(1.5, "month")),
       "time " + numberToText(day0 * 86'400'000 + 1.5 * 2629746000) + " UTC ref=" + dayText},
      {"today - 1 week", sub(today, withUnit(1, "week")), "2025-06-03"},
      {"date - date", sub(date(2025, 6, 10), date(2025, 6, 1)), "777600 s hint=d(word)"},
      {"3pm - 9am", sub(threePm, nineAm), "21600 s"},
      {"date - 9am", sub(today, nineAm), "-32400 s"},
      {"9am + 2 h", add(nineAm, withUnit(2, "h")),
       "time " + numberToText(day0 * 86'400'000 + 11 * 3'600'000) + " UTC ref=" + dayText},
      {"9am + 1 month keeps the wall clock", add(nineAm, withUnit(1, "month")),
       "time " + numberToText((day0 + 30) * 86'400'000 + 9 * 3'600'000) + " UTC ref=" + dayText},
      {"9am New York - 9am London",
       sub(nineAmIn("America/New_York", 13), nineAmIn("Europe/London", 8)), "0 s"},
      {"9am New York on Mar 1 + 1 month is 9am EDT", add(marchFirstNineAm, withUnit(1, "month")),
       "time " + numberToText(aprilFirst * 86'400'000 + 13 * 3'600'000) +
           " America/New_York ref=" + std::to_string(static_cast<std::int64_t>(marchFirst))},
      {"9am New York on Mar 1 + 744 h is 10am EDT", add(marchFirstNineAm, withUnit(744, "h")),
       "time " + numberToText(aprilFirst * 86'400'000 + 14 * 3'600'000) +
           " America/New_York ref=" + std::to_string(static_cast<std::int64_t>(marchFirst))},
      {"date + date", add(today, today), "error incompatible: Can't add a date and a date."},
      {"date + time", add(today, nineAm), "error incompatible: Can't add a date and a time."},
      {"2 h - date", sub(withUnit(2, "h"), today),
       "error incompatible: Can't subtract h and a date."},
      {"date + 10%", add(today, percent(10)),
       "error incompatible: Can't add a date and a percentage."},
      {"date + 5 km", add(today, withUnit(5, "km")),
       "error incompatible: Can't add a date and km."},
      {"date + 5", add(today, num(5)), "error incompatible: Can't add a date and a number."},
      {"time - 5 kg", sub(nineAm, withUnit(5, "kg")),
       "error incompatible: Can't subtract a time and kg."},
      {"today + 1e300 days", add(today, withUnit(1e300, "day")),
       "error domain: That date is out of range."},
      {"now + 1e16 s", add(nineAm, withUnit(1e16, "s")),
       "error domain: That date is out of range."},
      {"today + ∞ s", add(today, withUnit(kInf, "s")), "error domain: That date is out of range."},
      {"today + NaN s", add(today, withUnit(NAN, "s")), "error domain: That date is out of range."},
      {"9am + NaN s", add(nineAm, withUnit(NAN, "s")), "error domain: That date is out of range."},
      {"today + 1e7 years", add(today, withUnit(1e7, "year")),
       "error domain: That date is out of range."},
  });
}

}  // namespace
}  // namespace vorlin
