/*
 * Checks evaluation at three levels: sheet lines read from a case file, value functions called
 * directly, and syntax trees built by hand. Sheet lines pass through SheetRunner, which parses and
 * evaluates them and keeps results for later lines; the direct tests build values and, where
 * needed, a context of their own. Many outcomes are compared as the text from render, which covers
 * answers and failures alike, so one table of strings can hold both. The random tests use fixed
 * seeds, so a failing round repeats.
 */
#include "evaluation/eval.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "eval_test_support.hpp"
#include "evaluation/messages.hpp"
#include "testing.hpp"

namespace vorlin {
namespace {

using testing::money;
using testing::num;
using testing::percent;
using testing::render;
using testing::withUnit;

// The name is resolved under VORLIN_TEST_DATA_DIR. A file that can't be opened, or that holds no
// case at all, fails the test instead of passing silently.
TEST(EvalCases, CaseFile) { testing::runCaseFile("eval_cases.txt"); }

// Each call builds a new context with `now` pinned to kDefaultNow, so results don't depend on the
// clock and variables set in one test can't reach another.
EvalContext context() { return EvalContext::forOptions(testing::SheetRunner::defaultOptions()); }

// A refusal is recorded as a non-fatal failure and becomes NaN. NaN equals nothing, not even
// itself, so the caller's comparison fails as well and can't pass by accident.
double bitwise(std::string_view op, double a, double b) {
  auto r = bitwiseValues(op, num(a), num(b));
  EXPECT_TRUE(r.ok()) << op << " " << a << " " << b;
  return r.ok() ? std::get<Quantity>(*r).v : NAN;
}

// Within 64 bits the exact operations agree with the machine's two's complement.
TEST(EvalBitwise, AgreesWithMachineIntegersWithin53Bits) {
  std::mt19937_64 rng(20250615);
  for (int i = 0; i < 2000; ++i) {
    // The shift leaves 53 random bits and the subtraction centres them, giving -2^52 to 2^52 - 1.
    // Every such integer is exact in a double, and so are the results of &, | and ^ on two of
    // them.
    const std::int64_t a = static_cast<std::int64_t>(rng() >> 11) - (std::int64_t{1} << 52);
    const std::int64_t b = static_cast<std::int64_t>(rng() >> 11) - (std::int64_t{1} << 52);
    // Counts stay within 0 to 59 because a machine shift of a 64-bit integer by 64 or more is
    // undefined.
    const int s = static_cast<int>(rng() % 60);
    const double da = static_cast<double>(a), db = static_cast<double>(b);
    ASSERT_EQ(bitwise("&", da, db), static_cast<double>(a & b)) << a << " & " << b;
    ASSERT_EQ(bitwise("|", da, db), static_cast<double>(a | b)) << a << " | " << b;
    ASSERT_EQ(bitwise("xor", da, db), static_cast<double>(a ^ b)) << a << " xor " << b;
    // An arithmetic right shift rounds toward minus infinity.
    ASSERT_EQ(bitwise(">>", da, s), static_cast<double>(a >> s)) << a << " >> " << s;
    // A negative count reverses the direction: shifting left by -3 must equal shifting right by 3.
    ASSERT_EQ(bitwise("<<", da, -s), static_cast<double>(a >> s)) << a << " << -" << s;
    // Dropping 20 bits first keeps the value within 2^32 in size, so the shifted result stays
    // exact. The expectation multiplies by 1024 instead of shifting a possibly negative integer
    // left.
    ASSERT_EQ(bitwise("<<", static_cast<double>(a >> 20), 10),
              static_cast<double>((a >> 20) * 1024));
  }
}

// Far beyond 64 bits: scaling both operands by 2^k scales the result of &, | and xor by 2^k,
// and a shift there and back returns the number.
TEST(EvalBitwise, ExactFarBeyond64Bits) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 500; ++i) {
    const std::int64_t a = static_cast<std::int64_t>(rng() >> 12) - (std::int64_t{1} << 51);
    const std::int64_t b = static_cast<std::int64_t>(rng() >> 12) - (std::int64_t{1} << 51);
    // With k at most 959 and operands at most 2^51 in size, scaled values reach 2^1010 at most,
    // below the double's overflow at 2^1024. ldexp then changes just the exponent and loses no
    // bits.
    const int k = static_cast<int>(rng() % 960);
    const double sa = std::ldexp(static_cast<double>(a), k);
    const double sb = std::ldexp(static_cast<double>(b), k);
    ASSERT_EQ(bitwise("&", sa, sb), std::ldexp(static_cast<double>(a & b), k)) << k;
    ASSERT_EQ(bitwise("|", sa, sb), std::ldexp(static_cast<double>(a | b), k)) << k;
    ASSERT_EQ(bitwise("xor", sa, sb), std::ldexp(static_cast<double>(a ^ b), k)) << k;
    ASSERT_EQ(bitwise(">>", sa, k), static_cast<double>(a)) << k;
    ASSERT_EQ(bitwise("<<", static_cast<double>(a), k), sa) << k;
  }
  // 2^63 and 2^64 are where a 64-bit shortcut overflows.
  EXPECT_EQ(bitwise("|", std::ldexp(1, 63), std::ldexp(1, 64)), std::ldexp(3, 63));
  // In two's complement -2^64 has every bit from 64 upward set and zeros below, so it shares
  // exactly bit 64 with 2^64.
  EXPECT_EQ(bitwise("&", -std::ldexp(1, 64), std::ldexp(1, 64)), std::ldexp(1, 64));
  EXPECT_EQ(bitwise(">>", -std::ldexp(1, 64), 64), -1);
  EXPECT_EQ(bitwise(">>", 1, 1024), 0);
  // Rounding toward minus infinity means a negative number shifted right far enough settles at -1,
  // where a positive one settles at 0.
  EXPECT_EQ(bitwise(">>", -1, 1024), -1);
  EXPECT_EQ(bitwise("<<", std::ldexp(1, 1000), 23), std::ldexp(1, 1023));
  // 2^1023 is the largest power of two a double holds. One place further gives infinity as a
  // successful answer, not an error.
  EXPECT_TRUE(std::isinf(bitwise("<<", 1, 1024)));
}

// The rows also fix the order of the checks: 1.5 >> 2000 breaks both rules and reports the
// operand, not the count. The count limit is inclusive, so -1024 is accepted and -1025 refused. A
// number in hex format still counts as plain: 0xF0 & 0x3C is 0x30, or 48.
TEST(EvalBitwise, RefusesWhatIsNotAWholePlainNumber) {
  const struct {
    const char* op;
    Value a, b;
    const char* expected;
  } rows[] = {
      {"&", num(5.5), num(1), "error incompatible: & works on whole numbers."},
      {"|", num(1), num(0.5), "error incompatible: | works on whole numbers."},
      {"xor", num(INFINITY), num(1), "error incompatible: xor works on whole numbers."},
      {"<<", num(NAN), num(1), "error incompatible: << works on whole numbers."},
      {">>", money(4, "EUR"), num(1), "error incompatible: >> works on whole numbers."},
      {"&", percent(100), num(1), "error incompatible: & works on whole numbers."},
      {"&", Value{DateValue{3}}, num(1), "error incompatible: & works on whole numbers."},
      {"<<", num(1), num(-1025), "error domain: Shift by 1,024 places at most."},
      {">>", num(1.5), num(2000), "error incompatible: >> works on whole numbers."},
      {"<<", num(1), num(-1024), "0"},
      {"&", testing::hexNumber(0xF0), num(0x3C), "48"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(render(bitwiseValues(row.op, row.a, row.b)), row.expected) << row.op;
}

// The check receives values without a context, so EUR and USD count as comparable even when no
// rates exist; a missing rate surfaces later, in orderKey. The message names the first value and
// the one that clashes with it: 2, 3, 1 s reports a number and s.
TEST(EvalAggregates, RequireComparable) {
  const struct {
    std::vector<Value> values;
    const char* expected;  // empty: comparable
  } rows[] = {
      {{}, ""},
      {{num(1), num(2)}, ""},
      {{money(1, "EUR"), money(2, "USD")}, ""},
      {{withUnit(5, "km"), withUnit(5, "m")}, ""},
      {{withUnit(5, "km"), withUnit(5, "kg")}, "Can't compare km and kg."},
      {{num(1), money(2, "USD")}, "Can't compare a number and USD."},
      {{num(1), percent(5)}, "Can't compare a number and a percentage."},
      {{withUnit(5, "degC"), withUnit(5, "K")}, ""},
      {{Value{DateValue{1}}, Value{DateValue{2}}}, ""},
      {{Value{DateValue{1}}, num(2)}, "Can't compare a date and a number."},
      {{num(2), num(3), withUnit(1, "s")}, "Can't compare a number and s."},
  };
  for (const auto& row : rows) {
    auto err = requireComparable(row.values);
    EXPECT_EQ(err ? err->message : "", row.expected);
    if (err) EXPECT_EQ(err->code, ErrorCode::Incompatible);
  }
}

// Aggregate lines over one of the run's growing lists give what the whole list gives,
// failures included, whatever the list holds and however often it is read.
TEST(EvalAggregates, OverAGrowingRunListAsOverTheWholeList) {
  // The first three are equal in order and apart in their answers.
  const std::vector<Value> pool = {withUnit(1, "km"),
                                   withUnit(1000, "m"),
                                   withUnit(100000, "cm"),
                                   withUnit(4, "km"),
                                   num(3),
                                   num(std::nan("")),
                                   money(2, "EUR"),
                                   money(5, "GBP"),
                                   money(1, "XYZ"),
                                   percent(5),
                                   Value{DateValue{7}}};
  std::uint32_t seed = 20261219u;
  // Unsigned arithmetic wraps modulo 2^32, which is well defined. The shift discards the low bits,
  // which repeat with short periods in this kind of generator.
  const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int round = 0; round < 300; ++round) {
    // A new context per round keeps anything held for one list from reaching the next.
    EvalContext ctx = context();
    std::vector<Value> list;
    std::optional<RunningSum> sum;
    const std::size_t length = 1 + next() % 30;
    for (std::size_t i = 0; i < length; ++i) {
      // Mostly of one kind, now and then another.
      const std::size_t pick = next() % 8 == 0 ? next() % pool.size() : next() % 4;
      list.push_back(pool[pick]);
      // The sum must take in each value as it joins the list, since aggregateRunList receives both
      // and they have to describe the same values.
      sum = addToSum(sum, list.back(), ctx);
      for (Aggregate f : {Aggregate::Avg, Aggregate::Min, Aggregate::Max, Aggregate::Median}) {
        // Recomputed from the full list at every length, this is the reference answer. Comparing
        // rendered text lets failures match by message and lets a NaN answer match itself, which
        // comparing doubles would not.
        const std::string whole = render(aggregateValues(f, list, ctx));
        EXPECT_EQ(render(aggregateRunList(f, list, sum, ctx)), whole)
            << aggregateText(f) << " round " << round;
      }
    }
  }
}

TEST(EvalAggregates, FirstFailureSticksInARunningSum) {
  EvalContext ctx = context();
  auto sum = addToSum(std::nullopt, withUnit(5, "km"), ctx);
  sum = addToSum(sum, withUnit(3, "kg"), ctx);
  // Fatal on purpose: the next line dereferences the error.
  ASSERT_TRUE(sum.error);
  EXPECT_EQ(sum.error->message, "Can't add km and kg.");
  // USD would clash with km too, so an unchanged message shows that the earlier error was kept
  // rather than replaced.
  sum = addToSum(sum, money(1, "USD"), ctx);
  EXPECT_EQ(sum.error->message, "Can't add km and kg.");
  EXPECT_FALSE(sum.value);
}

TEST(EvalAggregates, EmptyListsHaveNothingToAddUp) {
  EvalContext ctx = context();
  // aggregateNamed is dereferenced without a check, so each spelling listed here has to be a known
  // aggregate.
  for (const char* f : {"sum", "total", "avg", "min", "max", "median"})
    EXPECT_EQ(render(aggregateValues(*aggregateNamed(f), {}, ctx)),
              "error no-value: There's nothing above to add up.")
        << f;
  EXPECT_EQ(render(sumValues({}, ctx)), "error no-value: There's nothing above to add up.");
}

// Keys are plain doubles on one scale per kind: milliseconds for dates and times, metres for
// lengths, the default currency for money. Day 2 becomes 172,800,000 and 5 km becomes 5000. EUR
// has no key here because the default options carry no rates.
TEST(EvalAggregates, OrderKeys) {
  EvalContext ctx = context();
  EXPECT_EQ(*orderKey(Value{DateValue{2}}, ctx), 2 * 86'400'000.0);
  EXPECT_EQ(*orderKey(Value{TimeValue{1234, Zone{"UTC", std::nullopt}, 0}}, ctx), 1234);
  EXPECT_EQ(*orderKey(withUnit(5, "km"), ctx), 5000);
  EXPECT_EQ(*orderKey(money(5, "USD"), ctx), 5);
  EXPECT_EQ(orderKey(money(5, "EUR"), ctx).error().code, ErrorCode::NoRates);
}

TEST(EvalNames, KnownNamesAndConstants) {
  EvalContext ctx = context();
  ctx.vars["Rent"] = num(5);
  EXPECT_TRUE(isKnownName("Rent", ctx));
  EXPECT_FALSE(isKnownName("rent", ctx));  // variables are case-sensitive
  // Unlike variables, constants ignore case, and that includes the Greek letter.
  for (const char* c : {"pi", "PI", "Pi", "π", "Π", "e", "E", "tau", "TAU"})
    EXPECT_TRUE(isKnownName(c, ctx)) << c;
  EXPECT_FALSE(isKnownName("phi", ctx));
  EXPECT_EQ(constantValue("Π"), 3.141592653589793);
}

// Returns the node by value. Parent nodes store its address, so callers keep it in a named local
// that lives until evaluation is done.
NumNode number(double v) {
  NumNode n;
  n.v = v;
  return n;
}

// Trees the grammar never builds still end in a CalcError, never in a crash.
TEST(EvalTree, OutsideTheTablesCannotBeWorkedOut) {
  EvalContext ctx = context();
  const std::string cant = "error syntax: Vorlin can't work that out.";
  const NumNode one = number(1), two = number(2), sixteen = number(16);
  BinNode bin;
  bin.op = static_cast<BinOp>(99);  // no such operator
  // Both operands are valid numbers, so the failure can come from nothing but the operator. The
  // conversion and relation below follow the same pattern.
  bin.a = &one;
  bin.b = &two;
  EXPECT_EQ(render(evaluateNode(bin, ctx)), cant);
  KwNode kw;
  kw.k = static_cast<Keyword>(99);  // no such keyword
  EXPECT_EQ(render(evaluateNode(kw, ctx)), cant);
  NegNode neg;  // no operand
  EXPECT_EQ(render(evaluateNode(neg, ctx)), cant);
  AggNode agg;
  agg.f = static_cast<Aggregate>(99);  // no such aggregate
  EXPECT_EQ(render(evaluateNode(agg, ctx)), cant);
  ConvNode conv;
  conv.e = &one;
  conv.to = ConversionTarget::toFormat(static_cast<TargetFormat>(99));  // no such format
  EXPECT_EQ(render(evaluateNode(conv, ctx)), cant);
  RelNode rel;
  rel.op = static_cast<RelOp>(99);
  rel.a = &one;
  rel.b = &two;
  EXPECT_EQ(render(evaluateNode(rel, ctx)), cant);
  const Node* const args[] = {&sixteen};
  CallNode call;
  // An unknown function name has its own error, which quotes the name, instead of the general
  // message used above.
  call.f = "sqr";
  call.args = args;
  EXPECT_EQ(render(evaluateNode(call, ctx)), "error unknown-name: Vorlin doesn't know “sqr”.");
}

// The grammar always puts a percentage there; a tree that does not is still answered.
TEST(EvalTree, PercentageOperationsNeedAPercentage) {
  EvalContext ctx = context();
  const NumNode twenty = number(20), fifty = number(50);
  PctOpNode op;
  op.op = PercentOp::Of;
  op.p = &twenty;
  op.e = &fifty;
  EXPECT_EQ(render(evaluateNode(op, ctx)), "error incompatible: Put a percentage before “of”.");
  // The same mistake in the other node kind must quote that node's own wording, “of what is”.
  PctWhatNode what;
  what.op = PercentOp::Of;
  what.p = &twenty;
  what.e = &fifty;
  EXPECT_EQ(render(evaluateNode(what, ctx)),
            "error incompatible: Put a percentage before “of what is”.");
}

// Operands are evaluated left to right, so the first operand's failure is the one shown.
TEST(EvalTree, FirstOperandFailsFirst) {
  // Neither name is defined, so either operand would fail alone; evaluating the right one first
  // would report “second”.
  EvalContext ctx = context();
  NameNode a;
  a.name = "first";
  NameNode b;
  b.name = "second";
  RelNode rel;
  rel.op = RelOp::Before;
  rel.a = &a;
  rel.b = &b;
  EXPECT_EQ(render(evaluateNode(rel, ctx)), "error unknown-name: Vorlin doesn't know “first”.");
}

// The tallest trees the grammar lets through evaluate within the stack (the WebAssembly
// test build checks for overflow).
TEST(EvalTree, TallTreesEvaluate) {
  // Going through the runner puts parsing under the same depth as evaluation.
  testing::SheetRunner sheet;
  std::string chain = "1";
  for (int i = 0; i < 1000; ++i) chain += " + 1";
  EXPECT_EQ(sheet.canonical(chain), "1001");
  // The count is even, so the signs cancel and the answer is 2; an odd count would give -2.
  std::string negations(250, '-');
  EXPECT_EQ(sheet.canonical(negations + "2"), "2");
  std::string calls;
  for (int i = 0; i < 200; ++i) calls += "abs(";
  calls += "-3";
  calls += std::string(200, ')');
  EXPECT_EQ(sheet.canonical(calls), "3");
}

// A copied context evaluates against its own variables.
TEST(EvalTree, CopiedContextReadsItsOwnVariables) {
  EvalContext a = context();
  a.vars["ppi"] = num(200);
  EvalContext b = a;
  b.vars["ppi"] = num(100);
  // Clearing the source exposes a lookup still tied to it: the copy would then find nothing
  // instead of its own 100.
  a.vars.clear();
  ASSERT_NE(b.valueContext().lookup("ppi"), nullptr);
  EXPECT_EQ(render(*b.valueContext().lookup("ppi")), "100");
}

}  // namespace
}  // namespace vorlin
