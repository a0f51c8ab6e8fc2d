/*
 * Checks how shared expenses are settled, from paid lines down to the payments between people. The
 * end-to-end tests feed lines to a Ledger through run and read the SplitSummary that settle
 * returns. The layers beneath are tested directly: shareOut divides whole minor units among names,
 * zeroSumGroups finds groups that cancel out, settleGroup pays off one group greedily, and
 * settleBalances combines them. Balances are paid minus share and add up to zero, which the
 * transfer code relies on. Random tests compare the results with slower, plainly written versions
 * of the same rules.
 */
#include "sheet/settle.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "values/dimension.hpp"
#include "values/value.hpp"

namespace vorlin {
namespace {

// ---------------------------------------------------------------- helpers

// One line with a payer as the sheet run offers it.
struct Paid {
  std::string payer;
  // nullopt, written {} in the tables, shares the line among everybody; a list limits it to those
  // names.
  std::optional<std::vector<std::string>> forNames;
  Value value;
};

Value eur(double x) { return moneyOf(x, "EUR"); }
Value money(double x, const char* code) { return moneyOf(x, code); }
Value plain(double x) { return plainNumber(x); }

// One USD is 0.5 EUR, so 10 EUR convert to 20 USD. GBP and CHF are left out, which gives the tests
// a currency without a rate.
RatesPtr usdRates() {
  auto r = std::make_shared<Rates>();
  r->base = "USD";
  r->rates = {{"EUR", 0.5}, {"JPY", 150}};
  return r;
}

// The summary as lines a reader can compare: "Ana 30.00 EUR | 20.00 EUR | +10.00 EUR".
std::vector<std::string> peopleLines(const SplitSummary& s) {
  std::vector<std::string> out;
  for (const PersonBalance& p : s.people)
    out.push_back(p.name + " " + p.paid.text + " | " + p.share.text + " | " + p.balance.text);
  return out;
}
// Payments keep the order settle gave them, so comparing these lines checks the order as well.
std::vector<std::string> paymentLines(const SplitSummary& s) {
  std::vector<std::string> out;
  for (const Payment& p : s.payments) out.push_back(p.from + " → " + p.to + " " + p.amount.text);
  return out;
}
// No error gives an empty string, which matches the default of SplitCase::error, so rows without
// an error need not mention it.
std::string errorLine(const SplitSummary& s) {
  return s.error ? std::string(errorCodeName(s.error->code)) + ": " + s.error->message : "";
}

// The rows are built with designated initializers, which must follow the order of declaration.
// Moving a member here breaks the tables below.
struct SplitCase {
  const char* name = "";
  std::vector<std::string> declared{};
  std::vector<Paid> lines{};
  // Unset means the options' default currency, and so does "$".
  std::optional<std::string> settleCode{};
  std::string currency = "EUR";  // the options' default currency
  // When false the options hold no rates at all, which is a different error (no-rates) from a
  // table lacking one currency (no-rate).
  bool rates = false;
  NumberFormat format = NumberFormat::CommaDot;
  // Expected:
  std::string splitCurrency{};
  std::string total{};
  std::vector<std::string> people{};
  std::vector<std::string> payments{};
  // Indexes of the lines that entered the split. A line that could not be converted or was too
  // large is absent.
  std::vector<std::int32_t> lines_in{};
  std::string error{};
};

// Lines are all added before settle is called, because "everybody" includes people who are first
// named on a later line.
std::optional<SplitSummary> run(const SplitCase& c) {
  EngineOptions options;
  options.currency = c.currency;
  options.numberFormat = c.format;
  if (c.rates) options.rates = usdRates();
  // The view points into the text held by c, which outlives the ledger made here.
  std::optional<std::string_view> code;
  if (c.settleCode) code = *c.settleCode;
  Ledger ledger(options, code, c.declared);
  // The index serves as the line number. The result of addPaidLine is not looked at: a line left
  // out shows up in the summary's lines and error instead.
  for (std::size_t i = 0; i < c.lines.size(); ++i)
    ledger.addPaidLine(static_cast<std::int32_t>(i), c.lines[i].payer, c.lines[i].forNames,
                       c.lines[i].value);
  return settle(ledger);
}

using Names = std::vector<std::string>;
const std::string kNbsp = "\u00A0";

// ---------------------------------------------------------------- the split, end to end

TEST(Settle, SplitCases) {
  // Balances are paid minus share. With 10.00 among three, 1000 cents are 3 × 333 + 1 and the
  // first person takes the odd cent: shares 3.34, 3.33, 3.33, and Ana's balance is 10.00 − 3.34 =
  // +6.66. Half units round upwards, so 2.5 JPY counts as 3 and −2.5 as −2, for a total of 1. The
  // payer of a line that is left out joins the people only if declared. Expected texts use the
  // true minus sign "−", not a hyphen.
  const std::vector<SplitCase> cases = {
      {.name = "two payers, no people line",
       .lines = {{"Ana", {}, eur(30)}, {"Ben", {}, eur(10)}},
       .splitCurrency = "EUR",
       .total = "40.00 EUR",
       .people = {"Ana 30.00 EUR | 20.00 EUR | +10.00 EUR",
                  "Ben 10.00 EUR | 20.00 EUR | −10.00 EUR"},
       .payments = {"Ben → Ana 10.00 EUR"},
       .lines_in = {0, 1}},
      {.name = "the extra cent goes to the first person",
       .declared = {"Ana", "Ben", "Ines"},
       .lines = {{"Ana", {}, eur(10)}},
       .splitCurrency = "EUR",
       .total = "10.00 EUR",
       .people = {"Ana 10.00 EUR | 3.34 EUR | +6.66 EUR", "Ben 0.00 EUR | 3.33 EUR | −3.33 EUR",
                  "Ines 0.00 EUR | 3.33 EUR | −3.33 EUR"},
       .payments = {"Ben → Ana 3.33 EUR", "Ines → Ana 3.33 EUR"},
       .lines_in = {0}},
      {.name = "a line for one person; a zero balance has no sign",
       .declared = {"Ana", "Ben", "Ines"},
       .lines = {{"Ana", {}, eur(90)}, {"Ben", Names{"Ines"}, eur(30)}},
       .splitCurrency = "EUR",
       .total = "120.00 EUR",
       .people = {"Ana 90.00 EUR | 30.00 EUR | +60.00 EUR", "Ben 30.00 EUR | 30.00 EUR | 0.00 EUR",
                  "Ines 0.00 EUR | 60.00 EUR | −60.00 EUR"},
       .payments = {"Ines → Ana 60.00 EUR"},
       .lines_in = {0, 1}},
      {.name = "a refund: the first person carries one unit less",
       .declared = {"Ana", "Ben", "Ines"},
       .lines = {{"Ana", {}, eur(-10)}},
       .splitCurrency = "EUR",
       .total = "−10.00 EUR",
       .people = {"Ana −10.00 EUR | −3.34 EUR | −6.66 EUR", "Ben 0.00 EUR | −3.33 EUR | +3.33 EUR",
                  "Ines 0.00 EUR | −3.33 EUR | +3.33 EUR"},
       .payments = {"Ana → Ben 3.33 EUR", "Ana → Ines 3.33 EUR"},
       .lines_in = {0}},
      {.name = "a name repeated after for counts once, spelled as first met",
       .lines = {{"Ana", Names{"Ben", "ben"}, eur(60)}},
       .splitCurrency = "EUR",
       .total = "60.00 EUR",
       .people = {"Ana 60.00 EUR | 0.00 EUR | +60.00 EUR", "Ben 0.00 EUR | 60.00 EUR | −60.00 EUR"},
       .payments = {"Ben → Ana 60.00 EUR"},
       .lines_in = {0}},
      {.name = "people are grouped without regard to case; the declared spelling wins",
       .declared = {"ana"},
       .lines = {{"ANA", {}, eur(20)}, {"Ben", {}, eur(0)}},
       .splitCurrency = "EUR",
       .total = "20.00 EUR",
       .people = {"ana 20.00 EUR | 10.00 EUR | +10.00 EUR",
                  "Ben 0.00 EUR | 10.00 EUR | −10.00 EUR"},
       .payments = {"Ben → ana 10.00 EUR"},
       .lines_in = {0, 1}},
      {.name = "everybody includes people named only further down",
       .lines = {{"Ana", {}, eur(30)}, {"Ben", Names{"Cleo"}, eur(0)}},
       .splitCurrency = "EUR",
       .total = "30.00 EUR",
       .people = {"Ana 30.00 EUR | 10.00 EUR | +20.00 EUR", "Ben 0.00 EUR | 10.00 EUR | −10.00 EUR",
                  "Cleo 0.00 EUR | 10.00 EUR | −10.00 EUR"},
       .payments = {"Ben → Ana 10.00 EUR", "Cleo → Ana 10.00 EUR"},
       .lines_in = {0, 1}},
      {.name = "three payments where pairing the largest debtor and creditor needs four",
       .declared = {"Ana", "Ben", "Cleo", "Dan", "Ebba"},
       .lines = {{"Cleo", Names{"Ana"}, eur(2)},
                 {"Dan", Names{"Ana"}, eur(4)},
                 {"Ebba", Names{"Ben"}, eur(5)}},
       .splitCurrency = "EUR",
       .total = "11.00 EUR",
       .people = {"Ana 0.00 EUR | 6.00 EUR | −6.00 EUR", "Ben 0.00 EUR | 5.00 EUR | −5.00 EUR",
                  "Cleo 2.00 EUR | 0.00 EUR | +2.00 EUR", "Dan 4.00 EUR | 0.00 EUR | +4.00 EUR",
                  "Ebba 5.00 EUR | 0.00 EUR | +5.00 EUR"},
       .payments = {"Ben → Ebba 5.00 EUR", "Ana → Dan 4.00 EUR", "Ana → Cleo 2.00 EUR"},
       .lines_in = {0, 1, 2}},
      {.name = "JPY has no minor digits",
       .lines = {{"Ana", Names{"Ana", "Ben"}, money(3000, "JPY")}},
       .settleCode = "JPY",
       .splitCurrency = "JPY",
       .total = "3,000 JPY",
       .people = {"Ana 3,000 JPY | 1,500 JPY | +1,500 JPY", "Ben 0 JPY | 1,500 JPY | −1,500 JPY"},
       .payments = {"Ben → Ana 1,500 JPY"},
       .lines_in = {0}},
      {.name = "KWD has three",
       .lines = {{"Ana", Names{"Ben"}, money(12.5, "KWD")}},
       .settleCode = "KWD",
       .splitCurrency = "KWD",
       .total = "12.500 KWD",
       .people = {"Ana 12.500 KWD | 0.000 KWD | +12.500 KWD",
                  "Ben 0.000 KWD | 12.500 KWD | −12.500 KWD"},
       .payments = {"Ben → Ana 12.500 KWD"},
       .lines_in = {0}},
      {.name = "halves of a minor unit round towards positive infinity",
       .lines = {{"Ana", Names{"Ben"}, money(2.5, "JPY")},
                 {"Ben", Names{"Ana"}, money(-2.5, "JPY")}},
       .settleCode = "JPY",
       .splitCurrency = "JPY",
       .total = "1 JPY",
       .people = {"Ana 3 JPY | −2 JPY | +5 JPY", "Ben −2 JPY | 3 JPY | −5 JPY"},
       .payments = {"Ben → Ana 5 JPY"},
       .lines_in = {0, 1}},
      {.name = "settle in EUR without rates: USD lines are left out, EUR lines settled",
       .declared = {"Ana"},
       .lines = {{"Ana", {}, eur(30)}, {"Ben", {}, money(20, "USD")}, {"Cleo", {}, eur(30)}},
       .settleCode = "EUR",
       .currency = "USD",
       .splitCurrency = "EUR",
       .total = "60.00 EUR",
       .people = {"Ana 30.00 EUR | 30.00 EUR | 0.00 EUR", "Cleo 30.00 EUR | 30.00 EUR | 0.00 EUR"},
       .payments = {},
       .lines_in = {0, 2},
       .error = "no-rates: Exchange rates haven't loaded yet."},
      {.name = "every line fails: the declared people at zero and the error",
       .declared = {"Ana", "Ben"},
       .lines = {{"Ben", {}, money(20, "USD")}},
       .settleCode = "EUR",
       .currency = "USD",
       .splitCurrency = "EUR",
       .total = "0.00 EUR",
       .people = {"Ana 0.00 EUR | 0.00 EUR | 0.00 EUR", "Ben 0.00 EUR | 0.00 EUR | 0.00 EUR"},
       .payments = {},
       .lines_in = {},
       .error = "no-rates: Exchange rates haven't loaded yet."},
      {.name = "a currency without a rate: the first failure is kept",
       .lines = {{"Ana", {}, eur(10)}, {"Ben", {}, money(5, "GBP")}, {"Cleo", {}, money(5, "CHF")}},
       .settleCode = "EUR",
       .rates = true,
       .splitCurrency = "EUR",
       .total = "10.00 EUR",
       .people = {"Ana 10.00 EUR | 10.00 EUR | 0.00 EUR"},
       .payments = {},
       .lines_in = {0},
       .error = "no-rate: There's no exchange rate for GBP."},
      {.name = "no settle code: the default currency, converting other lines",
       .lines = {{"Ana", Names{"Ben"}, money(10, "EUR")}},
       .currency = "USD",
       .rates = true,
       .splitCurrency = "USD",
       .total = "20.00 USD",
       .people = {"Ana 20.00 USD | 0.00 USD | +20.00 USD", "Ben 0.00 USD | 20.00 USD | −20.00 USD"},
       .payments = {"Ben → Ana 20.00 USD"},
       .lines_in = {0}},
      {.name = "\"$\" as settle code is the default currency",
       .lines = {{"Ana", Names{"Ben"}, plain(4)}},
       .settleCode = "$",
       .currency = "CHF",
       .splitCurrency = "CHF",
       .total = "4.00 CHF",
       .people = {"Ana 4.00 CHF | 0.00 CHF | +4.00 CHF", "Ben 0.00 CHF | 4.00 CHF | −4.00 CHF"},
       .payments = {"Ben → Ana 4.00 CHF"},
       .lines_in = {0}},
      {.name = "a plain number is taken in the default currency and converted with rates",
       .lines = {{"Ana", Names{"Ben"}, plain(20)}},
       .settleCode = "EUR",
       .currency = "USD",
       .rates = true,
       .splitCurrency = "EUR",
       .total = "10.00 EUR",
       .people = {"Ana 10.00 EUR | 0.00 EUR | +10.00 EUR", "Ben 0.00 EUR | 10.00 EUR | −10.00 EUR"},
       .payments = {"Ben → Ana 10.00 EUR"},
       .lines_in = {0}},
      {.name = "a plain number in another settle currency needs a rate",
       .lines = {{"Ana", Names{"Ben"}, plain(20)}},
       .settleCode = "EUR",
       .currency = "USD",
       .splitCurrency = "EUR",
       .total = "0.00 EUR",
       .people = {},
       .payments = {},
       .lines_in = {},
       .error = "no-rates: Exchange rates haven't loaded yet."},
      {.name = "amounts in the number format \"1.234,56\"",
       .lines = {{"Ana", Names{"Ben"}, eur(1234.5)}},
       .format = NumberFormat::DotComma,
       .splitCurrency = "EUR",
       .total = "1.234,50 EUR",
       .people = {"Ana 1.234,50 EUR | 0,00 EUR | +1.234,50 EUR",
                  "Ben 0,00 EUR | 1.234,50 EUR | −1.234,50 EUR"},
       .payments = {"Ben → Ana 1.234,50 EUR"},
       .lines_in = {0}},
      {.name = "amounts in the number format \"1 234,56\" group with a no-break space",
       .lines = {{"Ana", Names{"Ben"}, eur(1234.5)}},
       .format = NumberFormat::SpaceComma,
       .splitCurrency = "EUR",
       .total = "1" + kNbsp + "234,50 EUR",
       .people = {"Ana 1" + kNbsp + "234,50 EUR | 0,00 EUR | +1" + kNbsp + "234,50 EUR",
                  "Ben 0,00 EUR | 1" + kNbsp + "234,50 EUR | −1" + kNbsp + "234,50 EUR"},
       .payments = {"Ben → Ana 1" + kNbsp + "234,50 EUR"},
       .lines_in = {0}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<SplitSummary> s = run(c);
    // Later checks dereference s, so a missing summary must end the test here.
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->currency, c.splitCurrency);
    EXPECT_EQ(s->total.text, c.total);
    EXPECT_EQ(peopleLines(*s), c.people);
    EXPECT_EQ(paymentLines(*s), c.payments);
    EXPECT_EQ(s->lines, c.lines_in);
    EXPECT_EQ(errorLine(*s), c.error);
  }
}

TEST(Settle, AmountsCarryTheNumberInMajorUnits) {
  SplitCase c{.lines = {{"Ana", {}, eur(10)}}};
  c.declared = {"Ana", "Ben", "Ines"};
  // Dereferenced without a check, which holds because one line of plain money is enough for a
  // summary.
  const SplitSummary s = *run(c);
  EXPECT_DOUBLE_EQ(s.total.amount, 10.0);
  // The number is the rounded share in major units, 334 cents as 3.34, not 10 / 3.
  EXPECT_DOUBLE_EQ(s.people[0].share.amount, 3.34);
  EXPECT_DOUBLE_EQ(s.people[1].balance.amount, -3.33);
  EXPECT_DOUBLE_EQ(s.payments[0].amount.amount, 3.33);
  // A zero is never −0, so it reads as nothing owed either way.
  EXPECT_FALSE(std::signbit(s.people[1].paid.amount));
}

TEST(Settle, OnlyMoneyAndPlainAmountsCanBeSplit) {
  // A percentage is a plain number with a flag, so only the flag keeps it out of the split.
  Quantity pct = plainNumber(0.1);
  pct.pct = true;
  Quantity hours = quantityOf(7200, dimensions::T);
  Quantity temp = quantityOf(300, dimensions::TEMP);
  temp.temp = true;
  // The percent flag also outweighs a currency: this value has EUR but must still be refused.
  Quantity moneyPct = moneyOf(3, "EUR");
  moneyPct.pct = true;
  const std::vector<std::pair<Value, bool>> cases = {
      {eur(3), true},
      {plain(3), true},
      {Value(pct), false},
      {Value(hours), false},
      {Value(temp), false},
      {Value(moneyPct), false},
      {DateValue{20000}, false},
      {TimeValue{0, fixedZone(0), 0}, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(isSplittable(cases[i].first), cases[i].second) << i;
  }
  // nullptr fails both tests, so a line without a value counts as neither splittable nor plain.
  EXPECT_FALSE(isSplittable(nullptr));
  EXPECT_FALSE(isPlainAmount(nullptr));
  EXPECT_TRUE(isPlainAmount(plain(2)));
  // isPlainAmount is the narrower test: money can be split but is not plain.
  EXPECT_FALSE(isPlainAmount(eur(2)));
  EXPECT_FALSE(isPlainAmount(Value(hours)));
}

TEST(Settle, NoSplitWithoutAPaidLineThatCanBeSplit) {
  // Declared people alone make no split. Settling gives nothing until a splittable line has been
  // offered.
  EngineOptions options;
  Ledger ledger(options, std::nullopt, Names{"Ana", "Ben"});
  EXPECT_FALSE(settle(ledger).has_value());
  // Hours paid by someone go to the person totals, not here.
  EXPECT_FALSE(ledger.addPaidLine(0, "Ana", std::nullopt, quantityOf(7200, dimensions::T)));
  // A refused value leaves no trace in the ledger. A splittable line that fails to convert is
  // different: it still yields a summary, with the people at zero and the error.
  EXPECT_FALSE(ledger.hasPaidLines());
  EXPECT_FALSE(settle(ledger).has_value());
}

// ---------------------------------------------------------------- amounts too large

TEST(Settle, AmountsTooLargeToCountExactlyAreLeftOut) {
  // The limit applies to the sizes of the amounts added up, not to their signed sum. In the last
  // row 5e13 and −5e13 EUR cancel out, but together they are 1e16 cents, more than 2^53 (about
  // 9.007e15), so Ben's line is left out. Cleo's 2 EUR still fit afterwards, so one refused line
  // does not close the ledger.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string tooLarge = "domain: That amount is too large to settle.";
  struct Row {
    const char* name;
    std::vector<Paid> lines;
    std::vector<std::int32_t> in;
    std::string error;
  };
  // 2^53 cents is 90,071,992,547,409.92 EUR.
  const std::vector<Row> rows = {
      {"exactly 2^53 minor units still fits",
       {{"Ana", Names{"Ben"}, eur(90071992547409.92)}},
       {0},
       ""},
      {"one cent over 2^53", {{"Ana", Names{"Ben"}, eur(90071992547410.0)}}, {}, tooLarge},
      {"infinity", {{"Ana", {}, eur(inf)}, {"Ben", {}, eur(5)}}, {1}, tooLarge},
      {"minus infinity", {{"Ana", {}, eur(-inf)}}, {}, tooLarge},
      {"not a number", {{"Ana", {}, plain(nan)}}, {}, tooLarge},
      {"a large negative amount", {{"Ana", {}, eur(-1e14)}, {"Ben", {}, eur(1)}}, {1}, tooLarge},
      {"together past 2^53: the line that would pass it is left out",
       {{"Ana", {}, eur(5e13)}, {"Ben", {}, eur(-5e13)}, {"Cleo", {}, eur(2)}},
       {0, 2},
       tooLarge},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SplitCase c{.lines = r.lines};
    const SplitSummary s = *run(c);
    EXPECT_EQ(s.lines, r.in);
    EXPECT_EQ(errorLine(s), r.error);
    // Whatever entered still balances to the cent.
    double sum = 0;
    for (const PersonBalance& p : s.people) sum += p.balance.amount;
    // An exact comparison of doubles is enough here: no row leaves more than two people with a
    // balance, and two balances are equal and opposite.
    EXPECT_EQ(sum, 0.0);
  }
}

TEST(Settle, TheFirstFailureIsKeptWhateverItsKind) {
  // The same two failing lines are offered in both orders. The error follows the order of the
  // lines, so neither kind outranks the other.
  SplitCase c{.lines = {{"Ana", {}, eur(1e300)}, {"Ben", {}, money(1, "USD")}}};
  EXPECT_EQ(errorLine(*run(c)), "domain: That amount is too large to settle.");
  SplitCase d{.lines = {{"Ben", {}, money(1, "USD")}, {"Ana", {}, eur(1e300)}}};
  EXPECT_EQ(errorLine(*run(d)), "no-rates: Exchange rates haven't loaded yet.");
}

// ---------------------------------------------------------------- shareOut

TEST(ShareOut, NamesAndShares) {
  // Amounts are whole minor units. The names and lists are picked to cover a repeated name, a
  // payer outside their own list and a negative amount.
  const std::vector<SplitEntry> entries = {
      {0, "ben", 100, std::nullopt},
      {1, "cleo", 7, std::vector<std::string>{"dan", "ana", "dan"}},
      {2, "ana", -5, std::vector<std::string>{}},  // an empty list is everybody
  };
  const ShareLedger l = shareOut(entries, Names{"ana", "ana"});
  // Names stand in the order first met: the declared ones, then payer and list of one entry after
  // another. The declared "ana" comes first and is entered once.
  EXPECT_EQ(l.names, (Names{"ana", "ben", "cleo", "dan"}));
  // Both vectors run parallel to names, so the first number belongs to ana.
  EXPECT_EQ(l.paid, (std::vector<std::int64_t>{-5, 100, 7, 0}));
  // 100 over four: 25 each. 7 over dan, ana: 4 and 3. −5 over four: −2, −1, −1, −1.
  EXPECT_EQ(l.share, (std::vector<std::int64_t>{25 + 3 - 2, 25 - 1, 25 - 1, 25 + 4 - 1}));
  std::int64_t balance = 0;
  for (std::size_t i = 0; i < l.names.size(); ++i) balance += l.paid[i] - l.share[i];
  EXPECT_EQ(balance, 0);
}

// ---------------------------------------------------------------- transfers

struct TransferCase {
  const char* name;
  // Positive is owed money, negative owes it. The numbers in a row add up to zero.
  std::vector<std::int64_t> balances;
  // Written as from, to, amount, where from and to are positions in balances.
  std::vector<Transfer> transfers;
};

TEST(SettleBalances, Cases) {
  // Transfers come out largest amount first, and equal amounts by the position of the payer. In
  // the second row −600 + 200 + 400 and −500 + 500 are separate zero sums, so five people need 5 −
  // 2 = 3 transfers. The last row also contains pairs that cancel, but with fifteen open balances
  // no grouping is searched, so −600 and −500 are paid off across four transfers.
  const std::vector<TransferCase> cases = {
      {"nothing to settle", {0, 0}, {}},
      {"the exact search needs three where the greedy rule needs four",
       {-600, -500, 200, 400, 500},
       {{1, 4, 500}, {0, 3, 400}, {0, 2, 200}}},
      {"two zero-sum groups, settled in group order", {1, 1, -1, -1}, {{2, 0, 1}, {3, 1, 1}}},
      {"equal amounts in the order of their payers", {-5, 10, -5}, {{0, 1, 5}, {2, 1, 5}}},
      {"zero balances take no part", {0, -3, 0, 3, 0}, {{1, 3, 3}}},
      {"largest amount first across groups",
       {-1, 1, -9, 9, 4, -4},
       {{2, 3, 9}, {5, 4, 4}, {0, 1, 1}}},
      {"fifteen non-zero balances: the greedy rule alone",
       {-600, -500, 200, 400, 500, 1000, -1000, 2000, -2000, 3000, -3000, 4000, -4000, 5000, -5000},
       {{14, 13, 5000},
        {12, 11, 4000},
        {10, 9, 3000},
        {8, 7, 2000},
        {6, 5, 1000},
        {0, 4, 500},
        {1, 3, 400},
        {0, 2, 100},
        {1, 2, 100}}},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(settleBalances(c.balances), c.transfers);
  }
}

TEST(SettleBalances, TheGreedyRuleAloneWouldNeedFour) {
  const std::vector<std::int64_t> b = {-600, -500, 200, 400, 500};
  const std::vector<std::size_t> all = {0, 1, 2, 3, 4};
  // The largest debtor pays the largest creditor: 0 gives 4 500 and still owes 100, then 1 gives 3
  // 400 and also owes 100. Both remaining debts go to 2, with the earlier position first, which
  // makes four transfers.
  EXPECT_EQ(settleGroup(all, b),
            (std::vector<Transfer>{{0, 4, 500}, {1, 3, 400}, {0, 2, 100}, {1, 2, 100}}));
  EXPECT_EQ(settleBalances(b).size(), 3u);
}

TEST(SettleBalances, FourteenStillSearchExactly) {
  // Fourteen non-zero balances hiding six zero-sum groups: 14 − 6 = 8 transfers, where
  // the greedy rule alone needs 9.
  const std::vector<std::int64_t> b = {-600, -500,  200,  400,   500, 1000, -1000,
                                       2000, -2000, 3000, -3000, 300, 300,  -600};
  // The six groups are −600 + 200 + 400, −500 + 500, the pairs of 1000, 2000 and 3000, and 300 +
  // 300 − 600.
  const std::vector<Transfer> t = settleBalances(b);
  EXPECT_EQ(t.size(), 8u);
  std::vector<std::size_t> all(b.size());
  // Passing all positions as one group shows what the greedy rule gives without the search for
  // groups.
  std::iota(all.begin(), all.end(), std::size_t{0});
  EXPECT_EQ(settleGroup(all, b).size(), 9u);
}

TEST(ZeroSumGroups, ReadBackOrder) {
  using Groups = std::vector<std::vector<std::size_t>>;
  // Pairing 0 with 3 and 1 with 2 would also give two groups. The expected answer fixes the choice
  // that joins 0 with the earlier partner, since the transfers depend on it.
  EXPECT_EQ(zeroSumGroups(std::vector<std::int64_t>{1, 1, -1, -1}), (Groups{{0, 2}, {1, 3}}));
  EXPECT_EQ(zeroSumGroups(std::vector<std::int64_t>{-6, -5, 2, 4, 5}), (Groups{{0, 2, 3}, {1, 4}}));
  // No balances give no groups, not one empty group.
  EXPECT_EQ(zeroSumGroups(std::vector<std::int64_t>{}), Groups{});
  EXPECT_EQ(zeroSumGroups(std::vector<std::int64_t>{3, -1, -2}), (Groups{{0, 1, 2}}));
}

TEST(SettleGroup, TiesGoToTheEarlierName) {
  const std::vector<std::int64_t> balances = {2, -1, 2, -3};
  // The group is listed backwards to show that ties go by position in balances, not by place in
  // this list. Debtor 3 pays 0 before 2, both being owed 2. Then 1 and 3 each owe 1, and 1 pays
  // first.
  const std::vector<std::size_t> group = {3, 2, 1, 0};
  EXPECT_EQ(settleGroup(group, balances), (std::vector<Transfer>{{3, 0, 2}, {1, 2, 1}, {3, 2, 1}}));
}

// ---------------------------------------------------------------- randomized

// The most zero-sum groups, by plain recursion: the lowest person left goes with every
// subset of the others that makes a zero sum.
int maxGroupsBrute(const std::vector<std::int64_t>& b, std::uint32_t left,
                   std::unordered_map<std::uint32_t, int>& memo) {
  // With nobody left there is nothing more to group, which ends the recursion with a valid
  // grouping.
  if (left == 0) return 0;
  if (auto it = memo.find(left); it != memo.end()) return it->second;
  // The lowest person has to be in some group, so only groups holding that person are tried. This
  // keeps the same grouping from being tried again in another order.
  const int low = std::countr_zero(left);
  const std::uint32_t others = left & ~(1u << low);
  // −1 marks a set of people that cannot be divided into zero-sum groups at all.
  int best = -1;
  // Subtracting one and masking steps down through the subsets of others. For 110 in binary it
  // visits 110, 100, 010 and 000.
  for (std::uint32_t sub = others;; sub = (sub - 1) & others) {
    std::int64_t sum = b[low];
    // r &= r - 1 clears the lowest set bit, so the loop adds one person's balance per pass.
    for (std::uint32_t r = sub; r; r &= r - 1) sum += b[std::countr_zero(r)];
    if (sum == 0) {
      int rest = maxGroupsBrute(b, others & ~sub, memo);
      if (rest >= 0) best = std::max(best, rest + 1);
    }
    // The empty subset must still be tried, since a person at zero is a group alone. Going on past
    // it would wrap round to others and never end.
    if (sub == 0) break;
  }
  memo[left] = best;
  return best;
}

TEST(SettleBalances, RandomBalancesSettleExactlyAndNeverWorseThanGreedy) {
  // Setting the variable chooses the number of rounds and also switches to a random seed. Without
  // it the test runs 300 rounds from a fixed seed and repeats exactly.
  const char* env = std::getenv("VORLIN_SETTLE_ROUNDS");
  const int rounds = env ? std::atoi(env) : 300;
  const std::uint32_t seed = env ? static_cast<std::uint32_t>(std::random_device{}()) : 20261219u;
  // With a random seed, this trace is what allows a failing run to be repeated.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < rounds; ++round) {
    // Up to 16 people, so rounds can fall on both sides of the limit for the exact search.
    const int n = std::uniform_int_distribution<int>(1, 16)(rng);
    // Small amounts make zero-sum subsets common; zeros mix in people who are even.
    std::uniform_int_distribution<int> amount(-6, 6);
    std::vector<std::int64_t> b(static_cast<std::size_t>(n));
    std::int64_t sum = 0;
    // Fills all but the last place and adds up the sum on the way. With one person the loop does
    // nothing.
    for (int i = 0; i + 1 < n; ++i) sum += (b[static_cast<std::size_t>(i)] = amount(rng));
    // The last balance cancels the others, since settling needs a total of zero. It can lie
    // outside the −6 to 6 range, and for one person it is 0.
    b.back() = -sum;
    SCOPED_TRACE("round " + std::to_string(round));

    const std::vector<Transfer> t = settleBalances(b);
    // The transfers are replayed on a copy: paying raises the payer's balance and lowers the
    // receiver's, so everyone must end at zero.
    std::vector<std::int64_t> after = b;
    for (std::size_t i = 0; i < t.size(); ++i) {
      ASSERT_GT(t[i].amount, 0);
      ASSERT_NE(t[i].from, t[i].to);
      after[t[i].from] += t[i].amount;
      after[t[i].to] -= t[i].amount;
      if (i > 0) {
        // Equal payers are allowed among equal amounts, because one person may pay the same sum to
        // two others.
        ASSERT_TRUE(t[i - 1].amount > t[i].amount ||
                    (t[i - 1].amount == t[i].amount && t[i - 1].from <= t[i].from));
      }
    }
    for (std::int64_t x : after) ASSERT_EQ(x, 0);

    // open keeps positions in b, which settleGroup needs. openBalances packs the same people
    // together, so that bit i of the brute-force mask means its element i.
    std::vector<std::size_t> open;
    std::vector<std::int64_t> openBalances;
    for (std::size_t i = 0; i < b.size(); ++i)
      if (b[i] != 0) {
        open.push_back(i);
        openBalances.push_back(b[i]);
      }
    const std::size_t greedy = settleGroup(open, b).size();
    EXPECT_LE(t.size(), greedy);
    // The limit also keeps the brute force affordable and the shift below within 32 bits. With
    // nobody open the mask is 0, giving no groups and no transfers.
    if (open.size() <= maxExactPeople) {
      std::unordered_map<std::uint32_t, int> memo;
      const int groups = maxGroupsBrute(openBalances, (1u << open.size()) - 1, memo);
      // A zero-sum group of m people can be settled in m − 1 transfers, so the fewest overall is
      // the number of people minus the largest number of groups.
      EXPECT_EQ(static_cast<int>(t.size()), static_cast<int>(open.size()) - groups);
    } else {
      // Past the limit there is no search, so the count must be exactly the greedy one.
      EXPECT_EQ(t.size(), greedy);
    }
  }
}

// The settle-up as its rules read, written plainly: every beneficiary walked for every
// entry, and the largest debtor and creditor found by scanning everybody for each transfer.
ShareLedger plainShareOut(const std::vector<SplitEntry>& entries, const Names& declared) {
  ShareLedger out;
  std::unordered_map<std::string, std::size_t> place;
  // try_emplace leaves a known name alone, so a position is handed out once and equals the name's
  // index in out.names.
  const auto enter = [&](const std::string& name) {
    if (place.try_emplace(name, out.names.size()).second) out.names.push_back(name);
  };
  for (const std::string& name : declared) enter(name);
  // This pass only collects names. Shares cannot be worked out in it, because a line for everybody
  // includes people who are named further down.
  for (const SplitEntry& e : entries) {
    enter(e.payer);
    if (e.forNames)
      for (const std::string& name : *e.forNames) enter(name);
  }
  const auto at = [&](const std::string& name) { return place.at(name); };
  out.paid.assign(out.names.size(), 0);
  out.share.assign(out.names.size(), 0);
  for (const SplitEntry& e : entries) {
    out.paid[at(e.payer)] += e.amount;
    std::vector<std::size_t> who;
    // No list and an empty list both mean everybody.
    if (e.forNames && !e.forNames->empty()) {
      // A repeated name counts once, at its first place. The order matters, as the odd units go to
      // the front of who.
      for (const std::string& name : *e.forNames)
        if (std::find(who.begin(), who.end(), at(name)) == who.end()) who.push_back(at(name));
    } else {
      for (std::size_t i = 0; i < out.names.size(); ++i) who.push_back(i);
    }
    // At least 1, because the payer is among the names by now, so the division below cannot be by
    // zero.
    const auto k = static_cast<std::int64_t>(who.size());
    // Integer division cuts towards zero, so the remainder has the sign of the amount. For −5 over
    // four, q is −1 and r is −1.
    const std::int64_t q = e.amount / k;
    std::int64_t r = e.amount - q * k;
    for (std::size_t i : who) {
      // Hands out the remainder one unit at a time from the front, so 7 over two gives 4 and 3,
      // and −5 over four gives −2, −1, −1, −1. r reaches zero before the people run out, so the
      // shares add up to the amount.
      const std::int64_t extra = r > 0 ? 1 : r < 0 ? -1 : 0;
      out.share[i] += q + extra;
      r -= extra;
    }
  }
  return out;
}

std::vector<Transfer> plainGreedy(const std::vector<std::int64_t>& balances) {
  std::vector<std::int64_t> work = balances;
  std::vector<Transfer> out;
  for (;;) {
    // work.size() stands for nobody found yet, as it is no valid position.
    std::size_t debtor = work.size(), creditor = work.size();
    for (std::size_t j = 0; j < work.size(); ++j) {
      // The strict comparison keeps the earlier person on a tie, the rule that settleGroup has to
      // match.
      if (work[j] < 0 && (debtor == work.size() || work[j] < work[debtor])) debtor = j;
      if (work[j] > 0 && (creditor == work.size() || work[j] > work[creditor])) creditor = j;
    }
    // As the balances add up to zero, debtors and creditors run out together.
    if (debtor == work.size() || creditor == work.size()) break;
    // Taking the smaller of the two brings at least one person to zero, so the loop has to end.
    const std::int64_t amount = std::min(-work[debtor], work[creditor]);
    out.push_back(Transfer{debtor, creditor, amount});
    work[debtor] += amount;
    work[creditor] -= amount;
  }
  // Stable, so transfers with the same amount and payer keep the order in which they were found.
  std::stable_sort(out.begin(), out.end(), [](const Transfer& a, const Transfer& b) {
    return a.amount != b.amount ? a.amount > b.amount : a.from < b.from;
  });
  return out;
}

TEST(SettleBalances, LargeLedgersSettleAsThePlainGreedyRule) {
  std::mt19937 rng(20261219u);
  // Sizes start just past the fourteen people that are still searched exactly, because only beyond
  // that does settleBalances have to equal the plain greedy rule.
  for (const int people : {15, 16, 40, 300, 5000}) {
    SCOPED_TRACE("people " + std::to_string(people));
    std::uniform_int_distribution<int> who(0, people - 1);
    // The range dips below zero so that refunds and their negative remainders occur too.
    std::uniform_int_distribution<int> cents(-2000, 90000);
    // Only a third of the people are declared. The rest enter through the lines, which tests the
    // order in which names are first met.
    Names declared;
    for (int i = 0; i < people / 3; ++i) declared.push_back("p" + std::to_string(i));
    std::vector<SplitEntry> entries;
    for (int line = 0; line < people * 2; ++line) {
      // In the first round of lines each person pays once, so all of them appear whatever the
      // random numbers are. Later payers are random.
      SplitEntry e{line, "p" + std::to_string(line < people ? line : who(rng)), cents(rng),
                   std::nullopt};
      if (line % 3 == 1) {
        Names names;
        for (int k = 0, count = 1 + line % 5; k < count; ++k)
          names.push_back("p" + std::to_string(who(rng)));
        e.forNames = std::move(names);
      } else if (line % 7 == 3) {
        e.forNames = Names{};  // an empty list is everybody
      }
      entries.push_back(std::move(e));
    }
    const ShareLedger plain = plainShareOut(entries, declared);
    const ShareLedger l = shareOut(entries, declared);
    // Names are compared first because paid and share are indexed by them. ASSERT stops there,
    // since later numbers would belong to different people.
    ASSERT_EQ(l.names, plain.names);
    ASSERT_EQ(l.paid, plain.paid);
    ASSERT_EQ(l.share, plain.share);
    std::vector<std::int64_t> balances(l.names.size());
    std::size_t open = 0;
    for (std::size_t i = 0; i < balances.size(); ++i) {
      balances[i] = l.paid[i] - l.share[i];
      // The comparison counts as 1 or 0, so open ends up as the number of people who are not even.
      open += balances[i] != 0;
    }
    // Guards the comparison below: if enough balances happened to be zero, the exact search would
    // run and could rightly differ from the greedy rule.
    ASSERT_GT(open, maxExactPeople);
    EXPECT_EQ(settleBalances(balances), plainGreedy(balances));
  }
}

}  // namespace
}  // namespace vorlin
