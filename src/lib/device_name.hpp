// The computer's name as the user set it: the pretty host name, else the host name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlin::host {

// Answered when neither name gives any text.
inline constexpr std::string_view kFallbackDeviceName = "Linux";

// The value of PRETTY_HOSTNAME in the text of /etc/machine-info (shell-style assignments:
// quotes, backslash escapes, comments); nothing when the key is absent.
std::optional<std::string> pretty_hostname(std::string_view machine_info);

// Trimmed, valid-UTF-8 pretty name if it has any text, else the trimmed host name, else
// the fallback.
std::string choose_device_name(const std::optional<std::string>& machine_info,
                               std::string_view host_name);

// Reads /etc/machine-info (or $VORLIN_MACHINE_INFO when set, for tests) and the host name.
std::string device_name();

}  // namespace vorlin::host
