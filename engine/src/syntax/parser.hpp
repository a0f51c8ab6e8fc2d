// The line parser: what kind of line a sheet line is, the parts taken out of it (tags,
// persons, a label, a "for" list, an assignment) and its readings, one per possible start
// word, each made by the expression grammar (grammar.hpp). Nothing here evaluates.
//
// `parseLine` is a pure function of the text and the names: the engine caches its
// results by text and tells changed lines by the identity of the result, so a
// `ParsedLine` is never changed once made (apart from the caches a reading keeps for the
// sheet run). Its readings live in its own arena and go with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/arena.hpp"
#include "syntax/grammar.hpp"
#include "vorlin/error.hpp"
#include "vorlin/records.hpp"

namespace vorlin {

enum class ParsedKind { Empty, Comment, People, Settle, Line };

struct ParsedLine {
  ParsedKind kind = ParsedKind::Empty;
  // Some tag stands in `tags` more than once.
  bool tagsRepeat = false;
  // Ordinary lines: a value token stands in the expression part of the line.
  bool maths = false;
  // The line's own spans (comments, tags, persons, label, keywords, the assigned name),
  // sorted by `from` with a stable sort; the readings carry theirs apart.
  std::vector<Span> spans;
  // People, settle and ordinary lines: the #tags, lower-cased, in line order, repeats kept
  // (a tag that belongs to an aggregate word is not among them).
  std::vector<std::string> tags;
  // People and ordinary lines: the @persons as written, in line order, less those of a
  // "for" list.
  std::vector<std::string> persons;
  // Settle lines: the currency to settle in ("$" for the default currency), or none.
  RarePart<std::string> code;
  // Ordinary lines: who a payment was for (persons first, then plain names), or none.
  RarePart<std::vector<std::string>> forNames;
  // Ordinary lines: the variable assigned, parts joined by single blanks, or none.
  RarePart<std::string> assign;
  // Ordinary lines: the readings in the order of their start positions.
  std::vector<Reading> readings;
  // Ordinary lines: the failure of the last failed reading or of the assignment check;
  // none once any reading succeeded.
  RarePart<ParseError> error;
  // Where the readings' trees, spans and names live.
  SyntaxArena arena;

  // Field by field, the readings' trees by structure (the arena does not count).
  friend bool operator==(const ParsedLine& x, const ParsedLine& y);
};

// Parses one line (without its line break). `names` are the multi-word variable names
// that occur in the line, parts joined by single blanks; empty when none are known.
ParsedLine parseLine(std::u16string_view text, const std::vector<std::string>& names = {});

// The spans sorted by `from`; spans with equal `from` keep their order.
std::vector<Span> sortSpans(std::vector<Span> spans);

}  // namespace vorlin
