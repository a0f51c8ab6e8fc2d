// The keychain's stores on the desktop's Secret Service (libsecret): the primary store of
// our own schema, and the legacy store of the generic schema that `secret-tool store`
// writes. Both find items by the attributes service (the application identifier) and
// account; each schema's lookups see only its own items.
#pragma once

#include "lib/keychain.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace vorlin::host {

inline constexpr std::string_view kCredentialSchema = "com.yuxo.vorlin.Credential";
inline constexpr std::string_view kGenericSchema = "org.freedesktop.Secret.Generic";

// The label an item of `account` gets in the user's keyring.
std::string_view credential_label(std::string_view account);

// Items of our schema, written to the default collection.
std::unique_ptr<SecretBackend> credential_store(std::string application_id);
// Items of the generic schema; only read and removed.
std::unique_ptr<SecretBackend> generic_store(std::string application_id);

// The keychain over both.
std::shared_ptr<Keychain> secret_service_keychain(const std::string& application_id);

}  // namespace vorlin::host
