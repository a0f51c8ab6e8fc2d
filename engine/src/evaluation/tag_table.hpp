// The running sums and the tags' values a sheet run carries from line to line.
//
// The tags are kept in one table in the order they were first counted into: their entries
// lie side by side in a few blocks of growing size (an entry never moves while it stands,
// and the run holds on to entries by address), found by their texts through one flat index
// (a table of a few tags is read through).
// A sheet whose one line names a hundred thousand tags thus costs a slot and an entry per
// tag, read in line order, instead of a node and a bucket apiece scattered over the heap.
#pragma once

#include <bit>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/text_index.hpp"
#include "values/value.hpp"
#include "vorlin/error.hpp"

namespace vorlin {

// The sum of the values added so far, or the first failure met while adding them: once a
// value fails to add, later ones are no longer added and every sum over it shows that
// failure.
struct RunningSum {
  std::optional<Value> value;
  // Set exactly when `value` is not. Shared: a failed sum goes on unchanged from line to
  // line, and its copies need not copy the message.
  std::shared_ptr<const CalcError> error;
};

// What the lines carrying one tag have given so far.
struct TaggedValues {
  std::optional<RunningSum> sum;
  std::vector<Value> values;  // the counting values, in line order
  // The sheet run's: the stretch between two checkpoints a value was last counted into the
  // tag in (0: none yet).
  std::size_t stretch = 0;
};

// The tags' values by lower-case tag without "#".
class TagTable {
 public:
  using Entry = std::pair<const std::string, TaggedValues>;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  TagTable() = default;
  // What was moved from is left empty.
  TagTable(TagTable&& other) noexcept
      : blocks_(std::move(other.blocks_)),
        index_(std::move(other.index_)),
        size_(std::exchange(other.size_, 0)),
        indexed_(std::exchange(other.indexed_, false)) {}
  TagTable& operator=(TagTable&& other) noexcept {
    blocks_ = std::move(other.blocks_);
    index_ = std::move(other.index_);
    size_ = std::exchange(other.size_, 0);
    indexed_ = std::exchange(other.indexed_, false);
    return *this;
  }
  TagTable(const TagTable& other) {
    reserve(other.size());
    other.forEach([this](const Entry& e) { tryEmplace(e.first).first->second = e.second; });
  }
  TagTable& operator=(const TagTable& other) {
    if (this != &other) *this = TagTable(other);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The place of `tag` in the table (its order of first counting), or `npos`.
  std::size_t find(std::string_view tag) const {
    if (!indexed_) {
      // Most tags differ in length or first letter.
      for (std::size_t place = 0; place < size_; ++place) {
        const std::string& t = blocks_[0][place].first;
        if (t.size() == tag.size() && (tag.empty() || (t[0] == tag[0] && t == tag))) return place;
      }
      return npos;
    }
    return index_.find(tag, TextAt{this}).value_or(npos);
  }
  Entry& at(std::size_t place) { return blocks_[blockOf(place)][offsetOf(place)]; }
  const Entry& at(std::size_t place) const { return blocks_[blockOf(place)][offsetOf(place)]; }
  // The values of `tag`, or null.
  const TaggedValues* values(std::string_view tag) const {
    const std::size_t place = find(tag);
    return place == npos ? nullptr : &at(place).second;
  }

  // The entry of `tag`, made at the end without values when there was none (`second`).
  std::pair<Entry*, bool> tryEmplace(std::string_view tag) {
    if (!indexed_) {
      if (const std::size_t place = find(tag); place != npos) return {&at(place), false};
      if (size_ == kUnindexed) reserve(size_ + 1);
    }
    if (indexed_) {
      const auto [place, fresh] = index_.insert(tag, size_, TextAt{this});
      if (!fresh) return {&at(place), false};
    }
    const std::size_t block = blockOf(size_);
    if (block == blocks_.size()) {
      blocks_.emplace_back();
      blocks_.back().reserve(capacityOf(block));
    }
    blocks_[block].emplace_back(std::piecewise_construct, std::forward_as_tuple(tag),
                                std::forward_as_tuple());
    ++size_;
    return {&blocks_[block].back(), true};
  }
  TaggedValues& operator[](std::string_view tag) { return tryEmplace(tag).first->second; }

  // Asks for where `tag` is looked for, ahead of a lookup.
  void prefetch(std::string_view tag) const {
    if (indexed_) index_.prefetch(tag);
  }

  // Room for `count` tags in the index.
  void reserve(std::size_t count) {
    if (count <= kUnindexed) return;
    index_.reserve(count);
    if (indexed_) return;
    for (std::size_t place = 0; place < size_; ++place)
      index_.insert(at(place).first, place, TextAt{this});
    indexed_ = true;
  }

  // Removes the entries at these places (ascending). Those at the end go alone; otherwise
  // the table is made again without them, which moves the entries.
  void erase(const std::vector<std::size_t>& places) {
    if (places.empty()) return;
    if (places.front() + places.size() == size_) {
      while (size_ > places.front()) {
        const std::size_t last = size_ - 1;
        if (indexed_) index_.erase(at(last).first, last);
        blocks_[blockOf(last)].pop_back();
        if (blocks_.back().empty()) blocks_.pop_back();
        --size_;
      }
      return;
    }
    TagTable kept;
    kept.reserve(size_ - places.size());
    std::size_t next = 0;
    for (std::size_t place = 0; place < size_; ++place) {
      if (next < places.size() && places[next] == place) {
        ++next;
        continue;
      }
      Entry& e = at(place);
      kept.tryEmplace(e.first).first->second = std::move(e.second);
    }
    *this = std::move(kept);
  }

  void clear() { *this = TagTable(); }

  // Calls `f` on every entry, in the table's order.
  template <class F>
  void forEach(F f) const {
    for (const std::vector<Entry>& block : blocks_)
      for (const Entry& e : block) f(e);
  }

 private:
  // A table of at most this many tags (all in block 0) is read through instead of indexed.
  static constexpr std::size_t kUnindexed = 16;
  // Block 0 holds places 0 to 15, block k > 0 the 8 << k places from 8 << k on.
  static std::size_t blockOf(std::size_t place) {
    return static_cast<std::size_t>(std::bit_width(place >> 4));
  }
  static std::size_t offsetOf(std::size_t place) {
    return place < 16 ? place : place - (std::size_t{8} << blockOf(place));
  }
  static std::size_t capacityOf(std::size_t block) {
    return block == 0 ? 16 : std::size_t{8} << block;
  }
  // What the index asks for: the tag at a place.
  struct TextAt {
    const TagTable* table;
    std::string_view operator()(std::size_t place) const { return table->at(place).first; }
  };

  // Each block is reserved to its capacity when made and never grows past it, so its
  // entries never move.
  std::vector<std::vector<Entry>> blocks_;
  TextIndex index_;  // once the table outgrew `kUnindexed`
  std::size_t size_ = 0;
  bool indexed_ = false;
};

}  // namespace vorlin
