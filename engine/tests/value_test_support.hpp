// Shared helpers of the value, arithmetic, unit-operation and conversion tests: short makers
// for operands and one canonical text of a result, so that case tables can state the whole
// expected outcome (every field of a value, or the code and message of an error) in a row.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "time/calendar.hpp"
#include "values/unitops.hpp"
#include "values/value.hpp"
#include "vorlin/numtext.hpp"

namespace vorlin::testing {

// "12 km hint=km", "5 cur=EUR", "0.25 pct", "2025-02-28", "time 3600000 UTC ref=0",
// "error incompatible: Can't add km and kg.".
inline std::string render(const Value& value) {
  if (const auto* d = std::get_if<DateValue>(&value)) {
    const CivilDate c = civilFromDays(d->day);
    std::string s = std::to_string(c.year) + "-";
    if (c.month < 10) s += "0";
    s += std::to_string(c.month) + "-";
    if (c.day < 10) s += "0";
    return s + std::to_string(c.day);
  }
  if (const auto* t = std::get_if<TimeValue>(&value))
    return "time " + numberToText(t->ms) + " " + t->zone.id + " ref=" + std::to_string(t->ref);
  const Quantity& q = std::get<Quantity>(value);
  std::string s = numberToText(q.v);
  if (!isDimensionless(q.dim)) s += " " + formatDimension(q.dim);
  if (q.cur) s += " cur=" + *q.cur;
  if (q.pct) s += " pct";
  if (q.hint && q.hint->def) s += " hint=" + q.hint->def->sym + (q.hint->word ? "(word)" : "");
  if (q.forced) s += " forced";
  if (q.clock) s += " clock";
  if (q.months) s += " months=" + numberToText(*q.months);
  if (q.temp) s += " temp";
  if (q.fmt) s += std::string(" fmt=") + std::string(notationName(*q.fmt));
  return s;
}

inline std::string render(const Expected<Value>& result) {
  if (!result) {
    return "error " + std::string(errorCodeName(result.error().code)) + ": " +
           result.error().message;
  }
  return render(*result);
}

inline Value num(double x) { return plainNumber(x); }
inline Value money(double x, const char* code) { return moneyOf(x, code); }
inline Value percent(double x) {
  Quantity q = plainNumber(x / 100);
  q.pct = true;
  return q;
}

inline Value hexNumber(double x) {
  Quantity q = plainNumber(x);
  q.fmt = Notation::Hex;
  return q;
}

inline UnitAtom atom(const char* id, double pow = 1, bool word = false) {
  return UnitAtom{id, word, pow};
}

// A number with a unit, as written on a line ("5 km", "20 °C", "3 months").
inline Value withUnit(double x, std::vector<UnitAtom> atoms) {
  ValueContext ctx;
  auto v = applyUnit(plainNumber(x), atoms, ctx);
  EXPECT_TRUE(v.ok()) << x;
  return v.ok() ? *v : plainNumber(NAN);
}
inline Value withUnit(double x, const char* id, bool word = false) {
  return withUnit(x, {atom(id, 1, word)});
}

inline Value date(std::int64_t y, int m, int d) { return DateValue{daysFromCivil(y, m, d)}; }

// A row of a case table: what was computed and the canonical text it must give.
struct Case {
  std::string label;
  Expected<Value> got;
  std::string want;
};

inline void checkCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(render(c.got), c.want) << c.label;
}

}  // namespace vorlin::testing
