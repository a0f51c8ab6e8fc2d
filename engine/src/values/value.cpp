/*
 * Makes and inspects the values of the language, names them for error messages, and holds the
 * fallbacks of the context the operations read. The makers build on one another: each starts from
 * a plain number and sets one more field. Making money also looks its code up in a process-wide
 * store, so two amounts in one currency share a pointer and compare without reading text. That
 * store is filled as needed and never emptied.
 */
#include "values/value.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "text/name_hash.hpp"
#include "vorlin/currency.hpp"

#include "evaluation/messages.hpp"
#include "testing.hpp"

namespace vorlin {

std::string_view valueTag(const Value& value) {
  if (isDate(value)) return "date";
  if (isTime(value)) return "time";
  return "q";
}

namespace {

// The codes of the currency table, made once and only read afterwards.
const std::unordered_map<std::string_view, const std::string*>& tableCodes() {
  static const auto* codes = [] {
    auto* m = new std::unordered_map<std::string_view, const std::string*>;
    for (std::string_view c : currencyCodes()) {
      // Each code gets its own heap string that is never freed, because `CurrencyCode` values hold
      // its bare address. The map's key views that kept string, not the loop's view.
      const auto* kept = new std::string(c);
      m->emplace(*kept, kept);
    }
    return m;
  }();
  return *codes;
}

}  // namespace

CurrencyCode CurrencyCode::of(std::string_view code) {
  const auto& table = tableCodes();
  if (auto it = table.find(code); it != table.end()) return CurrencyCode(it->second);
  // Any other code (a caller's default currency, a test's): kept in a set of its own,
  // whose strings never move.
  static std::mutex lock;
  static auto* others = new std::unordered_set<std::string, NameHash, std::equal_to<>>;
  // The table above is only read once made, so it needs no lock. This set grows, so the search and
  // the insertion must happen under one lock, or two threads could change it together.
  const std::lock_guard<std::mutex> guard(lock);
  auto it = others->find(code);
  if (it == others->end()) it = others->emplace(code).first;
  return CurrencyCode(&*it);
}

Quantity plainNumber(double x) {
  Quantity q;
  q.v = x;
  return q;
}

Quantity quantityOf(double x, const Dimension& dim) {
  Quantity q = plainNumber(x);
  q.dim = dim;
  return q;
}

Quantity moneyOf(double x, std::string_view code) {
  Quantity q = plainNumber(x);
  q.cur = CurrencyCode::of(code);
  return q;
}

bool isPlainNumber(const Quantity& q) {
  return !q.cur && !q.pct && isDimensionless(q.dim) && !q.temp;
}

bool isMoney(const Quantity& q) { return q.cur.has_value(); }

bool isPlainNumber(const Value& value) {
  const Quantity* q = asQuantity(value);
  return q && isPlainNumber(*q);
}

std::string describeValue(const Value& value) {
  if (isDate(value)) return "a date";
  if (isTime(value)) return "a time";
  const Quantity& q = std::get<Quantity>(value);
  // Money and percentages have an all-zero dimension, so both must be tested before the
  // dimensionless case; otherwise $5 would be called "a number".
  if (q.cur) return *q.cur;
  if (q.pct) return "a percentage";
  if (isDimensionless(q.dim)) return "a number";
  if (q.hint && q.hint->def && q.hint->def->dim == q.dim) return q.hint->def->sym;
  return formatDimension(q.dim);
}

CalcError incompatibleError(const Value& a, const Value& b, std::string_view verb) {
  const std::string da = describeValue(a);
  const std::string db = describeValue(b);
  return calcError(Msg::CantCombine, {verb, da, db});
}

Expected<QuantityPair> bothQuantities(const Value& a, const Value& b, std::string_view verb) {
  const Quantity* qa = asQuantity(a);
  const Quantity* qb = asQuantity(b);
  if (!qa || !qb) return Unexpected{incompatibleError(a, b, verb)};
  return QuantityPair{qa, qb};
}

UnitDefPtr temperatureUnit(const Quantity& q) {
  if (q.hint && q.hint->def) return q.hint->def;
  // Dereferenced unchecked, so the unit table must keep an entry with the id "K".
  static const UnitDefPtr kelvin = *unitById("K");
  return kelvin;
}

// With Celsius (factor 1, offset 273.15), 293.15 K reads as 20.
double toReading(double v, const UnitDef& unit) { return (v - unit.off.value_or(0)) / unit.f; }

double fromReading(double x, const UnitDef& unit) { return x * unit.f + unit.off.value_or(0); }

ZoneClock& ValueContext::zoneClock() const {
  if (clock) return *clock;
  static ZoneClock shared;
  return shared;
}

void ValueContext::systemsFromUnits() {
  // Starting from empty makes a repeated call harmless.
  lineSys.clear();
  for (const UnitRef& unit : lineUnits)
    if (unit.def->sys && std::find(lineSys.begin(), lineSys.end(), *unit.def->sys) == lineSys.end())
      lineSys.push_back(*unit.def->sys);
}

const Value* ValueContext::lookup(std::string_view name) const {
  return variable ? variable(name) : nullptr;
}

}  // namespace vorlin
