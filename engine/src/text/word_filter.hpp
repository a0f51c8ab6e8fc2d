// The word tables the parser asks about every word of a line: a hash map behind a quick
// "certainly not in this table" test. Most words of a sheet are in none of the tables, and
// the test answers them for a fraction of what hashing the word would cost.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "text/name_hash.hpp"

namespace vorlin {

// Which lengths occur for each first byte of the words added.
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

// A map from short words to values, looked up by any view of a word. `Key` is
// std::string_view for words that outlive the table (the engine's fixed tables), else
// std::string. Words are never removed.
template <class Value, class Key = std::string_view>
class WordMap {
  using Map = std::unordered_map<Key, Value, ShortWordHash, std::equal_to<>>;

 public:
  WordMap() = default;
  // A table of fixed rows; of a word given twice the first value stays.
  WordMap(std::initializer_list<std::pair<std::string_view, Value>> rows) {
    for (const auto& [word, value] : rows) tryEmplace(word, value);
  }
  // Enters `word` unless it is in already (the first value stays); its value either way.
  template <class... Args>
  Value& tryEmplace(std::string_view word, Args&&... args) {
    filter_.add(word);
    return map_.try_emplace(Key(word), std::forward<Args>(args)...).first->second;
  }
  // Enters `word` with `value`, replacing an earlier value.
  void assign(std::string_view word, Value value) {
    filter_.add(word);
    map_.insert_or_assign(Key(word), std::move(value));
  }
  // The value of `word`, or null when it is not in.
  const Value* find(std::string_view word) const {
    if (!filter_.mayHold(word)) return nullptr;
    const auto it = map_.find(word);
    return it == map_.end() ? nullptr : &it->second;
  }
  bool contains(std::string_view word) const { return find(word) != nullptr; }
  void reserve(std::size_t n) { map_.reserve(n); }
  typename Map::const_iterator begin() const { return map_.begin(); }
  typename Map::const_iterator end() const { return map_.end(); }

 private:
  WordFilter filter_;
  Map map_;
};

}  // namespace vorlin
