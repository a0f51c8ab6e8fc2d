/*
 * Evaluates whole sheets and compares chosen parts of the result with expectation lines from a
 * text file, then tests span sharing, payer fields and run-state copies directly. In the
 * file-driven test, readCases splits the file into cases, optionsOf builds the engine options, and
 * actualFor writes the part an expectation names in the same notation, so a case passes when two
 * strings are equal. The checkpoint test does the same with states: stateText renders one rebuilt
 * from a checkpoint and one from a fresh run over just the lines above it.
 */
#include "sheet/sheet_run.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "format/format.hpp"
#include "testing.hpp"
#include "vorlin/engine.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {
namespace {

struct RunCase {
  std::string title;
  int lineNo = 0;  // of the "==" line
  std::vector<std::string> options;
  std::vector<std::string> sheet;
  std::vector<std::string> expect;
};

// A "== " line opens a case and the first "--" after it switches from sheet to expectations. Blank
// lines stay in the sheet, where they count as lines, but are dropped from the expectations.
std::vector<RunCase> readCases(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<RunCase> cases;
  std::string line;
  int no = 0;
  bool inExpect = false;
  while (std::getline(in, line)) {
    ++no;
    if (line.rfind("== ", 0) == 0) {
      cases.push_back(RunCase{line.substr(3), no, {}, {}, {}});
      inExpect = false;
      continue;
    }
    if (cases.empty()) continue;  // the header's comments
    RunCase& c = cases.back();
    if (inExpect) {
      if (!line.empty()) c.expect.push_back(line);
    } else if (line == "--") {
      inExpect = true;
    } else if (c.sheet.empty() && line.rfind("option ", 0) == 0) {
      // Options are taken only while the sheet is still empty. After the first sheet line, even a
      // blank one, a line starting with "option " is sheet text. "option me=ana" is stored as
      // "me=ana".
      c.options.push_back(line.substr(7));
    } else {
      c.sheet.push_back(line);
    }
  }
  return cases;
}

EngineOptions optionsOf(const RunCase& c) {
  EngineOptions o;
  // In milliseconds. A fixed time keeps date results the same on whatever day the tests run, and a
  // case can replace it with "now".
  o.now = 1718000000000;  // 2024-06-10
  for (const std::string& opt : c.options) {
    const std::size_t eq = opt.find('=');
    // Only the first "=" splits, because a rates value holds more of them: "rates=EUR:USD=1.1"
    // gives the key "rates" and the value "EUR:USD=1.1".
    const std::string key = opt.substr(0, eq), value = opt.substr(eq + 1);
    if (key == "currency")
      o.currency = value;
    else if (key == "me")
      o.me = value;
    else if (key == "timeZone")
      o.timeZone = value;
    else if (key == "now")
      o.now = std::stod(value);
    else if (key == "numberFormat")
      o.numberFormat = *numberFormatFromName(value);
    else if (key == "rates") {
      // The base ends at ":" and comma-separated pairs follow, so "EUR:USD=1.1,GBP=0.9" gives base
      // EUR and two rates. A code given twice keeps its last rate.
      auto rates = std::make_shared<Rates>();
      std::stringstream parts(value);
      std::getline(parts, rates->base, ':');
      std::string pair;
      while (std::getline(parts, pair, ','))
        rates->rates[pair.substr(0, pair.find('='))] = std::stod(pair.substr(pair.find('=') + 1));
      o.rates = rates;
    } else {
      ADD_FAILURE() << "unknown option " << key;
    }
  }
  return o;
}

std::string joinLines(const std::vector<std::int32_t>& lines) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) s += (i ? "," : "") + std::to_string(lines[i]);
  return s;
}

// An error wins over a total, and "= none" stands for having neither.
std::string totalText(const std::optional<Answer>& total, const std::optional<LineError>& error) {
  if (error) return "! " + std::string(errorCodeName(error->code)) + " " + error->message;
  return "= " + (total ? total->text : std::string("none"));
}

// The result as the expectation lines write it, for the lines named by `want`.
std::string actualFor(const std::string& want, const SheetResult& r) {
  // Only the leading words of the expectation are read, to choose what to render. The rest is left
  // to the caller's string comparison, which then shows both texts on a mismatch.
  std::istringstream in(want);
  std::string head;
  in >> head;
  if (head == "tag" || head == "person") {
    std::string name;
    in >> name;
    if (head == "tag") {
      for (const TagTotal& t : r.tags)
        if (t.tag == name)
          return "tag " + name + " " + joinLines(t.lines) + " " + totalText(t.total, t.error);
    } else {
      for (const PersonTotal& p : r.people)
        if (p.name == name)
          return "person " + name + " " + joinLines(p.lines) + " " + totalText(p.total, p.error);
    }
    return head + " " + name + " missing";
  }
  if (head == "split") {
    if (!r.split) return "split none";
    return "split " + r.split->currency + " " + std::to_string(r.split->payments.size()) +
           " payments";
  }
  // Any other head must be a line index counted from 0, unlike lineNo, which counts the case
  // file's lines from 1.
  const std::size_t index = std::stoul(head);
  if (index >= r.lines.size()) return head + " past the end";
  const LineResult& l = *r.lines[index];
  std::string s = head + " " + std::string(lineKindName(l.kind));
  if (l.error) s += " " + std::string(errorCodeName(l.error->code)) + " " + l.error->message;
  if (l.answer) s += " = " + l.answer->text;
  return s;
}

TEST(SheetRun, CaseTable) {
  const auto cases = readCases(std::string(VORLIN_TEST_DATA_DIR) + "/sheets/run_cases.txt");
  ASSERT_GT(cases.size(), 20u);
  for (const RunCase& c : cases) {
    std::vector<std::u16string> lines;
    for (const std::string& l : c.sheet) lines.push_back(utf8ToUtf16(l));
    const SheetResult r = evaluateSheet(lines, optionsOf(c));
    ASSERT_EQ(r.lines.size(), lines.size()) << c.title;
    for (const std::string& want : c.expect)
      EXPECT_EQ(actualFor(want, r), want) << "case \"" << c.title << "\" (line " << c.lineNo << ")";
  }
}

// A reading's merged spans are made once per parse and shared by identical lines.
TEST(SheetRun, IdenticalLinesShareSpans) {
  const SheetResult r = evaluateSheet(std::u16string(u"4 km + 2 km\n4 km + 2 km"), EngineOptions{});
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0]->spans.get(), r.lines[1]->spans.get());
  EXPECT_EQ(r.lines[0]->answer, r.lines[1]->answer);
}

TEST(SheetRun, LineFieldsOfPayerLines) {
  EngineOptions o;
  o.me = " ana ";
  const SheetResult r =
      evaluateSheet(std::u16string(u"dinner 60 EUR @Me for Ben, ben, @me #trip #Trip"), o);
  const LineResult& l = *r.lines[0];
  EXPECT_EQ(l.paidBy, "ana");
  ASSERT_TRUE(l.forNames);
  EXPECT_EQ(*l.forNames, (std::vector<std::string>{"ana", "Ben", "ben"}));
  EXPECT_EQ(l.tags, (std::vector<std::string>{"trip", "trip"}));
  ASSERT_EQ(r.tags.size(), 1u);
  EXPECT_EQ(r.tags[0].lines, std::vector<std::int32_t>{0});
  // The value is added once to its tag, however often the tag is written.
  ASSERT_TRUE(r.tags[0].total);
  EXPECT_EQ(r.tags[0].total->text, "60.00 EUR");
}

TEST(SheetRun, CheckpointsHoldTheWholeState) {
  // The state is copied, never shared: changing a copy leaves the original alone.
  RunState state;
  state.vars.emplace("a", Value{plainNumber(1)});
  state.block.push_back(Value{plainNumber(2)});
  state.tagged["food"].values.push_back(Value{plainNumber(3)});
  state.people.push_back("Ana");
  state.settleCode = "EUR";
  state.settleLines.push_back(4);
  RunState copy = copyRunState(state);
  copy.vars.clear();
  copy.block.clear();
  // This changes a list inside a map entry, so it would also expose a copy whose map is new but
  // whose entries are still shared with the original.
  copy.tagged["food"].values.clear();
  copy.people.clear();
  copy.settleLines.clear();
  EXPECT_EQ(state.vars.size(), 1u);
  EXPECT_EQ(state.block.size(), 1u);
  EXPECT_EQ(state.tagged["food"].values.size(), 1u);
  EXPECT_EQ(state.people.size(), 1u);
  EXPECT_EQ(state.settleLines.size(), 1u);
  EXPECT_EQ(copy.settleCode, "EUR");
}

// States are compared through this text, so two values that format alike count as equal.
std::string valueText(const Value& v) {
  return formatAnswer(v, ValueContext{}, AnswerOptions{}).text;
}

std::string sumText(const std::optional<RunningSum>& sum) {
  if (!sum) return "none";
  return sum->value ? valueText(*sum->value) : "error " + sum->error->message;
}

// Every field of a run state, variables in name order.
std::string stateText(const RunState& s) {
  std::string out;
  std::map<std::string, std::string> vars;
  for (const auto& [name, value] : s.vars) vars[name] = valueText(value);
  for (const auto& [name, text] : vars) out += "var " + name + " = " + text + "\n";
  out += "prev " + (s.prev ? valueText(*s.prev) : std::string("none")) + "\nblock";
  for (const Value& v : s.block) out += " " + valueText(v);
  out += "\nblockSum " + sumText(s.blockSum) + "\nallSum " + sumText(s.allSum) + "\n";
  for (const auto& [tag, entry] : s.tagged) {
    out += "tag " + tag + " " + sumText(entry.sum) + ":";
    for (const Value& v : entry.values) out += " " + valueText(v);
    out += "\n";
  }
  out += "people";
  for (const std::string& p : s.people) out += " " + p;
  out += "\nsettle " + s.settleCode.value_or("none") + " at";
  for (std::int32_t i : s.settleLines) out += " " + std::to_string(i);
  return out;
}

// The run over the first `count` lines; `keep` holds their parses, which must outlive it.
SheetRun runOver(const std::vector<std::u16string>& lines, std::size_t count,
                 const EngineOptions& o, std::vector<ParsedLinePtr>& keep) {
  // These are raw pointers into parses owned by `keep`. Growing `keep` moves the shared pointers
  // but not the parses, so earlier pointers stay valid, even when two runs share one `keep`. The
  // texts are views, so `lines` must outlive the run too.
  std::vector<const ParsedLine*> parsed;
  std::vector<std::u16string_view> texts;
  for (std::size_t i = 0; i < count; ++i) {
    keep.push_back(std::make_shared<const ParsedLine>(parseLine(lines[i])));
    parsed.push_back(keep.back().get());
    texts.emplace_back(lines[i]);
  }
  // The first parses know no variable names. Through this callback the run can have a line parsed
  // again with names such as "big cost", and it receives ownership of the new parse.
  auto reparse = [](std::u16string_view text, const std::vector<std::string>& names) {
    return std::make_shared<const ParsedLine>(parseLine(text, names));
  };
  return SheetRun(std::move(parsed), std::move(texts), reparse, o, std::nullopt);
}

// A checkpoint stands for the whole state after the lines above it.
TEST(SheetRun, CheckpointsEqualTheStateAtTheirLine) {
  const char16_t* const pattern[] = {
      u"a = 2 m", u"big cost = 3",    u"big cost * 2 #t", u"5 EUR @Ana #t #u",
      u"",        u"people @Ana @me", u"settle in EUR",   u"prev + 1",
      u"sum",     u"3 USD",           u"4 kg #u",         u"settle"};
  std::vector<std::u16string> lines;
  for (std::size_t i = 0; i < 700; ++i) lines.emplace_back(pattern[i % 12]);
  lines[300] = u"";  // a block that starts between two checkpoints
  EngineOptions o;
  o.me = "Ben";
  std::vector<ParsedLinePtr> keep;
  SheetRun full = runOver(lines, lines.size(), o, keep);
  full.result();
  RunMemory memory = full.last();
  ASSERT_EQ(memory.checkpoints.size(), 2u);
  for (const auto& [at, checkpoint] : memory.checkpoints) {
    // `at` is the number of lines above the checkpoint, so this run stops just before that line.
    // The checkpoint is read together with the history of the same full run, since stateAt builds
    // the state from both.
    SheetRun upTo = runOver(lines, at, o, keep);
    EXPECT_EQ(stateText(stateAt(*checkpoint, memory.history)), stateText(upTo.snapshot()))
        << "checkpoint " << at;
  }
}

}  // namespace
}  // namespace vorlin
