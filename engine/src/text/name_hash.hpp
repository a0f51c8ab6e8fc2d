// The hash of the engine's tables keyed by name: keys held as strings, looked up by any
// view of a text (with std::equal_to<>), without a copy of the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>

namespace vorlin {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// A cheaper hash for tables of words, whose keys and most looked-up words are a few
// characters long (FNV-1a over the code units), for UTF-8 and UTF-16 texts alike.
struct ShortWordHash {
  using is_transparent = void;
  template <class Char>
  static std::size_t of(std::basic_string_view<Char> s) {
    std::uint64_t h = 14695981039346656037ull;
    for (Char c : s) h = (h ^ static_cast<std::make_unsigned_t<Char>>(c)) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
  std::size_t operator()(std::string_view s) const { return of(s); }
  std::size_t operator()(std::u16string_view s) const { return of(s); }
};

}  // namespace vorlin
