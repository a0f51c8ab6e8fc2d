// The fixed word and sign tables of the sheet language.
//
// The tables are plain data, listed here so that they can be read (and enumerated by the
// tests) in one place; the look-ups hash the lower-cased word, never scan a table. Every
// look-up that takes a word lower-cases it first (simple Unicode lower-casing), so "SUM",
// "Sum" and "sum" are the same word. The currency vocabulary lives with the currencies.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vorlin {

// ---------------------------------------------------------------- signs

// An opening quote and the character that closes it.
struct QuotePair {
  char16_t open;
  char16_t close;
};
inline constexpr QuotePair quotePairs[] = {
    {u'"', u'"'},
    {u'\u201C', u'\u201D'},  // “ ”
    {u'\u201E', u'\u201C'},  // „ “
};

// A single character that becomes an operator token, and the text that token carries.
struct OperatorSign {
  char16_t sign;
  std::string_view text;
};
inline constexpr OperatorSign operatorSigns[] = {
    {u'+', "+"}, {u'-', "-"},      {u'\u2212', "-"}, {u'\u2013', "-"},  // - − –
    {u'*', "*"}, {u'\u00D7', "*"}, {u'\u00B7', "*"},                    // * × ·
    {u'/', "/"}, {u'\u00F7', "/"},                                      // / ÷
    {u'^', "^"}, {u'(', "("},      {u')', ")"},      {u'%', "%"},      {u',', ","},
    {u';', ";"}, {u'!', "!"},      {u'=', "="},      {u'&', "&"},      {u'|', "|"},
};

// The operator text of a character of `operatorSigns`, or none.
std::optional<std::string_view> operatorSignText(char16_t c);

// ---------------------------------------------------------------- word tables

// A word and what it stands for: an aggregate ("sum", "total", "avg", "min", "max",
// "median") or a way of writing an answer ("hex", "bin", "oct", "sci", "pct").
struct WordMeaning {
  std::string_view word;
  std::string_view meaning;
};

struct ScaleWord {
  std::string_view word;
  double factor;
};

// When an operator word needs "by" after it ("multiplied by", "divided by").
enum class ByRule { None, Required, Optional };

struct OperatorWord {
  std::string_view word;
  char op;  // '+', '-', '*' or '/'
  ByRule by;
};

// Names that can be called with brackets.
inline constexpr std::string_view functionNames[] = {
    "round",  "floor",   "ceil",   "trunc",  "abs",      "sqrt",   "cbrt", "pow",
    "mod",    "ln",      "log",    "log2",   "log10",    "exp",    "fact", "sin",
    "cos",    "tan",     "asin",   "acos",   "atan",     "sinh",   "cosh", "tanh",
    "arcsin", "arccos",  "arctan", "root",   "fromunix", "sum",    "avg",  "average",
    "mean",   "min",     "max",    "median", "compound", "pmt",    "loan", "pv",
    "fv",     "monthly", "annual", "tax",    "tip",      "pretax",
};

// Words that add up or summarise the lines above, with the aggregate each stands for.
inline constexpr WordMeaning aggregateWords[] = {
    {"sum", "sum"},  {"total", "total"}, {"avg", "avg"}, {"average", "avg"},
    {"mean", "avg"}, {"min", "min"},     {"max", "max"}, {"median", "median"},
};

// Words that can't be a one-word variable name and never read as a variable.
inline constexpr std::string_view reservedWords[] = {
    "sum",       "total",  "avg",    "average", "mean", "min",      "max", "median", "mod",
    "x",         "in",     "into",   "to",      "as",   "of",       "off", "on",     "per",
    "from",      "after",  "before", "ago",     "prev", "today",    "now", "time",   "tomorrow",
    "yesterday", "people", "settle", "for",     "noon", "midnight",
};

// Words that no part of a multi-word variable name may be: the reserved words and the
// operator words.
inline constexpr std::string_view nameForbiddenWords[] = {
    "sum",      "total", "avg",      "average",    "mean",   "min",     "max",  "median",
    "mod",      "x",     "in",       "into",       "to",     "as",      "of",   "off",
    "on",       "per",   "from",     "after",      "before", "ago",     "prev", "today",
    "now",      "time",  "tomorrow", "yesterday",  "people", "settle",  "for",  "noon",
    "midnight", "times", "mul",      "multiplied", "divide", "divided", "plus", "minus",
    "subtract", "and",   "with",     "without",    "by",     "xor",
};

// Words that scale the number before them. The capital "M" (a million) is matched
// exactly, without lower-casing, by `scaleWordFactor` (tokenizer.hpp).
inline constexpr ScaleWord scaleWords[] = {
    {"thousand", 1e3}, {"million", 1e6}, {"mn", 1e6},
    {"billion", 1e9},  {"bn", 1e9},      {"trillion", 1e12},
};

// Functions that take one value without brackets.
inline constexpr std::string_view bareArgFunctions[] = {
    "sqrt", "cbrt", "abs",  "ln",    "log",   "log2", "log10",  "exp",    "fact",
    "sin",  "cos",  "tan",  "asin",  "acos",  "atan", "arcsin", "arccos", "arctan",
    "sinh", "cosh", "tanh", "round", "floor", "ceil", "trunc",
};

// Words that multiply or divide.
inline constexpr OperatorWord multiplicativeWords[] = {
    {"times", '*', ByRule::None},          {"mul", '*', ByRule::None},
    {"multiplied", '*', ByRule::Required}, {"divide", '/', ByRule::Optional},
    {"divided", '/', ByRule::Required},
};

// Words that add or subtract.
inline constexpr OperatorWord additiveWords[] = {
    {"plus", '+', ByRule::None}, {"minus", '-', ByRule::None}, {"subtract", '-', ByRule::None},
    {"and", '+', ByRule::None},  {"with", '+', ByRule::None},  {"without", '-', ByRule::None},
};

// Additive words that are operators only when a value follows directly.
inline constexpr std::string_view softOperatorWords[] = {"and", "with", "without"};

// Words after "in", "to", "into" or "as" that ask for a way of writing the answer.
inline constexpr WordMeaning formatWords[] = {
    {"hex", "hex"}, {"hexadecimal", "hex"}, {"binary", "bin"},
    {"bin", "bin"}, {"octal", "oct"},       {"oct", "oct"},
    {"sci", "sci"}, {"scientific", "sci"},  {"percent", "pct"},
};

// ---------------------------------------------------------------- look-ups (any case)

bool isFunctionName(std::string_view word);
// The function's name as `functionNames` holds it (lower case), or none.
std::optional<std::string_view> functionName(std::string_view word);
// The aggregate the word stands for ("average" gives "avg").
std::optional<std::string_view> aggregateOf(std::string_view word);
bool isReservedWord(std::string_view word);
bool isNameForbiddenWord(std::string_view word);
// The factor of a word of `scaleWords` (not the capital "M").
std::optional<double> scaleWordValue(std::string_view word);
bool isBareArgFunction(std::string_view word);
std::optional<OperatorWord> multiplicativeWord(std::string_view word);
std::optional<OperatorWord> additiveWord(std::string_view word);
bool isSoftOperatorWord(std::string_view word);
// The way of writing the word asks for ("hexadecimal" gives "hex").
std::optional<std::string_view> formatOf(std::string_view word);

}  // namespace vorlin
