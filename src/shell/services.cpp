#include "shell/services.hpp"

#include "shell/main_thread.hpp"
#include "shell/net_services.hpp"

#include <gio/gio.h>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

namespace vorlin::shell {

namespace {

using Args = nlohmann::json;

struct Failure {
  std::string text;
};

std::optional<std::string> string_arg(const Args& args, std::string_view key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string arg_error(std::string_view op, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for operation `" + std::string(op) + "`";
}

std::optional<double> number_arg(const Args& args, std::string_view key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// In the order the services are set up: HTTP, WebSocket, clipboard, dialogs, file system,
// opener, incoming links, updater, process; then the shell's own events, windows and web views.
constexpr std::array<OperationSpec, 29> kOperations = {{
    {"http:fetch", "url"},
    {"http:fetch-cancel", ""},
    {"websocket:connect", ""},
    {"websocket:send", ""},
    {"clipboard:write-text", ""},
    {"clipboard:write-image", ""},
    {"dialog:save", ""},
    {"dialog:message", ""},
    {"fs:write-text-file", "path"},
    {"fs:write-file", "path"},
    {"opener:open-path", "path"},
    {"opener:open-url", "url"},
    {"deep-link:get-current", ""},
    {"updater:check", ""},
    {"updater:download", ""},
    {"updater:install", ""},
    {"updater:download-and-install", ""},
    {"process:restart", ""},
    {"event:listen", ""},
    {"event:unlisten", ""},
    {"event:emit", ""},
    {"event:emit-to", ""},
    {"webview:create-window", ""},
    {"window:list", ""},
    {"window:destroy", ""},
    {"window:theme", ""},
    {"window:set-theme", ""},
    {"window:start-dragging", ""},
    {"window:toggle-maximize", ""},
}};

// GTK 3 and WebKitGTK 4.1 have no per-window colour scheme: a page's prefers-color-scheme
// follows the process-wide dark-theme preference. Every window shows the same device-wide
// look, so the preference is set for the process; "none" puts back what the desktop gave.
struct ThemeSetting {
  bool captured = false;
  gboolean desktop_dark = FALSE;
};

ThemeSetting& theme_setting() {
  static ThemeSetting t;
  return t;
}

void set_process_theme(const std::optional<std::string>& theme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  ThemeSetting& t = theme_setting();
  if (!t.captured) {
    g_object_get(settings, "gtk-application-prefer-dark-theme", &t.desktop_dark, nullptr);
    t.captured = true;
  }
  const gboolean dark = theme ? (*theme == "dark") : t.desktop_dark;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

std::string process_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean dark = FALSE;
  if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark ? "dark" : "light";
}

// The calling window, as the parent of its dialogs.
GtkWindow* parent_of(Shell& shell, const CallContext& caller) {
  return shell.gtk_window(caller.window);
}

void message_dialog(Shell& shell, const CallContext& caller, const Args& args, Reply reply) {
  auto message = string_arg(args, "message");
  if (!message) return reply(BridgeRefusal{arg_error("dialog:message", "message")});
  const bool ask = string_arg(args, "kind").value_or("ok") == "ok-cancel";
  GtkWidget* dialog =
      gtk_message_dialog_new(parent_of(shell, caller), GTK_DIALOG_DESTROY_WITH_PARENT,
                             ask ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                             ask ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", message->c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), string_arg(args, "title").value_or("").c_str());
  auto* held = new Reply(std::move(reply));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     std::unique_ptr<Reply> r(static_cast<Reply*>(data));
                     (*r)(nlohmann::json(response == GTK_RESPONSE_OK));
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   held);
  gtk_widget_show(dialog);
}

struct SaveDialog {
  Reply reply;
  std::function<void(const std::string&)> file_chosen;
};

void save_dialog(Shell& shell, const CallContext& caller, const Args& args,
                 const ServiceHooks& hooks, Reply reply) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      string_arg(args, "title").value_or("Save").c_str(), parent_of(shell, caller),
      GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  if (auto name = string_arg(args, "defaultPath")) {
    if (g_path_is_absolute(name->c_str()))
      gtk_file_chooser_set_filename(fc, name->c_str());
    else
      gtk_file_chooser_set_current_name(fc, name->c_str());
  }
  if (auto filters = args.find("filters"); filters != args.end() && filters->is_array()) {
    for (const auto& f : *filters) {
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.value("name", "").c_str());
      if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array())
        for (const auto& e : *ext)
          if (e.is_string())
            gtk_file_filter_add_pattern(filter, ("*." + e.get<std::string>()).c_str());
      gtk_file_chooser_add_filter(fc, filter);  // takes the floating reference
    }
  }
  auto* held = new SaveDialog{std::move(reply), hooks.file_chosen};
  g_signal_connect(chooser, "response",
                   G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     std::unique_ptr<SaveDialog> s(static_cast<SaveDialog*>(data));
                     nlohmann::json answer = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                       if (path) {
                         if (s->file_chosen) s->file_chosen(path);
                         answer = path;
                         g_free(path);
                       }
                     }
                     s->reply(std::move(answer));
                     g_object_unref(d);
                   }),
                   held);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

Outcome write_bytes(const std::string& path, const void* data, std::size_t size) {
  GError* error = nullptr;
  if (!g_file_set_contents(path.c_str(), static_cast<const gchar*>(data), static_cast<gssize>(size),
                           &error)) {
    std::string text = error ? error->message : "cannot write " + path;
    g_clear_error(&error);
    return BridgeRefusal{text};
  }
  return nlohmann::json(nullptr);
}

Outcome open_with_default_app(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "cannot open " + uri;
    g_clear_error(&error);
    return BridgeRefusal{text};
  }
  return nlohmann::json(nullptr);
}

// Runs an operation that the check has allowed; `target` is the checked, normalised one.
Outcome perform(Shell& shell, const CallContext& caller, std::string_view op, const Args& args,
                const std::string& target) {
  if (op == "event:listen" || op == "event:unlisten") {
    if (!string_arg(args, "event")) return BridgeRefusal{arg_error(op, "event")};
    return nlohmann::json(nullptr);  // delivery is filtered by the page's own listeners
  }
  if (op == "event:emit" || op == "event:emit-to") {
    auto event = string_arg(args, "event");
    if (!event) return BridgeRefusal{arg_error(op, "event")};
    std::optional<std::string> to;
    if (op == "event:emit-to") {
      to = string_arg(args, "target");
      if (!to) return BridgeRefusal{arg_error(op, "target")};
    }
    shell.emit(*event, args.value("payload", nlohmann::json(nullptr)), to);
    return nlohmann::json(nullptr);
  }
  if (op == "webview:create-window") {
    WindowOptions spec;
    auto label = string_arg(args, "label");
    auto url = string_arg(args, "url");
    if (!label) return BridgeRefusal{arg_error(op, "label")};
    if (!url) return BridgeRefusal{arg_error(op, "url")};
    spec.label = *label;
    spec.url = *url;
    spec.title = string_arg(args, "title").value_or("");
    spec.width = number_arg(args, "width").value_or(spec.width);
    spec.height = number_arg(args, "height").value_or(spec.height);
    spec.min_width = number_arg(args, "minWidth");
    spec.min_height = number_arg(args, "minHeight");
    if (auto it = args.find("visible"); it != args.end() && it->is_boolean())
      spec.visible = it->get<bool>();
    if (auto error = shell.create_window(spec)) return BridgeRefusal{*error};
    return nlohmann::json(nullptr);
  }
  if (op == "window:list") return nlohmann::json(shell.window_labels());
  if (op == "window:destroy") {
    const std::string label = string_arg(args, "label").value_or(caller.window);
    if (!shell.destroy_window(label)) return BridgeRefusal{"no window labelled \"" + label + "\""};
    return nlohmann::json(nullptr);
  }
  if (op == "window:theme") return nlohmann::json(process_theme());
  if (op == "window:set-theme") {
    auto it = args.find("theme");
    std::optional<std::string> theme;
    if (it != args.end() && it->is_string()) {
      theme = it->get<std::string>();
      if (*theme != "light" && *theme != "dark") return BridgeRefusal{arg_error(op, "theme")};
    } else if (it != args.end() && !it->is_null()) {
      return BridgeRefusal{arg_error(op, "theme")};
    }
    set_process_theme(theme);
    return nlohmann::json(nullptr);
  }
  if (op == "window:start-dragging" || op == "window:toggle-maximize") {
    GtkWindow* window = shell.gtk_window(caller.window);
    if (!window) return BridgeRefusal{"no window labelled \"" + caller.window + "\""};
    if (op == "window:toggle-maximize") {
      if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
      else
        gtk_window_maximize(window);
      return nlohmann::json(nullptr);
    }
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return BridgeRefusal{"no pointer to drag the window with"};
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    const guint32 time = gtk_get_current_event_time();
    gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, time ? time : GDK_CURRENT_TIME);
    return nlohmann::json(nullptr);
  }
  if (op == "opener:open-url") return open_with_default_app(target);
  if (op == "opener:open-path") {
    gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
    if (!uri) return BridgeRefusal{"not a file path: " + target};
    Outcome r = open_with_default_app(uri);
    g_free(uri);
    return r;
  }
  if (op == "fs:write-text-file") {
    auto contents = string_arg(args, "contents");
    if (!contents) return BridgeRefusal{arg_error(op, "contents")};
    return write_bytes(target, contents->data(), contents->size());
  }
  if (op == "fs:write-file") {
    auto data = string_arg(args, "data");  // Base64
    if (!data) return BridgeRefusal{arg_error(op, "data")};
    gsize size = 0;
    guchar* bytes = g_base64_decode(data->c_str(), &size);
    Outcome r = write_bytes(target, bytes, size);
    g_free(bytes);
    return r;
  }
  if (op == "process:restart") {
    // Replaces this process with a fresh start of the same executable.
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    if (!self) return BridgeRefusal{"cannot find the running program"};
    char* argv[] = {self, nullptr};
    execv(self, argv);
    const std::string text = std::string("cannot restart: ") + g_strerror(errno);
    g_free(self);
    return BridgeRefusal{text};
  }
  if (op == "clipboard:write-image") {
    auto data = string_arg(args, "png");  // Base64 of PNG bytes
    if (!data) return BridgeRefusal{arg_error(op, "png")};
    gsize size = 0;
    guchar* bytes = g_base64_decode(data->c_str(), &size);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GError* error = nullptr;
    const bool ok = gdk_pixbuf_loader_write(loader, bytes, size, &error) &&
                    gdk_pixbuf_loader_close(loader, &error);
    g_free(bytes);
    if (!ok) {
      std::string text = error ? error->message : "not a PNG image";
      g_clear_error(&error);
      gdk_pixbuf_loader_close(loader, nullptr);
      g_object_unref(loader);
      return BridgeRefusal{text};
    }
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_image(clipboard, gdk_pixbuf_loader_get_pixbuf(loader));
    gtk_clipboard_store(clipboard);
    g_object_unref(loader);
    return nlohmann::json(nullptr);
  }
  if (op == "clipboard:write-text") {
    auto text = string_arg(args, "text");
    if (!text) return BridgeRefusal{arg_error(op, "text")};
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text->c_str(), static_cast<gint>(text->size()));
    gtk_clipboard_store(clipboard);
    return nlohmann::json(nullptr);
  }
  return BridgeRefusal{"no shell operation " + std::string(op)};
}

}  // namespace

std::span<const OperationSpec> operation_table() { return kOperations; }

std::vector<std::string> links_among(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  for (const std::string& arg : arguments) {
    gchar* scheme = g_uri_parse_scheme(arg.c_str());
    if (!scheme) continue;
    for (const std::string& s : schemes) {
      if (g_ascii_strcasecmp(s.c_str(), scheme) == 0 &&
          g_uri_is_valid(arg.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        links.push_back(arg);
        break;
      }
    }
    g_free(scheme);
  }
  return links;
}

void run_operation(Shell& shell, const ServiceHooks& hooks, const CallContext& caller,
                   const std::string& name, const nlohmann::json& args, Reply reply) {
  const OperationSpec* spec = nullptr;
  for (const auto& op : kOperations)
    if (op.name == name) spec = &op;
  if (!spec) {
    reply(BridgeRefusal{"no shell operation " + name});
    return;
  }
  if (!args.is_object()) {
    reply(BridgeRefusal{"invalid args for operation `" + name +
                        "`: the arguments must be a JSON object"});
    return;
  }
  std::optional<std::string> target;
  if (!spec->target_arg.empty()) {
    target = string_arg(args, spec->target_arg);
    if (!target) {
      reply(BridgeRefusal{arg_error(name, spec->target_arg)});
      return;
    }
  }
  const PermissionDecision decision =
      hooks.gate(caller, name, target ? std::optional<std::string_view>(*target) : std::nullopt);
  if (const auto* refused = std::get_if<Refused>(&decision)) {
    reply(BridgeRefusal{refused->text});
    return;
  }
  const std::string& checked = std::get<Allowed>(decision).target;
  if (run_net_operation(shell, caller, name, args, checked.empty() && target ? *target : checked,
                        reply))
    return;
  if (run_updater_operation(hooks.updater, name, args, reply)) return;
  if (name == "deep-link:get-current")
    return reply(hooks.links ? nlohmann::json(hooks.links->launch_links())
                             : nlohmann::json::array());
  if (name == "event:listen") {
    Outcome outcome = perform(shell, caller, name, args, checked);
    const bool listening = std::holds_alternative<nlohmann::json>(outcome);
    reply(std::move(outcome));
    // Held incoming links go out once the page's listener is in place, after this reply.
    if (listening && hooks.links)
      defer_on_main([links = hooks.links, window = caller.window,
                     event = *string_arg(args, "event")] { links->listened(window, event); });
    return;
  }
  if (name == "dialog:message") return message_dialog(shell, caller, args, std::move(reply));
  if (name == "dialog:save") return save_dialog(shell, caller, args, hooks, std::move(reply));
  reply(perform(shell, caller, name, args, checked.empty() && target ? *target : checked));
}

}  // namespace vorlin::shell
