// What the tests, fuzzers and benchmarks read of the engine beyond what callers use:
// canonical texts of its records for case tables, its fixed tables in order, and a few
// inner steps reached on their own. Nothing in the engine itself calls these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "evaluation/messages.hpp"
#include "sheet/sheet_run.hpp"
#include "syntax/grammar.hpp"
#include "syntax/node.hpp"
#include "syntax/parser.hpp"
#include "text/tokenizer.hpp"
#include "time/zones.hpp"
#include "values/units.hpp"
#include "values/value.hpp"
#include "vorlin/engine.hpp"

namespace vorlin {

// ---------------------------------------------------------------- canonical texts

// "num", "iso", "clock", "time", "tag", "person", "cur", "word", "op", "other".
std::string_view tokenKindName(TokenKind k);

// "num", "clock", "unit", "cur", "pct", "neg", "fact", "bin", "pctop", "pctwhat", "aspct",
// "per", "call", "name", "count", "kw", "agg", "date", "tod", "rel", "ago", "conv".
std::string_view nodeKindName(NodeKind k);

// A canonical one-line S-expression of a tree: "(+ 2 (* 3 4))", "(unit 5 kg m^-1)",
// "(conv (unit 6 in) (unit cm))", "(name \"rent\")". Numbers are written in their shortest
// round-trip form; a unit written as a word has a "~" after its id.
std::string nodeText(const Node& node);

// Canonical text of a span list: "number 0-3, unit 4-6".
std::string spansText(std::span<const Span> spans);

// A canonical multi-line dump of a parsed line. The first line is "<kind>" plus " maths"
// when set; then, each only when present: "tags: …", "persons: …", "for: …", "assign: …",
// "code: …", "error: <code> <message>", "spans: …", and per reading
// "reading: <S-expression>" followed by "  names: …", "  aggregate" and "  spans: …" lines.
std::string parsedLineText(const ParsedLine& line);

// A canonical multi-line text of every field of a result: two results are equal exactly
// when their texts are.
std::string sheetResultText(const SheetResult& result);

// "q", "date" or "time".
std::string_view valueTag(const Value& value);

// JavaScript's v.toFixed(fractionDigits) for 0 ≤ fractionDigits ≤ 100: "1.00" for 1.005
// and 2, "0.13" for 0.125 and 2, "-0.00" for −0.001 and 2; from 1e21 up in size the
// text of `numberToText`.
std::string toFixedText(double v, int fractionDigits);

// JavaScript's v.toPrecision(precision) for 1 ≤ precision ≤ 100: "9.877e+4" for 98765
// and 4, "0.0001234" for 0.00012345 and 4 (stored slightly below 0.00012345).
std::string toPrecisionText(double v, int precision);

// JavaScript's v.toExponential(fractionDigits) for 0 ≤ fractionDigits ≤ 100:
// "1.235e+5" for 123456 and 3.
std::string toExponentialText(double v, int fractionDigits);

// ---------------------------------------------------------------- the fixed tables

// Every row of the message catalogue, in order.
const MessageEntry* messageTable(std::size_t* count);

// Every unit in registration order.
const std::vector<UnitDefPtr>& unitsInOrder();

// The cooking measure of a key, or null.
const CookingMeasure* cookingMeasure(std::string_view key);

// Whether `code` is one of `currencyCodes`, exactly as written.
bool isCurrencyCode(std::string_view code);

// The Unicode version the tables were generated from, such as "15.0.0".
std::string_view unicodeVersion();

// ---------------------------------------------------------------- inner steps

// One reading over plain tokens (the facts are worked out for this call alone); its tree
// is kept until the program ends.
Expected<Reading, ParseError> readExpression(const std::vector<Token>& tokens, std::size_t start,
                                             bool first);

// The zone of a written offset after utc or gmt: a sign and whole hours, or hours and
// minutes of an h:mm clock. None past 14 hours either way (UTC+14:30) or with minutes
// above 59.
std::optional<Zone> writtenFixedZone(bool negative, std::int64_t hours, std::int64_t minutes = 0);

// What is carried from line to line, and what a checkpoint holds.
struct RunState {
  VariableMap vars;  // by exact, case-sensitive name
  std::optional<Value> prev;
  std::vector<Value> block;  // counted values since the last blank line
  std::optional<RunningSum> blockSum;
  std::optional<RunningSum> allSum;
  std::map<std::string, TaggedValues> tagged;  // by lower-case tag
  std::vector<std::string> people;        // declared by people lines, "me" resolved, repeats kept
  std::optional<std::string> settleCode;  // of the last settle line ("$" possible)
  std::vector<std::int32_t> settleLines;
};

// A deep copy: new maps and lists; the values themselves are immutable and shared by value.
RunState copyRunState(const RunState& state);

// The whole run state a checkpoint stands for.
RunState stateAt(const Checkpoint& checkpoint, const RunHistory& history);

}  // namespace vorlin
