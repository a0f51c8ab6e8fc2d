// The end of a sheet run: the totals per tag and per payer, the settle-up, and the answers
// of the settle lines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "format/format.hpp"
#include "sheet/settle.hpp"
#include "sheet/sheet_run.hpp"
#include "text/text_index.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {

namespace {

// A total's answer: the sum as a line of no units of its own would show it.
Answer totalAnswer(const Value& sum, EvalContext& ctx) {
  ctx.values.lineUnits.clear();
  ctx.values.lineSys.clear();
  ValueContext& vc = ctx.valueContext();
  return formatAnswer(sum, vc, AnswerOptions{ctx.opts.numberFormat, ctx.today});
}

// The total of the counted values, formatted; none without values, or the error of adding.
void total(const std::vector<Value>& values, EvalContext& ctx, std::optional<Answer>& answer,
           std::optional<LineError>& error) {
  if (values.empty()) return;
  Expected<Value> sum = sumValues(values, ctx);
  if (!sum) {
    error = toLineError(sum.error());
    return;
  }
  answer = totalAnswer(*sum, ctx);
}

// The answer of a settle line in a sheet with `k` payments.
Answer paymentsAnswer(std::size_t k) {
  Answer a;
  a.type = AnswerType::Payments;
  a.value = std::to_string(k);
  if (k == 0) {
    a.text = "no payments";
  } else {
    a.unit = k == 1 ? "payment" : "payments";
    a.text = a.value + " " + *a.unit;
  }
  return a;
}

}  // namespace

// The lines' results lie apart on the heap, and reading each one is most of the cost of
// the totals: only the lines that carry tags and those with a payer are read (the run
// listed them), in line order; the totals are then added up in that same order. A tag's
// counted values were already added up in line order by the run (the running sum that
// "sum #tag" reads), which is the same sum, so the tag totals only format it.
SheetTotals SheetRun::totals() {
  SheetTotals out;
  tagTotals(out);
  payerTotals(out);
  return out;
}

namespace {

// Tags often total the same plain amount: every tag of one line of many tags, or a tag per
// line of one price. The answer of the last plain quantity is handed out again for an equal
// one; a value with a display unit, calendar months or a notation is always formatted.
class TotalAnswers {
 public:
  explicit TotalAnswers(EvalContext& ctx) : ctx_(ctx) {}

  Answer of(const Value& sum) {
    const Quantity* q = asQuantity(sum);
    if (!q || q->hint || q->months || q->fmt) return totalAnswer(sum, ctx_);
    if (!last_ || !samePlain(*q, lastValue_)) {
      last_ = totalAnswer(sum, ctx_);
      lastValue_ = *q;
    }
    return *last_;
  }

 private:
  // Every field a plain quantity's answer is written from (−0 and 0 differ; NaN is never
  // the same).
  static bool samePlain(const Quantity& a, const Quantity& b) {
    return a.v == b.v && std::signbit(a.v) == std::signbit(b.v) && a.dim == b.dim &&
           a.cur == b.cur && a.pct == b.pct && a.forced == b.forced && a.clock == b.clock &&
           a.temp == b.temp;
  }

  EvalContext& ctx_;
  std::optional<Answer> last_;
  Quantity lastValue_;
};

// A tag's total from its running sum: none without counted values, or the sum's error.
void tagTotal(TagTotal& t, const TaggedValues* tagged, TotalAnswers& answers) {
  t.total.reset();
  t.error.reset();
  if (!tagged || !tagged->sum) return;
  const RunningSum& sum = *tagged->sum;
  if (sum.error)
    t.error = toLineError(*sum.error);
  else if (sum.value)
    t.total = answers.of(*sum.value);
}

}  // namespace

void SheetRun::tagTotals(SheetTotals& out) {
  // The tags in the order their lines first name them. A tag counted into is found in the
  // run's table and placed by its place there; the few named only on lines without a value
  // are placed by their texts. The table's order is mostly this one: a tag is first tried
  // as the table's next one not placed yet, which spares most lookups.
  const TagTable& tagged = ctx_.tagged;
  // The table's first tag not placed, and each tag's place in `tags` + 1 (0: none yet).
  std::size_t next = 0;
  std::vector<std::uint32_t> totalOf(tagged.size(), 0);
  TextIndex others;
  std::vector<const TaggedValues*> values;  // of each total, null for the others
  auto tags = std::make_shared<std::vector<TagTotal>>();
  tags->reserve(tagged.size());
  values.reserve(tagged.size());
  for (std::size_t k = 0; k < tagLines_.size(); ++k) {
    const std::int32_t line = tagLines_[k];
    if (k + 8 < tagLines_.size())
      prefetchObject(lines_.results[static_cast<std::size_t>(tagLines_[k + 8])].get(),
                     sizeof(LineResult));
    const LineResult& r = *lines_.results[static_cast<std::size_t>(line)];
    for (const std::string& tag : r.tags) {
      std::size_t at = tags->size();
      while (next < tagged.size() && totalOf[next] != 0) ++next;
      const std::size_t place =
          next < tagged.size() && tagged.at(next).first == tag ? next : tagged.find(tag);
      if (place != TagTable::npos) {
        if (totalOf[place] == 0) {
          totalOf[place] = static_cast<std::uint32_t>(at + 1);
          values.push_back(&tagged.at(place).second);
        } else {
          at = totalOf[place] - 1;
        }
      } else {
        bool fresh = false;
        std::tie(at, fresh) = others.insert(
            tag, at, [&tags](std::size_t k) -> std::string_view { return (*tags)[k].tag; });
        if (fresh) values.push_back(nullptr);
      }
      if (at == tags->size()) tags->push_back(TagTotal{tag, {}, std::nullopt, std::nullopt});
      TagTotal& t = (*tags)[at];
      if (!t.lines.empty() && t.lines.back() == line) continue;
      t.lines.push_back(line);
    }
  }
  TotalAnswers answers(ctx_);
  for (std::size_t k = 0; k < tags->size(); ++k) tagTotal((*tags)[k], values[k], answers);
  out.tags = std::move(tags);
  out.tagAt.reset();
}

void SheetRun::patchTagTotals(SheetTotals& out) {
  // Only the tags counted into differently from the previous run have other sums; each
  // lists the same lines as before.
  if (dirtyTags_.empty()) return;
  // Most of them (a line of many tags changed): writing all of them is cheaper.
  if (dirtyTags_.size() * 4 > out.tags->size()) {
    tagTotals(out);
    return;
  }
  if (!out.tagAt) {
    auto at = std::make_shared<std::unordered_map<std::string, std::size_t>>();
    at->reserve(out.tags->size());
    for (std::size_t k = 0; k < out.tags->size(); ++k) at->emplace((*out.tags)[k].tag, k);
    out.tagAt = std::move(at);
  }
  if (out.tags.use_count() > 1) out.tags = std::make_shared<std::vector<TagTotal>>(*out.tags);
  TotalAnswers answers(ctx_);
  for (const std::string& tag : dirtyTags_) {
    auto it = out.tagAt->find(tag);
    if (it != out.tagAt->end()) tagTotal((*out.tags)[it->second], ctx_.tagged.values(tag), answers);
  }
}

void SheetRun::payerTotals(SheetTotals& out) {
  std::unordered_map<std::string, std::size_t> personAt;
  std::vector<PersonTotal> people;
  std::vector<std::vector<Value>> personValues;
  std::optional<std::string_view> code;
  if (settleCode_) code = *settleCode_;
  // The previous settle-up's ledger spares placing the names of lines that are the same.
  Ledger ledger = settleMemory_.ledger
                      ? Ledger(options_, code, history_.people, std::move(*settleMemory_.ledger))
                      : Ledger(options_, code, history_.people);
  for (std::size_t k = 0; k < paidLines_.size(); ++k) {
    const std::int32_t line = paidLines_[k];
    if (k + 8 < paidLines_.size())
      prefetchObject(lines_.results[static_cast<std::size_t>(paidLines_[k + 8])].get(),
                     sizeof(LineResult));
    const LineResult& r = *lines_.results[static_cast<std::size_t>(line)];
    const LineOutcome& o = *lines_.done[static_cast<std::size_t>(line)];
    if (!r.paidBy || !o.value) continue;
    if (o.counts && !isSplittable(*o.value)) {
      auto [it, fresh] = personAt.try_emplace(toLowerUtf8(*r.paidBy), people.size());
      if (fresh) {
        people.push_back(PersonTotal{*r.paidBy, {}, std::nullopt, std::nullopt});
        personValues.emplace_back();
      }
      people[it->second].lines.push_back(line);
      personValues[it->second].push_back(*o.value);
    }
    ledger.addPaidLine(line, lines_.results[static_cast<std::size_t>(line)], *o.value);
  }
  for (std::size_t k = 0; k < people.size(); ++k)
    total(personValues[k], ctx_, people[k].total, people[k].error);
  out.people = std::move(people);
  // The previous split goes first: the settle-up writes its lists again in place when
  // nothing else holds them.
  out.split.reset();
  out.split = settle(std::move(ledger), settleMemory_);
}

SheetResult SheetRun::result() {
  SheetResult out;
  constexpr std::size_t kAhead = 16;
  out.lines.reserve(lines_.results.size());
  for (std::size_t i = 0; i < lines_.results.size(); ++i) {
    if (i + kAhead < lines_.results.size())
      prefetchObject(lines_.results[i + kAhead].get(), sizeof(LineResult));
    out.lines.push_back(lines_.results[i]);
  }
  if (!totals_) {
    if (!oldTotals_) {
      totals_ = totals();
    } else {
      // The previous totals where nothing they read changed: every line the totals read
      // taken over as it was (or, above the walk, a line that read the clock and counts in
      // nothing), or evaluated again where it stood with the same tags.
      totals_ = std::move(*oldTotals_);
      oldTotals_.reset();
      if (tagListsTouched_)
        tagTotals(*totals_);
      else
        patchTagTotals(*totals_);
      if (payersTouched_) payerTotals(*totals_);
    }
  }
  out.tags = SharedList<TagTotal>(totals_->tags);
  out.people = totals_->people;
  out.split = totals_->split;
  if (out.split) {
    const Answer answer = paymentsAnswer(out.split->payments.size());
    for (std::int32_t i : history_.settleLines) {
      LineResult r = *out.lines[static_cast<std::size_t>(i)];
      r.answer = answer;
      out.lines[static_cast<std::size_t>(i)] = std::make_shared<const LineResult>(std::move(r));
    }
  }
  return out;
}

RunMemory SheetRun::last() {
  RunMemory m;
  m.parsed = std::move(parsed_);
  m.lines = std::move(lines_);
  m.tagLines = std::move(tagLines_);
  m.paidLines = std::move(paidLines_);
  m.totals = std::move(totals_);
  m.settle = std::move(settleMemory_);
  m.options = options_;
  m.today = ctx_.today;
  m.checkpoints = std::move(checkpoints_);
  m.lastTags.reserve(touchedTags_.size());
  for (const TagEntry* entry : touchedTags_) m.lastTags.push_back(entry->first);
  m.stretch = stretch_;
  spaced_.knewNames(ctx_.vars.size());
  m.spaced = std::move(spaced_);
  m.history = std::move(history_);
  m.history.tagged = std::move(ctx_.tagged);
  ctx_.tagged.clear();
  return m;
}

}  // namespace vorlin
