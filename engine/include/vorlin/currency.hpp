// Currencies: the vocabulary the tokenizer and the grammar recognise, minor digits, the
// meaning of "$", conversion through the rates in force, and the merging of a sheet's own
// rates into the server's.
//
// The tables themselves are data (currency_table.cpp); everything here only reads them.
// Codes are returned as views into those constant tables and stay valid for the program's
// lifetime.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vorlin/error.hpp"
#include "vorlin/records.hpp"

namespace vorlin {

// ---------------------------------------------------------------- tables

// The 163 ISO 4217 codes accepted as currencies, in alphabetical order.
std::span<const std::string_view> currencyCodes();

// The 17 codes that are also English words ("ALL", "TOP" …): they name a currency only
// when written in capitals.
std::span<const std::string_view> wordCurrencyCodes();

// A currency symbol and the code it names; "$" names "$", the default currency, which
// `resolveCurrency` replaces at evaluation.
struct CurrencySymbol {
  std::u16string_view symbol;
  std::string_view code;
};
// The 29 symbols in the order they are tried: longest first, equal lengths in table order:
//   US$ CA$ HK$ AU$ NZ$ NT$ MX$ CN¥ JP¥ C$ A$ S$ R$
//   € £ ¥ ￥ ₹ ₩ ₽ ₺ ₫ ₱ ฿ ₪ ₦ ₴ ₸ $
std::span<const CurrencySymbol> currencySymbols();

// An English or CJK word for a currency ("euros" → EUR, "円" → JPY), held lower-case.
struct CurrencyWord {
  std::string_view word;  // UTF-8
  std::string_view code;
};
// The 11 currency words.
std::span<const CurrencyWord> currencyWords();

// ---------------------------------------------------------------- look-ups

// The code a word (UTF-8) names as an ISO code: the word itself when it is one of
// `currencyCodes`; else its upper-cased form when that is a code and not one of the
// word-like codes; else none. "usd", "Usd" and "USD" give USD; "all" and "All" give none,
// "ALL" gives ALL.
std::optional<std::string_view> toCurrencyCode(std::string_view word);

// The code of a currency word (UTF-8), compared lower-cased: "Euros" → EUR; else none.
std::optional<std::string_view> findCurrencyWord(std::string_view word);

// What a word token names as a currency: `toCurrencyCode`, else `findCurrencyWord`.
std::optional<std::string_view> currencyOfWord(std::string_view word);

// The first symbol of `currencySymbols` that the line's text at `pos` begins with; `length`
// in UTF-16 code units. "C$5" gives {2, "CAD"}, "$5" gives {1, "$"}.
struct CurrencySymbolMatch {
  std::size_t length = 0;
  std::string_view code;
};
std::optional<CurrencySymbolMatch> matchCurrencySymbol(std::u16string_view line, std::size_t pos);

// Digits after the decimal mark: 0 for the zero-decimal currencies (JPY, KRW …), 3 for the
// three-decimal ones (KWD, BHD …), 2 for every other code.
int minorDigits(std::string_view code);

// The 16 zero-decimal and 7 three-decimal codes.
std::span<const std::string_view> zeroDecimalCurrencies();
std::span<const std::string_view> threeDecimalCurrencies();

// "$" becomes the default currency (the options' `currency`); any other code is returned
// unchanged.
std::string resolveCurrency(std::string_view code, std::string_view defaultCurrency);
inline std::string resolveCurrency(std::string_view code, const EngineOptions& options) {
  return resolveCurrency(code, options.currency);
}

// ---------------------------------------------------------------- rates

// The rate of `code` in `rates`: 1 for the base, else its entry when that is a number
// greater than 0; none for a missing entry, NaN, zero or a negative number.
std::optional<double> rateOf(const Rates& rates, std::string_view code);

// `amount` in `from` expressed in `to`: unchanged when the codes are equal (with or without
// rates); otherwise amount ÷ rate(from) × rate(to), unrounded. Fails with "no-rates" when
// `rates` is null and with "no-rate" naming the first code (from, then to) without a rate.
Expected<double, CalcError> convertMoney(double amount, std::string_view from, std::string_view to,
                                         const Rates* rates);
inline Expected<double, CalcError> convertMoney(double amount, std::string_view from,
                                                std::string_view to, const EngineOptions& options) {
  return convertMoney(amount, from, to, options.rates.get());
}

// The server's rates (null when none have loaded) completed and overridden by a sheet's
// own pairs, taken in the sheet's order:
// - the base stays the server's; without server rates it is the second code of the first
//   pair;
// - passes over the unused pairs repeat while a pass used one: a pair whose codes both
//   lack a rate waits; otherwise it sets rate(first) = rate(second) ÷ n when the second is
//   known and the first may be set, else rate(second) = rate(first) × n when the first is
//   known and the second may be set, else nothing; either way it is used up. A code may
//   be set unless it is the base or an earlier pair set it;
// - pairs that never meet a known rate are dropped.
// So a pair overrides the server's rate of its first code, the base never changes, the
// first of two pairs setting one code wins, and pairs chain in any order. Keys that are not
// two codes joined by "/" and numbers that are not finite and positive are skipped.
// The result carries only `base` and `rates`.
Rates mergeCustomRates(const Rates* serverRates, const CustomRates& custom);

}  // namespace vorlin
