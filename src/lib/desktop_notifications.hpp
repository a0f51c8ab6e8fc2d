// The desktop's notification set-up as the host sees it: GNOME's per-application switch,
// the notification server on the session bus (org.freedesktop.Notifications), the
// permission word the interface shows, and the push registration, which Linux cannot
// complete (no push service the server speaks) and so only logs.
#pragma once

#include "shell/one_shot.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GError GError;

namespace vorlin::host {

struct NotificationLog;

inline constexpr std::string_view kAppSwitchSchema = "org.gnome.desktop.notifications.application";
inline constexpr std::string_view kAppSwitchKey = "enable";
inline constexpr std::string_view kNotificationsName = "org.freedesktop.Notifications";
inline constexpr std::string_view kPushUnavailableLine =
    "push registration failed: vorlin-push 1: remote notifications are not available on this "
    "system";

// Where GNOME keeps the application's switch: its identifier in lower case with every
// character other than a letter or a digit as "-".
std::string app_switch_path(std::string_view application_id);

// The switch's value; none when the schema is not installed (a desktop other than GNOME's).
std::optional<bool> app_switch(std::string_view application_id);

// "off" when the switch is off or no notification server runs, else "on". Nothing asks the
// user on Linux, so never "unasked".
std::string_view permission_word(std::optional<bool> app_switch, bool server_running);

// On the main thread: looks at the switch and asks the session bus whether the server's name
// has an owner; sends the word through `answer`.
void read_notification_permission(const std::string& application_id,
                                  shell::OneShot<std::string>::Sender answer);

// The log line of an authorization request that failed: "authorization failed: <domain>
// <code>: <message> {}" (a GError carries no user info).
std::string authorization_failed_line(const GError& error);
// The log line of an answered one.
std::string authorization_answered_line(bool granted);

// On the main thread: asks the notification server for its information (the authorization
// step: answered, or failed with the D-Bus error) and logs the answer when it comes; logs at
// once that the registration for remote notifications failed.
void register_for_push(const std::string& application_id,
                       std::shared_ptr<const NotificationLog> log);

}  // namespace vorlin::host
