// Node evaluation: the syntax tree of one reading of a line turned into a `Value` in the
// line's evaluation context, with the constants, the running sums of the values above, the
// aggregates over them and the bitwise operations.
//
// Evaluation is a pure, recursive walk of the tree (its height is bounded by the grammar):
// operands first, left to right, then the node's own rule. Every problem is a `CalcError`
// that ends the line's evaluation; nothing is written into the context apart from the units
// and unit systems the unit operations note on the line.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "evaluation/tag_table.hpp"
#include "syntax/node.hpp"
#include "text/name_hash.hpp"
#include "time/zones.hpp"
#include "values/value.hpp"
#include "vorlin/error.hpp"
#include "vorlin/records.hpp"

namespace vorlin {

// The sheet's variables by exact, case-sensitive name, looked up by any text.
using VariableMap = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

// What the evaluation of one line sees. The sheet run builds it once and carries it from
// line to line, storing each line's value in `vars`, `prev`, `block` and the sums.
struct EvalContext {
  EngineOptions opts;
  Zone zone{"UTC", std::nullopt};  // the sheet's zone, from `opts.timeZone`
  std::int64_t today = 0;          // the day number of `opts.now` in `zone`
  VariableMap vars;
  std::optional<Value> prev;  // the nearest answer above
  std::vector<Value> block;   // the counting values since the last empty line
  std::optional<RunningSum> blockSum;
  std::optional<RunningSum> allSum;
  TagTable tagged;
  // Set when an evaluation read the instant `now` itself (not only the day it falls on):
  // a line that did not read it gives the same under another `now` on the same day.
  bool readNow = false;
  // Changes whenever the run empties or replaces its lists (the block, the tags' values),
  // which otherwise only grow; and what the aggregates keep of them.
  std::uint64_t listsEpoch = 0;
  std::shared_ptr<struct ListOrders> listOrders;
  // Wall-clock conversions; null: the clock over the system time-zone database.
  ZoneClock* clock = nullptr;
  // What the value operations read (currency, rates, units, zone, clock, variables) and
  // the units and unit systems met on the current line (`lineUnits`, `lineSys`). The
  // evaluator refreshes everything but the line's units from the fields above on each call,
  // so a copied or moved context stays sound.
  ValueContext values;

  // A context for a run with these options: the zone named by `timeZone` (UTC when it
  // names none) and today in it.
  static EvalContext forOptions(EngineOptions opts, ZoneClock* clock = nullptr);

  // Points `values` at this context's options, zone and variables.
  ValueContext& valueContext();

  // The variable of exactly that name, or null.
  const Value* variable(std::string_view name) const {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : &it->second;
  }

  // The context whose variables `values.variable` reads: it is set again only when this
  // context is a copy or was moved, not on every call.
  const EvalContext* variablesOf = nullptr;
};

// The named constants, matched lower-cased: pi and π, e, tau.
std::optional<double> constantValue(std::string_view name);

// A name the run may take as known: a variable exactly as written, or a constant.
bool isKnownName(std::string_view name, const EvalContext& ctx);

Expected<Value> evaluateNode(const Node& node, EvalContext& ctx);

// `sum` (or none) with `value` added.
RunningSum addToSum(const std::optional<RunningSum>& sum, const Value& value, EvalContext& ctx);
// The same in place: what the running sums of a run do on every counted line.
void addIntoSum(std::optional<RunningSum>& sum, const Value& value, EvalContext& ctx);

// The values added left to right from the first; none fails with "There's nothing above to
// add up.".
Expected<Value> sumValues(const std::vector<Value>& values, EvalContext& ctx);

// Sum and total add the values up; avg, min, max and median as their names say.
Expected<Value> aggregateValues(Aggregate f, const std::vector<Value>& values, EvalContext& ctx);

// The same over one of the run's lists (the block, or a tag's values) with its running sum:
// avg divides the running sum, and what min, max and median order by is kept with the
// list and extended as it grows, so that many aggregate lines over one long list cost
// about as much as the list itself. The list only grows until `listsEpoch` changes.
Expected<Value> aggregateRunList(Aggregate f, const std::vector<Value>& values,
                                 const std::optional<RunningSum>& sum, EvalContext& ctx);

// What min, max and median order by: a date's midnight and a time's instant in
// milliseconds, money in the default currency, any other quantity its number.
Expected<double> orderKey(const Value& value, EvalContext& ctx);

// Every value of the same kind as the first (the same dimension, money or not, percentage
// or not, absolute temperature or not); else "Can't compare … and …." for the first that
// is not.
std::optional<CalcError> requireComparable(const std::vector<Value>& values);

// The five bitwise operators ("&", "|", "xor", "<<", ">>") on the exact whole numbers,
// negative ones in two's complement, with unlimited precision; shifts of at most 1,024
// places either way.
Expected<Value> bitwiseValues(std::string_view op, const Value& a, const Value& b);

}  // namespace vorlin
