// The end of a sheet run: the totals per tag and per payer, the settle-up, and the answers
// of the settle lines.
#include <algorithm>
#include <unordered_map>
#include <utility>

#include "vorlin/format.hpp"
#include "vorlin/settle.hpp"
#include "vorlin/sheet_run.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {

namespace {

// The total of the counted values, formatted; none without values, or the error of adding.
void total(const std::vector<Value>& values, EvalContext& ctx, std::optional<Answer>& answer,
           std::optional<LineError>& error) {
  if (values.empty()) return;
  // The context is shared by the whole run, so these two are cleared before each sum, which keeps
  // one total from depending on what was worked out before it.
  ctx.values.lineUnits.clear();
  ctx.values.lineSys.clear();
  Expected<Value> sum = sumValues(values, ctx);
  if (!sum) {
    error = toLineError(sum.error());
    return;
  }
  ValueContext& vc = ctx.valueContext();
  answer = formatAnswer(*sum, vc, AnswerOptions{ctx.opts.numberFormat, ctx.today});
}

// The answer of a settle line in a sheet with `k` payments.
Answer paymentsAnswer(std::size_t k) {
  Answer a;
  a.type = AnswerType::Payments;
  a.value = std::to_string(k);
  // Zero gives the text alone and leaves the unit unset; 1 gives "1 payment" and 2 gives "2
  // payments".
  if (k == 0) {
    a.text = "no payments";
  } else {
    a.unit = k == 1 ? "payment" : "payments";
    a.text = a.value + " " + *a.unit;
  }
  return a;
}

}  // namespace

// Collects in one pass: `at` maps a tag to its index, which is the same in `totals` and `values`,
// so both must grow together. Tags come out in the order they first appear, and the sums are made
// once all lines are gathered.
std::vector<TagTotal> SheetRun::tagTotals() {
  std::vector<TagTotal> totals;
  std::unordered_map<std::string, std::size_t> at;
  std::vector<std::vector<Value>> values;
  for (std::size_t i = 0; i < results_.size(); ++i) {
    const auto line = static_cast<std::int32_t>(i);
    for (const std::string& tag : results_[i]->tags) {
      auto [it, fresh] = at.try_emplace(tag, totals.size());
      if (fresh) {
        totals.push_back(TagTotal{tag, {}, std::nullopt, std::nullopt});
        values.emplace_back();
      }
      TagTotal& t = totals[it->second];
      // Lines are visited in ascending order, so a repeat of this line can only be the last entry;
      // a tag written twice on one line counts it once.
      if (!t.lines.empty() && t.lines.back() == line) continue;
      t.lines.push_back(line);
      // A line that doesn't count or has no value stays listed under its tag but adds nothing to
      // the sum.
      if (done_[i].counts && done_[i].value) values[it->second].push_back(*done_[i].value);
    }
  }
  for (std::size_t k = 0; k < totals.size(); ++k)
    total(values[k], ctx_, totals[k].total, totals[k].error);
  return totals;
}

std::vector<PersonTotal> SheetRun::personTotals() {
  std::vector<PersonTotal> totals;
  std::unordered_map<std::string, std::size_t> at;
  std::vector<std::vector<Value>> values;
  for (std::size_t i = 0; i < results_.size(); ++i) {
    const LineResult& r = *results_[i];
    const LineOutcome& o = done_[i];
    if (!r.paidBy || !o.counts || !o.value || isSplittable(*o.value)) continue;
    // Payers are matched by lower-cased name but shown as first written: "Anna" and then "anna"
    // share one entry, named "Anna".
    auto [it, fresh] = at.try_emplace(toLowerUtf8(*r.paidBy), totals.size());
    if (fresh) {
      totals.push_back(PersonTotal{*r.paidBy, {}, std::nullopt, std::nullopt});
      values.emplace_back();
    }
    totals[it->second].lines.push_back(static_cast<std::int32_t>(i));
    values[it->second].push_back(*o.value);
  }
  for (std::size_t k = 0; k < totals.size(); ++k)
    total(values[k], ctx_, totals[k].total, totals[k].error);
  return totals;
}

std::optional<SplitSummary> SheetRun::split() {
  std::optional<std::string_view> code;
  if (settleCode_) code = *settleCode_;
  Ledger ledger(options_, code, history_.people);
  for (std::size_t i = 0; i < results_.size(); ++i) {
    const LineResult& r = *results_[i];
    // The ledger takes each line with a payer and a value; `counts` and `isSplittable` are not
    // asked here as they are in `personTotals`.
    if (r.paidBy && done_[i].value)
      ledger.addPaidLine(static_cast<std::int32_t>(i), *r.paidBy, r.forNames, *done_[i].value);
  }
  return settle(ledger);
}

SheetResult SheetRun::result() {
  SheetResult out;
  out.lines = results_;
  out.tags = tagTotals();
  out.people = personTotals();
  out.split = split();
  if (out.split) {
    const Answer answer = paymentsAnswer(out.split->payments.size());
    for (std::int32_t i : history_.settleLines) {
      // The result is copied because the line is const and shared with `results_`; only the output
      // gets the new answer.
      LineResult r = *out.lines[static_cast<std::size_t>(i)];
      r.answer = answer;
      out.lines[static_cast<std::size_t>(i)] = std::make_shared<const LineResult>(std::move(r));
    }
  }
  return out;
}

// Moves the results and outcomes out of the run, so `result` has to be called before this.
RunMemory SheetRun::last() {
  RunMemory m;
  m.parsed = std::move(parsed_);
  m.options = options_;
  m.results = std::move(results_);
  m.done = std::move(done_);
  m.checkpoints = std::move(checkpoints_);
  m.history = std::move(history_);
  // `history_` is moved first, since that assignment would otherwise overwrite the tag values put
  // here; a tag already in it has its values replaced.
  for (auto& [tag, entry] : ctx_.tagged) m.history.tagValues[tag] = std::move(entry.values);
  ctx_.tagged.clear();
  return m;
}

}  // namespace vorlin
