// Whole-sheet evaluation as the editor drives it. The editor evaluates on every keystroke
// with a new `now`; a cold run has empty caches; an unchanged sheet with the same options
// resumes from the last checkpoint; a new `now` alone re-evaluates what reads the clock.
// "lines_evaluated" and "lines_parsed" show a lost cache or resume without any timing;
// "target_ms" is the budget the bench script compares against, "target_x_resume" a budget
// as a multiple of the realistic sheet's resume, "heap_mb" and "target_mb" the memory the
// engine keeps after evaluating a sheet.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

#include "cold_runs.hpp"
#include "corpus.hpp"
#include "vorlin/engine.hpp"

namespace {

using namespace vorlin;
using vorlin::bench::CorpusProfile;

constexpr std::size_t kLines = 10'000;

std::vector<std::u16string> sheetFor(std::int64_t profile) {
  if (profile < 0) return std::vector<std::u16string>(kLines, u"coffee 4.50 € @Ana #food");
  return bench::makeCorpus(static_cast<CorpusProfile>(profile), kLines);
}

bool realistic(std::int64_t profile) {
  return profile == static_cast<std::int64_t>(CorpusProfile::Realistic);
}

void report(benchmark::State& state, const Engine& engine, std::int64_t profile) {
  state.counters["lines_evaluated"] = static_cast<double>(engine.lastLinesEvaluated());
  state.counters["lines_parsed"] = static_cast<double>(engine.lastLinesParsed());
  state.SetLabel(profile < 0
                     ? "identical"
                     : std::string(bench::corpusProfileName(static_cast<CorpusProfile>(profile))));
}

// The budgets hold for the realistic sheet; the other profiles show how far off they are.
void report(benchmark::State& state, const Engine& engine, double targetMs, std::int64_t profile) {
  report(state, engine, profile);
  if (realistic(profile)) state.counters["target_ms"] = targetMs;
}

// The editor's loop: the middle line edited back and forth and a new `now` each time,
// caches warm; with `anotherFormat`, the number format flips too.
void keystrokes(benchmark::State& state, Engine& engine, bool anotherFormat) {
  std::vector<std::u16string> lines = sheetFor(state.range(0));
  EngineOptions o = bench::benchOptions();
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
  report(state, engine, 2, state.range(0));
}

// The keystroke path with another number format on every evaluation: every answer is
// written again. No budget of its own here; the web view's benchmark holds its budget.
void BM_SheetAnotherFormat(benchmark::State& state) {
  Engine engine;
  keystrokes(state, engine, true);
  report(state, engine, state.range(0));
}

// A fresh engine: every line parsed and evaluated.
void BM_SheetCold(benchmark::State& state) {
  const std::u16string text = bench::joinCorpus(sheetFor(state.range(0)));
  const std::unique_ptr<Engine> engine = bench::coldRuns(state, text, bench::benchOptions());
  report(state, *engine, 15, state.range(0));
}

// The same sheet and the very same options again: resumes at the last checkpoint.
void BM_SheetResume(benchmark::State& state) {
  const std::u16string text = bench::joinCorpus(sheetFor(state.range(0)));
  const EngineOptions o = bench::benchOptions();
  Engine engine;
  engine.evaluate(text, o);
  for (auto _ : state) benchmark::DoNotOptimize(engine.evaluate(text, o));
  report(state, engine, 1, state.range(0));
}

// The same sheet with only a new `now`: what an editor evaluates when time passes.
void BM_SheetNowOnly(benchmark::State& state) {
  const std::u16string text = bench::joinCorpus(sheetFor(state.range(0)));
  EngineOptions o = bench::benchOptions();
  Engine engine;
  engine.evaluate(text, o);
  for (auto _ : state) {
    o.now += 1000;
    benchmark::DoNotOptimize(engine.evaluate(text, o));
  }
  report(state, engine, state.range(0));
  if (realistic(state.range(0))) state.counters["target_x_resume"] = 2;
}

// What the engine keeps on the heap after evaluating the sheet (its caches, its memory of
// the run and the result it handed out), measured once; the time is that of the cold run.
void BM_SheetHeap(benchmark::State& state) {
  const std::u16string text = bench::joinCorpus(sheetFor(state.range(0)));
  const EngineOptions o = bench::benchOptions();
  double bytes = 0;
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    auto engine = createEngine();
    SheetResult result = engine->evaluate(text, o);
    bytes = static_cast<double>(mallinfo2().uordblks - before);
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["heap_mb"] = bytes / (1024.0 * 1024.0);
  if (realistic(state.range(0))) state.counters["target_mb"] = 10;
  state.SetLabel(std::string(bench::corpusProfileName(static_cast<CorpusProfile>(state.range(0)))));
}

// Profiles: 0 realistic, 1 prose, 2 zones, 3 adversarial, 4 clockless, -1 identical lines.
void everyProfile(benchmark::internal::Benchmark* b) {
  for (int profile : {0, 1, 2, 3, 4, -1}) b->Arg(profile);
}

BENCHMARK(BM_SheetKeystroke)->Apply(everyProfile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetAnotherFormat)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetCold)->Apply(everyProfile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetResume)->Apply(everyProfile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetNowOnly)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetHeap)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
