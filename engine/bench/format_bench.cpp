// Answer formatting runs for every line on every keystroke. BM_FormatAnswer writes a mix
// of answers (money, quantities with a unit choice, plain numbers, percentages, times);
// BM_FormatNumber and BM_PrintfAnswer write the same numbers with two decimals, ours and
// the C library's locale-bound "%.2f" (which rounds ties to even), so their times read as
// the price of exact rounding and grouping.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "format/format.hpp"
#include "time/zones.hpp"
#include "values/value.hpp"

namespace {

using namespace vorlin;

const std::vector<double>& numbers() {
  static const std::vector<double> v = [] {
    std::vector<double> out;
    double x = 0.37;
    for (int i = 0; i < 512; ++i) {
      x = x * 1.61 + 0.013;
      if (x > 1e9) x /= 1e9;
      out.push_back(i % 3 ? x : -x / 7);
    }
    return out;
  }();
  return v;
}

UnitRef unit(const char* id, bool word = false) {
  return *resolveUnit(id, word, UnitsPreference{});
}

std::vector<Value> answers() {
  std::vector<Value> out;
  int i = 0;
  for (double x : numbers()) {
    switch (i++ % 6) {
      case 0: out.push_back(moneyOf(x, "EUR")); break;
      case 1: {
        Quantity q = quantityOf(x * 1000, dimensions::L);
        q.hint = unit("km");
        out.push_back(q);
        break;
      }
      case 2: out.push_back(quantityOf(x, dimensions::T)); break;  // scaled by size
      case 3: {
        Quantity q = plainNumber(x / 100);
        q.pct = true;
        out.push_back(q);
        break;
      }
      case 4: out.push_back(TimeValue{x * 1e3, fixedZone(330), 0}); break;
      default: out.push_back(plainNumber(x)); break;
    }
  }
  return out;
}

void BM_FormatAnswer(benchmark::State& state) {
  const std::vector<Value> values = answers();
  ValueContext ctx;
  ctx.lineUnits = {unit("km"), unit("mi")};
  ctx.lineSys = {UnitSystem::Metric, UnitSystem::Imperial};
  const AnswerOptions options{NumberFormat::CommaDot, 0};
  for (auto _ : state)
    for (const Value& v : values) benchmark::DoNotOptimize(formatAnswer(v, ctx, options));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(values.size()));
}
BENCHMARK(BM_FormatAnswer);

void BM_FormatNumber(benchmark::State& state) {
  for (auto _ : state)
    for (double v : numbers())
      benchmark::DoNotOptimize(formatNumber(v, 0, 2, NumberFormat::CommaDot));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(numbers().size()));
}
BENCHMARK(BM_FormatNumber);

void BM_PrintfAnswer(benchmark::State& state) {
  char buf[64];
  for (auto _ : state)
    for (double v : numbers()) benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%'.2f", v));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(numbers().size()));
}
BENCHMARK(BM_PrintfAnswer);

}  // namespace
