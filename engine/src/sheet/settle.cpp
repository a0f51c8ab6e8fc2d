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

ShareLedger shareOut(std::span<const SplitEntry> entries, std::span<const std::string> declared) {
  TextSet index;
  for (const std::string& name : declared) index.insert(name);
  std::vector<PlacedEntry> placed;
  std::vector<std::size_t> forPlaces;
  placed.reserve(entries.size());
  for (const SplitEntry& e : entries) {
    PlacedEntry p{e.line, index.insert(e.payer).first, e.amount, forPlaces.size(),
                  forPlaces.size()};
    if (e.forNames)
      for (const std::string& name : *e.forNames) forPlaces.push_back(index.insert(name).first);
    p.forTo = forPlaces.size();
    placed.push_back(p);
  }
  ShareLedger out = shareOutPlaced(index.size(), placed, forPlaces);
  out.names = index.texts();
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

namespace {

// The open debts or credits of one side, the one the rule picks first on top: the largest,
// equal ones by the earlier place in the names. They start sorted, and what a transfer
// leaves of one goes into a heap beside them; the top is the first of the two.
class OpenSide {
 public:
  struct Open {
    std::int64_t amount;  // the debt or the credit, positive
    std::size_t at;       // the place in the names
  };
  void add(std::int64_t amount, std::size_t at) { sorted_.push_back({amount, at}); }
  // Equal shares of one bill come in sorted already (the larger shares first, each side in
  // names order): those are not sorted again.
  void start() {
    if (!std::is_sorted(sorted_.begin(), sorted_.end(), before))
      std::sort(sorted_.begin(), sorted_.end(), before);
  }
  bool empty() const { return next_ == sorted_.size() && left_.empty(); }
  // Takes the top out.
  Open take() {
    if (left_.empty() || (next_ < sorted_.size() && before(sorted_[next_], left_.front())))
      return sorted_[next_++];
    std::pop_heap(left_.begin(), left_.end(), after);
    Open top = left_.back();
    left_.pop_back();
    return top;
  }
  void putBack(Open open) {
    left_.push_back(open);
    std::push_heap(left_.begin(), left_.end(), after);
  }

 private:
  static bool before(const Open& a, const Open& b) {
    return a.amount != b.amount ? a.amount > b.amount : a.at < b.at;
  }
  static bool after(const Open& a, const Open& b) { return before(b, a); }
  std::vector<Open> sorted_;
  std::size_t next_ = 0;
  std::vector<Open> left_;  // a heap whose front comes first
};

}  // namespace

std::vector<Transfer> settleGroup(std::span<const std::size_t> group,
                                  std::span<const std::int64_t> balances) {
  // Each transfer clears at least one of the two; the other goes back with what is left.
  OpenSide debtors, creditors;
  for (std::size_t i : group) {
    if (balances[i] < 0) debtors.add(-balances[i], i);
    if (balances[i] > 0) creditors.add(balances[i], i);
  }
  debtors.start();
  creditors.start();

  std::vector<Transfer> out;
  out.reserve(group.size());
  while (!debtors.empty() && !creditors.empty()) {
    OpenSide::Open debtor = debtors.take();
    OpenSide::Open creditor = creditors.take();
    const std::int64_t amount = std::min(debtor.amount, creditor.amount);
    out.push_back(Transfer{debtor.at, creditor.at, amount});
    debtor.amount -= amount;
    creditor.amount -= amount;
    if (debtor.amount > 0) debtors.putBack(debtor);
    if (creditor.amount > 0) creditors.putBack(creditor);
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
  const auto larger = [](const Transfer& a, const Transfer& b) {
    if (a.amount != b.amount) return a.amount > b.amount;
    return a.from < b.from;
  };
  if (!std::is_sorted(out.begin(), out.end(), larger))
    std::stable_sort(out.begin(), out.end(), larger);
  return out;
}

// ---------------------------------------------------------------- Ledger

Ledger::Ledger(const EngineOptions& options, std::optional<std::string_view> settleCode,
               std::span<const std::string> declared)
    : defaultCurrency_(options.currency),
      rates_(options.rates),
      numberFormat_(options.numberFormat),
      currency_(settleCode ? resolveCurrency(*settleCode, options.currency) : options.currency),
      declared_(declared.begin(), declared.end()) {
  digits_ = minorDigits(currency_);
  scale_ = digits_ == 0 ? 1 : digits_ == 3 ? 1000 : 100;
  for (const std::string& name : declared) enterName(name);
}

Ledger::Ledger(const EngineOptions& options, std::optional<std::string_view> settleCode,
               std::span<const std::string> declared, Ledger&& previous)
    : Ledger(options, settleCode, {}) {
  declared_.assign(declared.begin(), declared.end());
  // The names depend on the declared people and then on the lines only; the texts of the
  // amounts on the currency and the number format.
  if (previous.declared_ == declared_ && previous.currency_ == currency_ &&
      previous.numberFormat_ == numberFormat_) {
    // Amounts met in earlier runs stay, up to a bound.
    constexpr std::size_t kMaxTexts = std::size_t{1} << 16;
    if (previous.texts_.size() <= kMaxTexts) texts_ = std::move(previous.texts_);
    names_ = std::move(previous.names_);
    written_ = std::move(previous.written_);
    entries_ = std::move(previous.entries_);
    forPlaces_ = std::move(previous.forPlaces_);
    offered_ = std::move(previous.offered_);
    tookOver_ = replaying_ = true;
    // Without any line offered, the names are the declared people's.
    if (offered_.empty()) replaying_ = false;
  } else {
    for (const std::string& name : declared) enterName(name);
  }
}

std::size_t Ledger::enterName(std::string_view written) {
  return enterName(written, toLowerUtf8(written));
}

std::size_t Ledger::enterName(std::string_view written, std::string_view lower) {
  const std::size_t place = names_.insert(lower).first;
  if (place == written_.size()) written_.emplace_back(written);
  return place;
}

void Ledger::enterForNames(const std::vector<std::string>& names) {
  // Each name is lowered and its place asked for a few names ahead of entering it.
  std::array<std::string, kLookAhead> lowered;
  forEachLookingAhead(
      names.size(),
      [&](std::size_t k) {
        std::string& lower = lowered[k % kLookAhead];
        toLowerUtf8Into(lower, names[k]);
        names_.prefetch(lower);
      },
      [&](std::size_t k) { forPlaces_.push_back(enterName(names[k], lowered[k % kLookAhead])); });
}

bool Ledger::addPaidLine(std::int32_t line, std::string_view payer,
                         const std::optional<std::vector<std::string>>& forNames,
                         const Value& value) {
  if (!isSplittable(value)) return false;
  return offer(line, payer,
               forNames ? std::make_shared<const std::vector<std::string>>(*forNames) : nullptr,
               value);
}

bool Ledger::addPaidLine(std::int32_t line, const LineResultPtr& result, const Value& value) {
  if (!result->paidBy || !isSplittable(value)) return false;
  // Shares the result's list: the result outlives every use of it.
  NamesPtr forNames;
  if (result->forNames) forNames = NamesPtr(result, &*result->forNames);
  return offer(line, *result->paidBy, forNames, value);
}

void Ledger::rewind(std::size_t k) {
  replaying_ = false;
  rewound_ = true;
  if (k >= offered_.size()) {
    entries_.resize(entryCursor_);
    return;
  }
  const Offered& at = offered_[k];
  names_.truncate(at.names);
  written_.resize(at.names);
  forPlaces_.resize(at.forPlaces);
  entries_.resize(at.entries);
  offered_.resize(k);
}

void Ledger::close() {
  if (!replaying_) return;
  replaying_ = false;
  // Lines the previous ledger had beyond the last one offered here.
  if (paidLines_ < offered_.size() || entryCursor_ < entries_.size()) rewind(paidLines_);
}

bool Ledger::offer(std::int32_t line, std::string_view payer, const NamesPtr& forNames,
                   const Value& value) {
  const std::size_t k = paidLines_++;
  const Quantity& q = *asQuantity(value);
  const std::string from = q.cur ? resolveCurrency(*q.cur, defaultCurrency_) : defaultCurrency_;
  Expected<double, CalcError> converted = convertMoney(q.v, from, currency_, rates_.get());
  std::optional<std::int64_t> amount;
  if (!converted) {
    if (!error_) error_ = toLineError(converted.error());
  } else {
    // Minor units must be whole numbers a double holds exactly, one line and all of them
    // together, or the shares and balances would stop adding up.
    const double minor = roundHalfUp(*converted * scale_);
    const double limit = static_cast<double>(kMaxSettleMinor);
    if (!std::isfinite(minor) || std::fabs(minor) > limit ||
        std::fabs(minor) > limit - static_cast<double>(absoluteTotal_)) {
      if (!error_) error_ = toLineError(calcError(Msg::AmountTooLargeToSettle));
    } else {
      amount = static_cast<std::int64_t>(minor);
      absoluteTotal_ += *amount < 0 ? -*amount : *amount;
    }
  }

  if (replaying_) {
    const Offered& was = offered_[k];  // replaying_ holds only while k is below their count
    const bool same =
        was.entered == amount.has_value() && was.payer == payer &&
        (was.forNames == forNames || (was.forNames && forNames && *was.forNames == *forNames));
    if (same) {
      if (amount) {
        PlacedEntry& e = entries_[entryCursor_++];
        e.line = line;
        e.amount = *amount;
      }
      if (k + 1 == offered_.size()) replaying_ = false;
      return true;
    }
    rewind(k);
  }

  offered_.push_back(Offered{std::string(payer), forNames, amount.has_value(), names_.size(),
                             forPlaces_.size(), entries_.size()});
  if (!amount) return true;
  PlacedEntry entry{line, enterName(payer), *amount, forPlaces_.size(), forPlaces_.size()};
  if (forNames) enterForNames(*forNames);
  entry.forTo = forPlaces_.size();
  entries_.push_back(entry);
  entryCursor_ = entries_.size();
  return true;
}

SplitAmount Ledger::amount(std::int64_t minor, bool plusWhenPositive) const {
  SplitAmount out;
  out.amount = static_cast<double>(minor) / scale_;
  // Minor units stay within ±2^53, so the key has room for the sign flag.
  auto [it, fresh] = texts_.try_emplace(minor * 2 + (plusWhenPositive ? 1 : 0));
  if (fresh) {
    std::string& text = it->second;
    if (minor < 0)
      text = kMinus;
    else if (minor > 0 && plusWhenPositive)
      text = "+";
    const double size = static_cast<double>(minor < 0 ? -minor : minor) / scale_;
    text += formatNumber(size, digits_, digits_, numberFormat_);
    text += ' ';
    text += currency_;
  }
  out.text = it->second;
  return out;
}

namespace {

// Everyone's paid amount, share and balance, in minor units.
struct Balances {
  std::vector<std::int64_t> paid;
  std::vector<std::int64_t> share;
  std::vector<std::int64_t> balances;
};

Balances balancesOf(const Ledger& ledger) {
  ShareLedger shares = shareOutPlaced(ledger.names().size(), ledger.entries(), ledger.forPlaces());
  Balances b{std::move(shares.paid), std::move(shares.share), {}};
  b.balances.resize(b.paid.size());
  for (std::size_t i = 0; i < b.paid.size(); ++i) b.balances[i] = b.paid[i] - b.share[i];
  return b;
}

// The summary but for its people and payments.
SplitSummary summaryHead(const Ledger& ledger) {
  SplitSummary out;
  out.currency = ledger.currency();
  std::int64_t total = 0;
  out.lines.reserve(ledger.entries().size());
  for (const PlacedEntry& e : ledger.entries()) {
    total += e.amount;
    out.lines.push_back(e.line);
  }
  out.total = ledger.amount(total, false);
  out.error = ledger.error();
  return out;
}

SharedList<PersonBalance> personBalances(const Ledger& ledger, const Balances& b) {
  std::vector<PersonBalance> people;
  people.reserve(b.paid.size());
  for (std::size_t i = 0; i < b.paid.size(); ++i)
    people.push_back(PersonBalance{ledger.displayName(i), ledger.amount(b.paid[i], false),
                                   ledger.amount(b.share[i], false),
                                   ledger.amount(b.balances[i], true)});
  return people;
}

SharedList<Payment> payments(const Ledger& ledger, const Balances& b) {
  const std::vector<Transfer> transfers = settleBalances(b.balances);
  std::vector<Payment> out;
  out.reserve(transfers.size());
  for (const Transfer& t : transfers)
    out.push_back(Payment{ledger.displayName(t.from), ledger.displayName(t.to),
                          ledger.amount(t.amount, false)});
  return out;
}

}  // namespace

std::optional<SplitSummary> settle(const Ledger& ledger) {
  if (!ledger.hasPaidLines()) return std::nullopt;
  const Balances b = balancesOf(ledger);
  SplitSummary out = summaryHead(ledger);
  out.people = personBalances(ledger, b);
  out.payments = payments(ledger, b);
  return out;
}

namespace {

// A list of `memory`'s to write again: the same one when nobody else holds it, else a copy of
// it (a caller may still hold the previous result: the module's result encoder always does,
// to know the lists it wrote last time), whose entries that stay need not be made again.
template <class T>
std::vector<T>& writable(std::shared_ptr<std::vector<T>>& list, bool& keep) {
  if (!list) {
    list = std::make_shared<std::vector<T>>();
    keep = false;
  } else if (list.use_count() > 1) {
    list = keep ? std::make_shared<std::vector<T>>(*list) : std::make_shared<std::vector<T>>();
  }
  return *list;
}

}  // namespace

std::optional<SplitSummary> settle(Ledger&& ledger, SettleMemory& memory) {
  ledger.close();
  std::optional<SplitSummary> out;
  if (ledger.hasPaidLines()) {
    Balances b = balancesOf(ledger);
    out = summaryHead(ledger);
    // The same people in the same order: those whose amounts are the same keep their
    // entries; the payments follow from the balances alone.
    bool samePeople = ledger.sameNamesAsPrevious() && memory.people && memory.payments;
    bool samePayments = samePeople && memory.balances == b.balances;
    if (!samePeople || memory.paid != b.paid || memory.share != b.share) {
      std::vector<PersonBalance>& people = writable(memory.people, samePeople);
      const std::size_t n = b.paid.size();
      people.resize(std::min(people.size(), n));
      people.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        if (samePeople && i < people.size() && memory.paid[i] == b.paid[i] &&
            memory.share[i] == b.share[i])
          continue;
        PersonBalance p{ledger.displayName(i), ledger.amount(b.paid[i], false),
                        ledger.amount(b.share[i], false), ledger.amount(b.balances[i], true)};
        if (i < people.size())
          people[i] = std::move(p);
        else
          people.push_back(std::move(p));
      }
    }
    if (!samePayments) {
      std::vector<Transfer> transfers = settleBalances(b.balances);
      // With the same people, a payment of the same two people and amount at the same place
      // is the entry already there: a change of one balance mostly leaves the others' alone.
      bool keep = samePeople;
      std::vector<Payment>& payments = writable(memory.payments, keep);
      const std::size_t kept = keep ? std::min(payments.size(), memory.transfers.size()) : 0;
      payments.resize(transfers.size());
      for (std::size_t k = 0; k < transfers.size(); ++k) {
        if (k < kept && memory.transfers[k] == transfers[k]) continue;
        Payment& p = payments[k];
        p.from = ledger.displayName(transfers[k].from);
        p.to = ledger.displayName(transfers[k].to);
        p.amount = ledger.amount(transfers[k].amount, false);
      }
      memory.transfers = std::move(transfers);
    }
    out->people = SharedList<PersonBalance>(memory.people);
    out->payments = SharedList<Payment>(memory.payments);
    memory.paid = std::move(b.paid);
    memory.share = std::move(b.share);
    memory.balances = std::move(b.balances);
  } else {
    memory.people.reset();
    memory.payments.reset();
    memory.transfers.clear();
  }
  memory.ledger.reset();
  memory.ledger.emplace(std::move(ledger));
  return out;
}

}  // namespace vorlin
