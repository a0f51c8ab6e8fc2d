// libqalculate in process, for web/engine/bench/engine-bench.ts: evaluates each line of a
// UTF-8 file (the peers' subset, in qalc's own spelling) and writes its answer, one line
// each, then "per-line=…" with the median microseconds per line of ROUNDS rounds (the
// answers and their printing untimed).
//
//   qalculate_lines FILE ROUNDS
//
// Built by the benchmark only when Debian's libqalculate-dev is installed.
#include <libqalculate/qalculate.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qalculate_lines FILE ROUNDS\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const int rounds = std::max(1, std::atoi(argv[2]));

  new Calculator();
  CALCULATOR->loadGlobalDefinitions();
  CALCULATOR->loadLocalDefinitions();
  EvaluationOptions eo;
  PrintOptions po;
  po.number_fraction_format = FRACTION_DECIMAL;
  po.interval_display = INTERVAL_DISPLAY_SIGNIFICANT_DIGITS;

  std::vector<double> perLine;
  std::vector<std::string> answers(lines.size());
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<MathStructure> values;
    values.reserve(lines.size());
    for (const std::string& line : lines)
      values.push_back(CALCULATOR->calculate(CALCULATOR->unlocalizeExpression(line), eo));
    const auto end = std::chrono::steady_clock::now();
    perLine.push_back(std::chrono::duration<double, std::micro>(end - start).count() /
                      static_cast<double>(lines.size()));
    if (r == 0)
      for (std::size_t i = 0; i < values.size(); ++i) {
        // The whole answer; the reader takes the number it starts with (the unit is the one
        // the line converts to).
        answers[i] = values[i].print(po);
      }
  }
  for (const std::string& a : answers) std::printf("%s\n", a.c_str());
  std::sort(perLine.begin(), perLine.end());
  std::printf("per-line=%.4f\n", perLine[perLine.size() / 2]);
  return 0;
}
