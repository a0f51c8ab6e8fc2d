// Units on numbers: the unit written after a number (a single unit or a compound such as
// kg·m/s²), the screen units px and em sized by the sheet's "ppi" and "em" variables,
// clock-form durations and paces (1:30 h, 5:30 /km), and a plain number read in a unit.
//
// Every unit resolved here is noted in the context's `lineUnits` (and its system in
// `lineSys`), from which the answer's display unit is chosen; a failed line keeps the
// units resolved before the failure.
#pragma once

#include <span>

#include "values/units.hpp"
#include "values/value.hpp"
#include "vorlin/error.hpp"

namespace vorlin {

// The unit of a unit expression. One atom of power 1 is that unit as resolved (keeping its
// word flag); anything else becomes a compound unit with id "compound:" and its symbol.
// Fails with "Vorlin doesn't know that unit." (syntax) for an unknown atom and with "A
// temperature can't be part of another unit." when Celsius or Fahrenheit is one part of
// several.
Expected<UnitRef> compoundUnit(std::span<const UnitAtom> atoms, ValueContext& ctx);

// px and em sized by the sheet: a pixel is 0.0254 ÷ ppi metres when the variable "ppi"
// holds a plain number above 0 (else 96 per inch), an em the length held by the variable
// "em" when it is above 0 (else 16 pixels). Every other unit comes back as it is.
UnitRef screenUnit(const UnitRef& ref, const ValueContext& ctx);

// A unit put on a plain number: an absolute temperature for kelvin, Celsius and Fahrenheit;
// otherwise number × factor, with a calendar-month count for months and years when whole.
// Anything but a plain number fails with "Can't put a unit on <x>.".
Expected<Value> applyUnit(const Value& value, std::span<const UnitAtom> atoms, ValueContext& ctx);

// A clock token of two or three numbers followed by units: three parts are hours, minutes
// and seconds; two are hours and minutes before h, else minutes and seconds. Further units
// divide or multiply the length (5:30 /km is a pace shown per kilometre).
Expected<Value> clockDuration(std::span<const double> parts, std::span<const UnitAtom> atoms,
                              ValueContext& ctx);

// `number` read in `ref`, the unit forced as display unit.
Quantity inUnit(double number, const UnitRef& ref);

}  // namespace vorlin
