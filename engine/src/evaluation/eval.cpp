#include "evaluation/eval.hpp"

#include <cmath>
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

const Quantity* plainQuantity(const Value& v) {
  const Quantity* q = asQuantity(v);
  return q && isPlainNumber(*q) ? q : nullptr;
}

const Quantity* percentage(const Value& v) {
  const Quantity* q = asQuantity(v);
  return q && q->pct ? q : nullptr;
}

// Each kind's rule lives in its own function so that the recursive walk keeps only the
// locals of the node being worked on on the stack.
Expected<Value> evaluate(const Node& node, EvalContext& ctx);

Expected<Value> operand(const NodePtr& child, EvalContext& ctx) {
  if (!child) return Unexpected{calcError(Msg::CantWorkOut)};
  return evaluate(*child, ctx);
}

Expected<Value> evalUnit(const Node& node, EvalContext& ctx) {
  if (node.e && node.e->t == NodeKind::Clock) {
    std::vector<double> parts(node.e->parts.begin(), node.e->parts.end());
    return clockDuration(parts, node.atoms, ctx.values);
  }
  auto x = operand(node.e, ctx);
  if (!x) return x;
  return applyUnit(*x, node.atoms, ctx.values);
}

Expected<Value> evalClock(const Node& node, EvalContext& ctx) {
  if (node.parts.size() < 2) return Unexpected{calcError(Msg::CantWorkOut)};
  const double s = node.parts.size() > 2 ? node.parts[2] : 0;
  auto t = timeOfDay(ctx.values.zoneClock(), node.parts[0], node.parts[1], s, std::nullopt,
                     ctx.zone, ctx.opts.now);
  if (!t) return Unexpected{t.error()};
  return Value{timeOf(*t)};
}

Expected<Value> evalCur(const Node& node, EvalContext& ctx) {
  auto x = operand(node.e, ctx);
  if (!x) return x;
  const Quantity* q = plainQuantity(*x);
  if (!q) return Unexpected{calcError(Msg::CantMakeMoney, {describeValue(*x)})};
  return Value{moneyOf(q->v, resolveCurrency(node.code, ctx.opts.currency))};
}

Expected<Value> evalPct(const Node& node, EvalContext& ctx) {
  auto x = operand(node.e, ctx);
  if (!x) return x;
  const Quantity* q = plainQuantity(*x);
  if (!q) return Unexpected{calcError(Msg::CantTakeAsPercentage, {describeValue(*x)})};
  Quantity r = *q;
  r.v = q->v / 100;
  r.pct = true;
  return Value{std::move(r)};
}

Expected<Value> evalBin(const Node& node, EvalContext& ctx) {
  auto a = operand(node.a, ctx);
  if (!a) return a;
  auto b = operand(node.b, ctx);
  if (!b) return b;
  const std::string& op = node.op;
  if (op == "+") return addValues(*a, *b, +1, ctx.values);
  if (op == "-") return addValues(*a, *b, -1, ctx.values);
  if (op == "*") return multiplyValues(*a, *b);
  if (op == "/") return divideValues(*a, *b, ctx.values);
  if (op == "^") return powerValues(*a, *b);
  if (op == "mod") return remainderValues(*a, *b, ctx.values);
  if (op == "&" || op == "|" || op == "xor" || op == "<<" || op == ">>")
    return bitwiseValues(op, *a, *b);
  return Unexpected{calcError(Msg::CantWorkOut)};
}

Expected<Value> evalPctOp(const Node& node, EvalContext& ctx) {
  auto p = operand(node.p, ctx);
  if (!p) return p;
  auto x = operand(node.e, ctx);
  if (!x) return x;
  const Quantity* pq = percentage(*p);
  if (!pq) return Unexpected{calcError(Msg::PercentageBeforeOf)};
  if (node.op == "of") return scaleValue(*x, pq->v);
  if (node.op == "off") return scaleValue(*x, 1 - pq->v);
  if (node.op == "on") return scaleValue(*x, 1 + pq->v);
  return Unexpected{calcError(Msg::CantWorkOut)};
}

Expected<Value> evalPctWhat(const Node& node, EvalContext& ctx) {
  auto p = operand(node.p, ctx);
  if (!p) return p;
  auto x = operand(node.e, ctx);
  if (!x) return x;
  const Quantity* pq = percentage(*p);
  if (!pq) return Unexpected{calcError(Msg::PercentageBeforeOfWhatIs)};
  double factor;
  if (node.op == "of")
    factor = pq->v;
  else if (node.op == "on")
    factor = 1 + pq->v;
  else if (node.op == "off")
    factor = 1 - pq->v;
  else
    return Unexpected{calcError(Msg::CantWorkOut)};
  if (factor == 0) return Unexpected{calcError(Msg::PercentageLeavesNothing)};
  return scaleValue(*x, 1 / factor);
}

Expected<Value> evalAsPct(const Node& node, EvalContext& ctx) {
  auto a = operand(node.a, ctx);
  if (!a) return a;
  auto b = operand(node.b, ctx);
  if (!b) return b;
  auto q = divideValues(*a, *b, ctx.values);
  if (!q) return q;
  const Quantity* qq = plainQuantity(*q);
  if (!qq) return Unexpected{incompatibleError(*a, *b, "compare")};
  double v;
  if (node.op == "of")
    v = qq->v;
  else if (node.op == "on")
    v = qq->v - 1;
  else if (node.op == "off")
    v = 1 - qq->v;
  else
    return Unexpected{calcError(Msg::CantWorkOut)};
  Quantity r = plainNumber(v);
  r.pct = true;
  return Value{std::move(r)};
}

Expected<Value> evalPer(const Node& node, EvalContext& ctx) {
  auto a = operand(node.a, ctx);
  if (!a) return a;
  auto b = operand(node.b, ctx);
  if (!b) return b;
  return divideValues(*a, *b, ctx.values);
}

Expected<Value> evalCall(const Node& node, EvalContext& ctx) {
  std::vector<Value> args;
  args.reserve(node.args.size());
  for (const NodePtr& arg : node.args) {
    auto v = operand(arg, ctx);
    if (!v) return v;
    args.push_back(std::move(*v));
  }
  return callFunction(node.f, args, ctx);
}

Expected<Value> evalName(const Node& node, EvalContext& ctx) {
  if (auto it = ctx.vars.find(node.name); it != ctx.vars.end()) return it->second;
  if (auto c = constantValue(node.name)) return Value{plainNumber(*c)};
  return Unexpected{calcError(Msg::UnknownWord, {node.name})};
}

Expected<Value> evalCount(const Node& node, EvalContext& ctx) {
  if (ctx.vars.count(node.word)) return Unexpected{calcError(Msg::OperatorBeforeWord, {node.word})};
  return operand(node.e, ctx);
}

Expected<Value> nowValue(const std::optional<Zone>& zone, EvalContext& ctx) {
  ctx.readNow = true;
  auto t = nowIn(ctx.values.zoneClock(), zone, ctx.zone, ctx.opts.now);
  if (!t) return Unexpected{t.error()};
  return Value{timeOf(*t)};
}

Expected<Value> dayValue(std::int64_t offset, EvalContext& ctx) {
  auto d = dateAddDays(ctx.today, static_cast<double>(offset));
  if (!d) return Unexpected{d.error()};
  return Value{DateValue{*d}};
}

Expected<Value> evalKw(const Node& node, EvalContext& ctx) {
  const std::string& k = node.k;
  if (k == "prev") {
    if (!ctx.prev) return Unexpected{calcError(Msg::NoAnswerAbove)};
    return *ctx.prev;
  }
  if (k == "today") return dayValue(0, ctx);
  if (k == "tomorrow") return dayValue(1, ctx);
  if (k == "yesterday") return dayValue(-1, ctx);
  if (k == "now") return nowValue(node.zone, ctx);
  return Unexpected{calcError(Msg::CantWorkOut)};
}

Expected<Value> runningSumValue(const std::optional<RunningSum>& sum) {
  if (!sum) return Unexpected{calcError(Msg::NothingToAddUp)};
  if (sum->error) return Unexpected{*sum->error};
  if (!sum->value) return Unexpected{calcError(Msg::NothingToAddUp)};
  return *sum->value;
}

Expected<Value> evalAgg(const Node& node, EvalContext& ctx) {
  static const TaggedValues kNothingTagged;
  const TaggedValues* entry = nullptr;
  if (node.tag) {
    auto it = ctx.tagged.find(*node.tag);
    entry = it != ctx.tagged.end() ? &it->second : &kNothingTagged;
  }
  const std::string& f = node.f;
  if (f == "sum" || f == "total") {
    if (entry) return runningSumValue(entry->sum);
    return runningSumValue(f == "total" ? ctx.allSum : ctx.blockSum);
  }
  if (f == "avg" || f == "min" || f == "max" || f == "median")
    return entry ? aggregateRunList(f, entry->values, entry->sum, ctx)
                 : aggregateRunList(f, ctx.block, ctx.blockSum, ctx);
  return Unexpected{calcError(Msg::CantWorkOut)};
}

Expected<Value> evalDate(const Node& node, EvalContext& ctx) {
  std::optional<std::int64_t> year;
  if (node.y) year = *node.y;
  auto d = dateOfParts(year, node.m, node.d, ctx.today);
  if (!d) return Unexpected{d.error()};
  return Value{DateValue{*d}};
}

Expected<Value> evalTod(const Node& node, EvalContext& ctx) {
  auto t =
      timeOfDay(ctx.values.zoneClock(), node.h, node.m, node.s, node.zone, ctx.zone, ctx.opts.now);
  if (!t) return Unexpected{t.error()};
  return Value{timeOf(*t)};
}

Expected<Value> evalRel(const Node& node, EvalContext& ctx) {
  auto a = operand(node.a, ctx);
  if (!a) return a;
  auto b = operand(node.b, ctx);
  if (!b) return b;
  if (node.op == "before") return addValues(*b, *a, -1, ctx.values);
  if (node.op == "from" || node.op == "after") return addValues(*b, *a, +1, ctx.values);
  return Unexpected{calcError(Msg::CantWorkOut)};
}

Expected<Value> evalAgo(const Node& node, EvalContext& ctx) {
  auto x = operand(node.e, ctx);
  if (!x) return x;
  const Quantity* q = asQuantity(*x);
  if (!q || q->cur || q->pct || q->temp || !sameDimension(q->dim, dimensions::T))
    return Unexpected{calcError(Msg::LengthOfTimeBeforeAgo)};
  const double days = roundTo(q->v / 86'400, 9);
  const bool wholeDays = std::isfinite(days) && std::trunc(days) == days;
  if (q->months || wholeDays) {
    auto today = dayValue(0, ctx);
    if (!today) return today;
    return addValues(*today, *x, -1, ctx.values);
  }
  auto now = nowValue(std::nullopt, ctx);
  if (!now) return now;
  return addValues(*now, *x, -1, ctx.values);
}

Expected<Value> evalConv(const Node& node, EvalContext& ctx) {
  if (!node.to) return Unexpected{calcError(Msg::CantWorkOut)};
  const ConversionTarget& to = *node.to;
  if (node.e && node.e->t == NodeKind::Count &&
      (to.t == TargetKind::Unit || to.t == TargetKind::Cur))
    return Unexpected{calcError(Msg::UnknownUnitWord, {node.e->word})};
  auto x = operand(node.e, ctx);
  if (!x) return x;
  return convertValue(*x, to, ctx.values);
}

Expected<Value> evaluate(const Node& node, EvalContext& ctx) {
  switch (node.t) {
    case NodeKind::Num: return Value{plainNumber(node.v)};
    case NodeKind::Clock: return evalClock(node, ctx);
    case NodeKind::Unit: return evalUnit(node, ctx);
    case NodeKind::Cur: return evalCur(node, ctx);
    case NodeKind::Pct: return evalPct(node, ctx);
    case NodeKind::Neg: {
      auto x = operand(node.e, ctx);
      if (!x) return x;
      return negateValue(*x);
    }
    case NodeKind::Fact: {
      auto x = operand(node.e, ctx);
      if (!x) return x;
      auto f = factorial(*x);
      if (!f) return Unexpected{f.error()};
      return Value{plainNumber(*f)};
    }
    case NodeKind::Bin: return evalBin(node, ctx);
    case NodeKind::PctOp: return evalPctOp(node, ctx);
    case NodeKind::PctWhat: return evalPctWhat(node, ctx);
    case NodeKind::AsPct: return evalAsPct(node, ctx);
    case NodeKind::Per: return evalPer(node, ctx);
    case NodeKind::Call: return evalCall(node, ctx);
    case NodeKind::Name: return evalName(node, ctx);
    case NodeKind::Count: return evalCount(node, ctx);
    case NodeKind::Kw: return evalKw(node, ctx);
    case NodeKind::Agg: return evalAgg(node, ctx);
    case NodeKind::Date: return evalDate(node, ctx);
    case NodeKind::Tod: return evalTod(node, ctx);
    case NodeKind::Rel: return evalRel(node, ctx);
    case NodeKind::Ago: return evalAgo(node, ctx);
    case NodeKind::Conv: return evalConv(node, ctx);
  }
  return Unexpected{calcError(Msg::CantWorkOut)};
}

}  // namespace

// ---------------------------------------------------------------- the context

EvalContext EvalContext::forOptions(EngineOptions opts, ZoneClock* clock) {
  EvalContext ctx;
  ctx.opts = std::move(opts);
  ctx.clock = clock;
  ZoneClock& zc = ctx.valueContext().zoneClock();
  ctx.zone = zc.zoneOfOptions(ctx.opts);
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
  ctx.valueContext();
  return ctx;
}

ValueContext& EvalContext::valueContext() {
  // Called for every line and every sum: copy only what changed.
  if (values.currency != opts.currency) values.currency = opts.currency;
  values.rates = opts.rates.get();
  values.units = opts.units;
  if (values.zone != zone) values.zone = zone;
  values.clock = clock;
  if (variablesOf != this || !values.variable) {
    values.variable = [this](std::string_view name) -> const Value* {
      auto it = vars.find(std::string(name));
      return it == vars.end() ? nullptr : &it->second;
    };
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

bool isKnownName(std::string_view name, const EvalContext& ctx) {
  return ctx.vars.count(std::string(name)) > 0 || constantValue(name).has_value();
}

Expected<Value> evaluateNode(const Node& node, EvalContext& ctx) {
  ctx.valueContext();
  return evaluate(node, ctx);
}

}  // namespace vorlin
