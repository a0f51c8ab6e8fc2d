// The unit registry: every unit the sheet language knows, the names it is written with,
// the kitchen measures whose size follows the volume preference, and the tables from
// which an answer's display unit is chosen.
//
// The registry is built once, on first use, from the data in unit_table.cpp and never
// changes afterwards; it depends on no sheet and no preference (the volume preference only
// decides, at each lookup, which unit a kitchen measure stands for).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/name_hash.hpp"
#include "text/word_filter.hpp"
#include "values/dimension.hpp"
#include "vorlin/error.hpp"
#include "vorlin/records.hpp"

namespace vorlin {

// The word shown after a number of one (`singular`) or any other number (`plural`).
struct UnitWords {
  std::string singular;
  std::string plural;
  friend bool operator==(const UnitWords&, const UnitWords&) = default;
};

// One unit. A quantity's SI value of a reading x is x × f (+ off for the three temperature
// units).
struct UnitDef {
  std::string id;  // unique key: "km", "degC", "uscup"; "uscup:cup" for a
                   // kitchen measure resolved to its unit
  Dimension dim;
  double f = 1;                    // the SI value of one unit
  std::optional<UnitSystem> sys;   // none: time, data, angle, kelvin, knot, px, …
  std::string sym;                 // shown after a number
  std::optional<UnitWords> words;  // shown when the unit was written as a word
  std::optional<double> off;       // kelvin 0, Celsius 273.15, Fahrenheit 2298.35 ÷ 9
  friend bool operator==(const UnitDef&, const UnitDef&) = default;
};
using UnitDefPtr = std::shared_ptr<const UnitDef>;

// A unit as written on a line: the unit and whether it is to be shown as a word.
struct UnitRef {
  UnitDefPtr def;
  bool word = false;
};

// What a name lookup finds: a unit id, or "@" and a kitchen-measure key ("@cup"), and
// whether the name was a word (false for a symbol; "cup" and "cups" count as words).
struct UnitEntry {
  std::string_view id;  // held by the registry for good
  bool word = false;
  friend bool operator==(const UnitEntry&, const UnitEntry&) = default;
};

// One unit name of a unit expression as the grammar reads it: the entry's id and `word`,
// and the written power (1 when none; negated after "/" or "per").
struct UnitAtom {
  std::string_view id;  // the registry's (or, in tests, a literal)
  bool word = false;
  double pow = 1;
  friend bool operator==(const UnitAtom&, const UnitAtom&) = default;
};

// A kitchen measure: "cup" stands for the metric cup or the US cup by volume preference.
struct CookingMeasure {
  std::string_view key;       // "cup", "pint", "quart", "gal", "floz", "tbsp", "tsp"
  std::string_view metric;    // unit id under a metric volume preference
  std::string_view imperial;  // unit id under an imperial one
  std::string_view sym;
  std::string_view singular;
  std::string_view plural;
};

// One SI prefix: "k", "kilo", 3. `scale` is 10^power as the nearest double.
struct SiPrefix {
  std::string_view symbol;
  std::string_view name;
  int power;
  double scale;
};

// A unit the SI prefixes apply to. Names are "|"-separated lists.
struct PrefixableUnit {
  std::string_view id;
  Dimension dim;
  double f;
  std::optional<UnitSystem> sys;
  std::string_view symbols;
  std::string_view words;
  std::string_view moreWords;
};

struct DefaultUnitRow {
  Dimension dim;
  std::string_view metric;
  std::string_view imperial;
};

struct CounterpartRow {
  std::string_view from;
  std::string_view to;
};

// ---------------------------------------------------------------- the registries

// The registries, looked up by a view of the name.
template <class T>
using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

// Unit id → unit.
const NameMap<UnitDefPtr>& unitsById();
// A unit's symbols or words → entry.
using UnitNames = WordMap<UnitEntry, std::string>;
// Symbol, case-sensitive → entry.
const UnitNames& unitsBySymbol();
// Lower-cased word → entry.
const UnitNames& unitsByWord();
// The most blank-separated words in any symbol or word (3: "US fl oz").
std::size_t longestUnitName();

// ---------------------------------------------------------------- the fixed tables

std::span<const CookingMeasure> cookingMeasures();
std::span<const SiPrefix> siPrefixes();
std::span<const PrefixableUnit> prefixableUnits();
// Prefixed symbols that would read as English words or other units ("am", "as", …).
std::span<const std::string_view> prefixClashes();
// Lengths that make a line count as a distance.
std::span<const std::string_view> distanceUnits();
std::span<const DefaultUnitRow> defaultUnits();
std::span<const CounterpartRow> counterpartUnits();

// ---------------------------------------------------------------- look-ups

// A unit name as written (UTF-8): the symbol as written first, then the word lower-cased.
std::optional<UnitEntry> findUnit(std::string_view text);
// Whether findUnit finds `text`, given its lower-cased form too (nothing copied out).
bool isUnitName(std::string_view text, std::string_view lower);

// The unit of a lookup entry under a preference; a kitchen measure ("@cup") becomes a copy
// of its metric or imperial unit named after the measure (id "uscup:cup", symbol "cup").
// None for an unknown id or measure.
std::optional<UnitRef> resolveUnit(std::string_view id, bool word, const UnitsPreference& units);

// A unit of the tables by id. An unknown id is a fault of the engine itself, never of what
// the user wrote: the failure is the plain text "no unit " and the id.
Expected<UnitDefPtr, std::string> unitById(std::string_view id);

// ---------------------------------------------------------------- unit systems

// The five kinds as a record; one system for all is copied to each kind.
UnitsPreference::PerKind unitsPerKind(const UnitsPreference& units);

// The system that a dimension's answers follow: the preference of the kind it belongs to.
// `lineUnits` are the units written on the line (a length on a line with a distance unit,
// a speed or a pace follows the distance preference).
UnitSystem systemFor(const Dimension& dim, const UnitsPreference& units,
                     std::span<const UnitRef> lineUnits);

// The unit shown for a dimension when nothing on the line says otherwise; null when the
// dimension has none.
UnitDefPtr defaultUnitFor(const Dimension& dim, UnitSystem system);

// The nearest unit of `system`: the unit itself when it has no system or is already in
// it; null when it has no counterpart there.
UnitDefPtr counterpartUnit(const UnitDefPtr& def, UnitSystem system);

// A unit by size for time, data and data rates (`v` in base units); null otherwise.
UnitDefPtr autoScaleUnit(const Dimension& dim, double v);

}  // namespace vorlin
