/*
 * Verifies a finger through fprintd on the system bus while showing a cancellable GTK prompt. A
 * Check runs as a chain of asynchronous replies: find the device, learn the daemon's unique name,
 * listen for statuses, claim, start verifying, show the prompt. Whichever event ends it first goes
 * through finish, which tears down the prompt and subscriptions, then stops and releases the
 * device before answering; a vanished daemon skips all that and drops the sender.
 * fingerprint_available stands apart and asks its questions with blocking calls.
 */
#include "lib/fingerprint.hpp"

#include "shell/gobject_ptr.hpp"
#include "shell/main_thread.hpp"
#include "shell/services.hpp"
#include "shell/shell.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace vorlin::host {

namespace {

using shell::GErrorSlot;
using shell::GObjectPtr;

constexpr const char* kManagerPath = "/net/reactivated/Fprint/Manager";
constexpr const char* kManagerInterface = "net.reactivated.Fprint.Manager";
constexpr const char* kDeviceInterface = "net.reactivated.Fprint.Device";
// How long stopping and releasing the device may take before the answer goes out anyway.
constexpr int kCleanUpTimeout = 5000;

// Statuses after which the user may simply touch the reader again; verify_step asks only once a
// match, a mismatch and the done flag are ruled out.
bool is_retry(std::string_view status) {
  return status == "verify-retry-scan" || status == "verify-swipe-too-short" ||
         status == "verify-finger-not-centered" || status == "verify-remove-and-retry";
}

// Returns null on an error and also when the reply isn't of reply_type, so callers may unpack a
// non-null reply without checking its type. They own that reply and must unref it.
GVariant* call_sync(GDBusConnection* bus, const char* path, const char* interface,
                    const char* method, GVariant* args, const char* reply_type) {
  GErrorSlot error;
  return g_dbus_connection_call_sync(bus, kFprintName.data(), path, interface, method, args,
                                     G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, -1,
                                     nullptr, error.out());
}

// One running check. It lives, through the holders its pending calls and subscriptions
// keep, until fprintd has answered the last of them; `finished_` ends its effects at once.
class Check : public std::enable_shared_from_this<Check> {
 public:
  Check(shell::Shell* shell, std::string window, std::string reason,
        shell::OneShot<bool>::Sender done, std::shared_ptr<shell::DialogAnswers> stand_in)
      : shell_(shell),
        window_(std::move(window)),
        reason_(std::move(reason)),
        done_(std::move(done)),
        stand_in_(std::move(stand_in)) {}

  // Must run on an object already owned by a shared_ptr, since hold() uses shared_from_this; that
  // is why it isn't part of the constructor.
  void start() { g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, &Check::on_bus, hold()); }

 private:
  using Holder = std::shared_ptr<Check>;
  // Puts a strong reference on the heap for a C callback's user data. Each hold() needs exactly
  // one release(): on_bus does its own, while subscriptions and signal handlers do it through
  // their destroy notification.
  gpointer hold() { return new Holder(shared_from_this()); }
  // Borrows the check without giving up the holder, as a signal callback may run many times.
  static Check& held(gpointer data) { return **static_cast<Holder*>(data); }
  static void release(gpointer data) { delete static_cast<Holder*>(data); }

  // Calls fprintd's current owner (or, before it is known, its well-known name) and hands
  // the reply, or none on an error, to `then`.
  void call(const char* path, const char* interface, const char* method, GVariant* args,
            void (Check::*then)(GVariant* reply), int timeout_ms = -1) {
    struct Pending {
      Holder check;
      void (Check::*then)(GVariant*);
    };
    // Once the unique name is known, calls go to that very process and not to a daemon that takes
    // over the well-known name later.
    const char* destination = owner_.empty() ? kFprintName.data() : owner_.c_str();
    // No reply type is demanded here, so a handler that unpacks its reply has to check the type
    // itself.
    g_dbus_connection_call(
        bus_.get(), destination, path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
        timeout_ms, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          // Frees the holder only when the callback ends, so the check outlives its own handler
          // even if that handler drops the other references. The reply is only lent to the
          // handler.
          std::unique_ptr<Pending> p(static_cast<Pending*>(data));
          GErrorSlot error;
          GVariant* reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
          ((*p->check).*(p->then))(reply);
          if (reply) g_variant_unref(reply);
        },
        new Pending{shared_from_this(), then});
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    Check& self = held(data);
    GErrorSlot error;
    self.bus_ = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
    if (!self.bus_) {
      // No bus is needed for this path: nothing is claimed or verifying, so finish answers
      // directly.
      self.finish(false);
    } else {
      self.watch_owner();
      // Starts fprintd when it is activatable and not running yet.
      self.call(kManagerPath, kManagerInterface, "GetDefaultDevice", nullptr, &Check::on_device);
    }
    // Has to come last, because self may be destroyed with this holder.
    release(data);
  }

  void watch_owner() {
    // The service name given as the first-argument filter limits this to changes of fprintd's own
    // name.
    owner_changes_ = g_dbus_connection_signal_subscribe(
        bus_.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
        "/org/freedesktop/DBus", kFprintName.data(), G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
            GVariant* parameters, gpointer data) {
          // g_variant_get needs a matching type, so a signal of another shape is dropped first.
          if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
          const gchar *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
          g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
          Check& self = held(data);
          // Ignored until owner_ is set, so the daemon's own start-up doesn't end the check. With
          // owner_ at :1.42, a change from :1.42 to an empty name or to :1.50 does.
          if (!self.owner_.empty() && self.owner_ == old_owner) self.daemon_left();
        },
        hold(), release);
  }

  void on_device(GVariant* reply) {
    if (finished_) return;
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(o)"))) return finish(false);
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    // Copied, since the path points into the reply, which is released after this handler.
    device_ = path;
    GVariant* args = g_variant_new("(s)", kFprintName.data());
    // A call of its own because the question goes to the bus daemon, whereas call() addresses
    // fprintd.
    struct Pending {
      Holder check;
    };
    // The unique name of the daemon that answered: the only sender whose statuses count.
    g_dbus_connection_call(
        bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", args, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> p(static_cast<Pending*>(data));
          GErrorSlot error;
          GVariant* owner =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
          p->check->on_owner(owner);
          if (owner) g_variant_unref(owner);
        },
        new Pending{shared_from_this()});
  }

  void on_owner(GVariant* reply) {
    if (finished_) return;
    if (!reply) return finish(false);
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    owner_ = owner;
    // Subscribed before Claim and VerifyStart are sent, so an early status can't be missed. The
    // filter takes only this daemon's signals for this device.
    statuses_ = g_dbus_connection_signal_subscribe(
        bus_.get(), owner_.c_str(), kDeviceInterface, "VerifyStatus", device_.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
            GVariant* parameters,
            gpointer data) { held(data).on_status(sender ? sender : "", parameters); },
        hold(), release);
    call(device_.c_str(), kDeviceInterface, "Claim", g_variant_new("(s)", g_get_user_name()),
         &Check::on_claimed);
  }

  void on_claimed(GVariant* reply) {
    if (finished_) return;
    if (!reply) return finish(false);
    // From here on finish has to send Release.
    claimed_ = true;
    // Counted as started from here: a status may come before the reply, and the check that
    // it ends must stop the verification.
    verifying_ = true;
    call(device_.c_str(), kDeviceInterface, "VerifyStart", g_variant_new("(s)", "any"),
         &Check::on_verifying);
  }

  void on_verifying(GVariant* reply) {
    // A status that came before this reply may already have ended the check; then no prompt must
    // appear.
    if (finished_) return;
    if (!reply) {
      // With this cleared but claimed_ still set, finish skips VerifyStop and goes straight to
      // Release.
      verifying_ = false;  // refused: nothing to stop
      return finish(false);
    }
    show_prompt();
  }

  void on_status(std::string_view sender, GVariant* parameters) {
    if (finished_ || sender != owner_) return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sb)"))) return;
    const gchar* status = nullptr;
    gboolean done = FALSE;
    g_variant_get(parameters, "(&sb)", &status, &done);
    switch (verify_step(status, done)) {
      case VerifyStep::Passed: return finish(true);
      case VerifyStep::Failed: return finish(false);
      case VerifyStep::TryAgain:
        // The label is null while the prompt isn't up yet, as a retry status can arrive before the
        // reply to VerifyStart.
        if (status_label_) gtk_label_set_text(status_label_, kTryAgain.data());
        show_stand_in();
        return;
      case VerifyStep::Waiting: return;
    }
  }

  void show_prompt() {
    GtkWindow* parent = shell_ ? shell_->gtk_window(window_) : nullptr;
    dialog_ = gtk_dialog_new();
    GtkWindow* w = GTK_WINDOW(dialog_);
    gtk_window_set_title(w, "Vorlin");
    gtk_window_set_modal(w, TRUE);
    gtk_window_set_resizable(w, FALSE);
    // When the calling window closes, GTK destroys the prompt too, and the destroy handler below
    // turns that into a failed check.
    gtk_window_set_destroy_with_parent(w, TRUE);
    if (parent) gtk_window_set_transient_for(w, parent);
    gtk_window_set_position(w, parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);

    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog_));
    gtk_container_set_border_width(GTK_CONTAINER(area), 18);
    gtk_box_set_spacing(GTK_BOX(area), 8);
    const std::string text = fingerprint_prompt(reason_);
    // gtk_label_new takes plain text: no markup is parsed.
    prompt_label_ = GTK_LABEL(gtk_label_new(text.c_str()));
    gtk_label_set_line_wrap(prompt_label_, TRUE);
    gtk_label_set_max_width_chars(prompt_label_, 48);
    status_label_ = GTK_LABEL(gtk_label_new(""));
    gtk_box_pack_start(GTK_BOX(area), GTK_WIDGET(prompt_label_), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(area), GTK_WIDGET(status_label_), FALSE, FALSE, 0);
    cancel_ = gtk_dialog_add_button(GTK_DIALOG(dialog_), "_Cancel", GTK_RESPONSE_CANCEL);

    // Cancel, Escape and the window's close button answer; so does the calling window
    // closing (and the prompt with it).
    response_handler_ = g_signal_connect_data(
        dialog_, "response",
        G_CALLBACK(+[](GtkDialog*, gint, gpointer data) { held(data).finish(false); }), hold(),
        +[](gpointer data, GClosure*) { release(data); }, G_CONNECT_DEFAULT);
    // Each handler has a holder of its own, released when its closure goes away.
    destroy_handler_ = g_signal_connect_data(
        dialog_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
          Check& self = held(data);
          // Cleared before finish so that end_effects doesn't disconnect from and destroy a widget
          // that is already being destroyed.
          self.dialog_ = nullptr;
          self.finish(false);
        }),
        hold(), +[](gpointer data, GClosure*) { release(data); }, G_CONNECT_DEFAULT);
    gtk_widget_show_all(dialog_);
    show_stand_in();
  }

  // Test mode: what the prompt shows, read from its widgets; the stand-in may press Cancel.
  void show_stand_in() {
    if (!stand_in_ || !stand_in_->prompt || !dialog_) return;
    GtkWindow* w = GTK_WINDOW(dialog_);
    nlohmann::json parent = nullptr;
    // Finds the label by comparing each labelled window with the prompt's parent; it stays null
    // when there is no parent or none matches.
    if (GtkWindow* p = gtk_window_get_transient_for(w); p && shell_)
      for (const std::string& label : shell_->window_labels())
        if (shell_->gtk_window(label) == p) parent = label;
    const nlohmann::json shown = {
        {"title", gtk_window_get_title(w)},
        {"text", gtk_label_get_text(prompt_label_)},
        {"markup", static_cast<bool>(gtk_label_get_use_markup(prompt_label_))},
        {"status", gtk_label_get_text(status_label_)},
        {"modal", static_cast<bool>(gtk_window_get_modal(w))},
        {"transientFor", parent},
    };
    if (stand_in_->prompt(shown)) {
      auto self = shared_from_this();
      // Deferred so that the click doesn't end the check while the caller is still working on the
      // prompt. The check may finish in between, hence the second look at finished_ and cancel_.
      shell::defer_on_main([self] {
        if (!self->finished_ && self->cancel_) gtk_button_clicked(GTK_BUTTON(self->cancel_));
      });
    }
  }

  void end_effects() {
    // Set first, so that a callback triggered by the teardown returns without effect.
    finished_ = true;
    // An id of zero means not subscribed, which also covers the case where bus_ was never
    // obtained.
    if (statuses_) g_dbus_connection_signal_unsubscribe(bus_.get(), statuses_);
    if (owner_changes_) g_dbus_connection_signal_unsubscribe(bus_.get(), owner_changes_);
    statuses_ = owner_changes_ = 0;
    if (GtkWidget* d = std::exchange(dialog_, nullptr)) {
      // The handlers go before the widget: otherwise destroying the dialog would call back into
      // this check.
      g_signal_handler_disconnect(d, response_handler_);
      g_signal_handler_disconnect(d, destroy_handler_);
      gtk_widget_destroy(d);
    }
    // These belonged to the dialog and were destroyed with it.
    prompt_label_ = status_label_ = nullptr;
    cancel_ = nullptr;
  }

  // The device is stopped and released before the answer goes out, so a check the page
  // starts right after this one finds it free.
  void finish(bool passed) {
    // The first outcome wins; a Cancel after a match changes nothing.
    if (finished_) return;
    end_effects();
    // Stored because the answer is sent only after the clean-up calls have come back.
    passed_ = passed;
    // Undoes just what was reached. After a match: VerifyStop, Release, then true. After a refused
    // VerifyStart: Release, then false. After a refused Claim: false at once.
    if (verifying_)
      call(device_.c_str(), kDeviceInterface, "VerifyStop", nullptr, &Check::on_stopped,
           kCleanUpTimeout);
    else if (claimed_)
      on_stopped(nullptr);
    else
      answer();
  }

  void on_stopped(GVariant*) {
    // Sent whatever became of VerifyStop, so a failed or timed-out stop still leads to a release.
    // With 5000 ms for each of the two calls, the answer may take about 10 seconds at worst.
    call(device_.c_str(), kDeviceInterface, "Release", nullptr, &Check::on_released,
         kCleanUpTimeout);
  }
  void on_released(GVariant*) { answer(); }

  void answer() {
    if (done_) done_->send(passed_);
    // Dropping the sender makes a second answer impossible.
    done_.reset();
  }

  // fprintd went away: there is no answer, and nothing left to stop or release.
  void daemon_left() {
    if (finished_) return;
    end_effects();
    // Dropped without sending, so the waiting side can tell a lost daemon from a failed check,
    // which sends false.
    done_.reset();
  }

  // Not owned and may be null: the prompt then has no parent window.
  shell::Shell* shell_;
  std::string window_;
  std::string reason_;
  // Optional so that it can be given up either after sending or unsent.
  std::optional<shell::OneShot<bool>::Sender> done_;
  std::shared_ptr<shell::DialogAnswers> stand_in_;
  GObjectPtr<GDBusConnection> bus_;
  std::string device_;
  std::string owner_;  // fprintd's unique name once known
  guint statuses_ = 0, owner_changes_ = 0;
  // claimed_ and verifying_ record what the clean-up has to undo; finished_ is set once and never
  // cleared.
  bool claimed_ = false, verifying_ = false, finished_ = false, passed_ = false;
  // GTK owns the widgets. These pointers are null before the prompt is shown and again once
  // end_effects has run.
  GtkWidget* dialog_ = nullptr;
  GtkLabel* prompt_label_ = nullptr;
  GtkLabel* status_label_ = nullptr;
  GtkWidget* cancel_ = nullptr;
  gulong response_handler_ = 0, destroy_handler_ = 0;
};

}  // namespace

bool fingerprint_available() {
  GErrorSlot error;
  auto bus =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, error.out()));
  if (!bus) return false;
  GVariant* device =
      call_sync(bus.get(), kManagerPath, kManagerInterface, "GetDefaultDevice", nullptr, "(o)");
  if (!device) return false;
  const gchar* path = nullptr;
  // The path points into device, so device may be released only after the next call has used it.
  g_variant_get(device, "(&o)", &path);
  GVariant* fingers = call_sync(bus.get(), path, kDeviceInterface, "ListEnrolledFingers",
                                g_variant_new("(s)", g_get_user_name()), "(as)");
  g_variant_unref(device);
  // A refused or failed query counts as no enrolled finger.
  if (!fingers) return false;
  // The reply is a tuple whose only member is the list, so its own child count would be 1 even for
  // an empty list.
  GVariant* list = g_variant_get_child_value(fingers, 0);
  const bool any = g_variant_n_children(list) > 0;
  g_variant_unref(list);
  g_variant_unref(fingers);
  return any;
}

VerifyStep verify_step(std::string_view status, bool done) {
  // The order decides: a match passes whether or not done is set, and done outranks a retry. So
  // verify-retry-scan gives TryAgain with done false but Failed with done true.
  if (status == "verify-match") return VerifyStep::Passed;
  if (status == "verify-no-match" || done) return VerifyStep::Failed;
  if (is_retry(status)) return VerifyStep::TryAgain;
  return VerifyStep::Waiting;
}

std::string fingerprint_prompt(std::string_view reason) {
  // The reason completes the sentence: "unlock" gives "Touch the fingerprint reader to unlock".
  return std::string(kPromptStart) + std::string(reason);
}

void start_fingerprint_check(shell::Shell* shell, const std::string& window, std::string reason,
                             shell::OneShot<bool>::Sender done,
                             std::shared_ptr<shell::DialogAnswers> stand_in) {
  // The temporary pointer ends with this statement; the holder taken in start() keeps the check
  // alive until the bus replies.
  std::make_shared<Check>(shell, window, std::move(reason), std::move(done), std::move(stand_in))
      ->start();
}

}  // namespace vorlin::host
