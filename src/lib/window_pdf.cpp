#include "lib/window_pdf.hpp"

#include "shell/gobject_ptr.hpp"
#include "shell/main_thread.hpp"

#include <glib/gstdio.h>

#include <unistd.h>

#include <memory>
#include <optional>
#include <utility>

namespace vorlin::host {

namespace {

using shell::GErrorSlot;
using shell::GLibPtr;
using shell::GObjectPtr;

// The page fills the paper: the print page draws its own margins.
GObjectPtr<GtkPageSetup> page_setup_without_margins() {
  auto setup = GObjectPtr<GtkPageSetup>::adopt(gtk_page_setup_new());
  gtk_page_setup_set_top_margin(setup.get(), 0, GTK_UNIT_POINTS);
  gtk_page_setup_set_right_margin(setup.get(), 0, GTK_UNIT_POINTS);
  gtk_page_setup_set_bottom_margin(setup.get(), 0, GTK_UNIT_POINTS);
  gtk_page_setup_set_left_margin(setup.get(), 0, GTK_UNIT_POINTS);
  return setup;
}

// GTK's file printer carries its translated name ("Print to File" in English), and a print
// operation finds its printer by that name.
const char* file_printer_name() { return g_dgettext("gtk30", "Print to File"); }

// One PDF on its way: the operation, its temporary file and the sender. It lives until the
// operation has finished, or until the view goes away first.
class PdfJob {
 public:
  static void start(WebKitWebView* view, shell::OneShot<PdfOutcome>::Sender done) {
    GErrorSlot error;
    gchar* name = nullptr;
    // Made by us with mode 0600 in the temporary folder, so no one else reads the page.
    const int fd = g_file_open_tmp("vorlin-pdf-XXXXXX.pdf", &name, error.out());
    if (fd < 0) {
      done.send(Error{error.text("cannot make a temporary file")});
      return;
    }
    close(fd);
    auto* job = new PdfJob(view, name, std::move(done));
    g_free(name);
    job->print();
  }

 private:
  PdfJob(WebKitWebView* view, std::string file, shell::OneShot<PdfOutcome>::Sender done)
      : view_(view), file_(std::move(file)), done_(std::move(done)) {}

  ~PdfJob() { g_unlink(file_.c_str()); }

  void print() {
    GLibPtr<gchar> uri(g_filename_to_uri(file_.c_str(), nullptr, nullptr));
    auto settings = GObjectPtr<GtkPrintSettings>::adopt(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), file_printer_name());
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
    operation_ = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view_));
    webkit_print_operation_set_print_settings(operation_.get(), settings.get());
    webkit_print_operation_set_page_setup(operation_.get(), page_setup_without_margins().get());
    failed_ = g_signal_connect(operation_.get(), "failed",
                               G_CALLBACK(+[](WebKitPrintOperation*, GError* e, gpointer data) {
                                 static_cast<PdfJob*>(data)->deliver(
                                     Error{e && e->message ? e->message : "printing failed"});
                               }),
                               this);
    // "finished" also follows "failed": the first outcome is the one sent.
    finished_ = g_signal_connect(operation_.get(), "finished",
                                 G_CALLBACK(+[](WebKitPrintOperation*, gpointer data) {
                                   auto* job = static_cast<PdfJob*>(data);
                                   job->deliver(job->read_document());
                                   job->end();
                                 }),
                                 this);
    // Without its page there is nothing left to wait for: the sender goes unsent.
    view_gone_ = g_signal_connect(view_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                    auto* job = static_cast<PdfJob*>(data);
                                    job->done_.reset();
                                    job->end();
                                  }),
                                  this);
    webkit_print_operation_print(operation_.get());
  }

  PdfOutcome read_document() const {
    if (!done_) return Error{std::string(kNoPdf)};  // already answered
    gchar* contents = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(file_.c_str(), &contents, &size, nullptr))
      return Error{std::string(kNoPdf)};
    std::string bytes(contents, size);
    g_free(contents);
    if (!bytes.starts_with("%PDF-")) return Error{std::string(kNoPdf)};
    return bytes;
  }

  void deliver(PdfOutcome outcome) {
    if (done_) done_->send(std::move(outcome));
    done_.reset();
  }

  // Called from the operation's or the view's own signal: nothing calls the job after this,
  // and it (with the operation's last reference) goes once that signal has returned.
  void end() {
    if (ended_) return;
    ended_ = true;
    g_signal_handler_disconnect(operation_.get(), failed_);
    g_signal_handler_disconnect(operation_.get(), finished_);
    g_signal_handler_disconnect(view_, view_gone_);
    shell::defer_on_main([this] { delete this; });
  }

  WebKitWebView* view_;
  std::string file_;
  std::optional<shell::OneShot<PdfOutcome>::Sender> done_;
  GObjectPtr<WebKitPrintOperation> operation_;
  gulong failed_ = 0, finished_ = 0, view_gone_ = 0;
  bool ended_ = false;
};

}  // namespace

void create_window_pdf(WebKitWebView* view, shell::OneShot<PdfOutcome>::Sender done) {
  PdfJob::start(view, std::move(done));
}

void start_print_dialog(WebKitWebView* view, GtkWindow* parent) {
  auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view));
  webkit_print_operation_set_page_setup(operation.get(), page_setup_without_margins().get());
  auto owner = GObjectPtr<GtkWindow>::retain(parent);
  // The dialog runs a loop of its own: started from an idle callback, after the command's
  // answer has gone out.
  shell::defer_on_main([operation, owner] {
    // A page sent to a printer prints in the background: the operation is kept until it
    // has finished.
    struct Kept {
      GObjectPtr<WebKitPrintOperation> operation;
      gulong finished = 0;
    };
    auto* kept = new Kept{operation};
    kept->finished = g_signal_connect(operation.get(), "finished",
                                      G_CALLBACK(+[](WebKitPrintOperation* op, gpointer data) {
                                        auto* k = static_cast<Kept*>(data);
                                        g_signal_handler_disconnect(op, k->finished);
                                        shell::defer_on_main([k] { delete k; });
                                      }),
                                      kept);
    const gulong finished = kept->finished;  // `kept` may be gone once the dialog has run
    const WebKitPrintOperationResponse response =
        webkit_print_operation_run_dialog(operation.get(), owner.get());
    if (response != WEBKIT_PRINT_OPERATION_RESPONSE_PRINT &&
        g_signal_handler_is_connected(operation.get(), finished)) {
      g_signal_handler_disconnect(operation.get(), finished);
      delete kept;
    }
  });
}

}  // namespace vorlin::host
