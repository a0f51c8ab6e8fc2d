#include "syntax/parser.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "evaluation/messages.hpp"
#include "testing.hpp"
#include "text/text_index.hpp"
#include "text/tokenizer.hpp"
#include "text/words.hpp"
#include "vorlin/numtext.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {

static std::string_view parsedKindName(ParsedKind k) {
  switch (k) {
    case ParsedKind::Empty: return "empty";
    case ParsedKind::Comment: return "comment";
    case ParsedKind::People: return "people";
    case ParsedKind::Settle: return "settle";
    case ParsedKind::Line: return "line";
  }
  return "empty";
}

namespace {

// Sorts by `from`, keeping the order of spans with equal `from`.
void sortSpansInPlace(std::vector<Span>& spans) {
  // A line has a handful of spans, mostly in order already: an insertion sort (stable)
  // does without the buffer a stable sort asks the heap for.
  const auto earlier = [](const Span& a, const Span& b) { return a.from < b.from; };
  if (spans.size() > 32) {
    // A long line's spans (its tags, its persons) mostly come in order: then there is
    // nothing to sort, and no buffer to ask for.
    if (!std::is_sorted(spans.begin(), spans.end(), earlier))
      std::stable_sort(spans.begin(), spans.end(), earlier);
    return;
  }
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i - 1].from <= spans[i].from) continue;
    const Span moving = spans[i];
    std::size_t j = i;
    for (; j > 0 && spans[j - 1].from > moving.from; --j) spans[j] = spans[j - 1];
    spans[j] = moving;
  }
}

}  // namespace

std::vector<Span> sortSpans(std::vector<Span> spans) {
  sortSpansInPlace(spans);
  return spans;
}

namespace {

bool isBlankLine(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const CodePoint c = codePointAt(text, i);
    if (!isWhiteSpace(c.value)) return false;
    i += c.units;
  }
  return true;
}

Span spanOver(const Token& from, const Token& to, SpanType type) {
  return Span{from.from, to.to, type};
}

// The text of a token as it stands in the line (UTF-8).
std::string lineText(std::u16string_view text, const Token& t) {
  if (t.k == TokenKind::Word) return std::string(t.s);
  return utf16ToUtf8(
      text.substr(static_cast<std::size_t>(t.from), static_cast<std::size_t>(t.to - t.from)));
}

bool isAggregateWord(const Token& t) {
  return t.k == TokenKind::Word && aggregateOf(t.s).has_value();
}

// The lists a line's spans and readings are collected in. Their storage stays on the
// thread from one line to the next, and the parsed line takes copies of just their size:
// a parsed line is kept for as long as its text stands, so its lists should not carry
// the room they grew into.
struct PartLists {
  std::vector<Span> spans;
  std::vector<Reading> readings;
};

// Lends the thread's lists to one line, empty, and takes them back after it: cleared, and
// given up when a huge line made them large.
class BorrowedLists {
 public:
  BorrowedLists() : lists_(spare()) {
    lists_.spans.clear();
    lists_.readings.clear();
  }
  ~BorrowedLists() {
    lists_.readings.clear();
    if (lists_.spans.capacity() > kKeptStorage) lists_.spans = {};
    if (lists_.readings.capacity() > kKeptStorage) lists_.readings = {};
  }
  BorrowedLists(const BorrowedLists&) = delete;
  BorrowedLists& operator=(const BorrowedLists&) = delete;

  std::vector<Span>& spans() { return lists_.spans; }
  std::vector<Reading>& readings() { return lists_.readings; }

 private:
  static PartLists& spare() {
    thread_local PartLists lists;
    return lists;
  }
  PartLists& lists_;
};

// The spans sorted, in a list of their own size.
std::vector<Span> sortedCopy(std::vector<Span>& spans) {
  if (spans.empty()) return {};
  sortSpansInPlace(spans);
  return std::vector<Span>(spans.begin(), spans.end());
}

// The line's parts; `parseLine` adds what is worked out from them.
ParsedLine parseParts(std::u16string_view text, const std::vector<std::string>& names) {
  ParsedLine out;
  // 1. Nothing but white space.
  if (isBlankLine(text)) return out;
  BorrowedLists lists;

  // 2. Tokens, quoted stretches and the comment.
  TokenizedLine tokenized = tokenizeLine(text);
  // Its storage goes on to the next line once this one is read (at every return below).
  struct Recycle {
    TokenizedLine& line;
    ~Recycle() { recycleTokenizedLine(std::move(line)); }
  } recycle{tokenized};
  std::vector<Span>& spans = lists.spans();
  for (const QuotedStretch& q : tokenized.quotes)
    spans.push_back(Span{q.from, q.to, SpanType::Comment});
  if (tokenized.comment >= 0)
    spans.push_back(
        Span{tokenized.comment, static_cast<std::int32_t>(text.size()), SpanType::Comment});

  // 3. Only comments.
  const std::vector<Token>& all = tokenized.tokens;
  if (all.empty()) {
    out.kind = ParsedKind::Comment;
    out.spans = sortedCopy(spans);
    return out;
  }

  // 4. Tags and persons come out; a tag right after an aggregate word stays with it.
  std::vector<Token> kept = LineTokens::tokenStorage();
  kept.reserve(all.size());
  bool sawTag = false;
  // Whether a tag here stays with the tokens kept so far: worked out once for each kept
  // token, however many tags follow it.
  std::optional<bool> tagBelongs;
  for (const Token& t : all) {
    if (t.k == TokenKind::Tag) {
      sawTag = true;
      spans.push_back(Span{t.from, t.to, SpanType::Tag});
      if (!tagBelongs) {
        tagBelongs = !kept.empty() && isAggregateWord(kept.back());
        if (*tagBelongs && kept.size() >= 2) {
          const Token& before = kept[kept.size() - 2];
          if (before.k == TokenKind::Num || before.k == TokenKind::Clock || isOp(before, ")"))
            tagBelongs = false;
        }
      }
      if (*tagBelongs) {
        kept.push_back(t);
        tagBelongs.reset();
      } else {
        out.tags.push_back(toLowerUtf8(t.s));
      }
    } else if (t.k == TokenKind::Person) {
      spans.push_back(Span{t.from, t.to, SpanType::Person});
      out.persons.emplace_back(t.s);
    } else {
      kept.push_back(t);
      tagBelongs.reset();
    }
  }

  // 5. A label: leading words and numbers up to the first colon.
  for (std::size_t c = 0; c < kept.size(); ++c) {
    if (kept[c].k != TokenKind::Other || kept[c].s != ":") continue;
    if (c > 0 && c + 1 < kept.size() && kept[0].k == TokenKind::Word &&
        std::all_of(
            kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(c),
            [](const Token& t) { return t.k == TokenKind::Word || t.k == TokenKind::Num; })) {
      spans.push_back(spanOver(kept[0], kept[c], SpanType::Label));
      kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(c) + 1);
    }
    break;
  }

  // 6. Multi-word variable names become one word each.
  if (!names.empty()) kept = joinSpacedNames(text, kept, names);

  // 7. "total of groceries #food": the line's first tag goes with a leading aggregate.
  if (sawTag && !kept.empty() && isAggregateWord(kept[0]) &&
      !(kept.size() > 1 && (isOp(kept[1], "(") || kept[1].k == TokenKind::Tag))) {
    auto tag =
        std::find_if(all.begin(), all.end(), [](const Token& t) { return t.k == TokenKind::Tag; });
    if (tag != all.end()) {
      kept.insert(kept.begin() + 1, *tag);
      auto listed = std::find(out.tags.begin(), out.tags.end(), toLowerUtf8(tag->s));
      if (listed != out.tags.end()) out.tags.erase(listed);
    }
  }

  // 8. "people @ann @bob".
  if (kept.size() == 1 && isWord(kept[0], "people") && !out.persons.empty()) {
    spans.push_back(Span{kept[0].from, kept[0].to, SpanType::Keyword});
    out.kind = ParsedKind::People;
    out.spans = sortedCopy(spans);
    return out;
  }

  // 9. "settle up in EUR".
  if (!kept.empty() && isWord(kept[0], "settle")) {
    spans.push_back(Span{kept[0].from, kept[0].to, SpanType::Keyword});
    std::size_t k = 1;
    if (k < kept.size() && isWord(kept[k], "up")) {
      spans.push_back(Span{kept[k].from, kept[k].to, SpanType::Keyword});
      ++k;
    }
    std::optional<std::string> code;
    if (k < kept.size() && (isWord(kept[k], "in") || isWord(kept[k], "to"))) {
      spans.push_back(Span{kept[k].from, kept[k].to, SpanType::Keyword});
      ++k;
      code = currencyAt(kept, k);
      if (code) {
        spans.push_back(Span{kept[k].from, kept[k].to, SpanType::Currency});
        ++k;
      }
    }
    if (k == kept.size()) {
      out.kind = ParsedKind::Settle;
      out.code = std::move(code);
      out.spans = sortedCopy(spans);
      return out;
    }
  }

  out.kind = ParsedKind::Line;

  // 10. "@ann 30 for @bob and cy".
  if (!out.persons.empty()) {
    auto forAt =
        std::find_if(kept.begin(), kept.end(), [](const Token& t) { return isWord(t, "for"); });
    if (forAt != kept.end()) {
      const std::size_t f = static_cast<std::size_t>(forAt - kept.begin());
      bool rejected = false;
      std::vector<std::size_t> nameTokens;
      for (std::size_t k = f + 1; k < kept.size() && !rejected; ++k) {
        const Token& t = kept[k];
        if (t.k == TokenKind::Word && !isWord(t, "and")) {
          nameTokens.push_back(k);
        } else if (!(isOp(t, ",") || isOp(t, "&") || isWord(t, "and"))) {
          rejected = true;
        }
      }
      std::vector<std::string> after;
      for (const Token& t : all)
        if (t.k == TokenKind::Person && t.from > kept[f].from) after.emplace_back(t.s);
      if (!rejected && (!nameTokens.empty() || !after.empty())) {
        std::vector<std::string> forNames = after;
        for (const std::string& p : after) {
          auto last = std::find(out.persons.rbegin(), out.persons.rend(), p);
          if (last != out.persons.rend()) out.persons.erase(std::next(last).base());
        }
        for (std::size_t k : nameTokens) {
          forNames.emplace_back(kept[k].s);
          spans.push_back(Span{kept[k].from, kept[k].to, SpanType::Person});
        }
        spans.push_back(Span{kept[f].from, kept[f].to, SpanType::Keyword});
        out.forNames = std::move(forNames);
        kept.resize(f);
      }
    }
  }

  // 11. "name = …".
  std::size_t exprStart = 0;
  std::size_t nameLength = 0;
  while (nameLength < kept.size() && isNamePart(kept[nameLength], nameLength == 0) &&
         (nameLength == 0 || kept[nameLength].sp))
    ++nameLength;
  if (nameLength >= 1 && nameLength < kept.size() && isOp(kept[nameLength], "=")) {
    std::string name;
    for (std::size_t k = 0; k < nameLength; ++k) {
      if (k > 0) name.push_back(' ');
      name += lineText(text, kept[k]);
    }
    std::optional<ParseError> reserved;
    if (nameLength == 1) {
      if (kept[0].k == TokenKind::Word && isReservedWord(kept[0].s))
        reserved = parseError(Msg::ReservedName, {name});
    } else {
      for (std::size_t k = 0; k < nameLength && !reserved; ++k)
        if (kept[k].k == TokenKind::Word && isNameForbiddenWord(kept[k].s))
          reserved = parseError(Msg::ReservedWordInName, {kept[k].s});
    }
    out.assign = std::move(name);
    if (reserved) {
      out.error = std::move(reserved);
      out.maths = true;
      out.spans = sortedCopy(spans);
      return out;
    }
    spans.push_back(spanOver(kept[0], kept[nameLength - 1], SpanType::Variable));
    exprStart = nameLength + 1;
  }

  // 12. Maths: a value token in the expression part.
  out.maths =
      std::any_of(kept.begin() + static_cast<std::ptrdiff_t>(std::min(exprStart, kept.size())),
                  kept.end(), [](const Token& t) { return isValueToken(t); });

  // 13. One reading per start: the expression start, then each following token for as
  // long as the tokens before were words.
  //
  // Two guards keep a pathological line linear: a line that nests too deeply from one
  // start is an error line, and its later starts (suffixes of the same chain) are not
  // tried; and the readings of a line together read at most a fixed multiple of its
  // tokens. Prose fails fast at each word and never comes near that; only a very long
  // chain of words joined by operator words ("a minus b minus c …"), where every start
  // reads to the end of the chain, does.
  const LineTokens line(std::move(kept));
  const std::vector<Token>& toks = line.tokens();
  const std::size_t budget = 32 * toks.size() + 1024;
  std::size_t work = 0;
  std::optional<ParseFailure> failure;
  // The trees of a line of one or two tokens (a number, an amount) fit in a small first
  // block; longer lines take the usual one.
  constexpr std::size_t kShortLine = 112;
  if (exprStart < toks.size() && toks.size() - exprStart <= 2) out.arena.reserveFirst(kShortLine);
  for (std::size_t p = exprStart; p < toks.size(); ++p) {
    const Token& t = toks[p];
    if (p > exprStart && t.k == TokenKind::Op && !isOp(t, "(") && !isOp(t, "-")) break;
    if (p > exprStart && isOp(t, "-") && (p + 1 >= toks.size() || toks[p + 1].sp)) break;
    ExpressionParser parser(line, p, p == exprStart, out.arena);
    const SyntaxArena::Mark mark = out.arena.mark();
    Expected<Reading, ParseFailure> r = parser.readDeferred();
    work += parser.reached() - p;
    if (r) {
      lists.readings().push_back(std::move(r).value());
    } else {
      // A failed reading leaves nothing in the arena.
      out.arena.rewind(mark);
      failure = std::move(r).error();
      if (failure->id == Msg::NestsTooDeeply) break;
    }
    if (t.k != TokenKind::Word || work > budget) break;
  }

  // 14, 15. The last failure is the line's error, unless some reading succeeded.
  std::vector<Reading>& readings = lists.readings();
  out.readings.assign(std::make_move_iterator(readings.begin()),
                      std::make_move_iterator(readings.end()));
  if (out.readings.empty() && failure) out.error = failure->error();
  out.arena.releaseIfUnused();
  out.spans = sortedCopy(spans);
  return out;
}

}  // namespace

bool operator==(const ParsedLine& x, const ParsedLine& y) {
  return x.kind == y.kind && x.spans == y.spans && x.tags == y.tags && x.persons == y.persons &&
         x.code == y.code && x.forNames == y.forNames && x.assign == y.assign &&
         x.readings == y.readings && x.error == y.error && x.maths == y.maths;
}

ParsedLine parseLine(std::u16string_view text, const std::vector<std::string>& names) {
  ParsedLine out = parseParts(text, names);
  const std::vector<std::string>& tags = out.tags;
  constexpr std::size_t kFewTags = 8;
  if (tags.size() <= kFewTags) {
    for (std::size_t k = 1; k < tags.size() && !out.tagsRepeat; ++k)
      out.tagsRepeat = std::find(tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(k),
                                 tags[k]) != tags.begin() + static_cast<std::ptrdiff_t>(k);
  } else {
    TextIndex seen(tags.size());
    const auto tagAt = [&tags](std::size_t at) -> std::string_view { return tags[at]; };
    forEachLookingAhead(
        tags.size(),
        [&](std::size_t k) {
          if (!out.tagsRepeat) seen.prefetch(tags[k]);
        },
        [&](std::size_t k) {
          if (!out.tagsRepeat) out.tagsRepeat = !seen.insert(tags[k], k, tagAt).second;
        });
  }
  // A parsed line is kept as it is for as long as its text stands in the sheet: its lists
  // give back the room they grew into.
  const auto fit = [](auto& items) {
    if (items.capacity() != items.size()) items.shrink_to_fit();
  };
  fit(out.readings);
  fit(out.spans);
  fit(out.tags);
  fit(out.persons);
  return out;
}

// ---------------------------------------------------------------- dumps

std::string spansText(std::span<const Span> spans) {
  std::string out;
  for (const Span& s : spans) {
    if (!out.empty()) out += ", ";
    out += spanTypeName(s.type);
    out.push_back(' ');
    out += numberToText(s.from);
    out.push_back('-');
    out += numberToText(s.to);
  }
  return out;
}

namespace {

template <class Items>
std::string joined(const Items& items) {
  std::string out;
  for (std::string_view s : items) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

}  // namespace

std::string parsedLineText(const ParsedLine& line) {
  std::string out(parsedKindName(line.kind));
  if (line.maths) out += " maths";
  out.push_back('\n');
  if (!line.tags.empty()) out += "tags: " + joined(line.tags) + "\n";
  if (!line.persons.empty()) out += "persons: " + joined(line.persons) + "\n";
  if (line.forNames) out += "for: " + joined(*line.forNames) + "\n";
  if (line.assign) out += "assign: " + *line.assign + "\n";
  if (line.code) out += "code: " + *line.code + "\n";
  if (line.error) {
    out += "error: ";
    out += errorCodeName(line.error->code);
    out += " " + line.error->message + "\n";
  }
  if (!line.spans.empty()) out += "spans: " + spansText(line.spans) + "\n";
  for (const Reading& r : line.readings) {
    out += "reading: " + (r.node ? nodeText(*r.node) : std::string("null")) + "\n";
    if (!r.names.empty()) out += "  names: " + joined(r.names) + "\n";
    if (r.aggregate) out += "  aggregate\n";
    if (!r.spans.empty()) out += "  spans: " + spansText(r.spans) + "\n";
  }
  return out;
}

}  // namespace vorlin
