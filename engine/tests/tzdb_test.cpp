#include "time/tzdb.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "time/calendar.hpp"
#include "time/tzif.hpp"

namespace vorlin {
namespace {

std::int64_t utcSeconds(std::int64_t y, int mo, int d, int h, int mi) {
  return daysFromCivil(y, mo, d) * 86'400 + h * 3'600 + mi * 60;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PosixTimeZone, RulesAndTheirOffsets) {
  struct Row {
    const char* rule;
    std::int64_t y;
    int mo, d, h, mi;
    int minutes;
  };
  const std::vector<Row> rows = {
      {"EST5EDT,M3.2.0,M11.1.0", 2025, 3, 9, 6, 59, -300},
      {"EST5EDT,M3.2.0,M11.1.0", 2025, 3, 9, 7, 0, -240},
      {"EST5EDT,M3.2.0,M11.1.0", 2025, 11, 2, 5, 59, -240},
      {"EST5EDT,M3.2.0,M11.1.0", 2025, 11, 2, 6, 0, -300},
      {"EST5EDT", 2025, 7, 1, 0, 0, -240},  // no rule written: the implied one
      {"<+0545>-5:45", 2025, 7, 1, 0, 0, 345},
      {"<-03>3", 2025, 7, 1, 0, 0, -180},
      // southern hemisphere: daylight time spans the new year
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2025, 4, 5, 15, 59, 660},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2025, 4, 5, 16, 0, 600},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2025, 10, 4, 15, 59, 600},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2025, 10, 4, 16, 0, 660},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2025, 12, 31, 23, 59, 660},
      // hours past 24: the Friday before the last Sunday, as "Thursday 26:00"
      {"IST-2IDT,M3.4.4/26,M10.5.0", 2025, 3, 27, 23, 59, 120},
      {"IST-2IDT,M3.4.4/26,M10.5.0", 2025, 3, 28, 0, 0, 180},
      {"IST-2IDT,M3.4.4/26,M10.5.0", 2025, 10, 25, 22, 59, 180},
      {"IST-2IDT,M3.4.4/26,M10.5.0", 2025, 10, 25, 23, 0, 120},
      // negative change times
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 2025, 3, 30, 0, 59, -120},
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 2025, 3, 30, 1, 0, -60},
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 2025, 10, 26, 0, 59, -60},
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 2025, 10, 26, 1, 0, -120},
      // daylight time all year
      {"EST5EDT4,0/0,J365/25", 2025, 6, 1, 0, 0, -240},
      {"EST5EDT4,0/0,J365/25", 2025, 1, 1, 0, 30, -240},
      {"EST5EDT4,0/0,J365/25", 2024, 12, 31, 23, 59, -240},
      // Julian days: J60 is always 1 March, 59 is 29 February in a leap year
      {"AAA0BBB,J60/0,J300/0", 2024, 2, 29, 23, 59, 0},
      {"AAA0BBB,J60/0,J300/0", 2024, 3, 1, 0, 0, 60},
      {"AAA0BBB,59/0,J300/0", 2024, 2, 29, 0, 0, 60},
      {"AAA0BBB,59/0,J300/0", 2024, 2, 28, 23, 59, 0},
  };
  for (const Row& r : rows) {
    auto tz = parsePosixTimeZone(r.rule);
    ASSERT_TRUE(tz) << r.rule;
    EXPECT_EQ(posixOffsetAt(*tz, utcSeconds(r.y, r.mo, r.d, r.h, r.mi)), r.minutes * 60)
        << r.rule << " at " << r.y << "-" << r.mo << "-" << r.d << " " << r.h << ":" << r.mi;
  }
  for (const char* bad :
       {"", "EST", "5", "ES5", "<AB>5", "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.2.0",
        "EST5EDT,M3.2.0/200,M11.1.0", "EST5EDT,M3.6.0,M11.1.0", "EST5EDT,M3.2.7,M11.1.0", "EST25",
        "EST5EDT,J0,J365", "EST5EDT,366,J1", "EST5EDT,M3.2.0,M11.1.0x", "<+05"}) {
    EXPECT_FALSE(parsePosixTimeZone(bad)) << bad;
  }
}

// Node's file system reaches the same file in the WebAssembly test build.
constexpr const char* kNewYork = "/usr/share/zoneinfo/America/New_York";

TEST(Tzif, ReadsTheSystemFilesWithTheirFooter) {
  const std::string bytes = readFile(kNewYork);
  ASSERT_GT(bytes.size(), 100u) << "tzdata is not installed";
  auto z = parseTzif(bytes);
  ASSERT_TRUE(z);
  ASSERT_TRUE(z->footer);
  EXPECT_TRUE(z->footer->hasDst);
  EXPECT_EQ(z->footer->stdOffset, -18'000);
  EXPECT_EQ(z->offsetAt(utcSeconds(2025, 7, 1, 0, 0)), -14'400);
  EXPECT_EQ(z->offsetAt(utcSeconds(2300, 1, 1, 0, 0)), -18'000);
  EXPECT_EQ(z->offsetAt(utcSeconds(1800, 1, 1, 0, 0)), -17'762);  // local mean time, −4:56:02
  EXPECT_EQ(z->offsetAt(INT64_MIN), -17'762);
  // The footer's rule repeats with the 400-year cycle of the calendar, to the ends of time.
  const std::int64_t cycle = 146'097LL * 86'400;
  for (std::int64_t t : {utcSeconds(2025, 3, 9, 6, 59), utcSeconds(2025, 3, 9, 7, 0),
                         utcSeconds(2025, 11, 2, 6, 0)}) {
    EXPECT_EQ(z->offsetAt(t + 1'000 * cycle), z->offsetAt(t));
    EXPECT_EQ(z->offsetAt(t + 1'000'000 * cycle), z->offsetAt(t));
  }
  for (std::int64_t t : {INT64_MAX, INT64_MAX - 1, INT64_MIN / 2}) {
    const int o = z->offsetAt(t);  // no overflow on the way
    EXPECT_TRUE(o == -18'000 || o == -14'400 || o == -17'762) << t << " " << o;
  }
}

// Every cut of a real file and many damaged copies are read without reading past the
// bytes there; a file cut inside its data is refused.
TEST(Tzif, NeverTrustsTheSizesInTheFile) {
  const std::string bytes = readFile(kNewYork);
  ASSERT_GT(bytes.size(), 100u);
  const std::size_t footer = bytes.rfind('\n', bytes.size() - 2);
  ASSERT_NE(footer, std::string::npos);
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    auto z = parseTzif(std::string_view(bytes.data(), n));
    if (n < footer) {
      EXPECT_FALSE(z) << "cut at " << n;
    } else if (z) {
      EXPECT_FALSE(z->footer) << "cut at " << n;  // an unfinished footer is not a rule
    }
  }
  std::mt19937 rng(20251219);
  for (int i = 0; i < 3'000; ++i) {
    std::string copy = bytes;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) copy[rng() % copy.size()] = static_cast<char>(rng() & 0xFF);
    if (auto z = parseTzif(copy)) {
      for (std::int64_t t : {INT64_MIN, std::int64_t{0}, utcSeconds(2025, 3, 9, 7, 0), INT64_MAX})
        EXPECT_LT(std::abs(z->offsetAt(t)), 90'000);
    }
  }
}

TEST(Tzif, RefusesCountsBeyondTheFile) {
  // A version-2 header claiming four billion transitions, with nothing after it.
  std::string h = "TZif2" + std::string(15, '\0');
  const unsigned char counts[24] = {0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0, 0, 4};
  h.append(reinterpret_cast<const char*>(counts), sizeof counts);
  EXPECT_FALSE(parseTzif(h));
  EXPECT_FALSE(parseTzif(h + std::string(1'000, '\0')));
  EXPECT_FALSE(parseTzif("TZif"));
  EXPECT_FALSE(parseTzif("not a zone file at all, but long enough to hold a header......"));
}

TEST(Tzif, ReadsAVersionOneFile) {
  // One type (+1:00) and one transition at 0 into a second type (+2:00).
  std::string f = "TZif" + std::string(16, '\0');
  auto be = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<char>((v >> s) & 0xFF));
  };
  be(0), be(0), be(0), be(1), be(2), be(4);   // isut, isstd, leap, time, type, char counts
  be(0);                                      // transition at 0
  f.push_back(1);                             // into type 1
  be(3'600), f.push_back(0), f.push_back(0);  // type 0: +1:00
  be(7'200), f.push_back(1), f.push_back(0);  // type 1: +2:00, daylight
  f += std::string("AB\0\0", 4);
  auto z = parseTzif(f);
  ASSERT_TRUE(z);
  EXPECT_EQ(z->offsetAt(-1), 3'600);
  EXPECT_EQ(z->offsetAt(0), 7'200);
  EXPECT_FALSE(z->footer);
  f[44 + 4] = 2;  // a transition into a type that does not exist
  EXPECT_FALSE(parseTzif(f));
}

TEST(TimeZoneDatabase, FindsZonesWithoutRegardToCase) {
  TimeZoneDatabase& db = systemTimeZoneDatabase();
  EXPECT_EQ(db.findZone("europe/paris"), std::optional<std::string>("Europe/Paris"));
  EXPECT_EQ(db.findZone("UTC"), std::optional<std::string>("UTC"));
  for (const char* no : {"", "Mars/Base", "Europe/Paris/", "/etc/passwd", "..", "zone.tab",
                         "tzdata.zi", "posix/Europe/Paris"}) {
    EXPECT_FALSE(db.findZone(no)) << no;
  }
  EXPECT_FALSE(db.utcOffsetSeconds("Mars/Base", 0));
  EXPECT_EQ(db.utcOffsetSeconds("Europe/Paris", 1.75e12), std::optional<int>(7'200));  // June 2025
  // Beyond the range of instants the nearer end is asked.
  EXPECT_TRUE(db.utcOffsetSeconds("Europe/Paris", 1e300));
  EXPECT_TRUE(db.utcOffsetSeconds("Europe/Paris", -1e300));
  EXPECT_TRUE(db.utcOffsetSeconds("Europe/Paris", std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
}  // namespace vorlin
