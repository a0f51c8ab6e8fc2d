// The screens' helpers (preferences, sheet settings, rate fields, unit-kind pickers) and
// the currency tables, called from JavaScript through one entry with an operation number.
// Inputs and outputs are the fields of options_codec.hpp; web/engine/preferences.ts and
// web/engine/currencies.ts hold the other half of each operation.
#pragma once

#include <cstdint>
#include <functional>

#include "options_codec.hpp"
#include "vorlin/records.hpp"

namespace vorlin::wasm {

enum class HelperOp : std::uint32_t {
  DefaultPreferences = 0,
  UnitsForRegion = 1,
  WithSheetSettings = 2,
  ParseRate = 3,
  FormatRate = 4,
  UnitKindSystem = 5,
  SetUnitKind = 6,
  UnitKindChoices = 7,
  CurrencyTables = 8,
};

using RegisterRates = std::function<std::int32_t(RatesPtr)>;
using FindRates = std::function<RatesPtr(std::int32_t)>;

// Runs one helper; an unknown operation writes nothing.
void runHelper(std::uint32_t op, FieldReader& in, FieldWriter& out,
               const RegisterRates& registerRates, const FindRates& findRates);

}  // namespace vorlin::wasm
