// The hash of the engine's tables keyed by name: keys held as strings, looked up by any
// view of a text (with std::equal_to<>), without a copy of the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vorlin {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// A cheaper hash for the fixed word tables, whose keys and most looked-up words are a few
// bytes long (FNV-1a).
struct ShortWordHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
};

}  // namespace vorlin
