/*
 * Walks a fixed list of settings programs and starts the first one that launches. A tool that is
 * missing or fails to start passes the turn to the next.
 */
#include "lib/notification_settings.hpp"

#include <glib.h>

namespace vorlin::host {

std::span<const std::vector<std::string>> notification_settings_tools() {
  static const std::vector<std::vector<std::string>> tools = {
      {"gnome-control-center", "notifications"},
      {"systemsettings", "kcm_notifications"},
      {"xfce4-notifyd-config"},
  };
  return tools;
}

bool open_notification_settings() {
  for (const auto& tool : notification_settings_tools()) {
    gchar* found = g_find_program_in_path(tool.front().c_str());
    if (!found) continue;
    // Holds borrowed pointers only: found is freed after the spawn, the others point into the
    // static table. The first entry is already a full path, so the spawn needs no PATH search.
    std::vector<gchar*> argv;
    argv.push_back(found);
    for (std::size_t i = 1; i < tool.size(); ++i)
      argv.push_back(const_cast<gchar*>(tool[i].c_str()));
    argv.push_back(nullptr);
    const auto flags =
        static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    const gboolean ok =
        g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, nullptr);
    g_free(found);
    if (ok) return true;
  }
  return false;
}

}  // namespace vorlin::host
