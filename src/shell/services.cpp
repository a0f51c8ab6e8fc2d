#include "shell/services.hpp"

#include "shell/gobject_ptr.hpp"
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

// A handler whose answer is ready when it returns.
template <Outcome (*Body)(const OperationCall&)>
void answered(const OperationCall& call, Reply reply) {
  reply(Body(call));
}

Outcome no_window(const std::string& label) {
  return Error{"no window labelled \"" + label + "\""};
}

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
GtkWindow* parent_of(const OperationCall& call) {
  return call.shell.gtk_window(call.caller.window);
}

// ------------------------------------------------------------------ clipboard

Outcome clipboard_write_text(const OperationCall& call) {
  auto text = string_arg(call.args, "text");
  if (!text) return call.bad("text");
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text->c_str(), static_cast<gint>(text->size()));
  gtk_clipboard_store(clipboard);
  return nlohmann::json(nullptr);
}

// Base64 text decoded; GLib skips what is not Base64.
std::string decode_base64(const std::string& text) {
  gsize size = 0;
  GLibPtr<guchar> bytes(g_base64_decode(text.c_str(), &size));
  return std::string(reinterpret_cast<const char*>(bytes.get()), size);
}

Outcome clipboard_write_image(const OperationCall& call) {
  auto data = string_arg(call.args, "png");  // Base64 of PNG bytes
  if (!data) return call.bad("png");
  const std::string bytes = decode_base64(*data);
  auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  GErrorSlot error;
  const bool ok =
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                              bytes.size(), error.out()) &&
      gdk_pixbuf_loader_close(loader.get(), error.out());
  if (!ok) {
    const std::string text = error.text("not a PNG image");
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    return Error{text};
  }
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_image(clipboard, gdk_pixbuf_loader_get_pixbuf(loader.get()));
  gtk_clipboard_store(clipboard);
  return nlohmann::json(nullptr);
}

// ------------------------------------------------------------------ dialogs

void dialog_message(const OperationCall& call, Reply reply) {
  auto message = string_arg(call.args, "message");
  if (!message) return reply(call.bad("message"));
  const bool ask = string_arg(call.args, "kind").value_or("ok") == "ok-cancel";
  // The dialog belongs to GTK's list of toplevels until it is destroyed.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent_of(call), GTK_DIALOG_DESTROY_WITH_PARENT,
                             ask ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                             ask ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", message->c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), string_arg(call.args, "title").value_or("").c_str());
  auto* held = new Reply(std::move(reply));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     std::unique_ptr<Reply> r(static_cast<Reply*>(data));
                     (*r)(nlohmann::json(response == GTK_RESPONSE_OK));
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   held);
  gtk_widget_show(dialog);
}

// An open save dialog: it holds the chooser's reference until the user has answered.
struct SaveDialog {
  Reply reply;
  std::function<void(const std::string&)> file_chosen;
  GObjectPtr<GtkFileChooserNative> chooser;
};

void dialog_save(const OperationCall& call, Reply reply) {
  const Args& args = call.args;
  auto chooser = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      string_arg(args, "title").value_or("Save").c_str(), parent_of(call),
      GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser.get());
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
      GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser sinks it
      gtk_file_filter_set_name(filter, f.value("name", "").c_str());
      if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array())
        for (const auto& e : *ext)
          if (e.is_string())
            gtk_file_filter_add_pattern(filter, ("*." + e.get<std::string>()).c_str());
      gtk_file_chooser_add_filter(fc, filter);
    }
  }
  GtkNativeDialog* native = GTK_NATIVE_DIALOG(chooser.get());
  auto* held = new SaveDialog{std::move(reply), call.hooks.file_chosen, std::move(chooser)};
  g_signal_connect(native, "response",
                   G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     std::unique_ptr<SaveDialog> s(static_cast<SaveDialog*>(data));
                     nlohmann::json answer = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GLibPtr<gchar> path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d)));
                       if (path) {
                         if (s->file_chosen) s->file_chosen(path.get());
                         answer = path.get();
                       }
                     }
                     s->reply(std::move(answer));
                   }),
                   held);
  gtk_native_dialog_show(native);
}

// ------------------------------------------------------------------ files and opener

Outcome write_bytes(const std::string& path, const std::string& bytes) {
  GErrorSlot error;
  if (!g_file_set_contents(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                           error.out()))
    return Error{error.text("cannot write " + path)};
  return nlohmann::json(nullptr);
}

Outcome fs_write_text_file(const OperationCall& call) {
  auto contents = string_arg(call.args, "contents");
  if (!contents) return call.bad("contents");
  return write_bytes(call.target, *contents);
}

Outcome fs_write_file(const OperationCall& call) {
  auto data = string_arg(call.args, "data");  // Base64
  if (!data) return call.bad("data");
  return write_bytes(call.target, decode_base64(*data));
}

Outcome open_with_default_app(const std::string& uri) {
  GErrorSlot error;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out()))
    return Error{error.text("cannot open " + uri)};
  return nlohmann::json(nullptr);
}

Outcome opener_open_url(const OperationCall& call) { return open_with_default_app(call.target); }

Outcome opener_open_path(const OperationCall& call) {
  GLibPtr<gchar> uri(g_filename_to_uri(call.target.c_str(), nullptr, nullptr));
  if (!uri) return Error{"not a file path: " + call.target};
  return open_with_default_app(uri.get());
}

// ------------------------------------------------------------------ links and process

Outcome deep_link_get_current(const OperationCall& call) {
  return call.hooks.links ? nlohmann::json(call.hooks.links->launch_links())
                          : nlohmann::json::array();
}

Outcome process_restart(const OperationCall&) {
  // Replaces this process with a fresh start of the same executable.
  GLibPtr<gchar> self(g_file_read_link("/proc/self/exe", nullptr));
  if (!self) return Error{"cannot find the running program"};
  char* argv[] = {self.get(), nullptr};
  execv(self.get(), argv);
  return Error{std::string("cannot restart: ") + g_strerror(errno)};
}

// ------------------------------------------------------------------ events

Outcome event_unlisten(const OperationCall& call) {
  if (!string_arg(call.args, "event")) return call.bad("event");
  return nlohmann::json(nullptr);  // delivery is filtered by the page's own listeners
}

void event_listen(const OperationCall& call, Reply reply) {
  auto event = string_arg(call.args, "event");
  if (!event) return reply(call.bad("event"));
  reply(nlohmann::json(nullptr));
  // Held incoming links go out once the page's listener is in place, after this reply.
  if (call.hooks.links)
    defer_on_main([links = call.hooks.links, window = call.caller.window, event = *event] {
      links->listened(window, event);
    });
}

Outcome emit_event(const OperationCall& call, std::optional<std::string> to) {
  auto event = string_arg(call.args, "event");
  if (!event) return call.bad("event");
  call.shell.emit(*event, call.args.value("payload", nlohmann::json(nullptr)), to);
  return nlohmann::json(nullptr);
}

Outcome event_emit(const OperationCall& call) { return emit_event(call, std::nullopt); }

Outcome event_emit_to(const OperationCall& call) {
  auto to = string_arg(call.args, "target");
  if (!to) return call.bad("target");
  return emit_event(call, to);
}

// ------------------------------------------------------------------ windows

Outcome webview_create_window(const OperationCall& call) {
  const Args& args = call.args;
  WindowOptions spec;
  auto label = string_arg(args, "label");
  auto url = string_arg(args, "url");
  if (!label) return call.bad("label");
  if (!url) return call.bad("url");
  spec.label = *label;
  spec.url = *url;
  spec.title = string_arg(args, "title").value_or("");
  spec.width = number_arg(args, "width").value_or(spec.width);
  spec.height = number_arg(args, "height").value_or(spec.height);
  spec.min_width = number_arg(args, "minWidth");
  spec.min_height = number_arg(args, "minHeight");
  if (auto it = args.find("visible"); it != args.end() && it->is_boolean())
    spec.visible = it->get<bool>();
  if (auto created = call.shell.create_window(spec); !created) return created.error();
  return nlohmann::json(nullptr);
}

Outcome window_list(const OperationCall& call) {
  return nlohmann::json(call.shell.window_labels());
}

Outcome window_destroy(const OperationCall& call) {
  const std::string label = string_arg(call.args, "label").value_or(call.caller.window);
  if (!call.shell.destroy_window(label)) return no_window(label);
  return nlohmann::json(nullptr);
}

Outcome window_theme(const OperationCall&) { return nlohmann::json(process_theme()); }

Outcome window_set_theme(const OperationCall& call) {
  auto it = call.args.find("theme");
  std::optional<std::string> theme;
  if (it != call.args.end() && it->is_string()) {
    theme = it->get<std::string>();
    if (*theme != "light" && *theme != "dark") return call.bad("theme");
  } else if (it != call.args.end() && !it->is_null()) {
    return call.bad("theme");
  }
  set_process_theme(theme);
  return nlohmann::json(nullptr);
}

Outcome window_start_dragging(const OperationCall& call) {
  GtkWindow* window = call.shell.gtk_window(call.caller.window);
  if (!window) return no_window(call.caller.window);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return Error{"no pointer to drag the window with"};
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  const guint32 time = gtk_get_current_event_time();
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, time ? time : GDK_CURRENT_TIME);
  return nlohmann::json(nullptr);
}

Outcome window_toggle_maximize(const OperationCall& call) {
  GtkWindow* window = call.shell.gtk_window(call.caller.window);
  if (!window) return no_window(call.caller.window);
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
  return nlohmann::json(nullptr);
}

// In the order the services are set up: HTTP, WebSocket, clipboard, dialogs, file system,
// opener, incoming links, updater, process; then the shell's own events, windows and web views.
constexpr std::array<OperationSpec, 29> kOperations = {{
    {"http:fetch", "url", http_fetch},
    {"http:fetch-cancel", "", http_fetch_cancel},
    {"websocket:connect", "", websocket_connect},
    {"websocket:send", "", websocket_send},
    {"clipboard:write-text", "", answered<clipboard_write_text>},
    {"clipboard:write-image", "", answered<clipboard_write_image>},
    {"dialog:save", "", dialog_save},
    {"dialog:message", "", dialog_message},
    {"fs:write-text-file", "path", answered<fs_write_text_file>},
    {"fs:write-file", "path", answered<fs_write_file>},
    {"opener:open-path", "path", answered<opener_open_path>},
    {"opener:open-url", "url", answered<opener_open_url>},
    {"deep-link:get-current", "", answered<deep_link_get_current>},
    {"updater:check", "", updater_check},
    {"updater:download", "", updater_download},
    {"updater:install", "", updater_install},
    {"updater:download-and-install", "", updater_download_and_install},
    {"process:restart", "", answered<process_restart>},
    {"event:listen", "", event_listen},
    {"event:unlisten", "", answered<event_unlisten>},
    {"event:emit", "", answered<event_emit>},
    {"event:emit-to", "", answered<event_emit_to>},
    {"webview:create-window", "", answered<webview_create_window>},
    {"window:list", "", answered<window_list>},
    {"window:destroy", "", answered<window_destroy>},
    {"window:theme", "", answered<window_theme>},
    {"window:set-theme", "", answered<window_set_theme>},
    {"window:start-dragging", "", answered<window_start_dragging>},
    {"window:toggle-maximize", "", answered<window_toggle_maximize>},
}};

}  // namespace

std::span<const OperationSpec> operation_table() { return kOperations; }

std::vector<std::string> links_among(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  for (const std::string& arg : arguments) {
    GLibPtr<gchar> scheme(g_uri_parse_scheme(arg.c_str()));
    if (!scheme) continue;
    for (const std::string& s : schemes) {
      if (g_ascii_strcasecmp(s.c_str(), scheme.get()) == 0 &&
          g_uri_is_valid(arg.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        links.push_back(arg);
        break;
      }
    }
  }
  return links;
}

void run_operation(Shell& shell, const ServiceHooks& hooks, const CallContext& caller,
                   const std::string& name, const nlohmann::json& args, Reply reply) {
  const OperationSpec* spec = nullptr;
  for (const auto& op : kOperations)
    if (op.name == name) spec = &op;
  if (!spec) return reply(Error{"no shell operation " + name});
  if (!args.is_object()) return reply(argument_error("operation", name, "", kArgumentsNotObject));
  std::optional<std::string> target;
  if (!spec->target_arg.empty()) {
    target = string_arg(args, spec->target_arg);
    if (!target) return reply(argument_error("operation", name, spec->target_arg));
  }
  const Result<std::string> checked =
      hooks.gate(caller, name, target ? std::optional<std::string_view>(*target) : std::nullopt);
  if (!checked) return reply(checked.error());
  const OperationCall call{shell,      hooks, caller,
                           spec->name, args,  checked->empty() && target ? *target : *checked};
  spec->run(call, std::move(reply));
}

}  // namespace vorlin::shell
