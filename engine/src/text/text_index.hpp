// Positions in a list of texts, looked up by the texts themselves, for long lists made in
// one go (a line's tags, the tag totals): one table of small slots (open addressing, linear
// probing), each a position and part of its text's hash, instead of a node on the heap per
// entry. The index keeps no text: it asks the list for the text at a position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlin {

class TextIndex {
 public:
  explicit TextIndex(std::size_t expected = 0) {
    if (expected > 0) grow(expected);
  }
  TextIndex(const TextIndex&) = default;
  TextIndex& operator=(const TextIndex&) = default;
  // What was moved from is left empty.
  TextIndex(TextIndex&& other) noexcept
      : slots_(std::move(other.slots_)), size_(std::exchange(other.size_, 0)) {}
  TextIndex& operator=(TextIndex&& other) noexcept {
    slots_ = std::move(other.slots_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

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

  // The position stored for `text`, or none.
  template <class TextAt>
  std::optional<std::size_t> find(std::string_view text, const TextAt& textAt) const {
    if (size_ == 0) return std::nullopt;
    const std::uint32_t hash = hashOf(text);
    for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
      const std::uint64_t slot = slots_[at];
      if (slot == 0) return std::nullopt;
      const std::size_t stored = static_cast<std::uint32_t>(slot) - 1;
      if (static_cast<std::uint32_t>(slot >> 32) == hash && textAt(stored) == text) return stored;
    }
  }

  // Forgets `position`, stored for `text`. The entries after it in its run of slots move
  // back into the hole where that keeps them reachable, so no slot is ever left marked.
  void erase(std::string_view text, std::size_t position) {
    if (size_ == 0) return;
    const std::uint32_t hash = hashOf(text);
    const std::uint32_t stored = static_cast<std::uint32_t>(position) + 1;
    std::size_t hole = hash & mask();
    for (;; hole = (hole + 1) & mask()) {
      if (slots_[hole] == 0) return;
      if (static_cast<std::uint32_t>(slots_[hole]) == stored) break;
    }
    for (std::size_t next = (hole + 1) & mask(); slots_[next] != 0; next = (next + 1) & mask()) {
      const std::size_t home = (slots_[next] >> 32) & mask();
      // The entry may fill the hole when the hole lies between its home slot and its slot.
      if (((next - home) & mask()) >= ((next - hole) & mask())) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole] = 0;
    --size_;
  }

  // Asks for the slot `text` is looked for in first, ahead of a lookup of it: the lookups
  // of a long list of texts land all over the table.
  void prefetch(std::string_view text) const {
#if defined(__GNUC__) || defined(__clang__)
    if (!slots_.empty()) __builtin_prefetch(&slots_[hashOf(text) & mask()]);
#else
    (void)text;
#endif
  }

  // Room for `count` entries without growing.
  void reserve(std::size_t count) { grow(count); }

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

// A set of texts, kept in the order they came in and found through a `TextIndex`: as cheap
// to fill with a line's hundred thousand tags as with one.
class TextSet {
 public:
  // The place of `text` in the set's order, a new one at the end when it was not in the set
  // yet (`second`).
  std::pair<std::size_t, bool> insert(std::string_view text) {
    const auto placed = index_.insert(text, texts_.size(), TextAt{&texts_});
    if (placed.second) texts_.emplace_back(text);
    return placed;
  }
  bool contains(std::string_view text) const {
    return index_.find(text, TextAt{&texts_}).has_value();
  }
  // Keeps the first `n` texts only.
  void truncate(std::size_t n) {
    while (texts_.size() > n) {
      index_.erase(texts_.back(), texts_.size() - 1);
      texts_.pop_back();
    }
  }
  const std::vector<std::string>& texts() const { return texts_; }
  // Asks for where `text` is looked for, ahead of inserting or finding it.
  void prefetch(std::string_view text) const { index_.prefetch(text); }
  std::size_t size() const { return texts_.size(); }
  bool empty() const { return texts_.empty(); }
  std::vector<std::string>::const_iterator begin() const { return texts_.begin(); }
  std::vector<std::string>::const_iterator end() const { return texts_.end(); }

 private:
  struct TextAt {
    const std::vector<std::string>* texts;
    std::string_view operator()(std::size_t at) const { return (*texts)[at]; }
  };
  std::vector<std::string> texts_;
  TextIndex index_;
};

// Calls `each(k)` for every k below `n` in order, and `ahead(k)` for each k a few items
// before `each(k)`: the lookups of a long list land all over an index, and what `ahead` asks
// for (or works out) for an item is then at hand when `each` looks it up.
inline constexpr std::size_t kLookAhead = 8;
template <class Ahead, class Each>
void forEachLookingAhead(std::size_t n, Ahead ahead, Each each) {
  for (std::size_t k = 0; k < kLookAhead && k < n; ++k) ahead(k);
  for (std::size_t k = 0; k < n; ++k) {
    each(k);
    if (k + kLookAhead < n) ahead(k + kLookAhead);
  }
}

}  // namespace vorlin
