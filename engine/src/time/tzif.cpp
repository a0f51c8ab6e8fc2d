#include "time/tzif.hpp"

#include <algorithm>
#include <array>

#include "time/calendar.hpp"

namespace vorlin {
namespace {

// ---------------------------------------------------------------- POSIX TZ text

class RuleReader {
 public:
  explicit RuleReader(std::string_view s) : s_(s) {}
  bool done() const { return i_ == s_.size(); }
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool eat(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }

  // "EST" (three or more letters) or "<+0545>" (letters, digits, + and −, three or more).
  bool name() {
    if (eat('<')) {
      std::size_t n = 0;
      while (i_ < s_.size() && s_[i_] != '>') {
        char c = s_[i_];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '+' || c == '-';
        if (!ok) return false;
        ++i_, ++n;
      }
      return eat('>') && n >= 3;
    }
    std::size_t n = 0;
    while (i_ < s_.size() && ((s_[i_] >= 'A' && s_[i_] <= 'Z') || (s_[i_] >= 'a' && s_[i_] <= 'z')))
      ++i_, ++n;
    return n >= 3;
  }

  bool number(int maxValue, int* out) {
    int v = 0;
    std::size_t n = 0;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9' && n < 4) {
      v = v * 10 + (s_[i_] - '0');
      ++i_, ++n;
    }
    if (n == 0 || v > maxValue) return false;
    *out = v;
    return true;
  }

  // [+|−]hh[:mm[:ss]], hours up to `maxHours`.
  bool clock(int maxHours, std::int32_t* out) {
    int sign = 1;
    if (eat('-'))
      sign = -1;
    else
      eat('+');
    int h = 0, m = 0, sec = 0;
    if (!number(maxHours, &h)) return false;
    if (eat(':')) {
      if (!number(59, &m)) return false;
      if (eat(':') && !number(59, &sec)) return false;
    }
    *out = sign * (h * 3'600 + m * 60 + sec);
    return true;
  }

  bool change(PosixTimeZone::Change* c) {
    if (eat('J')) {
      c->kind = PosixTimeZone::DateKind::Julian1;
      if (!number(365, &c->julian) || c->julian < 1) return false;
    } else if (eat('M')) {
      c->kind = PosixTimeZone::DateKind::MonthWeekDay;
      if (!number(12, &c->month) || c->month < 1 || !eat('.') || !number(5, &c->week) ||
          c->week < 1 || !eat('.') || !number(6, &c->weekday))
        return false;
    } else {
      c->kind = PosixTimeZone::DateKind::Julian0;
      if (!number(365, &c->julian)) return false;
    }
    c->time = 7'200;
    if (eat('/')) return clock(167, &c->time);
    return true;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// The day number on which a change falls in year `y`.
std::int64_t changeDay(const PosixTimeZone::Change& c, std::int64_t y) {
  const std::int64_t jan1 = daysFromCivil(y, 1, 1);
  switch (c.kind) {
    case PosixTimeZone::DateKind::Julian1:
      return jan1 + (c.julian - 1) + (isLeapYear(y) && c.julian >= 60 ? 1 : 0);
    case PosixTimeZone::DateKind::Julian0: return jan1 + c.julian;
    case PosixTimeZone::DateKind::MonthWeekDay: {
      const std::int64_t first = daysFromCivil(y, c.month, 1);
      int d = 1 + (c.weekday - weekday(first) + 7) % 7 + (c.week - 1) * 7;
      const int len = daysInMonth(y, c.month);
      while (d > len) d -= 7;  // week 5 means the last such weekday
      return first + (d - 1);
    }
  }
  return jan1;
}

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}
std::int64_t be64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return static_cast<std::int64_t>(v);
}

struct Header {
  char version = 0;
  std::uint64_t isutcnt = 0, isstdcnt = 0, leapcnt = 0, timecnt = 0, typecnt = 0, charcnt = 0;
  // Length of the data block after the header for times of `timeSize` bytes.
  std::uint64_t bodySize(std::uint64_t timeSize) const {
    return timecnt * timeSize + timecnt + typecnt * 6 + charcnt + leapcnt * (timeSize + 4) +
           isstdcnt + isutcnt;
  }
};

constexpr std::size_t kHeaderSize = 44;

std::optional<Header> readHeader(std::string_view bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < kHeaderSize) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
  if (p[0] != 'T' || p[1] != 'Z' || p[2] != 'i' || p[3] != 'f') return std::nullopt;
  Header h;
  h.version = static_cast<char>(p[4]);
  if (h.version != 0 && (h.version < '2' || h.version > '9')) return std::nullopt;
  h.isutcnt = be32(p + 20);
  h.isstdcnt = be32(p + 24);
  h.leapcnt = be32(p + 28);
  h.timecnt = be32(p + 32);
  h.typecnt = be32(p + 36);
  h.charcnt = be32(p + 40);
  // Each count is at most 2^32, so bodySize cannot overflow 64 bits; still, no count may
  // exceed the bytes that could hold it.
  const std::uint64_t rest = bytes.size() - at - kHeaderSize;
  if (h.typecnt == 0 || h.typecnt > 256 || h.timecnt > rest || h.charcnt > rest ||
      h.leapcnt > rest || (h.isutcnt != 0 && h.isutcnt != h.typecnt) ||
      (h.isstdcnt != 0 && h.isstdcnt != h.typecnt))
    return std::nullopt;
  return h;
}

std::optional<TzifZone> readBody(std::string_view bytes, std::size_t at, const Header& h,
                                 std::size_t timeSize) {
  if (h.bodySize(timeSize) > bytes.size() - at) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
  TzifZone z;
  z.transitions.reserve(h.timecnt);
  for (std::uint64_t i = 0; i < h.timecnt; ++i, p += timeSize) {
    std::int64_t t = timeSize == 8 ? be64(p) : static_cast<std::int32_t>(be32(p));
    if (!z.transitions.empty() && t <= z.transitions.back()) return std::nullopt;
    z.transitions.push_back(t);
  }
  z.typeOfTransition.reserve(h.timecnt);
  for (std::uint64_t i = 0; i < h.timecnt; ++i, ++p) {
    if (*p >= h.typecnt) return std::nullopt;
    z.typeOfTransition.push_back(*p);
  }
  for (std::uint64_t i = 0; i < h.typecnt; ++i, p += 6) {
    const auto off = static_cast<std::int32_t>(be32(p));
    // RFC 8536: −2^31 is not allowed; real offsets lie within a day either way.
    if (off <= -89'999 || off >= 89'999 || p[4] > 1) return std::nullopt;
    z.typeOffsets.push_back(off);
  }
  return z;
}

}  // namespace

std::optional<PosixTimeZone> parsePosixTimeZone(std::string_view text) {
  RuleReader r(text);
  PosixTimeZone tz;
  std::int32_t west = 0;
  if (!r.name() || !r.clock(24, &west)) return std::nullopt;
  tz.stdOffset = -west;
  if (r.done()) return tz;
  if (!r.name()) return std::nullopt;
  tz.hasDst = true;
  tz.dstOffset = tz.stdOffset + 3'600;
  if (!r.done() && r.peek() != ',') {
    if (!r.clock(24, &west)) return std::nullopt;
    tz.dstOffset = -west;
  }
  if (r.done()) {
    // No rule written: the one POSIX implies, the United States' since 2007.
    tz.start = {PosixTimeZone::DateKind::MonthWeekDay, 0, 3, 2, 0, 7'200};
    tz.end = {PosixTimeZone::DateKind::MonthWeekDay, 0, 11, 1, 0, 7'200};
    return tz;
  }
  if (!r.eat(',') || !r.change(&tz.start) || !r.eat(',') || !r.change(&tz.end) || !r.done())
    return std::nullopt;
  return tz;
}

std::int32_t posixOffsetAt(const PosixTimeZone& rule, std::int64_t utcSeconds) {
  if (!rule.hasDst) return rule.stdOffset;
  // The Gregorian calendar, weekdays included, repeats every 400 years, and so does the
  // rule: any instant is taken to its place in the cycle from 2000 on, which keeps the
  // arithmetic below far from overflow.
  constexpr std::int64_t kCycle = 146'097LL * 86'400;
  constexpr std::int64_t kBase = 946'684'800;  // 2000-01-01
  std::int64_t r = utcSeconds % kCycle;        // no intermediate can overflow
  if (r < 0) r += kCycle;
  utcSeconds = kBase + ((r - kBase) % kCycle + kCycle) % kCycle;
  const std::int64_t year = civilFromDays(floorDiv(utcSeconds + rule.stdOffset, 86'400)).year;
  // The changes of the year around the instant and of its neighbours, in UTC; the last
  // one at or before the instant decides. Where a year's end and the next year's start
  // meet (daylight time all year), the start sorts after the end and wins.
  struct Event {
    std::int64_t at;
    int order;  // 0 = back to standard, 1 = into daylight
  };
  std::array<Event, 6> events{};
  std::size_t n = 0;
  for (std::int64_t y = year - 1; y <= year + 1; ++y) {
    events[n++] = {changeDay(rule.start, y) * 86'400 + rule.start.time - rule.stdOffset, 1};
    events[n++] = {changeDay(rule.end, y) * 86'400 + rule.end.time - rule.dstOffset, 0};
  }
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.at != b.at ? a.at < b.at : a.order < b.order;
  });
  const Event* last = nullptr;
  for (const Event& e : events)
    if (e.at <= utcSeconds) last = &e;
  if (last == nullptr) {
    // Before the earliest change considered: the state the previous year ended in.
    const std::int64_t s =
        changeDay(rule.start, year - 1) * 86'400 + rule.start.time - rule.stdOffset;
    const std::int64_t e = changeDay(rule.end, year - 1) * 86'400 + rule.end.time - rule.dstOffset;
    return s > e ? rule.dstOffset : rule.stdOffset;
  }
  return last->order == 1 ? rule.dstOffset : rule.stdOffset;
}

std::int32_t TzifZone::offsetAt(std::int64_t utcSeconds) const {
  if (transitions.empty()) return footer ? posixOffsetAt(*footer, utcSeconds) : typeOffsets[0];
  if (utcSeconds < transitions.front()) return typeOffsets[0];
  if (utcSeconds >= transitions.back() && footer) return posixOffsetAt(*footer, utcSeconds);
  auto it = std::upper_bound(transitions.begin(), transitions.end(), utcSeconds);
  return typeOffsets[typeOfTransition[static_cast<std::size_t>(it - transitions.begin()) - 1]];
}

std::optional<TzifZone> parseTzif(std::string_view bytes) {
  auto h1 = readHeader(bytes, 0);
  if (!h1) return std::nullopt;
  if (h1->version == 0) return readBody(bytes, kHeaderSize, *h1, 4);
  // Version 2 and later: skip the 32-bit block and read the 64-bit one that follows.
  const std::uint64_t v1 = h1->bodySize(4);
  if (v1 > bytes.size() - kHeaderSize) return std::nullopt;
  const std::size_t at2 = kHeaderSize + static_cast<std::size_t>(v1);
  auto h2 = readHeader(bytes, at2);
  if (!h2) return std::nullopt;
  const std::size_t body = at2 + kHeaderSize;
  auto zone = readBody(bytes, body, *h2, 8);
  if (!zone) return std::nullopt;
  // The footer: a newline, the POSIX rule (possibly empty), a newline.
  const std::size_t foot = body + static_cast<std::size_t>(h2->bodySize(8));
  if (foot < bytes.size() && bytes[foot] == '\n') {
    const std::size_t close = bytes.find('\n', foot + 1);
    if (close != std::string_view::npos && close > foot + 1)
      zone->footer = parsePosixTimeZone(bytes.substr(foot + 1, close - foot - 1));
  }
  return zone;
}

}  // namespace vorlin
