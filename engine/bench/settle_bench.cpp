// The settle-up runs on every evaluation of a sheet with paid lines. Each benchmark feeds a
// fresh ledger a sheet's worth of paid lines and settles it, texts included:
// - BM_SettleExact14: 14 people with non-zero balances, the largest exact search;
// - BM_SettleGreedy60: 60 people, settled by the largest-debtor rule.
// Each reports its target in milliseconds as the counter "target_ms" (and in its label),
// and "nonzero" (people with a non-zero balance) and "payments" so that a lost exact search
// shows without timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sheet/settle.hpp"
#include "values/value.hpp"

namespace {

using namespace vorlin;

struct PaidLine {
  std::string payer;
  std::optional<std::vector<std::string>> forNames;
  Value value;
};

// `people` names, `lines` paid lines with cent amounts, every third one for a few people
// only; seeded, so every run settles the same sheet.
std::vector<PaidLine> sheet(int people, int lines, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> who(0, people - 1);
  std::uniform_int_distribution<int> cents(100, 25000);
  std::vector<PaidLine> out;
  for (int i = 0; i < lines; ++i) {
    PaidLine line;
    // Everyone pays at least once, so nobody is left at an even balance by chance.
    line.payer = "Person" + std::to_string(i < people ? i : who(rng));
    if (i % 3 == 2) {
      std::vector<std::string> names;
      for (int k = 0; k < 3; ++k) names.push_back("Person" + std::to_string(who(rng)));
      line.forNames = std::move(names);
    }
    const double amount = cents(rng) / 100.0;
    line.value = i % 4 == 3 ? Value(plainNumber(amount)) : Value(moneyOf(amount, "EUR"));
    out.push_back(std::move(line));
  }
  return out;
}

void runSettle(benchmark::State& state, int people, int lines, double targetMs) {
  EngineOptions options;
  options.currency = "EUR";
  const std::vector<PaidLine> paid = sheet(people, lines, 20261219u + people);
  const std::vector<std::string> declared;
  std::size_t payments = 0;
  std::size_t nonzero = 0;
  for (auto _ : state) {
    Ledger ledger(options, std::nullopt, declared);
    for (std::size_t i = 0; i < paid.size(); ++i)
      ledger.addPaidLine(static_cast<std::int32_t>(i), paid[i].payer, paid[i].forNames,
                         paid[i].value);
    std::optional<SplitSummary> split = settle(ledger);
    benchmark::DoNotOptimize(split);
    payments = split->payments.size();
    nonzero = 0;
    for (const PersonBalance& p : split->people) nonzero += p.balance.amount != 0 ? 1 : 0;
  }
  state.counters["target_ms"] = targetMs;
  state.counters["nonzero"] = static_cast<double>(nonzero);
  state.counters["payments"] = static_cast<double>(payments);
  state.SetLabel("target " + std::to_string(targetMs).substr(0, 3) + " ms");
}

void BM_SettleExact14(benchmark::State& state) { runSettle(state, 14, 80, 1.0); }
void BM_SettleGreedy60(benchmark::State& state) { runSettle(state, 60, 300, 3.0); }

BENCHMARK(BM_SettleExact14)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettleGreedy60)->Unit(benchmark::kMicrosecond);

}  // namespace
