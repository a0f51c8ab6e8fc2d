/*
 * Turns written units into quantities held in base units, with the written unit kept as the
 * display hint. Atoms are resolved against the registry, px and em are given their size from the
 * sheet, and compoundUnit joins the result into one definition that applyUnit and clockDuration
 * then multiply by. compoundUnit is also the step that records units in the context, whereas
 * resolveAtom records nothing, so a unit can be inspected before it is noted.
 */
#include "values/unitops.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "evaluation/messages.hpp"
#include "values/arithmetic.hpp"
#include "vorlin/numtext.hpp"

namespace vorlin {
namespace {

constexpr double kInch = 0.0254;

// lineUnits keeps repeats and their order, while lineSys holds a system once however many units
// share it.
void noteUnit(const UnitRef& ref, ValueContext& ctx) {
  ctx.lineUnits.push_back(ref);
  if (ref.def->sys &&
      std::find(ctx.lineSys.begin(), ctx.lineSys.end(), *ref.def->sys) == ctx.lineSys.end())
    ctx.lineSys.push_back(*ref.def->sys);
}

// The ref with another factor, or the ref itself when the factor is the same.
UnitRef withFactor(const UnitRef& ref, double f) {
  if (ref.def->f == f) return ref;
  // Definitions are shared with the registry, so the new factor goes into a copy; writing it in
  // place would resize the unit everywhere.
  auto def = std::make_shared<UnitDef>(*ref.def);
  def->f = f;
  return UnitRef{std::move(def), ref.word};
}

double pixelSize(const ValueContext& ctx) {
  if (const Value* ppi = ctx.lookup("ppi")) {
    const Quantity* q = asQuantity(*ppi);
    if (q && isPlainNumber(*q) && q->v > 0) return kInch / q->v;
  }
  return kInch / 96;
}

// Drops the sign, because the caller puts a negative power behind a slash: s to the power -2
// becomes "/s²".
std::string powerText(double power) {
  const double size = std::fabs(power);
  if (size == 2) return "²";
  if (size == 3) return "³";
  return "^" + numberToText(size);
}

Expected<UnitRef> resolveAtom(const UnitAtom& atom, const ValueContext& ctx) {
  auto ref = resolveUnit(atom.id, atom.word, ctx.units);
  if (!ref) return Unexpected{calcError(Msg::UnknownUnit)};
  return screenUnit(*ref, ctx);
}

bool isWhole(double x) { return std::isfinite(x) && std::trunc(x) == x; }

}  // namespace

UnitRef screenUnit(const UnitRef& ref, const ValueContext& ctx) {
  if (!ref.def) return ref;
  if (ref.def->id == "px") return withFactor(ref, pixelSize(ctx));
  if (ref.def->id != "em") return ref;
  if (const Value* em = ctx.lookup("em")) {
    const Quantity* q = asQuantity(*em);
    // The variable's value is already in metres, so it serves as the factor directly: an em of 5
    // mm gives 0.005.
    if (q && !q->cur && !q->pct && q->dim == dimensions::L && q->v > 0)
      return withFactor(ref, q->v);
  }
  return withFactor(ref, 16 * pixelSize(ctx));
}

Expected<UnitRef> compoundUnit(std::span<const UnitAtom> atoms, ValueContext& ctx) {
  if (atoms.size() == 1 && atoms[0].pow == 1) {
    // One unit as it is, as most are written: nothing to put together.
    auto ref = resolveAtom(atoms[0], ctx);
    if (ref) noteUnit(*ref, ctx);
    return ref;
  }
  // Resolving every atom before combining them means an unknown unit is reported ahead of a
  // misplaced temperature.
  std::vector<UnitRef> resolved;
  resolved.reserve(atoms.size());
  for (const UnitAtom& atom : atoms) {
    auto ref = resolveAtom(atom, ctx);
    if (!ref) return Unexpected{ref.error()};
    noteUnit(*ref, ctx);
    resolved.push_back(*ref);
  }

  Dimension dim;
  double factor = 1;
  std::vector<std::string> numerator;
  std::vector<std::string> denominator;
  std::vector<UnitSystem> systems;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const UnitDef& unit = *resolved[i].def;
    const double power = atoms[i].pow;
    // Kelvin passes, since its offset is 0.
    if (unit.off && *unit.off != 0) return Unexpected{calcError(Msg::TemperatureInCompoundUnit)};
    dim = addDimensions(dim, unit.dim, power);
    // For km/h this gives 1000 × 3600^-1, about 0.2778.
    factor *= std::pow(unit.f, power);
    std::string part = unit.sym;
    if (std::fabs(power) != 1) part += powerText(power);
    (power > 0 ? numerator : denominator).push_back(std::move(part));
    if (unit.sys && std::find(systems.begin(), systems.end(), *unit.sys) == systems.end())
      systems.push_back(*unit.sys);
  }

  std::string sym;
  for (std::size_t i = 0; i < numerator.size(); ++i) {
    if (i > 0) sym += "·";
    sym += numerator[i];
  }
  // Each part gets a slash of its own, as in "kg/m/s", and with no numerator the symbol starts
  // with one: "/s".
  for (const std::string& part : denominator) sym += "/" + part;

  auto def = std::make_shared<UnitDef>();
  def->id = "compound:" + sym;
  def->dim = dim;
  def->f = factor;
  // ft/s counts as imperial because s has no system; a mix of metric and imperial parts is left
  // without one.
  if (systems.size() == 1) def->sys = systems[0];
  def->sym = sym;
  UnitRef ref{std::move(def), false};
  // The compound joins its parts in the list, so kg·m/s² leaves four entries.
  ctx.lineUnits.push_back(ref);
  return ref;
}

Expected<Value> applyUnit(const Value& value, std::span<const UnitAtom> atoms, ValueContext& ctx) {
  const Quantity* q = asQuantity(value);
  if (!q || !isPlainNumber(*q))
    return Unexpected{calcError(Msg::CantPutUnitOn, {describeValue(value)})};
  auto unit = compoundUnit(atoms, ctx);
  if (!unit) return Unexpected{unit.error()};
  const UnitDef& def = *unit->def;
  const double n = q->v;
  if (def.off) {
    Quantity r = quantityOf(n * def.f + *def.off, dimensions::TEMP);
    r.temp = true;
    r.hint = *unit;
    return Value{std::move(r)};
  }
  Quantity r = quantityOf(n * def.f, def.dim);
  r.hint = *unit;
  // 2 years give 24 and 1.5 years give 18, but 1.5 months is not whole and stays unset. NAN marks
  // other units and fails isWhole.
  const double months = def.id == "month" ? n : def.id == "year" ? 12 * n : NAN;
  if (isWhole(months)) r.months = months;
  return Value{std::move(r)};
}

Expected<Value> clockDuration(std::span<const double> parts, std::span<const UnitAtom> atoms,
                              ValueContext& ctx) {
  std::optional<UnitRef> timeUnit;
  // Looks ahead without noting the unit, since its id decides how the numbers are read: 1:30 h is
  // 5400 s, 1:30 min is 90 s. A failure is ignored here because the atom then stays in `rest`,
  // where compoundUnit reports it.
  if (!atoms.empty() && atoms[0].pow == 1) {
    auto first = resolveAtom(atoms[0], ctx);
    if (first && first->def->dim == dimensions::T) timeUnit = *first;
  }
  const double a = parts.size() > 0 ? parts[0] : 0;
  const double b = parts.size() > 1 ? parts[1] : 0;
  double seconds;
  if (parts.size() >= 3)
    seconds = a * 3600 + b * 60 + parts[2];
  else if (timeUnit && timeUnit->def->id == "h")
    seconds = a * 3600 + b * 60;
  else
    seconds = a * 60 + b;

  Quantity r = quantityOf(seconds, dimensions::T);
  r.clock = true;
  std::span<const UnitAtom> rest = atoms;
  if (timeUnit) {
    auto unit = compoundUnit(atoms.first(1), ctx);
    if (!unit) return Unexpected{unit.error()};
    r.hint = *unit;
    rest = atoms.subspan(1);
  }
  if (!rest.empty()) {
    auto unit = compoundUnit(rest, ctx);
    if (!unit) return Unexpected{unit.error()};
    // 5:30 /km is 330 s × 0.001 = 0.33 s per metre. The old hint no longer fits the new dimension,
    // so it is cleared.
    r.v *= unit->def->f;
    r.dim = addDimensions(r.dim, unit->def->dim, 1);
    r.hint.reset();
    if (rest.size() == 1 && rest[0].pow == -1 && r.dim == dimensions::PACE) {
      auto length = resolveAtom(rest[0], ctx);
      if (length) r.hint = paceUnit(length->def);
    }
  }
  return Value{std::move(r)};
}

Quantity inUnit(double number, const UnitRef& ref) {
  const UnitDef& def = *ref.def;
  Quantity r = quantityOf(number * def.f + def.off.value_or(0), def.dim);
  r.temp = def.off.has_value();
  r.hint = ref;
  r.forced = true;
  return r;
}

}  // namespace vorlin
