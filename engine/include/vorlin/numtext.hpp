// Numbers to text and text to numbers, identically in the native and the WebAssembly build.
//
// Neither standard library helps here: Emscripten's libc++ has no floating-point
// to_chars/from_chars, its C formatted output rounds exact decimal ties to even, and
// glibc's formatting and reading follow the process locale. So the engine does its own
// conversions:
//
// - `numberToText` writes the shortest text that reads back as the same double, in the
//   very form JavaScript's Number.prototype.toString gives (Ryu's shortest digits);
// - the rounding helpers work on the EXACT decimal expansion of the binary value and round
//   halves away from zero, as JavaScript's toFixed/toPrecision/toExponential do, so that
//   answers never round a tie to even and 1.005 (stored slightly below) stays below;
// - `parseDecimal` reads decimal text correctly rounded (ties to even), whatever its length
//   or exponent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlin {

// A finite decimal number as a digit string and the position of its decimal point:
// the value is 0.d₁d₂…dₙ × 10^point, i.e. the point stands after `point` digits
// (before the first digit when point ≤ 0, after padding zeros when point > n).
// `digits` is never empty; zero is "0" with point 1.
struct DecimalDigits {
  bool negative = false;
  std::string digits;
  int point = 1;
  friend bool operator==(const DecimalDigits&, const DecimalDigits&) = default;
};

// The shortest digits that read back as `v` (the closest such when several are as short);
// no trailing zeros. Only for finite `v`; −0 is "0" with `negative` set.
DecimalDigits shortestDigits(double v);

// Every digit of the exact binary value of `v` (a double is a finite decimal), without
// trailing zeros. Only for finite `v`. Up to 767 significant digits for subnormals.
DecimalDigits exactDigits(double v);

// Digit counts outside the ranges given below are clamped into them.
//
// `v` rounded to `fractionDigits` digits after the point (0 to 100), halves away from
// zero, decided on the exact binary value. `digits` holds the whole rounded integer
// |v| × 10^fractionDigits ("0" when it rounds to nothing) and `point` = its length −
// fractionDigits; `negative` is the sign of `v` (also when it rounds to zero). Finite only.
DecimalDigits roundToFraction(double v, int fractionDigits);

// `v` rounded to `significant` digits (1 to 100), halves away from zero on the exact
// value; `digits` has exactly `significant` digits (trailing zeros kept). Zero gives
// `significant` zeros with point 1. Finite only.
DecimalDigits roundToSignificant(double v, int significant);

// JavaScript's String(v): "0.30000000000000004", "1e+21", "1e-7", "-5", "NaN",
// "Infinity", "-Infinity"; −0 gives "0".
std::string numberToText(double v);

// Reads decimal text: an optional "-" or "+", digits with an optional "." and fraction
// (at least one digit in all; "5." and ".5" are accepted), then optionally "e" or "E",
// an optional sign and one or more digits. The whole text must be of that form; nothing
// else (no blanks, no group separators, no "Infinity"): otherwise none.
// The result is the double nearest to the exact decimal value (ties to even), also for
// texts of any length; a value too large is ±∞ and one too small ±0.
std::optional<double> parseDecimal(std::string_view text);
// The same for UTF-16 text, as the tokenizer holds a line.
std::optional<double> parseDecimal(std::u16string_view text);

}  // namespace vorlin
