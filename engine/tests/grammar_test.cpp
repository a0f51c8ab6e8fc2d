#include "syntax/grammar.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "syntax/node.hpp"
#include "syntax/parser.hpp"
#include "testing.hpp"
#include "text/tokenizer.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {
namespace {

// The tokens of a line; the texts they view are kept for the whole test program.
std::vector<Token> tokensOf(std::u16string_view text) {
  static std::deque<TokenizedLine> lines;
  return lines.emplace_back(tokenizeLine(text)).tokens;
}

std::string readText(std::u16string_view text, std::size_t start = 0, bool first = true) {
  Expected<Reading, ParseError> r = readExpression(tokensOf(text), start, first);
  if (!r)
    return std::string("error ") + std::string(errorCodeName(r.error().code)) + " " +
           r.error().message;
  return nodeText(*r->node);
}

std::u16string repeat(std::u16string_view piece, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

constexpr const char* kTooDeep = "error syntax This line nests too deeply.";

// ---------------------------------------------------------------- the per-line facts

TEST(LineTokens, BracketGroupsAndTheirWords) {
  // 0:( 1:2 2:( 3:note 4:) 5:+ 6:( 7:3 8:) 9:) 10:( 11:x
  const LineTokens line(tokensOf(u"(2 (note) + (3)) (x"));
  ASSERT_EQ(line.size(), 12u);
  struct Row {
    std::size_t open, closing;
    bool words;
  };
  for (const Row& row : {Row{0, 9, true}, Row{2, 4, true}, Row{6, 8, false}, Row{10, 11, true}}) {
    EXPECT_EQ(line.closing(row.open), row.closing) << row.open;
    EXPECT_EQ(line.wordsIn(row.open), row.words) << row.open;
  }
  EXPECT_FALSE(line.wordsIn(1));  // no bracket there
}

TEST(LineTokens, ValuesBetweenBetweenAndDroppableWords) {
  // 0:pay 1:between 2:5 3:and 4:dinner 5:tonight
  const LineTokens line(tokensOf(u"pay between 5 and dinner tonight"));
  EXPECT_FALSE(line.betweenBefore(1));
  EXPECT_TRUE(line.betweenBefore(2));
  EXPECT_FALSE(line.valueBetween(0, 2));
  EXPECT_TRUE(line.valueBetween(0, 3));
  EXPECT_TRUE(line.valueBetween(2, 3));
  EXPECT_FALSE(line.valueBetween(3, 3));
  EXPECT_TRUE(line.droppableFrom(3));
  EXPECT_FALSE(line.droppableFrom(2));  // a number
  EXPECT_FALSE(line.droppableFrom(1));
  EXPECT_TRUE(line.droppableFrom(6));  // the end

  struct Row {
    std::u16string text;
    bool droppable;
  };
  const Row rows[] = {
      {u"for dinner", true},   // "for" is the one reserved word allowed
      {u"in dinner", false},   // other reserved words are not
      {u"dinner USD", false},  // three capitals
      {u"dinner km", false},   // a unit
      {u"dinner (x)", false},  // not only words
  };
  for (const Row& row : rows)
    EXPECT_EQ(LineTokens(tokensOf(row.text)).droppableFrom(0), row.droppable)
        << utf16ToUtf8(row.text);
}

TEST(Grammar, TokenTextForMessages) {
  struct Row {
    std::u16string text;
    std::string expected;
  };
  const Row rows[] = {
      {u"Foo", "Foo"},
      {u")", ")"},
      {u"?", "?"},
      {u"€", "EUR"},
      {u"1,000", "1000"},
      {u"1k", "1000"},
      {u"2.50", "2.5"},
      {u"1e21", "1e+21"},
      {u"0.0000001", "1e-7"},
      {u"10:30", "that"},
      {u"2024-05-01", "that"},
      {u"#tag", "that"},
      {u"@ann", "that"},
  };
  for (const Row& row : rows) {
    const std::vector<Token> t = tokensOf(row.text);
    ASSERT_EQ(t.size(), 1u) << utf16ToUtf8(row.text);
    EXPECT_EQ(tokenText(t[0]), row.expected) << utf16ToUtf8(row.text);
  }
}

// ---------------------------------------------------------------- starts

TEST(Grammar, OnlyTheExpressionStartContinuesFromAbove) {
  EXPECT_EQ(readText(u"+ 5", 0, true), "(+ (kw prev) 5)");
  EXPECT_EQ(readText(u"+ 5", 0, false), "5");
  EXPECT_EQ(readText(u"* 2", 0, false), "error syntax A value should come before “*”.");
  EXPECT_EQ(readText(u"- 5", 0, false), "(neg 5)");
  EXPECT_EQ(readText(u"-5", 0, true), "(neg 5)");
  // Tokens before the start stay visible: "between" still keeps "and" from adding.
  EXPECT_EQ(readText(u"between 3 and 5", 1, false), "error syntax Put an operator before “5”.");
  EXPECT_EQ(readText(u"from 3 and 5", 1, false), "(+ 3 5)");
}

// A reading that looked ahead for a bare function argument and went back leaves no trace
// of the look-ahead: neither its spans nor the names it met.
TEST(Grammar, BareArgumentLookAheadLeavesNothingBehind) {
  // "ln" refuses "-5^y" as its bare argument (not a plain number), so the word reads as a
  // variable and the line subtracts.
  Expected<Reading, ParseError> r = readExpression(tokensOf(u"ln -5^y"), 0, true);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(nodeText(*r->node), "(- (name \"ln\") (^ 5 (name \"y\")))");
  EXPECT_EQ(std::vector<std::string_view>(r->names.begin(), r->names.end()),
            (std::vector<std::string_view>{"ln", "y"}));
  EXPECT_EQ(spansText(r->spans), "variable 0-2, number 4-5, variable 6-7");
}

// ---------------------------------------------------------------- bounds

TEST(Grammar, NestingUpToTheLimitReadsBeyondFails) {
  struct Row {
    const char* what;
    std::u16string atLimit;
    std::u16string beyond;
  };
  const int n = kMaxNesting;
  const Row rows[] = {
      {"brackets", repeat(u"(", n) + u"1" + repeat(u")", n),
       repeat(u"(", n + 1) + u"1" + repeat(u")", n + 1)},
      {"signs", repeat(u"-", n) + u"1", repeat(u"-", n + 1) + u"1"},
      {"powers", repeat(u"2^", n) + u"2", repeat(u"2^", n + 1) + u"2"},
      {"calls", repeat(u"abs(", n) + u"1" + repeat(u")", n),
       repeat(u"abs(", n + 1) + u"1" + repeat(u")", n + 1)},
  };
  for (const Row& row : rows) {
    EXPECT_NE(readText(row.atLimit), kTooDeep) << row.what;
    EXPECT_EQ(readText(row.beyond), kTooDeep) << row.what;
  }
  EXPECT_EQ(readText(repeat(u"(", 10000) + u"1" + repeat(u")", 10000)), kTooDeep);
  EXPECT_EQ(readText(repeat(u"-", 100000) + u"1"), kTooDeep);
}

TEST(Grammar, VeryLongChainsAreBoundedByTreeHeight) {
  // A thousand terms read; a chain far beyond that would make a tree too deep to walk.
  EXPECT_NE(readText(u"1" + repeat(u" + 1", 1000)), kTooDeep);
  EXPECT_EQ(readText(u"1" + repeat(u" + 1", 20000)), kTooDeep);
  EXPECT_EQ(readText(u"5 km" + repeat(u" in m", 20000)), kTooDeep);
  EXPECT_EQ(readText(u"5" + repeat(u"!", 20000)), kTooDeep);
  EXPECT_EQ(readText(u"* 2" + repeat(u" * 2", 20000)), kTooDeep);
}

TEST(Node, HeightsAndStructuralEquality) {
  Expected<Reading, ParseError> a = readExpression(tokensOf(u"(1 + 2) * 3 km in m"), 0, true);
  Expected<Reading, ParseError> b = readExpression(tokensOf(u"(1 + 2) * 3 km in m"), 0, true);
  Expected<Reading, ParseError> c = readExpression(tokensOf(u"(1 + 2) * 3 km in cm"), 0, true);
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  EXPECT_EQ(a->node->height, 4);  // conv → * → + → 1
  EXPECT_TRUE(sameTree(a->node, b->node));
  EXPECT_FALSE(sameTree(a->node, c->node));
  EXPECT_EQ(nodeText(*a->node), "(conv (* (+ 1 2) (unit 3 km)) (unit m))");
  EXPECT_EQ(nodeKindName(NodeKind::PctWhat), "pctwhat");
  EXPECT_EQ(kNodeKindCount, static_cast<int>(NodeKind::Conv) + 1);
}

}  // namespace
}  // namespace vorlin
