#include "syntax/node.hpp"

#include <algorithm>
#include <utility>

#include "testing.hpp"
#include "vorlin/numtext.hpp"

namespace vorlin {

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

NodePtr makeNode(Node node) {
  int h = 0;
  for (const NodePtr* child : {&node.e, &node.a, &node.b, &node.p})
    if (*child) h = std::max(h, (*child)->height);
  for (const NodePtr& arg : node.args)
    if (arg) h = std::max(h, arg->height);
  node.height = h + 1;
  return std::make_shared<const Node>(std::move(node));
}

bool sameTree(const NodePtr& x, const NodePtr& y) {
  if (!x || !y) return !x && !y;
  return x == y || sameTree(*x, *y);
}

bool sameTree(const Node& x, const Node& y) {
  if (x.t != y.t || x.v != y.v || x.parts != y.parts || x.atoms != y.atoms || x.op != y.op ||
      x.code != y.code || x.f != y.f || x.name != y.name || x.word != y.word || x.k != y.k ||
      x.tag != y.tag || x.zone != y.zone || x.y != y.y || x.m != y.m || x.d != y.d || x.h != y.h ||
      x.s != y.s || x.to != y.to || x.args.size() != y.args.size())
    return false;
  if (!sameTree(x.e, y.e) || !sameTree(x.a, y.a) || !sameTree(x.b, y.b) || !sameTree(x.p, y.p))
    return false;
  for (std::size_t i = 0; i < x.args.size(); ++i)
    if (!sameTree(x.args[i], y.args[i])) return false;
  return true;
}

namespace {

void appendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

void appendAtoms(std::string& out, const std::vector<UnitAtom>& atoms) {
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

void appendZone(std::string& out, const std::optional<Zone>& zone) {
  if (!zone) return;
  out.push_back(' ');
  out += zone->id;
}

void appendNode(std::string& out, const Node& n);

void appendChild(std::string& out, const NodePtr& child) {
  out.push_back(' ');
  if (child) {
    appendNode(out, *child);
  } else {
    out += "null";
  }
}

void appendNode(std::string& out, const Node& n) {
  if (n.t == NodeKind::Num) {
    out += numberToText(n.v);
    return;
  }
  out.push_back('(');
  switch (n.t) {
    case NodeKind::Num: break;
    case NodeKind::Clock:
      out += "clock";
      for (int part : n.parts) {
        out.push_back(' ');
        out += numberToText(part);
      }
      break;
    case NodeKind::Unit:
      out += "unit";
      appendChild(out, n.e);
      appendAtoms(out, n.atoms);
      break;
    case NodeKind::Cur:
      out += "cur";
      appendChild(out, n.e);
      out.push_back(' ');
      out += n.code;
      break;
    case NodeKind::Pct:
    case NodeKind::Neg:
    case NodeKind::Fact:
    case NodeKind::Ago:
      out += nodeKindName(n.t);
      appendChild(out, n.e);
      break;
    case NodeKind::Bin:
      out += n.op;
      appendChild(out, n.a);
      appendChild(out, n.b);
      break;
    case NodeKind::PctOp:
    case NodeKind::PctWhat:
      out += nodeKindName(n.t);
      out.push_back(' ');
      out += n.op;
      appendChild(out, n.p);
      appendChild(out, n.e);
      break;
    case NodeKind::AsPct:
    case NodeKind::Rel:
      out += nodeKindName(n.t);
      out.push_back(' ');
      out += n.op;
      appendChild(out, n.a);
      appendChild(out, n.b);
      break;
    case NodeKind::Per:
      out += "per";
      appendChild(out, n.a);
      appendChild(out, n.b);
      break;
    case NodeKind::Call:
      out += "call ";
      out += n.f;
      for (const NodePtr& arg : n.args) appendChild(out, arg);
      break;
    case NodeKind::Name:
      out += "name ";
      appendQuoted(out, n.name);
      break;
    case NodeKind::Count:
      out += "count";
      appendChild(out, n.e);
      out.push_back(' ');
      appendQuoted(out, n.word);
      break;
    case NodeKind::Kw:
      out += "kw ";
      out += n.k;
      appendZone(out, n.zone);
      break;
    case NodeKind::Agg:
      out += "agg ";
      out += n.f;
      if (n.tag) {
        out += " #";
        out += *n.tag;
      }
      break;
    case NodeKind::Date:
      out += "date ";
      out += n.y ? numberToText(*n.y) : std::string("_");
      out.push_back(' ');
      out += numberToText(n.m);
      out.push_back(' ');
      out += numberToText(n.d);
      break;
    case NodeKind::Tod:
      out += "tod ";
      out += numberToText(n.h);
      out.push_back(':');
      out += numberToText(n.m);
      out.push_back(':');
      out += numberToText(n.s);
      appendZone(out, n.zone);
      break;
    case NodeKind::Conv:
      out += "conv";
      appendChild(out, n.e);
      out += " (";
      if (n.to) {
        out += targetKindName(n.to->t);
        switch (n.to->t) {
          case TargetKind::Fmt:
            out.push_back(' ');
            out += targetFormatName(n.to->f);
            break;
          case TargetKind::Cur:
            out.push_back(' ');
            out += n.to->code;
            break;
          case TargetKind::Unit: appendAtoms(out, n.to->atoms); break;
          case TargetKind::Zone: appendZone(out, n.to->zone); break;
        }
      }
      out.push_back(')');
      break;
  }
  out.push_back(')');
}

}  // namespace

std::string nodeText(const Node& node) {
  std::string out;
  appendNode(out, node);
  return out;
}

}  // namespace vorlin
