// Reading the lines of case files: "\t" is a tab and "\u{XXXX}" one UTF-16 code unit (so
// lone surrogates can be written) or, above U+FFFF, one character.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "vorlin/unicode.hpp"

namespace vorlin::testing {

inline std::u16string unescapeCaseText(std::string_view s) {
  std::u16string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, 3, "\\u{") == 0) {
      const std::size_t close = s.find('}', i);
      std::uint32_t value = 0;
      std::string_view hex = s.substr(i + 3, close - i - 3);
      std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
      const char32_t c = value;
      if (isSurrogate(c)) {
        out.push_back(static_cast<char16_t>(c));
      } else {
        appendUtf16(out, c);
      }
      i = close + 1;
    } else if (s.compare(i, 2, "\\t") == 0) {
      out.push_back(u'\t');
      i += 2;
    } else {
      std::size_t next = s.find('\\', i + 1);
      if (next == std::string_view::npos) next = s.size();
      out += utf8ToUtf16(s.substr(i, next - i));
      i = next;
    }
  }
  return out;
}

}  // namespace vorlin::testing
