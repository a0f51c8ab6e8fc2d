#include "vorlin/numtext.hpp"
#include "testing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vorlin {
namespace {

using u128 = unsigned __int128;

std::uint64_t bitsOf(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
double fromBits(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// ---------------------------------------------------------------- a small unsigned bignum
//
// Only what the exact expansions and the table set-up need: multiply by a small number,
// shift, compare, subtract, and write in decimal. Little-endian 32-bit limbs.
class BigUint {
 public:
  explicit BigUint(std::uint64_t v = 0) {
    while (v) {
      limbs_.push_back(static_cast<std::uint32_t>(v));
      v >>= 32;
    }
  }

  bool isZero() const { return limbs_.empty(); }

  int bitLength() const {
    if (limbs_.empty()) return 0;
    std::uint32_t top = limbs_.back();
    int bits = 0;
    while (top) {
      ++bits;
      top >>= 1;
    }
    return static_cast<int>(limbs_.size() - 1) * 32 + bits;
  }

  void mulSmall(std::uint32_t m) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      std::uint64_t p = std::uint64_t(limb) * m + carry;
      limb = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
    if (carry) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  // Multiplies by 5^n.
  void mulPow5(int n) {
    while (n >= 13) {  // 5^13 < 2^32
      mulSmall(1220703125u);
      n -= 13;
    }
    static constexpr std::uint32_t kSmall[13] = {
        1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125, 9765625, 48828125, 244140625};
    if (n > 0) mulSmall(kSmall[n]);
  }

  void shiftLeft(int bits) {
    if (limbs_.empty() || bits == 0) return;
    int words = bits / 32, rest = bits % 32;
    if (rest) {
      std::uint32_t carry = 0;
      for (std::uint32_t& limb : limbs_) {
        std::uint32_t next = limb >> (32 - rest);
        limb = (limb << rest) | carry;
        carry = next;
      }
      if (carry) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), static_cast<std::size_t>(words), 0u);
  }

  // The value shifted right by `bits` (left when negative), as 128 bits; the caller makes
  // sure it fits.
  u128 shiftedToU128(int bits) const {
    if (bits < 0) {
      BigUint copy = *this;
      copy.shiftLeft(-bits);
      return copy.shiftedToU128(0);
    }
    u128 out = 0;
    int total = bitLength();
    for (int b = total - 1; b >= bits; --b) out = (out << 1) | u128(bit(b));
    return out;
  }

  bool bit(int b) const {
    std::size_t w = static_cast<std::size_t>(b / 32);
    return w < limbs_.size() && ((limbs_[w] >> (b % 32)) & 1u);
  }

  friend bool operator>=(const BigUint& a, const BigUint& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() > b.limbs_.size();
    for (std::size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] > b.limbs_[i];
    return true;
  }

  // this −= b; requires this ≥ b.
  void subtract(const BigUint& b) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t d = std::int64_t(limbs_[i]) - borrow - (i < b.limbs_.size() ? b.limbs_[i] : 0);
      borrow = d < 0;
      limbs_[i] = static_cast<std::uint32_t>(d + (borrow << 32));
    }
    trim();
  }

  void doubleIt() { shiftLeft(1); }

  // Decimal digits, most significant first; "0" for zero.
  std::string toDecimal() const {
    if (limbs_.empty()) return "0";
    std::vector<std::uint32_t> work(limbs_);
    std::vector<std::uint32_t> chunks;  // base 10^9, least significant first
    while (!work.empty()) {
      std::uint64_t rem = 0;
      for (std::size_t i = work.size(); i-- > 0;) {
        std::uint64_t cur = (rem << 32) | work[i];
        work[i] = static_cast<std::uint32_t>(cur / 1000000000u);
        rem = cur % 1000000000u;
      }
      while (!work.empty() && work.back() == 0) work.pop_back();
      chunks.push_back(static_cast<std::uint32_t>(rem));
    }
    std::string out;
    for (std::size_t i = chunks.size(); i-- > 0;) {
      char buf[9];
      std::uint32_t c = chunks[i];
      for (int k = 8; k >= 0; --k) {
        buf[k] = static_cast<char>('0' + c % 10);
        c /= 10;
      }
      if (i == chunks.size() - 1) {
        int skip = 0;
        while (skip < 8 && buf[skip] == '0') ++skip;
        out.append(buf + skip, 9 - skip);
      } else {
        out.append(buf, 9);
      }
    }
    return out;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

// ---------------------------------------------------------------- shortest digits (Ryu)
//
// Ulf Adams, "Ryū: fast float-to-string conversion" (PLDI 2018), the 64-bit variant with
// 125-bit multipliers. The two tables of 5^i and 2^k/5^i are computed once, on first use,
// with the bignum above rather than pasted in as hundreds of constants.

constexpr int kPow5InvBitCount = 125;
constexpr int kPow5BitCount = 125;
constexpr int kPow5InvTableSize = 342;
constexpr int kPow5TableSize = 326;

struct RyuTables {
  std::array<std::array<std::uint64_t, 2>, kPow5InvTableSize> inv{};
  std::array<std::array<std::uint64_t, 2>, kPow5TableSize> pow{};
};

// ⌈log2(5^e)⌉ for e ≥ 1, and 1 for e = 0: the bit length of 5^e.
constexpr std::int32_t pow5bits(std::int32_t e) {
  return static_cast<std::int32_t>(((std::uint32_t(e) * 1217359u) >> 19) + 1);
}
constexpr std::uint32_t log10Pow2(std::int32_t e) { return (std::uint32_t(e) * 78913u) >> 18; }
constexpr std::uint32_t log10Pow5(std::int32_t e) { return (std::uint32_t(e) * 732923u) >> 20; }

RyuTables buildRyuTables() {
  RyuTables t;
  BigUint pow5(1);
  for (int i = 0; i < kPow5InvTableSize; ++i) {
    int len = pow5.bitLength();
    if (i < kPow5TableSize) {
      // The top 125 bits of 5^i.
      u128 top = pow5.shiftedToU128(len - kPow5BitCount);
      t.pow[i] = {static_cast<std::uint64_t>(top), static_cast<std::uint64_t>(top >> 64)};
    }
    // ⌊2^(len − 1 + 125) / 5^i⌋ + 1 by restoring division: the remainder starts at
    // 2^(len − 1) ≤ 5^i, then 125 doubling steps each give one bit of the quotient.
    BigUint rem(1);
    rem.shiftLeft(len - 1);
    u128 q = 0;
    if (rem >= pow5) {
      rem.subtract(pow5);
      q = 1;
    }
    for (int step = 0; step < kPow5InvBitCount; ++step) {
      rem.doubleIt();
      q <<= 1;
      if (rem >= pow5) {
        rem.subtract(pow5);
        q |= 1;
      }
    }
    q += 1;
    t.inv[i] = {static_cast<std::uint64_t>(q), static_cast<std::uint64_t>(q >> 64)};
    pow5.mulSmall(5);
  }
  return t;
}

const RyuTables& ryuTables() {
  static const RyuTables tables = buildRyuTables();
  return tables;
}

std::uint32_t pow5Factor(std::uint64_t value) {
  std::uint32_t count = 0;
  while (value % 5 == 0) {
    value /= 5;
    ++count;
  }
  return count;
}
bool multipleOfPowerOf5(std::uint64_t value, std::uint32_t p) { return pow5Factor(value) >= p; }
bool multipleOfPowerOf2(std::uint64_t value, std::uint32_t p) {
  return (value & ((std::uint64_t(1) << p) - 1)) == 0;
}

std::uint64_t mulShift64(std::uint64_t m, const std::array<std::uint64_t, 2>& mul, std::int32_t j) {
  const u128 b0 = u128(m) * mul[0];
  const u128 b2 = u128(m) * mul[1];
  return static_cast<std::uint64_t>(((b0 >> 64) + b2) >> (j - 64));
}

struct Shortest {
  std::uint64_t mantissa;
  std::int32_t exponent;  // value = mantissa × 10^exponent
};

// Positive finite, non-zero doubles only.
Shortest ryuShortest(std::uint64_t ieeeMantissa, std::uint32_t ieeeExponent) {
  constexpr int kMantissaBits = 52;
  constexpr int kBias = 1023;
  const RyuTables& tables = ryuTables();

  std::int32_t e2;
  std::uint64_t m2;
  if (ieeeExponent == 0) {
    e2 = 1 - kBias - kMantissaBits - 2;  // two extra bits for the bounds
    m2 = ieeeMantissa;
  } else {
    e2 = static_cast<std::int32_t>(ieeeExponent) - kBias - kMantissaBits - 2;
    m2 = (std::uint64_t(1) << kMantissaBits) | ieeeMantissa;
  }
  const bool acceptBounds = (m2 & 1) == 0;

  const std::uint64_t mv = 4 * m2;
  const std::uint32_t mmShift = ieeeMantissa != 0 || ieeeExponent <= 1;

  std::uint64_t vr, vp, vm;
  std::int32_t e10;
  bool vmIsTrailingZeros = false;
  bool vrIsTrailingZeros = false;
  if (e2 >= 0) {
    const std::uint32_t q = log10Pow2(e2) - (e2 > 3);
    e10 = static_cast<std::int32_t>(q);
    const std::int32_t k = kPow5InvBitCount + pow5bits(static_cast<std::int32_t>(q)) - 1;
    const std::int32_t i = -e2 + static_cast<std::int32_t>(q) + k;
    const auto& mul = tables.inv[q];
    vr = mulShift64(4 * m2, mul, i);
    vp = mulShift64(4 * m2 + 2, mul, i);
    vm = mulShift64(4 * m2 - 1 - mmShift, mul, i);
    if (q <= 21) {
      if (mv % 5 == 0) {
        vrIsTrailingZeros = multipleOfPowerOf5(mv, q);
      } else if (acceptBounds) {
        vmIsTrailingZeros = multipleOfPowerOf5(mv - 1 - mmShift, q);
      } else {
        vp -= multipleOfPowerOf5(mv + 2, q);
      }
    }
  } else {
    const std::uint32_t q = log10Pow5(-e2) - (-e2 > 1);
    e10 = static_cast<std::int32_t>(q) + e2;
    const std::int32_t i = -e2 - static_cast<std::int32_t>(q);
    const std::int32_t k = pow5bits(i) - kPow5BitCount;
    const std::int32_t j = static_cast<std::int32_t>(q) - k;
    const auto& mul = tables.pow[static_cast<std::size_t>(i)];
    vr = mulShift64(4 * m2, mul, j);
    vp = mulShift64(4 * m2 + 2, mul, j);
    vm = mulShift64(4 * m2 - 1 - mmShift, mul, j);
    if (q <= 1) {
      vrIsTrailingZeros = true;
      if (acceptBounds) {
        vmIsTrailingZeros = mmShift == 1;
      } else {
        --vp;
      }
    } else if (q < 63) {
      vrIsTrailingZeros = multipleOfPowerOf2(mv, q);
    }
  }

  std::int32_t removed = 0;
  std::uint8_t lastRemovedDigit = 0;
  std::uint64_t output;
  if (vmIsTrailingZeros || vrIsTrailingZeros) {
    for (;;) {
      const std::uint64_t vpDiv10 = vp / 10;
      const std::uint64_t vmDiv10 = vm / 10;
      if (vpDiv10 <= vmDiv10) break;
      const std::uint32_t vmMod10 = static_cast<std::uint32_t>(vm - 10 * vmDiv10);
      const std::uint64_t vrDiv10 = vr / 10;
      const std::uint32_t vrMod10 = static_cast<std::uint32_t>(vr - 10 * vrDiv10);
      vmIsTrailingZeros &= vmMod10 == 0;
      vrIsTrailingZeros &= lastRemovedDigit == 0;
      lastRemovedDigit = static_cast<std::uint8_t>(vrMod10);
      vr = vrDiv10;
      vp = vpDiv10;
      vm = vmDiv10;
      ++removed;
    }
    if (vmIsTrailingZeros) {
      for (;;) {
        const std::uint64_t vmDiv10 = vm / 10;
        const std::uint32_t vmMod10 = static_cast<std::uint32_t>(vm - 10 * vmDiv10);
        if (vmMod10 != 0) break;
        const std::uint64_t vpDiv10 = vp / 10;
        const std::uint64_t vrDiv10 = vr / 10;
        const std::uint32_t vrMod10 = static_cast<std::uint32_t>(vr - 10 * vrDiv10);
        vrIsTrailingZeros &= lastRemovedDigit == 0;
        lastRemovedDigit = static_cast<std::uint8_t>(vrMod10);
        vr = vrDiv10;
        vp = vpDiv10;
        vm = vmDiv10;
        ++removed;
      }
    }
    if (vrIsTrailingZeros && lastRemovedDigit == 5 && vr % 2 == 0) {
      lastRemovedDigit = 4;  // the exact value ends in …50…0: round to even
    }
    output = vr + ((vr == vm && (!acceptBounds || !vmIsTrailingZeros)) || lastRemovedDigit >= 5);
  } else {
    bool roundUp = false;
    const std::uint64_t vpDiv100 = vp / 100;
    const std::uint64_t vmDiv100 = vm / 100;
    if (vpDiv100 > vmDiv100) {
      const std::uint64_t vrDiv100 = vr / 100;
      const std::uint32_t vrMod100 = static_cast<std::uint32_t>(vr - 100 * vrDiv100);
      roundUp = vrMod100 >= 50;
      vr = vrDiv100;
      vp = vpDiv100;
      vm = vmDiv100;
      removed += 2;
    }
    for (;;) {
      const std::uint64_t vpDiv10 = vp / 10;
      const std::uint64_t vmDiv10 = vm / 10;
      if (vpDiv10 <= vmDiv10) break;
      const std::uint64_t vrDiv10 = vr / 10;
      const std::uint32_t vrMod10 = static_cast<std::uint32_t>(vr - 10 * vrDiv10);
      roundUp = vrMod10 >= 5;
      vr = vrDiv10;
      vp = vpDiv10;
      vm = vmDiv10;
      ++removed;
    }
    output = vr + (vr == vm || roundUp);
  }
  return {output, e10 + removed};
}

std::string u64ToText(std::uint64_t v) {
  char buf[20];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  std::string out;
  out.reserve(static_cast<std::size_t>(n));
  while (n) out.push_back(buf[--n]);
  return out;
}

// ---------------------------------------------------------------- exact-decimal rounding

// Rounds the exact digits `d` to the first `keep` digits (keep may be ≤ 0 or beyond the
// digits), halves away from zero. Returns the kept digits, possibly one longer after a
// carry ("999" → "1000"); empty when nothing is kept and it rounds down.
std::string roundDigitString(const std::string& d, int keep, bool* carried) {
  *carried = false;
  if (keep < 0) return {};
  std::string out;
  std::size_t k = static_cast<std::size_t>(keep);
  if (k >= d.size()) {
    out = d;
    out.append(k - d.size(), '0');
    return out;
  }
  out = d.substr(0, k);
  // With every digit of the exact value at hand, the dropped part is at least a half
  // exactly when its first digit is 5 or more.
  if (d[k] >= '5') {
    std::size_t i = out.size();
    while (i > 0 && out[i - 1] == '9') out[--i] = '0';
    if (i == 0) {
      out.insert(out.begin(), '1');
      *carried = true;
    } else {
      ++out[i - 1];
    }
  }
  return out;
}

// Digit counts outside what the functions promise are brought to the nearest allowed one.
int clampCount(int n, int lo, int hi) { return n < lo ? lo : n > hi ? hi : n; }

std::string stripLeadingZeros(std::string s) {
  std::size_t i = 0;
  while (i + 1 < s.size() && s[i] == '0') ++i;
  return s.substr(i);
}

// ---------------------------------------------------------------- decimal text to double
//
// The slow path reads the digits into a decimal of at most 800 significant digits (more
// only set `truncated`, which is all that matters for rounding) and scales it by powers
// of two until the binary mantissa can be read off — the method of Go's strconv and
// Wuffs. Typed numbers take the exact fast path before it.

class DecimalBuffer {
 public:
  static constexpr int kMaxDigits = 800;

  void addDigit(int c) {
    if (nd_ < kMaxDigits) {
      d_[static_cast<std::size_t>(nd_++)] = static_cast<std::uint8_t>(c);
    } else if (c != 0) {
      truncated_ = true;
    }
  }
  int digitCount() const { return nd_; }
  std::uint8_t digit(int i) const { return d_[static_cast<std::size_t>(i)]; }
  bool truncated() const { return truncated_; }
  void setPoint(int dp) { dp_ = dp; }
  int point() const { return dp_; }

  void trim() {
    while (nd_ > 0 && d_[static_cast<std::size_t>(nd_ - 1)] == 0) --nd_;
    if (nd_ == 0) dp_ = 0;
  }

  // Multiplies (k > 0) or divides (k < 0) by 2^|k|.
  void shift(int k) {
    if (nd_ == 0) return;
    while (k > kMaxShift) {
      leftShift(kMaxShift);
      k -= kMaxShift;
    }
    if (k > 0) leftShift(k);
    while (k < -kMaxShift) {
      rightShift(kMaxShift);
      k += kMaxShift;
    }
    if (k < 0) rightShift(-k);
  }

  // The integer part, rounded to nearest with ties to even (a truncated tail counts as
  // "a little more than half").
  std::uint64_t roundedInteger() const {
    if (dp_ > 20) return ~std::uint64_t(0);
    std::uint64_t n = 0;
    int i = 0;
    for (; i < dp_ && i < nd_; ++i) n = n * 10 + d_[static_cast<std::size_t>(i)];
    for (; i < dp_; ++i) n *= 10;
    if (shouldRoundUp(dp_)) ++n;
    return n;
  }

 private:
  static constexpr int kMaxShift = 60;

  bool shouldRoundUp(int nd) const {
    if (nd < 0 || nd >= nd_) return false;
    if (d_[static_cast<std::size_t>(nd)] == 5 && nd + 1 == nd_) {
      if (truncated_) return true;
      return nd > 0 && d_[static_cast<std::size_t>(nd - 1)] % 2 == 1;
    }
    return d_[static_cast<std::size_t>(nd)] >= 5;
  }

  void rightShift(int k) {
    int r = 0, w = 0;
    std::uint64_t n = 0;
    for (; (n >> k) == 0; ++r) {
      if (r >= nd_) {
        if (n == 0) {
          nd_ = 0;
          return;
        }
        while ((n >> k) == 0) {
          n *= 10;
          ++r;
        }
        break;
      }
      n = n * 10 + d_[static_cast<std::size_t>(r)];
    }
    dp_ -= r - 1;
    const std::uint64_t mask = (std::uint64_t(1) << k) - 1;
    for (; r < nd_; ++r) {
      std::uint64_t c = d_[static_cast<std::size_t>(r)];
      d_[static_cast<std::size_t>(w++)] = static_cast<std::uint8_t>(n >> k);
      n = (n & mask) * 10 + c;
    }
    while (n > 0) {
      std::uint64_t dig = n >> k;
      n &= mask;
      if (w < kMaxDigits) {
        d_[static_cast<std::size_t>(w++)] = static_cast<std::uint8_t>(dig);
      } else if (dig > 0) {
        truncated_ = true;
      }
      n *= 10;
    }
    nd_ = w;
    trim();
  }

  void leftShift(int k) {
    // Digits of the product, least significant first; k ≤ 60 adds at most 19 digits.
    std::array<std::uint8_t, kMaxDigits + 24> rev;
    int len = 0;
    std::uint64_t n = 0;
    for (int r = nd_ - 1; r >= 0; --r) {
      n += std::uint64_t(d_[static_cast<std::size_t>(r)]) << k;
      rev[static_cast<std::size_t>(len++)] = static_cast<std::uint8_t>(n % 10);
      n /= 10;
    }
    while (n > 0) {
      rev[static_cast<std::size_t>(len++)] = static_cast<std::uint8_t>(n % 10);
      n /= 10;
    }
    dp_ += len - nd_;
    int keep = len < kMaxDigits ? len : kMaxDigits;
    for (int i = 0; i < len - keep; ++i)
      if (rev[static_cast<std::size_t>(i)] != 0) truncated_ = true;
    for (int i = 0; i < keep; ++i)
      d_[static_cast<std::size_t>(i)] = rev[static_cast<std::size_t>(len - 1 - i)];
    nd_ = keep;
    trim();
  }

  std::array<std::uint8_t, kMaxDigits> d_{};
  int nd_ = 0;
  int dp_ = 0;
  bool truncated_ = false;
};

// The bits of the double nearest to 0.d × 10^dp (d = the buffer's digits).
std::uint64_t decimalToBits(DecimalBuffer& d) {
  constexpr int kBias = -1023;
  constexpr int kMantBits = 52;
  constexpr int kExpBits = 11;
  static constexpr int kPowTab[] = {1, 3, 6, 9, 13, 16, 19, 23, 26};
  constexpr int kPowTabSize = 9;

  std::uint64_t mant = 0;
  int exp = 0;
  if (d.digitCount() == 0 || d.point() < -330) {
    exp = kBias;
  } else if (d.point() > 310) {
    return std::uint64_t(0x7FF) << kMantBits;
  } else {
    // Scale into [0.5, 1).
    while (d.point() > 0) {
      int n = d.point() >= kPowTabSize ? 27 : kPowTab[d.point()];
      d.shift(-n);
      exp += n;
    }
    while (d.point() < 0 || (d.point() == 0 && d.digitCount() > 0 && d.digit(0) < 5)) {
      int n = -d.point() >= kPowTabSize ? 27 : kPowTab[-d.point()];
      d.shift(n);
      exp -= n;
    }
    --exp;  // [0.5, 1) → [1, 2)
    if (exp < kBias + 1) {
      int n = kBias + 1 - exp;
      d.shift(-n);
      exp += n;
    }
    if (exp - kBias >= (1 << kExpBits) - 1) return std::uint64_t(0x7FF) << kMantBits;
    d.shift(1 + kMantBits);
    mant = d.roundedInteger();
    if (mant == (std::uint64_t(2) << kMantBits)) {
      mant >>= 1;
      ++exp;
      if (exp - kBias >= (1 << kExpBits) - 1) return std::uint64_t(0x7FF) << kMantBits;
    }
    if ((mant & (std::uint64_t(1) << kMantBits)) == 0) exp = kBias;  // subnormal
  }
  std::uint64_t bits = mant & ((std::uint64_t(1) << kMantBits) - 1);
  bits |= std::uint64_t((exp - kBias) & ((1 << kExpBits) - 1)) << kMantBits;
  return bits;
}

constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

template <class Char>
std::optional<double> parseDecimalImpl(std::basic_string_view<Char> s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == Char('-') || s[i] == Char('+'))) {
    negative = s[i] == Char('-');
    ++i;
  }
  auto isDigit = [](Char c) { return c >= Char('0') && c <= Char('9'); };

  // Most numbers in a sheet are a few digits with perhaps a point: their digits make an
  // exact integer, and one division by an exact power of ten rounds correctly.
  {
    std::uint64_t m = 0;
    int digits = 0, fraction = -1;
    std::size_t k = i;
    for (; k < s.size(); ++k) {
      const Char c = s[k];
      if (isDigit(c)) {
        m = m * 10 + static_cast<std::uint64_t>(c - Char('0'));
        ++digits;
        if (fraction >= 0) ++fraction;
      } else if (c == Char('.') && fraction < 0) {
        fraction = 0;
      } else {
        break;
      }
      if (digits > 15) break;
    }
    if (k == s.size() && digits > 0) {
      const double value =
          fraction > 0 ? static_cast<double>(m) / kExactPow10[fraction] : static_cast<double>(m);
      return negative ? -value : value;
    }
  }

  DecimalBuffer d;
  long long dp = 0;  // digits of the integer part from the first significant one
  bool anyDigit = false, sawDot = false;
  for (; i < s.size(); ++i) {
    Char c = s[i];
    if (c == Char('.')) {
      if (sawDot) return std::nullopt;
      sawDot = true;
      continue;
    }
    if (!isDigit(c)) break;
    anyDigit = true;
    int v = static_cast<int>(c - Char('0'));
    if (d.digitCount() == 0 && v == 0) {
      if (sawDot) --dp;  // a zero between the point and the first significant digit
      continue;
    }
    if (!sawDot) ++dp;
    d.addDigit(v);
  }
  if (!anyDigit) return std::nullopt;

  if (i < s.size() && (s[i] == Char('e') || s[i] == Char('E'))) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == Char('-') || s[i] == Char('+'))) {
      expNegative = s[i] == Char('-');
      ++i;
    }
    if (i >= s.size() || !isDigit(s[i])) return std::nullopt;
    long long e = 0;
    for (; i < s.size() && isDigit(s[i]); ++i)  // capped far beyond any text's length
      if (e < 1000000000000000LL) e = e * 10 + static_cast<long long>(s[i] - Char('0'));
    dp += expNegative ? -e : e;
  }
  if (i != s.size()) return std::nullopt;

  // Beyond ±1000 every value is ∞ or 0 anyway.
  d.setPoint(static_cast<int>(dp < -1000 ? -1000 : dp > 1000 ? 1000 : dp));
  d.trim();
  double value;
  if (d.digitCount() == 0) {
    value = 0;
  } else {
    // Exact fast path: a mantissa below 2^53 and a power of ten a double holds exactly
    // give one correctly rounded multiplication or division.
    bool fast = false;
    value = 0;
    if (d.digitCount() <= 19 && !d.truncated()) {
      std::uint64_t m = 0;
      for (int k = 0; k < d.digitCount(); ++k) m = m * 10 + d.digit(k);
      int e10 = d.point() - d.digitCount();
      if (m <= (std::uint64_t(1) << 53)) {
        if (e10 >= 0 && e10 <= 22) {
          value = static_cast<double>(m) * kExactPow10[e10];
          fast = true;
        } else if (e10 < 0 && e10 >= -22) {
          value = static_cast<double>(m) / kExactPow10[-e10];
          fast = true;
        } else if (e10 > 22 && e10 <= 22 + 15) {
          // Move the surplus power into the mantissa while it stays exact.
          std::uint64_t mm = m;
          bool exact = true;
          for (int k = 22; k < e10; ++k) {
            if (mm > (std::uint64_t(1) << 53) / 10) {
              exact = false;
              break;
            }
            mm *= 10;
          }
          if (exact) {
            value = static_cast<double>(mm) * 1e22;
            fast = true;
          }
        }
      }
    }
    if (!fast) value = fromBits(decimalToBits(d));
  }
  return negative ? -value : value;
}

}  // namespace

// ---------------------------------------------------------------- public

DecimalDigits shortestDigits(double v) {
  std::uint64_t bits = bitsOf(v);
  DecimalDigits out;
  out.negative = (bits >> 63) != 0;
  std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
  std::uint32_t exponent = static_cast<std::uint32_t>((bits >> 52) & 0x7FF);
  if (mantissa == 0 && exponent == 0) {
    out.digits = "0";
    out.point = 1;
    return out;
  }
  // A whole number below 2^53 is its own shortest digits: every whole number up to there
  // is a double and the doubles beside it lie at most 1 away, so digits that stop earlier
  // (off by at least 1) read back as another double. Most numbers of a sheet are such.
  const double whole = std::fabs(v);
  if (whole < 9007199254740992.0 && whole == std::floor(whole)) {
    auto n = static_cast<std::uint64_t>(whole);
    int zeros = 0;
    for (; n % 10 == 0; n /= 10) ++zeros;
    out.digits = u64ToText(n);
    out.point = static_cast<int>(out.digits.size()) + zeros;
    return out;
  }
  Shortest s = ryuShortest(mantissa, exponent);
  while (s.mantissa % 10 == 0) {
    s.mantissa /= 10;
    ++s.exponent;
  }
  out.digits = u64ToText(s.mantissa);
  out.point = static_cast<int>(out.digits.size()) + s.exponent;
  return out;
}

DecimalDigits exactDigits(double v) {
  std::uint64_t bits = bitsOf(v);
  DecimalDigits out;
  out.negative = (bits >> 63) != 0;
  std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
  int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  if (exponent == 0) {
    exponent = 1;
  } else {
    mantissa |= std::uint64_t(1) << 52;
  }
  if (mantissa == 0) {
    out.digits = "0";
    out.point = 1;
    return out;
  }
  int e2 = exponent - 1023 - 52;  // |v| = mantissa × 2^e2
  while ((mantissa & 1) == 0) {
    mantissa >>= 1;
    ++e2;
  }
  BigUint n(mantissa);
  int e10 = 0;
  if (e2 >= 0) {
    n.shiftLeft(e2);
  } else {
    // m × 2^−k = m × 5^k × 10^−k
    n.mulPow5(-e2);
    e10 = e2;
  }
  std::string digits = n.toDecimal();
  std::size_t end = digits.size();
  while (end > 1 && digits[end - 1] == '0') {
    --end;
    ++e10;
  }
  digits.resize(end);
  out.point = static_cast<int>(digits.size()) + e10;
  out.digits = std::move(digits);
  return out;
}

DecimalDigits roundToFraction(double v, int fractionDigits) {
  fractionDigits = clampCount(fractionDigits, 0, 100);
  // Most numbers shown have no more fraction digits than are kept. While |v| × 10^f stays
  // below 2^50, v lies within 2^-52·|v| < ¼·10^-f of its shortest digits, so a value whose
  // shortest digits fit in f fraction digits rounds to exactly those: no need to work out
  // all its binary digits.
  static constexpr double kPow10[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                      1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
  if (v != 0 && std::isfinite(v) && fractionDigits <= 17 &&
      std::fabs(v) * kPow10[fractionDigits] < 0x1p50) {
    // Cheaper still when v is the double nearest to a whole number r over 10^f (money,
    // mostly): then r is its rounding, for the same reason.
    const double scale = kPow10[fractionDigits];
    const double r = std::nearbyint(std::fabs(v) * scale);
    if (r > 0 && r / scale == std::fabs(v)) {
      DecimalDigits out;
      out.negative = std::signbit(v);
      auto whole = static_cast<std::uint64_t>(r);
      char buffer[24];
      char* end = buffer + sizeof buffer;
      char* at = end;
      while (whole > 0) {
        *--at = static_cast<char>('0' + whole % 10);
        whole /= 10;
      }
      out.digits.assign(at, end);
      out.point = static_cast<int>(out.digits.size()) - fractionDigits;
      return out;
    }
    DecimalDigits shortest = shortestDigits(v);
    const int fraction = static_cast<int>(shortest.digits.size()) - shortest.point;
    if (fraction <= fractionDigits) {
      shortest.digits.append(static_cast<std::size_t>(fractionDigits - std::max(fraction, 0)), '0');
      if (fraction < 0) shortest.digits.append(static_cast<std::size_t>(-fraction), '0');
      shortest.point = static_cast<int>(shortest.digits.size()) - fractionDigits;
      return shortest;
    }
  }
  DecimalDigits exact = exactDigits(v);
  DecimalDigits out;
  out.negative = exact.negative;
  if (exact.digits == "0") {
    out.digits = "0";
  } else {
    bool carried = false;
    std::string kept = roundDigitString(exact.digits, exact.point + fractionDigits, &carried);
    out.digits = kept.empty() ? "0" : stripLeadingZeros(kept);
  }
  out.point = static_cast<int>(out.digits.size()) - fractionDigits;
  return out;
}

DecimalDigits roundToSignificant(double v, int significant) {
  significant = clampCount(significant, 1, 100);
  DecimalDigits exact = exactDigits(v);
  DecimalDigits out;
  out.negative = exact.negative;
  if (exact.digits == "0") {
    out.digits.assign(static_cast<std::size_t>(significant), '0');
    out.point = 1;
    return out;
  }
  bool carried = false;
  out.digits = roundDigitString(exact.digits, significant, &carried);
  out.point = exact.point;
  if (carried) {
    out.digits.pop_back();
    ++out.point;
  }
  return out;
}

namespace {

std::string exponentSuffix(int e) {
  std::string out = "e";
  out += e < 0 ? '-' : '+';
  out += u64ToText(static_cast<std::uint64_t>(e < 0 ? -e : e));
  return out;
}

// The exponent form of a digit string: "d.ddde+X".
std::string exponentForm(const std::string& digits, int exponent) {
  std::string out(1, digits[0]);
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1, std::string::npos);
  }
  return out + exponentSuffix(exponent);
}

}  // namespace

std::string numberToText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  if (v == 0) return "0";
  DecimalDigits d = shortestDigits(v);
  std::string out = d.negative ? "-" : "";
  const int k = static_cast<int>(d.digits.size());
  const int n = d.point;
  if (k <= n && n <= 21) {
    out += d.digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(d.digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(d.digits, static_cast<std::size_t>(n), std::string::npos);
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += d.digits;
  } else {
    out += exponentForm(d.digits, n - 1);
  }
  return out;
}

std::string toFixedText(double v, int fractionDigits) {
  if (!std::isfinite(v) || std::fabs(v) >= 1e21) return numberToText(v);
  fractionDigits = clampCount(fractionDigits, 0, 100);
  DecimalDigits r = roundToFraction(v, fractionDigits);
  std::string out = (v < 0) ? "-" : "";  // −0 is not below zero
  std::string digits = r.digits;
  if (fractionDigits == 0) return out + digits;
  std::size_t f = static_cast<std::size_t>(fractionDigits);
  if (digits.size() <= f) digits.insert(0, f + 1 - digits.size(), '0');
  out.append(digits, 0, digits.size() - f);
  out += '.';
  out.append(digits, digits.size() - f, std::string::npos);
  return out;
}

std::string toPrecisionText(double v, int precision) {
  if (!std::isfinite(v)) return numberToText(v);
  std::string out = (v < 0) ? "-" : "";
  precision = clampCount(precision, 1, 100);
  DecimalDigits r = roundToSignificant(v, precision);
  int e = v == 0 ? 0 : r.point - 1;
  const std::string& m = r.digits;
  if (e < -6 || e >= precision) return out + exponentForm(m, e);
  if (e == precision - 1) return out + m;
  if (e >= 0) {
    out.append(m, 0, static_cast<std::size_t>(e + 1));
    out += '.';
    out.append(m, static_cast<std::size_t>(e + 1), std::string::npos);
    return out;
  }
  out += "0.";
  out.append(static_cast<std::size_t>(-(e + 1)), '0');
  return out + m;
}

std::string toExponentialText(double v, int fractionDigits) {
  if (!std::isfinite(v)) return numberToText(v);
  std::string out = (v < 0) ? "-" : "";
  DecimalDigits r = roundToSignificant(v, clampCount(fractionDigits, 0, 100) + 1);
  int e = v == 0 ? 0 : r.point - 1;
  return out + exponentForm(r.digits, e);
}

std::optional<double> parseDecimal(std::string_view text) { return parseDecimalImpl(text); }
std::optional<double> parseDecimal(std::u16string_view text) { return parseDecimalImpl(text); }

}  // namespace vorlin
