// Time zones of the sheet language: the `Zone` record, the zone words, fixed offsets,
// and the zone clock that turns wall-clock readings into instants and back through the
// time-zone database, with the offset cache every conversion goes through.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "time/tzdb.hpp"
#include "vorlin/records.hpp"

namespace vorlin {

// An IANA zone ("Europe/Paris", "UTC"), or a fixed offset named like "UTC+5:30".
struct Zone {
  std::string id;
  std::optional<int> fixed;  // minutes east of UTC; none for a zone of the database
  friend bool operator==(const Zone&, const Zone&) = default;
};

// The most words a zone name has ("salt lake city", "ho chi minh city").
inline constexpr int longestZoneName = 4;

// A fixed offset written in a line is at most 14 hours either way.
inline constexpr int kMaxFixedOffsetMinutes = 840;

struct ZoneNameRow {
  std::string_view key;   // lower case
  std::string_view iana;  // the zone it names
};

// The 200 zone words, grouped by zone.
std::span<const ZoneNameRow> zoneNames();

// The zone a word (or up to four words joined by single blanks) names, looked up
// lower-cased among the zone words only; none for anything else.
std::optional<Zone> zoneByName(std::string_view text);

// The zone of a fixed offset: 330 is "UTC+5:30", −480 "UTC-8", 0 "UTC+0".
Zone fixedZone(int minutes);

// A wall-clock reading: the local date's day number and the minutes since local midnight
// (fractions carry seconds).
struct LocalReading {
  std::int64_t day = 0;
  double minutes = 0;
};

// Zone lookups and conversions that need the database, with the two caches that live as
// long as the engine: the database's zone per zone id, and the offsets by zone and
// 15-minute bucket. One per engine, used on the engine's thread only.
class ZoneClock {
 public:
  explicit ZoneClock(TimeZoneDatabase& db = systemTimeZoneDatabase()) : db_(&db) {}

  // A name with a "/" that the database knows, compared without regard to case; the
  // Zone carries the database's spelling.
  std::optional<Zone> zoneByIana(std::string_view text);

  // The sheet's zone: the options' time zone as an IANA name, else as a zone word, else UTC.
  Zone zoneOfOptions(const EngineOptions& options);

  // Minutes east of UTC at the instant `ms`. A zone the database cannot read counts as
  // UTC; an instant that is not a number is taken as 1970, one beyond ±8.64e15 ms at the
  // nearer end.
  int zoneOffset(const Zone& zone, double ms);

  // The instant of a wall-clock reading. In a spring-forward gap or a fall-back overlap
  // it is what two offset look-ups give: 2:30 am on New York's March change day is
  // 06:30 UTC, 1:30 am on its November change day the first (daylight) one.
  double localToUtc(const Zone& zone, std::int64_t day, double minutes);

  // The wall-clock reading of an instant. Instants are expected within ±8.64e15 ms
  // (checked by the caller); others are taken at the nearer end.
  LocalReading localFromUtc(const Zone& zone, double ms);

  // How many offsets the cache holds now; never more than kOffsetCacheLimit + 1.
  std::size_t cachedOffsets() const { return offsets_.size(); }
  static constexpr std::size_t kOffsetCacheLimit = 4'096;
  static constexpr double kBucketMs = 900'000;

 private:
  const std::optional<std::string>& databaseZone(const std::string& id);

  // A zone's id and a bucket of its instants; looked up by a view of the id, so that no
  // key is made for a look-up.
  struct OffsetKey {
    std::string zone;
    std::int64_t bucket = 0;
  };
  struct OffsetKeyView {
    std::string_view zone;
    std::int64_t bucket = 0;
  };
  struct OffsetKeyHash {
    using is_transparent = void;
    std::size_t operator()(const OffsetKeyView& key) const {
      return std::hash<std::string_view>{}(key.zone) ^
             (std::hash<std::int64_t>{}(key.bucket) * 0x9E3779B97F4A7C15ULL);
    }
    std::size_t operator()(const OffsetKey& key) const {
      return (*this)(OffsetKeyView{key.zone, key.bucket});
    }
  };
  struct OffsetKeyEq {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return a.bucket == b.bucket && std::string_view(a.zone) == std::string_view(b.zone);
    }
  };

  TimeZoneDatabase* db_;
  std::unordered_map<std::string, std::optional<std::string>> databaseZones_;
  std::unordered_map<OffsetKey, int, OffsetKeyHash, OffsetKeyEq> offsets_;  // → minutes
};

}  // namespace vorlin
