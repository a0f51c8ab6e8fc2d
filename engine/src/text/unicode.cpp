#include "vorlin/unicode.hpp"
#include "testing.hpp"

#include <algorithm>

namespace vorlin {
namespace {

struct ClassRange {
  std::uint32_t first;
  std::uint32_t last;
  std::uint8_t bits;
};

struct LowerRun {
  std::uint32_t first;
  std::uint16_t count;
  std::uint8_t stride;
  std::int32_t delta;
};

#include "unicode_tables.inc"

constexpr std::uint8_t kLetterBit = 1;
constexpr std::uint8_t kNumberBit = 2;
constexpr std::uint8_t kWhiteBit = 4;

std::uint8_t classBits(char32_t c) {
  if (c < 0x100) return kLatin1Classes[c];
  // The last range whose first code point is at most c.
  const ClassRange* end = kClassRanges + std::size(kClassRanges);
  const ClassRange* it = std::upper_bound(
      kClassRanges, end, c, [](char32_t v, const ClassRange& r) { return v < r.first; });
  if (it == kClassRanges) return 0;
  --it;
  return c <= it->last ? it->bits : 0;
}

// Decodes one UTF-8 sequence at `i` and moves past it. An ill-formed sequence gives
// U+FFFD and moves past its maximal ill-formed subpart (at least one byte).
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int need;
  char32_t c;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return kReplacementChar;
  }
  std::size_t k = i + 1;
  for (int n = 0; n < need; ++n, ++k) {
    if (k >= s.size()) {
      i = k;
      return kReplacementChar;
    }
    unsigned char b = byte(k);
    unsigned char min = n == 0 ? lo : 0x80, max = n == 0 ? hi : 0xBF;
    if (b < min || b > max) {
      i = k;
      return kReplacementChar;
    }
    c = (c << 6) | (b & 0x3F);
  }
  i = k;
  return c;
}

}  // namespace

bool isLetter(char32_t c) { return (classBits(c) & kLetterBit) != 0; }
bool isNumberChar(char32_t c) { return (classBits(c) & kNumberBit) != 0; }
bool isWhiteSpace(char32_t c) { return (classBits(c) & kWhiteBit) != 0; }

char32_t toLowerSimple(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  const LowerRun* end = kLowerRuns + std::size(kLowerRuns);
  const LowerRun* it = std::upper_bound(kLowerRuns, end, c,
                                        [](char32_t v, const LowerRun& r) { return v < r.first; });
  if (it == kLowerRuns) return c;
  --it;
  std::uint32_t offset = c - it->first;
  if (offset % it->stride != 0 || offset / it->stride >= it->count) return c;
  return static_cast<char32_t>(static_cast<std::int64_t>(c) + it->delta);
}

void appendUtf8(std::string& out, char32_t c) {
  if (isSurrogate(c) || c > 0x10FFFF) c = kReplacementChar;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void appendUtf16(std::u16string& out, char32_t c) {
  if (isSurrogate(c) || c > 0x10FFFF) c = kReplacementChar;
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    CodePoint cp = codePointAt(text, i);
    appendUtf8(out, cp.value);
    i += cp.units;
  }
  return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
  // The ASCII start, most often the whole text, a unit a byte.
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  std::u16string out;
  out.reserve(text.size());
  out.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i));
  while (i < text.size()) appendUtf16(out, decodeUtf8(text, i));
  return out;
}

bool equalsUtf8(std::u16string_view text, std::string_view utf8) {
  std::size_t k = 0;  // the code units of `text` matched so far
  const auto next = [&](char16_t unit) { return k < text.size() && text[k++] == unit; };
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      if (!next(b)) return false;
      ++i;
      continue;
    }
    char32_t c = decodeUtf8(utf8, i);
    if (isSurrogate(c) || c > 0x10FFFF) c = kReplacementChar;  // as appendUtf16 writes it
    if (c < 0x10000) {
      if (!next(static_cast<char16_t>(c))) return false;
    } else {
      c -= 0x10000;
      if (!next(static_cast<char16_t>(0xD800 + (c >> 10))) ||
          !next(static_cast<char16_t>(0xDC00 + (c & 0x3FF))))
        return false;
    }
  }
  return k == text.size();
}

namespace {

// Lower-cases `text` from `i` on, where its first character of several bytes starts, onto
// `out`: kept apart so that the ASCII words most calls see pay for none of it.
[[gnu::noinline]] void appendLowerFrom(std::string& out, std::string_view text, std::size_t i) {
  out.reserve(text.size());
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      ++i;
    } else {
      appendUtf8(out, toLowerSimple(decodeUtf8(text, i)));
    }
  }
}

}  // namespace

void toLowerUtf8Into(std::string& out, std::string_view text) {
  // Copied, then lower-cased in place up to the first character of several bytes: most
  // often there is none.
  out.assign(text);
  char* const p = out.data();
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      out.resize(i);
      appendLowerFrom(out, text, i);
      return;
    }
    if (c >= 'A' && c <= 'Z') p[i] = static_cast<char>(c + 32);
  }
}

std::string toLowerUtf8(std::string_view text) {
  std::string out;
  toLowerUtf8Into(out, text);
  return out;
}

bool lowerEquals(std::string_view text, std::string_view lower) {
  std::size_t i = 0, k = 0;
  while (i < text.size()) {
    if (k >= lower.size()) return false;
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if ((b >= 'A' && b <= 'Z' ? b + 32 : b) != static_cast<unsigned char>(lower[k])) return false;
      ++i;
      ++k;
      continue;
    }
    // A character of a few bytes: compared as the bytes its lower case is written in.
    std::string bytes;  // short: never on the heap
    appendUtf8(bytes, toLowerSimple(decodeUtf8(text, i)));
    if (lower.substr(k, bytes.size()) != bytes) return false;
    k += bytes.size();
  }
  return k == lower.size();
}

std::string_view unicodeVersion() { return kUnicodeVersion; }

}  // namespace vorlin
