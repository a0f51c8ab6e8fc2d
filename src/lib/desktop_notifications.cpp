/*
 * Reads the desktop's notification state from two sources, the GSettings switch and the session
 * bus, and turns it into a permission word or log lines. Bus questions go through
 * call_on_session_bus, which returns at once; the answer arrives later in a callback run by the
 * main loop, so these callbacks own copies of what they need. A missing switch counts as allowed
 * throughout, and only an explicit false turns notifications off.
 */
#include "lib/desktop_notifications.hpp"

#include "lib/notification_log.hpp"
#include "shell/gobject_ptr.hpp"

#include <gio/gio.h>

#include <cctype>
#include <functional>

namespace vorlin::host {

namespace {

using shell::GErrorSlot;
using shell::GObjectPtr;

// Gets the session bus, then calls `method` on it; `then` receives the reply, or the error.
struct BusCall {
  std::string destination, path, interface, method;
  GVariant* args = nullptr;  // floating
  // Both arguments are borrowed: they are released as soon as this returns, so it must neither
  // free nor keep them.
  std::function<void(GVariant* reply, GError* error)> then;
};

void call_on_session_bus(BusCall request) {
  // The request moves to the heap because it has to survive two asynchronous steps. Each callback
  // takes it back into a unique_ptr, and the first releases it again when it starts the method
  // call.
  auto* pending = new BusCall(std::move(request));
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<BusCall> call(static_cast<BusCall*>(data));
        GError* error = nullptr;
        auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, &error));
        if (!bus) {
          // No call will consume the floating arguments on this path, so they are sunk and
          // released here.
          if (call->args) g_variant_unref(g_variant_ref_sink(call->args));
          call->then(nullptr, error);
          g_clear_error(&error);
          return;
        }
        BusCall* raw = call.release();
        g_dbus_connection_call(
            bus.get(), raw->destination.c_str(), raw->path.c_str(), raw->interface.c_str(),
            raw->method.c_str(), raw->args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<BusCall> call(static_cast<BusCall*>(data));
              GError* error = nullptr;
              GVariant* reply =
                  g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
              call->then(reply, error);
              if (reply) g_variant_unref(reply);
              g_clear_error(&error);
            },
            raw);
      },
      pending);
}

}  // namespace

std::string app_switch_path(std::string_view application_id) {
  std::string id;
  for (char c : application_id) {
    const auto u = static_cast<unsigned char>(c);
    // The 0x80 test keeps letters outside ASCII out whatever the locale, and each of their bytes
    // becomes its own hyphen. "org.Example_App2" gives "org-example-app2".
    id += std::isalnum(u) && u < 0x80 ? static_cast<char>(std::tolower(u)) : '-';
  }
  return "/org/gnome/desktop/notifications/application/" + id + "/";
}

std::optional<bool> app_switch(std::string_view application_id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return std::nullopt;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kAppSwitchSchema.data(), TRUE);
  if (!schema) return std::nullopt;
  std::optional<bool> enabled;
  // GSettings aborts the process when asked for a key its schema lacks, so the key is checked
  // first. Without it the result stays empty, as with a missing schema.
  if (g_settings_schema_has_key(schema, kAppSwitchKey.data())) {
    const std::string path = app_switch_path(application_id);
    auto settings =
        GObjectPtr<GSettings>::adopt(g_settings_new_full(schema, nullptr, path.c_str()));
    enabled = g_settings_get_boolean(settings.get(), kAppSwitchKey.data());
  }
  g_settings_schema_unref(schema);
  return enabled;
}

std::string_view permission_word(std::optional<bool> app_switch, bool server_running) {
  // An empty optional does not equal false, so no switch with a running server gives "on", and no
  // switch without a server gives "off".
  return app_switch == false || !server_running ? "off" : "on";
}

void read_notification_permission(const std::string& application_id,
                                  shell::OneShot<std::string>::Sender answer) {
  const std::optional<bool> enabled = app_switch(application_id);
  // A switch that is off settles the word by itself, so the bus is not asked and the server
  // argument makes no difference.
  if (enabled == false) {
    answer.send(std::string(permission_word(enabled, true)));
    return;
  }
  call_on_session_bus({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "NameHasOwner", g_variant_new("(s)", kNotificationsName.data()),
                       [enabled, answer](GVariant* reply, GError*) {
                         gboolean owned = FALSE;
                         // A failed call or a reply of another type leaves owned at FALSE, so the
                         // word becomes "off".
                         if (reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(b)")))
                           g_variant_get(reply, "(b)", &owned);
                         answer.send(std::string(permission_word(enabled, owned)));
                       }});
}

std::string authorization_failed_line(const GError& error) {
  return "authorization failed: " + std::string(g_quark_to_string(error.domain)) + " " +
         std::to_string(error.code) + ": " + (error.message ? error.message : "") + " {}";
}

std::string authorization_answered_line(bool granted) {
  return std::string("authorization answered: granted ") + (granted ? "true" : "false");
}

void register_for_push(const std::string& application_id,
                       std::shared_ptr<const NotificationLog> log) {
  call_on_session_bus({std::string(kNotificationsName), "/org/freedesktop/Notifications",
                       std::string(kNotificationsName), "GetServerInformation", nullptr,
                       [application_id, log](GVariant* reply, GError* error) {
                         if (!reply) {
                           if (error) log->append(authorization_failed_line(*error));
                           return;
                         }
                         // The switch is read when the reply arrives, not when the request was
                         // made. Any reply from the server counts as granted unless the switch is
                         // explicitly off.
                         log->append(
                             authorization_answered_line(app_switch(application_id) != false));
                       }});
  // The registration itself, requested without waiting for the authorization's answer.
  log->append(kPushUnavailableLine);
}

}  // namespace vorlin::host
