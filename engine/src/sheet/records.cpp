#include "vorlin/records.hpp"

namespace vorlin {

std::optional<NumberFormat> numberFormatFromName(std::string_view name) {
  for (NumberFormat f : {NumberFormat::CommaDot, NumberFormat::DotComma, NumberFormat::SpaceComma})
    if (numberFormatName(f) == name) return f;
  return std::nullopt;
}

bool sameUnits(const UnitsPreference& a, const UnitsPreference& b) { return a == b; }

bool sameOptions(const EngineOptions& a, const EngineOptions& b) {
  // `now` exactly: two NaNs are not the same moment, so a NaN never resumes.
  return a.currency == b.currency && sameUnits(a.units, b.units) &&
         a.numberFormat == b.numberFormat && a.timeZone == b.timeZone && a.now == b.now &&
         a.rates == b.rates && a.me == b.me;
}

}  // namespace vorlin
