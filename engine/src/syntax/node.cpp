/*
 * Turns the syntax tree's enums into their fixed texts, compares two trees by value and writes a
 * tree out as bracketed text. Comparison goes down both trees in step: the kind and the own fields
 * of a node pair are checked first, then their children pairwise. Writing is a mutual recursion in
 * which one function opens a node's brackets, a visitor fills them by kind, and each child goes
 * back through the first function. Both walks only read the nodes and recurse once per level, so
 * they rely on the grammar's limit on tree height. A new node kind needs its place in the name
 * table, the field comparison, the child list and the writer.
 */
#include "syntax/node.hpp"

#include <algorithm>
#include <utility>

#include "testing.hpp"
#include "vorlin/numtext.hpp"

namespace vorlin {

// The text is also the head that `Writer` gives a `Bin` node, which shows its operator and not
// "bin". The switch has no default, so a compiler can warn about an enumerator left out; "?" is
// reached only by a value that is none of them.
std::string_view binOpText(BinOp op) {
  switch (op) {
    case BinOp::Add: return "+";
    case BinOp::Sub: return "-";
    case BinOp::Mul: return "*";
    case BinOp::Div: return "/";
    case BinOp::Pow: return "^";
    case BinOp::Mod: return "mod";
    case BinOp::And: return "&";
    case BinOp::Or: return "|";
    case BinOp::Xor: return "xor";
    case BinOp::Shl: return "<<";
    case BinOp::Shr: return ">>";
  }
  return "?";
}

std::string_view percentOpText(PercentOp op) {
  switch (op) {
    case PercentOp::Of: return "of";
    case PercentOp::Off: return "off";
    case PercentOp::On: return "on";
  }
  return "?";
}

std::string_view relOpText(RelOp op) {
  switch (op) {
    case RelOp::From: return "from";
    case RelOp::After: return "after";
    case RelOp::Before: return "before";
  }
  return "?";
}

std::string_view keywordText(Keyword k) {
  switch (k) {
    case Keyword::Prev: return "prev";
    case Keyword::Today: return "today";
    case Keyword::Tomorrow: return "tomorrow";
    case Keyword::Yesterday: return "yesterday";
    case Keyword::Now: return "now";
  }
  return "?";
}

// These texts serve twice: in the written tree and as the keys that `aggregateNamed` compares
// with, so changing one changes which names are found.
std::string_view aggregateText(Aggregate f) {
  switch (f) {
    case Aggregate::Sum: return "sum";
    case Aggregate::Total: return "total";
    case Aggregate::Avg: return "avg";
    case Aggregate::Min: return "min";
    case Aggregate::Max: return "max";
    case Aggregate::Median: return "median";
  }
  return "?";
}

// Tries each aggregate's own text in turn, so the two directions cannot disagree. The match is
// exact: "avg" gives Avg, while "Avg" and "mean" give nothing. An aggregate missing from this list
// is never found, even if it has a text.
std::optional<Aggregate> aggregateNamed(std::string_view name) {
  for (Aggregate f : {Aggregate::Sum, Aggregate::Total, Aggregate::Avg, Aggregate::Min,
                      Aggregate::Max, Aggregate::Median})
    if (aggregateText(f) == name) return f;
  return std::nullopt;
}

std::string_view nodeKindName(NodeKind k) {
  switch (k) {
    case NodeKind::Num: return "num";
    case NodeKind::Clock: return "clock";
    case NodeKind::Unit: return "unit";
    case NodeKind::Cur: return "cur";
    case NodeKind::Pct: return "pct";
    case NodeKind::Neg: return "neg";
    case NodeKind::Fact: return "fact";
    case NodeKind::Bin: return "bin";
    case NodeKind::PctOp: return "pctop";
    case NodeKind::PctWhat: return "pctwhat";
    case NodeKind::AsPct: return "aspct";
    case NodeKind::Per: return "per";
    case NodeKind::Call: return "call";
    case NodeKind::Name: return "name";
    case NodeKind::Count: return "count";
    case NodeKind::Kw: return "kw";
    case NodeKind::Agg: return "agg";
    case NodeKind::Date: return "date";
    case NodeKind::Tod: return "tod";
    case NodeKind::Rel: return "rel";
    case NodeKind::Ago: return "ago";
    case NodeKind::Conv: return "conv";
  }
  return "num";
}

static std::string_view targetKindName(TargetKind k) {
  switch (k) {
    case TargetKind::Fmt: return "fmt";
    case TargetKind::Cur: return "cur";
    case TargetKind::Unit: return "unit";
    case TargetKind::Zone: return "zone";
  }
  return "fmt";
}

namespace {

// Two nulls are equal through the pointer test; a null and a zone are not. Different pointers
// still match when the zones compare equal by value.
bool sameZone(const Zone* x, const Zone* y) { return x == y || (x && y && *x == *y); }

// The fields of two nodes of the same kind, children left out.
struct SameFields {
  // Must be of the same kind as the node visited, since each overload reads it with `as`, which
  // only asserts the kind. `sameTree` checks that first.
  const Node& other;
  bool operator()(const NumNode& x) const { return x.v == other.as<NumNode>().v; }
  bool operator()(const ClockNode& x) const { return x.parts == other.as<ClockNode>().parts; }
  bool operator()(const UnitNode& x) const {
    const auto& y = other.as<UnitNode>();
    // The order of the atoms counts: the same atoms in another order make a different node.
    return std::equal(x.atoms.begin(), x.atoms.end(), y.atoms.begin(), y.atoms.end());
  }
  bool operator()(const CurNode& x) const { return x.code == other.as<CurNode>().code; }
  bool operator()(const BinNode& x) const { return x.op == other.as<BinNode>().op; }
  bool operator()(const PctOpNode& x) const { return x.op == other.as<PctOpNode>().op; }
  bool operator()(const PctWhatNode& x) const { return x.op == other.as<PctWhatNode>().op; }
  bool operator()(const AsPctNode& x) const { return x.op == other.as<AsPctNode>().op; }
  bool operator()(const CallNode& x) const {
    const auto& y = other.as<CallNode>();
    // The sizes must be compared here: `sameTree` walks the children by the first node's count and
    // indexes the second's with it.
    return x.f == y.f && x.args.size() == y.args.size();
  }
  bool operator()(const NameNode& x) const { return x.name == other.as<NameNode>().name; }
  bool operator()(const CountNode& x) const { return x.word == other.as<CountNode>().word; }
  bool operator()(const KwNode& x) const {
    const auto& y = other.as<KwNode>();
    return x.k == y.k && sameZone(x.zone, y.zone);
  }
  bool operator()(const AggNode& x) const {
    const auto& y = other.as<AggNode>();
    return x.f == y.f && x.tag == y.tag;
  }
  bool operator()(const DateNode& x) const {
    const auto& y = other.as<DateNode>();
    // A missing year equals only another missing year, never a given one.
    return x.y == y.y && x.m == y.m && x.d == y.d;
  }
  bool operator()(const TodNode& x) const {
    const auto& y = other.as<TodNode>();
    return x.h == y.h && x.m == y.m && x.s == y.s && sameZone(x.zone, y.zone);
  }
  bool operator()(const RelNode& x) const { return x.op == other.as<RelNode>().op; }
  bool operator()(const ConvNode& x) const { return x.to == other.as<ConvNode>().to; }
  // Pct, Neg, Fact, Per, Ago: nothing but children.
  bool operator()(const Node&) const { return true; }
};

// The children of a node, in order, with a null for one that is missing.
std::vector<const Node*> childrenOf(const Node& n) {
  // Nulls are kept, unlike in `forEachChild`, so that a child's position tells its role and two
  // nodes of one fixed-size kind give lists of equal length.
  switch (n.t) {
    case NodeKind::Unit: return {n.as<UnitNode>().e};
    case NodeKind::Cur: return {n.as<CurNode>().e};
    case NodeKind::Pct: return {n.as<PctNode>().e};
    case NodeKind::Neg: return {n.as<NegNode>().e};
    case NodeKind::Fact: return {n.as<FactNode>().e};
    case NodeKind::Count: return {n.as<CountNode>().e};
    case NodeKind::Ago: return {n.as<AgoNode>().e};
    case NodeKind::Conv: return {n.as<ConvNode>().e};
    case NodeKind::Bin: return {n.as<BinNode>().a, n.as<BinNode>().b};
    case NodeKind::AsPct: return {n.as<AsPctNode>().a, n.as<AsPctNode>().b};
    case NodeKind::Per: return {n.as<PerNode>().a, n.as<PerNode>().b};
    case NodeKind::Rel: return {n.as<RelNode>().a, n.as<RelNode>().b};
    case NodeKind::PctOp: return {n.as<PctOpNode>().p, n.as<PctOpNode>().e};
    case NodeKind::PctWhat: return {n.as<PctWhatNode>().p, n.as<PctWhatNode>().e};
    case NodeKind::Call: {
      const auto& args = n.as<CallNode>().args;
      return {args.begin(), args.end()};
    }
    // The leaves: Num, Clock, Name, Kw, Agg, Date and Tod. A kind with children that ended up here
    // would have them left out of `sameTree`.
    default: return {};
  }
}

}  // namespace

bool sameTree(const Node* x, const Node* y) {
  // Also settles missing children: null matches only null.
  if (!x || !y) return !x && !y;
  // Saves walking a shared subtree. It also makes a node equal to itself when its number is a NaN,
  // which the field comparison would deny.
  if (x == y) return true;
  // The kind test has to come first, because `SameFields` casts `y` to the kind of `x`.
  if (x->t != y->t || !visitNode(*x, SameFields{*y})) return false;
  const std::vector<const Node*> a = childrenOf(*x), b = childrenOf(*y);
  // `b` is as long as `a` here: the kinds are equal, and for calls the field comparison has
  // matched the argument counts.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!sameTree(a[i], b[i])) return false;
  return true;
}

namespace {

// Quotes and backslashes inside get a backslash, so a name as written cannot end its quotes early
// or pass for brackets of the tree.
void appendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

// Each atom brings its own leading space, so an empty list writes nothing. An atom with id m and
// power 2 gives " m^2", or " m~^2" when its `word` flag is set; power 1 is left out.
void appendAtoms(std::string& out, std::span<const UnitAtom> atoms) {
  for (const UnitAtom& atom : atoms) {
    out.push_back(' ');
    out += atom.id;
    if (atom.word) out.push_back('~');
    if (atom.pow != 1) {
      out.push_back('^');
      out += numberToText(atom.pow);
    }
  }
}

void appendZone(std::string& out, const Zone* zone) {
  if (!zone) return;
  out.push_back(' ');
  out += zone->id;
}

// Declared ahead because `appendChild` and `Writer` call it while it calls `Writer`.
void appendNode(std::string& out, const Node& n);

void appendChild(std::string& out, const Node* child) {
  out.push_back(' ');
  if (child) {
    appendNode(out, *child);
  } else {
    // Holds the place of a missing child, so that the next one is not read as the first.
    out += "null";
  }
}

// The inside of a node's brackets.
struct Writer {
  std::string& out;
  // Writes nothing, as `appendNode` handles numbers before visiting; the overload must exist
  // because `visitNode` compiles a call for every kind.
  void operator()(const NumNode&) const {}
  void operator()(const ClockNode& n) const {
    out += "clock";
    for (int part : n.parts) {
      out.push_back(' ');
      out += numberToText(part);
    }
  }
  void operator()(const UnitNode& n) const {
    out += "unit";
    appendChild(out, n.e);
    appendAtoms(out, n.atoms);
  }
  void operator()(const CurNode& n) const {
    out += "cur";
    appendChild(out, n.e);
    out.push_back(' ');
    out += n.code;
  }
  void wrapped(const Node& n, const Node* e) const {
    out += nodeKindName(n.t);
    appendChild(out, e);
  }
  void operator()(const PctNode& n) const { wrapped(n, n.e); }
  void operator()(const NegNode& n) const { wrapped(n, n.e); }
  void operator()(const FactNode& n) const { wrapped(n, n.e); }
  void operator()(const AgoNode& n) const { wrapped(n, n.e); }
  void operator()(const BinNode& n) const {
    out += binOpText(n.op);
    appendChild(out, n.a);
    appendChild(out, n.b);
  }
  // A Pct node of 10 applied with "of" to 50 comes out as "(pctop of (pct 10) 50)". The kind name
  // in front keeps the three percentage kinds apart, since they share the same operators.
  void percent(const Node& n, PercentOp op, const Node* first, const Node* second) const {
    out += nodeKindName(n.t);
    out.push_back(' ');
    out += percentOpText(op);
    appendChild(out, first);
    appendChild(out, second);
  }
  void operator()(const PctOpNode& n) const { percent(n, n.op, n.p, n.e); }
  void operator()(const PctWhatNode& n) const { percent(n, n.op, n.p, n.e); }
  void operator()(const AsPctNode& n) const { percent(n, n.op, n.a, n.b); }
  void operator()(const RelNode& n) const {
    out += "rel ";
    out += relOpText(n.op);
    appendChild(out, n.a);
    appendChild(out, n.b);
  }
  void operator()(const PerNode& n) const {
    out += "per";
    appendChild(out, n.a);
    appendChild(out, n.b);
  }
  void operator()(const CallNode& n) const {
    out += "call ";
    out += n.f;
    for (const Node* arg : n.args) appendChild(out, arg);
  }
  void operator()(const NameNode& n) const {
    out += "name ";
    appendQuoted(out, n.name);
  }
  void operator()(const CountNode& n) const {
    out += "count";
    appendChild(out, n.e);
    out.push_back(' ');
    appendQuoted(out, n.word);
  }
  void operator()(const KwNode& n) const {
    out += "kw ";
    out += keywordText(n.k);
    appendZone(out, n.zone);
  }
  void operator()(const AggNode& n) const {
    out += "agg ";
    out += aggregateText(n.f);
    // No tag writes nothing, so "(agg sum)" covers the lines above and "(agg sum #food)" those of
    // a tag.
    if (n.tag) {
      out += " #";
      out += *n.tag;
    }
  }
  void operator()(const DateNode& n) const {
    out += "date ";
    // The underscore keeps three fields when the year is missing: 14 March gives "(date _ 3 14)".
    out += n.y ? numberToText(*n.y) : std::string("_");
    out.push_back(' ');
    out += numberToText(n.m);
    out.push_back(' ');
    out += numberToText(n.d);
  }
  void operator()(const TodNode& n) const {
    out += "tod ";
    // The parts are plain numbers without padding: five past nine is "9:5:0".
    out += numberToText(n.h);
    out.push_back(':');
    out += numberToText(n.m);
    out.push_back(':');
    out += numberToText(n.s);
    appendZone(out, n.zone);
  }
  void operator()(const ConvNode& n) const {
    out += "conv";
    appendChild(out, n.e);
    // The target has brackets of its own, headed by its kind, which sets it apart from the
    // converted child. Only the field that belongs to that kind is written.
    out += " (";
    out += targetKindName(n.to.t);
    switch (n.to.t) {
      case TargetKind::Fmt:
        out.push_back(' ');
        out += targetFormatName(n.to.f);
        break;
      case TargetKind::Cur:
        out.push_back(' ');
        out += n.to.code;
        break;
      case TargetKind::Unit: appendAtoms(out, n.to.atoms); break;
      case TargetKind::Zone: appendZone(out, n.to.zone); break;
    }
    out.push_back(')');
  }
};

void appendNode(std::string& out, const Node& n) {
  // Numbers stand bare, without brackets or a kind name, so 1 + 2 * 3 reads "(+ 1 (* 2 3))".
  if (n.t == NodeKind::Num) {
    out += numberToText(n.as<NumNode>().v);
    return;
  }
  out.push_back('(');
  visitNode(n, Writer{out});
  out.push_back(')');
}

}  // namespace

std::string nodeText(const Node& node) {
  std::string out;
  appendNode(out, node);
  return out;
}

}  // namespace vorlin
