// sheet-eval: evaluates a sheet read from standard input and prints its result as JSON.
//
//   sheet-eval [--options FILE|JSON] [--edit LINE=TEXT]... < sheet.txt
//
// The options are an EngineOptions record as JSON, either in a file or given inline (an
// argument starting with "{"): {"currency": "EUR", "units": "metric", "numberFormat":
// "1.234,56", "timeZone": "Europe/Berlin", "now": 1767225600000, "me": "ana",
// "rates": {"base": "USD", "rates": {"EUR": 0.92}}}. Missing fields keep their defaults.
// With --edit the sheet is changed (LINE counts from 0; the line count appends a line) and
// evaluated again on the same engine, and the second result is printed instead; "--stats"
// writes the lines each evaluation started at, evaluated and parsed to standard error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "vorlin/engine.hpp"
#include "vorlin/unicode.hpp"

namespace {

using Json = nlohmann::ordered_json;
using namespace vorlin;

// Returns the exit code, so main can report and leave in one statement. The message goes to
// standard error, which keeps standard output for the JSON.
int usage(const std::string& why) {
  std::cerr << "sheet-eval: " << why << "\n"
            << "usage: sheet-eval [--options FILE|JSON] [--edit LINE=TEXT]... [--stats] < sheet\n";
  return 2;
}

// `out` is written only on success, so a caller's default survives a bad value.
bool readUnitSystem(const Json& j, UnitSystem& out) {
  if (!j.is_string()) return false;
  const std::string s = j.get<std::string>();
  if (s == "metric")
    out = UnitSystem::Metric;
  else if (s == "imperial")
    out = UnitSystem::Imperial;
  else
    return false;
  return true;
}

// Fills `o` from the JSON record; false with `why` set when a field is malformed.
bool readOptions(const Json& j, EngineOptions& o, std::string& why) {
  // The comma operator sets `why` first and then yields false; the returns below use the same
  // form.
  if (!j.is_object()) return why = "the options must be a JSON object", false;
  // Fields are applied as they are met, so on failure `o` may already hold the earlier ones. The
  // caller must not go on to use it, and main leaves at once.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    // The type test is part of the condition: {"currency": 5} matches no branch and ends in the
    // error at the bottom.
    if (key == "currency" && v.is_string()) {
      o.currency = v.get<std::string>();
    } else if (key == "units") {
      // Has no value until readUnitSystem succeeds, so it may be read only in that branch.
      UnitSystem all;
      if (readUnitSystem(v, all)) {
        o.units = UnitsPreference(all);
      } else if (v.is_object()) {
        // Kinds missing from the record keep the defaults of PerKind, not what `o.units` held
        // before.
        UnitsPreference::PerKind p;
        // The pointers lead into `p`, so the loop below fills it in place; `p` is handed over only
        // once all its fields have passed.
        std::pair<const char*, UnitSystem*> fields[] = {{"distance", &p.distance},
                                                        {"length", &p.length},
                                                        {"weight", &p.weight},
                                                        {"volume", &p.volume},
                                                        {"temperature", &p.temperature}};
        for (auto& [name, slot] : fields)
          if (v.contains(name) && !readUnitSystem(v[name], *slot))
            return why = std::string("units.") + name + " must be \"metric\" or \"imperial\"",
                   false;
        o.units = UnitsPreference(p);
      } else {
        return why = "units must be \"metric\", \"imperial\" or a record per kind", false;
      }
    } else if (key == "numberFormat" && v.is_string()) {
      auto f = numberFormatFromName(v.get<std::string>());
      if (!f) return why = "numberFormat must be \"1,234.56\", \"1.234,56\" or \"1 234,56\"", false;
      o.numberFormat = *f;
    } else if (key == "timeZone" && v.is_string()) {
      o.timeZone = v.get<std::string>();
    } else if (key == "now" && v.is_number()) {
      o.now = v.get<double>();
    } else if (key == "me") {
      // null clears the name, while a missing field leaves it as it was.
      if (v.is_null())
        o.me.reset();
      else if (v.is_string())
        o.me = v.get<std::string>();
      else
        return why = "me must be a text or null", false;
    } else if (key == "rates") {
      if (v.is_null()) {
        o.rates.reset();
        // The code below reads `v` as an object, so null has to leave here.
        continue;
      }
      // The order matters: operator[] on a constant JSON value needs an object that has the key,
      // so both are tested first. "base" is required, "rates" is not.
      if (!v.is_object() || !v.contains("base") || !v["base"].is_string())
        return why = "rates must be null or {\"base\": …, \"rates\": {…}}", false;
      auto rates = std::make_shared<Rates>();
      rates->base = v["base"].get<std::string>();
      // Entries that aren't numbers are passed over without an error: {"EUR": 0.92, "USD": "x"}
      // stores only EUR.
      if (v.contains("rates") && v["rates"].is_object())
        for (auto r = v["rates"].begin(); r != v["rates"].end(); ++r)
          if (r.value().is_number()) rates->rates[r.key()] = r.value().get<double>();
      if (v.contains("fetchedAt") && v["fetchedAt"].is_number())
        rates->fetchedAt = v["fetchedAt"].get<double>();
      o.rates = rates;
    } else {
      // Reached by an unknown key and also by a known one whose value had the wrong type.
      return why = "unknown or malformed option \"" + key + "\"", false;
    }
  }
  return true;
}

// A missing value is written as null, so the key stays in the output and readers can count on it.
template <class T>
Json optional(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}
template <class T>
Json optional(const RarePart<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// ordered_json keeps keys in the order they are written here, so moving a line changes the output.
Json toJson(const Answer& a) {
  return Json{{"text", a.text},
              {"value", a.value},
              {"unit", optional(a.unit)},
              {"type", std::string(answerTypeName(a.type))}};
}
// `*a` is an Answer and matches the overload above exactly, so this doesn't call itself.
Json toJson(const std::optional<Answer>& a) { return a ? toJson(*a) : Json(nullptr); }
Json toJson(const std::optional<LineError>& e) {
  if (!e) return nullptr;
  return Json{{"code", std::string(errorCodeName(e->code))}, {"message", e->message}};
}
// The library turns nested braces into an object only if every inner pair starts with a text;
// otherwise the result is an array.
Json toJson(const SplitAmount& a) { return Json{{"amount", a.amount}, {"text", a.text}}; }

Json toJson(const LineResult& r) {
  // A line without spans gives an empty array, not null as other missing parts do.
  Json spans = Json::array();
  if (r.spans)
    for (const Span& s : *r.spans)
      spans.push_back(
          Json{{"from", s.from}, {"to", s.to}, {"type", std::string(spanTypeName(s.type))}});
  return Json{{"kind", std::string(lineKindName(r.kind))},
              {"answer", toJson(r.answer)},
              {"error", toJson(r.error)},
              {"spans", spans},
              {"name", optional(r.name)},
              {"tags", r.tags},
              {"paidBy", optional(r.paidBy)},
              {"for", optional(r.forNames)}};
}

Json toJson(const SheetResult& result) {
  Json lines = Json::array();
  // Each pointer is followed without a test, so the result must not hold a null line.
  for (const LineResultPtr& r : result.lines) lines.push_back(toJson(*r));
  Json tags = Json::array();
  for (const TagTotal& t : result.tags)
    tags.push_back(Json{{"tag", t.tag},
                        {"lines", t.lines},
                        {"total", toJson(t.total)},
                        {"error", toJson(t.error)}});
  Json people = Json::array();
  for (const PersonTotal& p : result.people)
    people.push_back(Json{{"name", p.name},
                          {"lines", p.lines},
                          {"total", toJson(p.total)},
                          {"error", toJson(p.error)}});
  // Stays null when the sheet has no split; a split with an error is still written as an object
  // with its "error" field filled.
  Json split = nullptr;
  if (result.split) {
    const SplitSummary& s = *result.split;
    Json balances = Json::array();
    for (const PersonBalance& b : s.people)
      balances.push_back(Json{{"name", b.name},
                              {"paid", toJson(b.paid)},
                              {"share", toJson(b.share)},
                              {"balance", toJson(b.balance)}});
    Json payments = Json::array();
    for (const Payment& p : s.payments)
      payments.push_back(Json{{"from", p.from}, {"to", p.to}, {"amount", toJson(p.amount)}});
    split = Json{{"currency", s.currency}, {"total", toJson(s.total)}, {"people", balances},
                 {"payments", payments},   {"lines", s.lines},         {"error", toJson(s.error)}};
  }
  return Json{{"lines", lines}, {"tags", tags}, {"people", people}, {"split", split}};
}

// The engine's counters describe its latest evaluation, so this must run before the next one.
void stats(const char* label, const Engine& engine) {
  std::cerr << label << ": resumed at " << engine.lastResumePoint() << ", evaluated "
            << engine.lastLinesEvaluated() << ", parsed " << engine.lastLinesParsed() << "\n";
}

}  // namespace

// All arguments are read before standard input, so a bad one fails without waiting for a sheet.
// Edits are only collected at first, since their line numbers can't be checked until the sheet has
// been split.
int main(int argc, char** argv) {
  EngineOptions options;
  std::vector<std::pair<std::size_t, std::string>> edits;
  bool showStats = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--options") {
      if (++i >= argc) return usage("--options needs a file or inline JSON");
      std::string text = argv[i];
      // Leading white space doesn't matter: " {" still starts inline JSON. Anything else, blank
      // text included, is taken as a file name.
      const std::size_t first = text.find_first_not_of(" \t\r\n");
      if (first == std::string::npos || text[first] != '{') {
        std::ifstream in(text, std::ios::binary);
        if (!in) return usage("cannot read the options file " + text);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      // The last argument turns exceptions off; a syntax error comes back as a discarded value
      // instead.
      Json j = Json::parse(text, nullptr, false);
      if (j.is_discarded()) return usage("the options are not valid JSON");
      std::string why;
      // A repeated --options fills the same record, so a later one overrides just the fields it
      // names.
      if (!readOptions(j, options, why)) return usage(why);
    } else if (arg == "--edit") {
      if (++i >= argc) return usage("--edit needs LINE=TEXT");
      const std::string e = argv[i];
      const std::size_t eq = e.find('=');
      if (eq == 0 || eq == std::string::npos || e.find_first_not_of("0123456789") != eq)
        return usage("--edit needs LINE=TEXT with LINE counted from 0");
      edits.emplace_back(std::stoul(e.substr(0, eq)), e.substr(eq + 1));
    } else if (arg == "--stats") {
      showStats = true;
    } else {
      return usage("unknown argument " + arg);
    }
  }

  // The extra parentheses keep this from being read as the declaration of a function.
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const std::u16string text = utf8ToUtf16(input);
  std::vector<std::u16string> lines;
  // The views are copied into strings of their own, because the edits below replace whole lines.
  for (std::u16string_view line : splitLines(text)) lines.emplace_back(line);

  Engine engine;
  // Runs even when edits follow, so that the second evaluation has earlier work in the engine to
  // resume from.
  SheetResult result = engine.evaluate(lines, options);
  if (showStats) stats("first", engine);
  if (!edits.empty()) {
    for (const auto& [index, newText] : edits) {
      // Edits apply in the order given, and an appended line counts for the next: on a sheet of 3
      // lines, 3=a then 4=b works, while 4=b first is past the end.
      if (index > lines.size())
        return usage("--edit line " + std::to_string(index) + " is past the end");
      if (index == lines.size()) lines.emplace_back();
      lines[index] = utf8ToUtf16(newText);
    }
    // All edits are in place by now, so they share one evaluation.
    result = engine.evaluate(lines, options);
    if (showStats) stats("second", engine);
  }
  // Non-ASCII text is written as it is, and bytes that aren't valid UTF-8 become U+FFFD where the
  // default handler would throw.
  std::cout << toJson(result).dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  // Errors in sheet lines are part of the JSON and don't change the exit code.
  return 0;
}
