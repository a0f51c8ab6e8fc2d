// UTF-16 text and the few Unicode facts the sheet language needs.
//
// Sheet lines are UTF-16 because the editor counts positions in UTF-16 code units. A line
// may hold a lone surrogate (the editor allows it); every function here accepts one and
// treats it as a character of one code unit that is no letter, number or white space.
// Texts the engine produces are UTF-8; a lone surrogate becomes U+FFFD there.
//
// The class and case tables are generated at build time from the Unicode Character
// Database (engine/tools/gen_unicode.py), so the WebAssembly build needs no Unicode library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlin {

constexpr bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
constexpr bool isSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One character of a UTF-16 text: its code point and how many code units it takes (2 for
// a surrogate pair, 1 otherwise, a lone surrogate included).
struct CodePoint {
  char32_t value = 0;
  std::uint8_t units = 0;  // 0 only past the end of the text
};

// The character starting at code unit `i`; {0, 0} when `i` is at or past the end.
constexpr CodePoint codePointAt(std::u16string_view text, std::size_t i) {
  if (i >= text.size()) return {};
  char32_t u = text[i];
  if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
    return {0x10000 + ((u - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00), 2};
  return {u, 1};
}

// General category L* (Lu, Ll, Lt, Lm, Lo).
bool isLetter(char32_t c);
// General category N* (Nd, Nl, No): ASCII digits, but also "²", "½", "Ⅻ" …
bool isNumberChar(char32_t c);
// The White_Space property (tab to carriage return, space, U+0085, U+00A0, U+1680,
// U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool isWhiteSpace(char32_t c);
// ASCII 0–9 only.
constexpr bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }

// The simple (one-to-one) lower-case mapping; the character itself when it has none.
char32_t toLowerSimple(char32_t c);

// Appends one code point; surrogates and values past U+10FFFF become U+FFFD.
void appendUtf8(std::string& out, char32_t c);
void appendUtf16(std::u16string& out, char32_t c);

std::string utf16ToUtf8(std::u16string_view text);
// Ill-formed sequences become U+FFFD, one per maximal ill-formed subpart.
std::u16string utf8ToUtf16(std::string_view text);
// Whether `text` is `utf8` in UTF-16, as `utf8ToUtf16` gives it; allocates nothing.
bool equalsUtf8(std::u16string_view text, std::string_view utf8);

// Simple lower-casing of every character (ill-formed UTF-8 becomes U+FFFD).
std::string toLowerUtf8(std::string_view text);
// The same written into `out`, reusing its storage; `text` must not view `out`.
void toLowerUtf8Into(std::string& out, std::string_view text);

// Whether `text` lower-cases to exactly `lower` (toLowerUtf8(text) == lower); allocates
// nothing. "SUM", "Sum" and "sum" all match "sum".
bool lowerEquals(std::string_view text, std::string_view lower);

}  // namespace vorlin
