// The physical dimension of a quantity: six exponents over the base units.
//
// Every quantity is held in SI base units; its dimension says which product of base units
// its number counts. The exponents are doubles so that a power such as "m^0.5" can be
// formed and then rejected by the caller (`hasWholeExponents`) instead of being rounded
// away; every unit of the table has whole exponents.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

namespace vorlin {

// The order of the base dimensions, used as indices into `Dimension::e`.
enum class BaseDimension : std::size_t { Length, Mass, Time, Temperature, Data, Angle };

inline constexpr std::size_t kBaseDimensionCount = 6;

// The base unit of each base dimension, in the order above.
inline constexpr std::array<std::string_view, kBaseDimensionCount> kBaseUnitSymbols = {
    "m", "kg", "s", "K", "bit", "rad"};

struct Dimension {
  std::array<double, kBaseDimensionCount> e{};  // length, mass, time, temperature, data, angle

  constexpr double operator[](BaseDimension b) const { return e[static_cast<std::size_t>(b)]; }
  friend constexpr bool operator==(const Dimension&, const Dimension&) = default;
};

constexpr Dimension makeDimension(double length, double mass, double time, double temperature,
                                  double data, double angle) {
  return Dimension{{length, mass, time, temperature, data, angle}};
}

// All six exponents equal.
constexpr bool sameDimension(const Dimension& a, const Dimension& b) { return a == b; }

// a + n × b: n = 1 for a product, n = −1 for a quotient.
constexpr Dimension addDimensions(const Dimension& a, const Dimension& b, double n) {
  Dimension r;
  for (std::size_t i = 0; i < kBaseDimensionCount; ++i) r.e[i] = a.e[i] + n * b.e[i];
  return r;
}

// Every exponent times k.
constexpr Dimension scaleDimension(const Dimension& a, double k) {
  Dimension r;
  for (std::size_t i = 0; i < kBaseDimensionCount; ++i) r.e[i] = a.e[i] * k;
  return r;
}

constexpr bool isDimensionless(const Dimension& a) {
  for (double x : a.e)
    if (x != 0) return false;
  return true;
}

// Whether every exponent is a finite whole number (a power or root may produce others).
inline bool hasWholeExponents(const Dimension& a) {
  for (double x : a.e)
    if (!std::isfinite(x) || std::trunc(x) != x) return false;
  return true;
}

// The dimensions other parts of the engine test for.
namespace dimensions {
inline constexpr Dimension NONE = makeDimension(0, 0, 0, 0, 0, 0);
inline constexpr Dimension L = makeDimension(1, 0, 0, 0, 0, 0);
inline constexpr Dimension L2 = makeDimension(2, 0, 0, 0, 0, 0);
inline constexpr Dimension L3 = makeDimension(3, 0, 0, 0, 0, 0);
inline constexpr Dimension M = makeDimension(0, 1, 0, 0, 0, 0);
inline constexpr Dimension T = makeDimension(0, 0, 1, 0, 0, 0);
inline constexpr Dimension TEMP = makeDimension(0, 0, 0, 1, 0, 0);
inline constexpr Dimension D = makeDimension(0, 0, 0, 0, 1, 0);
inline constexpr Dimension A = makeDimension(0, 0, 0, 0, 0, 1);
inline constexpr Dimension SPEED = makeDimension(1, 0, -1, 0, 0, 0);  // metres per second
inline constexpr Dimension RATE = makeDimension(0, 0, -1, 0, 1, 0);   // bits per second
inline constexpr Dimension PACE = makeDimension(-1, 0, 1, 0, 0, 0);   // seconds per metre
}  // namespace dimensions

// The text of a bare dimension in base units: "m·kg/s²", "1/s", "s/m", "bit/s"; "1" for
// no dimension at all.
std::string formatDimension(const Dimension& dim);

}  // namespace vorlin
