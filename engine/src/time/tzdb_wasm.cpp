// The time-zone database of the WebAssembly build: the web view's Intl.DateTimeFormat,
// reached through two synchronous imports (tzdb_wasm.js). The JavaScript side catches
// every exception itself: an unknown zone or an unusable Intl answers "none" here.
#ifdef __EMSCRIPTEN__

#include <cmath>
#include <string>

#include "time/tzdb.hpp"

extern "C" {
// Writes the zone's spelling into `out` (at most `capacity` bytes, no terminator) and
// gives its length; −1 when the name is no zone.
int vorlin_tz_find(const char* name, int nameLength, char* out, int capacity);
// Seconds east of UTC at `ms`, or NaN when the zone cannot be read.
double vorlin_tz_offset(const char* name, int nameLength, double ms);
}

namespace vorlin {
namespace {

class IntlDatabase final : public TimeZoneDatabase {
 public:
  std::optional<std::string> findZone(std::string_view name) override {
    if (name.empty() || name.size() > kMaxZoneIdBytes) return std::nullopt;
    char out[256];
    const int n = vorlin_tz_find(name.data(), static_cast<int>(name.size()), out,
                                 static_cast<int>(sizeof out));
    if (n <= 0 || n > static_cast<int>(sizeof out)) return std::nullopt;
    return std::string(out, static_cast<std::size_t>(n));
  }

  std::optional<int> utcOffsetSeconds(std::string_view zone, double ms) override {
    if (!(ms >= -kMaxInstantMs)) ms = std::isnan(ms) ? 0 : -kMaxInstantMs;
    if (ms > kMaxInstantMs) ms = kMaxInstantMs;
    const double s = vorlin_tz_offset(zone.data(), static_cast<int>(zone.size()), ms);
    if (!(std::fabs(s) < 90'000)) return std::nullopt;  // also NaN
    return static_cast<int>(std::lround(s));
  }
};

}  // namespace

TimeZoneDatabase& systemTimeZoneDatabase() {
  static IntlDatabase db;
  return db;
}

}  // namespace vorlin

#endif  // __EMSCRIPTEN__
