#include "values/dimension.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlin {
namespace {

void appendInteger(std::string& out, std::int64_t n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

// The exponent after "^". Exponents of shown values are whole (powers and roots that would
// leave a fraction fail before anything is shown), so whole numbers are the normal case;
// anything else is written with up to six decimals rather than silently truncated.
void appendExponent(std::string& out, double x) {
  if (std::isinf(x)) {  // only positive exponents reach here
    out += "∞";
    return;
  }
  constexpr double kExact = 9007199254740992.0;  // 2^53: every whole double below is exact
  if (std::trunc(x) == x && std::fabs(x) < kExact) {
    appendInteger(out, static_cast<std::int64_t>(x));
    return;
  }
  if (std::fabs(x) >= 1e9) {  // whole at this size in practice; no fraction worth writing
    appendInteger(out, static_cast<std::int64_t>(std::fmax(std::fmin(x, 9.2e18), -9.2e18)));
    return;
  }
  const std::int64_t micro = static_cast<std::int64_t>(std::llround(std::fabs(x) * 1e6));
  if (x < 0) out += '-';
  appendInteger(out, micro / 1000000);
  std::int64_t frac = micro % 1000000;
  if (frac == 0) return;
  char digits[7] = "000000";
  for (int i = 5; i >= 0; --i, frac /= 10) digits[i] = static_cast<char>('0' + frac % 10);
  int len = 6;
  while (len > 0 && digits[len - 1] == '0') --len;
  out += '.';
  out.append(digits, static_cast<std::size_t>(len));
}

std::string part(std::string_view symbol, double exponent) {
  std::string s(symbol);
  if (exponent == 1) return s;
  if (exponent == 2) return s + "²";
  if (exponent == 3) return s + "³";
  s += '^';
  appendExponent(s, exponent);
  return s;
}

std::string joinParts(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += "·";
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string formatDimension(const Dimension& dim) {
  std::vector<std::string> numerator, denominator;
  for (std::size_t i = 0; i < kBaseDimensionCount; ++i) {
    const double x = dim.e[i];
    if (x > 0)
      numerator.push_back(part(kBaseUnitSymbols[i], x));
    else if (x < 0)
      denominator.push_back(part(kBaseUnitSymbols[i], -x));
  }
  std::string out = numerator.empty() ? std::string("1") : joinParts(numerator);
  if (!denominator.empty()) {
    out += '/';
    out += joinParts(denominator);
  }
  return out;
}

}  // namespace vorlin
