// The expression grammar: one reading of a sheet line, parsed by recursive descent from
// one start token of the line's kept tokens into a `Node` tree, with the spans of the
// tokens it used, the variable names it used and whether it used an aggregate word.
//
// The line parser (parser.hpp) runs one `ExpressionParser` per possible start of a line.
// What every reading of a line would otherwise rescan (bracket matches, the words inside
// a bracket group, whether "between" came earlier, whether the rest of the line is
// droppable description) is worked out once per line by `LineTokens`, so a line of k
// tokens costs O(k) for all its readings together, not O(k²).
//
// Recursion is bounded: nesting (brackets, prefix signs, powers) deeper than
// `kMaxNesting` levels, or a tree higher than `kMaxTreeHeight` nodes (a very long chain of
// operators), fails with "This line nests too deeply." instead of exhausting the stack of
// this parser or of the tree walks after it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "vorlin/error.hpp"
#include "vorlin/node.hpp"
#include "vorlin/records.hpp"
#include "vorlin/tokenizer.hpp"

namespace vorlin {

inline constexpr int kMaxNesting = 256;
inline constexpr int kMaxTreeHeight = 1024;

// One way of reading a line.
struct Reading {
  NodePtr node;
  std::vector<Span> spans;         // of the tokens this reading used, in the order given
  std::vector<std::string> names;  // variable names as written, in order of use
  bool aggregate = false;          // an aggregate word (sum, total, avg, …) was read
  // Left empty here; the sheet run stores the line's spans merged with the reading's the
  // first time it needs them, and every later use of the same parse shares that list.
  mutable SpanList merged;

  // Structural: the trees compared by value; `merged` is a cache and does not count.
  friend bool operator==(const Reading& x, const Reading& y) {
    return sameTree(x.node, y.node) && x.spans == y.spans && x.names == y.names &&
           x.aggregate == y.aggregate;
  }
};

// A line's kept tokens with the facts about them that every reading asks.
class LineTokens {
 public:
  explicit LineTokens(std::vector<Token> tokens);

  const std::vector<Token>& tokens() const { return tokens_; }
  std::size_t size() const { return tokens_.size(); }

  // For the operator "(" at `open`: the index of its matching ")", or of the last token
  // when the bracket is never closed.
  std::size_t closing(std::size_t open) const { return closing_[open]; }
  // Whether a word, an `other`, a `cur` or a `time` token stands in the bracket group at
  // `open` (from the "(" to its closing bracket). False for a token that is no "(".
  bool wordsIn(std::size_t open) const;
  // Whether the word "between" stands before `index`.
  bool betweenBefore(std::size_t index) const { return index > firstBetween_; }
  // Whether a value token stands at a position in [from, to).
  bool valueBetween(std::size_t from, std::size_t to) const {
    return to > from && valuesBefore_[to] > valuesBefore_[from];
  }
  // Whether every token from `index` on is a description word that a reading may leave
  // unread after a value: a word not reserved ("for" excepted), not three capital letters,
  // not a unit. True at the end.
  bool droppableFrom(std::size_t index) const { return droppableFrom_[index]; }

 private:
  std::vector<Token> tokens_;
  std::vector<std::size_t> closing_;
  std::vector<std::size_t> interestingBefore_;  // word/other/cur/time tokens before i
  std::vector<std::size_t> valuesBefore_;       // value tokens before i
  std::vector<char> droppableFrom_;
  std::size_t firstBetween_;
};

// Reads one reading of `line` from `start`. `first` is true when `start` is where the
// line's expression begins (after an assignment's "=", or at the first kept token): only
// there may a line continue from the answer above ("+ 5", "* 2").
class ExpressionParser {
 public:
  ExpressionParser(const LineTokens& line, std::size_t start, bool first);

  // The reading, or the ParseError that ended it.
  Expected<Reading, ParseError> read();

 private:
  const LineTokens& line_;
  std::size_t start_;
  bool first_;
};

// One reading over plain tokens (the facts are worked out for this call alone).
Expected<Reading, ParseError> readExpression(const std::vector<Token>& tokens, std::size_t start,
                                             bool first);

// The text a message cites for a token: a word's, operator's or `other` token's text, a
// currency symbol's code, a number in its shortest round-trip form ("1,000" and "1k" give
// "1000"); "that" for any other token.
std::string tokenText(const Token& token);

}  // namespace vorlin
