// Bitwise operators on the exact whole numbers that doubles hold.
//
// A double can hold whole numbers far beyond 64 bits (up to about 2^1024), and a shift may
// move them 1,024 places further, so the operations run on an exact big integer: a sign
// and a magnitude in 32-bit words, least significant first. "&", "|" and "xor" see negative
// numbers in two's complement, wide enough that the sign word stays clear of the digits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "evaluation/eval.hpp"
#include "evaluation/messages.hpp"

namespace vorlin {

namespace {

using Words = std::vector<std::uint32_t>;

struct BigInt {
  bool negative = false;
  Words mag;  // no leading zero words; empty for zero
};

void trim(Words& w) {
  while (!w.empty() && w.back() == 0) w.pop_back();
}

// The exact integer of a finite whole double.
BigInt fromDouble(double v) {
  BigInt r;
  r.negative = v < 0;
  const double a = std::fabs(v);
  if (a == 0) return r;
  int e = 0;
  const double m = std::frexp(a, &e);  // a = m × 2^e, m in [0.5, 1)
  std::uint64_t mant = static_cast<std::uint64_t>(std::ldexp(m, 53));
  int shift = e - 53;
  if (shift < 0) {
    mant >>= -shift;  // exact: the value is whole
    shift = 0;
  }
  const std::size_t wordShift = static_cast<std::size_t>(shift) / 32;
  const int bitShift = shift % 32;
  r.mag.assign(wordShift + 4, 0);
  // Up to 53 bits moved by bitShift < 32 fit in three words.
  const std::uint64_t low = mant << bitShift;
  const std::uint64_t high = bitShift ? mant >> (64 - bitShift) : 0;
  r.mag[wordShift] = static_cast<std::uint32_t>(low);
  r.mag[wordShift + 1] = static_cast<std::uint32_t>(low >> 32);
  r.mag[wordShift + 2] = static_cast<std::uint32_t>(high);
  trim(r.mag);
  return r;
}

std::size_t bitLength(const Words& w) {
  if (w.empty()) return 0;
  std::uint32_t top = w.back();
  std::size_t bits = 0;
  while (top) {
    ++bits;
    top >>= 1;
  }
  return (w.size() - 1) * 32 + bits;
}

bool bitAt(const Words& w, std::size_t i) {
  const std::size_t word = i / 32;
  return word < w.size() && ((w[word] >> (i % 32)) & 1u);
}

// The nearest double, ties to even; infinity beyond the double range.
double toDouble(const BigInt& x) {
  const std::size_t len = bitLength(x.mag);
  if (len == 0) return 0;
  std::uint64_t top = 0;
  int exponent = 0;
  if (len <= 64) {
    for (std::size_t i = x.mag.size(); i-- > 0;) top = (top << 32) | x.mag[i];
  } else {
    // The leading 64 bits, with any lower one bit kept as a sticky last bit: far below
    // the 53 bits a double keeps, it decides rounding exactly as the whole tail would.
    const std::size_t low = len - 64;
    for (std::size_t i = 0; i < 64; ++i)
      if (bitAt(x.mag, low + i)) top |= std::uint64_t{1} << i;
    bool sticky = false;
    for (std::size_t i = 0; i < low / 32 && !sticky; ++i) sticky = x.mag[i] != 0;
    for (std::size_t i = (low / 32) * 32; i < low && !sticky; ++i) sticky = bitAt(x.mag, i);
    if (sticky) top |= 1;
    exponent = static_cast<int>(low);
  }
  const double r = std::ldexp(static_cast<double>(top), exponent);
  return x.negative ? -r : r;
}

Words shiftLeft(const Words& w, std::size_t n) {
  if (w.empty()) return {};
  const std::size_t words = n / 32;
  const unsigned bits = n % 32;
  Words r(w.size() + words + 1, 0);
  for (std::size_t i = 0; i < w.size(); ++i) {
    const std::uint64_t v = static_cast<std::uint64_t>(w[i]) << bits;
    r[i + words] |= static_cast<std::uint32_t>(v);
    r[i + words + 1] |= static_cast<std::uint32_t>(v >> 32);
  }
  trim(r);
  return r;
}

// The magnitude shifted right, and whether any one bit fell off.
Words shiftRight(const Words& w, std::size_t n, bool& lost) {
  const std::size_t words = n / 32;
  const unsigned bits = n % 32;
  lost = false;
  for (std::size_t i = 0; i < words && i < w.size(); ++i) lost = lost || w[i] != 0;
  if (words >= w.size()) {
    lost = lost || !w.empty();
    return {};
  }
  if (bits && (w[words] & ((1u << bits) - 1))) lost = true;
  Words r(w.size() - words, 0);
  for (std::size_t i = 0; i < r.size(); ++i) {
    std::uint64_t v = w[i + words] >> bits;
    if (bits && i + words + 1 < w.size())
      v |= static_cast<std::uint64_t>(w[i + words + 1]) << (32 - bits);
    r[i] = static_cast<std::uint32_t>(v);
  }
  trim(r);
  return r;
}

void increment(Words& w) {
  for (auto& word : w) {
    if (++word != 0) return;
  }
  w.push_back(1);
}

// Two's complement over `width` words.
Words twosComplement(const BigInt& x, std::size_t width) {
  Words r(width, 0);
  for (std::size_t i = 0; i < x.mag.size(); ++i) r[i] = x.mag[i];
  if (x.negative) {
    for (auto& word : r) word = ~word;
    std::uint64_t carry = 1;
    for (auto& word : r) {
      const std::uint64_t s = static_cast<std::uint64_t>(word) + carry;
      word = static_cast<std::uint32_t>(s);
      carry = s >> 32;
    }
  }
  return r;
}

BigInt fromTwosComplement(Words r) {
  BigInt x;
  x.negative = !r.empty() && (r.back() & 0x80000000u);
  if (x.negative) {
    for (auto& word : r) word = ~word;
    increment(r);
  }
  trim(r);
  x.mag = std::move(r);
  if (x.mag.empty()) x.negative = false;
  return x;
}

BigInt logical(char op, const BigInt& a, const BigInt& b) {
  const std::size_t width = std::max(a.mag.size(), b.mag.size()) + 1;
  Words x = twosComplement(a, width);
  const Words y = twosComplement(b, width);
  for (std::size_t i = 0; i < width; ++i) {
    if (op == '&')
      x[i] &= y[i];
    else if (op == '|')
      x[i] |= y[i];
    else
      x[i] ^= y[i];
  }
  return fromTwosComplement(std::move(x));
}

BigInt shifted(const BigInt& a, double places) {
  BigInt r;
  r.negative = a.negative;
  if (places >= 0) {
    r.mag = shiftLeft(a.mag, static_cast<std::size_t>(places));
  } else {
    bool lost = false;
    r.mag = shiftRight(a.mag, static_cast<std::size_t>(-places), lost);
    // Toward minus infinity: a negative number that lost one bits moves one further down.
    if (a.negative && lost) increment(r.mag);
  }
  if (r.mag.empty()) r.negative = false;
  return r;
}

bool wholePlain(const Value& v) {
  const Quantity* q = asQuantity(v);
  return q && isPlainNumber(*q) && std::isfinite(q->v) && std::trunc(q->v) == q->v;
}

}  // namespace

Expected<Value> bitwiseValues(std::string_view op, const Value& a, const Value& b) {
  if (!wholePlain(a) || !wholePlain(b))
    return Unexpected{calcError(Msg::WorksOnWholeNumbers, {op})};
  const BigInt x = fromDouble(std::get<Quantity>(a).v);
  const double y = std::get<Quantity>(b).v;
  BigInt r;
  if (op == "<<" || op == ">>") {
    if (std::fabs(y) > 1024) return Unexpected{calcError(Msg::ShiftAtMost)};
    r = shifted(x, op == "<<" ? y : -y);
  } else if (op == "&" || op == "|" || op == "xor") {
    r = logical(op == "xor" ? '^' : op[0], x, fromDouble(y));
  } else {
    return Unexpected{calcError(Msg::CantWorkOut)};
  }
  return Value{plainNumber(toDouble(r))};
}

}  // namespace vorlin
