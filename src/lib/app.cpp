/*
 * Starts the host process in a fixed order: build the context on its own thread, claim the single
 * instance on the session bus, open the display, then wire commands, operations and links into one
 * shell and enter the GTK loop. A launch that finds another instance running stops after the
 * second step, so it needs no display. The static Instance and CommandHost are filled in piece by
 * piece, because callbacks without captures read them once the loop runs. Several callbacks borrow
 * the context by reference; it stays valid because run_app_with leaves only through exit.
 */
#include "lib/app.hpp"

#include "lib/context_thread.hpp"
#include "lib/dispatch.hpp"
#include "lib/embedded_assets.hpp"
#include "lib/installed_copy.hpp"
#include "lib/notification_log.hpp"
#include "lib/secret_service.hpp"
#include "lib/serve_embedded_asset.hpp"
#include "lib/window_icon.hpp"
#include "shell/lock_signals.hpp"
#include "shell/main_thread.hpp"
#include "shell/net_services.hpp"
#include "shell/services.hpp"
#include "shell/test_driver.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace vorlin::host {

namespace {

[[noreturn]] void fail(const std::string& message, int status) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(status);
}

// Turns the context's decision into the shell's result: a refusal becomes the error text, and an
// allowed call yields the target held by the decision, not the one passed in. The gate keeps a
// reference, so the context must outlive it.
shell::PermissionGate permission_gate(const config::AppContext& context) {
  return [&context](const shell::CallContext& caller, std::string_view operation,
                    std::optional<std::string_view> target) -> Result<std::string> {
    const config::Decision d = context.permissions.check(
        config::Caller{caller.window, caller.page_uri, true}, operation, target);
    if (!d) return Error{d.refusal};
    return d.target;
  };
}

// The arguments the program was started with (after its own path); the process entry
// takes none of its own.
std::vector<std::string> process_arguments() {
  std::vector<std::string> args;
  gchar* contents = nullptr;
  gsize size = 0;
  if (!g_file_get_contents("/proc/self/cmdline", &contents, &size, nullptr)) return args;
  std::string_view all(contents, size);
  bool first = true;
  while (!all.empty()) {
    const std::size_t end = all.find('\0');
    if (!first) args.emplace_back(all.substr(0, end));
    first = false;
    if (end == std::string_view::npos) break;
    all.remove_prefix(end + 1);
  }
  g_free(contents);
  return args;
}

// One running instance per user session, through GApplication's uniqueness on the session
// bus: a later launch hands its links to the running instance (the action "open-links") or,
// without links, asks it to show its main window, and then ends. Without a session bus every
// launch runs on its own.
struct Instance {
  GApplication* app = nullptr;
  shell::Shell* shell = nullptr;  // set once the shell exists
  std::shared_ptr<shell::IncomingLinks> links;
  std::vector<std::string> schemes;
};

void present_main_window(const Instance& instance) {
  if (!instance.shell) return;
  // The lookup yields null while no window labelled "main" exists, and then nothing is raised.
  if (GtkWindow* main = instance.shell->gtk_window("main")) gtk_window_present(main);
}

GApplication* register_instance(Instance& instance, const std::string& identifier) {
  // An identifier that is not a valid application id becomes null. GApplication then does no
  // uniqueness check, so such a launch is never remote and runs on its own.
  GApplication* app = g_application_new(
      g_application_id_is_valid(identifier.c_str()) ? identifier.c_str() : nullptr,
      static_cast<GApplicationFlags>(0));
  // The action is added before registration because registering exports the application's actions
  // on the bus, and a later launch may call it from then on. The handler data is the Instance's
  // address, so that object must stay in place for the process.
  GSimpleAction* open_links = g_simple_action_new("open-links", G_VARIANT_TYPE_STRING_ARRAY);
  g_signal_connect(open_links, "activate",
                   G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer data) {
                     auto* inst = static_cast<Instance*>(data);
                     std::vector<std::string> handed;
                     gsize n = 0;
                     const gchar** strv = parameter ? g_variant_get_strv(parameter, &n) : nullptr;
                     for (gsize i = 0; i < n; ++i) handed.emplace_back(strv[i]);
                     // Only the array is freed: its strings belong to the variant, and handed
                     // already holds copies. A null array is fine for g_free.
                     g_free(strv);
                     // Another process on the bus chose these: only links of our schemes pass.
                     const auto links = shell::links_among(handed, inst->schemes);
                     // When no link passes the filter, the main window is not raised either.
                     if (links.empty()) return;
                     present_main_window(*inst);
                     if (inst->links) inst->links->received(links);
                   }),
                   &instance);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(open_links));
  g_object_unref(open_links);
  g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                     present_main_window(*static_cast<Instance*>(data));
                   }),
                   &instance);
  GError* error = nullptr;
  if (!g_application_register(app, nullptr, &error)) {
    const std::string text = error ? error->message : "cannot register the application";
    g_clear_error(&error);
    fail("error while running Vorlin: " + text, 1);
  }
  return app;
}

// In a later launch: hands the links over to the running instance and ends the process.
[[noreturn]] void hand_over_and_exit(GApplication* app, const std::vector<std::string>& links) {
  // Activating a remote application emits "activate" in the running instance, whose handler raises
  // the main window. With links, the action is forwarded the same way and its handler does the
  // raising.
  if (links.empty()) {
    g_application_activate(app);
  } else {
    std::vector<const gchar*> strv;
    for (const auto& l : links) strv.push_back(l.c_str());
    // The explicit length means strv needs no terminating null. The variant copies the strings,
    // and the action call takes over its floating reference.
    g_action_group_activate_action(
        G_ACTION_GROUP(app), "open-links",
        g_variant_new_strv(strv.data(), static_cast<gssize>(strv.size())));
  }
  // The call above is only queued for sending. Without this flush, the exit below could end the
  // process before the message has left.
  if (GDBusConnection* bus = g_application_get_dbus_connection(app))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  std::exit(0);
}

// Every window that sets no icon of its own shows the context's window icon.
void use_window_icon(const config::WindowIcon& icon) {
  if (icon.rgba.empty()) return;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  // Pixels are 8-bit RGBA rows without padding, so a row takes width * 4 bytes: a 32 by 32 icon
  // has 128 bytes a row and 4096 in all. The pixbuf holds its own reference to the bytes, and GTK
  // its own to the pixbuf, so both are released here.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width) * 4);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

// The updater of this copy: it updates itself only when it is an installed copy whose
// executable the user may replace, remembered as it was at start.
shell::UpdaterConfig updater_config(const config::Configuration& c, const std::string& executable) {
  shell::UpdaterConfig u;
  u.endpoints = c.updater.endpoints;
  u.key.key_id = c.updater.key.key_id;
  u.key.key = c.updater.key.public_key;
  u.current_version = c.version;
  // Otherwise install_path stays empty, which run_app_with reads as "no updates" when it sets the
  // page features.
  if (auto copy = installed_copy(executable, c.identifier); copy && copy->writable)
    u.install_path = copy->executable;
  return u;
}

// Must run after hooks.updater has been assigned, since that assignment would overwrite the feed
// and key set here. A keepalive of zero or less is ignored, and a key that does not decode leaves
// the configured one in place.
void apply_test_overrides(const shell::TestOverrides& o, shell::ServiceHooks& hooks) {
  hooks.dialogs = o.dialogs;
  if (o.socket_keepalive && *o.socket_keepalive > 0)
    hooks.websocket_keepalive = *o.socket_keepalive;
  if (o.update_feed) {
    hooks.updater.endpoints = {*o.update_feed};
    hooks.updater.loopback_http = true;
  }
  if (o.update_key) {
    if (auto key = config::decode_minisign_pubkey(*o.update_key)) {
      hooks.updater.key.key_id = key->key_id;
      hooks.updater.key.key = key->public_key;
    }
  }
}

}  // namespace

// Copies field by field, so a setting added to the configuration has no effect on windows until it
// is also copied here.
shell::WindowOptions window_options_from(const config::WindowConfig& w, const std::string& url) {
  shell::WindowOptions s;
  s.label = w.label;
  s.url = url;
  s.title = w.title;
  s.width = w.width;
  s.height = w.height;
  s.min_width = w.min_width;
  s.min_height = w.min_height;
  s.max_width = w.max_width;
  s.max_height = w.max_height;
  s.resizable = w.resizable;
  s.visible = w.visible;
  s.decorations = w.decorations;
  s.center = w.center;
  s.maximized = w.maximized;
  s.fullscreen = w.fullscreen;
  s.always_on_top = w.always_on_top;
  return s;
}

void emit_lock_sheets(shell::Shell& shell) { shell.emit("lock-sheets", nullptr); }

Result<void> setup_app(shell::Shell& shell, const config::AppContext& context) {
  auto main = context.main_window();
  if (!main) return main.error();
  if (auto opened = shell.create_window(window_options_from(**main, kWindowUrl)); !opened)
    return opened;

  // Screen lock, sleep and the app being put away (all windows iconified) each lock the
  // sheets again; the watchers live as long as the process.
  static shell::LockSignals* signals =
      new shell::LockSignals([&shell] { emit_lock_sheets(shell); });
  (void)signals;
  // Like the lock watcher, this callback holds the shell by reference, so the shell passed in has
  // to live as long as the process.
  shell.on_all_iconified([&shell] { emit_lock_sheets(shell); });
  return {};
}

void run_app() {
  run_app_with([] {
    return config::build_app_context({&embedded_assets(), script_hashes(), window_icon()});
  });
}

void run_app_with(const ContextBuilder& build) {
  std::unique_ptr<const config::AppContext> context;
  // The body writes context through a reference; the call returns only after the thread has been
  // joined, so reading it afterwards needs no lock. A failed build exits from that thread with
  // status 101.
  const bool started = run_on_context_thread([&] {
    auto built = build();
    if (!built) {
      std::fprintf(stderr, "the generated application context failed during creation: %s\n",
                   built.error().text.c_str());
      std::fflush(stderr);
      std::exit(101);
    }
    context = std::move(*built);
  });
  if (!started) fail("unable to create thread with 8MiB stack", 101);

  const config::AppContext& ctx = *context;
  // Worked out before registration because both outcomes need them: a remote launch hands them
  // over, and the first instance gives them to IncomingLinks.
  const std::vector<std::string> launch_links =
      shell::links_among(process_arguments(), ctx.configuration.deep_link.schemes);
  static Instance instance;  // its actions live as long as the process
  instance.schemes = ctx.configuration.deep_link.schemes;
  instance.app = register_instance(instance, ctx.configuration.identifier);
  if (g_application_get_is_remote(instance.app)) hand_over_and_exit(instance.app, launch_links);

  // Comes after the remote check, so a launch that only hands over its links never opens the
  // display.
  if (!gtk_init_check(nullptr, nullptr))
    fail("error while running Vorlin: cannot open the display", 1);
  use_window_icon(ctx.window_icon);

  const std::optional<std::string> policy = ctx.configuration.csp;
  const shell::AssetTable* assets = ctx.assets ? ctx.assets : &embedded_assets();

  shell::ShellOptions options;
  options.scheme = "vorlin";
  options.data_folder = "vorlin";
  // The handler keeps its own copy of the policy but only a pointer to the asset table, which
  // therefore has to outlive the shell.
  options.serve = [assets, policy](std::string_view path) {
    return serve_embedded_asset(*assets, path, policy);
  };
  // What the commands reach; it outlives every task (the process).
  static CommandHost commands;
  commands.application_id = ctx.configuration.identifier;
  // Reads the static commands object without capturing it. Its remaining fields, among them the
  // shell, are set further down, before gtk_main starts.
  options.on_command = [](shell::Shell&, const shell::CallContext& caller, const std::string& name,
                          const nlohmann::json& args, shell::Reply reply) {
    return dispatch_command(commands, CommandCall{name, args, caller.window}, std::move(reply));
  };
  options.command_not_found = [](std::string_view name) { return command_not_found_error(name); };
  shell::ServiceHooks hooks;
  hooks.gate = permission_gate(ctx);
  // Records the path with the context's permissions, the same object that commands.chosen_file
  // questions through check_chosen.
  hooks.file_chosen = [&ctx](const std::string& path) {
    ctx.permissions.writable_files().add_chosen(path);
  };
  hooks.executable = running_executable();
  hooks.updater = updater_config(ctx.configuration, hooks.executable);
  const shell::TestOverrides overrides = shell::test_overrides_from_environment();
  apply_test_overrides(overrides, hooks);
  // Has to be set before options is moved into the shell. A copy the user may not replace reports
  // false here, although commands.installed is true for it.
  options.page_features = {{"updates", !hooks.updater.install_path.empty()}};
  // Must exist before on_operation is built, because that lambda copies hooks as they are at that
  // point. Instance, hooks and the window callbacks then share this one object. An empty window
  // name sends the event without a target label.
  hooks.links = std::make_shared<shell::IncomingLinks>(
      launch_links, [](const std::string& window, const std::vector<std::string>& links) {
        if (instance.shell)
          instance.shell->emit(shell::kIncomingLinksEvent, nlohmann::json(links),
                               window.empty() ? std::nullopt : std::optional<std::string>(window));
      });
  instance.links = hooks.links;
  options.on_operation = [hooks](shell::Shell& s, const shell::CallContext& caller,
                                 const std::string& name, const nlohmann::json& args,
                                 shell::Reply reply) {
    shell::run_operation(s, hooks, caller, name, args, std::move(reply));
  };
  auto* app = new shell::Shell(std::move(options));  // lives for the process
  instance.shell = app;
  commands.shell = app;
  commands.installed = installed_copy(hooks.executable, commands.application_id).has_value();
  commands.keychain = secret_service_keychain(commands.application_id);
  commands.notification_log =
      std::make_shared<const NotificationLog>(notification_log_from_environment());
  commands.dialogs = overrides.dialogs;
  commands.chosen_file = [&ctx](const std::string& path) -> Result<void> {
    const config::Decision d = ctx.permissions.check_chosen(path);
    if (!d) return Error{d.refusal};
    return {};
  };
  // Quitting the loop makes gtk_main return, and the process then exits with status 0.
  app->on_last_window_closed([] { gtk_main_quit(); });
  // A closed window loses its connections and its place among the link receivers; a page that is
  // merely left, below, is only reported to the links.
  app->on_window_closed([links = hooks.links](const std::string& label) {
    shell::close_window_connections(label);
    links->page_left(label);
  });
  app->on_page_left([links = hooks.links](const std::string& label) { links->page_left(label); });
  shell::attach_test_driver_from_environment(*app, "main");

  // The setup hook runs once the event loop is running.
  shell::defer_on_main([app, &ctx] {
    if (auto set_up = setup_app(*app, ctx); !set_up)
      fail("failed to setup app: error encountered during setup hook: " + set_up.error().text, 1);
  });
  gtk_main();
  std::exit(0);
}

}  // namespace vorlin::host
