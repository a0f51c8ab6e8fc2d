/*
 * Turns parsed dates and times into day numbers and instants, moves them by months, days or
 * seconds, and writes them out as text. Date steps work on day numbers through the calendar
 * functions; steps that need a wall clock go through the caller's `ZoneClock` and back to
 * milliseconds. A `ZonedInstant` carries its reference day unchanged through later arithmetic and
 * zone changes, and `formatTime` compares the local day with it at the end. Failures travel back
 * as error values.
 */
#include "time/datetime.hpp"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "evaluation/messages.hpp"
#include "time/calendar.hpp"
#include "vorlin/numtext.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {
namespace {

constexpr std::string_view kMinus = "\u2212";

// The years that hold a day of the range (−271821-04-20 to 275760-09-13).
constexpr std::int64_t kMinYear = -271'821;
constexpr std::int64_t kMaxYear = 275'760;

Unexpected<CalcError> outOfRange() { return Unexpected{calcError(Msg::DateOutOfRange)}; }

void appendInt(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void appendTwoDigits(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// A whole number of days or months as an integer, when the result can be in range at all
// (anything larger certainly leaves it); never converts a double that does not fit.
std::optional<std::int64_t> smallWhole(double v, double limit) {
  if (!(std::fabs(v) <= limit)) return std::nullopt;  // also NaN
  // The cast cuts toward zero, so 2.9 gives 2 and −2.9 gives −2.
  return static_cast<std::int64_t>(v);
}

const std::unordered_map<std::string_view, int>& monthIndex() {
  // Built on the first call and never deleted, so the returned reference stays valid until the
  // program ends. The keys view string literals, which live as long.
  static const auto* index = new std::unordered_map<std::string_view, int>{
      {"jan", 1},  {"january", 1},  {"feb", 2},    {"february", 2},  {"mar", 3},  {"march", 3},
      {"apr", 4},  {"april", 4},    {"may", 5},    {"jun", 6},       {"june", 6}, {"jul", 7},
      {"july", 7}, {"aug", 8},      {"august", 8}, {"sep", 9},       {"sept", 9}, {"september", 9},
      {"oct", 10}, {"october", 10}, {"nov", 11},   {"november", 11}, {"dec", 12}, {"december", 12},
  };
  return *index;
}

}  // namespace

std::optional<int> monthByName(std::string_view word) {
  const std::string lower = toLowerUtf8(word);
  auto it = monthIndex().find(lower);
  if (it == monthIndex().end()) return std::nullopt;
  return it->second;
}

Expected<double> checkInstant(double ms) {
  if (!(std::fabs(ms) <= kMaxInstantMs)) return outOfRange();
  return ms;
}

Expected<std::int64_t> todayIn(ZoneClock& clock, const Zone& zone, double now) {
  auto ms = checkInstant(now);
  if (!ms) return Unexpected{ms.error()};
  const std::int64_t day = clock.localFromUtc(zone, *ms).day;
  // An instant in range can still have a local day outside it: at −8.64e15 ms a zone behind UTC
  // already reads day −100,000,001.
  if (!dayInRange(day)) return outOfRange();
  return day;
}

Expected<std::int64_t> dateOfParts(std::optional<std::int64_t> year, std::int64_t month,
                                   std::int64_t day, std::int64_t today) {
  std::int64_t y = year ? *year : civilFromDays(today).year;
  if (month < 1 || month > 12) return Unexpected{calcError(Msg::NotAMonth)};
  const int m = static_cast<int>(month);
  // A coarse bound that keeps huge years out of the calendar arithmetic. The first and last years
  // are only partly in range, so the exact check on the day number follows at the end.
  if (y < kMinYear || y > kMaxYear) return outOfRange();
  if (day < 1 || day > daysInMonth(y, m)) return Unexpected{calcError(Msg::NoSuchDayInMonth)};
  std::int64_t result = daysFromCivil(y, m, static_cast<int>(day));
  // With today at March 10, 2025, a bare March 9 becomes 2026 while March 10 stays in 2025.
  if (!year && result < today) {
    ++y;
    // Only February 29 can fail here, since no other day's validity changes with the year: on
    // March 1, 2028 it moves to 2029 and is refused.
    if (day > daysInMonth(y, m)) return Unexpected{calcError(Msg::NoSuchDayInMonth)};
    result = daysFromCivil(y, m, static_cast<int>(day));
  }
  if (!dayInRange(result)) return outOfRange();
  return result;
}

Expected<ZonedInstant> timeOfDay(ZoneClock& clock, double hours, double minutes, double seconds,
                                 const std::optional<Zone>& zone, const Zone& sheetZone,
                                 double now) {
  // Written as a negated conjunction so that NaN, which fails every comparison, is refused too.
  if (!(hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59 && seconds >= 0 &&
        seconds <= 59))
    return Unexpected{calcError(Msg::NotATimeOfDay)};
  const Zone& z = zone ? *zone : sheetZone;
  // Today is taken in the time's own zone, which may be on another date than the sheet's.
  auto today = todayIn(clock, z, now);
  if (!today) return Unexpected{today.error()};
  const double ms = clock.localToUtc(z, *today, hours * 60 + minutes + seconds / 60);
  if (!checkInstant(ms)) return outOfRange();
  return ZonedInstant{ms, z, *today};
}

Expected<ZonedInstant> nowIn(ZoneClock& clock, const std::optional<Zone>& zone,
                             const Zone& sheetZone, double now) {
  // `todayIn` also range-checks `now`, so the instant needs no second check below.
  auto today = todayIn(clock, sheetZone, now);
  if (!today) return Unexpected{today.error()};
  return ZonedInstant{now, zone ? *zone : sheetZone, *today};
}

ZonedInstant timeInZone(const ZonedInstant& t, const Zone& zone) {
  return ZonedInstant{t.ms, zone, t.ref};
}

Expected<std::int64_t> dateAddMonths(std::int64_t day, double months) {
  // The whole range spans under 6.6 million months.
  auto n = smallWhole(months, 1e7);
  if (!n || !dayInRange(day)) return outOfRange();
  const std::int64_t result = addMonths(day, *n);
  if (!dayInRange(result)) return outOfRange();
  return result;
}

Expected<std::int64_t> dateAddDays(std::int64_t day, double days) {
  auto n = smallWhole(days, 1e9);
  if (!n || !dayInRange(day)) return outOfRange();
  // Cannot overflow: the operands are at most 1e8 and 1e9 in size.
  const std::int64_t result = day + *n;
  if (!dayInRange(result)) return outOfRange();
  return result;
}

Expected<ZonedInstant> dateAddSeconds(ZoneClock& clock, std::int64_t day, double seconds,
                                      const Zone& sheetZone) {
  if (!dayInRange(day)) return outOfRange();
  // An infinite or NaN length carries through the double arithmetic and is refused by
  // `checkInstant`.
  const double ms = clock.localToUtc(sheetZone, day, 0) + seconds * 1000;
  if (!checkInstant(ms)) return outOfRange();
  return ZonedInstant{ms, sheetZone, day};
}

Expected<ZonedInstant> timeAddMonths(ZoneClock& clock, const ZonedInstant& t, double months) {
  if (!checkInstant(t.ms)) return outOfRange();
  const LocalReading local = clock.localFromUtc(t.zone, t.ms);
  // Only the local day moves; the minutes are kept and converted again with the offset of the new
  // date. 9:00 am in New York on March 1 (14:00 UTC) plus one month is 9:00 am on April 1 (13:00
  // UTC).
  auto day = dateAddMonths(local.day, months);
  if (!day) return Unexpected{day.error()};
  const double ms = clock.localToUtc(t.zone, *day, local.minutes);
  if (!checkInstant(ms)) return outOfRange();
  return ZonedInstant{ms, t.zone, t.ref};
}

Expected<ZonedInstant> timeAddSeconds(const ZonedInstant& t, double seconds) {
  const double ms = t.ms + seconds * 1000;
  if (!checkInstant(ms)) return outOfRange();
  return ZonedInstant{ms, t.zone, t.ref};
}

double wallClockSeconds(ZoneClock& clock, const ZonedInstant& t) {
  const LocalReading local = clock.localFromUtc(t.zone, t.ms);
  return static_cast<double>(local.day) * 86'400 + local.minutes * 60;
}

std::string formatDate(std::int64_t y, int m, int d, int weekday, std::int64_t currentYear) {
  std::string out;
  // The double remainder brings any weekday into 0 to 6, −1 becoming 6, so the index stays inside
  // the array. The month below falls back to January for the same reason.
  out.append(weekdayAbbreviations[static_cast<std::size_t>(((weekday % 7) + 7) % 7)]);
  out.append(", ");
  out.append(monthAbbreviations[static_cast<std::size_t>((m >= 1 && m <= 12 ? m : 1) - 1)]);
  out.push_back(' ');
  appendInt(out, d);
  if (y != currentYear) {
    out.append(", ");
    if (y < 0) out.append(kMinus);
    // The sign is already written as U+2212, so only the magnitude goes to `appendInt`, which
    // would print an ASCII hyphen.
    appendInt(out, y < 0 ? -y : y);
  }
  return out;
}

std::string formatDay(std::int64_t day, std::int64_t currentYear) {
  const CivilDate c = civilFromDays(day);
  return formatDate(c.year, c.month, c.day, weekday(day), currentYear);
}

std::string formatTimeOfDay(double minutes) {
  double t = std::floor(minutes + 0.5);
  // Wrapping comes after rounding: 1,439.5 minutes rounds to 1,440 and shows as 12:00 am.
  t = std::fmod(t, 1'440);  // NaN and infinities stay NaN here
  if (t < 0) t += 1'440;
  const int whole = std::isfinite(t) ? static_cast<int>(t) % 1'440 : 0;
  const int hour = whole / 60, minute = whole % 60;
  std::string out;
  appendInt(out, hour % 12 == 0 ? 12 : hour % 12);
  out.push_back(':');
  appendTwoDigits(out, minute);
  out.append(hour < 12 ? " am" : " pm");
  return out;
}

std::string formatDuration(double seconds) {
  std::string out;
  // The sign is decided before rounding, so −0.3 seconds keeps its minus.
  if (seconds < 0) out.append(kMinus);
  const double size = std::fabs(seconds);
  if (std::isnan(size)) return "NaN";
  if (std::isinf(size)) return out + "\u221E";
  // Rounding the total before splitting it carries into the larger units: 59.7 seconds becomes
  // 1:00, never 0:60. Likewise 3,723 seconds splits into 1 hour, 2 minutes and 3 seconds.
  const double n = std::floor(size + 0.5);
  const double hours = std::floor(n / 3'600);
  const int minutes = static_cast<int>(std::floor(std::fmod(n, 3'600) / 60));
  const int secs = static_cast<int>(std::fmod(n, 60));
  if (hours > 0) {
    // Below this bound the hours fit a 64-bit integer; converting a double beyond its range would
    // be undefined behaviour.
    if (hours < 1e18) {
      appendInt(out, static_cast<std::int64_t>(hours));
    } else {
      // Past 1e18 hours: every digit of the (whole) double.
      const DecimalDigits d = exactDigits(hours);
      out.append(d.digits);
      if (d.point > static_cast<int>(d.digits.size()))
        out.append(static_cast<std::size_t>(d.point) - d.digits.size(), '0');
    }
    out.push_back(':');
    appendTwoDigits(out, minutes);
  } else {
    appendInt(out, minutes);
  }
  out.push_back(':');
  appendTwoDigits(out, secs);
  return out;
}

TimeText formatTime(ZoneClock& clock, const ZonedInstant& t, std::int64_t currentYear) {
  const LocalReading local = clock.localFromUtc(t.zone, t.ms);
  TimeText out;
  out.timeOfDay = formatTimeOfDay(local.minutes);
  out.text = out.timeOfDay;
  // Counts local calendar days, not elapsed hours: 11:00 pm on the day before `ref` gives −1 even
  // if `ref` began an hour later.
  const std::int64_t k = local.day - t.ref;
  if (k == -1) {
    out.text.append(", the day before");
  } else if (k == 1) {
    out.text.append(", the next day");
  } else if (k != 0) {
    out.text.append(", ");
    out.text.append(formatDay(local.day, currentYear));
  }
  return out;
}

}  // namespace vorlin
