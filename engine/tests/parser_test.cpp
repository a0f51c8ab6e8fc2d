#include "syntax/parser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "case_text.hpp"
#include "testing.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {
namespace {

// ---------------------------------------------------------------- the case files
//
// A case is "> " and the line, an optional "names> " line (multi-word names separated by
// " | "), then the expected `parsedLineText` up to a blank line. Lines starting with "#"
// between cases are comments. In the line, "\t" is a tab and "\u{XXXX}" one UTF-16 code
// unit (so lone surrogates can be written) or, above U+FFFF, one character.

using testing::unescapeCaseText;

struct Case {
  int lineNumber = 0;
  std::string source;
  std::vector<std::string> names;
  std::string expected;
};

std::vector<std::string> splitNames(const std::string& s) {
  std::vector<std::string> names;
  std::size_t from = 0;
  for (;;) {
    const std::size_t bar = s.find(" | ", from);
    names.push_back(s.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) return names;
    from = bar + 3;
  }
}

std::vector<Case> readCases(const std::string& file) {
  std::ifstream in(std::string(VORLIN_TEST_DATA_DIR) + "/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::vector<Case> cases;
  std::string line;
  int number = 0;
  bool open = false;
  while (std::getline(in, line)) {
    ++number;
    if (!open) {
      if (line == ">" || line.rfind("> ", 0) == 0) {
        cases.push_back(Case{number, line.size() > 2 ? line.substr(2) : std::string(), {}, {}});
        open = true;
      }
      continue;
    }
    if (line.empty()) {
      open = false;
    } else if (line.rfind("names> ", 0) == 0 && cases.back().expected.empty()) {
      cases.back().names = splitNames(line.substr(7));
    } else {
      cases.back().expected += line + "\n";
    }
  }
  return cases;
}

void runCaseFile(const std::string& file) {
  const std::vector<Case> cases = readCases(file);
  ASSERT_GT(cases.size(), 20u);
  for (const Case& c : cases) {
    const ParsedLine parsed = parseLine(unescapeCaseText(c.source), c.names);
    EXPECT_EQ(parsedLineText(parsed), c.expected)
        << file << ":" << c.lineNumber << "  ‘" << c.source << "’";
  }
}

TEST(ParseLine, LineCases) { runCaseFile("parse_lines.txt"); }
TEST(ParseLine, GrammarCases) { runCaseFile("parse_grammar.txt"); }

// ---------------------------------------------------------------- purity and structure

TEST(ParseLine, SameTextAndNamesGiveEqualResults) {
  const std::vector<std::u16string> lines = {u"Rent: 500 #home @ann for @bob",
                                             u"monthly rent * 12 in EUR",
                                             u"sqrt 16 + 9 km in m",
                                             u"20% of what is 30",
                                             u"round(2.5",
                                             u"x = 5",
                                             u"settle up in EUR",
                                             u"// only"};
  const std::vector<std::string> names = {"monthly rent"};
  for (const std::u16string& text : lines) {
    const ParsedLine a = parseLine(text, names);
    const ParsedLine b = parseLine(text, names);
    EXPECT_EQ(a, b) << utf16ToUtf8(text);
    // The trees are separate objects, equal by structure.
    for (std::size_t i = 0; i < a.readings.size(); ++i)
      EXPECT_NE(a.readings[i].node, b.readings[i].node);
  }
  // Equality looks into the trees: a different number anywhere makes them differ.
  EXPECT_FALSE(parseLine(u"2 + 3 * 4") == parseLine(u"2 + 3 * 5"));
  EXPECT_FALSE(parseLine(u"monthly rent * 12", {"monthly rent"}) ==
               parseLine(u"monthly rent * 12"));
}

TEST(ParseLine, MergedSpansAreACacheOutsideEquality) {
  ParsedLine a = parseLine(u"5 km");
  const ParsedLine b = parseLine(u"5 km");
  ASSERT_EQ(a.readings.size(), 1u);
  EXPECT_EQ(a.readings[0].merged, nullptr);
  a.readings[0].merged = std::make_shared<const std::vector<Span>>();
  EXPECT_EQ(a, b);
}

TEST(ParseLine, SpansAreSortedStably) {
  const std::vector<Span> spans = {{5, 6, SpanType::Unit},
                                   {0, 2, SpanType::Number},
                                   {5, 9, SpanType::Keyword},
                                   {0, 1, SpanType::Tag}};
  const std::vector<Span> sorted = sortSpans(spans);
  const std::vector<Span> expected = {{0, 2, SpanType::Number},
                                      {0, 1, SpanType::Tag},
                                      {5, 6, SpanType::Unit},
                                      {5, 9, SpanType::Keyword}};
  EXPECT_EQ(sorted, expected);
  EXPECT_EQ(spansText(sorted), "number 0-2, tag 0-1, unit 5-6, keyword 5-9");

  // Short and long lists alike keep equal starts in their order.
  std::uint32_t state = 7;
  for (std::size_t n = 0; n <= 40; ++n) {
    std::vector<Span> any;
    for (std::size_t k = 0; k < n; ++k) {
      state = state * 1103515245u + 12345u;
      any.push_back({static_cast<std::int32_t>((state >> 16) % 8), static_cast<std::int32_t>(k),
                     SpanType::Number});
    }
    std::vector<Span> want = any;
    std::stable_sort(want.begin(), want.end(),
                     [](const Span& a, const Span& b) { return a.from < b.from; });
    EXPECT_EQ(sortSpans(any), want) << n;
  }
}

// Offsets are UTF-16 code units, also past characters outside the BMP and lone surrogates.
TEST(ParseLine, OffsetsCountUtf16CodeUnits) {
  const ParsedLine p = parseLine(u"\u201C\U0001F600\u201D 5 km #tag");
  ASSERT_EQ(p.readings.size(), 1u);
  EXPECT_EQ(spansText(p.spans), "comment 0-4, tag 10-14");
  EXPECT_EQ(spansText(p.readings[0].spans), "number 5-6, unit 7-9");

  std::u16string lone = u"5 + ";
  lone.push_back(static_cast<char16_t>(0xD800));
  const ParsedLine q = parseLine(lone);
  ASSERT_TRUE(q.error.has_value());
  EXPECT_EQ(q.error->code, ErrorCode::Syntax);
}

// Every reading of a line of many words is tried, and the first value wins; a long line of
// description words before a number still gives exactly one reading.
TEST(ParseLine, LongProseLineEndingInANumber) {
  std::u16string text;
  for (int i = 0; i < 60; ++i) text += u"word ";
  text += u"42";
  const ParsedLine p = parseLine(text);
  ASSERT_EQ(p.readings.size(), 1u);
  EXPECT_EQ(nodeText(*p.readings[0].node), "42");
  EXPECT_FALSE(p.error.has_value());
}

// Every word of "a minus b minus c …" starts a reading that runs to the end of the chain.
// A chain too deep from its first start makes an error line without trying the rest; a
// long chain within the limits keeps its first readings, and the readings together stay
// within a fixed multiple of the line's length.
TEST(ParseLine, LongOperatorWordChainsStayLinear) {
  std::u16string deep;
  for (int i = 0; i < 5000; ++i) deep += u"w minus ";
  deep += u"w";
  const ParsedLine p = parseLine(deep);
  EXPECT_TRUE(p.readings.empty());
  ASSERT_TRUE(p.error.has_value());
  EXPECT_EQ(p.error->message, "This line nests too deeply.");

  std::u16string chain;
  for (int i = 0; i < 1000; ++i) chain += u"w minus ";
  chain += u"w";
  const ParsedLine q = parseLine(chain);
  ASSERT_FALSE(q.readings.empty());
  EXPECT_EQ(q.readings[0].names.size(), 1001u);
  EXPECT_LT(q.readings.size(), 100u);
}

TEST(ParseLine, DeepNestingIsAnErrorNotACrash) {
  const std::u16string deep = std::u16string(10000, u'(') + u"1" + std::u16string(10000, u')');
  const ParsedLine p = parseLine(deep);
  EXPECT_TRUE(p.readings.empty());
  ASSERT_TRUE(p.error.has_value());
  EXPECT_EQ(p.error->code, ErrorCode::Syntax);
  EXPECT_EQ(p.error->message, "This line nests too deeply.");
}

}  // namespace
}  // namespace vorlin
