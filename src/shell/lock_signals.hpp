// Watches the desktop's lock and sleep signals on D-Bus: logind's PrepareForSleep(true) and
// a session's Lock on the system bus, the screensaver's ActiveChanged(true) on the session
// bus. A signal counts only when its sender is the current owner of the service's
// well-known name, so another client on the bus cannot fake a lock.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin::shell {

struct LockSignalSource {
  GBusType bus;
  std::string_view owner_name;  // the well-known name whose owner may send it
  std::string_view interface;
  std::string_view member;
  bool needs_true_argument;  // the signal carries (b) and counts only when true
};

// The sources watched.
const std::vector<LockSignalSource>& lock_signal_sources();

// Whether a received signal counts: the sender is the name's owner and the arguments fit.
bool lock_signal_counts(const LockSignalSource& source, std::string_view sender,
                        std::string_view owner, GVariant* parameters);

class LockSignals {
 public:
  // `on_lock` runs on the main thread for every counted signal. A bus that cannot be
  // reached leaves its sources unwatched.
  explicit LockSignals(std::function<void()> on_lock);
  ~LockSignals();
  LockSignals(const LockSignals&) = delete;
  LockSignals& operator=(const LockSignals&) = delete;

  struct Watch;

 private:
  std::function<void()> on_lock_;
  std::vector<std::unique_ptr<Watch>> watches_;
};

}  // namespace vorlin::shell
