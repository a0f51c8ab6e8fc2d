// Whole-sheet evaluation as the editor drives it. The editor evaluates on every keystroke
// with a new `now`, so the keystroke case never resumes and only the parse caches help;
// a cold run has empty caches; an unchanged sheet with the same options resumes from the
// last checkpoint. "lines_evaluated" and "lines_parsed" show a lost cache or resume without
// any timing; "target_ms" is the budget the bench script compares against.
#include <benchmark/benchmark.h>

#include <memory>

#include "corpus.hpp"
#include "vorlin/engine.hpp"

namespace {

using namespace vorlin;
using vorlin::bench::CorpusProfile;

constexpr std::size_t kLines = 10'000;

EngineOptions benchOptions() {
  EngineOptions o;
  o.currency = "USD";
  o.now = 1718000000000;
  o.timeZone = "Europe/Berlin";
  o.me = "Ana";
  auto rates = std::make_shared<Rates>();
  rates->base = "USD";
  rates->rates = {{"EUR", 0.92}, {"GBP", 0.79}, {"JPY", 157.0}, {"CHF", 0.89}, {"CAD", 1.37}};
  o.rates = rates;
  return o;
}

std::vector<std::u16string> sheetFor(std::int64_t profile) {
  if (profile < 0) return std::vector<std::u16string>(kLines, u"coffee 4.50 € @Ana #food");
  return bench::makeCorpus(static_cast<CorpusProfile>(profile), kLines);
}

void report(benchmark::State& state, const Engine& engine, double targetMs, std::int64_t profile) {
  state.counters["lines_evaluated"] = static_cast<double>(engine.lastLinesEvaluated());
  state.counters["lines_parsed"] = static_cast<double>(engine.lastLinesParsed());
  // The budgets hold for the realistic sheet; the other profiles show how far off they are.
  if (profile == static_cast<std::int64_t>(CorpusProfile::Realistic))
    state.counters["target_ms"] = targetMs;
  state.SetLabel(profile < 0
                     ? "identical"
                     : std::string(bench::corpusProfileName(static_cast<CorpusProfile>(profile))));
}

// The editor's loop: the middle line edited back and forth and a new `now` each time,
// caches warm; with `anotherFormat`, the number format flips too.
void keystrokes(benchmark::State& state, Engine& engine, bool anotherFormat) {
  std::vector<std::u16string> lines = sheetFor(state.range(0));
  EngineOptions o = benchOptions();
  engine.evaluate(bench::joinCorpus(lines), o);
  const std::size_t at = lines.size() / 2;
  const std::u16string original = lines[at];
  bool flip = false;
  for (auto _ : state) {
    state.PauseTiming();
    lines[at] = flip ? original : original + u"1";
    if (anotherFormat) o.numberFormat = flip ? NumberFormat::CommaDot : NumberFormat::DotComma;
    flip = !flip;
    o.now += 1000;
    const std::u16string text = bench::joinCorpus(lines);
    state.ResumeTiming();
    benchmark::DoNotOptimize(engine.evaluate(text, o));
  }
}

// One line changed and a new `now`: the path of every keystroke. ("lines_evaluated" counts
// the lines evaluated again, less those whose results were taken over.)
void BM_SheetKeystroke(benchmark::State& state) {
  Engine engine;
  keystrokes(state, engine, false);
  report(state, engine, 4, state.range(0));
}

// The keystroke path with another number format on every evaluation: every answer is
// written again. No budget of its own here; the web view's benchmark holds its budget.
void BM_SheetAnotherFormat(benchmark::State& state) {
  Engine engine;
  keystrokes(state, engine, true);
  state.counters["lines_evaluated"] = static_cast<double>(engine.lastLinesEvaluated());
  state.SetLabel(std::string(bench::corpusProfileName(static_cast<CorpusProfile>(state.range(0)))));
}

// A fresh engine: every line parsed and evaluated. Taking the previous engine down is not
// part of a first evaluation and stays out of the timing.
void BM_SheetCold(benchmark::State& state) {
  const std::u16string text = bench::joinCorpus(sheetFor(state.range(0)));
  const EngineOptions o = benchOptions();
  std::unique_ptr<Engine> engine;
  for (auto _ : state) {
    state.PauseTiming();
    engine.reset();
    engine = createEngine();
    state.ResumeTiming();
    benchmark::DoNotOptimize(engine->evaluate(text, o));
  }
  report(state, *engine, 30, state.range(0));
}

// The same sheet and the very same options again: resumes at the last checkpoint.
void BM_SheetResume(benchmark::State& state) {
  const std::u16string text = bench::joinCorpus(sheetFor(state.range(0)));
  const EngineOptions o = benchOptions();
  Engine engine;
  engine.evaluate(text, o);
  for (auto _ : state) benchmark::DoNotOptimize(engine.evaluate(text, o));
  report(state, engine, 1, state.range(0));
}

// Profiles: 0 realistic, 1 prose, 2 zones, 3 adversarial, -1 identical lines.
BENCHMARK(BM_SheetKeystroke)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(-1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetAnotherFormat)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetCold)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetResume)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(-1)->Unit(benchmark::kMillisecond);

}  // namespace
