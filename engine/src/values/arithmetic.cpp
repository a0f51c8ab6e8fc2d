#include "values/arithmetic.hpp"

#include <cmath>
#include <memory>
#include <string>

#include "evaluation/messages.hpp"
#include "format/format.hpp"
#include "time/datetime.hpp"
#include "vorlin/currency.hpp"

namespace vorlin {
namespace {

constexpr double kSecondsPerDay = 86'400;

bool isWhole(double x) { return std::isfinite(x) && std::trunc(x) == x; }

std::string_view addVerb(int sign) { return sign < 0 ? "subtract" : "add"; }

// The factor of a quantity's display unit; 1 without one.
double hintFactor(const Quantity& q) { return q.hint && q.hint->def ? q.hint->def->f : 1; }

bool hasDimension(const Quantity& q) { return !isDimensionless(q.dim); }

bool isLengthOfTime(const Value& value) {
  const Quantity* q = asQuantity(value);
  return q && q->dim == dimensions::T;
}

Expected<Value> fromDay(Expected<std::int64_t> day) {
  if (!day) return Unexpected{day.error()};
  return Value{DateValue{*day}};
}

Expected<Value> fromInstant(Expected<ZonedInstant> t) {
  if (!t) return Unexpected{t.error()};
  return Value{TimeValue{t->ms, t->zone, t->ref}};
}

ZonedInstant zoned(const TimeValue& t) { return ZonedInstant{t.ms, t.zone, t.ref}; }

// A date moved by a length of time: calendar months when it counts them, whole days when
// the length is (to nine decimals) a whole number of days, else the time that long after
// the date's midnight in the sheet's zone.
Expected<Value> datePlusLength(const DateValue& date, const Quantity& length, int sign,
                               const ValueContext& ctx) {
  if (length.months) return fromDay(dateAddMonths(date.day, sign * *length.months));
  const double days = sign * length.v / kSecondsPerDay;
  const double rounded = roundTo(days, 9);
  if (isWhole(rounded)) return fromDay(dateAddDays(date.day, rounded));
  return fromInstant(dateAddSeconds(ctx.zoneClock(), date.day, sign * length.v, ctx.zone));
}

// A time moved by a length: the same wall-clock time months later, else elapsed time.
Expected<Value> timePlusLength(const TimeValue& time, const Quantity& length, int sign,
                               const ValueContext& ctx) {
  if (length.months)
    return fromInstant(timeAddMonths(ctx.zoneClock(), zoned(time), sign * *length.months));
  return fromInstant(timeAddSeconds(zoned(time), sign * length.v));
}

// The wall-clock reading in seconds: a date at its midnight, a time in its own zone.
double wallClockOf(const Value& value, const ValueContext& ctx) {
  if (const auto* d = std::get_if<DateValue>(&value))
    return static_cast<double>(d->day) * kSecondsPerDay;
  return wallClockSeconds(ctx.zoneClock(), zoned(std::get<TimeValue>(value)));
}

UnitRef dayWord() {
  static const UnitDefPtr day = *unitById("day");
  return UnitRef{day, true};
}

// A calendar-month count that matches `v` again after an operation changed the number:
// the count when `v` is (to nine decimals) a whole number of calendar months, else none.
std::optional<double> monthsMatching(double v) {
  static const double monthSeconds = (*unitById("month"))->f;
  const double count = roundTo(v / monthSeconds, 9);
  if (!isWhole(count)) return std::nullopt;
  return count;
}

}  // namespace

double jsPow(double base, double exponent) {
  if (std::isnan(exponent)) return std::nan("");
  if (std::isinf(exponent) && std::fabs(base) == 1) return std::nan("");
  return std::pow(base, exponent);
}

std::optional<double> wholeMonths(std::optional<double> m, double k) {
  if (!m) return std::nullopt;
  const double product = *m * k;
  if (!isWhole(product)) return std::nullopt;
  return product;
}

double numberInHint(const Quantity& q) {
  if (q.hint && q.hint->def && q.hint->def->dim == q.dim) return q.v / q.hint->def->f;
  return q.v;
}

UnitRef paceUnit(const UnitDefPtr& lengthUnit) {
  auto def = std::make_shared<UnitDef>();
  def->id = "pace:" + lengthUnit->id;
  def->dim = dimensions::PACE;
  def->f = 1 / lengthUnit->f;
  def->sys = lengthUnit->sys;
  def->sym = "/" + lengthUnit->sym;
  return UnitRef{std::move(def), false};
}

Quantity addNumberToQuantity(const Quantity& a, const Quantity& b, int sign) {
  Quantity r = b;
  r.v = a.v * hintFactor(b) + sign * b.v;
  r.months.reset();
  r.fmt.reset();
  return r;
}

// ---------------------------------------------------------------- dates and times

// 1. date ± length; 2. length + date; 3. time ± length; 4. length + time;
// 5. date − date (whole days, shown in days) and any other difference of dates and times
//    (wall-clock seconds, each read in its own zone); 6. anything else is refused.
Expected<Value> addDateTime(const Value& a, const Value& b, int sign, const ValueContext& ctx) {
  const std::string_view verb = addVerb(sign);
  const Quantity* qa = asQuantity(a);
  const Quantity* qb = asQuantity(b);

  if (const auto* date = std::get_if<DateValue>(&a); date && qb) {
    if (!isLengthOfTime(b)) return Unexpected{incompatibleError(a, b, verb)};
    return datePlusLength(*date, *qb, sign, ctx);
  }
  if (const auto* date = std::get_if<DateValue>(&b); date && qa && sign > 0) {
    if (!isLengthOfTime(a)) return Unexpected{incompatibleError(a, b, verb)};
    return datePlusLength(*date, *qa, 1, ctx);
  }
  if (const auto* time = std::get_if<TimeValue>(&a); time && qb) {
    if (!isLengthOfTime(b)) return Unexpected{incompatibleError(a, b, verb)};
    return timePlusLength(*time, *qb, sign, ctx);
  }
  if (const auto* time = std::get_if<TimeValue>(&b); time && qa && sign > 0) {
    if (!isLengthOfTime(a)) return Unexpected{incompatibleError(a, b, verb)};
    return timePlusLength(*time, *qa, 1, ctx);
  }
  if (sign < 0 && isDateOrTime(a) && isDateOrTime(b)) {
    if (isDate(a) && isDate(b)) {
      const double days =
          static_cast<double>(std::get<DateValue>(a).day - std::get<DateValue>(b).day);
      Quantity q = quantityOf(days * kSecondsPerDay, dimensions::T);
      q.hint = dayWord();
      return Value{q};
    }
    return Value{quantityOf(wallClockOf(a, ctx) - wallClockOf(b, ctx), dimensions::T)};
  }
  return Unexpected{incompatibleError(a, b, verb)};
}

// ---------------------------------------------------------------- addition

// 1. dates and times: addDateTime; 2. x ± p%: x scaled by 1 ± p; 3. p% ± q%; a percentage
// with anything else is refused; 4. money (a plain number takes the other's currency; two
// currencies meet in the default currency); 5. an absolute temperature moved by a
// temperature's reading or by degrees of its own scale; 6./7. a plain number counts in the
// other side's display unit; 8. different dimensions are refused; 9. same dimension.
Expected<Value> addValues(const Value& a, const Value& b, int sign, const ValueContext& ctx) {
  if (isDateOrTime(a) || isDateOrTime(b)) return addDateTime(a, b, sign, ctx);
  const std::string_view verb = addVerb(sign);
  const Quantity& x = std::get<Quantity>(a);
  const Quantity& y = std::get<Quantity>(b);

  if (y.pct && !x.pct) return scaleValue(a, 1 + sign * y.v);
  if (x.pct) {
    if (!y.pct) return Unexpected{incompatibleError(a, b, verb)};
    Quantity r = x;
    r.v = x.v + sign * y.v;
    return Value{std::move(r)};
  }

  if (isMoney(x) || isMoney(y)) {
    if (!isMoney(x) && isPlainNumber(x)) return Value{moneyOf(x.v + sign * y.v, *y.cur)};
    if (!isMoney(y) && isPlainNumber(y)) {
      Quantity r = x;
      r.v = x.v + sign * y.v;
      r.fmt.reset();
      return Value{std::move(r)};
    }
    if (!isMoney(x) || !isMoney(y)) return Unexpected{incompatibleError(a, b, verb)};
    if (*x.cur == *y.cur) {
      Quantity r = x;
      r.v = x.v + sign * y.v;
      r.fmt.reset();
      return Value{std::move(r)};
    }
    auto ca = convertMoney(x.v, *x.cur, ctx.currency, ctx.rates);
    if (!ca) return Unexpected{ca.error()};
    auto cb = convertMoney(y.v, *y.cur, ctx.currency, ctx.rates);
    if (!cb) return Unexpected{cb.error()};
    return Value{moneyOf(*ca + sign * *cb, ctx.currency)};
  }

  if (x.temp) {
    const UnitDefPtr u = temperatureUnit(x);
    double amount;
    if (y.temp)
      amount = y.v - temperatureUnit(y)->off.value_or(0);
    else if (isPlainNumber(y))
      amount = y.v * u->f;
    else
      return Unexpected{incompatibleError(a, b, verb)};
    Quantity r = x;
    r.v = x.v + sign * amount;
    return Value{std::move(r)};
  }

  if (isPlainNumber(x) && hasDimension(y)) return Value{addNumberToQuantity(x, y, sign)};
  if (isPlainNumber(y) && hasDimension(x)) {
    Quantity r = x;
    r.v = x.v + sign * y.v * hintFactor(x);
    r.months.reset();
    r.fmt.reset();
    return Value{std::move(r)};
  }
  if (x.dim != y.dim) return Unexpected{incompatibleError(a, b, verb)};

  Quantity r = x;
  r.v = x.v + sign * y.v;
  if (!r.hint) r.hint = y.hint;
  r.clock = x.clock || y.clock;
  if (x.months && y.months)
    r.months = *x.months + sign * *y.months;
  else
    r.months.reset();
  r.fmt.reset();
  return Value{std::move(r)};
}

// ---------------------------------------------------------------- scaling

Quantity scaleQuantity(const Quantity& q, double k) {
  Quantity r = q;
  if (q.temp) {
    const UnitDefPtr u = temperatureUnit(q);
    r.v = fromReading(toReading(q.v, *u) * k, *u);
    return r;
  }
  r.v = q.v * k;
  r.months = wholeMonths(q.months, k);
  return r;
}

Value scaleValue(const Value& value, double k) {
  if (const Quantity* q = asQuantity(value)) return scaleQuantity(*q, k);
  return value;
}

// ---------------------------------------------------------------- multiplication

// 1. a percentage times a value is that share of it; 2. two percentages; 3. an absolute
// temperature times a plain number scales its reading; 4. any other temperature product,
// and money times money, are refused; 5. money times a dimensioned quantity counts the
// quantity in its display unit; 6. otherwise dimensions add.
Expected<Value> multiplyValues(const Value& a, const Value& b) {
  auto pair = bothQuantities(a, b, "multiply");
  if (!pair) return Unexpected{pair.error()};
  const Quantity& x = *pair->a;
  const Quantity& y = *pair->b;

  if (y.pct && !x.pct) return Value{scaleQuantity(x, y.v)};
  if (x.pct && !y.pct) return Value{scaleQuantity(y, x.v)};
  if (x.pct && y.pct) {
    Quantity r = x;
    r.v = x.v * y.v;
    return Value{std::move(r)};
  }
  if (x.temp && isPlainNumber(y)) return Value{scaleQuantity(x, y.v)};
  if (y.temp && isPlainNumber(x)) return Value{scaleQuantity(y, x.v)};
  if (x.temp || y.temp || (isMoney(x) && isMoney(y)))
    return Unexpected{incompatibleError(a, b, "multiply")};
  if (isMoney(x) && hasDimension(y)) {
    Quantity r = x;
    r.v = x.v * numberInHint(y);
    r.fmt.reset();
    return Value{std::move(r)};
  }
  if (isMoney(y) && hasDimension(x)) {
    Quantity r = y;
    r.v = y.v * numberInHint(x);
    r.fmt.reset();
    return Value{std::move(r)};
  }

  Quantity r = quantityOf(x.v * y.v, addDimensions(x.dim, y.dim, 1));
  r.cur = x.cur ? x.cur : y.cur;
  if (r.dim == x.dim) {
    r.hint = x.hint;
    r.forced = x.forced;
  } else if (r.dim == y.dim) {
    r.hint = y.hint;
    r.forced = y.forced;
  }
  r.clock = x.clock || y.clock;
  if (x.months && isPlainNumber(y))
    r.months = wholeMonths(x.months, y.v);
  else if (y.months && isPlainNumber(x))
    r.months = wholeMonths(y.months, x.v);
  return Value{std::move(r)};
}

// ---------------------------------------------------------------- division

// 1. x / p% is x scaled by 1 / p; 2. a zero divisor is refused; 3. p% / q% is a plain
// ratio; 4. a percentage divides only by a plain number; 5. an absolute temperature divided
// by a plain number scales its reading, other temperature quotients are refused; 6. money /
// money is a ratio, the divisor taken in the dividend's currency; 7. money cannot divide
// anything, nor be divided by a dimension; 8. otherwise dimensions subtract, and a time per
// length shown per the divisor's length unit is a pace.
Expected<Value> divideValues(const Value& a, const Value& b, const ValueContext& ctx) {
  auto pair = bothQuantities(a, b, "divide");
  if (!pair) return Unexpected{pair.error()};
  const Quantity& x = *pair->a;
  const Quantity& y = *pair->b;

  if (y.pct && !x.pct) {
    if (y.v == 0) return Unexpected{calcError(Msg::DivideByZero)};
    return Value{scaleQuantity(x, 1 / y.v)};
  }
  if (y.v == 0) return Unexpected{calcError(Msg::DivideByZero)};
  if (x.pct && y.pct) return Value{plainNumber(x.v / y.v)};
  if (x.pct) {
    if (!isPlainNumber(y)) return Unexpected{incompatibleError(a, b, "divide")};
    Quantity r = x;
    r.v = x.v / y.v;
    return Value{std::move(r)};
  }
  if (x.temp && isPlainNumber(y)) return Value{scaleQuantity(x, 1 / y.v)};
  if (x.temp || y.temp) return Unexpected{incompatibleError(a, b, "divide")};
  if (isMoney(x) && isMoney(y)) {
    auto divisor = convertMoney(y.v, *y.cur, *x.cur, ctx.rates);
    if (!divisor) return Unexpected{divisor.error()};
    return Value{plainNumber(x.v / *divisor)};
  }
  if (isMoney(y) || (isMoney(x) && hasDimension(y)))
    return Unexpected{incompatibleError(a, b, "divide")};

  Quantity r = quantityOf(x.v / y.v, addDimensions(x.dim, y.dim, -1));
  if (r.dim == x.dim) {
    r.hint = x.hint;
    r.forced = x.forced;
  } else if (r.dim == dimensions::PACE && y.hint && y.hint->def &&
             y.hint->def->dim == dimensions::L) {
    r.hint = paceUnit(y.hint->def);
  }
  r.cur = x.cur;
  r.clock = x.clock;
  if (x.months && isPlainNumber(y)) r.months = wholeMonths(x.months, 1 / y.v);
  return Value{std::move(r)};
}

// ---------------------------------------------------------------- powers

// 1. the exponent must be a plain number; 2. money and absolute temperatures take only the
// power 1; 3. the dimension's exponents must stay whole; 4. a result that is not a number
// is refused; 5. the result is a bare quantity (no display unit).
Expected<Value> powerValues(const Value& a, const Value& b) {
  auto pair = bothQuantities(a, b, "raise");
  if (!pair) return Unexpected{pair.error()};
  const Quantity& x = *pair->a;
  const Quantity& y = *pair->b;

  if (!isPlainNumber(y)) return Unexpected{calcError(Msg::PowerNotPlainNumber)};
  if (isMoney(x) || x.temp) {
    if (y.v == 1) return a;
    return Unexpected{calcError(Msg::CantRaiseToPower, {describeValue(a)})};
  }
  // A zero exponent stays zero whatever the power: a plain number raised to ∞ keeps no
  // dimension, where 0 × ∞ would give NaN.
  Dimension dim;
  for (std::size_t i = 0; i < kBaseDimensionCount; ++i)
    dim.e[i] = x.dim.e[i] == 0 ? 0 : x.dim.e[i] * y.v;
  if (!hasWholeExponents(dim))
    return Unexpected{calcError(Msg::CantRaiseToThatPower, {describeValue(a)})};
  const double result = jsPow(x.v, y.v);
  if (std::isnan(result)) return Unexpected{calcError(Msg::PowerHasNoRealAnswer)};
  Quantity r = quantityOf(result, dim);
  r.pct = y.v == 1 && x.pct;
  return Value{std::move(r)};
}

// ---------------------------------------------------------------- remainder

// 1. a zero divisor is refused; 2. money by money, the divisor in the dividend's currency;
// 3. a divisor that is not a plain number must have the dividend's dimension; 4. a plain
// divisor of a dimensioned dividend counts in the dividend's display unit (10 km mod 3
// takes 3 km); 5. a − floor(a / m) × m.
Expected<Value> remainderValues(const Value& a, const Value& b, const ValueContext& ctx) {
  auto pair = bothQuantities(a, b, "take the remainder of");
  if (!pair) return Unexpected{pair.error()};
  const Quantity& x = *pair->a;
  const Quantity& y = *pair->b;

  if (y.v == 0) return Unexpected{calcError(Msg::DivideByZero)};
  double m;
  if (isMoney(x) && isMoney(y)) {
    auto divisor = convertMoney(y.v, *y.cur, *x.cur, ctx.rates);
    if (!divisor) return Unexpected{divisor.error()};
    m = *divisor;
  } else if (!isPlainNumber(y) && x.dim != y.dim) {
    return Unexpected{incompatibleError(a, b, "take the remainder of")};
  } else {
    m = isPlainNumber(y) && hasDimension(x) ? y.v * hintFactor(x) : y.v;
  }
  Quantity r = x;
  r.v = x.v - std::floor(x.v / m) * m;
  // Only money by money keeps the dividend's notation; every other remainder drops it.
  if (!(isMoney(x) && isMoney(y))) r.fmt.reset();
  // The calendar-month count must describe the new number, or go.
  if (x.months) r.months = monthsMatching(r.v);
  return Value{std::move(r)};
}

// ---------------------------------------------------------------- negation

Expected<Value> negateValue(const Value& a) {
  if (isDateOrTime(a)) return Unexpected{calcError(Msg::CantNegate, {describeValue(a)})};
  const Quantity& x = std::get<Quantity>(a);
  Quantity r = x;
  if (x.temp) {
    const UnitDefPtr u = temperatureUnit(x);
    r.v = fromReading(-toReading(x.v, *u), *u);
    return Value{std::move(r)};
  }
  r.v = -x.v;
  if (x.months) r.months = -*x.months;
  return Value{std::move(r)};
}

}  // namespace vorlin
