/*
 * Builds the unit registry from the table on first use and answers look-ups from it. registry()
 * runs buildRegistry, which passes a Builder to registerUnitTable; rows become shared definitions,
 * and names become entries that hold an id rather than a unit. A look-up therefore takes two
 * steps: findUnit turns text into an id, and resolveUnit turns the id into a unit, choosing the
 * kitchen size by preference. The remaining functions pick a display unit from a dimension, a
 * system or a size. Nothing changes the registry once it is built.
 */
#include "values/units.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "testing.hpp"
#include "values/unit_table.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {
namespace {

using unit_table::NameKind;
using unit_table::NameRow;
using unit_table::UnitRow;

// The parts of a "|"-separated list; an empty list has none.
std::vector<std::string_view> splitNames(std::string_view list) {
  // The parts are views into `list`, so they last as long as its text does. "µm|μm|um" gives
  // three.
  std::vector<std::string_view> out;
  if (list.empty()) return out;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = list.find('|', start);
    out.push_back(list.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return out;
}

// Counts single spaces, so "US fl oz" is three words.
std::size_t wordCount(std::string_view name) {
  return static_cast<std::size_t>(std::count(name.begin(), name.end(), ' ')) + 1;
}

// byId and inOrder hold the same definitions and must be updated together. The name maps view
// strings stored in `ids`; moving a Registry keeps those strings where they are, but a copy's
// views would still point into the original's set.
struct Registry {
  NameMap<UnitDefPtr> byId;
  std::vector<UnitDefPtr> inOrder;
  UnitNames bySymbol;
  UnitNames byWord;
  // The ids the two tables above name, each once; the entries view them.
  std::unordered_set<std::string> ids;
  // Measured in words, not characters, over symbols and words alike.
  std::size_t longestName = 0;
  // Each kitchen measure resolved once per system: [measure index][0 metric, 1 imperial].
  std::vector<std::pair<UnitDefPtr, UnitDefPtr>> measures;
};

class Builder final : public unit_table::TableBuilder {
 public:
  explicit Builder(Registry& r) : r_(r) {}

  // Stores the unit under its id (replacing an earlier one) and enters its names.
  void defineUnit(std::string id, const Dimension& dim, double f, std::optional<UnitSystem> sys,
                  const std::vector<std::string>& symbols, const std::vector<std::string>& words,
                  const std::vector<std::string>& moreWords, std::optional<double> off) {
    auto def = std::make_shared<UnitDef>();
    def->id = id;
    def->dim = dim;
    def->f = f;
    def->sys = sys;
    // The shown symbol falls back to the singular word and then to the id, so "furlong", which has
    // no symbol, shows as its word.
    def->sym = !symbols.empty() ? symbols.front() : !words.empty() ? words.front() : id;
    if (words.size() >= 2) def->words = UnitWords{words[0], words[1]};
    def->off = off;

    auto [it, added] = r_.byId.insert_or_assign(id, def);
    if (added) {
      r_.inOrder.push_back(def);
    } else {
      // A replaced unit keeps its first position in the order. Names entered for the earlier
      // definition stay and lead to the new one, since they refer to the id.
      for (UnitDefPtr& p : r_.inOrder)
        if (p->id == id) p = def;
    }
    for (const std::string& s : symbols) enterSymbol(s, id, false);
    for (const std::string& w : words) enterWord(w, id);
    for (const std::string& w : moreWords) enterWord(w, id);
  }

  void units(std::span<const UnitRow> rows) override {
    for (const UnitRow& row : rows)
      defineUnit(std::string(row.id), row.dim, row.f, row.sys, strings(row.symbols),
                 strings(row.words), strings(row.moreWords), row.off);
  }

  void measureWords(std::span<const CookingMeasure> measures) override {
    for (const CookingMeasure& m : measures) {
      const std::string id = "@" + std::string(m.key);
      enterWord(m.singular, id);
      enterWord(m.plural, id);
    }
  }

  void names(std::span<const NameRow> rows) override {
    for (const NameRow& row : rows) {
      switch (row.kind) {
        case NameKind::Symbol: enterSymbol(row.name, std::string(row.id), false); break;
        case NameKind::SymbolAsWord: enterSymbol(row.name, std::string(row.id), true); break;
        case NameKind::Word: enterWord(row.name, std::string(row.id)); break;
      }
    }
  }

  void prefixedUnits(std::span<const SiPrefix> prefixes, std::span<const PrefixableUnit> units,
                     std::span<const std::string_view> clashes) override {
    for (const PrefixableUnit& unit : units) {
      const std::vector<std::string> unitSymbols = strings(unit.symbols);
      for (const SiPrefix& prefix : prefixes) {
        const std::string p(prefix.symbol);
        std::string id = p + std::string(unit.id);
        // "k" + "m" is "km", which the table already has, so the hand-written row with its extra
        // names is kept.
        if (r_.byId.count(id)) continue;

        std::vector<std::string> symbols;
        for (const std::string& s : unitSymbols) {
          std::string candidate = p + s;
          const bool clash = std::find(clashes.begin(), clashes.end(), candidate) != clashes.end();
          // A symbol that is withheld or already taken is left out while the unit itself is still
          // defined, so it can end up with words alone.
          if (!clash && !r_.bySymbol.contains(candidate)) symbols.push_back(std::move(candidate));
        }
        // Micro is typed three ways: the micro sign, the Greek mu and a plain "u".
        if (prefix.symbol == "µ") {
          for (const std::string& s : unitSymbols) symbols.push_back("μ" + s);
          for (const std::string& s : unitSymbols) symbols.push_back("u" + s);
        }

        const std::string name(prefix.name);
        std::vector<std::string> words, moreWords;
        for (std::string_view w : splitNames(unit.words)) words.push_back(name + std::string(w));
        for (std::string_view w : splitNames(unit.moreWords))
          moreWords.push_back(name + std::string(w));

        defineUnit(std::move(id), unit.dim, unit.f * prefix.scale, unit.sys, symbols, words,
                   moreWords, std::nullopt);
      }
    }
  }

 private:
  static std::vector<std::string> strings(std::string_view list) {
    std::vector<std::string> out;
    for (std::string_view s : splitNames(list)) out.emplace_back(s);
    return out;
  }

  // Stored with its case, which keeps "Mb" (megabit) apart from "MB" (megabyte).
  void enterSymbol(std::string_view symbol, const std::string& id, bool word) {
    r_.bySymbol.assign(symbol, UnitEntry{kept(id), word});
  }
  void enterWord(std::string_view word, const std::string& id) {
    // Lower-cased with the same function findUnit uses; the two must agree or words would be
    // missed.
    r_.byWord.assign(toLowerUtf8(word), UnitEntry{kept(id), true});
  }
  // The registry's copy of an id: a node of a set, which stays where it is.
  std::string_view kept(const std::string& id) { return *r_.ids.insert(id).first; }

  Registry& r_;
};

// A copy of the fixed unit under the measure's plain names, so the US cup shows as "cup" and not
// "US cup". Its id becomes "uscup:cup", and counterpartUnit cuts it at the colon to find the base
// again. at() throws when the table has no such unit, so the measures must name registered ids.
UnitDefPtr measureUnit(const Registry& r, const CookingMeasure& m, std::string_view unitId) {
  const UnitDefPtr& base = r.byId.at(std::string(unitId));
  auto def = std::make_shared<UnitDef>(*base);
  def->id = base->id + ":" + std::string(m.sym);
  def->sym = std::string(m.sym);
  def->words = UnitWords{std::string(m.singular), std::string(m.plural)};
  return def;
}

Registry buildRegistry() {
  Registry r;
  Builder builder(r);
  unit_table::registerUnitTable(builder);
  for (const auto* names : {&r.bySymbol, &r.byWord})
    for (const auto& [name, entry] : *names)
      r.longestName = std::max(r.longestName, wordCount(name));
  // Needs the finished byId, so it comes after registration. The pairs are added in the order of
  // cookingMeasures(), which resolveUnit relies on.
  for (const CookingMeasure& m : cookingMeasures())
    r.measures.emplace_back(measureUnit(r, m, m.metric), measureUnit(r, m, m.imperial));
  return r;
}

const Registry& registry() {
  // Initialised once, on the first call, even with several threads. Code run by buildRegistry must
  // use the Registry it is given, because calling registry() from there would re-enter this
  // initialisation.
  static const Registry r = buildRegistry();
  return r;
}

UnitDefPtr lookupId(std::string_view id) {
  const Registry& r = registry();
  auto it = r.byId.find(id);
  return it == r.byId.end() ? nullptr : it->second;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

// ---------------------------------------------------------------- registries

const NameMap<UnitDefPtr>& unitsById() { return registry().byId; }
const std::vector<UnitDefPtr>& unitsInOrder() { return registry().inOrder; }
const UnitNames& unitsBySymbol() { return registry().bySymbol; }
const UnitNames& unitsByWord() { return registry().byWord; }
std::size_t longestUnitName() { return registry().longestName; }

const CookingMeasure* cookingMeasure(std::string_view key) {
  for (const CookingMeasure& m : cookingMeasures())
    if (m.key == key) return &m;
  return nullptr;
}

// ---------------------------------------------------------------- look-ups

std::optional<UnitEntry> findUnit(std::string_view text) {
  const Registry& r = registry();
  // The exact symbol goes first, so "Mm" and "mm" stay different units; "Metres" is no symbol and
  // is found as a word.
  if (const UnitEntry* e = r.bySymbol.find(text)) return *e;
  if (const UnitEntry* e = r.byWord.find(toLowerUtf8(text))) return *e;
  return std::nullopt;
}

// The caller supplies the lower-cased text; nothing is lowered here, so passing the original twice
// would miss "Metres".
bool isUnitName(std::string_view text, std::string_view lower) {
  const Registry& r = registry();
  return r.bySymbol.contains(text) || r.byWord.contains(lower);
}

std::optional<UnitRef> resolveUnit(std::string_view id, bool word, const UnitsPreference& units) {
  if (startsWith(id, "@")) {
    const std::span<const CookingMeasure> measures = cookingMeasures();
    for (std::size_t i = 0; i < measures.size(); ++i) {
      if (measures[i].key != id.substr(1)) continue;
      // Index i fits both lists because the pairs were stored in the order of the measures.
      const auto& [metric, imperial] = registry().measures[i];
      const bool imperialVolume = unitsPerKind(units).volume == UnitSystem::Imperial;
      return UnitRef{imperialVolume ? imperial : metric, word};
    }
    return std::nullopt;
  }
  if (UnitDefPtr def = lookupId(id)) return UnitRef{std::move(def), word};
  return std::nullopt;
}

Expected<UnitDefPtr, std::string> unitById(std::string_view id) {
  if (UnitDefPtr def = lookupId(id)) return def;
  return Unexpected{"no unit " + std::string(id)};
}

// ---------------------------------------------------------------- unit systems

UnitsPreference::PerKind unitsPerKind(const UnitsPreference& units) {
  // A single system is spread over all five kinds, so callers can read a kind without asking which
  // form the preference has.
  if (!units.isUniform()) return units.perKind();
  const UnitSystem s = units.uniform();
  return UnitsPreference::PerKind{s, s, s, s, s};
}

UnitSystem systemFor(const Dimension& dim, const UnitsPreference& units,
                     std::span<const UnitRef> lineUnits) {
  using namespace dimensions;
  const UnitsPreference::PerKind kinds = unitsPerKind(units);
  if (dim == M) return kinds.weight;
  if (dim == TEMP) return kinds.temperature;
  if (dim == L3) return kinds.volume;
  if (dim == SPEED || dim == PACE) return kinds.distance;
  if (dim == L) {
    const std::span<const std::string_view> distance = distanceUnits();
    // A length counts as a distance when its line also has a distance unit, a speed or a pace.
    // Otherwise it falls through to the length preference, as do dimensions not tested above, such
    // as area.
    for (const UnitRef& ref : lineUnits) {
      if (!ref.def) continue;
      const UnitDef& u = *ref.def;
      if (std::find(distance.begin(), distance.end(), u.id) != distance.end() || u.dim == SPEED ||
          u.dim == PACE || startsWith(u.id, "pace:"))
        return kinds.distance;
    }
  }
  return kinds.length;
}

UnitDefPtr defaultUnitFor(const Dimension& dim, UnitSystem system) {
  for (const DefaultUnitRow& row : defaultUnits())
    if (row.dim == dim) return lookupId(system == UnitSystem::Metric ? row.metric : row.imperial);
  return nullptr;
}

UnitDefPtr counterpartUnit(const UnitDefPtr& def, UnitSystem system) {
  if (!def) return nullptr;
  if (!def->sys || *def->sys == system) return def;
  // Without a colon, find gives npos and the whole id is kept. "uscup:cup" becomes "uscup" and
  // leads to ml, while a compound id becomes "compound", which has no row, so the result is null.
  const std::string_view id = std::string_view(def->id).substr(0, def->id.find(':'));
  for (const CounterpartRow& row : counterpartUnits()) {
    if (row.from != id) continue;
    UnitDefPtr other = lookupId(row.to);
    return other && other->sys == system ? other : nullptr;
  }
  return nullptr;
}

UnitDefPtr autoScaleUnit(const Dimension& dim, double v) {
  using namespace dimensions;
  const double size = std::fabs(v);
  // Takes the first unit that goes into the size at least once, so the ids must run from largest
  // to smallest.
  auto firstAtMost = [&](std::initializer_list<std::string_view> ids, std::string_view otherwise) {
    for (std::string_view id : ids) {
      UnitDefPtr u = lookupId(id);
      if (u && u->f <= size) return u;
    }
    return lookupId(otherwise);
  };
  if (dim == T) {
    if (size < 60) return lookupId("s");
    if (size < 3600) return lookupId("min");
    // 172800 s is two days, so 36 hours stay in hours and 48 become days.
    if (size < 172800) return lookupId("h");
    return lookupId("day");
  }
  // Sizes are in bits: 12,000 is at least the 8,000 of a kB, so it shows as 1.5 kB. Anything
  // smaller than a kB, zero included, shows in bytes.
  if (dim == D) return firstAtMost({"PB", "TB", "GB", "MB", "kB"}, "byte");
  if (dim == RATE) return firstAtMost({"Gbps", "Mbps", "kbps"}, "bps");
  return nullptr;
}

}  // namespace vorlin
