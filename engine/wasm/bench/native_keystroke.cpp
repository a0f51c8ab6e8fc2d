// The native side of web/engine/bench/engine-bench.ts: the same sheets (the seeded corpus
// of the engine's own benchmarks) and the same loops, so that the WebAssembly timings can be
// read as ratios to native ones from one run.
//
//   native_keystroke dump PROFILE LINES      the corpus, one line per output line (UTF-8)
//   native_keystroke time PROFILE LINES N [W] median milliseconds of the keystroke path and
//                                            of the worst case after W untimed rounds,
//                                            "keystroke=… worst=…"
//   native_keystroke cold FILE N             median milliseconds of a fresh engine's first
//                                            evaluation of FILE's lines, "cold=…"
//
// Built by the benchmark script itself; not part of the engine or of any product.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../bench/corpus.hpp"
#include "vorlin/engine.hpp"
#include "vorlin/unicode.hpp"

using namespace vorlin;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One line edited and a new `now` per evaluation; with `worst`, the number format flips
// too, so that every answer changes.
double run(std::vector<std::u16string> lines, int iterations, int warmUp, bool worst) {
  EngineOptions o = bench::benchOptions();
  auto engine = createEngine();
  engine->evaluate(lines, o);
  const std::size_t at = lines.size() / 2;
  const std::u16string original = lines[at];
  std::vector<double> times;
  for (int k = -warmUp; k < iterations; ++k) {
    lines[at] = k % 2 ? original : original + u"1";
    o.now += 1000;
    if (worst) o.numberFormat = k % 2 ? NumberFormat::CommaDot : NumberFormat::DotComma;
    auto start = std::chrono::steady_clock::now();
    SheetResult r = engine->evaluate(lines, o);
    auto end = std::chrono::steady_clock::now();
    if (r.lines.size() != lines.size()) std::abort();
    if (k >= 0) times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  return median(times);
}

// A fresh engine per round over the lines of a UTF-8 file (without rates: the peers' lines).
double cold(const char* path, int rounds) {
  std::ifstream in(path);
  std::vector<std::u16string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(utf8ToUtf16(line));
  EngineOptions o = bench::benchOptions();
  o.rates = nullptr;
  std::vector<double> times;
  for (int k = 0; k < rounds; ++k) {
    auto engine = createEngine();
    auto start = std::chrono::steady_clock::now();
    SheetResult r = engine->evaluate(lines, o);
    auto end = std::chrono::steady_clock::now();
    if (r.lines.size() != lines.size()) std::abort();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: native_keystroke dump|time PROFILE LINES [N [W]] | cold FILE N\n");
    return 2;
  }
  std::string mode = argv[1];
  if (mode == "cold") {
    std::printf("cold=%.4f\n", cold(argv[2], std::atoi(argv[3])));
    return 0;
  }
  auto profile = static_cast<bench::CorpusProfile>(std::atoi(argv[2]));
  auto count = static_cast<std::size_t>(std::atol(argv[3]));
  std::vector<std::u16string> lines = bench::makeCorpus(profile, count);
  if (mode == "dump") {
    for (const std::u16string& line : lines) {
      std::string text = utf16ToUtf8(line);
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fputc('\n', stdout);
    }
    return 0;
  }
  int iterations = argc > 4 ? std::atoi(argv[4]) : 30;
  int warmUp = argc > 5 ? std::atoi(argv[5]) : 0;
  double keystroke = run(lines, iterations, warmUp, false);
  double worst = run(lines, iterations, warmUp, true);
  std::printf("keystroke=%.4f worst=%.4f\n", keystroke, worst);
  return 0;
}
