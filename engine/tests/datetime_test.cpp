/*
 * Checks dates and times from parsed parts to displayed text: month words, dates with and without
 * a year, times of day in a zone, arithmetic, the outer range and the written forms. A time is an
 * instant in UTC milliseconds, a zone that decides its wall clock, and a reference day; the
 * display compares the day shown in that zone with the reference day. Tests pass `now`, today and
 * the zone in as fixed values, so results don't depend on when or where they run. Most tests are
 * tables of rows, with a label on each check to show which row failed.
 */
#include "time/datetime.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "evaluation/messages.hpp"
#include "time/calendar.hpp"

namespace vorlin {
namespace {

// Every ordered comparison with NaN is false, so a range check has to be written in a form that
// refuses it; the tables below feed both values in as amounts and clock fields.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Day numbers count from 1970-01-01 as day 0, and days before it are negative.
std::int64_t dayOf(std::int64_t y, int m, int d) { return daysFromCivil(y, m, d); }
// Expected instants are written in UTC whatever zone a test is about: 1970-01-02 1:30 gives
// 86,400,000 + 90 × 60,000 = 91,800,000. Whole milliseconds within the supported range stay below
// 2^53, so a double holds them exactly and the tests can compare with EXPECT_EQ.
double utcMs(std::int64_t y, int m, int d, int h = 0, int mi = 0) {
  return static_cast<double>(dayOf(y, m, d)) * 86'400'000 + (h * 60 + mi) * 60'000.0;
}

// The error a result must carry, code and whole sentence.
template <class T>
void expectError(const Expected<T>& r, Msg msg, const std::string& what) {
  // ASSERT leaves only this helper, which keeps error() from being read on a success; the calling
  // test goes on with its next row.
  ASSERT_FALSE(r.ok()) << what;
  EXPECT_EQ(r.error(), calcError(msg)) << what;
}

TEST(DateTime, Messages) {
  EXPECT_EQ(calcError(Msg::DateOutOfRange).message, "That date is out of range.");
  EXPECT_EQ(calcError(Msg::DateOutOfRange).code, ErrorCode::Domain);
  EXPECT_EQ(calcError(Msg::NotAMonth).message, "That isn't a month.");
  EXPECT_EQ(calcError(Msg::NoSuchDayInMonth).message, "That month doesn't have that day.");
  // The same sentence exists as two messages: a Domain error when a value is computed and a Syntax
  // error when the text is parsed. Whole structs are compared so that the code is pinned along
  // with the words.
  EXPECT_EQ(calcError(Msg::NotATimeOfDay),
            (CalcError{{ErrorCode::Domain, "That isn't a time of day."}}));
  EXPECT_EQ(parseError(Msg::ClockNotATimeOfDay),
            (ParseError{{ErrorCode::Syntax, "That isn't a time of day."}}));
  // The argument is put into the sentence as it is, so the caller supplies the article too.
  EXPECT_EQ(calcError(Msg::NotInTimeZone, {"a date"}),
            (CalcError{{ErrorCode::Incompatible, "Can't put a date in a time zone."}}));
}

// Case is ignored, and a word counts only as a three-letter form, a full name or "sept". Other
// beginnings such as "janu", and longer words such as "mayo", are no month, which the rows write
// as 0.
TEST(DateTime, MonthWords) {
  const std::vector<std::pair<const char*, int>> rows = {
      {"jan", 1},  {"January", 1},   {"FEB", 2},  {"march", 3},     {"Apr", 4},  {"may", 5},
      {"june", 6}, {"jul", 7},       {"aug", 8},  {"sep", 9},       {"Sept", 9}, {"september", 9},
      {"oct", 10}, {"november", 11}, {"dec", 12}, {"DECEMBER", 12}, {"ma", 0},   {"janu", 0},
      {"", 0},     {"septem", 0},    {"mayo", 0},
  };
  for (auto [word, month] : rows) EXPECT_EQ(monthByName(word).value_or(0), month) << word;
}

// Without a year, the date is this year's if it is today or later, otherwise next year's. The
// search stops there: Feb 29 asked on 2024-03-05 tries 2025 and fails instead of going on to 2028.
TEST(DateTime, TheDateRule) {
  struct Row {
    std::optional<std::int64_t> year;
    std::int64_t month, day;
    CivilDate today;
    std::optional<CivilDate> date;  // none: the error below
    // Read only when `date` is none, so rows that expect a date can leave it out.
    Msg error = Msg::NoSuchDayInMonth;
  };
  // The century rows pin the Gregorian leap rule: 2000 divides by 400 and has a Feb 29, 1900
  // divides by 100 only and has none. The huge years must end in an error before any day count
  // made from them can overflow.
  const std::vector<Row> rows = {
      {2025, 1, 5, {2025, 6, 1}, CivilDate{2025, 1, 5}},
      {std::nullopt, 1, 1, {2025, 12, 18}, CivilDate{2026, 1, 1}},      // the coming Jan 1
      {std::nullopt, 12, 18, {2025, 12, 18}, CivilDate{2025, 12, 18}},  // today is today
      {std::nullopt, 12, 17, {2025, 12, 18}, CivilDate{2026, 12, 17}},
      {std::nullopt, 12, 31, {2025, 12, 18}, CivilDate{2025, 12, 31}},
      {std::nullopt, 2, 29, {2024, 1, 10}, CivilDate{2024, 2, 29}},
      {std::nullopt, 2, 29, {2025, 6, 1}, std::nullopt},  // not a leap year
      {std::nullopt, 2, 29, {2024, 3, 5}, std::nullopt},  // passed; 2025 has none
      {std::nullopt, 2, 28, {2024, 3, 5}, CivilDate{2025, 2, 28}},
      {2025, 2, 30, {2025, 6, 1}, std::nullopt},
      {2025, 4, 31, {2025, 6, 1}, std::nullopt},
      {2025, 4, 0, {2025, 6, 1}, std::nullopt},
      {2025, 13, 1, {2025, 6, 1}, std::nullopt, Msg::NotAMonth},
      {2025, 0, 1, {2025, 6, 1}, std::nullopt, Msg::NotAMonth},
      {std::nullopt, 13, 40, {2025, 6, 1}, std::nullopt, Msg::NotAMonth},  // month first
      {2000, 2, 29, {2025, 6, 1}, CivilDate{2000, 2, 29}},
      {1900, 2, 29, {2025, 6, 1}, std::nullopt},
      {9999, 12, 31, {2025, 6, 1}, CivilDate{9999, 12, 31}},
      {0, 1, 1, {2025, 6, 1}, CivilDate{0, 1, 1}},
      {275'760, 9, 13, {2025, 6, 1}, CivilDate{275'760, 9, 13}},
      {275'760, 9, 14, {2025, 6, 1}, std::nullopt, Msg::DateOutOfRange},
      {1'000'000'000'000, 1, 1, {2025, 6, 1}, std::nullopt, Msg::DateOutOfRange},
      {std::numeric_limits<std::int64_t>::min(),
       1,
       1,
       {2025, 6, 1},
       std::nullopt,
       Msg::DateOutOfRange},
  };
  for (const Row& r : rows) {
    const std::string what = std::to_string(r.year.value_or(-1)) + "-" + std::to_string(r.month) +
                             "-" + std::to_string(r.day);
    auto got = dateOfParts(r.year, r.month, r.day, dayOf(r.today.year, r.today.month, r.today.day));
    if (r.date) {
      ASSERT_TRUE(got.ok()) << what << ": " << got.error().message;
      EXPECT_EQ(civilFromDays(*got), *r.date) << what;
    } else {
      expectError(got, r.error, what);
    }
  }
}

// A bare time of day falls on today's date in the zone it is read in: its own zone if it has one,
// else the sheet's. With `now` at 12:00 UTC it is 21:00 on June 1 in Tokyo, so 23:00 there is
// 14:00 UTC the same day.
TEST(DateTime, TimesOfDayAreTodayInTheirZone) {
  ZoneClock clock;
  const Zone utc{"UTC", std::nullopt};
  const Zone tokyo = *zoneByName("tokyo");
  const Zone la = *zoneByName("la");
  const double now = utcMs(2025, 6, 1, 12, 0);
  struct Row {
    double h, m, s;
    std::optional<Zone> zone;
    Zone sheet;
    double ms;
    // The date in the time's own zone, which can differ from the UTC date of `ms`: midnight on
    // June 1 at 330 minutes east of UTC is still May 31, 18:30 in UTC.
    CivilDate ref;
  };
  const std::vector<Row> rows = {
      {9, 0, 0, std::nullopt, utc, utcMs(2025, 6, 1, 9, 0), {2025, 6, 1}},
      {9, 0, 0, tokyo, utc, utcMs(2025, 6, 1, 0, 0), {2025, 6, 1}},  // 9 am in Tokyo
      {23, 0, 0, tokyo, utc, utcMs(2025, 6, 1, 14, 0), {2025, 6, 1}},
      // noon UTC is 5 am in Los Angeles: a time of day there is on that date
      {23, 30, 0, std::nullopt, la, utcMs(2025, 6, 2, 6, 30), {2025, 6, 1}},
      {0, 0, 0, fixedZone(330), utc, utcMs(2025, 5, 31, 18, 30), {2025, 6, 1}},
      {10, 30, 30, std::nullopt, utc, utcMs(2025, 6, 1, 10, 30) + 30'000, {2025, 6, 1}},
  };
  for (const Row& r : rows) {
    auto t = timeOfDay(clock, r.h, r.m, r.s, r.zone, r.sheet, now);
    ASSERT_TRUE(t.ok()) << r.h;
    EXPECT_EQ(t->ms, r.ms) << r.h << ":" << r.m << " " << (r.zone ? r.zone->id : r.sheet.id);
    EXPECT_EQ(t->zone, r.zone ? *r.zone : r.sheet);
    EXPECT_EQ(civilFromDays(t->ref), r.ref);
  }
  // Each field has its own bounds and nothing carries over: 75 seconds doesn't become a minute and
  // a quarter, and 24:00 isn't the next midnight.
  for (auto [h, m, s] : std::vector<std::array<double, 3>>{
           {10, 30, 75}, {24, 0, 0}, {23, 60, 0}, {-1, 0, 0}, {kNaN, 0, 0}, {12, 0, kInf}}) {
    expectError(timeOfDay(clock, h, m, s, std::nullopt, utc, now), Msg::NotATimeOfDay,
                std::to_string(h) + ":" + std::to_string(m) + ":" + std::to_string(s));
  }
  // The clock fields are valid here, so the error comes from `now`, which has no date to put the
  // time on.
  expectError(timeOfDay(clock, 9, 0, 0, std::nullopt, utc, 1e300), Msg::DateOutOfRange, "now");
}

// The last argument of formatTime is the current year, which a written date leaves out.
TEST(DateTime, TheAnswerOfATimeSaysWhichDay) {
  ZoneClock clock;
  const Zone utc{"UTC", std::nullopt};
  const Zone tokyo = *zoneByName("tokyo");
  const Zone london = *zoneByName("london");
  const Zone la = *zoneByName("los angeles");
  const double winter = utcMs(2025, 1, 15, 12, 0);

  // 8am Tokyo in London: the instant and its ref stay, the zone changes.
  ZonedInstant t = *timeOfDay(clock, 8, 0, 0, tokyo, utc, winter);
  EXPECT_EQ(formatTime(clock, t, 2025).text, "8:00 am");
  t = timeInZone(t, london);
  // 8:00 on Jan 15 in Tokyo is nine hours earlier in UTC, 23:00 on Jan 14, and London keeps UTC in
  // January. The reference day is still the 15th, hence "the day before".
  EXPECT_EQ(t.ms, utcMs(2025, 1, 14, 23, 0));
  EXPECT_EQ(t.ref, dayOf(2025, 1, 15));
  EXPECT_EQ(formatTime(clock, t, 2025).text, "11:00 pm, the day before");
  EXPECT_EQ(formatTime(clock, t, 2025).timeOfDay, "11:00 pm");

  // now in a zone already on the next day (noon in Los Angeles is 5 am in Tokyo).
  const double noonLa = utcMs(2025, 1, 15, 20, 0);
  // The first zone is the one shown, the second is the sheet's, whose today becomes the reference
  // day. 20:00 UTC is Jan 16 in Tokyo but Jan 15 in Los Angeles.
  EXPECT_EQ(formatTime(clock, *nowIn(clock, tokyo, la, noonLa), 2025).text,
            "5:00 am, the next day");
  EXPECT_EQ(formatTime(clock, *nowIn(clock, std::nullopt, la, noonLa), 2025).text, "12:00 pm");

  // A time further away than a day shows its date, the year when it is another one.
  const std::int64_t today = *todayIn(clock, utc, winter);
  EXPECT_EQ(formatTime(clock, ZonedInstant{0, utc, today}, 2025).text,
            "12:00 am, Thu, Jan 1, 1970");
  EXPECT_EQ(formatTime(clock, ZonedInstant{utcMs(2025, 1, 18, 9, 5), utc, today}, 2025).text,
            "9:05 am, Sat, Jan 18");

  // today + 36 hours is noon tomorrow.
  auto later = dateAddSeconds(clock, today, 36 * 3'600, utc);
  ASSERT_TRUE(later.ok());
  // Seconds added to a date count from its midnight in the given zone: 36 hours are one day and 12
  // hours.
  EXPECT_EQ(formatTime(clock, *later, 2025).text, "12:00 pm, the next day");
  // The reference stays at the day the sum started from; were it moved along with the result, the
  // text would lose "the next day".
  EXPECT_EQ(later->ref, today);
}

TEST(DateTime, Arithmetic) {
  ZoneClock clock;
  const Zone ny = *zoneByName("new york");
  const Zone london = *zoneByName("london");

  // Month counts clamp the day of the month.
  struct MonthRow {
    CivilDate from;
    double months;
    CivilDate to;
  };
  // The month moves first and the day is then cut to that month's length: Dec 31 plus 2 months
  // lands in February 2026, whose last day is 28. Negative counts cross years the same way:
  // January 2025 less 12 is January 2024, and one more is December 2023.
  for (const MonthRow& r : std::vector<MonthRow>{{{2025, 1, 31}, 1, {2025, 2, 28}},
                                                 {{2024, 1, 31}, 1, {2024, 2, 29}},
                                                 {{2024, 2, 29}, 12, {2025, 2, 28}},
                                                 {{2025, 12, 31}, 2, {2026, 2, 28}},
                                                 {{2025, 1, 15}, -13, {2023, 12, 15}}}) {
    auto d = dateAddMonths(dayOf(r.from.year, r.from.month, r.from.day), r.months);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(civilFromDays(*d), r.to);
  }
  EXPECT_EQ(civilFromDays(*dateAddDays(dayOf(2025, 12, 25), 7)), (CivilDate{2026, 1, 1}));

  // The same wall-clock time a month later, across the change to daylight time...
  const ZonedInstant feb{utcMs(2025, 2, 15, 14, 0), ny, dayOf(2025, 2, 15)};  // 9 am EST
  // The clock is needed because the zone's offset must be looked up again for the new date: New
  // York is five hours behind UTC in February and four in mid-March, so the same 9 am is an hour
  // earlier in UTC.
  auto mar = timeAddMonths(clock, feb, 1);
  ASSERT_TRUE(mar.ok());
  EXPECT_EQ(mar->ms, utcMs(2025, 3, 15, 13, 0));  // 9 am EDT
  EXPECT_EQ(mar->ref, feb.ref);
  // ...while elapsed time moves the wall clock.
  const ZonedInstant sat{utcMs(2025, 3, 8, 17, 0), ny, dayOf(2025, 3, 8)};  // noon EST
  // No clock is passed, since elapsed seconds move only the instant. 17:00 UTC is noon on March 8
  // but 1 pm on March 9, after the change.
  auto sun = timeAddSeconds(sat, 86'400);
  ASSERT_TRUE(sun.ok());
  EXPECT_EQ(formatTime(clock, *sun, 2025).text, "1:00 pm, the next day");

  // Differences of wall-clock readings: 3pm − 9am is 6 hours; 9am in New York minus 9am in
  // London is nothing; a date counts from its midnight.
  const double now = utcMs(2025, 6, 1, 12, 0);
  const Zone utc{"UTC", std::nullopt};
  const ZonedInstant three = *timeOfDay(clock, 15, 0, 0, std::nullopt, utc, now);
  const ZonedInstant nine = *timeOfDay(clock, 9, 0, 0, std::nullopt, utc, now);
  EXPECT_EQ(wallClockSeconds(clock, three) - wallClockSeconds(clock, nine), 6 * 3'600);
  const ZonedInstant nineNy = *timeOfDay(clock, 9, 0, 0, ny, utc, now);
  const ZonedInstant nineLondon = *timeOfDay(clock, 9, 0, 0, london, utc, now);
  // The instants are five hours apart, 13:00 and 8:00 UTC; only the readings on the two clocks are
  // equal.
  EXPECT_EQ(wallClockSeconds(clock, nineNy) - wallClockSeconds(clock, nineLondon), 0);
  // Readings are on the same scale as day number × 86,400, which is what allows a date to be
  // subtracted from a time.
  EXPECT_EQ(wallClockSeconds(clock, nine) - static_cast<double>(dayOf(2025, 6, 1)) * 86'400,
            9 * 3'600);
}

// The range is 8.64e15 ms, or 100,000,000 days, on either side of 1970, with both ends included.
TEST(DateTime, BeyondTheRangeIsADomainError) {
  ZoneClock clock;
  const Zone utc{"UTC", std::nullopt};
  const std::int64_t today = dayOf(2025, 6, 1);
  const ZonedInstant now{utcMs(2025, 6, 1, 12, 0), utc, today};
  struct Row {
    const char* what;
    bool failed;
  };
  // The calls return different result types, so a row keeps only whether its call failed. Some
  // rows are far out and others just past an edge: 1e8 days would be the last day if counted from
  // 1970, but counted from 2025 it overshoots.
  const std::vector<Row> rows = {
      {"now + 1e16 s", !timeAddSeconds(now, 1e16).ok()},
      {"now - 1e16 s", !timeAddSeconds(now, -1e16).ok()},
      {"now + NaN s", !timeAddSeconds(now, kNaN).ok()},
      {"now + inf s", !timeAddSeconds(now, kInf).ok()},
      {"now + 1e300 months", !timeAddMonths(clock, now, 1e300).ok()},
      {"now + 1e7 months", !timeAddMonths(clock, now, 1e7).ok()},
      {"today + 1e300 days", !dateAddDays(today, 1e300).ok()},
      {"today - 1e300 days", !dateAddDays(today, -1e300).ok()},
      {"today + NaN days", !dateAddDays(today, kNaN).ok()},
      {"today + 1e8 days", !dateAddDays(today, 1e8).ok()},
      {"last day + 1", !dateAddDays(kMaxDay, 1).ok()},
      {"first day - 1", !dateAddDays(kMinDay, -1).ok()},
      {"today + 1e300 months", !dateAddMonths(today, 1e300).ok()},
      {"today + 4e6 months", !dateAddMonths(today, 4e6).ok()},
      {"today + 1e300 s", !dateAddSeconds(clock, today, 1e300, utc).ok()},
      {"today + inf s", !dateAddSeconds(clock, today, -kInf, utc).ok()},
      {"now 1e300", !nowIn(clock, std::nullopt, utc, 1e300).ok()},
      {"now NaN", !todayIn(clock, utc, kNaN).ok()},
      {"instant 8.64e15 + 1", !checkInstant(8.64e15 + 1).ok()},
  };
  for (const Row& r : rows) EXPECT_TRUE(r.failed) << r.what;
  // The table shows only that a call failed; these two check which error it gives.
  expectError(timeAddSeconds(now, 1e16), Msg::DateOutOfRange, "now + 1e16 s");
  expectError(dateAddDays(today, 1e300), Msg::DateOutOfRange, "today + 1e300 days");
  // The edges themselves are dates.
  EXPECT_TRUE(dateAddDays(kMaxDay, 0).ok());
  EXPECT_TRUE(checkInstant(-8.64e15).ok());
  // 8.64e12 seconds are exactly 8.64e15 ms, the last instant.
  EXPECT_TRUE(timeAddSeconds(ZonedInstant{0, utc, 0}, 8.64e12).ok());
  EXPECT_EQ(formatDay(kMaxDay, 2025), "Sat, Sep 13, 275760");
  // Negative years are written with the minus sign U+2212, not a hyphen.
  EXPECT_EQ(formatDay(kMinDay, 2025), "Tue, Apr 20, \u2212271821");
}

TEST(DateTime, Texts) {
  // Clock texts take minutes after midnight, rounded to a whole minute and then wrapped at 1,440:
  // 1,439.5 becomes 1,440 and so 12:00 am, and −1 becomes 1,439. Durations take seconds, rounded
  // likewise, but their hours never wrap: 359,999.5 becomes 360,000, or 100 hours. A negative
  // duration keeps its sign even when it rounds to zero, while −0.0 has none.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {formatDay(dayOf(2025, 1, 5), 2025), "Sun, Jan 5"},
      {formatDay(dayOf(2027, 12, 31), 2025), "Fri, Dec 31, 2027"},
      {formatDay(dayOf(1970, 1, 1), 2025), "Thu, Jan 1, 1970"},
      {formatDate(2025, 6, 1, 0, 2025), "Sun, Jun 1"},
      {formatTimeOfDay(0), "12:00 am"},
      {formatTimeOfDay(9 * 60 + 5), "9:05 am"},
      {formatTimeOfDay(720), "12:00 pm"},
      {formatTimeOfDay(30), "12:30 am"},
      {formatTimeOfDay(1'439), "11:59 pm"},
      {formatTimeOfDay(1'439.5), "12:00 am"},  // the last half minute rounds to midnight
      {formatTimeOfDay(1'439.49), "11:59 pm"},
      {formatTimeOfDay(13 * 60 + 0.5), "1:01 pm"},
      {formatTimeOfDay(-1), "11:59 pm"},
      {formatTimeOfDay(1'440 * 3 + 61), "1:01 am"},
      {formatTimeOfDay(kNaN), "12:00 am"},
      {formatDuration(3'723), "1:02:03"},
      {formatDuration(123), "2:03"},
      {formatDuration(-90), "\u22121:30"},
      {formatDuration(-0.4), "\u22120:00"},
      {formatDuration(-0.0), "0:00"},
      {formatDuration(59.5), "1:00"},
      {formatDuration(0), "0:00"},
      {formatDuration(3'600), "1:00:00"},
      {formatDuration(359'999.5), "100:00:00"},
      {formatDuration(1e22), "2777777777777777664:46:40"},  // the double nearest 1e22 / 3,600
      {formatDuration(kInf), "\u221E"},
      {formatDuration(-kInf), "\u2212\u221E"},
      {formatDuration(kNaN), "NaN"},
  };
  for (const auto& [got, want] : rows) EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace vorlin
