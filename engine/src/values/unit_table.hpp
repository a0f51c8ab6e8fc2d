// Inside the unit registry: the row types of the unit table and the builder that turns
// rows into registry entries. The rows and their order live in unit_table.cpp; the
// mechanics (what registering a row means, the SI-prefix rule) in units.cpp.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "values/dimension.hpp"
#include "values/units.hpp"
#include "vorlin/records.hpp"

namespace vorlin::unit_table {

inline constexpr std::optional<UnitSystem> kMetric = UnitSystem::Metric;
inline constexpr std::optional<UnitSystem> kImperial = UnitSystem::Imperial;
inline constexpr std::optional<UnitSystem> kNoSystem = std::nullopt;

// One unit. Names are "|"-separated lists: `symbols` (the first is shown), `words` (the
// singular and the plural shown when the unit is written as a word) and `moreWords`
// (recognised only).
struct UnitRow {
  std::string_view id;
  Dimension dim;
  double f;
  std::optional<UnitSystem> sys;
  std::string_view symbols;
  std::string_view words;
  std::string_view moreWords;
  std::optional<double> off = std::nullopt;
};

enum class NameKind {
  Symbol,        // entered as written, shown as a symbol
  SymbolAsWord,  // entered as written, but shown as a word ("cups")
  Word,          // entered lower-cased, shown as a word
};

// A further name for a unit id or a kitchen measure ("@tsp").
struct NameRow {
  std::string_view name;
  std::string_view id;
  NameKind kind;
};

// Registers rows in the order it is called; a later entry under a key replaces the
// earlier one.
class TableBuilder {
 public:
  virtual ~TableBuilder() = default;
  virtual void units(std::span<const UnitRow> rows) = 0;
  // Each measure's singular and plural as words naming "@" + its key.
  virtual void measureWords(std::span<const CookingMeasure> measures) = 0;
  virtual void names(std::span<const NameRow> rows) = 0;
  // Every prefix on every prefixable unit, skipping ids already registered.
  virtual void prefixedUnits(std::span<const SiPrefix> prefixes,
                             std::span<const PrefixableUnit> units,
                             std::span<const std::string_view> clashes) = 0;
};

// The whole table, in registration order (the order decides the keys entered twice).
void registerUnitTable(TableBuilder& table);

}  // namespace vorlin::unit_table
