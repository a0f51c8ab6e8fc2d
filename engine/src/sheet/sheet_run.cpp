#include "sheet/sheet_run.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "evaluation/messages.hpp"
#include "format/format.hpp"
#include "testing.hpp"
#include "text/text_index.hpp"
#include "time/datetime.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {

namespace {

// The options' `me` without white space at either end, or "me" when nothing is left.
std::string meName(const std::optional<std::string>& me) {
  if (!me) return "me";
  std::u16string u = utf8ToUtf16(*me);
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

SpanList shareSpans(std::vector<Span> spans) {
  return std::make_shared<const std::vector<Span>>(std::move(spans));
}

// The line's own spans (sorted) followed by the reading's, sorted by `from` (stable): the
// two lists merged, the line's first where spans start together.
std::vector<Span> mergeSpans(const std::vector<Span>& line, std::span<const Span> reading) {
  const auto earlier = [](const Span& a, const Span& b) { return a.from < b.from; };
  // A reading's spans mostly come in order already.
  std::vector<Span> sorted;
  if (!std::is_sorted(reading.begin(), reading.end(), earlier)) {
    sorted = sortSpans({reading.begin(), reading.end()});
    reading = sorted;
  }
  std::vector<Span> all(line.size() + reading.size());
  std::merge(line.begin(), line.end(), reading.begin(), reading.end(), all.begin(), earlier);
  return all;
}

// Kept with the reading, so every use of the same parse shares one list.
const SpanList& mergedSpans(const ParsedLine& parsed, const Reading& reading) {
  if (!reading.merged) reading.merged = shareSpans(mergeSpans(parsed.spans, reading.spans));
  return reading.merged;
}

constexpr std::size_t kAhead = 8;
// The new lines are parsed this many at a time, ahead of the walk: parsing and evaluating
// each run through a lot of code, and taking them in turns line by line had the processor
// fetch most of it again for every line. A stretch of parsed lines still fits its caches.
constexpr std::size_t kParseAhead = 256;
// The answers of value lines are written this many at a time, for the same reason.
constexpr std::size_t kAnswersAtOnce = 64;

}  // namespace

void prefetchObject(const void* at, std::size_t bytes) {
#if defined(__GNUC__) || defined(__clang__)
  if (!at) return;
  const char* from = static_cast<const char*>(at) - 16;
  for (std::size_t k = 0; k < bytes + 16; k += 64) __builtin_prefetch(from + k);
#else
  (void)at;
  (void)bytes;
#endif
}

bool sameValueOptions(const EngineOptions& a, const EngineOptions& b) {
  return a.currency == b.currency && sameUnits(a.units, b.units) && a.timeZone == b.timeZone &&
         a.rates == b.rates && a.me == b.me;
}

namespace {

// What the person totals and the settle-up read of a line: its payer, the people it
// declares, the currency it settles in.
bool feedsPayers(const ParsedLine& p) {
  return !p.persons.empty() || p.kind == ParsedKind::People || p.kind == ParsedKind::Settle;
}

// The tags the tag totals list a line under.
const std::vector<std::string>& listedTags(const ParsedLine& p) {
  static const std::vector<std::string> kNone;
  return p.kind == ParsedKind::Line || p.kind == ParsedKind::People || p.kind == ParsedKind::Settle
             ? p.tags
             : kNone;
}

bool counts(const Reading& reading, const Value& value) {
  const Quantity* q = asQuantity(value);
  return !reading.aggregate && q && !q->pct;
}

}  // namespace

void LineTable::reserve(std::size_t n) {
  effective.reserve(n);
  owned.reserve(n);
  chosen.reserve(n);
  reads.reserve(n);
  results.reserve(n);
  done.reserve(n);
}

void LineTable::splitAt(std::size_t at, LineTable& rest) {
  const auto split = [at](auto& from, auto& to) {
    to.assign(std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(at)),
              std::make_move_iterator(from.end()));
    from.resize(at);
  };
  split(effective, rest.effective);
  split(owned, rest.owned);
  split(chosen, rest.chosen);
  split(reads, rest.reads);
  split(results, rest.results);
  split(done, rest.done);
}

RunState copyRunState(const RunState& state) {
  // Every container is copied; the values in them are immutable and shared by value.
  RunState copy;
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

LineResult blankLineResult(LineKind kind, SpanList spans) {
  LineResult r;
  r.kind = kind;
  r.spans = spans ? std::move(spans) : shareSpans({});
  return r;
}

RunState stateAt(const Checkpoint& cp, const RunHistory& h) {
  RunState state;
  for (std::size_t k = 0; k < cp.assignments; ++k)
    state.vars.insert_or_assign(h.assignments[k].first, h.assignments[k].second);
  state.prev = cp.prev;
  for (std::size_t k = cp.blockStart; k < cp.counted; ++k)
    state.block.push_back(*h.counted[k]->value);
  state.blockSum = cp.blockSum;
  state.allSum = cp.allSum;
  cp.forEachTag([&](const Checkpoint::Tag& t) {
    TaggedValues& entry = state.tagged[t.tag];
    entry.sum = t.sum;
    const std::vector<Value>& values = h.tagged.values(t.tag)->values;
    entry.values.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(t.values));
  });
  state.people.assign(h.people.begin(), h.people.begin() + static_cast<std::ptrdiff_t>(cp.people));
  state.settleCode = cp.settleCode;
  state.settleLines.assign(h.settleLines.begin(),
                           h.settleLines.begin() + static_cast<std::ptrdiff_t>(cp.settleLines));
  return state;
}

SheetRun::SheetRun(std::vector<const ParsedLine*> parsed, std::vector<std::u16string_view> texts,
                   ReparseFn reparse, const EngineOptions& options, std::optional<RunMemory> memory,
                   LineMemos memos, std::function<const ParsedLine*(std::size_t)> parse,
                   std::optional<LineChange> change)
    : parsed_(std::move(parsed)),
      texts_(std::move(texts)),
      reparse_(std::move(reparse)),
      parse_(std::move(parse)),
      options_(options),
      ctx_(EvalContext::forOptions(options)),
      me_(meName(options.me)),
      memos_(std::move(memos)) {
  if (memos_.lines.size() != parsed_.size()) memos_.lines.clear();
  std::size_t s = 0;
  if (memory) {
    settleMemory_ = std::move(memory->settle);
    spaced_ = std::move(memory->spaced);
    spaced_.startAgain();
    // A tag taken over keeps the number of the stretch it was last counted into in, which
    // must be none of this run's.
    stretch_ = memory->stretch + 1;
  }
  if (memory) setUpReuse(*memory, change);
  if (memory && reuse_) {
    // Under the same options the run resumes at the last checkpoint above the first changed
    // line. When only `now` moved, the lines above the first one that reads it (or, on
    // another day, the day) give what they gave before, and so does the state they leave:
    // the run takes their results and the checkpoint over the same way, though by the rule
    // of resuming it starts from the top.
    const bool resumes = sameOptions(memory->options, options_);
    std::vector<Evaluated> clocks;
    const std::size_t limit = resumes ? prefix_ : clockLinesAbove(*memory, clocks);
    auto it = memory->checkpoints.upper_bound(limit);
    if (it != memory->checkpoints.begin()) s = std::prev(it)->first;
    if (s > 0 && oldCount_ >= s) {
      settleClockLines(*memory, s);
      resume(*memory, s);
      placeClockLines(clocks, s);
    } else {
      s = 0;
      clockAt_.clear();
    }
    resumedAt_ = resumes ? s : 0;
    // In another number format the lines above give the same values and leave the same
    // state; only their answers are written again.
    if (reformat_)
      for (std::size_t k = 0; k < s; ++k) {
        if (k + kAhead < s) prefetchObject(lines_.results[k + kAhead].get(), sizeof(LineResult));
        if (lines_.done[k]->value)
          lines_.results[k] = reanswered(lines_.results[k], *lines_.done[k]);
      }
  }
  startedAt_ = s;
  lines_.reserve(parsed_.size());
  // The state's variables were assigned above the resume point; lines below still find
  // their multi-word names.
  for (const auto& [name, value] : ctx_.vars) unregistered_.push_back(&name);
  screenVars_ = ctx_.vars.count("ppi") || ctx_.vars.count("em");

  for (std::size_t i = s; i < parsed_.size(); ++i) {
    // The checkpoint resumed at stays as it is: it lists the tags counted into since the
    // one below it, where one made again here would list none, and a later resume that
    // sets the tags back would miss those.
    if (i > s && (i % kCheckpointEvery == 0 || touchedTags_.size() >= kTagsPerCheckpoint)) {
      if (!sumsAsBefore(i)) addUp();
      checkpoints_[i] = std::make_shared<const Checkpoint>(checkpoint());
      touchedTags_.clear();
      ++stretch_;
    }
    // The parsed lines lie apart on the heap and most lines only read a few fields of
    // theirs: asking for the lines a little ahead keeps the walk from waiting on memory.
    if (i + kAhead < parsed_.size() && parsed_[i + kAhead]) prefetchObject(parsed_[i + kAhead], 64);
    if (reuse_ && i + kAhead < parsed_.size()) {
      // A line taken over reads its previous outcome; each answer written again, a copy of
      // its previous result.
      const std::ptrdiff_t ahead = previousIndex(i + kAhead);
      if (ahead >= 0) {
        const std::size_t at = static_cast<std::size_t>(ahead) - oldBase_;
        if (const void* outcome = old_.done[at].address())
          prefetchObject(outcome, sizeof(LineOutcome));
        if (reformat_) prefetchObject(old_.results[at].get(), sizeof(LineResult));
      }
    }
    if (!parsed_[i])
      for (std::size_t k = i; k < std::min(i + kParseAhead, parsed_.size()); ++k)
        if (!parsed_[k]) parsed_[k] = parse_(k);
    if (pendingAnswers_.size() >= kAnswersAtOnce) writeAnswers();
    line(i);
  }
  writeAnswers();
  addUp();
  oldCheckpoints_.clear();
}

void SheetRun::resume(RunMemory& memory, std::size_t at) {
  // Checkpoints after the resume point describe lines that may have changed; their sums
  // still serve where the lines below are the previous ones.
  oldCheckpoints_.insert(std::make_move_iterator(memory.checkpoints.upper_bound(at)),
                         std::make_move_iterator(memory.checkpoints.end()));
  memory.checkpoints.erase(memory.checkpoints.upper_bound(at), memory.checkpoints.end());
  checkpoints_ = std::move(memory.checkpoints);
  const Checkpoint& cp = *checkpoints_.at(at);
  RunHistory& h = memory.history;

  // The lists are the memory's own, cut back to their length at the checkpoint: the
  // earlier checkpoints only ever look at shorter prefixes of them.
  h.assignments.resize(cp.assignments);
  for (const auto& [name, value] : h.assignments) ctx_.vars.insert_or_assign(name, value);
  ctx_.prev = cp.prev;
  prevPending_ = false;
  h.counted.resize(cp.counted);
  ctx_.block.clear();
  for (std::size_t k = cp.blockStart; k < h.counted.size(); ++k)
    ctx_.block.push_back(*h.counted[k]->value);
  blockStart_ = cp.blockStart;
  ++ctx_.listsEpoch;
  ctx_.blockSum = cp.blockSum;
  ctx_.allSum = cp.allSum;
  ctx_.tagged = std::move(h.tagged);
  tagsBackTo(cp, oldCheckpoints_, memory.lastTags);
  h.people.resize(cp.people);
  h.settleLines.resize(cp.settleLines);
  settleCode_ = cp.settleCode;
  history_ = std::move(h);

  // The results above the resume point move over from the previous run's whole; the few
  // below it stay behind for the lines that may still take theirs over.
  lines_ = std::move(old_);
  lines_.splitAt(at, old_);
  oldBase_ = at;
  const auto below = [at](std::vector<std::int32_t>& lines) {
    lines.erase(std::lower_bound(lines.begin(), lines.end(), static_cast<std::int32_t>(at)),
                lines.end());
  };
  tagLines_ = std::move(memory.tagLines);
  below(tagLines_);
  paidLines_ = std::move(memory.paidLines);
  below(paidLines_);
}

Checkpoint SheetRun::checkpoint() const {
  Checkpoint cp;
  cp.assignments = history_.assignments.size();
  cp.counted = history_.counted.size();
  cp.blockStart = blockStart_;
  cp.people = history_.people.size();
  cp.settleLines = history_.settleLines.size();
  cp.prev = answerAbove();
  cp.blockSum = ctx_.blockSum;
  cp.allSum = ctx_.allSum;
  cp.settleCode = settleCode_;
  if (!checkpoints_.empty()) cp.below = checkpoints_.rbegin()->second;
  cp.tags.reserve(touchedTags_.size());
  for (const TagEntry* entry : touchedTags_)
    cp.tags.push_back({entry->first, entry->second.values.size(), entry->second.sum});
  return cp;
}

const Checkpoint::Tag* Checkpoint::find(std::string_view tag) const {
  constexpr std::size_t kShort = 16;
  if (tags.size() <= kShort) {
    for (const Tag& t : tags)
      if (t.tag == tag) return &t;
    return nullptr;
  }
  const std::hash<std::string_view> hash;
  if (!byHash_) {
    auto index = std::make_shared<std::unordered_multimap<std::size_t, std::size_t>>();
    index->reserve(tags.size());
    for (std::size_t k = 0; k < tags.size(); ++k) index->emplace(hash(tags[k].tag), k);
    byHash_ = std::move(index);
  }
  auto [from, to] = byHash_->equal_range(hash(tag));
  for (auto it = from; it != to; ++it)
    if (tags[it->second].tag == tag) return &tags[it->second];
  return nullptr;
}

void SheetRun::tagsBackTo(const Checkpoint& at,
                          const std::map<std::size_t, std::shared_ptr<const Checkpoint>>& later,
                          const std::vector<std::string>& lastTags) {
  // Every other tag stands at the end as it stood at the checkpoint. Each of these is found
  // where it stood last at or before the checkpoint, walking down from there: a list of a
  // checkpoint's shorter than the tags sought is read through, a longer one looked up.
  std::unordered_map<std::string_view, const Checkpoint::Tag*> back;
  for (const auto& [line, c] : later)
    for (const Checkpoint::Tag& t : c->tags) back.emplace(t.tag, nullptr);
  for (const std::string& tag : lastTags) back.emplace(tag, nullptr);
  std::size_t open = back.size();
  for (const Checkpoint* c = &at; c && open > 0; c = c->below.get()) {
    if (c->tags.size() <= back.size()) {
      for (const Checkpoint::Tag& t : c->tags) {
        auto it = back.find(t.tag);
        if (it != back.end() && !it->second) {
          it->second = &t;
          --open;
        }
      }
      continue;
    }
    for (auto& [tag, found] : back) {
      if (found) continue;
      found = c->find(tag);
      if (found) --open;
    }
  }
  // The tags first counted into below the checkpoint go; they are the table's last ones.
  std::vector<std::size_t> gone;
  for (const auto& [tag, found] : back) {
    const std::size_t place = ctx_.tagged.find(tag);
    if (place == TagTable::npos) continue;
    if (!found) {
      gone.push_back(place);
      continue;
    }
    TaggedValues& entry = ctx_.tagged.at(place).second;
    entry.values.resize(found->values);
    entry.sum = found->sum;
  }
  std::sort(gone.begin(), gone.end());
  ctx_.tagged.erase(gone);
}

RunState SheetRun::snapshot() const {
  RunState state;
  state.vars = ctx_.vars;
  state.prev = answerAbove();
  state.block = ctx_.block;
  state.blockSum = ctx_.blockSum;
  state.allSum = ctx_.allSum;
  ctx_.tagged.forEach([&state](const TagEntry& entry) { state.tagged.insert(entry); });
  state.people = history_.people;
  state.settleCode = settleCode_;
  state.settleLines = history_.settleLines;
  return state;
}

const SpacedNames& SheetRun::spacedNames() {
  for (const std::string* name : unregistered_) spaced_.add(*name);
  unregistered_.clear();
  return spaced_;
}

std::string SheetRun::who(const std::string& name) const {
  return lowerEquals(name, "me") ? me_ : name;
}

void SheetRun::push(LineResultPtr result, SharedOutcome outcome) {
  lines_.results.push_back(std::move(result));
  lines_.done.push_back(std::move(outcome));
}

void SheetRun::line(std::size_t index) {
  const ParsedLine* given = parsed_[index];
  const std::ptrdiff_t j = previousIndex(index);
  const std::size_t at = static_cast<std::size_t>(j) - oldBase_;  // meaningful when j ≥ 0
  if (reuse_ && index == prefix_) {
    // The previous run's lines that are gone put things into the state this run lacks.
    const std::size_t end = oldCount_ - suffix_;
    for (std::size_t k = prefix_; k < end; ++k) {
      markWrites(*old_.effective[k - oldBase_], *old_.done[k - oldBase_]);
      if (feedsPayers(*old_.effective[k - oldBase_])) payersTouched_ = true;
    }
  }
  // A line of the shared start or end is the previous run's line.
  const bool same = j >= 0;

  const ParsedLine* effective = given;
  ParsedLinePtr owner;
  LineMemo* memo = memos_.lines.empty() ? nullptr : memos_.lines[index];
  if (given->kind == ParsedKind::Line) {
    if (same && !dirtySpaced_) {
      // The same multi-word names are known here as in the previous run: the line reads as
      // it read then.
      if (old_.effective[at] != given) {
        effective = old_.effective[at];
        owner = std::move(old_.owned[at]);
      }
    } else if (const SpacedNames& spaced = spacedNames(); !spaced.empty()) {
      // The lines of one text share a memo: the names are looked for once while the names
      // known stay the same.
      if (memo && memo->namesGeneration == spaced.generation()) {
        owner = memo->named;
      } else {
        std::vector<std::string> names = spaced.namesIn(texts_[index]);
        if (!names.empty()) owner = reparse_(texts_[index], names);
        if (memo) {
          memo->namesGeneration = spaced.generation();
          memo->named = owner;
        }
      }
      if (owner) effective = owner.get();
    }
    if (effective != given) memo = nullptr;  // the memo belongs to the parse without the names
  }
  const ParsedLine& p = *effective;
  if (!p.tags.empty() &&
      (p.kind == ParsedKind::Line || p.kind == ParsedKind::People || p.kind == ParsedKind::Settle))
    tagLines_.push_back(static_cast<std::int32_t>(index));
  if (p.kind == ParsedKind::Line && !p.persons.empty())
    paidLines_.push_back(static_cast<std::int32_t>(index));
  const bool sameParse = same && effective == old_.effective[at];
  lines_.effective.push_back(effective);
  lines_.owned.push_back(std::move(owner));
  ctx_.values.lineUnits.clear();
  ctx_.values.lineSys.clear();

  if (p.kind == ParsedKind::Line) {
    if (sameParse && canReuse(p, static_cast<std::size_t>(j))) {
      reuse(p, static_cast<std::size_t>(j));
      return;
    }
    touchTotals(p, index);
    const std::int32_t c = evaluateLine(p, memo);
    lines_.chosen.push_back(c);
    lines_.reads.push_back(readBits(p, c, *lines_.done.back(), readNow_));
    compareWrites(p, j);
    return;
  }

  lines_.chosen.push_back(-1);
  lines_.reads.push_back(0);
  switch (p.kind) {
    case ParsedKind::Empty:
      ctx_.block.clear();
      ++ctx_.listsEpoch;
      ctx_.blockSum.reset();
      blockStart_ = history_.counted.size();
      // Empty in both runs: the block starts afresh in both.
      if (reuse_) dirtyBlock_ = !sameParse;
      break;
    case ParsedKind::People:
      for (const std::string& person : p.persons) history_.people.push_back(who(person));
      break;
    case ParsedKind::Settle:
      settleCode_ = p.code;
      history_.settleLines.push_back(static_cast<std::int32_t>(index));
      break;
    default: break;
  }
  if (sameParse) {
    ++reused_;
    push(std::move(old_.results[at]), {});
    return;
  }
  // (A line of any other kind that stood in the previous run is the same parse: it was
  // taken over above.)
  const LineKind kind = p.kind == ParsedKind::Empty     ? LineKind::Empty
                        : p.kind == ParsedKind::Comment ? LineKind::Comment
                        : p.kind == ParsedKind::People  ? LineKind::People
                                                        : LineKind::Settle;
  touchTotals(p, index);
  pushBlank(memo, kind, p);
}

void SheetRun::touchTotals(const ParsedLine& p, std::size_t index) {
  if (feedsPayers(p)) payersTouched_ = true;
  if (tagListsTouched_) return;
  // The same number of lines: the previous line at the same place is the one it replaces.
  const ParsedLine* was = index >= oldBase_ && index < oldCount_ && index - oldBase_ < old_.size()
                              ? old_.effective[index - oldBase_]
                              : nullptr;
  if (!was || listedTags(*was) != listedTags(p)) tagListsTouched_ = true;
}

void SheetRun::pushBlank(LineMemo* memo, LineKind kind, const ParsedLine& p) {
  if (memo && memo->generation == memos_.generation && memo->result) {
    push(memo->result, {});
    return;
  }
  LineResult r = blankLineResult(kind, shareSpans(p.spans));
  if (kind == LineKind::People || kind == LineKind::Settle) r.tags = p.tags;
  auto result = std::make_shared<const LineResult>(std::move(r));
  if (memo) {
    memo->generation = memos_.generation;
    memo->reading = -1;
    memo->result = result;
    memo->outcome = {};
  }
  push(std::move(result), {});
}

namespace {

void gatherFacts(const Node& node, ReadingFacts& f) {
  switch (node.t) {
    case NodeKind::Name: f.vars.push_back(node.as<NameNode>().name); return;
    case NodeKind::Count: f.vars.push_back(node.as<CountNode>().word); break;
    case NodeKind::Kw:
      switch (node.as<KwNode>().k) {
        case Keyword::Prev: f.prev = true; break;
        case Keyword::Now: f.now = f.day = true; break;
        default: f.day = true; break;
      }
      return;
    case NodeKind::Agg: {
      const AggNode& agg = node.as<AggNode>();
      if (agg.tag)
        f.tags.push_back(*agg.tag);
      else if (agg.f == Aggregate::Total)
        f.all = true;
      else
        f.block = true;
      return;
    }
    case NodeKind::Date:
    case NodeKind::Clock: f.day = true; return;
    case NodeKind::Unit:
      // A clock under a unit is a length of time (1:30 h), not a time of day.
      if (Node::of<ClockNode>(node.as<UnitNode>().e)) return;
      break;
    case NodeKind::Tod:
      f.day = true;
      if (const Zone* zone = node.as<TodNode>().zone) f.zones.push_back(zone);
      return;
    case NodeKind::Ago: f.now = f.day = true; break;
    case NodeKind::Call:
      if (node.as<CallNode>().f == "fromunix") f.day = true;
      break;
    case NodeKind::Conv:
      if (node.as<ConvNode>().to.t == TargetKind::Zone) f.day = true;
      break;
    default: break;
  }
  forEachChild(node, [&f](const Node& child) { gatherFacts(child, f); });
}

}  // namespace

const ReadingFacts& readingFacts(const Reading& reading) {
  if (!reading.facts) {
    ReadingFacts f;
    if (reading.node) gatherFacts(*reading.node, f);
    if (f.readsOnlyOptions()) {
      // Most readings read nothing of the run: they share one record, which nothing owns.
      static const ReadingFacts kNothing;
      reading.facts = std::shared_ptr<const ReadingFacts>(std::shared_ptr<void>(), &kNothing);
    } else {
      reading.facts = std::make_shared<const ReadingFacts>(std::move(f));
    }
  }
  return *reading.facts;
}

void SheetRun::store(const ParsedLine& p, const SharedOutcome& outcome, bool later) {
  const Value& value = *outcome->value;
  if (p.assign) {
    const auto at = ctx_.vars.insert_or_assign(*p.assign, value).first;
    history_.assignments.emplace_back(*p.assign, value);
    unregistered_.push_back(&at->first);
    if (*p.assign == "ppi" || *p.assign == "em") screenVars_ = true;
  }
  // Into the context only when a line reads it: most lines don't.
  prevOutcome_ = outcome;
  prevPending_ = true;
  if (outcome->counts) count(outcome, p, later);
}

std::uint16_t SheetRun::readBits(const ParsedLine& p, std::int32_t chosen,
                                 const LineOutcome& outcome, bool readNow) {
  std::uint16_t bits = 0;
  const std::size_t upto = chosen < 0 ? p.readings.size() : static_cast<std::size_t>(chosen) + 1;
  for (std::size_t k = 0; k < upto && k < p.readings.size(); ++k)
    if (!p.readings[k].names.empty()) bits |= kReadsNames;
  if (outcome.value && isDateOrTime(*outcome.value)) bits |= kReadsDay;
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= p.readings.size()) return bits;
  const ReadingFacts& f = readingFacts(p.readings[static_cast<std::size_t>(chosen)]);
  if (!f.vars.empty()) bits |= kReadsNames;
  if (f.prev) bits |= kReadsPrev;
  if (f.block) bits |= kReadsBlock;
  if (f.all) bits |= kReadsAll;
  if (!f.tags.empty()) bits |= kReadsTags;
  // "3 weeks ago" reads the day, "3 hours ago" the instant: the evaluation tells.
  if (f.now && readNow) bits |= kReadsNow;
  if (f.day) bits |= kReadsDay;
  if (!f.zones.empty()) bits |= kReadsZones;
  return bits;
}

std::int32_t SheetRun::evaluateLine(const ParsedLine& p, LineMemo* memo) {
  Evaluated e = evaluated(p, memo);
  if (e.outcome->value) store(p, e.outcome);
  push(std::move(e.result), std::move(e.outcome));
  return e.chosen;
}

SheetRun::Evaluated SheetRun::evaluated(const ParsedLine& p, LineMemo* memo) {
  addUp();  // the line may read the sums
  readNow_ = false;
  auto known = [&](const Reading& reading) {
    for (std::string_view name : reading.names)
      if (!isKnownName(name, ctx_)) return false;
    return true;
  };
  const Reading* chosen = nullptr;
  std::int32_t chosenIndex = -1;
  for (const Reading& reading : p.readings) {
    ++chosenIndex;
    if (known(reading)) {
      chosen = &reading;
      break;
    }
  }
  // Only a reading that reads nothing but the options may be taken from the memo or kept.
  if (memo && chosen) {
    if (!readingFacts(*chosen).readsOnlyOptions() || screenVars_) {
      memo = nullptr;
    } else if (memo->generation == memos_.generation && memo->reading == chosenIndex &&
               memo->result) {
      return Evaluated{memo->result, memo->outcome, chosenIndex};
    }
  } else {
    memo = nullptr;
  }

  // What the line says of itself, whatever it gives.
  const auto describe = [&](LineResult& r) {
    r.name = p.assign;
    r.tags = p.tags;
    if (!p.persons.empty()) r.paidBy = who(p.persons.front());
    if (p.forNames) {
      std::vector<std::string> names;
      names.reserve(p.forNames->size());
      for (const std::string& n : *p.forNames) names.push_back(who(n));
      r.forNames = std::move(names);
    }
  };

  const bool wantsValue = p.maths || p.assign.has_value();
  if (!chosen) {
    const Reading* last = p.readings.empty() ? nullptr : &p.readings.back();
    const std::string_view* unknown = nullptr;
    if (last)
      for (const std::string_view& name : last->names)
        if (!isKnownName(name, ctx_)) {
          unknown = &name;
          break;
        }
    std::optional<LineError> error;
    if (p.error && wantsValue)
      error = toLineError(*p.error);
    else if (unknown && wantsValue)
      error = toLineError(message(Msg::UnknownWord, {*unknown}));
    else if (p.assign && p.readings.empty())
      error = toLineError(message(Msg::SayWhatNameIs, {*p.assign}));
    auto result = std::make_shared<LineResult>();
    LineResult& r = *result;
    describe(r);
    r.kind = error ? LineKind::Error : LineKind::Text;
    r.error = std::move(error);
    r.spans = r.error && last ? mergedSpans(p, *last) : shareSpans(p.spans);
    return Evaluated{std::move(result), {}, -1};
  }

  if (prevPending_ && readingFacts(*chosen).prev) {
    ctx_.prev = prevOutcome_->value;
    prevPending_ = false;
  }
  ctx_.readNow = false;
  Expected<Value> evaluated = evaluateNode(*chosen->node, ctx_);
  readNow_ = ctx_.readNow;
  if (!evaluated) {
    auto result = std::make_shared<LineResult>();
    LineResult& r = *result;
    describe(r);
    r.spans = mergedSpans(p, *chosen);
    r.kind = LineKind::Error;
    r.error = toLineError(evaluated.error());
    if (memo) {
      memo->generation = memos_.generation;
      memo->reading = chosenIndex;
      memo->result = result;
      memo->outcome = {};
    }
    return Evaluated{std::move(result), {}, chosenIndex};
  }
  // The result and the outcome of a line with a value are made, kept and let go of
  // together: one block holds both, filled where it lies.
  struct ResultAndOutcome {
    LineResult result;
    LineOutcome outcome;
  };
  auto both = std::make_shared<ResultAndOutcome>();
  LineResult& r = both->result;
  LineOutcome& outcome = both->outcome;
  describe(r);
  r.spans = mergedSpans(p, *chosen);
  // The evaluation set the value context up for this run, and left it so.
  ValueContext& vc = ctx_.values;
  const Value& value = outcome.value.emplace(withDisplayUnit(*evaluated, vc));
  outcome.counts = counts(*chosen, value);
  pendingAnswers_.push_back(PendingAnswer{&r, &outcome});
  // Only a temperature's or a dimension's answer reads the line's units.
  if (const Quantity* q = asQuantity(value); q && (q->temp || !isDimensionless(q->dim)))
    outcome.units = vc.lineUnits;
  r.kind = p.assign ? LineKind::Assignment : LineKind::Value;
  LineResultPtr result(both, &both->result);
  SharedOutcome shared(std::shared_ptr<const LineOutcome>(both, &both->outcome));
  // A date or a time is shown against today, which moves with `now`.
  if (memo && asQuantity(*shared->value)) {
    memo->generation = memos_.generation;
    memo->reading = chosenIndex;
    memo->result = result;
    memo->outcome = shared;
  }
  return Evaluated{std::move(result), std::move(shared), chosenIndex};
}

void SheetRun::writeAnswers() {
  if (pendingAnswers_.empty()) return;
  ValueContext& vc = ctx_.values;
  // Each answer is written with its own line's units in the context, the current line's
  // put back after.
  std::vector<UnitRef> units = std::move(vc.lineUnits);
  std::vector<UnitSystem> systems = std::move(vc.lineSys);
  const AnswerOptions options{options_.numberFormat, ctx_.today};
  for (PendingAnswer& a : pendingAnswers_) {
    vc.lineUnits.swap(a.outcome->units);
    vc.systemsFromUnits();
    a.result->answer = formatAnswer(*a.outcome->value, vc, options);
    vc.lineUnits.swap(a.outcome->units);
  }
  vc.lineUnits = std::move(units);
  vc.lineSys = std::move(systems);
  pendingAnswers_.clear();
}

namespace {

// Calls `f` for each tag of the line once: a tag written twice counts a value once. Only
// the lines the parser found a repeat in need telling them apart.
template <class F>
void forEachTagOnce(const ParsedLine& p, const TagTable& table, F f) {
  // Each tag is asked for in the tables a few tags ahead.
  const std::vector<std::string>& tags = p.tags;
  if (!p.tagsRepeat) {
    forEachLookingAhead(
        tags.size(), [&](std::size_t k) { table.prefetch(tags[k]); },
        [&](std::size_t k) { f(tags[k]); });
    return;
  }
  TextIndex seen(tags.size());
  const auto tagAt = [&tags](std::size_t at) -> std::string_view { return tags[at]; };
  forEachLookingAhead(
      tags.size(),
      [&](std::size_t k) {
        seen.prefetch(tags[k]);
        table.prefetch(tags[k]);
      },
      [&](std::size_t k) {
        if (seen.insert(tags[k], k, tagAt).second) f(tags[k]);
      });
}

}  // namespace

void SheetRun::count(const SharedOutcome& outcome, const ParsedLine& p, bool later) {
  const Value& value = *outcome->value;
  // A line of many tags makes room for them at once.
  constexpr std::size_t kManyTags = 64;
  if (p.tags.size() > kManyTags) ctx_.tagged.reserve(ctx_.tagged.size() + p.tags.size());
  ctx_.block.push_back(value);
  history_.counted.push_back(outcome);
  if (later) {
    // A value taken over from the previous run: into the lists now, into the sums when
    // something reads them.
    if (!pending_) {
      pending_ = true;
      pendingFrom_ = history_.counted.size() - 1;
    }
    const std::size_t at = history_.counted.size() - 1;
    forEachTagOnce(p, ctx_.tagged, [&](const std::string& tag) {
      TagEntry& entry = *ctx_.tagged.tryEmplace(tag).first;
      entry.second.values.push_back(value);
      touch(entry);
      pendingTags_.emplace_back(at, &entry);
    });
    return;
  }
  addUp();
  addIntoSum(ctx_.blockSum, value, ctx_);
  addIntoSum(ctx_.allSum, value, ctx_);
  forEachTagOnce(p, ctx_.tagged, [&](const std::string& tag) {
    TagEntry& entry = *ctx_.tagged.tryEmplace(tag).first;
    entry.second.values.push_back(value);
    addIntoSum(entry.second.sum, value, ctx_);
    touch(entry);
  });
}

void SheetRun::touch(TagEntry& entry) {
  if (entry.second.stretch == stretch_) return;
  entry.second.stretch = stretch_;
  touchedTags_.push_back(&entry);
}

void SheetRun::addUp() {
  if (!pending_) return;
  const std::vector<SharedOutcome>& counted = history_.counted;
  for (std::size_t k = std::max(pendingFrom_, blockStart_); k < counted.size(); ++k)
    addIntoSum(ctx_.blockSum, *counted[k]->value, ctx_);
  for (std::size_t k = pendingFrom_; k < counted.size(); ++k)
    addIntoSum(ctx_.allSum, *counted[k]->value, ctx_);
  for (const auto& [k, entry] : pendingTags_)
    addIntoSum(entry->second.sum, *counted[k]->value, ctx_);
  pending_ = false;
  pendingTags_.clear();
}

bool SheetRun::sumsAsBefore(std::size_t index) {
  // Nothing that feeds the sums differs from the previous run here, so they are the
  // previous run's at the same line, which its checkpoint there holds.
  if (!pending_ || dirtyBlock_ || dirtyAll_ || !dirtyTags_.empty()) return false;
  const std::ptrdiff_t j = previousIndex(index);
  if (j < 0) return false;
  auto it = oldCheckpoints_.find(static_cast<std::size_t>(j));
  if (it == oldCheckpoints_.end()) return false;
  const Checkpoint& was = *it->second;
  // The tags counted into since the last checkpoint are those the previous run counted
  // into on the same lines, which its checkpoint here lists.
  std::vector<std::pair<TaggedValues*, const Checkpoint::Tag*>> sums;
  if (!pendingTags_.empty()) {
    std::unordered_map<std::string_view, const Checkpoint::Tag*> listed;
    for (const Checkpoint::Tag& t : was.tags) listed.emplace(t.tag, &t);
    for (TagEntry* entry : touchedTags_) {
      auto at = listed.find(entry->first);
      if (at == listed.end()) return false;
      sums.emplace_back(&entry->second, at->second);
    }
  }
  for (const auto& [entry, t] : sums) entry->sum = t->sum;
  ctx_.blockSum = was.blockSum;
  ctx_.allSum = was.allSum;
  pending_ = false;
  pendingTags_.clear();
  return true;
}

}  // namespace vorlin
