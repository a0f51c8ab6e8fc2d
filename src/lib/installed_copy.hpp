// Whether this program runs as an installed copy (scripts/install.sh): its executable, links
// resolved, is <prefix>/bin/<name> and <prefix>/share/applications/<app id>.desktop exists.
// Only an installed copy updates itself (and, later, shows itself in notifications); a run
// from the build tree does neither.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlin::host {

struct InstalledCopy {
  std::string prefix;      // e.g. /home/ada/.local
  std::string executable;  // the resolved executable under <prefix>/bin
  bool writable = false;   // whether this user may replace the executable (file and folder)
};

// `executable` as the process was started from (/proc/self/exe at start).
std::optional<InstalledCopy> installed_copy(const std::string& executable,
                                            std::string_view application_id);

// The running program's executable, links resolved; empty when it cannot be read.
std::string running_executable();

}  // namespace vorlin::host
