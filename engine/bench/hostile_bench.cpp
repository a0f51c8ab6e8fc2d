// Sheets written to be slow, at the limits a shared sheet can reach (10,000 lines, 2 MB of
// text): each is evaluated cold (a fresh engine) and edited (one line changed and a new
// `now`, caches warm). The bench script prints each cost as a multiple of the realistic
// sheet's cold evaluation or keystroke ("target_x_cold", "target_x_keystroke": at most 20).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "cold_runs.hpp"
#include "corpus.hpp"
#include "vorlin/engine.hpp"
#include "vorlin/unicode.hpp"

namespace {

using namespace vorlin;

constexpr std::size_t kMaxLines = 10'000;
constexpr std::size_t kMaxText = 2'000'000;

enum Shape : int {
  kPayers,    // every line paid by another person
  kManyTags,  // one line carrying as many tags as the text holds
  kOwnTags,   // every line with a tag of its own
  kNames,     // every line assigning a multi-word name
  kForList,   // one paid line for as many people as the text holds
  kAverages,  // a block of values, then "avg" lines over it
  kMedians,   // a block of values, then "median" lines over it
  kShapeCount,
};

const char* const kShapeNames[] = {"payers",           "tags-in-one-line", "own-tags",
                                   "multi-word-names", "for-list",         "avg-over-block",
                                   "median-over-block"};

std::vector<std::string> hostileLines(int shape) {
  std::vector<std::string> lines;
  switch (shape) {
    case kPayers:
      for (std::size_t i = 0; i + 1 < kMaxLines; ++i)
        lines.push_back("lunch " + std::to_string(10 + i % 90) + " EUR @P" + std::to_string(i));
      lines.push_back("settle up");
      break;
    case kManyTags: {
      std::string line = "12 EUR";
      for (std::size_t k = 0; line.size() + 12 < kMaxText - 4000; ++k)
        line += " #t" + std::to_string(k);
      lines.push_back(line);
      for (std::size_t i = 0; i < 200; ++i) lines.push_back("sum #t" + std::to_string(i * 7));
      break;
    }
    case kOwnTags:
      for (std::size_t i = 0; i < kMaxLines; ++i)
        lines.push_back("item " + std::to_string(i % 50) + " EUR #tag" + std::to_string(i));
      break;
    case kNames:
      for (std::size_t i = 0; i < kMaxLines; ++i)
        lines.push_back("cost item " + std::to_string(i) + " = " + std::to_string(1 + i % 7));
      break;
    case kForList: {
      std::string line = "dinner 5000 EUR @Ana for P0";
      for (std::size_t k = 1; line.size() + 12 < kMaxText - 100; ++k)
        line += ", P" + std::to_string(k);
      lines.push_back(line);
      lines.push_back("taxi 30 EUR @Ben");
      lines.push_back("settle up");
      break;
    }
    case kAverages:
    case kMedians:
      for (std::size_t i = 0; i < kMaxLines / 2; ++i)
        lines.push_back(std::to_string(1 + (i * 37) % 1000) + " EUR");
      for (std::size_t i = 0; i < kMaxLines / 2; ++i)
        lines.push_back(shape == kAverages ? "avg" : "median");
      break;
    default: break;
  }
  return lines;
}

std::vector<std::u16string> utf16Lines(const std::vector<std::string>& lines) {
  std::vector<std::u16string> out;
  out.reserve(lines.size());
  for (const std::string& l : lines) out.push_back(utf8ToUtf16(l));
  return out;
}

// The text with its first digit changed, as a keystroke would.
std::u16string edited(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'0' && c <= u'9') {
      c = c == u'1' ? u'2' : u'1';
      break;
    }
  return text;
}

// The line edited: the middle one, or the last line of a sheet whose weight is one line.
std::size_t editedLine(int shape, std::size_t count) {
  switch (shape) {
    case kManyTags:
    case kForList: return count - 2;
    case kAverages:
    case kMedians: return 1;  // the top of the block: every aggregate below reads it
    default: return count / 2;
  }
}

void BM_HostileCold(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const std::u16string text = bench::joinCorpus(utf16Lines(hostileLines(shape)));
  bench::coldRuns(state, text, bench::benchOptions());
  state.counters["target_x_cold"] = 20;
  state.SetLabel(kShapeNames[shape]);
}

void BM_HostileEdit(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  std::vector<std::u16string> lines = utf16Lines(hostileLines(shape));
  EngineOptions o = bench::benchOptions();
  Engine engine;
  engine.evaluate(lines, o);
  const std::size_t at = editedLine(shape, lines.size());
  const std::u16string original = lines[at];
  const std::u16string changed = edited(original);
  bool flip = false;
  for (auto _ : state) {
    lines[at] = flip ? original : changed;
    flip = !flip;
    o.now += 1000;
    benchmark::DoNotOptimize(engine.evaluate(lines, o));
  }
  state.counters["lines_evaluated"] = static_cast<double>(engine.lastLinesEvaluated());
  state.counters["target_x_keystroke"] = 20;
  state.SetLabel(kShapeNames[shape]);
}

BENCHMARK(BM_HostileCold)->DenseRange(0, kShapeCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileEdit)->DenseRange(0, kShapeCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
