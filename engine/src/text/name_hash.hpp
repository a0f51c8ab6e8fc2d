// The hash of the engine's tables keyed by name: keys held as strings, looked up by any
// view of a text (with std::equal_to<>), without a copy of the name.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace vorlin {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace vorlin
