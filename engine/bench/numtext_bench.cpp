// Number text on the answer path: each pair compares one of ours with the C library's
// locale-bound counterpart on the same values, so the printed times read as a ratio
// (shortest text vs "%.17g", parseDecimal vs strtod, toFixed-style rounding vs "%.2f").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing.hpp"
#include "vorlin/numtext.hpp"

namespace {

// Built on the first call, then shared by reference.
const std::vector<double>& values() {
  static const std::vector<double> v = [] {
    std::vector<double> out;
    double x = 0.1;
    for (int i = 0; i < 1024; ++i) {
      x = x * 1.37 + 0.011;
      // Brings x back to just above 1 (1.2e9 becomes 1.2), so the climb repeats over nine orders
      // of magnitude instead of running past 1e100.
      if (x > 1e9) x /= 1e9;
      // Even steps store a negative third: step 0 takes x to 0.148 and stores about -0.0493, step
      // 1 stores about 0.2138.
      out.push_back(i % 2 ? x : -x / 3);
    }
    return out;
  }();
  return v;
}

// Written by numberToText, so a change to its output changes the input of both parsing benchmarks.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> out;
    for (double v : values()) out.push_back(vorlin::numberToText(v));
    return out;
  }();
  return t;
}

void BM_NumberToText(benchmark::State& state) {
  for (auto _ : state)
    for (double v : values()) benchmark::DoNotOptimize(vorlin::numberToText(v));
  // One iteration covers the whole list, so the rate counts single numbers, 1,024 per iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<long>(values().size()));
}
BENCHMARK(BM_NumberToText);

void BM_Printf17g(benchmark::State& state) {
  // The longest "%.17g" text of a finite double has 24 characters, as in -1.7976931348623157e+308,
  // plus the terminator.
  char buf[40];
  for (auto _ : state)
    for (double v : values()) benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.17g", v));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(values().size()));
}
BENCHMARK(BM_Printf17g);

void BM_ParseDecimal(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& t : texts()) benchmark::DoNotOptimize(vorlin::parseDecimal(t));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(texts().size()));
}
BENCHMARK(BM_ParseDecimal);

void BM_Strtod(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& t : texts()) benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(texts().size()));
}
BENCHMARK(BM_Strtod);

void BM_ToFixed2(benchmark::State& state) {
  for (auto _ : state)
    for (double v : values()) benchmark::DoNotOptimize(vorlin::toFixedText(v, 2));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(values().size()));
}
BENCHMARK(BM_ToFixed2);

void BM_Printf2f(benchmark::State& state) {
  // "%.2f" writes out every integer digit: the largest double has 309, which makes 314 with sign,
  // point, decimals and terminator.
  char buf[400];
  for (auto _ : state)
    for (double v : values()) benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.2f", v));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(values().size()));
}
BENCHMARK(BM_Printf2f);

}  // namespace
