/*
 * Keeps secrets through libsecret's synchronous calls, which block the calling thread until the
 * service answers. One class serves both stores, and only the schema pointer it is given tells
 * them apart. Failures travel as a GError, which is turned into text and freed in one place.
 */
#include "lib/secret_service.hpp"

#include <libsecret/secret.h>

namespace vorlin::host {

namespace {

// Flags none: a lookup matches the schema's name too, so it sees only that schema's items.
SecretSchema schema_named(std::string_view name) {
  SecretSchema schema{};
  // The schema keeps this pointer, not the text. That works because both names are string
  // literals, terminated and alive for the whole run.
  schema.name = name.data();
  schema.flags = SECRET_SCHEMA_NONE;
  // The entries after these two stay zeroed from the initialiser, and a null name ends the
  // attribute list.
  schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}
const SecretSchema kCredential = schema_named(kCredentialSchema);
const SecretSchema kGeneric = schema_named(kGenericSchema);

// The error's message, else its code.
Error error_text(GError* error) {
  // The error may be null, as when a store reports failure without setting one; the text is then
  // "error code 0".
  std::string text = error && error->message && *error->message
                         ? error->message
                         : "error code " + std::to_string(error ? error->code : 0);
  // The error is owned here and freed once its text has been copied.
  g_clear_error(&error);
  return Error{std::move(text)};
}

class LibsecretStore final : public SecretBackend {
 public:
  LibsecretStore(const SecretSchema* schema, std::string application_id)
      : schema_(schema), service_(std::move(application_id)) {}

  Result<std::optional<std::string>> lookup(std::string_view account) override {
    // The view need not end in a NUL, which libsecret's string arguments need, hence the copy.
    const std::string a(account);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(
        schema_, nullptr, &error, "service", service_.c_str(), "account", a.c_str(), nullptr);
    // A null value means "no item" only once an error has been ruled out.
    if (error) return error_text(error);
    if (!value) return std::optional<std::string>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to the value, so they are copied before it is released; the explicit length
    // keeps any NUL inside them.
    std::string copy(bytes ? bytes : "", bytes ? length : 0);
    secret_value_unref(value);
    return std::optional<std::string>(std::move(copy));
  }

  Result<void> store(std::string_view account, std::string_view bytes) override {
    const std::string a(account);
    SecretValue* value =
        secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
    GError* error = nullptr;
    const std::string label(credential_label(account));
    const gboolean stored = secret_password_store_binary_sync(
        schema_, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error, "service",
        service_.c_str(), "account", a.c_str(), nullptr);
    // Released before the result is tested, so success and failure both free it.
    secret_value_unref(value);
    if (!stored || error) return error_text(error);
    return {};
  }

  Result<void> clear(std::string_view account) override {
    const std::string a(account);
    GError* error = nullptr;
    // FALSE without an error: nothing matched.
    secret_password_clear_sync(schema_, nullptr, &error, "service", service_.c_str(), "account",
                               a.c_str(), nullptr);
    if (error) return error_text(error);
    return {};
  }

 private:
  // Borrowed: points to one of the two schema constants above, which live as long as the program.
  const SecretSchema* schema_;
  std::string service_;
};

}  // namespace

std::string_view credential_label(std::string_view account) {
  // Every account other than the lock PIN gets the sign-in label.
  return account == kLockPinAccount ? "Vorlin lock PIN copy" : "Vorlin sign-in token";
}

std::unique_ptr<SecretBackend> credential_store(std::string application_id) {
  return std::make_unique<LibsecretStore>(&kCredential, std::move(application_id));
}

std::unique_ptr<SecretBackend> generic_store(std::string application_id) {
  return std::make_unique<LibsecretStore>(&kGeneric, std::move(application_id));
}

std::shared_ptr<Keychain> secret_service_keychain(const std::string& application_id) {
  // Both arguments have the same type, so the order alone makes the first store primary and the
  // second legacy.
  return std::make_shared<Keychain>(credential_store(application_id),
                                    generic_store(application_id));
}

}  // namespace vorlin::host
