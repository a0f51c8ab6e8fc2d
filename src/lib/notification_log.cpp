/*
 * Appends time-stamped lines to a log file whose folder comes from the environment. Each append
 * makes the folder, checks the size, opens, writes and closes, so no descriptor is kept between
 * calls and a file or folder deleted meanwhile is made again.
 */
#include "lib/notification_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace vorlin::host {

namespace {

bool usable(const char* dir) { return dir && *dir == '/'; }

// Makes the folder and any missing parents, each 0777 before the file-creation mask.
bool make_folders(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // An error is forgiven when the folder is there all the same, for example because another
  // process made it first.
  return !ec || std::filesystem::is_directory(folder, ec);
}

}  // namespace

std::optional<std::string> notification_log_folder(const char* xdg_state_home, const char* home) {
  if (usable(xdg_state_home)) return std::string(xdg_state_home) + "/vorlin";
  if (usable(home)) return std::string(home) + "/.local/state/vorlin";
  return std::nullopt;
}

NotificationLog notification_log_from_environment() {
  NotificationLog log;
  log.folder = notification_log_folder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
  return log;
}

void NotificationLog::append(std::string_view message) const {
  if (!folder || !make_folders(*folder)) return;
  const auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(
      (clock ? clock() : std::chrono::system_clock::now()).time_since_epoch());
  // A clock set before 1970 gives a negative count, which is logged as 0.
  const long long seconds = since_epoch.count() < 0 ? 0 : since_epoch.count();
  const std::string path = *folder + "/" + std::string(kNotificationLogName);

  struct stat info {};
  // The size is tested before the line is added, so a file of 65536 bytes still grows by one line
  // and is deleted by the next call.
  if (::stat(path.c_str(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > limit)
    ::unlink(path.c_str());  // another writer may have deleted it first

  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string line = std::to_string(seconds);
  line += ' ';
  line += message;
  line += '\n';
  ssize_t written;
  do written = ::write(fd, line.data(), line.size());
  while (written < 0 && errno == EINTR);
  ::close(fd);
}

}  // namespace vorlin::host
