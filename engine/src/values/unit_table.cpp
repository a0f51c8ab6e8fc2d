// The unit table as data: one row per unit, registered in one place (registerUnitTable at
// the end) and in one order. Adding a unit is adding a row.
//
// Factors written as a calculation are evaluated in double precision exactly as written,
// so that, for instance, the US pint is the US cup times two to the last bit.
#include <array>

#include "values/unit_table.hpp"

namespace vorlin::unit_table {
namespace {

using namespace dimensions;

// Volumes are held in cubic metres, so this is 236.5882365 ml. The US kitchen rows are fractions
// and multiples of it (a gallon is 16 cups, a teaspoon 1/48), so changing it moves them together.
constexpr double kUsCup = 0.0002365882365;
constexpr double kUkPint = 0.00056826125;
constexpr double kPi = 3.141592653589793;
// unitops.cpp has a kInch of its own, and the two must stay equal: screenUnit compares the size it
// computes with the px or em factor in this table and keeps the shared definition when they match.
constexpr double kInch = 0.0254;
constexpr double kDay = 86400;
// The mean Gregorian year in seconds, 31,556,952; the month row is a twelfth of it, 2,629,746.
// Neither equals a particular calendar month or year, so applyUnit records a month count beside
// the seconds when that count is whole.
constexpr double kYear = 365.2425 * 86400;

// id, dimension, factor, system, symbols, words (singular|plural), further words
constexpr UnitRow kLengthUnits[] = {
    {"pm", L, 0.000000000001, kMetric, "pm", "picometre|picometres", "picometer|picometers"},
    {"nm", L, 0.000000001, kMetric, "nm", "nanometre|nanometres", "nanometer|nanometers"},
    {"um", L, 0.000001, kMetric, "µm|μm|um", "micrometre|micrometres",
     "micrometer|micrometers|micron|microns"},
    {"mm", L, 0.001, kMetric, "mm", "millimetre|millimetres", "millimeter|millimeters"},
    {"cm", L, 0.01, kMetric, "cm", "centimetre|centimetres", "centimeter|centimeters"},
    {"dm", L, 0.1, kMetric, "dm", "decimetre|decimetres", "decimeter|decimeters"},
    {"m", L, 1, kMetric, "m", "metre|metres", "meter|meters"},
    {"dam", L, 10, kMetric, "dam", "decametre|decametres", "decameter|decameters"},
    {"hm", L, 100, kMetric, "hm", "hectometre|hectometres", "hectometer|hectometers"},
    {"km", L, 1000, kMetric, "km", "kilometre|kilometres", "kilometer|kilometers|kms"},
    {"Mm", L, 1000000, kMetric, "Mm", "megametre|megametres", "megameter|megameters"},
    {"in", L, kInch, kImperial, "in", "inch|inches", ""},
    {"ft", L, 0.3048, kImperial, "ft", "foot|feet", ""},
    {"yd", L, 0.9144, kImperial, "yd|yds", "yard|yards", ""},
    {"mi", L, 1609.344, kImperial, "mi", "mile|miles", ""},
    {"nmi", L, 1852, kNoSystem, "nmi", "nautical mile|nautical miles", ""},
    {"mil", L, 0.0000254, kImperial, "", "mil|mils", "thou|thous"},
    {"hand", L, 0.1016, kImperial, "", "hand|hands", ""},
    {"rod", L, 5.0292, kImperial, "", "rod|rods", "pole|poles|perch|perches"},
    {"chain", L, 20.1168, kImperial, "", "chain|chains", ""},
    {"furlong", L, 201.168, kImperial, "", "furlong|furlongs", ""},
    {"cable", L, 185.2, kNoSystem, "", "cable|cables", ""},
    {"league", L, 4828.032, kImperial, "", "league|leagues", ""},
    {"px", L, kInch / 96, kNoSystem, "px", "pixel|pixels", ""},
    {"em", L, kInch / 96 * 16, kNoSystem, "em", "", "ems"},
    {"point", L, kInch / 72, kNoSystem, "", "point|points", ""},
    {"ly", L, 9460730472580800, kNoSystem, "ly", "light year|light years", ""},
};

// Factors are square metres, so ft2 is 0.3048 × 0.3048 = 0.09290304. Where the long names stand in
// the last column they are recognised, but the unit has no word form and shows by its first
// symbol. The are has no symbol and shows by its singular word.
constexpr UnitRow kAreaUnits[] = {
    {"mm2", L2, 0.000001, kMetric, "mm²|mm2|sq mm", "",
     "square millimetre|square millimetres|square millimeter|square millimeters"},
    {"cm2", L2, 0.0001, kMetric, "cm²|cm2|sq cm", "",
     "square centimetre|square centimetres|square centimeter|square centimeters"},
    {"m2", L2, 1, kMetric, "m²|m2|sq m|sqm", "",
     "square metre|square metres|square meter|square meters"},
    {"km2", L2, 1000000, kMetric, "km²|km2|sq km", "",
     "square kilometre|square kilometres|square kilometer|square kilometers"},
    {"are", L2, 100, kMetric, "", "are|ares", ""},
    {"ha", L2, 10000, kMetric, "ha", "hectare|hectares", ""},
    {"in2", L2, 0.00064516, kImperial, "in²|in2|sq in", "", "square inch|square inches"},
    {"ft2", L2, 0.09290304, kImperial, "ft²|ft2|sq ft|sqft", "", "square foot|square feet"},
    {"yd2", L2, 0.83612736, kImperial, "yd²|yd2|sq yd", "", "square yard|square yards"},
    {"mi2", L2, 2589988.110336, kImperial, "mi²|mi2|sq mi", "", "square mile|square miles"},
    {"acre", L2, 4046.8564224, kImperial, "ac", "acre|acres", ""},
};

// ml and cm3 share a factor but not an id, so each shows its own symbol. Both cases of the litre
// are listed because symbols match exactly as typed.
constexpr UnitRow kVolumeUnits[] = {
    {"ml", L3, 0.000001, kMetric, "ml|mL", "millilitre|millilitres", "milliliter|milliliters"},
    {"cl", L3, 0.00001, kMetric, "cl|cL", "centilitre|centilitres", "centiliter|centiliters"},
    {"dl", L3, 0.0001, kMetric, "dl|dL", "decilitre|decilitres", "deciliter|deciliters"},
    {"l", L3, 0.001, kMetric, "L|l", "litre|litres", "liter|liters"},
    {"cm3", L3, 0.000001, kMetric, "cm³|cm3|cc", "",
     "cubic centimetre|cubic centimetres|cubic centimeter|cubic centimeters"},
    {"m3", L3, 1, kMetric, "m³|m3", "", "cubic metre|cubic metres|cubic meter|cubic meters"},
    {"in3", L3, 0.000016387064, kImperial, "in³|in3", "", "cubic inch|cubic inches"},
    {"ft3", L3, 0.028316846592, kImperial, "ft³|ft3", "", "cubic foot|cubic feet"},
};

// The fixed US, UK and metric kitchen units; "cup", "pint" … without a country are the
// kitchen measures below, whose size follows the volume preference.
constexpr UnitRow kKitchenUnits[] = {
    {"uscup", L3, kUsCup, kImperial, "US cup", "", "US cups"},
    {"uspint", L3, kUsCup * 2, kImperial, "US pt", "", "US pint|US pints"},
    {"usquart", L3, kUsCup * 4, kImperial, "US qt", "", "US quart|US quarts"},
    {"usgal", L3, kUsCup * 16, kImperial, "US gal", "", "US gallon|US gallons"},
    {"usfloz", L3, kUsCup / 8, kImperial, "US fl oz", "", "US fluid ounce|US fluid ounces"},
    {"ustbsp", L3, kUsCup / 16, kImperial, "US tbsp", "", "US tablespoon|US tablespoons"},
    {"ustsp", L3, kUsCup / 48, kImperial, "US tsp", "", "US teaspoon|US teaspoons"},
    {"metriccup", L3, 0.00025, kMetric, "metric cup", "", "metric cups"},
    {"ukpint", L3, kUkPint, kMetric, "UK pt", "", "UK pint|UK pints|imperial pint|imperial pints"},
    {"ukquart", L3, kUkPint * 2, kMetric, "UK qt", "",
     "UK quart|UK quarts|imperial quart|imperial quarts"},
    {"ukgal", L3, kUkPint * 8, kMetric, "UK gal|imp gal", "",
     "UK gallon|UK gallons|imperial gallon|imperial gallons"},
    {"ukfloz", L3, kUkPint / 20, kMetric, "UK fl oz", "",
     "UK fluid ounce|UK fluid ounces|imperial fluid ounce|imperial fluid ounces"},
    {"metrictbsp", L3, 0.000015, kMetric, "metric tbsp", "", ""},
    {"metrictsp", L3, 0.000005, kMetric, "metric tsp", "", ""},
};

// key, metric unit, imperial unit, symbol, singular, plural
constexpr CookingMeasure kCookingMeasures[] = {
    {"cup", "metriccup", "uscup", "cup", "cup", "cups"},
    {"pint", "ukpint", "uspint", "pt", "pint", "pints"},
    {"quart", "ukquart", "usquart", "qt", "quart", "quarts"},
    {"gal", "ukgal", "usgal", "gal", "gallon", "gallons"},
    {"floz", "ukfloz", "usfloz", "fl oz", "fluid ounce", "fluid ounces"},
    {"tbsp", "metrictbsp", "ustbsp", "tbsp", "tablespoon", "tablespoons"},
    {"tsp", "metrictsp", "ustsp", "tsp", "teaspoon", "teaspoons"},
};

// An id beginning with "@" is a kitchen measure, settled by resolveUnit at look-up: "pt" gives the
// US pint under an imperial volume preference and the UK pint under a metric one, so one registry
// serves both. Symbols are case-sensitive, hence a row for "Tbsp" beside "tbsp".
constexpr NameRow kKitchenSymbols[] = {
    {"cups", "@cup", NameKind::SymbolAsWord}, {"cup", "@cup", NameKind::SymbolAsWord},
    {"pt", "@pint", NameKind::Symbol},        {"pts", "@pint", NameKind::Symbol},
    {"qt", "@quart", NameKind::Symbol},       {"qts", "@quart", NameKind::Symbol},
    {"gal", "@gal", NameKind::Symbol},        {"gals", "@gal", NameKind::Symbol},
    {"fl oz", "@floz", NameKind::Symbol},     {"floz", "@floz", NameKind::Symbol},
    {"tbsp", "@tbsp", NameKind::Symbol},      {"Tbsp", "@tbsp", NameKind::Symbol},
    {"tbs", "@tbsp", NameKind::Symbol},       {"tsp", "@tsp", NameKind::Symbol},
};

// The cubic names below refer to mm3, km3 and yd3, so these ids must exist. Entering a name does
// not check its id; one that matches no unit would fail when it is resolved.
constexpr UnitRow kMoreVolumeUnits[] = {
    {"mm3", L3, 0.000000001, kMetric, "mm³|mm3", "",
     "cubic millimetre|cubic millimetres|cubic millimeter|cubic millimeters"},
    {"km3", L3, 1000000000, kMetric, "km³|km3", "",
     "cubic kilometre|cubic kilometres|cubic kilometer|cubic kilometers"},
    {"yd3", L3, 0.764554857984, kImperial, "yd³|yd3", "", "cubic yard|cubic yards"},
};

// "cu " and "cb " before a length symbol name its cube.
constexpr NameRow kCubicSymbols[] = {
    {"cu mm", "mm3", NameKind::Symbol}, {"cb mm", "mm3", NameKind::Symbol},
    {"cu cm", "cm3", NameKind::Symbol}, {"cb cm", "cm3", NameKind::Symbol},
    {"cu m", "m3", NameKind::Symbol},   {"cb m", "m3", NameKind::Symbol},
    {"cu km", "km3", NameKind::Symbol}, {"cb km", "km3", NameKind::Symbol},
    {"cu in", "in3", NameKind::Symbol}, {"cb in", "in3", NameKind::Symbol},
    {"cu ft", "ft3", NameKind::Symbol}, {"cb ft", "ft3", NameKind::Symbol},
    {"cu yd", "yd3", NameKind::Symbol}, {"cb yd", "yd3", NameKind::Symbol},
};

// Names of kind Word are entered lower-cased, so "Tea Spoon" is found too, while "cbm" has to be
// typed exactly. A spaced spelling is one key of two words.
constexpr NameRow kVolumeNames[] = {
    {"cbm", "m3", NameKind::Symbol},           {"tea spoon", "@tsp", NameKind::Word},
    {"tea spoons", "@tsp", NameKind::Word},    {"table spoon", "@tbsp", NameKind::Word},
    {"table spoons", "@tbsp", NameKind::Word},
};

// The base unit is the kilogram, so the gram is 0.001. The imperial rows follow from the pound: an
// ounce is a sixteenth of it, a stone 14 pounds and a ton 2000 pounds. "ton" is therefore the
// short ton, while "tonne" and "metric ton" mean 1000 kg.
constexpr UnitRow kMassUnits[] = {
    {"mg", M, 0.000001, kMetric, "mg", "milligram|milligrams", "milligramme|milligrammes"},
    {"g", M, 0.001, kMetric, "g", "gram|grams", "gramme|grammes"},
    {"kg", M, 1, kMetric, "kg|kgs", "kilogram|kilograms", "kilo|kilos|kilogramme|kilogrammes"},
    {"tonne", M, 1000, kMetric, "tonne", "tonne|tonnes", "metric ton|metric tons"},
    {"ug", M, 0.000000001, kMetric, "µg|μg|ug|mcg", "microgram|micrograms", ""},
    {"carat", M, 0.0002, kNoSystem, "", "carat|carats", ""},
    {"centner", M, 100, kMetric, "", "centner|centners", "quintal|quintals"},
    {"oz", M, 0.028349523125, kImperial, "oz", "ounce|ounces", ""},
    {"lb", M, 0.45359237, kImperial, "lb|lbs", "pound|pounds", ""},
    {"st", M, 6.35029318, kImperial, "st", "stone|stones", ""},
    {"ton", M, 907.18474, kImperial, "ton", "ton|tons", "short ton|short tons"},
};

// Code elsewhere compares these ids as text: applyUnit looks for "month" and "year", clockDuration
// for "h", and autoScaleUnit asks for "s", "min", "h" and "day". Renaming one here means changing
// it there.
constexpr UnitRow kTimeUnits[] = {
    {"ns", T, 0.000000001, kNoSystem, "ns", "nanosecond|nanoseconds", ""},
    {"us", T, 0.000001, kNoSystem, "µs|μs", "microsecond|microseconds", ""},
    {"ms", T, 0.001, kNoSystem, "ms", "millisecond|milliseconds", ""},
    {"s", T, 1, kNoSystem, "s|sec|secs", "second|seconds", ""},
    {"min", T, 60, kNoSystem, "min|mins", "minute|minutes", ""},
    {"h", T, 3600, kNoSystem, "h|hr|hrs", "hour|hours", ""},
    {"day", T, kDay, kNoSystem, "d", "day|days", ""},
    {"week", T, 7 * kDay, kNoSystem, "wk|wks", "week|weeks", ""},
    {"month", T, kYear / 12, kNoSystem, "mo|mos", "month|months", ""},
    {"year", T, kYear, kNoSystem, "yr|yrs|y", "year|years", ""},
};

// The last column is added after scaling to reach kelvin: 20 °C is 20 + 273.15 = 293.15 K, and 32
// °F is 32 × 5/9 + 2298.35/9 = 273.15 K. Kelvin has an offset of 0.0 rather than none: having one
// makes applyUnit treat the number as an absolute temperature, and its being zero still lets
// compoundUnit accept kelvin as a part.
constexpr UnitRow kTemperatureUnits[] = {
    {"K", TEMP, 1, kNoSystem, "K", "kelvin|kelvins", "", 0.0},
    {"degC", TEMP, 1, kMetric, "°C|C|degC|℃", "", "celsius|centigrade", 273.15},
    {"degF", TEMP, 5.0 / 9, kImperial, "°F|F|degF|℉", "", "fahrenheit", 2298.35 / 9},
};

// The decimal point in the divisions matters, since 1000 / 3600 in integers would be 0. With it,
// 90 km/h is held as 25 m/s. The whole text "km/h" is a key for kmh, which has a counterpart row
// as a compound unit does not.
constexpr UnitRow kSpeedUnits[] = {
    {"mps", SPEED, 1, kMetric, "m/s", "", "metres per second|meters per second"},
    {"kmh", SPEED, 1000.0 / 3600, kMetric, "km/h|kph|kmh|km/hr", "",
     "kilometres per hour|kilometers per hour"},
    {"mph", SPEED, 1609.344 / 3600, kImperial, "mph|mi/h", "", "miles per hour"},
    {"fps", SPEED, 0.3048, kImperial, "ft/s", "", "feet per second"},
    {"knot", SPEED, 1852.0 / 3600, kNoSystem, "kn|kt|kts", "knot|knots", ""},
};

// Data in bits; decimal prefixes give, per prefix, a byte, a bit and a rate unit.
constexpr UnitRow kDataUnits[] = {
    {"bit", D, 1, kNoSystem, "b", "bit|bits", ""},
    {"byte", D, 8, kNoSystem, "B", "byte|bytes", ""},
    {"kB", D, 8 * 1e3, kNoSystem, "kB|KB", "", "kilobyte|kilobytes"},
    {"kb", D, 1e3, kNoSystem, "kb|Kb|kbit", "", "kilobit|kilobits"},
    {"kbps", RATE, 1e3, kNoSystem, "kbps|Kbps", "", ""},
    {"MB", D, 8 * 1e6, kNoSystem, "MB", "", "megabyte|megabytes"},
    {"Mb", D, 1e6, kNoSystem, "Mb|Mbit", "", "megabit|megabits"},
    {"Mbps", RATE, 1e6, kNoSystem, "Mbps", "", ""},
    {"GB", D, 8 * 1e9, kNoSystem, "GB", "", "gigabyte|gigabytes"},
    {"Gb", D, 1e9, kNoSystem, "Gb|Gbit", "", "gigabit|gigabits"},
    {"Gbps", RATE, 1e9, kNoSystem, "Gbps", "", ""},
    {"TB", D, 8 * 1e12, kNoSystem, "TB", "", "terabyte|terabytes"},
    {"Tb", D, 1e12, kNoSystem, "Tb|Tbit", "", "terabit|terabits"},
    {"Tbps", RATE, 1e12, kNoSystem, "Tbps", "", ""},
    {"PB", D, 8 * 1e15, kNoSystem, "PB", "", "petabyte|petabytes"},
    {"Pb", D, 1e15, kNoSystem, "Pb|Pbit", "", "petabit|petabits"},
    {"Pbps", RATE, 1e15, kNoSystem, "Pbps", "", ""},
    {"KiB", D, 8 * 1024.0, kNoSystem, "KiB|kiB", "", "kibibyte|kibibytes"},
    {"MiB", D, 8 * (1024.0 * 1024), kNoSystem, "MiB", "", "mebibyte|mebibytes"},
    {"GiB", D, 8 * (1024.0 * 1024 * 1024), kNoSystem, "GiB", "", "gibibyte|gibibytes"},
    {"TiB", D, 8 * (1024.0 * 1024 * 1024 * 1024), kNoSystem, "TiB", "", "tebibyte|tebibytes"},
    {"bps", RATE, 1, kNoSystem, "bps", "", ""},
};

constexpr UnitRow kAngleUnits[] = {
    {"rad", A, 1, kNoSystem, "rad", "radian|radians", ""},
    {"deg", A, kPi / 180, kNoSystem, "°|deg", "degree|degrees", ""},
};

// symbol, name, power, 10^power (decimal literals are the nearest doubles)
constexpr SiPrefix kSiPrefixes[] = {
    {"Q", "quetta", 30, 1e30},  {"R", "ronna", 27, 1e27},   {"Y", "yotta", 24, 1e24},
    {"Z", "zetta", 21, 1e21},   {"E", "exa", 18, 1e18},     {"P", "peta", 15, 1e15},
    {"T", "tera", 12, 1e12},    {"G", "giga", 9, 1e9},      {"M", "mega", 6, 1e6},
    {"k", "kilo", 3, 1e3},      {"h", "hecto", 2, 1e2},     {"da", "deca", 1, 1e1},
    {"d", "deci", -1, 1e-1},    {"c", "centi", -2, 1e-2},   {"m", "milli", -3, 1e-3},
    {"µ", "micro", -6, 1e-6},   {"n", "nano", -9, 1e-9},    {"p", "pico", -12, 1e-12},
    {"f", "femto", -15, 1e-15}, {"a", "atto", -18, 1e-18},  {"z", "zepto", -21, 1e-21},
    {"y", "yocto", -24, 1e-24}, {"r", "ronto", -27, 1e-27}, {"q", "quecto", -30, 1e-30},
};

// Factors are those of the bare unit, so the gram is 0.001 and a teragram becomes 0.001 × 1e12 =
// 1e9 kg. A generated id is the prefix symbol plus the id here, such as "Gl", and each listed
// symbol is prefixed in turn, giving "GL" and "Gl".
constexpr PrefixableUnit kPrefixableUnits[] = {
    {"m", L, 1, kMetric, "m", "metre|metres", "meter|meters"},
    {"g", M, 0.001, kMetric, "g", "gram|grams", ""},
    {"s", T, 1, kNoSystem, "s", "second|seconds", ""},
    {"l", L3, 0.001, kMetric, "L|l", "litre|litres", "liter|liters"},
};

// Generated symbols that are withheld, compared whole and with their case. The units still exist:
// the attometre is left without a symbol and shows by its word, while the femtolitre keeps "fL"
// and loses "fl", which also begins "fl oz".
constexpr std::string_view kPrefixClashes[] = {"am", "as", "al", "fl"};

// These are ids, not symbols. When one of them is on the line, systemFor lets a length follow the
// distance preference, so 300 m beside 2 km follows distance while 300 m alone follows length.
constexpr std::string_view kDistanceUnits[] = {"km", "mi", "nmi", "league", "Mm", "ly"};

// Dimension, metric id, imperial id. Time and data have no row, so defaultUnitFor gives null for
// them; autoScaleUnit picks their units by size instead.
constexpr DefaultUnitRow kDefaultUnits[] = {
    {L, "m", "ft"},         {L2, "m2", "ft2"},     {L3, "m3", "ft3"}, {M, "kg", "lb"},
    {TEMP, "degC", "degF"}, {SPEED, "kmh", "mph"}, {A, "deg", "deg"},
};

// Read one way, from the left id to the right one, and the pairs need not mirror each other: mm
// goes to in, but in goes to cm. counterpartUnit stops at the first row for an id, so a second row
// with the same left side would have no effect.
constexpr CounterpartRow kCounterpartUnits[] = {
    {"mm", "in"},     {"cm", "in"},     {"m", "ft"},      {"km", "mi"},     {"in", "cm"},
    {"ft", "m"},      {"yd", "m"},      {"mi", "km"},     {"mg", "oz"},     {"g", "oz"},
    {"kg", "lb"},     {"tonne", "ton"}, {"oz", "g"},      {"lb", "kg"},     {"st", "kg"},
    {"ton", "tonne"}, {"ml", "usfloz"}, {"l", "usgal"},   {"usfloz", "ml"}, {"usgal", "l"},
    {"uscup", "ml"},  {"uspint", "l"},  {"usquart", "l"}, {"ustbsp", "ml"}, {"ustsp", "ml"},
    {"m2", "ft2"},    {"cm2", "in2"},   {"km2", "mi2"},   {"ha", "acre"},   {"ft2", "m2"},
    {"in2", "cm2"},   {"mi2", "km2"},   {"acre", "ha"},   {"m3", "ft3"},    {"ft3", "m3"},
    {"kmh", "mph"},   {"mph", "kmh"},   {"degC", "degF"}, {"degF", "degC"},
};

}  // namespace

// Names are stored with an id and not resolved here, so a name may be registered before its unit
// as long as the id exists in the end.
void registerUnitTable(TableBuilder& table) {
  table.units(kLengthUnits);
  table.units(kAreaUnits);
  table.units(kVolumeUnits);
  table.units(kKitchenUnits);
  // The fixed units above carry a country or "metric" in their names, which leaves the plain words
  // "cup", "pint" and so on free for the measures.
  table.measureWords(kCookingMeasures);
  table.names(kKitchenSymbols);
  table.units(kMoreVolumeUnits);
  table.names(kCubicSymbols);
  table.names(kVolumeNames);
  table.units(kMassUnits);
  table.units(kTimeUnits);
  table.units(kTemperatureUnits);
  table.units(kSpeedUnits);
  table.units(kDataUnits);
  table.units(kAngleUnits);
  // Has to stay last: it skips ids already present, such as "km" and "kg", and drops symbols
  // already taken, so it must see the hand-written rows first.
  table.prefixedUnits(kSiPrefixes, kPrefixableUnits, kPrefixClashes);
}

}  // namespace vorlin::unit_table

namespace vorlin {

// Positions matter here: buildRegistry resolves the measures in this order, and resolveUnit uses
// an index into this span to read the resolved pair.
std::span<const CookingMeasure> cookingMeasures() { return unit_table::kCookingMeasures; }
std::span<const SiPrefix> siPrefixes() { return unit_table::kSiPrefixes; }
std::span<const PrefixableUnit> prefixableUnits() { return unit_table::kPrefixableUnits; }
std::span<const std::string_view> prefixClashes() { return unit_table::kPrefixClashes; }
std::span<const std::string_view> distanceUnits() { return unit_table::kDistanceUnits; }
std::span<const DefaultUnitRow> defaultUnits() { return unit_table::kDefaultUnits; }
std::span<const CounterpartRow> counterpartUnits() { return unit_table::kCounterpartUnits; }

}  // namespace vorlin
