// Random lines through the line parser and the expression grammar. Besides crashes and
// sanitizer reports (a stack overflow included) it checks what the sheet run relies on:
// every failure is a ParseError with one of the parser's codes, spans lie inside the line,
// a line with a reading carries no error, only ordinary lines have readings, and the same
// text gives an equal result twice.
//
// The first input byte picks how the rest becomes a line: raw UTF-16 code units (any
// surrogates, paired or not); a sequence of pieces of the sheet language (words, signs,
// numbers, units, zones, quotes), glued with or without blanks; or a short sequence of
// pieces repeated into a long line (deep brackets, long chains of operators, functions,
// units and conversions, up to 100,000 code units).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "syntax/parser.hpp"
#include "vorlin/unicode.hpp"

namespace {

const char16_t* const kPieces[] = {
    u"5",
    u"2.5",
    u"1,000",
    u"0x1F",
    u"3k",
    u"10:30",
    u"25:00",
    u"3pm",
    u"2024-05-01",
    u"$",
    u"€",
    u"EUR",
    u"usd",
    u"euros",
    u"+",
    u"-",
    u"*",
    u"/",
    u"^",
    u"(",
    u")",
    u"%",
    u"!",
    u",",
    u";",
    u"=",
    u":",
    u"&",
    u"|",
    u"<<",
    u">>",
    u"×",
    u"−",
    u"\"",
    u"\u201C",
    u"\u201D",
    u"//",
    u"#food",
    u"@ann",
    u"@bob",
    u"for",
    u"and",
    u"between",
    u"x",
    u"per",
    u"mod",
    u"xor",
    u"in",
    u"to",
    u"into",
    u"as",
    u"a",
    u"of",
    u"off",
    u"on",
    u"what",
    u"is",
    u"percent",
    u"from",
    u"after",
    u"before",
    u"ago",
    u"today",
    u"prev",
    u"now",
    u"time",
    u"noon",
    u"sum",
    u"total",
    u"avg",
    u"people",
    u"settle",
    u"up",
    u"sqrt",
    u"ln",
    u"sin",
    u"root",
    u"log",
    u"round",
    u"pow",
    u"plus",
    u"minus",
    u"divided",
    u"by",
    u"times",
    u"with",
    u"km",
    u"m",
    u"kg",
    u"h",
    u"min",
    u"ft",
    u"in",
    u"deg",
    u"fl oz",
    u"metres",
    u"hex",
    u"sci",
    u"million",
    u"M",
    u"March",
    u"15",
    u"3rd",
    u"oct",
    u"UTC",
    u"GMT",
    u"Tokyo",
    u"New York",
    u"America/New_York",
    u"EST",
    u"rent",
    u"Coffee",
    u"ABC",
    u"?",
    u"\U0001F600",
    u"\u00A0",
    u"\t",
    u"st",
    u"each",
};
constexpr std::size_t kPieceCount = sizeof(kPieces) / sizeof(kPieces[0]);

const std::vector<std::string> kNames = {"monthly rent", "tax 2024", "New York"};

[[noreturn]] void fail() { __builtin_trap(); }
void check(bool ok) {
  if (!ok) fail();
}

bool isParserCode(vorlin::ErrorCode c) {
  using vorlin::ErrorCode;
  return c == ErrorCode::Syntax || c == ErrorCode::UnknownName ||
         c == ErrorCode::ImplicitMultiplication || c == ErrorCode::ReservedName;
}

void checkSpans(std::span<const vorlin::Span> spans, std::int32_t length) {
  for (const vorlin::Span& s : spans) check(s.from >= 0 && s.from < s.to && s.to <= length);
}

void checkLine(const std::u16string& line, bool withNames) {
  const std::vector<std::string> none;
  const std::vector<std::string>& names = withNames ? kNames : none;
  const vorlin::ParsedLine p = vorlin::parseLine(line, names);
  const auto length = static_cast<std::int32_t>(line.size());
  checkSpans(p.spans, length);
  for (std::size_t i = 1; i < p.spans.size(); ++i) check(p.spans[i - 1].from <= p.spans[i].from);
  if (p.kind != vorlin::ParsedKind::Line) check(p.readings.empty() && !p.error && !p.assign);
  if (!p.readings.empty()) check(!p.error.has_value());
  if (p.error) check(isParserCode(p.error->code) && !p.error->message.empty());
  for (const vorlin::Reading& r : p.readings) {
    check(r.node != nullptr);
    check(r.node->height <= vorlin::kMaxTreeHeight);
    checkSpans(r.spans, length);
  }
  // Pure: the same text and names give an equal result (kept to shorter lines for speed).
  if (line.size() < 4000) check(vorlin::parseLine(line, names) == p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 4;
  const bool withNames = (data[0] & 0x80) != 0;
  ++data;
  --size;
  std::u16string line;
  if (mode == 0) {
    line.reserve(size / 2);
    for (std::size_t i = 0; i + 1 < size; i += 2)
      line.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  } else if (mode == 1 || mode == 2) {
    // Pieces; the high bit of each byte says whether a blank goes before the piece.
    for (std::size_t i = 0; i < size; ++i) {
      if (mode == 1 || (data[i] & 0x80)) line.push_back(u' ');
      line += kPieces[(data[i] & 0x7F) % kPieceCount];
    }
  } else {
    // A few pieces repeated into a long line: 10,000-deep brackets, long chains.
    std::u16string pattern;
    const std::size_t patternLength = size < 6 ? size : 6;
    for (std::size_t i = 0; i < patternLength; ++i) {
      pattern += kPieces[(data[i] & 0x7F) % kPieceCount];
      if (data[i] & 0x80) pattern.push_back(u' ');
    }
    std::size_t repeat = size > 6 ? (static_cast<std::size_t>(data[6]) + 1) * 400 : 1;
    if (!pattern.empty())
      while (line.size() < 100000 && repeat-- > 0) line += pattern;
    for (std::size_t i = 7; i < size && line.size() < 100100; ++i)
      line += kPieces[(data[i] & 0x7F) % kPieceCount];
  }
  checkLine(line, withNames);
  return 0;
}
