#include "text/tokenizer.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "testing.hpp"
#include "text/words.hpp"
#include "vorlin/currency.hpp"
#include "vorlin/numtext.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {
namespace {

// The value of a number written in ASCII digits with "." and an optional exponent (the
// tokenizer has matched that form already, so the reading can't fail).
double decimalValue(const std::string& ascii) { return parseDecimal(ascii).value_or(0); }

// ---------------------------------------------------------------- character classes

constexpr bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == 0x00A0 || c == u'\r'; }

bool digitAt(std::u16string_view t, std::size_t i) { return i < t.size() && isAsciiDigit(t[i]); }
bool unitAt(std::u16string_view t, std::size_t i, char16_t c) { return i < t.size() && t[i] == c; }

// The end of the run of ASCII digits starting at i.
std::size_t digitsEnd(std::u16string_view t, std::size_t i) {
  while (i < t.size() && isAsciiDigit(t[i])) ++i;
  return i;
}

bool letterOrNumberAt(std::u16string_view t, std::size_t i) {
  CodePoint cp = codePointAt(t, i);
  return cp.units != 0 && (isLetter(cp.value) || isNumberChar(cp.value));
}

// Of the ASCII characters, the letters are a–z and A–Z and the number characters 0–9.
constexpr bool isAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
// The ASCII characters of a word after its first: letters, digits and "_", by a table, as
// every character of every word is asked.
constexpr std::array<bool, 128> kAsciiWordChars = [] {
  std::array<bool, 128> chars{};
  for (char16_t c = 0; c < 128; ++c) chars[c] = c == u'_' || isAsciiDigit(c) || isAsciiLetter(c);
  return chars;
}();
constexpr bool isAsciiWordChar(char16_t c) { return kAsciiWordChars[c]; }

// A letter, number character or "_" (the characters of a word after its first).
bool wordCharAt(std::u16string_view t, std::size_t i) {
  if (i < t.size() && t[i] < 0x80) return isAsciiWordChar(t[i]);
  return letterOrNumberAt(t, i);
}

// The end of the run of word characters (see `wordCharAt`) starting at i.
std::size_t wordCharsEnd(std::u16string_view t, std::size_t i) {
  while (i < t.size()) {
    if (t[i] < 0x80) {
      if (!isAsciiWordChar(t[i])) break;
      ++i;
      continue;
    }
    const CodePoint cp = codePointAt(t, i);
    if (!isLetter(cp.value) && !isNumberChar(cp.value)) break;
    i += cp.units;
  }
  return i;
}

int intOf(std::u16string_view t, std::size_t from, std::size_t to) {
  int v = 0;
  for (std::size_t i = from; i < to; ++i) v = v * 10 + (t[i] - u'0');
  return v;
}

std::string asciiOf(std::u16string_view t, std::size_t from, std::size_t to, char16_t skip) {
  std::string out;
  out.reserve(to - from);
  for (std::size_t i = from; i < to; ++i)
    if (t[i] != skip) out.push_back(static_cast<char>(t[i]));
  return out;
}

// ---------------------------------------------------------------- number forms

// The space-grouped form: 1–3 digits, one or more groups of a separator (U+0020, U+00A0 or
// U+202F) and exactly three digits, optionally "." and digits, with no digit, "," or "."
// after it. Like a backtracking match, dropping trailing groups is tried before giving up.
// Gives the end of the match. `lead` is the end of the digits at i.
std::optional<std::size_t> spaceGroupedEnd(std::u16string_view t, std::size_t i, std::size_t lead) {
  if (lead - i > 3) return std::nullopt;
  auto isSeparator = [&](std::size_t k) {
    return k < t.size() && (t[k] == u' ' || t[k] == 0x00A0 || t[k] == 0x202F);
  };
  std::vector<std::size_t> groupEnds;
  std::size_t p = lead;
  while (isSeparator(p) && digitAt(t, p + 1) && digitAt(t, p + 2) && digitAt(t, p + 3)) {
    p += 4;
    groupEnds.push_back(p);
  }
  if (groupEnds.empty()) return std::nullopt;
  auto refused = [&](std::size_t k) {
    return k < t.size() && (isAsciiDigit(t[k]) || t[k] == u',' || t[k] == u'.');
  };
  // With every group: a decimal part when one follows, else the groups alone.
  std::size_t end = groupEnds.back();
  if (unitAt(t, end, u'.') && digitAt(t, end + 1)) {
    std::size_t fractionEnd = digitsEnd(t, end + 1);
    if (!refused(fractionEnd)) return fractionEnd;
  } else if (!refused(end)) {
    return end;
  }
  // One group fewer: a separator follows, so the match stands.
  if (groupEnds.size() >= 2) return groupEnds[groupEnds.size() - 2];
  return std::nullopt;
}

// The am/pm form at `i`: optional white space, "a" or "p", an optional ".", "m", an
// optional ".", and no letter or number character after it.
struct AmPm {
  std::size_t end;
  bool pm;
};
std::optional<AmPm> amPmAt(std::u16string_view t, std::size_t i) {
  std::size_t p = i;
  while (p < t.size()) {
    CodePoint cp = codePointAt(t, p);
    if (!isWhiteSpace(cp.value)) break;
    p += cp.units;
  }
  if (p >= t.size()) return std::nullopt;
  char16_t ap = t[p];
  if (ap != u'a' && ap != u'A' && ap != u'p' && ap != u'P') return std::nullopt;
  bool pm = ap == u'p' || ap == u'P';
  ++p;
  auto isM = [&](std::size_t k) { return unitAt(t, k, u'm') || unitAt(t, k, u'M'); };
  if (isM(p)) {
    p += 1;
  } else if (unitAt(t, p, u'.') && isM(p + 1)) {
    p += 2;
  } else {
    return std::nullopt;
  }
  if (unitAt(t, p, u'.') && !letterOrNumberAt(t, p + 1)) return AmPm{p + 1, pm};
  if (letterOrNumberAt(t, p)) return std::nullopt;
  return AmPm{p, pm};
}

// Digits read in a power-of-two base, rounded once to the nearest double (ties to even),
// so long literals come out as exactly as short ones.
double radixValue(std::u16string_view t, std::size_t from, std::size_t to, int bitsPerDigit) {
  auto digitOf = [](char16_t c) -> std::uint64_t {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return c - u'A' + 10;
  };
  while (from < to && t[from] == u'0') ++from;
  std::uint64_t top = 0;  // the leading bits, at most 64 of them
  int topBits = 0;
  int droppedBits = 0;  // bits below `top`
  bool sticky = false;  // any dropped bit set
  for (std::size_t i = from; i < to; ++i) {
    std::uint64_t digit = digitOf(t[i]);
    for (int b = bitsPerDigit - 1; b >= 0; --b) {
      std::uint64_t bit = (digit >> b) & 1;
      if (topBits == 0 && bit == 0) continue;
      if (topBits < 64) {
        top = (top << 1) | bit;
        ++topBits;
      } else {
        sticky = sticky || bit != 0;
        if (droppedBits < 100000) ++droppedBits;
      }
    }
  }
  // With 64 significant bits the lowest one lies far below a double's rounding bit, so
  // folding the dropped bits into it rounds correctly.
  if (sticky) top |= 1;
  return std::ldexp(static_cast<double>(top), droppedBits);
}

// ---------------------------------------------------------------- the tokenizer

// The ASCII characters that open a quoted stretch.
constexpr std::array<bool, 128> kAsciiQuoteOpens = [] {
  std::array<bool, 128> opens{};
  for (const QuotePair& q : quotePairs)
    if (q.open < 128) opens[q.open] = true;
  return opens;
}();

// The ASCII characters that begin a currency symbol: for any other, the symbols are not
// looked at.
const std::array<bool, 128>& asciiSymbolStarts() {
  static const std::array<bool, 128> starts = [] {
    std::array<bool, 128> table{};
    for (const CurrencySymbol& s : currencySymbols())
      if (s.symbol.front() < 128) table[s.symbol.front()] = true;
    return table;
  }();
  return starts;
}

TokenizedLine& spareLine() {
  thread_local TokenizedLine spare;
  return spare;
}

class Tokenizer {
 public:
  explicit Tokenizer(std::u16string_view text) : t_(text) {}

  TokenizedLine run() {
    // The storage of the line before, when it was handed back.
    TokenizedLine& spare = spareLine();
    out_.tokens = std::move(spare.tokens);
    out_.tokens.clear();
    out_.quotes = std::move(spare.quotes);
    out_.quotes.clear();
    // About one token per three code units in ordinary lines.
    out_.tokens.reserve(t_.size() / 3 + 4);
    // A code unit takes at most three bytes in UTF-8 (a surrogate pair, two units, four),
    // and the texts kept are pieces of the line that do not overlap: the store never grows.
    const std::size_t room = 3 * t_.size() + 1;
    if (spare.textsSize >= room) {
      out_.texts = std::move(spare.texts);
      out_.textsSize = std::exchange(spare.textsSize, 0);
    } else {
      out_.texts.reset(new char[room]);
      out_.textsSize = room;
    }
    store_ = out_.texts.get();
    const std::size_t n = t_.size();
    while (i_ < n) {
      const char16_t c = t_[i_];
      if (isBlank(c)) {
        flag_ = true;
        ++i_;
        continue;
      }
      if (c == u'/' && unitAt(t_, i_ + 1, u'/')) {
        out_.comment = static_cast<std::int32_t>(i_);
        break;
      }
      if (c == u'"' && !flag_ && !out_.tokens.empty() && out_.tokens.back().k == TokenKind::Num) {
        // A double quote right after a number is the inch sign.
        Token& tok = add(TokenKind::Word, i_ + 1);
        tok.s = "in";
        ++i_;
        continue;
      }
      if (quote(c)) continue;
      if ((c == u'<' || c == u'>') && unitAt(t_, i_ + 1, c)) {
        Token& tok = add(TokenKind::Op, i_ + 2);
        tok.s = c == u'<' ? "<<" : ">>";
        finish(i_ + 2);
        continue;
      }
      if (isAsciiDigit(c) || (c == u'.' && digitAt(t_, i_ + 1))) {
        number();
        continue;
      }
      if (c == u'#' && tag()) continue;
      if (c == u'@' && person()) continue;
      if ((c >= 128 || symbolStarts_[c]) && currency()) continue;
      if (c == 0x00B0 || c == 0x2103 || c == 0x2109) {  // ° ℃ ℉
        std::size_t end = i_ + 1;
        if (c == 0x00B0 && (unitAt(t_, end, u'C') || unitAt(t_, end, u'F')) &&
            !isLetter(codePointAt(t_, end + 1).value))
          end += 1;
        wordToken(end);
        continue;
      }
      const CodePoint cp = codePointAt(t_, i_);
      if (c < 0x80 ? c == u'_' || isAsciiLetter(c) : isLetter(cp.value)) {
        wordToken(wordCharsEnd(t_, i_ + cp.units));
        continue;
      }
      if (c == u'*' && unitAt(t_, i_ + 1, u'*')) {
        Token& tok = add(TokenKind::Op, i_ + 2);
        tok.s = "^";
        finish(i_ + 2);
        continue;
      }
      if (auto op = operatorSignText(c)) {
        Token& tok = add(TokenKind::Op, i_ + 1);
        tok.s = *op;
        finish(i_ + 1);
        continue;
      }
      Token& tok = add(TokenKind::Other, i_ + cp.units);
      tok.s = keep(i_, i_ + cp.units);
      finish(i_ + cp.units);
    }
    return std::move(out_);
  }

 private:
  Token& add(TokenKind k, std::size_t to) {
    Token& tok = out_.tokens.emplace_back();
    tok.k = k;
    tok.from = static_cast<std::int32_t>(i_);
    tok.to = static_cast<std::int32_t>(to);
    tok.sp = flag_;
    return tok;
  }
  void finish(std::size_t to) {
    i_ = to;
    flag_ = false;
  }
  void wordToken(std::size_t end) {
    Token& tok = add(TokenKind::Word, end);
    tok.s = keep(i_, end);
    finish(end);
  }

  bool quote(char16_t c) {
    if (c < 128 && !kAsciiQuoteOpens[c]) return false;
    for (const QuotePair& q : quotePairs) {
      if (q.open != c) continue;
      std::size_t close = t_.find(q.close, i_ + 1);
      std::size_t end = close == std::u16string_view::npos ? t_.size() : close + 1;
      out_.quotes.push_back({static_cast<std::int32_t>(i_), static_cast<std::int32_t>(end)});
      i_ = end;
      flag_ = true;
      return true;
    }
    return false;
  }

  void number() {
    const char16_t c = t_[i_];
    // The digits the number starts with (none before a leading "."), which every form
    // below begins with.
    const std::size_t lead = digitsEnd(t_, i_);
    if (isAsciiDigit(c)) {
      // Blank-grouped digits ("12 345") only where a number can start: at the line's
      // start or after an operator, a currency symbol or another sign; after a word or a
      // number, "12 345" stays two numbers.
      TokenKind last = out_.tokens.empty() ? TokenKind::Op : out_.tokens.back().k;
      if (last == TokenKind::Op || last == TokenKind::Cur || last == TokenKind::Other) {
        if (auto end = spaceGroupedEnd(t_, i_, lead)) {
          numToken(*end, decimalValue(asciiOfNumber(*end, true)), true);
          return;
        }
      }
      if (isoDate(lead) || clock(lead) || radix()) return;
    }
    decimal(lead);
  }

  std::string asciiOfNumber(std::size_t end, bool spaceGrouped) {
    if (!spaceGrouped) return asciiOf(t_, i_, end, u',');
    std::string out;
    out.reserve(end - i_);
    for (std::size_t k = i_; k < end; ++k)
      if (isAsciiDigit(t_[k]) || t_[k] == u'.') out.push_back(static_cast<char>(t_[k]));
    return out;
  }

  // The value of the decimal [p, end) whose leading digits end at `lead`.
  double numberValue(std::size_t p, std::size_t lead, std::size_t end, bool commaGrouped) {
    if (commaGrouped) return decimalValue(asciiOfNumber(end, false));
    // Most numbers: a few digits and nothing else, an integer that a double holds exactly.
    constexpr std::size_t kExactDigits = 15;
    if (end == lead && lead > p && lead - p <= kExactDigits) {
      std::uint64_t n = 0;
      for (std::size_t k = p; k < lead; ++k) n = n * 10 + static_cast<std::uint64_t>(t_[k] - u'0');
      return static_cast<double>(n);
    }
    // Without group commas the digits are read where they stand.
    return parseDecimal(t_.substr(p, end - p)).value_or(0);
  }

  void numToken(std::size_t end, double v, bool plain) {
    Token& tok = add(TokenKind::Num, end);
    tok.v = v;
    tok.plain = plain;
    finish(end);
  }

  void timeToken(const AmPm& ampm, int hour, int minutes) {
    Token& tok = add(TokenKind::Time, ampm.end);
    tok.h = hour % 12 + (ampm.pm ? 12 : 0);
    tok.m = minutes;
    tok.sec = 0;
    finish(ampm.end);
  }

  // yyyy-mm-dd, not followed by a digit or ":".
  bool isoDate(std::size_t lead) {
    const std::size_t p = i_;
    if (lead < p + 4) return false;
    if (!unitAt(t_, p + 4, u'-') || !digitAt(t_, p + 5) || !digitAt(t_, p + 6) ||
        !unitAt(t_, p + 7, u'-') || !digitAt(t_, p + 8) || !digitAt(t_, p + 9))
      return false;
    if (digitAt(t_, p + 10) || unitAt(t_, p + 10, u':')) return false;
    Token& tok = add(TokenKind::Iso, p + 10);
    tok.y = intOf(t_, p, p + 4);
    tok.m = intOf(t_, p + 5, p + 7);
    tok.d = intOf(t_, p + 8, p + 10);
    finish(p + 10);
    return true;
  }

  // h:mm or hh:mm, optionally :ss, not followed by a digit; then perhaps am/pm.
  bool clock(std::size_t lead) {
    const std::size_t p = i_;
    const std::size_t hourEnd = lead;
    if (hourEnd - p > 2 || !unitAt(t_, hourEnd, u':') || !digitAt(t_, hourEnd + 1) ||
        !digitAt(t_, hourEnd + 2))
      return false;
    std::size_t end = hourEnd + 3;
    bool seconds = false;
    if (unitAt(t_, end, u':') && digitAt(t_, end + 1) && digitAt(t_, end + 2) &&
        !digitAt(t_, end + 3)) {
      seconds = true;
      end += 3;
    } else if (digitAt(t_, end)) {
      return false;
    }
    int hour = intOf(t_, p, hourEnd);
    int minutes = intOf(t_, hourEnd + 1, hourEnd + 3);
    if (!seconds && hour >= 1 && hour <= 12) {
      if (auto ampm = amPmAt(t_, end)) {
        timeToken(*ampm, hour, minutes);
        return true;
      }
    }
    Token& tok = add(TokenKind::Clock, end);
    tok.parts.push_back(hour);
    tok.parts.push_back(minutes);
    if (seconds) tok.parts.push_back(intOf(t_, end - 2, end));
    finish(end);
    return true;
  }

  // 0x…, 0b… or 0o… with a lower-case prefix, ending at a word boundary.
  bool radix() {
    const std::size_t p = i_;
    if (t_[p] != u'0' || p + 1 >= t_.size()) return false;
    int bits;
    bool (*isDigit)(char16_t);
    switch (t_[p + 1]) {
      case u'x':
        bits = 4;
        isDigit = [](char16_t c) {
          return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        };
        break;
      case u'b':
        bits = 1;
        isDigit = [](char16_t c) { return c == u'0' || c == u'1'; };
        break;
      case u'o':
        bits = 3;
        isDigit = [](char16_t c) { return c >= u'0' && c <= u'7'; };
        break;
      default: return false;
    }
    std::size_t end = p + 2;
    while (end < t_.size() && isDigit(t_[end])) ++end;
    if (end == p + 2) return false;
    if (digitAt(t_, end) || unitAt(t_, end, u'_') || isLetter(codePointAt(t_, end).value))
      return false;
    numToken(end, radixValue(t_, p + 2, end, bits), false);
    return true;
  }

  // Comma-grouped, plain or leading-point decimals with an optional exponent; then perhaps
  // am/pm (for a whole number from 1 to 12) or a "k" for thousands.
  void decimal(std::size_t lead) {
    const std::size_t p = i_;
    std::size_t end = p;
    bool matched = false;
    if (isAsciiDigit(t_[p])) {
      if (lead - p <= 3) {
        std::size_t q = lead;
        while (unitAt(t_, q, u',') && digitAt(t_, q + 1) && digitAt(t_, q + 2) &&
               digitAt(t_, q + 3))
          q += 4;
        if (q > lead) {
          end = q;
          matched = true;
        }
      }
      if (!matched) end = lead;
      if (unitAt(t_, end, u'.') && digitAt(t_, end + 1)) end = digitsEnd(t_, end + 1);
    } else {
      end = digitsEnd(t_, p + 1);  // "." and digits
    }
    if (unitAt(t_, end, u'e') || unitAt(t_, end, u'E')) {
      std::size_t q = end + 1;
      if (unitAt(t_, q, u'+') || unitAt(t_, q, u'-')) ++q;
      if (digitAt(t_, q)) end = digitsEnd(t_, q);
    }
    double v = numberValue(p, lead, end, matched);
    if (v >= 1 && v <= 12 && v == std::floor(v)) {
      if (auto ampm = amPmAt(t_, end)) {
        timeToken(*ampm, static_cast<int>(v), 0);
        return;
      }
    }
    if ((unitAt(t_, end, u'k') || unitAt(t_, end, u'K')) && !wordCharAt(t_, end + 1)) {
      v *= 1000;
      end += 1;
    }
    numToken(end, v, true);
  }

  // "#" and a letter, then letters, number characters, "_" and "-".
  bool tag() {
    CodePoint first = codePointAt(t_, i_ + 1);
    if (first.units == 0 || !isLetter(first.value)) return false;
    std::size_t end = i_ + 1 + first.units;
    while (end < t_.size() && (wordCharAt(t_, end) || t_[end] == u'-'))
      end = t_[end] == u'-' ? end + 1 : wordCharsEnd(t_, end);
    Token& tok = add(TokenKind::Tag, end);
    tok.s = keep(i_ + 1, end);
    finish(end);
    return true;
  }

  // "@" and letters, number characters or "_"; more such parts each after one ".".
  bool person() {
    auto partEnd = [&](std::size_t k) { return wordCharsEnd(t_, k); };
    std::size_t end = partEnd(i_ + 1);
    if (end == i_ + 1) return false;
    while (unitAt(t_, end, u'.')) {
      std::size_t next = partEnd(end + 1);
      if (next == end + 1) break;
      end = next;
    }
    Token& tok = add(TokenKind::Person, end);
    tok.s = keep(i_ + 1, end);
    finish(end);
    return true;
  }

  // A currency symbol, longer symbols tried first ("US$" before "$").
  bool currency() {
    auto match = matchCurrencySymbol(t_, i_);
    if (!match) return false;
    Token& tok = add(TokenKind::Cur, i_ + match->length);
    tok.code = match->code;
    finish(i_ + match->length);
    return true;
  }

  // The line's code units [from, to) written into the store in UTF-8 (a lone surrogate
  // becomes U+FFFD), and a view of them there.
  std::string_view keep(std::size_t from, std::size_t to) {
    char* const start = store_;
    for (std::size_t k = from; k < to;) {
      const char16_t u = t_[k];
      if (u < 0x80) {
        *store_++ = static_cast<char>(u);
        ++k;
        continue;
      }
      const CodePoint cp = codePointAt(t_, k);
      k += cp.units;
      char32_t c = cp.value;
      if (isSurrogate(c)) c = kReplacementChar;
      if (c < 0x800) {
        *store_++ = static_cast<char>(0xC0 | (c >> 6));
      } else if (c < 0x10000) {
        *store_++ = static_cast<char>(0xE0 | (c >> 12));
        *store_++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      } else {
        *store_++ = static_cast<char>(0xF0 | (c >> 18));
        *store_++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *store_++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      }
      *store_++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return std::string_view(start, static_cast<std::size_t>(store_ - start));
  }

  std::u16string_view t_;
  const std::array<bool, 128>& symbolStarts_ = asciiSymbolStarts();
  char* store_ = nullptr;
  std::size_t i_ = 0;
  bool flag_ = true;  // a blank (or quoted stretch, or the line start) stands before i_
  TokenizedLine out_;
};

}  // namespace

std::string_view tokenKindName(TokenKind k) {
  switch (k) {
    case TokenKind::Num: return "num";
    case TokenKind::Iso: return "iso";
    case TokenKind::Clock: return "clock";
    case TokenKind::Time: return "time";
    case TokenKind::Tag: return "tag";
    case TokenKind::Person: return "person";
    case TokenKind::Cur: return "cur";
    case TokenKind::Word: return "word";
    case TokenKind::Op: return "op";
    case TokenKind::Other: return "other";
  }
  return "other";
}

TokenizedLine tokenizeLine(std::u16string_view text) { return Tokenizer(text).run(); }

void recycleTokenizedLine(TokenizedLine&& line) {
  TokenizedLine& spare = spareLine();
  if (line.tokens.capacity() <= kKeptStorage) spare.tokens = std::move(line.tokens);
  if (line.quotes.capacity() <= kKeptStorage) spare.quotes = std::move(line.quotes);
  // The larger store stays, up to the size of an ordinary line's.
  if (line.textsSize > spare.textsSize && line.textsSize <= 16 * kKeptStorage) {
    spare.texts = std::move(line.texts);
    spare.textsSize = std::exchange(line.textsSize, 0);
  }
  line = TokenizedLine{};
}

bool isNamePart(const Token& token, bool first) {
  if (token.k == TokenKind::Word) return true;
  if (first || token.k != TokenKind::Num) return false;
  if (!std::isfinite(token.v) || token.v != std::floor(token.v)) return false;
  // Written as a JavaScript number would write it: plain digits below 10^21. Below 10^19
  // that is the integer's own digits, counted without writing them.
  const auto length = static_cast<std::size_t>(token.to - token.from);
  if (token.v >= 0 && token.v < 1e19) {
    auto n = static_cast<std::uint64_t>(token.v);
    std::size_t digits = 1;
    for (; n >= 10; n /= 10) ++digits;
    return length == digits;
  }
  return length == numberToText(token.v).size();
}

std::optional<double> scaleWordFactor(const Token& token) {
  if (token.k != TokenKind::Word) return std::nullopt;
  if (token.s == "M") return 1e6;
  return scaleWordValue(token.s);
}

std::optional<std::string_view> currencyAt(const std::vector<Token>& tokens, std::size_t index) {
  if (index >= tokens.size()) return std::nullopt;
  const Token& tok = tokens[index];
  if (tok.k == TokenKind::Cur) return tok.code;
  if (tok.k == TokenKind::Word) return currencyOfWord(tok.s);
  return std::nullopt;
}

std::vector<Token> joinSpacedNames(std::u16string_view text, const std::vector<Token>& tokens,
                                   const std::vector<std::string>& names) {
  // The names by their first part (UTF-16, as the line writes it), and for each first part
  // longer names first, names of as many parts in the order given. The other parts are
  // views of `names` (UTF-8), compared with the line's code units where they stand.
  struct Name {
    std::string_view joined;  // parts joined by single blanks: the entry of `names`
    std::size_t firstPart;    // in `parts`
    std::size_t partCount;
    std::size_t firstFrom, firstTo;  // the first part in `firsts`
    std::size_t order;               // in `names`
  };
  std::vector<std::string_view> parts;
  std::u16string firsts;
  std::vector<Name> byParts;
  byParts.reserve(names.size());
  for (const std::string& name : names) {
    Name entry{name, parts.size(), 0, firsts.size(), 0, byParts.size()};
    std::string_view rest = name;
    while (true) {
      const std::size_t blank = rest.find(' ');
      parts.push_back(rest.substr(0, blank));
      ++entry.partCount;
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
    firsts += utf8ToUtf16(parts[entry.firstPart]);
    entry.firstTo = firsts.size();
    byParts.push_back(entry);
  }
  const auto firstOf = [&](const Name& name) {
    return std::u16string_view(firsts).substr(name.firstFrom, name.firstTo - name.firstFrom);
  };
  std::sort(byParts.begin(), byParts.end(), [&](const Name& a, const Name& b) {
    const std::u16string_view firstA = firstOf(a), firstB = firstOf(b);
    if (firstA != firstB) return firstA < firstB;
    if (a.partCount != b.partCount) return a.partCount > b.partCount;
    return a.order < b.order;
  });
  // The names whose first part is `word`, in the order they are tried.
  const auto startingWith = [&](std::u16string_view word) {
    const auto from = std::lower_bound(
        byParts.begin(), byParts.end(), word,
        [&](const Name& name, std::u16string_view w) { return firstOf(name) < w; });
    const auto to = std::upper_bound(
        from, byParts.end(), word,
        [&](std::u16string_view w, const Name& name) { return w < firstOf(name); });
    return std::span<const Name>(byParts.data() + (from - byParts.begin()),
                                 static_cast<std::size_t>(to - from));
  };

  auto textOf = [&](const Token& tok) {
    return text.substr(static_cast<std::size_t>(tok.from),
                       static_cast<std::size_t>(tok.to - tok.from));
  };
  auto matchesAt = [&](const Name& name, std::size_t i) {
    if (i + name.partCount > tokens.size()) return false;
    for (std::size_t p = 0; p < name.partCount; ++p) {
      const Token& part = tokens[i + p];
      if (!isNamePart(part, p == 0) || (p > 0 && !part.sp) ||
          !equalsUtf8(textOf(part), parts[name.firstPart + p]))
        return false;
    }
    return true;
  };
  std::vector<Token> out;
  out.reserve(tokens.size());
  for (std::size_t i = 0; i < tokens.size();) {
    const Token& tok = tokens[i];
    const Name* match = nullptr;
    if (tok.k == TokenKind::Word) {
      for (const Name& name : startingWith(textOf(tok))) {
        if (matchesAt(name, i)) {
          match = &name;
          break;
        }
      }
    }
    if (!match) {
      out.push_back(tok);
      ++i;
      continue;
    }
    Token joined;
    joined.k = TokenKind::Word;
    joined.from = tok.from;
    joined.to = tokens[i + match->partCount - 1].to;
    joined.sp = tok.sp;
    joined.s = match->joined;
    out.push_back(std::move(joined));
    i += match->partCount;
  }
  return out;
}

}  // namespace vorlin
