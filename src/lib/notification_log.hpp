// A small text log of what happens to the notification set-up that the interface never
// learns (the authorization answer, the failed push registration): one time-stamped line
// per event in <folder>/notifications.log, started afresh once the file has grown past the
// limit. Writing it never fails visibly: every problem drops the line. Nothing reads it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorlin::host {

inline constexpr std::string_view kNotificationLogName = "notifications.log";

struct NotificationLog {
  // The folder of the file (made when missing); none: nothing is written.
  std::optional<std::string> folder;
  std::function<std::chrono::system_clock::time_point()> clock = std::chrono::system_clock::now;
  // A file larger than this is deleted before the next line; one of exactly this size stays.
  std::uintmax_t limit = 65536;

  // "<Unix seconds> <message>\n", in one write to a file opened for appending (so lines
  // written at the same moment never mix). Any thread; takes no lock.
  void append(std::string_view message) const;
};

// $XDG_STATE_HOME/vorlin, else $HOME/.local/state/vorlin (an empty or relative value counts
// as unset), else none. (Not g_get_user_state_dir(), which falls back to the password
// database's home when both are unset.)
std::optional<std::string> notification_log_folder(const char* xdg_state_home, const char* home);

// The log at the folder the environment names.
NotificationLog notification_log_from_environment();

}  // namespace vorlin::host
