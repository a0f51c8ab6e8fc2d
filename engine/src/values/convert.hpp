// Conversions written at the end of a line with "in", "to", "as" and the like: into a time
// zone, a currency, a notation or percentage, or a unit. A conversion to a unit changes only
// how the value is shown: the stored number stays.
#pragma once

#include <string>
#include <vector>

#include "time/zones.hpp"
#include "values/units.hpp"
#include "values/value.hpp"
#include "vorlin/error.hpp"

namespace vorlin {

// What a conversion converts to.
struct ConversionTarget {
  enum class Kind { Format, Currency, Unit, Zone };
  // The written formats: a percentage or one of the notations.
  enum class Format { Pct, Hex, Bin, Oct, Sci };

  Kind kind = Kind::Format;
  Format format = Format::Pct;  // Kind::Format
  std::string code;             // Kind::Currency: a code, or "$" for the default currency
  std::vector<UnitAtom> atoms;  // Kind::Unit
  Zone zone;                    // Kind::Zone

  static ConversionTarget toFormat(Format f);
  static ConversionTarget toCurrency(std::string code);
  static ConversionTarget toUnit(std::vector<UnitAtom> atoms);
  static ConversionTarget toZone(Zone zone);
};

// Every failure has the code "incompatible", except those of the unit's own building
// (`compoundUnit`) and of money conversion ("no-rates", "no-rate").
Expected<Value> convertValue(const Value& value, const ConversionTarget& target, ValueContext& ctx);

}  // namespace vorlin
