// What a sheet's engine options are made from: the default `Preferences` of a user who has
// saved none (from the device's locale), a sheet's own currency, rates and units over the
// user's options, the custom-rate field's reading and writing, and the unit-kind pickers.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vorlin/records.hpp"

namespace vorlin {

// ---------------------------------------------------------------- preferences

enum class Appearance { System, Light, Dark };
constexpr std::string_view appearanceName(Appearance a) {
  switch (a) {
    case Appearance::System: return "system";
    case Appearance::Light: return "light";
    case Appearance::Dark: return "dark";
  }
  return "system";
}

// The user's settings as the server keeps them; `defaultPreferences` gives the defaults of
// a user who has saved none.
struct Preferences {
  std::string currency;
  UnitsPreference units;
  NumberFormat numberFormat = NumberFormat::CommaDot;
  Appearance appearance = Appearance::System;
  std::optional<std::string> accent;
  std::optional<std::string> theme;
  bool notifySharedEdits = true;
  // The sheet list's view settings, kept for the screens as the JSON text they wrote; the
  // engine never reads them.
  std::optional<std::string> sheetsView;
  double updatedAt = 0;  // milliseconds
};

// What the device's locale says: its region (two letters, after adding likely subtags)
// and the decimal and digit-group signs of its number format; each may be unknown.
struct LocaleFacts {
  std::optional<std::string> region;
  std::optional<std::string> decimal;
  std::optional<std::string> group;
};

// Currency and units by region (Canada's when the locale names none), the number format by
// the decimal and group signs, and the remaining fields at their defaults.
Preferences defaultPreferences(const LocaleFacts& facts);

// Imperial for US, LR and MM; Canada's and Britain's mixes; metric elsewhere.
UnitsPreference unitsForRegion(std::string_view region);

// ---------------------------------------------------------------- sheet options

// The options for one sheet: the sheet currency when given, not empty and different from
// the user's; the sheet's custom rates merged into the options' rates (a new `Rates`
// object without a fetch time) when it lists at least one pair; the sheet's units when
// given. With nothing to apply the very same options object comes back, so a run may
// still resume from the last one.
std::shared_ptr<const EngineOptions> withSheetSettings(std::shared_ptr<const EngineOptions> options,
                                                       std::optional<std::string_view> currency,
                                                       const std::optional<CustomRates>& rates,
                                                       const std::optional<UnitsPreference>& units);

// The same on a plain options value: a copy, changed where the sheet's settings apply.
EngineOptions withSheetSettings(const EngineOptions& options,
                                std::optional<std::string_view> currency,
                                const std::optional<CustomRates>& rates,
                                const std::optional<UnitsPreference>& units);

// ---------------------------------------------------------------- the custom-rate field

// The rate typed into a rate field (UTF-8): blanks anywhere are ignored, a lone decimal
// comma ("1,5") is a decimal mark and other commas group digits; none unless the rest is
// a decimal number that is finite and greater than zero.
std::optional<double> parseRate(std::string_view text);

// A rate for a rate field or list: at most 6 significant digits (halves away from zero),
// plain decimal notation without grouping, exponent or trailing zeros, with "," as the
// decimal mark unless the format is "1,234.56". Empty for a rate that is not finite.
std::string formatRate(double rate, NumberFormat format);

// ---------------------------------------------------------------- unit kinds

// The system a preference gives one kind.
UnitSystem unitKindSystem(const UnitsPreference& units, UnitKind kind);

// The preference with one kind set; a single "metric" or "imperial" when all five agree.
UnitsPreference setUnitKind(const UnitsPreference& units, UnitKind kind, UnitSystem system);

// One row of a unit-kind picker: the label and detail it shows and the texts of its two
// options, "metric" and "imperial".
struct UnitKindChoice {
  UnitKind kind;
  std::string_view label;
  std::string_view detail;
  std::string_view metric;
  std::string_view imperial;
};

// The rows of every unit-kind picker, in order: distance, length, weight, volume,
// temperature.
std::span<const UnitKindChoice> unitKindChoices();

}  // namespace vorlin
