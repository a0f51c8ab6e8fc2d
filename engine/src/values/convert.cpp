/*
 * Turns a value into the form a `ConversionTarget` asks for. `convertValue` picks one of four
 * helpers by the target's kind, and each builds a new value or returns an error, leaving its
 * operand as it was. The static makers fill in only the fields their kind uses, so the rest keep
 * their defaults. Units and formats change flags and display fields on a copy, while a currency
 * change computes a new amount from the context's rates.
 */
#include "values/convert.hpp"

#include <algorithm>
#include <utility>

#include "evaluation/messages.hpp"
#include "time/datetime.hpp"
#include "values/unitops.hpp"
#include "vorlin/currency.hpp"

namespace vorlin {
namespace {

Expected<Value> toZone(const Value& value, const Zone& zone) {
  const auto* time = std::get_if<TimeValue>(&value);
  if (!time) return Unexpected{calcError(Msg::NotInTimeZone, {describeValue(value)})};
  const ZonedInstant moved = timeInZone(ZonedInstant{time->ms, time->zone, time->ref}, zone);
  return Value{TimeValue{moved.ms, moved.zone, moved.ref}};
}

// Money goes through the rates; a plain number just takes on the currency with its amount
// unchanged, so it needs no rates. Anything else fails.
Expected<Value> toCurrency(const Value& value, std::string_view written, const ValueContext& ctx) {
  const std::string code = resolveCurrency(written, ctx.currency);
  const Quantity* q = asQuantity(value);
  if (q && isMoney(*q)) {
    auto amount = convertMoney(q->v, *q->cur, code, ctx.rates);
    if (!amount) return Unexpected{amount.error()};
    return Value{moneyOf(*amount, code)};
  }
  if (q && isPlainNumber(*q)) return Value{moneyOf(q->v, code)};
  // The zero amount only gives the error message a target to describe.
  return Unexpected{incompatibleError(value, Value{moneyOf(0, code)}, "convert")};
}

std::optional<Notation> notationOf(TargetFormat f) {
  switch (f) {
    case TargetFormat::Hex: return Notation::Hex;
    case TargetFormat::Bin: return Notation::Bin;
    case TargetFormat::Oct: return Notation::Oct;
    case TargetFormat::Sci: return Notation::Sci;
    case TargetFormat::Pct: return std::nullopt;
  }
  return std::nullopt;
}

Expected<Value> toFormat(const Value& value, TargetFormat format) {
  // This must precede the `std::get` below, which throws when the variant holds another type.
  if (isDateOrTime(value))
    return Unexpected{calcError(Msg::CantWriteThatWay, {describeValue(value)})};
  const Quantity& q = std::get<Quantity>(value);
  const std::optional<Notation> notation = notationOf(format);
  // No notation means a percentage. An existing one comes back untouched, keeping its `fmt`; a
  // plain number gets the flag, with `v` not rescaled.
  if (!notation) {
    if (q.pct) return value;
    if (!isPlainNumber(q))
      return Unexpected{calcError(Msg::CantWriteAsPercentage, {describeValue(value)})};
    Quantity r = q;
    r.pct = true;
    r.fmt.reset();
    return Value{std::move(r)};
  }
  // Scientific notation also accepts units, money and percentages; hex, binary and octal take
  // plain numbers only.
  if (*notation != Notation::Sci && !isPlainNumber(q))
    return Unexpected{
        calcError(Msg::CantWriteInNotation, {describeValue(value), notationName(*notation)})};
  Quantity r = q;
  r.fmt = notation;
  return Value{std::move(r)};
}

Expected<Value> toUnit(const Value& value, std::span<const UnitAtom> atoms, ValueContext& ctx) {
  // The unit is built before the value is looked at, so a bad unit is reported ahead of a
  // mismatch.
  auto unit = compoundUnit(atoms, ctx);
  if (!unit) return Unexpected{unit.error()};
  const UnitDef& def = *unit->def;
  const Quantity* q = asQuantity(value);
  if (!q) return Unexpected{calcError(Msg::CantConvertToUnit, {describeValue(value), def.sym})};
  // A plain number is read as already counting the unit: 5 to km gives 5 km.
  if (isPlainNumber(*q)) return Value{inUnit(q->v, *unit)};
  if (isMoney(*q) || q->pct || q->dim != def.dim)
    return Unexpected{calcError(Msg::CantConvertToUnit, {describeValue(value), def.sym})};
  // For a `temp` value an equal dimension is not enough: the unit must have `off` set too.
  if (q->temp && !def.off) return Unexpected{calcError(Msg::CantConvertTemperatureTo, {def.sym})};
  // `v` stays in base units: 1500 m to km keeps 1500 and changes only the hint.
  Quantity r = *q;
  r.hint = *unit;
  r.forced = true;
  r.clock = false;
  r.fmt.reset();
  return Value{std::move(r)};
}

}  // namespace

std::string_view targetFormatName(TargetFormat f) {
  switch (f) {
    case TargetFormat::Pct: return "pct";
    case TargetFormat::Hex: return "hex";
    case TargetFormat::Bin: return "bin";
    case TargetFormat::Oct: return "oct";
    case TargetFormat::Sci: return "sci";
  }
  return "";
}

// Compares against `targetFormatName`, so the two directions cannot disagree; the match is
// case-sensitive.
std::optional<TargetFormat> targetFormatNamed(std::string_view name) {
  for (TargetFormat f : {TargetFormat::Pct, TargetFormat::Hex, TargetFormat::Bin, TargetFormat::Oct,
                         TargetFormat::Sci})
    if (targetFormatName(f) == name) return f;
  return std::nullopt;
}

ConversionTarget ConversionTarget::toFormat(TargetFormat f) {
  ConversionTarget t;
  t.t = TargetKind::Fmt;
  t.f = f;
  return t;
}

ConversionTarget ConversionTarget::toCurrency(std::string_view code) {
  ConversionTarget t;
  t.t = TargetKind::Cur;
  t.code = code;
  return t;
}

ConversionTarget ConversionTarget::toUnit(std::span<const UnitAtom> atoms) {
  ConversionTarget t;
  t.t = TargetKind::Unit;
  t.atoms = atoms;
  return t;
}

ConversionTarget ConversionTarget::toZone(const Zone& zone) {
  ConversionTarget t;
  t.t = TargetKind::Zone;
  t.zone = &zone;
  return t;
}

// Compares every field whatever the kind, which works because unused ones hold defaults. Zones
// match by address or by content, and two null zones are equal.
bool operator==(const ConversionTarget& a, const ConversionTarget& b) {
  return a.t == b.t && a.f == b.f && a.code == b.code &&
         std::equal(a.atoms.begin(), a.atoms.end(), b.atoms.begin(), b.atoms.end()) &&
         (a.zone == b.zone || (a.zone && b.zone && *a.zone == *b.zone));
}

Expected<Value> convertValue(const Value& value, const ConversionTarget& target,
                             ValueContext& ctx) {
  switch (target.t) {
    case TargetKind::Zone:
      if (!target.zone) break;
      return toZone(value, *target.zone);
    case TargetKind::Cur: return toCurrency(value, target.code, ctx);
    case TargetKind::Fmt:
      // An out-of-range format has an empty name. Without this check `notationOf` would give none
      // and the value would be treated as a percentage.
      if (targetFormatName(target.f).empty()) break;
      return toFormat(value, target.f);
    case TargetKind::Unit: return toUnit(value, target.atoms, ctx);
  }
  return Unexpected{calcError(Msg::CantWorkOut)};
}

}  // namespace vorlin
