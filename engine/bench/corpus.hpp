// Seeded sheets for the benchmarks: the same seed gives the same lines on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorlin/records.hpp"

namespace vorlin::bench {

enum class CorpusProfile {
  // Money with symbols and codes, units, kitchen measures, dates, zones, functions,
  // variables (some of several words), labels, tags, payers, comments, a blank line
  // about every eighth line; and about one line in fifty, from the top down, reads the
  // clock ("now in Tokyo", "3 weeks ago").
  Realistic,
  // Mostly prose with a number here and there.
  ProseHeavy,
  // Times of day and instants in and between time zones.
  ZoneHeavy,
  // Long lines, nesting at the limit, runs of identical lines, hundreds of multi-word names.
  Adversarial,
  // The realistic sheet without the lines that read the clock.
  Clockless,
};

std::string_view corpusProfileName(CorpusProfile profile);

std::vector<std::u16string> makeCorpus(CorpusProfile profile, std::size_t lines,
                                       std::uint64_t seed = 1);

// The options every sheet benchmark evaluates under: dollars, Berlin, rates for five
// currencies, "me" standing for Ana, a fixed `now`.
EngineOptions benchOptions();

// The lines joined by line feeds.
std::u16string joinCorpus(const std::vector<std::u16string>& lines);

}  // namespace vorlin::bench
