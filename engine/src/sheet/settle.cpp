#include "sheet/settle.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "evaluation/messages.hpp"
#include "format/format.hpp"
#include "values/dimension.hpp"
#include "vorlin/currency.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {

namespace {

constexpr std::string_view kMinus = "\u2212";

// Nearest whole number, halves towards positive infinity (as JavaScript's Math.round);
// x − ⌊x⌋ is exact for every double, so 0.49999999999999994 stays 0.
double roundHalfUp(double x) {
  const double f = std::floor(x);
  return x - f >= 0.5 ? f + 1 : f;
}

}  // namespace

bool isPlainAmount(const Value* value) {
  if (!value) return false;
  const Quantity* q = asQuantity(*value);
  return q && !q->cur && !q->pct && !q->temp && isDimensionless(q->dim);
}

bool isSplittable(const Value* value) {
  if (!value) return false;
  const Quantity* q = asQuantity(*value);
  if (!q || q->pct) return false;
  return q->cur.has_value() || isPlainAmount(value);
}

// ---------------------------------------------------------------- shareOut

std::size_t NameIndex::enter(const std::string& lower) {
  auto [it, added] = places_.try_emplace(lower, names_.size());
  if (added) names_.push_back(lower);
  return it->second;
}

ShareLedger shareOut(std::span<const SplitEntry> entries, std::span<const std::string> declared) {
  NameIndex index;
  for (const std::string& name : declared) index.enter(name);
  std::vector<PlacedEntry> placed;
  std::vector<std::size_t> forPlaces;
  placed.reserve(entries.size());
  for (const SplitEntry& e : entries) {
    PlacedEntry p{e.line, index.enter(e.payer), e.amount, forPlaces.size(), forPlaces.size()};
    if (e.forNames)
      for (const std::string& name : *e.forNames) forPlaces.push_back(index.enter(name));
    p.forTo = forPlaces.size();
    placed.push_back(p);
  }
  ShareLedger out = shareOutPlaced(index.size(), placed, forPlaces);
  out.names = index.names();
  return out;
}

ShareLedger shareOutPlaced(std::size_t people, std::span<const PlacedEntry> entries,
                           std::span<const std::size_t> forPlaces) {
  ShareLedger out;
  out.paid.assign(people, 0);
  out.share.assign(people, 0);

  // An entry for everybody gives every name the same quotient and the first |r| names one
  // unit of the remainder's sign: gathered for all such entries as one quotient and the
  // steps of a running sum over the names, so that each costs the same however many
  // people the sheet names.
  std::int64_t everybody = 0;
  std::vector<std::int64_t> steps(people + 1, 0);
  std::vector<std::size_t> beneficiaries;
  std::vector<bool> seen(people, false);
  for (const PlacedEntry& e : entries) {
    out.paid[e.payer] += e.amount;
    if (e.forFrom == e.forTo) {
      const auto k = static_cast<std::int64_t>(people);
      const std::int64_t q = e.amount / k;      // truncated towards zero
      const std::int64_t r = e.amount - q * k;  // same sign as the amount
      everybody += q;
      steps[0] += r > 0 ? 1 : r < 0 ? -1 : 0;
      steps[static_cast<std::size_t>(r < 0 ? -r : r)] -= r > 0 ? 1 : r < 0 ? -1 : 0;
      continue;
    }
    beneficiaries.clear();
    for (std::size_t i : forPlaces.subspan(e.forFrom, e.forTo - e.forFrom)) {
      if (!seen[i]) {
        seen[i] = true;
        beneficiaries.push_back(i);
      }
    }
    for (std::size_t i : beneficiaries) seen[i] = false;
    const auto k = static_cast<std::int64_t>(beneficiaries.size());
    const std::int64_t q = e.amount / k;  // truncated towards zero
    std::int64_t r = e.amount - q * k;    // same sign as the amount
    for (std::size_t i : beneficiaries) {
      const std::int64_t extra = r > 0 ? 1 : r < 0 ? -1 : 0;
      out.share[i] += q + extra;
      r -= extra;
    }
  }
  std::int64_t step = 0;
  for (std::size_t i = 0; i < people; ++i) {
    step += steps[i];
    out.share[i] += everybody + step;
  }
  return out;
}

// ---------------------------------------------------------------- the exact search

std::vector<std::vector<std::size_t>> zeroSumGroups(std::span<const std::int64_t> balances) {
  const std::size_t n = balances.size();
  assert(n <= maxExactPeople);
  std::vector<std::vector<std::size_t>> groups;
  if (n == 0) return groups;
  const std::uint32_t full = (std::uint32_t{1} << n) - 1;

  // Per subset: the sum of its balances, the most zero-sum groups it splits into, and the
  // member whose removal reaches that count (the lowest such).
  std::vector<std::int64_t> sum(std::size_t{full} + 1, 0);
  std::vector<std::uint8_t> best(std::size_t{full} + 1, 0);
  std::vector<std::uint8_t> choice(std::size_t{full} + 1, 0);
  for (std::uint32_t s = 1; s <= full; ++s) {
    const auto low = static_cast<std::uint8_t>(std::countr_zero(s));
    sum[s] = sum[s & (s - 1)] + balances[low];
    std::uint8_t top = 0;
    std::uint8_t pick = low;
    bool first = true;
    for (std::uint32_t rest = s; rest != 0; rest &= rest - 1) {
      const auto e = static_cast<std::uint8_t>(std::countr_zero(rest));
      const std::uint8_t b = best[s & ~(std::uint32_t{1} << e)];
      if (first || b > top) {
        top = b;
        pick = e;
        first = false;
      }
    }
    best[s] = static_cast<std::uint8_t>(top + (sum[s] == 0 ? 1 : 0));
    choice[s] = pick;
  }

  std::vector<std::size_t> current;
  for (std::uint32_t s = full; s != 0;) {
    if (sum[s] == 0 && !current.empty()) {
      groups.push_back(std::move(current));
      current.clear();
    }
    const std::uint8_t e = choice[s];
    current.push_back(e);
    s &= ~(std::uint32_t{1} << e);
  }
  if (!current.empty()) groups.push_back(std::move(current));
  return groups;
}

// ---------------------------------------------------------------- the greedy rule

std::vector<Transfer> settleGroup(std::span<const std::size_t> group,
                                  std::span<const std::int64_t> balances) {
  // The debtors and the creditors each in a heap whose top is the one the rule picks: the
  // largest debt or credit, equal ones by the earlier place in the names. Each transfer
  // clears at least one of the two; the other goes back with what is left.
  struct Open {
    std::int64_t amount;  // the debt or the credit, positive
    std::size_t at;       // the place in the names
  };
  const auto below = [](const Open& a, const Open& b) {
    return a.amount != b.amount ? a.amount < b.amount : a.at > b.at;
  };
  std::vector<Open> debtors, creditors;
  for (std::size_t i : group) {
    if (balances[i] < 0) debtors.push_back({-balances[i], i});
    if (balances[i] > 0) creditors.push_back({balances[i], i});
  }
  std::make_heap(debtors.begin(), debtors.end(), below);
  std::make_heap(creditors.begin(), creditors.end(), below);

  std::vector<Transfer> out;
  out.reserve(group.size());
  while (!debtors.empty() && !creditors.empty()) {
    std::pop_heap(debtors.begin(), debtors.end(), below);
    std::pop_heap(creditors.begin(), creditors.end(), below);
    Open& debtor = debtors.back();
    Open& creditor = creditors.back();
    const std::int64_t amount = std::min(debtor.amount, creditor.amount);
    out.push_back(Transfer{debtor.at, creditor.at, amount});
    debtor.amount -= amount;
    creditor.amount -= amount;
    if (debtor.amount == 0)
      debtors.pop_back();
    else
      std::push_heap(debtors.begin(), debtors.end(), below);
    if (creditor.amount == 0)
      creditors.pop_back();
    else
      std::push_heap(creditors.begin(), creditors.end(), below);
  }
  return out;
}

std::vector<Transfer> settleBalances(std::span<const std::int64_t> balances) {
  std::vector<std::size_t> open;  // positions with a non-zero balance, in names order
  for (std::size_t i = 0; i < balances.size(); ++i)
    if (balances[i] != 0) open.push_back(i);

  std::vector<Transfer> out;
  if (open.size() <= maxExactPeople) {
    std::array<std::int64_t, maxExactPeople> openBalances{};
    for (std::size_t j = 0; j < open.size(); ++j) openBalances[j] = balances[open[j]];
    for (const std::vector<std::size_t>& g :
         zeroSumGroups(std::span(openBalances.data(), open.size()))) {
      std::vector<std::size_t> group;
      group.reserve(g.size());
      for (std::size_t j : g) group.push_back(open[j]);
      for (const Transfer& t : settleGroup(group, balances)) out.push_back(t);
    }
  } else {
    out = settleGroup(open, balances);
  }
  std::stable_sort(out.begin(), out.end(), [](const Transfer& a, const Transfer& b) {
    if (a.amount != b.amount) return a.amount > b.amount;
    return a.from < b.from;
  });
  return out;
}

// ---------------------------------------------------------------- Ledger

Ledger::Ledger(const EngineOptions& options, std::optional<std::string_view> settleCode,
               std::span<const std::string> declared)
    : defaultCurrency_(options.currency),
      rates_(options.rates),
      numberFormat_(options.numberFormat),
      currency_(settleCode ? resolveCurrency(*settleCode, options.currency) : options.currency) {
  digits_ = minorDigits(currency_);
  scale_ = digits_ == 0 ? 1 : digits_ == 3 ? 1000 : 100;
  for (const std::string& name : declared) enterName(name);
}

std::size_t Ledger::enterName(std::string_view written) {
  const std::size_t place = names_.enter(toLowerUtf8(written));
  if (place == written_.size()) written_.emplace_back(written);
  return place;
}

bool Ledger::addPaidLine(std::int32_t line, std::string_view payer,
                         const std::optional<std::vector<std::string>>& forNames,
                         const Value& value) {
  if (!isSplittable(value)) return false;
  ++paidLines_;
  const Quantity& q = *asQuantity(value);
  const std::string from = q.cur ? resolveCurrency(*q.cur, defaultCurrency_) : defaultCurrency_;
  Expected<double, CalcError> converted = convertMoney(q.v, from, currency_, rates_.get());
  if (!converted) {
    if (!error_) error_ = toLineError(converted.error());
    return true;
  }
  // Minor units must be whole numbers a double holds exactly, one line and all of them
  // together, or the shares and balances would stop adding up.
  const double minor = roundHalfUp(*converted * scale_);
  const double limit = static_cast<double>(kMaxSettleMinor);
  if (!std::isfinite(minor) || std::fabs(minor) > limit ||
      std::fabs(minor) > limit - static_cast<double>(absoluteTotal_)) {
    if (!error_) error_ = toLineError(calcError(Msg::AmountTooLargeToSettle));
    return true;
  }
  const auto amount = static_cast<std::int64_t>(minor);
  absoluteTotal_ += amount < 0 ? -amount : amount;

  PlacedEntry entry{line, enterName(payer), amount, forPlaces_.size(), forPlaces_.size()};
  if (forNames)
    for (const std::string& name : *forNames) forPlaces_.push_back(enterName(name));
  entry.forTo = forPlaces_.size();
  entries_.push_back(entry);
  return true;
}

SplitAmount Ledger::amount(std::int64_t minor, bool plusWhenPositive) const {
  SplitAmount out;
  out.amount = static_cast<double>(minor) / scale_;
  if (minor < 0)
    out.text = kMinus;
  else if (minor > 0 && plusWhenPositive)
    out.text = "+";
  const double size = static_cast<double>(minor < 0 ? -minor : minor) / scale_;
  out.text += formatNumber(size, digits_, digits_, numberFormat_);
  out.text += ' ';
  out.text += currency_;
  return out;
}

std::optional<SplitSummary> settle(const Ledger& ledger) {
  if (!ledger.hasPaidLines()) return std::nullopt;
  const std::size_t people = ledger.names().size();
  const ShareLedger shares = shareOutPlaced(people, ledger.entries(), ledger.forPlaces());
  std::vector<std::int64_t> balances(people);
  for (std::size_t i = 0; i < balances.size(); ++i) balances[i] = shares.paid[i] - shares.share[i];

  SplitSummary out;
  out.currency = ledger.currency();
  std::int64_t total = 0;
  for (const PlacedEntry& e : ledger.entries()) {
    total += e.amount;
    out.lines.push_back(e.line);
  }
  out.total = ledger.amount(total, false);
  out.people.reserve(people);
  for (std::size_t i = 0; i < people; ++i) {
    out.people.push_back(PersonBalance{ledger.displayName(i), ledger.amount(shares.paid[i], false),
                                       ledger.amount(shares.share[i], false),
                                       ledger.amount(balances[i], true)});
  }
  const std::vector<Transfer> transfers = settleBalances(balances);
  out.payments.reserve(transfers.size());
  for (const Transfer& t : transfers) {
    out.payments.push_back(Payment{ledger.displayName(t.from), ledger.displayName(t.to),
                                   ledger.amount(t.amount, false)});
  }
  out.error = ledger.error();
  return out;
}

}  // namespace vorlin
