// The evaluator's way into the conversions of convert.hpp.
//
// The syntax tree (node.hpp) and the conversions (convert.hpp) each know a record of their
// own by the name `ConversionTarget`, so no source file can include both headers. The
// evaluator hands the fields of the tree's target through this neutral call instead;
// eval_convert.cpp is the one place that builds the conversions' own record. This fence
// can go once the two records are one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "time/zones.hpp"
#include "values/units.hpp"
#include "values/value.hpp"
#include "vorlin/error.hpp"

namespace vorlin::evalconv {

enum class Target { Format, Currency, Unit, Zone };

// `format` is "pct", "hex", "bin", "oct" or "sci" for a format target; `code` a currency
// code or "$"; `atoms` the unit; `zone` the zone.
Expected<Value> convert(const Value& value, Target kind, std::string_view format,
                        const std::string& code, const std::vector<UnitAtom>& atoms,
                        const std::optional<Zone>& zone, ValueContext& ctx);

}  // namespace vorlin::evalconv
