// Shared helpers of the evaluation and function tests: a small line-by-line runner that
// parses each line, evaluates its first reading whose names are all known, and keeps the
// bookkeeping the evaluator reads (variables, the answer above, the block and running sums,
// the tagged sums), and the reader of the case files under tests/data.
//
// Case files hold sheets separated by blank lines. Within a sheet:
//   !now <ms>            the run's `now` (default 2025-06-15T12:00:00Z)
//   !zone <name>         the sheet's time zone (default UTC)
//   !currency <code>     the default currency (default USD)
//   !rates <base> <code>=<rate> …   exchange rates (default none)
//   <line>               a sheet line evaluated for its effect on the lines below
//   <empty>              an empty sheet line
//   <line> → <expected>  a case: the answer's text, or "error <code>: <message>"
//   <line> ⇒ <expected>  a case compared with the value's canonical form (render)
//   # …                  a comment
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "evaluation/eval.hpp"
#include "format/format.hpp"
#include "syntax/parser.hpp"
#include "value_test_support.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin::testing {

inline constexpr double kDefaultNow = 1749988800000;  // 2025-06-15T12:00:00Z

inline std::u16string utf16(const std::string& s) {
  std::u16string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int n;
    if (c < 0x80)
      cp = c, n = 1;
    else if ((c >> 5) == 6)
      cp = c & 0x1F, n = 2;
    else if ((c >> 4) == 14)
      cp = c & 0x0F, n = 3;
    else
      cp = c & 0x07, n = 4;
    for (int k = 1; k < n && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

inline std::string errorText(const EngineError& e) {
  return "error " + std::string(errorCodeName(e.code)) + ": " + e.message;
}

// One sheet evaluated line by line.
class SheetRunner {
 public:
  explicit SheetRunner(EngineOptions opts = defaultOptions())
      : ctx_(EvalContext::forOptions(std::move(opts))) {}

  static EngineOptions defaultOptions() {
    EngineOptions o;
    o.now = kDefaultNow;
    return o;
  }

  EvalContext& ctx() { return ctx_; }

  // The line's value or its failure (a parse failure as its ParseError).
  Expected<Value, EngineError> line(const std::string& text) {
    ctx_.values.lineUnits.clear();
    ctx_.values.lineSys.clear();
    if (text.empty()) {
      ctx_.block.clear();
      ctx_.blockSum.reset();
      return Unexpected{EngineError{ErrorCode::NoValue, "(empty line)"}};
    }
    const ParsedLine parsed = parseLine(utf16(text));
    if (parsed.kind != ParsedKind::Line)
      return Unexpected{EngineError{ErrorCode::Syntax, "(not an ordinary line)"}};
    if (parsed.readings.empty()) {
      if (parsed.error) return Unexpected{EngineError(*parsed.error)};
      return Unexpected{EngineError{ErrorCode::Syntax, "(no reading)"}};
    }
    const Reading* chosen = &parsed.readings.front();
    for (const Reading& r : parsed.readings) {
      bool known = true;
      for (std::string_view n : r.names) known = known && isKnownName(n, ctx_);
      if (known) {
        chosen = &r;
        break;
      }
    }
    auto value = evaluateNode(*chosen->node, ctx_);
    if (!value) return Unexpected{EngineError(value.error())};
    const Value shown = withDisplayUnit(*value, ctx_.valueContext());
    ctx_.prev = shown;
    if (parsed.assign) ctx_.vars[*parsed.assign] = shown;
    const Quantity* q = asQuantity(shown);
    if (!chosen->aggregate && q && !q->pct) {
      ctx_.block.push_back(shown);
      ctx_.blockSum = addToSum(ctx_.blockSum, shown, ctx_);
      ctx_.allSum = addToSum(ctx_.allSum, shown, ctx_);
      std::set<std::string> seen;
      for (const std::string& tag : parsed.tags) {
        if (!seen.insert(tag).second) continue;
        TaggedValues& entry = ctx_.tagged[tag];
        entry.values.push_back(shown);
        entry.sum = addToSum(entry.sum, shown, ctx_);
      }
    }
    return shown;
  }

  // The answer's text, or the failure as "error <code>: <message>".
  std::string answer(const std::string& text) {
    auto v = line(text);
    if (!v) return errorText(v.error());
    AnswerOptions options;
    options.numberFormat = ctx_.opts.numberFormat;
    options.today = ctx_.today;
    return formatAnswer(*v, ctx_.valueContext(), options).text;
  }

  std::string canonical(const std::string& text) {
    auto v = line(text);
    if (!v) return errorText(v.error());
    return render(*v);
  }

 private:
  EvalContext ctx_;
};

struct CaseRow {
  std::string file;
  int lineNo = 0;
  std::string input;
  std::string expected;
  bool canonical = false;
};

inline std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Runs every sheet of a case file; each case's outcome is compared with its expectation.
inline void runCaseFile(const std::string& name) {
  const std::string path = std::string(VORLIN_TEST_DATA_DIR) + "/" + name;
  std::ifstream in(path);
  ASSERT_TRUE(in.good()) << path;
  std::string raw;
  int lineNo = 0;
  int cases = 0;
  std::unique_ptr<SheetRunner> runner;
  EngineOptions opts = SheetRunner::defaultOptions();
  auto sheet = [&]() -> SheetRunner& {
    if (!runner) runner = std::make_unique<SheetRunner>(opts);
    return *runner;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (trim(raw).empty()) {
      runner.reset();
      opts = SheetRunner::defaultOptions();
      continue;
    }
    if (raw[0] == '#') continue;
    if (raw[0] == '!') {
      std::istringstream words(raw.substr(1));
      std::string key;
      words >> key;
      if (key == "now") {
        std::string ms;
        words >> ms;
        opts.now = std::stod(ms);
      } else if (key == "zone") {
        std::string z;
        std::getline(words, z);
        opts.timeZone = trim(z);
      } else if (key == "currency") {
        words >> opts.currency;
      } else if (key == "rates") {
        auto rates = std::make_shared<Rates>();
        words >> rates->base;
        std::string pair;
        while (words >> pair) {
          const auto eq = pair.find('=');
          rates->rates[pair.substr(0, eq)] = std::stod(pair.substr(eq + 1));
        }
        opts.rates = rates;
      } else {
        ADD_FAILURE() << name << ":" << lineNo << ": unknown directive " << key;
      }
      continue;
    }
    if (trim(raw) == "<empty>") {
      (void)sheet().line("");
      continue;
    }
    const std::string answerArrow = "→";
    const std::string valueArrow = "⇒";
    auto at = raw.find(answerArrow);
    bool canonicalCase = false;
    std::size_t arrowLen = answerArrow.size();
    if (at == std::string::npos) {
      at = raw.find(valueArrow);
      canonicalCase = at != std::string::npos;
      arrowLen = valueArrow.size();
    }
    if (at == std::string::npos) {
      (void)sheet().line(trim(raw));
      continue;
    }
    const std::string input = trim(raw.substr(0, at));
    const std::string expected = trim(raw.substr(at + arrowLen));
    const std::string actual = canonicalCase ? sheet().canonical(input) : sheet().answer(input);
    EXPECT_EQ(actual, expected) << name << ":" << lineNo << ": " << input;
    ++cases;
  }
  EXPECT_GT(cases, 0) << name;
}

}  // namespace vorlin::testing
