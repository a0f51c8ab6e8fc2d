/*
 * Checks how starting preferences are derived from a region and its separators, how a sheet's own
 * currency, custom rates and units are laid over a user's options, how the text of a rate is
 * parsed and written, and how units are read and set per kind. The table tests run their rows
 * under SCOPED_TRACE or stream the region, so a failure names its row. The sheet tests build on
 * userOptions, whose rates come from serverRates. They compare shared pointers as well as values,
 * because sameOptions holds only while both sides share one rates object.
 */
#include "vorlin/preferences.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorlin/currency.hpp"

namespace vorlin {
namespace {

using U = UnitSystem;
// PerKind is filled by position, so reordering its members would change what this means without a
// compile error. The UnitKinds tests pin two places: length is imperial here, and temperature, the
// last, is metric.
const UnitsPreference kCanada =
    UnitsPreference::PerKind{U::Metric, U::Imperial, U::Imperial, U::Imperial, U::Metric};
// Only the first kind is imperial, so like kCanada this mix cannot equal any uniform preference.
const UnitsPreference kBritain =
    UnitsPreference::PerKind{U::Imperial, U::Metric, U::Metric, U::Metric, U::Metric};

// A null pointer stands for a fact the locale does not give, while "" stays present but empty. The
// rows below need both, and building a std::string from null would be undefined.
std::optional<std::string> text(const char* s) {
  return s ? std::optional<std::string>(s) : std::nullopt;
}

// ---------------------------------------------------------------- defaults

TEST(DefaultPreferences, FromLocaleFacts) {
  struct Row {
    const char* region;
    const char* decimal;
    const char* group;
    std::string currency;
    UnitsPreference units;
    NumberFormat format;
  };
  // The number format follows the separators, not the region: DE with "," and "." gives DotComma,
  // while ES with neither gives CommaDot. A decimal comma without a group gives SpaceComma (FI),
  // and a decimal point wins over an unusual group sign (CH). Regions without a currency of their
  // own here, such as BR and LR, get CAD but keep their own units; a null or empty region gets
  // both CAD and the Canadian mix.
  const std::vector<Row> rows = {
      {"US", ".", ",", "USD", U::Imperial, NumberFormat::CommaDot},
      {"CA", nullptr, nullptr, "CAD", kCanada, NumberFormat::CommaDot},
      {"GB", ".", ",", "GBP", kBritain, NumberFormat::CommaDot},
      {"DE", ",", ".", "EUR", U::Metric, NumberFormat::DotComma},
      {"FR", ",", "\u00A0", "EUR", U::Metric, NumberFormat::SpaceComma},
      {"FR", ",", "\u202F", "EUR", U::Metric, NumberFormat::SpaceComma},
      {"FI", ",", nullptr, "EUR", U::Metric, NumberFormat::SpaceComma},
      {nullptr, nullptr, nullptr, "CAD", kCanada, NumberFormat::CommaDot},
      {"", nullptr, nullptr, "CAD", kCanada, NumberFormat::CommaDot},
      {"BR", ",", ".", "CAD", U::Metric, NumberFormat::DotComma},
      {"LR", nullptr, nullptr, "CAD", U::Imperial, NumberFormat::CommaDot},
      {"MM", nullptr, nullptr, "CAD", U::Imperial, NumberFormat::CommaDot},
      {"CH", ".", "\u2019", "CHF", U::Metric, NumberFormat::CommaDot},
      {"JP", ".", ",", "JPY", U::Metric, NumberFormat::CommaDot},
      {"HK", nullptr, nullptr, "HKD", U::Metric, NumberFormat::CommaDot},
      {"AU", nullptr, nullptr, "AUD", U::Metric, NumberFormat::CommaDot},
      {"NZ", nullptr, nullptr, "NZD", U::Metric, NumberFormat::CommaDot},
      {"CN", nullptr, nullptr, "CNY", U::Metric, NumberFormat::CommaDot},
      {"TW", nullptr, nullptr, "TWD", U::Metric, NumberFormat::CommaDot},
      {"SG", nullptr, nullptr, "SGD", U::Metric, NumberFormat::CommaDot},
      {"ES", nullptr, nullptr, "EUR", U::Metric, NumberFormat::CommaDot},
      {"IT", nullptr, nullptr, "EUR", U::Metric, NumberFormat::CommaDot},
      {"NL", nullptr, nullptr, "EUR", U::Metric, NumberFormat::CommaDot},
      {"IE", nullptr, nullptr, "EUR", U::Metric, NumberFormat::CommaDot},
      {"PT", nullptr, nullptr, "EUR", U::Metric, NumberFormat::CommaDot},
      {"AT", nullptr, nullptr, "EUR", U::Metric, NumberFormat::CommaDot},
      {"BE", nullptr, nullptr, "EUR", U::Metric, NumberFormat::CommaDot},
      {"us", nullptr, nullptr, "USD", U::Imperial, NumberFormat::CommaDot},
  };
  for (const Row& r : rows) {
    // Null facts are replaced before joining, since appending a null char pointer to a string is
    // undefined.
    SCOPED_TRACE(std::string(r.region ? r.region : "(none)") + " " + (r.decimal ? r.decimal : "-") +
                 " " + (r.group ? r.group : "-"));
    const Preferences p = defaultPreferences({text(r.region), text(r.decimal), text(r.group)});
    EXPECT_EQ(p.currency, r.currency);
    EXPECT_TRUE(p.units == r.units);
    // Compared through their names, so a failure prints the format as text instead of a raw enum
    // value.
    EXPECT_EQ(numberFormatName(p.numberFormat), numberFormatName(r.format));
  }
}

TEST(DefaultPreferences, TheOtherFields) {
  // The locale facts have no part in the fields checked first: they start at fixed values, with
  // the optional ones unset.
  const Preferences p = defaultPreferences({text("US"), text("."), text(",")});
  EXPECT_EQ(appearanceName(p.appearance), "system");
  EXPECT_TRUE(p.notifySharedEdits);
  EXPECT_FALSE(p.accent.has_value());
  EXPECT_FALSE(p.theme.has_value());
  EXPECT_FALSE(p.sheetsView.has_value());
  EXPECT_EQ(p.updatedAt, 0);
  // A uniform preference stays a single text, as it is stored.
  ASSERT_TRUE(p.units.isUniform());
  // The ASSERT before this stops the test for a mix, so uniform() is only asked when there is a
  // single system.
  EXPECT_EQ(p.units.uniform(), U::Imperial);
  // Without a region the units are the Canadian mix, which cannot be written as one system.
  EXPECT_FALSE(defaultPreferences({}).units.isUniform());
}

TEST(UnitsForRegion, Table) {
  EXPECT_TRUE(unitsForRegion("CA") == kCanada);
  EXPECT_TRUE(unitsForRegion("GB") == kBritain);
  for (const char* r : {"US", "LR", "MM"}) EXPECT_TRUE(unitsForRegion(r) == U::Imperial) << r;
  // An unknown code such as "ZZ" is metric, unlike a missing region, which defaultPreferences
  // turns into the Canadian mix.
  for (const char* r : {"DE", "BR", "IN", "ZZ"}) EXPECT_TRUE(unitsForRegion(r) == U::Metric) << r;
}

// ---------------------------------------------------------------- sheet options

RatesPtr serverRates() {
  // A new object on each call, so the rates of two calls differ by identity even though their
  // contents match. A rate is the amount one unit of the base buys: 1 USD is 0.9 EUR.
  auto r = std::make_shared<Rates>();
  r->base = "USD";
  r->rates = {{"EUR", 0.9}, {"GBP", 0.8}};
  r->fetchedAt = 1700000000000.0;
  return r;
}

// Calls serverRates afresh, so options from two calls would fail sameOptions. Tests therefore call
// this once and compare against that object.
std::shared_ptr<const EngineOptions> userOptions() {
  auto o = std::make_shared<EngineOptions>();
  o->currency = "USD";
  o->units = U::Metric;
  o->rates = serverRates();
  o->me = "ana";
  return o;
}

TEST(WithSheetSettings, NothingAppliesGivesTheSameOptionsBack) {
  const auto user = userOptions();
  // Beside nullopt, these are the present values that change nothing: an empty code, the user's
  // own currency and an empty rate map.
  const std::vector<std::optional<std::string_view>> currencies = {std::nullopt, "", "USD"};
  const std::vector<std::optional<CustomRates>> rates = {std::nullopt, CustomRates{}};
  // The comparison is between pointers: all six combinations must hand back the user's object
  // itself, not an equal copy.
  for (const auto& c : currencies)
    for (const auto& r : rates) EXPECT_EQ(withSheetSettings(user, c, r, std::nullopt), user);
}

TEST(WithSheetSettings, CurrencyAndUnitsOfTheSheet) {
  const auto user = userOptions();
  const auto sheet = withSheetSettings(user, "EUR", std::nullopt, UnitsPreference(U::Imperial));
  ASSERT_NE(sheet, user);
  EXPECT_EQ(sheet->currency, "EUR");
  EXPECT_TRUE(sheet->units == U::Imperial);
  // Rates untouched: the very same server object, so runs may still resume.
  EXPECT_EQ(sheet->rates, user->rates);
  EXPECT_EQ(sheet->me, user->me);
  EXPECT_EQ(user->currency, "USD");  // the user's options are not changed

  // Units alone apply even when they equal the user's.
  const auto same = withSheetSettings(user, std::nullopt, std::nullopt, UnitsPreference(U::Metric));
  // A units setting makes a new options object even when it changes nothing, yet sameOptions still
  // holds because the rates pointer is carried over.
  EXPECT_NE(same, user);
  EXPECT_TRUE(sameOptions(*same, *user));
}

TEST(WithSheetSettings, CustomRatesMakeANewRatesObjectEachCall) {
  const auto user = userOptions();
  // The pair reads as the price of one EUR in USD. The table is based on USD, so it stores the
  // inverse, 1 / 1.25 = 0.8, in place of the server's 0.9.
  const CustomRates custom = {{"EUR/USD", 1.25}};
  const auto a = withSheetSettings(user, std::nullopt, custom, std::nullopt);
  const auto b = withSheetSettings(user, std::nullopt, custom, std::nullopt);
  ASSERT_TRUE(a->rates && b->rates);
  EXPECT_NE(a->rates, user->rates);
  EXPECT_NE(a->rates, b->rates);
  // sameOptions compares rates by object, so two calls with identical custom rates count as
  // different options.
  EXPECT_FALSE(sameOptions(*a, *b));
  EXPECT_EQ(a->rates->base, "USD");
  // The merged table carries no fetch time, although the server table it started from has one.
  EXPECT_FALSE(a->rates->fetchedAt.has_value());
  EXPECT_DOUBLE_EQ(*rateOf(*a->rates, "EUR"), 0.8);  // one EUR is 1.25 USD
  EXPECT_DOUBLE_EQ(*rateOf(*a->rates, "GBP"), 0.8);  // the server's, kept
  // The user's rates are not touched.
  EXPECT_DOUBLE_EQ(*rateOf(*user->rates, "EUR"), 0.9);
}

TEST(WithSheetSettings, CustomRatesWithoutServerRates) {
  auto user = std::make_shared<EngineOptions>();
  // With no server table to extend, the base is the right-hand code of the custom pair, EUR. Ten
  // CHF at 1.05 are then 10.5 EUR.
  const auto sheet =
      withSheetSettings(user, std::nullopt, CustomRates{{"CHF/EUR", 1.05}}, std::nullopt);
  ASSERT_TRUE(sheet->rates);
  EXPECT_EQ(sheet->rates->base, "EUR");
  EXPECT_DOUBLE_EQ(convertMoney(10, "CHF", "EUR", sheet->rates.get()).value(), 10.5);
  // The table knows only CHF and EUR, so USD comes back as an error value holding the message, not
  // as an exception.
  Expected<double> other = convertMoney(10, "USD", "EUR", sheet->rates.get());
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().message, "There's no exchange rate for USD.");
}

TEST(WithSheetSettings, PlainValueForm) {
  // This form takes and returns options by value, so an unchanged result can only be shown through
  // sameOptions. That works because copying the struct copies the rates pointer, not the table.
  EngineOptions user = *userOptions();
  const EngineOptions same = withSheetSettings(user, "USD", CustomRates{}, std::nullopt);
  EXPECT_TRUE(sameOptions(same, user));
  const EngineOptions sheet =
      withSheetSettings(user, "GBP", CustomRates{{"EUR/GBP", 0.85}}, kBritain);
  EXPECT_EQ(sheet.currency, "GBP");
  EXPECT_TRUE(sheet.units == kBritain);
  ASSERT_TRUE(sheet.rates);
  EXPECT_NE(sheet.rates, user.rates);
}

// ---------------------------------------------------------------- rate field

TEST(ParseRate, Cases) {
  // A dot, when present, is the decimal sign and commas are dropped: "1,234.5" is 1234.5, and
  // "1.234,5" is 1.2345. Without a dot a single comma is the decimal sign, and two commas are
  // refused. Spaces, including both no-break kinds, are removed. The result must be finite and
  // above zero, so "0,000" and "1e400" give nothing.
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"1,5", 1.5},
      {"1 234.5", 1234.5},
      {"1\u00A0234.5", 1234.5},
      {"1\u202F234,5", 1234.5},
      {"1,234.5", 1234.5},
      {"1.234,5", 1.2345},
      {"  7.75\t", 7.75},
      {"+2", 2},
      {"1e3", 1000},
      {"2.5E-3", 0.0025},
      {".5", 0.5},
      {"1,2,3", std::nullopt},
      {"0", std::nullopt},
      {"0,000", std::nullopt},
      {"-2", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"abc", std::nullopt},
      {"1e400", std::nullopt},
      {"Infinity", std::nullopt},
      {"1.2.3", std::nullopt},
      {"5 USD", std::nullopt},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE("\"" + in + "\"");
    const std::optional<double> got = parseRate(in);
    // ASSERT rather than EXPECT, because got is dereferenced below whenever a value is wanted.
    ASSERT_EQ(got.has_value(), want.has_value());
    if (want) {
      EXPECT_EQ(*got, *want);
    }
  }
}

TEST(FormatRate, Cases) {
  struct Row {
    double rate;
    NumberFormat format;
    std::string text;
  };
  // Rates are written with six significant digits, no exponent, no grouping and no trailing zeros:
  // 1234567.89 becomes 1234570. The exact half 1234565 would become 1234560 if ties went to the
  // even digit.
  const std::vector<Row> rows = {
      {7.75, NumberFormat::CommaDot, "7.75"},
      {7.75, NumberFormat::DotComma, "7,75"},
      {7.75, NumberFormat::SpaceComma, "7,75"},
      {1234567.89, NumberFormat::CommaDot, "1234570"},
      {0.000123456789, NumberFormat::CommaDot, "0.000123457"},
      {1.23456789, NumberFormat::CommaDot, "1.23457"},
      {1.23456789, NumberFormat::DotComma, "1,23457"},
      {1.5, NumberFormat::CommaDot, "1.5"},
      {100, NumberFormat::CommaDot, "100"},
      {1e-9, NumberFormat::CommaDot, "0.000000001"},
      {2.5e21, NumberFormat::CommaDot, "2500000000000000000000"},
      {1234565, NumberFormat::CommaDot, "1234570"},  // an exact half goes away from zero
      {1.0000004, NumberFormat::CommaDot, "1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(formatRate(r.rate, r.format), r.text);
  }
  // A rate that is not finite is written as an empty text, which parseRate in turn reads as no
  // rate.
  EXPECT_EQ(formatRate(std::numeric_limits<double>::infinity(), NumberFormat::CommaDot), "");
  // What the field writes reads back.
  for (double x : {7.75, 0.000123457, 1234570.0, 1.23457})
    for (NumberFormat f : {NumberFormat::CommaDot, NumberFormat::DotComma})
      EXPECT_EQ(parseRate(formatRate(x, f)), x) << x;
}

// ---------------------------------------------------------------- unit kinds

TEST(UnitKinds, SystemAndSetting) {
  EXPECT_EQ(unitKindSystem(U::Imperial, UnitKind::Volume), U::Imperial);
  EXPECT_EQ(unitKindSystem(kCanada, UnitKind::Length), U::Imperial);
  EXPECT_EQ(unitKindSystem(kCanada, UnitKind::Temperature), U::Metric);

  // Changing one kind of a uniform preference spreads it over all five kinds first, then replaces
  // the one, so the result is a mix.
  const UnitsPreference one = setUnitKind(U::Metric, UnitKind::Temperature, U::Imperial);
  ASSERT_FALSE(one.isUniform());
  EXPECT_TRUE(one.perKind() ==
              (UnitsPreference::PerKind{U::Metric, U::Metric, U::Metric, U::Metric, U::Imperial}));
  const UnitsPreference back = setUnitKind(one, UnitKind::Temperature, U::Metric);
  ASSERT_TRUE(back.isUniform());
  EXPECT_EQ(back.uniform(), U::Metric);

  // Setting the last differing kind of a mix collapses it to the single text.
  UnitsPreference p = kCanada;
  // kCanada differs from imperial in its first and last kinds, so p stays a mix until the loop
  // reaches the second of them.
  for (UnitKind k : kAllUnitKinds) p = setUnitKind(p, k, U::Imperial);
  ASSERT_TRUE(p.isUniform());
  EXPECT_EQ(p.uniform(), U::Imperial);
}

TEST(UnitKinds, Choices) {
  struct Row {
    std::string kind, label, detail, metric, imperial;
  };
  const std::vector<Row> want = {
      {"distance", "Distance", "Speeds and paces too", "km", "mi"},
      {"length", "Length and area", "Rooms, heights, sizes", "m, cm", "ft, in"},
      {"weight", "Weight", "People, food, parcels", "kg", "lb"},
      {"volume", "Volume", "Which cup, pint and gallon", "Metric", "US"},
      {"temperature", "Temperature", "Weather, ovens", "°C", "°F"},
  };
  const auto rows = unitKindChoices();
  // The loop indexes want by the size of rows, so a difference in size has to end the test here.
  ASSERT_EQ(rows.size(), want.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(unitKindName(rows[i].kind), want[i].kind);
    EXPECT_EQ(rows[i].label, want[i].label);
    EXPECT_EQ(rows[i].detail, want[i].detail);
    EXPECT_EQ(rows[i].metric, want[i].metric);
    EXPECT_EQ(rows[i].imperial, want[i].imperial);
  }
}

}  // namespace
}  // namespace vorlin
