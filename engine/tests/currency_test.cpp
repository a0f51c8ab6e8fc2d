/*
 * Tests the currency tables, the lookups that read codes, words and symbols, the conversion of
 * money, and the merging of a sheet's own rates into the server's. A lookup gives a code, or "$",
 * which resolveCurrency turns into the default currency; convertMoney then works through rates
 * counted per unit of a base. mergeCustomRates builds such a table from pairs, and the last tests
 * feed its result back to convertMoney. Expected tables are written out in full, so a change to
 * the data must be repeated here.
 */
#include "vorlin/currency.hpp"
#include "testing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vorlin {
namespace {

// Folds a list into one string, so that a single comparison covers both the entries and their
// order.
std::string joined(std::span<const std::string_view> list) {
  std::string out;
  for (std::string_view s : list) {
    if (!out.empty()) out += ' ';
    out += s;
  }
  return out;
}

// The second list holds codes that need capitals to be recognised, as the lookup test shows for
// ALL, TOP and TRY. It must stay a subset of the first.
TEST(CurrencyTables, CodesAreExactlyTheAcceptedOnes) {
  EXPECT_EQ(currencyCodes().size(), 163u);
  EXPECT_EQ(joined(currencyCodes()),
            "AED AFN ALL AMD ANG AOA ARS AUD AWG AZN BAM BBD BDT BGN BHD BIF BMD BND BOB BRL "
            "BSD BTN BWP BYN BZD CAD CDF CHF CLP CNY COP CRC CUP CVE CZK DJF DKK DOP DZD EGP "
            "ERN ETB EUR FJD FKP FOK GBP GEL GGP GHS GIP GMD GNF GTQ GYD HKD HNL HRK HTG HUF "
            "IDR ILS IMP INR IQD IRR ISK JEP JMD JOD JPY KES KGS KHR KID KMF KRW KWD KYD KZT "
            "LAK LBP LKR LRD LSL LYD MAD MDL MGA MKD MMK MNT MOP MRU MUR MVR MWK MXN MYR MZN "
            "NAD NGN NIO NOK NPR NZD OMR PAB PEN PGK PHP PKR PLN PYG QAR RON RSD RUB RWF SAR "
            "SBD SCR SDG SEK SGD SHP SLE SLL SOS SRD SSP STN SYP SZL THB TJS TMT TND TOP TRY "
            "TTD TVD TWD TZS UAH UGX USD UYU UZS VES VND VUV WST XAF XCD XCG XDR XOF XPF YER "
            "ZAR ZMW ZWL");
  EXPECT_EQ(joined(wordCurrencyCodes()),
            "ALL ANG BOB COP CUP ERN GEL IMP KGS KID MAD MOP PEN RON RUB TOP TRY");
  for (std::string_view c : wordCurrencyCodes()) EXPECT_TRUE(isCurrencyCode(c)) << c;
}

// Order is part of the contract: no symbol may be longer than the one before it. The bare "$"
// comes last and maps to itself, since its currency depends on the options.
TEST(CurrencyTables, SymbolsInTheOrderTheyAreTried) {
  const std::vector<std::pair<std::u16string, std::string>> expected = {
      {u"US$", "USD"},      {u"CA$", "CAD"},    {u"HK$", "HKD"},    {u"AU$", "AUD"},
      {u"NZ$", "NZD"},      {u"NT$", "TWD"},    {u"MX$", "MXN"},    {u"CN\u00A5", "CNY"},
      {u"JP\u00A5", "JPY"}, {u"C$", "CAD"},     {u"A$", "AUD"},     {u"S$", "SGD"},
      {u"R$", "BRL"},       {u"\u20AC", "EUR"}, {u"\u00A3", "GBP"}, {u"\u00A5", "JPY"},
      {u"\uFFE5", "JPY"},   {u"\u20B9", "INR"}, {u"\u20A9", "KRW"}, {u"\u20BD", "RUB"},
      {u"\u20BA", "TRY"},   {u"\u20AB", "VND"}, {u"\u20B1", "PHP"}, {u"\u0E3F", "THB"},
      {u"\u20AA", "ILS"},   {u"\u20A6", "NGN"}, {u"\u20B4", "UAH"}, {u"\u20B8", "KZT"},
      {u"$", "$"},
  };
  auto symbols = currencySymbols();
  // Stops the test on a wrong size, because the loop indexes expected by the table's own length.
  ASSERT_EQ(symbols.size(), 29u);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    EXPECT_EQ(std::u16string(symbols[i].symbol), expected[i].first) << i;
    EXPECT_EQ(symbols[i].code, expected[i].second) << i;
    if (i > 0) {
      EXPECT_LE(symbols[i].symbol.size(), symbols[i - 1].symbol.size()) << i;
    }
  }
}

TEST(CurrencyTables, WordsAndMinorDigits) {
  const std::vector<std::pair<std::string, std::string>> words = {
      {"euro", "EUR"},   {"euros", "EUR"}, {"yen", "JPY"},  {"yuan", "CNY"},
      {"rmb", "CNY"},    {"元", "CNY"},    {"円", "JPY"},   {"rupee", "INR"},
      {"rupees", "INR"}, {"won", "KRW"},   {"baht", "THB"},
  };
  auto table = currencyWords();
  ASSERT_EQ(table.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(table[i].word, words[i].first);
    EXPECT_EQ(table[i].code, words[i].second);
  }
  EXPECT_EQ(joined(zeroDecimalCurrencies()),
            "BIF CLP DJF GNF ISK JPY KMF KRW PYG RWF UGX VND VUV XAF XOF XPF");
  EXPECT_EQ(joined(threeDecimalCurrencies()), "BHD IQD JOD KWD LYD OMR TND");
  // Anything other than 0 or 3 digits is tallied under two, and the three totals must add up to
  // the 163 codes: 16 + 7 + 140.
  int zero = 0, three = 0, two = 0;
  for (std::string_view c : currencyCodes()) {
    int d = minorDigits(c);
    (d == 0 ? zero : d == 3 ? three : two)++;
  }
  EXPECT_EQ(zero, 16);
  EXPECT_EQ(three, 7);
  EXPECT_EQ(two, 140);
  EXPECT_EQ(minorDigits("JPY"), 0);
  EXPECT_EQ(minorDigits("KWD"), 3);
  EXPECT_EQ(minorDigits("EUR"), 2);
}

// Codes match in any case unless they are on the capitals-only list: "uSd" is USD, but "All" is
// nothing while "ALL" is a code. Currency words match in any case too. The whole input has to
// match, so "eurs" and "us" fail, and so does a code followed by an invalid UTF-8 byte.
TEST(CurrencyLookups, WordsNameCurrencies) {
  struct Row {
    const char* word;
    const char* code;  // nullptr: no currency
  };
  const Row rows[] = {
      {"usd", "USD"},    {"Usd", "USD"},       {"USD", "USD"},   {"uSd", "USD"},
      {"all", nullptr},  {"All", nullptr},     {"ALL", "ALL"},   {"top", nullptr},
      {"TOP", "TOP"},    {"try", nullptr},     {"Try", nullptr}, {"TRY", "TRY"},
      {"euro", "EUR"},   {"Euros", "EUR"},     {"EURO", "EUR"},  {"yen", "JPY"},
      {"YEN", "JPY"},    {"円", "JPY"},        {"元", "CNY"},    {"rupees", "INR"},
      {"Rupee", "INR"},  {"RMB", "CNY"},       {"won", "KRW"},   {"baht", "THB"},
      {"yuan", "CNY"},   {"u\u017Fd", "USD"},  // long s upper-cases to S
      {"eurs", nullptr}, {"us", nullptr},      {"", nullptr},    {"dollar", nullptr},
      {"xxx", nullptr},  {"usd\xFF", nullptr},
  };
  for (const Row& r : rows) {
    std::optional<std::string_view> got = currencyOfWord(r.word);
    if (r.code) {
      ASSERT_TRUE(got) << r.word;
      EXPECT_EQ(*got, r.code) << r.word;
    } else {
      // *got is evaluated only when the expectation fails, and then it holds a value.
      EXPECT_FALSE(got) << r.word << " gave " << *got;
    }
  }
  EXPECT_EQ(toCurrencyCode("euro"), std::nullopt);   // a word, not a code
  EXPECT_EQ(findCurrencyWord("usd"), std::nullopt);  // a code, not a word
}

// The match must start exactly at pos, and length counts UTF-16 units. In "x US$" position 2 gives
// a length of 3, while "CA" without its dollar sign gives nothing. A position at the end of the
// line is allowed and finds nothing. A lone surrogate matches nothing itself but does not hide the
// "$" after it.
TEST(CurrencyLookups, SymbolsLongestFirst) {
  struct Row {
    std::u16string line;
    std::size_t pos;
    std::size_t length;  // 0: no symbol
    const char* code;
  };
  const Row rows[] = {
      {u"C$5", 0, 2, "CAD"},      {u"CA$5", 0, 3, "CAD"},      {u"US$10", 0, 3, "USD"},
      {u"$5", 0, 1, "$"},         {u"A$5", 0, 2, "AUD"},       {u"NT$5", 0, 3, "TWD"},
      {u"R$ 5", 0, 2, "BRL"},     {u"S$", 0, 2, "SGD"},        {u"JP\u00A55", 0, 3, "JPY"},
      {u"\u00A55", 0, 1, "JPY"},  {u"\uFFE5100", 0, 1, "JPY"}, {u"\u20AC5", 0, 1, "EUR"},
      {u"5 \u00A3", 2, 1, "GBP"}, {u"10 \u20B9", 3, 1, "INR"}, {u"x US$", 2, 3, "USD"},
      {u"U$", 0, 0, nullptr},     {u"CA", 0, 0, nullptr},      {u"5", 0, 0, nullptr},
      {u"$", 1, 0, nullptr},      {u"", 0, 0, nullptr},        {u"\xD83D$", 0, 0, nullptr},
      {u"\xD83D$", 1, 1, "$"},
  };
  for (const Row& r : rows) {
    auto got = matchCurrencySymbol(r.line, r.pos);
    if (r.length == 0) {
      EXPECT_FALSE(got) << r.pos;
      continue;
    }
    ASSERT_TRUE(got) << r.pos;
    EXPECT_EQ(got->length, r.length);
    EXPECT_EQ(got->code, r.code);
  }
}

// Only "$" is replaced by the option; a real code passes through unchanged, whatever the default
// is.
TEST(CurrencyLookups, DollarMeansTheDefaultCurrency) {
  EngineOptions options;
  options.currency = "CAD";
  EXPECT_EQ(resolveCurrency("$", options), "CAD");
  EXPECT_EQ(resolveCurrency("USD", options), "USD");
  EXPECT_EQ(resolveCurrency(matchCurrencySymbol(u"$5", 0)->code, options), "CAD");
}

// Builds a shared, read-only table based on USD. Tests that pass rates.get() must keep the
// returned pointer alive for as long as the raw one is used.
RatesPtr usdRates(std::map<std::string, double> rates) {
  return std::make_shared<const Rates>(Rates{"USD", std::move(rates), 1.7e12});
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// An amount is divided by the rate of its own currency and multiplied by that of the target: 9 EUR
// in GBP is 9 / 0.9 * 0.8 = 8. A rate that is zero, negative or NaN counts as missing, so it gives
// an error rather than an infinite or meaningless amount.
TEST(ConvertMoney, ConvertsOrSaysWhichRateIsMissing) {
  RatesPtr rates =
      usdRates({{"EUR", 0.9}, {"GBP", 0.8}, {"ZERO", 0}, {"NEG", -1}, {"NAN", kNaN}, {"USD", 2}});
  struct Row {
    double amount;
    const char* from;
    const char* to;
    const Rates* rates;
    double expected;
    const char* error;  // the message, when it fails
  };
  const Row rows[] = {
      {10, "EUR", "EUR", nullptr, 10, nullptr},  // same code: no rates needed
      {10, "EUR", "USD", nullptr, 0, "Exchange rates haven't loaded yet."},
      {9, "EUR", "USD", rates.get(), 10, nullptr},
      {10, "USD", "EUR", rates.get(), 9, nullptr},  // the base is 1 though listed as 2
      {9, "EUR", "GBP", rates.get(), 8, nullptr},
      {1, "JPY", "USD", rates.get(), 0, "There's no exchange rate for JPY."},
      {1, "USD", "JPY", rates.get(), 0, "There's no exchange rate for JPY."},
      {1, "JPY", "CHF", rates.get(), 0, "There's no exchange rate for JPY."},  // `from` first
      {1, "ZERO", "USD", rates.get(), 0, "There's no exchange rate for ZERO."},
      {1, "USD", "NEG", rates.get(), 0, "There's no exchange rate for NEG."},
      {1, "NAN", "USD", rates.get(), 0, "There's no exchange rate for NAN."},
  };
  for (const Row& r : rows) {
    auto got = convertMoney(r.amount, r.from, r.to, r.rates);
    if (r.error) {
      ASSERT_FALSE(got.ok()) << r.from << "→" << r.to;
      EXPECT_EQ(got.error().message, r.error);
      // The message alone is not enough: the code must also tell a null table (NoRates) from a
      // table without a usable rate (NoRate).
      EXPECT_EQ(got.error().code, r.rates ? ErrorCode::NoRate : ErrorCode::NoRates);
    } else {
      ASSERT_TRUE(got.ok()) << r.from << "→" << r.to << ": " << got.error().message;
      EXPECT_DOUBLE_EQ(*got, r.expected) << r.from << "→" << r.to;
    }
  }
  EngineOptions options;
  // Default options carry no rates, so this overload must fail until a table is set.
  EXPECT_FALSE(convertMoney(1, "EUR", "USD", options).ok());
  options.rates = rates;
  EXPECT_DOUBLE_EQ(*convertMoney(0.9, "EUR", "USD", options), 1.0);
}

// One scenario of a sheet's own rates: the server's rates (or none), the pairs in the
// sheet's order, and what must come out.
struct MergeCase {
  const char* name;
  // Empty and absent differ: an empty map still makes USD the base, whereas no map leaves the base
  // to the first pair.
  std::optional<std::map<std::string, double>> server;  // based on USD
  // A key "EUR/USD" with 1.1 says that one EUR is 1.1 USD. The order matters, since an earlier
  // pair wins over a later one.
  CustomRates custom;
  std::string base;
  // Need not be complete: rates that are not listed go unchecked.
  std::map<std::string, double> expected;  // rates that must be as given
  std::vector<std::string> absent;         // codes that must have no rate
};

TEST(MergeCustomRates, FollowsEveryRule) {
  const MergeCase cases[] = {
      {"a pair overrides the server's rate of its first code",
       std::map<std::string, double>{{"EUR", 0.9}},
       {{"EUR/USD", 1.1}},
       "USD",
       {{"EUR", 1 / 1.1}, {"USD", 1}},
       {}},
      {"a pair whose first code is the base sets its second",
       std::map<std::string, double>{{"EUR", 0.9}},
       {{"USD/EUR", 0.95}},
       "USD",
       {{"EUR", 0.95}},
       {}},
      {"no server rates: the base is the second code of the first pair",
       std::nullopt,
       {{"EUR/GBP", 0.85}},
       "GBP",
       {{"GBP", 1}, {"EUR", 1 / 0.85}},
       {"USD"}},
      {"a chain the first pass cannot start is taken up by the next",
       std::map<std::string, double>{},
       {{"NOK/SEK", 0.95}, {"SEK/USD", 0.1}},
       "USD",
       {{"SEK", 10}, {"NOK", 10 / 0.95}},
       {}},
      {"contradicting pairs: the first wins, the second changes nothing",
       std::map<std::string, double>{{"EUR", 0.9}},
       {{"EUR/USD", 1.1}, {"USD/EUR", 0.5}},
       "USD",
       {{"EUR", 1 / 1.1}, {"USD", 1}},
       {}},
      {"a chain given in reverse order needs one pass per link",
       std::map<std::string, double>{},
       {{"AAA/BBB", 2}, {"BBB/CCC", 4}, {"CCC/DDD", 5}, {"DDD/USD", 10}},
       "USD",
       {{"DDD", 0.1}, {"CCC", 0.1 / 5}, {"BBB", 0.1 / 5 / 4}, {"AAA", 0.1 / 5 / 4 / 2}},
       {}},
      {"two pairs that would set one code: the first sets it, the second sets its other code",
       std::map<std::string, double>{{"GBP", 0.8}},
       {{"EUR/USD", 1.25}, {"EUR/GBP", 0.5}},
       "USD",
       {{"EUR", 0.8}, {"GBP", 0.4}},
       {}},
      {"a code set by a pair is not set again by a later pair",
       std::map<std::string, double>{},
       {{"EUR/USD", 1.25}, {"CHF/USD", 1.1}, {"EUR/CHF", 9}},
       "USD",
       {{"EUR", 0.8}, {"CHF", 1 / 1.1}},
       {}},
      {"pairs that never meet a known rate are dropped",
       std::map<std::string, double>{{"EUR", 0.9}},
       {{"AAA/BBB", 2}, {"EUR/USD", 1.1}, {"CCC/AAA", 3}},
       "USD",
       {{"EUR", 1 / 1.1}},
       {"AAA", "BBB", "CCC"}},
      {"a server rate of zero is no rate to chain from",
       std::map<std::string, double>{{"EUR", 0}},
       {{"GBP/EUR", 2}},
       "USD",
       {},
       {"GBP", "EUR"}},
      {"no server rates: pairs chain from the chosen base in any order",
       std::nullopt,
       {{"EUR/GBP", 0.5}, {"JPY/CHF", 0.01}, {"CHF/GBP", 0.25}},
       "GBP",
       {{"EUR", 2}, {"CHF", 4}, {"JPY", 400}},
       {"USD"}},
      {"keys that are not two codes and numbers that are not positive are skipped",
       std::map<std::string, double>{},
       {{"EURUSD", 2},
        {"eur/USD", 2},
        {"EUR/EUR", 2},
        {"GBP/USD", 0},
        {"CHF/USD", kNaN},
        {"SEK/USD", 0.1}},
       "USD",
       {{"SEK", 10}},
       {"EUR", "GBP", "CHF"}},
  };
  for (const MergeCase& c : cases) {
    // Adds the scenario's name to each failure below, as the checks themselves print little more
    // than a code.
    SCOPED_TRACE(c.name);
    // A missing map becomes a null pointer, not an empty table, to reach the branch that picks the
    // base from the pairs.
    RatesPtr server = c.server ? usdRates(*c.server) : nullptr;
    Rates merged = mergeCustomRates(server.get(), c.custom);
    EXPECT_EQ(merged.base, c.base);
    // Merged rates carry no fetch time, even when server rates went in.
    EXPECT_FALSE(merged.fetchedAt.has_value());
    for (const auto& [code, rate] : c.expected) {
      std::optional<double> got = rateOf(merged, code);
      // Guards the dereference below. As an ASSERT it leaves the whole test, so one missing rate
      // also skips the remaining scenarios.
      ASSERT_TRUE(got) << code;
      EXPECT_DOUBLE_EQ(*got, rate) << code;
    }
    for (const std::string& code : c.absent) EXPECT_FALSE(rateOf(merged, code)) << code;
  }
}

// Sends merged tables through convertMoney, to show that a pair's number comes back as the sheet
// wrote it: with EUR at 1 / 1.1, one EUR is 1 / (1 / 1.1) = 1.1 USD.
TEST(MergeCustomRates, ConvertsAsTheSheetSays) {
  // Server rates based on USD with EUR 0.9 and the pair EUR/USD 1.1: one EUR is 1.1 USD.
  RatesPtr server = usdRates({{"EUR", 0.9}});
  Rates a = mergeCustomRates(server.get(), {{"EUR/USD", 1.1}});
  EXPECT_DOUBLE_EQ(*convertMoney(1, "EUR", "USD", &a), 1.1);
  Rates b = mergeCustomRates(server.get(), {{"USD/EUR", 0.95}});
  EXPECT_DOUBLE_EQ(*convertMoney(1, "USD", "EUR", &b), 0.95);
  // No server rates, one pair: converts between its two codes and nothing else.
  Rates c = mergeCustomRates(nullptr, {{"EUR/GBP", 0.85}});
  // The base is GBP and EUR is 1 / 0.85, so 10 EUR give 10 * 0.85 = 8.5 GBP.
  EXPECT_DOUBLE_EQ(*convertMoney(10, "EUR", "GBP", &c), 8.5);
  auto toUsd = convertMoney(10, "EUR", "USD", &c);
  // The error may be read only from a failed result, so this has to stop the test if the
  // conversion succeeds.
  ASSERT_FALSE(toUsd.ok());
  EXPECT_EQ(toUsd.error().code, ErrorCode::NoRate);
  EXPECT_EQ(toUsd.error().message, "There's no exchange rate for USD.");
  // The server's own rates are left as they were.
  EXPECT_DOUBLE_EQ(server->rates.at("EUR"), 0.9);
  // Rates that list the base keep it at 1.
  EXPECT_DOUBLE_EQ(*rateOf(a, "USD"), 1);
}

}  // namespace
}  // namespace vorlin
