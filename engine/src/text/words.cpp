#include "text/words.hpp"

#include <array>
#include <string>

#include "text/word_filter.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {
namespace {

// Longest word of any table here ("hexadecimal"). Lower-casing shrinks a UTF-8 word by at
// most a factor of three (U+212A KELVIN SIGN becomes "k"), so longer words can't match.
constexpr std::size_t kLongestWord = 11;

// The lower-cased key of a word, or none when it is too long to be in any table.
std::optional<std::string> keyOf(std::string_view word) {
  if (word.size() > 3 * kLongestWord) return std::nullopt;
  return toLowerUtf8(word);
}

// A table's entries by their lower-cased word.
template <class Entry, std::size_t N, class Word>
WordMap<Entry> indexOf(const Entry (&table)[N], Word word) {
  WordMap<Entry> index;
  index.reserve(N);
  for (const Entry& e : table) index.tryEmplace(word(e), e);
  return index;
}

// A list of words is an index of the words themselves.
using Set = WordMap<std::string_view>;

template <std::size_t N>
Set setOf(const std::string_view (&table)[N]) {
  return indexOf(table, [](std::string_view w) { return w; });
}

template <class Entry>
const Entry* find(const WordMap<Entry>& index, std::string_view word) {
  if (word.size() <= kLongestWord) {
    // An ASCII word (most are) is lower-cased here, without a copy on the heap.
    char lower[kLongestWord];
    std::size_t i = 0;
    for (; i < word.size(); ++i) {
      const char c = word[i];
      if (static_cast<unsigned char>(c) >= 0x80) break;
      lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (i == word.size()) return index.find(std::string_view(lower, word.size()));
  }
  auto key = keyOf(word);
  return key ? index.find(*key) : nullptr;
}

bool contains(const Set& set, std::string_view word) { return find(set, word) != nullptr; }

constexpr auto wordOfMeaning = [](const WordMeaning& e) { return e.word; };
constexpr auto wordOfOperator = [](const OperatorWord& e) { return e.word; };
constexpr auto wordOfScale = [](const ScaleWord& e) { return e.word; };

}  // namespace

std::optional<std::string_view> operatorSignText(char16_t c) {
  // Asked of most characters of a line: the ASCII ones by a table.
  static const auto ascii = [] {
    std::array<std::optional<std::string_view>, 128> table{};
    for (const OperatorSign& s : operatorSigns)
      if (s.sign < 128 && !table[s.sign]) table[s.sign] = s.text;
    return table;
  }();
  if (c < 128) return ascii[c];
  for (const OperatorSign& s : operatorSigns)
    if (s.sign == c) return s.text;
  return std::nullopt;
}

bool isFunctionName(std::string_view word) { return functionName(word).has_value(); }

std::optional<std::string_view> functionName(std::string_view word) {
  static const auto set = setOf(functionNames);
  if (const std::string_view* name = find(set, word)) return *name;
  return std::nullopt;
}

std::optional<std::string_view> aggregateOf(std::string_view word) {
  static const auto index = indexOf(aggregateWords, wordOfMeaning);
  if (const WordMeaning* e = find(index, word)) return e->meaning;
  return std::nullopt;
}

bool isReservedWord(std::string_view word) {
  static const auto set = setOf(reservedWords);
  return contains(set, word);
}

bool isNameForbiddenWord(std::string_view word) {
  static const auto set = setOf(nameForbiddenWords);
  return contains(set, word);
}

std::optional<double> scaleWordValue(std::string_view word) {
  static const auto index = indexOf(scaleWords, wordOfScale);
  if (const ScaleWord* e = find(index, word)) return e->factor;
  return std::nullopt;
}

bool isBareArgFunction(std::string_view word) {
  static const auto set = setOf(bareArgFunctions);
  return contains(set, word);
}

std::optional<OperatorWord> multiplicativeWord(std::string_view word) {
  static const auto index = indexOf(multiplicativeWords, wordOfOperator);
  if (const OperatorWord* e = find(index, word)) return *e;
  return std::nullopt;
}

std::optional<OperatorWord> additiveWord(std::string_view word) {
  static const auto index = indexOf(additiveWords, wordOfOperator);
  if (const OperatorWord* e = find(index, word)) return *e;
  return std::nullopt;
}

bool isSoftOperatorWord(std::string_view word) {
  static const auto set = setOf(softOperatorWords);
  return contains(set, word);
}

std::optional<std::string_view> formatOf(std::string_view word) {
  static const auto index = indexOf(formatWords, wordOfMeaning);
  if (const WordMeaning* e = find(index, word)) return e->meaning;
  return std::nullopt;
}

}  // namespace vorlin
