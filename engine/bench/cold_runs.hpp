// The cold case of the sheet benchmarks: each iteration a fresh engine's first evaluation;
// taking the previous engine down is not part of a first evaluation and stays out of the
// timing.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "vorlin/engine.hpp"

namespace vorlin::bench {

// Gives the engine of the last iteration, for its counters.
inline std::unique_ptr<Engine> coldRuns(benchmark::State& state, const std::u16string& text,
                                        const EngineOptions& options) {
  std::unique_ptr<Engine> engine;
  for (auto _ : state) {
    state.PauseTiming();
    engine.reset();
    engine = createEngine();
    state.ResumeTiming();
    benchmark::DoNotOptimize(engine->evaluate(text, options));
  }
  return engine;
}

}  // namespace vorlin::bench
