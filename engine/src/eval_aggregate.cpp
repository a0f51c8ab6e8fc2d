// Running sums and the aggregates over the values above (and over a call's arguments).
#include <algorithm>
#include <cmath>
#include <numeric>

#include "vorlin/arithmetic.hpp"
#include "vorlin/currency.hpp"
#include "vorlin/eval.hpp"
#include "vorlin/messages.hpp"

namespace vorlin {

// The first value becomes the sum as it stands, with no zero to start from that would need a
// matching unit or currency. After a failed addition the error stays, and later values leave it
// unchanged.
RunningSum addToSum(const std::optional<RunningSum>& sum, const Value& value, EvalContext& ctx) {
  if (!sum) return RunningSum{value, std::nullopt};
  if (sum->error || !sum->value) return *sum;
  auto added = addValues(*sum->value, value, +1, ctx.valueContext());
  if (!added) return RunningSum{std::nullopt, added.error()};
  return RunningSum{std::move(*added), std::nullopt};
}

// Adds from left to right and stops at the first failure. An empty list is an error, not zero,
// since there is no value to take a unit from.
Expected<Value> sumValues(const std::vector<Value>& values, EvalContext& ctx) {
  if (values.empty()) return Unexpected{calcError(Msg::NothingToAddUp)};
  ValueContext& vc = ctx.valueContext();
  Value total = values.front();
  for (std::size_t i = 1; i < values.size(); ++i) {
    auto next = addValues(total, values[i], +1, vc);
    if (!next) return next;
    total = std::move(*next);
  }
  return total;
}

// Gives a number to order by, meaningful only among values that passed `requireComparable`. Dates
// become milliseconds, so day 2 gives 172,800,000; money is converted to the currency of the
// options, which can fail.
Expected<double> orderKey(const Value& value, EvalContext& ctx) {
  if (const auto* d = std::get_if<DateValue>(&value))
    return static_cast<double>(d->day) * 86'400'000;
  if (const auto* t = std::get_if<TimeValue>(&value)) return t->ms;
  const Quantity& q = std::get<Quantity>(value);
  if (q.cur) return convertMoney(q.v, *q.cur, ctx.opts.currency, ctx.opts.rates.get());
  return q.v;
}

// Checks each value against the first, which is enough because the tests are all equalities. Two
// currencies pass, as only being money is compared here; `orderKey` brings them to one currency
// later.
std::optional<CalcError> requireComparable(const std::vector<Value>& values) {
  if (values.empty()) return std::nullopt;
  const Value& ref = values.front();
  const Quantity* rq = asQuantity(ref);
  for (std::size_t i = 1; i < values.size(); ++i) {
    const Value& v = values[i];
    bool same = v.index() == ref.index();
    if (same && rq) {
      const Quantity& q = std::get<Quantity>(v);
      same = sameDimension(q.dim, rq->dim) && isMoney(q) == isMoney(*rq) && q.pct == rq->pct &&
             q.temp == rq->temp;
    }
    if (!same) return incompatibleError(ref, v, "compare");
  }
  return std::nullopt;
}

namespace {

// The keys of all values, in order; the first money conversion that fails ends it.
Expected<std::vector<double>> orderKeys(const std::vector<Value>& values, EvalContext& ctx) {
  std::vector<double> keys;
  keys.reserve(values.size());
  for (const Value& v : values) {
    auto k = orderKey(v, ctx);
    if (!k) return Unexpected{k.error()};
    keys.push_back(*k);
  }
  return keys;
}

}  // namespace

// The empty check comes before the name is looked at, so an unknown name fails with `CantWorkOut`
// only when there are values.
Expected<Value> aggregateValues(std::string_view f, const std::vector<Value>& values,
                                EvalContext& ctx) {
  if (values.empty()) return Unexpected{calcError(Msg::NothingToAddUp)};
  if (f == "sum" || f == "total") return sumValues(values, ctx);
  if (f == "avg") {
    auto sum = sumValues(values, ctx);
    if (!sum) return sum;
    // Divides by a plain number, so 2, 4 and 9 give 15 / 3 = 5.
    return divideValues(*sum, plainNumber(static_cast<double>(values.size())), ctx.valueContext());
  }
  if (f == "min" || f == "max" || f == "median") {
    if (auto err = requireComparable(values)) return Unexpected{std::move(*err)};
    auto keys = orderKeys(values, ctx);
    if (!keys) return Unexpected{keys.error()};
    const std::vector<double>& k = *keys;
    if (f == "min" || f == "max") {
      // The keys only choose the position; the value returned is the original, in its own
      // currency. The strict comparisons keep the earlier of two equal values.
      std::size_t best = 0;
      for (std::size_t i = 1; i < k.size(); ++i)
        if (f == "min" ? k[i] < k[best] : k[i] > k[best]) best = i;
      return values[best];
    }
    // Sorts positions rather than values, so `k` and `values` stay in step. The stable sort leaves
    // equal keys in sheet order, which settles which of them is the middle one.
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      // NaN keys (from sums that are not numbers) sort last, keeping the
      // order strict.
      return !std::isnan(k[x]) && (std::isnan(k[y]) || k[x] < k[y]);
    });
    const std::size_t n = order.size();
    // With five values this is `order[2]`, returned unchanged.
    if (n % 2 == 1) return values[order[n / 2]];
    ValueContext& vc = ctx.valueContext();
    // With four values the middle pair is `order[1]` and `order[2]`: keys 1, 3, 5 and 9 give (3 +
    // 5) / 2 = 4. The original values are added, not their keys, so this step can still fail.
    auto both = addValues(values[order[n / 2 - 1]], values[order[n / 2]], +1, vc);
    if (!both) return both;
    return divideValues(*both, plainNumber(2), vc);
  }
  return Unexpected{calcError(Msg::CantWorkOut)};
}

}  // namespace vorlin
