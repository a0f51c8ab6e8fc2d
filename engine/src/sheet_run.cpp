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

// The line's own spans followed by the reading's, sorted by `from` (stable).
std::vector<Span> mergeSpans(const std::vector<Span>& line, const std::vector<Span>& reading) {
  std::vector<Span> all;
  all.reserve(line.size() + reading.size());
  all.insert(all.end(), line.begin(), line.end());
  all.insert(all.end(), reading.begin(), reading.end());
  return sortSpans(std::move(all));
}

// Kept with the reading, so every use of the same parse shares one list.
const SpanList& mergedSpans(const ParsedLine& parsed, const Reading& reading) {
  if (!reading.merged) reading.merged = shareSpans(mergeSpans(parsed.spans, reading.spans));
  return reading.merged;
}

bool counts(const Reading& reading, const Value& value) {
  const Quantity* q = asQuantity(value);
  return !reading.aggregate && q && !q->pct;
}

}  // namespace

bool sameUnits(const UnitsPreference& a, const UnitsPreference& b) { return a == b; }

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

SheetRun::SheetRun(std::vector<ParsedLinePtr> parsed, std::vector<std::u16string_view> texts,
                   ReparseFn reparse, const EngineOptions& options,
                   std::optional<RunMemory> memory)
    : parsed_(std::move(parsed)),
      texts_(std::move(texts)),
      reparse_(std::move(reparse)),
      options_(options),
      ctx_(EvalContext::forOptions(options)),
      me_(meName(options.me)) {
  std::size_t s = 0;
  if (memory && sameOptions(memory->options, options_)) {
    std::size_t t = 0;
    const std::size_t limit = std::min(parsed_.size(), memory->parsed.size());
    while (t < limit && parsed_[t] == memory->parsed[t]) ++t;
    auto it = memory->checkpoints.upper_bound(t);
    if (it != memory->checkpoints.begin()) {
      --it;
      s = it->first;
    }
    // Checkpoints after the resume point describe lines that may have changed.
    memory->checkpoints.erase(memory->checkpoints.upper_bound(s), memory->checkpoints.end());
    if (s > 0 && memory->results.size() >= s && memory->done.size() >= s) {
      checkpoints_ = std::move(memory->checkpoints);
      restore(copyRunState(*checkpoints_.at(s)));
      results_ = std::move(memory->results);
      results_.resize(s);
      done_ = std::move(memory->done);
      done_.resize(s);
    } else {
      s = 0;
    }
  }
  resumedAt_ = s;
  results_.reserve(parsed_.size());
  done_.reserve(parsed_.size());
  // The state's variables were assigned above the resume point; lines below still find
  // their multi-word names.
  for (const auto& [name, value] : ctx_.vars) spaced_.add(name);

  for (std::size_t i = s; i < parsed_.size(); ++i) {
    if (i > 0 && i % kCheckpointEvery == 0)
      checkpoints_[i] = std::make_shared<const RunState>(snapshot());
    line(*parsed_[i], i);
  }
}

void SheetRun::restore(const RunState& state) {
  ctx_.vars = state.vars;
  ctx_.prev = state.prev;
  ctx_.block = state.block;
  ctx_.blockSum = state.blockSum;
  ctx_.allSum = state.allSum;
  ctx_.tagged = state.tagged;
  people_ = state.people;
  settleCode_ = state.settleCode;
  settleLines_ = state.settleLines;
}

RunState SheetRun::snapshot() const {
  RunState state;
  state.vars = ctx_.vars;
  state.prev = ctx_.prev;
  state.block = ctx_.block;
  state.blockSum = ctx_.blockSum;
  state.allSum = ctx_.allSum;
  state.tagged = ctx_.tagged;
  state.people = people_;
  state.settleCode = settleCode_;
  state.settleLines = settleLines_;
  return state;
}

std::string SheetRun::who(const std::string& name) const {
  return lowerEquals(name, "me") ? me_ : name;
}

void SheetRun::push(LineResultPtr result, LineOutcome outcome) {
  results_.push_back(std::move(result));
  done_.push_back(std::move(outcome));
}

void SheetRun::line(const ParsedLine& parsed, std::size_t index) {
  const ParsedLine* p = &parsed;
  ParsedLinePtr reparsed;
  if (p->kind == ParsedKind::Line && !spaced_.empty()) {
    std::vector<std::string> names = spaced_.namesIn(texts_[index]);
    if (!names.empty()) {
      reparsed = reparse_(texts_[index], names);
      p = reparsed.get();
    }
  }
  ctx_.values.lineUnits.clear();
  ctx_.values.lineSys.clear();

  switch (p->kind) {
    case ParsedKind::Empty:
      ctx_.block.clear();
      ctx_.blockSum.reset();
      push(std::make_shared<const LineResult>(blankLineResult(LineKind::Empty, shareSpans(p->spans))),
           {});
      return;
    case ParsedKind::Comment:
      push(std::make_shared<const LineResult>(
               blankLineResult(LineKind::Comment, shareSpans(p->spans))),
           {});
      return;
    case ParsedKind::People: {
      for (const std::string& person : p->persons) people_.push_back(who(person));
      LineResult r = blankLineResult(LineKind::People, shareSpans(p->spans));
      r.tags = p->tags;
      push(std::make_shared<const LineResult>(std::move(r)), {});
      return;
    }
    case ParsedKind::Settle: {
      settleCode_ = p->code;
      settleLines_.push_back(static_cast<std::int32_t>(index));
      LineResult r = blankLineResult(LineKind::Settle, shareSpans(p->spans));
      r.tags = p->tags;
      push(std::make_shared<const LineResult>(std::move(r)), {});
      return;
    }
    case ParsedKind::Line:
      evaluateLine(*p, index);
      return;
  }
}

void SheetRun::evaluateLine(const ParsedLine& p, std::size_t index) {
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

  auto known = [&](const Reading& reading) {
    for (const std::string& name : reading.names)
      if (!isKnownName(name, ctx_)) return false;
    return true;
  };
  const Reading* chosen = nullptr;
  for (const Reading& reading : p.readings)
    if (known(reading)) {
      chosen = &reading;
      break;
    }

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
    if (p.error && wantsValue)
      error = toLineError(*p.error);
    else if (unknown && wantsValue)
      error = toLineError(message(Msg::UnknownWord, {*unknown}));
    else if (p.assign && p.readings.empty())
      error = toLineError(message(Msg::SayWhatNameIs, {*p.assign}));
    r.kind = error ? LineKind::Error : LineKind::Text;
    r.error = std::move(error);
    r.spans = r.error && last ? shareSpans(mergeSpans(p.spans, last->spans)) : shareSpans(p.spans);
    push(std::make_shared<const LineResult>(std::move(r)), {});
    return;
  }

  r.spans = mergedSpans(p, *chosen);
  Expected<Value> evaluated = evaluateNode(*chosen->node, ctx_);
  if (!evaluated) {
    r.kind = LineKind::Error;
    r.error = toLineError(evaluated.error());
    push(std::make_shared<const LineResult>(std::move(r)), {});
    return;
  }
  ValueContext& vc = ctx_.valueContext();
  Value value = withDisplayUnit(*evaluated, vc);
  r.answer = formatAnswer(value, vc, AnswerOptions{options_.numberFormat, ctx_.today});

  if (p.assign) {
    ctx_.vars.insert_or_assign(*p.assign, value);
    spaced_.add(*p.assign);
  }
  ctx_.prev = value;
  const bool counted = counts(*chosen, value);
  if (counted) {
    ctx_.block.push_back(value);
    ctx_.blockSum = addToSum(ctx_.blockSum, value, ctx_);
    ctx_.allSum = addToSum(ctx_.allSum, value, ctx_);
    for (std::size_t t = 0; t < p.tags.size(); ++t) {
      const std::string& tag = p.tags[t];
      if (std::find(p.tags.begin(), p.tags.begin() + t, tag) != p.tags.begin() + t) continue;
      TaggedValues& entry = ctx_.tagged[tag];
      entry.values.push_back(value);
      entry.sum = addToSum(entry.sum, value, ctx_);
    }
  }
  r.kind = p.assign ? LineKind::Assignment : LineKind::Value;
  push(std::make_shared<const LineResult>(std::move(r)), LineOutcome{std::move(value), counted});
}

}  // namespace vorlin
