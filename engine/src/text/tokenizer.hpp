// The first stage of the sheet language: one line cut into tokens, plus the small token
// services the line parser and the expression grammar share.
//
// `tokenizeLine` never fails: every code unit of the line ends up in a token, a quoted
// stretch, the "//" comment or a run of blanks. Offsets count UTF-16 code units from the
// start of the line, ends exclusive (the editor's positions). Texts carried by tokens are
// UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin {

enum class TokenKind {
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

struct Token {
  TokenKind k = TokenKind::Other;
  std::int32_t from = 0;  // UTF-16 code units
  std::int32_t to = 0;
  // A blank or a quoted stretch stands directly before the token, or it is the line's
  // first token.
  bool sp = false;

  double v = 0;            // Num
  bool plain = true;       // Num: false for the 0x, 0b and 0o literals
  int y = 0;               // Iso
  int m = 0;               // Iso: the month; Time: the minutes
  int d = 0;               // Iso
  int h = 0;               // Time
  int sec = 0;             // Time: the seconds, always 0 (apart from `s`, the token text)
  std::vector<int> parts;  // Clock: two or three integers
  std::string s;           // Tag, Person, Word, Op, Other
  std::string code;        // Cur

  friend bool operator==(const Token&, const Token&) = default;
};

struct QuotedStretch {
  std::int32_t from = 0;  // the opening quote
  std::int32_t to = 0;    // just after the closing quote, or the end of the line
  friend bool operator==(const QuotedStretch&, const QuotedStretch&) = default;
};

struct TokenizedLine {
  std::vector<Token> tokens;
  std::int32_t comment = -1;  // where the "//" starts, or -1
  std::vector<QuotedStretch> quotes;
};

// Cuts one line (without its line break) into tokens. Linear in the length of the line.
TokenizedLine tokenizeLine(std::u16string_view text);

// Joins the tokens of a multi-word variable name into one word token. `names` are the
// names the sheet found in this line, parts joined by single blanks; a name matches where
// its parts stand as consecutive tokens, written exactly so (case counts), each part
// after the first with a blank before it. Longer names win; other tokens stay as they are.
std::vector<Token> joinSpacedNames(std::u16string_view text, const std::vector<Token>& tokens,
                                   const std::vector<std::string>& names);

// The currency a token names: a currency symbol's code ("$" included); for a word, its
// currency code (an ISO code as written, or upper-cased unless it is a word-like code such
// as "all"), else the currency word it is ("euros" → EUR); none otherwise or past the end.
std::optional<std::string> currencyAt(const std::vector<Token>& tokens, std::size_t index);

// The factor of a scale word: the capital "M" exactly (a million), else a word of
// `scaleWords` in any case; none for any other token.
std::optional<double> scaleWordFactor(const Token& token);

// Num, Clock, Time, Iso and Cur tokens.
bool isValueToken(const Token& token);

// Whether the token can be part of a variable name: any word; when not `first`, also a
// number that is whole and written as plain decimal digits ("2024", not "007" or "1,000").
bool isNamePart(const Token& token, bool first);

// The token is the word `lowerWord` in any case ("Sum" is the word "sum").
bool isWord(const Token& token, std::string_view lowerWord);
// The token is the operator `op` ("-" also for a written "−" or "–").
bool isOp(const Token& token, std::string_view op);

}  // namespace vorlin
