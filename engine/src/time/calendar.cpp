/*
 * Converts between calendar dates and day numbers by counting years from March, so a leap day
 * falls at the very end of its year and no month start depends on it. Month length, month shifts
 * and weekdays are derived from these conversions.
 */
#include "time/calendar.hpp"

namespace vorlin {

std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  const std::int64_t yy = m <= 2 ? y - 1 : y;
  const std::int64_t era = floorDiv(yy, 400);
  const std::int64_t yoe = yy - era * 400;                                   // 0 … 399
  // With March as month 0, (153 * month + 2) / 5 gives the days before it: 0 for March, 31 for
  // April, 61 for May.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // 0 … 365
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // 0 … 146,096
  return era * 146'097 + doe - 719'468;
}

CivilDate civilFromDays(std::int64_t day) {
  const std::int64_t z = day + 719'468;
  const std::int64_t era = floorDiv(z, 146'097);
  const std::int64_t doe = z - era * 146'097;
  // The last term matters on the final day of an era: doe 146,096 would give year 400 without it.
  const std::int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return CivilDate{yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool isLeapYear(std::int64_t y) {
  return floorMod(y, 4) == 0 && (floorMod(y, 100) != 0 || floorMod(y, 400) == 0);
}

int daysInMonth(std::int64_t y, int m) {
  const std::int64_t next = m == 12 ? daysFromCivil(y + 1, 1, 1) : daysFromCivil(y, m + 1, 1);
  return static_cast<int>(next - daysFromCivil(y, m, 1));
}

std::int64_t addMonths(std::int64_t day, std::int64_t n) {
  const CivilDate c = civilFromDays(day);
  // Months counted from year 0, so steps cross year ends either way: January 2024 minus 1 is
  // 24,287, giving year 2023 and month 12.
  const std::int64_t k = c.year * 12 + (c.month - 1) + n;
  const std::int64_t y2 = floorDiv(k, 12);
  const int m2 = static_cast<int>(k - y2 * 12 + 1);
  const int last = daysInMonth(y2, m2);
  return daysFromCivil(y2, m2, c.day < last ? c.day : last);
}

int weekday(std::int64_t day) { return static_cast<int>(floorMod(floorMod(day + 4, 7) + 7, 7)); }

}  // namespace vorlin
