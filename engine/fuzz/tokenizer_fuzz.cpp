// Random lines through the tokenizer and its token services. Besides crashes and
// sanitizer reports it checks what every caller relies on: tokens in line order, inside
// the line and apart from each other, quoted stretches and the comment where they belong,
// and every character of the line accounted for.
//
// The first input byte picks how the rest becomes a UTF-16 line: as raw code units (any
// surrogates, paired or not), or one byte per character from a small alphabet of the
// characters the tokenizer's rules turn on, so numbers, clocks, quotes that never close,
// comments and currency symbols come up often.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/tokenizer.hpp"
#include "vorlin/unicode.hpp"

namespace {

constexpr char16_t kAlphabet[] = {
    u'0',   u'1',   u'2',   u'5',   u'9',   u' ',   u' ',   u'\t',  0x00A0, 0x202F, 0x2009,
    u'.',   u',',   u':',   u'-',   u'+',   u'e',   u'E',   u'k',   u'a',   u'p',   u'm',
    u'x',   u'b',   u'o',   u'F',   u'C',   u'U',   u'S',   u'A',   u'N',   u'T',   u'J',
    u'P',   u'$',   0x00A5, 0x20AC, 0xFFE5, u'#',   u'@',   u'_',   u'/',   u'*',   u'<',
    u'>',   u'"',   0x201C, 0x201D, 0x201E, 0x00B0, 0x2103, 0x2212, 0x00D7, 0x00B2, 0x5143,
    0xD835, 0xDC65, 0xD83D, 0xDE00, u'(',   u')',   u'%',   u'=',   u'|',   u'!',
};

[[noreturn]] void fail() { __builtin_trap(); }
void check(bool ok) {
  if (!ok) fail();
}

void checkLine(const std::u16string& line) {
  vorlin::TokenizedLine t = vorlin::tokenizeLine(line);
  const int n = static_cast<int>(line.size());
  const int end = t.comment >= 0 ? t.comment : n;
  check(t.comment >= -1 && t.comment < n);
  if (t.comment >= 0) check(line[t.comment] == u'/' && line[t.comment + 1] == u'/');

  // Tokens and quoted stretches in order, each non-empty, none overlapping the next.
  std::vector<std::pair<int, int>> pieces;
  for (const vorlin::Token& tok : t.tokens) {
    check(tok.from >= 0 && tok.from < tok.to && tok.to <= end);
    pieces.push_back({tok.from, tok.to});
  }
  for (const vorlin::QuotedStretch& q : t.quotes) {
    check(q.from >= 0 && q.from < q.to && q.to <= end);
    pieces.push_back({q.from, q.to});
  }
  std::sort(pieces.begin(), pieces.end());
  int at = 0;
  for (auto [from, to] : pieces) {
    check(from >= at);
    // Only blanks stand between pieces.
    for (int i = at; i < from; ++i) {
      char16_t c = line[i];
      check(c == u' ' || c == u'\t' || c == 0x00A0 || c == u'\r');
    }
    at = to;
  }
  for (int i = at; i < end; ++i) {
    char16_t c = line[i];
    check(c == u' ' || c == u'\t' || c == 0x00A0 || c == u'\r');
  }
  for (std::size_t i = 1; i < t.tokens.size(); ++i) check(t.tokens[i - 1].to <= t.tokens[i].from);

  // A word's, `other` token's, tag's and person's text is its piece of the line in UTF-8
  // (the tag's and person's without the "#" or "@"; the inch sign after a number reads "in").
  for (const vorlin::Token& tok : t.tokens) {
    const auto piece = [&](int skip) {
      return vorlin::utf16ToUtf8(line.substr(tok.from + skip, tok.to - tok.from - skip));
    };
    switch (tok.k) {
      case vorlin::TokenKind::Word:
        check(line[tok.from] == u'"' ? tok.s == "in" : tok.s == piece(0));
        break;
      case vorlin::TokenKind::Other: check(tok.s == piece(0)); break;
      case vorlin::TokenKind::Tag:
      case vorlin::TokenKind::Person: check(tok.s == piece(1)); break;
      default: break;
    }
  }

  // The services must hold up on whatever came out.
  std::vector<std::string> names;
  for (std::size_t i = 0; i + 1 < t.tokens.size() && names.size() < 8; ++i) {
    const vorlin::Token& a = t.tokens[i];
    const vorlin::Token& b = t.tokens[i + 1];
    if (a.k == vorlin::TokenKind::Word && b.sp)
      names.push_back(vorlin::utf16ToUtf8(line.substr(a.from, a.to - a.from)) + " " +
                      vorlin::utf16ToUtf8(line.substr(b.from, b.to - b.from)));
  }
  std::vector<vorlin::Token> joined = vorlin::joinSpacedNames(line, t.tokens, names);
  check(joined.size() <= t.tokens.size());
  for (std::size_t i = 1; i < joined.size(); ++i) check(joined[i - 1].to <= joined[i].from);
  for (std::size_t i = 0; i <= t.tokens.size(); ++i) {
    (void)vorlin::currencyAt(t.tokens, i);
    if (i < t.tokens.size()) {
      (void)vorlin::scaleWordFactor(t.tokens[i]);
      (void)vorlin::isNamePart(t.tokens[i], i == 0);
      (void)vorlin::isValueToken(t.tokens[i]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::u16string line;
  const std::uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0) {
    line.reserve(size / 2);
    for (std::size_t i = 0; i + 1 < size; i += 2)
      line.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  } else if (mode == 1) {
    line.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
      line.push_back(kAlphabet[data[i] % std::size(kAlphabet)]);
  } else {
    // A short pattern repeated into a long line: long runs of digits, groups, quotes.
    std::size_t patternLength = size < 16 ? size : 16;
    std::u16string pattern;
    for (std::size_t i = 0; i < patternLength; ++i)
      pattern.push_back(kAlphabet[data[i] % std::size(kAlphabet)]);
    std::size_t repeat = size > 16 ? (data[16] + 1) * 400 : 1;
    if (!pattern.empty())
      while (line.size() < 100000 && repeat-- > 0) line += pattern;
  }
  checkLine(line);
  return 0;
}
