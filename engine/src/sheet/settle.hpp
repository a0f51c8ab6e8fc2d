// Settle-up: who paid what, each person's fair share and balance, and the fewest transfers
// that settle every balance.
//
// Everything is counted in whole minor units (cents) of one currency, held in 64-bit
// integers, so shares and balances add up exactly and all balances sum to zero. The
// fewest transfers come from an exact search while at most `maxExactPeople` people have a
// non-zero balance; beyond that the largest debtor repeatedly pays the largest creditor.
//
// The sheet run feeds a `Ledger` one paid line at a time and asks `settle` for the
// `SplitSummary`:
//
//   Ledger ledger(options, settleCode, declaredPeople);
//   for (each line with a payer, in line order) ledger.addPaidLine(i, payer, forNames, value);
//   std::optional<SplitSummary> split = settle(ledger);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/text_index.hpp"
#include "values/value.hpp"
#include "vorlin/records.hpp"

namespace vorlin {

// Above this many non-zero balances the exact search gives way to the greedy rule.
inline constexpr std::size_t maxExactPeople = 14;

// The largest amount, in minor units, a paid line or all of them together may reach:
// every integer up to 2^53 is a double exactly, so the amounts handed out stay exact.
inline constexpr std::int64_t kMaxSettleMinor = std::int64_t{1} << 53;

// A quantity without currency, percentage, temperature or dimension: a plain number.
bool isPlainAmount(const Value* value);
inline bool isPlainAmount(const Value& value) { return isPlainAmount(&value); }

// A value that can enter the split: a quantity that is not a percentage and is money or a
// plain amount. None (null) cannot.
bool isSplittable(const Value* value);
inline bool isSplittable(const Value& value) { return isSplittable(&value); }

// ---------------------------------------------------------------- the ledger arithmetic

// One paid line that entered the split.
struct SplitEntry {
  std::int32_t line = 0;
  std::string payer;        // lower case
  std::int64_t amount = 0;  // minor units of the split currency; negative for a refund
  // Lower-cased names after "for"; none (or empty) means everybody in the split.
  std::optional<std::vector<std::string>> forNames;
};

// What everyone paid and owes; `paid` and `share` are indexed like `names`.
struct ShareLedger {
  std::vector<std::string> names;  // lower case, first-seen order, each once
  std::vector<std::int64_t> paid;
  std::vector<std::int64_t> share;
};

// The names are the declared people, then each entry's payer and "for" names, each once at
// its first place. An entry is shared among its "for" names (repeats dropped) or, without
// any, among every name of the ledger; the first |remainder| beneficiaries carry one unit
// more (one unit less for a negative amount), so an entry's shares add up to it exactly.
ShareLedger shareOut(std::span<const SplitEntry> entries, std::span<const std::string> declared);

// An entry of `shareOut` with its names given by their places in a `TextSet` of the
// lower-cased names, in first-seen order: the
// payer, and the "for" names `forPlaces[forFrom, forTo)` (none: everybody).
struct PlacedEntry {
  std::int32_t line = 0;
  std::size_t payer = 0;
  std::int64_t amount = 0;
  std::size_t forFrom = 0;
  std::size_t forTo = 0;
};

// `shareOut` over `people` names already placed; gives `paid` and `share` (and no names).
ShareLedger shareOutPlaced(std::size_t people, std::span<const PlacedEntry> entries,
                           std::span<const std::size_t> forPlaces);

// One transfer between two people, given by their positions in the ledger's names.
struct Transfer {
  std::size_t from = 0;
  std::size_t to = 0;
  std::int64_t amount = 0;  // positive, minor units
  friend bool operator==(const Transfer&, const Transfer&) = default;
};

// Partitions people with non-zero balances (at most `maxExactPeople`, given by their
// balances in names order) into as many zero-sum groups as possible; each group lists
// positions into `balances`, groups in the order the search reads them back.
std::vector<std::vector<std::size_t>> zeroSumGroups(std::span<const std::int64_t> balances);

// The transfers that settle one group (positions into `balances`, which is indexed like the
// ledger's names): the most negative balance pays the largest positive one the smaller of
// the two, ties going to the person earlier in the names, until the group is even.
std::vector<Transfer> settleGroup(std::span<const std::size_t> group,
                                  std::span<const std::int64_t> balances);

// Every transfer that settles `balances` (indexed like the ledger's names, summing to
// zero): exact zero-sum groups for at most `maxExactPeople` non-zero balances, else one
// greedy group; sorted by amount, largest first, equal amounts by the payer's place in the
// names (a stable sort).
std::vector<Transfer> settleBalances(std::span<const std::int64_t> balances);

// ---------------------------------------------------------------- the ledger

// The paid lines of one sheet run on their way to the `SplitSummary`.
class Ledger {
 public:
  // `settleCode`: the currency named by the last settle line ("$" is the options' default
  // currency), none when that line names none or there is no settle line. `declared`: the
  // people of all people lines, "me" resolved, in order (repeats allowed).
  Ledger(const EngineOptions& options, std::optional<std::string_view> settleCode,
         std::span<const std::string> declared);
  // The same, starting from the ledger of the previous run (when it had the same declared
  // people, currency and number format): while the lines come with the
  // payers and "for" lists they came with there, in the same order, and enter the split as
  // they did, their names are not placed again (a "for" list of many people costs nothing
  // when another line changes). Amounts are always worked out again.
  Ledger(const EngineOptions& options, std::optional<std::string_view> settleCode,
         std::span<const std::string> declared, Ledger&& previous);

  // The code the sheet is settled in.
  const std::string& currency() const { return currency_; }

  // Offers one line with a payer, in line order: its index, the payer and "for" names as
  // written ("me" resolved) and its value. A value that cannot be split is ignored (false).
  // A splittable value always counts as a paid line; it enters the split unless it cannot
  // be converted into the split currency or is too large to count exactly in minor units,
  // and the first such failure becomes the split's error.
  bool addPaidLine(std::int32_t line, std::string_view payer,
                   const std::optional<std::vector<std::string>>& forNames, const Value& value);
  // The same for a line's result (with a payer), whose "for" list is kept by reference.
  bool addPaidLine(std::int32_t line, const LineResultPtr& result, const Value& value);
  // After the last line: what the previous ledger placed for lines beyond it goes.
  void close();

  // Whether any line was offered that could be split.
  bool hasPaidLines() const { return paidLines_ > 0; }
  // Whether the names are the previous ledger's, in the same order and spelling, and its
  // amounts are written in the same currency and number format.
  bool sameNamesAsPrevious() const { return tookOver_ && !rewound_; }

  // The entries that entered the split, their names placed in `names()`: the declared
  // people first, then each entry's payer and "for" names, as `shareOut` places them.
  const std::vector<PlacedEntry>& entries() const { return entries_; }
  const std::vector<std::size_t>& forPlaces() const { return forPlaces_; }
  const TextSet& names() const { return names_; }
  const std::optional<LineError>& error() const { return error_; }
  // The spelling first met of the name at `place`.
  const std::string& displayName(std::size_t place) const { return written_[place]; }
  // The text of an amount of minor units: a sign (the "+" only with `plusWhenPositive`;
  // U+2212 for any negative amount), exactly the currency's minor digits in the options'
  // number format, a blank and the code.
  SplitAmount amount(std::int64_t minor, bool plusWhenPositive) const;

 private:
  using NamesPtr = std::shared_ptr<const std::vector<std::string>>;
  // One line offered, and how far the names, "for" places and entries reached before it.
  struct Offered {
    std::string payer;
    NamesPtr forNames;  // null: none
    bool entered = false;
    std::size_t names = 0;
    std::size_t forPlaces = 0;
    std::size_t entries = 0;
  };
  bool offer(std::int32_t line, std::string_view payer, const NamesPtr& forNames,
             const Value& value);
  // Goes back to the state before offered line `k` of the previous ledger.
  void rewind(std::size_t k);
  // The place of a name as written, and of its lower case.
  std::size_t enterName(std::string_view written);
  std::size_t enterName(std::string_view written, std::string_view lower);
  // The places of a "for" list's names, after `forPlaces_`.
  void enterForNames(const std::vector<std::string>& names);

  std::string defaultCurrency_;
  RatesPtr rates_;
  NumberFormat numberFormat_ = NumberFormat::CommaDot;
  std::string currency_;
  int digits_ = 2;
  double scale_ = 100;
  std::vector<std::string> declared_;

  TextSet names_;                     // lower-cased
  std::vector<std::string> written_;  // by place
  std::vector<PlacedEntry> entries_;
  std::vector<std::size_t> forPlaces_;
  std::vector<Offered> offered_;
  std::int64_t absoluteTotal_ = 0;  // Σ|amount| of the entries, at most kMaxSettleMinor
  std::size_t paidLines_ = 0;
  std::optional<LineError> error_;
  // Taken over from the previous ledger: lines are matched against its offered ones, the
  // entries up to `entryCursor_` updated in place, until the first that differs.
  bool tookOver_ = false;
  bool replaying_ = false;
  bool rewound_ = false;
  std::size_t entryCursor_ = 0;
  // The texts of the amounts written so far, by minor units and whether a "+" is written: a
  // split of many people repeats a few amounts many times.
  mutable std::unordered_map<std::int64_t, std::string> texts_;
};

// What a settle-up leaves for the next run's: its ledger, everyone's amounts in minor units,
// and the lists of people and payments it handed out. When the names and amounts come out
// the same, the next settle-up hands out the same lists; otherwise it writes them again in
// place where nobody holds them any more, rewriting only the people whose amounts changed.
struct SettleMemory {
  std::optional<Ledger> ledger;
  std::vector<std::int64_t> paid;
  std::vector<std::int64_t> share;
  std::vector<std::int64_t> balances;
  std::shared_ptr<std::vector<PersonBalance>> people;
  std::shared_ptr<std::vector<Payment>> payments;
  std::vector<Transfer> transfers;  // what `payments` says, by positions into the names
};

// The settle-up of the ledger's lines; none when no paid line was offered.
std::optional<SplitSummary> settle(const Ledger& ledger);
// The same, from the previous run's `memory`, which then holds this one's (and the ledger).
std::optional<SplitSummary> settle(Ledger&& ledger, SettleMemory& memory);

}  // namespace vorlin
