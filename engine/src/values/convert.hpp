// Conversions written at the end of a line with "in", "to", "as" and the like: into a time
// zone, a currency, a notation or percentage, or a unit. A conversion to a unit changes only
// how the value is shown: the stored number stays.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "time/zones.hpp"
#include "values/units.hpp"
#include "values/value.hpp"
#include "vorlin/error.hpp"

namespace vorlin {

// What a conversion converts to, by `t`: a format `f` (a percentage or a notation), a
// currency `code` ("$" for the default currency), a unit `atoms` or a zone `zone`. The
// grammar writes it into the tree; the conversions read it there.
enum class TargetKind : std::uint8_t { Fmt, Cur, Unit, Zone };
enum class TargetFormat : std::uint8_t { Pct, Hex, Bin, Oct, Sci };

// "pct", "hex", "bin", "oct" or "sci"; and back (none for any other word).
std::string_view targetFormatName(TargetFormat f);
std::optional<TargetFormat> targetFormatNamed(std::string_view name);

// Plain data that views what it names: the code the engine's currency tables, the atoms
// and the zone the syntax tree's arena (or whatever the caller keeps alive meanwhile).
struct ConversionTarget {
  using Kind = TargetKind;
  using Format = TargetFormat;

  TargetKind t = TargetKind::Fmt;
  TargetFormat f = TargetFormat::Pct;  // Fmt
  std::string_view code;               // Cur
  std::span<const UnitAtom> atoms;     // Unit
  const Zone* zone = nullptr;          // Zone

  static ConversionTarget toFormat(TargetFormat f);
  static ConversionTarget toCurrency(std::string_view code);
  static ConversionTarget toUnit(std::span<const UnitAtom> atoms);
  static ConversionTarget toZone(const Zone& zone);
  // The same kind and what it names, compared by content.
  friend bool operator==(const ConversionTarget& a, const ConversionTarget& b);
};

// Every failure has the code "incompatible", except those of the unit's own building
// (`compoundUnit`) and of money conversion ("no-rates", "no-rate").
Expected<Value> convertValue(const Value& value, const ConversionTarget& target, ValueContext& ctx);

}  // namespace vorlin
