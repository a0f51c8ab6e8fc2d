/*
 * Runs convertValue against four kinds of target: units, currencies, number formats and time
 * zones. Each row gives a description, a result and the text that result must produce, and
 * checkCases compares them; a failed conversion reads as "error", its code and its message. The
 * texts show a value in base units beside its display hints, so they tell a changed number from a
 * changed presentation.
 */
#include "values/convert.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "value_test_support.hpp"

namespace vorlin {
namespace {

using namespace vorlin::testing;
using Format = ConversionTarget::Format;

// Rates count units per one USD, and the base needs no entry. 5 EUR in GBP is therefore 5 / 0.5 *
// 0.25 = 2.5.
const Rates kRates{"USD", {{"EUR", 0.5}, {"GBP", 0.25}}, std::nullopt};
constexpr double kInf = std::numeric_limits<double>::infinity();

// Converting a quantity leaves its base-unit number alone and changes the hint, marked "forced": 1
// mi stays 1609.344 m. A bare number takes the target unit instead, offset included, so 20 in °C
// becomes 20 + 273.15 = 293.15 K. Temperatures convert only to a plain temperature unit; K·m/m is
// refused although its lengths cancel.
TEST(Convert, ToUnits) {
  ValueContext ctx;
  auto to = [&](const Value& v, std::vector<UnitAtom> atoms) {
    return convertValue(v, ConversionTarget::toUnit(atoms), ctx);
  };
  const double clock[] = {1, 30};
  // The parts are read from hours downwards: 1 * 3600 + 30 * 60 = 5400 s.
  const Value ninety = *clockDuration(clock, std::vector{atom("h")}, ctx);
  checkCases({
      {"5 in km", to(num(5), {atom("km")}), "5000 m hint=km forced"},
      {"1 mi in km keeps the number", to(withUnit(1, "mi"), {atom("km")}),
       "1609.344 m hint=km forced"},
      {"1 mi", withUnit(1, "mi"), "1609.344 m hint=mi"},
      {"20 °C in °F", to(withUnit(20, "degC"), {atom("degF")}), "293.15 K hint=°F forced temp"},
      {"20 °C in K", to(withUnit(20, "degC"), {atom("K")}), "293.15 K hint=K forced temp"},
      {"20 in °C", to(num(20), {atom("degC")}), "293.15 K hint=°C forced temp"},
      {"1:30 h in min", to(ninety, {atom("min")}), "5400 s hint=min forced"},
      {"10 km/h in m/s", to(withUnit(10, {atom("km"), atom("h", -1)}), {atom("m"), atom("s", -1)}),
       "2.7777777777777777 m/s hint=m/s forced"},
      {"today in km", to(date(2025, 1, 1), {atom("km")}),
       "error incompatible: Can't convert a date to km."},
      {"now in km", to(TimeValue{}, {atom("km")}),
       "error incompatible: Can't convert a time to km."},
      {"today in foo", to(date(2025, 1, 1), {atom("foo")}),
       "error syntax: Vorlin doesn't know that unit."},
      {"$5 in km", to(money(5, "USD"), {atom("km")}),
       "error incompatible: Can't convert USD to km."},
      {"5% in km", to(percent(5), {atom("km")}),
       "error incompatible: Can't convert a percentage to km."},
      {"5 kg in km", to(withUnit(5, "kg"), {atom("km")}),
       "error incompatible: Can't convert kg to km."},
      {"20 °C in m", to(withUnit(20, "degC"), {atom("m")}),
       "error incompatible: Can't convert °C to m."},
      {"20 °C in K·m/m", to(withUnit(20, "degC"), {atom("K"), atom("m"), atom("m", -1)}),
       "error incompatible: Can't convert a temperature to K·m/m."},
      {"5 km in °C/m", to(withUnit(5, "km"), {atom("degC"), atom("m", -1)}),
       "error incompatible: A temperature can't be part of another unit."},
  });
}

// "$" stands for the context's currency, here GBP, in results and in error messages alike. A bare
// number takes the currency without any rate, and a hexadecimal one loses its format on the way.
TEST(Convert, ToCurrencies) {
  ValueContext ctx;
  ctx.rates = &kRates;
  ctx.currency = "GBP";
  // Left without rates to separate two failures: "no-rates" when there is no table at all,
  // "no-rate" when the table lacks the code. EUR to EUR must succeed even here.
  ValueContext noRates;
  auto to = [](const Value& v, const char* code, ValueContext& c) {
    return convertValue(v, ConversionTarget::toCurrency(code), c);
  };
  checkCases({
      {"$5 in EUR", to(money(5, "USD"), "EUR", ctx), "2.5 cur=EUR"},
      {"5 EUR in $ (GBP by default)", to(money(5, "EUR"), "$", ctx), "2.5 cur=GBP"},
      {"5 in EUR", to(num(5), "EUR", ctx), "5 cur=EUR"},
      {"0xff in EUR", to(hexNumber(255), "EUR", ctx), "255 cur=EUR"},
      {"5 EUR in EUR without rates", to(money(5, "EUR"), "EUR", noRates), "5 cur=EUR"},
      {"5 EUR in USD without rates", to(money(5, "EUR"), "USD", noRates),
       "error no-rates: Exchange rates haven't loaded yet."},
      {"5 EUR in JPY", to(money(5, "EUR"), "JPY", ctx),
       "error no-rate: There's no exchange rate for JPY."},
      {"20% in EUR", to(percent(20), "EUR", ctx),
       "error incompatible: Can't convert a percentage and EUR."},
      {"5 km in EUR", to(withUnit(5, "km"), "EUR", ctx),
       "error incompatible: Can't convert km and EUR."},
      {"today in $", to(date(2025, 1, 1), "$", ctx),
       "error incompatible: Can't convert a date and GBP."},
  });
}

// Percentages are held as fractions, so 0.25 and 25% both give "0.25 pct". Hex, bin and oct take
// plain numbers, including infinity and NaN, but refuse units, money and percentages. Scientific
// notation keeps the unit hint or the currency.
TEST(Convert, ToFormats) {
  ValueContext ctx;
  auto as = [&](const Value& v, Format f) {
    return convertValue(v, ConversionTarget::toFormat(f), ctx);
  };
  checkCases({
      {"0.25 in %", as(num(0.25), Format::Pct), "0.25 pct"},
      {"25% in %", as(percent(25), Format::Pct), "0.25 pct"},
      {"0xff in %", as(hexNumber(255), Format::Pct), "255 pct"},
      {"5 km in %", as(withUnit(5, "km"), Format::Pct),
       "error incompatible: Can't write km as a percentage."},
      {"$5 in %", as(money(5, "USD"), Format::Pct),
       "error incompatible: Can't write USD as a percentage."},
      {"255 in hex", as(num(255), Format::Hex), "255 fmt=hex"},
      {"10 in bin", as(num(10), Format::Bin), "10 fmt=bin"},
      {"8 in oct", as(num(8), Format::Oct), "8 fmt=oct"},
      {"∞ in hex", as(num(kInf), Format::Hex), "Infinity fmt=hex"},
      {"NaN in oct", as(num(NAN), Format::Oct), "NaN fmt=oct"},
      {"5 kg in binary", as(withUnit(5, "kg"), Format::Bin),
       "error incompatible: Can't write kg in bin."},
      {"10% in hex", as(percent(10), Format::Hex),
       "error incompatible: Can't write a percentage in hex."},
      {"$5 in oct", as(money(5, "USD"), Format::Oct),
       "error incompatible: Can't write USD in oct."},
      {"5 km in sci", as(withUnit(5, "km"), Format::Sci), "5000 m hint=km fmt=sci"},
      {"$100 in sci", as(money(100, "USD"), Format::Sci), "100 cur=USD fmt=sci"},
      {"today in hex", as(date(2025, 1, 1), Format::Hex),
       "error incompatible: Can't write a date that way."},
      {"now in %", as(TimeValue{}, Format::Pct),
       "error incompatible: Can't write a time that way."},
  });
}

// Only the zone changes; the instant 3600000 and the reference 0 must come through untouched.
TEST(Convert, ToZones) {
  ValueContext ctx;
  const Zone tokyo{"Asia/Tokyo", std::nullopt};
  const Value nine = TimeValue{3'600'000, Zone{"Europe/London", std::nullopt}, 0};
  checkCases({
      {"9am London in Tokyo", convertValue(nine, ConversionTarget::toZone(tokyo), ctx),
       "time 3600000 Asia/Tokyo ref=0"},
      {"5 km in Tokyo", convertValue(withUnit(5, "km"), ConversionTarget::toZone(tokyo), ctx),
       "error incompatible: Can't put km in a time zone."},
      {"today in Tokyo", convertValue(date(2025, 1, 1), ConversionTarget::toZone(tokyo), ctx),
       "error incompatible: Can't put a date in a time zone."},
  });
}

}  // namespace
}  // namespace vorlin
