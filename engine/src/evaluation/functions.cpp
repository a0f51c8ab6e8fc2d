/*
 * Looks a call's name up in a fixed table and runs the handler found there. Apart from the
 * aggregates, handlers check the argument count first; the numeric ones then read doubles out of
 * the arguments, compute, and wrap the answer as a plain number, percentage, angle or money. A
 * failure at any step returns at once as an error value, in the handlers mostly through two local
 * macros. Rounding, roots, factorials and loan payments live in functions declared in the header,
 * which the handlers call like any outside caller. The one piece of shared state is the name
 * lookup, built on first use and only read afterwards.
 */
#include "evaluation/functions.hpp"

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "evaluation/eval.hpp"
#include "evaluation/messages.hpp"
#include "format/format.hpp"
#include "time/datetime.hpp"
#include "values/arithmetic.hpp"

namespace vorlin {

namespace {

// 365.2425 × 86,400. yearsArg divides by it, so it relies on lengths of time being held in
// seconds.
constexpr double kSecondsPerYear = 31'556'952;  // 365.2425 days

// The pct flag alone is not enough: a quantity that also carries a currency, a temperature or a
// dimension is refused.
bool isPercentage(const Quantity& q) {
  return q.pct && !q.cur && !q.temp && isDimensionless(q.dim);
}

// The number of a plain number or a percentage; none for anything else.
std::optional<double> plainOrPercentage(const Value* x) {
  // A null pointer stands for a missing argument and ends up as the same "none" as a wrong kind,
  // so the readers need no separate check.
  const Quantity* q = x ? asQuantity(*x) : nullptr;
  if (!q || !(isPlainNumber(*q) || isPercentage(*q))) return std::nullopt;
  return q->v;
}

// A per-time price or a percentage per time is not a length of time, hence the flags are tested
// besides the dimension.
bool isLengthOfTime(const Quantity& q) {
  return !q.cur && !q.pct && !q.temp && sameDimension(q.dim, dimensions::T);
}

std::string countText(std::size_t n) { return std::to_string(n); }

// v is the fraction, not the points: 0.05 makes 5%. plainOrPercentage hands back the same
// fraction, so results can be fed into another function.
Value percentageOf(double v) {
  Quantity q = plainNumber(v);
  q.pct = true;
  return Value{std::move(q)};
}

// The finite test must stay: trunc(infinity) equals infinity, so the comparison alone would call
// it whole.
bool isWhole(double x) { return std::isfinite(x) && std::trunc(x) == x; }

// ---------------------------------------------------------------- the functions
// Each gets the name as the call has it (for messages), the arguments and the context.

using Handler = Expected<Value> (*)(std::string_view, std::span<const Value>, EvalContext&);

// Leaves the enclosing function when expr yields an error. The do/while makes it one statement, so
// it takes a semicolon and nests under an if.
#define VORLIN_CHECK(expr)                                                     \
  do {                                                                         \
    if (auto vorlin_err_ = (expr)) return Unexpected{std::move(*vorlin_err_)}; \
  } while (0)

// Declares var as a const double, or leaves the enclosing function with the reader's error. It
// expands to several statements and var must outlive them, so it can't be wrapped in a block, and
// it must not be the unbraced body of an if. The pasted name lets several reads share a scope as
// long as each var differs.
#define VORLIN_READ(var, expr)                              \
  auto var##_read_ = (expr);                                \
  if (!var##_read_) return Unexpected{var##_read_.error()}; \
  const double var = *var##_read_

// The four rounding functions differ only in step. The decimals are read before the value is
// looked at, so a bad second argument is reported ahead of a value that can't be rounded. Without
// a second argument it rounds to whole numbers.
Expected<Value> rounding(RoundStep step, std::string_view name, std::span<const Value> args) {
  VORLIN_CHECK(checkArity(name, args, 1, 2));
  double decimals = 0;
  if (args.size() > 1) {
    VORLIN_READ(d, plainArg(name, &args[1]));
    decimals = d;
  }
  return roundValue(step, args[0], decimals);
}

Expected<Value> fnRound(std::string_view n, std::span<const Value> a, EvalContext&) {
  return rounding(RoundStep::HalfAwayFromZero, n, a);
}
Expected<Value> fnFloor(std::string_view n, std::span<const Value> a, EvalContext&) {
  return rounding(RoundStep::Down, n, a);
}
Expected<Value> fnCeil(std::string_view n, std::span<const Value> a, EvalContext&) {
  return rounding(RoundStep::Up, n, a);
}
Expected<Value> fnTrunc(std::string_view n, std::span<const Value> a, EvalContext&) {
  return rounding(RoundStep::TowardZero, n, a);
}

Expected<Value> fnAbs(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 1, 1));
  const Quantity* q = asQuantity(args[0]);
  if (!q) return Unexpected{calcError(Msg::CantTakeSize, {describeValue(args[0])})};
  // An absolute temperature comes back unchanged, even one whose number is negative.
  if (q->temp) return args[0];
  Quantity r = *q;
  r.v = std::fabs(q->v);
  // The calendar month count carries the sign too; leaving it negative would contradict the
  // positive length in v.
  if (r.months) r.months = std::fabs(*r.months);
  return Value{std::move(r)};
}

Expected<Value> fnSqrt(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 1, 1));
  return rootOf(args[0], 2);
}

Expected<Value> fnCbrt(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 1, 1));
  return rootOf(args[0], 3);
}

Expected<Value> fnRoot(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 2, 2));
  VORLIN_READ(degree, plainArg(name, &args[1]));
  // isWhole also turns away NaN and infinity, so rootOf never divides by zero or by a non-finite
  // degree on this path.
  if (!isWhole(degree) || degree < 1) return Unexpected{calcError(Msg::RootDegreeWhole)};
  return rootOf(args[0], degree);
}

Expected<Value> fnPow(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 2, 2));
  return powerValues(args[0], args[1]);
}

Expected<Value> fnMod(std::string_view name, std::span<const Value> args, EvalContext& ctx) {
  VORLIN_CHECK(checkArity(name, args, 2, 2));
  return remainderValues(args[0], args[1], ctx.valueContext());
}

// F is a template argument rather than a captured value, so each instance is an ordinary function
// that fits the Handler pointer in the table. Inputs outside F's domain give NaN, which realResult
// turns into an error: ln(-1) fails, while ln(0) passes as minus infinity.
template <double (*F)(double)>
Expected<Value> realOfPlain(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 1, 1));
  VORLIN_READ(x, plainArg(name, &args[0]));
  return realResult(F(x));
}

// The standard functions are overloaded, and the standard doesn't promise that their addresses can
// be taken. These wrappers give the templates a single double(double) each.
double lnOf(double x) { return std::log(x); }
double log2Of(double x) { return std::log2(x); }
double log10Of(double x) { return std::log10(x); }
double expOf(double x) { return std::exp(x); }
double sinhOf(double x) { return std::sinh(x); }
double coshOf(double x) { return std::cosh(x); }
double tanhOf(double x) { return std::tanh(x); }
double sinOf(double x) { return std::sin(x); }
double cosOf(double x) { return std::cos(x); }
double tanOf(double x) { return std::tan(x); }
double asinOf(double x) { return std::asin(x); }
double acosOf(double x) { return std::acos(x); }
double atanOf(double x) { return std::atan(x); }

Expected<Value> fnLog(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 1, 2));
  VORLIN_READ(x, plainArg(name, &args[0]));
  // One argument means base 10, not the natural logarithm; that is ln.
  if (args.size() < 2) return realResult(std::log10(x));
  VORLIN_READ(base, plainArg(name, &args[1]));
  // Change of base: log(8, 2) is 2.0794 / 0.6931, about 3.
  return realResult(std::log(x) / std::log(base));
}

Expected<Value> fnFact(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 1, 1));
  auto f = factorial(args[0]);
  if (!f) return Unexpected{f.error()};
  return Value{plainNumber(*f)};
}

template <double (*F)(double)>
Expected<Value> trig(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 1, 1));
  // Whatever unit the angle was written in, x is in radians here. The result passes through
  // snapTiny because pi isn't exact in a double: the sine of the nearest double is about 1.2e-16,
  // not 0.
  VORLIN_READ(x, angleArg(name, &args[0]));
  return realResult(snapTiny(F(x)));
}

template <double (*F)(double)>
Expected<Value> inverseTrig(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 1, 1));
  VORLIN_READ(x, plainArg(name, &args[0]));
  // asin and acos give NaN outside -1 to 1, which angleResult reports as having no real answer.
  return angleResult(F(x));
}

Expected<Value> fnFromUnix(std::string_view name, std::span<const Value> args, EvalContext& ctx) {
  VORLIN_CHECK(checkArity(name, args, 1, 1));
  VORLIN_READ(seconds, plainArg(name, &args[0]));
  // Seconds become milliseconds before the check, so checkInstant must be given the scaled number.
  // The zone and today's date come from the context, not from the call.
  auto ms = checkInstant(seconds * 1000);
  if (!ms) return Unexpected{ms.error()};
  return Value{TimeValue{*ms, ctx.zone, ctx.today}};
}

// Copies the arguments, as the aggregate operations are handed a vector while handlers receive a
// span.
std::vector<Value> asList(std::span<const Value> args) { return {args.begin(), args.end()}; }

// Neither this nor the four handlers below call checkArity, so an empty argument list goes on to
// the shared operation, which has to answer for it.
Expected<Value> fnSum(std::string_view, std::span<const Value> args, EvalContext& ctx) {
  return sumValues(asList(args), ctx);
}
Expected<Value> fnAvg(std::string_view, std::span<const Value> args, EvalContext& ctx) {
  return aggregateValues(Aggregate::Avg, asList(args), ctx);
}
Expected<Value> fnMin(std::string_view, std::span<const Value> args, EvalContext& ctx) {
  return aggregateValues(Aggregate::Min, asList(args), ctx);
}
Expected<Value> fnMax(std::string_view, std::span<const Value> args, EvalContext& ctx) {
  return aggregateValues(Aggregate::Max, asList(args), ctx);
}
Expected<Value> fnMedian(std::string_view, std::span<const Value> args, EvalContext& ctx) {
  return aggregateValues(Aggregate::Median, asList(args), ctx);
}

// Multiplies the amount by (1 + rate / periods) ^ (periods × years). At 5% over 2 years with one
// period a year the factor is 1.05² = 1.1025. The amount is never read as a number here;
// scaleValue gets the whole value and decides which kinds it takes.
Expected<Value> fnCompound(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 3, 4));
  VORLIN_READ(rate, rateArg(name, &args[1]));
  VORLIN_READ(years, yearsArg(name, &args[2]));
  double periods = 1;
  if (args.size() > 3) {
    VORLIN_READ(p, plainArg(name, &args[3]));
    periods = p;
  }
  return scaleValue(args[0], jsPow(1 + rate / periods, periods * years));
}

// The rate is per period and used as given, unlike the yearly rate of fnLoan. The answer takes its
// currency from the present value.
Expected<Value> fnPmt(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 3, 4));
  VORLIN_READ(rate, rateArg(name, &args[0]));
  VORLIN_READ(count, plainArg(name, &args[1]));
  VORLIN_READ(present, amountArg(name, &args[2]));
  double future = 0;
  if (args.size() > 3) {
    VORLIN_READ(f, amountArg(name, &args[3]));
    future = f;
  }
  auto payment = annuityPayment(rate, count, present, future);
  if (!payment) return Unexpected{payment.error()};
  return inCurrencyOf(args[2], *payment);
}

// Takes a yearly rate and a term in years, and pays monthly. The arguments are read last to first,
// so when several are wrong the term's error is the one reported.
Expected<Value> fnLoan(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 3, 3));
  VORLIN_READ(term, yearsArg(name, &args[2]));
  VORLIN_READ(rate, rateArg(name, &args[1]));
  VORLIN_READ(amount, amountArg(name, &args[0]));
  // Payments come in whole months: 1.3 years is 15.6 and counts as 16. A term under half a month,
  // such as 0.04 years (0.48), becomes 0 and is refused by annuityPayment.
  const double months = std::floor(term * 12 + 0.5);  // halves up
  auto payment = annuityPayment(rate / 12, months, amount, 0);
  if (!payment) return Unexpected{payment.error()};
  return inCurrencyOf(args[0], *payment);
}

// The present or future value's number, from the rate, the count, the payment and the
// other end's value.
double presentValueOf(double r, double n, double payment, double future) {
  // The general formula would be 0 / 0 at a zero rate; without interest the payments simply add
  // up.
  if (r == 0) return payment * n + future;
  // Discounts each end: two payments of 100 at 10% are worth 100 × (1 - 1/1.21) / 0.1, about
  // 173.55. Payment and future are added with the same sign.
  return payment * (1 - jsPow(1 + r, -n)) / r + future * jsPow(1 + r, -n);
}
// The same sum seen from the last period: two payments of 100 at 10% grow to 100 × 0.21 / 0.1 =
// 210, and a present amount grows by 1.21.
double futureValueOf(double r, double n, double payment, double present) {
  if (r == 0) return payment * n + present;
  return payment * (jsPow(1 + r, n) - 1) / r + present * jsPow(1 + r, n);
}

Expected<Value> fnPv(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 3, 4));
  VORLIN_READ(rate, rateArg(name, &args[0]));
  VORLIN_READ(n, plainArg(name, &args[1]));
  VORLIN_READ(payment, amountArg(name, &args[2]));
  double future = 0;
  if (args.size() > 3) {
    VORLIN_READ(f, amountArg(name, &args[3]));
    future = f;
  }
  return inCurrencyOf(args[2], presentValueOf(rate, n, payment, future));
}

Expected<Value> fnFv(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 3, 4));
  VORLIN_READ(rate, rateArg(name, &args[0]));
  VORLIN_READ(n, plainArg(name, &args[1]));
  VORLIN_READ(payment, amountArg(name, &args[2]));
  double present = 0;
  if (args.size() > 3) {
    VORLIN_READ(p, amountArg(name, &args[3]));
    present = p;
  }
  const double y = futureValueOf(rate, n, payment, present);
  const Quantity* pay = asQuantity(args[2]);
  // The payment's currency wins. When the payment is a bare number, such as 0 for a lump sum left
  // to grow, the present value's currency is used, so the answer still comes out as money.
  if (pay && isMoney(*pay)) return inCurrencyOf(args[2], y);
  if (args.size() > 3) return inCurrencyOf(args[3], y);
  return Value{plainNumber(y)};
}

// The monthly rate that compounds to the yearly one, not a twelfth of it: 12.6825% a year gives
// about 1%. fnLoan divides by 12 instead, so the two don't agree.
Expected<Value> fnMonthly(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 1, 1));
  VORLIN_READ(rate, rateArg(name, &args[0]));
  return percentageOf(jsPow(1 + rate, 1.0 / 12) - 1);
}

// Undoes fnMonthly: 1% a month is 1.01^12 - 1, about 12.6825% a year.
Expected<Value> fnAnnual(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 1, 1));
  VORLIN_READ(rate, rateArg(name, &args[0]));
  return percentageOf(jsPow(1 + rate, 12) - 1);
}

// Returns the tax alone, not the total: 200 at 10% gives 20. The table uses it for tip as well,
// and the name passed in keeps the messages apart.
Expected<Value> fnTax(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 2, 2));
  VORLIN_READ(rate, rateArg(name, &args[1]));
  return scaleValue(args[0], rate);
}

Expected<Value> fnPretax(std::string_view name, std::span<const Value> args, EvalContext&) {
  VORLIN_CHECK(checkArity(name, args, 2, 2));
  VORLIN_READ(rate, rateArg(name, &args[1]));
  // Divides the tax back out of a total that includes it: 110 at 10% gives 100, where taking off
  // 10% would give 99.
  return scaleValue(args[0], 1 / (1 + rate));
}

// One callable name. Aliases get rows of their own that share a handler.
struct FunctionRow {
  std::string_view name;
  // The name the function's messages use (arcsin reports as asin).
  std::string_view messageName;
  Handler handler;
};

// The 46 functions of the sheet language.
constexpr FunctionRow kFunctions[] = {
    {"round", "round", fnRound},
    {"floor", "floor", fnFloor},
    {"ceil", "ceil", fnCeil},
    {"trunc", "trunc", fnTrunc},
    {"abs", "abs", fnAbs},
    {"sqrt", "sqrt", fnSqrt},
    {"cbrt", "cbrt", fnCbrt},
    {"root", "root", fnRoot},
    {"pow", "pow", fnPow},
    {"mod", "mod", fnMod},
    {"ln", "ln", realOfPlain<lnOf>},
    {"log", "log", fnLog},
    {"log2", "log2", realOfPlain<log2Of>},
    {"log10", "log10", realOfPlain<log10Of>},
    {"exp", "exp", realOfPlain<expOf>},
    {"fact", "fact", fnFact},
    {"sin", "sin", trig<sinOf>},
    {"cos", "cos", trig<cosOf>},
    {"tan", "tan", trig<tanOf>},
    {"asin", "asin", inverseTrig<asinOf>},
    {"acos", "acos", inverseTrig<acosOf>},
    {"atan", "atan", inverseTrig<atanOf>},
    {"arcsin", "asin", inverseTrig<asinOf>},
    {"arccos", "acos", inverseTrig<acosOf>},
    {"arctan", "atan", inverseTrig<atanOf>},
    {"sinh", "sinh", realOfPlain<sinhOf>},
    {"cosh", "cosh", realOfPlain<coshOf>},
    {"tanh", "tanh", realOfPlain<tanhOf>},
    {"fromunix", "fromunix", fnFromUnix},
    {"sum", "sum", fnSum},
    {"avg", "avg", fnAvg},
    {"average", "average", fnAvg},
    {"mean", "mean", fnAvg},
    {"min", "min", fnMin},
    {"max", "max", fnMax},
    {"median", "median", fnMedian},
    {"compound", "compound", fnCompound},
    {"pmt", "pmt", fnPmt},
    {"loan", "loan", fnLoan},
    {"pv", "pv", fnPv},
    {"fv", "fv", fnFv},
    {"monthly", "monthly", fnMonthly},
    {"annual", "annual", fnAnnual},
    {"tax", "tax", fnTax},
    {"tip", "tip", fnTax},
    {"pretax", "pretax", fnPretax},
};
// Adding or removing a row means changing this number too, or the build stops.
static_assert(std::size(kFunctions) == 46);

// The map is built once, on the first call, and never freed, so it stays usable while the program
// shuts down. Its keys and pointers refer to kFunctions, which lasts as long as the program. If
// two rows had one name, the later would win.
const FunctionRow* findFunction(std::string_view name) {
  static const auto* byName = [] {
    auto* m = new std::unordered_map<std::string_view, const FunctionRow*>();
    for (const FunctionRow& row : kFunctions) (*m)[row.name] = &row;
    return m;
  }();
  auto it = byName->find(name);
  return it == byName->end() ? nullptr : it->second;
}

#undef VORLIN_CHECK
#undef VORLIN_READ

}  // namespace

// The lookup is exact, case included. An unknown name is reported as the caller wrote it, while a
// handler is given messageName.
Expected<Value> callFunction(std::string_view name, std::span<const Value> args, EvalContext& ctx) {
  const FunctionRow* row = findFunction(name);
  if (!row) return Unexpected{calcError(Msg::UnknownWord, {name})};
  return row->handler(row->messageName, args, ctx);
}

Expected<double> factorial(const Value& x) {
  const Quantity* q = asQuantity(x);
  // Infinity gets past this test, as it equals its own trunc, and is answered by the next line.
  if (!q || !isPlainNumber(*q) || std::isnan(q->v) || std::trunc(q->v) != q->v || q->v < 0)
    return Unexpected{calcError(Msg::FactorialNeedsWhole)};
  // 170! is about 7.26e306; 171! no longer fits in a double.
  if (q->v > 170) return HUGE_VAL;
  double product = 1;
  // For 0 and 1 the loop doesn't run and the answer is 1.
  for (double k = 2; k <= q->v; ++k) product *= k;
  return product;
}

// ---------------------------------------------------------------- argument readers

std::optional<CalcError> checkArity(std::string_view name, std::span<const Value> args,
                                    std::size_t min, std::size_t max) {
  if (args.size() >= min && args.size() <= max) return std::nullopt;
  // A fixed count of one needs the singular wording; other fixed counts and true ranges have
  // messages of their own.
  if (min == max && min == 1) return calcError(Msg::TakesOneValue, {name, countText(min)});
  if (min == max) return calcError(Msg::TakesValues, {name, countText(min)});
  return calcError(Msg::TakesRangeOfValues, {name, countText(min), countText(max)});
}

Expected<double> plainArg(std::string_view name, const Value* x) {
  if (auto v = plainOrPercentage(x)) return *v;
  return Unexpected{calcError(Msg::NeedsPlainNumber, {name})};
}

Expected<double> rateArg(std::string_view name, const Value* x) {
  if (auto v = plainOrPercentage(x)) return *v;
  return Unexpected{calcError(Msg::NeedsRate, {name})};
}

Expected<double> yearsArg(std::string_view name, const Value* x) {
  const Quantity* q = x ? asQuantity(*x) : nullptr;
  // Half of 31,556,952 seconds reads as 0.5. Other kinds fall through to plainArg, so a wrong one
  // is told to be a plain number.
  if (q && isLengthOfTime(*q)) return q->v / kSecondsPerYear;
  return plainArg(name, x);
}

Expected<double> angleArg(std::string_view name, const Value* x) {
  const Quantity* q = x ? asQuantity(*x) : nullptr;
  // v is returned as it stands, so angles have to be held in radians whatever unit they are shown
  // in.
  if (q && !q->cur && !q->pct && !q->temp && sameDimension(q->dim, dimensions::A)) return q->v;
  return plainArg(name, x);
}

Expected<double> amountArg(std::string_view name, const Value* x) {
  const Quantity* q = x ? asQuantity(*x) : nullptr;
  // The currency is dropped here; a caller that wants money back has to restore it with
  // inCurrencyOf.
  if (q && isMoney(*q)) return q->v;
  return plainArg(name, x);
}

// ---------------------------------------------------------------- result makers

Expected<Value> realResult(double y) {
  // Only NaN is an error; an infinite result goes through as a number.
  if (std::isnan(y)) return Unexpected{calcError(Msg::NoRealAnswer)};
  return Value{plainNumber(y)};
}

Expected<Value> angleResult(double y) {
  if (std::isnan(y)) return Unexpected{calcError(Msg::NoRealAnswer)};
  Quantity q = quantityOf(y, dimensions::A);
  // The hint changes how the angle is shown, while the number stays in radians. Should the unit
  // not be found, the angle goes out without a hint.
  if (auto deg = unitById("deg")) q.hint = UnitRef{*deg, false};
  return Value{std::move(q)};
}

Value inCurrencyOf(const Value& arg, double y) {
  const Quantity* q = asQuantity(arg);
  // Reading cur without a check relies on isMoney being true only when a currency is set.
  if (q && isMoney(*q)) return Value{moneyOf(y, *q->cur)};
  return Value{plainNumber(y)};
}

// ---------------------------------------------------------------- shared operations

Expected<Value> roundValue(RoundStep step, const Value& value, double decimals) {
  const Quantity* q = asQuantity(value);
  if (!q) return Unexpected{calcError(Msg::CantRound, {describeValue(value)})};
  // Negative decimals round left of the point: with -2, p is 0.01, so 1234 becomes 12.34, then 12,
  // then 1200.
  const double p = jsPow(10, decimals);
  auto rnd = [&](double x) {
    // More decimals than a double holds change nothing; so many fewer that 10^decimals
    // underflows leave the nearest multiple of a step beyond every finite number.
    if (!std::isfinite(p) || !std::isfinite(x)) return x;
    // Only floor of a negative and ceil of a positive move away from zero, so only they become
    // infinite; the rest collapse to 0.
    if (p == 0) {
      if (step == RoundStep::Down && x < 0) return -HUGE_VAL;
      if (step == RoundStep::Up && x > 0) return HUGE_VAL;
      return 0.0;
    }
    // Scaling can land just off a half: 1.005 × 100 is 100.49999999999999 in doubles. The step
    // therefore works on roundTo's result, not on the raw product.
    const double y = roundTo(x * p, 9);
    double s = y;
    switch (step) {
      case RoundStep::HalfAwayFromZero: s = std::round(y); break;
      case RoundStep::Down: s = std::floor(y); break;
      case RoundStep::Up: s = std::ceil(y); break;
      case RoundStep::TowardZero: s = std::trunc(y); break;
    }
    return s / p;
  };
  // Starting from a copy keeps the currency, flags and display hint; only v and months change
  // below.
  Quantity r = *q;
  if (q->pct) {
    // Rounds percentage points, not the fraction: 0.1234 becomes 12.34, then 12, then 0.12.
    // Rounding 0.1234 itself would give 0.
    r.v = rnd(q->v * 100) / 100;
  } else if (q->temp) {
    // Temperature scales may have shifted zeros, so dividing by a factor won't do: the value is
    // turned into its reading, rounded, and turned back.
    const UnitDefPtr unit = temperatureUnit(*q);
    r.v = unit ? fromReading(rnd(toReading(q->v, *unit)), *unit) : rnd(q->v);
  } else {
    double a = 1;
    // The hint's factor is used only when its unit measures the same dimension and the factor
    // isn't zero, as v is divided by it. Otherwise v is rounded as held.
    if (q->hint && q->hint->def && sameDimension(q->hint->def->dim, q->dim) && q->hint->def->f != 0)
      a = q->hint->def->f;
    // With a factor of 3600, 5400 becomes 1.5, rounds to 2 and is stored as 7200.
    r.v = rnd(q->v / a) * a;
  }
  // A length counted in calendar months keeps a count only when it matches the rounded
  // length: round(1.5 years) is 24 months long, not the 18 it was written with.
  if (q->months) {
    if (q->v == r.v) {
      r.months = q->months;
    } else if (q->v != 0) {
      // Scales the count by the same ratio as the length. A count that isn't whole afterwards is
      // dropped, leaving just the length: 5 months scaled by 1.5 would be 7.5.
      const double m = roundTo(*q->months * (r.v / q->v), 6);
      r.months = isWhole(m) ? std::optional<double>(m) : std::nullopt;
    } else {
      // A zero length gives no ratio to scale by, so the count is dropped.
      r.months = std::nullopt;
    }
  }
  return Value{std::move(r)};
}

Expected<Value> rootOf(const Value& value, double n) {
  const Quantity* q = asQuantity(value);
  if (!q || q->cur || q->temp || q->pct)
    return Unexpected{calcError(Msg::CantTakeRoot, {describeValue(value)})};
  Dimension dim;
  // The exponents are divided along with the number: the square root of an area (exponent 2) is a
  // length (1), while that of a length would have exponent 0.5 and is refused.
  for (std::size_t i = 0; i < kBaseDimensionCount; ++i) dim.e[i] = q->dim.e[i] / n;
  if (!hasWholeExponents(dim))
    return Unexpected{calcError(Msg::CantTakeRoot, {describeValue(value)})};
  double r;
  if (n == 2)
    r = std::sqrt(q->v);
  else if (n == 3)
    r = std::cbrt(q->v);
  else if (q->v < 0 && std::fmod(n, 2) == 1)
    r = -jsPow(-q->v, 1 / n);
  else
    r = jsPow(q->v, 1 / n);
  if (std::isnan(r)) return Unexpected{calcError(Msg::NegativeHasNoRealRoot)};
  // The C libraries' roots may miss a whole root by an ulp (glibc's cbrt(27) is
  // 3.0000000000000004); a whole number whose power gives x back exactly is the root.
  if (std::isfinite(r)) {
    const double whole = std::nearbyint(r);
    // The exact comparison keeps true fractions: for the square root of 5, 2² is 4, not 5, so r
    // stays as it is.
    if (whole != r && jsPow(whole, n) == q->v) r = whole;
  }
  // Built afresh from number and dimension, so the argument's display hint isn't carried over.
  return Value{quantityOf(r, dim)};
}

Expected<double> annuityPayment(double rate, double count, double presentValue,
                                double futureValue) {
  // Written as a negation so that a NaN count is refused along with zero and negative ones.
  if (!(count > 0)) return Unexpected{calcError(Msg::PaymentsMoreThanZero)};
  // With no interest g would be 1 and the formula below 0 / 0, so the sum is split evenly.
  if (rate == 0) return (presentValue + futureValue) / count;
  const double g = jsPow(1 + rate, count);
  // Sets the grown debt plus the future value equal to the grown payments. For 1000 at 10% over 2
  // periods g is 1.21, and 1210 × 0.1 / 0.21 is about 576.19.
  return (presentValue * g + futureValue) * rate / (g - 1);
}

}  // namespace vorlin
