/*
 * Opens GTK windows that hold one WebKit view each, passes page calls to the host's handlers and
 * sends events back to the pages. The windows share one web context and sit in a map keyed by
 * label, which later calls search afresh. Signals carry a raw pointer to the map entry's Window,
 * so that struct has to outlive its widget: the widget's destroy signal takes the entry out of the
 * map, and the struct is freed afterwards from the main loop. A page call becomes a reply object
 * that a handler may settle from another thread, while the WebKit work is moved to the main
 * thread.
 */
#include "shell/shell.hpp"

#include "shell/main_thread.hpp"
#include "shell/page_script.hpp"

#include <atomic>

namespace vorlin::shell {

// Signal closures hold the address of this struct, so it is kept in a unique_ptr: moving that
// pointer into the map leaves the address as it was.
struct Shell::Window {
  Shell* shell = nullptr;
  std::string label;
  GtkWidget* window = nullptr;    // owned by GTK's toplevel list until destroyed
  WebKitWebView* view = nullptr;  // owned by the window
  GObjectPtr<WebKitUserContentManager> content;
  bool iconified = false;
  std::optional<Press> last_press;
};

namespace {

// One page call's reply object, answered once on the main thread; a call that ends
// without an answer still settles the page's promise.
class PendingReply {
 public:
  // Takes its own references, since the signal only lends the reply and the context while a
  // handler may answer long after the signal has returned.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(GObjectPtr<JSCContext>::retain(context)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // Runs when the last copy of the Reply given to a handler is gone. That may happen on a worker
  // thread, so the reference taken in the constructor is dropped on the main thread.
  ~PendingReply() {
    if (!answered_.exchange(true)) send(reply_error("the call ended without an answer"));
    WebKitScriptMessageReply* r = reply_;
    auto ctx = std::move(context_);
    run_on_main([r, ctx]() mutable {
      webkit_script_message_reply_unref(r);
      ctx = {};
    });
  }
  // The first answer wins. The atomic exchange returns false to a single caller even when two
  // threads answer at once, and later answers are dropped. The destructor tests the same flag.
  void answer(const Outcome& outcome) {
    if (answered_.exchange(true)) return;
    send(outcome ? reply_ok(*outcome) : reply_error(outcome.error().text));
  }

 private:
  // The closure gets a reply reference of its own, because this object may be destroyed before the
  // closure runs. It gives that reference back after returning the value.
  void send(std::string text) {
    WebKitScriptMessageReply* r = webkit_script_message_reply_ref(reply_);
    GObjectPtr<JSCContext> ctx = context_;
    run_on_main([r, ctx, text = std::move(text)] {
      auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(ctx.get(), text.c_str()));
      webkit_script_message_reply_return_value(r, value.get());
      webkit_script_message_reply_unref(r);
    });
  }

  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
  std::atomic<bool> answered_{false};
};

gboolean remember_press(GtkWidget*, GdkEventButton* e, gpointer data);

std::string folder_under(const char* base, const std::string& name) {
  gchar* p = g_build_filename(base, name.c_str(), nullptr);
  std::string r = p;
  g_free(p);
  return r;
}

}  // namespace

Shell::Shell(ShellOptions options) : options_(std::move(options)), launch_key_(make_launch_key()) {
  // One persistent data store for every window, so local storage, IndexedDB and
  // broadcast channels are shared between windows and survive restarts.
  const std::string data = folder_under(g_get_user_data_dir(), options_.data_folder);
  const std::string cache = folder_under(g_get_user_cache_dir(), options_.data_folder);
  data_manager_ = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  // The data manager can be set only while the context is being constructed. The scheme is
  // registered on the context before any window exists that could load a page from it.
  context_ = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager_.get(), nullptr)));
  register_scheme(context_.get(), options_.scheme, options_.serve);
}

// The map is moved out first, so each destroy signal finds no entry in window_destroyed and
// returns there: no closed or last-closed callback runs during teardown. The local map keeps the
// Window structs alive while the signals still point at them.
Shell::~Shell() {
  auto windows = std::move(windows_);
  for (auto& [label, w] : windows)
    if (w->window) gtk_widget_destroy(w->window);
}

std::string Shell::resolve_url(const std::string& url) const {
  if (url.find("://") != std::string::npos) return url;
  return root_url() + (url.starts_with("/") ? url.substr(1) : url);
}

// Label and address are checked before anything is built, so a refusal leaves no widget and no map
// entry behind. After that the order counts: the bridge goes in before the view is made, and the
// signals and the map entry before the load, so that load callbacks can find the window by its
// label.
Result<void> Shell::create_window(const WindowOptions& spec) {
  if (spec.label.empty()) return Error{"a window needs a label"};
  if (windows_.count(spec.label))
    return Error{"a window labelled \"" + spec.label + "\" already exists"};
  const std::string url = resolve_url(spec.url);
  // A relative address has the app's scheme by now. This turns away text such as "://page", which
  // has the separator but no scheme before it.
  if (!GLibPtr<gchar>(g_uri_parse_scheme(url.c_str())))
    return Error{"not a window address: " + spec.url};

  auto w = std::make_unique<Window>();
  w->shell = this;
  w->label = spec.label;
  w->content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());

  // The bridge only in the top frame of the app's own pages: a frame of another origin
  // gets neither the script nor the key.
  const std::string allow = options_.scheme + "://localhost/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  const std::string source = page_bridge_script(launch_key_, spec.label, options_.page_features);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(w->content.get(), script);
  webkit_user_script_unref(script);
  // The name must match the detail of the signal connected next. No view uses this content manager
  // yet, so no message can arrive between the two steps.
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content.get(), "vorlin",
                                                                         nullptr);
  g_signal_connect(w->content.get(), "script-message-with-reply-received::vorlin",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     win->shell->handle_message(*win, value, reply);
                     // TRUE tells WebKit that the reply is taken care of, now or later, through
                     // the reply object.
                     return TRUE;
                   }),
                   w.get());

  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                         "user-content-manager", w->content.get(), nullptr));
  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gw = GTK_WINDOW(w->window);
  gtk_window_set_title(gw, spec.title.c_str());
  gtk_window_set_default_size(gw, static_cast<int>(spec.width), static_cast<int>(spec.height));
  // GTK takes width and height limits in pairs, so a missing half gets a value that does not
  // restrict. A minimum width of 400 alone gives 400 by 0; a maximum height of 900 alone gives
  // 32767 by 900. A pair with neither half set stays out of the mask.
  if (spec.min_width || spec.min_height || spec.max_width || spec.max_height) {
    GdkGeometry g{};
    int mask = 0;
    if (spec.min_width || spec.min_height) {
      g.min_width = static_cast<int>(spec.min_width.value_or(0));
      g.min_height = static_cast<int>(spec.min_height.value_or(0));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (spec.max_width || spec.max_height) {
      g.max_width = static_cast<int>(spec.max_width.value_or(G_MAXSHORT));
      g.max_height = static_cast<int>(spec.max_height.value_or(G_MAXSHORT));
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(gw, nullptr, &g, static_cast<GdkWindowHints>(mask));
  }
  gtk_window_set_resizable(gw, spec.resizable);
  gtk_window_set_decorated(gw, spec.decorations);
  gtk_window_set_keep_above(gw, spec.always_on_top);
  if (spec.center) gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
  if (spec.maximized) gtk_window_maximize(gw);
  if (spec.fullscreen) gtk_window_fullscreen(gw);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));

  g_signal_connect(w->window, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     // Maximizing or a change of focus sends this event too; the changed mask lets
                     // those pass without a recount.
                     if (e->changed_mask & GDK_WINDOW_STATE_ICONIFIED)
                       win->shell->window_state_changed(
                           *win, e->new_window_state & GDK_WINDOW_STATE_ICONIFIED);
                     return FALSE;
                   }),
                   w.get());
  g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     // Cleared before the shell is told, because the widget is no longer usable.
                     // The destructor tests this pointer before it destroys a window.
                     win->window = nullptr;
                     win->shell->window_destroyed(win->label);
                   }),
                   w.get());
  g_signal_connect(w->view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     // The window's first load starts in the same way, so page_left_ is also
                     // called before the window has had any page.
                     if (event == WEBKIT_LOAD_STARTED && win->shell->page_left_)
                       win->shell->page_left_(win->label);
                     if (event == WEBKIT_LOAD_FINISHED && win->shell->page_loaded_)
                       win->shell->page_loaded_(win->label);
                   }),
                   w.get());
  // The press a window move starts from: a drag region asks for the move only once the
  // page has seen the press, by when GTK's current event is another one.
  g_signal_connect(w->view, "button-press-event", G_CALLBACK(remember_press), w.get());

  // The unique_ptr is empty once moved into the map, so the last steps go through this pointer.
  Window* raw = w.get();
  windows_.emplace(spec.label, std::move(w));
  webkit_web_view_load_uri(raw->view, url.c_str());
  // In a hidden window the view is still marked visible, so showing the window later is enough to
  // show the page.
  if (spec.visible)
    gtk_widget_show_all(raw->window);
  else
    gtk_widget_show(GTK_WIDGET(raw->view));
  return {};
}

// The iterator is dead once gtk_widget_destroy returns, because the destroy handler has erased the
// entry by then. Nothing may use it after that call.
bool Shell::destroy_window(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end() || !it->second->window) return false;
  gtk_widget_destroy(it->second->window);  // "destroy" removes the entry
  return true;
}

// True means that the request was made, not that the window has gone: a realized window closes
// later, and a delete-event handler may keep it in either case.
bool Shell::close_window(const std::string& label) {
  GtkWindow* window = gtk_window(label);
  if (!window) return false;
  // GTK's own request sends the window its delete event from an idle callback, and only
  // when the window is realized.
  if (gtk_widget_get_realized(GTK_WIDGET(window))) {
    gtk_window_close(window);
    return true;
  }
  // Does at once, by hand, what GTK would do for a realized window; a handler that returns TRUE
  // sets `kept`. The window is then destroyed by label, since the pointer may no longer be valid
  // after the handlers.
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  gboolean kept = FALSE;
  g_signal_emit_by_name(window, "delete-event", event, &kept);
  gdk_event_free(event);
  if (!kept) destroy_window(label);  // a handler may have destroyed it already
  return true;
}

// The label is looked up when the closure runs, not when this is called, so a window closed in
// between is noticed. One reopened under the same label by then receives the call.
void Shell::with_web_view(std::string label, std::function<void(WebKitWebView*)> fn) {
  run_on_main([this, label = std::move(label), fn = std::move(fn)]() mutable {
    auto run = std::move(fn);  // released here, run or not
    if (WebKitWebView* view = web_view(label)) run(view);
  });
}

// Runs inside the destroy signal. The entry leaves the map before the callbacks, so they see the
// remaining windows and may use the label again. If window_closed_ opens a new window, the map is
// not empty and last_closed_ is not called.
void Shell::window_destroyed(const std::string& closing) {
  const std::string label = closing;  // the entry holding `closing` goes away below
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  // The entry (and the content manager the signal closure points at) goes once GTK has
  // finished with the window, not inside its own destroy signal.
  std::shared_ptr<Window> gone(it->second.release());
  windows_.erase(it);
  // The empty closure exists only to hold the struct until the main loop has run it; a shared_ptr
  // allows the closure to be copied.
  defer_on_main([gone] {});
  if (window_closed_) window_closed_(label);
  if (windows_.empty() && last_closed_) last_closed_();
}

// Returns a copy, in label order because the map sorts its keys, so a caller may close windows
// while walking through it.
std::vector<std::string> Shell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, w] : windows_) labels.push_back(label);
  return labels;
}

WebKitWebView* Shell::web_view(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second->view;
}

namespace {
// FALSE passes the press on to the web view, which still has to give it to the page. Each press
// overwrites the one before.
gboolean remember_press(GtkWidget*, GdkEventButton* e, gpointer data) {
  static_cast<Shell::Window*>(data)->last_press = Press{e->button, e->x_root, e->y_root, e->time};
  return FALSE;
}
}  // namespace

std::optional<Press> Shell::last_press(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? std::nullopt : it->second->last_press;
}

GtkWindow* Shell::gtk_window(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() || !it->second->window ? nullptr : GTK_WINDOW(it->second->window);
}

// One script serves all receiving windows. dump() quotes the event name, so "saved" with the
// payload {"n":1} becomes deliver("saved", {"n":1}). Invalid UTF-8 in the payload is replaced
// instead of throwing, and the leading test makes the script do nothing in a page without the
// bridge object.
void Shell::emit(const std::string& event, const nlohmann::json& payload,
                 const std::optional<std::string>& target) {
  const std::string script =
      "window.__VORLIN_SHELL__ && window.__VORLIN_SHELL__.deliver(" + nlohmann::json(event).dump() +
      ", " + payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");";
  for (const auto& [label, w] : windows_) {
    if (target && *target != label) continue;
    const char* uri = webkit_web_view_get_uri(w->view);
    // Events are for the app's own pages only.
    if (!uri || !is_app_page_uri(uri, options_.scheme)) continue;
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

// Reports the step from "not all" to "all", not each event. With two shown windows, iconifying the
// first leaves `all` false; the second makes it true and calls the callback. Restoring one resets
// the flag, so the next time counts again.
void Shell::window_state_changed(Window& w, bool iconified) {
  w.iconified = iconified;
  // Windows never shown (a hidden print window) do not keep the app from counting as put
  // away; at least one shown window must be there.
  bool any = false, all = true;
  for (const auto& [label, other] : windows_) {
    if (!other->window || !gtk_widget_get_visible(other->window)) continue;
    any = true;
    all = all && other->iconified;
  }
  all = all && any;
  const bool became_all = all && !all_were_iconified_;
  all_were_iconified_ = all;
  if (became_all && all_iconified_) all_iconified_();
}

// The page's address is checked before the message text is read, and parsing with the launch key
// must succeed before a handler sees a name or arguments. Each early return has answered first.
void Shell::handle_message(Window& w, JSCValue* value, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  Reply answer = [pending](Outcome o) { pending->answer(o); };

  const char* uri = webkit_web_view_get_uri(w.view);
  if (!uri || !is_app_page_uri(uri, options_.scheme)) {
    answer(Error{std::string(kForeignCallerText)});
    return;
  }
  if (!jsc_value_is_string(value)) {
    answer(Error{"malformed message: not a JSON text"});
    return;
  }
  gchar* text = jsc_value_to_string(value);
  auto parsed = parse_bridge_message(text ? text : "", launch_key_);
  g_free(text);
  if (!parsed) {
    answer(parsed.error());
    return;
  }
  const BridgeMessage& msg = *parsed;
  // Copies the address, since `uri` belongs to the web view and changes with navigation. This
  // struct and the parsed message are locals, so a handler that answers later must copy what it
  // needs from them.
  const CallContext call{w.label, uri};
  if (msg.kind == MessageKind::Command) {
    // A handler that returns false gives the call up: the not-found text settles it, and an answer
    // sent afterwards is dropped.
    if (!options_.on_command || !options_.on_command(*this, call, msg.name, msg.args, answer))
      answer(Error{options_.command_not_found ? options_.command_not_found(msg.name)
                                              : "command " + msg.name + " not found"});
    return;
  }
  if (!options_.on_operation) {
    answer(Error{"no shell operation " + msg.name});
    return;
  }
  options_.on_operation(*this, call, msg.name, msg.args, answer);
}

}  // namespace vorlin::shell
