/*
 * Checks how units are put onto numbers. Lists of unit atoms, each a unit with a power, are joined
 * into one compound unit or applied to plain numbers and clock times such as 1:30, and the
 * rendered value or error text is compared with the expected one. The context carries what
 * outlives a single call: the units and systems met, the preferred system and the lookup for sheet
 * variables. Tests that inspect the noted units therefore start with a fresh context, while the
 * rows handed to checkCases share one.
 */
#include "values/unitops.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "value_test_support.hpp"
#include "values/convert.hpp"

namespace vorlin {
namespace {

using namespace vorlin::testing;

Expected<Value> unitOn(double x, std::vector<UnitAtom> atoms, ValueContext& ctx) {
  return applyUnit(plainNumber(x), atoms, ctx);
}

TEST(UnitOps, CompoundUnits) {
  struct Row {
    std::vector<UnitAtom> atoms;
    std::string sym;  // or the error text
    std::string id;
  };
  // Factors are joined with "·" and negative powers follow a "/" each, so kg·m⁻¹·s⁻¹ reads kg/m/s.
  // Powers 2 and 3 use superscripts, 4 falls back to ^4. A lone atom with power 1 stays the plain
  // unit, without the "compound:" id.
  const Row rows[] = {
      {{atom("m", 2)}, "m²", "compound:m²"},
      {{atom("kg"), atom("m"), atom("s", -2)}, "kg·m/s²", "compound:kg·m/s²"},
      {{atom("kg"), atom("m", -1), atom("s", -1)}, "kg/m/s", "compound:kg/m/s"},
      {{atom("km", -1)}, "/km", "compound:/km"},
      {{atom("m", 3)}, "m³", "compound:m³"},
      {{atom("m", 4)}, "m^4", "compound:m^4"},
      {{atom("K"), atom("m", -1)}, "K/m", "compound:K/m"},
      {{atom("km", 1, true)}, "km", "km"},
  };
  for (const Row& r : rows) {
    ValueContext ctx;
    auto ref = compoundUnit(r.atoms, ctx);
    ASSERT_TRUE(ref.ok()) << r.sym;
    EXPECT_EQ(ref->def->sym, r.sym);
    EXPECT_EQ(ref->def->id, r.id);
  }

  ValueContext ctx;
  auto speed = compoundUnit(std::vector{atom("km"), atom("h", -1)}, ctx);
  ASSERT_TRUE(speed.ok());
  // The factor is the product of the atoms' factors raised to their powers: 1000 for km times
  // 1/3600 for h.
  EXPECT_DOUBLE_EQ(speed->def->f, 1000.0 / 3600);
  EXPECT_EQ(speed->def->dim, dimensions::SPEED);
  EXPECT_EQ(speed->def->sys, UnitSystem::Metric);
  // Each atom and then the compound are noted, with the one system they share.
  ASSERT_EQ(ctx.lineUnits.size(), 3u);
  EXPECT_EQ(ctx.lineUnits[0].def->id, "km");
  EXPECT_EQ(ctx.lineUnits[1].def->id, "h");
  EXPECT_EQ(ctx.lineUnits[2].def->id, "compound:km/h");
  EXPECT_EQ(ctx.lineSys, std::vector<UnitSystem>{UnitSystem::Metric});

  // Miles are imperial and litres metric, so the compound belongs to neither system, yet both are
  // noted on the line.
  ValueContext mixed;
  auto perLitre = compoundUnit(std::vector{atom("mi"), atom("l", -1)}, mixed);
  ASSERT_TRUE(perLitre.ok());
  EXPECT_FALSE(perLitre->def->sys.has_value());
  EXPECT_EQ(mixed.lineSys.size(), 2u);
}

TEST(UnitOps, Failures) {
  ValueContext ctx;
  // Degrees Celsius and Fahrenheit have a shifted zero point, which has no meaning inside a
  // product. Kelvin starts at 0, so K/m is accepted.
  checkCases({
      {"5 °C/m", unitOn(5, {atom("degC"), atom("m", -1)}, ctx),
       "error incompatible: A temperature can't be part of another unit."},
      {"5 °F²", unitOn(5, {atom("degF", 2)}, ctx),
       "error incompatible: A temperature can't be part of another unit."},
      {"5 K/m", unitOn(5, {atom("K"), atom("m", -1)}, ctx), "5 K/m hint=K/m"},
      {"5 foo", unitOn(5, {atom("foo")}, ctx), "error syntax: Vorlin doesn't know that unit."},
      {"5 m/foo", unitOn(5, {atom("m"), atom("foo", -1)}, ctx),
       "error syntax: Vorlin doesn't know that unit."},
      {"(today) km", applyUnit(date(2025, 1, 1), std::vector{atom("km")}, ctx),
       "error incompatible: Can't put a unit on a date."},
      {"($5) km", applyUnit(money(5, "USD"), std::vector{atom("km")}, ctx),
       "error incompatible: Can't put a unit on USD."},
      {"(5 km) kg", applyUnit(withUnit(5, "km"), std::vector{atom("kg")}, ctx),
       "error incompatible: Can't put a unit on km."},
      {"(5%) kg", applyUnit(percent(5), std::vector{atom("kg")}, ctx),
       "error incompatible: Can't put a unit on a percentage."},
  });
  // The units met before the failure stay noted.
  ValueContext partial;
  // Atoms are noted one by one as they resolve: m is recorded, foo stops the work, and no compound
  // is noted because none was built.
  EXPECT_FALSE(unitOn(5, {atom("m"), atom("foo", -1)}, partial).ok());
  ASSERT_EQ(partial.lineUnits.size(), 1u);
  EXPECT_EQ(partial.lineUnits[0].def->id, "m");
}

TEST(UnitOps, UnitsOnNumbers) {
  ValueContext ctx;
  // Values are stored in base units and the hint remembers the unit typed: 20 °C becomes 20 +
  // 273.15 = 293.15 K. Months and years also carry a month count when it is whole, so 1.5 years
  // gives 18 while 0.5 months and NaN give none. A year is 365.2425 days, or 31556952 s.
  checkCases({
      {"3 m^2", unitOn(3, {atom("m", 2)}, ctx), "3 m² hint=m²"},
      {"5 km", unitOn(5, {atom("km")}, ctx), "5000 m hint=km"},
      {"2 kilometres", unitOn(2, {atom("km", 1, true)}, ctx), "2000 m hint=km(word)"},
      {"20 °C", unitOn(20, {atom("degC")}, ctx), "293.15 K hint=°C temp"},
      {"300 K", unitOn(300, {atom("K")}, ctx), "300 K hint=K temp"},
      {"3 months", unitOn(3, {atom("month")}, ctx), "7889238 s hint=mo months=3"},
      {"1.5 years", unitOn(1.5, {atom("year")}, ctx), "47335428 s hint=yr months=18"},
      {"0.5 months", unitOn(0.5, {atom("month")}, ctx), "1314873 s hint=mo"},
      {"1e300 years", unitOn(1e300, {atom("year")}, ctx),
       "3.1556952000000003e+307 s hint=yr months=1.2e+301"},
      {"NaN months", unitOn(NAN, {atom("month")}, ctx), "NaN s hint=mo"},
  });
  // A kitchen measure follows the volume preference of the context.
  ValueContext imperial;
  imperial.units = UnitSystem::Imperial;
  // The atom names a measure, not a unit, so its size is settled only when applied: 0.00025 m³ a
  // cup under the default context, 0.0002365882365 m³ under the imperial one.
  auto cup = unitOn(2, {atom("@cup", 1, true)}, ctx);
  auto usCup = unitOn(2, {atom("@cup", 1, true)}, imperial);
  ASSERT_TRUE(cup.ok() && usCup.ok());
  EXPECT_NEAR(std::get<Quantity>(*cup).v, 0.0005, 1e-15);
  EXPECT_NEAR(std::get<Quantity>(*usCup).v, 2 * 0.0002365882365, 1e-15);
  EXPECT_EQ(std::get<Quantity>(*usCup).hint->def->sym, "cup");

  EXPECT_EQ(render(inUnit(5, *resolveUnit("km", false, UnitsPreference{}))),
            "5000 m hint=km forced");
  EXPECT_EQ(render(inUnit(20, *resolveUnit("degC", false, UnitsPreference{}))),
            "293.15 K hint=°C forced temp");
}

TEST(UnitOps, ClockDurationsAndPaces) {
  ValueContext ctx;
  const double twoParts[] = {1, 30};
  const double threeParts[] = {1, 30, 0};
  const double pace[] = {5, 30};
  // Two parts mean minutes and seconds, unless the unit is hours: 1:30 is 90 s with min and 5400 s
  // with h. Three parts are hours, minutes and seconds even with min. With /km the time is divided
  // by the distance, so 5:30 gives 330 s / 1000 m = 0.33 s/m.
  checkCases({
      {"1:30 min", clockDuration(twoParts, std::vector{atom("min")}, ctx), "90 s hint=min clock"},
      {"1:30 h", clockDuration(twoParts, std::vector{atom("h")}, ctx), "5400 s hint=h clock"},
      {"1:30:00 min", clockDuration(threeParts, std::vector{atom("min")}, ctx),
       "5400 s hint=min clock"},
      {"5:30 /km", clockDuration(pace, std::vector{atom("km", -1)}, ctx),
       "0.33 s/m hint=/km clock"},
      {"1:30 h/km", clockDuration(twoParts, std::vector{atom("h"), atom("km", -1)}, ctx),
       "5.4 s/m hint=/km clock"},
      {"1:30 km", clockDuration(twoParts, std::vector{atom("km")}, ctx), "90000 m·s clock"},
      {"1:30 foo", clockDuration(twoParts, std::vector{atom("foo")}, ctx),
       "error syntax: Vorlin doesn't know that unit."},
  });
}

TEST(UnitOps, ScreenUnitsFollowTheSheet) {
  std::map<std::string, Value> vars;
  ValueContext ctx;
  // The lookup captures vars by reference, so later changes to the map take effect on the next
  // call without rebuilding the context. A missing name yields null.
  ctx.variable = [&vars](std::string_view name) -> const Value* {
    auto it = vars.find(std::string(name));
    return it == vars.end() ? nullptr : &it->second;
  };
  const UnitAtom pxAtom = atom("px"), mmAtom = atom("mm");
  const auto px = ConversionTarget::toUnit({&pxAtom, 1});
  const auto mm = ConversionTarget::toUnit({&mmAtom, 1});
  // The stored value is in metres; dividing by the factor of the hinted unit gives back the number
  // a reader would see.
  auto shown = [&](const Expected<Value>& v) {
    EXPECT_TRUE(v.ok());
    if (!v.ok()) return std::string("error");
    return render(plainNumber(std::get<Quantity>(*v).v / std::get<Quantity>(*v).hint->def->f));
  };
  auto in = [&](double x, const char* unit, const ConversionTarget& to) {
    auto v = applyUnit(plainNumber(x), std::vector{atom(unit)}, ctx);
    return v.ok() ? convertValue(*v, to, ctx) : v;
  };

  // Without variables an em is 16 px and an inch holds 96 px: 2 × 16 = 32, and 100 / 96 × 25.4 =
  // 26.458… mm.
  EXPECT_EQ(shown(in(2, "em", px)), "32");
  EXPECT_EQ(shown(in(100, "px", mm)), "26.45833333333333");
  vars.emplace("ppi", plainNumber(326));
  // The ppi variable replaces 96: 100 / 326 × 25.4 = 7.791… mm.
  EXPECT_EQ(shown(in(100, "px", mm)), "7.791411042944786");
  vars.erase("ppi");
  // The em variable must be a length. It is set after ppi is erased, so its 20 px are measured at
  // the default density.
  vars.emplace("em", *applyUnit(plainNumber(20), std::vector{atom("px")}, ctx));
  EXPECT_EQ(shown(in(2, "em", px)), "40");
  // Variables that are not of the right kind are ignored.
  vars.clear();
  vars.emplace("ppi", withUnit(326, "km"));
  vars.emplace("em", plainNumber(20));
  EXPECT_EQ(shown(in(100, "px", mm)), "26.45833333333333");
  EXPECT_EQ(shown(in(2, "em", px)), "32");
  vars.clear();
  // A density must also be positive; -5 falls back to 96.
  vars.emplace("ppi", plainNumber(-5));
  EXPECT_EQ(shown(in(100, "px", mm)), "26.45833333333333");
}

}  // namespace
}  // namespace vorlin
