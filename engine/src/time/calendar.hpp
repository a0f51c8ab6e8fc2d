// The proleptic Gregorian calendar over day numbers: a date is a whole number of days
// since 1970-01-01 (negative before it), valid for every year, negative ones included.
//
// Integer arithmetic with floor division throughout (Howard Hinnant's civil algorithms),
// so the same day comes out in the native and the WebAssembly build.
#pragma once

#include <cstdint>

namespace vorlin {

struct CivilDate {
  std::int64_t year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// The days the engine's dates may hold: those of every instant JavaScript's Date can
// represent (±8.64e15 ms, ±100,000,000 days around 1970-01-01). Every function below is
// exact far beyond this, but nothing outside it is ever asked of them.
inline constexpr std::int64_t kMinDay = -100'000'000;
inline constexpr std::int64_t kMaxDay = 100'000'000;
constexpr bool dayInRange(std::int64_t day) { return day >= kMinDay && day <= kMaxDay; }

constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

// Day number of (y, m, d); 1970-01-01 is 0, 2000-03-01 is 11,017. `m` is 1 to 12; `d` is
// taken as given (the day after the month's last is the next month's first).
std::int64_t daysFromCivil(std::int64_t y, int m, int d);

// The (y, m, d) of a day number.
CivilDate civilFromDays(std::int64_t day);

bool isLeapYear(std::int64_t y);

// 28 to 31.
int daysInMonth(std::int64_t y, int m);

// The same day of the month `n` months on (back when negative), clamped to the target
// month's length: Jan 31 + 1 month is Feb 28 (29 in a leap year).
std::int64_t addMonths(std::int64_t day, std::int64_t n);

// 0 = Sunday … 6 = Saturday; 1970-01-01 was a Thursday (4).
int weekday(std::int64_t day);

}  // namespace vorlin
