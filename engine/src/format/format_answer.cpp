// The answer of a value, and the choice of the unit a quantity is shown in.
#include "format/format.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "time/calendar.hpp"
#include "time/datetime.hpp"
#include "values/arithmetic.hpp"
#include "values/dimension.hpp"
#include "vorlin/currency.hpp"

namespace vorlin {

namespace {

constexpr std::string_view kMinus = "\u2212";

bool isPaceUnit(const UnitDef& def) { return def.id.starts_with("pace:"); }

UnitRef symbolOf(UnitDefPtr def) { return UnitRef{std::move(def), false}; }

// The pace unit of kilometres or miles.
UnitRef standardPace(UnitSystem system) {
  const auto length = unitById(system == UnitSystem::Metric ? "km" : "mi");
  return paceUnit(length.value());
}

// ---------------------------------------------------------------- whole numbers in base 2ⁿ

// The digits of a whole number ≥ 0 in base 2^bitsPerDigit ("FF" for 255 and 4), upper
// case. Exact for every double: a whole double is its 53-bit mantissa shifted left.
std::string powerOfTwoDigits(double n, int bitsPerDigit) {
  if (n < 1) return "0";
  int exponent = 0;
  const double fraction = std::frexp(n, &exponent);  // n = fraction × 2^exponent
  std::uint64_t mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  int shift = exponent - 53;  // n = mantissa × 2^shift
  while (shift < 0) {         // a whole number below 2^53: drop the zero bits below the point
    mantissa >>= 1;
    ++shift;
  }
  // Bits from the least significant up.
  std::vector<bool> bits(static_cast<std::size_t>(shift), false);
  for (; mantissa != 0; mantissa >>= 1) bits.push_back((mantissa & 1) != 0);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bits.size(); i += static_cast<std::size_t>(bitsPerDigit)) {
    int digit = 0;
    for (int b = bitsPerDigit - 1; b >= 0; --b) {
      const std::size_t at = i + static_cast<std::size_t>(b);
      digit = digit * 2 + (at < bits.size() && bits[at] ? 1 : 0);
    }
    out += kDigits[digit];
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// "0xFF", "−0b1010", "0o10": the value rounded to a whole number, halves upward. Not a
// number and the infinities have no digits to write and read "NaN", "∞", "−∞".
std::string notationText(double v, Notation notation) {
  if (!std::isfinite(v)) return formatNumber(v, 0, 0, NumberFormat::CommaDot);
  double n = std::floor(v);
  if (v - n >= 0.5) n += 1;
  std::string out;
  if (n < 0) out.append(kMinus);
  switch (notation) {
    case Notation::Hex: return out + "0x" + powerOfTwoDigits(std::fabs(n), 4);
    case Notation::Bin: return out + "0b" + powerOfTwoDigits(std::fabs(n), 1);
    case Notation::Oct: return out + "0o" + powerOfTwoDigits(std::fabs(n), 3);
    case Notation::Sci: break;
  }
  return out;
}

Answer plainAnswer(std::string text, AnswerType type) {
  Answer a;
  a.value = text;
  a.text = std::move(text);
  a.type = type;
  return a;
}

Answer unitAnswer(std::string number, std::string_view separator, std::string unit,
                  AnswerType type) {
  Answer a;
  a.text = number;
  a.text.append(separator);
  a.text += unit;
  a.value = std::move(number);
  a.unit = std::move(unit);
  a.type = type;
  return a;
}

Answer temperatureAnswer(const Quantity& q, const ValueContext& ctx, const AnswerOptions& options) {
  UnitDefPtr unit;
  if (std::optional<UnitRef> shown = displayUnit(q, ctx)) {
    unit = shown->def;
  } else if (q.hint) {
    unit = q.hint->def;
  } else {
    const bool imperial = ctx.units.systemFor(UnitKind::Temperature) == UnitSystem::Imperial;
    unit = unitById(imperial ? "degF" : "degC").value();
  }
  return unitAnswer(formatNumber(toReading(q.v, *unit), 0, 2, options.numberFormat), " ", unit->sym,
                    AnswerType::Quantity);
}

Answer dimensionedAnswer(const Quantity& q, const ValueContext& ctx, const AnswerOptions& options) {
  const AnswerType type = q.dim == dimensions::T ? AnswerType::Duration : AnswerType::Quantity;
  const std::optional<UnitRef> unit = displayUnit(q, ctx);
  if (!unit)
    return unitAnswer(formatNumber(q.v, 0, 2, options.numberFormat), " ", formatDimension(q.dim),
                      type);
  // A length of time written as a clock (1:30 h) reads as one until converted.
  if (q.clock && !q.forced && q.dim == dimensions::T) return plainAnswer(formatDuration(q.v), type);
  const double n = q.v / unit->def->f;
  if (isPaceUnit(*unit->def) && !q.forced)
    return unitAnswer(formatDuration(n), " ", unit->def->sym, type);
  std::string number = q.fmt == Notation::Sci ? formatScientific(n, options.numberFormat)
                                              : formatNumber(n, 0, 2, options.numberFormat);
  std::string label = unitLabel(*unit, roundTo(n, 2));
  const std::string_view separator = label == "\u00B0" ? "" : " ";  // 90°, but 90 degrees
  return unitAnswer(std::move(number), separator, std::move(label), type);
}

}  // namespace

std::optional<UnitRef> displayUnit(const Quantity& q, const ValueContext& ctx) {
  if (q.forced && q.hint) return q.hint;

  std::optional<UnitRef> candidate;
  if (q.hint && q.hint->def->dim == q.dim) {
    candidate = q.hint;
  } else {
    for (const UnitRef& u : ctx.lineUnits) {
      if (u.def->dim == q.dim) {
        candidate = u;
        break;
      }
    }
  }

  const UnitSystem preferred = systemFor(q.dim, ctx.units, ctx.lineUnits);

  if (candidate) {
    const UnitDef& def = *candidate->def;
    // Only a line that mixes metric and imperial units is shown in the preferred system;
    // otherwise the unit the value came with stands.
    if (ctx.lineSys.size() > 1 && def.sys && *def.sys != preferred) {
      if (isPaceUnit(def)) return standardPace(preferred);
      if (UnitDefPtr other = counterpartUnit(candidate->def, preferred)) return symbolOf(other);
      if (UnitDefPtr fallback = defaultUnitFor(q.dim, preferred)) return symbolOf(fallback);
    }
    return candidate;
  }

  const UnitSystem system = ctx.lineSys.size() == 1 ? ctx.lineSys.front() : preferred;
  if (q.dim == dimensions::PACE) {
    for (const UnitRef& u : ctx.lineUnits)
      if (u.def->dim == dimensions::L) return paceUnit(u.def);
    return standardPace(system);
  }
  if (UnitDefPtr def = defaultUnitFor(q.dim, system)) return symbolOf(def);
  if (UnitDefPtr def = autoScaleUnit(q.dim, q.v)) return UnitRef{def, q.dim == dimensions::T};
  return std::nullopt;
}

Value withDisplayUnit(const Value& value, const ValueContext& ctx) {
  const Quantity* q = asQuantity(value);
  if (!q || q->cur || q->pct || isDimensionless(q->dim)) return value;
  if (q->hint && q->hint->def->dim == q->dim) return value;
  std::optional<UnitRef> unit = displayUnit(*q, ctx);
  if (!unit) return value;
  Quantity shown = *q;
  shown.hint = std::move(unit);
  return Value{std::move(shown)};
}

Answer formatAnswer(const Value& value, const ValueContext& ctx, const AnswerOptions& options) {
  // Only dates and times are written against the current year.
  if (const DateValue* date = std::get_if<DateValue>(&value))
    return plainAnswer(formatDay(date->day, civilFromDays(options.today).year), AnswerType::Date);

  if (const TimeValue* time = std::get_if<TimeValue>(&value)) {
    TimeText t = formatTime(ctx.zoneClock(), ZonedInstant{time->ms, time->zone, time->ref},
                            civilFromDays(options.today).year);
    Answer a;
    a.text = std::move(t.text);
    a.value = std::move(t.timeOfDay);
    a.type = AnswerType::Time;
    return a;
  }

  const Quantity& q = std::get<Quantity>(value);
  const NumberFormat format = options.numberFormat;

  if (q.fmt && *q.fmt != Notation::Sci)
    return plainAnswer(notationText(q.v, *q.fmt), AnswerType::Number);

  if (q.pct) return plainAnswer(formatNumber(q.v * 100, 0, 2, format) + "%", AnswerType::Percent);

  if (q.cur) {
    const int d = minorDigits(*q.cur);
    return unitAnswer(formatNumber(roundTo(q.v, d), d, d, format), " ", *q.cur, AnswerType::Money);
  }

  if (q.temp) return temperatureAnswer(q, ctx, options);

  if (isDimensionless(q.dim)) {
    return plainAnswer(
        q.fmt == Notation::Sci ? formatScientific(q.v, format) : formatNumber(q.v, 0, 2, format),
        AnswerType::Number);
  }

  return dimensionedAnswer(q, ctx, options);
}

}  // namespace vorlin
