// One evaluation of a whole sheet: the parsed lines walked from top to bottom, the run
// state carried from line to line (variables, the previous answer, the running sums, the
// tags' sums, the declared people and the settle lines), one `LineResult` per line, and at
// the end the tag totals, the person totals, the settle-up and the settle lines' answers.
//
// A run can take over the start of the previous run of the same engine: when the options
// are the same (`sameOptions`: `rates` by identity, `now` exactly), it keeps the previous
// results up to the last checkpoint at or before the first changed line and evaluates only
// from there. A checkpoint every 256 lines records the run state before that line: the
// scalars in full and the lists as lengths into the run's history, which only grows, so
// taking one costs the same on the last line of a long sheet as on the first.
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

// A deep copy: new maps and lists; the values themselves are immutable and shared by value.
RunState copyRunState(const RunState& state);

// Everything a run appended to as it went, in line order. Within a run these lists only
// grow (a tag's values, the people, the settle lines, every assignment and every counted
// value), so the state before any line is a prefix of each plus a few scalars.
struct RunHistory {
  std::vector<std::pair<std::string, Value>> assignments;
  std::vector<Value> counted;
  std::map<std::string, std::vector<Value>> tagValues;
  std::vector<std::string> people;
  std::vector<std::int32_t> settleLines;
};

// The run state just before line k (the state after lines 0 to k − 1): the scalars in
// full, the lists as their lengths in the run's history. Taking one costs a few words per
// tag however long the sheet is; `stateAt` turns it back into a whole `RunState`.
struct Checkpoint {
  std::size_t assignments = 0;
  std::size_t counted = 0;
  std::size_t blockStart = 0;  // the block: counted values from here on
  std::size_t people = 0;
  std::size_t settleLines = 0;
  std::optional<Value> prev;
  std::optional<RunningSum> blockSum;
  std::optional<RunningSum> allSum;
  std::optional<std::string> settleCode;
  struct Tag {
    std::string tag;
    std::size_t values = 0;
    std::optional<RunningSum> sum;
  };
  std::vector<Tag> tags;
};

// The whole run state a checkpoint stands for.
RunState stateAt(const Checkpoint& checkpoint, const RunHistory& history);

// What a run hands to the next run of the same engine.
struct RunMemory {
  std::vector<ParsedLinePtr> parsed;  // as the engine gave them, without re-parses
  EngineOptions options;
  std::vector<LineResultPtr> results;  // before the settle lines get their answers
  std::vector<LineOutcome> done;
  // At every positive multiple of kCheckpointEvery the run reached.
  std::map<std::size_t, std::shared_ptr<const Checkpoint>> checkpoints;
  RunHistory history;
};

// What a line gave the last time it was evaluated, kept by the engine beside the line's
// parse. A line whose chosen reading reads nothing but the options (no variable, no answer
// above, no sum, no date or time) gives the same result under the same options, `now`
// apart, so the run takes it over instead of evaluating the line again.
struct LineMemo {
  std::uint64_t generation = 0;  // the options it was made under; 0: not made yet
  std::int32_t reading = -1;     // the reading it was made from (-1: a line without readings)
  LineResultPtr result;
  LineOutcome outcome;
  // Whether reading `checked` reads nothing but the options (-1: not checked yet).
  std::int32_t checked = -1;
  bool pure = false;
};

// The memos of a run's lines (null entries: none), and the generation of the options: the
// engine starts a new generation whenever an option other than `now` changes.
struct LineMemos {
  std::vector<LineMemo*> lines;
  std::uint64_t generation = 0;
};

// Parses a line again with the sorted multi-word names found in it.
using ReparseFn =
    std::function<ParsedLinePtr(std::u16string_view text, const std::vector<std::string>& names)>;

// The end of a run: the totals per tag and per payer, and the settle-up.
struct SheetTotals {
  std::vector<TagTotal> tags;
  std::vector<PersonTotal> people;
  std::optional<SplitSummary> split;
};

// Equal system for each of the five unit kinds.
bool sameUnits(const UnitsPreference& a, const UnitsPreference& b);

// A result of `kind` with `spans` and nothing else.
LineResult blankLineResult(LineKind kind, SpanList spans);

class SheetRun {
 public:
  // Evaluates the whole sheet. `parsed` and `texts` run in parallel; `memory` is the
  // previous run of the same engine, or none.
  SheetRun(std::vector<ParsedLinePtr> parsed, std::vector<std::u16string_view> texts,
           ReparseFn reparse, const EngineOptions& options, std::optional<RunMemory> memory,
           LineMemos memos = {});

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
  void pushBlank(LineMemo* memo, LineKind kind, const ParsedLine& p);
  void takeOver(const ParsedLine& p, const Reading& reading, const LineMemo& memo);
  void push(LineResultPtr result, LineOutcome outcome);
  void evaluateLine(const ParsedLine& parsed, LineMemo* memo);
  std::string who(const std::string& name) const;
  // Takes over the memory's state at checkpoint `at`, and its history up to there.
  void resume(RunMemory& memory, std::size_t at);
  Checkpoint checkpoint() const;
  void count(const Value& value, const std::vector<std::string>& tags);

  SheetTotals totals();

  std::vector<ParsedLinePtr> parsed_;
  std::vector<std::u16string_view> texts_;
  ReparseFn reparse_;
  EngineOptions options_;
  EvalContext ctx_;
  // The part of the run state the context does not hold.
  std::optional<std::string> settleCode_;

  std::vector<LineResultPtr> results_;
  std::vector<LineOutcome> done_;
  std::map<std::size_t, std::shared_ptr<const Checkpoint>> checkpoints_;
  RunHistory history_;  // less the tag values, which `ctx_.tagged` holds
  std::size_t blockStart_ = 0;
  std::string me_;  // the name "me" stands for
  SpacedNames spaced_;
  std::size_t resumedAt_ = 0;
  LineMemos memos_;
  bool screenVars_ = false;  // "ppi" or "em" is a variable: units read them
};

}  // namespace vorlin
