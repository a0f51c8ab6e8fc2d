// Running sums and the aggregates over the values above (and over a call's arguments).
#include <algorithm>
#include <cmath>
#include <numeric>

#include "evaluation/eval.hpp"
#include "evaluation/messages.hpp"
#include "values/arithmetic.hpp"
#include "vorlin/currency.hpp"

namespace vorlin {

void addIntoSum(std::optional<RunningSum>& sum, const Value& value, EvalContext& ctx) {
  if (!sum) {
    sum.emplace(RunningSum{value, nullptr});
    return;
  }
  if (sum->error || !sum->value) return;  // a failed sum stays as it is
  auto added = addValues(*sum->value, value, +1, ctx.valueContext());
  if (!added) {
    sum->value.reset();
    sum->error = std::make_shared<const CalcError>(added.error());
    return;
  }
  *sum->value = std::move(*added);
}

RunningSum addToSum(const std::optional<RunningSum>& sum, const Value& value, EvalContext& ctx) {
  std::optional<RunningSum> out = sum;
  addIntoSum(out, value, ctx);
  return std::move(*out);
}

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

Expected<double> orderKey(const Value& value, EvalContext& ctx) {
  if (const auto* d = std::get_if<DateValue>(&value))
    return static_cast<double>(d->day) * 86'400'000;
  if (const auto* t = std::get_if<TimeValue>(&value)) return t->ms;
  const Quantity& q = std::get<Quantity>(value);
  if (q.cur) return convertMoney(q.v, *q.cur, ctx.opts.currency, ctx.opts.rates.get());
  return q.v;
}

namespace {

// "Can't compare … and …." when `v` is not of the same kind as `ref`.
std::optional<CalcError> notComparable(const Value& ref, const Value& v) {
  bool same = v.index() == ref.index();
  if (const Quantity* rq = asQuantity(ref); same && rq) {
    const Quantity& q = std::get<Quantity>(v);
    same = sameDimension(q.dim, rq->dim) && isMoney(q) == isMoney(*rq) && q.pct == rq->pct &&
           q.temp == rq->temp;
  }
  if (!same) return incompatibleError(ref, v, "compare");
  return std::nullopt;
}

}  // namespace

std::optional<CalcError> requireComparable(const std::vector<Value>& values) {
  for (std::size_t i = 1; i < values.size(); ++i)
    if (auto err = notComparable(values.front(), values[i])) return err;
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

// The median of values whose order is `order` (ascending keys, NaN last, stable).
Expected<Value> medianOf(const std::vector<Value>& values, const std::vector<std::size_t>& order,
                         EvalContext& ctx) {
  const std::size_t n = order.size();
  if (n % 2 == 1) return values[order[n / 2]];
  ValueContext& vc = ctx.valueContext();
  auto both = addValues(values[order[n / 2 - 1]], values[order[n / 2]], +1, vc);
  if (!both) return both;
  return divideValues(*both, plainNumber(2), vc);
}

// Key x orders before key y: NaN keys (from sums that are not numbers) sort last, keeping
// the order strict.
bool keyBefore(double x, double y) { return !std::isnan(x) && (std::isnan(y) || x < y); }

}  // namespace

// What min, max and median keep of one of the run's lists: how far it was read, the first
// failure met (values that cannot be compared, or a key that cannot be worked out), the
// keys, the positions in key order, and the places of the smallest and the largest.
struct ListOrder {
  const std::vector<Value>* list = nullptr;
  std::uint64_t epoch = 0;
  std::size_t read = 0;
  // The first value of another kind than the first; failing that, the first key that
  // could not be worked out (the keys stop there).
  std::optional<CalcError> incomparable;
  std::optional<CalcError> keyError;
  std::vector<double> keys;
  std::vector<std::size_t> order;
  std::size_t min = 0, max = 0;
};

struct ListOrders {
  std::vector<ListOrder> lists;  // the few read last; the oldest goes first
};

namespace {

constexpr std::size_t kListOrdersKept = 8;

ListOrder& orderOf(const std::vector<Value>& values, EvalContext& ctx) {
  if (!ctx.listOrders) ctx.listOrders = std::make_shared<ListOrders>();
  std::vector<ListOrder>& kept = ctx.listOrders->lists;
  auto it = std::find_if(kept.begin(), kept.end(), [&](const ListOrder& o) {
    return o.list == &values && o.epoch == ctx.listsEpoch && o.read <= values.size();
  });
  if (it == kept.end()) {
    if (kept.size() >= kListOrdersKept) kept.erase(kept.begin());
    kept.push_back(ListOrder{&values, ctx.listsEpoch});
    it = kept.end() - 1;
  }
  ListOrder& o = *it;
  // The new values: checked against the first, keyed, and put in their place in the order
  // (after every equal key, as the stable sort of all of them would).
  for (; o.read < values.size() && !o.incomparable; ++o.read) {
    const std::size_t i = o.read;
    if (i > 0)
      if (auto err = notComparable(values.front(), values[i])) {
        o.incomparable = std::move(err);
        break;
      }
    if (o.keyError) continue;
    auto k = orderKey(values[i], ctx);
    if (!k) {
      o.keyError = k.error();
      continue;
    }
    o.keys.push_back(*k);
    auto at = std::upper_bound(o.order.begin(), o.order.end(), *k, [&](double key, std::size_t j) {
      return keyBefore(key, o.keys[j]);
    });
    o.order.insert(at, i);
    if (i == 0 || o.keys[i] < o.keys[o.min]) o.min = i;
    if (i == 0 || o.keys[i] > o.keys[o.max]) o.max = i;
  }
  return o;
}

}  // namespace

Expected<Value> aggregateRunList(Aggregate f, const std::vector<Value>& values,
                                 const std::optional<RunningSum>& sum, EvalContext& ctx) {
  if (values.empty()) return Unexpected{calcError(Msg::NothingToAddUp)};
  if (f == Aggregate::Avg) {
    // The running sum adds the list's values left to right from the first, as `sumValues`.
    if (!sum) return Unexpected{calcError(Msg::NothingToAddUp)};
    if (sum->error) return Unexpected{*sum->error};
    if (!sum->value) return Unexpected{calcError(Msg::NothingToAddUp)};
    return divideValues(*sum->value, plainNumber(static_cast<double>(values.size())),
                        ctx.valueContext());
  }
  if (f == Aggregate::Min || f == Aggregate::Max || f == Aggregate::Median) {
    // As over the whole list: values of another kind first, then keys; a first failure
    // among the values so far stays the first one however the list grows.
    ListOrder& o = orderOf(values, ctx);
    if (o.incomparable) return Unexpected{*o.incomparable};
    if (o.keyError) return Unexpected{*o.keyError};
    if (f == Aggregate::Min) return values[o.min];
    if (f == Aggregate::Max) return values[o.max];
    return medianOf(values, o.order, ctx);
  }
  return aggregateValues(f, values, ctx);
}

Expected<Value> aggregateValues(Aggregate f, const std::vector<Value>& values, EvalContext& ctx) {
  if (values.empty()) return Unexpected{calcError(Msg::NothingToAddUp)};
  if (f == Aggregate::Sum || f == Aggregate::Total) return sumValues(values, ctx);
  if (f == Aggregate::Avg) {
    auto sum = sumValues(values, ctx);
    if (!sum) return sum;
    return divideValues(*sum, plainNumber(static_cast<double>(values.size())), ctx.valueContext());
  }
  if (f == Aggregate::Min || f == Aggregate::Max || f == Aggregate::Median) {
    if (auto err = requireComparable(values)) return Unexpected{std::move(*err)};
    auto keys = orderKeys(values, ctx);
    if (!keys) return Unexpected{keys.error()};
    const std::vector<double>& k = *keys;
    if (f == Aggregate::Min || f == Aggregate::Max) {
      std::size_t best = 0;
      for (std::size_t i = 1; i < k.size(); ++i)
        if (f == Aggregate::Min ? k[i] < k[best] : k[i] > k[best]) best = i;
      return values[best];
    }
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return keyBefore(k[x], k[y]); });
    return medianOf(values, order, ctx);
  }
  return Unexpected{calcError(Msg::CantWorkOut)};
}

}  // namespace vorlin
