// The engine's entry points: `createEngine` makes an `Engine` that evaluates one sheet
// again and again, sparing the work that carries over between calls; `evaluateSheet`
// evaluates once with nothing remembered.
//
// An `Engine` keeps two parse caches (line text → parsed line; multi-word names and line
// text → the line parsed with those names), each holding exactly the lines of the last
// call, and the memory of its last run, from which a call with the same options resumes
// (see sheet_run.hpp). It is meant for one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vorlin/records.hpp"
#include "vorlin/sheet_run.hpp"

namespace vorlin {

// A sheet's text cut into lines at each line feed and each carriage return plus line feed;
// a lone carriage return stays in its line. The views point into `text`.
std::vector<std::u16string_view> splitLines(std::u16string_view text);

class Engine {
 public:
  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // A sheet's whole text (split by `splitLines`), or its lines taken as they are.
  SheetResult evaluate(std::u16string_view text, const EngineOptions& options);
  SheetResult evaluate(const std::vector<std::u16string>& lines, const EngineOptions& options);
  // The same, from a caller that knows which lines it changed: the first `head` lines and
  // the last `tail` are the previous call's, text for text (they are not compared again).
  SheetResult evaluate(const std::vector<std::u16string>& lines, const EngineOptions& options,
                       std::size_t head, std::size_t tail);

  // Diagnostics for tests and benchmarks: the line the last call started walking at (0
  // unless it resumed), how many lines it evaluated (less those that took their previous
  // result over), and how many lines it parsed.
  std::size_t lastResumePoint() const { return resumedAt_; }
  std::size_t lastLinesEvaluated() const { return evaluated_; }
  std::size_t lastLinesParsed() const { return parsedCount_; }

 private:
  struct Entry {
    ParsedLinePtr parsed;
    std::uint64_t mark = 0;  // the call that last used it (the cache by names)
    std::size_t lines = 0;   // how many lines of the current sheet have this text
    LineMemo memo;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const {
      return std::hash<std::u16string_view>{}(s);
    }
  };
  struct TextEq {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
  };
  using Cache = std::unordered_map<std::u16string, Entry, TextHash, TextEq>;
  using CacheItem = Cache::value_type;

  // `head` and `tail`: how many lines at the start and at the end are known to be the
  // previous call's first and last lines (all of them when `unchanged`).
  SheetResult run(const std::vector<std::u16string_view>& lines, const EngineOptions& options,
                  bool unchanged, std::size_t head, std::size_t tail);
  // Keeps a copy of the lines just evaluated, to compare the next call's lines with.
  void remember(const std::vector<std::u16string_view>& lines, bool whole,
                std::u16string_view text);
  ParsedLinePtr reparse(std::u16string_view text, const std::vector<std::string>& names);
  // Drops every entry the current call did not use.
  void sweep(Cache& cache);

  Cache byText_;
  Cache byNames_;
  // The last call's lines, in order, with their entries and parses: an unchanged line
  // mostly stands where it stood, so each line is first compared with the line there.
  // The texts are one contiguous copy (the whole text when one was given).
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

std::unique_ptr<Engine> createEngine();

// A one-shot evaluation by a fresh engine.
SheetResult evaluateSheet(std::u16string_view text, const EngineOptions& options);
SheetResult evaluateSheet(const std::vector<std::u16string>& lines, const EngineOptions& options);

}  // namespace vorlin
