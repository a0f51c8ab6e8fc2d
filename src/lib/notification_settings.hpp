// Opens the desktop's notification settings, when the desktop has a tool for that.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace vorlin::host {

// The tools tried, in order, each with its arguments; the first one found on PATH is
// started and not waited for.
std::span<const std::vector<std::string>> notification_settings_tools();

// Starts the first available tool; returns whether one was started. Never fails.
bool open_notification_settings();

}  // namespace vorlin::host
