/*
 * Carries out one small operation per call: reads its arguments as text fields, hands them to the
 * library and writes the answer as fields again. The reader only moves forward, so the order of
 * the reads is part of each operation's format, as is the order of the writes. Rates objects do
 * not cross as such: integer ids name them, and the two callbacks turn ids into objects and back.
 */
#include "helpers.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "vorlin/currency.hpp"
#include "vorlin/preferences.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin::wasm {
namespace {

// NaN marks a number that is absent or did not parse, so that a bad rate text is not taken for a
// rate of 0.
double numberOr(std::optional<double> v) {
  return v ? *v : std::numeric_limits<double>::quiet_NaN();
}

// Gives 0 for a field that does not parse or is not finite; decodeNumberFormat takes that as
// CommaDot and decodeUnits as metric for every kind. A fraction is cut off: 2.9 gives 2.
std::int32_t integerField(FieldReader& in) {
  std::optional<double> v = parseDecimal(in.text());
  return v && std::isfinite(*v) ? static_cast<std::int32_t>(*v) : 0;
}

UnitKind kindField(FieldReader& in) {
  std::int32_t k = integerField(in);
  return k >= 0 && k < 5 ? kAllUnitKinds[k] : UnitKind::Distance;
}

UnitSystem systemFromName(std::string_view s) {
  return s == "imperial" ? UnitSystem::Imperial : UnitSystem::Metric;
}

// The inverse of decodeNumberFormat; a new format needs the same index in both.
std::uint32_t numberFormatIndex(NumberFormat f) {
  switch (f) {
    case NumberFormat::CommaDot: return 0;
    case NumberFormat::DotComma: return 1;
    case NumberFormat::SpaceComma: return 2;
  }
  return 0;
}

void defaultPreferencesOp(FieldReader& in, FieldWriter& out) {
  LocaleFacts facts;
  facts.region = in.optional();
  facts.decimal = in.optional();
  facts.group = in.optional();
  Preferences p = defaultPreferences(facts);
  out.text(p.currency);
  out.integer(encodeUnits(p.units));
  out.integer(numberFormatIndex(p.numberFormat));
  out.text(appearanceName(p.appearance));
  out.optional(p.accent);
  out.optional(p.theme);
  out.integer(p.notifySharedEdits ? 1 : 0);
  out.optional(p.sheetsView);
  out.number(p.updatedAt);
}

// In: the options' currency, units, number format and rates id (0: none); then the sheet's
// currency, its units and its rates ("-", or "=" and the pair count followed by
// key and number fields). Out: "same" when the very options come back; otherwise
// currency, units and the rates id (the options' own id when unchanged); the caller copies
// the other fields.
void withSheetSettingsOp(FieldReader& in, FieldWriter& out, const RegisterRates& registerRates,
                         const FindRates& findRates) {
  auto options = std::make_shared<EngineOptions>();
  options->currency = std::string(in.text());
  options->units = decodeUnits(static_cast<std::uint32_t>(integerField(in)));
  options->numberFormat = decodeNumberFormat(static_cast<std::uint32_t>(integerField(in)));
  std::int32_t ratesId = integerField(in);
  options->rates = findRates(ratesId);
  std::optional<std::string> currency = in.optional();
  std::optional<std::string> unitsField = in.optional();
  std::optional<UnitsPreference> units;
  if (unitsField)
    units = decodeUnits(static_cast<std::uint32_t>(numberOr(parseDecimal(*unitsField))));
  std::optional<std::string> pairCount = in.optional();
  std::optional<CustomRates> rates;
  // A count of 0 still makes a list, an empty one, which is not the same as the absent list that
  // "-" leaves. After "=2" come four fields: key, number, key, number.
  if (pairCount) {
    rates.emplace();
    std::int32_t n = static_cast<std::int32_t>(numberOr(parseDecimal(*pairCount)));
    for (std::int32_t k = 0; k < n; ++k) {
      // The key is read in a statement of its own, because C++ does not fix the order in which the
      // arguments of one call are evaluated.
      std::string key(in.text());
      double value = numberOr(parseDecimal(in.text()));
      rates->emplace_back(std::move(key), value);
    }
  }
  std::shared_ptr<const EngineOptions> given = options;
  std::optional<std::string_view> currencyView;
  if (currency) currencyView = *currency;
  std::shared_ptr<const EngineOptions> result =
      withSheetSettings(given, currencyView, rates, units);
  // Compares the pointers, not the contents: equal settings in a new object count as changed.
  if (result == given) {
    out.text("same");
    return;
  }
  out.text("changed");
  out.text(result->currency);
  out.integer(encodeUnits(result->units));
  // Only a rates object other than the given one is registered and gets a new id; no rates at all
  // is written as 0.
  out.integer(result->rates == given->rates ? ratesId
              : result->rates               ? registerRates(result->rates)
                                            : 0);
}

// Five fields per choice with no count in front, so the reader has to go on to the end of the
// text.
void unitKindChoicesOp(FieldWriter& out) {
  for (const UnitKindChoice& c : unitKindChoices()) {
    out.text(unitKindName(c.kind));
    out.text(c.label);
    out.text(c.detail);
    out.text(c.metric);
    out.text(c.imperial);
  }
}

// Sections, each a count and its items: the codes, the codes that are also words, the
// symbols (symbol, code) and the currency words (word, code).
void currencyTablesOp(FieldWriter& out) {
  // Each count is of items, not of fields: three symbols give a 3 and then six fields. The symbols
  // are converted because fields are UTF-8.
  out.integer(static_cast<long long>(currencyCodes().size()));
  for (std::string_view c : currencyCodes()) out.text(c);
  out.integer(static_cast<long long>(wordCurrencyCodes().size()));
  for (std::string_view c : wordCurrencyCodes()) out.text(c);
  out.integer(static_cast<long long>(currencySymbols().size()));
  for (const CurrencySymbol& s : currencySymbols()) {
    out.text(utf16ToUtf8(s.symbol));
    out.text(s.code);
  }
  out.integer(static_cast<long long>(currencyWords().size()));
  for (const CurrencyWord& w : currencyWords()) {
    out.text(w.word);
    out.text(w.code);
  }
}

}  // namespace

void runHelper(std::uint32_t op, FieldReader& in, FieldWriter& out,
               const RegisterRates& registerRates, const FindRates& findRates) {
  switch (static_cast<HelperOp>(op)) {
    case HelperOp::DefaultPreferences: defaultPreferencesOp(in, out); return;
    case HelperOp::UnitsForRegion: out.integer(encodeUnits(unitsForRegion(in.text()))); return;
    case HelperOp::WithSheetSettings:
      withSheetSettingsOp(in, out, registerRates, findRates);
      return;
    case HelperOp::ParseRate: {
      std::optional<double> rate = parseRate(in.text());
      if (rate)
        out.text("=" + numberToText(*rate));
      else
        out.text("-");
      return;
    }
    case HelperOp::FormatRate: {
      double rate = numberOr(parseDecimal(in.text()));
      out.text(formatRate(rate, decodeNumberFormat(static_cast<std::uint32_t>(integerField(in)))));
      return;
    }
    case HelperOp::UnitKindSystem: {
      UnitsPreference units = decodeUnits(static_cast<std::uint32_t>(integerField(in)));
      out.text(unitSystemName(unitKindSystem(units, kindField(in))));
      return;
    }
    case HelperOp::SetUnitKind: {
      UnitsPreference units = decodeUnits(static_cast<std::uint32_t>(integerField(in)));
      // The kind is read before the call below reads the system name, which keeps the field order
      // units, kind, system.
      UnitKind kind = kindField(in);
      out.integer(encodeUnits(setUnitKind(units, kind, systemFromName(in.text()))));
      return;
    }
    case HelperOp::UnitKindChoices: unitKindChoicesOp(out); return;
    case HelperOp::CurrencyTables: currencyTablesOp(out); return;
  }
}

}  // namespace vorlin::wasm
