/*
 * Carries out the operations a page may ask for, from the clipboard, dialogs and files to windows
 * and events. run_operation looks the name up in kOperations, reads the target argument if the row
 * names one, passes the call through the gate and only then runs the handler. Handlers that finish
 * at once return an Outcome, which `answered` passes to the reply; the others take the reply with
 * them and may answer after run_operation has returned. A save dialog does so through a shared
 * SaveFlow that stays alive across its callbacks. The dark-theme preference is state of the whole
 * process, shared by its windows.
 */
#include "shell/services.hpp"

#include "shell/gobject_ptr.hpp"
#include "shell/main_thread.hpp"
#include "shell/net_services.hpp"

#include <gio/gio.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

namespace vorlin::shell {

namespace {

using Args = nlohmann::json;

// A handler whose answer is ready when it returns.
template <Outcome (*Body)(const OperationCall&)>
void answered(const OperationCall& call, Reply reply) {
  // The handler is a template argument, not a captured value, so each instance is a plain function
  // that the constexpr table can hold as an OperationBody pointer.
  reply(Body(call));
}

Outcome no_window(const std::string& label) {
  return Error{"no window labelled \"" + label + "\""};
}

// GTK 3 and WebKitGTK 4.1 have no per-window colour scheme: a page's prefers-color-scheme
// follows the process-wide dark-theme preference. Every window shows the same device-wide
// look, so the preference is set for the process; "none" puts back what the desktop gave.
struct ThemeSetting {
  // Set once the desktop's own value has been read; from then on the GTK setting may hold a value
  // written here, so it must not be read again as the desktop's.
  bool captured = false;
  gboolean desktop_dark = FALSE;
};

ThemeSetting& theme_setting() {
  static ThemeSetting t;
  return t;
}

// With a desktop preference of dark, a first call with "light" stores TRUE in desktop_dark and
// writes FALSE; a later call without a theme writes the stored TRUE back.
void set_process_theme(const std::optional<std::string>& theme) {
  GtkSettings* settings = gtk_settings_get_default();
  // Without default settings there is nothing to write to, and the call has no effect.
  if (!settings) return;
  ThemeSetting& t = theme_setting();
  if (!t.captured) {
    g_object_get(settings, "gtk-application-prefer-dark-theme", &t.desktop_dark, nullptr);
    t.captured = true;
  }
  // Here any string but "dark" counts as light; window_set_theme has already refused strings other
  // than the two names.
  const gboolean dark = theme ? (*theme == "dark") : t.desktop_dark;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

// Reads the live setting, so it reports the desktop's choice until a theme is set and the set one
// afterwards. Without settings the answer is "light".
std::string process_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean dark = FALSE;
  if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark ? "dark" : "light";
}

// The calling window, as the parent of its dialogs.
GtkWindow* parent_of(const OperationCall& call) {
  // May be null when the window is gone; GTK then shows the dialog without a parent.
  return call.shell.gtk_window(call.caller.window);
}

// ------------------------------------------------------------------ clipboard

Outcome clipboard_write_text(const OperationCall& call) {
  auto text = string_arg(call.args, "text");
  if (!text) return call.bad("text");
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text->c_str(), static_cast<gint>(text->size()));
  // Asks the clipboard manager to keep the text, since the data otherwise goes away with this
  // process.
  gtk_clipboard_store(clipboard);
  return nlohmann::json(nullptr);
}

// Base64 text decoded; GLib skips what is not Base64.
std::string decode_base64(const std::string& text) {
  // The length comes from the decoder and not from a terminator, because decoded bytes may contain
  // zeros.
  gsize size = 0;
  GLibPtr<guchar> bytes(g_base64_decode(text.c_str(), &size));
  return std::string(reinterpret_cast<const char*>(bytes.get()), size);
}

Outcome clipboard_write_image(const OperationCall& call) {
  auto data = string_arg(call.args, "png");  // Base64 of PNG bytes
  if (!data) return call.bad("png");
  const std::string bytes = decode_base64(*data);
  // The loader is fixed to PNG, so bytes of another image format fail here even if gdk-pixbuf
  // could read them.
  auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  GErrorSlot error;
  // A successful write is not enough: closing tells the loader that no more bytes follow, and that
  // is where a cut-off image can show up as an error.
  const bool ok =
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                              bytes.size(), error.out()) &&
      gdk_pixbuf_loader_close(loader.get(), error.out());
  if (!ok) {
    const std::string text = error.text("not a PNG image");
    // gdk-pixbuf expects a loader to be closed before its last reference goes, also after a failed
    // write. The error text has been taken by now, and this close reports nothing.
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
  // A missing or different kind gives the plain message with a single OK button.
  const bool ask = string_arg(call.args, "kind").value_or("ok") == "ok-cancel";
  // The dialog belongs to GTK's list of toplevels until it is destroyed.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent_of(call), GTK_DIALOG_DESTROY_WITH_PARENT,
                             ask ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                             ask ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", message->c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), string_arg(call.args, "title").value_or("").c_str());
  // The signal carries only a raw pointer and `reply` is a local, so the reply moves to the heap
  // until the response arrives.
  auto* held = new Reply(std::move(reply));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     // Takes the reply back and frees it when the handler ends. Only the OK button
                     // answers true; Cancel and closing the dialog by its frame both answer false,
                     // for either kind.
                     std::unique_ptr<Reply> r(static_cast<Reply*>(data));
                     (*r)(nlohmann::json(response == GTK_RESPONSE_OK));
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   held);
  gtk_widget_show(dialog);
}

// Reads the page's wishes leniently: a missing or wrongly typed field falls back to its default
// instead of failing the call.
SaveRequest save_request(const Args& args) {
  SaveRequest r;
  r.title = string_arg(args, "title").value_or("Save");
  r.default_path = string_arg(args, "defaultPath").value_or("");
  if (auto filters = args.find("filters"); filters != args.end() && filters->is_array()) {
    for (const auto& f : *filters) {
      // Dropping bad entries keeps the indexes consistent, because the dialog's filters are built
      // from this cleaned list. [5, {"name": "PDF", "extensions": ["pdf"]}] leaves one filter,
      // with index 0.
      if (!f.is_object()) continue;
      SaveFilter filter;
      filter.name = string_arg(f, "name").value_or("");
      if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array())
        for (const auto& e : *ext)
          if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      r.filters.push_back(std::move(filter));
    }
  }
  return r;
}

// One save dialog from the page's call to its answer.
struct SaveFlow {
  // The shell and the hooks are held by bare pointer, so both must outlive an open dialog; the
  // window is held by label and looked up again when needed.
  Shell* shell;
  std::string window;
  SaveRequest request;
  Reply reply;
  const ServiceHooks* hooks;
  GObjectPtr<GtkFileChooserNative> chooser;  // the real dialog, while it is open
  std::vector<GtkFileFilter*> filters;       // owned by the chooser

  void accept(const std::string& path) {
    // The hook hears of the path before the page does, so its work is done by the time the page
    // can act on the answer.
    if (hooks->file_chosen) hooks->file_chosen(path);
    reply(nlohmann::json(path));
  }
  // A cancelled dialog is a normal result for the page, null, and not an error.
  void cancel() { reply(nlohmann::json(nullptr)); }
};

using SaveFlowPtr = std::shared_ptr<SaveFlow>;

// Asks whether to replace `name`; `answer` gets the reply.
void ask_replace(const SaveFlowPtr& flow, const std::string& path,
                 std::function<void(bool)> answer) {
  // Only the last part of the path is shown: "/home/me/a.pdf" asks about "a.pdf".
  GLibPtr<gchar> name(g_path_get_basename(path.c_str()));
  const std::string question = std::string("A file named \u201c") + name.get() +
                               "\u201d already exists. Do you want to replace it?";
  // Dialogs supplied by the hooks answer at once, so `answer` runs before this function returns;
  // with the GTK dialog it runs later.
  if (flow->hooks->dialogs) return answer(flow->hooks->dialogs->confirm(question));
  // The question goes in through "%s" because a file name may contain a percent sign, which would
  // otherwise be read as a format directive.
  GtkWidget* dialog = gtk_message_dialog_new(
      flow->shell->gtk_window(flow->window),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace",
                         GTK_RESPONSE_ACCEPT, nullptr);
  auto* held = new std::function<void(bool)>(std::move(answer));
  g_signal_connect(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        // The callback belongs to this pointer and not to the dialog, so it is still valid after
        // the dialog is destroyed below. Any response but Replace, closing included, counts as no.
        std::unique_ptr<std::function<void(bool)>> a(static_cast<std::function<void(bool)>*>(data));
        gtk_widget_destroy(GTK_WIDGET(d));
        (*a)(response == GTK_RESPONSE_ACCEPT);
      }),
      held);
  gtk_widget_show(dialog);
}

// The user's choice, or nothing when they cancelled. A name that got the filter's
// extension may now name another file: that one is only replaced when the user agrees.
void save_chosen(const SaveFlowPtr& flow, const std::optional<SaveChoice>& choice) {
  // An empty path is treated as a cancel, so no extension is ever added to nothing.
  if (!choice || choice->path.empty()) return flow->cancel();
  const std::string path = path_with_extension(*choice, flow->request);
  // An unchanged path needs no question here, since the file chooser has already confirmed
  // overwriting it. If "report" became "report.pdf", the chooser only checked "report", so an
  // existing "report.pdf" must be asked about.
  if (path == choice->path || !g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
    return flow->accept(path);
  // Capturing the flow keeps it, and the reply in it, alive while the question is open;
  // save_dialog_answered drops its own reference before that.
  ask_replace(flow, path, [flow, path](bool replace) {
    if (replace)
      flow->accept(path);
    else
      flow->cancel();
  });
}

void save_dialog_answered(GtkNativeDialog* d, gint response, gpointer data) {
  // Takes over the reference that show_save_dialog put on the heap, and releases it when this
  // handler returns.
  std::unique_ptr<SaveFlowPtr> flow(static_cast<SaveFlowPtr*>(data));
  std::optional<SaveChoice> choice;
  GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
  GLibPtr<gchar> path(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(fc)
                                                      : nullptr);
  if (path) {
    const auto& filters = (*flow)->filters;
    // The chooser reports its filter as a pointer. Its position in `filters` is also its position
    // in the request's list, as both were filled in the same order; no match, as when there are no
    // filters, gives -1.
    const auto it = std::find(filters.begin(), filters.end(), gtk_file_chooser_get_filter(fc));
    const int index = it == filters.end() ? -1 : static_cast<int>(it - filters.begin());
    choice = SaveChoice{path.get(), index};
  }
  // The path and the filter index are copied into `choice` first, so nothing from the chooser is
  // needed once it is released below.
  save_chosen(*flow, choice);
  (*flow)->chooser = {};
}

void show_save_dialog(const SaveFlowPtr& flow) {
  const SaveRequest& r = flow->request;
  flow->chooser = GObjectPtr<GtkFileChooserNative>::adopt(
      gtk_file_chooser_native_new(r.title.c_str(), flow->shell->gtk_window(flow->window),
                                  GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
  GtkFileChooser* fc = GTK_FILE_CHOOSER(flow->chooser.get());
  // Covers the name exactly as the user left it; save_chosen handles a name that changes
  // afterwards.
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  if (!r.default_path.empty()) {
    // An absolute path picks both the folder and the name, while anything else is only a suggested
    // name in the folder the chooser opens with.
    if (g_path_is_absolute(r.default_path.c_str()))
      gtk_file_chooser_set_filename(fc, r.default_path.c_str());
    else
      gtk_file_chooser_set_current_name(fc, r.default_path.c_str());
  }
  for (const SaveFilter& f : r.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser sinks it
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& e : f.extensions)
      gtk_file_filter_add_pattern(filter, ("*." + e).c_str());
    gtk_file_chooser_add_filter(fc, filter);
    // Appended for each filter in request order, because save_dialog_answered turns the position
    // into an index into request.filters.
    flow->filters.push_back(filter);
  }
  // The flow keeps itself (and so the chooser) until the user has answered.
  auto* held = new SaveFlowPtr(flow);
  g_signal_connect(flow->chooser.get(), "response", G_CALLBACK(save_dialog_answered), held);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(flow->chooser.get()));
}

void dialog_save(const OperationCall& call, Reply reply) {
  // The values follow the order of SaveFlow's members, so a reordered member must be moved here
  // too. The window label is copied because the call does not last as long as the dialog.
  auto flow = std::make_shared<SaveFlow>(SaveFlow{&call.shell,
                                                  call.caller.window,
                                                  save_request(call.args),
                                                  std::move(reply),
                                                  &call.hooks,
                                                  {},
                                                  {}});
  // Supplied dialogs skip the chooser but go through the same extension and replace steps.
  if (call.hooks.dialogs) return save_chosen(flow, call.hooks.dialogs->save(flow->request));
  show_save_dialog(flow);
}

// ------------------------------------------------------------------ files and opener

Outcome write_bytes(const std::string& path, const std::string& bytes) {
  GErrorSlot error;
  // GLib writes a temporary file and renames it over the target, so a failed write does not leave
  // a half-written file in its place. The size is passed explicitly, so zero bytes are kept.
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
  // Uses the target from the gate, not the raw "path" argument; the same holds for the text
  // variant above.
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
  // Without a link source the page still gets an array, only an empty one.
  return call.hooks.links ? nlohmann::json(call.hooks.links->launch_links())
                          : nlohmann::json::array();
}

Outcome process_restart(const OperationCall& call) {
  // Replaces this process with a fresh start of the program at the path it was started
  // from (an installed update now lies there), without the launch links.
  std::string path = call.hooks.executable;
  if (path.empty()) return Error{"cannot find the running program"};
  // The argument list holds just the program path, which is how the original arguments, launch
  // links among them, are left out.
  char* argv[] = {path.data(), nullptr};
  // On success execv does not return, so the page gets no reply; the line after it is reached only
  // on failure.
  execv(path.c_str(), argv);
  return Error{std::string("cannot restart: ") + g_strerror(errno)};
}

// ------------------------------------------------------------------ events

Outcome event_unlisten(const OperationCall& call) {
  auto event = string_arg(call.args, "event");
  if (!event) return call.bad("event");
  // The link source is told which window stopped listening, the counterpart of `listened` in
  // event_listen.
  if (call.hooks.links) call.hooks.links->unlistened(call.caller.window, *event);
  return nlohmann::json(nullptr);  // delivery is filtered by the page's own listeners
}

void event_listen(const OperationCall& call, Reply reply) {
  auto event = string_arg(call.args, "event");
  if (!event) return reply(call.bad("event"));
  reply(nlohmann::json(nullptr));
  // Held incoming links go out once the page's listener is in place, after this reply.
  if (call.hooks.links)
    defer_on_main([links = call.hooks.links, window = call.caller.window, event = *event] {
      // The window label and event name are copies, because `call` is a local of run_operation and
      // is gone by now. The link source is a bare pointer and must still exist.
      links->listened(window, event);
    });
}

Outcome emit_event(const OperationCall& call, std::optional<std::string> to) {
  auto event = string_arg(call.args, "event");
  if (!event) return call.bad("event");
  // A missing payload is sent as null, so listeners get a value either way.
  call.shell.emit(*event, call.args.value("payload", nlohmann::json(nullptr)), to);
  return nlohmann::json(nullptr);
}

Outcome event_emit(const OperationCall& call) { return emit_event(call, std::nullopt); }

Outcome event_emit_to(const OperationCall& call) {
  auto to = string_arg(call.args, "target");
  // A missing target is refused here, since going on without one would turn the call into a plain
  // event:emit.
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
  // An absent or non-numeric size keeps the default from WindowOptions, whereas the minimum sizes
  // below stay unset.
  spec.width = number_arg(args, "width").value_or(spec.width);
  spec.height = number_arg(args, "height").value_or(spec.height);
  spec.min_width = number_arg(args, "minWidth");
  spec.min_height = number_arg(args, "minHeight");
  if (auto it = args.find("visible"); it != args.end() && it->is_boolean())
    spec.visible = it->get<bool>();
  // Problems with the label or URL beyond their being strings are left to create_window, whose
  // error goes to the page as it is.
  if (auto created = call.shell.create_window(spec); !created) return created.error();
  return nlohmann::json(nullptr);
}

Outcome window_list(const OperationCall& call) {
  return nlohmann::json(call.shell.window_labels());
}

Outcome window_destroy(const OperationCall& call) {
  // Without a label the calling window destroys itself.
  const std::string label = string_arg(call.args, "label").value_or(call.caller.window);
  if (!call.shell.destroy_window(label)) return no_window(label);
  return nlohmann::json(nullptr);
}

Outcome window_theme(const OperationCall&) { return nlohmann::json(process_theme()); }

Outcome window_set_theme(const OperationCall& call) {
  // An absent or null theme leaves `theme` unset, which restores the desktop's preference. Strings
  // other than "light" and "dark", and values of other types, are refused before anything is
  // changed.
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
  // The move starts from the press the page reacted to, with its button, place and time,
  // so the window manager takes over the very press the user is holding.
  const std::optional<Press> press = call.shell.last_press(call.caller.window);
  // Without a recorded press there is no button, place or time to give the window manager, so the
  // move is refused.
  if (!press) return Error{"no press to move the window with"};
  gtk_window_begin_move_drag(window, static_cast<gint>(press->button),
                             static_cast<gint>(press->x_root), static_cast<gint>(press->y_root),
                             press->time);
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
    {"websocket:connect", "url", websocket_connect},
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

std::string path_with_extension(const SaveChoice& choice, const SaveRequest& request) {
  // Picks the filter the user chose; with no valid index, a lone filter is taken as meant. Index
  // -1 with one filter uses that one, but with two it uses none and the path stays as typed.
  const auto& filters = request.filters;
  const SaveFilter* filter = choice.filter >= 0 && choice.filter < static_cast<int>(filters.size())
                                 ? &filters[static_cast<std::size_t>(choice.filter)]
                             : filters.size() == 1 ? &filters.front()
                                                   : nullptr;
  if (!filter || filter->extensions.empty()) return choice.path;
  const std::string& path = choice.path;
  // Only the last component is examined, so a dot in a folder name does not count. Without a
  // slash, rfind gives npos, and npos + 1 wraps to 0, which takes the whole string.
  const std::string name = path.substr(path.rfind('/') + 1);
  for (const std::string& e : filter->extensions) {
    const std::string suffix = "." + e;
    // The name must be longer than the suffix, so ".pdf" alone does not count as having the
    // extension. "Report.PDF" matches "pdf" and is kept as typed.
    if (name.size() > suffix.size() &&
        g_ascii_strcasecmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) == 0)
      return path;
  }
  // The first extension is the default: "/tmp/report" with {"jpg", "jpeg"} becomes
  // "/tmp/report.jpg", and "/tmp/report.txt" becomes "/tmp/report.txt.jpg".
  return path + "." + filter->extensions.front();
}

std::vector<std::string> links_among(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  for (const std::string& arg : arguments) {
    GLibPtr<gchar> scheme(g_uri_parse_scheme(arg.c_str()));
    // Plain paths and options such as "--flag" have no scheme and are passed over.
    if (!scheme) continue;
    for (const std::string& s : schemes) {
      if (g_ascii_strcasecmp(s.c_str(), scheme.get()) == 0 &&
          g_uri_is_valid(arg.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        links.push_back(arg);
        // Stops at the first match so that a scheme listed twice does not add the same argument
        // twice.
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
  // Checked before any argument is read, because the handlers and string_arg look keys up as in an
  // object.
  if (!args.is_object()) return reply(argument_error("operation", name, "", kArgumentsNotObject));
  std::optional<std::string> target;
  if (!spec->target_arg.empty()) {
    // A row that names a target argument makes it mandatory; the gate is not asked about a scoped
    // operation without one.
    target = string_arg(args, spec->target_arg);
    if (!target) return reply(argument_error("operation", name, spec->target_arg));
  }
  const Result<std::string> checked =
      hooks.gate(caller, name, target ? std::optional<std::string_view>(*target) : std::nullopt);
  // A refusal ends here with the gate's own error, before any handler has run.
  if (!checked) return reply(checked.error());
  // A non-empty answer from the gate replaces the page's argument as the target; an empty one
  // leaves the argument as given. The call holds references and lives only until this function
  // returns, so a handler that answers later must copy what it needs.
  const OperationCall call{shell,      hooks, caller,
                           spec->name, args,  checked->empty() && target ? *target : *checked};
  spec->run(call, std::move(reply));
}

}  // namespace vorlin::shell
