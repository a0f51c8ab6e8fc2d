/*
 * Checks whether an executable's resolved path lies in an installed tree and whether this user
 * could replace it. Each failed check ends the search with no value, so a caller gets either a
 * complete record or nothing.
 */
#include "lib/installed_copy.hpp"

#include "shell/gobject_ptr.hpp"

#include <glib.h>
#include <unistd.h>

#include <filesystem>

namespace vorlin::host {

std::optional<InstalledCopy> installed_copy(const std::string& executable,
                                            std::string_view application_id) {
  std::error_code ec;
  // Links are resolved before the folders are looked at: a link in one folder to /opt/v/bin/x
  // gives the prefix /opt/v, wherever the link itself sits.
  const std::filesystem::path exe = std::filesystem::canonical(executable, ec);
  if (ec) return std::nullopt;
  const std::filesystem::path bin = exe.parent_path();
  if (bin.filename() != "bin") return std::nullopt;
  const std::filesystem::path prefix = bin.parent_path();
  const std::filesystem::path entry =
      prefix / "share" / "applications" / (std::string(application_id) + ".desktop");
  if (!std::filesystem::is_regular_file(entry, ec)) return std::nullopt;
  // Replacing it writes a file beside it and renames that over it.
  const bool writable = ::access(exe.c_str(), W_OK) == 0 && ::access(bin.c_str(), W_OK) == 0;
  return InstalledCopy{prefix.string(), exe.string(), writable};
}

std::string running_executable() {
  shell::GLibPtr<gchar> self(g_file_read_link("/proc/self/exe", nullptr));
  return self ? self.get() : "";
}

}  // namespace vorlin::host
