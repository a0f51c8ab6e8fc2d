/*
 * Calls on_lock_ for bus signals that come from the right sender. For each source the constructor
 * sets up a name watcher, which keeps name_owner current, and a signal subscription, whose handler
 * passes that owner to lock_signal_counts. Until the watcher has reported an owner, signals from
 * that source are ignored.
 */
#include "shell/lock_signals.hpp"

#include "shell/gobject_ptr.hpp"

namespace vorlin::shell {

// Heap-allocated because both callbacks hold its raw address, which must stay put while watches_
// grows.
struct LockSignals::Watch {
  LockSignals* owner = nullptr;
  const LockSignalSource* source = nullptr;
  GObjectPtr<GDBusConnection> connection;
  std::string name_owner;  // unique name of the well-known name's current owner
  guint watch_id = 0;
  guint subscription = 0;
};

const std::vector<LockSignalSource>& lock_signal_sources() {
  static const std::vector<LockSignalSource> sources = {
      {G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", "org.freedesktop.login1.Manager",
       "PrepareForSleep", true},
      {G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", "org.freedesktop.login1.Session", "Lock",
       false},
      {G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", "org.freedesktop.ScreenSaver",
       "ActiveChanged", true},
      {G_BUS_TYPE_SESSION, "org.gnome.ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", true},
  };
  return sources;
}

bool lock_signal_counts(const LockSignalSource& source, std::string_view sender,
                        std::string_view owner, GVariant* parameters) {
  // The empty test comes first: a missing sender is passed as an empty text and would otherwise
  // equal an absent owner.
  if (owner.empty() || sender != owner) return false;
  if (!source.needs_true_argument) return true;
  // g_variant_get needs a value matching its format, so other shapes are turned away before it.
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return false;
  gboolean value = FALSE;
  g_variant_get(parameters, "(b)", &value);
  return value;
}

LockSignals::LockSignals(std::function<void()> on_lock) : on_lock_(std::move(on_lock)) {
  // One slot per bus, so sources on the same bus share a connection; a failed slot stays empty and
  // is tried again for the next source.
  GObjectPtr<GDBusConnection> buses[2];
  for (const LockSignalSource& source : lock_signal_sources()) {
    auto& bus = buses[source.bus == G_BUS_TYPE_SYSTEM ? 0 : 1];
    if (!bus) {
      GError* error = nullptr;
      bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(source.bus, nullptr, &error));
      g_clear_error(&error);
    }
    if (!bus) continue;

    auto w = std::make_unique<Watch>();
    w->owner = this;
    w->source = &source;
    w->connection = bus;
    // A string_view promises no terminating zero, so the C calls get std::string copies.
    const std::string name(source.owner_name);
    w->watch_id = g_bus_watch_name_on_connection(
        bus.get(), name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar* unique, gpointer data) {
          static_cast<Watch*>(data)->name_owner = unique ? unique : "";
        },
        +[](GDBusConnection*, const gchar*, gpointer data) {
          static_cast<Watch*>(data)->name_owner.clear();
        },
        w.get(), nullptr);
    const std::string iface(source.interface), member(source.member);
    w->subscription = g_dbus_connection_signal_subscribe(
        bus.get(), name.c_str(), iface.c_str(), member.c_str(), nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
            GVariant* parameters, gpointer data) {
          auto* watch = static_cast<Watch*>(data);
          if (lock_signal_counts(*watch->source, sender ? sender : "", watch->name_owner,
                                 parameters))
            watch->owner->on_lock_();
        },
        w.get(), nullptr);
    watches_.push_back(std::move(w));
  }
}

LockSignals::~LockSignals() {
  // Both registrations end here, before watches_ frees the Watch objects they point to.
  for (auto& w : watches_) {
    g_dbus_connection_signal_unsubscribe(w->connection.get(), w->subscription);
    g_bus_unwatch_name(w->watch_id);
  }
}

}  // namespace vorlin::shell
