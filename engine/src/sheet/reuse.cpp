// Taking a line's previous result over instead of evaluating it again: how the previous
// run's lines line up with this run's, which parts of the run state may differ from the
// previous run's at the same line ("dirty"), what a line read, and the lines above the
// walk that read the clock, evaluated again where they stand.
#include <algorithm>
#include <cstring>
#include <utility>

#include "format/format.hpp"
#include "sheet/sheet_run.hpp"
#include "time/datetime.hpp"

namespace vorlin {

namespace {

// The same value, bit for bit where it is a number (so 0 and −0 differ and NaN is NaN).
bool sameNumber(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameValue(const Value& x, const Value& y) {
  if (x.index() != y.index()) return false;
  if (const Quantity* a = asQuantity(x)) {
    const Quantity& b = std::get<Quantity>(y);
    if (!sameNumber(a->v, b.v) || a->cur != b.cur || a->pct != b.pct || a->forced != b.forced ||
        a->clock != b.clock || a->temp != b.temp || a->fmt != b.fmt ||
        a->months.has_value() != b.months.has_value() ||
        (a->months && !sameNumber(*a->months, *b.months)) ||
        a->hint.has_value() != b.hint.has_value())
      return false;
    for (std::size_t k = 0; k < a->dim.e.size(); ++k)
      if (!sameNumber(a->dim.e[k], b.dim.e[k])) return false;
    return !a->hint || (a->hint->word == b.hint->word &&
                        (a->hint->def == b.hint->def || *a->hint->def == *b.hint->def));
  }
  if (const auto* a = std::get_if<DateValue>(&x)) return a->day == std::get<DateValue>(y).day;
  const TimeValue& a = std::get<TimeValue>(x);
  const TimeValue& b = std::get<TimeValue>(y);
  return sameNumber(a.ms, b.ms) && a.zone == b.zone && a.ref == b.ref;
}

bool hasSpace(const std::string& name) { return name.find(' ') != std::string::npos; }

}  // namespace

void SheetRun::setUpReuse(RunMemory& memory, const std::optional<LineChange>& change) {
  // The previous run's results are taken over only under the same options, `now` and the
  // number format apart: every other option changes values everywhere.
  const EngineOptions& was = memory.options;
  const EngineOptions& is = options_;
  if (!sameValueOptions(was, is)) return;
  if (!memory.lines.whole() || memory.lines.size() != memory.parsed.size()) return;
  reuse_ = true;
  // Another number format changes how every answer is written, not what any line gives.
  reformat_ = was.numberFormat != is.numberFormat;
  const std::vector<const ParsedLine*> oldParsed = std::move(memory.parsed);
  oldCount_ = oldParsed.size();
  old_ = std::move(memory.lines);
  if (!reformat_) oldTotals_ = std::move(memory.totals);
  // Lines that stay at their places keep the totals' line lists.
  tagListsTouched_ = payersTouched_ = parsed_.size() != oldCount_;
  oldNow_ = was.now;
  nowMoved_ = !(was.now == is.now);
  sameToday_ = memory.today == ctx_.today;
  // The lines the change keeps are the very same parses; past them, a line may still be
  // the same parse as before (a text typed again as it was).
  const std::size_t n = parsed_.size(), m = oldCount_;
  const std::size_t limit = std::min(n, m);
  if (change && change->before() == m && change->after() == n) {
    prefix_ = change->head;
    suffix_ = change->tail;
  }
  while (prefix_ < limit && parsed_[prefix_] == oldParsed[prefix_]) ++prefix_;
  suffix_ = std::min(suffix_, limit - prefix_);
  while (suffix_ < limit - prefix_ && parsed_[n - 1 - suffix_] == oldParsed[m - 1 - suffix_])
    ++suffix_;
}

std::size_t SheetRun::clockLinesAbove(const RunMemory& memory, std::vector<Evaluated>& clocks) {
  // The lines of the unchanged start that read what moved are evaluated again where they
  // stand, and so is every line that reads the answer above while that answer differs
  // from the previous run's. That holds while such a line reads nothing else of the run
  // state and, when its value changed, puts it nowhere but into the answer above (it
  // assigns nothing and counts in no sum). The first line for which it does not hold is
  // where the walk must start.
  const std::uint16_t moving = kReadsNow | kReadsZones | (sameToday_ ? 0 : kReadsDay);
  constexpr std::uint16_t kReadsOtherState = kReadsNames | kReadsBlock | kReadsAll | kReadsTags;
  // Units read "ppi" and "em" wherever they stand; such sheets take the walk.
  bool screen = false;
  for (const auto& [name, value] : memory.history.assignments)
    if (name == "ppi" || name == "em") screen = true;
  clocks.clear();
  clockPrev_.clear();
  // The lines evaluated here are handed their answers above; the walk, wherever it starts,
  // must not find the last of them in the context (at the top no line has one yet).
  struct ForgetPrev {
    std::optional<Value>& prev;
    ~ForgetPrev() { prev.reset(); }
  } forgetPrev{ctx_.prev};
  // The previous run's answer above line k is the value of the last line above k that had
  // one. It is looked for only at the lines evaluated again, back from k to where the last
  // look ended, so that the walk past the other lines reads their read bits alone and not
  // their outcomes, which lie one pointer away each.
  const std::optional<Value>* oldPrev = nullptr;  // the last one found
  std::size_t prevFrom = 0;                       // lines above this one have been looked at
  const auto answerAbove = [&](std::size_t k) {
    for (std::size_t j = k; j > prevFrom;) {
      --j;
      if (old_.done[j]->value) {
        oldPrev = &old_.done[j]->value;
        break;
      }
    }
    prevFrom = k;
    return oldPrev;
  };
  std::optional<Value> newPrev;  // this run's answer above, while `changed`
  bool changed = false;
  const std::uint16_t* const reads = old_.reads.data();
  for (std::size_t k = 0; k < prefix_; ++k) {
    if (!changed) {
      // Most lines read nothing that moved: past them on their read bits alone.
      while (k < prefix_ && !(reads[k] & moving)) ++k;
      if (k == prefix_) break;
    } else {
      if (k > 0 && memory.checkpoints.count(k)) clockPrev_.emplace_back(k, newPrev);
      if (!(reads[k] & (moving | kReadsPrev))) {
        // A line with a value ends the stretch where the answer above differs.
        if (old_.done[k]->value) changed = false;
        continue;
      }
    }
    const std::uint16_t bits = reads[k];
    const LineOutcome& was = *old_.done[k];
    const ParsedLine& p = *old_.effective[k];
    if (screen || (bits & kReadsOtherState) || p.kind != ParsedKind::Line || old_.chosen[k] < 0)
      return k;
    if (changed) {
      ctx_.prev = newPrev;
    } else {
      const std::optional<Value>* above = answerAbove(k);
      ctx_.prev = above ? *above : std::nullopt;
    }
    prevPending_ = false;
    ctx_.values.lineUnits.clear();
    ctx_.values.lineSys.clear();
    Evaluated e = evaluated(p, nullptr);
    writeAnswers();  // the result may be dropped below
    if (e.chosen != old_.chosen[k] || e.outcome->counts != was.counts ||
        e.outcome->value.has_value() != was.value.has_value())
      return k;
    if (e.outcome->value) {
      const bool moved = !sameValue(*e.outcome->value, *was.value);
      if (moved && (p.assign || was.counts)) return k;
      newPrev = e.outcome->value;
      changed = moved;
    }
    e.reads = readBits(p, e.chosen, *e.outcome, readNow_);
    clocks.push_back(std::move(e));
    clockAt_.push_back(k);
  }
  if (changed && memory.checkpoints.count(prefix_)) clockPrev_.emplace_back(prefix_, newPrev);
  return prefix_;
}

void SheetRun::settleClockLines(RunMemory& memory, std::size_t at) {
  // The checkpoints up to `at` where the answer above moved hold the new one; below `at`
  // the walk knows that it moved.
  for (const auto& [line, prev] : clockPrev_) {
    if (line > at) break;
    auto it = memory.checkpoints.find(line);
    if (it == memory.checkpoints.end()) continue;
    auto copy = std::make_shared<Checkpoint>(*it->second);
    copy->prev = prev;
    it->second = std::move(copy);
    if (line == at) dirtyPrev_ = true;
  }
  clockPrev_.clear();
}

void SheetRun::placeClockLines(std::vector<Evaluated>& clocks, std::size_t at) {
  for (std::size_t c = 0; c < clocks.size() && clockAt_[c] < at; ++c) {
    const std::size_t k = clockAt_[c];
    lines_.results[k] = std::move(clocks[c].result);
    lines_.done[k] = std::move(clocks[c].outcome);
    lines_.reads[k] = clocks[c].reads;
    ++inPlace_;
  }
  clockAt_.clear();
}

std::ptrdiff_t SheetRun::previousIndex(std::size_t index) const {
  if (!reuse_) return -1;
  if (index < prefix_) return static_cast<std::ptrdiff_t>(index);
  const std::size_t n = parsed_.size(), m = oldCount_;
  if (index >= n - suffix_) return static_cast<std::ptrdiff_t>(index - (n - m));
  return -1;
}

bool SheetRun::sameDayIn(const Zone& zone) {
  for (const auto& [id, same] : zoneDays_)
    if (id == zone.id) return same;
  ZoneClock& clock = ctx_.values.zoneClock();
  auto was = todayIn(clock, zone, oldNow_);
  auto is = todayIn(clock, zone, options_.now);
  const bool same = static_cast<bool>(was) == static_cast<bool>(is) && (!was || *was == *is);
  zoneDays_.emplace_back(zone.id, same);
  return same;
}

bool SheetRun::canReuse(const ParsedLine& p, std::size_t j) {
  const std::uint16_t bits = old_.reads[j - oldBase_];
  if (dirtyScreen_ && old_.chosen[j - oldBase_] >= 0) return false;
  if (nowMoved_ && (bits & (kReadsNow | kReadsDay | kReadsZones))) {
    if ((bits & kReadsNow) || !sameToday_) return false;
  }
  if (!(bits & (kReadsNames | kReadsPrev | kReadsBlock | kReadsAll | kReadsTags | kReadsZones)))
    return true;
  if (((bits & kReadsPrev) && dirtyPrev_) || ((bits & kReadsBlock) && dirtyBlock_) ||
      ((bits & kReadsAll) && dirtyAll_))
    return false;
  const bool names = (bits & kReadsNames) && !dirtyVars_.empty();
  const bool tags = (bits & kReadsTags) && !dirtyTags_.empty();
  const bool zones = (bits & kReadsZones) && nowMoved_;
  if (!names && !tags && !zones) return true;

  const std::int32_t c = old_.chosen[j - oldBase_];
  const auto dirtyVar = [this](std::string_view name) { return dirtyVars_.count(name) > 0; };
  if (names) {
    // The reading a line takes depends on which of the names in its readings are known.
    const std::size_t upto = c < 0 ? p.readings.size() : static_cast<std::size_t>(c) + 1;
    for (std::size_t k = 0; k < upto && k < p.readings.size(); ++k)
      for (std::string_view name : p.readings[k].names)
        if (dirtyVar(name)) return false;
  }
  if (c < 0 || static_cast<std::size_t>(c) >= p.readings.size()) return true;
  const ReadingFacts& f = readingFacts(p.readings[static_cast<std::size_t>(c)]);
  if (names)
    for (std::string_view name : f.vars)
      if (dirtyVar(name)) return false;
  if (tags)
    for (std::string_view tag : f.tags)
      if (dirtyTags_.contains(tag)) return false;
  if (zones)
    for (const Zone* zone : f.zones)
      if (!sameDayIn(*zone)) return false;
  return true;
}

void SheetRun::reuse(const ParsedLine& p, std::size_t j) {
  ++reused_;
  lines_.chosen.push_back(old_.chosen[j - oldBase_]);
  lines_.reads.push_back(old_.reads[j - oldBase_]);
  SharedOutcome& shared = old_.done[j - oldBase_];
  const LineOutcome& outcome = *shared;
  if (outcome.value) {
    store(p, shared, true);
    // What it stored is what it stored the last time.
    if (p.assign && !dirtyVars_.empty()) dirtyVars_.erase(*p.assign);
    dirtyPrev_ = false;
  }
  LineResultPtr result = std::move(old_.results[j - oldBase_]);
  if (reformat_ && outcome.value) result = reanswered(result, outcome);
  push(std::move(result), std::move(shared));
}

LineResultPtr SheetRun::reanswered(const LineResultPtr& previous, const LineOutcome& outcome) {
  const LineResult& result = *previous;
  ValueContext& vc = ctx_.valueContext();
  // The line's units as the evaluation noted them.
  vc.lineUnits = outcome.units;
  vc.systemsFromUnits();
  Answer answer =
      formatAnswer(*outcome.value, vc, AnswerOptions{options_.numberFormat, ctx_.today});
  // Many answers read the same in every number format (small whole numbers, dates, hex).
  if (result.answer && *result.answer == answer) return previous;
  // Field by field: the old answer is not copied only to be replaced.
  LineResult again;
  again.kind = result.kind;
  again.answer = std::move(answer);
  again.error = result.error;
  again.spans = result.spans;
  again.name = result.name;
  again.tags = result.tags;
  again.paidBy = result.paidBy;
  again.forNames = result.forNames;
  return std::make_shared<const LineResult>(std::move(again));
}

void SheetRun::markWrites(const ParsedLine& p, const LineOutcome& outcome) {
  if (p.kind == ParsedKind::Empty) {
    dirtyBlock_ = true;
    return;
  }
  if (p.kind != ParsedKind::Line || !outcome.value) return;
  if (p.assign) {
    dirtyVars_.insert(*p.assign);
    if (hasSpace(*p.assign)) dirtySpaced_ = true;
    // Units read these two wherever they stand.
    if (*p.assign == "ppi" || *p.assign == "em") dirtyScreen_ = true;
  }
  dirtyPrev_ = true;
  if (outcome.counts) {
    dirtyBlock_ = dirtyAll_ = true;
    forEachLookingAhead(
        p.tags.size(), [&](std::size_t k) { dirtyTags_.prefetch(p.tags[k]); },
        [&](std::size_t k) { dirtyTags_.insert(p.tags[k]); });
  }
}

void SheetRun::compareWrites(const ParsedLine& p, std::ptrdiff_t j) {
  if (!reuse_) return;
  const LineOutcome& is = *lines_.done.back();
  if (j < 0) {
    markWrites(p, is);
    return;
  }
  const ParsedLine& oldP = *old_.effective[static_cast<std::size_t>(j) - oldBase_];
  const LineOutcome& was = *old_.done[static_cast<std::size_t>(j) - oldBase_];
  const bool sameWrites =
      oldP.kind == ParsedKind::Line && is.value.has_value() == was.value.has_value() &&
      (!is.value || (p.assign == oldP.assign && is.counts == was.counts &&
                     (!is.counts || p.tags == oldP.tags) && sameValue(*is.value, *was.value)));
  if (!sameWrites) {
    // A name assigned in both runs is known below in both, whatever its value.
    const bool spacedAsBefore = !dirtySpaced_ && oldP.kind == ParsedKind::Line && is.value &&
                                was.value && p.assign && oldP.assign && *p.assign == *oldP.assign;
    markWrites(oldP, was);
    markWrites(p, is);
    if (spacedAsBefore) dirtySpaced_ = false;
    return;
  }
  if (is.value) {
    if (p.assign) dirtyVars_.erase(*p.assign);
    dirtyPrev_ = false;
  }
}

}  // namespace vorlin
