/*
 * Turns the syntax tree of one line into a `Value` or the first error met. `evaluateNode`
 * refreshes the context's `values` and starts the walk; `evaluate` picks the rule for the node's
 * kind through `Rule`; most rules get their children's values through `operand`, which calls
 * `evaluate` again, and hand them to the value operations. The rules read `ctx.values` directly,
 * so it must be current before the walk begins. `EvalContext::forOptions` builds the context that
 * a run starts from, with its zone and today's day number.
 */
#include "evaluation/eval.hpp"

#include <cmath>
#include <span>
#include <utility>

#include "evaluation/functions.hpp"
#include "evaluation/messages.hpp"
#include "format/format.hpp"
#include "time/datetime.hpp"
#include "values/arithmetic.hpp"
#include "values/convert.hpp"
#include "values/unitops.hpp"
#include "vorlin/currency.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {

namespace {

constexpr double kMsPerDay = 86'400'000;

TimeValue timeOf(const ZonedInstant& t) { return TimeValue{t.ms, t.zone, t.ref}; }

// Null for a date or a time as well as for a quantity that is not a plain number, so callers need
// one test before giving their own error. The pointer leads into `v` and is good only as long as
// `v` is.
const Quantity* plainQuantity(const Value& v) {
  const Quantity* q = asQuantity(v);
  return q && isPlainNumber(*q) ? q : nullptr;
}

// The number behind a percentage is its fraction, not the figure written: 25% is held as 0.25 with
// `pct` set.
const Quantity* percentage(const Value& v) {
  const Quantity* q = asQuantity(v);
  return q && q->pct ? q : nullptr;
}

// Each kind's rule lives in its own function so that the recursive walk keeps only the
// locals of the node being worked on on the stack.
Expected<Value> evaluate(const Node& node, EvalContext& ctx);

// A child that is absent becomes an ordinary error here, so the rules can pass their child
// pointers on without testing them.
Expected<Value> operand(const Node* child, EvalContext& ctx) {
  if (!child) return Unexpected{calcError(Msg::CantWorkOut)};
  return evaluate(*child, ctx);
}

Expected<Value> evalUnit(const UnitNode& node, EvalContext& ctx) {
  // A clock directly under units is a length, not a time of day, so it is taken before `operand`
  // would hand it to `evalClock`. A clock of two parts is passed on as two numbers, without the
  // zero filled in for the third.
  if (const auto* clock = Node::of<ClockNode>(node.e)) {
    const double parts[] = {static_cast<double>(clock->parts[0]),
                            static_cast<double>(clock->parts[1]),
                            static_cast<double>(clock->parts.size() > 2 ? clock->parts[2] : 0)};
    return clockDuration(std::span<const double>(parts, clock->parts.size()), node.atoms,
                         ctx.values);
  }
  auto x = operand(node.e, ctx);
  if (!x) return x;
  return applyUnit(*x, node.atoms, ctx.values);
}

// A clock standing alone is a time of day. It carries no zone of its own, hence the `nullopt` next
// to the sheet's zone, and its seconds count as 0 when only two parts were written.
Expected<Value> evalClock(const ClockNode& node, EvalContext& ctx) {
  if (node.parts.size() < 2) return Unexpected{calcError(Msg::CantWorkOut)};
  const double s = node.parts.size() > 2 ? node.parts[2] : 0;
  auto t = timeOfDay(ctx.values.zoneClock(), node.parts[0], node.parts[1], s, std::nullopt,
                     ctx.zone, ctx.opts.now);
  if (!t) return Unexpected{t.error()};
  return Value{timeOf(*t)};
}

Expected<Value> evalCur(const CurNode& node, EvalContext& ctx) {
  auto x = operand(node.e, ctx);
  if (!x) return x;
  const Quantity* q = plainQuantity(*x);
  if (!q) return Unexpected{calcError(Msg::CantMakeMoney, {describeValue(*x)})};
  // "$" stands for the default currency.
  const std::string_view code = node.code == "$" ? std::string_view(ctx.opts.currency) : node.code;
  return Value{moneyOf(q->v, code)};
}

Expected<Value> evalPct(const PctNode& node, EvalContext& ctx) {
  auto x = operand(node.e, ctx);
  if (!x) return x;
  const Quantity* q = plainQuantity(*x);
  if (!q) return Unexpected{calcError(Msg::CantTakeAsPercentage, {describeValue(*x)})};
  // Working on a copy keeps the quantity's other fields; 25 becomes 0.25 with `pct` set, the form
  // `percentFactor` expects.
  Quantity r = *q;
  r.v = q->v / 100;
  r.pct = true;
  return Value{std::move(r)};
}

// Both operands are worked out before the operator is looked at, so a failure on the left is
// reported ahead of one on the right. Subtraction is addition with the sign −1.
Expected<Value> evalBin(const BinNode& node, EvalContext& ctx) {
  auto a = operand(node.a, ctx);
  if (!a) return a;
  auto b = operand(node.b, ctx);
  if (!b) return b;
  switch (node.op) {
    case BinOp::Add: return addValues(*a, *b, +1, ctx.values);
    case BinOp::Sub: return addValues(*a, *b, -1, ctx.values);
    case BinOp::Mul: return multiplyValues(*a, *b);
    case BinOp::Div: return divideValues(*a, *b, ctx.values);
    case BinOp::Pow: return powerValues(*a, *b);
    case BinOp::Mod: return remainderValues(*a, *b, ctx.values);
    case BinOp::And:
    case BinOp::Or:
    case BinOp::Xor:
    case BinOp::Shl:
    case BinOp::Shr: return bitwiseValues(binOpText(node.op), *a, *b);
  }
  // Reached only when `op` holds none of the listed values. With no `default`, a compiler can warn
  // when an operator is added but not handled here.
  return Unexpected{calcError(Msg::CantWorkOut)};
}

// The factor "of", "off" or "on" a percentage stands for: p, 1 − p, 1 + p.
std::optional<double> percentFactor(PercentOp op, double p) {
  // For 20%, `p` is 0.2 and the factors are 0.2, 0.8 and 1.2.
  switch (op) {
    case PercentOp::Of: return p;
    case PercentOp::Off: return 1 - p;
    case PercentOp::On: return 1 + p;
  }
  return std::nullopt;
}

// 20% off 50 gives the factor 1 − 0.2 = 0.8 and the value 40. The left side is checked for being a
// percentage only after both operands succeeded, so an error inside the right one comes first.
Expected<Value> evalPctOp(const PctOpNode& node, EvalContext& ctx) {
  auto p = operand(node.p, ctx);
  if (!p) return p;
  auto x = operand(node.e, ctx);
  if (!x) return x;
  const Quantity* pq = percentage(*p);
  if (!pq) return Unexpected{calcError(Msg::PercentageBeforeOf)};
  const std::optional<double> factor = percentFactor(node.op, pq->v);
  if (!factor) return Unexpected{calcError(Msg::CantWorkOut)};
  return scaleValue(*x, *factor);
}

// The inverse of `evalPctOp`: the value after the percentage is known and the one before it is
// sought. If 20% off something is 40, the factor is 0.8 and the answer 40 × 1.25 = 50.
Expected<Value> evalPctWhat(const PctWhatNode& node, EvalContext& ctx) {
  auto p = operand(node.p, ctx);
  if (!p) return p;
  auto x = operand(node.e, ctx);
  if (!x) return x;
  const Quantity* pq = percentage(*p);
  if (!pq) return Unexpected{calcError(Msg::PercentageBeforeOfWhatIs)};
  const std::optional<double> factor = percentFactor(node.op, pq->v);
  if (!factor) return Unexpected{calcError(Msg::CantWorkOut)};
  // 0% of, 100% off and −100% on all give the factor 0, from which no starting value can be
  // recovered; without this test the next line would divide by zero.
  if (*factor == 0) return Unexpected{calcError(Msg::PercentageLeavesNothing)};
  return scaleValue(*x, 1 / *factor);
}

// Expresses `a` as a percentage relative to `b`, from their ratio. For 40 and 50 the ratio is 0.8:
// "of" gives 0.8 (80%), "on" gives −0.2 (−20%) and "off" gives 0.2 (20%).
Expected<Value> evalAsPct(const AsPctNode& node, EvalContext& ctx) {
  auto a = operand(node.a, ctx);
  if (!a) return a;
  auto b = operand(node.b, ctx);
  if (!b) return b;
  auto q = divideValues(*a, *b, ctx.values);
  if (!q) return q;
  // The ratio must be a bare number. A length over a time divides well enough but is no
  // percentage, so that case is reported as two values that cannot be compared.
  const Quantity* qq = plainQuantity(*q);
  if (!qq) return Unexpected{incompatibleError(*a, *b, "compare")};
  double v;
  switch (node.op) {
    case PercentOp::Of: v = qq->v; break;
    case PercentOp::On: v = qq->v - 1; break;
    case PercentOp::Off: v = 1 - qq->v; break;
    default: return Unexpected{calcError(Msg::CantWorkOut)};
  }
  Quantity r = plainNumber(v);
  r.pct = true;
  return Value{std::move(r)};
}

Expected<Value> evalPer(const PerNode& node, EvalContext& ctx) {
  auto a = operand(node.a, ctx);
  if (!a) return a;
  auto b = operand(node.b, ctx);
  if (!b) return b;
  return divideValues(*a, *b, ctx.values);
}

// Arguments are worked out in written order, and the first failure ends the call before the
// function runs.
Expected<Value> evalCall(const CallNode& node, EvalContext& ctx) {
  std::vector<Value> args;
  args.reserve(node.args.size());
  for (const Node* arg : node.args) {
    auto v = operand(arg, ctx);
    if (!v) return v;
    args.push_back(std::move(*v));
  }
  return callFunction(node.f, args, ctx);
}

// Variables come first, so a variable called `e` or `pi` hides the constant. It must match in
// case, while constants do not: with only `pi` defined as a variable, `PI` still gives the
// constant.
Expected<Value> evalName(const NameNode& node, EvalContext& ctx) {
  if (const Value* v = ctx.variable(node.name)) return *v;
  if (auto c = constantValue(node.name)) return Value{plainNumber(*c)};
  return Unexpected{calcError(Msg::UnknownWord, {node.name})};
}

// The word leaves the number unchanged, so the result is that of `node.e` alone. If the word is
// also a variable, dropping it would silently ignore its value, so an operator is asked for
// instead.
Expected<Value> evalCount(const CountNode& node, EvalContext& ctx) {
  if (ctx.variable(node.word)) return Unexpected{calcError(Msg::OperatorBeforeWord, {node.word})};
  return operand(node.e, ctx);
}

Expected<Value> nowValue(const Zone* zone, EvalContext& ctx) {
  // Set before anything can fail, so a line whose reading of the clock ends in an error is marked
  // too.
  ctx.readNow = true;
  std::optional<Zone> in;
  if (zone) in = *zone;
  auto t = nowIn(ctx.values.zoneClock(), in, ctx.zone, ctx.opts.now);
  if (!t) return Unexpected{t.error()};
  return Value{timeOf(*t)};
}

// Counts from the day number stored in the context and does not read the instant, so `readNow`
// stays as it was.
Expected<Value> dayValue(std::int64_t offset, EvalContext& ctx) {
  auto d = dateAddDays(ctx.today, static_cast<double>(offset));
  if (!d) return Unexpected{d.error()};
  return Value{DateValue{*d}};
}

Expected<Value> evalKw(const KwNode& node, EvalContext& ctx) {
  switch (node.k) {
    case Keyword::Prev:
      if (!ctx.prev) return Unexpected{calcError(Msg::NoAnswerAbove)};
      return *ctx.prev;
    case Keyword::Today: return dayValue(0, ctx);
    case Keyword::Tomorrow: return dayValue(1, ctx);
    case Keyword::Yesterday: return dayValue(-1, ctx);
    case Keyword::Now: return nowValue(node.zone, ctx);
  }
  return Unexpected{calcError(Msg::CantWorkOut)};
}

// A sum that failed earlier gives its stored error again, so every line asking for it reports the
// original cause.
Expected<Value> runningSumValue(const std::optional<RunningSum>& sum) {
  if (!sum) return Unexpected{calcError(Msg::NothingToAddUp)};
  if (sum->error) return Unexpected{*sum->error};
  if (!sum->value) return Unexpected{calcError(Msg::NothingToAddUp)};
  return *sum->value;
}

Expected<Value> evalAgg(const AggNode& node, EvalContext& ctx) {
  // Stands in for a tag that has no values yet. Leaving `entry` null would mean "no tag" below and
  // answer from the block instead.
  static const TaggedValues kNothingTagged;
  const TaggedValues* entry = nullptr;
  if (node.tag) {
    entry = ctx.tagged.values(*node.tag);
    if (!entry) entry = &kNothingTagged;
  }
  switch (node.f) {
    case Aggregate::Sum:
    case Aggregate::Total:
      // With a tag, sum and total are the same; without one, total covers the whole run and sum
      // only the current block.
      if (entry) return runningSumValue(entry->sum);
      return runningSumValue(node.f == Aggregate::Total ? ctx.allSum : ctx.blockSum);
    case Aggregate::Avg:
    case Aggregate::Min:
    case Aggregate::Max:
    case Aggregate::Median:
      // The lists are passed by reference, not copied: `orderOf` recognises a list by its address,
      // and a copy would lose the order kept for it.
      return entry ? aggregateRunList(node.f, entry->values, entry->sum, ctx)
                   : aggregateRunList(node.f, ctx.block, ctx.blockSum, ctx);
  }
  return Unexpected{calcError(Msg::CantWorkOut)};
}

Expected<Value> evalDate(const DateNode& node, EvalContext& ctx) {
  std::optional<std::int64_t> year;
  if (node.y) year = *node.y;
  auto d = dateOfParts(year, node.m, node.d, ctx.today);
  if (!d) return Unexpected{d.error()};
  return Value{DateValue{*d}};
}

Expected<Value> evalTod(const TodNode& node, EvalContext& ctx) {
  std::optional<Zone> zone;
  if (node.zone) zone = *node.zone;
  auto t = timeOfDay(ctx.values.zoneClock(), node.h, node.m, node.s, zone, ctx.zone, ctx.opts.now);
  if (!t) return Unexpected{t.error()};
  return Value{timeOf(*t)};
}

// `a` is the distance and `b` the starting point, so 3 days before a date is `b` − `a`. They are
// still worked out in written order, which decides whose error is reported.
Expected<Value> evalRel(const RelNode& node, EvalContext& ctx) {
  auto a = operand(node.a, ctx);
  if (!a) return a;
  auto b = operand(node.b, ctx);
  if (!b) return b;
  switch (node.op) {
    case RelOp::Before: return addValues(*b, *a, -1, ctx.values);
    case RelOp::From:
    case RelOp::After: return addValues(*b, *a, +1, ctx.values);
  }
  return Unexpected{calcError(Msg::CantWorkOut)};
}

Expected<Value> evalAgo(const AgoNode& node, EvalContext& ctx) {
  auto x = operand(node.e, ctx);
  if (!x) return x;
  const Quantity* q = asQuantity(*x);
  if (!q || q->cur || q->pct || q->temp || !sameDimension(q->dim, dimensions::T))
    return Unexpected{calcError(Msg::LengthOfTimeBeforeAgo)};
  // The quantity is in seconds. Rounding to nine places keeps tiny floating-point remainders from
  // turning a whole number of days into a fraction. 48 hours is 172,800 / 86,400 = 2, a whole
  // number; 90 minutes is 0.0625, which is not.
  const double days = roundTo(q->v / 86'400, 9);
  // The finite test is needed because infinity equals its own truncation and would pass as a whole
  // number.
  const bool wholeDays = std::isfinite(days) && std::trunc(days) == days;
  // Months and whole days are counted back from today and give a date, so 24 hours ago is a date,
  // as is a length of zero. Other lengths are counted from the present instant, which also sets
  // `readNow`.
  if (q->months || wholeDays) {
    auto today = dayValue(0, ctx);
    if (!today) return today;
    return addValues(*today, *x, -1, ctx.values);
  }
  auto now = nowValue(nullptr, ctx);
  if (!now) return now;
  return addValues(*now, *x, -1, ctx.values);
}

Expected<Value> evalConv(const ConvNode& node, EvalContext& ctx) {
  const ConversionTarget& to = node.to;
  // Tested before the operand is worked out, because `evalCount` drops the word: the bare number
  // would then be converted as if the unknown word had never been written.
  if (const auto* count = Node::of<CountNode>(node.e);
      count && (to.t == TargetKind::Unit || to.t == TargetKind::Cur))
    return Unexpected{calcError(Msg::UnknownUnitWord, {count->word})};
  auto x = operand(node.e, ctx);
  if (!x) return x;
  return convertValue(*x, to, ctx.values);
}

Expected<Value> evalNeg(const NegNode& node, EvalContext& ctx) {
  auto x = operand(node.e, ctx);
  if (!x) return x;
  return negateValue(*x);
}

Expected<Value> evalFact(const FactNode& node, EvalContext& ctx) {
  auto x = operand(node.e, ctx);
  if (!x) return x;
  auto f = factorial(*x);
  if (!f) return Unexpected{f.error()};
  return Value{plainNumber(*f)};
}

// The rule of each kind of node.
struct Rule {
  // A reference, so what the rules note while walking, such as `readNow`, lands in the caller's
  // context.
  EvalContext& ctx;
  Expected<Value> operator()(const NumNode& n) const { return Value{plainNumber(n.v)}; }
  Expected<Value> operator()(const ClockNode& n) const { return evalClock(n, ctx); }
  Expected<Value> operator()(const UnitNode& n) const { return evalUnit(n, ctx); }
  Expected<Value> operator()(const CurNode& n) const { return evalCur(n, ctx); }
  Expected<Value> operator()(const PctNode& n) const { return evalPct(n, ctx); }
  Expected<Value> operator()(const NegNode& n) const { return evalNeg(n, ctx); }
  Expected<Value> operator()(const FactNode& n) const { return evalFact(n, ctx); }
  Expected<Value> operator()(const BinNode& n) const { return evalBin(n, ctx); }
  Expected<Value> operator()(const PctOpNode& n) const { return evalPctOp(n, ctx); }
  Expected<Value> operator()(const PctWhatNode& n) const { return evalPctWhat(n, ctx); }
  Expected<Value> operator()(const AsPctNode& n) const { return evalAsPct(n, ctx); }
  Expected<Value> operator()(const PerNode& n) const { return evalPer(n, ctx); }
  Expected<Value> operator()(const CallNode& n) const { return evalCall(n, ctx); }
  Expected<Value> operator()(const NameNode& n) const { return evalName(n, ctx); }
  Expected<Value> operator()(const CountNode& n) const { return evalCount(n, ctx); }
  Expected<Value> operator()(const KwNode& n) const { return evalKw(n, ctx); }
  Expected<Value> operator()(const AggNode& n) const { return evalAgg(n, ctx); }
  Expected<Value> operator()(const DateNode& n) const { return evalDate(n, ctx); }
  Expected<Value> operator()(const TodNode& n) const { return evalTod(n, ctx); }
  Expected<Value> operator()(const RelNode& n) const { return evalRel(n, ctx); }
  Expected<Value> operator()(const AgoNode& n) const { return evalAgo(n, ctx); }
  Expected<Value> operator()(const ConvNode& n) const { return evalConv(n, ctx); }
};

Expected<Value> evaluate(const Node& node, EvalContext& ctx) {
  // A kind number past the known ones has no rule, so it ends as an error before `visitNode` is
  // reached.
  if (static_cast<int>(node.t) >= kNodeKindCount) return Unexpected{calcError(Msg::CantWorkOut)};
  return visitNode(node, Rule{ctx});
}

}  // namespace

// ---------------------------------------------------------------- the context

EvalContext EvalContext::forOptions(EngineOptions opts, ZoneClock* clock) {
  EvalContext ctx;
  ctx.opts = std::move(opts);
  ctx.clock = clock;
  // This first call puts the given clock into `values`, so the zone is looked up through it;
  // `values.zone` still holds the default at this point.
  ZoneClock& zc = ctx.valueContext().zoneClock();
  ctx.zone = zc.zoneOfOptions(ctx.opts);
  // The fallback below clamps before dividing: an instant of 1e16 becomes 8.64e15, which is day
  // 100,000,000. Rounding down puts −1 ms on day −1 rather than day 0, and an instant that is not
  // finite counts as day 0.
  auto today = todayIn(zc, ctx.zone, ctx.opts.now);
  // An instant outside the calendar's range cannot come from a real clock; count its day
  // in UTC rather than fail every line.
  ctx.today =
      today
          ? *today
          : static_cast<std::int64_t>(
                std::isfinite(ctx.opts.now)
                    ? std::floor(std::fmax(std::fmin(ctx.opts.now, 8.64e15), -8.64e15) / kMsPerDay)
                    : 0);
  // Repeated because `zone` was set after the first call.
  ctx.valueContext();
  return ctx;
}

ValueContext& EvalContext::valueContext() {
  // Called for every line and every sum: copy only what changed.
  if (values.currency != opts.currency) values.currency = opts.currency;
  // A borrowed pointer: `opts.rates` keeps ownership, so replacing the rates calls for another
  // refresh before `values` is used.
  values.rates = opts.rates.get();
  values.units = opts.units;
  if (values.zone != zone) values.zone = zone;
  values.clock = clock;
  // The lookup captures `this`. After a copy or a move it would still read the other context's
  // variables; `variablesOf` then differs from `this` and the lookup is made anew.
  if (variablesOf != this || !values.variable) {
    values.variable = [this](std::string_view name) { return variable(name); };
    variablesOf = this;
  }
  return values;
}

std::optional<double> constantValue(std::string_view name) {
  const std::string lower = toLowerUtf8(name);
  if (lower == "pi" || lower == "π") return 3.141592653589793;
  if (lower == "e") return 2.718281828459045;
  if (lower == "tau") return 6.283185307179586;
  return std::nullopt;
}

// Accepts the same names as `evalName` can resolve; the two must change together.
bool isKnownName(std::string_view name, const EvalContext& ctx) {
  return ctx.variable(name) || constantValue(name).has_value();
}

Expected<Value> evaluateNode(const Node& node, EvalContext& ctx) {
  // Once per tree is enough: the walk does not change the options, zone or clock that `values` is
  // filled from.
  ctx.valueContext();
  return evaluate(node, ctx);
}

}  // namespace vorlin
