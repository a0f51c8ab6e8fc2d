// Dates and times of the sheet language over plain numbers: written dates to day
// numbers, times of day and "now" to instants, the date and time arithmetic the value
// layer hands over, and the texts of dates, times of day and durations.
//
// A date is a day number (calendar.hpp); a time is an instant in milliseconds with the
// zone it is shown in and the day its answer is compared with (`ref`). "today" and "now"
// come from the run's options, never from a clock: nothing here reads one.
//
// Every result is checked against the range of instants (±8.64e15 ms, ±100,000,000 days):
// beyond it the answer is the "domain" error "That date is out of range.", never a wrapped
// integer or an out-of-range conversion.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "time/zones.hpp"
#include "vorlin/error.hpp"

namespace vorlin {

inline constexpr std::array<std::string_view, 12> monthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
inline constexpr std::array<std::string_view, 7> weekdayAbbreviations = {"Sun", "Mon", "Tue", "Wed",
                                                                         "Thu", "Fri", "Sat"};

// The month a month word names (jan, January, sept, …: 24 words, any case), 1 to 12.
std::optional<int> monthByName(std::string_view word);

// An instant, the zone it is shown in, and the day against which its answer says "the
// next day" or "the day before".
struct ZonedInstant {
  double ms = 0;
  Zone zone;
  std::int64_t ref = 0;
  friend bool operator==(const ZonedInstant&, const ZonedInstant&) = default;
};

// `ms` when it is an instant of the range, else "That date is out of range.".
Expected<double> checkInstant(double ms);

// Today in `zone` at the instant `now`.
Expected<std::int64_t> todayIn(ZoneClock& clock, const Zone& zone, double now);

// The date of a written date: an optional year, a month and a day. Without a year, the
// date is today or one of the coming twelve months (a day before today moves to the next
// year). Fails with "That isn't a month." or "That month doesn't have that day.".
Expected<std::int64_t> dateOfParts(std::optional<std::int64_t> year, std::int64_t month,
                                   std::int64_t day, std::int64_t today);

// A time of day on today's date in `zone` (the sheet's zone when none is given), `ref`
// that day. Hours above 23, minutes or seconds above 59 (or below 0): "That isn't a time
// of day.".
Expected<ZonedInstant> timeOfDay(ZoneClock& clock, double hours, double minutes, double seconds,
                                 const std::optional<Zone>& zone, const Zone& sheetZone,
                                 double now);

// "now", shown in `zone` (the sheet's zone when none is given); `ref` is today in the
// sheet's zone.
Expected<ZonedInstant> nowIn(ZoneClock& clock, const std::optional<Zone>& zone,
                             const Zone& sheetZone, double now);

// A time put in another zone (9am Tokyo in London): the same instant and `ref`, shown in
// `zone`. Any other value fails with NotInTimeZone, for the caller to name.
ZonedInstant timeInZone(const ZonedInstant& t, const Zone& zone);

// ---------------------------------------------------------------- arithmetic

// A date moved by a whole number of calendar months (negative: back), the day of the month
// clamped to the target month.
Expected<std::int64_t> dateAddMonths(std::int64_t day, double months);

// A date moved by a whole number of days.
Expected<std::int64_t> dateAddDays(std::int64_t day, double days);

// A date plus a length of time that is not whole days: the time that many seconds after
// the date's midnight in the sheet's zone, shown there, `ref` = the date.
Expected<ZonedInstant> dateAddSeconds(ZoneClock& clock, std::int64_t day, double seconds,
                                      const Zone& sheetZone);

// The same wall-clock time a whole number of months later (earlier) in the time's zone.
Expected<ZonedInstant> timeAddMonths(ZoneClock& clock, const ZonedInstant& t, double months);

// Elapsed time: a daylight-saving change moves the wall clock.
Expected<ZonedInstant> timeAddSeconds(const ZonedInstant& t, double seconds);

// The wall-clock reading of a time in its own zone, in seconds since 1970-01-01 00:00 of
// that zone's calendar; a date's is its midnight, day × 86,400. Differences of these are
// what subtracting dates and times gives.
double wallClockSeconds(ZoneClock& clock, const ZonedInstant& t);

// ---------------------------------------------------------------- texts

// "Sun, Jan 5", with ", 2027" when the year is not the current one.
std::string formatDate(std::int64_t y, int m, int d, int weekday, std::int64_t currentYear);
// The same for a day number.
std::string formatDay(std::int64_t day, std::int64_t currentYear);

// "9:05 am", "12:00 pm", "12:30 am": minutes since midnight on a 12-hour dial, rounded to
// the minute.
std::string formatTimeOfDay(double minutes);

// "1:02:03", "2:03", "−1:30" (U+2212), "−0:00" for a small negative length.
std::string formatDuration(double seconds);

// A time's answer: its time of day in its own zone, then ", the day before", ", the next
// day", or ", " and the date when the local day is further from `ref`.
struct TimeText {
  std::string text;       // "11:00 pm, the day before"
  std::string timeOfDay;  // "11:00 pm"
};
TimeText formatTime(ZoneClock& clock, const ZonedInstant& t, std::int64_t currentYear);

}  // namespace vorlin
