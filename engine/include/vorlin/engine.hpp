// The engine's entry points: `createEngine` makes an `Engine` that evaluates one sheet
// again and again, sparing the work that carries over between calls; `evaluateSheet`
// evaluates once with nothing remembered.
//
// An `Engine` keeps two parse caches (line text → parsed line; multi-word names and line
// text → the line parsed with those names), each holding exactly the lines of the last
// call, and the memory of its last run, from which a call with the same options resumes
// (the sheet run's rules). It is meant for one thread at a time.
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

namespace vorlin {

// A sheet's text cut into lines at each line feed and each carriage return plus line feed;
// a lone carriage return stays in its line. The views point into `text`.
std::vector<std::u16string_view> splitLines(std::u16string_view text);

class EngineCore;

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // A sheet's whole text (split by `splitLines`), or its lines taken as they are.
  SheetResult evaluate(std::u16string_view text, const EngineOptions& options);
  SheetResult evaluate(const std::vector<std::u16string>& lines, const EngineOptions& options);
  // The same, from a caller that knows which lines it changed since its previous call (the
  // lines it names as kept are not compared again). A change that does not fit the two
  // calls' line counts is taken as every line new.
  SheetResult evaluate(const std::vector<std::u16string>& lines, const EngineOptions& options,
                       const LineChange& change);
  // The same with the first `head` lines and the last `tail` kept.
  SheetResult evaluate(const std::vector<std::u16string>& lines, const EngineOptions& options,
                       std::size_t head, std::size_t tail);

  // Diagnostics for tests and benchmarks: the line the last call started walking at (0
  // unless it resumed), how many lines it evaluated (less those that took their previous
  // result over), and how many lines it parsed.
  std::size_t lastResumePoint() const;
  std::size_t lastLinesEvaluated() const;
  std::size_t lastLinesParsed() const;

 private:
  std::unique_ptr<EngineCore> core_;
};

std::unique_ptr<Engine> createEngine();

// A one-shot evaluation by a fresh engine.
SheetResult evaluateSheet(std::u16string_view text, const EngineOptions& options);
SheetResult evaluateSheet(const std::vector<std::u16string>& lines, const EngineOptions& options);

}  // namespace vorlin
