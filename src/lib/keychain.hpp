// The two short texts the host keeps for the interface in the user's secret store: the
// sign-in token (account "session") and the lock-PIN copy (account "lock-pin"). Both are
// opaque here: the bytes given are stored and handed back unchanged.
//
// Items live under our own schema (the primary store). Items written earlier by other
// tools (`secret-tool store service … account …`) may sit under the generic schema (the
// legacy store): a read that finds nothing in the primary store looks there and moves the
// item over. The algorithm runs over two backends of one small interface, so the tests
// drive every branch with fakes; secret_service.hpp has the libsecret ones.
#pragma once

#include "common/result.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vorlin::host {

inline constexpr std::string_view kSessionAccount = "session";
inline constexpr std::string_view kLockPinAccount = "lock-pin";

// Written to standard error (with a line break) each time a read could not move a legacy
// item, followed by the store's error text.
inline constexpr std::string_view kMoveFailedLine =
    "vorlin: the token didn't move to the data protection keychain: ";

// One store of items, one per account.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  // The item's bytes; none when there is no item.
  virtual Result<std::optional<std::string>> lookup(std::string_view account) = 0;
  // Adds the item, or replaces the one there.
  virtual Result<void> store(std::string_view account, std::string_view bytes) = 0;
  // Removes the item; nothing there is success.
  virtual Result<void> clear(std::string_view account) = 0;
};

class Keychain {
 public:
  // `warn` receives each standard-error line (without its line break); by default it is
  // written to standard error.
  Keychain(std::unique_ptr<SecretBackend> primary, std::unique_ptr<SecretBackend> legacy,
           std::function<void(std::string_view line)> warn = {});

  // The text, or none when no item exists or its bytes are not UTF-8 (the item stays).
  // An item found only in the legacy store is moved to the primary one first.
  Result<std::optional<std::string>> get(std::string_view account);
  // Writes the primary item; the legacy store is neither consulted nor changed.
  Result<void> set(std::string_view account, std::string_view bytes);
  // Removes the item from both stores; a failing primary store leaves the legacy one alone.
  Result<void> remove(std::string_view account);

 private:
  std::unique_ptr<SecretBackend> primary_;
  std::unique_ptr<SecretBackend> legacy_;
  std::function<void(std::string_view)> warn_;
};

// Whether `bytes` are UTF-8 text (NUL characters included).
bool is_utf8(std::string_view bytes);

}  // namespace vorlin::host
