/*
 * Exercises the Unicode helpers in two ways: short tables of chosen code points and strings, and
 * sweeps over the whole code space. Character classes and simple lower case are tried by example
 * and then compared with the character database installed on the machine. The remaining tests
 * cover decoding UTF-16, converting to and from UTF-8, and lower-casing. There the functions that
 * avoid building a converted string are held to the answer of the full conversion. The tests share
 * two small hex helpers and no state, so they can run in any order.
 */
#include "vorlin/unicode.hpp"
#include "testing.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace vorlin {
namespace {

// Eight characters hold the largest 32-bit value in hex, so to_chars cannot run out of room. It
// writes no terminating zero, which is why the string is built from the two pointers. Digits are
// lower case and unpadded: U'a' gives "U+61".
std::string hexOf(char32_t c) {
  char buf[8];
  auto end = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(c), 16).ptr;
  return "U+" + std::string(buf, end);
}

// Stops at the first character that is not a hex digit and leaves 0 when there is none, so an
// empty string gives 0. "1E9E" gives 7838.
std::uint32_t parseHex(const std::string& s) {
  std::uint32_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v, 16);
  return v;
}

TEST(Unicode, Classes) {
  struct Row {
    char32_t c;
    bool letter, number, white;
  };
  // The number class reaches beyond decimal digits to ², ½ and Ⅻ. Surrogates belong to no class,
  // and neither U+200B nor U+FEFF counts as white space.
  const std::vector<Row> rows = {
      {U'a', true, false, false},      {U'Z', true, false, false},    {U'_', false, false, false},
      {U'5', false, true, false},      {U'π', true, false, false},    {U'µ', true, false, false},
      {U'元', true, false, false},     {U'é', true, false, false},    {U'ª', true, false, false},
      {U'²', false, true, false},      {U'½', false, true, false},    {U'Ⅻ', false, true, false},
      {U'٣', false, true, false},      {0x1D465, true, false, false},  // 𝑥
      {0x20000, true, false, false},   {0x2A6DF, true, false, false},  // CJK extension B
      {0x1F600, false, false, false},  {0xD800, false, false, false}, {0xDFFF, false, false, false},
      {0x10FFFF, false, false, false}, {U' ', false, false, true},    {U'\t', false, false, true},
      {U'\n', false, false, true},     {0x00A0, false, false, true},  {0x202F, false, false, true},
      {0x2009, false, false, true},    {0x3000, false, false, true},  {0x0085, false, false, true},
      {0xFEFF, false, false, false},   {0x200B, false, false, false}, {U'°', false, false, false},
      {U'€', false, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(isLetter(r.c), r.letter) << hexOf(r.c);
    EXPECT_EQ(isNumberChar(r.c), r.number) << hexOf(r.c);
    EXPECT_EQ(isWhiteSpace(r.c), r.white) << hexOf(r.c);
  }
}

TEST(Unicode, SimpleLowerCase) {
  // One code point maps to exactly one: U+0130 becomes a plain i with no combining dot, and title
  // case U+01C5 goes to U+01C6. Anything without a mapping, surrogates included, comes back
  // unchanged.
  const std::vector<std::pair<char32_t, char32_t>> rows = {
      {U'A', U'a'},       {U'a', U'a'},     {U'É', U'é'},     {U'Σ', U'σ'},
      {U'ß', U'ß'},       {0x1E9E, U'ß'},   {0x0130, U'i'},   {0x212A, U'k'},
      {0x01C5, 0x01C6},   {0x0100, 0x0101}, {0x0101, 0x0101}, {0x10400, 0x10428},
      {0x1E921, 0x1E943}, {U'5', U'5'},     {0xD800, 0xD800}, {0x10FFFF, 0x10FFFF},
  };
  for (auto [c, lower] : rows) EXPECT_EQ(toLowerSimple(c), lower) << hexOf(c);
}

// The generated tables against the database they come from, code point by code point.
TEST(Unicode, TablesAgreeWithTheCharacterDatabase) {
  std::ifstream in("/usr/share/unicode/UnicodeData.txt");
  if (!in.good()) GTEST_SKIP() << "unicode-data is not installed";
  // Code points the database does not list keep these defaults, so the tables must call them
  // neither letter nor number and map them to themselves.
  std::vector<char> category(0x110000, 0);  // 'L', 'N' or 0
  std::vector<char32_t> lower(0x110000);
  for (char32_t c = 0; c < 0x110000; ++c) lower[c] = c;
  std::string line;
  char32_t rangeFirst = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::size_t i = 0;
    // Empty fields are kept, since the code below picks fields by position. For the last field
    // semi is npos, and substr clamps the huge length to the end of the line.
    while (true) {
      std::size_t semi = line.find(';', i);
      f.push_back(line.substr(i, semi - i));
      if (semi == std::string::npos) break;
      i = semi + 1;
    }
    char32_t c = static_cast<char32_t>(parseHex(f[0]));
    // The first letter of the two-letter category is enough: Lu and Lo give 'L', Nd and No give
    // 'N', So gives 0.
    char kind = (f[2][0] == 'L' || f[2][0] == 'N') ? f[2][0] : 0;
    // Large blocks are written as two lines, one for each end. The first end is only remembered;
    // the line with the last end then fills the whole block, both ends included.
    if (f[1].find(", First>") != std::string::npos) {
      rangeFirst = c;
      continue;
    }
    char32_t first = f[1].find(", Last>") != std::string::npos ? rangeFirst : c;
    for (char32_t k = first; k <= c; ++k) category[k] = kind;
    if (!f[13].empty()) lower[c] = static_cast<char32_t>(parseHex(f[13]));
  }
  int wrong = 0;
  // Stops after ten mismatches, so a badly wrong table does not flood the log with a million
  // failures.
  for (char32_t c = 0; c < 0x110000 && wrong < 10; ++c) {
    bool ok = isLetter(c) == (category[c] == 'L') && isNumberChar(c) == (category[c] == 'N') &&
              toLowerSimple(c) == lower[c];
    if (!ok) {
      ++wrong;
      ADD_FAILURE() << "U+" << hexOf(c);
    }
  }
}

TEST(Unicode, CodePointAt) {
  std::u16string s = u"a\U0001F600";
  s += char16_t(0xD800);
  s += u"b";
  s += char16_t(0xDC00);
  struct Row {
    std::size_t i;
    char32_t value;
    int units;
  };
  const std::vector<Row> rows = {
      {0, U'a', 1},   {1, 0x1F600, 2}, {2, 0xDE00, 1},  // the low half on its own
      {3, 0xD800, 1}, {4, U'b', 1},    {5, 0xDC00, 1}, {6, 0, 0}, {99, 0, 0},
  };
  // At or past the end, units is 0, so a loop that advances by units has to stop there or it would
  // never move on.
  for (const Row& r : rows) {
    CodePoint cp = codePointAt(s, r.i);
    EXPECT_EQ(cp.value, r.value) << r.i;
    EXPECT_EQ(cp.units, r.units) << r.i;
  }
}

TEST(Unicode, Utf8Conversion) {
  std::u16string s = u"a\u00E9\u20AC\U0001F600";
  s += char16_t(0xD83D);  // lone high surrogate
  s += u"x";
  // A hex escape swallows every hex digit after it. The x ends \xBD here; a letter from a to f in
  // its place would become part of the escape.
  EXPECT_EQ(utf16ToUtf8(s), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBDx");

  struct Row {
    std::string utf8;
    std::u16string utf16;
  };
  // A sequence cut short gives one U+FFFD for the part that was valid so far. ED cannot be
  // followed by A0, so ED, A0 and 80 are each replaced separately, giving three.
  const std::vector<Row> rows = {
      {"", u""},
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\U0001F600"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},  // overlong
      {"\xE2\x82", u"\uFFFD"},        // cut short
      {"\xE2\x82x", u"\uFFFDx"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const Row& r : rows) EXPECT_EQ(utf8ToUtf16(r.utf8), r.utf16);

  // Every scalar value survives the round trip.
  std::u16string all;
  // Surrogates are left out because a lone one is written as U+FFFD and would not come back as
  // itself.
  for (char32_t c = 0; c < 0x110000; ++c)
    if (!isSurrogate(c)) appendUtf16(all, c);
  EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(all)), all);

  // Comparing without converting agrees with the conversion, ill-formed input included.
  for (const Row& r : rows) EXPECT_TRUE(equalsUtf8(r.utf16, r.utf8)) << r.utf8;
  EXPECT_TRUE(equalsUtf8(all, utf16ToUtf8(all)));
}

TEST(Unicode, ComparingUtf16WithUtf8) {
  struct Row {
    std::u16string utf16;
    std::string utf8;
    bool equal;
  };
  // The UTF-8 side is the one decoded. utf16ToUtf8 would turn this text into the very bytes of its
  // row below, yet the two are not equal, because D83D is compared as it stands.
  std::u16string lone = u"a";
  lone += char16_t(0xD83D);
  const std::vector<Row> rows = {
      {u"rent", "rent", true},
      {u"ren", "rent", false},  // shorter
      {u"rents", "rent", false},
      {u"Rent", "rent", false},                                          // case counts
      {u"caf\u00E9", "caf\xC3\xA9", true},                               // two bytes, one unit
      {u"caf\u00E8", "caf\xC3\xA9", false},                              // another letter
      {u"\U0001F600", "\xF0\x9F\x98\x80", true},                         // a surrogate pair
      {u"\U0001F601", "\xF0\x9F\x98\x80", false},                        // the low halves differ
      {std::u16string(1, char16_t(0xD83D)), "\xF0\x9F\x98\x80", false},  // half of it
      {lone, "a\xEF\xBF\xBD", false},  // a lone surrogate is not U+FFFD
      {u"", "", true},
  };
  for (const Row& r : rows) EXPECT_EQ(equalsUtf8(r.utf16, r.utf8), r.equal) << r.utf8;
}

TEST(Unicode, LowerCasingText) {
  EXPECT_EQ(toLowerUtf8("SuM \xC3\x89T\xC3\x89 \xCE\xA3"), "sum \xC3\xA9t\xC3\xA9 \xCF\x83");
  EXPECT_EQ(toLowerUtf8("\xFF"), "\xEF\xBF\xBD");
  struct Row {
    std::string text, lower;
    bool equal;
  };
  // Byte lengths cannot settle the answer early: U+0130 followed by N takes three bytes, and its
  // lower case "in" takes two.
  const std::vector<Row> rows = {
      {"SUM", "sum", true},        {"Sum", "sum", true}, {"sum", "sum", true},
      {"Sums", "sum", false},      {"Su", "sum", false}, {"", "", true},
      {"\xC4\xB0N", "in", true},    // U+0130 İ
      {"\xE2\x84\xAA", "k", true},  // U+212A KELVIN SIGN
      {"\xC3\xA9", "e", false},
  };
  for (const Row& r : rows) EXPECT_EQ(lowerEquals(r.text, r.lower), r.equal) << r.text;
  EXPECT_FALSE(unicodeVersion().empty());
}

// Non-ASCII lower cases compare by the bytes they are written in, exactly as
// toLowerUtf8 writes them.
TEST(Unicode, LowerEqualsAnyLowerCase) {
  struct Row {
    std::string text, lower;
    bool equal;
  };
  const std::vector<Row> rows = {
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true},  // ÉTÉ, été
      {"\xC3\x89T", "\xC3\xA9t\xC3\xA9", false},         // a prefix only
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t", false},
      {"\xE5\x86\x86", "\xE5\x86\x86", true},  // 円: caseless, itself
      {"\xE5\x86\x86", "\xE5\x86", false},
      {"\xC8\xBA", "\xE2\xB1\xA5", true},  // U+023A (2 bytes) → U+2C65 (3 bytes)
      {"\xE2\x84\xA6", "\xCF\x89", true},  // U+2126 OHM SIGN → ω
      {"\xFF", "\xEF\xBF\xBD", true},      // ill-formed: U+FFFD, as toLowerUtf8 gives
      {"\xFF", "\xFF", false},
      {"a\xC3\x89", "a\xC3\xA9", true},
  };
  // The second check holds the table itself to toLowerUtf8, so the direct comparison and the
  // conversion cannot drift apart.
  for (const Row& r : rows) {
    EXPECT_EQ(lowerEquals(r.text, r.lower), r.equal) << r.text;
    EXPECT_EQ(toLowerUtf8(r.text) == r.lower, r.equal) << r.text;
  }
}

TEST(Unicode, LowerCasingIntoReusedStorage) {
  // The same string is passed to every call and starts longer than any result, so a call that
  // failed to cut off the old contents would leave a visible tail.
  std::string out = "a much longer text than any of the ones below";
  // The mapping ignores context: the second Σ becomes σ even at the end of a word, not ς.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"SuM", "sum"},
      {"", ""},
      {"Ab\xC3\x89XY", "ab\xC3\xA9xy"},  // ASCII, then a capital of two bytes
      {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x83"},
      {"x\xE2\x84\xAAY", "xky"},   // shorter than the text
      {"Q\xFF", "q\xEF\xBF\xBD"},  // longer than the text
      {"TOTAL", "total"},
  };
  for (const auto& [text, lower] : rows) {
    toLowerUtf8Into(out, text);
    EXPECT_EQ(out, lower) << text;
    EXPECT_EQ(toLowerUtf8(text), lower) << text;
  }
}

}  // namespace
}  // namespace vorlin
