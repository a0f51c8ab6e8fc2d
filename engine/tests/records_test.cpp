/*
 * Checks the rules by which the shared records compare and convert to and from text. Units compare
 * by what they mean for each kind, number formats by exact text, and options by value except for
 * the rates, which compare by object. The options test changes one field at a time on a copy of a
 * common base.
 */
#include "vorlin/records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace vorlin {
namespace {

TEST(Records, UnitsPreferencesCompareByTheSystemOfEachKind) {
  // A default PerKind is metric throughout, so this equals the uniform metric preference, and
  // mixed differs from it in volume alone.
  UnitsPreference::PerKind allMetric;
  UnitsPreference::PerKind mixed;
  mixed.volume = UnitSystem::Imperial;
  UnitsPreference::PerKind allImperial{UnitSystem::Imperial, UnitSystem::Imperial,
                                       UnitSystem::Imperial, UnitSystem::Imperial,
                                       UnitSystem::Imperial};
  EXPECT_EQ(UnitsPreference(UnitSystem::Metric), UnitsPreference(allMetric));
  EXPECT_EQ(UnitsPreference(UnitSystem::Imperial), UnitsPreference(allImperial));
  EXPECT_NE(UnitsPreference(UnitSystem::Metric), UnitsPreference(mixed));
  EXPECT_NE(UnitsPreference(UnitSystem::Metric), UnitsPreference(UnitSystem::Imperial));
  EXPECT_EQ(UnitsPreference(mixed).systemFor(UnitKind::Volume), UnitSystem::Imperial);
  EXPECT_EQ(UnitsPreference(mixed).systemFor(UnitKind::Weight), UnitSystem::Metric);
  EXPECT_EQ(UnitsPreference().systemFor(UnitKind::Temperature), UnitSystem::Metric);
}

TEST(Records, NumberFormatsByTheirPickerText) {
  // Matching is exact: a no-break space or a missing group sign gives nullopt, not the nearest
  // format.
  EXPECT_EQ(numberFormatFromName("1,234.56"), NumberFormat::CommaDot);
  EXPECT_EQ(numberFormatFromName("1.234,56"), NumberFormat::DotComma);
  EXPECT_EQ(numberFormatFromName("1 234,56"), NumberFormat::SpaceComma);  // ordinary space
  EXPECT_EQ(numberFormatFromName("1\u00A0234,56"), std::nullopt);
  EXPECT_EQ(numberFormatFromName("1234.56"), std::nullopt);
}

TEST(Records, OptionsAreTheSameOnlyWithTheSameRatesObjectAndExactlyTheSameNow) {
  auto rates = std::make_shared<const Rates>(Rates{"USD", {{"EUR", 0.9}}, 1.0});
  // A copy with equal contents at another address, which is what shows that sameOptions looks at
  // the pointer.
  auto equalRates = std::make_shared<const Rates>(*rates);
  EngineOptions base;
  base.rates = rates;
  base.now = 1.7e12;
  base.me = "ann";

  struct Row {
    const char* change;
    // A plain function pointer, to which only lambdas without captures convert. That is why the
    // other rates object is passed in as an argument.
    void (*apply)(EngineOptions&, const RatesPtr&);
    bool same;
  };
  const Row rows[] = {
      {"nothing", [](EngineOptions&, const RatesPtr&) {}, true},
      {"equal rates in another object", [](EngineOptions& o, const RatesPtr& r) { o.rates = r; },
       false},
      {"no rates", [](EngineOptions& o, const RatesPtr&) { o.rates = nullptr; }, false},
      {"now one millisecond later", [](EngineOptions& o, const RatesPtr&) { o.now += 1; }, false},
      {"now NaN", [](EngineOptions& o, const RatesPtr&) { o.now = std::nan(""); }, false},
      {"currency", [](EngineOptions& o, const RatesPtr&) { o.currency = "EUR"; }, false},
      {"units", [](EngineOptions& o, const RatesPtr&) { o.units = UnitSystem::Imperial; }, false},
      {"units written per kind, all metric",
       [](EngineOptions& o, const RatesPtr&) { o.units = UnitsPreference::PerKind{}; }, true},
      {"number format",
       [](EngineOptions& o, const RatesPtr&) { o.numberFormat = NumberFormat::DotComma; }, false},
      {"time zone", [](EngineOptions& o, const RatesPtr&) { o.timeZone = "Europe/Oslo"; }, false},
      {"me", [](EngineOptions& o, const RatesPtr&) { o.me = "bob"; }, false},
      {"no me", [](EngineOptions& o, const RatesPtr&) { o.me.reset(); }, false},
  };
  for (const Row& r : rows) {
    // A fresh copy for each row keeps one row's change from leaking into the next.
    EngineOptions changed = base;
    r.apply(changed, equalRates);
    EXPECT_EQ(sameOptions(base, changed), r.same) << r.change;
  }
  // NaN is unequal even to itself, so one object compared with itself must already fail.
  EngineOptions nanNow = base;
  nanNow.now = std::nan("");
  EXPECT_FALSE(sameOptions(nanNow, nanNow));  // a NaN moment never resumes
}

TEST(Records, NamesAsCallersSeeThem) {
  EXPECT_EQ(lineKindName(LineKind::Assignment), "assignment");
  EXPECT_EQ(answerTypeName(AnswerType::Payments), "payments");
  EXPECT_EQ(spanTypeName(SpanType::Function), "function");
  EXPECT_EQ(unitKindName(UnitKind::Temperature), "temperature");
  EXPECT_EQ(unitSystemName(UnitSystem::Imperial), "imperial");
  // The same text, with its ordinary space, that numberFormatFromName accepts above.
  EXPECT_EQ(numberFormatName(NumberFormat::SpaceComma), "1 234,56");
}

}  // namespace
}  // namespace vorlin
