// The arithmetic of values: add and subtract, scale, multiply, divide, raise to a power,
// remainder and negate, with their rules for dimensions, percentages, money, temperatures,
// dates and times.
//
// Every operation is pure: it reads its operands (and the context, for the default
// currency, the rates and the sheet's zone) and gives a new value or a `CalcError`. Each
// applies the first of its rules that fits, in a fixed order; the rules are documented at
// the operations in arithmetic.cpp. Infinite results are values; only a result that is not
// a number fails, and only where a rule says so. JavaScript's number semantics hold where
// C's differ: 1 and −1 raised to ±∞, and 1 raised to NaN, are not numbers.
#pragma once

#include "values/units.hpp"
#include "values/value.hpp"
#include "vorlin/error.hpp"

namespace vorlin {

// sign is +1 to add, −1 to subtract. Dates and times go to `addDateTime`.
Expected<Value> addValues(const Value& a, const Value& b, int sign, const ValueContext& ctx);

// Dates and times plus or minus lengths of time, and differences of dates and times.
Expected<Value> addDateTime(const Value& a, const Value& b, int sign, const ValueContext& ctx);

// `value` × k; an absolute temperature scales its reading on its own scale; dates and times
// come back unchanged.
Value scaleValue(const Value& value, double k);
Quantity scaleQuantity(const Quantity& q, double k);

Expected<Value> multiplyValues(const Value& a, const Value& b);
Expected<Value> divideValues(const Value& a, const Value& b, const ValueContext& ctx);
Expected<Value> powerValues(const Value& a, const Value& b);
// Floored: the result has the divisor's sign (−7 mod 3 is 2, 7 mod −3 is −2).
Expected<Value> remainderValues(const Value& a, const Value& b, const ValueContext& ctx);
Expected<Value> negateValue(const Value& a);

// A plain number `a` plus or minus a dimensioned `b`: `a` counts in b's display unit.
Quantity addNumberToQuantity(const Quantity& a, const Quantity& b, int sign);
// q's number in its display unit, when that unit has q's dimension; else q.v.
double numberInHint(const Quantity& q);
// m × k when that is a whole number, else none.
std::optional<double> wholeMonths(std::optional<double> m, double k);
// The pace unit of a length unit: "/km", seconds per kilometre.
UnitRef paceUnit(const UnitDefPtr& lengthUnit);

// Math.pow: std::pow, except that a NaN exponent, and ±1 raised to ±∞, give NaN.
double jsPow(double base, double exponent);

}  // namespace vorlin
