/*
 * Pins down the unit table and the functions that read it. The first tests compare the registry
 * and its fixed side tables with written-out lists, including order, and check each unit's factor,
 * system, symbol and words. Later ones follow a typed name through findUnit to an id, and through
 * resolveUnit to a definition, where kitchen measures such as "@cup" depend on the volume
 * preference. The last group covers the choice of system for a dimension, default units,
 * counterparts in the other system and scaling by size. Small helpers turn definitions into ids so
 * that a missing unit reads "none" in the tables.
 */
#include "values/units.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {
namespace {

using namespace dimensions;

constexpr UnitSystem kM = UnitSystem::Metric;
constexpr UnitSystem kI = UnitSystem::Imperial;

// A failed lookup is recorded but does not end the test, because a gtest ASSERT can't be used in a
// function that returns a value. Callers that may get null check the pointer before reading
// through it.
UnitDefPtr unit(std::string_view id) {
  auto u = unitById(id);
  EXPECT_TRUE(u.ok()) << id;
  return u.ok() ? *u : nullptr;
}

std::string idOf(const UnitDefPtr& u) { return u ? u->id : "none"; }

// Splits at blanks and drops empty pieces, so the joined lists above one another may end in a
// blank without adding an empty word.
std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The bound includes text.size() so that a trailing blank or an empty text takes one more
  // harmless round. After the last word, blank is set to the end and start moves one past it,
  // which ends the loop.
  while (start <= text.size()) {
    std::size_t blank = text.find(' ', start);
    if (blank == std::string_view::npos) blank = text.size();
    if (blank > start) out.emplace_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  return out;
}

// ---------------------------------------------------------------- the table's members

// Every id of the registry, in registration order: the hand-made units first, then the
// SI-prefixed ones that did not exist yet.
const char* const kHandMadeIds =
    "pm nm um mm cm dm m dam hm km Mm in ft yd mi nmi mil hand rod chain furlong cable league "
    "px em point ly "
    "mm2 cm2 m2 km2 are ha in2 ft2 yd2 mi2 acre "
    "ml cl dl l cm3 m3 in3 ft3 "
    "uscup uspint usquart usgal usfloz ustbsp ustsp metriccup ukpint ukquart ukgal ukfloz "
    "metrictbsp metrictsp "
    "mm3 km3 yd3 "
    "mg g kg tonne ug carat centner oz lb st ton "
    "ns us ms s min h day week month year "
    "K degC degF "
    "mps kmh mph fps knot "
    "bit byte kB kb kbps MB Mb Mbps GB Gb Gbps TB Tb Tbps PB Pb Pbps KiB MiB GiB TiB bps "
    "rad deg";
// Four units times 24 prefixes make 96 names; 16 of them were already hand-made, which leaves
// these 80. The micro forms count as new because the hand-made ones are spelled um, ug and us.
const char* const kPrefixedIds =
    "Qm Rm Ym Zm Em Pm Tm Gm µm fm am zm ym rm qm "
    "Qg Rg Yg Zg Eg Pg Tg Gg Mg hg dag dg cg µg ng pg fg ag zg yg rg qg "
    "Qs Rs Ys Zs Es Ps Ts Gs Ms ks hs das ds cs µs ps fs as zs ys rs qs "
    "Ql Rl Yl Zl El Pl Tl Gl Ml kl hl dal µl nl pl fl al zl yl rl ql";

TEST(UnitTable, RegistersEveryUnitInOrder) {
  const std::vector<std::string> handMade = split(kHandMadeIds);
  const std::vector<std::string> prefixed = split(kPrefixedIds);
  // The sizes guard the lists themselves: a word lost by a missing blank between two string pieces
  // would show here before the registry is blamed.
  ASSERT_EQ(handMade.size(), 116u);
  ASSERT_EQ(prefixed.size(), 80u);

  std::vector<std::string> expected = handMade;
  expected.insert(expected.end(), prefixed.begin(), prefixed.end());
  std::vector<std::string> actual;
  for (const UnitDefPtr& u : unitsInOrder()) actual.push_back(u->id);
  // Comparing whole vectors fixes the order as well as the members, so a new unit must be added to
  // the list at the place where it is registered.
  EXPECT_EQ(actual, expected);
  // 116 + 80 = 196. The lookup holds one entry per id, so an id registered twice would leave it
  // smaller than the ordered list.
  EXPECT_EQ(unitsById().size(), 196u);
  for (const std::string& id : expected) EXPECT_EQ(idOf(unitsById().at(id)), id);
}

TEST(UnitTable, PrefixesSkipTheIdsThatAlreadyExist) {
  const std::vector<std::string> handMade = split(kHandMadeIds);
  const std::set<std::string> earlier(handMade.begin(), handMade.end());
  std::vector<std::string> skipped;
  for (const PrefixableUnit& u : prefixableUnits())
    for (const SiPrefix& p : siPrefixes()) {
      // The id is built as prefix symbol plus unit id, k + m = km. The outer loop runs over units
      // and the inner over prefixes from large to small, which gives the order of the expected
      // list.
      std::string id = std::string(p.symbol) + std::string(u.id);
      if (earlier.count(id)) skipped.push_back(id);
    }
  EXPECT_EQ(skipped, split("Mm km hm dam dm cm mm nm pm kg mg ms ns dl cl ml"));
}

TEST(UnitTable, FixedTablesHoldExactlyTheirMembers) {
  std::string prefixes;
  // Each table is flattened into one string, so a changed member, spelling or position shows up as
  // a single readable difference.
  for (const SiPrefix& p : siPrefixes()) {
    prefixes +=
        std::string(p.symbol) + ":" + std::string(p.name) + ":" + std::to_string(p.power) + " ";
    // The scale is the decimal power itself (the nearest double), as a literal reads.
    EXPECT_EQ(p.scale, std::strtod(("1e" + std::to_string(p.power)).c_str(), nullptr));
  }
  EXPECT_EQ(prefixes,
            "Q:quetta:30 R:ronna:27 Y:yotta:24 Z:zetta:21 E:exa:18 P:peta:15 T:tera:12 "
            "G:giga:9 M:mega:6 k:kilo:3 h:hecto:2 da:deca:1 d:deci:-1 c:centi:-2 m:milli:-3 "
            "µ:micro:-6 n:nano:-9 p:pico:-12 f:femto:-15 a:atto:-18 z:zepto:-21 y:yocto:-24 "
            "r:ronto:-27 q:quecto:-30 ");

  std::string prefixable;
  for (const PrefixableUnit& u : prefixableUnits()) prefixable += std::string(u.id) + " ";
  EXPECT_EQ(prefixable, "m g s l ");
  EXPECT_EQ(std::vector<std::string_view>(prefixClashes().begin(), prefixClashes().end()),
            (std::vector<std::string_view>{"am", "as", "al", "fl"}));
  EXPECT_EQ(std::vector<std::string_view>(distanceUnits().begin(), distanceUnits().end()),
            (std::vector<std::string_view>{"km", "mi", "nmi", "league", "Mm", "ly"}));

  std::string measures;
  for (const CookingMeasure& m : cookingMeasures())
    measures += std::string(m.key) + "=" + std::string(m.metric) + "/" + std::string(m.imperial) +
                "/" + std::string(m.sym) + "/" + std::string(m.singular) + "/" +
                std::string(m.plural) + " ";
  EXPECT_EQ(measures,
            "cup=metriccup/uscup/cup/cup/cups pint=ukpint/uspint/pt/pint/pints "
            "quart=ukquart/usquart/qt/quart/quarts gal=ukgal/usgal/gal/gallon/gallons "
            "floz=ukfloz/usfloz/fl oz/fluid ounce/fluid ounces "
            "tbsp=metrictbsp/ustbsp/tbsp/tablespoon/tablespoons "
            "tsp=metrictsp/ustsp/tsp/teaspoon/teaspoons ");

  std::string counterparts;
  for (const CounterpartRow& row : counterpartUnits())
    counterparts += std::string(row.from) + ">" + std::string(row.to) + " ";
  // The pairs are not mirror images: mg and g both lead to oz but oz leads back to g, and yd leads
  // to m while m leads to ft. Changing one direction leaves the other as it is.
  EXPECT_EQ(counterparts,
            "mm>in cm>in m>ft km>mi in>cm ft>m yd>m mi>km mg>oz g>oz kg>lb tonne>ton oz>g "
            "lb>kg st>kg ton>tonne ml>usfloz l>usgal usfloz>ml usgal>l uscup>ml uspint>l "
            "usquart>l ustbsp>ml ustsp>ml m2>ft2 cm2>in2 km2>mi2 ha>acre ft2>m2 in2>cm2 "
            "mi2>km2 acre>ha m3>ft3 ft3>m3 kmh>mph mph>kmh degC>degF degF>degC ");
  EXPECT_EQ(counterpartUnits().size(), 39u);
  // Every pair crosses from one system to the other.
  for (const CounterpartRow& row : counterpartUnits()) {
    // Both sides must be registered units with a system, since the comparison below reads through
    // the pointer and the optional.
    UnitDefPtr from = unit(row.from), to = unit(row.to);
    ASSERT_TRUE(from && to);
    ASSERT_TRUE(from->sys && to->sys);
    EXPECT_NE(*from->sys, *to->sys) << row.from;
  }
}

TEST(UnitTable, EveryNameLeadsToAUnitOrAMeasure) {
  for (const auto* names : {&unitsBySymbol(), &unitsByWord()})
    for (const auto& [name, entry] : *names) {
      // An entry beginning with "@" points to a kitchen measure, and the key in that table has no
      // "@", so the first character is cut off. Other entries must name a registered unit.
      if (entry.id.starts_with("@"))
        EXPECT_NE(cookingMeasure(std::string_view(entry.id).substr(1)), nullptr) << name;
      else
        EXPECT_TRUE(unitsById().count(std::string(entry.id))) << name;
    }
  // Symbols are shown as symbols, except the kitchen cup which reads as a word.
  for (const auto& [name, entry] : unitsBySymbol())
    EXPECT_EQ(entry.word, name == "cup" || name == "cups") << name;
  for (const auto& [name, entry] : unitsByWord()) {
    EXPECT_TRUE(entry.word) << name;
    // Keys of the word table are stored in lower case; one that lower-casing would change fails
    // here.
    EXPECT_EQ(name, toLowerUtf8(name)) << name;
  }
  EXPECT_EQ(longestUnitName(), 3u);
}

// ---------------------------------------------------------------- units' own facts

struct UnitFacts {
  const char* id;
  double f;
  const char* sys;  // "metric", "imperial" or "-"
  const char* sym;
  const char* words;  // "singular|plural" or "-"
};

// Factors are sizes in the base unit of the dimension. Lengths count metres, volumes cubic metres,
// and data counts bits, so kB is 8 × 1000 = 8000 and KiB is 8 × 1024 = 8192.
const UnitFacts kUnitFacts[] = {
    // factors written as a calculation are that calculation in double precision
    {"uscup", 0.0002365882365, "imperial", "US cup", "-"},
    {"uspint", 0.0002365882365 * 2, "imperial", "US pt", "-"},
    {"usgal", 0.0002365882365 * 16, "imperial", "US gal", "-"},
    {"usfloz", 0.0002365882365 / 8, "imperial", "US fl oz", "-"},
    {"ustsp", 0.0002365882365 / 48, "imperial", "US tsp", "-"},
    {"ukpint", 0.00056826125, "metric", "UK pt", "-"},
    {"ukgal", 0.00056826125 * 8, "metric", "UK gal", "-"},
    {"ukfloz", 0.00056826125 / 20, "metric", "UK fl oz", "-"},
    {"px", 0.0254 / 96, "-", "px", "pixel|pixels"},
    {"em", 0.0254 / 96 * 16, "-", "em", "-"},
    {"point", 0.0254 / 72, "-", "point", "point|points"},
    {"week", 7 * 86400.0, "-", "wk", "week|weeks"},
    {"month", 365.2425 * 86400 / 12, "-", "mo", "month|months"},
    {"year", 365.2425 * 86400, "-", "yr", "year|years"},
    {"degF", 5.0 / 9, "imperial", "°F", "-"},
    {"kmh", 1000.0 / 3600, "metric", "km/h", "-"},
    {"mph", 1609.344 / 3600, "imperial", "mph", "-"},
    {"knot", 1852.0 / 3600, "-", "kn", "knot|knots"},
    {"deg", 3.141592653589793 / 180, "-", "°", "degree|degrees"},
    {"kB", 8000, "-", "kB", "-"},
    {"Pb", 1e15, "-", "Pb", "-"},
    {"KiB", 8192, "-", "KiB", "-"},
    {"TiB", 8 * 1099511627776.0, "-", "TiB", "-"},
    // units without symbols show their first word
    {"mil", 0.0000254, "imperial", "mil", "mil|mils"},
    {"cable", 185.2, "-", "cable", "cable|cables"},
    {"nmi", 1852, "-", "nmi", "nautical mile|nautical miles"},
    {"l", 0.001, "metric", "L", "litre|litres"},
    {"m2", 1, "metric", "m²", "-"},
    {"degC", 1, "metric", "°C", "-"},
    {"K", 1, "-", "K", "kelvin|kelvins"},
    {"tonne", 1000, "metric", "tonne", "tonne|tonnes"},
    // the micro forms: the hand-made units keep the micro sign, the prefixed ones show mu
    {"um", 0.000001, "metric", "µm", "micrometre|micrometres"},
    {"µm", 1 * 0.000001, "metric", "μm", "micrometre|micrometres"},
    {"ug", 0.000000001, "metric", "µg", "microgram|micrograms"},
    {"µg", 0.001 * 0.000001, "metric", "μg", "microgram|micrograms"},
    {"us", 0.000001, "-", "µs", "microsecond|microseconds"},
    {"µs", 1 * 0.000001, "-", "μs", "microsecond|microseconds"},
    {"µl", 0.001 * 0.000001, "metric", "µL", "microlitre|microlitres"},
    // SI-prefixed units: factor times the decimal power, the unit's system
    {"am", 1e-18, "metric", "attometre", "attometre|attometres"},
    {"as", 1e-18, "-", "attosecond", "attosecond|attoseconds"},
    {"al", 0.001 * 1e-18, "metric", "aL", "attolitre|attolitres"},
    {"fl", 0.001 * 1e-15, "metric", "fL", "femtolitre|femtolitres"},
    {"kl", 0.001 * 1000, "metric", "kL", "kilolitre|kilolitres"},
    {"Ml", 0.001 * 1e6, "metric", "ML", "megalitre|megalitres"},
    {"dal", 0.001 * 10, "metric", "daL", "decalitre|decalitres"},
    {"ks", 1000, "-", "ks", "kilosecond|kiloseconds"},
    {"Qm", 1e30, "metric", "Qm", "quettametre|quettametres"},
    {"qg", 0.001 * 1e-30, "metric", "qg", "quectogram|quectograms"},
    {"Mg", 0.001 * 1e6, "metric", "Mg", "megagram|megagrams"},
    {"dag", 0.001 * 10, "metric", "dag", "decagram|decagrams"},
};

TEST(UnitTable, UnitsCarryTheirFactorSystemSymbolAndWords) {
  for (const UnitFacts& row : kUnitFacts) {
    SCOPED_TRACE(row.id);
    UnitDefPtr u = unit(row.id);
    ASSERT_TRUE(u);
    // The comparison is exact to the last bit. A row must repeat the same multiplications in the
    // same order as the table, since an equal formula written differently may round to another
    // double.
    EXPECT_EQ(u->f, row.f);
    EXPECT_EQ(u->sys ? std::string(unitSystemName(*u->sys)) : "-", row.sys);
    EXPECT_EQ(u->sym, row.sym);
    EXPECT_EQ(u->words ? u->words->singular + "|" + u->words->plural : "-", row.words);
  }
}

TEST(UnitTable, DimensionsAndOffsets) {
  struct Row {
    const char* id;
    Dimension dim;
    std::optional<double> off;
  };
  // The offset is added after scaling to reach kelvin. For degF it is 2298.35 / 9 ≈ 255.372, so 32
  // °F gives 32 × 5/9 + 255.372 = 273.15 K.
  const Row rows[] = {
      {"m", L, {}},     {"acre", L2, {}},   {"uscup", L3, {}},      {"ton", M, {}},
      {"month", T, {}}, {"mps", SPEED, {}}, {"knot", SPEED, {}},    {"bit", D, {}},
      {"KiB", D, {}},   {"kbps", RATE, {}}, {"bps", RATE, {}},      {"rad", A, {}},
      {"deg", A, {}},   {"K", TEMP, 0.0},   {"degC", TEMP, 273.15}, {"degF", TEMP, 2298.35 / 9},
      {"µl", L3, {}},   {"Ps", T, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    UnitDefPtr u = unit(row.id);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->dim, row.dim);
    // This compares optionals, so K must hold an offset of 0 while other dimensions hold none; the
    // two are not the same.
    EXPECT_EQ(u->off, row.off);
  }
}

TEST(UnitTable, UnknownIdIsAPlainFailure) {
  auto u = unitById("furlongs");
  ASSERT_FALSE(u.ok());
  EXPECT_EQ(u.error(), "no unit furlongs");
  EXPECT_FALSE(unitById("@cup").ok());  // a measure is not a unit until resolved
}

// ---------------------------------------------------------------- findUnit

TEST(FindUnit, CaseFile) {
  // The cases live in a text file, one per line: the name as typed, an arrow, then either "none"
  // or an id followed by "word" or "symbol".
  const std::string path = std::string(VORLIN_TEST_DATA_DIR) + "/units_find.txt";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  // The blanks belong to the separator, so the name before it is taken exactly as written, inner
  // blanks included. The arrow takes several bytes in UTF-8, which is why the code skips
  // arrow.size() and not 3 characters.
  const std::string arrow = " → ";
  std::string line;
  int lineNo = 0, cases = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Comments and lines without an arrow are passed over silently, so a name that starts with "#"
    // can't be tested in this file.
    if (line.starts_with("#") || line.find(arrow) == std::string::npos) continue;
    const std::size_t at = line.find(arrow);
    const std::string name = line.substr(0, at);
    const std::vector<std::string> want = split(line.substr(at + arrow.size()));
    ASSERT_FALSE(want.empty()) << "line " << lineNo;
    std::optional<UnitEntry> got = findUnit(name);
    SCOPED_TRACE("line " + std::to_string(lineNo) + ": \"" + name + "\"");
    ++cases;
    if (want[0] == "none") {
      // The id is read only when the check fails, because gtest evaluates the streamed message
      // just then; at that point got is known to hold an entry.
      EXPECT_FALSE(got) << got->id;
      continue;
    }
    ASSERT_EQ(want.size(), 2u);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->id, want[0]);
    EXPECT_EQ(got->word ? "word" : "symbol", want[1]);
  }
  // Skipped lines raise no error, so a damaged file could leave nothing to test. The minimum count
  // turns that into a failure.
  EXPECT_GT(cases, 100);
}

// ---------------------------------------------------------------- resolveUnit

// The volume kind says `volume`, every other kind the other system.
UnitsPreference volumeOnly(UnitSystem volume) {
  // Volume is the fourth entry. Setting the others to the opposite system means that a lookup
  // reading the wrong kind picks the wrong cup.
  const UnitSystem other = volume == kM ? kI : kM;
  return UnitsPreference(UnitsPreference::PerKind{other, other, other, volume, other});
}

TEST(ResolveUnit, KitchenMeasuresFollowTheVolumePreference) {
  struct Row {
    const char* id;
    UnitsPreference prefs;
    const char* resolved;
    const char* sym;
    const char* words;
    const char* sys;
  };
  // The id of a resolved measure joins the real unit and the symbol shown, as in "uscup:cup". That
  // keeps it apart from the plain uscup, which shows "US cup" and has no words.
  const Row rows[] = {
      {"@cup", kI, "uscup:cup", "cup", "cup|cups", "imperial"},
      {"@cup", kM, "metriccup:cup", "cup", "cup|cups", "metric"},
      {"@cup", volumeOnly(kI), "uscup:cup", "cup", "cup|cups", "imperial"},
      {"@cup", volumeOnly(kM), "metriccup:cup", "cup", "cup|cups", "metric"},
      {"@pint", kI, "uspint:pt", "pt", "pint|pints", "imperial"},
      {"@pint", kM, "ukpint:pt", "pt", "pint|pints", "metric"},
      {"@quart", kM, "ukquart:qt", "qt", "quart|quarts", "metric"},
      {"@gal", kI, "usgal:gal", "gal", "gallon|gallons", "imperial"},
      {"@gal", kM, "ukgal:gal", "gal", "gallon|gallons", "metric"},
      {"@floz", kI, "usfloz:fl oz", "fl oz", "fluid ounce|fluid ounces", "imperial"},
      {"@tbsp", kM, "metrictbsp:tbsp", "tbsp", "tablespoon|tablespoons", "metric"},
      {"@tsp", kI, "ustsp:tsp", "tsp", "teaspoon|teaspoons", "imperial"},
      // fixed units whatever the preference
      {"uspint", kM, "uspint", "US pt", "-", "imperial"},
      {"ukpint", kI, "ukpint", "UK pt", "-", "metric"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.id) + " → " + row.resolved);
    // The word flag only travels through to the result; the unit chosen must be the same for both
    // values.
    for (bool word : {false, true}) {
      std::optional<UnitRef> ref = resolveUnit(row.id, word, row.prefs);
      ASSERT_TRUE(ref && ref->def);
      EXPECT_EQ(ref->word, word);
      const UnitDef& u = *ref->def;
      EXPECT_EQ(u.id, row.resolved);
      EXPECT_EQ(u.sym, row.sym);
      EXPECT_EQ(u.words ? u.words->singular + "|" + u.words->plural : "-", row.words);
      EXPECT_EQ(unitSystemName(*u.sys), row.sys);
      // The measure takes the size and dimension of the unit it stands for.
      const std::string base = u.id.substr(0, u.id.find(':'));
      // For a fixed unit such as "uspint" there is no colon: find gives npos, substr then keeps
      // the whole id, and the unit is compared with itself.
      EXPECT_EQ(u.f, unit(base)->f);
      EXPECT_EQ(u.dim, L3);
    }
  }
}

// Unknown measures, a bare "@", unknown ids and the empty text all give an empty result, not an
// error or a crash.
TEST(ResolveUnit, UnknownIdsAndMeasuresGiveNone) {
  EXPECT_FALSE(resolveUnit("@spoon", false, kM));
  EXPECT_FALSE(resolveUnit("@", false, kM));
  EXPECT_FALSE(resolveUnit("furlongs", true, kM));
  EXPECT_FALSE(resolveUnit("", false, kM));
  std::optional<UnitRef> km = resolveUnit("km", true, kI);
  ASSERT_TRUE(km);
  EXPECT_EQ(km->def, unit("km"));  // the registered unit itself, not a copy
  EXPECT_TRUE(km->word);
}

// Sizes that answers will show, computed from the factors the way a conversion does.
TEST(ResolveUnit, KitchenConversionsComeOutAsCooksExpect) {
  // Despite its name it returns the size of one measure in the target unit, whichever that is:
  // factor divided by factor, 0.0002365882365 / 0.000001 = 236.588… for a US cup in ml.
  auto litres = [](const char* measure, UnitSystem volume, const char* target) {
    return resolveUnit(measure, true, volume)->def->f / unit(target)->f;
  };
  EXPECT_NEAR(2 * litres("@cup", kI, "ml"), 473.176473, 1e-6);  // shown 473.18 ml
  EXPECT_NEAR(2 * litres("@cup", kM, "ml"), 500, 1e-9);
  EXPECT_NEAR(litres("@gal", kI, "l"), 3.785411784, 1e-9);  // shown 3.79 L
  EXPECT_NEAR(litres("@gal", kM, "l"), 4.54609, 1e-9);      // shown 4.55 L
  EXPECT_EQ(unit("l")->sym, "L");

  // "5 µm" and "5 um" are the same length, shown with different symbols.
  const UnitRef micro = *resolveUnit(findUnit("µm")->id, false, kM);
  const UnitRef plain = *resolveUnit(findUnit("um")->id, false, kM);
  EXPECT_EQ(5 * micro.def->f, 5 * plain.def->f);
  // The two symbols look alike but differ: the micro sign here, the Greek letter mu on the next
  // check. By the table of facts, the typed µm leads to the hand-made unit with id um, and the
  // typed um to the prefixed one.
  EXPECT_EQ(micro.def->sym, "µm");
  EXPECT_EQ(plain.def->sym, "μm");

  // "10 cu ft" is 10 ft³; "20 C in F" is 68 °F.
  EXPECT_EQ(findUnit("cu ft")->id, "ft3");
  const UnitDefPtr c = unit(findUnit("C")->id), f = unit(findUnit("F")->id);
  // Conversion goes through kelvin: 20 × 1 + 273.15 = 293.15. Going back takes the offset off
  // first and then divides: (293.15 - 255.372) / (5/9) = 68.
  const double kelvin = 20 * c->f + *c->off;
  EXPECT_NEAR((kelvin - *f->off) / f->f, 68, 1e-9);
  // "KB" and "kB" are 1,000 bytes, "KiB" 1,024.
  EXPECT_EQ(unit(findUnit("KB")->id)->f / unit("byte")->f, 1000);
  EXPECT_EQ(unit(findUnit("KiB")->id)->f / unit("byte")->f, 1024);
}

// ---------------------------------------------------------------- unit systems

TEST(UnitSystems, UnitsPerKindCopiesOneSystemToAllKinds) {
  const UnitsPreference::PerKind allImperial{kI, kI, kI, kI, kI};
  EXPECT_EQ(unitsPerKind(kI), allImperial);
  EXPECT_EQ(unitsPerKind(kM), (UnitsPreference::PerKind{kM, kM, kM, kM, kM}));
  const UnitsPreference::PerKind mixed{kI, kM, kI, kM, kI};
  // A preference that already differs by kind comes back unchanged.
  EXPECT_EQ(unitsPerKind(UnitsPreference(mixed)), mixed);
}

TEST(UnitSystems, SystemForFollowsTheKindOfTheDimension) {
  // Builds a definition that is not in the table, with just an id and a dimension, to stand for
  // compounds and paces made while a line is worked out.
  auto def = [](const char* id, Dimension dim) {
    auto d = std::make_shared<UnitDef>();
    d->id = id;
    d->dim = dim;
    return UnitRef{d, false};
  };
  auto ref = [](const char* id) { return *resolveUnit(id, false, kM); };
  struct Row {
    Dimension dim;
    std::vector<UnitRef> line;
    const char* kind;  // the kind whose preference decides
  };
  // A plain length follows the distance preference when the line holds a distance unit, a speed or
  // a pace, and otherwise the length preference. The "pace:x" row has no dimension, so there the
  // id alone decides. Areas and times stay with length even next to km.
  const std::vector<Row> rows = {
      {M, {}, "weight"},
      {TEMP, {}, "temperature"},
      {L3, {ref("km")}, "volume"},
      {SPEED, {}, "distance"},
      {PACE, {}, "distance"},
      {L, {}, "length"},
      {L, {ref("ft"), ref("cm")}, "length"},
      {L, {ref("kg"), ref("km")}, "distance"},
      {L, {ref("mi")}, "distance"},
      {L, {ref("nmi")}, "distance"},
      {L, {ref("league")}, "distance"},
      {L, {ref("Mm")}, "distance"},
      {L, {ref("ly")}, "distance"},
      {L, {ref("mph")}, "distance"},
      {L, {def("compound:m/min", SPEED)}, "distance"},
      {L, {def("compound:s/km", PACE)}, "distance"},
      {L, {def("pace:km", PACE)}, "distance"},
      {L, {def("pace:x", NONE)}, "distance"},
      {L2, {ref("km")}, "length"},
      {T, {ref("km")}, "length"},
      {D, {}, "length"},
      {A, {}, "length"},
      {addDimensions(L, M, 1), {}, "length"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(formatDimension(row.dim) + " follows " + row.kind);
    // Each kind takes a turn as the odd one out. For a volume row, the result must switch with the
    // volume setting and ignore the other four, so reading a wrong kind fails in at least one
    // round.
    for (UnitKind decisive : kAllUnitKinds) {
      // The decisive kind says imperial, every other kind metric, and the other way round.
      for (UnitSystem sys : {kI, kM}) {
        const UnitSystem other = sys == kI ? kM : kI;
        UnitsPreference::PerKind k{other, other, other, other, other};
        switch (decisive) {
          case UnitKind::Distance: k.distance = sys; break;
          case UnitKind::Length: k.length = sys; break;
          case UnitKind::Weight: k.weight = sys; break;
          case UnitKind::Volume: k.volume = sys; break;
          case UnitKind::Temperature: k.temperature = sys; break;
        }
        // When the odd kind is the row's own, its system is wanted; otherwise the row's kind still
        // holds the other one.
        const UnitSystem want = unitKindName(decisive) == row.kind ? sys : other;
        EXPECT_EQ(systemFor(row.dim, UnitsPreference(k), row.line), want) << unitKindName(decisive);
      }
    }
    // With one system for every kind the line can't matter.
    EXPECT_EQ(systemFor(row.dim, kI, row.line), kI);
  }
}

TEST(UnitSystems, DefaultUnits) {
  struct Row {
    Dimension dim;
    const char* metric;
    const char* imperial;
  };
  // Angles use degrees in both systems. Times, data, paces and plain numbers have no default, and
  // the null pointer reads "none".
  const Row rows[] = {
      {L, "m", "ft"},         {L2, "m2", "ft2"},      {L3, "m3", "ft3"},      {M, "kg", "lb"},
      {TEMP, "degC", "degF"}, {SPEED, "kmh", "mph"},  {A, "deg", "deg"},      {T, "none", "none"},
      {D, "none", "none"},    {PACE, "none", "none"}, {NONE, "none", "none"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(idOf(defaultUnitFor(row.dim, kM)), row.metric) << formatDimension(row.dim);
    EXPECT_EQ(idOf(defaultUnitFor(row.dim, kI)), row.imperial) << formatDimension(row.dim);
  }
}

TEST(UnitSystems, CounterpartUnits) {
  struct Row {
    const char* id;  // a unit id, or a measure resolved under the given preference
    UnitSystem prefs;
    UnitSystem want;
    const char* counterpart;
  };
  // A unit already in the wanted system, or without any system, is returned as it is. The rest go
  // through the counterpart table, and a unit with no row there gives null: mil is imperial but
  // has no metric partner.
  const Row rows[] = {
      {"km", kM, kI, "mi"},
      {"mi", kM, kM, "km"},
      {"km", kM, kM, "km"},
      {"ft", kM, kI, "ft"},
      {"ft", kM, kM, "m"},
      {"cm", kM, kI, "in"},
      {"kg", kM, kI, "lb"},
      {"st", kM, kM, "kg"},
      {"degC", kM, kI, "degF"},
      {"ha", kM, kI, "acre"},
      {"usfloz", kM, kM, "ml"},
      {"l", kM, kI, "usgal"},
      {"kmh", kM, kI, "mph"},
      {"m3", kM, kI, "ft3"},
      // units without a system are their own answer
      {"s", kM, kI, "s"},
      {"nmi", kI, kM, "nmi"},
      {"KiB", kM, kI, "KiB"},
      // no counterpart
      {"mil", kM, kM, "none"},
      {"ukpint", kM, kI, "none"},
      {"metriccup", kM, kI, "none"},
      {"dam", kM, kI, "none"},
      {"are", kM, kI, "none"},
      {"ks", kM, kI, "ks"},
      {"Qm", kM, kI, "none"},
      // a kitchen measure counts as the unit it stands for
      {"@cup", kI, kM, "ml"},
      {"@cup", kI, kI, "uscup:cup"},
      {"@cup", kM, kI, "none"},
      {"@pint", kI, kM, "l"},
      {"@tsp", kI, kM, "ml"},
      {"@pint", kM, kI, "none"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // The preference is used just to resolve the measure; the wanted system is a separate input.
    // "@cup" under imperial becomes uscup:cup, which leads to ml by the row for uscup.
    std::optional<UnitRef> ref = resolveUnit(row.id, false, row.prefs);
    ASSERT_TRUE(ref);
    EXPECT_EQ(idOf(counterpartUnit(ref->def, row.want)), row.counterpart);
  }
  // A null unit is accepted and gives null back.
  EXPECT_EQ(counterpartUnit(nullptr, kM), nullptr);
}

TEST(UnitSystems, AutoScaleBySize) {
  struct Row {
    Dimension dim;
    double v;
    const char* id;
  };
  // Values are in base units: seconds, bits and bits per second. The sign is ignored when picking,
  // so -90 s shows in minutes. Hours last until two full days, 172800 s. Data steps at powers of
  // 1000 bytes, so 8000 bits is 1 kB and 8192 bits is still kB, not KiB. Beyond the largest unit
  // the choice stays there, as with 8e20 bits in PB.
  const Row rows[] = {
      {T, 0, "s"},         {T, 59.99, "s"},      {T, 60, "min"},       {T, -90, "min"},
      {T, 3599, "min"},    {T, 3600, "h"},       {T, 172799, "h"},     {T, 172800, "day"},
      {T, 1e12, "day"},    {D, 0, "byte"},       {D, 7999, "byte"},    {D, 8000, "kB"},
      {D, -8000, "kB"},    {D, 7.99e6, "kB"},    {D, 8e6, "MB"},       {D, 8e9, "GB"},
      {D, 8e12, "TB"},     {D, 8e15, "PB"},      {D, 8e20, "PB"},      {D, 8192, "kB"},
      {RATE, 1, "bps"},    {RATE, 999, "bps"},   {RATE, 1000, "kbps"}, {RATE, 1e6, "Mbps"},
      {RATE, 1e9, "Gbps"}, {RATE, 1e13, "Gbps"}, {L, 5, "none"},       {M, 5, "none"},
      {NONE, 5, "none"},   {SPEED, 5, "none"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(idOf(autoScaleUnit(row.dim, row.v)), row.id)
        << formatDimension(row.dim) << " " << row.v;
}

}  // namespace
}  // namespace vorlin
