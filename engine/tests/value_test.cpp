/*
 * Checks the basic operations on values: making them, telling plain numbers from the rest, naming
 * them in error messages, and turning stored kelvin into temperature readings and back. Most
 * checks build a value with a test helper and compare its text or tag.
 */
#include "values/value.hpp"

#include <gtest/gtest.h>

#include "testing.hpp"
#include "value_test_support.hpp"
#include "values/arithmetic.hpp"

namespace vorlin {
namespace {

using namespace vorlin::testing;

TEST(Value, MakersAndPlainNumbers) {
  EXPECT_EQ(render(num(5)), "5");
  EXPECT_EQ(valueTag(num(5)), "q");
  EXPECT_EQ(valueTag(date(2025, 1, 1)), "date");
  EXPECT_EQ(valueTag(TimeValue{}), "time");
  EXPECT_EQ(render(quantityOf(3, dimensions::SPEED)), "3 m/s");
  EXPECT_EQ(render(money(2, "EUR")), "2 cur=EUR");

  struct Row {
    const char* label;
    Value value;
    bool plain;
  };
  // Plain means no currency, percentage or unit. Writing a number in hex changes only its display,
  // so it still counts.
  const Row rows[] = {
      {"a number", num(-0.0), true},          {"a number in hex", hexNumber(255), true},
      {"money", money(1, "USD"), false},      {"a percentage", percent(5), false},
      {"a length", withUnit(1, "km"), false}, {"a temperature", withUnit(20, "degC"), false},
      {"a date", date(2025, 1, 1), false},
  };
  for (const Row& r : rows) EXPECT_EQ(isPlainNumber(r.value), r.plain) << r.label;
}

TEST(Value, DescriptionsInMessages) {
  ValueContext ctx;
  // 3600 s / 10000 m is 0.36 s/m, and the value is named by its display unit, /km.
  const Value pace = *divideValues(withUnit(1, "h"), withUnit(10, "km"), ctx);
  struct Row {
    Value value;
    const char* want;
  };
  // Dates, times, currencies and percentages are named by their kind; other quantities by their
  // display unit or, without a fitting one, by base units.
  const Row rows[] = {
      {date(2025, 1, 1), "a date"},
      {TimeValue{}, "a time"},
      {money(3, "EUR"), "EUR"},
      {percent(10), "a percentage"},
      {num(4), "a number"},
      {hexNumber(4), "a number"},
      {withUnit(5, "km"), "km"},
      {withUnit(20, "degC"), "°C"},
      {pace, "/km"},
      {quantityOf(3, dimensions::SPEED), "m/s"},
      // A display unit of another dimension does not name the value.
      {*multiplyValues(withUnit(3, "kg"), withUnit(2, "m")), "m·kg"},
  };
  for (const Row& r : rows) EXPECT_EQ(describeValue(r.value), r.want) << render(r.value);

  const CalcError e = incompatibleError(withUnit(5, "km"), withUnit(2, "kg"), "add");
  EXPECT_EQ(e.code, ErrorCode::Incompatible);
  EXPECT_EQ(e.message, "Can't add km and kg.");
  // Both operands must be quantities. Money is one, so the pair with a number passes; whether the
  // currencies fit is not decided here.
  auto pair = bothQuantities(num(1), date(2025, 1, 1), "compare");
  ASSERT_FALSE(pair.ok());
  EXPECT_EQ(pair.error().message, "Can't compare a number and a date.");
  EXPECT_TRUE(bothQuantities(num(1), money(2, "USD"), "compare").ok());
}

TEST(Value, TemperatureReadings) {
  const Quantity celsius = std::get<Quantity>(withUnit(20, "degC"));
  const UnitDefPtr u = temperatureUnit(celsius);
  EXPECT_EQ(u->id, "degC");
  EXPECT_DOUBLE_EQ(toReading(celsius.v, *u), 20);
  EXPECT_DOUBLE_EQ(fromReading(20, *u), 293.15);
  // Without a temperature hint the reading falls back to kelvin.
  const UnitDefPtr k = temperatureUnit(plainNumber(300));
  EXPECT_EQ(k->id, "K");
  EXPECT_EQ(toReading(300, *k), 300);
  const Quantity f = std::get<Quantity>(withUnit(212, "degF"));
  // The factor 5/9 is not exact in binary, so 212 °F returns only within a small tolerance.
  EXPECT_NEAR(toReading(f.v, *temperatureUnit(f)), 212, 1e-12);
  EXPECT_NEAR(f.v, 373.15, 1e-12);
}

}  // namespace
}  // namespace vorlin
