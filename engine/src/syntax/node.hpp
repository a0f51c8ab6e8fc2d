// The syntax tree of one reading of a sheet line, as the expression grammar builds it and
// the node evaluation walks it.
//
// A tree is immutable once built: children are shared pointers to const nodes, so the
// parse caches and the readings of different lines may share them freely. Every node
// carries its height, which the grammar uses to keep trees shallow enough for the
// recursive walks over them (see grammar.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "time/zones.hpp"
#include "values/convert.hpp"
#include "values/units.hpp"

namespace vorlin {

enum class NodeKind : std::uint8_t {
  Num,      // `v`
  Clock,    // `parts` (hour, minutes[, seconds]); only ever the `e` of a Unit node
  Unit,     // `e` in the units of `atoms`
  Cur,      // `e` as money in `code` ("$" for the sheet's default currency)
  Pct,      // `e` per cent
  Neg,      // minus `e`
  Fact,     // the factorial of `e`
  Bin,      // `a` `op` `b`: + - * / ^ mod & xor << >> |
  PctOp,    // `op` of/off/on: `p` (a Pct node) of `e`, `e` less `p`, `e` plus `p`
  PctWhat,  // `op` of/off/on: the amount of which `e` is `p`, or which `p` off/on makes `e`
  AsPct,    // `op` of/on/off: `a` as a percentage of `b` (or on/off `b`)
  Per,      // `a` divided by `b` ("100 km in 2 h")
  Call,     // built-in function `f` (lower-cased) with `args`
  Name,     // a variable or constant `name`, as written
  Count,    // `e` counting things called `word` (as written)
  Kw,       // `k`: prev, today, tomorrow, yesterday, now (with an optional `zone`)
  Agg,      // aggregate `f` (sum, total, avg, min, max, median) over the lines above or `tag`
  Date,     // `y` (optional), `m`, `d`
  Tod,      // a time of day: `h`, `m`, `s`, optional `zone`
  Rel,      // `op` from/after/before: `b` plus or minus `a`
  Ago,      // `e` before now or today
  Conv,     // `e` converted to `to`
};

inline constexpr int kNodeKindCount = 22;

struct Node;
using NodePtr = std::shared_ptr<const Node>;

// One node; `t` says which fields mean something (the others keep their defaults).
struct Node {
  NodeKind t = NodeKind::Num;
  double v = 0;                    // Num
  std::vector<int> parts;          // Clock
  NodePtr e;                       // Unit, Cur, Pct, Neg, Fact, PctOp, PctWhat, Count, Ago, Conv
  NodePtr a;                       // Bin, AsPct, Per, Rel
  NodePtr b;                       // Bin, AsPct, Per, Rel
  NodePtr p;                       // PctOp, PctWhat: the Pct node
  std::vector<NodePtr> args;       // Call
  std::vector<UnitAtom> atoms;     // Unit
  std::string op;                  // Bin, PctOp, PctWhat, AsPct, Rel
  std::string code;                // Cur
  std::string f;                   // Call, Agg
  std::string name;                // Name
  std::string word;                // Count
  std::string k;                   // Kw
  std::optional<std::string> tag;  // Agg
  std::optional<Zone> zone;        // Kw ("now" only), Tod
  std::optional<int> y;            // Date
  int m = 0;                       // Date: the month; Tod: the minutes
  int d = 0;                       // Date
  int h = 0;                       // Tod
  int s = 0;                       // Tod
  std::optional<ConversionTarget> to;  // Conv
  // 1 for a leaf, else one more than the highest child; set by `makeNode`.
  int height = 1;
};

// Structural equality: the same kinds and fields all the way down (children compared by
// value, not by pointer).
bool sameTree(const Node& x, const Node& y);
bool sameTree(const NodePtr& x, const NodePtr& y);

}  // namespace vorlin
