/*
 * Turns a target kind and its loose fields into the conversions' own record and hands that to
 * convertValue. Each kind reads just its own field, so the others may be empty. A format word
 * outside the five known ones, or a zone target with no zone, fails with CantWorkOut.
 */
#include "evaluation/eval_convert.hpp"

#include "evaluation/messages.hpp"
#include "values/convert.hpp"

namespace vorlin::evalconv {

Expected<Value> convert(const Value& value, Target kind, std::string_view format,
                        const std::string& code, const std::vector<UnitAtom>& atoms,
                        const std::optional<Zone>& zone, ValueContext& ctx) {
  switch (kind) {
    case Target::Format: {
      using F = ConversionTarget::Format;
      F f;
      if (format == "pct")
        f = F::Pct;
      else if (format == "hex")
        f = F::Hex;
      else if (format == "bin")
        f = F::Bin;
      else if (format == "oct")
        f = F::Oct;
      else if (format == "sci")
        f = F::Sci;
      else
        return Unexpected{calcError(Msg::CantWorkOut)};
      return convertValue(value, ConversionTarget::toFormat(f), ctx);
    }
    case Target::Currency: return convertValue(value, ConversionTarget::toCurrency(code), ctx);
    case Target::Unit: return convertValue(value, ConversionTarget::toUnit(atoms), ctx);
    case Target::Zone:
      if (!zone) return Unexpected{calcError(Msg::CantWorkOut)};
      return convertValue(value, ConversionTarget::toZone(*zone), ctx);
  }
  // Reached only when kind holds a number outside the four enumerators, since each case above
  // returns.
  return Unexpected{calcError(Msg::CantWorkOut)};
}

}  // namespace vorlin::evalconv
