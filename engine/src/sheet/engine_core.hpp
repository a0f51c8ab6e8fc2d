// What an `Engine` keeps between calls and how it works a call out: the parse caches, the
// last call's lines and the memory of its last run (see vorlin/engine.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sheet/sheet_run.hpp"
#include "vorlin/engine.hpp"
#include "vorlin/records.hpp"

namespace vorlin {

class EngineCore {
 public:
  EngineCore() = default;
  EngineCore(const EngineCore&) = delete;
  EngineCore& operator=(const EngineCore&) = delete;

  // A sheet's whole text (split by `splitLines`), or its lines taken as they are.
  SheetResult evaluate(std::u16string_view text, const EngineOptions& options);
  SheetResult evaluate(const std::vector<std::u16string>& lines, const EngineOptions& options);
  // The same, from a caller that says what it changed.
  SheetResult evaluate(const std::vector<std::u16string>& lines, const EngineOptions& options,
                       const LineChange& change);
  // How many lines the previous call had.
  std::size_t previousCount() const { return previousItems_.size(); }

  // Diagnostics for tests and benchmarks: the line the last call started walking at (0
  // unless it resumed), how many lines it evaluated (less those that took their previous
  // result over), and how many lines it parsed.
  std::size_t lastResumePoint() const { return resumedAt_; }
  std::size_t lastLinesEvaluated() const { return evaluated_; }
  std::size_t lastLinesParsed() const { return parsedCount_; }

 private:
  struct Entry {
    std::optional<ParsedLine> parsed;  // in the entry itself: one allocation per text, not two
    std::uint64_t mark = 0;            // the call that last used it (the cache by names)
    std::size_t lines = 0;             // how many lines of the current sheet have this text
    LineMemo memo;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const {
      return std::hash<std::u16string_view>{}(s);
    }
  };
  // Compares unit for unit in one memcmp (comparing two char16_t texts with == goes unit
  // by unit: a long line took a loop turn per unit).
  static bool sameText(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
  }
  struct TextEq {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const { return sameText(a, b); }
  };
  // A line's text with its hash, worked out once: when the line is looked up, not again
  // when its entry is made or erased.
  struct TextKey {
    std::u16string text;
    std::size_t hash = 0;
  };
  struct TextProbe {
    std::u16string_view text;
    std::size_t hash = 0;
    explicit TextProbe(std::u16string_view t) : text(t), hash(TextHash{}(t)) {}
    explicit TextProbe(const TextKey& key) : text(key.text), hash(key.hash) {}
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(const TextKey& k) const { return k.hash; }
    std::size_t operator()(const TextProbe& p) const { return p.hash; }
  };
  struct KeyEq {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return a.hash == b.hash && sameText(a.text, b.text);
    }
  };
  using Cache = std::unordered_map<TextKey, Entry, KeyHash, KeyEq>;
  using CacheItem = Cache::value_type;
  // A re-parse with multi-word names: the run keeps no memo of it.
  struct NamedEntry {
    ParsedLinePtr parsed;
    std::uint64_t mark = 0;
  };
  using NamesCache = std::unordered_map<std::u16string, NamedEntry, TextHash, TextEq>;

  // `change`: which lines are the previous call's (it fits both calls' line counts).
  SheetResult run(const std::vector<std::u16string_view>& lines, const EngineOptions& options,
                  const LineChange& change);
  // Keeps a copy of the lines just evaluated, to compare the next call's lines with.
  void remember(const std::vector<std::u16string_view>& lines, bool whole,
                std::u16string_view text);
  ParsedLinePtr reparse(std::u16string_view text, const std::vector<std::string>& names);
  // Drops every re-parse the current call did not use and nothing else holds (the memo of a
  // line's text keeps the re-parse it found, without asking this cache for it again).
  void sweepNamed() {
    for (auto it = byNames_.begin(); it != byNames_.end();)
      it = it->second.mark == call_ || it->second.parsed.use_count() > 1 ? std::next(it)
                                                                         : byNames_.erase(it);
  }

  Cache byText_;
  NamesCache byNames_;
  // The last call's lines, in order, with their entries and parses: an unchanged line
  // mostly stands where it stood, so each line is first compared with the line there.
  // The texts are a copy of the whole text when one was given, else the entries' keys.
  std::u16string previousText_;
  bool previousWhole_ = false;  // previousText_ is the text of the last call
  std::vector<std::u16string_view> previousLines_;
  std::vector<CacheItem*> previousItems_;
  std::vector<const ParsedLine*> previousParsed_;
  std::uint64_t call_ = 0;
  std::optional<RunMemory> memory_;
  // The options the line memos were made under, `now` aside, and their generation.
  std::optional<EngineOptions> memoOptions_;
  std::uint64_t memoGeneration_ = 0;
  std::size_t resumedAt_ = 0;
  std::size_t evaluated_ = 0;
  std::size_t parsedCount_ = 0;
};

}  // namespace vorlin
