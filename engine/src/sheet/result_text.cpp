// The canonical text of a sheet result (diagnostics and tests).
#include <string>

#include "syntax/parser.hpp"
#include "testing.hpp"
#include "vorlin/engine.hpp"
#include "vorlin/numtext.hpp"

namespace vorlin {

namespace {

// Writes " = text [value|unit|type]", with "-" where there is no unit, and nothing at all without
// an answer.
void answerText(std::string& out, const std::optional<Answer>& a) {
  if (!a) return;
  out += " = ";
  out += a->text;
  out += " [";
  out += a->value;
  out += "|";
  out += a->unit ? *a->unit : "-";
  out += "|";
  out += answerTypeName(a->type);
  out += "]";
}

void errorText(std::string& out, const std::optional<LineError>& e) {
  if (!e) return;
  out += " ! ";
  out += errorCodeName(e->code);
  out += " ";
  out += e->message;
}

void listText(std::string& out, const std::vector<std::string>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ",";
    out += items[i];
  }
}

void indexText(std::string& out, const std::vector<std::int32_t>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ",";
    out += std::to_string(items[i]);
  }
}

// The number stands beside its formatted text, so a difference that formatting rounds away still
// shows.
void amountText(std::string& out, const SplitAmount& a) {
  out += numberToText(a.amount);
  out += " (";
  out += a.text;
  out += ")";
}

}  // namespace

// Writes one row per sheet line, numbered from 0, then tag totals, person totals and, if there is
// one, the split with its balances and payments indented below it. Items keep the order they have
// in the result, so a change of order changes the text too.
std::string sheetResultText(const SheetResult& result) {
  std::string out;
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    // Each entry is dereferenced unchecked, so a result must hold no null line.
    const LineResult& r = *result.lines[i];
    out += std::to_string(i);
    out += " ";
    out += lineKindName(r.kind);
    answerText(out, r.answer);
    errorText(out, r.error);
    if (r.name) out += " name:" + *r.name;
    if (!r.tags.empty()) {
      out += " tags:";
      listText(out, r.tags);
    }
    if (r.paidBy) out += " paidBy:" + *r.paidBy;
    // A list that is present but empty still writes " for:", which keeps it distinct from an
    // absent one; empty tags, by contrast, write nothing.
    if (r.forNames) {
      out += " for:";
      listText(out, *r.forNames);
    }
    // The label is written even when the line has no spans.
    out += " spans:";
    if (r.spans) out += spansText(*r.spans);
    out += "\n";
  }
  for (const TagTotal& t : result.tags) {
    out += "tag " + t.tag + " lines:";
    indexText(out, t.lines);
    answerText(out, t.total);
    errorText(out, t.error);
    out += "\n";
  }
  for (const PersonTotal& p : result.people) {
    out += "person " + p.name + " lines:";
    indexText(out, p.lines);
    answerText(out, p.total);
    errorText(out, p.error);
    out += "\n";
  }
  if (result.split) {
    const SplitSummary& s = *result.split;
    out += "split " + s.currency + " total ";
    amountText(out, s.total);
    out += " lines:";
    indexText(out, s.lines);
    errorText(out, s.error);
    out += "\n";
    for (const PersonBalance& b : s.people) {
      out += "  balance " + b.name + " paid ";
      amountText(out, b.paid);
      out += " share ";
      amountText(out, b.share);
      out += " balance ";
      amountText(out, b.balance);
      out += "\n";
    }
    for (const Payment& p : s.payments) {
      out += "  payment " + p.from + " -> " + p.to + " ";
      amountText(out, p.amount);
      out += "\n";
    }
  }
  return out;
}

}  // namespace vorlin
