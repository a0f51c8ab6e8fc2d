// Parsing time per line, cold (no cache: every iteration parses the text afresh).
//
// Each benchmark prints "of_budget", the time per line divided by the time a line may
// take: 5 µs for a typical sheet line, 50 µs for a 300-character line of prose ending in a
// number. Values below 1 are within budget. BM_ParseLineWords shows the cost growing
// linearly with the number of leading words (all of a line's readings together cost
// O(k), not O(k²)); Google Benchmark prints the fitted complexity.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "syntax/parser.hpp"

namespace {

const std::vector<std::u16string>& typicalLines() {
  static const std::vector<std::u16string> lines = {
      u"Rent: $1,200",
      u"Coffee with milk 4.50 EUR #food",
      u"@ann 30 for @bob and cy",
      u"monthly rent * 12 in EUR",
      u"5 km in miles",
      u"20% of what is 30",
      u"3pm EST in Tokyo",
      u"1 week before 2024-05-01",
      u"sqrt 16 + 9",
      u"tax = 8.5%",
      u"sum #food",
      u"5 ft 3 in to cm",
      u"Lunch (with tip) 25 USD",
      u"round(2.567, 2) // a note",
      u"settle up in EUR",
  };
  return lines;
}

void reportBudget(benchmark::State& state, double lines, double budgetSeconds) {
  // An inverted rate: the time per line over the budget, i.e. the fraction of it used.
  state.counters["of_budget"] =
      benchmark::Counter(lines * budgetSeconds, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

void BM_ParseLine(benchmark::State& state) {
  const std::vector<std::string> names = {"monthly rent"};
  for (auto _ : state) {
    for (const std::u16string& line : typicalLines()) {
      vorlin::ParsedLine p = vorlin::parseLine(line, names);
      benchmark::DoNotOptimize(p.readings.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(typicalLines().size()));
  reportBudget(state, static_cast<double>(typicalLines().size()), 5e-6);
}
BENCHMARK(BM_ParseLine);

std::u16string proseEndingInNumber(std::size_t length) {
  static const std::u16string words[] = {u"the",  u"lunch",   u"we",       u"had",
                                         u"with", u"friends", u"downtown", u"near",
                                         u"old",  u"market",  u"cost",     u"about"};
  std::u16string line;
  for (std::size_t i = 0; line.size() + 3 < length; ++i) {
    line += words[i % std::size(words)];
    line += u' ';
  }
  line += u"42";
  return line;
}

void BM_ParseLineProse300(benchmark::State& state) {
  const std::u16string line = proseEndingInNumber(300);
  for (auto _ : state) {
    vorlin::ParsedLine p = vorlin::parseLine(line);
    benchmark::DoNotOptimize(p.readings.data());
  }
  reportBudget(state, 1, 50e-6);
}
BENCHMARK(BM_ParseLineProse300);

void BM_ParseLineWords(benchmark::State& state) {
  std::u16string line;
  for (long i = 0; i < state.range(0); ++i) line += u"word ";
  line += u"5 km";
  for (auto _ : state) {
    vorlin::ParsedLine p = vorlin::parseLine(line);
    benchmark::DoNotOptimize(p.readings.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseLineWords)->RangeMultiplier(4)->Range(16, 16384)->Complexity(benchmark::oN);

// Long repetitive lines whose readings go deep: every start of "/s/s/s…" could begin a
// zone name, every "xor" or "minus" an operator chain. These too must grow linearly.
void BM_ParseLineRepeated(benchmark::State& state, const char16_t* piece) {
  std::u16string line;
  for (long i = 0; i < state.range(0); ++i) line += piece;
  for (auto _ : state) {
    vorlin::ParsedLine p = vorlin::parseLine(line);
    benchmark::DoNotOptimize(p.readings.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(BM_ParseLineRepeated, slashes, u"/s")
    ->RangeMultiplier(4)
    ->Range(64, 65536)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_ParseLineRepeated, xor, u" xor ")
    ->RangeMultiplier(4)
    ->Range(64, 16384)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_ParseLineRepeated, minus, u"a minus ")
    ->RangeMultiplier(4)
    ->Range(64, 16384)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_ParseLineRepeated, per, u"km per ")
    ->RangeMultiplier(4)
    ->Range(64, 16384)
    ->Complexity(benchmark::oN);

}  // namespace
