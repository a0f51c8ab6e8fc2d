#include "syntax/grammar.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "evaluation/messages.hpp"
#include "testing.hpp"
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
  const WordFacts* find(std::string_view key) const { return facts_.find(key); }

 private:
  WordFacts& entry(std::string_view key) { return facts_.tryEmplace(key); }
  WordMap<WordFacts, std::string> facts_;
};

const WordFactsTable& wordFacts() {
  static const WordFactsTable table;
  return table;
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
    toLowerUtf8Into(lower, t.s);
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

// What the grammar's methods return: the node read, or null when the reading failed,
// with `failure_` telling why.
using NodeResult = const Node*;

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

// The lists a reading collects before they are copied into the arena: their storage stays
// on the thread from one reading to the next instead of being allocated for each. A
// thread reads one reading at a time, so one set serves every reading.
struct GrammarLists {
  std::vector<Span> spans;
  std::vector<std::string_view> names;
  std::vector<UnitAtom> atoms;
  std::vector<const Node*> args;
};

GrammarLists& spareLists() {
  thread_local GrammarLists spare;
  return spare;
}

// The binary levels, loosest first; an operator binds its operands at its own level.
// Every level groups to the left. The level's operands are read at the next tighter
// level; those of `multiplicative` are `unary` values.
enum class Level : std::uint8_t {
  Relation,
  BitOr,
  BitXor,
  BitAnd,
  Shift,
  Additive,
  Multiplicative
};

Level tighter(Level level) { return static_cast<Level>(static_cast<int>(level) + 1); }

// What stands at a position between two values.
struct Infix {
  enum class Form : std::uint8_t { Bin, Rel, Ago };
  Level level = Level::Relation;
  Form form = Form::Bin;
  BinOp bin = BinOp::Add;   // Bin
  RelOp rel = RelOp::From;  // Rel
  std::size_t length = 1;   // tokens taken
  bool keyword = false;     // its words get a "keyword" span
};

// The value `table` holds for a lower-cased word, if any.
template <class Value>
std::optional<Value> lookUp(const WordMap<Value>& table, std::string_view lower) {
  if (const Value* value = table.find(lower)) return *value;
  return std::nullopt;
}

// The words between two values that are operators in themselves (word operators such as
// "plus" come from the line's tables).
const WordMap<Infix>& infixWords() {
  static const WordMap<Infix> words = [] {
    const auto word = [](Level level, Infix::Form form, BinOp bin, RelOp rel = RelOp::From) {
      return Infix{level, form, bin, rel, 1, true};
    };
    return WordMap<Infix>{
        {"x", word(Level::Multiplicative, Infix::Form::Bin, BinOp::Mul)},
        {"mod", word(Level::Multiplicative, Infix::Form::Bin, BinOp::Mod)},
        {"per", word(Level::Multiplicative, Infix::Form::Bin, BinOp::Div)},
        {"xor", word(Level::BitXor, Infix::Form::Bin, BinOp::Xor)},
        {"from", word(Level::Relation, Infix::Form::Rel, BinOp::Add, RelOp::From)},
        {"after", word(Level::Relation, Infix::Form::Rel, BinOp::Add, RelOp::After)},
        {"before", word(Level::Relation, Infix::Form::Rel, BinOp::Add, RelOp::Before)},
        {"ago", word(Level::Relation, Infix::Form::Ago, BinOp::Add)},
    };
  }();
  return words;
}

// The words a value may start with that `wordValue` reads by their own rule.
enum class ValueWord : std::uint8_t {
  Root,
  Log,
  Prev,
  Today,
  Tomorrow,
  Yesterday,
  Now,
  Time,
  Noon,
  Midnight,
  X,
};

const WordMap<ValueWord>& valueWords() {
  static const WordMap<ValueWord> words{
      {"root", ValueWord::Root},
      {"log", ValueWord::Log},
      {"prev", ValueWord::Prev},
      {"today", ValueWord::Today},
      {"tomorrow", ValueWord::Tomorrow},
      {"yesterday", ValueWord::Yesterday},
      {"now", ValueWord::Now},
      {"time", ValueWord::Time},
      {"noon", ValueWord::Noon},
      {"midnight", ValueWord::Midnight},
      {"x", ValueWord::X},
  };
  return words;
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
        spans_(spareLists().spans),
        names_(spareLists().names),
        atoms_(spareLists().atoms),
        args_(spareLists().args) {
    spans_.clear();
    names_.clear();
    atoms_.clear();
    args_.clear();
    // About a span per token read; growing one at a time cost more than the spans.
    spans_.reserve(n_ > start ? n_ - start : 0);
  }
  // Lists a huge line made large are given up.
  ~Grammar() {
    if (spans_.capacity() > kKeptStorage) spans_ = {};
    if (names_.capacity() > kKeptStorage) names_ = {};
    if (atoms_.capacity() > kKeptStorage) atoms_ = {};
    if (args_.capacity() > kKeptStorage) args_ = {};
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
  // The text of the operator token at `j`; empty for any other token and past the end.
  std::string_view opText(std::size_t j) const {
    return j < n_ && t_[j].k == TokenKind::Op ? t_[j].s : std::string_view();
  }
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
  NodeResult fail(Msg id, std::string_view arg = {}) {
    failure_ = ParseFailure{id, std::string(arg)};
    return nullptr;
  }
  // A failure that cites a token's text.
  NodeResult fail(Msg id, const Token& cited) {
    failure_ = ParseFailure{id, {}, &cited};
    return nullptr;
  }
  // One more than the highest child's height, or a failure when that is too high.
  NodeResult withHeight(Node* n, int highestChild) {
    if (highestChild + 1 > kMaxTreeHeight) return fail(Msg::NestsTooDeeply);
    n->height = static_cast<std::uint16_t>(highestChild + 1);
    return n;
  }
  NodeResult sealed(Node* n) {
    int h = 0;
    forEachChild(*n, [&h](const Node& child) { h = std::max<int>(h, child.height); });
    return withHeight(n, h);
  }
  // `sealed` for the common nodes of one or two children, named here.
  NodeResult sealedOver(Node* n, const Node* a, const Node* b = nullptr) {
    return withHeight(n, std::max<int>(a ? a->height : 0, b ? b->height : 0));
  }
  NodeResult num(double v) {
    auto* n = node<NumNode>();
    n->v = v;
    return n;  // a leaf, of height 1
  }
  NodeResult bin(BinOp op, const Node* a, const Node* b) {
    auto* n = node<BinNode>();
    n->op = op;
    n->a = a;
    n->b = b;
    return sealedOver(n, a, b);
  }
  template <class T>
  NodeResult wrap(const Node* e) {
    auto* n = node<T>();
    n->e = e;
    return sealedOver(n, e);
  }
  NodeResult curOf(const Node* e, std::string_view code) {
    auto* n = node<CurNode>();
    n->e = e;
    n->code = code;
    return sealedOver(n, e);
  }
  NodeResult unitOf(const Node* e, std::span<const UnitAtom> atoms) {
    auto* n = node<UnitNode>();
    n->e = e;
    n->atoms = atoms;
    return sealedOver(n, e);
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
  NodeResult multiplicative();
  std::optional<Infix> infixAt(std::size_t index) const;
  NodeResult infix(Level lowest);
  std::optional<WordOperator> wordOpAt() const;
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
  std::vector<Span>& spans_;
  std::vector<std::string_view>& names_;
  std::vector<UnitAtom>& atoms_;    // the unit expression being read
  std::vector<const Node*>& args_;  // the arguments of the calls being read
  bool aggregate_ = false;
  int nesting_ = 0;
  ParseFailure failure_;  // why the reading failed, once a method returned no node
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
    node = carry(op);
  } else if (first_ && s && isOp(*s, "-") && (!peek(1) || peek(1)->sp)) {
    ++i_;
    node = carry(BinOp::Sub);
  } else {
    node = top();
  }
  if (!node) return Unexpected{std::move(failure_)};
  labels();
  // Trailing description words after a value ("30 USD for dinner tonight").
  if (i_ < n_ && line_.valueBetween(start_, i_) && line_.droppableFrom(i_)) i_ = n_;
  if (i_ < n_) {
    const Token& left = t_[i_];
    if (isWordToken(left) && !line_.isReserved(i_) && !line_.isUnit(i_))
      return Unexpected{ParseFailure{Msg::UnknownWord, std::string(left.s)}};
    return Unexpected{ParseFailure{Msg::OperatorBefore, {}, &left}};
  }
  Reading r;
  r.node = node;
  r.spans = arena_.copy(spans_);
  r.names = arena_.copy(names_);
  r.aggregate = aggregate_;
  return r;
}

NodeResult Grammar::carry(BinOp op) {
  const Node* prev = kw(Keyword::Prev);
  if (!prev) return nullptr;
  const Node* b = (op == BinOp::Add || op == BinOp::Sub) ? multiplicative() : unary();
  if (!b) return nullptr;
  const Node* node = bin(op, prev, b);
  if (!node) return nullptr;
  const Node* more = continueFrom(node);
  if (!more) return nullptr;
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
    const Node* b = additiveRight ? multiplicative() : unary();
    if (!b) return nullptr;
    const Node* next = bin(op, node, b);
    if (!next) return nullptr;
    node = next;
  }
}

NodeResult Grammar::top() {
  const Node* x = relation();
  if (!x) return nullptr;
  if (wordAt(i_, "as")) {
    std::size_t j = i_ + 1;
    if (wordAt(j, "a")) ++j;
    if ((opAt(j, "%") || wordAt(j, "percent")) &&
        (wordAt(j + 1, "of") || wordAt(j + 1, "on") || wordAt(j + 1, "off"))) {
      span(i_, SpanType::Keyword);
      span(j + 1, SpanType::Keyword);
      const PercentOp op = percentOpOf(line_.lower(j + 1));
      i_ = j + 2;
      const Node* b = relation();
      if (!b) return nullptr;
      auto* n = node<AsPctNode>();
      n->op = op;
      n->a = x;
      n->b = b;
      const Node* aspct = sealed(n);
      if (!aspct) return nullptr;
      return conversion(aspct);
    }
  }
  const Node* converted = conversion(x);
  if (!converted) return nullptr;
  return onward(converted);
}

NodeResult Grammar::onward(const Node* node) {
  // A "^" after a conversion is not counted here: it is left over and the reading asks
  // for an operator before it, which keeps this loop finite.
  while (node->t == NodeKind::Conv && continues()) {
    const Node* more = continueFrom(node);
    if (!more) return nullptr;
    const Node* converted = conversion(more);
    if (!converted) return nullptr;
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
      const Node* b = relation();
      if (!b) return nullptr;
      auto* n = this->node<PerNode>();
      n->a = node;
      n->b = b;
      const Node* per = sealed(n);
      if (!per) return nullptr;
      node = per;
      continue;
    }
    const std::size_t wordIndex = i_;
    ++i_;
    std::optional<ConversionTarget> to = target();
    if (!to) {
      if (i_ < n_) return fail(Msg::CantConvertTo, t_[i_]);
      return fail(Msg::SayWhatToConvertTo);
    }
    span(wordIndex, SpanType::Keyword);
    auto* n = this->node<ConvNode>();
    n->e = node;
    n->to = *to;
    const Node* conv = sealed(n);
    if (!conv) return nullptr;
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

// The infix operator at `index`: signs by their text, words by their lower-cased text or
// as word operators ("plus", "divided by").
std::optional<Infix> Grammar::infixAt(std::size_t index) const {
  if (index >= n_) return std::nullopt;
  const Token& t = t_[index];
  if (t.k == TokenKind::Op) {
    const std::string_view s = t.s;
    if (s == "<<" || s == ">>") return Infix{Level::Shift, Infix::Form::Bin, binOpOf(s)};
    if (s.size() != 1) return std::nullopt;
    switch (s[0]) {
      case '*': return Infix{Level::Multiplicative, Infix::Form::Bin, BinOp::Mul};
      case '/': return Infix{Level::Multiplicative, Infix::Form::Bin, BinOp::Div};
      case '+': return Infix{Level::Additive, Infix::Form::Bin, BinOp::Add};
      case '-': return Infix{Level::Additive, Infix::Form::Bin, BinOp::Sub};
      case '&': return Infix{Level::BitAnd, Infix::Form::Bin, BinOp::And};
      case '|': return Infix{Level::BitOr, Infix::Form::Bin, BinOp::Or};
      default: return std::nullopt;
    }
  }
  if (t.k != TokenKind::Word) return std::nullopt;
  if (const std::optional<WordOperator>& w = line_.wordOperator(index)) {
    const bool multiplying = w->op == '*' || w->op == '/';
    return Infix{multiplying ? Level::Multiplicative : Level::Additive,
                 Infix::Form::Bin,
                 binOpOf(w->op),
                 RelOp::From,
                 w->length,
                 true};
  }
  return lookUp(infixWords(), line_.lower(index));
}

// Reads a value and the operators after it that bind at `lowest` or tighter (precedence
// climbing): the right operand of an operator is read at the next tighter level, so that
// each level groups to the left, and a looser operator ends it. After an operator of one
// level only operators of that level or looser go on: a tighter one after "ago" does not
// reach back into the value before it.
NodeResult Grammar::infix(Level lowest) {
  const Node* x = unary();
  if (!x) return nullptr;
  Level highest = Level::Multiplicative;
  for (;;) {
    const std::optional<Infix> op = infixAt(i_);
    if (!op || op->level < lowest || op->level > highest) return x;
    highest = op->level;
    if (op->keyword)
      for (std::size_t k = 0; k < op->length; ++k) span(i_ + k, SpanType::Keyword);
    i_ += op->length;
    if (op->form == Infix::Form::Ago) {
      const Node* ago = wrap<AgoNode>(x);
      if (!ago) return nullptr;
      x = ago;
      continue;
    }
    const Node* b = op->level == Level::Multiplicative ? unary() : infix(tighter(op->level));
    if (!b) return nullptr;
    if (op->form == Infix::Form::Rel) {
      auto* n = node<RelNode>();
      n->op = op->rel;
      n->a = x;
      n->b = b;
      const Node* rel = sealed(n);
      if (!rel) return nullptr;
      x = rel;
    } else {
      const Node* next = bin(op->bin, x, b);
      if (!next) return nullptr;
      x = next;
    }
  }
}

NodeResult Grammar::relation() { return infix(Level::Relation); }

NodeResult Grammar::multiplicative() { return infix(Level::Multiplicative); }

std::optional<WordOperator> Grammar::wordOpAt() const { return line_.wordOperator(i_); }

bool Grammar::valueAt(std::size_t j) const { return line_.valueAt(j); }

NodeResult Grammar::unary() {
  NestingGuard guard(nesting_);
  // The outermost value is level 0; each bracket, sign or exponent inside adds one.
  if (nesting_ > kMaxNesting + 1) return fail(Msg::NestsTooDeeply);
  const std::string_view sign = opText(i_);
  if (sign == "-") {
    ++i_;
    const Node* e = unary();
    if (!e) return nullptr;
    return wrap<NegNode>(e);
  }
  if (sign == "+") {
    ++i_;
    return unary();
  }
  return power();
}

NodeResult Grammar::power() {
  const Node* x = postfix();
  if (!x) return nullptr;
  if (opAt(i_, "^")) {
    ++i_;
    const Node* b = unary();
    if (!b) return nullptr;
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
  const Node* x = primary();
  if (!x) return nullptr;
  for (;;) {
    const std::string_view sign = opText(i_);
    if (sign == "!") {
      ++i_;
      const Node* f = wrap<FactNode>(x);
      if (!f) return nullptr;
      x = f;
    } else if (sign == "%" || wordAt(i_, "percent")) {
      ++i_;
      const Node* p = wrap<PctNode>(x);
      if (!p) return nullptr;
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
        const Node* e = unary();
        if (!e) return nullptr;
        const Node* made = what ? percentOf<PctWhatNode>(op, p, e) : percentOf<PctOpNode>(op, p, e);
        if (!made) return nullptr;
        x = made;
      } else {
        x = p;
      }
    } else if (sign == "(") {
      if (!labelAt(i_)) return fail(Msg::OperatorBeforeBracket);
      takeLabel();
      const Token* after = peek();
      if (after && (after->k == TokenKind::Cur ||
                    (isWordToken(*after) && toCurrencyCode(after->s).has_value()))) {
        if (auto code = suffixCurrency()) {
          const Node* c = curOf(x, *code);
          if (!c) return nullptr;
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
  if (!tok) return fail(Msg::LineStopsEarly);
  const std::size_t here = i_;
  switch (tok->k) {
    case TokenKind::Num: {
      span(here, SpanType::Number);
      ++i_;
      const Node* x = num(tok->v);
      if (!x) return nullptr;
      return suffixes(x, here);
    }
    case TokenKind::Clock: {
      span(here, SpanType::Number);
      ++i_;
      if (i_ < n_ && !wordAt(i_, "in")) {
        if (auto atoms = unitExpr(true)) {
          auto* c = node<ClockNode>();
          c->parts = tok->parts;
          const Node* clock = sealed(c);
          if (!clock) return nullptr;
          return unitOf(clock, *atoms);
        }
      }
      const int h = tok->parts.size() > 0 ? tok->parts[0] : 0;
      const int m = tok->parts.size() > 1 ? tok->parts[1] : 0;
      const int s = tok->parts.size() > 2 ? tok->parts[2] : 0;
      if (h > 23 || m > 59) return fail(Msg::ClockNotATimeOfDay);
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
      if (!kindAt(i_, TokenKind::Num)) return fail(Msg::AmountAfterCurrency);
      span(i_, SpanType::Number);
      const Node* amount = num(t_[i_].v);
      if (!amount) return nullptr;
      ++i_;
      if (const Token* s = peek()) {
        if (auto factor = scaleWordFactor(*s)) {
          ++i_;
          const Node* f = num(*factor);
          if (!f) return nullptr;
          const Node* scaled = bin(BinOp::Mul, amount, f);
          if (!scaled) return nullptr;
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
      if (!isOp(*tok, "(")) return fail(Msg::ValueBefore, tok->s);
      ++i_;
      const Node* x = top();
      if (!x) return nullptr;
      if (!opAt(i_, ")")) return fail(Msg::BracketNotClosed);
      ++i_;
      if (kindAt(i_, TokenKind::Word) && !wordAt(i_, "in")) {
        if (auto atoms = unitExpr(false)) return unitOf(x, *atoms);
      }
      if (auto code = suffixCurrency()) return curOf(x, *code);
      return x;
    }
    case TokenKind::Word: return wordValue();
    default: return fail(Msg::UnknownToken, *tok);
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
  const std::string_view w = line_.lower(index);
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
  // Every suffix (a scale word, a month, a currency, a unit, a counted word) begins with a
  // word or a currency symbol: after anything else, and at the end, the number is all.
  if (!kindAt(i_, TokenKind::Word) && !kindAt(i_, TokenKind::Cur)) return node;
  if (const Token* s = peek()) {
    if (auto factor = scaleWordFactor(*s)) {
      ++i_;
      const Node* f = num(*factor);
      if (!f) return nullptr;
      const Node* scaled = bin(BinOp::Mul, node, f);
      if (!scaled) return nullptr;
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
      const Node* q = unitOf(node, *atoms);
      if (!q) return nullptr;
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
        const Node* amount = num(t_[mark].v);
        if (!amount) return nullptr;
        const Node* part = unitOf(amount, *more);
        if (!part) return nullptr;
        const Node* sum = bin(BinOp::Add, node, part);
        if (!sum) return nullptr;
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
  const std::string_view w = line_.lower(i_);
  const std::optional<ValueWord> role = lookUp(valueWords(), w);
  const Token* n = peek(1);

  // 1. A call with brackets.
  if (n && isOp(*n, "(")) {
    if (std::optional<std::string_view> f = functionName(w)) {
      span(i_, SpanType::Function);
      i_ += 2;
      // The arguments wait on the reading's argument stack (a call inside an argument
      // stacks its own above them, and takes them off again) until the call is closed.
      const std::size_t base = args_.size();
      if (!opAt(i_, ")")) {
        for (;;) {
          const Node* arg = top();
          if (!arg) return nullptr;
          args_.push_back(arg);
          if (opAt(i_, ",") || opAt(i_, ";")) {
            ++i_;
            continue;
          }
          break;
        }
      }
      if (!opAt(i_, ")")) return fail(Msg::CloseBracketAfterValues, w);
      ++i_;
      auto* call = node<CallNode>();
      call->f = *f;
      call->args = arena_.copy(std::span<const Node* const>(args_).subspan(base));
      args_.resize(base);
      return sealed(call);
    }
  }

  // 2. "root 3 (27)", "log 2 (8)".
  if ((role == ValueWord::Root || role == ValueWord::Log) && n && n->k == TokenKind::Num &&
      opAt(i_ + 2, "(") && !line_.wordsIn(i_ + 2)) {
    span(i_, SpanType::Function);
    span(i_ + 1, SpanType::Number);
    const double degree = n->v;
    i_ += 3;
    const Node* x = top();
    if (!x) return nullptr;
    if (!opAt(i_, ")")) return fail(Msg::CloseBracketAfterValue, w);
    ++i_;
    const Node* d = num(degree);
    if (!d) return nullptr;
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
    const Node* x = unary();
    if (!x) return nullptr;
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
  if (role == ValueWord::Prev || role == ValueWord::Today || role == ValueWord::Tomorrow ||
      role == ValueWord::Yesterday) {
    span(i_, SpanType::Keyword);
    ++i_;
    return kw(role == ValueWord::Prev       ? Keyword::Prev
              : role == ValueWord::Today    ? Keyword::Today
              : role == ValueWord::Tomorrow ? Keyword::Tomorrow
                                            : Keyword::Yesterday);
  }
  if (role == ValueWord::Now || role == ValueWord::Time) {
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
  if (role == ValueWord::Noon || role == ValueWord::Midnight) {
    span(i_, SpanType::Keyword);
    ++i_;
    return place(tod(role == ValueWord::Noon ? 12 : 0, 0, 0));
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
  if (line_.isReserved(i_) || role == ValueWord::X) return fail(Msg::ValueBefore, tok.s);

  // 10. A currency before its amount ("EUR 5 million").
  if (n && n->k == TokenKind::Num) {
    if (auto code = currencyAt(t_, i_)) {
      span(i_, SpanType::Currency);
      span(i_ + 1, SpanType::Number);
      const Node* amount = num(n->v);
      if (!amount) return nullptr;
      i_ += 2;
      if (const Token* s = peek()) {
        if (auto factor = scaleWordFactor(*s)) {
          ++i_;
          const Node* f = num(*factor);
          if (!f) return nullptr;
          const Node* scaled = bin(BinOp::Mul, amount, f);
          if (!scaled) return nullptr;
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
  for (std::size_t count = longest; count >= 2; --count) {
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
  // One word: the line's tables already tell whether it names a unit.
  if (longest >= 1 && line_.isUnit(j)) {
    if (std::optional<UnitEntry> e = findUnit(t_[j].s)) return UnitMatch{e->id, e->word, 1};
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

}  // namespace

ExpressionParser::ExpressionParser(const LineTokens& line, std::size_t start, bool first,
                                   SyntaxArena& arena)
    : line_(line), start_(start), first_(first), arena_(arena) {}

ParseError ParseFailure::error() const {
  if (cited) return parseError(id, {tokenText(*cited)});
  return parseError(id, {arg});
}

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
