// Values under random input: any operand (NaN, ±∞, 1e308, −0, huge exponents, dates and
// times at the ends of their range) through every arithmetic operation, unit operation and
// conversion must give a value or a CalcError, never a crash, a trap or undefined
// behaviour; dates and times that come out stay within the range of instants.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "time/calendar.hpp"
#include "values/arithmetic.hpp"
#include "values/convert.hpp"
#include "values/unitops.hpp"
#include "values/value.hpp"

namespace {

using namespace vorlin;

// Aborts rather than asserting, so a broken rule stops the run in builds with NDEBUG too.
void check(bool ok) {
  if (!ok) std::abort();
}

// Reads the fuzz input front to back as a stream of choices. Past the end, byte() gives 0, so
// decoders need no length checks: an operand begun there comes out as plain 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // The first byte read becomes the top one, so sign and exponent come first whatever the host's
  // byte order. Any bit pattern can result, NaN payloads and subnormals included.
  double raw() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | byte();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  double number() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double tiny = std::numeric_limits<double>::denorm_min();
    static const double specials[] = {0.0, -0.0, 1,   -1,   2,       0.5,  12,     1e308, -1e308,
                                      inf, -inf, nan, tiny, 8.64e15, 1e16, 86'400, 1e300};
    const std::uint8_t pick = byte();
    // Half of the picks land on an edge value (pick 20 gives 20 % 17 = 3, so -1), a quarter on a
    // whole number from -128 to 127, and the rest on eight raw bytes.
    if (pick < 128) return specials[pick % std::size(specials)];
    if (pick < 192) return static_cast<double>(static_cast<std::int8_t>(byte()));
    return raw();
  }
  bool more() const { return pos_ < size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

const char* const kUnits[] = {"km",   "m",     "kg",   "s",    "h",    "min", "day",
                              "week", "month", "year", "degC", "degF", "K",   "px",
                              "em",   "mi",    "l",    "foo",  "@cup"};
// Order matters: operand() draws money from the first four only, while target() draws from the
// whole list.
const char* const kCurrencies[] = {"USD", "EUR", "GBP", "JPY", "XYZ", "$"};
const char* const kZones[] = {"UTC", "America/New_York", "Asia/Tokyo", "Australia/Lord_Howe"};

std::vector<UnitAtom> atoms(Input& in) {
  std::vector<UnitAtom> out;
  const int n = 1 + in.byte() % 3;
  for (int i = 0; i < n; ++i) {
    // One byte serves three uses: the whole of it modulo the list length picks the unit, bit 0x40
    // sets the atom's flag, and bit 0x80 swaps the small power for an arbitrary number.
    const std::uint8_t b = in.byte();
    // The remainder keeps its sign, so powers run from -4 to 4: byte 0xF9 is -7 and gives -2. Zero
    // is possible.
    double pow = static_cast<double>(static_cast<std::int8_t>(in.byte()) % 5);
    if (b & 0x80) pow = in.number();
    out.push_back(UnitAtom{kUnits[b % std::size(kUnits)], (b & 0x40) != 0, pow});
  }
  return out;
}

Value operand(Input& in, ValueContext& ctx) {
  const std::uint8_t kind = in.byte() % 8;
  const double x = in.number();
  switch (kind) {
    case 0: return plainNumber(x);
    case 1: return moneyOf(x, kCurrencies[in.byte() % 4]);
    case 2: {
      Quantity q = plainNumber(x);
      q.pct = true;
      return q;
    }
    case 3: {
      auto v = applyUnit(plainNumber(x), atoms(in), ctx);
      // A refused unit falls back to the bare number, so the caller still has an operand to work
      // with.
      return v.ok() ? *v : plainNumber(x);
    }
    case 4: {
      const double parts[] = {x, in.number(), in.number()};
      auto v = clockDuration(std::span(parts, 2 + in.byte() % 2), atoms(in), ctx);
      return v.ok() ? *v : plainNumber(x);
    }
    case 5: {
      // Dates as the date layer makes them: within the range of days.
      const std::int64_t span = kMaxDay - kMinDay + 1;
      std::int64_t day = 0;
      for (int i = 0; i < 4; ++i) day = (day << 8) | in.byte();
      // The four bytes make a non-negative number, so the remainder is 0 to span - 1 and the day
      // stays between kMinDay and kMaxDay, both included.
      return DateValue{kMinDay + day % span};
    }
    case 6: {
      double ms = std::fmod(x, 8.64e15);
      // fmod of an infinity or NaN is NaN, which would not be a valid instant to start from.
      if (!std::isfinite(ms)) ms = 0;
      const std::uint8_t z = in.byte();
      Zone zone =
          (z & 0x80) ? Zone{"UTC+5:30", 330} : Zone{kZones[z % std::size(kZones)], std::nullopt};
      return TimeValue{ms, zone, static_cast<std::int64_t>(in.byte()) * 1000};
    }
    default: {
      Quantity q = plainNumber(x);
      q.fmt = Notation::Hex;
      q.months = std::trunc(in.number());
      if (!std::isfinite(*q.months)) q.months.reset();
      return q;
    }
  }
}

void checkResult(const Expected<Value>& r) {
  if (!r.ok()) {
    check(!r.error().message.empty());
    return;
  }
  if (const auto* d = std::get_if<DateValue>(&*r)) check(dayInRange(d->day));
  // A NaN fails this comparison too, so it cannot pass as an instant.
  if (const auto* t = std::get_if<TimeValue>(&*r)) check(std::fabs(t->ms) <= 8.64e15);
  (void)describeValue(*r);
}

// A target viewing what it names, which `kept` holds meanwhile.
struct KeptTarget {
  std::vector<UnitAtom> atoms;
  Zone zone;
  ConversionTarget to;
};

// Fills `kept` in place because `to` views its atoms or zone; `kept` must stay put until the
// conversion is done.
void target(Input& in, KeptTarget& kept) {
  switch (in.byte() % 4) {
    case 0:
      kept.to = ConversionTarget::toFormat(static_cast<ConversionTarget::Format>(in.byte() % 5));
      break;
    case 1:
      kept.to = ConversionTarget::toCurrency(kCurrencies[in.byte() % std::size(kCurrencies)]);
      break;
    case 2:
      kept.atoms = atoms(in);
      kept.to = ConversionTarget::toUnit(kept.atoms);
      break;
    default:
      kept.zone = Zone{kZones[in.byte() % std::size(kZones)], {}};
      kept.to = ConversionTarget::toZone(kept.zone);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The extreme rates push conversions out of a double's range: 1e308 / 1e-308 overflows to
  // infinity.
  static const Rates rates{"USD", {{"EUR", 0.5}, {"GBP", 1e-308}, {"JPY", 1e308}}, {}};
  static ZoneClock clock;
  Input in(data, size);
  ValueContext ctx;
  ctx.clock = &clock;
  if (in.byte() & 1) ctx.rates = &rates;
  const Value ppi = plainNumber(in.number());
  // One fuzzed number, possibly zero, infinite or NaN, answers for both names. The context holds a
  // pointer to it, so `ppi` must outlive the loop.
  ctx.variable = [&ppi](std::string_view name) -> const Value* {
    return name == "ppi" || name == "em" ? &ppi : nullptr;
  };
  // Each round reads at least one byte while any remain, so the loop ends.
  while (in.more()) {
    const Value a = operand(in, ctx);
    const Value b = operand(in, ctx);
    switch (in.byte() % 10) {
      case 0: checkResult(addValues(a, b, +1, ctx)); break;
      case 1: checkResult(addValues(a, b, -1, ctx)); break;
      case 2: checkResult(multiplyValues(a, b)); break;
      case 3: checkResult(divideValues(a, b, ctx)); break;
      case 4: checkResult(powerValues(a, b)); break;
      case 5: checkResult(remainderValues(a, b, ctx)); break;
      case 6: checkResult(negateValue(a)); break;
      case 7: checkResult(scaleValue(a, in.number())); break;
      case 8: checkResult(applyUnit(a, atoms(in), ctx)); break;
      default: {
        KeptTarget kept;
        target(in, kept);
        checkResult(convertValue(a, kept.to, ctx));
        break;
      }
    }
    // Each round stands for a line of its own, so units noted in one must not sway the next.
    ctx.lineUnits.clear();
    ctx.lineSys.clear();
  }
  return 0;
}
