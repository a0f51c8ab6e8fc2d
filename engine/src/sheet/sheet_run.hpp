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
//
// The editor evaluates with a new `now` on every keystroke, so that rule never applies to
// it. A run therefore also takes over, line by line, what the previous run gave wherever
// nothing a line reads can have changed: it knows what each line read (its variables, the
// answer above, the block, the totals, tags, `now` or the day), keeps track of which parts
// of its state may differ from the previous run's state at the same line ("dirty"), and
// evaluates a line again only when it changed or reads something dirty or something of
// `now` that moved. Above the first change, the lines that read `now` (or, on another day,
// the day) are evaluated again where they stand, with the lines that read their answers as
// the answer above, as long as what they give feeds nothing else; the walk starts at the
// first one that does. In another number format every answer is written again from the
// values the lines gave.
//
// The run's lines are a `LineTable` of columns, this run's and the previous run's side by
// side; the taking over is reuse.cpp's, the totals at the end sheet_totals.cpp's.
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
#include <unordered_set>
#include <vector>

#include "evaluation/eval.hpp"
#include "sheet/settle.hpp"
#include "syntax/parser.hpp"
#include "text/spaced_names.hpp"
#include "text/text_index.hpp"
#include "values/value.hpp"
#include "vorlin/records.hpp"

namespace vorlin {

using ParsedLinePtr = std::shared_ptr<const ParsedLine>;

// Lines between two checkpoints.
inline constexpr std::size_t kCheckpointEvery = 256;
// Tags counted into since the last checkpoint that make the run take one before the next
// line all the same: an edit below a line of many tags then starts after it instead of
// counting its value into every one of its tags again.
inline constexpr std::size_t kTagsPerCheckpoint = 1024;

// What a line gave for the sums: its value (none for lines without an answer) and
// whether that value takes part in sums.
struct LineOutcome {
  std::optional<Value> value;
  bool counts = false;
  // The units met on the line, in order, which the answer's display unit was chosen among
  // (the unit systems among them follow from them): kept for a value with a dimension or a
  // temperature, so that its answer can be written again in another number format without
  // evaluating the line again.
  std::vector<UnitRef> units;
};

// A line's outcome as the run's lines and the line memos keep it: one shared copy, so that
// a line taken from its memo costs its line a pointer, and a line without a value nothing.
class SharedOutcome {
 public:
  SharedOutcome() = default;
  explicit SharedOutcome(LineOutcome outcome)
      : outcome_(outcome.value || outcome.counts || !outcome.units.empty()
                     ? std::make_shared<const LineOutcome>(std::move(outcome))
                     : nullptr) {}
  // An outcome kept in a block of its own making (one that holds its line's result too).
  explicit SharedOutcome(std::shared_ptr<const LineOutcome> outcome)
      : outcome_(std::move(outcome)) {}
  const LineOutcome& operator*() const { return outcome_ ? *outcome_ : none(); }
  const LineOutcome* operator->() const { return &**this; }
  // Where the outcome lies, to ask for it ahead of its use (null: none).
  const void* address() const { return outcome_.get(); }

 private:
  static const LineOutcome& none() {
    static const LineOutcome kNone;
    return kNone;
  }
  std::shared_ptr<const LineOutcome> outcome_;
};

// What evaluating a reading reads of the run besides its options, worked out once from its
// tree and kept with the reading.
// The texts and zones point into the reading's tree, which the facts live beside.
struct ReadingFacts {
  std::vector<std::string_view> vars;  // variables read (names, and words a count tests)
  std::vector<std::string_view> tags;  // tags whose values or sum are read
  bool prev = false;                   // the answer above
  bool block = false;                  // the counted values or sum since the last empty line
  bool all = false;                    // the sum of every counted value above
  bool now = false;                    // the instant `now`
  bool day = false;                    // the day `now` falls on in the sheet's zone
  std::vector<const Zone*> zones;      // the day `now` falls on in these zones
  bool readsOnlyOptions() const {
    return vars.empty() && tags.empty() && !prev && !block && !all && !now && !day && zones.empty();
  }
};

// The facts of a reading, worked out the first time they are asked for.
const ReadingFacts& readingFacts(const Reading& reading);

// What a line read, in one word per line, so that the next run can tell at a glance
// whether anything it read may have changed.
enum ReadBits : std::uint16_t {
  kReadsNames = 1 << 0,  // known names decided its reading, or it read variables
  kReadsPrev = 1 << 1,
  kReadsBlock = 1 << 2,
  kReadsAll = 1 << 3,
  kReadsTags = 1 << 4,
  kReadsNow = 1 << 5,
  kReadsDay = 1 << 6,    // today, or its answer is a date or time (shown against today)
  kReadsZones = 1 << 7,  // the day in zones of its own
};

// The run state as one record (testing.hpp): what `snapshot` gives.
struct RunState;

// Everything a run appended to as it went, in line order. Within a run these lists only
// grow (a tag's values, the people, the settle lines, every assignment and every counted
// value), so the state before any line is a prefix of each plus a few scalars.
struct RunHistory {
  std::vector<std::pair<std::string, Value>> assignments;
  // The counted values as their lines' outcomes, which hold them.
  std::vector<SharedOutcome> counted;
  // Each tag's values (its sum is that of the end of the run, which a resume sets again).
  TagTable tagged;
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
  // The tags counted into since the checkpoint before (`below`, none for the first), as
  // they stand here; every other tag stands as it stood there. A sheet of many tags thus
  // costs each checkpoint only the tags of its own lines.
  std::vector<Tag> tags;
  std::shared_ptr<const Checkpoint> below;
  // The entry of `tag` in `tags`, or null. A long list is looked up through an index of
  // its places by the tags' hashes, made the first time it is asked (and shared by copies,
  // whose lists are the same).
  const Tag* find(std::string_view tag) const;
  // Calls `f` once for every tag, as it stands here.
  template <class F>
  void forEachTag(F f) const {
    std::unordered_set<std::string_view> seen;
    for (const Checkpoint* c = this; c; c = c->below.get())
      for (const Tag& t : c->tags)
        if (seen.insert(t.tag).second) f(t);
  }

 private:
  mutable std::shared_ptr<const std::unordered_multimap<std::size_t, std::size_t>> byHash_;
};

// The end of a run: the totals per tag and per payer, and the settle-up.
struct SheetTotals {
  std::shared_ptr<std::vector<TagTotal>> tags;  // handed out as a `SharedList`
  // Where each tag stands in `tags`, made the first time a total is written again.
  std::shared_ptr<const std::unordered_map<std::string, std::size_t>> tagAt;
  SharedList<PersonTotal> people;
  std::optional<SplitSummary> split;
};

// A run's lines as columns, one entry per line in line order: what the run reads of each
// line as it walks, side by side, so that a walk over lines it takes over reads along a few
// arrays instead of following a pointer per line. A run fills one and keeps the previous
// run's beside it.
struct LineTable {
  // The lines as evaluated: re-parsed with multi-word names where they mention some, those
  // re-parses owned by `owned` (null for the other lines).
  std::vector<const ParsedLine*> effective;
  std::vector<ParsedLinePtr> owned;
  std::vector<std::int32_t> chosen;    // the reading each line took (-1: none)
  std::vector<std::uint16_t> reads;    // what each line read (`ReadBits`)
  std::vector<LineResultPtr> results;  // before the settle lines get their answers
  std::vector<SharedOutcome> done;

  std::size_t size() const { return results.size(); }
  // Every column of the same length.
  bool whole() const {
    const std::size_t n = results.size();
    return effective.size() == n && owned.size() == n && chosen.size() == n && reads.size() == n &&
           done.size() == n;
  }
  void reserve(std::size_t n);
  // Moves the entries from `at` on into `rest`, which they replace, and keeps the others.
  void splitAt(std::size_t at, LineTable& rest);
};

// What a run hands to the next run of the same engine.
struct RunMemory {
  // The lines as the engine gave them, without the re-parses (the engine's parse cache owns
  // them, and keeps them until the next run is over).
  std::vector<const ParsedLine*> parsed;
  LineTable lines;
  // The lines that carry tags, and the ordinary lines with a payer, ascending: all the
  // totals read.
  std::vector<std::int32_t> tagLines;
  std::vector<std::int32_t> paidLines;
  // The totals it ended with (tag and person totals, settle-up).
  std::optional<SheetTotals> totals;
  // What its settle-up (or the last one before it) left for the next.
  SettleMemory settle;
  EngineOptions options;
  std::int64_t today = 0;  // the day of `options.now` in the sheet's zone
  // At every positive multiple of kCheckpointEvery the run reached, and after the lines
  // that brought the tags counted into since the one before to kTagsPerCheckpoint.
  std::map<std::size_t, std::shared_ptr<const Checkpoint>> checkpoints;
  RunHistory history;
  // The tags counted into after the last checkpoint, and the number of that stretch
  // (stretches are numbered on from run to run).
  std::vector<std::string> lastTags;
  std::size_t stretch = 0;
  // The tree of multi-word names, started again by the next run.
  SpacedNames spaced;
};

// What a line gave the last time it was evaluated, kept by the engine beside the line's
// parse. A line whose chosen reading reads nothing but the options (no variable, no answer
// above, no sum, no date or time) gives the same result under the same options, `now`
// apart, so the run takes it over instead of evaluating the line again.
struct LineMemo {
  std::uint64_t generation = 0;  // the options it was made under; 0: not made yet
  std::int32_t reading = -1;     // the reading it was made from (-1: a line without readings)
  LineResultPtr result;
  SharedOutcome outcome;
  // The multi-word names found in the line's text under a generation of the names known
  // (`SpacedNames::generation`; 0: not looked for yet): the line parsed again with them, or
  // null when it holds none.
  std::uint64_t namesGeneration = 0;
  ParsedLinePtr named;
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

// Asks the processor for the `bytes` at `at`, and the shared pointer's control block just
// before them, ahead of their use: parsed lines and results lie apart on the heap, and
// walks over them would otherwise wait on memory.
void prefetchObject(const void* at, std::size_t bytes);

// Every option but `now` and the number format the same (`rates` by identity): a line gives
// the same value under both.
bool sameValueOptions(const EngineOptions& a, const EngineOptions& b);

// A result of `kind` with `spans` and nothing else.
LineResult blankLineResult(LineKind kind, SpanList spans);

class SheetRun {
 public:
  // Evaluates the whole sheet. `parsed` and `texts` run in parallel; `memory` is the
  // previous run of the same engine, or none.
  // The parsed lines must outlive the run, and those of `memory` too. A null parsed line is
  // parsed by `parse` (given the line's index) shortly before the run comes to it.
  // `change`, when given, says which lines are the memory's (it spares comparing them).
  SheetRun(std::vector<const ParsedLine*> parsed, std::vector<std::u16string_view> texts,
           ReparseFn reparse, const EngineOptions& options, std::optional<RunMemory> memory,
           LineMemos memos = {}, std::function<const ParsedLine*(std::size_t)> parse = {},
           std::optional<LineChange> change = std::nullopt);

  // The sheet's result: the lines, tag totals, person totals and the settle-up.
  SheetResult result();
  // The memory for the next run; leaves this run without it.
  RunMemory last();

  // The current run state (a copy), for tests (testing.hpp).
  RunState snapshot() const;
  // Where this run resumed by the rule of `sameOptions` (0 unless it resumed), and the first
  // line it walked: the same, or later when only `now` moved and the lines above read
  // nothing of it.
  std::size_t resumedAt() const { return resumedAt_; }
  std::size_t startedAt() const { return startedAt_; }
  // How many of the lines walked took their previous result over instead of being
  // evaluated again, because nothing they read had changed.
  std::size_t reused() const { return reused_; }
  // How many lines above the point it resumed at it evaluated again where they stand,
  // because they read `now` or the day and fed nothing else.
  std::size_t inPlace() const { return inPlace_; }

 private:
  void line(std::size_t index);
  void pushBlank(LineMemo* memo, LineKind kind, const ParsedLine& p);
  void push(LineResultPtr result, SharedOutcome outcome);
  // Evaluates an ordinary line; gives the reading it took (-1: none).
  std::int32_t evaluateLine(const ParsedLine& parsed, LineMemo* memo);
  // What an ordinary line gives in the current run state, which it leaves as it was.
  struct Evaluated {
    LineResultPtr result;
    SharedOutcome outcome;
    std::int32_t chosen = -1;  // the reading it took (-1: none)
    std::uint16_t reads = 0;   // what it read (`ReadBits`), where the caller asks for it
  };
  Evaluated evaluated(const ParsedLine& parsed, LineMemo* memo);
  // Puts the value of a line into the run state: the variable, the answer above, the sums
  // (`later`: a value taken over, added to the sums when something reads them).
  void store(const ParsedLine& p, const SharedOutcome& outcome, bool later = false);

  // Taking results over from the previous run, line by line. The run keeps track of which
  // parts of its state may differ from the previous run's state at the same place
  // ("dirty"); a line unchanged since then whose reading reads nothing dirty (and nothing
  // of `now` that moved) gives what it gave then.
  void setUpReuse(RunMemory& memory, const std::optional<LineChange>& change);
  // Lines of the unchanged start that read `now` or the day, and the lines that read their
  // answers as the answer above, are evaluated again where they stand instead of walking
  // every line from the first of them, as long as what they give feeds nothing else.
  // Gives the first line of the start the walk must reach again (the start's length when
  // none), and what the lines above it give.
  std::size_t clockLinesAbove(const RunMemory& memory, std::vector<Evaluated>& clocks);
  // Before the run resumes at `at`: the checkpoints up to there hold the new answer above
  // where it moved.
  void settleClockLines(RunMemory& memory, std::size_t at);
  // After it resumed: the clock lines above `at` take their new results.
  void placeClockLines(std::vector<Evaluated>& clocks, std::size_t at);
  std::ptrdiff_t previousIndex(std::size_t index) const;
  bool canReuse(const ParsedLine& p, std::size_t j);
  static std::uint16_t readBits(const ParsedLine& p, std::int32_t chosen,
                                const LineOutcome& outcome, bool readNow);
  void reuse(const ParsedLine& p, std::size_t j);
  // Notes what an evaluated line at `index` changes of the totals.
  void touchTotals(const ParsedLine& p, std::size_t index);
  // A line's previous result with its answer written again in this run's number format
  // (the very same result when the answer reads the same).
  LineResultPtr reanswered(const LineResultPtr& previous, const LineOutcome& outcome);
  bool sameDayIn(const Zone& zone);
  // Marks dirty whatever `p` with `outcome` put into the run state.
  void markWrites(const ParsedLine& p, const LineOutcome& outcome);
  // After line `index` was evaluated: what it put into the state against the previous run.
  void compareWrites(const ParsedLine& p, std::ptrdiff_t j);
  std::string who(const std::string& name) const;
  // Takes over the memory's state at checkpoint `at`, and its history up to there.
  void resume(RunMemory& memory, std::size_t at);
  // The memory's tags, which stand as at the end of its run, set back to checkpoint `at`
  // (`later`: the checkpoints below it): only the tags counted into below it are touched.
  void tagsBackTo(const Checkpoint& at,
                  const std::map<std::size_t, std::shared_ptr<const Checkpoint>>& later,
                  const std::vector<std::string>& lastTags);
  Checkpoint checkpoint() const;
  void count(const SharedOutcome& outcome, const ParsedLine& p, bool later);
  // Adds the values taken over to the sums.
  void addUp();
  // Notes that a value was counted into the tag since the last checkpoint.
  using TagEntry = TagTable::Entry;  // of `ctx_.tagged`
  void touch(TagEntry& entry);
  // At a checkpoint: when nothing feeding the sums differs from the previous run, takes its
  // sums at the same line instead of adding the values up (true when it did).
  bool sumsAsBefore(std::size_t index);

  SheetTotals totals();
  // The tag totals, all of them, or the previous ones with the tags whose sums may have
  // changed written again (in place when nobody else holds them).
  void tagTotals(SheetTotals& out);
  void patchTagTotals(SheetTotals& out);
  // The person totals and the settle-up.
  void payerTotals(SheetTotals& out);

  std::vector<const ParsedLine*> parsed_;
  std::vector<std::u16string_view> texts_;
  ReparseFn reparse_;
  std::function<const ParsedLine*(std::size_t)> parse_;
  EngineOptions options_;
  EvalContext ctx_;
  // The part of the run state the context does not hold.
  std::optional<std::string> settleCode_;
  // The answer above, when it is the value of `prevOutcome_` and not yet copied into the
  // context's `prev` (a line that reads it copies it first).
  SharedOutcome prevOutcome_;
  bool prevPending_ = false;
  const std::optional<Value>& answerAbove() const {
    return prevPending_ ? prevOutcome_->value : ctx_.prev;
  }

  LineTable lines_;
  // The value lines evaluated whose answers are yet to be written: a stretch of them is
  // written at a time, which keeps the writing's code and the evaluation's each in the
  // processor's cache (an answer reads nothing of the run state but its line's units).
  struct PendingAnswer {
    LineResult* result;
    LineOutcome* outcome;  // its value, and the units noted on its line
  };
  std::vector<PendingAnswer> pendingAnswers_;
  void writeAnswers();
  std::vector<std::int32_t> tagLines_;
  std::vector<std::int32_t> paidLines_;
  std::map<std::size_t, std::shared_ptr<const Checkpoint>> checkpoints_;
  RunHistory history_;  // less the tag values, which `ctx_.tagged` holds
  std::size_t blockStart_ = 0;
  std::string me_;  // the name "me" stands for
  // The multi-word names known, and the variables assigned since they were last asked for
  // (the variables' own keys): a line taken over as it read the last time asks for none.
  SpacedNames spaced_;
  std::vector<const std::string*> unregistered_;
  const SpacedNames& spacedNames();
  std::size_t resumedAt_ = 0;
  std::size_t startedAt_ = 0;
  LineMemos memos_;
  bool screenVars_ = false;  // "ppi" or "em" is a variable: units read them
  bool readNow_ = false;     // the last line evaluated read the instant `now`

  // The previous run, as far as lines are taken over from it.
  bool reuse_ = false;
  // Entry j of the previous run's lists is at j − oldBase_ (after a resume, the lists hold
  // only the lines below the resume point); oldCount_ is how many lines it had.
  std::size_t oldBase_ = 0;
  std::size_t oldCount_ = 0;
  LineTable old_;
  // Lines [0, prefix_) and the last `suffix_` lines are the previous run's lines, in order.
  std::size_t prefix_ = 0;
  std::size_t suffix_ = 0;
  bool nowMoved_ = false;
  bool reformat_ = false;  // only the number format changed: answers are written again
  // What the totals read that may differ from the previous run: which lines the tags list
  // (the tags' sums differ where `dirtyTags_` says so), and the lines of the person totals
  // and of the settle-up. Both hold from the start when the lines moved or did not line up.
  bool tagListsTouched_ = true;
  bool payersTouched_ = true;
  std::optional<SheetTotals> oldTotals_;
  std::optional<SheetTotals> totals_;  // this run's, once `result` worked them out
  SettleMemory settleMemory_;
  bool sameToday_ = true;
  double oldNow_ = 0;
  std::vector<std::pair<std::string, bool>> zoneDays_;  // zone id → its day is the same
  // The dirty parts of the state.
  std::unordered_set<std::string, NameHash, std::equal_to<>> dirtyVars_;
  TextSet dirtyTags_;
  bool dirtyPrev_ = false;
  bool dirtyBlock_ = false;  // the block and its sum
  bool dirtyAll_ = false;
  bool dirtySpaced_ = false;  // the multi-word names known
  bool dirtyScreen_ = false;  // "ppi" or "em", which units read
  std::size_t reused_ = 0;
  std::size_t inPlace_ = 0;
  std::vector<std::size_t> clockAt_;  // the lines of the clock results under way
  // The values taken over and not yet in the sums: the counted ones from `pendingFrom_` on,
  // and for the tags, each with its line's tags.
  bool pending_ = false;
  std::size_t pendingFrom_ = 0;
  std::vector<std::pair<std::size_t, TagEntry*>> pendingTags_;  // value, tag
  // The tags counted into since the last checkpoint, each once: those whose `stretch` is
  // this stretch's (the entries of `ctx_.tagged` stay where they are while the run walks).
  std::vector<TagEntry*> touchedTags_;
  std::size_t stretch_ = 1;
  // The previous run's checkpoints below the resume point, by its line indices.
  std::map<std::size_t, std::shared_ptr<const Checkpoint>> oldCheckpoints_;
  // The checkpoints whose answer above moved, with the new one.
  std::vector<std::pair<std::size_t, std::optional<Value>>> clockPrev_;
};

}  // namespace vorlin
