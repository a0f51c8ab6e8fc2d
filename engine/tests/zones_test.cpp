#include "time/zones.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing.hpp"
#include "time/calendar.hpp"

namespace vorlin {
namespace {

// "2025-03-09T06:59" as milliseconds since 1970 UTC.
double utcMs(const std::string& iso) {
  // The fields are read at fixed places and the separators are skipped unread, so the year needs
  // four digits and the other fields two.
  const long long y = std::stoll(iso.substr(0, 4));
  const int mo = std::stoi(iso.substr(5, 2)), d = std::stoi(iso.substr(8, 2));
  const int h = std::stoi(iso.substr(11, 2)), mi = std::stoi(iso.substr(14, 2));
  // "1970-01-02T00:01" gives 1 * 86,400,000 + 1 * 60,000 = 86,460,000.
  return static_cast<double>(daysFromCivil(y, mo, d)) * 86'400'000 + (h * 60 + mi) * 60'000.0;
}

// A row reads "find NAME → ID", with "none" for a name that must fail, or "offset NAME INSTANT →
// MINUTES". Blank lines and lines starting with "#" are skipped.
TEST(Zones, CaseTableAgainstThePlatformDatabase) {
  std::ifstream in(VORLIN_TEST_DATA_DIR "/zone_cases.txt");
  ASSERT_TRUE(in) << "zone_cases.txt";
  ZoneClock clock;
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t arrow = line.find(" → ");
    ASSERT_NE(arrow, std::string::npos) << line;
    std::istringstream lhs(line.substr(0, arrow));
    // The arrow takes several bytes in UTF-8, so the length comes from the string and not from
    // counting characters.
    const std::string expected = line.substr(arrow + std::string(" → ").size());
    std::string kind, name;
    // Reading stops at white space, so a zone word of several words can't stand in this table.
    lhs >> kind >> name;
    ++rows;
    if (kind == "find") {
      auto z = clock.zoneByIana(name);
      EXPECT_EQ(z ? z->id : "none", expected) << line;
      if (z) {
        EXPECT_FALSE(z->fixed) << line;
      }
    } else if (kind == "offset") {
      std::string at;
      lhs >> at;
      // A "/" marks a database name; anything else is looked up as a zone word.
      auto z = name.find('/') != std::string::npos ? clock.zoneByIana(name) : zoneByName(name);
      ASSERT_TRUE(z) << line;
      EXPECT_EQ(clock.zoneOffset(*z, utcMs(at)), std::stoi(expected)) << line;
    } else {
      ADD_FAILURE() << "unknown row: " << line;
    }
  }
  // Without this, a file that opens but holds no rows would pass with nothing checked.
  EXPECT_GT(rows, 40);
}

TEST(Zones, EveryZoneOfTheWordTableIsInTheDatabase) {
  ZoneClock clock;
  // The set folds words that share a zone, so 200 words come down to 88 zones to look up.
  std::set<std::string_view> zones;
  for (const ZoneNameRow& row : zoneNames()) zones.insert(row.iana);
  EXPECT_EQ(zoneNames().size(), 200u);
  EXPECT_EQ(zones.size(), 88u);
  for (std::string_view iana : zones) {
    if (iana == "UTC") continue;  // no "/": not an IANA name to the lookup
    auto z = clock.zoneByIana(iana);
    // Being found isn't enough: the database must give back the very spelling of the table.
    EXPECT_TRUE(z && z->id == iana) << iana;
  }
}

TEST(Zones, ZoneWords) {
  struct Row {
    const char* text;
    const char* zone;  // "" for none
  };
  // Case is ignored beyond ASCII too, as "ZÜRICH" shows, but the whole key must match with single
  // blanks: "new  york", "york" and "ho chi minh" find nothing. A database name such as
  // "Europe/Paris" is no zone word.
  const std::vector<Row> rows = {
      {"est", "America/New_York"},
      {"EST", "America/New_York"},
      {"Eastern", "America/New_York"},
      {"new york", "America/New_York"},
      {"New York", "America/New_York"},
      {"salt lake city", "America/Denver"},
      {"ho chi minh city", "Asia/Ho_Chi_Minh"},
      {"Montréal", "America/Toronto"},
      {"ZÜRICH", "Europe/Zurich"},
      {"são paulo", "America/Sao_Paulo"},
      {"z", "UTC"},
      {"gmt", "UTC"},
      {"bst", "Europe/London"},
      {"fiji", "Pacific/Fiji"},
      {"new  york", ""},
      {"york", ""},
      {"Europe/Paris", ""},
      {"", ""},
      {"ho chi minh", ""},
      {"mars", ""},
  };
  for (const Row& r : rows) {
    auto z = zoneByName(r.text);
    EXPECT_EQ(z ? z->id : "", r.zone) << r.text;
    if (z) {
      EXPECT_FALSE(z->fixed);
    }
  }
  for (const ZoneNameRow& row : zoneNames()) {
    // A key has one word more than it has blanks: "ho chi minh city" counts 4, so longestZoneName
    // must be at least 4.
    int words = 1;
    for (char c : row.key) words += c == ' ';
    EXPECT_LE(words, longestZoneName) << row.key;
    ASSERT_TRUE(zoneByName(row.key)) << row.key;
    EXPECT_EQ(zoneByName(row.key)->id, row.iana) << row.key;
  }
}

TEST(Zones, FixedOffsetsAreNamedByTheirHoursAndMinutes) {
  // Minutes are written only when they aren't zero, and with two digits: 5 gives "UTC+0:05". The
  // sign must come from the whole offset, since -45 / 60 is 0 and would lose it.
  const std::vector<std::pair<int, const char*>> rows = {
      {330, "UTC+5:30"}, {-480, "UTC-8"}, {0, "UTC+0"},      {-210, "UTC-3:30"}, {840, "UTC+14"},
      {-840, "UTC-14"},  {5, "UTC+0:05"}, {-45, "UTC-0:45"}, {765, "UTC+12:45"},
  };
  ZoneClock clock;
  for (auto [minutes, id] : rows) {
    Zone z = fixedZone(minutes);
    EXPECT_EQ(z.id, id);
    EXPECT_EQ(z.fixed, minutes);
    EXPECT_EQ(clock.zoneOffset(z, 1.7e12), minutes);
  }
  EXPECT_EQ(clock.cachedOffsets(), 0u);  // fixed zones never reach the database
}

TEST(Zones, WrittenOffsetsReachFourteenHours) {
  struct Row {
    bool negative;
    std::int64_t hours, minutes;
    const char* id;  // "" for none
  };
  // The limit is 14:00 in either direction, so 14:30 fails. Minutes must stay below 60, so 2:60 is
  // refused and not read as 3:00. Hours may not be negative, as the sign is passed separately.
  // INT64_MAX has to be refused before it is multiplied by 60, which would overflow.
  const std::vector<Row> rows = {
      {false, 14, 0, "UTC+14"},  {true, 14, 0, "UTC-14"},      {false, 14, 30, ""},
      {true, 3, 30, "UTC-3:30"}, {false, 5, 30, "UTC+5:30"},   {false, 0, 0, "UTC+0"},
      {true, 0, 0, "UTC+0"},     {false, 13, 59, "UTC+13:59"}, {false, 15, 0, ""},
      {false, 2, 60, ""},        {false, -1, 0, ""},           {false, INT64_MAX, 0, ""},
  };
  for (const Row& r : rows) {
    auto z = writtenFixedZone(r.negative, r.hours, r.minutes);
    EXPECT_EQ(z ? z->id : "", r.id) << r.hours << ":" << r.minutes;
  }
  // The sign covers the minutes too: -(3 * 60 + 30) = -210, not -180 + 30 = -150.
  EXPECT_EQ(writtenFixedZone(true, 3, 30)->fixed, -210);
}

TEST(Zones, TheSheetZoneComesFromTheOptions) {
  ZoneClock clock;
  EngineOptions o;
  // A database name in any case and a zone word are both accepted; what matches neither falls back
  // to UTC.
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"Europe/Paris", "Europe/Paris"}, {"asia/tokyo", "Asia/Tokyo"}, {"UTC", "UTC"},
      {"Tokyo", "Asia/Tokyo"},          {"Mars/Base", "UTC"},         {"", "UTC"},
  };
  for (auto [tz, id] : rows) {
    o.timeZone = tz;
    Zone z = clock.zoneOfOptions(o);
    EXPECT_EQ(z.id, id) << tz;
    EXPECT_FALSE(z.fixed);
  }
}

// A database that answers from a rule and counts the questions.
class CountingDatabase final : public TimeZoneDatabase {
 public:
  // Both spellings give one id; other names are unknown.
  std::optional<std::string> findZone(std::string_view name) override {
    ++finds;
    if (name == "Test/Zone" || name == "test/zone") return std::string("Test/Zone");
    return std::nullopt;
  }
  // Answers for any zone name, so a call for an unknown zone would show up in the count.
  std::optional<int> utcOffsetSeconds(std::string_view zone, double ms) override {
    ++offsets;
    lastMs = ms;
    // 7,229 s are 120.48 minutes, which the clock must give as 120.
    return ms < 0 ? -3'600 : 7'200 + 29;  // 29 s rounds down
  }
  int finds = 0, offsets = 0;
  double lastMs = 0;
};

TEST(Zones, TheOffsetCacheAsksTheDatabaseOncePerBucket) {
  CountingDatabase db;
  ZoneClock clock(db);
  const Zone z = *clock.zoneByIana("test/zone");
  EXPECT_EQ(z.id, "Test/Zone");
  // Buckets are 900,000 ms wide: 1,000 and 899,999 fall in bucket 0, 900,000 starts bucket 1, and
  // -1 and -900,000 share bucket -1. Rounding toward zero would put -1 in bucket 0 and wrongly
  // give 120.
  EXPECT_EQ(clock.zoneOffset(z, 1'000), 120);
  EXPECT_EQ(clock.zoneOffset(z, 899'999), 120);  // same 15-minute bucket
  EXPECT_EQ(db.offsets, 1);
  EXPECT_EQ(clock.zoneOffset(z, 900'000), 120);  // the next one
  EXPECT_EQ(db.offsets, 2);
  EXPECT_EQ(clock.zoneOffset(z, -1), -60);  // floor: the bucket before 0
  EXPECT_EQ(clock.zoneOffset(z, -900'000), -60);
  EXPECT_EQ(db.offsets, 3);
  EXPECT_EQ(db.finds, 1);  // the database zone is found once per id and kept
  EXPECT_EQ(clock.cachedOffsets(), 3u);
}

TEST(Zones, TheOffsetCacheIsEmptiedWholeWhenFull) {
  CountingDatabase db;
  ZoneClock clock(db);
  const Zone z = *clock.zoneByIana("Test/Zone");
  // The loop includes 4,096, so it fills 4,097 buckets. The cache is emptied only when a miss
  // finds it above 4,096 entries; a hit leaves it alone.
  for (int i = 0; i <= 4'096; ++i) clock.zoneOffset(z, i * ZoneClock::kBucketMs);
  EXPECT_EQ(clock.cachedOffsets(), 4'097u);
  EXPECT_EQ(db.offsets, 4'097);
  clock.zoneOffset(z, 0);  // still cached
  EXPECT_EQ(db.offsets, 4'097);
  clock.zoneOffset(z, -5 * ZoneClock::kBucketMs);  // a miss: emptied, then stored
  EXPECT_EQ(clock.cachedOffsets(), 1u);
  // Bucket 0 went with the rest and is asked for again: 4,097 + 1 + 1 = 4,099.
  clock.zoneOffset(z, 0);
  EXPECT_EQ(db.offsets, 4'099);
}

TEST(Zones, InstantsOutsideTheRangeNeverReachTheDatabaseAsSuch) {
  CountingDatabase db;
  ZoneClock clock(db);
  const Zone z = *clock.zoneByIana("Test/Zone");
  // 8.64e15 ms is 100,000,000 days on either side of 1970. A NaN handed on would fail too, as its
  // comparison is false.
  for (double ms : {1e300, -1e300, std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::quiet_NaN(), 8.64e15, -8.64e15}) {
    clock.zoneOffset(z, ms);
    EXPECT_LE(std::abs(db.lastMs), 8.64e15) << ms;
    const LocalReading r = clock.localFromUtc(z, ms);
    EXPECT_LE(std::abs(r.day), kMaxDay + 1) << ms;
  }
}

TEST(Zones, UnknownZonesCountAsUtc) {
  CountingDatabase db;
  ZoneClock clock(db);
  // This zone is built by hand and skips the look-up, so the clock itself must notice that the
  // database doesn't know it.
  EXPECT_EQ(clock.zoneOffset(Zone{"Gone/Zone", std::nullopt}, 0), 0);
  EXPECT_FALSE(clock.zoneByIana("Mars/Base"));
  EXPECT_FALSE(clock.zoneByIana("TestZone"));  // no "/": not asked at all
  EXPECT_EQ(db.offsets, 0);
}

TEST(Zones, WallClockAndInstants) {
  ZoneClock clock;
  const Zone ny = *clock.zoneByIana("America/New_York");
  const Zone kathmandu = *clock.zoneByIana("Asia/Kathmandu");
  struct Row {
    Zone zone;
    CivilDate date;
    double minutes;
    const char* utc;  // the instant, "yyyy-mm-ddThh:mm"
  };
  const std::vector<Row> rows = {
      {ny, {2025, 1, 15}, 9 * 60, "2025-01-15T14:00"},
      {ny, {2025, 7, 15}, 9 * 60, "2025-07-15T13:00"},
      // the spring-forward gap: 2:30 am does not exist and lands at 06:30 UTC (1:30 am)
      {ny, {2025, 3, 9}, 2 * 60 + 30, "2025-03-09T06:30"},
      // the fall-back overlap: 1:30 am happens twice; the first (daylight time) is taken
      {ny, {2025, 11, 2}, 60 + 30, "2025-11-02T05:30"},
      {kathmandu, {2025, 1, 1}, 0, "2024-12-31T18:15"},
      {fixedZone(-210), {2025, 1, 1}, 0, "2025-01-01T03:30"},
      {Zone{"UTC", std::nullopt}, {1969, 12, 31}, 23 * 60 + 59, "1969-12-31T23:59"},
  };
  for (const Row& r : rows) {
    const std::int64_t day = daysFromCivil(r.date.year, r.date.month, r.date.day);
    // 9:00 in New York is minute 540. In January the offset is -300, giving 840 or 14:00 UTC; in
    // July it is -240, giving 780 or 13:00.
    const double ms = clock.localToUtc(r.zone, day, r.minutes);
    EXPECT_EQ(ms, utcMs(r.utc)) << r.zone.id << " " << r.utc;
  }
  // And back: the reading of an instant in its zone.
  const LocalReading gap = clock.localFromUtc(ny, utcMs("2025-03-09T06:30"));
  // The clocks change at 07:00 UTC, so at 06:30 the offset is still -300: 390 - 300 = 90 minutes,
  // not the 2:30 that was asked for.
  EXPECT_EQ(gap.day, daysFromCivil(2025, 3, 9));
  EXPECT_EQ(gap.minutes, 90);  // shown as 1:30 am
  // 02:00:30 is minute 120.5; less 300 that is -179.5, so the day drops to -1 and the reading is
  // 1,440 - 179.5 = 1,260.5. Fractions of a minute are kept.
  const LocalReading west = clock.localFromUtc(ny, utcMs("1970-01-01T02:00") + 30'000);
  EXPECT_EQ(west.day, -1);
  EXPECT_EQ(west.minutes, 21 * 60 + 0.5);
}

}  // namespace
}  // namespace vorlin
