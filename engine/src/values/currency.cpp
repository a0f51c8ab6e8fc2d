#include "vorlin/currency.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_map>
#include <vector>

#include "evaluation/messages.hpp"
#include "testing.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {
namespace {

bool contains(std::span<const std::string_view> sorted, std::string_view code) {
  return std::binary_search(sorted.begin(), sorted.end(), code);
}

// The codes by their three capitals, for look-ups asked of nearly every word of a line.
class CodeIndex {
 public:
  CodeIndex() {
    // Every code of both tables is three ASCII capitals.
    for (const std::string_view& code : currencyCodes())
      if (isCodeForm(code)) entries_[slot(code)].code = &code;
    for (std::string_view code : wordCurrencyCodes())
      if (isCodeForm(code)) entries_[slot(code)].wordLike = true;
  }
  // The code as held in the table, so callers get a view that outlives `code`; none
  // for anything but one of the table's codes.
  std::optional<std::string_view> code(std::string_view code) const {
    const Entry* e = entry(code);
    if (!e || !e->code) return std::nullopt;
    return *e->code;
  }
  // One of `wordCurrencyCodes`.
  bool wordLike(std::string_view code) const {
    const Entry* e = entry(code);
    return e && e->wordLike;
  }

 private:
  struct Entry {
    const std::string_view* code = nullptr;
    bool wordLike = false;
  };
  static bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }
  static bool isCodeForm(std::string_view s) {
    return s.size() == 3 && isCapital(s[0]) && isCapital(s[1]) && isCapital(s[2]);
  }
  static std::size_t slot(std::string_view capitals) {
    return (static_cast<std::size_t>(capitals[0] - 'A') * 26 +
            static_cast<std::size_t>(capitals[1] - 'A')) *
               26 +
           static_cast<std::size_t>(capitals[2] - 'A');
  }
  const Entry* entry(std::string_view code) const {
    return isCodeForm(code) ? &entries_[slot(code)] : nullptr;
  }
  std::array<Entry, 26 * 26 * 26> entries_{};
};

const CodeIndex& codeIndex() {
  static const CodeIndex index;
  return index;
}

std::optional<std::string_view> tableCode(std::string_view code) { return codeIndex().code(code); }

// The upper-cased form of a word when it consists of ASCII capitals only (what can be a
// code); none otherwise, and none for an ASCII word, which `toCurrencyCode` upper-cases
// itself. Besides a–z, the full upper-case mapping takes a few other characters to ASCII
// capitals (ß → SS, ı → I, ſ → S and the Latin ligatures ﬀ–ﬆ); they are the only ones
// that can, so this matches a Unicode upper-casing for our purpose.
std::optional<std::string> nonAsciiUpper(std::string_view word) {
  std::string out;
  std::u16string wide = utf8ToUtf16(word);
  for (std::size_t i = 0; i < wide.size() && out.size() <= 3;) {
    CodePoint cp = codePointAt(wide, i);
    i += cp.units;
    char32_t c = cp.value;
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c);
    } else {
      switch (c) {
        case 0x00DF: out += "SS"; break;
        case 0x0131: out += "I"; break;
        case 0x017F: out += "S"; break;
        case 0xFB00: out += "FF"; break;
        case 0xFB01: out += "FI"; break;
        case 0xFB02: out += "FL"; break;
        case 0xFB03: out += "FFI"; break;
        case 0xFB04: out += "FFL"; break;
        case 0xFB05:
        case 0xFB06: out += "ST"; break;
        default: return std::nullopt;
      }
    }
  }
  return out;
}

bool isAscii(std::string_view word) {
  return std::all_of(word.begin(), word.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The code an upper-cased word names, unless it is one of the word-like codes.
std::optional<std::string_view> upperCode(std::string_view upper) {
  if (codeIndex().wordLike(upper)) return std::nullopt;
  return tableCode(upper);
}

bool isThreeCapitals(std::string_view s) {
  return s.size() == 3 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

bool isCurrencyCode(std::string_view code) { return contains(currencyCodes(), code); }

std::optional<std::string_view> toCurrencyCode(std::string_view word) {
  if (auto exact = tableCode(word)) return exact;
  // Each character gives at least one capital and takes at most three bytes (ß, ı, ſ take
  // two, the ligatures three): a longer word gives more than three.
  if (word.size() > 9) return std::nullopt;
  if (isAscii(word)) {
    // The most words by far: each letter gives its capital, anything else no code.
    if (word.size() != 3) return std::nullopt;
    char upper[3];
    for (std::size_t i = 0; i < 3; ++i) {
      const char c = word[i];
      if (c >= 'a' && c <= 'z')
        upper[i] = static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z')
        upper[i] = c;
      else
        return std::nullopt;
    }
    return upperCode(std::string_view(upper, 3));
  }
  std::optional<std::string> upper = nonAsciiUpper(word);
  if (!upper || upper->size() != 3) return std::nullopt;
  return upperCode(*upper);
}

std::optional<std::string_view> findCurrencyWord(std::string_view word) {
  // The currency words are ASCII or caseless CJK, and no other character lower-cases to a
  // letter that occurs in them (the Kelvin sign gives "k", which none has): a word that
  // lower-cases to one is as long, which one look tells for most words.
  for (const CurrencyWord& w : currencyWords())
    if (word.size() == w.word.size() && lowerEquals(word, w.word)) return w.code;
  return std::nullopt;
}

std::optional<std::string_view> currencyOfWord(std::string_view word) {
  if (auto code = toCurrencyCode(word)) return code;
  return findCurrencyWord(word);
}

std::optional<CurrencySymbolMatch> matchCurrencySymbol(std::u16string_view line, std::size_t pos) {
  if (pos >= line.size()) return std::nullopt;
  const std::span<const CurrencySymbol> symbols = currencySymbols();
  // Asked at nearly every token: most characters start no symbol, which one look tells.
  // For an ASCII character, the most common, the symbols it starts, in table order.
  static const auto asciiStarts = [symbols] {
    std::array<std::vector<const CurrencySymbol*>, 128> table;
    for (const CurrencySymbol& s : symbols)
      if (s.symbol.front() < 128) table[s.symbol.front()].push_back(&s);
    return table;
  }();
  static const auto otherFirsts = [symbols] {
    std::vector<char16_t> units;
    for (const CurrencySymbol& s : symbols)
      if (s.symbol.front() >= 128) units.push_back(s.symbol.front());
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    return units;
  }();
  const char16_t first = line[pos];
  const std::u16string_view rest = line.substr(pos);
  if (first < 128) {
    for (const CurrencySymbol* s : asciiStarts[first])
      if (rest.substr(0, s->symbol.size()) == s->symbol)
        return CurrencySymbolMatch{s->symbol.size(), s->code};
    return std::nullopt;
  }
  if (!std::binary_search(otherFirsts.begin(), otherFirsts.end(), first)) return std::nullopt;
  for (const CurrencySymbol& s : symbols)
    if (s.symbol.front() == first && rest.substr(0, s.symbol.size()) == s.symbol)
      return CurrencySymbolMatch{s.symbol.size(), s.code};
  return std::nullopt;
}

int minorDigits(std::string_view code) {
  // Asked for every amount of money shown.
  static const std::unordered_map<std::string_view, int> exceptions = [] {
    std::unordered_map<std::string_view, int> m;
    for (std::string_view c : zeroDecimalCurrencies()) m.emplace(c, 0);
    for (std::string_view c : threeDecimalCurrencies()) m.emplace(c, 3);
    return m;
  }();
  auto it = exceptions.find(code);
  return it == exceptions.end() ? 2 : it->second;
}

std::string resolveCurrency(std::string_view code, std::string_view defaultCurrency) {
  return std::string(code == "$" ? defaultCurrency : code);
}

std::optional<double> rateOf(const Rates& rates, std::string_view code) {
  if (code == rates.base) return 1.0;
  auto it = rates.rates.find(std::string(code));
  if (it == rates.rates.end() || !(it->second > 0)) return std::nullopt;  // NaN fails too
  return it->second;
}

Expected<double, CalcError> convertMoney(double amount, std::string_view from, std::string_view to,
                                         const Rates* rates) {
  if (from == to) return amount;
  if (!rates) return Unexpected{calcError(Msg::NoRates)};
  std::optional<double> rateFrom = rateOf(*rates, from);
  if (!rateFrom) return Unexpected{calcError(Msg::NoRate, {from})};
  std::optional<double> rateTo = rateOf(*rates, to);
  if (!rateTo) return Unexpected{calcError(Msg::NoRate, {to})};
  return amount / *rateFrom * *rateTo;
}

Rates mergeCustomRates(const Rates* serverRates, const CustomRates& custom) {
  struct Pair {
    std::string first, second;
    double n;
  };
  std::vector<Pair> pairs;
  for (const auto& [key, n] : custom) {
    std::size_t slash = key.find('/');
    if (slash == std::string::npos) continue;
    std::string_view a = std::string_view(key).substr(0, slash);
    std::string_view b = std::string_view(key).substr(slash + 1);
    if (!isThreeCapitals(a) || !isThreeCapitals(b) || a == b) continue;
    if (!std::isfinite(n) || !(n > 0)) continue;
    pairs.push_back({std::string(a), std::string(b), n});
  }

  Rates out;
  if (serverRates) {
    out.base = serverRates->base;
    out.rates = serverRates->rates;
  } else if (!pairs.empty()) {
    out.base = pairs.front().second;
  }
  if (!out.base.empty()) out.rates[out.base] = 1;

  std::set<std::string> setByPair;
  auto maySet = [&](const std::string& code) {
    return code != out.base && setByPair.count(code) == 0;
  };
  std::vector<bool> used(pairs.size(), false);
  std::size_t remaining = pairs.size();
  bool progress = true;
  while (progress && remaining > 0) {
    progress = false;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      if (used[i]) continue;
      const Pair& p = pairs[i];
      std::optional<double> rateFirst = rateOf(out, p.first);
      std::optional<double> rateSecond = rateOf(out, p.second);
      if (!rateFirst && !rateSecond) continue;  // wait for a later pass
      used[i] = true;
      --remaining;
      progress = true;
      if (rateSecond && maySet(p.first)) {
        out.rates[p.first] = *rateSecond / p.n;
        setByPair.insert(p.first);
      } else if (rateFirst && maySet(p.second)) {
        out.rates[p.second] = *rateFirst * p.n;
        setByPair.insert(p.second);
      }
    }
  }
  return out;
}

}  // namespace vorlin
