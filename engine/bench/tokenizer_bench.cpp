// Tokenizing time per line length: the per-character cost should stay flat from short
// lines to 100,000-character ones (the tokenizer is linear in the line). Google Benchmark
// prints the fitted complexity and the cost per code unit.
#include <benchmark/benchmark.h>

#include <string>

#include "text/tokenizer.hpp"

namespace {

// A mix of what sheet lines hold: words, numbers with groups and scale letters, money,
// clocks, tags, persons, operators, quotes and non-ASCII letters.
const std::u16string kPiece =
    u"Rent: $1,200.50 × 12 + 3k EUR @ann.lee #home-2024 at 7:30 pm “note” 12 345 π² ";

std::u16string lineOf(std::size_t length) {
  std::u16string line;
  while (line.size() < length) line += kPiece;
  line.resize(length);
  return line;
}

void BM_Tokenize(benchmark::State& state) {
  const std::u16string line = lineOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    vorlin::TokenizedLine t = vorlin::tokenizeLine(line);
    benchmark::DoNotOptimize(t.tokens.data());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Tokenize)->RangeMultiplier(8)->Range(64, 100000)->Complexity(benchmark::oN);

// The worst shapes for a tokenizer that rescans: a digit run, groups of three, an
// unclosed quote, white space after a number.
void BM_TokenizeAdversarial(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::u16string shapes[] = {
      std::u16string(n, u'7'),
      u"+1" +
          [&] {
            std::u16string s;
            while (s.size() < n) s += u" 000";
            return s;
          }(),
      u"\u201C" + std::u16string(n, u'a'),
      u"5" + std::u16string(n, u'\u2009'),
  };
  for (auto _ : state) {
    for (const std::u16string& s : shapes) {
      vorlin::TokenizedLine t = vorlin::tokenizeLine(s);
      benchmark::DoNotOptimize(t.tokens.data());
    }
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TokenizeAdversarial)->RangeMultiplier(8)->Range(64, 100000)->Complexity(benchmark::oN);

}  // namespace
