// Positions in a list of texts, looked up by the texts themselves, for long lists made in
// one go (a line's tags, the tag totals): one table of small slots (open addressing, linear
// probing), each a position and part of its text's hash, instead of a node on the heap per
// entry. The index keeps no text: it asks the list for the text at a position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlin {

class TextIndex {
 public:
  explicit TextIndex(std::size_t expected = 0) { grow(expected); }

  // The position of `text`: the one stored before (`second` false), or `position`, stored
  // now. `textAt(p)` gives the text at a position stored before.
  template <class TextAt>
  std::pair<std::size_t, bool> insert(std::string_view text, std::size_t position,
                                      const TextAt& textAt) {
    if (2 * (size_ + 1) > slots_.size()) grow(size_ + 1);
    const std::uint32_t hash = hashOf(text);
    for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
      const std::uint64_t slot = slots_[at];
      if (slot == 0) {
        slots_[at] = (std::uint64_t{hash} << 32) | (static_cast<std::uint32_t>(position) + 1);
        ++size_;
        return {position, true};
      }
      const std::size_t stored = static_cast<std::uint32_t>(slot) - 1;
      if (static_cast<std::uint32_t>(slot >> 32) == hash && textAt(stored) == text)
        return {stored, false};
    }
  }

  std::size_t size() const { return size_; }

 private:
  static std::uint32_t hashOf(std::string_view text) {
    const std::uint64_t h = std::hash<std::string_view>{}(text);  // 32 bits in WebAssembly
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  std::size_t mask() const { return slots_.size() - 1; }
  // Room for `count` entries at most half full, the entries placed again.
  void grow(std::size_t count) {
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    if (size <= slots_.size()) return;
    std::vector<std::uint64_t> old = std::exchange(slots_, std::vector<std::uint64_t>(size));
    for (const std::uint64_t slot : old) {
      if (slot == 0) continue;
      std::size_t at = (slot >> 32) & mask();
      while (slots_[at] != 0) at = (at + 1) & mask();
      slots_[at] = slot;
    }
  }

  // 0: empty; else the hash's 32 bits above the position + 1.
  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
};

}  // namespace vorlin
