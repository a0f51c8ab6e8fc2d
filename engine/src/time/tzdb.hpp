// The one narrow face of the IANA time-zone database: whether a name is one of its
// zones, and a zone's offset from UTC at an instant.
//
// Two backends, chosen at build time: natively the system's compiled tzdata under
// /usr/share/zoneinfo, read by the engine itself; in WebAssembly the web view's
// Intl.DateTimeFormat. Tests put a counting double in its place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorlin {

class TimeZoneDatabase {
 public:
  virtual ~TimeZoneDatabase() = default;

  // The database's own spelling of `name` when it names one of its zones, compared
  // without regard to case ("america/new_york" gives "America/New_York"); none otherwise.
  virtual std::optional<std::string> findZone(std::string_view name) = 0;

  // Seconds east of UTC in effect at `ms` (milliseconds since 1970 UTC) in the zone
  // `zone`, a name `findZone` gave; none when the zone cannot be read. Instants beyond
  // JavaScript's Date range (±8.64e15 ms) are taken at its nearer end.
  virtual std::optional<int> utcOffsetSeconds(std::string_view zone, double ms) = 0;
};

// The platform's database, made on first use and kept for the life of the program. The
// engine runs on one thread (per window); so does this.
TimeZoneDatabase& systemTimeZoneDatabase();

// No zone id is longer than this many bytes (the longest is about 32); neither backend
// looks up a longer name.
inline constexpr std::size_t kMaxZoneIdBytes = 200;

// The instants the database is asked about: JavaScript's Date range.
inline constexpr double kMaxInstantMs = 8.64e15;

}  // namespace vorlin
