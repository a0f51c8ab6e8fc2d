// One evaluation of a whole sheet: the parsed lines walked from top to bottom, the run
// state carried from line to line (variables, the previous answer, the running sums, the
// tags' sums, the declared people and the settle lines), one `LineResult` per line, and at
// the end the tag totals, the person totals, the settle-up and the settle lines' answers.
//
// A run can take over the start of the previous run of the same engine: when the options
// are the same (`sameOptions`: `rates` by identity, `now` exactly), it keeps the previous
// results up to the last checkpoint at or before the first changed line and evaluates only
// from there. Checkpoints are copies of the run state taken every 256 lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vorlin/eval.hpp"
#include "vorlin/parser.hpp"
#include "vorlin/records.hpp"
#include "vorlin/spaced_names.hpp"
#include "vorlin/value.hpp"

namespace vorlin {

using ParsedLinePtr = std::shared_ptr<const ParsedLine>;

// Lines between two checkpoints.
inline constexpr std::size_t kCheckpointEvery = 256;

// What a line gave for the sums: its value (none for lines without an answer) and
// whether that value takes part in sums.
struct LineOutcome {
  std::optional<Value> value;
  bool counts = false;
};

// What is carried from line to line, and what a checkpoint holds.
struct RunState {
  std::unordered_map<std::string, Value> vars;  // by exact, case-sensitive name
  std::optional<Value> prev;
  std::vector<Value> block;  // counted values since the last blank line
  std::optional<RunningSum> blockSum;
  std::optional<RunningSum> allSum;
  std::map<std::string, TaggedValues> tagged;  // by lower-case tag
  std::vector<std::string> people;  // declared by people lines, "me" resolved, repeats kept
  std::optional<std::string> settleCode;  // of the last settle line ("$" possible)
  std::vector<std::int32_t> settleLines;
};

// A deep copy: new maps and lists; the values themselves are immutable and shared.
RunState copyRunState(const RunState& state);

// What a run hands to the next run of the same engine.
struct RunMemory {
  std::vector<ParsedLinePtr> parsed;  // as the engine gave them, without re-parses
  EngineOptions options;
  std::vector<LineResultPtr> results;  // before the settle lines get their answers
  std::vector<LineOutcome> done;
  std::map<std::size_t, std::shared_ptr<const RunState>> checkpoints;
};

// Parses a line again with the sorted multi-word names found in it.
using ReparseFn =
    std::function<ParsedLinePtr(std::u16string_view text, const std::vector<std::string>& names)>;

// Equal system for each of the five unit kinds.
bool sameUnits(const UnitsPreference& a, const UnitsPreference& b);

// A result of `kind` with `spans` and nothing else.
LineResult blankLineResult(LineKind kind, SpanList spans);

class SheetRun {
 public:
  // Evaluates the whole sheet. `parsed` and `texts` run in parallel; `memory` is the
  // previous run of the same engine, or none.
  SheetRun(std::vector<ParsedLinePtr> parsed, std::vector<std::u16string_view> texts,
           ReparseFn reparse, const EngineOptions& options, std::optional<RunMemory> memory);

  // The sheet's result: the lines, tag totals, person totals and the settle-up.
  SheetResult result();
  // The memory for the next run; leaves this run without it.
  RunMemory last();

  // The current run state (a copy).
  RunState snapshot() const;
  // The index of the first line this run evaluated (0 unless it resumed).
  std::size_t resumedAt() const { return resumedAt_; }

 private:
  void line(const ParsedLine& parsed, std::size_t index);
  void push(LineResultPtr result, LineOutcome outcome);
  void evaluateLine(const ParsedLine& parsed, std::size_t index);
  std::string who(const std::string& name) const;
  void restore(const RunState& state);

  std::vector<TagTotal> tagTotals();
  std::vector<PersonTotal> personTotals();
  std::optional<SplitSummary> split();

  std::vector<ParsedLinePtr> parsed_;
  std::vector<std::u16string_view> texts_;
  ReparseFn reparse_;
  EngineOptions options_;
  EvalContext ctx_;
  // The part of the run state the context does not hold.
  std::vector<std::string> people_;
  std::optional<std::string> settleCode_;
  std::vector<std::int32_t> settleLines_;

  std::vector<LineResultPtr> results_;
  std::vector<LineOutcome> done_;
  std::map<std::size_t, std::shared_ptr<const RunState>> checkpoints_;
  std::string me_;  // the name "me" stands for
  SpacedNames spaced_;
  std::size_t resumedAt_ = 0;
};

}  // namespace vorlin
