#include "format/format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

#include "vorlin/numtext.hpp"

namespace vorlin {

namespace {

constexpr std::string_view kMinus = "\u2212";
constexpr std::string_view kNoBreakSpace = "\u00A0";

// Powers of ten up to 1e22 are exact doubles; a table keeps them identical in both
// toolchains, whose pow() need not agree in the last bit.
constexpr std::array<double, 23> kPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double powerOfTen(int n) {
  if (n >= 0 && n < static_cast<int>(kPowersOfTen.size()))
    return kPowersOfTen[static_cast<std::size_t>(n)];
  if (n < 0 && -n < static_cast<int>(kPowersOfTen.size()))
    return 1 / kPowersOfTen[static_cast<std::size_t>(-n)];
  return std::pow(10.0, n);
}

// The nearest whole number of x ≥ 0, halves upward. floor(x + 0.5) would itself round
// (0.49999999999999994 + 0.5 is 1); x − floor(x) is exact.
double roundHalfUp(double x) {
  const double f = std::floor(x);
  return x - f >= 0.5 ? f + 1 : f;
}

// Up to 2^50 the nudge of one part in 2^52 moves a number by at most a quarter, so a
// whole number cannot reach a half; from there on it can (20,000,000,000,000 with two
// decimals would read ".01"), and numbers that large have no binary noise left for it
// to correct. From 2^52 up a double holds no fraction at all: the value already has no
// more decimals than asked for, and scaling it back would only add a rounding error.
constexpr double kNudgeLimit = 0x1p50;
constexpr double kWholeLimit = 0x1p52;

std::string_view specialText(double v) {
  if (std::isnan(v)) return "NaN";
  return v > 0 ? "\u221E" : "\u2212\u221E";
}

// A four-digit mantissa and its exponent, halves away from zero on the stored value;
// trailing zeros and then a trailing point are dropped. For a size that is not zero.
struct Mantissa {
  std::string digits;  // "1", "1.235" with "." as the point
  int exponent = 0;
};
Mantissa fourDigits(double size) {
  const DecimalDigits r = roundToSignificant(size, 4);
  std::string d = r.digits;
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  Mantissa m;
  m.exponent = r.point - 1;
  m.digits.assign(1, d[0]);
  if (d.size() > 1) {
    m.digits += '.';
    m.digits.append(d, 1, std::string::npos);
  }
  return m;
}

void appendExponent(std::string& out, int e) {
  out += 'e';
  if (e < 0) out += '-';  // the exponent keeps the plain hyphen-minus
  char buf[8];
  const auto end = std::to_chars(buf, buf + sizeof buf, e < 0 ? -e : e).ptr;
  out.append(buf, end);
}

void appendWithMark(std::string& out, std::string_view digits, std::string_view mark) {
  for (char c : digits) {
    if (c == '.')
      out.append(mark);
    else
      out += c;
  }
}

}  // namespace

NumberSeparators numberFormats(NumberFormat format) {
  switch (format) {
    case NumberFormat::CommaDot: return {",", "."};
    case NumberFormat::DotComma: return {".", ","};
    case NumberFormat::SpaceComma: return {kNoBreakSpace, ","};
  }
  return {",", "."};
}

double roundTo(double v, int decimals) {
  const double size = std::fabs(v);
  if (!std::isfinite(v) || size >= 1e15 || (size > 0 && size < 1e-6)) return v;
  const double p = powerOfTen(decimals);
  if (p == 0) return std::signbit(v) ? -0.0 : 0.0;  // a step beyond every double
  double x = size * p;
  if (x >= kWholeLimit) return v;
  if (x < kNudgeLimit) x *= 1 + 0x1p-52;
  const double r = roundHalfUp(x) / p;
  return std::signbit(v) ? -r : r;
}

std::string formatNumber(double v, int minDecimals, int maxDecimals, NumberFormat format) {
  if (!std::isfinite(v)) return std::string(specialText(v));
  // The digit helpers write at most 100 decimals.
  minDecimals = std::clamp(minDecimals, 0, 100);
  maxDecimals = std::clamp(maxDecimals, minDecimals, 100);
  const NumberSeparators seps = numberFormats(format);
  const double s = std::fabs(v);
  const bool negative = v < 0;  // −0 is not negative

  if (s != 0 && (s >= 1e15 || s < 1e-6)) {
    const Mantissa m = fourDigits(s);
    std::string out;
    if (negative) out.append(kMinus);
    appendWithMark(out, m.digits, seps.decimal);
    appendExponent(out, m.exponent);
    return out;
  }

  int c = maxDecimals;
  if (s != 0 && s < powerOfTen(-maxDecimals)) {
    // ⌊log10 s⌋ from the shortest digits, which read as the user would write the number
    // and come out the same in both toolchains (log10 need not).
    const int floorLog = shortestDigits(s).point - 1;
    c = std::min(12, 2 - floorLog);
    if (c < maxDecimals) c = maxDecimals;
  }
  const double r = roundTo(s, c);
  // r carries exactly c decimals; writing it with c fraction digits only drops the
  // binary tail.
  DecimalDigits d = roundToFraction(r, c);
  std::string digits = std::move(d.digits);
  const std::size_t fraction = static_cast<std::size_t>(c);
  if (digits.size() <= fraction) digits.insert(0, fraction + 1 - digits.size(), '0');
  const std::size_t intLen = digits.size() - fraction;
  std::size_t fracLen = fraction;
  while (fracLen > static_cast<std::size_t>(minDecimals) && digits[intLen + fracLen - 1] == '0')
    --fracLen;

  // The whole answer is measured first and written once.
  const std::size_t groups = intLen > 3 ? (intLen - 1) / 3 : 0;
  std::size_t size = intLen + groups * seps.group.size();
  if (negative && r != 0) size += kMinus.size();
  if (fracLen > 0) size += seps.decimal.size() + fracLen;
  std::string out;
  out.reserve(size);
  if (negative && r != 0) out.append(kMinus);
  // The digits before the first group mark, then each group of three behind its mark.
  std::size_t i = intLen - groups * 3;
  out.append(digits, 0, i);
  for (; i < intLen; i += 3) {
    out.append(seps.group);
    out.append(digits, i, 3);
  }
  if (fracLen > 0) {
    out.append(seps.decimal);
    out.append(digits, intLen, fracLen);
  }
  return out;
}

std::string formatScientific(double v, NumberFormat format) {
  if (!std::isfinite(v)) return std::string(specialText(v));
  if (v == 0) return "0";
  const Mantissa m = fourDigits(std::fabs(v));
  std::string out;
  if (v < 0) out.append(kMinus);
  appendWithMark(out, m.digits, format == NumberFormat::CommaDot ? "." : ",");
  appendExponent(out, m.exponent);
  return out;
}

double snapTiny(double v) { return std::fabs(v) < 1e-12 ? 0 : v; }

std::string unitLabel(const UnitRef& ref, double n) {
  const UnitDef& def = *ref.def;
  if (ref.word && def.words) return std::fabs(n) == 1 ? def.words->singular : def.words->plural;
  return def.sym;
}

}  // namespace vorlin
