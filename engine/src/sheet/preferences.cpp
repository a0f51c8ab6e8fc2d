/*
 * Turns a locale into starting preferences, lays a sheet's own currency, rates and units over the
 * engine's options, and reads and writes custom rates and per-kind unit choices. The defaults
 * start from an upper-cased region, which picks currency and units separately, while the number
 * format comes from the locale's decimal and group marks. Sheet settings take two steps, first
 * deciding which of them apply and then writing those into a copy, so the options passed in stay
 * as they were. No call leaves state behind for the next.
 */
#include "vorlin/preferences.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "vorlin/currency.hpp"
#include "vorlin/numtext.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {

namespace {

struct RegionCurrency {
  std::string_view region;
  std::string_view currency;
};

// Searched by exact match, so regions here are upper case. The array size must equal the number of
// rows: a larger one would add rows with an empty region and currency.
constexpr std::array<RegionCurrency, 20> kRegionCurrencies = {{
    {"US", "USD"}, {"GB", "GBP"}, {"HK", "HKD"}, {"JP", "JPY"}, {"AU", "AUD"},
    {"NZ", "NZD"}, {"CN", "CNY"}, {"TW", "TWD"}, {"SG", "SGD"}, {"CH", "CHF"},
    {"DE", "EUR"}, {"FR", "EUR"}, {"ES", "EUR"}, {"IT", "EUR"}, {"NL", "EUR"},
    {"IE", "EUR"}, {"PT", "EUR"}, {"AT", "EUR"}, {"BE", "EUR"}, {"FI", "EUR"},
}};
// Also the answer for "CA" itself, which has no row in the table.
constexpr std::string_view kOtherRegionCurrency = "CAD";
constexpr std::string_view kRegionWithoutLocale = "CA";

constexpr std::array<UnitKindChoice, 5> kUnitKindChoices = {{
    {UnitKind::Distance, "Distance", "Speeds and paces too", "km", "mi"},
    {UnitKind::Length, "Length and area", "Rooms, heights, sizes", "m, cm", "ft, in"},
    {UnitKind::Weight, "Weight", "People, food, parcels", "kg", "lb"},
    {UnitKind::Volume, "Volume", "Which cup, pint and gallon", "Metric", "US"},
    {UnitKind::Temperature, "Temperature", "Weather, ovens", "\u00B0C", "\u00B0F"},
}};

// Region subtags are case-insensitive ("en-us" is "en-US").
std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string_view currencyForRegion(std::string_view region) {
  for (const RegionCurrency& row : kRegionCurrencies)
    if (row.region == region) return row.currency;
  return kOtherRegionCurrency;
}

// The values are positional, so their order must stay that of the fields in `PerKind`: distance,
// length, weight, volume, temperature.
UnitsPreference::PerKind expand(const UnitsPreference& units) {
  return UnitsPreference::PerKind{
      units.systemFor(UnitKind::Distance), units.systemFor(UnitKind::Length),
      units.systemFor(UnitKind::Weight), units.systemFor(UnitKind::Volume),
      units.systemFor(UnitKind::Temperature)};
}

// JavaScript's \s beyond the White_Space property: the byte-order mark.
bool isBlank(char32_t c) { return isWhiteSpace(c) || c == 0xFEFF; }

}  // namespace

// ---------------------------------------------------------------- preferences

UnitsPreference unitsForRegion(std::string_view regionText) {
  const std::string region = upperAscii(regionText);
  constexpr UnitSystem metric = UnitSystem::Metric;
  constexpr UnitSystem imperial = UnitSystem::Imperial;
  // Canada: kilometres and degrees Celsius, but feet, pounds and cups at home.
  if (region == "CA") return UnitsPreference::PerKind{metric, imperial, imperial, imperial, metric};
  // Britain: miles on the road, metric for the rest.
  if (region == "GB") return UnitsPreference::PerKind{imperial, metric, metric, metric, metric};
  if (region == "US" || region == "LR" || region == "MM") return imperial;
  return metric;
}

// A missing or empty region counts as "CA", giving CAD and Canada's mixed units. A decimal comma
// with "." as the group mark gives DotComma, and with any other group mark SpaceComma; every other
// decimal mark falls back to CommaDot.
Preferences defaultPreferences(const LocaleFacts& facts) {
  const std::string region = facts.region && !facts.region->empty()
                                 ? upperAscii(*facts.region)
                                 : std::string(kRegionWithoutLocale);
  Preferences p;
  p.currency = std::string(currencyForRegion(region));
  p.units = unitsForRegion(region);
  if (facts.decimal == ",")
    p.numberFormat = facts.group == "." ? NumberFormat::DotComma : NumberFormat::SpaceComma;
  else
    p.numberFormat = NumberFormat::CommaDot;
  p.appearance = Appearance::System;
  p.notifySharedEdits = true;
  p.updatedAt = 0;
  return p;
}

// ---------------------------------------------------------------- sheet options

namespace {

// Which of the sheet's settings change the options.
struct Applies {
  bool currency = false;
  bool rates = false;
  bool units = false;
  bool any() const { return currency || rates || units; }
};

// An empty currency, or the one already in the options, changes nothing, and neither does an empty
// set of rates. Units apply whenever they are present, even if they equal the current ones.
Applies whatApplies(const EngineOptions& options, std::optional<std::string_view> currency,
                    const std::optional<CustomRates>& rates,
                    const std::optional<UnitsPreference>& units) {
  Applies a;
  a.currency = currency && !currency->empty() && *currency != options.currency;
  a.rates = rates && !rates->empty();
  a.units = units.has_value();
  return a;
}

// The flags must come from `whatApplies` with these same arguments, because the optionals are
// dereferenced here on the strength of the flags alone.
void apply(EngineOptions& out, const Applies& a, std::optional<std::string_view> currency,
           const std::optional<CustomRates>& rates, const std::optional<UnitsPreference>& units) {
  if (a.currency) out.currency = std::string(*currency);
  // The merge reads the server's rates from `out` before they are replaced.
  if (a.rates) out.rates = std::make_shared<const Rates>(mergeCustomRates(out.rates.get(), *rates));
  if (a.units) out.units = *units;
}

}  // namespace

// When no setting applies, the caller gets the very same pointer back and nothing is copied; a
// null pointer also comes back as it is. Otherwise the changes go into a fresh copy, since other
// holders may share the original.
std::shared_ptr<const EngineOptions> withSheetSettings(
    std::shared_ptr<const EngineOptions> options, std::optional<std::string_view> currency,
    const std::optional<CustomRates>& rates, const std::optional<UnitsPreference>& units) {
  if (!options) return options;
  const Applies a = whatApplies(*options, currency, rates, units);
  if (!a.any()) return options;
  auto out = std::make_shared<EngineOptions>(*options);
  apply(*out, a, currency, rates, units);
  return out;
}

EngineOptions withSheetSettings(const EngineOptions& options,
                                std::optional<std::string_view> currency,
                                const std::optional<CustomRates>& rates,
                                const std::optional<UnitsPreference>& units) {
  EngineOptions out = options;
  apply(out, whatApplies(options, currency, rates, units), currency, rates, units);
  return out;
}

// ---------------------------------------------------------------- the custom-rate field

std::optional<double> parseRate(std::string_view text) {
  const std::u16string wide = utf8ToUtf16(text);
  std::u16string kept;
  kept.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size();) {
    const CodePoint cp = codePointAt(wide, i);
    // Whole code points are kept or dropped, so a surrogate pair is not split; blanks go wherever
    // they stand, which also removes spaces used for grouping.
    if (!isBlank(cp.value)) kept.append(wide, i, cp.units);
    i += cp.units;
  }
  if (kept.empty()) return std::nullopt;
  // With commas but no dot, the first comma is the decimal mark: "0,85" becomes "0.85". Otherwise
  // commas are grouping and are dropped: "1,234.5" becomes "1234.5".
  if (kept.find(u',') != std::u16string::npos && kept.find(u'.') == std::u16string::npos) {
    kept[kept.find(u',')] = u'.';
  } else {
    std::erase(kept, u',');
  }
  const std::optional<double> n = parseDecimal(kept);
  // A rate must be finite and above zero; `!(*n > 0)` turns away NaN as well as zero and negative
  // numbers.
  if (!n || !std::isfinite(*n) || !(*n > 0)) return std::nullopt;
  return n;
}

std::string formatRate(double rate, NumberFormat format) {
  if (!std::isfinite(rate)) return {};
  const char mark = format == NumberFormat::CommaDot ? '.' : ',';
  // The value is 0.DIGITS times ten to the power `point`. So 0.00123 has digits "123" and point
  // -2, written "0", mark, "00", "123"; 1234.5 has "12345" and point 4, which puts the mark after
  // the fourth digit; 1500000 has "15" and point 7, so five zeros are added. No group marks are
  // written.
  const DecimalDigits d = roundToSignificant(rate, 6);
  std::string digits = d.digits;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  // Zero is written without a sign, so -0.0 gives "0".
  if (d.negative && digits != "0") out += '-';
  if (digits == "0") {
    out += '0';
  } else if (d.point <= 0) {
    out += '0';
    out += mark;
    out.append(static_cast<std::size_t>(-d.point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(d.point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(d.point) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(d.point));
    out += mark;
    out.append(digits, static_cast<std::size_t>(d.point));
  }
  return out;
}

// ---------------------------------------------------------------- unit kinds

UnitSystem unitKindSystem(const UnitsPreference& units, UnitKind kind) {
  return units.systemFor(kind);
}

UnitsPreference setUnitKind(const UnitsPreference& units, UnitKind kind, UnitSystem system) {
  UnitsPreference::PerKind p = expand(units);
  switch (kind) {
    case UnitKind::Distance: p.distance = system; break;
    case UnitKind::Length: p.length = system; break;
    case UnitKind::Weight: p.weight = system; break;
    case UnitKind::Volume: p.volume = system; break;
    case UnitKind::Temperature: p.temperature = system; break;
  }
  // Once all five kinds agree, the preference goes back to the single-system form. For example,
  // all imperial but a metric temperature, with temperature then set to imperial, gives plain
  // imperial.
  if (p.distance == p.length && p.length == p.weight && p.weight == p.volume &&
      p.volume == p.temperature)
    return UnitsPreference(p.distance);
  return UnitsPreference(p);
}

// The span views a constant table with static storage, so it stays valid for the whole run of the
// program.
std::span<const UnitKindChoice> unitKindChoices() { return kUnitKindChoices; }

}  // namespace vorlin
