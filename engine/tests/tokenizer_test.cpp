/*
 * Checks how a line is split into tokens, quoted stretches and a comment, and how the helpers that
 * work on tokens treat them. For the case file, loadCases and parseExpected turn each row into an
 * input and a list of expectations, mismatch walks that list beside the tokenized line and returns
 * the first difference as text, and describe prints what was found. The other tests hold their
 * inputs in the code. Offsets are half-open ranges counted in UTF-16 code units, while payloads
 * and token texts are UTF-8.
 */
#include "text/tokenizer.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "case_text.hpp"
#include "testing.hpp"
#include "vorlin/numtext.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {
namespace {

// ---------------------------------------------------------------- the case file

// "\u{XXXX}" is one code unit (so lone surrogates can be written) or, above U+FFFF, one
// character; "\t" is a tab.
using testing::unescapeCaseText;

struct Expected {
  std::string kind;      // a token kind, "quote" or "comment"
  std::string payload;   // UTF-8
  bool touches = false;  // no blank before it
  // -1 means the row gives no offset. A token's offsets are then left unchecked, but those of a
  // quote or comment are compared regardless. A comment uses only `from`, as it runs to the end of
  // the line.
  int from = -1, to = -1;
};

struct Case {
  int line;
  std::string source;
  std::u16string input;
  std::vector<Expected> expected;
};

// Reads items of the form kind(payload)@from-to, where payload and offsets are optional. Items are
// separated by a blank, or by "+" when no blank stands between the tokens: in
// "num(5)@0-1+word(km)@1-3" the second item gets touches = true. "(none)" stands for a line
// without tokens, quotes or comment.
std::vector<Expected> parseExpected(const std::string& s) {
  std::vector<Expected> out;
  if (s == "(none)") return out;
  std::size_t i = 0;
  bool touches = false;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == '+') {
      touches = s[i] == '+';
      ++i;
      continue;
    }
    Expected e;
    e.touches = touches;
    std::size_t k = i;
    while (k < s.size() && s[k] != '(' && s[k] != '@' && s[k] != ' ' && s[k] != '+') ++k;
    e.kind = s.substr(i, k - i);
    if (k < s.size() && s[k] == '(') {
      // The payload ends at the ")" that a separator, "@" or the end follows.
      std::size_t close = k + 1;
      while (true) {
        close = s.find(')', close);
        if (close == std::string::npos) break;
        // For "op())" the ")" at 3 is followed by another ")", so the search goes on to the one at
        // 4, which ends the text, and the payload is ")". A ")" inside a payload that is followed
        // by a blank, "+" or "@" must be written as an escape, because unescaping happens only
        // after the end is found.
        if (close + 1 == s.size() || s[close + 1] == ' ' || s[close + 1] == '+' ||
            s[close + 1] == '@')
          break;
        ++close;
      }
      e.payload = utf16ToUtf8(unescapeCaseText(s.substr(k + 1, close - k - 1)));
      k = close + 1;
    }
    if (k < s.size() && s[k] == '@') {
      std::size_t end = k + 1;
      while (end < s.size() && s[end] != ' ' && s[end] != '+') ++end;
      std::string at = s.substr(k + 1, end - k - 1);
      std::size_t dash = at.find('-');
      std::string_view from = std::string_view(at).substr(0, dash);
      std::from_chars(from.data(), from.data() + from.size(), e.from);
      // Without a dash `to` stays -1, as in "comment@12", which sets only `from`.
      if (dash != std::string::npos)
        std::from_chars(at.data() + dash + 1, at.data() + at.size(), e.to);
      k = end;
    }
    out.push_back(e);
    i = k;
  }
  return out;
}

std::vector<Case> loadCases(const std::string& file) {
  std::ifstream in(std::string(VORLIN_TEST_DATA_DIR) + "/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::vector<Case> cases;
  std::string line;
  int number = 0;
  const std::string arrow = " \xE2\x86\x92 ";  // " → "
  while (std::getline(in, line)) {
    ++number;
    // A "#" directly followed by text is not skipped, since a case's input may begin with a tag
    // such as "#food".
    if (line.empty() || line == "#" || line.rfind("# ", 0) == 0) continue;
    // The first arrow splits the row, so an arrow inside the input has to be escaped. The blanks
    // around the arrow belong to the separator and not to the input.
    std::size_t at = line.find(arrow);
    if (at == std::string::npos) {
      ADD_FAILURE() << file << ":" << number << ": no arrow";
      continue;
    }
    cases.push_back({number, line, unescapeCaseText(line.substr(0, at)),
                     parseExpected(line.substr(at + arrow.size()))});
  }
  return cases;
}

// ---------------------------------------------------------------- comparing

std::string describe(const Token& t) {
  std::string out(tokenKindName(t.k));
  out += "(";
  switch (t.k) {
    case TokenKind::Num:
      out += numberToText(t.v);
      if (!t.plain) out += ",radix";
      break;
    case TokenKind::Iso:
      out += std::to_string(t.y) + "," + std::to_string(t.m) + "," + std::to_string(t.d);
      break;
    case TokenKind::Clock:
      for (std::size_t i = 0; i < t.parts.size(); ++i)
        out += (i ? "," : "") + std::to_string(t.parts[i]);
      break;
    case TokenKind::Time:
      out += std::to_string(t.h) + ":" + (t.m < 10 ? "0" : "") + std::to_string(t.m);
      break;
    case TokenKind::Cur: out += t.code; break;
    default: out += t.s;
  }
  return out + ")@" + std::to_string(t.from) + "-" + std::to_string(t.to) + (t.sp ? " sp" : "");
}

std::string describe(const TokenizedLine& line) {
  std::string out;
  for (const Token& t : line.tokens) out += describe(t) + "  ";
  for (const QuotedStretch& q : line.quotes)
    out += "quote@" + std::to_string(q.from) + "-" + std::to_string(q.to) + "  ";
  if (line.comment >= 0) out += "comment@" + std::to_string(line.comment);
  return out;
}

// Relies on the caller having compared the kinds already, so the token's own kind decides how the
// payload is read.
bool payloadMatches(const Expected& e, const Token& t) {
  switch (t.k) {
    case TokenKind::Num: {
      std::string p = e.payload;
      bool radix = false;
      // "255,radix" expects the value 255 from a literal such as 0xFF, with `plain` false. Without
      // the suffix `plain` must be true, so the two spellings of a number can't pass for each
      // other.
      if (p.size() > 6 && p.compare(p.size() - 6, 6, ",radix") == 0) {
        radix = true;
        p.resize(p.size() - 6);
      }
      std::optional<double> v = parseDecimal(p);
      return v && t.v == *v && t.plain == !radix;
    }
    case TokenKind::Iso:
      return std::to_string(t.y) + "," + std::to_string(t.m) + "," + std::to_string(t.d) ==
             e.payload;
    case TokenKind::Clock: {
      std::string s;
      for (std::size_t i = 0; i < t.parts.size(); ++i)
        s += (i ? "," : "") + std::to_string(t.parts[i]);
      return s == e.payload;
    }
    case TokenKind::Time: {
      std::string s = std::to_string(t.h) + ":" + (t.m < 10 ? "0" : "") + std::to_string(t.m);
      // The payload has no place for seconds, so a time that carries some does not match.
      return s == e.payload && t.sec == 0;
    }
    case TokenKind::Cur: return t.code == e.payload;
    default: return t.s == e.payload;
  }
}

// Empty when the line matches the expectation, else what differs.
std::string mismatch(const TokenizedLine& line, const std::vector<Expected>& expected) {
  // Tokens and quoted stretches are counted separately, so a row may list a quote anywhere among
  // the tokens, but each sort must keep its own order. What is left over after the walk is a
  // mismatch too.
  std::size_t token = 0, quote = 0;
  bool sawComment = false;
  for (const Expected& e : expected) {
    if (e.kind == "quote") {
      if (quote >= line.quotes.size()) return "missing quoted stretch";
      const QuotedStretch& q = line.quotes[quote++];
      if (q.from != e.from || q.to != e.to) return "quoted stretch at another place";
      continue;
    }
    if (e.kind == "comment") {
      sawComment = true;
      if (line.comment != e.from) return "comment at another place";
      continue;
    }
    if (token >= line.tokens.size()) return "too few tokens";
    const Token& t = line.tokens[token];
    if (tokenKindName(t.k) != e.kind) return "token " + std::to_string(token) + ": another kind";
    if (!payloadMatches(e, t)) return "token " + std::to_string(token) + ": another value";
    // `sp` says there is a blank before the token and `touches` says there is none, so equal flags
    // mean a difference.
    if (t.sp == e.touches) return "token " + std::to_string(token) + ": blank before differs";
    // A row that gives a token's start must give its end as well, because `to` would otherwise be
    // compared as -1.
    if (e.from >= 0 && (t.from != e.from || t.to != e.to))
      return "token " + std::to_string(token) + ": offsets";
    ++token;
  }
  if (token != line.tokens.size()) return "too many tokens";
  if (quote != line.quotes.size()) return "too many quoted stretches";
  if (!sawComment && line.comment != -1) return "unexpected comment";
  return "";
}

TEST(Tokenizer, CaseTable) {
  std::vector<Case> cases = loadCases("tokenizer_cases.txt");
  // Keeps the test from passing on a file that is missing or nearly empty, where the loop would
  // check little or nothing.
  EXPECT_GT(cases.size(), 100u);
  for (const Case& c : cases) {
    TokenizedLine line = tokenizeLine(c.input);
    std::string why = mismatch(line, c.expected);
    EXPECT_EQ(why, "") << "tokenizer_cases.txt:" << c.line << ": " << c.source
                       << "\n  got: " << describe(line);
  }
}

// ---------------------------------------------------------------- offsets in UTF-16

TEST(Tokenizer, OffsetsCountUtf16CodeUnits) {
  // "𝑥" (U+1D465, a letter outside the BMP), "😀" (U+1F600) and lone surrogates.
  std::u16string line = u"\U0001D465y = 5 \U0001F600 #\U0001D465 ";
  line += char16_t(0xD83D);  // a high surrogate followed by a letter
  line += u"a ";
  line += char16_t(0xDC00);  // a lone low surrogate
  line += u"@b\U0001D465 \"\U0001F600\" 2";
  TokenizedLine t = tokenizeLine(line);

  struct Row {
    TokenKind k;
    int from, to;
    std::string s;
  };
  // Characters beyond U+FFFF take two units, so the first word covers 0 to 3 though it has two
  // letters. The range of a tag or person includes its "#" or "@", but `s` leaves that sign out.
  // An empty `s` here means the text is not compared.
  const std::vector<Row> rows = {
      {TokenKind::Word, 0, 3, "\xF0\x9D\x91\xA5y"},  // 𝑥y
      {TokenKind::Op, 4, 5, "="},
      {TokenKind::Num, 6, 7, ""},
      {TokenKind::Other, 8, 10, "\xF0\x9F\x98\x80"},  // 😀
      {TokenKind::Tag, 11, 14, "\xF0\x9D\x91\xA5"},   // #𝑥
      {TokenKind::Other, 15, 16, "\xEF\xBF\xBD"},     // lone high surrogate → U+FFFD
      {TokenKind::Word, 16, 17, "a"},
      {TokenKind::Other, 18, 19, "\xEF\xBF\xBD"},        // lone low surrogate
      {TokenKind::Person, 19, 23, "b\xF0\x9D\x91\xA5"},  // @b𝑥
      {TokenKind::Num, 29, 30, ""},
  };
  ASSERT_EQ(t.tokens.size(), rows.size()) << describe(t);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(describe(t.tokens[i]));
    EXPECT_EQ(t.tokens[i].k, rows[i].k);
    EXPECT_EQ(t.tokens[i].from, rows[i].from);
    EXPECT_EQ(t.tokens[i].to, rows[i].to);
    if (!rows[i].s.empty()) {
      EXPECT_EQ(t.tokens[i].s, rows[i].s);
    }
  }
  ASSERT_EQ(t.quotes.size(), 1u);
  // The range takes in both quote marks: they stand at 24 and 27, with the two units of the emoji
  // between them.
  EXPECT_EQ(t.quotes[0], (QuotedStretch{24, 28}));
  EXPECT_EQ(t.comment, -1);
}

TEST(Tokenizer, EveryCodeUnitIsAccountedFor) {
  // Tokens, quoted stretches, the comment and blanks cover the line without overlap.
  const std::u16string lines[] = {
      u"Rent: $1,200.50 × 12 // yearly",
      u"@ann 30 EUR for \"dinner\" #food-2024 at 7:30pm",
      u"2024-03-05 + 3 days in Tokyo time; 0x1F << 2",
      u"“open quote that never closes 5 km",
  };
  for (const std::u16string& line : lines) {
    TokenizedLine t = tokenizeLine(line);
    // Counts how many tokens, quoted stretches or comments cover each unit. A count of 2 would be
    // an overlap, and 0 is accepted only for a blank.
    std::vector<int> owner(line.size(), 0);
    std::vector<bool> inToken(line.size(), false);
    for (const Token& tok : t.tokens)
      for (int i = tok.from; i < tok.to; ++i) {
        ++owner[i];
        inToken[i] = true;
      }
    for (const QuotedStretch& q : t.quotes)
      for (int i = q.from; i < q.to; ++i) ++owner[i];
    if (t.comment >= 0)
      for (std::size_t i = t.comment; i < line.size(); ++i) ++owner[i];
    for (std::size_t i = 0; i < line.size(); ++i) {
      char16_t c = line[i];
      bool blank = c == u' ' || c == u'\t' || c == 0xA0 || c == u'\r';
      // A blank is skipped, or lies inside a quoted stretch or the comment.
      EXPECT_EQ(owner[i], blank && owner[i] == 0 ? 0 : 1)
          << "unit " << i << " of " << utf16ToUtf8(line);
      // The count alone would accept a blank covered by one token, so this rules out tokens that
      // contain blanks.
      if (blank) {
        EXPECT_FALSE(inToken[i]) << "unit " << i << " of " << utf16ToUtf8(line);
      }
    }
  }
}

TEST(Tokenizer, RadixLiteralsRoundOnceToTheNearestDouble) {
  struct Row {
    std::u16string text;
    double v;
  };
  // The fourth value is 2^117 + 2^64 + 1. Doubles there are 2^65 apart, so it lies just over
  // halfway and must round up to 2^117 + 2^65. Rounding in steps could lose the final 1, see a tie
  // and go down to 2^117. The 2000 binary ones exceed the largest double and give infinity.
  const std::vector<Row> rows = {
      {u"0xFFFFFFFFFFFFFFFF", 18446744073709551616.0},  // 2^64 - 1 rounds up to 2^64
      {u"0x20000000000001", 9007199254740992.0},        // 2^53 + 1: a tie, to even
      {u"0x20000000000003", 9007199254740996.0},        // 2^53 + 3: a tie, to even (up)
      {u"0x200000000000010000000000000001", 0x1.0000000000001p+117},  // just above a tie: up
      {u"0o777", 511},
      {u"0b" + std::u16string(2000, u'1'), INFINITY},
      {u"0x0000000000000000000000000001", 1},
  };
  for (const Row& r : rows) {
    TokenizedLine t = tokenizeLine(r.text);
    ASSERT_EQ(t.tokens.size(), 1u) << utf16ToUtf8(r.text);
    EXPECT_FALSE(t.tokens[0].plain);
    EXPECT_EQ(t.tokens[0].v, r.v) << utf16ToUtf8(r.text);
  }
}

TEST(Tokenizer, LongLinesAndUnclosedQuotes) {
  // A very long number stays one token and overflows to infinity instead of being split or
  // refused. Further down, a quote that is never closed runs from its mark at 2 to the end of the
  // line.
  std::u16string digits(100000, u'7');
  TokenizedLine t = tokenizeLine(digits);
  ASSERT_EQ(t.tokens.size(), 1u);
  EXPECT_EQ(t.tokens[0].to, 100000);
  EXPECT_EQ(t.tokens[0].v, INFINITY);

  std::u16string quoted = u"5 \u201E" + std::u16string(100000, u'x');
  t = tokenizeLine(quoted);
  ASSERT_EQ(t.tokens.size(), 1u);
  ASSERT_EQ(t.quotes.size(), 1u);
  EXPECT_EQ(t.quotes[0], (QuotedStretch{2, static_cast<int>(quoted.size())}));
}

// ---------------------------------------------------------------- token services

std::vector<std::string> texts(std::u16string_view line, const std::vector<Token>& tokens) {
  std::vector<std::string> out;
  for (const Token& t : tokens) {
    // A word is shown by its `s`, because a joined name differs there from the source: "a", a
    // no-break space and "b" give "a b". Other tokens are cut from the line by their offsets.
    std::string s =
        t.k == TokenKind::Word ? std::string(t.s) : utf16ToUtf8(line.substr(t.from, t.to - t.from));
    out.push_back(s + (t.sp ? "" : "+"));
  }
  return out;
}

TEST(TokenServices, JoinSpacedNames) {
  struct Row {
    std::u16string line;
    std::vector<std::string> names;
    std::vector<std::string>
        expected;  // a word's `s`, or another token's text; "+" marks no blank before
  };
  // Matching is case-sensitive, and the order of the names does not matter. At each word the
  // longest fitting name wins, and its tokens are used up: in "a b c", "a b" takes the b, so "b c"
  // can no longer match. In "5+my rent" the plus sign appears as "++", its own text and then the
  // mark for no blank before it.
  const std::vector<Row> rows = {
      {u"my rent * 2", {"my rent"}, {"my rent", "*", "2"}},
      {u"My rent * 2", {"my rent"}, {"My", "rent", "*", "2"}},
      {u"myrent", {"my rent"}, {"myrent"}},
      {u"rent 2024 + 1", {"rent 2024"}, {"rent 2024", "+", "1"}},
      {u"rent 02024", {"rent 2024"}, {"rent", "02024"}},
      {u"rent 02024", {"rent 02024"}, {"rent", "02024"}},  // "02024" is no name part
      {u"rent 2,024", {"rent 2,024"}, {"rent", "2,024"}},
      {u"5+my rent", {"my rent"}, {"5", "++", "my rent+"}},
      {u"a b c", {"a b", "a b c"}, {"a b c"}},   // more parts first
      {u"a b c", {"b c", "a b"}, {"a b", "c"}},  // the walk goes left to right
      {u"a b", {"a", "a b"}, {"a b"}},
      {u"a\u00A0b", {"a b"}, {"a b"}},                  // any blank separates parts
      {u"a\"b\" b", {"a b"}, {"a b"}},                  // a quoted stretch counts as a blank
      {u"a°b", {"a ° b"}, {"a", "°+", "b+"}},           // parts after the first need a blank
      {u"2024 rent", {"2024 rent"}, {"2024", "rent"}},  // the first part must be a word
      {u"x y z", {}, {"x", "y", "z"}},
      // Names with other first parts, in any order, are found where they stand.
      {u"zed a b c", {"b c", "zed a", "a b"}, {"zed a", "b c"}},
      {u"tea caf\u00E9 au lait",
       {"zoo keeper", "caf\xC3\xA9 au", "tea x"},
       {"tea", "caf\xC3\xA9 au", "lait"}},
      {u"a c a b", {"a b", "a c"}, {"a c", "a b"}},
  };
  for (const Row& r : rows) {
    TokenizedLine t = tokenizeLine(r.line);
    std::vector<Token> joined = joinSpacedNames(r.line, t.tokens, r.names);
    std::vector<std::string> got = texts(r.line, joined);
    // The line's first token has sp set; the rows leave its "+" off.
    EXPECT_EQ(got, r.expected) << utf16ToUtf8(r.line);
  }
  // The joined token spans its parts and keeps the first one's blank flag.
  std::u16string line = u"5 my big rent";
  const TokenizedLine tokens = tokenizeLine(line);
  const std::vector<std::string> names = {"my big rent"};
  std::vector<Token> joined = joinSpacedNames(line, tokens.tokens, names);
  ASSERT_EQ(joined.size(), 2u);
  EXPECT_EQ(joined[1].k, TokenKind::Word);
  // "my" starts at 2 and "rent" ends at 13, so the range includes the blanks between the parts.
  EXPECT_EQ(joined[1].from, 2);
  EXPECT_EQ(joined[1].to, 13);
  EXPECT_TRUE(joined[1].sp);
  EXPECT_EQ(joined[1].s, "my big rent");
}

TEST(TokenServices, IsNamePart) {
  struct Row {
    std::u16string text;  // one token
    bool first, expected;
  };
  // `first` asks whether the token may begin a name, which a number may not. As a later part, a
  // number counts only in plain digits: no leading zeros, separators, decimal point, exponent,
  // scale suffix or radix prefix.
  const std::vector<Row> rows = {
      {u"rent", true, true},
      {u"rent", false, true},
      {u"2024", false, true},
      {u"2024", true, false},
      {u"0", false, true},
      {u"007", false, false},
      {u"1,000", false, false},
      {u"2k", false, false},
      {u"1e3", false, false},
      {u"2.5", false, false},
      {u"5.0", false, false},
      {u"0x1F", false, false},
      {u"10:30", false, false},
      {u"+", false, false},
      {u"123456789012345678901", false, true},  // still written in plain digits
      // Read as the nearest double: 10^18, written with as many digits; 10^19, one more.
      {u"1000000000000000001", false, true},
      {u"9999999999999999999", false, false},
  };
  for (const Row& r : rows) {
    TokenizedLine t = tokenizeLine(r.text);
    ASSERT_EQ(t.tokens.size(), 1u) << utf16ToUtf8(r.text);
    EXPECT_EQ(isNamePart(t.tokens[0], r.first), r.expected)
        << utf16ToUtf8(r.text) << " first=" << r.first;
  }
}

TEST(TokenServices, ScaleWordFactor) {
  struct Row {
    std::u16string text;
    std::optional<double> factor;
  };
  // Case is ignored for the longer words but not for the single letter: "M" is a million, while
  // "m" gives nothing, as it also serves as a unit in "2 m". Plurals and a lone "k" are not scale
  // words.
  const std::vector<Row> rows = {
      {u"thousand", 1e3},   {u"Million", 1e6},           {u"MN", 1e6},         {u"billion", 1e9},
      {u"bn", 1e9},         {u"TRILLION", 1e12},         {u"M", 1e6},          {u"m", std::nullopt},
      {u"k", std::nullopt}, {u"millions", std::nullopt}, {u"5", std::nullopt},
  };
  for (const Row& r : rows) {
    TokenizedLine t = tokenizeLine(r.text);
    ASSERT_EQ(t.tokens.size(), 1u);
    EXPECT_EQ(scaleWordFactor(t.tokens[0]), r.factor) << utf16ToUtf8(r.text);
  }
}

TEST(TokenServices, CurrencyAt) {
  struct Row {
    std::u16string line;
    std::size_t index;
    std::optional<std::string> code;
  };
  // Codes are accepted in mixed case, but "all" is also an English word, so only "ALL" is read as
  // a currency. A bare "$" stays "$" because it does not say which dollar is meant. An index just
  // past the last token, as in "5 USD" at 2, gives no code, so a caller may look one token ahead.
  const std::vector<Row> rows = {
      {u"$5", 0, "$"},
      {u"US$5", 0, "USD"},
      {u"€5", 0, "EUR"},
      {u"5 usd", 1, "USD"},
      {u"5 Usd", 1, "USD"},
      {u"5 USD", 1, "USD"},
      {u"20 all", 1, std::nullopt},
      {u"20 All", 1, std::nullopt},
      {u"20 ALL", 1, "ALL"},
      {u"5 euros", 1, "EUR"},
      {u"3 Yen", 1, "JPY"},
      {u"1000 円", 1, "JPY"},
      {u"2 rupees", 1, "INR"},
      {u"9 元", 1, "CNY"},
      {u"5 XYZ", 1, std::nullopt},
      {u"5 km", 1, std::nullopt},
      {u"5", 0, std::nullopt},
      {u"5 USD", 2, std::nullopt},
      {u"#usd", 0, std::nullopt},
  };
  for (const Row& r : rows) {
    TokenizedLine t = tokenizeLine(r.line);
    EXPECT_EQ(currencyAt(t.tokens, r.index), r.code) << utf16ToUtf8(r.line) << " @" << r.index;
  }
}

TEST(TokenServices, KindsAndTests) {
  TokenizedLine t = tokenizeLine(u"5 10:30 3pm 2024-01-02 $ Sum − #a @b x , <");
  ASSERT_EQ(t.tokens.size(), 12u) << describe(t);
  // Numbers, clock readings, times, dates and currency signs count as values, which are the first
  // five tokens here. Below, isWord ignores case but needs the whole word, and isOp finds the
  // typographic minus sign under the plain "-".
  const bool value[] = {true,  true,  true,  true,  true,  false,
                        false, false, false, false, false, false};
  for (std::size_t i = 0; i < t.tokens.size(); ++i)
    EXPECT_EQ(isValueToken(t.tokens[i]), value[i]) << describe(t.tokens[i]);
  EXPECT_TRUE(isWord(t.tokens[5], "sum"));
  EXPECT_FALSE(isWord(t.tokens[5], "su"));
  EXPECT_FALSE(isWord(t.tokens[7], "a"));  // a tag is no word
  EXPECT_TRUE(isOp(t.tokens[6], "-"));
  EXPECT_TRUE(isOp(t.tokens[10], ","));
  EXPECT_FALSE(isOp(t.tokens[11], "<"));  // an `other` token
}

}  // namespace
}  // namespace vorlin
