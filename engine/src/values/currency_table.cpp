// The currency vocabulary as data: one row per code, symbol or word. Adding a currency is
// a row here (and, when it has no minor unit or three, a row in the digit lists).
#include <array>
#include <string_view>

#include "vorlin/currency.hpp"

namespace vorlin {
namespace {

using namespace std::string_view_literals;

// Alphabetical, so look-ups can use binary search.
constexpr std::array<std::string_view, 163> kCodes = {
    "AED", "AFN", "ALL", "AMD", "ANG", "AOA", "ARS", "AUD", "AWG", "AZN", "BAM", "BBD", "BDT",
    "BGN", "BHD", "BIF", "BMD", "BND", "BOB", "BRL", "BSD", "BTN", "BWP", "BYN", "BZD", "CAD",
    "CDF", "CHF", "CLP", "CNY", "COP", "CRC", "CUP", "CVE", "CZK", "DJF", "DKK", "DOP", "DZD",
    "EGP", "ERN", "ETB", "EUR", "FJD", "FKP", "FOK", "GBP", "GEL", "GGP", "GHS", "GIP", "GMD",
    "GNF", "GTQ", "GYD", "HKD", "HNL", "HRK", "HTG", "HUF", "IDR", "ILS", "IMP", "INR", "IQD",
    "IRR", "ISK", "JEP", "JMD", "JOD", "JPY", "KES", "KGS", "KHR", "KID", "KMF", "KRW", "KWD",
    "KYD", "KZT", "LAK", "LBP", "LKR", "LRD", "LSL", "LYD", "MAD", "MDL", "MGA", "MKD", "MMK",
    "MNT", "MOP", "MRU", "MUR", "MVR", "MWK", "MXN", "MYR", "MZN", "NAD", "NGN", "NIO", "NOK",
    "NPR", "NZD", "OMR", "PAB", "PEN", "PGK", "PHP", "PKR", "PLN", "PYG", "QAR", "RON", "RSD",
    "RUB", "RWF", "SAR", "SBD", "SCR", "SDG", "SEK", "SGD", "SHP", "SLE", "SLL", "SOS", "SRD",
    "SSP", "STN", "SYP", "SZL", "THB", "TJS", "TMT", "TND", "TOP", "TRY", "TTD", "TVD", "TWD",
    "TZS", "UAH", "UGX", "USD", "UYU", "UZS", "VES", "VND", "VUV", "WST", "XAF", "XCD", "XCG",
    "XDR", "XOF", "XPF", "YER", "ZAR", "ZMW", "ZWL",
};

constexpr std::array<std::string_view, 17> kWordCodes = {
    "ALL", "ANG", "BOB", "COP", "CUP", "ERN", "GEL", "IMP", "KGS",
    "KID", "MAD", "MOP", "PEN", "RON", "RUB", "TOP", "TRY",
};

// In the order the tokenizer tries them: the longer symbols first, then the single
// characters; "$" last of all, so "US$" or "C$" is never read as "$".
constexpr std::array<CurrencySymbol, 29> kSymbols = {{
    {u"US$", "USD"}, {u"CA$", "CAD"},    {u"HK$", "HKD"}, {u"AU$", "AUD"}, {u"NZ$", "NZD"},
    {u"NT$", "TWD"}, {u"MX$", "MXN"},    {u"CN¥", "CNY"}, {u"JP¥", "JPY"}, {u"C$", "CAD"},
    {u"A$", "AUD"},  {u"S$", "SGD"},     {u"R$", "BRL"},  {u"€", "EUR"},   {u"£", "GBP"},
    {u"¥", "JPY"},   {u"\uFFE5", "JPY"},  // full-width yen sign
    {u"₹", "INR"},   {u"₩", "KRW"},      {u"₽", "RUB"}, {u"₺", "TRY"},   {u"₫", "VND"},
    {u"₱", "PHP"},   {u"฿", "THB"},      {u"₪", "ILS"},   {u"₦", "NGN"},   {u"₴", "UAH"},
    {u"₸", "KZT"},   {u"$", "$"},
}};

constexpr std::array<CurrencyWord, 11> kWords = {{
    {"euro", "EUR"},
    {"euros", "EUR"},
    {"yen", "JPY"},
    {"yuan", "CNY"},
    {"rmb", "CNY"},
    {"元", "CNY"},
    {"円", "JPY"},
    {"rupee", "INR"},
    {"rupees", "INR"},
    {"won", "KRW"},
    {"baht", "THB"},
}};

constexpr std::array<std::string_view, 16> kZeroDecimal = {
    "BIF", "CLP", "DJF", "GNF", "ISK", "JPY", "KMF", "KRW",
    "PYG", "RWF", "UGX", "VND", "VUV", "XAF", "XOF", "XPF",
};

constexpr std::array<std::string_view, 7> kThreeDecimal = {
    "BHD", "IQD", "JOD", "KWD", "LYD", "OMR", "TND",
};

}  // namespace

std::span<const std::string_view> currencyCodes() { return kCodes; }
std::span<const std::string_view> wordCurrencyCodes() { return kWordCodes; }
std::span<const CurrencySymbol> currencySymbols() { return kSymbols; }
std::span<const CurrencyWord> currencyWords() { return kWords; }
std::span<const std::string_view> zeroDecimalCurrencies() { return kZeroDecimal; }
std::span<const std::string_view> threeDecimalCurrencies() { return kThreeDecimal; }

}  // namespace vorlin
