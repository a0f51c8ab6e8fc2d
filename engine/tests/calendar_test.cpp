/*
 * Checks the conversions between day numbers and civil dates: against a day-by-day count over many
 * centuries, at both ends of the supported range, and with a table of month additions. Day 0 is 1
 * January 1970, and year 0 exists and is a leap year.
 */
#include "time/calendar.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vorlin {
namespace {

// A calendar that knows nothing but "the next day": it walks every day from 1 March of
// year −400 to the end of 2400 and checks the closed forms against its count.
TEST(Calendar, AgreesWithADayByDayCountFromYearMinus400To2400) {
  // In C++ a remainder takes the sign of the dividend, so −399 % 4 is −3; adding 4 and reducing
  // again gives 1.
  auto leap = [](std::int64_t y) {
    std::int64_t r4 = ((y % 4) + 4) % 4, r100 = ((y % 100) + 100) % 100,
                 r400 = ((y % 400) + 400) % 400;
    return r4 == 0 && (r100 != 0 || r400 == 0);
  };
  const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::int64_t y = -400;
  int m = 1, d = 1;
  // The start comes from the function under test, so the walk alone would miss a constant offset;
  // the fixed points after the loop pin it down.
  std::int64_t day = daysFromCivil(-400, 1, 1);
  int wd = weekday(day);
  int failures = 0;
  for (; y <= 2400; ++day) {
    const int len = m == 2 && leap(y) ? 29 : lengths[m - 1];
    if (daysFromCivil(y, m, d) != day || !(civilFromDays(day) == CivilDate{y, m, d}) ||
        weekday(day) != wd || daysInMonth(y, m) != len || isLeapYear(y) != leap(y)) {
      if (++failures < 10) ADD_FAILURE() << y << "-" << m << "-" << d << " day " << day;
    }
    wd = (wd + 1) % 7;
    // len was taken before the date moves on, so it still belongs to the month being left.
    if (++d > len) {
      d = 1;
      if (++m > 12) m = 1, ++y;
    }
  }
  EXPECT_EQ(failures, 0);
  // The count must have passed through the fixed points.
  EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(daysFromCivil(2000, 3, 1), 11'017);
  EXPECT_EQ(weekday(0), 4);
  EXPECT_EQ(weekday(-1), 3);
  // ++day runs once more after y reaches 2401, which leaves day on 1 January 2401.
  EXPECT_EQ(daysFromCivil(2401, 1, 1), day);
}

TEST(Calendar, HoldsTheWholeRangeOfInstants) {
  // ±8.64e15 ms are 13 Sep 275760 and 20 Apr −271821, the ends of JavaScript's Date.
  EXPECT_EQ(civilFromDays(kMaxDay), (CivilDate{275'760, 9, 13}));
  EXPECT_EQ(civilFromDays(kMinDay), (CivilDate{-271'821, 4, 20}));
  EXPECT_EQ(daysFromCivil(275'760, 9, 13), kMaxDay);
  EXPECT_EQ(daysFromCivil(-271'821, 4, 20), kMinDay);
  EXPECT_TRUE(dayInRange(kMaxDay));
  EXPECT_FALSE(dayInRange(kMaxDay + 1));
  EXPECT_FALSE(dayInRange(kMinDay - 1));
}

// The day is kept unless the target month is too short: 31 January plus 1 gives 28 February in
// 2025 but 29 in 2024.
TEST(Calendar, AddMonthsClampsToTheTargetMonth) {
  struct Row {
    CivilDate from;
    std::int64_t months;
    CivilDate to;
  };
  const std::vector<Row> rows = {
      {{2025, 1, 31}, 1, {2025, 2, 28}},    {{2024, 1, 31}, 1, {2024, 2, 29}},
      {{2024, 2, 29}, 12, {2025, 2, 28}},   {{2025, 12, 31}, 2, {2026, 2, 28}},
      {{2025, 1, 15}, -13, {2023, 12, 15}}, {{2025, 3, 31}, -1, {2025, 2, 28}},
      {{2024, 3, 31}, -1, {2024, 2, 29}},   {{2025, 5, 31}, 1, {2025, 6, 30}},
      {{2025, 6, 10}, 0, {2025, 6, 10}},    {{1, 1, 31}, -1, {0, 12, 31}},
      {{0, 3, 31}, -1, {0, 2, 29}},         {{-1, 3, 31}, -1, {-1, 2, 28}},
      {{2000, 1, 1}, 1200, {2100, 1, 1}},   {{2100, 1, 29}, 1, {2100, 2, 28}},
  };
  for (const Row& r : rows) {
    const std::int64_t from = daysFromCivil(r.from.year, r.from.month, r.from.day);
    EXPECT_EQ(civilFromDays(addMonths(from, r.months)), r.to)
        << r.from.year << "-" << r.from.month << "-" << r.from.day << " + " << r.months;
  }
}

}  // namespace
}  // namespace vorlin
