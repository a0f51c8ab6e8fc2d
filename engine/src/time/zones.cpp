/*
 * Turns zone text into `Zone` records, and wall-clock readings into instants and back. Both
 * conversions get their offsets from zoneOffset, which answers a fixed zone from its own minutes
 * and a named one from the offset cache, asking the database only on a miss. The lookups of the
 * zone clock fill its caches as they go, so even a plain conversion changes shared state.
 */
#include "time/zones.hpp"

#include <charconv>
#include <cmath>

#include "testing.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {
namespace {

const std::unordered_map<std::string_view, std::string_view>& zoneWordIndex() {
  // Allocated once and never freed, so it outlives every static destructor; if a key came twice,
  // emplace would keep the first row.
  static const auto* index = [] {
    auto* m = new std::unordered_map<std::string_view, std::string_view>();
    for (const ZoneNameRow& row : zoneNames()) m->emplace(row.key, row.iana);
    return m;
  }();
  return *index;
}

void appendInt(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

double clampInstant(double ms) {
  if (std::isnan(ms)) return 0;
  if (ms > kMaxInstantMs) return kMaxInstantMs;
  if (ms < -kMaxInstantMs) return -kMaxInstantMs;
  return ms;
}

}  // namespace

std::optional<Zone> zoneByName(std::string_view text) {
  const std::string lower = toLowerUtf8(text);
  const auto& index = zoneWordIndex();
  auto it = index.find(lower);
  if (it == index.end()) return std::nullopt;
  return Zone{std::string(it->second), std::nullopt};
}

Zone fixedZone(int minutes) {
  Zone z;
  z.fixed = minutes;
  z.id = minutes < 0 ? "UTC-" : "UTC+";
  // Widened before the sign flips, since the lowest int has no positive int counterpart.
  const std::int64_t size = minutes < 0 ? -static_cast<std::int64_t>(minutes) : minutes;
  appendInt(z.id, size / 60);
  if (size % 60 != 0) {
    z.id.push_back(':');
    // 305 gives "UTC+5:05".
    if (size % 60 < 10) z.id.push_back('0');
    appendInt(z.id, size % 60);
  }
  return z;
}

std::optional<Zone> writtenFixedZone(bool negative, std::int64_t hours, std::int64_t minutes) {
  // Bounding the hours before multiplying keeps the total within an int.
  if (hours < 0 || minutes < 0 || minutes > 59 || hours > kMaxFixedOffsetMinutes / 60)
    return std::nullopt;
  const int total = static_cast<int>(hours * 60 + minutes);
  // 14:30 passes the hour check (14 is allowed) but makes 870 minutes, so it is refused here.
  if (total > kMaxFixedOffsetMinutes) return std::nullopt;
  return fixedZone(negative ? -total : total);
}

// Misses are remembered too, so an unknown id is searched for once. The returned reference
// survives later insertions, as map nodes do not move.
const std::optional<std::string>& ZoneClock::databaseZone(const std::string& id) {
  auto it = databaseZones_.find(id);
  if (it == databaseZones_.end()) it = databaseZones_.emplace(id, db_->findZone(id)).first;
  return it->second;
}

std::optional<Zone> ZoneClock::zoneByIana(std::string_view text) {
  if (text.find('/') == std::string_view::npos) return std::nullopt;
  const std::optional<std::string> found = databaseZone(std::string(text));
  if (!found) return std::nullopt;
  // The offsets will be asked for under the database's spelling: remember it as found.
  databaseZones_.emplace(*found, found);
  return Zone{*found, std::nullopt};
}

Zone ZoneClock::zoneOfOptions(const EngineOptions& options) {
  if (auto z = zoneByIana(options.timeZone)) return *z;
  if (auto z = zoneByName(options.timeZone)) return *z;
  return Zone{"UTC", std::nullopt};
}

int ZoneClock::zoneOffset(const Zone& zone, double ms) {
  if (zone.fixed) return *zone.fixed;
  ms = clampInstant(ms);
  // |ms| ≤ 8.64e15, so the bucket fits an int64 exactly.
  const auto bucket = static_cast<std::int64_t>(std::floor(ms / kBucketMs));
  if (auto hit = offsets_.find(OffsetKeyView{zone.id, bucket}); hit != offsets_.end())
    return hit->second;
  // The cache is emptied whole, before the insertion below.
  if (offsets_.size() > kOffsetCacheLimit) offsets_.clear();
  int minutes = 0;
  if (const auto& dbZone = databaseZone(zone.id)) {
    if (auto seconds = db_->utcOffsetSeconds(*dbZone, ms)) {
      // Historical offsets in seconds (local mean time) round to the nearest minute,
      // halves upward.
      minutes = static_cast<int>(std::floor((*seconds + 30) / 60.0));
    }
  }
  // The first instant asked for in a bucket settles the offset for all of it; a failed look-up is
  // kept as 0.
  offsets_.emplace(OffsetKey{zone.id, bucket}, minutes);
  return minutes;
}

double ZoneClock::localToUtc(const Zone& zone, std::int64_t day, double minutes) {
  const double w = static_cast<double>(day) * 86'400'000 + minutes * 60'000;
  // Reads `w` as if it were UTC, so this offset may come from the wrong side of a change.
  const double guess = w - zoneOffset(zone, w) * 60'000.0;
  // For 2:30 am in New York's March gap, the first offset of −300 guesses 07:30 UTC, already
  // daylight time, so −240 gives 06:30 UTC.
  return w - zoneOffset(zone, guess) * 60'000.0;
}

LocalReading ZoneClock::localFromUtc(const Zone& zone, double ms) {
  ms = clampInstant(ms);
  const double l = ms + zoneOffset(zone, ms) * 60'000.0;
  // |l| < 8.7e15: the floor is exact and fits an int64.
  const double day = std::floor(l / 86'400'000);
  // Flooring keeps the minutes non-negative before 1970: one minute before the epoch is day −1,
  // minute 1439.
  return LocalReading{static_cast<std::int64_t>(day), (l - day * 86'400'000) / 60'000};
}

}  // namespace vorlin
