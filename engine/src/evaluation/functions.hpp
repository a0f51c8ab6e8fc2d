// The built-in functions of the sheet language: mathematics, rounding, roots and logarithms,
// trigonometry, aggregates over arguments, a Unix time stamp, and finance (compound
// interest, loan payments, present and future value, tax and tip).
//
// A call's arguments arrive evaluated, in order. Each function first checks how many it
// got, then reads its arguments with the readers below in the order the function lists
// them, so a wrong kind of argument is reported before any check of a value's size.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "values/value.hpp"
#include "vorlin/error.hpp"

namespace vorlin {

struct EvalContext;

// The 46 functions, lower case; any other name fails with "Vorlin doesn't know “<name>”.".
Expected<Value> callFunction(std::string_view name, std::span<const Value> args, EvalContext& ctx);

// 1 × 2 × … × x for a whole plain number from 0 to 170, infinity above; else "A factorial
// needs a whole number that isn't negative.".
Expected<double> factorial(const Value& x);

// ---------------------------------------------------------------- argument readers
// Each is given the function's name for its message; a missing argument is null.

// "<name> takes 1 value.", "… 2 values.", "… 1 to 2 values." when the count is outside
// [min, max].
std::optional<CalcError> checkArity(std::string_view name, std::span<const Value> args,
                                    std::size_t min, std::size_t max);
// A plain number, or a percentage as its fraction.
Expected<double> plainArg(std::string_view name, const Value* x);
// The same, with "<name> needs a rate, like 5%."; a plain number is the fraction itself.
Expected<double> rateArg(std::string_view name, const Value* x);
// A length of time in years of 365.2425 days, else a plain number of years.
Expected<double> yearsArg(std::string_view name, const Value* x);
// An angle in radians, else a plain number of radians.
Expected<double> angleArg(std::string_view name, const Value* x);
// Money as its number in its own currency, else a plain number.
Expected<double> amountArg(std::string_view name, const Value* x);

// ---------------------------------------------------------------- result makers

// A plain number; NaN fails with "That has no real answer.".
Expected<Value> realResult(double y);
// An angle of y radians shown in degrees; NaN fails as above.
Expected<Value> angleResult(double y);
// Money of y in arg's currency when arg is money, else a plain number.
Value inCurrencyOf(const Value& arg, double y);

// ---------------------------------------------------------------- the shared operations

enum class RoundStep { HalfAwayFromZero, Down, Up, TowardZero };  // round, floor, ceil, trunc

// A quantity rounded to `decimals` places of its number as shown: percentage points for a
// percentage, the reading on its own scale for an absolute temperature, the number in its
// display unit for any other quantity. A date or a time fails with "Can't round <x>.".
Expected<Value> roundValue(RoundStep step, const Value& value, double decimals);

// The n-th root, dividing the dimension by n.
Expected<Value> rootOf(const Value& value, double n);

// The payment per period that pays off `presentValue` (and leaves `futureValue`) over
// `count` periods at `rate` per period.
Expected<double> annuityPayment(double rate, double count, double presentValue, double futureValue);

}  // namespace vorlin
