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

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/messages.hpp"
#include "syntax/arena.hpp"
#include "syntax/node.hpp"
#include "text/tokenizer.hpp"
#include "vorlin/error.hpp"
#include "vorlin/records.hpp"

namespace vorlin {

inline constexpr int kMaxNesting = 256;
inline constexpr int kMaxTreeHeight = 1024;

struct OperatorWord;  // a word that adds, subtracts, multiplies or divides (words.hpp)
struct ReadingFacts;  // what evaluating a reading reads of the run (sheet_run.hpp)

// One way of reading a line. The tree, its spans and its names live in the arena of the
// line it was read from.
struct Reading {
  const Node* node = nullptr;
  std::span<const Span> spans;              // of the tokens it used, in the order given
  std::span<const std::string_view> names;  // variable names as written, in order of use
  bool aggregate = false;                   // an aggregate word (sum, total, avg, …) was read
  // Left empty here; the sheet run stores the line's spans merged with the reading's the
  // first time it needs them, and every later use of the same parse shares that list.
  mutable SpanList merged;
  // Likewise left empty here and filled by the sheet run the first time it asks.
  mutable std::shared_ptr<const ReadingFacts> facts;

  // Structural: the trees compared by value; `merged` is a cache and does not count.
  friend bool operator==(const Reading& x, const Reading& y) {
    return sameTree(x.node, y.node) &&
           std::equal(x.spans.begin(), x.spans.end(), y.spans.begin(), y.spans.end()) &&
           std::equal(x.names.begin(), x.names.end(), y.names.begin(), y.names.end()) &&
           x.aggregate == y.aggregate;
  }
};

// A word operator at a position ("plus", "divided by"): the operator and how many
// tokens it takes.
struct WordOperator {
  char op = '+';  // '+', '-', '*' or '/'
  std::size_t length = 1;
};

// A line's kept tokens with the facts about them that every reading asks.
class LineTokens {
 public:
  explicit LineTokens(std::vector<Token> tokens);
  // An empty list with the storage of the last line's tokens, which its LineTokens gave
  // back: for the next line's kept tokens, without a new allocation per line.
  static std::vector<Token> tokenStorage();
  // The tables' storage goes back to the thread's spare set, for the next line's tables.
  ~LineTokens();
  LineTokens(const LineTokens&) = delete;
  LineTokens& operator=(const LineTokens&) = delete;

  const std::vector<Token>& tokens() const { return tokens_; }
  std::size_t size() const { return tokens_.size(); }

  // For the operator "(" at `open`: the index of its matching ")", or of the last token
  // when the bracket is never closed.
  std::size_t closing(std::size_t open) const { return t_.facts[open].closing; }
  // Whether a word, an `other`, a `cur` or a `time` token stands in the bracket group at
  // `open` (from the "(" to its closing bracket). False for a token that is no "(".
  bool wordsIn(std::size_t open) const;
  // Whether the word "between" stands before `index`.
  bool betweenBefore(std::size_t index) const { return index > firstBetween_; }
  // Whether a value token stands at a position in [from, to).
  bool valueBetween(std::size_t from, std::size_t to) const {
    return to > from && t_.facts[to].valuesBefore > t_.facts[from].valuesBefore;
  }
  // Whether every token from `index` on is a description word that a reading may leave
  // unread after a value: a word not reserved ("for" excepted), not three capital letters,
  // not a unit. True at the end.
  bool droppableFrom(std::size_t index) const { return t_.facts[index].droppableFrom; }

  // The lower-cased text of a word token; empty for other tokens and past the end.
  const std::string& lower(std::size_t index) const {
    static const std::string none;
    return index < tokens_.size() ? t_.lower[index] : none;
  }
  // The token is the word `lowerWord` (any case). Only words have a lower-cased text, and
  // none is empty, so the text alone tells.
  bool isWordAt(std::size_t index, std::string_view lowerWord) const {
    return !lowerWord.empty() && index < t_.lower.size() &&
           std::string_view(t_.lower[index]) == lowerWord;
  }
  // A value token, the operator "(", or "-" before a value token stands at `index`.
  bool valueAt(std::size_t index) const;
  // The word operator at `index`, when the word there is one in its place: "multiplied"
  // and "divided" need "by"; "and" is none after "between"; a value (or, for the words
  // that are not soft, a word other than "a") must follow.
  const std::optional<WordOperator>& wordOperator(std::size_t index) const {
    static const std::optional<WordOperator> none;
    return index < tokens_.size() ? t_.facts[index].wordOperator : none;
  }
  // The word at `index` is one of `reservedWords` / names a unit by itself (`findUnit`).
  bool isReserved(std::size_t index) const {
    return index < tokens_.size() && t_.facts[index].reserved;
  }
  bool isUnit(std::size_t index) const { return index < tokens_.size() && t_.facts[index].unit; }
  // Whether a zone name of the zone-word table starts with the word at `index`; only
  // then are names of several words looked up from there.
  bool mayStartZoneName(std::size_t index) const {
    return index < tokens_.size() && t_.facts[index].zoneStart;
  }
  // Likewise for unit names of more than one word.
  bool mayStartLongUnitName(std::size_t index) const {
    return index < tokens_.size() && t_.facts[index].longUnitStart;
  }
  // For a word at `index`: the last word of the chain of words joined by unspaced "/"
  // that starts there ("America/Argentina/Salta"), and the chain's length in bytes as
  // written with its slashes. The word itself (and its own length) when no "/" follows.
  std::size_t slashChainEnd(std::size_t index) const { return t_.facts[index].slashChainEnd; }
  std::size_t slashChainBytes(std::size_t index) const { return t_.facts[index].slashChainBytes; }

 private:
  std::vector<Token> tokens_;
  // What the readings ask about one token, worked out once per line.
  struct Facts {
    std::size_t closing = 0;
    std::size_t interestingBefore = 0;  // word/other/cur/time tokens before this one
    std::size_t valuesBefore = 0;       // value tokens before this one
    std::size_t slashChainEnd = 0;
    std::size_t slashChainBytes = 0;
    std::optional<WordOperator> wordOperator;
    bool droppableFrom = true;
    bool reserved = false;
    bool unit = false;
    bool zoneStart = false;
    bool longUnitStart = false;
    // The operator word the word is, before its place in the line is looked at.
    const OperatorWord* operatorWord = nullptr;
    bool softOperator = false;
  };
  // The per-line tables; their storage is handed on from one line to the next.
  struct Tables {
    std::vector<Facts> facts;        // one per token, and one more for the end of the line
    std::vector<std::string> lower;  // one per token
    std::vector<std::size_t> open;   // scratch: the brackets not closed yet
  };
  // The thread's spare storage, taken by the next line's tables.
  static Tables& spareTables();
  Tables t_;
  std::size_t firstBetween_;
};

// A failed reading before its sentence is written out: the catalogue row and the one text
// it cites. A line tries many starts and keeps only the last failure, so only that one
// is worth writing out.
struct ParseFailure {
  Msg id = Msg::LineStopsEarly;
  std::string arg;
  // Or the token whose text (`tokenText`) it cites, written out only with the error: the
  // line's tokens must still be there then.
  const Token* cited = nullptr;
  ParseError error() const;
};

// Reads one reading of `line` from `start`. `first` is true when `start` is where the
// line's expression begins (after an assignment's "=", or at the first kept token): only
// there may a line continue from the answer above ("+ 5", "* 2").
class ExpressionParser {
 public:
  // The reading's tree, spans and names are made in `arena`.
  ExpressionParser(const LineTokens& line, std::size_t start, bool first, SyntaxArena& arena);

  // The reading, or the ParseError that ended it.
  Expected<Reading, ParseError> read();
  // The same, with the failure not yet written out.
  Expected<Reading, ParseFailure> readDeferred();

  // After `read`: the position where the reading ended or failed (how far it got).
  std::size_t reached() const { return reached_; }

 private:
  const LineTokens& line_;
  std::size_t start_;
  bool first_;
  SyntaxArena& arena_;
  std::size_t reached_ = 0;
};

// The text a message cites for a token: a word's, operator's or `other` token's text, a
// currency symbol's code, a number in its shortest round-trip form ("1,000" and "1k" give
// "1000"); "that" for any other token.
std::string tokenText(const Token& token);

}  // namespace vorlin
