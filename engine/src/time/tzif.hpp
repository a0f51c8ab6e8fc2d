// Reading the compiled time-zone files of the IANA database (TZif, RFC 8536, versions 1
// to 4) and the POSIX TZ rule in their footer, which gives the offsets past the file's
// last transition.
//
// The bytes come from outside the program: every count and size in them is checked
// against the bytes actually there, and a file that does not add up is refused whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vorlin {

// A POSIX TZ rule such as "EST5EDT,M3.2.0,M11.1.0" or "<+0545>-5:45". Offsets are
// seconds EAST of UTC here (the POSIX text counts them westward).
struct PosixTimeZone {
  enum class DateKind { Julian1, Julian0, MonthWeekDay };  // "Jn", "n", "Mm.w.d"
  struct Change {
    DateKind kind = DateKind::MonthWeekDay;
    int julian = 0;                        // Jn: 1 to 365 (Feb 29 never counted); n: 0 to 365
    int month = 0, week = 0, weekday = 0;  // Mm.w.d
    std::int32_t time = 7'200;             // seconds after local midnight, −167 h to 167 h
  };
  std::int32_t stdOffset = 0;
  bool hasDst = false;
  std::int32_t dstOffset = 0;
  Change start, end;  // into daylight time (read in standard time) and back (read in daylight time)
};

std::optional<PosixTimeZone> parsePosixTimeZone(std::string_view text);

// Seconds east of UTC in effect at `utcSeconds` under the rule.
std::int32_t posixOffsetAt(const PosixTimeZone& rule, std::int64_t utcSeconds);

struct TzifZone {
  std::vector<std::int64_t> transitions;       // ascending, seconds since 1970 UTC
  std::vector<std::uint8_t> typeOfTransition;  // index into typeOffsets, one per transition
  std::vector<std::int32_t> typeOffsets;       // seconds east of UTC, at least one
  std::optional<PosixTimeZone> footer;         // for instants past the last transition

  std::int32_t offsetAt(std::int64_t utcSeconds) const;
};

// None when the bytes are not a well-formed TZif file.
std::optional<TzifZone> parseTzif(std::string_view bytes);

}  // namespace vorlin
