// The first stage of the sheet language: one line cut into tokens, plus the small token
// services the line parser and the expression grammar share.
//
// `tokenizeLine` never fails: every code unit of the line ends up in a token, a quoted
// stretch, the "//" comment or a run of blanks. Offsets count UTF-16 code units from the
// start of the line, ends exclusive (the editor's positions). Texts carried by tokens are
// UTF-8.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorlin/unicode.hpp"

namespace vorlin {

enum class TokenKind : std::uint8_t {
  Num,     // a number: `v`, `plain`
  Iso,     // a date written year-month-day: `y`, `m`, `d`
  Clock,   // a time with colons and no am/pm: `parts` (hour, minutes[, seconds])
  Time,    // a time with am/pm: `h` (0–23), `m` (minutes), `sec` (always 0)
  Tag,     // "#food": `s` = "food"
  Person,  // "@ann": `s` = "ann"
  Cur,     // a currency symbol: `code` (three letters, or "$" for the default currency)
  Word,    // `s` as written
  Op,      // `s`: the operator text ("+", "-", "*", "/", "^", "<<", ">>", "(" …)
  Other,   // `s`: the one character (a surrogate pair is one; a lone surrogate is U+FFFD)
};

// The two or three whole numbers of a time written with colons: hour, minutes and, when
// written, seconds. Read like a small list.
struct ClockParts {
  std::array<std::int32_t, 3> values{};
  std::uint8_t count = 0;

  std::size_t size() const { return count; }
  std::int32_t operator[](std::size_t i) const { return values[i]; }
  const std::int32_t* begin() const { return values.data(); }
  const std::int32_t* end() const { return values.data() + count; }
  void push_back(std::int32_t v) { values[count++] = v; }
  friend bool operator==(const ClockParts& a, const ClockParts& b) {
    return a.count == b.count && std::equal(a.begin(), a.end(), b.begin());
  }
};

// One token: plain data, copied freely. Its texts are views: a word's, tag's, person's or
// `other` token's into the texts of the `TokenizedLine` it came from (which must outlive
// it), an operator's and a currency symbol's code into the engine's fixed tables.
struct Token {
  TokenKind k = TokenKind::Other;
  // A blank or a quoted stretch stands directly before the token, or it is the line's
  // first token.
  bool sp = false;
  bool plain = true;      // Num: false for the 0x, 0b and 0o literals
  std::int32_t from = 0;  // UTF-16 code units
  std::int32_t to = 0;

  double v = 0;           // Num
  std::int32_t y = 0;     // Iso
  std::int32_t m = 0;     // Iso: the month; Time: the minutes
  std::int32_t d = 0;     // Iso
  std::int32_t h = 0;     // Time
  std::int32_t sec = 0;   // Time: the seconds, always 0 (apart from `s`, the token text)
  ClockParts parts;       // Clock: two or three integers
  std::string_view s;     // Tag, Person, Word, Op, Other (UTF-8)
  std::string_view code;  // Cur

  friend bool operator==(const Token&, const Token&) = default;
};

struct QuotedStretch {
  std::int32_t from = 0;  // the opening quote
  std::int32_t to = 0;    // just after the closing quote, or the end of the line
  friend bool operator==(const QuotedStretch&, const QuotedStretch&) = default;
};

// A line's tokens with the texts they view; moving it keeps those views valid, and the
// tokens copied out of it stay valid as long as it lives.
struct TokenizedLine {
  std::vector<Token> tokens;
  std::int32_t comment = -1;  // where the "//" starts, or -1
  std::vector<QuotedStretch> quotes;
  // The UTF-8 texts of the words, tags, persons and `other` tokens, one after another.
  std::unique_ptr<char[]> texts;
  std::size_t textsSize = 0;  // the bytes `texts` holds room for
};

// Cuts one line (without its line break) into tokens. Linear in the length of the line.
TokenizedLine tokenizeLine(std::u16string_view text);
// Hands a line's storage on to the next line the thread cuts (a sheet is read line after
// line); the line is left empty, and every view into it is invalid from then on. Only the
// storage of an ordinary line is kept, so that one huge line holds on to nothing.
void recycleTokenizedLine(TokenizedLine&& line);

// The most items of a list whose storage the parse keeps for the next line.
inline constexpr std::size_t kKeptStorage = 256;

// Joins the tokens of a multi-word variable name into one word token. `names` are the
// names the sheet found in this line, parts joined by single blanks; a name matches where
// its parts stand as consecutive tokens, written exactly so (case counts), each part
// after the first with a blank before it. Longer names win; other tokens stay as they are.
// A joined token's text views its entry of `names`, which must outlive it.
std::vector<Token> joinSpacedNames(std::u16string_view text, const std::vector<Token>& tokens,
                                   const std::vector<std::string>& names);

// The currency a token names: a currency symbol's code ("$" included); for a word, its
// currency code (an ISO code as written, or upper-cased unless it is a word-like code such
// as "all"), else the currency word it is ("euros" → EUR); none otherwise or past the end.
// The code views the engine's fixed tables.
std::optional<std::string_view> currencyAt(const std::vector<Token>& tokens, std::size_t index);

// The factor of a scale word: the capital "M" exactly (a million), else a word of
// `scaleWords` in any case; none for any other token.
std::optional<double> scaleWordFactor(const Token& token);

// Num, Clock, Time, Iso and Cur tokens.
inline bool isValueToken(const Token& token) {
  switch (token.k) {
    case TokenKind::Num:
    case TokenKind::Clock:
    case TokenKind::Time:
    case TokenKind::Iso:
    case TokenKind::Cur: return true;
    default: return false;
  }
}

// Whether the token can be part of a variable name: any word; when not `first`, also a
// number that is whole and written as plain decimal digits ("2024", not "007" or "1,000").
bool isNamePart(const Token& token, bool first);

// The token is the word `lowerWord` in any case ("Sum" is the word "sum"). Asked of
// nearly every token by the grammar, so the kind and the length are tested here: a word
// whose UTF-8 is shorter than `lowerWord` cannot lower-case to it (no character
// lower-cases to more than one), and one that is longer only when it holds non-ASCII
// characters.
inline bool isWord(const Token& token, std::string_view lowerWord) {
  return token.k == TokenKind::Word && token.s.size() >= lowerWord.size() &&
         lowerEquals(token.s, lowerWord);
}
// The token is the operator `op` ("-" also for a written "−" or "–").
inline bool isOp(const Token& token, std::string_view op) {
  return token.k == TokenKind::Op && token.s == op;
}

}  // namespace vorlin
