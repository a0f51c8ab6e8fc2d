#include "syntax/grammar.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "evaluation/messages.hpp"
#include "testing.hpp"
#include "text/name_hash.hpp"
#include "text/word_filter.hpp"
#include "text/words.hpp"
#include "time/datetime.hpp"
#include "time/tzdb.hpp"
#include "time/zones.hpp"
#include "values/units.hpp"
#include "vorlin/currency.hpp"
#include "vorlin/numtext.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {

namespace {

bool isWordToken(const Token& t) { return t.k == TokenKind::Word; }

bool isThreeCapitals(std::string_view s) {
  return s.size() == 3 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool isWhole(double v) { return std::isfinite(v) && std::floor(v) == v; }

// Day and month numbers live in ints; anything beyond is no day either way, and the date
// evaluation refuses it as such.
int clampToInt(double v) {
  constexpr double lo = std::numeric_limits<int>::min();
  constexpr double hi = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(v, lo, hi));
}

// What the line tables ask of every word, gathered in one table so that a word costs one
// look-up: keyed by a lower-cased word, except `unitSymbol`, which is keyed by a unit
// symbol as written (case counts).
struct WordFacts {
  bool reserved = false;           // one of `reservedWords`
  bool unitWord = false;           // a unit word (`unitsByWord`)
  bool unitSymbol = false;         // a unit symbol (`unitsBySymbol`)
  bool zoneStart = false;          // the first word of a zone word
  bool longUnitStart = false;      // the first word of a unit name of several words
  bool soft = false;               // one of `softOperatorWords`
  std::optional<OperatorWord> op;  // a multiplicative word, else an additive one
};

class WordFactsTable {
 public:
  WordFactsTable() {
    for (std::string_view w : reservedWords) entry(w).reserved = true;
    for (std::string_view w : softOperatorWords) entry(w).soft = true;
    for (const OperatorWord& w : multiplicativeWords) entry(w.word).op = w;
    for (const OperatorWord& w : additiveWords)
      if (WordFacts& e = entry(w.word); !e.op) e.op = w;
    for (const auto& [name, unit] : unitsByWord()) entry(name).unitWord = true;
    for (const auto& [name, unit] : unitsBySymbol()) entry(name).unitSymbol = true;
    for (const ZoneNameRow& row : zoneNames())
      entry(row.key.substr(0, row.key.find(' '))).zoneStart = true;
    for (const auto* table : {&unitsBySymbol(), &unitsByWord()})
      for (const auto& [name, unit] : *table)
        if (std::size_t blank = name.find(' '); blank != std::string::npos)
          entry(toLowerUtf8(std::string_view(name).substr(0, blank))).longUnitStart = true;
  }
  // The facts of `key`, or null when no table holds it.
  const WordFacts* find(std::string_view key) const {
    if (!filter_.mayHold(key)) return nullptr;
    auto it = facts_.find(key);
    return it == facts_.end() ? nullptr : &it->second;
  }

 private:
  WordFacts& entry(std::string_view key) {
    filter_.add(key);
    return facts_.try_emplace(std::string(key)).first->second;
  }
  std::unordered_map<std::string, WordFacts, ShortWordHash, std::equal_to<>> facts_;
  WordFilter filter_;
};

const WordFactsTable& wordFacts() {
  static const WordFactsTable table;
  return table;
}

// Writes the lower-cased `word` into `out`, reusing its storage.
void lowerInto(std::string& out, std::string_view word) {
  for (char c : word) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      out = toLowerUtf8(word);
      return;
    }
  }
  out.assign(word);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

std::string tokenText(const Token& token) {
  switch (token.k) {
    case TokenKind::Word:
    case TokenKind::Op:
    case TokenKind::Other: return std::string(token.s);
    case TokenKind::Cur: return std::string(token.code);
    case TokenKind::Num: return numberToText(token.v);
    default: return "that";
  }
}

// ---------------------------------------------------------------- LineTokens

// The tables' storage, kept between lines: a sheet is parsed line after line, and a few
// small allocations per line would otherwise come and go each time.
LineTokens::Tables& LineTokens::spareTables() {
  thread_local Tables spare;
  return spare;
}

namespace {

std::vector<Token>& spareTokens() {
  thread_local std::vector<Token> spare;
  return spare;
}

}  // namespace

std::vector<Token> LineTokens::tokenStorage() {
  std::vector<Token> tokens = std::move(spareTokens());
  tokens.clear();
  return tokens;
}

LineTokens::~LineTokens() {
  spareTables() = std::move(t_);
  if (tokens_.capacity() <= kKeptStorage) spareTokens() = std::move(tokens_);
}

LineTokens::LineTokens(std::vector<Token> tokens)
    : tokens_(std::move(tokens)), t_(std::move(spareTables())) {
  // Compared as views: a size test first, not a walk over the literal.
  using namespace std::string_view_literals;
  const std::size_t n = tokens_.size();
  t_.facts.assign(n + 1, Facts{});
  t_.lower.resize(n);
  t_.open.clear();
  firstBetween_ = n;
  const WordFactsTable& table = wordFacts();
  std::vector<Facts>& facts = t_.facts;
  // Left to right: brackets, counts and what each word is.
  for (std::size_t i = 0; i < n; ++i) {
    const Token& t = tokens_[i];
    Facts& f = facts[i];
    if (isOp(t, "(")) {
      t_.open.push_back(i);
    } else if (isOp(t, ")") && !t_.open.empty()) {
      facts[t_.open.back()].closing = i;
      t_.open.pop_back();
    }
    const bool interesting = t.k == TokenKind::Word || t.k == TokenKind::Other ||
                             t.k == TokenKind::Cur || t.k == TokenKind::Time;
    facts[i + 1].interestingBefore = f.interestingBefore + (interesting ? 1 : 0);
    facts[i + 1].valuesBefore = f.valuesBefore + (isValueToken(t) ? 1 : 0);
    std::string& lower = t_.lower[i];
    if (t.k != TokenKind::Word) {
      lower.clear();
      continue;
    }
    lowerInto(lower, t.s);
    if (firstBetween_ == n && lower == "between"sv) firstBetween_ = i;
    const WordFacts* word = table.find(lower);
    if (word) {
      f.reserved = word->reserved;
      f.zoneStart = word->zoneStart;
      f.longUnitStart = word->longUnitStart;
      if (word->op) f.operatorWord = &*word->op;
      f.softOperator = word->soft;
    }
    // A unit symbol as written, or a unit word in any case.
    const WordFacts* symbol = t.s == lower ? word : table.find(t.s);
    f.unit = (symbol && symbol->unitSymbol) || (word && word->unitWord);
  }
  // Brackets never closed run to the last token.
  for (std::size_t i : t_.open) facts[i].closing = n - 1;
  // Right to left: description words a reading may leave unread after its value (words not
  // reserved, "for" excepted, not three capitals, not units), slash chains and word
  // operators, each token looked at once.
  for (std::size_t i = n; i-- > 0;) {
    const Token& t = tokens_[i];
    Facts& f = facts[i];
    f.slashChainEnd = i;
    if (t.k != TokenKind::Word) {
      f.droppableFrom = false;
      continue;
    }
    const std::string& lower = t_.lower[i];
    const bool droppable = (!f.reserved || lower == "for"sv) && !isThreeCapitals(t.s) && !f.unit;
    f.droppableFrom = facts[i + 1].droppableFrom && droppable;
    f.slashChainBytes = t.s.size();
    if (i + 2 < n && isOp(tokens_[i + 1], "/") && !tokens_[i + 1].sp &&
        tokens_[i + 2].k == TokenKind::Word && !tokens_[i + 2].sp) {
      f.slashChainEnd = facts[i + 2].slashChainEnd;
      f.slashChainBytes += 1 + facts[i + 2].slashChainBytes;
    }
    if (!f.operatorWord) continue;
    const OperatorWord& op = *f.operatorWord;
    const bool by = isWordAt(i + 1, "by");
    if (op.by == ByRule::Required && !by) continue;
    const std::size_t length = (by && op.by != ByRule::None) ? 2 : 1;
    if (lower == "and"sv && betweenBefore(i)) continue;
    const std::size_t j = i + length;
    if (valueAt(j) ||
        (!f.softOperator && j < n && tokens_[j].k == TokenKind::Word && t_.lower[j] != "a"sv))
      f.wordOperator = WordOperator{op.op, length};
  }
}

bool LineTokens::valueAt(std::size_t j) const {
  if (j >= tokens_.size()) return false;
  if (isValueToken(tokens_[j]) || isOp(tokens_[j], "(")) return true;
  return isOp(tokens_[j], "-") && j + 1 < tokens_.size() && isValueToken(tokens_[j + 1]);
}

bool LineTokens::wordsIn(std::size_t open) const {
  if (open >= tokens_.size() || !isOp(tokens_[open], "(")) return false;
  return t_.facts[t_.facts[open].closing + 1].interestingBefore > t_.facts[open].interestingBefore;
}

// ---------------------------------------------------------------- the parser

namespace {

using NodeResult = Expected<const Node*, ParseFailure>;

#define VORLIN_TRY(var, expr)                                          \
  auto var##Result = (expr);                                           \
  if (!var##Result) return Unexpected{std::move(var##Result).error()}; \
  const Node* var = var##Result.value()

struct UnitMatch {
  std::string_view id;
  bool word = false;
  std::size_t length = 0;
};

// The operator of a sign token ("+", "<<", …) or of a word operator's letter.
BinOp binOpOf(std::string_view sign) {
  if (sign == "+") return BinOp::Add;
  if (sign == "-") return BinOp::Sub;
  if (sign == "*") return BinOp::Mul;
  if (sign == "/") return BinOp::Div;
  if (sign == "<<") return BinOp::Shl;
  return BinOp::Shr;
}
BinOp binOpOf(char op) { return binOpOf(std::string_view(&op, 1)); }

PercentOp percentOpOf(std::string_view lower) {
  return lower == "of" ? PercentOp::Of : lower == "off" ? PercentOp::Off : PercentOp::On;
}

// The lists a reading collects before they are copied into the arena: their storage goes
// from one reading to the next on the thread instead of being allocated for each.
struct GrammarLists {
  std::vector<Span> spans;
  std::vector<std::string_view> names;
  std::vector<UnitAtom> atoms;
};

GrammarLists& spareLists() {
  thread_local GrammarLists spare;
  return spare;
}

class Grammar {
 public:
  Grammar(const LineTokens& line, std::size_t start, bool first, SyntaxArena& arena)
      : line_(line),
        t_(line.tokens()),
        n_(t_.size()),
        start_(start),
        first_(first),
        i_(start),
        arena_(arena),
        spans_(std::move(spareLists().spans)),
        names_(std::move(spareLists().names)),
        atoms_(std::move(spareLists().atoms)) {
    spans_.clear();
    names_.clear();
    atoms_.clear();
    // About a span per token read; growing one at a time cost more than the spans.
    spans_.reserve(n_ > start ? n_ - start : 0);
  }
  ~Grammar() {
    GrammarLists& spare = spareLists();
    if (spans_.capacity() <= kKeptStorage) spare.spans = std::move(spans_);
    if (names_.capacity() <= kKeptStorage) spare.names = std::move(names_);
    if (atoms_.capacity() <= kKeptStorage) spare.atoms = std::move(atoms_);
  }
  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;

  Expected<Reading, ParseFailure> read();
  std::size_t position() const { return i_; }

 private:
  // ------------------------------------------------------------ small services
  const Token* peek(std::size_t offset = 0) const {
    std::size_t j = i_ + offset;
    return j < n_ ? &t_[j] : nullptr;
  }
  const Token* at(std::size_t j) const { return j < n_ ? &t_[j] : nullptr; }
  bool wordAt(std::size_t j, std::string_view lower) const { return line_.isWordAt(j, lower); }
  bool opAt(std::size_t j, std::string_view op) const { return j < n_ && isOp(t_[j], op); }
  bool kindAt(std::size_t j, TokenKind k) const { return j < n_ && t_[j].k == k; }
  void span(std::size_t j, SpanType type) { spans_.push_back(Span{t_[j].from, t_[j].to, type}); }
  void spanRange(std::size_t from, std::size_t to, SpanType type) {
    spans_.push_back(Span{t_[from].from, t_[to].to, type});
  }

  // Nodes are made in the line's arena, never as locals: the recursive methods keep small
  // frames, which is what bounds the stack a deeply nested line needs. `sealed` gives a
  // node its height and refuses a tree too high to walk.
  template <class T>
  T* node() {
    return arena_.make<T>();
  }
  static NodeResult sealed(Node* n) {
    int h = 0;
    forEachChild(*n, [&h](const Node& child) { h = std::max<int>(h, child.height); });
    if (h + 1 > kMaxTreeHeight) return Unexpected{ParseFailure{Msg::NestsTooDeeply, {}}};
    n->height = static_cast<std::uint16_t>(h + 1);
    return n;
  }
  NodeResult num(double v) {
    auto* n = node<NumNode>();
    n->v = v;
    return sealed(n);
  }
  NodeResult bin(BinOp op, const Node* a, const Node* b) {
    auto* n = node<BinNode>();
    n->op = op;
    n->a = a;
    n->b = b;
    return sealed(n);
  }
  template <class T>
  NodeResult wrap(const Node* e) {
    auto* n = node<T>();
    n->e = e;
    return sealed(n);
  }
  NodeResult curOf(const Node* e, std::string_view code) {
    auto* n = node<CurNode>();
    n->e = e;
    n->code = code;
    return sealed(n);
  }
  NodeResult unitOf(const Node* e, std::span<const UnitAtom> atoms) {
    auto* n = node<UnitNode>();
    n->e = e;
    n->atoms = atoms;
    return sealed(n);
  }
  // A `PctOpNode` or `PctWhatNode`.
  template <class T>
  NodeResult percentOf(PercentOp op, const Node* p, const Node* e) {
    auto* n = node<T>();
    n->op = op;
    n->p = p;
    n->e = e;
    return sealed(n);
  }
  NodeResult kw(Keyword k, const Zone* zone = nullptr) {
    auto* n = node<KwNode>();
    n->k = k;
    n->zone = zone;
    return sealed(n);
  }
  TodNode* tod(int h, int m, int s) {
    auto* n = node<TodNode>();
    n->h = h;
    n->m = m;
    n->s = s;
    return n;
  }
  NodeResult date(std::optional<int> y, int m, int d) {
    auto* n = node<DateNode>();
    n->y = y;
    n->m = m;
    n->d = d;
    return sealed(n);
  }
  const Zone* kept(Zone zone) { return arena_.make<Zone>(std::move(zone)); }

  // ------------------------------------------------------------ the levels
  // The value readers with many locals stay out of line, so the frames on the recursive
  // path (a bracket inside a bracket) stay small.
  NodeResult carry(BinOp op);
  NodeResult continueFrom(const Node* node);
  NodeResult top();
  NodeResult onward(const Node* node);
  bool continues() const;
  NodeResult conversion(const Node* node);
  [[gnu::noinline]] std::optional<ConversionTarget> target();
  NodeResult relation();
  NodeResult bitOr();
  NodeResult bitXor();
  NodeResult bitAnd();
  NodeResult shift();
  NodeResult additive();
  NodeResult multiplicative();
  std::optional<WordOperator> wordOpAt() const;
  std::optional<char> wordOp(char level);
  bool valueAt(std::size_t j) const;
  NodeResult unary();
  NodeResult power();
  NodeResult postfix();
  bool labelAt(std::size_t j) const { return opAt(j, "(") && line_.wordsIn(j); }
  void takeLabel();
  void labels() {
    while (labelAt(i_)) takeLabel();
  }
  NodeResult primary();
  [[gnu::noinline]] NodeResult suffixes(const Node* node, std::size_t numberIndex);
  bool unitsMayFollow() const;
  bool inchesHere() const;
  std::optional<std::string_view> suffixCurrency();
  bool countWord(std::size_t index) const;
  std::optional<int> year();
  [[gnu::noinline]] NodeResult wordValue();
  [[gnu::noinline]] NodeResult place(TodNode* node);
  [[gnu::noinline]] std::optional<std::span<const UnitAtom>> unitExpr(bool leadingSlash);
  std::optional<UnitMatch> unitAt(std::size_t j) const;
  [[gnu::noinline]] std::optional<Zone> zone();

  const LineTokens& line_;
  const std::vector<Token>& t_;
  const std::size_t n_;
  const std::size_t start_;
  const bool first_;
  std::size_t i_;
  SyntaxArena& arena_;
  std::vector<Span> spans_;
  std::vector<std::string_view> names_;
  std::vector<UnitAtom> atoms_;  // the unit expression being read
  bool aggregate_ = false;
  int nesting_ = 0;
};

// Counts one level of nesting for as long as it lives.
class NestingGuard {
 public:
  explicit NestingGuard(int& depth) : depth_(depth) { ++depth_; }
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  int& depth_;
};

Expected<Reading, ParseFailure> Grammar::read() {
  const Node* node = nullptr;
  const Token* s = peek();
  if (first_ && s && (isOp(*s, "+") || isOp(*s, "*") || isOp(*s, "/") || isOp(*s, "^"))) {
    const BinOp op = isOp(*s, "^") ? BinOp::Pow : binOpOf(s->s);
    ++i_;
    VORLIN_TRY(x, carry(op));
    node = x;
  } else if (first_ && s && isOp(*s, "-") && (!peek(1) || peek(1)->sp)) {
    ++i_;
    VORLIN_TRY(x, carry(BinOp::Sub));
    node = x;
  } else {
    VORLIN_TRY(x, top());
    node = x;
  }
  labels();
  // Trailing description words after a value ("30 USD for dinner tonight").
  if (i_ < n_ && line_.valueBetween(start_, i_) && line_.droppableFrom(i_)) i_ = n_;
  if (i_ < n_) {
    const Token& left = t_[i_];
    if (isWordToken(left) && !line_.isReserved(i_) && !line_.isUnit(i_))
      return Unexpected{ParseFailure{Msg::UnknownWord, std::string(left.s)}};
    return Unexpected{ParseFailure{Msg::OperatorBefore, tokenText(left)}};
  }
  Reading r;
  r.node = node;
  r.spans = arena_.copy(spans_);
  r.names = arena_.copy(names_);
  r.aggregate = aggregate_;
  return r;
}

NodeResult Grammar::carry(BinOp op) {
  VORLIN_TRY(prev, kw(Keyword::Prev));
  NodeResult b = (op == BinOp::Add || op == BinOp::Sub) ? multiplicative() : unary();
  if (!b) return b;
  VORLIN_TRY(node, bin(op, prev, b.value()));
  VORLIN_TRY(more, continueFrom(node));
  return conversion(more);
}

NodeResult Grammar::continueFrom(const Node* node) {
  for (;;) {
    BinOp op;
    bool additiveRight = false;
    if (auto w = wordOpAt()) {
      for (std::size_t k = 0; k < w->length; ++k) span(i_ + k, SpanType::Keyword);
      i_ += w->length;
      op = binOpOf(w->op);
      additiveRight = w->op == '+' || w->op == '-';
    } else if (opAt(i_, "*") || opAt(i_, "/")) {
      op = binOpOf(t_[i_].s);
      ++i_;
    } else if (wordAt(i_, "x") || wordAt(i_, "mod") || wordAt(i_, "per")) {
      op = wordAt(i_, "x") ? BinOp::Mul : wordAt(i_, "mod") ? BinOp::Mod : BinOp::Div;
      span(i_, SpanType::Keyword);
      ++i_;
    } else if (opAt(i_, "+") || opAt(i_, "-")) {
      op = binOpOf(t_[i_].s);
      additiveRight = true;
      ++i_;
    } else {
      return node;
    }
    NodeResult b = additiveRight ? multiplicative() : unary();
    if (!b) return b;
    VORLIN_TRY(next, bin(op, node, b.value()));
    node = next;
  }
}

NodeResult Grammar::top() {
  VORLIN_TRY(x, relation());
  if (wordAt(i_, "as")) {
    std::size_t j = i_ + 1;
    if (wordAt(j, "a")) ++j;
    if ((opAt(j, "%") || wordAt(j, "percent")) &&
        (wordAt(j + 1, "of") || wordAt(j + 1, "on") || wordAt(j + 1, "off"))) {
      span(i_, SpanType::Keyword);
      span(j + 1, SpanType::Keyword);
      const PercentOp op = percentOpOf(line_.lower(j + 1));
      i_ = j + 2;
      VORLIN_TRY(b, relation());
      auto* n = node<AsPctNode>();
      n->op = op;
      n->a = x;
      n->b = b;
      VORLIN_TRY(aspct, sealed(n));
      return conversion(aspct);
    }
  }
  VORLIN_TRY(converted, conversion(x));
  return onward(converted);
}

NodeResult Grammar::onward(const Node* node) {
  // A "^" after a conversion is not counted here: it is left over and the reading asks
  // for an operator before it, which keeps this loop finite.
  while (node->t == NodeKind::Conv && continues()) {
    VORLIN_TRY(more, continueFrom(node));
    VORLIN_TRY(converted, conversion(more));
    node = converted;
  }
  return node;
}

bool Grammar::continues() const {
  if (opAt(i_, "+") || opAt(i_, "-") || opAt(i_, "*") || opAt(i_, "/")) return true;
  if (wordAt(i_, "x") || wordAt(i_, "mod") || wordAt(i_, "per")) return true;
  return wordOpAt().has_value();
}

NodeResult Grammar::conversion(const Node* node) {
  // Conversions chain ("1 mi in km in m"): a loop, so a long chain costs no stack.
  for (;;) {
    labels();
    const bool in = wordAt(i_, "in");
    if (!(in || wordAt(i_, "to") || wordAt(i_, "into") || wordAt(i_, "as"))) return node;
    if (in && (kindAt(i_ + 1, TokenKind::Num) || kindAt(i_ + 1, TokenKind::Clock))) {
      span(i_, SpanType::Keyword);
      ++i_;
      VORLIN_TRY(b, relation());
      auto* n = this->node<PerNode>();
      n->a = node;
      n->b = b;
      VORLIN_TRY(per, sealed(n));
      node = per;
      continue;
    }
    const std::size_t wordIndex = i_;
    ++i_;
    std::optional<ConversionTarget> to = target();
    if (!to) {
      if (i_ < n_) return Unexpected{ParseFailure{Msg::CantConvertTo, tokenText(t_[i_])}};
      return Unexpected{ParseFailure{Msg::SayWhatToConvertTo, {}}};
    }
    span(wordIndex, SpanType::Keyword);
    auto* n = this->node<ConvNode>();
    n->e = node;
    n->to = *to;
    VORLIN_TRY(conv, sealed(n));
    node = conv;
  }
}

std::optional<ConversionTarget> Grammar::target() {
  if (i_ >= n_) return std::nullopt;
  if (opAt(i_, "%")) {
    ++i_;
    return ConversionTarget::toFormat(TargetFormat::Pct);
  }
  if (auto code = currencyAt(t_, i_)) {
    span(i_, SpanType::Currency);
    ++i_;
    return ConversionTarget::toCurrency(*code);
  }
  if (isWordToken(t_[i_])) {
    if (auto f = formatOf(t_[i_].s)) {
      span(i_, SpanType::Keyword);
      ++i_;
      return ConversionTarget::toFormat(*targetFormatNamed(*f));
    }
  }
  if (auto atoms = unitExpr(true)) return ConversionTarget::toUnit(*atoms);
  if (auto z = zone()) return ConversionTarget::toZone(*kept(std::move(*z)));
  return std::nullopt;
}

NodeResult Grammar::relation() {
  VORLIN_TRY(x, bitOr());
  for (;;) {
    if (wordAt(i_, "from") || wordAt(i_, "after") || wordAt(i_, "before")) {
      const std::string& w = line_.lower(i_);
      const RelOp op = w == "from" ? RelOp::From : w == "after" ? RelOp::After : RelOp::Before;
      span(i_, SpanType::Keyword);
      ++i_;
      VORLIN_TRY(b, bitOr());
      auto* n = node<RelNode>();
      n->op = op;
      n->a = x;
      n->b = b;
      VORLIN_TRY(rel, sealed(n));
      x = rel;
    } else if (wordAt(i_, "ago")) {
      span(i_, SpanType::Keyword);
      ++i_;
      VORLIN_TRY(ago, wrap<AgoNode>(x));
      x = ago;
    } else {
      return x;
    }
  }
}

NodeResult Grammar::bitOr() {
  VORLIN_TRY(x, bitXor());
  while (opAt(i_, "|")) {
    ++i_;
    VORLIN_TRY(b, bitXor());
    VORLIN_TRY(next, bin(BinOp::Or, x, b));
    x = next;
  }
  return x;
}

NodeResult Grammar::bitXor() {
  VORLIN_TRY(x, bitAnd());
  while (wordAt(i_, "xor")) {
    span(i_, SpanType::Keyword);
    ++i_;
    VORLIN_TRY(b, bitAnd());
    VORLIN_TRY(next, bin(BinOp::Xor, x, b));
    x = next;
  }
  return x;
}

NodeResult Grammar::bitAnd() {
  VORLIN_TRY(x, shift());
  while (opAt(i_, "&")) {
    ++i_;
    VORLIN_TRY(b, shift());
    VORLIN_TRY(next, bin(BinOp::And, x, b));
    x = next;
  }
  return x;
}

NodeResult Grammar::shift() {
  VORLIN_TRY(x, additive());
  while (opAt(i_, "<<") || opAt(i_, ">>")) {
    const BinOp op = binOpOf(t_[i_].s);
    ++i_;
    VORLIN_TRY(b, additive());
    VORLIN_TRY(next, bin(op, x, b));
    x = next;
  }
  return x;
}

NodeResult Grammar::additive() {
  VORLIN_TRY(x, multiplicative());
  for (;;) {
    BinOp op;
    if (auto w = wordOp('+')) {
      op = binOpOf(*w);
    } else if (opAt(i_, "+") || opAt(i_, "-")) {
      op = binOpOf(t_[i_].s);
      ++i_;
    } else {
      return x;
    }
    VORLIN_TRY(b, multiplicative());
    VORLIN_TRY(next, bin(op, x, b));
    x = next;
  }
}

NodeResult Grammar::multiplicative() {
  VORLIN_TRY(x, unary());
  for (;;) {
    BinOp op;
    if (auto w = wordOp('*')) {
      op = binOpOf(*w);
    } else if (opAt(i_, "*") || opAt(i_, "/")) {
      op = binOpOf(t_[i_].s);
      ++i_;
    } else if (wordAt(i_, "x") || wordAt(i_, "mod") || wordAt(i_, "per")) {
      op = wordAt(i_, "x") ? BinOp::Mul : wordAt(i_, "mod") ? BinOp::Mod : BinOp::Div;
      span(i_, SpanType::Keyword);
      ++i_;
    } else {
      return x;
    }
    VORLIN_TRY(b, unary());
    VORLIN_TRY(next, bin(op, x, b));
    x = next;
  }
}

std::optional<WordOperator> Grammar::wordOpAt() const { return line_.wordOperator(i_); }

std::optional<char> Grammar::wordOp(char level) {
  std::optional<WordOperator> w = wordOpAt();
  if (!w) return std::nullopt;
  const bool multiplying = w->op == '*' || w->op == '/';
  if (level == '+' && multiplying) return std::nullopt;
  if (level == '*' && !multiplying) return std::nullopt;
  for (std::size_t k = 0; k < w->length; ++k) span(i_ + k, SpanType::Keyword);
  i_ += w->length;
  return w->op;
}

bool Grammar::valueAt(std::size_t j) const { return line_.valueAt(j); }

NodeResult Grammar::unary() {
  NestingGuard guard(nesting_);
  // The outermost value is level 0; each bracket, sign or exponent inside adds one.
  if (nesting_ > kMaxNesting + 1) return Unexpected{ParseFailure{Msg::NestsTooDeeply, {}}};
  if (opAt(i_, "-")) {
    ++i_;
    VORLIN_TRY(e, unary());
    return wrap<NegNode>(e);
  }
  if (opAt(i_, "+")) {
    ++i_;
    return unary();
  }
  return power();
}

NodeResult Grammar::power() {
  VORLIN_TRY(x, postfix());
  if (opAt(i_, "^")) {
    ++i_;
    VORLIN_TRY(b, unary());
    return bin(BinOp::Pow, x, b);
  }
  return x;
}

void Grammar::takeLabel() {
  const std::size_t close = line_.closing(i_);
  spanRange(i_, close, SpanType::Label);
  i_ = close + 1;
}

NodeResult Grammar::postfix() {
  VORLIN_TRY(x, primary());
  for (;;) {
    if (opAt(i_, "!")) {
      ++i_;
      VORLIN_TRY(f, wrap<FactNode>(x));
      x = f;
    } else if (opAt(i_, "%") || wordAt(i_, "percent")) {
      ++i_;
      VORLIN_TRY(p, wrap<PctNode>(x));
      if (wordAt(i_, "of") || wordAt(i_, "off") || wordAt(i_, "on")) {
        const PercentOp op = percentOpOf(line_.lower(i_));
        span(i_, SpanType::Keyword);
        ++i_;
        bool what = false;
        if (wordAt(i_, "what") && wordAt(i_ + 1, "is")) {
          span(i_, SpanType::Keyword);
          span(i_ + 1, SpanType::Keyword);
          i_ += 2;
          what = true;
        }
        VORLIN_TRY(e, unary());
        VORLIN_TRY(made, what ? percentOf<PctWhatNode>(op, p, e) : percentOf<PctOpNode>(op, p, e));
        x = made;
      } else {
        x = p;
      }
    } else if (opAt(i_, "(")) {
      if (!labelAt(i_)) return Unexpected{ParseFailure{Msg::OperatorBeforeBracket, {}}};
      takeLabel();
      const Token* after = peek();
      if (after && (after->k == TokenKind::Cur ||
                    (isWordToken(*after) && toCurrencyCode(after->s).has_value()))) {
        if (auto code = suffixCurrency()) {
          VORLIN_TRY(c, curOf(x, *code));
          x = c;
        }
      }
    } else {
      return x;
    }
  }
}

NodeResult Grammar::primary() {
  const Token* tok = peek();
  if (!tok) return Unexpected{ParseFailure{Msg::LineStopsEarly, {}}};
  const std::size_t here = i_;
  switch (tok->k) {
    case TokenKind::Num: {
      span(here, SpanType::Number);
      ++i_;
      VORLIN_TRY(x, num(tok->v));
      return suffixes(x, here);
    }
    case TokenKind::Clock: {
      span(here, SpanType::Number);
      ++i_;
      if (i_ < n_ && !wordAt(i_, "in")) {
        if (auto atoms = unitExpr(true)) {
          auto* c = node<ClockNode>();
          c->parts = tok->parts;
          VORLIN_TRY(clock, sealed(c));
          return unitOf(clock, *atoms);
        }
      }
      const int h = tok->parts.size() > 0 ? tok->parts[0] : 0;
      const int m = tok->parts.size() > 1 ? tok->parts[1] : 0;
      const int s = tok->parts.size() > 2 ? tok->parts[2] : 0;
      if (h > 23 || m > 59) return Unexpected{ParseFailure{Msg::ClockNotATimeOfDay, {}}};
      return place(tod(h, m, s));
    }
    case TokenKind::Time: {
      span(here, SpanType::Number);
      ++i_;
      return place(tod(tok->h, tok->m, tok->sec));
    }
    case TokenKind::Iso: {
      span(here, SpanType::Date);
      ++i_;
      return date(tok->y, tok->m, tok->d);
    }
    case TokenKind::Cur: {
      span(here, SpanType::Currency);
      ++i_;
      if (!kindAt(i_, TokenKind::Num))
        return Unexpected{ParseFailure{Msg::AmountAfterCurrency, {}}};
      span(i_, SpanType::Number);
      VORLIN_TRY(amount, num(t_[i_].v));
      ++i_;
      if (const Token* s = peek()) {
        if (auto factor = scaleWordFactor(*s)) {
          ++i_;
          VORLIN_TRY(f, num(*factor));
          VORLIN_TRY(scaled, bin(BinOp::Mul, amount, f));
          amount = scaled;
        }
      }
      std::string_view code = tok->code;
      if (code == "$") {
        if (auto named = suffixCurrency()) code = *named;
      }
      return curOf(amount, code);
    }
    case TokenKind::Op: {
      if (!isOp(*tok, "(")) return Unexpected{ParseFailure{Msg::ValueBefore, std::string(tok->s)}};
      ++i_;
      VORLIN_TRY(x, top());
      if (!opAt(i_, ")")) return Unexpected{ParseFailure{Msg::BracketNotClosed, {}}};
      ++i_;
      if (kindAt(i_, TokenKind::Word) && !wordAt(i_, "in")) {
        if (auto atoms = unitExpr(false)) return unitOf(x, *atoms);
      }
      if (auto code = suffixCurrency()) return curOf(x, *code);
      return x;
    }
    case TokenKind::Word: return wordValue();
    default: return Unexpected{ParseFailure{Msg::UnknownToken, tokenText(*tok)}};
  }
}

bool Grammar::inchesHere() const {
  const Token* after = peek(1);
  if (!after) return true;
  if (after->k == TokenKind::Op) return !isOp(*after, "%");
  if (after->k == TokenKind::Tag || after->k == TokenKind::Person) return true;
  for (std::string_view w : {"in", "into", "to", "as", "x", "mod", "per"})
    if (isWord(*after, w)) return true;
  return false;
}

// Whether a unit expression may be read after a number here: not before "x" or "per"
// (operators), nor before an "in" that starts a conversion.
bool Grammar::unitsMayFollow() const {
  if (wordAt(i_, "in") && !inchesHere()) return false;
  return !wordAt(i_, "x") && !wordAt(i_, "per");
}

std::optional<std::string_view> Grammar::suffixCurrency() {
  std::optional<std::string_view> code = currencyAt(t_, i_);
  if (!code) return std::nullopt;
  span(i_, SpanType::Currency);
  ++i_;
  return code;
}

bool Grammar::countWord(std::size_t index) const {
  const Token& word = t_[index];
  const std::string& w = line_.lower(index);
  if (w == "people" || w == "persons" || w == "each") return true;
  if (line_.isReserved(index) || w == "a" || w == "xor" || isThreeCapitals(word.s)) return false;
  if (line_.isUnit(index) || monthByName(w) || zoneByName(w) || formatOf(w)) return false;
  return true;
}

std::optional<int> Grammar::year() {
  std::size_t j = i_;
  if (opAt(j, ",")) ++j;
  const Token* y = at(j);
  if (y && y->k == TokenKind::Num && y->plain && isWhole(y->v) && y->v >= 1000 && y->v <= 9999) {
    i_ = j + 1;
    return static_cast<int>(y->v);
  }
  return std::nullopt;
}

NodeResult Grammar::suffixes(const Node* node, std::size_t numberIndex) {
  const Token& number = t_[numberIndex];
  if (const Token* s = peek()) {
    if (auto factor = scaleWordFactor(*s)) {
      ++i_;
      VORLIN_TRY(f, num(*factor));
      VORLIN_TRY(scaled, bin(BinOp::Mul, node, f));
      node = scaled;
    }
  }
  const Token* next = peek();
  if (next && isWordToken(*next) && isWhole(number.v)) {
    if (auto month = monthByName(next->s)) {
      // The day's number span gives way to the date's.
      for (std::size_t k = spans_.size(); k-- > 0;) {
        if (spans_[k].type == SpanType::Number && spans_[k].from == number.from) {
          spans_.erase(spans_.begin() + static_cast<std::ptrdiff_t>(k));
          break;
        }
      }
      ++i_;
      std::optional<int> y = year();
      spanRange(numberIndex, i_ - 1, SpanType::Date);
      return date(y, *month, clampToInt(number.v));
    }
  }
  if (auto code = suffixCurrency()) return curOf(node, *code);
  if (unitsMayFollow()) {
    if (auto atoms = unitExpr(false)) {
      VORLIN_TRY(q, unitOf(node, *atoms));
      node = q;
      // Compound quantities: "5 ft 3 in", "1 h 30 min".
      while (kindAt(i_, TokenKind::Num) && t_[i_].sp) {
        const std::size_t mark = i_;
        const std::size_t spanMark = spans_.size();
        ++i_;
        std::optional<std::span<const UnitAtom>> more;
        if (unitsMayFollow()) more = unitExpr(false);
        if (!more) {
          i_ = mark;
          spans_.resize(spanMark);
          break;
        }
        span(mark, SpanType::Number);
        VORLIN_TRY(amount, num(t_[mark].v));
        VORLIN_TRY(part, unitOf(amount, *more));
        VORLIN_TRY(sum, bin(BinOp::Add, node, part));
        node = sum;
      }
      if (auto code = suffixCurrency()) return curOf(node, *code);
      return node;
    }
  }
  next = peek();
  if (next && isWordToken(*next) && countWord(i_) && !wordOpAt()) {
    ++i_;
    auto* c = this->node<CountNode>();
    c->e = node;
    c->word = arena_.text(next->s);
    return sealed(c);
  }
  return node;
}

NodeResult Grammar::wordValue() {
  const Token& tok = t_[i_];
  const std::string& w = line_.lower(i_);
  const Token* n = peek(1);

  // 1. A call with brackets.
  if (n && isOp(*n, "(")) {
    if (std::optional<std::string_view> f = functionName(w)) {
      span(i_, SpanType::Function);
      i_ += 2;
      std::vector<const Node*> args;
      if (!opAt(i_, ")")) {
        for (;;) {
          VORLIN_TRY(arg, top());
          args.push_back(arg);
          if (opAt(i_, ",") || opAt(i_, ";")) {
            ++i_;
            continue;
          }
          break;
        }
      }
      if (!opAt(i_, ")")) return Unexpected{ParseFailure{Msg::CloseBracketAfterValues, w}};
      ++i_;
      auto* call = node<CallNode>();
      call->f = *f;
      call->args = arena_.copy(args);
      return sealed(call);
    }
  }

  // 2. "root 3 (27)", "log 2 (8)".
  if ((w == "root" || w == "log") && n && n->k == TokenKind::Num && opAt(i_ + 2, "(") &&
      !line_.wordsIn(i_ + 2)) {
    span(i_, SpanType::Function);
    span(i_ + 1, SpanType::Number);
    const double degree = n->v;
    i_ += 3;
    VORLIN_TRY(x, top());
    if (!opAt(i_, ")")) return Unexpected{ParseFailure{Msg::CloseBracketAfterValue, w}};
    ++i_;
    VORLIN_TRY(d, num(degree));
    const Node* const args[] = {x, d};
    auto* call = node<CallNode>();
    call->f = *functionName(w);
    call->args = arena_.copy(std::span<const Node* const>(args));
    return sealed(call);
  }

  // 3. A function of one value without brackets ("sqrt 16", "sin 30 deg").
  if (isBareArgFunction(w) && valueAt(i_ + 1) && !(n && isOp(*n, "("))) {
    const std::size_t mark = i_;
    const std::size_t spanMark = spans_.size();
    const std::size_t nameMark = names_.size();
    const bool aggregateMark = aggregate_;
    const SyntaxArena::Mark arenaMark = arena_.mark();
    span(i_, SpanType::Function);
    ++i_;
    VORLIN_TRY(x, unary());
    const bool labelled =
        std::any_of(spans_.begin() + static_cast<std::ptrdiff_t>(spanMark), spans_.end(),
                    [](const Span& s) { return s.type == SpanType::Label; });
    const Node* arg = x;
    if (const auto* neg = Node::of<NegNode>(arg)) arg = neg->e;
    bool ok = arg->t == NodeKind::Num;
    if (w == "sqrt" || w == "cbrt" || w == "abs") ok = true;
    if (const auto* unit = Node::of<UnitNode>(arg);
        unit && (w == "sin" || w == "cos" || w == "tan") && unit->atoms.size() == 1 &&
        (unit->atoms[0].id == "deg" || unit->atoms[0].id == "rad"))
      ok = true;
    if (!labelled && ok) {
      const Node* const args[] = {x};
      auto* call = node<CallNode>();
      call->f = *functionName(w);
      call->args = arena_.copy(std::span<const Node* const>(args));
      return sealed(call);
    }
    // Not a call after all: read the word by the rules below. The look-ahead leaves
    // nothing behind, neither its spans nor the names it met nor its nodes.
    i_ = mark;
    spans_.resize(spanMark);
    names_.resize(nameMark);
    aggregate_ = aggregateMark;
    arena_.rewind(arenaMark);
  }

  // 4. Aggregates.
  if (auto agg = aggregateOf(w)) {
    span(i_, SpanType::Keyword);
    ++i_;
    aggregate_ = true;
    auto* a = node<AggNode>();
    a->f = *aggregateNamed(*agg);
    if (kindAt(i_, TokenKind::Tag)) {
      a->tag = arena_.text(toLowerUtf8(t_[i_].s));
      ++i_;
    }
    return sealed(a);
  }

  // 5. Days and the present.
  if (w == "prev" || w == "today" || w == "tomorrow" || w == "yesterday") {
    span(i_, SpanType::Keyword);
    ++i_;
    return kw(w == "prev"       ? Keyword::Prev
              : w == "today"    ? Keyword::Today
              : w == "tomorrow" ? Keyword::Tomorrow
                                : Keyword::Yesterday);
  }
  if (w == "now" || w == "time") {
    span(i_, SpanType::Keyword);
    ++i_;
    return kw(Keyword::Now);
  }

  // 6. The time in a zone ("Tokyo time", "UTC+2 time").
  {
    const std::size_t mark = i_;
    const std::size_t spanMark = spans_.size();
    if (std::optional<Zone> z = zone()) {
      if (wordAt(i_, "time")) {
        span(i_, SpanType::Keyword);
        ++i_;
        return kw(Keyword::Now, kept(std::move(*z)));
      }
    }
    i_ = mark;
    spans_.resize(spanMark);
  }

  // 7. Noon and midnight.
  if (w == "noon" || w == "midnight") {
    span(i_, SpanType::Keyword);
    ++i_;
    return place(tod(w == "noon" ? 12 : 0, 0, 0));
  }

  // 8. Month and day ("March 15", "mar 3rd, 2024").
  if (n && n->k == TokenKind::Num && isWhole(n->v) && n->v >= 1 && n->v <= 31) {
    if (auto month = monthByName(w)) {
      const std::size_t first = i_;
      const int day = static_cast<int>(n->v);
      i_ += 2;
      const Token* ordinal = peek();
      if (ordinal && !ordinal->sp &&
          (isWord(*ordinal, "st") || isWord(*ordinal, "nd") || isWord(*ordinal, "rd") ||
           isWord(*ordinal, "th")))
        ++i_;
      std::optional<int> y = year();
      spanRange(first, i_ - 1, SpanType::Date);
      return date(y, *month, day);
    }
  }

  // 9. Words of the language that can't start a value.
  if (line_.isReserved(i_) || w == "x")
    return Unexpected{ParseFailure{Msg::ValueBefore, std::string(tok.s)}};

  // 10. A currency before its amount ("EUR 5 million").
  if (n && n->k == TokenKind::Num) {
    if (auto code = currencyAt(t_, i_)) {
      span(i_, SpanType::Currency);
      span(i_ + 1, SpanType::Number);
      VORLIN_TRY(amount, num(n->v));
      i_ += 2;
      if (const Token* s = peek()) {
        if (auto factor = scaleWordFactor(*s)) {
          ++i_;
          VORLIN_TRY(f, num(*factor));
          VORLIN_TRY(scaled, bin(BinOp::Mul, amount, f));
          amount = scaled;
        }
      }
      return curOf(amount, *code);
    }
  }

  // 11. A variable.
  span(i_, SpanType::Variable);
  ++i_;
  auto* v = node<NameNode>();
  v->name = arena_.text(tok.s);
  names_.push_back(v->name);
  return sealed(v);
}

NodeResult Grammar::place(TodNode* node) {
  const Token* next = peek();
  if (next && isWordToken(*next) && !isWord(*next, "in") && !isWord(*next, "to") &&
      !isWord(*next, "into") && !isWord(*next, "as")) {
    if (std::optional<Zone> z = zone()) node->zone = kept(std::move(*z));
  }
  return sealed(node);
}

std::optional<UnitMatch> Grammar::unitAt(std::size_t j) const {
  const std::size_t left = j < n_ ? n_ - j : 0;
  const std::size_t longest = line_.mayStartLongUnitName(j) ? std::min(longestUnitName(), left)
                                                            : std::min<std::size_t>(1, left);
  for (std::size_t count = longest; count >= 1; --count) {
    bool words = true;
    std::string text;
    for (std::size_t k = 0; k < count && words; ++k) {
      const Token& t = t_[j + k];
      if (!isWordToken(t) || (k > 0 && !t.sp)) {
        words = false;
      } else {
        if (k > 0) text.push_back(' ');
        text += t.s;
      }
    }
    if (!words) continue;
    if (std::optional<UnitEntry> e = findUnit(text)) return UnitMatch{e->id, e->word, count};
  }
  return std::nullopt;
}

std::optional<std::span<const UnitAtom>> Grammar::unitExpr(bool leadingSlash) {
  double sign = 1;
  if (leadingSlash && opAt(i_, "/")) {
    if (!unitAt(i_ + 1)) return std::nullopt;
    ++i_;
    sign = -1;
  }
  atoms_.clear();
  for (;;) {
    std::optional<UnitMatch> u = unitAt(i_);
    if (!u) break;
    const std::size_t first = i_;
    i_ += u->length;
    double pow = 1;
    if (opAt(i_, "^") && !t_[i_].sp && kindAt(i_ + 1, TokenKind::Num)) {
      pow = t_[i_ + 1].v;
      i_ += 2;
    }
    spanRange(first, i_ - 1, SpanType::Unit);
    atoms_.push_back(UnitAtom{u->id, u->word, pow * sign});
    const bool slash = opAt(i_, "/");
    const bool per = wordAt(i_, "per");
    if ((slash || per) && unitAt(i_ + 1)) {
      if (per) span(i_, SpanType::Keyword);
      ++i_;
      sign = -1;
      continue;
    }
    break;
  }
  if (atoms_.empty()) return std::nullopt;
  return arena_.copy(atoms_);
}

std::optional<Zone> Grammar::zone() {
  const Token* w = peek();
  if (!w || !isWordToken(*w)) return std::nullopt;

  // 1. A fixed offset after utc or gmt.
  if ((isWord(*w, "utc") || isWord(*w, "gmt")) && (opAt(i_ + 1, "+") || opAt(i_ + 1, "-")) &&
      i_ + 2 < n_) {
    const Token& amount = t_[i_ + 2];
    std::optional<double> minutes;
    if (amount.k == TokenKind::Num && isWhole(amount.v)) minutes = amount.v * 60;
    if (amount.k == TokenKind::Clock && amount.parts.size() == 2)
      minutes = amount.parts[0] * 60.0 + amount.parts[1];
    if (minutes && *minutes <= kMaxFixedOffsetMinutes) {
      const bool negative = isOp(t_[i_ + 1], "-");
      const int offset = static_cast<int>(*minutes);
      spanRange(i_, i_ + 2, SpanType::Zone);
      i_ += 3;
      return fixedZone(negative ? -offset : offset);
    }
  }

  // 2. An IANA name ("America/Argentina/Buenos_Aires").
  // The whole chain is the name; one longer than any zone id is not looked up, which
  // keeps a line of thousands of "a/b/c…" from spelling the rest of it out at every word.
  const std::size_t last = line_.slashChainEnd(i_);
  if (last > i_ && line_.slashChainBytes(i_) <= kMaxZoneIdBytes) {
    std::string text(w->s);
    for (std::size_t k = i_ + 2; k <= last; k += 2) {
      text += "/";
      text += t_[k].s;
    }
    if (std::optional<std::string> id = systemTimeZoneDatabase().findZone(text)) {
      spanRange(i_, last, SpanType::Zone);
      i_ = last + 1;
      return Zone{std::move(*id), std::nullopt};
    }
  }

  // 3. Zone words, longest first ("Ho Chi Minh City").
  if (!line_.mayStartZoneName(i_)) return std::nullopt;
  const std::size_t left = n_ - i_;
  const std::size_t longest = std::min<std::size_t>(longestZoneName, left);
  for (std::size_t count = longest; count >= 1; --count) {
    bool words = true;
    std::string text;
    for (std::size_t k = 0; k < count && words; ++k) {
      const Token& t = t_[i_ + k];
      if (!isWordToken(t)) {
        words = false;
      } else {
        if (k > 0) text.push_back(' ');
        text += t.s;
      }
    }
    if (!words) continue;
    if (std::optional<Zone> z = zoneByName(text)) {
      spanRange(i_, i_ + count - 1, SpanType::Zone);
      i_ += count;
      return z;
    }
  }
  return std::nullopt;
}

#undef VORLIN_TRY

}  // namespace

ExpressionParser::ExpressionParser(const LineTokens& line, std::size_t start, bool first,
                                   SyntaxArena& arena)
    : line_(line), start_(start), first_(first), arena_(arena) {}

ParseError ParseFailure::error() const { return parseError(id, {arg}); }

Expected<Reading, ParseFailure> ExpressionParser::readDeferred() {
  Grammar g(line_, start_, first_, arena_);
  Expected<Reading, ParseFailure> r = g.read();
  reached_ = g.position();
  return r;
}

Expected<Reading, ParseError> ExpressionParser::read() {
  Expected<Reading, ParseFailure> r = readDeferred();
  if (!r) return Unexpected{r.error().error()};
  return std::move(r).value();
}

Expected<Reading, ParseError> readExpression(const std::vector<Token>& tokens, std::size_t start,
                                             bool first) {
  // The trees outlive the call, for the test that asked.
  thread_local std::deque<SyntaxArena> arenas;
  LineTokens line(tokens);
  return ExpressionParser(line, start, first, arenas.emplace_back()).read();
}

}  // namespace vorlin
