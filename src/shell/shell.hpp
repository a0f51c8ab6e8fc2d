// The desktop web-view shell: one shared web context with one persistent data store, the
// app's URI scheme, windows by label each with one web view, the script-message bridge
// with its per-launch key, and events sent to pages.
#pragma once

#include "shell/bridge_message.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/scheme.hpp"
#include "shell/window_options.hpp"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorlin::shell {

// The answer to one bridge message: a value or a plain error text.
using Outcome = Result<nlohmann::json>;
// Settles one page call; may be called from any thread, exactly once.
using Reply = std::function<void(Outcome)>;

struct CallContext {
  std::string window;    // calling window's label
  std::string page_uri;  // top-level URI of its web view when the message arrived
};

class Shell;

// Receives authenticated messages. Return false from a command handler for "no such
// command" (the shell then answers with its not-found text).
using CommandHandler = std::function<bool(Shell&, const CallContext&, const std::string& name,
                                          const nlohmann::json& args, Reply reply)>;
using OperationHandler = std::function<void(Shell&, const CallContext&, const std::string& name,
                                            const nlohmann::json& args, Reply reply)>;

struct ShellOptions {
  std::string scheme = "vorlin";
  std::string data_folder = "vorlin";  // under the XDG data and cache folders
  SchemeHandler serve;
  CommandHandler on_command;
  OperationHandler on_operation;
  std::function<std::string(std::string_view name)> command_not_found;
  // What every page reads as __VORLIN_SHELL__.features (a JSON object).
  nlohmann::json page_features = nlohmann::json::object();
};

// A real press of a mouse button on a window's web view, as the display reported it.
struct Press {
  guint button = 0;
  double x_root = 0, y_root = 0;
  guint32 time = 0;
};

class Shell {
 public:
  explicit Shell(ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  const std::string& scheme() const { return options_.scheme; }
  std::string root_url() const { return options_.scheme + "://localhost/"; }
  WebKitWebContext* web_context() const { return context_.get(); }

  // Opens a window; fails when the label is taken or the address is unusable.
  Result<void> create_window(const WindowOptions& spec);
  bool destroy_window(const std::string& label);
  // A normal close request, as when the user closes the window: delete-event handlers may
  // keep it, else it goes. Unlike gtk_window_close() this also closes a window that was
  // never shown (a hidden print window). False when no window has the label.
  bool close_window(const std::string& label);
  std::vector<std::string> window_labels() const;
  // The window's web view; none when no window has the label.
  WebKitWebView* web_view(const std::string& label) const;
  // From any thread: runs `fn` on the main thread with the web view of the window labelled
  // `label`. When that window has gone by then, `fn` is dropped unrun (and what it holds
  // with it).
  void with_web_view(std::string label, std::function<void(WebKitWebView*)> fn);
  GtkWindow* gtk_window(const std::string& label) const;
  // The last press on the window's web view, if any (a window move starts from it).
  std::optional<Press> last_press(const std::string& label) const;

  // Sends an event to every window, or to the one labelled `target`. Delivery failures
  // (a page still loading, a window going away) are dropped.
  void emit(const std::string& event, const nlohmann::json& payload,
            const std::optional<std::string>& target = std::nullopt);

  // Called when every open window has become iconified.
  void on_all_iconified(std::function<void()> fn) { all_iconified_ = std::move(fn); }
  // Called once a window's page has finished loading (test driver, start-up checks).
  void on_page_loaded(std::function<void(const std::string& label)> fn) {
    page_loaded_ = std::move(fn);
  }
  // Called when a window's page goes away because another load starts (a reload, a
  // navigation): its listeners are gone until the new page listens again.
  void on_page_left(std::function<void(const std::string& label)> fn) {
    page_left_ = std::move(fn);
  }
  // Called for every window that has closed, with its label.
  void on_window_closed(std::function<void(const std::string& label)> fn) {
    window_closed_ = std::move(fn);
  }
  // Called when the last window has closed.
  void on_last_window_closed(std::function<void()> fn) { last_closed_ = std::move(fn); }

  // Resolves a window address against the scheme's root.
  std::string resolve_url(const std::string& url) const;

  struct Window;

 private:
  void handle_message(Window& w, JSCValue* value, WebKitScriptMessageReply* reply);
  void window_state_changed(Window& w, bool iconified);
  void window_destroyed(const std::string& label);

  ShellOptions options_;
  std::string launch_key_;
  GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  GObjectPtr<WebKitWebContext> context_;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  bool all_were_iconified_ = false;
  std::function<void()> all_iconified_;
  std::function<void(const std::string&)> page_loaded_;
  std::function<void(const std::string&)> page_left_;
  std::function<void(const std::string&)> window_closed_;
  std::function<void()> last_closed_;
};

}  // namespace vorlin::shell
