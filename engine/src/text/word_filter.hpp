// A quick "certainly not in this table" test for the word tables the parser asks about
// every word of a line: which lengths occur for each first byte. Most words of a sheet are
// in none of the tables, and this answers them for a fraction of what hashing the word
// would cost.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vorlin {

class WordFilter {
 public:
  void add(std::string_view word) { bits_[first(word)] |= bit(word.size()); }
  // False only when no word of this first byte and length was added.
  bool mayHold(std::string_view word) const { return (bits_[first(word)] & bit(word.size())) != 0; }

 private:
  static std::size_t first(std::string_view w) {
    return w.empty() ? 0 : static_cast<unsigned char>(w.front());
  }
  static std::uint64_t bit(std::size_t length) {
    return std::uint64_t(1) << (length < 63 ? length : 63);
  }
  std::array<std::uint64_t, 256> bits_{};
};

}  // namespace vorlin
