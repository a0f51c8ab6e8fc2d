// Positions of texts, looked up by the texts themselves, for lists of many short texts made
// in one go (a line's tags, the tag totals): one table of slots (open addressing, linear
// probing) instead of a node on the heap per entry. The texts are views and must outlive
// the index.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlin {

class TextIndex {
 public:
  explicit TextIndex(std::size_t expected = 0) { grow(expected); }

  // The position stored for `text`, or `position`, stored for it now; `second` tells
  // whether it was stored now.
  std::pair<std::size_t, bool> insert(std::string_view text, std::size_t position) {
    if (2 * (size_ + 1) > slots_.size()) grow(size_ + 1);
    const std::size_t hash = std::hash<std::string_view>{}(text);
    for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
      Slot& slot = slots_[at];
      if (!slot.used) {
        slot = Slot{text, hash, position, true};
        ++size_;
        return {position, true};
      }
      if (slot.hash == hash && slot.text == text) return {slot.position, false};
    }
  }

  std::size_t size() const { return size_; }

 private:
  struct Slot {
    std::string_view text;
    std::size_t hash = 0;
    std::size_t position = 0;
    bool used = false;
  };
  std::size_t mask() const { return slots_.size() - 1; }
  // Room for `count` entries at most half full, the entries placed again.
  void grow(std::size_t count) {
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    if (size <= slots_.size()) return;
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
    for (const Slot& slot : old) {
      if (!slot.used) continue;
      std::size_t at = slot.hash & mask();
      while (slots_[at].used) at = (at + 1) & mask();
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace vorlin
