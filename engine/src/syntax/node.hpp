// The syntax tree of one reading of a sheet line, as the expression grammar builds it and
// the node evaluation walks it.
//
// One struct per kind of node, each with the fields of its kind and nothing else; `t`
// tells the kind and `as<T>()` gives the struct. Operators, keywords and aggregates are
// enums. The grammar makes the nodes in the arena of the parsed line (arena.hpp): children,
// lists and texts point into it, or into the engine's fixed tables (function names, unit
// ids, currency codes), so a tree is plain data, never changed once built, and goes with
// its line. Every node carries its height, which the grammar uses to keep trees shallow
// enough for the recursive walks over them (see grammar.hpp).
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/tokenizer.hpp"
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
  Bin,      // `a` `op` `b`
  PctOp,    // `op` of/off/on: `p` (a Pct node) of `e`, `e` less `p`, `e` plus `p`
  PctWhat,  // `op` of/off/on: the amount of which `e` is `p`, or which `p` off/on makes `e`
  AsPct,    // `op` of/on/off: `a` as a percentage of `b` (or on/off `b`)
  Per,      // `a` divided by `b` ("100 km in 2 h")
  Call,     // built-in function `f` (lower-cased) with `args`
  Name,     // a variable or constant `name`, as written
  Count,    // `e` counting things called `word` (as written)
  Kw,       // `k`: prev, today, tomorrow, yesterday, now (with an optional `zone`)
  Agg,      // aggregate `f` over the lines above or over those of `tag`
  Date,     // `y` (optional), `m`, `d`
  Tod,      // a time of day: `h`, `m`, `s`, optional `zone`
  Rel,      // `op` from/after/before: `b` plus or minus `a`
  Ago,      // `e` before now or today
  Conv,     // `e` converted to `to`
};

inline constexpr int kNodeKindCount = 22;

// The operators of `bin` nodes: + - * / ^ mod & | xor << >>.
enum class BinOp : std::uint8_t { Add, Sub, Mul, Div, Pow, Mod, And, Or, Xor, Shl, Shr };
// "of", "off" or "on" after a percentage (`pctop`, `pctwhat`) or in "as a % of" (`aspct`).
enum class PercentOp : std::uint8_t { Of, Off, On };
// "from", "after" or "before" between a length of time and a date or time.
enum class RelOp : std::uint8_t { From, After, Before };
enum class Keyword : std::uint8_t { Prev, Today, Tomorrow, Yesterday, Now };
// "average" and "mean" arrive as Avg.
enum class Aggregate : std::uint8_t { Sum, Total, Avg, Min, Max, Median };

// The texts of the enums as the sheet writes them ("+", "mod", "xor", "of", "before",
// "prev", "median", …).
std::string_view binOpText(BinOp op);
std::string_view percentOpText(PercentOp op);
std::string_view relOpText(RelOp op);
std::string_view keywordText(Keyword k);
std::string_view aggregateText(Aggregate f);
// The aggregate of "sum", "total", "avg", "min", "max" or "median"; none otherwise.
std::optional<Aggregate> aggregateNamed(std::string_view name);

// What every node begins with: its kind and its height.
struct Node {
  NodeKind t;
  // 1 for a leaf, else one more than the highest child (at most kMaxTreeHeight + 1).
  std::uint16_t height = 1;

  // The node as the struct of its kind, which it must be.
  template <class T>
  const T& as() const {
    assert(t == T::kind);
    return static_cast<const T&>(*this);
  }
  // The same, or null for a node of another kind (or no node).
  template <class T>
  static const T* of(const Node* node) {
    return node && node->t == T::kind ? static_cast<const T*>(node) : nullptr;
  }

 protected:
  explicit Node(NodeKind kind) : t(kind) {}
};

// Gives each struct its kind.
template <NodeKind K>
struct NodeOf : Node {
  static constexpr NodeKind kind = K;
  NodeOf() : Node(K) {}
};

struct NumNode : NodeOf<NodeKind::Num> {
  double v = 0;
};
struct ClockNode : NodeOf<NodeKind::Clock> {
  ClockParts parts;
};
struct UnitNode : NodeOf<NodeKind::Unit> {
  const Node* e = nullptr;
  std::span<const UnitAtom> atoms;
};
struct CurNode : NodeOf<NodeKind::Cur> {
  const Node* e = nullptr;
  std::string_view code;
};
struct PctNode : NodeOf<NodeKind::Pct> {
  const Node* e = nullptr;
};
struct NegNode : NodeOf<NodeKind::Neg> {
  const Node* e = nullptr;
};
struct FactNode : NodeOf<NodeKind::Fact> {
  const Node* e = nullptr;
};
struct BinNode : NodeOf<NodeKind::Bin> {
  BinOp op = BinOp::Add;
  const Node* a = nullptr;
  const Node* b = nullptr;
};
struct PctOpNode : NodeOf<NodeKind::PctOp> {
  PercentOp op = PercentOp::Of;
  const Node* p = nullptr;  // the `pct` node
  const Node* e = nullptr;
};
struct PctWhatNode : NodeOf<NodeKind::PctWhat> {
  PercentOp op = PercentOp::Of;
  const Node* p = nullptr;  // the `pct` node
  const Node* e = nullptr;
};
struct AsPctNode : NodeOf<NodeKind::AsPct> {
  PercentOp op = PercentOp::Of;
  const Node* a = nullptr;
  const Node* b = nullptr;
};
struct PerNode : NodeOf<NodeKind::Per> {
  const Node* a = nullptr;
  const Node* b = nullptr;
};
struct CallNode : NodeOf<NodeKind::Call> {
  std::string_view f;  // lower case
  std::span<const Node* const> args;
};
struct NameNode : NodeOf<NodeKind::Name> {
  std::string_view name;
};
struct CountNode : NodeOf<NodeKind::Count> {
  const Node* e = nullptr;
  std::string_view word;
};
struct KwNode : NodeOf<NodeKind::Kw> {
  Keyword k = Keyword::Prev;
  const Zone* zone = nullptr;  // "now" only
};
struct AggNode : NodeOf<NodeKind::Agg> {
  Aggregate f = Aggregate::Sum;
  std::optional<std::string_view> tag;  // lower case, without "#"
};
struct DateNode : NodeOf<NodeKind::Date> {
  std::optional<std::int32_t> y;
  std::int32_t m = 0;
  std::int32_t d = 0;
};
struct TodNode : NodeOf<NodeKind::Tod> {
  std::int32_t h = 0;
  std::int32_t m = 0;
  std::int32_t s = 0;
  const Zone* zone = nullptr;
};
struct RelNode : NodeOf<NodeKind::Rel> {
  RelOp op = RelOp::From;
  const Node* a = nullptr;
  const Node* b = nullptr;
};
struct AgoNode : NodeOf<NodeKind::Ago> {
  const Node* e = nullptr;
};
struct ConvNode : NodeOf<NodeKind::Conv> {
  const Node* e = nullptr;
  ConversionTarget to;
};

// Calls `f` with the node as the struct of its kind.
template <class F>
decltype(auto) visitNode(const Node& node, F&& f) {
  switch (node.t) {
    case NodeKind::Num: return f(node.as<NumNode>());
    case NodeKind::Clock: return f(node.as<ClockNode>());
    case NodeKind::Unit: return f(node.as<UnitNode>());
    case NodeKind::Cur: return f(node.as<CurNode>());
    case NodeKind::Pct: return f(node.as<PctNode>());
    case NodeKind::Neg: return f(node.as<NegNode>());
    case NodeKind::Fact: return f(node.as<FactNode>());
    case NodeKind::Bin: return f(node.as<BinNode>());
    case NodeKind::PctOp: return f(node.as<PctOpNode>());
    case NodeKind::PctWhat: return f(node.as<PctWhatNode>());
    case NodeKind::AsPct: return f(node.as<AsPctNode>());
    case NodeKind::Per: return f(node.as<PerNode>());
    case NodeKind::Call: return f(node.as<CallNode>());
    case NodeKind::Name: return f(node.as<NameNode>());
    case NodeKind::Count: return f(node.as<CountNode>());
    case NodeKind::Kw: return f(node.as<KwNode>());
    case NodeKind::Agg: return f(node.as<AggNode>());
    case NodeKind::Date: return f(node.as<DateNode>());
    case NodeKind::Tod: return f(node.as<TodNode>());
    case NodeKind::Rel: return f(node.as<RelNode>());
    case NodeKind::Ago: return f(node.as<AgoNode>());
    case NodeKind::Conv: break;
  }
  return f(node.as<ConvNode>());
}

// Calls `f` with each child of the node that is there, in the order of evaluation.
template <class F>
void forEachChild(const Node& node, F&& f) {
  const auto each = [&f](const Node* child) {
    if (child) f(*child);
  };
  switch (node.t) {
    case NodeKind::Unit: each(node.as<UnitNode>().e); break;
    case NodeKind::Cur: each(node.as<CurNode>().e); break;
    case NodeKind::Pct: each(node.as<PctNode>().e); break;
    case NodeKind::Neg: each(node.as<NegNode>().e); break;
    case NodeKind::Fact: each(node.as<FactNode>().e); break;
    case NodeKind::Count: each(node.as<CountNode>().e); break;
    case NodeKind::Ago: each(node.as<AgoNode>().e); break;
    case NodeKind::Conv: each(node.as<ConvNode>().e); break;
    case NodeKind::Bin:
      each(node.as<BinNode>().a);
      each(node.as<BinNode>().b);
      break;
    case NodeKind::AsPct:
      each(node.as<AsPctNode>().a);
      each(node.as<AsPctNode>().b);
      break;
    case NodeKind::Per:
      each(node.as<PerNode>().a);
      each(node.as<PerNode>().b);
      break;
    case NodeKind::Rel:
      each(node.as<RelNode>().a);
      each(node.as<RelNode>().b);
      break;
    case NodeKind::PctOp:
      each(node.as<PctOpNode>().p);
      each(node.as<PctOpNode>().e);
      break;
    case NodeKind::PctWhat:
      each(node.as<PctWhatNode>().p);
      each(node.as<PctWhatNode>().e);
      break;
    case NodeKind::Call:
      for (const Node* arg : node.as<CallNode>().args) each(arg);
      break;
    default: break;
  }
}

// Structural equality: the same kinds and fields all the way down (children compared by
// value, not by pointer).
bool sameTree(const Node* x, const Node* y);

}  // namespace vorlin
