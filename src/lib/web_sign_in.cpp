/*
 * Runs a web sign-in in its own modal WebKit window and reports one outcome through a one-shot
 * sender. The policy handler inspects each navigation: one into the callback scheme becomes the
 * answer and closes the window, others are let through or refused. The window object is registered
 * as the current sign-in, owns itself and is deleted after its GTK window has been destroyed.
 * Answering, destroying and deleting are separate steps, so the first answer wins and the object
 * outlives the signal handlers that use it.
 */
#include "lib/web_sign_in.hpp"

#include "shell/gobject_ptr.hpp"
#include "shell/main_thread.hpp"
#include "shell/shell.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

namespace vorlin::host {

namespace {

using shell::GLibPtr;

// A success that holds no address: closing the window is not reported as an error.
const SignInOutcome kClosed{std::optional<std::string>()};
using shell::GObjectPtr;

constexpr int kWidth = 480, kHeight = 680;

GLibPtr<GUri> parse(std::string_view uri) {
  // Text that does not parse gives null, which each caller tests before use.
  return GLibPtr<GUri>(g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr));
}

bool same_word(const char* a, std::string_view b) {
  // After the case-blind comparison the word must end: "HTTPS" matches "https", but "httpsx" has
  // an x at index 5 and fails. A shorter word already fails the comparison, so the index stays
  // within the text.
  return a && g_ascii_strncasecmp(a, b.data(), b.size()) == 0 && a[b.size()] == '\0';
}

bool is_loopback_host(const char* host) {
  if (!host || !*host) return false;
  if (same_word(host, "localhost")) return true;
  auto address = GObjectPtr<GInetAddress>::adopt(g_inet_address_new_from_string(host));
  return address && g_inet_address_get_is_loopback(address.get());
}

// The app's window the sign-in belongs to: the focused one, else "main", else the first.
GtkWindow* owner_window(shell::Shell* shell) {
  if (!shell) return nullptr;
  const std::vector<std::string> labels = shell->window_labels();
  for (const std::string& label : labels)
    if (GtkWindow* w = shell->gtk_window(label); w && gtk_window_is_active(w)) return w;
  if (GtkWindow* main = shell->gtk_window("main")) return main;
  for (const std::string& label : labels)
    if (GtkWindow* w = shell->gtk_window(label)) return w;
  return nullptr;
}

// One sign-in window, from its opening until it has gone. Main thread only.
class SignInWindow {
 public:
  // The sign-in that is open now, if any.
  static SignInWindow*& current() {
    static SignInWindow* open = nullptr;
    return open;
  }

  static void open(shell::Shell* shell, const std::string& url, const std::string& scheme,
                   shell::OneShot<SignInOutcome>::Sender done) {
    // Closing the earlier sign-in answers it and clears current() through gone(), so this must
    // come before the new one is registered.
    if (SignInWindow* before = current()) before->close(kClosed);
    GtkWindow* owner = owner_window(shell);
    if (!owner) {
      done.send(Error{std::string(kSheetDidNotOpen)});
      return;
    }
    current() = new SignInWindow(owner, url, scheme, std::move(done));
  }

 private:
  SignInWindow(GtkWindow* owner, const std::string& url, std::string scheme,
               shell::OneShot<SignInOutcome>::Sender done)
      : scheme_(std::move(scheme)), done_(std::move(done)) {
    // Nothing of the provider is kept, nor shared with the app's own context.
    context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    // A certificate error stops the load instead of showing the page.
    webkit_website_data_manager_set_tls_errors_policy(
        webkit_web_context_get_website_data_manager(context_.get()), WEBKIT_TLS_ERRORS_POLICY_FAIL);
    g_signal_connect(context_.get(), "download-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                       webkit_download_cancel(download);
                     }),
                     nullptr);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(window_);
    gtk_window_set_default_size(w, kWidth, kHeight);
    gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_transient_for(w, owner);
    // When the owner goes, this window is destroyed too, and its "destroy" handler answers a
    // sign-in still waiting.
    gtk_window_set_destroy_with_parent(w, TRUE);
    gtk_window_set_modal(w, TRUE);
    gtk_window_set_position(w, GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_set_title(w, sign_in_title(url).c_str());

    view_ =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), nullptr));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy), this);
    // Follows the view's address, so after a redirect the title names the host now being visited.
    g_signal_connect(
        view_, "notify::uri", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer data) {
          auto* self = static_cast<SignInWindow*>(data);
          if (const char* uri = webkit_web_view_get_uri(v))
            gtk_window_set_title(GTK_WINDOW(self->window_), sign_in_title(uri).c_str());
        }),
        this);
    g_signal_connect(
        view_, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
          static_cast<SignInWindow*>(data)->close_later(Error{std::string(kSignInPageCrashed)});
        }),
        this);
    // A page that closes itself (window.close()) ends the sign-in as the user would.
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                       static_cast<SignInWindow*>(data)->close_later(kClosed);
                     }),
                     this);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       static_cast<SignInWindow*>(data)->gone();
                     }),
                     this);
    // Loading starts only after the handlers are connected, so the first navigation passes through
    // the policy check as well.
    webkit_web_view_load_uri(view_, url.c_str());
    gtk_widget_show_all(window_);
  }

  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<SignInWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      // What the view cannot show would be a download: nothing is saved.
      if (webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision)))
        return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // The cast holds because response decisions have already returned; navigation and new-window
    // decisions both carry a navigation action.
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A missing address becomes empty text, which has no scheme and is refused below.
    const std::string target = uri ? uri : "";
    // Tested before the rules below, which would refuse a callback scheme because it is neither
    // https nor http. A callback opened as a new window is caught here too.
    if (goes_into_scheme(target, self->scheme_)) {
      webkit_policy_decision_ignore(decision);
      // The view never loads this address; the receiver gets its full text, including any query.
      self->close_later(std::optional<std::string>(target));
      return TRUE;
    }
    // No windows of its own; elsewhere only where a sign-in page may be.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !is_allowed_navigation(target)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  // The first outcome is the answer; the window then goes.
  void close(SignInOutcome outcome) {
    // The answer must go out before the window is destroyed, because gone() would otherwise answer
    // that it was closed.
    answer(std::move(outcome));
    if (window_) gtk_widget_destroy(window_);  // "destroy" deletes this
  }

  // From the view's own signals: the window goes once the signal has returned.
  void close_later(SignInOutcome outcome) {
    answer(std::move(outcome));
    // A second signal, such as a page closing itself after its first answer, must not queue
    // another destroy.
    if (closing_ || !window_) return;
    closing_ = true;
    // The deferred call captures a reference to the widget and not this object, which may be
    // deleted by then if the user closes the window first.
    GObjectPtr<GtkWidget> window = GObjectPtr<GtkWidget>::retain(window_);
    shell::defer_on_main([window] { gtk_widget_destroy(window.get()); });
  }

  void answer(SignInOutcome outcome) {
    if (done_) done_->send(std::move(outcome));
    // Dropping the sender turns every later answer into a no-op.
    done_.reset();
  }

  // The window was closed, by the user or by us: a sign-in not answered yet was closed.
  void gone() {
    // Cleared first, so close() and close_later() no longer touch the destroyed widget.
    window_ = nullptr;
    answer(kClosed);
    // Leaves the slot alone if it already holds another sign-in.
    if (current() == this) current() = nullptr;
    // The view and the context go once GTK has finished with the window.
    SignInWindow* self = this;
    shell::defer_on_main([self] { delete self; });
  }

  std::string scheme_;
  std::optional<shell::OneShot<SignInOutcome>::Sender> done_;
  GObjectPtr<WebKitWebContext> context_;
  bool closing_ = false;
  GtkWidget* window_ = nullptr;    // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_ = nullptr;  // owned by the window
};

}  // namespace

bool is_sign_in_address(std::string_view url) {
  auto uri = parse(url);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  // Both the scheme and a non-empty host are needed, so a mailto address is refused.
  return (same_word(scheme, "https") || same_word(scheme, "http")) && host && *host;
}

bool is_callback_scheme(std::string_view scheme) {
  // The first character must be a letter, the rest letters, digits, plus, minus or dot:
  // "com.example.app" passes, while "1app" and "my_app" fail.
  if (scheme.empty() || !g_ascii_isalpha(scheme.front())) return false;
  for (char c : scheme)
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  const std::string s(scheme);
  // With a web scheme as the callback, an ordinary page load would count as the end of the
  // sign-in.
  return !same_word(s.c_str(), "http") && !same_word(s.c_str(), "https");
}

bool is_allowed_navigation(std::string_view uri) {
  // These two have no host to check and are matched exactly, before any parsing.
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  auto parsed = parse(uri);
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed.get());
  if (same_word(scheme, "https")) return true;
  // Plain http is accepted only for this machine itself, as with a local test server.
  return same_word(scheme, "http") && is_loopback_host(g_uri_get_host(parsed.get()));
}

bool goes_into_scheme(std::string_view uri, std::string_view scheme) {
  const std::string text(uri);
  // Only the scheme is read, so the rest of a callback address need not parse as a URI. Case is
  // ignored: "MyApp" matches "myapp".
  GLibPtr<gchar> found(g_uri_parse_scheme(text.c_str()));
  return found && same_word(found.get(), scheme);
}

std::string sign_in_title(std::string_view uri) {
  auto parsed = parse(uri);
  const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
  // An address without a host, such as about:blank, is shown whole.
  if (!host || !*host) return std::string(uri);
  std::string title = std::string(host).find(':') != std::string::npos
                          ? "[" + std::string(host) + "]"  // an IPv6 address
                          : std::string(host);
  // The port is -1 when the address names none, and the title then leaves it out. Host ::1 with
  // port 8080 gives "[::1]:8080"; the brackets keep the port apart from the address.
  if (const int port = g_uri_get_port(parsed.get()); port > 0) title += ":" + std::to_string(port);
  return title;
}

void start_web_sign_in(shell::Shell* shell, const std::string& url, const std::string& scheme,
                       shell::OneShot<SignInOutcome>::Sender done) {
  SignInWindow::open(shell, url, scheme, std::move(done));
}

}  // namespace vorlin::host
