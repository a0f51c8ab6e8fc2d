/*
 * Checks the evaluator's built-in functions: which names can be called, how an argument is read as
 * a plain double, how a wrong argument count is reported and how an annuity payment is worked out.
 * Errors are compared mostly by their full text, so a new wording fails here. A separate case file
 * goes through the shared test runner.
 */
#include "evaluation/functions.hpp"

#include <gtest/gtest.h>

#include <set>

#include "eval_test_support.hpp"
#include "text/words.hpp"

namespace vorlin {
namespace {

using testing::num;
using testing::render;

TEST(FunctionCases, CaseFile) { testing::runCaseFile("functions_cases.txt"); }

// Every name the grammar calls is a function here, and nothing else is.
TEST(FunctionTable, EveryCallableNameIsAFunction) {
  EvalContext ctx = EvalContext::forOptions(testing::SheetRunner::defaultOptions());
  std::set<std::string_view> names(std::begin(functionNames), std::end(functionNames));
  // The set drops duplicates, so this counts distinct names; adding or removing a function means
  // changing the number.
  EXPECT_EQ(names.size(), 46u);
  const std::vector<Value> one = {num(1)};
  for (std::string_view name : names) {
    auto r = callFunction(name, one, ctx);
    // One argument is the wrong count for some functions, such as pow, so other errors pass and
    // only an unknown name fails.
    EXPECT_TRUE(r.ok() || r.error().code != ErrorCode::UnknownName) << name;
  }
  for (std::string_view bare : bareArgFunctions) EXPECT_TRUE(names.count(bare)) << bare;
  EXPECT_EQ(render(callFunction("sqr", one, ctx)),
            "error unknown-name: Vorlin doesn't know “sqr”.");
  EXPECT_EQ(render(callFunction("Sqrt", one, ctx)),
            "error unknown-name: Vorlin doesn't know “Sqrt”.");
}

TEST(FunctionReaders, MissingArgumentsAndMessages) {
  const struct {
    Expected<double> got;
    const char* expected;
  } rows[] = {
      {plainArg("ln", nullptr), "incompatible: ln needs a plain number."},
      {rateArg("tax", nullptr), "incompatible: tax needs a rate, like 5%."},
      {yearsArg("loan", nullptr), "incompatible: loan needs a plain number."},
      {angleArg("sin", nullptr), "incompatible: sin needs a plain number."},
      {amountArg("pmt", nullptr), "incompatible: pmt needs a plain number."},
  };
  for (const auto& row : rows) {
    ASSERT_FALSE(row.got.ok());
    EXPECT_EQ(std::string(errorCodeName(row.got.error().code)) + ": " + row.got.error().message,
              row.expected);
  }
  // A percentage reads as its fraction, 5% as 0.05, by the plain reader and the rate reader alike.
  const Value pct = testing::percent(5);
  EXPECT_EQ(*plainArg("x", &pct), 0.05);
  EXPECT_EQ(*rateArg("x", &pct), 0.05);
  const Value fiveYears = testing::withUnit(5, "year");
  EXPECT_EQ(*yearsArg("x", &fiveYears), 5);
}

TEST(FunctionArity, Forms) {
  const std::vector<Value> none;
  const std::vector<Value> three = {num(1), num(2), num(3)};
  EXPECT_EQ(checkArity("sqrt", none, 1, 1)->message, "sqrt takes 1 value.");
  EXPECT_EQ(checkArity("pow", three, 2, 2)->message, "pow takes 2 values.");
  EXPECT_EQ(checkArity("round", three, 1, 2)->message, "round takes 1 to 2 values.");
  EXPECT_EQ(checkArity("compound", none, 3, 4)->message, "compound takes 3 to 4 values.");
  EXPECT_EQ(checkArity("round", none, 1, 2)->code, ErrorCode::Syntax);
  EXPECT_FALSE(checkArity("loan", three, 3, 3));
}

TEST(FunctionAnnuity, Payments) {
  // At a zero rate the usual annuity formula divides by zero; the payment is then a plain share,
  // (1000 + 200) / 4 = 300.
  EXPECT_EQ(*annuityPayment(0, 4, 1000, 200), 300);
  EXPECT_GT(*annuityPayment(0.05, 10, 1000, 0), 0);
  EXPECT_EQ(annuityPayment(0.05, -1, 1000, 0).error().message,
            "The number of payments has to be more than zero.");
  // NaN <= 0 is false, so that test alone would let a NaN count through.
  EXPECT_EQ(annuityPayment(0.05, NAN, 1000, 0).error().code, ErrorCode::Domain);
}

}  // namespace
}  // namespace vorlin
