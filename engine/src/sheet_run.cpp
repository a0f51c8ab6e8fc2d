#include "vorlin/sheet_run.hpp"

#include <algorithm>
#include <utility>

#include "vorlin/format.hpp"
#include "vorlin/messages.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {

namespace {

// The options' `me` without white space at either end, or "me" when nothing is left.
std::string meName(const std::optional<std::string>& me) {
  if (!me) return "me";
  std::u16string u = utf8ToUtf16(*me);
  // The front is walked by whole code points and the back by single code units, which is enough
  // because every Unicode white space character fits in one UTF-16 unit. For two spaces, "Ann" and
  // one space, `from` ends at 2 and `to` at 5.
  std::size_t from = 0, to = u.size();
  while (from < to) {
    CodePoint cp = codePointAt(u, from);
    if (!isWhiteSpace(cp.value)) break;
    from += cp.units;
  }
  while (to > from && isWhiteSpace(u[to - 1])) --to;
  if (from == to) return "me";
  return utf16ToUtf8(std::u16string_view(u).substr(from, to - from));
}

// An empty vector still gives a list, so the pointer is never null.
SpanList shareSpans(std::vector<Span> spans) {
  return std::make_shared<const std::vector<Span>>(std::move(spans));
}

// The line's own spans followed by the reading's, sorted by `from` (stable).
std::vector<Span> mergeSpans(const std::vector<Span>& line, const std::vector<Span>& reading) {
  std::vector<Span> all;
  all.reserve(line.size() + reading.size());
  // The line's spans go in first so that the stable sort keeps them ahead: where both lists have a
  // span from 4, the line's comes first.
  all.insert(all.end(), line.begin(), line.end());
  all.insert(all.end(), reading.begin(), reading.end());
  return sortSpans(std::move(all));
}

// Kept with the reading, so every use of the same parse shares one list.
const SpanList& mergedSpans(const ParsedLine& parsed, const Reading& reading) {
  // Built on first use and then reused without looking at `parsed` again, so `parsed` must be the
  // line that owns the reading. The returned reference lives only as long as the reading.
  if (!reading.merged) reading.merged = shareSpans(mergeSpans(parsed.spans, reading.spans));
  return reading.merged;
}

// Aggregates stay out so that a sum isn't added to itself: after 10 and 20 a sum line shows 30,
// and counting it would make the next sum 60. Percentages and values that aren't quantities stay
// out too.
bool counts(const Reading& reading, const Value& value) {
  const Quantity* q = asQuantity(value);
  return !reading.aggregate && q && !q->pct;
}

}  // namespace

bool sameUnits(const UnitsPreference& a, const UnitsPreference& b) { return a == b; }

RunState copyRunState(const RunState& state) {
  // Every container is copied; the values in them are immutable and shared by value.
  RunState copy;
  // Fields are copied one by one, so a new field of RunState has to be added here and in
  // `snapshot`, or it keeps its default in the copy.
  copy.vars = state.vars;
  copy.prev = state.prev;
  copy.block = state.block;
  copy.blockSum = state.blockSum;
  copy.allSum = state.allSum;
  copy.tagged = state.tagged;
  copy.people = state.people;
  copy.settleCode = state.settleCode;
  copy.settleLines = state.settleLines;
  return copy;
}

// A null `spans` becomes an empty list, so the result's span list can be read without a check.
LineResult blankLineResult(LineKind kind, SpanList spans) {
  LineResult r;
  r.kind = kind;
  r.spans = spans ? std::move(spans) : shareSpans({});
  return r;
}

// Copies prefixes of the history and leaves the history itself unchanged. The lists must still be
// at least as long as the checkpoint says, and each of its tags needs an entry in `tagValues`.
RunState stateAt(const Checkpoint& cp, const RunHistory& h) {
  RunState state;
  // Replayed in order, so of several assignments to one name the latest before the checkpoint
  // wins.
  for (std::size_t k = 0; k < cp.assignments; ++k)
    state.vars.insert_or_assign(h.assignments[k].first, h.assignments[k].second);
  state.prev = cp.prev;
  // The block is the tail of the counted values: with `blockStart` 3 and `counted` 5 it gets the
  // values at 3 and 4.
  state.block.assign(h.counted.begin() + static_cast<std::ptrdiff_t>(cp.blockStart),
                     h.counted.begin() + static_cast<std::ptrdiff_t>(cp.counted));
  state.blockSum = cp.blockSum;
  state.allSum = cp.allSum;
  for (const Checkpoint::Tag& t : cp.tags) {
    TaggedValues& entry = state.tagged[t.tag];
    entry.sum = t.sum;
    const std::vector<Value>& values = h.tagValues.at(t.tag);
    entry.values.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(t.values));
  }
  state.people.assign(h.people.begin(), h.people.begin() + static_cast<std::ptrdiff_t>(cp.people));
  state.settleCode = cp.settleCode;
  state.settleLines.assign(h.settleLines.begin(),
                           h.settleLines.begin() + static_cast<std::ptrdiff_t>(cp.settleLines));
  return state;
}

SheetRun::SheetRun(std::vector<ParsedLinePtr> parsed, std::vector<std::u16string_view> texts,
                   ReparseFn reparse, const EngineOptions& options,
                   std::optional<RunMemory> memory, LineMemos memos)
    : parsed_(std::move(parsed)),
      texts_(std::move(texts)),
      reparse_(std::move(reparse)),
      options_(options),
      ctx_(EvalContext::forOptions(options)),
      me_(meName(options.me)),
      memos_(std::move(memos)) {
  // Memos are matched to lines by index, so a list of another length is dropped and the lines run
  // without memos.
  if (memos_.lines.size() != parsed_.size()) memos_.lines.clear();
  std::size_t s = 0;
  if (memory && sameOptions(memory->options, options_)) {
    std::size_t t = 0;
    // Lines are compared by pointer: one parsed anew counts as changed even if its text is the
    // same.
    const std::size_t limit = std::min(parsed_.size(), memory->parsed.size());
    while (t < limit && parsed_[t] == memory->parsed[t]) ++t;
    // A checkpoint at index i holds the state before line i, so one exactly at the first
    // difference still applies. With checkpoints at 100 and 200, a first difference at 150 resumes
    // at 100, and one at 200 resumes at 200. An `s` of 0 means a run from the start.
    auto it = memory->checkpoints.upper_bound(t);
    if (it != memory->checkpoints.begin()) s = std::prev(it)->first;
    if (s > 0 && memory->results.size() >= s && memory->done.size() >= s) resume(*memory, s);
    else s = 0;
  }
  resumedAt_ = s;
  results_.reserve(parsed_.size());
  done_.reserve(parsed_.size());
  // The state's variables were assigned above the resume point; lines below still find
  // their multi-word names.
  for (const auto& [name, value] : ctx_.vars) spaced_.add(name);
  // Covers names assigned above the resume point; lines run from here on set the flag themselves.
  screenVars_ = ctx_.vars.count("ppi") || ctx_.vars.count("em");

  for (std::size_t i = s; i < parsed_.size(); ++i) {
    if (i > 0 && i % kCheckpointEvery == 0)
      checkpoints_[i] = std::make_shared<const Checkpoint>(checkpoint());
    line(*parsed_[i], i);
  }
}

// Uses up `memory` by moving its parts out. `at` must be the index of one of its checkpoints, with
// at least that many results and outcomes stored, or the cuts at the end would add empty entries
// instead.
void SheetRun::resume(RunMemory& memory, std::size_t at) {
  // Checkpoints after the resume point describe lines that may have changed.
  memory.checkpoints.erase(memory.checkpoints.upper_bound(at), memory.checkpoints.end());
  checkpoints_ = std::move(memory.checkpoints);
  const Checkpoint& cp = *checkpoints_.at(at);
  RunHistory& h = memory.history;

  // The lists are the memory's own, cut back to their length at the checkpoint: the
  // earlier checkpoints only ever look at shorter prefixes of them.
  h.assignments.resize(cp.assignments);
  // Variables aren't stored in the checkpoint but replayed from the assignments: `x = 1` and then
  // `x = 2` leaves 2, and a name assigned only further down is gone.
  for (const auto& [name, value] : h.assignments) ctx_.vars.insert_or_assign(name, value);
  ctx_.prev = cp.prev;
  h.counted.resize(cp.counted);
  ctx_.block.assign(h.counted.begin() + static_cast<std::ptrdiff_t>(cp.blockStart), h.counted.end());
  blockStart_ = cp.blockStart;
  ctx_.blockSum = cp.blockSum;
  ctx_.allSum = cp.allSum;
  for (const Checkpoint::Tag& t : cp.tags) {
    std::vector<Value>& values = h.tagValues.at(t.tag);
    values.resize(t.values);
    ctx_.tagged[t.tag] = TaggedValues{t.sum, std::move(values)};
  }
  // What is left are lists already moved into `ctx_.tagged`, where `count` goes on appending, and
  // tags first counted after the checkpoint.
  h.tagValues.clear();
  h.people.resize(cp.people);
  h.settleLines.resize(cp.settleLines);
  settleCode_ = cp.settleCode;
  history_ = std::move(h);

  results_ = std::move(memory.results);
  results_.resize(at);
  done_ = std::move(memory.done);
  done_.resize(at);
}

// Lengths stand for the lists, which holds because a run only appends to them. The sums are
// copied, as a length alone would mean adding the values up again.
Checkpoint SheetRun::checkpoint() const {
  Checkpoint cp;
  cp.assignments = history_.assignments.size();
  cp.counted = history_.counted.size();
  cp.blockStart = blockStart_;
  cp.people = history_.people.size();
  cp.settleLines = history_.settleLines.size();
  cp.prev = ctx_.prev;
  cp.blockSum = ctx_.blockSum;
  cp.allSum = ctx_.allSum;
  cp.settleCode = settleCode_;
  cp.tags.reserve(ctx_.tagged.size());
  for (const auto& [tag, entry] : ctx_.tagged) cp.tags.push_back({tag, entry.values.size(), entry.sum});
  return cp;
}

// A full copy, unlike a checkpoint: it stays valid without the history and whatever lines run
// next.
RunState SheetRun::snapshot() const {
  RunState state;
  state.vars = ctx_.vars;
  state.prev = ctx_.prev;
  state.block = ctx_.block;
  state.blockSum = ctx_.blockSum;
  state.allSum = ctx_.allSum;
  state.tagged = ctx_.tagged;
  state.people = history_.people;
  state.settleCode = settleCode_;
  state.settleLines = history_.settleLines;
  return state;
}

// Used for people, payers and `forNames` alike, so "me" and the name given in the options end up
// as one person.
std::string SheetRun::who(const std::string& name) const {
  return lowerEquals(name, "me") ? me_ : name;
}

// Each line pushes exactly once, so a position in either list is the line's index. Resuming cuts
// both lists by that index.
void SheetRun::push(LineResultPtr result, LineOutcome outcome) {
  results_.push_back(std::move(result));
  done_.push_back(std::move(outcome));
}

void SheetRun::line(const ParsedLine& parsed, std::size_t index) {
  const ParsedLine* p = &parsed;
  LineMemo* memo = memos_.lines.empty() ? nullptr : memos_.lines[index];
  // Owns the second parse while `p` points into it, so it must outlive the switch below.
  ParsedLinePtr reparsed;
  if (p->kind == ParsedKind::Line && !spaced_.empty()) {
    std::vector<std::string> names = spaced_.namesIn(texts_[index]);
    if (!names.empty()) {
      reparsed = reparse_(texts_[index], names);
      p = reparsed.get();
      memo = nullptr;  // the memo belongs to the parse without the names
    }
  }
  // Units noted for the line before must not affect how this one is shown.
  ctx_.values.lineUnits.clear();
  ctx_.values.lineSys.clear();

  switch (p->kind) {
    case ParsedKind::Empty:
      // An empty line ends the block but not the sheet's total or the previous value. After 10,
      // 20, an empty line and 5, `blockStart_` is 2, the block holds 5 and `allSum` is 35.
      ctx_.block.clear();
      ctx_.blockSum.reset();
      blockStart_ = history_.counted.size();
      pushBlank(memo, LineKind::Empty, *p);
      return;
    case ParsedKind::Comment:
      pushBlank(memo, LineKind::Comment, *p);
      return;
    case ParsedKind::People:
      for (const std::string& person : p->persons) history_.people.push_back(who(person));
      pushBlank(memo, LineKind::People, *p);
      return;
    case ParsedKind::Settle:
      // The latest settle line decides the code, while every settle line is listed to get the
      // answer.
      settleCode_ = p->code;
      history_.settleLines.push_back(static_cast<std::int32_t>(index));
      pushBlank(memo, LineKind::Settle, *p);
      return;
    case ParsedKind::Line:
      evaluateLine(*p, memo);
      return;
  }
}

void SheetRun::pushBlank(LineMemo* memo, LineKind kind, const ParsedLine& p) {
  // No reading index is compared, since these lines choose none; the generation alone decides.
  if (memo && memo->generation == memos_.generation && memo->result) {
    push(memo->result, {});
    return;
  }
  LineResult r = blankLineResult(kind, shareSpans(p.spans));
  if (kind == LineKind::People || kind == LineKind::Settle) r.tags = p.tags;
  auto result = std::make_shared<const LineResult>(std::move(r));
  if (memo) *memo = LineMemo{memos_.generation, -1, result, {}, -1, false};
  push(std::move(result), {});
}

namespace {

// Whether evaluating the tree reads nothing of the run but its options: no variable (a
// counted word is tested against them), no keyword, aggregate, date or time, no time zone,
// and no function that makes a time.
bool readsOnlyOptions(const Node* node) {
  // A missing child reads nothing, which lets the default case follow all four links unchecked.
  if (!node) return true;
  switch (node->t) {
    case NodeKind::Name:
    case NodeKind::Count:
    case NodeKind::Kw:
    case NodeKind::Agg:
    case NodeKind::Date:
    case NodeKind::Tod:
    case NodeKind::Rel:
    case NodeKind::Ago:
      return false;
    case NodeKind::Call:
      if (node->f == "fromunix") return false;
      for (const NodePtr& arg : node->args)
        if (!readsOnlyOptions(arg.get())) return false;
      return true;
    case NodeKind::Conv:
      if (node->to && node->to->t == TargetKind::Zone) return false;
      return readsOnlyOptions(node->e.get());
    default:
      // Only these four links are followed. A node kind that reads the run, or keeps children
      // elsewhere, needs its own case, or a memo would bring back an outdated value.
      return readsOnlyOptions(node->e.get()) && readsOnlyOptions(node->a.get()) &&
             readsOnlyOptions(node->b.get()) && readsOnlyOptions(node->p.get());
  }
}

}  // namespace

// A memo's line again: its result as it was, and its value into the run state.
void SheetRun::takeOver(const ParsedLine& p, const Reading& reading, const LineMemo& memo) {
  // The steps must match what `evaluateLine` does after a successful evaluation, or lines below
  // would see another state depending on whether a memo was used.
  push(memo.result, memo.outcome);
  // A remembered error has no value and leaves variables, previous value and sums alone.
  if (!memo.outcome.value) return;
  const Value& value = *memo.outcome.value;
  if (p.assign) {
    ctx_.vars.insert_or_assign(*p.assign, value);
    history_.assignments.emplace_back(*p.assign, value);
    spaced_.add(*p.assign);
    if (*p.assign == "ppi" || *p.assign == "em") screenVars_ = true;
  }
  ctx_.prev = value;
  if (memo.outcome.counts) count(value, p.tags);
}

void SheetRun::evaluateLine(const ParsedLine& p, LineMemo* memo) {
  auto known = [&](const Reading& reading) {
    for (const std::string& name : reading.names)
      if (!isKnownName(name, ctx_)) return false;
    return true;
  };
  const Reading* chosen = nullptr;
  std::int32_t chosenIndex = -1;
  // The first reading whose names are all known at this point wins, so an assignment further down
  // has no say. A reading without names is accepted at once.
  for (const Reading& reading : p.readings) {
    ++chosenIndex;
    if (known(reading)) {
      chosen = &reading;
      break;
    }
  }
  // Only a reading that reads nothing but the options may be taken from the memo or kept.
  if (memo && chosen) {
    // The tree is walked once per chosen reading. The choice can change when variables above come
    // or go, so the answer is kept with the reading's index.
    if (memo->checked != chosenIndex) {
      memo->checked = chosenIndex;
      memo->pure = readsOnlyOptions(chosen->node.get());
    }
    // Clearing the pointer also stops the writes further down. Once `ppi` or `em` is a variable,
    // this holds even for trees that name neither.
    if (!memo->pure || screenVars_) {
      memo = nullptr;
    } else if (memo->generation == memos_.generation && memo->reading == chosenIndex &&
               memo->result) {
      takeOver(p, *chosen, *memo);
      return;
    }
  } else {
    // Without a known reading the outcome depends on which names exist above, so it isn't
    // remembered.
    memo = nullptr;
  }

  LineResult r;
  r.name = p.assign;
  r.tags = p.tags;
  if (!p.persons.empty()) r.paidBy = who(p.persons.front());
  if (p.forNames) {
    std::vector<std::string> names;
    names.reserve(p.forNames->size());
    for (const std::string& n : *p.forNames) names.push_back(who(n));
    r.forNames = std::move(names);
  }

  // Other lines are allowed to be plain text: they show no error when no reading fits.
  const bool wantsValue = p.maths || p.assign.has_value();
  if (!chosen) {
    const Reading* last = p.readings.empty() ? nullptr : &p.readings.back();
    const std::string* unknown = nullptr;
    if (last)
      for (const std::string& name : last->names)
        if (!isKnownName(name, ctx_)) {
          unknown = &name;
          break;
        }
    std::optional<LineError> error;
    // A parse error goes before an unknown word, and an assignment with no readings at all is
    // asked for its value.
    if (p.error && wantsValue)
      error = toLineError(*p.error);
    else if (unknown && wantsValue)
      error = toLineError(message(Msg::UnknownWord, {*unknown}));
    else if (p.assign && p.readings.empty())
      error = toLineError(message(Msg::SayWhatNameIs, {*p.assign}));
    r.kind = error ? LineKind::Error : LineKind::Text;
    r.error = std::move(error);
    r.spans = r.error && last ? mergedSpans(p, *last) : shareSpans(p.spans);
    push(std::make_shared<const LineResult>(std::move(r)), {});
    return;
  }

  r.spans = mergedSpans(p, *chosen);
  Expected<Value> evaluated = evaluateNode(*chosen->node, ctx_);
  // A failed line changes no state: a name it was to assign keeps its earlier value, and the next
  // line still sees the older previous value.
  if (!evaluated) {
    r.kind = LineKind::Error;
    r.error = toLineError(evaluated.error());
    auto result = std::make_shared<const LineResult>(std::move(r));
    if (memo) {
      memo->generation = memos_.generation;
      memo->reading = chosenIndex;
      memo->result = result;
      // Clears a value from an earlier generation, so that `takeOver` stops after pushing the
      // error.
      memo->outcome = {};
    }
    push(std::move(result), {});
    return;
  }
  ValueContext& vc = ctx_.valueContext();
  // This value, display unit included, is what variables, the previous value and the sums receive.
  Value value = withDisplayUnit(*evaluated, vc);
  r.answer = formatAnswer(value, vc, AnswerOptions{options_.numberFormat, ctx_.today});

  if (p.assign) {
    ctx_.vars.insert_or_assign(*p.assign, value);
    history_.assignments.emplace_back(*p.assign, value);
    spaced_.add(*p.assign);
    if (*p.assign == "ppi" || *p.assign == "em") screenVars_ = true;
  }
  ctx_.prev = value;
  const bool counted = counts(*chosen, value);
  // Counting comes after evaluation, so an aggregate sees only the lines above it.
  if (counted) count(value, p.tags);
  r.kind = p.assign ? LineKind::Assignment : LineKind::Value;
  auto result = std::make_shared<const LineResult>(std::move(r));
  // A date or a time is shown against today, which moves with `now`.
  if (memo && asQuantity(value)) {
    memo->generation = memos_.generation;
    memo->reading = chosenIndex;
    memo->result = result;
    memo->outcome = LineOutcome{value, counted};
  }
  push(std::move(result), LineOutcome{std::move(value), counted});
}

// The block and `history_.counted` must grow together, because a checkpoint finds the block again
// as the tail of the counted values.
void SheetRun::count(const Value& value, const std::vector<std::string>& tags) {
  ctx_.block.push_back(value);
  history_.counted.push_back(value);
  ctx_.blockSum = addToSum(ctx_.blockSum, value, ctx_);
  ctx_.allSum = addToSum(ctx_.allSum, value, ctx_);
  for (std::size_t t = 0; t < tags.size(); ++t) {
    const std::string& tag = tags[t];
    // Looks only at the tags before this one: in food, trip, food the third is found at 0 and
    // skipped.
    if (std::find(tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(t), tag) !=
        tags.begin() + static_cast<std::ptrdiff_t>(t))
      continue;  // a tag written twice counts the value once
    TaggedValues& entry = ctx_.tagged[tag];
    entry.values.push_back(value);
    entry.sum = addToSum(entry.sum, value, ctx_);
  }
}

}  // namespace vorlin
