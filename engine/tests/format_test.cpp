/*
 * Checks the text made from engine values: single numbers, unit labels, and whole answers with
 * their number, unit and type. Expected results come from a data file for the number functions and
 * from tables in the code for answers, while seeded random values are formatted and then read back
 * to compare with the input. Small builders make quantities in base units plus flags and a unit
 * hint, line() makes the context they are shown in, and checkAnswers passes both to formatAnswer.
 * Date and time rows rely on the fixed day kToday, so results do not change with the clock.
 */
#include "format/format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "time/zones.hpp"
#include "values/arithmetic.hpp"
#include "values/value.hpp"
#include "vorlin/numtext.hpp"

namespace vorlin {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

// The three special spellings are matched before parseDecimal runs, so the case file does not
// depend on how that parser treats them. Text that gives no number comes back empty, and the
// callers assert on that before using the value.
std::optional<double> caseNumber(const std::string& text) {
  if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (text == "inf") return kInf;
  if (text == "-inf") return -kInf;
  return parseDecimal(text);
}

// The pattern has a doubled backslash, so it matches the six typed characters, while the
// replacement is the real no-break space. Each search starts again from the front; the loop ends
// because the replacement holds no backslash and so cannot form a new match.
std::string unescape(std::string text) {
  const std::string nbsp = "\\u00A0";
  for (std::size_t at; (at = text.find(nbsp)) != std::string::npos;)
    text.replace(at, nbsp.size(), "\u00A0");
  return text;
}

// Splits on spaces and drops empty pieces, so columns in the case file may be lined up with
// several spaces. For "a" and "b" two spaces apart, the second space is found at i itself, j > i
// fails, and nothing is pushed. The last word has no space after it, so j becomes the text's size
// and i then steps past the end.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// ---------------------------------------------------------------- numbers

TEST(FormatNumbers, CaseFile) {
  const std::string path = std::string(VORLIN_TEST_DATA_DIR) + "/format_numbers.txt";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  // The spaces around the arrow are part of the separator, so the expected text starts right at
  // its first character. Its size is counted in bytes, which is also what find and substr use.
  const std::string arrow = " → ";
  // A "format" row changes this for all rows after it, so the order of rows in the file matters.
  // Rows before the first such row use CommaDot.
  NumberFormat format = NumberFormat::CommaDot;
  std::string line;
  int lineNo = 0, cases = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    SCOPED_TRACE("line " + std::to_string(lineNo) + ": " + line);
    // Handled before the search for the arrow, because these rows have none and would otherwise be
    // skipped as plain text. The 7 is the length of "format " with its space.
    if (line.starts_with("format ")) {
      const std::optional<NumberFormat> f = numberFormatFromName(line.substr(7));
      ASSERT_TRUE(f);
      format = *f;
      continue;
    }
    const std::size_t at = line.find(arrow);
    // Comment lines are skipped even if they contain an arrow; blank lines and headings fall out
    // because they have none.
    if (line.starts_with("#") || at == std::string::npos) continue;
    const std::vector<std::string> args = words(line.substr(0, at));
    const std::string want = unescape(line.substr(at + arrow.size()));
    // Each row needs at least a kind and a value; args[1] is read before the kind is looked at.
    ASSERT_GE(args.size(), 2u);
    const std::optional<double> v = caseNumber(args[1]);
    ASSERT_TRUE(v);
    ++cases;
    if (args[0] == "number") {
      ASSERT_EQ(args.size(), 4u);
      // The two integers are the least and the most decimals to write, in that order.
      EXPECT_EQ(formatNumber(*v, std::stoi(args[2]), std::stoi(args[3]), format), want);
    } else if (args[0] == "sci") {
      EXPECT_EQ(formatScientific(*v, format), want);
    } else if (args[0] == "round") {
      ASSERT_EQ(args.size(), 3u);
      const std::optional<double> expected = caseNumber(want);
      ASSERT_TRUE(expected);
      const double got = roundTo(*v, std::stoi(args[2]));
      // Compared as text so that a row expecting NaN can pass, since NaN is not equal to itself.
      // The sign bit is checked separately because 0 and -0 compare equal as numbers.
      EXPECT_EQ(numberToText(got), numberToText(*expected));
      EXPECT_EQ(std::signbit(got), std::signbit(*expected));
    } else {
      // A misspelled kind fails the test instead of being passed over, and the remaining rows
      // still run.
      ADD_FAILURE() << "unknown row kind " << args[0];
    }
  }
  // Without this, a file that is empty or has lost its arrows would pass with nothing checked. The
  // count includes each row whose value could be read, so at least 81 are needed.
  EXPECT_GT(cases, 80);
}

// The nudge that lifts 1.005 to 1.01 must never lift a whole number to a half: every
// whole number up to the exponent form reads back without decimals.
TEST(RoundTo, WholeNumbersStayWhole) {
  // Growing by 37 percent plus one gives whole parts 1, 2, 4, 6 and so on, reaching 1e15 in a
  // little over a hundred steps. Small numbers are covered closely and large ones, where
  // neighbouring doubles lie further apart, still get samples.
  for (double v = 1; v < 1e15; v = v * 1.37 + 1) {
    const double w = std::floor(v);
    for (int n = 0; n <= 12; ++n) {
      // The equality is exact on purpose: a whole number must come back as the very same double
      // for every count of decimals from 0 to 12, with either sign.
      ASSERT_EQ(roundTo(w, n), w) << numberToText(w) << " to " << n;
      ASSERT_EQ(roundTo(-w, n), -w) << numberToText(-w) << " to " << n;
    }
  }
}

// "12.345" for 12345 units of a thousandth: decimal text as a user would write it.
std::string thousandths(int units) {
  std::string frac = std::to_string(units % 1000);
  // Restores the zeros that to_string drops: 12005 leaves "5", which becomes "005" and gives
  // "12.005" rather than "12.5". The units must not be negative, or the minus sign would end up
  // among the decimals.
  frac.insert(0, 3 - frac.size(), '0');
  return std::to_string(units / 1000) + "." + frac;
}

// Values written with a trailing 5 round up whether stored above or below the half.
TEST(RoundTo, WrittenHalvesRoundAwayFromZero) {
  // Steps of 10 from 5 keep the last digit at 5, covering 0.005 to 999.995.
  for (int units = 5; units < 1000000; units += 10) {
    const double v = *parseDecimal(thousandths(units));
    // Five more thousandths is the next hundredth away from zero: 1005 units are "1.005" and the
    // expected value is "1.010". Both numbers go through parseDecimal, so the result is compared
    // with the double nearest to the written decimal and needs no tolerance.
    const double want = *parseDecimal(thousandths(units + 5));
    ASSERT_EQ(roundTo(v, 2), want) << thousandths(units);
    ASSERT_EQ(roundTo(-v, 2), -want) << thousandths(units);
  }
}

// Seeded random values, the same in both builds (the engine itself is deterministic;
// mt19937_64's sequence is fixed by the standard, its distributions are not, so values
// are made from raw bits).
std::vector<double> randomValues(std::size_t count) {
  // The generator is made anew with the same seed on each call, so a shorter request returns the
  // first values of a longer one.
  std::mt19937_64 bits(20'261'219);
  std::vector<double> out;
  while (out.size() < count) {
    const std::uint64_t r = bits();
    double v;
    // Separate bits of r serve separate purposes: bit 0 picks the branch, bit 1 the sign, and the
    // top 53 bits the fraction. The fraction lies from 0 up to but not including 1, and a second
    // draw picks a power of two from -20 to 49, so small and large sizes come up about equally
    // often.
    if (r & 1) {
      // Spread over the sizes written without an exponent, 2^-20 to 2^50.
      const double unit = static_cast<double>(r >> 11) * 0x1p-53;
      v = std::ldexp(unit, static_cast<int>(bits() % 70) - 20);
      if (r & 2) v = -v;
    } else {
      // Any bit pattern: subnormals, huge values, infinities, NaNs.
      std::memcpy(&v, &r, sizeof v);
    }
    out.push_back(v);
  }
  return out;
}

// Whatever the value, the text reads back as the value rounded to at most two decimals.
TEST(FormatNumbers, TextReadsBackAsTheRoundedValue) {
  for (double v : randomValues(20'000)) {
    const std::string text = formatNumber(v, 0, 2, NumberFormat::CommaDot);
    const std::string sci = formatScientific(v, NumberFormat::DotComma);
    // These two checks come before the filter below, so NaN, infinities and extreme sizes must
    // also give some text in both functions.
    ASSERT_FALSE(text.empty());
    ASSERT_FALSE(sci.empty());
    const double s = std::fabs(v);
    // Only finite sizes from 0.01 up to but not including 1e15 are read back.
    if (!std::isfinite(v) || s < 0.01 || s >= 1e15) continue;
    std::string plain;
    bool negative = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // The text uses the true minus sign U+2212, which is three bytes in UTF-8; the extra 2 plus
      // the loop's own step moves past it. Commas are dropped as group marks, so "1,234.5" becomes
      // "1234.5" before parsing.
      if (text.compare(i, 3, "\u2212") == 0) {
        negative = true;
        i += 2;
      } else if (text[i] != ',') {
        plain += text[i];
      }
    }
    const std::optional<double> back = parseDecimal(plain);
    ASSERT_TRUE(back) << text;
    // The sign is compared apart from the size, because plain holds only the digits and the
    // decimal point.
    ASSERT_EQ(negative, v < 0 && *back != 0) << text;
    // Rounding to two decimals can move a value by at most 0.005. The second term leaves room for
    // floating-point error that grows with the value; at 1e12 it adds about 0.0009.
    ASSERT_LE(std::fabs(*back - s), 0.005 + s * 0x1p-50) << numberToText(v) << " → " << text;
  }
}

// The limit itself is kept: 1e-12 comes back unchanged while -9.9e-13 becomes 0. NaN must stay
// NaN, so that a failed calculation is not shown as zero.
TEST(SnapTiny, ZeroBelowOneTrillionth) {
  EXPECT_EQ(snapTiny(1.2246467991473532e-16), 0);
  EXPECT_EQ(snapTiny(-9.9e-13), 0);
  EXPECT_EQ(snapTiny(1e-12), 1e-12);
  EXPECT_EQ(snapTiny(-0.5), -0.5);
  EXPECT_TRUE(std::isnan(snapTiny(std::nan(""))));
}

// ---------------------------------------------------------------- unit labels

TEST(UnitLabel, WordsOnlyWhenWrittenAsWords) {
  const UnitsPreference metric;
  // The flag tells resolveUnit whether the user wrote the unit as a word, and n is the number the
  // label has to agree with.
  struct Row {
    const char* id;
    bool word;
    double n;
    const char* label;
  };
  // Only 1 and -1 take the singular; 0 and 1.5 take the plural. The m2 row shows that a unit
  // written as a word can still get a symbol as its label, and the "l" row that the label can
  // differ from the id.
  const Row rows[] = {
      {"h", true, 1, "hour"},   {"h", true, -1, "hour"},   {"h", true, 2, "hours"},
      {"h", true, 0, "hours"},  {"h", true, 1.5, "hours"}, {"h", false, 1, "h"},
      {"m2", true, 1, "m²"},    {"deg", false, 90, "°"},   {"deg", true, 90, "degrees"},
      {"@cup", true, 1, "cup"}, {"@cup", true, 3, "cups"}, {"l", false, 2, "L"},
  };
  for (const Row& r : rows) {
    const std::optional<UnitRef> ref = resolveUnit(r.id, r.word, metric);
    ASSERT_TRUE(ref) << r.id;
    EXPECT_EQ(unitLabel(*ref, r.n), r.label) << r.id << " " << r.n;
  }
}

// ---------------------------------------------------------------- answers

UnitRef ref(const char* id, bool word = false) {
  // Ids resolve under the default preference even when a row tests another one; that other
  // preference reaches the code under test only through the ValueContext.
  const std::optional<UnitRef> r = resolveUnit(id, word, UnitsPreference{});
  EXPECT_TRUE(r) << id;
  return *r;
}

// `x` written in the unit `id`, as the unit operations build it: the number times the
// factor (plus the offset for a temperature), with the unit as its display unit.
Quantity written(double x, const char* id, bool word = false) {
  const UnitRef u = ref(id, word);
  // The stored value is in base units whatever unit was written: 5 km is held as 5000 metres, and
  // km survives only in the hint.
  Quantity q = quantityOf(x * u.def->f + u.def->off.value_or(0), u.def->dim);
  // Only a unit that has an offset marks the quantity as a temperature reading.
  q.temp = u.def->off.has_value();
  q.hint = u;
  return q;
}

// Stands for "in" followed by a unit. The base value is not touched; a new hint, marked as forced,
// decides what is shown. Clearing clock makes 1:30 h print as "90 min" rather than in clock form.
// The quantity is taken by value, so the caller's copy can be used again in other rows.
Quantity converted(Quantity q, const char* id) {
  q.hint = ref(id);
  q.forced = true;
  q.clock = false;
  return q;
}

// Works on a copy, so shared quantities keep their own notation.
Quantity withFmt(Quantity q, Notation n) {
  q.fmt = n;
  return q;
}

// Takes the fraction, not the number shown: 0.125 prints as "12.5%".
Quantity percent(double fraction) {
  Quantity q = plainNumber(fraction);
  q.pct = true;
  return q;
}

// The context of a line on which the units `ids` were written.
ValueContext line(std::initializer_list<const char*> ids, UnitsPreference units = {}) {
  ValueContext ctx;
  ctx.units = units;
  for (const char* id : ids) {
    const UnitRef u = ref(id);
    // Units are kept in order and with repeats, so a line of metres times metres lists m twice.
    // Systems are listed once each, and a unit without a system adds none; the length of lineSys
    // therefore tells whether the line mixes systems.
    ctx.lineUnits.push_back(u);
    if (u.def->sys &&
        std::find(ctx.lineSys.begin(), ctx.lineSys.end(), *u.def->sys) == ctx.lineSys.end())
      ctx.lineSys.push_back(*u.def->sys);
  }
  return ctx;
}

// Sets one kind to imperial and leaves the others at their defaults, so a row shows which setting
// it depends on. Distance and Length are separate kinds: the km and mi rows use the first, the ft
// and m rows the second.
UnitsPreference imperialFor(UnitKind kind) {
  UnitsPreference::PerKind p;
  // Having no default label lets the compiler warn when a kind is added to the enum but not here.
  switch (kind) {
    case UnitKind::Distance: p.distance = UnitSystem::Imperial; break;
    case UnitKind::Length: p.length = UnitSystem::Imperial; break;
    case UnitKind::Weight: p.weight = UnitSystem::Imperial; break;
    case UnitKind::Volume: p.volume = UnitSystem::Imperial; break;
    case UnitKind::Temperature: p.temperature = UnitSystem::Imperial; break;
  }
  return UnitsPreference{p};
}

const UnitsPreference kImperial{UnitSystem::Imperial};
// Days counted from Jan 1, 1970, which is day 0: 57 years of 365 days plus 14 leap days give
// 20,819 for Jan 1, 2027, and two more reach Jan 3.
const std::int64_t kToday = 20'821;  // Sun, Jan 3, 2027

// One expected answer. The text is the whole line shown, while number leaves out the unit and, for
// times, the note about the day. The unit is empty for kinds that show none of their own, such as
// percentages, dates and clock durations.
struct AnswerRow {
  const char* what;
  Value value;
  ValueContext ctx;
  NumberFormat format;
  const char* text;
  const char* number;  // the answer's `value`
  std::optional<std::string> unit;
  AnswerType type;
};

// Uses EXPECT throughout, so one wrong field does not hide the others or the rows after it; the
// trace names the row. Types are compared by name so that a failure prints words.
void checkAnswers(const std::vector<AnswerRow>& rows) {
  for (const AnswerRow& r : rows) {
    SCOPED_TRACE(r.what);
    const Answer a = formatAnswer(r.value, r.ctx, AnswerOptions{r.format, kToday});
    EXPECT_EQ(a.text, r.text);
    EXPECT_EQ(a.value, r.number);
    EXPECT_EQ(a.unit, r.unit);
    EXPECT_EQ(answerTypeName(a.type), answerTypeName(r.type));
  }
}

constexpr NumberFormat kCommaDot = NumberFormat::CommaDot;
constexpr NumberFormat kDotComma = NumberFormat::DotComma;
constexpr NumberFormat kSpaceComma = NumberFormat::SpaceComma;
const std::nullopt_t kNone = std::nullopt;

TEST(FormatAnswer, MoneyPercentagesAndPlainNumbers) {
  using T = AnswerType;
  // Decimals follow the currency: two for USD, none for JPY, three for KWD. An amount that rounds
  // to zero loses its minus sign, and 999e12 is still written out while 1e300 takes the exponent
  // form. Money and percentages ignore scientific notation; plain numbers use it with at most
  // three decimals, so 98765 gives 9.877e4.
  checkAnswers({
      {"1234.5 USD",
       moneyOf(1234.5, "USD"),
       {},
       kCommaDot,
       "1,234.50 USD",
       "1,234.50",
       "USD",
       T::Money},
      {"1000 JPY", moneyOf(1000, "JPY"), {}, kCommaDot, "1,000 JPY", "1,000", "JPY", T::Money},
      {"1.5 KWD", moneyOf(1.5, "KWD"), {}, kCommaDot, "1.500 KWD", "1.500", "KWD", T::Money},
      {"−1234.5 EUR",
       moneyOf(-1234.5, "EUR"),
       {},
       kDotComma,
       "\u22121.234,50 EUR",
       "\u22121.234,50",
       "EUR",
       T::Money},
      {"1.005 USD", moneyOf(1.005, "USD"), {}, kCommaDot, "1.01 USD", "1.01", "USD", T::Money},
      {"−0.001 USD", moneyOf(-0.001, "USD"), {}, kCommaDot, "0.00 USD", "0.00", "USD", T::Money},
      {"2e13 USD",
       moneyOf(2e13, "USD"),
       {},
       kCommaDot,
       "20,000,000,000,000.00 USD",
       "20,000,000,000,000.00",
       "USD",
       T::Money},
      {"999e12 USD",
       moneyOf(999e12, "USD"),
       {},
       kCommaDot,
       "999,000,000,000,000.00 USD",
       "999,000,000,000,000.00",
       "USD",
       T::Money},
      {"100 USD in sci",
       withFmt(moneyOf(100, "USD"), Notation::Sci),
       {},
       kCommaDot,
       "100.00 USD",
       "100.00",
       "USD",
       T::Money},
      {"1e300 USD", moneyOf(1e300, "USD"), {}, kCommaDot, "1e300 USD", "1e300", "USD", T::Money},
      {"12.5%", percent(0.125), {}, kCommaDot, "12.5%", "12.5%", kNone, T::Percent},
      {"a third", percent(1.0 / 3), {}, kCommaDot, "33.33%", "33.33%", kNone, T::Percent},
      {"−50% in 1.234,56",
       percent(-0.505),
       {},
       kDotComma,
       "\u221250,5%",
       "\u221250,5%",
       kNone,
       T::Percent},
      {"20% in sci",
       withFmt(percent(0.2), Notation::Sci),
       {},
       kCommaDot,
       "20%",
       "20%",
       kNone,
       T::Percent},
      {"0.1 + 0.2", plainNumber(0.1 + 0.2), {}, kCommaDot, "0.3", "0.3", kNone, T::Number},
      {"1234567.891 spaces",
       plainNumber(1234567.891),
       {},
       kSpaceComma,
       "1\u00A0234\u00A0567,89",
       "1\u00A0234\u00A0567,89",
       kNone,
       T::Number},
      {"2 ^ 1024", plainNumber(kInf), {}, kCommaDot, "\u221E", "\u221E", kNone, T::Number},
      {"−∞", plainNumber(-kInf), {}, kCommaDot, "\u2212\u221E", "\u2212\u221E", kNone, T::Number},
      {"NaN", plainNumber(std::nan("")), {}, kCommaDot, "NaN", "NaN", kNone, T::Number},
      {"123456 in sci",
       withFmt(plainNumber(123456), Notation::Sci),
       {},
       kCommaDot,
       "1.235e5",
       "1.235e5",
       kNone,
       T::Number},
      {"98765 in sci",
       withFmt(plainNumber(98765), Notation::Sci),
       {},
       kCommaDot,
       "9.877e4",
       "9.877e4",
       kNone,
       T::Number},
      {"1.0005e15 in sci",
       withFmt(plainNumber(1.0005e15), Notation::Sci),
       {},
       kDotComma,
       "1,001e15",
       "1,001e15",
       kNone,
       T::Number},
  });
}

TEST(FormatAnswer, Notations) {
  using T = AnswerType;
  const auto hex = [](double v) { return withFmt(plainNumber(v), Notation::Hex); };
  const auto bin = [](double v) { return withFmt(plainNumber(v), Notation::Bin); };
  const auto oct = [](double v) { return withFmt(plainNumber(v), Notation::Oct); };
  // These notations write whole numbers, with halves going up: 2.5 gives 3 but -2.5 gives -2, and
  // -0.3 gives a zero without a sign. 1e20 needs 67 bits and 2^70 needs 71, so the digits cannot
  // come from a 64-bit integer. Infinity and NaN keep their usual text.
  checkAnswers({
      {"255 in hex", hex(255), {}, kCommaDot, "0xFF", "0xFF", kNone, T::Number},
      {"−255 in hex", hex(-255), {}, kCommaDot, "\u22120xFF", "\u22120xFF", kNone, T::Number},
      {"10 in bin", bin(10), {}, kCommaDot, "0b1010", "0b1010", kNone, T::Number},
      {"8 in oct", oct(8), {}, kCommaDot, "0o10", "0o10", kNone, T::Number},
      {"0 in hex", hex(0), {}, kCommaDot, "0x0", "0x0", kNone, T::Number},
      {"2.5 in hex", hex(2.5), {}, kCommaDot, "0x3", "0x3", kNone, T::Number},
      {"−2.5 in hex (halves upward)",
       hex(-2.5),
       {},
       kCommaDot,
       "\u22120x2",
       "\u22120x2",
       kNone,
       T::Number},
      {"−0.3 in bin", bin(-0.3), {}, kCommaDot, "0b0", "0b0", kNone, T::Number},
      {"2^53 + 2 in hex",
       hex(9007199254740994.0),
       {},
       kCommaDot,
       "0x20000000000002",
       "0x20000000000002",
       kNone,
       T::Number},
      {"1e20 in hex",
       hex(1e20),
       {},
       kCommaDot,
       "0x56BC75E2D63100000",
       "0x56BC75E2D63100000",
       kNone,
       T::Number},
      {"2^70 in oct",
       oct(1180591620717411303424.0),
       {},
       kCommaDot,
       "0o200000000000000000000000",
       "0o200000000000000000000000",
       kNone,
       T::Number},
      {"∞ in hex", hex(kInf), {}, kCommaDot, "\u221E", "\u221E", kNone, T::Number},
      {"−∞ in bin", bin(-kInf), {}, kCommaDot, "\u2212\u221E", "\u2212\u221E", kNone, T::Number},
      {"NaN in oct", oct(std::nan("")), {}, kCommaDot, "NaN", "NaN", kNone, T::Number},
  });
  // The digits read back as the value rounded to a whole number, halves upward.
  for (double v : randomValues(5'000)) {
    if (!std::isfinite(v)) continue;
    const std::string text = formatAnswer(Value{hex(v)}, {}, {}).text;
    const bool negative = text.starts_with("\u2212");
    // The prefix "0x" takes two bytes, and the minus sign U+2212 in front of it three more.
    const std::size_t digitsAt = negative ? 5 : 2;
    double back = 0;
    for (std::size_t i = digitsAt; i < text.size(); ++i) {
      const char c = text[i];
      // No rounding happens here: the digits come from a double, so every leading part of them has
      // at most 53 significant bits and fits a double exactly. Letters are expected in upper case.
      back = back * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    // For -2.5 the floor is -3 and the difference 0.5, so the result is -2. Adding 0.5 before
    // taking the floor would go wrong for 0.49999999999999994, where the sum itself rounds to 1.
    double want = std::floor(v);
    if (v - want >= 0.5) want += 1;
    ASSERT_EQ(negative ? -back : back, want) << numberToText(v) << " → " << text;
  }
  // Every whole double has its exact digits: the largest is 53 ones and 971 zeros.
  const Answer max = formatAnswer(hex(std::numeric_limits<double>::max()), {}, {});
  // The 53 ones and three of the zeros fill 14 hex digits: thirteen F and then binary 1000, which
  // is 8. The other 968 zero bits make 242 zeros.
  EXPECT_EQ(max.text, "0x" + std::string(13, 'F') + "8" + std::string(242, '0'));
}

TEST(FormatAnswer, Quantities) {
  using T = AnswerType;
  // Adds in metres, 5000 + 4828.032 = 9828.032, and keeps the hint of the first operand. The same
  // value must read 9.83 km or 6.11 mi depending on the preference.
  const Quantity kmPlusMi = [] {
    Quantity q = written(5, "km");
    q.v += 3 * 1609.344;
    return q;
  }();
  // Holds 0.9144 + 2 = 2.9144 metres with feet as the hint. On a line mixing both systems the
  // preference decides, so metric gives 2.91 m in spite of the hint.
  const Quantity ftPlusM = [] {
    Quantity q = written(3, "ft");
    q.v += 2;
    return q;
  }();
  // A clock duration keeps seconds as its value, and the hint says which unit was written: 90 s
  // with min shows "1:30", 5400 s with h shows "1:30:00".
  Quantity clock90 = written(90, "s");
  clock90.hint = ref("min");
  clock90.clock = true;
  Quantity clock5400 = clock90;
  clock5400.v = 5400;
  clock5400.hint = ref("h");
  // Pace is seconds per metre: 1800 / 5000 = 0.36, which is 360 s per km or "6:00", and about 579
  // s per mile or "9:39".
  const Quantity pacePerKm = [] {
    Quantity q = quantityOf(1800.0 / 5000, dimensions::PACE);
    q.hint = paceUnit(ref("km").def);
    return q;
  }();
  const Quantity paceClock = [&] {
    Quantity q = pacePerKm;
    q.v = 330.0 / 1000;
    q.clock = true;
    return q;
  }();
  // The preference takes effect when a line mixes systems or has no unit to go by: km and h alone
  // stay km/h under an imperial distance setting, and a forced conversion to miles holds under
  // metric. Singular or plural goes by the number as shown, so 0.999 hours reads "1 hour".
  checkAnswers({
      {"3.2 m × 4.5 m", quantityOf(3.2 * 4.5, dimensions::L2), line({"m", "m"}), kCommaDot,
       "14.4 m\u00B2", "14.4", "m\u00B2", T::Quantity},
      {"10 ft × 12 ft", quantityOf(0.3048 * 10 * 0.3048 * 12, dimensions::L2), line({"ft", "ft"}),
       kCommaDot, "120 ft\u00B2", "120", "ft\u00B2", T::Quantity},
      {"100 km / 2 h, imperial distance", quantityOf(100000.0 / 7200, dimensions::SPEED),
       line({"km", "h"}, imperialFor(UnitKind::Distance)), kCommaDot, "50 km/h", "50", "km/h",
       T::Quantity},
      {"100 mi / 2 h", quantityOf(160934.4 / 7200, dimensions::SPEED), line({"mi", "h"}), kCommaDot,
       "50 mph", "50", "mph", T::Quantity},
      {"30 min / 5 km", pacePerKm, line({"min", "km"}), kCommaDot, "6:00 /km", "6:00", "/km",
       T::Quantity},
      {"pace without a unit of its own", quantityOf(0.36, dimensions::PACE), line({"min", "km"}),
       kCommaDot, "6:00 /km", "6:00", "/km", T::Quantity},
      {"pace with no length on the line, imperial", quantityOf(0.36, dimensions::PACE),
       line({}, kImperial), kCommaDot, "9:39 /mi", "9:39", "/mi", T::Quantity},
      {"5:30 /km", paceClock, line({"km"}), kCommaDot, "5:30 /km", "5:30", "/km", T::Quantity},
      {"pace on a mixed line, imperial distance", pacePerKm,
       line({"km", "mi"}, imperialFor(UnitKind::Distance)), kCommaDot, "9:39 /mi", "9:39", "/mi",
       T::Quantity},
      {"5 km + 3 mi, metric", kmPlusMi, line({"km", "mi"}), kCommaDot, "9.83 km", "9.83", "km",
       T::Quantity},
      {"5 km + 3 mi, imperial", kmPlusMi, line({"km", "mi"}, imperialFor(UnitKind::Distance)),
       kCommaDot, "6.11 mi", "6.11", "mi", T::Quantity},
      {"3 ft + 2 m, metric", ftPlusM, line({"ft", "m"}), kCommaDot, "2.91 m", "2.91", "m",
       T::Quantity},
      {"3 ft + 2 m, imperial", ftPlusM, line({"ft", "m"}, imperialFor(UnitKind::Length)), kCommaDot,
       "9.56 ft", "9.56", "ft", T::Quantity},
      {"5 km in mi on a mixed line", converted(kmPlusMi, "mi"), line({"km", "mi", "mi"}), kCommaDot,
       "6.11 mi", "6.11", "mi", T::Quantity},
      {"UK gal + US gal, imperial (no counterpart)",
       [] {
         // The sum in cubic metres is 0.00454609 + 0.003785411784, about 0.0083315, which is 0.29
         // cubic feet.
         Quantity q = written(1, "ukgal");
         q.v += 0.003785411784;
         return q;
       }(),
       line({"ukgal", "usgal"}, kImperial), kCommaDot, "0.29 ft\u00B3", "0.29", "ft\u00B3",
       T::Quantity},
      {"5pm − 3pm",
       quantityOf(7200, dimensions::T),
       {},
       kCommaDot,
       "2 hours",
       "2",
       "hours",
       T::Duration},
      {"two days of seconds",
       quantityOf(172800, dimensions::T),
       {},
       kCommaDot,
       "2 days",
       "2",
       "days",
       T::Duration},
      {"59 s",
       quantityOf(59, dimensions::T),
       {},
       kCommaDot,
       "59 seconds",
       "59",
       "seconds",
       T::Duration},
      {"2 hours", written(2, "h", true), line({"h"}), kCommaDot, "2 hours", "2", "hours",
       T::Duration},
      {"1 hour", written(1, "h", true), line({"h"}), kCommaDot, "1 hour", "1", "hour", T::Duration},
      {"1.004 hours", written(1.004, "h", true), line({"h"}), kCommaDot, "1 hour", "1", "hour",
       T::Duration},
      {"0.999 hours", written(0.999, "h", true), line({"h"}), kCommaDot, "1 hour", "1", "hour",
       T::Duration},
      {"90 min", written(90, "min"), line({"min"}), kCommaDot, "90 min", "90", "min", T::Duration},
      {"1:30 h", clock5400, line({"h"}), kCommaDot, "1:30:00", "1:30:00", kNone, T::Duration},
      {"1:30 min", clock90, line({"min"}), kCommaDot, "1:30", "1:30", kNone, T::Duration},
      {"1:30 h in min", converted(clock5400, "min"), line({"h", "min"}), kCommaDot, "90 min", "90",
       "min", T::Duration},
      {"3 GB / 2 s", quantityOf(3 * 8e9 / 2, dimensions::RATE), line({"GB", "s"}), kCommaDot,
       "12 Gbps", "12", "Gbps", T::Quantity},
      {"1500 MB × 2",
       [] {
         // Scaling the value leaves the hint alone, so the answer stays "3,000 MB" and does not
         // move up to GB. A quantity without a hint does get a fitting unit, as the next row shows
         // with 8000 bits giving "1 kB".
         Quantity q = written(1500, "MB");
         q.v *= 2;
         return q;
       }(),
       line({"MB"}), kCommaDot, "3,000 MB", "3,000", "MB", T::Quantity},
      {"1000 bytes",
       quantityOf(8000, dimensions::D),
       {},
       kCommaDot,
       "1 kB",
       "1",
       "kB",
       T::Quantity},
      {"90 deg", written(90, "deg"), line({"deg"}), kCommaDot, "90\u00B0", "90", "\u00B0",
       T::Quantity},
      {"90 degrees", written(90, "deg", true), line({"deg"}), kCommaDot, "90 degrees", "90",
       "degrees", T::Quantity},
      {"12 m² / 4 m", quantityOf(3, dimensions::L), line({"m2", "m"}), kCommaDot, "3 m", "3", "m",
       T::Quantity},
      {"3 kg × 2 m", quantityOf(6, addDimensions(dimensions::M, dimensions::L, 1)),
       line({"kg", "m"}), kCommaDot, "6 m\u00B7kg", "6", "m\u00B7kg", T::Quantity},
      {"5 km in sci", withFmt(written(5, "km"), Notation::Sci), line({"km"}), kCommaDot, "5e0 km",
       "5e0", "km", T::Quantity},
      {"1234.5 m in 1.234,56", written(1234.5, "m"), line({"m"}), kDotComma, "1.234,5 m", "1.234,5",
       "m", T::Quantity},
      {"1234.5 kg in 1 234,56", written(1234.5, "kg"), line({"kg"}), kSpaceComma, "1\u00A0234,5 kg",
       "1\u00A0234,5", "kg", T::Quantity},
      {"2 cups, metric", written(2, "@cup", true), line({"@cup"}), kCommaDot, "2 cups", "2", "cups",
       T::Quantity},
      {"1e16 km", written(1e16, "km"), line({"km"}), kCommaDot, "1e16 km", "1e16", "km",
       T::Quantity},
      {"−∞ m", quantityOf(-kInf, dimensions::L), line({"m"}), kCommaDot, "\u2212\u221E m",
       "\u2212\u221E", "m", T::Quantity},
      {"NaN km",
       [] {
         // Replaces only the value, so the row checks that the unit still appears after NaN.
         Quantity q = written(1, "km");
         q.v = std::nan("");
         return q;
       }(),
       line({"km"}), kCommaDot, "NaN km", "NaN", "km", T::Quantity},
  });
}

TEST(FormatAnswer, Temperatures) {
  using T = AnswerType;
  // 293.15 is 20 °C in kelvin. It is built without written() so that it has no hint; the temp flag
  // must then be set by hand, and the preference picks the unit.
  Quantity bare = quantityOf(293.15, dimensions::TEMP);
  bare.temp = true;
  // The symbol is used even when the unit was written as a word, and scientific notation is
  // ignored for degrees.
  checkAnswers({
      {"20 °C in °F", converted(written(20, "degC"), "degF"), line({"degC", "degF"}), kCommaDot,
       "68 \u00B0F", "68", "\u00B0F", T::Quantity},
      {"20 celsius", written(20, "degC", true), line({"degC"}), kCommaDot, "20 \u00B0C", "20",
       "\u00B0C", T::Quantity},
      {"−40 °F", written(-40, "degF"), line({"degF"}), kCommaDot, "\u221240 \u00B0F", "\u221240",
       "\u00B0F", T::Quantity},
      {"300 K", written(300, "K"), line({"K"}), kCommaDot, "300 K", "300", "K", T::Quantity},
      {"20 °C + 50 °F, imperial temperature", written(20, "degC"),
       line({"degC", "degF"}, imperialFor(UnitKind::Temperature)), kCommaDot, "68 \u00B0F", "68",
       "\u00B0F", T::Quantity},
      {"no unit, metric", bare, {}, kCommaDot, "20 \u00B0C", "20", "\u00B0C", T::Quantity},
      {"no unit, imperial temperature", bare, line({}, imperialFor(UnitKind::Temperature)),
       kCommaDot, "68 \u00B0F", "68", "\u00B0F", T::Quantity},
      {"20.5 °C in sci", withFmt(written(20.5, "degC"), Notation::Sci), line({"degC"}), kDotComma,
       "20,5 \u00B0C", "20,5", "\u00B0C", T::Quantity},
  });
}

TEST(FormatAnswer, DatesAndTimes) {
  using T = AnswerType;
  // Milliseconds from 1970 to the start of kToday in UTC; the hours given to the lambda count from
  // there and may go past 24.
  const double day = static_cast<double>(kToday) * 86'400'000;
  // The last argument is the day the local date is compared with. 23:00 UTC shifted by 540 minutes
  // is 8:00 am one day later, which adds ", the next day"; at 60 hours the date is two days off
  // and is written out instead.
  const auto at = [&](double hours, int zoneMinutes, std::int64_t refDay) {
    return Value{TimeValue{day + hours * 3'600'000, fixedZone(zoneMinutes), refDay}};
  };
  // The year is written only when it differs from that of kToday, so Jan 5 has none and Dec 31,
  // 2026 does. Day -1 checks that weekdays and dates also count backwards from 1970.
  checkAnswers({
      {"today", DateValue{kToday}, {}, kCommaDot, "Sun, Jan 3", "Sun, Jan 3", kNone, T::Date},
      {"Jan 5", DateValue{kToday + 2}, {}, kCommaDot, "Tue, Jan 5", "Tue, Jan 5", kNone, T::Date},
      {"Dec 31 last year",
       DateValue{kToday - 3},
       {},
       kCommaDot,
       "Thu, Dec 31, 2026",
       "Thu, Dec 31, 2026",
       kNone,
       T::Date},
      {"1970-01-01",
       DateValue{0},
       {},
       kCommaDot,
       "Thu, Jan 1, 1970",
       "Thu, Jan 1, 1970",
       kNone,
       T::Date},
      {"a date before 1970",
       DateValue{-1},
       {},
       kCommaDot,
       "Wed, Dec 31, 1969",
       "Wed, Dec 31, 1969",
       kNone,
       T::Date},
      {"9:05 am UTC",
       at(9 + 5.0 / 60, 0, kToday),
       {},
       kCommaDot,
       "9:05 am",
       "9:05 am",
       kNone,
       T::Time},
      {"11 pm UTC in UTC+9",
       at(23, 540, kToday),
       {},
       kCommaDot,
       "8:00 am, the next day",
       "8:00 am",
       kNone,
       T::Time},
      {"1 am UTC in UTC-5",
       at(1, -300, kToday),
       {},
       kCommaDot,
       "8:00 pm, the day before",
       "8:00 pm",
       kNone,
       T::Time},
      {"noon two days on",
       at(60, 0, kToday),
       {},
       kCommaDot,
       "12:00 pm, Tue, Jan 5",
       "12:00 pm",
       kNone,
       T::Time},
  });
}

// ---------------------------------------------------------------- the display unit

TEST(WithDisplayUnit, FixesTheUnitOfDimensionedQuantitiesOnly) {
  const ValueContext none;
  // A length of time without a unit takes hours, as a word.
  const Value hours = withDisplayUnit(Value{quantityOf(7200, dimensions::T)}, none);
  // The assertion has to come first, because the lines after it read through the hint.
  ASSERT_TRUE(asQuantity(hours)->hint);
  EXPECT_EQ(asQuantity(hours)->hint->def->id, "h");
  EXPECT_TRUE(asQuantity(hours)->hint->word);
  // The unit was picked by default rather than asked for, so it must not carry the mark that
  // converted() sets.
  EXPECT_FALSE(asQuantity(hours)->forced);

  // A unit of another dimension is replaced; one of the same dimension stays.
  Quantity area = quantityOf(14.4, dimensions::L2);
  area.hint = ref("m");
  const Value fixed = withDisplayUnit(Value{area}, line({"m", "m"}));
  EXPECT_EQ(asQuantity(fixed)->hint->def->id, "m2");
  // Kilometres stay although the line is mixed and the preference imperial: a hint of the right
  // dimension is not replaced at this step. Switching to the preferred system shows up when an
  // answer is formatted, as in the 5 km + 3 mi row.
  const Value kept = withDisplayUnit(Value{written(5, "km")}, line({"km", "mi"}, kImperial));
  EXPECT_EQ(asQuantity(kept)->hint->def->id, "km");

  // Money, percentages, plain numbers, dates and quantities no unit fits are unchanged.
  Quantity money = moneyOf(5, "EUR");
  Quantity pct = percent(0.5);
  // Mass times length matches no single unit, so no hint can be given; formatAnswer writes such a
  // value with a combined label such as "m·kg".
  Quantity bare = quantityOf(6, addDimensions(dimensions::M, dimensions::L, 1));
  for (const Quantity& q : {money, pct, plainNumber(3), bare}) {
    const Value v = withDisplayUnit(Value{q}, line({"m"}));
    EXPECT_FALSE(asQuantity(v)->hint);
  }
  EXPECT_TRUE(isDate(withDisplayUnit(Value{DateValue{3}}, none)));
}

TEST(DisplayUnit, ConversionsWinOverThePreference) {
  // "1 mi in km" with an imperial preference on a line of both systems stays in km.
  const Quantity q = converted(written(1, "mi"), "km");
  // Asks displayUnit directly and then formats the same quantity, so the unit chosen and the unit
  // printed are both checked. 1609.344 m gives "1.61 km".
  const std::optional<UnitRef> u = displayUnit(q, line({"mi", "km"}, kImperial));
  ASSERT_TRUE(u);
  EXPECT_EQ(u->def->id, "km");
  const Answer a = formatAnswer(Value{q}, line({"mi", "km"}, kImperial), {});
  EXPECT_EQ(a.text, "1.61 km");
}

}  // namespace
}  // namespace vorlin
