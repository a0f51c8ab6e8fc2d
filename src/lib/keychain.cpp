#include "lib/keychain.hpp"

#include <glib.h>

#include <cstdio>
#include <mutex>

namespace vorlin::host {

namespace {

// Serialises every read (with its move), write and delete of both accounts, whichever
// window asked: a read racing a clear never interleaves with it.
std::mutex& keychain_lock() {
  static std::mutex lock;
  return lock;
}

std::optional<std::string> as_text(std::string bytes) {
  if (!is_utf8(bytes)) return std::nullopt;
  return bytes;
}

void to_standard_error(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  // GLib refuses NUL inside a counted text; it is a valid character, so each run between
  // NULs is checked on its own.
  while (true) {
    const std::size_t nul = bytes.find('\0');
    const std::string_view run = bytes.substr(0, nul);
    if (!g_utf8_validate(run.data(), static_cast<gssize>(run.size()), nullptr)) return false;
    if (nul == std::string_view::npos) return true;
    bytes.remove_prefix(nul + 1);
  }
}

Keychain::Keychain(std::unique_ptr<SecretBackend> primary, std::unique_ptr<SecretBackend> legacy,
                   std::function<void(std::string_view)> warn)
    : primary_(std::move(primary)),
      legacy_(std::move(legacy)),
      warn_(warn ? std::move(warn) : to_standard_error) {}

Result<std::optional<std::string>> Keychain::get(std::string_view account) {
  std::lock_guard held(keychain_lock());
  auto found = primary_->lookup(account);
  if (!found) return found.error();
  if (*found) return as_text(std::move(**found));

  auto legacy = legacy_->lookup(account);
  if (!legacy) return legacy.error();
  if (!*legacy) return std::optional<std::string>();
  std::string bytes = std::move(**legacy);
  if (auto moved = primary_->store(account, bytes); moved) {
    (void)legacy_->clear(account);  // the item is in the primary store now, whatever this says
  } else {
    warn_(std::string(kMoveFailedLine) + moved.error().text);
  }
  return as_text(std::move(bytes));
}

Result<void> Keychain::set(std::string_view account, std::string_view bytes) {
  std::lock_guard held(keychain_lock());
  return primary_->store(account, bytes);
}

Result<void> Keychain::remove(std::string_view account) {
  std::lock_guard held(keychain_lock());
  if (auto cleared = primary_->clear(account); !cleared) return cleared;
  return legacy_->clear(account);
}

}  // namespace vorlin::host
