// Writing numbers and answers: the text of every answer the engine shows.
//
// Numbers are written in the user's `NumberFormat` with the minus sign U+2212; ties round
// halves away from zero, decided on the value as stored (numtext.hpp), never by printf,
// which rounds ties to even in one toolchain and follows the process locale in the other.
// Nothing here fails: a value that is not a number reads "NaN", infinities "∞" and "−∞".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "values/units.hpp"
#include "values/value.hpp"
#include "vorlin/records.hpp"

namespace vorlin {

// The group and decimal signs of a number format.
struct NumberSeparators {
  std::string_view group;    // ",", "." or U+00A0
  std::string_view decimal;  // "." or ","
};
NumberSeparators numberFormats(NumberFormat format);

// `v` rounded to `decimals` places, halves away from zero. The value is nudged up by one
// part in 2^52 first, so that a decimal written with a trailing 5 and stored slightly
// below it (1.005) still rounds up; the nudge is left out where it could reach a half
// from a whole number. Values that are not finite, of size 1e15 or more, or of size below
// 1e-6 (but not zero) come back unchanged.
double roundTo(double v, int decimals);

// `v` with between `minDecimals` and `maxDecimals` decimals (trailing zeros dropped down
// to the minimum), integer digits grouped in threes: "1,234,567.89", "−0.004". A small
// value keeps up to three significant digits ("0.000123" with at most 2 decimals); sizes
// from 1e15 up and below 1e-6 are written as "1e15", "1,5e15", "−3.25e20", "9.99e-7".
std::string formatNumber(double v, int minDecimals, int maxDecimals, NumberFormat format);

// Four significant digits and an exponent: "1.235e5", "−1.2e-4", "5e-1", "1e0"; "0".
// The decimal mark is "." in "1,234.56" and "," otherwise.
std::string formatScientific(double v, NumberFormat format);

// 0 for a size below 1e-12, else `v` (so that the sine of 180° is 0).
double snapTiny(double v);

// The word or symbol after a number: the unit's singular or plural word when it was
// written as a word and has words (singular for a size of exactly 1), else its symbol.
std::string unitLabel(const UnitRef& ref, double n);

// ---------------------------------------------------------------- answers

// The unit a quantity is shown in, from its own display unit, the units written on the
// line (`lineUnits`, `lineSys`) and the preferences: a unit of the preferred system when
// the line mixes metric and imperial units, the system's usual unit for the dimension, or
// one scaled to the size for time, data and data rates. None when nothing fits.
std::optional<UnitRef> displayUnit(const Quantity& q, const ValueContext& ctx);

// A line's value with its display unit fixed: a dimensioned quantity (not money, not a
// percentage) without a display unit of its own dimension takes `displayUnit`'s choice,
// so that a variable keeps the unit chosen on the line that computed it. Everything else
// comes back unchanged.
Value withDisplayUnit(const Value& value, const ValueContext& ctx);

// What an answer needs beyond the value context.
struct AnswerOptions {
  NumberFormat numberFormat = NumberFormat::CommaDot;
  // Today in the sheet's zone: dates in its year are written without the year.
  std::int64_t today = 0;
};

// The answer of a value: its text and, apart, the number and the unit or currency.
Answer formatAnswer(const Value& value, const ValueContext& ctx, const AnswerOptions& options);

}  // namespace vorlin
