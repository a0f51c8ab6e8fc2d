/*
 * Checks the conversions between doubles and decimal text in both directions. Writing is tested in
 * layers: first the finished texts, then the digits and decimal point they are built from, whose
 * rounding is compared with a slow reference that works on every exact digit. Reading is compared
 * bit for bit with known values, with strtod and with a data file that also tests writing and the
 * round trip. The pseudo-random inputs come from fixed seeds, so a failure repeats on the next
 * run.
 */
#include "vorlin/numtext.hpp"
#include "testing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace vorlin {
namespace {

// Comparing bits tells 0.0 from -0.0, which == treats as equal. Copying with memcpy avoids the
// undefined behaviour of reading a double through an integer pointer.
std::uint64_t bitsOf(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
// The inverse of bitsOf: the text holds the bit pattern in hex, not a numeric value. stoull throws
// if it can't read a number.
double fromHex(const std::string& hex) {
  std::uint64_t b = std::stoull(hex, nullptr, 16);
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

const double kInf = std::numeric_limits<double>::infinity();

TEST(NumberToText, WritesWhatJavaScriptWrites) {
  struct Row {
    double v;
    const char* text;
  };
  // Plain notation runs from 1e-6 up to just below 1e21, with an exponent outside that range. The
  // literal ending in 993 has no double of its own and is already stored as the even neighbour
  // ending in 992.
  const Row rows[] = {
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},
      {1e-7, "1e-7"},
      {123456789012345680000.0, "123456789012345680000"},
      {-0.0, "0"},
      {0.0, "0"},
      {-5, "-5"},
      {0.000001, "0.000001"},
      {1.5e-7, "1.5e-7"},
      {-1.25e300, "-1.25e+300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {9007199254740993.0, "9007199254740992"},
      {100, "100"},
      {std::nan(""), "NaN"},
      {kInf, "Infinity"},
      {-kInf, "-Infinity"},
  };
  for (const Row& r : rows) EXPECT_EQ(numberToText(r.v), r.text) << r.text;
}

TEST(ExactRounding, HalvesGoAwayFromZeroOnTheExactValue) {
  struct Row {
    const char* op;
    double v;
    int arg;
    const char* text;
  };
  // The stored value decides, not the decimal as typed: 0.125 is exact, so it is a real tie and
  // gives 0.13, while 2.675 is stored a little lower and gives 2.67. A negative value that rounds
  // to nothing keeps its sign (-0.00), but -0.0 itself is written without one.
  const Row rows[] = {
      {"exp", 98765, 3, "9.877e+4"},       // a tie written in sci with 4 digits
      {"exp", 1.0005e15, 3, "1.001e+15"},  // exactly representable tie
      {"exp", 123456, 3, "1.235e+5"},
      {"exp", -0.00012, 3, "-1.200e-4"},
      {"fixed", 2.5, 0, "3"},
      {"fixed", -2.5, 0, "-3"},
      {"fixed", 0.125, 2, "0.13"},  // exact tie
      {"fixed", 1.005, 2, "1.00"},  // stored slightly below the tie
      {"fixed", 2.675, 2, "2.67"},
      {"fixed", -0.001, 2, "-0.00"},
      {"fixed", -0.0, 2, "0.00"},
      {"fixed", 0.5, 0, "1"},
      {"fixed", 999.995, 2, "1000.00"},  // stored slightly above the tie
      {"fixed", 1e21, 2, "1e+21"},
      {"prec", 98765, 4, "9.877e+4"},
      {"prec", 0.00012345, 4, "0.0001234"},  // stored slightly below
      {"prec", 0.0, 3, "0.00"},
      {"prec", 999.96, 4, "1000"},
      {"prec", 99999, 3, "1.00e+5"},
      {"prec", 1e-7, 2, "1.0e-7"},
      {"prec", 1.5, 0, "2"},  // counts out of range are clamped
      {"fixed", 1.5, -3, "2"},
  };
  for (const Row& r : rows) {
    // An op that matches none of the three leaves got empty, so a mistyped row fails instead of
    // passing unnoticed.
    std::string op = r.op, got;
    if (op == "exp") got = toExponentialText(r.v, r.arg);
    if (op == "fixed") got = toFixedText(r.v, r.arg);
    if (op == "prec") got = toPrecisionText(r.v, r.arg);
    EXPECT_EQ(got, r.text) << op << " " << r.arg << " of " << numberToText(r.v);
  }
}

TEST(ExactRounding, GivesDigitsAndPoint) {
  // The point says where the decimal point falls, counted from the front of the digits: "9877"
  // with point 5 is 0.9877 × 10^5 = 98770.
  EXPECT_EQ(roundToSignificant(98765, 4), (DecimalDigits{false, "9877", 5}));
  // The carry runs through all the nines, so the point moves from 4 to 5 while the digit count
  // stays 4.
  EXPECT_EQ(roundToSignificant(9999.7, 4), (DecimalDigits{false, "1000", 5}));
  EXPECT_EQ(roundToSignificant(-0.00123456, 2), (DecimalDigits{true, "12", -2}));
  EXPECT_EQ(roundToFraction(0.125, 2), (DecimalDigits{false, "13", 0}));
  EXPECT_EQ(roundToFraction(1234.5, 0), (DecimalDigits{false, "1235", 4}));
  // A result of zero still has one digit, and its point follows from the fraction length: 1 - 2 =
  // -1.
  EXPECT_EQ(roundToFraction(0.004, 2), (DecimalDigits{false, "0", -1}));
  EXPECT_EQ(roundToFraction(-0.006, 2), (DecimalDigits{true, "1", -1}));
  EXPECT_EQ(exactDigits(0.1).digits, "1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(exactDigits(0.1).point, 0);
  EXPECT_EQ(exactDigits(1e23), (DecimalDigits{false, "99999999999999991611392", 23}));
  EXPECT_EQ(exactDigits(5e-324).digits.size(), 751u);
  EXPECT_EQ(exactDigits(5e-324).point, -323);
  EXPECT_EQ(shortestDigits(-1.5e-10), (DecimalDigits{true, "15", -9}));
}

// Whole numbers below 2^53 take a shortcut: the shortest digits of each must stay those
// of the general rule on either side of that bound.
TEST(ShortestDigits, WholeNumbersOnBothSidesOfTwoToThe53) {
  struct Case {
    double v;
    DecimalDigits want;
  };
  // Trailing zeros are left out of the digits and show only in the point: 120000 is "12" with
  // point 6. 2^53 is 9007199254740992, so the rows just below, at and above it cover both paths.
  const Case cases[] = {
      {120000, {false, "12", 6}},
      {-7, {true, "7", 1}},
      {1e15, {false, "1", 16}},
      {4503599627370497, {false, "4503599627370497", 16}},
      {9007199254740991, {false, "9007199254740991", 16}},
      {9007199254740992, {false, "9007199254740992", 16}},
      {9007199254740994, {false, "9007199254740994", 16}},
      {1e22, {false, "1", 23}},
      {123456789012345680000.0, {false, "12345678901234568", 21}},
  };
  for (const Case& c : cases) EXPECT_EQ(shortestDigits(c.v), c.want) << c.v;
}

// Rounding to a number of fraction digits, worked out the long way from every binary digit
// of the value: the shortcut for values whose shortest digits already fit must agree.
DecimalDigits roundedTheLongWay(double v, int f) {
  const DecimalDigits e = exactDigits(v);
  // The number of leading digits that survive the cut. 1234.5 to 0 places has digits "12345" and
  // point 4, so 4 are kept. When negative, the value is below a tenth of the last place and rounds
  // to zero.
  const int keep = e.point + f;
  std::string kept;
  bool up = false;
  if (keep >= 0) {
    kept =
        e.digits.substr(0, std::min<std::size_t>(static_cast<std::size_t>(keep), e.digits.size()));
    // Pads when the value has fewer digits than asked for: 2.5 to 3 places becomes "2500", and the
    // point at the end comes out as 4 - 3 = 1.
    if (static_cast<std::size_t>(keep) > e.digits.size())
      kept.append(static_cast<std::size_t>(keep) - e.digits.size(), '0');
    // The digits are exact, so the first one dropped settles it: 5 or more is at least half. With
    // keep at 0 nothing is kept, yet 0.006 to 2 places still rounds up to 0.01.
    up = static_cast<std::size_t>(keep) < e.digits.size() &&
         e.digits[static_cast<std::size_t>(keep)] >= '5';
  }
  if (up) {
    std::size_t k = kept.size();
    while (k > 0 && kept[k - 1] == '9') kept[--k] = '0';
    // The carry ran off the front, or nothing was kept, so a new leading 1 is needed: "99999"
    // becomes "100000".
    if (k == 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[k - 1];
  }
  // An empty or all-zero result becomes a single "0". The sign is copied from the input even then.
  const std::size_t first = kept.find_first_not_of('0');
  kept = first == std::string::npos ? "0" : kept.substr(first);
  return DecimalDigits{e.negative, kept, static_cast<int>(kept.size()) - f};
}

TEST(ExactRounding, ShortcutAgreesWithEveryBinaryDigit) {
  std::uint64_t state = 12345;
  auto next = [&] {
    // The shift drops the low bits, which are weak in a generator of this kind, and leaves 53
    // bits.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 11;
  };
  std::vector<double> values = {0.5,     1.5,     2.5,  0.125, 0.045,         1.005,
                                12.34,   999.995, 4.35, 1e15,  123456789.125, 0.1 + 0.2,
                                1.0 / 3, 2.675,   1e-7, 5e-324};
  for (int k = 0; k < 5000; ++k) {
    // Money-like amounts, whole numbers, and arbitrary doubles of every size.
    const double cents = static_cast<double>(next() % 100000000) / 100;
    values.push_back(k % 2 ? cents : -cents);
    values.push_back(static_cast<double>(next() % 1000000));
    // One call yields 53 bits, so a second one shifted by 53 fills the remaining 11, which hold
    // the sign and most of the exponent.
    std::uint64_t bits = next() | (next() << 53);
    double any;
    std::memcpy(&any, &bits, sizeof any);
    // Infinities and NaN have no decimal digits to compare.
    if (std::isfinite(any)) values.push_back(any);
    values.push_back(static_cast<double>(next() % 1000000) / 1000 * (k % 3 ? 1 : 1e-3));
  }
  for (double v : values)
    for (int f : {0, 1, 2, 3, 5, 9, 12, 17, 20})
      ASSERT_EQ(roundToFraction(v, f), roundedTheLongWay(v, f)) << v << " to " << f;
}

TEST(ParseDecimal, ReadsTheFormsTheTokenizerHandsIn) {
  struct Row {
    const char* text;
    std::optional<double> value;
  };
  // Too large a number is still a number and reads as infinity, and too small a one as zero; only
  // malformed text gives no value. Group commas and surrounding spaces count as malformed.
  const Row rows[] = {
      {"0", 0.0},
      {"12", 12.0},
      {"1.5", 1.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"2.5e-3", 0.0025},
      {"-7", -7.0},
      {"+7", 7.0},
      {"007", 7.0},
      {"0.000", 0.0},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0.0},
      {"1e99999999999", kInf},
      {"", std::nullopt},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1,000", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"Infinity", std::nullopt},
      {"0x10", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const Row& r : rows) {
    std::optional<double> got = parseDecimal(std::string_view(r.text));
    ASSERT_EQ(got.has_value(), r.value.has_value()) << r.text;
    if (got) {
      EXPECT_EQ(bitsOf(*got), bitsOf(*r.value)) << r.text;
    }
  }
  // These need signbit because -0.0 == 0.0: the minus has to survive both a written zero and an
  // underflow to zero.
  EXPECT_TRUE(std::signbit(*parseDecimal(std::string_view("-0"))));
  EXPECT_TRUE(std::signbit(*parseDecimal(std::string_view("-1e-999"))));
  EXPECT_EQ(parseDecimal(std::u16string_view(u"1,5")), std::nullopt);
  EXPECT_EQ(parseDecimal(std::u16string_view(u"0.30000000000000004")), 0.1 + 0.2);
}

TEST(ParseDecimal, ShortDecimalsAgreeWithTheCLibrary) {
  // Up to 15 digits with the point anywhere take a shortcut; the C library's strtod
  // rounds correctly on both builds, so the two must agree bit for bit (around 16 digits
  // too, where the long way takes over).
  std::uint64_t state = 0x243f6a8885a308d3u;
  auto next = [&] {
    // An xorshift generator never leaves zero, so the seed must not be zero.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int k = 0; k < 20000; ++k) {
    // Lengths from 1 to 17 fall on both sides of the 15-digit bound.
    const int digits = 1 + static_cast<int>(next() % 17);
    std::string text;
    for (int d = 0; d < digits; ++d) text.push_back(static_cast<char>('0' + next() % 10));
    // The extra position past the end means no point at all: "12" can become ".12", "1.2", "12."
    // or stay "12".
    const std::size_t point = next() % (text.size() + 2);
    if (point <= text.size()) text.insert(point, ".");
    if (text == ".") continue;
    if (next() % 4 == 0) text.insert(0, "-");
    const std::optional<double> got = parseDecimal(std::string_view(text));
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(bitsOf(*got), bitsOf(std::strtod(text.c_str(), nullptr))) << text;
  }
}

TEST(ParseDecimal, HugeInputsStayCorrectlyRounded) {
  // 100,000 digits: only the first few hundred decide, the rest only tip a tie.
  std::string big = "1";
  big.append(99999, '0');
  EXPECT_EQ(parseDecimal(big), kInf);
  std::string tiny = "0." + std::string(99999, '0') + "1";
  EXPECT_EQ(parseDecimal(tiny), 0.0);
  // 2^53 + 1 is a tie between 2^53 and 2^53 + 2; any non-zero digit far behind breaks it.
  std::string tie = "9007199254740993";
  // Ties go to the even neighbour, here the lower one.
  EXPECT_EQ(parseDecimal(tie), 9007199254740992.0);
  std::string above = tie + "." + std::string(100000, '0') + "1";
  EXPECT_EQ(parseDecimal(above), 9007199254740994.0);
  // 100,000 ones scaled by 10^-99990 leave 10 digits before the point, about 1.11e9.
  std::string longOnes(100000, '1');
  longOnes += "e-99990";
  EXPECT_EQ(parseDecimal(longOnes), 1.1111111111111111e9);
  // 2147483648 is one more than a 32-bit int can hold, so the exponent's digits must not overflow
  // while being read.
  EXPECT_EQ(parseDecimal("1e-2147483648"), 0.0);
  EXPECT_EQ(parseDecimal("1e99999999999999999999999"), kInf);
  // An exponent that only makes sense together with a text longer than any int.
  std::string farOut = "0." + std::string(2000000, '0') + "25e2000001";
  EXPECT_EQ(parseDecimal(farOut), 2.5);
}

// Every row of numtext_js.txt is what JavaScript (node) printed or read for one value.
TEST(NumberText, MatchesJavaScriptOnGeneratedCases) {
  std::ifstream in(VORLIN_TEST_DATA_DIR "/numtext_js.txt");
  ASSERT_TRUE(in) << "numtext_js.txt missing";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string op, subject, expected;
    int arg = 0;
    // The arg column has to be present even for ops that ignore it, or expected would stay empty.
    fields >> op >> subject >> arg >> expected;
    ++rows;
    // Here the subject is the text and expected holds the bits; for the other ops it is the other
    // way round.
    if (op == "parse") {
      std::optional<double> got = parseDecimal(subject);
      ASSERT_TRUE(got) << subject;
      EXPECT_EQ(bitsOf(*got), bitsOf(fromHex(expected))) << subject;
      continue;
    }
    double v = fromHex(subject);
    std::string got;
    if (op == "str") {
      got = numberToText(v);
      std::optional<double> back = parseDecimal(got);
      ASSERT_TRUE(back) << got;
      // Minus zero is written as "0" and reads back as plus zero, so its bits can't match.
      if (v == 0) {
        EXPECT_EQ(*back, 0.0);  // "0" for −0 too
      } else {
        EXPECT_EQ(bitsOf(*back), bitsOf(v)) << got;
      }
    }
    if (op == "fixed") got = toFixedText(v, arg);
    if (op == "prec") got = toPrecisionText(v, arg);
    if (op == "exp") got = toExponentialText(v, arg);
    EXPECT_EQ(got, expected) << op << " " << arg << " of " << subject;
  }
  // Without this, an empty or truncated data file would pass.
  EXPECT_GT(rows, 6000);
}

}  // namespace
}  // namespace vorlin
